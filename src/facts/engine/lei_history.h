// Mention chains: the person mentions of a text, linked to the fuller
// mention of the same person, so that an argument that is a pronoun or a
// partial name can take the full name.
//
// A pronoun ("he", "she", class PRO) links to the nearest earlier named
// mention (or that one's antecedent). A named mention is split into given
// and family name by the engine's name history rules (argument 1 and 3 of
// the first fact they find over the mention); a mention they find nothing in
// is not recorded. Names are interned in the work's name overlay, never in
// the engine. A named mention scores 10 + its derived given names when it has
// a given name, plus 100 with a family name; it links backward to the
// farthest compatible better-scored mention less than the window (10
// mentions) away, else forward to the first compatible better-scored one.
//
// Release rule (free_mention_chains): nothing for null or another owner key;
// above a count of 1 the count drops; otherwise everything goes.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"

struct d_string;
struct d_strings;
struct int_array;
struct lei_context;
struct lei_d;
struct lei_result;
struct lei_work;
struct text_item_graph;

constexpr uint32_t MENTION_WINDOW = 10;

struct mention_chains {
  uint32_t refcount;
  int32_t owner;
  uint32_t window;            // greatest distance in mentions of a backward link
  uint32_t count;             // mentions
  d_strings* texts;           // per mention
  int_array* starts;          // global first token
  int_array* ends;            // global last token (inclusive)
  int_array* scores;
  int_array* antecedents;     // mention index or 100000000
  d_string* pronouns;         // one byte per mention: 1 for a pronoun
  int_array* given_ids;       // ids in the name overlay, 100000000 when absent
  int_array* family_ids;
  d_strings* given_texts;
  int_array* derived_counts;
  int_array_2d* derived_ids;  // per mention: the derived given names found in the overlay
  d_string* scratch;
  d_string* scratch2;
};
static_assert(offsetof(mention_chains, count) == 12);
static_assert(offsetof(mention_chains, texts) == 16);
static_assert(sizeof(mention_chains) == 120);

// Empty chains (window 10); null when no memory.
mention_chains* new_mention_chains(void);
// Release rule above.
void free_mention_chains(mention_chains* chains, int32_t owner);
// Mention count 0.
void clear_mention_chains(mention_chains* chains);

// First pass over the graph's current sentence: fills the graph and records
// the person mentions among its concept items (PERSON, NHUM) when the engine
// has first-name rules.
void collect_mentions_lei(mention_chains* chains, text_item_graph* graph, lei_d* engine, lei_context* context,
                          lei_work* work);
// Records one mention of class name over the global tokens start .. end
// (inclusive): a pronoun at once, a person name when the name history rules
// find a fact in it; other classes record nothing.
void add_mention_chains(mention_chains* chains, const char* name, uint32_t start, uint32_t end, const char* text,
                        lei_d* engine, lei_context* context, lei_work* work);
// Derived names, scores and antecedents.
void resolve_mention_chains(mention_chains* chains, lei_d* engine, lei_work* work);
// Every argument whose span is exactly a linked mention takes its antecedent's text.
void apply_mention_chains(lei_result* result, mention_chains* chains, lei_d* engine, lei_work* work);
