// Training statistical models end to end from configuration files, and the
// weighting and ranking pass over hand-made builders.
#include "sentiment/sam_stat/samstat_build.h"

#include <gtest/gtest.h>
#include <math.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "morphology/stopwords/stopwords.h"
#include "sentiment/doc_set/sam_doc_set.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_stat/samstat.h"
#include "sentiment/sam_stat/samstat_test_util.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using samstat_test::corpus;

namespace {

// A null table or an index past its end reads as 0, so a table that was never filled looks the
// same as one holding zeros. A check that expects 0 here proves little by itself, which is why the
// weighting test also asks for a value above 0.
float float_at(const float_array* a, uint32_t i) { return a && i < a->size ? a->items[i] : 0.0f; }

// Cuts at each newline and drops it. Empty lines in the middle are kept and a final newline adds
// no empty entry: "a\n\nb\n" gives "a", "", "b". The line-number checks on the keyword file and
// the report depend on both.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// compare looks at no more than prefix.size() characters, and a line shorter than the prefix
// compares unequal, so short lines need no length test. Each match adds a bool as 1.
size_t count_prefixed(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// Separates at blanks and newlines only, with case and punctuation kept, and a run of separators
// yields no empty word. The expected data file 1 records hold only if the corpus tokenizer cuts
// the training texts at the same places.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// Owns one pool set holder for the length of a block. It must not be copied, since both copies
// would release the same pointer.
struct holder_scope {
  pool_set_holder* h = new_pool_set_holder();
  ~holder_scope() { free_pool_set_holder(h, 0); }
};

// Classifies one file's text with a result, options and holder made for this call, so nothing
// carries over between documents. The probability has to be read before the result is freed.
// Callers take 1 as positive and -1 as negative.
int32_t classify_file(sam_stat* m, const std::string& path, float* score = nullptr) {
  holder_scope holder;
  sam_result* r = new_sam_result();
  sam_stat_options o;
  init_sam_stat_options(&o);
  int32_t answer = classify_sam_stat(r, nullptr, file_text(path).c_str(), m, &o, holder.h);
  if (score) *score = r->probability;
  free_sam_result(r);
  return answer;
}

}  // namespace

// Builds one naive Bayes model and then checks each output against the others: the records of both
// data files, the keyword file against the model's keyword count, the report against the keyword
// file, and last the highlights that the compiled keywords give on a short text.
TEST(SamStatBuild, TrainsFromConfigurationAndWritesItsFiles) {
  capture_errors errors;
  corpus c(20, 10);
  std::string report = c.dir.file("ranking.txt");
  sam_stat* m = build_from_config_sam_stat(c.config("weighted_features:" + report + "\n").c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, 0u);
  // Scores only: a keyword count of 0 leaves the (slow) keyword matching out.
  uint32_t keyword_count = m->keyword_count;
  // The saved count has to be put back after the scoring loops, because it is later compared with
  // the number of lines in the keyword file and the highlight check needs the keywords active.
  m->keyword_count = 0;
  int right = 0;
  // Each comparison adds 1 when the class is right. With ten test documents per class the most is
  // 20, and the check below allows a single miss.
  for (const std::string& p : c.test_pos_docs) right += classify_file(m, p) == 1;
  for (const std::string& p : c.test_neg_docs) right += classify_file(m, p) == -1;
  EXPECT_GE(right, 19) << "of 20";
  m->keyword_count = keyword_count;

  // Data file 1: the first two documents' exact records, features numbered in
  // order of first appearance, stop words left out.
  std::string data1 = file_text(c.dir.file("run_data1.bin"));
  // Kept outside the document loop because feature indexes run across the whole training set: a
  // word first met in document 0 keeps its index in document 1, while counts and order start
  // afresh for each document.
  std::map<std::string, uint32_t> ids;
  size_t at = 0;
  std::vector<std::string> train_pos = lines_of(file_text(c.train_pos));
  for (uint32_t d = 0; d < 2; d++) {
    std::vector<std::string> order;
    std::map<std::string, uint32_t> counts;
    uint32_t occurrences = 0;
    for (const std::string& w : words_of(file_text(train_pos[d]))) {
      if (w == "the" || w == "a") continue;
      // The count is still 0 only at a word's first appearance, so order lists distinct words as
      // they were first met. For "good the good phone", order is good, phone, the counts are 2 and
      // 1, and occurrences is 3 because the stop word was skipped before counting.
      if (!counts[w]++) order.push_back(w);
      occurrences++;
    }
    // The header carries distinct features first and total occurrences second. A document with 2
    // distinct words and 3 occurrences gives 16 header bytes, two pairs of 8 bytes and the
    // newline, 33 bytes in all.
    std::string expected = le32_text(d) + le32_text(1) + le32_text((uint32_t)order.size()) + le32_text(occurrences);
    for (const std::string& w : order) {
      if (!ids.count(w)) {
        // The size is read before ids[w] inserts the key. Taken in the same expression, it could
        // already count the new word, and the first index would be 1 instead of 0.
        uint32_t next = (uint32_t)ids.size();
        ids[w] = next;
      }
      expected += le32_text(ids[w]) + le32_text(counts[w]);
    }
    expected += "\n";
    ASSERT_LE(at + expected.size(), data1.size());
    EXPECT_EQ(data1.substr(at, expected.size()), expected) << d;
    at += expected.size();
  }

  // Data file 2: one record per training document, the weights of mode 0.
  std::vector<uint8_t> data2;
  {
    std::string t = file_text(c.dir.file("run_data2.bin"));
    data2.assign(t.begin(), t.end());
  }
  size_t pos = 0, records = 0;
  // Records are walked by their stored length, not by searching for newlines, since a 0x0A byte
  // may also occur inside an index or a weight. A record with n = 3 takes 12 + 24 + 1 = 37 bytes,
  // and the newline only confirms that the step landed correctly.
  while (pos + 12 <= data2.size()) {
    uint32_t label = le_word_at(std::vector<uint8_t>(data2.begin() + (long)pos, data2.begin() + (long)pos + 4), 0);
    uint32_t n = le_word_at(std::vector<uint8_t>(data2.begin() + (long)pos + 4, data2.begin() + (long)pos + 8), 0);
    // Positive training documents are numbered before negative ones, so with twenty per class
    // records 0 to 19 carry label 1 and 20 to 39 carry label 0.
    EXPECT_EQ(label, records < 20 ? 1u : 0u);
    pos += 12 + 8 * (size_t)n;
    ASSERT_LT(pos, data2.size() + 1);
    EXPECT_EQ(data2[pos], '\n');
    pos++;
    records++;
  }
  // The loop also stops when fewer than 12 bytes remain, so this equality is what shows that no
  // partial record trails the last one.
  EXPECT_EQ(pos, data2.size());
  EXPECT_EQ(records, 40u);

  // The keyword concept file: no "!" keyword, numbers without gaps.
  std::vector<std::string> keywords = lines_of(file_text(c.dir.file("run_data3.bin")));
  // Three lines are the least a useful file can have: the tokenizer line, the empty line and one
  // keyword. This also keeps the subtraction of 2 further down from wrapping below zero.
  ASSERT_GE(keywords.size(), 3u);
  EXPECT_EQ(keywords[0], "tokenizer:" + c.tokenizer);
  EXPECT_EQ(keywords[1], "");
  for (size_t i = 2; i < keywords.size(); i++) {
    std::string prefix = "CONCEPT:KEYWORD" + std::to_string(i - 2) + ":";
    ASSERT_EQ(keywords[i].compare(0, prefix.size(), prefix), 0) << keywords[i];
    EXPECT_NE(keywords[i].substr(prefix.size()), "!");
  }
  EXPECT_EQ(m->keyword_count, keywords.size() - 2);
  EXPECT_NE(m->keyword_rules, nullptr);

  // The report: its header, the twenty cutoffs, then one line per kept feature.
  std::vector<std::string> r = lines_of(file_text(report));
  ASSERT_GE(r.size(), 5u);
  EXPECT_EQ(r[0].compare(0, 18, "#FEATURE RANKING: "), 0);
  EXPECT_EQ(r[1], "#");
  EXPECT_EQ(r[2].compare(0, 26, "#FEATURE CUTOFF: [Top 1%] "), 0) << r[2];
  size_t tops = 0;
  // The search resumes one character past the last hit, so each entry is counted once and the loop
  // ends when find returns npos.
  for (size_t k = r[2].find("[Top "); k != std::string::npos; k = r[2].find("[Top ", k + 1)) tops++;
  EXPECT_EQ(tops, 20u);
  EXPECT_NE(r[2].find("[Top 60%] "), std::string::npos);
  EXPECT_EQ(r[3], "#FEATURE\tRANK\tINDEX\tPOSITIVE\tNEGATIVE");
  // Five lines of the report are not features: the four checked above and one more. The rest must
  // match the keyword file one for one, since both are written from the same kept features.
  EXPECT_EQ(r.size() - 5, keywords.size() - 2);

  // Keyword highlights on a text: only known keywords, never stop words.
  holder_scope holder;
  sam_result* res = new_sam_result();
  sam_stat_options o;
  init_sam_stat_options(&o);
  o.cutoff = -1000000;
  classify_sam_stat(res, nullptr, "great phone the", m, &o, holder.h);
  uint32_t highlights = get_nb_highlights_sam_result(res);
  EXPECT_GE(highlights, 2u);
  for (uint32_t i = 0; i < highlights; i++) {
    // In "great phone the" the words start at offsets 0, 6 and 12, so a highlight starting at 12
    // could only be the stop word. The two weights of a highlight are shares of one whole and must
    // add up to 1.
    uint32_t start, end, type;
    float weight, positive, negative;
    get_highlight_sam_result(res, i, &start, &end, &weight, &positive, &negative, &type, nullptr);
    EXPECT_NE(start, 12u) << "the stop word 'the' is never a keyword";
    EXPECT_EQ(type, 0u);
    EXPECT_NEAR(positive + negative, 1.0f, 1e-5);
  }
  free_sam_result(res);
  free_sam_stat(m, 0);
}

// Any solution of 2 or more asks for a search, and the model that comes out is still naive Bayes,
// kind 0. The counts follow from four normalizations times four rankings: 16 candidate lines, one
// best-ranking line per normalization, and 17 precision lines because the chosen model is measured
// once more on the test documents.
TEST(SamStatBuild, SearchLogsEveryCandidateAndTheBest) {
  capture_errors errors;
  corpus c(6, 3);
  sam_stat* m = build_from_config_sam_stat(c.config("solution:5\n").c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, 0u);
  std::vector<std::string> log = lines_of(file_text(c.dir.file("log.txt")));
  // Sixteen candidates measured on the held-out training documents (every
  // fifth of six per class: one each), then the model chosen on the tests.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "Choosing the text normalization and the feature ranking on 2 held-out training documents "
                    "(1 positive, 1 negative); the test documents measure the model chosen.");
  EXPECT_EQ(count_prefixed(log, "With text normalization ["), 16u);
  EXPECT_EQ(count_prefixed(log, "\tOverall precision: "), 17u);
  EXPECT_EQ(count_prefixed(log, "Best feature ranking algorithm for text normalization ["), 4u);
  EXPECT_EQ(count_prefixed(log, "BEST BAYES MODEL (PRECISION "), 1u);
  EXPECT_EQ(count_prefixed(log, "On the test documents, with text normalization algorithm ["), 1u);
  free_sam_stat(m, 0);
}

