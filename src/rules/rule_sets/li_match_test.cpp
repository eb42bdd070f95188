#include "rules/rule_sets/li_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_xml.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_classifier/li_classifier_test_util.h"
#include "test_support.h"
#include "trigset_machine_fixture.h"

namespace {

using seqs = std::vector<std::vector<uint32_t>>;
using match_fn = int32_t (*)(li_result*, const char*, li*, li_context*, li_match_state*);
using multi_fn = int32_t (*)(li_result*, const char*, li**, uint32_t, li_context*, li_match_state*);
using chunk_fn = void (*)(li_context*, uint32_t);

constexpr uint32_t SM = LI_TOP_START_MATCH, EM = LI_TOP_END_MATCH, PP = LI_TOP_SET_PROG_POINTER;
constexpr uint32_t SP = LI_TOP_START_PUSH, EP = LI_TOP_END_PUSH, CONCEPT = LIT_PROGT_CONCEPT_SEQUENCE;

// A rule set whose alphabet starts with the rule-node code names, then the
// words and concepts the rules use, so that every id is known before a text is read.
struct kit {
  li* rules;
  uint32_t a, b, A, B, C, E0, E1, PERSON, ANIMAL;
  kit() {
    rules = ti_test::rules_with({});
    for (uint32_t c = 0; c < LI_TOP_COUNT; c++) add_alph_o(rules->alphabet, ("#code" + std::to_string(c)).c_str());
    rules->tokenization_mode = 1;
    a = id("a"), b = id("b"), A = id("A"), B = id("B"), C = id("C"), E0 = id("E0"), E1 = id("E1");
    PERSON = id("PERSON"), ANIMAL = id("ANIMAL");
  }
  ~kit() { free_li(rules, 0); }
  uint32_t id(const char* name) { return add_alph_o(rules->alphabet, name); }
  // Concept `name` over the labels, with priority.
  static std::vector<uint32_t> rule(uint32_t name, std::vector<uint32_t> body, uint32_t priority = 30,
                                    std::vector<uint32_t> params = {}) {
    std::vector<uint32_t> r = {SM, SP};
    r.insert(r.end(), body.begin(), body.end());
    r.insert(r.end(), {EP, name, EM, PP, CONCEPT, priority});
    r.insert(r.end(), params.begin(), params.end());
    return r;
  }
  static li_trigset** table(const std::vector<seqs>& sets) {
    li_trigset** t = (li_trigset**)alloc_zeroed_mem(sets.size() * sizeof(li_trigset*));
    for (size_t i = 0; i < sets.size(); i++) t[i] = sets[i].empty() ? nullptr : trigset_of_sequences(sets[i]);
    return t;
  }
  void levels(const std::vector<seqs>& sets) {
    rules->levels = table(sets);
    rules->nb_levels = (uint32_t)sets.size();
  }
  void exceptions(const std::vector<seqs>& sets) {
    rules->exceptions = table(sets);
    rules->nb_exceptions = (uint32_t)sets.size();
  }
  // Field definitions, interned as a built rule set holds them.
  void fields(const std::vector<std::string>& defs) {
    std::string bytes;
    rules->field_name_offsets = (uint32_t*)alloc_mem(defs.size() * 4);
    for (size_t i = 0; i < defs.size(); i++) {
      rules->field_name_offsets[i] = (uint32_t)bytes.size();
      bytes += defs[i];
      bytes.push_back('\0');
    }
    rules->field_name_bytes = li_classifier_test::bytes(bytes);
    rules->field_name_byte_count = (uint32_t)bytes.size();
    rules->nb_field_names = (uint32_t)defs.size();
  }
};

struct entry {
  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  li_result* result = new_li_result();
  ~entry() {
    free_li_result(result, 0);
    free_li_context(context, 0);
    free_li_match_state(state, nullptr, 0);
  }
  int32_t match(const char* text, li* rules) { return slot_fn<match_fn>(2220)(result, text, rules, context, state); }
  // "name:first byte-last byte:first token-end token/rule set" of every concept.
  std::vector<std::string> concepts() {
    std::vector<std::string> out;
    d_string* name = new_d_string(16);
    for (uint32_t i = 0; i < get_nb_concepts_li_result(result); i++) {
      int32_t sb, eb, st, et;
      get_concept_name_li_result(name, i, result);
      get_concept_positions_li_result(&sb, &eb, &st, &et, i, result);
      out.push_back(std::string(name->buf) + ":" + std::to_string(sb) + "-" + std::to_string(eb) + ":" +
                    std::to_string(st) + "-" + std::to_string(et) + "/" +
                    std::to_string(get_concept_rule_set_li_result(result, i)));
    }
    free_d_string(name);
    return out;
  }
  std::string message() { return state->message->buf ? state->message->buf : ""; }
};

size_t count_of(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

TEST(MatchEntry, PlainTextLevelsAndMessageHead) {
  capture_errors errors;
  kit k;
  // A over "a b" at level 0; B only over A, at level 1.
  k.levels({{kit::rule(k.A, {k.a, k.b})}, {kit::rule(k.B, {k.A}, 20)}});
  entry e;
  EXPECT_EQ(e.match("x a b y a b", k.rules), 1);
  std::vector<std::string> got = e.concepts();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"A:2-4:1-3/0", "A:8-10:4-6/0", "B:2-4:1-3/0", "B:8-10:4-6/0"}));
  EXPECT_EQ(e.message(), "While processing text: x a b y a b ...");

  // The message holds at most the first 50 bytes; an empty text only the frame.
  std::string long_text(60, 'q');
  e.match(long_text.c_str(), k.rules);
  EXPECT_EQ(e.message(), "While processing text: " + long_text.substr(0, 50) + " ...");
  e.match("", k.rules);
  EXPECT_EQ(e.message(), "While processing text:  ...");
  EXPECT_TRUE(e.concepts().empty());

  // Without the level-0 set nothing gives the A that B needs.
  kit bare;
  bare.levels({{}, {kit::rule(bare.B, {bare.A}, 20)}});
  e.match("x a b y a b", bare.rules);
  EXPECT_TRUE(e.concepts().empty());
  EXPECT_TRUE(errors.empty());
}

