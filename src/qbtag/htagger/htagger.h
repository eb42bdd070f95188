// htagger: the H tagger model (stored body type 430240).
//
// The tagger itself is not built yet: its reader reports "operation not
// available" (code 0) and gives null, so a stored H tagger fails the read of
// whatever holds it; its writer and release have nothing to act on.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct htagger;

constexpr uint32_t HTAGGER_TAG = 430240;

// Null after "operation not available" (code 0).
htagger* read_htagger(FILE* stream);
// Writes nothing (no tagger can exist yet); reports "operation not available" for a non-null tagger.
void write_htagger(FILE* stream, htagger* t);
// Nothing to release yet.
void free_htagger(htagger* t, uint32_t owner);
