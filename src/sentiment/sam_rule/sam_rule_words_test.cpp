// The word path of rule-based analysis held to the rule engine: for rule sets
// of single-word concepts, the same concept matches under every selection
// mode, same-span setting and chunk size, and the same analysis; rule sets it
// cannot reproduce are left to the engine.
#include "sentiment/sam_rule/sam_rule_words.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_rule/sam_analysis_test_util.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_rule/sam_rule_analysis.h"
#include "sentiment/xml/sam_xml.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace sam_analysis_test;

constexpr const char* BLANKS = "[^ \t\n]";
constexpr const char* LETTERS = "[a-zA-Z\x80-\xff]";

// Two rules on "great" (twins on one word), one word in two cases, one
// concept named without a rule number, product definitions.
std::vector<rule> word_rules() {
  return {keyword(1, 1, "great"), keyword(-1, 1, "awful"), keyword(0, 1, "fine"), keyword(1, 2, "great"),
          product_def(0, "car"),  product_def(1, "bike"),  keyword(1, 3, "Great"), keyword(-1, 1, "caf\xc3\xa9"),
          {SAM_RULE_KEYWORD, 1, A, A, A, 1, "zero", "SAM"}};
}

struct rule_set {
  const char* name;
  std::vector<rule> rules;
  std::string extra;
  const char* word_bytes;
  bool words;  // the word path takes it
};

std::vector<rule_set> rule_sets() {
  std::vector<rule> two_words = word_rules();
  two_words.push_back(keyword(1, 1, "very good"));
  std::vector<rule> every_word = word_rules();
  every_word.push_back(keyword(1, 1, "_w"));
  std::vector<rule> capitals = word_rules();
  capitals.push_back(keyword(1, 1, "_cap"));
  return {
      {"words", word_rules(), "", BLANKS, true},
      {"letters", word_rules(), "", LETTERS, true},
      // Priorities order the overlapping matches; an ENABLE list keeps some out.
      {"priorities", word_rules(), "PRIORITY:SAM0:7\nPRIORITY:SAM3:9\nPRIORITY:SAM6:2\n", LETTERS, true},
      {"enabled", word_rules(), "ENABLE:SAM0\nENABLE:SAM1\nENABLE:SAM4\nENABLE:SAM6\n", BLANKS, true},
      {"two words", two_words, "", BLANKS, false},
      {"every word", every_word, "", BLANKS, false},
      {"capitals", capitals, "", BLANKS, false},
      {"case-insensitive", word_rules(), "CASE_INSENSITIVE_MATCH:SAM1\n", BLANKS, false},
  };
}

const char* const TEXTS[] = {
    "",
    "   ",
    "nothing to see",
    "a great day",
    "Great GREAT great",
    "great, great! (great) great.",
    "awful awful great fine awful",
    "the car and the bike, car; bike",
    "a caf\xc3\xa9 and a caf\xc3\xa9s caf\xc3\xa9",
    "zero SAM great zero",
    "fish & chips: great & awful",
    "great\tawful\nfine\n\ngreat",
    "very good and very great",
    "a <b>great</b> day",
    "greatawful great-awful great_awful",
};

std::string graph_matches(li* rules, const char* text, li_context* context, li_match_state* state) {
  li_result* r = new_li_result();
  match_text_li(r, text, rules, context, state);
  std::string out;
  d_string_holder name(32), span(32);
  for (uint32_t i = 0; i < get_nb_concepts_li_result(r); i++) {
    int32_t start = 0, end = 0, word_start, word_end;
    get_concept_name_li_result(name.s, i, r);
    get_concept_positions_li_result(&start, &end, &word_start, &word_end, i, r);
    get_concept_text_li_result(span.s, i, r);
    out += name.text() + ":" + std::to_string(start) + "-" + std::to_string(end) + ":" + span.text() + "\n";
  }
  for (uint32_t i = 0; i < get_nb_facts_li_result(r); i++) {
    get_fact_name_li_result(name.s, i, r);
    out += "fact " + name.text() + "\n";
  }
  free_li_result(r, 0);
  return out;
}

void add_line(void* data, const char* name, int32_t start, int32_t end, const char* text) {
  *(std::string*)data +=
      std::string(name) + ":" + std::to_string(start) + "-" + std::to_string(end) + ":" + text + "\n";
}

