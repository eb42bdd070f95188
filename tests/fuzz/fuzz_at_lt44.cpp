// at_lt44: its stored form, bare and inside FSO streams. What reads is walked
// through the iterator and handle slots, grown by a state and a pair, united
// with itself and written back.
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "base/stream/stream.h"

namespace {

// Feeds the input after its first byte to one of two readers, and that first byte also decides how
// the file is opened. Either way the automaton reaches use() inside an fsobject: a bare one is
// wrapped by hand, a stream one is built through the format registry. use() leaves the object to
// its caller, which releases it.
enum reader : uint32_t { STORED, FSO_STREAM, READERS };

void walk(fsobject* fso) {
  // One iterator serves all states, so it is freed only after the outer loop.
  fso_iter* it = fso->getTransX(fso);
  for (uint32_t s = 0; s < fso->nb_states; s++) {
    (void)fso->stateType(fso, s);
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t label;
      fso->labelsX(fso, &label, t);
      (void)fso->arrStateX(fso, t);
    }
  }
  fso->freeTransX(fso, it);
  char text[100];
  for (uint32_t h = fso->firstTrans(fso, 0); h; h = fso->nextTrans(fso, h)) fso->vlabel(text, fso, h, 0);
}

void use(fsobject* fso) {
  walk(fso);
  at_lt44* a = (at_lt44*)fso->inner;
  fuzz::check_record(a, read_at_lt44, write_at_lt44, [](at_lt44* x) { release_at_lt44(x, 0); });
  fuzz::check_fso(fso);
  // Reading the written form back gives a separate copy, so the union and the added state leave a,
  // which fso still wraps, unchanged.
  FILE* f = tmpfile();
  write_at_lt44(f, a);
  rewind(f);
  if (at_lt44* again = read_at_lt44(f)) {
    // A union needs two states and nothing into B's state 0: add a fresh pair of states.
    at_lt44* b = init_at_lt44(0, 0);
    add_state_at_lt44(b);
    append_trans_at_lt44(b, 7, 1);
    add_state_at_lt44(b);
    if (again->nb_states >= 2) union_at_lt44(again, b);
    add_state_at_lt44(again);
    append_trans_at_lt44(again, 1, 0);
    release_at_lt44(b, 0);
    release_at_lt44(again, 0);
  }
  close_file_cookies(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == STORED) {
    if (at_lt44* a = read_at_lt44(f)) {
      fsobject* fso = new_fso_at_lt44();
      fso->inner = a;
      a->refcount++;
      // walk() takes its bound from the wrapper, so the count must be copied before use().
      fso->nb_states = a->nb_states;
      use(fso);
      fso->releaseFSO(fso, 0);
    }
  } else {
    uint32_t type = 0;
    if (read_uint32_checked_stream(f, &type) && type == FSO_AT_LT44) {
      fsobject* fso = find_fso_format(type)->blank();
      if (fso && fso->read(fso, f)) use(fso);
      // Released whether or not the read succeeded.
      if (fso) fso->releaseFSO(fso, 0);
    }
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  at_lt44* a = init_at_lt44(2, 2);
  add_state_at_lt44(a);
  append_trans_at_lt44(a, 'a', 1);
  // The label is above 2^31 - 1, so it survives only as an unsigned 32-bit value. Both it and the
  // path 'a', 'b' end in state 2.
  append_trans_at_lt44(a, 3000000000u, 2);
  add_state_at_lt44(a);
  append_trans_at_lt44(a, 'b', 2);
  add_state_at_lt44(a);
  a->values[2] = 5;
  add_seed(out, STORED, written([&](FILE* f) { write_at_lt44(f, a); }));
  fsobject* fso = new_fso_at_lt44();
  fso->inner = a;
  fso->nb_states = a->nb_states;
  add_seed(out, FSO_STREAM, written([&](FILE* f) { fso->write(fso, f); }));
  fso->releaseFSO(fso, 0);
  // An automaton to which no state was added is a seed too.
  at_lt44* empty = init_at_lt44(0, 0);
  add_seed(out, STORED, written([&](FILE* f) { write_at_lt44(f, empty); }));
  release_at_lt44(empty, 0);
}
