// The morphology scratch pool: takes and give-backs of the lookups'
// temporaries, writable alphabet copies and the compound search heap.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/alphabet/hash_alph.h"
#include "containers/hash/hash_lset.h"
#include "containers/pool/scratch_pool.h"
#include "containers/string_map/record_heap.h"
#include "automata/alp_int/alp_num.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fso_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/array_pool.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"

namespace {

// Tears down both a finished pool and one whose construction stopped halfway. In the second case
// copy_count is still 0, so the loop over the copies does not read an array that may not exist.
// The pool struct goes last, since the members are read from it.
void free_members(mrph_scratch_pool* p) {
  if (p->strings) free_d_string_pool(p->strings, 0);
  if (p->int_arrays) free_int_array_pool(p->int_arrays, 0);
  if (p->fsos) release_fso_pool(p->fsos, 0);
  if (p->linear) free_at_lt44_pool(p->linear, 0);
  if (p->token_lists) free_token_list_pool(p->token_lists, 0);
  // Pointer arrays go through the int array routine; free_array likewise takes both array kinds.
  if (p->ptr_arrays) free_int_array_pool(p->ptr_arrays, 0);
  if (p->set_tables) release_pool_hash_lset(p->set_tables, 0);
  // The copies are released while the array holding their pointers still exists; freeing copies
  // first would lose them.
  for (uint32_t i = 0; i < p->copy_count; i++) {
    alph_o* copy = (alph_o*)get_ptr_array(p->copies, i);
    if (copy && copy->release) copy->release(copy, 0);
  }
  free_d_string(p->copy_flags);
  free_array(p->copy_sources);
  free_array(p->copies);
  release_scratch_pool(p->general, 0);
  free_record_heap(p->search_heap);
  free_mem(p);
}

}  // namespace

// The struct is zeroed, so refcount, owner and copy_count start at 0 and search_heap at null. The
// heap is left out here because it needs a compare function, which only its first user has.
mrph_scratch_pool* new_mrph_scratch_pool(void) {
  mrph_scratch_pool* p = (mrph_scratch_pool*)alloc_zeroed_mem(sizeof(mrph_scratch_pool));
  if (!p) return nullptr;
  p->strings = new_pool();
  p->int_arrays = new_pool();
  p->fsos = new_fso_pool();
  p->linear = new_pool();
  p->token_lists = new_token_list_pool();
  p->ptr_arrays = new_pool();
  p->set_tables = new_pool();
  p->copy_flags = new_d_string(100);
  p->copy_sources = new_ptr_array(100);
  p->copies = new_ptr_array(100);
  p->general = new_scratch_pool();
  // One missing member fails the whole construction, so later takes can use the sub-pools without
  // testing them.
  if (!p->strings || !p->int_arrays || !p->fsos || !p->linear || !p->token_lists || !p->ptr_arrays ||
      !p->set_tables || !p->copy_flags || !p->copy_sources || !p->copies || !p->general) {
    free_members(p);
    return nullptr;
  }
  return p;
}

// A differing owner key makes the call do nothing. Counts 0 and 1 both mean the last holder: at
// refcount 2 the first call leaves 1 and the second frees.
void free_mrph_scratch_pool(mrph_scratch_pool* pool, int32_t owner) {
  if (!pool || owner != pool->owner) return;
  if (pool->refcount >= 2) {
    pool->refcount--;
    return;
  }
  free_members(pool);
}

// Made on first demand. Later calls return the same heap and ignore their compare argument, so
// users of one pool must agree on the ordering.
record_heap* search_heap_mrph_scratch_pool(mrph_scratch_pool* pool, int32_t (*compare)(const void*, const void*)) {
  if (!pool->search_heap)
    pool->search_heap =
        alloc_record_heap(nullptr, MDIC_SEARCH_HEAP_CAPACITY, compare, MDIC_SEARCH_RECORD_SIZE);
  return pool->search_heap;
}

int_array* take_int_array_mrph_scratch_pool(mrph_scratch_pool* pool) { return take_int_array_pool(pool->int_arrays); }

// The array must have come from the take function above; the result is the one recycle_item_pool
// gives.
uint32_t release_int_array_mrph_scratch_pool(mrph_scratch_pool* pool, int_array* a) {
  return recycle_item_pool(pool->int_arrays, a);
}

