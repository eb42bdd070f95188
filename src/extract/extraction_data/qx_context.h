// qx_context: the settings of extraction runs (overlap resolution, tagging,
// analyses, input encoding and case folding, what the match dump prints). A
// caller creates one, sets it and hands it to every run; runs only read it.
//
// The record's live form is its image form (120 bytes). Callers outside this
// module set some words by position: the second and fourteenth 32-bit words
// after the owner key are use_tags and compute_analyses.
//
// Stream form (u32 little-endian): 2005030745, version 1; longest_match,
// use_tags, option3, option4, option5, use_relations, relation_count; the
// relation_count relation words (none when 0); shortest_match, option9,
// merge_mode, compute_analyses, print_positions, option13, print_match_text,
// print_count, print_concepts, option17, fold_case; encoding, use_categorizer,
// keep_token_analyses. restrict_patterns and active_patterns are never stored.
//
// Release rule: nothing for another owner; below a count of 2 frees relations,
// active_patterns and the record; else the count drops. A copy rebuilt over an
// image has owner -1 and is never freed piece by piece.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct qx_data;

constexpr uint32_t QX_CONTEXT_TAG = 2005030745;
constexpr uint32_t QX_CONTEXT_VERSION = 1;

struct qx_context {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t longest_match;       // 1: by weight, then most words
  uint32_t use_tags;            // 1: the lattice carries the tagger's tags
  uint32_t option3;             // stored and copied only
  uint32_t option4;             // stored and copied only
  uint32_t option5;             // stored and copied only
  uint32_t use_relations;       // overlaps resolved through relations
  uint32_t relation_count;      // words in relations
  uint32_t pad0;
  uint32_t* relations;          // owned; relation_count words, or null
  uint32_t shortest_match;      // by weight, then fewest words
  uint32_t option9;             // stored and copied only
  uint32_t merge_mode;          // 1 merge, 2 drop contained, else drop duplicates
  uint32_t compute_analyses;    // analysis text of grammar and normalizer matches
  uint32_t print_positions;     // match dump: "[%d(%d)-%d(%d)] "
  uint32_t option13;            // stored and copied only
  uint32_t print_match_text;    // match dump: "/%s/ "
  uint32_t print_count;         // match dump: "RESULT: %d matches.\n"
  uint32_t print_concepts;      // match dump: "<%s>"
  uint32_t option17;            // stored and copied only
  uint32_t fold_case;           // fold the case of the working text
  uint32_t restrict_patterns;   // report only the patterns flagged in active_patterns
  uint32_t* active_patterns;    // owned; one flag per pattern, or null
  uint32_t encoding;            // encoding id of the input (3 ISO-8859-1)
  uint32_t use_categorizer;     // callers holding a categorizer bundle use it
  uint32_t keep_token_analyses; // results keep each token's canonical form and tag
  uint32_t pad1;
};
static_assert(sizeof(qx_context) == 120);
static_assert(offsetof(qx_context, longest_match) == 8);
static_assert(offsetof(qx_context, use_tags) == 12);
static_assert(offsetof(qx_context, relation_count) == 32);
static_assert(offsetof(qx_context, relations) == 40);
static_assert(offsetof(qx_context, shortest_match) == 48);
static_assert(offsetof(qx_context, compute_analyses) == 60);
static_assert(offsetof(qx_context, fold_case) == 88);
static_assert(offsetof(qx_context, restrict_patterns) == 92);
static_assert(offsetof(qx_context, active_patterns) == 96);
static_assert(offsetof(qx_context, encoding) == 104);
static_assert(offsetof(qx_context, keep_token_analyses) == 112);

// Returns a new extraction context with the default settings: longest match, tags, merging and
// analyses on; positions, matched texts, counts and concepts printed; encoding 3 (Latin-1); no
// relations; count 0, owner 0. The caller frees it with free_qx_context under key 0. Null when
// no memory.
qx_context* new_qx_context(void);
// The defaults, plus, when data has priorities, use_relations 1 and a copy of
// its nb_patterns priorities as relations. Null when no memory.
qx_context* new_qx_context_for_data(qx_data* data);
// Releases an extraction context: nothing for null or another owner; at a
// count less than 2 frees relations, active_patterns and the record; else the
// count drops. A copy rebuilt over an image (owner -1) is never freed piece by piece.
void free_qx_context(qx_context* context, uint32_t owner);
// Writes the stream form.
void write_qx_context(FILE* stream, qx_context* context);
// Reads the stream form over the defaults; the context has count 1. Null after
// "Incorrect file type (%u)\n", "Unknown version (%u)\n", or "Incorrect file
// type" for a stream that ends early.
qx_context* read_qx_context(FILE* stream);

// Sets how overlapping matches are resolved: non-zero (the default) keeps,
// of overlapping matches, the one of highest weight, then most words; 0 keeps
// them all unless shortest-match is on. The value is stored unchecked;
// context must not be null.
void set_option1_qx_context(qx_context* context, uint32_t value);
// Sets whether the matching lattice carries the tagger's tags, so that
// patterns can match tags (non-zero, the default), or the words alone (0).
// The value is stored unchecked; context must not be null.
void set_option2_qx_context(qx_context* context, uint32_t value);
// Stores value as option 3 of the extraction context (1 by default); it is
// written with the context and copied, but no run reads it. context must not
// be null.
void set_option3_qx_context(qx_context* context, uint32_t value);
// Sets whether runs compute the analysis text of grammar and normalizer
// matches (non-zero, the default) or skip it (0). The value is stored
// unchecked; context must not be null.
void set_option11_qx_context(qx_context* context, uint32_t value);
// Setters: each stores value unchecked.
void set_option18_qx_context(qx_context* context, uint32_t value);  // fold_case
void set_option21_qx_context(qx_context* context, uint32_t value);  // keep_token_analyses
// Sets the encoding of context c to the id whose accepted names hold name (whole text, A-Z
// folded, such as "utf-8"), or to 0 when no encoding has that name or name is null. Returns the
// id set. c must not be null.
uint32_t set_encoding_qx_context(qx_context* context, const char* name);
