// Collation weights: the text and binary readers and the three-level comparison.
#include "cjk/collation/collation_table.h"

#include <stdlib.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

namespace {

constexpr uint32_t TABLE_ROOM = 70000;
constexpr uint32_t FIRST_WEIGHTS = 3 * COLLATION_CODE_POINTS;
// Compared only with itself: two keys that agree up to here have both passed three level ends, so
// both cursors reach it on the same step.
constexpr uint32_t KEY_END = QB_ABSENT;

// Also takes a half-built table: the record is zeroed when allocated, so members never made are
// null and are skipped.
void drop_table(collation_table* t) {
  int_array* arrays[] = {t->element_counts, t->first_weights, t->extra_offsets, t->extra_weights};
  for (int_array* a : arrays)
    if (a) free_array(a);
  free_mem(t);
}

// Gives a table with all four arrays or null, never a partial one. extra_size and entries start at
// 0 and are left for the caller to set.
collation_table* new_table(uint32_t extra) {
  collation_table* t = (collation_table*)alloc_zeroed_mem(sizeof(collation_table));
  if (!t) return nullptr;
  t->element_counts = new_int_array(TABLE_ROOM);
  t->first_weights = new_int_array(FIRST_WEIGHTS);
  t->extra_offsets = new_int_array(TABLE_ROOM);
  t->extra_weights = new_int_array(extra);
  if (!t->element_counts || !t->first_weights || !t->extra_offsets || !t->extra_weights) {
    drop_table(t);
    return nullptr;
  }
  return t;
}

// The holder owns the table only on success; on null the caller still has to drop it.
collation_holder* hold(collation_table* t) {
  collation_holder* h = (collation_holder*)alloc_zeroed_mem(sizeof(collation_holder));
  if (h) h->table = t;
  return h;
}

// Fills the array's storage directly, so the array must already have room for n items. The size
// check is done in 64 bits, as n * 4 could wrap in 32.
bool read_words(FILE* f, int_array* a, uint32_t n) {
  if (n == 0) return true;
  if (!stream_may_hold(f, (uint64_t)n * 4)) return false;
  return read_uint32_block_stream(f, (uint32_t*)a->items, n) == n;
}

// Reads a hexadecimal field; false when none is there.
bool hex_field(const char*& p, uint32_t* value) {
  char* end = nullptr;
  unsigned long v = strtoul(p, &end, 16);
  if (end == p) return false;
  *value = (uint32_t)v;
  p = end;
  return true;
}

// One element "[.pppp.ssss.tttt...]" from just after its '['; false when malformed.
bool element(const char*& p, uint32_t w[3]) {
  // Either mark is skipped and not recorded: "[*0209.0020.0002]" gives 0x209, 0x20 and 2.
  if (*p == '*' || *p == '.') p++;
  for (int i = 0; i < 3; i++) {
    if (i > 0) {
      if (*p != '.') return false;
      p++;
    }
    if (!hex_field(p, &w[i])) return false;
  }
  // p stops after the third field. Further fields and the closing ']' are not checked; the
  // caller's search for the next '[' passes over them.
  return true;
}

// The weights of one level of a string, one at a time, zeros left out; 0 at the
// end of each level and 100000000 after the last.
struct key_cursor {
  const uint8_t* s;
  const collation_table* t;
  uint32_t level = 0, at = 0, element = 0;
  // A one-byte string with weights 5, 6, 7 gives 5, 0, 6, 0, 7, 0, KEY_END.
  uint32_t next() {
    for (;;) {
      if (level > 2) return KEY_END;
      uint8_t b = s[at];
      // The string is walked once per level, so the cursor rewinds here. The 0 sorts below every
      // weight returned, which puts a string before its own extensions.
      if (b == 0) {
        level++;
        at = 0;
        element = 0;
        return 0;
      }
      uint32_t count = (uint32_t)get_int_array(t->element_counts, b);
      uint32_t w = 0;
      bool have = false;
      if (element == 0) {
        w = (uint32_t)get_int_array(t->first_weights, 3u * b + level);
        have = true;
      } else if (element < count) {
        // Elements after the first lie three weights apiece from the byte's offset: offset 30,
        // element 2, level 1 gives 30 + 3 + 1 = 34. The 64-bit sum cannot wrap past the bound
        // check below.
        uint64_t i = (uint64_t)(uint32_t)get_int_array(t->extra_offsets, b) + 3ull * (element - 1) + level;
        // An offset past the list: no further element.
        if (i < t->extra_size) {
          w = (uint32_t)get_int_array(t->extra_weights, (uint32_t)i);
          have = true;
        }
      }
      // The position moves on before the weight is returned, so the next call resumes at the
      // following element or byte.
      if (have && element + 1 < count) {
        element++;
      } else {
        element = 0;
        at++;
      }
      // A zero weight must not be returned, since the caller would take it for the end of a level.
      if (have && w != 0) return w;
    }
  }
};

}  // namespace

