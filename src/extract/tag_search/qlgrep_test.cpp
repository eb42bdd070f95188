#include "extract/tag_search/qlgrep.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tagging/wtagger/wtagger.h"
#include "extract/tag_search/qlgrep_internal.h"
#include "extract/tag_search/qlgrep_test_util.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace qlgrep_test;

constexpr uint32_t ABSENT = 100000000;

// The slots a host calls.
using new_fn = void* (*)();
using load_fn = qlgrep_data* (*)(const char*);
using run_fn = uint32_t (*)(qlgrep_results*, const char*, qlgrep_data*, qlgrep_context*, qlgrep_workspace*);
using text_fn = uint32_t (*)(d_string*, uint32_t, qlgrep_results*);
using span_fn = uint32_t (*)(uint32_t, qlgrep_results*);
using letter_fn = uint32_t (*)(qlgrep_results*, qlgrep_data*, uint32_t);
using set_fn = void (*)(qlgrep_context*, uint32_t);

// One match as the accessors give it.
struct match {
  std::string text;
  uint32_t first_word, end_word, start, end;
  bool operator==(const match& o) const {
    return text == o.text && first_word == o.first_word && end_word == o.end_word && start == o.start && end == o.end;
  }
};
std::ostream& operator<<(std::ostream& os, const match& m) {
  return os << "{" << m.text << " " << m.first_word << "-" << m.end_word << " " << m.start << "-" << m.end << "}";
}

// Data, context, workspace and results made through the slots.
struct session {
  qlgrep_data* data = nullptr;
  qlgrep_context* context = nullptr;
  qlgrep_workspace* work = nullptr;
  qlgrep_results* results = nullptr;
  explicit session(const std::vector<uint8_t>& file) {
    temp_file f(file);
    data = slot_fn<load_fn>(1499)(f.path.c_str());
    context = (qlgrep_context*)slot_fn<new_fn>(1480)();
    work = (qlgrep_workspace*)slot_fn<new_fn>(1481)();
    results = (qlgrep_results*)slot_fn<new_fn>(1482)();
  }
  ~session() {
    slot_fn<void (*)(qlgrep_results*, uint32_t)>(1478)(results, 0);
    slot_fn<void (*)(qlgrep_workspace*, uint32_t)>(1498)(work, 0);
    slot_fn<void (*)(qlgrep_context*, uint32_t)>(1493)(context, 0);
    slot_fn<void (*)(qlgrep_data*, uint32_t)>(1512)(data, 0);
  }
  std::vector<match> run(const char* text) {
    uint32_t n = slot_fn<run_fn>(1508)(results, text, data, context, work);
    std::vector<match> out;
    d_string_holder s;
    for (uint32_t i = 0; i < n; i++) {
      EXPECT_EQ(slot_fn<text_fn>(1496)(s.s, i, results), 1u);
      out.push_back({s.text(), slot_fn<span_fn>(1503)(i, results), slot_fn<span_fn>(1502)(i, results),
                     slot_fn<span_fn>(1501)(i, results), slot_fn<span_fn>(1500)(i, results)});
    }
    return out;
  }
};

std::string entry(int_array* offsets, d_string* block, uint32_t i) { return std::string(block->buf + offsets->items[i]); }

// The tree as "text(children...)".
std::string tree_text(qlgrep_tree* t, uint32_t n = 0) {
  std::string s = t->texts->buf + t->text_offsets->items[n];
  if (t->leaf_flags->buf[n]) return s;
  s += "(";
  for (int32_t k = 0; k < t->child_counts->items[n]; k++) {
    if (k) s += " ";
    s += tree_text(t, (uint32_t)t->children->items[t->first_child->items[n] + k]);
  }
  return s + ")";
}

constexpr const char* SENTENCE = "the red dog saw a cat";

