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
struct mcatrules;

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

// Forms one action set per macro rule number of the macro field's term file (lines
// "N,id", N optionally after "@"): the file sorted into "%s.m2.tmp", the sets formed
// into "%s.m3.tmp" (both stay on disk), then macro_sets[N] = the set number for every
// N below rule_count (rule_count entries, the rest 100000000). Returns 1, also when the
// term file cannot be sorted (the table then stays at 100000000).
int32_t build_macro_action_sets_mcat_rule_macros(const char* term_file, uint32_t* set_count, int_array* starts,
                                                 uint32_t* item_count, int_array* items, int_array* macro_sets,
                                                 uint32_t rule_count, int32_t rule_term_count);
// Stores in r per rule the start of its list of used rules (in the order added,
// repeats kept, each list ended by 100000001), the lists and their length. Macro
// numbers not below rule_count are left out. 1, or 0 (r unchanged) when no memory.
int32_t set_dependencies_mcat_rule_macros(mcatrules* r, uint32_t rule_count, mcat_rule_macros* t);
// Sets the position flag of every rule used, directly or through other macros, by a
// rule whose flag is set. Needs the dependency lists of r.
void propagate_positions_mcat_rule_macros(mcatrules* r, mcat_rule_macros* t);
