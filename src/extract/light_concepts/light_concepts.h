// light_concepts: a small concept matcher kept by fact engines and by rule
// sets of the oldest layouts. A tokenizer, an optional pattern dictionary
// matched over the joined token texts, an optional automaton matched over the
// raw text, and per pattern the concepts it stands for. Dictionary values and
// automaton final values are pattern index + 1.
//
// Stored form, type 9283749, version 1 (u32 little-endian): tag, version,
// 8872393 and the tokenizer's write operation (or 100000000), 23984738 and
// write_fpat (or 100000000), 543 and the automaton's type code and body (or
// 100000000), concept count, concept names (static_d_strings), pattern count
// P, P concept counts, the concept lists (static_int_lists).
//
// Release rules (free_light_concepts, free_light_concepts_result): nothing for
// null or another owner key; above a count of 1 the count drops; otherwise
// every member goes.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct fpat;
struct fsobject;
struct int_array;
struct static_d_strings;
struct static_int_lists;
struct token_list;
struct tokenizer_o;

constexpr uint32_t LIGHT_CONCEPTS_TYPE = 9283749;
constexpr uint32_t LIGHT_CONCEPTS_VERSION = 1;

struct light_concepts {
  uint32_t refcount;
  int32_t owner;
  tokenizer_o* tokenizer;
  uint32_t concept_count;
  uint32_t pad0;
  static_d_strings* concept_names;      // concept index -> name
  uint32_t pattern_count;
  uint32_t pad1;
  uint32_t* pattern_concept_counts;     // pattern_count entries
  static_int_lists* pattern_concepts;   // pattern -> concept indexes
  fpat* dictionary;                     // or null
  fsobject* automaton;                  // or null
};
static_assert(sizeof(light_concepts) == 72);
static_assert(offsetof(light_concepts, refcount) == 0);
static_assert(offsetof(light_concepts, owner) == 4);
static_assert(offsetof(light_concepts, tokenizer) == 8);
static_assert(offsetof(light_concepts, concept_count) == 16);
static_assert(offsetof(light_concepts, concept_names) == 24);
static_assert(offsetof(light_concepts, pattern_count) == 32);
static_assert(offsetof(light_concepts, pattern_concept_counts) == 40);
static_assert(offsetof(light_concepts, pattern_concepts) == 48);
static_assert(offsetof(light_concepts, dictionary) == 56);
static_assert(offsetof(light_concepts, automaton) == 64);

// The records of one match: concept name, start and end token (inclusive),
// start and end byte (inclusive). The rest is the run's reused scratch.
struct light_concepts_result {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;                // records
  uint32_t pad0;
  token_list* tokens;            // the tokens of the last text
  tokenizer_o* tokens_tokenizer; // the tokenizer that made them
  d_strings* names;
  int_array* start_tokens;
  int_array* end_tokens;
  int_array* start_bytes;
  int_array* end_bytes;
  d_string* joined;              // "/" + joined tokens + "/"
  int_array* byte_map;           // raw byte -> token
  int_array* offset_map;         // joined offset -> token
  int_array* spans;              // match spans, two per match
  int_array* values;             // match values
  int_array* triples;            // automaton matches being filtered
};
static_assert(sizeof(light_concepts_result) == 120);
static_assert(offsetof(light_concepts_result, count) == 8);
static_assert(offsetof(light_concepts_result, tokens) == 16);
static_assert(offsetof(light_concepts_result, tokens_tokenizer) == 24);
static_assert(offsetof(light_concepts_result, names) == 32);
static_assert(offsetof(light_concepts_result, start_tokens) == 40);
static_assert(offsetof(light_concepts_result, end_tokens) == 48);
static_assert(offsetof(light_concepts_result, start_bytes) == 56);
static_assert(offsetof(light_concepts_result, end_bytes) == 64);

// ---- the object

// An empty object (no tokenizer, no matchers); null when no memory.
light_concepts* new_light_concepts(void);
// The stored form; null after "Incorrect file type" or "Unknown version"
// (code 0, with the operation's name), also for a cut or inconsistent body.
light_concepts* read_light_concepts(FILE* stream);
// Writes the stored form.
void write_light_concepts(FILE* stream, light_concepts* set);
// Release rule above.
void free_light_concepts(light_concepts* set, int32_t owner);

// ---- matching

// An empty result; null when no memory.
light_concepts_result* new_light_concepts_result(void);
// Release rule above.
void free_light_concepts_result(light_concepts_result* result, int32_t owner);
// Empties result and fills it with the matches of text (dictionary matches
// first, then the automaton's after the overlap filter); flag 0 asks the
// dictionary for its longest matches. pools is not used. Returns 1 (0 when a
// record cannot be stored for lack of memory).
int32_t match_light_concepts(light_concepts_result* result, const char* text, light_concepts* set, void* pools,
                             int32_t flag);
// Sorts n (start, end, pattern) triples by pattern, start, then end
// descending, and drops those inside another match of the same pattern;
// returns the number kept, compacted at the front.
uint32_t filter_matches_light_concepts(int32_t* triples, uint32_t n);
