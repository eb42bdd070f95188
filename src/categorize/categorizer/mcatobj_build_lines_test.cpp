// Rules files to rule configurations: what each body kind and category shape
// writes, and which lines and categories are skipped with a warning.
#include "categorize/categorizer/mcatobj_build_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Each row sends one rules text through write_rules_config_mcatobj: the text goes to a scratch
// file, date is passed on as the target date, and the configuration file and captured reports are
// compared exactly with config and warnings. In warnings "@" stands for the path of the rules
// file, known only at run time. The tests after the table read the gather record itself, the two
// open failures and the optional case and punctuation mappings, which the table leaves unset.
struct config_case {
  const char* name;
  const char* rules;
  uint32_t date;
  const char* config;
  const char* warnings;  // warning texts joined, "" for none
};

// How lines combine shows best in "groups, min and not": the line "a","b" becomes (AND,"a","b"),
// the line "c" stays a bare term and the MIN_2 line becomes its own group. These three positive
// parts go under one OR, and the NOT part is joined to it by an outer AND. The number after R
// counts written categories and is not the id: ids 10 and 500 give R0 and R1, and a dropped
// category uses up no number.
const config_case CASES[] = {
    {"or of two lines", "7:Sports:\"ball\"\n7:Sports:\"goal\"\n", 0, "R0:(OR,\"ball\",\"goal\")\n", ""},
    {"and of one line", "7:Sports:\"ball\",\"goal\"\n", 0, "R0:(AND,\"ball\",\"goal\")\n", ""},
    {"one term", "7:Sports:\"ball\"\n", 0, "R0:(OR,\"ball\")\n", ""},
    {"min group", "7:S:MIN_2,\"a\",\"b\",\"c\"\n", 0, "R0:(MIN_2,\"a\",\"b\",\"c\")\n", ""},
    {"min and not", "7:S:MIN_2,\"a\",\"b\",\"c\"\n7:S:-\"x\"\n", 0,
     "R0:(AND,(NOT,\"x\"),(MIN_2,\"a\",\"b\",\"c\"))\n", ""},
    {"term and not", "7:S:\"a\"\n7:S:-\"x\",-\"y\"\n", 0, "R0:(AND,\"a\",(NOT,\"x\"),(NOT,\"y\"))\n", ""},
    {"groups, min and not", "7:S:\"a\",\"b\"\n7:S:\"c\"\n7:S:MIN_2,\"d\",\"e\"\n7:S:-\"x\"\n", 0,
     "R0:(AND,(OR,(AND,\"a\",\"b\"),\"c\",(MIN_2,\"d\",\"e\")),(NOT,\"x\"))\n", ""},
    {"near kept out", "7:S:\"a\"\n7:S:NEAR_3,\"b\",\"c\"\n", 0, "R0:(OR,\"a\")\n", ""},
    {"not-only dropped, next takes its index", "1:A:-\"x\"\n2:B:\"b\"\n", 0, "R0:(OR,\"b\")\n",
     "Category A has no rule: skipped."},
    {"dense indexes", "10:A:\"a\"\n500:B:\"b\"\n", 0, "R0:(OR,\"a\")\nR1:(OR,\"b\")\n", ""},
    {"bad id skipped without closing", "1:A:\"a\"\n1x:B:\"b\"\n1:A:\"c\"\n", 0, "R0:(OR,\"a\",\"c\")\n",
     "Line 2 of @ skipped."},
    {"one colon skipped", "1:A\n\n1:A:\"a\"\n", 0, "R0:(OR,\"a\")\n", "Line 1 of @ skipped."},
    {"malformed term rejects its line", "1:A:\"a\",b\n1:A:\"c\"\n", 0, "R0:(OR,\"c\")\n", "Line 1 of @ skipped."},
    {"min without comma", "1:A:MIN_2\n1:A:\"c\"\n", 0, "R0:(OR,\"c\")\n", "Line 1 of @ skipped."},
    {"rule text wins", "1:A:\"x\"\n1:A:(AND,\"Ball\",_title:\"Goal\")\n", 0,
     "R0:(AND,\"ball\",_title:\"goal\")\n", ""},
    {"anchors at date 0", "1:A:(AND,\"^Ball$\")\n", 0, "R0:(AND,\"qzancqz ball zqanczq\")\n", ""},
    {"anchors before the marker words", "1:A:(AND,\"^ball$\")\n", 20140101, "R0:(AND,\"\xBC\xBD ball \xBD\xBC\")\n",
     ""},
    {"anchors from the marker-word date", "1:A:(AND,\"^ball$\")\n", 20150330, "R0:(AND,\"qzancqz ball zqanczq\")\n",
     ""},
    {"kept terms", "1:A:(OR,\"Ball_C\",\"^Goal$_L_Q\",\"@Macro\",\"[A-Z]x\",\"^Net\")\n", 0,
     "R0:(OR,\"Ball_C\",\"^Goal$_L_Q\",\"@Macro\",\"[A-Z]x\",\"qzancqz net\")\n", ""},
    {"Q after underscore", "1:A:(OR,\"ABC_Q\")\n", 0, "R0:(OR,\"abc_Q\")\n", ""},
    {"latin-1 capitals", "1:A:(OR,\"\xC3\x89T\xC3\x89\")\n", 0, "R0:(OR,\"\xC3\xA9t\xC3\xA9\")\n", ""},
    {"empty term after comma", "1:A:(OR,\"a\",\"\",\"b\")\n", 0, "R0:(OR,\"a\",\"b\")\n", ""},
    {"label without a name list", "1:A:(AND,\"a\":money:)\n", 0, "R0:(AND,\"a\":100000000:)\n", ""},
    {"colon in a name", "1:Q__QB_COLON__A:\"a\"\n", 0, "R0:(OR,\"a\")\n", ""},
    {"selector value must be quoted", "1:A:(AND,_f\\x=y:\"a\")\n1:A:\"b\"\n", 0, "R0:(OR,\"b\")\n",
     "Line 1 of @ skipped."},
};

