// The lazy determinized object: subset construction on demand.
#include "automata/fso_lazy/fso_dyn_det.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "containers/heap/tuple_heap.h"
#include "automata/fso_lazy/fso_lazy_output.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_subsets.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/options/pparg.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ROOM = 100;
constexpr uint32_t ACCESS_SETTLE = QB_ABSENT;

// The id of a set in sets is also its state number in head.output, so the two must grow and be
// cleared together. labels and heap are scratch shared by closure_of and expand, which makes the
// order of steps in expand matter.
struct dyn_det {
  lazy_head head;  // counts and the output
  uint32_t reset_type;
  uint32_t bound;
  uint32_t access_type;
  int32_t started;
  d_string* expanded;  // one byte per output state: 1 once its transitions are computed
  fsobject* source;
  int32_t eps;  // every band of the source has an epsilon symbol
  uint32_t dim;
  hash_lset* sets;    // set id i = source states of output state i
  hash_lset* tuples;  // label vectors met while one state is expanded
  tuple_heap* heap;
  int_array* target;
  int_array* members;
  subset_groups groups;
  const uint32_t* epsv;  // the source's per-band epsilon symbols
  uint32_t* labels;      // dim + 1
  // closure_of runs inside the transition loop of expand, so it has its own iterator, walk, while
  // scan keeps its place in that loop.
  fso_iter* scan;
  fso_iter* walk;
  hash_lset* closures;   // reflexive epsilon closures, by id
  int_array* closure_id; // per source state: closure id + 1, 0 while not computed
  int_array* stack;
  int_array* seen;       // per source state: stamp of the last closure walk that met it
  int32_t stamp;
  uint32_t* access_table;  // dim entries, or null
};

dyn_det* inner_of(fsobject* fso) { return (dyn_det*)fso->inner; }

// The reflexive epsilon closure of source state a, computed once between resets.
const uint32_t* closure_of(dyn_det* d, uint32_t a) {
  // Kept as id + 1, so that the 0 of a cleared entry means not computed: closure id 0 is stored as
  // 1.
  int32_t known = get_int_array(d->closure_id, a);
  if (known) return get_set_pointer_hash_lset(d->closures, (uint32_t)known - 1);
  fsobject* src = d->source;
  // A fresh stamp makes the marks of earlier walks stale without clearing seen.
  int32_t stamp = ++d->stamp;
  uint32_t depth = 0;
  set_int_array(d->stack, depth++, (int32_t)a);
  set_int_array(d->seen, a, stamp);
  // Depth-first walk over transitions that carry epsilon on every band. A state is stamped before
  // it is pushed, so it enters the stack once per walk and epsilon cycles end.
  while (depth) {
    uint32_t q = (uint32_t)get_int_array(d->stack, --depth);
    push_tuple_heap(d->heap, &q);
    for (fso_iter* t = src->firstTransX(src, d->walk, q); t; t = src->nextTransX(src, t)) {
      src->labelsX(src, d->labels, t);
      if (memcmp(d->labels, d->epsv, d->dim * 4) != 0) continue;
      uint32_t r = src->arrStateX(src, t);
      if (get_int_array(d->seen, r) == stamp) continue;
      set_int_array(d->seen, r, stamp);
      set_int_array(d->stack, depth++, (int32_t)r);
    }
  }
  // Sorting without duplicates gives one form per set, so states with the same closure, such as
  // those on one epsilon cycle, share an id.
  sort_unique_tuple_heap(d->members, d->heap);
  uint32_t id = add_set_hash_lset(d->closures, (const uint32_t*)d->members->items);
  set_int_array(d->closure_id, a, (int32_t)id + 1);
  return get_set_pointer_hash_lset(d->closures, id);
}

// Gathers arrival a (with its closure) under label tuple id.
void gather(dyn_det* d, uint32_t id, uint32_t a) {
  // Without an epsilon on every band no transition is a pure epsilon step, so the closure would be
  // the arrival alone.
  if (!d->eps) {
    add_subset_groups(&d->groups, id, a);
    return;
  }
  for (const uint32_t* c = closure_of(d, a); *c != QB_LIST_END; c++) add_subset_groups(&d->groups, id, *c);
}

// Value of a set: its highest-numbered member with a nonzero type decides.
uint32_t set_type(dyn_det* d, const uint32_t* set) {
  // The last nonzero type in the list wins: types 3, 0, 5, 0 give 5, and a set without a nonzero
  // type gives 0.
  uint32_t value = 0;
  for (; *set != QB_LIST_END; set++) {
    uint32_t v = d->source->stateType(d->source, *set);
    if (v) value = v;
  }
  return value;
}

