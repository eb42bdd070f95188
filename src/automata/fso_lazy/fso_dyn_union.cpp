// The lazy union object: pairs of operand states, merged on demand.
#include "automata/fso_lazy/fso_dyn_union.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fso_lazy/fso_lazy_output.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/options/pparg.h"
#include "base/stream/stream.h"

namespace {

// Represents the union of two automata as a lazy object whose output automaton holds just the part
// asked for so far. A request for a state passes through ready_state and, when transitions are
// wanted, expanded_state, which calls expand to merge the transition lists of the two operand
// states behind that output state. target numbers each pair it meets, so the pair table, the
// expanded bytes and the output's states must grow and be emptied together. State 0 has to be
// asked first, both at the beginning and after a reset that dropped the output, because that
// request creates the start pair.
constexpr uint32_t ROOM = 100;
constexpr uint32_t GONE = QB_LIST_END;  // an operand that has dropped out of a pair

struct dyn_union {
  lazy_head head;  // counts and the output
  // Number of bands, and so the length of the label vectors and alphabet arrays below.
  uint32_t n;
  uint32_t reset_type;
  uint32_t bound;
  fsobject* first;
  fsobject* second;
  d_string* expanded;  // one byte per output state: 1 once its transitions are computed
  // The first operand's labels at its current transition; expand overwrites them as soon as it
  // advances.
  uint32_t* labels1;
  uint32_t* labels_out;  // the second operand's labels as the first's alphabets number them
  // The second operand's labels in its own numbering, before second_labels translates them.
  uint32_t* labels2;
  d_string* symbol;
  hash_lpair* pairs;  // pair id i = output state i
  uint32_t alph_flag;  // 1: the second operand's labels need no translation
  // Both alphabet arrays stay null while alph_flag is 1, so they may be read only when it is 0.
  alph_o** alphs1;
  alph_o** alphs2;
  // Iterators owned by the union and reused by each expand, so one expansion must finish before
  // another begins.
  fso_iter* it1;
  fso_iter* it2;
};

dyn_union* inner_of(fsobject* fso) { return (dyn_union*)fso->inner; }

// The second operand's labels at t, in the first operand's numbering, into labels_out.
void second_labels(dyn_union* u, fso_iter* t) {
  fsobject* b = u->second;
  b->labelsX(b, u->labels2, t);
  if (u->alph_flag) {
    memcpy(u->labels_out, u->labels2, (uint64_t)u->n * 4);
    return;
  }
  for (uint32_t k = 0; k < u->n; k++) {
    alph_o* from = u->alphs2[k];
    alph_o* to = u->alphs1[k];
    uint32_t label = u->labels2[k];
    // Without an alphabet on both sides there is no text to go through, so the number itself is
    // kept; an absent label stays absent.
    if (!from || !to || label == QB_ABSENT) {
      u->labels_out[k] = label;
      continue;
    }
    // The text may be longer than the buffer: grow until it fits.
    while (true) {
      uint32_t room = (uint32_t)u->symbol->capacity;
      uint32_t r = from->str_buf(from, u->symbol->buf, room, label);
      // A zero result with a text that fills the buffer is taken as cut short. With room 100, a
      // text of 98 characters passes (99 < 100), while one of 99 doubles the room and is fetched
      // again.
      if (r != 0 || strlen(u->symbol->buf) + 1 < room) {
        // A text the first alphabet lacks is added to it, so expanding the union can enlarge the
        // first operand's alphabet.
        u->labels_out[k] = r == QB_ABSENT ? QB_ABSENT : to->add(to, u->symbol->buf);
        break;
      }
      reserve_d_string(u->symbol, (uint64_t)room * 2);
    }
  }
}

// Zero means not terminal, so the second operand is asked only when the first gives 0 or has
// dropped out: values 3 and 7 give 3, values 0 and 9 give 9.
uint32_t pair_type(dyn_union* u, uint32_t q1, uint32_t q2) {
  uint32_t v = q1 != GONE ? u->first->stateType(u->first, q1) : 0;
  if (!v && q2 != GONE) v = u->second->stateType(u->second, q2);
  return v;
}

// The output state of (q1, q2), added when new.
uint32_t target(dyn_union* u, uint32_t q1, uint32_t q2) {
  fsobject* out = u->head.output;
  uint32_t id = add_pair_hash_lpair(u->pairs, q1, q2);
  // Ids are handed out in sequence and each new one adds an output state, so an id not below
  // nb_states belongs to a pair just created.
  if (id >= out->nb_states) {
    set_char_d_string(u->expanded, id, 0);
    out->addState(out);
    if (uint32_t v = pair_type(u, q1, q2)) out->setStateType(out, id, v);
  }
  return id;
}

// Emptying the output puts its format's flags back: the product's own are set again.
void clear_output(dyn_union* u) {
  fsobject* out = u->head.output;
  out->clearFSO(out);
  set_product_flags_lazy(out->props(out), u->first, u->second);
}

void start(dyn_union* u) {
  clear_output(u);
  clear_hash_lpair(u->pairs);
  // With the table empty, the pair of both start states gets id 0, which makes it the output's
  // start state.
  target(u, 0, 0);
}

// Orders two label vectors band by band as unsigned numbers.
int32_t compare(const uint32_t* a, const uint32_t* b, uint32_t n) {
  // Whole numbers are compared, not bytes: on a little-endian machine a memcmp would place 256
  // before 1 and break the merge order.
  for (uint32_t k = 0; k < n; k++)
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  return 0;
}

// Merges two ordered lists like the merge step of a merge sort. If the first operand lists b and
// the second c, b leads to (its target, GONE), then c to (GONE, its target). A state reached
// through GONE follows the remaining operand alone from there on.
void expand(dyn_union* u, uint32_t s) {
  fsobject* a = u->first;
  fsobject* b = u->second;
  fsobject* out = u->head.output;
  // A loop back to s finds its pair already known in target, so this flag is not cleared again
  // during the merge.
  set_char_d_string(u->expanded, s, 1);
  uint32_t p1, p2;
  get_pair_hash_lpair(&p1, &p2, s, u->pairs);
  fso_iter* t1 = p1 != GONE ? a->firstTransX(a, u->it1, p1) : nullptr;
  fso_iter* t2 = p2 != GONE ? b->firstTransX(b, u->it2, p2) : nullptr;
  if (t1) a->labelsX(a, u->labels1, t1);
  if (t2) second_labels(u, t2);
  while (t1 || t2) {
    // An exhausted list counts as larger, so the other one is drained. For lists 1, 256 and 256,
    // the first step takes 1 from the first operand alone and the second joins both 256s.
    int32_t c = !t1 ? 1 : !t2 ? -1 : compare(u->labels1, u->labels_out, u->n);
    if (c <= 0) {
      uint32_t q2 = c == 0 ? b->arrStateX(b, t2) : GONE;
      uint32_t to = target(u, a->arrStateX(a, t1), q2);
      // The transition must be added before t1 advances, since the next labelsX call overwrites
      // labels1.
      out->addTrans(out, s, u->labels1, to);
      t1 = a->nextTransX(a, t1);
      if (t1) a->labelsX(a, u->labels1, t1);
    } else {
      uint32_t to = target(u, GONE, b->arrStateX(b, t2));
      out->addTrans(out, s, u->labels_out, to);
    }
    // On equal labels both lists advance, though only the branch above added a transition, so one
    // output transition stands for the two.
    if (c >= 0) {
      t2 = b->nextTransX(b, t2);
      if (t2) second_labels(u, t2);
    }
  }
}

// A known state, starting the object when state 0 is asked.
bool ready_state(fsobject* fso, uint32_t state) {
  dyn_union* u = inner_of(fso);
  // A state other than 0 does not start the object; it is known only once a transition leading to
  // it has been found.
  if (u->pairs->pair_count == 0 && state == 0) start(u);
  return state < u->pairs->pair_count;
}

bool expanded_state(fsobject* fso, uint32_t state) {
  if (!ready_state(fso, state)) return false;
  dyn_union* u = inner_of(fso);
  if (!get_char_d_string(u->expanded, state)) expand(u, state);
  return true;
}

// Answers a request for an unknown state: the caller's iterator is zeroed over its full size and
// null says there are no transitions.
fso_iter* none_iter(fsobject* fso, fso_iter* it) {
  memset(it, 0, fso->sizeTransX(fso));
  return nullptr;
}

uint32_t du_spaceDim(fsobject* fso) { return inner_of(fso)->n; }
uint32_t du_stateType(fsobject* fso, uint32_t state) {
  if (!ready_state(fso, state)) return 0;
  fsobject* out = lazy_output(fso);
  return out->stateType(out, state);
}
void du_freeTransX(fsobject* fso, fso_iter* it) {
  fsobject* out = lazy_output(fso);
  out->freeTransX(out, it);
}
fso_iter* du_firstTransX(fsobject* fso, fso_iter* it, uint32_t state) {
  if (!expanded_state(fso, state)) return none_iter(fso, it);
  fsobject* out = lazy_output(fso);
  return out->firstTransX(out, it, state);
}
fso_iter* du_firstTransLetX(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band) {
  if (!expanded_state(fso, state)) return none_iter(fso, it);
  return first_trans_let_lazy(fso, it, state, label, band);
}
void du_resetDyn(fsobject* fso) {
  dyn_union* u = inner_of(fso);
  // When the reset policy keeps the output, the pairs and expanded bytes must stay too, as they
  // describe its states.
  if (!lazy_reset_drops(u->reset_type, u->bound, u->head.output->nb_states)) return;
  clear_d_string(u->expanded);
  clear_output(u);
  // An empty pair table is what makes ready_state rebuild the start pair at the next request for
  // state 0.
  clear_hash_lpair(u->pairs);
  // Emptying the output forgets its epsilon symbols: they are the first operand's.
  fso_props* from = u->first->props(u->first);
  fso_props* to = u->head.output->props(u->head.output);
  for (uint32_t k = 0; k < u->n; k++) to->epsilon[k] = from->epsilon[k];
}
// The order must match read_dyn_union_fso, which begins at the first operand, after the type code.
int32_t du_write(fsobject* fso, FILE* stream) {
  dyn_union* u = inner_of(fso);
  write_uint32_stream(stream, FSO_LAZY_UNION);
  u->first->write(u->first, stream);
  u->second->write(u->second, stream);
  write_uint32_stream(stream, u->reset_type);
  write_uint32_stream(stream, u->bound);
  return write_uint8_stream(stream, u->alph_flag);
}

// Also cleans up after a failed init, hence the null checks. The iterators go first because
// freeing them calls into operands that may vanish when released.
void free_dyn_union(dyn_union* u) {
  if (u->it1) u->first->freeTransX(u->first, u->it1);
  if (u->it2) u->second->freeTransX(u->second, u->it2);
  release_or_destroy_fso(u->first);
  release_or_destroy_fso(u->second);
  if (u->head.output) u->head.output->releaseFSO(u->head.output, 0);
  if (u->pairs) free_hash_lpair(u->pairs);
  if (u->expanded) free_d_string(u->expanded);
  if (u->symbol) free_d_string(u->symbol);
  free_mem(u->labels1);
  free_mem(u->labels_out);
  free_mem(u->labels2);
  free_mem(u->alphs1);
  free_mem(u->alphs2);
  free_mem(u);
}

void du_clearFSO(fsobject* fso) {
  dyn_union* u = inner_of(fso);
  // A blank object has no inner part until init succeeds.
  if (!u) return;
  clear_hash_lpair(u->pairs);
  if (u->head.output) u->head.output->releaseFSO(u->head.output, 0);
  // Nulled so that free_dyn_union does not release the same output again.
  u->head.output = nullptr;
}

void du_releaseFSO(fsobject* fso, int32_t owner) {
  release_lazy(
      fso, owner, [](void* inner) { free_dyn_union((dyn_union*)inner); }, [](fsobject* f) { free_mem(f); });
}

void take(fsobject* f) {
  // Only objects whose owner is 0 are counted; others are used without adding a reference.
  if (f->owner == 0) f->refcount++;
}

}  // namespace

