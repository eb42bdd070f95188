// Readers of the compact automaton formats: the mul_dir_4, mul_hf, at_lt12,
// at_lt14, tr_lt113 and tr_lt114 stream forms, their FSO streams, and the
// image rebuilds of the four relocatable ones. For an image, the input after
// the selector is one byte choosing the format, the 8-byte address the image
// was written at, then the image. Whatever reads (or is rebuilt) is written,
// read back and written again, bare and as an FSO: both forms must be equal.
#include <string.h>

#include "at_l13_words.h"
#include "harness.h"
#include "record_check.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_lt12/at_lt12.h"
#include "automata/at_lt14/at_lt14.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "automata/mul_hf/mul_hf.h"
#include "automata/tr_lt113/letter_transducer_test_util.h"
#include "automata/tr_lt113/tr_lt113.h"
#include "automata/tr_lt114/tr_lt114.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// The first input byte selects one of two paths. Stream forms are opened as a FILE and go through
// read_one, most of them on to use, which round-trips the bare record, wraps it as an FSO, then
// walks and checks that. Images skip the FILE and go to rebuild_image, which relocates them in an
// aligned buffer and checks the result in the same way. fuzz_seeds builds its automata from one
// small word list and labels each seed with these enum values, so seeds and dispatch must keep the
// same numbering.
enum reader : uint32_t { MUL_DIR_4, MUL_HF, AT_LT12, AT_LT14, TR_LT113, TR_LT114, FSO_STREAM, IMAGE, READERS };
// The values form the second byte of an image input, reduced modulo IMAGE_KINDS, so reordering
// them changes what a stored input means.
enum image_kind : uint32_t { IMAGE_MUL_DIR_4, IMAGE_MUL_HF, IMAGE_TR_LT113, IMAGE_TR_LT114, IMAGE_KINDS };

// Walks an FSO from state 0, breadth first, a bounded number of states, and
// looks one label up in each.
void walk_fso(fsobject* fso) {
  fso_iter* it = fso->getTransX(fso);
  if (!it) return;
  // The queue starts with state 0 as its single entry. Visited states are not remembered, so a
  // cycle queues the same state again; the 256-entry cap is what ends the walk.
  uint32_t queue[256] = {0}, n = 1;
  for (uint32_t i = 0; i < n; i++) {
    (void)fso->stateType(fso, queue[i]);
    uint32_t steps = 0;
    // The step limit ends a transition list that is very long or loops back on itself. With the
    // queue cap, a walk takes at most 256 * 4096 = 1048576 steps.
    for (fso_iter* t = fso->firstTransX(fso, it, queue[i]); t && steps < 4096; t = fso->nextTransX(fso, t), steps++) {
      uint32_t labels[8];
      // A transition carries one label per dimension and the buffer holds 8, so labels of wider
      // objects are not fetched.
      if (fso->spaceDim(fso) <= 8) fso->labelsX(fso, labels, t);
      if (n < 256) queue[n++] = fso->arrStateX(fso, t);
    }
    // The lookup by label is optional, hence the test of the pointer. It reuses the iterator, so
    // it must come after the loop over the transitions has ended.
    if (fso->firstTransLetX && fso->firstTransLetX(fso, it, queue[i], 'a', 0))
      (void)fso->nextTransLetX(fso, it, 'a', 0);
  }
  fso->freeTransX(fso, it);
}

