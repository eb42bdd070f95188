// What the tokenizer benchmarks share: 32 MiB of the GPL-3 licence text
// repeated, and ICU's word break iterator over it as the peer (counting
// boundaries whose rule status is not UBRK_WORD_NONE).
#pragma once
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <string>

// The licence text repeated to 32 MiB; empty when the licence file is missing.
inline const std::string& gpl3_text() {
  static const std::string t = [] {
    std::string licence;
    if (FILE* f = fopen("/usr/share/common-licenses/GPL-3", "rb")) {
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) licence.append(buf, n);
      fclose(f);
    }
    std::string s;
    if (licence.empty()) return s;
    while (s.size() < (32ull << 20)) s += licence;
    s.resize(32ull << 20);
    return s;
  }();
  return t;
}

// ICU's word breaks over the text: MB/s of input, word boundaries per second.
inline void icu_word_break_bench(benchmark::State& state) {
  const std::string& text = gpl3_text();
  if (text.empty()) {
    state.SkipWithError("no /usr/share/common-licenses/GPL-3");
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(UBRK_WORD, "en", nullptr, 0, &status);
  UText* ut = utext_openUTF8(nullptr, text.data(), (int64_t)text.size(), &status);
  ubrk_setUText(bi, ut, &status);
  if (U_FAILURE(status)) {
    state.SkipWithError("ICU failed");
    return;
  }
  uint64_t words = 0;
  for (auto _ : state) {
    uint64_t n = 0;
    ubrk_first(bi);
    while (ubrk_next(bi) != UBRK_DONE)
      if (ubrk_getRuleStatus(bi) != UBRK_WORD_NONE) n++;
    benchmark::DoNotOptimize(words += n);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  state.counters["tokens/s"] = benchmark::Counter((double)words, benchmark::Counter::kIsRate);
  utext_close(ut);
  ubrk_close(bi);
}
