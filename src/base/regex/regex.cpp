/*
 * Wraps PCRE2 byte matching in a reusable object that matches, steps, splits and replaces, and
 * adds a subject prefilter and a pool of such objects. compile installs a pattern with offsets and
 * match data large enough for it, set_subject stores the caller's text, and run does one search,
 * filling ovector and match_count. The group readers and the loops work from those two fields, and
 * next_start picks where the next run begins. scan_limited_regex calls the matcher directly and
 * leaves match_count at 0. The subject is kept by pointer, so it must outlive stepping and group
 * reading.
 */
#include "base/regex/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Returned for a group that does not exist. It is above PCRE2's highest group number, so passing
// it on to a group reader fails the range check there. expand_template also uses it to stop a
// number from growing.
constexpr int32_t ABSENT = 100000000;
constexpr uint64_t WORK_SIZE = 127;  // capacity 128

void* alloc_for_pcre(size_t n, void*) { return alloc_mem(n); }
void free_for_pcre(void* p, void*) { free_mem(p); }

pcre2_code* code_of(regex* re) { return (pcre2_code*)re->code; }

// Releases the old pattern and compiles pattern (null compiles nothing). The
// match state is the caller's business.
void compile(regex* re, const char* pattern) {
  if (re->code) pcre2_code_free(code_of(re));
  // Cleared before anything can fail, so each early return below leaves the object without a
  // pattern.
  re->code = nullptr;
  // Emptied even for a null pattern, because has_error_regex judges only by the first byte of this
  // text.
  reset_d_string(re->error);
  re->ovector_used = 0;
  if (!pattern) return;

  pcre2_general_context* gc = (pcre2_general_context*)re->general_context;
  pcre2_compile_context* cc = pcre2_compile_context_create(gc);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile((PCRE2_SPTR)pattern, PCRE2_ZERO_TERMINATED, 0, &error_code, &error_offset, cc);
  pcre2_compile_context_free(cc);
  if (!code) {
    PCRE2_UCHAR message[256];
    const char* text = "unknown";
    // The call returns the message length, or a negative code when it has no complete message to
    // give; "unknown" then stays.
    if (pcre2_get_error_message(error_code, message, sizeof message) > 0) text = (const char*)message;
    set_printf_d_string(re->error, "Error \"%s\" at offset %d in pattern \"%s\".", text, (int)error_offset,
                        pattern);
    return;
  }

  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  // Three entries are reserved per group, counting the whole match as group 0, though run fills
  // only two. A pattern with 2 captures needs 3 * 3 = 9 entries and run writes the first 6.
  int32_t needed = 3 * (int32_t)(captures + 1);
  if (needed > re->ovector_capacity) {
    int32_t* grown = (int32_t*)realloc_mem(re->ovector, (uint64_t)needed * sizeof(int32_t));
    if (!grown) {
      pcre2_code_free(code);
      return;
    }
    re->ovector = grown;
    re->ovector_capacity = needed;
  }
  pcre2_match_data* md = (pcre2_match_data*)re->match_data;
  // Match data from an earlier pattern is reused when it has enough pairs, so it may have more
  // pairs than this pattern needs; run allows for that.
  if (!md || pcre2_get_ovector_count(md) < captures + 1) {
    // The new block is made before the old one is freed, so a failure here leaves match_data valid
    // for a later compile.
    pcre2_match_data* fresh = pcre2_match_data_create(captures + 1, gc);
    if (!fresh) {
      pcre2_code_free(code);
      return;
    }
    if (md) pcre2_match_data_free(md);
    re->match_data = fresh;
  }
  // Set last: a non-null code therefore means that ovector and match_data are large enough for it,
  // which run relies on without checking.
  re->code = code;
  re->ovector_used = needed;
}

