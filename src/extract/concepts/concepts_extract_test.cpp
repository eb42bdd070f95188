#include "extract/concepts/concepts_extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "containers/static_hash/static_hash_string.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_term_test_util.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "entry_fixture.h"
#include "termlookup/classifier/term_test_util.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "extract/concepts/concepts_tag.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "categorize/categorizer/mcatobj_test_parts.h"
#include "categorize/rule_match/mcatrules_build.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_result.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using concepts_test::term_set;

// A phrase matcher over the lines ("a/b,info"): word tokens, case folding.
clmatcher* phrase_matcher(const scratch_dir& dir, const std::vector<std::string>& lines) {
  classifier* terms = term_test::build(dir, lines, 1);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  FILE* f = stream_with_text("CASE_STANDARD\nAa\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  if (!terms || !t || !cs) return nullptr;
  return new_clmatcher(t, terms, cs);
}

struct extract_fixture : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  concepts* set = term_set(dir, {"animal", "city"}, {"cat,0", "NYC,1"});
  concepts_result* result = new_concepts_result(set);
  concepts_context* context = new_concepts_context();
  concepts_workspace* workspace = new_concepts_workspace();
  ~extract_fixture() override {
    free_concepts_result(result, 0);
    free_concepts_context(context, 0);
    free_concepts_workspace(workspace, 0);
    free_concepts(set, 0);
  }
  // "type:text:start-end" per result, in result order.
  std::vector<std::string> listing() {
    std::vector<std::string> out;
    d_string_holder type, text;
    for (uint32_t i = 0; i < get_nb_results_concepts_result(result); i++) {
      uint32_t s = 0, e = 0;
      get_type_concepts_result(type.s, i, set, result);
      get_string_concepts_result(text.s, i, result);
      get_position_concepts_result(&s, &e, i, result);
      out.push_back(std::string(type.s->buf) + ":" + text.s->buf + ":" + std::to_string(s) + "-" +
                    std::to_string(e));
    }
    return out;
  }
};

TEST_F(extract_fixture, FindsConceptsAtTheirPositions) {
  EXPECT_EQ(extract_concepts(result, "the cat sat", set, context, workspace), 1u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"animal:cat:4-6"}));
  EXPECT_EQ(extract_concepts(result, "NYC and a cat", set, context, workspace), 2u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"city:NYC:0-2", "animal:cat:10-12"}));
  // Without a set nothing is touched.
  EXPECT_EQ(extract_concepts(result, "the cat", nullptr, context, workspace), 0u);
  EXPECT_EQ(get_nb_results_concepts_result(result), 2u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(extract_fixture, SynonymsAndRewrites) {
  set->synonym_matcher = phrase_matcher(dir, {"big/apple,NYC"});
  ASSERT_NE(set->synonym_matcher, nullptr);
  set_keep_replaced_texts_concepts_context(context, 1);
  EXPECT_EQ(extract_concepts(result, "the big apple pie", set, context, workspace), 1u);
  EXPECT_STREQ(get_replaced_text_concepts_result(result), "the NYC pie");
  EXPECT_EQ(listing(), (std::vector<std::string>{"city:NYC:4-6"}));
  const char* kept = get_replaced_text_of_concepts_result(result, 0);
  EXPECT_STREQ(kept ? kept : "(none)", "big apple");
  // A next text without a replacement leaves no replaced text behind.
  EXPECT_EQ(extract_concepts(result, "a cat", set, context, workspace), 1u);
  EXPECT_EQ(result->replaced_text->len, 0u);

  // A rewrite to a longer word: the remapped span covers the input word.
  context->rewrite_matcher = phrase_matcher(dir, {"kitty,cat"});
  ASSERT_NE(context->rewrite_matcher, nullptr);
  EXPECT_EQ(extract_concepts(result, "a kitty here", set, context, workspace), 1u);
  EXPECT_EQ(result->remapped, 1);
  EXPECT_EQ(get_int_array(result->remapped_spans, 0), 2);
  EXPECT_EQ(get_int_array(result->remapped_spans, 1), 6);
  free_clmatcher(context->rewrite_matcher, 0);
  context->rewrite_matcher = nullptr;
  EXPECT_TRUE(errors.empty());
}

int32_t condition_answer(d_string* out, const char*, const char*, const char*, int32_t, uint32_t, uint32_t,
                         const char*, void* user_data) {
  set_d_string(out, "ok");
  return *(int32_t*)user_data;
}

TEST_F(extract_fixture, ConditionalConcepts) {
  concepts* conditional = term_set(dir, {"animal", "city"}, {"cat,0", "dog,0:__COND:x"});
  d_string_holder info;
  struct condition_case {
    bool callback;
    int32_t answer;
    uint32_t count;
    const char* info;
  };
  for (condition_case k : {condition_case{true, 1, 2, "ok"}, {true, 0, 1, ""}, {false, 0, 2, "__COND:x"}}) {
    int32_t answer = k.answer;
    set_user_data_concepts_context(context, &answer);
    set_condition_callback_concepts_context(context, k.callback ? condition_answer : nullptr);
    EXPECT_EQ(extract_concepts(result, "a cat and a dog", conditional, context, workspace), k.count);
    if (k.count == 2) {
      get_info_concepts_result(info.s, 1, result);
      EXPECT_EQ(info.text(), k.info);
    }
  }
  free_concepts(conditional, 0);
}

TEST_F(extract_fixture, XmlInputKeepsOffsets) {
  set_format_concepts_context(context, "xml");
  add_element_concepts_context(context, "b");
  EXPECT_EQ(extract_concepts(result, "<a>cat</a><b>NYC</b>", set, context, workspace), 1u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"city:NYC:13-15"}));
}

