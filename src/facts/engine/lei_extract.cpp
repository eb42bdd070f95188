// The fact extraction run and its span pipeline.
#include "facts/engine/lei_extract.h"

#include <stdlib.h>
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp4/alph_chain.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "tagging/hntagger/hntagger.h"
#include "extract/concepts/concepts.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_forms.h"
#include "facts/engine/lei_history.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_rules.h"
#include "facts/engine/lei_walk.h"
#include "facts/engine/lei_work.h"
#include "facts/engine/text_item_graph.h"
#include "extract/extraction_data/qx_data.h"
#include "facts/relations/ssem_db.h"

namespace {

// Drives one extraction from its inputs to the facts in the result. A span, the whole text or one
// sentence, goes through prepare_span_lei, the fact rules and select_facts_lei, which all work on
// the graph held in lei_work. The graph's token_offset carries the tokens of earlier sentences, so
// it may grow only after a span's facts are written. The first span's run alphabet is remembered
// in a slot of the work and reused by later spans; once spans may have run, extract_lei leaves
// through release_run_alphabets_lei.
constexpr uint32_t NONE = 100000000;
constexpr uint32_t ROW_WORDS = 4;  // item, start, end, priority

// The slot is found by graph identity, so a graph that is neither of the work's two gets null and
// prepare_span_lei gives up on it.
alph_o** run_slot(text_item_graph* g, lei_work* w) {
  if (g == w->graph) return &w->graph_run;
  if (g == w->history_graph) return &w->history_run;
  return nullptr;
}

// The engine's own tagger wins, then the concept set's, then its extraction data's. The uhtagger
// is considered only when all three are absent.
hntagger* hn_tagger_of(lei_d* e) {
  if (e->tagger) return e->tagger;
  concepts* c = e->concept_set;
  if (!c) return nullptr;
  if (c->tagger) return c->tagger;
  return c->extraction ? c->extraction->hntagger : nullptr;
}

uhtagger* u_tagger_of(lei_d* e) {
  concepts* c = e->concept_set;
  return c && c->extraction ? c->extraction->uhtagger : nullptr;
}

// Spans 2-5, 0-4 and 0-10 come out as 0-10, 0-4, 2-5. The last key matters because qsort itself
// promises no order for equal rows.
int compare_rows(const void* a, const void* b) {
  const int32_t* x = (const int32_t*)a;
  const int32_t* y = (const int32_t*)b;
  if (x[1] != y[1]) return x[1] < y[1] ? -1 : 1;  // start ascending
  if (x[2] != y[2]) return x[2] > y[2] ? -1 : 1;  // end descending
  if (x[3] != y[3]) return x[3] > y[3] ? -1 : 1;  // priority descending
  return x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0;  // item order keeps the sort stable
}

bool missing(const char* message) {
  REPORT_ERROR(ERR_ERROR, "%s", message);
  return false;
}

// The components the run needs, each missing one reported.
bool preconditions(lei_d* e, lei_context* c) {
  if (!symbols_lei_d(e)) return missing("The fact engine has no symbol alphabet");
  if (!e->facts) return missing("The fact engine has no fact rules");
  // Tests e->tokenizer rather than get_tokenizer_lei_d because the morphology path passes that
  // field directly; a tokenizer found only in the concept set would not serve it.
  if (!hn_tagger_of(e) && !u_tagger_of(e) && (!e->tokenizer || !e->morphology))
    return missing("The fact engine has no tagger, nor a tokenizer and a morphology dictionary");
  if (!c->whole_text) {
    if (!e->sentence_tokenizer) return missing("Sentence mode needs a sentence tokenizer in the fact engine");
    // Checked only in sentence mode, since a whole-text run ignores the mention_chains flag.
    if (c->mention_chains && (!e->names || !e->names->first_names || !e->names->first_names->history))
      return missing("Mention chains need name history rules in the fact engine");
  }
  return true;
}

// The sentence state of the graph for the engine's sentence tokenizer.
sentence_state* sentence_state_of(text_item_graph* g, lei_d* e) {
  if (!g->sentence) g->sentence = new_state_sentence_tkzo(e->sentence_tokenizer);
  return g->sentence;
}

// Makes sentence s the graph's current text.
void enter_sentence(text_item_graph* g, sentence_state* s) {
  g->sentence_mode = 1;
  g->sentence_start = s->start;
  d_string* text = get_text_sentence_tkzo(s);
  set_n_d_string(g->sentence_text, text ? text->buf : "", text ? text->len : 0);
}

}  // namespace

