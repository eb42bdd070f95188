// Relevance re-ranking of a result list from the query-term positions its
// feature set holds.
#include <string.h>
#include <time.h>

#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/boolean_search/feature_set.h"
#include "search/rank/boolean_search/result_list.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/id_table.h"

namespace {

constexpr int32_t NO_SPAN = 100000000;

// Where one query term's positions lie in the gathered records of a hit.
struct term_positions {
  uint32_t offset;  // byte offset of the first position in the gathered records
  uint32_t n;       // 0: the term was not found in the hit
  uint32_t cursor;
  uint32_t pad;
};

uint32_t read_u32(const char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Gathers the records of entry x into all and points terms[t] at each term's
// positions. Records that are too short, name a term past term_count or
// claim more positions than they hold are skipped. false when no memory.
bool gather_records(d_string* all, d_string* one, term_positions* terms, uint32_t term_count,
                    const id_table* table, uint32_t x) {
  memset(terms, 0, sizeof(term_positions) * term_count);
  all->len = 0;
  uint32_t records = get_count_id_table(x, table);
  for (uint32_t k = 0; k < records; k++) {
    uint32_t size = get_id_table(one, x, k, table);
    if (one->capacity <= size) return false;  // the copy found no room
    if (size < 8) continue;
    uint32_t t = read_u32(one->buf);
    uint32_t n = read_u32(one->buf + 4);
    if (t >= term_count || terms[t].n || (uint64_t)n * 4 + 8 > size) continue;
    uint64_t at = all->len;
    if (!append_bytes_d_string(all, one->buf + 8, (uint64_t)n * 4)) return false;
    terms[t].offset = (uint32_t)at;
    terms[t].n = n;
  }
  return true;
}

int32_t position_at(const d_string* all, const term_positions& t, uint32_t i) {
  return (int32_t)read_u32(all->buf + t.offset + (uint64_t)i * 4);
}

float position_feature(float a, float half) {
  if (a <= half) return 1.0f;
  if (a <= half + 10) return 0.75f;
  if (a <= half + 100) return 0.5f;
  if (a <= half + 1000) return 0.25f;
  return 0.0f;
}

float proximity_feature(int64_t d, int64_t f) {
  if (d + 1 == f) return 1.0f;
  if (d <= f + 20) return 0.75f;
  if (d <= f + 200) return 0.25f;
  return 0.0f;
}

uint32_t group_of(const qix_search_query* q, uint32_t t) { return (uint32_t)get_int_array(q->or_groups, t); }

// The features of group g for entry x of the hit at h.
void group_features(qix_result_list* l, uint32_t h, uint32_t x, uint32_t g, uint32_t f, float w,
                    uint32_t term_count, const qix_search_query* q, const qix_docs* docs, const d_string* all,
                    term_positions* terms) {
  qix_feature_set* s = l->features;
  if (l->matched[h] < f) {
    if (g == 0) {
      s->span_items[x] = NO_SPAN;
      s->proximity_items[x] = 0;
      s->position_items[x] = 0;
    }
    return;
  }
  uint32_t b = 0, v = UINT32_MAX;
  int64_t u = 0, sum = 0;
  for (uint32_t t = 0; t < term_count; t++) {
    if (group_of(q, t) != g || !terms[t].n) continue;
    terms[t].cursor = 0;
    int32_t first = position_at(all, terms[t], 0);
    if (v == UINT32_MAX || terms[t].n < b) b = terms[t].n;
    if (v == UINT32_MAX || first < u) {
      v = t;
      u = first;
    }
    sum += first;
  }
  if (v == UINT32_MAX) return;

  float a = (float)sum / (float)f;
  float half = (float)(f - 1) * 0.5f;
  float pos = position_feature(a, half) * w;
  if (g == 0 || pos > s->position_items[x]) s->position_items[x] = pos;

  uint32_t doc_terms = 0;
  if (docs && docs->has_doc_terms && docs->doc_terms && l->docs[h] < docs->doc_count) doc_terms = docs->doc_terms[l->docs[h]];
  float density = (doc_terms ? (float)b / (float)doc_terms : (float)b / (float)(b + 1)) * w;
  if (g == 0)
    s->density_items[x] = density;
  else
    s->density_items[x] += density;

  // The narrowest window that holds one position of every present term of
  // the group, found by always advancing the term at the window's start.
  int64_t d = NO_SPAN;
  for (;;) {
    int64_t widest = 0;
    for (uint32_t t = 0; t < term_count; t++) {
      if (t == v || group_of(q, t) != g || !terms[t].n) continue;
      int64_t gap = position_at(all, terms[t], terms[t].cursor) - u;
      if (gap > widest) widest = gap;
    }
    if (widest < d) d = widest;
    if (++terms[v].cursor >= terms[v].n) break;
    bool first = true;
    for (uint32_t t = 0; t < term_count; t++) {
      if (group_of(q, t) != g || !terms[t].n) continue;
      int64_t p = position_at(all, terms[t], terms[t].cursor);
      if (first || p < u) {
        v = t;
        u = p;
        first = false;
      }
    }
  }
  if (g == 0 || d < s->span_items[x]) s->span_items[x] = (int32_t)d;
  float prox = proximity_feature(d, f) * w;
  if (g == 0 || prox > s->proximity_items[x]) s->proximity_items[x] = prox;
}

}  // namespace

float freshness_qix_result_list(uint32_t date, int64_t now) {
  struct tm day;
  memset(&day, 0, sizeof day);
  day.tm_year = (int)(date / 10000) - 1900;
  day.tm_mon = (int)(date / 100 % 100) - 1;
  day.tm_mday = (int)(date % 100);
  day.tm_isdst = -1;  // the local midnight, summer time or not
  time_t midnight = mktime(&day);
  if (midnight == (time_t)-1) return 0.0f;
  int64_t age = now - (int64_t)midnight;
  if (age < 86400) return 1.0f;
  if (age < 345600) return 0.75f;
  if (age < 777600) return 0.5f;
  if (age > 1209599) return 0.0f;
  return 0.25f;
}

void compute_relevance_features_qix(qix_result_list* l, uint32_t term_count, const qix_search_query* q,
                                    const qix* index, qix_query_context*) {
  qix_feature_set* s = l->features;
  if (!s) return;
  const qix_docs* docs = index ? index->docs : nullptr;
  if (term_count > q->or_count) term_count = q->or_count;
  term_positions* terms = (term_positions*)alloc_mem(sizeof(term_positions) * (term_count ? term_count : 1));
  d_string* all = new_d_string(256);
  d_string* one = new_d_string(256);
  if (!terms || !all || !one) {
    free_mem(terms);
    if (all) free_d_string(all);
    if (one) free_d_string(one);
    return;
  }
  {
    for (uint32_t h = 0; h < l->count; h++) {
      uint32_t x = l->feature_entries[h];
      if (x >= s->count) continue;
      if (!gather_records(all, one, terms, term_count, s->holder.table, x)) {
        // Out of memory: the scores stay as they were rather than half re-ranked.
        free_mem(terms);
        free_d_string(all);
        free_d_string(one);
        return;
      }
      for (uint32_t g = 0; g < q->group_count; g++) {
        uint32_t f = 0;
        for (uint32_t t = 0; t < term_count; t++)
          if (group_of(q, t) == g) f++;
        float w = 0;
        get_float_array(q->or_weights, g, &w);
        group_features(l, h, x, g, f, w, term_count, q, docs, all, terms);
      }
    }
  }
  free_mem(terms);
  if (all) free_d_string(all);
  if (one) free_d_string(one);

  int64_t now = (int64_t)time(nullptr);
  for (uint32_t h = 0; h < l->count; h++) {
    uint32_t x = l->feature_entries[h];
    float prox = 0, pos = 0, density = 0;
    if (x < s->count) {
      prox = s->proximity_items[x];
      pos = s->position_items[x];
      density = s->density_items[x];
    }
    uint32_t doc = l->docs[h];
    float fresh = docs && docs->dates && doc < docs->doc_count ? freshness_qix_result_list(docs->dates[doc], now) : 0;
    l->kept_scores[h] = l->scores[h];
    l->freshness[h] = fresh;
    l->proximity[h] = prox;
    l->scores[h] = q->rel[1] * prox + q->rel[2] * pos + q->rel[3] * density + q->rel[4] * fresh + q->rel[0] * l->scores[h];
  }
}
