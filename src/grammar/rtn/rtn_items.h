// Flattening an rtn grammar into a plain automaton over its terminals: the
// states are the closed item sets of the grammar (rule symbol, grammar state,
// origin set), built without input from the root's item, each terminal read
// from an item giving the closure of the one item it reaches. Several
// transitions of one state may share a label: determinize the result.
//
// Right-recursive and self-embedding rules give item sets without end (their
// items name ever new origin sets), so the construction stops at a bound on
// the sets, and on the numbers they hold together.
#pragma once
#include <stdint.h>

struct fso_scratch_pool;
struct fsobject;
struct rtn;

// Bounds of build_item_fso_rtn.
constexpr uint32_t RTN_ITEM_SET_BOUND = 1000000;
constexpr uint32_t RTN_ITEM_NUMBER_BOUND = 1u << 26;

// A new FSO like the grammar's automaton (sharing its alphabet) whose state i
// is item set i, of type 5 when the set holds the root's rule completed. With
// strip_end, a state with a "$" transition into a final state becomes final
// (type 5) and every "$" transition is removed. Its tree flag is unknown. The
// work tables and iterators are lent by pool. Null after "Item-set automaton
// of the grammar exceeds %u sets.\n" or "Item-set automaton of the grammar
// exceeds %u item numbers.\n" (code 0, the bound), or when no memory.
fsobject* build_item_fso_rtn(rtn* grammar, uint32_t strip_end, fso_scratch_pool* pool);
// The same with the bounds given.
fsobject* build_item_fso_bounded_rtn(rtn* grammar, uint32_t strip_end, fso_scratch_pool* pool, uint32_t max_sets,
                                     uint32_t max_numbers);
// The name the extraction data compiler uses.
inline fsobject* expand_rtn_to_fso(rtn* grammar, uint32_t strip_end, fso_scratch_pool* pool) {
  return build_item_fso_rtn(grammar, strip_end, pool);
}
