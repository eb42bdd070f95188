// H tagger and tag map: the stored form of the tagger (read_htagger), its
// memory image rebuilt checked against the mapping, and tag map files.
//
// A tagger read is written back, read again and written again: both forms must
// be equal; every tagger that comes back tags a short text. A tag map that
// loads answers a few names.
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_image_test_util.h"
#include "tagging/htagger/htagger_test_util.h"
#include "tagging/tag_map/tag_map.h"

namespace {

using fuzz::check_record;

enum reader : uint32_t { MODEL, IMAGE, TAG_MAP, READERS };

void tag_once(htagger* t) {
  htagger_workspace* w = new_htagger_workspace();
  htagger_results* r = new_htagger_results(t);
  if (w && r) tag_text_htagger(r, "The dog . big 2,5 ?", nullptr, t, w, nullptr, nullptr);
  free_htagger_results(r, 0);
  free_htagger_workspace(w, 0);
}

// The bytes as a file in a fresh temporary directory, loaded as a tag map.
void load_map(const uint8_t* data, size_t size) {
  char dir[] = "/tmp/rvqb_fuzz_XXXXXX";
  if (!mkdtemp(dir)) return;
  std::string path = std::string(dir) + "/map";
  FILE* f = fopen(path.c_str(), "wb");
  if (f) {
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    if (tag_map* m = load_tag_map(path.c_str())) {
      uint32_t code = 0;
      for (const char* name : {"NN", "NNPS", "", "\xff"}) find_tag_map(&code, name, m);
      free_tag_map(m, 0);
    }
  }
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  if (k == TAG_MAP) {
    load_map(data + 1, size - 1);
    return 0;
  }
  if (k == IMAGE) {
    fuzz::image_input in;
    if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
    plmr* region = new_plmr(4096);
    if (htagger* t = offset_pointers_in_range_htagger((const htagger*)in.base, in.move, region, in.range)) {
      tag_once(t);
      htagger_test::free_rebuilt(t, region);
    } else {
      free_plmr(region);
    }
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (htagger* t = read_htagger(f)) {
    check_record(t, read_htagger, write_htagger, [](htagger* x) { free_htagger(x, 0); });
    tag_once(t);
    free_htagger(t, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  scratch_dir dir;
  htagger* t = htagger_test::older_model(dir);
  fuzz::add_seed(out, MODEL, fuzz::written([&](FILE* f) { write_htagger(f, t); }));
  set_compatibility_date(20030603);
  fuzz::add_seed(out, MODEL, fuzz::written([&](FILE* f) { write_htagger(f, t); }));
  set_compatibility_date(0);
  free_htagger(t, 0);
  htagger* image = htagger_test::older_image_model(dir);
  htagger_test::moved img(image);
  out.push_back(std::string(1, (char)IMAGE) + fuzz::image_bytes(img.first.data(), img.first.data(), img.size));
  free_htagger(image, 0);
  // A tag map of 'NN' (10005) and 'NNP' (3).
  std::string map = fuzz::written([&](FILE* f) {
    write_header_stream(f, 1, TAG_MAP_TAG);
    write_header_stream(f, TAG_MAP_TAG, TAG_MAP_VERSION);
    at_l13* a = init_at_l13(8);
    add_word_at_l13(a, "NN", 10006);
    add_word_at_l13(a, "NNP", 4);
    at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 1);
    release_at_l13(a, 0);
    write_at_dir_13(f, d);
    release_at_dir_13(d, 0);
  });
  out.push_back(std::string(1, (char)TAG_MAP) + map);
}
