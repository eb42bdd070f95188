#include "rules/rule_sets/li_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/path_tree/dt_tree.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/text_items/ti.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr int32_t SENTENCES = 100000000;

#define SLOT_OF(n, op) decltype(&::op) op##_ = slot_fn<decltype(&::op)>(n)

// The result operations as a host reaches them.
struct result_slots {
  SLOT_OF(2077, new_li_result);
  SLOT_OF(2198, free_li_result);
  SLOT_OF(2197, reset_li_result);
  SLOT_OF(2210, get_tagger_results_li_result);
  SLOT_OF(2214, get_rewritten_text_li_result);
  SLOT_OF(2217, get_concept_replaced_li_result);
  SLOT_OF(2212, get_nb_facts_li_result);
  SLOT_OF(2153, get_fact_name_li_result);
  SLOT_OF(2149, get_fact_text_li_result);
  SLOT_OF(2150, get_fact_context_li_result);
  SLOT_OF(2208, get_fact_positions_li_result);
  SLOT_OF(2172, get_fact_rule_id_li_result);
  SLOT_OF(2158, get_fact_rule_name_li_result);
  SLOT_OF(2173, get_fact_sentence_li_result);
  SLOT_OF(2170, get_fact_paragraph_li_result);
  SLOT_OF(2216, get_fact_rule_set_li_result);
  SLOT_OF(2174, get_nb_fact_args_li_result);
  SLOT_OF(2138, get_fact_arg_li_result);
  SLOT_OF(2207, get_fact_arg_positions_li_result);
  SLOT_OF(2211, get_nb_concepts_li_result);
  SLOT_OF(2141, get_concept_name_li_result);
  SLOT_OF(2151, get_concept_text_li_result);
  SLOT_OF(2209, get_concept_positions_li_result);
  SLOT_OF(2148, get_concept_info_li_result);
  SLOT_OF(2156, get_concept_canonical_li_result);
  SLOT_OF(2146, get_concept_coref_li_result);
  SLOT_OF(2182, get_concept_rule_id_li_result);
  SLOT_OF(2157, get_concept_rule_name_li_result);
  SLOT_OF(2086, get_concept_sentence_li_result);
  SLOT_OF(2084, get_concept_paragraph_li_result);
  SLOT_OF(2215, get_concept_rule_set_li_result);
  SLOT_OF(2205, print_li_result);
  SLOT_OF(2206, print_info_li_result);
  SLOT_OF(2218, print_stdout_li_result);
  SLOT_OF(2219, print_info_stdout_li_result);
  SLOT_OF(2152, format_li_result);
  SLOT_OF(2204, print_fact_tree_li_result);
  SLOT_OF(2202, print_concept_tree_li_result);
  SLOT_OF(2171, get_fact_tree_node_li_result);
  SLOT_OF(2085, get_concept_tree_node_li_result);
  SLOT_OF(2213, get_rule_tree_li_result);
};

struct word {
  uint32_t start, end, sentence, paragraph;  // bytes inclusive
};

// Labels of the fixture rule set, in alphabet order.
enum : uint32_t { MEET = 0, PERSON = 1, SUBJ = 2, OBJ = 3, FACT_X = 4, ITEM_A = 5, TERM_B = 6, TERM_D = 7 };

std::string file_text(FILE* f) {
  fflush(f);
  std::string s((size_t)ftell(f), '\0');
  rewind(f);
  s.resize(fread(&s[0], 1, s.size(), f));
  return s;
}

// A rule set with a few labels and rule names, a match state whose text items
// the tests fill by hand, and a context.
struct li_result_records : ::testing::Test {
  capture_errors errors;
  result_slots slots;
  li* rules = nullptr;
  li_match_state* state = nullptr;
  li_context* context = nullptr;
  ti* items = nullptr;

  void SetUp() override {
    rules = new_li();
    hash_string* names = new_hash_string(16, 0);
    enable_ids_hash_string(names);
    rules->alphabet = new_alph_o_hash_string(names);
    add_ref_alph_o(rules->alphabet);
    for (const char* n : {"MEET", "PERSON", "SUBJ", "OBJ", "X", "A", "B", "D"}) add_alph_o(rules->alphabet, n);
    d_strings* rule_names = new_d_strings(16);
    for (int k = 0; k < 13; k++) append_d_strings(rule_names, k == 12 ? "meeting rule" : "kind");
    rules->debug_names = new_static_d_strings(13, rule_names);
    rules->nb_debug_names = 13;
    free_d_strings(rule_names, 0);
    state = new_li_match_state();
    context = new_li_context();
    items = state->items;
    ASSERT_EQ(sync_alph_ti(items, rules->alphabet), 1);
  }
  void TearDown() override {
    free_li_context(context, 0);
    free_li_match_state(state, rules, 0);
    free_li(rules, 0);
  }

