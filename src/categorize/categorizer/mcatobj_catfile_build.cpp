// The two-pass builder from a category file to a rules file.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "extract/language_pkg/language_pkg.h"
#include "categorize/categorizer/mcatobj_catfile.h"
#include "thesaurus/thesaurus/thesaurus.h"

namespace {

// Builds the rules file in two passes joined by a temporary file. expand_category_file replaces a
// marked term by a group of its forms or by lines of its synonyms, and its output is again
// category-file text. write_rules_category_file reads that text block by block and prints a
// numbered rule for each complete one. build_rules_from_category_file checks the paths, loads the
// language data and the thesaurus, runs the passes in that order and releases what it loaded.
bool starts_with_keyword(const char* s) {
  static const char* const KEYS[] = {"Category", "CATEGORY",    "category",    "Ratio",      "RATIO",
                                     "ratio",    "Endcategory", "ENDCATEGORY", "endcategory"};
  for (const char* k : KEYS)
    if (strncmp(s, k, strlen(k)) == 0) return true;
  return false;
}

const char* text_of(const d_string* s) { return s->buf ? s->buf : ""; }

// Opens path for reading without handing the descriptor to child processes.
FILE* open_read(const char* path) { return fopen(path, "re"); }

}  // namespace

void expand_category_file(FILE* in, FILE* out, language_pkg* package, language_pkg_workspace* workspace,
                          language_pkg_context* context, thesaurus* thes, int32_t default_stemming) {
  category_term_line* t = new_category_term_line();
  d_string* line = new_d_string(256);
  d_string* found = new_d_string(256);
  if (t && line && found) {
    while (read_line_d_string(line, in)) {
      const char* s = text_of(line);
      if (starts_with_keyword(s)) {
        fprintf(out, "%s\n", s);
        continue;
      }
      parse_category_term_line(t, s, default_stemming);
      if (t->stem) {
        uint32_t n = 0;
        if (package && workspace) {
          if (context) {
            // The context is shared by all lines, so both fields are set anew for each stemmed
            // line; otherwise a noun or verb filter would carry over to the next term.
            context->letter_mode = (t->stem_noun || t->stem_verb) ? 1 : 0;
            context->filter_letter = t->stem_noun ? 'N' : t->stem_verb ? 'V' : 0;
          }
          n = expand_term_language_pkg(found, text_of(t->last_word), context, package, workspace);
        }
        // With fewer than two forms there is nothing to group, so the line goes out as read,
        // marker included. The second pass parses it again and cuts the marker off there.
        if (n < 2) {
          fprintf(out, "%s\n", s);
        } else {
          // With the forms "car" and "cars", "*red car@" becomes *(OR,"red car","red cars"). The
          // second pass then sees a starred term starting with '(' and writes it bare. Without a
          // prefix the line starts with '(' itself and is taken as a rule line.
          fprintf(out, "%s(OR", text_of(t->op));
          const char* form = found->buf;
          // The forms lie one after another in the buffer, each with its own terminator, so
          // stepping past the terminator reaches the next one.
          for (uint32_t i = 0; i < n; i++) {
            fprintf(out, ",\"%s%s\"", text_of(t->head), form);
            form += strlen(form) + 1;
          }
          fputs(")\n", out);
        }
      } else if (t->thesaurus) {
        uint32_t n = thes ? lookup_word_thesaurus(found, text_of(t->last_word), thes) : 0;
        if (n < 2) {
          fprintf(out, "%s\n", s);
        } else {
          // One line per synonym, in the thesaurus's order.
          const char* p = text_of(found);
          while (true) {
            // Synonyms are separated by commas and not terminated one by one, hence the printed
            // length; the one with no comma after it is the last.
            const char* end = strchr(p, ',');
            size_t len = end ? (size_t)(end - p) : strlen(p);
            fprintf(out, "%s %.*s\n", text_of(t->head), (int)len, p);
            if (!end) break;
            p = end + 1;
          }
        }
      } else {
        fprintf(out, "%s%s\n", text_of(t->op), text_of(t->term));
      }
    }
  }
  free_category_term_line(t);
  free_d_string(line);
  free_d_string(found);
}

