// The field table of a rule set: ids, groups, marker tags, stored form.
#include "categorize/rule_match/mcat_fields.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"

namespace {

// Counts a stored table may claim: far above any real rule set, low enough that
// n + 1 and 4 x k never wrap.
constexpr uint32_t MAX_STORED_FIELDS = 16777216;

}  // namespace

mcat_fields* new_mcat_fields(void) {
  mcat_fields* t = (mcat_fields*)alloc_zeroed_mem(sizeof(mcat_fields));
  if (!t) return nullptr;
  t->name_offsets = new_int_array(10);
  t->name_bytes = new_d_string(100);
  t->names = new_hash_string(MCAT_FIELDS_NAME_BUCKETS, 0);
  t->existence_only = new_int_array(10);
  t->match_options = new_int_array(100);
  t->group_names = new_d_strings(100);
  t->macro_field = QB_ABSENT;
  if (!t->name_offsets || !t->name_bytes || !t->names || !t->existence_only || !t->match_options ||
      !t->group_names) {
    free_mcat_fields(t, 0);
    return nullptr;
  }
  return t;
}

void free_mcat_fields(mcat_fields* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  if (t->owner == -1) return;  // a rule set's rebuilt copy: its region holds the table
  if (t->name_offsets) free_array(t->name_offsets);
  free_d_string(t->name_bytes);
  free_hash_string(t->names);
  if (t->existence_only) free_array(t->existence_only);
  if (t->match_options) free_array(t->match_options);
  if (t->group_names) free_d_strings(t->group_names, t->group_names->owner);
  if (t->marker_tags) free_static_d_strings(t->marker_tags, t->marker_tags->owner);
  free_mem(t);
}

namespace {

int32_t find_empty_name(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
  if (length != 1) return 1;
  *(uint32_t*)user = value;
  return 0;
}

}  // namespace

uint32_t find_name_mcat_fields(const mcat_fields* t, const char* name) {
  if (!t || !name) return QB_ABSENT;
  // Text lookups never find the empty name ("_:" in a rule), which is a field all the same.
  if (!*name) {
    uint32_t id = QB_ABSENT;
    foreach_hash_string(t->names, find_empty_name, &id);
    return id;
  }
  return find_hash_string(name, t->names);
}

uint32_t add_name_mcat_fields(mcat_fields* t, const char* name) {
  uint32_t found = find_name_mcat_fields(t, name);
  if (found != QB_ABSENT) return found;
  uint32_t id = t->group_count ? t->count + 1 : t->count;
  uint32_t length = (uint32_t)strlen(name);
  uint32_t offset = t->name_bytes_size;
  // Every per-field array holds the id plus ten entries before anything is entered,
  // so that a failure leaves the table as it was.
  if (!reserve_int_array(t->name_offsets, id + 10) || !reserve_int_array(t->existence_only, id + 10) ||
      !reserve_int_array(t->match_options, id + 10) ||
      !reserve_slack_d_string(t->name_bytes, (uint64_t)offset + length + 2))
    return QB_ABSENT;
  uint32_t before = t->names->count;
  if (set_hash_string(t->names, name, id) == before) return QB_ABSENT;
  memcpy(t->name_bytes->buf + offset, name, length + 1);
  t->name_bytes_size = offset + length + 1;
  set_len_d_string(t->name_bytes, t->name_bytes_size);
  set_int_array(t->name_offsets, id, (int32_t)offset);
  set_int_array(t->existence_only, id, 0);
  t->count++;
  if (strcmp(name, "qmac") == 0) t->macro_field = id;
  return id;
}

uint32_t add_group_mcat_fields(mcat_fields* t, const char* group, hash_string* seen) {
  if (find_hash_string(group, seen) != QB_ABSENT) return t->first_group;
  uint32_t before = seen->count;
  if (set_hash_string(seen, group, 1) == before) return t->first_group;
  if (append_d_strings(t->group_names, group) == QB_ABSENT) return t->first_group;
  if (t->group_count == 0) t->first_group = t->count;
  t->group_count++;
  return t->first_group;
}

void set_marker_tags_mcat_fields(mcat_fields* t, const char* list) {
  t->marker_count = 0;
  if (!list) return;
  d_strings* names = new_d_strings(10);
  if (!names) return;
  const char* start = list;
  bool ok = true;
  for (;;) {
    const char* comma = strchr(start, ',');
    uint32_t n = comma ? (uint32_t)(comma - start) : (uint32_t)strlen(start);
    char* piece = (char*)alloc_mem((uint64_t)n + 1);
    if (!piece) {
      ok = false;
      break;
    }
    memcpy(piece, start, n);
    piece[n] = 0;
    ok = append_d_strings(names, piece) != QB_ABSENT;
    free_mem(piece);
    if (!ok || !comma) break;
    start = comma + 1;
  }
  static_d_strings* tags = ok ? new_static_d_strings(names->count, names) : nullptr;
  uint32_t count = names->count;
  free_d_strings(names, names->owner);
  if (!tags) return;
  if (t->marker_tags) free_static_d_strings(t->marker_tags, t->marker_tags->owner);
  t->marker_tags = tags;
  t->marker_count = count;
}

