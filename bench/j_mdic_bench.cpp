// The Japanese multi-dictionary's lattice kind over UTF-8 text (converted to
// 16-bit units line by line inside the measurement), beside MeCab
// (mecab_sparse_tostr in wakati mode, mecab-ipadic-utf8) on the same bytes.
// The text is the Japanese lines of manpages-ja (roff request lines dropped)
// repeated to 30 MB; the dictionary holds the distinct surfaces MeCab gives
// for those lines, their counts as frequencies. The boundary F1 against
// MeCab's cut is logged beside the figures.
//
// Without MeCab (libmecab-dev, mecab-ipadic-utf8) or manpages-ja the
// benchmarks report that they were skipped.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#if __has_include(<mecab.h>) && defined(RVQB_HAVE_MECAB)
#include <mecab.h>
// Needs both the header and RVQB_HAVE_MECAB from the build; without it data() fills in missing,
// log_f1 has an empty body and both benchmarks skip.
#define J_BENCH_MECAB 1
#endif

#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese/classifier_holder.h"
#include "cjk/euc_jp/euc_table.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/japanese/j_utkzo.h"
#include "automata/fsobject/fso_edit.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {

// The text's size: 30 MB, or RVQB_J_MDIC_BENCH_MB megabytes for a quick run.
size_t target_bytes() {
  const char* mb = getenv("RVQB_J_MDIC_BENCH_MB");
  // Unset, non-numeric, zero and negative values fall back to 30. The shift counts in units of
  // 2^20 bytes, so 30 gives 31,457,280.
  return (mb && atoi(mb) > 0 ? (size_t)atoi(mb) : 30u) << 20;
}

// The Japanese lines of the manpages-ja sources, request lines and escapes left out.
std::vector<std::string> manpage_lines() {
  std::vector<std::string> out;
  // Sorting fixes the order of the pages between runs, and xargs -r starts no zcat when find
  // prints nothing, which leaves the result empty and lets data() report the pages as missing.
  FILE* p = popen("find /usr/share/man/ja -name '*.gz' 2>/dev/null | sort | xargs -r zcat 2>/dev/null", "r");
  if (!p) return out;
  char line[8192];
  while (fgets(line, sizeof line, p)) {
    if (line[0] == '.' || line[0] == '\'') continue;
    std::string s;
    bool japanese = false;
    for (const char* c = line; *c && *c != '\n'; c++) {
      // A font escape is three characters: two are skipped here and the third by the loop's own
      // step, so \fBls\fR leaves ls.
      if (*c == '\\' && c[1] == 'f' && c[2]) {
        c += 2;
        continue;
      }
      if (*c == '\\' && c[1]) {
        c++;
        continue;
      }
      if ((unsigned char)*c >= 0x80) japanese = true;
      s.push_back(*c);
    }
    if (japanese) out.push_back(s);
  }
  pclose(p);
  return out;
}

// Shared by both benchmarks. When missing is not empty it holds the reason to skip, and tokenizer
// and text are not filled, so callers test it first.
struct fixture {
  std::vector<std::string> lines;  // distinct source lines
  std::vector<std::string> text;   // repeated to the target size
  size_t bytes = 0;
  u_tokenizer_o* tokenizer = nullptr;
  std::string missing;
};

std::u16string utf16_of(const std::string& s) {
  d_ustring* u = new_d_ustring(16);
  utf8_to_d_ustring(u, s.c_str());
  std::u16string r(u->units, u->units + u->length);
  free_d_ustring(u);
  return r;
}

