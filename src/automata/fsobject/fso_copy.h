// Copying finite-state objects into editable ones, whole, band by band or
// with lower-cased labels. Every copy keeps state numbers: state i of the
// source is state i of the copy, with the same type and the same transitions
// in the source's order.
#pragma once
#include <stdint.h>

struct at_l13;
struct d_strings;
struct fsobject;

// Empties dst (clearFSO), gives every band of dst src's alphabet, then copies
// src's states 0 .. nb_states-1 and their transitions. The props record is not
// copied. Walks by iterators when src has them, else by the handle slots
// (with the deprecation warning).
void copy_fso(fsobject* dst, fsobject* src);
// As copy_fso over the iterator protocol, calling src's resetDyn first, then
// copies src's props record into dst's.
void copy_fso_x(fsobject* dst, fsobject* src);
// Empties dst, gives every band of dst src's alphabet, then copies src's states
// and their transitions over the iterator protocol; src's resetDyn is not
// called and the props record is not copied. extra, strings (a list of count
// texts) play no part in the copy.
void copy_fso_with_list(fsobject* dst, fsobject* src, void* extra, d_strings* strings, uint32_t count);
// A new editable FSO whose band i is fso's band bands[i] (count entries): its
// format chosen from those bands' alphabets (shared), its props the flags of
// fso's with each band's entries taken from its source band. Null after a
// report, or after a warning when a band number is not below fso's band count.
fsobject* select_bands_fso(fsobject* fso, uint32_t count, const uint32_t* bands);
// As copy_fso with the labels 65 to 90 of every band lowered to 97 to 122.
// Transitions of one state whose lowered band-0 labels are equal become one:
// the first is kept, a later one with the same arrival adds nothing, and a
// later one with another arrival is reported ("incompatible arrival states on
// transitions on %c and %c\n", error) and dropped.
void fso_tolower(fsobject* dst, fsobject* src);
// Copies the at_l13 src into dst, or into a new at_l13 with room for src's
// states when dst is null, through copy_fso over two temporary FSO records.
// Returns dst (the new one), null when it cannot be made.
at_l13* copy_at_l13(at_l13* dst, at_l13* src);
