// The PDF filter end to end: structure of the file, pages, fonts, strings,
// the content-stream operators and the text layout, over small files written
// by tests/pdf_fixture.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_fixture.h"
#include "filters/pdf/pdf_document.h"
#include "filters/pdf/pdf_interpreter.h"
#include "filters/pdf/pdf_layout.h"
#include "filters/pdf/pdf_page.h"
#include "filters/pdf/pdf_to_text.h"
#include "base/array/double_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "test_support.h"

namespace {

using pdf_fixture::file;
using pdf_fixture::page;
using pdf_fixture::stream;

std::string text_of(const std::string& pdf, uint32_t* result = nullptr) {
  d_string_holder out(4);
  const uint32_t n = convert_pdf_to_text(out.s, pdf.data(), (uint32_t)pdf.size());
  if (result) *result = n;
  EXPECT_EQ(n, out.s->len);
  return std::string(out.s->buf, out.s->len);
}

// Text with runs of white space made one space, ends trimmed.
std::string words(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool white = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (white) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

const char* const HELLO = "BT /F1 12 Tf 72 700 Td (Hello PDF world) Tj ET";

TEST(PdfDocument, ClassicAndShiftedFilesGiveTheirText) {
  capture_errors errors;
  uint32_t n = 0;
  EXPECT_EQ(words(text_of(page(HELLO), &n)), "Hello PDF world");
  EXPECT_GT(n, 0u);
  // "startxref" 7 bytes after the real table: every offset takes the same correction.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream(HELLO)};
  pdf_fixture::options shifted;
  shifted.startxref_shift = 7;
  std::string pdf = file(objects, shifted);
  // Shift the objects too, as a file with 7 bytes inserted before its body would be.
  pdf.insert(9, "%%abcd\n");
  EXPECT_EQ(words(text_of(pdf)), "Hello PDF world");
  EXPECT_TRUE(errors.empty());
}

TEST(PdfDocument, FilesThatAreNotReadGiveNothing) {
  capture_errors errors;
  pdf_fixture::options no_eof;
  no_eof.eof = false;
  pdf_fixture::options two;
  two.header = "%PDF-2.0\n";
  const std::string cases[] = {"%PDF-1.", std::string(page(HELLO)).substr(0, 7), file({}, two),
                               file({"<< /Pages 2 0 R >>"}, no_eof), "%PDF-1.4\n%%EOF\n", ""};
  for (const std::string& pdf : cases) {
    uint32_t n = 7;
    errors.clear();
    EXPECT_EQ(text_of(pdf, &n), "") << pdf;
    EXPECT_EQ(n, 0u);
    // Each says why, once.
    ASSERT_EQ(errors.size(), 1u) << pdf;
    EXPECT_NE(errors[0].second.find("No text read."), std::string::npos) << errors[0].second;
  }
}

// What the filter does not read is said, once per kind, as a warning; a file
// read whole says nothing.
TEST(PdfDocument, WhatIsNotReadIsSaid) {
  capture_errors errors;
  pdf_fixture::options encrypted;
  encrypted.trailer_extra = " /Encrypt 9 0 R";
  pdf_fixture::options hybrid;
  hybrid.trailer_extra = " /XRefStm 999";
  // The same page whose catalog lives in an object stream: the table lists no body for it.
  std::string in_object_stream = file({"<< /Type /ObjStm /N 1 /First 4 >>"}, hybrid);
  // A cross-reference stream where "startxref" points.
  std::string xref_stream = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t at = xref_stream.size();
  xref_stream += "2 0 obj\n<< /Type /XRef /Size 3 /W [1 2 1] /Root 1 0 R /Length 0 >>\nstream\n\nendstream\nendobj\n"
                 "startxref\n" + std::to_string(at) + "\n%%EOF\n";
  const std::string unknown_filter =
      pdf_fixture::pages({HELLO, "BT (Hidden) Tj ET"}, "/Helvetica", " /Filter /JBIG2Decode");
  const struct {
    std::string pdf;
    std::vector<std::string> said;
  } cases[] = {
      {"not a PDF", {"Not a PDF 1.x file. No text read."}},
      {xref_stream, {"Cross-reference streams unsupported. No text read."}},
      {"%PDF-1.4\nno table\n%%EOF\n", {"No cross-reference table found. No text read."}},
      {pdf_fixture::file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
                          "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream(HELLO)},
                         encrypted),
       {"Encrypted files unsupported. No text read."}},
      {in_object_stream, {"Object streams unsupported. No text read."}},
      {file({"<< /Type /Catalog >>"}), {"No page tree found. No text read."}},
      {unknown_filter, {"Unknown filter type (6): /JBIG2Decode", "No text found in the PDF pages. No text read."}},
      {file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
             "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
             stream("BT /F1 12 Tf 72 700 Td [<0041> 10 <0042>] TJ ET"),
             "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H >>"}),
       // Its codes are never taken for characters: nothing readable is left.
       {"Text of font X not read: a composite (Type0) font: its two-byte codes are not read.",
        "Composite type0 fonts unsupported. Results will be sub-optimal.",
        "No text found in the PDF pages. No text read."}},
      {page("0 0 m 10 10 l S"), {"No text found in the PDF pages. No text read."}},
      {page(HELLO), {}},
  };
  for (const auto& c : cases) {
    errors.clear();
    text_of(c.pdf);
    std::vector<std::string> said;
    for (size_t k = 0; k < errors.size(); k++) {
      EXPECT_EQ(errors[k].first, 1u);
      said.push_back(errors[k].second);
    }
    EXPECT_EQ(said, c.said) << c.pdf.substr(0, 200);
  }
}

