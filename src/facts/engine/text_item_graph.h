// text_item_graph: the working form of one text (or one sentence) during fact
// extraction. Every unit a fact rule may consume is an item (a token, a root,
// a part of speech or feature, a concept, later a fact or an argument); items
// are linked by typed relations, and the whole graph is also a two-band
// finite-state object (type 93878493) whose states are token boundaries plus
// extra states and whose transitions carry (item label, item id), so that
// rules walk it with the ordinary automaton operations.
//
// Token i spans states i to i + 1; extra states (the "#wp" paths of the
// tagging and morphology fillers) are numbered after the last token boundary,
// two per token. Items live in one region that is reset, not freed, per span;
// the item, relation and transition stores are growable arrays kept from run
// to run. Ids at or above 100000000 cannot be stored: a span that would reach
// that many tokens or items stops adding (reported once, code 0) and further
// ids are the absent value 100000000.
//
// Release rule of the graph: another owner key does nothing; above one
// reference the count drops; at the last one every member and the record go.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;
struct chmap;
struct concepts;
struct concepts_context;
struct concepts_result;
struct concepts_workspace;
struct d_string;
struct fso_props;
struct fsobject;
struct hntagger;
struct hntagger_lattice;
struct hntagger_results;
struct int_array;
struct lei_d;
struct light_concepts;
struct light_concepts_result;
struct mdic;
struct plmr;
struct ptr_array;
struct sentence_state;
struct token_list;
struct tokenizer_o;
struct u_tokenizer_o;
struct uhtagger;
struct uhtagger_context;
struct uhtagger_result;
typedef struct array_2d int_array_2d;

// FSO type code of the graph view.
constexpr uint32_t FSO_TEXT_ITEM_GRAPH = 93878493;
// First block of the item region, first capacity (in transitions) of the transition store.
constexpr uint32_t TEXT_ITEM_REGION_BLOCK = 100000;
constexpr uint32_t TEXT_ITEM_FIRST_TRANSITIONS = 10000;
// Words per transition: source, previous and next transition of the source
// state (100000000 when none), target, band-0 label, band-1 label.
constexpr uint32_t TEXT_ITEM_TRANSITION_WORDS = 6;

// Item kinds.
enum : uint32_t {
  TEXT_ITEM_WORD = 0,  // token, root, part of speech or feature
  TEXT_ITEM_FACT = 2,
  TEXT_ITEM_ARGUMENT = 3,
  TEXT_ITEM_CONCEPT = 4,  // concept or light concept
};

// Relation kinds.
enum : uint32_t {
  TEXT_RELATION_ROOT = 2,          // token to its root
  TEXT_RELATION_TAG = 3,           // token to its part of speech or feature
  TEXT_RELATION_ROOT_TAG = 4,      // root to part of speech or feature
  TEXT_RELATION_FEATURE = 5,       // feature to an earlier feature of the same token
  TEXT_RELATION_ARGUMENT = 6,      // fact to argument, argument to the item it matched
};

// One item, taken zeroed from the item region.
struct text_item {
  uint32_t id;
  uint32_t in_graph;     // 1 once added
  uint32_t start;        // first token of the span
  uint32_t end;          // token after the span
  uint32_t start_copy;   // equal to start
  uint32_t end_copy;     // equal to end
  uint32_t kind;
  uint32_t label;        // id in the run alphabet
  uint32_t weight;       // 1 tokens, tags and concepts; 1000 facts; the rule's for arguments
  uint32_t predicate_label;  // facts: copy of the predicate's label
  uint32_t predicate;        // facts: the predicate's index in the relation database
  uint32_t position;         // arguments: the argument position
};
static_assert(sizeof(text_item) == 48);
static_assert(offsetof(text_item, kind) == 24);
static_assert(offsetof(text_item, label) == 28);
static_assert(offsetof(text_item, position) == 44);

