// Rule match info: prominence and dominance of products, and the two reports.
#include "sentiment/rule_match_info/rule_match_info.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/results/sam_result_test_util.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

// The report goes into a holder that starts empty, so the returned text is the whole element and a
// test can compare it from its first character.
std::string xml_of(rule_match_info* info) {
  d_string_holder out(16);
  write_xml_rule_match_info(out.s, info);
  return out.text();
}

// One match of each kind, the product car mentioned once at the start.
rule_match_info* six_kinds() {
  // The kinds go in as 0, 5, 1, 2, 3, 4, which is the section order of the XML report but not of
  // the text report, where feature definitions come before product rules. The caller frees the
  // record.
  rule_match_info* info = new_rule_match_info();
  // With length 100 the first fifth covers the positions below 20, so the mention at 0 lies inside
  // it. The length has to be set before that mention, which is classified against it.
  info->document_length = 100;
  add_product_def_rule_match_info(info, 0, 2, "car", "car");
  // A definition match and its mention are two separate calls. Without this one the definition
  // would still be listed, but car would have neither a prominence nor a dominance line.
  add_product_mention_rule_match_info(info, 0, "car");
  add_product_rule_rule_match_info(info, 4, 8, "great", 1, 2, "car");
  // Feature matches name their product but add no mention, so car stays at one mention of one and
  // is reported as Exclusive.
  add_feature_def_rule_match_info(info, 10, 14, "price", "car/price", "car");
  add_feature_rule_rule_match_info(info, 16, 20, "cheap", -1, 1.5f, "car/price", "car");
  add_keyword_rule_match_info(info, 22, 25, "good", 0, 1);
  add_entity_def_rule_match_info(info, 27, 32, "dealer", "dealer");
  return info;
}

}  // namespace

TEST(RuleMatchInfo, ProminenceIsTheFirstFifthOfTheDocument) {
  // Each row gives a document length, the mention positions in the order they are added, and the
  // words expected for car. For length 10 the limit is 2.0 and a position must be below it. The
  // two mixed rows show that an early mention wins whichever order it comes in. For length 0 the
  // limit is 0, and position 0 is not below it.
  struct row {
    uint32_t length;
    std::vector<int32_t> positions;
    const char* line;
  } rows[] = {
      {10, {0}, "Top 20%"},
      {10, {2}, "Bottom 80%"},  // 2 is not below 2.0
      {10, {1}, "Top 20%"},
      {10, {7, 1}, "Top 20%"},  // late, then early
      {10, {1, 7}, "Top 20%"},
      {0, {0}, "Bottom 80%"},
  };
  for (const row& c : rows) {
    rule_match_info* info = new_rule_match_info();
    info->document_length = c.length;
    // The length is already set here, and the positions must be added in the row's order, or the
    // rows {7, 1} and {1, 7} would test the same thing.
    for (int32_t p : c.positions) add_product_mention_rule_match_info(info, p, "car");
    std::string xml = xml_of(info);
    // The search text runs from the leading tabs to the line end, so indentation and closing tag
    // are checked along with the words.
    EXPECT_NE(xml.find(std::string("\t\t<productprom product=\"car\">") + c.line + "</productprom>\n"),
              std::string::npos)
        << xml;
    // Repeated mentions of one product still count one by one: the row {7, 1} has a single product
    // line but a total of 2.
    EXPECT_EQ(info->mention_total, c.positions.size());
    free_rule_match_info(info);
  }
}

TEST(RuleMatchInfo, DominanceByShareOfMentions) {
  // Single-precision shares against double limits: 0.6f and 0.4f lie just above 0.6 and 0.4.
  EXPECT_STREQ(dominance_word_rule_match_info(1, 1), "Exclusive");
  // 3 of 5 is 0.6f, which as a float is slightly more than the double 0.6, so it counts as above
  // the upper limit. 2 of 5 passes the limit 0.4 in the same way, while 1 of 3 is about 0.33 and
  // stays below it. Computing the share in double could change the words at these limits.
  EXPECT_STREQ(dominance_word_rule_match_info(3, 5), "Dominant");
  EXPECT_STREQ(dominance_word_rule_match_info(2, 5), "Average");
  EXPECT_STREQ(dominance_word_rule_match_info(1, 3), "In Passing");
  EXPECT_STREQ(dominance_word_rule_match_info(1, 2), "Average");
  rule_match_info* info = new_rule_match_info();
  info->document_length = 100;
  // Three mentions of car and two of bike make a total of 5, giving shares of 0.6 and 0.4, the two
  // limit cases from above, now by way of the report. Position 50 only affects prominence, which
  // is not looked at here.
  for (int i = 0; i < 3; i++) add_product_mention_rule_match_info(info, 50, "car");
  for (int i = 0; i < 2; i++) add_product_mention_rule_match_info(info, 50, "bike");
  std::string xml = xml_of(info);
  // The number in this section's head counts products, here 2, and not the 5 mentions.
  EXPECT_NE(xml.find("\t<productdominanceinfo nb_matches=\"2\">\n"), std::string::npos);
  EXPECT_NE(xml.find("\t\t<productdom product=\"car\">Dominant</productdom>\n"), std::string::npos);
  EXPECT_NE(xml.find("\t\t<productdom product=\"bike\">Average</productdom>\n"), std::string::npos);
  // The head counts matches, not mention lines.
  EXPECT_EQ(xml.rfind("<rulematchinfo nb_matches=\"0\">\n", 0), 0u);
  free_rule_match_info(info);
}

