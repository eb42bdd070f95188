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
struct wcat_work;
struct plmr;
struct tokenizer_o;
struct mcat_result;
struct mcat_engine;
struct case_mapping;

// Null after "operation not available" (code 0): no weighted categorizer can be read yet.
wcat* read_wcat(FILE* stream);
// Write nothing ("operation not available", code 0): none can exist to be written.
void write_wcat(FILE* stream, wcat* w);
void write_wcat_compact(FILE* stream, wcat* w);
// Nothing: none can exist to be released.
void free_wcat(wcat* w, int32_t owner);
// Null after "operation not available" (code 0).
wcat* offset_pointers_wcat_with_plmr(wcat* image, uint64_t delta, int32_t direction, plmr* region);

// ---- run (least bodies: no weighted categorizer exists to run yet)

// Nothing: none exists to take the tokenizer.
void set_tokenizer_wcat(wcat* w, tokenizer_o* tokenizer);
// Null: no work state is needed while none can exist.
wcat_work* new_wcat_work(void);
// Nothing for null.
void free_wcat_work(wcat_work* work, int32_t owner);
// 0: no category can be reported.
uint32_t categorize_wcat(mcat_result* result, const char* text, uint32_t map_positions, case_mapping* mapping,
                         wcat* w, wcat_work* work, mcat_engine* engine);
