// The concept-search record a CSEARCH request leaves in its result: ranked
// entities (name, score, a number) each with its items (three texts and a
// number). Items are stored in entity order: an entity's items are the
// item_counts[e] items from first_items[e] on.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_strings;
struct float_array;
struct int_array;
struct qix;
struct qix_query_context;
struct qix_search_result;

struct qix_concept_search {
  uint32_t entity_count;
  float best_score;              // the highest entity score seen
  d_strings* names;              // per entity
  float_array* scores;           // per entity
  int_array* numbers;            // per entity
  int_array* item_counts;        // per entity
  int_array* first_items;        // per entity
  uint32_t item_count;
  uint32_t pad52;
  d_strings* item_texts[3];      // per item
  int_array* item_numbers;       // per item
};
static_assert(sizeof(qix_concept_search) == 88);
static_assert(offsetof(qix_concept_search, names) == 8);
static_assert(offsetof(qix_concept_search, first_items) == 40);
static_assert(offsetof(qix_concept_search, item_count) == 48);
static_assert(offsetof(qix_concept_search, item_texts) == 56);
static_assert(offsetof(qix_concept_search, item_numbers) == 80);

// A new empty record; null when no memory.
qix_concept_search* new_qix_concept_search(void);
// Frees the record and its lists. Nothing for null.
void free_qix_concept_search(qix_concept_search* c);
// No entities, no items, best score 0.
void clear_qix_concept_search(qix_concept_search* c);
// Appends an entity without items; its number, or 100000000 when no memory.
uint32_t add_entity_qix_concept_search(qix_concept_search* c, const char* name, float score, int32_t number);
// Appends an item to the last entity; 1, or 0 without an entity or when no memory.
uint32_t add_item_qix_concept_search(qix_concept_search* c, const char* first, const char* second,
                                     const char* third, int32_t number);

// Fills merged's record from the gathered parts' records: their entities in
// descending score (equal scores in gathering order), each with all its items, at
// most max_entities of them; the record keeps the highest score seen.
void merge_concept_search_results_qix(qix_search_result* merged, uint32_t max_entities, qix* index_set,
                                      qix_query_context* context);
