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
// A tagger from its file; null after "operation not available" (code 0).
uhtagger* load_uhtagger(const char* path);
// Writes nothing (no tagger can exist yet); reports "operation not available" for a non-null tagger.
void write_uhtagger(FILE* stream, uhtagger* t);
// Nothing to release yet.
void free_uhtagger(uhtagger* t, uint32_t owner);

struct u_tokenizer_o;
struct uhtagger_result;
struct uhtagger_context;

// The tagger's own universal tokenizer; null (no tagger can exist yet).
u_tokenizer_o* get_tokenizer_uhtagger(uhtagger* t);
struct tokenizer_o;
// A byte-text tokenizer whose operations work on the universal tokenizer;
// null after "operation not available" (code 0).
tokenizer_o* new_from_u_tokenizer_o_tokenizer_o(u_tokenizer_o* t);
// Per-caller result and context; null after "operation not available" (code 0).
uhtagger_result* new_uhtagger_result(uhtagger* t);
void free_uhtagger_result(uhtagger_result* r, uint32_t owner);
uhtagger_context* new_uhtagger_context(void);
void free_uhtagger_context(uhtagger_context* c, uint32_t owner);
// Tags text (encoding id, 85 for UTF-8) into r; the item count, 0 after
// "operation not available" (code 0).
uint32_t tag_text_uhtagger(uhtagger_result* r, const char* text, uint32_t encoding, uhtagger* t,
                           uhtagger_context* c);
// Item i's word; null beyond the items.
const char* get_word_uhtagger_result(uhtagger_result* r, uint32_t i);