fixture& data() {
  // Runs once, on the first call; the benchmarks call data() ahead of their timed loops, so
  // building the dictionary and the text is not measured.
  static fixture f = [] {
    fixture x;
#ifndef J_BENCH_MECAB
    x.missing = "MeCab (libmecab-dev, mecab-ipadic-utf8) is not installed";
    return x;
#else
    x.lines = manpage_lines();
    if (x.lines.empty()) {
      x.missing = "manpages-ja is not installed";
      return x;
    }
    mecab_t* m = mecab_new2("");
    if (!m) {
      x.missing = "MeCab found no dictionary (mecab-ipadic-utf8)";
      return x;
    }
    std::map<std::string, uint64_t> counts;
    // Counts dictionary words only: MECAB_NOR_NODE leaves out the sentence markers and the words
    // MeCab itself marks as unknown. A node's surface points into the input line and has no
    // terminator, hence the copy by length.
    for (const std::string& l : x.lines)
      for (const mecab_node_t* n = mecab_sparse_tonode(m, l.c_str()); n; n = n->next)
        if (n->stat == MECAB_NOR_NODE && n->length > 0) counts[std::string(n->surface, n->length)]++;
    mecab_destroy(m);
    fsobject* words = new_lattice_fso();
    words->setAlph(words, 0, nullptr);
    words->addState(words);
    std::string frequencies;
    std::vector<uint32_t> path;
    for (const auto& [surface, n] : counts) {
      std::u16string w = utf16_of(surface);
      if (w.empty()) continue;
      path.assign(w.begin(), w.end());
      // add_path_fso gets no length, so the list needs its end mark.
      path.push_back(QB_LIST_END);
      add_path_fso(words, 0, path.data(), 2);
      frequencies += surface + "," + std::to_string(n) + "\n";
    }
    ptr_array* entries = new_ptr_array(1);
    d_ustring* entry = new_d_ustring(10);
    append_chars_d_ustring(entry, "0;W");
    set_ptr_array(entries, 0, entry);
    FILE* empty = fmemopen((void*)"EOF", 3, "r");
    euc_table* euc = read_text_euc_table(empty);
    fclose(empty);
    j_mdic* d = new_j_mdic(words, entries, 1, euc);
    release_euc_table(euc);
    free_d_ustring(entry);
    free_array(entries);
    d->frequency = new_classifier_holder(c_mdic_kit::classifier_of(frequencies));
    // The dictionary counts as a holder of its own, so the count goes up when one was made; the
    // same goes for sub_tokenizer below.
    if (d->frequency) d->frequency->ref_count++;
    d->sub_tokenizer = c_mdic_kit::gram_sub_tokenizer();
    if (d->sub_tokenizer) d->sub_tokenizer->ref_count++;
    x.tokenizer = new_from_j_mdic_u_tokenizer_o(d);
    release_j_mdic(d);  // the tokenizer holds it
    const size_t target = target_bytes();
    // Whole lines are repeated until the target is reached, so the overshoot is less than one
    // line. lines is not empty here and each line has at least one byte, so the loop ends.
    while (x.bytes < target)
      for (const std::string& l : x.lines) {
        if (x.bytes >= target) break;
        x.text.push_back(l);
        x.bytes += l.size();
      }
    return x;
#endif
  }();
  return f;
}

// UTF-8 byte offsets at which the tokens of line end (per unit: the byte
// offset behind it).
std::set<uint32_t> j_mdic_ends(u_tokenizer_o* t, u_tkzo_state* s, const std::string& line) {
  std::set<uint32_t> ends;
  std::u16string u = utf16_of(line);
  std::vector<uint32_t> behind;
  // One slot per character: bytes of the form 10xxxxxx continue a character and get none.
  for (size_t i = 0; i < line.size(); i++)
    if (((unsigned char)line[i] & 0xC0) != 0x80) behind.push_back(0);
  uint32_t unit = 0;
  for (size_t i = 0; i < line.size(); i++) {
    unsigned char c = (unsigned char)line[i];
    // The lead byte gives the sequence length. For a line of one ASCII letter and one three-byte
    // kana, behind becomes {1, 4}.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (unit < behind.size()) behind[unit] = (uint32_t)(i + n);
    i += n - 1;
    unit++;
  }
  // end is the index of a token's last unit, so behind[end] is the offset just past the token, the
  // form in which log_f1 collects MeCab's ends.
  for (u_tkzo_state* r = t->first_token(t, s, (const uint16_t*)u.c_str()); r;
       r = t->next_token(t, s, (const uint16_t*)u.c_str()))
    if (r->end < behind.size()) ends.insert(behind[r->end]);
  return ends;
}

