// Rewrites a rule expression so that each "@"-marked term becomes the
// disjunction of its inflected forms, taken from the package of its language.
#include <string.h>

#include "containers/hash/hash_string.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string_pool.h"
#include "base/dstrings/d_ustring.h"
#include "extract/language_pkg/language_pkg.h"
#include "categorize/categorizer/mcatobj_rulegen.h"
#include "tokenizers/case/accentuated_char.h"
#include "unicode/unicode_db/unicode_props.h"
#include "unicode/utf8/utf8.h"

namespace {

// Walks the rule once, copying what lies outside quotes and holding back a field prefix until the
// quoted term it belongs to. find_marker splits the marker off a term; its language code, else the
// default resources, else "en" selects the package, context and workspace. The term is then
// written either plainly without its marker or as an OR group, where prefix, leading words, flags
// and suffix are repeated around each form. Contexts are borrowed and their filter settings are
// overwritten for each expanded term. The value below is what the hash lookup yields for an
// unknown code.
constexpr uint32_t ABSENT = 100000000;

// The parsed tail of a term. When valid is false all other fields are zero, so the writing code
// can test the flags without checking valid first.
struct marker {
  bool valid;
  uint32_t at;    // offset of "@" in the term text
  char word_class;  // 'N', 'V', 'A' or 0
  char code[3];
  bool has_code;
  bool case_flag;   // "_C"
  bool quote_flag;  // "_Q"
};

// Reads the marker that ends term (length n) when one of its "@" starts a valid one.
marker find_marker(const char* term, uint32_t n) {
  marker none{};
  for (uint32_t at = 0; at < n; at++) {
    // Tries each "@" from the left and accepts the first whose marker runs exactly to the end of
    // the term. In "a@b@N" the first one fails at "b" and the second gives at = 3. In "run@V:en_C"
    // at is 3, the class 'V', the code "en" and case_flag is set.
    if (term[at] != '@') continue;
    marker c{};
    c.at = at;
    uint32_t i = at + 1;
    // Clearing bit 0x20 folds ASCII lower case to upper, so "@n" equals "@N". A bare "@" is valid
    // too, with class 0.
    char k = i < n ? (char)(term[i] & ~0x20) : 0;
    if (k == 'N' || k == 'V' || k == 'A') {
      c.word_class = k;
      i++;
    }
    // Needs two characters after the colon, taken as they are without case folding. With fewer, i
    // stays on the colon and the candidate fails the final test.
    if (i < n && term[i] == ':' && i + 3 <= n) {
      c.code[0] = term[i + 1];
      c.code[1] = term[i + 2];
      c.has_code = true;
      i += 3;
    }
    if (i + 2 <= n && term[i] == '_' && term[i + 1] == 'C') {
      c.case_flag = true;
      i += 2;
    }
    if (i + 2 <= n && term[i] == '_' && term[i + 1] == 'Q') {
      // After "_C" a "_Q" is consumed but not recorded, so at most one of the two flags is ever
      // set.
      if (!c.case_flag) c.quote_flag = true;
      i += 2;
    }
    if (i == n) {
      c.valid = true;
      return c;
    }
  }
  return none;
}

// A byte is upper case when lowering changes it; bytes without case fail both this test and the
// next.
bool byte_upper(unsigned char c) { return get_lower_table_case()[c] != c; }
bool byte_lower(unsigned char c) { return get_upper_table_case()[c] != c; }

// Writes form adapted to the case of word: both first characters upper case give
// upper case, both lower case leave the form, anything else capitalizes it.
void append_case_adapted(d_string* out, const char* form, const char* word, const unicode_props* props,
                         d_string* scratch) {
  // Without Unicode properties the case tests work on single bytes. "CAT" turns "cats" into
  // "CATS", "Cat" turns it into "Cats", and a word shorter than two bytes takes the capitalizing
  // branch.
  if (!props) {
    size_t wn = strlen(word);
    bool up = wn >= 2 && byte_upper((unsigned char)word[0]) && byte_upper((unsigned char)word[1]);
    bool low = wn >= 2 && byte_lower((unsigned char)word[0]) && byte_lower((unsigned char)word[1]);
    if (low) {
      append_d_string(out, form);
    } else if (up) {
      toupper_d_string_case(scratch, form);
      append_d_string(out, scratch->buf ? scratch->buf : "");
    } else {
      tolower_d_string_case(scratch, form);
      if (scratch->len > 0) scratch->buf[0] = (char)get_upper_table_case()[(unsigned char)scratch->buf[0]];
      append_d_string(out, scratch->buf ? scratch->buf : "");
    }
    return;
  }
  size_t wn = strlen(word), fn = strlen(form);
  // UTF-8 never needs more UTF-16 units than it has bytes, so the byte length plus 2 also covers
  // the terminator.
  d_ustring* w16 = new_d_ustring((uint32_t)wn + 2);
  d_ustring* f16 = new_d_ustring((uint32_t)fn + 2);
  d_ustring* conv = new_d_ustring((uint32_t)fn + 2);
  // The converters write straight into units, so the room is reserved beforehand. When memory runs
  // out the form is written unadapted.
  if (!w16 || !f16 || !conv || !reserve_d_ustring(w16, (uint32_t)wn + 2) || !reserve_d_ustring(f16, (uint32_t)fn + 2)) {
    append_d_string(out, form);
  } else {
    utf8_to_utf16_str(w16->units, word);
    utf8_to_utf16_str(f16->units, form);
    uint32_t wl = 0;
    while (wl < 2 && w16->units[wl]) wl++;
    bool up = wl >= 2 && is_upper_letter_unicode_props(w16->units[0], props) &&
              is_upper_letter_unicode_props(w16->units[1], props);
    bool low = wl >= 2 && is_lower_letter_unicode_props(w16->units[0], props) &&
               is_lower_letter_unicode_props(w16->units[1], props);
    if (low) {
      append_d_string(out, form);
    } else {
      if (up) toupper_utf16_unicode_props(conv, f16->units, props);
      else tolower_utf16_unicode_props(conv, f16->units, props);
      if (!up && conv->length > 0) {
        // The whole form was lowered first; only its first unit is raised here, and a result of 0
        // leaves it as it is.
        uint32_t first = toupper_char_unicode_props(conv->units[0], props);
        if (first) conv->units[0] = (uint16_t)first;
      }
      // The conversion back gets only a pointer, so the units must end in a zero.
      reserve_d_ustring(conv, conv->length + 1);
      conv->units[conv->length] = 0;
      utf16_to_utf8_d_string(scratch, conv->units);
      append_d_string(out, scratch->buf ? scratch->buf : "");
    }
  }
  free_d_ustring(w16);
  free_d_ustring(f16);
  free_d_ustring(conv);
}

// Borrowed pointers. All three must be present for a term to be expanded.
struct resources {
  language_pkg* package;
  language_pkg_context* context;
  language_pkg_workspace* workspace;
};

resources at_index(ptr_array* packages, ptr_array* contexts, ptr_array* workspaces, uint32_t i) {
  resources r{};
  // The arrays run in parallel: one index, the value stored under the language code, selects the
  // matching entry in each.
  if (!packages || !contexts || !workspaces) return r;
  r.package = (language_pkg*)get_ptr_array(packages, i);
  r.context = (language_pkg_context*)get_ptr_array(contexts, i);
  r.workspace = (language_pkg_workspace*)get_ptr_array(workspaces, i);
  return r;
}

d_string* take(object_pool* pool) { return pool ? take_d_string_pool(pool) : new_d_string(100); }
// Must get the same pool argument as the take that supplied the string, since that decides whether
// it is returned or freed.
void give_back(object_pool* pool, d_string* s) {
  if (!s) return;
  if (pool) release_d_string_pool(pool, s);
  else free_d_string(s);
}

// Offset just past a field operand that has no colon before its value (a "=" or a
// comparison): up to the next comma or closing parenthesis outside quotes.
size_t end_of_field_operand(const char* s, size_t i) {
  bool inside = false;
  for (; s[i]; i++) {
    // An escaped character is skipped as a pair, so an escaped quote, comma or parenthesis does
    // not end the operand.
    if (s[i] == '\\' && s[i + 1]) {
      i++;
      continue;
    }
    if (s[i] == '"') inside = !inside;
    else if (!inside && (s[i] == ',' || s[i] == ')')) break;
  }
  return i;
}

}  // namespace

