// vterm: one query term of a request, and the set that owns a request's
// terms. A vterm is a single indexed word (kind 0), a phrase (1), a boolean
// or positional operator over child vterms (2), a range filter (3) or a
// geo-shape filter (4). Every operation is one dispatcher that switches on
// kind; the word, phrase and operator parts are all made with the vterm, so
// that kind may change after construction.
//
// Docs and info records: a doc is the unit of the posting lists; an info
// record owns a contiguous run of docs. Seeks move over docs and report each
// match's info record. 100000000 is none throughout.
//
// A vterm belongs to one request on one thread; the index it reads is shared
// read-only. open_vterm and reset_vterm restore every cursor state; seeks
// allocate nothing.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct qix;
struct qix_query_context;
struct qix_term_filter;
struct qix_auth_set;
struct ptr_array;
struct int_array;
struct pqueue;
struct vterm;
struct vterm_word;
struct vterm_phrase;
struct vterm_range_filter;
struct vterm_shape_filter;

enum : int32_t {
  VTERM_WORD = 0,
  VTERM_PHRASE = 1,
  VTERM_BOOL = 2,
  VTERM_RANGE_FILTER = 3,
  VTERM_GEO_SHAPE_FILTER = 4,
};

// Operator codes of a kind-2 vterm.
enum : uint32_t {
  VTERM_OR = 0,
  VTERM_AND = 1,
  VTERM_NOT = 2,
  VTERM_MIN = 3,
  VTERM_MINOC = 4,
  VTERM_DIST = 5,
  VTERM_NOTDIST = 6,
  VTERM_ORD = 7,
  VTERM_ORDDIST = 8,
  VTERM_START = 9,
  VTERM_END = 10,
  VTERM_SENT = 11,
  VTERM_NOTSENT = 12,
  VTERM_PAR = 13,
  VTERM_NOTPAR = 14,
  VTERM_NOTIN = 15,
};

// A match position. The cursors leave ctx 0; sent is filled only over an
// index built with a context level of 1 or more.
struct vterm_pos {
  uint32_t info;
  uint32_t doc;
  uint32_t ctx;
  uint32_t sent;
  uint32_t pos;
};
static_assert(sizeof(vterm_pos) == 20);
static_assert(offsetof(vterm_pos, doc) == 4);
static_assert(offsetof(vterm_pos, ctx) == 8);
static_assert(offsetof(vterm_pos, sent) == 12);
static_assert(offsetof(vterm_pos, pos) == 16);

// Which members of a request vterm_pos bound a seek: info and doc compare as
// numbers; ctx, sent and pos only while the match stays in the request's doc.
struct vterm_pos_mask {
  uint8_t info;
  uint8_t doc;
  uint8_t ctx;
  uint8_t sent;
  uint8_t pos;
};
static_assert(sizeof(vterm_pos_mask) == 5);
static_assert(offsetof(vterm_pos_mask, pos) == 4);

// The kind-2 part.
struct vterm_bool {
  int32_t forward;           // 1: every operation applies to forward_to
  uint32_t pad4;
  vterm* forward_to;
  uint32_t op;               // VTERM_OR ...
  uint32_t count;            // children
  ptr_array* children;       // vterm*, owned by the set
  uint32_t param;            // n of MIN_n, MINOC_n, DIST_n, ORDDIST_n
  uint32_t last_info;        // where AND last matched at the position level; NOT and MINOC_n: their last answer
  qix_term_filter* chunks;
  pqueue* heap;              // OR merge state: child positions
  uint32_t heap_count;       // 100000000: not yet filled
  int32_t done;              // corrupt postings seen: none until the next start
  int_array* heap_pos;       // five numbers per child
};
static_assert(sizeof(vterm_bool) == 72);
static_assert(offsetof(vterm_bool, forward_to) == 8);
static_assert(offsetof(vterm_bool, op) == 16);
static_assert(offsetof(vterm_bool, count) == 20);
static_assert(offsetof(vterm_bool, children) == 24);
static_assert(offsetof(vterm_bool, param) == 32);
static_assert(offsetof(vterm_bool, last_info) == 36);
static_assert(offsetof(vterm_bool, chunks) == 40);
static_assert(offsetof(vterm_bool, heap) == 48);
static_assert(offsetof(vterm_bool, heap_count) == 56);
static_assert(offsetof(vterm_bool, heap_pos) == 64);