// Matches the stored subject from start; stores and returns the match count.
uint32_t run(regex* re, uint64_t start) {
  re->match_count = 0;
  // A start equal to subject_len is allowed, since an empty match can occur at the end. After such
  // a match next_start gives subject_len + 1, which is refused here and so ends the loops.
  if (!re->code || !re->subject || start > (uint64_t)re->subject_len) return 0;
  pcre2_match_data* md = (pcre2_match_data*)re->match_data;
  int rc = pcre2_match(code_of(re), (PCRE2_SPTR)re->subject, (PCRE2_SIZE)re->subject_len, start, 0, md, nullptr);
  // No match and matching errors both end here with match_count at 0.
  if (rc <= 0) return 0;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  uint32_t pairs = pcre2_get_ovector_count(md);
  // Undoes the factor 3 from compile: 9 entries used means 3 pairs. Pairs beyond that belong to an
  // earlier, larger pattern and are not copied.
  uint32_t used_pairs = (uint32_t)re->ovector_used / 3;
  if (pairs > used_pairs) pairs = used_pairs;
  for (uint32_t i = 0; i < 2 * pairs; i++) re->ovector[i] = ov[i] == PCRE2_UNSET ? -1 : (int32_t)ov[i];
  re->match_count = (uint32_t)rc;
  return re->match_count;
}

// Stores a new subject (len <= 0: up to the NUL) after clearing the match state.
void set_subject(regex* re, const char* subject, int32_t len) {
  // This empties the object's own texts before the subject is stored or measured, so the subject
  // must not point into one of them.
  clear_match_regex(re);
  re->subject = subject;
  if (subject && len <= 0) {
    // A length of 0 also leads here, so an empty subject still has to end in a NUL. Lengths beyond
    // INT32_MAX are cut to it, because offsets are kept as int32_t.
    size_t n = strlen(subject);
    len = n > INT32_MAX ? INT32_MAX : (int32_t)n;
  }
  re->subject_len = subject ? len : 0;
}

// Bounds of group g of the last match; false when out of range. An unset group is empty.
bool group_bounds(regex* re, int32_t g, int32_t* start, int32_t* end) {
  if (g < 0 || (uint32_t)g >= re->match_count) return false;
  int32_t s = re->ovector[2 * g], e = re->ovector[2 * g + 1];
  // Covers an unset group, stored as -1, and a start that lies after the end; both become the
  // empty range at 0.
  if (s < 0 || e < s) s = e = 0;
  *start = s;
  *end = e;
  return true;
}

void append_range(d_string* out, const char* subject, int32_t from, int32_t to) {
  if (to > from) append_bytes_d_string(out, subject + from, (uint64_t)(to - from));
}

void append_group(regex* re, d_string* out, int32_t g) {
  int32_t s, e;
  if (group_bounds(re, g, &s, &e)) append_range(out, re->subject, s, e);
}

// Adds subject[from, to) to list as one entry.
void add_piece(regex* re, d_strings* list, int32_t from, int32_t to) {
  if (to < from) to = from;
  set_bytes_d_string(re->split_piece, re->subject + from, (uint64_t)(to - from));
  append_n_d_strings(list, re->split_piece->buf, (uint32_t)(to - from));
}

void add_group_piece(regex* re, d_strings* list, int32_t g) {
  // The zeros are what add_piece receives if the group is out of range, giving an empty entry
  // instead of a missing one.
  int32_t s = 0, e = 0;
  group_bounds(re, g, &s, &e);
  add_piece(re, list, s, e);
}

// Where the next search starts after the current match: its end, one byte further
// when it was empty.
uint64_t next_start(regex* re) {
  int32_t s = re->ovector[0], e = re->ovector[1];
  // A match over [3, 5) continues at 5, and an empty match at 5 continues at 6. Without the extra
  // byte the same empty match would be found again forever.
  return e > s ? (uint64_t)e : (uint64_t)e + 1;
}

// Start of the current match, never before from (a \K may move it).
int32_t match_start(regex* re, int32_t from) { return re->ovector[0] < from ? from : re->ovector[0]; }