class RulesConfig : public ::testing::TestWithParam<config_case> {};

TEST_P(RulesConfig, WritesOneRuleTextPerCategory) {
  const config_case& c = GetParam();
  scratch_dir dir;
  std::string rules = dir.path + "/r", config = rules + ".3.tmp";
  ASSERT_TRUE(write_file_text(rules, c.rules));
  capture_errors errors;
  mcat_rules_gather g;
  ASSERT_TRUE(init_mcat_rules_gather(&g));
  // The result is 1 even for rows with skipped lines, as skipping is not a failure. The null name
  // list gives labels the id 100000000, and the null shown path makes warnings name the rules file
  // itself, which the "@" replacement relies on.
  ASSERT_EQ(write_rules_config_mcatobj(rules.c_str(), config.c_str(), c.date, nullptr, &g, nullptr), 1);
  EXPECT_EQ(file_text(config), c.config);
  std::string warnings, expected = c.warnings;
  for (size_t i = 0; i < errors.size(); ++i) {
    // Texts are joined with nothing between them, and they arrive without the line feed of the
    // warning formats.
    EXPECT_EQ(errors[i].first, 1u) << errors[i].second;
    warnings += errors[i].second;
  }
  for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, rules);
  EXPECT_EQ(warnings, expected);
  free_mcat_rules_gather(&g);
}

// GoogleTest allows no spaces or dashes in a case name, so "min and not" becomes min_and_not; row
// names must stay distinct after this. The cast is needed because isalnum is undefined for
// negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, RulesConfig, ::testing::ValuesIn(CASES), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p) n += isalnum((unsigned char)*p) ? *p : '_';
  return n;
});

