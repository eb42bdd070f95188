// vterm_phrase: the kind-1 part of a vterm, a cursor over a phrase: two or
// more indexed words at consecutive positions of one doc. Each word has its
// own reading state over its posting list (the steps of posting_reader.h);
// the phrase cursor aligns all words on one doc, then looks for the words at
// p, p + 1, ... inside it. Occurrences are decoded only in docs where every
// word occurs.
//
// Over an index being built, all words' postings are copied at each start
// into one buffer that the phrase reuses. A phrase with a word absent from the
// index, with no docs, or touched by the patch matches nothing.
//
// Corrupt posting data is reported through the index-fatal helper; when the
// handler returns, the phrase is done and every later seek gives 100000000
// until its next start.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/postings/test_layout/posting_reader.h"
#include "search/postings/cursors/vterm.h"

struct d_string;

struct vterm_phrase {
  uint32_t count;            // terms of the phrase
  int32_t done;              // no match possible (or ended): every seek gives 100000000
  int_array* term_ids;       // in phrase order; 100000000 for a word not in the alphabet
  qix_term_filter* chunks;   // the document filter state
  int_array* offsets;        // offset of term i inside the phrase (i)
  int_array* fts;            // doc count of each term
  d_string* own_postings;    // while building: every term's postings, one after another
  posting_state* reads;      // term i's reading state; reads[0].prev_doc 100000000 once ended
  uint32_t read_capacity;    // states allocated
  uint32_t pad60;
};
static_assert(sizeof(vterm_phrase) == 64);
static_assert(offsetof(vterm_phrase, done) == 4);
static_assert(offsetof(vterm_phrase, term_ids) == 8);
static_assert(offsetof(vterm_phrase, chunks) == 16);
static_assert(offsetof(vterm_phrase, offsets) == 24);
static_assert(offsetof(vterm_phrase, fts) == 32);
static_assert(offsetof(vterm_phrase, own_postings) == 40);
static_assert(offsetof(vterm_phrase, reads) == 48);
static_assert(offsetof(vterm_phrase, read_capacity) == 56);

// An empty phrase (arrays of capacity 100, a new filter record, a 100-byte
// buffer); null when no memory.
vterm_phrase* new_vterm_phrase(void);
// Frees every array, the filter record, the buffer and the part. Nothing for null.
void free_vterm_phrase(vterm_phrase* p, int32_t owner);
// Puts every member but the filter record back to new_vterm_phrase's values,
// keeping the arrays', the buffer's and the reading states' room (the vterm
// renews the filter).
void renew_vterm_phrase(vterm_phrase* p);
// Tokenizes the phrase text with the tokenizer of the context's index and
// appends the id of every word (100000000 for a word not in the alphabet,
// which is never added to). The text is lower-cased except field terms;
// "{...}" is one term taken as written; a backslash copies the next
// character literally. Returns 1.
uint32_t init_text_vterm_phrase(vterm_phrase* p, const char* text, qix_query_context* context, struct qix_alph* alph);
// As init_text_vterm_phrase of text with A-Z lower-cased, for a text that
// holds no backslash and no brace (a plain query word), without copying it
// twice. Returns 1.
uint32_t init_lowered_text_vterm_phrase(vterm_phrase* p, const char* text, qix_query_context* context,
                                        struct qix_alph* alph);
// A state for tok: the one the context's scratch pool keeps for the words of
// its requests when tok makes plain states and that one is free, else a new
// one; null without tok or memory. Given back with give_back_state_vterm_phrase.
struct tkzo_state* take_state_vterm_phrase(struct tokenizer_o* tok, struct scratch_pool* pool);
void give_back_state_vterm_phrase(struct tokenizer_o* tok, struct tkzo_state* state, struct scratch_pool* pool);

// Forward and backward starts over the index (loaded or being built). The
// reading states are allocated here when the phrase grew; no seek allocates.
void open_vterm_phrase(vterm_phrase* p, qix* index, qix_query_context* context);
void reset_vterm_phrase(vterm_phrase* p, qix* index, qix_query_context* context);
// Moves term i forward to its first doc at or after the bound of r and m
// (and with m.sent or m.pos, to its first occurrence at or after r's
// sentence and position in the request's doc, going on to later docs when
// it has none). r and m may be changed. The term's doc, or 100000000: the
// phrase has ended.
uint32_t advance_term_vterm_phrase(vterm_phrase* p, qix* index, uint32_t i, vterm_pos* r, vterm_pos_mask* m);
// The first phrase at or after the request (the position bound holds in the
// request's doc only); the result is its doc, out its info record, doc and
// position (sent: the first word's sentence number with m.sent).
uint32_t next_pos_vterm_phrase(vterm_pos* out, vterm_phrase* p, qix* index, const vterm_pos* request,
                               const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
// The first doc with the phrase in the first info record dated at or after date, or later.
uint32_t next_doc_from_date_vterm_phrase(uint32_t* info, vterm_phrase* p, qix* index, uint32_t date, uint32_t bypass,
                                         qix_query_context* context);
// The last doc at or before doc with the phrase.
uint32_t prev_doc_vterm_phrase(uint32_t* info, vterm_phrase* p, qix* index, uint32_t doc, uint32_t bypass,
                               qix_query_context* context);
// The last doc with the phrase in the last info record dated at or before date, or earlier.
uint32_t prev_doc_to_date_vterm_phrase(uint32_t* info, vterm_phrase* p, qix* index, uint32_t date, uint32_t bypass,
                                       qix_query_context* context);
// The last phrase at or before the request: in the request's doc the last
// one starting at or before the request position, in earlier docs their last.
uint32_t prev_pos_vterm_phrase(vterm_pos* out, vterm_phrase* p, qix* index, const vterm_pos* request,
                               const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
// idf x idf x the smallest tf of the words after the first; idf from the
// global doc count g when given, else from the index's counts.
void score_vterm_phrase(double* out, vterm_phrase* p, uint32_t doc, uint32_t doc_freq,
                        const vterm_score_request* request, qix* index);
// 1 when every word stands on doc at positions forming the phrase (or the phrase has no word).
uint32_t count_at_doc_vterm_phrase(vterm_phrase* p, uint32_t doc);
// The first word's doc count.
uint32_t estimate_vterm_phrase(vterm_phrase* p, qix* index);
// The first word's read offset.
uint64_t get_read_offset_vterm_phrase(vterm_phrase* p);
// 0; *offset = the first word's list end.
uint32_t get_start_offset_vterm_phrase(uint32_t* info, uint64_t* offset, vterm_phrase* p, qix* index);
// 0; *offset = the first word's list start.
uint32_t get_end_offset_vterm_phrase(uint32_t n, uint64_t* offset, vterm_phrase* p, qix* index);
// The document filter record; copy: make it a copy of source (nothing for null).
qix_term_filter* get_chunks_vterm_phrase(vterm_phrase* p);
void copy_chunks_vterm_phrase(vterm_phrase* p, const qix_term_filter* source);
// With every word in the alphabet: appends the ids, then 100000000, and counts one term.
void collect_terms_vterm_phrase(vterm_phrase* p, vterm_terms* terms);
