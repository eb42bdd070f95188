// cjk_tagger: the Korean, Chinese and Japanese taggers in eight variants, each
// with its own members, stored body and tagging method, all run through one
// dispatch table indexed by the variant word. A variant word outside 1-7 (read
// from a file) stays in the record and is served as variant 0, which tags
// nothing.
//
//   variant  text unit   words get their analysis from            chunks  result
//   0        sentences   nothing                                  none    none
//   1        whole text  entry dictionary, else nearest roots     none    A
//   2        whole text  entry dictionary, else longest roots     yes     C
//   3        sentences   first analysis, else "DEFAULT"           yes     B
//   4, 5, 6  sentences   pattern grammar over the token lattice,  yes     B
//                        else the method's preferred analysis
//   7        tokens      every token tagged "inc"                 none    C
//
// Record heads are {variant, owner, count} except variant 4's {variant, count,
// owner}. Stored form: the variant word, then the variant's body; members are
// stored in their own stream forms (a tokenizer as kind word and body, an
// automaton as type code and body). Variants 2 and 4 store their bodies once
// per stream through the stream's file cookies.
//
// Release (every variant): nothing for another owner key; below a count of 2
// the members are released with owner key 0 and the record freed; otherwise
// the count drops.
//
// A tagger is read-only while it tags; each caller brings its own result,
// which every tag and chunk call resets first.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct fsobject;
struct int_array;
struct mdic;
struct sentence_tkzo;
struct tokenizer_o;

// Kind word of the tokenizer protocol object over a cjk_tagger.
constexpr uint32_t CJK_TAGGER_TOKENIZER_KIND = 549043523;

// The head every variant's record starts with (variant 4 swaps the two words
// after the variant word).
struct cjk_tagger {
  uint32_t variant;
  uint32_t owner;
  uint32_t ref_count;
  uint32_t pad;
};
static_assert(sizeof(cjk_tagger) == 16);

struct cjk_tagger_v0 {
  uint32_t variant, owner, ref_count, pad;
  mdic* dic;
  tokenizer_o* tokenizer;
  sentence_tkzo* sentences;
  fsobject* patterns;
};
struct cjk_tagger_v1 {
  uint32_t variant, owner, ref_count, pad;
  mdic* dic;
  tokenizer_o* tokenizer;
  fsobject* entries;      // word sequences; value v names info string v - 1
  d_strings* info;        // per entry: one "root/tag" item per word, blank-separated
};
struct cjk_tagger_v2 {
  uint32_t variant, owner, ref_count, pad;
  mdic* dic;
  tokenizer_o* tokenizer;
  fsobject* entries;
  d_strings* info;
  fsobject* chunks;       // may be null
  fsobject* exclusions;   // may be null
};
struct cjk_tagger_v3 {
  uint32_t variant, owner, ref_count, pad;
  mdic* dic;
  tokenizer_o* tokenizer;
  sentence_tkzo* sentences;
  fsobject* chunks;
};
struct cjk_tagger_v4 {
  uint32_t variant, ref_count, owner, pad;
  mdic* dic;
  tokenizer_o* tokenizer;
  sentence_tkzo* sentences;
  fsobject* grammar;
  fsobject* chunks;
  int32_t method;         // tag operation: 0 the plain analyses, else the detailed type-3 ones
  uint32_t pad2;
};
// Variants 5 and 6.
struct cjk_tagger_v5 {
  uint32_t variant, owner, ref_count, pad;
  mdic* dic;
  tokenizer_o* tokenizer;
  sentence_tkzo* sentences;
  fsobject* grammar;
  fsobject* chunks;
};
struct cjk_tagger_v7 {
  uint32_t variant, owner, ref_count, pad;
  tokenizer_o* tokenizer;
};
static_assert(offsetof(cjk_tagger_v0, dic) == 16 && sizeof(cjk_tagger_v0) == 48);
static_assert(offsetof(cjk_tagger_v1, info) == 40 && sizeof(cjk_tagger_v1) == 48);
static_assert(offsetof(cjk_tagger_v2, exclusions) == 56 && sizeof(cjk_tagger_v2) == 64);
static_assert(offsetof(cjk_tagger_v3, chunks) == 40 && sizeof(cjk_tagger_v3) == 48);
static_assert(offsetof(cjk_tagger_v4, ref_count) == 4 && offsetof(cjk_tagger_v4, owner) == 8);
static_assert(offsetof(cjk_tagger_v4, method) == 56 && sizeof(cjk_tagger_v4) == 64);
static_assert(offsetof(cjk_tagger_v5, chunks) == 48 && sizeof(cjk_tagger_v5) == 56);
static_assert(offsetof(cjk_tagger_v7, tokenizer) == 16 && sizeof(cjk_tagger_v7) == 24);

// ---- results: layout A (variant 1), B (3-6), C (2, 7)

// Layouts A and B. A ends after words; B adds the chunk columns. Chunk k's
// span is stored in starts[k] and ends[k], over item k's span.
struct cjk_tagger_result {
  uint32_t variant;
  uint32_t pad0;
  d_string* text;           // the text of the last call
  uint32_t item_count;
  uint32_t pad1;
  int_array* starts;        // first byte of each item
  int_array* ends;          // last byte (inclusive)
  d_strings* tags;
  d_strings* roots;
  d_strings* words;         // the item's surface
  uint32_t chunk_count;     // B only from here
  uint32_t pad2;
  int_array* chunk_first;
  int_array* chunk_last;
  d_strings* chunk_texts;
  d_strings* chunk_roots;   // the items' roots joined by '#'
  // Not part of the layouts: the work variants 3 to 6 keep from call to call
  // (made at the first tagging call, freed with the result).
  void* work;
};
static_assert(offsetof(cjk_tagger_result, text) == 8);
static_assert(offsetof(cjk_tagger_result, item_count) == 16);
static_assert(offsetof(cjk_tagger_result, starts) == 24);
static_assert(offsetof(cjk_tagger_result, roots) == 48);
static_assert(offsetof(cjk_tagger_result, words) == 56);
static_assert(offsetof(cjk_tagger_result, chunk_count) == 64);
static_assert(offsetof(cjk_tagger_result, chunk_first) == 72);
static_assert(offsetof(cjk_tagger_result, chunk_roots) == 96);
// Bytes of layout A.
constexpr size_t CJK_RESULT_A_BYTES = offsetof(cjk_tagger_result, chunk_count);

