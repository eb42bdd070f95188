// Whether an index counts boolean-display groups for its hits.
#pragma once
#include <stdint.h>

struct qix;

// The index's boolean-display switch (a set: its first member's, followed
// down). The index record does not carry the switch yet, so every index
// answers 0 (off) until its loader sets one.
uint32_t has_bool_display_qix(const qix* index);