// A new output state for set id (already interned).
void add_output_state(dyn_det* d, uint32_t id) {
  // addState must hand out the number id. This holds because set ids count up from 0 and a new set
  // is followed at once by this call.
  fsobject* out = d->head.output;
  out->addState(out);
  set_char_d_string(d->expanded, id, 0);
  uint32_t v = set_type(d, get_set_pointer_hash_lset(d->sets, id));
  if (v) out->setStateType(out, id, v);
}

// Begins from an empty output with state 0, which stands for source state 0 or its epsilon
// closure. Its transitions wait for expand.
void start(dyn_det* d) {
  d->head.output->clearFSO(d->head.output);
  clear_hash_lset(d->sets);
  clear_d_string(d->expanded);
  if (d->eps) {
    add_set_hash_lset(d->sets, closure_of(d, 0));
  } else {
    uint32_t zero[2] = {0, QB_LIST_END};
    add_set_hash_lset(d->sets, zero);
  }
  add_output_state(d, 0);
  d->started = 1;
}

// Subset construction for one known state s. The first loop groups the arrivals of all members by
// label tuple; the second turns each group into one set and one transition. For members 1 and 2
// with arcs 1 -a-> 3 and 2 -a-> 4, that is a single a transition to the set {3,4}.
void expand(dyn_det* d, uint32_t s) {
  fsobject* src = d->source;
  fsobject* out = d->head.output;
  set_char_d_string(d->expanded, s, 1);
  get_set_hash_lset(d->members, d->sets, s);
  // The member list is overwritten by closure walks: keep a copy of the set.
  const uint32_t* set = get_set_pointer_hash_lset(d->sets, s);
  uint32_t n = 0;
  while (set[n] != QB_LIST_END) n++;
  uint32_t* copy = (uint32_t*)alloc_mem((uint64_t)(n + 1) * 4);
  memcpy(copy, set, (uint64_t)(n + 1) * 4);
  clear_hash_lset(d->tuples);
  clear_subset_groups(&d->groups);
  for (uint32_t i = 0; i < n; i++) {
    for (fso_iter* t = src->firstTransX(src, d->scan, copy[i]); t; t = src->nextTransX(src, t)) {
      src->labelsX(src, d->labels, t);
      // Epsilon steps are already folded into the sets by closure_of, so they give no transition
      // of their own.
      if (d->eps && memcmp(d->labels, d->epsv, d->dim * 4) == 0) continue;
      // The terminator takes the extra entry of labels. The tuple must be interned before gather,
      // because closure_of overwrites labels.
      d->labels[d->dim] = QB_LIST_END;
      uint32_t id = add_set_hash_lset(d->tuples, d->labels);
      uint32_t arrival = src->arrStateX(src, t);
      gather(d, id, arrival);
    }
  }
  free_mem(copy);
  uint32_t count = d->tuples->set_count;
  if (!link_subset_groups(&d->groups, 0, 0, count)) return;
  for (uint32_t id = 0; id < count; id++) {
    arrivals_subset_groups(&d->groups, id, d->heap, d->target);
    // An id equal to the former count marks a new set: with 3 sets known, ids 0 to 2 are old
    // states and 3 needs a new one.
    uint32_t before = d->sets->set_count;
    uint32_t arrival = add_set_hash_lset(d->sets, (const uint32_t*)d->target->items);
    if (arrival == before) add_output_state(d, arrival);
    out->addTrans(out, s, get_set_pointer_hash_lset(d->tuples, id), arrival);
  }
}

// Drops everything computed.
void drop_computed(dyn_det* d) {
  // State numbers handed out earlier lose their meaning here, since the next start numbers the
  // sets afresh; only 0 is again the start state.
  clear_d_string(d->expanded);
  d->head.output->clearFSO(d->head.output);
  d->started = 0;
  clear_hash_lset(d->sets);
  clear_hash_lset(d->tuples);
  // closure_id holds ids into closures, so both are cleared together.
  clear_hash_lset(d->closures);
  clear_int_array(d->closure_id);
  // Marks and stamp restart together: an old mark could otherwise equal a later stamp and hide a
  // state from a closure walk.
  clear_int_array(d->seen);
  d->stamp = 0;
}

// A known state of a started object, starting it when state 0 is asked.
bool ready_state(fsobject* fso, uint32_t state) {
  dyn_det* d = inner_of(fso);
  // Only state 0 starts the object. A number asked before that, or not yet reached by an
  // expansion, is unknown.
  if (!d->started && state == 0) start(d);
  return d->started && state < d->sets->set_count;
}