static collation_holder* load_collation_table_unreported(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) return nullptr;
  uint32_t any = 0, a = 0, b = 0, word = 0, entries = 0, extra = 0;
  // The first word may hold anything; the two marks and the table word after it identify the file.
  const bool header = read_uint32_checked_stream(f, &any) && read_uint32_checked_stream(f, &a) &&
                      read_uint32_checked_stream(f, &b) && a == COLLATION_MARK && b == COLLATION_MARK &&
                      read_uint32_checked_stream(f, &word) && word == COLLATION_TABLE_WORD;
  // The four arrays' full size is checked against the stream before anything is allocated, so a
  // damaged extra count is refused early.
  bool ok = header && read_uint32_checked_stream(f, &entries) && read_uint32_checked_stream(f, &extra) &&
            stream_may_hold(f, 4ull * (2 * COLLATION_CODE_POINTS + FIRST_WEIGHTS + (uint64_t)extra));
  collation_table* t = ok ? new_table(extra) : nullptr;
  collation_holder* h = nullptr;
  if (t) {
    t->entries = entries;
    t->extra_size = extra;
    ok = read_words(f, t->element_counts, COLLATION_CODE_POINTS) &&
         read_words(f, t->first_weights, FIRST_WEIGHTS) &&
         read_words(f, t->extra_offsets, COLLATION_CODE_POINTS) && read_words(f, t->extra_weights, extra);
    h = ok ? hold(t) : nullptr;
    if (!h) drop_table(t);
  }
  close_file_cookies(f);
  // A table whose header is right but whose body is cut ends early; anything
  // else is left to the caller's report of an empty or foreign file.
  if (!h && !ok && header) REPORT_ERROR(ERR_ERROR, "%s: file ends early", path);
  return h;
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
collation_holder* load_collation_table(const char* path) {
  return load_naming_file(path, load_collation_table_unreported);
}

// Builds the table from text lines. "0041 ; [.0A15.0020.0008]" stores 0xA15, 0x20 and 8 at
// first_weights 195 to 197, as 3 * 0x41 is 195. Lines that don't fit the form are skipped; only a
// failed open or allocation gives null.
collation_holder* build_collation_table(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return nullptr;
  }
  collation_table* t = new_table(1024);
  d_string* line = t ? new_d_string(256) : nullptr;
  // Made before any line is read, so a failure of table, line or holder skips the loop and ends in
  // the one cleanup below.
  collation_holder* h = line ? hold(t) : nullptr;
  bool ok = h != nullptr;
  while (ok && read_line_d_string(line, f)) {
    const char* s = line->buf;
    if (!*s) continue;
    // The code-point field runs to ';': exactly one code point of four digits.
    const char* semicolon = strchr(s, ';');
    const char* field_end = semicolon ? semicolon : s + line->len;
    const char* space = strchr(s, ' ');
    // The first space must come right after four characters: "10000 ;" is skipped here, as is a
    // line starting "# ".
    if (!space || space - s != 4 || space > field_end) continue;
    const char* rest = space;
    while (rest < field_end && (*rest == ' ' || *rest == '\t')) rest++;
    if (rest != field_end) continue;  // a second code point: a contraction
    char* end = nullptr;
    unsigned long x = strtoul(s, &end, 16);
    if (end != space || x >= COLLATION_CODE_POINTS) continue;
    // A '[' inside the trailing comment must not be read as an element.
    const char* comment = strchr(field_end, '#');
    const char* stop = comment ? comment : s + line->len;
    const char* p = strchr(field_end, '[');
    if (!p || p >= stop) continue;
    p++;
    uint32_t w[3];
    if (!element(p, w)) continue;
    for (int i = 0; i < 3; i++) ok = ok && set_int_array(t->first_weights, 3 * (uint32_t)x + i, (int32_t)w[i]);
    uint32_t count = 1;
    for (p = strchr(p, '['); ok && p && p < stop; p = strchr(p, '[')) {
      p++;
      if (!element(p, w)) break;
      // Only the second element records an offset, so a code point's extra weights must be
      // appended without a gap. With extra_size at 30, three elements give offset 30, weights 30
      // to 35 and count 3.
      if (count == 1) ok = set_int_array(t->extra_offsets, (uint32_t)x, (int32_t)t->extra_size) != nullptr;
      for (int i = 0; ok && i < 3; i++) ok = set_int_array(t->extra_weights, t->extra_size++, (int32_t)w[i]) != nullptr;
      count++;
    }
    ok = ok && set_int_array(t->element_counts, (uint32_t)x, (int32_t)count);
    t->entries++;
  }
  close_file_cookies(f);
  free_d_string(line);
  if (!ok) {
    // Only the holder's own memory is released here, because drop_table frees the table next.
    if (h) free_mem(h);
    if (t) drop_table(t);
    return nullptr;
  }
  return h;
}

void free_collation_table(collation_holder* holder) {
  if (!holder) return;
  if (holder->table) drop_table(holder->table);
  free_mem(holder);
}

// Gives -1, 0 or 1; without a table all strings compare equal.
int32_t compare_collation_table(const char* p, const char* q, collation_holder* holder) {
  const collation_table* t = holder ? holder->table : nullptr;
  if (!t) return 0;
  uint8_t a = (uint8_t)*p, b = (uint8_t)*q;
  uint32_t pa = (uint32_t)get_int_array(t->first_weights, 3u * a),
           pb = (uint32_t)get_int_array(t->first_weights, 3u * b);
  // A difference between the first bytes' level-one weights settles the order before any cursor
  // runs, even when one of them is 0.
  if (pa != pb) return pa < pb ? -1 : 1;
  key_cursor x{(const uint8_t*)p, t}, y{(const uint8_t*)q, t};
  // A level-one difference anywhere outranks level two, since each cursor finishes a level for the
  // whole string before starting the next.
  for (;;) {
    uint32_t u = x.next(), v = y.next();
    if (u != v) return u < v ? -1 : 1;
    if (u == KEY_END) return 0;
  }
}
