// Morphology dictionary lookups: a generated lexicon of about 300,000 forms
// (30,000 stems, each inflected by one of 10 paradigms of 10 endings) compiled
// by compile_cod over an at_dir_13 word automaton, beside foma holding the same
// (analysis, form) pairs compiled by its lexc compiler and read with apply_up.
// Half the queries are forms, half are forms with one letter changed so that
// they are not (fixed seed). Answers are checked equal on a sample first.
#include <benchmark/benchmark.h>
#include <fomalib.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "base/dstring/d_string.h"

namespace {

// Compares two dictionary engines on one generated lexicon. data() makes the stems, derives a map
// from each form to a code, builds both engines from that map, draws the queries and compares a
// sample of answers, all once and outside the timed loops. The code, paradigm times ENDINGS plus
// ending, ties the parts together: it selects a line of analyses for mdic and is taken apart again
// to write the foma entries. A failure in this preparation leaves a message in the lexicon, and
// run() then skips the benchmark.
constexpr size_t STEMS = 30000;
constexpr size_t PARADIGMS = 10;
constexpr size_t ENDINGS = 10;
constexpr size_t QUERIES = 1000000;
constexpr size_t CHECKED = 20000;

const char* const LEMMA_ENDINGS[PARADIGMS] = {"", "e", "a", "o", "um", "us", "is", "en", "ar", "er"};
// Runs parallel to TAGS. Entry 0 must stay the empty ending, since code_line and the foma entries
// treat ending 0 as the lemma itself.
const char* const FORM_ENDINGS[ENDINGS] = {"", "s", "ed", "ing", "ly", "ness", "ment", "ful", "est", "ish"};
const char* const TAGS[ENDINGS] = {"LEMMA", "PL", "PAST", "PROG", "ADV", "NESS", "MENT", "FUL", "SUP", "ISH"};

struct lexicon {
  std::vector<std::string> queries;
  mdic* dic = nullptr;
  fsm* net = nullptr;
  apply_handle* handle = nullptr;
  std::string error;
};

// The analyses of code (paradigm p, ending e) of a form: each "lemma:tag".
std::string code_line(size_t p, size_t e) {
  std::string form_end = std::string(FORM_ENDINGS[e]) + LEMMA_ENDINGS[p];
  std::string line = std::to_string(form_end.size()) + LEMMA_ENDINGS[p] + ":" + TAGS[e];
  // The lemma form is also a noun.
  if (e == 0) line += ",0:N";
  return line;
}

// In lexc a bare ':' separates the two sides of an entry, so the one inside an analysis needs a
// '%' before it.
std::string lexc_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ':') out += '%';
    out += c;
  }
  return out;
}

