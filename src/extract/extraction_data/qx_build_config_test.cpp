// The configuration reader, seen through the data the build makes of small
// configurations without a tagger (so no pattern is compiled).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "extract/extraction_data/qx_build.h"
#include "extract/extraction_data/qx_build_config.h"
#include "extract/extraction_data/qx_data.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Everything of the pattern table a configuration decides, and the messages.
std::string describe(qx_data* d, const capture_errors& errors) {
  std::string s;
  // A null build result still gives a text, so a failed build can be compared like any other.
  if (!d) {
    s = "none";
  } else {
    // N is the number of patterns and M the number of levels; one bracket per pattern follows,
    // with its number, kind, full name and leaf name, as in [1 k1 y/leaf|leaf].
    s = "N=" + std::to_string(d->nb_patterns) + " M=" + std::to_string(d->nb_levels);
    for (uint32_t i = 0; i < d->nb_patterns; i++) {
      s += " [" + std::to_string(i) + " k" + std::to_string(d->pattern_kinds[i]);
      if (d->has_priorities) s += " pr" + std::to_string(d->priorities[i]);
      const char* full = get_full_name_qx_data(i, d);
      const char* leaf = get_name_qx_data(i, d);
      s += std::string(" ") + (full ? full : "-") + "|" + (leaf ? leaf : "-") + "]";
    }
    s += " names=" + std::to_string(d->names_size);
  }
  // Captured messages become part of the text, so comparing two texts also compares what was
  // reported, and an expected text without braces demands that nothing was.
  for (size_t i = 0; i < errors.size(); i++) s += " {" + std::to_string(errors[i].first) + ":" + errors[i].second + "}";
  return s;
}

// Writes one configuration, builds from it and keeps the result for the checks. errors is the
// first member, so it exists before the constructor body runs the build and can catch its
// messages.
struct built {
  capture_errors errors;
  qx_data* d = nullptr;
  std::string text;
  built(const scratch_dir& dir, const std::string& config) {
    std::string path = dir.write("qx.cfg", config);
    d = build_qxdata_with_classifier(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    text = describe(d, errors);
  }
  ~built() { free_qx_data(d, 0); }
  // An unknown name gives 100000000. It reads through d, so rows check d for null first.
  uint32_t number_of(const char* leaf) const { return find_hash_string(leaf, d->name_hash); }
};

}  // namespace

