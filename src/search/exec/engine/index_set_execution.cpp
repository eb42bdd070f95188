#include "search/exec/engine/index_set_execution.h"

#include "search/index/core/qix.h"
#include "search/rank/ranked_search/global_stats.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"

namespace {

struct set_run {
  qix_search_result* result;
  qix_request* request;
  qix* set;
  void* options;
  qix_protocol_holder* holder;
  qix_query_context* context;
};

// The last non-zero member error code wins.
void copy_error(qix_search_result* to, const qix_search_result* member) {
  if (member->failed) to->failed = member->failed;
}

qix* entry_member(const qix* set, uint32_t entry) {
  uint32_t m = (uint32_t)get_int_array(set->vsvr_numbers, entry);
  return m < set->member_count ? set->members[m] : nullptr;
}

void execute_member(set_run& r, qix_search_result* into, qix* member) {
  if (!member) return;
  execute_request_qix(into, r.request, member, r.options, r.holder, r.context);
  copy_error(r.result, into);
}

void gather_member(set_run& r, qix_search_result* into, qix* member) {
  if (!member) return;
  gather_results_qix(into, r.request, member, r.holder, r.context);
  copy_error(r.result, into);
}

// Each virtual-server entry in order: its prefix into the text and executed.
// Requests to remote servers are all sent before any reply is read, so the
// servers work side by side; an entry served here is gathered at once, with
// its own prefix still in the text. With stats, the statistics are added in
// entry order.
void run_entries(set_run& r, qix_search_result** results, qix_global_stats* combined, qix_global_stats* member) {
  qix_search_query* q = r.request->search;
  set_from_zero_in_request_qix(q);
  for (uint32_t e = 0; e < r.set->vsvr_count; e++) {
    set_index_prefix_in_request_qix(q, get_d_strings(nullptr, r.set->vsvr_texts, e));
    qix* m = entry_member(r.set, e);
    execute_member(r, results[e], m);
    if (m && m->kind != QIX_REMOTE) gather_member(r, results[e], m);
  }
  for (uint32_t e = 0; e < r.set->vsvr_count; e++) {
    qix* m = entry_member(r.set, e);
    if (m && m->kind == QIX_REMOTE) gather_member(r, results[e], m);
    if (combined) {
      get_result_statistics_qix(member, results[e]);
      add_qix_global_stats(combined, member);
    }
  }
}

}  // namespace

void execute_index_set_members_qix(qix_search_result* result, qix_request* request, qix* set, void* question_options,
                                   qix_protocol_holder* holder, qix_query_context* context) {
  if (!result || !request || !set || !context) return;
  qix_search_query* q = request->search;
  // A ping asks whether this server answers; the members are not asked, so a
  // member that is down or slow does not hold up the answer.
  if (q->ping && request->mode != QIX_REQUEST_QUESTION) {
    result->ping_version = 1;
    result->state = 1;
    return;
  }
  set_run r{result, request, set, question_options, holder, context};
  uint32_t slots = set->vsvr_count ? set->vsvr_count : set->member_count;
  if (!slots) return;
  qix_search_result** results = ensure_search_results_qix_query_context(context, slots);
  if (!results) return;
  mark_internal_request_qix(q, context);
  if (request->mode == QIX_REQUEST_SEARCH && q->kind == SEARCH_QUERY_FSEARCH && !q->global_ft_count &&
      is_statistics_sort_qix(q->sort)) {
    qix_global_stats* combined = new_qix_global_stats();
    qix_global_stats* member = new_qix_global_stats();
    if (combined && member) {
      if (set->vsvr_count) {
        run_entries(r, results, combined, member);
      } else {
        for (uint32_t i = 0; i < set->member_count; i++) execute_member(r, results[i], set->members[i]);
        for (uint32_t i = 0; i < set->member_count; i++) {
          gather_member(r, results[i], set->members[i]);
          get_result_statistics_qix(member, results[i]);
          add_qix_global_stats(combined, member);
        }
      }
      set_global_statistics_qix(q, combined);
    }
    free_qix_global_stats(combined, 0);
    free_qix_global_stats(member, 0);
  }
  if (set->vsvr_count) {
    run_entries(r, results, nullptr, nullptr);
  } else {
    for (uint32_t i = 0; i < set->member_count; i++) execute_member(r, results[i], set->members[i]);
  }
}
