// Suggestion lists and the per-word work of a speller.
//
// A speller_suggestions list holds (text, cost) pairs; every slot owns its
// d_string, and clearing keeps the slots, so lists are reused word after word.
// A speller_word_state carries the word being corrected, its case flags and
// three lists: the merged results so far (total), the current phase's results
// (phase) and the merge target (spare), which swaps with total after a merge.
// A speller_word_engine holds the work objects of one search: the input
// automaton, the result tree, the node heap, strings and buffers.
//
// Release rule of the three records: below a count of 2 the members and the
// record go; otherwise the count drops when owner is the record's key.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct int_array;
struct float_array;
struct fsobject;
struct hash_lpair;
struct hash_lset;
struct plmr;
struct speller;

// One entry of a list: its text (owned), cost and case rank: 1 when the text
// holds more capitals than the word asked for (a proper noun offered for a
// lower-case word), else 0.
struct speller_suggestion {
  d_string* text;
  float cost;
  uint32_t case_rank;
};
static_assert(sizeof(speller_suggestion) == 16);

// The order of suggestions: the lower cost first; at equal cost the lower case
// rank (the word's own case before a case-folded match), then the text's bytes
// in ascending order. The speller's dictionary holds no word frequencies, so
// none take part. -1 when a comes first, 1 when b does, 0 when they are equal.
int32_t compare_suggestion_cost(const speller_suggestion* a, const speller_suggestion* b);

// The sorter of a list: its compare operation and element size (16).
struct speller_sorter {
  int32_t (*compare)(const speller_suggestion* a, const speller_suggestion* b);
  uint32_t element_size;
  uint32_t pad;
};

// is_ordered values.
enum : int32_t { SUGGESTIONS_UNORDERED = 0, SUGGESTIONS_SORTED_VIEW = 1, SUGGESTIONS_ASCENDING = 2 };

struct speller_suggestions {
  int32_t ref_count;
  uint32_t owner;
  uint32_t nsolutions;       // entries in use
  int32_t is_ordered;        // SUGGESTIONS_*
  speller_suggestion* entries;
  uint32_t size_solutions;   // capacity of entries; 100 at creation
  uint32_t pad;
  speller_sorter sorter;
  speller_suggestion** sorted;  // valid when is_ordered is 1
  uint32_t sorted_capacity;
  uint32_t pad2;
};

// A record of the node heap, 20 bytes: node id (the suggestion search's
// output state), dictionary state, the heap key (cost), the node's own cost
// (base: the key of a node the search comes back to for its dearer steps),
// input state (16 bits), a pending letter (0 when none) and the visit (0 the
// first; 1 a return for dearer steps).
struct speller_search_node {
  uint32_t id;
  uint32_t dict_state;
  float cost;
  float base;
  uint16_t input_state;
  uint8_t pending;
  uint8_t visit;
};
static_assert(sizeof(speller_search_node) == 20);
static_assert(offsetof(speller_search_node, dict_state) == 4);
static_assert(offsetof(speller_search_node, cost) == 8);
static_assert(offsetof(speller_search_node, base) == 12);
static_assert(offsetof(speller_search_node, input_state) == 16);

// -1 when a's cost is above b's, 1 when below, 0 when equal.
int32_t compare_search_node_cost(const speller_search_node* a, const speller_search_node* b);

// Bounded binary heap of search nodes whose root has the lowest cost.
struct speller_node_heap {
  speller_search_node* nodes;
  uint32_t count;
  uint32_t capacity;
};

// 1 when stored; 0 when the heap is full (the node is dropped).
int32_t push_speller_node_heap(speller_node_heap* h, const speller_search_node* node);
// 1 and the cheapest node in *out; 0 when empty.
int32_t pop_speller_node_heap(speller_node_heap* h, speller_search_node* out);
inline void clear_speller_node_heap(speller_node_heap* h) { h->count = 0; }
// Capacity at least n (kept when larger); 1, or 0 when no memory (heap unchanged).
int32_t reserve_speller_node_heap(speller_node_heap* h, uint32_t n);

// Phase states of a word state.
enum : uint32_t { WORD_PHASE_NONE = 0, WORD_PHASE_RESULTS = 1, WORD_PHASE_MERGED = 2, WORD_PHASE_MERGED_AND_NEW = 3 };

struct speller_word_engine;

