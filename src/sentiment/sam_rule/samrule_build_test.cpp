/*
 * Drives rule-based sentiment models from small XML projects written to a scratch directory,
 * through reading, rule file, compile and model tables, to the precision report. Tests that look
 * at one stage call the reader and the builder themselves. Tests that need a finished model go
 * from project path to model in one call. Error reports are captured during nearly the whole run,
 * so many tests also pin which messages appear, including that there are none. The expected
 * numbers depend on one another: project order fixes the serials, the build's own order fixes the
 * rule numbers, and the model tables and report lines are indexed by those rule numbers.
 */
#include "sentiment/sam_rule/samrule_build.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/sam_rule/rule_body.h"
#include "sentiment/sam_rule/rule_precision.h"
#include "sentiment/sam_rule/sam_project.h"
#include "sentiment/sam_rule/sam_project_test_util.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using sam_project_test::project;
using sam_project_test::rule;
using sam_project_test::tool;

// The "none" value in the model's int tables, cast to signed because their items are compared as
// int32_t. find_hash_string returns the same QB_ABSENT for a key it does not hold.
constexpr int32_t A = (int32_t)QB_ABSENT;

// Copies the strings out so a whole list compares in one expectation. A null list gives an empty
// vector, so a missing table fails the comparison instead of crashing.
std::vector<std::string> texts(const d_strings* l) {
  std::vector<std::string> out;
  for (uint32_t i = 0; l && i < l->count; i++) out.push_back(get_d_strings(nullptr, l, i));
  return out;
}
std::vector<int32_t> values(const int_array* a) {
  return a ? std::vector<int32_t>(a->items, a->items + a->size) : std::vector<int32_t>{};
}
// Also checks the size, so items is not touched for an empty array.
std::vector<float> values(const float_array* a) {
  return a && a->size ? std::vector<float>(a->items, a->items + a->size) : std::vector<float>{};
}

// A tokenizer file splitting at white space.
std::string tokenizer_file(const scratch_dir& dir) {
  // The charset takes in whatever is not a blank, tab or newline, so a word is a run of other
  // characters. This also keeps "_per{ab}" in one piece, which is why successful compiles in these
  // tests leave one message behind.
  std::string path = dir.file("blank.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
  EXPECT_NE(t, nullptr);
  EXPECT_NE(save_tokenizer_o(path.c_str(), t), 0);
  free_tokenizer_o(t, t->owner);
  return path;
}

// The pointer is borrowed: the record belongs to the builder and is gone after
// clear_sam_rule_builder or the builder's release.
sam_project_product* product(sam_rule_builder* b, uint32_t m) {
  return (sam_project_product*)get_ptr_array(b->products, m);
}
// Lists the project positions of a rule list's members, which shows both which rules landed there
// and in which order.
std::vector<int32_t> serials(const sam_rule_list& l) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < l.count; i++) out.push_back(((sam_project_rule*)get_ptr_array(l.rules, i))->serial);
  return out;
}

// Releases the builder and the pool set holder when a test leaves early through an ASSERT. The
// model stays outside: whoever calls the build must free what it returns.
struct builder_holder {
  sam_rule_builder* b = new_sam_rule_builder();
  pool_set_holder* h = new_pool_set_holder();
  ~builder_holder() {
    free_sam_rule_builder(b, 0);
    release_pool_set_holder(h, 0);
  }
};

}  // namespace