  // The chunk's text and words; no items yet.
  void fill(const char* text, const std::vector<word>& words, uint32_t chunk_start = 0) {
    reset_ti(items);
    set_text_ti(items, text);
    items->chunk_start = chunk_start;
    items->word_count = (uint32_t)words.size();
    uint32_t sentences = 0, paragraphs = 0;
    for (uint32_t k = 0; k < words.size(); k++) {
      set_int_array(items->word_starts, k, (int32_t)words[k].start);
      set_int_array(items->word_ends, k, (int32_t)words[k].end);
      set_int_array(items->word_sentences, k, (int32_t)words[k].sentence);
      set_int_array(items->word_paragraphs, k, (int32_t)words[k].paragraph);
      sentences = words[k].sentence + 1;
      paragraphs = words[k].paragraph + 1;
    }
    items->sentence_count = sentences;
    items->paragraph_count = paragraphs;
  }
  // "John met Mary. She left." in two sentences.
  void fill_story() {
    fill("John met Mary. She left.", {{0, 3, 0, 0},
                                      {5, 7, 0, 0},
                                      {9, 12, 0, 0},
                                      {13, 13, 0, 0},
                                      {15, 17, 1, 0},
                                      {19, 22, 1, 0},
                                      {23, 23, 1, 0}});
  }
  uint32_t item(uint32_t label, uint32_t start, uint32_t end, uint32_t rule) {
    ti_item* it = new_item_ti(items);
    it->label = label;
    it->start = start;
    it->end = end;
    it->rule = rule;
    return it->id;
  }
  uint32_t info(const char* text) { return find_or_add_hash_string(text, items->infos); }

  // One fact with two arguments and three concept matches over the story.
  li_result* story_result() {
    fill_story();
    li_result* r = slots.new_li_result_();
    uint32_t f = add_fact_li_result(r, MEET, 0, 3, 12, SENTENCES, 0, items);
    add_fact_arg_li_result(r, f, SUBJ, 0, 1, rules, items);
    add_fact_arg_li_result(r, f, OBJ, 2, 3, rules, items);
    add_concept_li_result(r, PERSON, 0, 1, ABSENT, 6, items);
    add_concept_canonical_li_result(r, PERSON, 2, 3, info("female"), 12, items, "Mary Smith", ABSENT, ABSENT);
    add_concept_coref_li_result(r, PERSON, 4, 5, ABSENT, 6, items, 2, 3);
    return r;
  }
};

