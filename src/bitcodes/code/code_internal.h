// Helpers shared by the code object sources; not part of the engine's interface.
#pragma once
#include <stdint.h>

#include "base/stream/stream.h"

struct code_o;
struct hf_ascii;

// A copy in fresh memory that keeps the encoding tables when h has them.
hf_ascii* copy_hf_ascii_tables(const hf_ascii* h);

// Fill every slot of a code object of one type (parameters untouched).
void fill_slots_hf_ascii(code_o* c);
void fill_slots_alpha(code_o* c);
void fill_slots_alpha_n(code_o* c);
void fill_slots_delta(code_o* c);
void fill_slots_gamma(code_o* c);

// Frees a code object's record after its parameters were dealt with.
void free_code_record(code_o* c);

// True when the n bytes at p lie in the range and p is aligned for what it holds.
template <typename T>
inline bool holds_in_image(image_range r, const T* p, uint64_t n) {
  return ((uintptr_t)p % alignof(T)) == 0 && image_range_holds(r, p, n);
}
