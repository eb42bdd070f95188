// Categorizers built from rules files through the entry table, as a host
// builds one: names, ids, weights, hidden categories, metadata and marker
// words, and the same ranks after a save and a load.
#include <dirent.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "entry_fixture.h"
#include "containers/static_hash/static_hash_string.h"
#include "base/array/float_array.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/categorizer/mcatobj_test_rig.h"
#include "categorize/rule_match/mcatrules.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using build_fn = mcatobj* (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                              const char*, const char*, const char*, int32_t, int32_t, int32_t, const char*,
                              const char*, const char*, const char*, int32_t, const char*, mcat_name_list*,
                              concepts*, const char*, int32_t, const char*, d_strings*, d_strings*, int32_t,
                              const char*, clmatcher*, const char*);
using categorize_fn = uint32_t (*)(mcatobj_result*, const char*, mcatobj*, mcatobj_context*, mcatobj_engine*);

// Five lines, four categories, in index order Sports 0, Games 1, Odds:Ends 2 and Secret 3. The
// word "ball" alone matches Sports and Secret, while Odds:Ends needs "chess" as well.
const char RULES[] =
    "7:Sports:\"ball\"\n"
    "7:Sports:\"goal\"\n"
    "9:Games:\"chess\"\n"
    "11:Odds__QB_COLON__Ends:\"ball\",\"chess\"\n"
    "12:Secret:\"ball\"\n";

// The names in dir, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened gives the same empty list as an empty one.
  if (!d) return out;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
  closedir(d);
  // readdir promises no order, so the lists can be compared only once sorted.
  std::sort(out.begin(), out.end());
  return out;
}

// Holds the input files of one build and the rig that runs the result. The constructor writes the
// files, build() makes a categorizer from them, and the test must pass that to
// rig.swap_categorizer before calling ranks(), which matches with rig.m.
struct built {
  // The rig needs a categorizer to start with; this one matches only "zzzz" and is replaced by the
  // built one.
  mcat_test::rig rig{"X:(OR,\"zzzz\")\n", {{1, "X"}}};
  std::string rules, tokenizer;
  d_strings* paths = new_d_strings(4);
  d_strings* fields = new_d_strings(4);

  built(const std::string& weights) {
    rules = rig.dir.write("rules", RULES);
    // No argument of the build names this file: it is found beside the rules file by its ".wt"
    // ending. With an empty weights string no such file exists.
    if (!weights.empty()) rig.dir.write("rules.wt", weights);
    tokenizer = rig.dir.file("words.tok");
    // The build takes a tokenizer by path, so the object is saved and freed at once.
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    EXPECT_EQ(1, save_tokenizer_o(tokenizer.c_str(), t));
    free_tokenizer_o(t, 0);
    // Paths and fields are parallel lists: entry i of one belongs to entry i of the other.
    // "Nobody" is not a category, and the second path is only a name with no file behind it;
    // neither may make the build fail.
    append_d_strings(paths, rig.dir.write("desc", "Sports:Games with a ball\nNobody:x\n").c_str());
    append_d_strings(fields, "Description");
    append_d_strings(paths, rig.dir.file("never-there").c_str());
    append_d_strings(fields, "Thesaurus");
  }
  ~built() {
    free_d_strings(paths, 0);
    free_d_strings(fields, 0);
  }
  // Returns a categorizer the caller owns, or null. Tests that pass it to the rig do not free it
  // themselves, the others call free_mcatobj. What the build prints on standard error is captured
  // and dropped.
  mcatobj* build() {
    testing::internal::CaptureStderr();
    mcatobj* m = slot_fn<build_fn>(761)(rules.c_str(), tokenizer.c_str(), nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, 0, 2, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                        nullptr, nullptr, nullptr, nullptr, 1, nullptr, paths, fields, 2, nullptr,
                                        nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    return m;
  }
  // Gives one "name id score" string per result, in result order, and an empty list when nothing
  // matches. Scores are cut to three decimals, so two lists compare equal when they agree to that
  // precision.
  std::vector<std::string> ranks(const char* text) {
    slot_fn<void (*)(mcatobj_context*, uint32_t)>(722)(rig.context, 2);
    uint32_t n = slot_fn<categorize_fn>(816)(rig.result, text, rig.m, rig.context, rig.engine);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n; ++i) {
      char score[32];
      snprintf(score, sizeof score, "%.3f", slot_fn<float (*)(uint32_t, mcatobj_result*)>(770)(i, rig.result));
      out.push_back(std::string(slot_fn<const char* (*)(uint32_t, mcatobj_result*)>(772)(i, rig.result)) + " " +
                    std::to_string(slot_fn<int32_t (*)(uint32_t, mcatobj_result*)>(764)(i, rig.result)) + " " +
                    score);
    }
    return out;
  }
};