TEST_F(li_result_records, AccessorSlotsReadWhatTheAddsStored) {
  li_result* r = story_result();
  d_string_holder s;
  int32_t sb = -1, eb = -1, st = -1, et = -1;

  EXPECT_EQ(slots.get_nb_facts_li_result_(r), 1u);
  EXPECT_EQ(slots.get_fact_name_li_result_(s.s, 0, r), 1);
  EXPECT_EQ(s.text(), "MEET");
  EXPECT_EQ(slots.get_fact_text_li_result_(s.s, 0, r), 1);
  EXPECT_EQ(s.text(), "John met Mary");
  EXPECT_EQ(slots.get_fact_context_li_result_(s.s, 0, r), 1);
  EXPECT_EQ(s.text(), "John met Mary.");
  EXPECT_EQ(slots.get_fact_positions_li_result_(&sb, &eb, &st, &et, 0, r), 1);
  EXPECT_EQ(std::vector<int32_t>({sb, eb, st, et}), std::vector<int32_t>({0, 12, 0, 3}));
  EXPECT_EQ(slots.get_fact_rule_id_li_result_(0, r), 12);
  EXPECT_STREQ(slots.get_fact_rule_name_li_result_(s.s, 0, r, rules), "meeting rule");
  EXPECT_EQ(s.text(), "meeting rule");
  EXPECT_EQ(slots.get_fact_rule_name_li_result_(nullptr, 0, r, nullptr), nullptr);
  EXPECT_EQ(slots.get_fact_sentence_li_result_(0, r), 0);
  EXPECT_EQ(slots.get_fact_paragraph_li_result_(0, r), 0);
  EXPECT_EQ(slots.get_fact_rule_set_li_result_(r, 0), 0);
  EXPECT_EQ(slots.get_nb_fact_args_li_result_(0, r), 2u);
  d_string_holder name;
  EXPECT_EQ(slots.get_fact_arg_li_result_(name.s, s.s, 0, 1, r), 1);
  EXPECT_EQ(name.text(), "OBJ");
  EXPECT_EQ(s.text(), "Mary");
  EXPECT_EQ(slots.get_fact_arg_positions_li_result_(&sb, &eb, &st, &et, 0, 0, r), 1);
  EXPECT_EQ(std::vector<int32_t>({sb, eb, st, et}), std::vector<int32_t>({0, 3, 0, 1}));

  EXPECT_EQ(slots.get_nb_concepts_li_result_(r), 3u);
  EXPECT_EQ(slots.get_concept_name_li_result_(s.s, 2, r), 1);
  EXPECT_EQ(s.text(), "PERSON");
  EXPECT_EQ(slots.get_concept_text_li_result_(s.s, 2, r), 1);
  EXPECT_EQ(s.text(), "She");
  EXPECT_EQ(slots.get_concept_positions_li_result_(&sb, &eb, &st, &et, 1, r), 1);
  EXPECT_EQ(std::vector<int32_t>({sb, eb, st, et}), std::vector<int32_t>({9, 12, 2, 3}));
  EXPECT_EQ(slots.get_concept_info_li_result_(s.s, 1, r), 1);
  EXPECT_EQ(s.text(), "female");
  // Without INFO: an empty text and 1; without canonical text: 0 and an empty string.
  set_d_string(s.s, "stale");
  EXPECT_EQ(slots.get_concept_info_li_result_(s.s, 0, r), 1);
  EXPECT_EQ(s.text(), "");
  set_d_string(s.s, "stale");
  EXPECT_EQ(slots.get_concept_canonical_li_result_(s.s, 0, r), 0);
  EXPECT_EQ(s.text(), "");
  EXPECT_EQ(slots.get_concept_canonical_li_result_(s.s, 1, r), 1);
  EXPECT_EQ(s.text(), "Mary Smith");
  set_d_string(s.s, "stale");
  EXPECT_EQ(slots.get_concept_coref_li_result_(s.s, 1, r), 0);
  EXPECT_EQ(s.text(), "");
  EXPECT_EQ(slots.get_concept_coref_li_result_(s.s, 2, r), 1);
  EXPECT_EQ(s.text(), "Mary");
  EXPECT_EQ(slots.get_concept_rule_id_li_result_(1, r), 12);
  EXPECT_STREQ(slots.get_concept_rule_name_li_result_(nullptr, 1, r, rules), "meeting rule");
  EXPECT_EQ(slots.get_concept_sentence_li_result_(2, r), 1);
  EXPECT_EQ(slots.get_concept_paragraph_li_result_(2, r), 0);
  EXPECT_EQ(slots.get_concept_rule_set_li_result_(r, 2), 0);
  EXPECT_EQ(slots.get_tagger_results_li_result_(r), nullptr);
  EXPECT_EQ(slots.get_rewritten_text_li_result_(r), nullptr);
  EXPECT_STREQ(slots.get_concept_replaced_li_result_(r, 0), "");

  // Out of range: 0, NULL or an empty answer, nothing copied; the argument count says 100000000.
  set_d_string(s.s, "kept");
  EXPECT_EQ(slots.get_fact_name_li_result_(s.s, 1, r), 0);
  EXPECT_EQ(slots.get_fact_text_li_result_(s.s, 1, r), 0);
  EXPECT_EQ(slots.get_fact_context_li_result_(s.s, 1, r), 0);
  EXPECT_EQ(slots.get_concept_name_li_result_(s.s, 3, r), 0);
  EXPECT_EQ(slots.get_concept_text_li_result_(s.s, 3, r), 0);
  EXPECT_EQ(slots.get_concept_info_li_result_(s.s, 3, r), 0);
  EXPECT_EQ(s.text(), "kept");
  EXPECT_EQ(slots.get_fact_arg_li_result_(name.s, s.s, 0, 2, r), 0);
  EXPECT_EQ(slots.get_fact_arg_li_result_(name.s, s.s, 1, 0, r), 0);
  EXPECT_EQ(s.text(), "kept");
  sb = -1;
  EXPECT_EQ(slots.get_fact_positions_li_result_(&sb, &eb, &st, &et, 1, r), 0);
  EXPECT_EQ(slots.get_fact_arg_positions_li_result_(&sb, &eb, &st, &et, 0, 2, r), 0);
  EXPECT_EQ(slots.get_concept_positions_li_result_(&sb, &eb, &st, &et, 3, r), 0);
  EXPECT_EQ(sb, -1);
  EXPECT_EQ(slots.get_nb_fact_args_li_result_(1, r), ABSENT);
  EXPECT_EQ(slots.get_fact_rule_id_li_result_(1, r), 0);
  EXPECT_EQ(slots.get_fact_sentence_li_result_(1, r), 0);
  EXPECT_EQ(slots.get_fact_paragraph_li_result_(1, r), 0);
  EXPECT_EQ(slots.get_fact_rule_set_li_result_(r, 1), 0);
  EXPECT_EQ(slots.get_fact_rule_name_li_result_(s.s, 1, r, rules), nullptr);
  EXPECT_EQ(slots.get_concept_rule_id_li_result_(3, r), 0);
  EXPECT_EQ(slots.get_concept_rule_name_li_result_(s.s, 3, r, rules), nullptr);
  EXPECT_EQ(slots.get_concept_sentence_li_result_(3, r), 0);
  EXPECT_EQ(slots.get_concept_paragraph_li_result_(3, r), 0);
  EXPECT_EQ(slots.get_concept_rule_set_li_result_(r, 3), 0);
  EXPECT_EQ(slots.get_concept_replaced_li_result_(r, 3), nullptr);
  EXPECT_EQ(slots.get_tagger_results_li_result_(nullptr), nullptr);
  EXPECT_EQ(slots.get_rewritten_text_li_result_(nullptr), nullptr);
  EXPECT_EQ(slots.get_rule_tree_li_result_(nullptr), nullptr);

  // A rule id beyond the rule-name table has no name.
  r->fact_rule_ids->items[0] = 13;
  EXPECT_EQ(slots.get_fact_rule_name_li_result_(s.s, 0, r, rules), nullptr);

  // Reset: nothing of the text remains, the tree holds its root, the arrays keep their room.
  set_d_string(r->rewritten, "rewritten");
  EXPECT_STREQ(slots.get_rewritten_text_li_result_(r), "rewritten");
  r->token_count = 7;
  uint32_t capacity = r->fact_order->size;
  EXPECT_EQ(slots.reset_li_result_(r), 1);
  EXPECT_EQ(slots.get_nb_facts_li_result_(r), 0u);
  EXPECT_EQ(slots.get_nb_concepts_li_result_(r), 0u);
  EXPECT_EQ(slots.get_concept_canonical_li_result_(s.s, 1, r), 0);
  EXPECT_EQ(slots.get_rewritten_text_li_result_(r), nullptr);
  EXPECT_EQ(r->token_count, 0);
  EXPECT_EQ(r->canonicals->count, 0u);
  EXPECT_EQ(r->referent_texts->count, 0u);
  EXPECT_EQ(slots.get_rule_tree_li_result_(r)->node_count, 1u);
  EXPECT_EQ(r->fact_order->size, capacity);
  // A fact added after the reset reads its own texts, not the previous text's.
  fill("Ann saw Bob.", {{0, 2, 0, 0}, {4, 6, 0, 0}, {8, 10, 0, 0}, {11, 11, 0, 0}});
  add_fact_li_result(r, MEET, 1, 2, 1, 0, 0, items);
  EXPECT_EQ(slots.get_fact_text_li_result_(s.s, 0, r), 1);
  EXPECT_EQ(s.text(), "saw");
  EXPECT_EQ(slots.get_nb_fact_args_li_result_(0, r), 0u);

  slots.free_li_result_(r, 3);  // another owner key frees nothing
  slots.free_li_result_(r, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(li_result_records, FactContexts) {
  // Four sentences "a b. c d." with words a(0) b(2) .(3) c(5) d(7) .(8).
  const char* text = "a b. c d.";
  std::vector<word> words = {{0, 0, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}, {5, 5, 1, 0}, {7, 7, 1, 0}, {8, 8, 1, 0}};
  struct {
    const char* what;
    uint32_t start, end;
    int32_t tokens, bytes;
    const char* context;
  } cases[] = {
      {"sentence context of a fact at token 0", 0, 1, SENTENCES, 0, "a b."},
      {"a fact ending its sentence stops at that sentence", 1, 3, SENTENCES, 0, "a b."},
      {"sentence context spanning two sentences", 2, 4, SENTENCES, 0, "a b. c d."},
      {"token context 3 around tokens 1-2", 1, 2, 3, 0, "a b. c d"},
      {"token context cut at the text's end", 4, 5, 3, 0, "b. c d."},
      {"byte context larger than the start byte", 1, 2, 0, 5, "a b. c d"},
      {"byte context cut at the last token's end", 4, 5, 0, 4, ". c d."},
      {"no context: the fact itself", 3, 5, 0, 0, "c d"},
  };
  fill(text, words);
  li_result* r = new_li_result();
  d_string_holder s;
  for (auto& c : cases) {
    reset_li_result(r);
    add_fact_li_result(r, MEET, c.start, c.end, 1, c.tokens, c.bytes, items);
    EXPECT_EQ(get_fact_context_li_result(s.s, 0, r), 1) << c.what;
    EXPECT_EQ(s.text(), c.context) << c.what;
  }
  // Token context 3 around tokens 1-2 of a four-token text covers tokens 0-3.
  fill("w x y z", {{0, 0, 0, 0}, {2, 2, 0, 0}, {4, 4, 0, 0}, {6, 6, 0, 0}});
  reset_li_result(r);
  add_fact_li_result(r, MEET, 1, 3, 1, 3, 0, items);
  get_fact_context_li_result(s.s, 0, r);
  EXPECT_EQ(s.text(), "w x y z");
  free_li_result(r, 0);
}

TEST_F(li_result_records, ListingsExactBytes) {
  li_result* r = story_result();
  FILE* f = tmpfile();
  slots.print_li_result_(f, r, "doc", nullptr, nullptr, 1);
  const std::string facts_with_context =
      "1 facts:\n"
      "\n-----------------\n"
      "FACT 0: [0(0)-3(12)] /MEET/: John met Mary\nCONTEXT: ......John met Mary.......\n"
      "2 ARGS:\n"
      "ARG 0 [SUBJ] [0(0)-1(3)]: John\n"
      "ARG 1 [OBJ] [2(9)-3(12)]: Mary\n"
      "\n-----------------\n";
  const std::string facts_plain =
      "1 facts:\n"
      "\n-----------------\n"
      "FACT 0: [0(0)-3(12)] /MEET/: John met Mary\n"
      "2 ARGS:\n"
      "ARG 0 [SUBJ] [0(0)-1(3)]: John\n"
      "ARG 1 [OBJ] [2(9)-3(12)]: Mary\n"
      "\n-----------------\n";
  const std::string concepts =
      "3 concepts\n"
      "CONCEPT 0: [0(0)-1(3)] /PERSON/: John\n"
      "CONCEPT 1: [2(9)-3(12)] /PERSON/: Mary\n"
      "CONCEPT 2: [4(15)-5(17)] /PERSON/: She\n";
  const std::string concepts_info =
      "3 concepts\n"
      "CONCEPT 0: [0(0)-1(3)] /PERSON/: John:INFO:{}\n"
      "CONCEPT 1: [2(9)-3(12)] /PERSON/: Mary:INFO:{female}\n"
      "CONCEPT 2: [4(15)-5(17)] /PERSON/: She:INFO:{}\n";
  const std::string short_lines = "doc:PERSON:John:0-3\ndoc:PERSON:Mary:9-12\ndoc:PERSON:She:15-17\n";
  EXPECT_EQ(file_text(f), facts_with_context + concepts);
  fclose(f);

  f = tmpfile();
  slots.print_li_result_(f, r, "doc", nullptr, "-lrt", 0);
  EXPECT_EQ(file_text(f), facts_plain + short_lines);
  fclose(f);

  f = tmpfile();
  slots.print_info_li_result_(f, r, "doc", nullptr, "", 0);
  EXPECT_EQ(file_text(f), facts_plain + concepts_info);
  fclose(f);

  ::testing::internal::CaptureStdout();
  slots.print_stdout_li_result_(r, "doc", nullptr, nullptr, 0);
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), facts_plain + concepts);
  ::testing::internal::CaptureStdout();
  slots.print_info_stdout_li_result_(r, "doc", nullptr, nullptr, 1);
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), facts_with_context + concepts_info);

  d_string_holder out;
  set_d_string(out.s, "previous");
  slots.format_li_result_(out.s, r, "doc");
  EXPECT_EQ(out.text(),
            "1 facts:\n"
            "\n-----------------\n"
            "FACT 0: [0(0)-3(12)] /MEET/: John met Mary\n"
            "2 ARGS:\n"
            "ARG 0 [SUBJ] : John\n"
            "ARG 1 [OBJ] : Mary\n"
            "\n-----------------\n" +
                short_lines);

  // An empty result lists only the concept count.
  reset_li_result(r);
  f = tmpfile();
  slots.print_li_result_(f, r, "doc", nullptr, nullptr, 1);
  EXPECT_EQ(file_text(f), "0 concepts\n");
  fclose(f);
  slots.format_li_result_(out.s, r, "doc");
  EXPECT_EQ(out.text(), "");
  free_li_result(r, 0);
}

