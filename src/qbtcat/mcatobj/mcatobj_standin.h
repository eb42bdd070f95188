// The categorizer's stored form, release and image rebuild, as the holders of
// a categorizer call them. The categorizer's stored form is not built yet:
// the reader and the rebuilds report "operation not available" (code 0) and
// give null, so a stored categorizer fails the read of whatever holds it; the
// writer reports the same for a categorizer and writes nothing; the release
// has nothing to act on. The categorizer subsystem replaces these bodies.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "qbstd/stream/stream.h"

struct mcatobj;
struct plmr;

constexpr uint32_t MCATOBJ_TAG = 34389;

// Null after "operation not available".
mcatobj* read_mcatobj(FILE* stream);
// Reports "operation not available" for a categorizer; writes nothing.
void write_mcatobj(FILE* stream, mcatobj* m);
// As write_mcatobj, each concept-term link written without its concept set
// (100000000 in its place).
void write_mcatobj_without_link_objects(FILE* stream, mcatobj* m);
// Nothing to release yet.
void free_mcatobj(mcatobj* m, int32_t owner);
// Null after "operation not available".
mcatobj* offset_pointers_mcatobj_with_plmr(mcatobj* image, uint64_t delta, int32_t direction, plmr* region);
// Null after "operation not available".
mcatobj* offset_pointers_in_range_mcatobj(const mcatobj* image, image_move move, plmr* region, image_range range);

struct concepts;
// Gives every concept-term link of the categorizer's rule set whose concepts
// slot is empty the set (the caller counts the references); returns how many
// were given. 0 for now: no categorizer can be read yet.
uint32_t attach_concepts_links_mcatobj(mcatobj* m, concepts* set);
// Empties every concept-term link that points to set, without releasing the
// set; returns how many were emptied.
uint32_t detach_concepts_links_mcatobj(mcatobj* m, concepts* set);

// Categorization of documents, as the extraction run calls it. A result record
// holds only its count and owner key until the categorizer is built;
// categorizing a document with a categorizer reports "operation not available"
// and finds nothing.
struct mcatobj_context;
struct mcatobj_engine;
struct mcatobj_input;
struct mcatobj_result;
// A new result; null when no memory.
mcatobj_result* new_mcatobj_result(void);
// Nothing for null or another owner key; below a count of 2 the record goes.
void free_mcatobj_result(mcatobj_result* result, uint32_t owner);
// The number of categories found: 0 without a categorizer.
uint32_t categorize_document_mcatobj(mcatobj_result* result, mcatobj_input* document, mcatobj* m,
                                     mcatobj_context* context, mcatobj_engine* engine);
// The name of the i-th category found; null beyond the count.
const char* get_name_mcatobj_result(uint32_t i, mcatobj_result* result);