struct cjk_tagger_result_c {
  uint32_t variant;
  uint32_t pad0;
  d_string* text;
  uint32_t item_count;
  uint32_t chunk_count;
  int_array* starts;
  int_array* ends;
  int_array* chunk_first;
  int_array* chunk_last;
  d_strings* chunk_texts;
  d_strings* chunk_roots;
  d_strings* tags;
  d_strings* roots;
  d_strings* words;
};
static_assert(offsetof(cjk_tagger_result_c, chunk_count) == 20);
static_assert(offsetof(cjk_tagger_result_c, chunk_first) == 40);
static_assert(offsetof(cjk_tagger_result_c, chunk_roots) == 64);
static_assert(offsetof(cjk_tagger_result_c, tags) == 72);
static_assert(offsetof(cjk_tagger_result_c, roots) == 80);
static_assert(sizeof(cjk_tagger_result_c) == 96);

// ---- tagger operations

// Reads the variant word and the variant's body; the new record (or the one
// recorded under a cookie) gets one more reference and keeps the word read.
// Null when the body cannot be read (members read so far released).
cjk_tagger* read_cjk_tagger(FILE* stream);
// Writes the variant word, then the variant's body.
void write_cjk_tagger(FILE* stream, cjk_tagger* t);
// The variant's release; nothing for null.
void free_cjk_tagger(cjk_tagger* t, uint32_t owner);
// Resets result and tags text; the number of items (0 for variant 0).
uint32_t tag_text_cjk_tagger(void* result, const char* text, cjk_tagger* t);
// Resets result, tags text and finds its noun-phrase chunks; their number (0
// for variants 0, 1 and 7).
uint32_t find_chunks_cjk_tagger(void* result, const char* text, cjk_tagger* t);
// The variant word stored in the record.
inline uint32_t get_variant_cjk_tagger(const cjk_tagger* t) { return t->variant; }
// The reference count, wherever the variant keeps it.
uint32_t* ref_count_of_cjk_tagger(cjk_tagger* t);

// ---- result operations (layout by the result's variant word)

// The empty layout of variant 1-7; null for another word or when no memory.
void* new_cjk_tagger_result(uint32_t variant);
// Counts 0, lists and arrays emptied (the text too for variants 2, 4, 5, 6).
void reset_cjk_tagger_result(void* result);
void free_cjk_tagger_result(void* result);
// Item count for variants 1-7, else 0.
uint32_t get_count_cjk_tagger_result(const void* result);
// Item i's first / last byte for variants 1-7 (0 beyond what was stored), else 100000000.
uint32_t get_start_cjk_tagger_result(const void* result, uint32_t i);
uint32_t get_end_cjk_tagger_result(const void* result, uint32_t i);
// Item i's tag / root / word ("" beyond the list); null for other variants.
const char* get_tag_cjk_tagger_result(const void* result, uint32_t i);
const char* get_root_cjk_tagger_result(const void* result, uint32_t i);
const char* get_word_cjk_tagger_result(const void* result, uint32_t i);
// Chunk i's text / roots for variants 3-7; null for the others.
const char* get_chunk_cjk_tagger_result(const void* result, uint32_t i);
const char* get_chunk_roots_cjk_tagger_result(const void* result, uint32_t i);

// Layouts A and B: appends an item.
void add_item_cjk_tagger_result(cjk_tagger_result* r, uint32_t start, uint32_t end, const char* tag,
                                const char* root, const char* word);
// Layout B: as add item, the tag cut before its first '.'.
void add_morpheme_cjk_tagger_result(cjk_tagger_result* r, uint32_t start, uint32_t end, const char* tag,
                                    const char* root, const char* word);
// Layout B: the morpheme's word placed inside the token text (after the last
// stored item's end); the token's span when the word does not occur, the last
// occurrence's after "can't find the term" when none lies far enough.
void add_located_morpheme_cjk_tagger_result(cjk_tagger_result* r, uint32_t token_start, uint32_t token_end,
                                            const char* token, const char* tag, const char* root,
                                            const char* word);
// Layout B: chunk k = chunk count, its span over item k's.
void add_chunk_cjk_tagger_result(cjk_tagger_result* r, const char* text, const char* roots, uint32_t start,
                                 uint32_t end, uint32_t first, uint32_t last);
// Layout C: the same two additions.
void add_item_c_cjk_tagger_result(cjk_tagger_result_c* r, uint32_t start, uint32_t end, const char* tag,
                                  const char* root, const char* word);
void add_chunk_c_cjk_tagger_result(cjk_tagger_result_c* r, const char* text, const char* roots, uint32_t start,
                                   uint32_t end, uint32_t first, uint32_t last);

// ---- tokenizer protocol object over a tagger (kind 549043523)

// An empty object of the kind (its read slot attaches a tagger); null when no memory.
tokenizer_o* new_tagger_dispatch_tokenizer_o(void);
// An object over t, taking one reference on it; null when no memory.
tokenizer_o* wrap_cjk_tagger_tokenizer_o(cjk_tagger* t);
