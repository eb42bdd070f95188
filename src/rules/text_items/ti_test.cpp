/*
 * Checks how a text is cut into words, sentences and paragraphs, how items are laid over those
 * words, and how items are looked up, merged, removed and turned back into text. A test builds a
 * fixture, fills its t from a short text and compares the arrays and counters left behind. Byte
 * ends are inclusive, while item spans are half-open ranges of word positions. Tests that add
 * their own items do so after the fill, because item ids continue from the ones it made.
 */
#include "rules/text_items/ti.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cjk/universal_tagger/uhtagger_kit.h"
#include "containers/hash/hash_string.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/text_items/ti_test_util.h"
#include "base/array/array_2d.h"
#include "base/array/ptr_array.h"
#include "tagging/htagger/htagger_test_util.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace ti_test;

namespace {

// The words lie at bytes 0-1, 3-4, 7-8, 10-11 and 15-16, a "." at 5, 12 and 17, the blank line at
// 13-14. The offsets expected below are counted from this layout.
constexpr const char* kText = "Ab cd. Ef gh.\n\nIj.";

// A rule set, its text items synchronised with it, released together.
struct fixture {
  li* rules;
  ti* t;
  explicit fixture(std::initializer_list<const char*> concepts = {"a", "b", "x"}, const char* charset = "[a-zA-Z]")
      : rules(rules_with(concepts, charset)), t(new_ti()) {
    sync_alph_ti(t, rules->alphabet);
  }
  // t goes before rules, since free_ti still takes the rule set. A test that releases t itself
  // must store a new one there, as the destructor reads t->owner without a check.
  ~fixture() {
    free_ti(t, rules, t->owner);
    free_li(rules, 0);
  }
  // The order matters: old items are reset, the text is set, the words are found, and
  // finish_char_map_ti comes last because a gap byte can be given to a word only once the words
  // are known.
  void fill(const char* text, li_context* context = nullptr) {
    reset_ti(t);
    set_text_ti(t, text);
    fill_from_tokenizer_ti(t, rules, context);
    finish_char_map_ti(t);
  }
  uint32_t label(const char* text) { return add_label_ti(t, text); }
  // An item of label over [start, end), added the plain way.
  uint32_t add(uint32_t label, uint32_t start, uint32_t end, uint32_t origin = TI_ORIGIN_CONCEPT,
               uint32_t priority = 0, uint32_t rule = 20) {
    // Gives the item's id, or 0 when it is refused. The first item also has id 0, so 0 means
    // refusal only after the fill has made items.
    ti_item* item = fresh(label, start, end, origin, priority, rule);
    return add_item_ti(t, item);
  }
  // The record taken here keeps its id and its place in item_count even if the add refuses it.
  ti_item* fresh(uint32_t label, uint32_t start, uint32_t end, uint32_t origin = TI_ORIGIN_CONCEPT,
                 uint32_t priority = 0, uint32_t rule = 20) {
    ti_item* item = new_item_ti(t);
    item->label = label;
    item->start = start;
    item->end = end;
    item->origin = origin;
    item->priority = priority;
    item->rule = rule;
    return item;
  }
};

std::vector<uint32_t> ints(const int_array* a, uint32_t n) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < n; i++) v.push_back((uint32_t)get_int_array(a, i));
  return v;
}

std::vector<std::string> item_rows(fixture& f) {
  std::vector<std::string> rows;
  for (uint32_t i = 0; i < f.t->item_count; i++) {
    ti_item* it = get_item_ti(f.t, i);
    rows.push_back(label_name(f.t, it->label) + "[" + std::to_string(it->start) + "," + std::to_string(it->end) +
                   ")r" + std::to_string(it->rule) + "s" + std::to_string(it->sentence));
  }
  return rows;
}

// Item ids of the label's list / the position's list.
std::vector<uint32_t> label_list(ti* t, uint32_t label) {
  // The count bounds the walk, so entries a row may still hold past it do not show up in the
  // result.
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < (uint32_t)get_int_array(t->label_counts, label); i++)
    v.push_back((uint32_t)get_int_array_2d(t->label_items, label, i));
  return v;
}
std::vector<uint32_t> position_list(ti* t, uint32_t p) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < (uint32_t)get_int_array(t->position_counts, p); i++)
    v.push_back((uint32_t)get_int_array_2d(t->position_items, p, i));
  return v;
}
// Items reached through the edges of position p's node.
std::vector<uint32_t> edge_items(ti* t, uint32_t p) {
  // A start has a source item and a node; with the source absent the walk covers the edges leaving
  // the given node. next_edge_ti gets the same cursor and start as first_edge_ti did.
  ti_cursor c;
  ti_cursor_start s = {QB_ABSENT, (uint32_t)get_int_array(t->position_nodes, p)};
  std::vector<uint32_t> v;
  for (uint32_t id = first_edge_ti(t, &c, &s); id != QB_ABSENT; id = next_edge_ti(t, &c, &s)) v.push_back(id);
  return v;
}

}  // namespace

