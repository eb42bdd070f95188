#include "search/rank/boolean_search/query_mapping.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "containers/hash/hash_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// A table of three entries: jaguar, the mixed-delimiter text and a lone caret.
struct mapping_fixture {
  qix_mapping_table table{new_hash_string(16, 0), new_d_strings(8)};
  mapping_fixture() {
    const char* keys[] = {"jaguar", "^jaguar\"", "^"};
    const char* texts[] = {"jaguar car", "mixed delimiters", "caret"};
    for (uint32_t i = 0; i < 3; i++) {
      set_hash_string(table.keys, keys[i], i);
      append_d_strings(table.texts, texts[i]);
    }
    std::string long_key(400, 'x');
    set_hash_string(table.keys, long_key.c_str(), 2);
  }
  ~mapping_fixture() {
    free_hash_string(table.keys);
    free_d_strings(table.texts, 0);
  }
};

TEST(QueryMapping, KeysFoldCaseAndOnePairOfDelimiters) {
  capture_errors errors;
  mapping_fixture f;
  struct row {
    std::string query;
    uint32_t mapped;
    const char* text;
  };
  const row rows[] = {
      {"^Jaguar^", 1, "jaguar car"},
      {"\"jaguar\"", 1, "jaguar car"},
      {"JAGUAR", 1, "jaguar car"},
      {"jaguar", 1, "jaguar car"},
      {"^jaguar\"", 1, "mixed delimiters"},  // different delimiters stay in the key
      {"^JAGUAR\"", 1, "mixed delimiters"},
      {"^", 1, "caret"},                     // one byte: no pair to drop
      {"^^", 0, nullptr},                    // the pair goes, the empty key finds nothing
      {"\"^jaguar^\"", 0, nullptr},          // only the outer pair goes
      {"jaguars", 0, nullptr},
      {"", 0, nullptr},
      {std::string(400, 'X'), 1, "caret"},   // a key longer than the stack buffer
      {"^" + std::string(400, 'x') + "^", 1, "caret"},
  };
  for (const row& r : rows) {
    d_string_holder out;
    set_d_string(out.s, "untouched");
    std::string query = r.query;
    EXPECT_EQ(map_query_text_qix(out.s, query.c_str(), &f.table), r.mapped) << r.query;
    EXPECT_EQ(out.text(), r.mapped ? r.text : "untouched") << r.query;
    EXPECT_EQ(query, r.query);  // the caller's text reads as before
  }
  EXPECT_TRUE(errors.empty());
}

TEST(QueryMapping, MissingTableOrEntryMapsNothing) {
  capture_errors errors;
  mapping_fixture f;
  d_string_holder out;
  set_d_string(out.s, "untouched");
  EXPECT_EQ(map_query_text_qix(out.s, "jaguar", nullptr), 0u);
  qix_mapping_table half{f.table.keys, nullptr};
  EXPECT_EQ(map_query_text_qix(out.s, "jaguar", &half), 0u);
  // An entry number the text list does not hold is no mapping.
  set_hash_string(f.table.keys, "puma", 7);
  EXPECT_EQ(map_query_text_qix(out.s, "Puma", &f.table), 0u);
  EXPECT_EQ(out.text(), "untouched");
  EXPECT_TRUE(errors.empty());
}

}  // namespace