TEST(RulesConfigRecords, NamesIdsAndThresholdCategories) {
  scratch_dir dir;
  std::string rules = dir.path + "/r", config = rules + ".3.tmp";
  // Five lines give four categories, since the id decides and two lines share 12. The first name
  // for 12 is kept, with its escape turned into a colon; the line with the other name is reported
  // but still accepted, so it becomes the category's last line. The first line for 12 also ends in
  // "\r\n".
  ASSERT_TRUE(write_file_text(rules,
                              "4:Sports:\"ball\"\n"
                              "9:Odds:(OR,\"zqxTHRESHOLDzqx\")\n"
                              "12:Q__QB_COLON__A:\"a\"\r\n"
                              "12:Other:\"b\"\n"
                              "13:Macro:(OR,_qmac:\"@Sports\")\n"));
  capture_errors errors;
  mcat_rules_gather g;
  ASSERT_TRUE(init_mcat_rules_gather(&g));
  // Has to be set between init and the write, because init empties the record and the write fills
  // rule_texts and rule_quotes.
  g.keep_texts = 1;
  ASSERT_EQ(write_rules_config_mcatobj(rules.c_str(), config.c_str(), 0, nullptr, &g, nullptr), 1);
  ASSERT_EQ(g.count, 4u);
  // Each category keeps its last line, normalized, and that line's quoted texts.
  EXPECT_STREQ(get_d_strings(nullptr, g.rule_texts, 1), "9:Odds:(OR,\"zqxthresholdzqx\")");
  EXPECT_STREQ(get_d_strings(nullptr, g.rule_quotes, 1), "zqxthresholdzqx");
  EXPECT_STREQ(get_d_strings(nullptr, g.rule_texts, 2), "12:Other:\"b\"");
  EXPECT_STREQ(get_d_strings(nullptr, g.rule_quotes, 2), "b");
  const char* names[] = {"Sports", "Odds", "Q:A", "Macro"};
  const int32_t ids[] = {4, 9, 12, 13};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(get_d_strings(nullptr, g.names, i), names[i]);
    EXPECT_EQ(get_int_array(g.ids, i), ids[i]);
    EXPECT_EQ(get_int_array(g.flags, i), i == 1 ? 1 : 0);
  }
  EXPECT_EQ(g.threshold_count, 1u);
  // The list holds category indexes, not ids: Odds has id 9 but index 1.
  EXPECT_EQ(get_int_array(g.thresholds, 0), 1);
  EXPECT_EQ(g.macros_used, 1u);
  ASSERT_EQ(errors.size(), 1u);
  // A name conflict has code 0, unlike the code 1 of a skipped line.
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "inconsistent names: \"Other\" vs. \"Q:A\"");
  free_mcat_rules_gather(&g);
}

TEST(RulesConfigRecords, UnopenableFilesFail) {
  scratch_dir dir;
  std::string rules = dir.path + "/r";
  capture_errors errors;
  mcat_rules_gather g;
  ASSERT_TRUE(init_mcat_rules_gather(&g));
  // Here the rules file is only a name and was not yet written; in the second call it exists, but
  // the configuration's directory does not.
  EXPECT_EQ(write_rules_config_mcatobj(rules.c_str(), (rules + ".3.tmp").c_str(), 0, nullptr, &g, nullptr), 0);
  ASSERT_TRUE(write_file_text(rules, "1:A:\"a\"\n"));
  EXPECT_EQ(write_rules_config_mcatobj(rules.c_str(), (dir.path + "/no/such").c_str(), 0, nullptr, &g, nullptr), 0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, rules + ": cannot open file");
  EXPECT_EQ(errors[1].second, dir.path + "/no/such: cannot open file for writing");
  free_mcat_rules_gather(&g);
}

}  // namespace

#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"

namespace {

TEST(RulesConfigRecords, TermsThroughTheCaseAndPunctuationMappings) {
  scratch_dir dir;
  std::string rules = dir.path + "/r", config = rules + ".3.tmp";
  // "Ω" (U+03A9) lowers to "ω" (U+03C9) only through the mapping; "’" becomes "'".
  ASSERT_TRUE(write_file_text(rules, "1:A:(OR,\"\xCE\xA9X\xE2\x80\x99s\",\"AB_Q\")\n"));
  case_mapping* cases = new_case_mapping();
  uni_punc_mapping* punctuation = new_uni_punc_mapping();
  ASSERT_TRUE(cases && punctuation);
  // The tables are indexed by code point. "B" gets no entry on purpose: it stays a capital in
  // "aB_Q", which shows that the mapping replaces the built-in lowering. "Q" has an entry, yet the
  // "_Q" ending keeps its capital.
  set_int_array(cases->lower, 0x3A9, 0x3C9);
  set_int_array(cases->lower, 'X', 'x');
  set_int_array(cases->lower, 'A', 'a');
  set_int_array(cases->lower, 'Q', 'q');
  set_int_array(punctuation->table, 0x2019, '\'');
  capture_errors errors;
  mcat_rules_gather g;
  ASSERT_TRUE(init_mcat_rules_gather(&g));
  g.cases = cases;
  g.punctuation = punctuation;
  ASSERT_EQ(write_rules_config_mcatobj(rules.c_str(), config.c_str(), 0, nullptr, &g, nullptr), 1);
  EXPECT_EQ(file_text(config), "R0:(OR,\"\xCF\x89x's\",\"aB_Q\")\n");
  EXPECT_TRUE(errors.empty());
  free_mcat_rules_gather(&g);
  // The gather record only borrows the mappings, so the test releases them after freeing the
  // record.
  release_case_mapping(cases, 0);
  release_uni_punc_mapping(punctuation, 0);
}

}  // namespace
