// The allocation-failure sweep (oom_sweep.h) over the loaders of arrays, lists,
// tables, codes, character maps, JSON and XML.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "oom_sweep.h"
#include "containers/alphabet/alph_o.h"
#include "encoding/cjk_maps/jp_map.h"
#include "containers/frozen_hash/g_hash.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/json/json.h"
#include "containers/list/long_list.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "containers/string_map/string_map.h"
#include "containers/tree/path_table.h"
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
#include "base/stream/stream.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"
#include "unicode/unicode_db/unicode_tables.h"
#include "unicode/xml/xml_libxml2.h"
#include "unicode/xml/xml_reader.h"
#include "unicode/xml/xml_tree.h"
#include "unicode/xml/xml_writer.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/code/hf_ascii.h"
#include "bitcodes/code/int_codes.h"
#include "bitcodes/predicted/predicted_int_array.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

// The sweeps run many to a process: each starts from zeroed hook counts, as it
// would alone (some read the refusal count before their first sweep).
namespace {
// Sample objects are built through their own calls and written out to get valid input bytes, and
// the matching reader is then swept over those bytes. The JSON and XML tests start from literal
// text instead. The write happens while the arguments of sweep are evaluated, so before the
// failing hooks are in force, and the loader keeps its own copy of the bytes. Sample and loaded
// objects are therefore separate and are freed separately. Readers that take a path or a text
// rather than a stream get a loader spelled out as three lambdas. The listener declared here
// clears the hook counts before each test body.
struct fresh_hook_counts : testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { counting_hooks::reset(); }
};
// The value is not the point: its initializer runs during static initialization, before the tests
// start, and that is what registers the listener. GetInstance creates the test registry on first
// use, so this does not depend on the order in which files are initialized. Append hands ownership
// of the listener to gtest, so it is not deleted here.
const bool fresh_hook_counts_added = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new fresh_hook_counts);
  return true;
}();
}  // namespace

using namespace oom;

namespace {

// Distinct keys of different lengths, shared by the string-keyed tables below, so a change here
// alters the input of several sweeps at once.
const char* const KEYS[] = {"a", "l", "w", "zeta", "", "key of some length"};

}  // namespace

// ---- arrays, string lists and static tables

