/*
 * Exercises the search result record: the state of a new one, the getters that read its parallel
 * arrays, and the three walks that cut packed text into pairs or lines. Most functions are fetched
 * by number with slot_fn and called through typed pointers; the last test calls the walks by name.
 * A walk moves a cursor through a writable buffer, so the helpers hand it a copy of the text,
 * collect what it yields and compare the buffer with an untouched second copy.
 */
#include "search/rank/result_set/result_set.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;
using pair_walk = int32_t (*)(char**, char**, char**);
using line_walk = int32_t (*)(char**, char**);

// Runs a pair walk to its end (bounded) and checks that the text is whole afterwards.
pairs walk_pairs(pair_walk next, const char* text) {
  std::vector<char> buf(text, text + strlen(text) + 1);
  const std::vector<char> before = buf;
  char* cursor = buf.data();
  char *name = nullptr, *value = nullptr;
  pairs out;
  // The strings are built at once, so a later step that touches the buffer cannot change pairs
  // already collected. The bound is two more than the bytes held, which stops a walk that would
  // not end: an empty text allows three steps.
  for (size_t i = 0; i < buf.size() + 2 && next(&cursor, &name, &value); i++) out.emplace_back(name, value);
  // The call that finds nothing must null name. A walk cut off by the bound leaves its last name
  // set and so fails here too.
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(buf, before) << "text not whole after the walk";
  return out;
}

std::vector<std::string> walk_lines(line_walk next, const char* text) {
  std::vector<char> buf(text, text + strlen(text) + 1);
  const std::vector<char> before = buf;
  char* cursor = buf.data();
  char* line = nullptr;
  std::vector<std::string> out;
  // The return value, not the text, drives the loop, so an empty line still counts as one.
  for (size_t i = 0; i < buf.size() + 2 && next(&cursor, &line); i++) out.emplace_back(line);
  EXPECT_EQ(line, nullptr);
  EXPECT_EQ(buf, before) << "text not whole after the walk";
  return out;
}

TEST(ResultSet, NewThroughSlotHasItsDefaults) {
  capture_errors errors;
  auto make = slot_fn<qix_search_result* (*)(void)>(2634);
  qix_search_result* r = make();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ping_version, -1);
  EXPECT_EQ(r->time_mode, 2);
  EXPECT_EQ(r->state, 0);
  EXPECT_EQ(r->entry_count, 0u);
  EXPECT_EQ(r->connection, nullptr);
  // Both arrays have room before anything is stored: size does not tell how many entries are
  // filled, entry_count does.
  EXPECT_EQ(r->concept_term_counts->size, 10000u);
  EXPECT_EQ(r->ids->size, 100u);
  EXPECT_NE(r->alerts, nullptr);
  EXPECT_TRUE(errors.empty());
  release_qix_search_result(r);
}

TEST(ResultSet, GettersReadFilledEntriesAndNothingBeyond) {
  capture_errors errors;
  qix_search_result* r = new_qix_search_result();
  ASSERT_NE(r, nullptr);
  // Three cells written, but only two entries filled: rank 2 holds a stale value
  // that no getter may show.
  for (uint32_t i = 0; i < 3; i++) {
    set_int_array(r->dates, i, 20240101 + (int32_t)i);
    set_int_array(r->counts, i, 5 + (int32_t)i);
    set_float_array(r->scores, i, 1.5f + (float)i);
    std::string n = std::to_string(i);
    set_d_strings(r->urls, i, ("u" + n).c_str());
    set_d_strings(r->infos, i, ("i=" + n).c_str());
    set_d_strings(r->bool_texts, i, ("b:" + n + "; ").c_str());
    set_d_strings(r->concordances, i, ("ccdline=" + n).c_str());
  }
  set_d_strings(r->term_texts, 0, "news");
  set_int_array(r->term_counts, 0, 7);
  set_d_strings(r->term_texts, 1, "stale");
  set_int_array(r->term_counts, 1, 9);
  // The setters above write to the arrays, not to the record, so the counts are set by hand. Ranks
  // 0 and 1 are now valid, and term 0 alone.
  r->entry_count = 2;
  // Larger than entry_count, so a getter that took total as its limit would be caught: rank 2 is
  // below 40 yet must read as empty.
  r->total = 40;
  r->term_count = 1;

  auto count = slot_fn<uint32_t (*)(const qix_search_result*)>(2999);
  auto total = slot_fn<uint32_t (*)(const qix_search_result*)>(3000);
  auto term_count = slot_fn<uint32_t (*)(const qix_search_result*)>(2998);
  auto score = slot_fn<float (*)(const qix_search_result*, uint32_t)>(3009);
  auto date = slot_fn<int32_t (*)(const qix_search_result*, uint32_t)>(3005);
  auto matched = slot_fn<int32_t (*)(const qix_search_result*, uint32_t)>(3008);
  auto freq = slot_fn<int32_t (*)(const qix_search_result*, uint32_t)>(3002);
  using text_fn = const char* (*)(const qix_search_result*, uint32_t);
  auto url = slot_fn<text_fn>(3007);
  auto info = slot_fn<text_fn>(3006);
  auto bool_text = slot_fn<text_fn>(3001);
  auto ccd = slot_fn<text_fn>(3004);
  auto term = slot_fn<text_fn>(3003);

  EXPECT_EQ(count(r), 2u);
  EXPECT_EQ(total(r), 40u);
  EXPECT_EQ(term_count(r), 1u);
  EXPECT_FLOAT_EQ(score(r, 1), 2.5f);
  EXPECT_EQ(date(r, 0), 20240101);
  EXPECT_EQ(matched(r, 1), 6);
  EXPECT_STREQ(url(r, 1), "u1");
  EXPECT_STREQ(info(r, 0), "i=0");
  EXPECT_STREQ(bool_text(r, 1), "b:1; ");
  EXPECT_STREQ(ccd(r, 0), "ccdline=0");
  EXPECT_STREQ(term(r, 0), "news");
  EXPECT_EQ(freq(r, 0), 7);
  // Rank 2 is the stale cell, 3 was not written here, and the largest uint32_t would wrap to 0 in
  // a check that adds one.
  for (uint32_t beyond : {2u, 3u, 1000u, 0xffffffffu}) {
    EXPECT_EQ(score(r, beyond), 0.0f);
    EXPECT_EQ(date(r, beyond), 0);
    EXPECT_EQ(matched(r, beyond), 0);
    // EXPECT_STREQ tells null from "", so a getter that answered null would fail.
    for (text_fn f : {url, info, bool_text, ccd}) EXPECT_STREQ(f(r, beyond), "");
    // Terms are bounded by term_count, which is 1, so the index is one lower: 2 - 1 = 1 lands on
    // "stale".
    EXPECT_STREQ(term(r, beyond - 1), "");
    EXPECT_EQ(freq(r, beyond - 1), 0);
  }
  EXPECT_TRUE(errors.empty());
  release_qix_search_result(r);
}

