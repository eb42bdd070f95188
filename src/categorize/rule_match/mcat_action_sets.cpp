/*
 * Turns files of "key,id" lines into numbered action sets and, from those, into links that map a
 * bracketed name to its set. A link builder sorts its input into one work file, folds each run of
 * equal keys into a set while writing a keyed file, and reads that file back into a name table and
 * map. Per-field builds can also write reference lines, which are the input of the rule-set-wide
 * build. The accumulators run through all of this: each builder works on a local copy of the two
 * counts and writes them back, while the two tables are changed in place.
 */
#include "categorize/rule_match/mcat_action_sets.h"

#include <string.h>

#include <algorithm>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "containers/hash/hash_string.h"
#include "containers/external_sort/t_sort.h"

namespace {

// ABSENT has three uses here: a set that could not be added, a field without a set in a global
// set, and the value find_hash_string is compared with for an unknown name. END closes a set in
// the item table, so no stored id may equal it.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t END = 100000001;

void report_file(const char* name, const char* format, const char* path) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, name, new_printf_d_string(format, path));
}

// The ids of one group, grown on demand.
struct id_list {
  int32_t* v = nullptr;
  uint32_t n = 0;
  uint32_t room = 0;
  bool push(int32_t x) {
    // Room goes from 0 to 16, then doubles. When realloc_mem fails, v still points to the old
    // block, so the function that owns the list can free it as usual.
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

// Group callback of form_action_sets_mcat_matcher. Returning 0 when the set cannot be stored stops
// the walk over the sorted file, and nothing is written for that key.
int32_t emit_keyed(void* context, const char* key, uint32_t key_len, const int32_t* ids, uint32_t n) {
  keyed_writer* w = (keyed_writer*)context;
  uint32_t set = add_set_mcat_action_acc(&w->acc, ids, n);
  if (set == ABSENT) return 0;
  fprintf(w->keyed, "%.*s,%d\n", (int)key_len, key, (int32_t)set);
  // The field id goes between key and set number: "apple" as set 0 of field 4 gives "apple,0" in
  // the keyed file and "apple,4,0" here. build_global_action_sets_mcat_matcher relies on this
  // order.
  if (w->refs) fprintf(w->refs, "%.*s,%d,%d\n", (int)key_len, key, w->field_id, (int32_t)set);
  return 1;
}

}  // namespace

// The counts move only after both tables have room. A failure may leave a start written at index
// set, but that slot lies beyond set_count and the next successful call overwrites it. With
// item_count 40 and ids {2, 3}, the ids go to 40 and 41, END to 42, and item_count becomes 43.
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

// Reading stops at the first character that is no digit, so "4,0" gives 4; callers use this to
// read a number in the middle of a line. The sum is unsigned so that overflow wraps instead of
// being undefined: "4294967297" gives 1.
int32_t decimal_mcat_matcher(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++) v = v * 10u + (uint32_t)(*p - '0');
  return (int32_t)(negative ? 0u - v : v);
}

// Only neighbouring lines are compared, so the input must be sorted: a key that comes back later
// would form a second group. The ids passed to group lie in a buffer reused for the next key, so
// the callback must copy what it keeps.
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
    // A new key ends the previous group. It has to be handed over before key and ids are
    // overwritten below; current is false only until the first usable line, when there is nothing
    // to hand over.
    if (current) ok = group(context, key->buf, (uint32_t)key->len, ids.v, ids.n) != 0;
    if (!ok) break;
    ok = set_bytes_d_string(key, line->buf, key_len) != 0;
    ids.n = 0;
    ok = ok && ids.push(id);
    current = true;
  }
  // No later line ends the last group, so it is handed over here. A file without usable lines
  // never calls group, and after a failure the unfinished group is dropped.
  if (ok && current) ok = group(context, key->buf, (uint32_t)key->len, ids.v, ids.n) != 0;
  free_mem(ids.v);
  free_d_string(line);
  free_d_string(key);
  return ok ? 1 : 0;
}

int32_t form_action_sets_mcat_matcher(const char* keyed_path, uint32_t* set_count, int_array* starts,
                                      uint32_t* item_count, int_array* items, int32_t, const char* sorted_path,
                                      FILE* refs, int32_t field_id) {
  // Messages carry the name of the wrapper below, which shares this body.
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
  int32_t ok = for_each_group_mcat_matcher(in, emit_keyed, &w);
  close_stream(in);
  // Buffered lines may reach the disk only at the close, so its result counts as part of the
  // outcome. The counts are written back even on failure, because sets added before it are already
  // in the tables.
  if (close_stream(out) != 0) ok = 0;
  *set_count = w.acc.set_count;
  *item_count = w.acc.item_count;
  return ok;
}

// Drops the outcome, so a caller that depends on the keyed file being complete should use
// form_action_sets_mcat_matcher instead.
void build_action_sets_mcat_matcher(const char* keyed_path, uint32_t* set_count, int_array* starts,
                                    uint32_t* item_count, int_array* items, int32_t rule_term_count,
                                    const char* sorted_path, FILE* refs, int32_t field_id) {
  form_action_sets_mcat_matcher(keyed_path, set_count, starts, item_count, items, rule_term_count, sorted_path, refs,
                                field_id);
}

