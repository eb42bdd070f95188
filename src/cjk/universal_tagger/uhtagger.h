// uhtagger: the universal tagger bundle (stored body type 304543), the one
// object through which the extraction engines tag text of any language.
//
// Kind 0 bundles an H tagger with the universal tokenizer that cuts its
// words; kinds 1-5 a CJK tagger (result variants 5, 4, 3, 6, 7) that
// tokenizes and tags by itself. Both carry the character map that converts
// the caller's encoding; kinds 1-5 may carry a tag alphabet with the tag ids
// of each name, kind 0 a pattern dictionary for multi-word chunks.
//
// Stream form: 304543, the version (1-5), then for versions 3-5 the kind;
// kind 0: H tagger, the tokenizer's kind word and body, the byte map, then 1
// and the pattern dictionary or 100000000; kinds 1-5: the CJK tagger, from
// version 4 a byte-map marker (1 and the map, or 100000000), in version 5 the
// tag-map word (100000000 for none) followed by the alphabet and its two
// arrays. Versions 1 and 2 (kind 0, no kind word; version 1 without pattern
// marker and only Japanese or Chinese multi-dictionary tokenizers) are read
// only. A file holds a two-word header whose second word is 304543.
//
// Release: at a count of 0 or 1 the bundle goes whatever the owner key;
// above, the count drops for the bundle's owner only. A bundle rebuilt over
// an image (owner -1) is never freed piece by piece: its release frees only a
// heap record.
//
// Per caller: a uhtagger_context (buffers and work state, reused for every
// text) and a uhtagger_result made for the bundle; tag_text_uhtagger fills the
// result and the accessors read its items by index.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct alph_o;
struct chmap;
struct cjk_tagger;
struct d_string;
struct d_strings;
struct d_ustring;
struct fpat;
struct hash_string;
struct htagger;
struct htagger_results;
struct htagger_workspace;
struct int_array;
struct mdic;
struct plmr;
struct tokenizer_o;
struct u_tokenizer_o;
struct u_tkzo_state;
struct uhtagger_scratch;

constexpr uint32_t UHTAGGER_TAG = 304543;

struct uhtagger {
  uint32_t kind;         // 0: H tagger over a universal tokenizer; 1-5: CJK tagger
  uint32_t ref_count;
  uint32_t owner;        // -1 when rebuilt over an image
  uint32_t pad;
  cjk_tagger* cjk;       // kinds 1-5
  htagger* h;            // kind 0
  u_tokenizer_o* tokenizer;  // kind 0; one reference held
  chmap* map;            // kind 0 always; kinds 1-5 optional
  alph_o* tags;          // kinds 1-5 optional; one reference held
  int_array* tag_offsets;  // ids of alphabet id i: values[offsets[i] .. offsets[i+1]-1]
  int_array* tag_values;
  uint32_t tag_map_word;   // nonzero exactly when the three above are present
  uint32_t pad2;
  fpat* patterns;        // kind 0 optional
};
static_assert(sizeof(uhtagger) == 88);
static_assert(offsetof(uhtagger, ref_count) == 4);
static_assert(offsetof(uhtagger, owner) == 8);
static_assert(offsetof(uhtagger, cjk) == 16);
static_assert(offsetof(uhtagger, h) == 24);
static_assert(offsetof(uhtagger, tokenizer) == 32);
static_assert(offsetof(uhtagger, map) == 40);
static_assert(offsetof(uhtagger, tags) == 48);
static_assert(offsetof(uhtagger, tag_offsets) == 56);
static_assert(offsetof(uhtagger, tag_values) == 64);
static_assert(offsetof(uhtagger, tag_map_word) == 72);
static_assert(offsetof(uhtagger, patterns) == 80);

// Null after "Incorrect file type", "Unknown version" (also for a tokenizer
// kind word the version does not accept) or a member reader's report.
uhtagger* read_uhtagger(FILE* stream);
// The tagger of the file at path (release it with free_uhtagger); null after
// "Unable to open %s.\n", "Unknown file type in %s.\n", "Incorrect file type",
// "Unknown version" or a member reader's report.
uhtagger* load_uhtagger(const char* path);
// Version 5 for date 0 or from 20110518, 4 from 20110511, 3 before.
void write_uhtagger(FILE* stream, uhtagger* t);
// The version write_uhtagger chooses under the compatibility date.
uint32_t write_version_uhtagger(void);
// Writes the two-word header (1, 304543), then the bundle.
void write_file_uhtagger(FILE* stream, uhtagger* t);
// Releases a tagger: nothing for null; at a count of 0 or 1 it goes whatever
// the owner key (one rebuilt over an image, owner -1, frees only its record);
// at a higher count, the count drops for the tagger's owner only.
void free_uhtagger(uhtagger* t, uint32_t owner);

