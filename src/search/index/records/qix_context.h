// Context records: for each unit of an index built with a context level of 2
// or more, its sentences (contexts) as term-id sequences; from level 3 with
// concept annotations, from level 4 with per-term case codes and written forms.
//
// Record (little-endian, in "<prefix>.ctx"; the index keeps per unit the number
// of its first record and per record its byte offset):
//   u32 L, then the vbyte codes of the term ids (L bytes);
//   level > 2: vbyte N, then N triples of vbytes (start delta, span, concept id);
//   level > 3: one vbyte case code per term (0 as stored, 1 first letter upper
//   case, 2 a written form follows), then a NUL-ended form per code 2.
// An annotation's start delta is its term index minus the previous one's (the
// first counts from 0); its span is the number of flattened items it covers
// after its own pair; its concept id is the term id of the concept label.
//
// The flattened form, which concept patterns run over: for each term in order,
// each annotation starting there as a pair of two equal items (mark '1', span,
// concept id), then the term (term mark 1, span 0, term id).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;
struct qix;
struct qix_builder;
struct scratch_pool;

struct qix_context {
  d_string* text;
  uint32_t term_count;
  uint32_t pad12;
  int_array* term_ids;
  int_array* positions;         // filled by the producer
  d_string* term_flags;         // one byte per term, non-zero: a boolean term
  uint32_t level;               // 4 after decoding
  uint32_t hoc;                 // 0 after decoding
  uint32_t annotation_count;
  uint32_t pad52;
  int_array* starts;            // start deltas, as stored
  int_array* spans;             // level1 spans
  int_array* symbols;           // concept ids
  int_array* case_codes;
  d_strings* forms;
  uint32_t form_count;
  uint32_t formatted;           // 1 once the flattened form is built
  d_string* annotation_marks;   // flattened: '1' annotation item, 0 term item
  d_string* term_marks;         // flattened: 1 term item, 0 annotation item
  int_array* flat_spans;
  int_array* flat_ids;
  uint32_t flat_length;
  uint32_t pad140;
};
static_assert(sizeof(qix_context) == 144);
static_assert(offsetof(qix_context, term_count) == 8);
static_assert(offsetof(qix_context, term_ids) == 16);
static_assert(offsetof(qix_context, term_flags) == 32);
static_assert(offsetof(qix_context, level) == 40);
static_assert(offsetof(qix_context, annotation_count) == 48);
static_assert(offsetof(qix_context, starts) == 56);
static_assert(offsetof(qix_context, case_codes) == 80);
static_assert(offsetof(qix_context, forms) == 88);
static_assert(offsetof(qix_context, form_count) == 96);
static_assert(offsetof(qix_context, formatted) == 100);
static_assert(offsetof(qix_context, annotation_marks) == 104);
static_assert(offsetof(qix_context, flat_ids) == 128);
static_assert(offsetof(qix_context, flat_length) == 136);

struct qix_context_cursor {
  uint32_t id;                  // current term or concept id
  uint32_t pad4;
  d_string* scratch;
  uint32_t position;            // running position count
  uint32_t term_flag;
  uint32_t annotation;          // annotation index
  uint32_t item;                // item index
};
static_assert(sizeof(qix_context_cursor) == 32);

// New empty context (lists of 100, flattened form of 500), level 4; null when no memory.
qix_context* new_qix_context(void);
// Frees everything. Nothing for null.
void free_qix_context(qix_context* c);
// Empties terms, positions, flags, annotations, case codes, forms and the
// flattened form; not formatted.
void clear_qix_context(qix_context* c);
// Appends a term (id, case code, written form or null) / an annotation.
// 1, or 0 when no memory.
uint32_t add_term_qix_context(qix_context* c, uint32_t id, uint32_t case_code, const char* form);
uint32_t add_annotation_qix_context(qix_context* c, uint32_t start_delta, uint32_t span, uint32_t symbol);

// Sets out to the record of c for c's level; returns its byte length (0 when no memory).
uint32_t write_qix_context(d_string* out, qix_context* c, qix_builder* builder);
// Decodes the record number (first record of unit) + number of index into c
// and builds the flattened form; 1. 0 with c empty and not formatted when the
// index keeps no annotations ("not enough context level\n") or the record is
// corrupt ("corrupted index\n", or "context corrupted\n" for missing triples).
uint32_t read_qix_context(qix_context* c, uint32_t unit, uint32_t number, qix* index, scratch_pool* holder);
// Decodes the record bytes [record, record + length) into c (as read_qix_context).
uint32_t decode_qix_context(qix_context* c, const uint8_t* record, uint64_t length);
// Builds the flattened form of c's terms and annotations; 1, or 0 when no memory.
uint32_t format_qix_context(qix_context* c);

// A record's terms and annotations read straight from its bytes, for scans
// that need neither a context nor its flattened form: buffers kept from
// record to record, grown as records need. Annotations are those the
// flattened form places (starting before the last term), in order, each as
// (start term, span, concept id); words is room for term_count + 1 ids.
struct qix_context_view {
  uint32_t term_count;
  uint32_t annotation_count;
  uint32_t* term_ids;
  uint32_t* annotations;
  uint32_t* words;
  uint32_t term_room;
  uint32_t annotation_room;
  uint32_t word_room;
};

// An empty view; null when no memory.
qix_context_view* new_qix_context_view(void);
// Frees the view. Nothing for null.
void free_qix_context_view(qix_context_view* v);
// Reads the record as read_qix_context would, into v: 1 when that would
// succeed; 0, with nothing reported, when it would fail (the caller then
// reads the record with read_qix_context, which reports); 100000000 after
// the memory layer's report when no memory.
uint32_t view_qix_context(qix_context_view* v, uint32_t unit, uint32_t number, const qix* index);
// The same over the record bytes [record, record + length).
uint32_t view_record_qix_context(qix_context_view* v, const uint8_t* record, uint64_t length);

// Cursors: terms (id, term flag), then annotation concept ids (flag 0); each
// step raises the position count. Return the id, or 100000000 after the last.
qix_context_cursor* new_qix_context_cursor(void);
void free_qix_context_cursor(qix_context_cursor* k);
void clear_qix_context_cursor(qix_context_cursor* k);
uint32_t first_qix_context_cursor(qix_context_cursor* k, const qix_context* c);
uint32_t next_qix_context_cursor(qix_context_cursor* k, const qix_context* c);
// The same, each term's position taken from the context's positions.
uint32_t first_pos_qix_context_cursor(qix_context_cursor* k, const qix_context* c);
uint32_t next_pos_qix_context_cursor(qix_context_cursor* k, const qix_context* c);

// Appends the surface text: terms separated by one blank, each as stored,
// first letter upper-cased (code 1) or its written form (code 2).
void write_text_qix_context(d_string* out, const qix_context* c, qix* index, scratch_pool* holder);
// Appends the texts of ids (ended by 100000001) separated by one blank.
void write_term_ids_text_qix(d_string* out, const uint32_t* ids, qix* index);
// Appends the surface text and "\n", then per term "/", "SKIP<span>/<label>/"
// per annotation starting there, and the term's surface text, then "\n".
void write_debug_qix_context(d_string* out, const qix_context* c, qix* index, scratch_pool* holder);
