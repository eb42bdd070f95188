// Pattern dictionaries built from strings and expressions, matched through
// the entry table and compared with brute-force scans and with PCRE2.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

using build_strings_fn = fpat* (*)(uint32_t, d_strings*);
using match_fn = uint32_t (*)(int_array*, void*, int_array*, const char*, fpat*, uint32_t);
using convert_fn = void (*)(fpat*);
using regex_fn = fpat* (*)(const char*);
using free_fn = void (*)(fpat*, int32_t);

// Start byte, end byte (inclusive) and value of one match: "he" in "ushers" is {2, 3, 5}.
typedef std::tuple<uint32_t, uint32_t, uint32_t> triple;

// Owns the pattern list for one scope. The builders do not keep the list, so a single holder can
// serve several builds and may go before or after the dictionaries.
struct list_holder {
  d_strings* l = new_d_strings(10);
  explicit list_holder(const std::vector<std::string>& words) {
    for (const std::string& w : words) append_d_strings(l, w.c_str());
  }
  ~list_holder() { free_d_strings(l, 0); }
};

// Result arrays reused from call to call. Match k has its start at pos[2k], its inclusive end at
// pos[2k + 1] and its value at val[k]. The readers take the count the last call returned, so
// entries left by a longer earlier result are not read.
struct match_arrays {
  int_array* pos = new_int_array(100);
  int_array* val = new_int_array(50);
  ~match_arrays() {
    free_array(pos);
    free_array(val);
  }
  std::vector<triple> triples(uint32_t n) const {
    std::vector<triple> out;
    for (uint32_t k = 0; k < n; k++)
      out.emplace_back(get_int_array(pos, 2 * k), get_int_array(pos, 2 * k + 1), get_int_array(val, k));
    return out;
  }
  std::vector<std::pair<uint32_t, uint32_t>> spans(uint32_t n) const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t k = 0; k < n; k++) out.emplace_back(get_int_array(pos, 2 * k), get_int_array(pos, 2 * k + 1));
    return out;
  }
};

// ---- the example of the classic paper, through the entry table

TEST(FpatEntry, ClassicExample) {
  capture_errors errors;
  auto build = slot_fn<build_strings_fn>(524);
  auto match = slot_fn<match_fn>(479);
  auto release = slot_fn<free_fn>(518);
  list_holder words({"he", "she", "his", "hers"});
  fpat* d = build(4, words.l);
  ASSERT_NE(d, nullptr);
  match_arrays m;
  uint32_t n = match(m.pos, nullptr, m.val, "ushers", d, 0);
  // Bytes are u0 s1 h2 e3 r4 s5. Two patterns end at 3, and the shorter comes first because starts
  // descend at one end: "he" at 2, then "she" at 1.
  EXPECT_EQ(m.triples(n), (std::vector<triple>{{2, 3, 5}, {1, 3, 5}, {2, 5, 5}}));
  n = match(m.pos, nullptr, m.val, "ushers", d, 1);
  // Type 1 keeps the longest match at each end. "hers" starts at 2, after the start of "she", so
  // it overlaps that match without swallowing it and both stay.
  EXPECT_EQ(m.spans(n), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}, {2, 5}}));
  n = match(m.pos, nullptr, m.val, "ushers", d, 3);
  // Type 3 also refuses a start inside an earlier match: 2 lies within 1..3, so "hers" is dropped.
  EXPECT_EQ(m.spans(n), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}}));
  EXPECT_TRUE(errors.empty());
  // An unknown type is reported once, yet the scan still returns all three matches, as type 0
  // does.
  n = match(m.pos, nullptr, m.val, "ushers", d, 7);
  EXPECT_EQ(m.spans(n).size(), 3u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Unknown match_type"}));
  // The byte limit stops the scan before it starts.
  EXPECT_EQ(match_by_type_fpat(m.pos, nullptr, m.val, "ushers", 0, d, 0, 0), 0u);
  // The state for 'she' fails to the state for 'he'.
  fso_iter* it = d->fso->getTransX(d->fso);
  // Walks goto transitions alone from state 0, without failure links or a check for a missing
  // transition, so it may be given only prefixes of the patterns. The iterator is shared by the
  // calls and goes back to its automaton before the dictionary is released.
  auto state_of = [&](const char* w) {
    uint32_t s = 0;
    for (const char* p = w; *p; p++) s = d->fso->arrStateX(d->fso, d->fso->firstTransLetX(d->fso, it, s, (uint8_t)*p, 0));
    return s;
  };
  EXPECT_EQ((uint32_t)get_int_array(d->fail, state_of("she")), state_of("he"));
  d->fso->freeTransX(d->fso, it);
  release(d, 0);

  // "b" is found first, at 1..1. "abc" then ends at 2 with start 0, at or before the start of "b",
  // and so replaces it.
  list_holder two({"b", "abc"});
  d = build(2, two.l);
  n = match(m.pos, nullptr, m.val, "abc", d, 1);
  EXPECT_EQ(m.spans(n), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}}));
  release(d, 0);
}

