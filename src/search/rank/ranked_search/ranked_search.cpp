#include "search/rank/ranked_search/ranked_search.h"

#include <math.h>
#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_counts.h"
#include "search/index/core/qix_docs.h"
#include "search/rank/ranked_search/accumulator_limit.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/result_set/ranking.h"
#include "search/rank/boolean_search/feature_set.h"
#include "search/rank/boolean_search/result_list.h"
#include "search/postings/cursors/vterm.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t OPEN_TODATE = 21000000;
// Offset distances along a term's stream, in the direction of the walk.
constexpr double NO_DISTANCE = 0.0;

// One OR as the search walks it: its cursor, GLOBAL_FT value (0: the
// index's own frequency), group, frequency and number in the query.
struct ranked_or {
  vterm* v;
  uint32_t global_ft;
  uint32_t group;
  uint32_t freq;
  uint32_t number;
};

// Everything one search reads, made once before the first posting.
struct ranked_walk {
  qix* x;
  qix_query_context* c;
  qix_search_query* q;
  uint32_t downward;
  uint32_t date_filter;
  uint32_t from_date;
  uint32_t to_date;
  uint32_t units;       // D
  uint32_t docs;        // N
  const uint32_t* first_units;
  vterm_score_request score;
  // Feature recording (upward only): the set, the next free entry, the
  // positions of the current document gathered across its units.
  qix_feature_set* features;
  uint32_t recording;
  uint32_t next_entry;
  int_array* positions;
  uint32_t position_count;
  uint32_t record_doc;   // document whose positions are gathered, or ABSENT
  uint32_t record_hit;   // its hit in the target
  uint32_t record_or;
};

// The document filter decides what a cursor skips; the search never bypasses it.
constexpr uint32_t NO_BYPASS = 0;

inline bool beyond(const ranked_walk& w, uint32_t a, uint32_t b) { return w.downward ? a > b : a < b; }

// Distance walked from `from` to `to` along the stream (the stream's offsets
// fall on a downward walk and rise on an upward one).
inline double walked(const ranked_walk& w, uint64_t from, uint64_t to) {
  return w.downward ? (double)from - (double)to : (double)to - (double)from;
}

uint32_t first_posting(ranked_walk& w, vterm* v, uint32_t* doc) {
  if (w.downward) {
    if (w.date_filter) return prev_doc_to_date_vterm(doc, v, w.x, w.to_date, NO_BYPASS, w.c);
    if (!w.units) return ABSENT;
    return prev_doc_vterm(doc, v, w.x, w.units - 1, NO_BYPASS, w.c);
  }
  if (w.date_filter) return first_doc_from_date_vterm(doc, v, w.x, w.from_date, NO_BYPASS, w.c);
  return next_doc_vterm(doc, v, w.x, 0, NO_BYPASS, w.c);
}

uint32_t next_posting(ranked_walk& w, vterm* v, uint32_t unit, uint32_t* doc) {
  if (w.downward) return unit ? prev_doc_vterm(doc, v, w.x, unit - 1, NO_BYPASS, w.c) : ABSENT;
  return unit + 1 < w.units ? next_doc_vterm(doc, v, w.x, unit + 1, NO_BYPASS, w.c) : ABSENT;
}

// The posting nearest to document g's units in the walk's direction: its
// last unit going down, its first going up.
uint32_t jump_to_doc(ranked_walk& w, vterm* v, uint32_t g, uint32_t* doc) {
  if (w.downward) {
    uint32_t last = g + 1 < w.docs ? w.first_units[g + 1] - 1 : w.units - 1;
    return prev_doc_vterm(doc, v, w.x, last, NO_BYPASS, w.c);
  }
  return next_doc_vterm(doc, v, w.x, w.first_units[g], NO_BYPASS, w.c);
}

