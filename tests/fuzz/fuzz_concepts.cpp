// Concept sets: the stored form (read_concepts) and the memory image
// (offset_pointers_in_range_concepts).
//
// Every set read is written back, read again and written again: both forms must
// be equal. The names of a set read or rebuilt are walked without a fault.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_build.h"
#include "extract/concepts/concepts_build_test_util.h"
#include "extract/concepts/concepts_test_util.h"

namespace {

enum reader : uint32_t { STREAM, IMAGE, READERS };

// Walks the names the way the name accessors do.
void walk(concepts* s) {
  if (!s->concept_names || !s->leaf_offsets) return;
  uint64_t len = s->concept_names->len;
  for (uint32_t i = 0; i < s->nb_concepts && i < s->leaf_offsets->size; i++) {
    uint32_t off = (uint32_t)get_int_array(s->leaf_offsets, i);
    if (off < len) (void)strlen(s->concept_names->buf + off);
  }
}

void drop(concepts* s) { free_concepts(s, 0); }

concepts* small_sample() {
  concepts* s = concepts_test::sample_set();
  // The large case tables would make every cut of the seed slow.
  release_case_mapping(s->extraction->case_mapping, 0);
  s->extraction->case_mapping = nullptr;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  if (k == STREAM) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (concepts* s = read_concepts(f)) {
      walk(s);
      fuzz::check_record(s, read_concepts, write_concepts, drop);
      drop(s);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(65536);
  if (concepts* s = offset_pointers_in_range_concepts((const concepts*)in.base, in.move, region, in.range)) walk(s);
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  concepts* s = small_sample();
  for (int32_t date : {0, 20090615, 20080812, 20030608}) {
    set_compatibility_date(date);
    fuzz::add_seed(out, STREAM, fuzz::written([&](FILE* f) { write_concepts(f, s); }));
  }
  set_compatibility_date(0);
  // A set built from a configuration and the rule files it names.
  {
    concepts_build_test::resources r;
    std::string config = r.write("c.cfg", r.head() + "CONCEPT=verb:MATCHER:" + r.matcher + "\n");
    if (concepts* built = build_from_config_concepts(config.c_str(), r.file("c").c_str())) {
      fuzz::add_seed(out, STREAM, fuzz::written([&](FILE* f) { write_concepts(f, built); }));
      free_concepts(built, 0);
    }
  }
  concepts_test::strip_for_image(s);
  concepts_test::set_image img(s);
  out.push_back(std::string(1, (char)IMAGE) + fuzz::image_bytes(img.at(), img.at(), img.size));
  free_concepts(s, 0);
}
