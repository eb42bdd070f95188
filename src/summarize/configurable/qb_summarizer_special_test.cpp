/*
 * Tests the checks, the tokenizer maker and the build by writing small files into scratch
 * directories and comparing results, problem lists and captured error messages. The check tests
 * run tables of rows through run_check, which gathers the three output lists into comparable
 * structs. The build tests point TMPDIR at a directory of their own, so that they can list what
 * the build leaves in its per-process directory. Objects made by the code under test are freed by
 * the test that asked for them.
 */
#include "summarize/configurable/qb_summarizer_special.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/static_hash/static_hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "summarize/configurable/qb_summarizer_test_util.h"
#include "scoped_env.h"
#include "test_support.h"

namespace {

struct problem {
  int32_t number;
  std::string line, message;
  bool operator==(const problem& o) const { return number == o.number && line == o.line && message == o.message; }
};
// gtest prints a value through this operator when a comparison fails, so a wrong problem list
// shows its numbers, lines and messages.
std::ostream& operator<<(std::ostream& out, const problem& p) {
  return out << p.number << " \"" << p.line << "\" " << p.message;
}

// The outputs of a check, gathered.
struct check_result {
  int32_t result;
  std::vector<problem> problems;
};

// The callable takes the three lists, so one helper serves both checks whatever paths they need.
// Strings are copied into the result before the lists are freed.
template <class Check>
check_result run_check(Check check) {
  int_array* numbers = new_int_array(4);
  d_strings* lines = new_d_strings(4);
  d_strings* messages = new_d_strings(4);
  check_result r{check(numbers, lines, messages), {}};
  // A result of -1 runs no pass, so a file without lines compares equal to an empty problem list.
  for (int32_t i = 0; i < r.result; i++)
    r.problems.push_back({get_int_array(numbers, i), get_d_strings(nullptr, lines, i), get_d_strings(nullptr, messages, i)});
  free_array(numbers);
  free_d_strings(lines, 0);
  free_d_strings(messages, 0);
  return r;
}

// Files left in a directory.
std::vector<std::string> entries_of(const std::string& path) {
  std::vector<std::string> out;
  DIR* d = opendir(path.c_str());
  // A directory that does not exist looks the same as an empty one, so an empty result shows only
  // that no file is left.
  if (!d) return out;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
  closedir(d);
  return out;
}

std::string info_of(clmatcher* m, const char* term) {
  d_string_holder out;
  if (!get_info_string_classifier(out.s, term, nullptr, m->terms)) return "(absent)";
  return out.text();
}

std::string condition_of(static_hash_string* t, const char* name) {
  d_string_holder out;
  if (get_svalue_static_hash_string(out.s, name, t) == QB_ABSENT) return "(absent)";
  return out.text();
}

}  // namespace

// Each row writes one pattern file. The row with blank lines in between expects index 1 for
// "?!,7", since only non-empty lines count and ". ,1" took index 0.
TEST(qb_summarizer_patterns, check_reports_each_problem_line) {
  capture_errors errors;
  scratch_dir dir;
  struct row {
    const char* name;
    const char* text;
    int32_t result;
    std::vector<problem> problems;
  } rows[] = {
      {"only empty lines", "\n\n\r\n", -1, {}},
      {"good lines", ". ,1\nMr. ,2\nx,1 more\n", 0, {}},
      {"two bytes", "ab\n.,1\n", 1, {{0, "ab", "Invalid line"}}},
      {"no comma", "abc\n", 1, {{0, "abc", "No code specified"}}},
      {"code 3 and a word", "x,3\nxy,one\n", 2, {{0, "x,3", "Invalid code"}, {1, "xy,one", "Invalid code"}}},
      {"numbered among non-empty lines", "\n. ,1\n\n\n?!,7\n", 1, {{1, "?!,7", "Invalid code"}}},
  };
  for (const row& c : rows) {
    std::string path = dir.write("p.txt", c.text);
    check_result r = run_check([&](int_array* n, d_strings* l, d_strings* m) {
      return check_syntax_tokenizer_qb_summarizer(n, l, m, path.c_str());
    });
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.problems, c.problems) << c.name;
    // The outputs are optional.
    EXPECT_EQ(check_syntax_tokenizer_qb_summarizer(nullptr, nullptr, nullptr, path.c_str()), c.result) << c.name;
  }
  EXPECT_TRUE(errors.empty());
  std::string missing = dir.file("missing.txt");
  EXPECT_EQ(check_syntax_tokenizer_qb_summarizer(nullptr, nullptr, nullptr, missing.c_str()), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Couldn't open file " + missing + "");
}

