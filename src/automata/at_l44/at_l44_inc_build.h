// Minimal acyclic automata built straight from sorted keys: each key is added
// once the automaton built so far has been minimized along the path of the
// previous key, states already made unique being kept in a register keyed by
// their signature (value, then (label, arrival) per transition in list order).
// States found equal to a registered one are dropped at once, their nodes go
// back to the item allocator and their numbers are reused, newest first, so
// memory follows the minimal automaton plus the current path.
//
// Keys come from next(spare, value, state), which answers the next key or null
// at the end; the spare word is not used, and the key's terminal value becomes
// value + 1. Empty keys are skipped. The result's props say acyclic,
// deterministic and band-0 subsequential, not a tree; states dropped and not
// reused stay as states of value 0 without transitions.
#pragma once
#include <stdint.h>

struct fsobject;

// Byte-string keys (NUL-terminated) and label-sequence keys (ended by 100000001).
typedef const char* (*inc_next_bytes_fn)(uint32_t* spare, uint32_t* value, void* state);
typedef const uint32_t* (*inc_next_labels_fn)(uint32_t* spare, uint32_t* value, void* state);

// The minimal automaton of byte keys in unsigned byte order, as an at_l44 FSO, or
// with to_at_l13 set as an at_l13 FSO. A key below, equal to or a prefix of the
// previous one is reported "List not sorted: %s and %s in the wrong order"
// (previous, new) and skipped. Null when no memory, or after init_at_l13's report
// when the states do not fit an at_l13.
fsobject* inc_build_from_iterator_at_l44(inc_next_bytes_fn next, void* state, int32_t to_at_l13);
// The same for label keys in unsigned order, as an at_l44 FSO: a key below or a
// proper prefix of the previous one is reported "List not sorted" and skipped; a
// key equal to it is skipped silently.
fsobject* inc_build_from_long_iterator_at_l44(inc_next_labels_fn next, void* state);