TEST(SamProject, ReadsEveryPartInDocumentOrder) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("p.xml", project(tool("Tokenizer", "t.tok") + tool("POStagger", "x.htagger") +
                                                tool("TagsEx", "tags.txt") + tool("CaseMapping", "case.map") +
                                                "<Qlp/>"));
  builder_holder h;
  ASSERT_EQ(read_xml_sam_rule_builder(h.b, path.c_str()), 0);
  sam_rule_builder* b = h.b;
  // The 12 used rules have the serials 0 to 11. Those not looked at below (4, 5 and 7) sit in
  // feature lists this test does not compare.
  EXPECT_EQ(b->expected_rule_count, 12u);
  // Serials follow the document, not the build's numbering. This positive keyword comes first in
  // the project and has serial 0, yet it becomes SAM8 in the rule file because product rules are
  // numbered before keyword rules.
  EXPECT_EQ(serials(b->positive), (std::vector<int32_t>{0}));
  EXPECT_EQ(serials(b->negative), (std::vector<int32_t>{9}));
  EXPECT_EQ(serials(b->neutral), (std::vector<int32_t>{10}));
  ASSERT_EQ(b->product_count, 2u);
  EXPECT_EQ(texts(b->product_names), (std::vector<std::string>{"car", "bike"}));
  sam_project_product* car = product(b, 0);
  EXPECT_EQ(car->weight, 5.0f);  // the later weight
  EXPECT_EQ(serials(car->definitions), (std::vector<int32_t>{1}));
  EXPECT_EQ(serials(car->positive), (std::vector<int32_t>{2}));
  EXPECT_EQ(serials(car->negative), (std::vector<int32_t>{8}));
  ASSERT_EQ(car->feature_count, 2u);  // price given twice is one feature
  auto* price = (sam_project_feature*)get_ptr_array(car->features, 0);
  // The second mention of price adds its definition to the first record, so the list holds serials
  // 3 and 6, with rules of other lists between them.
  EXPECT_EQ(serials(price->definitions), (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(price->weight, 9.0f);
  // A sub-feature's parent is the full path with the product name in front, the same form the
  // feature index uses as its key.
  EXPECT_STREQ(((sam_project_feature*)get_ptr_array(car->features, 1))->parent->buf, "car/price");
  ASSERT_EQ(b->entity_count, 1u);  // ghost has no used rule
  EXPECT_EQ(texts(b->entity_names), (std::vector<std::string>{"dealer"}));
  EXPECT_EQ(serials(((sam_project_entity*)get_ptr_array(b->entities, 0))->rules), (std::vector<int32_t>{11}));
  EXPECT_STREQ(b->tokenizer->buf, "t.tok");
  EXPECT_STREQ(b->pos_tagger->buf, "x.htagger");
  EXPECT_STREQ(b->qlp->buf, "");  // a tool without a value stays as it was
  EXPECT_TRUE(errors.empty());

  clear_sam_rule_builder(b);
  // The counts are unsigned, so small leftovers cannot cancel one another and the sum is 0 only
  // when each count is 0.
  EXPECT_EQ(b->product_count + b->entity_count + b->expected_rule_count + b->positive.count, 0u);
  EXPECT_STREQ(b->tokenizer->buf, "");
  // The index is emptied but still there, so the lookup works and the builder can read another
  // project.
  EXPECT_EQ(find_hash_string("car", b->product_index), QB_ABSENT);
}

TEST(SamProject, BadFilesAndOddElements) {
  capture_errors errors;
  scratch_dir dir;
  // For each text: the reader's return value (0 read, 1 refused) and the Tokenizer setting the
  // builder holds afterwards.
  struct {
    std::string text;
    int32_t result;
    const char* tokenizer;
  } cases[] = {
      {"<a><b></a>", 1, ""},
      {"", 1, ""},
      {"  \n", 1, ""},
      // An external entity is neither fetched nor expanded; one inside an attribute value is refused.
      {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a><Tools><Tokenizer value=\"t\"/></Tools>&e;</a>", 0,
       "t"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a><Tools><Tokenizer value=\"&e;\"/></Tools></a>", 1,
       ""},
      // A feature without a parent has a path beginning with "/"; bad numbers read as 0.
      {"<a><Products><P name=\"x\" weight=\"abc\"><Features><F name=\"f\">"
       "<Positive><R state=\"1\" type=\"z\" weight=\"1,5\" body=\"b\"/></Positive></F></Features></P></Products></a>",
       0, ""},
  };
  for (const auto& c : cases) {
    std::string path = dir.write("p.xml", c.text);
    // A new builder for each case, so a setting read by one case cannot make the next one pass.
    builder_holder h;
    errors.clear();
    // The XML parser must not print on its own: a refusal is to reach the host through the report
    // handler alone.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_xml_sam_rule_builder(h.b, path.c_str()), c.result) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text;
    std::string said;
    for (size_t i = 0; i < errors.size(); i++) said += std::to_string(errors[i].first) + " " + errors[i].second;
    // A text without any "<", here the empty one and the one of blanks, is reported as empty.
    // Other refused texts are reported as not parsed, and an accepted text must report nothing.
    EXPECT_EQ(said, c.result == 0         ? ""
                    : c.text.find('<') == std::string::npos ? "0 Empty document."
                                                             : "0 Document not parsed successfully.")
        << c.text;
    EXPECT_STREQ(h.b->tokenizer->buf, c.tokenizer) << c.text;
  }
  builder_holder h;
  errors.clear();
  // A missing file returns 1 like a bad one, with a single report. The same builder then reads a
  // good project, so a failed read must leave it usable.
  EXPECT_EQ(read_xml_sam_rule_builder(h.b, dir.file("missing.xml").c_str()), 1);
  EXPECT_EQ(errors.size(), 1u);
  errors.clear();
  // Index 5 is the case with the parentless feature. A case inserted before it moves this index.
  std::string path = dir.write("p.xml", std::string(cases[5].text));
  ASSERT_EQ(read_xml_sam_rule_builder(h.b, path.c_str()), 0);
  sam_project_product* p = product(h.b, 0);
  EXPECT_EQ(p->weight, 0.0f);
  ASSERT_EQ(p->feature_count, 1u);
  // An empty parent, "/" and the name "f" give the key "/f". Its value 0 is the feature's position
  // in the product's list.
  EXPECT_EQ(find_hash_string("/f", p->feature_index), 0u);
  auto* r = (sam_project_rule*)get_ptr_array(((sam_project_feature*)get_ptr_array(p->features, 0))->positive.rules, 0);
  EXPECT_EQ(r->type, 0);
  // Reading stops at the first character that does not fit: "1,5" gives 1, while "abc" on the
  // product has no digits at all and gives 0.
  EXPECT_EQ(r->weight, 1.0f);
  EXPECT_TRUE(errors.empty());
}

// Real attributes use the C locale's decimal point whatever the host set.
TEST(SamProject, RealsIgnoreTheHostLocale) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("p.xml", "<a><Products><P name=\"x\" weight=\"0.25\"/></Products></a>");
  const char* old = setlocale(LC_NUMERIC, nullptr);
  // A copy is needed because the string setlocale returns may be overwritten by the next setlocale
  // call.
  std::string saved = old ? old : "C";
  // Where the German locale is not installed the switch fails and the test still runs under the
  // old one. With it, a locale-bound conversion would stop at the "." and read 0.25 as 0.
  bool switched = setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
  builder_holder h;
  EXPECT_EQ(read_xml_sam_rule_builder(h.b, path.c_str()), 0);
  // Restored before the expectation, so the changed locale does not outlast the read and reach
  // later tests.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(product(h.b, 0)->weight, 0.25f) << (switched ? "under de_DE" : "under C");
}