// What a build says goes to the report handler (and the log file), never to
// standard output or standard error around it.
struct quiet_output {
  // GoogleTest allows one capture per stream at a time, so end() must be called before another
  // quiet_output is made. There is no destructor to do it when a test leaves early.
  quiet_output() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  std::string out, err;
  // Stops both captures, restores the streams and fills out and err, which stay empty until then.
  // Call it before any check, or the text of a failing check would itself be captured.
  void end() {
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
};

// Each configuration has to end in a null model, one message of severity 0 and silent standard
// streams. Demanding exactly one message also catches a cause that is reported again by a caller
// further up.
TEST(SamStatBuild, ConfigurationsThatCannotBuildSayWhy) {
  capture_errors errors;
  corpus c(6, 3);
  // Names no negative list at all, so the same text with a different "solution:" line drives the
  // naive Bayes, support vector and search paths into the same refusal.
  const std::string one_class = "tokenizer:" + c.tokenizer + "\ntraining_pos_doc_flist:" + c.train_pos +
                                "\ntesting_pos_doc_flist:" + c.test_pos + "\ntmp_files:" + c.dir.file("one") + "\n";
  // corpus::config writes one file: each case keeps a copy of its own.
  auto own = [&](const std::string& name, const std::string& extra) {
    // The whole table of cases is filled before the loop builds anything, so without a separate
    // copy every case made through config would run with the settings written last.
    return c.dir.write(name, file_text(c.config(extra)));
  };
  struct failing {
    const char* name;
    std::string config;
    std::string message;
  } cases[] = {
      {"no room for the kernel rows", own("cache.cfg", "solution:1\ncache_size:0\n"), "The SVM cache is too small!"},
      {"a kernel without a function", own("kernel.cfg", "solution:1\nkernel_type:7\n"), "Unknown kernel type 7."},
      {"naive Bayes, one class", c.dir.write("nb.cfg", one_class), "No positive or no negative training document."},
      {"support vectors, one class", c.dir.write("svm.cfg", one_class + "solution:1\n"),
       "No positive or no negative training document."},
      {"searching, one class", c.dir.write("search.cfg", one_class + "solution:2\n"),
       "No positive or no negative training document."},
      {"data files where none can be made", own("tmp.cfg", "tmp_files:" + c.dir.file("no/such/run") + "\n"),
       "Unable to open " + c.dir.file("no/such/run") + "_data1.bin"},
  };
  for (const failing& f : cases) {
    // Messages accumulate over the life of the capture, so the count of one below holds only if
    // the previous case's message is dropped first.
    errors.clear();
    quiet_output output;
    sam_stat* m = build_from_config_sam_stat(f.config.c_str());
    output.end();
    EXPECT_EQ(m, nullptr) << f.name;
    free_sam_stat(m, 0);
    // Fatal because errors[0] is read next; with an empty list that read would be out of bounds.
    ASSERT_EQ(errors.size(), 1u) << f.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, f.message)) << f.name;
    EXPECT_EQ(output.out, "") << f.name;
    EXPECT_EQ(output.err, "") << f.name;
  }
}

