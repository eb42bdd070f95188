/*
 * Creates and releases the record that holds all parts of a fact engine. It starts zeroed, so
 * every part is absent until the build or the engine file's reader fills it in, and the release
 * can take an engine at any stage of that. The parts are given up with owner key 0, whatever key
 * the engine itself is held under.
 */
#include "facts/engine/lei_d.h"

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "tagging/hntagger/hntagger.h"
#include "extract/concepts/concepts.h"
#include "extract/light_concepts/light_concepts.h"
#include "facts/relations/ssem_db.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

lei_d* new_lei_d(void) { return (lei_d*)alloc_zeroed_mem(sizeof(lei_d)); }

void free_lei_d(lei_d* e, int32_t owner) {
  if (!e || e->owner != owner) return;
  // A new engine has count 0, so one release frees it; a shared one must reach 1 before its parts
  // go.
  if (e->refcount > 1) {
    e->refcount--;
    return;
  }
  if (e->tokenizer) free_tokenizer_o(e->tokenizer, 0);
  if (e->sentence_tokenizer) free_sentence_tkzo(e->sentence_tokenizer, 0);
  if (e->morphology) free_mdic(e->morphology, 0);
  // This gives back the engine's own reference. The fact rules may use the same alphabet, and they
  // are released separately below.
  if (e->symbols) release_alph_o(e->symbols, 0);
  if (e->concept_set) free_concepts(e->concept_set, 0);
  if (e->light) free_light_concepts(e->light, 0);
  if (e->tagger) free_hntagger(e->tagger, 0);
  if (e->relations) free_ssem_db(e->relations, 0);
  free_mem(e->rule_starts);
  free_mem(e->rule_lengths);
  free_mem(e->rule_inputs);
  free_mem(e->rule_outputs);
  free_mem(e->rule_operators);
  free_mem(e->rule_weights);
  if (e->rule_automaton) release_fso_for_owner(e->rule_automaton, 0);
  if (e->facts) free_fact_rules(e->facts, 0);
  if (e->names) free_person_names(e->names, 0);
  free_mem(e);
}
