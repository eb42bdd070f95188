/*
 * Checks the evaluator through its public calls. Listings are written to a scratch directory,
 * compared or rendered, and the output text is matched byte for byte. One helper runs a comparison
 * on a new evaluator and returns its scores and three lists as strings. A fixture holds two small
 * documents on disk, because the renderers open documents by the names found in the listing. An
 * error collector stands in each test, so reported errors can be counted or ruled out.
 */
#include "rules/workspace/lrt_evaluator.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "../../../tests/scratch_dir.h"
#include "../../../tests/test_support.h"

namespace {

struct compare_result {
  int32_t ok;
  std::string scores, matched, source_only, target_only;
};

// When source_path is given, source is not written, which lets a test name a listing that does not
// exist. The evaluator is new for each call, so counts never carry over from one table row to the
// next.
compare_result compare(const std::string& source, const std::string& target, const char* sc, const char* tc,
                       const char* source_path = nullptr) {
  scratch_dir dir;
  std::string s = source_path ? source_path : dir.write("s.lrt", source);
  std::string t = dir.write("t.lrt", target);
  lrt_evaluator* e = new_lrt_evaluator();
  compare_result r;
  r.ok = compare_lrt_evaluator(e, s.c_str(), sc, t.c_str(), tc);
  // One buffer serves the four texts because each formatter replaces its contents; each text is
  // copied into r before the next call.
  d_string_holder out;
  format_scores_lrt_evaluator(out.s, e);
  r.scores = out.text();
  format_lrt_span_list(out.s, e->matched);
  r.matched = out.text();
  format_lrt_span_list(out.s, e->source_only);
  r.source_only = out.text();
  format_lrt_span_list(out.s, e->target_only);
  r.target_only = out.text();
  // Freed only after the last format call, since the lists look up their document and concept
  // names in the evaluator's dictionary.
  free_lrt_evaluator(e);
  return r;
}

// Result lists follow document numbers, given by first appearance, then start. In "equal files" d
// is 0 and e is 1, so e:0-0 comes out after d:5-6 although it stands between the d lines in the
// file. A pair with equal spans but different texts counts once on each side and goes to both
// one-sided lists, hence 0/1 twice.
TEST(LrtEvaluator, ComparisonTable) {
  capture_errors errors;
  struct row {
    const char* name;
    const char* source;
    const char* target;
    const char* sc;
    const char* tc;
    const char* scores;
    const char* matched;
    const char* source_only;
    const char* target_only;
  } rows[] = {
      {"one of two found", "d:C:ab:1-2\nd:C:ef:5-6\n", "d:C:ef:5-6\n", "C", "C",
       "PRECISION:0.5000(1/2)\nRECALL:1.0000(1/1)\n", "d:C:ef:5-6\n", "d:C:ab:1-2\n", ""},
      {"equal files", "d:C:ab:1-2\ne:C:x:0-0\nd:C:ef:5-6\n", "d:C:ab:1-2\ne:C:x:0-0\nd:C:ef:5-6\n", "C", "C",
       "PRECISION:1.0000(3/3)\nRECALL:1.0000(3/3)\n", "d:C:ab:1-2\nd:C:ef:5-6\ne:C:x:0-0\n", "", ""},
      {"same span, other text", "d:C:abc:10-20\n", "d:C:abd:10-20\n", "C", "C",
       "PRECISION:0.0000(0/1)\nRECALL:0.0000(0/1)\n", "", "d:C:abc:10-20\n", "d:C:abd:10-20\n"},
      {"target without the concept", "d:C:ab:1-2\nd:C:ef:5-6\n", "d:D:ab:1-2\n", "C", "C",
       "PRECISION:0.0000(0/2)\nRECALL:0.0000(0/0)\n", "", "d:C:ab:1-2\nd:C:ef:5-6\n", ""},
      {"source runs out first", "d:C:ab:1-2\n", "d:C:ab:1-2\nd:C:x:8-9\nz:C:y:0-1\n", "C", "C",
       "PRECISION:1.0000(1/1)\nRECALL:0.3333(1/3)\n", "d:C:ab:1-2\n", "", "d:C:x:8-9\nz:C:y:0-1\n"},
      {"concept in neither file", "d:C:ab:1-2\n", "d:C:ab:1-2\n", "X", "X",
       "PRECISION:0.0000(0/0)\nRECALL:0.0000(0/0)\n", "", "", ""},
      {"two concept names", "d:Person:Ann:0-2\nd:Place:Rome:9-12\n", "d:PER:Ann:0-2\nd:PER:Bob:20-22\n", "Person",
       "PER", "PRECISION:1.0000(1/1)\nRECALL:0.5000(1/2)\n", "d:Person:Ann:0-2\n", "", "d:PER:Bob:20-22\n"},
      {"unsorted listing, other concepts between", "d:C:ef:5-6\nd:X:q:5-6\nd:C:ab:1-2\n", "d:C:ab:1-2\nd:C:ef:5-6\n",
       "C", "C", "PRECISION:1.0000(2/2)\nRECALL:1.0000(2/2)\n", "d:C:ab:1-2\nd:C:ef:5-6\n", "", ""},
      // Comments, blank lines and short lines are skipped; trailing blanks go;
      // leading and doubled separators make no empty fields.
      {"line forms", "# note\n\n:d::C:ab:1-2  \t\nd:C:short\nd:C:ef:bad\n", "d:C:ab:1-2\n", "C", "C",
       "PRECISION:1.0000(1/1)\nRECALL:1.0000(1/1)\n", "d:C:ab:1-2\n", "", ""},
      // A ':' inside the text shifts the fields: the span comes from the text.
      {"colon in the text", "d:C:10:30-31:1-2\nd:C:a:b:1-2\n", "d:C:10:30-31\n", "C", "C",
       "PRECISION:1.0000(1/1)\nRECALL:1.0000(1/1)\n", "d:C:10:30-31\n", "", ""},
  };
  for (const row& r : rows) {
    compare_result got = compare(r.source, r.target, r.sc, r.tc);
    EXPECT_EQ(got.ok, 1) << r.name;
    EXPECT_EQ(got.scores, r.scores) << r.name;
    EXPECT_EQ(got.matched, r.matched) << r.name;
    EXPECT_EQ(got.source_only, r.source_only) << r.name;
    EXPECT_EQ(got.target_only, r.target_only) << r.name;
  }
  // Skipped lines, such as the one whose span is "bad", must not be reported as errors.
  EXPECT_TRUE(errors.empty());
}

TEST(LrtEvaluator, UnopenableListingIsReportedNotFatal) {
  capture_errors errors;
  compare_result got = compare("", "d:C:ab:1-2\n", "C", "C", "/nonexistent/rvqb/source.lrt");
  EXPECT_EQ(got.ok, 0);
  // The target is read only after the source was read, so its entry is neither counted nor listed,
  // and both ratios are over 0.
  EXPECT_EQ(got.scores, "PRECISION:0.0000(0/0)\nRECALL:0.0000(0/0)\n");
  EXPECT_EQ(got.target_only, "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  // The collected text comes without the line feed that ends the reported format.
  EXPECT_EQ(errors[0].second, "can not open file: /nonexistent/rvqb/source.lrt");
}

TEST(LrtEvaluator, ScoresUseThePointWhateverTheLocale) {
  capture_errors errors;
  // Copied into a string because a later setlocale call may overwrite the returned text.
  std::string saved = setlocale(LC_NUMERIC, nullptr);
  // Platforms spell this locale differently. A failed setlocale changes nothing, so skipping needs
  // no restore.
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "de_DE.utf8")) GTEST_SKIP();
  compare_result got = compare("d:C:a:1-2\nd:C:b:5-6\n", "d:C:b:5-6\n", "C", "C");
  // Restored before the check, as the locale belongs to the whole process and would reach later
  // tests.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(got.scores, "PRECISION:0.5000(1/2)\nRECALL:1.0000(1/1)\n");
}

