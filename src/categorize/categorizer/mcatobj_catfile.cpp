// Category files: term-line parser, block reader and rule generator.
#include "categorize/categorizer/mcatobj_catfile.h"

#include <math.h>
#include <string.h>

#include "base/load/load.h"
#include "memory/mem/mem.h"

// Turns the text of a category file into rule expressions, using two reusable records.
// parse_category_term_line splits one line into operator flags and term text,
// add_term_line_category_block files that text under one of six lists by its operator, and
// read_category_block_ended drives both up to the end line, then derives the divisor from the
// ratio or the minimum. make_rule_category_block writes the lists out, using the divisor to work
// out how many terms of a group are required. It needs a block whose read returned 1, because the
// divisor is set last.
category_term_line* new_category_term_line(void) {
  category_term_line* t = (category_term_line*)alloc_zeroed_mem(sizeof(category_term_line));
  if (!t) return nullptr;
  t->line = new_d_string(100);
  t->head = new_d_string(100);
  t->last_word = new_d_string(100);
  t->term = new_d_string(100);
  t->op = new_d_string(100);
  if (!t->line || !t->head || !t->last_word || !t->term || !t->op) {
    free_category_term_line(t);
    return nullptr;
  }
  return t;
}

void free_category_term_line(category_term_line* t) {
  if (!t) return;
  free_d_string(t->line);
  free_d_string(t->head);
  free_d_string(t->last_word);
  free_d_string(t->term);
  free_d_string(t->op);
  free_mem(t);
}

void reset_category_term_line(category_term_line* t) {
  if (!t) return;
  t->stem = t->stem_noun = t->stem_verb = t->thesaurus = 0;
  t->plain = t->plus = t->minus = t->double_minus = 0;
  t->star = t->double_star = t->question = t->rule = 0;
  clear_d_string(t->head);
  clear_d_string(t->last_word);
  clear_d_string(t->term);
}

int32_t parse_category_term_line(category_term_line* t, const char* text, int32_t default_stemming) {
  if (!t) return 1;
  if (!text) text = "";
  reset_category_term_line(t);
  set_d_string(t->line, text);
  const char* p = text;
  if (*p == '(') {
    t->rule = 1;
    set_d_string(t->term, text);
    // Resetting leaves op alone and this branch returns before op is set below, so without this a
    // rule line would carry the prefix of the line parsed before it.
    clear_d_string(t->op);
    return 1;
  }
  size_t op_len = 0;
  switch (*p) {
    case '?': t->question = 1; op_len = 1; break;
    case '+': t->plus = 1; op_len = 1; break;
    case '-':
      if (p[1] == '-') { t->double_minus = 1; op_len = 2; } else { t->minus = 1; op_len = 1; }
      break;
    case '*':
      if (p[1] == '*') { t->double_star = 1; op_len = 2; } else { t->star = 1; op_len = 1; }
      break;
    case '\0': break;
    default: t->plain = 1; break;
  }
  set_n_d_string(t->op, p, op_len);
  p += op_len;
  const char* start = p;
  const char* split = nullptr;  // last blank or hyphen of the term text
  // '!' ends the term like the other markers but sets no flag. As the scan then stops short of the
  // end of the text, the default stemming below does not apply either.
  while (*p && *p != '@' && *p != '!' && *p != '~') {
    if (*p == ' ' || *p == '-') split = p;
    p++;
  }
  set_n_d_string(t->term, start, (uint64_t)(p - start));
  if (split) {
    // The separator stays with head, so head followed by a form of the last word is again a
    // complete term. In "big car" split is at offset 3: head gets 4 characters, last_word the
    // other 3.
    set_n_d_string(t->head, start, (uint64_t)(split - start + 1));
    set_n_d_string(t->last_word, split + 1, (uint64_t)(p - split - 1));
  } else {
    set_n_d_string(t->last_word, start, (uint64_t)(p - start));
  }
  if (*p == '@') {
    if (!t->plus && !t->double_minus) {
      t->stem = 1;
      // Clearing bit 0x20 folds 'n' and 'v' to capitals. Another letter, or the end of the text,
      // leaves stem set without a word class.
      char c = (char)(p[1] & ~0x20);
      if (c == 'N') t->stem_noun = 1;
      else if (c == 'V') t->stem_verb = 1;
    }
  } else if (*p == '~') {
    t->thesaurus = 1;
  } else if (*p == '\0') {
    // An empty line asks for nothing.
    if (default_stemming && !t->plus && *text) t->stem = 1;
  }
  return 1;
}