// The transition graph behind the finite-state object.
struct text_item_fst {
  uint32_t band_count;   // 2
  uint32_t words_per_transition;  // 6
  alph_o* alphabets[2];  // band 0 the run alphabet, band 1 an integer alphabet of item ids; owned
  fso_props* props;      // two bands
  uint32_t state_count;
  uint32_t transition_count;
  int_array* finals;     // per state: final value (0 not final)
  int_array* first;      // per state: first transition, or 100000000
  int_array* last;       // per state: last transition, or 100000000
  int_array* transitions;  // six words per transition
  uint32_t words_used;
  uint32_t pad;
};
static_assert(sizeof(text_item_fst) == 80);
static_assert(offsetof(text_item_fst, props) == 24);
static_assert(offsetof(text_item_fst, transitions) == 64);

struct text_item_graph {
  uint32_t refcount;
  int32_t owner;
  d_string* text;              // the whole text of the run
  uint32_t sentence_mode;      // 1: the current text is the current sentence
  uint32_t sentence_start;     // byte offset of the current sentence in the text
  sentence_state* sentence;    // the engine's sentence tokenizer state
  d_string* sentence_text;     // the current sentence (sentence mode)
  uint32_t token_offset;       // tokens of the sentences already processed
  uint32_t positions_mode;     // 1: token bytes come from start_bytes / end_bytes
  token_list* tokens;
  tokenizer_o* tokenizer;      // the one that filled tokens since the last reset (not owned)
  int_array* start_bytes;      // positions mode: first byte of token i (current text)
  int_array* end_bytes;        // positions mode: last byte of token i
  uint32_t token_count;        // of the current span
  uint32_t item_count;         // the next item id
  int_array* token_items;      // token index to its item id
  plmr* region;                // items of the span
  ptr_array* items;            // text_item* by id
  int_array* transition_counts;   // per item: graph transitions
  int_array_2d* item_transitions; // per item: their ids
  uint32_t relation_count;
  uint32_t full;               // 1 once the span hit the id limit (reported)
  int_array* relation_from;
  int_array* relation_to;
  int_array* relation_kind;
  int_array* out_degree;
  int_array* in_degree;
  int_array_2d* out_relations;  // per item, ended by 100000001
  int_array_2d* in_relations;   // per item, ended by 100000001
  text_item_fst* graph;
  fsobject* fso;                // view over graph, owner key 0, held by the graph
  void* mention_chains;         // the fact engine's mention chains holder (not owned here)
  // Scratch of the fillers, kept from run to run.
  d_string* work;
  d_string* work2;
  int_array* seen_labels;       // morphology: labels entered for the current token
  int_array* feature_items;     // morphology: feature items of the current token
  void* u_text;                 // d_ustring: UTF-16 form of the current text
  int_array* u_positions;       // byte offset of each UTF-16 unit, then the length
  void* u_state;                // u_tkzo_state of the universal tokenizer that made it
  u_tokenizer_o* u_tokenizer;   // the tokenizer of u_state
  tokenizer_o* list_tokenizer;  // the tokenizer whose states tokens holds (not owned)
};
static_assert(offsetof(text_item_graph, text) == 8);
static_assert(offsetof(text_item_graph, tokens) == 48);
static_assert(offsetof(text_item_graph, graph) == 192);
static_assert(offsetof(text_item_graph, fso) == 200);

// The taggers of the tagging path. With hn_tagger set its branch runs;
// otherwise the universal tagger's (its tokenizer and character map).
struct text_item_graph_tagging {
  tokenizer_o* tokenizer;       // word tokenizer of the HN branch
  hntagger* hn_tagger;
  hntagger_results* hn_results;
  hntagger_lattice* hn_lattice;
  uhtagger* u_tagger;
  uhtagger_result* u_results;
  uhtagger_context* u_context;
  u_tokenizer_o* u_tokenizer;
  chmap* u_chmap;
};

// ---- life cycle

// An empty graph with a run alphabet of its own (a hash-string alphabet) and
// the integer alphabet of band 1; null when no memory.
text_item_graph* new_text_item_graph(void);
// Release rule above; the engine's sentence tokenizer releases the sentence
// state. The token list's states go back through the tokenizer that made them,
// so the graph goes before its tokenizers. Nothing for null.
void free_text_item_graph(text_item_graph* graph, lei_d* engine, int32_t owner);
// Empties items, relations, graph, tokens, positions and the remembered tokenizer.
void reset_text_item_graph(text_item_graph* graph);
// reset_text_item_graph, then copies text; sentence mode off, token offset 0.
void reset_text_text_item_graph(text_item_graph* graph, const char* text);
// The text the fillers read: the current sentence in sentence mode, else the whole text.
const char* current_text_text_item_graph(text_item_graph* graph);