TEST_F(extract_fixture, RelevancyOrdersAndFilters) {
  const char* text = "NYC cat cat cat";
  set_relevancy_method_concepts_context(context, 1);
  set_sort_by_relevancy_concepts_context(context, 0);
  EXPECT_EQ(extract_concepts(result, text, set, context, workspace), 4u);
  EXPECT_EQ(get_by_relevancy_concepts_result(result), 0);
  EXPECT_EQ(listing()[0], "city:NYC:0-2");

  set_sort_by_relevancy_concepts_context(context, 1);
  EXPECT_EQ(extract_concepts(result, text, set, context, workspace), 4u);
  EXPECT_EQ(get_by_relevancy_concepts_result(result), 1);
  std::vector<std::string> got = listing();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3], "city:NYC:0-2");
  for (uint32_t i = 1; i < 4; i++)
    EXPECT_GE(get_relevancy_concepts_result(i - 1, result), get_relevancy_concepts_result(i, result));

  // Only relevant entries stay, in either order; the count is nb_results.
  set_threshold_concepts_context(context, "city", 2.0f);
  set_keep_relevant_concepts_context(context, 1);
  for (int32_t sort : {1, 0}) {
    set_sort_by_relevancy_concepts_context(context, sort);
    uint32_t n = extract_concepts(result, text, set, context, workspace);
    EXPECT_EQ(n, get_nb_results_concepts_result(result));
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(is_relevant_concepts_result(i, result), 1) << sort;
  }
}

TEST_F(extract_fixture, EntryTableRunAndFileTagging) {
  using extract_fn = uint32_t (*)(concepts_result*, const char*, concepts*, concepts_context*, concepts_workspace*);
  using file_fn = uint32_t (*)(concepts_result*, d_string*, const char*, concepts*, concepts_context*,
                               concepts_workspace*);
  EXPECT_EQ(slot_fn<extract_fn>(215)(result, "the cat sat", set, context, workspace), 1u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"animal:cat:4-6"}));

  d_string_holder out;
  std::string missing = dir.path + "/none.txt";
  EXPECT_EQ(slot_fn<file_fn>(213)(result, out.s, missing.c_str(), set, context, workspace), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open file"));

  std::string path = dir.write("doc.txt", "the cat sat");
  EXPECT_EQ(slot_fn<file_fn>(213)(result, out.s, path.c_str(), set, context, workspace), 1u);
  EXPECT_EQ(out.text(), "\n<animal>cat</animal>\nthe <animal>cat</animal> sat");
  EXPECT_EQ(get_nb_results_concepts_result(result), 1u);
  // Without a set the result is emptied, not tagged again.
  EXPECT_EQ(extract_file_concepts(result, out.s, path.c_str(), nullptr, context, workspace), 0u);
  EXPECT_EQ(get_nb_results_concepts_result(result), 0u);
}

