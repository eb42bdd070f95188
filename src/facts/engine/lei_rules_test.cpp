/*
 * Exercises rule lines, their compiled tables, and fact rules from two-band automaton to finished
 * engine. Most cases build a small chain automaton, run one step on it and compare the resulting
 * transitions as text, since label numbers depend on the order in which words were added. The
 * larger cases also check ownership: a test counts its own reference to whatever it reads after
 * the code under test has let go. Errors are captured, and several cases end by requiring that
 * none was reported.
 */
#include "facts/engine/lei_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/lr_parser/qy.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts.h"
#include "facts/engine/lei_d.h"
#include "facts/relations/ssem_db.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Numbers its strings, so a word has one id across everything built over it. The extra reference
// keeps the alphabet readable after the automata and rules using it are freed; the test gives it
// back with release_alph_o.
alph_o* new_symbols() {
  hash_string* t = new_hash_string(100, 0);
  enable_ids_hash_string(t);
  alph_o* a = new_alph_o_hash_string(t);
  add_ref_alph_o(a);  // the test's own reference
  return a;
}

// Returned without a reference counted here, ready to be handed to a new automaton.
alph_o* new_dictionary() { return init_alp_dic_d143(new_alp_dic_d143(100)); }

std::string text_of(alph_o* a, uint32_t id) {
  d_string_holder s(16);
  if (id == ABSENT || a->str(a, s.s, id) == ABSENT) return "<none>";
  return s.text();
}

// Every transition of an automaton as texts (bands 0 and 1) and numbers (the rest).
struct trans {
  uint32_t from;
  std::string in, out;
  uint32_t code, weight, to;
};

// Walks the states in order, and each state's transitions in stored order. Tests that do not care
// about that order put the result into a set or a map.
std::vector<trans> transitions(fsobject* f) {
  std::vector<trans> all;
  uint32_t dim = f->spaceDim(f);
  fso_iter* it = f->getTransX(f);
  for (uint32_t s = 0; s < f->nb_states; s++)
    for (fso_iter* x = f->firstTransX(f, it, s); x; x = f->nextTransX(f, x)) {
      // Room for eight bands; wider automata must not be passed here.
      uint32_t l[8] = {0};
      f->labelsX(f, l, x);
      // Bands the automaton lacks come out as an empty text or 0, so the same helper serves one,
      // two and four bands.
      trans t{s, text_of(f->getAlph(f, 0), l[0]), dim > 1 ? text_of(f->getAlph(f, 1), l[1]) : "",
              dim > 2 ? l[2] : 0, dim > 3 ? l[3] : 0, f->arrStateX(f, x)};
      all.push_back(t);
    }
  f->freeTransX(f, it);
  return all;
}

// A two-band source automaton: one transition per (band-0, band-1) pair in a chain.
fsobject* chain_2band(const std::vector<std::pair<const char*, const char*>>& steps) {
  // Steps {a, b, c} give four states, with step i running from state i to i + 1. A null second
  // text becomes the absent label in band 1.
  alph_o* bands[2] = {new_dictionary(), new_dictionary()};
  fsobject* f = new_fso_from_alphs(2, bands, 1);
  // State 0 comes first; each step then adds its arrival state before the transition that needs
  // it.
  f->addState(f);
  for (uint32_t i = 0; i < steps.size(); i++) {
    f->addState(f);
    uint32_t l[2] = {bands[0]->add(bands[0], steps[i].first),
                     steps[i].second ? bands[1]->add(bands[1], steps[i].second) : ABSENT};
    f->addTrans(f, i, l, i + 1);
  }
  // Only the last state is final, with type 1, which lets tests check that final values survive a
  // copy.
  f->setStateType(f, (uint32_t)steps.size(), 1);
  if (f->syncCounts) f->syncCounts(f);
  return f;
}

struct element {
  std::string input, output;
  int32_t op, weight;
  // Needed to compare whole vectors of elements in one expectation.
  bool operator==(const element& o) const {
    return input == o.input && output == o.output && op == o.op && weight == o.weight;
  }
};

