// light_scratch_pool: the work-object pools of engines that work on token
// lists. It starts with the nine member pools of an fso_scratch_pool, in the
// same order, so every take and recycle of that bundle serves it unchanged,
// and ends with a token_list pool.
//
// Release rule (free_light_scratch_pool): at a count of 0 or 1 every member
// pool goes (the first nine with owner key 0, the token-list pool with the
// given key) and then the record, whatever the key; otherwise the count drops
// for the pool's own key and nothing happens for another. Not locked: one
// work object, one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "automata/fsobject/fso_scratch_pool.h"

struct token_list_pool;

struct light_scratch_pool {
  fso_scratch_pool scratch;      // the fso_scratch_pool members, in its order
  token_list_pool* token_lists;  // lists handed out per tokenizer
};
static_assert(sizeof(fso_scratch_pool) == 80);
static_assert(sizeof(light_scratch_pool) == 88);
static_assert(offsetof(light_scratch_pool, token_lists) == 80);

// A new light scratch pool with every member pool empty, count 0 and owner
// key 0; work objects are taken from it and given back, and
// free_light_scratch_pool releases it. Null when no memory.
light_scratch_pool* new_light_scratch_pool(void);
// Releases a light scratch pool under the key owner. With a count of 2 or more the
// count drops by one when owner matches the pool's key and nothing happens for
// another key; otherwise the token-list pool (released with owner), the nine
// automaton work pools and the record are freed whatever the key, with every
// work object they hold, taken or not: nothing taken from the pool may be used
// afterwards. Nothing for null.
void free_light_scratch_pool(light_scratch_pool* pool, uint32_t owner);