TEST_F(extract_fixture, InlineTagging) {
  struct tag_case {
    const char* format;
    const char* text;
    const char* want;
  };
  const tag_case cases[] = {
      // A second occurrence of a value stays untagged; the header lists it once.
      {"text", "cat and cat", "\n<animal>cat</animal>\n<animal>cat</animal> and cat"},
      {"html", "<html><p>cat</p></html>", "<html>\n<animal>cat</animal>\n<p><animal>cat</animal></p></html>"},
      {"xml", "<?xml v?>\n<r>a cat</r>", "<?xml v?>\n<r>\n<animal>cat</animal>\na <animal>cat</animal></r>"},
      {"html", "x>cat", "\n<animal>cat</animal>\nx><animal>cat</animal>"},
      {"text", "the cat's NYC'x", "\n<animal>cat</animal>\n<city>NYC</city>\nthe <animal>cat's</animal> <city>NYC'</city>x"},
  };
  d_string_holder out;
  for (const tag_case& k : cases) {
    SCOPED_TRACE(k.text);
    set_format_concepts_context(context, k.format);
    set_sort_by_relevancy_concepts_context(context, 0);
    extract_concepts(result, k.text, set, context, workspace);
    text_process_concepts_result(out.s, k.text, set, context, workspace, result);
    EXPECT_EQ(out.text(), k.want);
  }
  EXPECT_TRUE(errors.empty());

  // No header concept: an empty header block, the line break still written;
  // tagging restricted to listed concepts without groups tags nothing here.
  set_format_concepts_context(context, "text");
  reset_header_concepts_context(context, 0);
  extract_concepts(result, "a cat", set, context, workspace);
  text_process_concepts_result(out.s, "a cat", set, context, workspace, result);
  EXPECT_EQ(out.text(), "\na <animal>cat</animal>");
  context->tag_everywhere = 0;
  text_process_concepts_result(out.s, "a cat", set, context, workspace, result);
  EXPECT_EQ(out.text(), "\na cat");
  context->tag_everywhere = 1;
  reset_header_concepts_context(context, 1);

  // Overlapping results: the second is copied from the first one's end only.
  concepts* overlapping = term_set(dir, {"animal", "city"}, {"big/cat,0", "cat,1"});
  set_match_type_concepts_context(context, 0);
  ASSERT_EQ(extract_concepts(result, "a big cat!", overlapping, context, workspace), 2u);
  text_process_concepts_result(out.s, "a big cat!", overlapping, context, workspace, result);
  EXPECT_EQ(out.text(), "\n<animal>big cat</animal>\n<city>cat</city>\na <animal>big cat</animal>!");
  free_concepts(overlapping, 0);
  set_match_type_concepts_context(context, 1);

  // A profile name feeds three tags; the shorter ones get the info up to its second "|".
  concepts* profile = term_set(dir, {"kpl_per_pol"}, {"x,0:|a|b|c"});
  ASSERT_EQ(extract_concepts(result, "x", profile, context, workspace), 1u);
  EXPECT_EQ(text_process_concepts_result(out.s, "x", profile, context, workspace, result), 3u);
  EXPECT_EQ(out.text(),
            "\n<kpl_per_pol>|a|b|c</kpl_per_pol>\n<kpl_per>|a</kpl_per>\n<kpl_per_all>|a</kpl_per_all>\n"
            "<kpl_per_pol>x</kpl_per_pol>");
  free_concepts(profile, 0);

  // A result order by relevancy is reported and the text still tagged in place.
  set_format_concepts_context(context, "text");
  set_relevancy_method_concepts_context(context, 1);
  set_sort_by_relevancy_concepts_context(context, 1);
  extract_concepts(result, "NYC cat cat", set, context, workspace);
  ASSERT_EQ(get_by_relevancy_concepts_result(result), 1);
  text_process_concepts_result(out.s, "NYC cat cat", set, context, workspace, result);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(out.text(), "\n<city>NYC</city>\n<animal>cat</animal>\n<city>NYC</city> <animal>cat</animal> cat");
  EXPECT_EQ(listing()[0].substr(0, 6), "animal");  // the relevancy order is given back
}

TEST_F(extract_fixture, MissingConceptsReport) {
  using report_fn = uint32_t (*)(FILE*, const char*, concepts*, concepts*, concepts_context*, concepts_workspace*,
                                 concepts_result*, concepts_result*, hash_string*, int32_t);
  concepts* other = term_set(dir, {"animal", "city"}, {"big/dog,0", "NYC,1", "a/b,0"});
  concepts_result* other_result = new_concepts_result(other);
  struct report_case {
    int32_t d;
    const char* want;
  };
  // Blanks in the matched text become "/", a comma the two characters "\c".
  for (report_case k :
       {report_case{2, "animal:big\\c/dog,\n"}, {1, "animal:big\\c/dog,\nanimal:a/b,\n"}, {3, ""}}) {
    FILE* sink = tmpfile();
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(slot_fn<report_fn>(202)(sink, "NYC cat big, dog a b big, dog", set, other, context, workspace, result,
                                      other_result, nullptr, k.d),
              1u);
    std::vector<uint8_t> bytes = stream_contents(sink);
    fclose(sink);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), k.want) << k.d;
  }
  free_concepts_result(other_result, 0);
  free_concepts(other, 0);
}

}  // namespace