// Expands a replacement template for the current match into out.
void expand_template(regex* re, const char* t, d_string* out) {
  // With a null template nothing is written, so replacing deletes the matches.
  if (!t) return;
  while (*t) {
    char c = *t++;
    if (c != '\\') {
      append_char_d_string(out, c);
      continue;
    }
    char n = *t;
    if (n >= '0' && n <= '9') {
      uint64_t g = 0;
      // Takes all digits that follow, so \12 means group 12 and never group 1 followed by a 2. \0
      // is the whole match.
      while (*t >= '0' && *t <= '9') {
        // Once g reaches 100000000 further digits are read but ignored, so g stays below
        // 1000000000 and cannot overflow.
        if (g < ABSENT) g = g * 10 + (uint64_t)(*t - '0');
        t++;
      }
      // A number at or above the match count expands to nothing.
      if (g < re->match_count) append_group(re, out, (int32_t)g);
      continue;
    }
    char e;
    switch (n) {
      case '\\': e = '\\'; break;
      case 'a': e = 7; break;
      case 'b': e = 8; break;
      case 'f': e = 12; break;
      case 'n': e = 10; break;
      case 'r': e = 13; break;
      case 't': e = 9; break;
      case 'v': e = 11; break;
      default:
        // Any other character keeps the backslash; at the end it is kept alone.
        append_char_d_string(out, '\\');
        // The character after the backslash has not been consumed, so the next round copies it: \q
        // comes out as \q.
        continue;
    }
    append_char_d_string(out, e);
    t++;
  }
}

// The loop shared by the four replace operations; returns the number of replacements.
uint32_t replace_loop(regex* re, const char* pattern, const char* templ, regex_replace_fn fn, void* user,
                      const char* subject, int32_t len, uint32_t max, d_string* out) {
  set_subject(re, subject, len);
  if (pattern) compile(re, pattern);
  reset_d_string(out);
  // The output is already empty at this point; without a pattern the subject is not copied to it.
  if (!re->code || !re->subject) return 0;
  uint32_t count = 0;
  int32_t last_end = 0;
  uint64_t pos = 0;
  // Replacing x* by - in "ab" finds empty matches at 0, 1 and 2, giving "-a-b-" and a count of 3.
  // The limit is tested before searching, so text after the last allowed replacement is copied
  // unsearched.
  while ((max == 0 || count < max) && run(re, pos)) {
    append_range(out, re->subject, last_end, match_start(re, last_end));
    if (fn) {
      // The callback may read groups but must not start another match on re or compile into it,
      // because the offsets of this match are read again below.
      fn(re, re->work, user);
      append_bytes_d_string(out, re->work->buf, re->work->len);
      // Emptied after each use so that the next callback starts with an empty text; set_subject
      // did the same for the first one.
      reset_d_string(re->work);
    } else {
      expand_template(re, templ, out);
    }
    count++;
    // Never moves backwards, so no part of the subject is copied twice even when \K shifts the
    // reported offsets.
    last_end = re->ovector[1] > last_end ? re->ovector[1] : last_end;
    pos = next_start(re);
  }
  append_range(out, re->subject, last_end, re->subject_len);
  return count;
}

}  // namespace

regex* new_regex(const char* pattern) {
  // Zeroed memory lets free_regex clean up an object of which only some parts were created.
  regex* re = (regex*)alloc_zeroed_mem(sizeof(regex));
  if (!re) return nullptr;
  re->general_context = pcre2_general_context_create(alloc_for_pcre, free_for_pcre, nullptr);
  re->error = new_d_string(WORK_SIZE);
  re->group_text = new_d_string(WORK_SIZE);
  re->results = new_sized_d_strings(8, 128);
  re->split_piece = new_d_string(WORK_SIZE);
  re->replaced = new_d_string(WORK_SIZE);
  re->work = new_d_string(WORK_SIZE);
  if (!re->general_context || !re->error || !re->group_text || !re->results || !re->split_piece ||
      !re->replaced || !re->work) {
    free_regex(re);
    return nullptr;
  }
  if (pattern) compile(re, pattern);
  return re;
}

void free_regex(regex* re) {
  if (!re) return;
  if (re->code) pcre2_code_free(code_of(re));
  if (re->match_data) pcre2_match_data_free((pcre2_match_data*)re->match_data);
  if (re->general_context) pcre2_general_context_free((pcre2_general_context*)re->general_context);
  free_mem(re->ovector);
  free_d_string(re->error);
  free_d_string(re->group_text);
  if (re->results) free_d_strings(re->results, re->results->owner);
  free_d_string(re->split_piece);
  free_d_string(re->replaced);
  free_d_string(re->work);
  free_mem(re);
}

void clear_match_regex(regex* re) {
  re->subject = nullptr;
  re->subject_len = 0;
  re->match_count = 0;
  reset_d_string(re->group_text);
  clear_d_strings(re->results);
  reset_d_string(re->split_piece);
  reset_d_string(re->replaced);
  reset_d_string(re->work);
}