// Unlike the grouped builders, this one ignores the text before the comma: the ids of all lines go
// into one set, so the file need not be sorted. Lines without a comma add nothing.
uint32_t build_field_set_mcat_matcher(const char* class_path, int32_t, uint32_t* set_count, int_array* starts,
                                      uint32_t* item_count, int_array* items, int32_t) {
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
    // The comparison is unsigned, so a negative id would sort after the positive ones. Repeats
    // stay: 18, 3, 18 is stored as 3, 18, 18.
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

// Stores the whole vector as one set, so each global set takes width + 1 items and field f's
// number is found at the set's start + f.
bool emit_global(global_writer* w, const d_string* key) {
  uint32_t set = add_set_mcat_action_acc(&w->acc, w->vector, w->width);
  if (set == ABSENT) return false;
  fprintf(w->keyed, "%s,%d\n", key->buf, (int32_t)set);
  return true;
}

}  // namespace

int32_t build_global_action_sets_mcat_matcher(const char* keyed_path, int_array* items, uint32_t* set_count,
                                              int_array* starts, uint32_t* item_count, int32_t,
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
  // Field ids run from 0 to last_field, hence one more entry than last_field. If last_field is
  // 4294967295 the width wraps to 0, no vector is made and the function returns 0.
  w.vector = w.width ? (int32_t*)alloc_mem((uint64_t)w.width * sizeof(int32_t)) : nullptr;
  bool ok = line && key && w.vector;
  bool current = false;
  while (ok && read_line_d_string(line, in)) {
    if (line->len == 0 || line->buf[0] == ',') continue;
    const char* comma = (const char*)memchr(line->buf, ',', line->len);
    if (!comma) continue;
    uint32_t key_len = (uint32_t)(comma - line->buf);
    // In "[PERSON],2,11" the field 2 is read after the first comma and the set number 11 after the
    // last. A negative field turns into a large unsigned value and is dropped by the width check
    // below.
    uint32_t field = (uint32_t)decimal_mcat_matcher(comma + 1);
    int32_t set = decimal_mcat_matcher(strrchr(line->buf, ',') + 1);
    if (!(current && key->len == key_len && memcmp(key->buf, line->buf, key_len) == 0)) {
      if (current && !(ok = emit_global(&w, key))) break;
      // The vector is reused for each key. Without this reset, a field that has no line for the
      // new key would keep the set number of the previous key.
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

namespace {

// Fills link from a keyed file of reference keys ("[NAME],n" or
// "[NAME:QUALIFIER],n"): each name gets the next map index the first time it
// is seen; its entry is n + 1 for the bare name and 0 for a qualified one, a
// later line of the same name overwriting an earlier one. false when no memory.
bool fill_link_map(mcat_link_matcher* link, FILE* keyed) {
  d_string* line = new_d_string(256);
  d_string* name = new_d_string(64);
  int_array* map = new_int_array(16);
  bool ok = line && name && map;
  uint32_t size = 0;
  while (ok && read_line_d_string(line, keyed)) {
    const char* p = line->buf;
    if (line->len == 0 || p[0] != '[') continue;
    // For "[PERSON:X],21" name_len is 6 and after stands on the colon; q is 1, which moves after
    // to the closing bracket. An empty qualifier, as in "[PERSON:]", counts as a bare name.
    size_t name_len = strcspn(p + 1, ":]");
    const char* after = p + 1 + name_len;
    bool qualified = false;
    if (*after == ':') {
      size_t q = strcspn(after + 1, "]");
      qualified = q > 0;
      after += 1 + q;
    }
    // A key that is not closed by a bracket directly before the comma gets no map entry, though
    // its action set already exists.
    if (after[0] != ']' || after[1] != ',') continue;
    int32_t n = decimal_mcat_matcher(after + 2);
    if (!set_bytes_d_string(name, p + 1, name_len)) {
      ok = false;
      break;
    }
    uint32_t index = find_hash_string(name->buf, link->names);
    if (index == ABSENT) {
      index = size;
      // The call is expected to return the number of names after the insert; any other value is
      // taken as a failure, since the map indexes must stay dense.
      if (set_hash_string(link->names, name->buf, index) != size + 1) {
        ok = false;
        break;
      }
      size++;
    }
    // Adding 1 keeps 0 free for "no bare set". In byte order ":" comes before "]", so the sorted
    // file has "[PERSON:X]" ahead of "[PERSON]" and the bare name's entry replaces the 0. Reading
    // the lines in another order could lose the bare set.
    ok = set_int_array(map, index, qualified ? 0 : n + 1) != nullptr;
  }
  // With no usable name the link is still returned, just without a map filled in here.
  if (ok && size > 0) {
    link->map = (uint32_t*)alloc_mem((uint64_t)size * sizeof(uint32_t));
    ok = link->map != nullptr;
    if (ok) {
      for (uint32_t i = 0; i < size; i++) link->map[i] = (uint32_t)get_int_array(map, i);
      link->map_size = size;
    }
  }
  free_d_string(line);
  free_d_string(name);
  if (map) free_array(map);
  return ok;
}

// A new link filled from the keyed file; null when it cannot be opened or no memory.
mcat_link_matcher* link_from_keyed(const char* keyed_path, int32_t link_flag) {
  FILE* keyed = open_stream(keyed_path, "r");
  if (!keyed) return nullptr;
  mcat_link_matcher* link = new_mcat_link_matcher();
  bool ok = link && fill_link_map(link, keyed);
  close_stream(keyed);
  if (!ok) {
    free_mcat_concepts_matcher(link, 0);
    return nullptr;
  }
  link->option = (uint32_t)link_flag;
  return link;
}

mcat_link_matcher* build_field_link(const char* class_path, uint32_t* set_count, int_array* starts,
                                    uint32_t* item_count, int_array* items, int32_t rule_term_count,
                                    int32_t link_flag, FILE* refs, int32_t field_id) {
  d_string* m1 = new_printf_d_string("%s.m1.tmp", class_path);
  d_string* m2 = new_printf_d_string("%s.m2.tmp", class_path);
  mcat_link_matcher* link = nullptr;
  // A sort that fails leaves no sorted file: the sets are not formed and no link is made.
  if (m1 && m2 && t_sort(class_path, m1->buf, 0, 0, 0, MCAT_LINK_SORT_CHUNK) == 0 &&
      form_action_sets_mcat_matcher(m2->buf, set_count, starts, item_count, items, rule_term_count, m1->buf, refs,
                                    field_id))
    link = link_from_keyed(m2->buf, link_flag);
  free_d_string(m1);
  free_d_string(m2);
  return link;
}

// The reference file is opened by path, so lines that the field builds wrote through their refs
// stream must have been flushed or closed first. The set numbers in those lines become items of
// the global sets, which are numbered on from the same accumulators.
mcat_link_matcher* build_global_link(int_array* items, int_array* starts, uint32_t* item_count, uint32_t* set_count,
                                     const char* refs_path, int32_t rule_term_count, uint32_t last_field,
                                     int32_t link_flag) {
  d_string* m1 = new_printf_d_string("%s.cl4.m1.tmp", refs_path);
  d_string* m3 = new_printf_d_string("%s.cl4.m3.tmp", refs_path);
  mcat_link_matcher* link = nullptr;
  if (m1 && m3 && t_sort(refs_path, m1->buf, 0, 0, 0, MCAT_LINK_SORT_CHUNK) == 0 &&
      build_global_action_sets_mcat_matcher(m3->buf, items, set_count, starts, item_count, rule_term_count,
                                            last_field, m1->buf))
    link = link_from_keyed(m3->buf, link_flag);
  free_d_string(m1);
  free_d_string(m3);
  return link;
}

}  // namespace

// The concepts and ruxo builders share one algorithm and differ only in name, so a change in
// build_field_link affects both.
mcat_concepts_matcher* build_mcat_concepts_matcher(const char* class_path, tokenizer_o*, case_semantic*,
                                                   uint32_t* set_count, int_array* starts, uint32_t* item_count,
                                                   int_array* items, int32_t rule_term_count, int32_t link_flag,
                                                   FILE* refs, int32_t field_id) {
  return build_field_link(class_path, set_count, starts, item_count, items, rule_term_count, link_flag, refs,
                          field_id);
}

mcat_ruxo_matcher* build_mcat_ruxo_matcher(const char* class_path, tokenizer_o*, case_semantic*, uint32_t* set_count,
                                           int_array* starts, uint32_t* item_count, int_array* items,
                                           int32_t rule_term_count, int32_t link_flag, FILE* refs, int32_t field_id) {
  return build_field_link(class_path, set_count, starts, item_count, items, rule_term_count, link_flag, refs,
                          field_id);
}

// The accumulator order differs from the per-field builders: items before starts and item_count
// before set_count. Each pair has the same type, so swapped arguments would compile without a
// warning.
mcat_concepts_matcher* build_global_mcat_concepts_matcher(int_array* items, int_array* starts, uint32_t* item_count,
                                                          uint32_t* set_count, const char* refs_path, tokenizer_o*,
                                                          case_semantic*, int32_t rule_term_count,
                                                          uint32_t last_field, int32_t link_flag) {
  return build_global_link(items, starts, item_count, set_count, refs_path, rule_term_count, last_field, link_flag);
}

mcat_ruxo_matcher* build_global_mcat_ruxo_matcher(int_array* items, int_array* starts, uint32_t* item_count,
                                                  uint32_t* set_count, const char* refs_path, tokenizer_o*,
                                                  case_semantic*, int32_t rule_term_count, uint32_t last_field,
                                                  int32_t link_flag) {
  return build_global_link(items, starts, item_count, set_count, refs_path, rule_term_count, last_field, link_flag);
}