TEST(TiFill, WholeTextInModeZero) {
  capture_errors errors;
  fixture f;
  export_type(f.rules, 0, 2);  // token type 0 (the letter tokenizer's) gives an item of concept "x"
  f.fill(kText);
  ti* t = f.t;
  ASSERT_EQ(t->word_count, 5u);
  std::vector<std::string> words;
  for (uint32_t k = 0; k < 5; k++) words.push_back(word(t, k));
  EXPECT_EQ(words, (std::vector<std::string>{"Ab", "cd", "Ef", "gh", "Ij"}));
  EXPECT_EQ(ints(t->word_starts, 5), (std::vector<uint32_t>{0, 3, 7, 10, 15}));
  EXPECT_EQ(ints(t->word_ends, 5), (std::vector<uint32_t>{1, 4, 8, 11, 16}));
  // In mode 0 the "." tokenizer does not split, so one sentence spans both paragraphs, and just
  // the blank line moves "Ij" to paragraph 1.
  EXPECT_EQ(ints(t->word_sentences, 5), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(ints(t->word_paragraphs, 5), (std::vector<uint32_t>{0, 0, 0, 0, 1}));
  EXPECT_EQ(t->sentence_count, 1u);
  EXPECT_EQ(t->paragraph_count, 2u);
  EXPECT_EQ(t->node_count, 6u);
  // Gap bytes belong to the word before them, the tail to the last word.
  EXPECT_EQ(ints(t->char_map, 18), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4}));
  // Ids run word by word. A word has three items here: itself (rule 2), the exported type (rule 4)
  // and its case-insensitive form (rule 5). Five words make 15, and the first three rows belong to
  // "Ab".
  std::vector<std::string> rows = item_rows(f);
  rows.resize(3);
  EXPECT_EQ(rows, (std::vector<std::string>{"Ab[0,1)r2s0", "x[0,1)r4s0", "ab_I[0,1)r5s0"}));
  EXPECT_EQ(t->item_count, 15u);
  EXPECT_EQ(label_name(t, (uint32_t)get_int_array(t->word_labels, 1)), "cd");
  EXPECT_EQ(label_name(t, (uint32_t)get_int_array(t->ci_labels, 1)), "cd_I");
  EXPECT_TRUE(errors.empty());
}

