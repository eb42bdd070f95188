// The paths of a finite-state object that spell a given bag of words: each
// of the n words (band-0 labels, repeats allowed) is read once, in any
// order. A state of the result is a state of the source with the word
// indices used so far, in the order used, or with the mark that all are
// used; result state i is the pair with id i in the caller's table.
//
// Mode 2 also lets the path read labels that are none of the words still
// unused, before, between and after them; any other mode reads the words
// alone and stops once all are used.
#pragma once
#include <stdint.h>

struct fsobject;
struct fso_iter;
struct hash_lset;
struct int_array;

// Fills dst (emptied first, src's band-0 alphabet) with those paths, the
// terminal states of src where all words are used keeping their types, then
// prunes it in place (scratch1 receives the marks). dst's pruned, tree,
// minimal and deterministic flags become unknown, epsilon transitions 0, and
// acyclic 1 (in mode 2 src's acyclic flag). table, scratch1, scratch2 and
// iterator (of src) are the caller's work objects. Returns 1 when some path
// with all the words ends in a terminal state of src, else 0.
uint32_t paths_with_words_fso(fsobject* dst, fsobject* src, const uint32_t* words, uint32_t n, uint32_t mode,
                              hash_lset* table, int_array* scratch1, int_array* scratch2, fso_iter* iterator);
// The word dictionaries' name for it.
inline uint32_t intersect_sequence_fso(fsobject* dst, fsobject* src, const uint32_t* words, uint32_t n,
                                       uint32_t mode, hash_lset* table, int_array* scratch1, int_array* scratch2,
                                       fso_iter* iterator) {
  return paths_with_words_fso(dst, src, words, n, mode, table, scratch1, scratch2, iterator);
}
