// qix_wildcard_expander: an index's words as a dictionary automaton, stored
// beside the index as "<prefix>.expo"; and the expansion of a regular
// expression to the ids of the index terms it matches.
//
// .expo file (little-endian u32): 1 (header version, not checked), 875987
// (header type), then the expander object: 875987, 1 (object version), the
// automaton's stream form (type code and body). The object can also sit in a
// stream its caller has opened and headed.
//
// Release rule: nothing for another owner; below a count of 2 the automaton
// and the record go, otherwise the count drops. A built expander starts at
// count 0 (the first release frees it), a loaded or united one at 1.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct fsobject;
struct int_array;
struct qix;
struct qix_query_context;

constexpr uint32_t QIX_WILDCARD_EXPANDER_TAG = 875987;
constexpr uint32_t QIX_WILDCARD_EXPANDER_VERSION = 1;
// Longest pattern expanded; a longer one expands to nothing.
constexpr uint32_t QIX_EXPANSION_PATTERN_MAX = 4096;
// Backtracking bounds of one term's match during an expansion.
constexpr uint32_t QIX_EXPANSION_MATCH_LIMIT = 100000;
constexpr uint32_t QIX_EXPANSION_DEPTH_LIMIT = 5000;
// Marks an expansion leaves in the context's expansion notes for the reply:
// a pattern matched more terms than the limit lets through; a pattern could
// not be expanded over the index set at all.
constexpr uint32_t QIX_EXPANSION_CAPPED = 1;
constexpr uint32_t QIX_EXPANSION_UNSUPPORTED = 2;
// The alert a reply carries for those marks.
constexpr const char* QIX_EXPANSION_ALERT = "WILDCARD";

struct qix_wildcard_expander {
  uint32_t refcount;
  uint32_t owner;
  fsobject* automaton;
};
static_assert(sizeof(qix_wildcard_expander) == 16);
static_assert(offsetof(qix_wildcard_expander, owner) == 4);
static_assert(offsetof(qix_wildcard_expander, automaton) == 8);

// The expander stored at path (count 1, owner 0); null silently when the file
// does not open, else after "Unknown file type in %s.\n", "Incorrect file
// type\n", "Unknown version\n" (code 0) or the automaton reader's report.
qix_wildcard_expander* load_qix_wildcard_expander(const char* path);
// The expander object at the stream's position (count 1); null after
// "Incorrect file type\n" or "Unknown version\n" (code 0), or when the
// automaton cannot be read (the automaton reader's report).
qix_wildcard_expander* read_qix_wildcard_expander(FILE* stream);
// Writes the whole .expo file at path; nothing when it cannot be created.
void save_qix_wildcard_expander(const char* path, qix_wildcard_expander* expander);
// Writes the object words and the automaton on an open stream (after the two
// header words its caller writes).
void write_qix_wildcard_expander(FILE* stream, qix_wildcard_expander* expander);
// Builds the expander of a word list (one word per line): the list is sorted
// into "<path>.a0", then made a dictionary automaton. Count 0; null when the
// list cannot be sorted or no automaton results.
qix_wildcard_expander* build_qix_wildcard_expander(const char* path);
// A new expander (count 1) accepting the words of both; with one null, the
// other with one more reference; null for two nulls or incompatible automata.
qix_wildcard_expander* union_qix_wildcard_expander(qix_wildcard_expander* a, qix_wildcard_expander* b);
// Release rule above; nothing for null.
void free_qix_wildcard_expander(qix_wildcard_expander* expander, int32_t owner);

// Writes into ids, from position 0, the ids of the index terms the pattern
// matches (anywhere in the term unless it anchors itself), in ascending id
// order, at most the context's expansion limit, never a field term ("xybt-",
// "stbt-"); a pattern that matches more terms than the limit marks the
// context's notes QIX_EXPANSION_CAPPED. Alphabets: a single index's (its
// builder's while it is being built); a set whose local members share one
// alphabet that alphabet; otherwise a set of one member its alphabet, a set of
// two (main, builder) the main alphabet, then the builder's; a set with no
// local alphabet none (its remote members expand for themselves). Returns the
// number written; 0 for a pattern that does not compile or is longer than
// QIX_EXPANSION_PATTERN_MAX, and for any other set, reported
// "pcre_expand_string_to_term_ids_qix_wildcard_expander: only main/builder
// index set is supported" (code 0) and marked QIX_EXPANSION_UNSUPPORTED.
uint32_t pcre_expand_string_to_term_ids_qix_wildcard_expander(int_array* ids, const char* pattern, qix* index,
                                                              qix_query_context* context);