TEST(RuleMatchInfo, EmptyDocumentGivesEverySectionEmpty) {
  // The scope has to open before the record is made, so that the record's allocations are counted
  // from the start.
  counting_hooks_scope hooks;
  rule_match_info* info = new_rule_match_info();
  // All eight sections are expected even when nothing was matched, each with its opening and
  // closing tag on separate lines. A reader of the XML can therefore count on finding every
  // section.
  EXPECT_EQ(xml_of(info),
            "<rulematchinfo nb_matches=\"0\">\n"
            "\t<productdefmatchinfo nb_matches=\"0\">\n\t</productdefmatchinfo>\n"
            "\t<productrulematchinfo nb_matches=\"0\">\n\t</productrulematchinfo>\n"
            "\t<featuredefmatchinfo nb_matches=\"0\">\n\t</featuredefmatchinfo>\n"
            "\t<featurerulematchinfo nb_matches=\"0\">\n\t</featurerulematchinfo>\n"
            "\t<polaritykeywordmatchinfo nb_matches=\"0\">\n\t</polaritykeywordmatchinfo>\n"
            "\t<entitydefmatchinfo nb_matches=\"0\">\n\t</entitydefmatchinfo>\n"
            "\t<productprominenceinfo nb_matches=\"0\">\n\t</productprominenceinfo>\n"
            "\t<productdominanceinfo nb_matches=\"0\">\n\t</productdominanceinfo>\n"
            "</rulematchinfo>\n");
  free_rule_match_info(info);
  // Read only after the record is freed. The strings used by xml_of are gone by then too, so
  // anything still live would be a leak.
  EXPECT_EQ(counting_hooks::live, 0);
}

TEST(RuleMatchInfo, XmlOfEveryKind) {
  rule_match_info* info = six_kinds();
  EXPECT_EQ(info->match_count, 6u);
  // Features are shown by path, products and entities by name, and a keyword by neither. Only the
  // three rule kinds carry polarity and rank, since a definition has none to show. The product of
  // a feature match does not get an attribute of its own.
  EXPECT_EQ(xml_of(info),
            "<rulematchinfo nb_matches=\"6\">\n"
            "\t<productdefmatchinfo nb_matches=\"1\">\n"
            "\t\t<productdef char_start=\"0\" char_end=\"2\" name=\"car\"><![CDATA[car]]></productdef>\n"
            "\t</productdefmatchinfo>\n"
            "\t<productrulematchinfo nb_matches=\"1\">\n"
            "\t\t<productrule char_start=\"4\" char_end=\"8\" name=\"car\" polarity=\"Positive\" "
            "rank=\"2.0000\"><![CDATA[great]]></productrule>\n"
            "\t</productrulematchinfo>\n"
            "\t<featuredefmatchinfo nb_matches=\"1\">\n"
            "\t\t<featuredef char_start=\"10\" char_end=\"14\" path=\"car/price\"><![CDATA[price]]></featuredef>\n"
            "\t</featuredefmatchinfo>\n"
            "\t<featurerulematchinfo nb_matches=\"1\">\n"
            "\t\t<featurerule char_start=\"16\" char_end=\"20\" path=\"car/price\" polarity=\"Negative\" "
            "rank=\"1.5000\"><![CDATA[cheap]]></featurerule>\n"
            "\t</featurerulematchinfo>\n"
            "\t<polaritykeywordmatchinfo nb_matches=\"1\">\n"
            "\t\t<polaritykeyword char_start=\"22\" char_end=\"25\" polarity=\"Neutral\" "
            "rank=\"1.0000\"><![CDATA[good]]></polaritykeyword>\n"
            "\t</polaritykeywordmatchinfo>\n"
            "\t<entitydefmatchinfo nb_matches=\"1\">\n"
            "\t\t<entitydef char_start=\"27\" char_end=\"32\" name=\"dealer\"><![CDATA[dealer]]></entitydef>\n"
            "\t</entitydefmatchinfo>\n"
            "\t<productprominenceinfo nb_matches=\"1\">\n"
            "\t\t<productprom product=\"car\">Top 20%</productprom>\n"
            "\t</productprominenceinfo>\n"
            "\t<productdominanceinfo nb_matches=\"1\">\n"
            "\t\t<productdom product=\"car\">Exclusive</productdom>\n"
            "\t</productdominanceinfo>\n"
            "</rulematchinfo>\n");
  free_rule_match_info(info);
}