struct speller_word_state {
  int32_t ref_count;
  uint32_t owner;
  uint32_t phase_state;  // WORD_PHASE_*
  uint32_t pad;
  d_string* word;
  fsobject* input;       // the engine's input automaton, referenced; or null
  int32_t trailing_period;
  int32_t first_upper;
  int32_t all_upper;
  int32_t marked;
  speller_suggestions* total;
  speller_suggestions* phase;
  speller_suggestions* spare;
  speller_word_engine* engine;  // attached by the holder; not released with the state
};

constexpr uint32_t WORD_ENGINE_HEAP_NODES = 10000;
constexpr uint32_t WORD_ENGINE_STEP_BYTES = 4096;
constexpr uint32_t WORD_ENGINE_WORK_BYTES = 2048;
// The result tree's epsilon label.
constexpr uint32_t WORD_ENGINE_TREE_EPSILON = 249;

struct speller_word_engine {
  int32_t ref_count;
  uint32_t owner;
  uint32_t absent;       // 100000000
  uint32_t pad;
  hash_lpair* slp;       // pair table of unions, capacity 100
  fsobject* fso_input;   // three bands: letter, gene-map letter, float weight
  // The result tree: one state per output text the search spelled, state 0
  // the empty text; state s > 0 is pair s - 1 of tree, (parent state, label).
  // values holds the cost of the state's suggestion (0 for none).
  hash_lpair* tree;
  float_array* values;
  // The nodes pushed, each once: (output state, dictionary state, input state
  // | pending << 16) to its number, and the cost it was pushed at.
  hash_lset* nodes;
  float_array* node_costs;
  int_array* dl;         // 1000
  d_string* ds;          // path text
  d_string* d2s;         // the word's gene-map copy
  d_string* ds3;         // the word's gene-map form
  d_string* ds4;         // the suggestion's gene-map form
  speller_node_heap heap;
  uint32_t* dict_steps;  // 4096 bytes: triples of u32
  int_array* input_steps;  // 1024: quadruples
  uint8_t* work[6];      // 2048 bytes each
  plmr* region;          // blocks of 2000 bytes
};

// ---- lists

// An empty list of 100 entries whose texts are d_strings of capacity 100; null when no memory.
speller_suggestions* new_speller_suggestions(void);
// nsolutions 0 and is_ordered 0; the entries keep their strings.
void clear_speller_suggestions(speller_suggestions* list);
// Adds text at cost (case rank 0), or lowers the cost of an equal entry; returns nsolutions.
uint32_t add_speller_suggestions(speller_suggestions* list, const char* text, float cost);
// The same with the entry's case rank.
uint32_t add_ranked_speller_suggestions(speller_suggestions* list, const char* text, float cost, uint32_t case_rank);
// Builds the sorted view (in compare_suggestion_cost's order), is_ordered 1.
void sort_speller_suggestions(speller_suggestions* list);
// Merges the sorted phase list into the ordered total list through the spare
// list, which becomes the total; phase state 2. Entries come out in
// compare_suggestion_cost's order, so equal costs follow its tie rule whichever
// phase found them.
void merge_speller_suggestions(speller_word_state* state);
// Gives every entry the case of the word (first upper or all upper).
void recase_speller_suggestions(speller_suggestions* list, speller_word_state* state, speller* sp);
// Writes the answer: texts joined by separator into out (NUL-separated for 0),
// offsets[k] the start of entry k and offsets[n] the total length, costs[k]
// when costs is given. Returns the number written.
uint32_t write_speller_suggestions(d_string* out, int_array* offsets, float_array* costs, char separator,
                                   speller_suggestions* list, uint32_t max_suggestions, float global_threshold);
void free_speller_suggestions(speller_suggestions* list, uint32_t owner);

// ---- word state and engine

// Three new lists, a word string of capacity 100, no engine; null when no memory.
speller_word_state* new_speller_word_state(void);
// Phase state 0, total and phase lists cleared, the word copied.
void start_word_speller_word_state(speller_word_state* state, const char* word);
// Phase list cleared, case flags cleared, phase state 3 -> 2 and 1 -> 0.
void end_phase_speller_word_state(speller_word_state* state);
// Releases the three lists and the input FSO, not the engine.
void free_speller_word_state(speller_word_state* state, uint32_t owner);

// The engine with every member above; null when no memory.
speller_word_engine* new_speller_word_engine(void);
void free_speller_word_engine(speller_word_engine* engine, uint32_t owner);
