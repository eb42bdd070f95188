// The extractive summarizer beside OTS (libots) over the same documents.
//
// 2,000 English documents are cut from the license texts Debian ships in
// /usr/share/common-licenses (runs of 8 to 40 sentences, taken round the
// texts). The summarizer has a grammar sentence tokenizer and a concept
// matcher of the 60 most frequent words of four letters or more in those
// texts; each document gets a budget of a fifth of its sentences
// (add_budget_summarizer_context) and compute_summarizer runs with one
// reused context, engine, input and result. OTS parses, grades and
// highlights each document at 20%; it keeps its dictionary in the article,
// so each document loads the English dictionary as OTS's own tool does.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <ots/libots.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "summarize/extractive/summarizer.h"
#include "summarize/extractive/summarizer_compute.h"
#include "summarize/extractive/summarizer_input.h"
#include "summarize/extractive/summarizer_records.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr int DOCUMENTS = 2000;
constexpr const char* LICENSES = "/usr/share/common-licenses";

std::string read_file(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

// Every sentence of the license texts, in file order (a sentence ends at ". ").
const std::vector<std::string>& license_sentences() {
  static std::vector<std::string> sentences = [] {
    std::vector<std::string> names;
    if (DIR* d = opendir(LICENSES)) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const std::string& n : names) {
      std::string text = read_file(std::string(LICENSES) + "/" + n);
      size_t from = 0;
      for (size_t at; (at = text.find(". ", from)) != std::string::npos; from = at + 2)
        out.push_back(text.substr(from, at + 1 - from));
    }
    return out;
  }();
  return sentences;
}

struct document {
  std::string text;
  uint32_t sentences;
};

const std::vector<document>& documents() {
  static std::vector<document> docs = [] {
    const std::vector<std::string>& all = license_sentences();
    std::vector<document> out;
    if (all.empty()) return out;
    size_t at = 0;
    for (int d = 0; d < DOCUMENTS; d++) {
      const uint32_t n = 8 + (uint32_t)((d * 7919) % 33);
      document doc{std::string(), n};
      for (uint32_t k = 0; k < n; k++) {
        doc.text += all[at % all.size()];
        doc.text += (k % 6 == 5) ? "\n\n" : " ";
        at++;
      }
      out.push_back(doc);
    }
    return out;
  }();
  return docs;
}

// The 60 most frequent words of four letters or more, as "word,word" lines.
std::string frequent_word_lines() {
  std::map<std::string, uint32_t> counts;
  for (const std::string& s : license_sentences()) {
    std::string w;
    for (char c : s + " ") {
      if (isalpha((unsigned char)c)) {
        w += (char)tolower((unsigned char)c);
      } else {
        if (w.size() >= 4) counts[w]++;
        w.clear();
      }
    }
  }
  std::vector<std::pair<uint32_t, std::string>> order;
  for (const auto& kv : counts) order.emplace_back(kv.second, kv.first);
  std::sort(order.rbegin(), order.rend());
  std::string lines;
  for (size_t i = 0; i < order.size() && i < 60; i++) lines += order[i].second + "," + order[i].second + "\n";
  return lines;
}

summarizer* make_summarizer() {
  set_verbose_huf_hash_string(0);
  char dir[] = "/tmp/summarizer_benchXXXXXX";
  if (!mkdtemp(dir)) return nullptr;
  std::string terms = std::string(dir) + "/terms.txt";
  std::string lines = frequent_word_lines();
  FILE* f = fopen(terms.c_str(), "wb");
  if (!f) return nullptr;
  fwrite(lines.data(), 1, lines.size(), f);
  fclose(f);
  classifier* c = scan_info_in_filename_for_string(terms.c_str(), '/', ',', 1);
  unlink(terms.c_str());
  rmdir(dir);
  FILE* config = tmpfile();
  if (!c || !config) return nullptr;
  fputs("SEPERATOR=[.,;:()\\[\\]\\-'?!\"`&]\nALPHABETIC=[A-Za-z]\nDIGIT=[0-9]\n", config);
  rewind(config);
  gram_tokenizer* g = build_from_config_gram_tokenizer(config);
  fclose(config);
  summarizer* s = new_summarizer();
  s->sentence_tokenizer = new_gram_tokenizer_o(g);
  s->sentence_tokenizer->ref_count = 1;
  s->concept_matcher = new_clmatcher(new_charset_from_str_tokenizer_o("[A-Za-z0-9]"), c, nullptr);
  s->concept_matcher->refcount = 1;
  return s;
}

void BM_compute_summarizer(benchmark::State& state) {
  if (documents().empty()) {
    state.SkipWithError("no license texts");
    return;
  }
  summarizer* s = make_summarizer();
  if (!s) {
    state.SkipWithError("no summarizer");
    return;
  }
  summarizer_context* c = new_summarizer_context();
  summarizer_engine* e = new_summarizer_engine();
  summarizer_result* r = new_summarizer_result();
  summarizer_input* in = new_summarizer_input();
  set_sentences_summarizer_context(c, 1, 100000000);
  uint64_t kept = 0;
  for (auto _ : state) {
    for (const document& d : documents()) {
      add_budget_summarizer_context(c, 1, d.sentences / 5 ? d.sentences / 5 : 1);
      set_text_summarizer_input(in, d.text.c_str(), e);
      compute_summarizer(r, in, s, c, e, 1, 0);
      kept += r->count;
    }
  }
  state.counters["sentences_kept"] = (double)kept / (double)state.iterations();
  state.SetItemsProcessed(state.iterations() * (int64_t)documents().size());
  free_summarizer_input(in, 0);
  free_summarizer_result(r, 0);
  free_summarizer_engine(e, 0);
  free_summarizer_context(c, 0);
  free_summarizer(s, 0);
}
BENCHMARK(BM_compute_summarizer)->Unit(benchmark::kMillisecond);

void BM_ots_summarize(benchmark::State& state) {
  if (documents().empty()) {
    state.SkipWithError("no license texts");
    return;
  }
  uint64_t kept = 0;
  for (auto _ : state) {
    for (const document& d : documents()) {
      OtsArticle* art = ots_new_article();
      if (!ots_load_xml_dictionary(art, (const unsigned char*)"en")) {
        ots_free_article(art);
        state.SkipWithError("OTS has no English dictionary");
        return;
      }
      ots_parse_stream((const unsigned char*)d.text.data(), d.text.size(), art);
      ots_grade_doc(art);
      ots_highlight_doc(art, 20);
      for (GList* l = art->lines; l; l = l->next)
        if (((OtsSentence*)l->data)->selected) kept++;
      ots_free_article(art);
    }
  }
  state.counters["sentences_kept"] = (double)kept / (double)state.iterations();
  state.SetItemsProcessed(state.iterations() * (int64_t)documents().size());
}
BENCHMARK(BM_ots_summarize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