TEST_F(li_result_records, SortingOrdersConceptsOrElseFacts) {
  fill("a b c d", {{0, 0, 0, 0}, {2, 2, 0, 0}, {4, 4, 0, 0}, {6, 6, 0, 0}});
  li_result* r = new_li_result();
  add_fact_li_result(r, MEET, 2, 3, 1, 0, 0, items);
  add_fact_li_result(r, MEET, 0, 1, 1, 0, 0, items);
  add_concept_li_result(r, PERSON, 1, 3, ABSENT, 1, items);
  add_concept_li_result(r, PERSON, 0, 2, ABSENT, 1, items);
  add_concept_li_result(r, PERSON, 1, 2, ABSENT, 1, items);
  sort_li_result(r);
  auto span = [&](bool fact, uint32_t i) {
    int32_t sb, eb, st, et;
    if (fact)
      get_fact_positions_li_result(&sb, &eb, &st, &et, i, r);
    else
      get_concept_positions_li_result(&sb, &eb, &st, &et, i, r);
    return std::to_string(sb) + "-" + std::to_string(eb);
  };
  EXPECT_EQ(span(false, 0), "0-2");
  EXPECT_EQ(span(false, 1), "2-2");
  EXPECT_EQ(span(false, 2), "2-4");
  // Facts keep their order while a concept exists...
  EXPECT_EQ(span(true, 0), "4-4");
  EXPECT_EQ(span(true, 1), "0-0");
  // ...and are sorted when none does.
  r->concept_count = 0;
  sort_li_result(r);
  EXPECT_EQ(span(true, 0), "0-0");
  EXPECT_EQ(span(true, 1), "4-4");
  free_li_result(r, 0);
}

