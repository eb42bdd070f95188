#include "spelling/speller/speller_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "containers/edit_distance/edit_distance.h"
#include "spelling/speller/speller.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "spell_kit/spell_kit.h"
#include "test_support.h"
#include "word_list.h"

namespace {

// A phase with the given edit costs and switches; no phonetics, no whitespace.
void plain_phase(speller_phase* p) {
  p->insert_cost = p->delete_cost = p->replace_cost = p->transpose_cost = 1;
  p->identity_cost = p->identity_spell_cost = p->identity_phon_cost = 0;
  p->whitespace_cost = 1;
  p->first_letter_to_upper_weight = p->upper_to_lower_cost = 0;
  p->do_insertion = p->do_deletion = p->do_identity = p->do_replacement = p->do_transposition = 1;
  p->do_whitespaceinsertion = p->do_phonetics = 0;
  p->threshold = 1;
  p->maxstates = 50000;
}

// A speller read back from its kit-written stored form, its engine attached.
struct kit_search {
  speller* sp = nullptr;
  kit_search(const std::vector<std::string>& words, const std::function<void(speller_phase*)>& tune,
             spell_kit::gene_kind gene = spell_kit::gene_kind::identity, uint32_t variant = 0,
             bool accents = false) {
    spell_kit::speller_spec spec;
    spec.words = words;
    spec.gene = gene;
    spec.phases = 1;
    spec.accents = accents;
    spec.user_dics = {};
    spec.tokenizers = false;
    spec.matcher = false;
    speller* live = spell_kit::kit_speller(spec);
    plain_phase(live->context->phases[0]);
    tune(live->context->phases[0]);
    live->search_variant = variant;
    live->context->max_suggestions = 100000000;
    live->context->global_threshold = 1000;
    std::vector<uint8_t> bytes = spell_kit::speller_bytes(live);
    spell_kit::free_kit_speller(live);
    sp = spell_kit::read_bytes_with(bytes, [](FILE* f) { return read_speller(f); });
    if (sp) sp->word_state->engine = sp->word_engine;
  }
  ~kit_search() {
    if (sp) free_speller(sp, 0);
  }
  speller_phase* phase() { return sp->context->phases[0]; }

  struct answer {
    std::vector<std::string> texts;
    std::vector<float> costs;
    int32_t first_offset = -1;
  };
  answer suggest(const std::string& word, edit_table* matrix = nullptr, fsobject* dictionary = nullptr) {
    d_string_holder out;
    int_array* offsets = new_int_array(4);
    float_array* costs = new_float_array(4);
    answer a;
    uint32_t n = suggest_word_speller(out.s, offsets, costs, 0, word.c_str(), sp, dictionary, sp->word_state, matrix);
    a.first_offset = get_int_array(offsets, 0);
    for (uint32_t i = 0; i < n; i++) {
      int32_t b = get_int_array(offsets, i), e = get_int_array(offsets, i + 1);
      if (i + 1 < n) e--;  // the separator
      a.texts.emplace_back(out.s->buf + b, (size_t)(e - b));
      float c;
      get_float_array(costs, i, &c);
      a.costs.push_back(c);
    }
    free_array(offsets);
    free_array(costs);
    return a;
  }
  // Lowest cost of text among the answer, or -1.
  static float cost_of(const answer& a, const std::string& text) {
    for (size_t i = 0; i < a.texts.size(); i++)
      if (a.texts[i] == text) return a.costs[i];
    return -1;
  }
};

const std::vector<std::string>& wamerican() {
  static const std::vector<std::string> words = read_word_list();
  return words;
}

// The first n words of the list that are lower-case letters only, plus extra.
std::vector<std::string> lower_words(size_t n, std::initializer_list<const char*> extra = {}) {
  std::vector<std::string> out(extra.begin(), extra.end());
  for (const std::string& w : wamerican()) {
    if (out.size() >= n) break;
    if (std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) out.push_back(w);
  }
  return out;
}

// Weighted edit distance from the input w to the dictionary word d in which no
// dictionary letter may be inserted before w's first letter is consumed: the
// search never inserts at the input's initial state.
float anchored_distance(const std::string& d, const std::string& w, float ins, float del, float rep) {
  const size_t n = d.size(), m = w.size();
  std::vector<float> dp((n + 1) * (m + 1), 1e9f);
  auto at = [&](size_t i, size_t j) -> float& { return dp[i * (m + 1) + j]; };
  at(0, 0) = 0;
  for (size_t i = 0; i <= n; i++)
    for (size_t j = 0; j <= m; j++) {
      float c = at(i, j);
      if (i < n && j < m) {
        // A lower-case input letter also reads its capital at no cost.
        bool same = d[i] == w[j] || d[i] == (char)toupper((unsigned char)w[j]);
        at(i + 1, j + 1) = std::min(at(i + 1, j + 1), c + (same ? 0 : rep));
      }
      if (j < m) at(i, j + 1) = std::min(at(i, j + 1), c + del);
      if (i < n && j > 0) at(i + 1, j) = std::min(at(i + 1, j), c + ins);
    }
  return at(n, m);
}

}  // namespace

