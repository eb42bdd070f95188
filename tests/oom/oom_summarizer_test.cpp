// The allocation-failure sweep (oom_sweep.h) over the extractive summarizer:
// its stored form (every member kind), and the creation of its work records.
#include "oom_sweep.h"
#include "qbtcat/summarizer/summarizer.h"
#include "qbtcat/summarizer/summarizer_input.h"
#include "qbtcat/summarizer/summarizer_records.h"
#include "qbtcat/summarizer/summarizer_test_util.h"

using namespace oom;

namespace {

std::string summarizer_form(void* x) {
  return written_text([&](FILE* out) { write_summarizer(out, (summarizer*)x); });
}

}  // namespace

TEST(OutOfMemory, SummarizerStream) {
  capture_errors errors;
  scratch_dir dir;
  summarizer_test::files f = summarizer_test::all_files(dir);
  summarizer* s = assemble_summarizer(f.tokenizer.c_str(), f.concepts_matcher.c_str(), f.special.c_str(),
                                      f.tagger.c_str(), f.case_classifier.c_str(), f.u_tokenizer.c_str(),
                                      f.maps.c_str(), f.expansion.c_str());
  ASSERT_NE(s, nullptr);
  std::string bytes = summarizer_form(s);
  free_summarizer(s, 0);
  loader l = stream_loader<summarizer>(
      bytes, read_summarizer, [](FILE* out, summarizer* x) { write_summarizer(out, x); },
      [](summarizer* x) { free_summarizer(x, 0); });
  EXPECT_GT(sweep("read_summarizer", l), 100u);
}

TEST(OutOfMemory, SummarizerWorkRecords) {
  struct made {
    summarizer_context* c;
    summarizer_engine* e;
    summarizer_result* r;
    summarizer_input* in;
  };
  loader l;
  l.load = []() -> void* {
    made* m = new made{new_summarizer_context(), new_summarizer_engine(), new_summarizer_result(),
                       new_summarizer_input()};
    if (m->c && m->e && m->r && m->in) return m;
    free_summarizer_context(m->c, 0);
    free_summarizer_engine(m->e, 0);
    free_summarizer_result(m->r, 0);
    free_summarizer_input(m->in, 0);
    delete m;
    return nullptr;
  };
  l.describe = [](void*) { return std::string("four records"); };
  l.drop = [](void* p) {
    made* m = (made*)p;
    free_summarizer_context(m->c, 0);
    free_summarizer_engine(m->e, 0);
    free_summarizer_result(m->r, 0);
    free_summarizer_input(m->in, 0);
    delete m;
  };
  EXPECT_GT(sweep("summarizer work records", l), 20u);
}
