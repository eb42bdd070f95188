// HN tagging: a text tokenized into a word lattice of weighted candidate tags,
// then four passes in a fixed order: morphology (dictionary lookup and special
// tags), lexical rules (word patterns over the lattice text), grammatical
// rules (tag and word sequences in the rules automaton) and selection (best
// candidate, canonical form, output into the results).
//
// Work state: the caller makes one lattice (which holds one candidate table)
// and reuses it for every text; every array grows on demand and stays, so once
// warm a tagging call allocates nothing. A model is read-only while it tags
// and may serve any number of lattices on as many threads; a lattice or a
// results object serves one call at a time.
//
// Release rule of the lattice and the candidate table: another owner key does
// nothing; above one reference the count drops; at the last one every member
// and the record are freed.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct d_ustring;
struct int_array;
struct array_2d;
struct hash_long;
struct light_scratch_pool;
struct sentence_state;
struct sentence_tkzo;
struct tokenizer_o;
struct hntagger;
struct hntagger_dic;
struct hntagger_results;

// The candidate table: per word i unless said otherwise.
struct hntagger_candidates {
  uint32_t refcount;
  int32_t owner;
  d_string* text;             // "/" w0 "/" w1 ... "/" w(n-1) "/", lower-cased
  int_array* byte_word;       // per byte of text: its word (a word's leading "/" is its own; the last "/" is n)
  int_array* spans;           // 2i, 2i+1: start and inclusive end byte of word i in the text tagged
  int_array* main_entry;      // dictionary entry of the main lookup, or 100000000
  int_array* forced_tag;      // set by forcing lexical rules and by selection, or 100000000
  int_array* forced_weight;
  int_array* default_tag;     // the tag used when no candidate wins
  int_array* symbol;          // alphabet id of the lower-cased word, or 100000000
  int_array* count;           // candidates of word i
  array_2d* tags;             // row i: candidate tags
  array_2d* weights;          // row i: candidate weights (compared unsigned)
  uint32_t compound_count;
  uint32_t pad0;
  int_array* compound_at;     // per word: the compound starting there, or 100000000
  int_array* compound_label;  // per compound
  int_array* compound_last;   // per compound: its last word
  uint32_t concept_count;     // lexical concept spans
  uint32_t pad1;
  int_array* concept_ids;     // per span
  int_array* concept_last;
  int_array* concept_first;
  int_array* starts_count;    // per word: spans starting there
  array_2d* starts;           // row i: their span numbers
  int_array* ends_count;      // per word: spans ending there
  array_2d* ends;
  uint32_t converted;         // 1 when the UTF-8 variant converted the text
  uint32_t pad2;
  int_array* offset_map;      // UTF-8 variant: caller's offset of every converted byte, and of the end
  int_array* initial_entry;   // dictionary entry of the sentence-initial lookup, or 100000000
};
static_assert(sizeof(hntagger_candidates) == 216);
static_assert(offsetof(hntagger_candidates, text) == 8);
static_assert(offsetof(hntagger_candidates, byte_word) == 16);
static_assert(offsetof(hntagger_candidates, spans) == 24);
static_assert(offsetof(hntagger_candidates, main_entry) == 32);
static_assert(offsetof(hntagger_candidates, forced_tag) == 40);
static_assert(offsetof(hntagger_candidates, forced_weight) == 48);
static_assert(offsetof(hntagger_candidates, default_tag) == 56);
static_assert(offsetof(hntagger_candidates, symbol) == 64);
static_assert(offsetof(hntagger_candidates, count) == 72);
static_assert(offsetof(hntagger_candidates, tags) == 80);
static_assert(offsetof(hntagger_candidates, weights) == 88);
static_assert(offsetof(hntagger_candidates, compound_count) == 96);
static_assert(offsetof(hntagger_candidates, compound_at) == 104);
static_assert(offsetof(hntagger_candidates, compound_label) == 112);
static_assert(offsetof(hntagger_candidates, compound_last) == 120);
static_assert(offsetof(hntagger_candidates, concept_count) == 128);
static_assert(offsetof(hntagger_candidates, concept_ids) == 136);
static_assert(offsetof(hntagger_candidates, concept_last) == 144);
static_assert(offsetof(hntagger_candidates, concept_first) == 152);
static_assert(offsetof(hntagger_candidates, starts_count) == 160);
static_assert(offsetof(hntagger_candidates, starts) == 168);
static_assert(offsetof(hntagger_candidates, ends_count) == 176);
static_assert(offsetof(hntagger_candidates, ends) == 184);
static_assert(offsetof(hntagger_candidates, converted) == 192);
static_assert(offsetof(hntagger_candidates, offset_map) == 200);
static_assert(offsetof(hntagger_candidates, initial_entry) == 208);