TEST(OutOfMemory, ArrayAndListReaders) {
  // Forty elements go into an array created with 4, so the set calls run well past the starting
  // size. The values are 0, 7, 14 and so on up to 39 * 7 = 273.
  int_array* ia = new_int_array(4);
  for (int32_t i = 0; i < 40; i++) set_int_array(ia, (uint32_t)i, i * 7);
  // The element type is named explicitly because it cannot be deduced from a lambda; once it is
  // fixed, the lambdas convert to the std::function parameters. The [&] lambda runs right here to
  // produce the bytes and is not kept, so freeing ia after the sweep leaves nothing dangling in
  // the loader.
  sweep("read_int_array", stream_loader<int_array>(written_text([&](FILE* f) { write_int_array(f, ia); }),
                                                   read_int_array, [](FILE* f, int_array* a) { write_int_array(f, a); },
                                                   [](int_array* a) { free_array(a); }));
  free_array(ia);
  float_array* fa = new_float_array(3);
  // Multiples of one half, 0 to 4.0, are exact in binary floating point, so rounding plays no part
  // in the stored values.
  for (uint32_t i = 0; i < 9; i++) set_float_array(fa, i, 0.5f * (float)i);
  sweep("read_float_array",
        stream_loader<float_array>(written_text([&](FILE* f) { write_float_array(f, fa); }), read_float_array,
                                   [](FILE* f, float_array* a) { write_float_array(f, a); },
                                   [](float_array* a) { free_array(a); }));
  free_array(fa);
  // Only cells (0,1) and (3,0) are set. Rows 1 and 2 stay untouched between them, so the reader
  // meets gaps as well as filled rows.
  int_array_2d* i2 = new_array_2d(4);
  set_int_array_2d(i2, 0, 1, 5);
  set_int_array_2d(i2, 3, 0, -3);
  sweep("read_int_array_2d",
        stream_loader<int_array_2d>(written_text([&](FILE* f) { write_int_array_2d(f, i2); }), read_int_array_2d,
                                    [](FILE* f, int_array_2d* t) { write_int_array_2d(f, t); }, free_int_array_2d));
  free_int_array_2d(i2);
  // The same new_array_2d call serves int, float and string tables; the element type comes in with
  // the typed set, write and free calls, which must therefore match.
  float_array_2d* f2 = new_array_2d(4);
  set_float_array_2d(f2, 1, 2, 1.5f);
  set_float_array_2d(f2, 2, 0, 2.5f);
  sweep("read_float_array_2d",
        stream_loader<float_array_2d>(written_text([&](FILE* f) { write_float_array_2d(f, f2); }),
                                      read_float_array_2d,
                                      [](FILE* f, float_array_2d* t) { write_float_array_2d(f, t); },
                                      free_float_array_2d));
  free_float_array_2d(f2);
  d_string* s = new_copy_d_string("a string read back");
  sweep("read_d_string", stream_loader<d_string>(written_text([&](FILE* f) { write_d_string(f, s); }), read_d_string,
                                                 [](FILE* f, d_string* x) { write_d_string(f, x); }, free_d_string));
  free_d_string(s);
  d_strings* l = new_d_strings(4);
  for (const char* t : {"one", "", "three", "four"}) append_d_strings(l, t);
  // write_le_d_strings takes the object first and the file second, while stream_loader calls its
  // writer with the file first. The lambdas swap the arguments.
  sweep("read_le_d_strings",
        stream_loader<d_strings>(written_text([&](FILE* f) { write_le_d_strings(l, f); }), read_le_d_strings,
                                 [](FILE* f, d_strings* x) { write_le_d_strings(x, f); },
                                 [](d_strings* x) { free_d_strings(x, 0); }));
  // Built from l, so l has to stay alive at least up to here; it is freed after the static copy
  // has been swept and released.
  static_d_strings* sd = new_static_d_strings(l->count, l);
  sweep("read_static_d_strings",
        stream_loader<static_d_strings>(written_text([&](FILE* f) { write_static_d_strings(f, sd); }),
                                        read_static_d_strings,
                                        [](FILE* f, static_d_strings* x) { write_static_d_strings(f, x); },
                                        [](static_d_strings* x) { free_static_d_strings(x, 0); }));
  free_static_d_strings(sd, 0);
  free_d_strings(l, 0);
  d_ustring* u = new_d_ustring(8);
  // The text has 17 characters against the 8 given at creation, so storing it goes past the
  // starting size.
  set_chars_d_ustring(u, "sixteen-bit units");
  sweep("read_bin_d_ustring",
        stream_loader<d_ustring>(written_text([&](FILE* f) { write_bin_d_ustring(u, f); }), read_bin_d_ustring,
                                 [](FILE* f, d_ustring* x) { write_bin_d_ustring(x, f); }, free_d_ustring));
  free_d_ustring(u);
  // Cells (0,0) and (2,1) leave row 1 without a string and row 2 without its first column, the
  // same kind of gaps as in the number tables above.
  d_strings_2d* s2 = new_array_2d(4);
  set_d_strings_2d(s2, 0, 0, "a");
  set_d_strings_2d(s2, 2, 1, "bc");
  sweep("read_d_strings_2d",
        stream_loader<d_strings_2d>(written_text([&](FILE* f) { write_d_strings_2d(f, s2); }), read_d_strings_2d,
                                    [](FILE* f, d_strings_2d* x) { write_d_strings_2d(f, x); }, free_d_strings_2d));
  free_d_strings_2d(s2);
  static_int_lists* sl = new_builder_static_int_lists(3);
  // Plain arrays carry no length, so the count passed with each add call must match the
  // initializer: 3 for a and 1 for b.
  const uint32_t a[] = {1, 2, 3}, b[] = {7};
  add_list_static_int_lists(sl, a, 3);
  add_list_static_int_lists(sl, b, 1);
  // The lists are closed before the first write; adding another list belongs above this call.
  finish_static_int_lists(sl);
  sweep("read_static_int_lists",
        stream_loader<static_int_lists>(written_text([&](FILE* f) { write_static_int_lists(f, sl); }),
                                        read_static_int_lists,
                                        [](FILE* f, static_int_lists* x) { write_static_int_lists(f, x); },
                                        [](static_int_lists* x) { free_static_int_lists(x, 0); }));
  free_static_int_lists(sl, 0);
  int_lists_map* m = new_int_lists_map(4, 1);
  // Six values fall on four keys through key % 4: key 0 gets 0 and 4, key 1 gets 1 and 5, keys 2
  // and 3 get one value each. Lists of different lengths thus end up in one map.
  for (uint32_t key = 0; key < 6; key++) add_int_lists_map(m, key % 4, (int32_t)key);
  sweep("read_int_lists_map",
        stream_loader<int_lists_map>(written_text([&](FILE* f) { write_int_lists_map(f, m); }), read_int_lists_map,
                                     [](FILE* f, int_lists_map* x) { write_int_lists_map(f, x); },
                                     free_int_lists_map));
  free_int_lists_map(m);
  long_list* ll = nullptr;
  // The list starts as a null pointer and each push returns the pointer to go on with, so the
  // result must be assigned back. The value 1 is pushed twice.
  for (uint32_t v : {3u, 1u, 4u, 1u, 5u}) ll = push_long_list(ll, v, nullptr);
  // read_long_list takes a second argument, so it cannot be passed as the one-argument function
  // pointer stream_loader expects; a lambda without captures converts to one. The free call wants
  // the address of a list pointer, and the drop lambda gives it the address of its own parameter.
  sweep("read_long_list",
        stream_loader<long_list>(written_text([&](FILE* f) { write_long_list(f, ll); }),
                                 [](FILE* f) { return read_long_list(f, nullptr); },
                                 [](FILE* f, long_list* x) { write_long_list(f, x); },
                                 [](long_list* x) { free_long_list(&x); }));
  free_long_list(&ll);
}

