// The allocation-failure sweep (oom_sweep.h) over the document matcher: a
// fresh context, engine and result match one XML document with fields, a path
// field, an attribute selector and existence terms, cut into paragraphs and
// sentences, and one HTML document, each with every allocation failing in turn.
// A run must not crash or leave anything allocated, a failure must be reported,
// and the same engine must then match the document again as a run without
// failures does: a failed document leaves no half-built state behind.
#include <algorithm>

#include "entry_fixture.h"
#include "oom_sweep.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/runtime/wrappers.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_document.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcatrules.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

using namespace oom;

struct tokenizer_o;
struct concepts;
struct d_strings;
struct clmatcher;

namespace {

using build_fn = mcatrules* (*)(const char*, const char*, const char*, int32_t, const char*, const char*, int32_t,
                                int32_t, const char*, const char*, int32_t, concepts*, const char*, int32_t,
                                d_strings*, clmatcher*);

struct run_state {
  mcatrules_context* context;
  mcat_engine* engine;
  mcat_result* result;
  std::string listing;
};

void drop_run(run_state* s) {
  free_mcat_result(s->result, 0);
  free_mcat_engine(s->engine, 0);
  free_mcatrules_context(s->context, 0);
  delete s;
}

uint64_t memory_reports = 0;
void count_report(uint32_t code, const char*) {
  if (code == 2) memory_reports++;
}

// Rules and byte and token spans of the result, one rule a line.
std::string listing_of(mcat_result* result) {
  std::string out;
  for (uint32_t i = 0; i < get_nb_rules_mcat_result(result); i++) {
    out += std::to_string(get_rule_mcat_result(result, i)) + ":";
    for (uint32_t k = 0; k < get_nb_positions_mcat_result(result, i); k++) {
      uint32_t a = 0, b = 0, ta = 0, tb = 0;
      get_position_mcat_result(&a, &b, i, k, result);
      get_token_position_mcat_result(&ta, &tb, i, k, result);
      out += " " + std::to_string(a) + "-" + std::to_string(b) + "/" + std::to_string(ta) + "-" + std::to_string(tb);
    }
    out += "\n";
  }
  return out;
}

// A match of text in format on fresh work objects; the run's listing is that of
// a second match on the same engine with allocations no longer failing.
loader document_run(mcatrules* r, const std::string& text, const char* format) {
  return {[r, text, format]() -> void* {
            // The work objects are made before the failures start: a new
            // engine alone makes thousands of allocations, which other sweeps
            // cover, and the sweep is over the match.
            int64_t succeed = counting_hooks::succeed_first;
            counting_hooks::succeed_first = -1;
            run_state* s = new run_state{new_mcatrules_context(), new_mcat_engine(), new_mcat_result(), ""};
            if (!s->context || !s->engine || !s->result) {
              ADD_FAILURE() << "no work objects";
              drop_run(s);
              return nullptr;
            }
            if (succeed >= 0) counting_hooks::succeed_first = (int64_t)counting_hooks::allocs + succeed;
            memory_reports = 0;
            set_error_handler_mem(count_report);
            set_format_mcat_input(s->engine->input, format);
            match_document_mcatrules(s->result, text.c_str(), r, s->context, s->engine, nullptr, nullptr);
            bool failed = counting_hooks::refused > 0;
            EXPECT_TRUE(!failed || memory_reports > 0) << format << ": an allocation failed and nothing was reported";
            // Again with every allocation succeeding; refused stays as it was
            // so that the sweep goes on.
            counting_hooks::succeed_first = -1;
            set_format_mcat_input(s->engine->input, format);
            match_document_mcatrules(s->result, text.c_str(), r, s->context, s->engine, nullptr, nullptr);
            s->listing = listing_of(s->result);
            set_error_handler_mem(drop_report);
            return s;
          },
          [](void* p) { return ((run_state*)p)->listing; }, [](void* p) { drop_run((run_state*)p); }};
}

}  // namespace

TEST(OutOfMemory, DocumentMatch) {
  capture_errors errors;
  scratch_dir dir;
  init_mcat();
  std::string tok = dir.file("words.tok");
  tokenizer_o* t = slot_fn<tokenizer_o* (*)(const char*)>(1535)("[A-Za-z0-9]");
  ASSERT_EQ(1, slot_fn<int32_t (*)(const char*, tokenizer_o*)>(1520)(tok.c_str(), t));
  free_tokenizer_o(t, 0);
  std::string config = dir.write("rules",
                                 "R0:(DIST_3,\"ball\",\"goal\")\n"
                                 "R1:(SENT,\"kiwi\",\"fig\")\n"
                                 "R2:(PAR,\"apple\",\"pear\")\n"
                                 "R3:(OR,_title:\"ball\")\n"
                                 "R4:(OR,_body:\"goal\")\n"
                                 "R5:(OR,_/doc/title:\"ball\")\n"
                                 "R6:(OR,_p\\class=\"x\":\"cat\")\n"
                                 "R7:(OR,_body:1)\n"
                                 "R8:(OR,_foot:0)\n");
  testing::internal::CaptureStderr();
  mcatrules* r = slot_fn<build_fn>(759)(config.c_str(), tok.c_str(), nullptr, 0, nullptr, nullptr, 0, 2, nullptr,
                                        nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(nullptr, r) << err;
  r->sentence_splitter = build_from_config_str_sentence_tkzo(".,!,?", ",");
  r->paragraph_splitter = build_from_config_str_sentence_tkzo("\\n\\n", ",");
  ASSERT_NE(r->sentence_splitter, nullptr);
  ASSERT_NE(r->paragraph_splitter, nullptr);
  r->uses_sentences = 1;
  r->uses_paragraphs = 1;

  std::string xml =
      "<doc><title>ball</title><body>goal ball. kiwi and fig!\n\napple, pear<p class=\"x\">cat</p></body></doc>";
  std::string html =
      "<html><head><meta name=\"description\" content=\"kiwi fig\"></head><body><script>var x;</script>"
      "<p>the&nbsp;ball hit the goal.</p>\n\n<p>apple pear</p></body></html>";
  struct doc {
    const char* format;
    const std::string* text;
    const char* expect;  // rules a run without failures must list
  };
  const doc docs[] = {{"xml", &xml, "0 1 2 3 4 5 6 7 8"}, {"html", &html, "0 1 2"}};
  for (const doc& d : docs) {
    loader l = document_run(r, *d.text, d.format);
    run_state* whole = (run_state*)l.load();
    ASSERT_NE(nullptr, whole);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < get_nb_rules_mcat_result(whole->result); i++)
      got.push_back(get_rule_mcat_result(whole->result, i));
    std::sort(got.begin(), got.end());
    std::string sorted;
    for (uint32_t v : got) sorted += (sorted.empty() ? "" : " ") + std::to_string(v);
    EXPECT_EQ(sorted, d.expect) << d.format << "\n" << whole->listing;
    drop_run(whole);
    // Each point runs the whole document match again: a lighter sample keeps
    // the test within its minute on a busy machine.
    EXPECT_GT(sweep(d.format, l, 30, 60), 50u) << d.format;
  }
  free_mcatrules(r, 0);
  release_mcat();
}
