/*
 * Builds pattern dictionaries for terms in which one placeholder byte stands for a whole class of
 * bytes. Every key enters a forward automaton and a byte-reversed one; expanding the placeholder
 * can make them nondeterministic where keys overlap, and a subset construction makes them
 * deterministic again. The reversed side carries the result values, each naming an interned list
 * of ids, and merging states there may add further lists. For that reason the lists are copied
 * into the caller's action sets only after both constructions have run. The class build puts
 * normalizing and sorting in front of this and attaches the tokenizer afterwards.
 */
#include "categorize/rule_match/mcat_wildcard.h"

#include <string.h>

#include <algorithm>

#include "containers/hash/hash_lset.h"
#include "containers/external_sort/t_sort.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "patterns/fpat/fpat_entries.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "categorize/rule_match/mcat_action_sets.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// ABSENT serves both as the failure result of interning and, in add_path, as the sign that no
// transition was found. Arrival states are 24 bits wide, so they stay below 16777216 and cannot
// collide with it.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t END = 100000001;
constexpr uint32_t WORK_STATES = 1000;
constexpr uint32_t SET_TABLE_LISTS = 10000;
constexpr uint32_t SET_TABLE_IDS = 20000;

// State lists are interned with every state number scrambled by an odd
// multiplier (a bijection on 32 bits): the table's hash of a list of nearby
// numbers is then spread over its cells instead of filling one run of them.
constexpr uint32_t SCRAMBLE = 0x9E3779B1u;
constexpr uint32_t UNSCRAMBLE = 0x0E8B2F51u;  // SCRAMBLE x UNSCRAMBLE = 1 mod 2^32
static_assert(SCRAMBLE * UNSCRAMBLE == 1u);
// No state number (below 2^24) scrambles to the list end marker.
static_assert(100000001u * UNSCRAMBLE >= (1u << 24));

// A transition word packs the label into its top 8 bits and the arrival state into the low 24:
// label 97 with arrival 5 is 0x61000005.
inline uint32_t label_of(uint32_t word) { return word >> 24; }
inline uint32_t arrival_of(uint32_t word) { return word & 0xFFFFFFu; }

// A growable u32 buffer of one call, from the memory layer.
struct u32_buffer {
  uint32_t* v = nullptr;
  uint32_t n = 0;
  uint32_t room = 0;
  // Room grows 64, 128, 256 and so on. v and room change only once the reallocation has succeeded,
  // so after a false return release() still has its pointer to free.
  bool push(uint32_t x) {
    if (n == room) {
      uint32_t r = room ? room * 2 : 64;
      uint32_t* p = (uint32_t*)realloc_mem(v, (uint64_t)r * sizeof(uint32_t));
      if (!p) return false;
      v = p;
      room = r;
    }
    v[n++] = x;
    return true;
  }
  void release() {
    free_mem(v);
    v = nullptr;
    n = room = 0;
  }
};

// Sorts the buffer ascending and drops repeats, then ends it with 100000001.
bool seal_unique(u32_buffer* b) {
  // {16, 15, 16} becomes {15, 16}. The fixed order lets equal id sets meet as one interned list,
  // whichever members they were gathered from.
  std::sort(b->v, b->v + b->n);
  b->n = (uint32_t)(std::unique(b->v, b->v + b->n) - b->v);
  if (!b->push(END)) return false;
  b->n--;  // the end marker stays past the count
  return true;
}

