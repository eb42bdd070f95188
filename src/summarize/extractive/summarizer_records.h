// The summarizer's work objects: the context (which summaries to produce and
// with what budgets), the engine (scratch state of one computation at a
// time), the result (the summary of the last document) and the per-document
// sentence table inside the result. A caller creates each once and reuses it
// from document to document.
//
// A summary entry is one summary length the caller asks for under a key of
// its own: the sentences whose selection rank is below the entry's sentence
// count, cut to its character limit when read, its case flag choosing the
// preferred-spelling normalization.
//
// Release rule of the four records: nothing for another owner key; below a
// count of 2 the members and the record are freed; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;
struct d_strings;
struct d_ustring;
struct float_array;
struct fso_scratch_pool;
struct hash_long;
struct hash_string;
struct htagger_workspace;
struct int_array;
struct array_2d;
struct light_scratch_pool;
struct pqueue;
struct qx_context;
struct qx_results;
struct qx_work;
struct scratch_pool;
struct wtagger_workspace;

// Sentence weights: must be in the summary / must not.
constexpr uint32_t SUMMARIZER_MUST = 100000000;
constexpr uint32_t SUMMARIZER_NEVER = 4294967295u;

struct summarizer_context {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t default_char_limit;      // 100000000: no limit
  uint32_t default_case_flag;
  uint32_t default_sentences;       // 100000000
  uint32_t positions;               // text reader prefixes "[start-end]:"
  uint32_t top_concepts;            // list top concepts
  uint32_t top_concept_count;
  uint32_t leads;                   // collect paragraph leads
  float mark_factor;                // 2.0
  hash_long* budgets;               // budget key -> sentence budget
  pqueue* budget_keys;              // largest key first
  uint32_t entry_count;
  uint32_t pad;
  int_array* entry_keys;
  int_array* entry_limits;
  int_array* entry_cases;
  int_array* entry_sentences;
};
static_assert(sizeof(summarizer_context) == 96);
static_assert(offsetof(summarizer_context, default_char_limit) == 8);
static_assert(offsetof(summarizer_context, mark_factor) == 36);
static_assert(offsetof(summarizer_context, budgets) == 40);
static_assert(offsetof(summarizer_context, entry_count) == 56);
static_assert(offsetof(summarizer_context, entry_keys) == 64);
static_assert(offsetof(summarizer_context, entry_sentences) == 88);

struct summarizer_engine {
  uint32_t ref_count;
  uint32_t owner;
  scratch_pool* scratch;
  wtagger_workspace* wtagger_work;
  light_scratch_pool* light_scratch;  // lent to the sentence tokenizer
  d_strings* pieces;                  // sentence pieces of the entry readers
  hash_string* table;                 // 1237 buckets
  pqueue* heap;                       // selection, output order, leads
  htagger_workspace* htagger_work;
  alph_o* concept_alphabet;           // made by the first top-concept listing, kept
  d_ustring* units;                   // 16-bit text of the CJK path
  fso_scratch_pool* fso_scratch;
  hash_string* expanded;              // terms already expanded
  hash_string* second_table;
  uint32_t last_paragraph;            // index and size of the paragraph
  uint32_t last_paragraph_size;       //   the selection examined last
  qx_context* qx;
  qx_work* extract_work;
  qx_results* extract_results;
};
static_assert(sizeof(summarizer_engine) == 136);
static_assert(offsetof(summarizer_engine, concept_alphabet) == 64);
static_assert(offsetof(summarizer_engine, last_paragraph) == 104);
static_assert(offsetof(summarizer_engine, qx) == 112);
static_assert(offsetof(summarizer_engine, extract_results) == 128);

struct sentence_table {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t count;
  uint32_t pad0;
  d_strings* texts;
  int_array* starts;
  int_array* ends;                // inclusive
  int_array* lengths;             // bytes; 16-bit units on the CJK path
  uint32_t paragraph_count;
  uint32_t pad1;
  int_array* paragraphs;          // (first, last) pairs, then (100000001, 100000001)
  uint32_t concept_id_count;
  uint32_t pad2;
  int_array* top_pairs;           // 2c: occurrences of concept id c, 2c + 1: c + 1
  hash_string* concept_index;     // concept text -> index
  int_array* concept_weights;     // by concept index
  int_array* weights;             // by sentence (u32 values)
  int_array* mark_counts;
  array_2d* marks;                // row i: the marks of sentence i
  int_array* selection;           // selected sentences in selection order
  uint32_t selection_count;
  uint32_t min_paragraph;         // 5
  uint32_t opening_margin;        // 40
  uint32_t pad3;
  hash_string* names;             // name -> long form (string values)
};
static_assert(sizeof(sentence_table) == 152);
static_assert(offsetof(sentence_table, texts) == 16);
static_assert(offsetof(sentence_table, paragraph_count) == 48);
static_assert(offsetof(sentence_table, concept_id_count) == 64);
static_assert(offsetof(sentence_table, weights) == 96);
static_assert(offsetof(sentence_table, selection_count) == 128);
static_assert(offsetof(sentence_table, names) == 144);

