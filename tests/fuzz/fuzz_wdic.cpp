// Paradigm and word dictionaries: the stored forms (reader 0 the paradigm
// dictionary, reader 1 the word dictionary). What reads is used: forms built
// for every paradigm with and without weights, a lattice over sample tokens
// (word dictionaries), then written, read back and written again: both forms
// must be equal whenever the written form reads back.
#include <stdlib.h>

#include <string>
#include <vector>

#include "harness.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/mrph_dic/mrph_dic_test_util.h"
#include "morphology/wdic/wdic.h"
#include "morphology/wdic/wdic_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

const char* const LEMMAS[] = {"dog", "a", "", "walking"};

[[noreturn]] void fault(const char* what) {
  fprintf(stderr, "fuzz: %s\n", what);
  abort();
}

void build_every_paradigm(mrph_dic* d) {
  at_lt44* a = init_at_lt44(10, 10);
  int_array* w = new_int_array(10);
  uint32_t n = d->nb_paradigms < 64 ? d->nb_paradigms : 64;
  for (uint32_t p = 0; p <= n; p++) {
    for (const char* lemma : LEMMAS) {
      (void)mcode_at_lt44_mrph_dic(a, p == n ? QB_ABSENT : p, lemma, d, nullptr);
      clear_int_array(w);
      (void)mcode_at_lt44_and_weights_mrph_dic(a, w, p == n ? QB_ABSENT : p, lemma, d, nullptr);
    }
  }
  free_array(w);
  release_at_lt44(a, 0);
}

void lattice_over_samples(wdic* d) {
  if (!d->paradigms || !d->paradigms->alph) return;
  mrph_scratch_pool* pool = new_mrph_scratch_pool();
  token_list* list = new_token_list();
  case_semantic* cs = d->tokenizer && d->tokenizer->get_case_semantic ? d->tokenizer->get_case_semantic(d->tokenizer)
                                                                       : nullptr;
  const char* texts[] = {"walk", "Runs", "IBM", "1999", "/", "ice-run"};
  uint32_t classes[] = {QB_ABSENT, QB_ABSENT, QB_ABSENT, 3, 4, QB_ABSENT};
  for (int i = 0; i < 6; i++) {
    tkzo_state* t = add_token_with_text_token_list(list, d->tokenizer, cs, texts[i], 0, 1, 0, 0);
    if (!t) continue;
    if (classes[i] != QB_ABSENT) t->case_class = classes[i];
    t->hyphenated = i == 5;
  }
  fsobject* lattice = new_lattice_fso_wdic(d, pool, nullptr);
  if (lattice) {
    (void)build_lattice_wdic(lattice, list, d, pool);
    release_fso_mrph_scratch_pool(pool, lattice);
  }
  free_token_list(list, d->tokenizer, 0);
  free_mrph_scratch_pool(pool, 0);
}

std::string written_mrph_dic(mrph_dic* d) {
  return fuzz::written([&](FILE* f) {
    write_mrph_dic(f, d);
    release_file_cookies(f);  // the alphabet's cookie must not outlive the stream
  });
}

std::string written_wdic(wdic* d) {
  return fuzz::written([&](FILE* f) {
    write_wdic(f, d);
    release_file_cookies(f);
  });
}

template <class Read, class Write, class Free>
void round_trip(const std::string& form, Read read, Write write, Free release) {
  FILE* g = fuzz::open_bytes((const uint8_t*)form.data(), form.size(), true);
  auto back = read(g);
  fuzz::close_bytes(g);
  // An alphabet kind read from an older layout may have no reader in the
  // compressed one that version 3 uses: such a form does not read back.
  if (!back) return;
  std::string again = write(back);
  release(back);
  if (again != form) fault("a dictionary read back differently from what it wrote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (fuzz::pick(data[0], 2) == 0) {
    mrph_dic* d = read_mrph_dic(f);
    fuzz::close_bytes(f);
    if (!d) return 0;
    build_every_paradigm(d);
    std::string form = written_mrph_dic(d);
    free_mrph_dic(d, 0);
    round_trip(form, read_mrph_dic, written_mrph_dic, [](mrph_dic* x) { free_mrph_dic(x, 0); });
    return 0;
  }
  wdic* d = read_wdic(f);
  fuzz::close_bytes(f);
  if (!d) return 0;
  build_every_paradigm(d->paradigms);
  lattice_over_samples(d);
  // A dictionary without word automaton (an old form) has no version 3 form.
  if (!d->words) {
    free_wdic(d, 0);
    return 0;
  }
  std::string form = written_wdic(d);
  free_wdic(d, 0);
  round_trip(form, read_wdic, written_wdic, [](wdic* x) { free_wdic(x, 0); });
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  for (uint32_t version : {3u, 2u, 1u, 103u}) {
    std::vector<uint8_t> b = mrph_test::stored_form(version);
    fuzz::add_seed(out, 0, std::string(b.begin(), b.end()));
  }
  std::vector<uint8_t> unweighted = mrph_test::stored_form(3, false);
  fuzz::add_seed(out, 0, std::string(unweighted.begin(), unweighted.end()));
  for (bool tokenizer : {true, false}) {
    wdic* d = wdic_test::dictionary(3, true, tokenizer);
    fuzz::add_seed(out, 1, written_wdic(d));
    free_wdic(d, 0);
  }
}
