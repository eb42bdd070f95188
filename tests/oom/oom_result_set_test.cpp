// Allocation failures while a result set is made and while a question-answer
// record is made, filled and written: a clean failure (nothing given out,
// nothing left allocated) or the complete object at every failure point.
#include <gtest/gtest.h>

#include <string>

#include "search/qa/qa_record/qa_record.h"
#include "search/rank/result_set/ranking.h"
#include "search/query/sort_expr/sortexpr.h"
#include "search/rank/result_set/result_set.h"
#include "oom_sweep.h"
#include "base/array/int_array.h"

namespace {

TEST(OutOfMemory, NewResultSet) {
  oom::sweep("new_qix_search_result",
             {[]() -> void* { return new_qix_search_result(); },
              [](void* p) {
                qix_search_result* r = (qix_search_result*)p;
                return std::to_string(r->ping_version) + " " + std::to_string(r->time_mode) + " " +
                       std::to_string(r->concept_term_counts->size);
              },
              [](void* p) { release_qix_search_result((qix_search_result*)p); }});
}

TEST(OutOfMemory, NewSortState) {
  oom::sweep("new_qix_sort_state",
             {[]() -> void* { return new_qix_sort_state(); },
              [](void* p) {
                qix_sort_state* s = (qix_sort_state*)p;
                return std::to_string(s->queue != nullptr) + std::to_string(s->names != nullptr) +
                       std::to_string(s->expr_hits && s->expr_hits->second);
              },
              [](void* p) { free_qix_sort_state((qix_sort_state*)p); }});
}

TEST(OutOfMemory, QaRecordReply) {
  // A record is given out only when every answer and document was stored and the
  // reply was written whole.
  struct made {
    qa_query_record* r;
    d_string* out;
  };
  oom::sweep("qa_query_record",
             {[]() -> void* {
                qa_query_record* r = new_qa_query_record();
                d_string* out = new_d_string(16);
                bool ok = r && out;
                for (int i = 0; ok && i < 12; i++) {
                  uint32_t n = add_answer_qa_query_record(r, ("answer " + std::to_string(i)).c_str(), i);
                  ok = n != 100000000;
                  for (int j = 0; ok && j < 12; j++) ok = add_doc_qa_query_record(r, n, j, j, "URL=u\n") != 100000000;
                }
                ok = ok && write_qa_answers_qix(r, out) == 1;
                if (!ok) {
                  free_qa_query_record(r);
                  if (out) free_d_string(out);
                  return nullptr;
                }
                return new made{r, out};
              },
              [](void* p) {
                made* m = (made*)p;
                return std::string(m->out->buf, m->out->len);
              },
              [](void* p) {
                made* m = (made*)p;
                free_qa_query_record(m->r);
                free_d_string(m->out);
                delete m;
              }});
}

}  // namespace