struct summarizer_result {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t count;                 // output sentences
  uint32_t pad0;
  d_strings* texts;               // in document order, rewritten
  int_array* starts;
  int_array* ends;
  int_array* indices;             // index in the sentence table
  int_array* weights;
  uint32_t max_weight;            // raised by every computation, never reset
  uint32_t pad1;
  array_2d* entries;              // row i: count, then output indices
  uint32_t top_count;
  uint32_t pad2;
  d_strings* top_names;
  int_array* top_counts;
  uint32_t lead_count;
  uint32_t pad3;
  d_strings* leads;
  int_array* lead_starts;
  int_array* lead_ends;
  int_array* lead_weights;
  sentence_table* sentences;
};
static_assert(sizeof(summarizer_result) == 144);
static_assert(offsetof(summarizer_result, texts) == 16);
static_assert(offsetof(summarizer_result, max_weight) == 56);
static_assert(offsetof(summarizer_result, entries) == 64);
static_assert(offsetof(summarizer_result, top_names) == 80);
static_assert(offsetof(summarizer_result, leads) == 104);
static_assert(offsetof(summarizer_result, sentences) == 136);

// ---- context

// A new summarization context with the defaults: no entries, no default
// sentence count or character limit (100000000), mark factor 2.0, no pending
// budget; count 0, owner key 0, released with free_summarizer_context. Null
// when no memory.
summarizer_context* new_summarizer_context(void);
// Drops one reference to the summary context on behalf of owner: nothing for
// null or another owner key; at a count of 2 or more lowers it by 1;
// otherwise frees its budget table and heap, its summary entries and the
// record.
void free_summarizer_context(summarizer_context* c, uint32_t owner);
// The entry of key gets the limit and case flag; a new key appends an entry
// with the default sentence count.
void set_limits_summarizer_context(summarizer_context* c, uint32_t key, uint32_t limit, uint32_t case_flag);
// The entry of key gets the sentence count; a new key appends an entry with
// the default limit and case flag.
void set_sentences_summarizer_context(summarizer_context* c, uint32_t key, uint32_t count);
// key -> budget (a later call overwrites) and key pushed once more on the
// heap; each computation takes the largest pending key.
void add_budget_summarizer_context(summarizer_context* c, uint32_t key, uint32_t budget);
// A nonzero count turns the listing on with that count; 0 turns it off.
void set_top_concepts_summarizer_context(summarizer_context* c, uint32_t count);
// Sets the character limit a summary entry gets when set_sentences_summarizer_context
// creates it (100000000, no limit, in a new context); entries already made keep
// theirs. Nothing for a null context.
void set_default_char_limit_summarizer_context(summarizer_context* c, uint32_t value);
// Sets the case flag (which preferred-spelling normalization the entry's text
// gets) a summary entry gets when set_sentences_summarizer_context creates it
// (0 in a new context); entries already made keep theirs. Nothing for a null
// context.
void set_default_case_flag_summarizer_context(summarizer_context* c, uint32_t value);
// Sets the sentence count a summary entry gets when set_limits_summarizer_context
// creates it (100000000 in a new context); entries already made keep theirs.
// Nothing for a null context.
void set_default_sentences_summarizer_context(summarizer_context* c, uint32_t value);
// With flag not 0, each sentence of a summary text read through the context
// is preceded by "[start-end]:", its byte offsets in the document; 0 (the
// default) leaves them out. Nothing for a null context.
void set_positions_summarizer_context(summarizer_context* c, uint32_t flag);
// With flag not 0, each computation that selects sentences also collects each
// paragraph's lead, its highest-weighted sentence (normalized; skipped when 14
// bytes or shorter), into the result; 0 (the default) does not. Nothing for a
// null context.
void set_leads_summarizer_context(summarizer_context* c, uint32_t flag);
// The index of the first entry of key, or 100000000.
uint32_t find_entry_summarizer_context(summarizer_context* c, uint32_t key);
// The budget of the next computation: the value of the largest pending key
// (taken off the heap) when the table holds one, else the entries' largest
// sentence count (0 without entries).
uint32_t take_budget_summarizer_context(summarizer_context* c);

// ---- engine

// A new summarization work engine (scratch pools, tagger and extraction work
// areas, tables) with tags and analyses off in its extraction context; reused
// from run to run, one per thread. Released with free_summarizer_engine. Null
// when no memory.
summarizer_engine* new_summarizer_engine(void);
// Drops one reference to the summarizer engine on behalf of owner: nothing for
// null or another owner key; at a count of 2 or more lowers it by 1; otherwise
// frees its scratch pools, tagger and extraction workspaces, tables and heap
// and the record.
void free_summarizer_engine(summarizer_engine* e, uint32_t owner);
// The concept alphabet, made on first use (null when no memory).
alph_o* concept_alphabet_summarizer_engine(summarizer_engine* e);

// ---- sentence table and result

sentence_table* new_sentence_table(void);
void free_sentence_table(sentence_table* t, uint32_t owner);
// A new empty summary result (no summary sentence, concept or paragraph lead)
// with its own empty sentence table, reused from run to run; count 0, owner
// key 0, released with free_summarizer_result. Null when no memory.
summarizer_result* new_summarizer_result(void);
// Drops one reference to the summary result on behalf of owner: nothing for
// null or another owner key; at a count of 2 or more lowers it by 1; otherwise
// frees its summary sentences, entries, top concepts, paragraph leads, its own
// sentence table and the record.
void free_summarizer_result(summarizer_result* r, uint32_t owner);

// The heap order the engine and context use: records are u64 values
// (key << 32 | payload) stored in the record pointers, largest key first
// (descending) or smallest first (ascending).
int32_t descending_summarizer_heap(const void* a, const void* b);
int32_t ascending_summarizer_heap(const void* a, const void* b);
inline void* pack_summarizer_heap(uint32_t key, uint32_t payload) {
  return (void*)(uintptr_t)(((uint64_t)key << 32) | payload);
}
inline uint32_t payload_summarizer_heap(void* record) { return (uint32_t)(uintptr_t)record; }
