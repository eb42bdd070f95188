// Building a tr_d143 table: the markers from the bytes in use, the placement
// of the states' bases in a sliding window, and the filling of the cells. The
// two conversions (from a tr_l143, from any deterministic FSO) differ only in
// where their states, bytes and outputs come from.
#pragma once
#include <stdint.h>

#include "automata/tr_d143/tr_d143.h"

namespace tr_d143_table {

// The two smallest byte values not in use: false when there are not two.
bool choose_markers(const bool used[256], uint8_t* filler, uint8_t* final_marker);

// Chooses each state's base in turn: the smallest base at or above the window start
// that is no other state's base, whose cells for the state's bytes are free, and
// whose final-marker cell is free when the state is terminal.
struct placer {
  uint8_t* taken = nullptr;  // cells occupied
  uint8_t* based = nullptr;  // bases given
  uint64_t room = 0;
  uint32_t start = 0;
  uint32_t end = 2000;
  uint32_t highest = 0;
  uint8_t final_marker = 0;
  // True: every state's final-marker cell is marked, terminal or not.
  bool mark_final_always = true;
};
// The base of a state with count bytes; 100000000 when no memory.
uint32_t place_state(placer* p, const uint8_t* bytes, uint32_t count, bool terminal);
void free_placer(placer* p);

// A record with a table of highest + 256 cells: check bytes all filler, outputs and
// next entries 0, the next array wide when asked or when the table has more than
// 65535 cells. Null when no memory.
tr_d143* new_table(uint32_t highest, uint8_t filler, uint8_t final_marker, bool wide);
// Sets cell base + byte to a transition to the state at next_base.
inline void set_transition(tr_d143* t, uint32_t base, uint32_t byte, int32_t output, uint32_t next_base) {
  uint32_t cell = base + byte;
  t->check[cell] = (uint8_t)byte;
  t->outputs[cell] = output;
  if (t->next_wide) t->next_wide[cell] = next_base;
  else t->next_narrow[cell] = (uint16_t)next_base;
}
// Marks the state at base terminal with value.
inline void set_final(tr_d143* t, uint32_t base, uint32_t value) {
  uint32_t cell = base + t->final_marker;
  t->check[cell] = t->final_marker;
  if (t->next_wide) t->next_wide[cell] = value;
  else t->next_narrow[cell] = (uint16_t)value;
}

}  // namespace tr_d143_table