TEST(SamRuleBody, ConvertsReferencesAndCollectsArguments) {
  capture_errors errors;
  // Parameters: the list that collects argument names, the converted text, then the body to read.
  auto rewrite = slot_fn<void (*)(d_string*, d_string*, const char*)>(2494);
  // "_def{x}" becomes "SRTAOx" without its braces or a leading blank inside them. A blank follows
  // when the next character is a letter or ")", but not before a quote, a closing brace or an
  // existing blank. Other "_name{" marks stay in the text and their names are collected once each,
  // in order of first use: "_a{..} _b{..} _a{x}" gives "a,b". The "_def" and "_c" marks are not
  // collected, nor is an underscore word without a brace.
  struct {
    const char* body;
    const char* converted;
    const char* arguments;
  } cases[] = {
      {"DIST_3(a, b)", "DIST_3(a, b)", ""},
      {"ORDDIST_2(x)", "ORDDIST_2(x)", ""},
      {"_def{ x}y", "SRTAOx y", ""},
      {"_def{x}\"", "SRTAOx\"", ""},
      {"_def{x} y", "SRTAOx y", ""},
      {"(_def{x})", "(SRTAOx )", ""},
      {"_a{_def{x}}", "_a{SRTAOx}", "a"},
      {"_def{x}", "SRTAOx", ""},
      {"_c{word}", "_c{word}", ""},
      {"_a{_def{car}} _b{_def{price/tax}} _a{x}", "_a{SRTAOcar} _b{SRTAOprice/tax} _a{x}", "a,b"},
      {"_x:y _y z_", "_x:y _y z_", ""},
  };
  for (const auto& c : cases) {
    d_string_holder args, out;
    rewrite(args.s, out.s, c.body);
    EXPECT_EQ(out.text(), c.converted) << c.body;
    EXPECT_EQ(args.text(), c.arguments) << c.body;
  }
  // The names are appended to what the list holds.
  d_string_holder args, out;
  // Starting from "z", the body adds p and q, and the second "_p" adds nothing. A caller wanting
  // one rule's names alone must pass an empty list.
  set_d_string(args.s, "z");
  convert_rule_body(args.s, out.s, "_p{a} _q{b} _p{c}");
  EXPECT_EQ(args.text(), "z,p,q");
  EXPECT_TRUE(errors.empty());
}