// Answer for an unknown state: the iterator is zeroed over its full size and the null result ends
// the caller's loop.
fso_iter* none_iter(fsobject* fso, fso_iter* it) {
  memset(it, 0, fso->sizeTransX(fso));
  return nullptr;
}

uint32_t dd_spaceDim(fsobject* fso) { return inner_of(fso)->dim; }
// The type is set when a state is added, so no expansion is needed; an unknown state has type 0.
uint32_t dd_stateType(fsobject* fso, uint32_t state) {
  if (!ready_state(fso, state)) return 0;
  fsobject* out = lazy_output(fso);
  return out->stateType(out, state);
}
void dd_freeTransX(fsobject*, fso_iter* it) { free_mem(it); }
// The state's transitions in the output, computing them on first request.
bool expanded_state(fsobject* fso, uint32_t state) {
  if (!ready_state(fso, state)) return false;
  dyn_det* d = inner_of(fso);
  if (!get_char_d_string(d->expanded, state)) expand(d, state);
  return true;
}
// After expansion the transitions are ordinary ones of the output, so its own iterator walks them.
fso_iter* dd_firstTransX(fsobject* fso, fso_iter* it, uint32_t state) {
  if (!expanded_state(fso, state)) return none_iter(fso, it);
  fsobject* out = lazy_output(fso);
  return out->firstTransX(out, it, state);
}
fso_iter* dd_firstTransLetX(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band) {
  if (!expanded_state(fso, state)) return none_iter(fso, it);
  return first_trans_let_lazy(fso, it, state, label, band);
}
// The count compared with the bound includes states that were discovered but not expanded.
void dd_resetDyn(fsobject* fso) {
  dyn_det* d = inner_of(fso);
  if (lazy_reset_drops(d->reset_type, d->bound, d->head.output->nb_states)) drop_computed(d);
}
// Joins the names of the source members, as in (0,2,5), and gives () for an unknown state. It
// starts the object for whatever number is asked but expands nothing. out must not be
// fso->state_name_buf, which is overwritten for each member.
void dd_stateName(fsobject* fso, d_string* out, uint32_t state) {
  dyn_det* d = inner_of(fso);
  if (!d->started) start(d);
  clear_d_string(out);
  append_d_string(out, "(");
  if (state < d->sets->set_count) {
    fsobject* src = d->source;
    const uint32_t* set = get_set_pointer_hash_lset(d->sets, state);
    for (uint32_t i = 0; set[i] != QB_LIST_END; i++) {
      if (i) append_d_string(out, ",");
      if (src->stateName) {
        src->stateName(src, fso->state_name_buf, set[i]);
        append_d_string(out, fso->state_name_buf->buf);
      } else {
        d_string* number = new_printf_d_string("%d", (int32_t)set[i]);
        append_d_string(out, number->buf);
        free_d_string(number);
      }
    }
  }
  append_d_string(out, ")");
}
// Writes the recipe and the source, not the computed states. The band list has dim entries, so its
// length can differ from the one read.
int32_t dd_write(fsobject* fso, FILE* stream) {
  dyn_det* d = inner_of(fso);
  write_uint32_stream(stream, FSO_LAZY_DETERMINIZATION);
  write_uint32_stream(stream, d->reset_type);
  write_uint32_stream(stream, d->bound);
  uint32_t access = d->access_table ? d->access_type : 0;
  write_uint32_stream(stream, access);
  if (access) {
    write_uint32_stream(stream, d->dim);
    for (uint32_t b = 0; b < d->dim; b++) write_uint32_stream(stream, d->access_table[b]);
  }
  if (!d->source || !d->source->write) return 0;
  return d->source->write(d->source, stream);
}

// Also takes a half-built object from init_dyn_det_fso: the record starts zeroed, so members not
// yet set are null. epsv is not freed, as it belongs to the source's properties.
void free_dyn_det(dyn_det* d) {
  free_hash_lset(d->sets);
  free_hash_lset(d->tuples);
  free_hash_lset(d->closures);
  if (d->heap) free_array(d->heap);
  if (d->target) free_array(d->target);
  if (d->members) free_array(d->members);
  if (d->closure_id) free_array(d->closure_id);
  if (d->stack) free_array(d->stack);
  if (d->seen) free_array(d->seen);
  if (d->groups.group) close_subset_groups(&d->groups);
  if (d->expanded) free_d_string(d->expanded);
  free_mem(d->labels);
  free_mem(d->access_table);
  if (d->source) {
    // The iterators are freed through the source's slot, so this comes before the source is
    // released.
    if (d->scan) d->source->freeTransX(d->source, d->scan);
    if (d->walk) d->source->freeTransX(d->source, d->walk);
    // A source read from a stream may be a view, which has no release slot.
    release_or_destroy_fso(d->source);
  } else {
    free_mem(d->scan);
    free_mem(d->walk);
  }
  if (d->head.output) d->head.output->releaseFSO(d->head.output, 0);
  free_mem(d);
}

