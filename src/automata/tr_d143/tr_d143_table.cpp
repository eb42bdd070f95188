// Building tr_d143 tables: markers, base placement and the empty table.
#include "automata/tr_d143/tr_d143_table.h"

#include <string.h>

#include "automata/fso_props/fso_props.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"

namespace tr_d143_table {

namespace {

constexpr uint32_t WINDOW_STEP = 300;
constexpr uint32_t NARROW_LIMIT = 65535;
// Bases stay where a whole span still has 32-bit cell numbers.
constexpr uint32_t MAX_BASE = UINT32_MAX - 2 * TR_D143_SPAN;

// Room for cells up to need - 1 in both maps; false when no memory.
bool grow(placer* p, uint64_t need) {
  // Room doubles from 4096 until it covers need: 5000 cells give 8192.
  if (need <= p->room) return true;
  uint64_t room = p->room ? p->room : 4096;
  while (room < need) room *= 2;
  // Each pointer is stored as soon as its own block has grown, and room changes last. If the
  // second call fails, the placer still holds two live blocks and a room that both of them cover.
  uint8_t* taken = (uint8_t*)realloc_mem(p->taken, room);
  if (!taken) return false;
  p->taken = taken;
  uint8_t* based = (uint8_t*)realloc_mem(p->based, room);
  if (!based) return false;
  p->based = based;
  memset(p->taken + p->room, 0, room - p->room);
  memset(p->based + p->room, 0, room - p->room);
  p->room = room;
  return true;
}

}  // namespace

bool choose_markers(const bool used[256], uint8_t* filler, uint8_t* final_marker) {
  int found = 0;
  for (uint32_t b = 0; b < TR_D143_SPAN && found < 2; b++) {
    if (used[b]) continue;
    // With a single free byte this writes *filler and the function still returns false.
    if (found++ == 0) *filler = (uint8_t)b;
    else *final_marker = (uint8_t)b;
  }
  return found == 2;
}

uint32_t place_state(placer* p, const uint8_t* bytes, uint32_t count, bool terminal) {
  uint32_t k = p->start;
  for (;; k++) {
    if (k > MAX_BASE || !grow(p, (uint64_t)k + TR_D143_SPAN)) return QB_ABSENT;
    // Two states must not share a base: a cell is told apart by its check byte, so cell 110 with
    // byte 10 belongs to base 100 alone.
    if (p->based[k] || (terminal && p->taken[k + p->final_marker])) continue;
    uint32_t i = 0;
    while (i < count && !p->taken[k + bytes[i]]) i++;
    if (i == count) break;
  }
  p->based[k] = 1;
  if (terminal || p->mark_final_always) p->taken[k + p->final_marker] = 1;
  for (uint32_t i = 0; i < count; i++) p->taken[k + bytes[i]] = 1;
  // A base beyond end moves the window one step: the first base above 2000 makes it 300 to 2300,
  // and bases below 300 are not tried again.
  if (k > p->end) {
    p->start += WINDOW_STEP;
    p->end += WINDOW_STEP;
  }
  if (k > p->highest) p->highest = k;
  return k;
}

void free_placer(placer* p) {
  free_mem(p->taken);
  free_mem(p->based);
  *p = placer{};
}

tr_d143* new_table(uint32_t highest, uint8_t filler, uint8_t final_marker, bool wide) {
  uint64_t n = (uint64_t)highest + TR_D143_SPAN;
  tr_d143* t = new_tr_d143();
  if (!t) return nullptr;
  t->n = (uint32_t)n;
  t->filler = filler;
  t->final_marker = final_marker;
  t->check = (uint8_t*)alloc_mem(n);
  t->outputs = (int32_t*)alloc_zeroed_mem(4 * n);
  // A highest base of 65279 gives 65535 cells and stays narrow unless wide is asked for; 65280
  // goes wide.
  if (wide || n > NARROW_LIMIT) t->next_wide = (uint32_t*)alloc_zeroed_mem(4 * n);
  else t->next_narrow = (uint16_t*)alloc_zeroed_mem(2 * n);
  if (!t->check || !t->outputs || !(t->next_wide || t->next_narrow)) {
    release_tr_d143(t, 0);
    return nullptr;
  }
  memset(t->check, filler, n);
  return t;
}

}  // namespace tr_d143_table
