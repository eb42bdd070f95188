// Context spellers read from their stored forms, rebuilt over memory images,
// and asked to correct words of any bytes.
//
// Stream inputs: the selector (reader 0), then the stored form; a speller
// read is written back and read again, and the second writing gives the same
// bytes. Image inputs: the selector (reader 1), the 8-byte address the image
// was written at, then the image; the checked rebuild runs with and without
// a region. Word inputs: the selector (reader 2), then a word corrected by a
// kit context speller holding every part.
#include <string.h>

#include "harness.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fsobject.h"
#include "base/regions/plmr.h"
#include "spelling/cspeller/cspeller.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "spell_kit/spell_kit.h"

namespace {

enum reader : uint32_t { STREAM, IMAGE, WORD, READERS };

spell_kit::cspeller_spec full_spec() {
  return {{"cat", "Paris", "dog", "hello"}, {{"ct#", "@a@"}, {"hllo#", "@e@@@"}, {"#", "@"}}, {"abcd", "efgh"}, true, 2};
}

void correct_all(cspeller* cs, const char* word, size_t n, fso_scratch_pool* pool) {
  std::string w(word, n);
  d_string* out = new_d_string(16);
  int_array* marks = new_int_array(2);
  correct_word_cspeller(out, marks, nullptr, w.data(), cs, pool);
  if (w != std::string(word, n)) abort();  // the word comes back unchanged
  is_word_cspeller(w.c_str(), cs);
  free_array(marks);
  free_d_string(out);
}

void use(cspeller* cs) {
  for (const char* w : {"ct", "paris", "abcdefgh", "", "hllo", "xdog"}) correct_all(cs, w, strlen(w), nullptr);
}

std::string written(const cspeller* cs) {
  return fuzz::written([&](FILE* f) { spell_kit::write_cspeller(f, cs); });
}

void round_trip(cspeller* cs, bool regular) {
  std::string first = written(cs);
  FILE* f = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), regular);
  cspeller* again = read_cspeller(f);
  fuzz::close_bytes(f);
  if (!again) abort();  // what the writer wrote must read back
  if (written(again) != first) abort();
  free_cspeller(again, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t which = fuzz::pick(data[0], READERS);
  if (which == STREAM) {
    bool regular = fuzz::regular_file(data[0]);
    FILE* f = fuzz::open_bytes(data + 1, size - 1, regular);
    if (cspeller* cs = read_cspeller(f)) {
      use(cs);
      round_trip(cs, regular);
      free_cspeller(cs, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  if (which == WORD) {
    static cspeller* kit = spell_kit::kit_cspeller(full_spec());
    static fso_scratch_pool* pool = new_fso_scratch_pool();
    if (!kit) abort();
    correct_all(kit, (const char*)data + 1, size - 1, fuzz::regular_file(data[0]) ? pool : nullptr);
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(4096);
  for (plmr* r : {(plmr*)nullptr, region})
    if (cspeller* cs = offset_pointers_in_range_cspeller((const cspeller*)in.base, in.move, r, in.range)) {
      use(cs);
      free_cspeller(cs, 0);
      release_rebuilt_cspeller(cs, r);
    }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  spell_kit::cspeller_spec spec = full_spec();
  for (uint32_t v = 1; v <= 2; v++) {
    spec.version = v;
    std::vector<uint8_t> b = spell_kit::cspeller_bytes(spec);
    fuzz::add_seed(out, STREAM, std::string(b.begin(), b.end()));
  }
  spec.second = false;
  spec.split_words = {};
  std::vector<uint8_t> bare = spell_kit::cspeller_bytes(spec);
  fuzz::add_seed(out, STREAM, std::string(bare.begin(), bare.end()));
  for (const char* w : {"paris", "ct", "abcdefgh", "hllo", "xcat", ""}) fuzz::add_seed(out, WORD, w);

  cspeller* cs = spell_kit::kit_cspeller(full_spec());
  if (!cs) return;
  spell_kit::image_out image(1 << 20);
  if (spell_kit::cspeller_image(image, cs))
    out.push_back(std::string(1, (char)IMAGE) + fuzz::image_bytes(image.base(), image.base(), image.used));
  free_cspeller(cs, 0);
}
