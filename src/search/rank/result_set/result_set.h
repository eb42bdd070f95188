// qix_search_result: the ranked outcome of one index request (or the merge of
// an index set's members), read by hosts through counts, per-rank getters and
// three walks over the texts an entry carries. Getters never read past what is
// stored: a rank or term number beyond it gives 0 or the empty text.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct qix_alerts;
struct ptr_array;
struct int_array;
struct float_array;
struct d_strings;
struct d_string;

struct qix_search_result {
  qix_alerts* alerts;
  int32_t state;          // 0 empty, 1 ranked over one index, 2 merged
  int32_t failed;         // 1 when a remote part could not be read
  uint32_t merge_count;
  uint32_t pad20;
  ptr_array* merge_parts;
  uint32_t entry_count;   // ranks 0 .. entry_count - 1
  uint32_t total;         // hits found, before the window
  int_array* ids;
  int_array* dates;
  int_array* counts;
  int_array* second_values;
  float_array* scores;
  float_array* x;
  float_array* y;
  float_array* z;
  float_array* details[5];
  int_array* flag_counts;
  d_strings* urls;
  d_strings* infos;
  d_strings* bool_texts;
  d_strings* payloads;
  int_array* payload_counts;
  d_strings* concordances;
  uint32_t term_count;
  uint32_t pad204;
  d_strings* term_texts;
  int_array* term_counts;
  int32_t ping_version;   // -1 when the request is no PING
  uint32_t doc_requested;
  d_string* doc_path;
  void* concept_search;   // concept-search record of a CSEARCH request
  int_array* time_buckets;
  int32_t time_mode;
  uint32_t time_bucket_count;
  d_string* reply_text;
  uint32_t reply_ready;
  uint32_t concept_bound;
  int_array* concept_counts;
  uint32_t term_bound;
  uint32_t pad292;
  int_array* concept_term_counts;
  uint32_t global_doc_count;
  uint32_t global_or_count;  // ORs whose frequencies global_docs holds
  int_array* global_docs;
  void* connection;       // remote index being read, none otherwise
};
static_assert(sizeof(qix_search_result) == 328);
static_assert(offsetof(qix_search_result, state) == 8);
static_assert(offsetof(qix_search_result, merge_parts) == 24);
static_assert(offsetof(qix_search_result, entry_count) == 32);
static_assert(offsetof(qix_search_result, ids) == 40);
static_assert(offsetof(qix_search_result, details) == 104);
static_assert(offsetof(qix_search_result, flag_counts) == 144);
static_assert(offsetof(qix_search_result, concordances) == 192);
static_assert(offsetof(qix_search_result, term_count) == 200);
static_assert(offsetof(qix_search_result, ping_version) == 224);
static_assert(offsetof(qix_search_result, time_mode) == 256);
static_assert(offsetof(qix_search_result, concept_term_counts) == 296);
static_assert(offsetof(qix_search_result, connection) == 320);

// A new empty result (ping_version -1, time_mode 2, everything else 0); null when no memory.
qix_search_result* new_qix_search_result(void);
// Frees every member made by new_qix_search_result, then the record. Nothing for null.
void release_qix_search_result(qix_search_result* r);

// The search results below are read from a qix_search_result: one a host
// makes with new_qix_search_result (and frees with free_qix_search_result) and
// fills by running a request with execute_request_qix. (The index handle's
// search_qix_handle fills a qix_result_set instead, read with
// get_documents_qix_result_set.) Texts stay in the result's own storage.

// How many hits (ranked entries, read by rank from 0) the search result r holds: at most
// the number the request asked for, while the total of matching documents may be larger.
// r must not be null.
uint32_t get_count_qix_result_set(const qix_search_result* r);
// The total number of hits of the request that filled the search result r (possibly more
// than the hits returned); 0 for a new result. r must not be null.
uint32_t get_total_qix_result_set(const qix_search_result* r);
// How many query terms the search result r returns (their texts by
// get_term_qix_result_set); 0 for a new result. r must not be null.
uint32_t get_term_count_qix_result_set(const qix_search_result* r);
// The relevance score of the hit at rank in the search result r; 0 at or beyond its hit count.
float get_score_qix_result_set(const qix_search_result* r, uint32_t rank);
// The date (YYYYMMDD) of the hit at rank in the search result r; 0 at or beyond its hit count.
int32_t get_date_qix_result_set(const qix_search_result* r, uint32_t rank);
// The match count recorded for the hit at rank in the search result r; 0 at or beyond its hit count.
int32_t get_matched_count_qix_result_set(const qix_search_result* r, uint32_t rank);
// The URL of the hit at rank in the search result r (held by r); "" at or beyond its hit count.
const char* get_url_qix_result_set(const qix_search_result* r, uint32_t rank);
// The info lines ("name=value") of the hit at rank in the search result r (held by r); "" at
// or beyond its hit count.
const char* get_info_qix_result_set(const qix_search_result* r, uint32_t rank);
// The boolean field values of the hit at rank in the search result r (held by r); "" at or
// beyond its hit count.
const char* get_bool_text_qix_result_set(const qix_search_result* r, uint32_t rank);
// The concordance lines of the hit at rank in the search result r (held by r); "" at or
// beyond its hit count or when none were asked for.
const char* get_concordance_qix_result_set(const qix_search_result* r, uint32_t rank);
// The text of returned query term number term of the search result r (held by r); "" at or
// beyond its term count.
const char* get_term_qix_result_set(const qix_search_result* r, uint32_t term);
// The count the request returned for query term number term of the search result r; 0 at
// or beyond its term count.
int32_t get_term_frequency_qix_result_set(const qix_search_result* r, uint32_t term);

// In-place walks. Start with *cursor at the text and the output pointers null, call
// until 0; each call ends the current piece with a NUL and puts the previous one back,
// so the text is whole again once 0 is returned.
// "name=value" lines ended by newlines: 1 with name and value set, 0 at the end.
int32_t next_info_line_qix(char** cursor, char** name, char** value);
// Walks the boolean text "field:value; field:value; ..." in place, one item per call:
// start with *cursor at the text and *name and *value null. Each call that finds an item
// returns 1 with *name and *value pointing at its NUL-ended field and value inside the
// text (the previous item's bytes put back); at the end it returns 0 with both null, the
// text whole again. No pointer argument may be null.
int32_t next_bool_item_qix(char** cursor, char** name, char** value);
// The text after "ccdline=" of each line that holds it: 1 with line set, 0 at the end.
int32_t next_concordance_line_qix(char** cursor, char** line);
