// Bundle of member pools of temporaries.
#include "containers/pool/scratch_pool.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/destructor_registry.h"
#include "containers/stack/stack_pool.h"
#include "memory/mem/mem.h"
#include "base/array/array_pool.h"
#include "base/dstring/d_string_pool.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"

namespace {
// The member pool at byte offset of a record shaped like a scratch_pool.
object_pool* member_at(void* pools, size_t offset) {
  // Copies the pointer out by byte offset instead of casting pools to scratch_pool, because the
  // caller's record need only share the layout, not the type. For arrays_2d the offset is 40.
  object_pool* p;
  memcpy(&p, (char*)pools + offset, sizeof p);
  return p;
}

// The object pools of the bundle, in member order (the registry excluded).
object_pool** object_pool_slot(scratch_pool* sp, int member) {
  // Hands back the address of the member, so the same switch serves new_scratch_pool, which stores
  // into it, and release_member, which reads it. Number 14 gives null, so both callers deal with
  // the registry before they dereference the result.
  switch (member) {
    case 1: return &sp->strings;
    case 2: return &sp->ustrings;
    case 3: return &sp->int_arrays;
    case 4: return &sp->float_arrays;
    case 5: return &sp->arrays_2d;
    case 6: return &sp->string_lists;
    case 7: return &sp->regions;
    case 8: return &sp->set_tables;
    case 9: return &sp->int_hashes;
    case 10: return &sp->string_hashes;
    case 11: return &sp->stacks;
    case 12: return &sp->more_stacks;
    case 13: return &sp->string_stacks;
    case 15: return &sp->pair_tables;
  }
  return nullptr;
}

// Releases member m with owner 0 (null members are skipped).
void release_member(scratch_pool* sp, int m) {
  if (m == 14) {
    free_destructor_registry(sp->destructors, 0);
    return;
  }
  // Null members are met when new_scratch_pool gave up partway and releases what it had built.
  object_pool* p = *object_pool_slot(sp, m);
  if (!p) return;
  switch (m) {
    case 1: free_d_string_pool(p, 0); break;
    case 2: free_d_ustring_pool(p, 0); break;
    case 3:
    // Float arrays (4) go through the same free function as integer arrays (3), just as both
    // int_stack members, 11 and 12, share one below.
    case 4: free_int_array_pool(p, 0); break;
    case 5: free_int_array_2d_pool(p, 0); break;
    case 6: free_d_strings_pool(p, 0); break;
    case 7: free_plmr_pool(p, 0); break;
    case 8: release_pool_hash_lset(p, 0); break;
    case 9: free_hash_long_pool(p, 0); break;
    case 10: free_hash_string_pool(p, 0); break;
    case 11:
    case 12: free_int_stack_pool(p, 0); break;
    case 13: free_string_stack_pool(p, 0); break;
    case 15: release_pool_hash_lpair(p, 0); break;
  }
}

// Every pooled object goes with its pool, taken or not. The order is the one the
// holders' objects were built to be torn down in.
constexpr int RELEASE_ORDER[] = {1, 2, 6, 3, 5, 7, 8, 9, 10, 11, 12, 13, 4, 14, 15};

// RELEASE_ORDER names each of the numbers 1 to 15 once; a number left out would leak that member.
// The record goes last because release_member reads the pools from it.
void release_all(scratch_pool* sp) {
  for (int m : RELEASE_ORDER) release_member(sp, m);
  free_mem(sp);
}
}  // namespace

scratch_pool* new_scratch_pool(void) {
  // The zeroed record gives refcount 0, owner 0 and null members, and the failure path below
  // relies on those nulls.
  scratch_pool* sp = (scratch_pool*)alloc_zeroed_mem(sizeof(scratch_pool));
  if (!sp) return nullptr;
  int32_t ok = 1;
  for (int m = 1; m <= 15; m++) {
    if (m == 14) {
      // Once ok is 0 the && skips further creation. If new_pool fails for member 5, members 6 to
      // 13 and 15 keep their null and release_member passes over them.
      ok = ok && (sp->destructors = new_destructor_registry()) != nullptr;
    } else {
      ok = ok && (*object_pool_slot(sp, m) = new_pool()) != nullptr;
    }
  }
  if (!ok) {
    release_all(sp);
    return nullptr;
  }
  return sp;
}

void release_scratch_pool(scratch_pool* sp, int32_t owner) {
  if (!sp) return;
  // With refcount 3, two releases by the owner leave 2 and then 1, and a third frees the pool for
  // any owner. A new pool starts at 0, so its first release frees it.
  if (sp->refcount < 2) {
    release_all(sp);
  } else if (owner == sp->owner) {
    sp->refcount--;
  }
}

// The takes pick the member and leave the choice between an idle object and a new one to that
// member's own take function. They read sp without a null check.
d_strings* take_string_table_scratch_pool(scratch_pool* sp) { return take_d_strings_pool(sp->string_lists); }

array_2d* take_pointer_array_scratch_pool(scratch_pool* sp) { return take_int_array_2d_pool(sp->arrays_2d); }

int_array* take_int_array_scratch_pool(scratch_pool* sp) { return take_int_array_pool(sp->int_arrays); }

hash_string* take_hash_string_scratch_pool(scratch_pool* sp) { return take_hash_string_pool(sp->string_hashes); }

d_ustring* take_ustring_scratch_pool(scratch_pool* sp) { return take_d_ustring_pool(sp->ustrings); }

hash_long* take_hash_long_scratch_pool(scratch_pool* sp) { return take_hash_long_pool(sp->int_hashes); }

float_array* take_float_array_scratch_pool(scratch_pool* sp) { return take_float_array_pool(sp->float_arrays); }

uint32_t recycle_pointer_array_scratch_pool(void* pools, array_2d* a) {
  // Goes by the fixed offset, so a record of another type works if it has an object_pool pointer
  // at the same place.
  return recycle_item_pool(member_at(pools, offsetof(scratch_pool, arrays_2d)), a);
}

uint32_t recycle_string_table_scratch_pool(void* pools, d_strings* l) {
  return recycle_item_pool(member_at(pools, offsetof(scratch_pool, string_lists)), l);
}

uint32_t recycle_ustring_scratch_pool(void* pools, d_ustring* s) {
  return recycle_item_pool(member_at(pools, offsetof(scratch_pool, ustrings)), s);
}

// Unlike the three above, this one and the next read the member by name and so need a real
// scratch_pool.
uint32_t recycle_int_array_scratch_pool(scratch_pool* sp, int_array* a) { return recycle_item_pool(sp->int_arrays, a); }

uint32_t recycle_hash_string_scratch_pool(scratch_pool* sp, hash_string* t) {
  return recycle_item_pool(sp->string_hashes, t);
}
