/*
 * Compares the number at the start of a text with stored thresholds and gives the action sets of
 * the conditions that hold. Conditions are parsed from lines such as "QBNUMGT40,3" into three
 * parallel arrays, where one index is one condition. Building sorts a class file, forms action
 * sets from it and parses the outcome; writing and reading carry the same arrays through a stream.
 * Matching walks them in stored order without changing the matcher, and release goes by owner and
 * reference count.
 */
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "containers/pool/scratch_pool.h"
#include "containers/external_sort/t_sort.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_matcher.h"

namespace {

constexpr uint32_t VERSION = 1;

// Thresholds and numbers of texts are read in the C locale whatever the host set.
locale_t c_locale() {
  // Made on first use and kept from then on. It is null when newlocale fails, and the two readers
  // below then use the host's locale.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return loc;
}

// Under a decimal comma strtod would stop at the point, so "2.5" would give 2.
double to_double(const char* s, char** end) {
  locale_t loc = c_locale();
  if (loc) return strtod_l(s, end, loc);
  return strtod(s, end);
}

long to_long(const char* s) {
  locale_t loc = c_locale();
  if (loc) return strtol_l(s, nullptr, 10, loc);
  return strtol(s, nullptr, 10);
}

// The blanks strtod itself skips in the C locale, so the offset found by the matcher agrees with
// where the number is read.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The kind of an action-set line: 1 greater than, 2 less than, 0 neither.
uint32_t kind_of(const char* line) {
  // All seven letters must be in one case: "QbNumGT3" gives 0.
  if (!strncmp(line, "QBNUMGT", 7) || !strncmp(line, "qbnumgt", 7)) return MCAT_NUMERIC_GREATER;
  if (!strncmp(line, "QBNUMLT", 7) || !strncmp(line, "qbnumlt", 7)) return MCAT_NUMERIC_LESS;
  return 0;
}

// Room for n conditions; false when no memory.
bool allocate(mcat_numeric_matcher* m, uint32_t n) {
  // Room for at least one element, so a null array means no memory and not an empty matcher.
  // Arrays made before a failure stay in m for release.
  uint64_t room = n ? n : 1;
  m->kinds = (uint32_t*)alloc_mem(room * 4);
  m->thresholds = (float*)alloc_mem(room * 4);
  m->action_sets = (uint32_t*)alloc_mem(room * 4);
  return m->kinds && m->thresholds && m->action_sets;
}

// n little-endian words into a new array, checked against what the stream holds.
uint32_t* read_words(FILE* stream, uint32_t n) {
  uint32_t* a = (uint32_t*)read_alloc_stream(stream, (uint64_t)n * 4, (uint64_t)(n ? n : 1) * 4);
  if (!a) return nullptr;
  // Each word is rebuilt in place from its bytes, low byte first, so the host's byte order does
  // not matter: 05 00 00 00 becomes 5.
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t* b = (const uint8_t*)&a[i];
    a[i] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  return a;
}

void release(mcat_numeric_matcher* m) {
  free_mem(m->kinds);
  free_mem(m->thresholds);
  free_mem(m->action_sets);
  free_mem(m);
}

}  // namespace

mcat_numeric_matcher* build_mcat_numeric_matcher(const char* class_file, tokenizer_o*, case_semantic*, uint32_t* nb_sets,
                                                 int_array* set_starts, uint32_t* nb_items, int_array* items,
                                                 int32_t nb_rule_terms) {
  // The work files are named after the class file and stay on disk. If either name cannot be made,
  // the result is null and the caller's counts are untouched.
  d_string* sorted = new_printf_d_string("%s.m1.tmp", class_file);
  d_string* keyed = new_printf_d_string("%s.m2.tmp", class_file);
  mcat_numeric_matcher* m = nullptr;
  if (sorted && keyed) {
    // A sort that fails leaves no conditions: a keyed file of an earlier build
    // must not stand in for this one.
    if (t_sort(class_file, sorted->buf, 0, 0, 0, 10000000) == 0) {
      // Sorting comes first so that lines with one condition lie together: "qbnumlt7,12" and
      // "qbnumlt7,9" end up in one set. The counts come in as totals so far, and new sets are
      // numbered on from them.
      build_action_sets_mcat_matcher(keyed->buf, nb_sets, set_starts, nb_items, items, nb_rule_terms, sorted->buf,
                                     nullptr, 0);
      m = read_conditions_mcat_numeric_matcher(keyed->buf);
    } else {
      // A null path gives a matcher without conditions, so a failed sort can be told from lack of
      // memory.
      m = read_conditions_mcat_numeric_matcher(nullptr);
    }
  }
  free_d_string(sorted);
  free_d_string(keyed);
  return m;
}