// Adds key (len bytes, reversed when asked) as a path from state 0 of a,
// following the transitions already there; the end state gets value.
bool add_path(at_l13* a, const char* key, uint32_t len, bool reversed, uint32_t value) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < len; i++) {
    uint32_t c = (uint8_t)key[reversed ? len - 1 - i : i];
    uint32_t next = ABSENT;
    // The walk relies on a state's transitions being linked in ascending label order, which is why
    // a larger label ends it early.
    for (at_l13_trans* t = first_trans_at_l13(a, s); t; t = t->next) {
      uint32_t l = label_of(t->word);
      if (l == c) {
        next = arrival_of(t->word);
        break;
      }
      if (l > c) break;
    }
    if (next == ABSENT) {
      uint32_t n = add_state_atl13(a);
      // add_state_atl13 returns the new number of states, so the state just made is that number
      // minus 1, and 0 means failure.
      if (n == 0) return false;
      next = n - 1;
      if (!add_trans_at_l13(a, s, c, next)) return false;
    }
    s = next;
  }
  // The value is overwritten, not merged: if one key came in two groups, the second would replace
  // the first. All ids of a key must therefore arrive in a single group.
  a->states[s].value = value;
  return true;
}

// The work of one "?" dictionary build.
struct wildcard_build {
  mcat_wildcard_work work;
  at_l13* forward;
  at_l13* reverse;
  uint32_t* list;  // the group's ids then 100000001
  uint32_t list_room;
};

int32_t add_key_group(void* context, const char* key, uint32_t key_len, const int32_t* ids, uint32_t n) {
  wildcard_build* b = (wildcard_build*)context;
  // One element beyond the ids is needed for the end marker.
  if (n + 1 > b->list_room) {
    uint32_t room = std::max<uint32_t>(n + 1, b->list_room * 2);
    uint32_t* p = (uint32_t*)realloc_mem(b->list, (uint64_t)room * sizeof(uint32_t));
    if (!p) return 0;
    b->list = p;
    b->list_room = room;
  }
  for (uint32_t i = 0; i < n; i++) b->list[i] = (uint32_t)ids[i];
  b->list[n] = END;
  // Keys with equal id lists share one index k, and so one action set.
  uint32_t k = add_set_hash_lset(b->work.sets, b->list);
  if (k == ABSENT) return 0;
  if (!add_path(b->forward, key, key_len, false, MCAT_WILDCARD_FINAL)) return 0;
  // The added 1 keeps list 0 apart from value 0, which means not final, even when first_set is 0.
  // With first_set 7 the first list gives 8.
  return add_path(b->reverse, key, key_len, true, b->work.first_set + k + 1) ? 1 : 0;
}

// Wraps a determinized automaton, minimizes and prunes it; null when no memory (a released).
fsobject* minimal_pruned(at_l13* a) {
  // The caller gives up its automaton whatever the outcome, and must clear its own pointer after
  // the call.
  fsobject* f = fso_from_at_l13(a);
  if (!f) {
    free_at_l13(a);
    return nullptr;
  }
  gmnm_fso_buff(f, 1, nullptr, nullptr, nullptr);
  fsobject* pruned = prune_fso(f, 0);
  release_or_destroy_fso(f);
  return pruned;
}

template <typename T>
T* hold(T* o) {
  // Only an object with owner 0 is counted; any other is passed on without taking a reference.
  if (o && o->owner == 0) o->ref_count++;
  return o;
}

}  // namespace

uint32_t wildcard_bytes_mcat_matcher(uint8_t* table) {
  memset(table, 0, 256);
  uint32_t n = 0;
  for (uint32_t c = 0; c < 256; c++) {
    // 10 digits, 26 capitals, 26 small letters and the 61 bytes from 0xC0 to 0xFC make 123.
    bool in = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xFC);
    if (in) {
      table[c] = 1;
      n++;
    }
  }
  return n;
}

