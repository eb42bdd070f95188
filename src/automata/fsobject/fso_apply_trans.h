// Transductions: a text read on one band of a finite-state object from state
// 0, the labels of another band along its path written out or added up, and
// the n-th word of a numbered dictionary.
//
// Each byte (or symbol) follows the first transition of the current state
// that carries it on the input band. The result is the terminal value of the
// state reached once the whole text is read; 100000000 (apply_trans_fso) or 0
// (apply_trans_sum_fso) when a byte has no transition or the state reached is
// not terminal.
#pragma once
#include <stdint.h>

struct d_string;
struct fsobject;
struct fso_iter;
struct int_array;

// Value of text read on in_band; out receives the out_band labels of the
// bytes read, by the kind of out_band's alphabet: a letter alphabet one byte
// per label; an integer alphabet the decimal text of their sum, written only
// once every byte was read (out left as it was otherwise); any other kind the
// symbol texts of the labels (through scratch). Out is emptied first except
// for the integer kind and keeps the bytes written before a missing
// transition.
uint32_t apply_trans_fso(d_string* out, const char* text, fsobject* fso, uint32_t in_band, uint32_t out_band,
                         d_string* scratch);
// 1 when text is accepted on in_band, with the sum of the out_band labels
// along its path at index 0 of sum; else 0. A letter alphabet on in_band reads
// one label per byte; any other reads the symbols between separators (a
// separator at the end adds no symbol), each looked up in in_band's alphabet
// through scratch. it is an iterator of fso (one is taken for the call when
// null).
uint32_t apply_trans_sum_fso(int_array* sum, fsobject* fso, uint32_t in_band, uint32_t out_band, const char* text,
                             char separator, fso_iter* it, d_string* scratch);
// Writes into out the word numbered n of a numbered dictionary, whose
// weight_band labels count the words reachable through the earlier
// transitions of their state, and returns out's text; none when there is no
// such word. A byte_band whose alphabet is not a letter alphabet is reported
// ("TODO\n", error) and out's text is returned unchanged.
const char* nb_to_dstring_fso(d_string* out, uint32_t n, fsobject* fso, uint32_t weight_band, uint32_t byte_band);