TEST(LeiRuleGram, LineBecomesOneRuleAndCompiles) {
  capture_errors errors;
  qy* parser = new_parser_lei_rule();
  ASSERT_NE(parser, nullptr);
  qlex_run_context* rc = new_qlex_run_context();
  lei_rule_table* t = new_lei_rule_table();
  // Each element is input/output/operator/weight, and fields may be empty or left off at the end:
  // "dog///2" has only a weight and "eel" only an input. The second call appends a rule to the
  // same table.
  ASSERT_EQ(parse_str_qy(t, "cat/x/ADD/3 dog///2 eel", parser, rc), 1u);
  ASSERT_EQ(parse_str_qy(t, "bird//[ADDW]", parser, rc), 1u);
  ASSERT_EQ(t->rule_count, 2u);
  ASSERT_EQ(get_int_array(t->counts, 0), 3);
  std::vector<element> got;
  for (uint32_t e = 0; e < 3; e++)
    got.push_back({get_d_strings_2d(t->inputs, 0, e), get_d_strings_2d(t->outputs, 0, e),
                   get_int_array_2d(t->operators, 0, e), get_int_array_2d(t->weights, 0, e)});
  std::vector<element> want = {{"cat", "x", 1, 3}, {"dog", "", 0, 2}, {"eel", "", 0, 0}};
  EXPECT_EQ(got, want);
  // The brackets on both sides leave the code of ADDW at 4.
  EXPECT_EQ(get_int_array_2d(t->operators, 1, 0), 4);

  // Compiled: each rule's elements then its terminator; the automaton gives rule + 1.
  alph_o* symbols = new_symbols();
  lei_compiled_rules c;
  ASSERT_EQ(compile_lei_rule_table(&c, t, symbols), 1u);
  // Three elements and a terminator, then one element and a terminator: 4 + 2 = 6. The second rule
  // therefore starts at 4, and the terminators stand at 3 and 5.
  EXPECT_EQ(c.total, 6u);
  EXPECT_EQ(get_int_array(c.starts, 1), 4);
  EXPECT_EQ(get_int_array(c.counts, 1), 1);
  // The terminator is one above ABSENT, so it cannot be confused with an empty field such as the
  // output of "dog" checked below.
  EXPECT_EQ((uint32_t)get_int_array(c.inputs, 3), 100000001u);
  EXPECT_EQ((uint32_t)get_int_array(c.inputs, 5), 100000001u);
  EXPECT_EQ((uint32_t)get_int_array(c.outputs, 1), ABSENT);
  EXPECT_EQ(text_of(symbols, (uint32_t)get_int_array(c.outputs, 0)), "x");
  EXPECT_EQ(get_int_array(c.weights, 1), 2);
  fsobject* a = c.automaton;
  // Follows the words from state 0 and gives the final value reached: rule number plus one, 0 for
  // a state that is not final, ABSENT if some word has no transition.
  auto follow = [&](std::vector<const char*> words) {
    uint32_t s = 0;
    for (const char* w : words) {
      uint32_t id = find_alph_o(symbols, w), next = ABSENT;
      for (const trans& x : transitions(a))
        if (x.from == s && x.in == text_of(symbols, id)) next = x.to;
      if (next == ABSENT) return ABSENT;
      s = next;
    }
    return a->stateType(a, s);
  };
  EXPECT_EQ(follow({"cat", "dog", "eel"}), 1u);
  EXPECT_EQ(follow({"bird"}), 2u);
  // A proper prefix of a rule leads to a state but must not count as a match.
  EXPECT_EQ(follow({"cat", "dog"}), 0u);
  free_lei_compiled_rules(&c);
  release_alph_o(symbols, 0);

  // A line the lexer cannot cut fails and adds nothing.
  EXPECT_EQ(parse_str_qy(t, "a/b/c/d", parser, rc), 0u);
  EXPECT_EQ(t->rule_count, 2u);
  free_lei_rule_table(t, 0);
  free_qlex_run_context(rc, 0);
  free_qy(parser, 0);
}

