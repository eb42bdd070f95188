// The Chinese multi-dictionary's lattice kind (its words in the direct form a
// compiled dictionary holds) over UTF-8 text, beside ICU's
// word break iterator on the same bytes. The dictionary holds the words and
// frequencies of jieba's dict.txt (python3-jieba); the text is the Chinese
// fortunes of fortunes-zh repeated to 50 MB. The boundary F1 against jieba's
// own cut (HMM off, written once by bench/jieba_boundaries.py) is logged as a
// figure.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_cache.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese/c_mdic_protocol.h"
#include "cjk/chinese/classifier_holder.h"
#include "termlookup/classifier/classifier.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {

const char* DICT = "/usr/lib/python3/dist-packages/jieba/dict.txt";
const char* FORTUNES[] = {"/usr/share/games/fortunes/chinese.u8", "/usr/share/games/fortunes/tang300.u8",
                          "/usr/share/games/fortunes/song100.u8"};
// The text's size: 50 MB, or RVQB_C_MDIC_BENCH_MB megabytes for a quick run.
size_t target_bytes() {
  const char* mb = getenv("RVQB_C_MDIC_BENCH_MB");
  return (mb && atoi(mb) > 0 ? (size_t)atoi(mb) : 50u) << 20;
}

std::u16string utf16_of(const std::string& s) {
  d_ustring* u = new_d_ustring(16);
  utf8_to_d_ustring(u, s.c_str());
  std::u16string r(u->units, u->units + u->length);
  free_d_ustring(u);
  return r;
}

// The dictionary of dict.txt: one info string per tag, frequencies through a classifier.
u_tokenizer_o* jieba_tokenizer() {
  std::ifstream in(DICT);
  std::string line, freq_lines;
  std::map<std::string, uint32_t> tags;
  fsobject* words = new_lattice_fso();
  words->setAlph(words, 0, nullptr);
  words->addState(words);
  std::vector<uint32_t> path;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word, freq, tag;
    if (!(fields >> word >> freq)) continue;
    fields >> tag;
    auto [it, added] = tags.emplace(tag, (uint32_t)tags.size());
    std::u16string w = utf16_of(word);
    if (w.empty()) continue;
    path.assign(w.begin(), w.end());
    path.push_back(QB_LIST_END);
    add_path_fso(words, 0, path.data(), 2 + it->second);
    freq_lines += word + "," + freq + "\n";
  }
  // A compiled dictionary holds its words in the direct form: measure that one.
  mul_dir_4* direct = fso_to_mul_dir_4(words, 0);
  fsobject* compact = direct ? fso_from_mul_dir_4(direct) : nullptr;
  if (compact) {
    release_or_destroy_fso(words);
    words = compact;
  } else if (direct) {
    release_mul_dir_4(direct, 0);
  }
  std::vector<d_ustring*> infos(tags.size());
  for (const auto& [tag, i] : tags) {
    infos[i] = new_d_ustring(10);
    append_chars_d_ustring(infos[i], ("1" + tag).c_str());
  }
  c_mdic* d = new_c_mdic(words, infos.data(), (uint32_t)infos.size());
  for (d_ustring* s : infos) free_d_ustring(s);
  d->frequency = new_classifier_holder(c_mdic_kit::classifier_of(freq_lines));
  if (d->frequency) d->frequency->ref_count++;
  set_tokenizer_o_c_mdic(d, c_mdic_kit::gram_sub_tokenizer());
  return new_from_c_mdic_u_tokenizer_o(d);
}

struct corpus {
  std::vector<std::string> lines;  // the fortunes' non-empty lines
  std::vector<std::string> text;   // those lines repeated to 50 MB
  size_t bytes = 0;
};

const corpus& the_corpus() {
  static corpus c = [] {
    corpus c;
    for (const char* path : FORTUNES) {
      std::ifstream in(path);
      std::string line;
      while (std::getline(in, line))
        if (!line.empty() && line != "%") c.lines.push_back(line);
    }
    const size_t target = target_bytes();
    while (c.bytes < target && !c.lines.empty())
      for (const std::string& l : c.lines) {
        if (c.bytes >= target) break;
        c.text.push_back(l);
        c.bytes += l.size();
      }
    return c;
  }();
  return c;
}

u_tokenizer_o* the_tokenizer() {
  static u_tokenizer_o* t = jieba_tokenizer();
  return t;
}

