// The segmentation lattice: segments and paths of both fills, the merged
// fill's cuts, misordered analyses and the accessors.
#include "morphology/analyzers/seg_lattice.h"

#include <gtest/gtest.h>

#include "morphology/analyzers/mdic_o_test_util.h"
#include "morphology/analyzers/seg_analyzer.h"

namespace {

using namespace mdic_test;

// One segment as (surface, lemma, category).
struct segment {
  std::string surface, lemma, category;
  bool operator==(const segment&) const = default;
};
using segments = std::vector<segment>;

std::ostream& operator<<(std::ostream& o, const segment& s) {
  return o << "(" << s.surface << "," << s.lemma << "," << s.category << ")";
}

// A lattice of one kind, filled by its fill, freed at scope end.
struct lattice_holder {
  seg_lattice* l;
  explicit lattice_holder(bool merged) : l(merged ? new_merged_seg_lattice() : new_seg_lattice()) {}
  ~lattice_holder() { free_seg_lattice(l); }
  uint32_t fill(const std::string& word, seg_analyzer* a) {
    return l->kind == SEG_LATTICE_MERGED ? fill_merged_seg_lattice(l, word.c_str(), a)
                                         : fill_seg_lattice(l, word.c_str(), a);
  }
  segments of(uint32_t analysis) {
    segments out;
    d_string_holder surface;
    for (uint32_t s = 0; s < get_nb_segments_seg_lattice(l, analysis); s++) {
      get_surface_seg_lattice(surface.s, l, analysis, s);
      out.push_back({surface.text(), get_lemma_seg_lattice(nullptr, l, analysis, s),
                     get_category_seg_lattice(nullptr, l, analysis, s)});
    }
    return out;
  }
  std::string path(uint32_t p) {
    d_string_holder out;
    get_path_string_seg_lattice(out.s, l, p);
    return out.text();
  }
  std::string key(uint32_t a) {
    d_string_holder out;
    get_analysis_key_seg_lattice(out.s, l, a);
    return out.text();
  }
};

seg_analyzer* seg(const analyzer_holder& h) { return (seg_analyzer*)h.a; }

TEST(SegLattice, NounSuffixesJoinTheNoun) {
  seg_spec s;
  s.lexicon = {{"cat", 1}, {"s", 2}, {"x", 3}};
  s.readings = {{{"cat", "NN"}}, {{"s", "N_SUFF"}}, {{"", "N_SUFF"}}};
  s.morphotactics = {{"NN/N_SUFF/N_SUFF/", 1}};
  analyzer_holder h(seg_body(s));
  lattice_holder l(false);
  ASSERT_EQ(l.fill("catsx", seg(h)), 1u);
  EXPECT_EQ(l.of(0), (segments{{"catsx", "cat", "NN"}}));
  ASSERT_EQ(get_nb_paths_seg_lattice(l.l), 1u);
  EXPECT_EQ(get_nb_morphemes_seg_lattice(l.l, 0), 3u);
  // A morpheme without a pool lemma takes its surface bytes.
  EXPECT_EQ(l.path(0), "/cat/s/x/:/NN/N_SUFF/N_SUFF/");
  EXPECT_EQ(l.key(0), "catsx,cat:NN");
}

TEST(SegLattice, PathsWithTheSameSegmentsShareOneAnalysis) {
  // "ab" is a noun, or the noun "a" and a noun suffix: the segments agree.
  seg_spec s;
  s.lexicon = {{"a", 1}, {"b", 2}, {"ab", 3}, {"c", 4}};
  s.readings = {{{"a", "NN"}}, {{"b", "N_SUFF"}}, {{"a", "NN"}}, {{"c", "VV"}}};
  s.morphotactics = {{"NN/N_SUFF/VV/", 1}, {"NN/VV/", 1}};
  analyzer_holder h(seg_body(s));
  lattice_holder l(false);
  ASSERT_EQ(l.fill("abc", seg(h)), 1u);
  EXPECT_EQ(l.of(0), (segments{{"ab", "a", "NN"}, {"c", "c", "VV"}}));
  EXPECT_EQ(l.key(0), "ab,a:NN c,c:VV");
  ASSERT_EQ(get_nb_paths_seg_lattice(l.l), 2u);
  EXPECT_EQ(get_path_analysis_seg_lattice(l.l, 0), 0u);
  EXPECT_EQ(get_path_analysis_seg_lattice(l.l, 1), 0u);
  EXPECT_EQ(l.path(0), "/a/c/:/NN/VV/");
  EXPECT_EQ(l.path(1), "/a/b/c/:/NN/N_SUFF/VV/");
  // Refilling clears: a word without analyses leaves nothing behind.
  EXPECT_EQ(l.fill("zz", seg(h)), 0u);
  EXPECT_EQ(get_nb_paths_seg_lattice(l.l), 0u);
  EXPECT_EQ(get_nb_segments_seg_lattice(l.l, 0), 0u);
}

// Merged fill: the grammatical morpheme after the noun "ka".
TEST(SegLattice, GrammaticalMorphemesJoinOrStandAlone) {
  struct {
    const char* category;
    segments expected;
  } cases[] = {
      {"GAX", {{"ka", "ka", "NN"}, {"x", "x", "GAX"}}},
      {"GAC", {{"ka", "ka", "NN"}, {"x", "x", "GAC"}}},
      {"GAH.N", {{"ka", "ka", "NN"}, {"x", "x", "GAH.N"}}},
      {"GEN", {{"kax", "ka", "NN"}}},
      {"G", {{"kax", "ka", "NN"}}},
      {"XG", {{"ka", "ka", "NN"}, {"x", "x", "XG"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    seg_spec s;
    s.lexicon = {{"ka", 1}, {"x", 2}};
    s.readings = {{{"ka", "NN"}}, {{"x", c.category}}};
    s.morphotactics = {{std::string("NN/") + c.category + "/", 1}, {std::string(c.category) + "/", 1}};
    analyzer_holder h(seg_body(s));
    lattice_holder l(true);
    ASSERT_EQ(l.fill("kax", seg(h)), 1u);
    EXPECT_EQ(l.of(0), c.expected);
    // A first morpheme of a 'G' category has a segment of its own.
    ASSERT_EQ(l.fill("x", seg(h)), 1u);
    EXPECT_EQ(l.of(0), (segments{{"x", "x", c.category}}));
  }
}

// Merged fill: a morpheme without surface characters (read from the end of a
// replacement of the word's last byte) gets a span cut out of the segment
// before it where the lemmas show the seam.
TEST(SegLattice, MorphemesWithoutSurfaceCutTheirNeighbour) {
  struct {
    const char* name;
    const char* previous_lemma;
    const char* previous_category;
    const char* lemma;
    segments expected;
  } cases[] = {
      // The lemma "cd" occurs at 2; "a" ends at 1: nouns cut after their lemma, others before ours.
      {"noun before", "a", "NN", "cd", {{"a", "a", "NN"}, {"bcd", "cd", "EF"}}},
      {"verb before", "a", "VV", "cd", {{"ab", "a", "VV"}, {"cd", "cd", "EF"}}},
      // "abcd" ends at the word's end: the cut falls where "cd" begins.
      {"previous lemma to the end", "abcd", "NN", "cd", {{"ab", "abcd", "NN"}, {"cd", "cd", "EF"}}},
      // Our lemma is not in the word: the cut follows the previous lemma.
      {"lemma not in the word", "a", "NN", "zz", {{"a", "a", "NN"}, {"bcd", "zz", "EF"}}},
      // Neither lemma shows a seam: the morpheme adds no segment.
      {"no seam", "", "NN", "zz", {{"abcd", "abcd", "NN"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seg_spec s;
    s.rewrite = {{"d$", 1}};
    s.replacements = {{"dq"}};
    s.lexicon = {{"abcd", 1}, {"q", 2}};
    s.readings = {{{c.previous_lemma, c.previous_category}}, {{c.lemma, "EF"}}};
    s.morphotactics = {{std::string(c.previous_category) + "/EF/", 1}};
    analyzer_holder h(seg_body(s));
    lattice_holder l(true);
    ASSERT_EQ(l.fill("abcd", seg(h)), 1u);
    EXPECT_EQ(l.of(0), c.expected);
    EXPECT_EQ(get_nb_morphemes_seg_lattice(l.l, 0), 2u);
  }
}

TEST(SegLattice, FirstMorphemeWithoutSurfaceCutsNothing) {
  // "^" inserts "qx" before the word: "q" is a first morpheme without surface bytes.
  seg_spec s;
  s.rewrite = {{"^", 1}};
  s.replacements = {{"qx"}};
  s.lexicon = {{"q", 1}, {"xy", 2}};
  s.readings = {{{"Q", "EF"}}, {{"xy", "NN"}}};
  s.morphotactics = {{"EF/NN/", 1}};
  analyzer_holder h(seg_body(s));
  lattice_holder l(true);
  ASSERT_EQ(l.fill("y", seg(h)), 1u);
  EXPECT_EQ(l.of(0), (segments{{"y", "xy", "NN"}}));
  EXPECT_EQ(l.path(0), "/Q/xy/:/EF/NN/");
}

TEST(SegLattice, MisorderedAnalysesAreNotRecorded) {
  // "a" read from the replacement of the last byte ends the noun "a" at 3; the
  // empty morpheme after it finds "a" first at 0, so the noun's segment would
  // end at 1, before it starts and before the segment ahead of it.
  seg_spec s;
  s.rewrite = {{"a$", 1}};
  s.replacements = {{"aq"}};
  s.lexicon = {{"ab", 1}, {"a", 2}, {"q", 3}};
  s.readings = {{{"ab", "NN"}}, {{"a", "NN"}}, {{"zz", "EF"}}};
  s.morphotactics = {{"NN/NN/EF/", 1}};
  analyzer_holder h(seg_body(s));
  lattice_holder l(true);
  EXPECT_EQ(l.fill("aba", seg(h)), 0u);
  EXPECT_EQ(get_nb_paths_seg_lattice(l.l), 0u);

  // The order test itself, on segments added by hand.
  lattice_holder m(true);
  add_segment_seg_lattice(m.l, 0, "a", "X", 0, 2);
  add_segment_seg_lattice(m.l, 0, "b", "Y", 2, 4);
  EXPECT_EQ(is_misordered_seg_lattice(m.l, 0), 0u);
  add_segment_seg_lattice(m.l, 0, "c", "Z", 4, 3);
  EXPECT_EQ(is_misordered_seg_lattice(m.l, 0), 1u);
  add_segment_seg_lattice(m.l, 1, "a", "X", 1, 1);
  EXPECT_EQ(is_misordered_seg_lattice(m.l, 1), 0u);  // only a later segment counts as empty
  add_segment_seg_lattice(m.l, 1, "b", "Y", 2, 2);
  EXPECT_EQ(is_misordered_seg_lattice(m.l, 1), 1u);
}

TEST(SegLattice, AccessorsBeyondTheCounts) {
  seg_spec s;
  s.lexicon = {{"cat", 1}};
  s.readings = {{{"cat", "NN"}}};
  s.morphotactics = {{"NN/", 1}};
  analyzer_holder h(seg_body(s));
  lattice_holder l(false);
  ASSERT_EQ(l.fill("cat", seg(h)), 1u);
  d_string_holder out;
  set_d_string(out.s, "old");
  EXPECT_EQ(get_nb_segments_seg_lattice(l.l, 1), 0u);
  EXPECT_EQ(get_lemma_seg_lattice(out.s, l.l, 1, 0), nullptr);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(get_lemma_seg_lattice(nullptr, l.l, 0, 1), nullptr);
  EXPECT_EQ(get_category_seg_lattice(nullptr, l.l, 0, 1), nullptr);
  EXPECT_EQ(get_surface_seg_lattice(out.s, l.l, 0, 1), nullptr);
  EXPECT_EQ(get_nb_morphemes_seg_lattice(l.l, 1), 0u);
  EXPECT_EQ(get_path_lemma_seg_lattice(nullptr, l.l, 1, 0), nullptr);
  EXPECT_EQ(get_path_category_seg_lattice(nullptr, l.l, 0, 1), nullptr);
  EXPECT_EQ(get_path_analysis_seg_lattice(l.l, 1), 100000000u);
  EXPECT_EQ(get_analysis_key_seg_lattice(out.s, l.l, 1), nullptr);
  EXPECT_EQ(get_path_string_seg_lattice(out.s, l.l, 1), nullptr);
  // Within the counts the text ones copy into the output.
  EXPECT_STREQ(get_path_category_seg_lattice(out.s, l.l, 0, 0), "NN");
  EXPECT_EQ(out.text(), "NN");
  clear_seg_lattice(l.l);
  EXPECT_EQ(get_nb_paths_seg_lattice(l.l), 0u);
  EXPECT_EQ(get_lemma_seg_lattice(nullptr, l.l, 0, 0), nullptr);
}

}  // namespace
