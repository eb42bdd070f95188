// Hash tables and string maps read from streams (and a saved string map read
// from its file), each then asked what a caller would ask of it, then written,
// read back and written again: both forms must be equal.
#include <string.h>

#include "harness.h"
#include "record_check.h"
#include "containers/alphabet/alph_o.h"
#include "containers/frozen_hash/g_hash.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "containers/string_map/string_map.h"
#include "containers/tree/path_table.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

using fuzz::check_record;

// The first input byte is reduced to one of these by fuzz::pick, and fuzz_seeds tags its seeds
// with the same values. READERS is the bound passed to pick, so it has to stay last; a new reader
// goes before it and needs a case in read_one and a seed.
enum reader : uint32_t {
  HASH_STRING, HASH_LONG, HASH_LSET, ALPH_O, PATH_TABLE, STATIC_HASH_LONG, STATIC_HASH_STRING, G_HASH_LONG,
  G_HASH_STRING, ML_HASH_STRING, STRING_MAP, READERS
};

// The same keys fill the string-keyed seed tables and are looked up in read_one, so an input close
// to a seed gives hits, and a mutated one gives misses too.
const char* const KEYS[] = {"a", "l", "w", "zeta", "", "/x/y", "key of some length"};

// The callbacks ignore the entry they are handed: what is exercised is the walk that reaches it.
int32_t visit(const uint8_t*, uint32_t, uint32_t, void*) { return 1; }
int32_t visit_static(const char*, uint32_t, uint32_t, void*) { return 1; }

// Looks each key up by hash and again by scan, then turns ids back into keys and walks the table.
// The table is only queried here; the caller still owns it.
void ask_hash_string(hash_string* t) {
  d_string* out = new_d_string(8);
  for (const char* k : KEYS) {
    (void)find_hash_string(k, t);
    (void)find_id_by_scan_hash_string(k, t);
  }
  // The count belongs to a table built from input, so the cap of 4096 limits the time one input
  // can take. The same cap is used for the other id loops below.
  for (uint32_t id = 0; id < t->count && id < 4096; id++) get_key_hash_string(out, id, t);
  foreach_hash_string(t, visit, nullptr);
  free_d_string(out);
}

// The file a map saves to.
std::string saved(string_map* m, const std::string& path) {
  // The library saves to a path, not to a stream, so the bytes are fetched back from the file. A
  // file that cannot be opened gives an empty string.
  save_string_map(m, path.c_str());
  std::string bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
  }
  return bytes;
}

// Saved, loaded back and saved again: the same file.
void check_saved_map(string_map* m) {
  std::string path = std::string(fuzz::scratch_dir()) + "/saved";
  // Both saves go to one path, so the first form has to be held in memory before the second save
  // replaces the file.
  std::string first = saved(m, path);
  string_map* back = load_string_map(path.c_str());
  // The lines below use back without another test, so they rely on fault not returning.
  if (!back) fuzz::fault("a saved string map does not load");
  std::string second = saved(back, path);
  release_string_map(back, 0);
  if (second != first) fuzz::fault("a string map loaded back saves differently");
}