// ---- hash tables and maps

TEST(OutOfMemory, HashTableReaders) {
  // This table and hl below outlive their own sweeps because the static tables further down are
  // built from them. They are freed only after their last use.
  hash_string* hs = new_hash_string(11, 0);
  // Ids are switched on before the first key is added, here and for the table behind the alphabet.
  enable_ids_hash_string(hs);
  for (const char* k : KEYS) find_or_add_hash_string(k, hs);
  sweep("read_hash_string",
        stream_loader<hash_string>(written_text([&](FILE* f) { write_hash_string(f, hs); }), read_hash_string,
                                   [](FILE* f, hash_string* x) { write_hash_string(f, x); }, free_hash_string));
  hash_long* hl = new_hash_long(7);
  // Nine entries go into a table created with 7, under the keys 0, 37, 74 and so on up to 296.
  for (uint32_t k = 0; k < 9; k++) set_hash_long(hl, k * 37, k);
  sweep("read_hash_long",
        stream_loader<hash_long>(written_text([&](FILE* f) { write_hash_long(f, hl); }), read_hash_long,
                                 [](FILE* f, hash_long* x) { write_hash_long(f, x); }, free_hash_long));
  hash_lset* ls = new_hash_lset(4, 8);
  // add_set_hash_lset receives no length, and each of the four arrays closes with 100000001; a set
  // added here must keep that last element. The sets differ in size, and s4 repeats the value 9.
  const uint32_t s1[] = {1, 2, 100000001}, s2[] = {7, 100000001}, s3[] = {100000001}, s4[] = {9, 9, 9, 100000001};
  for (const uint32_t* set : {s1, s2, s3, s4}) add_set_hash_lset(ls, set);
  sweep("read_hash_lset",
        stream_loader<hash_lset>(written_text([&](FILE* f) { write_hash_lset(f, ls); }), read_hash_lset,
                                 [](FILE* f, hash_lset* x) { write_hash_lset(f, x); }, free_hash_lset));
  free_hash_lset(ls);
  // The alphabet gets a table of its own instead of sharing hs, which is still needed later and is
  // freed by this test. No free call for for_alph appears here; only alph is released.
  hash_string* for_alph = new_hash_string(5, 0);
  enable_ids_hash_string(for_alph);
  for (const char* k : KEYS) find_or_add_hash_string(k, for_alph);
  alph_o* alph = new_alph_o_hash_string(for_alph);
  // The writer that makes the input releases the stream's cookies itself. The one used for writing
  // back does not, because stream_loader already does so after it has read the contents.
  sweep("read_alph_o", stream_loader<alph_o>(written_text([&](FILE* f) {
                                               write_alph_o(f, alph);
                                               release_file_cookies(f);
                                             }),
                                             read_alph_o, [](FILE* f, alph_o* x) { write_alph_o(f, x); },
                                             [](alph_o* x) { release_alph_o(x, 0); }));
  release_alph_o(alph, 0);
  path_table* pt = new_path_table();
  // Two paths share the parent /a and the third stands apart, so the table has both a branch and a
  // lone entry.
  for (const char* p : {"/a/b", "/a/c", "/d"}) add_path_path_table(pt, p);
  sweep("read_path_table",
        stream_loader<path_table>(written_text([&](FILE* f) { write_path_table(f, pt); }), read_path_table,
                                  [](FILE* f, path_table* x) { write_path_table(f, x); },
                                  [](path_table* x) { free_path_table(x, 0); }));
  free_path_table(pt, 0);
  // Takes its entries from hl, so this sweep covers the same nine keys as read_hash_long but in
  // the static form.
  static_hash_long* shl = new_static_hash_long(hl);
  sweep("read_static_hash_long",
        stream_loader<static_hash_long>(written_text([&](FILE* f) { write_static_hash_long(f, shl); }),
                                        read_static_hash_long,
                                        [](FILE* f, static_hash_long* x) { write_static_hash_long(f, x); },
                                        [](static_hash_long* x) { release_static_hash_long(x, 0); }));
  release_static_hash_long(shl, 0);
  static_hash_string* shs = new_static_hash_string(hs);
  sweep("read_static_hash_string",
        stream_loader<static_hash_string>(written_text([&](FILE* f) { write_static_hash_string(f, shs); }),
                                          read_static_hash_string,
                                          [](FILE* f, static_hash_string* x) { write_static_hash_string(f, x); },
                                          [](static_hash_string* x) { release_static_hash_string(x, 0); }));
  release_static_hash_string(shs, 0);
  // The same two tables go through their readers twice, first as built and then frozen. They are
  // made anew in each round, so the frozen state of one round cannot reach another.
  for (bool frozen : {false, true}) {
    g_hash_long* gl = new_g_hash_long(7);
    for (uint32_t k = 0; k < 5; k++) set_g_hash_long(gl, k * 3, k);
    // Freezing comes after the last set call, since it is the finished table that is to be written
    // in its frozen form.
    if (frozen) freeze_g_hash_long(gl);
    sweep("read_g_hash_long",
          stream_loader<g_hash_long>(written_text([&](FILE* f) { write_g_hash_long(f, gl); }), read_g_hash_long,
                                     [](FILE* f, g_hash_long* x) { write_g_hash_long(f, x); }, free_g_hash_long));
    free_g_hash_long(gl);
    g_hash_string* gs = new_g_hash_string(7, 0);
    // Every key gets the same value 3, so the entries differ by key alone.
    for (const char* k : KEYS) set_g_hash_string(gs, k, 3);
    if (frozen) freeze_g_hash_string(gs);
    sweep("read_g_hash_string",
          stream_loader<g_hash_string>(written_text([&](FILE* f) { write_g_hash_string(f, gs); }),
                                       read_g_hash_string, [](FILE* f, g_hash_string* x) { write_g_hash_string(f, x); },
                                       [](g_hash_string* x) { release_g_hash_string(x, 0); }));
    release_g_hash_string(gs, 0);
  }
  ml_hash_string* ml = new_ml_hash_string();
  // The key length is passed explicitly, so it has to be computed from the same string as the key.
  for (const char* k : KEYS) add_ml_hash_string(ml, k, strlen(k), 0);
  sweep("read_ml_hash_string",
        stream_loader<ml_hash_string>(written_text([&](FILE* f) { write_ml_hash_string(ml, f); }),
                                      read_ml_hash_string,
                                      [](FILE* f, ml_hash_string* x) { write_ml_hash_string(x, f); },
                                      free_ml_hash_string));
  free_ml_hash_string(ml);
  free_hash_long(hl);
  free_hash_string(hs);

  // The map is loaded by file name, so stream_loader does not fit. The directory object is
  // declared first and lives to the end of the test, which keeps the input file in place for every
  // repeated load.
  scratch_dir dir;
  string_map* sm = new_string_map();
  set_value_string_map(sm, "key", "value");
  set_value_string_map(sm, "other", "");
  std::string path = dir.file("map"), back = dir.file("back");
  save_string_map(sm, path.c_str());
  // The saved file is all the sweep needs, so the map can go before the first load.
  release_string_map(sm, 0);
  sweep("load_string_map", {[path]() -> void* { return load_string_map(path.c_str()); },
                            [back](void* m) {
                              // The loaded map is saved under a second name. Saving over the input
                              // would feed the next load whatever this one had produced.
                              save_string_map((string_map*)m, back.c_str());
                              return file_text(back);
                            },
                            [](void* m) { release_string_map((string_map*)m, 0); }});
}