// The universal tokenizer of the tagger bundle t (set for kind 0, the H tagger over a
// universal tokenizer); null for a null t or a bundle without one. t keeps it: the
// caller takes no reference.
u_tokenizer_o* get_tokenizer_uhtagger(uhtagger* t);
// The character map of the tagger bundle t (always set for kind 0, optional for kinds 1
// to 5); null for a null t or a bundle without one. t keeps it: the caller takes no
// reference.
chmap* get_chmap_uhtagger(uhtagger* t);
// The CJK tagger of the tagger bundle t (kinds 1 to 5); null for a null t or a kind-0
// bundle. t keeps it: the caller takes no reference.
cjk_tagger* get_cjk_tagger_uhtagger(uhtagger* t);
// The H tagger's own tokenizer when it holds one, else the CJK tagger's for variants 1-6; else null.
tokenizer_o* get_word_tokenizer_uhtagger(uhtagger* t);
// The morphology dictionary of the CJK tagger inside the universal tagger t, for a tagger
// of kind 1 or 2 whose CJK variant has one; t keeps it (do not free it). Null for a CJK
// tagger of variant 7, for any other kind, or for a null t.
mdic* get_mdic_uhtagger(uhtagger* t);
// out from index 0: the tag ids of name, then 100000001. An H tagger answers
// by its own lookup; otherwise the alphabet ("" stands for "inc"), or only the end.
void get_tag_ids_uhtagger(int_array* out, const char* name, uhtagger* t);
// Sets the tagging method of a universal tagger t holding a variant-4 CJK tagger: 0 the
// default morpheme method, any other value the alternative one. Nothing for a null t or
// any other tagger.
void set_method_uhtagger(uhtagger* t, uint32_t value);

// A bundle over its image moved by delta in direction (record from region,
// else the heap; owner -1): H tagger, byte map, arrays and pattern dictionary
// rebuilt over theirs. Trusts the image.
uhtagger* offset_pointers_uhtagger_with_plmr(uhtagger* image, uint64_t delta, int32_t direction, plmr* region);
// The same checking every pointer against range; null after "Incorrect file
// type" for one outside it, or for an image whose CJK tagger, tokenizer or
// alphabet is set (those have no image form).
uhtagger* offset_pointers_in_range_uhtagger(const uhtagger* image, image_move move, plmr* region,
                                             image_range range);

struct tokenizer_o;
// A byte-text tokenizer of UTF-8 text whose operations work on the universal
// tokenizer; null when none can be made.
tokenizer_o* new_from_u_tokenizer_o_tokenizer_o(u_tokenizer_o* t);

// ---- context and result

struct uhtagger_context {
  uint32_t ref_count;
  uint32_t owner;
  d_ustring* text;             // the text in 16-bit units
  d_ustring* second;           // emptied at each call
  uhtagger_scratch* scratch;   // the per-call strings, arrays and states
  htagger_workspace* workspace;
  hash_string* analyses;       // token text -> analysis string (one reference)
};
static_assert(sizeof(uhtagger_context) == 48);
static_assert(offsetof(uhtagger_context, scratch) == 24);
static_assert(offsetof(uhtagger_context, analyses) == 40);

