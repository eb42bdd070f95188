// Rule text generators through the entry slots, as an editing host calls them.
#include "categorize/categorizer/mcatobj_rulegen.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "extract/language_pkg/language_pkg_test_util.h"
#include "containers/hash/hash_string.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "unicode/unicode_db/unicode_props.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Calls the rule text generators, by numbered entry slot or directly, and compares the text they
// build, their result and the errors they report with tables of expected values. The tests move
// from pure text work (normalizing, term lists) to expansion with an in-memory language package,
// and then to the file-based operations that load package, context and thesaurus by path. In most
// tests one output string serves the whole table, so each row also proves that a call replaces
// what the previous one left. Errors go to a capture object that is created first in each test,
// and it must be cleared between calls whose messages are compared separately.
typedef int32_t (*normalize_fn)(d_string*, const char*);
typedef int32_t (*term_list_fn)(d_string*, const char*, language_pkg*, language_pkg_workspace*,
                                language_pkg_context*, thesaurus*, int32_t, int32_t);

// Blanks and line breaks outside quotes disappear, an empty quoted argument is dropped with its
// comma, and a line feed inside quotes turns into one blank. An escaped quote does not end its
// string.
TEST(mcatobj_rulegen, normalizes_typed_rules_and_term_lists) {
  capture_errors errors;
  const struct {
    const char* text;
    // 1 when some text remains, 0 when the input is empty or only white space; the output is then
    // empty as well.
    int32_t result;
    const char* out;
  } cases[] = {
      {"  (OR, \"a b\",\n \"c\" )", 1, "(OR,\"a b\",\"c\")"},
      {"(OR,\"a\",\"\")", 1, "(OR,\"a\")"},
      {"(AND,\"x\ny\",\"q\\\" r\")", 1, "(AND,\"x y\",\"q\\\" r\")"},
      {"(ORDDIST_5, \"a\", \"b\")", 1, "(ORDDIST_5,\"a\",\"b\")"},
      // Not a rule expression: a term list, its lines joined by single line feeds.
      {"(MAXOC_2, \"a\")", 1, "(MAXOC_2, \"a\")"},
      {"a\n\n  b\r\n\r\nc\n\n", 1, "a\nb\nc"},
      {"  one two ", 1, "one two "},
      {" \n\t \r\n", 0, ""},
      {"", 0, ""},
  };
  d_string_holder out(4);
  for (const auto& c : cases) {
    EXPECT_EQ(slot_fn<normalize_fn>(742)(out.s, c.text), c.result) << c.text;
    EXPECT_EQ(out.text(), c.out) << c.text;
  }
  EXPECT_TRUE(errors.empty());
}

