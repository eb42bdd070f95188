// Creating empty editable finite-state objects: the storage format of a new
// object is chosen here, from the kinds of its band alphabets.
//
//   one band, letter alphabet (72923)             at_l13
//   one band, dictionary (9977) or integer (77927) at_l44
//   two bands, letters then letters or integers   tr_l143
//   anything else (more bands, other kinds, none) mul_l4 of that many bands
//
// Every new object has room for 1000 states. Shared alphabets are the
// caller's objects with a reference taken by the new FSO (unless they carry
// an owner key); otherwise each band gets a new empty alphabet of the same
// kind. An integer alphabet always comes fresh, and its epsilon symbol becomes
// the band's epsilon symbol in the new object's props record.
//
// The formats are reached through their empty editable constructors in the
// type registry; a shape whose format has not registered one is reported
// (error) and gives none.
#pragma once
#include <stdint.h>

struct alph_o;
struct fsobject;

// Room for states that every new editable object starts with.
constexpr uint32_t FSO_NEW_CAPACITY = 1000;

// A new empty editable FSO of count bands over alphabets (count entries, any
// of them null) shared when share is nonzero; null after a report.
fsobject* new_fso_from_alphs(uint32_t count, alph_o** alphabets, int32_t share);
// A new empty editable FSO shaped like fso. An at_l13 gives an at_l13 (sharing
// its alphabet with share); an at_l44 an at_l44 with room for fso's states
// over fso's alphabet (a reference taken whatever share says); a tr_l143 with
// share the transducer's like-constructor (capacity, props, output type and
// output alphabet or dictionary shared); anything else new_fso_from_alphs over
// fso's band alphabets with fso's props record copied. Null after a report.
fsobject* new_fso_like(fsobject* fso, int32_t share);