TEST(RuleMatchInfo, XmlEscapesNamesAndSplitsCdata) {
  rule_match_info* info = new_rule_match_info();
  info->document_length = 100;
  // A CDATA section ends at the first "]]>", so the writer closes it after "]]" and opens a new
  // one before ">". A parser joins the two pieces and gets a]]>b back. The product name holds
  // three characters that an attribute value needs escaped.
  add_product_def_rule_match_info(info, 0, 4, "a]]>b", "c&\"d<");
  add_product_mention_rule_match_info(info, 0, "c&\"d<");
  // 7 is none of the polarities 1, -1 and 0, so the report is expected to write Unknown for it.
  add_keyword_rule_match_info(info, 5, 6, "x", 7, 1);
  std::string xml = xml_of(info);
  EXPECT_NE(xml.find("name=\"c&amp;&quot;d&lt;\"><![CDATA[a]]]]><![CDATA[>b]]></productdef>"), std::string::npos)
      << xml;
  // The name is escaped here as well: the mention was recorded under the raw name, and escaping
  // happens only when a report is written.
  EXPECT_NE(xml.find("<productprom product=\"c&amp;&quot;d&lt;\">"), std::string::npos);
  EXPECT_NE(xml.find("polarity=\"Unknown\""), std::string::npos);
  free_rule_match_info(info);
}

TEST(RuleMatchInfo, TextReportOfProductsFeaturesAndMatches) {
  using namespace sam_result_test;
  // The matches and the result are filled independently. Bike and van exist only in the result, so
  // they appear in the upper part of the report but not among the matches, prominence or dominance
  // lines.
  rule_match_info* info = six_kinds();
  sam_result* r = new_sam_result();
  sam_product_result* car = product(r, "car");
  // The second argument is the state: 1 reads as Positive, 2 as Negative, 3 as Neutral and 4 as
  // Unclassified. The two numbers after it are the probability and the confidence, so 0.6f and
  // 0.2f are written as 60.00% and 20.00%.
  set_product(car, 1, 0.6f, 0.2f);
  add_feature(car, "car/price", 2, 0.4f, 0.2f);
  add_feature(car, "car/seat", 3, 0.5f, 0);
  // A product in state 5 writes no line of its own, yet its features and the blank line.
  sam_product_result* bike = product(r, "bike");
  set_product(bike, 5, 0, 0);
  add_feature(bike, "bike/seat", 4, 0, 0);
  // State 4 gives the Unclassified line alone, with no probability line after it.
  set_product(product(r, "van"), 4, 0, 0);
  d_string_holder out(16);
  write_text_rule_result(r, out.s, info);
  EXPECT_EQ(out.text(),
            "\n\n"
            "car: Test in rule-based model result is Positive\n"
            "Probability to be positive is 60.00% with confidence 20.00%\n"
            "car/price: Test in rule_based model result is Negative\n"
            "Probability to be positive is 40.00% with confidence 20.00%\n"
            "car/seat: Test in rule_based model result is Neutral\n"
            "Probability to be positive is 50.00% with confidence 0.00%\n"
            "\n"
            "bike/seat: Test in rule-based model result is Unclassified\n"
            "\n"
            "van: Test in rule-based model result is Unclassified\n"
            "\n"
            "\n6 matches:\n"
            "1 matches for product definitions:\n"
            "\tNo 0 (0-2): car : car\n"
            "1 matches for feature definitions:\n"
            "\tNo 0 (10-14): car/price : price\n"
            "1 matches for product rules:\n"
            "\tNo 0 (4-8): car : Positive : 2.0000 : great\n"
            "1 matches for feature rules:\n"
            "\tNo 0 (16-20): car/price : Negative : 1.5000 : cheap\n"
            "1 matches for keyword rules:\n"
            "\tNo 0 (22-25): Neutral : 1.0000 : good\n"
            "1 matches for intermediate entity definitions:\n"
            "\tNo 0 (27-32): dealer : dealer\n"
            "\nProduct prominence information:\n"
            "\tcar: Top 20%\n"
            "Product dominance information:\n"
            "\tcar: Exclusive\n");
  free_sam_result(r);
  free_rule_match_info(info);
}

