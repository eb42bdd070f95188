// One caller's scratch state of fact extraction.
#include "facts/engine/lei_work.h"

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp4/alph_chain.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_extract.h"
#include "facts/engine/lei_history.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_walk.h"
#include "facts/engine/text_item_graph.h"
#include "extract/light_concepts/light_concepts.h"

namespace {

constexpr uint32_t NAME_BUCKETS = 1000;

// The overlay: an empty base until a run gives it one, and a top layer of its own.
bool make_names(lei_work* w) {
  w->names_chain = new_alph_chain();
  if (!w->names_chain) return false;
  // From here on names is the handle through which the chain is released. If it cannot be made,
  // the chain is released directly and its pointer cleared, so that free_lei_work does not release
  // it a second time.
  w->names = init_alph_chain(w->names_chain);
  if (!w->names) {
    release_alph_chain(w->names_chain, 0);
    w->names_chain = nullptr;
    return false;
  }
  hash_string* t = new_hash_string(NAME_BUCKETS, 0);
  if (t) enable_ids_hash_string(t);
  alph_o* top = t ? new_alph_o_hash_string(t) : nullptr;
  if (!top) {
    // Without a top layer the table still belongs to this function and is freed here. Once top
    // exists, it is released through top instead.
    if (t) free_hash_string(t);
    return false;
  }
  // The chain takes the top layer's only reference.
  if (!set_base_alph_chain(w->names_chain, nullptr) || !append_alph_chain(w->names_chain, top)) {
    release_alph_o(top, 0);
    return false;
  }
  return true;
}

}  // namespace

lei_work* new_lei_work(void) {
  lei_work* w = (lei_work*)alloc_zeroed_mem(sizeof(lei_work));
  if (!w) return nullptr;
  // Objects tied to a tagger or concept set are not made here but on first request, when that
  // tagger or set is known.
  w->graph = new_text_item_graph();
  w->history_graph = new_text_item_graph();
  w->walk = new_lei_walk();
  w->pool = new_mrph_scratch_pool();
  w->hn_lattice = new_tag_lattice_hntagger();
  w->concepts_work = new_concepts_workspace();
  w->light_result = new_light_concepts_result();
  w->history_result = new_lei_result();
  w->history_engine = new_lei_d();
  w->chains = new_mention_chains();
  w->rows = new_int_array(64);
  // make_names comes last in the chain of tests, so it runs only when everything else exists.
  bool ok = w->rows && w->graph && w->history_graph && w->walk && w->pool && w->hn_lattice && w->concepts_work &&
            w->light_result && w->history_result && w->history_engine && w->chains && make_names(w);
  if (!ok) {
    // The record was zeroed, so owner 0 matches and members not made yet are null. No engine is
    // needed because no text has been processed.
    free_lei_work(w, nullptr, 0);
    return nullptr;
  }
  // Only the run's graph gets the chains. The work object remains their owner and frees them after
  // both graphs.
  w->graph->mention_chains = w->chains;
  return w;
}

void free_lei_work(lei_work* w, lei_d* engine, int32_t owner) {
  if (!w || w->owner != owner) return;
  if (w->refcount > 1) {
    w->refcount--;
    return;
  }
  // The graphs hold token states of the engine's tokenizers and copies from the pool: they go first.
  free_text_item_graph(w->graph, engine, 0);
  free_text_item_graph(w->history_graph, engine, 0);
  free_lei_walk(w->walk, 0);
  if (w->pool) free_mrph_scratch_pool(w->pool, 0);
  if (w->hn_lattice) free_tag_lattice_hntagger(w->hn_lattice, 0);
  // This and the other results and the universal context may be null even in a complete work
  // object, if no text asked for them.
  if (w->hn_results) free_hntagger_results(w->hn_results, 0);
  if (w->u_results) free_uhtagger_result(w->u_results, 0);
  if (w->u_context) free_uhtagger_context(w->u_context, 0);
  if (w->concepts_work) free_concepts_workspace(w->concepts_work, 0);
  if (w->concept_result) free_concepts_result(w->concept_result, 0);
  if (w->light_result) free_light_concepts_result(w->light_result, 0);
  free_lei_result(w->history_result, 0);
  // The history record only borrows the engine's members.
  free_mem(w->history_engine);
  free_mention_chains(w->chains, 0);
  free_array(w->rows);
  // Both pointers lead to the same chain, so only one of them may be released; the chain itself is
  // used only when names was never made.
  if (w->names)
    release_alph_o(w->names, 0);
  else if (w->names_chain)
    release_alph_chain(w->names_chain, 0);
  free_mem(w);
}

uint32_t reset_names_lei_work(lei_work* w, lei_d* engine) {
  alph_o* base = symbols_lei_d(engine);
  if (!w || !w->names_chain || !base) return 0;
  // Setting the base again also takes the base's current size.
  if (!set_base_alph_chain(w->names_chain, base)) return 0;
  // Only the last layer is emptied. The base set above keeps its symbols, since it is the engine's
  // own alphabet.
  return clear_last_alph_chain(w->names_chain);
}

hntagger_results* hn_results_lei_work(lei_work* w, hntagger* tagger) {
  // Results are kept for one tagger at a time, compared by address. Calls for taggers A, A, B, A
  // therefore make three objects, and each change frees the one handed out before.
  if (w->hn_results && w->hn_results_tagger == tagger) return w->hn_results;
  if (w->hn_results) free_hntagger_results(w->hn_results, 0);
  w->hn_results = new_hntagger_results(tagger);
  // On failure both pointers end up null, so the next call tries again.
  w->hn_results_tagger = w->hn_results ? tagger : nullptr;
  return w->hn_results;
}

uhtagger_result* u_results_lei_work(lei_work* w, uhtagger* tagger) {
  // Made on first use: only texts of universal taggers need it.
  if (!w->u_context) w->u_context = new_uhtagger_context();
  if (w->u_results && w->u_results_tagger == tagger) return w->u_results;
  if (w->u_results) free_uhtagger_result(w->u_results, 0);
  w->u_results = new_uhtagger_result(tagger);
  w->u_results_tagger = w->u_results ? tagger : nullptr;
  return w->u_results;
}

concepts_result* concepts_result_lei_work(lei_work* w, concepts* set) {
  // Follows the same scheme as the tagger results, with the concept set's address as the key.
  if (w->concept_result && w->concept_result_set == set) return w->concept_result;
  if (w->concept_result) free_concepts_result(w->concept_result, 0);
  w->concept_result = new_concepts_result(set);
  w->concept_result_set = w->concept_result ? set : nullptr;
  return w->concept_result;
}