// Two builds that must yield a model: a support vector machine from a plain configuration, with no
// message at all, and a naive Bayes model whose problems are reported with severity 1 instead of
// stopping the build.
TEST(SamStatBuild, BuildsThatSucceedWarnOfWhatTheyLeftOut) {
  capture_errors errors;
  corpus c(10, 4);
  // Without "cache_size:" the support vector machine gets a usable cache.
  {
    quiet_output output;
    sam_stat* m = build_from_config_sam_stat(c.config("solution:1\n").c_str());
    output.end();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, 1u);
    EXPECT_GT(m->sv_count, 0u);
    // The streamed errors[0] is evaluated only when the check fails, and then the list holds at
    // least one entry.
    EXPECT_TRUE(errors.empty()) << errors[0].second;
    EXPECT_EQ(output.out + output.err, "");
    free_sam_stat(m, 0);
  }
  // The blank-separated tokenizer fails the rule compiler's self-test on
  // "_per{ab}", and one listed training document is missing: both are
  // warnings, the model is made with its keyword rules, and the stop-word
  // compile prints no progress.
  errors.clear();
  // This path is listed but the file is never written. The ten real documents come before it in
  // the list, so the positive class is still well filled.
  std::string missing = c.dir.file("gone.txt");
  std::string train_pos = c.dir.write("train_pos_and_gone.lst", file_text(c.train_pos) + missing + "\n");
  std::string config = file_text(c.config(""));
  // Swaps the first mention of the list's path inside the finished configuration and leaves the
  // other keys alone. If the path were not there, find would give npos and replace would throw.
  config.replace(config.find(c.train_pos), c.train_pos.size(), train_pos);
  quiet_output output;
  sam_stat* m = build_from_config_sam_stat(c.dir.write("warned.cfg", config).c_str());
  output.end();
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->keyword_rules, nullptr);
  EXPECT_GT(m->keyword_count, 0u);
  std::vector<std::string> warnings;
  for (size_t i = 0; i < errors.size(); i++) {
    EXPECT_EQ(errors[i].first, 1u) << errors[i].second;
    warnings.push_back(errors[i].second);
  }
  // The order is part of the check: documents are read in the training pass, while the tokenizer
  // is tested later, when the keyword rules are compiled.
  EXPECT_EQ(warnings, (std::vector<std::string>{"Unable to open " + missing,
                                                "Tokenizer doesn't tokenize _per{ab} correctly"}));
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  free_sam_stat(m, 0);
}