TEST(LeiRuleGram, OperatorCodes) {
  // A bracket on one side changes the code, while "[ADDW]" equals "ADDW". Case matters, and an
  // unknown or empty name gives 0.
  const std::pair<const char*, uint32_t> cases[] = {{"ADD", 1},  {"[ADD", 2},   {"ADD]", 3},  {"ADDW", 4},
                                                    {"[ADDW]", 4}, {"[ADDW", 5}, {"ADDW]", 6}, {"ADD_FACTI", 7},
                                                    {"add", 0},  {"", 0},       {"ADDX", 0}};
  // Prints the operator's name when a case fails, since the line is the same for all of them.
  for (const auto& c : cases) EXPECT_EQ(get_operator_lei_rule(c.first), c.second) << c.first;
}

TEST(LeiFactRules, ConversionMarksArguments) {
  capture_errors errors;
  // The six band 1 texts cover a full mark, a letter after the digits, no dash, no digits, no text
  // at all, and two dashes. The band 0 words all differ, so each can serve as a key in the map
  // below.
  fsobject* in = chain_2band({{"john", "PERSON-1"}, {"works", "PERSON-1x"}, {"for", "PERSON"}, {"acme", "PERSON-"},
                              {"inc", nullptr}, {"x", "A-B-2"}});
  fsobject* out = convert_fact_rules_fso(in, "WORKS_FOR");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->spaceDim(out), 4u);
  out->refcount++;  // the test's own reference beside the rules'
  // The conversion puts the predicate into band 0's alphabet although no transition carries it.
  EXPECT_NE(find_alph_o(out->getAlph(out, 0), "WORKS_FOR"), ABSENT);
  std::map<std::string, std::tuple<std::string, uint32_t, uint32_t>> by_input;
  for (const trans& t : transitions(out)) by_input[t.in] = {t.out, t.code, t.weight};
  using row = std::tuple<std::string, uint32_t, uint32_t>;
  EXPECT_EQ(by_input["john"], row("PERSON|1|WORKS_FOR", 7, 100));
  EXPECT_EQ(by_input["works"], row("PERSON-1x", 0, 0));
  EXPECT_EQ(by_input["for"], row("PERSON", 0, 0));
  EXPECT_EQ(by_input["acme"], row("PERSON||WORKS_FOR", 7, 100));
  EXPECT_EQ(by_input["inc"], row("<none>", 0, 0));
  // TYPE ends at the first dash: "B-2" is not a run of digits.
  EXPECT_EQ(by_input["x"], row("A-B-2", 0, 0));
  // Six steps make seven states, so the final one is state 6 and must keep its value.
  EXPECT_EQ(out->stateType(out, 6), 1u);

  // Fact rules over the converted automaton, numbered in one alphabet.
  d_string_holder name(16);
  ssem_db* db = build_predicate_ssem_db(name.s, "WORKS_FOR(PERSON,COMPANY)");
  ASSERT_NE(db, nullptr);
  alph_o* symbols = new_symbols();
  fact_rules* r = build_fact_rules(out, db, symbols);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->detector, nullptr);
  uint32_t mark = find_alph_o(symbols, "PERSON|1|WORKS_FOR");
  uint32_t empty = find_alph_o(symbols, "PERSON||WORKS_FOR");
  ASSERT_NE(mark, ABSENT);
  // label_count is one past the higher of the only two marks; the other band 1 texts do not raise
  // it.
  EXPECT_EQ(r->label_count, std::max(mark, empty) + 1);
  // position and index start at 9, so a correct 0 shows that the call wrote it.
  uint32_t type = 0, position = 9, pred = 0, index = 9;
  ASSERT_EQ(get_label_fact_rules(r, mark, &type, &position, &pred, &index), 1u);
  EXPECT_EQ(text_of(symbols, type), "PERSON");
  EXPECT_EQ(position, 1u);
  EXPECT_EQ(text_of(symbols, pred), "WORKS_FOR");
  EXPECT_EQ(index, 0u);
  ASSERT_EQ(get_label_fact_rules(r, empty, &type, &position, &pred, &index), 1u);
  // "PERSON||WORKS_FOR" has no digits, which reads as position 0.
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(get_label_fact_rules(r, ABSENT, &type, &position, &pred, &index), 0u);
  EXPECT_EQ(get_label_fact_rules(r, r->label_count, &type, &position, &pred, &index), 0u);
  // Not an argument mark: no entry, whatever label it has.
  uint32_t plain = find_alph_o(symbols, "PERSON-1x");
  // The plain text is numbered in the same alphabet, so it may fall on either side of label_count.
  // It is looked up only when it falls below.
  if (plain < r->label_count) {
    get_label_fact_rules(r, plain, &type, &position, &pred, &index);
    EXPECT_EQ(type, 0u);
  }
  // Gives back the rules' reference to the automaton; the test's own keeps out alive until its
  // release below.
  free_fact_rules(r, 0);

  // A predicate the database does not know keeps the absent index.
  fsobject* hired = convert_fact_rules_fso(in, "HIRED");
  hired->refcount++;
  fact_rules* r2 = build_fact_rules(hired, db, nullptr);
  ASSERT_NE(r2, nullptr);
  // No alphabet was passed, so the labels have to be looked up in the automaton's own band 0.
  alph_o* own = hired->getAlph(hired, 0);
  ASSERT_EQ(get_label_fact_rules(r2, find_alph_o(own, "PERSON|1|HIRED"), &type, &position, &pred, &index), 1u);
  EXPECT_EQ(index, ABSENT);
  EXPECT_EQ(text_of(own, pred), "HIRED");
  free_fact_rules(r2, 0);
  release_or_destroy_fso(hired);
  release_or_destroy_fso(out);
  release_or_destroy_fso(in);
  release_alph_o(symbols, 0);
  free_ssem_db(db, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LeiFactRules, FileConversion) {
  capture_errors errors;
  scratch_dir dir;
  std::string src = dir.path + "/rules.fso", dst = dir.path + "/out.fso";
  fsobject* in = chain_2band({{"john", "PERSON-1"}});
  save_fso(src.c_str(), in);
  release_or_destroy_fso(in);
  // Goes through real files, so loading, conversion and writing are checked together; the result
  // is then read back as an automaton.
  convert_file_fact_rules_fso(dst.c_str(), src.c_str(), "WORKS_FOR");
  std::string bytes = file_text(dst);
  ASSERT_GE(bytes.size(), 8u);
  uint32_t head[2];
  memcpy(head, bytes.data(), 8);
  EXPECT_EQ(head[0], 106u);
  EXPECT_EQ(head[1], 543u);
  fsobject* back = load_fsobject(dst.c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->spaceDim(back), 4u);
  EXPECT_EQ(transitions(back)[0].out, "PERSON|1|WORKS_FOR");
  release_or_destroy_fso(back);

  // A missing input writes nothing.
  std::string none = dir.path + "/none.fso";
  errors.clear();
  convert_file_fact_rules_fso(none.c_str(), (dir.path + "/missing.fso").c_str(), "X");
  EXPECT_EQ(file_text(none), "");
  // An empty text would also fit an empty file. Opening it proves that the file was never created.
  FILE* f = fopen(none.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) fclose(f);
}