// A page of two fonts, /F1 (object 5) and /F2 (object 6), and object 7 for an encoding.
std::string two_fonts(const std::string& content, const std::string& f1, const std::string& f2,
                      const std::string& seven = "<< >>") {
  return file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>",
               stream(content), f1, f2, seven});
}

// A simple font's /Differences give its codes their characters: ligatures
// become their letters, so no word is split around them; quotes, dashes and
// accented letters come out as themselves.
TEST(PdfDocument, DifferencesGiveCodesTheirCharacters) {
  capture_errors errors;
  const std::string inline_differences =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding /BaseEncoding "
      "/WinAnsiEncoding /Differences [ 2 /fi /fl 5 /ff /ffi /ffl 173 /endash ] >> >>";
  const std::string referred = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRomNo9L-Regu /Encoding 7 0 R >>";
  const std::string encoding =
      "<< /Type /Encoding /Differences [ 128 /quoteright /quotedblleft /quotedblright /emdash /eacute /Lslash "
      "/uni0436 /f_f_i /a.sc /g123 /afii10017 /E#20acute /u1F600 ] >>";
  const std::string pdf = two_fonts(
      "BT /F1 12 Tf 72 700 Td (\\002nd \\003ow e\\005ort \\006x \\007e 1\\2552) Tj ET "
      "BT /F2 12 Tf 72 680 Td (it\\200s \\201q\\202 a\\203b caf\\204 \\205\\363d\\206 o\\207ce \\210 "
      "\\211 \\212 \\213 \\214) Tj ET",
      inline_differences, referred, encoding);
  EXPECT_EQ(words(text_of(pdf)),
            "find flow effort ffix ffle 1\xE2\x80\x93" "2 "
            "it\xE2\x80\x99s \xE2\x80\x9Cq\xE2\x80\x9D a\xE2\x80\x94" "b caf\xC3\xA9 \xC5\x81\xC3\xB3" "d\xD0\xB6 "
            "office a \xD0\x90");
  // The glyph numbered g123, the name with a space in it and the character
  // beyond 16 bits have none: they are left out and the font is named.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second,
            "Codes without a character in font NimbusRomNo9L-Regu not read (control codes, unknown glyph names).");
}