int32_t expand_placeholder_mcat_matcher(at_l13* a) {
  uint8_t bytes[256];
  uint32_t nb = wildcard_bytes_mcat_matcher(bytes);
  bool expanded = false;
  // Expansion adds transitions but no states, so the bound stays fixed. Byte 31 is itself outside
  // the wildcard set, so a replaced transition cannot come back.
  for (uint32_t s = 0; s < a->nb_states; s++) {
    at_l13_trans** link = &a->states[s].first;
    while (*link && label_of((*link)->word) != MCAT_WILDCARD_PLACEHOLDER) link = &(*link)->next;
    if (!*link) continue;
    uint32_t arrival = arrival_of((*link)->word);
    *link = (*link)->next;  // the node stays in the region, unlinked
    a->nb_transitions--;
    a->states[s].last = 0;
    for (uint32_t c = 0; c < 256; c++)
      if (bytes[c] && !add_trans_at_l13(a, s, c, arrival)) return 0;
    // Several transitions now lead from s to the same arrival, which a tree does not allow.
    if (nb >= 2) a->props->tree = FSO_NO;
    expanded = true;
  }
  if (expanded && a->props->deterministic == FSO_YES) {
    // A state that had a transition on "t" beside the placeholder now has two on "t", so
    // determinism can no longer be taken for granted.
    a->props->deterministic = FSO_UNKNOWN;
    if (a->props->dimension > 0 && a->props->subsequential) a->props->subsequential[0] = FSO_UNKNOWN;
  }
  return 1;
}

at_l13* determinize_sets_mcat_matcher(at_l13* x, mcat_wildcard_work* work, uint32_t mode) {
  if (!x || x->nb_states == 0 || (mode == 1 && (!work || !work->sets))) return nullptr;
  uint32_t s = x->nb_states;
  at_l13* y = init_at_l13(std::min<uint32_t>(s + 100, AT_L13_MAX_STATES - 1));
  hash_lset* lists = new_hash_lset(s, 2 * s);
  u32_buffer pairs, order, members, ids;
  bool ok = y && lists;
  if (ok) copy_props_fso(y->props, x->props);
  // State 0 scrambles to 0. Its list must get index 0, so that state 0 of the result is the start
  // state.
  uint32_t start[2] = {0 * SCRAMBLE, END};
  ok = ok && add_set_hash_lset(lists, start) == 0;
  uint32_t discovered = 1;
  // List n is state n of the result. The loop is a worklist: discovered grows while lists are
  // interned below, and the loop ends once every list found has been processed.
  for (uint32_t n = 0; ok && n < discovered; n++) {
    if (add_state_atl13(y) != n + 1) {
      ok = false;
      break;
    }
    // The list's members, copied: interning below may move the store.
    members.n = 0;
    for (const uint32_t* m = get_set_pointer_hash_lset(lists, n); ok && *m != END; m++)
      ok = members.push(*m * UNSCRAMBLE);
    if (!ok) break;
    // Final value.
    bool final = false;
    ids.n = 0;
    for (uint32_t i = 0; ok && i < members.n; i++) {
      uint32_t v = x->states[members.v[i]].value;
      if (v == 0) continue;
      final = true;
      if (mode != 1) continue;
      // Undoes F + k + 1: with first_set 7, value 9 gives k = 1. For values up to first_set the
      // subtraction wraps, and the next test rejects them before k is used.
      uint32_t k = v - work->first_set - 1;
      if (v <= work->first_set || k >= work->sets->set_count) continue;  // not one of ours
      for (const uint32_t* p = get_set_pointer_hash_lset(work->sets, k); ok && *p != END; p++) ok = ids.push(*p);
    }
    if (!ok) break;
    if (final && mode != 1) {
      y->states[n].value = MCAT_WILDCARD_FINAL;
    } else if (final) {
      ok = seal_unique(&ids);
      // Interning waits until the lists of all members have been read, since adding one may move
      // the store they are read from.
      uint32_t k = ok ? add_set_hash_lset(work->sets, ids.v) : ABSENT;
      ok = k != ABSENT;
      if (ok) y->states[n].value = work->first_set + k + 1;
    }
    // Transitions: labels in the order they first appear over the members.
    pairs.n = 0;
    order.n = 0;
    bool seen[256] = {};
    for (uint32_t i = 0; ok && i < members.n; i++) {
      for (at_l13_trans* t = first_trans_at_l13(x, members.v[i]); ok && t; t = t->next) {
        uint32_t l = label_of(t->word);
        ok = pairs.push(l << 24 | arrival_of(t->word));
        if (ok && !seen[l]) {
          // The order of first appearance decides in which order arrival lists are interned, and
          // with it the numbering of the result's states.
          seen[l] = true;
          ok = order.push(l);
        }
      }
    }
    if (!ok) break;
    // Sorting whole words groups equal labels and puts their arrivals in ascending order, so the
    // same set of arrivals gives the same list and is found again.
    std::sort(pairs.v, pairs.v + pairs.n);
    pairs.n = (uint32_t)(std::unique(pairs.v, pairs.v + pairs.n) - pairs.v);
    uint32_t first_of[257];
    // The run of label l goes from first_of[l] up to first_of[l + 1]. For the labels 97, 97, 116,
    // first_of[97] is 0, first_of[98] to first_of[116] are 2 and first_of[117] is 3. Entry 256
    // closes the run of label 255.
    for (uint32_t l = 0, p = 0; l <= 256; l++) {
      while (p < pairs.n && label_of(pairs.v[p]) < l) p++;
      first_of[l] = p;
    }
    for (uint32_t i = 0; ok && i < order.n; i++) {
      uint32_t l = order.v[i];
      ids.n = 0;
      for (uint32_t p = first_of[l]; ok && p < first_of[l + 1]; p++) ok = ids.push(arrival_of(pairs.v[p]) * SCRAMBLE);
      if (!ok || !(ok = ids.push(END))) break;
      uint32_t e = add_set_hash_lset(lists, ids.v);
      // e becomes an arrival, for which a transition word has only 24 bits.
      if (e == ABSENT || e >= AT_L13_MAX_STATES) {
        ok = false;
        break;
      }
      // A list not met before gets the next free index, which equals discovered; a smaller e is a
      // state that already exists.
      if (e == discovered) discovered++;
      ok = add_trans_at_l13(y, n, l, e) != nullptr;
    }
  }
  pairs.release();
  order.release();
  members.release();
  ids.release();
  free_hash_lset(lists);
  if (!ok) {
    free_at_l13(y);
    return nullptr;
  }
  return y;
}