TEST(LeiFactRules, SubstitutionExpandsAndDrops) {
  capture_errors errors;
  fsobject* in = chain_2band({{"in", "a"}, {"CITY", "PLACE-1"}, {"STATE", "b"}, {"CITY2", nullptr}});
  fsobject* out = new_fso_like(in, 1);
  // Covers three kinds of value: two words, an empty one that removes its transition, and one
  // word. CITY2 also shows that the key CITY does not match by prefix.
  ASSERT_EQ(expand_labels_fso(out, in, "CITY=new/york|STATE=|CITY2=paris", 1), 1u);
  std::set<std::tuple<uint32_t, std::string, std::string, uint32_t>> got;
  for (const trans& t : transitions(out)) got.insert({t.from, t.in, t.out, t.to});
  // The chain's middle state is appended after the input's five.
  std::set<std::tuple<uint32_t, std::string, std::string, uint32_t>> want = {
      {0, "in", "a", 1},         {1, "new", "PLACE-1", 5},  {1, "New", "PLACE-1", 5}, {1, "NEW", "PLACE-1", 5},
      {5, "york", "PLACE-1", 2}, {5, "York", "PLACE-1", 2}, {5, "YORK", "PLACE-1", 2}, {3, "paris", "<none>", 4},
      {3, "Paris", "<none>", 4}, {3, "PARIS", "<none>", 4}};
  // Nothing leaves state 2, since STATE had an empty value.
  EXPECT_EQ(got, want);
  EXPECT_EQ(out->nb_states, 6u);
  EXPECT_EQ(out->stateType(out, 4), 1u);
  release_or_destroy_fso(out);

  // Without variants only the words themselves; a one-letter word has one variant.
  out = new_fso_like(in, 1);
  ASSERT_EQ(expand_labels_fso(out, in, "CITY=a|STATE=x/y", 0), 1u);
  size_t n = transitions(out).size();
  // One each for "in", "a", "x", "y" and the unchanged CITY2.
  EXPECT_EQ(n, 5u);
  release_or_destroy_fso(out);
  out = new_fso_like(in, 1);
  ASSERT_EQ(expand_labels_fso(out, in, "CITY=a", 1), 1u);
  EXPECT_EQ(transitions(out).size(), 5u);  // in, a, A, STATE, CITY2
  release_or_destroy_fso(out);
  release_or_destroy_fso(in);

  // Ten bands are refused.
  alph_o* ten[10] = {};
  // The automata have no states, so only the number of bands can cause the refusal.
  for (alph_o*& a : ten) a = new_dictionary();
  fsobject* wide = new_fso_from_alphs(10, ten, 1);
  fsobject* wide_out = new_fso_from_alphs(10, ten, 1);
  EXPECT_EQ(expand_labels_fso(wide_out, wide, "A=b", 1), 0u);
  release_or_destroy_fso(wide);
  release_or_destroy_fso(wide_out);
  EXPECT_TRUE(errors.empty());
}

