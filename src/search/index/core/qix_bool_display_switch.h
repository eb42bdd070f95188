// Whether an index counts boolean-display groups for its hits.
#pragma once
#include <stdint.h>

struct qix;

// The index's boolean-display switch: a local index's own; a set answers for
// its first member, followed down to a local index. 0 (off) for none, a
// remote index, a set without members or a chain deeper than any real set.
uint32_t has_bool_display_qix(const qix* index);
