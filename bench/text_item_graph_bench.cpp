// Text item graphs of 1,000-token texts on the tagging path (the HN tagger
// test model) and on the morphology path (a generated dictionary), and the
// light-concept match of 5,000 patterns of one to three words over the same
// texts, beside a vectorscan literal set of the same "/"-joined patterns over
// the texts' tokens joined by "/" (tokenizing and joining included on both
// sides). No peer builds such graphs: those report tokens per second.
#include <benchmark/benchmark.h>
#include <ctype.h>
#include <hs/hs.h>
#include <stdio.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "at_l13_words.h"
#include "automata/at_l13/at_l13.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "facts/engine/text_item_graph.h"
#include "extract/light_concepts/light_concepts.h"
#include "extract/light_concepts/light_concepts_test_util.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "stream_bytes.h"

namespace {

constexpr uint32_t TEXTS = 20;
constexpr uint32_t TOKENS = 1000;
constexpr uint32_t PATTERNS = 5000;
constexpr uint32_t CONCEPTS = 100;

struct corpus {
  std::vector<std::string> vocabulary;
  std::vector<std::string> patterns;  // "/w1/w2/"
  std::vector<std::string> texts;
};

// Generated once, on the first call, from a fixed seed, so the benchmarks in one run share the
// same vocabulary, patterns and texts.
const corpus& data() {
  static corpus* c = [] {
    corpus* out = new corpus;
    std::mt19937 rng(117);
    std::set<std::string> seen;
    while (out->vocabulary.size() < 3000) {
      std::string w;
      size_t n = 3 + rng() % 6;
      for (size_t k = 0; k < n; k++) w += (char)('a' + rng() % 26);
      if (seen.insert(w).second) out->vocabulary.push_back(w);
    }
    std::set<std::string> taken;
    std::vector<std::vector<std::string>> words;
    while (out->patterns.size() < PATTERNS) {
      std::vector<std::string> p;
      std::string joined = "/";
      for (size_t k = 0, n = 1 + rng() % 3; k < n; k++) {
        p.push_back(out->vocabulary[rng() % out->vocabulary.size()]);
        joined += p.back() + "/";
      }
      // A repeated pattern is dropped before either push, so patterns[i] and words[i] stay the
      // same pattern in two forms, and the loop ends with exactly PATTERNS distinct ones.
      if (!taken.insert(joined).second) continue;
      out->patterns.push_back(joined);
      words.push_back(p);
    }
    // Three of the five gaps are a plain space, so about two in five single words are followed by
    // punctuation.
    const char* gaps[] = {" ", " ", " ", ", ", ". "};
    for (uint32_t t = 0; t < TEXTS; t++) {
      std::string text;
      uint32_t tokens = 0;
      // The limit is tested between additions, so a pattern may run past it: at 999 tokens a
      // three-word pattern brings the text to 1,002.
      while (tokens < TOKENS) {
        // A quarter of the places hold a pattern, so that matches are frequent.
        if (rng() % 4 == 0) {
          // Pattern words are written with single spaces between them, so no punctuation falls
          // inside a planted pattern.
          for (const std::string& w : words[rng() % words.size()]) {
            text += w + " ";
            tokens++;
          }
        } else {
          text += out->vocabulary[rng() % out->vocabulary.size()];
          text += gaps[rng() % 5];
          tokens++;
        }
      }
      out->texts.push_back(text);
    }
    return out;
  }();
  return *c;
}

// Counts runs of letters and digits over all texts: "ab, cd" gives 2. The four benchmarks use this
// one count for their rates, whatever their own tokenizer produces, so the rates share a
// denominator.
uint64_t token_count() {
  uint64_t n = 0;
  for (const std::string& t : data().texts) {
    bool in = false;
    for (char c : t) {
      bool w = isalnum((unsigned char)c);
      if (w && !in) n++;
      in = w;
    }
  }
  return n;
}

void BM_graph_tagging_path(benchmark::State& state) {
  hntagger_test::parts p;
  p.sentences = false;
  hntagger* h = hntagger_test::tagging_model(p);
  hntagger_results* r = new_hntagger_results(h);
  hntagger_lattice* l = new_tag_lattice_hntagger();
  text_item_graph* g = new_text_item_graph();
  text_item_graph_tagging taggers = {};
  // The texts are cut by the model's own tokenizer, so the tokens are of the kind the tagger works
  // with.
  taggers.tokenizer = h->tokenizer;
  taggers.hn_tagger = h;
  taggers.hn_results = r;
  taggers.hn_lattice = l;
  uint64_t items = 0;
  for (auto _ : state)
    for (const std::string& text : data().texts) {
      // One graph serves all the texts, so it is given the new text before tags are added to it.
      reset_text_text_item_graph(g, text.c_str());
      items += add_tags_text_item_graph(g, &taggers);
    }
  // One iteration is a pass over all TEXTS texts, so the token total is multiplied by the
  // iterations. The "items" counter below is likewise per pass, not per text.
  state.SetItemsProcessed((int64_t)(state.iterations() * token_count()));
  state.counters["items"] = (double)items / (double)state.iterations();
  free_text_item_graph(g, nullptr, 0);
  free_hntagger_results(r, 0);
  free_tag_lattice_hntagger(l, 0);
  free_hntagger(h, 0);
}
BENCHMARK(BM_graph_tagging_path)->Unit(benchmark::kMillisecond);

void BM_graph_morphology_path(benchmark::State& state) {
  at_l13* a = init_at_l13(64);
  const std::vector<std::string>& vocabulary = data().vocabulary;
  // The words get the values 1, 2 and 3 in turn, starting at 1: word 0 gets 1, word 4 gets 2.
  for (size_t i = 0; i < vocabulary.size(); i++) add_word_at_l13(a, vocabulary[i], (uint32_t)(i % 3) + 1);
  FILE* f = stream_with_text("3\n100\n:N\n1:V,1s:N\n2:A,2:X,1:V\n");
  mdic* d = new_from_cod_mdic(fso_from_at_l13(a), f, nullptr);
  fclose(f);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  text_item_graph* g = new_text_item_graph();
  uint64_t items = 0;
  for (auto _ : state)
    for (const std::string& text : data().texts) {
      reset_text_text_item_graph(g, text.c_str());
      items += add_morphology_text_item_graph(g, t, d);
    }
  state.SetItemsProcessed((int64_t)(state.iterations() * token_count()));
  state.counters["items"] = (double)items / (double)state.iterations();
  free_text_item_graph(g, nullptr, 0);
  free_tokenizer_o(t, 0);
  free_mdic(d, 0);
}
BENCHMARK(BM_graph_morphology_path)->Unit(benchmark::kMillisecond);

light_concepts* light_set() {
  std::vector<std::string> names;
  for (uint32_t c = 0; c < CONCEPTS; c++) names.push_back("C" + std::to_string(c));
  std::vector<std::vector<uint32_t>> patterns;
  // Pattern p belongs to the single concept p % CONCEPTS, so each concept has 50 patterns; concept
  // 0 has patterns 0, 100, 200 and so on up to 4900.
  for (uint32_t p = 0; p < PATTERNS; p++) patterns.push_back({p % CONCEPTS});
  light_concepts* s = light_concepts_test::make(names, patterns);
  s->dictionary = fpat_test::hand_built(data().patterns);
  fpat_test::to_direct(s->dictionary, false);
  return s;
}

// The concept set is built before the loop; the timed part is the match call on the raw text, and
// one result object is reused throughout.
void BM_match_light_concepts(benchmark::State& state) {
  light_concepts* s = light_set();
  light_concepts_result* r = new_light_concepts_result();
  uint64_t records = 0;
  for (auto _ : state)
    for (const std::string& text : data().texts) {
      match_light_concepts(r, text.c_str(), s, nullptr, 0);
      records += r->count;
    }
  state.SetItemsProcessed((int64_t)(state.iterations() * token_count()));
  state.counters["records"] = (double)records / (double)state.iterations();
  free_light_concepts_result(r, 0);
  free_light_concepts(s, 0);
}
BENCHMARK(BM_match_light_concepts)->Unit(benchmark::kMillisecond);

// Counts a match in the uint64_t behind context. Returning 0 lets the scan go on; a nonzero value
// would end it at the first match.
int on_match(unsigned, unsigned long long, unsigned long long, unsigned, void* context) {
  (*(uint64_t*)context)++;
  return 0;
}

void BM_hyperscan_literals(benchmark::State& state) {
  std::vector<const char*> patterns;
  std::vector<size_t> lengths;
  std::vector<unsigned> flags, ids;
  for (size_t i = 0; i < data().patterns.size(); i++) {
    patterns.push_back(data().patterns[i].data());
    lengths.push_back(data().patterns[i].size());
    // on_match ignores the start offset, but the flag still makes the library track it, so that
    // work is part of the measured time.
    flags.push_back(HS_FLAG_SOM_LEFTMOST);
    ids.push_back((unsigned)i);
  }
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(patterns.data(), flags.data(), ids.data(), lengths.data(), (unsigned)patterns.size(),
                           HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
    // The message belongs to the error object, so it is handed over before that object is freed.
    state.SkipWithError(error ? error->message : "hyperscan");
    hs_free_compile_error(error);
    return;
  }
  hs_scratch_t* scratch = nullptr;
  hs_alloc_scratch(db, &scratch);
  // Declared outside the loop so that its buffer is kept from text to text instead of being
  // allocated for each one.
  std::string joined;
  uint64_t matches = 0;
  for (auto _ : state)
    for (const std::string& text : data().texts) {
      // Tokens of [A-Za-z0-9/], a '/' inside a token written " s", joined by '/'.
      joined.assign(1, '/');
      bool in = false;
      for (char c : text) {
        bool w = isalnum((unsigned char)c) || c == '/';
        if (w) {
          // The generated texts hold no '/', so this branch is not taken on them, though its test
          // is part of the timed work.
          if (c == '/')
            joined += " s";
          else
            joined += (char)tolower((unsigned char)c);
        } else if (in) {
          // Only the first character after a token writes a slash; the rest of the gap finds in
          // false. So "ab, cd" becomes "/ab/cd" here, with one slash between the tokens.
          joined += '/';
        }
        in = w;
      }
      // Closes a token that runs to the end of the text; without the slash a pattern ending in
      // that word could not match.
      if (in) joined += '/';
      // Patterns carry a slash at both ends, so they match whole tokens only. Neighbours share a
      // slash: in "/ab/cd/" both "/ab/" and "/cd/" are reported, as overlapping matches are not
      // suppressed.
      hs_scan(db, joined.data(), (unsigned)joined.size(), 0, scratch, on_match, &matches);
    }
  state.SetItemsProcessed((int64_t)(state.iterations() * token_count()));
  state.counters["records"] = (double)matches / (double)state.iterations();
  hs_free_scratch(scratch);
  hs_free_database(db);
}
BENCHMARK(BM_hyperscan_literals)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