mcat_numeric_matcher* read_conditions_mcat_numeric_matcher(const char* path) {
  mcat_numeric_matcher* m = (mcat_numeric_matcher*)alloc_zeroed_mem(sizeof(mcat_numeric_matcher));
  if (!m) return nullptr;
  FILE* f = path ? open_stream(path, "r") : nullptr;
  d_string* line = f ? new_d_string(128) : nullptr;
  uint32_t capacity = 0;
  // Having no file is no failure and leads to an empty matcher; an open file without a line buffer
  // is one.
  bool ok = !f || line;
  while (ok && f && read_line_d_string(line, f)) {
    const char* text = line->buf;
    uint32_t kind = kind_of(text);
    if (!kind) continue;
    // The keyword has 7 characters, so in "qbnumlt7.5,6" the search starts at "7.5,6", the
    // threshold is the 3 characters before the comma, and 6 is the action set.
    const char* comma = strchr(text + 7, ',');
    if (!comma) continue;
    if (m->nb_conditions == capacity) {
      uint32_t grown = capacity ? capacity * 2 : 8;
      // Each array is stored as soon as it has moved, since its old block is gone by then. The
      // capacity grows, 8 then 16 and so on, only when all three succeeded; otherwise release
      // frees whatever m holds.
      uint32_t* kinds = (uint32_t*)realloc_mem(m->kinds, (uint64_t)grown * 4);
      if (kinds) m->kinds = kinds;
      float* thresholds = (float*)realloc_mem(m->thresholds, (uint64_t)grown * 4);
      if (thresholds) m->thresholds = thresholds;
      uint32_t* sets = (uint32_t*)realloc_mem(m->action_sets, (uint64_t)grown * 4);
      if (sets) m->action_sets = sets;
      if (!(ok = kinds && thresholds && sets)) break;
      capacity = grown;
    }
    // The threshold is the text between the keyword and the first comma.
    uint64_t length = (uint64_t)(comma - (text + 7));
    char stack_copy[64];
    // The copy ends the text at the comma. Otherwise, in the fallback to a host locale with a
    // decimal comma, "7,12" would be read as 7.12.
    char* number = length < sizeof(stack_copy) ? stack_copy : (char*)alloc_mem(length + 1);
    if (!(ok = number != nullptr)) break;
    memcpy(number, text + 7, length);
    number[length] = 0;
    // Counted only once the copy exists: no step after this can fail, so no half-filled entry is
    // counted.
    uint32_t i = m->nb_conditions++;
    m->kinds[i] = kind;
    m->thresholds[i] = (float)to_double(number, nullptr);
    m->action_sets[i] = (uint32_t)to_long(comma + 1);
    if (number != stack_copy) free_mem(number);
  }
  if (line) free_d_string(line);
  if (f) close_stream(f);
  // Without a single condition the arrays were never grown, and they are made here so that an
  // empty matcher has them too.
  if (ok && !m->kinds) ok = allocate(m, 0);
  if (!ok) {
    release(m);
    return nullptr;
  }
  return m;
}

// The form is tag, version, count, then the three arrays one after the other. Two conditions take
// 9 words, while none takes 3, since writing stops after the count.
void write_mcat_numeric_matcher(FILE* stream, mcat_numeric_matcher* m) {
  write_header_stream(stream, MCAT_NUMERIC_MATCHER_TAG, VERSION);
  uint32_t n = m->nb_conditions;
  write_uint32_stream(stream, n);
  if (!n) return;
  write_uint32_block_stream(stream, m->kinds, n);
  for (uint32_t i = 0; i < n; i++) {
    // The float's bit pattern is stored, not its rounded value: 40 is written as 0x42200000.
    uint32_t bits;
    memcpy(&bits, &m->thresholds[i], 4);
    write_uint32_stream(stream, bits);
  }
  write_uint32_block_stream(stream, m->action_sets, n);
}