TEST_F(li_result_records, ReplacedTextsByConceptStart) {
  li_result* r = story_result();
  hash_long* offsets = new_hash_long(11);
  d_strings* texts = new_d_strings(4);
  append_d_strings(texts, "J.");
  append_d_strings(texts, "M.");
  set_hash_long(offsets, 9, 1);
  attach_replaced_li_result(r, rules, offsets, texts);
  EXPECT_STREQ(get_concept_replaced_li_result(r, 0), "");
  EXPECT_STREQ(get_concept_replaced_li_result(r, 1), "M.");
  reset_li_result(r);
  fill_story();
  add_concept_li_result(r, PERSON, 2, 3, ABSENT, 1, items);
  add_concept_li_result(r, PERSON, 0, 1, ABSENT, 1, items);
  EXPECT_STREQ(get_concept_replaced_li_result(r, 1), "");
  free_hash_long(offsets);
  free_d_strings(texts, 0);
  free_li_result(r, 0);
}

// ---- rule trees

struct li_result_trees : li_result_records {
  std::string fact_tree(li_result* r, uint32_t i) {
    FILE* f = tmpfile();
    slots.print_fact_tree_li_result_(f, i, r);
    std::string s = file_text(f);
    fclose(f);
    return s;
  }
  std::string concept_tree(li_result* r, uint32_t i) {
    FILE* f = tmpfile();
    slots.print_concept_tree_li_result_(f, i, r);
    std::string s = file_text(f);
    fclose(f);
    return s;
  }
};