fpat* build_wildcard_fpat_mcat_matcher(uint32_t* set_count, int_array* starts, uint32_t* item_count,
                                       int_array* items, int32_t, const char* sorted_path) {
  wildcard_build b{};
  b.work.first_set = *set_count;
  b.work.sets = new_hash_lset(SET_TABLE_LISTS, SET_TABLE_IDS);
  b.forward = init_at_l13(WORK_STATES);
  b.reverse = init_at_l13(WORK_STATES);
  // Both automata need their state 0 before the first key, because add_path starts there.
  bool ok = b.work.sets && b.forward && b.reverse && add_state_atl13(b.forward) && add_state_atl13(b.reverse);
  FILE* in = nullptr;
  if (ok && !(in = open_stream(sorted_path, "r"))) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "build_action_sets_mcat_matcher",
                         new_printf_d_string("%s: cannot open file\n", sorted_path));
    ok = false;
  }
  ok = ok && for_each_group_mcat_matcher(in, add_key_group, &b);
  ok = ok && expand_placeholder_mcat_matcher(b.forward) && expand_placeholder_mcat_matcher(b.reverse);
  at_l13* forward = ok ? determinize_sets_mcat_matcher(b.forward, &b.work, 0) : nullptr;
  // Mode 1 may append merged lists to b.work.sets, so the copying loop below has to come after it.
  at_l13* reverse = forward ? determinize_sets_mcat_matcher(b.reverse, &b.work, 1) : nullptr;
  ok = reverse != nullptr;
  free_at_l13(b.forward);
  free_at_l13(b.reverse);
  if (in) close_stream(in);
  // Every list interned, merged ones included, becomes an action set in id order.
  mcat_action_acc acc{*set_count, *item_count, starts, items};
  for (uint32_t k = 0; ok && k < b.work.sets->set_count; k++) {
    const uint32_t* list = get_set_pointer_hash_lset(b.work.sets, k);
    uint32_t n = 0;
    while (list[n] != END) n++;
    // List k has to become action set F + k, because the values in the reversed automaton already
    // say F + k + 1.
    ok = add_set_mcat_action_acc(&acc, (const int32_t*)list, n) != ABSENT;
  }
  fpat* d = nullptr;
  if (ok) {
    fsobject* scan = minimal_pruned(forward);
    // minimal_pruned has taken the automaton, even if it failed; clearing the pointer keeps the
    // cleanup below from freeing it a second time.
    forward = nullptr;
    d = scan ? new_fpat() : nullptr;
    if (d) {
      if (scan->fso_type_code == FSO_AT_L13) settle_acyclic_fpat((at_l13*)scan->inner);
      d->fail = new_int_array(2 * scan->nb_states);
      uint32_t count = 0;
      d->fso = d->fail ? build_failure_fso_fpat(d->fail, &count, scan) : nullptr;
      d->nb_fail = count;
      d->rev_fso = d->fso ? minimal_pruned(reverse) : nullptr;
      // reverse was handed over only if d->fso was built; otherwise the cleanup still has to free
      // it.
      if (d->fso) reverse = nullptr;
    }
    if (scan) release_or_destroy_fso(scan);
    ok = d && d->fso && d->rev_fso;
  }
  if (forward) free_at_l13(forward);
  if (reverse) free_at_l13(reverse);
  free_mem(b.list);
  free_hash_lset(b.work.sets);
  // The counts are written back only past this point, so a failed build leaves them unchanged even
  // if ids were already appended to starts and items.
  if (!ok) {
    free_fpat(d, 0);
    return nullptr;
  }
  *set_count = acc.set_count;
  *item_count = acc.item_count;
  return d;
}

