// CJK taggers of variants 3 and 6 over the Japanese sentences of manpages-ja,
// beside MeCab (mecab_sparse_tonode with mecab-ipadic-utf8) on the same
// sentences, sentences per second.
//
// The taggers' segmentation analyzer is assembled from the (surface, part of
// speech) pairs MeCab gives for those sentences: every surface a lexicon entry
// with its parts of speech as readings, any sequence of parts of speech a word.
// The taggers read each sentence with MeCab's surfaces separated by blanks and
// cut it with the character-set tokenizer, so each token is one of those
// surfaces; variant 6 also runs a grammar of the 50 commonest (surface, part
// of speech) pairs over the token lattice. MeCab reads the sentence as it is.
//
// Before timing, a sample of sentences tagged with a result that has tagged
// them all must give what a fresh result gives, or the benchmarks report an
// error. Without MeCab (libmecab-dev, mecab-ipadic-utf8) or manpages-ja the
// benchmarks report that they were skipped.
#include <benchmark/benchmark.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<mecab.h>) && defined(RVQB_HAVE_MECAB)
#include <mecab.h>
#define CJK_BENCH_MECAB 1
#endif

#include "cjk/cjk_tagger/cjk_tagger.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "base/stream/stream.h"

#include "ja_manpage_sentences.h"

namespace {

constexpr size_t GRAMMAR_ENTRIES = 50;

// One sentence as MeCab cuts it.
struct parsed {
  std::string spaced;  // the surfaces separated by blanks
  std::vector<std::pair<std::string, std::string>> morphemes;
};

void put_word(std::vector<uint8_t>& b, uint32_t w) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(w >> (8 * i)));
}

std::vector<uint8_t> fso_stream(fsobject* f) {
  FILE* t = tmpfile();
  f->write(f, t);
  long n = ftell(t);
  rewind(t);
  std::vector<uint8_t> out((size_t)n);
  if (n > 0 && fread(out.data(), 1, (size_t)n, t) != (size_t)n) out.clear();
  fclose(t);
  release_or_destroy_fso(f);
  return out;
}

// A trie of the words, each word's last state holding its value.
at_l13* trie(const std::vector<std::pair<std::string, uint32_t>>& words) {
  at_l13* a = init_at_l13(64);
  add_state_atl13(a);
  for (const auto& [w, v] : words) {
    uint32_t s = 0;
    for (unsigned char c : w) {
      uint32_t next = UINT32_MAX;
      for (at_l13_trans* t = a->states[s].first; t; t = t->next)
        if (label_of_trans_at_l13(t->word) == c) next = arr_state_of_trans_at_l13(t->word);
      if (next == UINT32_MAX) {
        next = add_state_atl13(a) - 1;
        add_trans_at_l13(a, s, c, next);
      }
      s = next;
    }
    a->states[s].value = v;
  }
  return a;
}