// ---- random pattern sets against brute force

// Every occurrence, ends ascending, starts descending at one end.
std::vector<triple> all_occurrences(const std::vector<std::string>& words, const std::string& text,
                                    const std::vector<uint32_t>& value) {
  // The test j-- > 0 compares before it decrements, so the unsigned j runs from i down to 0 and
  // stops there. The words must be distinct, or one span would be listed twice.
  std::vector<triple> out;
  for (size_t i = 0; i < text.size(); i++)
    for (size_t j = i + 1; j-- > 0;)
      for (size_t w = 0; w < words.size(); w++)
        if (words[w].size() == i - j + 1 && text.compare(j, words[w].size(), words[w]) == 0)
          out.emplace_back(j, i, value[w]);
  return out;
}

// The longest rule: at each end the longest occurrence (refusing, with
// no_overlap, a start inside an earlier match), placed over the matches it swallows.
std::vector<std::pair<uint32_t, uint32_t>> longest(const std::set<std::string>& words, const std::string& text,
                                                   bool no_overlap) {
  // Both the starts and the ends in out stay strictly ascending. The backward search for overlaps
  // and the popping from the back rely on that order.
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t i = 0; i < text.size(); i++) {
    uint32_t best = UINT32_MAX;
    for (uint32_t j = i + 1; j-- > 0;) {
      if (!words.count(text.substr(j, i - j + 1))) continue;
      // A start is refused when an earlier match begins before it and ends at or after it. With
      // {1, 3} placed, start 2 is refused but start 1 is not, since an equal start swallows the
      // match. The backward loop may stop at the first end below j because all earlier ends are
      // smaller still.
      bool refused = false;
      if (no_overlap)
        for (size_t k = out.size(); k-- > 0 && out[k].second >= j;)
          if (out[k].first < j) refused = true;
      if (!refused) best = j;
    }
    if (best == UINT32_MAX) continue;
    while (!out.empty() && out.back().first >= best) out.pop_back();
    // Whatever is left in out starts before best, so appending keeps the order.
    out.emplace_back(best, i);
  }
  return out;
}

