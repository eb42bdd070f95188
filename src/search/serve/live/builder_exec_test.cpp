/*
 * Drives builder commands against a real index in a scratch directory and checks the outcome from
 * the files on disk. Commands go either through execute_builder_command_qix or straight to a
 * function of the entry table, and the result is judged by the set of file names, by a
 * byte-for-byte snapshot, or by loading the main index again and reading its URLs and term counts.
 * The tests share one fixture, which supplies the directory, the prefix and the settings and fails
 * a test for errors left in the log. Inside a test the order of commands matters, since each one
 * starts from the files the previous one left.
 */
#include "search/serve/live/builder_exec.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "search/serve/live/builder_command.h"
#include "search/index/core/index_lock.h"
#include "search/exec/index_set/index_set.h"
#include "search/serve/live/live_fixture.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_loader.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/context/query_context.h"
#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using live_fixture::command;
using docs = std::vector<std::pair<std::string, std::string>>;

// Every file under dir (relative names) with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir, const std::string& below = "") {
  std::map<std::string, std::string> out;
  DIR* d = opendir((dir + below).c_str());
  // A directory that cannot be opened gives an empty map, so a test that runs before the index
  // directory exists sees no files rather than an error.
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string rel = below + "/" + name;
    struct stat st;
    // lstat does not follow symbolic links, so the recursion below cannot leave the tree or loop
    // through a link.
    if (lstat((dir + rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Directories are recorded under a trailing slash, so an empty directory left behind, such
      // as a lock directory, still shows up as a difference.
      out[rel + "/"] = "";
      auto sub = snapshot(dir, rel);
      out.insert(sub.begin(), sub.end());
    } else {
      out[rel] = file_text(dir + rel);
    }
  }
  closedir(d);
  return out;
}

// Names are relative to dir and begin with a slash: the file ix/p.toc listed from ix is "/p.toc".
std::set<std::string> file_names(const std::string& dir) {
  std::set<std::string> out;
  for (auto& [name, bytes] : snapshot(dir)) out.insert(name);
  return out;
}

// The main index of prefix read from its files; null when it does not load.
qix* load_main(const std::string& prefix) {
  loader_qix* l = new_loader_qix();
  set_prefix_loader_qix(l, prefix.c_str());
  qix* x = load_single_from_loader_qix(l, nullptr, nullptr);
  // The loader is released before the index is used; the index belongs to the caller, who frees it
  // with rm_qix.
  free_loader_qix(l, 0);
  return x;
}

// URLs come in document-number order, so a caller can check positions as well as membership. A
// null index gives an empty list.
std::vector<std::string> urls_of(qix* x) {
  std::vector<std::string> out;
  for (uint32_t d = 0; x && x->docs && d < x->docs->doc_count; d++)
    out.push_back(x->docs->url_text + x->docs->url_offsets[d]);
  return out;
}

// Documents of x holding term.
uint32_t doc_freq(qix* x, const char* term) {
  std::string t = term;
  uint32_t id = lookup_term_qix_alph(x->alph, t.data(), 0, 1, 0, nullptr);
  // An id that is not below term_count means the term is unknown, which counts as 0 documents. A
  // term that is gone from the alphabet and one that merely lost its documents therefore look
  // alike.
  return id < x->term_count ? x->term_doc_freq[id] : 0;
}

// Runs a command through slot n of the entry table.
int32_t run_slot(uint32_t n, qix_builder* settings, uint32_t type, const std::string& prefix, const docs& d = {}) {
  // Calls the function directly, without the dispatch by type in execute_builder_command_qix. The
  // slot must hold a function of exactly the signature cast to below. The command is freed here,
  // so callers see only the result.
  builder_command_qix* k = command(type, prefix, d);
  testing::internal::CaptureStdout();
  int32_t r = slot_fn<int32_t (*)(builder_command_qix*, qix_builder*, qix_query_context*)>(n)(k, settings, nullptr);
  testing::internal::GetCapturedStdout();
  free_builder_command_qix(k);
  return r;
}

