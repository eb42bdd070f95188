/*
 * Checks the translation of rule texts into trigger programs by comparing the stored integer codes
 * one by one. A rule is first registered with the builder, which gives its name a symbol id, then
 * translated through the shared engine, and the program is read back from the builder's label
 * array by its sequence number. Programs are numbered in the order they are stored, so the calls
 * within a test cannot be reordered without changing the expected indexes. The last two tests
 * leave this path: one compares whole builds made on several threads, the other drives the line
 * checker through host slots.
 */
#include "rules/rule_build/li_translate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_levels.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_build/li_rule_checker.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "test_support.h"
#include "threads.h"

namespace {

// The end mark. The sequence programs expected below close with two of these, the operator
// programs with one.
constexpr int32_t E = 100000001;
// Stands for "no value" in several roles here: no rule id passed to a translation, a text absent
// from the alphabet, a dependency edge that does not exist, and the level of a remove-item rule.
constexpr uint32_t NONE = 100000000;

typedef std::vector<int32_t> codes;

// A fresh builder whose rule texts split at blanks, with its engine; the
// rule grammars are built once for the program.
struct Translate : ::testing::Test {
  // Collects reported errors as pairs of code and message, so a test can check both that an error
  // was raised and that none was.
  capture_errors errors;
  li_builder* b = nullptr;
  li_builder_engine* e = nullptr;
  void SetUp() override {
    if (!get_parse_repository()) init_parse_repository();
    init_li_repository();
    b = new_li_builder();
    ASSERT_NE(b, nullptr);
    // A token is a run of characters other than blank, tab and newline. Markers such as _x{ and
    // }_L are therefore set apart by blanks in the sequence texts, and "Mr ." gives two tokens.
    set_tokenizer_li_classifier_builder(b->classifier_builder, new_charset_from_str_tokenizer_o("[^ \t\n]"));
    e = new_li_builder_engine();
    ASSERT_NE(e, nullptr);
  }
  void TearDown() override {
    free_li_builder_engine(e, 0);
    free_li_builder(b, 0);
  }
  // A lookup that adds nothing: an unknown text gives 100000000. Ids of words are therefore asked
  // for after the translation that enters them.
  int32_t id(const char* text) { return (int32_t)find_alph_o(b->alphabet, text); }
  // Sequence s as stored, the store's end mark included.
  codes sequence(uint32_t s) {
    // label_offsets holds only the starts, so a program ends where the next one begins and the
    // last one ends at label_count.
    uint32_t from = (uint32_t)get_int_array(b->label_offsets, s);
    uint32_t to = s + 1 < b->sequence_count ? (uint32_t)get_int_array(b->label_offsets, s + 1) : b->label_count;
    codes c;
    for (uint32_t i = from; i < to; i++) c.push_back(get_int_array(b->labels, i));
    return c;
  }
  // The removal/UNLESS class of the sequence (1 remove-item, 2 UNLESS, else 0), not the program
  // kind such as 29 stored among the codes. The cast keeps a byte above 127 from turning negative.
  uint32_t kind(uint32_t s) { return (uint8_t)b->sequence_kinds->buf[s]; }
  // Registers the rule without translating it: the name becomes known as a concept, but
  // sequence_count moves only with a build_from call.
  void concept_rule(const char* name, const char* body, uint32_t kind) {
    add_concept_rule_li_builder(b, name, body, "", kind);
  }
};

// Pins the smallest program: 2 opens it, 4 to 5 frame the words and are followed by the concept
// id, 3 closes it, then come 7, kind 29 and the default weight 10. The literal ids depend on how
// many symbols a new builder holds: C takes 68 and the words, entered later, 69 and 70. Adding a
// built-in symbol shifts all three.
TEST_F(Translate, ConceptSequenceOfTwoWords) {
  concept_rule("C", "a b", 0);
  EXPECT_EQ(id("C"), 68);
  ASSERT_EQ(build_from_concept_sequence_li_builder(b, "C", "a b", 0, 0, NONE, e), 1);
  ASSERT_EQ(b->sequence_count, 1u);
  EXPECT_EQ(sequence(0), (codes{2, 4, 69, 70, 5, 68, 3, 7, 29, 10, E, E}));
  EXPECT_EQ(kind(0), 0u);
  EXPECT_TRUE(errors.empty());
}

// A priority of 0 counts as not set: rule 0 with concept 5 weighs 5, rule 7 with concept 5 weighs
// 7, and 0 with 0 falls back to 10. A new concept name per case keeps one case's priority out of
// the next.
TEST_F(Translate, WeightIsRulePriorityElseConceptPriorityElseTen) {
  struct {
    uint32_t rule, concept_priority;
    int32_t weight;
  } cases[] = {{0, 0, 10}, {0, 5, 5}, {7, 5, 7}, {7, 0, 7}};
  uint32_t s = 0;
  for (const auto& k : cases) {
    std::string name = "W" + std::to_string(s);
    concept_rule(name.c_str(), "a", 0);
    if (k.concept_priority) set_priority_li_builder(b, name.c_str(), k.concept_priority);
    build_from_concept_sequence_li_builder(b, name.c_str(), "a", 0, k.rule, NONE, e);
    codes c = sequence(s++);
    ASSERT_GE(c.size(), 4u);
    // The program ends with the weight and two end marks, so the weight is third from the end.
    EXPECT_EQ(c[c.size() - 3], k.weight) << k.rule << " " << k.concept_priority;
  }
}

TEST_F(Translate, PredicateSequenceArgumentsAndTagPairs) {
  d_strings* args = new_d_strings(2);
  append_d_strings(args, "x");
  append_d_strings(args, "y");
  add_predicate_rule_li_builder(b, "P", 2, args, "_x{ a } _y{ b }", 1, 0);
  int32_t p = id("P");

  // Below the deep level: frames per argument, and }_L pairs L with x.
  build_from_pred_sequence_li_builder(b, "P", "_x{ a }_L c", 2, args, 0, 0, NONE, e);
  // The two 10s differ: the first, followed by p, names the predicate, while the one after kind 28
  // is the default weight. The closing L, x is the tag pair. Argument y has no span in the text
  // and leaves no codes.
  EXPECT_EQ(sequence(0), (codes{2, 4, id("a"), 5, id("x"), id("c"), 3, 10, p, 7, 28, 10, id("L"), id("x"), E, E}));

  // Deep: one frame, argument records in the debug block, the rule id first.
  b->tracing = 2;
  build_from_pred_sequence_li_builder(b, "P", "_x{ a } _y{ b }", 2, args, 1, 0, 12, e);
  // Tracing changes the kind from 28 to 33. Between 61 and 63, 58 carries rule id 12, and the
  // argument records give first and last token counted from 0: x covers 0 to 0 and y covers 1 to
  // 1.
  EXPECT_EQ(sequence(1), (codes{2, 4, id("a"), id("b"), 5, p, 3, 10, p, 7, 33, 10, 61, 58, 12, 62, 1, 2, 3, id("x"), 0,
                                0, 3, id("y"), 1, 1, 63, E, E}));
  EXPECT_TRUE(errors.empty());

  // A close with nothing open is reported and the translation goes on.
  build_from_pred_sequence_li_builder(b, "P", "a }", 2, args, 0, 0, NONE, e);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Syntactically incorrect argument close"}));
  // The program is stored in spite of the error. A coreference sequence with the same unmatched
  // close returns 0 and stores nothing.
  EXPECT_EQ(b->sequence_count, 3u);
  // The list stays the test's own: it serves the registration and all three translations, and is
  // freed here.
  free_d_strings(args, 0);
}

TEST_F(Translate, PlainTermsStemsFoldingAndFields) {
  concept_rule("C", "x", 0);
  EXPECT_EQ(is_plain_word_li_builder(b, "_w"), 0);
  EXPECT_EQ(is_plain_word_li_builder(b, "_cap"), 0);
  EXPECT_EQ(is_plain_word_li_builder(b, ":N"), 0);
  // C is refused because it was registered as a concept above; the other refusals rest on the
  // spelling of the term.
  EXPECT_EQ(is_plain_word_li_builder(b, "C"), 0);
  EXPECT_EQ(is_plain_word_li_builder(b, "run@X"), 1);

  // run@V is a stemming term: without a language package its key is itself
  // and no classifier entry is made; run@X is an ordinary word.
  build_from_concept_sequence_li_builder(b, "C", "run@V run@X _w", 0, 0, NONE, e);
  EXPECT_NE(id("run@V"), (int32_t)NONE);
  EXPECT_EQ(sequence(0), (codes{2, 4, id("run@V"), id("run@X"), id("_w"), 5, id("C"), 3, 7, 29, 10, E, E}));
  EXPECT_EQ(b->classifier_builder->entry_count + b->classifier_builder->plain_entry_count, 0u);
  d_string_holder key;
  // The 0 result goes with a key that is still filled: the word and its suffix joined by @.
  EXPECT_EQ(update_stemming_entry_li_builder(key.s, "run", "V", 0, b, e), 0);
  EXPECT_EQ(key.text(), "run@V");

  // A case-insensitive concept's words are folded and suffixed.
  concept_rule("F", "x", 0);
  set_case_insensitive_li_builder(b, "F");
  build_from_concept_sequence_li_builder(b, "F", "Dog", 0, 0, NONE, e);
  // Index 2 is the first word, after the 2 and 4 that open the program.
  EXPECT_EQ(sequence(1)[2], id("dog_I"));

  // _field: selects a known field; the default field applies otherwise.
  uint32_t title;
  add_field_li_builder(b, "title", &title);
  build_from_concept_sequence_li_builder(b, "C", "_title:a", 0, 0, NONE, e);
  // The prefix _title: is taken off the token and becomes the pair 50, title between the opening 2
  // and the frame.
  EXPECT_EQ(sequence(2), (codes{2, 50, (int32_t)title, 4, id("a"), 5, id("C"), 3, 7, 29, 10, E, E}));
  uint32_t body;
  add_field_li_builder(b, "body", &body);
  // Set last on purpose of order: from here on, a text without its own field gets the pair 50,
  // body, which would alter the programs expected earlier in the test.
  b->default_field = body;
  build_from_concept_sequence_li_builder(b, "C", "a", 0, 0, NONE, e);
  EXPECT_EQ(sequence(3), (codes{2, 50, (int32_t)body, 4, id("a"), 5, id("C"), 3, 7, 29, 10, E, E}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(Translate, CTagsExportAndDeepConceptBlock) {
  add_concept_rule_li_builder(b, "C", "a _c{ b }", "", 1);
  int32_t c = id("C");
  build_from_concept_sequence_li_builder(b, "C", "a _c{ b }> d", 1, 0, NONE, e);
  // With has_c_tag set, the frame 4 to 5 encloses just b, leaving a and d outside as context. The
  // > on the close adds 20 directly after the concept id.
  EXPECT_EQ(sequence(0), (codes{2, id("a"), 4, id("b"), 5, c, 20, id("d"), 3, 7, 29, 10, E, E}));
  b->tracing = 2;
  build_from_concept_sequence_li_builder(b, "C", "a _c{ b } d", 1, 0, 13, e);
  // Under tracing the frame covers all three words and the _c span moves into the debug block as
  // 36, 1, 1, since b is token 1 counting from 0. The rule id 13 follows 58.
  EXPECT_EQ(sequence(1),
            (codes{2, 4, id("a"), id("b"), id("d"), 5, c, 3, 7, 29, 10, 61, 58, 13, 62, 36, 1, 1, 63, E, E}));
}

TEST_F(Translate, CoreferenceSequenceMarkers) {
  add_concept_rule_li_builder(b, "C", "a _c{ b } _ref{ c }_F", "", 1);
  add_concept_rule_li_builder(b, "D", "x", "", 0);
  int32_t c = id("C");
  ASSERT_EQ(build_from_coref_sequence_li_builder(b, "C", "a _c{ b } _ref{ c }_F _ref[D]{ e }>", 0, NONE, e), 1);
  // The markers leave no codes among the words; they become records of first and last token, with
  // a, b, c, e numbered 0 to 3. The _c span gives 36, 1, 1, the close }_F gives 39 with the rule's
  // own concept, and _ref[D] closed by }> gives 41 with D.
  EXPECT_EQ(sequence(0), (codes{2, 4, id("a"), id("b"), id("c"), id("e"), 5, c, 3, 7, 34, 10, 36, 1, 1, 39, c, 2, 2,
                                41, id("D"), 3, 3, E, E}));
  // No span: the whole sequence is the c span; another tag's span writes nothing.
  build_from_coref_sequence_li_builder(b, "C", "_x{ a } b", 0, NONE, e);
  EXPECT_EQ(sequence(1), (codes{2, 4, id("a"), id("b"), 5, c, 3, 7, 34, 10, 36, 0, 1, E, E}));
  // A close with nothing open drops the rule.
  EXPECT_EQ(build_from_coref_sequence_li_builder(b, "C", "a }", 0, NONE, e), 0);
  EXPECT_EQ(b->sequence_count, 2u);
}

TEST_F(Translate, NoBreakAndInternalConcepts) {
  add_no_break_rule_li_builder(b, nullptr, "_c{ Mr . } Smith");
  // The name passed in does not appear in the program: it carries the id of NO_BREAK instead.
  // Smith stays outside the frame as context.
  build_from_no_break_li_builder(b, "no_break_0", "_c{ Mr . } Smith", e);
  EXPECT_EQ(sequence(0),
            (codes{2, 4, id("Mr"), id("."), 5, id("NO_BREAK"), id("Smith"), 3, 7, 31, 10, E, E}));
  d_string_holder out;
  // Has to come before the build below: expanding the NOT introduces the internal concept notjpr0
  // for "x y", which is then translated under that name.
  expand_not_li_builder(b, out.s, "CONCEPT_RULE:X:(AND, \"a\", (NOT, \"x y\"))", e);
  build_from_internal_concept_li_builder(b, "notjpr0", "x y", 0, e);
  EXPECT_EQ(sequence(1), (codes{2, 4, id("x"), id("y"), 5, id("notjpr0"), 3, 7, 57, 10, E, E}));
}

TEST_F(Translate, OperatorRulesAndOrAlternatives) {
  concept_rule("C", "(AND, \"x\", (OR, \"a\", \"b\"))", 2);
  // Starting from 3 shows that alternatives take their number from this counter: the OR becomes 4,
  // used after 17, 18 and 19 alike, and the counter ends at 4.
  b->subnetwork_count = 3;
  ASSERT_EQ(build_from_concept_operator_li_builder(b, "C", "(AND, \"x\", (OR, \"a\", \"b\"))", 0, 0, NONE, e), 1);
  int32_t x = id("x"), a = id("a"), bb = id("b");
  ASSERT_EQ(b->sequence_count, 3u);
  // 11 and 12 enclose the AND, and 2 to 3 one argument. The OR leaves just the reference 17, 4;
  // kind and weight stand in this main program and are absent from the alternatives.
  EXPECT_EQ(sequence(0), (codes{11, 2, x, 3, 17, 4, 12, 7, 29, 10, E}));
  // Each alternative: the main program's codes before its 17, then 18, n ... 19, n.
  EXPECT_EQ(sequence(1), (codes{11, 2, x, 3, 18, 4, 2, a, 3, 19, 4, E}));
  EXPECT_EQ(sequence(2), (codes{11, 2, x, 3, 18, 4, 2, bb, 3, 19, 4, E}));
  EXPECT_EQ(b->subnetwork_count, 4u);

  // A field argument goes through the string translation with its field.
  uint32_t title;
  add_field_li_builder(b, "title", &title);
  build_from_concept_operator_li_builder(b, "C", "(SENT, _title:\"x\", \"y\")", 0, 0, NONE, e);
  // The field pair belongs to its own argument: x gets 50, title, while y has none. 23 and 24
  // enclose SENT.
  EXPECT_EQ(sequence(3), (codes{23, 2, 50, (int32_t)title, x, 3, 2, id("y"), 3, 24, 7, 29, 10, E}));

  // A text that does not parse adds nothing.
  EXPECT_EQ(build_from_concept_operator_li_builder(b, "C", "(MATCH, \"a\")", 0, 0, NONE, e), 0);
  EXPECT_EQ(b->sequence_count, 4u);
}

TEST_F(Translate, CoreferenceOperatorRule) {
  concept_rule("C", "x", 0);
  int32_t c = id("C");
  ASSERT_EQ(build_from_coref_operator_li_builder(b, "C", "(AND, \"a _c{ b }\", \"_ref{ d }_P\", \"e\")", 0, 0, NONE, e), 1);
  int32_t a = id("a"), bb = id("b"), d = id("d"), ee = id("e");
  // Marker records carry the string argument's index before the token indexes.
  EXPECT_EQ(sequence(0), (codes{11, 2, 4, a, bb, 5, c, 3, 2, 4, d, 5, c, 3, 2, ee, 3, 12, 7, 35, 10, 36, 0, 1, 1, 40, c,
                                1, 0, 0, E}));
  // A close with nothing open in a spanned argument drops the rule.
  EXPECT_EQ(build_from_coref_operator_li_builder(b, "C", "(AND, \"a\", \"_c{ b } }\")", 0, 0, NONE, e), 0);
  EXPECT_EQ(b->sequence_count, 1u);
}

TEST_F(Translate, PredicateOperatorWithUnlessAndRemoveItem) {
  d_strings* args = new_d_strings(1);
  append_d_strings(args, "x");
  add_predicate_rule_li_builder(b, "P", 1, args, "(UNLESS, \"a\", \"_x{ b }\")", 1, 0);
  int32_t p = id("P");
  ASSERT_EQ(build_from_pred_operator_li_builder(b, "P", "(UNLESS, \"a\", \"_x{ b }\")", 1, args, 0, 0, NONE, e), 1);
  // 59 and 60 enclose the UNLESS. The block from 65 to 66 lists the words of both arguments again,
  // without the frame or the argument name x.
  EXPECT_EQ(sequence(0), (codes{59, 2, id("a"), 3, 2, 4, id("b"), 5, id("x"), 3, 60, 10, p, 7, 28, 10, 65, 2, 1,
                                id("a"), 1, id("b"), 66, E}));
  // This translation has no kind parameter, so the 2 is found from the rule text, whereas the
  // concept form below is told its kind by the caller.
  EXPECT_EQ(kind(0), 2u);
  EXPECT_EQ(b->unless_count, 1u);

  // A remove-item rule: removal kind, level 100000000, no dependency on itself.
  concept_rule("R", "(ALIGNED, \"R\", \"a\")", 3);
  build_from_concept_operator_li_builder(b, "R", "REMOVE_ITEM \"R\" (ALIGNED, \"R\", \"a\")", 0, 1, NONE, e);
  EXPECT_EQ(kind(1), 1u);
  EXPECT_EQ(get_int_array(b->sequence_levels, 1), (int32_t)NONE);
  // Under ALIGNED, opened by 27, the first argument's id follows at once, without the 2 that opens
  // an argument under AND.
  EXPECT_EQ(sequence(1)[0], 27);
  EXPECT_EQ(sequence(1)[1], id("R"));
  // Edges are keyed by concept index, not by alphabet id. An edge from R to itself would require R
  // to stand on a level above its own.
  EXPECT_EQ(find_pair_hash_lpair(b->dependancies->edges, concept_index_li_builder(b, "R"),
                                 concept_index_li_builder(b, "R")),
            NONE);
  free_d_strings(args, 0);
}

TEST_F(Translate, NamedConceptsBecomeDependenciesAndLevels) {
  concept_rule("A", "x", 0);
  concept_rule("B", "B2 y", 0);
  // B2 has to be registered before the text "B2 y" is translated, so that the word is known as a
  // concept and gives a dependency.
  concept_rule("B2", "z", 0);
  build_from_concept_sequence_li_builder(b, "A", "x", 0, 0, NONE, e);
  build_from_concept_sequence_li_builder(b, "B", "B2 y", 0, 0, NONE, e);
  build_from_concept_operator_li_builder(b, "A", "(AND, \"B\", \"w\")", 0, 0, NONE, e);
  build_from_concept_sequence_li_builder(b, "B2", "z", 0, 0, NONE, e);
  // Runs after the last translation, because the translations supply the edges. B2 names no
  // concept and gets 0, B uses B2 and gets 1, A uses B and gets 2, although B2 was translated
  // last.
  ASSERT_EQ(compute_levels_li_builder_dependancies(b->dependancies, b), 1u);
  EXPECT_EQ(get_int_array(b->concept_levels, concept_index_li_builder(b, "B2")), 0);
  EXPECT_EQ(get_int_array(b->concept_levels, concept_index_li_builder(b, "B")), 1);
  EXPECT_EQ(get_int_array(b->concept_levels, concept_index_li_builder(b, "A")), 2);
  EXPECT_EQ(b->level_count, 3u);
  // Sequence 2 is A's operator rule, and it takes the level of its concept.
  EXPECT_EQ(get_int_array(b->sequence_levels, 2), 2);
}

// Every trigger label of a build that translates a few rules, as text.
std::string build_labels() {
  // Uses its own builder and engine and nothing of the fixture's, so threads can run it side by
  // side. It still needs the grammars that SetUp prepares. Failure comes back as a text that will
  // not match a good build.
  li_builder* b = new_li_builder();
  li_builder_engine* e = new_li_builder_engine();
  if (!b || !e) return "no memory";
  set_tokenizer_li_classifier_builder(b->classifier_builder, new_charset_from_str_tokenizer_o("[^ \t\n]"));
  add_concept_rule_li_builder(b, "C", "x", "", 2);
  add_concept_rule_li_builder(b, "D", "C y", "", 0);
  build_from_concept_operator_li_builder(b, "C", "(AND, \"x\", (OR, \"a\", (DIST_2, \"b\", \"c\")))", 0, 0, NONE, e);
  build_from_concept_sequence_li_builder(b, "D", "C y", 0, 0, NONE, e);
  build_from_concept_operator_li_builder(b, "C", "(OR, \"d\", \"e\")", 0, 0, NONE, e);
  std::string s;
  for (uint32_t i = 0; i < b->label_count; i++) s += std::to_string(get_int_array(b->labels, i)) + " ";
  free_li_builder_engine(e, 0);
  free_li_builder(b, 0);
  return s;
}

// expected is written before the threads start and then just read. The lock guards next alone:
// each thread draws its own index there and afterwards writes only its own slot of mismatches.
struct parallel_builds {
  std::string expected;
  int mismatches[4] = {0, 0, 0, 0};
  int next = 0;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
};

void* run_builds(void* arg) {
  parallel_builds* p = (parallel_builds*)arg;
  pthread_mutex_lock(&p->lock);
  int me = p->next++;
  pthread_mutex_unlock(&p->lock);
  for (int k = 0; k < 20; k++)
    if (build_labels() != p->expected) p->mismatches[me]++;
  return nullptr;
}

// Builds share only the rule grammars, which they read: builds on several
// threads give what one build alone gives.
TEST_F(Translate, BuildsOnSeveralThreads) {
  parallel_builds p;
  p.expected = build_labels();
  // Guards against an empty comparison: if the reference build had failed, equal failure texts
  // would count as matches. In a new builder the first OR gets number 1, hence 17 1.
  ASSERT_NE(p.expected.find("17 1 "), std::string::npos);
  // The thread count must not exceed the size of mismatches, which each thread indexes by its
  // draw.
  run_threads(4, run_builds, &p);
  for (int m : p.mismatches) EXPECT_EQ(m, 0);
}

// ---- host line check

typedef li_rule_checker* (*new_checker_fn)(void);
typedef void (*clear_checker_fn)(li_rule_checker*);
typedef int32_t (*check_line_fn)(const char*, li_rule_checker*);
typedef const char* (*message_fn)(int32_t);
typedef uint32_t (*nb_errors_fn)(li_rule_checker*);
typedef int32_t (*get_error_fn)(li_rule_checker*, uint32_t);
typedef void (*free_checker_fn)(li_rule_checker*, uint32_t);

TEST_F(Translate, HostLineCheck) {
  // The functions are fetched by slot number, so the compiler cannot tell whether a number and its
  // function type belong together; change them as a pair.
  auto new_checker = slot_fn<new_checker_fn>(2078);
  auto clear = slot_fn<clear_checker_fn>(2079);
  auto check = slot_fn<check_line_fn>(2222);
  auto nb_errors = slot_fn<nb_errors_fn>(2080);
  auto get_error = slot_fn<get_error_fn>(2081);
  auto free_checker = slot_fn<free_checker_fn>(2082);
  li_rule_checker* c = new_checker();
  ASSERT_NE(c, nullptr);
  // Each line is listed with its result and the exact codes recorded, in order. Code 0 stands for
  // lines that fail to parse as a whole, such as an unknown rule type or an unclosed bracket in a
  // REGEX.
  struct {
    const char* line;
    int32_t result;
    std::vector<int32_t> codes;
  } cases[] = {
      {"", 1, {}},
      {"CONCEPT:X:a b c", 1, {}},
      {"CONCEPT_RULE:X:(AND, \"a\", \"b\")", 1, {}},
      {"CONCEPT_RULE:X:(AND \"a\", \"b\")", 0, {1}},
      {"CONCEPT_RULE:X:(FOO, \"a\", \"b\")", 0, {2}},
      {"CONCEPT_RULE:X:(, \"a\", \"b\")", 0, {3}},
      {"CONCEPT_RULE:X:(ALIGNED, \"a\", (AND, \"b\", \"c\"))", 0, {4}},
      {"CONCEPT:X:a my_word", 0, {5}},
      {"FOO:X:a", 0, {0}},
      {"REGEX:a(", 0, {0}},
      {"REGEX:X:[a-z]+", 1, {}},
  };
  for (const auto& k : cases) {
    // Without this, codes of an earlier case would show up in the next one and turn its result to
    // 0.
    clear(c);
    EXPECT_EQ(check(k.line, c), k.result) << k.line;
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < nb_errors(c); i++) got.push_back(get_error(c, i));
    EXPECT_EQ(got, k.codes) << k.line;
  }
  // Codes add up until the caller clears them.
  clear(c);
  check("CONCEPT_RULE:X:(FOO, \"a\", \"b\")", c);
  // The line itself is well formed; the result is 0 because the code of the FOO line is still in
  // the checker.
  EXPECT_EQ(check("CONCEPT:X:a b", c), 0);
  free_checker(c, 0);

  auto message = slot_fn<message_fn>(2083);
  // Indexed by code. 0 and 7 to 9 share the fallback text, which checks both sides of the known
  // range 1 to 6.
  const char* const messages[] = {"syntax error",
                                  "expect ','",
                                  "unknown operator",
                                  "at least one operator must be specified",
                                  "the operator ALIGNED can not be nested with other operators",
                                  "underscore is not allowed to be part of concept name in CONCEPT_RULE, "
                                  "PREDICATE_RULE and SEQUENCE",
                                  "invalid characters",
                                  "syntax error",
                                  "syntax error",
                                  "syntax error"};
  for (int32_t code = 0; code < 10; code++) EXPECT_STREQ(message(code), messages[code]) << code;
}

}  // namespace
