// The Japanese compile: conjugation and normalization, the line steps, the
// whole compile through the entry table, the compiles that stop, and user words.
#include "cjk/j_mdic/j_mdic_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/japanese/j_utkzo.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"
#include "stream_bytes.h"
#include "cjk/j_mdic/j_mdic_build_kit.h"
#include "cjk/j_mdic/j_mdic_build_lines.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace j_mdic_build_kit;
// Runs the steps of the Japanese compile on small word lists, first one at a time and then as a
// whole. Sources are written as UTF-8 literals, turned into EUC by euc(), put in a scratch
// directory, and the output is read back as UTF-8 lines and compared in order. The steps hand data
// on through files, so several tests feed one step's output to the next. The later tests go
// through the entry table: slot 1898 compiles, slot 1899 adds user words, and slot 1879 loads the
// result so that its tokens can be checked. Errors are captured, so a test can require either
// silence or an exact message.
typedef std::vector<std::string> lines_t;

// One word list and the lines it must give, in the order they are written. A nonzero flag keeps
// the noun itself as the lemma instead of the noun with する.
struct conjugation_case {
  const char* name;
  const char* words;
  uint32_t flag;
  lines_t expected;
};

TEST(JMdicBuild, ConjugationFormsOfEachClass) {
  // The cases pair a class with the stem it leaves. 静か (AJA) loses one character and gives 静かった
  // and 静さ, while 美しい (AJAY) loses two and gives 美かった and 美よさ. NV writes its own ROOT line and the
  // bare-stem form b; VSN writes neither, so 運動 has one line.
  const conjugation_case cases[] = {
      {"noun-verb", "勉強, 勉強; NV: pat1 x\n", 0,
       {"勉強, 勉強; 勉強: NV|ROOT", "勉強し, 勉強する; 勉強: VSN|a", "勉強, 勉強する; 勉強: VSN|b"}},
      {"noun-verb, flag", "勉強, 勉強; NV: pat1 x\n", 1,
       {"勉強, 勉強; 勉強: NV|ROOT", "勉強し, 勉強; 勉強: VSN|a", "勉強, 勉強; 勉強: VSN|b"}},
      {"verbal noun", "運動, 運動; VSN: pat1 x\n", 0, {"運動し, 運動する; 運動: VSN|a"}},
      {"plain noun", "本, 本; NC: pat1 x\n", 0, {"本, 本; 本: NC|ROOT"}},
      {"AJA", "静か, 静か; AJ:AJA pat2 y\n", 0,
       {"静かった, 静か; 静か: AJ|k", "静, 静か; 静か: AJ|s", "静さ, 静か; 静か: NC|AJG"}},
      // An ending holding "stem" is the bare-stem form: the whole word for AJAY.
      {"AJAY", "美しい, 美しい; AJ:AJAY pat3 y\n", 0,
       {"美かった, 美しい; 美しい: AJ|k", "美しい, 美しい; 美しい: AJ|s", "美よさ, 美しい; 美しい: NC|AJG"}},
      {"undefined class, comment, broken line", "#本, 本; NC: pat1\n本, 本; ZZZ:ZZZ pat1\n本; 本, NC\n", 0, {}},
  };
  for (const conjugation_case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_errors errors;
    // A directory for this case alone, so an out.txt left by the case before it cannot satisfy the
    // comparison.
    scratch_dir d;
    const std::string out = d.file("out.txt");
    // The result is 1 even for the case whose lines are all skipped: comments, broken lines and
    // undefined classes are dropped without failing the step.
    ASSERT_EQ(make_conjugations_j_mdic(out.c_str(), d.write("w", euc(c.words)).c_str(),
                                       d.write("c", euc(CFORMS)).c_str(), d.path.c_str(), c.flag),
              1);
    EXPECT_EQ(utf8_lines(out), c.expected);
    EXPECT_TRUE(errors.empty());
  }
}

