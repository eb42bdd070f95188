// The item-set automaton of an rtn grammar.
#include "grammar/rtn/rtn_items.h"

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_closure.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/array/int_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

using namespace rtn_detail;

// The id of the closed set seeded by item (three numbers); 100000000 when no memory.
uint32_t build_set(closure& c, int_array* flat, const uint32_t* seed) {
  // One closure is used for all sets, so each build starts by emptying it. A list that is already
  // interned gives its old id, which is how different transitions come to share a state.
  begin_set(c);
  if (add_item(c, seed) == QB_ABSENT || !close_set(c, [](uint32_t, uint32_t, uint32_t) {})) return QB_ABSENT;
  const uint32_t* list = flatten(c, flat);
  return list ? add_set_hash_lset(c.sets, list) : QB_ABSENT;
}

// Makes final every state with a "$" transition into a final state, then
// removes the "$" transitions.
void strip_end_marker(fsobject* fso) {
  uint32_t end = find_alph_o(fso->getAlph(fso, 0), "$");
  fso_iter* it = end == QB_ABSENT ? nullptr : fso->getTransX(fso);
  if (!it) return;
  for (uint32_t s = 0; s < fso->nb_states; s++) {
    // The end states are looked at before the "$" transitions are deleted, and the deletion waits
    // until this walk is over because it changes the transitions being walked.
    for (fso_iter* t = fso->firstTransLetX(fso, it, s, end, 0); t; t = fso->nextTransLetX(fso, t, end, 0))
      if (fso->stateType(fso, fso->arrStateX(fso, t))) fso->setStateType(fso, s, RTN_FINAL_TYPE);
    delete_trans_with_label_fso(fso, s, end, 0);
  }
  fso->freeTransX(fso, it);
}

}  // namespace

fsobject* build_item_fso_bounded_rtn(rtn* grammar, uint32_t strip_end, fso_scratch_pool* pool, uint32_t max_sets,
                                     uint32_t max_numbers) {
  fsobject* fso = grammar ? grammar->automaton : nullptr;
  if (!fso || !pool) return nullptr;
  fsobject* out = new_fso_like(fso, 1);
  if (!out) return nullptr;
  int_array* buffer = take_int_array_fso_scratch_pool(pool);
  int_array* flat = take_int_array_fso_scratch_pool(pool);
  int_array* current = take_int_array_fso_scratch_pool(pool);
  int_array* starts = take_int_array_fso_scratch_pool(pool);
  hash_lset* items = take_hash_lset_fso_scratch_pool(pool);
  hash_lset* sets = take_hash_lset_fso_scratch_pool(pool);
  fso_iter* outer = take_iter_fso_scratch_pool(pool, fso);
  fso_iter* inner = take_iter_fso_scratch_pool(pool, fso);
  fso_iter* walk = take_iter_fso_scratch_pool(pool, fso);
  bool ok = buffer && flat && current && starts && items && sets && outer && inner && walk;
  closure c{grammar, fso, outer, inner, items, sets, buffer, 3, 0, {}, nullptr};
  ok = ok && rule_starts(c, starts);
  uint32_t root = grammar->root_symbol;
  // If state 0 has no transition for the root, no set is made and the result is an automaton
  // without states.
  if (ok && fso->nb_states && fso->firstTransLetX(fso, walk, 0, root, 0)) {
    // Origin 0 is the id this first set is about to get, as nothing has been interned yet.
    uint32_t seed[3] = {root, fso->arrStateX(fso, walk), 0};
    ok = build_set(c, flat, seed) != QB_ABSENT;
  }
  // sets doubles as the work list: build_set appends to it while the loop runs. One state is added
  // per round, so state s stands for set s, and a transition may name a set whose state comes in a
  // later round.
  for (uint32_t s = 0; ok && s < sets->set_count; s++) {
    // The bounds are tested once per round, so a round may overshoot them. New sets always bring
    // another round, so the excess is still noticed.
    if (sets->set_count > max_sets) {
      REPORT_ERROR(ERR_ERROR, "Item-set automaton of the grammar exceeds %u sets.\n", max_sets);
      ok = false;
      break;
    }
    if (sets->elements_used > max_numbers) {
      REPORT_ERROR(ERR_ERROR, "Item-set automaton of the grammar exceeds %u item numbers.\n", max_numbers);
      ok = false;
      break;
    }
    out->addState(out);
    const uint32_t* list = get_set_pointer_hash_lset(sets, s);
    uint32_t n = 0;
    while (list[3 * n] != QB_LIST_END) n++;
    if (!reserve_doubling_int_array(current, 3 * n)) {
      ok = false;
      break;
    }
    // The list is copied because build_set below adds to sets, which may move the numbers that
    // list points to.
    for (uint32_t j = 0; j < 3 * n; j++) current->items[j] = (int32_t)list[j];
    for (uint32_t k = 0; ok && k < n; k++) {
      uint32_t sym = (uint32_t)current->items[3 * k], g = (uint32_t)current->items[3 * k + 1];
      uint32_t h = (uint32_t)current->items[3 * k + 2];
      if (sym == root && fso->stateType(fso, g)) out->setStateType(out, s, RTN_FINAL_TYPE);
      // walk has to be a separate iterator: build_set runs inside this loop and uses outer and
      // inner in close_set.
      for (fso_iter* t = fso->firstTransX(fso, walk, g); ok && t; t = fso->nextTransX(fso, t)) {
        uint32_t x = fso->labelX(fso, t, 0);
        // Only terminals are read here; transitions on rule names were already handled by the
        // predictions of close_set.
        if (x >= grammar->flags_length || grammar->flags[x] != 1) continue;
        // RTN_CURRENT_SET means set s only inside s, so an item leaving it must name s by number.
        // From set 4, an item with that origin gets origin 4, while one with origin 2 keeps 2.
        uint32_t next[3] = {sym, fso->arrStateX(fso, t), h == RTN_CURRENT_SET ? s : h};
        uint32_t to = build_set(c, flat, next);
        ok = to != QB_ABSENT;
        if (ok) out->addTrans(out, s, &x, to);
      }
    }
  }
  if (ok) {
    out->props(out)->tree = FSO_UNKNOWN;
    if (strip_end) strip_end_marker(out);
  }
  // Success and failure both pass through here, and some of the takes may have failed, so each
  // object is tested before it goes back to the pool.
  if (buffer) recycle_int_array_fso_scratch_pool(pool, buffer);
  if (flat) recycle_int_array_fso_scratch_pool(pool, flat);
  if (current) recycle_int_array_fso_scratch_pool(pool, current);
  if (starts) recycle_int_array_fso_scratch_pool(pool, starts);
  if (items) recycle_hash_lset_fso_scratch_pool(pool, items);
  if (sets) recycle_hash_lset_fso_scratch_pool(pool, sets);
  fso_iter* iters[] = {outer, inner, walk};
  for (fso_iter* it : iters)
    if (it) recycle_iter_fso_scratch_pool(pool, it);
  if (!ok) {
    FSO_release(out);
    return nullptr;
  }
  return out;
}

fsobject* build_item_fso_rtn(rtn* grammar, uint32_t strip_end, fso_scratch_pool* pool) {
  return build_item_fso_bounded_rtn(grammar, strip_end, pool, RTN_ITEM_SET_BOUND, RTN_ITEM_NUMBER_BOUND);
}