std::string result_of(sam_result* r, const char* text, int32_t code) {
  d_string_holder out(64);
  write_xml_sam_result(out.s, r, text, nullptr);
  return std::to_string(code) + "\n" + out.text() + r->text_report->buf;
}

// A host's slot over the character-set scan: the same tokens, which the word
// path then takes through the tokenizer's slots.
tkzo_state* host_next_token(tokenizer_o* t, tkzo_state* state, const char* text) {
  return next_token_charset_tkize(state, (charset_tkize*)t->data, text);
}

// How the rule set's tokenizer is changed before the texts are matched again.
enum class tokenizer_change { none, host_slot, table };

struct SamRuleWords : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;

  sam_rule* build(const rule_set& set) {
    sam_rule* m = model("", set.rules, {"car", "bike"});
    m->rules = compile(dir.path, set.rules, set.extra, set.word_bytes);
    return m;
  }
};

TEST_F(SamRuleWords, SameMatchesAsTheRuleEngine) {
  // The engine's XML reader, which every text meets first, reads with them.
  start_grammars_sam();
  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  for (const rule_set& set : rule_sets()) {
    SCOPED_TRACE(set.name);
    sam_rule* m = build(set);
    ASSERT_NE(m->rules, nullptr);
    sam_rule_words* words = new_sam_rule_words(m->rules);
    EXPECT_EQ(words != nullptr, set.words);
    if (!words) {
      free_sam_rule(m, 0);
      continue;
    }
    tokenizer_o* tokenizer = find_tokenizer_li(m->rules);
    ASSERT_NE(tokenizer, nullptr);
    auto scan_next = tokenizer->next_token;
    for (tokenizer_change change : {tokenizer_change::none, tokenizer_change::host_slot, tokenizer_change::table}) {
      if (change == tokenizer_change::host_slot) tokenizer->next_token = host_next_token;
      // A separator made a word byte or the reverse, after the path has matched with the table.
      if (change == tokenizer_change::table) ((charset_tkize*)tokenizer->data)->table[(uint8_t)','] ^= 1;
      for (int32_t mode = 0; mode <= 4; mode++)
        for (int32_t same_span = 0; same_span <= 1; same_span++)
          for (uint32_t chunk : {LI_CONTEXT_CHUNK_SIZE, 7u}) {
            set_selection_mode_li_context(context, mode);
            set_same_span_li_context(context, same_span);
            set_chunk_size_li_context(context, chunk);
            for (const char* text : TEXTS) {
              SCOPED_TRACE("change " + std::to_string((int)change) + " mode " + std::to_string(mode) +
                           " same span " + std::to_string(same_span) + " chunk " + std::to_string(chunk) + ": \"" +
                           text + "\"");
              std::string got;
              int32_t matched = match_sam_rule_words(words, text, strlen(text), context, state, add_line, &got);
              // Only a text that may be XML goes to the engine.
              EXPECT_EQ(matched, strchr(text, '<') ? 0 : 1);
              if (matched) {
                EXPECT_EQ(got, graph_matches(m->rules, text, context, state));
              }
            }
          }
      tokenizer->next_token = scan_next;
    }
    free_sam_rule_words(words);
    free_li_match_state(state, m->rules, 0);
    state = new_li_match_state();
    free_sam_rule(m, 0);
  }
  free_li_context(context, 0);
  free_li_match_state(state, nullptr, 0);
  EXPECT_TRUE(errors.empty());
}

