// Rule morphology beside the Snowball English stemmer, and the time to a first
// answer of a mapped morphology dictionary beside reading it.
//
// A compiled set of 60 English suffix rules reduces 1,000,000 generated words
// (fixed seed, half of them with a common suffix) with apply_mdic_alg; the
// Snowball stemmer stems the same words with sb_stemmer_stem. One iteration is
// one word, so the time per iteration is ns per word.
//
// A 300,000-form dictionary is written both as a stored file and as an image;
// one iteration maps the image (get_mmap_mdic_with_plmr), looks one word up and
// releases it, beside load_mdic, the same lookup and free_mdic.
#include <benchmark/benchmark.h>
#include <libstemmer.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_image.h"
#include "morphology/mdic_alg/mdic_alg.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

constexpr size_t WORDS = 1000000;
constexpr size_t FORMS = 300000;

const char* const RULES[] = {
    "SUF:ational,ate", "SUF:tional,tion", "SUF:enci,ence", "SUF:anci,ance", "SUF:izer,ize",  "SUF:abli,able",
    "SUF:alli,al",     "SUF:entli,ent",   "SUF:eli,e",     "SUF:ousli,ous", "SUF:ization,ize", "SUF:ation,ate",
    "SUF:ator,ate",    "SUF:alism,al",    "SUF:iveness,ive", "SUF:fulness,ful", "SUF:ousness,ous", "SUF:aliti,al",
    "SUF:iviti,ive",   "SUF:biliti,ble",  "SUF:icate,ic",  "SUF:ative",     "SUF:alize,al",   "SUF:iciti,ic",
    "SUF:ical,ic",     "SUF:ful",         "SUF:ness",      "SUF:al",        "SUF:ance",       "SUF:ence",
    "SUF:er",          "SUF:ic",          "SUF:able",      "SUF:ible",      "SUF:ant",        "SUF:ement",
    "SUF:ment",        "SUF:ent",         "SUF:ion",       "SUF:ou",        "SUF:ism",        "SUF:ate",
    "SUF:iti",         "SUF:ous",         "SUF:ive",       "SUF:ize",       "SUF:sses,ss",    "SUF:ies,y",
    "SUF:s",           "SUF:eed,ee",      "SUF:ed",        "SUF:ing",       "SUF:ly",         "SUF:est",
    "SUF:ers",         "SUF:ings",        "SUF:ments",     "SUF:ations,ate", "SUF:ities,ity", "SUF:ingly",
};
// Ties the table to the 60 rules promised above: adding or dropping an entry stops the build until
// the number here is changed too.
static_assert(sizeof RULES / sizeof RULES[0] == 60);

const char* const SUFFIXES[] = {"ational", "ness", "ing", "ies", "s", "ed", "ly", "ment", "ations", "ful"};
const char* const SYLLABLES[] = {"ka", "ki", "ku", "te", "to", "na", "ri", "mo", "sa", "pe",
                                 "lo", "an", "en", "in", "on", "st", "tr", "gr", "br", "ch"};

// The standard fixes the output of mt19937, so the same n, seed and flag give the same words on
// each run. A word is 2 to 4 two-letter syllables plus perhaps a suffix, so 4 to 15 letters long,
// and the same word can come up more than once.
std::vector<std::string> generate(size_t n, uint32_t seed, bool suffixes) {
  std::mt19937 rng(seed);
  std::vector<std::string> words;
  words.reserve(n);
  for (size_t i = 0; i < n; i++) {
    std::string w;
    size_t parts = 2 + rng() % 3;
    // The 20 here and the 10 below are the lengths of SYLLABLES and SUFFIXES and must change with
    // them; a shorter table would be read past its end.
    for (size_t p = 0; p < parts; p++) w += SYLLABLES[rng() % 20];
    // The order of the test matters: with suffixes false no number is drawn here, so the same seed
    // then gives other words.
    if (suffixes && rng() % 2) w += SUFFIXES[rng() % 10];
    words.push_back(w);
  }
  return words;
}

// Built on the first call and shared by both stemming benchmarks, which call it before their timed
// loops so that generation is not measured.
const std::vector<std::string>& words() {
  static const std::vector<std::string> w = generate(WORDS, 7, true);
  return w;
}