// Three failures that differ in how far the step gets: no cforms file, a cforms file that is
// broken part way, and no word list.
TEST(JMdicBuild, CformsFailures) {
  capture_errors errors;
  scratch_dir d;
  const std::string out = d.file("out.txt");
  const std::string words = d.write("w", euc("静か, 静か; AJ:AJA pat2 y\n勉強, 勉強; NV: pat1 x\n"));
  const std::string missing = d.file("none");
  // The cforms file is opened before the word list and the output, so this failure leaves no
  // output file and the text read back is empty.
  EXPECT_EQ(make_conjugations_j_mdic(out.c_str(), words.c_str(), missing.c_str(), nullptr, 0), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open the cforms file"));
  EXPECT_EQ(file_text(out), "");
  errors.clear();
  // A header that is not a capital: the classes before it stay.
  const std::string cforms = d.write("c", euc("AJA\nf,k;かった\nbad,line\n$\nlower\nf,x;y\n$\nSURU1\nf,a;し\n$\n"));
  // The step still returns 1. The line "bad,line" has no ";" and is skipped, while "lower" ends
  // the reading, so SURU1 after it is not defined and 勉強 gets its ROOT line alone.
  EXPECT_EQ(make_conjugations_j_mdic(out.c_str(), words.c_str(), cforms.c_str(), nullptr, 0), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect syntax in the cforms file")));
  EXPECT_EQ(utf8_lines(out), (lines_t{"静かった, 静か; 静か: AJ|k", "静さ, 静か; 静か: NC|AJG", "勉強, 勉強; 勉強: NV|ROOT"}));
  errors.clear();
  // The same broken cforms file is read first, so its syntax error is reported again at index 0
  // and the failure to open the word list comes second.
  EXPECT_EQ(make_conjugations_j_mdic(out.c_str(), missing.c_str(), cforms.c_str(), nullptr, 0), 0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Cannot open input/output files")));
}

// Runs the two steps in their compile order over one directory, since the second reads the
// mkconjnv.srt that the first writes.
TEST(JMdicBuild, GroupsByRootAndBuildsTheNormalizationTable) {
  capture_errors errors;
  scratch_dir d;
  // The step takes only a directory, so its input must carry this exact name. 奇麗 stands after 本 to
  // show that a line joins the group of its root wherever it appears.
  d.write("mkconjnv_out.txt", euc("綺麗, 綺麗; 綺麗: AJ|ROOT\n"
                                  "きれい, 綺麗; 綺麗: AJ|ROOT\n"
                                  "本, 本; 本: NC|ROOT\n"
                                  "綺麗だ, 綺麗; 綺麗: AJ|da\n"
                                  "奇麗, 綺麗; 綺麗: AJ|ROOT\n"
                                  "broken line\n"
                                  "木霊, 木霊; 木霊: NC|ROOT\n"
                                  "きれい, 木霊; 木霊: NC|ROOT\n"
                                  "こだま, 木霊; 木霊: NC|ROOT\n"));
  ASSERT_EQ(group_by_root_j_mdic(d.path.c_str()), 1);
  // Groups come in the order their roots were first met, and lines keep their input order inside a
  // group. The root and form now lead the line, and "broken line" is gone.
  EXPECT_EQ(utf8_lines(d.file("mkconjnv.srt")),
            (lines_t{"綺麗: AJ|ROOT 綺麗, 綺麗;", "綺麗: AJ|ROOT きれい, 綺麗;", "綺麗: AJ|da 綺麗だ, 綺麗;",
                     "綺麗: AJ|ROOT 奇麗, 綺麗;", "本: NC|ROOT 本, 本;", "木霊: NC|ROOT 木霊, 木霊;",
                     "木霊: NC|ROOT きれい, 木霊;", "木霊: NC|ROOT こだま, 木霊;"}));
  ASSERT_EQ(build_normalization_j_mdic(d.path.c_str()), 1);
  // 本 has one spelling; きれい was listed under an earlier root; the last root is written.
  EXPECT_EQ(utf8_lines(d.file("normalization_presort.txt")), (lines_t{"綺麗,きれい,奇麗", "木霊,こだま"}));
  // The sorted file must match a plain byte-wise sort of the presort lines, so the expectation is
  // computed from the raw EUC bytes and not from the UTF-8 text, whose order could differ.
  lines_t sorted = lines(file_text(d.file("normalization_presort.txt")));
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(lines(file_text(d.file("normalization.euc"))), sorted);
  EXPECT_TRUE(errors.empty());
}

// One conjugated line, without its newline, and the entry line it must become.
struct entry_case {
  const char* name;
  const char* form;
  uint32_t flag;
  const char* entry;  // "" when the line is dropped
};

TEST(JMdicBuild, EntryLinesCutAndAppend) {
  // The number is how many two-byte characters to cut from the end of the surface before appending
  // the text after it. 食べた and 食べる share 食べ, so た is cut and る appended: "1る". The three bytes of
  // "abc" count as 1.5 characters. With the flag, BS of a VSN word cuts both characters of 勉強 and
  // appends nothing.
  const entry_case cases[] = {
      {"verb form", "食べた, 食べる; 食べる: V|ta", 0, "食べた, 1る; V|ta"},
      {"no common prefix", "見た, 行く; 行く: V|ta", 0, "見た, 2行く; V|ta"},
      {"root form of the root", "東京, 東京; 東京: NP|ROOT", 0, "東京, 0; NP|ROOT"},
      {"root form of another spelling", "とうきょう, 東京; 東京: NP|ROOT", 0, "とうきょう, 5東京; NP|ROOT"},
      {"odd surface", "abc, 東京; 東京: NP|ROOT", 0, "abc, 1.5東京; NP|ROOT"},
      {"odd lemma", "aた, aる; aる: V|ta", 0, "aた, 1る; V|ta"},
      {"surface equal to lemma", "本, 本; 本: NC|x", 0, "本, 0; NC|x|"},
      {"BS of a VSN word", "勉強, 勉強; 勉強: VSN|BS", 0, "勉強, 0; VSN|BS"},
      {"BS of a VSN word, flag", "勉強, 勉強; 勉強: VSN|BS", 1, "勉強, 2; VSN|BS"},
      {"BS of another word, flag", "勉強, 勉強; 勉強: NV|BS", 1, "勉強, 0; NV|BS"},
      {"no form name", "本, 本; 本: NC", 0, ""},
      {"no space after the root", "本, 本; 本:NC|x", 0, ""},
  };
  for (const entry_case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_errors errors;
    scratch_dir d;
    const std::string out = d.file("out.txt");
    ASSERT_EQ(make_entries_j_mdic(out.c_str(), d.write("in", euc(std::string(c.form) + "\n")).c_str(), nullptr, c.flag), 1);
    // A dropped line leaves the output empty, without even a newline, and the step still returns
    // 1.
    EXPECT_EQ(utf8(file_text(out)), *c.entry ? std::string(c.entry) + "\n" : "");
    EXPECT_TRUE(errors.empty());
  }
}

// The pattern word does not count in the key: pat9 z repeats pat1 z and is dropped, but pat9 y
// ends differently and stays. The lines with "pot1", without the colon, or without the space after
// the comma are not selected at all.
TEST(JMdicBuild, WordListSelectionKeepsTheFirstLineOfAKey) {
  capture_errors errors;
  scratch_dir d;
  const std::string out = d.file("out.txt");
  const std::string words = d.write("w", euc("学校, 学校; NC: pat1 z\n"
                                             "学校, 学校; NC: pat9 z\n"
                                             "学校, 学校; NC: pat9 y\n"
                                             "学校, 学校; NC: pot1 z\n"
                                             "学校, 学校; NC pat1 z\n"
                                             "学校,学校; NC: pat1 z\n"
                                             "本, 本; NC: pat1\n"
                                             "本, 本; NC: pat2\n"));
  ASSERT_EQ(select_addverb_lines_j_mdic(out.c_str(), words.c_str()), 1);
  EXPECT_EQ(utf8_lines(out), (lines_t{"学校, 学校; NC: pat1 z", "学校, 学校; NC: pat9 y", "本, 本; NC: pat1"}));
  EXPECT_TRUE(errors.empty());
}

// Follows seven lines through the whole chain from repeated entries to numbered surfaces, with
// every step reading the file that the step before it wrote.
TEST(JMdicBuild, EntriesOfOneSurfaceAreJoinedAndNumbered) {
  capture_errors errors;
  scratch_dir d;
  // 食べた has two different analyses and one of them twice, while 本 and 山 share an analysis, so both
  // kinds of merging are exercised.
  const std::string in = d.write("jpdic_out.txt", euc("食べた, 1る; V|ta\n"
                                                      "食べた, 0; NC|x|\n"
                                                      "食べた, 1る; V|ta\n"
                                                      "見た, 1る; V|ta\n"
                                                      "broken\n"
                                                      "本, 0; NC|x|\n"
                                                      "山, 0; NC|x|\n"));
  auto f = [&](const char* name) { return d.file(name); };
  ASSERT_EQ(uniq_lines_j_mdic(f("uniq").c_str(), in.c_str()), 1);
  // Keys met once in input order, then the repeated key.
  EXPECT_EQ(utf8_lines(f("uniq")), (lines_t{"食べた, 0; NC|x|", "見た, 1る; V|ta", "本, 0; NC|x|", "山, 0; NC|x|",
                                            "食べた, 1る; V|ta"}));
  ASSERT_EQ(cluster_lines_j_mdic(f("cluster").c_str(), f("uniq").c_str()), 1);
  // Grouping is by surface here. The surfaces with one line come first, then the two lines of 食べた
  // side by side, which is what lets the next step join them.
  EXPECT_EQ(utf8_lines(f("cluster")), (lines_t{"見た, 1る; V|ta", "本, 0; NC|x|", "山, 0; NC|x|", "食べた, 0; NC|x|",
                                               "食べた, 1る; V|ta"}));
  ASSERT_EQ(join_entries_j_mdic(f("entry").c_str(), f("cluster").c_str()), 1);
  EXPECT_EQ(utf8_lines(f("entry")), (lines_t{"見た 1る;V|ta", "本 0;NC|x|", "山 0;NC|x|", "食べた 0;NC|x|,1る;V|ta"}));
  ASSERT_EQ(entries_alone_j_mdic(f("awk").c_str(), f("entry").c_str()), 1);
  ASSERT_EQ(uniq_entries_j_mdic(f("infotype").c_str(), f("awk").c_str()), 1);
  // "0;NC|x|" occurs twice, for 本 and 山, so it moves behind the entries that occur once. This
  // order fixes the numbers: 見た gets 1, 食べた 2, and 本 and 山 both 3.
  EXPECT_EQ(utf8_lines(f("infotype")), (lines_t{"1る;V|ta", "0;NC|x|,1る;V|ta", "0;NC|x|"}));
  ASSERT_EQ(number_lines_j_mdic(f("numbered").c_str(), f("infotype").c_str()), 1);
  ASSERT_EQ(number_surfaces_j_mdic(f("inf_num").c_str(), f("numbered").c_str(), f("entry").c_str()), 1);
  // Equal entries share a number; the surface of two analyses has one line.
  EXPECT_EQ(utf8_lines(f("inf_num")), (lines_t{"見た,1", "本,3", "山,3", "食べた,2"}));
  EXPECT_TRUE(errors.empty());
}

// A line with an empty surface has a key like any other: its lines are kept
// (grouped when repeated), and the keys after it keep their own counts, so a
// step run over its own output writes the same lines again.
TEST(JMdicBuild, RepeatsAndGroupsKeepLinesWithAnEmptySurface) {
  // A step with its input and the lines expected both from the first run and from a second run
  // over that output.
  struct repeat_case {
    int32_t (*step)(const char*, const char*);
    const char* in;
    lines_t out;
  };
  // In the second case ", ; " and the 山 line occur twice, so they follow 本 and 川, which occur
  // once. On the second run every line occurs once, and the order therefore holds.
  const repeat_case cases[] = {
      {cluster_lines_j_mdic,
       ", 0; NC|x|\n本, 0; NC|x|\n, 1る; V|ta\n山, 0; NC|x|\n川, 0; NC|x|\n",
       {"本, 0; NC|x|", "山, 0; NC|x|", "川, 0; NC|x|", ", 0; NC|x|", ", 1る; V|ta"}},
      {uniq_lines_j_mdic,
       ", ; \n本, 0; NC|x|\n, ; \n山, 0; NC|x|\n山, 0; NC|x|\n川, 0; NC|x|\n",
       {"本, 0; NC|x|", "川, 0; NC|x|", ", ; ", "山, 0; NC|x|"}},
  };
  for (const repeat_case& c : cases) {
    SCOPED_TRACE(c.in);
    capture_errors errors;
    scratch_dir d;
    const std::string in = d.write("in", euc(c.in)), once = d.file("once"), twice = d.file("twice");
    ASSERT_EQ(c.step(once.c_str(), in.c_str()), 1);
    EXPECT_EQ(utf8_lines(once), c.out);
    // The input of this run is the output of the first, so a count credited to the wrong key would
    // show up as a changed order or a lost line.
    ASSERT_EQ(c.step(twice.c_str(), once.c_str()), 1);
    EXPECT_EQ(utf8_lines(twice), c.out);
    EXPECT_TRUE(errors.empty());
  }
}

// Signature behind slot 1898. Eleven strings stand in a row, so two swapped paths would still
// compile; the order has to be the one that compile() passes.
typedef void (*build_fn)(const char*, const char*, const char*, const char*, const char*, const char*,
                         const char*, const char*, const char*, const char*, const char*, uint32_t);
// Signature behind slot 1899: output, user words (null for none), character map, tokenizer file,
// working directory.
typedef void (*add_words_fn)(const char*, const char*, const char*, const char*, const char*);
typedef u_tokenizer_o* (*load_fn)(const char*);
typedef uint32_t (*filter_fn)(d_ustring*, const uint16_t*, u_tokenizer_o*);
typedef uint32_t (*normalization_fn)(d_ustring*, uint32_t, const uint16_t*, u_tokenizer_o*);

// Converts NUL-terminated UTF-16 to UTF-8. The bytes are copied into the result before the
// temporary buffer is freed.
std::string utf8_of(const uint16_t* units) {
  d_string* out = new_d_string(16);
  utf16_to_utf8_d_string(out, units);
  std::string r(out->buf, out->len);
  free_d_string(out);
  return r;
}

// Appends the terminating zero, because the tokenizer and the slots receive a bare pointer without
// a length.
std::vector<uint16_t> units_of(const std::u16string& s) {
  std::vector<uint16_t> u(s.begin(), s.end());
  u.push_back(0);
  return u;
}

// "token tag" for every token of text.
lines_t tags_of(u_tokenizer_o* t, const std::u16string& text) {
  std::vector<uint16_t> u = units_of(text);
  u_tkzo_state* s = t->new_state(t);
  lines_t out;
  // The limit of 100 tokens ends the loop even if the tokenizer keeps returning tokens, so such a
  // fault shows as a failed comparison and not as a hang. A token's text is copied before the next
  // one is requested.
  for (u_tkzo_state* r = t->first_token(t, s, u.data()); r && out.size() < 100; r = t->next_token(t, s, u.data()))
    out.push_back(utf8_of(r->token_text->units) + " " + utf8_of(r->tag_text->units));
  t->free_state(t, s, 0);
  return out;
}

// Runs the compile through slot 1898 into output.
void compile(const sources& s, const std::string& output, uint32_t flag = 0) {
  // The slot returns nothing, so callers judge the compile by the output file and the captured
  // errors.
  slot_fn<build_fn>(1898)(output.c_str(), s.words.c_str(), s.cforms.c_str(), s.chmap.c_str(), s.euc_text.c_str(),
                          s.frequency.c_str(), s.compound.c_str(), s.filter.c_str(), s.normalization.c_str(),
                          s.tokenizer.c_str(), s.work.c_str(), flag);
}

// One full compile checked three ways: the file loads and tokenizes, the filter and normalization
// lookups answer, and the working files are left behind.
TEST(JMdicBuild, CompilesALatticeTokenizerFile) {
  capture_errors errors;
  scratch_dir d;
  sources s(d);
  const std::string out = d.file("j.utk");
  compile(s, out);
  // Puts the captured messages into the test's output, so a compile that stopped shows its reason
  // and not only a missing file.
  for (const auto& e : errors.log()) ADD_FAILURE() << e.second;
  const std::string bytes = file_text(out);
  // Must hold before the first word is read from the bytes; an output that was not written would
  // be too short.
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(le_word_at(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0), J_MDIC_FILE_WORD);
  u_tokenizer_o* t = slot_fn<load_fn>(1879)(out.c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, J_MDIC_TAG);
  EXPECT_EQ(t->first_token, first_token_j_mdic);
  // A tag is the lemma, a semicolon, and then the class and form of the entry. 美しい below ends in
  // an extra "|" because its surface equals its lemma, as in the entry-line case for 本.
  EXPECT_EQ(tags_of(t, u"勉強し"), (lines_t{"勉強し 勉強する;VSN|a"}));
  EXPECT_EQ(tags_of(t, u"静さ"), (lines_t{"静さ 静か;NC|AJG"}));
  EXPECT_EQ(tags_of(t, u"とうきょう"), (lines_t{"とうきょう 東京;NP|ROOT"}));
  EXPECT_EQ(tags_of(t, u"美しい"), (lines_t{"美しい 美しい;AJ|s|"}));
  // Slots 1861-1864 answer from the filter and normalization sources.
  d_ustring* info = new_d_ustring(16);
  std::vector<uint16_t> hon = units_of(u"本"), tokyo = units_of(u"東京"), school = units_of(u"学校");
  EXPECT_EQ(slot_fn<filter_fn>(1863)(info, hon.data(), t), 2u);
  EXPECT_EQ(utf8_of(info->units), "xxxxx2");
  EXPECT_EQ(slot_fn<filter_fn>(1864)(info, school.data(), t), 0u);
  EXPECT_EQ(slot_fn<normalization_fn>(1861)(info, 0, tokyo.data(), t), 1u);
  EXPECT_EQ(utf8_of(info->units), "とうきょう");
  EXPECT_EQ(slot_fn<normalization_fn>(1862)(info, 0, hon.data(), t), 0u);
  free_d_ustring(info);
  t->free(t, 0);
  for (const char* name : {"uniq_addverb_out.txt", "mkconjnv_out.txt", "jpdic_out.txt", "uniq_jpdic_out.txt",
                           "cluster_jpdic_out.txt", "uniq_entry_jpdic_out.txt", "awk_out.txt", "uniq_infotype_out.txt",
                           "line_num_out.txt", "inf_num_out.txt", "jpdic01.uni", "jpdic01.fso", "jpdic02.fso",
                           "infotype.uni", "jmd05.jmd", "mkconjnv.srt", "normalization_presort.txt",
                           "normalization.euc", "freq.cl", "compound.cl", "filter.cl", "normalization.cl"}) {
    // The working files must still be there after the compile; later checks read two of them.
    FILE* f = fopen((s.work + "/" + name).c_str(), "rb");
    EXPECT_NE(f, nullptr) << name;
    if (f) fclose(f);
  }
  // The repeat that differs in its pattern word is gone; the comment too.
  EXPECT_EQ(utf8_lines(s.work + "/uniq_addverb_out.txt").size(), 8u);
  EXPECT_EQ(utf8_lines(s.work + "/normalization.euc"), (lines_t{"東京,とうきょう"}));
}

// Stops the compile at different points. Every time there must be exactly one message, and for the
// full compiles no output file.
TEST(JMdicBuild, CompilesThatStopWriteNothing) {
  capture_errors errors;
  scratch_dir d;
  sources s(d);
  const std::string out = d.file("j.utk");
  // No EUC mapping text.
  s.euc_text = d.file("missing.txt");
  compile(s, out);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unable to open euc table file")));
  EXPECT_EQ(fopen(out.c_str(), "rb"), nullptr);
  errors.clear();
  // A working directory that cannot be written.
  sources s2(d);
  // The word selection writes the first working file, so the message names uniq_addverb_out.txt.
  s2.work = d.file("no/such/dir");
  compile(s2, out);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + s2.work + "/uniq_addverb_out.txt."));
  EXPECT_EQ(fopen(out.c_str(), "rb"), nullptr);
  errors.clear();
  // The dictionary step alone over a planted automaton file of another kind.
  d.write("work/jpdic02.fso", le32_text(106) + le32_text(544) + std::string(16, '\0'));
  // Called directly because a full compile would write its own jpdic02.fso over the planted one.
  // The earlier compile in this directory stopped before jmd05.jmd was written, so the file must
  // still be missing afterwards.
  EXPECT_EQ(make_dictionary_file_j_mdic(s.work.c_str(), s.euc_text.c_str()), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unknwon file type in dictionary")));
  EXPECT_EQ(fopen((s.work + "/jmd05.jmd").c_str(), "rb"), nullptr);
  errors.clear();
  // A classifier source that is not there.
  sources s3(d);
  s3.compound = d.file("missing.txt");
  // The missing file is a source for a later stage, so this compile gets past the steps that
  // stopped the first two and must still leave no output.
  compile(s3, out);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + s3.compound + "."));
  EXPECT_EQ(fopen(out.c_str(), "rb"), nullptr);
}