// ---- items, transitions, relations

// Gives item the next id, empty relation lists, stores it and adds the
// transition start -> end labelled (label, id). The id, or 100000000 when the
// span is full.
uint32_t add_item_text_item_graph(text_item_graph* graph, text_item* item);
// A zeroed item of the region with its fields set (span copies included); null when no memory.
text_item* new_item_text_item_graph(text_item_graph* graph, uint32_t kind, uint32_t start, uint32_t end,
                                    uint32_t label, uint32_t weight);
// Item id, or null.
text_item* get_item_text_item_graph(text_item_graph* graph, uint32_t id);
// A transition from -> to labelled (item's label, item) or (label, 100000000)
// when item is 100000000; states are created as needed. The transition id, or
// 100000000 when no memory.
uint32_t add_transition_text_item_graph(text_item_graph* graph, uint32_t from, uint32_t item, uint32_t to,
                                        uint32_t label);
// Relation kind from item -> to item; its number, or 100000000.
uint32_t add_relation_text_item_graph(text_item_graph* graph, uint32_t kind, uint32_t from, uint32_t to);
// Fields of relation i; 100000000 beyond the relations.
uint32_t get_relation_from_text_item_graph(text_item_graph* graph, uint32_t i);
uint32_t get_relation_to_text_item_graph(text_item_graph* graph, uint32_t i);
uint32_t get_relation_kind_text_item_graph(text_item_graph* graph, uint32_t i);
// The outgoing relation numbers of item, ended by 100000001; null for an unknown item.
const int32_t* get_relations_text_item_graph(text_item_graph* graph, uint32_t item);
// Label id of text in the run alphabet (added when new).
uint32_t label_text_item_graph(text_item_graph* graph, const char* text);

// ---- positions

// First / last byte in the whole text of global token index token; 100000000 outside the span.
uint32_t get_start_byte_text_item_graph(text_item_graph* graph, uint32_t token);
uint32_t get_end_byte_text_item_graph(text_item_graph* graph, uint32_t token);
// Bytes start to end (inclusive) of the whole text into out, cut at its end; 1, or 0 when empty.
uint32_t copy_text_text_item_graph(d_string* out, uint32_t start, uint32_t end, text_item_graph* graph);

// ---- fillers (each returns the number of items it added)

// Tokens of the current text. A different tokenizer before the next reset
// reports "Incompatible tokenizer" (code 0) and goes on with it.
uint32_t add_tokens_text_item_graph(text_item_graph* graph, tokenizer_o* tokenizer);
// Tokens of the universal tokenizer over the UTF-16 form of the (encoding) text; positions mode.
uint32_t add_unicode_tokens_text_item_graph(text_item_graph* graph, u_tokenizer_o* tokenizer, chmap* map,
                                            uint32_t encoding);
// Tokens, roots and tags with their "#wp" paths and relations 2, 3, 4.
uint32_t add_tags_text_item_graph(text_item_graph* graph, const text_item_graph_tagging* taggers);
// Tokens, then roots and features from the dictionary's analyses ("root:feature,...").
uint32_t add_morphology_text_item_graph(text_item_graph* graph, tokenizer_o* tokenizer, mdic* dictionary);
// Concept items of the set's matches over the current text (into result).
uint32_t add_concepts_text_item_graph(text_item_graph* graph, concepts* set, concepts_context* context,
                                      concepts_workspace* workspace, concepts_result* result);
// Concept items of the light concepts' matches over the graph's tokens (into result).
uint32_t add_light_concepts_text_item_graph(text_item_graph* graph, light_concepts* set,
                                            light_concepts_result* result);

// ---- the finite-state view

// The graph's finite-state object (held by the graph); its band-0 alphabet is the run alphabet.
fsobject* get_fso_text_item_graph(text_item_graph* graph);
// A blank view record with the view's slots and no graph: the registry's constructor.
fsobject* blank_fso_text_item_graph(void);