category_block* new_category_block(void) {
  category_block* b = (category_block*)alloc_zeroed_mem(sizeof(category_block));
  if (!b) return nullptr;
  b->name = new_d_string(100);
  b->rule = new_d_string(100);
  bool ok = b->name && b->rule;
  for (uint32_t i = 0; i < CATEGORY_LIST_COUNT && ok; i++) {
    b->lists[i] = new_d_string_array(100);
    ok = b->lists[i] != nullptr;
  }
  if (!ok) {
    free_category_block(b);
    return nullptr;
  }
  return b;
}

void free_category_block(category_block* b) {
  if (!b) return;
  free_d_string(b->name);
  free_d_string(b->rule);
  for (uint32_t i = 0; i < CATEGORY_LIST_COUNT; i++) free_d_string_array(b->lists[i], 0);
  free_mem(b);
}

namespace {

void append_list(category_block* b, uint32_t list, const char* text) {
  if (set_d_string_array(b->lists[list], b->counts[list], text)) b->counts[list]++;
}

bool starts_with_any(const char* s, const char* a, const char* b, const char* c) {
  size_t n = strlen(a);
  return strncmp(s, a, n) == 0 || strncmp(s, b, n) == 0 || strncmp(s, c, n) == 0;
}

// Testing the count, not the array, hides entries left over from a longer earlier block, since
// reading a new block resets the counts alone. Callers get "" instead of null.
const char* list_entry(const category_block* b, uint32_t list, uint32_t index) {
  const char* s = index < b->counts[list] ? get_d_string_array(b->lists[list], index) : nullptr;
  return s ? s : "";
}

// x terms need ceil(x / divisor); a zero divisor asks for 0 of them.
void append_required(d_string* out, double x, double divisor) {
  double v = divisor == 0.0 ? 0.0 : ceil(x / divisor);
  append_printf_d_string(out, "%lld", (long long)v);
}

// Text starting with '_' or '(' is written bare, as an expression of its own, such as a group of
// stemmed forms; other text is quoted. The leading comma means that out must already hold an
// opened operator.
void append_operand(d_string* out, const char* t) {
  append_char_d_string(out, ',');
  if (t[0] == '_' || t[0] == '(') {
    append_d_string(out, t);
  } else {
    append_char_d_string(out, '"');
    append_d_string(out, t);
    append_char_d_string(out, '"');
  }
}

void append_list_operands(d_string* out, const category_block* b, uint32_t list) {
  for (uint32_t i = 0; i < b->counts[list]; i++) append_operand(out, list_entry(b, list, i));
}

void append_positive_group(d_string* out, const category_block* b) {
  const uint32_t k0 = b->counts[0], k4 = b->counts[4], k5 = b->counts[5];
  const double d = b->divisor;
  // Two alternatives are written here. Six plain and two starred terms with divisor 2 give x = 8,
  // m1 = 4 and m2 = ceil(8 / 4) = 2: either 4 plain terms, or 2 operands out of the starred terms
  // and a nested group, which itself needs m1 - m2 = 2 plain terms.
  if (k0 >= 3 && k4 >= 2) {
    const double x = (double)(k0 + k4);
    long long m1 = d == 0.0 ? 0 : (long long)ceil(x / d);
    long long m2 = d == 0.0 ? 0 : (long long)ceil(x / (2.0 * d));
    append_printf_d_string(out, ",(MIN_%lld", m1);
    append_list_operands(out, b, 0);
    append_printf_d_string(out, "),(MIN_%lld", m2);
    append_list_operands(out, b, 4);
    append_printf_d_string(out, ",(MIN_%lld", m1 - m2);
    append_list_operands(out, b, 0);
    append_d_string(out, "))");
  } else if (k0 + k4 != 0) {
    append_d_string(out, ",(MIN_");
    append_required(out, (double)(k0 + k4), d);
    append_list_operands(out, b, 0);
    append_list_operands(out, b, 4);
    append_char_d_string(out, ')');
  }
  if (k5 != 0) {
    // Double-starred terms need a quarter of the usual share, rounded up: three of them with
    // divisor 2 give 0.375, so one is enough.
    long long m = d == 0.0 ? 0 : (long long)ceil((double)k5 / d * 0.25);
    append_printf_d_string(out, ",(MIN_%lld", m);
    append_list_operands(out, b, 5);
    append_char_d_string(out, ')');
  }
}

int32_t get_term(d_string* out, uint32_t list, uint32_t index, const category_block* b) {
  if (out) set_d_string(out, b ? list_entry(b, list, index) : "");
  return 0;
}

}  // namespace