TEST(Qlgrep, RunFindsThePhrasesWithTheirSpansParsesAndTrees) {
  capture_errors errors;
  bundle b;
  make(b);
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    session s(file_bytes(b, version));
    ASSERT_NE(s.data, nullptr);
    // Word spans end at the token after the match; byte spans end inclusive.
    std::vector<match> expected = {{"the red dog", 0, 3, 0, 10}, {"a cat", 4, 6, 16, 20}};
    EXPECT_EQ(s.run(SENTENCE), expected);
    qlgrep_results* r = s.results;
    EXPECT_EQ(entry(r->parse_offsets, r->parses, 0), "(*NP the (*AP red *AP) dog *NP) ");
    EXPECT_EQ(entry(r->numbered_offsets, r->numbered, 0), "(*NP-1 the (*AP-2 red *AP-2) dog *NP-1) ");
    EXPECT_EQ(entry(r->parse_offsets, r->parses, 1), "(*NP a cat *NP) ");
    ASSERT_EQ(r->trees->count, 2u);
    EXPECT_EQ(tree_text((qlgrep_tree*)get_ptr_array(r->trees->trees, 0)), "ROOT(*S(*NP(the *AP(red) dog)))");
    EXPECT_EQ(tree_text((qlgrep_tree*)get_ptr_array(r->trees->trees, 1)), "ROOT(*S(*NP(a cat)))");
    // Own-bundle matches have no concept.
    EXPECT_EQ(slot_fn<letter_fn>(1509)(r, s.data, 1), (uint32_t)'X');
    // The results keep the last run only; a text without tokens or phrases gives none.
    EXPECT_TRUE(s.run("  ").empty());
    EXPECT_TRUE(s.run("dog saw cat").empty());
    EXPECT_EQ(s.run("a big big cat"), (std::vector<match>{{"a big big cat", 0, 4, 0, 12}}));
  }
  EXPECT_TRUE(errors.empty());
}

// With use_tagger the pattern runs over the word tagger's tag lattice, here
// one that keeps every analysis.
TEST(Qlgrep, OverTheTagLattice) {
  capture_errors errors;
  bundle b;
  make(b);
  session s(file_bytes(b, 1));
  ASSERT_NE(s.data, nullptr);
  s.context->use_tagger = 1;
  std::vector<match> expected = {{"the red dog", 0, 3, 0, 10}, {"a cat", 4, 6, 16, 20}};
  EXPECT_EQ(s.run(SENTENCE), expected);
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
}

// Longest-only keeps, of the matches starting at one token, the one ending
// last, and of equal matches the first; without it every match stays.
TEST(Qlgrep, LongestOnly) {
  capture_errors errors;
  bundle b;
  make(b, true);  // every phrase found twice
  session s(file_bytes(b, 1));
  ASSERT_NE(s.data, nullptr);
  set_fn longest = slot_fn<set_fn>(1495);
  struct row {
    uint32_t longest_only;
    const char* text;
    std::vector<std::string> texts;
  } const rows[] = {
      {1, "the red dog", {"the red dog"}},
      {0, "the red dog", {"the red", "the red", "the red dog", "the red dog"}},
      {1, "a cat", {"a cat"}},
      {0, "a cat", {"a cat", "a cat"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " longest_only " + std::to_string(r.longest_only));
    longest(s.context, r.longest_only);
    std::vector<std::string> texts;
    for (const match& m : s.run(r.text)) texts.push_back(m.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, r.texts);
  }
  // Without parse no parse text is written.
  longest(s.context, 1);
  slot_fn<set_fn>(1494)(s.context, 0);
  EXPECT_EQ(s.run("a cat").size(), 1u);
  EXPECT_EQ(s.results->parses->len, 0u);
  EXPECT_TRUE(errors.empty());
}

// The class-list matcher's items become lattice arcs that patterns match:
// its phrase carries the whole rest of a match the tags alone end earlier.
TEST(Qlgrep, ClassListItemsJoinTheLattice) {
  capture_errors errors;
  bundle b;
  make(b);
  b.classes = classes();
  ASSERT_NE(b.classes, nullptr);
  struct row {
    uint32_t version;
    std::vector<match> expected;
  } const rows[] = {
      {2, {{"the zebra crossing", 0, 3, 0, 17}}},
      {1, {{"the zebra", 0, 2, 0, 8}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.version);
    session s(file_bytes(b, r.version));
    ASSERT_NE(s.data, nullptr);
    EXPECT_EQ(s.data->classes != nullptr, r.version == 2);
    EXPECT_EQ(s.run("the zebra crossing"), r.expected);
  }
  EXPECT_TRUE(errors.empty());
}

// Over wrapped extraction data the run is an extraction run: its matches come
// in ascending first-token order, each with the initial of its pattern's name,
// and the span accessors answer from the extraction table.
TEST(Qlgrep, WrappedExtractionData) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = qx_run_test::term_classifier(dir, {"big/dog,2", "saw,1", "cat,0"});
  ASSERT_NE(c, nullptr);
  qx_data* x = qx_run_test::data_of(3, "[a-z]", c, nullptr);
  static const char names[] = "alpha\0beta\0gamma";
  free_mem(x->names);
  x->names_size = sizeof names;
  x->names = (char*)alloc_mem(sizeof names);
  memcpy(x->names, names, sizeof names);
  x->leaf_name_offsets[0] = 0;
  x->leaf_name_offsets[1] = 6;
  x->leaf_name_offsets[2] = 11;
  std::string path = dir.path + "/wrapped.qx";
  ASSERT_EQ(save_qx_data(path.c_str(), x), 1u);
  free_qx_data(x, 0);
  std::vector<uint8_t> bytes;
  {
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int ch; (ch = fgetc(f)) != EOF;) bytes.push_back((uint8_t)ch);
    fclose(f);
  }
  session s(bytes);
  ASSERT_NE(s.data, nullptr);
  ASSERT_NE(s.data->extraction, nullptr);
  free_qlgrep_context(s.context, 0);
  s.context = slot_fn<qlgrep_context* (*)(qlgrep_data*)>(1510)(s.data);
  ASSERT_NE(s.context, nullptr);
  EXPECT_EQ(s.context->extraction->use_relations, 0u);
  EXPECT_EQ(s.context->extraction->shortest_match, 1u);
  std::vector<match> expected = {{"cat", 1, 2, 4, 6}, {"saw", 2, 3, 8, 10}, {"big dog", 4, 6, 14, 20}};
  EXPECT_EQ(s.run("the cat saw a big dog"), expected);
  std::string letters;
  for (uint32_t i = 0; i < 3; i++) letters += (char)slot_fn<letter_fn>(1509)(s.results, s.data, i);
  EXPECT_EQ(letters, "abg");
  EXPECT_TRUE(s.run("nothing here").empty());
  EXPECT_EQ(slot_fn<letter_fn>(1509)(s.results, s.data, 0), ABSENT);
  EXPECT_TRUE(errors.empty());
}