// The offset where the stretch the estimate scales to ends: the stream's far
// end, or with date filtering the first posting past the date range.
uint64_t scaling_end_offset(ranked_walk& w, vterm* v, uint64_t stream_end) {
  if (!w.date_filter) return stream_end;
  uint32_t doc = 0, unit;
  if (w.downward)
    unit = prev_doc_to_date_vterm(&doc, v, w.x, w.from_date, NO_BYPASS, w.c);
  else
    unit = w.to_date < ABSENT - 1 ? first_doc_from_date_vterm(&doc, v, w.x, w.to_date + 1, NO_BYPASS, w.c) : ABSENT;
  return unit == ABSENT ? stream_end : get_read_offset_vterm(v);
}

double posting_score(ranked_walk& w, const ranked_or& o, uint32_t unit) {
  double s = 0.0;
  score_vterm(&s, o.v, unit, o.global_ft, &w.score, w.x);
  return s;
}

// ---- feature recording

void flush_record(ranked_walk& w, qix_result_list* target) {
  if (w.record_doc == ABSENT) return;
  uint32_t doc = w.record_doc;
  w.record_doc = ABSENT;
  if (!w.recording) return;
  if (!w.position_count) {
    w.recording = 0;  // the walk found no match where the posting said one was
    return;
  }
  uint32_t hit = w.record_hit;
  if (hit >= target->count || target->docs[hit] != doc) return;
  uint32_t entry = target->feature_entries[hit];
  if (entry == ABSENT) {
    entry = w.next_entry;
    if (entry >= w.features->count && !resize_qix_feature_set(w.features, entry + 1)) {
      w.recording = 0;
      return;
    }
    w.next_entry++;
    target->feature_entries[hit] = entry;
  }
  set_int_array(w.positions, 0, (int32_t)w.record_or);
  set_int_array(w.positions, 1, (int32_t)w.position_count);
  if (!add_positions_qix_feature_set(w.features, entry, 0, (const uint32_t*)w.positions->items,
                                     w.position_count))
    w.recording = 0;
}

// Gathers the OR's matches in the unit the cursor stands on into the record
// of the hit's document, flushing the previous document's record first.
void record_unit(ranked_walk& w, qix_result_list* target, const ranked_or& o, uint32_t unit, uint32_t doc) {
  if (!w.recording) return;
  if (w.record_doc != doc) {
    flush_record(w, target);
    if (!w.recording) return;
    w.record_doc = doc;
    w.record_hit = target->count - 1;
    w.record_or = o.number;
    w.position_count = 0;
  }
  const uint32_t* fields = get_vdoc_table_b_qix(w.x);
  uint32_t base = fields ? fields[unit] * 10000u : 0;
  vterm_pos r = {doc, unit, 0, 0, 0}, out;
  vterm_pos_mask m = {0, 1, 0, 0, 1};
  // Bounded by the unit's positions: each match moves the request past it.
  for (uint32_t guard = 0; guard < 1000000; guard++) {
    if (next_pos_vterm(&out, o.v, w.x, &r, &m, NO_BYPASS, w.c) != unit || out.doc != unit) break;
    if (!set_int_array(w.positions, 2 + w.position_count, (int32_t)(base + out.pos))) {
      w.recording = 0;
      return;
    }
    w.position_count++;
    r.pos = out.pos + 1;
  }
}

// ---- one OR

// Adds the posting of document g at unit to the target: a further posting of
// the last hit adds its score, a held document is copied and matched, a new
// one is appended. Returns 1 when a new document was appended.
uint32_t take_posting(ranked_walk& w, qix_result_list* target, const qix_result_list* source, uint32_t* i,
                      const ranked_or& o, uint32_t unit, uint32_t g) {
  float score = (float)posting_score(w, o, unit);
  uint32_t added = 0;
  if (target->count && target->docs[target->count - 1] == g) {
    add_qix_result_list(target, g, score, 0, o.group, nullptr);
  } else if (*i < source->count && source->docs[*i] == g) {
    copy_range_qix_result_list(target, target->count, source, *i, 1);
    (*i)++;
    add_qix_result_list(target, g, score, 1, o.group, nullptr);
  } else {
    if (!add_qix_result_list(target, g, score, 1, o.group, nullptr)) return 0;
    target->feature_entries[target->count - 1] = ABSENT;
    added = 1;
  }
  record_unit(w, target, o, unit, g);
  return added;
}