mcat_numeric_matcher* read_mcat_numeric_matcher(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != MCAT_NUMERIC_MATCHER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (version != VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown MCAT_NUMERIC_MATCHER version (%u)\n", version);
    return nullptr;
  }
  // The size test below multiplies in 64 bits, so a count of 0xFFFFFFFF asks for 51539607540 bytes
  // and is refused instead of wrapping to a small number.
  uint32_t n = 0;
  if (!read_uint32_checked_stream(stream, &n)) return nullptr;
  // Three arrays of n words must follow: refuse a count the stream cannot hold.
  if ((uint64_t)n * 12 > stream_bytes_left(stream)) return nullptr;
  mcat_numeric_matcher* m = (mcat_numeric_matcher*)alloc_zeroed_mem(sizeof(mcat_numeric_matcher));
  if (!m) return nullptr;
  m->nb_conditions = n;
  uint32_t* bits = nullptr;
  // Reading stops at the first array that fails. The thresholds' block is handed to m before ok is
  // tested, so release can free it on that path too.
  bool ok = (m->kinds = read_words(stream, n)) != nullptr && (bits = read_words(stream, n)) != nullptr &&
            (m->action_sets = read_words(stream, n)) != nullptr;
  // The thresholds' words become floats in place.
  m->thresholds = (float*)bits;
  for (uint32_t i = 0; ok && i < n; i++) {
    float value;
    memcpy(&value, &bits[i], 4);
    m->thresholds[i] = value;
  }
  if (!ok) {
    release(m);
    return nullptr;
  }
  return m;
}

uint32_t match_mcat_numeric_matcher(int_array* token_spans, int_array* byte_spans, d_string* infos,
                                    const char* text, mcat_numeric_matcher* m, scratch_pool* pool) {
  // With any of these missing, the outputs are left as they were.
  if (!m || !text || !m->nb_conditions) return 0;
  // Found separately because the byte span must begin at the number: in "  42 apples" b is 2, the
  // number ends before offset 4 and last is 3.
  uint32_t b = 0;
  while (is_blank(text[b])) b++;
  char* end = nullptr;
  double number = to_double(text + b, &end);
  // Nothing was read as a number, as in "price 42". Past this test the number has at least one
  // character, so last cannot fall before b.
  if (end == text + b) return 0;
  uint32_t last = (uint32_t)(end - text) - 1;
  d_string* digits = pool ? get_tmp_d_string(pool) : new_d_string(16);
  if (!digits) return 0;
  uint32_t k = 0;
  for (uint32_t i = 0; i < m->nb_conditions; i++) {
    double threshold = (double)m->thresholds[i];
    // Both comparisons are strict, so 40 meets neither condition on 40, and a text read as NaN
    // meets none.
    bool holds = (m->kinds[i] == MCAT_NUMERIC_GREATER && number > threshold) ||
                 (m->kinds[i] == MCAT_NUMERIC_LESS && threshold > number);
    if (!holds) continue;
    set_printf_d_string(digits, "%d", (int32_t)m->action_sets[i]);
    if (k == 0) reset_d_string(infos);  // written from its start once something holds
    // Occurrence k uses places 2k and 2k + 1 in both span arrays, and its set number is appended
    // with the closing zero byte, so sets 1 and 3 give "1" and "3" as two strings in a row. k
    // rises only after all of it is stored; on a failure the count returned covers the complete
    // occurrences.
    if (!set_int_array(token_spans, 2 * k, 0) || !set_int_array(token_spans, 2 * k + 1, 0) ||
        !set_int_array(byte_spans, 2 * k, (int32_t)b) || !set_int_array(byte_spans, 2 * k + 1, (int32_t)last) ||
        !append_bytes_d_string(infos, digits->buf, digits->len + 1))
      break;
    k++;
  }
  if (pool)
    release_tmp_d_string(pool, digits);
  else
    free_d_string(digits);
  return k;
}

void free_mcat_numeric_matcher(mcat_numeric_matcher* m, uint32_t owner) {
  // A count of 0, as after building or reading, is released at once just like a count of 1.
  if (!m || m->owner != owner) return;
  if (m->count >= 2) {
    m->count--;
    return;
  }
  release(m);
}
