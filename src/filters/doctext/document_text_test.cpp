/*
 * Runs load_document_text on small files and checks both the code it returns and the text it
 * leaves in out. The first test is a table with one row for each file name and set of arguments,
 * and its rows share one loader_side, so each load also meets whatever the earlier ones left in
 * the work string, parser and pool. Marker text put in out beforehand tells an untouched string
 * from an emptied one. The other tests take a file that reads short, and a PDF and an RTF file
 * that must come through their filters without a warning.
 */
#include "filters/doctext/document_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "automata/fsobject/fso_scratch_pool.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_xpath.h"
#include "parsekit/repository/parse_repository.h"
#include "memory/mem/mem.h"
#include "unicode/html/html_text_options.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The named entity must come out as the single byte E9, and the script's "x" must not appear in
// the text at all.
const char PAGE[] = "<html><head><title>T</title><meta name=\"keywords\" content=\"k &amp; l\"></head>\n"
                    "<body><p>One &eacute;.</p><script>x</script>Two</body></html>";
// The line feed after "</head>" stays: a "<" follows it.
const char PAGE_TEXT[] = ".\n.\n.\nT.\nk & l\n.\n\n.\n.\nOne \xE9..\nTwo.\n.\n";

// What a caller of the loader holds and reuses from file to file.
struct loader_side {
  loader_side() {
    init_parse_repository();
    init_nxml();
  }
  // The objects go first and the two libraries after them, in the reverse order of their set-up;
  // work is destroyed only after this body has run.
  ~loader_side() {
    free_nxml_doc(doc, 0);
    free_nxml_parser(parser, 0);
    release_fso_scratch_pool(pool, 0);
    free_mem(options);
    release_nxml();
    release_parse_repository();
  }
  nxml_doc* doc = new_nxml_doc();
  nxml_parser* parser = new_nxml_parser();
  uint8_t* options = new_html_text_options();
  fso_scratch_pool* pool = new_fso_scratch_pool();
  d_string_holder work{4};
};

