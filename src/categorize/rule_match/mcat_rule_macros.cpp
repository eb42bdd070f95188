// Macro dependencies between the rules of a set and their evaluation levels.
#include "categorize/rule_match/mcat_rule_macros.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "containers/external_sort/t_sort.h"
#include "base/dstring/d_string.h"
#include "base/runtime/wrappers.h"
#include "base/load/load.h"
#include "categorize/rule_match/mcat_action_sets.h"
#include "categorize/rule_match/mcatrules.h"

// Creates the three views of the same references: pairs lists them flat in the order they were
// added, rule_counts holds the number per rule, and rows holds the macros of each rule. The record
// starts zeroed, so after a partial failure the free function sees null for what was not made, and
// owner 0 matches.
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

// Does nothing unless the caller names the owner stored in the table. While the reference count is
// 2 or more the call only gives up one reference; the tables go with the last one.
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
  // The rule's count so far is also the column of its next free cell in rows.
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

// State carried from pass to pass. A rule is done once its level is final; until then its level is
// only the highest reached through the macros settled so far.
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
    // Needs the groups in ascending rule order: a rule that is passed over counts as free of
    // dependencies and is settled at level 0.
    if (settle_gaps)
      for (uint32_t q = next_free; q < r && q < s->rule_count; q++) s->done[q] = 1;
    bool waiting = false;
    for (; i < n && (uint32_t)pairs[2 * i] == r; i++) {
      uint32_t m = (uint32_t)pairs[2 * i + 1];
      if (s->done[m]) {
        // A rule lies one level above its highest macro, so with macros at levels 0 and 2 it ends
        // at 3. A repeated pair changes nothing.
        if (s->levels[r] <= s->levels[m]) s->levels[r] = s->levels[m] + 1;
        if (s->levels[r] > s->highest) s->highest = s->levels[r];
      } else {
        // Kept pairs stay in their input order, so the pairs of one rule are still adjacent in the
        // next pass.
        pending[2 * kept] = (int32_t)r;
        pending[2 * kept + 1] = (int32_t)m;
        kept++;
        waiting = true;
      }
    }
    // One unsettled macro holds the whole rule back, because its level could still rise.
    if (!waiting) s->done[r] = 1;
    if (r + 1 > next_free) next_free = r + 1;
  }
  if (settle_gaps)
    for (uint32_t q = next_free; q < s->rule_count; q++) s->done[q] = 1;
  return kept;
}

}  // namespace