struct vterm {
  uint32_t id;               // index in the owning set
  int32_t group;             // term group number of its hits
  int32_t kind;              // VTERM_WORD ...
  uint32_t pad12;
  vterm_word* term;
  vterm_phrase* phrase;
  vterm_bool* bool_part;
  vterm_range_filter* range_filter;  // kind 3 only, else none
  vterm_shape_filter* shape_filter;  // kind 4 only, else none
  // The authorization sets the word, phrase and operator filters were made
  // with, held here while the filter shares a request's (copy_chunks_vterm):
  // a vterm given back to its set gets them again instead of new ones.
  qix_auth_set* own_auth[3];
};
static_assert(sizeof(vterm) == 80);
static_assert(offsetof(vterm, kind) == 8);
static_assert(offsetof(vterm, term) == 16);
static_assert(offsetof(vterm, phrase) == 24);
static_assert(offsetof(vterm, bool_part) == 32);
static_assert(offsetof(vterm, range_filter) == 40);
static_assert(offsetof(vterm, shape_filter) == 48);
static_assert(offsetof(vterm, own_auth) == 56);

// Entries from count on are null. Vterms that clear_vterm_set gives back wait
// in spare, already in the state of a new vterm, until add_vterm takes them
// again: a warm set makes a request's terms without allocating.
struct vterm_set {
  uint32_t count;
  uint32_t spare_count;      // vterms in spare
  ptr_array* vterms;
  ptr_array* spare;          // vterm*, the last given back taken first
};
static_assert(sizeof(vterm_set) == 24);
static_assert(offsetof(vterm_set, vterms) == 8);
static_assert(offsetof(vterm_set, spare) == 16);

// The scoring options of a request: constant scores, GLOBAL_NB_DOCS and the
// normalised FIELD_WEIGHTS (one weight per field number; a field beyond the
// table weighs 1.0).
struct vterm_score_request {
  uint32_t constant_scores;
  uint32_t global_nb_docs;
  uint32_t field_weight_count;
  uint32_t pad12;
  const double* field_weights;
};
static_assert(sizeof(vterm_score_request) == 24);
static_assert(offsetof(vterm_score_request, field_weights) == 16);

// The terms a query highlights: term ids, each followed by 100000000.
struct vterm_terms {
  uint32_t count;    // terms listed
  uint32_t length;   // entries of ids in use
  int_array* ids;
};
static_assert(sizeof(vterm_terms) == 16);

// ---- set and construction

// A new empty set of query vterms (room for 100 and 100 spares), owner key 0; it owns the
// vterms made in it. No published operation frees it: keep one set per thread for the
// process's life. Null when no memory.
vterm_set* new_vterm_set(void);
// A new vterm numbered with the set's count, appended; kind 0 and term id
// 100000000. A spare vterm is taken first. Null (set unchanged) when no memory.
vterm* add_vterm(vterm_set* set);
// Empties the set: every vterm is reset to the state of a new one and kept as
// a spare (one that cannot be, or finds no room among the spares, is freed);
// the entries are nulled and the count is 0.
void clear_vterm_set(vterm_set* set);
// Frees every vterm, the spares, the arrays and the set. Nothing for null.
void free_vterm_set(vterm_set* set, int32_t owner);
// A vterm with the given id and empty word, phrase and operator parts; null when no memory.
vterm* new_vterm(uint32_t id);
// Frees the parts (never the children of an operator), releases the held
// authorization sets and frees the vterm. Nothing for null.
void free_vterm(vterm* v, int32_t owner);
// Sets both words to 0.
void clear_word_pair(uint64_t* words);
// A new kind-2 vterm with the operator and parameter, appended to the
// parent's children when a parent is given. Null when no memory.
vterm* add_bool_vterm(vterm_set* set, uint32_t op, uint32_t param, vterm* parent);
// Appends child to parent's operator part; 1, or 0 when no memory.
uint32_t add_child_vterm(vterm* parent, vterm* child);

// ---- dispatchers (index: the index or sub-index searched; bypass non-zero:
// the document filter accepts every doc; context: the request's execution context)

void open_vterm(vterm* v, qix* index, qix_query_context* context);
void reset_vterm(vterm* v, qix* index, qix_query_context* context);
uint32_t next_doc_vterm(uint32_t* info, vterm* v, qix* index, uint32_t doc, uint32_t bypass, qix_query_context* context);
uint32_t next_pos_vterm(vterm_pos* out, vterm* v, qix* index, const vterm_pos* request, const vterm_pos_mask* mask,
                        uint32_t bypass, qix_query_context* context);