// Blanks and one sign may come before the digits, and reading stops at the first character that is
// not a digit: 1,000 gives 1. Text without a digit in that place, such as --1, gives 0.
TEST(QxBuildConfig, NumbersReadAsTheConfigurationWritesThem) {
  const struct {
    const char* text;
    int64_t value;
  } cases[] = {{"12", 12}, {"  7x", 7}, {"+3", 3}, {"-4", -4}, {"\t 0009", 9}, {"abc", 0}, {"", 0},
               {"--1", 0}, {"1.5", 1}, {"1,000", 1}, {"99999999999999999999999", (int64_t)1 << 40}};
  for (const auto& c : cases) {
    int64_t v = read_number_qx_config(c.text);
    // Huge inputs saturate instead of overflowing.
    if (c.value == ((int64_t)1 << 40)) {
      // The value 1 << 40 in the table only selects this branch. The exact limit is left open, but
      // it must lie at or above 2^40, so clamping to 32 bits would fail.
      EXPECT_GE(v, c.value) << c.text;
    }
    else
      EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(QxBuildConfig, PatternTableOfSmallConfigurations) {
  scratch_dir dir;
  struct row {
    const char* what;
    std::string config;
    void (*check)(const built& b);
  };
  const std::vector<row> rows = {
      {"a pattern line without = leaves no current pattern",
       "NBP=2\nP_0\nTEXT=t\nLEVEL=1\nNAME=a\nP_1=MC\nNAME=b\n",
       [](const built& b) {
         ASSERT_NE(b.d, nullptr);
         // P_0 without = selects nothing, so TEXT, LEVEL and NAME=a have no pattern to go to: M
         // stays 0 and a is not stored. Pattern 0 has no name of its own yet prints b, the only
         // name kept; names=2 counts that b and its terminating zero.
         EXPECT_EQ(b.text, "N=2 M=0 [0 k0 b|b] [1 k1 b|b] names=2");
         EXPECT_EQ(b.number_of("b"), 1u);
         EXPECT_EQ(b.number_of("a"), 100000000u);
       }},
      {"each pattern number is read from its own line",
       "NBP=11\nPATTERN_10=MATCHER\nNAME=ten\nPATTERN_2=MC\nNAME=two\n",
       [](const built& b) {
         ASSERT_NE(b.d, nullptr);
         // The numbers come out of order and one has two digits, so taking the line count or only
         // the first digit would put the kinds and names in the wrong entries.
         EXPECT_EQ(b.d->pattern_kinds[10], 1u);
         EXPECT_EQ(b.d->pattern_kinds[2], 1u);
         EXPECT_EQ(b.number_of("ten"), 10u);
         EXPECT_EQ(b.number_of("two"), 2u);
         EXPECT_STREQ(get_name_qx_data(2, b.d), "two");
       }},
      {"a kind name in other letter case is kind 0 and compiles nothing",
       "NBP=1\nNBL=1\nP_0=Grammar\nTEXT=/nonexistent/g.txt\nLEVEL=0\nNAME=g\n",
       [](const built& b) {
         ASSERT_NE(b.d, nullptr);
         // LEVEL=0 and the name are still taken; only the kind is not recognized. The text ends
         // without a message although the TEXT path does not exist.
         EXPECT_EQ(b.text, "N=1 M=1 [0 k0 g|g] names=2");
         EXPECT_EQ(b.d->is_grammar[0], 0u);
         EXPECT_EQ(b.d->level_automata[0], nullptr);
       }},
      {"TEXT under a MATCHER and MATCHER under a GRAMMAR are ignored",
       "NBP=1\nP_0=MATCHER\nTEXT=/nonexistent/t.txt\nP_5=GRAMMAR\nMC=/nonexistent/m.fso\nMATCHER=/nonexistent/m.fso\n",
       [](const built& b) {
         // The matcher file is never opened: no message at all.
         EXPECT_EQ(b.text, "N=1 M=0 [0 k1 -|-] names=0");
       }},
      {"without NB_PATTERNS no pattern is listed",
       "P_0=MC\nNAME=a\nP_1=GRAMMAR\nNAME=b\n",
       [](const built& b) {
         ASSERT_NE(b.d, nullptr);
         // The patterns are dropped from the table, but both names stay in the name store: a and b
         // with their terminating zeros make 4 bytes.
         EXPECT_EQ(b.text, "N=0 M=0 names=4");
       }},
      {"a shared leaf name leads to the higher pattern",
       "NBP=3\nP_0=MC\nNAME=x/leaf\nP_1=MC\nNAME=y/leaf\nP_2=MC\nNAME=other\n",
       [](const built& b) {
         ASSERT_NE(b.d, nullptr);
         // The store holds whole names, 7 + 7 + 6 = 20 bytes with their zeros; the leaf is the
         // part after the slash.
         EXPECT_EQ(b.text, "N=3 M=0 [0 k1 x/leaf|leaf] [1 k1 y/leaf|leaf] [2 k1 other|other] names=20");
         EXPECT_EQ(b.number_of("leaf"), 1u);
         EXPECT_EQ(b.number_of("other"), 2u);
       }},
      {"precompiled pattern names follow the configured patterns",
       "NBP=5\nPRECOMPILED_DATA=/nonexistent/p.cl\nPRECOMPILED_PATTERNS=a, b/c,  d\n",
       [](const built& b) {
         ASSERT_NE(b.d, nullptr);
         // Five configured patterns plus three listed ones give 8, so the listed ones take the
         // numbers 5, 6 and 7.
         ASSERT_EQ(b.d->nb_patterns, 8u);
         const char* full[] = {"a", "b/c", "d"};
         const char* leaf[] = {"a", "c", "d"};
         for (uint32_t i = 0; i < 3; i++) {
           EXPECT_EQ(b.d->pattern_kinds[5 + i], (uint32_t)QX_KIND_CLASSIFIER);
           // The blanks after the commas in the list must not end up in the names.
           EXPECT_STREQ(get_full_name_qx_data(5 + i, b.d), full[i]);
           EXPECT_STREQ(get_name_qx_data(5 + i, b.d), leaf[i]);
         }
         EXPECT_EQ(b.number_of("c"), 6u);
         // The compiled classifier cannot be loaded: reported, the member left absent.
         EXPECT_EQ(b.d->precompiled_classifier, nullptr);
         EXPECT_FALSE(b.errors.empty());
       }},
      {"a pattern number that cannot be stored is reported and its lines ignored",
       "NBP=1\nP_100000000=MC\nNAME=big\nP_0=MC\nNAME=small\n",
       [](const built& b) {
         ASSERT_NE(b.d, nullptr);
         ASSERT_EQ(b.errors.size(), 1u);
         EXPECT_EQ(b.errors[0].first, 1u);
         EXPECT_NE(b.errors[0].second.find("100000000"), std::string::npos);
         // 100000000 is also the value for a name that is not found, so this says that big never
         // reached the name table, not that it has that number.
         EXPECT_EQ(b.number_of("big"), 100000000u);
         EXPECT_EQ(b.number_of("small"), 0u);
       }},
      {"comments, empty lines and unknown keywords change nothing",
       "# P_0=MC\n\nNBP=1\nnbp=5\n P_0=MC\nP_0=MC\nPRIORITY=3\n",
       [](const built& b) { EXPECT_EQ(b.text, "N=1 M=0 [0 k1 pr3 -|-] names=0"); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    built b(dir, r.config);
    // A failed ASSERT inside a check returns only from that lambda, so the remaining rows still
    // run.
    r.check(b);
  }
}

TEST(QxBuildConfig, ShortKeywordsEqualTheirLongForms) {
  scratch_dir dir;
  // Each pair differs in one line; what follows makes the line's effect visible.
  const struct {
    // The context is written before the compared line, which lets PRIORITY, TEXT and the like find
    // a current pattern to act on.
    const char *longer, *shorter, *context;
  } pairs[] = {
      {"NB_PATTERNS=2", "NBP=2", "P_1=MC\n"},
      {"NB_LEVELS=3", "NBL=3", ""},
      {"PATTERN_1=MATCHER", "P_1=MC", "NBP=2\n"},
      {"PATTERN_0=GRAMMAR", "P_0=GR", "NBP=1\n"},
      {"PRIORITY=4", "PR=4", "NBP=1\nP_0=MC\n"},
      {"TEXT=g.txt", "TT=g.txt", "NBP=1\nP_0=GR\nROOT=r\n"},
      {"MATCHER=/nonexistent/m.fso", "MC=/nonexistent/m.fso", "NBP=1\nP_0=MC\n"},
      {"SEMANTIC_DICTIONARY=/nonexistent/s.cl", "SD=/nonexistent/s.cl", ""},
      {"NB_SEMANTIC_DICTIONARIES=2", "NSD=2", ""},
      {"NO_ANALYSIS", "", "NBP=1\nP_0=MC\n"},
      {"NO_ANALYSIS and more", "", "NBP=1\nP_0=MC\n"},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.longer);
    // The texts are copied out because each built object ends with its block, before the second
    // configuration is written under the same file name.
    std::string a, b;
    {
      built x(dir, std::string(p.context) + p.longer + "\n");
      a = x.text;
    }
    {
      built x(dir, std::string(p.context) + p.shorter + "\n");
      b = x.text;
    }
    // The NO_ANALYSIS rows have an empty short form, so for them this says that the keyword, with
    // or without words after it, leaves the described table and messages as they are.
    EXPECT_EQ(a, b);
  }
}
