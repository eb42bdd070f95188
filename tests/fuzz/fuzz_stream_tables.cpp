// Stream readers of arrays, string lists and static tables. Whatever reads is
// written, read back and written again: both forms must be equal.
#include "harness.h"
#include "record_check.h"
#include "containers/list/long_list.h"
#include "base/regions/plmr.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/static_tables/int_lists_map.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"

namespace {

using fuzz::check_record;

enum reader : uint32_t {
  INT_ARRAY, FLOAT_ARRAY, INT_ARRAY_2D, FLOAT_ARRAY_2D, D_STRING, D_STRINGS, D_USTRING, D_STRINGS_2D,
  STATIC_D_STRINGS, STATIC_INT_LISTS, INT_LISTS_MAP, LONG_LIST, READERS
};

// Reads every entry a caller may ask for, so that a table that holds together
// only on paper shows up as a bad read.
void walk_d_strings(d_strings* l) {
  d_string* out = new_d_string(16);
  for (uint32_t i = 0; i <= l->max_index && i < 4096; i++) get_d_strings(out, l, i);
  free_d_string(out);
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case INT_ARRAY:
      if (int_array* a = read_int_array(f)) {
        for (uint32_t i = 0; i < a->size; i++) (void)get_int_array(a, i);
        check_record(a, read_int_array, write_int_array, [](int_array* x) { free_array(x); });
        free_array(a);
      }
      break;
    case FLOAT_ARRAY:
      if (float_array* a = read_float_array(f)) {
        float out;
        for (uint32_t i = 0; i < a->size; i++) get_float_array(a, i, &out);
        check_record(a, read_float_array, write_float_array, [](float_array* x) { free_array(x); });
        free_array(a);
      }
      break;
    case INT_ARRAY_2D:
      if (int_array_2d* t = read_int_array_2d(f)) {
        for (int32_t r = 0; r <= t->top && r < 1024; r++) (void)get_or_absent_int_array_2d(t, r, 0);
        check_record(t, read_int_array_2d, write_int_array_2d, free_int_array_2d);
        free_int_array_2d(t);
      }
      break;
    case FLOAT_ARRAY_2D:
      if (float_array_2d* t = read_float_array_2d(f)) {
        for (int32_t r = 0; r <= t->top && r < 1024; r++) (void)get_float_array_2d(t, r, 1);
        check_record(t, read_float_array_2d, write_float_array_2d, free_float_array_2d);
        free_float_array_2d(t);
      }
      break;
    case D_STRING:
      if (d_string* s = read_d_string(f)) {
        check_record(s, read_d_string, write_d_string, free_d_string);
        free_d_string(s);
      }
      break;
    case D_STRINGS:
      if (d_strings* l = read_le_d_strings(f)) {
        walk_d_strings(l);
        check_record(
            l, read_le_d_strings, [](FILE* g, d_strings* x) { write_le_d_strings(x, g); },
            [](d_strings* x) { free_d_strings(x, 0); });
        free_d_strings(l, 0);
      }
      break;
    case D_USTRING:
      if (d_ustring* s = read_bin_d_ustring(f)) {
        for (uint32_t i = 0; i < s->length; i++) (void)get_char_d_ustring(s, i);
        check_record(s, read_bin_d_ustring, [](FILE* g, d_ustring* x) { write_bin_d_ustring(x, g); }, free_d_ustring);
        free_d_ustring(s);
      }
      break;
    case D_STRINGS_2D:
      if (d_strings_2d* t = read_d_strings_2d(f)) {
        for (int32_t r = 0; r < t->top && r < 1024; r++) (void)get_d_strings_2d(t, r, 0);
        check_record(t, read_d_strings_2d, write_d_strings_2d, free_d_strings_2d);
        free_d_strings_2d(t);
      }
      break;
    case STATIC_D_STRINGS:
      if (static_d_strings* t = read_static_d_strings(f)) {
        for (uint32_t i = 0; i < t->count; i++) (void)get_static_d_strings(i, t);
        check_record(t, read_static_d_strings, write_static_d_strings,
                     [](static_d_strings* x) { free_static_d_strings(x, 0); });
        free_static_d_strings(t, 0);
      }
      break;
    case STATIC_INT_LISTS:
      if (static_int_lists* t = read_static_int_lists(f)) {
        for (uint32_t i = 0; i < t->list_count && i < 4096; i++)
          for (uint32_t j = 0, n = get_length_static_int_lists(t, i); j < n && j < 64; j++)
            (void)get_static_int_lists(t, i, j);
        check_record(t, read_static_int_lists, write_static_int_lists,
                     [](static_int_lists* x) { free_static_int_lists(x, 0); });
        free_static_int_lists(t, 0);
      }
      break;
    case INT_LISTS_MAP:
      if (int_lists_map* m = read_int_lists_map(f)) {
        int_array* out = new_int_array(4);
        for (uint32_t key = 0; key < m->key_count && key < 4096; key++) get_values_int_lists_map(out, key, m);
        free_array(out);
        check_record(m, read_int_lists_map, write_int_lists_map, free_int_lists_map);
        free_int_lists_map(m);
      }
      break;
    case LONG_LIST: {
      plmr* region = new_plmr(1024);
      read_long_list(f, region);
      free_plmr(region);
      long_list* heap = nullptr;
      rewind(f);
      heap = read_long_list(f, nullptr);
      if (heap)
        check_record(
            heap, [](FILE* g) { return read_long_list(g, nullptr); }, write_long_list,
            [](long_list* x) { free_long_list(&x); });
      free_long_list(&heap);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(fuzz::pick(data[0], READERS), f);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  int_array* ia = new_int_array(4);
  for (int32_t i = 0; i < 5; i++) set_int_array(ia, (uint32_t)i, i * 1000 - 7);
  add_seed(out, INT_ARRAY, written([&](FILE* f) { write_int_array(f, ia); }));
  float_array* fa = new_float_array(3);
  for (uint32_t i = 0; i < 3; i++) set_float_array(fa, i, 0.5f * (float)i);
  add_seed(out, FLOAT_ARRAY, written([&](FILE* f) { write_float_array(f, fa); }));
  int_array_2d* i2 = new_array_2d(4);
  set_int_array_2d(i2, 0, 1, 5);
  set_int_array_2d(i2, 2, 0, -3);
  add_seed(out, INT_ARRAY_2D, written([&](FILE* f) { write_int_array_2d(f, i2); }));
  float_array_2d* f2 = new_array_2d(4);
  set_float_array_2d(f2, 1, 2, 1.5f);
  add_seed(out, FLOAT_ARRAY_2D, written([&](FILE* f) { write_float_array_2d(f, f2); }));
  d_string* s = new_copy_d_string("text of a string");
  add_seed(out, D_STRING, written([&](FILE* f) { write_d_string(f, s); }));
  d_strings* l = new_d_strings(4);
  for (const char* t : {"one", "", "three"}) append_d_strings(l, t);
  add_seed(out, D_STRINGS, written([&](FILE* f) { write_le_d_strings(l, f); }));
  d_ustring* u = new_d_ustring(8);
  set_chars_d_ustring(u, "units");
  add_seed(out, D_USTRING, written([&](FILE* f) { write_bin_d_ustring(u, f); }));
  d_strings_2d* s2 = new_array_2d(4);
  set_d_strings_2d(s2, 0, 0, "a");
  set_d_strings_2d(s2, 2, 1, "bc");
  add_seed(out, D_STRINGS_2D, written([&](FILE* f) { write_d_strings_2d(f, s2); }));
  static_d_strings* sd = new_static_d_strings(l->count, l);
  add_seed(out, STATIC_D_STRINGS, written([&](FILE* f) { write_static_d_strings(f, sd); }));
  static_int_lists* sl = new_builder_static_int_lists(3);
  const uint32_t a[] = {1, 2, 3}, b[] = {7};
  add_list_static_int_lists(sl, a, 3);
  add_list_static_int_lists(sl, b, 1);
  add_list_static_int_lists(sl, a, 0);
  finish_static_int_lists(sl);
  add_seed(out, STATIC_INT_LISTS, written([&](FILE* f) { write_static_int_lists(f, sl); }));
  int_lists_map* m = new_int_lists_map(4, 1);
  add_int_lists_map(m, 0, 5);
  add_int_lists_map(m, 3, 6);
  add_int_lists_map(m, 3, 7);
  add_seed(out, INT_LISTS_MAP, written([&](FILE* f) { write_int_lists_map(f, m); }));
  long_list* ll = nullptr;
  for (uint32_t v : {3u, 1u, 4u}) ll = push_long_list(ll, v, nullptr);
  add_seed(out, LONG_LIST, written([&](FILE* f) { write_long_list(f, ll); }));

  free_long_list(&ll);
  free_int_lists_map(m);
  free_static_int_lists(sl, 0);
  free_static_d_strings(sd, 0);
  free_d_strings_2d(s2);
  free_d_ustring(u);
  free_d_strings(l, 0);
  free_d_string(s);
  free_float_array_2d(f2);
  free_int_array_2d(i2);
  free_array(fa);
  free_array(ia);
}
