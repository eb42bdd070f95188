// The extraction data build: failures and what they leave behind, and a whole
// configuration built, saved through the entry table, loaded and run.
#include "extract/extraction_data/qx_build.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "cjk/chinese/c_mdic_kit.h"
#include "stream_bytes.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/stream/stream.h"
#include "patterns/fpat/fpat.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "tagging/wtagger/wtagger.h"
#include "tagging/wtagger/wtagger_test_util.h"
#include "extract/normalizer/normalizer.h"
#include "extract/normalizer/normalizer_test_util.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "categorize/categorizer/mcatobj_test_rig.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using qx_run_test::symbol_paths;

// The files a configuration names: the test word tagger, a lexical syntax and
// a matcher over the tagger's symbols, a tokenizer of lower-case words.
struct fixture {
  // Declared first because the constructor builds the other paths from it.
  scratch_dir dir;
  std::string tagger, lex, matcher, tokenizer, normalizer_file;
  fixture() {
    tagger = dir.file("tagger.bin");
    wtagger* t = wtagger_test::tagger(false);
    wtagger_test::save(tagger, t);
    // The alphabet belongs to the tagger's dictionary, so the tagger is freed only after both
    // automata built on these symbols are saved and released.
    alph_o* symbols = wtagger_test::dict_alph(t->dic);
    // A token of the lattice: its boundary, then its tag.
    fsobject* l = symbol_paths(symbols, {{"<b>", "V"}, {"<b>", "N"}}, {5, 5});
    lex = dir.file("lex.fso");
    save_fso(lex.c_str(), l);
    fsobject* m = symbol_paths(symbols, {{"<b>", "V"}}, {5});
    matcher = dir.file("matcher.fso");
    save_fso(matcher.c_str(), m);
    release_fso_for_owner(l, 0);
    release_fso_for_owner(m, 0);
    free_wtagger(t, 0);
    // A normalizer whose pattern automaton accepts the token "walk".
    normalizer* n = normalizer_test::make_normalizer({{{"walk", "go"}}}, 0);
    alph_o* na = n->patterns->getAlph(n->patterns, 0);
    uint32_t label = na->add(na, "walk");
    // addState gives the new number of states, so one less is the index of the state just added:
    // with one state before, 2 - 1 = 1.
    uint32_t end = n->patterns->addState(n->patterns) - 1;
    n->patterns->addTrans(n->patterns, 0, &label, end);
    n->patterns->setStateType(n->patterns, end, 5);
    normalizer_file = dir.file("norm.bin");
    FILE* nf = fopen(normalizer_file.c_str(), "wb");
    // The loader tells the file's type from this header, so it has to come before the normalizer's
    // own data.
    write_header_stream(nf, 1, NORMALIZER_TAG);
    write_normalizer(nf, n);
    // Closing flushes the data to disk, which has to happen before a build opens the file by name.
    close_file_cookies(nf);
    free_normalizer(n, 0);
    tokenizer_o* tk = new_charset_from_str_tokenizer_o("[a-z]");
    tokenizer = dir.file("tok.bin");
    save_tokenizer_o(tokenizer.c_str(), tk);
    free_tokenizer_o(tk, 0);
  }
  std::string write(const std::string& name, const std::string& text) const { return dir.write(name, text); }
};

// Regular files anywhere under path.
size_t files_under(const std::string& path) {
  // A directory that cannot be opened counts as empty, so a result of 0 also covers a path that
  // does not exist.
  DIR* d = opendir(path.c_str());
  if (!d) return 0;
  size_t n = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Without this skip the walk would descend into the directory itself and its parent without
    // end.
    if (name == "." || name == "..") continue;
    std::string p = path + "/" + name;
    struct stat st;
    // lstat does not follow links, so a link to a directory counts as one entry and is not
    // descended into. Directories add only what they contain.
    if (lstat(p.c_str(), &st) != 0) continue;
    n += S_ISDIR(st.st_mode) ? files_under(p) : 1;
  }
  closedir(d);
  return n;
}

using messages = std::vector<std::pair<uint32_t, std::string>>;