TEST(LrtEvaluator, SecondComparisonAddsToTheFirst) {
  capture_errors errors;
  scratch_dir dir;
  std::string s = dir.write("s.lrt", "d:C:ab:1-2\n");
  std::string t = dir.write("t.lrt", "d:C:ab:1-2\n");
  lrt_evaluator* e = new_lrt_evaluator();
  ASSERT_EQ(compare_lrt_evaluator(e, s.c_str(), "C", t.c_str(), "C"), 1);
  // Counts and lists add up over calls: one match of one entry becomes 2/2 on both sides.
  ASSERT_EQ(compare_lrt_evaluator(e, s.c_str(), "C", t.c_str(), "C"), 1);
  d_string_holder out;
  format_scores_lrt_evaluator(out.s, e);
  EXPECT_EQ(out.text(), "PRECISION:1.0000(2/2)\nRECALL:1.0000(2/2)\n");
  free_lrt_evaluator(e);
}

// A document of three lines and a listing over it.
struct rendered {
  scratch_dir dir;
  std::string doc, doc2, listing;
  // The first document has 27 bytes: lines start at 0, 11 and 23, and the last byte is 26. The
  // returned paths serve as the listing's document field, so they must hold no ':'. In byte order
  // "doc.txt" comes before "doc2.txt", which fixes the order of the rendered output.
  rendered() {
    doc = dir.write("doc.txt", "alpha beta\ngamma delta\nlast");
    doc2 = dir.write("doc2.txt", "xyz");
  }
  std::string context(const std::string& lines) {
    listing = dir.write("l.lrt", lines);
    d_string_holder out;
    format_context_lrt(out.s, listing.c_str());
    return out.text();
  }
  std::string xml(const std::string& lines) {
    listing = dir.write("l.lrt", lines);
    d_string_holder out;
    format_xml_diff_lrt(out.s, listing.c_str());
    return out.text();
  }
};

