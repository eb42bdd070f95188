// mul_l4: the general editable automaton. Any number of bands D, fixed at
// creation; a transition carries one 32-bit label per band and an arrival;
// every state has a 32-bit type (0 ordinary, else terminal and its value) and,
// per band, a set of 32-bit default ("rho") values kept and copied but not
// interpreted. It is the shape new editable objects take when the one-band
// and transducer formats do not fit their bands, and the parser tables live
// in two-band ones.
//
// Each state's transitions stay in ascending order of their label vectors
// (bands compared in order, unsigned; the arrival takes no part); equal label
// vectors with different arrivals follow each other in insertion order, and
// no transition is stored twice. Transitions, label vectors and rho elements
// come from a region and go only with it.
//
// States are numbered 0 .. N-1 and N stays below the capacity: the table
// doubles before its last slot is used (capacity 0 becomes 10).
//
// Stored form (u32 each): 106, 17765; number of transitions (recounted by the
// reader); D; N; capacity; D alphabets as write_alph_o stores them (a band
// without one is given an integer alphabet first, which stays); the props
// record; per state its type, per band its rho set (count, then the values
// from the first), the number of transitions T and T times D labels and the
// arrival. A bare file is 106, 17765 and then that form.
//
// Reference counted under the owner-key rule: another owner's release does
// nothing; at the last reference everything is freed; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct fso_props;
struct fsobject;
struct plmr;

constexpr uint32_t MUL_L4_TAG = 106;
constexpr uint32_t MUL_L4_TYPE = 17765;

struct mul_l4_trans {
  uint32_t* labels;  // D labels, then the arrival
  mul_l4_trans* next;
};
static_assert(sizeof(mul_l4_trans) == 16);

struct mul_l4_rho {
  uint32_t value;
  uint32_t pad;
  mul_l4_rho* next;
};
static_assert(sizeof(mul_l4_rho) == 16);

struct mul_l4_state {
  int32_t type;
  uint32_t pad;
  mul_l4_trans* first;
};
static_assert(sizeof(mul_l4_state) == 16);

struct mul_l4 {
  uint32_t refcount;
  int32_t owner;
  uint32_t nb_transitions;
  uint32_t dimension;     // D
  alph_o** alphs;         // D entries, any null; a reference held on those without an owner key
  fso_props* props;       // owned, D bands
  uint32_t nb_states;     // N
  uint32_t pad;
  mul_l4_state* states;   // capacity records
  uint32_t capacity;
  uint32_t pad2;
  plmr* region;           // transitions, label vectors, rho elements; blocks of 10000 bytes
  mul_l4_rho*** rho;      // per band, capacity list heads
};
static_assert(offsetof(mul_l4, nb_transitions) == 8);
static_assert(offsetof(mul_l4, dimension) == 12);
static_assert(offsetof(mul_l4, alphs) == 16);
static_assert(offsetof(mul_l4, props) == 24);
static_assert(offsetof(mul_l4, nb_states) == 32);
static_assert(offsetof(mul_l4, states) == 40);
static_assert(offsetof(mul_l4, capacity) == 48);
static_assert(offsetof(mul_l4, region) == 56);
static_assert(offsetof(mul_l4, rho) == 64);

// The arrival of a transition.
inline uint32_t arrival_of_mul_l4(const mul_l4* m, const mul_l4_trans* t) { return t->labels[m->dimension]; }

// Orders two label vectors of n bands: band 0 first, unsigned; -1, 0 or 1.
int32_t compare_labels_mul_l4(const uint32_t* a, const uint32_t* b, uint32_t n);

// A new automaton of D bands with room for capacity states (none yet), no
// alphabets, props for D bands with transitions ordered; null when no memory.
mul_l4* init_mul_l4(uint32_t capacity, uint32_t dimension);
// Appends a state (type 0, no transitions, empty rho sets), doubling the tables
// first when it would take the last slot; the new N. 0 when no memory, or after
// "Cannot reduce automaton capacity to less than the current number of
// states\n" when the doubled capacity wraps.
uint32_t adjust_to_size_mul_l4(mul_l4* m);
// Inserts labels (D words) -> arrival into state's list in order and counts it;
// an identical transition already there is answered and nothing is added. Null
// for a state not there, or no memory.
mul_l4_trans* add_trans_mul_l4(mul_l4* m, uint32_t state, const uint32_t* labels, uint32_t arrival);
// Follows from start the first transition matching each vector of vectors (D
// words each; 100000001 where the next vector would start ends them), adds
// transitions to new states for the rest, and gives the state reached the type
// value. An empty sequence changes nothing. Neither the props nor a wrapping
// FSO's counts are updated. 1; 0 for a start not there, or no memory.
uint32_t add_path_mul_l4(mul_l4* m, uint32_t start, const uint32_t* vectors, uint32_t value);
// Adds value to the rho set of (state, band) unless there, the newest first; 0
// for a state or band not there, or no memory.
uint32_t add_rho_mul_l4(mul_l4* m, uint32_t state, uint32_t band, uint32_t value);
// Restores the order of every list after labels were changed in place.
void sort_trans_mul_l4(mul_l4* m);
// Props reset; every state type 0, no transitions, empty rho sets; region reset;
// N and the transition count 0. Alphabets and capacity stay.
void clear_mul_l4(mul_l4* m);
// Writes the stored form; 1, or 0 (nothing written) when a band's integer
// alphabet cannot be made.
int32_t write_mul_l4(FILE* stream, mul_l4* m);
// A new automaton from the stored form, each list ordered and duplicates
// collapsed; null after "Incorrect object type\n" (a second word other than
// 17765, props of another dimension, an arrival not below N, a form cut short,
// counts the stream cannot hold) or the alphabet reader's report. A capacity
// not above N becomes N + 1.
mul_l4* read_mul_l4(FILE* stream);
// Byte estimate of what m holds (props, tables, region, record).
uint64_t size_mul_l4(mul_l4* m);
// Owner-key rule; at the last reference each alphabet gives back the reference
// taken on it (those without an owner key) and everything else is freed.
void release_mul_l4(mul_l4* m, int32_t owner);
// The same freeing whatever the count; nothing for null.
void free_mul_l4(mul_l4* m);

// ---- FSO binding (type code 17765)

// An FSO over m (a reference taken when m's owner key is 0); null when no memory.
fsobject* fso_from_mul_l4(mul_l4* m);
// The same slots without an inner object, for the registry's read path.
fsobject* new_fso_mul_l4(void);
