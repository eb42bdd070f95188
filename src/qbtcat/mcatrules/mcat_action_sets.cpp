/*
 * Packs numbers read from comma-separated text files into two shared arrays: starts holds where a
 * set begins, items holds its numbers followed by END. One builder makes a set from each run of
 * lines with the same key, one sorts a whole file into a single set, and one makes a fixed-width
 * vector per key, indexed by field. They copy the caller's set and item counts into an
 * accumulator, let add_set_mcat_action_acc advance it and copy the counts back, so successive
 * builds append to the same arrays.
 */
#include "qbtcat/mcatrules/mcat_action_sets.h"

#include <string.h>

#include <algorithm>

#include "qbmemd/mem/mem.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/error/error.h"
#include "qbstd/load/load.h"
#include "qbstd/runtime/wrappers.h"

namespace {

// Stands for "no set was made" as a result, and for a field without a set inside a global vector.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t END = 100000001;

// The location reported is this helper's own, so name has to tell which builder failed.
void report_file(const char* name, const char* format, const char* path) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, name, new_printf_d_string(format, path));
}

// The ids of one group, grown on demand.
struct id_list {
  int32_t* v = nullptr;
  uint32_t n = 0;
  uint32_t room = 0;
  // Room goes 16, 32, 64 and so on. v is replaced only once the growth succeeded, so after false
  // it still holds the old block, which the list's user must free: there is no destructor.
  bool push(int32_t x) {
    if (n == room) {
      uint32_t r = room ? room * 2 : 16;
      int32_t* p = (int32_t*)realloc_mem(v, (uint64_t)r * sizeof(int32_t));
      if (!p) return false;
      v = p;
      room = r;
    }
    v[n++] = x;
    return true;
  }
};

// What build_action_sets_mcat_matcher does with each group.
struct keyed_writer {
  mcat_action_acc acc;
  FILE* keyed;
  FILE* refs;
  int32_t field_id;
};

// Key "abc" of field 3 that becomes set 7 gives "abc,7" in keyed and "abc,3,7" in refs. Returning
// 0 stops the grouping and fails the build.
int32_t emit_keyed(void* context, const char* key, uint32_t key_len, const int32_t* ids, uint32_t n) {
  keyed_writer* w = (keyed_writer*)context;
  uint32_t set = add_set_mcat_action_acc(&w->acc, ids, n);
  if (set == ABSENT) return 0;
  fprintf(w->keyed, "%.*s,%d\n", (int)key_len, key, (int32_t)set);
  if (w->refs) fprintf(w->refs, "%.*s,%d,%d\n", (int)key_len, key, w->field_id, (int32_t)set);
  return 1;
}

}  // namespace

// With set_count 2 and item_count 5, the ids 4 and 9 put 5 in starts[2], fill items[5..7] with 4,
// 9 and END, and leave the counts at 3 and 8. The counts move last, so after ABSENT the next set
// reuses the same slots.
uint32_t add_set_mcat_action_acc(mcat_action_acc* acc, const int32_t* ids, uint32_t n) {
  uint32_t set = acc->set_count;
  uint32_t first = acc->item_count;
  if (!set_int_array(acc->starts, set, (int32_t)first)) return ABSENT;
  if (!reserve_doubling_int_array(acc->items, first + n + 1)) return ABSENT;
  for (uint32_t i = 0; i < n; i++) acc->items->items[first + i] = ids[i];
  acc->items->items[first + n] = (int32_t)END;
  acc->item_count = first + n + 1;
  acc->set_count = set + 1;
  return set;
}

// Stops at the first non-digit, so it can read a column in mid-line: "12,7" gives 12. No digits
// give 0, and too large a number wraps modulo 2^32.
int32_t decimal_mcat_matcher(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++) v = v * 10u + (uint32_t)(*p - '0');
  return (int32_t)(negative ? 0u - v : v);
}

// Only the latest key is remembered, so equal keys must be adjacent: one that returns after
// another key forms a second group. The ids buffer is reused, so group must be done with it when
// it returns.
int32_t for_each_group_mcat_matcher(FILE* sorted, mcat_group_fn group, void* context) {
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(256);
  id_list ids;
  bool ok = line && key;
  bool current = false;
  while (ok && read_line_d_string(line, sorted)) {
    if (line->len == 0 || line->buf[0] == ',') continue;
    const char* comma = (const char*)memchr(line->buf, ',', line->len);
    if (!comma) continue;
    uint32_t key_len = (uint32_t)(comma - line->buf);
    int32_t id = decimal_mcat_matcher(comma + 1);
    if (current && key->len == key_len && memcmp(key->buf, line->buf, key_len) == 0) {
      ok = ids.push(id);
      continue;
    }
    // A changed key closes the group before it. The last group has no such line after it and is
    // handed over below the loop.
    if (current) ok = group(context, key->buf, (uint32_t)key->len, ids.v, ids.n) != 0;
    if (!ok) break;
    ok = set_bytes_d_string(key, line->buf, key_len) != 0;
    ids.n = 0;
    ok = ok && ids.push(id);
    current = true;
  }
  if (ok && current) ok = group(context, key->buf, (uint32_t)key->len, ids.v, ids.n) != 0;
  free_mem(ids.v);
  free_d_string(line);
  free_d_string(key);
  return ok ? 1 : 0;
}

