// Readers of the lazy finite-state objects' recipes (determinized, union, intersection)
// through the FSO stream reader. What reads is walked, named, reset and
// written again.
#include "harness.h"
#include "record_check.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fso_lazy/fso_dyn_union.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Walks from state 0, breadth first, a bounded number of states.
void walk_fso(fsobject* fso) {
  // One iterator serves the whole walk; firstTransX points it at the next state.
  fso_iter* it = fso->getTransX(fso);
  if (!it) return;
  uint32_t d = fso->spaceDim(fso);
  uint32_t labels[64];
  // State 0 is queued from the start, hence n = 1. No visited set is kept, so a state can be
  // queued again: a loop on state 0 fills the queue with zeros and the walk still ends after 256
  // entries.
  uint32_t queue[256] = {0}, n = 1;
  for (uint32_t i = 0; i < n; i++) {
    (void)fso->stateType(fso, queue[i]);
    for (fso_iter* t = fso->firstTransX(fso, it, queue[i]); t; t = fso->nextTransX(fso, t)) {
      // labels has room for 64 entries, so wider automata are walked without reading labels.
      if (d <= 64) fso->labelsX(fso, labels, t);
      if (n < 256) queue[n++] = fso->arrStateX(fso, t);
    }
  }
  fso->freeTransX(fso, it);
}

// Checks and walks the automaton, then does so again after resetDyn, so that states are also asked
// for after a reset. The slots stateName, resetDyn and write may be null and are tested first.
void use_fso(fsobject* fso) {
  fuzz::check_fso(fso);
  walk_fso(fso);
  if (fso->stateName) {
    d_string* name = new_d_string(16);
    fso->stateName(fso, name, 0);
    fso->stateName(fso, name, 1);
    free_d_string(name);
  }
  if (fso->resetDyn) fso->resetDyn(fso);
  walk_fso(fso);
  // What a walk built is not part of the stored recipe.
  fuzz::check_fso(fso);
  FILE* out = tmpfile();
  if (out && fso->write) {
    fso->write(fso, out);
    // Done while the stream is still open, as the call needs it.
    release_file_cookies(out);
  }
  if (out) fclose(out);
}

// A byte automaton accepting word with value.
fsobject* word_fso(alph_o* a, const char* word, uint32_t value) {
  // Builds a chain: "ab" with 3 gives three states joined by a and b, and the last one gets type
  // 3. An empty word would put the value on the start state.
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  uint32_t s = f->addState(f);
  for (const char* c = word; *c; c++) {
    uint32_t t = f->addState(f);
    // The cast keeps bytes above 127 from being sign-extended into huge labels.
    uint32_t label = (uint8_t)*c;
    f->addTrans(f, s, &label, t);
    s = t;
  }
  f->setStateType(f, s, value);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (fsobject* fso = read_internal_fsobject(f)) {
    use_fso(fso);
    release_or_destroy_fso(fso);  // a view has no release slot
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  alph_o* a = new_alph_o_ascii(0);
  add_ref_alph_o(a);
  fsobject* x = word_fso(a, "ab", 3);
  fsobject* y = word_fso(a, "ac", 7);
  std::string body = written([&](FILE* s) { x->write(x, s); });
  for (uint32_t access : {0u, 1u, 100000000u}) {
    std::string det = written([&](FILE* s) {
      write_uint32_stream(s, FSO_LAZY_DETERMINIZATION);
      write_uint32_stream(s, 2);
      write_uint32_stream(s, 10);
      write_uint32_stream(s, access);
      // With access 0 the header is four words; otherwise a pair follows, making six.
      if (access) {
        write_uint32_stream(s, 1);
        write_uint32_stream(s, 0);
      }
    });
    add_seed(out, 0, det + body);
  }
  // In the intersection recipe both operands come right after the tag and the numbers follow; in
  // the determinization recipe the operand comes last.
  std::string both = body + written([&](FILE* s) { y->write(y, s); });
  for (uint32_t bands : {1u, 2u}) {
    add_seed(out, 0, written([&](FILE* s) {
      write_uint32_stream(s, FSO_LAZY_INTERSECTION);
      fwrite(both.data(), 1, both.size(), s);
      // The sixth word grows with bands: 3 for one band, 5 for two, and the second band adds the
      // pair written below.
      for (uint32_t w : {2u, 10u, 1u, 0u, 0u, 2 * bands + 1, 0u, 0u}) write_uint32_stream(s, w);
      if (bands == 2) {
        write_uint32_stream(s, 1);
        write_uint32_stream(s, 0);
      }
      write_uint32_stream(s, 100000001);
    }));
  }
  // The union gets its own reference to x and y, so both are still usable here until their release
  // at the end.
  x->refcount++;
  y->refcount++;
  if (fsobject* u = new_dyn_union_fso(x, y, 1)) {
    add_seed(out, 0, written([&](FILE* s) { u->write(u, s); }));
    u->releaseFSO(u, 0);
  }
  x->releaseFSO(x, 0);
  y->releaseFSO(y, 0);
  release_alph_o(a, 0);
}
