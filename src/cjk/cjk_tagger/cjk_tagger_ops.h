// The per-variant operations the dispatch table of cjk_tagger_dispatch.cpp
// holds: bodies, releases, tag and chunk operations.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "cjk/cjk_tagger/cjk_tagger.h"

struct tkzo_state;

// Readers (stream after the variant word): a new record with count 0, the
// record read earlier under a cookie, or null with what was read released.
cjk_tagger* read_v0_cjk_tagger(FILE* f);
cjk_tagger* read_v1_cjk_tagger(FILE* f);
cjk_tagger* read_v2_cjk_tagger(FILE* f);
cjk_tagger* read_v3_cjk_tagger(FILE* f);
cjk_tagger* read_v4_cjk_tagger(FILE* f);
cjk_tagger* read_v5_cjk_tagger(FILE* f);
cjk_tagger* read_v7_cjk_tagger(FILE* f);
// Writers of the bodies (after the variant word).
void write_v0_cjk_tagger(FILE* f, cjk_tagger* t);
void write_v1_cjk_tagger(FILE* f, cjk_tagger* t);
void write_v2_cjk_tagger(FILE* f, cjk_tagger* t);
void write_v3_cjk_tagger(FILE* f, cjk_tagger* t);
void write_v4_cjk_tagger(FILE* f, cjk_tagger* t);
void write_v5_cjk_tagger(FILE* f, cjk_tagger* t);
void write_v7_cjk_tagger(FILE* f, cjk_tagger* t);
// Releases: nothing for another owner; the members and the record at a count
// below 2; else the count drops.
void release_v0_cjk_tagger(cjk_tagger* t, uint32_t owner);
void release_v1_cjk_tagger(cjk_tagger* t, uint32_t owner);
void release_v2_cjk_tagger(cjk_tagger* t, uint32_t owner);
void release_v3_cjk_tagger(cjk_tagger* t, uint32_t owner);
void release_v4_cjk_tagger(cjk_tagger* t, uint32_t owner);
void release_v5_cjk_tagger(cjk_tagger* t, uint32_t owner);
void release_v7_cjk_tagger(cjk_tagger* t, uint32_t owner);

// Tag operations (the result already reset): the item count.
uint32_t tag_v1_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t tag_v2_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t tag_v3_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t tag_v4_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t tag_v5_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t tag_v6_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t tag_v7_cjk_tagger(void* result, const char* text, cjk_tagger* t);
// Frees the work a layout-B result keeps between tagging calls; nothing for null.
void free_tagging_work_cjk(void* work);
// Chunk operations (the result already reset): the chunk count.
uint32_t chunks_v2_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t chunks_v3_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t chunks_v4_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t chunks_v5_cjk_tagger(void* result, const char* text, cjk_tagger* t);
uint32_t chunks_v6_cjk_tagger(void* result, const char* text, cjk_tagger* t);

// Noun-phrase chunks of a layout-B result over its items: the tag string (a
// blank before each token's tags joined by '/', a final blank), the longest
// grammar matches, each accepted when it begins after the previous accepted
// chunk. strict: items sharing a start must share the end and a new start
// needs a new end ("mismatch start end position" ends the search), and a
// match mapped backwards is reported ("np match postion mismatch"); otherwise
// such items start a new token and such matches are skipped silently.
uint32_t find_tag_string_chunks_cjk(cjk_tagger_result* r, fsobject* grammar, bool strict);

// The token class of state's current token.
const char* state_class_cjk(const tkzo_state* s);
