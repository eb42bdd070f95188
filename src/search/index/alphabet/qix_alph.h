// qix_alph: the index alphabet, term text to dense 32-bit id and back.
//
// An alphabet may continue an older one: the older alphabet's ids (and its
// own older ones, recursively) come first, and a term found here gets its
// local id plus the id span of the chain below. A builder's alphabet chained
// over the main index's one thus shares a single id space with it.
//
// Terms are normalised before lookup unless they begin "xybt-" or "stbt-"
// (field terms, looked up as written): through the process byte table when
// one is installed, else by lower-casing A-Z in place (ASCII, whatever the
// process locale, so a term has one id in every process).
//
// The record is also the head of a serialized alphabet image, so its layout
// is fixed. Release rule: frees at a count below 2, else decrements; the
// older alphabet is released first. Not locked: an alphabet that grows must
// not be used by anyone else meanwhile; a serialized one only serves finds.
//
// .alph file (little-endian, no tag): u32 N, the term hash in its stored
// form, u32 R and R u32 text offsets, u32 U and U text bytes, N marker bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct hash_string;
struct static_hash_string;
struct int_array;
struct d_string;
struct plmr;
struct scratch_pool;
struct alph_o;

struct qix_alph {
  uint32_t refcount;            // 1 at creation or read
  int32_t owner;                // 0; -1 when rebuilt over a mapped image
  void* image_base;             // stored image only: the address it was built at
  void* mapping;                // non-null for a mapped alphabet
  uint64_t mapping_size;
  plmr* region;                 // region of a mapped alphabet's rebuilt record
  hash_string* terms;           // term -> local id; null once serialized
  uint32_t term_count;          // N: local ids 0 .. N-1
  uint32_t reverse_length;      // R: 1 + highest local id with a stored text
  int_array* reverse;           // local id -> text offset; 0 = no text
  uint32_t text_used;           // U: starts at 1 so that offset 0 names nothing
  uint32_t pad0;
  d_string* texts;              // term texts, each ended by a NUL
  uint32_t serialized;          // 1 when static_terms is the term table
  uint32_t pad1;
  static_hash_string* static_terms;
  d_string* markers;            // one byte per local id: 1 for a marker term
  qix_alph* older;              // the alphabet this one continues, or null
};
static_assert(sizeof(qix_alph) == 112);
static_assert(offsetof(qix_alph, owner) == 4);
static_assert(offsetof(qix_alph, image_base) == 8);
static_assert(offsetof(qix_alph, mapping) == 16);
static_assert(offsetof(qix_alph, mapping_size) == 24);
static_assert(offsetof(qix_alph, region) == 32);
static_assert(offsetof(qix_alph, terms) == 40);
static_assert(offsetof(qix_alph, term_count) == 48);
static_assert(offsetof(qix_alph, reverse_length) == 52);
static_assert(offsetof(qix_alph, reverse) == 56);
static_assert(offsetof(qix_alph, text_used) == 64);
static_assert(offsetof(qix_alph, texts) == 72);
static_assert(offsetof(qix_alph, serialized) == 80);
static_assert(offsetof(qix_alph, static_terms) == 88);
static_assert(offsetof(qix_alph, markers) == 96);
static_assert(offsetof(qix_alph, older) == 104);

// Buckets of a new alphabet's term table; it grows by half at 80 percent load.
constexpr uint32_t QIX_ALPH_INITIAL_BUCKETS = 106721;

// New empty alphabet (count 1); null when no memory.
qix_alph* new_qix_alph(void);
// Releases one reference: below 2 the older alphabet goes first, then a mapped
// alphabet to free_mmap_qix_alph, else its tables (the static one with owner)
// and the record. Nothing for null.
void release_qix_alph(qix_alph* a, int32_t owner);

// The id of term, or 100000000. With add set an absent term gets the next id;
// with keep_text set its text is stored (adding without it is refused:
// "lose round trip mapping\n", code 0). normalise applies the case rule, which
// may lower-case term in place. A serialized alphabet adds nothing ("can't
// modify serialized alph\n", code 0). pool lends the scratch string the byte
// table needs (a private one when null).
uint32_t lookup_term_qix_alph(qix_alph* a, char* term, int32_t add, int32_t normalise, int32_t keep_text,
                              scratch_pool* pool);
// A hint before the words of a query text are looked up: starts loading, for
// up to 16 runs of ASCII letters and digits of text (lower-cased, at most 31
// bytes each), what their lookups will read in the alphabet and those it
// continues, so that those loads overlap instead of each lookup waiting for
// its own. Changes nothing.
void prefetch_words_qix_alph(qix_alph* a, const char* text);
// key = the text a lookup with normalise set searches for term (term as
// written for a field term); returns key's text, null when no memory. A lookup
// of key without normalising finds what the normalising lookup of term finds.
const char* normalise_term_qix_alph(d_string* key, const char* term);
// A 64-bit hash (FNV-1a) of the bytes of the key normalise_term_qix_alph gives
// for term, computed without building the key; with normalise 0, of term's own
// bytes. Equal keys hash alike.
uint64_t hash_term_key_qix_alph(const char* term, int32_t normalise);
// The text of id, or null when it has none (the buffer stays the alphabet's).
const char* get_term_qix_alph(qix_alph* a, uint32_t id);
// The id of the "stbt-" twin of the term of id ("xybt-x" -> "stbt-x"), found
// without adding or normalising; 100000000 when id has no text or no twin.
uint32_t get_twin_term_id_qix_alph(qix_alph* a, uint32_t id, scratch_pool* pool);
// The id span of a and every alphabet below it: where a's next new id starts.
uint32_t id_span_qix_alph(const qix_alph* a);
// Adds every local term of chained (whose older alphabet is base) into base in
// id order; a serialized base reports "can't append to static alph" (code 0)
// and takes nothing.
void append_chained_qix_alph(qix_alph* base, qix_alph* chained);

// 1 when text is one or more of A-Z and '_' ending with '_', else 0.
uint32_t is_marker_term_qix(const char* text);
// Lower-cases A-Z of s in place, except the bytes after "xybt-" or "stbt-" up
// to the next white-space byte.
void lowercase_except_field_terms(d_string* s);

// ---- .alph files

// Reads the .alph form (count 1, not serialized); null after "Incorrect file
// type" (code 0) when the stream is cut short or inconsistent.
qix_alph* read_qix_alph(FILE* stream);
// Opens, reads and closes (under the index mutex) path; null when it cannot be
// opened or read.
qix_alph* load_qix_alph(const char* path);
// Writes the .alph form on stream.
void write_qix_alph_stream(qix_alph* a, FILE* stream);
// Writes the .alph file at path; "can't write alph file\n" (code 0) and
// nothing written when it cannot be created.
void write_qix_alph(qix_alph* a, const char* path);

// ---- alph_o wrapper (type ALPH_INDEX)

// New alph_o over a; takes a reference on a unless a's owner key is non-zero.
// Null when no memory.
alph_o* wrap_qix_alph(qix_alph* a);