TEST(SpellerSearch, RemoveHyphensAndWhitespaceAcceptance) {
  char a[] = "-a-b--c-";
  EXPECT_STREQ(remove_hyphens_str(a), "abc");
  char b[] = "";
  EXPECT_STREQ(remove_hyphens_str(b), "");
  struct {
    const char* s;
    uint32_t ok;
  } cases[] = {{"ab cd", 1}, {"a bcd", 0}, {"abc d", 0}, {"ab cd ef", 0}, {"abc Def", 0}, {"abC def", 0}, {"abcd", 1}};
  for (auto& c : cases) EXPECT_EQ(check_whitespace_suggestion(nullptr, "x", c.s), c.ok) << c.s;
}

TEST(SpellerSearch, RanksCorrectionsOverCaseVariantsAndPeriods) {
  if (wamerican().empty()) GTEST_SKIP() << "no word list";
  capture_errors errors;
  kit_search k(lower_words(2000, {"hello", "the", "cat"}), [](speller_phase*) {});
  ASSERT_NE(k.sp, nullptr);
  auto helo = k.suggest("helo");
  ASSERT_FALSE(helo.texts.empty());
  EXPECT_EQ(helo.texts[0], "hello");
  EXPECT_FLOAT_EQ(helo.costs[0], 1.0f);
  // Every text listed once, each at its lowest cost.
  EXPECT_EQ(std::set<std::string>(helo.texts.begin(), helo.texts.end()).size(), helo.texts.size());

  auto upper = k.suggest("HELO");
  ASSERT_FALSE(upper.texts.empty());
  EXPECT_EQ(upper.texts[0], "HELLO");
  auto first = k.suggest("Helo");
  ASSERT_FALSE(first.texts.empty());
  EXPECT_EQ(first.texts[0], "Hello");

  // The period the word ends with stays on a suggestion that did not read it.
  auto teh = k.suggest("teh.");
  ASSERT_FALSE(teh.texts.empty());
  EXPECT_EQ(teh.texts[0], "the.");
  EXPECT_FLOAT_EQ(teh.costs[0], 1.0f);
  EXPECT_EQ(k.sp->word_state->trailing_period, 0);  // cleared with the phase
  EXPECT_TRUE(errors.empty());
}

TEST(SpellerSearch, TranspositionAtTheEndIsNotASolutionBeforeItsLetter) {
  capture_errors errors;
  kit_search k({"th", "the"}, [](speller_phase* p) {
    p->do_deletion = 0;
    p->threshold = 0.5f;
  });
  ASSERT_NE(k.sp, nullptr);
  auto a = k.suggest("teh");
  ASSERT_EQ(a.texts.size(), 1u);
  EXPECT_EQ(a.texts[0], "the");
}

