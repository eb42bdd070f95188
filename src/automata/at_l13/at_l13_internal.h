// Shared between the at_l13 files: node allocation and the temporary FSO view.
#pragma once
#include <stdint.h>

struct at_l13;
struct at_l13_trans;
struct fsobject;

// A node holding word, numbered with the next handle, not linked; null when no
// memory or when every 32-bit handle is taken.
at_l13_trans* new_node_at_l13(at_l13* a, uint32_t word);
// Fills *fso (a record on the caller's frame) with the at_l13 slots over a,
// taking no reference: for walks through the generic FSO operations.
void wrap_temp_at_l13(fsobject* fso, at_l13* a);
