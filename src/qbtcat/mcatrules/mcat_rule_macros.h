// mcat_rule_macros: the macro table of one rule-set build.
//
// A rule uses another rule of its set as a macro through a term of the field
// "qmac" whose text is "@" and the used rule's number. The compiler adds one
// dependency (rule, macro rule) per such term, in compile order, so the pairs
// come grouped by rule. From them the build orders the rules into levels,
// every macro on a lower level than its users; a cycle fails the build.
//
// Every macro rule number must be below the rule count of the set (the
// compiler's rule bound guarantees it): the per-rule tables are indexed by it.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct array_2d;

struct mcat_rule_macros {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;            // dependency pairs
  int_array* pairs;          // (rule, macro rule) pairs in the order added
  int_array* rule_counts;    // per rule number: its dependencies
  array_2d* rows;            // per rule number: its macro rule numbers in the order added
};
static_assert(sizeof(mcat_rule_macros) == 40);
static_assert(offsetof(mcat_rule_macros, count) == 8);
static_assert(offsetof(mcat_rule_macros, pairs) == 16);
static_assert(offsetof(mcat_rule_macros, rule_counts) == 24);
static_assert(offsetof(mcat_rule_macros, rows) == 32);

// New empty table; null when no memory.
mcat_rule_macros* new_mcat_rule_macros(void);
// Nothing for null or another owner; at the last reference frees the table, else drops one.
void free_mcat_rule_macros(mcat_rule_macros* t, int32_t owner);
// Records that rule uses macro: appends the pair and the macro to the rule's row.
void add_mcat_rule_macros(mcat_rule_macros* t, uint32_t rule, uint32_t macro);
// Fills levels[0 .. rule_count - 1] (0 for a rule that uses no macro, else one more than
// the highest level among the rules it uses) and returns the level count; 100000000
// after reporting "Cyclic rules: %d rules pair(s) involved in cycles\n" when the
// dependencies hold a cycle. Pairs naming a rule not below rule_count are ignored.
uint32_t compute_levels_mcat_rule_macros(uint32_t* levels, uint32_t rule_count, mcat_rule_macros* t);
