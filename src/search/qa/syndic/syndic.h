// syndic: the synonym dictionary of question patterns. Keys are sequences of
// elements (words or concept names); keys asking the same thing form a class
// with a canonical element list. A question's words and the concepts found in
// it make a lattice; the heaviest path that spells a key selects an entry,
// whose mapping turns the question into a parse of the class's canonical list,
// from which every other key of the class is produced as an equivalent parse.
//
// Packed entry (u32 words, then bytes): n and n element ids (the key); the
// class index; m and m pairs (canonical position, key position), either side
// possibly 100000011 (no counterpart: the other side is optional) or
// 100000012 (no counterpart: the other side is not a term); the info length
// and the info bytes.
//
// The compiled dictionary is given ready (no compiler here). Records with a
// reference count follow the owner-key rule: another owner's release does
// nothing, above one reference the count drops, the last frees the members.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"
#include "base/bitset/d_strings_2d.h"

struct alph_o;
struct concepts;
struct concepts_context;
struct concepts_result;
struct concepts_workspace;
struct d_string;
struct d_strings;
struct fsobject;
struct hash_lset;
struct hash_string;
struct int_array;
struct ptr_array;
struct scratch_pool;

// No counterpart in a mapping pair: the element on the other side is optional.
constexpr uint32_t SYNDIC_OPTIONAL = 100000011;
// No counterpart in a mapping pair: the element on the other side is not a term.
constexpr uint32_t SYNDIC_NOT_A_TERM = 100000012;

// A member the dictionary releases through its own release operation.
struct syndic_operation_record {
  void (*release)(syndic_operation_record* self, int32_t owner);
};

struct syndic_dictionary {
  uint32_t refcount;
  int32_t owner;
  concepts* concept_set;            // finds concepts in questions
  concepts_context* context;
  hash_string* weights;             // concept name -> edge weight; 0 or absent: unused
  syndic_operation_record* operations;
  alph_o* elements;                 // element id -> text (the key automaton's band 0)
  hash_string* strings;
  d_string* not_a_term;             // byte per element id; non-zero: never a search term
  fsobject* keys;                   // final state type = entry index + 1
  uint32_t entry_count;
  uint32_t pad84;
  int_array* entry_offsets;         // byte offset of each entry in entry_bytes
  d_string* entry_bytes;
  hash_lset* sets;
  int_array* class_sizes;
  int_array* class_starts;
  int_array* class_members;
  int_array* canonical_offsets;
  int_array* canonical_items;       // lists ended by 100000001
};
static_assert(sizeof(syndic_dictionary) == 144);
static_assert(offsetof(syndic_dictionary, elements) == 40);
static_assert(offsetof(syndic_dictionary, keys) == 64);
static_assert(offsetof(syndic_dictionary, entry_count) == 72);
static_assert(offsetof(syndic_dictionary, canonical_items) == 136);

// One question against one key or canonical list.
struct syndic_parse {
  uint32_t element_count;
  int32_t texts_computed;
  int_array* element_ids;
  int_array* word_counts;           // covered words by element
  int_array_2d* word_ids;           // (element, k) -> element id of the word (100000000 when unknown)
  d_string* optional;               // byte per element
  d_string* not_a_term;             // byte per element
  d_strings* texts;                 // element texts
  d_strings_2d* word_texts;         // (element, k) -> covered word
};
static_assert(sizeof(syndic_parse) == 64);

struct syndic_entry {
  int_array* key;                   // followed by 100000001
  uint32_t key_length;
  uint32_t class_index;
  int_array* canonical;             // followed by 100000001
  uint32_t canonical_length;
  uint32_t pair_count;
  int_array* pairs;                 // (canonical position, key position) per pair
  d_string* info;
};
static_assert(sizeof(syndic_entry) == 48);

struct syndic_parse_list {
  uint32_t count;
  uint32_t highest;                 // parses allocated, kept for reuse
  ptr_array* parses;
};

