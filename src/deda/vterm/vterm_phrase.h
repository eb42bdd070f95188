// vterm_phrase: the kind-1 part of a vterm, a cursor over the terms of a
// phrase. The record and its chunk operations are complete here; the phrase
// cursor's seeks, score and counts answer as for a kind with no
// implementation (none, 0, unchanged) until the phrase cursor lands.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "deda/vterm/vterm.h"

struct vterm_phrase {
  uint32_t count;            // terms of the phrase
  uint32_t pad4;
  int_array* term_ids;
  qix_term_filter* chunks;   // the document filter state
};
static_assert(sizeof(vterm_phrase) == 24);
static_assert(offsetof(vterm_phrase, term_ids) == 8);
static_assert(offsetof(vterm_phrase, chunks) == 16);

// An empty phrase with a new filter record; null when no memory.
vterm_phrase* new_vterm_phrase(void);
// Frees the term list, the filter record and the part. Nothing for null.
void free_vterm_phrase(vterm_phrase* p, int32_t owner);
// Tokenizes the phrase text with the context's tokenizer and appends the id of
// every word (100000000 for a word not in the alphabet, which is never added
// to). "{...}" is one term taken as written; a backslash copies the next
// character literally. Returns 1.
uint32_t init_text_vterm_phrase(vterm_phrase* p, const char* text, qix_query_context* context, struct qix_alph* alph);
void open_vterm_phrase(vterm_phrase* p, qix* index, qix_query_context* context);
void reset_vterm_phrase(vterm_phrase* p, qix* index, qix_query_context* context);
uint32_t next_pos_vterm_phrase(vterm_pos* out, vterm_phrase* p, qix* index, const vterm_pos* request,
                               const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
uint32_t next_doc_from_date_vterm_phrase(uint32_t* info, vterm_phrase* p, qix* index, uint32_t date, uint32_t bypass,
                                         qix_query_context* context);
uint32_t prev_doc_vterm_phrase(uint32_t* info, vterm_phrase* p, qix* index, uint32_t doc, uint32_t bypass,
                               qix_query_context* context);
uint32_t prev_doc_to_date_vterm_phrase(uint32_t* info, vterm_phrase* p, qix* index, uint32_t date, uint32_t bypass,
                                       qix_query_context* context);
uint32_t prev_pos_vterm_phrase(vterm_pos* out, vterm_phrase* p, qix* index, const vterm_pos* request,
                               const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
void score_vterm_phrase(double* out, vterm_phrase* p, uint32_t doc, uint32_t doc_freq,
                        const vterm_score_request* request, qix* index);
uint32_t count_at_doc_vterm_phrase(vterm_phrase* p, uint32_t doc);
uint32_t estimate_vterm_phrase(vterm_phrase* p, qix* index);
uint64_t get_read_offset_vterm_phrase(vterm_phrase* p);
uint32_t get_start_offset_vterm_phrase(uint32_t* info, uint64_t* offset, vterm_phrase* p, qix* index);
uint32_t get_end_offset_vterm_phrase(uint32_t n, uint64_t* offset, vterm_phrase* p, qix* index);
void collect_terms_vterm_phrase(vterm_phrase* p, vterm_terms* terms);
