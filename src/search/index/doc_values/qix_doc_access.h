// Per-document values of an index, read the same way whether the index is
// being built (its builder member holds the tables) or loaded or mapped (its
// document table does).
//
// Units (virtual documents) are what postings count; a document is a run of
// consecutive units. Table A of a unit is its document, table B its field.
// A document's payload is its authorization data: a count (its type word),
// then the bytes at its offset.
//
// Document numbers are not checked: callers pass numbers below the count.
// Readers only: a builder index must not be read while documents are added.
#pragma once
#include <stdint.h>

struct qix;
struct qix_auth_set;
struct d_string;
struct int_array;
struct qix_query_context;

// The index tokenizer; a set answers for its first member (nested sets
// followed down), a set without members with its own.
struct tokenizer_o* get_tokenizer_qix(qix* index);
// Unit and document counts.
uint32_t get_vdoc_count_qix(qix* index);
uint32_t get_doc_count_qix(qix* index);
// Per-document dates and first units; per-unit table B (fields); table A
// (document) of one unit.
const uint32_t* get_doc_dates_qix(qix* index);
const uint32_t* get_doc_first_vdocs_qix(qix* index);
const uint32_t* get_vdoc_table_b_qix(qix* index);
uint32_t get_vdoc_table_a_qix(qix* index, uint32_t vdoc);
// Per-document coordinate tables, or null when the index has none.
const float* get_doc_x_coords_qix(qix* index);
const float* get_doc_y_coords_qix(qix* index);
const float* get_doc_z_coords_qix(qix* index);
// The count of doc's boolean term ids; *ids points at the first when the
// count is not 0 (left unchanged otherwise).
uint32_t get_doc_bool_terms_qix(qix* index, uint32_t doc, const uint32_t** ids);
// doc's payload bytes with its payload count in *count; null (count 0) when
// the index keeps no payload.
const char* get_doc_payload_qix(qix* index, uint32_t doc, uint32_t* count);
// 1 when the index keeps per-document payload; a set answers for its first
// member, an empty set 0; a remote index reports "not supported mode" (code
// 0) and gives 0.
uint32_t has_doc_access_data_qix(qix* index);
// 1 when the requesting user may see doc: a document without payload is
// visible; otherwise the request's authorization part (auth) decides.
int32_t check_doc_access_qix(const qix_auth_set* auth, uint32_t doc, qix* index);
// The URL and the whole info text of doc.
const char* get_doc_url_qix(qix* index, uint32_t doc);
const char* get_doc_text_qix(qix* index, uint32_t doc);
// out = doc's info lines, each with its line feed, up to the first line
// starting '.'; returns out's text.
const char* get_doc_info_qix(d_string* out, qix* index, uint32_t doc);
// The lines get_doc_info_qix copies, in place in the index's info text: their
// first byte and, in *length, their bytes; null for a document out of range.
const char* find_doc_info_qix(qix* index, uint32_t doc, uint64_t* length);
// out = the rest of the first info-text line of doc starting with name (one
// '=' after the name skipped), empty when none; returns out's text.
const char* get_doc_info_field_qix(d_string* out, qix* index, uint32_t doc, const char* name);
// The value get_doc_info_field_qix copies, in place in the index's info text:
// its first byte and, in *length, its bytes; null when no line starts with name.
const char* find_doc_info_field_qix(qix* index, uint32_t doc, const char* name, uint64_t* length);
// The index flag word; a set answers for its first member, an empty set with
// its own word; 0 for null.
uint32_t get_index_flag_qix(qix* index);
// out = doc's boolean term ids as the index patch leaves them (stored ones
// the patch removes dropped, those it adds to doc appended), ascending;
// returns their count.
uint32_t get_doc_bool_terms_patched_qix(int_array* out, qix* index, uint32_t doc);
// Recomputes the date summary of a loaded index: earliest and latest date
// (second dates included when kept) and the first unit whose document's date
// falls below its predecessor's (the unit count when none does).
void update_date_summary_qix(qix* index);
// Order of boolean-update entries (document, term id), both unsigned: -1 or 1;
// equal entries report "update boolean contains duplicated entries\n" (code
// 0) and give 0.
int32_t compare_bool_update_entries_qix(const void* a, const void* b);
// out = query with each word the index's query speller corrects replaced by
// its first suggestion; 1 when a word was replaced, else 0 (out = query).
// request keeps the speller's work objects (made on first use).
int32_t correct_query_spelling_qix(d_string* out, const char* query, qix* index, qix_query_context* request);