// Takes over inner. Once wrap succeeds the FSO owns it and releasing the FSO is enough; if wrap
// fails, inner is released here. Releasing both would free it twice.
template <class T, class Read, class Write, class Wrap, class Release>
void use(T* inner, Read read, Write write, Wrap wrap, Release release) {
  if (!inner) return;
  // The lambda adapts the two-argument release functions to the single argument passed here. inner
  // itself stays alive, since it is wrapped next.
  fuzz::check_record(inner, read, write, [&](T* x) { release(x, 0); });
  if (fsobject* fso = wrap(inner)) {
    walk_fso(fso);
    fuzz::check_fso(fso);
    fso->releaseFSO(fso, 0);
  } else {
    release(inner, 0);
  }
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case MUL_DIR_4: use(read_mul_dir_4(f), read_mul_dir_4, write_mul_dir_4, fso_from_mul_dir_4, release_mul_dir_4); break;
    case MUL_HF: use(read_mul_hf(f), read_mul_hf, write_mul_hf, fso_from_mul_hf, release_mul_hf); break;
    case AT_LT12:
      if (at_lt12* a = read_at_lt12(f)) {
        at_lt12_path* p = new_path_iterator_at_lt12(4);
        uint32_t count = 0;
        // A cyclic automaton has endlessly many paths, so the count stops the enumeration at 256
        // even if QB_ABSENT never comes.
        for (uint32_t v = first_path_at_lt12(p, a, 0, nullptr); v != QB_ABSENT && count < 256; count++)
          v = next_path_at_lt12(p, a);
        free_path_iterator_at_lt12(p);
        // The iterator is freed before the automaton changes. The new state and the loop on state
        // 0 labelled 'q' make the round trip in use cover an automaton that was read and then
        // extended.
        add_state_at_lt12(a);
        add_trans_at_lt12(a, 0, 'q', 0);
        use(a, read_at_lt12, write_at_lt12, fso_from_at_lt12, release_at_lt12);
      }
      break;
    case AT_LT14: use(read_at_lt14(f), read_at_lt14, write_at_lt14, fso_from_at_lt14, release_at_lt14); break;
    case TR_LT113: use(read_tr_lt113(f), read_tr_lt113, write_tr_lt113, fso_from_tr_lt113, release_tr_lt113); break;
    case TR_LT114: use(read_tr_lt114(f), read_tr_lt114, write_tr_lt114, fso_from_tr_lt114, release_tr_lt114); break;
    case FSO_STREAM:
      // This reader returns an FSO directly, so there is no bare record to check and use is not
      // needed.
      if (fsobject* fso = read_internal_fsobject(f)) {
        walk_fso(fso);
        fuzz::check_fso(fso);
        fso->releaseFSO(fso, 0);
      }
      break;
  }
}

void rebuild_image(const uint8_t* data, size_t size) {
  // One kind byte and eight address bytes come before the image; an image of length zero is still
  // passed on.
  if (size < 9) return;
  uint32_t kind = data[0] % IMAGE_KINDS;
  uint64_t recorded = 0;
  // The address is stored lowest byte first, so bytes 10 20 followed by zeros (hex) give 0x2010.
  // The cast comes before the shift because shifting an int by 32 or more is undefined.
  for (int i = 0; i < 8; i++) recorded |= (uint64_t)data[1 + i] << (8 * i);
  size_t n = size - 9;
  // Words of 64 bits give the image 8-byte alignment, which the input bytes need not have. The
  // extra word covers the remainder and keeps the buffer non-empty: n = 17 gives 3 words, n = 0
  // gives 1.
  std::vector<uint64_t> buf(n / 8 + 1);
  memcpy(buf.data(), data + 9, n);
  const uint8_t* base = (const uint8_t*)buf.data();
  image_move move = image_move_between((const void*)(uintptr_t)recorded, base);
  // The range ends at the last input byte, not at the end of the buffer, which is 1 to 8 bytes
  // longer.
  image_range range{base, base + n};
  fsobject* image = (fsobject*)buf.data();
  plmr* region = new_plmr(4096);
  // The rebuild runs once without a region and once with one, so both ways of allocating are
  // exercised.
  for (plmr* r : {(plmr*)nullptr, region}) {
    fsobject* fso = nullptr;
    switch (kind) {
      case IMAGE_MUL_DIR_4: fso = offset_pointers_fso_in_range_mul_dir_4(image, move, r, range); break;
      // This rebuild takes no region, so it runs only in the pass where r is null.
      case IMAGE_MUL_HF: fso = r ? nullptr : offset_pointers_fso_in_range_mul_hf(image, move, range); break;
      case IMAGE_TR_LT113: fso = fso_from_image_in_range_tr_lt113(image, move, r, range); break;
      case IMAGE_TR_LT114: fso = fso_from_image_in_range_tr_lt114(image, move, r, range); break;
    }
    if (fso) {
      walk_fso(fso);
      fuzz::check_fso(fso);
      fso->releaseFSO(fso, 0);
    }
  }
  // Freed after the loop, because an FSO rebuilt with the region must be released first.
  free_plmr(region);
}

