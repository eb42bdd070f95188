// Batch categorization of a file list through slot 824, with a bundle built here.
#include "categorize/categorizer/mcatobj_filelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "termlookup/classifier/term_test_util.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_test_rig.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef uint32_t (*file_list_fn)(const char*, d_strings*, int_array*, d_strings*, d_strings*, d_strings*,
                                 mcatobj_bundle*);

// Owns the five output containers. The destructor frees them even when a failed ASSERT leaves the
// test early.
struct outputs {
  d_strings* names = new_d_strings(10);
  int_array* counts = new_int_array(10);
  d_strings* keys = new_d_strings(10);
  d_strings* values = new_d_strings(10);
  d_strings* seconds = new_d_strings(10);
  ~outputs() {
    free_d_strings(names, 0);
    free_array(counts);
    free_d_strings(keys, 0);
    free_d_strings(values, 0);
    free_d_strings(seconds, 0);
  }
  // Joins one line's results as name|count|keys|values|seconds, so that a single comparison covers
  // a whole row.
  std::string row(uint32_t i) const {
    return std::string(get_d_strings(nullptr, names, i)) + "|" + std::to_string(get_int_array(counts, i)) + "|" +
           get_d_strings(nullptr, keys, i) + "|" + get_d_strings(nullptr, values, i) + "|" +
           get_d_strings(nullptr, seconds, i);
  }
};

