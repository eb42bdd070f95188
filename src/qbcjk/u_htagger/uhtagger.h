// uhtagger: the universal tagger (stored body type 304543).
//
// The tagger itself is not built yet: its reader reports "operation not
// available" (code 0) and gives null, so a stored universal tagger fails the
// read of whatever holds it; its writer and release have nothing to act on.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct uhtagger;

constexpr uint32_t UHTAGGER_TAG = 304543;

// Null after "operation not available" (code 0).
uhtagger* read_uhtagger(FILE* stream);
// Writes nothing (no tagger can exist yet); reports "operation not available" for a non-null tagger.
void write_uhtagger(FILE* stream, uhtagger* t);
// Nothing to release yet.
void free_uhtagger(uhtagger* t, uint32_t owner);