TEST(SamRuleBuilder, WritesTheRuleFileExactly) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("out");
  // The tagger's file extension picks its header line: ".htagger" gives "tagger:", ".uhtagger"
  // gives "uhtagger:". An unknown extension, or a name with no dot, gives no line.
  for (auto [tagger, line] : {std::pair<std::string, std::string>{"x.htagger", "tagger:x.htagger\n"},
                              {"a/x.uhtagger", "uhtagger:a/x.uhtagger\n"},
                              {"x.xyz", ""},
                              {"tagger", ""}}) {
    std::string tools = tool("Tokenizer", dir.file("missing.tok")) + tool("TempFilePrefix", prefix) +
                        tool("POStagger", tagger) + tool("TagsEx", "tags.txt") + tool("CaseMapping", "case.map");
    std::string path = dir.write("p.xml", project(tools));
    builder_holder h;
    ASSERT_EQ(read_xml_sam_rule_builder(h.b, path.c_str()), 0);
    // Only the written file matters here. The tokenizer path names no file, so whatever the build
    // returns is released at once, and the file stays behind to be compared.
    free_sam_rule(build_from_sam_rule_builder(h.b, h.h), 0);
    // Numbers follow the build's order: price's negative rule is SAM0 although its first
    // definition comes earlier in the project. A definition gets a second CONCEPT line under its
    // path without slashes, so car/price/tax becomes SRTAOcarpricetax. Keyword and entity rules
    // get such a shared name too, but positive, negative and neutral rules of products and
    // features do not.
    std::string expected =
        "tokenizer:" + dir.file("missing.tok") + "\n" + line +
        "CASE_MAPPING:case.map\ntags_to_expand:tags.txt\nPARA:\\n\\n\n\nENABLE:FOO\n"
        "CLASSIFIER:FOO:QUENBRIX FOO ENABLE\n"
        // car: price (negative, then its two definitions), tax, the product rules, its definition
        "CASE_INSENSITIVE_MATCH:SAM0\nCONCEPT:SAM0:expensive\nENABLE:SAM0\n"
        "CASE_INSENSITIVE_MATCH:SAM1\nCONCEPT:SAM1:price\nENABLE:SAM1\nCONCEPT:SRTAOcarprice:SAM1\n"
        "CASE_INSENSITIVE_MATCH:SAM2\nCONCEPT:SAM2:cost\nENABLE:SAM2\nCONCEPT:SRTAOcarprice:SAM2\n"
        "CASE_INSENSITIVE_MATCH:SAM3\nCONCEPT:SAM3:tax\nENABLE:SAM3\nCONCEPT:SRTAOcarpricetax:SAM3\n"
        "CASE_INSENSITIVE_MATCH:SAM4\nCONCEPT:SAM4:smooth\nENABLE:SAM4\n"
        "CASE_INSENSITIVE_MATCH:SAM5\nCONCEPT:SAM5:rusty\nENABLE:SAM5\n"
        "CASE_INSENSITIVE_MATCH:SAM6\nCONCEPT:SAM6:auto\nENABLE:SAM6\nCONCEPT:SRTAOcar:SAM6\n"
        "CASE_INSENSITIVE_MATCH:SAM7\nCONCEPT:SAM7:saddle\nENABLE:SAM7\n"
        "CASE_INSENSITIVE_MATCH:SAM8\nCONCEPT:SAM8:good\nENABLE:SAM8\nCONCEPT:SRTAOTonalKeywordPositive:SAM8\n"
        "CASE_INSENSITIVE_MATCH:SAM9\nCONCEPT:SAM9:bad\nENABLE:SAM9\nCONCEPT:SRTAOTonalKeywordNegative:SAM9\n"
        "CASE_INSENSITIVE_MATCH:SAM10\nCONCEPT:SAM10:okay\nENABLE:SAM10\nCONCEPT:SRTAOTonalKeywordNeutral:SAM10\n"
        "CASE_INSENSITIVE_MATCH:SAM11\nCONCEPT:SAM11:dealer\nENABLE:SAM11\nCONCEPT:SRTAOdealer:SAM11\n";
    EXPECT_EQ(file_text(prefix + "_li.config"), expected) << tagger;
  }
  // Drops the reports of the builds against the missing tokenizer, which this test does not check.
  errors.clear();
}