// The rest of the source from *i on, in one block.
void copy_rest(qix_result_list* target, const qix_result_list* source, uint32_t* i) {
  if (*i < source->count) copy_range_qix_result_list(target, target->count, source, *i, source->count - *i);
  *i = source->count;
}

// Merges one OR's postings with source into target; returns the OR's
// estimated count of documents not held before.
double merge_or(ranked_walk& w, qix_result_list* target, const qix_result_list* source, const ranked_or& o,
                double hits_so_far) {
  uint32_t cap = target->capacity;
  target->count = 0;
  if (target->flag_width) memset(target->flags->buf, 0, (uint64_t)cap * target->flag_width);
  target->flag_width = source->flag_width;

  uint32_t g = 0;
  uint32_t stream_info = 0;
  uint64_t start = 0, stream_end = 0;
  get_start_offset_vterm(&stream_info, w.downward ? &start : &stream_end, o.v, w.x);
  get_end_offset_vterm(0, w.downward ? &stream_end : &start, o.v, w.x);

  bool full_at_start = source->count >= cap;
  double fresh = 0.0;   // new documents of this OR
  double n = 0.0, s = 0.0;
  uint32_t i = 0;
  uint32_t unit = first_posting(w, o.v, &g);

  // Room for a new document is what the held documents still to copy leave.
  auto has_room = [&]() { return target->count + (source->count - i) < cap; };
  while (unit != ABSENT && has_room()) {
    while (i < source->count && beyond(w, source->docs[i], g)) {
      copy_range_qix_result_list(target, target->count, source, i, 1);
      i++;
    }
    fresh += take_posting(w, target, source, &i, o, unit, g);
    unit = next_posting(w, o.v, unit, &g);
    n += 1.0;
    s += 1.0;  // a posting's match length is 0: the cursors keep no match record
  }
  if (unit == ABSENT) {
    copy_rest(target, source, &i);
    flush_record(w, target);
    return fresh;
  }

  // The last document appended keeps the scores of its other units.
  while (unit != ABSENT && target->count && g == target->docs[target->count - 1]) {
    take_posting(w, target, source, &i, o, unit, g);
    unit = next_posting(w, o.v, unit, &g);
    n += 1.0;
    s += 1.0;
  }
  if (unit == ABSENT) {
    copy_rest(target, source, &i);
    flush_record(w, target);
    return fresh;
  }

  // Full: only held documents take postings now; the stretches jumped over
  // are counted by estimate.
  double F = (double)o.freq, D = (double)w.units, N = (double)w.docs;
  double Y = (N > 0 && D > 0) ? (hits_so_far / N) * (F / D) : 0.0;
  if (Y > 1.0) Y = 1.0;
  double stream = walked(w, start, stream_end);
  while (i < source->count) {
    uint32_t e = source->docs[i];
    if (unit != ABSENT && beyond(w, g, e)) {
      uint64_t before = get_read_offset_vterm(o.v);
      unit = jump_to_doc(w, o.v, e, &g);
      n += 1.0;
      s += 1.0;
      double v = unit == ABSENT ? NO_DISTANCE : walked(w, before, get_read_offset_vterm(o.v));
      if (D > 0 && stream > 0 && s > 0 && v > 0) {
        double est = (1.0 - Y) * (N / D) * (F / stream) * v * (n / s) + 0.5;
        if (isfinite(est) && est > 0) fresh += floor(est);
      }
    }
    if (unit == ABSENT) break;
    if (g != e) {
      copy_range_qix_result_list(target, target->count, source, i, 1);
      i++;
      continue;
    }
    while (unit != ABSENT && g == e) {
      take_posting(w, target, source, &i, o, unit, g);
      unit = next_posting(w, o.v, unit, &g);
      n += 1.0;
      s += 1.0;
    }
  }
  copy_rest(target, source, &i);
  flush_record(w, target);
  if (unit == ABSENT) return fresh;

  // Not read to the end: scale the count by the share of the stream read.
  uint64_t stop = get_read_offset_vterm(o.v);
  uint64_t end = scaling_end_offset(w, o.v, stream_end);
  double read = walked(w, start, stop), span = walked(w, start, end);
  if (read > 0 && span > 0) {
    double scaled = (full_at_start ? 1.0 : 1.0 - Y) * fresh * span / read;
    if (isfinite(scaled)) fresh = scaled;
  }
  // The stream's bytes are not spread evenly over its postings (an entry
  // grows with its occurrences), so the scaling can overshoot: an OR never
  // brings more new documents than it has postings.
  return fresh > F ? F : fresh;
}