// A match the grammar does not parse gets its own bytes as parse text (and
// the numbered form of those), and no tree.
TEST(Qlgrep, UnparsedMatchGetsItsText) {
  capture_errors errors;
  bundle b;
  make(b);
  release_rtn(b.grammar, 0);
  b.grammar = grammar(b.alph(), "*S = ## DET ? ## NOUN ?\n");
  session s(file_bytes(b, 1));
  ASSERT_NE(s.data, nullptr);
  EXPECT_EQ(s.run("the big dog").size(), 1u);
  qlgrep_results* r = s.results;
  EXPECT_EQ(entry(r->parse_offsets, r->parses, 0), "the big dog");
  EXPECT_EQ(entry(r->numbered_offsets, r->numbered, 0), "the big dog");
  qlgrep_tree* t = (qlgrep_tree*)get_ptr_array(r->trees->trees, 0);
  EXPECT_TRUE(t == nullptr || t->nb_nodes == 0);
  EXPECT_TRUE(errors.empty());
}

// The description of one parse path: the words (the last label before a
// marker or the end that is no bracket), the brackets between the root's, the
// numbered form and the tree.
TEST(Qlgrep, ParsePathDescription) {
  struct row {
    const char* what;
    std::vector<const char*> labels;
    const char* parse;
    const char* numbered;
    const char* tree;
  } const rows[] = {
      {"five labels", {"(S", "(NP", "dog", "NP)", "S)"}, "(NP dog NP) ", "(NP-1 dog NP-1) ", "ROOT(S(NP(dog)))"},
      {"tags before the words are no words",
       {"(S", "##", "DET", "the", "(NP", "##", "NOUN", "dog", "NP)", "S)"},
       "the (NP dog NP) ",
       "the (NP-1 dog NP-1) ",
       "ROOT(S(the NP(dog)))"},
      // Words are leaves: a bracket after two words opens under the node around them.
      {"brackets after words",
       {"(S", "#w", "a", "#w", "b", "(X", "#w", "c", "X)", "S)"},
       "a b (X c X) ",
       "a b (X-1 c X-1) ",
       "ROOT(S(a b X(c)))"},
      {"a marker right before a marker has no word", {"(S", "##", "##", "w", "S)"}, "w ", "w ", "ROOT(S(w))"},
      {"too many closing brackets", {"(S", "x", "S)", "S)", ")", "S)"}, "x S) S) ) ", "x S) S) ) ", "ROOT(S(x))"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    d_string_holder names, parse, flags, numbered;
    int_array* offsets = new_int_array(4);
    int_array* scratch = new_int_array(4);
    for (uint32_t i = 0; i < r.labels.size(); i++) {
      set_int_array(offsets, i, (int32_t)names.s->len);
      append_fast_d_string(names.s, r.labels[i]);
      append_char_d_string(names.s, '\0');
    }
    qlgrep_path p{names.s, offsets, (uint32_t)r.labels.size()};
    qlgrep_tree* t = new_tree_qlgrep();
    ASSERT_TRUE(describe_path_qlgrep(parse.s, t, p, flags.s, scratch));
    EXPECT_EQ(parse.text(), r.parse);
    number_brackets_qlgrep(numbered.s, parse.s->buf, parse.s->len, scratch);
    EXPECT_EQ(numbered.text(), r.numbered);
    EXPECT_EQ(tree_text(t), r.tree);
    free_tree_qlgrep(t, 0);
    free_array(offsets);
    free_array(scratch);
  }
}

TEST(Qlgrep, NumberedBrackets) {
  struct row {
    const char* text;
    const char* numbered;
  } const rows[] = {
      {"(A x (B y B) (C z C) A) ", "(A-1 x (B-2 y B-2) (C-3 z C-3) A-1) "},
      {"plain text", "plain text"},
      {"a) (b", "a) (b-1"},
      {"", ""},
  };
  for (const row& r : rows) {
    d_string_holder out;
    int_array* stack = new_int_array(2);
    number_brackets_qlgrep(out.s, r.text, strlen(r.text), stack);
    EXPECT_EQ(out.text(), r.numbered) << r.text;
    free_array(stack);
  }
}

// The file reader: what it refuses, how, and that a cut file never gives data.
TEST(Qlgrep, LoadRefusesBadFiles) {
  bundle b;
  make(b);
  std::vector<uint8_t> good = file_bytes(b, 2);
  auto with_word = [&](size_t k, uint32_t w) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; i++) bytes[4 * k + i] = (uint8_t)(w >> (8 * i));
    return bytes;
  };
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } const rows[] = {
      {"version 3", with_word(3, 3), "Unknown version"},
      {"version 0", with_word(3, 0), "Unknown version"},
      {"third word", with_word(2, 7), "Incorrect data type"},
      {"tag 7", with_word(1, 7), "Unknown file type in %s."},
      {"one word", {1, 0, 0, 0}, "Unknown file type in %s."},
      {"empty", {}, "Unknown file type in %s."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    capture_errors errors;
    temp_file f(r.bytes);
    EXPECT_EQ(load_qlgrep_data(f.path.c_str()), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    std::string expected = r.message;
    size_t at = expected.find("%s");
    if (at != std::string::npos) expected.replace(at, 2, f.path);
    EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, expected));
  }
  {
    capture_errors errors;
    EXPECT_EQ(load_qlgrep_data("/nonexistent/qlgrep.data"), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Unable to open /nonexistent/qlgrep.data.");
  }
  // Every cut of the file fails with a report; a matcher mark in a version 1
  // file is not read; the whole file loads.
  for (size_t n = 16; n < good.size(); n += 1 + n / 16) {
    capture_errors errors;
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    qlgrep_data* d = load_bytes(cut);
    EXPECT_EQ(d, nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
    free_qlgrep_data(d, 0);
  }
  capture_errors errors;
  qlgrep_data* d = load_bytes(good);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ref_count, 0u);
  EXPECT_EQ(d->classes, nullptr);
  EXPECT_EQ(written_back(d, 2), good);
  free_qlgrep_data(d, 0);
  EXPECT_TRUE(errors.empty());
}

