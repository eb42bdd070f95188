// Concordance: keyword-in-context lines of one hit document, each occurrence
// of a query phrase (a boolean-display group of the search query) set
// between "<b>" and "</b>", and a document's boolean terms as text.
//
// Display mode 1 cuts lines out of the field lines of the document's info
// text, counting context in words; mode 2 decodes the document's field units
// from the index's Huffman-coded concordance file and cuts lines by a width
// in bytes. Lines are always cut from the text as stored, never from its
// lower-cased copy. Any number of threads may build concordances at once,
// each with its own query context; only reading the concordance file is
// serialised, by one process-wide lock.
#pragma once
#include <stdint.h>

struct d_string;
struct qix;
struct qix_ccd;
struct qix_search_query;
struct qix_query_context;

// out = the concordance lines of doc by the query's display mode; returns
// out's length, 0 when no line was written (out empty). Mode 1 writes
// " ... " before every line and once at the end; mode 2 writes "ccdline="
// before and "\n" after every line, then " ... ". Other modes write nothing.
uint32_t get_concordance_qix_concordance_2(d_string* out, uint32_t doc, qix* index, qix_search_query* q,
                                           qix_query_context* context);
// out = "field:value; " for each boolean term of doc in id order (through the
// index patch when there is one). A term without text is index corruption:
// reported ("index is corrupt\n"), out empty, 0; so is running out of memory.
// Else 1.
uint32_t get_doc_bool_terms_text_qix(d_string* out, qix* index, uint32_t doc);
// Initialises the concordance file lock; run once, by the first file read.
void init_qix_concordance_lock(void);

// out = the text of unit u decoded from ccd: only the unit's own bytes (up to
// the next unit's offset or the file's size) are read, decoding stops at byte
// 0, at the last whole code or at bits that form no code. read_buffer holds
// the coded bytes of a unit read from the file. Returns out's length; when
// memory runs out, 0 (out empty) and *no_memory (when given) set to 1.
uint32_t decode_unit_qix_ccd(d_string* out, d_string* read_buffer, const qix_ccd* ccd, uint32_t u,
                             int32_t* no_memory);