uint32_t first_doc_from_date_vterm(uint32_t* info, vterm* v, qix* index, uint32_t date, uint32_t bypass,
                                   qix_query_context* context);
uint32_t next_doc_from_date_vterm(uint32_t* info, vterm* v, qix* index, uint32_t date, uint32_t bypass,
                                  qix_query_context* context);
uint32_t prev_doc_vterm(uint32_t* info, vterm* v, qix* index, uint32_t doc, uint32_t bypass, qix_query_context* context);
uint32_t prev_doc_to_date_vterm(uint32_t* info, vterm* v, qix* index, uint32_t date, uint32_t bypass,
                                qix_query_context* context);
uint32_t prev_pos_vterm(vterm_pos* out, vterm* v, qix* index, const vterm_pos* request, const vterm_pos_mask* mask,
                        uint32_t bypass, qix_query_context* context);
uint32_t prev_pos_to_date_vterm(vterm_pos* out, vterm* v, qix* index, uint32_t date, uint32_t bypass,
                                qix_query_context* context);
void score_vterm(double* out, vterm* v, uint32_t doc, uint32_t doc_freq, const vterm_score_request* request, qix* index);
uint32_t count_at_doc_vterm(vterm* v, uint32_t doc);
uint32_t estimate_vterm(vterm* v, qix* index);
uint64_t get_read_offset_vterm(vterm* v);
uint32_t get_start_offset_vterm(uint32_t* info, uint64_t* offset, vterm* v, qix* index);
uint32_t get_end_offset_vterm(uint32_t n, uint64_t* offset, vterm* v, qix* index);
qix_term_filter* get_chunks_vterm(vterm* v);
void copy_chunks_vterm(vterm* v, const qix_term_filter* source);
void add_chunk_vterm(vterm* v, uint32_t chunk);
void set_chunk_vterm(vterm* v, uint32_t chunk);
void collect_terms_vterm(vterm* v, vterm_terms* terms);

// ---- the kind-2 part

vterm_bool* new_vterm_bool(void);
void free_vterm_bool(vterm_bool* b, int32_t owner);
// Puts every member but the filter record back to new_vterm_bool's values,
// keeping the arrays' and the heap's room (the vterm renews the filter).
void renew_vterm_bool(vterm_bool* b);
// The kind-2 document-level operations; the position seeks are in vterm_bool_pos.h.
void open_vterm_bool(vterm_bool* b, qix* index, qix_query_context* context);
void reset_vterm_bool(vterm_bool* b, qix* index, qix_query_context* context);
uint32_t prev_doc_vterm_bool(uint32_t* info, vterm_bool* b, qix* index, uint32_t doc, uint32_t bypass,
                             qix_query_context* context);
uint32_t next_doc_from_date_vterm_bool(uint32_t* info, vterm_bool* b, qix* index, uint32_t date, uint32_t bypass,
                                       qix_query_context* context);
uint32_t prev_doc_to_date_vterm_bool(uint32_t* info, vterm_bool* b, qix* index, uint32_t date, uint32_t bypass,
                                     qix_query_context* context);
uint32_t estimate_vterm_bool(vterm_bool* b, qix* index);
void score_vterm_bool(double* out, vterm_bool* b, uint32_t doc, uint32_t doc_freq,
                      const vterm_score_request* request, qix* index);

// ---- index numbering shared by the kinds

// The info record of doc (doc below the doc count).
uint32_t info_of_doc_vterm(qix* index, uint32_t doc);
// The last doc of info record g (below the info count).
uint32_t last_doc_of_info_vterm(qix* index, uint32_t g);
// The bound of a backward dated search: the last doc of the last info record
// dated (non-zero) at or before date, record 0 included; 100000000 when none.
uint32_t date_bound_vterm(qix* index, uint32_t date, uint32_t* info);
// The last doc a backward position seek may report for request under mask:
// the request's doc, else the last doc of its info record, else 100000000.
uint32_t backward_doc_bound_vterm(qix* index, const vterm_pos* request, const vterm_pos_mask* mask);
// The first info record dated (non-zero) at or after date; 100000000 when none.
uint32_t first_info_from_date_vterm(qix* index, uint32_t date);