bool date_filtering(qix* x, const qix_search_query* q) {
  uint32_t from = q->filter ? q->filter->from_date : 0;
  uint32_t to = q->filter ? q->filter->to_date : ABSENT;
  const qix_docs* t = x->docs;
  if (t && !x->builder && (t->earliest_date || t->latest_date) && t->earliest_date >= from && t->latest_date <= to)
    return false;
  return from != 0 || to < OPEN_TODATE;
}

// The ORs of the query in the order the search takes them: by increasing
// frequency, exchanged in place so each OR keeps its own values.
ranked_or* prepare_ors(qix_search_query* q, qix* x, qix_query_context* c, uint32_t downward) {
  uint32_t count = q->or_count;
  ranked_or* ors = (ranked_or*)alloc_zeroed_mem(sizeof(ranked_or) * (count ? count : 1));
  if (!ors) return nullptr;
  for (uint32_t k = 0; k < count; k++) {
    uint32_t number = (uint32_t)get_int_array(q->or_terms, k);
    vterm* v = q->terms && number < q->terms->count ? (vterm*)get_ptr_array(q->terms->vterms, number) : nullptr;
    ors[k].v = v;
    ors[k].number = k;
    ors[k].global_ft = k < q->global_ft_count ? (uint32_t)get_int_array(q->global_ft, k) : 0;
    ors[k].group = q->or_groups && k < q->or_groups->size ? (uint32_t)get_int_array(q->or_groups, k)
                                                          : RESULT_LIST_NO_FLAG;
    if (v) {
      // A cursor opened for a backward walk starts at the list's end.
      if (downward)
        reset_vterm(v, x, c);
      else
        open_vterm(v, x, c);
      ors[k].freq = estimate_vterm(v, x);
    }
  }
  for (uint32_t j = 0; j < count; j++)
    for (uint32_t k = j + 1; k < count; k++)
      if (ors[k].freq < ors[j].freq) {
        ranked_or t = ors[j];
        ors[j] = ors[k];
        ors[k] = t;
      }
  return ors;
}

}  // namespace

