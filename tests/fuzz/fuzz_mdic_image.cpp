// Morphology dictionary images through the checked rebuild. An input is the
// selector, the 8-byte address the image was written at, then the image; the
// target copies it to an 8-aligned buffer, rebuilds over it with that range
// and looks words up in what it rebuilt, which then writes, reads back and
// writes again to the same bytes.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "at_l13_words.h"
#include "harness.h"
#include "record_check.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_image.h"
#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"
#include "stream_bytes.h"

namespace {

const char* const WORDS[] = {"running", "went", "haus", "", "runs", "gesagt", "bob", "rnnning", "wemt"};

fsobject* direct_words(const std::vector<std::pair<std::string, uint32_t>>& words) {
  at_l13* a = init_at_l13(64);
  add_state_atl13(a);
  for (const auto& [w, code] : words) add_word_at_l13(a, w, code + 1);
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  release_at_l13(a, 0);
  return fso_from_at_dir_13(d);
}

// A direct-form normalizing transducer rewriting each input into its partner
// of the same length, letter by letter (the inputs share no prefix).
fsobject* normalizer(const std::vector<std::pair<std::string, std::string>>& rewrites) {
  tr_l143* t = init_tr_l143(16);
  add_state_tr_l143(t);
  for (const auto& [in, out] : rewrites) {
    uint32_t state = 0;
    for (size_t i = 0; i < in.size(); i++) {
      uint32_t next = add_state_tr_l143(t) - 1;
      add_trans_tr_l143(t, state, (uint8_t)in[i], (uint8_t)out[i], next);
      state = next;
    }
    t->states[state]->value = 1;
  }
  tr_d143* d = tr_l143_to_tr_d143(t, nullptr, 0);
  release_tr_l143(t, 0);
  fsobject* fso = d ? fso_from_tr_d143(d) : nullptr;
  if (fso) add_ref_object(fso);
  return fso;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::image_input in;
  if (size < 1 || !fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(65536);
  mdic* d = offset_pointers_in_range_mdic((const mdic*)in.base, in.move, region, in.range);
  if (d) {
    d_string* out = new_d_string(64);
    mrph_scratch_pool* pool = new_mrph_scratch_pool();
    for (const char* w : WORDS) {
      (void)lookup_mdic(out, w, d);
      (void)get_first_root_mdic(out, w, d);
      (void)isin_mdic(w, d);
      (void)lookup_rewrite_mdic(out, w, d, pool);
    }
    free_mrph_scratch_pool(pool, 0);
    free_d_string(out);
    fuzz::check_record(d, read_mdic, write_mdic, [](mdic* x) { free_mdic(x, 0); });
    // Released the way free_mmap_mdic releases them (nothing is mapped here).
    if (d->words && d->words->releaseFSO) d->words->releaseFSO(d->words, -1);
    if (d->normalizer && d->normalizer->releaseFSO) d->normalizer->releaseFSO(d->normalizer, -1);
  }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  FILE* f = stream_with_text("4\n200\n4:V\n3:V,3,3s:N\n\n4go:V,4go:N,4went:V\n");
  mdic* d = new_from_cod_mdic(direct_words({{"running", 0}, {"walking", 1}, {"went", 3}, {"!haus", 2}}), f, nullptr);
  fclose(f);
  if (!d) abort();
  fuzz::add_image(out, 0, [&] { return get_serialized_size_mdic(d); }, [&](void* p) { return serialize_mdic(p, d); });
  d->base_letters = (uint8_t*)alloc_zeroed_mem(256);
  d->base_letters['A'] = 'a';
  d->latin1_flag = 1;
  fuzz::add_image(out, 0, [&] { return get_serialized_size_mdic(d); }, [&](void* p) { return serialize_mdic(p, d); });
  d->normalizer = normalizer({{"rnnning", "running"}, {"wemt", "went"}});
  if (!d->normalizer) abort();
  fuzz::add_image(out, 0, [&] { return get_serialized_size_mdic(d); }, [&](void* p) { return serialize_mdic(p, d); });
  free_mdic(d, 0);
}