tokenizer_o* get_tokenizer_lei_d(lei_d* e) {
  if (!e) return nullptr;
  if (e->tokenizer) return e->tokenizer;
  concepts* c = e->concept_set;
  if (!c) return nullptr;
  if (c->tagger && c->tagger->tokenizer) return c->tagger->tokenizer;
  return c->extraction ? c->extraction->tokenizer : nullptr;
}

alph_o* symbols_lei_d(lei_d* e) {
  if (!e) return nullptr;
  if (e->symbols) return e->symbols;
  fsobject* a = e->facts ? e->facts->automaton : nullptr;
  return a ? a->getAlph(a, 0) : nullptr;
}

// An empty slot is skipped, so a run that ended before its first span, or a second call, changes
// nothing. Nulling the slot makes the next run's first span start with a fresh alphabet.
void release_run_alphabets_lei(lei_work* w) {
  text_item_graph* graphs[2] = {w->graph, w->history_graph};
  alph_o** slots[2] = {&w->graph_run, &w->history_run};
  for (uint32_t i = 0; i < 2; i++) {
    alph_o* a = *slots[i];
    if (!a) continue;
    if (get_type_alph_o(a) != ALPH_CHAIN_TYPE) release_hash_alph_mrph_scratch_pool(w->pool, a);
    // Drops the graph's reference: a pool copy stays with the pool, a layered one goes.
    fsobject* view = get_fso_text_item_graph(graphs[i]);
    view->setAlph(view, 0, nullptr);
    *slots[i] = nullptr;
  }
}

uint32_t prepare_span_lei(text_item_graph* g, lei_d* e, lei_context* c, lei_work* w) {
  reset_text_item_graph(g);
  alph_o** slot = run_slot(g, w);
  if (!slot) return 0;
  fsobject* view = get_fso_text_item_graph(g);
  // The first span of a run: the graph's band 0 makes room for the run alphabet.
  if (!*slot) view->setAlph(view, 0, nullptr);
  // When the sync fails on a first span the slot stays null, so the release has nothing to give
  // back. On success the slot is set, which stops the next span from clearing band 0 again.
  if (!sync_qei_lei(g, e, w->pool)) return 0;
  *slot = view->getAlph(view, 0);
  hntagger* hn = hn_tagger_of(e);
  uhtagger* uh = hn ? nullptr : u_tagger_of(e);
  if (hn || uh) {
    text_item_graph_tagging t = {};
    if (hn) {
      t.tokenizer = hn->tokenizer ? hn->tokenizer : get_tokenizer_lei_d(e);
      t.hn_tagger = hn;
      t.hn_results = hn_results_lei_work(w, hn);
      t.hn_lattice = w->hn_lattice;
    } else {
      // Needs no null checks: u_tagger_of found uh through this same concept set and extraction
      // data.
      qx_data* x = e->concept_set->extraction;
      t.u_tagger = uh;
      t.u_results = u_results_lei_work(w, uh);
      t.u_context = w->u_context;
      t.u_tokenizer = x->u_tokenizer;
      t.u_chmap = x->char_map;
    }
    add_tags_text_item_graph(g, &t);
  } else {
    add_morphology_text_item_graph(g, e->tokenizer, e->morphology);
  }
  // Concepts are matched over tokens, so an empty span stops here, and the 0 also makes
  // extract_prepared_lei skip the rules and the selection.
  if (g->token_count == 0) return 0;
  if (e->concept_set)
    add_concepts_text_item_graph(g, e->concept_set, c->concepts, w->concepts_work,
                                 concepts_result_lei_work(w, e->concept_set));
  if (e->light) add_light_concepts_text_item_graph(g, e->light, w->light_result);
  return g->token_count;
}

