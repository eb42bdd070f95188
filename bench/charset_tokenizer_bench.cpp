// The default character-set tokenizer ("[A-Za-z0-9]", bytes from 128 up count
// as word bytes) against PCRE2 with its JIT scanning [A-Za-z0-9\x80-\xff]+ over
// the same 64 MiB of generated text: ASCII words and numbers, punctuation and
// blanks, and about one word in five in UTF-8 (two- and three-byte letters).
// The tokenizer runs first_token / next_token through its slots, which also
// copy each token into the state; PCRE2 only reports the offsets. Both token
// lists are checked equal once before timing. Bytes are input bytes (MB/s).
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <random>
#include <string>

#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr size_t kTextBytes = 64ull << 20;

const std::string& text() {
  static const std::string t = [] {
    std::mt19937 rng(20260101);
    std::uniform_int_distribution<int> len(1, 10), pick(0, 99), letter(0, 61);
    const char* alnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const char* const utf8[] = {"\xc3\xa9", "\xc3\xbc", "\xd0\xb6", "\xce\xbb", "\xe4\xb8\x80", "\xe3\x81\x82"};
    const char* const separators[] = {" ", " ", " ", ", ", ". ", "\n", " - ", "; ", "(", ") ", "\"", "'s "};
    std::string s;
    s.reserve(kTextBytes + 64);
    while (s.size() < kTextBytes) {
      bool non_ascii = pick(rng) < 20;
      for (int n = len(rng); n > 0; n--) {
        if (non_ascii && pick(rng) < 40)
          s += utf8[pick(rng) % 6];
        else
          s.push_back(alnum[letter(rng)]);
      }
      s += separators[pick(rng) % 12];
    }
    s.resize(kTextBytes);
    // The cut may split a UTF-8 letter; both sides see the same bytes.
    return s;
  }();
  return t;
}

struct token_sum {
  uint64_t count = 0, offsets = 0;
  bool operator==(const token_sum& o) const { return count == o.count && offsets == o.offsets; }
};

token_sum run_tokenizer(tokenizer_o* t, tkzo_state* s, const char* data) {
  token_sum sum;
  for (tkzo_state* r = t->first_token(t, s, data); r; r = t->next_token(t, s, data)) {
    sum.count++;
    sum.offsets += r->start + r->end;
  }
  return sum;
}

struct pcre_scanner {
  pcre2_code* code;
  pcre2_match_data* match;
  pcre_scanner() {
    int err;
    PCRE2_SIZE at;
    code = pcre2_compile((PCRE2_SPTR) "[A-Za-z0-9\\x80-\\xff]+", PCRE2_ZERO_TERMINATED, 0, &err, &at, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    match = pcre2_match_data_create_from_pattern(code, nullptr);
  }
  ~pcre_scanner() {
    pcre2_match_data_free(match);
    pcre2_code_free(code);
  }
  token_sum run(const std::string& s) {
    token_sum sum;
    PCRE2_SIZE from = 0;
    while (pcre2_jit_match(code, (PCRE2_SPTR)s.data(), s.size(), from, 0, match, nullptr) > 0) {
      PCRE2_SIZE* v = pcre2_get_ovector_pointer(match);
      sum.count++;
      sum.offsets += v[0] + v[1] - 1;
      from = v[1];
    }
    return sum;
  }
};

bool same_tokens() {
  static const bool same = [] {
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    tkzo_state* s = t->new_state(t);
    token_sum mine = run_tokenizer(t, s, text().c_str());
    t->free_state(t, s, 0);
    t->free(t, 0);
    pcre_scanner p;
    return mine == p.run(text()) && mine.count > 0;
  }();
  return same;
}

void BM_charset_tokenizer(benchmark::State& state) {
  if (!same_tokens()) {
    state.SkipWithError("token lists differ");
    return;
  }
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  tkzo_state* s = t->new_state(t);
  const char* data = text().c_str();
  for (auto _ : state) benchmark::DoNotOptimize(run_tokenizer(t, s, data));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
  t->free_state(t, s, 0);
  t->free(t, 0);
}
BENCHMARK(BM_charset_tokenizer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_pcre2_jit(benchmark::State& state) {
  if (!same_tokens()) {
    state.SkipWithError("token lists differ");
    return;
  }
  pcre_scanner p;
  for (auto _ : state) benchmark::DoNotOptimize(p.run(text()));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
}
BENCHMARK(BM_pcre2_jit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
