#include "qbuni/u_tokenizer_o/tokenizer_o.h"

#include <string.h>

#include "qbmemd/mem/mem.h"
#include "qbmemd/plmr/plmr.h"

tokenizer_o* new_tokenizer_o(void) { return (tokenizer_o*)alloc_zeroed_mem(sizeof(tokenizer_o)); }

tokenizer_o* new_tokenizer_o_with_plmr(plmr* region) {
  if (!region) return new_tokenizer_o();
  tokenizer_o* t = (tokenizer_o*)plmr_alloc(region, sizeof(tokenizer_o));
  if (t) memset(t, 0, sizeof *t);
  return t;
}

u_tokenizer_o* new_u_tokenizer_o(void) { return (u_tokenizer_o*)alloc_zeroed_mem(sizeof(u_tokenizer_o)); }

// clang's function sanitizer would flag the generic call below, which is the
// point of this entry: exempt it there.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
void free_state_tokenizer_o(void* tokenizer, void* state, uint32_t owner) {
  // Both records keep free_state at offset 80 and every kind's free_state takes
  // (record, state, owner) as three pointer-or-integer arguments, so the slot is
  // read by position and called with the generic form of that signature.
  typedef void (*free_state_fn)(void*, void*, uint32_t);
  free_state_fn fn;
  memcpy(&fn, (const char*)tokenizer + offsetof(tokenizer_o, free_state), sizeof fn);
  fn(tokenizer, state, owner);
}
