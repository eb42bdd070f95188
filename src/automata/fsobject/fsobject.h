// fsobject: the finite-state object record through which every automaton and
// transducer is used. The storage format behind an object allocates the
// record, fills its operation slots and hangs its own object under it.
//
// The record is 544 bytes and is also the first 544 bytes of a serialized
// image, so its layout is fixed: counts, the image base, 61 slot words (the 58
// operation slots in their fixed order, with state_name_buf after stateName and
// one reserved word after arrState and after serialize), the inner object, the
// type code and two attachment words. Slot words in an image mean nothing: the
// loader fills them again.
//
// Terms. A state is a u32, state 0 initial. A band is one tape (spaceDim of
// them, numbered from 0); a transition carries one u32 label per band. The
// state type is 0 for a non-terminal state, else the state's value. 100000000
// is absent for every label, symbol, state, band or value; 100000001 ends lists.
//
// Walks keep their position in caller-held iterators of sizeTransX bytes:
// copying those bytes saves a position, any number may be live on one object,
// and one is reused for any number of states. An iterator that finds no
// transition is left all zero bytes. The deprecated protocol names a
// transition by a nonzero 32-bit handle (0 none).
//
// Mandatory slots: spaceDim, sizeTransX, getTransX, freeTransX, firstTransX,
// nextTransX, labelsX, labelX, getAlph and props. Every other slot may be null;
// code working on objects of varying kinds tests an optional slot first.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct fsobject;
struct fso_props;
struct alph_o;
struct d_string;
struct plmr;
struct code_o;

// A transition iterator: sizeTransX opaque bytes that each format lays out itself.
struct fso_iter;

// Gives back one reference under owner: below a count of 2 the object and what
// it owns are released whatever the key; otherwise the count drops by 1 when
// owner is the object's owner key, and nothing happens for another key.
typedef void (*fso_release_fn)(fsobject* fso, int32_t owner);

struct fsobject {
  uint32_t refcount;
  int32_t owner;  // -1 for a record rebuilt over a memory image
  uint32_t nb_states;
  uint32_t nb_transitions;  // kept equal to the real count; 100000000 for objects computed on demand
  uint64_t image_base;      // 0 in a live record; in an image, its address when written

