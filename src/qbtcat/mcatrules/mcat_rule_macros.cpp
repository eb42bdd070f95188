// Macro dependencies between the rules of a set and their evaluation levels.
#include "qbtcat/mcatrules/mcat_rule_macros.h"

#include <string.h>

#include "qbmemd/mem/mem.h"
#include "qbstd/array/array_2d.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
#include "qbstd/error/error.h"
#include "qbstd/stream/stream.h"

mcat_rule_macros* new_mcat_rule_macros(void) {
  mcat_rule_macros* t = (mcat_rule_macros*)alloc_zeroed_mem(sizeof(mcat_rule_macros));
  if (!t) return nullptr;
  t->pairs = new_int_array(100);
  t->rule_counts = new_int_array(100);
  t->rows = new_array_2d(100);
  if (!t->pairs || !t->rule_counts || !t->rows) {
    free_mcat_rule_macros(t, 0);
    return nullptr;
  }
  return t;
}

void free_mcat_rule_macros(mcat_rule_macros* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  if (t->pairs) free_array(t->pairs);
  if (t->rule_counts) free_array(t->rule_counts);
  free_int_array_2d(t->rows);
  free_mem(t);
}

void add_mcat_rule_macros(mcat_rule_macros* t, uint32_t rule, uint32_t macro) {
  uint32_t n = (uint32_t)get_int_array(t->rule_counts, rule);
  // Everything grows first, so that a refusal leaves the three tables agreeing.
  if (!reserve_int_array(t->pairs, 2 * t->count + 2) || !reserve_int_array(t->rule_counts, rule + 1) ||
      !set_int_array_2d(t->rows, rule, n, (int32_t)macro))
    return;
  set_int_array(t->pairs, 2 * t->count, (int32_t)rule);
  set_int_array(t->pairs, 2 * t->count + 1, (int32_t)macro);
  set_int_array(t->rule_counts, rule, (int32_t)(n + 1));
  t->count++;
}

namespace {

struct level_pass {
  uint32_t* levels;
  uint8_t* done;
  uint32_t rule_count;
  uint32_t highest;
};

// One pass over the pairs (2 x n words), group by group; pairs whose macro is not
// settled yet go to pending. With settle_gaps, rules between groups (and after the
// last) have no dependency and are settled as they are passed.
uint32_t run_pass(level_pass* s, const int32_t* pairs, uint32_t n, int32_t* pending, bool settle_gaps) {
  uint32_t kept = 0;
  uint32_t next_free = 0;  // first rule not yet passed by a group
  uint32_t i = 0;
  while (i < n) {
    uint32_t r = (uint32_t)pairs[2 * i];
    if (settle_gaps)
      for (uint32_t q = next_free; q < r && q < s->rule_count; q++) s->done[q] = 1;
    bool waiting = false;
    for (; i < n && (uint32_t)pairs[2 * i] == r; i++) {
      uint32_t m = (uint32_t)pairs[2 * i + 1];
      if (s->done[m]) {
        if (s->levels[r] <= s->levels[m]) s->levels[r] = s->levels[m] + 1;
        if (s->levels[r] > s->highest) s->highest = s->levels[r];
      } else {
        pending[2 * kept] = (int32_t)r;
        pending[2 * kept + 1] = (int32_t)m;
        kept++;
        waiting = true;
      }
    }
    if (!waiting) s->done[r] = 1;
    if (r + 1 > next_free) next_free = r + 1;
  }
  if (settle_gaps)
    for (uint32_t q = next_free; q < s->rule_count; q++) s->done[q] = 1;
  return kept;
}

}  // namespace

uint32_t compute_levels_mcat_rule_macros(uint32_t* levels, uint32_t rule_count, mcat_rule_macros* t) {
  memset(levels, 0, (size_t)rule_count * 4);
  uint8_t* done = (uint8_t*)alloc_zeroed_mem((uint64_t)rule_count + 1);
  uint64_t words = 2 * (uint64_t)t->count + 2;
  int32_t* all = (int32_t*)alloc_mem(words * 4);
  int32_t* lists[2] = {(int32_t*)alloc_mem(words * 4), (int32_t*)alloc_mem(words * 4)};
  uint32_t result = QB_ABSENT;
  if (done && all && lists[0] && lists[1]) {
    // Only pairs inside the rule count are used: the tables are indexed by both numbers.
    uint32_t n = 0;
    for (uint32_t i = 0; i < t->count; i++) {
      uint32_t r = (uint32_t)get_int_array(t->pairs, 2 * i), m = (uint32_t)get_int_array(t->pairs, 2 * i + 1);
      if (r >= rule_count || m >= rule_count) continue;
      all[2 * n] = (int32_t)r;
      all[2 * n + 1] = (int32_t)m;
      n++;
    }
    level_pass s = {levels, done, rule_count, 0};
    uint32_t pending = run_pass(&s, all, n, lists[0], true);
    int which = 0;
    result = 0;
    while (pending) {
      uint32_t again = run_pass(&s, lists[which], pending, lists[1 - which], false);
      if (again == pending) {
        REPORT_ERROR(ERR_ERROR, "Cyclic rules: %d rules pair(s) involved in cycles\n", (int32_t)pending);
        result = QB_ABSENT;
        break;
      }
      pending = again;
      which = 1 - which;
    }
    if (result != QB_ABSENT) result = s.highest + 1;
  }
  free_mem(done);
  free_mem(all);
  free_mem(lists[0]);
  free_mem(lists[1]);
  return result;
}