// Runs a command of type on prefix with docs through the execution entry;
// returns its result.
int32_t run(qix_builder* settings, uint32_t type, const std::string& prefix, const docs& d = {}) {
  builder_command_qix* k = command(type, prefix, d);
  testing::internal::CaptureStdout();
  int32_t r = execute_builder_command_qix(k, settings, nullptr);
  testing::internal::GetCapturedStdout();
  free_builder_command_qix(k);
  return r;
}

// The order of the members matters: prefix and settings are initialized from dir, so dir must be
// declared before them.
struct LiveIndex : testing::Test {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("ix/p");
  qix_builder* settings = live_fixture::settings(dir);
  // The settings are freed before the log is read, so errors logged while freeing them also fail
  // the test.
  void TearDown() override {
    free_qix_builder(settings, 0);
    for (auto& e : capture_errors::log()) ADD_FAILURE() << e.first << " " << e.second;
  }
  std::set<std::string> index_files() {
    std::set<std::string> out;
    for (const std::string& n : file_names(dir.file("ix"))) out.insert(n);
    return out;
  }
};

TEST_F(LiveIndex, FirstAddDocsBuildsTheMainIndexAndRepeatedUrlsKeepTheirFirstPlace) {
  ASSERT_NE(settings, nullptr);
  // A is given twice: it keeps position 0 from its first mention but takes the text of its last.
  // The loaded index must therefore list A, B, with "gamma" in one document and "alpha" in none.
  ASSERT_EQ(run(settings, BUILDER_ADD_DOCS, prefix, {{"A", "alpha one"}, {"B", "beta two"}, {"A", "gamma three"}}), 1);
  std::set<std::string> want = {"/p.alph", "/p.idx", "/p.toc", "/p.sidx", "/p.salph", "/p.tkzo", "/p.lock"};
  std::set<std::string> have = index_files();
  for (const std::string& n : want) EXPECT_EQ(have.count(n), 1u) << n;
  // With no main index yet, the command merges at once, so neither work, auxiliary, union nor
  // patch files may remain, nor the lock directory.
  for (const std::string& n : have)
    EXPECT_TRUE(n.find(".work") == std::string::npos && n.find(".aux") == std::string::npos &&
                n.find(".union") == std::string::npos && n.find(".pch") == std::string::npos &&
                n.find(".lockdir") == std::string::npos)
        << n;
  qix* x = load_main(prefix);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(urls_of(x), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(doc_freq(x, "gamma"), 1u);
  EXPECT_EQ(doc_freq(x, "alpha"), 0u);
  EXPECT_EQ(doc_freq(x, "beta"), 1u);
  rm_qix(x, 0);
}

TEST_F(LiveIndex, DeletionsUpdatesAndUnionsReachTheMainIndex) {
  ASSERT_EQ(run(settings, BUILDER_ADD_DOCS, prefix, {{"A", "alpha"}, {"B", "beta"}}), 1);
  // The main index exists: new documents wait in the work builder, published as the auxiliary index.
  ASSERT_EQ(run(settings, BUILDER_ADD_DOCS, prefix, {{"C", "gamma"}, {"D", "delta"}}), 1);
  std::set<std::string> have = index_files();
  for (const char* n : {"/p.work.bdr", "/p.work.alph", "/p.work.0.cnk", "/p.aux.bdr", "/p.aux.alph", "/p.aux.0.cnk"})
    EXPECT_EQ(have.count(n), 1u) << n;
  // The P.aux2 files exist only until they are renamed to P.aux, so one still present would mean
  // an unfinished publish.
  EXPECT_EQ(have.count("/p.aux2.bdr"), 0u);
  // A deletion marks the work builder's document and patches the main index's.
  ASSERT_EQ(run_slot(2721, settings, BUILDER_DEL_DOCS, prefix, {{"A", ""}, {"C", ""}}), 1);
  have = index_files();
  EXPECT_EQ(have.count("/p.pch"), 1u);
  EXPECT_EQ(have.count("/p.pch2"), 0u);
  // B lives in the main index, so its old version is deleted through the patch while "betamax"
  // goes to the work builder. The union then has A and B patched out of the main index and C
  // deleted from the work builder, leaving D and the new B.
  ASSERT_EQ(run(settings, BUILDER_UPDATE_DOCS, prefix, {{"B", "betamax"}}), 1);
  ASSERT_EQ(run(settings, BUILDER_UNION, prefix), 1);
  for (const std::string& n : index_files())
    EXPECT_TRUE(n.find(".work") == std::string::npos && n.find(".aux") == std::string::npos &&
                n.find(".pch") == std::string::npos && n.find(".union") == std::string::npos)
        << n;
  qix* x = load_main(prefix);
  ASSERT_NE(x, nullptr);
  std::vector<std::string> urls = urls_of(x);
  // A multiset ignores the order the merge gives the documents but would still reveal a second
  // copy of B.
  std::multiset<std::string> kept(urls.begin(), urls.end());
  EXPECT_EQ(kept, (std::multiset<std::string>{"B", "D"}));
  EXPECT_EQ(doc_freq(x, "alpha"), 0u);
  EXPECT_EQ(doc_freq(x, "gamma"), 0u);
  EXPECT_EQ(doc_freq(x, "beta"), 0u);
  EXPECT_EQ(doc_freq(x, "betamax"), 1u);
  EXPECT_EQ(doc_freq(x, "delta"), 1u);
  rm_qix(x, 0);
}

TEST_F(LiveIndex, CommandsWithNothingToDoChangeNothing) {
  // No main index: a deletion writes no patch.
  ASSERT_EQ(run(settings, BUILDER_DEL_DOCS, prefix, {{"A", ""}}), 1);
  EXPECT_EQ(index_files().count("/p.pch"), 0u);
  ASSERT_EQ(run(settings, BUILDER_ADD_DOCS, prefix, {{"A", "alpha"}}), 1);
  // Taken over the whole scratch directory with file contents, so a stray file or a changed byte
  // anywhere breaks the later comparisons.
  auto before = snapshot(dir.path);
  // A union with no work builder and no patch.
  EXPECT_EQ(run(settings, BUILDER_UNION, prefix), 1);
  EXPECT_EQ(snapshot(dir.path), before);
  // A byte limit below the main index's size: the documents are left out.
  settings->max_index_bytes = 10;
  EXPECT_EQ(run_slot(2719, settings, BUILDER_ADD_DOCS, prefix, {{"B", "beta"}}), 2);
  EXPECT_EQ(snapshot(dir.path), before);
  // Leaving the documents out must also set the prefix's over-the-limit flag in the settings'
  // names table; this is the one change expected, and it is in memory, not on disk.
  EXPECT_EQ(find_hash_string(prefix.c_str(), settings->names), 1u);
  // STOP, type 0 and unknown types touch nothing.
  EXPECT_EQ(run(settings, BUILDER_STOP, prefix), -1);
  EXPECT_EQ(run(settings, BUILDER_COMMAND_NONE, prefix), 0);
  EXPECT_EQ(run(settings, 9, prefix), 0);
  EXPECT_EQ(snapshot(dir.path), before);
}

TEST_F(LiveIndex, DeleteIndexLeavesOnlyTheIndexLockFile) {
  // These three commands leave a main index, a work builder with its auxiliary copy, and a patch,
  // so the deletion meets each kind of file.
  ASSERT_EQ(run(settings, BUILDER_ADD_DOCS, prefix, {{"A", "alpha"}}), 1);
  ASSERT_EQ(run(settings, BUILDER_ADD_DOCS, prefix, {{"B", "beta"}}), 1);
  ASSERT_EQ(run(settings, BUILDER_DEL_DOCS, prefix, {{"A", ""}}), 1);
  // Files the commands above do not need to have written are created by hand, to check that they
  // go too and that only P.lock is spared.
  write_file_text(prefix + ".qs.lock", "");
  write_file_text(prefix + ".bs.lock", "");
  write_file_text(prefix + ".binconf", "");
  ASSERT_EQ(run_slot(2722, settings, BUILDER_DEL_INDEX, prefix), 1);
  EXPECT_EQ(index_files(), (std::set<std::string>{"/p.lock"}));
}

TEST_F(LiveIndex, PreparedWorkBuilderIsFinishedLikeAddDocs) {
  builder_command_qix* k = command(BUILDER_ADD_DOCS, prefix, {{"A", "alpha"}, {"A", "again"}, {"B", "beta"}});
  qix_builder* b =
      slot_fn<qix_builder* (*)(builder_command_qix*, qix_builder*, qix_query_context*)>(2725)(k, settings, nullptr);
  ASSERT_NE(b, nullptr);
  // Every document keeps its own position: no duplicate-URL rule here.
  EXPECT_EQ(b->command->document_count, 3u);
  // Position 1 is the repeated A, which add_docs_builder_qix would have folded into position 0.
  EXPECT_STREQ(get_d_strings(nullptr, b->command->urls, 1), "A");
  testing::internal::CaptureStdout();
  // This call releases b whatever it returns, so b must not be touched or freed afterwards; the
  // command stays with the test.
  int32_t r = slot_fn<int32_t (*)(builder_command_qix*, qix_builder*, qix_builder*, qix_query_context*)>(2718)(
      k, settings, b, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, 1);
  free_builder_command_qix(k);
  qix* x = load_main(prefix);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(urls_of(x), (std::vector<std::string>{"A", "A", "B"}));
  EXPECT_EQ(doc_freq(x, "again"), 1u);
  rm_qix(x, 0);
}

// The query runs over the main index and the auxiliary one that a second
// ADD_DOCS leaves: the hits of both are deleted, and nothing else.
TEST_F(LiveIndex, DeleteByQueryDeletesTheHitsOnly) {
  // The first command creates the main index with A and B; the second leaves C and D in the
  // auxiliary index. "alpha" is thus in A and C, one hit in each index.
  ASSERT_EQ(run(settings, BUILDER_ADD_DOCS, prefix, {{"A", "alpha"}, {"B", "beta"}}), 1);
  ASSERT_EQ(run(settings, BUILDER_ADD_DOCS, prefix, {{"C", "alpha gamma"}, {"D", "delta"}}), 1);
  ASSERT_EQ(index_files().count("/p.aux.bdr"), 1u);
  qix_query_context* state = new_query_context_qix();
  ASSERT_NE(state, nullptr);
  auto by_query = [&](const char* word) {
    builder_command_qix* k = command(BUILDER_DEL_DOCS_BY_QUERY, prefix);
    set_d_string(k->query, ("FSEARCH INDEX_PREFIX=\"" + prefix + "\" FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 "
                            "TYPE=\"body\" QUERY=\"" + word + "\" ENDTYPE ENDRQ").c_str());
    int32_t r = slot_fn<int32_t (*)(builder_command_qix*, qix_builder*, qix_query_context*)>(2720)(k, settings, state);
    std::multiset<std::string> urls;
    // The command's URL list has been replaced by the hits, so it has to be copied out before the
    // command is freed.
    for (uint32_t i = 0; i < k->document_count; i++) urls.insert(get_d_strings(nullptr, k->urls, i));
    free_builder_command_qix(k);
    return std::make_pair(r, urls);
  };
  auto before = snapshot(dir.path);
  // No hits is a success with an empty list, and it must leave the files untouched, without even
  // an empty patch.
  EXPECT_EQ(by_query("nothing"), std::make_pair(1, std::multiset<std::string>{}));
  EXPECT_EQ(snapshot(dir.path), before);
  EXPECT_EQ(by_query("alpha"), std::make_pair(1, std::multiset<std::string>{"A", "C"}));
  // The patch comes from A, the hit in the main index; C is removed from the work builder instead.
  EXPECT_EQ(index_files().count("/p.pch"), 1u);
  ASSERT_EQ(run(settings, BUILDER_UNION, prefix), 1);
  qix* x = load_main(prefix);
  std::vector<std::string> urls = urls_of(x);
  EXPECT_EQ(std::multiset<std::string>(urls.begin(), urls.end()), (std::multiset<std::string>{"B", "D"}));
  rm_qix(x, 0);
  free_query_context_qix(state, 0);
}

}  // namespace