TEST(SpellerSearch, NoLetterIsInsertedBeforeTheFirst) {
  capture_errors errors;
  kit_search k({"xcat", "cats"}, [](speller_phase* p) {
    p->do_deletion = p->do_replacement = p->do_transposition = 0;
    p->threshold = 3;
  });
  ASSERT_NE(k.sp, nullptr);
  auto a = k.suggest("cat");
  EXPECT_EQ(a.texts, std::vector<std::string>{"cats"});
}

TEST(SpellerSearch, BestCostMatchesBruteForceWeightedDistance) {
  if (wamerican().size() < 5000) GTEST_SKIP() << "no word list";
  capture_errors errors;
  std::vector<std::string> dict(wamerican().begin(), wamerican().begin() + 5000);
  kit_search k(dict, [](speller_phase* p) {
    p->do_transposition = 0;
    p->insert_cost = 1.0f;
    p->delete_cost = 0.75f;
    p->replace_cost = 1.25f;
    p->threshold = 0.01f;  // only the best solutions
  });
  ASSERT_NE(k.sp, nullptr);
  std::mt19937 rng(119);
  const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  int checked = 0;
  for (int i = 0; i < 200; i++) {
    std::string w = dict[rng() % dict.size()];
    // The list's first words are capitalised: misspell their lower-case forms.
    for (char& c : w) c = (char)tolower((unsigned char)c);
    if (w.size() < 2 || w.size() > 40 || !std::all_of(w.begin(), w.end(), ::isalpha)) continue;
    size_t at = rng() % w.size();
    switch (rng() % 3) {
      case 0: w.erase(at, 1); break;
      case 1: w.insert(at, 1, letters[rng() % 26]); break;
      default: w[at] = letters[rng() % 26]; break;
    }
    float least = 1e9f;
    for (const std::string& d : dict) {
      size_t gap = d.size() > w.size() ? d.size() - w.size() : w.size() - d.size();
      if ((float)gap * 0.75f > least) continue;  // cannot beat the best so far
      least = std::min(least, anchored_distance(d, w, 1.0f, 0.75f, 1.25f));
    }
    if (least > 4.0f) continue;
    auto a = k.suggest(w);
    ASSERT_FALSE(a.texts.empty()) << w;
    EXPECT_NEAR(a.costs[0], least, 1e-4) << w << " -> " << a.texts[0];
    checked++;
  }
  EXPECT_GT(checked, 50);
}

TEST(SpellerSearch, AdmissionAndBudget) {
  capture_errors errors;
  struct row {
    const char* name;
    const char* word;
    std::function<void(speller_phase*)> tune;
    std::vector<std::string> expect;  // as a set
  };
  std::vector<std::string> dict = {"abcd", "abxd", "abyz", "ab"};
  std::vector<row> rows = {
      {"step of 4.0 admitted", "ab", [](speller_phase* p) { p->do_insertion = 0; p->do_deletion = 0;
         p->do_replacement = 0; p->do_transposition = 0; p->identity_cost = 2.0f; p->threshold = 10; },
       {"ab"}},
      {"step of 4.01 refused", "ab", [](speller_phase* p) { p->do_insertion = 0; p->do_deletion = 0;
         p->do_replacement = 0; p->do_transposition = 0; p->identity_cost = 2.005f; p->threshold = 10; },
       {}},
      // best 0.25 (four identities); abxd's last step costs 0.75: 0.5 > 0.75 - 0.25 fails.
      {"threshold after the first solution", "abcd", [](speller_phase* p) { p->identity_cost = 0.0625f;
         p->replace_cost = 0.5625f; p->threshold = 0.5f; p->do_insertion = p->do_deletion = 0; },
       {"abcd"}},
      {"a cheaper step passes the threshold", "abcd", [](speller_phase* p) { p->identity_cost = 0.0625f;
         p->replace_cost = 0.5f; p->threshold = 0.5f; p->do_insertion = p->do_deletion = 0; },
       {"abcd", "abxd"}},
      {"any step up to 4.0 before a solution", "abqd", [](speller_phase* p) { p->replace_cost = 3.9f;
         p->threshold = 0.01f; p->do_insertion = p->do_deletion = p->do_transposition = 0; },
       {"abcd", "abxd"}},
      {"maxstates 1 gives nothing", "abcd", [](speller_phase* p) { p->maxstates = 1; }, {}},
      {"maxstates 0 has no budget", "abcd", [](speller_phase* p) { p->maxstates = 0; p->threshold = 0.5f; },
       {"abcd"}},
  };
  for (const row& r : rows) {
    kit_search k(dict, r.tune);
    ASSERT_NE(k.sp, nullptr) << r.name;
    auto a = k.suggest(r.word);
    std::set<std::string> got(a.texts.begin(), a.texts.end());
    EXPECT_EQ(got, std::set<std::string>(r.expect.begin(), r.expect.end())) << r.name;
  }
  // A solution at cost 0 enters at 0.0001.
  kit_search zero(dict, [](speller_phase*) {});
  auto a = zero.suggest("abcd");
  ASSERT_FALSE(a.texts.empty());
  EXPECT_EQ(a.texts[0], "abcd");
  EXPECT_FLOAT_EQ(a.costs[0], 0.0001f);
}