int32_t init_dyn_union_fso(fsobject* fso, fsobject* first, fsobject* second, uint32_t unify, uint32_t reset_type,
                           uint32_t bound) {
  uint32_t n = first->spaceDim(first);
  if (get_log_flag_pparg())
    fprintf(stderr, "init_dyn_union_fso(fso1(d:%d,s:%d),fso2(d:%d,s:%d),%s,%d)\n", (int32_t)n,
            (int32_t)first->nb_states, (int32_t)second->spaceDim(second), (int32_t)second->nb_states,
            lazy_reset_name(reset_type, lazy_kind::uni), (int32_t)bound);
  // Label vectors of both operands are read with the first's length.
  if (second->spaceDim(second) != n) {
    REPORT_ERROR(ERR_ERROR, "Operands of a union must have the same number of bands (%u and %u)\n", n,
                 second->spaceDim(second));
    return 0;
  }
  dyn_union* u = (dyn_union*)alloc_zeroed_mem(sizeof(dyn_union));
  if (!u) return 0;
  u->n = n;
  u->reset_type = reset_type;
  u->bound = bound;
  take(first);
  take(second);
  u->first = first;
  u->second = second;
  u->head.output = new_fso_like(first, 1);
  u->pairs = new_hash_lpair(ROOM);
  u->expanded = new_d_string(ROOM);
  u->symbol = new_d_string(ROOM);
  // At least one slot, so that zero bands do not lead to a zero-byte request, whose result could
  // be null and pass for a failure.
  uint64_t vector = (uint64_t)(n ? n : 1) * 4;
  u->labels1 = (uint32_t*)alloc_zeroed_mem(vector);
  u->labels_out = (uint32_t*)alloc_zeroed_mem(vector);
  u->labels2 = (uint32_t*)alloc_zeroed_mem(vector);
  u->it1 = first->getTransX(first);
  u->it2 = second->getTransX(second);
  if (!u->head.output || !u->pairs || !u->expanded || !u->symbol || !u->labels1 || !u->labels_out || !u->labels2 ||
      !u->it1 || !u->it2) {
    free_dyn_union(u);
    return 0;
  }
  fso_props* p = u->head.output->props(u->head.output);
  set_product_flags_lazy(p, first, second);
  u->alph_flag = 1;
  for (uint32_t k = 0; k < n; k++) {
    alph_o* a1 = first->getAlph(first, k);
    if (second->getAlph(second, k) == a1) continue;
    // One band that cannot share the first operand's alphabet switches the whole union to
    // translation.
    if (!unify || !a1 || !unify_alph_fso(second, a1, k)) u->alph_flag = 0;
  }
  if (!u->alph_flag) {
    u->alphs1 = (alph_o**)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(alph_o*));
    u->alphs2 = (alph_o**)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(alph_o*));
    for (uint32_t k = 0; k < n; k++) {
      // Fetched after the loop above, so that bands unified there are seen with their present
      // alphabets.
      u->alphs1[k] = first->getAlph(first, k);
      u->alphs2[k] = second->getAlph(second, k);
    }
  }
  fso->inner = u;
  // The counts are unknown until the union is explored, so they hold the absent marker.
  fso->nb_states = fso->nb_transitions = QB_ABSENT;
  fso->fso_type_code = FSO_LAZY_UNION;
  return 1;
}

