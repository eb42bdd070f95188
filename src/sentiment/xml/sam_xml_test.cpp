#include "sentiment/xml/sam_xml.h"

#include <gtest/gtest.h>

#include <string>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/results/sam_result_test_util.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/sam_rule_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using sam_result_test::add_feature;
using sam_result_test::add_highlight;
using sam_result_test::product;
using sam_result_test::set_product;

// The full form through slot 2558.
std::string full(sam_result* r, const char* text, const char* file_name = nullptr) {
  d_string_holder out;
  slot_fn<void (*)(void*, void*, const char*, const char*)>(2558)(out.s, r, text, file_name);
  return out.text();
}

// The short form through slot 2561.
std::string brief(sam_result* r, const char* text, const char* file_name = nullptr) {
  std::vector<uint8_t> b = bytes_written([&](FILE* f) {
    slot_fn<void (*)(FILE*, void*, const char*, const char*)>(2561)(f, r, text, file_name);
  });
  return std::string(b.begin(), b.end());
}

std::string features_of(sam_rule* m) {
  d_string_holder out;
  EXPECT_EQ(write_product_features_sam_rule(out.s, m), 0);
  return out.text();
}

}  // namespace

TEST(SamXml, ClearedResultIsNeutralWithNothingInIt) {
  capture_errors errors;
  sam_result* r = new_sam_result();
  EXPECT_EQ(full(r, "text"),
            "<document>\n"
            "\t<sentiment>\n"
            "\t\t<documentsentiment polarity=\"neutral\" probability=\"0.0000\" confidence=\"0.0000\"></documentsentiment>\n"
            "\t\t<productsentiment>\n"
            "\t\t</productsentiment>\n"
            "\t</sentiment>\n"
            "\t<keywords num=\"0\">\n"
            "\t</keywords>\n"
            "</document>\n\n");
  EXPECT_EQ(brief(r, "text"), "<document>\n\t<sentiment>Neutral</sentiment>\n\t<keywords num=\"0\">\n\t</keywords>\n</document>\n\n");
  free_sam_result(r);
  EXPECT_TRUE(errors.empty());
}

TEST(SamXml, DocumentLineByPolarity) {
  capture_errors errors;
  struct row {
    uint32_t polarity;
    const char* full_line;
    const char* short_line;
  };
  const row rows[] = {
      {1, "\t\t<documentsentiment polarity=\"positive\" probability=\"0.7500\" confidence=\"0.5000\"></documentsentiment>\n",
       "\t<sentiment>Positive</sentiment>\n"},
      {2, "\t\t<documentsentiment polarity=\"negative\" probability=\"0.7500\" confidence=\"0.5000\"></documentsentiment>\n",
       "\t<sentiment>Negative</sentiment>\n"},
      {3, "\t\t<documentsentiment polarity=\"neutral\" probability=\"0.7500\" confidence=\"0.5000\"></documentsentiment>\n",
       "\t<sentiment>Neutral</sentiment>\n"},
      {4, "\t\t<documentsentiment polarity=\"unclassified\"></documentsentiment>\n",
       "\t<sentiment>Unclassified</sentiment>\n"},
      {5, "\t\t<documentsentiment polarity=\"\"></documentsentiment>\n", "\t<sentiment></sentiment>\n"},
  };
  sam_result* r = new_sam_result();
  r->probability = 0.75f;
  r->confidence = 0.5f;
  for (const row& w : rows) {
    SCOPED_TRACE(w.polarity);
    r->polarity = w.polarity;
    EXPECT_NE(full(r, "").find(std::string("\t<sentiment>\n") + w.full_line), std::string::npos);
    EXPECT_NE(brief(r, "").find(std::string("<document>\n") + w.short_line), std::string::npos);
  }
  free_sam_result(r);
  EXPECT_TRUE(errors.empty());
}

