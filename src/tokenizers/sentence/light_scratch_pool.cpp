#include "tokenizers/sentence/light_scratch_pool.h"

#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"

light_scratch_pool* new_light_scratch_pool(void) {
  // The record grows by the token-list pool behind the bundle it starts with.
  fso_scratch_pool* base = new_fso_scratch_pool();
  if (!base) return nullptr;
  light_scratch_pool* pool = (light_scratch_pool*)realloc_mem(base, sizeof(light_scratch_pool));
  if (!pool) {
    release_fso_scratch_pool(base, 0);
    return nullptr;
  }
  pool->token_lists = new_token_list_pool();
  if (!pool->token_lists) {
    release_fso_scratch_pool(&pool->scratch, 0);
    return nullptr;
  }
  return pool;
}

void free_light_scratch_pool(light_scratch_pool* pool, uint32_t owner) {
  if (!pool) return;
  if (pool->scratch.refcount > 1) {
    if ((int32_t)owner == pool->scratch.owner) pool->scratch.refcount--;
    return;
  }
  free_token_list_pool(pool->token_lists, owner);
  // Releases the nine members and the record itself, which starts with them.
  release_fso_scratch_pool(&pool->scratch, 0);
}