void add_image(std::vector<std::string>& out, uint32_t kind, fsobject* fso) {
  uint64_t n = fso->serializedSize(fso);
  // The size is rounded up with room to spare: 20 bytes get 4 words, or 32 bytes. Only the count
  // that serialize returns goes into the seed, and 0 means no seed.
  std::vector<uint64_t> buf(n / 8 + 2);
  uint64_t used = fso->serialize(fso, buf.data());
  if (!used) return;
  std::string head(1, (char)IMAGE);
  head += (char)kind;
  // Records the address of the buffer just serialized into, lowest byte first as rebuild_image
  // reads it. It can differ from run to run, which the move computed there allows for.
  for (int i = 0; i < 8; i++) head += (char)((uint64_t)(uintptr_t)buf.data() >> (8 * i));
  out.push_back(head + std::string((const char*)buf.data(), used));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  if (k == IMAGE) {
    rebuild_image(data + 1, size - 1);
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(k, f);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  at_l13* a = init_at_l13(16);
  // The FSO made below takes one reference. This second one keeps the automaton usable until its
  // own release at the end.
  a->refcount++;
  for (const char* w : {"ab", "abc", "b", "cat"}) add_word_at_l13(a, w, 3);
  add_word_at_l13(a, "dog", 300);
  fsobject* source = fso_from_at_l13(a);

  // The positions matter: the casts of inner below rely on 0 to 4 being mul_dir_4, mul_hf,
  // at_lt14, tr_lt113 and tr_lt114.
  fsobject* made[] = {
      fso_from_mul_dir_4(fso_to_mul_dir_4(source, 0)),
      fso_from_mul_hf(at_l13_to_mul_hf(a)),
      fso_from_at_lt14(fso_to_at_lt14(source)),
      fso_from_tr_lt113(letter_test::tr_lt113_of(a)),
      fso_from_tr_lt114(letter_test::tr_lt114_of(a)),
  };
  add_seed(out, MUL_DIR_4, written([&](FILE* f) {
    write_mul_dir_4(f, (mul_dir_4*)made[0]->inner);
    release_file_cookies(f);
  }));
  add_seed(out, MUL_HF, written([&](FILE* f) {
    write_mul_hf(f, (mul_hf*)made[1]->inner);
    release_file_cookies(f);
  }));
  add_seed(out, AT_LT14, written([&](FILE* f) { write_at_lt14(f, (at_lt14*)made[2]->inner); }));
  add_seed(out, TR_LT113, written([&](FILE* f) { write_tr_lt113(f, (tr_lt113*)made[3]->inner); }));
  add_seed(out, TR_LT114, written([&](FILE* f) { write_tr_lt114(f, (tr_lt114*)made[4]->inner); }));
  for (fsobject* fso : made)
    add_seed(out, FSO_STREAM, written([&](FILE* f) {
      fso->write(fso, f);
      release_file_cookies(f);
    }));
  // made[2], the at_lt14, is left out because it has no image kind.
  add_image(out, IMAGE_MUL_DIR_4, made[0]);
  add_image(out, IMAGE_MUL_HF, made[1]);
  add_image(out, IMAGE_TR_LT113, made[3]);
  add_image(out, IMAGE_TR_LT114, made[4]);

  // A small at_lt12 of the same words (its kinds 2 and 0).
  for (uint32_t kind : {AT_LT12_INTS, AT_LT12_BYTES}) {
    at_lt12* t = init_at_lt12(kind);
    // All states are added before any transition, since a transition may lead to a state with a
    // higher number.
    for (uint32_t s = 0; s < a->nb_states; s++) add_state_at_lt12(t);
    for (uint32_t s = 0; s < a->nb_states; s++) {
      for (at_l13_trans* x = a->states[s].first; x; x = x->next)
        add_trans_at_lt12(t, s, label_of_trans_at_l13(x->word), arr_state_of_trans_at_l13(x->word));
      if (kind == AT_LT12_INTS) set_int_value_at_lt12(t, s, (int32_t)a->states[s].value);
      else t->state_bytes[s] = (uint8_t)a->states[s].value;
    }
    // Small capacities keep the seed (written at full capacity) short; the arrays hold more.
    t->state_capacity = t->word_capacity = t->byte_capacity = 32;
    t->entry_capacity = 64;
    if (kind == AT_LT12_INTS) t->int_capacity = 32;
    add_seed(out, AT_LT12, written([&](FILE* f) { write_at_lt12(f, t); }));
    release_at_lt12(t, 0);
  }

  for (fsobject* fso : made) fso->releaseFSO(fso, 0);
  source->releaseFSO(source, 0);
  release_at_l13(a, 0);
}
