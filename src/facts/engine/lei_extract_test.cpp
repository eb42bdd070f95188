// Fact extraction: the run over whole texts and sentences, fact selection,
// its preconditions, and the mention chains.
#include "facts/engine/lei_extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facts/engine/lei_context.h"
#include "facts/engine/lei_extract_test_util.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_work.h"
#include "facts/engine/text_item_graph.h"
#include "automata/alp4/alph_chain.h"
#include "test_support.h"

namespace {

using lei_test::ABSENT;

// One fact as "PRED[start-end] text | arg0 | arg1 ...", unfilled arguments as "-".
std::vector<std::string> facts_of(lei_result* r, lei_d* e) {
  std::vector<std::string> out;
  d_string_holder name(16), text(16), arg(16);
  for (uint32_t i = 0; i < get_nb_facts_lei_result(r); i++) {
    uint32_t sb = 0, eb = 0, st = 0, et = 0;
    get_predicate_lei_result(name.s, i, r, e);
    get_positions_lei_result(&sb, &eb, &st, &et, i, r);
    get_text_lei_result(text.s, i, r);
    std::string s = std::string(name.s->buf) + "[" + std::to_string(st) + "-" + std::to_string(et) + "] " +
                    text.s->buf;
    for (uint32_t j = 0; j < get_nb_arguments_lei_result(i, r); j++)
      s += get_argument_lei_result(nullptr, arg.s, i, j, r, e) ? std::string(" | ") + arg.s->buf : " | -";
    out.push_back(s);
  }
  return out;
}

struct run_fixture {
  capture_errors errors;
  scratch_dir dir;
  lei_d* engine;
  lei_context* context = new_lei_context(0);
  lei_work* work = new_lei_work();
  lei_result* result = new_lei_result();
  explicit run_fixture(bool names = true) : engine(lei_test::engine(dir, names)) {}
  ~run_fixture() {
    free_lei_result(result, 0);
    free_lei_work(work, engine, 0);
    free_lei_context(context, 0);
    free_lei_d(engine, 0);
  }
  std::vector<std::string> run(const char* text) {
    extract_lei(result, text, engine, context, work);
    return facts_of(result, engine);
  }
};

}  // namespace

TEST(LeiExtract, WholeTextAndSentencesGiveGlobalPositions) {
  run_fixture f(false);
  const char* text = "john smith works for acme. mary jones works for globex.";
  const std::vector<std::string> both = {
      "WORKS_FOR[0-4] john smith works for acme | john smith | acme",
      "WORKS_FOR[5-9] mary jones works for globex | mary jones | globex"};
  for (int32_t whole : {1, 0}) {
    set_whole_text_lei_context(f.context, whole);
    EXPECT_EQ(f.run(text), both) << whole;
    // The second fact's bytes are those of the whole text.
    uint32_t sb = 0, eb = 0;
    ASSERT_EQ(get_positions_lei_result(&sb, &eb, nullptr, nullptr, 1, f.result), 1);
    EXPECT_EQ(sb, 27u);
    EXPECT_EQ(eb, 53u);
  }
  // A later run empties the result first; an empty text gives nothing.
  EXPECT_EQ(f.run("nothing here."), std::vector<std::string>{});
  EXPECT_EQ(f.run("john smith works for acme."), std::vector<std::string>{both[0]});
  EXPECT_EQ(f.run(""), std::vector<std::string>{});
  EXPECT_TRUE(f.errors.empty());
}

TEST(LeiExtract, MissingComponentsAreReportedAndLeaveTheResultEmpty) {
  struct row {
    const char* what;
    int32_t whole, chains;
    void (*strip)(lei_d*);
    const char* message;
  };
  const row rows[] = {
      {"fact rules", 1, 0,
       [](lei_d* e) {
         free_fact_rules(e->facts, 0);
         e->facts = nullptr;
       },
       "The fact engine has no fact rules"},
      {"sentence tokenizer", 0, 0,
       [](lei_d* e) {
         free_sentence_tkzo(e->sentence_tokenizer, 0);
         e->sentence_tokenizer = nullptr;
       },
       "Sentence mode needs a sentence tokenizer in the fact engine"},
      {"morphology", 1, 0,
       [](lei_d* e) {
         free_mdic(e->morphology, 0);
         e->morphology = nullptr;
       },
       "The fact engine has no tagger, nor a tokenizer and a morphology dictionary"},
      {"history rules", 0, 1, [](lei_d*) {}, "Mention chains need name history rules in the fact engine"},
  };
  for (const row& r : rows) {
    run_fixture f(false);
    set_whole_text_lei_context(f.context, r.whole);
    set_mention_chains_lei_context(f.context, r.chains);
    // A result of an earlier run is emptied all the same.
    ASSERT_EQ(f.run("john smith works for acme.").size(), r.chains ? 0u : 1u) << r.what;
    f.errors.clear();
    r.strip(f.engine);
    EXPECT_EQ(f.run("john smith works for acme."), std::vector<std::string>{}) << r.what;
    ASSERT_EQ(f.errors.size(), 1u) << r.what;
    EXPECT_EQ(f.errors[0], std::make_pair(0u, std::string(r.message)));
    // An empty text ends the run before any check.
    f.errors.clear();
    f.run("");
    EXPECT_TRUE(f.errors.empty()) << r.what;
  }
}

