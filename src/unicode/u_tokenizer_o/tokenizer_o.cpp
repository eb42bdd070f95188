/*
 * Allocates empty tokenizer records from the heap or a region, and passes a state back to the
 * free_state slot of either record type.
 */
#include "unicode/u_tokenizer_o/tokenizer_o.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"

tokenizer_o* new_tokenizer_o(void) { return (tokenizer_o*)alloc_zeroed_mem(sizeof(tokenizer_o)); }

tokenizer_o* new_tokenizer_o_with_plmr(plmr* region) {
  if (!region) return new_tokenizer_o();
  tokenizer_o* t = (tokenizer_o*)plmr_alloc(region, sizeof(tokenizer_o));
  // A null slot means the operation is not offered, so region memory is cleared before use.
  if (t) memset(t, 0, sizeof *t);
  return t;
}

u_tokenizer_o* new_u_tokenizer_o(void) {
  u_tokenizer_o* t = (u_tokenizer_o*)alloc_zeroed_mem(sizeof(u_tokenizer_o));
  if (t) t->record = U_TOKENIZER_RECORD;
  return t;
}

void free_state_tokenizer_o(void* tokenizer, void* state, uint32_t owner) {
  // The record word is tested first because the two slots take different state types.
  if (u_tokenizer_o* u = as_u_tokenizer_o(tokenizer)) {
    if (u->free_state) u->free_state(u, (u_tkzo_state*)state, owner);
    return;
  }
  tokenizer_o* t = (tokenizer_o*)tokenizer;
  if (t && t->free_state) t->free_state(t, (tkzo_state*)state, owner);
}