// ---- codes and character maps

TEST(OutOfMemory, CodeAndCharacterMapReaders) {
  // Eight of the sixteen values are 3, and the rest range from -40000 to 250, so the codes are
  // built from a skewed distribution with negative numbers and outliers. The literal 16 in the
  // build calls must follow the length of this array.
  const int32_t values[] = {3, 3, 3, -1, 0, 7, 3, 250, 3, 9, 9, 3, -40000, 3, 3, 12};
  // Four kinds of code over the same values all go through the one reader, read_code_o, which
  // therefore has to tell them apart by their bytes. The delta and gamma codes each get a separate
  // result of build_elias_params rather than sharing one.
  code_o* codes[] = {new_code_o_alpha(build_alpha_params(values, 16)), new_code_o_alpha_n(build_alpha_n(values, 16, 4)),
                     new_code_o_delta(build_elias_params(values, 16)), new_code_o_gamma(build_elias_params(values, 16))};
  for (code_o* c : codes) {
    // Writing and releasing go through the function pointers of the object itself, so the loop
    // needs no knowledge of which kind it holds.
    sweep("read_code_o", stream_loader<code_o>(written_text([&](FILE* f) { c->write(c, f); }), read_code_o,
                                               [](FILE* f, code_o* x) { x->write(x, f); },
                                               [](code_o* x) { x->release(x, 0); }));
    c->release(c, 0);
  }
  int32_t freq[256] = {};
  // Counts each byte of the text; the letter e, for example, ends at 10 and q stays at 0. The cast
  // keeps the index within 0 to 255 where char is signed.
  for (const char* p = "a text with some repeated letters, eee"; *p; p++) freq[(uint8_t)*p]++;
  hf_ascii* h = build_hf_ascii(freq);
  sweep("read_hf_ascii", stream_loader<hf_ascii>(written_text([&](FILE* f) { write_hf_ascii(f, h); }), read_hf_ascii,
                                                 [](FILE* f, hf_ascii* x) { write_hf_ascii(f, x); }, free_hf_ascii));
  free_hf_ascii(h);
  bit_vector* v = new_bit_vector(100);
  // Sets bits 0, 3, 6 and so on up to 99, 34 in all. Bit 99 is the last one the vector of 100 has.
  for (uint32_t i = 0; i < 100; i += 3) set_bit_vector(v, i, 1);
  sweep("read_bit_vector",
        stream_loader<bit_vector>(written_text([&](FILE* f) { write_bit_vector(f, v); }), read_bit_vector,
                                  [](FILE* f, bit_vector* x) { write_bit_vector(f, x); },
                                  [](bit_vector* x) { free_array(x); }));
  free_array(v);
  // The values rise by uneven steps between 8 and 13, for instance 31 to 39 and then 39 to 52. The
  // count 8 in the build call must match the array.
  const uint32_t rising[] = {10, 20, 31, 39, 52, 60, 70, 81};
  predicted_int_array* pa = build_predicted_int_array(rising, 8);
  sweep("read_predicted_int_array",
        stream_loader<predicted_int_array>(written_text([&](FILE* f) { write_predicted_int_array(f, pa); }),
                                           read_predicted_int_array,
                                           [](FILE* f, predicted_int_array* x) { write_predicted_int_array(f, x); },
                                           free_predicted_int_array));
  free_predicted_int_array(pa);
  jp_map* jm = new_jp_map();
  // Both tables are attached by hand before the cells are filled. Each is indexed by two bytes,
  // the first choosing the row and the second the cell, and only one cell is set in each.
  jm->table = new_maptable();
  jm->second = new_maptable();
  jm->table[0x82][0xa0] = 0x3042;
  jm->second[0x88][0x9f] = 0x4e9c;
  sweep("read_bin_jp_map", stream_loader<jp_map>(written_text([&](FILE* f) { write_bin_jp_map(f, jm); }),
                                                 read_bin_jp_map, [](FILE* f, jp_map* x) { write_bin_jp_map(f, x); },
                                                 free_jp_map));
  // Reuses the first table of jm, which is why jm is freed only after this sweep. T is uint16_t*
  // here so that T* becomes the uint16_t** a maptable is.
  sweep("read_bin_maptable",
        stream_loader<uint16_t*>(written_text([&](FILE* f) { write_bin_maptable(f, jm->table); }), read_bin_maptable,
                                 [](FILE* f, uint16_t** x) { write_bin_maptable(f, x); }, free_maptable));
  free_jp_map(jm);
  case_mapping* cm = new_case_mapping();
  // The two directions are separate arrays indexed by character code, so the pair has to be
  // entered in both: 65 to 97 in lower and 97 to 65 in upper.
  set_int_array(cm->lower, 'A', 'a');
  set_int_array(cm->upper, 'a', 'A');
  sweep("read_case_mapping",
        stream_loader<case_mapping>(written_text([&](FILE* f) { write_case_mapping(f, cm); }), read_case_mapping,
                                    [](FILE* f, case_mapping* x) { write_case_mapping(f, x); },
                                    [](case_mapping* x) { release_case_mapping(x, x->owner); }));
  // The release call takes an owner, and the mapping's own owner field is passed, here as well as
  // for the loaded copies.
  release_case_mapping(cm, cm->owner);
  uni_punc_mapping* pm = new_uni_punc_mapping();
  // One field is changed from its initial state, so the written form is not just that of a new
  // mapping.
  pm->value = 9;
  sweep("read_uni_punc_mapping",
        stream_loader<uni_punc_mapping>(written_text([&](FILE* f) { write_uni_punc_mapping(f, pm); }),
                                        read_uni_punc_mapping,
                                        [](FILE* f, uni_punc_mapping* x) { write_uni_punc_mapping(f, x); },
                                        [](uni_punc_mapping* x) { release_uni_punc_mapping(x, x->owner); }));
  release_uni_punc_mapping(pm, pm->owner);
}