// The tagging lattice: one caller's reusable work object.
struct hntagger_lattice {
  uint32_t refcount;
  int32_t owner;
  d_string* text;               // the converted text of the UTF-8 variant
  int_array* positions;         // byte matches of the pattern dictionaries
  int_array* values;            // their values
  int_array* spans;             // their word spans
  d_string* lower;              // the lower-cased word (L)
  d_string* word;               // the word with its first character lower-cased (F)
  int_array* lookup;            // found tags of a lookup; grammar items (six values each)
  int_array* frontier;          // grammar pass: the current frontier
  int_array* next;              // grammar pass: the next frontier
  array_2d* concept_states;     // concept finding: forward states per position
  hntagger_candidates* table;
  light_scratch_pool* scratch;  // sentence splitting
  hntagger_results* sentences;  // sentence results, made on first use
  uint32_t ignore_capitals;     // 0 at creation
  uint32_t zero;
  d_strings* names;
  hash_long* seen;              // a set of candidate tags
  d_string* work;
  int_array* offsets;           // byte offsets of the matches
  d_ustring* units;             // 16-bit lower-casing
  d_ustring* units2;
  // Kept from text to text so that no call allocates once warm.
  sentence_state* sentence;     // the sentence state, for sentence_owner
  sentence_tkzo* sentence_owner;
  uint8_t* iterator;            // transition iterator of the rules automaton
  uint32_t iterator_size;
  uint32_t pad0;
  int_array* lookup2;           // second lookup of a word (sentence-initial, after a hyphen)
  int_array* work2;             // concept finding: backward work list, position counts
};
static_assert(sizeof(hntagger_lattice) == 216);
static_assert(offsetof(hntagger_lattice, table) == 88);
static_assert(offsetof(hntagger_lattice, ignore_capitals) == 112);
static_assert(offsetof(hntagger_lattice, seen) == 128);
static_assert(offsetof(hntagger_lattice, units2) == 160);
static_assert(offsetof(hntagger_lattice, sentence) == 168);
static_assert(offsetof(hntagger_lattice, iterator) == 184);
static_assert(offsetof(hntagger_lattice, work2) == 208);

// ---- work objects

// A new lattice with its candidate table; null when no memory.
hntagger_lattice* new_tag_lattice_hntagger(void);
// Release rule above (the sentence results and state go with it); nothing for null.
void free_tag_lattice_hntagger(hntagger_lattice* l, int32_t owner);
// Sets the ignore-capitals flag: a capitalized word is then also looked up in lower case.
void set_ignore_capitals_tag_lattice_hntagger(hntagger_lattice* l, uint32_t value);
hntagger_candidates* new_candidate_table_hntagger(void);
void free_candidate_table_hntagger(hntagger_candidates* t, int32_t owner);
// Sets the compound count and the converted flag to 0.
void clear_candidate_table_hntagger(hntagger_candidates* t);

// ---- tagging (the answer is the word count; 0 when an argument is missing)

// Resets the results and stores the text; tags sentence by sentence through
// the given sentence tokenizer, else the model's, else as one span. tokenizer
// null: the model's.
uint32_t tag_text_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l, tokenizer_o* t,
                           sentence_tkzo* st);
// One span without resetting the results; their text is set only when empty.
uint32_t tag_words_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l, tokenizer_o* t);
// UTF-8 text tagged one byte per character (a character above U+00FF is a
// space); spans, words and token texts come back in the caller's text, tags
// and canonical forms are those of the converted text.
uint32_t tag_utf8_text_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l,
                                tokenizer_o* t);

// ---- the passes, in their order (results, table, model, lattice)

void apply_morphology_hntagger(hntagger_results* r, hntagger_candidates* c, hntagger* h, hntagger_lattice* l);
// The number of rule matches applied.
uint32_t apply_lexical_rules_hntagger(hntagger_results* r, hntagger_candidates* c, hntagger* h, hntagger_lattice* l);
void apply_grammar_rules_hntagger(hntagger_results* r, hntagger_candidates* c, hntagger* h, hntagger_lattice* l);
void select_tags_hntagger(hntagger_results* r, hntagger_candidates* c, hntagger* h, hntagger_lattice* l);

// The tags of word W (L its lower-cased form, F W with its first character
// lower-cased) into out from index 0, ended by 100000001, and its entry (or
// 100000000) in *entry. The number of tags; 0 (out not written) when the word
// has no entry, or when the dictionary's automaton is not direct-index.
uint32_t lookup_word_hntagger_dic(int_array* out, uint32_t* entry, const char* W, uint32_t first_word, const char* L,
                                  const char* F, uint32_t ignore_capitals, uint32_t all_capitals, hntagger_dic* d);
// The canonical form of word i under tag id from entry's run into out: 1 when
// built through a case path, 0 when out is the word itself or no case path
// lower-cased it.
uint32_t build_canonical_hntagger(d_string* out, uint32_t i, uint32_t entry, uint32_t tag, hntagger_results* r,
                                  hntagger_candidates* c, hntagger* h, hntagger_lattice* l);

// ---- concept spans

// Resets the results, tags the text as one span and, when the model has
// concept rules, finds the concept spans: the main dictionary's automata over
// the word labels, then the second dictionary over the lattice text; of spans
// that overlap, the longest starting leftmost is kept. The span count; 0
// without words or without concept rules (the tagging stays).
uint32_t find_concepts_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l,
                                tokenizer_o* t);
// The same over tag_utf8_text_hntagger.
uint32_t find_concepts_utf8_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l,
                                     tokenizer_o* t);

// ---- word lists of the automaton tokenizer

// When the model's tokenizer is of kind 23987483, the word list given as text
// (lines "text[:type[:tag]]") or as a file is handed to it; its answer, else 0.
uint32_t set_words_hntagger(hntagger* h, const char* text);
uint32_t load_words_hntagger(hntagger* h, const char* path);
