/*
 * Runs the synonym dictionary end to end on small dictionaries built in code. Each test builds a
 * plan, and the fixture makes a dictionary, a parser state and a workspace from it. Parsing leaves
 * the matched entry and its key and canonical parses in the state, and generation reads them from
 * there, so a question must be matched before equivalents are asked for. The tests cover path
 * choice by weight, mapping through a class, the EXACT text written from the equivalents, and
 * packed entries whose bytes are damaged.
 */
#include "search/qa/syndic/syndic.h"

#include <gtest/gtest.h>

#include <string>

#include "search/qa/syndic/syndic_test_util.h"
#include "search/qa/transform/transformation.h"
#include "test_support.h"

namespace {

struct fixture {
  // Members are initialized in this order: the error capture is in place before the dictionary is
  // built, and the directory exists before the initializer of d uses it.
  capture_errors errors;
  scratch_dir dir;
  syndic_dictionary* d;
  syndic_parser_state* s = new_syndic_parser_state();
  syndic_workspace* w = new_syndic_workspace();
  explicit fixture(const syndic_test::dictionary_plan& plan) : d(syndic_test::dictionary(dir, plan)) {}
  ~fixture() {
    free_syndic_parser_state(s, 0);
    free_syndic_workspace(w, 0);
    free_syndic_dictionary(d, 0);
  }
  // The matched entry, or -1; standard output in printed.
  int32_t parse(const char* question) {
    testing::internal::CaptureStdout();
    int32_t found = parse_question_syndic(s, question, d, w);
    fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
    return found ? (int32_t)s->matched : -1;
  }
  std::string printed;
};

TEST(Syndic, ConceptPathWinsOnlyWhenAKeyAcceptsIt) {
  {
    fixture f(syndic_test::birthplace());
    EXPECT_EQ(f.parse("where john smith born"), 0);  // 1000 + 2500 + 1000 beats 4 x 1000
    const char* parse = "SYNDIC_PARSE: 3 WORDS.\nwhere(where,0,1) PERSON(john smith,0,1) born(born,0,1) \n";
    EXPECT_EQ(f.printed, std::string(parse) + parse);  // key parse, then canonical parse
    EXPECT_EQ(f.parse("where mary born"), 0);
    // No key holds "is", and a path has to cover the whole question, so neither reading is
    // accepted. Finding nothing is not an error, as the empty error list below checks.
    EXPECT_EQ(f.parse("where is john smith born"), -1);
    EXPECT_EQ(f.parse(""), -1);
    EXPECT_TRUE(f.errors.empty());
  }
  {
    // Entry 0 now has the key "nowhere". The PERSON path still weighs 4500 against 4000 but spells
    // no key, so the lighter path of words wins.
    fixture f(syndic_test::birthplace(false));
    EXPECT_EQ(f.parse("where john smith born"), 3);
    EXPECT_EQ(f.printed,
              "SYNDIC_PARSE: 4 WORDS.\nwhere(where,0,1) john(john,0,1) smith(smith,0,1) born(born,0,1) \n"
              "SYNDIC_PARSE: 4 WORDS.\nwhere(where,0,1) john(john,0,1) smith(smith,0,1) born(born,0,1) \n");
  }
  {
    // A concept of weight 0 is not used.
    syndic_test::dictionary_plan plan = syndic_test::birthplace();
    plan.person_weight = 0;
    fixture f(plan);
    EXPECT_EQ(f.parse("where john smith born"), 3);
  }
}

TEST(Syndic, EqualWeightsResolveByPopOrder) {
  // 1000 + 2000 + 1000 equals 4 x 1000: the concept path reaches its final
  // state first in the breadth-first order and wins.
  syndic_test::dictionary_plan plan = syndic_test::birthplace();
  plan.person_weight = 2000;
  fixture f(plan);
  EXPECT_EQ(f.parse("where john smith born"), 0);
  // 1000 + 1999 + 1000 = 3999 is one below the four words. The weight is copied when a dictionary
  // is built, so changing the plan does not touch f.
  plan.person_weight = 1999;
  fixture g(plan);
  EXPECT_EQ(g.parse("where john smith born"), 3);
}

TEST(Syndic, EquivalentParsesOfTheClass) {
  fixture f(syndic_test::birthplace());
  ASSERT_EQ(f.parse("when john smith born"), 2);  // matched directly though never generated
  testing::internal::CaptureStdout();
  generate_equic_syndic(f.s, f.d, 1, f.w);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The matched entry lacks "where": the canonical parse has it optional.
  EXPECT_EQ(get_optional_syndic(f.s->canonical_parse, 0), 1);
  ASSERT_EQ(get_equivalent_count_syndic(f.s), 2u);  // entries 0 and 1; 2 is skipped
  EXPECT_EQ(f.s->generated, 1);
  ASSERT_EQ(f.errors.size(), 1u);  // the member past the entries
  EXPECT_EQ(f.errors[0], std::make_pair(0u, std::string("Dictionary inconsistency.")));

  f.errors.clear();
  ASSERT_EQ(f.parse("where john smith born"), 0);
  generate_equic_syndic(f.s, f.d, 1, f.w);
  ASSERT_EQ(get_equivalent_count_syndic(f.s), 2u);
  syndic_parse* p = new_syndic_parse();
  // Equivalent 1 is "birthplace of PERSON". Pair (0,0) hands the word "where" to "birthplace",
  // "of" has no canonical side and so is optional with no words, and pair (1,2) gives PERSON both
  // words of "john smith".
  ASSERT_EQ(copy_equivalent_syndic(p, f.s, 1), 1);
  compute_texts_syndic(p, f.d, f.w);
  ASSERT_EQ(p->element_count, 3u);
  EXPECT_STREQ(get_element_text_syndic(p, 0), "birthplace");
  EXPECT_STREQ(get_word_syndic(p, 0, 0), "where");
  EXPECT_EQ(get_optional_syndic(p, 1), 1);
  EXPECT_EQ(get_word_count_syndic(p, 1), 0u);
  EXPECT_EQ(get_word_count_syndic(p, 2), 2u);
  EXPECT_EQ(copy_equivalent_syndic(p, f.s, 2), 0);
  free_syndic_parse(p);

  // Each equivalent gives one row spelled with the question's words: "birthplace" appears as
  // "where", PERSON as john/smith, and the wordless "of" as (of,?). "born" has no place in the
  // second key and drops out.
  transformation_holder* h = new_transformation_holder();
  write_exact_transformation(h, f.s, f.d, f.w);
  EXPECT_STREQ(h->primary->buf,
               "EXACT[where/john/smith/born|where/(of,?)/john/smith]"
               "[s/<V:be>/is,are,am,were,was][s/<V:have>/has,had,have][s/CITY_/LOCATION_]");
  // The EXACT text reads back: two rows, then the three blocks.
  parsed_transformation* parsed = new_parsed_transformation();
  ASSERT_EQ(parse_transformation(parsed, h->primary->buf), 1);
  EXPECT_EQ(parsed->row_count, 2);
  EXPECT_EQ(parsed->substitution_count, 3);
  free_parsed_transformation(parsed);
  free_transformation_holder(h, 0);
}

TEST(Syndic, EntriesThatDoNotFitTheirBytesDoNotLoad) {
  fixture f(syndic_test::birthplace());
  syndic_entry* e = new_syndic_entry();
  EXPECT_EQ(load_entry_syndic(e, 0, f.d, f.w), 1);
  EXPECT_EQ(e->key_length, 3u);
  EXPECT_EQ(e->pair_count, 3u);
  EXPECT_STREQ(e->info->buf, "[TYPE:AFF],[X:Y]");
  EXPECT_EQ(load_entry_syndic(e, 4, f.d, f.w), 0);
  // Cut the bytes inside the last entry, then claim a huge key.
  uint64_t full = f.d->entry_bytes->len;
  // The last entry ends with its info bytes, so three bytes less leave its stated info length
  // running past the end.
  set_len_d_string(f.d->entry_bytes, full - 3);
  EXPECT_EQ(load_entry_syndic(e, 3, f.d, f.w), 0);
  set_len_d_string(f.d->entry_bytes, full);
  // Bytes 0 and 3 are the low and high bytes of the key length, which turns 3 into 0x7f0000ff,
  // over two billion ids.
  f.d->entry_bytes->buf[0] = (char)0xff;
  f.d->entry_bytes->buf[3] = (char)0x7f;
  EXPECT_EQ(load_entry_syndic(e, 0, f.d, f.w), 0);
  set_int_array(f.d->entry_offsets, 1, (int32_t)full + 100);
  EXPECT_EQ(load_entry_syndic(e, 1, f.d, f.w), 0);
  free_syndic_entry(e);
}

}  // namespace