TEST(McatobjBuild, CategoriesWeightsAndMetadataSurviveSaveAndLoad) {
  capture_errors errors;
  // The first line is the base factor and default threshold, 1 and 0.2. The others are name,
  // prior, multiplier, threshold and hidden flag, where trailing fields may be left out: Sports
  // gets multiplier 2, Odds:Ends threshold 0.9, and Secret is hidden by its fourth number. Names
  // use the same colon escape as the rules file, and NoSuch matches no category.
  built b("1:0.2\nSports:0:2\nOdds__QB_COLON__Ends:0:1:0.9\nSecret:0:1:0:1\nNoSuch:1:1\n");
  // Listed before the build, so that a work file left behind shows up as a difference.
  std::vector<std::string> files = entries(b.rig.dir.path);
  mcatobj* m = b.build();
  ASSERT_NE(nullptr, m);
  b.rig.swap_categorizer(m);
  ASSERT_EQ(m->category_count, 4u);
  const char* names[] = {"Sports", "Games", "Odds:Ends", "Secret"};
  const int32_t ids[] = {7, 9, 11, 12};
  for (uint32_t k = 0; k < 4; ++k) {
    // All names lie in one block, and name_offsets[k] is where name k starts; name_index leads
    // back from the name to k.
    EXPECT_STREQ(m->names + m->name_offsets[k], names[k]);
    EXPECT_EQ(m->ids[k], ids[k]);
    EXPECT_EQ(find_static_hash_string(names[k], m->name_index), k);
  }
  EXPECT_EQ(m->weights_flag, 1u);
  EXPECT_EQ(m->thresholds_flag, 1u);
  EXPECT_FLOAT_EQ(m->base_factor, 1.0f);
  EXPECT_FLOAT_EQ(m->default_threshold, 0.2f);
  float v = 0;
  get_float_array(m->score_multipliers, 0, &v);
  EXPECT_FLOAT_EQ(v, 2.0f);
  get_float_array(m->category_thresholds, 2, &v);
  EXPECT_FLOAT_EQ(v, 0.9f);
  EXPECT_EQ(m->hidden_flags[3], 1u);
  EXPECT_EQ(m->hidden_flags[0], 0u);
  ASSERT_NE(m->description, nullptr);
  EXPECT_STREQ(get_static_d_strings(0, m->description), "Games with a ball");
  // Games has no line in the metadata file. It still has an entry, an empty one, so the list can
  // be read by category index.
  EXPECT_STREQ(get_static_d_strings(1, m->description), "");
  EXPECT_STREQ(m->opening, "qzancqz");
  EXPECT_STREQ(m->closing, "zqanczq");
  // The build's work files went with it: the directory holds what it held before...
  // ... but for the rig's own compiler log, empty: the log follows the last build.
  files.erase(std::remove(files.begin(), files.end(), "rules.parse_error_log"), files.end());
  EXPECT_EQ(entries(b.rig.dir.path), files);

  std::vector<std::string> before = b.ranks("The ball hit the goal");
  ASSERT_FALSE(before.empty());
  // Nine characters cover the name, the id and both spaces, leaving the score out.
  EXPECT_EQ(before[0].substr(0, 9), "Sports 7 ");
  // The text has "ball", so Secret's rule matches; only its hidden flag keeps it out of the
  // results.
  for (const std::string& r : before) EXPECT_EQ(r.find("Secret"), std::string::npos) << r;

  std::string saved = b.rig.dir.file("cat.bin");
  FILE* f = open_stream(saved.c_str(), "wb");
  slot_fn<void (*)(FILE*, mcatobj*)>(800)(f, m);
  // The save leaves the stream open. It has to be closed before the load, or bytes still in its
  // buffer would be missing from the file.
  fclose(f);
  mcatobj* loaded = slot_fn<mcatobj* (*)(const char*)>(757)(saved.c_str());
  ASSERT_NE(nullptr, loaded);
  // From here on the rig holds the loaded categorizer and m is no longer used. The list in before
  // consists of copied strings, so it stays valid.
  b.rig.swap_categorizer(loaded);
  EXPECT_EQ(b.ranks("The ball hit the goal"), before);
  EXPECT_TRUE(b.ranks("nothing here at all").empty());
  // Two term lines of one category are one AND group.
  std::vector<std::string> both = b.ranks("chess with a ball"), one = b.ranks("chess alone");
  // Compares only the start of each entry, so a name and id can be looked up without knowing the
  // score.
  auto has = [](const std::vector<std::string>& v, const char* name) {
    for (const std::string& r : v)
      if (r.compare(0, strlen(name), name) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has(both, "Odds:Ends 11 "));
  EXPECT_FALSE(has(one, "Odds:Ends 11 "));
}

// What a weights file should yield: base and default_threshold come from its first line, and
// prior, multiplier, threshold and hidden are those of Sports, category index 0.
struct weights_case {
  const char* weights;
  uint32_t thresholds_flag;
  float base, default_threshold, prior, multiplier, threshold;
  uint32_t hidden;
};

TEST(McatobjBuild, WeightsFileLinesInAnyProcessLocale) {
  // The flag goes up for a default threshold (row 2) or for one on a category (row 3), but not for
  // a threshold of a name that is no category (last row). Fields that are missing or not a number
  // fall back to prior 0 and multiplier 1, as the "Sports:x" row shows.
  const weights_case CASES[] = {
      {"1.5\n", 0, 1.5f, 0, 0, 1, 0, 0},
      {"1.5:0.3\n", 1, 1.5f, 0.3f, 0, 1, 0, 0},
      {"1\nSports:0.2:3:0.4:1\n", 1, 1, 0, 0.2f, 3, 0.4f, 1},
      {"1\nSports:0.2:3\n", 0, 1, 0, 0.2f, 3, 0, 0},
      {"1\nSports:x\n", 0, 1, 0, 0, 1, 0, 0},
      {"1\nSports\nNoCategory:5:5:5:1\n", 0, 1, 0, 0, 1, 0, 0},
  };
  // A decimal-comma locale, when the machine has one, must not change a thing.
  const char* old = setlocale(LC_NUMERIC, nullptr);
  // A copy is needed because the next setlocale call may overwrite the string returned here.
  std::string saved_locale = old ? old : "C";
  // Returns null and changes nothing where the locale is not installed. Where it is, strtod would
  // stop at the point and read "1.5" as 1, which the rows with fractions would reveal.
  setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (const weights_case& c : CASES) {
    SCOPED_TRACE(c.weights);
    capture_errors errors;
    built b(c.weights);
    mcatobj* m = b.build();
    ASSERT_NE(nullptr, m);
    b.rig.swap_categorizer(m);
    EXPECT_EQ(m->thresholds_flag, c.thresholds_flag);
    EXPECT_FLOAT_EQ(m->base_factor, c.base);
    EXPECT_FLOAT_EQ(m->default_threshold, c.default_threshold);
    // No row expects -1, so a prior that is never written fails the check.
    float v = -1;
    get_float_array(m->prior_weights, 0, &v);
    EXPECT_FLOAT_EQ(v, c.prior);
    get_float_array(m->score_multipliers, 0, &v);
    EXPECT_FLOAT_EQ(v, c.multiplier);
    // The list may be absent when the weights give no threshold; the flag checked above covers
    // that case.
    if (m->category_thresholds) {
      get_float_array(m->category_thresholds, 0, &v);
      EXPECT_FLOAT_EQ(v, c.threshold);
    }
    EXPECT_EQ(m->hidden_flags[0], c.hidden);
  }
  // The locale belongs to the whole process and would otherwise carry over into later tests.
  setlocale(LC_NUMERIC, saved_locale.c_str());
}

TEST(McatobjBuild, MacroNamesResolvedAndUnknownOnesReported) {
  capture_errors errors;
  scratch_dir dir;
  // Three kinds of macro reference: @Sports names a category of this same file, @Outer is defined
  // in the macros file, and @Nowhere is defined in neither.
  std::string rules = dir.write("rules",
                                "7:Sports:(OR,\"ball\")\n"
                                "8:Team:(AND,_qmac:\"@Sports\",\"team\")\n"
                                "9:Other:(AND,_qmac:\"@Outer\",\"x\")\n"
                                "10:Lost:(AND,_qmac:\"@Nowhere\",\"y\")\n");
  // A macro line is a name, a tab and a number. The second line has no tab and must not stop the
  // build.
  std::string macros = dir.write("macros", "Outer\t42\nNoTab 3\n");
  std::string tok = dir.file("words.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ASSERT_EQ(1, save_tokenizer_o(tok.c_str(), t));
  free_tokenizer_o(t, 0);
  testing::internal::CaptureStderr();
  mcatobj* m = slot_fn<build_fn>(761)(rules.c_str(), tok.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, 0, 2, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                      nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      macros.c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(m, nullptr);
  // Team refers to Sports by name: it needs a ball as well as a team.
  mcat_test::rig rig{"X:(OR,\"zzzz\")\n", {{1, "X"}}};
  // The rig lends its context, engine and result; its own rule plays no part once m is swapped in.
  rig.swap_categorizer(m);
  auto names = [&](const char* text) {
    slot_fn<void (*)(mcatobj_context*, uint32_t)>(722)(rig.context, 2);
    uint32_t n = slot_fn<categorize_fn>(816)(rig.result, text, m, rig.context, rig.engine);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(slot_fn<const char* (*)(uint32_t, mcatobj_result*)>(772)(i, rig.result));
    // Sorted so that the expected strings do not depend on the scores.
    std::sort(out.begin(), out.end());
    std::string joined;
    for (const std::string& name : out) joined += (joined.empty() ? "" : ",") + name;
    return joined;
  };
  EXPECT_EQ(names("the ball team"), "Sports,Team");
  // "team" is there but "ball" is not: Sports does not match, so the reference inside Team's AND
  // fails and the result is empty.
  EXPECT_EQ(names("the team"), "");
  // The unknown name is reported with code 0, yet the build still returns a categorizer. The list
  // is searched because it can hold other reports too.
  bool reported = false;
  for (size_t i = 0; i < errors.size(); ++i)
    if (errors[i].first == 0 && errors[i].second == "Unknown macro name: Nowhere.") reported = true;
  EXPECT_TRUE(reported);
}

TEST(McatobjBuild, ParagraphSplitterFromMarkersAndThesaurusAndQueries) {
  capture_errors errors;
  scratch_dir dir;
  std::string rules = dir.write("rules", "7:Sports:\"ball\"\n9:Games:\"chess\"\n");
  std::string tok = dir.file("words.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ASSERT_EQ(1, save_tokenizer_o(tok.c_str(), t));
  free_tokenizer_o(t, 0);
  std::string cases = dir.write("cases.txt", "CASE_STANDARD\nAa\n\n");
  std::string thesaurus = dir.write("thes", "Sports:goal, net\nGames:board\n");
  std::string queries = dir.write("queries", "Games:chess OR draughts\n");
  testing::internal::CaptureStderr();
  // After C++ unescaping the markers argument reads \n\n,<p>,a\,b with its backslashes still in
  // place, so the build itself has to interpret them. The case file, thesaurus and queries are
  // passed by path.
  mcatobj* m = slot_fn<build_fn>(761)(rules.c_str(), tok.c_str(), nullptr, cases.c_str(), nullptr, nullptr,
                                      "\\n\\n,<p>,a\\,b", nullptr, nullptr, 0, 2, 0, nullptr, nullptr,
                                      thesaurus.c_str(), queries.c_str(), 1, nullptr, nullptr, nullptr, nullptr, 1,
                                      nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->rules->paragraph_splitter, nullptr);
  ASSERT_NE(m->thesaurus, nullptr);
  // Just the five input files remain: the work files are gone, and there is no log because every
  // rule compiled.
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"cases.txt", "queries", "rules", "thes", "words.tok"}));
  ASSERT_NE(m->rule_flags, nullptr);
  // Flags go by category index, and Games, the only name in the queries file, has index 1.
  EXPECT_EQ(m->rule_flags[1], 1);
  EXPECT_EQ(m->rule_text_flag, 1u);
  EXPECT_STREQ(get_d_strings(nullptr, m->rule_quotes, 0), "ball");
  for (size_t i = 0; i < errors.size(); ++i) ADD_FAILURE() << errors[i].second;
  // No rig takes this categorizer over, so it is freed here.
  free_mcatobj(m, 0);
}

// The document form takes the input as a host prepares it: XML parsed into the
// input's light document (text when it does not parse), then format and text.
TEST(McatobjBuild, PreparedXmlDocumentsMatchLikeTheirText) {
  capture_errors errors;
  // There is no weights file, so Secret is not hidden here and appears next to Sports.
  built b("");
  mcatobj* m = b.build();
  ASSERT_NE(nullptr, m);
  b.rig.swap_categorizer(m);
  slot_fn<void (*)(mcatobj_context*, uint32_t)>(722)(b.rig.context, 2);
  // One input serves all rows below, so each call has to replace the document and text left by the
  // one before.
  mcatobj_input* input = slot_fn<mcatobj_input* (*)(mcatobj_engine*)>(747)(b.rig.engine);
  ASSERT_NE(nullptr, input);
  auto names = [&](const char* format, const char* text) {
    if (strcmp(format, "xml") == 0) {
      nxml_doc* doc = slot_fn<nxml_doc* (*)(mcatobj_input*)>(748)(input);
      nxml_parser* parser = slot_fn<nxml_parser* (*)(mcatobj_engine*)>(749)(b.rig.engine);
      // Text that is not well-formed XML is categorized as plain text. The format must be switched
      // here, before it is set on the input, or the input would be treated as XML with no usable
      // document.
      if (!slot_fn<uint32_t (*)(nxml_doc*, const char*, nxml_parser*)>(929)(doc, text, parser)) format = "txt";
    }
    slot_fn<void (*)(mcatobj_input*, const char*)>(783)(input, format);
    slot_fn<int32_t (*)(mcatobj_input*, const char*)>(781)(input, text);
    // Unlike entry 816, which takes a bare string, this one reads the text and format from the
    // prepared input.
    uint32_t n = slot_fn<uint32_t (*)(mcatobj_result*, mcatobj_input*, mcatobj*, mcatobj_context*,
                                      mcatobj_engine*)>(814)(b.rig.result, input, m, b.rig.context, b.rig.engine);
    std::string out;
    // Names stay in result order, so the expected strings also fix that Secret comes before
    // Sports.
    for (uint32_t i = 0; i < n; ++i)
      out += std::string(i ? "," : "") + slot_fn<const char* (*)(uint32_t, mcatobj_result*)>(772)(i, b.rig.result);
    return out;
  };
  // In order: each XML document is matched on its own elements, never the previous one's.
  const struct {
    const char *format, *text, *expected;
  } cases[] = {
      {"txt", "the ball", "Secret,Sports"},
      {"xml", "<doc>the ball</doc>", "Secret,Sports"},
      {"xml", "<?xml version=\"1.0\"?>\n<doc><t>Openings</t>\n<b>a chess game</b></doc>", "Games"},
      {"xml", "<doc>nothing to see</doc>", ""},
      {"xml", "<doc>the goal", "Sports"},  // does not parse: categorized as text
      {"html", "<p>chess</p>", "Games"},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.format, c.text), c.expected) << c.format << " " << c.text;
  for (size_t i = 0; i < errors.size(); ++i) ADD_FAILURE() << errors[i].second;
}