// The test lists measure the model; they do not choose it. Test documents
// that no ranking can get right (empty texts score exactly 0.5) leave the
// choice, made on held-out training documents, where it was.
TEST(SamStatBuild, TheRankingIsChosenOnHeldOutTrainingDocuments) {
  // With every test document empty, a choice made on the test lists would have nothing to go on.
  // The log must therefore show good figures for the held-out documents and 0 for the final
  // measurement.
  capture_errors errors;
  corpus c(20, 10);
  std::string empties_pos, empties_neg;
  for (int i = 0; i < 4; i++) {
    empties_pos += c.dir.write("empty_pos" + std::to_string(i), "") + "\n";
    empties_neg += c.dir.write("empty_neg" + std::to_string(i), "") + "\n";
  }
  std::string config = file_text(c.config(""));
  config.replace(config.find(c.test_pos), c.test_pos.size(), c.dir.write("e_pos.lst", empties_pos));
  config.replace(config.find(c.test_neg), c.test_neg.size(), c.dir.write("e_neg.lst", empties_neg));
  sam_stat* m = build_from_config_sam_stat(c.dir.write("empty_tests.cfg", config).c_str());
  ASSERT_NE(m, nullptr);
  std::vector<std::string> log = lines_of(file_text(c.dir.file("log.txt")));
  ASSERT_FALSE(log.empty());
  // Every fifth document of a class is held out: 20 per class gives 4 positive and 4 negative, 8
  // together.
  EXPECT_EQ(log[0], "Choosing the feature ranking on 8 held-out training documents (4 positive, 4 negative); "
                    "the test documents measure the model chosen.");
  std::vector<double> precision;
  // The prefix is 20 characters long counting its tab, so atof starts at the number and stops at
  // whatever follows it. Lines are collected in log order: the four rankings on held-out
  // documents, then the model on the test documents.
  for (const std::string& l : log)
    if (l.rfind("\tOverall precision: ", 0) == 0) precision.push_back(atof(l.c_str() + 20));
  ASSERT_EQ(precision.size(), 5u);
  // On eight documents 75 means six right. The order of the rankings is not checked, only that
  // each one separates the classes on training text it was not fitted to.
  for (size_t i = 0; i < 4; i++) EXPECT_GE(precision[i], 75.0) << "held-out, ranking " << i;
  EXPECT_EQ(precision[4], 0.0) << "the test documents";
  EXPECT_EQ(count_prefixed(log, "On the test documents, with text normalization algorithm [Smoothed Relative "
                                "Frequency] and feature ranking algorithm ["),
            1u);
  free_sam_stat(m, 0);

  // A class of one training document leaves nothing to hold out.
  std::string one = c.dir.write("one_pos.lst", lines_of(file_text(c.train_pos))[0] + "\n");
  // Starts again from the full configuration and cuts only the positive list to its first
  // document. The negatives still number twenty, so one class that is too small is enough to give
  // up holding out, and ranking 0 stays in force.
  config = file_text(c.config(""));
  config.replace(config.find(c.train_pos), c.train_pos.size(), one);
  m = build_from_config_sam_stat(c.dir.write("one.cfg", config).c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->best_ranking, 0u);
  log = lines_of(file_text(c.dir.file("log.txt")));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "Too few training documents to hold any out: the feature ranking stays [No Feature Ranking].");
  free_sam_stat(m, 0);
}