namespace {

// A fact item of predicate over local tokens start .. end (exclusive).
text_item* add_fact(text_item_graph* g, lei_d* e, const char* predicate, uint32_t start, uint32_t end) {
  text_item* x = new_item_text_item_graph(g, TEXT_ITEM_FACT, start, end, label_text_item_graph(g, predicate), 1000);
  x->predicate = find_predicate_ssem_db(predicate, e->relations);
  add_item_text_item_graph(g, x);
  return x;
}

}  // namespace

TEST(LeiExtract, FactSelectionKeepsNonOverlappingFactsByPriority) {
  run_fixture f(false);
  text_item_graph* g = f.work->graph;
  auto graph = [&] {
    reset_text_text_item_graph(g, "a b c d e f g h i j k l");
    add_tokens_text_item_graph(g, f.engine->tokenizer);
    g->token_offset = 3;  // as for a second sentence
  };
  auto select = [&] {
    clear_lei_result(f.result);
    select_facts_lei(f.result, g, f.engine, f.context, f.work);
    return facts_of(f.result, f.engine);
  };
  graph();
  add_fact(g, f.engine, "WORKS_FOR", 2, 5);
  add_fact(g, f.engine, "WORKS_FOR", 6, 8);
  text_item* first = add_fact(g, f.engine, "WORKS_FOR", 0, 10);
  // The first fact's argument: position 1 over token 9.
  text_item* arg = new_item_text_item_graph(g, TEXT_ITEM_ARGUMENT, 9, 10, label_text_item_graph(g, "COMPANY"), 100);
  arg->position = 1;
  add_item_text_item_graph(g, arg);
  add_relation_text_item_graph(g, TEXT_RELATION_ARGUMENT, first->id, arg->id);
  // 2-5 overlaps 0-10 and goes; 6-8 starts after the end of 2-5 (the row just
  // before it) and stays, although 0-10 still covers it.
  EXPECT_EQ(select(), (std::vector<std::string>{"WORKS_FOR[3-12] a b c d e f g h i j | - | j",
                                                "WORKS_FOR[9-10] g h | - | -"}));
  set_keep_overlaps_lei_context(f.context, 1);
  EXPECT_EQ(select().size(), 3u);
  set_keep_overlaps_lei_context(f.context, 0);

  // Equal spans: the higher priority (WORKS_FOR 5, NAME 1) first, the other dropped.
  graph();
  add_fact(g, f.engine, "NAME", 1, 3);
  add_fact(g, f.engine, "WORKS_FOR", 1, 3);
  EXPECT_EQ(select(), (std::vector<std::string>{"WORKS_FOR[4-5] b c | - | -"}));

  // Default values fill the empty arguments whose concept has one.
  set_default_value_lei_context(f.context, "COMPANY", "some company");
  EXPECT_EQ(select(), (std::vector<std::string>{"WORKS_FOR[4-5] b c | - | -"}));
  set_default_arguments_lei_context(f.context, 1);
  EXPECT_EQ(select(), (std::vector<std::string>{"WORKS_FOR[4-5] b c | - | some company"}));
  EXPECT_TRUE(f.errors.empty());
}
namespace {

// The text of argument j of the last fact of the run.
std::string last_argument(run_fixture& f, const std::string& text, uint32_t j) {
  extract_lei(f.result, text.c_str(), f.engine, f.context, f.work);
  uint32_t n = get_nb_facts_lei_result(f.result);
  if (n == 0) return "(no fact)";
  d_string_holder arg(16);
  get_argument_lei_result(nullptr, arg.s, n - 1, j, f.result, f.engine);
  return arg.text();
}

std::string repeated(const char* sentence, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; i++) s += sentence;
  return s;
}

}  // namespace

