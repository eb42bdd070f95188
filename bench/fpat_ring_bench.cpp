// Pull-style pattern matching over a ring: 10k token-path patterns (one to
// three lower-case words of the wamerican list, each its own value) built
// with build_fpat (plain mode, word tokenizer), then next_fpat_stream with a
// 64 KiB ring over 100 MB (10^8 bytes) of generated text, tokenized on the fly. Beside it
// vectorscan in streaming mode (hs_compile_lit_multi, HS_MODE_STREAM) over
// the token string of the same text (built once, not timed), fed in 64 KiB
// pieces. Both count every occurrence of every pattern; the counts are
// checked equal. Bytes per second are those of the text (ours) and of the
// token string (peer); the ratio to compare is the time.
//
// BM_build_fpat: build_fpat over a file of 100,000 distinct entries (two or
// three words, plain and numbered modes), one iteration each; a million
// entries made the program run for minutes of the benchmark table.
// BM_next_fpat_stream_direct: the same dictionary after convert_fsos_fpat
// (direct-index automata).
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "automata/at_l13/at_l13_list.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "patterns/fpat/fpat_entries.h"
#include "patterns/fpat/fpat_stream.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr const char* WORD_LIST = "/usr/share/dict/american-english";
// 100 MB, just under the tokenizer's offset limit (offsets stay below 10^8).
constexpr size_t TEXT_BYTES = 100000000 - 1000;
constexpr size_t PIECE = 64u << 10;
constexpr uint32_t PATTERNS = 10000;
// Words the patterns and the text are made of: few enough for matches.
constexpr size_t VOCABULARY = 2000;

std::vector<std::string> load_words() {
  std::vector<std::string> words;
  FILE* f = fopen(WORD_LIST, "rb");
  if (!f) return words;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    size_t n = strcspn(line, "\r\n");
    bool plain = n > 0;
    for (size_t i = 0; i < n; i++) plain = plain && line[i] >= 'a' && line[i] <= 'z';
    if (plain) words.emplace_back(line, n);
  }
  fclose(f);
  return words;
}

struct setup {
  std::vector<std::string> words;
  std::vector<std::string> phrases;  // pattern k: words joined by spaces
  std::string text;
  std::string token_string;
  tokenizer_o* tokenizer = nullptr;
  fpat* d = nullptr;
  fpat* direct = nullptr;  // the same after convert_fsos_fpat
  hs_database_t* database = nullptr;
  hs_scratch_t* scratch = nullptr;
  double build_seconds = 0;
  bool ok = false;
};

std::string entry_file(const std::vector<std::string>& lines) {
  char path[] = "/tmp/fpat_ring_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "w");
  for (size_t k = 0; k < lines.size(); k++) fprintf(f, "%s,%zu\n", lines[k].c_str(), k);
  fclose(f);
  return path;
}

setup& data() {
  static setup s = [] {
    setup x;
    set_quiet_builders(1);
    std::vector<std::string> all = load_words();
    if (all.size() < VOCABULARY) return x;
    std::mt19937 rng(49);
    std::shuffle(all.begin(), all.end(), rng);
    x.words.assign(all.begin(), all.begin() + VOCABULARY);
    std::uniform_int_distribution<size_t> word(0, VOCABULARY - 1);
    std::uniform_int_distribution<int> length(1, 3);
    std::set<std::string> seen;
    while (x.phrases.size() < PATTERNS) {
      std::string p = x.words[word(rng)];
      for (int n = length(rng); n > 1; n--) p += " " + x.words[word(rng)];
      if (seen.insert(p).second) x.phrases.push_back(p);
    }
    // The text: the vocabulary in random order, lines of about 80 bytes.
    x.text.reserve(TEXT_BYTES + 64);
    size_t column = 0;
    while (x.text.size() < TEXT_BYTES) {
      const std::string& w = x.words[word(rng)];
      x.text += w;
      column += w.size() + 1;
      if (column > 80) {
        x.text += '\n';
        column = 0;
      } else {
        x.text += ' ';
      }
    }
    x.tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
    x.tokenizer->ref_count++;
    std::string path = entry_file(x.phrases);
    auto t = std::chrono::steady_clock::now();
    x.d = build_fpat(path.c_str(), x.tokenizer, 0, 0, 0, 0);
    x.build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    x.direct = build_fpat(path.c_str(), x.tokenizer, 0, 0, 0, 0);
    if (x.direct) convert_fsos_fpat(x.direct);
    unlink(path.c_str());
    if (!x.d || !x.direct) return x;
    // The token string the dictionary's patterns are written in.
    x.token_string.reserve(x.text.size() + 16);
    x.token_string += '/';
    bool in_word = false;
    for (char c : x.text) {
      if (c >= 'a' && c <= 'z') {
        x.token_string += c;
        in_word = true;
      } else if (in_word) {
        x.token_string += '/';
        in_word = false;
      }
    }
    if (in_word) x.token_string += '/';
    std::vector<std::string> literals;
    for (const std::string& p : x.phrases) {
      std::string l = "/" + p + "/";
      std::replace(l.begin(), l.end(), ' ', '/');
      literals.push_back(l);
    }
    std::vector<const char*> exprs;
    std::vector<unsigned> flags(literals.size(), 0), ids;
    std::vector<size_t> lengths;
    for (size_t k = 0; k < literals.size(); k++) {
      exprs.push_back(literals[k].c_str());
      ids.push_back((unsigned)k);
      lengths.push_back(literals[k].size());
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(exprs.data(), flags.data(), ids.data(), lengths.data(), (unsigned)exprs.size(),
                             HS_MODE_STREAM, nullptr, &x.database, &error) != HS_SUCCESS) {
      fprintf(stderr, "vectorscan: %s\n", error ? error->message : "?");
      hs_free_compile_error(error);
      return x;
    }
    hs_alloc_scratch(x.database, &x.scratch);
    x.ok = true;
    return x;
  }();
  return s;
}

