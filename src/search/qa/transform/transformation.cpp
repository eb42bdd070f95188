/*
 * Parses SCRAMBLE and EXACT texts into two-dimensional arrays, looks up substitutions, and builds
 * SCRAMBLE texts from term lists. parse_transformation picks a parser by prefix; the parser moves
 * a cursor over the rest and copies pieces out through one scratch string. A parsed form holds one
 * kind at a time, because the kinds share the numbers and presence arrays. Parsing does not clear
 * old array contents: the counts say what is valid, and each is raised only after its item is
 * stored. Term lists work the same way, so readers must stay below the counts.
 */
#include "search/qa/transform/transformation.h"

#include <string.h>

#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr char SCRAMBLE_PREFIX[] = "SCRAMBLE[";
constexpr char EXACT_PREFIX[] = "EXACT[";
constexpr char FSO_PREFIX[] = "FSO[";

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// A cursor over the bytes of one text.
struct cursor {
  const char* s;
  size_t i;
  size_t n;
  bool end() const { return i >= n; }
  // Gives 0 at the end; the cursors here are sized with strlen, so 0 cannot be mistaken for a byte
  // of the text.
  char c() const { return i < n ? s[i] : 0; }
};

// Index of the first byte at or after from that is one of stops, or n.
size_t find_any(const cursor& k, size_t from, const char* stops) {
  size_t j = from;
  while (j < k.n && !strchr(stops, k.s[j])) j++;
  // A result of n means no stop was found; callers that need the delimiter must test for it.
  return j;
}

// Stores bytes [from, to) as (row, index) of t.
bool store_range(d_strings_2d* t, uint32_t row, uint32_t index, const cursor& k, size_t from, size_t to,
                 d_string* scratch) {
  // The range has no terminator of its own, so it passes through scratch, which is overwritten on
  // each call.
  set_n_d_string(scratch, k.s + from, to - from);
  return set_d_strings_2d(t, row, index, scratch->buf) == 1;
}

// Decimal integer of the bytes [from, to): optional sign, at least one digit.
bool read_decimal(const cursor& k, size_t from, size_t to, int32_t* out) {
  bool negative = false;
  if (from < to && (k.s[from] == '-' || k.s[from] == '+')) negative = k.s[from++] == '-';
  // A lone sign or an empty range is not a number.
  if (from == to) return false;
  int64_t v = 0;
  for (size_t j = from; j < to; j++) {
    char c = k.s[j];
    if (c < '0' || c > '9') return false;
    // Stops growing near 10^12 so that int64_t cannot overflow on long input, while the remaining
    // bytes are still checked to be digits.
    if (v < 100000000000LL) v = v * 10 + (c - '0');
  }
  // The clamp comes before the sign, so "-3000000000" gives -2147483647 and INT32_MIN is not
  // reachable.
  if (v > INT32_MAX) v = INT32_MAX;
  *out = (int32_t)(negative ? -v : v);
  return true;
}

// "<" name "," number ">" at the cursor, stored as (position, alternative).
bool read_alternative(parsed_transformation* p, cursor& k, uint32_t position, uint32_t alternative,
                      d_string* scratch) {
  // "<CITY,1>" stores name CITY, number 1 and presence 1. The name ends at the first comma, so
  // "<a,b,1>" fails on the number "b,1". The cursor moves only on success.
  if (k.c() != '<') return false;
  size_t comma = find_any(k, k.i + 1, ",");
  if (comma >= k.n) return false;
  size_t close = find_any(k, comma + 1, ">");
  if (close >= k.n) return false;
  int32_t number = 0;
  if (!read_decimal(k, comma + 1, close, &number)) return false;
  if (!store_range(p->names, position, alternative, k, k.i + 1, comma, scratch)) return false;
  if (!set_int_array_2d(p->numbers, position, alternative, number)) return false;
  if (!set_int_array_2d(p->presence, position, alternative, 1)) return false;
  k.i = close + 1;
  return true;
}

// "<who,0>,(<king,0>|<kings,0>),<CITY,1>]" gives position_count 3 with alternative counts 1, 2, 1.
// On a syntax error the positions completed before it stay counted.
int32_t parse_scramble(parsed_transformation* p, const char* rest, d_string* scratch) {
  p->kind = TRANSFORMATION_SCRAMBLE;
  p->position_count = 0;
  set_d_string(p->text, rest);
  cursor k{rest, 0, strlen(rest)};
  uint32_t position = 0;
  while (!k.end() && k.c() != ']') {
    uint32_t count = 0;
    if (k.c() == '<') {
      if (!read_alternative(p, k, position, 0, scratch)) return 0;
      count = 1;
    } else if (k.c() == '(') {
      k.i++;
      // "()" is accepted as a position with no alternatives; it still takes an index, so later
      // positions keep their numbering.
      if (k.c() == ')') {
        k.i++;
      } else {
        for (;;) {
          if (!read_alternative(p, k, position, count, scratch)) return 0;
          count++;
          if (k.c() == '|' && !k.end()) {
            k.i++;
          } else if (k.c() == ')' && !k.end()) {
            k.i++;
            break;
          } else {
            return 0;
          }
        }
      }
    } else {
      return 0;
    }
    // Stored before position_count grows, so each counted position has an alternative count from
    // this parse.
    if (!set_int_array(p->alternative_counts, position, (int32_t)count)) return 0;
    position++;
    p->position_count = (int32_t)position;
    // The end of the text closes the list just as "]" does; bytes after "]" are not read.
    if (k.end() || k.c() == ']') break;
    if (k.c() != ',') return 0;
    k.i++;
  }
  return 1;
}

