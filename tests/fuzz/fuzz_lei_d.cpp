// Fact engines: the engine stream and its members' readers (fact rules,
// person names, first-name rules), each over a regular file or a memory stream.
// Whatever reads is written, read back and written again to the same bytes.
#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "facts/engine/lei_config.h"
#include "facts/engine/lei_config_test_util.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_d_io_test_util.h"
#include "facts/engine/lei_forms.h"
#include "facts/engine/lei_rules.h"

namespace {

enum reader : uint32_t { ENGINE, FACT_RULES, PERSON_NAMES, FIRST_NAME_RULES, READERS };

// What the run reads of a fact rules record.
void walk(fact_rules* r) {
  if (!r) return;
  uint32_t t, p, l, i;
  for (uint32_t label = 0; label < r->label_count && label < 4096; label++)
    get_label_fact_rules(r, label, &t, &p, &l, &i);
}

void walk(lei_d* e) {
  walk(e->facts);
  if (e->names && e->names->first_names) walk(e->names->first_names->history);
  // The rule table's entries are indexed by start and length.
  for (uint32_t r = 0; r < e->rule_count; r++)
    for (uint32_t k = 0; k <= e->rule_lengths[r]; k++) (void)e->rule_inputs[e->rule_starts[r] + k];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A stored string alphabet's bucket heads (bounded by design) would be zeroed per
  // input, for every automaton of the fact rules: slow enough to pass for a hang.
  fuzz::set_refused_above(16u << 20);
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  switch (k) {
    case ENGINE:
      if (lei_d* e = read_lei_d(f)) {
        walk(e);
        fuzz::check_record(e, read_lei_d, write_lei_d, [](lei_d* x) { free_lei_d(x, 0); });
        free_lei_d(e, 0);
      }
      break;
    case FACT_RULES:
      if (fact_rules* r = read_fact_rules(f)) {
        walk(r);
        fuzz::check_record(r, read_fact_rules, write_fact_rules, [](fact_rules* x) { free_fact_rules(x, 0); });
        free_fact_rules(r, 0);
      }
      break;
    case PERSON_NAMES:
      if (person_names* p = read_person_names(f)) {
        fuzz::check_record(p, read_person_names, write_person_names, [](person_names* x) { free_person_names(x, 0); });
        free_person_names(p, 0);
      }
      break;
    default:
      if (first_name_rules* r = read_first_name_rules(f)) {
        walk(r->history);
        fuzz::check_record(r, read_first_name_rules, write_first_name_rules,
                           [](first_name_rules* x) { free_first_name_rules(x, 0); });
        free_first_name_rules(r, 0);
      }
      break;
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  lei_d* e = lei_io_test::sample_engine();
  fuzz::add_seed(out, ENGINE, fuzz::written([&](FILE* f) { write_lei_d(f, e); release_file_cookies(f); }));
  fuzz::add_seed(out, FACT_RULES, fuzz::written([&](FILE* f) {
                   write_fact_rules(f, e->facts);
                   release_file_cookies(f);
                 }));
  fuzz::add_seed(out, PERSON_NAMES, fuzz::written([&](FILE* f) {
                   write_person_names(f, e->names);
                   release_file_cookies(f);
                 }));
  fuzz::add_seed(out, FIRST_NAME_RULES,
                 fuzz::written([&](FILE* f) {
    write_first_name_rules(f, e->names->first_names);
    release_file_cookies(f);
  }));
  free_lei_d(e, 0);
  // Symbols shared through the stream with the tagger's dictionary and the
  // detector's gram tables: each holder read back counts its reference.
  lei_d* shared = lei_io_test::sample_engine();
  lei_io_test::share_symbols_with_tagger(shared);
  lei_io_test::share_symbols_with_detector(shared);
  fuzz::add_seed(out, ENGINE, fuzz::written([&](FILE* f) {
                   write_lei_d(f, shared);
                   release_file_cookies(f);
                 }));
  free_lei_d(shared, 0);
  // An engine built from a configuration and the rule files it names.
  scratch_dir dir;
  std::string config = lei_config_test::component_files(dir, "SSEMDB:" + dir.path + "/relations.ssem\n");
  if (lei_config* c = read_file_lei_config(config.c_str())) {
    if (lei_d* built = build_lei_d(c)) {
      fuzz::add_seed(out, ENGINE, fuzz::written([&](FILE* f) {
                       write_lei_d(f, built);
                       release_file_cookies(f);
                     }));
      free_lei_d(built, 0);
    }
    free_lei_config(c, 0);
  }
}
