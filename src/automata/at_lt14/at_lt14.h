// at_lt14: a one-band byte automaton in compressed-row form.
//
// The transitions of state s are entries starts[s] to starts[s + 1] - 1 of
// two flat arrays, labels (bytes) and arrivals (u32), in the order the source
// listed them; starts[N] = T. State values are bytes or 32-bit words (one of
// the two arrays, or neither).
//
// Stream form (u32 unless said): 106, 9997; the props record; N, T; 1 and N
// value bytes, or 0; 1 and N u32 values, or 0; N + 1 starts; T label bytes;
// T arrivals.
//
// Memory image: this 80-byte record, then at each next multiple of 8 the props
// image, the byte values, the 32-bit values, the starts, the labels and the
// arrivals (absent arrays take no room). Such images are not rebuilt.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct fso_props;
struct fsobject;

constexpr uint32_t AT_LT14_TAG = 9997;

struct at_lt14 {
  uint32_t refcount;
  int32_t owner;
  fso_props* props;  // owned, one band
  uint32_t nb_states;
  uint32_t pad1;
  uint8_t* byte_values;  // N bytes, or null
  uint32_t* values;      // N values, or null
  uint32_t* starts;      // N + 1
  uint32_t nb_transitions;
  uint32_t pad2;
  uint8_t* labels;     // T bytes
  uint32_t* arrivals;  // T states
  uint32_t state_capacity;
  uint32_t transition_capacity;
};
static_assert(sizeof(at_lt14) == 80);
static_assert(offsetof(at_lt14, props) == 8);
static_assert(offsetof(at_lt14, nb_states) == 16);
static_assert(offsetof(at_lt14, byte_values) == 24);
static_assert(offsetof(at_lt14, values) == 32);
static_assert(offsetof(at_lt14, starts) == 40);
static_assert(offsetof(at_lt14, nb_transitions) == 48);
static_assert(offsetof(at_lt14, labels) == 56);
static_assert(offsetof(at_lt14, arrivals) == 64);
static_assert(offsetof(at_lt14, state_capacity) == 72);
static_assert(offsetof(at_lt14, transition_capacity) == 76);

// The compressed-row form of a one-band fso (count 0): 32-bit values from its
// state types, labels cut to a byte, new props; null when no memory.
at_lt14* fso_to_at_lt14(fsobject* fso);
// Replaces the 32-bit values by their low bytes.
void narrow_values_at_lt14(at_lt14* a);

void write_at_lt14(FILE* stream, const at_lt14* a);
// A new record (count 0); null after "Incorrect object type\n" for a second word
// other than 9997, or a body whose counts, starts or arrivals do not hold together
// or pass what the stream holds.
at_lt14* read_at_lt14(FILE* stream);
// Owner-key rule; at the last reference frees the props, the arrays and the record.
void release_at_lt14(at_lt14* a, int32_t owner);

uint64_t serialized_size_at_lt14(const at_lt14* a);
// Writes the image at block (8-aligned); returns the bytes written.
uint64_t serialize_at_lt14(void* block, const at_lt14* a);

// ---- FSO binding (type code 9997)

// An FSO over a (a reference taken when a's owner key is 0); null when no memory.
fsobject* fso_from_at_lt14(at_lt14* a);
// The slots without an inner object, for the registry's read path.
fsobject* new_fso_at_lt14(void);