TEST(SamXml, FullFormWithProductsFeaturesAndKeywords) {
  capture_errors errors;
  const char* text = "The great car, awful price.";
  sam_result* r = new_sam_result();
  r->polarity = 1;
  r->probability = 0.6f;
  r->confidence = 0.2f;
  add_highlight(r, 4, 8, 2, 1, 0, 3);
  add_highlight(r, 15, 19, 1, 0, 1, 2);
  add_highlight(r, 15, 19, 1, 0, 1, 2);  // the same line again: kept once
  add_highlight(r, 4, 8, 2, 1, 0, 3);    // not consecutive: kept
  add_highlight(r, 21, 99, 0.5f, 0.5f, 0.5f, 4);  // end beyond the text: cut at its end
  sam_product_result* car = product(r, "car");
  set_product(car, 1, 0.6f, 0.2f);
  add_feature(car, "car/price", 2, 0.4f, 0.2f);
  add_feature(car, "car/seat", 4, 0, 0);
  add_feature(car, "car/roof", 5, 0, 0);
  set_product(product(r, "bike"), 4, 0, 0);
  set_product(product(r, "van"), 5, 0, 0);
  set_d_string(r->match_info, "\t<matches/>\n");
  EXPECT_EQ(full(r, text, "docs/a.txt"),
            "<document>\n"
            "\t<filename>docs/a.txt</filename>\n"
            "\t<sentiment>\n"
            "\t\t<documentsentiment polarity=\"positive\" probability=\"0.6000\" confidence=\"0.2000\"></documentsentiment>\n"
            "\t\t<productsentiment>\n"
            "\t\t\t<product name=\"car\" polarity=\"positive\" probability=\"0.6000\" confidence=\"0.2000\">\n"
            "\t\t\t\t<featuresentiment>\n"
            "\t\t\t\t\t<feature path=\"car/price\" polarity=\"negative\" probability=\"0.4000\" confidence=\"0.2000\"></feature>\n"
            "\t\t\t\t\t<feature path=\"car/seat\" polarity=\"unclassified\"></feature>\n"
            "\t\t\t\t\t<feature path=\"car/roof\" polarity=\"\"></feature>\n"
            "\t\t\t\t</featuresentiment>\n"
            "\t\t\t</product>\n"
            "\t\t\t<product name=\"bike\" polarity=\"unclassified\">\n"
            "\t\t\t\t<featuresentiment>\n"
            "\t\t\t\t</featuresentiment>\n"
            "\t\t\t</product>\n"
            "\t\t\t<product name=\"van\" polarity=\"\">\n"
            "\t\t\t\t<featuresentiment>\n"
            "\t\t\t\t</featuresentiment>\n"
            "\t\t\t</product>\n"
            "\t\t</productsentiment>\n"
            "\t</sentiment>\n"
            "\t<keywords num=\"4\">\n"
            "\t\t<keyword weight=\"2.00\" positive_probability=\"1.00\" negative_probability=\"0.00\" char_start=\"4\" char_end=\"8\"><![CDATA[great]]></keyword>\n"
            "\t\t<keyword weight=\"1.00\" positive_probability=\"0.00\" negative_probability=\"1.00\" char_start=\"15\" char_end=\"19\"><![CDATA[awful]]></keyword>\n"
            "\t\t<keyword weight=\"2.00\" positive_probability=\"1.00\" negative_probability=\"0.00\" char_start=\"4\" char_end=\"8\"><![CDATA[great]]></keyword>\n"
            "\t\t<keyword weight=\"0.50\" positive_probability=\"0.50\" negative_probability=\"0.50\" char_start=\"21\" char_end=\"99\"><![CDATA[price.]]></keyword>\n"
            "\t</keywords>\n"
            "\t<matches/>\n"
            "</document>\n\n");
  // The short form keeps every line and counts the highlights.
  std::string s = brief(r, text, "docs/a.txt");
  const std::string head = "<document>\n\t<filename>docs/a.txt</filename>\n\t<sentiment>Positive</sentiment>\n";
  EXPECT_EQ(s.substr(0, head.size()), head);
  EXPECT_NE(s.find("\t<keywords num=\"5\">\n"), std::string::npos);
  size_t lines = 0;
  for (size_t at = 0; (at = s.find("<keyword ", at)) != std::string::npos; at++) lines++;
  EXPECT_EQ(lines, 5u);
  const std::string tail = "\t</keywords>\n\t<matches/>\n</document>\n\n";
  EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
  // Appending keeps what out held.
  d_string_holder out;
  set_d_string(out.s, "<documents>\n");
  write_xml_sam_result(out.s, r, text, nullptr);
  EXPECT_EQ(out.text().substr(0, 23), "<documents>\n<document>\n");
  EXPECT_EQ(out.text().size(), 12 + full(r, text).size());
  print_xml_sam_result(nullptr, r, text, nullptr);  // no file: nothing
  free_sam_result(r);
  EXPECT_TRUE(errors.empty());
}