uint32_t write_rules_category_file(FILE* in, FILE* out) {
  category_block* b = new_category_block();
  category_term_line* t = new_category_term_line();
  d_string* rule = new_d_string(256);
  uint32_t written = 0;
  if (b && t && rule) {
    // position counts the blocks read, complete or not, and names them in the warning, while
    // written numbers the output lines. A skipped second block therefore leaves no gap between
    // rules 0 and 1.
    for (uint32_t position = 1;; position++) {
      int32_t at_end = 0;
      if (read_category_block_ended(b, in, t, &at_end)) {
        make_rule_category_block(rule, b);
        fprintf(out, "%u:%s:%s\n", written++, text_of(b->name), text_of(rule));
        continue;
      }
      // Skip an incomplete block and keep the categories after it; one cut off by
      // the end of the file ends the pass.
      if (at_end != 2) REPORT_ERROR(ERR_WARNING, "Incomplete category block %d skipped.\n", (int)position);
      if (at_end != 0) break;
    }
  }
  free_category_block(b);
  free_category_term_line(t);
  free_d_string(rule);
  return written;
}

void build_rules_from_category_file(const char* out_path, const char* in_path, const char* package_path,
                                    const char* context_path, const char* thesaurus_path,
                                    int32_t default_stemming) {
  bool missing = false;
  if (!package_path || !context_path) {
    report_error_text(ERR_ERROR, "Stemming data not defined.\n");
    missing = true;
  }
  if (!thesaurus_path) {
    report_error_text(ERR_ERROR, "Thesaurus not defined.\n");
    missing = true;
  }
  // Tested before acting on missing, so that one call reports all the absent arguments together.
  if (!in_path) {
    report_error_text(ERR_ERROR, "No input file specified.\n");
    return;
  }
  if (missing) return;
  language_pkg* package = load_language_pkg(package_path);
  if (!package) {
    report_error_text(ERR_ERROR, "Unable to open stemming data.\n");
    return;
  }
  language_pkg_workspace* workspace = new_language_pkg_workspace(package);
  // An unreadable context leaves an empty one: forms are then not filtered by class.
  language_pkg_context* context = load_txt_language_pkg_context(context_path);
  thesaurus* thes = load_thesaurus(thesaurus_path, nullptr);
  FILE* in = nullptr;
  if (!thes) {
    report_error_text(ERR_ERROR, "Unable to open thesaurus.\n");
  } else if (!(in = open_read(in_path))) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.\n", in_path);
  } else {
    d_string* temp_path = new_d_string(256);
    FILE* temp = nullptr;
    if (temp_path && create_temp_file(temp_path, &temp, nullptr) == 0) {
      expand_category_file(in, temp, package, workspace, context, thes, default_stemming);
      // Closing flushes the first pass to disk; without it the second pass, which opens the file
      // by its path, could miss the buffered tail.
      fclose(temp);
      temp = open_read(text_of(temp_path));
      // Opening for writing truncates the file, so this waits until the inputs have loaded and the
      // first pass has run; an earlier failure leaves an existing rules file untouched.
      FILE* out = out_path ? fopen(out_path, "we") : nullptr;
      if (!out) REPORT_ERROR(ERR_ERROR, "Unable to open %s for writing.", out_path ? out_path : "");
      if (temp && out) write_rules_category_file(temp, out);
      if (temp) fclose(temp);
      if (out) fclose(out);
      unlink(text_of(temp_path));
    } else {
      REPORT_ERROR(ERR_ERROR, "Unable to open %s for writing.", temp_path ? text_of(temp_path) : "");
    }
    free_d_string(temp_path);
    fclose(in);
  }
  free_thesaurus(thes);
  free_language_pkg_context(context, 0);
  // The workspace is released with the help of its package, so it has to go before the package
  // does.
  free_language_pkg_workspace(workspace, package);
  free_language_pkg(package, 0);
}