// Gives rules without macros level 0 and returns the number of levels, or QB_ABSENT on a cycle or
// lack of memory. With the pairs (0,1) and (1,2) and three rules, the first pass settles only rule
// 2, the second puts rule 1 at level 1, the third puts rule 0 at level 2, and the result is 3.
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
    // Only this pass sees all the pairs, so only here does a gap between rules mean "no
    // dependency". In later passes a missing rule may simply be settled already.
    uint32_t pending = run_pass(&s, all, n, lists[0], true);
    int which = 0;
    result = 0;
    while (pending) {
      uint32_t again = run_pass(&s, lists[which], pending, lists[1 - which], false);
      // A pass that resolves no pair settles no rule either, so further passes would repeat it
      // forever. The reported number also includes pairs that merely wait on a cycle.
      if (again == pending) {
        REPORT_ERROR(ERR_ERROR, "Cyclic rules: %d rules pair(s) involved in cycles\n", (int32_t)pending);
        result = QB_ABSENT;
        break;
      }
      pending = again;
      // The list just written becomes the next input, and the old input is overwritten.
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

int32_t build_macro_action_sets_mcat_rule_macros(const char* term_file, uint32_t* set_count, int_array* starts,
                                                 uint32_t* item_count, int_array* items, int_array* macro_sets,
                                                 uint32_t rule_count, int32_t rule_term_count) {
  // Rules that get no line in the keyed file, and all rules when the sort fails, keep this value.
  // The function returns 1 in either case.
  for (uint32_t i = 0; i < rule_count; i++) set_int_array(macro_sets, i, (int32_t)QB_ABSENT);
  d_string* sorted = new_printf_d_string("%s.m2.tmp", term_file);
  d_string* keyed = new_printf_d_string("%s.m3.tmp", term_file);
  d_string* line = new_d_string(128);
  // A sort that fails forms nothing: a keyed file of an earlier build must not stand in.
  if (sorted && keyed && line && t_sort(term_file, sorted->buf, 0, 0, 0, 10000000) == 0) {
    build_action_sets_mcat_matcher(keyed->buf, set_count, starts, item_count, items, rule_term_count, sorted->buf,
                                   nullptr, 0);
    FILE* f = open_stream(keyed->buf, "r");
    while (f && read_line_d_string(line, f)) {
      const char* text = line->buf;
      if (!*text) continue;
      // A line such as "@12,5" gives rule 12 the set 5. The "@" is optional, empty lines are
      // skipped, and a line without a comma ends the reading.
      if (*text == '@') text++;
      const char* comma = strchr(text, ',');
      if (!comma) break;
      uint32_t rule = (uint32_t)decimal_mcat_matcher(text);
      // A stray number must not index the table.
      if (rule < rule_count) set_int_array(macro_sets, rule, decimal_mcat_matcher(comma + 1));
    }
    if (f) fclose(f);
  }
  free_d_string(sorted);
  free_d_string(keyed);
  free_d_string(line);
  return 1;
}

// Flattens the rows into one array with an end mark per rule. With three rules, where rule 0 uses
// the macros 2 and 9, the lists become 2, end, end, end with the starts 0, 2, 3; macro 9 lies
// outside the rule count and is dropped.
int32_t set_dependencies_mcat_rule_macros(mcatrules* r, uint32_t rule_count, mcat_rule_macros* t) {
  // One word per rule for its end mark, plus one per reference. It is an upper bound, since
  // dropped macros leave words unused.
  uint64_t length = rule_count;
  for (uint32_t i = 0; i < rule_count; i++) length += (uint32_t)get_int_array(t->rule_counts, i);
  uint32_t* starts = (uint32_t*)alloc_mem((uint64_t)(rule_count ? rule_count : 1) * 4);
  uint32_t* lists = (uint32_t*)alloc_mem((length ? length : 1) * 4);
  if (!starts || !lists || length > UINT32_MAX) {
    free_mem(starts);
    free_mem(lists);
    return 0;
  }
  uint32_t k = 0;
  for (uint32_t i = 0; i < rule_count; i++) {
    starts[i] = k;
    uint32_t n = (uint32_t)get_int_array(t->rule_counts, i);
    for (uint32_t j = 0; j < n; j++) {
      uint32_t m = (uint32_t)get_int_array_2d(t->rows, i, j);
      if (m < rule_count) lists[k++] = m;
    }
    lists[k++] = QB_LIST_END;
  }
  // The old tables are released only once the new ones are complete, so a failure leaves r as it
  // was. From here on r holds the new arrays.
  free_mem(r->dependency_starts);
  free_mem(r->dependency_lists);
  r->dependency_starts = starts;
  r->dependency_lists = lists;
  r->dependency_length = k;
  return 1;
}

// Passes the position flag from a rule to the macros it uses, directly or through other macros.
// The dependency lists must have been built before, for the same rule count; without them nothing
// happens.
void propagate_positions_mcat_rule_macros(mcatrules* r, mcat_rule_macros* t) {
  uint32_t n = r->rule_count;
  if (!r->position_flags || !r->dependency_starts || !n) return;
  // Each rule is pushed once, when its flag is set: the stack never holds more than n.
  uint32_t* stack = (uint32_t*)alloc_mem((uint64_t)n * 4);
  if (!stack) return;
  for (uint32_t i = 0; i < t->count; i++) {
    uint32_t user = (uint32_t)get_int_array(t->pairs, 2 * i), macro = (uint32_t)get_int_array(t->pairs, 2 * i + 1);
    // One walk over the pairs is enough: a user flagged only later is flagged through the stack,
    // which then follows its whole dependency list.
    if (user >= n || macro >= n || !r->position_flags[user] || r->position_flags[macro]) continue;
    r->position_flags[macro] = 1;
    uint32_t top = 0;
    stack[top++] = macro;
    while (top) {
      uint32_t rule = stack[--top];
      for (uint32_t k = r->dependency_starts[rule]; k < r->dependency_length && r->dependency_lists[k] != QB_LIST_END; k++) {
        uint32_t used = r->dependency_lists[k];
        if (used < n && !r->position_flags[used]) {
          // Flagging before pushing keeps a rule from being pushed twice, so the walk also ends on
          // cyclic dependencies.
          r->position_flags[used] = 1;
          stack[top++] = used;
        }
      }
    }
  }
  free_mem(stack);
}