TEST(MatchEntry, ChunksAtByteOffsetsKeepWholeTextPositionsAndOwnTreeNodes) {
  capture_errors errors;
  kit k;
  // The span parameters give every concept a rule tree.
  k.levels({{kit::rule(k.A, {k.a}, 30,
                       {LI_TOP_RULE_PARAMS, LI_TOP_RULE_START_PARAMS, LI_TOP_C_MARKER, 0, 0, LI_TOP_RULE_END_PARAMS})}});
  entry e;
  slot_fn<chunk_fn>(2120)(e.context, 4);
  struct row {
    const char* text;
    std::vector<std::string> want;
  } rows[] = {
      {"a x ", {"A:0-0:0-1/0"}},                                           // B bytes: one chunk
      {"a x a x ", {"A:0-0:0-1/0", "A:4-4:2-3/0"}},                        // 2B: a chunk and the tail
      {"a x a x a", {"A:0-0:0-1/0", "A:4-4:2-3/0", "A:8-8:4-5/0"}},         // 2B + 1: a tail of one byte
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    e.match(r.text, k.rules);
    EXPECT_EQ(e.concepts(), r.want);
    std::vector<dt_tree_node*> nodes;
    for (uint32_t i = 0; i < get_nb_concepts_li_result(e.result); i++) {
      dt_tree_node* n = get_concept_tree_node_li_result(i, e.result);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(std::count(nodes.begin(), nodes.end(), n), 0);
      nodes.push_back(n);
    }
  }
  // Nothing reported: a later chunk's nodes never collide with an earlier one's.
  EXPECT_TRUE(errors.empty());
}