TEST(DocumentText, EachTypeOfFileGivesItsText) {
  capture_errors errors;
  scratch_dir dir;
  mkdir(dir.file("a.b").c_str(), 0700);
  mkdir(dir.file("sub.d").c_str(), 0700);
  // The length is given because a plain literal would end at the NUL: 6 + 1 + 5 = 12 bytes. The
  // loader reads all 12, but its text stops at "before".
  const std::string with_nul("before\0after", 12);
  dir.write("notes.TXT", with_nul);
  dir.write("README", "read me\n");
  dir.write("a.b/c", "in a directory with a dot");
  dir.write("x.sgm", "<sgm>x</sgm>");
  dir.write("x.sgml", "<sgml>y</sgml>");
  dir.write("empty.txt", "");
  dir.write("page.HTML", PAGE);
  dir.write("page.htm", PAGE);
  dir.write("data.xml", "<doc><title>Hi</title><body>there</body></doc>");
  dir.write("bad.xml", "<doc><title>Hi</doc>");
  dir.write("report.pdf", "not a PDF at all");
  // These 14 bytes hold NULs, hence the explicit length. They open with a ZIP signature, so
  // neither Word check accepts them and out is left alone.
  dir.write("new.docx", std::string("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00", 14));
  // A file whose size with the work string's room does not fit 32 bits is not read.
  {
    FILE* f = fopen(dir.file("huge.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // One byte past the limit: 4294967295 - 9 + 10 = 4294967296. Extending the empty file sets its
    // size without writing 4 GB of data.
    ASSERT_EQ(ftruncate(fileno(f), (off_t)UINT32_MAX - 9), 0);
    fclose(f);
  }

  // What a row withholds: NO_XML passes null for both the document and the parser, the other two
  // null for a single HTML argument.
  enum holder { ALL, NO_XML, NO_OPTIONS, NO_POOL };
  struct row {
    const char* name;
    holder given;
    int32_t result;
    std::string text;  // what out holds afterwards
  };
  const std::string unchanged = "(unchanged)";
  // Order matters at the end: report.pdf comes before new.docx, and the warnings are checked in
  // that sequence. The PDF row expects "" and not the marker, because its filter has run by then.
  const row rows[] = {
      {"missing.txt", ALL, 0, unchanged},
      {"empty.txt", ALL, 0, unchanged},
      {"sub.d", ALL, 0, unchanged},
      {"huge.txt", ALL, 0, unchanged},
      {"notes.TXT", ALL, 1, "before"},
      {"README", ALL, 1, "read me\n"},
      {"a.b/c", ALL, 1, "in a directory with a dot"},
      {"x.sgm", ALL, 1, "<sgm>x</sgm>"},
      {"x.sgml", ALL, 1, "<sgml>y</sgml>"},
      {"page.HTML", ALL, 1, PAGE_TEXT},
      {"page.htm", ALL, 1, PAGE_TEXT},
      {"page.HTML", NO_OPTIONS, 3, PAGE},
      {"page.htm", NO_POOL, 3, PAGE},
      {"data.xml", ALL, 1, "Hi there"},
      {"data.xml", NO_XML, 2, "<doc><title>Hi</title><body>there</body></doc>"},
      {"bad.xml", ALL, 2, "<doc><title>Hi</doc>"},
      {"report.pdf", ALL, 0, ""},
      {"new.docx", ALL, 0, unchanged},
  };
  loader_side side;
  for (const row& r : rows) {
    d_string_holder out(4);
    set_d_string(out.s, unchanged.c_str());
    const bool xml = r.given != NO_XML;
    int32_t got = load_document_text(out.s, dir.file(r.name).c_str(), xml ? side.doc : nullptr,
                                     xml ? side.parser : nullptr, r.given == NO_OPTIONS ? nullptr : side.options,
                                     r.given == NO_POOL ? nullptr : side.pool, side.work.s);
    EXPECT_EQ(got, r.result) << r.name;
    EXPECT_EQ(out.text(), r.text) << r.name;
  }
  // The work string served every file; the largest one read sized it.
  EXPECT_GE(side.work.s->capacity, sizeof PAGE - 1 + 10);
  // The PDF and Word rows reach their filters, which say why no text came out.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Not a PDF 1.x file. No text read.")));
  EXPECT_EQ(errors[1], std::make_pair(1u, std::string("Not a Word document. No text read.")));
}

// A file that yields fewer bytes than its size said gives no text.
TEST(DocumentText, ShortReadGivesNothing) {
  // A sysfs file states a whole page as its size but holds one short line, so the read returns
  // fewer bytes than were asked for.
  const char* path = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat st;
  if (stat(path, &st) != 0 || st.st_size <= 100) GTEST_SKIP() << "no file whose size overstates its bytes";
  loader_side side;
  d_string_holder out(4);
  set_d_string(out.s, "kept");
  EXPECT_EQ(load_document_text(out.s, path, nullptr, nullptr, nullptr, nullptr, side.work.s), 0);
  EXPECT_EQ(out.text(), "kept");
}

// A one-page PDF with one line of text in a standard font, offsets computed.
std::string one_page_pdf(const std::string& line) {
  // The line goes into a PDF literal string unescaped, so it must hold no backslash or unbalanced
  // parenthesis.
  const std::string content = "BT /F1 12 Tf 72 712 Td (" + line + ") Tj ET";
  // Position fixes the object number: objects[k] is written as k + 1, and references such as "5 0
  // R" rely on it.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n", xref = "xref\n0 6\n0000000000 65535 f \n";
  for (int k = 0; k < 5; k++) {
    char entry[24];
    // The offset is taken before the object is appended; the first is 9, the length of the header
    // line. An entry must be 20 bytes: 10 + 1 + 5 + 1 + 1 and the two-byte line end.
    snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
  }
  // The table will start where the objects end, so this is the value startxref needs.
  const size_t at = pdf.size();
  return pdf + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

// PDF and RTF files go through their filters.
TEST(DocumentText, PdfAndRtfFilesGoThroughTheirFilters) {
  capture_errors errors;
  scratch_dir dir;
  dir.write("page.pdf", one_page_pdf("Hello PDF world"));
  dir.write("para.RTF", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\f0 Hello RTF world.\\par}");
  loader_side side;
  d_string_holder out(4);
  EXPECT_EQ(load_document_text(out.s, dir.file("page.pdf").c_str(), nullptr, nullptr, nullptr, nullptr, side.work.s),
            1);
  EXPECT_NE(out.text().find("Hello PDF world"), std::string::npos) << out.text();
  EXPECT_EQ(load_document_text(out.s, dir.file("para.RTF").c_str(), nullptr, nullptr, nullptr, nullptr, side.work.s),
            1);
  EXPECT_NE(out.text().find("Hello RTF world."), std::string::npos) << out.text();
  EXPECT_TRUE(errors.empty());
}

}  // namespace
