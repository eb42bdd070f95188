// Taxonomy directory documents imported into categorizers: the side files
// written from each kind of document, and a categorizer that files texts.
#include "categorize/taxonomy_dir/qdir.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/categorizer/mcatobj_test_rig.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Imports taxonomy documents through build_categorizer_qdir and checks the result at three levels.
// The table test compares the five text files written beside each document, which are gathered in
// side_files; another test reads the parsed tree directly; the last swaps an imported categorizer
// into a rig and files short texts with it. Each import needs a tokenizer saved to disk first,
// which save_tokenizer provides. Failed imports are checked by their null result, their single
// error and what is not left on disk.
struct side_files {
  std::string categories, rules, thesaurus, query, weights;
};

side_files read_side_files(const std::string& doc) {
  // Filled by position, so this order must follow the fields of side_files. All five are strings,
  // and a swapped pair would still compile.
  return {file_text(doc + ".tmpdir1"), file_text(doc + ".tmpdir2"), file_text(doc + ".thsrs"),
          file_text(doc + ".query"), file_text(doc + ".tmpdir2.wt")};
}

std::string save_tokenizer(const scratch_dir& dir) {
  std::string path = dir.file("words.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns a string.
  EXPECT_EQ(1, save_tokenizer_o(path.c_str(), t));
  free_tokenizer_o(t, 0);
  return path;
}

mcatobj* import(const std::string& doc, const std::string& tokenizer) {
  // Keeps whatever the import prints on stderr out of the test log. The capture must be ended
  // before the next one starts, so it is closed here on success and failure alike. The caller owns
  // the returned categorizer.
  testing::internal::CaptureStderr();
  mcatobj* m = build_categorizer_qdir(doc.c_str(), tokenizer.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStderr();
  return m;
}

TEST(QdirImport, SideFilesByDocument) {
  // A topic with a rule gives a CATEGORY block, a rules line numbered from 0 and a weights line of
  // name, category bias and relevancy bias, below a first line with the default bias. In the row
  // with 3x the default reads as 3, and 0.5 and 2.25 become C:0.500000:2.250000. A topic without a
  // rule appears in none of these, only in the thesaurus or query file if it has such text. A
  // colon in a name is written as __QB_COLON__, which keeps it apart from the separators.
  struct row {
    const char* what;
    // Text on a start tag's line and the first later line are joined with nothing between them,
    // and further lines keep their breaks: abc, def, ghi becomes abcdef, a line break, then ghi. A
    // BOOLEAN rule keeps ratio 10 in this import, whereas parse_xml_for_rules gives it 100.
    const char* document;
    // Listed in field order: categories, rules, thesaurus, query, weights. An empty string stands
    // for a file with no text.
    side_files expected;
  } rows[] = {
      {"topic without rule",
       "<Topic r:id=\"Top/A\">\n<Thesaurus>th</Thesaurus>\n<Query>q</Query>\n</Topic>\n",
       {"", "", "Top/A:th\n", "Top/A:q\n", "0\n"}},
      {"defaults: ratio 10, biases 0 and 1",
       "<Topic r:id=\"Top/B\">\n<Rules type=\"x\">\"ball\"</Rules>\n</Topic>\n",
       {"CATEGORY:Top/B\nRatio:10\n\"ball\"\nENDCATEGORY\n", "0:Top/B:\"ball\"\n", "", "", "0\nTop/B:0.000000:1.000000\n"}},
      {"ratio, biases and the default bias",
       "<Dir>\n<DefaultCategoryBias>3x</DefaultCategoryBias>\n<Topic r:id=\"C\">\n<Ratio p=\"25\"/>\n"
       "<CategoryBias>0.5</CategoryBias>\n<RelevancyBias>2.25</RelevancyBias>\n<Rules>\"c\"</Rules>\n</Topic>\n",
       {"CATEGORY:C\nRatio:25\n\"c\"\nENDCATEGORY\n", "0:C:\"c\"\n", "", "", "3\nC:0.500000:2.250000\n"}},
      {"values outside a topic are ignored",
       "<Ratio p=\"5\"/>\n<CategoryBias>7</CategoryBias>\n<Topic r:id=\"D\">\n<Rules>\"d\"</Rules>\n</Topic>\n",
       {"CATEGORY:D\nRatio:10\n\"d\"\nENDCATEGORY\n", "0:D:\"d\"\n", "", "", "0\nD:0.000000:1.000000\n"}},
      {"colon in a version-1 name",
       "<Topic r:id=\"Top:A\">\n<Rules>\"a\"</Rules>\n<Query>q</Query>\n</Topic>\n",
       {"CATEGORY:Top__QB_COLON__A\nRatio:10\n\"a\"\nENDCATEGORY\n", "0:Top__QB_COLON__A:\"a\"\n", "",
        "Top__QB_COLON__A:q\n", "0\nTop__QB_COLON__A:0.000000:1.000000\n"}},
      {"version 2 names from StringID only",
       "<Topic r:id=\"Old:1\">\n<Rules>\"o\"</Rules>\n</Topic>\n<QuenbrixDirectoryStructureV2>\n"
       "<Topic r:id=\"ignored\">\n<StringID>Top:B</StringID>\n<Rules>\"b\"</Rules>\n</Topic>\n"
       "<Topic r:id=\"ignored\">\n<Rules>\"n\"</Rules>\n</Topic>\n",
       {"CATEGORY:Old__QB_COLON__1\nRatio:10\n\"o\"\nENDCATEGORY\n"
        "CATEGORY:Top__QB_COLON__B\nRatio:10\n\"b\"\nENDCATEGORY\n"
        "CATEGORY:\nRatio:10\n\"n\"\nENDCATEGORY\n",
        "0:Old__QB_COLON__1:\"o\"\n1:Top__QB_COLON__B:\"b\"\n2::\"n\"\n", "", "",
        "0\nOld__QB_COLON__1:0.000000:1.000000\nTop__QB_COLON__B:0.000000:1.000000\n:0.000000:1.000000\n"}},
      {"the first later line of a rule is glued to the start line's text",
       "<Topic r:id=\"M\">\n<Rules type=\"BOOLEAN\">(OR,\"a\",\n\"b\")\n</Rules>\n</Topic>\n",
       {"CATEGORY:M\nRatio:10\n(OR,\"a\",\"b\")\nENDCATEGORY\n", "0:M:(OR,\"a\",\"b\")\n", "", "",
        "0\nM:0.000000:1.000000\n"}},
      {"multi-line rule: whole in categories, first line in rules",
       "<Topic r:id=\"E\">\n<Rules>\n(OR,\"x\",\n\"y\")</Rules>\n</Topic>\n",
       {"CATEGORY:E\nRatio:10\n(OR,\"x\",\n\"y\")\nENDCATEGORY\n", "0:E:(OR,\"x\",\n", "", "",
        "0\nE:0.000000:1.000000\n"}},
      {"thesaurus text glued to its first later line",
       "<Topic r:id=\"T\">\n<Thesaurus>abc\ndef\nghi</Thesaurus>\n</Topic>\n",
       {"", "", "T:abcdef\nghi\n", "", "0\n"}},
      {"no topics", "<Dir>\n<DefaultCategoryBias>-2</DefaultCategoryBias>\n</Dir>\n", {"", "", "", "", "-2\n"}},
      {"same name twice, an unclosed topic dropped",
       "<Topic r:id=\"S\">\n<Rules>\"1\"</Rules>\n</Topic>\n<Topic r:id=\"S\">\n<Rules>\"2\"</Rules>\n</Topic>\n"
       "<Topic r:id=\"U\">\n<Rules>\"3\"</Rules>\n",
       {"CATEGORY:S\nRatio:10\n\"1\"\nENDCATEGORY\nCATEGORY:S\nRatio:10\n\"2\"\nENDCATEGORY\n",
        "0:S:\"1\"\n1:S:\"2\"\n", "", "", "0\nS:0.000000:1.000000\nS:0.000000:1.000000\n"}},
      {"a Rules line without '>' gives an empty rule",
       "<Topic r:id=\"R\">\n<Rules\n\"r\"\n</Rules>\n<Query>q</Query>\n</Topic>\n", {"", "", "", "R:q\n", "0\n"}},
  };
  capture_errors errors;
  scratch_dir dir;
  std::string tokenizer = save_tokenizer(dir);
  // Biases are read and written with '.' decimals whatever the host's locale.
  const char* old = setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string saved = old ? old : "C";
  // German number format uses a decimal comma, so a bias printed by the locale's rules would come
  // out as 0,500000 and fail the comparison. On a host without this locale the call changes
  // nothing and the rows run under the current one.
  setlocale(LC_NUMERIC, "de_DE.UTF-8");
  int n = 0;
  for (const row& r : rows) {
    // Side files take their names from the document, so a new document name for each row keeps one
    // row's output away from the next.
    std::string doc = dir.write("doc" + std::to_string(n++) + ".xml", r.document);
    mcatobj* m = import(doc, tokenizer);
    // Only the side files matter in this test, so the categorizer is released unread.
    free_mcatobj(m, 0);
    side_files got = read_side_files(doc);
    // The row's description is added to a failure, since all rows share these lines.
    EXPECT_EQ(got.categories, r.expected.categories) << r.what;
    EXPECT_EQ(got.rules, r.expected.rules) << r.what;
    EXPECT_EQ(got.thesaurus, r.expected.thesaurus) << r.what;
    EXPECT_EQ(got.query, r.expected.query) << r.what;
    EXPECT_EQ(got.weights, r.expected.weights) << r.what;
  }
  // The locale belongs to the whole process and would otherwise carry over into later tests.
  setlocale(LC_NUMERIC, saved.c_str());
}

TEST(QdirImport, ParsedTree) {
  capture_errors errors;
  scratch_dir dir;
  // Settings stand before the topic, two of them as empty tags whose mere presence sets a flag. CR
  // LF and blank lines are mixed in.
  std::string doc = dir.write("doc.xml",
                              "<ParagraphFPAT>para.fpat</ParagraphFPAT>\r\n<DefaultField>body</DefaultField>\n"
                              "<ConceptsFile>c.qcs</ConceptsFile>\n<CaseSensitiveConcepts/>\n<UseClassifier/>\n"
                              "\n<Topic r:id=\"A\">\n<Query>one\ntwo\n</Query>\n</Topic>\n");
  qdir_tree* t = new_qdir_tree();
  ASSERT_EQ(parse_xml_qdir_tree(t, doc.c_str()), 1);
  EXPECT_STREQ(t->paragraph_fpat->buf, "para.fpat");
  EXPECT_STREQ(t->default_field->buf, "body");
  EXPECT_STREQ(t->concepts_file->buf, "c.qcs");
  EXPECT_EQ(t->case_sensitive_concepts, 1);
  EXPECT_EQ(t->use_classifier, 1);
  // Fatal, because the next line takes element 0.
  ASSERT_EQ(t->topic_count, 1u);
  qdir_topic* topic = (qdir_topic*)get_ptr_array(t->topics, 0);
  // The start line gives "one" and the first later line is joined on as "two"; the line with only
  // the end tag adds nothing.
  EXPECT_STREQ(topic->query->buf, "onetwo");
  // The default holds even though this topic has neither a ratio nor a rule.
  EXPECT_EQ(topic->ratio, 10);
  // The topic pointer came out of the tree, so it is not used after this.
  free_qdir_tree(t);
  EXPECT_TRUE(errors.empty());
}

TEST(QdirImport, FailuresWriteNoCategorizer) {
  capture_errors errors;
  scratch_dir dir;
  std::string tokenizer = save_tokenizer(dir);
  std::string missing = dir.file("missing.xml");
  EXPECT_EQ(import(missing, tokenizer), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open file"));
  struct stat st;
  // No side file appears for a document that could not be opened.
  EXPECT_NE(stat((missing + ".tmpdir1").c_str(), &st), 0);

  // A side file that cannot be written stops the import.
  errors.clear();
  std::string doc = dir.write("doc.xml", "<Topic r:id=\"A\">\n<Rules>\"a\"</Rules>\n</Topic>\n");
  // A directory already standing under the side file's name makes opening it for writing fail,
  // whatever rights the test runs with.
  ASSERT_EQ(mkdir((doc + ".thsrs").c_str(), 0700), 0);
  EXPECT_EQ(import(doc, tokenizer), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + doc + ".thsrs for writing."));
  // The topic does have a rule, but the import stopped before any rule line reached this file.
  EXPECT_EQ(file_text(doc + ".tmpdir2"), "");
}

TEST(QdirImport, ImportedCategorizerFilesTexts) {
  capture_errors errors;
  // The rig starts with a categorizer of its own, whose single category X looks for zzzz. It is
  // replaced below, so no result can come from it.
  mcat_test::rig rig{"X:(OR,\"zzzz\")\n", {{1, "X"}}};
  std::string tokenizer = save_tokenizer(rig.dir);
  // The version 2 marker makes StringID the source of the names, so the r:id values 1 and 2 must
  // not show up as categories.
  std::string doc = rig.dir.write("taxonomy.xml",
                                  "<QuenbrixDirectoryStructureV2>\n"
                                  "<Topic r:id=\"1\">\n<StringID>Sport:Ball</StringID>\n"
                                  "<Rules type=\"BOOLEAN\">\n(OR,\"ball\",\"goal\")\n</Rules>\n</Topic>\n"
                                  "<Topic r:id=\"2\">\n<StringID>Games</StringID>\n"
                                  "<Rules>(OR,\"chess\")</Rules>\n<Thesaurus>board games</Thesaurus>\n</Topic>\n");
  mcatobj* m = import(doc, tokenizer);
  ASSERT_NE(m, nullptr);
  // From here the rig works with the imported categorizer, reached as rig.m in the calls below; m
  // is not freed in this test.
  rig.swap_categorizer(m);
  ASSERT_EQ(m->category_count, 2u);
  // All names lie in one buffer, and name_offsets gives the start of each in document order. The
  // colon is back in the name, although the side files spell it __QB_COLON__.
  EXPECT_STREQ(m->names + m->name_offsets[0], "Sport:Ball");
  EXPECT_STREQ(m->names + m->name_offsets[1], "Games");

  using categorize_fn = uint32_t (*)(mcatobj_result*, const char*, mcatobj*, mcatobj_context*, mcatobj_engine*);
  // Slot 816 files the text into rig.result, and slot 772 then reads the name at index 0, so the
  // order matters. Returning std::string copies the name before the next call uses rig.result
  // again. An empty string means that no category matched.
  auto first = [&](const char* text) -> std::string {
    uint32_t n = slot_fn<categorize_fn>(816)(rig.result, text, rig.m, rig.context, rig.engine);
    return n ? slot_fn<const char* (*)(uint32_t, mcatobj_result*)>(772)(0, rig.result) : "";
  };
  EXPECT_EQ(first("The ball hit the goal twice"), "Sport:Ball");
  // Only "chess" comes from the rule; "board" appears just in the thesaurus text.
  EXPECT_EQ(first("A chess board"), "Games");
  EXPECT_EQ(first("Nothing here"), "");
}

}  // namespace
