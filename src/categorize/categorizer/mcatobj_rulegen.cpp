// Rule text generators: term lists into rules, and normalization of typed rules.
#include "categorize/categorizer/mcatobj_rulegen.h"

#include <string.h>

#include "base/error/error.h"
#include "extract/language_pkg/language_pkg.h"
#include "categorize/categorizer/mcatobj_catfile.h"
#include "thesaurus/thesaurus/thesaurus.h"

namespace {

// Turns entered text into rule text: one path tidies an existing expression or term list, the
// other builds an expression from term lines. In the builder each line is parsed, widened through
// the language package or the thesaurus, parsed again in its widened form and added to one
// category block, from which the rule is written at the end. The variant that takes paths loads
// the resources, hands them to that builder and releases them again. Earlier content of the output
// string is replaced, not appended to.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Matched as case-sensitive prefixes, so "(ORD" is already caught by "(OR". A blank after the
// parenthesis, as in "( OR", makes the text count as a term list.
const char* const RULE_HEADS[] = {"(AND",  "(OR",  "(NOT",   "(MIN",      "(DIST",     "(MINOC",    "(START", "(END",
                                  "(ORD",  "(SENT", "(PAR",  "(NOTIN",    "(NOTINSENT", "(NOTINPAR", "(ORDDIST"};

bool is_rule_expression(const char* s) {
  for (const char* h : RULE_HEADS)
    if (strncmp(s, h, strlen(h)) == 0) return true;
  return false;
}

}  // namespace

int32_t normalize_rule_text(d_string* out, const char* text) {
  if (!out) return 0;
  // Cleared before text is read, so text must not point into the buffer of out.
  clear_d_string(out);
  if (!text) return 0;
  while (is_space(*text)) text++;
  if (is_rule_expression(text)) {
    bool inside = false, escaped = false;
    for (const char* p = text; *p; p++) {
      char c = *p;
      // With the loop's own step this skips three characters: (OR,"a","", "b c") becomes
      // (OR,"a","b c"), the blank before "b c" going in the branch below.
      if (!escaped && c == ',' && p[1] == '"' && p[2] == '"') {
        // An empty quoted operand says nothing; drop it whole.
        p += 2;
        continue;
      }
      if (escaped) {
        // The character after a backslash is copied untouched, so an escaped quote does not flip
        // inside and an escaped blank outside quotes survives.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inside = !inside;
      } else if (!inside && is_space(c)) {
        continue;
      } else if (inside && (c == '\n' || c == '\r')) {
        // Each break character becomes one blank, so a CR LF pair inside quotes gives two.
        c = ' ';
      }
      append_char_d_string(out, c);
    }
  } else {
    for (const char* p = text; *p;) {
      if (*p == '\n' || *p == '\r') {
        while (*p && is_space(*p)) p++;
        // The run also swallows blank lines and the indent of the next line, and a run at the end
        // writes nothing: "a\r\n\r\n  b\n" gives "a\nb". Blanks before a break are kept.
        if (*p) append_char_d_string(out, '\n');
        continue;
      }
      append_char_d_string(out, *p++);
    }
  }
  return out->len != 0 ? 1 : 0;
}

