// The pair construction that both band-matching operations run: one side per
// input with its iterators and label buffers, the output's label buffer and
// the pair table. Buffers come from the run's region.
#pragma once
#include <stdint.h>

#include "automata/fsobject/fso_band_match.h"
#include "automata/fsobject/fsobject.h"

struct fso_props;

namespace band_match {

struct side {
  fsobject* fso;
  fso_props* props;
  fso_iter* walk;   // over the transitions of a state
  fso_iter* find;   // transitions found by label
  fso_iter* more;   // default transitions and epsilon moves
  uint32_t* labels;  // of the walked transition
  uint32_t* found;   // of a transition found by label
  uint32_t* extra;   // of a default transition or an epsilon move
  uint32_t dim;
  uint32_t band;     // matched band
  uint32_t epsilon;  // epsilon symbol on the matched band, 100000000 when none
  uint32_t deflt;    // default symbol on the matched band, 100000000 when none
  uint32_t trash;    // trash state, 100000000 when none
};

struct run {
  fsobject* out;
  side a, b;
  const fso_projection* projection;
  uint32_t out_dim;
  uint32_t* out_labels;
  uint32_t* out_epsilon;  // per output band, the epsilon symbol of the band it shows
  void** cursors;         // per output band, its final output
  hash_lpair* pairs;
  hash_lpair* own_pairs;
  plmr* region;
  plmr* own_region;
  uint32_t p;         // final outputs per terminal state, 0 when none
  uint32_t final_id;  // the final pair's id once entered
  uint32_t out_trash; // output trash state (1), 100000000 when none
  uint32_t result;
};

// The default symbol of fso's band when its props record names a default band; else 100000000.
uint32_t default_symbol(fsobject* fso, uint32_t band);
// Sets r up for a's band i1 against b's band i2; false after a warning when a
// band or projection entry does not exist, or when no memory. close_run in
// every case.
bool open_run(run* r, fsobject* out, fsobject* a, fsobject* b, uint32_t i1, uint32_t i2,
              const fso_projection* projection, hash_lpair* pairs, plmr* region);
void close_run(run* r);
// Clears the output, gives each output band the epsilon symbol of the band it
// shows and enters the pair (0, 0).
void start_output(run* r);
// Adds pair q's output state; false when q is the final pair (given its value
// 5) or a pair without two states, whose state stays empty.
bool next_pair(run* r, uint32_t q, uint32_t* s, uint32_t* t);
// The terminal step of pair q: its value, or its final outputs.
void terminal_step(run* r, uint32_t q, uint32_t s, uint32_t t);
// A's transitions of s: epsilon moves of A alone and label matches with t.
// Transitions on A's default symbol are only noted: true when s has one.
bool a_transitions(run* r, uint32_t q, uint32_t s, uint32_t t);
// B's epsilon moves from t, A staying in s.
void b_epsilon_moves(run* r, uint32_t q, uint32_t s, uint32_t t);
// out_labels from A's labels la and B's labels lb; a null side shows its epsilon symbols.
void project(run* r, const uint32_t* la, const uint32_t* lb);
// Adds the transition q -> pair (s, t) (or the trash state) with out_labels.
void emit(run* r, uint32_t q, uint32_t s, uint32_t t);

}  // namespace band_match
