// Language and encoding identifier models read from streams and rebuilt over
// memory images, then used by the identification operations on a few texts.
//
// Stream inputs: the selector (reader 0), then the model from its object type
// word on. Image inputs: the selector (reader 1), the 8-byte address the image
// was written at, then the image, rebuilt with every part checked against it.
#include <string.h>

#include "chlangid_model.h"
#include "harness.h"
#include "langid/chlangid/chlangid.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"

namespace {

enum reader : uint32_t { STREAM, IMAGE, READERS };

void use(chlangid* m) {
  chlangid_context* o = new_chlangid_context();
  chlangid_result* r = new_chlangid_result();
  d_string* e = new_d_string(16);
  d_string* l = new_d_string(16);
  static const char* const texts[] = {
      "le chat est une b\xEAte de la maison et les\0",
      "\xCF\x80\xCE\xB1\xCF\x81\xCE\xAC \xCF\x84\xCE\xBF \xCE\xB1\xCF\x83\xCF\x84\xCF\x85\0",
      "\x82\xA0\x82\xA2\x82\xA4 \x93\xFA\x96\x7B\0",
      "<html><meta charset=utf-8>the text &amp; more</html>\0",
  };
  for (const char* t : texts) {
    identify_chlangid(r, t, o, m);
    identify_markup_chlangid(r, t, o, m);
    identify_pair_chlangid(e, l, t, m, 1.0f);
  }
  free_d_string(e);
  free_d_string(l);
  free_chlangid_result(r, 0);
  free_chlangid_context(o, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (fuzz::pick(data[0], READERS) == STREAM) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (chlangid* m = read_chlangid(f)) {
      init_tables_chlangid();
      use(m);
      free_chlangid(m, 0);
    }
    fuzz::close_bytes(f);
    free_tables_chlangid();
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(65536);
  uint64_t n = (uint64_t)((const uint8_t*)in.range.end - (const uint8_t*)in.range.begin);
  if (chlangid* m = rebuild_image_chlangid(in.base, n, region)) {
    init_tables_chlangid();
    use(m);
    free_tables_chlangid();
  }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // The CJK tables and character maps (over a megabyte each) stay out: every
  // seed is replayed cut at many lengths.
  chl_model::spec s;
  s.charmaps = false;
  s.cjk = false;
  std::string file = chl_model::compose(s);
  fuzz::add_seed(out, STREAM, file.substr(8));
  chl_model::spec bare = s;
  bare.tokenizer8 = bare.tokenizer_utf8 = false;
  fuzz::add_seed(out, STREAM | 0x80, chl_model::compose(bare).substr(8));
  FILE* f = fuzz::open_bytes((const uint8_t*)file.data() + 8, file.size() - 8, true);
  chlangid* m = read_chlangid(f);
  fuzz::close_bytes(f);
  if (!m) return;
  std::string image = fuzz::written([&](FILE* g) { write_mmap_chlangid(m, g, nullptr); });
  uint64_t at = 0;
  if (image.size() >= 16) memcpy(&at, image.data() + 8, 8);
  out.push_back(std::string(1, (char)IMAGE) + fuzz::image_bytes((const void*)(uintptr_t)at, image.data(), image.size()));
  free_chlangid(m, 0);
}