int32_t build_action_sets_mcat_matcher(const char* keyed_path, uint32_t* set_count, int_array* starts,
                                       uint32_t* item_count, int_array* items, uint32_t, const char* sorted_path,
                                       FILE* refs, int32_t field_id) {
  const char* name = "build_action_sets_mcat_matcher";
  FILE* in = open_stream(sorted_path, "r");
  if (!in) {
    report_file(name, "%s: cannot open file\n", sorted_path);
    return 0;
  }
  FILE* out = open_stream(keyed_path, "w");
  if (!out) {
    close_stream(in);
    report_file(name, "%s: cannot open file for writing\n", keyed_path);
    return 0;
  }
  keyed_writer w{{*set_count, *item_count, starts, items}, out, refs, field_id};
  // Sets made before a failure stay in the arrays, and the counts written back include them.
  int32_t ok = for_each_group_mcat_matcher(in, emit_keyed, &w);
  close_stream(in);
  // Buffered output may fail only when it is flushed at the close, so that result counts too.
  if (close_stream(out) != 0) ok = 0;
  *set_count = w.acc.set_count;
  *item_count = w.acc.item_count;
  return ok;
}

uint32_t build_field_set_mcat_matcher(const char* class_path, int32_t, uint32_t* set_count, int_array* starts,
                                      uint32_t* item_count, int_array* items, uint32_t) {
  FILE* in = open_stream(class_path, "r");
  if (!in) return ABSENT;
  d_string* line = new_d_string(256);
  id_list ids;
  bool ok = line != nullptr;
  while (ok && read_line_d_string(line, in)) {
    const char* comma = (const char*)memchr(line->buf, ',', line->len);
    if (comma) ok = ids.push(decimal_mcat_matcher(comma + 1));
  }
  close_stream(in);
  free_d_string(line);
  uint32_t set = ABSENT;
  if (ok && ids.n > 0) {
    // Compared as unsigned, so negative ids come after the positive ones. Duplicates stay.
    std::sort(ids.v, ids.v + ids.n, [](int32_t a, int32_t b) { return (uint32_t)a < (uint32_t)b; });
    mcat_action_acc acc{*set_count, *item_count, starts, items};
    set = add_set_mcat_action_acc(&acc, ids.v, ids.n);
    *set_count = acc.set_count;
    *item_count = acc.item_count;
  }
  free_mem(ids.v);
  return set;
}

namespace {

// What build_global_action_sets_mcat_matcher keeps between lines.
struct global_writer {
  mcat_action_acc acc;
  FILE* keyed;
  int32_t* vector;  // F + 1 entries
  uint32_t width;
};

bool emit_global(global_writer* w, const d_string* key) {
  uint32_t set = add_set_mcat_action_acc(&w->acc, w->vector, w->width);
  if (set == ABSENT) return false;
  fprintf(w->keyed, "%s,%d\n", key->buf, (int32_t)set);
  return true;
}

}  // namespace

// With last_field 3, the lines "k,1,8" and "k,3,9" give k the set ABSENT, 8, ABSENT, 9, END. A
// later line for the same key and field replaces the earlier set.
int32_t build_global_action_sets_mcat_matcher(const char* keyed_path, int_array* items, uint32_t* set_count,
                                              int_array* starts, uint32_t* item_count, uint32_t,
                                              uint32_t last_field, const char* sorted_path) {
  const char* name = "build_global_action_sets_mcat_matcher";
  FILE* in = open_stream(sorted_path, "r");
  if (!in) {
    report_file(name, "%s: cannot open file\n", sorted_path);
    return 0;
  }
  FILE* out = open_stream(keyed_path, "w");
  if (!out) {
    close_stream(in);
    report_file(name, "%s: cannot open file\n", keyed_path);
    return 0;
  }
  global_writer w{{*set_count, *item_count, starts, items}, out, nullptr, last_field + 1};
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(256);
  // last_field + 1 wraps to 0 for the largest uint32_t; the vector is then null and the build
  // fails.
  w.vector = w.width ? (int32_t*)alloc_mem((uint64_t)w.width * sizeof(int32_t)) : nullptr;
  bool ok = line && key && w.vector;
  bool current = false;
  while (ok && read_line_d_string(line, in)) {
    if (line->len == 0 || line->buf[0] == ',') continue;
    const char* comma = (const char*)memchr(line->buf, ',', line->len);
    if (!comma) continue;
    uint32_t key_len = (uint32_t)(comma - line->buf);
    uint32_t field = (uint32_t)decimal_mcat_matcher(comma + 1);
    int32_t set = decimal_mcat_matcher(strrchr(line->buf, ',') + 1);
    if (!(current && key->len == key_len && memcmp(key->buf, line->buf, key_len) == 0)) {
      if (current && !(ok = emit_global(&w, key))) break;
      for (uint32_t i = 0; i < w.width; i++) w.vector[i] = (int32_t)ABSENT;
      ok = set_bytes_d_string(key, line->buf, key_len) != 0;
      current = true;
    }
    // A field id beyond F has no place in the set.
    if (field < w.width) w.vector[field] = set;
  }
  if (ok && current) ok = emit_global(&w, key);
  close_stream(in);
  if (close_stream(out) != 0) ok = false;
  free_mem(w.vector);
  free_d_string(line);
  free_d_string(key);
  *set_count = w.acc.set_count;
  *item_count = w.acc.item_count;
  return ok ? 1 : 0;
}
