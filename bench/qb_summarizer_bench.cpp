// Configurable summarization beside OTS (libots) over the same documents.
//
// 2,000 seeded English-like documents (12 to 60 sentences in paragraphs, some
// with "\nBODY\n" and "\nEND1\n" headings) are summarized at a ratio of 0.2
// by summarize_qb_summarizer, with a profile that has headings, section and
// rank weights, important concepts (six frequent words as concepts) and
// special concepts, and by OTS at 20% (ots_parse_stream, ots_grade_doc,
// ots_highlight_doc). OTS keeps its dictionary in the article, so each of its
// documents loads the English dictionary as OTS's own tool does; the
// summarizer is built once and each run reuses one result and workspace.
#include <benchmark/benchmark.h>
#include <ots/libots.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_term_test_util.h"
#include "summarize/configurable/qb_summarizer.h"
#include "summarize/configurable/qb_summarizer_result.h"
#include "summarize/configurable/qb_summarizer_run.h"
#include "summarize/configurable/qb_summarizer_state.h"
#include "summarize/configurable/qb_summarizer_test_util.h"
#include "scratch_dir.h"

namespace {

constexpr int DOCUMENTS = 2000;

const char* const WORDS[] = {
    "market", "price",  "company", "report", "growth", "stock",  "government", "policy", "weather", "storm",
    "city",   "people", "year",    "week",   "news",   "people", "analyst",    "share",  "bank",    "rate",
    "the",    "a",      "of",      "to",     "and",    "in",     "said",       "would",  "big",     "cat",
    "new",    "first",  "last",    "high",   "low",    "early",  "late",       "rose",   "fell",    "team",
};

std::vector<std::string> make_documents() {
  std::mt19937 rng(108);
  std::vector<std::string> docs;
  const size_t nwords = sizeof WORDS / sizeof WORDS[0];
  for (int d = 0; d < DOCUMENTS; d++) {
    std::string doc;
    int sentences = 12 + (int)(rng() % 49);
    for (int k = 0; k < sentences; k++) {
      int n = 6 + (int)(rng() % 18);
      std::string s;
      for (int i = 0; i < n; i++) {
        std::string w = WORDS[rng() % nwords];
        if (i == 0) w[0] = (char)(w[0] - 32);
        s += (i ? " " : "") + w;
      }
      if (rng() % 9 == 0) s = "He said \"" + s + "\"";
      doc += s + ". ";
      if (rng() % 5 == 0) doc += "\n\n";
      if (k == sentences / 3 && d % 2) doc += "\nBODY\n";
      if (k == sentences - 3 && d % 3 == 0) doc += "\nEND1\n";
    }
    docs.push_back(doc);
  }
  return docs;
}

const std::vector<std::string>& documents() {
  static std::vector<std::string> docs = make_documents();
  return docs;
}

void BM_summarize_qb_summarizer(benchmark::State& state) {
  scratch_dir dir;
  qb_summarizer* s = build_from_config_qb_summarizer(qbs_test::full_config(dir, false).c_str());
  if (!s) {
    state.SkipWithError("no summarizer");
    return;
  }
  concepts* important = concepts_test::term_set(dir, {"market", "storm", "bank", "government", "growth", "cat"},
                                                {"market,0", "storm,1", "bank,2", "government,3", "growth,4",
                                                 "cat,5"});
  set_important_concepts_qb_summarizer(s, important);
  free_concepts(important, 0);
  qb_summarizer_result* r = new_qb_summarizer_result();
  qb_summarizer_options* o = new_qb_summarizer_options();
  qb_summarizer_workspace* w = new_qb_summarizer_workspace(s);
  set_ratio_qb_summarizer_options(o, 0.2f);
  uint64_t kept = 0;
  for (auto _ : state) {
    for (const std::string& doc : documents()) {
      summarize_qb_summarizer(r, doc.c_str(), "news", s, o, w);
      kept += r->summary_count;
    }
  }
  state.counters["sentences_kept"] = (double)kept / (double)state.iterations();
  state.SetItemsProcessed(state.iterations() * DOCUMENTS);
  free_qb_summarizer_workspace(w, 0);
  free_qb_summarizer_options(o, 0);
  free_qb_summarizer_result(r, 0);
  free_qb_summarizer(s, 0);
}
BENCHMARK(BM_summarize_qb_summarizer)->Unit(benchmark::kMillisecond);

void BM_ots_summarize(benchmark::State& state) {
  uint64_t kept = 0;
  for (auto _ : state) {
    for (const std::string& doc : documents()) {
      OtsArticle* art = ots_new_article();
      if (!ots_load_xml_dictionary(art, (const unsigned char*)"en")) {
        ots_free_article(art);
        state.SkipWithError("OTS has no English dictionary");
        return;
      }
      ots_parse_stream((const unsigned char*)doc.data(), doc.size(), art);
      ots_grade_doc(art);
      ots_highlight_doc(art, 20);
      for (GList* l = art->lines; l; l = l->next)
        if (((OtsSentence*)l->data)->selected) kept++;
      ots_free_article(art);
    }
  }
  state.counters["sentences_kept"] = (double)kept / (double)state.iterations();
  state.SetItemsProcessed(state.iterations() * DOCUMENTS);
}
BENCHMARK(BM_ots_summarize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
