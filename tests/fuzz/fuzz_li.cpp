// Compiled rule sets, trigger sets and stored rule collections: read_li
// (selector 0), read_li_trigset (selector 1) and read_eli (selector 2).
//
// Every trigger set read is walked from each state over each listed label (a
// lookup must stay inside the table and lead below n); every rule set read is
// walked through its accessors and trigger sets. Both are then written back,
// read again and written again: both forms must be equal.
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "li_trigset_kit.h"
#include "containers/hash/hash_string.h"
#include "containers/alphabet/alph_o.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/eli.h"
#include "rules/rule_sets/li.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_classifier/li_classifier_test_util.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "record_check.h"

namespace {

using fuzz::check_record;
using fuzz::fault;
using fuzz::written_form;

// Reads one of three stored rule forms, exercises what was read and checks that it can be written
// back. The low bits of the first byte choose the form, and the trigger set walk serves both a set
// read alone and the sets inside a rule set. Broken rules are reported through fault(). The seeds
// are small hand-built objects written under several compatibility dates, a process-wide setting
// that has to go back to 0 afterwards.
void walk(li_trigset* t) {
  if (!t) return;
  for (uint32_t s = 0; s < t->nb_states; s++) {
    // A state's transitions are pairs starting at first_trans[s], with the label first: for
    // first_trans 6 and k = 2 the label is list[10].
    const uint32_t* p = t->list + t->first_trans[s];
    for (uint32_t k = 0; k < t->trans_counts[s]; k++) {
      int32_t to = find_transition_li_trigset(t, s, p[2 * k]);
      // The label was taken from the state's own list, so a negative result is a fault here.
      if (to < 0 || (uint32_t)to >= t->nb_states) fault("a listed transition not found in the table");
    }
    for (uint32_t x : {0u, 1u, 17u, 255u, 100000u}) {
      int32_t to = find_transition_li_trigset(t, s, x);
      // These labels need not be listed, so a negative result is fine and just the upper bound is
      // checked.
      if (to >= 0 && (uint32_t)to >= t->nb_states) fault("a lookup leading outside the states");
    }
  }
}

// Entries of levels may be null, as levels[0] is in sample_rules; walk() returns at once for
// those. The caps of 64 keep an input with huge counts from making the run slow.
void use(li* r) {
  d_string* out = new_d_string(16);
  for (uint32_t i = 0; i < r->nb_levels; i++) walk(r->levels[i]);
  for (uint32_t i = 0; i < r->nb_exceptions; i++) walk(r->exceptions[i]);
  walk(r->removal);
  walk(r->extra);
  for (uint32_t i = 0; i < get_nb_predicates_li(r) && i < 64; i++) get_predicate_signature_li(out, i, r);
  for (uint32_t i = 0; i < get_nb_classifier_concepts_li(r) && i < 64; i++) get_classifier_concept_name_li(out, i, r);
  for (uint32_t i = 0; i < r->nb_field_names && i < 64; i++) get_field_string_li(i, r);
  // "a" and "d" are in the sample's alphabet and "PERSON" is not, so the seeds cover both a known
  // and an unknown name.
  for (const char* n : {"a", "d", "PERSON"}) get_fullpath_li(out, n, r);
  map_concept_id_li(1, r);
  find_tokenizer_li(r);
  find_htagger_li(r);
  free_d_string(out);
}

li* sample_rules() {
  li* r = new_li();
  hash_string* names = new_hash_string(16, 0);
  enable_ids_hash_string(names);
  r->alphabet = new_alph_o_hash_string(names);
  for (const char* n : {"a", "b", "c", "d"}) add_alph_o(r->alphabet, n);
  r->nb_levels = 2;
  // Zeroed memory leaves levels[0] null, since just levels[1] is filled.
  r->levels = (li_trigset**)alloc_zeroed_mem(2 * sizeof(li_trigset*));
  r->levels[1] = trigset_of_sequences({{2, 4, 100, 5, 1, 3}, {2, 17, 3}});
  r->removal = trigset_of_sequences({{27, 1, 21}});
  r->nb_classifiers = 1;
  r->classifiers = (li_classifier**)alloc_zeroed_mem(sizeof(li_classifier*));
  r->classifiers[0] = li_classifier_test::sample();
  static const char preds[] = "p(x, y)\0q()";
  r->nb_predicates = 2;
  // "p(x, y)" takes 7 bytes and its terminator 1, so the second signature starts at 8. With "q()"
  // and the final terminator, sizeof preds is 12.
  r->predicate_offsets = li_classifier_test::words({0, 8});
  r->predicate_bytes = (char*)alloc_mem(sizeof preds);
  memcpy(r->predicate_bytes, preds, sizeof preds);
  r->predicate_byte_count = sizeof preds;
  r->nb_classifier_concepts = 1;
  r->classifier_concepts = li_classifier_test::words({2});
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  // Tested before the odd bit: low bits 2 give a collection, 1 and 3 a trigger set, 0 a rule set.
  if ((data[0] & 3) == 2) {
    if (eli* e = read_eli(f)) {
      d_string* out = new_d_string(16);
      for (uint32_t i = 0; i < get_nb_predicates_eli(e) && i < 64; i++) get_predicate_signature_eli(out, i, e);
      for (uint32_t i = 0; i < get_nb_classifier_concepts_eli(e) && i < 64; i++)
        get_classifier_concept_name_eli(out, i, e);
      free_d_string(out);
      // A collection is written once and must give some bytes; it is not read back as the other
      // two forms are.
      std::string first = written_form([&](FILE* g) { write_eli(g, e); });
      if (first.empty()) fault("a collection read wrote nothing");
      free_eli(e, 0);
    }
  } else if (data[0] & 1) {
    if (li_trigset* t = read_li_trigset(f)) {
      walk(t);
      check_record(t, read_li_trigset, write_li_trigset, [](li_trigset* x) { free_li_trigset(x, 0); });
      free_li_trigset(t, 0);
    }
  } else if (li* r = read_li(f)) {
    use(r);
    check_record(r, read_li, write_li, [](li* x) { free_li(x, 0); });
    free_li(r, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  li_trigset* t = trigset_of_sequences({{2, 4, 100, 5, 1, 3}, {2, 4, 101}, {17, 18, 19}});
  fuzz::add_seed(out, 1, written_form([&](FILE* f) { write_li_trigset(f, t); }));
  free_li_trigset(t, 0);
  li* r = sample_rules();
  // The same rules are written once per date, giving one seed for each.
  for (int32_t date : {0, 20120312, 20110706, 20090310}) {
    set_compatibility_date(date);
    fuzz::add_seed(out, 0, written_form([&](FILE* f) { write_li(f, r); }));
  }
  set_compatibility_date(0);
  free_li(r, 0);
  eli* e = new_eli();
  hash_string* names = new_hash_string(16, 0);
  enable_ids_hash_string(names);
  e->alphabet = new_alph_o_hash_string(names);
  for (const char* n : {"a", "b"}) add_alph_o(e->alphabet, n);
  // A collection keeps its classifiers and concepts in growable arrays, where sample_rules fills
  // plain memory blocks; the counts are set by hand in both.
  e->classifiers = new_ptr_array(1);
  set_ptr_array(e->classifiers, 0, li_classifier_test::sample());
  e->nb_classifiers = 1;
  e->classifier_concepts = new_int_array(1);
  set_int_array(e->classifier_concepts, 0, 1);
  e->nb_classifier_concepts = 1;
  for (int32_t date : {0, 20120207}) {
    set_compatibility_date(date);
    fuzz::add_seed(out, 2, written_form([&](FILE* f) { write_eli(f, e); }));
  }
  // Back to 0, so that inputs run after the seeds do not inherit the last date.
  set_compatibility_date(0);
  free_eli(e, 0);
}
