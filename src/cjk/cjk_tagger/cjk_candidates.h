// Candidate analyses of stretches of tokens and the choice of a consistent
// set of them, at most one analysis string per token; and the best path over
// candidate spans.
//
// A candidate's analysis text has one blank-separated field per covered
// token. Its score (lower is better): 90000, + 100000 when a wildcard made it,
// - 10000 per blank (at most 9), + 100 per '/', + 1 per other byte, the bytes
// of a ':' section (from ':' to the next blank) not counted.
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;
struct do_tab;
struct hash_lset;
struct int_array;

struct candidate_record {
  uint32_t group;
  uint32_t token;
  uint32_t string;   // index into the analysis strings
  uint32_t score;
};
static_assert(sizeof(candidate_record) == 16);

struct candidate_set {
  do_tab* records;
  uint32_t record_count;
  uint32_t group_count;   // the next group number
  d_strings* strings;     // one per record
  uint32_t string_count;
  uint32_t pad;
  // The candidates added since the last clear, (wildcard, first, end, text)
  // each as one value list, so that one added again is known; key is the
  // list being built.
  hash_lset* seen;
  int_array* key;
};

// An empty set; null when no memory.
candidate_set* new_candidate_set(void);
void free_candidate_set(candidate_set* s);
// Empties the set for the next search, keeping its room.
void clear_candidate_set(candidate_set* s);
// The score of an analysis text.
uint32_t score_candidate_text(const char* text, uint32_t wildcard);
// Adds the candidate over tokens first .. end - 1 as one group; nothing when
// it was added before, or after "empty info" / "info mismatched" (the field
// count differs from the tokens covered). 1 when added, else 0.
uint32_t add_candidate(candidate_set* s, uint32_t first, uint32_t end, const char* text, uint32_t wildcard);
// Groups by score, then group number; a group that would give a token another
// string than one already chosen is dropped whole. Writes the tokens that got
// a non-empty string, ascending, into tokens and strings; returns their number.
uint32_t select_candidates(int_array* tokens, d_strings* strings, candidate_set* s);

// Candidates over token boundaries for the best path.
struct path_record {
  int_array* starts;      // candidate start boundary
  int_array* ends;        // candidate end boundary
  d_strings* texts;       // candidate analysis text
  uint32_t count;         // candidates
  uint32_t tokens;        // boundaries 0 .. tokens
};

path_record* new_path_record(void);
void free_path_record(path_record* p);
// The cheapest path from boundary 0 to p->tokens (plain steps 100000, a
// candidate its score): per edge, last first, its start boundary, its end
// boundary - 1 and its text ("" for a plain step). Returns the edge count.
uint32_t find_best_path(int_array* starts, int_array* ends, d_strings* texts, path_record* p);