// Accessors check the index against the last run's count.
TEST(Qlgrep, AccessorsOutOfRange) {
  capture_errors errors;
  bundle b;
  make(b);
  session s(file_bytes(b, 1));
  ASSERT_EQ(s.run(SENTENCE).size(), 2u);
  d_string_holder out;
  set_d_string(out.s, "kept");
  EXPECT_EQ(slot_fn<text_fn>(1496)(out.s, 2, s.results), 0u);
  EXPECT_EQ(out.text(), "kept");
  for (uint32_t slot : {1500u, 1501u, 1502u, 1503u}) EXPECT_EQ(slot_fn<span_fn>(slot)(2, s.results), ABSENT) << slot;
  EXPECT_EQ(slot_fn<letter_fn>(1509)(s.results, s.data, 2), ABSENT);
  // After a run without matches even index 0 is out of range.
  s.run("dog");
  EXPECT_EQ(slot_fn<text_fn>(1496)(out.s, 0, s.results), 0u);
  EXPECT_EQ(slot_fn<span_fn>(1501)(0, s.results), ABSENT);
}

TEST(Qlgrep, ContextSettingsAndWorkspace) {
  capture_errors errors;
  qlgrep_context* c = (qlgrep_context*)slot_fn<new_fn>(1480)();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->use_tagger, 0u);
  EXPECT_EQ(c->parse, 1u);
  EXPECT_EQ(c->numbered_brackets, 1u);
  EXPECT_EQ(c->longest_only, 1u);
  ASSERT_NE(c->extraction, nullptr);
  EXPECT_EQ(c->extraction->use_tags, 0u);
  EXPECT_EQ(c->extraction->option3, 0u);
  EXPECT_EQ(c->extraction->shortest_match, 1u);
  struct row {
    uint32_t slot;
    uint32_t* field;
  } const rows[] = {{1485, &c->setting6},  {1486, &c->setting16}, {1488, &c->setting8}, {1490, &c->setting9},
                    {1491, &c->setting12}, {1492, &c->setting11}, {1494, &c->parse},    {1495, &c->longest_only}};
  for (const row& r : rows) {
    slot_fn<set_fn>(r.slot)(c, 77);
    EXPECT_EQ(*r.field, 77u) << r.slot;
  }
  EXPECT_EQ(slot_fn<uint32_t (*)(qlgrep_context*)>(1483)(c), 77u);
  slot_fn<set_fn>(1489)(c, 5);
  EXPECT_EQ(c->parse, 5u);
  EXPECT_EQ(c->numbered_brackets, 5u);
  EXPECT_EQ(c->setting10, 5u);
  EXPECT_EQ(slot_fn<uint32_t (*)(qlgrep_context*)>(1484)(c), 0u);
  qx_context* x = slot_fn<qx_context* (*)(qlgrep_context*)>(1487)(c);
  EXPECT_EQ(x, c->extraction);
  EXPECT_EQ(x->option9, 1u);
  EXPECT_EQ(slot_fn<uint32_t (*)(qlgrep_context*)>(1484)(c), 1u);
  // Another owner's release leaves it; a shared context only loses a count.
  c->ref_count = 1;
  slot_fn<void (*)(qlgrep_context*, uint32_t)>(1493)(c, 9);
  EXPECT_EQ(c->ref_count, 1u);
  c->ref_count = 2;
  slot_fn<void (*)(qlgrep_context*, uint32_t)>(1493)(c, 0);
  EXPECT_EQ(c->ref_count, 1u);
  slot_fn<void (*)(qlgrep_context*, uint32_t)>(1493)(c, 0);

  // A context for own-bundle data is a plain one.
  bundle b;
  make(b);
  qlgrep_data* d = load_bytes(file_bytes(b, 1));
  ASSERT_NE(d, nullptr);
  c = slot_fn<qlgrep_context* (*)(qlgrep_data*)>(1510)(d);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->longest_only, 1u);
  EXPECT_EQ(c->extraction->shortest_match, 1u);
  free_qlgrep_context(c, 0);
  free_qlgrep_data(d, 0);

  // Slot 1497 reads the automaton pool of the workspace's word tagger workspace.
  qlgrep_workspace* w = (qlgrep_workspace*)slot_fn<new_fn>(1481)();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(slot_fn<fso_scratch_pool* (*)(qlgrep_workspace*)>(1497)(w), w->tagging->fsos);
  EXPECT_NE(w->tagging->fsos, nullptr);
  free_qlgrep_workspace(w, 0);
  EXPECT_TRUE(errors.empty());
}

// Dash gluing needs a gram tokenizer: a character-set tokenizer is reported
// and left as it was.
TEST(Qlgrep, GlueDashesOnACharacterSetTokenizer) {
  bundle b;
  make(b);
  qlgrep_data* d = load_bytes(file_bytes(b, 1));
  ASSERT_NE(d, nullptr);
  tokenizer_o* k = d->tagger->dic->tokenizer;
  std::vector<uint8_t> before = qlgrep_test::bytes_written([&](FILE* f) { write_body_tokenizer_o(k, f); });
  capture_errors errors;
  slot_fn<void (*)(qlgrep_data*)>(1511)(d);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, std::string("Dashes and HTML modification cannot be applied on "
                                                              "this type of tokenization")));
  EXPECT_EQ(qlgrep_test::bytes_written([&](FILE* f) { write_body_tokenizer_o(k, f); }), before);
  free_qlgrep_data(d, 0);
}

}  // namespace