// Gives up the source but keeps the record and its containers for free_dyn_det; the nulled
// pointers stop that later call from releasing the source or iterators twice.
void dd_clearFSO(fsobject* fso) {
  dyn_det* d = inner_of(fso);
  if (!d) return;
  drop_computed(d);
  if (d->source) {
    fsobject* src = d->source;
    src->freeTransX(src, d->scan);
    src->freeTransX(src, d->walk);
    d->scan = d->walk = nullptr;
    release_or_destroy_fso(src);
    d->source = nullptr;
  }
}

void free_record(fsobject* fso) {
  if (fso->state_name_buf) free_d_string(fso->state_name_buf);
  free_mem(fso);
}

void dd_releaseFSO(fsobject* fso, int32_t owner) {
  release_lazy(fso, owner, [](void* inner) { free_dyn_det((dyn_det*)inner); }, free_record);
}

// Frees a blank or failed object and what it holds.
void dd_destroy(fsobject* fso) {
  if (fso->inner) free_dyn_det(inner_of(fso));
  free_record(fso);
}

// The byte-alphabet band order an access type 100000000 settles to, or 0 bands.
uint32_t settle_access(fsobject* src, uint32_t dim, uint32_t* order) {
  auto bytes = [&](uint32_t band) {
    alph_o* a = src->getAlph(src, band);
    return a && a->type == ALPH_BYTES;
  };
  if (dim == 1 && bytes(0)) {
    order[0] = 0;
    return 1;
  }
  // Band 0 is preferred when both bands are bytes. order needs room for two entries.
  if (dim == 2 && bytes(0)) {
    order[0] = 0, order[1] = 1;
    return 2;
  }
  if (dim == 2 && bytes(1)) {
    order[0] = 1, order[1] = 0;
    return 2;
  }
  return 0;
}

}  // namespace

fsobject* source_dyn_det_fso(fsobject* fso) {
  dyn_det* d = fso ? inner_of(fso) : nullptr;
  return d ? d->source : nullptr;
}

