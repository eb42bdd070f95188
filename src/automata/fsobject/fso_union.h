// Union of two finite-state objects A and B, and alphabet unification.
//
// The union is a product over pairs (state of A or absent, state of B or
// absent); pair ids of the interning table are the output states, (0, 0)
// being state 0, and 100000001 marks the absent side. Where both sides have
// transitions their lists are merged by label tuple, so deterministic
// operands whose transitions are in label order give a deterministic result.
//
// Plain product (neither operand has a default band): tuples compare as
// sequences of unsigned 32-bit labels; a word of both keeps A's value.
// Default-aware product (an operand has a default band): tuples compare as the
// bytes of their little-endian labels; a word of both keeps B's value; a
// default transition of one side is also taken, towards its own arrival, on
// every label that the other side lists and it does not (the label replacing
// the default symbol on the default band).
//
// Anchors: before the product each operand is adapted once (its props'
// anchors flag then set): when the other operand has a start anchor it gains a
// loop labelled 2 on state 0, when the other has an end anchor each of its
// terminal states gains a loop labelled 2.
//
// Unification makes A's band alphabets B's: dictionary (9977) and alp4
// (11112) alphabets are translated label by label through their symbol texts,
// adding missing symbols to B's alphabet; alphabets of other kinds are left
// alone.
#pragma once
#include <stdint.h>

struct alph_o;
struct fsobject;
struct hash_lpair;

// A new FSO accepting what a or b accepts, over a's dimension and (unified)
// alphabets. a is changed (alphabets, anchor loops), b may gain anchor loops
// and its alphabets symbols; both stay the caller's. Null after "The
// alphabets of the objects to be unified are incompatible" (error) when a band
// cannot be unified or the band counts differ.
fsobject* union_fso(fsobject* a, fsobject* b);
// Loads two FSO files, makes the object accepting what either accepts (their
// union) and saves it as an FSO file at out_path. Nothing is written when a
// file cannot be loaded or the alphabets are incompatible.
void union_files_fso(const char* out_path, const char* a_path, const char* b_path);
// The product of a and b into out (emptied first) through pairs (emptied
// first), with the props rules of the header above.
void union_fso_buff(fsobject* out, fsobject* a, fsobject* b, hash_lpair* pairs);
// Makes alphabet band's alphabet of fso, translating its labels when needed.
// 1 on success, 0 when the band's alphabet is not a dictionary or alp4 one
// that could be translated.
uint32_t unify_alph_fso(fsobject* fso, alph_o* alphabet, uint32_t band);
// unify_alph_fso of every band common to fso and other with other's alphabet;
// stops at the first failure (0), bands before it staying unified.
uint32_t unify_alphs_fso(fsobject* fso, fsobject* other);
