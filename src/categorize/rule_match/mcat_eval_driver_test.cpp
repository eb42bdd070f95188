// Evaluation driver on rule sets compiled from configurations through the
// entry table: candidate evaluation in every mode, thresholds, macro passing,
// single-term scores, relevancy, the match result read back through its slots,
// the two listing orders, and no allocation on a repeated document.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_eval.h"
#include "categorize/rule_match/mcat_occurrences.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcatrules.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

struct tokenizer_o;
struct concepts;
struct d_strings;
struct clmatcher;

namespace {

constexpr uint32_t ABSENT = 100000000;

using build_fn = mcatrules* (*)(const char*, const char*, const char*, int32_t, const char*, const char*, int32_t,
                                int32_t, const char*, const char*, int32_t, concepts*, const char*, int32_t,
                                d_strings*, clmatcher*);

// A rule set compiled from config through slot 759, with a context, an engine
// (slot 703) and a result (slot 704); the result is read back through slots.
struct rig {
  scratch_dir dir;
  mcatrules* r = nullptr;
  mcatrules_context* context = nullptr;
  mcat_engine* engine = nullptr;
  mcat_result* result = nullptr;

  explicit rig(const std::string& config) {
    init_mcat();
    std::string tok = dir.file("words.tok");
    tokenizer_o* t = slot_fn<tokenizer_o* (*)(const char*)>(1535)("[A-Za-z0-9]");
    EXPECT_EQ(1, slot_fn<int32_t (*)(const char*, tokenizer_o*)>(1520)(tok.c_str(), t));
    free_tokenizer_o(t, 0);
    r = build(config);
    context = new_mcatrules_context();
    engine = slot_fn<mcat_engine* (*)(void)>(703)();
    result = slot_fn<mcat_result* (*)(void)>(704)();
  }
  ~rig() {
    slot_fn<void (*)(mcat_result*, uint32_t)>(821)(result, 0);
    free_mcat_engine(engine, 0);
    free_mcatrules_context(context, 0);
    free_mcatrules(r, 0);
    release_mcat();
  }
  rig(const rig&) = delete;
  rig& operator=(const rig&) = delete;

  mcat_occurrences* store() { return engine->occurrences; }