// The start of a line decides where its term goes: "+v" becomes a direct argument of the AND,
// "--b" goes under NOT, and plain lines are gathered in the MIN group. Text whose first character
// opens a rule is returned as it is, but the same text after a line break counts as one term and
// gets wrapped. Empty input still succeeds and gives "(OR)".
TEST(mcatobj_rulegen, term_lists_become_rules) {
  capture_errors errors;
  const struct {
    const char* text;
    // Percentage of the plain terms that must match. Four terms at 50 give MIN_2 and two terms at
    // 100 give MIN_2; a single term at 50 still gives MIN_1, not zero.
    int32_t ratio;
    const char* rule;
  } cases[] = {
      {"+v\nw\nx\ny\nz", 50, "(AND,\"v\",(OR,(MIN_2,\"w\",\"x\",\"y\",\"z\")))"},
      // Ratio 0 divides by 10.
      {"+v\nw\nx\ny\nz", 0, "(AND,\"v\",(OR,(MIN_1,\"w\",\"x\",\"y\",\"z\")))"},
      {"", 50, "(OR)"},
      {"\n\n", 50, "(OR)"},
      {"(AND,\"a\",\"b\")", 50, "(AND,\"a\",\"b\")"},
      {"\r\n(AND,\"a\",\"b\")", 50, "(OR,(MIN_1,(AND,\"a\",\"b\")))"},
      {"a!\n--b\nc~", 100, "(AND,(NOT,\"b\"),(OR,(MIN_2,\"a\",\"c\")))"},
  };
  d_string_holder out(4);
  for (const auto& c : cases) {
    // With no package and no thesaurus the markers have nothing to expand to, so "a!" and "c~"
    // lose their last character and stand as "a" and "c".
    EXPECT_EQ(slot_fn<term_list_fn>(740)(out.s, c.text, nullptr, nullptr, nullptr, nullptr, 0, c.ratio), 1) << c.text;
    EXPECT_EQ(out.text(), c.rule) << c.text;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(mcatobj_rulegen, term_lists_expand_marked_words_with_the_package) {
  capture_errors errors;
  language_pkg* p = new_language_pkg();
  p->analysis = langpkg_test::analysis();
  p->generation = langpkg_test::generation();
  p->cases = langpkg_test::cases();
  // Counts the package as one more holder of the case table, because the package that points to it
  // is freed at the end of the test.
  p->cases->ref_count++;
  p->language = 2;
  set_tag_classes_language_pkg(p, "Nouns");
  language_pkg_workspace* w = new_language_pkg_workspace(p);
  const struct {
    const char* text;
    // With 1, "*car" comes out in both forms although it carries no '@', while "+car" and "car!"
    // stay as written.
    int32_t default_stemming;
    // A lone expanded line is its own OR of forms with no MIN around it. Beside another line the
    // expansion becomes one member of the MIN group, so "red car" and "red cars" together count
    // once towards MIN_2.
    const char* rule;
  } cases[] = {
      {"red car@", 0, "(OR,\"red car\",\"red cars\")"},
      {"red car@\nboat!", 0, "(OR,(MIN_2,(OR,\"red car\",\"red cars\"),\"boat\"))"},
      {"+car\n*car", 1, "(AND,\"car\",(OR,(MIN_1,(OR,\"car\",\"cars\"))))"},
      {"car!", 1, "(OR,(MIN_1,\"car\"))"},
      // A word with fewer than two forms stands as written.
      {"zebra@", 0, "(OR,(MIN_1,\"zebra\"))"},
  };
  d_string_holder out(4);
  for (const auto& c : cases) {
    EXPECT_EQ(make_rule_term_list(out.s, c.text, p, w, nullptr, nullptr, c.default_stemming, 100), 1) << c.text;
    EXPECT_EQ(out.text(), c.rule) << c.text;
  }
  // The workspace goes first, since releasing it still needs the package it was made from.
  free_language_pkg_workspace(w, p);
  free_language_pkg(p, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

typedef int32_t (*from_files_fn)(d_string*, const char*, const char*, const char*, const char*, int32_t, int32_t);

// A missing package path and a missing context path give the same stemming message. The checks do
// not stop at the first gap: the second row lacks context and thesaurus and gets both messages. A
// package that cannot be opened gives the low-level message first and the caller's after it.
TEST(mcatobj_rulegen, term_lists_from_files_check_their_resources) {
  capture_errors errors;
  const struct {
    const char *package, *context, *thesaurus;
    std::vector<std::string> messages;
  } cases[] = {
      {nullptr, "c", "t", {"Stemming data not defined."}},
      {"p", nullptr, nullptr, {"Stemming data not defined.", "Thesaurus not defined."}},
      {"p", "c", nullptr, {"Thesaurus not defined."}},
      {"/nonexistent/pkg", "c", "t", {"/nonexistent/pkg: cannot open file", "Unable to open stemming data."}},
  };
  d_string_holder out(4);
  for (const auto& c : cases) {
    // The log is shared by all rows, so it is emptied to keep the messages of one row out of the
    // next comparison.
    errors.clear();
    EXPECT_EQ(slot_fn<from_files_fn>(741)(out.s, "a", c.package, c.context, c.thesaurus, 0, 50), 0);
    std::vector<std::string> got;
    // Keeps the text of each message in order of arrival and drops the number stored with it.
    for (size_t i = 0; i < errors.size(); i++) got.push_back(errors[i].second);
    EXPECT_EQ(got, c.messages);
  }
}

}  // namespace

namespace {

typedef int32_t (*expand_marked_fn)(d_string*, const char*, hash_string*, ptr_array*, ptr_array*, ptr_array*,
                                    object_pool*, int32_t, int32_t, language_pkg*, language_pkg_context*,
                                    language_pkg_workspace*, const unicode_props*);

TEST(mcatobj_rulegen, marked_terms_become_their_forms) {
  capture_errors errors;
  language_pkg* p = new_language_pkg();
  p->analysis = langpkg_test::analysis();
  p->generation = langpkg_test::generation();
  p->cases = langpkg_test::cases();
  p->cases->ref_count++;
  p->language = 2;
  set_tag_classes_language_pkg(p, "Nouns");
  language_pkg_workspace* w = new_language_pkg_workspace(p);
  language_pkg_context* ctx = new_language_pkg_context();
  hash_string* codes = new_hash_string(11, 0);
  // The code table turns "en" into index 0, and the package, context and workspace arrays are
  // parallel: entry 0 of each belongs to that language.
  set_hash_string(codes, "en", 0);
  ptr_array* packages = new_ptr_array(2);
  ptr_array* contexts = new_ptr_array(2);
  ptr_array* workspaces = new_ptr_array(2);
  set_ptr_array(packages, 0, p);
  set_ptr_array(contexts, 0, ctx);
  set_ptr_array(workspaces, 0, w);

  const struct {
    const char* rule;
    // With 1 an unmarked "car" is left alone. With 0 it is expanded, and even "x", which has a
    // single form, is wrapped as (OR,"x").
    int32_t marked_only;
    // Whether the default package, context and workspace are passed; they are given or left null
    // together.
    bool with_default;
    // Each form repeats what surrounded the word, such as the field name in front and the suffix
    // behind, and follows the capitals of the original: "Car" gives "Cars", "CAR" gives "CARS".
    const char* out;
  } cases[] = {
      {"(AND,\"car@N:en\")", 1, false, "(AND,(OR,\"car\",\"cars\"))"},
      {"(AND,_title:\"red car@\")", 1, false, "(AND,(OR,_title:\"red car\",_title:\"red cars\"))"},
      {"(AND,\"Car@_C\",\"CAR@_C\")", 1, false, "(AND,(OR,\"Car_C\",\"Cars_C\"),(OR,\"CAR_C\",\"CARS_C\"))"},
      // Unmarked terms: expanded unless only marked ones are asked for.
      {"(AND,\"car\",\"x\")", 0, true, "(AND,(OR,\"car\",\"cars\"),(OR,\"x\"))"},
      {"(AND,\"car\",\"x\")", 1, true, "(AND,\"car\",\"x\")"},
      // An unknown code takes the default package, else the "en" one.
      {"(OR,\"car@:fr\")", 1, true, "(OR,(OR,\"car\",\"cars\"))"},
      {"(OR,\"car@:fr\")", 1, false, "(OR,(OR,\"car\",\"cars\"))"},
      // Flag fields and fields written with "=" are copied as written.
      {"(AND,_flag:1,_lang=\"en\",\"@car\")", 0, true, "(AND,_flag:1,_lang=\"en\",\"@car\")"},
      {"(AND,\"car@x\")", 1, true, "(AND,\"car@x\")"},
      // The suffix goes with every form, up to the colon that ends it.
      {"(AND,\"car@\":w2:,\"b\")", 1, true, "(AND,(OR,\"car\":w2,\"cars\":w2):,\"b\")"},
      // A marked term that reaches the end of the text.
      {"\"car@", 1, true, "(OR,\"car\",\"cars\")"},
  };
  d_string_holder out(4);
  for (const auto& c : cases) {
    EXPECT_EQ(slot_fn<expand_marked_fn>(1514)(out.s, c.rule, codes, packages, contexts, workspaces, nullptr,
                                              c.marked_only, 0, c.with_default ? p : nullptr,
                                              c.with_default ? ctx : nullptr, c.with_default ? w : nullptr, nullptr),
              1)
        << c.rule;
    EXPECT_EQ(out.text(), c.out) << c.rule;
  }
  // With a 16-bit case table the table's classes and conversions decide.
  unicode_props props{};
  props.category = new_d_string_array(128);
  // The case tables are bare pointers without a length, so they get the full number of entries;
  // characters other than the ASCII letters keep 0.
  std::vector<uint16_t> upper(UNICODE_PROPS_ENTRIES, 0), lower(UNICODE_PROPS_ENTRIES, 0);
  // Upper and lower case letters lie 32 apart in ASCII, so 'a' (97) maps to 'A' (65). Each table
  // is filled in one direction only: upper for small letters, lower for capitals.
  for (uint32_t ch = 'a'; ch <= 'z'; ch++) {
    set_d_string_array(props.category, ch, "Ll");
    set_d_string_array(props.category, ch - 32, "Lu");
    upper[ch] = (uint16_t)(ch - 32);
    lower[ch - 32] = (uint16_t)ch;
  }
  // The table borrows the vectors' memory, so both vectors have to outlive the calls below.
  props.upper = upper.data();
  props.lower = lower.data();
  const struct {
    const char* rule;
    // Mixed case such as "cAr" is brought to a leading capital, "Car" and "Cars", while words
    // wholly in capitals or small letters keep their style.
    const char* out;
  } case_cases[] = {
      {"(AND,\"cAr@_C\")", "(AND,(OR,\"Car_C\",\"Cars_C\"))"},
      {"(AND,\"CAR@_C\")", "(AND,(OR,\"CAR_C\",\"CARS_C\"))"},
      {"(AND,\"car@_C\")", "(AND,(OR,\"car_C\",\"cars_C\"))"},
  };
  for (const auto& c : case_cases) {
    // No default package is passed and the terms name no code, so the forms come from the "en"
    // entry.
    expand_marked_terms_rule(out.s, c.rule, codes, packages, contexts, workspaces, nullptr, 1, 0, nullptr, nullptr,
                             nullptr, &props);
    EXPECT_EQ(out.text(), c.out) << c.rule;
  }
  // Frees the class names alone, because the two conversion tables belong to the vectors.
  free_d_string_array(props.category, 0);
  // Without any package a marked term is written back without its marker.
  expand_marked_terms_rule(out.s, "(AND,\"car@N_Q\")", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                           nullptr, nullptr, nullptr);
  EXPECT_EQ(out.text(), "(AND,\"car_Q\")");
  // The arrays merely point at the package, context and workspace, which are released by their own
  // calls below, the workspace again before its package.
  free_array(packages);
  free_array(contexts);
  free_array(workspaces);
  free_hash_string(codes);
  free_language_pkg_context(ctx, 0);
  free_language_pkg_workspace(w, p);
  free_language_pkg(p, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

typedef void (*build_fn)(const char*, const char*, const char*, const char*, const char*, int32_t);

// A thesaurus that cannot be loaded stops both file-based operations, releasing
// the package and context they loaded.
TEST(mcatobj_rulegen, loaded_resources_are_released_when_the_thesaurus_fails) {
  capture_errors errors;
  scratch_dir dir;
  std::string package = dir.file("pkg.bin"), context = dir.file("missing.ctx"), thes = dir.file("missing.th");
  std::vector<uint8_t> bytes = langpkg_test::full_package_file();
  write_file_text(package, std::string(bytes.begin(), bytes.end()));
  // The missing context is reported but does not stop the work, as the thesaurus messages after it
  // show; the thesaurus failure does.
  const std::vector<std::string> expected = {context + ": cannot open file", "I can't open " + thes + ".",
                                             "Unable to open thesaurus."};
  d_string_holder out(4);
  EXPECT_EQ(make_rule_term_list_from_files(out.s, "a", package.c_str(), context.c_str(), thes.c_str(), 0, 50), 0);
  std::vector<std::string> got;
  for (size_t i = 0; i < errors.size(); i++) got.push_back(errors[i].second);
  EXPECT_EQ(got, expected);
  errors.clear();
  got.clear();
  // The input file does not exist either, yet no message about it is expected: the resources are
  // loaded before the input is opened.
  slot_fn<build_fn>(762)(dir.file("out.txt").c_str(), dir.file("in.txt").c_str(), package.c_str(), context.c_str(),
                         thes.c_str(), 0);
  for (size_t i = 0; i < errors.size(); i++) got.push_back(errors[i].second);
  EXPECT_EQ(got, expected);
}

// With a thesaurus, a word marked '~' stands for its synonyms, each a term of its own.
TEST(mcatobj_rulegen, marked_words_take_their_synonyms_from_the_thesaurus) {
  capture_errors errors;
  scratch_dir dir;
  std::string package = dir.file("pkg.bin"), context = dir.file("missing.ctx");
  std::vector<uint8_t> bytes = langpkg_test::full_package_file();
  write_file_text(package, std::string(bytes.begin(), bytes.end()));
  thesaurus_kit::plain_form plain;
  // Gives "auto" two synonyms and "van" one, to cover both the expanded and the unchanged case.
  plain.entries = {{"auto", "auto|car,automobile;"}, {"van", "van|lorry;"}};
  std::vector<uint8_t> file = plain.file();
  std::string thes = dir.write("t.th", std::string(file.begin(), file.end()));
  d_string_holder out(4);
  // The synonyms count separately: two for "auto" plus "van" itself make three terms, and ratio
  // 100 of three gives MIN_3. The missing context file does not prevent success.
  EXPECT_EQ(make_rule_term_list_from_files(out.s, "auto~\nvan~", package.c_str(), context.c_str(), thes.c_str(), 0,
                                           100),
            1);
  // Each synonym term is the head (empty here), a blank and the synonym; a word
  // with one synonym stands as written.
  EXPECT_EQ(out.text(), "(OR,(MIN_3,\" car\",\" automobile\",\"van\"))");
  // The category-file build over the same thesaurus: a rules file with the synonyms.
  std::string in = dir.write("in.txt", "Category:Cars\nRatio:50\nauto~\nEndcategory\n");
  std::string rules = dir.file("rules.txt");
  slot_fn<build_fn>(762)(rules.c_str(), in.c_str(), package.c_str(), context.c_str(), thes.c_str(), 0);
  EXPECT_EQ(file_text(rules), "0:Cars:(OR,(MIN_1,\" car\",\" automobile\"))\n");
  // An input file that cannot be read is reported once the resources are loaded.
  errors.clear();
  std::string missing = dir.file("none.txt");
  slot_fn<build_fn>(762)(rules.c_str(), missing.c_str(), package.c_str(), context.c_str(), thes.c_str(), 0);
  // The first message is about the missing context file, as in the test above; the second is about
  // the input. The assertion ends the test before the second is read if it is not there.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(0u, "Unable to open " + missing + "."));
}

}  // namespace