TEST(LeiFactRules, QuestionRulesShareTheSourceConcepts) {
  capture_errors errors;
  fsobject* question =
      chain_2band({{"PERSON_NAME", "PERSON-1"}, {"lives", nullptr}, {"in", nullptr}, {"CITY", "CITY-2"}});
  lei_d* source = new_lei_d();
  source->concept_set = new_concepts();
  // Stands for the source engine's own reference, so that sharing must raise the count to 2.
  source->concept_set->ref_count = 1;
  lei_d* engine = new_lei_d();
  ASSERT_EQ(set_question_rules_lei_d(engine, question, "PERSON_NAME=john|CITY=new/york", "LIVES(PERSON,CITY)", source),
            1u);
  EXPECT_EQ(engine->concept_set, source->concept_set);
  EXPECT_EQ(source->concept_set->ref_count, 2u);
  ASSERT_NE(engine->relations, nullptr);
  EXPECT_EQ(find_predicate_ssem_db("LIVES", engine->relations), 0u);
  ASSERT_NE(engine->facts, nullptr);
  fsobject* a = engine->facts->automaton;
  alph_o* symbols = a->getAlph(a, 0);
  // Building the rules has merged the output dictionary into that of band 0, so inputs and marks
  // are numbered together.
  EXPECT_EQ(a->getAlph(a, 1), symbols);
  std::set<std::string> inputs;
  for (const trans& t : transitions(a)) inputs.insert(t.in);
  // Three spellings each of john, new and york, plus "lives" and "in", which are no keys and so
  // stay as written: eleven texts.
  EXPECT_EQ(inputs, (std::set<std::string>{"john", "John", "JOHN", "lives", "in", "new", "New", "NEW", "york", "York",
                                           "YORK"}));
  // index starts as ABSENT, so the expected 0 can only come from the predicate being found in the
  // new database.
  uint32_t type = 0, position = 0, pred = 0, index = ABSENT;
  ASSERT_EQ(get_label_fact_rules(engine->facts, find_alph_o(symbols, "CITY|2|LIVES"), &type, &position, &pred, &index),
            1u);
  EXPECT_EQ(position, 2u);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(text_of(symbols, type), "CITY");
  // Each engine gives back its own reference to the shared set.
  free_lei_d(engine, 0);
  EXPECT_EQ(source->concept_set->ref_count, 1u);
  free_lei_d(source, 0);
  release_or_destroy_fso(question);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
