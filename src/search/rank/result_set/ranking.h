// Ranking of one index's hits into a result (sort_results_qix) and the merge of
// an index set's member results into one (the merge kernels below).
//
// Both keep only the best TO + 1 entries in a bounded priority queue. Every key
// record of one ranking lives in one buffer sized before the first push, laid
// out in hit (or merge) order, so the record address doubles as the tie-break:
// on equal keys the earlier hit ranks first. Integer keys compare unsigned;
// floats are equal within 0.00001; texts compare bytewise, a proper prefix first
// in ascending order.
//
// The queue and the key buffers belong to the query context (its sort state,
// made on first use) and are reused from request to request; one context serves
// one request at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct pqueue;
struct int_array;
struct d_string;
struct d_strings;
struct qix;
struct qix_query_context;
struct qix_result_list;
struct qix_search_query;
struct qix_search_result;
struct sortexpr_hits;
struct hash_string;

// Sort methods the engine names in code.
enum : uint32_t { SORT_PLANAR_DISTANCE = 21, SORT_CONCATENATE = 24, SORT_GREAT_CIRCLE = 26, SORT_EXPRESSION = 27 };

// The ranking's work objects, kept in the query context's sort_state member.
struct qix_sort_state {
  pqueue* queue;
  d_string* keys;               // every key record of the current ranking
  int_array* merge_parts;       // each part's first merge position, then the total
  int_array* merge_entries;     // spare
  d_string* field;              // scratch texts
  d_string* text;
  d_strings* spare_term_texts;  // lists a term regrouping gave back
  int_array* spare_term_counts;
  sortexpr_hits* expr_hits;     // accessors of the SORT 27 comparison
  hash_string* names;           // term texts (number 0) and field groups (number 1) of a term merge
};
static_assert(sizeof(qix_sort_state) == 80);
static_assert(offsetof(qix_sort_state, keys) == 8);
static_assert(offsetof(qix_sort_state, field) == 32);
static_assert(offsetof(qix_sort_state, spare_term_counts) == 56);

// A new sort state; null when no memory.
qix_sort_state* new_qix_sort_state(void);
// Frees the state and everything it holds. Nothing for null.
void free_qix_sort_state(qix_sort_state* s);
// The context's sort state, made on first use; null (reported) when no memory.
qix_sort_state* get_sort_state_qix(qix_query_context* context);

// Ranks the hits by the query's SORT and fills r with the best TO + 1, best
// first (state 1). Methods 5, 24, 25 and above 27 leave r untouched. Methods 21
// and 26 without coordinate tables or LOC_X/LOC_Y report "ERROR CODE 43897560:
// this sort method is not supported for the index" (code 0) and leave an
// empty window (entry_count 0, state 0).
void sort_results_qix(qix_search_result* r, qix_result_list* hits, qix_search_query* q, qix* index,
                      qix_query_context* context);
// Pops the ranked hits out of the context's queue into r (ranks, values, texts);
// state 1.
void fill_result_set_qix(qix_search_result* r, qix_result_list* hits, qix_search_query* q, qix* index,
                         qix_query_context* context);
// The three kernels that build their own key records: info text (methods 8, 9),
// info text then date (12, 13), count, date, score (14, 15).
void rank_by_info_text_qix(qix_search_result* r, qix_result_list* hits, qix_search_query* q, qix* index,
                           qix_query_context* context);
void rank_by_info_text_and_date_qix(qix_search_result* r, qix_result_list* hits, qix_search_query* q, qix* index,
                                    qix_query_context* context);
void rank_by_count_date_score_qix(qix_search_result* r, qix_result_list* hits, qix_search_query* q, qix* index,
                                  qix_query_context* context);

// ---- merge of an index set's member results

// Appends every part in state 1 or 2 to merged's parts (in order; a merged part
// counts too, so nested sets merge bottom-up), takes any part's failed flag,
// and sets merged's state to 2.
void collect_sub_results_qix(qix_search_result* merged, qix_search_result** parts, uint32_t count);
// The first part's MAPPING alert, and the parts' returned terms summed by text
// (regrouped by field group, MAXBLN per group, when two or more parts returned
// terms).
void merge_alerts_and_terms_qix(qix_search_result* merged, qix_search_query* q, qix* index_set,
                                qix_query_context* context);
// Ranks every entry of the gathered parts by the query's SORT and copies the best
// TO + 1 (SORT 24 concatenates). Methods 5 and above 27 merge nothing.
void merge_results_qix(qix_search_result* merged, qix_search_query* q, qix* index_set, qix_query_context* context);
// Pops the ranked merge positions into merged, copying each from its part.
void fill_merged_result_set_qix(qix_search_result* merged, qix_search_query* q, qix* index_set,
                                qix_query_context* context);
// Every entry of every part in order, cut at TO + 1; the totals summed.
void concatenate_results_qix(qix_search_result* merged, qix_search_query* q, qix* index_set,
                             qix_query_context* context);
// out = the value of the first line of entry's info text that starts with name
// (one '=' after it skipped), empty when none; returns out's text.
const char* get_info_field_of_entry_qix(d_string* out, const qix_search_result* r, uint32_t entry,
                                        const char* name);

// ---- time sampling

// The bucket of a YYYYMMDD date: mode 3 by year, 2 by month, else by day.
uint32_t time_bucket_qix(uint32_t date, int32_t mode);
// Counts doc's date in r's histogram (nothing under mode 0).
void add_time_sample_qix(qix_search_result* r, uint32_t doc, qix* index);
// Adds every gathered part's buckets into merged's.
void merge_time_samples_qix(qix_search_result* merged, qix* index_set);