// Calls through slot 824 instead of the function itself, so the slot's signature and wiring are
// checked along with the scores.
TEST(mcatobj_filelist, lines_of_documents_give_their_relative_categories) {
  capture_errors errors;
  mcat_test::rig g("A:(OR,\"ball\")\nB:(OR,\"ball\")\nC:(OR,\"ball\")\nZ:(OR,\"zero\")\n",
                   {{1, "A"}, {2, "B"}, {3, "C"}, {4, "Z"}});
  ASSERT_NE(nullptr, g.m);
  // The three "ball" rules all match the same document, so these weights alone set their scores
  // apart. Z weighs 0, which gives zero.txt a top score of 0.
  g.set_weights(1.0f, {10.0f, 4.0f, 1.0f, 0.0f}, {0, 0, 0, 0});
  hash_string* h = new_hash_string(11, 0);
  const char* const names[] = {"A", "B", "C", "Z"};
  // The index stored with each key is its row in the two tables below, so their order must follow
  // names.
  for (uint32_t i = 0; i < 4; i++) set_hash_string(h, names[i], i);
  mcatobj_bundle bundle{};
  bundle.categorizer = g.m;
  bundle.keys = new_static_hash_string(h);
  bundle.values = mcat_test::table({"va", "vb", "vc", "vz"});
  bundle.second = mcat_test::table({"sa", "sb", "sc", "sz"});
  free_hash_string(h);

  std::string ball = g.dir.file("ball.txt"), zero = g.dir.file("zero.txt"), list = g.dir.file("list.txt");
  std::ofstream(ball) << "a ball";
  std::ofstream(zero) << "zero";
  // Five lines, three rows: the first has no "*" and the second no ":", so neither is stored. The
  // third has an empty piece and a missing file after the good one, and both are passed over. The
  // last has no path at all and is still stored, with a count of 0.
  std::ofstream(list) << "no star here\n"
                      << "a/b\\c*no colon\n"
                      << "a/b\\c*meta:" << ball << "**" << g.dir.file("missing.txt") << "\n"
                      << "a\\b*:" << zero << "\n"
                      << "x*:\n";
  outputs o;
  EXPECT_EQ(slot_fn<file_list_fn>(824)(list.c_str(), o.names, o.counts, o.keys, o.values, o.seconds, &bundle), 3u);
  // Scores 10, 4 and 1 give 1.0 and 0.4; 0.1 is below the floor, so C keeps 0 and,
  // with fewer than 30 names counted, still comes last.
  EXPECT_EQ(o.row(0), "a/b\\c|3|A$B$C$|va$vb$vc$|sa$sb$sc$");
  // A document whose top score is 0 adds nothing.
  EXPECT_EQ(o.row(1), "a\\b|0|||");
  EXPECT_EQ(o.row(2), "x|0|||");

  release_static_hash_string(bundle.keys, 0);
  free_static_d_strings(bundle.values, 0);
  free_static_d_strings(bundle.second, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(mcatobj_filelist, unreadable_list_is_reported) {
  capture_errors errors;
  // An empty bundle is enough, as the list is opened before the bundle is looked at.
  mcatobj_bundle bundle{};
  outputs o;
  EXPECT_EQ(categorize_file_list_mcatobj("/nonexistent/list", o.names, o.counts, o.keys, o.values, o.seconds, &bundle),
            0u);
  ASSERT_EQ(errors.size(), 1u);
  // The captured message comes without the newline that ends the format string.
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unable to open /nonexistent/list.")));
}

}  // namespace

namespace {

TEST(mcatobj_filelist, class_mode_classifies_the_base_name) {
  capture_errors errors;
  mcat_test::rig g("A:(OR,\"ball\")\n", {{1, "A"}});
  ASSERT_NE(nullptr, g.m);
  // The base name is cut after the last '/', else after the last '\'.
  classifier* c = term_test::build(g.dir, {"b/c,K1\tK2\tK9", "b,K3"}, 1);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ASSERT_TRUE(c && t);
  hash_string* h = new_hash_string(11, 0);
  const char* const names[] = {"K1", "K2", "K3"};
  for (uint32_t i = 0; i < 3; i++) set_hash_string(h, names[i], i);
  mcatobj_bundle bundle{};
  // Class mode does not use the categorizer, but the line loop does not run without one.
  bundle.categorizer = g.m;
  bundle.keys = new_static_hash_string(h);
  // No second table is set, and class mode writes no second values, so the expected rows end in a
  // bare "|".
  bundle.values = mcat_test::table({"v1", "v2", "v3"});
  bundle.classes = new_clmatcher(t, c, nullptr);
  free_hash_string(h);
  std::string list = g.dir.file("list.txt");
  // The second line has no ":" and is still stored, because class mode needs only the part before
  // the "*". The third has neither a class nor a ":", so both modes refuse it and two rows remain.
  std::ofstream(list) << "a/b\\c*x:\n"
                      << "a\\b*\n"
                      << "q/zzz*none\n";
  outputs o;
  EXPECT_EQ(categorize_file_list_mcatobj(list.c_str(), o.names, o.counts, o.keys, o.values, o.seconds, &bundle), 2u);
  // K9 is not in the bundle: skipped.
  EXPECT_EQ(o.row(0), "a/b\\c|2|K1$K2$|v1$v2$|");
  EXPECT_EQ(o.row(1), "a\\b|1|K3$|v3$|");
  free_clmatcher(bundle.classes, 0);
  release_static_hash_string(bundle.keys, 0);
  free_static_d_strings(bundle.values, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// Needs more than 30 names, since the relative floor is not consulted before 30 have been counted.
TEST(mcatobj_filelist, past_thirty_names_only_relatively_strong_ones_stay) {
  capture_errors errors;
  // A gathers 8 from eight documents; the 32 B names get 1 each, 0.125 of A.
  std::string config = "A:(OR,\"alpha\")\n";
  std::vector<std::pair<int32_t, std::string>> categories = {{0, "A"}};
  std::vector<std::string> values = {"va"};
  hash_string* h = new_hash_string(64, 0);
  set_hash_string(h, "A", 0);
  for (int i = 0; i < 32; i++) {
    std::string name = "B" + std::to_string(i);
    config += name + ":(OR,\"beta\")\n";
    categories.push_back({i + 1, name});
    values.push_back("v" + name);
    // Index 0 belongs to A, so B0 takes row 1 and B31 row 32, matching the order of values.
    set_hash_string(h, name.c_str(), (uint32_t)i + 1);
  }
  mcat_test::rig g(config, categories);
  ASSERT_NE(nullptr, g.m);
  // Equal weights make each matching category score the same as the top, so each one gains exactly
  // 1.0 per document.
  g.set_weights(1.0f, std::vector<float>(33, 1.0f), std::vector<float>(33, 0.0f));
  mcatobj_bundle bundle{};
  bundle.categorizer = g.m;
  bundle.keys = new_static_hash_string(h);
  bundle.values = mcat_test::table(values);
  free_hash_string(h);
  std::string alpha = g.dir.file("alpha.txt"), beta = g.dir.file("beta.txt"), list = g.dir.file("list.txt");
  std::ofstream(alpha) << "alpha";
  std::ofstream(beta) << "beta";
  std::string line = "n*:";
  // The same file is named eight times, and each mention counts as a document of its own, which
  // brings A to 8. The last "*" separates it from the beta path added below.
  for (int i = 0; i < 8; i++) line += alpha + "*";
  std::ofstream(list) << line << beta << "\n";
  outputs o;
  ASSERT_EQ(categorize_file_list_mcatobj(list.c_str(), o.names, o.counts, o.keys, o.values, o.seconds, &bundle), 1u);
  // A and 29 of the B names fill the 30 free places; the next B has 1/8 = 0.125, below 0.15, and
  // ends the list.
  EXPECT_EQ(get_int_array(o.counts, 0), 30);
  std::string keys = get_d_strings(nullptr, o.keys, 0);
  // Only A's place is checked: the B names are tied, so which of them stay is left open.
  EXPECT_EQ(keys.substr(0, 2), "A$");
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '$'), 30);
  release_static_hash_string(bundle.keys, 0);
  free_static_d_strings(bundle.values, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// An HTML document is categorized by its cleaned text: words of its markup and
// scripts count for nothing, while the same bytes read as plain text match them.
TEST(mcatobj_filelist, html_documents_are_categorized_by_their_text) {
  capture_errors errors;
  mcat_test::rig g("A:(OR,\"ball\")\nM:(OR,\"zero\")\n", {{1, "A"}, {2, "M"}});
  ASSERT_NE(nullptr, g.m);
  g.set_weights(1.0f, {1.0f, 1.0f}, {0, 0});
  hash_string* h = new_hash_string(11, 0);
  set_hash_string(h, "A", 0);
  set_hash_string(h, "M", 1);
  mcatobj_bundle bundle{};
  bundle.categorizer = g.m;
  bundle.keys = new_static_hash_string(h);
  bundle.values = mcat_test::table({"va", "vm"});
  free_hash_string(h);
  // "zero" stands in an attribute, a script and a comment, and "ball" is the one word of visible
  // text that a rule looks for.
  const char page[] = "<div class=\"zero\"><script>zero();</script>a ball<!-- zero --></div>";
  std::string html = g.dir.file("page.html"), text = g.dir.file("page.txt"), list = g.dir.file("list.txt");
  std::ofstream(html) << page;
  // Both files get the same bytes; only their names differ.
  std::ofstream(text) << page;
  std::ofstream(list) << "h*:" << html << "\n"
                      << "t*:" << text << "\n";
  outputs o;
  EXPECT_EQ(categorize_file_list_mcatobj(list.c_str(), o.names, o.counts, o.keys, o.values, o.seconds, &bundle), 2u);
  // M is missing altogether here, not just ranked lower. With no second table, document mode still
  // writes one "$" per kept name.
  EXPECT_EQ(o.row(0), "h|1|A$|va$|$");
  // As plain text, "zero" counts three times: M comes first.
  EXPECT_EQ(o.row(1), "t|2|M$A$|vm$va$|$$");
  release_static_hash_string(bundle.keys, 0);
  free_static_d_strings(bundle.values, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
