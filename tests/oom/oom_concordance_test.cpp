// Allocation failures while concordance lines are built (from field text and
// from a concordance file) with a fresh query execution context, and while a
// result list is filled and re-ranked: a clean failure (nothing given out,
// nothing left allocated) or the complete result at every failure point.
#include <gtest/gtest.h>

#include <string>

#include "search/rank/concordance/concordance_fixture.h"
#include "search/rank/boolean_search/feature_set.h"
#include "search/rank/boolean_search/result_list.h"
#include "oom_sweep.h"
#include "base/array/float_array.h"
#include "scratch_dir.h"

namespace {

// Holds the query context and the output text together, because a loader hands over a single
// pointer.
struct lines_made {
  qix_query_context* c;
  d_string* out;
};

// Used only on a complete pair: the load function below cleans up after its own failures and
// returns null.
void drop_lines(void* p) {
  lines_made* r = (lines_made*)p;
  free_d_string(r->out);
  free_query_context_qix(r->c, 0);
  delete r;
}

// The index is captured by pointer, so it must outlive the loader. It is built before the sweep,
// which leaves only the context, the output text and the concordance call to be made in each run.
oom::loader lines_loader(ccd_index* ix, uint32_t doc) {
  return {[ix, doc]() -> void* {
            lines_made* r = new lines_made{new_query_context_qix(), new_d_string(16)};
            // The tests run left to right, so the concordance is asked for only when both objects
            // exist. A failure of any of the three ends in the same cleanup.
            if (!r->c || !r->out || !get_concordance_qix_concordance_2(r->out, doc, ix->x, ix->q, r->c)) {
              if (r->out) free_d_string(r->out);
              free_query_context_qix(r->c, 0);
              delete r;
              return nullptr;
            }
            return r;
          },
          [](void* p) {
            lines_made* r = (lines_made*)p;
            // Taken by length, so the comparison covers the whole text even if it holds a zero
            // byte.
            return std::string(r->out->buf, r->out->len);
          },
          drop_lines};
}

TEST(OutOfMemory, ConcordanceLines) {
  std::string ten;
  // Six copies of a 73-character stretch make 438 characters with "target" in them six times.
  for (int i = 0; i < 6; i++) ten += "target filler words make this stretch long enough to pass the line width ";
  ccd_index ix({{".title=a target\n.body=w0 w1 target w3 target w5 w6 w7 w8 w9 target\n", {0, 1}, {ten, "b target"}}});
  ix.add_phrase({"target"});
  oom::sweep("concordance field text", lines_loader(&ix, 0));
  // From here the same index answers from a file instead of field text, so the field text sweep
  // has to come first. The file holds the same coded bytes, and their count is passed along with
  // the stream.
  ix.q->ccd_disp = 2;
  scratch_dir dir;
  std::string path = dir.write("x.ccd", ix.coded.bytes);
  ix.use_file(fopen(path.c_str(), "rb"), ix.coded.bytes.size());
  oom::sweep("concordance file", lines_loader(&ix, 0));
}

// The query is built once, outside the sweep, and shared by the runs; each run makes its own list
// and feature set.
TEST(OutOfMemory, ResultListAndRelevanceFeatures) {
  qix_search_query* q = new_qix_search_query();
  q->or_count = 2;
  set_int_array(q->or_groups, 1, 0);
  set_float_array(q->or_weights, 0, 1.0f);
  q->group_count = 1;
  q->rel[0] = q->rel[1] = 0.5f;
  oom::sweep("result list",
             {[q]() -> void* {
                qix_result_list* l = new_qix_result_list(4, 2);
                // The feature set is tried only if the list exists, so the one null test below
                // covers both.
                qix_feature_set* s = l ? new_qix_feature_set(2) : nullptr;
                if (!s) {
                  free_qix_result_list(l);
                  return nullptr;
                }
                // Attaching the set does not change how it is released: the failure paths and the
                // drop function release the set first and the list after it.
                l->features = s;
                const uint32_t a[] = {0, 2, 3, 9}, b[] = {1, 1, 5};
                add_qix_result_list(l, 1, 1.0f, 2, 0, "01");
                l->feature_entries[0] = 1;
                if (!resize_qix_feature_set(s, 4) || !add_positions_qix_feature_set(s, 1, 0, a, 2) ||
                    !add_positions_qix_feature_set(s, 1, 0, b, 1)) {
                  release_qix_feature_set(s, 0);
                  free_qix_result_list(l);
                  return nullptr;
                }
                compute_relevance_features_qix(l, 2, q, nullptr, nullptr);
                // The re-ranking call gives no result that could be tested, so a kept score is the
                // sign that it ran: the entry was added with score 1.0, and any other value here
                // counts as a failed run. Otherwise an unranked list would be compared with a
                // ranked one as if complete.
                if (l->kept_scores[0] != 1.0f) {  // re-ranking did not run
                  release_qix_feature_set(s, 0);
                  free_qix_result_list(l);
                  return nullptr;
                }
                return l;
              },
              [](void* p) {
                qix_result_list* l = (qix_result_list*)p;
                // One score, one span value and the two flag characters stand for the list, enough
                // to show a run whose ranking or positions differ.
                return std::to_string(l->scores[0]) + "/" + std::to_string(l->features->span_items[1]) + "/" +
                       std::string(l->flags->buf, 2);
              },
              [](void* p) {
                qix_result_list* l = (qix_result_list*)p;
                release_qix_feature_set(l->features, 0);
                free_qix_result_list(l);
              }});
  free_qix_search_query(q, 0);
}

}  // namespace
