// Growable strings of 16-bit code units, and their line readers.
#include "base/dstrings/d_ustring.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/pool/pool_kind.h"
#include "base/stream/stream.h"

namespace {
// END_OF_TEXT shares its value with a possible unit, so a 0xFFFF stored in the stream also ends
// the text there.
constexpr uint16_t LF = 10, CR = 13, END_OF_TEXT = 0xFFFF;

// Counted in 64 bits so that callers can compare the result with the 32-bit limits before
// narrowing it.
uint64_t units_len(const uint16_t* u) {
  uint64_t n = 0;
  while (u[n]) n++;
  return n;
}

// Grows s to exactly cap units (zero-filled, old units kept; one spare unit past the
// capacity keeps a terminator in bounds). *alias follows the buffer. False when no memory.
bool grow(d_ustring* s, uint64_t cap, const uint16_t** alias = nullptr) {
  if (cap <= s->capacity) return true;
  if (cap >= UINT32_MAX) return false;
  uint16_t* nb = (uint16_t*)alloc_zeroed_mem((cap + 1) * 2);
  if (!nb) return false;
  uint16_t* old = s->units;
  // Copies capacity + 1 units, the spare one included, so a buffer given to a d_ustring must be
  // allocated with that extra unit.
  if (old) memcpy(nb, old, ((uint64_t)s->capacity + 1) * 2);
  // A source inside the old buffer would dangle once that is freed, so it is moved to the same
  // distance into the new one: a pointer at old + 3 becomes nb + 3. This has to happen before
  // free_mem.
  if (alias && *alias && old && *alias >= old && *alias <= old + s->capacity) *alias = nb + (*alias - old);
  free_mem(old);
  s->units = nb;
  s->capacity = (uint32_t)cap;
  return true;
}

// The next unit in the caller's byte order, after any byte-order marks; 0xFFFF at the end.
uint16_t next_unit(FILE* f, int32_t* little_endian) {
  for (;;) {
    // A lone last byte cannot form a unit and counts as the end.
    int b1 = getc(f);
    int b2 = b1 == EOF ? EOF : getc(f);
    if (b2 == EOF) return END_OF_TEXT;
    uint16_t u = *little_endian ? (uint16_t)(b1 | b2 << 8) : (uint16_t)(b1 << 8 | b2);
    // The bytes FF FE read as big-endian give 0xFFFE, so the order is flipped and the mark
    // dropped. The flag belongs to the caller, so later calls keep the new order.
    if (u == 0xFFFE) {
      *little_endian = !*little_endian;  // a mark read in the wrong order
      continue;
    }
    // A mark in the right order is dropped wherever it stands, not just at the start of the
    // stream.
    if (u == 0xFEFF) continue;
    return u;
  }
}

int32_t read_line(d_ustring* s, FILE* f, int32_t* little_endian, bool skip) {
  clear_d_ustring(s);
  // Must be tested before reading. feof turns true only after a read has met the end, so the call
  // that first meets it still returns 1, even with no text left.
  int32_t result = feof(f) ? 0 : 1;
  uint16_t u = next_unit(f, little_endian);
  // With skip, the LF left over from a CR LF pair is swallowed here at the next call. Without
  // skip, that LF comes back as a line of its own.
  if (skip)
    while (u == LF || u == CR) u = next_unit(f, little_endian);
  while (u != END_OF_TEXT) {
    if (u == LF || u == CR) {
      if (!skip) append_char_d_ustring(s, u);
      break;
    }
    append_char_d_ustring(s, u);
    u = next_unit(f, little_endian);
  }
  // A line "a" therefore has length 2, and an empty result has length 1.
  append_char_d_ustring(s, 0);  // counted in the length
  return result;
}
}  // namespace

d_ustring* new_d_ustring(uint32_t n) {
  d_ustring* s = (d_ustring*)alloc_mem(sizeof(d_ustring));
  if (!s) return nullptr;
  s->units = (uint16_t*)alloc_zeroed_mem(((uint64_t)n + 1) * 2);
  if (!s->units) {
    free_mem(s);
    return nullptr;
  }
  s->may_grow = 1;
  s->length = 0;
  s->capacity = n;
  return s;
}

void free_d_ustring(d_ustring* s) {
  if (!s) return;
  free_mem(s->units);
  free_mem(s);
}

int32_t reserve_d_ustring(d_ustring* s, uint32_t n) { return grow(s, n) ? 1 : 0; }

void clear_d_ustring(d_ustring* s) {
  s->length = 0;
  s->units[0] = 0;
}

int32_t set_n_d_ustring(d_ustring* s, const uint16_t* units, uint32_t n) {
  // units may point into s itself, so its address is passed for grow to adjust.
  if (s->capacity < (uint64_t)n + 1 && !grow(s, (uint64_t)n + 1, &units)) return 0;
  uint32_t k = 0;
  while (k < n && units[k]) {
    s->units[k] = units[k];
    k++;
  }
  // Clears from the stopping point through index n. With h, i, 0, z and n = 4 the copy stops at k
  // = 2, and units 2, 3 and 4 become 0 while the length is still 4.
  memset(s->units + k, 0, ((uint64_t)n - k + 1) * 2);
  s->length = n;
  return 1;
}

int32_t set_d_ustring(d_ustring* s, const uint16_t* units) {
  uint64_t n = units_len(units);
  // set_n_d_ustring asks for n + 1 units, which grow accepts only below UINT32_MAX.
  if (n >= UINT32_MAX - 1) return 0;
  return set_n_d_ustring(s, units, (uint32_t)n);
}