TEST(SpellerSearch, SolutionLimitStopsASearch) {
  capture_errors errors;
  // Every way of deleting and re-inserting letters of a long word is a solution path.
  std::string word(60, 'a');
  kit_search k({word}, [](speller_phase* p) {
    p->maxstates = 0;
    p->insert_cost = p->delete_cost = 0;
    p->threshold = 4;
  });
  ASSERT_NE(k.sp, nullptr);
  auto a = k.suggest(word);
  ASSERT_EQ(a.texts.size(), 1u);  // ends, by the tree or the solution limit
}

TEST(SpellerSearch, WhitespaceInsertionSplitsRunTogetherWords) {
  capture_errors errors;
  kit_search k({"hello", "world"}, [](speller_phase* p) {
    p->do_whitespaceinsertion = 1;
    p->whitespace_cost = 0.5f;
    p->threshold = 2;
  });
  ASSERT_NE(k.sp, nullptr);
  ASSERT_NE(k.phase()->accept, nullptr);
  auto a = k.suggest("helloworld");
  ASSERT_FALSE(a.texts.empty());
  EXPECT_EQ(a.texts[0], "hello world");
  EXPECT_FLOAT_EQ(a.costs[0], 0.5f);
}

TEST(SpellerSearch, MarkedVariantSkipsMarkers) {
  capture_errors errors;
  auto tune = [](speller_phase* p) {
    p->do_insertion = p->do_deletion = p->do_replacement = p->do_transposition = 0;
    p->threshold = 2;
  };
  kit_search standard({"ab#c"}, tune, spell_kit::gene_kind::identity, 0);
  kit_search marked({"ab#c"}, tune, spell_kit::gene_kind::identity, 1);
  ASSERT_NE(standard.sp, nullptr);
  ASSERT_NE(marked.sp, nullptr);
  EXPECT_TRUE(standard.suggest("abc").texts.empty());
  auto a = marked.suggest("abc");
  ASSERT_EQ(a.texts.size(), 1u);
  EXPECT_EQ(a.texts[0], "abc");
  EXPECT_FLOAT_EQ(a.costs[0], 0.2f);
}

TEST(SpellerSearch, Faults) {
  capture_errors errors;
  // A dictionary whose initial state has 650 transitions: (letter, band-1 label) pairs.
  fsobject* wide = fso_from_tr_l143(init_tr_l143(100));
  for (uint32_t c = 'a'; c <= 'z'; c++)
    for (uint32_t g = 1; g <= 25; g++) {
      uint32_t path[] = {c, g, 'x', 'x', QB_LIST_END};
      add_path_fso(wide, 0, path, 5);
    }
  kit_search k({"qx"}, [](speller_phase* p) { p->threshold = 0.5f; });
  ASSERT_NE(k.sp, nullptr);
  auto a = k.suggest("qx", nullptr, wide);
  ASSERT_FALSE(a.texts.empty());
  EXPECT_EQ(a.texts[0], "qx");
  release_or_destroy_fso(wide);

  kit_search big({"hello"}, [](speller_phase*) {});
  ASSERT_NE(big.sp, nullptr);
  auto none = big.suggest(std::string(40000, 'a'));
  EXPECT_TRUE(none.texts.empty());
  EXPECT_EQ(none.first_offset, 0);
}

