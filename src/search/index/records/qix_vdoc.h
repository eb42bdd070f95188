// Virtual document set: one document already cut into fields and tokens by
// the host, one token buffer per field of the index's field configuration,
// read by the builder through the virtual-document collection.
//
// A token record is 16 bytes: u32 position, u32 kind (1 a word added by the
// token operations, 0 a field term), u32 sentence, u32 offset of its text in
// the buffer's NUL-separated token texts.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct coll_context;
struct d_string;
struct d_strings;
struct doc_collection;
struct hash_string;
struct qix_alph;

constexpr uint32_t QIX_VDOC_COLLECTION = 894307342;

struct qix_vdoc_token {
  uint32_t position;
  uint32_t kind;
  uint32_t sentence;
  uint32_t text;
};
static_assert(sizeof(qix_vdoc_token) == 16);

struct qix_vdoc_field {
  d_string* texts;        // NUL-ended token texts
  uint32_t text_bytes;
  uint32_t token_count;
  d_string* records;      // token_count qix_vdoc_token records
  d_string* raw;          // word tokens joined, rebuilt on demand
  uint32_t cursor;        // next token the collection reads
  uint32_t pad;
};
static_assert(sizeof(qix_vdoc_field) == 40);
static_assert(offsetof(qix_vdoc_field, records) == 16);

struct qix_vdoc_set {
  uint32_t refcount;      // additional holders
  uint32_t field_count;
  qix_vdoc_field** fields;
  d_string* url;
  d_string* info;
  uint32_t date;          // 0 after clear
  uint32_t to_date;       // 100000000 after clear
  uint32_t sort;
  float x, y, z;
  uint32_t current;       // the field the collection reads
  uint32_t bool_count;
  hash_string* field_index;  // field name -> number
  d_strings* bool_terms;     // recorded by the whole-value operations
  qix_alph* alph;            // the index alphabet, set by the builder
};
static_assert(sizeof(qix_vdoc_set) == 88);

// A document set with one empty token buffer per field of the configuration; null when no memory.
qix_vdoc_set* new_qix_vdoc_set(coll_context* fields);
// Releases the virtual document set s: when other holders still hold it (a count over 0)
// the count drops by one; else the set is freed with its fields, URL, info and boolean
// terms. owner is not read. Nothing for null.
void free_qix_vdoc_set(qix_vdoc_set* s, int32_t owner);
// Empties the virtual document set s for its next document: every field's tokens, the URL,
// the info text and the boolean terms go; date 0, to-date 100000000 (none). The fields
// themselves stay. s must not be null.
void clear_qix_vdoc_set(qix_vdoc_set* s);
// A new, empty token buffer for one field of a virtual document, filled with
// add_text_qix_vdoc_field and copied into a document set with copy_field_qix_vdoc_set;
// free it with free_qix_vdoc_field. Null when no memory (reported by the memory layer).
qix_vdoc_field* new_qix_vdoc_field(void);
// Frees the virtual-document token buffer with its token texts and records;
// nothing for null. Only for a buffer the caller made: a document set frees
// its own field buffers.
void free_qix_vdoc_field(qix_vdoc_field* f);
// Removes every token of the virtual-document token buffer f (texts and records); its
// memory is kept for reuse. f must not be null.
void clear_qix_vdoc_field(qix_vdoc_field* f);

// Appends to the virtual-document token buffer f a token with a copy of text, at
// position (its word number in the field), kind (1 a word, 0 a field term) and sentence
// (its sentence number). Returns the stored copy of text, owned by f and valid until f
// grows or is cleared; null when no memory or the texts would pass 4 GiB. f and text must
// not be null.
const char* add_text_qix_vdoc_field(qix_vdoc_field* f, uint32_t position, uint32_t kind, uint32_t sentence,
                                    const char* text);
// The token record k of f.
qix_vdoc_token* token_qix_vdoc_field(qix_vdoc_field* f, uint32_t k);
const char* token_text_qix_vdoc_field(qix_vdoc_field* f, uint32_t k);
// Field i becomes a copy of source; 1, or 0 for a field number out of range or no memory.
int32_t copy_field_qix_vdoc_set(qix_vdoc_set* s, uint32_t i, qix_vdoc_field* source);