// Runs slot 1899 over the tokenizer file bytes; returns the output's bytes ("" when none).
std::string add_words(const scratch_dir& d, const std::string& tokenizer, const char* words_utf8) {
  const std::string in = d.write("in.utk", tokenizer);
  const std::string out = d.file("out.utk");
  // Without this, a call that writes nothing would be judged by the file an earlier call left
  // behind.
  remove(out.c_str());
  const std::string words = words_utf8 ? d.write("user.euc", euc(words_utf8)) : "";
  slot_fn<add_words_fn>(1899)(out.c_str(), words_utf8 ? words.c_str() : nullptr, d.write("chmap.bin", chmap_file()).c_str(),
                              in.c_str(), d.path.c_str());
  return file_text(out);
}

// Starts from a file without the lattice header, adds two words, and checks both the new words and
// one the dictionary already had.
TEST(JMdicBuild, UserWordsBecomeProperNouns) {
  capture_errors errors;
  scratch_dir d;
  j_mdic* sample = j_mdic_kit::sample();
  // A greedy file: the binary form alone.
  const std::string greedy = j_mdic_kit::written(sample);
  // The carriage return and the blank lines must not become part of a word or words of their own.
  const std::string out = add_words(d, greedy, "東京\r\n\n\n大阪\n");
  for (const auto& e : errors.log()) ADD_FAILURE() << e.second;
  ASSERT_GE(out.size(), 8u);
  EXPECT_EQ(out.substr(0, 4), le32_text(J_MDIC_FILE_WORD));
  u_tokenizer_o* t = slot_fn<load_fn>(1879)(d.file("out.utk").c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->first_token, first_token_j_mdic);
  EXPECT_EQ(tags_of(t, u"東京"), (lines_t{"東京 東京;NP|ROOT"}));
  EXPECT_EQ(tags_of(t, u"大阪"), (lines_t{"大阪 大阪;NP|ROOT"}));
  // The dictionary's own words stay.
  EXPECT_EQ(tags_of(t, u"食べた"), (lines_t{"食べた 食べる;VSN|ROOT"}));
  t->free(t, 0);
  // The list as written for the automaton: word, ",", the code, big-endian.
  EXPECT_EQ(file_text(d.file("adduser_tmp1.txt")).substr(0, 8), std::string("\x67\x71\x4e\xac\x00,\x00" "1", 8));
  // No word list: the tokenizer is written as it was, as a lattice file.
  EXPECT_EQ(add_words(d, greedy, nullptr), le32_text(J_MDIC_FILE_WORD) + le32_text(J_MDIC_TAG) + greedy);
  release_j_mdic(sample);
  EXPECT_TRUE(errors.empty());
}

