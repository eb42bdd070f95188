// Acceptance tests: the terminal value of a word in a finite-state object.
//
// A word is walked from state 0 (or a given state) as labels, spaceDim of
// them per transition. For isin_num_fso the text's bytes are the labels. For
// isin_fso and isin_det_fso a one-band object over a letter alphabet also
// reads one label per byte; any other object reads the text as fields that
// end at either separator or at the text's end (a separator goes with its
// field), field k being looked up in the alphabet of band k mod spaceDim.
//
// The result is the state type where the walk ends, or 100000000 when the
// word has no path or ends on a state of type 0. isin_fso on an object known
// not to be deterministic returns 0 instead when a field is missing from its
// alphabet.
//
// With the engine option -log, isin_fso and isin_det_fso write a trace line
// to standard error. No walk allocates per transition; objects computed on
// demand get their resetDyn before a walk.
#pragma once
#include <stdint.h>

struct fso_iter;
struct fsobject;

// The arrival of state's transition labelled label on band 0 (through the
// format's direct lookup when it has one), or 100000000 when there is none;
// it is an iterator of the object's.
uint32_t arrival_on_label_fso(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label);

// Value of text: an object whose deterministic flag is 0 is tested as a
// product with the text's path (a byte view of the text for a one-band
// object over a letter alphabet, else a tuple view over the bands'
// alphabets), any other object as isin_det_fso does. labels, when given, is
// a buffer of strlen(text) + 1 labels the walk may use.
uint32_t isin_fso(const char* text, fsobject* fso, char separator1, char separator2, uint32_t* labels);
// Value of text by a deterministic walk: an at_l13 (type 24) by its own
// string walk, separators and buffer unused; a field missing from its
// alphabet gives 100000000.
uint32_t isin_det_fso(const char* text, fsobject* fso, char separator1, char separator2, uint32_t* labels);
// Value of text's bytes walked from state 0; an object whose format registers
// a direct lookup (at_dir_13) answers through it.
uint32_t isin_num_fso(fsobject* fso, const char* text);
// The same walk from state start.
uint32_t isin_num_from_fso(fsobject* fso, const char* text, uint32_t start);
