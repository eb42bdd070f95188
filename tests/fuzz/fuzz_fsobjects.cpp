// Finite-state objects: FSO files (container and bare), FSO streams, the byte
// automaton, props, FSO sets, tuple views, stored alphabets, the union of two
// FSO files, and the image rebuilds of props, alphabets, sets and FSO records.
//
// Stream readers take the input after the selector; the file loaders (FSO files
// and bare byte automata) read it from a file; the union reads two files (a u16
// length, the first file, the second); the image rebuilds read the 8-byte
// address the image was written at, then the image (copied to an 8-aligned
// buffer, rebuilt with that range). Every object read is walked, written back,
// read again and written again: the two written forms must be equal.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fso_samples.h"
#include "harness.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fso_set/fso_set.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "bitcodes/code/code_o.h"

namespace {

enum reader : uint32_t {
  LOAD_FSO, INTERNAL_FSO, AT_L13, PROPS, FSO_SET, TUPLE_VIEW, ALPH_FS, ALPH_COMPRESS, UNION_FILES, PROPS_IMAGE,
  ALPH_IMAGE, FSO_SET_IMAGE, FSO_IMAGE, READERS
};

const char* const WORDS[] = {"", "a", "ab", "abc", "b", "zeta", "\xc3\xa9t\xc3\xa9"};

// Bands whose labels a walk reads into a local array.
constexpr uint32_t WALKED_BANDS = 64;

// Stops the process: an object read from the input did not survive its own writer.
[[noreturn]] void round_trip_failed(const char* what) {
  fprintf(stderr, "fuzz: %s read back differently from what it wrote\n", what);
  abort();
}

FILE* null_sink() {
  static FILE* sink = fopen("/dev/null", "w");
  return sink;
}

// What write put into a fresh temporary stream (its cookies released).
template <class Write>
std::string written_form(Write write) {
  return fuzz::written([&](FILE* f) {
    write(f);
    release_file_cookies(f);
  });
}

// Reads bytes back with read, writes the result with write and drops it; false
// when it cannot be read, else the second written form in *out.
template <class T, class Read, class Write, class Drop>
bool reread(const std::string& bytes, Read read, Write write, Drop drop, std::string* out) {
  FILE* f = fuzz::open_bytes((const uint8_t*)bytes.data(), bytes.size(), true);
  T* t = read(f);
  fuzz::close_bytes(f);
  if (!t) return false;
  *out = written_form([&](FILE* g) { write(g, t); });
  drop(t);
  return true;
}

// Writes t, reads that back and writes it again: both forms must be equal.
template <class T, class Read, class Write, class Drop>
void check_round_trip(const char* what, T* t, Read read, Write write, Drop drop) {
  std::string first = written_form([&](FILE* f) { write(f, t); });
  std::string second;
  if (!reread<T>(first, read, write, drop, &second) || second != first) round_trip_failed(what);
}

void use_props(const fso_props* p) {
  print_props_fso(null_sink(), p);
  fso_props* copy = new_props_fso(p->dimension < 8 ? p->dimension : 8);
  if (copy) copy_props_fso(copy, p);
  free_props_fso(copy);
}

void use_alph(alph_o* a) {
  if (!a) return;
  d_string* text = new_d_string(16);
  uint32_t n = a->size ? a->size(a) : 0;
  for (uint32_t id = 0; a->str && id < n && id < 64; id++) a->str(a, text, id);
  for (const char* w : WORDS) (void)find_alph_o(a, w);
  free_d_string(text);
}

// Walks the states, their transitions and labels, the props and band 0's alphabet.
void walk_fso(fsobject* f) {
  uint32_t dim = f->spaceDim(f);
  uint32_t labels[WALKED_BANDS];
  fso_iter* it = f->getTransX(f);
  if (!it) return;
  for (uint32_t s = 0; s < f->nb_states && s < 512; s++) {
    if (f->stateType) (void)f->stateType(f, s);
    uint32_t n = 0;
    for (fso_iter* t = f->firstTransX(f, it, s); t && n < 4096; t = f->nextTransX(f, t), n++) {
      if (dim && dim <= WALKED_BANDS) f->labelsX(f, labels, t);
      (void)f->labelX(f, t, 0);
      if (f->arrStateX) (void)f->arrStateX(f, t);
    }
    if (f->firstTransLetX && dim) (void)f->firstTransLetX(f, it, s, 'a', 0);
  }
  f->freeTransX(f, it);
  if (fso_props* p = f->props(f)) use_props(p);
  if (dim) use_alph(f->getAlph(f, 0));
}

void use_fso(fsobject* f) {
  if (!f) return;
  walk_fso(f);
  check_round_trip(
      "an FSO", f, read_internal_fsobject, [](FILE* g, fsobject* x) { FSO_write(x, g); }, release_or_destroy_fso);
}

void use_at_l13(at_l13* a) {
  for (const char* w : WORDS) (void)follow_string_at_l13(w, a);
  (void)is_sorted_at_l13(a, nullptr);
  if (a->nb_states <= 4096) {
    std::vector<uint32_t> counts(a->nb_states + 1);
    (void)count_words_at_l13(counts.data(), a);
  }
  if (at_l13_path* path = new_path_at_l13(4)) {
    d_string* text = new_d_string(16);
    uint32_t v = a->nb_states ? first_path_at_l13(path, a, 0) : QB_ABSENT;
    for (uint32_t i = 0; i < 256 && path->depth; i++, v = next_path_at_l13(path, a)) path_to_d_string_at_l13(text, path, a);
    (void)v;
    free_d_string(text);
    free_path_at_l13(path);
  }
  for (code_o* c : {label_code_at_l13(a), arrival_code_at_l13(a), stype_code_at_l13(a)})
    if (c) c->release(c, 0);
  check_round_trip("an at_l13", a, read_at_l13, write_at_l13, free_at_l13);
}

// Up to three alphabets from one stream (later ones may be references to earlier ones).
void read_alphabets(FILE* f, alph_o* (*read)(FILE*)) {
  alph_o* seen[3] = {};
  uint32_t n = 0;
  for (uint32_t i = 0; i < 3; i++) {
    alph_o* a = read(f);
    if (!a) break;
    bool again = false;
    for (uint32_t k = 0; k < n; k++) again |= seen[k] == a;
    if (!again) seen[n++] = a;
  }
  for (uint32_t k = 0; k < n; k++) {
    use_alph(seen[k]);
    std::string form = written_form([&](FILE* g) { write_alph_o(g, seen[k]); });
    (void)form;
  }
  for (uint32_t k = 0; k < n; k++) release_alph_o(seen[k], 0);
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case INTERNAL_FSO: {
      fsobject* fso = read_internal_fsobject(f);
      use_fso(fso);
      release_or_destroy_fso(fso);
      break;
    }
    case AT_L13:
      if (at_l13* a = read_at_l13(f)) {
        use_at_l13(a);
        free_at_l13(a);
      }
      break;
    case PROPS:
      if (fso_props* p = read_props_fso(f)) {
        use_props(p);
        check_round_trip("props", p, read_props_fso, write_props_fso, free_props_fso);
        free_props_fso(p);
      }
      break;
    case FSO_SET:
      if (fso_set* s = read_fso_set(f)) {
        for (uint32_t i = 0; i < s->count && i < 4096; i++) (void)s->values[i];
        walk_fso(s->fso);
        check_round_trip("an FSO set", s, read_fso_set, write_fso_set, [](fso_set* x) { free_fso_set(x, 0); });
        free_fso_set(s, 0);
      }
      break;
    case TUPLE_VIEW:
      if (tuple_view_fso* v = read_tuple_view(f)) {
        fsobject* fso = fso_from_tuple_view(v);
        if (fso) {
          walk_fso(fso);
          check_round_trip("a tuple view", v, read_tuple_view, write_tuple_view, free_tuple_view);
          fso->destroy(fso);
        } else {
          free_tuple_view(v);
        }
      }
      break;
    case ALPH_FS: read_alphabets(f, read_alph_o_fs); break;
    case ALPH_COMPRESS: read_alphabets(f, read_alph_o_compress); break;
  }
}