TEST(qb_summarizer_patterns, checked_file_makes_paragraph_and_sentence_tokenizers) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("s.txt", ". ,1\nMr. ,2\n");
  const char* text = "One. Two Mr. Smith. Three";
  // The start value 9 is none of the possible statuses (1, 0 or -1), so the later comparison shows
  // that the call wrote it.
  int32_t status = 9;
  sentence_tkzo* sentences = make_tokenizer_qb_summarizer(path.c_str(), 0, &status);
  ASSERT_NE(sentences, nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(sentences->include_boundary, 1u);
  EXPECT_EQ(sentences->ref_count, 0u);
  d_strings* got = new_d_strings(4);
  // Code 1 marks an end and code 2 an exception: ". " splits after One and Smith, but the one in
  // "Mr. " does not, which leaves three sentences.
  ASSERT_EQ(sentence_texts_sentence_tkzo(got, sentences, text), 3u);
  EXPECT_STREQ(get_d_strings(nullptr, got, 0), "One. ");
  EXPECT_STREQ(get_d_strings(nullptr, got, 1), "Two Mr. Smith. ");
  sentence_tkzo* paragraphs = make_tokenizer_qb_summarizer(path.c_str(), 1, &status);
  ASSERT_NE(paragraphs, nullptr);
  EXPECT_EQ(paragraphs->include_boundary, 0u);
  clear_d_strings(got);
  ASSERT_GE(sentence_texts_sentence_tkzo(got, paragraphs, text), 2u);
  // The same first unit without its boundary: paragraphs drop the ". " that sentences keep.
  EXPECT_STREQ(get_d_strings(nullptr, got, 0), "One");
  free_d_strings(got, 0);
  free_sentence_tkzo(sentences, 0);
  free_sentence_tkzo(paragraphs, 0);
  // A problem line: no tokenizer, a failure; no pattern line: none, no failure.
  std::string bad = dir.write("bad.txt", ". ,7\n");
  EXPECT_EQ(make_tokenizer_qb_summarizer(bad.c_str(), 0, &status), nullptr);
  EXPECT_EQ(status, -1);
  std::string empty = dir.write("empty.txt", "\n\n");
  EXPECT_EQ(make_tokenizer_qb_summarizer(empty.c_str(), 0, &status), nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(errors.empty());
}

// Rows name their important-concepts file by a word that the loop turns into a path. The row
// "concept names" has four lines but three problems, because "_concept:x[A]" has its bracket away
// from the prefix and is let through.
TEST(qb_summarizer_special, check_reports_each_problem_line) {
  capture_errors errors;
  scratch_dir dir;
  std::string ic = qbs_test::concepts_file(dir);
  std::string missing = dir.file("none.cpt");
  struct row {
    const char* name;
    const char* concepts;  // "ic", "" or "missing"
    const char* text;
    int32_t result;
    std::vector<problem> problems;
  } rows[] = {
      {"empty", "ic", "\n\n", -1, {}},
      {"good lines", "ic", "big cat,3\nx,1 more\nrain,2: wet\n_concept:[A],10\n", 0, {}},
      {"short, no code, code 2", "ic", "ab\nabc\nabc,2\n", 3,
       {{0, "ab", "Invalid line"}, {1, "abc", "No code specified"}, {2, "abc,2", "Invalid code"}}},
      {"comma inside the left part", "ic", "a,b,1\n", 1, {{0, "a,b,1", "Invalid code"}}},
      {"no condition", "ic", "_concept:[A],2:   \n", 1, {{0, "_concept:[A],2:   ", "No condition specified"}}},
      {"concept names", "ic", "_concept:[Nope],3\n_concept:A],3\n_concept:[B,3\n_concept:x[A],3\n", 3,
       {{0, "_concept:[Nope],3", "Invalid Important Concept Name"},
        {1, "_concept:A],3", "Opening bracket expected"},
        {2, "_concept:[B,3", "Closing bracket expected"}}},
      {"several problems on one line", "ic", "_concept:[Zed],11\n", 2,
       {{0, "_concept:[Zed],11", "Invalid code"}, {0, "_concept:[Zed],11", "Invalid Important Concept Name"}}},
      {"no important concepts", "", "_concept:[A],3\nrain,3\n", 1,
       {{0, "_concept:[A],3", "No Important Concepts found"}}},
      {"important concepts that do not load", "missing", "_concept:[A],3\n", 1,
       {{0, "_concept:[A],3", "No Important Concepts found"}}},
  };
  for (const row& c : rows) {
    std::string path = dir.write("sc.txt", c.text);
    // An empty string stands for no concepts file; "missing" gives a path where no file exists,
    // and both end in the same message for a concept line.
    std::string concepts = std::string(c.concepts) == "ic" ? ic : std::string(c.concepts) == "missing" ? missing : "";
    check_result r = run_check([&](int_array* n, d_strings* l, d_strings* m) {
      return check_syntax_special_concepts_qb_summarizer(n, l, m, concepts.c_str(), path.c_str());
    });
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.problems, c.problems) << c.name;
  }
  // The row with a missing concepts file may have logged errors, and the count below must cover
  // the last call alone.
  errors.clear();
  std::string nofile = dir.file("nofile.txt");
  EXPECT_EQ(check_syntax_special_concepts_qb_summarizer(nullptr, nullptr, nullptr, "", nofile.c_str()), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Couldn't open file " + nofile + " for reading");
}

// The input mixes lines to be merged with lines to be skipped ("_concept:[B]", "no comma here",
// "!!!,3"), and the build must return 1 with both outputs set and no error reported.
TEST(qb_summarizer_special, build_merges_patterns_and_stores_conditions) {
  capture_errors errors;
  scratch_dir dir;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  // The build's work directory is named by the process id under TMPDIR, which lets the test name
  // it beforehand.
  std::string private_dir = tmp.path + "/" + std::to_string(getpid());
  // The comma belongs to the token characters here, so "a ,b" yields a token that starts with one.
  std::string tk = qbs_test::tokenizer_file(dir, "[a-z,]");
  std::string sc = dir.write("sc.txt",
                             "Big Cat,3\nbig cat,5\nBIG  cat,3\na ,b,1\n_concept:[Nope],2: far\n"
                             "_concept:[A],4\n_concept:[A],6\n_concept:[B]\nno comma here\n!!!,3\n\n");
  clmatcher* m = nullptr;
  static_hash_string* t = nullptr;
  EXPECT_EQ(build_special_concepts_qb_summarizer(&m, &t, sc.c_str(), tk.c_str()), 1);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(t, nullptr);
  // Three lines become the same key once lower-cased and tokenised; their codes 3, 5 and 3 leave
  // "3|5", sorted and without the repeat.
  EXPECT_EQ(info_of(m, "big/cat"), "3|5");
  // The token ",b" went into the entry file as "\c", which the classifier reads as a comma.
  EXPECT_EQ(info_of(m, "a/,"), "1");
  EXPECT_EQ(m->cases, nullptr);
  EXPECT_EQ(condition_of(t, "Nope"), "2: far");
  EXPECT_EQ(condition_of(t, "A"), "6");
  EXPECT_EQ(condition_of(t, "B"), "(absent)");
  // The matcher finds the token sequence in running text.
  int_array* pairs = new_int_array(4);
  int_array* spans = new_int_array(4);
  d_string_holder classes;
  EXPECT_EQ(match_clmatcher(pairs, spans, classes.s, "the big cat sat", 1, m), 1u);
  // Offsets are bytes with an inclusive end: "the " takes 0 to 3, so "big cat" covers 4 to 10.
  EXPECT_EQ(get_int_array(spans, 0), 4);
  EXPECT_EQ(get_int_array(spans, 1), 10);
  EXPECT_STREQ(classes.s->buf, "3|5");
  free_array(pairs);
  free_array(spans);
  free_clmatcher(m, 0);
  release_static_hash_string(t, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(entries_of(private_dir), std::vector<std::string>{});

  // Only concept lines: a table and no matcher; no usable line: nothing.
  m = nullptr, t = nullptr;
  std::string concepts_only = dir.write("c.txt", "_concept:[A],3\n");
  EXPECT_EQ(build_special_concepts_qb_summarizer(&m, &t, concepts_only.c_str(), tk.c_str()), 1);
  EXPECT_EQ(m, nullptr);
  ASSERT_NE(t, nullptr);
  release_static_hash_string(t, 0);
  t = nullptr;
  std::string unusable = dir.write("u.txt", "no comma\n_concept:[A]\n!!,3\n");
  // One line lacks a comma, one lacks the comma after its bracket and one has no tokens, so
  // nothing is counted and both outputs stay null.
  EXPECT_EQ(build_special_concepts_qb_summarizer(&m, &t, unusable.c_str(), tk.c_str()), 0);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(t, nullptr);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(entries_of(private_dir), std::vector<std::string>{});
}

TEST(qb_summarizer_special, build_failures_leave_outputs_and_no_work_files) {
  capture_errors errors;
  scratch_dir dir;
  scratch_dir tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  std::string private_dir = tmp.path + "/" + std::to_string(getpid());
  std::string tk = qbs_test::tokenizer_file(dir);
  std::string sc = dir.write("sc.txt", "cat,3\n");
  std::string nofile = dir.file("nofile.txt");
  std::string notk = dir.file("none.tkz");
  // Arbitrary addresses that are compared but never followed; finding them again shows that a
  // failed build wrote to neither output.
  clmatcher* const mark_m = (clmatcher*)0x10;
  static_hash_string* const mark_t = (static_hash_string*)0x20;
  struct row {
    std::string special, tokenizer, message;
  } rows[] = {
      {nofile, tk, "Couldn't open file " + nofile + " for reading."},
      {sc, notk, "Couldn't load tokenizer file (" + notk + ")."},
  };
  for (const row& c : rows) {
    errors.clear();
    clmatcher* m = mark_m;
    static_hash_string* t = mark_t;
    EXPECT_EQ(build_special_concepts_qb_summarizer(&m, &t, c.special.c_str(), c.tokenizer.c_str()), 0);
    EXPECT_EQ(m, mark_m);
    EXPECT_EQ(t, mark_t);
    ASSERT_FALSE(errors.empty());
    // Only the last message is compared, since the tokenizer loader may report something of its
    // own first.
    EXPECT_EQ(errors.log().back().second, c.message);
    // The second row fails after the raw file was opened, so there the cleanup is what leaves the
    // directory empty; the first fails before any name is made.
    EXPECT_EQ(entries_of(private_dir), std::vector<std::string>{});
  }
}