// A series of small configurations, each changing one thing. The error list is cleared before each
// failing build so that its messages can be counted alone.
TEST(SamStatBuild, ConfigurationEdges) {
  capture_errors errors;
  corpus c(4, 2);
  // Only training lists: no evaluation, ranking 0, no keyword rules.
  sam_stat* m = build_from_config_sam_stat(c.config("", false).c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->best_ranking, 0u);
  EXPECT_EQ(m->keyword_rules, nullptr);
  EXPECT_EQ(m->keyword_count, 0u);
  free_sam_stat(m, 0);

  // A run-time stop-word list ends at its first empty line.
  std::string runtime = c.dir.write("runtime.txt", "phone\nscreen\n\nbattery\n");
  // "phone" and "screen" come before the empty line and join the stop words, "battery" comes after
  // it and does not, and "the" comes from the constant list, showing that the run-time words are
  // added to it and do not replace it.
  m = build_from_config_sam_stat(c.config("runtime_stopwords:" + runtime + "\n", false).c_str());
  ASSERT_NE(m, nullptr);
  for (const char* w : {"phone", "screen", "the"}) EXPECT_EQ(is_stopword(w, m->stop_words, nullptr), 1u) << w;
  EXPECT_EQ(is_stopword("battery", m->stop_words, nullptr), 0u);
  // Stop words are left out before features are numbered, so "phone" has no index and find_alph_o
  // answers 100000000 for it, while "battery" was numbered as an ordinary feature.
  EXPECT_EQ(find_alph_o(m->alphabet, "phone"), 100000000u);
  EXPECT_NE(find_alph_o(m->alphabet, "battery"), 100000000u);
  free_sam_stat(m, 0);

  // " tokenizer:" is no key: nothing can segment the documents.
  errors.clear();
  // Both training lists are present, so the missing tokenizer is the only thing that can stop this
  // build. The key is matched from the first character of the line, blank included.
  std::string cfg = c.dir.write("blank.cfg", " tokenizer:" + c.tokenizer + "\ntraining_pos_doc_flist:" + c.train_pos +
                                                 "\ntraining_neg_doc_flist:" + c.train_neg + "\ntmp_files:" +
                                                 c.dir.file("b") + "\nlog:" + c.dir.file("blank.log") + "\n");
  EXPECT_EQ(build_from_config_sam_stat(cfg.c_str()), nullptr);
  // Said once for the build, not once per training document.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].second.find("You should specify a tokenizer to segment the input text for training!"),
            std::string::npos);
  // "tokenizer: x" keeps the space: the path " x" is what the loader is asked for.
  errors.clear();
  cfg = c.dir.write("space.cfg", "tokenizer: " + c.tokenizer + "\ntmp_files:" + c.dir.file("s") + "\n");
  EXPECT_EQ(build_from_config_sam_stat(cfg.c_str()), nullptr);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].second.find(" " + c.tokenizer + ": cannot open file"), std::string::npos) << errors[0].second;
  // No document list, and a missing configuration.
  errors.clear();
  cfg = c.dir.write("none.cfg", "tokenizer:" + c.tokenizer + "\ntmp_files:" + c.dir.file("n") + "\n");
  EXPECT_EQ(build_from_config_sam_stat(cfg.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("No positive or no negative training document.")));
  errors.clear();
  EXPECT_EQ(build_from_config_sam_stat(c.dir.file("missing.cfg").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].second.find("Unable to open " + c.dir.file("missing.cfg")), std::string::npos);
  // Positive documents only.
  errors.clear();
  // A single class gives the same message as no documents at all, because the check is on either
  // class being empty.
  cfg = c.dir.write("pos.cfg", "tokenizer:" + c.tokenizer + "\ntraining_pos_doc_flist:" + c.train_pos +
                                   "\ntmp_files:" + c.dir.file("p") + "\nlog:" + c.dir.file("p.log") + "\n");
  EXPECT_EQ(build_from_config_sam_stat(cfg.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("No positive or no negative training document.")));
}