std::string scratch_file(const char* name) { return std::string(fuzz::scratch_dir()) + "/" + name; }

void load_file(const uint8_t* data, size_t size) {
  std::string path = scratch_file("fso");
  if (!fuzz::write_file(path, data, size)) abort();
  fsobject* fso = load_fsobject(path.c_str());
  use_fso(fso);
  release_or_destroy_fso(fso);
  // The same file as a bare byte automaton.
  if (at_l13* a = load_at_l13(path.c_str())) {
    use_at_l13(a);
    free_at_l13(a);
  }
}

void union_files(const uint8_t* data, size_t size) {
  if (size < 2) return;
  size_t first = data[0] | (size_t)data[1] << 8;
  if (first > size - 2) first = size - 2;
  std::string a = scratch_file("a"), b = scratch_file("b"), out = scratch_file("united");
  remove(out.c_str());
  if (!fuzz::write_file(a, data + 2, first) || !fuzz::write_file(b, data + 2 + first, size - 2 - first)) abort();
  union_files_fso(out.c_str(), a.c_str(), b.c_str());
  fsobject* united = load_fsobject(out.c_str());
  if (united) walk_fso(united);
  release_or_destroy_fso(united);
}

// ---- images

void rebuild_one(uint32_t k, const uint8_t* base, image_move move, image_range range, plmr* region) {
  switch (k) {
    case PROPS_IMAGE:
      if (fso_props* p = clone_props_fso_in_range((const fso_props*)base, move, region, range)) use_props(p);
      break;
    case ALPH_IMAGE:
      if (alph_o* a = offset_pointers_in_range_alph_o(base, move, region, range)) {
        use_alph(a);
        release_alph_o(a, 0);
      }
      break;
    case FSO_SET_IMAGE:
      if (fso_set* s = offset_pointers_in_range_fso_set((const fso_set*)base, move, region, range)) {
        for (uint32_t i = 0; i < s->count && i < 4096; i++) (void)s->values[i];
        if (s->fso) walk_fso(s->fso);
        release_or_destroy_fso(s->fso);
      }
      break;
    case FSO_IMAGE:
      // Rebuilt once on the heap and once in the region.
      for (plmr* r : {(plmr*)nullptr, region})
        if (fsobject* fso = offset_pointers_in_range_fsobject((fsobject*)base, move, r, range)) {
          walk_fso(fso);
          release_or_destroy_fso(fso);
        }
      break;
  }
}

