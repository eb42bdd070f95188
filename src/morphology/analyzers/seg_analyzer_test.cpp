// Segmentation analyzers: the texts of each type, replacements and the
// morphotactic filter, over small byte automata.
#include "morphology/analyzers/seg_analyzer.h"

#include <gtest/gtest.h>

#include "morphology/analyzers/mdic_o_test_util.h"

namespace {

using namespace mdic_test;

// The analyses of word under each type word.
pairs analyses(seg_spec spec, uint32_t type, const std::string& word) {
  spec.type = type;
  analyzer_holder h(seg_body(spec));
  EXPECT_NE(h.a, nullptr);
  return h.a ? analyze(h.a, word) : pairs{};
}

seg_spec undo_spec() {
  seg_spec s;
  s.lexicon = {{"un", 1}, {"do", 2}};
  s.readings = {{{"un", "P"}}, {{"do", "V"}}};
  s.morphotactics = {{"P/V/", 1}};
  return s;
}

struct seg_case {
  const char* name;
  seg_spec spec;
  std::string word;
  pairs type0, type3, type5;  // type 6 gives what type 5 gives
};

std::vector<seg_case> cases() {
  std::vector<seg_case> out;
  out.push_back({"two morphemes", undo_spec(), "undo", {{"un/do", "P/V"}}, {{"/un/do/", "/P/V/"}},
                 {{"/un/do/", "/P/V/"}}});
  {
    seg_spec s;
    s.lexicon = {{"go", 1}};
    s.readings = {{{"", "V"}}};
    s.morphotactics = {{"V/", 1}};
    out.push_back({"empty lemma", s, "go", {{"", "V"}}, {{"/go/", "/V/"}}, {{"/go/", "/V/"}}});
  }
  {
    seg_spec s;
    s.lexicon = {{"ab", 1}};
    s.readings = {{{"a/b\\c", "N"}}};
    s.morphotactics = {{"N/", 1}};
    out.push_back({"escaped lemma", s, "ab", {{"a/b\\c", "N"}}, {{"/a\\/b\\\\c/", "/N/"}},
                   {{"/a\\/b\\\\c/", "/N/"}}});
  }
  {
    seg_spec s;
    s.lexicon = {{"the", 1}, {"cat", 2}, {"s", 3}};
    s.readings = {{{"the", "PF$def"}}, {{"cat", "N"}}, {{"s", "SF$pl"}}};
    s.morphotactics = {{"PF$def/N/SF$pl/", 1}};
    out.push_back({"feature markers", s, "thecats", {{"the/cat/s", "PF$def/N/SF$pl"}},
                   {{"/the/cat/s/", "/PF$def/N/SF$pl/"}}, {{"/cat/", "/N.def.pl/"}}});
    s.readings[0] = {{"the", "PF$"}};
    s.morphotactics = {{"PF$/N/SF$pl/", 1}};
    out.push_back({"prefix marker without feature", s, "thecats", {{"the/cat/s", "PF$/N/SF$pl"}},
                   {{"/the/cat/s/", "/PF$/N/SF$pl/"}}, {{"/cat/", "/N.pl/"}}});
  }
  {
    seg_spec s;
    s.lexicon = {{"ab", 1}};
    s.readings = {{{"ab", "N"}, {"ab", "N"}}};
    s.morphotactics = {{"N/", 1}};
    out.push_back({"duplicates", s, "ab", {{"ab", "N"}, {"ab", "N"}}, {{"/ab/", "/N/"}, {"/ab/", "/N/"}},
                   {{"/ab/", "/N/"}}});
  }
  {
    // The replacement "ab" for "x" split by a boundary counts in every type.
    seg_spec s;
    s.rewrite = {{"x", 1}};
    s.replacements = {{"ab"}};
    s.lexicon = {{"a", 1}, {"b", 2}};
    s.readings = {{{"a", "A"}}, {{"b", "B"}}};
    s.morphotactics = {{"A/B/", 1}};
    out.push_back({"replacement split by a boundary", s, "x", {{"a/b", "A/B"}}, {{"/a/b/", "/A/B/"}},
                   {{"/a/b/", "/A/B/"}}});
    // Read inside one morpheme: type 3 refuses it.
    seg_spec inside = s;
    inside.lexicon = {{"ab", 1}};
    inside.readings = {{{"ab", "W"}}};
    inside.morphotactics = {{"W/", 1}};
    out.push_back({"replacement inside one morpheme", inside, "x", {{"ab", "W"}}, {}, {{"/ab/", "/W/"}}});
    // Its only boundary right after its last byte: type 3 refuses it.
    seg_spec ending = s;
    ending.replacements = {{"a"}};
    out.push_back({"replacement ending at a boundary", ending, "xb", {{"a/b", "A/B"}}, {}, {{"/a/b/", "/A/B/"}}});
  }
  {
    // Q cannot be read; R is read but no '/' follows it.
    seg_spec s = undo_spec();
    s.readings = {{{"un", "P"}, {"un", "Q"}, {"un", "R"}}, {{"do", "V"}}};
    s.morphotactics = {{"P/V/", 1}, {"RX/", 1}};
    out.push_back({"unreadable categories", s, "undo", {{"un/do", "P/V"}}, {{"/un/do/", "/P/V/"}},
                   {{"/un/do/", "/P/V/"}}});
  }
  {
    // Anchored entries: "^x" rewrites the first byte, "y$" the last.
    seg_spec s;
    s.rewrite = {{"^x", 1}, {"y$", 2}};
    s.replacements = {{"a"}, {"b"}};
    s.lexicon = {{"am", 1}, {"b", 2}};
    s.readings = {{{"am", "A"}}, {{"b", "B"}}};
    s.morphotactics = {{"A/B/", 1}};
    // Type 0 reaches the boundary before "b" twice: before the replacement
    // starts and at its first byte, which type 3 forbids.
    out.push_back({"anchored rewrites", s, "xmy", {{"am/b", "A/B"}, {"am/b", "A/B"}}, {}, {{"/am/b/", "/A/B/"}}});
    out.push_back({"anchored rewrites elsewhere", s, "mxy", {}, {}, {}});
  }
  {
    // A rewrite of the anchors alone inserts text at the word's ends (once).
    seg_spec s;
    s.rewrite = {{"^", 1}, {"$", 2}};
    s.replacements = {{"re"}, {"s"}};
    s.lexicon = {{"redos", 1}};
    s.readings = {{{"redo", "V+s"}}};
    s.morphotactics = {{"V+s/", 1}};
    out.push_back({"insertions at both ends", s, "do", {{"redo", "V+s"}}, {}, {{"/redo/", "/V+s/"}}});
  }
  {
    seg_spec s = undo_spec();
    s.lexicon = {{"un", 1}, {"do", 7}};
    out.push_back({"lexicon value beyond the lists", s, "undo", {}, {}, {}});
    seg_spec r = undo_spec();
    r.rewrite = {{"o", 4}};
    r.replacements = {{"x"}};
    out.push_back({"rewrite value beyond the lists", r, "undo", {{"un/do", "P/V"}}, {{"/un/do/", "/P/V/"}},
                   {{"/un/do/", "/P/V/"}}});
    seg_spec none = undo_spec();
    none.has_morphotactics = false;
    out.push_back({"no morphotactic automaton", none, "undo", {}, {}, {}});
  }
  return out;
}

TEST(SegAnalyzer, TextsOfEachType) {
  capture_errors errors;
  for (const seg_case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(analyses(c.spec, 0, c.word), c.type0);
    EXPECT_EQ(analyses(c.spec, 3, c.word), c.type3);
    EXPECT_EQ(analyses(c.spec, 5, c.word), c.type5);
    EXPECT_EQ(analyses(c.spec, 6, c.word), c.type5);
  }
  EXPECT_TRUE(errors.empty());
}

// The morphotactic automaton below loops on "X/" and the lexicon accepts the
// empty string: empty morphemes may not follow one another, or the search
// would never end.
TEST(SegAnalyzer, EmptyMorphemesUnderCyclicMorphotacticsEnd) {
  fso_test::letters l;
  fsobject* morph = new_fso_from_alphs(1, &l.a, 1);
  fso_test::add_trans(morph, 0, 'X', 1);
  fso_test::add_trans(morph, 1, '/', 0);
  morph->setStateType(morph, 0, 1);
  seg_spec s;
  s.lexicon = {{"a", 1}};
  s.readings = {{{"e", "X"}}};
  s.morphotactic_fso = fso_bytes(morph);
  analyzer_holder h(seg_body(s));
  ASSERT_NE(h.a, nullptr);
  // The lexicon's initial state becomes terminal: the empty string is a morpheme.
  fsobject* lexicon = ((seg_analyzer*)h.a)->lexicon;
  lexicon->setStateType(lexicon, 0, 1);
  EXPECT_EQ(analyze(h.a, "a"), (pairs{{"e", "X"}, {"e/e", "X/X"}}));
}

TEST(SegAnalyzer, ReadingListsInOrderAndPathsDepthFirst) {
  // "ab" is one morpheme or two; both readings of "ab" come in list order.
  seg_spec s;
  s.lexicon = {{"a", 1}, {"b", 2}, {"ab", 3}};
  s.readings = {{{"a", "X"}}, {{"b", "Y"}}, {{"ab1", "Z"}, {"ab2", "Z"}}};
  s.morphotactics = {{"X/Y/", 1}, {"Z/", 1}};
  // The longer reading is reached first: the byte step is explored before the finished morpheme.
  EXPECT_EQ(analyses(s, 0, "ab"), (pairs{{"ab1", "Z"}, {"ab2", "Z"}, {"a/b", "X/Y"}}));
}

}  // namespace