// Appends the word text to the field named field of the document set, at the
// position after its last token, in its last token's sentence (position 0, sentence 0
// for a first token). 1 when added; 0 with "invalid field name\n" (code 0) for
// an unknown or null field name, 0 for a null text or when no memory.
int32_t add_token_next_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* text);
// Appends the word text to the field named field of the document set at the
// position and sentence of its last token (an alternative form of that word;
// position 0, sentence 0 for a first token). 1 when added; 0 with "invalid
// field name\n" (code 0) for an unknown or null field name, 0 for a null text
// or when no memory.
int32_t add_token_same_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* text);
// Appends the word text to the field named field of the document set as the
// start of a new sentence: position 0, the sentence after its last token's
// (sentence 0 for a first token). 1 when added; 0 with "invalid field
// name\n" (code 0) for an unknown or null field name, 0 for a null text or when
// no memory.
int32_t add_token_next_sentence_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* text);
// Appends text to the field named field of the document set as a token with
// the given position, sentence and kind (1 a word, 0 a field term). With whole
// nonzero the token is the field term "stbt-<field>-" and text trimmed of
// blanks, and the value's boolean field term is recorded among the set's
// boolean terms.
// 1 when added; 0 with "invalid field name\n" (code 0) for an unknown or null
// field name, 0 for a null text or when no memory.
int32_t add_field_text_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* text, uint32_t position,
                                    uint32_t sentence, uint32_t kind, uint32_t whole);
// Records the boolean field term of the info line field=value among the
// set's boolean terms and, when the document set has a field named field,
// appends the field term "stbt-<field>-" and value trimmed of blanks to it
// (position, sentence and kind 0). 1 when the term went into a field; 0 when
// no field has that name, field or value is null, or no memory.
int32_t add_info_line_qix_vdoc_set(qix_vdoc_set* s, const char* field, const char* value);
// Appends the recorded boolean field terms to the first field holding tokens.
void add_info_qix_vdoc_set(qix_vdoc_set* s);
// The first field holding tokens, 0 when none.
uint32_t first_nonempty_field_qix(qix_vdoc_set* s);
// Token order: ascending position; at equal positions a word on the left
// comes first, a non-word before a word goes after it, two non-words stay.
int32_t compare_qix_vdoc_tokens(const void* a, const void* b);
// Sorts the token records in that order (stable).
void sort_qix_vdoc_field(qix_vdoc_field* f);

// Sets the URL of the document set's document to a copy of url (null stores
// ""). Unchanged when memory runs out.
void set_url_qix_vdoc_set(qix_vdoc_set* s, const char* url);
// Sets the info text kept with the document set's document to a copy of info
// (null stores ""). Unchanged when memory runs out.
void set_info_qix_vdoc_set(qix_vdoc_set* s, const char* info);
// Sets the end date (to-date value the index keeps for date-range searches) of the
// document of the virtual document set s; 100000000 means none, the value after a clear.
// s must not be null.
void set_to_date_qix_vdoc_set(qix_vdoc_set* s, uint32_t date);
// Sets the sort value of the document in the virtual document set s: the integer the index
// orders the document by when results are sorted by the int sorter. s must not be null.
void set_sort_qix_vdoc_set(qix_vdoc_set* s, uint32_t value);
// Sets the x coordinate the index keeps for the document of the virtual document set s
// (used by searches near a location). s must not be null.
void set_x_qix_vdoc_set(qix_vdoc_set* s, float v);
// Sets the y coordinate the index keeps for the document of the virtual document set s
// (used by searches near a location). s must not be null.
void set_y_qix_vdoc_set(qix_vdoc_set* s, float v);
// Sets the z coordinate the index keeps for the document of the virtual document set s
// (used by searches near a location). s must not be null.
void set_z_qix_vdoc_set(qix_vdoc_set* s, float v);

// A new virtual-document collection with no document set attached, released
// through its release slot; null when no memory.
doc_collection* new_qix_vdoc_collection(void);
// A new virtual-document collection that gives the builder the document of
// the set s, holding one more reference to s (released with the collection);
// null when no memory.
doc_collection* new_qix_vdoc_collection_with_data(qix_vdoc_set* s);
