// Morphology dictionary images through the checked rebuild. An input is the
// selector, the 8-byte address the image was written at, then the image; the
// target copies it to an 8-aligned buffer, rebuilds over it with that range
// and looks words up in what it rebuilt.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "at_l13_words.h"
#include "harness.h"
#include "qbfs/at_dir_13/at_dir_13.h"
#include "qbfs/at_l13/at_l13.h"
#include "qbfs/fsobject/fsobject.h"
#include "qbmemd/mem/mem.h"
#include "qbmemd/plmr/plmr.h"
#include "qbmrph/mdic/mdic.h"
#include "qbmrph/mdic/mdic_image.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/shared/shared_bodies.h"
#include "stream_bytes.h"

namespace {

const char* const WORDS[] = {"running", "went", "haus", "", "runs", "gesagt", "bob"};

fsobject* direct_words(const std::vector<std::pair<std::string, uint32_t>>& words) {
  at_l13* a = init_at_l13(64);
  add_state_atl13(a);
  for (const auto& [w, code] : words) add_word_at_l13(a, w, code + 1);
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  release_at_l13(a, 0);
  return fso_from_at_dir_13(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::image_input in;
  if (size < 1 || !fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(65536);
  mdic* d = offset_pointers_in_range_mdic((const mdic*)in.base, in.move, region, in.range);
  if (d) {
    d_string* out = new_d_string(64);
    for (const char* w : WORDS) {
      (void)lookup_mdic(out, w, d);
      (void)get_first_root_mdic(out, w, d);
      (void)isin_mdic(w, d);
    }
    free_d_string(out);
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
  free_mdic(d, 0);
}