struct uhtagger_result {
  uint32_t kind;
  uint32_t ref_count;
  uint32_t owner;
  uint32_t count;              // items of the last kind-0 or direct tagging
  htagger_results* h;          // kind 0
  d_strings* chunk_texts;
  uint32_t chunk_count;
  uint32_t pad;
  int_array* starts;           // item (after chunk extraction: chunk) first bytes
  int_array* ends;             // last bytes, inclusive
  int_array* chunk_first;
  int_array* chunk_last;
  d_strings* item_tags;
  d_strings* item_words;       // then the chunk roots
  d_strings* direct_tags;
  d_strings* direct_words;
  uint32_t direct;             // 1 while the items came from the direct path
  uint32_t pad2;
  void* cjk;                   // kinds 1-5: the CJK result
  d_string* root;              // the text get_root_uhtagger_result answers with
};
static_assert(offsetof(uhtagger_result, h) == 16);
static_assert(offsetof(uhtagger_result, chunk_texts) == 24);
static_assert(offsetof(uhtagger_result, starts) == 40);
static_assert(offsetof(uhtagger_result, item_tags) == 72);
static_assert(offsetof(uhtagger_result, direct) == 104);
static_assert(offsetof(uhtagger_result, cjk) == 112);

// A new, empty tagging result made for the tagger bundle t (it holds no reference on t;
// use it only with t), with owner key 0; free it with free_uhtagger_result. Null for a
// null t or when no memory.
uhtagger_result* new_uhtagger_result(uhtagger* t);
// Releases a tagging result: nothing for another owner; with more than one
// reference a decrement; else frees it.
void free_uhtagger_result(uhtagger_result* r, uint32_t owner);
// A new tagging context: the buffers and work state one caller reuses for every text it
// tags, with owner key 0 (free it with free_uhtagger_context); null when no memory. One
// context serves one thread at a time.
uhtagger_context* new_uhtagger_context(void);
// Releases the tagging context c under owner: nothing when owner is not c's owner key (0
// for a context from new_uhtagger_context); a count drop when c has more than one
// reference; else its buffers, work state and c are freed. Nothing for null.
void free_uhtagger_context(uhtagger_context* c, uint32_t owner);
// Tags text (encoding id: 75 EUC-JP, 85 UTF-8, ...) into r; the item count.
// An empty text gives 0 and leaves the previous items readable.
uint32_t tag_text_uhtagger(uhtagger_result* r, const char* text, uint32_t encoding, uhtagger* t,
                           uhtagger_context* c);
// The number of items (tagged words) the tagging result r holds from its last tagging;
// 0 for a null r.
uint32_t get_count_uhtagger_result(uhtagger_result* r);
// The word (surface text) of item i (from 0) of the tagging result r, a text r keeps
// until its next tagging (do not free); null for a null r or an i beyond the items.
const char* get_word_uhtagger_result(uhtagger_result* r, uint32_t i);
// out = item i's root (the word on the direct path); 1, or 0 beyond the items.
uint32_t get_root_into_uhtagger_result(d_string* out, uhtagger_result* r, uint32_t i);
// out = item i's alternative tags joined by separator; 1, or 0 beyond the items.
uint32_t get_tag_list_char_uhtagger_result(d_string* out, uhtagger_result* r, uint32_t i, char separator);
// Hands extra to the H tagger results when there are some; 1.
uint32_t set_extra_uhtagger_result(uhtagger_result* r, void* extra);
// The context's tokenizing state for t, kept for the next texts and remade
// when t changes (the context then holds a reference on t); null when none can
// be made.
u_tkzo_state* tokenizing_state_uhtagger_context(uhtagger_context* c, u_tokenizer_o* t);

// ---- chunks

// Tags text (encoding id: 75 EUC-JP, 85 UTF-8, ...) with the bundle t and the context c,
// then finds its multi-word chunks (tag sequences the bundle's chunk patterns match,
// single characters and quoted parts left out; quotations in UTF-8 text become chunks
// too) and stores them in r, a result made for t. Returns the number of chunks, read with
// get_chunk_uhtagger_result; 0 when an argument is null or nothing is found.
uint32_t extract_chunks_uhtagger(uhtagger_result* r, const char* text, uint32_t encoding, uhtagger* t,
                                 uhtagger_context* c);
// The text of chunk j (from 0) found by the last extract_chunks_uhtagger on r: the words
// of its items run together. A text r keeps (do not free); null for a null r or a j
// beyond the chunks.
const char* get_chunk_uhtagger_result(uhtagger_result* r, uint32_t j);
// The roots of the items of chunk j (from 0) found by the last extract_chunks_uhtagger on
// r, joined by "#" (an item without a root gives its word). A text r keeps (do not free);
// null for a null r or a j beyond the chunks.
const char* get_chunk_roots_uhtagger_result(uhtagger_result* r, uint32_t j);
