// The allocation-failure sweep (oom_sweep.h) over the context speller: its
// stored-form reader, the checked image rebuild on the heap, and a correction
// that makes its own work strings.
#include <string>

#include "oom_sweep.h"
#include "spelling/cspeller/cspeller.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "spell_kit/spell_kit.h"
#include "stream_bytes.h"

using namespace oom;

namespace {

// What a context speller makes of a few words: its description in the sweep.
std::string answers(cspeller* cs) {
  std::string s;
  d_string* out = new_d_string(16);
  for (const char* w : {"ct", "paris", "abcdefgh", "dog"}) {
    std::string word = w;
    s += correct_word_cspeller(out, nullptr, nullptr, word.data(), cs, nullptr) ? std::string(out->buf, out->len) : "-";
    s += "/";
  }
  free_d_string(out);
  return s;
}

}  // namespace

TEST(OutOfMemory, CspellerReaders) {
  spell_kit::cspeller_spec spec{{"cat", "Paris"}, {{"ct#", "@a@"}, {"#", "@"}}, {"abcd", "efgh"}, true, 2};
  std::vector<uint8_t> bytes = spell_kit::cspeller_bytes(spec);
  sweep("read_cspeller",
        stream_loader<cspeller>(std::string(bytes.begin(), bytes.end()), read_cspeller,
                                [](FILE* f, cspeller* cs) { spell_kit::write_cspeller(f, cs); },
                                [](cspeller* cs) { free_cspeller(cs, 0); }));

  cspeller* cs = read_from_bytes(bytes, [](FILE* f) { return read_cspeller(f); });
  ASSERT_NE(cs, nullptr);
  spell_kit::image_out image(1 << 20);
  ASSERT_NE(spell_kit::cspeller_image(image, cs), nullptr);
  image_range range{image.base(), image.base() + image.used};
  loader rebuilt{[&]() -> void* {
                   return offset_pointers_in_range_cspeller((const cspeller*)image.base(), image_move{0, 1}, nullptr,
                                                            range);
                 },
                 [](void* p) { return answers((cspeller*)p); },
                 [](void* p) { release_rebuilt_cspeller((cspeller*)p, nullptr); }};
  sweep("offset_pointers_in_range_cspeller", rebuilt);

  // A correction through deletion then insertion, with work strings of its own.
  loader corrected{[&]() -> void* {
                     d_string* out = new_d_string(4);
                     int_array* marks = new_int_array(2);
                     char word[] = "ctx";
                     uint32_t ok = out && marks ? correct_word_cspeller(out, marks, nullptr, word, cs, nullptr) : 0;
                     if (marks) free_array(marks);
                     if (!ok) free_d_string(out);
                     return ok ? out : nullptr;
                   },
                   [](void* p) { return std::string(((d_string*)p)->buf, ((d_string*)p)->len); },
                   [](void* p) { free_d_string((d_string*)p); }};
  sweep("correct_word_cspeller", corrected);
  free_cspeller(cs, 0);
}
