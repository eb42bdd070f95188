// lei_work: one caller's scratch state of fact extraction, created once and
// reused from text to text: the text item graphs, the rule walk, the taggers'
// and concept extraction's work objects, the mention chains and the name
// overlay, and what the name history runs use.
//
// The name overlay is a chained alphabet whose base is the engine's symbol
// alphabet and whose top layer is emptied at the start of every run: the names
// the mention chains intern go there, never into the engine, so the engine
// stays read-only and results never depend on earlier texts.
//
// Release rule (free_lei_work): nothing for null or another owner key; above
// a count of 1 the count drops; otherwise everything goes. The engine given
// is the one whose sentence tokenizer made the graph's sentence state.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;
struct alph_chain;
struct concepts;
struct concepts_result;
struct concepts_workspace;
struct hntagger;
struct hntagger_lattice;
struct hntagger_results;
struct int_array;
struct lei_d;
struct lei_result;
struct lei_walk;
struct light_concepts_result;
struct mention_chains;
struct mrph_scratch_pool;
struct text_item_graph;
struct uhtagger;
struct uhtagger_context;
struct uhtagger_result;

struct lei_work {
  uint32_t refcount;
  int32_t owner;
  text_item_graph* graph;          // the run's graph
  text_item_graph* history_graph;  // the name history runs' graph
  lei_walk* walk;                  // fact rule walk state and matches
  mrph_scratch_pool* pool;         // run alphabets (writable copies of the engine's)
  hntagger_lattice* hn_lattice;
  hntagger_results* hn_results;    // made for hn_results_tagger
  hntagger* hn_results_tagger;
  uhtagger_context* u_context;
  uhtagger_result* u_results;      // made for u_results_tagger
  uhtagger* u_results_tagger;
  concepts_workspace* concepts_work;
  concepts_result* concept_result;  // made for concept_result_set
  concepts* concept_result_set;
  light_concepts_result* light_result;
  lei_result* history_result;      // facts of a name history run
  lei_d* history_engine;           // record lent the engine's members for a history run
  mention_chains* chains;
  alph_o* names;                   // the name overlay (chained alphabet)
  alph_chain* names_chain;         // its chain
  alph_o* graph_run;               // run alphabet of graph during a run, or null
  alph_o* history_run;             // run alphabet of history_graph during a run, or null
  int_array* rows;                 // fact selection: four values per fact item
};
static_assert(offsetof(lei_work, graph) == 8);
static_assert(sizeof(lei_work) == 184);

// Creates the work object extract_lei needs (text graphs, tagging lattice,
// concept workspace and scratch state), made once and reused for every text by
// one thread at a time. The caller frees it with free_lei_work under key 0.
// Returns null when memory runs out.
lei_work* new_lei_work(void);
// Releases one reference to the fact extraction work object held by owner: nothing
// for null or another owner key; with two or more references the count drops; otherwise all
// its scratch state is freed. engine must be the engine whose sentence tokenizer
// made the work's sentence state (its release needs that tokenizer).
void free_lei_work(lei_work* work, lei_d* engine, int32_t owner);
// Makes the name overlay's base the engine's symbol alphabet and empties its
// top layer; 0 when there is no symbol alphabet or no memory.
uint32_t reset_names_lei_work(lei_work* work, lei_d* engine);
// HN tagger results for tagger (made again when the tagger changed); null when no memory.
hntagger_results* hn_results_lei_work(lei_work* work, hntagger* tagger);
// Universal tagger results for tagger (made again when the tagger changed).
uhtagger_result* u_results_lei_work(lei_work* work, uhtagger* tagger);
// A concepts result for set (made again when the set changed).
concepts_result* concepts_result_lei_work(lei_work* work, concepts* set);