fsobject* new_dyn_union_fso(fsobject* first, fsobject* second, uint32_t unify) {
  fsobject* fso = blank_dyn_union_fso();
  if (!fso) return nullptr;
  if (!init_dyn_union_fso(fso, first, second, unify, LAZY_RESET_FULL, QB_ABSENT)) {
    // init sets inner only on success, so here the bare object is all there is to free.
    free_mem(fso);
    return nullptr;
  }
  fso->refcount = 1;
  return fso;
}

int32_t read_dyn_union_fso(fsobject* fso, FILE* stream) {
  fsobject* first = read_internal_fsobject(stream);
  if (!first) return 0;
  fsobject* second = read_internal_fsobject(stream);
  uint32_t reset = 0, bound = 0;
  bool ok = second && read_uint32_checked_stream(stream, &reset) && read_uint32_checked_stream(stream, &bound);
  // At the end of the stream fgetc gives EOF, which is nonzero, so a missing byte asks for
  // unification just as 1 does.
  int unify = ok ? fgetc(stream) : 0;
  // The objects just read are held by the union alone, or dropped when it fails.
  if (ok && init_dyn_union_fso(fso, first, second, unify != 0, reset, bound)) return (int32_t)QB_ABSENT;
  release_or_destroy_fso(first);
  if (second) release_or_destroy_fso(second);
  return 0;
}

fsobject* blank_dyn_union_fso(void) {
  fsobject* fso = alloc_fso();
  if (!fso) return nullptr;
  fso->nb_states = fso->nb_transitions = QB_ABSENT;
  fso->fso_type_code = FSO_LAZY_UNION;
  fso->spaceDim = du_spaceDim;
  // The specific slots assigned after this call must stay after it, or the general ones could
  // replace them.
  fill_output_slots_lazy(fso);
  fso->stateType = du_stateType;
  fso->freeTransX = du_freeTransX;
  fso->firstTransX = du_firstTransX;
  fso->firstTransLetX = du_firstTransLetX;
  fso->resetDyn = du_resetDyn;
  fso->write = du_write;
  fso->read = read_dyn_union_fso;
  fso->clearFSO = du_clearFSO;
  fso->releaseFSO = du_releaseFSO;
  return fso;
}

// The extern is needed because a const object at namespace scope is otherwise local to its source
// file in C++.
extern const fso_format dyn_union_fso_format = {FSO_LAZY_UNION, blank_dyn_union_fso, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr};