// Each call counts, even for an empty line that adds no term; the reader compares the total with 1
// to decide whether a rule line stands alone.
void add_term_line_category_block(category_block* b, const category_term_line* t, uint32_t* lines_added) {
  (*lines_added)++;
  if (t->rule) {
    // The first rule line is kept as a candidate for the whole rule. It also goes into list 0, to
    // serve as an operand if other lines follow. It has no operator flag, so the chain below does
    // not add it again.
    if (!b->single_rule && b->rule->len == 0) {
      b->single_rule = 1;
      set_d_string(b->rule, t->line->buf ? t->line->buf : "");
    }
    append_list(b, 0, t->term->buf ? t->term->buf : "");
  }
  const char* term = t->term->buf ? t->term->buf : "";
  if (t->plain || t->question) append_list(b, 0, term);
  else if (t->plus) append_list(b, 1, term);
  else if (t->minus) append_list(b, 2, term);
  else if (t->double_minus) append_list(b, 3, term);
  else if (t->star) append_list(b, 4, term);
  else if (t->double_star) append_list(b, 5, term);
}

int64_t parse_decimal_catfile(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t v = 0;
  // Saturate as strtol does on a 64-bit long.
  while (*s >= '0' && *s <= '9') {
    int digit = *s++ - '0';
    // Tested before multiplying, because signed overflow is undefined. INT64_MAX ends in 807: the
    // same digits ending in 7 still pass, ending in 8 they saturate, which for a negative number
    // is exactly INT64_MIN.
    if (v > (INT64_MAX - digit) / 10) {
      v = INT64_MAX;
      while (*s >= '0' && *s <= '9') s++;
      return negative ? INT64_MIN : INT64_MAX;
    }
    v = v * 10 + digit;
  }
  return negative ? -v : v;
}