// Every rule type's lines; an entity that is not enabled writes no ENABLE line.
TEST(SamRuleBuilder, WritesEachRuleType) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("types");
  std::string tools = tool("Tokenizer", dir.file("missing.tok")) + tool("TempFilePrefix", prefix);
  // Second arguments are rule types. "plain" is a predicate rule without any argument name, and 7
  // is outside the known types.
  std::string text = "<a><Tools>" + tools + "</Tools><Polarity><Positive>" + rule("a,b", 0) + rule("c", 2) +
                     rule("[a-z]+", 3) + rule("_x{_def{p}} near _y{q}", 4) + rule("plain", 4) + rule("d", 5) +
                     rule("e", 7) + "</Positive></Polarity><IntermediateEntities><E name=\"n\" enable=\"0\">"
                     "<Definitions>" + rule("f") + "</Definitions></E></IntermediateEntities></a>";
  std::string path = dir.write("p.xml", text);
  builder_holder h;
  ASSERT_EQ(read_xml_sam_rule_builder(h.b, path.c_str()), 0);
  free_sam_rule(build_from_sam_rule_builder(h.b, h.h), 0);
  std::string file = file_text(prefix + "_li.config");
  // Skips the header: the marker "FOO ENABLE" and its newline are 11 characters.
  std::string rules = file.substr(file.find("FOO ENABLE\n") + 11);
  const char* p = "CONCEPT:SRTAOTonalKeywordPositive:SAM";
  // The comma in a classifier is written as "\c". The predicate rule lists its collected names as
  // (x,y). Without names, rule 4 keeps only its ENABLE and shared-name lines, and the unknown type
  // of rule 6 leaves just the shared-name line. Both still use up their number, so the entity's
  // rule is SAM7.
  EXPECT_EQ(rules, std::string("CASE_INSENSITIVE_MATCH:SAM0\nCLASSIFIER:SAM0:a\\cb\nENABLE:SAM0\n") + p + "0\n" +
                       "CASE_INSENSITIVE_MATCH:SAM1\nCONCEPT_RULE:SAM1:c\nENABLE:SAM1\n" + p + "1\n" +
                       "CASE_INSENSITIVE_MATCH:SAM2\nREGEX:SAM2:[a-z]+\nENABLE:SAM2\n" + p + "2\n" +
                       "CASE_INSENSITIVE_MATCH:SAM3\nPREDICATE_RULE:SAM3(x,y):_x{SRTAOp} near _y{q}\nENABLE:SAM3\n" +
                       p + "3\n" + "ENABLE:SAM4\n" + p + "4\n" +
                       "CASE_INSENSITIVE_MATCH:SAM5\nC_CONCEPT:SAM5:d\nENABLE:SAM5\n" + p + "5\n" + p + "6\n" +
                       "CASE_INSENSITIVE_MATCH:SAM7\nCONCEPT:SAM7:f\nCONCEPT:SRTAOn:SAM7\n");
  errors.clear();
}

TEST(SamRuleBuilder, EmptyTokenizerGivesNoModelAndAnEmptyFile) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("none");
  std::string path = dir.write("p.xml", project(tool("TempFilePrefix", prefix)));
  builder_holder h;
  ASSERT_EQ(read_xml_sam_rule_builder(h.b, path.c_str()), 0);
  EXPECT_EQ(build_from_sam_rule_builder(h.b, h.h), nullptr);
  // Tells a file that exists but is empty from one never created. The rule file is opened before
  // the Tokenizer setting is checked, and this way out reports nothing.
  EXPECT_EQ(access((prefix + "_li.config").c_str(), F_OK), 0);
  EXPECT_EQ(file_text(prefix + "_li.config"), "");
  EXPECT_TRUE(errors.empty());
}

namespace {

// Frees the model when a test ends, also after a failed ASSERT. Declared after the scratch
// directory and the error capture, it is destroyed before both.
struct built {
  sam_rule* m = nullptr;
  ~built() { free_sam_rule(m, 0); }
};

// The blank-separated tokenizer fails the rule compiler's "_per{ab}" check;
// that is all the compile has to say, and it says it as a message (code 4).
bool only_the_tokenizer_message(const capture_errors& errors) {
  // The size is tested first, so errors[0] is not read from an empty list. On a mismatch each
  // report is added as a failure of its own, so the log shows what was said, not just that the
  // check was false.
  bool ok = errors.size() == 1 &&
            errors[0] == std::pair<uint32_t, std::string>{4, "Tokenizer doesn't tokenize _per{ab} correctly"};
  for (size_t i = 0; !ok && i < errors.size(); i++) ADD_FAILURE() << errors[i].first << ": " << errors[i].second;
  return ok;
}

}  // namespace

