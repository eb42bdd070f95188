// The allocation-failure sweep (oom_sweep.h) over the extractive summarizer:
// its stored form (every member kind), and the creation of its work records.
#include "oom_sweep.h"
#include "summarize/extractive/summarizer.h"
#include "summarize/extractive/summarizer_access.h"
#include "summarize/extractive/summarizer_compute.h"
#include "summarize/extractive/summarizer_input.h"
#include "summarize/extractive/summarizer_records.h"
#include "summarize/extractive/summarizer_test_util.h"

using namespace oom;

namespace {

// Sweeps the summarizer at three levels: reading its stored form, creating the four work records,
// and computing a summary with them. The stored form is compared as bytes, while the other two
// describe every successful run by a fixed text, so they check for crashes and leaks and not for
// content. In the computation test a single summarizer is assembled beforehand and shared by all
// runs, with fresh records for each.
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
  // The original goes before the sweep, so the readers depend on nothing but the saved bytes.
  free_summarizer(s, 0);
  loader l = stream_loader<summarizer>(
      bytes, read_summarizer, [](FILE* out, summarizer* x) { write_summarizer(out, x); },
      [](summarizer* x) { free_summarizer(x, 0); });
  // A floor of 100 instead of 0 makes the test fail if the count from the sweep shrinks to a
  // handful.
  EXPECT_GT(sweep("read_summarizer", l), 100u);
}

TEST(OutOfMemory, SummarizerWorkRecords) {
  // A loader hands on one pointer, so the four records travel together in this holder.
  struct made {
    summarizer_context* c;
    summarizer_engine* e;
    summarizer_result* r;
    summarizer_input* in;
  };
  loader l;
  l.load = []() -> void* {
    // All four creations are attempted even when an early one fails. The failure path therefore
    // frees all four pointers, some of which may be null, and then the holder.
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

TEST(OutOfMemory, SummarizerComputation) {
  capture_errors errors;
  scratch_dir dir;
  summarizer_test::files f = summarizer_test::all_files(dir);
  // The three null arguments leave out the tagger, the u_tokenizer and the maps, unlike the stream
  // test, which passes every file.
  summarizer* s = assemble_summarizer(f.tokenizer.c_str(), f.concepts_matcher.c_str(), f.special.c_str(), nullptr,
                                      f.case_classifier.c_str(), nullptr, nullptr, f.expansion.c_str());
  ASSERT_NE(s, nullptr);
  const std::string doc =
      "In conclusion the stock market rose sharply today. However the bank said \"nothing at all for now\" "
      "here. The UN and the usa met about the market. Important news about the bank came late.\n\n"
      "A second paragraph about the market and the bank starts here.";
  // A computation that met a failure may give less; the sweep checks that
  // nothing crashes or leaks.
  loader l;
  l.load = [&]() -> void* {
    summarizer_context* c = new_summarizer_context();
    summarizer_engine* e = new_summarizer_engine();
    summarizer_result* r = new_summarizer_result();
    summarizer_input* in = new_summarizer_input();
    d_string* out = new_d_string(100);
    // Nothing is computed unless all five objects exist, but the frees below always run, so no run
    // keeps anything.
    bool made = c && e && r && in && out;
    if (made) {
      set_sentences_summarizer_context(c, 1, 3);
      set_limits_summarizer_context(c, 2, 40, 1);
      set_leads_summarizer_context(c, 1);
      set_top_concepts_summarizer_context(c, 3);
      // The engine is passed here and again to the computation and the text calls, so all of them
      // must be given the same one. The text has to be set before compute_summarizer, and the
      // result filled before it is read.
      set_text_summarizer_input(in, doc.c_str(), e);
      compute_summarizer(r, in, s, c, e, 1, 0);
      get_text_summarizer_result(out, 1, s, c, e, r);
      get_text_summarizer_result(out, 2, s, c, e, r);
    }
    if (out) free_d_string(out);
    free_summarizer_input(in, 0);
    free_summarizer_result(r, 0);
    free_summarizer_engine(e, 0);
    free_summarizer_context(c, 0);
    // The 1 is only a mark for a run that got as far as computing. It points to nothing, so
    // describe and drop must not follow it.
    return made ? (void*)1 : nullptr;
  };
  l.describe = [](void*) { return std::string("a summary"); };
  l.drop = [](void*) {};
  EXPECT_GT(sweep("compute_summarizer", l), 100u);
  // The loader captured s by reference and used it in every run, so it can be freed only after the
  // sweep has returned.
  free_summarizer(s, 0);
}