// A page without resources of its own takes its fonts from the page tree, and
// a standard font that its /Differences re-encode is measured by the widths
// it lists: the ligature fills its place and the word stays whole.
TEST(PdfDocument, InheritedReEncodedFontKeepsWordsWhole) {
  capture_errors errors;
  std::string widths;
  for (int c = 0; c < 256; c++) widths += c == 5 ? "600 " : "500 ";
  const std::string pdf = file(
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> >> >>",
       "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
       stream("BT /F1 12 Tf 72 700 Td (sta\\005) Tj 25.2 0 Td (ing) Tj ET"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /FirstChar 0 /LastChar 255 /Widths [" + widths +
           "] /Encoding 6 0 R >>",
       "<< /Type /Encoding /Differences [5 /ff] >>"});
  EXPECT_EQ(words(text_of(pdf)), "staffing");
  EXPECT_TRUE(errors.empty());
}

// Codes that no table turns into characters (glyph numbers of a TrueType font
// without an encoding, two-byte codes, control codes) are never text; each
// font is named once, and a file with nothing else gives no text.
TEST(PdfDocument, CodesWithoutCharactersAreNeverText) {
  capture_errors errors;
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const std::string subset =
      "<< /Type /Font /Subtype /TrueType /BaseFont /BAAAAA+LiberationSerif /FirstChar 0 /LastChar 5 "
      "/Widths [365 500 443 277 500 250] /ToUnicode 7 0 R >>";
  const char* const TRUETYPE =
      "Text of font BAAAAA+LiberationSerif not read: a TrueType font without an encoding: its codes are glyph "
      "numbers its writer chose.";
  const char* const TRUETYPE_KIND = "TrueType fonts without an encoding unsupported. Results will be sub-optimal.";
  const struct {
    std::string pdf;
    std::string text;
    std::vector<std::string> said;
  } cases[] = {
      {two_fonts("BT /F2 12 Tf 72 700 Td [<0102030405>] TJ 0 -14 Td [<03> 20 <01>] TJ ET", helvetica, subset),
       "",
       {TRUETYPE, TRUETYPE_KIND, "No text found in the PDF pages. No text read."}},
      {two_fonts("BT /F1 12 Tf 72 700 Td (Kept words) Tj /F2 12 Tf 0 -14 Td [<0102030405>] TJ ET", helvetica, subset),
       "Kept words",
       {TRUETYPE, TRUETYPE_KIND}},
      {two_fonts("BT /F1 12 Tf 72 700 Td (tab\\011and\\001bell\\177) Tj ET", helvetica, helvetica),
       "tabandbell",
       {"Codes without a character in font Helvetica not read (control codes, unknown glyph names)."}},
  };
  for (const auto& c : cases) {
    errors.clear();
    uint32_t n = 7;
    EXPECT_EQ(words(text_of(c.pdf, &n)), c.text);
    EXPECT_EQ(n == 0, c.text.empty());
    std::vector<std::string> said;
    for (size_t k = 0; k < errors.size(); k++) said.push_back(errors[k].second);
    EXPECT_EQ(said, c.said) << c.text;
  }
}

// Text set a quarter or half turn round (a landscape listing) keeps every
// line, in reading order, with its word spaces.
TEST(PdfDocument, RotatedLinesKeepTheirOrder) {
  const struct {
    const char* matrix;
    double x[3], y[3];
  } cases[] = {
      {"0 1 -1 0", {100, 114, 128}, {72, 72, 72}},   // reading upwards, lines to the right
      {"0 -1 1 0", {500, 486, 472}, {700, 700, 700}},  // reading downwards, lines to the left
      {"-1 0 0 -1", {500, 500, 500}, {100, 114, 128}}, // upside down
      {"1 0 0 1", {72, 72, 72}, {700, 686, 672}},
  };
  const char* const LINES[3][2] = {{"alpha", "beta"}, {"gamma", "delta"}, {"kappa", "omega"}};
  for (const auto& c : cases) {
    std::string content = "BT /F1 12 Tf ";
    // Shown last line first: only the geometry gives the order.
    for (int k = 2; k >= 0; k--)
      content += std::string(c.matrix) + " " + std::to_string(c.x[k]) + " " + std::to_string(c.y[k]) + " Tm (" +
                 LINES[k][0] + ") Tj 45 0 Td (" + LINES[k][1] + ") Tj ";
    content += "ET";
    EXPECT_EQ(words(text_of(page(content))), "alpha beta gamma delta kappa omega") << c.matrix;
  }
}

TEST(PdfDocument, IncrementalUpdateUsesNewestRootAndOlderObjects) {
  std::string pdf = page("BT /F1 12 Tf 72 700 Td (Old) Tj ET");
  const size_t old_xref = pdf.find("xref\n0 ");
  std::vector<size_t> at;
  const std::string added[] = {
      "<< /Type /Pages /Kids [21 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 20 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents [23 0 R 4 0 R] >>",
      "<< /Type /Catalog /Pages 20 0 R >>", stream("BT /F1 12 Tf 72 720 Td (New) Tj ET")};
  for (int k = 0; k < 4; k++) {
    at.push_back(pdf.size());
    pdf += std::to_string(20 + k) + " 0 obj\n" + added[k] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n20 4\n";
  for (size_t a : at) {
    char entry[24];
    snprintf(entry, sizeof entry, "%010zu 00000 n \n", a);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size 24 /Root 22 0 R /Prev " + std::to_string(old_xref) + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  // The newest root's page shows its own stream, then the one only the older section lists.
  EXPECT_EQ(words(text_of(pdf)), "New Old");
}

TEST(PdfDocument, SecondSubsectionIsNotRead) {
  std::vector<size_t> at;
  std::string pdf = file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
                          "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream(HELLO)},
                         {}, &at);
  // Move object 4 into a subsection of its own.
  const size_t table = pdf.find("xref\n0 5\n");
  const size_t entry4 = pdf.find('\n', pdf.find("\n", table + 9 + 20 * 3) + 1);
  (void)entry4;
  std::string rebuilt = pdf.substr(0, table) + "xref\n0 4\n";
  size_t line = table + 9;
  for (int k = 0; k < 4; k++, line += 20) rebuilt += pdf.substr(line, 20);
  rebuilt += "4 1\n" + pdf.substr(line, 20) + pdf.substr(line + 20);
  testing::internal::CaptureStderr();
  EXPECT_EQ(text_of(rebuilt), "");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error getting page content stream 4\n"), std::string::npos);
}

TEST(PdfDocument, PageTreeShapes) {
  // The kids come from /Kids, whatever arrays stand before it; a kids array
  // may be an object of its own.
  EXPECT_EQ(words(text_of(file({"<< /Type /Catalog /Pages 2 0 R >>",
                                "<< /Type /Pages /MediaBox [0 0 612 792] /Kids [3 0 R] >>",
                                "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream(HELLO)}))),
            "Hello PDF world");
  EXPECT_EQ(words(text_of(file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 5 0 R >>",
                                "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream(HELLO), "[3 0 R]"}))),
            "Hello PDF world");
  // A page with content and no /Parent gives nothing; the next page still does.
  testing::internal::CaptureStderr();
  EXPECT_EQ(words(text_of(file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] >>",
                                "<< /Type /Page /Contents 4 0 R >>", stream("BT (lost) Tj ET"),
                                "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>", stream("BT (kept) Tj ET")}))),
            "kept");
  testing::internal::GetCapturedStderr();
  // A cycle in the tree, and a node that lists itself: every page once.
  EXPECT_EQ(words(text_of(file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R 5 0 R] >>",
                                "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream("BT (one) Tj ET"),
                                "<< /Type /Pages /Kids [2 0 R 3 0 R 5 0 R] >>"}))),
            "one");
}

TEST(PdfDocument, HostileStructureGivesPartialOrEmptyText) {
  const std::string good = page(HELLO);
  // /Prev pointing at the section itself, and at a position outside the file.
  for (const std::string& prev : {std::string("/Prev ") + std::to_string(good.find("xref\n0 ")), std::string("/Prev 999999")}) {
    std::string pdf = good;
    pdf.insert(pdf.find(" >>\nstartxref"), " " + prev);
    EXPECT_EQ(words(text_of(pdf)), "Hello PDF world") << prev;
  }
  // Offsets past the end of the file.
  std::string pdf = good;
  const size_t table = pdf.find("xref\n0 ") + 9 + 20;
  for (int k = 0; k < 5; k++) pdf.replace(table + k * 20, 10, "9999999999");
  EXPECT_EQ(text_of(pdf), "");
  // A huge /Length is bounded by the file.
  testing::internal::CaptureStderr();
  EXPECT_EQ(words(text_of(page(std::string(HELLO)).replace(0, 0, ""))), "Hello PDF world");
  std::string huge = page(HELLO);
  huge.replace(huge.find("/Length ") + 8, 2, "4000000000");
  text_of(huge);
  testing::internal::GetCapturedStderr();
}

TEST(PdfDocument, EveryCutOfAFileEndsCleanly) {
  const std::string pdf = pdf_fixture::pages({HELLO, "BT /F1 10 Tf 0 0 Td [(A) -500 (B)] TJ ET"});
  testing::internal::CaptureStderr();
  for (size_t n = 0; n <= pdf.size(); n++) {
    d_string_holder out(4);
    const uint32_t got = convert_pdf_to_text(out.s, pdf.data(), (uint32_t)n);
    EXPECT_EQ(got, out.s->len);
  }
  testing::internal::GetCapturedStderr();
}

// ---- fonts and strings

struct open_document {
  explicit open_document(const std::string& pdf) : d(new_pdf_document(pdf.data(), (uint32_t)pdf.size())) {
    int32_t correction;
    const int64_t x = find_xref_pdf_document(d->bytes->buf, d->length, &correction);
    d->correction = correction;
    if (x >= 0) read_xref_pdf_document(d, (uint32_t)x);
  }
  ~open_document() {
    free_pdf_font_set(fonts);
    free_pdf_document(d);
  }
  pdf_font* load(uint32_t number) {
    EXPECT_TRUE(load_font_pdf_font_set(fonts, d, number));
    return fonts->count ? (pdf_font*)fonts->fonts->items[fonts->count - 1] : nullptr;
  }
  pdf_document* d;
  pdf_font_set* fonts = new_pdf_font_set();
};

TEST(PdfFonts, WidthsFromStandardFontsAndTables) {
  EXPECT_EQ(find_standard_font_pdf("/Helvetica-Oblique", 18), 5u);
  EXPECT_EQ(find_standard_font_pdf("/Times-BoldItalic", 17), 10u);
  EXPECT_EQ(find_standard_font_pdf("/Arial", 6), 0u);
  std::string widths95;
  for (int k = 0; k < 95; k++) widths95 += std::to_string(300 + k) + " ";
  open_document doc(file({
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique /FirstChar 32 /LastChar 32 /Widths [999] >>",
      "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126 /MissingWidth 250 /Widths [" +
          widths95 + "] >>",
      "<< /Type /Font /Subtype /TrueType /FirstChar 65 /LastChar 67 /Widths 4 0 R >>",
      "[ 500.5 700 ]",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /X >>",
  }));
  const double* helvetica = doc.load(1)->widths->items;
  EXPECT_DOUBLE_EQ(helvetica['a'], 0.556);  // Helvetica, not the oblique's /Widths
  EXPECT_DOUBLE_EQ(helvetica[' '], 0.278);
  const double* truetype = doc.load(2)->widths->items;
  EXPECT_DOUBLE_EQ(truetype[32], 0.3);
  EXPECT_DOUBLE_EQ(truetype[126], 0.394);
  EXPECT_DOUBLE_EQ(truetype[31], 0.25);
  EXPECT_DOUBLE_EQ(truetype[127], 0.25);
  const double* referenced = doc.load(3)->widths->items;  // "500.5" is one width
  EXPECT_DOUBLE_EQ(referenced['A'], 0.5005);
  EXPECT_DOUBLE_EQ(referenced['B'], 0.7);
  EXPECT_DOUBLE_EQ(referenced['C'], 0.0);
  const double* courier = doc.load(5)->widths->items;
  for (int c = 32; c <= 126; c++) EXPECT_DOUBLE_EQ(courier[c], 0.6) << c;
  EXPECT_DOUBLE_EQ(doc.load(6)->widths->items[' '], 0.25);
  EXPECT_EQ(doc.d->problems, 0u);
  pdf_font* composite = doc.load(7);
  EXPECT_EQ(doc.d->problems, PDF_COMPOSITE_FONT);  // reported when the conversion ends
  EXPECT_DOUBLE_EQ(composite->widths->items[' '], 0.25);
}

std::vector<uint32_t> codes_of(const std::string& s, uint32_t fallback = 1) {
  d_ustring* out = new_d_ustring(4);
  // A code left behind by an earlier string must not survive.
  decode_string_pdf(out, "(zzzzzzzzzzzzzzzz)", 18, 0);
  const uint32_t n = decode_string_pdf(out, s.data(), (uint32_t)s.size(), fallback);
  std::vector<uint32_t> codes(out->units, out->units + out->length);
  EXPECT_LE(n, codes.size()) << s;
  free_d_ustring(out);
  return codes;
}

TEST(PdfFonts, StringsDecodeToCodes) {
  using v = std::vector<uint32_t>;
  const struct {
    std::string in;
    v codes;
  } cases[] = {
      {"<414>", {65, 64}},
      {"<48656c6C6F>", {'H', 'e', 'l', 'l', 'o'}},
      {"<>", {}},
      {"(a\\\\b)", {'a', '\\', 'b'}},
      {"(a\\\\)", {'a', '\\'}},
      {"(ab\\)", {'a', 'b'}},  // a lone backslash before the closing parenthesis is dropped
      {"(\\101)", {65}},
      {"(x\\qy)", {'x', 'q', 'y'}},
      {"(\\(\\)\\n\\t)", {40, 41, 10, 9}},
      {std::string("(\x96)"), {'-'}},
      {std::string("(\xA9)"), {'(', 'C', ')'}},
      {"(\\226)", {150}},
      {std::string("(\xFE\xFF\x00H\x00i)", 8), {'H', 'i'}},
      {std::string("(\xFE\xFF\x00\x1B\x00x\x00\x1B\x00K)", 12), {'K'}},
  };
  for (const auto& c : cases) EXPECT_EQ(codes_of(c.in), c.codes) << c.in;
}

// ---- the interpreter's state

struct interpreted {
  explicit interpreted(const std::string& content) {
    context.page = new_pdf_page();
    context.fonts = new_pdf_font_set();
    interpret_content_pdf_page(nullptr, &context, writer, content.data(), content.size());
  }
  ~interpreted() {
    free_pdf_text_state(context.text);
    free_pdf_page(context.page);
    free_pdf_font_set(context.fonts);
    free_pdf_text_writer(writer);
  }
  pdf_graphics_state* g() { return context.text->graphics; }
  std::string text() { return std::string(sink.s->buf, sink.s->len); }
  d_string_holder sink{16};
  pdf_text_writer* writer = new_pdf_text_writer(sink.s);
  pdf_page_context context = {};
};

TEST(PdfInterpreter, TextStateOperators) {
  interpreted tf("BT /F1 0.5 Tf");
  EXPECT_EQ(tf.g()->font_size, 12);
  EXPECT_STREQ(tf.g()->font_name->buf, "/F1");
  interpreted tf2("BT /F2 9 Tf 2 Tc 80 Tz 1.5 Ts");
  EXPECT_EQ(tf2.g()->font_size, 9);
  EXPECT_EQ(tf2.g()->char_spacing, 2);
  EXPECT_EQ(tf2.g()->scaling, 80);
  EXPECT_EQ(tf2.g()->rise, 1.5);
  interpreted tl("BT 14 TL T*");
  EXPECT_EQ(tl.g()->text_matrix.f, -14);
  interpreted td("BT 0 -14 TD T*");
  EXPECT_EQ(td.g()->leading, 14);
  EXPECT_EQ(td.g()->text_matrix.f, -28);
  interpreted tm("BT 2 0 0 2 10 20 Tm 5 5 Td");
  EXPECT_EQ(tm.g()->text_matrix.e, 20);
  EXPECT_EQ(tm.g()->text_matrix.f, 30);
  // cm before BT is undone by BT unless a q saved it.
  interpreted plain("1 0 0 1 50 60 cm BT");
  EXPECT_EQ(plain.g()->depth, 1u);
  EXPECT_EQ(plain.g()->stack[0].e, 0);
  interpreted saved("q 1 0 0 1 50 60 cm BT");
  EXPECT_EQ(saved.g()->depth, 2u);
  EXPECT_EQ(saved.g()->stack[1].e, 50);
  EXPECT_EQ(saved.g()->stack[1].f, 60);
  // Deep save stacks and unbalanced restores.
  std::string deep;
  for (int k = 0; k < 10000; k++) deep += "q ";
  std::string pops;
  for (int k = 0; k < 20000; k++) pops += " Q";
  interpreted nested(deep + "BT (deep) Tj ET" + pops);
  EXPECT_EQ(words(nested.text()), "deep");
  EXPECT_EQ(nested.g()->depth, 1u);
  interpreted nested2(deep + "BT (deep) Tj ET");
  EXPECT_EQ(nested2.g()->depth, 10001u);
  EXPECT_EQ(words(nested2.text()), "deep");
}

// ---- text shown and laid out

std::string laid_out(const std::string& content) {
  interpreted run(content);
  return run.text();
}

TEST(PdfLayout, ShowingOperatorsAndStrings) {
  testing::internal::CaptureStderr();
  const struct {
    const char* content;
    const char* words;
  } cases[] = {
      {"BT /F1 12 Tf 72 700 Td (a\\)b) Tj ET", "a)b"},
      {"BT /F1 12 Tf 72 700 Td (a(b)c) Tj ET", "a(b)c"},
      {"BT /F1 12 Tf 72 700 Td <414243> Tj ET", ""},
      {"BT /F1 12 Tf 72 700 Td [<414243>] TJ ET", "ABC"},
      {"BT /F1 12 Tf 72 700 Td [(a>b)] TJ ET", "a>b"},
      {"BT /F1 12 Tf 72 700 Td [(a\\\\) -3000 <4243>] TJ ET", "a\\ BC"},
      {"BT /F1 12 Tf 72 700 Td (C:\\\\) Tj 0 -14 Td (after) Tj ET", "C:\\ after"},
      {"BT /F1 12 Tf 72 700 Td (ab\\000cd) Tj ET", "ab"},
      {"BT /F1 12 Tf 14 TL 72 700 Td (one) Tj (two) ' ET", "one two"},
      {"BT /F1 12 Tf 14 TL 72 700 Td (one) Tj 1 0 (two) \" ET", "one two"},
      {"q", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(words(laid_out(c.content)), c.words) << c.content;
  testing::internal::GetCapturedStderr();
}

TEST(PdfLayout, GapsSpacesSegmentsAndBlocks) {
  // Helvetica 10: "A" is 6.67 wide, so the average width of a one-letter run is 7.
  const struct {
    const char* content;
    const char* text;
  } cases[] = {
      // Touching runs: no space.
      {"BT /Helvetica 10 Tf 100 700 Td (A) Tj (B) Tj ET", "AB \n"},
      // A gap of one to four average widths: one space.
      {"BT /Helvetica 10 Tf 100 700 Td (A) Tj ET BT /Helvetica 10 Tf 115 700 Td (B) Tj ET", "A B \n"},
      // Four widths or more: two segments, two blocks, left first.
      {"BT /Helvetica 10 Tf 300 700 Td (B) Tj ET BT /Helvetica 10 Tf 100 700 Td (A) Tj ET", "A \nB \n"},
      // Shown right to left: written by x.
      {"BT /Helvetica 10 Tf 200 700 Td (world) Tj -100 0 Td (hello) Tj ET", "hello \nworld \n"},
      {"BT /Helvetica 10 Tf 200 700 Td (world) Tj -40 0 Td (hello) Tj ET", "hello world \n"},
      // A rise of 2 on a 10-point line stays on the line.
      {"BT /Helvetica 10 Tf 100 700 Td (base) Tj 2 Ts (up) Tj ET", "baseup \n"},
      // Kerning numbers move the next string once: a wide one opens a gap.
      {"BT /Helvetica 12 Tf 100 700 Td [(Hel) -3000 (lo)] TJ ET", "Hel \nlo \n"},
      {"BT /Helvetica 12 Tf 100 700 Td [(Hel) 20 (lo)] TJ ET", "Hello \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(laid_out(c.content), c.text) << c.content;
}

TEST(PdfLayout, ColumnsAreWrittenOneAfterTheOther) {
  std::string content = "BT /Helvetica 10 Tf ";
  const char* left[] = {"left one", "left two", "left three"};
  const char* right[] = {"right one", "right two", "right three"};
  for (int k = 0; k < 3; k++) {
    content += "1 0 0 1 350 " + std::to_string(700 - 12 * k) + " Tm (" + right[k] + ") Tj ";
    content += "1 0 0 1 72 " + std::to_string(700 - 12 * k) + " Tm (" + left[k] + ") Tj ";
  }
  content += "ET";
  EXPECT_EQ(words(laid_out(content)), "left one left two left three right one right two right three");
  EXPECT_EQ(laid_out(content), "left one \nleft two \nleft three \nright one \nright two \nright three \n");
}

}  // namespace