TEST(SamRuleBuilder, MakesTheModelTables) {
  capture_errors errors;
  scratch_dir dir;
  std::string tools = tool("Tokenizer", tokenizer_file(dir)) + tool("TempFilePrefix", dir.file("m"));
  std::string path = dir.write("p.xml", project(tools));
  built b;
  b.m = build_from_project_sam_rule(path.c_str());
  ASSERT_NE(b.m, nullptr);
  sam_rule* m = b.m;
  EXPECT_NE(m->rules, nullptr);
  EXPECT_EQ(m->rule_count, 12u);
  // Kinds as they fall out here: 0 product definition, 1 feature definition, 2 polar feature rule,
  // 3 keyword rule, 4 entity rule, 5 polar product rule. So rule 0 (price, negative) is 2 and rule
  // 6 (car's definition) is 0.
  EXPECT_EQ(values(m->rule_kinds), (std::vector<int32_t>{2, 1, 1, 1, 5, 5, 0, 2, 3, 3, 3, 4}));
  // 1 is positive, -1 negative and 0 neutral. Definitions and entity rules have no polarity and
  // hold A, which must stay distinct from the neutral 0.
  EXPECT_EQ(values(m->rule_polarities), (std::vector<int32_t>{-1, A, A, A, 1, -1, A, 0, 1, -1, 0, A}));
  // Feature numbers run on across products: bike's only feature is 2, not 0, after car's price (0)
  // and tax (1).
  EXPECT_EQ(values(m->rule_features), (std::vector<int32_t>{0, 0, 0, 1, A, A, A, 2, A, A, A, A}));
  EXPECT_EQ(values(m->rule_products), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 1, A, A, A, A}));
  EXPECT_EQ(values(m->rule_entities), (std::vector<int32_t>{A, A, A, A, A, A, A, A, A, A, A, 0}));
  EXPECT_EQ(values(m->rule_weights)[8], 2.5f);
  EXPECT_EQ(texts(m->rule_texts)[8], "good");
  EXPECT_EQ(texts(m->product_names), (std::vector<std::string>{"car", "bike"}));
  EXPECT_EQ(texts(m->entity_names), (std::vector<std::string>{"dealer"}));
  EXPECT_EQ(texts(m->feature_paths), (std::vector<std::string>{"car/price", "car/price/tax", "bike/seat"}));
  EXPECT_EQ(values(m->feature_parents), (std::vector<int32_t>{A, 0, A}));
  EXPECT_EQ(values(m->feature_products), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(values(m->feature_weights), (std::vector<float>{9, 2, 4}));
  // price has one direct child, tax, with weight 2, so its total is 1 + 2 = 3. Features without
  // children stay at 1.
  EXPECT_EQ(values(m->feature_totals), (std::vector<float>{3, 1, 1}));
  EXPECT_EQ(values(m->product_weights), (std::vector<float>{5, 1}));
  // 1, plus car's top feature price (9), plus bike's seat (4) for the second product.
  EXPECT_EQ(values(m->product_totals), (std::vector<float>{10, 14}));
  // tax (1) comes before its parent price (0), so one pass in this order has handled a feature's
  // children before the feature itself.
  EXPECT_EQ(values(m->feature_order), (std::vector<int32_t>{1, 2, 0}));
  // The compiler's self-test of the blank-separated tokenizer reaches the host
  // as a message, and nothing is printed around the report handler.
  EXPECT_TRUE(only_the_tokenizer_message(errors));
}

// A sub-feature listed before its parent is registered is a top-level feature.
TEST(SamRuleBuilder, SubFeatureBeforeItsParentIsTopLevel) {
  capture_errors errors;
  scratch_dir dir;
  std::string tools = tool("Tokenizer", tokenizer_file(dir)) + tool("TempFilePrefix", dir.file("m"));
  std::string text = "<a><Tools>" + tools + "</Tools><Products><P name=\"c\" weight=\"1\"><Features>"
                     "<F name=\"t\" parent=\"c/p\" weight=\"2\"><Positive>" + rule("x") + "</Positive></F>"
                     "<F name=\"p\" parent=\"c\" weight=\"3\"><Positive>" + rule("y") + "</Positive></F>"
                     "</Features></P></Products></a>";
  built b;
  b.m = build_from_project_sam_rule(dir.write("p.xml", text).c_str());
  ASSERT_NE(b.m, nullptr);
  EXPECT_EQ(values(b.m->feature_parents), (std::vector<int32_t>{A, A}));
  // 1 + 2 + 3: both features count as top-level. With p listed first, t would be its child and the
  // total would be 1 + 3 = 4.
  EXPECT_EQ(values(b.m->product_totals), (std::vector<float>{6}));
  EXPECT_TRUE(only_the_tokenizer_message(errors));
}