TEST(LeiExtract, MentionChainsReplacePronounsAndPartialNames) {
  struct row {
    std::string text;
    std::string first, last;  // the person argument of the first and the last fact
  };
  const std::string mary = "mary jones works for globex. ";
  const row rows[] = {
      {"john smith works for acme. he works for globex.", "john smith", "john smith"},
      {"john smith works for acme. smith works for globex.", "john smith", "john smith"},
      // No earlier candidate: the link goes forward.
      {"smith works for acme. john smith works for globex.", "john smith", "john smith"},
      // Through the derived names of Robert, which outscore Bob's.
      {"robert smith works for acme. bob smith works for globex.", "robert smith", "robert smith"},
      // The window: each "mary jones" is two mentions (with its inner "jones").
      // After three the first name's mentions are within ten, after five not.
      {"john smith works for acme. " + repeated(mary.c_str(), 3) + "smith works for acme.", "john smith",
       "john smith"},
      {"john smith works for acme. " + repeated(mary.c_str(), 5) + "smith works for acme.", "john smith", "smith"},
      // A first pronoun has no antecedent.
      {"he works for acme. john smith works for globex.", "he", "john smith"},
      // Without a fact of the history rules "jane" is no mention: "she" finds none.
      {"jane works for acme. she works for globex.", "jane", "she"},
  };
  run_fixture f;
  set_mention_chains_lei_context(f.context, 1);
  for (const row& r : rows) {
    EXPECT_EQ(last_argument(f, r.text, 0), r.last) << r.text;
    d_string_holder arg(16);
    ASSERT_GT(get_nb_facts_lei_result(f.result), 0u);
    get_argument_lei_result(nullptr, arg.s, 0, 0, f.result, f.engine);
    EXPECT_EQ(arg.text(), r.first) << r.text;
  }
  // Without the flag nothing is replaced.
  set_mention_chains_lei_context(f.context, 0);
  EXPECT_EQ(last_argument(f, rows[0].text, 0), "he");
  EXPECT_TRUE(f.errors.empty());
}

TEST(LeiExtract, MentionChainsLeaveTheEngineAsItWas) {
  const char* second = "mary jones works for acme. she works for globex. jones works for acme.";
  run_fixture fresh;
  set_mention_chains_lei_context(fresh.context, 1);
  const std::vector<std::string> expected = fresh.run(second);
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[1], "WORKS_FOR[5-8] she works for globex | mary jones | globex");

  run_fixture f;
  set_mention_chains_lei_context(f.context, 1);
  alph_o* symbols = f.engine->symbols;
  uint32_t size = symbols->size(symbols);
  f.run("bob smith works for acme. he works for globex. robert smith works for acme.");
  EXPECT_EQ(f.run(second), expected);
  EXPECT_EQ(symbols->size(symbols), size);
  EXPECT_EQ(find_alph_o(symbols, "mary jones"), ABSENT);
  EXPECT_TRUE(f.errors.empty());
}

TEST(LeiExtract, RunAlphabetsOverLayeredSymbols) {
  run_fixture f(false);
  set_whole_text_lei_context(f.context, 1);
  const std::vector<std::string> expected = f.run("john smith works for acme.");
  ASSERT_EQ(expected.size(), 1u);
  // The same engine whose symbols are a chained alphabet over the dictionary one.
  alph_chain* chain = new_alph_chain();
  ASSERT_TRUE(set_base_alph_chain(chain, f.engine->symbols));
  alph_o* layered = init_alph_chain(chain);
  add_ref_alph_o(layered);  // the engine's own reference
  uint32_t size = layered->size(layered);
  release_alph_o(f.engine->symbols, 0);  // the chain holds it now
  f.engine->symbols = layered;
  EXPECT_EQ(f.run("john smith works for acme."), expected);
  EXPECT_EQ(f.run("john smith works for acme."), expected);
  // Labels of the runs went to the graph's own top layer.
  EXPECT_EQ(layered->size(layered), size);
  EXPECT_EQ(get_fso_text_item_graph(f.work->graph)->getAlph(get_fso_text_item_graph(f.work->graph), 0), nullptr);
  EXPECT_TRUE(f.errors.empty());
}

TEST(LeiExtract, TokenizerOfTheEngineOrItsConceptSet) {
  run_fixture f(false);
  EXPECT_EQ(get_tokenizer_lei_d(f.engine), f.engine->tokenizer);
  tokenizer_o* own = f.engine->tokenizer;
  f.engine->tokenizer = nullptr;
  EXPECT_EQ(get_tokenizer_lei_d(f.engine), f.engine->concept_set->extraction->tokenizer);
  EXPECT_NE(get_tokenizer_lei_d(f.engine), nullptr);
  f.engine->tokenizer = own;
  EXPECT_EQ(get_tokenizer_lei_d(nullptr), nullptr);
}