// The substitution blocks after an EXACT text's rows.
int32_t parse_substitutions(parsed_transformation* p, cursor& k, d_string* scratch) {
  p->substitution_count = 0;
  while (!k.end()) {
    // Bytes that do not open a block are skipped one at a time, so text between blocks is ignored.
    if (k.n - k.i < 3 || strncmp(k.s + k.i, "[s/", 3) != 0) {
      k.i++;
      continue;
    }
    uint32_t s = (uint32_t)p->substitution_count;
    size_t pattern = k.i + 3;
    size_t slash = find_any(k, pattern, "/");
    // "[s/CITY_/LOCATION_]" stores CITY_ at index 0 and LOCATION_ at index 1, with a count of 1,
    // since the pattern is not counted. Without a second "/" the pattern runs to the end of the
    // text and has no alternatives.
    if (!store_range(p->substitutions, s, 0, k, pattern, slash, scratch)) return 0;
    uint32_t alternatives = 0;
    k.i = slash;
    if (!k.end()) {
      k.i++;
      for (;;) {
        size_t stop = find_any(k, k.i, ",]");
        // An empty alternative is kept: "[s/a/]" counts one alternative, the empty text.
        if (!store_range(p->substitutions, s, alternatives + 1, k, k.i, stop, scratch)) return 0;
        alternatives++;
        k.i = stop;
        if (k.end()) break;
        char c = k.c();
        k.i++;
        if (c == ']') break;
      }
    }
    if (!set_int_array(p->substitution_counts, s, (int32_t)alternatives)) return 0;
    p->substitution_count = (int32_t)s + 1;
  }
  return 1;
}

// "who/(the,?)/king|king]" gives two rows of lengths 3 and 1; the presence values of the first are
// 10, 0, 10.
int32_t parse_exact(parsed_transformation* p, const char* rest, d_string* scratch) {
  p->kind = TRANSFORMATION_EXACT;
  p->row_count = 0;
  p->substitution_count = 0;
  cursor k{rest, 0, strlen(rest)};
  uint32_t row = 0;
  uint32_t position = 0;
  for (;;) {
    // Also true for an empty row, so "EXACT[]" yields one row of length 0, and a "/" just before
    // "]" adds no position.
    bool row_end = k.end() || k.c() == '|' || k.c() == ']';
    if (!row_end) {
      int32_t optional = 0;
      size_t from = k.i;
      size_t to;
      if (k.c() == '(') {
        optional = 1;
        from = k.i + 1;
        // The comma is a stop only inside parentheses, where ",?)" must follow the word; a plain
        // word may contain commas.
        to = find_any(k, from, ",/|]");
        if (k.n - to < 3 || strncmp(k.s + to, ",?)", 3) != 0) return 0;
        k.i = to + 3;
      } else {
        to = find_any(k, from, "/|]");
        k.i = to;
      }
      if (!store_range(p->words, row, position, k, from, to, scratch)) return 0;
      if (!set_int_array_2d(p->numbers, row, position, optional)) return 0;
      if (!set_int_array_2d(p->presence, row, position, optional ? 0 : 10)) return 0;
      position++;
      if (k.c() == '/' && !k.end()) {
        k.i++;
        continue;
      }
      if (!(k.end() || k.c() == '|' || k.c() == ']')) return 0;
    }
    if (!set_int_array(p->row_lengths, row, (int32_t)position)) return 0;
    row++;
    p->row_count = (int32_t)row;
    position = 0;
    // A text that ends without "]" is accepted and has no substitutions.
    if (k.end()) return 1;
    if (k.c() == ']') {
      k.i++;
      break;
    }
    // Another row always follows a "|", even an empty one at the end of the text.
    k.i++;  // "|"
  }
  return parse_substitutions(p, k, scratch);
}

void free_automaton(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

}  // namespace