// Names and file names are escaped; a "]]>" of matched text or a name in CDATA is split.
TEST(SamXml, MarkupInTextsIsEscaped) {
  capture_errors errors;
  sam_result* r = new_sam_result();
  add_highlight(r, 0, 7, 1, 1, 0, 3);
  set_product(product(r, "a\"b<&>"), 1, 0.5f, 0);
  add_feature(product(r, "a\"b<&>"), "a\"b<&>/x\"", 1, 0.5f, 0);
  std::string s = full(r, "x]]>y]]>", "a&b.txt");
  EXPECT_NE(s.find("\t<filename>a&amp;b.txt</filename>\n"), std::string::npos);
  EXPECT_NE(s.find("<product name=\"a&quot;b&lt;&amp;&gt;\" polarity"), std::string::npos);
  EXPECT_NE(s.find("<feature path=\"a&quot;b&lt;&amp;&gt;/x&quot;\" polarity"), std::string::npos);
  EXPECT_NE(s.find("<![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>]]></keyword>"), std::string::npos);
  free_sam_result(r);
  EXPECT_TRUE(errors.empty());
}

TEST(SamXml, SummaryForm) {
  capture_errors errors;
  sam_summary* s = new_sam_summary();
  s->document_count = 4;
  s->positive_documents = 2;
  s->negative_documents = 1;
  s->neutral_documents = 1;
  const char* names[] = {"car", "x]]>y"};
  for (uint32_t i = 0; i < 2; i++) {
    sam_summary_product* p = new_sam_summary_product();
    set_d_string(p->name, names[i]);
    set_ptr_array(s->products, i, p);
    set_hash_string(s->product_index, names[i], i);
    s->product_count++;
  }
  sam_summary_product* car = (sam_summary_product*)s->products->items[0];
  set_d_strings(car->feature_names, 0, "price");
  set_d_strings(car->feature_names, 1, "seat");
  car->feature_count = 2;
  set_int_array(car->feature_positive, 0, 3);
  set_int_array(car->feature_negative, 1, 2);
  set_int_array(car->feature_neutral, 1, 1);
  auto print = slot_fn<void (*)(FILE*, void*)>(2560);
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { print(f, s); });
  EXPECT_EQ(std::string(b.begin(), b.end()),
            "<sentiment_summary nb_docs=\"4\" nb_pos_docs=\"2\" nb_neg_docs=\"1\" nb_products=\"2\">\n"
            "\t<product nb_features=\"2\">\n"
            "\t\t<product_name><![CDATA[car]]></product_name>\n"
            "\t\t<features>\n"
            "\t\t\t<feature nb_pos=\"3\" nb_neg=\"0\" nb_neu=\"0\"><![CDATA[price]]></feature>\n"
            "\t\t\t<feature nb_pos=\"0\" nb_neg=\"2\" nb_neu=\"1\"><![CDATA[seat]]></feature>\n"
            "\t\t</features>\n"
            "\t</product>\n"
            "\t<product nb_features=\"0\">\n"
            "\t\t<product_name><![CDATA[x]]]]><![CDATA[>y]]></product_name>\n"
            "\t\t<features>\n"
            "\t\t</features>\n"
            "\t</product>\n"
            "</sentiment_summary>\n");
  clear_sam_summary(s);
  b = bytes_written([&](FILE* f) { print(f, s); });
  EXPECT_EQ(std::string(b.begin(), b.end()),
            "<sentiment_summary nb_docs=\"0\" nb_pos_docs=\"0\" nb_neg_docs=\"0\" nb_products=\"0\">\n"
            "</sentiment_summary>\n");
  free_sam_summary(s);
  EXPECT_TRUE(errors.empty());
}

TEST(SamXml, ProductFeaturesForm) {
  capture_errors errors;
  sam_rule* empty = new_sam_rule();
  EXPECT_EQ(features_of(empty), "<product_features>\n</product_features>\n");
  free_sam_rule(empty, 0);
  // Features grouped by product in index order; a product without features closes at once.
  sam_rule* m = sam_rule_test::sample();
  set_d_strings(m->product_names, 2, "a\"b");
  set_d_strings(m->feature_paths, 3, "car/wheel");
  set_int_array(m->feature_products, 3, 0);
  EXPECT_EQ(features_of(m),
            "<product_features>\n"
            "\r<product name=\"car\">\n"
            "\r\r<feature path=\"car/price\"/>\n"
            "\r\r<feature path=\"car/price/tax\"/>\n"
            "\r\r<feature path=\"car/wheel\"/>\n"
            "\r</product>\n"
            "\r<product name=\"bike\">\n"
            "\r\r<feature path=\"bike/seat\"/>\n"
            "\r</product>\n"
            "\r<product name=\"a&quot;b\"/>\n"
            "</product_features>\n");
  free_sam_rule(m, 0);
  EXPECT_TRUE(errors.empty());
}