// Checks match types 0, 1 and 3 on the same patterns and text in three storage forms, so a
// conversion that breaks a failure link or a value shows up as a difference from brute force.
TEST(FpatOracle, RandomSetsAgreeWithBruteForce) {
  capture_errors errors;
  auto build = slot_fn<build_strings_fn>(524);
  auto convert = slot_fn<convert_fn>(509);
  // The fixed seed makes every run draw the same sets, so the round number in a failure message is
  // enough to find the case again.
  std::mt19937 rng(4545);
  match_arrays m;
  for (int round = 0; round < 500; round++) {
    std::set<std::string> set;
    uint32_t n = 1 + rng() % 200;
    // Duplicates do not enlarge the set, and only four one-letter words exist, so the tries are
    // capped. The set may end up smaller than n; later code therefore uses words.size().
    for (uint32_t tries = 0; set.size() < n && tries < 4 * n; tries++) {
      std::string w;
      for (uint32_t k = 0, len = 1 + rng() % 6; k < len; k++) w += (char)('a' + rng() % 4);
      set.insert(w);
    }
    std::vector<std::string> words(set.begin(), set.end());
    list_holder list(words);
    std::string text;
    for (uint32_t k = 0, len = rng() % 120; k < len; k++) text += (char)('a' + rng() % 4);
    // Values: 5 each; a numbering reverse gives the rank of the reversed pattern.
    std::vector<uint32_t> fives(words.size(), 5), ranks(words.size());
    // For the words ab and b the reversed forms are ba and b, sorted as b, ba; so ab has rank 1
    // and b has rank 0.
    std::vector<std::string> reversed;
    for (auto& w : words) reversed.emplace_back(w.rbegin(), w.rend());
    std::vector<std::string> sorted = reversed;
    std::sort(sorted.begin(), sorted.end());
    for (size_t w = 0; w < words.size(); w++)
      ranks[w] = (uint32_t)(std::lower_bound(sorted.begin(), sorted.end(), reversed[w]) - sorted.begin());
    auto longest_1 = longest(set, text, false), longest_3 = longest(set, text, true);
    for (int form = 0; form < 3; form++) {
      // The conversions change a dictionary in place, so each form starts from a fresh build.
      fpat* d = build((uint32_t)words.size(), list.l);
      ASSERT_NE(d, nullptr);
      if (form == 1) convert(d);
      if (form == 2) convert_fsos_tr_fpat(d, 1);
      const std::vector<uint32_t>& values = form == 2 ? ranks : fives;
      // The byte limit is far above the longest text of 119 bytes, so it cuts nothing off.
      uint32_t c = match_by_type_fpat(m.pos, nullptr, m.val, text.c_str(), 100000000, d, 0, 0);
      ASSERT_EQ(m.triples(c), all_occurrences(words, text, values)) << "round " << round << " form " << form;
      c = match_by_type_fpat(m.pos, nullptr, m.val, text.c_str(), 100000000, d, 1, 0);
      ASSERT_EQ(m.spans(c), longest_1) << "round " << round << " form " << form;
      c = match_by_type_fpat(m.pos, nullptr, m.val, text.c_str(), 100000000, d, 3, 0);
      ASSERT_EQ(m.spans(c), longest_3) << "round " << round << " form " << form;
      free_fpat(d, 0);
    }
  }
  EXPECT_TRUE(errors.empty());
}

// ---- expressions against PCRE2

// Random expressions over a, b and c in the syntax PCRE2 reads the same way,
// and random texts over the same letters and one other byte.
struct expression_generator {
  std::mt19937 rng{20261214};
  uint32_t pick(uint32_t n) { return rng() % n; }
  std::string atom() {
    static const char* const atoms[] = {"a", "b", "c", "[ab]", "[bc]", "[a-c]"};
    return atoms[pick(6)];
  }
  std::string piece(int depth) {
    // The group keeps an inner alternation together and lets a following quantifier apply to the
    // whole of it. Each nesting lowers depth, and at 0 only atoms are made.
    std::string q = depth > 0 && pick(3) == 0 ? "(?:" + expression(depth - 1) + ")" : atom();
    static const char* const quantifiers[] = {"*", "+", "?", "{2}", "{1,2}"};
    return pick(3) == 0 ? q + quantifiers[pick(5)] : q;
  }
  std::string expression(int depth) {
    std::string s;
    for (uint32_t i = 0, n = 1 + pick(3); i < n; i++) s += piece(depth);
    // At depth 0 the alternation calls itself at the same depth; the recursion ends because each
    // level goes on with a chance of one in three.
    if (pick(3) == 0) s += "|" + expression(depth > 0 ? depth - 1 : 0);
    return s;
  }
  std::string text() {
    std::string s;
    // No atom accepts x, so an x breaks every match that would run across it. Lengths run from 0
    // to 11, which includes the empty text.
    for (uint32_t i = 0, n = pick(12); i < n; i++) s += "abcx"[pick(4)];
    return s;
  }
};

