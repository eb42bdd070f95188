// The slots in which a lazy object answers as its editable output, shared by
// the lazy kinds: each kind's inner record starts with a lazy_head.
#pragma once
#include <stdint.h>

#include "automata/fsobject/fsobject.h"

struct lazy_head {
  uint32_t refcount;
  int32_t owner;
  fsobject* output;  // every computed state and transition
};

inline fsobject* lazy_output(fsobject* fso) { return ((lazy_head*)fso->inner)->output; }

// Fills the slots answered by the output alone (size, iterators' reading, alphabets, props).
void fill_output_slots_lazy(fsobject* fso);
// The output's transitions of an expanded state with label on band (its own slot, else a scan).
fso_iter* first_trans_let_lazy(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band);
// The lazy objects' release: below a record count of 2 the inner record's own
// count decides (dropped for its owner key, else free_inner), then the record
// goes through free_record; otherwise the record's count drops for its owner key.
void release_lazy(fsobject* fso, int32_t owner, void (*free_inner)(void* inner), void (*free_record)(fsobject* fso));
// The determinism a lazy product of a and b may claim: FSO_YES when both
// operands are known deterministic, else FSO_UNKNOWN (one nondeterministic or
// unknown operand says nothing certain about the pairs).
uint8_t both_deterministic(fsobject* a, fsobject* b);
// Sets the flags a lazy product of a and b claims in its output's props p:
// both_deterministic, and band 0 subsequential only as far as that goes (a
// one-band product is subsequential exactly when deterministic; for more bands
// nothing is claimed), whatever the output format's default.
void set_product_flags_lazy(fso_props* p, fsobject* a, fsobject* b);