// A rule file that cannot be written gives no model, and nothing leaks.
TEST(SamRuleBuilder, UnwritableRuleFileGivesNoModel) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("no/such/dir/m");
  std::string tools = tool("Tokenizer", tokenizer_file(dir)) + tool("TempFilePrefix", prefix);
  EXPECT_EQ(build_from_project_sam_rule(dir.write("p.xml", project(tools)).c_str()), nullptr);
  // One report also shows that the compile was not reached: it would have added its tokenizer
  // message.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Unable to open " + prefix + "_li.config."}));
}

TEST(SamRuleBuilder, ParamsBuildWritesOnlyRuleLines) {
  capture_errors errors;
  scratch_dir dir;
  std::string tok = tokenizer_file(dir);
  std::string path = dir.write("p.xml", project(tool("Tokenizer", "ignored.tok")));
  std::string rules = dir.file("rules.txt");
  // The tokenizer comes from the argument, not from the project's "ignored.tok", and both null and
  // "" stand for a file not given.
  sam_rule* m = build_from_project_params_sam_rule(path.c_str(), rules.c_str(), tok.c_str(), nullptr, "", nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rule_count, 12u);
  // rfind from position 0 is a "starts with" test: the first line is already a rule, with no
  // configuration header before it.
  EXPECT_EQ(file_text(rules).rfind("CASE_INSENSITIVE_MATCH:SAM0\nCONCEPT:SAM0:expensive\n", 0), 0u);
  free_sam_rule(m, 0);
  EXPECT_TRUE(only_the_tokenizer_message(errors));
}

// ---- the precision report

namespace {

// A model of four polar rules over words w0..w3 and the non-polar rule 4,
// with documents listed in two list files.
struct precision_fixture {
  // Declared before the model's pointer and destroyed after the destructor body has freed the
  // model, so the files outlast the model.
  scratch_dir dir;
  sam_rule* m = nullptr;
  std::string positive, negative;

  precision_fixture() {
    std::string tools = tool("Tokenizer", tokenizer_file(dir)) + tool("TempFilePrefix", dir.file("m"));
    // Neutral stands before Positive in the project, yet w3 becomes rule 3 and w2 rule 4, because
    // keyword rules are numbered positive, negative, neutral.
    std::string text = "<a><Tools>" + tools + "</Tools><Products><P name=\"car\" weight=\"1\">"
                       "<Features><F name=\"price\" parent=\"car\" weight=\"1\"><Positive>" + rule("w0") +
                       "</Positive></F></Features><Negative>" + rule("w1") + "</Negative><Definitions>" +
                       rule("w4") + "</Definitions></P></Products><Polarity><Neutral>" + rule("w2") +
                       "</Neutral><Positive>" + rule("w3") + "</Positive></Polarity></a>";
    m = build_from_project_sam_rule(dir.write("p.xml", text).c_str());
  }
  ~precision_fixture() { free_sam_rule(m, 0); }

  std::string list(const std::string& name, const std::vector<std::string>& docs) {
    std::string lines;
    for (size_t i = 0; i < docs.size(); i++) lines += dir.write(name + std::to_string(i), docs[i]) + "\n";
    // Each list ends with a document that does not exist. It must be skipped without being counted
    // and without a report.
    lines += dir.file("missing") + "\n";
    return dir.write(name + ".lst", lines);
  }
  std::string report(const char* pos, const char* neg) {
    std::string out = dir.file("report.txt");
    FILE* f = fopen(out.c_str(), "wb");
    EXPECT_EQ(report_rule_precision_sam_rule(m, f, pos, neg), 0);
    // Closed before reading back, so buffered output has reached the file.
    fclose(f);
    return file_text(out);
  }
};

}  // namespace