void set_chars_d_ustring(d_ustring* s, const char* text) {
  if (!s->may_grow) return;
  uint32_t i = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended: 0xE9 is stored as 0x00E9, not
  // 0xFFE9.
  for (; text[i]; i++) set_char_d_ustring(s, i, (uint8_t)text[i]);
  // This store also completes the length, since set_char_d_ustring raises it to the index written
  // and not one past it. For "abc" the 0 at index 3 makes the length 3.
  set_char_d_ustring(s, i, 0);
}

uint16_t* append_d_ustring(d_ustring* s, const uint16_t* units) {
  uint64_t n = units_len(units);
  uint64_t end = (uint64_t)s->length + n;
  // The extra 1000 units spare later appends a reallocation: length 6 plus 1 unit at capacity 8
  // needs 9, so the capacity becomes 7 + 1002 = 1009.
  if (s->capacity < end + 2 && !grow(s, end + 1002, &units)) return nullptr;
  // memmove, because the source may be part of s and overlap the target.
  memmove(s->units + s->length, units, n * 2);
  s->units[end] = 0;
  s->length = (uint32_t)end;
  return s->units + end;
}

uint32_t append_char_d_ustring(d_ustring* s, uint16_t unit) {
  // Keeps the new unit and its terminator both below the capacity: at length 3 of 4 the buffer
  // doubles to 8 first. Doubling 0 would stay 0, hence the start at 2.
  if ((uint64_t)s->length + 1 >= s->capacity) {
    uint64_t cap = s->capacity ? 2 * (uint64_t)s->capacity : 2;
    if (!grow(s, cap)) return s->length;
  }
  s->units[s->length++] = unit;
  s->units[s->length] = 0;
  return s->length;
}

void append_chars_d_ustring(d_ustring* s, const char* text) {
  for (const char* p = text; *p; p++) append_char_d_ustring(s, (uint8_t)*p);
}

uint16_t get_char_d_ustring(const d_ustring* s, uint32_t index) {
  // Checked against the capacity, not the length, so units stored past the length can still be
  // read.
  return index < s->capacity ? s->units[index] : 0;
}

uint16_t* set_char_d_ustring(d_ustring* s, uint32_t index, uint16_t unit) {
  if (!s->may_grow) return nullptr;
  if (index >= s->capacity) {
    uint64_t twice = 2 * (uint64_t)s->capacity;
    if (!grow(s, twice > (uint64_t)index + 1 ? twice : (uint64_t)index + 1)) return nullptr;
  }
  s->units[index] = unit;
  if (index > s->length) s->length = index;
  return s->units + index;
}

uint32_t write_d_ustring(const d_ustring* s, FILE* f, int32_t little_endian) {
  uint32_t i = 0;
  // The first 0 unit ends the output even when the length is larger.
  for (; i < s->capacity && s->units[i]; i++) {
    uint16_t u = s->units[i];
    int first = little_endian ? u & 0xFF : u >> 8;
    int second = little_endian ? u >> 8 : u & 0xFF;
    // Leaves before i is raised, so a unit of which only one byte went out is not counted.
    if (putc(first, f) == EOF || putc(second, f) == EOF) {
      report_error_text(ERR_ERROR, WRITE_FAILED_TEXT);
      break;
    }
  }
  return i;
}

void write_bin_d_ustring(const d_ustring* s, FILE* f) {
  write_uint32_stream(f, s->capacity);
  write_uint32_stream(f, s->length);
  // Writes the whole capacity, unused units too, but not the spare unit behind it.
  write_block_stream(s->units, 2, s->capacity, f);
}

d_ustring* read_bin_d_ustring(FILE* f) {
  uint32_t cap, len;
  uint16_t* units = nullptr;
  // The reads come first in the chain, so cap and len are compared only once both hold values. The
  // allocation is one unit larger than the data, for the spare unit.
  if (read_uint32_checked_stream(f, &cap) && read_uint32_checked_stream(f, &len) && len <= cap &&
      cap < UINT32_MAX)
    units = (uint16_t*)read_alloc_stream(f, (uint64_t)cap * 2, ((uint64_t)cap + 1) * 2);
  d_ustring* s = units ? (d_ustring*)alloc_mem(sizeof(d_ustring)) : nullptr;
  if (!s) {
    // Reported only when the units could not be read. If just the record failed to allocate, the
    // units are freed without this message.
    if (!units) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_mem(units);
    return nullptr;
  }
  s->may_grow = 1;
  s->units = units;
  s->length = len;
  s->capacity = cap;
  return s;
}

int32_t read_line_d_ustring(d_ustring* s, FILE* f, int32_t* little_endian) {
  return read_line(s, f, little_endian, true);
}

int32_t read_line_opt_d_ustring(d_ustring* s, FILE* f, int32_t* little_endian, int32_t skip) {
  return read_line(s, f, little_endian, skip != 0);
}

uint32_t parse_number_d_ustring(const uint16_t* units) {
  uint32_t value = 0;
  for (const uint16_t* p = units;; p++) {
    uint8_t c = (uint8_t)(*p & 0xFF);
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    // The letters count as 10 to 15 but the base stays 10, so "A1" gives 10 * 10 + 1 = 101. Large
    // values wrap modulo 2^32.
    value = 10 * value + digit;
  }
  return value;
}

d_ustring* take_d_ustring_pool(object_pool* pool) {
  return take_or_make_pool<d_ustring>(pool, [] { return new_d_ustring(100); }, free_d_ustring);
}

void free_d_ustring_pool(object_pool* pool, int32_t owner) {
  free_objects_pool<d_ustring>(pool, owner, free_d_ustring);
}