int32_t expand_marked_terms_rule(d_string* out, const char* rule, hash_string* codes, ptr_array* packages,
                                 ptr_array* contexts, ptr_array* workspaces, object_pool* pool,
                                 int32_t marked_only, int32_t nouns_by_default, language_pkg* default_package,
                                 language_pkg_context* default_context, language_pkg_workspace* default_workspace,
                                 const unicode_props* case_table) {
  if (!out) return 1;
  // Cleared before rule is read, so rule must not point into the buffer of out.
  clear_d_string(out);
  if (!rule) return 1;
  d_string* prefix = take(pool);
  d_string* term = take(pool);
  d_string* suffix = take(pool);
  d_string* forms = take(pool);
  d_string* scratch = take(pool);
  if (!prefix || !term || !suffix || !forms || !scratch) {
    give_back(pool, prefix);
    give_back(pool, term);
    give_back(pool, suffix);
    give_back(pool, forms);
    give_back(pool, scratch);
    return 1;
  }
  const char* s = rule;
  size_t i = 0;
  while (s[i]) {
    if (s[i] != '"') {
      char c = s[i++];
      append_char_d_string(out, c);
      if (c != ',') continue;
      while (s[i] == '\n' || s[i] == '\r') append_char_d_string(out, s[i++]);
      // A field is recognized only directly after a comma, or after the line breaks that follow
      // one.
      if (s[i] != '_') continue;
      size_t j = i;
      while (s[j] && s[j] != ':' && s[j] != '=' && s[j] != '<' && s[j] != '>' && s[j] != '"' && s[j] != ',' &&
             s[j] != ')')
        j++;
      if (s[j] != ':') {
        // A field written with "=" or a comparison is copied as written.
        size_t end = end_of_field_operand(s, i);
        // Copying the whole operand at once keeps its quoted value from being taken for a term and
        // expanded.
        append_n_d_string(out, s + i, end - i);
        i = end;
        continue;
      }
      // A colon followed by 0 or 1 is copied through with that digit instead of being kept as a
      // prefix.
      if (s[j + 1] == '0' || s[j + 1] == '1') {
        append_n_d_string(out, s + i, j + 2 - i);
        i = j + 2;
        continue;
      }
      // Held back because each alternative needs it: _f:"cat@N" with the forms cat and cats
      // becomes (OR,_f:"cat",_f:"cats").
      set_n_d_string(prefix, s + i, j + 1 - i);
      i = j + 1;
      continue;
    }
    // A quoted term; a term that reaches the end of the text ends there.
    size_t start = ++i;
    while (s[i] && !(s[i] == '"' && s[i - 1] != '\\')) i++;
    uint32_t n = (uint32_t)(i - start);
    if (s[i] == '"') i++;
    set_n_d_string(term, s + start, n);
    const char* t = term->buf ? term->buf : "";
    marker m = find_marker(t, n);
    clear_d_string(suffix);
    // The suffix starts at this colon and stops before a colon followed by a comma, an opening
    // parenthesis or the end; the main loop copies that last colon. For "cat@N":3:,"dog" the
    // suffix is :3, giving (OR,"cat":3,"cats":3):,"dog".
    if (m.valid && s[i] == ':') {
      size_t j = i + 1;
      size_t end = 0;
      for (; s[j]; j++)
        if (s[j] == ':' && (s[j + 1] == ',' || s[j + 1] == '(' || s[j + 1] == '\0')) break;
      end = j;
      set_n_d_string(suffix, s + i, end - i);
      i = end;
    }
    uint32_t text_len = m.valid ? m.at : n;
    resources r{};
    bool have_code = false;
    uint32_t index = ABSENT;
    if (m.valid && m.has_code && codes) {
      char code[3] = {m.code[0], m.code[1], 0};
      index = find_hash_string(code, codes);
      have_code = index != ABSENT;
    }
    // A known code settles the choice even if its entries are incomplete; the term is then written
    // unexpanded. Only an unknown or absent code falls back to the defaults and then to "en".
    if (have_code) {
      r = at_index(packages, contexts, workspaces, index);
    } else if (default_package && default_context && default_workspace) {
      r = {default_package, default_context, default_workspace};
    } else if (codes && (index = find_hash_string("en", codes)) != ABSENT) {
      r = at_index(packages, contexts, workspaces, index);
    }
    const char* prefix_text = prefix->buf ? prefix->buf : "";
    // Terms left unexpanded still lose their marker but keep the flag: "cat@N_C" becomes "cat_C".
    if (!r.package || !r.context || !r.workspace || t[0] == '@' || (marked_only && !m.valid)) {
      append_d_string(out, prefix_text);
      append_char_d_string(out, '"');
      append_n_d_string(out, t, text_len);
      if (m.case_flag) append_d_string(out, "_C");
      if (m.quote_flag) append_d_string(out, "_Q");
      append_char_d_string(out, '"');
      // The suffix belongs to the term: keep it so the rest of the rule survives.
      append_d_string(out, suffix->buf ? suffix->buf : "");
      // A prefix belongs to one term only and must not reach the next.
      clear_d_string(prefix);
      continue;
    }
    // nouns_by_default selects 'N' whatever class the marker names. With no class, both settings
    // become 0, which also removes the filter left by an earlier term on the same context.
    char wanted = (m.word_class == 'N' || nouns_by_default) ? 'N' : m.word_class;
    r.context->letter_mode = wanted ? 1 : 0;
    r.context->filter_letter = (uint8_t)wanted;
    // Only the last word is expanded: "guard dog" has cut = 5, and "guard" is repeated before each
    // form, as in (OR,"guard dog","guard dogs"). Without a blank, cut stays at text_len and there
    // is no head.
    uint32_t cut = text_len;  // the last blank splits head and word
    for (uint32_t k = 0; k < text_len; k++)
      if (t[k] == ' ') cut = k;
    set_n_d_string(scratch, cut < text_len ? t + cut + 1 : t, cut < text_len ? text_len - cut - 1 : text_len);
    // Copied because append_case_adapted overwrites scratch while the word is still needed for
    // later forms.
    d_string* word = new_copy_d_string(scratch->buf ? scratch->buf : "");
    uint32_t count = word ? expand_term_language_pkg(forms, word->buf ? word->buf : "", r.context, r.package,
                                                     r.workspace)
                          : 0;
    append_d_string(out, "(OR");
    const char* form = forms->buf;
    // With no forms the loop still runs once and writes the word itself, so the group is never
    // empty.
    for (uint32_t f = 0; f < (count ? count : 1); f++) {
      append_char_d_string(out, ',');
      append_d_string(out, prefix_text);
      append_char_d_string(out, '"');
      if (cut < text_len) {
        append_n_d_string(out, t, cut);
        append_char_d_string(out, ' ');
      }
      if (count == 0) {
        append_d_string(out, word && word->buf ? word->buf : "");
      } else if (m.case_flag) {
        append_case_adapted(out, form, word->buf ? word->buf : "", case_table, scratch);
      } else {
        append_d_string(out, form);
      }
      if (m.case_flag) append_d_string(out, "_C");
      if (m.quote_flag) append_d_string(out, "_Q");
      append_char_d_string(out, '"');
      append_d_string(out, suffix->buf ? suffix->buf : "");
      // The forms lie back to back, each ended by a NUL.
      if (count) form += strlen(form) + 1;
    }
    append_char_d_string(out, ')');
    free_d_string(word);
    clear_d_string(prefix);
  }
  give_back(pool, prefix);
  give_back(pool, term);
  give_back(pool, suffix);
  give_back(pool, forms);
  give_back(pool, scratch);
  return 1;
}