// Every analysis of a form, sorted, joined by ','.
std::string sorted_join(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ",") + i;
  return out;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t comma = s.find(',', start);
    // At the last item comma is npos, and substr cuts the oversized length at the end of the
    // string.
    out.push_back(s.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string foma_analyses(lexicon& l, const std::string& word) {
  std::vector<std::string> items;
  // A call with the word starts the lookup and calls with nullptr fetch further results. Each
  // result is copied into items before the next call.
  for (char* r = apply_up(l.handle, (char*)word.c_str()); r; r = apply_up(l.handle, nullptr)) items.push_back(r);
  return sorted_join(items);
}

std::string rvqb_analyses(lexicon& l, d_string* out, const std::string& word) {
  // A miss gives "", just as foma_analyses does when it has no results, so misses on both sides
  // compare equal.
  if (!lookup_mdic(out, word.c_str(), l.dic)) return "";
  return sorted_join(split(std::string(out->buf, out->len)));
}

lexicon& data() {
  static lexicon l = [] {
    lexicon l;
    std::mt19937 random(50);
    const char consonants[] = "bcdfghjklmnprstvwz";
    const char vowels[] = "aeiou";
    std::set<std::string> stems;
    // The set drops repeated stems, so the loop runs until there are STEMS different ones, each 5
    // to 9 letters long.
    while (stems.size() < STEMS) {
      std::string s;
      size_t syllables = 2 + random() % 3;
      for (size_t i = 0; i < syllables; i++) {
        s += consonants[random() % (sizeof consonants - 1)];
        s += vowels[random() % (sizeof vowels - 1)];
      }
      s += consonants[random() % (sizeof consonants - 1)];
      stems.insert(s);
    }
    // form -> code; a form made twice keeps its first code.
    std::map<std::string, uint32_t> forms;
    size_t k = 0;
    for (const std::string& stem : stems) {
      // Paradigms are dealt out in turn over the sorted stems, 3,000 stems to each.
      size_t p = k++ % PARADIGMS;
      for (size_t e = 0; e < ENDINGS; e++)
        forms.emplace(stem + FORM_ENDINGS[e] + LEMMA_ENDINGS[p], (uint32_t)(p * ENDINGS + e));
    }

    // The word automaton: the minimal automaton of "form,code" lines, then direct-indexed.
    FILE* list = tmpfile();
    // The map yields the forms in byte order, and ',' sorts before the letters, so the complete
    // lines are in order too, even where one form is a prefix of another.
    for (const auto& [form, code] : forms) fprintf(list, "%s,%u\n", form.c_str(), code);
    rewind(list);
    set_quiet_builders(1);
    at_l13* a = build_from_list_file_at_l13(list, ',', 100000, 0);
    fclose(list);
    // A failure of either step leaves direct null and ends in the same error below.
    at_dir_13* direct = a ? at_l13_to_at_dir_13(a, nullptr, 0) : nullptr;
    if (a) free_at_l13(a);
    if (!direct) {
      l.error = "no word automaton";
      return l;
    }
    FILE* cod = tmpfile();
    std::string cod_text;
    for (size_t p = 0; p < PARADIGMS; p++)
      for (size_t e = 0; e < ENDINGS; e++) cod_text += code_line(p, e) + "\n";
    // The header holds the number of lines, then the length of the text, line feeds included, plus
    // one for each line.
    fprintf(cod, "%zu\n%zu\n%s", PARADIGMS * ENDINGS, cod_text.size() + PARADIGMS * ENDINGS, cod_text.c_str());
    rewind(cod);
    l.dic = new_from_cod_mdic(fso_from_at_dir_13(direct), cod, nullptr);
    fclose(cod);

    // The same pairs for foma: "analysis:form" entries of one lexc lexicon.
    std::string lexc = "LEXICON Root\n";
    for (const auto& [form, code] : forms) {
      size_t p = code / ENDINGS, e = code % ENDINGS;
      // The stem is recovered by cutting both endings: "batulse" with code 11 gives p = 1, e = 1,
      // loses one letter for each and leaves "batul".
      std::string stem = form.substr(0, form.size() - strlen(FORM_ENDINGS[e]) - strlen(LEMMA_ENDINGS[p]));
      lexc += lexc_escape(stem + LEMMA_ENDINGS[p] + ":" + TAGS[e]) + ":" + form + " # ;\n";
      if (e == 0) lexc += lexc_escape(form + ":N") + ":" + form + " # ;\n";
    }
    l.net = fsm_lexc_parse_string((char*)lexc.c_str(), 0);
    if (!l.net) {
      l.error = "foma could not compile the lexicon";
      return l;
    }
    l.handle = apply_init(l.net);

    std::vector<std::string> all;
    for (const auto& [form, code] : forms) all.push_back(form);
    while (l.queries.size() < QUERIES) {
      const std::string& w = all[random() % all.size()];
      std::string miss = w;
      miss[random() % miss.size()] = (char)('a' + random() % 26);
      // The changed word may be another form, or the same word if the letter drawn was already
      // there. Both are then skipped, so hits and misses stay in equal number, hits at even
      // positions.
      if (forms.count(miss)) continue;
      l.queries.push_back(w);
      l.queries.push_back(miss);
    }
    d_string* out = new_d_string(200);
    for (size_t i = 0; i < CHECKED; i++) {
      // 7919 shares no factor with 1,000,000, so the 20,000 samples are all different and spread
      // over the list. It is odd, so even and odd positions alternate and half the samples are
      // misses.
      const std::string& q = l.queries[(i * 7919) % l.queries.size()];
      if (rvqb_analyses(l, out, q) != foma_analyses(l, q)) {
        l.error = "answers differ for " + q + ": " + rvqb_analyses(l, out, q) + " / " + foma_analyses(l, q);
        break;
      }
    }
    free_d_string(out);
    return l;
  }();
  return l;
}

template <typename Lookup>
void run(benchmark::State& state, Lookup lookup) {
  lexicon& l = data();
  // Must precede the loop: after an error dic or handle may still be null.
  if (!l.error.empty()) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    // The sums are not comparable between engines: one adds what lookup_mdic returns, the other
    // the number of analyses. The sum only keeps the lookups from being optimized away.
    for (const std::string& q : l.queries) found += lookup(l, q);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed((int64_t)(state.iterations() * l.queries.size()));
  // An inverted rate is time divided by count, so this shows seconds per query.
  state.counters["per_word"] =
      benchmark::Counter((double)(state.iterations() * l.queries.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_lookup_mdic(benchmark::State& state) {
  d_string* out = new_d_string(200);
  run(state, [out](lexicon& l, const std::string& q) { return lookup_mdic(out, q.c_str(), l.dic); });
  free_d_string(out);
}

void BM_foma_apply_up(benchmark::State& state) {
  run(state, [](lexicon& l, const std::string& q) {
    uint32_t n = 0;
    // Reads to the last result, because a form can have several analyses, such as LEMMA and N, and
    // lookup_mdic delivers them all in one call.
    for (char* r = apply_up(l.handle, (char*)q.c_str()); r; r = apply_up(l.handle, nullptr)) n++;
    return n;
  });
}

}  // namespace

BENCHMARK(BM_lookup_mdic)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_foma_apply_up)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