// The directory entry point has to go through the same evaluation as the configuration file. The
// corpus supplies just the tokenizer, the stop words and a scratch directory here; the documents
// are written below.
TEST(SamStatBuild, DirectoriesBuildANaiveBayesModel) {
  capture_errors errors;
  corpus c(6, 0);
  std::string pos = c.dir.file("pos"), neg = c.dir.file("neg");
  ASSERT_EQ(mkdir(pos.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(neg.c_str(), 0700), 0);
  // A fixed seed makes the texts the same on each run. One generator serves both classes, so
  // changing the number or length of documents changes all the later ones.
  samstat_test::lcg g{7};
  for (int i = 0; i < 8; i++) {
    write_file_text(pos + "/" + std::to_string(i), samstat_test::document(g, true, 30));
    write_file_text(neg + "/" + std::to_string(i), samstat_test::document(g, false, 30));
  }
  std::string d[3] = {c.dir.file("d1"), c.dir.file("d2"), c.dir.file("d3")};
  sam_stat* m = build_sam_stat(pos.c_str(), neg.c_str(), nullptr, c.dir.file("report").c_str(),
                               c.dir.file("dirs.log").c_str(), d[0].c_str(), d[1].c_str(), d[2].c_str(),
                               c.stopwords.c_str(), nullptr, c.tokenizer.c_str(), nullptr, nullptr, nullptr, nullptr,
                               2, 0.75f, 0.5f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mode, 2u);
  std::vector<std::string> log = lines_of(file_text(c.dir.file("dirs.log")));
  // The mode is given, so only the four rankings vary. The final measurement line begins with "On
  // the test documents" and does not match this prefix.
  EXPECT_EQ(count_prefixed(log, "With text normalization algorithm [Okapi BM25] and feature ranking algorithm ["), 4u);
  EXPECT_EQ(count_prefixed(lines_of(file_text(c.dir.file("report"))), "#FEATURE RANKING: "), 1u);
  free_sam_stat(m, 0);
}

// ---- weighting over hand-made builders

namespace {

// Each index may appear once per document, because the builder takes the length of the list as the
// number of distinct features. Repeats belong in the count.
struct doc {
  uint32_t label;
  std::vector<std::pair<uint32_t, uint32_t>> features;  // index, count
};

// A builder whose data file 1 holds docs, as the training pass would leave it.
sam_stat_builder* builder_with(const scratch_dir& dir, const std::vector<doc>& docs, uint32_t mode) {
  // Leaves the state the weighting pass expects: data file 1 and the per-document arrays agree,
  // feature_count is the highest index plus one, and the totals are plain sums. The file name must
  // match the prefix "w" that weights_of also uses, so a second builder in the same directory
  // overwrites the first one's data. The caller releases the builder.
  sam_stat_builder* b = new_sam_stat_builder();
  set_data_prefix_sam_stat_builder(b, dir.file("w").c_str());
  b->mode = mode;
  b->documents = new_sam_doc_set();
  FILE* f = fopen(dir.file("w_data1.bin").c_str(), "wb");
  for (uint32_t d = 0; d < docs.size(); d++) {
    uint32_t occ = 0;
    for (auto& p : docs[d].features) {
      occ += p.second;
      if (p.first + 1 > b->feature_count) b->feature_count = p.first + 1;
    }
    for (uint32_t w : {d, docs[d].label, (uint32_t)docs[d].features.size(), occ}) write_uint32_stream(f, w);
    for (auto& p : docs[d].features) {
      write_uint32_stream(f, p.first);
      write_uint32_stream(f, p.second);
    }
    fputc('\n', f);
    set_int_array(b->doc_occurrences, d, (int32_t)occ);
    set_int_array(b->doc_distinct, d, (int32_t)docs[d].features.size());
    set_int_array(b->doc_labels, d, (int32_t)docs[d].label);
    // Sums, not averages: the weighting pass divides them by the document count. Two documents of
    // 10 occurrences leave 20 here and give an average length of 10.
    b->total_occurrences += (float)occ;
    b->total_distinct += (float)docs[d].features.size();
    b->document_count++;
    if (docs[d].label == 1)
      add_pos_train_sam_doc_set(b->documents, "p");
    else
      add_neg_train_sam_doc_set(b->documents, "n");
  }
  fclose(f);
  return b;
}

// The weights of data file 2's record r: absent weight first, then index -> weight.
std::pair<float, std::map<uint32_t, float>> weights_of(const scratch_dir& dir, uint32_t r) {
  // Records vary in length, so reaching record r means reading all those before it. The map is
  // emptied at each record so that only the last one's weights are returned.
  FILE* f = fopen(dir.file("w_data2.bin").c_str(), "rb");
  std::pair<float, std::map<uint32_t, float>> out{};
  for (uint32_t k = 0; k <= r; k++) {
    read_uint32_stream(f);
    uint32_t n = read_uint32_stream(f);
    out.first = read_float_stream(f);
    out.second.clear();
    for (uint32_t i = 0; i < n; i++) {
      // Index and weight are read in two statements because the file order matters; in a single
      // assignment the weight's side could be read first.
      uint32_t idx = read_uint32_stream(f);
      out.second[idx] = read_float_stream(f);
    }
    fgetc(f);
  }
  fclose(f);
  return out;
}

// A run of n consecutive indexes, each with count 1: from 5 with n = 10 gives 5 to 14.
std::vector<std::pair<uint32_t, uint32_t>> each_once(uint32_t from, uint32_t n) {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  for (uint32_t i = 0; i < n; i++) v.push_back({from + i, 1});
  return v;
}

}  // namespace

// Checks the weights of each mode, then the ranking scores on a small set whose answers can be
// worked out by hand, and last the cutoff table with 100 features and with none.
TEST(SamStatWeighting, ModesScoresAndCutoffs) {
  capture_errors errors;
  scratch_dir dir;
  // Two documents of ten distinct features, once each: Lavg = L_d = 10.
  std::vector<doc> ten = {{1, each_once(0, 10)}, {0, each_once(5, 10)}};
  struct mode_case {
    uint32_t mode;
    float present, absent;
  };
  // The two documents cover indexes 0 to 9 and 5 to 14, 15 features in all, so the smoothing adds
  // 0.0015 to the divisor. In mode 0 a present feature then weighs 1.0001 / 10.0015, about
  // 0.099995. In mode 2 the length factor is 1, which gives 2.2 / 2.2 = 1.
  const float n_k = 15 * 0.0001f;
  const mode_case cases[] = {
      {1, 0.1f, 0.00000001f},
      {0, (1 + 0.0001f) / (0.2f * 10 + 0.8f * 10 + n_k), 0.0001f / (0.2f * 10 + 0.8f * 10 + n_k)},
      // Modes without a formula weight as mode 0.
      {7, (1 + 0.0001f) / (0.2f * 10 + 0.8f * 10 + n_k), 0.0001f / (0.2f * 10 + 0.8f * 10 + n_k)},
      {2, 2.2f * 1 / (1 + 1.2f * (0.2f + 0.8f * 10 / 10)), 0.00000001f},
  };
  for (const mode_case& mc : cases) {
    // Each mode needs a new builder, since weighting turns the totals into averages and a second
    // pass over the same builder would start from those.
    sam_stat_builder* b = builder_with(dir, ten, mc.mode);
    ASSERT_EQ(weight_features_sam_stat_builder(b, nullptr), 0) << mc.mode;
    auto w = weights_of(dir, 0);
    EXPECT_FLOAT_EQ(w.first, mc.absent) << mc.mode;
    for (auto& p : w.second) EXPECT_FLOAT_EQ(p.second, mc.present) << mc.mode;
    // Feature 0 is in no negative document: its negative mean is the absent weight.
    EXPECT_FLOAT_EQ(float_at(b->negative_weights, 0), mc.absent) << mc.mode;
    EXPECT_GT(float_at(b->negative_weights, 0), 0.0f);
    free_sam_stat_builder(b, 0);
  }
  EXPECT_TRUE(errors.empty());

  // Feature 0 in every positive and no negative document; feature 1 everywhere.
  std::vector<doc> docs;
  // Four positive documents hold features 0 and 1, three negative ones hold 1 and 2. Feature 0
  // therefore splits the classes perfectly, while feature 1 is present everywhere and can tell
  // nothing.
  for (int i = 0; i < 4; i++) docs.push_back({1, {{0, 1}, {1, 2}}});
  for (int i = 0; i < 3; i++) docs.push_back({0, {{1, 1}, {2, 3}}});
  sam_stat_builder* b = builder_with(dir, docs, 0);
  ASSERT_EQ(weight_features_sam_stat_builder(b, nullptr), 0);
  float chi0 = float_at(b->chi_square, 0), chi1 = float_at(b->chi_square, 1);
  // With no smoothing beyond the zero counts, a perfect feature scores the maximum 1.
  EXPECT_NEAR(chi0, 1.0f, 1e-5);
  EXPECT_LT(chi1, 1e-6f);
  // Information gain against a double-precision computation.
  for (uint32_t f = 0; f < 3; f++) {
    double pp = 0, pa = 0, np = 0, na = 0;
    for (const doc& d : docs) {
      bool present = false;
      for (auto& p : d.features) present |= p.first == f;
      (d.label ? (present ? pp : pa) : (present ? np : na)) += 1;
    }
    // One is added to each of the four cells, so the present and absent sums grow by 2 while the
    // total stays 7. Feature 0 has cells 4, 0, 0 and 3, giving rp = 6/7 and ra = 5/7, and a gain
    // of about 0.341.
    double t = 7, p1 = 4 / t, p0 = 3 / t, rp = (pp + np + 2) / t, ra = (pa + na + 2) / t;
    double g = (na + 1) / t * log((na + 1) / t / (p0 * ra)) + (np + 1) / t * log((np + 1) / t / (p0 * rp)) +
               (pa + 1) / t * log((pa + 1) / t / (p1 * ra)) + (pp + 1) / t * log((pp + 1) / t / (p1 * rp));
    EXPECT_NEAR(float_at(b->info_gain, f), g, 1e-6) << f;
  }
  // An SVM builder has no report.
  b->kind = 1;
  FILE* out = tmpfile();
  EXPECT_EQ(write_ranking_report_sam_stat_builder(out, 2, b), -1);
  EXPECT_EQ(ftell(out), 0);
  fclose(out);
  free_sam_stat_builder(b, 0);

  // N = 100: the top 10% cutoff is the score at sorted position 10, the top 60% at 60.
  std::vector<doc> wide = {{1, each_once(0, 100)}, {0, each_once(0, 1)}};
  b = builder_with(dir, wide, 0);
  ASSERT_EQ(weight_features_sam_stat_builder(b, nullptr), 0);
  // Overwrites the scores after weighting so the ranking is known exactly. 37 has no common factor
  // with 100, so the values are 0 to 99 once each and out of order: index 3 gets 111 % 100 = 11.
  // The report must sort them itself.
  for (uint32_t i = 0; i < 100; i++) set_float_array(b->chi_square, i, (float)((i * 37) % 100));
  out = tmpfile();
  EXPECT_EQ(write_ranking_report_sam_stat_builder(out, 2, b), 0);
  EXPECT_FLOAT_EQ(float_at(b->cutoffs, 9), 89.0f);
  EXPECT_FLOAT_EQ(float_at(b->cutoffs, 19), 39.0f);
  EXPECT_FLOAT_EQ(float_at(b->cutoffs, 0), 98.0f);
  // Every entry: the scores are a permutation of 0..99, so position p holds 99 - p;
  // the positions are 1..10 and 15, 20, ..., 60, none lost to rounding.
  for (uint32_t i = 0; i < 20; i++) {
    uint32_t position = i < 10 ? i + 1 : 15 + 5 * (i - 10);
    EXPECT_FLOAT_EQ(float_at(b->cutoffs, i), (float)(99 - position)) << "top " << position << "%";
  }
  // The report left the stream at its end, so it has to be rewound before its text can be read
  // back.
  rewind(out);
  std::string table = read_rest(out);
  EXPECT_NE(table.find("#FEATURE CUTOFF: [Top 1%] 98.0000\t[Top 2%] 97.0000\t"), std::string::npos) << table;
  EXPECT_NE(table.find("[Top 10%] 89.0000\t[Top 15%] 84.0000\t"), std::string::npos) << table;
  EXPECT_NE(table.find("[Top 55%] 44.0000\t[Top 60%] 39.0000\t\n"), std::string::npos) << table;
  fclose(out);
  // No feature at all: the header and a table of zeros.
  b->feature_count = 0;
  out = tmpfile();
  // The same builder still holds the cutoffs of the previous report, so the zeros expected below
  // show that the table is filled again even when there is nothing to sort.
  EXPECT_EQ(write_ranking_report_sam_stat_builder(out, 3, b), 0);
  rewind(out);
  std::string text = read_rest(out);
  fclose(out);
  EXPECT_EQ(text.compare(0, 36, "#FEATURE RANKING: Information Gain\n#"), 0) << text;
  EXPECT_NE(text.find("[Top 60%] 0.0000\t\n#FEATURE\tRANK"), std::string::npos) << text;
  free_sam_stat_builder(b, 0);
  EXPECT_TRUE(errors.empty());
}
