// The speller the suggestion benchmarks search: the word list in the
// read-only direct-index form, one phase of unit edit costs (insert, delete,
// replace and transpose 1, identity 0, no phonetics or whitespace),
// threshold 1 and maxstates 50,000, top suggestions written, read back from
// its stored form with its word engine attached. Null when it cannot be made.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "spelling/speller/speller.h"
#include "spell_kit/spell_kit.h"

// A kit speller of the words whose list is in the direct-index form and whose
// one phase has unit edit costs, threshold 1 and maxstates 50,000; null when
// the list cannot take that form.
inline speller* unit_cost_kit_speller(const std::vector<std::string>& words) {
  spell_kit::speller_spec spec;
  spec.words = words;
  spec.user_dics = {};
  spec.accents = false;
  spec.tokenizers = false;
  spec.matcher = false;
  spec.phases = 1;
  speller* kit = spell_kit::kit_speller(spec);
  bool made = false;
  fsobject* direct = spell_kit::imageable_fso(kit->core->main, &made);
  if (!made) {
    spell_kit::free_kit_speller(kit);
    return nullptr;
  }
  direct->refcount++;
  release_or_destroy_fso(kit->core->main);
  kit->core->main = direct;
  speller_phase* p = kit->context->phases[0];
  p->insert_cost = p->delete_cost = p->replace_cost = p->transpose_cost = 1;
  p->identity_cost = p->identity_spell_cost = p->identity_phon_cost = 0;
  p->first_letter_to_upper_weight = p->upper_to_lower_cost = 0;
  p->do_insertion = p->do_deletion = p->do_identity = p->do_replacement = p->do_transposition = 1;
  p->do_whitespaceinsertion = p->do_phonetics = 0;
  p->threshold = 1;
  p->maxstates = 50000;
  kit->search_variant = 0;
  return kit;
}

inline speller* unit_cost_speller(const std::vector<std::string>& words, uint32_t top) {
  speller* kit = unit_cost_kit_speller(words);
  if (!kit) return nullptr;
  kit->context->max_suggestions = top;
  kit->context->global_threshold = 1000;
  std::vector<uint8_t> bytes = spell_kit::speller_bytes(kit);
  spell_kit::free_kit_speller(kit);
  speller* sp = spell_kit::read_bytes_with(bytes, [](FILE* f) { return read_speller(f); });
  if (sp) sp->word_state->engine = sp->word_engine;
  return sp;
}
