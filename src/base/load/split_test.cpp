/*
 * Checks the three splitters: the fields they produce, the count they return and what they leave
 * in the list. The first two tests call them through function pointers fetched by slot number, the
 * last one calls them directly. Each table row gets a list of its own, so fields stored for one
 * row cannot show up in the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "test_support.h"
#include "texts.h"

namespace {

typedef uint32_t (*split_fn)(d_strings*, const char*, char);
typedef uint32_t (*split_escaped_fn)(d_strings*, const char*, char, char);

TEST(Split, FieldsSkippedOrKeptThroughTheEntryTable) {
  split_fn split = slot_fn<split_fn>(1126);
  split_fn keep = slot_fn<split_fn>(1125);
  // Keeping empty fields gives one field more than there are separators: "a,,b," has three commas
  // and gives four fields, "" has none and gives one.
  struct {
    split_fn fn;
    const char* text;
    uint32_t result;
    std::vector<std::string> fields;
  } cases[] = {
      {split, "a,,b,", 2, {"a", "b"}},
      {keep, "a,,b,", 4, {"a", "", "b", ""}},
      {keep, "", 1, {""}},
      {split, "", 0, {}},
      {split, ",,,", 0, {}},
      {keep, ",", 2, {"", ""}},
      {split, "one", 1, {"one"}},
  };
  for (auto& c : cases) {
    d_strings* l = new_d_strings(4);
    EXPECT_EQ(c.fn(l, c.text, ','), c.result) << c.text;
    EXPECT_EQ(texts_of(l), c.fields) << c.text;
    free_d_strings(l, 0);
  }
}

TEST(Split, EscapedFields) {
  split_escaped_fn split = slot_fn<split_escaped_fn>(1127);
  // Backslashes are doubled in the source: the first row is the six bytes a\,b,c, whose first
  // comma is escaped and stays in its field.
  struct {
    const char* text;
    uint32_t result;
    std::vector<std::string> fields;
  } cases[] = {
      {"a\\,b,c", 2, {"a,b", "c"}},
      {"ab\\", 1, {"ab\\"}},       // a final escape stays a literal byte
      {"\\\\,x", 2, {"\\", "x"}},
      {"\\,", 1, {","}},
      {",,a,,", 1, {"a"}},
      {"", 0, {}},
  };
  for (auto& c : cases) {
    d_strings* l = new_d_strings(4);
    EXPECT_EQ(split(l, c.text, ',', '\\'), c.result) << c.text;
    EXPECT_EQ(texts_of(l), c.fields) << c.text;
    free_d_strings(l, 0);
  }
  capture_errors errors;
  d_strings* l = new_d_strings(4);
  EXPECT_EQ(split(l, "a,b", ',', ','), 0u);
  EXPECT_EQ(l->count, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("sep can't be the same as escape char")));
  free_d_strings(l, 0);
}

TEST(Split, StoresFromIndexZeroWithoutClearing) {
  d_strings* l = new_d_strings(4);
  append_d_strings(l, "one");
  append_d_strings(l, "two");
  append_d_strings(l, "three");
  EXPECT_EQ(split_d_strings(l, "x", ','), 1u);
  // The single field replaced index 0 alone, so the return value, not the list's count, tells
  // which entries belong to the last split.
  EXPECT_EQ(texts_of(l), (std::vector<std::string>{"x", "two", "three"}));
  EXPECT_EQ(split_keep_empty_d_strings(l, "p,q,r,s,t", ','), 5u);
  EXPECT_EQ(texts_of(l), (std::vector<std::string>{"p", "q", "r", "s", "t"}));
  // Long fields replace short ones and the other way round.
  EXPECT_EQ(split_escaped_d_strings(l, std::string(3000, 'w').c_str(), ';', '\\'), 1u);
  EXPECT_EQ(texts_of(l)[0], std::string(3000, 'w'));
  EXPECT_EQ(texts_of(l)[1], "q");
  free_d_strings(l, 0);
}

}  // namespace
