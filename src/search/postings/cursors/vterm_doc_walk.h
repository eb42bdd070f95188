// vterm_doc_walk: the info records that a word, or an AND of words, matches
// over a loaded index, listed and counted in one tight walk. A search that
// needs nothing of a matching record but its id (no key, no score, no
// positions) takes it in place of asking next_doc_vterm record by record.
#pragma once
#include <stdint.h>

struct qix;
struct qix_query_context;
struct vterm;

// Walks the info records that v matches from doc on (a record's first doc),
// the records next_doc_vterm would give one by one without bypass, in
// ascending order: the first `want` record ids go to ids (their number to
// *listed) and every record found adds one to *found. Only a word or an AND
// of at most 16 words qualifies, over a loaded index, each word's filter
// checking nothing and its cursor not past doc: otherwise 100000000, nothing
// moved. Returns the doc where next_doc_vterm goes on: the doc count when the
// walk is over, else the first doc of the record at which the walk met
// something only the reporting seeks handle (corrupt postings, a doc without
// a record), every match before it listed and counted. Reports nothing and
// allocates nothing.
uint32_t walk_docs_vterm(uint32_t* found, uint32_t* ids, uint32_t* listed, uint32_t want, vterm* v, qix* index,
                         uint32_t doc, qix_query_context* context);