TEST(SpellerSearch, PhoneticMatchAndRescoring) {
  capture_errors errors;
  auto tune = [](speller_phase* p) {
    p->do_phonetics = 1;
    p->do_replacement = p->do_deletion = p->do_transposition = 0;
    p->identity_cost = 0.125f;
    p->identity_spell_cost = 0.5f;
    p->identity_phon_cost = 0.25f;
    p->threshold = 3;
  };
  kit_search k({"cat", "ca-t"}, tune, spell_kit::gene_kind::hard_c);
  ASSERT_NE(k.sp, nullptr);
  ASSERT_NE(k.phase()->rescore, nullptr);
  // Without a matrix the search costs stand: a phonetic match and two identities.
  auto plain = k.suggest("kat");
  ASSERT_FALSE(plain.texts.empty());
  EXPECT_EQ(plain.texts[0], "cat");
  EXPECT_FLOAT_EQ(plain.costs[0], 0.25f + 2 * 0.125f);
  EXPECT_FLOAT_EQ(kit_search::cost_of(plain, "ca-t"), 0.25f + 2 * 0.125f + 1.0f);

  edit_table* m = new_edit_table(64, 64);
  auto rescored = k.suggest("kat", m);
  free_edit_table(m);
  // cat: f = 1 (one replacement), gene forms equal: 0.01 + insert_cost + (3 - 1) x identity_cost.
  EXPECT_FLOAT_EQ(kit_search::cost_of(rescored, "cat"), 0.01f + 1.0f + 2 * 0.125f);
  // ca-t: f = 2; its gene form without the hyphen equals the word's: 0.02 + 1 + (4 - 2) x 0.125.
  EXPECT_FLOAT_EQ(kit_search::cost_of(rescored, "ca-t"), 0.02f + 1.0f + 2 * 0.125f);
  EXPECT_TRUE(errors.empty());
}

TEST(SpellerSearch, CaseVariantsThroughAnAccentTable) {
  capture_errors errors;
  kit_search k({"hello", "hallo", "Hello"}, [](speller_phase* p) { p->threshold = 0.5f; }, spell_kit::gene_kind::identity,
               0, true);
  ASSERT_NE(k.sp, nullptr);
  ASSERT_NE(k.sp->accents, nullptr);
  struct {
    const char* word;
    std::set<std::string> expect;
  } cases[] = {
      {"HELO", {"HELLO"}},            // the all-upper track, recased
      {"HELLO", {"HELLO"}},
      {"H", {"HELLO", "HALLO"}},        // one letter: the track ends in the final state at once
      {"hello", {"hello", "Hello"}},   // all lower: the capital variant is free here
      {"Hallo", {"Hallo"}},             // mixed: the capital read as its lower-case form
  };
  for (auto& c : cases) {
    auto a = k.suggest(c.word);
    std::set<std::string> got(a.texts.begin(), a.texts.end());
    EXPECT_EQ(got, c.expect) << c.word;
  }
}

// Equal costs in one stated order: the word's own case before a capitalised
// match (a lower-case letter reads its capital at no cost), then by text.
TEST(SpellerSearch, EqualCostsComeInTheStatedOrder) {
  capture_errors errors;
  kit_search k({"Dave", "dove", "dive", "Dane", "dame"}, [](speller_phase*) {});
  ASSERT_NE(k.sp, nullptr);
  auto a = k.suggest("dxve");  // the threshold (1) leaves out dame and Dane at 2
  EXPECT_EQ(a.texts, (std::vector<std::string>{"dive", "dove", "Dave"}));
  EXPECT_EQ(a.costs, (std::vector<float>{1, 1, 1}));
  // A capitalised word asks for capitals: every suggestion is recased alike.
  auto b = k.suggest("Dxve");
  EXPECT_EQ(b.texts, (std::vector<std::string>{"Dave", "Dive", "Dove"}));
  EXPECT_TRUE(errors.empty());
}

