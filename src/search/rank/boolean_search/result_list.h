// qix_result_list: the hits of one search in a fixed-capacity list.
//
// Per hit: document, score, kept score (the score before relevance
// re-ranking), proximity and freshness features, two arrays that request
// execution uses as it likes, the count of matched ORs, flag_width flag bytes
// ("1" where an OR of that group matched) and the hit's entry in the feature
// set. Every array is zero-filled at creation and never grows: a full list
// refuses further hits.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct qix_feature_set;
struct qix_search_query;
struct qix;
struct qix_query_context;

struct qix_result_list {
  uint32_t capacity;
  uint32_t count;
  uint32_t* docs;
  float* scores;
  float* kept_scores;
  float* proximity;
  uint32_t* further1;
  uint32_t* further2;
  float* freshness;
  uint32_t* matched;           // ORs matched
  d_string* flags;             // capacity x flag_width bytes
  uint32_t flag_width;
  uint32_t pad84;
  qix_feature_set* features;   // attached by request execution, or null
  uint32_t* feature_entries;   // per hit
};
static_assert(sizeof(qix_result_list) == 104);
static_assert(offsetof(qix_result_list, docs) == 8);
static_assert(offsetof(qix_result_list, scores) == 16);
static_assert(offsetof(qix_result_list, kept_scores) == 24);
static_assert(offsetof(qix_result_list, proximity) == 32);
static_assert(offsetof(qix_result_list, further1) == 40);
static_assert(offsetof(qix_result_list, further2) == 48);
static_assert(offsetof(qix_result_list, freshness) == 56);
static_assert(offsetof(qix_result_list, matched) == 64);
static_assert(offsetof(qix_result_list, flags) == 72);
static_assert(offsetof(qix_result_list, flag_width) == 80);
static_assert(offsetof(qix_result_list, features) == 88);
static_assert(offsetof(qix_result_list, feature_entries) == 96);

enum : uint32_t { RESULT_LIST_NO_FLAG = 100000000 };

// An empty list with room for capacity hits of flag_width flag bytes; null
// (nothing kept) when no memory.
qix_result_list* new_qix_result_list(uint32_t capacity, uint32_t flag_width);
// Frees the arrays and the record; the feature set stays its holder's. Nothing for null.
void free_qix_result_list(qix_result_list* l);
// Merges into the last hit when it is the same document (score and count
// added, flag flag_index set) and gives 0; else appends the hit with the "1"
// bytes of flag_text (flag_width bytes, or none) and flag flag_index, and
// gives 1. A full list adds nothing and gives 0. flag_index
// RESULT_LIST_NO_FLAG sets no flag; one at or past the flag width is ignored.
uint32_t add_qix_result_list(qix_result_list* l, uint32_t doc, float score, uint32_t matched,
                             uint32_t flag_index, const char* flag_text);
// Copies count hits (documents, scores, counts, flags, feature entries) from
// source at source_start to target at target_start, adds count to the
// target's count and takes the source's flag width. Copies that would pass
// either list's capacity are cut to fit.
void copy_range_qix_result_list(qix_result_list* target, uint32_t target_start, const qix_result_list* source,
                                uint32_t source_start, uint32_t count);

// Re-ranks the hits of l by the positions of the query's terms recorded in
// l's feature set: per OR group a proximity, position and density feature,
// per document a freshness, combined with the hit's score by the query's REL
// weights. term_count is the number of query terms (ORs). Nothing without a
// feature set.
void compute_relevance_features_qix(qix_result_list* l, uint32_t term_count, const qix_search_query* query,
                                    const qix* index, qix_query_context* context);
// Freshness of a YYYYMMDD date at time now: 1 below one day since its local
// midnight (or in the future), 0.75 below 4 days, 0.5 below 9, 0 from 14 on,
// else 0.25.
float freshness_qix_result_list(uint32_t date, int64_t now);
