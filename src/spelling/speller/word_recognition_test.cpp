#include "spelling/speller/word_recognition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "spelling/speller/thread_speller_kit.h"
#include "test_support.h"

namespace {

using thread_kit::bundle_spec;

// An ignore list holding word.
at_l13* ignore_list(const std::string& word) {
  at_l13* a = init_at_l13(32);
  add_state_atl13(a);
  for (size_t i = 0; i < word.size(); i++) {
    add_state_atl13(a);
    add_trans_at_l13(a, (uint32_t)i, (uint8_t)word[i], (uint32_t)i + 1);
  }
  a->states[word.size()].value = 1;
  a->refcount++;
  return a;
}

struct row {
  const char* word;
  uint32_t correct;
};

void expect_rows(thread_speller* ts, thread_speller_work* work, const std::vector<row>& rows, const char* setting) {
  for (const row& r : rows) {
    std::string before = r.word;
    std::vector<char> buf(before.begin(), before.end());
    buf.push_back(0);
    EXPECT_EQ(is_correct_word_thread_speller(buf.data(), ts, work) != 0, r.correct != 0) << setting << ": " << r.word;
    EXPECT_EQ(std::string(buf.data()), before);
  }
}

}  // namespace

TEST(WordRecognition, CheckingCompleteSpellerAcceptsOnlyListsAndNumerals) {
  capture_errors errors;
  bundle_spec b;
  b.checking = true;
  b.user_words = {"zork"};
  thread_kit::bundle kit(b);
  ASSERT_NE(kit.ts, nullptr);
  ASSERT_NE(kit.ts->sp->core->fcheck, nullptr);
  expect_rows(kit.ts, kit.work,
              {{"hello", 1}, {"HELLO", 1}, {"Hello", 1}, {"MCMXC", 1}, {"zork", 0}, {"sonx", 0}, {"", 1}},
              "checking complete");
  // Without the fast list and with checking complete off, the checking FSO decides.
  speller_core* c = kit.ts->sp->core;
  at_dir_13* fcheck = c->fcheck;
  c->fcheck = nullptr;
  c->check_complete = 0;
  expect_rows(kit.ts, kit.work, {{"son", 1}, {"zork", 1}, {"XIV", 1}, {"sonx", 0}}, "checking FSO");
  c->fcheck = fcheck;
}

TEST(WordRecognition, EachSourceDecidesItsCase) {
  capture_errors errors;
  bundle_spec b;
  b.words = {"hello", "world", "son", "\xC0la"};
  b.user_words = {"zork"};
  thread_kit::bundle kit(b);
  ASSERT_NE(kit.ts, nullptr);
  kit.ts->accepted = thread_kit::accepted_words({"qqq"});
  kit.ts->accepted->refcount++;
  kit.ts->cs = spell_kit::kit_cspeller({{"cspword"}});
  kit.ts->cs->ref_count++;
  speller* sp = kit.ts->sp;
  sp->ignore = ignore_list("routemaster");
  sp->context->uses_ignore = 1;
  expect_rows(kit.ts, kit.work,
              {{"qqq", 1},        // accepted words
               {"cspword", 1},    // context speller
               {"son", 1},        // main FSO
               {"XIV", 1},        // a numeral in any speller
               {"route", 1},      // a prefix of an ignore-list entry
               {"routex", 0},
               {"zork", 1},       // user dictionary
               {"HELLO", 1},      // all capitals, lower form
               {"SON", 0},        // S and N are no capitals of the accent table
               {"Hello", 1},      // first capital lowered
               {"Ala", 1},        // first-byte variants (mode 1)
               {"ALA", 1},        // capital variants (mode 0)
               {"sonx", 0}},
              "all sources");
  sp->context->uses_ignore = 0;
  sp->context->uses_user_dic = 0;
  expect_rows(kit.ts, kit.work, {{"route", 0}, {"zork", 0}}, "switches off");
  // Checking complete stops before the main FSO.
  sp->core->check_complete = 1;
  expect_rows(kit.ts, kit.work, {{"son", 0}, {"MCMXC", 1}}, "checking complete");
  sp->core->check_complete = 0;
  // A first byte without index entry is never found in the main FSO.
  sp->core->first_letter['s'] = 0;
  expect_rows(kit.ts, kit.work, {{"son", 0}}, "no index entry");
  // Without a speller, only the bundle's own lists count; a null work takes a temporary one.
  speller* saved = kit.ts->sp;
  kit.ts->sp = nullptr;
  expect_rows(kit.ts, nullptr, {{"qqq", 1}, {"hello", 0}, {"XIV", 0}}, "no speller");
  kit.ts->sp = saved;
  EXPECT_TRUE(errors.empty());
}

TEST(WordRecognition, DigitsAndHelpers) {
  capture_errors errors;
  thread_kit::bundle kit(bundle_spec{});
  ASSERT_NE(kit.ts, nullptr);
  EXPECT_EQ(check_word_thread_speller("route66", kit.ts, kit.work, 0), 1u);
  EXPECT_EQ(check_word_thread_speller("route66", kit.ts, kit.work, 1), 0u);
  EXPECT_EQ(check_word_thread_speller("hello", kit.ts, kit.work, 1), 1u);
  EXPECT_EQ(is_roman_numeral(""), 1u);
  EXPECT_EQ(is_roman_numeral("MCMXC"), 1u);
  EXPECT_EQ(is_roman_numeral("XIVa"), 0u);
  EXPECT_EQ(is_roman_numeral("XLVI"), 1u);
  EXPECT_EQ(is_upper_word_speller("", nullptr), 1u);
  EXPECT_EQ(is_upper_word_speller("AB1", nullptr), 0u);
  d_string_holder out;
  tolower_word_speller(out.s, "HeLLo", nullptr);
  EXPECT_EQ(out.text(), "hello");
  capitalize_word_speller(out.s, "hELLO", nullptr);
  EXPECT_EQ(out.text(), "hello");
  capitalize_word_speller(out.s, "HELLO", nullptr);
  EXPECT_EQ(out.text(), "Hello");
}
