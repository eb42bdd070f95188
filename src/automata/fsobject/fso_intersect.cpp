/*
 * Decides whether two objects accept a common label sequence by walking pairs of their states. The
 * pair table doubles as the work queue: a numbered pair is read, tested for acceptance, then
 * expanded by matching the transitions of its two states, which appends further pairs to the same
 * table.
 */
#include "automata/fsobject/fso_intersect.h"

#include <string.h>

#include "containers/hash/hash_lset.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

uint32_t pair_room_fso(fsobject* fso) {
  // Objects computed on demand count 100000000 states: the table grows instead.
  return fso->nb_states < FSO_PAIR_ROOM_CAP ? fso->nb_states : FSO_PAIR_ROOM_CAP;
}

uint32_t inter_value_fso(fsobject* a, fsobject* b, hash_lpair* pairs) {
  uint32_t dim = a->spaceDim(a);
  uint32_t dim_b = b->spaceDim(b);
  if (dim != dim_b) REPORT_ERROR(ERR_ERROR, "<fso1> and <fso2> should have the same dimensions\n");
  hash_lpair* table = pairs ? pairs : new_hash_lpair(pair_room_fso(a));
  if (!table) return QB_ABSENT;
  // A pair left by an earlier use would otherwise be read as a starting pair.
  if (pairs) clear_hash_lpair(pairs);
  // Each buffer holds the larger dimension: b's labels fill all of b's bands.
  uint32_t width = dim > dim_b ? dim : dim_b;
  uint32_t local_a[FSO_LOCAL_BANDS] = {}, local_b[FSO_LOCAL_BANDS] = {};
  uint32_t* la = labels_fso(local_a, width);
  uint32_t* lb = labels_fso(local_b, width);
  fso_iter* ita = walk_iter_fso(a);
  fso_iter* itb = walk_iter_fso(b);
  uint32_t value = QB_ABSENT;
  if (la && lb && walk_iter_ok_fso(a, ita) && walk_iter_ok_fso(b, itb)) {
    // Zeros stand in for bands that b lacks: for a label (a, X) against a one-band b, y reads (a,
    // 0) and does not match.
    memset(la, 0, (uint64_t)width * sizeof(uint32_t));
    memset(lb, 0, (uint64_t)width * sizeof(uint32_t));
    add_pair_hash_lpair(table, 0, 0);
    // pair_count is read afresh on each turn, so pairs added by the walks below are still visited.
    for (uint32_t q = 0; q < table->pair_count; q++) {
      uint32_t s, t;
      get_pair_hash_lpair(&s, &t, q, table);
      uint32_t type = a->stateType(a, s);
      // Any nonzero value means terminal; b's value is tested but not returned.
      if (type && b->stateType(b, t)) {
        value = type;
        break;
      }
      // Both iterators were had above, so neither walk is refused.
      (void)each_trans_fso(a, ita, la, s, __FILE__, __LINE__, [&](const uint32_t* x, uint32_t ra) {
        (void)each_trans_fso(b, itb, lb, t, __FILE__, __LINE__, [&](const uint32_t* y, uint32_t rb) {
          if (memcmp(x, y, (uint64_t)dim * sizeof(uint32_t)) == 0) add_pair_hash_lpair(table, ra, rb);
        });
      });
    }
  }
  free_walk_iter_fso(a, ita);
  free_walk_iter_fso(b, itb);
  free_labels_fso(la, local_a);
  free_labels_fso(lb, local_b);
  if (pairs) clear_hash_lpair(pairs);
  else free_hash_lpair(table);
  return value;
}