// Packs each fact as four consecutive ints in the work's rows array so that qsort moves whole
// rows: item 7 over tokens 2 to 5 (exclusive) with priority 1 is 7, 2, 5, 1. The array is scratch,
// cleared at each call.
void select_facts_lei(lei_result* r, text_item_graph* g, lei_d* e, lei_context* c, lei_work* w) {
  int_array* rows = w->rows;
  clear_int_array(rows);
  uint32_t n = 0;
  for (uint32_t id = 0; id < g->item_count; id++) {
    text_item* x = get_item_text_item_graph(g, id);
    if (!x || x->kind != TEXT_ITEM_FACT) continue;
    int32_t row[ROW_WORDS] = {(int32_t)id, (int32_t)x->start, (int32_t)x->end,
                              (int32_t)get_priority_ssem_db(e->relations, x->predicate)};
    // A failed store ends the collection, and the n rows already stored are still sorted and
    // selected.
    if (!set_range_int_array(rows, n * ROW_WORDS, ROW_WORDS, row)) break;
    n++;
  }
  if (n == 0) return;
  qsort(rows->items, n, ROW_WORDS * sizeof(int32_t), compare_rows);
  uint32_t offset = g->token_offset;
  for (uint32_t k = 0; k < n; k++) {
    // With 0-10, 2-5, 6-8 in sorted order, 2-5 goes because 10 > 2, and 6-8 stays because 5 is not
    // above 6. Ends are exclusive, so touching spans such as 0-3 and 3-5 are both kept.
    const int32_t* row = rows->items + k * ROW_WORDS;
    // The row just before decides, whether it was kept or not.
    if (k > 0 && !c->keep_overlaps && (rows->items + (k - 1) * ROW_WORDS)[2] > row[1]) continue;
    text_item* fact = get_item_text_item_graph(g, (uint32_t)row[0]);
    uint32_t start = (uint32_t)row[1], end = (uint32_t)row[2];
    // Graph ends are exclusive, result ends inclusive: with offset 3, span 0-10 becomes 3 to 12.
    // An end of 0 has no last token, and subtracting 1 would fall below the offset, so the offset
    // itself is used.
    uint32_t i = add_fact_lei_result(r, fact->predicate, offset + start, end == 0 ? offset : offset + end - 1, e, g);
    if (i == NONE) return;
    const int32_t* relations = get_relations_text_item_graph(g, fact->id);
    for (uint32_t q = 0; relations && (uint32_t)relations[q] != QB_LIST_END; q++) {
      uint32_t rel = (uint32_t)relations[q];
      if (get_relation_kind_text_item_graph(g, rel) != TEXT_RELATION_ARGUMENT) continue;
      text_item* arg = get_item_text_item_graph(g, get_relation_to_text_item_graph(g, rel));
      if (!arg || arg->kind != TEXT_ITEM_ARGUMENT) continue;
      uint32_t arg_end = arg->end == 0 ? offset : offset + arg->end - 1;
      set_argument_lei_result(r, i, arg->position, offset + arg->start, arg_end, nullptr, e, g);
    }
    // Comes after the loop because defaults are meant only for arguments the graph left empty.
    fill_default_arguments_lei_result(r, i, e, c);
  }
}

void extract_prepared_lei(lei_result* r, text_item_graph* g, lei_d* e, lei_context* c, lei_work* w) {
  if (prepare_span_lei(g, e, c, w) == 0) return;
  apply_fact_rules(g, e, w->walk);
  select_facts_lei(r, g, e, c, w);
}

void extract_lei(lei_result* r, const char* text, lei_d* e, lei_context* c, lei_work* w) {
  if (!r) return;
  // Emptying comes before the input checks, so a null text or a missing component cannot leave an
  // earlier run's facts behind.
  clear_lei_result(r);
  if (!text || !*text || !e || !c || !w) return;
  if (!preconditions(e, c)) return;
  text_item_graph* g = w->graph;
  reset_text_text_item_graph(g, text);
  reset_names_lei_work(w, e);
  if (c->whole_text) {
    extract_prepared_lei(r, g, e, c, w);
    release_run_alphabets_lei(w);
    return;
  }
  sentence_tkzo* st = e->sentence_tokenizer;
  sentence_state* s = sentence_state_of(g, e);
  if (!s) {
    release_run_alphabets_lei(w);
    return;
  }
  bool chains = c->mention_chains != 0;
  if (chains) {
    clear_mention_chains(w->chains);
    // Both passes count from 0 and add token_count after each sentence, which keeps their offsets
    // comparable. If the first sentence has 5 tokens, the second starts at 5.
    g->token_offset = 0;
    for (sentence_state* x = first_token_sentence_tkzo(s, text, st, nullptr); x;
         x = next_token_sentence_tkzo(s, text, st, nullptr)) {
      enter_sentence(g, x);
      collect_mentions_lei(w->chains, g, e, c, w);
      g->token_offset += g->token_count;
    }
    // Waits for the mentions of all sentences because a link can go forward: "smith" in the first
    // sentence may take its full name from "john smith" in the second.
    resolve_mention_chains(w->chains, e, w);
  }
  g->token_offset = 0;
  for (sentence_state* x = first_token_sentence_tkzo(s, text, st, nullptr); x;
       x = next_token_sentence_tkzo(s, text, st, nullptr)) {
    enter_sentence(g, x);
    extract_prepared_lei(r, g, e, c, w);
    g->token_offset += g->token_count;
  }
  // Runs once the second pass has written the facts of all sentences, since it works on finished
  // results.
  if (chains) apply_mention_chains(r, w->chains, e, w);
  release_run_alphabets_lei(w);
}