// ---- JSON and XML

TEST(OutOfMemory, JsonReader) {
  // Containers longer than their first allocation, so that appends grow them.
  std::string text = "{\"list\":[\"text\",-12.5,true,null,[1,2,[3]]";
  // Adds the numbers 0 to 13 after the five elements already there, which makes 19 in the outer
  // list.
  for (int i = 0; i < 14; i++) text += "," + std::to_string(i);
  text += "],\"inner\":{\"n\":123456789,\"e\":{}";
  // Adds k0 to k11 to n and e, so the inner object ends with 14 members.
  for (int i = 0; i < 12; i++) text += ",\"k" + std::to_string(i) + "\":\"v\"";
  text += "}}";
  sweep("parse_json", {[text]() -> void* { return parse_json(text.c_str(), nullptr); },
                       [](void* v) {
                         // The holder can allocate freely: sweep lifts the limit before it asks
                         // for the description. It goes out of scope on return, before sweep reads
                         // the count of live blocks.
                         d_string_holder out;
                         write_json((json_value*)v, out.s);
                         return out.text();
                       },
                       [](void* v) { free_json((json_value*)v); }});
}

TEST(OutOfMemory, XmlReaders) {
  // Small but varied: a declaration, attributes, text mixed with a child element, a comment, an
  // empty element and an entity.
  const std::string short_doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc id=\"1\" lang=\"en\"><item>one</item>"
      "<item a=\"x\">t<b>wo</b></item><!-- note --><empty/><item>three &amp; four</item></doc>";
  // A document past libxml2's first input buffer (8 KB), which grows while
  // the text is handed over.
  const std::string long_doc = "<doc><p>" + std::string(12000, 'x') + "</p><q a=\"1\">y</q></doc>";
  // Called ahead of the loop, so that whatever it sets up is not counted as part of a load.
  init_xml_library();
  // Round 0 runs the filtered reader on the short document, round 1 the libxml2 reader on the same
  // one, and round 2 the libxml2 reader on the long one.
  for (int round = 0; round < 3; round++) {
    const bool libxml2 = round > 0;
    const std::string doc = round == 2 ? long_doc : short_doc;
    sweep(libxml2 ? "parse_str_xml2_xml_tree" : "parse_str_filtered_xml_tree",
          {[doc, libxml2]() -> void* {
             // Creating the tree is part of the load, so the earliest failure points hit this
             // call, and null is then the clean outcome.
             xml_tree* t = new_xml_tree();
             if (!t) return nullptr;
             int32_t ok = libxml2 ? parse_str_xml2_xml_tree(t, doc.c_str(), nullptr)
                                  : parse_str_filtered_xml_tree(t, doc.c_str(), nullptr);
             if (ok) return t;
             // A failed read leaves an empty tree.
             EXPECT_EQ(get_root_xml_tree(t), nullptr);
             // The tree was made by this lambda, and a failed parse leaves it to the caller;
             // without this call its blocks would show up as left allocated.
             free_xml_tree(t);
             return nullptr;
           },
           [](void* t) {
             d_string_holder out;
             xml_element* root = get_root_xml_tree((xml_tree*)t);
             // With no root nothing is formatted, and the text then differs from that of a
             // reference load that has one, so sweep reports the object as incomplete.
             if (root) format_xml_element(root, 0, out.s);
             return out.text();
           },
           [](void* t) { free_xml_tree((xml_tree*)t); }});
  }
}