// fso->inner is set only at the end, so a failed read leaves the object blank. Until src is stored
// in d, each failure path releases it by itself; afterwards free_dyn_det does.
int32_t init_dyn_det_fso(fsobject* fso, FILE* stream) {
  uint32_t reset = 0, bound = 0, access = 0, n = 0;
  if (!read_uint32_checked_stream(stream, &reset) || !read_uint32_checked_stream(stream, &bound) ||
      !read_uint32_checked_stream(stream, &access))
    return 0;
  uint32_t* bands = nullptr;
  if (access != 0) {
    // Read as the words arrive: the count alone never sizes the buffer.
    if (!read_uint32_checked_stream(stream, &n)) return 0;
    // An empty list still gets room for one word, and n is widened before the multiplication so
    // that a large count cannot wrap.
    bands = (uint32_t*)read_alloc_stream(stream, (uint64_t)n * 4, (uint64_t)(n ? n : 1) * 4);
    if (!bands) return 0;
  }
  fsobject* src = read_internal_fsobject(stream);
  if (!src) {
    free_mem(bands);
    return 0;
  }
  uint32_t dim = src->spaceDim(src);
  if (get_log_flag_pparg())
    fprintf(stderr, "init_dyn_det_fso(fso1(d:%d,s:%d),%s,%d,%d,bands)\n", (int32_t)dim, (int32_t)src->nb_states,
            lazy_reset_name(reset, lazy_kind::det), (int32_t)bound, (int32_t)access);
  dyn_det* d = (dyn_det*)alloc_zeroed_mem(sizeof(dyn_det));
  if (!d) {
    release_or_destroy_fso(src);
    free_mem(bands);
    return 0;
  }
  d->reset_type = reset;
  d->bound = bound;
  d->access_type = access;
  d->source = src;
  // Counts this object's reference, which release_or_destroy_fso gives back on clear or release.
  if (src->owner == 0) src->refcount++;
  d->dim = dim;
  d->head.output = new_fso_like(src, 1);
  const fso_props* p = src->props(src);
  // One band without an epsilon symbol is enough to turn closures off, since no label tuple can
  // then be epsilon throughout.
  d->eps = 1;
  for (uint32_t b = 0; b < dim; b++)
    if (!p->epsilon || p->epsilon[b] == QB_ABSENT) d->eps = 0;
  d->epsv = p->epsilon;
  d->expanded = new_d_string(ROOM);
  d->sets = new_hash_lset(ROOM, ROOM);
  d->tuples = new_hash_lset(ROOM, ROOM * (dim + 1));
  d->closures = new_hash_lset(ROOM, ROOM);
  d->heap = new_tuple_heap(ROOM, 1);
  d->target = new_int_array(ROOM);
  d->members = new_int_array(ROOM);
  d->closure_id = new_int_array(ROOM);
  d->stack = new_int_array(ROOM);
  d->seen = new_int_array(ROOM);
  d->labels = (uint32_t*)alloc_zeroed_mem((uint64_t)(dim + 1) * 4);
  d->scan = src->getTransX(src);
  d->walk = src->getTransX(src);
  // Everything is allocated first and checked once; free_dyn_det copes with any mix of set and
  // null members.
  bool ok = d->head.output && d->expanded && d->sets && d->tuples && d->closures && d->heap && d->target &&
            d->members && d->closure_id && d->stack && d->seen && d->labels && d->scan && d->walk &&
            open_subset_groups(&d->groups);
  if (!ok) {
    free_dyn_det(d);
    free_mem(bands);
    return 0;
  }
  if (access == ACCESS_SETTLE) {
    uint32_t order[2];
    uint32_t count = settle_access(src, dim, order);
    d->access_type = count ? 1 : 0;
    if (count) {
      d->access_table = (uint32_t*)alloc_mem((uint64_t)dim * 4);
      if (!d->access_table) {
        free_dyn_det(d);
        free_mem(bands);
        return 0;
      }
      memcpy(d->access_table, order, (uint64_t)count * 4);
    }
  } else if (access == 1) {
    d->access_table = (uint32_t*)alloc_mem((uint64_t)(dim ? dim : 1) * 4);
    if (!d->access_table) {
      free_dyn_det(d);
      free_mem(bands);
      return 0;
    }
    // The table is fitted to the source's bands: extra numbers are ignored and missing ones become
    // QB_ABSENT.
    for (uint32_t b = 0; b < dim; b++) d->access_table[b] = b < n ? bands[b] : QB_ABSENT;
  } else if (access != 0) {
    // An unknown access type is reported but does not fail the read; the object goes on without a
    // table.
    d_string* text = new_printf_d_string("[%s,%d,%s] error 0 init_dyn_det_fso.\n%d is an incorrect access_type.\n",
                                         "qbfs.fsobject.fsobject_dyn_det", __LINE__, "init_dyn_det_fso",
                                         (int32_t)access);
    report_error_text(ERR_ERROR, text->buf);
    free_d_string(text);
    d->access_type = 0;
  }
  free_mem(bands);
  fso->inner = d;
  // The counts stay marked as unknown, because only the states asked for so far are computed.
  fso->nb_states = fso->nb_transitions = QB_ABSENT;
  fso->fso_type_code = FSO_LAZY_DETERMINIZATION;
  return (int32_t)QB_ABSENT;
}

fsobject* blank_dyn_det_fso(void) {
  fsobject* fso = alloc_fso();
  if (!fso) return nullptr;
  fso->state_name_buf = new_d_string(ROOM);
  fso->nb_states = fso->nb_transitions = QB_ABSENT;
  fso->fso_type_code = FSO_LAZY_DETERMINIZATION;
  fso->spaceDim = dd_spaceDim;
  // Comes before the assignments below, so that this object's own functions are the ones left in
  // those slots.
  fill_output_slots_lazy(fso);
  fso->stateType = dd_stateType;
  fso->freeTransX = dd_freeTransX;
  fso->firstTransX = dd_firstTransX;
  fso->firstTransLetX = dd_firstTransLetX;
  fso->resetDyn = dd_resetDyn;
  fso->stateName = dd_stateName;
  fso->write = dd_write;
  fso->read = init_dyn_det_fso;
  fso->clearFSO = dd_clearFSO;
  fso->releaseFSO = dd_releaseFSO;
  fso->destroy = dd_destroy;
  return fso;
}

// A const object at namespace scope has internal linkage by default; extern makes it visible to
// other source files.
extern const fso_format dyn_det_fso_format = {FSO_LAZY_DETERMINIZATION, blank_dyn_det_fso, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr};