TEST(TiFill, SentencesAndEdgeCases) {
  capture_errors errors;
  struct row {
    const char* name;
    uint32_t mode;
    bool drop_sentence_tokenizer;
    const char* text;
    uint32_t words, sentences, nodes, items;
    std::vector<uint32_t> word_sentences, sentence_starts;
  };
  // Without exported types a word makes two items, so five words give 10. In mode 1 a sentence
  // starts on the byte right after a ".": at 6 after the one at 5, and at 13 after the one at 12.
  // The "." at 17 ends the text and opens no further sentence.
  const row rows[] = {
      {"mode 1 splits sentences", 1, false, kText, 5, 3, 6, 10, {0, 0, 1, 1, 2}, {0, 6, 13}},
      {"mode 1 without any sentence tokenizer keeps one sentence", 1, true, kText, 5, 1, 6, 10, {0, 0, 0, 0, 0}, {0}},
      {"mode 2 gives no words", 2, false, kText, 0, 0, 0, 0, {}, {}},
      {"an empty text gives one node", 0, false, "", 0, 1, 1, 0, {}, {0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fixture f;
    f.rules->tokenization_mode = r.mode;
    if (r.drop_sentence_tokenizer) {
      free_sentence_tkzo(f.rules->main_classifier->sentence_tokenizer, 0);
      f.rules->main_classifier->sentence_tokenizer = nullptr;
    }
    f.fill(r.text);
    EXPECT_EQ(f.t->word_count, r.words);
    EXPECT_EQ(f.t->sentence_count, r.sentences);
    EXPECT_EQ(f.t->node_count, r.nodes);
    EXPECT_EQ(f.t->item_count, r.items);
    EXPECT_EQ(ints(f.t->word_sentences, r.words), r.word_sentences);
    EXPECT_EQ(ints(f.t->sentence_starts, r.sentences), r.sentence_starts);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(TiFill, ContextTokenizersOverrideTheRuleSets) {
  capture_errors errors;
  fixture f;
  li_context* c = new_li_context();
  // Sentences at the blank line, paragraphs at every "." instead.
  set_sentence_tokenizer_li_context(c, build_from_config_str_sentence_tkzo("\n\n", nullptr));
  set_second_sentence_tokenizer_li_context(c, build_from_config_str_sentence_tkzo(".", nullptr));
  f.fill(kText, c);  // mode 0, but the context's sentence tokenizer splits
  EXPECT_EQ(f.t->word_count, 5u);
  EXPECT_EQ(f.t->sentence_count, 2u);
  // The blank line puts only "Ij" into sentence 1, while each "." ends a paragraph, hence 0, 0, 1,
  // 1, 2 and a count of 3.
  EXPECT_EQ(ints(f.t->word_sentences, 5), (std::vector<uint32_t>{0, 0, 0, 0, 1}));
  EXPECT_EQ(ints(f.t->word_paragraphs, 5), (std::vector<uint32_t>{0, 0, 1, 1, 2}));
  EXPECT_EQ(f.t->paragraph_count, 3u);
  free_li_context(c, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(TiFill, ResetReusesItemRecordsAndKeepsCapacity) {
  capture_errors errors;
  fixture f;
  f.fill(kText);
  // A reset keeps the records for reuse, so a pointer to an item held across it describes an item
  // of the next text.
  ti_item* first = get_item_ti(f.t, 0);
  uint32_t edges_capacity = f.t->edges->size;
  f.fill("Zz yy");
  EXPECT_EQ(get_item_ti(f.t, 0), first);
  EXPECT_EQ(f.t->edges->size, edges_capacity);
  EXPECT_EQ(f.t->word_count, 2u);
  EXPECT_EQ(f.t->item_count, 4u);
  // No counter of the first text survives: labels and positions list only the new items.
  EXPECT_EQ(position_list(f.t, 0), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(label_list(f.t, f.label("Zz")), (std::vector<uint32_t>{0}));
  EXPECT_EQ(label_list(f.t, f.label("Ab")), (std::vector<uint32_t>{}));
  EXPECT_TRUE(errors.empty());
}

TEST(TiItems, AddUniqueRemoveAndBlock) {
  capture_errors errors;
  fixture f;
  f.fill("aa bb cc dd");
  uint32_t c = f.label("C");
  // Four words give items 0 to 7, so before is 8 and the five rows below take ids 8 to 12, refused
  // ones included.
  uint32_t before = f.t->item_count;

  // Blocking: an item may not start or end at a blocked position, but may cover it.
  block_position_ti(f.t, 2);
  struct row {
    uint32_t start, end;
    bool accepted;
  };
  // The end compared is the exclusive bound: with 2 blocked, [0,2) is refused although its last
  // word is 1, and [1,3) is accepted although it covers word 2.
  for (row r : {row{2, 3, false}, row{0, 2, false}, row{1, 3, true}, row{0, 4, true}, row{3, 4, true}}) {
    ti_item* item = f.fresh(c, r.start, r.end);
    uint32_t id = add_item_ti(f.t, item);
    EXPECT_EQ(id != 0, r.accepted) << r.start << "-" << r.end;
    EXPECT_EQ(item->active, r.accepted ? 1u : 0u);
    EXPECT_EQ(get_item_ti(f.t, item->id), item);  // a refused record keeps its id
  }
  EXPECT_EQ(f.t->item_count, before + 5);

  // A unique add of an equal item gives the existing id; the record count still grows.
  uint32_t existing = before + 4;  // C [3,4)
  // The twin takes record 13 and stays inactive, as item 12 already has its label, span and
  // priority. The same span with priority 7 counts as different and becomes item 14.
  ti_item* twin = f.fresh(c, 3, 4);
  EXPECT_EQ(add_item_unique_ti(f.t, twin), existing);
  EXPECT_EQ(twin->active, 0u);
  EXPECT_EQ(f.t->item_count, before + 6);
  ti_item* other_priority = f.fresh(c, 3, 4, TI_ORIGIN_CONCEPT, 7);
  EXPECT_EQ(add_item_unique_ti(f.t, other_priority), other_priority->id);

  // Removal takes the id out of the label list, every covered position and the graph.
  remove_item_ti(f.t, existing);
  for (uint32_t p = 0; p <= 4; p++) {
    std::vector<uint32_t> at = position_list(f.t, p);
    EXPECT_EQ(std::count(at.begin(), at.end(), existing), 0) << p;
    std::vector<uint32_t> out = edge_items(f.t, p);
    EXPECT_EQ(std::count(out.begin(), out.end(), existing), 0) << p;
  }
  std::vector<uint32_t> by_label = label_list(f.t, c);
  EXPECT_EQ(std::count(by_label.begin(), by_label.end(), existing), 0);
  EXPECT_EQ(by_label, (std::vector<uint32_t>{before + 2, before + 3, other_priority->id}));
  EXPECT_TRUE(errors.empty());
}

TEST(TiItems, UniqueArgumentsCompareArgumentSpans) {
  capture_errors errors;
  fixture f;
  li_match_state* state = new_li_match_state();
  f.fill("aa bb cc dd");
  uint32_t fact = f.label("F"), arg = f.label("A");
  uint32_t a0 = f.add(arg, 0, 1, TI_ORIGIN_ARGUMENT), a1 = f.add(arg, 1, 2, TI_ORIGIN_ARGUMENT);
  uint32_t a2 = f.add(arg, 2, 3, TI_ORIGIN_ARGUMENT);
  uint32_t f1 = f.add(fact, 0, 2, TI_ORIGIN_FACT);
  add_arg_link_ti(f.t, 0, f1, a0);
  add_arg_link_ti(f.t, 1, f1, a1);

  // The arguments come in the opposite order to f1's links and f1 is still found, so the
  // comparison does not depend on their order.
  int32_t same[] = {(int32_t)a1, (int32_t)a0};
  EXPECT_EQ(add_item_unique_args_ti(f.t, f.fresh(fact, 0, 2, TI_ORIGIN_FACT), 2, same, state), f1);
  // Another argument or another number of them makes a new fact: a2 covers [2,3) where a1 covers
  // [1,2), and one argument does not equal two.
  int32_t other[] = {(int32_t)a0, (int32_t)a2};
  ti_item* different = f.fresh(fact, 0, 2, TI_ORIGIN_FACT);
  EXPECT_EQ(add_item_unique_args_ti(f.t, different, 2, other, state), different->id);
  int32_t fewer[] = {(int32_t)a0};
  ti_item* shorter = f.fresh(fact, 0, 2, TI_ORIGIN_FACT);
  EXPECT_EQ(add_item_unique_args_ti(f.t, shorter, 1, fewer, state), shorter->id);
  // An argument on a blocked position refuses the fact.
  block_position_ti(f.t, 3);
  // a2 ends at the blocked position 3, which is enough to turn down a fact whose own span [0,2)
  // does not touch it.
  int32_t blocked_arg[] = {(int32_t)a2};
  EXPECT_EQ(add_item_unique_args_ti(f.t, f.fresh(fact, 0, 2, TI_ORIGIN_FACT), 1, blocked_arg, state), 0u);

  // Links read back, listed per fact, and their users removed with an argument.
  uint32_t fa, ar, nb;
  ASSERT_EQ(get_arg_link_ti(f.t, 1, &fa, &ar, &nb), 1);
  EXPECT_EQ(std::vector<uint32_t>({fa, ar, nb}), std::vector<uint32_t>({f1, a1, 1}));
  EXPECT_EQ(get_arg_link_ti(f.t, 9, &fa, &ar, &nb), 0);
  int_array* out = new_int_array(4);
  // The count of 2 leaves out the closing QB_LIST_END, so three entries are read to see it.
  EXPECT_EQ(list_arg_links_ti(out, f1, f.t), 2u);
  EXPECT_EQ(ints(out, 3), (std::vector<uint32_t>{0, 1, QB_LIST_END}));
  free_array(out);
  EXPECT_EQ(remove_arg_users_ti(f.t, a1), 1u);
  EXPECT_EQ(label_list(f.t, fact), (std::vector<uint32_t>{different->id, shorter->id}));

  free_li_match_state(state, f.rules, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(TiItems, DedupFactsKeepsTheFirstOfEqualFacts) {
  capture_errors errors;
  fixture f;
  li_match_state* state = new_li_match_state();
  f.fill("aa bb cc");
  uint32_t fact = f.label("F"), arg = f.label("A");
  uint32_t x = f.add(arg, 0, 1, TI_ORIGIN_ARGUMENT), y = f.add(arg, 1, 2, TI_ORIGIN_ARGUMENT);
  uint32_t x2 = f.add(arg, 0, 1, TI_ORIGIN_ARGUMENT);  // same label and span as x
  uint32_t kept = f.add(fact, 0, 2, TI_ORIGIN_FACT), twin = f.add(fact, 0, 2, TI_ORIGIN_FACT);
  uint32_t other_arg = f.add(fact, 0, 2, TI_ORIGIN_FACT), other_priority = f.add(fact, 0, 2, TI_ORIGIN_FACT, 3);
  // The links share argument number 0, so the facts differ just in what they point to and in
  // priority. x and x2 are separate items, yet they compare equal by label and span, which makes
  // twin a repeat of kept.
  add_arg_link_ti(f.t, 0, kept, x);
  add_arg_link_ti(f.t, 0, twin, x2);
  add_arg_link_ti(f.t, 0, other_arg, y);
  add_arg_link_ti(f.t, 0, other_priority, x);
  // The result is no count of removals: it is 0 although twin has been made inactive.
  EXPECT_EQ(dedup_facts_ti(f.t, state), 0u);
  EXPECT_EQ(get_item_ti(f.t, kept)->active, 1u);
  EXPECT_EQ(get_item_ti(f.t, twin)->active, 0u);
  EXPECT_EQ(get_item_ti(f.t, other_arg)->active, 1u);
  EXPECT_EQ(get_item_ti(f.t, other_priority)->active, 1u);
  free_li_match_state(state, f.rules, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(TiItems, ChooseItemBySelectionMode) {
  fixture f;
  f.fill("aa bb cc");
  uint32_t c = f.label("C");
  uint32_t short_high = f.add(c, 0, 1, TI_ORIGIN_CONCEPT, 0, 30);
  uint32_t long_low = f.add(c, 0, 2, TI_ORIGIN_CONCEPT, 0, 20);
  uint32_t long_low_too = f.add(c, 1, 3, TI_ORIGIN_CONCEPT, 0, 20);
  li_context* ctx = new_li_context();
  struct row {
    int32_t mode;
    uint32_t a, b, chosen;
  };
  // Mode 1 takes the longer span, [0,2) over [0,1). Mode 2 takes rule 30 over rule 20, though its
  // span is shorter. On a tie both keep the first argument, as modes 0 and 3 do in their rows. The
  // argument order tells these apart: the mode 0 row would come out differently under mode 1, and
  // the mode 3 row under mode 2.
  for (row r : {row{1, short_high, long_low, long_low}, row{1, long_low, long_low_too, long_low},
                row{2, long_low, short_high, short_high}, row{2, long_low, long_low_too, long_low},
                row{0, short_high, long_low, short_high}, row{3, long_low, short_high, long_low}}) {
    set_selection_mode_li_context(ctx, r.mode);
    EXPECT_EQ(choose_item_ti(r.a, r.b, ctx, f.t), r.chosen) << r.mode << " " << r.a << " " << r.b;
  }
  free_li_context(ctx, 0);
}

TEST(TiItems, IterationByNodeSourceLabelAndPosition) {
  capture_errors errors;
  fixture f;
  f.fill("aa bb cc");
  uint32_t c = f.label("C"), d = f.label("D");
  uint32_t c01 = f.add(c, 0, 1), d12 = f.add(d, 1, 2), c12 = f.add(c, 1, 2), c13 = f.add(c, 1, 3);
  ti_cursor cur;
  ti_cursor_start s;
  // Runs one full walk, with the functions that also filter by position when one is given. start
  // is copied to s because each step is handed a pointer to it.
  auto all = [&](ti_cursor_start start, uint32_t label, uint32_t position = QB_ABSENT) {
    std::vector<uint32_t> v;
    s = start;
    uint32_t id = position == QB_ABSENT ? first_item_ti(f.t, &cur, &s, label)
                                        : first_item_at_ti(f.t, &cur, &s, label, position);
    while (id != QB_ABSENT) {
      v.push_back(id);
      id = position == QB_ABSENT ? next_item_ti(f.t, &cur, &s, label)
                                 : next_item_at_ti(f.t, &cur, &s, label, position);
    }
    return v;
  };
  uint32_t node1 = (uint32_t)get_int_array(f.t->position_nodes, 1);
  EXPECT_EQ(all({QB_ABSENT, node1}, c), (std::vector<uint32_t>{c12, c13}));
  // From the source item C[0,1) the walk goes on at the node it arrives at.
  EXPECT_EQ(all({c01, QB_ABSENT}, c), (std::vector<uint32_t>{c12, c13}));
  EXPECT_EQ(all({c01, QB_ABSENT}, d), (std::vector<uint32_t>{d12}));
  // With neither source nor node the walk covers the whole text; adding position 1 drops C[0,1),
  // whose span stops before it.
  EXPECT_EQ(all({QB_ABSENT, QB_ABSENT}, c), (std::vector<uint32_t>{c01, c12, c13}));
  EXPECT_EQ(all({QB_ABSENT, QB_ABSENT}, c, 1), (std::vector<uint32_t>{c12, c13}));
  EXPECT_EQ(all({QB_ABSENT, node1}, c, 1), (std::vector<uint32_t>{c12, c13}));
  EXPECT_EQ(all({QB_ABSENT, QB_ABSENT}, d, 0), (std::vector<uint32_t>{}));
  ti_cursor_start cleared = {1, 2};
  clear_cursor_ti(&cleared);
  EXPECT_EQ(get_out_count_ti(&cleared, f.t), 3u);
  ti_cursor_start at1 = {QB_ABSENT, node1};
  EXPECT_EQ(get_out_count_ti(&at1, f.t), 5u);  // two word items, D, C and C
  EXPECT_TRUE(errors.empty());
}

TEST(TiItems, LabelSequencesAreMemoised) {
  capture_errors errors;
  fixture f;
  li_match_state* state = new_li_match_state();
  f.fill("aa bb cc dd");
  uint32_t a = f.label("A"), b = f.label("B");
  f.add(a, 0, 1);
  f.add(a, 0, 2);
  f.add(b, 1, 3);  // covers the ends of both
  f.add(b, 2, 4);  // covers the end of A[0,2)
  f.add(b, 3, 4);  // follows neither
  int32_t labels[] = {(int32_t)a, (int32_t)b};
  int_array* out = new_int_array(8);
  // The result counts numbers, not sequences: three pairs of start and end make 6. They are A[0,1)
  // with B[1,3), A[0,2) with B[1,3), and A[0,2) with B[2,4). A B fits when its span covers the
  // position where the A ends.
  EXPECT_EQ(get_label_sequences_ti(out, 2, labels, f.t, state), 6u);
  EXPECT_EQ(ints(out, 6), (std::vector<uint32_t>{0, 3, 0, 3, 0, 4}));
  // The second call is answered from the memo: items added since are not seen.
  f.add(a, 2, 3);
  clear_int_array(out);
  EXPECT_EQ(get_label_sequences_ti(out, 2, labels, f.t, state), 6u);
  EXPECT_EQ(ints(out, 6), (std::vector<uint32_t>{0, 3, 0, 3, 0, 4}));
  EXPECT_EQ(state->memo_count, 1u);
  // The memo belongs to the match state and is not dropped when items are added, so it has to be
  // cleared before the new A can count.
  clear_memo_li_match_state(state);
  EXPECT_EQ(get_label_sequences_ti(out, 2, labels, f.t, state), 12u);
  EXPECT_EQ(get_label_sequences_ti(out, 0, labels, f.t, state), 0u);
  free_array(out);
  free_li_match_state(state, f.rules, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(TiItems, LabelItemPairs) {
  capture_errors errors;
  fixture f;
  li_match_state* state = new_li_match_state();
  f.fill("aa bb cc dd");
  uint32_t a = f.label("A"), b = f.label("B");
  uint32_t ia = f.add(a, 0, 1), ib = f.add(b, 1, 2), ib2 = f.add(b, 2, 3);
  // starts and lengths cut ids into groups: group k is lengths[k] ids from starts[k]. B comes
  // first here, so matching by label and matching by place give different results below.
  int32_t ids[] = {(int32_t)ib, (int32_t)ia, (int32_t)ib2};
  int32_t starts[] = {0, 1, 2}, lengths[] = {1, 1, 1};
  auto pairs = [&](uint32_t key) {
    std::vector<uint32_t> v;
    ti_pair_store* p = f.t->pairs;
    // entries holds two numbers for a key, the pair count and the index of its first pair. pairs
    // holds label and item in turn, so that pair begins at 2 * first. A key with no entry and a
    // key with no pairs both give an empty list.
    uint32_t entry = find_hash_long(key, p->keys);
    if (entry == QB_ABSENT) return v;
    uint32_t n = (uint32_t)get_int_array(p->entries, entry), first = (uint32_t)get_int_array(p->entries, entry + 1);
    for (uint32_t k = 0; k < 2 * n; k++) v.push_back((uint32_t)get_int_array(p->pairs, 2 * first + k));
    return v;
  };
  // No expected groups: every item with its own label.
  EXPECT_EQ(add_lbl_item_id_pairs_ti_rules(f.t, 7, 2, starts, lengths, ids, state), 1);
  EXPECT_EQ(pairs(7), (std::vector<uint32_t>{b, ib, a, ia}));
  // Expected A then B: each takes the first unused group that fits; a missing one gives 100000000.
  set_int_array_2d(state->arg_groups, 0, 0, (int32_t)a);
  set_int_array_2d(state->arg_groups, 1, 0, (int32_t)b);
  set_int_array_2d(state->arg_groups, 2, 0, (int32_t)a);
  for (int i = 0; i < 3; i++) set_int_array(state->arg_group_lengths, i, 1);
  state->arg_group_count = 3;
  EXPECT_EQ(add_lbl_item_id_pairs_ti_rules(f.t, 8, 3, starts, lengths, ids, state), 1);
  // A takes the group of ia and B that of ib. The third place wants A again, but only ib2, a B, is
  // left, so its item is QB_ABSENT.
  EXPECT_EQ(pairs(8), (std::vector<uint32_t>{a, ia, b, ib, a, QB_ABSENT}));
  // Fewer expected groups than given.
  state->arg_group_count = 1;
  // Three groups against one expected are reported as an error, yet the call returns 1; the empty
  // pair list shows that nothing was matched.
  EXPECT_EQ(add_lbl_item_id_pairs_ti_rules(f.t, 9, 3, starts, lengths, ids, state), 1);
  EXPECT_EQ(pairs(9), (std::vector<uint32_t>{}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("invalid matched arguments")));
  free_li_match_state(state, f.rules, 0);
}

TEST(TiText, ClassifierTextAndSpans) {
  capture_errors errors;
  fixture f({"a"}, "[a-zA-Z/]");
  f.fill("Xy a/b  Cd");
  d_string_holder out, mapped;
  int_array* joined_map = new_int_array(4);
  int_array* text_map = new_int_array(4);
  int_array* mapped_map = new_int_array(4);
  build_classifier_text_ti(f.t, f.rules, out.s, mapped.s, joined_map, mapped_map, text_map);
  // Words are joined by "/", so a "/" inside a word has to look different: "a/b" is written "a
  // sb". A joining "/" counts to the word before it, which gives word 0 bytes 0 to 2, word 1 bytes
  // 3 to 7 and word 2 bytes 8 and 9.
  EXPECT_EQ(out.text(), "Xy/a sb/Cd");
  EXPECT_EQ(mapped.text(), "xy/a sb/cd");
  EXPECT_EQ(ints(joined_map, 10), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(ints(mapped_map, 10), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(ints(text_map, 10), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(std::string(f.t->mapped_text->buf), "xy a/b  cd");
  free_array(joined_map);
  free_array(text_map);
  free_array(mapped_map);

  d_string_holder span;
  // Byte bounds are both inclusive, and a start past the end gives 0 and an empty string. The word
  // bounds of get_words_text_ti are half-open, so 1 and 3 mean words 1 and 2 with the source's
  // spaces between them.
  EXPECT_EQ(get_span_text_ti(span.s, 3, 5, f.t), 1);
  EXPECT_EQ(span.text(), "a/b");
  EXPECT_EQ(get_span_text_ti(span.s, 5, 3, f.t), 0);
  EXPECT_EQ(span.text(), "");
  EXPECT_EQ(get_words_text_ti(span.s, 1, 3, f.t), 1);
  EXPECT_EQ(span.text(), "a/b  Cd");
  f.t->chunk_start = 100;
  // The character functions add chunk_start: 100 + 3 for the start of word 1. get_char_end_ti
  // takes an exclusive word bound, so 3 means word 2, which ends at 9. The word functions take the
  // word itself and leave the chunk out.
  EXPECT_EQ(get_char_start_ti(1, f.t), 103u);
  EXPECT_EQ(get_char_end_ti(3, f.t), 109u);
  EXPECT_EQ(get_word_start_ti(2, f.t), 8u);
  EXPECT_EQ(get_word_end_ti(2, f.t), 9u);
  EXPECT_TRUE(errors.empty());
}

TEST(TiLabels, RuleLabelsKeepTheirIdsAndMessages) {
  capture_errors errors;
  fixture f({"a", "b", "x"});
  f.fill("b zz a zz");
  // Rule labels keep the rule set's ids; new texts are numbered from its size
  // ("b_I", the case-insensitive form of the first word, comes first).
  EXPECT_EQ(ints(f.t->word_labels, 4), (std::vector<uint32_t>{1, 4, 0, 4}));
  // 3 is "b_I", 5 is "zz_I" and 6 is "a_I". The 4 between them went to "zz", whose second
  // occurrence reuses it.
  EXPECT_EQ(ints(f.t->ci_labels, 3), (std::vector<uint32_t>{3, 5, 6}));
  EXPECT_EQ(f.t->base_size, 3u);
  // Holds the rule set's labels in the order the text brings them, b then a. "zz" is not listed,
  // its id being past base_size.
  EXPECT_EQ(ints(f.t->seen, f.t->seen_count), (std::vector<uint32_t>{1, 0}));
  // The case-insensitive label is compared for a concept matched case-insensitively.
  EXPECT_EQ(get_match_label_ti(0, 0, f.t, f.rules), (uint32_t)get_int_array(f.t->ci_labels, 0));
  EXPECT_EQ(get_match_label_ti(0, 1, f.t, f.rules), 1u);
  // A second match over the same rule set starts the text's labels again.
  sync_alph_ti(f.t, f.rules->alphabet);
  EXPECT_EQ(f.label("new"), 3u);
  EXPECT_TRUE(errors.empty());

  EXPECT_EQ(get_word_pos_from_field_char_pos_ti(0, nullptr, f.t), QB_ABSENT);
  // t needs an alphabet of its own, so the sync fails when it shares the rule set's. Its own is
  // put back before the fixture is released; free_ti would otherwise be given the rule set's.
  alph_o* foreign = f.rules->alphabet;
  alph_o* mine = f.t->alphabet;
  f.t->alphabet = foreign;
  EXPECT_EQ(sync_alph_ti(f.t, f.rules->alphabet), 0);
  f.t->alphabet = mine;
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("[1001] field_pos_to_xml_pos is not initialized")));
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Incorrect alphabet type in TI")));

  // With a field table: positions outside the chunk give 100000000.
  int_array* table = new_int_array(4);
  set_int_array(table, 0, 2);
  set_int_array(table, 1, 7);
  set_int_array(table, 2, QB_ABSENT);
  // Byte 2 is the first letter of word 1 and lies in the chunk. Byte 7 lies past the chunk's end
  // at 5, although the text has a word there. The third entry has no position at all.
  f.t->chunk_start = 0;
  f.t->chunk_end = 5;
  EXPECT_EQ(get_word_pos_from_field_char_pos_ti(0, table, f.t), 1u);
  EXPECT_EQ(get_word_pos_from_field_char_pos_ti(1, table, f.t), QB_ABSENT);
  EXPECT_EQ(get_word_pos_from_field_char_pos_ti(2, table, f.t), QB_ABSENT);
  free_array(table);
}

TEST(TiGraph, DumpPrintsNodesAndEdges) {
  capture_errors errors;
  fixture f({"a"});
  // Turns off the "_I" items, so a word makes a single edge in the listing.
  f.rules->main_classifier->folded_concept_count = 0;
  f.fill("a bc");
  testing::internal::CaptureStdout();
  EXPECT_EQ(dump_graph_ti(f.t), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TI_GRAPH 3 states\n"
            "[0.0]:- a(0) -> 1\n"
            "[1.0]:- bc(1) -> 2\n"
            "[2.0]:\n");
}

TEST(TiFill, FromTheTagger) {
  capture_errors errors;
  scratch_dir dir;
  fixture f({"a"});
  f.rules->main_classifier->folded_concept_count = 0;
  // The tagger tokenizes with its own tokenizer when the rule set has none.
  free_tokenizer_o(f.rules->main_classifier->tokenizer, 0);
  f.rules->main_classifier->tokenizer = nullptr;
  htagger* model = htagger_test::older_model(dir);
  f.rules->main_classifier->htagger = model;
  li_match_state* state = new_li_match_state();
  li_context* context = new_li_context();
  set_tagger_results_li_context(context, 1);
  reset_ti(f.t);
  set_text_ti(f.t, "the big dog barks");
  EXPECT_EQ(fill_from_tagger_ti(f.t, f.rules, context, state), 1);
  ASSERT_EQ(f.t->word_count, 4u);
  EXPECT_EQ(ints(f.t->word_starts, 4), (std::vector<uint32_t>{0, 4, 8, 12}));
  EXPECT_EQ(ints(f.t->word_ends, 4), (std::vector<uint32_t>{2, 6, 10, 16}));
  EXPECT_EQ(f.t->sentence_count, 1u);
  EXPECT_EQ(f.t->node_count, 5u);
  std::vector<std::string> rows = item_rows(f);
  rows.resize(4);
  // A word makes one item for itself and one for its tag, whose name has a ":" in front. Both
  // carry rule 2 here.
  EXPECT_EQ(rows, (std::vector<std::string>{"the[0,1)r2s0", ":DT[0,1)r2s0", "big[1,2)r2s0", ":ADJ[1,2)r2s0"}));
  // A second chunk reuses the tagging results.
  htagger_results* results = f.t->tagging;
  reset_ti(f.t);
  set_text_ti(f.t, "the cat");
  fill_from_tagger_ti(f.t, f.rules, context, state);
  EXPECT_EQ(f.t->tagging, results);
  EXPECT_EQ(f.t->word_count, 2u);
  free_li_context(context, 0);
  free_li_match_state(state, f.rules, 0);
  // The tagging results' tokens came from the tagger's tokenizer: they go first.
  free_ti(f.t, f.rules, 0);
  f.t = new_ti();
  // The rule set lets go of the model before it is freed, so the fixture's free_li cannot reach it
  // afterwards.
  f.rules->main_classifier->htagger = nullptr;
  free_htagger(model, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(TiFill, FromAUniversalTaggerBundle) {
  capture_errors errors;
  fixture f({"a"});
  f.rules->main_classifier->uhtagger = uhtagger_kit::kind0(uhtagger_kit::h_model(), uhtagger_kit::c_mdic_tokenizer());
  li_match_state* state = new_li_match_state();
  reset_ti(f.t);
  set_text_ti(f.t, "中国人民 dog");
  EXPECT_EQ(fill_from_uhtagger_ti(f.t, f.rules, nullptr, state), 1);
  // The words at the bundle's byte offsets, with their roots.
  ASSERT_EQ(f.t->word_count, 3u);
  // These Chinese characters take three bytes each in UTF-8, so the first word fills bytes 0 to 5
  // and the second 6 to 11. After the space at 12, "dog" starts at 13.
  EXPECT_EQ(ints(f.t->word_starts, 3), (std::vector<uint32_t>{0, 6, 13}));
  EXPECT_EQ(ints(f.t->word_ends, 3), (std::vector<uint32_t>{5, 11, 15}));
  EXPECT_STREQ(get_d_strings(nullptr, f.t->roots, 1), "人民");
  // "中国" carries the tags "n" and "v": its tag item is the first.
  std::vector<std::string> rows = item_rows(f);
  rows.resize(2);
  EXPECT_EQ(rows, (std::vector<std::string>{"中国[0,1)r2s0", ":n[0,1)r3s0"}));
  free_li_match_state(state, f.rules, 0);
  free_ti(f.t, f.rules, 0);
  f.t = new_ti();
  EXPECT_TRUE(errors.empty());
}

TEST(TiFill, UniversalTaggerFillWithoutATagger) {
  capture_errors errors;
  fixture f;
  li_match_state* state = new_li_match_state();
  reset_ti(f.t);
  set_text_ti(f.t, kText);
  // Without a bundle the fill still succeeds. It makes no words or items, just the single node of
  // an empty graph, while the paragraphs are still counted and the match state gets no tagging
  // results.
  EXPECT_EQ(fill_from_uhtagger_ti(f.t, f.rules, nullptr, state), 1);
  EXPECT_EQ(f.t->word_count, 0u);
  EXPECT_EQ(f.t->node_count, 1u);
  EXPECT_EQ(f.t->item_count, 0u);
  EXPECT_EQ(f.t->paragraph_count, 2u);
  EXPECT_EQ(state->utagging, nullptr);
  free_li_match_state(state, f.rules, 0);
  EXPECT_TRUE(errors.empty());
}