parsed_transformation* new_parsed_transformation(void) {
  // Zeroed memory matters for the failure path: members that could not be created are null when
  // the partial object is released.
  parsed_transformation* p = (parsed_transformation*)alloc_zeroed_mem(sizeof(parsed_transformation));
  if (!p) return nullptr;
  p->text = new_d_string(100);
  p->names = new_array_2d(100);
  p->numbers = new_array_2d(100);
  p->presence = new_array_2d(100);
  p->alternative_counts = new_int_array(100);
  p->row_lengths = new_int_array(100);
  p->words = new_array_2d(100);
  p->substitution_counts = new_int_array(100);
  p->substitutions = new_array_2d(100);
  if (!p->text || !p->names || !p->numbers || !p->presence || !p->alternative_counts || !p->row_lengths ||
      !p->words || !p->substitution_counts || !p->substitutions) {
    free_parsed_transformation(p);
    return nullptr;
  }
  return p;
}

void free_parsed_transformation(parsed_transformation* p) {
  if (!p) return;
  free_d_string(p->text);
  free_d_strings_2d(p->names);
  free_int_array_2d(p->numbers);
  free_int_array_2d(p->presence);
  free_array(p->alternative_counts);
  free_array(p->row_lengths);
  free_d_strings_2d(p->words);
  free_array(p->substitution_counts);
  free_d_strings_2d(p->substitutions);
  free_mem(p);
}

transformation_holder* new_transformation_holder(void) {
  transformation_holder* h = (transformation_holder*)alloc_zeroed_mem(sizeof(transformation_holder));
  if (!h) return nullptr;
  h->primary = new_d_string(100);
  h->second = new_d_string(100);
  h->parsed = new_parsed_transformation();
  if (!h->primary || !h->second || !h->parsed) {
    // The zeroed holder has owner 0 and refcount 0, so this call passes the owner test and goes
    // straight to the release.
    free_transformation_holder(h, 0);
    return nullptr;
  }
  return h;
}

void free_transformation_holder(transformation_holder* h, int32_t owner) {
  if (!h || h->owner != owner) return;
  // Counts 0 and 1 both mean the last reference: a holder at 2 drops to 1 here, and the next
  // matching call releases it.
  if (h->refcount >= 2) {
    h->refcount--;
    return;
  }
  free_d_string(h->primary);
  free_d_string(h->second);
  free_parsed_transformation(h->parsed);
  for (fsobject* f : h->automata) free_automaton(f);
  free_mem(h);
}

int32_t parse_transformation(parsed_transformation* p, const char* text) {
  if (!p || !text) return 0;
  if (starts_with(text, FSO_PREFIX)) {
    // Only the kind changes; arrays and counts from an earlier parse stay as they were.
    p->kind = TRANSFORMATION_FSO;
    return 1;
  }
  bool scramble = starts_with(text, SCRAMBLE_PREFIX);
  if (!scramble && !starts_with(text, EXACT_PREFIX)) return 0;
  d_string* scratch = new_d_string(100);
  if (!scratch) return 0;
  // The chosen parser sets the kind first, so after a 0 from here p already carries the new kind;
  // an unknown prefix leaves p untouched.
  int32_t r = scramble ? parse_scramble(p, text + strlen(SCRAMBLE_PREFIX), scratch)
                       : parse_exact(p, text + strlen(EXACT_PREFIX), scratch);
  free_d_string(scratch);
  return r;
}

// The comparison is exact, so a concept must be passed in its marked form, "CITY_" rather than
// "CITY". When no pattern matches, out keeps its old contents, so callers must go by the returned
// number.
uint32_t find_substitution_transformation(d_strings* out, const char* word, const parsed_transformation* p) {
  if (!out || !word || !p || p->kind != TRANSFORMATION_EXACT) return 0;
  for (int32_t s = 0; s < p->substitution_count; s++) {
    if (strcmp(get_d_strings_2d(p->substitutions, (uint32_t)s, 0), word) != 0) continue;
    uint32_t n = (uint32_t)get_int_array(p->substitution_counts, (uint32_t)s);
    clear_d_strings(out);
    for (uint32_t j = 0; j < n; j++) set_d_strings(out, j, get_d_strings_2d(p->substitutions, (uint32_t)s, j + 1));
    return n;
  }
  return 0;
}

// "CITY" becomes "CITY_", while "City" and an already marked "CITY_" stay unchanged, because one
// byte outside "A".."Z" ends the test.
void mark_concept_word(d_string* out, const char* word) {
  set_d_string(out, word);
  for (const char* c = word; *c; c++)
    if (*c < 'A' || *c > 'Z') return;
  append_char_d_string(out, '_');
}