// A dictionary holding a type-5 segmentation analyzer over the pairs.
mdic* analyzer_of(const std::map<std::string, std::set<std::string>>& lexicon) {
  std::string pool;
  std::map<std::string, uint32_t> at;
  auto offset = [&](const std::string& s) {
    auto f = at.find(s);
    if (f != at.end()) return f->second;
    uint32_t o = (uint32_t)pool.size();
    pool += s;
    pool.push_back('\0');
    at[s] = o;
    return o;
  };
  std::vector<std::pair<std::string, uint32_t>> surfaces;
  std::set<std::string> categories;
  for (const auto& [surface, tags] : lexicon) {
    surfaces.emplace_back(surface, (uint32_t)surfaces.size() + 1);
    categories.insert(tags.begin(), tags.end());
  }
  std::vector<uint8_t> b;
  put_word(b, 5);  // type
  put_word(b, 1);  // version
  put_word(b, 0);  // no rewrite
  put_word(b, 0);  // no replacement lists
  put_word(b, (uint32_t)surfaces.size());
  std::vector<uint8_t> lex = fso_stream(fso_from_at_l13(trie(surfaces)));
  b.insert(b.end(), lex.begin(), lex.end());
  for (const auto& [surface, tags] : lexicon) {
    put_word(b, (uint32_t)tags.size());
    for (const auto& t : tags) {
      put_word(b, offset(surface));
      put_word(b, offset(t));
    }
  }
  // Morphotactics: any sequence of "category/".
  std::vector<std::pair<std::string, uint32_t>> cats;
  for (const auto& c : categories) cats.emplace_back(c, 0);
  at_l13* m = trie(cats);
  for (const auto& c : categories) {
    uint32_t s = 0;
    for (unsigned char ch : c)
      for (at_l13_trans* t = m->states[s].first; t; t = t->next)
        if (label_of_trans_at_l13(t->word) == ch) {
          s = arr_state_of_trans_at_l13(t->word);
          break;
        }
    add_trans_at_l13(m, s, '/', 0);
  }
  m->states[0].value = 1;
  put_word(b, 1);
  std::vector<uint8_t> morph = fso_stream(fso_from_at_l13(m));
  b.insert(b.end(), morph.begin(), morph.end());
  put_word(b, (uint32_t)pool.size());
  b.insert(b.end(), pool.begin(), pool.end());
  FILE* f = tmpfile();
  fwrite(b.data(), 1, b.size(), f);
  rewind(f);
  mdic_analyzer* a = read_analyzer_mdic(f);
  fclose(f);
  if (!a) return nullptr;
  mdic* d = new_mdic();
  d->analyzer_flag = 1;
  d->analyzer = a;
  return d;
}

struct fixture {
  std::vector<std::string> sentences;
  std::vector<parsed> cut;
  cjk_tagger* v3 = nullptr;
  cjk_tagger* v6 = nullptr;
  std::string missing;
};

fixture& data() {
  static fixture f = [] {
    fixture x;
#ifndef CJK_BENCH_MECAB
    x.missing = "MeCab (libmecab-dev, mecab-ipadic-utf8) is not installed";
    return x;
#else
    x.sentences = manpage_sentences();
    if (x.sentences.empty()) {
      x.missing = "manpages-ja is not installed";
      return x;
    }
    mecab_t* m = mecab_new2("");
    if (!m) {
      x.missing = "MeCab found no dictionary (mecab-ipadic-utf8)";
      return x;
    }
    std::map<std::string, std::set<std::string>> lexicon;
    std::map<std::pair<std::string, std::string>, size_t> frequency;
    for (const auto& s : x.sentences) {
      parsed p;
      for (const mecab_node_t* n = mecab_sparse_tonode(m, s.c_str()); n; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE || n->length == 0) continue;
        std::string surface(n->surface, n->length);
        std::string feature = n->feature ? n->feature : "";
        std::string pos = feature.substr(0, feature.find(','));
        // Surfaces the word tokenizer would cut are left to it.
        bool plain = true;
        for (unsigned char c : surface)
          if (c < 0x80 && !isalnum(c)) plain = false;
        if (!plain) continue;
        if (!p.spaced.empty()) p.spaced.push_back(' ');
        p.spaced += surface;
        p.morphemes.emplace_back(surface, pos);
        lexicon[surface].insert(pos);
        frequency[{surface, pos}]++;
      }
      x.cut.push_back(p);
    }
    mecab_destroy(m);
    std::vector<std::pair<size_t, std::pair<std::string, std::string>>> ranked;
    for (const auto& [k, n] : frequency) ranked.emplace_back(n, k);
    std::sort(ranked.rbegin(), ranked.rend());
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (size_t i = 0; i < ranked.size() && i < GRAMMAR_ENTRIES; i++)
      entries.emplace_back("/" + ranked[i].second.first + "/:/" + ranked[i].second.second + "/ ", 1);
    auto make = [&](uint32_t variant) -> cjk_tagger* {
      tokenizer_o* tok = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
      sentence_tkzo* st = build_from_config_str_sentence_tkzo("\xe3\x80\x82", nullptr);  // the ideographic full stop
      if (variant == 3) {
        auto* t = (cjk_tagger_v3*)alloc_zeroed_mem(sizeof(cjk_tagger_v3));
        *t = {3, 0, 1, 0, analyzer_of(lexicon), tok, st, fso_from_at_l13(trie({{" x ", 1}}))};
        return (cjk_tagger*)t;
      }
      auto* t = (cjk_tagger_v5*)alloc_zeroed_mem(sizeof(cjk_tagger_v5));
      *t = {6, 0, 1, 0, analyzer_of(lexicon), tok, st, fso_from_at_l13(trie(entries)), fso_from_at_l13(trie({{" x ", 1}}))};
      return (cjk_tagger*)t;
    };
    x.v3 = make(3);
    x.v6 = make(6);
    // A result keeps what it learnt of the sentences before (the tokens'
    // analyses): after a pass over them all, a sample of sentences must tag as
    // with a fresh result.
    for (uint32_t variant : {3u, 6u}) {
      cjk_tagger* t = variant == 3 ? x.v3 : x.v6;
      void* kept = new_cjk_tagger_result(variant);
      for (const auto& p : x.cut) tag_text_cjk_tagger(kept, p.spaced.c_str(), t);
      for (size_t i = 0; i < x.cut.size(); i += 1 + x.cut.size() / 200) {
        const char* text = x.cut[i].spaced.c_str();
        void* fresh = new_cjk_tagger_result(variant);
        const uint32_t n = tag_text_cjk_tagger(kept, text, t);
        bool same = n == tag_text_cjk_tagger(fresh, text, t);
        for (uint32_t k = 0; same && k < n; k++)
          same = get_start_cjk_tagger_result(kept, k) == get_start_cjk_tagger_result(fresh, k) &&
                 get_end_cjk_tagger_result(kept, k) == get_end_cjk_tagger_result(fresh, k) &&
                 !strcmp(get_tag_cjk_tagger_result(kept, k), get_tag_cjk_tagger_result(fresh, k)) &&
                 !strcmp(get_root_cjk_tagger_result(kept, k), get_root_cjk_tagger_result(fresh, k)) &&
                 !strcmp(get_word_cjk_tagger_result(kept, k), get_word_cjk_tagger_result(fresh, k));
        free_cjk_tagger_result(fresh);
        if (!same && x.missing.empty())
          x.missing = "variant " + std::to_string(variant) + ": a kept result tags \"" + x.cut[i].spaced +
                      "\" otherwise than a fresh one";
      }
      free_cjk_tagger_result(kept);
    }
    return x;
#endif
  }();
  return f;
}