// Runs one reader and takes over f, which is closed on each way out. The string map loader wants a
// path, so that case uses data and size, which are the same bytes that f delivers; the other cases
// read f. A null from a reader means the input was refused, and nothing more is asked.
void read_one(uint32_t k, FILE* f, const uint8_t* data, size_t size) {
  switch (k) {
    case HASH_STRING:
      if (hash_string* t = read_hash_string(f)) {
        ask_hash_string(t);
        // check_record is given the reader, writer and free function so that it can make and drop
        // its own copy. The record passed in stays with this function, which frees it afterwards.
        check_record(t, read_hash_string, write_hash_string, free_hash_string);
        free_hash_string(t);
      }
      break;
    case HASH_LONG:
      if (hash_long* t = read_hash_long(f)) {
        int_array* keys = new_int_array(4);
        // The seeded table holds the multiples of 37 from 0 to 296, so in this range 0 and 37 hit
        // and the other keys miss.
        for (uint32_t key = 0; key < 64; key++) (void)find_hash_long(key, t);
        get_keys_hash_long(keys, t);
        free_array(keys);
        check_record(t, read_hash_long, write_hash_long, free_hash_long);
        free_hash_long(t);
      }
      break;
    case HASH_LSET:
      if (hash_lset* t = read_hash_lset(f)) {
        // A set ends at 100000001, so rows shorter than four cells are fine: the zeros that pad
        // them lie after the end mark. The first two rows are the sets of the seed, and the last
        // is an empty set.
        const uint32_t lists[][4] = {{1, 2, 100000001}, {7, 100000001}, {100000001}};
        for (const uint32_t* l : lists) (void)find_set_hash_lset(t, l);
        int_array* a = new_int_array(4);
        for (uint32_t id = 0; id < t->set_count && id < 4096; id++) get_set_hash_lset(a, t, id);
        free_array(a);
        check_record(t, read_hash_lset, write_hash_lset, free_hash_lset);
        free_hash_lset(t);
      }
      break;
    case ALPH_O: {
      // A stream may hold a definition and then references to it: one object.
      alph_o* seen[4] = {};
      uint32_t n = 0;
      for (uint32_t i = 0; i < 4; i++) {
        alph_o* a = read_alph_o(f);
        if (!a) break;
        bool known = false;
        // Each distinct object is released once below, so a pointer that comes back must not be
        // entered twice. For a stream with one definition and one reference, the second read finds
        // seen[0] and n stays 1.
        for (uint32_t j = 0; j < n; j++) known |= seen[j] == a;
        if (!known) seen[n++] = a;
      }
      d_string* out = new_d_string(8);
      for (uint32_t j = 0; j < n; j++) {
        for (const char* key : KEYS) (void)find_alph_o(seen[j], key);
        for (uint32_t id = 0; id < 8; id++) str_alph_o(seen[j], out, id);
        // The release functions that take a second argument are wrapped, since check_record calls
        // with the record alone.
        check_record(seen[j], read_alph_o, write_alph_o, [](alph_o* x) { release_alph_o(x, 0); });
      }
      free_d_string(out);
      // The stream's cookies name these objects until it closes.
      fuzz::close_bytes(f);
      for (uint32_t j = 0; j < n; j++) release_alph_o(seen[j], 0);
      // A break would reach the shared close after the switch and close f a second time.
      return;
    }
    case PATH_TABLE:
      if (path_table* t = read_path_table(f)) {
        for (uint32_t id = 0; id < t->count && id < 4096; id++) {
          (void)get_path_path_table(t, id);
          (void)get_basename_string_table(t, id);
          // With at most 64 children for each of at most 4096 ids, one input makes no more than
          // 262144 child lookups, whatever counts the table reports.
          for (uint32_t j = 0, n = get_child_count_path_table(t, id); j < n && j < 64; j++)
            (void)get_child_path_table(t, id, j);
        }
        check_record(t, read_path_table, write_path_table, [](path_table* x) { free_path_table(x, 0); });
        free_path_table(t, 0);
      }
      break;
    case STATIC_HASH_LONG:
      if (static_hash_long* t = read_static_hash_long(f)) {
        int_array* keys = new_int_array(4);
        for (uint32_t key = 0; key < 64; key++) (void)find_static_hash_long(key, t);
        get_keys_static_hash_long(keys, t);
        free_array(keys);
        check_record(t, read_static_hash_long, write_static_hash_long,
                     [](static_hash_long* x) { release_static_hash_long(x, 0); });
        release_static_hash_long(t, 0);
      }
      break;
    case STATIC_HASH_STRING:
      if (static_hash_string* t = read_static_hash_string(f)) {
        d_string* out = new_d_string(8);
        for (const char* key : KEYS) {
          (void)find_static_hash_string(key, t);
          get_svalue_static_hash_string(out, key, t);
        }
        // Sixteen fixed ids are more than the seven keys of a seeded table, so some of them name
        // no key and the failing lookup is exercised as well.
        for (uint32_t id = 0; id < 16; id++) {
          get_key_static_hash_string(out, id, t);
          find_key_of_value_static_hash_string(out, id, t);
        }
        for_each_static_hash_string(t, visit_static, nullptr);
        free_d_string(out);
        check_record(t, read_static_hash_string, write_static_hash_string,
                     [](static_hash_string* x) { release_static_hash_string(x, 0); });
        release_static_hash_string(t, 0);
      }
      break;
    case G_HASH_LONG:
      if (g_hash_long* h = read_g_hash_long(f)) {
        // The seeds hold 0, 3, 6, 9 and 12, so this range mixes hits and misses, on both the
        // frozen and the unfrozen form.
        for (uint32_t key = 0; key < 64; key++) (void)find_g_hash_long(key, h);
        check_record(h, read_g_hash_long, write_g_hash_long, free_g_hash_long);
        free_g_hash_long(h);
      }
      break;
    case G_HASH_STRING:
      if (g_hash_string* h = read_g_hash_string(f)) {
        for (const char* key : KEYS) (void)find_g_hash_string(key, h);
        check_record(h, read_g_hash_string, write_g_hash_string, [](g_hash_string* x) { release_g_hash_string(x, 0); });
        release_g_hash_string(h, 0);
      }
      break;
    case ML_HASH_STRING:
      if (ml_hash_string* t = read_ml_hash_string(f)) {
        for (const char* key : KEYS) (void)find_ml_hash_string(t, key);
        // This writer takes the table first and the stream second, the reverse of the others, so
        // the lambda swaps the arguments into the order check_record uses.
        check_record(
            t, read_ml_hash_string, [](FILE* g, ml_hash_string* x) { write_ml_hash_string(x, g); }, free_ml_hash_string);
        free_ml_hash_string(t);
      }
      break;
    case STRING_MAP: {
      // The name differs from the "/saved" that check_saved_map writes, so the input file is not
      // overwritten while its map is in use.
      std::string path = std::string(fuzz::scratch_dir()) + "/map";
      if (!fuzz::write_file(path, data, size)) break;
      if (string_map* m = load_string_map(path.c_str())) {
        d_string* key = new_d_string(8);
        d_string* value = new_d_string(8);
        for (const char* k : KEYS) (void)find_value_string_map(k, m);
        for (uint32_t i = 0; i < m->count && i < 4096; i++) get_pair_string_map(key, value, m, i);
        free_d_string(key);
        free_d_string(value);
        check_saved_map(m);
        release_string_map(m, 0);
      }
      break;
    }
  }
  fuzz::close_bytes(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Bucket heads of a stored bucket count are made before any entry arrives; a
  // few hundred MB of them, zeroed per input, took over ten seconds an input on
  // a loaded machine. Tables that large take the no-memory path instead.
  fuzz::set_refused_above(32u << 20);
  // The first byte serves twice: it also decides, through regular_file, what kind of stream
  // carries the rest.
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  // read_one closes f, so there is no close here.
  read_one(fuzz::pick(data[0], READERS), f, data + 1, size - 1);
  return 0;
}

// Builds a small live structure for each reader and stores it with the library's own writer, so
// that mutation starts from forms the readers know. The structures are kept to the end because
// some are sources for later ones: hl for shl, and hs for a static string table.
void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  hash_string* hs = new_hash_string(11, 0);
  enable_ids_hash_string(hs);
  for (const char* k : KEYS) find_or_add_hash_string(k, hs);
  add_seed(out, HASH_STRING, written([&](FILE* f) { write_hash_string(f, hs); }));
  hash_long* hl = new_hash_long(7);
  for (uint32_t k = 0; k < 9; k++) set_hash_long(hl, k * 37, k);
  add_seed(out, HASH_LONG, written([&](FILE* f) { write_hash_long(f, hl); }));
  hash_lset* ls = new_hash_lset(8, 64);
  const uint32_t s1[] = {1, 2, 100000001}, s2[] = {7, 100000001};
  add_set_hash_lset(ls, s1);
  add_set_hash_lset(ls, s2);
  add_seed(out, HASH_LSET, written([&](FILE* f) { write_hash_lset(f, ls); }));
  {
    // A table holding exactly M sets, as one whose doubling failed is saved.
    const uint32_t words[] = {106, 9002, 4, 8, 4, 1, 1, 1, 2, 1, 3, 1, 4};
    std::string form;
    // Each word is laid out low byte first: 9002, which is 0x232A, becomes 2A 23 00 00.
    for (uint32_t w : words)
      for (int k = 0; k < 4; k++) form.push_back((char)(w >> (8 * k)));
    add_seed(out, HASH_LSET, form);
  }
  // This table is handed to alph and is not freed here on its own. hs cannot stand in for it,
  // since hs is used again below and freed at the end.
  hash_string* for_alph = new_hash_string(5, 0);
  enable_ids_hash_string(for_alph);
  for (const char* k : KEYS) find_or_add_hash_string(k, for_alph);
  alph_o* alph = new_alph_o_hash_string(for_alph);
  // Writing the same alphabet twice to one stream seeds the repeated-object path that the ALPH_O
  // case tests for.
  add_seed(out, ALPH_O, written([&](FILE* f) {
             write_alph_o(f, alph);
             write_alph_o(f, alph);
             release_file_cookies(f);
           }));
  path_table* pt = new_path_table();
  // Two of the paths share the parent /a, which gives the child loop in read_one a node with more
  // than one child.
  for (const char* p : {"/a/b", "/a/c", "/d"}) add_path_path_table(pt, p);
  add_seed(out, PATH_TABLE, written([&](FILE* f) { write_path_table(f, pt); }));
  static_hash_long* shl = new_static_hash_long(hl);
  add_seed(out, STATIC_HASH_LONG, written([&](FILE* f) { write_static_hash_long(f, shl); }));
  hash_string* with_values = new_hash_string(7, 1);
  for (const char* k : KEYS) set_svalue_hash_string(with_values, k, "value");
  // One source was filled with plain keys and the other with string values, so the value lookups
  // in read_one meet both kinds of table.
  for (hash_string* source : {hs, with_values}) {
    static_hash_string* shs = new_static_hash_string(source);
    add_seed(out, STATIC_HASH_STRING, written([&](FILE* f) { write_static_hash_string(f, shs); }));
    release_static_hash_string(shs, 0);
  }
  for (bool frozen : {false, true}) {
    g_hash_long* gl = new_g_hash_long(7);
    for (uint32_t k = 0; k < 5; k++) set_g_hash_long(gl, k * 3, k);
    // Freezing comes after the last key is set, so both passes store the same entries and differ
    // only in form.
    if (frozen) freeze_g_hash_long(gl);
    add_seed(out, G_HASH_LONG, written([&](FILE* f) { write_g_hash_long(f, gl); }));
    free_g_hash_long(gl);
    g_hash_string* gs = new_g_hash_string(7, 0);
    for (const char* k : KEYS) set_g_hash_string(gs, k, 3);
    if (frozen) freeze_g_hash_string(gs);
    add_seed(out, G_HASH_STRING, written([&](FILE* f) { write_g_hash_string(f, gs); }));
    release_g_hash_string(gs, 0);
  }
  ml_hash_string* ml = new_ml_hash_string();
  for (const char* k : KEYS) add_ml_hash_string(ml, k, strlen(k), 0);
  add_seed(out, ML_HASH_STRING, written([&](FILE* f) { write_ml_hash_string(ml, f); }));
  string_map* sm = new_string_map();
  set_value_string_map(sm, "key", "value");
  set_value_string_map(sm, "other", "");
  std::string path = std::string(fuzz::scratch_dir()) + "/seed-map";
  save_string_map(sm, path.c_str());
  FILE* saved = fopen(path.c_str(), "rb");
  add_seed(out, STRING_MAP, written([&](FILE* f) {
             // An int, not a char, so that a 0xFF byte in the file is not taken for EOF. If the
             // file did not open, the loop copies nothing.
             int c;
             while (saved && (c = getc(saved)) != EOF) putc(c, f);
           }));
  if (saved) fclose(saved);

  // Released in the reverse order of creation, so a structure goes before the one it was built
  // from, as shl does before hl.
  release_string_map(sm, 0);
  free_ml_hash_string(ml);
  free_hash_string(with_values);
  release_static_hash_long(shl, 0);
  free_path_table(pt, 0);
  release_alph_o(alph, 0);
  free_hash_lset(ls);
  free_hash_long(hl);
  free_hash_string(hs);
}