struct syndic_parser_state {
  uint32_t refcount;
  int32_t owner;
  concepts_result* concepts;        // for the dictionary's concept set, made on first use
  struct concepts* concepts_of;            // the set that result serves
  // The lattice of the question: states 0..words; edges in order of addition.
  uint32_t word_count;
  uint32_t edge_count;
  int_array* edges;                 // four values per edge: from, to, element id, weight
  d_strings* words;                 // question words by position
  uint32_t matched;                 // entry index
  int32_t generated;
  syndic_entry* entry;
  syndic_parse* key_parse;
  syndic_parse* canonical_parse;
  syndic_parse_list* equivalents;
};

struct syndic_workspace {
  uint32_t refcount;
  int32_t owner;
  concepts_workspace* concepts;
  scratch_pool* scratch;
  int32_t queue_count;
  int32_t queue_head;
  int32_t queue_tail;
  uint32_t pad36;
  int_array* queue;                 // four values per entry: lattice state, key state, weight, parent
  syndic_entry* entry;
  syndic_parse* work;
  d_string* text;
};

// ---- records

syndic_dictionary* new_syndic_dictionary(void);
void free_syndic_dictionary(syndic_dictionary* d, int32_t owner);
syndic_parse* new_syndic_parse(void);
void free_syndic_parse(syndic_parse* p);
void clear_syndic_parse(syndic_parse* p);
// Copies src into dest (texts included).
void copy_syndic_parse(syndic_parse* dest, const syndic_parse* src);
syndic_entry* new_syndic_entry(void);
void free_syndic_entry(syndic_entry* e);
syndic_parse_list* new_syndic_parse_list(void);
void free_syndic_parse_list(syndic_parse_list* l);
syndic_parser_state* new_syndic_parser_state(void);
void free_syndic_parser_state(syndic_parser_state* s, int32_t owner);
syndic_workspace* new_syndic_workspace(void);
void free_syndic_workspace(syndic_workspace* w, int32_t owner);

// ---- operations

// 1 when a key was found for the question (key and canonical parses filled and
// printed, the entry loaded), else 0.
int32_t parse_question_syndic(syndic_parser_state* s, const char* question, syndic_dictionary* d,
                              syndic_workspace* w);
// Fills the list of equivalent parses from the matched entry's class. A member
// that does not load is reported "Dictionary inconsistency." (code 0) and
// passed over; a member whose key lacks a canonical element is never produced.
void generate_equic_syndic(syndic_parser_state* s, syndic_dictionary* d, int32_t all, syndic_workspace* w);
// Reads entry index into e: 1, or 0 when index is not below the entry count
// or the packed entry does not fit the entry bytes.
int32_t load_entry_syndic(syndic_entry* e, uint32_t index, syndic_dictionary* d, syndic_workspace* w);
// Direction 1 maps a key parse to the entry's canonical list, 0 a canonical
// parse to the entry's key.
void map_parse_syndic(syndic_parse* dest, const syndic_parse* src, const syndic_entry* e, int32_t direction,
                      syndic_dictionary* d, syndic_workspace* w);
// Element texts from the element alphabet, once.
void compute_texts_syndic(syndic_parse* p, syndic_dictionary* d, syndic_workspace* w);
// compute_texts_syndic, then prints the parse to standard output.
void dump_parse_syndic(syndic_parse* p, syndic_dictionary* d, syndic_workspace* w);

// ---- accessors

const char* get_element_text_syndic(const syndic_parse* p, uint32_t i);
uint32_t get_word_count_syndic(const syndic_parse* p, uint32_t i);
const char* get_word_syndic(const syndic_parse* p, uint32_t i, uint32_t k);
int32_t get_optional_syndic(const syndic_parse* p, uint32_t i);
int32_t get_not_a_term_syndic(const syndic_parse* p, uint32_t i);
uint32_t get_equivalent_count_syndic(const syndic_parser_state* s);
// Copies equivalent parse i into dest; 0 when there is none.
int32_t copy_equivalent_syndic(syndic_parse* dest, const syndic_parser_state* s, uint32_t i);