void reset_match_regex(regex* re, const char* pattern) {
  clear_match_regex(re);
  compile(re, pattern);
}

uint32_t set_pattern_regex(regex* re, const char* pattern, const char* subject, int32_t len) {
  if (pattern) compile(re, pattern);
  set_subject(re, subject, len);
  return run(re, 0);
}

uint32_t next_match_regex(regex* re) {
  // With no current match the offsets in ovector mean nothing, so there is no place to continue
  // from. Once a search fails, further calls keep returning 0.
  if (re->match_count == 0) return 0;
  return run(re, next_start(re));
}

uint32_t next_overlapping_match_regex(regex* re) {
  if (re->match_count == 0) return 0;
  // Steps from the start and not the end: aa in "aaa" is found at 0 and then at 1.
  return run(re, (uint64_t)re->ovector[0] + 1);
}

int32_t get_group_number_regex(regex* re, const char* name) {
  if (!re->code || !name) return PCRE2_ERROR_NULL;
  int n = pcre2_substring_number_from_name(code_of(re), (PCRE2_SPTR)name);
  // Only an unknown name is translated; other PCRE2 errors pass through as negative numbers, which
  // the group readers also reject.
  return n == PCRE2_ERROR_NOSUBSTRING ? ABSENT : n;
}

char* get_group_text_regex(regex* re, int32_t g, d_string* out) {
  int32_t s, e;
  if (!group_bounds(re, g, &s, &e)) return nullptr;
  if (!out) out = re->group_text;
  return set_bytes_d_string(out, re->subject + s, (uint64_t)(e - s));
}

int32_t get_group_start_regex(regex* re, int32_t g) {
  if (g < 0 || (uint32_t)g >= re->match_count) return ABSENT;
  return re->ovector[2 * g];
}

int32_t get_group_end_regex(regex* re, int32_t g) {
  if (g < 0 || (uint32_t)g >= re->match_count) return ABSENT;
  return re->ovector[2 * g + 1];
}

uint32_t match_all_regex(regex* re, const char* pattern, const char* subject, int32_t len, d_strings* list) {
  set_subject(re, subject, len);
  if (!list) list = re->results;
  // set_subject has cleared only the object's own list, so a list from the caller is cleared here.
  clear_d_strings(list);
  if (pattern) compile(re, pattern);
  if (!re->code || !re->subject) return 0;
  uint64_t pos = 0;
  while (run(re, pos)) {
    // Tests the groups set by this match, not those in the pattern. With x|(y), matching x gives a
    // count of 1 and adds the whole match, while matching y adds group 1. Trailing unset groups
    // add no entry, so entries per match can vary.
    if (re->match_count == 1) {
      add_group_piece(re, list, 0);
    } else {
      for (uint32_t g = 1; g < re->match_count; g++) add_group_piece(re, list, (int32_t)g);
    }
    pos = next_start(re);
  }
  return list->count;
}

uint32_t split_regex(regex* re, const char* pattern, const char* subject, int32_t len, uint32_t max,
                     d_strings* list) {
  set_subject(re, subject, len);
  if (!list) list = re->results;
  clear_d_strings(list);
  if (pattern) compile(re, pattern);
  if (!re->code || !re->subject) return 0;
  uint32_t matches = 0;
  int32_t last_end = 0;
  uint64_t pos = 0;
  while ((max == 0 || matches < max) && run(re, pos)) {
    // Splitting "a,b,c" at commas with max 1 adds "a" here, and the final add_piece adds "b,c".
    add_piece(re, list, last_end, match_start(re, last_end));
    for (uint32_t g = 1; g < re->match_count; g++) add_group_piece(re, list, (int32_t)g);
    matches++;
    last_end = re->ovector[1] > last_end ? re->ovector[1] : last_end;
    pos = next_start(re);
  }
  // Runs even when nothing matched, so the whole subject becomes the one piece; a separator at the
  // very end leaves an empty last piece.
  add_piece(re, list, last_end, re->subject_len);
  return list->count;
}

uint32_t get_count_list_regex(regex* re) { return re->results->count; }

char* get_list_regex(regex* re, uint32_t index, d_string* out) { return (char*)get_d_strings(out, re->results, index); }