TEST(SamRulePrecision, CountsDocumentsPerRule) {
  capture_errors errors;
  precision_fixture fx;
  ASSERT_NE(fx.m, nullptr);
  // Rules: 0 feature (w0, +), 1 product (w1, -), 2 product definition (w4), 3 keyword (w3, +), 4 keyword (w2, 0).
  ASSERT_EQ(values(fx.m->rule_kinds), (std::vector<int32_t>{2, 5, 0, 3, 3}));
  std::string pos = fx.list("pos", {"w0 w0 w4 w1", "w0 w1", "w0 \r\nw2", "", "w3"});
  std::string neg = fx.list("neg", {"w0 w1", "w2 w1 w4", "w2"});
  // Lines go from lowest to highest precision. w0 is in three positive documents and one negative:
  // 3 of 4 is 75%. w1 is negative and in two of each: 50%. The neutral w2 counts as right in
  // negative documents: 2 of 3 is 66.67%. Rule 2 has no polarity and gets no line.
  EXPECT_EQ(fx.report(pos.c_str(), neg.c_str()),
            "Rule 1 [car]: precision 50.00% for matching 4 documents (w1)\n"
            "Rule 4: precision 66.67% for matching 3 documents (w2)\n"
            "Rule 0 [car->car/price]: precision 75.00% for matching 4 documents (w0)\n"
            "Rule 3: precision 100.00% for matching 1 documents (w3)\n");
  // A null list on either side gives no report at all. A list path that cannot be opened, as
  // below, acts as an empty list, and the other side is still counted.
  EXPECT_EQ(fx.report(pos.c_str(), nullptr), "");
  EXPECT_EQ(fx.report(nullptr, neg.c_str()), "");
  EXPECT_EQ(fx.report(pos.c_str(), fx.dir.file("nolist").c_str()),
            "Rule 1 [car]: precision 0.00% for matching 2 documents (w1)\n"
            "Rule 4: precision 0.00% for matching 1 documents (w2)\n"
            "Rule 0 [car->car/price]: precision 100.00% for matching 3 documents (w0)\n"
            "Rule 3: precision 100.00% for matching 1 documents (w3)\n");

  // One document counted by hand: a rule matching twice counts once.
  int_array* all = new_int_array(5);
  int_array* right = new_int_array(5);
  count_rule_matches_sam_rule(all, right, "w0 w0 w4", fx.m);
  // w4 matches rule 2 in this text, but its slot stays 0 because a definition has no polarity to
  // judge.
  EXPECT_EQ(values(all), (std::vector<int32_t>{1, 0, 0, 0, 0}));
  EXPECT_EQ(values(right), (std::vector<int32_t>{1, 0, 0, 0, 0}));
  free_array(all);
  free_array(right);
  EXPECT_TRUE(only_the_tokenizer_message(errors));
}

// With the evaluation enabled the build writes the report to the ResultFile.
TEST(SamRulePrecision, ProjectEvaluationWritesItsResultFile) {
  capture_errors errors;
  scratch_dir dir;
  std::string doc = dir.write("d1", "good day");
  std::string pos = dir.write("pos.lst", doc + "\n");
  // An empty list file still counts as given, so the report runs with the single positive
  // document: 1 of 1 is 100%.
  std::string neg = dir.write("neg.lst", "");
  std::string result = dir.file("result.txt");
  std::string tools = tool("Tokenizer", tokenizer_file(dir)) + tool("TempFilePrefix", dir.file("m"));
  std::string text = "<a><Tools>" + tools + "</Tools><Evaluation>" + tool("Enable", "1") +
                     tool("PositiveFiles", pos) + tool("NegativeFiles", neg) + tool("ResultFile", result) +
                     "</Evaluation><Polarity><Positive>" + rule("good") + "</Positive></Polarity></a>";
  built b;
  b.m = build_from_project_sam_rule(dir.write("p.xml", text).c_str());
  ASSERT_NE(b.m, nullptr);
  // The file is already complete when the build returns, with no separate report call.
  EXPECT_EQ(file_text(result), "Rule 0: precision 100.00% for matching 1 documents (good)\n");
  EXPECT_TRUE(only_the_tokenizer_message(errors));
}

// Takes two positions and the table they index. The lower precision sorts first, which gives the
// report its order, and equal values return 0 with no tie-break on the position. 0.5 and 0.25 are
// exact in binary, so the tie is a true one.
TEST(SamRulePrecision, ComparesByPrecision) {
  float_array* p = new_float_array(3);
  set_float_array(p, 0, 0.5f);
  set_float_array(p, 1, 0.25f);
  set_float_array(p, 2, 0.5f);
  EXPECT_EQ(compare_precision_sam_rule(0, 1, p), 1);
  EXPECT_EQ(compare_precision_sam_rule(1, 0, p), -1);
  EXPECT_EQ(compare_precision_sam_rule(0, 2, p), 0);
  free_array(p);
}