namespace {

// Rule matching is started for the life of a test (counted).
struct mcat_started {
  mcat_started() { init_mcat(); }
  ~mcat_started() { release_mcat(); }
};

// A categorizer over rules compiled from config, rule i for category i, rule
// i's value values[i] when given; its rule set links to set when one is given.
mcatobj* categorizer(const scratch_dir& dir, const std::string& config, concepts* set = nullptr,
                     const std::vector<uint32_t>& values = {}) {
  mcatrules* r = mcat_test::compile(dir, config, set);
  if (!r) return nullptr;
  std::vector<std::pair<int32_t, std::string>> names;
  uint32_t lines = 0;
  for (char c : config) lines += c == '\n';
  for (uint32_t i = 0; i < lines; i++) names.emplace_back((int32_t)i, "R" + std::to_string(i));
  for (uint32_t i = 0; i < values.size() && i < r->rule_count; i++) r->rule_trailers[i] = values[i];
  mcatobj* m = mcat_test::assemble(r, names);
  r->refcount--;
  return m;
}

TEST_F(extract_fixture, ConceptCategorizerTermsBecomeMatches) {
  mcat_started started;
  // Term value 1 is the concept "city"; its metadata text is the match's info.
  set->concept_categorizer = categorizer(dir, "R0:(OR,\"ball\":1:round:,\"goal\")\n");
  ASSERT_NE(set->concept_categorizer, nullptr);
  EXPECT_EQ(extract_concepts(result, "the ball and a cat", set, context, workspace), 2u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"city:ball:4-7", "animal:cat:15-17"}));
  d_string_holder info;
  get_info_concepts_result(info.s, 0, result);
  EXPECT_EQ(info.text(), "round");
  // A matched term without a value adds nothing.
  EXPECT_EQ(extract_concepts(result, "a goal", set, context, workspace), 0u);
  for (auto& x : capture_errors::log()) printf("ERR %u %s", x.first, x.second.c_str());
}