TEST(FpatOracle, ExpressionsAgreeWithPcre2) {
  capture_errors errors;
  auto build = slot_fn<regex_fn>(529);
  expression_generator g;
  pcre2_match_data* md = pcre2_match_data_create(4, nullptr);
  match_arrays m;
  uint32_t built = 0, refused = 0;
  // Expressions that match the empty text or are refused do not count as built, so the second
  // bound keeps the loop finite.
  for (int e = 0; built < 100 && e < 1000; e++) {
    std::string expr = g.expression(1);
    int code;
    PCRE2_SIZE offset;
    // Anchoring at both ends makes a PCRE2 match mean that the whole subject belongs to the
    // language. Without the end anchor, "a" would also match the substring "ab" and the expected
    // spans would be wrong.
    pcre2_code* re = pcre2_compile((PCRE2_SPTR)expr.c_str(), expr.size(),
                                   PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_DOTALL, &code, &offset, nullptr);
    ASSERT_NE(re, nullptr) << expr;
    // An expression that matches the empty text has no place in a dictionary.
    if (pcre2_match(re, (PCRE2_SPTR) "", 0, 0, 0, md, nullptr) >= 0) {
      pcre2_code_free(re);
      continue;
    }
    // Clears the messages of earlier refusals, so that exactly one message can be demanded for
    // this build.
    errors.clear();
    fpat* d = build(expr.c_str());
    if (!d) {
      // Only the bound of the general construction may refuse one.
      ASSERT_EQ(errors.size(), 1u) << expr;
      EXPECT_EQ(errors[0].second, "Failure automaton too large");
      refused++;
      pcre2_code_free(re);
      continue;
    }
    built++;
    for (int t = 0; t < 30; t++) {
      std::string text = g.text();
      // Each substring goes to PCRE2 on its own, ends ascending and starts descending, which is
      // the order type 0 reports. A negative result means no match.
      std::vector<std::pair<uint32_t, uint32_t>> expected;
      for (uint32_t i = 0; i < text.size(); i++)
        for (uint32_t j = i + 1; j-- > 0;)
          if (pcre2_match(re, (PCRE2_SPTR)text.data() + j, i - j + 1, 0, 0, md, nullptr) >= 0)
            expected.emplace_back(j, i);
      uint32_t c = match_by_type_fpat(m.pos, nullptr, m.val, text.c_str(), 100000000, d, 0, 0);
      ASSERT_EQ(m.spans(c), expected) << "expression " << expr << " on \"" << text << "\"";
    }
    free_fpat(d, 0);
    pcre2_code_free(re);
  }
  pcre2_match_data_free(md);
  EXPECT_EQ(built, 100u);
  // Limits the refusals, so the test cannot pass while a large share of the expressions goes
  // uncompared.
  EXPECT_LT(refused, 20u);
}

TEST(FpatOracle, LowerCasedExpression) {
  capture_errors errors;
  auto build = slot_fn<regex_fn>(530);
  fpat* d = build("AB+C");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->lowercase, 1u);
  match_arrays m;
  // The expression becomes "ab+c", but the text is matched byte for byte as given: "abbc" at 1..4
  // is found and the upper-case "ABC" is not.
  uint32_t c = match_by_type_fpat(m.pos, nullptr, m.val, "xabbc ABC", 100000000, d, 0, 0);
  EXPECT_EQ(m.spans(c), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}}));
  free_fpat(d, 0);
  // A cyclic expression whose search automaton grows with every repetition still ends.
  d = slot_fn<regex_fn>(529)("(?:ab)+");
  ASSERT_NE(d, nullptr);
  c = match_by_type_fpat(m.pos, nullptr, m.val, "abababab", 100000000, d, 0, 0);
  // Ends fall at 1, 3, 5 and 7, and each end matches from every even start before it, giving 1 + 2
  // + 3 + 4 = 10 spans.
  EXPECT_EQ(m.spans(c), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {2, 3}, {0, 3}, {4, 5}, {2, 5}, {0, 5},
                                                                    {6, 7}, {4, 7}, {2, 7}, {0, 7}}));
  free_fpat(d, 0);
  // An expression that does not compile, here for its open parenthesis, gives null.
  EXPECT_EQ(slot_fn<regex_fn>(529)("a("), nullptr);
}

}  // namespace