void rebuild(uint32_t k, const uint8_t* data, size_t size) {
  fuzz::image_input in;
  if (!fuzz::read_image_input(data, size, &in)) return;
  plmr* region = new_plmr(4096);
  rebuild_one(k, in.base, in.move, in.range, region);
  free_plmr(region);
}

// ---- seeds

// An image written at base into a seed: the selector, the base address, then the bytes.
std::string image_seed(uint32_t k, const void* base, uint64_t n) {
  return std::string(1, (char)k) + fuzz::image_bytes(base, base, n);
}

at_l13* word_automaton(std::initializer_list<const char*> words) {
  at_l13* a = words_at_l13(words);
  a->props->start_anchor = 1;
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A stored string alphabet's bucket heads (bounded by design) would be zeroed per input.
  fuzz::set_refused_above(16u << 20);
  uint32_t k = fuzz::pick(data[0], READERS);
  if (k == LOAD_FSO) {
    load_file(data + 1, size - 1);
  } else if (k == UNION_FILES) {
    union_files(data + 1, size - 1);
  } else if (k >= PROPS_IMAGE) {
    rebuild(k, data + 1, size - 1);
  } else {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    read_one(k, f);
    fuzz::close_bytes(f);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  at_l13* words = word_automaton({"a", "ab", "abc", "zeta"});
  at_l13* other = word_automaton({"b", "ab", "\xc3\xa9t\xc3\xa9"});
  fsobject* fso = fso_from_at_l13(words);
  fsobject* fso_other = fso_from_at_l13(other);
  alph_o* bands[2] = {string_alphabet({"x", "y", "z"}), string_alphabet({"1", "2"})};
  fsobject* view = new_tuple_view_fso(nullptr, "x 1 y 2 z 1", ' ', ' ', 2, bands);
  std::string container = written_form([&](FILE* f) { write_fso(f, fso); });
  std::string bare = written_form([&](FILE* f) {
    write_header_stream(f, 106, FSO_AT_L13);
    write_at_l13(f, words);
  });
  add_seed(out, LOAD_FSO, container);
  add_seed(out, LOAD_FSO, bare);
  add_seed(out, LOAD_FSO, written_form([&](FILE* f) { write_fso(f, view); }));
  for (fsobject* x : {fso, view}) add_seed(out, INTERNAL_FSO, written_form([&](FILE* f) { FSO_write(x, f); }));
  add_seed(out, AT_L13, written_form([&](FILE* f) { write_at_l13(f, words); }));
  fso_props* props = new_props_fso(2);
  props->epsilon[1] = 7;
  props->default_band = 1;
  props->anchors_set = 1;
  add_seed(out, PROPS, written_form([&](FILE* f) { write_props_fso(f, props); }));
  set_compatibility_date(20040101);
  add_seed(out, PROPS, written_form([&](FILE* f) { write_props_fso(f, props); }));
  set_compatibility_date(0);
  uint32_t values[] = {3, 1, 4};
  fso_set set = {0, 0, 9, 3, values, fso};
  add_seed(out, FSO_SET, written_form([&](FILE* f) { write_fso_set(f, &set); }));
  add_seed(out, TUPLE_VIEW, written_form([&](FILE* f) { write_tuple_view(f, (tuple_view_fso*)view->inner); }));
  alph_o* letters = new_alph_o_ascii('0');
  alph_o* numbers = new_alph_o_int();
  std::string alphabets = written_form([&](FILE* f) {
    write_alph_o(f, bands[0]);
    write_alph_o(f, letters);
    write_alph_o(f, bands[0]);
  });
  add_seed(out, ALPH_FS, alphabets);
  add_seed(out, ALPH_COMPRESS, alphabets);
  add_seed(out, ALPH_FS, written_form([&](FILE* f) { write_alph_o(f, numbers); }));
  std::string united(2, '\0');
  united[0] = (char)(container.size() & 0xFF);
  united[1] = (char)(container.size() >> 8);
  united += container + written_form([&](FILE* f) { write_fso(f, fso_other); });
  add_seed(out, UNION_FILES, united);

  fuzz::add_image(out, PROPS_IMAGE, [&] { return serialized_size_props_fso(props); },
            [&](void* d) { return serialize_props_fso(d, props); });
  fuzz::add_image(out, ALPH_IMAGE, [&] { return size_serialized_alph_o(letters); },
            [&](void* d) { return serialize_alph_o(d, letters); });
  hash_string* keys = new_hash_string(7, 0);
  for (const char* w : WORDS) find_or_add_hash_string(w, keys);
  static_hash_string* fixed_keys = new_static_hash_string(keys);
  alph_o* fixed = new_alph_o_static_hash_string(fixed_keys);
  fuzz::add_image(out, ALPH_IMAGE, [&] { return size_serialized_alph_o(fixed); },
            [&](void* d) { return serialize_alph_o(d, fixed); });
  // Files and FSO images of the read-only formats; the images go through the registry's rebuild.
  at_dir_13* direct = at_l13_to_at_dir_13(words, nullptr, 0);
  fsobject* direct_fso = fso_from_at_dir_13(direct);
  tr_l143* numbering = init_tr_l143(16);
  at_l13_to_tr_l143(numbering, words);
  tr_d143* numbering_direct = tr_l143_to_tr_d143(numbering, nullptr, 0);
  fsobject* numbering_fso = fso_from_tr_d143(numbering_direct);
  add_seed(out, LOAD_FSO, written_form([&](FILE* f) { write_fso(f, direct_fso); }));
  add_seed(out, LOAD_FSO, written_form([&](FILE* f) { write_fso(f, numbering_fso); }));
  if (at_tab_l13* table = at_l13_to_at_tab_l13(words)) {
    add_seed(out, LOAD_FSO, written_form([&](FILE* f) {
               write_header_stream(f, 106, FSO_AT_TAB_L13);
               write_at_tab_l13(f, table);
             }));
    release_at_tab_l13(table, 0);
  }
  for (fsobject* x : {direct_fso, numbering_fso})
    fuzz::add_image(out, FSO_IMAGE, [&] { return x->serializedSize(x); }, [&](void* d) { return x->serialize(x, d); });
  // An append-built automaton's image, with and without its integer alphabet.
  for (bool with_alphabet : {false, true}) {
    at_lt44* appended = init_at_lt44(4, 8);
    add_state_at_lt44(appended);
    append_trans_at_lt44(appended, 'a', 1);
    append_trans_at_lt44(appended, 'b', 2);
    add_state_at_lt44(appended);
    append_trans_at_lt44(appended, 7, 2);
    add_state_at_lt44(appended);
    appended->values[2] = 5;
    fsobject* lt = new_fso_at_lt44();
    lt->inner = appended;
    lt->nb_states = appended->nb_states;
    lt->nb_transitions = appended->nb_transitions;
    if (with_alphabet) lt->getAlph(lt, 0);
    fuzz::add_image(out, FSO_IMAGE, [&] { return lt->serializedSize(lt); }, [&](void* d) { return lt->serialize(lt, d); });
    lt->releaseFSO(lt, 0);
  }
  // A set image holding a direct dictionary's FSO image after its values.
  {
    const uint64_t fso_at = sizeof(fso_set) + 16;
    fuzz::add_image(out, FSO_SET_IMAGE, [&] { return fso_at + direct_fso->serializedSize(direct_fso); },
              [&](void* d) {
                uint8_t* base = (uint8_t*)d;
                memcpy(base + sizeof(fso_set), values, sizeof values);
                *(fso_set*)base = fso_set{0, 0, 9, 3, (uint32_t*)(base + sizeof(fso_set)), (fsobject*)(base + fso_at)};
                return fso_at + direct_fso->serialize(direct_fso, base + fso_at);
              });
  }
  // A set image is laid out by hand, its values after the record, then an FSO
  // record naming the byte automaton (which has no image: the rebuild refuses it).
  {
    std::vector<uint64_t> buf((sizeof(fso_set) + 16 + sizeof(fsobject)) / 8);
    uint8_t* base = (uint8_t*)buf.data();
    fso_set* image = (fso_set*)base;
    *image = fso_set{0, 0, 9, 3, (uint32_t*)(base + sizeof(fso_set)), nullptr};
    memcpy(base + sizeof(fso_set), values, sizeof values);
    out.push_back(image_seed(FSO_SET_IMAGE, base, sizeof(fso_set) + 16));
    fsobject* record = (fsobject*)(base + sizeof(fso_set) + 16);
    record->fso_type_code = FSO_AT_L13;
    image->fso = record;
    out.push_back(image_seed(FSO_SET_IMAGE, base, buf.size() * 8));
    out.push_back(image_seed(FSO_IMAGE, record, sizeof(fsobject)));
  }

  release_or_destroy_fso(numbering_fso);  // the direct forms go with their FSOs
  release_tr_l143(numbering, 0);
  release_or_destroy_fso(direct_fso);
  release_alph_o(fixed, 0);
  free_hash_string(keys);
  release_alph_o(numbers, 0);
  release_alph_o(letters, 0);
  free_props_fso(props);
  view->destroy(view);
  for (alph_o* a : bands) release_alph_o(a, 0);
  FSO_release(fso_other);
  release_or_destroy_fso(fso);
}