void BM_apply_mdic_alg(benchmark::State& state) {
  std::string text;
  for (const char* r : RULES) text += std::string(r) + "\n";
  // The stream reads straight from text, so text must outlive it. The cast is needed because
  // fmemopen takes a non-const pointer; mode "r" does not write.
  FILE* f = fmemopen((void*)text.data(), text.size(), "r");
  mdic_alg* a = build_from_stream_mdic_alg(f);
  fclose(f);
  compile_mdic_alg(a);
  // The work object and the output string are made once, outside the loop, so their allocation is
  // not part of the time per word.
  mdic_alg_work* w = new_mdic_alg_work();
  d_string* out = new_d_string(64);
  const std::vector<std::string>& list = words();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(apply_mdic_alg(out, list[i].c_str(), a, w));
    // The library picks the iteration count, which may exceed the list, so the index wraps: after
    // word 999,999 comes word 0.
    if (++i == list.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  free_d_string(out);
  free_mdic_alg_work(w, 0);
  free_mdic_alg(a, 0);
}
BENCHMARK(BM_apply_mdic_alg);

void BM_snowball_english(benchmark::State& state) {
  sb_stemmer* s = sb_stemmer_new("english", nullptr);
  const std::vector<std::string>& list = words();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& word = list[i];
    // The result belongs to the stemmer and is overwritten by the next call, so there is nothing
    // to free here.
    benchmark::DoNotOptimize(sb_stemmer_stem(s, (const sb_symbol*)word.data(), (int)word.size()));
    if (++i == list.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  sb_stemmer_delete(s);
}
BENCHMARK(BM_snowball_english);

// The dictionary files, written once: {stored file, image file}.
struct dictionary_files {
  std::string dir_path, stored, image, probe;
  // rmdir removes only an empty directory, so both files have to go first.
  ~dictionary_files() {
    unlink(stored.c_str());
    unlink(image.c_str());
    rmdir(dir_path.c_str());
  }
  // One dictionary is built in memory and written in both forms, so the two benchmarks answer from
  // the same content.
  dictionary_files() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/rule_morph_bench_XXXXXX";
    if (!mkdtemp(dir)) abort();
    dir_path = dir;
    stored = std::string(dir) + "/dic.mdic";
    image = std::string(dir) + "/dic.img";
    // Distinct forms, sorted: a form listed twice with two codes is an error.
    std::set<std::string> distinct;
    // One batch of 300,000 words holds repeats, as two syllables give just 400 combinations, so
    // further seeds are used until the set is full.
    for (uint32_t seed = 11; distinct.size() < FORMS; seed++)
      for (const std::string& w : generate(FORMS, seed, true)) {
        distinct.insert(w);
        // Stops in mid-batch, so that the set holds exactly FORMS entries.
        if (distinct.size() == FORMS) break;
      }
    std::vector<std::string> forms(distinct.begin(), distinct.end());
    std::string list;
    // Codes cycle through 0 to 3: the form at index 5 gets the line "form,1".
    for (size_t i = 0; i < forms.size(); i++) list += forms[i] + "," + std::to_string(i % 4) + "\n";
    FILE* lf = fmemopen((void*)list.data(), list.size(), "r");
    set_quiet_builders(1);
    at_l13* a = build_from_list_file_at_l13(lf, ',', 65536, 0);
    fclose(lf);
    at_dir_13* d13 = at_l13_to_at_dir_13(a, nullptr, 0);
    release_at_l13(a, 0);
    const char cod[] = "4\n100\n1:N\n:V\n2:A,:N\n3y:N\n";
    // The length leaves out the terminating null, which would otherwise be read as part of the
    // text.
    FILE* cf = fmemopen((void*)cod, sizeof cod - 1, "r");
    mdic* d = new_from_cod_mdic(fso_from_at_dir_13(d13), cf, nullptr);
    fclose(cf);
    FILE* out = fopen(stored.c_str(), "wb");
    write_uint32_stream(out, 7);
    write_uint32_stream(out, MDIC_TAG);
    write_mdic(out, d);
    fclose(out);
    create_mmapfile_mdic(d, image.c_str(), nullptr);
    // Freed after both files are written, since each is made from d.
    free_mdic(d, 0);
    // The middle form, index 150,000 of the sorted list, so the word looked up is one the
    // dictionary was built from.
    probe = forms[FORMS / 2];
  }
};

// The first caller pays for building the files, ahead of its timed loop; the static object's
// destructor deletes them at normal program exit.
const dictionary_files& files() {
  static const dictionary_files f;
  return f;
}

void BM_first_answer_mmap(benchmark::State& state) {
  const dictionary_files& f = files();
  d_string* out = new_d_string(64);
  for (auto _ : state) {
    // Mapping and release stay inside the loop because they are part of what is measured.
    mdic* d = get_mmap_mdic_with_plmr(f.image.c_str());
    benchmark::DoNotOptimize(lookup_mdic(out, f.probe.c_str(), d));
    free_mmap_mdic(d);
  }
  free_d_string(out);
}
BENCHMARK(BM_first_answer_mmap)->Unit(benchmark::kMicrosecond);

void BM_first_answer_load(benchmark::State& state) {
  const dictionary_files& f = files();
  d_string* out = new_d_string(64);
  for (auto _ : state) {
    mdic* d = load_mdic(f.stored.c_str());
    benchmark::DoNotOptimize(lookup_mdic(out, f.probe.c_str(), d));
    // Each way of opening has its own release: free_mdic here, free_mmap_mdic for the mapped
    // image.
    free_mdic(d, 0);
  }
  free_d_string(out);
}
BENCHMARK(BM_first_answer_load)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