TEST_F(li_result_trees, FactTreesOverThePairStore) {
  fill_story();
  // Fact X (rule 12) over sub-item A (rule 13, leaf B) and leaf D.
  uint32_t a = item(ITEM_A, 0, 1, 13);
  uint32_t x = item(FACT_X, 0, 3, 12);
  add_pair_ti(items, a, TERM_B, ABSENT);
  add_pair_ti(items, x, ITEM_A, a);
  add_pair_ti(items, x, TERM_D, ABSENT);
  add_pair_ti(items, x, TERM_D, ABSENT);  // a second leaf of the same label is refused silently
  // Fact Y shares sub-item A; a childless concept item C.
  uint32_t y = item(FACT_X, 2, 3, 12);
  add_pair_ti(items, y, ITEM_A, a);
  uint32_t c = item(PERSON, 4, 5, 6);
  state->item_total = 100;

  li_result* r = new_li_result();
  add_fact_li_result(r, FACT_X, 0, 3, 12, 0, 0, items);
  add_rule_tree_li_result(r, 1, x, items, rules, state);
  add_fact_li_result(r, FACT_X, 2, 3, 12, 0, 0, items);
  add_rule_tree_li_result(r, 1, y, items, rules, state);
  add_concept_li_result(r, PERSON, 4, 5, ABSENT, 6, items);
  add_rule_tree_li_result(r, 0, c, items, rules, state);

  EXPECT_EQ(fact_tree(r, 0),
            "(RULE_TERM:X, RULE_ID:12,(RULE_TERM:A, RULE_ID:13,RULE_TERM:B, RULE_ID:0),RULE_TERM:D, RULE_ID:0)\n");
  EXPECT_EQ(fact_tree(r, 1), "(RULE_TERM:X, RULE_ID:12,(RULE_TERM:A, RULE_ID:13,RULE_TERM:B, RULE_ID:0))\n");
  EXPECT_EQ(concept_tree(r, 0), "RULE_TERM:PERSON, RULE_ID:6\n");
  dt_tree_node* node = slots.get_fact_tree_node_li_result_(0, r);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->name->buf, std::to_string(x + 100).c_str());
  EXPECT_EQ(slots.get_concept_tree_node_li_result_(0, r)->name->buf, std::to_string(c + 100));
  EXPECT_EQ(slots.get_fact_tree_node_li_result_(2, r), nullptr);
  EXPECT_EQ(fact_tree(r, 2), "");
  EXPECT_TRUE(errors.empty());
  free_li_result(r, 0);
}

TEST_F(li_result_trees, EmptyPairStoreLeavesTheRootAlone) {
  fill_story();
  uint32_t x = item(FACT_X, 0, 3, 12);
  li_result* r = new_li_result();
  add_fact_li_result(r, FACT_X, 0, 3, 12, 0, 0, items);
  add_rule_tree_li_result(r, 1, x, items, rules, state);
  EXPECT_EQ(slots.get_rule_tree_li_result_(r)->node_count, 1u);
  EXPECT_EQ(fact_tree(r, 0), "");
  EXPECT_EQ(slots.get_fact_tree_node_li_result_(0, r), nullptr);
  EXPECT_EQ(slots.get_concept_tree_node_li_result_(0, r), nullptr);
  free_li_result(r, 0);
}

TEST_F(li_result_trees, RefusedItemNodeIsReported) {
  fill_story();
  uint32_t x = item(FACT_X, 0, 3, 12);
  add_pair_ti(items, x, TERM_D, ABSENT);
  li_result* r = new_li_result();
  add_fact_li_result(r, FACT_X, 0, 3, 12, 0, 0, items);
  add_rule_tree_li_result(r, 1, x, items, rules, state);
  // The same item name under the root again, from a record whose item map lost it.
  clear_hash_long(r->item_nodes);
  add_fact_li_result(r, FACT_X, 0, 3, 12, 0, 0, items);
  add_rule_tree_li_result(r, 1, x, items, rules, state);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_NE(errors[0].second.find("DT TREE NODE already exists"), std::string::npos);
  EXPECT_EQ(fact_tree(r, 1), "");
  free_li_result(r, 0);
}

// ---- merging