uint64_t ours(fpat* d, setup& s, uint32_t ring) {
  fpat_stream* c = new_fpat_stream();
  set_ring_size_fpat_stream(c, ring);
  set_warn_fpat_stream(c, 0);
  uint64_t n = 0;
  for (int32_t more = start_fpat_stream(c, d, s.text.c_str()); more; more = next_fpat_stream(c)) n++;
  free_fpat_stream(c);
  return n;
}

int on_match(unsigned, unsigned long long, unsigned long long, unsigned, void* count) {
  ++*(uint64_t*)count;
  return 0;
}

uint64_t peer(setup& s) {
  hs_stream_t* stream = nullptr;
  if (hs_open_stream(s.database, 0, &stream) != HS_SUCCESS) return 0;
  uint64_t n = 0;
  const std::string& t = s.token_string;
  for (size_t at = 0; at < t.size(); at += PIECE)
    hs_scan_stream(stream, t.data() + at, (unsigned)std::min(PIECE, t.size() - at), 0, s.scratch, on_match, &n);
  hs_close_stream(stream, s.scratch, on_match, &n);
  return n;
}

// Each side's count from its own timed run is checked against vectorscan's,
// taken once: a pass over 100 MB is too long to spend on the check alone.
void check_count(benchmark::State& state, setup& s, uint64_t n) {
  static uint64_t expected = peer(s);
  if (n != expected) {
    fprintf(stderr, "occurrence counts differ: ours %llu, vectorscan %llu\n", (unsigned long long)n,
            (unsigned long long)expected);
    state.SkipWithError("counts differ");
  }
}

// The ring matcher over the text with a 64 KiB ring, on the dictionary chosen.
void run_ours(benchmark::State& state, fpat* setup::*dictionary) {
  setup& s = data();
  if (!s.ok) {
    state.SkipWithError("no dictionary or peer");
    return;
  }
  uint64_t n = 0;
  for (auto _ : state) n = ours(s.*dictionary, s, 64u << 10);
  check_count(state, s, n);
  state.counters["occurrences"] = (double)n;
  state.counters["build_s"] = s.build_seconds;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.text.size());
}

void BM_next_fpat_stream_ring64k(benchmark::State& state) { run_ours(state, &setup::d); }

void BM_next_fpat_stream_direct(benchmark::State& state) { run_ours(state, &setup::direct); }

void BM_vectorscan_stream(benchmark::State& state) {
  setup& s = data();
  if (!s.ok) {
    state.SkipWithError("no dictionary or peer");
    return;
  }
  uint64_t n = 0;
  for (auto _ : state) n = peer(s);
  check_count(state, s, n);
  state.counters["occurrences"] = (double)n;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.token_string.size());
}

void BM_build_fpat(benchmark::State& state) {
  set_quiet_builders(1);
  std::vector<std::string> all = load_words();
  std::mt19937 rng(1000000);
  std::uniform_int_distribution<size_t> word(0, all.size() - 1);
  std::uniform_int_distribution<int> length(2, 3);
  std::set<std::string> seen;
  std::vector<std::string> entries;
  while (entries.size() < (size_t)state.range(1)) {
    std::string p = all[word(rng)];
    for (int n = length(rng); n > 1; n--) p += " " + all[word(rng)];
    if (seen.insert(p).second) entries.push_back(p);
  }
  std::string path = entry_file(entries);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  t->ref_count++;
  uint32_t states = 0;
  for (auto _ : state) {
    fpat* d = build_fpat(path.c_str(), t, 0, (int32_t)state.range(0), 0, 0);
    states = d ? d->nb_fail : 0;
    free_fpat(d, 0);
  }
  state.counters["goto_states"] = states;
  t->free(t, 0);
  unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_next_fpat_stream_ring64k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_next_fpat_stream_direct)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_vectorscan_stream)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_build_fpat)
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_MAIN();