void log_f1() {
#ifdef J_BENCH_MECAB
  // The library may enter a benchmark function more than once; the flag keeps the comparison to
  // one run.
  static bool done = false;
  if (done) return;
  done = true;
  fixture& f = data();
  mecab_t* m = mecab_new2("");
  u_tokenizer_o* t = f.tokenizer;
  u_tkzo_state* s = t->new_state(t);
  uint64_t agree = 0, ours = 0, theirs = 0;
  for (const std::string& l : f.lines) {
    std::set<uint32_t> mine = j_mdic_ends(t, s, l), peer;
    // surface points into l, so the pointer difference plus the length is the byte offset of the
    // word's end. Unknown words add no end here.
    for (const mecab_node_t* n = mecab_sparse_tonode(m, l.c_str()); n; n = n->next)
      if (n->stat == MECAB_NOR_NODE && n->length > 0) peer.insert((uint32_t)(n->surface - l.c_str() + n->length));
    for (uint32_t e : mine) agree += peer.count(e);
    ours += mine.size();
    theirs += peer.size();
  }
  t->free_state(t, s, 0);
  mecab_destroy(m);
  // Ends {3, 6, 9} against MeCab's {3, 9} agree on 2: precision 2/3, recall 1, F1 0.8. An empty
  // side gives 0 rather than a division by zero.
  double p = ours ? (double)agree / ours : 0, r = theirs ? (double)agree / theirs : 0;
  fprintf(stderr, "boundary F1 against MeCab: %.4f (precision %.4f, recall %.4f)\n",
          p + r > 0 ? 2 * p * r / (p + r) : 0.0, p, r);
#endif
}

void BM_tokenize_j_mdic(benchmark::State& state) {
  fixture& f = data();
  if (!f.missing.empty()) {
    state.SkipWithError(f.missing.c_str());
    return;
  }
  // Must follow the test of missing, since it uses the tokenizer.
  log_f1();
  u_tokenizer_o* t = f.tokenizer;
  u_tkzo_state* s = t->new_state(t);
  // One buffer and one state serve all lines.
  d_ustring* u = new_d_ustring(1000);
  for (auto _ : state) {
    uint64_t tokens = 0;
    for (const std::string& l : f.text) {
      utf8_to_d_ustring(u, l.c_str());
      for (u_tkzo_state* r = t->first_token(t, s, u->units); r; r = t->next_token(t, s, u->units)) tokens++;
    }
    benchmark::DoNotOptimize(tokens);
  }
  free_d_ustring(u);
  t->free_state(t, s, 0);
  state.SetBytesProcessed((int64_t)(state.iterations() * f.bytes));
}
BENCHMARK(BM_tokenize_j_mdic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_mecab_wakati(benchmark::State& state) {
  fixture& f = data();
  if (!f.missing.empty()) {
    state.SkipWithError(f.missing.c_str());
    return;
  }
#ifdef J_BENCH_MECAB
  mecab_t* m = mecab_new2("-Owakati");
  for (auto _ : state) {
    uint64_t bytes = 0;
    for (const std::string& l : f.text) {
      // The returned string belongs to the tagger and lasts until its next parse, so it is
      // measured at once and not freed.
      const char* out = mecab_sparse_tostr(m, l.c_str());
      if (out) bytes += strlen(out);
    }
    benchmark::DoNotOptimize(bytes);
  }
  mecab_destroy(m);
  state.SetBytesProcessed((int64_t)(state.iterations() * f.bytes));
#endif
}
BENCHMARK(BM_mecab_wakati)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
