// CGI parameter reading and escaping.
#include "http/cgi/cgi.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "containers/string_map/string_map.h"
#include "base/dstring/d_string.h"
#include "scoped_env.h"
#include "test_support.h"

namespace {

// Name and value pairs in the order a row expects them. The URL test compares the whole list,
// order included, while the environment test looks up each name.
typedef std::vector<std::pair<std::string, std::string>> pairs;

TEST(CgiHttp, ReadsQueriesOfUrlTexts) {
  auto parse = slot_fn<int32_t (*)(const char*, string_map*)>(2338);
  struct row {
    const char* text;
    int32_t count;
    pairs expected;
  };
  // The rows cover both separators, repeated and empty names, a second "?" inside a value, and
  // broken escapes, which must stay as written.
  const row rows[] = {
      {"/path?a=1&b=x+y;d", 3, {{"a", "1"}, {"b", "x y"}, {"d", ""}}},
      {"?a=%41%2b&&b=2", 2, {{"a", "A+"}, {"b", "2"}}},
      {"?a=1&a=2", 2, {{"a", "2"}}},
      // An empty name is dropped: no lookup could find it.
      {"?=v", 0, {}},
      {"?%00=v&=w&a=1", 1, {{"a", "1"}}},
      {"a=1", 0, {}},
      {"", 0, {}},
      {"?", 0, {}},
      {"?;&;", 0, {}},
      {"x?a=b?c=d", 1, {{"a", "b?c=d"}}},
      {"?a=%4", 1, {{"a", "%4"}}},
      {"?a=%", 1, {{"a", "%"}}},
      {"?a=%zz&b=%4g%41", 2, {{"a", "%zz"}, {"b", "%4gA"}}},
      {"?%4=%2", 1, {{"%4", "%2"}}},
      {"?n%61me=%00x", 1, {{"name", ""}}},  // a decoded NUL ends the text
      {"?a==b", 1, {{"a", "=b"}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    string_map* m = new_string_map();
    // The count is of pairs stored, not of names kept: "?a=1&a=2" returns 2 although the map ends
    // with the single pair a=2.
    EXPECT_EQ(parse(r.text, m), r.count);
    // The map's pairs by index, each found again by its name.
    pairs got;
    d_string_holder key, value, found;
    for (uint32_t i = 0; get_pair_string_map(key.s, value.s, m, i); i++) {
      got.emplace_back(key.text(), value.text());
      EXPECT_EQ(get_value_string_map(found.s, key.s->buf, m), 1) << key.text();
    }
    // Comparing the full lists also catches a pair the row does not expect.
    EXPECT_EQ(got, r.expected);
    release_string_map(m, m->owner);
  }
}

TEST(CgiHttp, ReadsQueryStringFromTheEnvironment) {
  auto parse = slot_fn<int32_t (*)(hash_string*)>(2308);
  struct row {
    const char* value;  // null: unset
    int32_t count;
    pairs expected;
  };
  // In the second row "+" decodes to a blank and %33 to "3", and the later value of a replaces the
  // earlier one, so two pairs are counted but one name remains.
  const row rows[] = {
      {"a=1&b=2", 2, {{"a", "1"}, {"b", "2"}}},  // a CGI query carries no "?"
      {"/x?a=1+2&a=%33", 2, {{"a", "3"}}},
      {"=1&b=2", 1, {{"b", "2"}}},
      {"", 0, {}},
      {nullptr, 0, {}},
  };
  d_string_holder out;
  for (const row& r : rows) {
    SCOPED_TRACE(r.value ? r.value : "(unset)");
    // Must stay in scope until parse has run, since the function reads the variable itself.
    scoped_env env("QUERY_STRING", r.value);
    hash_string* t = new_hash_string(17, 1);
    EXPECT_EQ(parse(t), r.count);
    for (const auto& [name, value] : r.expected) {
      EXPECT_NE(get_svalue_hash_string(out.s, name.c_str(), t), 100000000u) << name;
      EXPECT_EQ(out.text(), value) << name;
    }
    free_hash_string(t);
  }
}

// Letters and digits are escaped like any other byte, so the output is three times as long as the
// input.
TEST(CgiHttp, EscapesEveryByte) {
  auto escape = slot_fn<const char* (*)(d_string*, const char*)>(2374);
  d_string_holder out;
  EXPECT_STREQ(escape(out.s, "A/"), "%41%2F");
  // The byte 0xff checks that a char with its top bit set is taken as unsigned and gives FF.
  EXPECT_STREQ(escape(out.s, "a b\xff"), "%61%20%62%FF");
  EXPECT_STREQ(escape(out.s, ""), "");
  // Old text is left in out so that the null case shows it is emptied even when nothing is
  // escaped.
  set_d_string(out.s, "left over");
  // Set up just before the null call, so the one report expected below belongs to that call.
  capture_errors errors;
  EXPECT_STREQ(escape(out.s, nullptr), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  EXPECT_EQ(errors[0].second, "Condition failed: cgi != NULL");
}

}  // namespace