int32_t make_rule_term_list(d_string* out, const char* text, language_pkg* package,
                            language_pkg_workspace* workspace, language_pkg_context* context,
                            thesaurus* thes, int32_t default_stemming, int32_t ratio) {
  if (!out) return 1;
  clear_d_string(out);
  category_term_line* read = new_category_term_line();
  category_term_line* added = new_category_term_line();
  category_block* block = new_category_block();
  d_string* current = new_d_string(100);
  d_string* expanded = new_d_string(100);
  d_string* forms = new_d_string(100);
  // Running out of memory also returns 1; the sign of it is that out stays empty.
  if (!read || !added || !block || !current || !expanded || !forms) {
    free_d_string(forms);
    free_category_term_line(read);
    free_category_term_line(added);
    free_category_block(block);
    free_d_string(current);
    free_d_string(expanded);
    return 1;
  }
  uint32_t lines = 0;
  const char* p = text ? text : "";
  // Runs of line breaks count as one; a break at the very start gives one empty line.
  while (*p) {
    const char* end = p;
    while (*end && *end != '\n' && *end != '\r') end++;
    set_n_d_string(current, p, (uint64_t)(end - p));
    const char* line = current->buf ? current->buf : "";
    parse_category_term_line(read, line, default_stemming);
    if (read->stem) {
      uint32_t n = 0;
      if (package && workspace) {
        if (context) {
          // Both fields are set again for each stemmed line, so a noun or verb filter does not
          // carry over to the next one. Noun wins when both flags are set. The caller's context
          // keeps the last values after the return.
          context->letter_mode = (read->stem_noun || read->stem_verb) ? 1 : 0;
          context->filter_letter = read->stem_noun ? 'N' : read->stem_verb ? 'V' : 0;
        }
        n = expand_term_language_pkg(forms, read->last_word->buf ? read->last_word->buf : "", context, package,
                                     workspace);
      }
      // Zero forms (also the case without package or workspace) or a single one gives nothing to
      // combine, so the line goes on as typed.
      if (n < 2) {
        set_d_string(expanded, line);
      } else {
        set_d_string(expanded, read->op->buf ? read->op->buf : "");
        append_d_string(expanded, "(OR");
        // forms holds n NUL-terminated strings back to back, which is why the step is strlen + 1.
        // With empty op and head, "cat" and "cats" give (OR,"cat","cats").
        const char* form = forms->buf;
        for (uint32_t i = 0; i < n; i++) {
          append_d_string(expanded, ",\"");
          append_d_string(expanded, read->head->buf ? read->head->buf : "");
          append_d_string(expanded, form);
          append_char_d_string(expanded, '"');
          form += strlen(form) + 1;
        }
        append_char_d_string(expanded, ')');
      }
    } else if (read->thesaurus) {
      // Here forms is one comma-separated string, unlike the packed strings of the stemming
      // branch. Fewer than two entries leave the line as typed.
      uint32_t n = thes ? lookup_word_thesaurus(forms, read->last_word->buf ? read->last_word->buf : "", thes) : 0;
      if (n >= 2) {
        // One term per synonym, each added as its own line.
        const char* syn = forms->buf ? forms->buf : "";
        while (true) {
          const char* comma = strchr(syn, ',');
          set_d_string(expanded, read->head->buf ? read->head->buf : "");
          append_char_d_string(expanded, ' ');
          append_n_d_string(expanded, syn, comma ? (uint64_t)(comma - syn) : strlen(syn));
          parse_category_term_line(added, expanded->buf ? expanded->buf : "", 0);
          add_term_line_category_block(block, added, &lines);
          if (!comma) break;
          syn = comma + 1;
        }
        // The continue below bypasses the common tail of the loop, so p has to move past this line
        // here; otherwise the same line would be read forever.
        p = end;
        while (*p == '\n' || *p == '\r') p++;
        continue;
      }
      set_d_string(expanded, line);
    } else {
      set_d_string(expanded, read->op->buf ? read->op->buf : "");
      append_d_string(expanded, read->term->buf ? read->term->buf : "");
    }
    // The widened text is parsed with 0 in place of default_stemming, which was already applied
    // when the line was first read.
    parse_category_term_line(added, expanded->buf ? expanded->buf : "", 0);
    add_term_line_category_block(block, added, &lines);
    p = end;
    while (*p == '\n' || *p == '\r') p++;
  }
  // A synonym line adds several term lines, so the test uses the counter handed to the block and
  // not the number of text lines.
  if (lines != 1) block->single_rule = 0;
  // A ratio of 0 counts as 10 and gives 10.0; a ratio of 25 gives 4.0.
  block->divisor = 100.0 / (double)(ratio == 0 ? 10 : ratio);
  make_rule_category_block(out, block);
  free_category_term_line(read);
  free_category_term_line(added);
  free_category_block(block);
  free_d_string(current);
  free_d_string(expanded);
  free_d_string(forms);
  return 1;
}

int32_t make_rule_term_list_from_files(d_string* out, const char* text, const char* package_path,
                                       const char* context_path, const char* thesaurus_path,
                                       int32_t default_stemming, int32_t ratio) {
  // Delays the return so that a missing thesaurus path is reported in the same call as missing
  // stemming paths.
  bool missing = false;
  if (!package_path || !context_path) {
    report_error_text(ERR_ERROR, "Stemming data not defined.\n");
    missing = true;
  }
  if (!thesaurus_path) {
    report_error_text(ERR_ERROR, "Thesaurus not defined.\n");
    return 0;
  }
  if (missing) return 0;
  language_pkg* package = load_language_pkg(package_path);
  if (!package) {
    report_error_text(ERR_ERROR, "Unable to open stemming data.\n");
    return 0;
  }
  // The workspace is built from the package, so the package must be loaded first and outlive it.
  // Without a workspace the builder leaves stemmed lines unexpanded.
  language_pkg_workspace* workspace = new_language_pkg_workspace(package);
  language_pkg_context* context = load_txt_language_pkg_context(context_path);
  thesaurus* thes = load_thesaurus(thesaurus_path, nullptr);
  int32_t result = 0;
  if (!thes) {
    report_error_text(ERR_ERROR, "Unable to open thesaurus.\n");
  } else {
    result = make_rule_term_list(out, text, package, workspace, context, thes, default_stemming, ratio);
  }
  // Reached after a thesaurus failure too, when out has not been touched and result is still 0.
  // The workspace is released with its package, hence before it.
  free_thesaurus(thes);
  free_language_pkg_context(context, 0);
  free_language_pkg_workspace(workspace, package);
  free_language_pkg(package, 0);
  return result;
}
