// qix_concept_return: an index's concept taxonomy for concept-return counting,
// and the counts a search keeps in its result with it.
//
// The taxonomy gives each term at most one concept and links concepts as
// narrower / broader pairs (a concept may have several of each). A request
// names one concept; its subtree (the concept and everything narrower) is
// marked in the result, then each counted term occurrence adds 1 to its own
// term's count, to its concept and to every broader concept reached through
// marked concepts only.
//
// The record hangs from the index as its query engine object (qix member
// engine_object, not owned by the index); request parsing finds the concept
// name table as the record's fifth pointer-sized member, so that offset is
// fixed. The per-concept and per-link lists are int arrays holding a concept
// or link number plus 1, so that 0 (every cell not yet written) is "none".
// Not locked: built by one thread, then only read (counting writes the
// result, never the taxonomy).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct hash_string;
struct int_array;
struct d_strings;
struct qix_search_result;
struct qix;

struct qix_concept_return {
  uint32_t refcount;             // additional holders; 0 = one
  int32_t owner;                 // 0
  uint32_t concept_count;        // ids 0 .. concept_count - 1
  uint32_t link_count;
  d_strings* concept_names;      // id -> name
  int_array* term_concepts;      // term id -> its concept + 1
  hash_string* names;            // name -> concept id
  int_array* first_narrower;     // per concept: 1 + its first link as the broader side
  int_array* first_broader;      // per concept: 1 + its first link as the narrower side
  int_array* link_narrower;      // per link: the narrower concept
  int_array* link_broader;       // per link: the broader concept
  int_array* next_narrower;      // per link: 1 + the next link of the same broader concept
  int_array* next_broader;       // per link: 1 + the next link of the same narrower concept
};
static_assert(sizeof(qix_concept_return) == 88);
static_assert(offsetof(qix_concept_return, concept_count) == 8);
static_assert(offsetof(qix_concept_return, concept_names) == 16);
static_assert(offsetof(qix_concept_return, term_concepts) == 24);
static_assert(offsetof(qix_concept_return, names) == 32);
static_assert(offsetof(qix_concept_return, first_narrower) == 40);
static_assert(offsetof(qix_concept_return, next_broader) == 80);

// New empty taxonomy; null when no memory.
qix_concept_return* new_qix_concept_return(void);
// Drops one holder; at the last one frees every table and the record. Nothing for null.
void free_qix_concept_return(qix_concept_return* t);
// The id of name, added as the next concept when new; 100000000 for an empty
// name or when no memory.
uint32_t add_concept_qix_concept_return(qix_concept_return* t, const char* name);
// Links narrower under broader; 1, or 0 (nothing linked) for an unknown id, a
// link of a concept to itself or one that would close a cycle, or no memory.
uint32_t add_concept_link_qix_concept_return(qix_concept_return* t, uint32_t narrower, uint32_t broader);
// Gives term the concept; 1, or 0 for an unknown concept or no memory.
uint32_t set_term_concept_qix_concept_return(qix_concept_return* t, uint32_t term, uint32_t concept_id);
// The name of concept, or null for an unknown id.
const char* get_concept_name_qix_concept_return(const qix_concept_return* t, uint32_t concept_id);

// The concept-return data of a local index (its engine object), or null.
qix_concept_return* get_concept_return_qix(const qix* index);

// The id of the concept called name, or 100000000 (also for no data or no name).
uint32_t find_concept_qix(const qix_concept_return* t, const char* name);

// Marks concept and every concept narrower than it in r (count 1); nothing for
// 100000000 or an unknown id. Raises r's concept bound.
void mark_concept_return_qix(qix_search_result* r, const qix_concept_return* t, uint32_t concept_id);
// Counts one occurrence of term: when its concept is marked, adds 1 to the
// term's and the concept's counts and walks up from the concept's broader
// concepts (count_concept_links_qix). Nothing for a term without concept.
void count_concept_term_qix(qix_search_result* r, const qix_concept_return* t, uint32_t term);
// For a marked concept: adds 1 to its count and goes on with each of its
// broader concepts; an unmarked concept stops the walk.
void count_concept_links_qix(qix_search_result* r, const qix_concept_return* t, uint32_t concept_id);
