// The entry table's generic tokenizer slots as a host calls them on a
// universal tokenizer (what load_u_tokenizer_o gives): through the types the
// slots are declared with, which are the byte tokenizer's, the universal
// records' pointers cast to them and the 16-bit text to const char*.
#pragma once
#include <stdint.h>

#include "entry_fixture.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace u_slots {

// Slot 1955.
inline u_tkzo_state* new_state(u_tokenizer_o* t) {
  return (u_tkzo_state*)slot_fn<decltype(&new_state_tokenizer_o)>(1955)((tokenizer_o*)t);
}
// Slot 1961.
inline u_tkzo_state* first_token(u_tokenizer_o* t, u_tkzo_state* s, const uint16_t* text) {
  return (u_tkzo_state*)slot_fn<decltype(&first_token_tokenizer_o)>(1961)((tokenizer_o*)t, (tkzo_state*)s,
                                                                           (const char*)text);
}
// Slot 1962.
inline u_tkzo_state* next_token(u_tokenizer_o* t, u_tkzo_state* s, const uint16_t* text) {
  return (u_tkzo_state*)slot_fn<decltype(&next_token_tokenizer_o)>(1962)((tokenizer_o*)t, (tkzo_state*)s,
                                                                          (const char*)text);
}
// Slot 1960.
inline void free_state(u_tokenizer_o* t, u_tkzo_state* s, uint32_t owner) {
  slot_fn<decltype(&free_state_tokenizer_o)>(1960)(t, s, owner);
}
// Slot 1958.
inline void free(u_tokenizer_o* t, uint32_t owner) {
  slot_fn<decltype(&free_tokenizer_o)>(1958)((tokenizer_o*)t, owner);
}

}  // namespace u_slots
