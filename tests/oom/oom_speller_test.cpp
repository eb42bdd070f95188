// The allocation-failure sweep (oom_sweep.h) over the speller's readers: a
// whole kit speller of version 7 (user dictionary, phases, accent table,
// stored tokenizers, class-list matcher) and the checked image rebuild.
#include <string>

#include "oom_sweep.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "base/regions/plmr.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_word_tkzo.h"
#include "scratch_dir.h"
#include "spell_kit/spell_kit.h"
#include "stream_bytes.h"

using namespace oom;

// Runs the sweep over two ways of getting a speller: reading its stored stream, and rebuilding it
// from a memory image. One kit speller supplies the bytes for both, and is freed as soon as they
// are taken. The second half reads those bytes again, swaps the tokenizers, lays the speller out
// as an image, frees it, and then rebuilds from the image in each run.
TEST(OutOfMemory, SpellerReaders) {
  set_verbose_huf_hash_string(0);
  scratch_dir dir;
  spell_kit::speller_spec spec;
  spec.checking = true;
  spec.matcher_path = dir.write("terms.txt", "hello world,GREETING\n");
  speller* kit = spell_kit::kit_speller(spec);
  std::vector<uint8_t> bytes = spell_kit::speller_bytes(kit);
  spell_kit::free_kit_speller(kit);
  sweep("read_speller",
        stream_loader<speller>(std::string(bytes.begin(), bytes.end()), read_speller,
                               [](FILE* f, speller* sp) { spell_kit::write_speller(f, sp); },
                               [](speller* sp) { free_speller(sp, 0); }));

  // The image of that speller, rebuilt on the heap; described by its stored form.
  speller* sp = read_from_bytes(bytes, [](FILE* f) { return read_speller(f); });
  ASSERT_NE(sp, nullptr);
  // Both tokenizers that came from the stream are released before their slots are refilled. The
  // count is raised because the speller now holds a reference to each new tokenizer, which
  // free_speller later gives up.
  for (int i = 0; i < 2; i++) {
    free_tokenizer_o(sp->tokenizers[i], 0);
    sp->tokenizers[i] = i == 0 ? new_speller_word_tkzo2(nullptr) : new_speller_word_tkzo(nullptr);
    sp->tokenizers[i]->ref_count++;
  }
  spell_kit::image_out image(1 << 20);
  ASSERT_NE(spell_kit::speller_image(image, sp), nullptr);
  free_speller(sp, 0);
  // The range ends at the bytes in use and not at the end of the buffer, which is 1048576 bytes
  // long. The image object must outlive the sweep, since both the range and the loader point into
  // it.
  image_range range{image.base(), image.base() + image.used};
  loader rebuilt{[&]() -> void* {
                   return offset_pointers_in_range_speller((const speller*)image.base(), image_move{0, 1}, nullptr,
                                                           range);
                 },
                 [](void* p) {
                   speller* r = (speller*)p;
                   // The text samples the rebuilt speller: header word, number of phases, number
                   // of user dictionaries and the result of looking up one word. The lookup goes
                   // through the dictionaries themselves, so it tests more than the counts do.
                   std::string s = std::to_string(r->header_word) + "/" + std::to_string(r->context->nphases) +
                                   "/" + std::to_string(r->user_dics->count) + "/" +
                                   std::to_string(find_word_user_dics_speller("zork", r, nullptr));
                   return s;
                 },
                 [](void* p) { free_speller((speller*)p, 0); }};
  sweep("offset_pointers_in_range_speller", rebuilt);
}