char* replace_regex(regex* re, const char* pattern, const char* templ, const char* subject, int32_t len,
                    uint32_t max, d_string* out) {
  if (!out) out = re->replaced;
  replace_loop(re, pattern, templ, nullptr, nullptr, subject, len, max, out);
  return out->buf;
}

uint32_t replace_count_regex(regex* re, const char* pattern, const char* templ, const char* subject,
                             int32_t len, uint32_t max, d_string* out) {
  if (!out) out = re->replaced;
  return replace_loop(re, pattern, templ, nullptr, nullptr, subject, len, max, out);
}

char* replace_callback_regex(regex* re, const char* pattern, regex_replace_fn fn, void* user,
                             const char* subject, int32_t len, uint32_t max, d_string* out) {
  if (!out) out = re->replaced;
  replace_loop(re, pattern, nullptr, fn, user, subject, len, max, out);
  return out->buf;
}

uint32_t replace_callback_count_regex(regex* re, const char* pattern, regex_replace_fn fn, void* user,
                                      const char* subject, int32_t len, uint32_t max, d_string* out) {
  if (!out) out = re->replaced;
  return replace_loop(re, pattern, nullptr, fn, user, subject, len, max, out);
}

void set_wildcard_regex(regex* re, const char* wildcard, int32_t case_insensitive) {
  d_string* w = re->work;
  reset_d_string(w);
  if (case_insensitive) append_fast_d_string(w, "(?i)");
  for (const char* p = wildcard ? wildcard : ""; *p; p++) {
    if (*p == '*') {
      append_fast_d_string(w, ".*");
      continue;
    }
    // Escapes the characters that have a meaning in a pattern: a*.txt becomes a.*\.txt. The loop
    // stops at the NUL, so strchr is not asked for its own terminator.
    if (strchr(".^$+?{}\\[]|()", *p)) append_char_d_string(w, '\\');
    append_char_d_string(w, *p);
  }
  // Must come before clear_match_regex, which empties the work text that holds the translated
  // pattern.
  compile(re, w->buf);
  clear_match_regex(re);
}

int32_t has_error_regex(regex* re) { return re->error->buf[0] != 0; }

char* get_error_regex(regex* re) { return re->error->buf; }

uint32_t get_match_count_regex(regex* re) { return re->match_count; }

uint64_t get_size_regex(void* code) {
  // PCRE2_INFO_SIZE writes a size_t, so the variable must have that type.
  size_t size = 0;
  if (!code || pcre2_pattern_info((pcre2_code*)code, PCRE2_INFO_SIZE, &size) != 0) return 0;
  return size;
}

uint32_t scan_limited_regex(regex* re, regex_subject_fn next, void* user, uint32_t match_limit,
                            uint32_t depth_limit) {
  clear_match_regex(re);
  if (!re->code) return 0;
  pcre2_match_context* mc = pcre2_match_context_create((pcre2_general_context*)re->general_context);
  if (!mc) return 0;
  pcre2_set_match_limit(mc, match_limit);
  pcre2_set_depth_limit(mc, depth_limit);
  // Read once for the whole scan, so next must not compile another pattern into re: that could
  // free this block while it is still in use.
  pcre2_match_data* md = (pcre2_match_data*)re->match_data;
  uint32_t matched = 0;
  int32_t previous = -1;
  const char* subject = nullptr;
  int32_t len = 0;
  while (next(user, previous, &subject, &len)) {
    // Here a length of 0 means an empty subject; unlike in set_subject, nothing is measured up to
    // a NUL.
    if (len < 0) len = 0;
    // Every failure, a reached limit included, is a subject that does not match.
    int rc = pcre2_match(code_of(re), (PCRE2_SPTR)(subject ? subject : ""), (PCRE2_SIZE)len, 0, 0, md, mc);
    previous = rc > 0 ? 1 : 0;
    matched += (uint32_t)previous;
  }
  pcre2_match_context_free(mc);
  return matched;
}

namespace {

// The upper bits of c choose the byte and the lower three the bit: for 'a' (97), byte 12 and bit
// 1.
void add_byte(uint8_t* set, uint32_t c) { set[c >> 3] |= (uint8_t)(1u << (c & 7)); }

// Puts c and its other ASCII case into set; false for a byte above 127, whose
// other case depends on tables the compiled pattern does not name.
bool add_both_cases(uint8_t* set, uint32_t c) {
  if (c > 127) return false;
  add_byte(set, c);
  // Setting bit 0x20 maps 'A' (65) to 'a' (97), so one range test covers both cases; flipping that
  // bit then gives the other case.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') add_byte(set, c ^ 0x20);
  return true;
}

}  // namespace

