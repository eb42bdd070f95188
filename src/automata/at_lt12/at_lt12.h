// at_lt12: a small editable one-band byte automaton with 16-bit arrivals and
// links, whose states carry values of one kind: bytes (0), 16-bit words (1),
// 32-bit integers (2) or 32-bit floats (3).
//
// Entries, indexed from 1, are transitions (a label byte and a 16-bit
// arrival) or markers (the marker byte as label). A state's transitions lie
// in runs of consecutive entries; each run is closed by a marker whose value
// is the entry index of the state's next run, or 0 after its last run.
// Links always lead forward. A state with a value is terminal; kinds 2 and 3
// keep a 16-bit index per state into their value array (0 for none).
//
// Limits: 65535 states, 65535 entries and 65535 valued states of kinds 2 and
// 3; what would pass them is reported and not added.
//
// Stream form (u32 unless said; arrays at their full capacity): 20394; N, T;
// the props record; the state capacity and table; last state, end index; the
// marker byte; the entry capacity, its label bytes and its 16-bit values; the
// kind; then kind 0: capacity and bytes, kind 1: capacity and 16-bit words,
// kinds 2 and 3: capacity and 16-bit indices, next free index, value capacity
// and the u32 integers or floats.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct fso_props;
struct fsobject;

constexpr uint32_t AT_LT12_TAG = 20394;
constexpr uint32_t AT_LT12_LIMIT = 65535;

enum : uint32_t { AT_LT12_BYTES = 0, AT_LT12_WORDS = 1, AT_LT12_INTS = 2, AT_LT12_FLOATS = 3 };

struct at_lt12 {
  uint32_t refcount;
  int32_t owner;
  uint32_t nb_states;
  uint32_t nb_transitions;
  fso_props* props;  // owned, one band
  uint32_t* states;  // entry index of each state's first run, 0 for none
  uint32_t state_capacity;
  uint32_t last_state;  // last state that received a transition, 100000000 for none
  uint32_t end_index;   // the last written marker
  uint8_t marker;
  uint8_t pad[3];
  uint8_t* labels;    // entry capacity bytes
  uint16_t* links;    // arrival of a transition, next run of a marker
  uint32_t entry_capacity;
  uint32_t kind;
  uint16_t* state_words;  // kinds 1 to 3: the word or the value index of each state
  uint32_t word_capacity;
  uint32_t next_value;    // next free value index (from 1)
  int32_t* ints;          // kind 2
  uint32_t int_capacity;
  uint32_t float_capacity;
  float* floats;          // kind 3
  uint8_t* state_bytes;   // kind 0
  uint32_t byte_capacity;
  uint32_t pad2;
};

// An empty automaton of that kind (capacities 5000, value arrays 200); a kind
// above 3 prints "Unknown type.\n" on standard error and gets no value storage.
// Null when no memory.
at_lt12* init_at_lt12(uint32_t kind);
// Adds a state without transitions or value; the new number of states, 0 after a
// report when the automaton is full or no memory.
uint32_t add_state_at_lt12(at_lt12* a);
// Adds the transition (nothing for the marker byte); 0 after a report when a
// state, arrival or entry index would pass the 16-bit limits; else 1.
uint32_t add_trans_at_lt12(at_lt12* a, uint32_t state, uint32_t label, uint32_t arrival);
// Kind 2 / 3: stores the state's value (0 or 0.0 removes it); 0 after a report when
// more than 65535 values would be needed, else 1.
uint32_t set_int_value_at_lt12(at_lt12* a, uint32_t state, int32_t value);
uint32_t set_float_value_at_lt12(at_lt12* a, uint32_t state, float value);
// The state's value by kind (a float's bits); 0 when it has none.
uint32_t value_at_lt12(const at_lt12* a, uint32_t state);
// The first transition entry from entry i on, following run links; 0 when none.
uint32_t settle_at_lt12(const at_lt12* a, uint32_t i);
// Sorts each state's first run by label byte.
void sort_trans_at_lt12(at_lt12* a);
// Back to no states and transitions, props reset, capacities kept.
void clear_at_lt12(at_lt12* a);
// Owner-key rule; at the last reference everything is freed.
void release_at_lt12(at_lt12* a, int32_t owner);

void write_at_lt12(FILE* stream, const at_lt12* a);
// A new automaton (count 0). A wrong first word is reported ("Incorrect object
// type (%u)\n") and reading goes on; null after "Incorrect object type (%u)\n"
// for a body whose capacities pass the stream or the limits, or whose states,
// links, arrivals or value indices lie outside their tables.
at_lt12* read_at_lt12(FILE* stream);

// ---- path enumeration: accepted strings in depth-first stored order, each
// terminal prefix before its extensions

struct at_lt12_path {
  uint16_t* states;   // state per depth (depth + 1 of them: the start first)
  uint32_t* entries;  // entry taken per depth
  uint8_t* text;      // path bytes, NUL-terminated
  uint32_t depth;
  uint32_t capacity;
};

at_lt12_path* new_path_iterator_at_lt12(uint32_t capacity);
// Descends from start through first transitions to a state with a value or
// without transitions; that state's value (100000000 when none), the state in *final.
uint32_t first_path_at_lt12(at_lt12_path* p, const at_lt12* a, uint32_t start, uint32_t* final_state);
// The next path's value; 100000000 with an empty path at the end, or after
// "Unknown type (%u)\n" for a kind above 3.
uint32_t next_path_at_lt12(at_lt12_path* p, const at_lt12* a);
// The path bytes into out, band 0's epsilon byte left out.
void path_to_d_string_at_lt12(d_string* out, const at_lt12_path* p, const at_lt12* a);
void free_path_iterator_at_lt12(at_lt12_path* p);

// ---- conversion

// An at_lt12 with the states, transitions and state types of the one-band
// byte automaton f, each state keeping its number: bytes (kind 0) when every
// state type fits one, else integers (kind 2). Null, without a report, when f
// has more than one band, a label outside 1-255, or passes the 16-bit limits,
// or when no memory.
at_lt12* convert_fso_at_lt12(fsobject* f);

// ---- FSO binding (type code 20394)

fsobject* fso_from_at_lt12(at_lt12* a);
fsobject* new_fso_at_lt12(void);