void write_scramble_transformation(transformation_holder* h, const term_list* terms, int32_t second) {
  if (!h || !terms) return;
  d_string* out = second ? h->second : h->primary;
  // Rewritten on every call, so writing the primary text after the second one switches the second
  // off again; write the primary first.
  h->second_flag = second ? 1 : 0;
  set_d_string(out, SCRAMBLE_PREFIX);
  for (uint32_t i = 0; i < terms->count; i++) {
    if (i) append_char_d_string(out, ',');
    // A concept is written with variant 0 only and number 1; further variants are used for words
    // alone.
    if (!is_word_term_list(terms, i)) {
      append_printf_d_string(out, "<%s,1>", get_first_term_list(terms, i));
      continue;
    }
    uint32_t n = get_variant_count_term_list(terms, i);
    // Parentheses appear only for a real choice: king alone gives "<king,0>", king and kings give
    // "(<king,0>|<kings,0>)".
    if (n <= 1) {
      append_printf_d_string(out, "<%s,0>", get_first_term_list(terms, i));
      continue;
    }
    append_char_d_string(out, '(');
    for (uint32_t j = 0; j < n; j++) {
      if (j) append_char_d_string(out, '|');
      append_printf_d_string(out, "<%s,0>", get_variant_term_list(terms, i, j));
    }
    append_char_d_string(out, ')');
  }
  append_char_d_string(out, ']');
}

// ---- term lists

term_list* new_term_list(void) {
  term_list* t = (term_list*)alloc_zeroed_mem(sizeof(term_list));
  if (!t) return nullptr;
  t->kinds = new_d_string(100);
  t->variant_counts = new_int_array(100);
  t->variants = new_array_2d(100);
  if (!t->kinds || !t->variant_counts || !t->variants) {
    free_term_list(t);
    return nullptr;
  }
  return t;
}

void free_term_list(term_list* t) {
  if (!t) return;
  free_d_string(t->kinds);
  free_array(t->variant_counts);
  free_d_strings_2d(t->variants);
  free_mem(t);
}

// The variant texts and their counts stay in storage, hidden by the zero count; add_entry resets
// an entry's variant count to 1 when its index is used again.
void clear_term_list(term_list* t) {
  for (uint32_t i = 0; i < t->count && i < t->kinds->len; i++) t->kinds->buf[i] = 0;
  t->count = 0;
}

namespace {
uint32_t add_entry(term_list* t, char kind, const char* text, size_t n) {
  uint32_t i = t->count;
  put_char_d_string(t->kinds, i, kind);
  // A word's kind is a zero byte, so the length is kept explicitly; is_word_term_list would not
  // see a word at an index beyond it.
  if (t->kinds->len < (uint64_t)i + 1) set_len_d_string(t->kinds, (uint64_t)i + 1);
  set_int_array(t->variant_counts, i, 1);
  d_string* s = new_d_string(n + 1);
  if (s) {
    // Copied by length because a concept's name may be cut in the middle of text, with no
    // terminator there.
    set_n_d_string(s, text, n);
    set_d_strings_2d(t->variants, i, 0, s->buf);
    free_d_string(s);
  }
  t->count = i + 1;
  return i;
}
}  // namespace

uint32_t add_word_term_list(term_list* t, const char* text) { return add_entry(t, 0, text, strlen(text)); }

uint32_t add_concept_term_list(term_list* t, const char* text) {
  // "CITY,x" is stored as "CITY". A comma left in the name would break the "<name,1>" item that is
  // later written from it.
  const char* comma = strchr(text, ',');
  return add_entry(t, 1, text, comma ? (size_t)(comma - text) : strlen(text));
}

// 0 means a concept or an index out of range, so check the index before taking it for a concept.
int32_t is_word_term_list(const term_list* t, uint32_t i) {
  return i < t->count && i < t->kinds->len && t->kinds->buf[i] == 0;
}

const char* get_first_term_list(const term_list* t, uint32_t i) {
  if (i >= t->count) return "";
  const char* s = get_d_strings_2d(t->variants, i, 0);
  // Replaces a missing text by "", so the "%s" formatting in write_scramble_transformation gets a
  // string.
  return s ? s : "";
}

void add_variant_term_list(term_list* t, uint32_t i, const char* text) {
  if (i >= t->count) return;
  uint32_t n = (uint32_t)get_int_array(t->variant_counts, i);
  // The current count is the next free index: after "king" at 0, "kings" goes to 1 and the count
  // becomes 2. A failed store leaves the count alone.
  if (set_d_strings_2d(t->variants, i, n, text) == 1) set_int_array(t->variant_counts, i, (int32_t)n + 1);
}

uint32_t get_variant_count_term_list(const term_list* t, uint32_t i) {
  return i < t->count ? (uint32_t)get_int_array(t->variant_counts, i) : 0;
}

const char* get_variant_term_list(const term_list* t, uint32_t i, uint32_t j) {
  // Bounded by the variant count and not by what is stored, which keeps variants left from before
  // clear_term_list out of reach.
  if (i >= t->count || j >= get_variant_count_term_list(t, i)) return "";
  const char* s = get_d_strings_2d(t->variants, i, j);
  return s ? s : "";
}