void get_filter_regex(regex* re, regex_filter* filter) {
  // All zeros switches every test off, so each early return below leaves a filter that rejects
  // less, never one that rejects a possible match.
  memset(filter, 0, sizeof *filter);
  pcre2_code* code = code_of(re);
  if (!code) return;
  uint32_t options = 0, min_length = 0, first_type = 0, first_unit = 0, last_type = 0, last_unit = 0;
  if (pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &options) != 0) return;
  // A lower bound only. In UTF mode PCRE2 counts characters, and as each takes at least one byte
  // the bound still holds for bytes.
  if (pcre2_pattern_info(code, PCRE2_INFO_MINLENGTH, &min_length) == 0) filter->min_length = min_length;
  // PCRE2 also sets this option itself when it finds that a pattern such as ^abc can match only at
  // the start.
  filter->anchored = (options & PCRE2_ANCHORED) ? 1 : 0;
  // In UTF or UCP mode a letter's other cases reach beyond ASCII.
  if (options & (PCRE2_UTF | PCRE2_UCP)) return;

  // Type 1 means that each match starts with one known byte. Otherwise the start bitmap is tried,
  // which PCRE2 may have built for patterns with several possible first bytes.
  if (pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &first_type) == 0 && first_type == 1 &&
      pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODEUNIT, &first_unit) == 0) {
    filter->has_first = add_both_cases(filter->first, first_unit) ? 1 : 0;
  } else {
    const uint8_t* bitmap = nullptr;
    // The start bitmap already holds every case the pattern accepts.
    if (pcre2_pattern_info(code, PCRE2_INFO_FIRSTBITMAP, &bitmap) == 0 && bitmap) {
      memcpy(filter->first, bitmap, sizeof filter->first);
      filter->has_first = 1;
    }
  }
  // For an empty text the anchored test in screen_text_regex reads the terminating NUL, and this
  // bit lets it pass on to the other tests.
  if (filter->has_first) add_byte(filter->first, 0);
  else memset(filter->first, 0, sizeof filter->first);

  // Type 1 means that a literal byte must occur in each match: for a\d+q it is q, so the set holds
  // q and Q.
  if (pcre2_pattern_info(code, PCRE2_INFO_LASTCODETYPE, &last_type) == 0 && last_type == 1 &&
      pcre2_pattern_info(code, PCRE2_INFO_LASTCODEUNIT, &last_unit) == 0) {
    filter->has_required = add_both_cases(filter->required, last_unit) ? 1 : 0;
    if (!filter->has_required) memset(filter->required, 0, sizeof filter->required);
  }
}

regex_pool* new_regex_pool(void) {
  regex_pool* pool = (regex_pool*)alloc_zeroed_mem(sizeof(regex_pool));
  if (!pool) return nullptr;
  pool->items = new_ptr_array(8);
  if (!pool->items) {
    free_mem(pool);
    return nullptr;
  }
  return pool;
}

// A reused object still has its old pattern and may point to a subject that is gone, so give it a
// new subject or clear it before stepping or reading groups. Null is possible when the pool is
// empty and memory runs out.
regex* take_regex_pool(regex_pool* pool) {
  if (pool->count == 0) return new_regex(nullptr);
  pool->count--;
  regex* re = (regex*)get_ptr_array(pool->items, pool->count);
  // The slot is emptied because the object now belongs to the caller.
  set_ptr_array(pool->items, pool->count, nullptr);
  return re;
}

void give_regex_pool(regex_pool* pool, regex* re) {
  // The count rises only when the entry was stored, so the slots below count are the ones in use.
  // Giving the same object twice would make free_regex_pool free it twice.
  if (set_ptr_array(pool->items, pool->count, re)) pool->count++;
}

void free_regex_pool(regex_pool* pool) {
  if (!pool) return;
  // Reaches only objects now in the pool; those taken out remain with their users, who free them
  // with free_regex.
  for (uint32_t i = 0; i < pool->count; i++) free_regex((regex*)get_ptr_array(pool->items, i));
  free_array(pool->items);
  free_mem(pool);
}
