// Tagging lattice helpers: an editable one-band automaton whose paths spell
// the tokens of a text, each token's chain of arcs beginning with a boundary
// symbol. One helper numbers the states by token, one adds feature arcs
// ("#w", "#cap", "#alpha", each followed by the word) so that patterns can
// test a word's shape, one copies the part between two states for grammar
// parsing.
#pragma once
#include <stdint.h>

struct fsobject;
struct int_array;
struct scratch_pool;
struct token_list;
struct wtagger_workspace;

// Key under which the cached map keeps its arc iterator in a scratch pool.
constexpr uint32_t QX_LATTICE_CACHE_KEY = 12439;

// Fills map (one entry per state: boundary arcs on the longest path from state 0)
// and starts (token-start and final states in topological order, then 100000000).
void map_tokens_lattice(int_array* map, int_array* starts, fsobject* lattice, uint32_t boundary);
// The same, keeping the arc iterator in cache (may be null) between calls.
void map_tokens_lattice_cached(int_array* map, int_array* starts, fsobject* lattice, uint32_t boundary,
                               scratch_pool* cache);
// Adds a feature state per token start with arcs "#w", "#cap", "#alpha" (those the
// alphabet has) and from it the word arc to the next token's states; extends map.
void add_feature_arcs_lattice(fsobject* lattice, int_array* starts, int_array* map, token_list* tokens);
// Clears out and copies the states reachable from start into it, end made final
// (type 5) without its arcs; new_to_old (may be null) gets each new state's old number.
void copy_span_lattice(fsobject* out, fsobject* lattice, uint32_t start, uint32_t end, wtagger_workspace* pools,
                       int_array* new_to_old);