namespace {

struct misspelling {
  const char* typed;
  const char* intended;
  int edits;
};

// Real misspellings (codespell's dictionary) of words of the wamerican list.
// hunspell 1.7 with its en_US dictionary has the intended word among its first
// five suggestions for all 21 single edits and for 12 of the 18 double ones.
const misspelling MISSPELLINGS[] = {
    {"aaccess", "access", 1},          {"allocaition", "allocation", 1}, {"atuhenticate", "authenticate", 1},
    {"caluclate", "calculate", 1},     {"compataible", "compatible", 1}, {"coordinites", "coordinates", 1},
    {"delelte", "delete", 1},          {"disovered", "discovered", 1},   {"eroneous", "erroneous", 1},
    {"faild", "failed", 1},            {"hapened", "happened", 1},       {"inherrited", "inherited", 1},
    {"litte", "little", 1},            {"nastly", "nasty", 1},           {"overwite", "overwrite", 1},
    {"previos", "previous", 1},        {"redundacy", "redundancy", 1},   {"santizing", "sanitizing", 1},
    {"spectaulars", "spectaculars", 1}, {"throuh", "through", 1},        {"variavles", "variables", 1},
    {"abolustely", "absolutely", 2},   {"animets", "animates", 2},       {"chararacters", "characters", 2},
    {"conrruptable", "corruptible", 2}, {"dissmising", "dismissing", 2}, {"entitys", "entities", 2},
    {"experimtening", "experimenting", 2}, {"gental", "gentle", 2},     {"impementaion", "implementation", 2},
    {"intpreter", "interpreter", 2},   {"numerbering", "numbering", 2},  {"parralel", "parallel", 2},
    {"recrusivelly", "recursively", 2}, {"renegotionated", "renegotiated", 2}, {"sturtures", "structures", 2},
    {"sycronization", "synchronization", 2}, {"tradionally", "traditionally", 2}, {"vulerabule", "vulnerable", 2},
};
constexpr int HUNSPELL_TOP5_ONE = 21, HUNSPELL_TOP5_TWO = 12;

std::vector<std::string> ascii_wamerican() {
  std::vector<std::string> out;
  for (const std::string& w : wamerican())
    if (std::all_of(w.begin(), w.end(), [](char c) { return c > 32 && c < 127; })) out.push_back(w);
  return out;
}

}  // namespace

// The whole word list, unit edit costs and the default budget: the intended
// word is among the first five at least as often as hunspell has it, at one
// and at two edits; and no budget makes a search report anything.
TEST(SpellerSearch, RealMisspellingsHoldAgainstHunspell) {
  if (wamerican().size() < 50000) GTEST_SKIP() << "no word list";
  capture_errors errors;
  kit_search k(ascii_wamerican(), [](speller_phase*) {});
  ASSERT_NE(k.sp, nullptr);
  k.sp->context->max_suggestions = 5;
  int top5[3] = {0, 0, 0};
  std::string missed;
  for (const misspelling& m : MISSPELLINGS) {
    auto a = k.suggest(m.typed);
    if (std::find(a.texts.begin(), a.texts.end(), m.intended) != a.texts.end())
      top5[m.edits]++;
    else
      missed += std::string(" ") + m.typed + " -> " + ::testing::PrintToString(a.texts) + ";";
  }
  EXPECT_GE(top5[1], HUNSPELL_TOP5_ONE) << missed;
  EXPECT_GE(top5[2], HUNSPELL_TOP5_TWO) << missed;
  // Budgets far past the result tree's old 16-bit limit, and none at all.
  for (uint32_t budget : {200000u, 1000000u, 0u}) {
    k.phase()->maxstates = budget;
    auto a = k.suggest("tradionally");
    EXPECT_NE(std::find(a.texts.begin(), a.texts.end(), "traditionally"), a.texts.end()) << budget;
  }
  EXPECT_TRUE(errors.empty()) << errors.size();
}