  // Number of bands.
  uint32_t (*spaceDim)(fsobject* fso);
  // The state's type (0 not terminal).
  uint32_t (*stateType)(fsobject* fso, uint32_t state);
  void (*setStateType)(fsobject* fso, uint32_t state, uint32_t type);
  // Sets nb_states (and the format's own count).
  void (*setStateNumber)(fsobject* fso, uint32_t n);
  // Deprecated: first transition handle of the state / the next of the same state; 0 at the end.
  uint32_t (*firstTrans)(fsobject* fso, uint32_t state);
  uint32_t (*nextTrans)(fsobject* fso, uint32_t handle);
  // Byte size of one iterator; a new one; frees one.
  uint32_t (*sizeTransX)(fsobject* fso);
  fso_iter* (*getTransX)(fsobject* fso);
  void (*freeTransX)(fsobject* fso, fso_iter* it);
  // Positions it on the state's first transition / moves to the next; null at the end.
  fso_iter* (*firstTransX)(fsobject* fso, fso_iter* it, uint32_t state);
  fso_iter* (*nextTransX)(fsobject* fso, fso_iter* it);
  // The same restricted to transitions whose label on band equals label.
  fso_iter* (*firstTransLetX)(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band);
  fso_iter* (*nextTransLetX)(fsobject* fso, fso_iter* it, uint32_t label, uint32_t band);
  // Stores one label per band into out; returns the band-0 label.
  uint32_t (*labelsX)(fsobject* fso, uint32_t* out, fso_iter* it);
  uint32_t (*labelX)(fsobject* fso, fso_iter* it, uint32_t band);
  uint32_t (*arrStateX)(fsobject* fso, fso_iter* it);
  // Objects computed on demand: may drop what they computed so far.
  void (*resetDyn)(fsobject* fso);
  void (*chgArrStateX)(fsobject* fso, fso_iter* it, uint32_t state);
  // Removes the state's first transition.
  void (*deleteFirstTransX)(fsobject* fso, uint32_t state);
  // Removes it's transition, which follows previous's in state; it moves to the
  // transition after the removed one and is returned, or null when none follows.
  fso_iter* (*deleteTransX)(fsobject* fso, uint32_t state, fso_iter* previous, fso_iter* it);
  void (*chgLabelX)(fsobject* fso, fso_iter* it, uint32_t band, uint32_t label);
  // Deprecated handle forms (one-band formats ignore band).
  uint32_t (*firstTransLet)(fsobject* fso, uint32_t state, uint32_t label, uint32_t band);
  uint32_t (*nextTransLet)(fsobject* fso, uint32_t label, uint32_t band, uint32_t handle);
  uint32_t (*label)(fsobject* fso, uint32_t handle, uint32_t band);
  uint32_t (*labels)(fsobject* fso, uint32_t* out, uint32_t handle);
  // A printable name of the state into out (lazily determinized objects only).
  void (*stateName)(fsobject* fso, d_string* out, uint32_t state);
  d_string* state_name_buf;  // created by the objects that fill stateName
  uint32_t (*arrState)(fsobject* fso, uint32_t handle);
  void* reserved_after_arrState;
  // Deprecated; the buffer (at least 100 bytes) comes before the object.
  void (*vlabel)(char* buffer, fsobject* fso, uint32_t handle, uint32_t band);
  // Band-0 epsilon and default symbols of the props record.
  uint32_t (*epsilon)(fsobject* fso);
  uint32_t (*interog)(fsobject* fso);
  // Appends a state; returns the new number of states.
  uint32_t (*addState)(fsobject* fso);
  // Reserves room for n states; returns the capacity reserved.
  uint32_t (*adjustStateSize)(fsobject* fso, uint32_t n);
  // Adds a transition with one label per band; returns 1.
  uint32_t (*addTrans)(fsobject* fso, uint32_t state, const uint32_t* labels, uint32_t arrival);
  // A new empty object of the same format.
  fsobject* (*init_new_fso)(fsobject* fso);
  // Copies into target (same format) or into a new object when target is null.
  fsobject* (*duplicate)(fsobject* fso, fsobject* target);
  // Obsolete handle forms of deleteFirstTransX and deleteTransX: report and return 0.
  uint32_t (*deleteFirstTrans)(fsobject* fso);
  uint32_t (*deleteTrans)(fsobject* fso);
  void (*chgLabel)(fsobject* fso, uint32_t handle, uint32_t label, uint32_t band);
  void (*chgArrState)(fsobject* fso, uint32_t handle, uint32_t state);
  // The band's alphabet; the object keeps it and the caller takes no reference.
  alph_o* (*getAlph)(fsobject* fso, uint32_t band);
  // Makes a the band's alphabet (a different previous one is released).
  void (*setAlph)(fsobject* fso, uint32_t band, alph_o* a);
  // Writes the type code, then the format's object stream; 1, or 0 on failure.
  int32_t (*write)(fsobject* fso, FILE* stream);
  // On a blank record: reads the format's stream (code consumed); 1, or 0 on failure.
  int32_t (*read)(fsobject* fso, FILE* stream);
  // No states, no transitions; alphabets stay.
  void (*clearFSO)(fsobject* fso);
  // Frees inner object, attached alphabet and record whatever the count.
  void (*destroy)(fsobject* fso);
  fso_release_fn releaseFSO;  // may be null: the object then keeps its references
  // Frees the record and its attached alphabet, leaving the inner object.
  void (*freeSurface)(fsobject* fso);
  fso_props* (*props)(fsobject* fso);
  // Rho (default) labels recorded per (state, band); cursors are nonzero, 0 at the end.
  void (*addRho)(fsobject* fso, uint32_t state, uint32_t band, uint32_t label);
  void* (*firstRho)(fsobject* fso, uint32_t* out, uint32_t state, uint32_t band);
  void* (*nextRho)(fsobject* fso, uint32_t* out, void* cursor);
  void (*sortTrans)(fsobject* fso);
  // 1 when labels on band are found by direct lookup (firstTransLetX is a table access).
  uint32_t (*isDirectBand)(fsobject* fso, uint32_t band);
  // 1 when every number below nb_states is a state; else walkers start from state 0.
  uint32_t (*statesContiguous)(fsobject* fso);
  // Copies the inner counts into the record; returns nb_states.
  uint32_t (*syncCounts)(fsobject* fso);
  // Bytes of the serialized image / writes it at buffer and returns the bytes written.
  uint64_t (*serializedSize)(fsobject* fso);
  uint64_t (*serialize)(fsobject* fso, void* buffer);
  void* reserved_after_serialize;
  // The format's own consistency check; returns 1.
  uint32_t (*checkStruct)(fsobject* fso);