struct li_result_merges : li_result_trees {
  // A chunk result: one fact over chunk tokens 3-5 with one argument, one concept over 1-2.
  li_result* chunk(uint32_t total) {
    std::vector<word> words;
    std::string text;
    for (uint32_t k = 0; k < 100; k++) {
      words.push_back({(uint32_t)text.size(), (uint32_t)text.size() + 1, k / 10, 0});
      text += "ww ";
    }
    fill(text.c_str(), words, total == 0 ? 0 : 300);
    uint32_t x = item(FACT_X, 3, 5, 12);
    uint32_t a = item(ITEM_A, 3, 4, 13);
    add_pair_ti(items, x, ITEM_A, a);
    uint32_t c = item(PERSON, 1, 2, 6);
    add_pair_ti(items, c, TERM_B, ABSENT);
    state->item_total = total;
    li_result* r = new_li_result();
    uint32_t f = add_fact_li_result(r, FACT_X, 3, 5, 12, 0, 0, items);
    add_fact_arg_li_result(r, f, SUBJ, 3, 4, rules, items);
    add_rule_tree_li_result(r, 1, x, items, rules, state);
    add_concept_coref_li_result(r, PERSON, 1, 2, ABSENT, 6, items, 3, 4);
    add_rule_tree_li_result(r, 0, c, items, rules, state);
    r->token_count = 100;
    r->sentence_count = 10;
    r->paragraph_count = 1;
    return r;
  }
};

TEST_F(li_result_merges, ChunksShiftIntoWholeTextPositions) {
  li_result* d = new_li_result();
  li_result* first = chunk(0);
  append_children_li_result(d, nullptr, items, first, context, rules, state, 0);
  li_result* second = chunk(3);
  append_children_li_result(d, nullptr, items, second, context, rules, state, 0);

  int32_t sb, eb, st, et;
  ASSERT_EQ(get_nb_facts_li_result(d), 2u);
  get_fact_positions_li_result(&sb, &eb, &st, &et, 1, d);
  EXPECT_EQ(std::vector<int32_t>({st, et, sb, eb}), std::vector<int32_t>({103, 105, 309, 313}));
  EXPECT_EQ(get_fact_sentence_li_result(1, d), 10);
  EXPECT_EQ(get_fact_paragraph_li_result(1, d), 1);
  get_fact_arg_positions_li_result(&sb, &eb, &st, &et, 1, 0, d);
  EXPECT_EQ(std::vector<int32_t>({st, et, sb, eb}), std::vector<int32_t>({103, 104, 309, 310}));
  get_concept_positions_li_result(&sb, &eb, &st, &et, 1, d);
  EXPECT_EQ(std::vector<int32_t>({st, et, sb, eb}), std::vector<int32_t>({101, 102, 303, 304}));
  d_string_holder s;
  EXPECT_EQ(get_concept_coref_li_result(s.s, 1, d), 1);
  EXPECT_EQ(s.text(), "ww");
  EXPECT_EQ(d->referent_start_tokens->items[1], 103);
  EXPECT_EQ(d->referent_start_bytes->items[1], 309);
  EXPECT_EQ(d->token_count, 200);
  EXPECT_EQ(d->sentence_count, 20);
  EXPECT_EQ(d->paragraph_count, 2);

  // Each chunk's fact 0 maps to its own node.
  dt_tree_node* n0 = get_fact_tree_node_li_result(0, d);
  dt_tree_node* n1 = get_fact_tree_node_li_result(1, d);
  ASSERT_NE(n0, nullptr);
  ASSERT_NE(n1, nullptr);
  EXPECT_NE(n0, n1);
  EXPECT_EQ(fact_tree(d, 1), "(RULE_TERM:X, RULE_ID:12,RULE_TERM:A, RULE_ID:13)\n");
  EXPECT_EQ(concept_tree(d, 1), "(RULE_TERM:PERSON, RULE_ID:6,RULE_TERM:B, RULE_ID:0)\n");

  // XML mode: bytes go through the offset map.
  li_result* third = chunk(6);
  items->xml = 1;
  if (!items->position_maps[0]) items->position_maps[0] = new_int_array(1000);
  for (uint32_t k = 0; k < 400; k++) set_int_array(items->position_maps[0], k, (int32_t)(1000 + k));
  append_children_li_result(d, nullptr, items, third, context, rules, state, 0);
  get_fact_positions_li_result(&sb, &eb, &st, &et, 2, d);
  EXPECT_EQ(std::vector<int32_t>({st, et, sb, eb}), std::vector<int32_t>({203, 205, 1309, 1313}));
  items->xml = 0;

  // Keeping positions copies them as they are.
  li_result* kept = new_li_result();
  append_children_li_result(kept, nullptr, items, first, context, rules, state, 1);
  get_fact_positions_li_result(&sb, &eb, &st, &et, 0, kept);
  EXPECT_EQ(std::vector<int32_t>({st, et, sb, eb}), std::vector<int32_t>({3, 5, 9, 13}));
  EXPECT_TRUE(errors.empty());
  for (li_result* r : {d, first, second, third, kept}) free_li_result(r, 0);
}