// Character offsets at which the tokenizer's tokens of line end.
std::set<uint32_t> c_mdic_ends(u_tokenizer_o* t, u_tkzo_state* s, const std::string& line) {
  std::set<uint32_t> ends;
  std::u16string u = utf16_of(line);
  for (u_tkzo_state* r = t->first_token(t, s, (const uint16_t*)u.c_str()); r;
       r = t->next_token(t, s, (const uint16_t*)u.c_str()))
    ends.insert(r->end + 1);
  return ends;
}

void log_f1() {
  static bool done = false;
  if (done) return;
  done = true;
  const corpus& c = the_corpus();
  // jieba's cut takes most of the program's set-up: it is kept in the
  // benchmark cache, keyed by a digest of the lines and of the dictionary.
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&digest](const std::string& text) {
    for (char ch : text) digest = (digest ^ (uint8_t)ch) * 1099511628211ull;
    digest = (digest ^ '\n') * 1099511628211ull;
  };
  for (const std::string& l : c.lines) mix(l);
  {
    std::ifstream dict(DICT, std::ios::binary);
    std::ostringstream whole;
    whole << dict.rdbuf();
    mix(whole.str());
  }
  std::string cut = bench_cache::get("jieba_boundaries." + std::to_string(digest), [&c] {
    char dir[] = "/tmp/rvqb_c_mdic_bench_XXXXXX";
    if (!mkdtemp(dir)) return std::string();
    std::string source = std::string(dir) + "/lines.txt", target = std::string(dir) + "/jieba.txt";
    {
      std::ofstream out(source);
      for (const std::string& l : c.lines) out << l << "\n";
    }
    // The system interpreter, where python3-jieba installs the module.
    std::string command = "/usr/bin/python3 " RVQB_BENCH_DIR "/jieba_boundaries.py '" + source + "' '" + target + "'";
    std::string text;
    if (system(command.c_str()) == 0) {
      std::ifstream in(target, std::ios::binary);
      std::ostringstream whole;
      whole << in.rdbuf();
      text = whole.str();
    }
    (void)!system(("rm -rf '" + std::string(dir) + "'").c_str());
    return text;
  });
  if (cut.empty()) return;
  std::istringstream in(cut);
  u_tokenizer_o* t = the_tokenizer();
  u_tkzo_state* s = t->new_state(t);
  uint64_t agree = 0, ours = 0, theirs = 0;
  std::string line;
  for (const std::string& l : c.lines) {
    if (!std::getline(in, line)) break;
    std::set<uint32_t> mine = c_mdic_ends(t, s, l), peer;
    std::istringstream words(line);
    uint32_t e;
    while (words >> e) peer.insert(e);
    for (uint32_t x : mine) agree += peer.count(x);
    ours += mine.size();
    theirs += peer.size();
  }
  t->free_state(t, s, 0);
  double p = ours ? (double)agree / ours : 0, r = theirs ? (double)agree / theirs : 0;
  fprintf(stderr, "boundary F1 against jieba (HMM off): %.4f (precision %.4f, recall %.4f)\n",
          p + r > 0 ? 2 * p * r / (p + r) : 0.0, p, r);
}

void BM_tokenize_c_mdic(benchmark::State& state) {
  const corpus& c = the_corpus();
  u_tokenizer_o* t = the_tokenizer();
  log_f1();
  u_tkzo_state* s = t->new_state(t);
  for (auto _ : state) {
    uint64_t tokens = 0;
    for (const std::string& l : c.text)
      for (u_tkzo_state* r = first_token_utf8_c_mdic(t, s, l.c_str()); r; r = next_token_utf8_c_mdic(t, s, nullptr))
        tokens++;
    benchmark::DoNotOptimize(tokens);
  }
  t->free_state(t, s, 0);
  state.SetBytesProcessed((int64_t)(state.iterations() * c.bytes));
}
BENCHMARK(BM_tokenize_c_mdic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_icu_word_break(benchmark::State& state) {
  const corpus& c = the_corpus();
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_WORD, "zh", nullptr, 0, &status);
  UText* ut = nullptr;
  for (auto _ : state) {
    uint64_t breaks = 0;
    for (const std::string& l : c.text) {
      status = U_ZERO_ERROR;
      ut = utext_openUTF8(ut, l.data(), (int64_t)l.size(), &status);
      ubrk_setUText(it, ut, &status);
      for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) breaks++;
    }
    benchmark::DoNotOptimize(breaks);
  }
  utext_close(ut);
  ubrk_close(it);
  state.SetBytesProcessed((int64_t)(state.iterations() * c.bytes));
}
BENCHMARK(BM_icu_word_break)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