void set_qualified_default_mcat_fields(mcat_fields* t, uint32_t value) { t->qualified_default = value; }

uint32_t get_slot_count_mcat_fields(const mcat_fields* t) { return t->count + (t->group_count ? 1 : 0); }

const char* get_field_name_mcat_fields(uint32_t id, const mcat_fields* t) {
  if (!t || id >= get_slot_count_mcat_fields(t)) return nullptr;
  // The groups' shared slot has no name of its own.
  if (t->group_count && id == t->first_group) return nullptr;
  uint32_t offset = (uint32_t)get_int_array(t->name_offsets, id);
  if (offset >= t->name_bytes_size) return nullptr;
  return t->name_bytes->buf + offset;
}

// ---- stored form

namespace {

uint32_t layout_for_date(void) {
  int32_t date = get_compatibility_date();
  if (date == 0 || date >= 20070927) return 7;
  if (date >= 20070817) return 6;
  if (date >= 20070215) return 5;
  if (date >= 20061115) return 4;
  return 3;
}

void write_words(FILE* f, const int_array* a, uint32_t k) {
  for (uint32_t i = 0; i < k; i++) write_uint32_stream(f, (uint32_t)get_int_array(a, i));
}

void write_empty_static_d_strings(FILE* f) {
  write_header_stream(f, STATIC_D_STRINGS_TYPE, STATIC_D_STRINGS_VERSION);
  write_uint32_stream(f, 0);
  write_uint32_stream(f, 0);
}

}  // namespace

void write_mcat_fields(FILE* f, mcat_fields* t) {
  uint32_t layout = layout_for_date();
  uint32_t n = t->count;
  uint32_t k = layout >= 4 ? get_slot_count_mcat_fields(t) : n;
  // A layout-3 reader knows no groups: a groups-only table goes out with the one
  // regular field "all" standing for them. Only the stream sees it; the live
  // table keeps its slot count, which the rule set's matchers are sized by.
  bool stand_in = layout == 3 && t->group_count && n == 0;
  hash_string* names = t->names;
  if (stand_in) {
    names = new_hash_string(MCAT_FIELDS_NAME_BUCKETS, 0);
    if (!names) return;
    set_hash_string(names, "all", 0);
    n = k = 1;
  }
  bool present = !(t->group_count && t->count == 0);
  write_header_stream(f, MCAT_FIELDS_TYPE, layout);
  if (layout >= 7) write_uint32_stream(f, t->qualified_default);
  write_uint32_stream(f, n);
  if (layout >= 4) write_uint32_stream(f, t->group_count);
  if (layout >= 5) write_uint32_stream(f, present ? 1 : 0);
  if (stand_in) {
    write_uint32_stream(f, 0);
    write_uint32_stream(f, 4);
    write_block_stream("all", 1, 4, f);
  } else {
    if (layout < 5 || present) write_words(f, t->name_offsets, k);
    write_uint32_stream(f, t->name_bytes_size);
    if (layout >= 5) write_uint32_stream(f, present ? 1 : 0);
    if ((layout < 5 || present) && t->name_bytes_size)
      write_block_stream(t->name_bytes->buf, 1, t->name_bytes_size, f);
  }
  write_hash_string(f, names);
  if (layout >= 5) write_uint32_stream(f, present ? 1 : 0);
  if (stand_in)
    write_uint32_stream(f, 0);
  else if (layout < 5 || present)
    write_words(f, t->existence_only, k);
  write_uint32_stream(f, t->options_flag);
  if (t->options_flag) write_words(f, t->match_options, k);
  write_uint32_stream(f, t->macro_field);
  if (layout >= 4) {
    write_uint32_stream(f, t->first_group);
    write_le_d_strings(t->group_names, f);
  }
  if (layout >= 6) {
    write_uint32_stream(f, t->marker_count);
    if (t->marker_tags)
      write_static_d_strings(f, t->marker_tags);
    else
      write_empty_static_d_strings(f);
  }
  if (stand_in) free_hash_string(names);
}

