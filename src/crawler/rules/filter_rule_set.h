// filter_rule_set: the compiled form of a step's filter rules. All STRING and
// REGEX rules of one role collapse into one minimal automaton (include for
// RESTRICTED, exclude for any other role), so matching costs one walk per
// role whatever the number of rules. Model rules become required or refused
// names of the model matches; the last callback rule's callback is kept.
//
// A REGEX rule matches the whole text. One written as a search, with a
// leading "^" or a final unescaped "$", keeps its meaning: "^X" matches the
// texts starting with X, "X$" those ending with it, "^X$" X alone.
//
// A text passes when no exclude rule matches it, no model refuses it, the
// callback does not veto it, and either an include rule, a required model
// name or the callback accepts it, or the set has no include rule, no
// required name and no callback at all (an empty set passes everything).
//
// No lock: the owner adds under its write lock and matches under its read
// lock; any number of threads may match one set at once.
#pragma once
#include <stdint.h>

#include "crawler/rules/filter_rule.h"

struct fsobject;
struct model_matches;
struct model_registry;
struct scratch_pool;

struct filter_rule_set {
  model_matches* matches;  // owned
  fsobject* include;       // owned, or null
  fsobject* exclude;       // owned, or null
  fsobject* include_lookup;  // owned: include in direct-index form, or null
  fsobject* exclude_lookup;  // owned: exclude in direct-index form, or null
  filter_rule_callback_fn callback;
  void* user_data;
  scratch_pool* scratch;   // owned: work strings of compiling
  model_registry* models;  // borrowed
};

// Empty set bound to models (may be null); null when memory is short.
filter_rule_set* new_filter_rule_set(model_registry* models);
// Compiles rule into the set; 1, or 0 when it is refused (type 0, an expression
// that does not compile, a model rule without its attributes, names or model),
// the set then unchanged. Types above 6 are accepted and change nothing.
int32_t add_rule_filter_rule_set(filter_rule_set* set, nvcrawler_filter_rule* rule);
// 1 when the text passes, else 0; kind is FILTER_INPUT_XML or FILTER_INPUT_TEXT.
// The automata read the text up to its first NUL; models and the callback get
// the length as given.
int32_t match_filter_rule_set(filter_rule_set* set, const char* text, uint64_t length, int32_t kind);
// Drops both automata and the model matches; the callback stays.
void clear_filter_rule_set(filter_rule_set* set);
// Nothing for null.
void free_filter_rule_set(filter_rule_set* set);