  void* inner;  // the storage format's own object
  uint32_t fso_type_code;
  uint32_t reserved;
  void* attach0;  // objects a format creates for the record (a cached band alphabet, ...)
  void* attach1;
};
static_assert(sizeof(fsobject) == 544);
static_assert(offsetof(fsobject, image_base) == 16);
static_assert(offsetof(fsobject, spaceDim) == 24);
static_assert(offsetof(fsobject, stateName) == 24 + 8 * 25);
static_assert(offsetof(fsobject, state_name_buf) == 24 + 8 * 26);
static_assert(offsetof(fsobject, arrState) == 24 + 8 * 27);
static_assert(offsetof(fsobject, vlabel) == 24 + 8 * 29);
static_assert(offsetof(fsobject, releaseFSO) == 400);
static_assert(offsetof(fsobject, serialize) == 24 + 8 * 58);
static_assert(offsetof(fsobject, checkStruct) == 24 + 8 * 60);
static_assert(offsetof(fsobject, inner) == 512);
static_assert(offsetof(fsobject, fso_type_code) == 520);
static_assert(offsetof(fsobject, attach0) == 528);
static_assert(offsetof(fsobject, attach1) == 536);

// Type codes of the storage formats and objects behind an fsobject.
enum : uint32_t {
  FSO_AT_L13 = 24,
  FSO_TR_LT113 = 29,
  FSO_AT_TAB_L13 = 147,
  FSO_TR_L143 = 154,
  FSO_TR_D143 = 164,
  FSO_AT_LT44 = 9995,
  FSO_AT_LT14 = 9997,
  FSO_MUL_L4 = 17765,
  FSO_AT_LT12 = 20394,
  FSO_MUL_HF = 28343,
  FSO_TUPLE_VIEW = 99953,
  FSO_AT_DIR_13 = 486949,
  FSO_LAZY_UNION = 623490,
  FSO_LAZY_INTERSECTION = 623491,
  FSO_LAZY_DETERMINIZATION = 623492,
  FSO_AT_L44 = 649345,
  FSO_MUL_DIR_4 = 2039843,
  FSO_TR_LT114 = 2308039,
  FSO_BYTE_VIEW = 298374839,
};

// ---- records

// A blank record (every byte zero) from the engine's heap; null when no memory.
fsobject* alloc_fso(void);
// A blank record from region, or from the heap when region is null.
fsobject* alloc_fso_with_plmr(plmr* region);

// ---- checks and counts

// Reports each missing mandatory slot ("Incomplete FSO: fso->...\n", error), calls
// checkStruct when filled, then reports a count mismatch as
// assert_struct_common_fsobject does. Returns 1.
uint32_t assert_fso_x(fsobject* fso);
// Reports "<fso> has %u transitions, but fso->nb_transitions == %u\n" when the
// counted transitions differ from nb_transitions. Returns 1.
uint32_t assert_struct_common_fsobject(fsobject* fso);
// The transitions of states 0 .. nb_states-1 when statesContiguous answers nonzero,
// else of the states reachable from state 0; 0 when nb_states is 0.
uint32_t count_transitions_fso(fsobject* fso);

// ---- release without the inner object

// Frees *holder's record, leaving its inner object with one reference less. By
// type code: the listed formats drop the count in the inner object's first word
// (at_dir_13 its second); a lazy union is left alone; any other code is reported
// ("Unknown underlying object type (%u)\n") and nothing is freed. *holder is set
// to null only when the record was freed.
void free_fso_surface(fsobject** holder);

// Gives back an object its holder owns: the releaseFSO slot with owner key 0, or
// destroy for an object without one (the tuple view); nothing for null. Holders
// of objects read from streams release them so, whatever format the stream held.
void release_or_destroy_fso(fsobject* fso);
// Gives back an object for owner through its releaseFSO slot; an object without
// one is destroyed only by owner 0, the holder that made it.
void release_fso_for_owner(fsobject* fso, int32_t owner);

// ---- the deprecated 32-bit protocol

// The firstTrans / nextTrans slot's result. The first call of each in the process
// warns (code 1) "Using deprecated FSOBJECT function %s at %s:%d. ..." with file
// and line; later calls only call the slot. Empty slot or object: 0.
uint32_t FSO_firstTrans(fsobject* fso, uint32_t state, const char* file, int32_t line);
uint32_t FSO_nextTrans(fsobject* fso, uint32_t handle, const char* file, int32_t line);
// Issues the deprecation warning of FSO_firstTrans (first = 1) or FSO_nextTrans
// (first = 0) once per process: for walkers that use the handle protocol themselves.
void warn_deprecated_fso(int32_t first, const char* file, int32_t line);

// ---- packed transition word of the byte-label formats: label in bits 24-31, arrival in 0-23