TEST_F(extract_fixture, RelationRuleArgumentsAndSpan) {
  mcat_started started;
  // Concept 2 is the relation; of the rule's three positions the middle one
  // carries no term value and is no argument, but the span runs over both others.
  concepts* s = term_set(dir, {"animal", "city", "likes"}, {"cat,0", "NYC,1"});
  s->relation_categorizer =
      categorizer(dir, "R0:(AND,\"john\":0:A:,\"likes\":100000000:,\"mary\":0:B:)\n", nullptr, {2});
  ASSERT_NE(s->relation_categorizer, nullptr);
  concepts_result* r = new_concepts_result(s);
  EXPECT_EQ(extract_concepts(r, "so john likes mary", s, context, workspace), 1u);
  EXPECT_EQ(r->nb_relations, 1u);
  EXPECT_EQ(r->nb_args, 2u);
  uint32_t start = 0, end = 0;
  get_position_concepts_result(&start, &end, 0, r);
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(end, 17u);
  EXPECT_EQ(get_int_array(r->relation_nb_args, 0), 2);
  // Each argument keeps its own span, term value and info.
  const int32_t spans[] = {3, 6, 14, 17};
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(get_int_array(r->arg_byte_spans, i), spans[i]);
  EXPECT_EQ(get_int_array(r->arg_terms, 1), 0);
  EXPECT_STREQ(r->arg_infos->buf + get_int_array(r->arg_info_offsets, 1), "B");
  // The variant without relations leaves the relation categorizer out.
  EXPECT_EQ(extract_concepts_without_relations(r, "so john likes mary", s, context, workspace), 0u);
  EXPECT_EQ(r->nb_relations, 0u);
  free_concepts_result(r, 0);
  free_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// A relation categorizer whose terms refer to concepts of its own set, in
// two fields: three links (the rule set's and each field's) point back at the set.
concepts* linked_set(const scratch_dir& dir) {
  concepts* s = term_set(dir, {"animal", "city", "likes"}, {"cat,0", "NYC,1"});
  s->relation_categorizer = categorizer(
      dir, "R0:(AND,\"[animal]_Q\":0:A:,\"mary\":0:B:)\nR1:(AND,_x:\"[city]_Q\")\n", s, {2, 100000000});
  s->link_refs = s->ref_count - 1;
  return s;
}

TEST_F(extract_fixture, RelationCategorizerLinkingBackToItsSet) {
  mcat_started started;
  concepts* s = linked_set(dir);
  ASSERT_NE(s->relation_categorizer, nullptr);
  ASSERT_EQ(s->link_refs, 3u);
  // The link extracts "cat" without relations, so the run ends; the relation
  // spans the concept's match and "mary" and outranks the match inside it.
  concepts_result* r = new_concepts_result(s);
  EXPECT_EQ(extract_concepts(r, "the cat likes mary", s, context, workspace), 1u);
  ASSERT_EQ(r->nb_relations, 1u);
  EXPECT_EQ(get_int_array(r->relation_nb_args, 0), 2);
  d_string_holder type;
  get_type_concepts_result(type.s, 0, s, r);
  EXPECT_EQ(type.text(), "likes");
  uint32_t start = 0, end = 0;
  get_position_concepts_result(&start, &end, 0, r);
  EXPECT_EQ(start, 4u);
  EXPECT_EQ(end, 17u);
  free_concepts_result(r, 0);
  free_concepts(s, 0);  // ASan reports a leak if the links kept it alive
  EXPECT_TRUE(errors.empty());
}

TEST_F(extract_fixture, StoredSetGivesItsThreeLinksBackAndFreesAtOneRelease) {
  mcat_started started;
  concepts* s = linked_set(dir);
  std::string path = dir.file("linked.cpt");
  ASSERT_EQ(write_to_file_concepts(path.c_str(), s), 1);
  free_concepts(s, 0);
  concepts* back = load_concepts(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->ref_count, 4u);
  EXPECT_EQ(back->link_refs, 3u);
  // The links were stored empty and now point at the set read.
  concepts_result* r = new_concepts_result(back);
  EXPECT_EQ(extract_concepts(r, "the cat likes mary", back, context, workspace), 1u);
  EXPECT_EQ(r->nb_relations, 1u);
  free_concepts_result(r, 0);
  using free_fn = void (*)(concepts*, uint32_t);
  slot_fn<free_fn>(131)(back, 0);  // one release frees it wholly
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

TEST_F(extract_fixture, TaggerBasedSetCountsPhrasesAndLeavesTheResultsList) {
  concepts* s = new_concepts();
  s->ref_count = 1;
  hntagger_test::parts without_cases;
  without_cases.cases = false;  // the case tables take long to build and play no part here
  s->tagger = hntagger_test::tagging_model(without_cases);
  ASSERT_NE(s->tagger->sentences, nullptr);
  concepts_result* r = new_concepts_result(s);
  // One phrase per sentence, each tagged on its own.
  r->nb_results = 5;
  set_int_array(r->order, 0, 7);
  EXPECT_EQ(extract_concepts(r, "the big dog barks. a big dog.", s, context, workspace), 2u);
  EXPECT_EQ(r->nb_results, 5u);
  EXPECT_EQ(get_int_array(r->order, 0), 7);
  EXPECT_EQ(r->nb_relations, 0u);

  // UTF-8 text meets an 8-bit tagger (mode 3) through the converting form, in
  // which a character above U+00FF parts the words; a UTF-8 tagger (85) takes
  // the bytes as they are, all of them letters here.
  struct mode_case {
    uint32_t tagger_mode;
    const char* encoding;
    uint32_t phrases;
  };
  for (mode_case k : {mode_case{3, "utf-8", 1}, {85, "utf-8", 0}, {3, "iso-8859-1", 0}}) {
    s->tagger->encoding = k.tagger_mode;
    set_encoding_concepts_context(context, k.encoding);
    EXPECT_EQ(extract_concepts(r, "a big\xE2\x80\x99" "dog", s, context, workspace), k.phrases)
        << k.tagger_mode << " " << k.encoding;
  }
  free_concepts_result(r, 0);
  free_concepts(s, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

TEST_F(extract_fixture, StoredTagNameMapRenamesHeaderTags) {
  context->map_tag_names = 1;
  set_svalue_hash_string(context->tag_name_map, "animal", "Pets");
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  write_concepts_context(f, context);
  rewind(f);
  concepts_context* stored = read_concepts_context(f);
  fclose(f);
  ASSERT_NE(stored, nullptr);
  d_string_holder out;
  extract_concepts(result, "a cat", set, stored, workspace);
  text_process_concepts_result(out.s, "a cat", set, stored, workspace, result);
  EXPECT_EQ(out.text(), "\n<Pets>cat</Pets>\na <animal>cat</animal>");
  free_concepts_context(stored, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