// Three inputs that must give one message and no output: a dictionary lacking the needed entry, a
// file of another tokenizer, and a missing word list.
TEST(JMdicBuild, UserWordsThatCannotBeAdded) {
  capture_errors errors;
  scratch_dir d;
  // A dictionary without the proper-noun entry.
  j_mdic* no_code = j_mdic_kit::dictionary({{u"食べた", 2}}, {u"1る;VSN|ROOT"});
  EXPECT_EQ(add_words(d, j_mdic_kit::written(no_code), "東京\n"), "");
  release_j_mdic(no_code);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Couldn't find the code number.")));
  errors.clear();
  // A Chinese tokenizer file.
  const std::string chinese = le32_text(C_MDIC_FILE_WORD) + c_mdic_kit::sample_stream_form();
  EXPECT_EQ(add_words(d, chinese, "東京\n"), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Incorrect file type in " + d.file("in.utk") + "."));
  errors.clear();
  // A word list that is not there.
  j_mdic* sample = j_mdic_kit::sample();
  const std::string in = d.write("in.utk", j_mdic_kit::written(sample));
  release_j_mdic(sample);
  const std::string missing = d.file("none.euc");
  // Calls the slot directly because add_words() creates the word list it passes. It does not
  // remove out.utk; the check below relies on the earlier calls having left none.
  slot_fn<add_words_fn>(1899)(d.file("out.utk").c_str(), missing.c_str(), d.write("chmap.bin", chmap_file()).c_str(),
                              in.c_str(), d.path.c_str());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing + "."));
  EXPECT_EQ(file_text(d.file("out.utk")), "");
}

}  // namespace
