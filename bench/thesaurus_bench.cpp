// Thesaurus lookups beside MyThes over the same English thesaurus, and
// collation comparisons beside ICU's root collator at tertiary strength.
//
// (a) The entries of mythes-en-us's English thesaurus (every meaning's words
// joined) become a user-entries thesaurus and a classifier thesaurus;
// 1,000,000 lookups, half of them of unknown words, against MyThes::Lookup on
// the package's .idx and .dat files. (b) compare_collation_table over 10,000
// seeded pairs of Latin-1 letter and digit strings, weights from perl's
// allkeys.txt, against ucol_strcoll.
#include <benchmark/benchmark.h>
#include <mythes.hxx>
#include <stdio.h>
#include <stdlib.h>
#include <unicode/ucol.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "cjk/collation/collation_table.h"
#include "termlookup/classifier/classifier.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "thesaurus/thesaurus/thesaurus.h"

namespace {

// These paths match a Debian-style install, and ALLKEYS carries perl's version in its directory,
// so another perl release needs a different path here.
const char* IDX = "/usr/share/mythes/th_en_US_v2.idx";
const char* DAT = "/usr/share/mythes/th_en_US_v2.dat";
const char* ALLKEYS = "/usr/share/perl/5.36.0/Unicode/Collate/allkeys.txt";
// Used both as the length of the word list and as the items per iteration, so the reported rate
// holds only while the two agree.
constexpr int LOOKUPS = 1000000;

// One parse of DAT feeds the three lookup benchmarks. The constructor leaves the words and both
// paths empty when DAT can't be opened or no scratch directory can be made.
struct thesaurus_data {
  std::vector<std::string> words;  // known and unknown, alternating
  std::string user_path, classifier_path;
  thesaurus_data() {
    FILE* f = fopen(DAT, "r");
    if (!f) return;
    char buf[65536];
    std::string entries;
    std::vector<std::string> heads;
    fgets(buf, sizeof buf, f);  // encoding line
    while (fgets(buf, sizeof buf, f)) {
      std::string line(buf);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      // A head line reads "word|count": for "simple|9" bar is 6, the head is "simple" and atoi
      // yields 9. A line without a bar is passed over.
      size_t bar = line.find('|');
      if (bar == std::string::npos) continue;
      std::string head = line.substr(0, bar);
      int meanings = atoi(line.c_str() + bar + 1);
      std::string list;
      // The count is tested before fgets, so exactly that many meaning lines are consumed and the
      // next outer read lands on a head line again.
      for (int i = 0; i < meanings && fgets(buf, sizeof buf, f); i++) {
        std::string m(buf);
        while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
        // Starting at the first bar drops the field in front of it, the part of speech.
        // "(adj)|plain|bare" adds "plain" and "bare" to the list.
        for (size_t at = m.find('|'); at != std::string::npos;) {
          size_t next = m.find('|', at + 1);
          std::string w = m.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
          // The comma separates words in the user-entries file, so a word holding one would be
          // split in two; it is left out, as are empty fields.
          if (!w.empty() && w.find(',') == std::string::npos) list += (list.empty() ? "" : ",") + w;
          at = next;
        }
      }
      // Tested after the meaning lines have been read, because skipping earlier would leave them
      // to be parsed as heads.
      if (head.empty() || head.find_first_of(",:") != std::string::npos || list.empty()) continue;
      heads.push_back(head);
      entries += head + "," + list + "\n";
    }
    fclose(f);
    char dir[] = "/tmp/rvqb_thesaurus_bench_XXXXXX";
    if (!mkdtemp(dir)) return;
    user_path = std::string(dir) + "/user.txt";
    FILE* u = fopen(user_path.c_str(), "w");
    fwrite(entries.data(), 1, entries.size(), u);
    fclose(u);
    // Built from the user file just written, so both thesauri start from the same entries. That
    // file has to be closed first, or buffered text could be missing from the scan.
    classifier* c = scan_info_in_filename_for_string(user_path.c_str(), '/', ',', 1);
    classifier_path = std::string(dir) + "/classifier.th";
    FILE* out = fopen(classifier_path.c_str(), "wb");
    // The two 32-bit values go in front of the classifier's own data, and load_thesaurus gets this
    // file in BM_lookup_classifier; keep the order of the three writes.
    write_uint32_stream(out, 1);
    write_uint32_stream(out, 20398493);
    write_classifier(out, c);
    fclose(out);
    release_classifier(c, 0);
    // A fixed seed gives the same word sequence on each run with the same dictionary.
    std::mt19937 random(11);
    for (int i = 0; i < LOOKUPS; i++) {
      const std::string& w = heads[random() % heads.size()];
      // Even positions hold a head as it stands, odd ones a head with "qz" added: "cat" becomes
      // "catqz", which is meant to miss.
      words.push_back(i % 2 ? w + "qz" : w);
    }
  }
};

// Built on the first call and then shared, so the file is parsed once per process and the
// benchmarks look up the same words in the same order.
thesaurus_data& data() {
  static thesaurus_data d;
  return d;
}

// The caller loads and frees the thesaurus, which keeps loading out of the timed loop. One output
// string serves the whole run, so its creation isn't timed either.
void lookups(benchmark::State& state, thesaurus* t) {
  d_string* out = new_d_string(256);
  uint64_t found = 0;
  for (auto _ : state) {
    for (const std::string& w : data().words) found += lookup_word_thesaurus(out, w.c_str(), t) != 0;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * LOOKUPS);
  free_d_string(out);
}

// Passes the path as the second argument, with no classifier; BM_lookup_classifier does the
// reverse, so each measures one source alone.
void BM_lookup_user_entries(benchmark::State& state) {
  thesaurus* t = load_thesaurus(nullptr, data().user_path.c_str());
  lookups(state, t);
  free_thesaurus(t);
}
BENCHMARK(BM_lookup_user_entries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_lookup_classifier(benchmark::State& state) {
  thesaurus* t = load_thesaurus(data().classifier_path.c_str(), nullptr);
  lookups(state, t);
  free_thesaurus(t);
}
BENCHMARK(BM_lookup_classifier)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_lookup_mythes(benchmark::State& state) {
  MyThes th(IDX, DAT);
  uint64_t found = 0;
  for (auto _ : state) {
    for (const std::string& w : data().words) {
      mentry* m = nullptr;
      int n = th.Lookup(w.c_str(), (int)w.size(), &m);
      found += n > 0;
      // Lookup allocates the array of meanings, and this call releases it using the count n. It
      // belongs to the timed work, since a caller would have to pay for it too.
      th.CleanUpAfterLookup(&m, n);
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * LOOKUPS);
}
BENCHMARK(BM_lookup_mythes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The collation test's pairs: seeded Latin-1 letter and digit strings.
std::vector<std::pair<std::string, std::string>> collation_pairs() {
  std::string letters;
  for (int c = '0'; c <= '9'; c++) letters += (char)c;
  for (int c = 'A'; c <= 'Z'; c++) letters += (char)c, letters += (char)(c + 32);
  // Adds the accented Latin-1 letters, leaving out the multiplication sign (0xD7) and the division
  // sign (0xF7). With 10 digits and 52 ASCII letters that makes 10 + 52 + 62 = 124 characters.
  for (int c = 0xC0; c <= 0xFF; c++)
    if (c != 0xD7 && c != 0xF7) letters += (char)c;
  std::mt19937 random(97);
  auto word = [&](const std::string& like) {
    // Keeps a random prefix of the given word, from nothing up to its full length, and then adds
    // one to six characters. An empty argument therefore still yields a non-empty word.
    std::string w = like.substr(0, random() % (like.size() + 1));
    for (size_t n = 1 + random() % 6; n > 0; n--) w += letters[random() % letters.size()];
    return w;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 10000; i++) {
    // About half of the second words begin with part of the first, so comparisons must often go
    // past the first character. The two are drawn in this order, on which the repeatable sequence
    // depends.
    std::string a = word(""), b = word(random() % 2 ? a : "");
    pairs.emplace_back(a, b);
  }
  return pairs;
}

void BM_compare_collation_table(benchmark::State& state) {
  // The table is built before the loop, so parsing the weights isn't timed.
  collation_holder* h = build_collation_table(ALLKEYS);
  auto pairs = collation_pairs();
  int64_t sum = 0;
  for (auto _ : state)
    for (const auto& [a, b] : pairs) sum += compare_collation_table(a.c_str(), b.c_str(), h);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * (int64_t)pairs.size());
  free_collation_table(h);
}
BENCHMARK(BM_compare_collation_table);

void BM_ucol_strcoll(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open("", &status);
  ucol_setStrength(c, UCOL_TERTIARY);
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  for (const auto& [a, b] : collation_pairs()) {
    auto wide = [](const std::string& s) {
      std::u16string w;
      // A Latin-1 byte equals its code point, so widening is the whole conversion. The unsigned
      // type matters: a signed 0xE9 would become 0xFFE9 instead of 0x00E9.
      for (unsigned char ch : s) w += (char16_t)ch;
      return w;
    };
    pairs.emplace_back(wide(a), wide(b));
  }
  int64_t sum = 0;
  for (auto _ : state)
    for (const auto& [a, b] : pairs)
      sum += ucol_strcoll(c, (const UChar*)a.data(), (int32_t)a.size(), (const UChar*)b.data(), (int32_t)b.size());
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * (int64_t)pairs.size());
  ucol_close(c);
}
BENCHMARK(BM_ucol_strcoll);

}  // namespace

BENCHMARK_MAIN();