TEST(RuleMatchInfo, MatchesAreNumberedWithinTheirKind) {
  rule_match_info* info = new_rule_match_info();
  // Odd numbers become keywords and even ones entity definitions, so the two kinds alternate and
  // each gets 20 of the 40 matches.
  for (int32_t i = 0; i < 40; i++) {
    if (i % 2) add_keyword_rule_match_info(info, i, i, "k", 1, 1);
    else add_entity_def_rule_match_info(info, i, i, "e", "dealer");
  }
  EXPECT_EQ(info->match_count, 40u);
  // Row 3 holds the odd match numbers, so its entry 19 is 2 * 19 + 1 = 39. Row 4 holds the even
  // ones, and its entry 19 is 38.
  EXPECT_EQ(get_int_array_2d(info->by_kind, 3, 19), 39);
  EXPECT_EQ(get_int_array_2d(info->by_kind, 4, 19), 38);
  EXPECT_EQ(get_kind_rule_match_info(info, 39), 3);
  d_string_holder out(16);
  sam_result* r = new_sam_result();
  write_text_rule_result(r, out.s, info);
  // The number after "No" restarts for each kind: the first keyword is match 1 of the document, at
  // 1-1, yet it is printed as No 0.
  EXPECT_NE(out.text().find("20 matches for keyword rules:\n\tNo 0 (1-1): Positive : 1.0000 : k\n"), std::string::npos);
  EXPECT_NE(out.text().find("\tNo 19 (39-39): Positive"), std::string::npos);
  free_sam_result(r);
  free_rule_match_info(info);
}

// Positions and ranks in both reports read as printf writes them ("%d",
// "%.4f"): negative and extreme positions, ranks that round at the fourth
// decimal, negative zero, huge and tiny ranks.
TEST(RuleMatchInfo, NumbersReadAsPrintfWritesThem) {
  // The lowest position is written as -2147483647 - 1 because 2147483648 does not fit an int
  // before the minus is applied. The rank -0.0f must keep its sign and read -0.0000. 4e9f is whole
  // but beyond the range of a 32-bit integer.
  struct row {
    int32_t start, end;
    float rank;
  } rows[] = {
      {0, 0, 1.0f},          {-1, 2147483647, 0.00005f}, {-2147483647 - 1, -7, 0.12345f},
      {9, 10, -0.0f},        {12, 13, 3.4e38f},          {100, 200, -1.99995f},
      {5, 6, 1e-20f},        {7, 8, 2.00015f},           {1000000, 1000001, 123456.78f},
      // Whole ranks, negative and at the edges of the whole-number form.
      {1, 2, -3.0f},         {3, 4, 1e9f},               {5, 6, -1e9f},
      {7, 8, 4e9f},          {9, 10, 16777216.0f},       {11, 12, 0.0f},
      // Positions at every change of digit count.
      {99, 100, 1.0f},       {999, 1000, 1.0f},          {9999, 10000, 1.0f},
      {1001, 4321, 1.0f},    {-10, -9999, 1.0f},         {2147483647, 10010, 1.0f},
  };
  for (const row& c : rows) {
    rule_match_info* info = new_rule_match_info();
    // The same numbers go through a keyword and a feature rule, since the two kinds have different
    // lines in both reports.
    add_keyword_rule_match_info(info, c.start, c.end, "k", -1, c.rank);
    add_feature_rule_rule_match_info(info, c.start, c.end, "f", 1, c.rank, "car/price", "car");
    // The buffer must hold the longest line, here one with a rank of 39 digits before the point.
    // snprintf would cut a longer line, and the cut text could still be found as a prefix, so the
    // end of the line would go unchecked.
    char line[256];
    snprintf(line, sizeof line, "\t\t<polaritykeyword char_start=\"%d\" char_end=\"%d\" polarity=\"Negative\" rank=\"%.4f\">",
             c.start, c.end, (double)c.rank);
    std::string xml = xml_of(info);
    EXPECT_NE(xml.find(line), std::string::npos) << line << "\n" << xml;
    snprintf(line, sizeof line, "\t\t<featurerule char_start=\"%d\" char_end=\"%d\" path=\"car/price\" polarity=\"Positive\" rank=\"%.4f\">",
             c.start, c.end, (double)c.rank);
    EXPECT_NE(xml.find(line), std::string::npos) << line << "\n" << xml;
    d_string_holder out(16);
    sam_result* r = new_sam_result();
    write_text_rule_result(r, out.s, info);
    // Both matches are No 0, each being the first of its kind.
    snprintf(line, sizeof line, "\tNo 0 (%d-%d): Negative : %.4f : k\n", c.start, c.end, (double)c.rank);
    EXPECT_NE(out.text().find(line), std::string::npos) << line << "\n" << out.text();
    snprintf(line, sizeof line, "\tNo 0 (%d-%d): car/price : Positive : %.4f : f\n", c.start, c.end, (double)c.rank);
    EXPECT_NE(out.text().find(line), std::string::npos) << line << "\n" << out.text();
    free_sam_result(r);
    free_rule_match_info(info);
  }
}