TEST_F(li_result_merges, RuleSetMergeModes) {
  fill_story();
  auto rule_set_result = [&](uint32_t number, const char* concept_name, const char* info_text) {
    li_result* r = new_li_result();
    r->rule_set = number;
    uint32_t label = add_label_ti(items, concept_name);
    add_concept_li_result(r, label, 2, 3, info_text ? info(info_text) : ABSENT, 10 + number, items);
    // Two facts over the same bytes with different argument spans.
    uint32_t f = add_fact_li_result(r, MEET, 0, 3, 1, 0, 0, items);
    add_fact_arg_li_result(r, f, SUBJ, 0, 1, rules, items);
    f = add_fact_li_result(r, MEET, 0, 3, 1, 0, 0, items);
    add_fact_arg_li_result(r, f, SUBJ, 2, 3, rules, items);
    return r;
  };
  li_result* zero = rule_set_result(0, "FIRST", nullptr);
  li_result* one = rule_set_result(1, "SECOND", "from one");
  d_string_holder s;
  struct {
    int32_t mode;
    uint32_t concepts, facts;
    const char* name;
    int32_t rule_set;
    const char* info;
  } cases[] = {
      {0, 2, 4, "FIRST", 0, ""},
      {1, 1, 2, "FIRST", 0, ""},
      {2, 1, 2, "SECOND", 1, "from one"},
      {3, 0, 0, nullptr, 0, nullptr},
  };
  for (auto& c : cases) {
    li_result* d = new_li_result();
    set_merge_mode_li_context(context, c.mode);
    merge_rule_set_li_result(d, nullptr, items, zero, context, rules, state);
    if (c.mode == 3) {
      EXPECT_EQ(get_nb_concepts_li_result(d), 0u);
      EXPECT_EQ(get_nb_facts_li_result(d), 0u);
    }
    merge_rule_set_li_result(d, nullptr, items, one, context, rules, state);
    EXPECT_EQ(get_nb_concepts_li_result(d), c.concepts) << c.mode;
    EXPECT_EQ(get_nb_facts_li_result(d), c.facts) << c.mode;
    if (c.name) {
      get_concept_name_li_result(s.s, 0, d);
      EXPECT_EQ(s.text(), c.name) << c.mode;
      EXPECT_EQ(get_concept_rule_set_li_result(d, 0), c.rule_set) << c.mode;
      get_concept_info_li_result(s.s, 0, d);
      EXPECT_EQ(s.text(), c.info) << c.mode;
    }
    if (c.mode == 2) {
      EXPECT_EQ(get_concept_rule_id_li_result(0, d), 11);
      EXPECT_EQ(get_fact_rule_set_li_result(d, 1), 1);
    }
    free_li_result(d, 0);
  }
  free_li_result(zero, 0);
  free_li_result(one, 0);
}

TEST_F(li_result_merges, RuleSetMergeCarriesNodePathsOfNewRecords) {
  li_result* source = chunk(0);
  for (int32_t mode : {1, 2}) {
    clear_hash_string(state->merge_table);
    li_result* d = new_li_result();
    set_merge_mode_li_context(context, mode);
    merge_rule_set_li_result(d, nullptr, items, source, context, rules, state);
    EXPECT_EQ(fact_tree(d, 0), "(RULE_TERM:X, RULE_ID:12,RULE_TERM:A, RULE_ID:13)\n") << mode;
    EXPECT_EQ(concept_tree(d, 0), "(RULE_TERM:PERSON, RULE_ID:6,RULE_TERM:B, RULE_ID:0)\n") << mode;
    free_li_result(d, 0);
  }
  EXPECT_TRUE(errors.empty());
  free_li_result(source, 0);
}

TEST_F(li_result_merges, ReplacedConceptTakesTheSourcesCanonicalAndReferent) {
  fill_story();
  li_result* d = new_li_result();
  add_concept_canonical_li_result(d, PERSON, 2, 3, ABSENT, 1, items, "Mary Smith", 2, 3);
  li_result* s = new_li_result();
  s->rule_set = 1;
  add_concept_coref_li_result(s, PERSON, 2, 3, ABSENT, 2, items, 0, 1);
  li_result* none = new_li_result();
  add_concept_li_result(none, PERSON, 2, 3, ABSENT, 2, items);
  d_string_holder out;
  replace_concept_li_result(d, 0, s, 0, state);
  EXPECT_EQ(get_concept_canonical_li_result(out.s, 0, d), 0);
  EXPECT_EQ(get_concept_coref_li_result(out.s, 0, d), 1);
  EXPECT_EQ(out.text(), "John");
  replace_concept_li_result(d, 0, none, 0, state);
  EXPECT_EQ(get_concept_coref_li_result(out.s, 0, d), 0);
  for (li_result* r : {d, s, none}) free_li_result(r, 0);
}

TEST(li_result_kept, OnePerSlotLivingWithItsPool) {
  capture_errors errors;
  scratch_pool* pool = new_scratch_pool();
  ASSERT_NE(pool, nullptr);
  li_result* chunk = kept_li_result(pool, LI_CHUNK_RESULT_SLOT);
  ASSERT_NE(chunk, nullptr);
  chunk->fact_count = 3;  // what a match leaves in it stays until the next reset
  EXPECT_EQ(kept_li_result(pool, LI_CHUNK_RESULT_SLOT), chunk);
  EXPECT_EQ(chunk->fact_count, 3u);
  li_result* other = kept_li_result(pool, SAM_RULE_RESULT_SLOT);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, chunk);
  EXPECT_EQ(kept_li_result(nullptr, LI_CHUNK_RESULT_SLOT), nullptr);
  // Both go with the pool (the leak check sees it when they do not).
  release_scratch_pool(pool, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