inline uint32_t label_of_trans_at_l13(uint32_t word) { return word >> 24; }
inline void set_label_of_trans_at_l13(uint32_t* word, uint32_t label) {
  *word = (*word & 0xFFFFFFu) | ((label & 0xFFu) << 24);
}
inline uint32_t arr_state_of_trans_at_l13(uint32_t word) { return word & 0xFFFFFFu; }
inline void set_arr_state_of_trans_at_l13(uint32_t* word, uint32_t state) {
  *word = (*word & 0xFF000000u) | (state & 0xFFFFFFu);
}
// Orders a two-word transition (packed word, u32 second-band label) against a key:
// label byte first, then the second word, both unsigned; 1 greater, -1 smaller, 0 equal.
int32_t compare_trans_tr_l143(const uint32_t* pair, uint32_t label, uint32_t second);

// ---- entry-table wrappers: one FSO slot each, the object first. A null object
// or an empty slot answers 0 (or does nothing).

// The arrival state of the transition the iterator it (made for this object) stands on.
// Returns 0 when fso is null or its format has no such slot.
uint32_t FSO_arrStateX(fsobject* fso, fso_iter* it);
// Appends a state to the automaton fso and returns the new number of states; 0 when fso
// is null or its format has no such slot.
uint32_t FSO_addState(fsobject* fso);
// Removes every state and transition of fso; its alphabets stay. Does nothing for a null
// object or a format without the slot.
void FSO_clear(fsobject* fso);
// Gives back one reference to fso under owner key 0: with a count under 2 the object and all
// it owns are freed, otherwise the count drops by 1 when 0 is the object's owner key. Does
// nothing for null or an object that keeps its references.
void FSO_release(fsobject* fso);
// The alphabet of band (0 for the first band) of fso, or null when fso is null or has none.
// The object keeps the alphabet: the caller takes no reference and must not free it.
alph_o* FSO_getAlph(fsobject* fso, uint32_t band);
// Stores the labels of the transition the iterator it stands on into out, one per band
// (out holds at least as many words as fso has bands); returns the band-0 label, or 0 when
// fso is null or has no such slot (out is then untouched).
uint32_t FSO_labelsX(fsobject* fso, uint32_t* out, fso_iter* it);
// Adds to state a transition to arrival carrying labels (one label per band, not null);
// returns 1, or 0 when fso is null or its format has no such slot.
uint32_t FSO_addTrans(fsobject* fso, uint32_t state, const uint32_t* labels, uint32_t arrival);
// Writes the automaton fso to the open binary stream in its own stored form
// (type code, then body) through its write slot; returns 1 when written, 0 on
// a failed write, and 0, writing nothing, for a null fso or one without a write
// slot. The stream stays open.
int32_t FSO_write(fsobject* fso, FILE* stream);
// Writes a printable name of state into out (replacing its text); only lazily computed
// objects name their states. Returns 1 when the name was written, 0 when fso is null or
// names no states (out untouched).
uint32_t FSO_stateName(fsobject* fso, d_string* out, uint32_t state);
// The type of state in fso: 0 for a state that is not terminal, otherwise its terminal
// type. Returns 0 too when fso is null or has no such slot.
uint32_t FSO_stateType(fsobject* fso, uint32_t state);
// Sets the type of state in fso (0: not terminal). Returns 1 when it was set, 0 when fso is
// null or its format cannot change state types.
uint32_t FSO_setStateType(fsobject* fso, uint32_t state, uint32_t type);
// Moves the iterator it on to the next transition of its state; returns it, or null
// at the end (and for a null fso or a format without the slot).
fso_iter* FSO_nextTransX(fsobject* fso, fso_iter* it);
// Frees an iterator made for the automaton fso (by its own iterator slot); it must not be
// used afterwards. Does nothing when fso is null or its format has no such slot.
void FSO_freeTransX(fsobject* fso, fso_iter* it);
// Positions the iterator it (made for this object) on the first transition of state;
// returns it, or null when state has no transition (or fso is null or lacks the slot).
fso_iter* FSO_firstTransX(fsobject* fso, fso_iter* it, uint32_t state);

// ---- stored-form helpers

// A code for the state types: canonical Huffman over bytes (type 181818) when every
// type is below 256, else the best integer code with the alpha_n codes allowed.
code_o* build_hf_ascii_stype_fso(fsobject* fso);
// The best integer code (alpha_n not allowed) over arrival - source (mod 2^32) of every
// transition, states in increasing order, transitions in iteration order.
code_o* build_arrival_code_fso(fsobject* fso);
