// Compiled rule sets and term matchers rebuilt over memory images (the checked
// forms). An input is the selector, the 8-byte address the image was written
// at, then the image; the selector picks the rule set rebuilt in its own
// region, the rule set rebuilt in a caller's region, or the term matcher at the
// image's start; a concept link's concept set is rebuilt with them. Every
// lookup a categorizer makes is then run on the copy, which then writes, reads
// back and writes again to the same bytes.
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "mcatrules_layout.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/static_tables/static_d_strings.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcatrules.h"

namespace {

enum rebuild : uint32_t { RULES, RULES_IN_REGION, MATCHER, REBUILDS };

constexpr uint32_t END = 100000001;
const char* const NAMES[] = {"a", "b", "qmac", "", "PERSON", "Company"};

void use_clmatcher(clmatcher* m) {
  if (!m) return;
  int_array* pairs = new_int_array(8);
  int_array* offsets = new_int_array(8);
  d_string* out = new_d_string(64);
  if (pairs && offsets && out) match_clmatcher(pairs, offsets, out, "the big apple pie", 1, m);
  if (pairs) free_array(pairs);
  if (offsets) free_array(offsets);
  free_d_string(out);
}

void use_matcher(mcat_matcher* m) {
  if (!m) return;
  use_clmatcher(m->clmatcher_1);
  use_clmatcher(m->clmatcher_2);
  for (mcat_link_matcher* l : {m->concepts_matcher, m->ruxo_matcher})
    if (l && l->names)
      for (const char* k : NAMES) (void)find_hash_string(k, l->names);
}

// Walks the tables the way the rule evaluation does: the rebuild vouched for them.
void use_rules(mcatrules* r) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < r->rule_count; i++) {
    for (uint32_t k = r->program_starts[i]; r->program_words[k] != END; k++) sum += r->program_words[k];
    if (r->dependency_starts)
      for (uint32_t k = r->dependency_starts[i]; r->dependency_lists[k] != END; k++) sum += r->dependency_lists[k];
  }
  for (uint32_t s = 0; s < r->set_start_count; s++)
    for (uint32_t k = r->set_starts[s]; r->set_items[k] != END; k++) sum += r->term_rules[r->set_items[k]];
  for (uint32_t t = 0; t < r->term_count; t++) {
    if (r->term_text_offsets[t] != 100000000) sum += strlen(r->metadata_texts + r->term_text_offsets[t]);
    if (r->u_numbers) sum += find_hash_long(t, r->u_numbers);
  }
  (void)sum;
  mcat_fields* f = r->fields;
  for (const char* k : NAMES) (void)find_name_mcat_fields(f, k);
  uint32_t slots = get_slot_count_mcat_fields(f);
  for (uint32_t i = 0; i < slots; i++) {
    const char* name = get_field_name_mcat_fields(i, f);
    if (name) sum += strlen(name);
    use_matcher(r->matchers[i]);
  }
  for (uint32_t i = 0; f->marker_tags && i < f->marker_count; i++) {
    const char* tag = get_static_d_strings(i, f->marker_tags);
    if (tag) sum += strlen(tag);
  }
  for (mcat_link_matcher* l : {r->concepts_link, r->ruxo_link})
    if (l && l->names)
      for (const char* k : NAMES) (void)find_hash_string(k, l->names);
  use_clmatcher(r->replacement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet_errors();
  fuzz::image_input in;
  if (size < 1 || !fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  uint32_t k = fuzz::pick(data[0], REBUILDS);
  plmr* region = k == RULES_IN_REGION ? new_plmr(4096) : nullptr;
  if (k == MATCHER) {
    mcat_matcher* m = offset_pointers_in_range_mcat_matcher((const mcat_matcher*)in.base, in.move, nullptr, in.range);
    use_matcher(m);
    if (m && can_write_mcat_matcher(m))
      fuzz::check_record(m, read_mcat_matcher, write_mcat_matcher, [](mcat_matcher* x) { free_mcat_matcher(x, 0); });
    free_mcat_matcher(m, (uint32_t)-1);
  } else {
    mcatrules* r = offset_pointers_in_range_mcatrules((const mcatrules*)in.base, in.move, region, in.range);
    if (r) {
      use_rules(r);
      fuzz::check_record(
          r, read_mcatrules, [](FILE* f, mcatrules* x) { write_mcatrules(f, x); }, [](mcatrules* x) { free_mcatrules(x, 0); });
    }
    free_mcatrules(r, -1);
  }
  if (region) free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  std::string dir = fuzz::scratch_dir();
  std::string terms = dir + "/terms";
  const char text[] = "big/apple,NYC\npie,PIE\n";
  if (!fuzz::write_file(terms, (const uint8_t*)text, sizeof text - 1)) return;
  mcatrules* r = rules_image::sample_set(terms.c_str());
  constexpr uint64_t ROOM = 1 << 17;
  for (uint32_t k : {RULES, RULES_IN_REGION})
    fuzz::add_image(out, k, [] { return ROOM; },
                    [&](void* buf) { return (uint64_t)rules_image::lay_out_rules(r, (uint8_t*)buf, ROOM); });
  fuzz::add_image(out, MATCHER, [] { return ROOM; }, [&](void* buf) {
    rules_image::room w{(uint8_t*)buf, ROOM};
    rules_image::lay_matcher(w, r->matchers[0]);
    return (uint64_t)w.at;
  });
  free_mcatrules(r, 0);
  // Both concept links naming one concept set, laid out once.
  r = rules_image::sample_set_with_concepts(terms.c_str());
  constexpr uint64_t CONCEPTS_ROOM = 1 << 19;
  fuzz::add_image(out, RULES, [] { return CONCEPTS_ROOM; },
                  [&](void* buf) { return (uint64_t)rules_image::lay_out_rules(r, (uint8_t*)buf, CONCEPTS_ROOM); });
  free_mcatrules(r, 0);
}
