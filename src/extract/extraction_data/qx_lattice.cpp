// Tagging lattice helpers: token numbering of states, feature arcs, span copies.
#include "extract/extraction_data/qx_lattice.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/pool/destructor_registry.h"
#include "containers/pool/scratch_pool.h"
#include "containers/stack/stack.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "tagging/wtagger/wtagger.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

namespace {

// Serves as "no such label", as "state not seen" and as the end mark of starts, so real labels and
// state numbers must stay below it. It fits in an int32_t, which lets it be stored in an
// int_array.
constexpr uint32_t ABSENT = 100000000;
// Label vectors of up to this many bands live on the stack; only larger ones are allocated, and
// only those may be freed.
constexpr uint32_t SMALL_BANDS = 10;

// The arc iterator a cache keeps for one lattice, with what frees it.
struct cached_iter {
  // Borrowed, not owned. It is passed to free_iter when the entry is destroyed, so the lattice
  // must still exist at that moment.
  fsobject* lattice;
  void (*free_iter)(fsobject*, fso_iter*);
  fso_iter* it;
};

// Has the signature the destructor registry calls. It is also called directly when an entry could
// not be registered.
void destroy_cached_iter(void* object) {
  cached_iter* c = (cached_iter*)object;
  if (c->it) c->free_iter(c->lattice, c->it);
  free_mem(c);
}

// Returns the iterator to use on lattice: the cached one when the cache holds one
// for this lattice (*owned stays 0), else a new one the caller frees (*owned = 1).
fso_iter* iterator_for(fsobject* lattice, scratch_pool* cache, uint32_t* owned) {
  *owned = 0;
  if (cache && cache->destructors) {
    cached_iter* c = (cached_iter*)get_destructor_registry(cache->destructors, QX_LATTICE_CACHE_KEY);
    if (!c) {
      c = (cached_iter*)alloc_zeroed_mem(sizeof(cached_iter));
      if (c) {
        c->lattice = lattice;
        c->free_iter = lattice->freeTransX;
        c->it = lattice->getTransX(lattice);
        // Without an iterator there is nothing worth keeping; the entry is dropped and the code
        // falls through to the uncached path.
        if (!c->it) {
          free_mem(c);
          c = nullptr;
        } else {
          add_destructor_registry(cache->destructors, QX_LATTICE_CACHE_KEY, c, destroy_cached_iter);
          // Looks the entry up again to learn whether it was really stored. If not, no one else
          // would free it, so it is destroyed here and the caller gets an iterator of its own.
          if (get_destructor_registry(cache->destructors, QX_LATTICE_CACHE_KEY) != c) {
            destroy_cached_iter(c);
            c = nullptr;
          }
        }
      }
    }
    // The slot keeps its first lattice's iterator; another lattice walks with its own.
    if (c && c->lattice == lattice) return c->it;
  }
  *owned = 1;
  // May be null; map_tokens tests for that together with its other allocations.
  return lattice->getTransX(lattice);
}

// Walks the states in topological order, carrying the largest number of boundary arcs seen on the
// way to each. The lattice must be acyclic with state 0 as its only source: a state waits until
// all its incoming arcs have been walked, so one on a cycle, or behind an unreachable state, is
// never taken. For 0 -boundary-> 1 -a-> 2 -boundary-> 3 with 3 final, map becomes 0, 1, 1, 2 and
// starts becomes 0, 2, 3, 100000000.
void map_tokens(int_array* map, int_array* starts, fsobject* lattice, uint32_t boundary, scratch_pool* cache) {
  if (!map || !starts || !lattice) return;
  // Both outputs are emptied before anything can fail, so a failed allocation leaves them empty,
  // without even the end mark.
  starts->size = 0;
  map->size = 0;
  uint32_t n = lattice->nb_states;
  if (n == 0) {
    set_int_array(starts, 0, (int32_t)ABSENT);
    return;
  }
  uint32_t owned = 0;
  fso_iter* it = iterator_for(lattice, cache, &owned);
  uint32_t* indegree = (uint32_t*)alloc_zeroed_mem((uint64_t)n * sizeof(uint32_t));
  uint32_t* stack = (uint32_t*)alloc_mem((uint64_t)(n + 1) * sizeof(uint32_t));
  if (!it || !indegree || !stack || !reserve_exact_int_array(map, n)) {
    // A cached iterator stays with the registry, which frees it; only an owned one is released
    // here.
    if (it && owned) lattice->freeTransX(lattice, it);
    free_mem(indegree);
    free_mem(stack);
    return;
  }
  // The 0 is the starting value for the maximum below, and what a state that is never reached
  // keeps.
  memset(map->items, 0, (uint64_t)n * sizeof(int32_t));
  map->size = n;
  // Counts arcs, not distinct predecessors. Parallel arcs between two states count separately, and
  // the walk below takes them off one by one in the same way.
  for (uint32_t s = 0; s < n; s++)
    for (fso_iter* t = lattice->firstTransX(lattice, it, s); t; t = lattice->nextTransX(lattice, it)) {
      uint32_t f = lattice->arrStateX(lattice, it);
      if (f < n) indegree[f]++;
    }
  uint32_t top = 0;
  stack[top++] = 0;
  uint32_t count = 0;
  while (top) {
    // All arcs into d have been walked by now, so map->items[d] is final and can be passed on.
    uint32_t d = stack[--top];
    uint32_t has_boundary = 0;
    for (fso_iter* t = lattice->firstTransX(lattice, it, d); t; t = lattice->nextTransX(lattice, it)) {
      uint32_t f = lattice->arrStateX(lattice, it);
      if (f >= n) continue;
      // Every state is pushed once, when its last incoming arc is seen.
      if (indegree[f] && --indegree[f] == 0 && top <= n) stack[top++] = f;
      uint32_t is_boundary = lattice->labelX(lattice, it, 0) == boundary;
      has_boundary |= is_boundary;
      int32_t v = map->items[d] + (int32_t)is_boundary;
      // f may already be on the stack, but it is popped only after this loop has ended, so a later
      // parallel arc can still raise its value.
      if (v > map->items[f]) map->items[f] = v;
    }
    // Recorded when the state is taken, which is what puts starts in topological order.
    if (has_boundary || lattice->stateType(lattice, d)) set_int_array(starts, count++, (int32_t)d);
  }
  if (set_int_array(starts, count, (int32_t)ABSENT)) starts->size = count + 1;
  if (owned) lattice->freeTransX(lattice, it);
  free_mem(indegree);
  free_mem(stack);
}

// The label vector of one arc: every band the same label (a lattice has one).
void add_arc(fsobject* lattice, uint32_t from, uint32_t label, uint32_t to, uint32_t* labels, uint32_t bands) {
  for (uint32_t b = 0; b < bands; b++) labels[b] = label;
  lattice->addTrans(lattice, from, labels, to);
}

// Only ASCII letters, digits and '/' (an empty text qualifies).
uint32_t is_alpha_text(const char* text) {
  // Bytes are read as unsigned, so every byte of a multi-byte UTF-8 character fails the test:
  // "abc/1" qualifies, a word with an accented letter or a hyphen does not.
  for (const unsigned char* p = (const unsigned char*)text; *p; p++)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '/'))
      return 0;
  return 1;
}

}  // namespace