// Texts longer than the short table above, so that words lie across the
// 64-byte blocks the scan classes at once, and end at every offset of the
// last block: the same matches as the engine, for tables whose word bytes or
// separators are a few runs of byte values and for one where neither is.
TEST_F(SamRuleWords, LongTextsMatchAsTheEngineDoes) {
  start_grammars_sam();
  const char* const tables[] = {BLANKS, LETTERS, "[0-9A-Za-gik-or-uwz\x80-\xff]"};
  const char* const pieces[] = {"great", "awful", "fine", "car", "bike", "Great", "caf\xc3\xa9", "zero",
                                "x",     "w9",    "-",    ",",   "\xe9", "\x01",  "abcdefghijklmnopqrstuvwxyz0123"};
  const char* const gaps[] = {" ", "  ", "\t", "\n", ", ", "", "\x7f", "!"};
  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  uint64_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (uint32_t)(seed >> 33) % n;
  };
  for (const char* table : tables) {
    SCOPED_TRACE(table);
    sam_rule* m = model("", word_rules(), {"car", "bike"});
    m->rules = compile(dir.path, word_rules(), "", table);
    ASSERT_NE(m->rules, nullptr);
    sam_rule_words* words = new_sam_rule_words(m->rules);
    ASSERT_NE(words, nullptr);
    for (uint32_t t = 0; t < 120; t++) {
      std::string text;
      uint32_t length = t < 80 ? 60 + t : next(700);
      while (text.size() < length) text += std::string(pieces[next(15)]) + gaps[next(8)];
      text.resize(length);
      for (uint32_t chunk : {LI_CONTEXT_CHUNK_SIZE, 64u, 100u}) {
        set_selection_mode_li_context(context, (int32_t)(t % 4));
        set_same_span_li_context(context, (int32_t)(t % 2));
        set_chunk_size_li_context(context, chunk);
        SCOPED_TRACE("chunk " + std::to_string(chunk) + ": \"" + text + "\"");
        std::string got;
        ASSERT_EQ(match_sam_rule_words(words, text.c_str(), text.size(), context, state, add_line, &got), 1);
        EXPECT_EQ(got, graph_matches(m->rules, text.c_str(), context, state));
      }
    }
    free_sam_rule_words(words);
    free_li_match_state(state, m->rules, 0);
    state = new_li_match_state();
    free_sam_rule(m, 0);
  }
  free_li_context(context, 0);
  free_li_match_state(state, nullptr, 0);
  EXPECT_TRUE(errors.empty());
}

// The whole analysis, reports included, with the word path and without it,
// the work objects reused from document to document.
TEST_F(SamRuleWords, SameAnalysisAsTheRuleEngine) {
  rule_options* o = options();
  for (const rule_set& set : rule_sets()) {
    SCOPED_TRACE(set.name);
    sam_rule* m = build(set);
    ASSERT_NE(m->rules, nullptr);
    li_context* context = new_li_context();
    li_match_state* state = new_li_match_state();
    li_context* graph_context = new_li_context();
    li_match_state* graph_state = new_li_match_state();
    sam_result* r = new_sam_result();
    for (uint32_t pass = 0; pass < 2; pass++)
      for (const char* filter : {(const char*)nullptr, "car"})
        for (const char* text : TEXTS) {
          SCOPED_TRACE(std::string("\"") + text + "\" " + (filter ? filter : ""));
          int32_t code = analyze_graph_sam_rule(r, nullptr, text, filter, m, o, graph_context, graph_state);
          std::string expected = result_of(r, text, code);
          clear_sam_result(r);
          code = analyze_with_work_sam_rule(r, nullptr, text, filter, m, o, nullptr, context, state);
          EXPECT_EQ(result_of(r, text, code), expected);
          clear_sam_result(r);
        }
    free_sam_result(r);
    free_li_context(context, 0);
    free_li_match_state(state, m->rules, 0);
    free_li_context(graph_context, 0);
    free_li_match_state(graph_state, m->rules, 0);
    free_sam_rule(m, 0);
  }
  free_mem(o);
  EXPECT_TRUE(errors.empty());
}

// The state keeps one model's word table: another model, or a new model in
// a freed one's place, is matched with its own words.
TEST_F(SamRuleWords, KeptTableFollowsTheModel) {
  rule_options* o = options();
  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  sam_result* r = new_sam_result();
  const char* text = "a great day and not an awful one";
  const char* const words[] = {"great", "awful", "great", "day"};
  for (const char* word : words) {
    std::vector<rule> rules = {keyword(1, 1, word)};
    sam_rule* m = model(dir.path, rules, {});
    ASSERT_NE(m->rules, nullptr);
    analyze_with_work_sam_rule(r, nullptr, text, nullptr, m, o, nullptr, context, state);
    ASSERT_EQ(r->highlight_count, 1u) << word;
    uint32_t start, end, type;
    float weight, positive, negative;
    const char* matched = nullptr;
    get_highlight_sam_result(r, 0, &start, &end, &weight, &positive, &negative, &type, &matched);
    EXPECT_STREQ(matched, word);
    clear_sam_result(r);
    // The state outlives the model: the next one may take its address.
    free_sam_rule(m, 0);
  }
  free_sam_result(r);
  free_li_context(context, 0);
  free_li_match_state(state, nullptr, 0);
  free_mem(o);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