void attach_tokenizer_mcat_matcher(fpat* d, tokenizer_o* tokenizer, case_semantic* cases) {
  // The class build calls this even when its build failed, with a null d.
  if (!d) return;
  // A pointer the dictionary already has is skipped; releasing it first could destroy the very
  // object about to be held.
  if (cases && cases != d->case_semantic) {
    if (d->case_semantic) free_case_semantic(d->case_semantic, 0);
    d->case_semantic = hold(cases);
  }
  if (tokenizer && tokenizer != d->tokenizer) {
    if (d->tokenizer) d->tokenizer->free(d->tokenizer, 0);
    d->tokenizer = hold(tokenizer);
  }
}

fpat* build_class_fpat_mcat_matcher(const char* term_path, tokenizer_o* tokenizer, case_semantic* cases,
                                    uint32_t* set_count, int_array* starts, uint32_t* item_count,
                                    int_array* items, int32_t rule_term_count, int32_t question_mode,
                                    const char* marker) {
  d_string* m1 = new_printf_d_string("%s.m1.tmp", term_path);
  d_string* m2 = new_printf_d_string("%s.m2.tmp", term_path);
  d_string* m3 = new_printf_d_string("%s.m3.tmp", term_path);
  fpat* d = nullptr;
  // Each step reads the file the one before it wrote, and the chain stops at the first failure.
  // Sorting brings the lines of one key together, as the grouping by key needs.
  bool sorted = m1 && m2 && m3 &&
                normalize_entries_clmatcher_fpat(m1->buf, term_path, tokenizer, cases, marker ? marker : "*") &&
                t_sort(m1->buf, m2->buf, 0, 0, 0, MCAT_CLASS_SORT_CHUNK) == 0;
  // A class whose files could not be made builds nothing.
  if (sorted && question_mode) {
    d = build_wildcard_fpat_mcat_matcher(set_count, starts, item_count, items, rule_term_count, m2->buf);
  } else if (sorted && form_action_sets_mcat_matcher(m3->buf, set_count, starts, item_count, items,
                                                        rule_term_count, m2->buf, nullptr, 0)) {
    d = build_dicnum_select_fpat(m3->buf, 1, 0, 0);
  }
  attach_tokenizer_mcat_matcher(d, tokenizer, cases);
  free_d_string(m1);
  free_d_string(m2);
  free_d_string(m3);
  return d;
}