void map_tokens_lattice(int_array* map, int_array* starts, fsobject* lattice, uint32_t boundary) {
  map_tokens(map, starts, lattice, boundary, nullptr);
}

void map_tokens_lattice_cached(int_array* map, int_array* starts, fsobject* lattice, uint32_t boundary,
                               scratch_pool* cache) {
  map_tokens(map, starts, lattice, boundary, cache);
}

// Builds a side path next to each token's own chain: from the token start s to a new state n by
// the feature arcs, then from n by one word arc to each start of the next token. It relies on map
// and starts as map_tokens leaves them, with starts grouped by token number.
void add_feature_arcs_lattice(fsobject* lattice, int_array* starts, int_array* map, token_list* tokens) {
  if (!lattice || !starts || !map || !tokens) return;
  alph_o* alph = lattice->getAlph(lattice, 0);
  if (!alph || !alph->add) return;
  // The feature symbols are only looked up, never added; one the alphabet lacks stays ABSENT and
  // its arcs are left out.
  uint32_t w = alph->find ? alph->find(alph, "#w", nullptr) : ABSENT;
  uint32_t cap = alph->find ? alph->find(alph, "#cap", nullptr) : ABSENT;
  uint32_t alpha = alph->find ? alph->find(alph, "#alpha", nullptr) : ABSENT;
  uint32_t bands = lattice->spaceDim(lattice);
  uint32_t small[SMALL_BANDS];
  uint32_t* labels = bands <= SMALL_BANDS ? small : (uint32_t*)alloc_mem((uint64_t)bands * sizeof(uint32_t));
  if (!labels) return;

  uint32_t count = 0;
  while (count < starts->size && (uint32_t)starts->items[count] != ABSENT) count++;
  // The last start has no later one to lead to, so it gets no feature state.
  for (uint32_t i = 0; i + 1 < count; i++) {
    uint32_t s = (uint32_t)starts->items[i];
    uint32_t t = (uint32_t)get_int_array(map, s);
    // A final state's number can equal the token count, as state 3 with number 2 does in a text of
    // two tokens.
    if (t >= tokens->count) continue;
    const char* text = get_text_token_list(tokens, t);
    tkzo_state* token = get_token_token_list(tokens, t);
    if (!text || !token) continue;
    uint32_t n = lattice->addState(lattice) - 1;  // addState answers the new count
    // Gives the new state its token's number, so map still has an entry for every state. If it
    // cannot grow, no further tokens are treated.
    if (!set_int_array(map, n, (int32_t)t)) break;
    // All feature arcs of a token end in the same state n, so a single set of word arcs follows
    // whichever one a pattern takes.
    if (w != ABSENT) add_arc(lattice, s, w, n, labels, bands);
    if (cap != ABSENT && (token->case_class == 0 || token->case_class == 1)) add_arc(lattice, s, cap, n, labels, bands);
    if (alpha != ABSENT && is_alpha_text(text)) add_arc(lattice, s, alpha, n, labels, bands);
    uint32_t word = alph->add(alph, text);
    if (word == ABSENT) continue;
    // Several starts may share a token number. With numbers 0, 1, 1, 2 and i = 0, j stops at index
    // 1, and the loop below links both states numbered 1 and ends at the 2.
    uint32_t j = i + 1;
    while (j < count && (uint32_t)get_int_array(map, (uint32_t)starts->items[j]) == t) j++;
    for (; j < count; j++) {
      uint32_t d = (uint32_t)starts->items[j];
      if ((uint32_t)get_int_array(map, d) != t + 1) break;
      add_arc(lattice, n, word, d, labels, bands);
    }
  }
  if (labels != small) free_mem(labels);
}

