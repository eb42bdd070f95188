// wcat: the weighted categorizer a compiled rule set may carry.
//
// Only the operations the rule set calls exist so far, as least bodies: the
// categorizer itself (its record, build, matching and stored form) arrives
// with its own module. Until then no weighted categorizer can be made or read:
// a rule set that stores one fails its read clearly.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct wcat;
struct plmr;

// Null after "operation not available" (code 0): no weighted categorizer can be read yet.
wcat* read_wcat(FILE* stream);
// Write nothing ("operation not available", code 0): none can exist to be written.
void write_wcat(FILE* stream, wcat* w);
void write_wcat_compact(FILE* stream, wcat* w);
// Nothing: none can exist to be released.
void free_wcat(wcat* w, int32_t owner);
// Null after "operation not available" (code 0).
wcat* offset_pointers_wcat_with_plmr(wcat* image, uint64_t delta, int32_t direction, plmr* region);