TEST(MatchEntry, StopFlagAndTimeoutReport) {
  capture_errors errors;
  kit k;
  k.levels({{kit::rule(k.A, {k.a, k.b}), kit::rule(k.C, {k.b})}});
  entry e;
  e.match("a b c b", k.rules);
  ASSERT_EQ(e.concepts().size(), 3u);

  // The labels with most concept items first; word labels never.
  d_strings* names = new_d_strings(4);
  EXPECT_EQ(list_top_labels_ti(names, 5, e.state->items), 2u);
  EXPECT_EQ(std::string(get_d_strings(nullptr, names, 0)), "C");
  EXPECT_EQ(std::string(get_d_strings(nullptr, names, 1)), "A");
  clear_d_strings(names);
  EXPECT_EQ(list_top_labels_ti(names, 1, e.state->items), 1u);
  free_d_strings(names, 0);
  set_d_string(e.state->message, "");
  report_timeout_li_match_state(e.state, e.state->items);
  EXPECT_EQ(e.message(), " matching timed out.  concepts C, A might need to be reviewed.");

  // Raised before the call: the result is cleared and nothing is matched.
  e.state->stop = 1;
  e.match("a b c b", k.rules);
  EXPECT_TRUE(e.concepts().empty());
  EXPECT_EQ(e.message(), "While processing text: a b c b ... matching timed out");
  EXPECT_EQ(count_of(e.message(), "timed out"), 1u);

  // A stop after the items were filled, with no concept item: the bare report.
  e.state->stop = 0;
  kit none;
  e.match("q q", none.rules);
  set_d_string(e.state->message, "");
  report_timeout_li_match_state(e.state, e.state->items);
  EXPECT_EQ(e.message(), " matching timed out. ");
  EXPECT_TRUE(errors.empty());
}

TEST(MatchEntry, ExceptionSetsRunInLevelOrderWithoutLevels) {
  capture_errors errors;
  kit k;
  // E1 needs the E0 that the first exception set makes.
  k.exceptions({{kit::rule(k.E0, {k.a})}, {kit::rule(k.E1, {k.E0})}});
  entry e;
  e.match("a", k.rules);
  std::vector<std::string> got = e.concepts();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"E0:0-0:0-1/0", "E1:0-0:0-1/0"}));

  kit reversed;
  reversed.exceptions({{kit::rule(reversed.E1, {reversed.E0})}, {kit::rule(reversed.E0, {reversed.a})}});
  e.match("a", reversed.rules);
  EXPECT_EQ(e.concepts(), (std::vector<std::string>{"E0:0-0:0-1/0"}));
  EXPECT_TRUE(errors.empty());
}

TEST(MatchEntry, MultiMatchMergesRuleSetsAndLeavesTheStateUsable) {
  capture_errors errors;
  kit one, two;
  one.levels({{kit::rule(one.A, {one.a, one.b})}});
  two.levels({{kit::rule(two.C, {two.b})}});
  entry e;
  ti* own = e.state->items;
  li* list[] = {one.rules, nullptr, two.rules};
  auto multi = slot_fn<multi_fn>(2221);
  EXPECT_EQ(multi(e.result, "a b", list, 3, e.context, e.state), 1);
  EXPECT_EQ(e.concepts(), (std::vector<std::string>{"A:0-2:0-2/0", "C:2-2:1-2/2"}));

  // The same rule set twice: appended, only new, new and replaced.
  li* twice[] = {one.rules, one.rules};
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    set_merge_mode_li_context(e.context, mode);
    reset_li_result(e.result);
    multi(e.result, "a b", twice, 2, e.context, e.state);
    EXPECT_EQ(e.concepts().size(), mode == 0 ? 2u : 1u);
  }
  EXPECT_EQ(e.state->items, own);
  e.match("a b", one.rules);
  EXPECT_EQ(e.concepts(), (std::vector<std::string>{"A:0-2:0-2/0"}));
  EXPECT_TRUE(errors.empty());
}

TEST(MatchEntry, NoRuleSetClearsTheResult) {
  capture_errors errors;
  kit k;
  k.levels({{kit::rule(k.A, {k.a})}});
  entry e;
  e.match("a", k.rules);
  ASSERT_EQ(e.concepts().size(), 1u);
  EXPECT_EQ(e.match("a", nullptr), 1);
  EXPECT_TRUE(e.concepts().empty());
  EXPECT_TRUE(errors.empty());
}