void run_tagger(benchmark::State& state, uint32_t variant) {
  fixture& f = data();
  if (!f.missing.empty()) {
    state.SkipWithError(f.missing.c_str());
    return;
  }
  cjk_tagger* t = variant == 3 ? f.v3 : f.v6;
  void* r = new_cjk_tagger_result(variant);
  size_t items = 0;
  for (auto _ : state)
    for (const auto& p : f.cut) items += tag_text_cjk_tagger(r, p.spaced.c_str(), t);
  free_cjk_tagger_result(r);
  benchmark::DoNotOptimize(items);
  state.SetItemsProcessed((int64_t)(f.cut.size() * state.iterations()));
  state.counters["sentences/s"] =
      benchmark::Counter((double)f.cut.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_tag_cjk_tagger_v3(benchmark::State& state) { run_tagger(state, 3); }
void BM_tag_cjk_tagger_v6(benchmark::State& state) { run_tagger(state, 6); }

void BM_mecab_sparse_tonode(benchmark::State& state) {
  fixture& f = data();
  if (!f.missing.empty()) {
    state.SkipWithError(f.missing.c_str());
    return;
  }
#ifdef CJK_BENCH_MECAB
  mecab_t* m = mecab_new2("");
  size_t nodes = 0;
  for (auto _ : state)
    for (const auto& s : f.sentences)
      for (const mecab_node_t* n = mecab_sparse_tonode(m, s.c_str()); n; n = n->next) nodes++;
  mecab_destroy(m);
  benchmark::DoNotOptimize(nodes);
  state.SetItemsProcessed((int64_t)(f.sentences.size() * state.iterations()));
  state.counters["sentences/s"] =
      benchmark::Counter((double)f.sentences.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
#endif
}

}  // namespace

BENCHMARK(BM_tag_cjk_tagger_v3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tag_cjk_tagger_v6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mecab_sparse_tonode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