TEST(McatobjBuild, MissingRulesFileFails) {
  capture_errors errors;
  scratch_dir dir;
  // Only names a path; no file is created.
  std::string rules = dir.file("absent");
  EXPECT_EQ(nullptr, (slot_fn<build_fn>(761)(rules.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, 0, 2, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                             nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr, 0,
                                             nullptr, nullptr, nullptr)));
  // The tokenizer path is null as well, but the missing rules file is the one thing reported.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, rules + ": cannot open file");
  // A failed build leaves no work file or log either.
  EXPECT_TRUE(entries(dir.path).empty());
}

// A build speaks only through the report handler: nothing reaches standard
// output or error, its progress comes as messages, and no report carries a
// trailing line feed of its own.
TEST(McatobjBuild, BuildWritesNothingAroundTheHandler) {
  capture_errors errors;
  scratch_dir dir;
  std::string rules = dir.write("animals.rules", "1:Cats:\"cat\"\nnot a rule line\n2:Dogs:(AND,\"dog\")z\n");
  std::string tok = dir.file("words.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ASSERT_EQ(1, save_tokenizer_o(tok.c_str(), t));
  free_tokenizer_o(t, 0);
  // Empties the stream buffers first, so that output from earlier tests does not count as the
  // build's.
  fflush(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  mcatobj* m = slot_fn<build_fn>(761)(rules.c_str(), tok.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, 0, 2, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                      nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      nullptr);
  // Without this second flush, text the build had left in a buffer could escape the checks below.
  fflush(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(m, nullptr);
  free_mcatobj(m, 0);
  size_t warnings = 0;
  for (size_t i = 0; i < errors.size(); ++i) {
    const std::string& text = errors[i].second;
    EXPECT_TRUE(text.empty() || text.back() != '\n') << errors[i].first << " " << text;
    // Bad rules lines are warnings; a build that succeeds must not report an error.
    EXPECT_NE(errors[i].first, (uint32_t)ERR_ERROR) << text;
    warnings += errors[i].first == ERR_WARNING;
  }
  EXPECT_EQ(warnings, 2u);  // the skipped line and the rule that did not compile
}

// What a host reads about its rules file names that file and its lines; the
// compiler's log lands beside it only while there is something in it.
TEST(McatobjBuild, ReportsNameTheRulesFileAndTheLogFollowsTheLastBuild) {
  capture_errors errors;
  scratch_dir dir;
  std::string rules = dir.write("animals.rules",
                                "1:Cats:\"cat\"\n"
                                "not a rule line\n"
                                "2:Dogs:(AND,\"dog\")z\n");
  std::string tok = dir.file("words.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ASSERT_EQ(1, save_tokenizer_o(tok.c_str(), t));
  free_tokenizer_o(t, 0);
  // Both builds use the same paths, so the second one meets the log left by the first.
  auto build = [&] {
    testing::internal::CaptureStderr();
    mcatobj* m = slot_fn<build_fn>(761)(rules.c_str(), tok.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, 0, 2, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                        nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr, 0, nullptr,
                                        nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    return m;
  };
  mcatobj* m = build();
  ASSERT_NE(m, nullptr);
  // Dogs still counts as a category although its rule did not compile.
  EXPECT_EQ(m->category_count, 2u);
  free_mcatobj(m, 0);
  bool skipped = false;
  for (size_t i = 0; i < errors.size(); ++i) {
    // rfind with position 0 tests whether the text starts this way. The line must be reported
    // under the user's path, and with code 1.
    if (errors[i].second.rfind("Line 2 of " + rules + " skipped.", 0) == 0) skipped = errors[i].first == 1;
    // The build reads the rules through work files, whose names must not reach the host.
    EXPECT_EQ(errors[i].second.find(".tmp"), std::string::npos) << errors[i].second;
  }
  EXPECT_TRUE(skipped);
  EXPECT_EQ(entries(dir.path),
            (std::vector<std::string>{"animals.rules", "animals.rules.parse_error_log", "words.tok"}));
  // The log names the category and the part of the rule left unparsed, here "z".
  EXPECT_EQ(file_text(rules + ".parse_error_log").rfind("Rule not parsed. Name:Dogs --- Rule: z\n", 0), 0u);

  // Now every line is valid, so this build has nothing to log and must remove the earlier log.
  write_file_text(rules, "1:Cats:\"cat\"\n2:Dogs:\"dog\"\n");
  // Drops the first build's warnings, which would fail the check at the end.
  errors.clear();
  m = build();
  ASSERT_NE(m, nullptr);
  free_mcatobj(m, 0);
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"animals.rules", "words.tok"}));
  for (size_t i = 0; i < errors.size(); ++i)
    if (errors[i].first != ERR_MESSAGE) ADD_FAILURE() << errors[i].second;
}

// Several builds can report at the same moment, so each push onto the shared list is made under
// this lock.
std::mutex threaded_reports_lock;
// The handler is a plain function with no argument for user data, so it reaches the test's list
// through this pointer. It must be set before the handler is installed.
std::vector<std::string>* threaded_reports = nullptr;
// Errors and warnings; a build's progress messages (code 4) are not kept.
void threaded_handler(uint32_t code, const char* text) {
  if (code == ERR_MESSAGE) return;
  std::lock_guard<std::mutex> hold(threaded_reports_lock);
  // A std::string must not be built from a null pointer, so a null text is kept as an empty one.
  threaded_reports->push_back(text ? text : "");
}

// Builds from one rules file on several threads at once each get the whole
// rule set, and leave nothing beside the file.
TEST(McatobjBuild, ConcurrentBuildsFromOneRulesFileAgree) {
  std::vector<std::string> reports;
  threaded_reports = &reports;
  set_error_handler(threaded_handler);
  scratch_dir dir;
  std::string text;
  for (int k = 0; k < 40; ++k)
    text += std::to_string(k) + ":Cat" + std::to_string(k) + ":\"w" + std::to_string(k) + "\",\"common\"\n";
  std::string rules = dir.write("animals.rules", text);
  std::string tok = dir.file("words.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ASSERT_EQ(1, save_tokenizer_o(tok.c_str(), t));
  free_tokenizer_o(t, 0);
  constexpr int THREADS = 4, RUNS = 20;
  build_fn build = slot_fn<build_fn>(761);
  for (int run = 0; run < RUNS; ++run) {
    // Each thread writes only its own element, and the elements are read after the join, so no
    // lock is needed.
    uint32_t counts[THREADS] = {};
    std::string names[THREADS];
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
      threads.emplace_back([&, i] {
        mcatobj* m = build(rules.c_str(), tok.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, 0, 2, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                           nullptr, 1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        // A failed build leaves the count at 0, which the check after the join reports.
        if (!m) return;
        counts[i] = m->category_count;
        // The block holds many NUL-terminated names, so it is copied by size; a plain string copy
        // would stop after the first. It has to be copied before the categorizer is freed.
        names[i].assign(m->names, m->name_block_size);
        free_mcatobj(m, 0);
      });
    for (std::thread& th : threads) th.join();
    for (int i = 0; i < THREADS; ++i) {
      EXPECT_EQ(counts[i], 40u) << "run " << run << " thread " << i;
      EXPECT_EQ(names[i], names[0]) << "run " << run << " thread " << i;
    }
    // Checked once all threads have ended, since work files may exist while a build runs.
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"animals.rules", "words.tok"})) << "run " << run;
    // One failing run is enough; the remaining ones would only repeat its messages.
    if (HasFailure()) break;
  }
  // The handler goes first: a report that came after the pointer was cleared would go through
  // null.
  restore_default_error_handler();
  threaded_reports = nullptr;
  for (const std::string& r : reports) ADD_FAILURE() << r;
}

}  // namespace
