// Dictionary matching over automata, through the FSO slots only, so that any
// storage format serves as text, input, dictionary or output.
//
// Both searches intern their search states in a hash_lset (dense ids in order
// of first appearance) and handle ids in increasing order, so the table is
// also the work queue and each distinct search state is handled once. A text
// whose states have at most one way in each (a path, a tree) cannot reach a
// search state twice: find_all_matches_fso then handles them in the same order
// from a plain queue and leaves the table empty.
#pragma once
#include <stdint.h>

struct fsobject;
struct fso_scratch_pool;
struct hash_lset;
struct int_array;

// Every occurrence of a dictionary word along the paths of text: match k is
// the pair (start state, end state) at positions 2k and 2k + 1 of pairs and the
// word's value (the dictionary state's type) at position k of values (when
// given). A dictionary transition on the text's label, else on the dictionary's
// band-0 default symbol, extends a match. Each (start, end, dictionary state)
// is reported once. The dictionary's band 0 is made to use the text's
// alphabet; iterators come from pool when given. Returns the number of matches.
uint32_t find_all_matches_fso(int_array* pairs, int_array* values, fsobject* text, fsobject* dict, hash_lset* table,
                              fso_scratch_pool* pool);

// Fills out (two bands, editable; cleared first) with every way of covering the
// weighted input (one band, or a second band of weights) with entries of the
// weighted dictionary (labels, weights): an output state is an input state with
// the committed and the pending dictionary states, a transition carries the
// input's label and the weight of the input transition plus those of the
// dictionary transitions it commits. Weights are 32-bit floats when the input's
// band-1 alphabet is the float alphabet, else integers. The output's props are
// the dictionary's, with deterministic, tree and minimal unknown and acyclic 1
// only when the input's is.
void apply_weighted_dictionary_fso(fsobject* out, fsobject* in, fsobject* dict);