void copy_span_lattice(fsobject* out, fsobject* lattice, uint32_t start, uint32_t end, wtagger_workspace* pools,
                       int_array* new_to_old) {
  if (!out || !lattice) return;
  // Cleared before start is checked, so a start out of range gives an empty automaton rather than
  // the old contents.
  out->clearFSO(out);
  if (new_to_old) new_to_old->size = 0;
  uint32_t n = lattice->nb_states;
  if (start >= n) return;
  // With a scratch pool the work objects are borrowed and must be recycled at the end; without one
  // they are created here and freed. The two cleanup branches mirror this choice.
  fso_scratch_pool* fp = pools ? pools->fsos : nullptr;
  int_array* old_to_new = fp ? take_int_array_fso_scratch_pool(fp) : new_int_array(n);
  int_array* order = fp ? take_int_array_fso_scratch_pool(fp) : new_int_array(n);
  int_stack* stack = fp ? take_int_stack_fso_scratch_pool(fp) : new_int_stack(100);
  fso_iter* it = fp ? take_iter_fso_scratch_pool(fp, lattice) : lattice->getTransX(lattice);
  uint32_t bands = lattice->spaceDim(lattice);
  uint32_t small[SMALL_BANDS];
  uint32_t* labels = bands <= SMALL_BANDS ? small : (uint32_t*)alloc_mem((uint64_t)bands * sizeof(uint32_t));

  // If any work object is missing, the copy is skipped and out stays empty, while the cleanup
  // below still releases those that were obtained.
  if (old_to_new && order && stack && it && labels && reserve_exact_int_array(old_to_new, n)) {
    for (uint32_t s = 0; s < n; s++) old_to_new->items[s] = (int32_t)ABSENT;
    order->size = 0;
    clear_stack(stack);
    // First the numbering: states in the order a last-in-first-out walk takes them.
    uint32_t count = 0;
    // The 0 is a placeholder that only has to differ from ABSENT, so that no state is pushed
    // twice. The real number replaces it when the state is popped.
    old_to_new->items[start] = 0;  // marked: seen
    push_int_stack(stack, (int32_t)start);
    while (get_count_stack(stack)) {
      uint32_t s = (uint32_t)pop_int_stack(stack);
      // The start is popped first and so becomes 0. If start 4 has arcs to 6 and then 7, where 7
      // leads nowhere new, 7 becomes 1 and 6 becomes 2.
      old_to_new->items[s] = (int32_t)count;
      set_int_array(order, count++, (int32_t)s);
      // The end state is not expanded, so what lies only behind it is not copied. States on
      // branches that miss the end are copied too.
      if (s == end) continue;
      for (fso_iter* t = lattice->firstTransX(lattice, it, s); t; t = lattice->nextTransX(lattice, it)) {
        uint32_t f = lattice->arrStateX(lattice, it);
        if (f >= n || (uint32_t)old_to_new->items[f] != ABSENT) continue;
        old_to_new->items[f] = 0;
        push_int_stack(stack, (int32_t)f);
      }
    }
    // Then the copy, arrivals already renumbered.
    for (uint32_t i = 0; i < count; i++) out->addState(out);
    // All states exist before the first arc is added, because an arc may lead to a state with a
    // higher number.
    for (uint32_t i = 0; i < count; i++) {
      uint32_t s = (uint32_t)order->items[i];
      if (new_to_old) set_int_array(new_to_old, i, (int32_t)s);
      if (s == end) {
        // Types of the source states are not carried over; if end was not reached, no state is
        // made final here.
        out->setStateType(out, i, 5);
        continue;
      }
      for (fso_iter* t = lattice->firstTransX(lattice, it, s); t; t = lattice->nextTransX(lattice, it)) {
        uint32_t f = lattice->arrStateX(lattice, it);
        if (f >= n) continue;
        // Copies label numbers for all bands unchanged, so out needs the same number of bands and
        // alphabets that agree on the numbers.
        lattice->labelsX(lattice, labels, it);
        // The target has its final number: the first walk expanded the same states and numbered
        // every arrival below n.
        out->addTrans(out, i, labels, (uint32_t)old_to_new->items[f]);
      }
    }
  }
  if (labels && labels != small) free_mem(labels);
  if (fp) {
    if (it) recycle_iter_fso_scratch_pool(fp, it);
    if (stack) recycle_int_stack_fso_scratch_pool(fp, stack);
    if (order) recycle_int_array_fso_scratch_pool(fp, order);
    if (old_to_new) recycle_int_array_fso_scratch_pool(fp, old_to_new);
  } else {
    if (it) lattice->freeTransX(lattice, it);
    free_stack(stack);
    free_array(order);
    free_array(old_to_new);
  }
}
