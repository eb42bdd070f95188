// tr_l143: the editable two-band transducer. Band 0 carries one input byte per
// transition, band 1 a 32-bit output, read according to the output type:
// letters (72923), integers (77927; numbering transducers among them), ids of
// an output dictionary (9977) or ids of a stored output alphabet (8533).
//
// Each state has a value (0 not terminal) and a list of transition nodes in
// increasing (input byte, output) order, both unsigned; a node packs the byte
// and the arrival as byte x 2^24 + arrival, so states are numbered in 24 bits:
// at most 16777216 of them. Every state also keeps, per band, a set of default
// ("rho") symbols, the newest first. Nodes and rho entries come from a region
// and go only with it.
//
// Stored form (u32 each): 106, 154; the props record; number of states, number
// of transitions, capacity (as a reader keeps it: one past the states at least, twice
// the states and 1024 more at most); per state its value, each transition's packed word
// and output, 100000001, then the band-0 and the band-1 rho sets (each a count
// and its symbols in list order); the output type; with 9977 the output
// dictionary's stored form, with 8533 the output alphabet as the alphabet
// writer stores it (8533 then stands twice in a row).
//
// Reference counted under the owner-key rule: another owner's release does
// nothing; at the last reference everything is freed; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct alp_dic_d143;
struct at_l13;
struct fso_props;
struct fsobject;
struct plmr;

constexpr uint32_t TR_L143_TAG = 106;
constexpr uint32_t TR_L143_TYPE = 154;
// Most states a tr_l143 numbers (arrivals have 24 bits).
constexpr uint32_t TR_L143_MAX_STATES = 16777216;
// Largest state table the doubling produces.
constexpr uint32_t TR_L143_MAX_CAPACITY = 2147483547;

// Output types.
enum : uint32_t {
  TR_L143_OUT_LETTERS = 72923,
  TR_L143_OUT_INTEGERS = 77927,
  TR_L143_OUT_DICTIONARY = 9977,
  TR_L143_OUT_ALPHABET = 8533,
};

struct tr_l143_trans {
  uint32_t word;    // input byte x 2^24 + arrival
  uint32_t output;
  tr_l143_trans* next;
};
static_assert(sizeof(tr_l143_trans) == 16);

struct tr_l143_rho {
  uint32_t symbol;
  uint32_t pad;
  tr_l143_rho* next;
};
static_assert(sizeof(tr_l143_rho) == 16);

struct tr_l143_state {
  uint32_t value;
  uint32_t pad;
  tr_l143_trans* first;
};
static_assert(sizeof(tr_l143_state) == 16);

struct tr_l143 {
  uint32_t refcount;
  int32_t owner;
  fso_props* props;           // owned, dimension 2
  uint32_t nb_states;
  uint32_t nb_transitions;
  tr_l143_state** states;     // capacity pointers into block
  tr_l143_state* block;       // capacity state records
  uint32_t capacity;
  uint32_t output_type;
  plmr* region;               // transition and rho nodes, blocks of 10000 bytes
  tr_l143_rho** rho[2];       // per band, capacity list heads
  alph_o* output_alph;        // kept with output type 8533, else null
  alp_dic_d143* output_dic;   // kept with output type 9977, else null
};
static_assert(sizeof(tr_l143) == 88);
static_assert(offsetof(tr_l143, props) == 8);
static_assert(offsetof(tr_l143, nb_states) == 16);
static_assert(offsetof(tr_l143, states) == 24);
static_assert(offsetof(tr_l143, block) == 32);
static_assert(offsetof(tr_l143, capacity) == 40);
static_assert(offsetof(tr_l143, output_type) == 44);
static_assert(offsetof(tr_l143, region) == 48);
static_assert(offsetof(tr_l143, rho) == 56);
static_assert(offsetof(tr_l143, output_alph) == 72);
static_assert(offsetof(tr_l143, output_dic) == 80);

// The input byte and arrival of a node.
inline uint32_t byte_of_tr_l143(const tr_l143_trans* t) { return t->word >> 24; }
inline uint32_t arrival_of_tr_l143(const tr_l143_trans* t) { return t->word & 0xFFFFFFu; }

// An empty transducer with a table of capacity states (all value 0, no transitions,
// empty rho sets), output type 72923; null when no memory.
tr_l143* init_tr_l143(uint32_t capacity);
// Null when share is 0; else an empty transducer with t's capacity, a copy of its
// props record, its output type and its output dictionary or alphabet (a reference
// taken). Null also when no memory.
tr_l143* new_like_tr_l143(tr_l143* t, int32_t share);
// Appends a state (value 0, no transitions, doubling the table when full); the new
// number of states, or 0 after "The number of states in a single automaton is bounded
// by MAX_TR_L143_STATES=%u. ..." at 16777216 states, or when no memory.
uint32_t add_state_tr_l143(tr_l143* t);
// Inserts (byte, output) -> arrival into state's list after every transition not
// greater in (byte, output); when an equal one with the same arrival exists it is
// answered and nothing is added. Null for a state not there, an arrival of 16777216
// or more, or no memory.
tr_l143_trans* add_trans_tr_l143(tr_l143* t, uint32_t state, uint32_t byte, uint32_t output, uint32_t arrival);
// Adds symbol to the rho set of (state, band) unless there; 0 for a state or band
// not there, or no memory.
uint32_t add_rho_tr_l143(tr_l143* t, uint32_t state, uint32_t band, uint32_t symbol);
// Fills t with the numbering transducer of the acyclic at_l13 a: same states,
// values and input bytes; outputs add up along a word to its rank in byte order;
// output type 77927. 1; 0, t untouched, after the warning "The input automaton
// should be acyclic.\n" when a's acyclic flag is not 1 (or when its words cannot
// be counted).
uint32_t at_l13_to_tr_l143(tr_l143* t, at_l13* a);
// Props reset, no states, transitions or rho symbols, region reset; memory kept.
void clear_tr_l143(tr_l143* t);
// Writes the stored form.
void write_tr_l143(FILE* stream, tr_l143* t);
// A new transducer from the stored form; null after "Incorrect object type\n" (a
// second word other than 154, more than 16777216 states, an arrival past the states,
// counts the stream cannot hold, a transition count other than the transitions
// stored, a form cut short) or the output part's own report.
tr_l143* read_tr_l143(FILE* stream);
// Byte estimate: props image, region, 40 bytes per table entry, 80, plus the output
// alphabet's image size and the output dictionary's size.
uint64_t size_tr_l143(tr_l143* t);
// Checks the props record and the output alphabet; returns 1.
uint32_t check_tr_l143(tr_l143* t);
// Owner-key rule; at the last reference the output alphabet is released under the
// same key, the output dictionary under 0, and everything else freed.
void release_tr_l143(tr_l143* t, int32_t owner);
// Frees it whatever its count (the output alphabet through its destroy cell, the
// output dictionary through free_alp_dic_d143); nothing for null.
void free_tr_l143(tr_l143* t);

// ---- FSO binding (type code 154)

// An FSO over t (a reference taken when t's owner key is 0); null when no memory.
fsobject* fso_from_tr_l143(tr_l143* t);
// The same slots without an inner object, for the registry's read path.
fsobject* blank_fso_tr_l143(void);