TEST(MatchXml, DocumentTypeFieldRangesAndFieldClassifier) {
  capture_errors errors;
  kit k;
  k.levels({{kit::rule(k.A, {k.a, k.b})}});
  entry e;
  // Tags are words of a plain text, and are gone from a flattened one.
  const char* small = "<d>a b</d>";
  set_document_type_li_context(e.context, 1);
  e.match(small, k.rules);
  EXPECT_EQ(e.concepts(), (std::vector<std::string>{"A:3-5:1-3/0"}));
  set_document_type_li_context(e.context, 0);
  e.match(small, k.rules);
  EXPECT_EQ(e.concepts(), (std::vector<std::string>{"A:3-5:0-2/0"}));

  // Fields: default, attribute test, neither element nor path, ignored, path, classifier field.
  k.fields({"default_fields:title,body", "item\\lang=\"en\"", "nosuch", "skip", "//item", "title"});
  k.rules->default_fields = 0;
  k.rules->ignore_fields = 3;
  k.rules->field_classifiers = (li_classifier**)alloc_mem(sizeof(li_classifier*));
  k.rules->field_classifiers[0] = li_classifier_test::sample();
  k.rules->field_ids = li_classifier_test::words({5});
  k.rules->nb_field_classifiers = 1;
  const std::string doc =
      "<doc><title>big dog</title><body>dog <item lang=\"fr\">a</item><item lang=\"en\">b</item></body>"
      "<skip>a b</skip></doc>";
  e.match(doc.c_str(), k.rules);
  ti* t = e.state->items;
  ASSERT_EQ(t->field_count, 6u);
  std::vector<int32_t> counts;
  for (uint32_t f = 0; f < 6; f++) counts.push_back(get_int_array(t->field_tables[2], f));
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 0, 0, 2, 1}));
  uint32_t en = (uint32_t)get_int_array(t->field_tables[1], 1);
  EXPECT_EQ(get_int_array(t->field_tables[0], en), (int32_t)doc.find(">b<") + 1);

  // Classifier items only inside the title ([12, 18]); the body's "dog" gives none.
  // (The skipped element is framed, not dropped, by the flattening.)
  size_t inside = 0;
  for (const std::string& c : e.concepts()) {
    if (c.rfind("PERSON:", 0) != 0 && c.rfind("ANIMAL:", 0) != 0) continue;
    int first = atoi(c.c_str() + c.find(':') + 1);
    EXPECT_GE(first, 12) << c;
    EXPECT_LE(first, 18) << c;
    inside++;
  }
  EXPECT_GT(inside, 0u);
  // "big dog" carries "0:x,1:y": ANIMAL (local id 1) finds another id first.
  bool reported = false;
  for (size_t i = 0; i < errors.size(); i++)
    reported = reported || (errors[i].first == 0 && errors[i].second == "[1011] info id does not match with classifier id ");
  EXPECT_TRUE(reported);
}

TEST(MatchXml, OffsetMapFromAHandMap) {
  int_array* text_to_xml = new_int_array(8);
  int32_t t[] = {5, 6, 7, 7, 9};
  for (uint32_t i = 0; i < 5; i++) set_int_array(text_to_xml, i, t[i]);
  int_array* xml_to_text = new_int_array(12);
  for (uint32_t i = 0; i < 12; i++) set_int_array(xml_to_text, i, -1);
  EXPECT_EQ(build_xml_offset_map_li(xml_to_text, 5, text_to_xml), 1);
  std::vector<int32_t> got;
  for (uint32_t i = 4; i < 11; i++) got.push_back(get_int_array(xml_to_text, i));
  EXPECT_EQ(got, (std::vector<int32_t>{-1, 0, 1, 2, -1, -1, -1}));
  free_array(text_to_xml);
  free_array(xml_to_text);
}

}  // namespace

namespace {

TEST(MatchEntry, DumpOfAMatchListsEditableSet) {
  capture_errors errors;
  kit k;
  li_match_state* state = new_li_match_state();
  li_trigset* set = state->first_list->second_set;
  uint32_t terms[] = {k.a};
  add_term_path_li_trigset(set, terms, 1, nullptr, 0, 30, k.A, state);
  testing::internal::CaptureStdout();
  dump_li_trigset(set, k.rules);
  std::string out = testing::internal::GetCapturedStdout();
  // The path 2 4 a 5 A 3 7 29 30: ten states in a line, the last one final.
  EXPECT_EQ(out.rfind("TRIGSET 10 states\n[0,0(out=1)]:-  #code2(2) -> 1,\n[1,0(out=1)]:-  #code4(4) -> 2,\n"
                      "[2,0(out=1)]:-  a(" + std::to_string(k.a) + ") -> 3,\n", 0),
            0u)
      << out;
  free_li_match_state(state, nullptr, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
