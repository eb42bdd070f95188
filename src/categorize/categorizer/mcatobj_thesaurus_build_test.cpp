// Thesaurus matchers and query files of the categorizer build: the work files,
// shared category lists, the dictionary from a term to its categories, and
// the query flags.
#include "categorize/categorizer/mcatobj_thesaurus_build.h"

#include <gtest/gtest.h>

#include <string>

#include "containers/hash/hash_string.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Category names and their indexes, shared by both tests. "Q:A" holds a colon, the character that
// ends the name on a line, so the files below must write it as Q__QB_COLON__A. The destructor also
// frees the table when a failing ASSERT returns from the test early.
struct categories {
  hash_string* names = new_hash_string(16, 0);
  categories() {
    set_hash_string(names, "Sports", 0);
    set_hash_string(names, "Games", 1);
    set_hash_string(names, "Q:A", 2);
  }
  ~categories() { free_hash_string(names); }
};

TEST(McatobjThesaurus, TermsLeadToTheirCategoryLists) {
  capture_errors errors;
  scratch_dir dir;
  categories c;
  // "ball" stands under Sports (0) and Games (1), "goal" under Sports only. Nobody is not in the
  // table and the fourth line has no colon, so neither adds a term; the escaped name leads "net"
  // to index 2.
  std::string path = dir.write("thes", "Sports:ball, goal\nGames:ball\nNobody:ball\nno colon\nQ__QB_COLON__A: net\n");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  // The length 18 counts the text without its terminating zero, so the loader reads exactly these
  // lines.
  FILE* f = fmemopen((void*)"CASE_STANDARD\nAa\n\n", 18, "r");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  ASSERT_TRUE(t && cs);
  // Both objects serve four builds, with matchers freed in between, so the test takes a reference
  // of its own on each and gives it up in the frees at its end.
  t->ref_count++;
  cs->ref_count++;
  mcatobj_thesaurus* th = build_mcatobj_thesaurus(path.c_str(), c.names, t, cs, nullptr);
  ASSERT_NE(th, nullptr);
  EXPECT_EQ(file_text(path + ".th3"), "ball,0\nball,1\ngoal,0\nnet,2\n");
  // The .th3 lines pair a term with a category, and .th4 folds them to one list number per term:
  // "ball" has {0, 1} as list 0, "goal" {0} as list 1, "net" {2} as list 2.
  EXPECT_EQ(file_text(path + ".th4"), "ball,0\ngoal,1\nnet,2\n");
  ASSERT_EQ(get_length_static_int_lists(th->lists, 0), 2u);
  EXPECT_EQ(get_static_int_lists(th->lists, 0, 0), 0u);
  EXPECT_EQ(get_static_int_lists(th->lists, 0, 1), 1u);
  EXPECT_EQ(get_length_static_int_lists(th->lists, 1), 1u);
  EXPECT_EQ(get_static_int_lists(th->lists, 2, 0), 2u);  // the last group is stored too

  EXPECT_NE(th->patterns, nullptr);
  free_mcatobj_thesaurus(th, 0);

  // Terms sharing one category list share its id.
  std::string shared = dir.write("shared", "Sports:goal,ball\n");
  th = build_mcatobj_thesaurus(shared.c_str(), c.names, t, cs, nullptr);
  ASSERT_NE(th, nullptr);
  EXPECT_EQ(file_text(shared + ".th4"), "ball,0\ngoal,0\n");
  free_mcatobj_thesaurus(th, 0);

  std::string none = dir.write("none", "Nobody:ball\n");
  // No term is left because Nobody is no category: the result is null without a message, which is
  // checked before the next call adds one.
  EXPECT_EQ(build_mcatobj_thesaurus(none.c_str(), c.names, t, cs, nullptr), nullptr);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(build_mcatobj_thesaurus(dir.file("absent").c_str(), c.names, t, cs, nullptr), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + dir.file("absent") + "."));
  free_tokenizer_o(t, 0);
  free_case_semantic(cs, 0);
}

TEST(McatobjQueries, FlagsAndTextsOfNamedCategories) {
  capture_errors errors;
  scratch_dir dir;
  categories c;
  mcatobj* m = new_mcatobj();
  m->rule_count = 3;
  load_queries_mcatobj(m, dir.write("q", "Sports:football OR soccer\nNobody:x\n\nQ__QB_COLON__A:net\n").c_str(),
                       c.names);
  ASSERT_TRUE(m->rule_flags && m->rule_flag_strings);
  EXPECT_EQ(m->rule_flags[0], 1);
  EXPECT_EQ(m->rule_flags[1], 0);
  EXPECT_EQ(m->rule_flags[2], 1);
  EXPECT_STREQ(get_d_strings(nullptr, m->rule_flag_strings, 0), "football OR soccer");
  EXPECT_STREQ(get_d_strings(nullptr, m->rule_flag_strings, 1), "");
  EXPECT_STREQ(get_d_strings(nullptr, m->rule_flag_strings, 2), "net");
  free_mcatobj(m, 0);

  // Only names that are no category still count as lines; an empty file gives nothing.
  m = new_mcatobj();
  m->rule_count = 3;
  load_queries_mcatobj(m, dir.write("e", "\n\n").c_str(), c.names);
  EXPECT_EQ(m->rule_flags, nullptr);
  load_queries_mcatobj(m, dir.write("n", "Nobody:x\n").c_str(), c.names);
  ASSERT_NE(m->rule_flags, nullptr);
  EXPECT_EQ(m->rule_flags[0], 0);
  // The flags asserted after this call are those of the previous one; a file that cannot be opened
  // does not take them away.
  load_queries_mcatobj(m, dir.file("absent").c_str(), c.names);
  EXPECT_NE(m->rule_flags, nullptr);
  free_mcatobj(m, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