int32_t read_category_block_ended(category_block* b, FILE* in, category_term_line* scratch, int32_t* at_end) {
  *at_end = 0;
  if (!b || !in || !scratch) {
    *at_end = 1;
    return 0;
  }
  for (uint32_t i = 0; i < CATEGORY_LIST_COUNT; i++) b->counts[i] = 0;
  b->single_rule = 0;
  clear_d_string(b->rule);
  d_string* line = new_d_string(256);
  if (!line) {
    *at_end = 1;
    return 0;
  }
  // Presence is tracked apart from the values: 0 is a legal ratio or minimum, and b->name may
  // still hold the name of the previous block.
  bool seen_name = false, seen_ratio = false, seen_min = false, ended = false;
  int64_t ratio = 0, minimum = 0;
  uint32_t lines = 0;
  bool blank_only = true;
  while (read_line_d_string(line, in)) {
    const char* s = line->buf ? line->buf : "";
    if (blank_only)
      for (const char* c = s; *c && blank_only; c++) blank_only = *c == ' ' || (*c >= '\t' && *c <= '\r');
    if (starts_with_any(s, "Category:", "CATEGORY:", "category:")) {
      set_d_string(b->name, s + 9);
      seen_name = true;
    } else if (starts_with_any(s, "Ratio:", "RATIO:", "ratio:")) {
      ratio = parse_decimal_catfile(s + 6);
      seen_ratio = true;
    } else if (starts_with_any(s, "Min:", "MIN:", "min:")) {
      minimum = parse_decimal_catfile(s + 4);
      seen_min = true;
    } else if (starts_with_any(s, "Endcategory", "ENDCATEGORY", "endcategory")) {
      ended = true;
      break;
    } else {
      parse_category_term_line(scratch, s, 0);
      add_term_line_category_block(b, scratch, &lines);
    }
  }
  free_d_string(line);
  if (lines != 1) b->single_rule = 0;
  if (!ended) *at_end = blank_only ? 2 : 1;
  if (!ended || !seen_name || !(seen_ratio || seen_min)) return 0;
  if (seen_ratio) {
    uint32_t r = (uint32_t)ratio;
    b->divisor = 100.0 / (double)(r == 0 ? 1 : r);
  } else {
    // A minimum of 0 leaves divisor 0, so every required count is written 0.
    uint32_t m = (uint32_t)minimum;
    // Done after the loop because counts[0] is final only then, and in integer division: minimum 2
    // over five plain terms gives divisor 2, and so a required count of ceil(5 / 2.0) = 3.
    b->divisor = m == 0 ? 0.0 : (double)(b->counts[0] / m);
  }
  return 1;
}

int32_t read_category_block(category_block* b, FILE* in, category_term_line* scratch) {
  int32_t at_end = 0;
  return read_category_block_ended(b, in, scratch, &at_end);
}

// Picks one of three shapes: the lone rule line verbatim, an (AND when there are "+", "-" or "--"
// terms, else an (OR. Text is written even when the result is 0, for instance (AND,"x","y") for
// two "+" terms.
int32_t make_rule_category_block(d_string* out, const category_block* b) {
  if (!out || !b) return 0;
  clear_d_string(out);
  const uint32_t* k = b->counts;
  if (b->single_rule) {
    set_d_string(out, b->rule->buf ? b->rule->buf : "");
  } else if (k[1] || k[2] || k[3]) {
    append_d_string(out, "(AND");
    append_list_operands(out, b, 1);
    // Each "--" term gets a NOT of its own, so a single one excludes. The "-" terms share one NOT
    // around a MIN group: with divisor 2, two such terms exclude from one occurrence on, four from
    // two.
    for (uint32_t i = 0; i < k[3]; i++) {
      append_d_string(out, ",(NOT");
      append_operand(out, list_entry(b, 3, i));
      append_char_d_string(out, ')');
    }
    if (k[2]) {
      append_d_string(out, ",(NOT,(MIN_");
      append_required(out, (double)k[2], b->divisor);
      append_list_operands(out, b, 2);
      append_d_string(out, "))");
    }
    if (k[0] || k[4] || k[5]) {
      append_d_string(out, ",(OR");
      append_positive_group(out, b);
      append_char_d_string(out, ')');
    }
    append_char_d_string(out, ')');
  } else {
    append_d_string(out, "(OR");
    append_positive_group(out, b);
    append_char_d_string(out, ')');
  }
  return (k[0] || k[4] || k[5] || b->single_rule) ? 1 : 0;
}

// The six getters differ in the list number alone, which must match the list that
// add_term_line_category_block fills for that operator.
int32_t get_plain_term_category_block(d_string* out, uint32_t index, const category_block* b) { return get_term(out, 0, index, b); }
int32_t get_plus_term_category_block(d_string* out, uint32_t index, const category_block* b) { return get_term(out, 1, index, b); }
int32_t get_minus_term_category_block(d_string* out, uint32_t index, const category_block* b) { return get_term(out, 2, index, b); }
int32_t get_double_minus_term_category_block(d_string* out, uint32_t index, const category_block* b) { return get_term(out, 3, index, b); }
int32_t get_star_term_category_block(d_string* out, uint32_t index, const category_block* b) { return get_term(out, 4, index, b); }
int32_t get_double_star_term_category_block(d_string* out, uint32_t index, const category_block* b) { return get_term(out, 5, index, b); }