TEST(LrtRender, ContextListing) {
  capture_errors errors;
  rendered r;
  const std::string d = r.doc;
  // Sorted by document then start; first line, middle line, last line without a line feed.
  std::string got = r.context(d + ":W:last:23-26\n" + d + ":W:delta:17-21\n" + d + ":W:alpha:0-4\n");
  // For alpha, the bytes from 5 through the line feed at 10 follow the element, and the entry's
  // own line feed then leaves a blank line. For delta, the walk back from 17 stops at the line
  // feed at 10, so "gamma " is written first. The last line has no line feed to copy, so no blank
  // line follows it.
  EXPECT_EQ(got, "CONCEPT: " + d + ":W:alpha:0-4\nCONTEXT:  <W>alpha</W>  beta\n\n" +
                     "CONCEPT: " + d + ":W:delta:17-21\nCONTEXT: gamma  <W>delta</W> \n\n" +
                     "CONCEPT: " + d + ":W:last:23-26\nCONTEXT:  <W>last</W> \n");
  EXPECT_TRUE(errors.empty());
}

TEST(LrtRender, HostileSpansAreSkippedOrClamped) {
  capture_errors errors;
  rendered r;
  const std::string d = r.doc;
  // start past the document, start after end, a document that does not exist;
  // the last entry's end runs past the document and is clamped.
  std::string lines = d + ":W:x:4000000000-4000000001\n" + d + ":W:x:9-3\n" + r.dir.file("missing.txt") +
                      ":W:x:0-1\n" + d + ":W:tail:23-999999\n";
  // The CONCEPT line prints the end as listed, 999999; only the context uses the clamped end, 26.
  EXPECT_EQ(r.context(lines), "CONCEPT: " + d + ":W:tail:23-999999\nCONTEXT:  <W>tail</W> \n");
  // Skipped entries do not move the write position, so bytes 0 to 22 come out in one piece before
  // the element. The missing document sorts last: reaching it closes the open element, and no
  // second closing tag follows.
  EXPECT_EQ(r.xml(lines), "<doc file=\"" + d + "\">\nalpha beta\ngamma delta\n<W>tail</W></doc>\n\n");
  EXPECT_TRUE(errors.empty());
}

TEST(LrtRender, XmlDifferenceReport) {
  capture_errors errors;
  rendered r;
  const std::string d = r.doc, d2 = r.doc2;
  // Entries are sorted first, so alpha precedes beta. After alpha the next unwritten byte is 5,
  // and the single blank before 6 is copied between the elements.
  EXPECT_EQ(r.xml(d + ":W:beta:6-9\n" + d2 + ":X:y:1-1\n" + d + ":W:alpha:0-4\n"),
            "<doc file=\"" + d + "\">\n<W>alpha</W> <W>beta</W>\ngamma delta\nlast</doc>\n\n" + "<doc file=\"" + d2 +
                "\">\nx<X>y</X>z</doc>\n\n");
  // Overlapping spans leave nothing between their elements; the listing's text stands in the element.
  EXPECT_EQ(r.xml(d + ":A:ALPHA BETA:0-9\n" + d + ":B:beta:6-9\n"),
            "<doc file=\"" + d + "\">\n<A>ALPHA BETA</A><B>beta</B>\ngamma delta\nlast</doc>\n\n");
  // A match that ends at byte 0 keeps the rest of its document.
  EXPECT_EQ(r.xml(d2 + ":X:x:0-0\n"), "<doc file=\"" + d2 + "\">\n<X>x</X>yz</doc>\n\n");
  // A document that cannot be opened between two others leaves no stray closing tag.
  EXPECT_EQ(r.xml(d + ":W:alpha:0-4\n" + r.dir.file("doc1-missing") + ":W:q:0-0\n" + d2 + ":X:y:1-1\n"),
            "<doc file=\"" + d + "\">\n<W>alpha</W> beta\ngamma delta\nlast</doc>\n\n<doc file=\"" + d2 +
                "\">\nx<X>y</X>z</doc>\n\n");
  // With no element ever opened, the report still ends with one closing tag.
  EXPECT_EQ(r.xml(""), "</doc>\n\n");
  EXPECT_TRUE(errors.empty());
}

TEST(LrtRender, UnopenableListing) {
  capture_errors errors;
  d_string_holder out;
  format_context_lrt(out.s, "/nonexistent/rvqb/l.lrt");
  EXPECT_EQ(out.text(), "<Error>Can not open /nonexistent/rvqb/l.lrt</Error>\n");
  format_xml_diff_lrt(out.s, "/nonexistent/rvqb/l.lrt");
  EXPECT_EQ(out.text(), "<Error>Can not open /nonexistent/rvqb/l.lrt</Error>\n");
  // The renderers put the failure into the output text and report nothing, unlike the comparison.
  EXPECT_TRUE(errors.empty());
}

}  // namespace