// The first "=" ends the name and the line end ends the value, so "a=x=y" keeps its second "=".
TEST(ResultSetWalk, InfoLines) {
  auto next = slot_fn<pair_walk>(2824);
  struct {
    const char* text;
    pairs want;
  } cases[] = {
      {"a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"a=1\nb=2\n", {{"a", "1"}, {"b", "2"}}},
      // A line without "=" becomes part of the next name.
      {"a=1\nnoequals\nb=2", {{"a", "1"}, {"noequals\nb", "2"}}},
      {"a=x=y\n", {{"a", "x=y"}}},
      {"noequals", {}},
      {"", {}},
      {"=\n=", {{"", ""}, {"", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(walk_pairs(next, c.text), c.want) << c.text;
}

// A name ends at ":" and a value at "; " or the end of the text, so the closing "; " may be left
// out.
TEST(ResultSetWalk, BoolItems) {
  auto next = slot_fn<pair_walk>(2823);
  struct {
    const char* text;
    pairs want;
  } cases[] = {
      {"lang:en; type:news; ", {{"lang", "en"}, {"type", "news"}}},
      {"lang:en; type:news", {{"lang", "en"}, {"type", "news"}}},
      // "; " inside a value ends it early: there is no escaping.
      {"t:a; b; u:c; ", {{"t", "a"}, {"b; u", "c"}}},
      {"nocolon; ", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(walk_pairs(next, c.text), c.want) << c.text;
}

// A bare "ccdline=" yields one empty line, while a text without that mark yields none.
TEST(ResultSetWalk, ConcordanceLines) {
  auto next = slot_fn<line_walk>(2822);
  struct {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"header=1\nccdline=first one\nccdline=second", {"first one", "second"}},
      {"ccdline=a\nother\nccdline=b\n", {"a", "b"}},
      {"ccdline=", {""}},
      {"no lines here\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(walk_lines(next, c.text), c.want) << c.text;
}

TEST(ResultSetWalk, TextWithoutLineEndStopsAtItsNul) {
  // Exactly sized heap buffers: ASan reports any read past the NUL.
  const char* texts[] = {"a=1", "x:y", "ccdline=z"};
  for (const char* t : texts) {
    size_t n = strlen(t) + 1;
    char* buf = (char*)malloc(n);
    memcpy(buf, t, n);
    char* cursor = buf;
    char *name = nullptr, *value = nullptr, *line = nullptr;
    int32_t steps = 0;
    // The first letter of the text picks the walk that fits its format.
    if (t[0] == 'a')
      while (steps < 5 && next_info_line_qix(&cursor, &name, &value)) steps++;
    else if (t[0] == 'x')
      while (steps < 5 && next_bool_item_qix(&cursor, &name, &value)) steps++;
    else
      while (steps < 5 && next_concordance_line_qix(&cursor, &line)) steps++;
    // The unterminated item is still returned, and the next call must stop. A walk that ran on
    // would count up to 5.
    EXPECT_EQ(steps, 1) << t;
    EXPECT_STREQ(buf, t);
    free(buf);
  }
}

}  // namespace
