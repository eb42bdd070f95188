// Readers of the multi-band automaton and the sequence and chained alphabets:
// mul_l4 stream forms, FSO streams of it, alp4 bodies, and stored alphabets
// through both alphabet readers. What reads is then walked, extended and
// written again.
#include "harness.h"
#include "record_check.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp4/alp4.h"
#include "automata/alp4/alph_chain.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_l4/mul_l4.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

enum reader : uint32_t { MUL_L4, FSO_STREAM, ALP4, ALPHABET, ALPHABET_COMPRESS, READERS };

const char* const TEXTS[] = {"", "a", "a/b", "/", "b//c/", "w3", "new"};

// Walks from state 0, breadth first, a bounded number of states, reading every slot a walker uses.
void walk_fso(fsobject* fso) {
  fso_iter* it = fso->getTransX(fso);
  if (!it) return;
  uint32_t d = fso->spaceDim(fso);
  uint32_t labels[64];
  uint32_t queue[256] = {0}, n = 1;
  for (uint32_t i = 0; i < n; i++) {
    (void)fso->stateType(fso, queue[i]);
    uint32_t v;
    for (void* c = fso->firstRho ? fso->firstRho(fso, &v, queue[i], 0) : nullptr; c; c = fso->nextRho(fso, &v, c)) {
    }
    for (fso_iter* t = fso->firstTransX(fso, it, queue[i]); t; t = fso->nextTransX(fso, t)) {
      if (d <= 64) fso->labelsX(fso, labels, t);
      if (n < 256) queue[n++] = fso->arrStateX(fso, t);
    }
  }
  fso->freeTransX(fso, it);
}

// Edits and writes the automaton again.
void use_fso(fsobject* fso) {
  walk_fso(fso);
  fuzz::check_fso(fso);
  uint32_t d = fso->spaceDim(fso);
  if (d && d <= 64 && fso->addState && fso->addTrans) {
    uint32_t labels[64] = {0};
    uint32_t s = fso->addState(fso);
    if (s) fso->addTrans(fso, 0, labels, s - 1);
  }
  if (fso->sortTrans) fso->sortTrans(fso);
  FILE* out = tmpfile();
  if (out && fso->write) {
    fso->write(fso, out);
    release_file_cookies(out);
  }
  if (out) fclose(out);
}

// A stored alphabet read back (its reader takes one reference, as after reading).
void drop_alphabet(alph_o* a) {
  add_ref_alph_o(a);
  release_alph_o(a, 0);
}

void use_alphabet(alph_o* a) {
  fuzz::check_record(a, read_alph_o_fs, write_alph_o, drop_alphabet);
  d_string* out = new_d_string(16);
  uint32_t size = a->size ? a->size(a) : 0;
  for (uint32_t id = 0; id < size && id < 4096; id++)
    if (a->str) a->str(a, out, id);
  for (const char* t : TEXTS) {
    if (a->find) (void)a->find(a, t, nullptr);
    if (a->add && a->type != ALPH_INT_WEIGHTS) (void)a->add(a, t);
  }
  FILE* f = tmpfile();
  if (f) {
    write_alph_o(f, a);
    release_file_cookies(f);
    fclose(f);
  }
  free_d_string(out);
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case MUL_L4:
      if (mul_l4* m = read_mul_l4(f)) {
        fuzz::check_record(
            m, read_mul_l4, [](FILE* g, mul_l4* x) { write_mul_l4(g, x); }, [](mul_l4* x) { release_mul_l4(x, 0); });
        if (fsobject* fso = fso_from_mul_l4(m)) {
          use_fso(fso);
          fso->releaseFSO(fso, 0);
        } else {
          release_mul_l4(m, 0);
        }
      }
      break;
    case FSO_STREAM:
      if (fsobject* fso = read_internal_fsobject(f)) {
        use_fso(fso);
        release_or_destroy_fso(fso);  // a view has no release slot
      }
      break;
    case ALP4:
      if (alp4* r = read_alp4(f)) {
        fuzz::check_record(r, read_alp4, write_alp4, [](alp4* x) { release_alp4(x, 0); });
        if (alph_o* a = init_alp4(r)) {
          use_alphabet(a);
          release_alph_o(a, 0);
        } else {
          release_alp4(r, 0);
        }
      }
      break;
    case ALPHABET:
    case ALPHABET_COMPRESS: {
      alph_o* a = k == ALPHABET ? read_alph_o_fs(f) : read_alph_o_compress(f);
      if (a) {
        add_ref_alph_o(a);
        use_alphabet(a);
        release_alph_o(a, 0);
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A stored string alphabet's bucket heads (bounded by design) would be zeroed per
  // input, for every member of a chained alphabet.
  fuzz::set_refused_above(16u << 20);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(fuzz::pick(data[0], READERS), f);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  // Two bands, a letter alphabet on band 0, rho values, equal labels to two arrivals.
  mul_l4* m = init_mul_l4(4, 2);
  for (int i = 0; i < 3; i++) adjust_to_size_mul_l4(m);
  const uint32_t ab[2] = {'a', 7}, bc[2] = {'b', 9};
  add_trans_mul_l4(m, 0, ab, 1);
  add_trans_mul_l4(m, 0, ab, 2);
  add_trans_mul_l4(m, 1, bc, 2);
  add_rho_mul_l4(m, 1, 1, 3);
  m->states[2].type = 4;
  m->alphs[0] = new_alph_o_ascii(0);
  add_ref_alph_o(m->alphs[0]);
  add_seed(out, MUL_L4, written([&](FILE* f) {
    write_mul_l4(f, m);
    release_file_cookies(f);
  }));
  fsobject* fso = fso_from_mul_l4(m);
  add_seed(out, FSO_STREAM, written([&](FILE* f) {
    fso->write(fso, f);
    release_file_cookies(f);
  }));

  alp4* r = new_alp4(4, nullptr, 1);
  alph_o* seq = init_alp4(r);
  for (const char* t : {"a/b", "/a", "b/a/", "c"}) seq->add(seq, t);
  add_seed(out, ALP4, written([&](FILE* f) {
    write_alp4(f, r);
    release_file_cookies(f);
  }));
  std::string stored_seq = written([&](FILE* f) {
    write_alph_o(f, seq);
    release_file_cookies(f);
  });
  add_seed(out, ALPHABET, stored_seq);
  add_seed(out, ALPHABET_COMPRESS, stored_seq);

  // A chain of a hash-string base and member, and a chain inside a chain.
  hash_string* t = new_hash_string(16, 0);
  enable_ids_hash_string(t);
  alph_o* base = new_alph_o_hash_string(t);
  base->add(base, "w3");
  hash_string* u = new_hash_string(16, 0);
  enable_ids_hash_string(u);
  alph_o* member = new_alph_o_hash_string(u);
  member->add(member, "x");
  alph_chain* c = new_alph_chain();
  set_base_alph_chain(c, base);
  append_alph_chain(c, member);
  alph_o* chain = init_alph_chain(c);
  alph_chain* outer = new_alph_chain();
  set_base_alph_chain(outer, nullptr);
  append_alph_chain(outer, chain);
  append_alph_chain(outer, seq);
  alph_o* nested = init_alph_chain(outer);
  for (alph_o* a : {chain, nested}) {
    add_seed(out, ALPHABET, written([&](FILE* f) {
      write_alph_o(f, a);
      release_file_cookies(f);
    }));
  }
  release_alph_o(nested, 0);  // the chains, their members and the sequence alphabet go with it
  fso->releaseFSO(fso, 0);
}