  mcatrules* build(const std::string& config) {
    std::string path = dir.write("rules", config);
    testing::internal::CaptureStderr();
    mcatrules* set = slot_fn<build_fn>(759)(path.c_str(), dir.file("words.tok").c_str(), nullptr, 0, nullptr, nullptr,
                                            0, 2, nullptr, nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(nullptr, set) << err;
    return set;
  }

  // A new document of one field of the given tokens; token k spans bytes 10k to 10k+4.
  void document(uint32_t tokens) {
    slot_fn<void (*)(mcat_result*)>(818)(result);
    clear_mcat_occurrences(store(), r);
    set_field_mcat_occurrences(store(), 0, tokens, 0, tokens ? tokens - 1 : 0);
    for (uint32_t k = 0; k < tokens; k++) set_token_bytes_mcat_occurrences(store(), k, 10 * k, 10 * k + 4);
    tokens_ = tokens;
  }
  // Occurrences of rule term t at the given single-word positions, in field weight index wi.
  void occur(uint32_t t, std::vector<uint32_t> starts, uint32_t wi = ABSENT) {
    std::vector<uint32_t> words;
    for (uint32_t s : starts) {
      uint32_t rec[10] = {t, s, s, s / 10, 0, 0, 1, t, wi, 0};
      words.insert(words.end(), rec, rec + 10);
    }
    add_mcat_occurrences(store(), t, (uint32_t)starts.size(), words.data(), context, r, engine);
  }
  uint32_t evaluate() { return evaluate_rules_mcat(store(), r, context, engine, result, 0, tokens_); }

  // The listing as read through slots 819 and 789.
  std::vector<uint32_t> listed() {
    std::vector<uint32_t> out;
    uint32_t n = slot_fn<uint32_t (*)(mcat_result*)>(819)(result);
    for (uint32_t i = 0; i < n; i++) out.push_back(slot_fn<uint32_t (*)(mcat_result*, uint32_t)>(789)(result, i));
    return out;
  }
  // Byte spans of listed rule j through slots 820 and 806.
  std::vector<std::pair<uint32_t, uint32_t>> spans(uint32_t j) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint32_t n = slot_fn<uint32_t (*)(mcat_result*, uint32_t)>(820)(result, j);
    for (uint32_t k = 0; k < n; k++) {
      uint32_t a = 7, b = 7;
      slot_fn<void (*)(uint32_t*, uint32_t*, uint32_t, uint32_t, mcat_result*)>(806)(&a, &b, j, k, result);
      out.emplace_back(a, b);
    }
    return out;
  }
  uint32_t tokens_ = 0;
};

using span_list = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(McatEvalDriver, ModeZeroListsCandidatesThatMatch) {
  capture_errors errors;
  // Terms: 0 apple, 1 pear (rule 0); 2 apple, 3 kiwi (rule 1); 4 plum, 5 fig (rule 2).
  rig g("R0:(OR,\"apple\",\"pear\")\nR1:(AND,\"apple\",\"kiwi\")\nR2:(AND,\"plum\",(NOT,\"fig\"))\n");
  ASSERT_NE(nullptr, g.r);
  EXPECT_EQ(1, g.r->only_or_flags[0]);
  g.document(20);
  g.occur(0, {3});  // the OR-only rule is taken as soon as one of its terms occurs
  g.occur(2, {3});
  g.occur(4, {8});
  EXPECT_EQ(2u, g.evaluate());
  EXPECT_EQ((std::vector<uint32_t>{0, 2}), g.listed());
  // The same with positions recorded: the OR-only rule is then evaluated and shows its span.
  g.context->record_positions = 1;
  g.document(20);
  g.occur(0, {3});
  g.occur(2, {3});
  g.occur(4, {8});
  g.occur(5, {9});  // fig excludes rule 2
  EXPECT_EQ(1u, g.evaluate());
  EXPECT_EQ((std::vector<uint32_t>{0}), g.listed());
  EXPECT_EQ((span_list{{30, 34}}), g.spans(0));
  // Beyond the count: 100000000, no positions, 0 and 0.
  EXPECT_EQ(ABSENT, (slot_fn<uint32_t (*)(mcat_result*, uint32_t)>(789)(g.result, 1)));
  EXPECT_TRUE(g.spans(1).empty());
  uint32_t a = 7, b = 7;
  slot_fn<void (*)(uint32_t*, uint32_t*, uint32_t, uint32_t, mcat_result*)>(806)(&a, &b, 0, 1, g.result);
  EXPECT_EQ(0u, a);
  EXPECT_EQ(0u, b);
  // Clearing empties the listing.
  slot_fn<void (*)(mcat_result*)>(818)(g.result);
  EXPECT_TRUE(g.listed().empty());
  EXPECT_TRUE(g.spans(0).empty());
  EXPECT_TRUE(errors.empty());
}

// Candidates that match and candidates the flat plan rejects arrive interleaved; the
// listing keeps exactly the matching ones, in the order they became candidates. Rule 4's
// terms span more than 64 ids, so its slot's term words cannot decide it.
TEST(McatEvalDriver, FlatRulesListOnlyMatchesInCandidateOrder) {
  capture_errors errors;
  std::string wide = "R4:(AND,\"w0\"";
  for (int i = 1; i < 70; i++) wide += ",(NOT,\"x" + std::to_string(i) + "\")";
  wide += ",\"w70\")\n";
  rig g("R0:(AND,\"a\",\"b\")\nR1:(AND,\"c\",(NOT,\"d\"))\nR2:(OR,\"e\",\"f\")\n"
        "R3:(AND,\"g\",\"h\",(NOT,\"i\"))\n" + wide);
  ASSERT_NE(nullptr, g.r);
  // Terms: 0 a, 1 b; 2 c, 3 d; 4 e, 5 f; 6 g, 7 h, 8 i; 9 w0, 10-78 x1-x69, 79 w70.
  struct doc {
    std::vector<uint32_t> terms;  // in arrival order
    std::vector<uint32_t> listed;
  } docs[] = {
      {{0, 2, 4, 6, 7, 9}, {1, 2, 3}},       // rule 0 lacks b, rule 4 lacks w70
      {{3, 2, 0, 1, 8, 6, 7}, {0}},          // d excludes rule 1, i excludes rule 3
      {{6, 0, 7, 5, 1, 79, 9}, {3, 0, 2, 4}},
      {{79, 9, 40, 2, 4}, {1, 2}},           // x31 excludes rule 4
      {{1, 3, 8, 10}, {}},
  };
  for (const doc& d : docs) {
    g.document(20);
    for (uint32_t t : d.terms) g.occur(t, {t % 20});
    EXPECT_EQ(d.listed.size(), g.evaluate());
    EXPECT_EQ(d.listed, g.listed());
  }
  EXPECT_TRUE(errors.empty());
}

TEST(McatEvalDriver, PrintsTheListedRules) {
  capture_errors errors;
  std::string config;
  for (int i = 0; i < 10; i++) config += "R" + std::to_string(i) + ":(AND,\"w" + std::to_string(i) + "\",\"v\")\n";
  rig g(config);
  ASSERT_NE(nullptr, g.r);
  g.document(10);
  g.occur(8, {1});  // rule 4: terms 8 and 9
  g.occur(9, {2});
  g.occur(18, {3});  // rule 9: terms 18 and 19
  g.occur(19, {4});
  g.occur(2, {5});  // rule 1 lacks its second term
  g.evaluate();
  FILE* f = tmpfile();
  ASSERT_NE(nullptr, f);
  slot_fn<void (*)(FILE*, mcat_result*)>(803)(f, g.result);
  rewind(f);
  char buf[64] = {0};
  size_t n = fread(buf, 1, sizeof(buf) - 1, f);
  fclose(f);
  EXPECT_EQ("MCAT RESULT: 2\n4\n9\n", std::string(buf, n));
}

TEST(McatEvalDriver, ModeTwoScoresAndThresholds) {
  capture_errors errors;
  rig g("R0:(OR,\"apple\")\nR1:(OR,\"pear\")\n");
  ASSERT_NE(nullptr, g.r);
  // Rule 0 becomes a single-term rule: its program is the term alone.
  uint32_t* prog = g.r->program_words + g.r->program_starts[0];
  prog[0] = 1000;
  prog[1] = 100000001;
  g.r->program_lengths[0] = 1;
  set_mode_mcatrules_context(g.context, 2);
  ASSERT_NE(0, add_field_weight_mcatrules_context(g.context, "title", 2.0f));
  ASSERT_NE(0, add_field_weight_mcatrules_context(g.context, "body", 0.4f));
  // Matched twice in a field of weight 2, the single-term rule scores 4; rule 1 scores 0.4.
  struct {
    uint32_t own;
    float threshold;
    std::vector<uint32_t> want;
  } cases[] = {{1, 0.0f, {0, 1}}, {1, 0.5f, {0}}, {1, 0.3f, {0, 1}}, {0, 0.5f, {0, 1}}, {1, 4.5f, {}}};
  for (auto& c : cases) {
    g.context->use_own_threshold = c.own;
    g.context->threshold = c.threshold;
    g.r->threshold = 0.0f;
    g.document(10);
    g.occur(0, {1, 5}, 0);
    g.occur(1, {2}, 1);
    g.evaluate();
    EXPECT_EQ(c.want, g.listed()) << c.own << " " << c.threshold;
    if (!c.want.empty()) {
      EXPECT_FLOAT_EQ(4.0f, get_score_mcat_result(g.result, 0));
    }
    if (c.want.size() == 2) {
      EXPECT_FLOAT_EQ(0.4f, get_score_mcat_result(g.result, 1));
    }
  }
  // Without its own threshold the context uses the rule set's.
  g.context->use_own_threshold = 0;
  g.r->threshold = 0.5f;
  g.document(10);
  g.occur(0, {1, 5}, 0);
  g.occur(1, {2}, 1);
  g.evaluate();
  EXPECT_EQ((std::vector<uint32_t>{0}), g.listed());
}

TEST(McatEvalDriver, MacroMatchesPassUp) {
  capture_errors errors;
  // Rule 0 is a macro of rule 1 and rule 2; rule 2 also needs kiwi.
  rig g("R0:(AND,\"apple\",\"pear\")\nR1:(OR,_qmac:\"@0\")\nR2:(AND,\"kiwi\",_qmac:\"@0\")\n");
  ASSERT_NE(nullptr, g.r);
  ASSERT_EQ(2u, g.r->level_count);
  g.context->record_positions = 1;
  g.document(20);
  g.occur(0, {2});
  g.occur(1, {6});
  g.occur(3, {9});  // kiwi (term 3; term 2 is rule 1's macro reference, term 4 rule 2's)
  g.evaluate();
  EXPECT_EQ((std::vector<uint32_t>{0, 2, 1}), g.listed());
  // Rule 1 holds the macro's records; rule 2 kiwi's and the macro's.
  EXPECT_EQ((span_list{{20, 24}, {60, 64}}), g.spans(0));
  EXPECT_EQ((span_list{{20, 24}, {60, 64}, {90, 94}}), g.spans(1));
  EXPECT_EQ((span_list{{20, 24}, {60, 64}}), g.spans(2));
  // Without pear the macro fails, and so do the rules that use it.
  g.document(20);
  g.occur(0, {2});
  g.occur(3, {9});
  g.evaluate();
  EXPECT_TRUE(g.listed().empty());
}

// The relevancy score as the formula gives it, for the cases below.
TEST(McatEvalDriver, RelevancyScores) {
  capture_errors errors;
  rig g("R0:(OR,\"apple\")\n");
  ASSERT_NE(nullptr, g.r);
  set_mode_mcatrules_context(g.context, 3);
  struct {
    uint32_t tokens;
    std::vector<uint32_t> starts;
    float want;
  } cases[] = {
      // S < 200: 10 x D(e, S). Positions 20 and 50 weigh in parts 0 and 1: e = 2, D = 0.5.
      {100, {20, 50}, 5.0f},
      // Position 3 weighs nothing (below 11) but earns the early-mention bonus: 10 x 0.2 + 1.
      {100, {3, 50}, 3.0f},
      // S = 300: four weights in the first part give 6.5, and the first position 3 lifts it to 7.5.
      {300, {3, 20, 30, 40, 50}, 7.5f},
      // The same without the early mention stays 6.5.
      {300, {20, 30, 40, 50}, 6.5f},
  };
  for (auto& c : cases) {
    g.document(c.tokens);
    g.occur(0, c.starts);
    g.evaluate();
    ASSERT_EQ((std::vector<uint32_t>{0}), g.listed());
    EXPECT_FLOAT_EQ(c.want, get_score_mcat_result(g.result, 0)) << c.tokens << " " << c.starts.size();
    // Relevancy always records positions.
    EXPECT_EQ(c.starts.size(), g.spans(0).size());
  }
  // The tables.
  EXPECT_FLOAT_EQ(1.0f, relevancy_part_factor(12, 10));
  EXPECT_FLOAT_EQ(0.6f, relevancy_part_factor(11, 1500));
  EXPECT_FLOAT_EQ(0.05f, relevancy_part_factor(3, 6000));
  EXPECT_FLOAT_EQ(1.0f, relevancy_spread_factor(40, 20000));
  EXPECT_FLOAT_EQ(0.1f, relevancy_spread_factor(15, 20000));
  EXPECT_FLOAT_EQ(0.2f, relevancy_spread_factor(16, 20000));
  EXPECT_FLOAT_EQ(0.95f, relevancy_spread_factor(19, 800));
  EXPECT_FLOAT_EQ(0.0f, relevancy_spread_factor(0, 50));
  EXPECT_EQ(9u, max_of_three(3, 9, 4));
}

TEST(McatEvalDriver, ListingMembersFollowTheRules) {
  capture_errors errors;
  // pear carries no metadata while apple does: pear's term mark is 0 and leaves no span.
  rig g("R0:(AND,\"apple\":7:,\"pear\")\nR1:(OR,\"kiwi\",\"fig\")\n");
  ASSERT_NE(nullptr, g.r);
  ASSERT_EQ(0, g.r->term_marks[1]);
  g.r->rule_trailers[0] = 40;
  g.r->rule_trailers[1] = 41;
  g.context->record_positions = 1;
  // Mode 0: the listed rule numbers and metadata are the ones recorded for each rule.
  g.document(20);
  g.occur(2, {5});
  g.occur(0, {1});
  g.occur(1, {3});
  g.evaluate();
  ASSERT_EQ((std::vector<uint32_t>{1, 0}), g.listed());
  EXPECT_EQ(41u, get_rule_number_mcat_result(g.result, 0));
  EXPECT_EQ(40u, get_rule_number_mcat_result(g.result, 1));
  EXPECT_EQ((span_list{{10, 14}}), g.spans(1));
  EXPECT_EQ(7u, get_term_metadata_mcat_result(g.result, 1, 0));
  EXPECT_EQ(ABSENT, get_term_metadata_mcat_result(g.result, 0, 0));
  // Nor does pear leave a document-wide span: kiwi's and apple's alone.
  EXPECT_EQ(2u, g.result->nb_spans);

  // Mode 1 in rank order: rule 1 (two terms, score 1 + (2 - 1) / 2) ranks above rule 0
  // (1 / 3 x 2); every per-rule member moves with its rule, token spans included.
  set_mode_mcatrules_context(g.context, 1);
  g.context->positions_in_rank_order = 1;
  g.document(20);
  g.occur(0, {1});
  g.occur(1, {3});
  g.occur(2, {5});
  g.occur(3, {7});
  g.evaluate();
  ASSERT_EQ((std::vector<uint32_t>{1, 0}), g.listed());
  EXPECT_GT(get_score_mcat_result(g.result, 0), get_score_mcat_result(g.result, 1));
  EXPECT_EQ(41u, get_rule_number_mcat_result(g.result, 0));
  EXPECT_EQ(40u, get_rule_number_mcat_result(g.result, 1));
  EXPECT_EQ((span_list{{50, 54}, {70, 74}}), g.spans(0));
  EXPECT_EQ((span_list{{10, 14}}), g.spans(1));
  uint32_t a = 0, b = 0;
  get_token_position_mcat_result(&a, &b, 0, 1, g.result);
  EXPECT_EQ(7u, a);
  get_token_position_mcat_result(&a, &b, 1, 0, g.result);
  EXPECT_EQ(1u, a);
  EXPECT_EQ(7u, get_term_metadata_mcat_result(g.result, 1, 0));
}

TEST(McatEvalDriver, DocumentSpansSortToDistinctPairs) {
  capture_errors errors;
  rig g("R0:(AND,\"apple\",\"pear\")\nR1:(AND,\"kiwi\",\"fig\")\n");
  ASSERT_NE(nullptr, g.r);
  g.context->record_positions = 1;
  g.document(4);
  // Token 1 spans bytes 3-5, token 2 bytes 10-12, token 3 bytes 6-7.
  set_token_bytes_mcat_occurrences(g.store(), 1, 3, 5);
  set_token_bytes_mcat_occurrences(g.store(), 2, 10, 12);
  set_token_bytes_mcat_occurrences(g.store(), 3, 6, 7);
  uint32_t recs[4][10] = {{0, 2, 2, 0, 0, 0, 1, 0, ABSENT, 0},
                          {1, 1, 1, 0, 0, 0, 1, 1, ABSENT, 0},
                          {2, 2, 2, 0, 0, 0, 1, 2, ABSENT, 0},
                          {3, 1, 3, 0, 0, 0, 1, 3, ABSENT, 0}};
  for (uint32_t t = 0; t < 4; t++) add_mcat_occurrences(g.store(), t, 1, recs[t], g.context, g.r, g.engine);
  g.evaluate();
  ASSERT_EQ((std::vector<uint32_t>{0, 1}), g.listed());
  // Recorded in rule order (10,12), (3,5), (10,12), (3,7): three distinct pairs, sorted.
  ASSERT_EQ(4u, g.result->nb_spans);
  sort_spans_mcat_result(g.result);
  ASSERT_EQ(3u, g.result->nb_spans);
  std::vector<int32_t> spans;
  for (uint32_t i = 0; i < 6; i++) spans.push_back(get_int_array(g.result->byte_spans, i));
  EXPECT_EQ((std::vector<int32_t>{3, 5, 3, 7, 10, 12}), spans);
}

TEST(McatEvalDriver, RecordTermsAndGroups) {
  capture_errors errors;
  rig g("R0:(SENT,\"apple\",\"pear\",\"kiwi\")\n");
  ASSERT_NE(nullptr, g.r);
  g.context->record_terms = 1;
  g.document(40);
  g.occur(0, {1, 12});
  g.occur(1, {13});
  g.occur(2, {14});
  uint32_t slot = get_slot_mcat_occurrences(g.store(), 0);
  float score = 0;
  uint32_t n = 0, groups = 0;
  const uint32_t* recs = nullptr;
  const int_array* sizes = nullptr;
  const int_array* grouped = nullptr;
  ASSERT_EQ(1, evaluate_rule(0, slot, g.store(), &score, &n, &recs, 0, g.r, g.context, g.engine, &groups, &sizes,
                             &grouped, g.result));
  // One sentence (1) holds all three: one group of three; apple's record in sentence 0 stays out.
  EXPECT_EQ(1u, groups);
  EXPECT_EQ(3, get_int_array(sizes, 0));
  EXPECT_EQ(3u, n);
  EXPECT_EQ(12u, recs[1]);
  // Listed, the rule shows the in-rule indexes of its three terms.
  g.evaluate();
  ASSERT_EQ((std::vector<uint32_t>{0}), g.listed());
  EXPECT_EQ(3u, get_nb_term_indexes_mcat_result(g.result, 0));
  EXPECT_EQ(2u, get_term_index_mcat_result(g.result, 0, 2));
}

TEST(McatEvalDriver, RepeatedDocumentAllocatesNothing) {
  capture_errors errors;
  rig g("R0:(AND,\"apple\",(OR,\"pear\",\"fig\"))\nR1:(DIST_3,\"apple\",\"kiwi\")\nR2:(OR,_qmac:\"@0\")\n");
  ASSERT_NE(nullptr, g.r);
  set_mode_mcatrules_context(g.context, 1);
  g.context->record_positions = 1;
  auto one = [&] {
    g.document(30);
    g.occur(0, {1, 20});
    g.occur(1, {4});
    g.occur(3, {2});
    g.occur(4, {4});
    g.evaluate();
  };
  one();
  one();
  std::vector<uint32_t> first = g.listed();
  counting_hooks::install();
  one();
  uint64_t calls = counting_hooks::calls();
  counting_hooks::remove();
  EXPECT_EQ(0u, calls);
  EXPECT_EQ(first, g.listed());
  EXPECT_EQ(3u, first.size());
}


// Rules are decided from the terms present alone when that settles them (plain
// boolean programs when only the matched flag is asked for; rules missing terms they
// need); otherwise the node walk decides. The same rules wrapped as (OR, rule, (AND,
// 65 terms that never occur)) reach beyond what the shortcuts look at, so the walk
// always decides them; both listings agree, with positions recorded or not.
TEST(McatEvalDriver, ShortcutsAgreeWithTheNodeWalk) {
  capture_errors errors;
  std::mt19937 rng(5);
  const char* any_count[] = {"AND", "OR", "SENT", "PAR", "ORD"};
  const char* numbered[] = {"MIN_", "DIST_", "ORDDIST_", "START_", "END_", "MAXSENT_", "MAXPAR_", "PARPOS_",
                            "MINOC_", "MAXOC_"};
  const char* pairs[] = {"NOTIN", "NOTINSENT", "NOTINPAR", "NOTINDIST_"};
  std::vector<uint32_t> rule_terms;
  // NOT stands only directly under AND.
  std::function<std::string(int, uint32_t&, bool)> node = [&](int depth, uint32_t& terms, bool under_and) {
    if (depth > 2 || rng() % 3 == 0) {
      terms++;
      return "\"t" + std::to_string(rng() % 1000) + "\"";
    }
    uint32_t k = rng() % 10;
    if (k == 0 && under_and) return "(NOT," + node(depth + 1, terms, false) + ")";
    std::string text;
    uint32_t n = 1 + rng() % 3;
    if (k <= 4) {
      text = std::string("(") + any_count[rng() % 5];
    } else if (k <= 7) {
      text = std::string("(") + numbered[rng() % 10] + std::to_string(1 + rng() % 6);
    } else {
      uint32_t which = rng() % 4;
      text = std::string("(") + pairs[which] + (which == 3 ? std::to_string(1 + rng() % 4) : "");
      n = 2;
    }
    bool is_and = text == "(AND";
    for (uint32_t i = 0; i < n; i++) text += "," + node(depth + 1, terms, is_and);
    return text + ")";
  };
  std::string plain, wrapped, never = ",(AND";
  for (int i = 0; i < 65; i++) never += ",\"never" + std::to_string(i) + "\"";
  never += ")";
  for (int i = 0; i < 80; i++) {
    uint32_t terms = 0;
    std::string text;
    do {
      terms = 0;
      text = node(0, terms, false);
    } while (text[0] != '(');
    plain += "R" + std::to_string(i) + ":" + text + "\n";
    wrapped += "R" + std::to_string(i) + ":(OR," + text + never + ")\n";
    rule_terms.push_back(terms);
  }
  rig a(plain), b(wrapped);
  ASSERT_NE(nullptr, a.r);
  ASSERT_NE(nullptr, b.r);
  // Rules that did not compile are placeholders in both; the others keep their terms first.
  std::vector<uint32_t> first_a, first_b;
  for (uint32_t i = 0, ta = 0, tb = 0; i < a.r->rule_count; i++) {
    bool placeholder = a.r->program_lengths[i] != b.r->program_lengths[i] - 69;
    uint32_t ka = 0, kb = 0;
    for (uint32_t t = ta; t < a.r->term_count && a.r->term_rules[t] == i; t++) ka++;
    for (uint32_t t = tb; t < b.r->term_count && b.r->term_rules[t] == i; t++) kb++;
    first_a.push_back(placeholder ? ABSENT : ta);
    first_b.push_back(placeholder ? ABSENT : tb);
    if (!placeholder) {
      EXPECT_EQ(ka + 65, kb) << i;
    }
    ta += ka;
    tb += kb;
  }
  uint32_t compiled = 0;
  for (uint32_t f : first_a) compiled += f != ABSENT;
  EXPECT_GT(compiled, 40u) << file_text(a.dir.file("rules") + ".parse_error_log");
  uint32_t listed_total = 0;
  for (int doc = 0; doc < 150; doc++) {
    struct occ {
      uint32_t rule, offset, start;
    };
    std::vector<occ> occs;
    for (uint32_t i = 0; i < rule_terms.size(); i++)
      for (uint32_t j = 0; j < rule_terms[i]; j++)
        for (uint32_t k = rng() % 3; k-- > 0;) occs.push_back({i, j, (uint32_t)(rng() % 40)});
    for (uint32_t positions = 0; positions < 2; positions++) {
      std::vector<uint32_t> lists[2];
      rig* rigs[2] = {&a, &b};
      for (int w = 0; w < 2; w++) {
        rig& g = *rigs[w];
        g.context->record_positions = positions;
        g.document(40);
        for (const occ& o : occs) {
          uint32_t first = w == 0 ? first_a[o.rule] : first_b[o.rule];
          if (first == ABSENT) continue;
          uint32_t t = first + o.offset;
          uint32_t rec[10] = {t, o.start, o.start + o.start % 2, o.start / 5, o.start / 12, 0, 1, t, ABSENT,
                              o.start / 12};
          add_mcat_occurrences(g.store(), t, 1, rec, g.context, g.r, g.engine);
        }
        g.evaluate();
        lists[w] = g.listed();
      }
      ASSERT_EQ(lists[0], lists[1]) << "document " << doc << " positions " << positions;
      listed_total += (uint32_t)lists[0].size();
    }
  }
  EXPECT_GT(listed_total, 300u);
}

// An OR over terms alone is evaluated without the node walk. The same ORs
// wrapped as (NOTIN, rule, "never"), whose score is its first child's, are
// walked; in every mode both give the same listing, scores, spans and term
// indexes, whatever field weights the occurrences carry.
TEST(McatEvalDriver, FlatOrAnswersAsTheNodeWalk) {
  capture_errors errors;
  std::mt19937 rng(11);
  std::string plain, wrapped;
  std::vector<uint32_t> sizes;
  for (uint32_t i = 0; i < 30; i++) {
    uint32_t k = 1 + rng() % 6;
    std::string text = "(OR";
    for (uint32_t j = 0; j < k; j++) text += ",\"w" + std::to_string(i) + "x" + std::to_string(j) + "\"";
    text += ")";
    plain += "R" + std::to_string(i) + ":" + text + "\n";
    wrapped += "R" + std::to_string(i) + ":(NOTIN," + text + ",\"never" + std::to_string(i) + "\")\n";
    sizes.push_back(k);
  }
  rig a(plain), b(wrapped);
  ASSERT_NE(nullptr, a.r);
  ASSERT_NE(nullptr, b.r);
  ASSERT_EQ(30u, a.r->rule_count);
  ASSERT_EQ(30u, b.r->rule_count);
  // Rule i's OR terms come first in both sets; the wrapped set has one more term per rule.
  std::vector<uint32_t> first_a, first_b;
  for (uint32_t i = 0, ta = 0, tb = 0; i < 30; i++) {
    first_a.push_back(ta);
    first_b.push_back(tb);
    ta += sizes[i];
    tb += sizes[i] + 1;
  }
  ASSERT_EQ(a.r->term_count, first_a.back() + sizes.back());
  for (rig* g : {&a, &b}) {
    ASSERT_NE(0, add_field_weight_mcatrules_context(g->context, "title", 2.0f));
    ASSERT_NE(0, add_field_weight_mcatrules_context(g->context, "body", 0.5f));
    ASSERT_NE(0, add_field_weight_mcatrules_context(g->context, "note", 0.25f));
  }
  const uint32_t indexes[] = {0, 1, 2, ABSENT};
  struct setting {
    uint32_t mode, positions, terms;
  } settings[] = {{0, 1, 1}, {1, 0, 0}, {1, 1, 1}, {2, 0, 0}, {2, 1, 0}, {3, 0, 1}};
  uint32_t listed_total = 0;
  for (int doc = 0; doc < 60; doc++) {
    struct occ {
      uint32_t rule, offset, start, index;
    };
    std::vector<occ> occs;
    for (uint32_t i = 0; i < 30; i++)
      if (rng() % 2)
        for (uint32_t j = 0; j < sizes[i]; j++)
          for (uint32_t n = rng() % 3; n-- > 0;) occs.push_back({i, j, (uint32_t)(rng() % 40), indexes[rng() % 4]});
    for (const setting& c : settings) {
      struct outcome {
        std::vector<uint32_t> listed;
        std::vector<float> scores;
        std::vector<span_list> spans;
        std::vector<std::vector<uint32_t>> terms;
      } out[2];
      rig* rigs[2] = {&a, &b};
      for (int w = 0; w < 2; w++) {
        rig& g = *rigs[w];
        set_mode_mcatrules_context(g.context, c.mode);
        g.context->record_positions = c.positions;
        g.context->record_terms = c.terms;
        g.document(40);
        for (const occ& o : occs) {
          uint32_t t = (w == 0 ? first_a[o.rule] : first_b[o.rule]) + o.offset;
          uint32_t rec[10] = {t, o.start, o.start + o.start % 2, o.start / 5, o.start / 12, 0, 1, t, o.index,
                              o.start / 12};
          add_mcat_occurrences(g.store(), t, 1, rec, g.context, g.r, g.engine);
        }
        g.evaluate();
        out[w].listed = g.listed();
        for (uint32_t j = 0; j < out[w].listed.size(); j++) {
          out[w].scores.push_back(get_score_mcat_result(g.result, j));
          out[w].spans.push_back(g.spans(j));
          std::vector<uint32_t> terms;
          for (uint32_t k = 0; k < get_nb_term_indexes_mcat_result(g.result, j); k++)
            terms.push_back(get_term_index_mcat_result(g.result, j, k));
          out[w].terms.push_back(terms);
        }
      }
      std::string where = "document " + std::to_string(doc) + " mode " + std::to_string(c.mode) + " positions " +
                          std::to_string(c.positions);
      ASSERT_EQ(out[0].listed, out[1].listed) << where;
      EXPECT_EQ(out[0].scores, out[1].scores) << where;
      EXPECT_EQ(out[0].spans, out[1].spans) << where;
      EXPECT_EQ(out[0].terms, out[1].terms) << where;
      listed_total += (uint32_t)out[0].listed.size();
    }
  }
  EXPECT_GT(listed_total, 1000u);
}

// Memory hooks that hand out one fixed record for the next allocation of a rule
// set's size, so that a rule set can be made where a freed one was.
alignas(16) unsigned char reused_record[sizeof(mcatrules)];
bool hand_out_record = false;
void* record_alloc(uint64_t n) {
  if (hand_out_record && n == sizeof(mcatrules)) {
    hand_out_record = false;
    return reused_record;
  }
  return malloc(n);
}
void* record_realloc(void* p, uint64_t n) { return realloc(p, n); }
void record_free(void* p) {
  if (p != reused_record) free(p);
}

// The engine keeps a plan of the rule set it evaluates from document to
// document; a set made where a freed one was, with the same rule and term
// counts, is decided by its own rules.
TEST(McatEvalDriver, APlanNeverOutlivesItsRuleSet) {
  capture_errors errors;
  set_hooks_mem(record_alloc, record_realloc, record_free);
  {
    hand_out_record = true;
    rig g("R0:(AND,\"apple\",\"pear\")\nR1:(AND,\"kiwi\",\"fig\")\n");
    ASSERT_EQ((void*)g.r, (void*)reused_record);
    auto apple_and_kiwi = [&] {
      g.document(10);
      g.occur(0, {1});
      g.occur(2, {2});
      g.evaluate();
      return g.listed();
    };
    EXPECT_TRUE(apple_and_kiwi().empty());
    EXPECT_TRUE(apple_and_kiwi().empty());
    free_mcatrules(g.r, 0);
    hand_out_record = true;
    g.r = g.build("R0:(AND,\"apple\",(NOT,\"pear\"))\nR1:(AND,\"kiwi\",(NOT,\"fig\"))\n");
    ASSERT_EQ((void*)g.r, (void*)reused_record);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), apple_and_kiwi());
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), apple_and_kiwi());
  }
  reset_hooks_mem();
  EXPECT_TRUE(errors.empty());
}

}  // namespace