ptr_array* take_ptr_array_mrph_scratch_pool(mrph_scratch_pool* pool) { return take_ptr_array_pool(pool->ptr_arrays); }

uint32_t release_ptr_array_mrph_scratch_pool(mrph_scratch_pool* pool, ptr_array* a) {
  return recycle_item_pool(pool->ptr_arrays, a);
}

fsobject* take_fso_mrph_scratch_pool(mrph_scratch_pool* pool, uint32_t dimension, alph_o** alphabets) {
  return take_fso_pool(pool->fsos, dimension, alphabets);
}

void release_fso_mrph_scratch_pool(mrph_scratch_pool* pool, fsobject* fso) { recycle_fso_pool(pool->fsos, fso); }

at_lt44* take_at_lt14_mrph_scratch_pool(mrph_scratch_pool* pool, alph_o* alphabet) {
  return take_at_lt44_pool(pool->linear, alphabet);
}

uint32_t release_at_lt14_mrph_scratch_pool(mrph_scratch_pool* pool, at_lt44* a) {
  return recycle_item_pool(pool->linear, a);
}

token_list* take_token_list_mrph_scratch_pool(mrph_scratch_pool* pool, tokenizer_o* t) {
  return take_token_list_pool(pool->token_lists, t);
}

hash_lset* take_hash_lset_mrph_scratch_pool(mrph_scratch_pool* pool) { return take_hash_lset_pool(pool->set_tables); }

uint32_t release_hash_lset_mrph_scratch_pool(mrph_scratch_pool* pool, hash_lset* t) {
  return recycle_item_pool(pool->set_tables, t);
}

namespace {

// A private alphabet giving the ids source gives: a hash-alphabet copy, or for
// a numeric alphabet (ids are the numbers) a new one of the same weights kind,
// so that work objects never count references on a shared dictionary's alphabet.
alph_o* copy_of(alph_o* source) {
  if (source->type == ALPH_INT_WEIGHTS || source->type == ALPH_FLOAT_WEIGHTS) {
    // A source without a body counts as kind 1. If wrapping fails, the number body has no owner
    // yet and is freed here.
    alp_num* n = new_alp_num(source->impl ? ((alp_num*)source->impl)->kind : 1);
    alph_o* copy = n ? (source->type == ALPH_INT_WEIGHTS ? init_alp_int(n) : init_alp_float(n)) : nullptr;
    if (!copy) free_mem(n);
    return copy;
  }
  return new_hash_alph(source);
}

}  // namespace

// Looks for an idle copy made from this very source, compared by address and not by content. Two
// alphabets with equal symbols therefore get separate copies.
alph_o* take_hash_alph_mrph_scratch_pool(mrph_scratch_pool* pool, alph_o* source) {
  for (uint32_t i = 0; i < pool->copy_count; i++) {
    if (get_ptr_array(pool->copy_sources, i) != source || pool->copy_flags->buf[i]) continue;
    alph_o* copy = (alph_o*)get_ptr_array(pool->copies, i);
    // The byte at i marks copy i as lent until the release function clears it.
    pool->copy_flags->buf[i] = 1;
    // Every take starts from the pristine copy.
    if (copy->type == ALPH_HASH_ALPHABET && copy->impl) reset_hash_alph((hash_alph*)copy->impl);
    return copy;
  }
  alph_o* copy = copy_of(source);
  if (!copy) return nullptr;
  uint32_t i = pool->copy_count;
  // The three arrays run in parallel at index i. copy_count grows only after all three are set, so
  // a failure leaves a slot that no loop reads and the next take overwrites.
  if (!set_ptr_array(pool->copy_sources, i, source) || !set_ptr_array(pool->copies, i, copy) ||
      !set_char_d_string(pool->copy_flags, i, 1)) {
    if (copy->release) copy->release(copy, 0);
    return nullptr;
  }
  // This reference belongs to the pool and is given up by the release call in free_members.
  copy->refcount++;
  pool->copy_count = i + 1;
  return copy;
}

// Only the lent mark is cleared. Symbols added by the borrower stay until the next take resets the
// copy. A pointer that is not among the copies is ignored.
void release_hash_alph_mrph_scratch_pool(mrph_scratch_pool* pool, alph_o* copy) {
  for (uint32_t i = 0; i < pool->copy_count; i++) {
    if (get_ptr_array(pool->copies, i) == copy) {
      pool->copy_flags->buf[i] = 0;
      return;
    }
  }
}
