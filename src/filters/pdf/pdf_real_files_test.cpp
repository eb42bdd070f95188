// PDF files made by real tools (groff, ghostscript's ps2pdf, qpdf), read beside
// poppler's pdftotext: the words it finds, the reading order of two columns,
// and files whose cross-reference data is a stream.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "filters/pdf/pdf_to_text.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

bool have(const char* tool) { return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

bool have_tools() { return have("groff") && have("ps2pdf") && have("qpdf") && have("pdftotext"); }

std::string read_file(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  fclose(f);
  return s;
}

std::string convert(const std::string& pdf) {
  d_string_holder out(4);
  convert_pdf_to_text(out.s, pdf.data(), (uint32_t)pdf.size());
  return std::string(out.s->buf, out.s->len);
}

std::vector<std::string> split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The share of the oracle's words (as a bag) that the text holds.
double recall(const std::string& text, const std::string& oracle) {
  std::map<std::string, long> ours;
  for (const std::string& w : split(text)) ours[w]++;
  long found = 0, total = 0;
  for (const std::string& w : split(oracle)) {
    total++;
    if (ours[w]-- > 0) found++;
  }
  return total ? (double)found / total : 0;
}

// Runs a shell command in dir; true when it succeeds.
bool run(const scratch_dir& dir, const std::string& command) {
  return system(("cd " + dir.file("") + " && " + command + " 2>/dev/null").c_str()) == 0;
}

// roff source -> PDF with a classic cross-reference table.
std::string make_pdf(const scratch_dir& dir, const std::string& roff_command, const std::string& object_streams) {
  if (!run(dir, roff_command + " > doc.ps") || !run(dir, "ps2pdf doc.ps doc0.pdf") ||
      !run(dir, "qpdf --object-streams=" + object_streams + " doc0.pdf doc.pdf"))
    return "";
  return read_file(dir.file("doc.pdf"));
}

const char* const MAN_PAGE =
    ".TH SAMPLE 1 \"2026\" \"rvqb\" \"User Commands\"\n"
    ".SH NAME\nsample \\- turn documents into plain text for the index\n"
    ".SH SYNOPSIS\n.B sample\n[\\fIOPTION\\fR]... [\\fIFILE\\fR]...\n"
    ".SH DESCRIPTION\nThe filter reads every page of a document, follows the fonts that paint its words, "
    "and writes the lines back in reading order. Columns are kept apart, spaces between words come from the "
    "widths of the glyphs, and paragraphs end with line breaks.\n.PP\nWhen a file is damaged the filter keeps "
    "what it could read and goes on with the next page; nothing is reported to the caller.\n"
    ".TP\n.B \\-a, \\-\\-all\nread every stream, including those of hidden layers\n"
    ".TP\n.B \\-w, \\-\\-width=COLS\nwrap the output at COLS characters\n"
    ".SH EXIT STATUS\nZero when the text was written, one otherwise.\n.SH SEE ALSO\n.BR pdftotext (1)\n";

TEST(PdfRealFiles, ManPagesGiveTheWordsPdftotextFinds) {
  if (!have_tools()) GTEST_SKIP() << "groff, ghostscript, qpdf and poppler-utils are not installed";
  capture_errors quiet;
  testing::internal::CaptureStderr();
  scratch_dir dir;
  dir.write("sample.1", MAN_PAGE);
  std::vector<std::string> commands = {"groff -man -Tps sample.1"};
  if (FILE* f = fopen("/usr/share/man/man1/gzip.1.gz", "rb")) {
    fclose(f);
    commands.push_back("zcat /usr/share/man/man1/gzip.1.gz | groff -man -Tps");
  }
  for (const std::string& command : commands) {
    const std::string pdf = make_pdf(dir, command, "disable");
    ASSERT_FALSE(pdf.empty()) << command;
    ASSERT_TRUE(run(dir, "pdftotext doc.pdf oracle.txt"));
    const double r = recall(convert(pdf), read_file(dir.file("oracle.txt")));
    printf("word-bag recall against pdftotext (%s): %.4f\n", command.c_str(), r);
    // Below pdftotext's words: groff's "fi" ligature sits at code 140 of its own
    // encoding (read here as "OE"), and its hyphen at 173 (a soft hyphen).
    EXPECT_GE(r, 0.88) << command;
  }
  // Cross-reference streams and object streams are not read, and the filter says so.
  capture_errors errors;
  EXPECT_EQ(convert(make_pdf(dir, "groff -man -Tps sample.1", "generate")), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Cross-reference streams unsupported. No text read.")));
  testing::internal::GetCapturedStderr();
}

TEST(PdfRealFiles, TwoColumnsAreReadColumnByColumn) {
  if (!have_tools()) GTEST_SKIP() << "groff, ghostscript, qpdf and poppler-utils are not installed";
  capture_errors errors;
  testing::internal::CaptureStderr();
  scratch_dir dir;
  std::string ms = ".2C\n.PP\n";
  // More words than one column holds: the page has two full columns.
  for (int k = 1000; k < 1900; k++) ms += "w" + std::to_string(k) + (k % 12 == 11 ? "\n" : " ");
  ms += "\n";
  dir.write("cols.ms", ms);
  const std::string pdf = make_pdf(dir, "groff -ms -Tps cols.ms", "disable");
  ASSERT_FALSE(pdf.empty());
  // The numbered words come out in order: column one whole, then column two.
  std::vector<int> numbers;
  for (const std::string& w : split(convert(pdf)))
    if (w.size() == 5 && w[0] == 'w') numbers.push_back(atoi(w.c_str() + 1));
  ASSERT_GT(numbers.size(), 800u);
  int out_of_order = 0;
  for (size_t k = 1; k < numbers.size(); k++) out_of_order += numbers[k] < numbers[k - 1];
  EXPECT_EQ(out_of_order, 0);
  testing::internal::GetCapturedStderr();
}

}  // namespace