// Copies the captured messages into a plain vector, so a test can compare texts, severities and
// order in one step and a failure prints both lists.
messages all(const capture_errors& e) {
  messages m;
  for (size_t i = 0; i < e.size(); i++) m.push_back(e[i]);
  return m;
}

}  // namespace

TEST(QxBuild, FailuresGiveNoneTheirMessageAndNoFile) {
  fixture fx;
  scratch_dir tmp;
  // Temporary files of the build land in a directory of the test's own, where whatever a failed
  // build leaves behind can be counted.
  scoped_env env("TMPDIR", tmp.path.c_str());
  const std::string missing = fx.dir.file("missing.bin");
  // The length is given because the bytes contain zeros; a string made from the literal alone
  // would stop after its first byte. The file holds the word 1, a type word that is not a
  // tagger's, and a zero word.
  const std::string other = fx.write("other.bin", std::string("\x01\0\0\0\x09\0\0\0\0\0\0\0", 12));
  const std::string universal = fx.write("universal.bin", std::string("\x01\0\0\0\x9f\xa5\x04\0\0\0\0\0", 12));
  const std::string grammar_missing = fx.dir.file("g_missing.txt");
  // A grammar whose only word has no path through the lexical syntax.
  const std::string empty_grammar = fx.write("g_empty.txt", "*S = <:Nothing>\n");
  // Gives the later grammar cases a tagger and a lexical syntax, so they get past those checks and
  // fail in the compile itself.
  const std::string head = "TAGGER=" + fx.tagger + "\nLEXSYNTAX=" + fx.lex + "\n";
  // Configurations are read in order: a matcher line ahead of the TAGGER line fails although the
  // tagger follows. Settings such as ROOT and TEXT belong to the pattern opened last, so in the
  // two-grammar case pattern 0 has neither and reports four problems, while pattern 1 has both and
  // reports two. A grammar that fails to compile gives the compile's own message and then the
  // build's.
  const struct {
    const char* what;
    std::string config;  // empty: no configuration file at all
    messages expected;
  } cases[] = {
      {"configuration missing", "", {{0, "Unable to open " + fx.dir.file("none.cfg") + "."}}},
      {"tagger missing", "TAGGER=" + missing + "\n", {{0, "Unable to open " + missing + "."}}},
      {"tagger of another type", "TAGGER=" + other + "\n", {{0, "Unknown file type in " + other + "."}}},
      {"cut universal tagger bundle", "TAGGER=" + universal + "\n", {{0, "Incorrect file type"}}},
      {"universal tokenizer of another type", "UTF8_TOKENIZER=" + fx.tokenizer + "\n",
       {{0, fx.tokenizer + ": incorrect file type"}}},
      {"matcher before any tagger",
       "NBP=1\nP_0=MC\nMC=" + fx.matcher + "\nTAGGER=" + fx.tagger + "\n",
       {{0, "Tagger not defined yet."}}},
      {"normalizer before any tagger", "NBP=1\nP_0=NORMALIZER\nNORMALIZER=" + fx.normalizer_file + "\n",
       {{0, "Tagger not defined yet."}}},
      {"grammar without tagger, lexical syntax, root and text",
       "NBP=2\nP_0=GR\nP_1=GRAMMAR\nROOT=*S\nTEXT=" + grammar_missing + "\n",
       {{0, "A tagger should be specified for compiling grammars."},
        {0, "A LEX_SYNTAX should be specified to compile the grammars."},
        {0, "Undefined root for pattern 0."},
        {0, "Text not defined for pattern 0."},
        {0, "A tagger should be specified for compiling grammars."},
        {0, "A LEX_SYNTAX should be specified to compile the grammars."}}},
      {"grammar file missing",
       head + "NBP=1\nP_0=GR\nROOT=*S\nTT=" + grammar_missing + "\n",
       {{0, "Unable to open " + grammar_missing + "."}, {0, "Unchecked syntax error in concept definition"}}},
      {"grammar whose expansion keeps no state",
       head + "NBP=1\nP_0=GR\nROOT=*S\nTT=" + empty_grammar + "\n",
       {{0, "Syntax error in " + empty_grammar + "."}, {0, "Unchecked syntax error in concept definition"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    capture_errors errors;
    // An empty text stands for a missing configuration: the name is formed but no file is written.
    std::string path = c.config.empty() ? fx.dir.file("none.cfg") : fx.write("c.cfg", c.config);
    EXPECT_EQ(build_qxdata_with_classifier(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    // The whole list is compared, so an extra message fails a case just as a missing one does.
    EXPECT_EQ(all(errors), c.expected);
    EXPECT_EQ(files_under(tmp.path), 0u);
  }
}

namespace {

using save_fn = uint32_t (*)(const char*, qx_data*);
using load_fn = qx_data* (*)(const char*);

using match = std::tuple<uint32_t, uint32_t, uint32_t>;  // pattern, first word, last word

// Each result is looked up in two steps: concept_index gives a position in concept_ids, and the
// entry at that position is taken as the pattern number. If concept_index holds 4 for a result,
// the pattern is concept_ids[4].
std::vector<match> matches(qx_results* r) {
  std::vector<match> out;
  for (uint32_t i = 0; i < get_count_qx_results(r); i++)
    out.emplace_back(get_int_array(r->concept_ids, get_int_array(r->concept_index, i)),
                     get_word_start_qx_results(i, r), get_word_end_qx_results(i, r));
  // Sorted so that the comparison does not depend on the order in which the run finds its matches.
  std::sort(out.begin(), out.end());
  return out;
}

// A configuration of every kind the run finds: a matcher at level 0, a grammar
// over the matcher's symbol at level 1, a classifier with a conditional entry,
// and a regular expression.
std::string whole_config(const fixture& fx) {
  // "!verb" refers to the matcher named verb. The grammar therefore sits at level 1, above the
  // matcher's level 0, so that the symbol is there when the grammar is matched.
  std::string grammar = fx.write("g.txt", "*S = !verb\n");
  // "dogs" files under A without condition, while "walk" files under W only when the text also
  // holds "dogs". This second entry is what makes the build produce a categorizer.
  std::string terms = fx.write("animals.txt", "dogs,A\nwalk,__QBIF:{\"dogs\"}:W\n");
  std::string regex = fx.write("re.txt", "__REGEX__\nwalk,R\n");
  return fx.write("whole.cfg", "TAGGER=" + fx.tagger + "\nLEXSYNTAX=" + fx.lex + "\nTOKENIZER=" + fx.tokenizer +
                                   "\nNB_PATTERNS=4\nNB_LEVELS=2\n"
                                   "PATTERN_0=MATCHER\nNAME=verb\nLEVEL=0\nMATCHER=" + fx.matcher +
                                   "\nPATTERN_1=GRAMMAR\nNAME=phrase/verbal\nLEVEL=1\nROOT=*S\nTEXT=" + grammar +
                                   "\nPATTERN_2=CLASSIFIER\nNAME=animal\nTEXT=" + terms +
                                   "\nPATTERN_3=REGEX\nNAME=rx\nTEXT=" + regex + "\n");
}

}  // namespace

TEST(QxBuild, WholeConfigurationSavedLoadedAndRun) {
  fixture fx;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  std::string config = whole_config(fx);
  // What the build prints to standard error is captured and dropped to keep the test output
  // readable; reported errors go to the capture above instead.
  testing::internal::CaptureStderr();
  qx_data* built = build_qxdata_with_classifier(config.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStderr();
  // The first error is read only if there is one, so that a null result without any message still
  // fails cleanly.
  ASSERT_NE(built, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(files_under(tmp.path), 0u);
  // Pattern 1 is the grammar of the configuration.
  EXPECT_EQ(built->is_grammar[1], 1u);
  EXPECT_NE(built->level_automata[0], nullptr);
  EXPECT_NE(built->level_automata[1], nullptr);
  EXPECT_NE(built->classifier, nullptr);
  EXPECT_NE(built->regex_fpat, nullptr);
  ASSERT_NE(built->categorizer, nullptr);

  std::string saved = fx.dir.file("data.qx");
  // Saving and loading go through the entry table, and the run below uses the loaded data, so a
  // member lost in the saved form shows up as a missing match.
  ASSERT_EQ(slot_fn<save_fn>(1550)(saved.c_str(), built), 1u);
  qx_data* d = slot_fn<load_fn>(1551)(saved.c_str());
  ASSERT_NE(d, nullptr);
  {
    qx_work* work = new_qx_work();
    qx_results* results = new_qx_results();
    qx_context* context = new_qx_context();
    // A new context has both options set to 1; the run below is made with both off.
    context->longest_match = 0;
    context->use_tags = 0;
    // The categorizer's engine needs the categorization layer up.
    slot_fn<uint32_t (*)(void)>(702)();
    qx_categorizer_bundle* bundle = new_qx_categorizer_bundle();
    // The bundle gets the same text as the extraction call, since the conditional entry is decided
    // on the bundle's text.
    set_text_qx_categorizer_bundle(bundle, "dogs walk");
    extract_with_categorizer_qx(results, "dogs walk", bundle, d, context, work);
    free_qx_categorizer_bundle(bundle, 0);
    // Called only after the bundle is freed, since its engine depends on the layer that was
    // brought up above.
    slot_fn<uint32_t (*)(void)>(698)();
    // Word 0 is "dogs" and word 1 is "walk". On "walk" the matcher (0), the grammar over it (1)
    // and the regular expression (3) each match. The classifier (2) matches "dogs" outright and
    // "walk" because its condition, "dogs", is in the text.
    EXPECT_EQ(matches(results), (std::vector<match>{{0, 1, 1}, {1, 1, 1}, {2, 0, 0}, {2, 1, 1}, {3, 1, 1}}));
    free_qx_results(results, 0);
    free_qx_work(work, 0);
    free_qx_context(context, 0);
  }
  {
    // The conditional entry's rule files a text that holds its condition.
    mcat_test::rig rig{"X:(OR,\"zzzz\")\n", {{1, "X"}}};
    // The rig is handed this categorizer while d keeps its own pointer, so a second reference is
    // counted; otherwise both would release the same one.
    d->categorizer->refcount++;
    rig.swap_categorizer(d->categorizer);
    uint32_t n = slot_fn<uint32_t (*)(mcatobj_result*, const char*, mcatobj*, mcatobj_context*, mcatobj_engine*)>(816)(
        rig.result, "the dogs", rig.m, rig.context, rig.engine);
    ASSERT_EQ(n, 1u);
    // The category is named after the number of the conditional entry, which is 0 for the first
    // and only one here.
    EXPECT_STREQ(slot_fn<const char* (*)(uint32_t, mcatobj_result*)>(772)(0, rig.result), "0");
    // The same rig is used again with a text that lacks "dogs", so the result must not keep the
    // category of the run before.
    EXPECT_EQ(slot_fn<uint32_t (*)(mcatobj_result*, const char*, mcatobj*, mcatobj_context*, mcatobj_engine*)>(816)(
                  rig.result, "the cats", rig.m, rig.context, rig.engine),
              0u);
  }
  // Each captured message becomes a failure of its own, so the log shows the whole list and not
  // just the first.
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
  // The blocks above have ended, so the rig has let go of the categorizer before the data that
  // shares it is freed.
  free_qx_data(d, 0);
  free_qx_data(built, 0);
}

TEST(QxBuild, UniversalTokenizerLoadsByPath) {
  fixture fx;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  // The file is the type word followed by the dictionary's stream form. The dictionary can be
  // released once its bytes are in the string.
  c_mdic* dic = c_mdic_kit::sample(false);
  std::string path = fx.write("zh.utkzo", le32_text(C_MDIC_FILE_WORD) + c_mdic_kit::stream_form(dic));
  release_c_mdic(dic, 0);
  std::string config = fx.write("u.cfg", "UTF8_TOKENIZER=" + path + "\n");
  qx_data* built = build_qxdata_with_classifier(config.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(built, nullptr) << (errors.empty() ? "" : errors[0].second);
  ASSERT_NE(built->u_tokenizer, nullptr);
  // The kind shows that the loader chose the tokenizer type from the file's leading word, as the
  // configuration gives only a path.
  EXPECT_EQ(built->u_tokenizer->kind, C_MDIC_KIND);
  free_qx_data(built, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QxBuild, LevelsTakeThePatternsOfTheirNumber) {
  fixture fx;
  capture_errors errors;
  // Pattern 1's level equals the number of levels: it is in none.
  std::string config = fx.write("levels.cfg", "TAGGER=" + fx.tagger + "\nNBP=4\nNBL=1\nP_0=MC\nMC=" + fx.matcher +
                                                  "\nP_1=MC\nLEVEL=1\nMC=" + fx.matcher + "\nP_2=MC\nMC=" +
                                                  fx.matcher + "\nNAME=third\nP_3=NORMALIZER\nNORMALIZER=" +
                                                  fx.normalizer_file + "\n");
  qx_data* d = build_qxdata_with_classifier(config.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->level_automata[0], nullptr);
  // Patterns 0 and 2 share their language: one set holding both numbers.
  // The normalizer's pattern ("#w" before each token) is a set of its own.
  std::vector<uint32_t> lists(d->level_patterns[0], d->level_patterns[0] + d->level_pattern_sizes[0]);
  // The lists lie one after another, each closed by 100000001. The order of the sets is left open
  // by sorting, which also moves the closing marks to the end.
  std::sort(lists.begin(), lists.end());
  // Patterns 0, 2 and 3 appear once each with two closing marks, so two of them share a list.
  // Pattern 1 is absent, as its level 1 is outside the single level 0.
  EXPECT_EQ(lists, (std::vector<uint32_t>{0, 2, 3, 100000001, 100000001}));
  EXPECT_EQ(d->level_value_sizes[0], 3u);
  // The normalizers are indexed by pattern number, so the entry of a matcher stays null.
  ASSERT_NE(d->normalizers[3], nullptr);
  EXPECT_EQ(d->normalizers[0], nullptr);
  // Every pattern has its symbol in the lattice alphabet, the named one "!third".
  alph_o* lattice = d->level_automata[0]->getAlph(d->level_automata[0], 0);
  // The symbol of a named pattern is "!" followed by its name, the form in which a grammar refers
  // to it.
  EXPECT_EQ(d->pattern_symbols[2], find_alph_o(lattice, "!third"));
  EXPECT_NE(d->pattern_symbols[0], 100000000u);
  EXPECT_TRUE(errors.empty());
  free_qx_data(d, 0);
}

TEST(QxBuild, ReadyObjectsAndTheUsersOwnRulesFile) {
  fixture fx;
  scratch_dir tmp, work;
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  // A build with conditional entries run where the user keeps a file of the
  // same name as the build's rules file.
  std::string mine = work.write("tmp.rules.txt", "0:mine:\"mine\"\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // With the user's directory as the current one, a rules file written under a relative name would
  // overwrite the file made above.
  ASSERT_EQ(chdir(work.path.c_str()), 0);
  testing::internal::CaptureStderr();
  qx_data* d = build_qxdata_with_classifier(whole_config(fx).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStderr();
  // Put back before the assertions on the result, so that one of them failing cannot leave later
  // tests in a directory about to be removed.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->categorizer, nullptr);
  EXPECT_EQ(file_text(mine), "0:mine:\"mine\"\n");
  // The one file left is the user's own, so the build neither added to this directory nor removed
  // from it.
  EXPECT_EQ(files_under(work.path), 1u);
  EXPECT_EQ(files_under(tmp.path), 0u);
  free_qx_data(d, 0);

  // Ready objects: the classifier and both dictionaries given, the
  // iclassifier not. Each combined member they replace is released first.
  std::string terms = fx.write("t.txt", "dogs,A\n");
  std::string iterms = fx.write("it.txt", "walk,B\n");
  std::string config = fx.write("ready.cfg", "TOKENIZER=" + fx.tokenizer + "\nNBP=2\nFULL_FPAT=1\nP_0=CL\nTT=" +
                                                 terms + "\nP_1=ICL\nTT=" + iterms + "\n");
  // The first case gives the classifier, the second the iclassifier, both with the two
  // dictionaries; the third gives nothing, so the build has to supply the dictionaries itself.
  struct {
    bool cl, icl, clf, iclf;
  } cases[] = {{true, false, true, true}, {false, true, true, true}, {false, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cl) + std::to_string(c.icl) + std::to_string(c.clf) + std::to_string(c.iclf));
    // Made anew for each case, because the build takes over the objects it uses and they go when
    // the result is freed.
    classifier* cl = c.cl ? qx_run_test::term_classifier(fx.dir, {"cat,0:x"}) : nullptr;
    classifier* icl = c.icl ? qx_run_test::term_classifier(fx.dir, {"cow,1:y"}) : nullptr;
    fpat* clf = c.clf ? qx_run_test::info_dictionary({"cat"}, {"0:x"}) : nullptr;
    fpat* iclf = c.iclf ? qx_run_test::info_dictionary({"cow"}, {"1:y"}) : nullptr;
    testing::internal::CaptureStderr();
    // The arguments after the path are the classifier, the iclassifier and then their dictionaries
    // in the same order, which makes icl argument 3 and iclf argument 5.
    qx_data* r = build_qxdata_with_classifier(config.c_str(), cl, icl, clf, iclf, nullptr);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(r, nullptr);
    if (cl) {
      EXPECT_EQ(r->classifier, cl);
    }
    if (clf) {
      EXPECT_EQ(r->classifier_fpat, clf);
    }
    // The combined dictionaries fill what no ready object took.
    if (!clf) {
      EXPECT_NE(r->classifier_fpat, nullptr);
    }
    if (icl) {
      EXPECT_EQ(r->iclassifier, icl);
      // Argument 5 stays the caller's when argument 3 is given.
      EXPECT_NE(r->iclassifier_fpat, iclf);
      // The build did not take this dictionary, so the test still owns it. In the first case the
      // result holds it and free_qx_data releases it.
      free_fpat(iclf, 0);
    } else if (iclf) {
      EXPECT_EQ(r->iclassifier_fpat, iclf);
    } else {
      EXPECT_NE(r->iclassifier_fpat, nullptr);
    }
    free_qx_data(r, 0);
  }
  // Checked after the loop, so it covers the temporary files of each case.
  EXPECT_EQ(files_under(tmp.path), 0u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(QxBuild, OneCompiledClassifierIsLoadedAsItIs) {
  fixture fx;
  capture_errors errors;
  classifier* c = qx_run_test::term_classifier(fx.dir, {"dogs,0:A"});
  ASSERT_NE(c, nullptr);
  std::string compiled = fx.dir.file("terms.cl");
  // The file closes well: 0.
  EXPECT_EQ(save_classifier(compiled.c_str(), c), 0);
  // The saved file is all the build needs, so the object that produced it can go before the build
  // runs.
  release_classifier(c, 0);
  std::string missing = fx.dir.file("missing.cl");
  // With one CLASSIFIER pattern its ".cl" text is loaded; a file that does not
  // load leaves the member absent and the build goes on.
  const struct {
    std::string text;
    bool loaded;
  } cases[] = {{compiled, true}, {missing, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    // Cleared for each case, so that the check on messages sees only those of the build that
    // follows.
    errors.clear();
    std::string config = fx.write("cl.cfg", "NBP=1\nP_0=CL\nTT=" + k.text + "\n");
    qx_data* d = build_qxdata_with_classifier(config.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // Unlike a missing tagger or grammar, a classifier file that does not load does not fail the
    // build.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->classifier != nullptr, k.loaded);
    // A message is expected exactly when the classifier is absent, so the failed load may not pass
    // in silence.
    EXPECT_EQ(errors.empty(), k.loaded);
    free_qx_data(d, 0);
  }
}