namespace {

// Reads k words into a (grown as they arrive, so a count from a stream of unknown
// size is honoured only as bytes come); false on a short stream or no memory.
bool read_words(FILE* f, int_array* a, uint32_t k) {
  if (!stream_may_hold(f, (uint64_t)k * 4)) return false;
  for (uint32_t i = 0; i < k; i++) {
    uint32_t w;
    if (!read_uint32_checked_stream(f, &w)) return false;
    if (!set_int_array(a, i, (int32_t)w)) return false;
  }
  return reserve_int_array(a, k + 10) != 0;
}

// A presence word: 1 or 0; anything else is corrupt.
bool read_presence(FILE* f, uint32_t* present) {
  return read_uint32_checked_stream(f, present) && *present <= 1;
}

struct value_check {
  uint32_t k;
  bool ok;
};

int32_t check_value(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
  value_check* c = (value_check*)user;
  if (value >= c->k || length < 1 || key[length - 1] != 0) c->ok = false;
  return c->ok ? 1 : 0;
}

bool read_body(FILE* f, mcat_fields* t, uint32_t layout) {
  uint32_t n = 0, groups = 0, present = 1, size = 0;
  if (layout >= 7 && !read_uint32_checked_stream(f, &t->qualified_default)) return false;
  if (!read_uint32_checked_stream(f, &n) || n >= MAX_STORED_FIELDS) return false;
  if (layout >= 4 && (!read_uint32_checked_stream(f, &groups) || groups >= MAX_STORED_FIELDS)) return false;
  uint32_t k = n + (layout >= 4 && groups ? 1 : 0);
  t->count = n;
  t->group_count = groups;
  // Name offsets.
  if (layout >= 5 && !read_presence(f, &present)) return false;
  if (!present && n) return false;
  if (present && !read_words(f, t->name_offsets, k)) return false;
  // Name bytes.
  if (!read_uint32_checked_stream(f, &size)) return false;
  if (layout >= 5 && !read_presence(f, &present)) return false;
  if (!present && (n || size)) return false;
  if (n && !size) return false;
  if (present && size) {
    if (!stream_may_hold(f, size)) return false;
    char* bytes = (char*)read_alloc_stream(f, size, 0);
    if (!bytes) return false;
    bool ok = bytes[size - 1] == 0 && reserve_d_string(t->name_bytes, (uint64_t)size + 1);
    if (ok) {
      memcpy(t->name_bytes->buf, bytes, size);
      t->name_bytes->buf[size] = 0;
      set_len_d_string(t->name_bytes, size);
      t->name_bytes_size = size;
    }
    free_mem(bytes);
    if (!ok) return false;
  }
  for (uint32_t i = 0; i < n + (groups ? 1 : 0) && present; i++)
    if ((uint32_t)get_int_array(t->name_offsets, i) >= (size ? size : 1)) return false;
  // Name table: every id it gives must name a slot.
  hash_string* names = read_hash_string(f);
  if (!names) return false;
  free_hash_string(t->names);
  t->names = names;
  // A table with groups written in a layout without them keeps ids that skip the
  // group index, so there one id past the slots is what the writer makes.
  uint32_t id_bound = layout <= 3 ? n + 1 : k;
  value_check check = {id_bound, true};
  foreach_hash_string(names, check_value, &check);
  if (!check.ok) return false;
  // Existence-only flags.
  if (layout >= 5 && !read_presence(f, &present)) return false;
  if (!present && n) return false;
  if (present && !read_words(f, t->existence_only, k)) return false;
  if (layout >= 2) {
    if (!read_uint32_checked_stream(f, &t->options_flag)) return false;
    if (t->options_flag && !read_words(f, t->match_options, k)) return false;
  }
  if (layout >= 3) {
    if (!read_uint32_checked_stream(f, &t->macro_field)) return false;
    if (t->macro_field != QB_ABSENT && t->macro_field >= id_bound) return false;
  }
  if (layout >= 4) {
    if (!read_uint32_checked_stream(f, &t->first_group)) return false;
    if (groups && t->first_group > n) return false;
    d_strings* group_names = read_le_d_strings(f);
    if (!group_names) return false;
    free_d_strings(t->group_names, t->group_names->owner);
    t->group_names = group_names;
    if (group_names->count != groups) return false;
  }
  if (layout >= 6) {
    if (!read_uint32_checked_stream(f, &t->marker_count)) return false;
    t->marker_tags = read_static_d_strings(f);
    if (!t->marker_tags || t->marker_count > t->marker_tags->count) return false;
  }
  return true;
}

}  // namespace

mcat_fields* read_mcat_fields(FILE* f) {
  uint32_t tag = 0;
  uint32_t layout = read_header_stream(f, &tag);
  if (tag != MCAT_FIELDS_TYPE || layout < 1 || layout > 7) return nullptr;
  mcat_fields* t = new_mcat_fields();
  if (!t) return nullptr;
  // Members the layout lacks stay 0: the macro field of layouts 1 and 2 reads as 0.
  t->macro_field = 0;
  if (!read_body(f, t, layout)) {
    free_mcat_fields(t, 0);
    return nullptr;
  }
  return t;
}