qix_result_list* ranked_search_accumulate_qix(uint64_t* total, qix_search_query* q, qix* x, qix_query_context* c,
                                              uint32_t downward) {
  *total = 0;
  ranked_walk w;
  memset(&w, 0, sizeof w);
  w.x = x;
  w.c = c;
  w.q = q;
  w.downward = downward;
  w.units = get_header_count_qix(x);
  w.docs = get_doc_count_qix(x);
  w.first_units = get_doc_first_vdocs_qix(x);
  w.date_filter = date_filtering(x, q);
  w.from_date = q->filter ? q->filter->from_date : 0;
  w.to_date = q->filter ? q->filter->to_date : ABSENT;
  w.record_doc = ABSENT;
  w.score.constant_scores = q->auth_pass ? 1 : 0;
  w.score.global_nb_docs = q->global_nb_docs;

  uint32_t cap = accumulator_capacity_qix(x);
  qix_result_list* lists[2] = {new_qix_result_list(cap, q->group_count), new_qix_result_list(cap, q->group_count)};
  double* weights = nullptr;
  ranked_or* ors = nullptr;
  if (q->field_weights_flag && q->field_weights && q->field_weights->size) {
    uint32_t nw = q->field_weights->size;
    weights = (double*)alloc_mem(sizeof(double) * nw);
    if (weights) {
      for (uint32_t k = 0; k < nw; k++) weights[k] = q->field_weights->items[k];
      w.score.field_weight_count = nw;
      w.score.field_weights = weights;
    }
  }
  bool made = lists[0] && lists[1] && (weights || !w.score.field_weight_count);
  if (made) ors = prepare_ors(q, x, c, downward);
  if (!downward && made && ors) {
    bool weighted = false;
    for (uint32_t k = 1; k < 5; k++) weighted = weighted || q->rel[k] > 0;
    if (weighted) {
      w.features = (qix_feature_set*)get_feature_set_qix_query_context(c);
      w.positions = new_int_array(64);
      if (w.features && w.positions && resize_qix_feature_set(w.features, cap)) {
        lists[0]->features = lists[1]->features = w.features;
        w.recording = 1;
      }
    }
  }
  if (!made || !ors) {
    report_error_text(ERR_MEMORY, "ranked search: no memory");
    free_qix_result_list(lists[0]);
    free_qix_result_list(lists[1]);
    free_mem(weights);
    free_mem(ors);
    if (w.positions) free_array(w.positions);
    return nullptr;
  }

  double hits = 0.0;
  uint32_t from = 0;
  for (uint32_t k = 0; k < q->or_count; k++) {
    if (!ors[k].v) continue;
    qix_result_list* source = lists[from];
    qix_result_list* target = lists[1 - from];
    hits += merge_or(w, target, source, ors[k], hits);
    from = 1 - from;
  }
  qix_result_list* held = lists[from];
  free_qix_result_list(lists[1 - from]);
  // A total below the documents actually held, or above the documents of the
  // index, would be plainly wrong.
  if (hits > (double)w.docs) hits = w.docs;
  if (hits < (double)held->count) hits = held->count;
  *total = hits >= 4294967295.0 ? 4294967295u : (uint64_t)hits;

  if (w.features) {
    if (w.recording)
      compute_relevance_features_qix(held, q->or_count, q, x, c);
    else
      held->features = nullptr;
  }
  free_mem(weights);
  free_mem(ors);
  if (w.positions) free_array(w.positions);
  return held;
}

namespace {

void run_ranked(qix_search_result* result, qix_search_query* q, qix* x, qix_query_context* c, uint32_t downward) {
  uint64_t total = 0;
  qix_result_list* held = ranked_search_accumulate_qix(&total, q, x, c, downward);
  if (!held) return;
  result->total = (uint32_t)total;
  sort_results_qix(result, held, q, x, c);
  free_qix_result_list(held);
}

}  // namespace

// Our cursors report each posting's document with it, so the squery variants
// walk exactly as the plain searches do.
void run_ranked_search_downward_qix(qix_search_result* result, qix_search_query* q, qix* x, qix_query_context* c) {
  if (q->squery_variant) {
    run_ranked_search_downward_variant_qix(result, q, x, c);
    return;
  }
  run_ranked(result, q, x, c, 1);
}

void run_ranked_search_downward_variant_qix(qix_search_result* result, qix_search_query* q, qix* x,
                                            qix_query_context* c) {
  run_ranked(result, q, x, c, 1);
}

void run_ranked_search_upward_qix(qix_search_result* result, qix_search_query* q, qix* x, qix_query_context* c) {
  if (q->squery_variant) {
    run_ranked_search_upward_variant_qix(result, q, x, c);
    return;
  }
  run_ranked(result, q, x, c, 0);
}

void run_ranked_search_upward_variant_qix(qix_search_result* result, qix_search_query* q, qix* x,
                                          qix_query_context* c) {
  run_ranked(result, q, x, c, 0);
}

void release_vterms_qix(ptr_array* list, uint32_t* count) {
  if (list && count) {
    for (uint32_t k = 0; k < *count; k++) {
      vterm* v = (vterm*)get_ptr_array(list, k);
      if (v) free_vterm(v, 0);
      set_ptr_array(list, k, nullptr);
    }
  }
  if (count) *count = 0;
}
