// The document filters beside independent readers, on files that Debian's own
// tools write: a man page set by groff, printed by ghostscript and rewritten
// by qpdf with a classic cross-reference table, and a page that groff's own
// PDF writer sets with ligatures, read beside pdftotext; a listing printed a
// quarter turn round by enscript and ghostscript, beside pdftotext; a
// French, German, Polish and Spanish text saved by LibreOffice as .doc and
// RTF, read beside antiword and the text itself; an RTF file with line breaks
// and a Cyrillic font in a Western document, beside the text it was written
// from and unrtf. Each is scored by the F1 of its lower-cased words (as
// multisets) with a floor. The files the filters cannot read (a .doc cut
// short, LibreOffice's PDF of TrueType subsets without an encoding) give no
// text and a warning that names the cause. A tool that is missing skips its
// part with a message.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "filters/doctext/document_text.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

bool have(const char* tool) { return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Words: runs of letters and digits, any byte above 127 counted as a letter;
// ASCII letters lower-cased.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  for (unsigned char c : text) {
    if (c >= 128 || isalnum(c)) {
      w += (char)tolower(c);
    } else if (!w.empty()) {
      words.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

bool non_ascii(const std::string& w) {
  for (unsigned char c : w)
    if (c >= 128) return true;
  return false;
}

struct score {
  double f1 = 0;
  double non_ascii_kept = 1;  // share of the oracle's non-ASCII words found
};

score compare(const std::string& text, const std::string& oracle) {
  std::map<std::string, long> ours;
  for (const std::string& w : words_of(text)) ours[w]++;
  const long ours_total = (long)words_of(text).size();
  long common = 0, total = 0, special = 0, special_found = 0;
  for (const std::string& w : words_of(oracle)) {
    total++;
    const bool found = ours[w]-- > 0;
    common += found;
    if (non_ascii(w)) special++, special_found += found;
  }
  score s;
  if (ours_total + total > 0) s.f1 = 2.0 * common / (double)(ours_total + total);
  if (special) s.non_ascii_kept = (double)special_found / special;
  return s;
}

const char* const EUROPEAN =
    "Le c\xC5\x93ur d\xC3\xA9\xC3\xA7u mais l'\xC3\xA2me plut\xC3\xB4t na\xC3\xAFve, Lou\xC3\xBFs r\xC3\xAAva de "
    "crapa\xC3\xBCter en cano\xC3\xAB au del\xC3\xA0 des \xC3\xAEles, pr\xC3\xA8s du m\xC3\xA4lstr\xC3\xB6m "
    "o\xC3\xB9 br\xC3\xBBlent les nov\xC3\xA6.\n\n"
    "Zw\xC3\xB6lf Boxk\xC3\xA4mpfer jagen Viktor quer \xC3\xBC" "ber den gro\xC3\x9F" "en Sylter Deich. "
    "Falsches \xC3\x9C" "ben von Xylophonmusik qu\xC3\xA4lt jeden gr\xC3\xB6\xC3\x9F" "eren Zwerg.\n\n"
    "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84. Pchn\xC4\x85\xC4\x87 w "
    "t\xC4\x99 \xC5\x82\xC3\xB3" "d\xC5\xBA je\xC5\xBC" "a lub o\xC5\x9Bm skrzy\xC5\x84 fig. \xC5\x81\xC3\xB3" "d\xC5\xBA, "
    "Krak\xC3\xB3w, Gda\xC5\x84sk i Wroc\xC5\x82" "aw s\xC4\x85 pi\xC4\x99knymi miastami.\n\n"
    "El ping\xC3\xBCino Wenceslao hizo kil\xC3\xB3metros bajo exhaustiva lluvia y fr\xC3\xAD" "o, "
    "a\xC3\xB1oraba a su querido cachorro. \xC2\xBFQu\xC3\xA9 pas\xC3\xB3? \xC2\xA1Ol\xC3\xA9!\n";

// A page for groff's PDF writer: its fonts give the ligatures fi, fl, ff,
// ffi and ffl codes of their own, and quotes, dashes and accents.
const char* const LIGATURES_MS =
    ".TL\nOfficial staff efficiency\n.PP\n"
    "The office staff find the fluffy waffles difficult to shuffle. ``Quoted text'' follows \\(em and an en "
    "dash \\(en here.\nAffine flows of effluent fill the baffled fjords; suffixes like ruffle and "
    "affix are fine.\nCaf\\['e] na\\[:i]ve r\\[^o]le se\\[~n]or \\[oe]uvre.\n.PP\n"
    "Fifty flat fields of waffling officials suffered the final flight of the office.\n";

// A listing for enscript to print a quarter turn round (landscape).
std::string listing() {
  std::string text;
  const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
                               "juliet", "kilo", "lima", "mike", "november", "oscar", "papa"};
  for (int line = 0; line < 70; line++) {
    text += "line " + std::to_string(line + 1);
    for (int k = 0; k < 7; k++) text += std::string(" ") + words[(line * 7 + k * 3) % 16] + std::to_string(k);
    text += "\n";
  }
  return text;
}

// RTF as a hand-writing program makes it: line breaks inside a paragraph, and
// a Cyrillic font (character set 204) in a document of code page 1252 whose
// bytes iconv writes in code page 1251.
const char* const RTF_LATIN = "First line of the note\nsecond line below it\nthird line ends the paragraph\n";
const char* const RTF_CYRILLIC =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 \xD0\xB8 "
    "\xD0\xB4\xD0\xBE\xD0\xB1\xD1\x80\xD1\x8B\xD0\xB9 \xD0\xB4\xD0\xB5\xD0\xBD\xD1\x8C\n";

// Where LibreOffice's files are kept from run to run, beside the test program:
// LibreOffice takes seconds to start (tens on a loaded machine), the files
// it writes for the same text do not change.
std::string office_cache() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string dir(exe, (size_t)n);
  return dir.substr(0, dir.rfind('/')) + "/filter-oracle-office";
}

// The files, made once for the suite (LibreOffice's three conversions run
// side by side, each with a profile of its own, unless an earlier run kept them).
struct made_files {
  scratch_dir dir;
  bool pdf = false, groff_pdf = false, rotated = false, rtf = false, office = false;
  std::string skipped_pdf, skipped_groff_pdf, skipped_rotated, skipped_rtf, skipped_office;

  made_files() {
    dir.write("european.txt", EUROPEAN);
    if (!have("groff") || !have("ps2pdf") || !have("qpdf") || !have("pdftotext")) {
      skipped_pdf = skipped_groff_pdf = skipped_rotated = "groff, ghostscript, qpdf or poppler-utils not installed";
    } else {
      if (FILE* f = fopen("/usr/share/man/man1/gzip.1.gz", "rb")) {
        fclose(f);
        pdf = run("zcat /usr/share/man/man1/gzip.1.gz | groff -man -Tps > man.ps && ps2pdf man.ps man0.pdf && "
                  "qpdf --object-streams=disable man0.pdf man.pdf && pdftotext man.pdf man.txt");
        if (!pdf) skipped_pdf = "the man page could not be set and printed";
      } else {
        skipped_pdf = "no man page of gzip to set";
      }
      dir.write("ligatures.ms", LIGATURES_MS);
      groff_pdf = run("groff -ms -Tpdf ligatures.ms > ligatures.pdf && pdftotext ligatures.pdf ligatures.txt");
      if (!groff_pdf) skipped_groff_pdf = "groff's PDF writer (gropdf) could not set the page";
      dir.write("listing.txt", listing());
      if (!have("enscript")) {
        skipped_rotated = "enscript not installed";
      } else {
        rotated = run("enscript -q -r -B -o listing.ps listing.txt && ps2pdf listing.ps listing0.pdf && "
                      "qpdf --object-streams=disable listing0.pdf listing.pdf && pdftotext listing.pdf rotated.txt");
        if (!rotated) skipped_rotated = "the listing could not be printed";
      }
    }
    if (!have("iconv")) {
      skipped_rtf = "iconv not installed";
    } else {
      dir.write("cyrillic.txt", RTF_CYRILLIC);
      rtf = run("iconv -f UTF-8 -t CP1251 cyrillic.txt > cyrillic.1251");
      if (!rtf) {
        skipped_rtf = "iconv could not write code page 1251";
      } else {
        std::string latin = "{\\f0 ";
        for (const char* c = RTF_LATIN; *c; c++) latin += *c == '\n' ? (c[1] ? "\\line " : "\\par}\n") : std::string(1, *c);
        std::string cyrillic = "{\\f1 ";
        for (unsigned char c : file_text(dir.file("cyrillic.1251"))) {
          char escape[8];
          snprintf(escape, sizeof escape, "\\'%02x", c);
          cyrillic += c >= 128 ? std::string(escape) : c == '\n' ? std::string("\\par}") : std::string(1, (char)c);
        }
        const std::string fonts = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New "
                                  "Roman;}{\\f1\\fswiss\\fcharset204 Arial;}}\n";
        dir.write("lines.rtf", fonts + latin + "}\n");
        dir.write("note.rtf", fonts + latin + cyrillic + "}\n");
      }
    }
    const char* soffice = have("soffice") ? "soffice" : have("libreoffice") ? "libreoffice" : nullptr;
    if (!soffice) {
      skipped_office = "LibreOffice not installed";
      return;
    }
    const std::string cache = office_cache();
    if (!cache.empty() && file_text(cache + "/european.txt") == EUROPEAN &&
        run("mkdir -p doc rtf pdf && cp '" + cache + "/european.doc' doc/ && cp '" + cache +
            "/european.rtf' rtf/ && cp '" + cache + "/european.pdf' pdf/")) {
      office = true;
      return;
    }
    std::string all;
    for (const char* format : {"doc", "rtf", "pdf"})
      all += std::string("mkdir -p ") + format + " && HOME=\"$PWD/" + format + "\" timeout 55 " + soffice +
             " -env:UserInstallation=file://" + dir.path + "/profile-" + format +
             " --headless --convert-to " + format + " --outdir " + format + " european.txt >/dev/null 2>&1 & ";
    office = run(all + "wait");
    for (const char* made : {"doc/european.doc", "rtf/european.rtf", "pdf/european.pdf"})
      office = office && file_text(dir.file(made)).size() > 0;
    if (!office) {
      skipped_office = "LibreOffice could not convert within 55 s";
      return;
    }
    if (!cache.empty())
      run("mkdir -p '" + cache + "' && cp doc/european.doc rtf/european.rtf pdf/european.pdf european.txt '" +
          cache + "/'");
  }
  bool run(const std::string& command) const {
    return system(("cd '" + dir.path + "' && (" + command + ") 2>/dev/null").c_str()) == 0;
  }
};

made_files* files = nullptr;

class FilterOracle : public testing::Test {
 protected:
  static void SetUpTestSuite() { files = new made_files; }
  static void TearDownTestSuite() {
    delete files;
    files = nullptr;
  }
  // The loader's text of the file, which must come without a warning.
  static std::string loaded(const std::string& name) {
    capture_errors errors;
    d_string_holder out(4), work(4);
    EXPECT_EQ(load_document_text(out.s, files->dir.file(name).c_str(), nullptr, nullptr, nullptr, nullptr, work.s),
              DOCUMENT_TEXT_FILTERED)
        << name;
    for (size_t k = 0; k < errors.size(); k++) ADD_FAILURE() << name << ": " << errors[k].second;
    return out.text();
  }

  // The loader's refusal of the file: no text, and the warnings it gave.
  static std::vector<std::string> refused(const std::string& name) {
    capture_errors errors;
    d_string_holder out(4), work(4);
    EXPECT_EQ(load_document_text(out.s, files->dir.file(name).c_str(), nullptr, nullptr, nullptr, nullptr, work.s),
              DOCUMENT_TEXT_NONE)
        << name;
    std::vector<std::string> said;
    for (size_t k = 0; k < errors.size(); k++) said.push_back(errors[k].second);
    return said;
  }
};

TEST_F(FilterOracle, GroffPdfWriterLigaturesBesidePdftotext) {
  if (!files->groff_pdf) GTEST_SKIP() << files->skipped_groff_pdf;
  const std::string text = loaded("ligatures.pdf");
  const score s = compare(text, file_text(files->dir.file("ligatures.txt")));
  printf("groff -Tpdf beside pdftotext: word F1 %.3f\n", s.f1);
  EXPECT_GE(s.f1, 0.95) << text;
}

TEST_F(FilterOracle, RotatedListingBesidePdftotext) {
  if (!files->rotated) GTEST_SKIP() << files->skipped_rotated;
  const std::string text = loaded("listing.pdf");
  const score s = compare(text, file_text(files->dir.file("rotated.txt")));
  const score t = compare(text, listing());
  printf("enscript -r through ps2pdf beside pdftotext: word F1 %.3f; beside the listing: %.3f\n", s.f1, t.f1);
  EXPECT_GE(s.f1, 0.95);
  EXPECT_GE(t.f1, 0.95);
  // Every line, in order.
  EXPECT_LT(text.find("line 1 "), text.find("line 2 "));
  EXPECT_LT(text.find("line 69 "), text.find("line 70 "));
}

TEST_F(FilterOracle, RtfLineBreaksAndCyrillicFont) {
  if (!files->rtf) GTEST_SKIP() << files->skipped_rtf;
  const score s = compare(loaded("note.rtf"), std::string(RTF_LATIN) + RTF_CYRILLIC);
  printf("RTF with \\line and \\fcharset204 beside the text: word F1 %.3f, non-ASCII words kept %.3f\n", s.f1,
         s.non_ascii_kept);
  EXPECT_GE(s.f1, 0.95);
  EXPECT_GE(s.non_ascii_kept, 0.95);
  // unrtf reads no character set of a font: beside it, the file without the Cyrillic font.
  if (!have("unrtf")) {
    printf("unrtf not installed: not compared\n");
    return;
  }
  ASSERT_TRUE(files->run("unrtf --text lines.rtf | grep -v '^###' | grep -v -- '-----------------' > unrtf.txt"));
  const score u = compare(loaded("lines.rtf"), file_text(files->dir.file("unrtf.txt")));
  printf("RTF with \\line beside unrtf: word F1 %.3f\n", u.f1);
  EXPECT_GE(u.f1, 0.95);
}

TEST_F(FilterOracle, FilesNotReadSayWhy) {
  if (!files->office) GTEST_SKIP() << files->skipped_office;
  // A .doc cut short is damaged, not encrypted.
  const std::string doc = file_text(files->dir.file("doc/european.doc"));
  ASSERT_TRUE(write_file_text(files->dir.file("cut.doc"), doc.substr(0, doc.size() / 2)));
  EXPECT_EQ(refused("cut.doc"), std::vector<std::string>{"Damaged Word document. No text read."});
  // LibreOffice's PDF sets its text in TrueType subsets numbered its own way:
  // none of it is taken for text, and the font is named.
  const std::vector<std::string> said = refused("pdf/european.pdf");
  ASSERT_FALSE(said.empty());
  EXPECT_NE(said[0].find("Text of font "), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("a TrueType font without an encoding"), std::string::npos) << said[0];
  EXPECT_EQ(said.back(), "No text found in the PDF pages. No text read.");
  for (const std::string& why : said) printf("LibreOffice PDF: %s\n", why.c_str());
}

TEST_F(FilterOracle, GroffManPageBesidePdftotext) {
  if (!files->pdf) GTEST_SKIP() << files->skipped_pdf;
  const score s = compare(loaded("man.pdf"), file_text(files->dir.file("man.txt")));
  printf("man page PDF beside pdftotext: word F1 %.3f\n", s.f1);
  EXPECT_GE(s.f1, 0.95);
}

TEST_F(FilterOracle, LibreOfficeDocBesideAntiwordAndTheText) {
  if (!files->office) GTEST_SKIP() << files->skipped_office;
  const std::string text = loaded("doc/european.doc");
  const score s = compare(text, EUROPEAN);
  printf(".doc beside the text: word F1 %.3f, non-ASCII words kept %.3f\n", s.f1, s.non_ascii_kept);
  EXPECT_GE(s.f1, 0.99);
  EXPECT_GE(s.non_ascii_kept, 0.99);
  if (!have("antiword")) {
    printf("antiword not installed: not compared\n");
    return;
  }
  ASSERT_TRUE(files->run("antiword -m UTF-8.txt doc/european.doc > doc/antiword.txt"));
  const score a = compare(text, file_text(files->dir.file("doc/antiword.txt")));
  printf(".doc beside antiword: word F1 %.3f\n", a.f1);
  EXPECT_GE(a.f1, 0.99);
}

TEST_F(FilterOracle, LibreOfficeRtfBesideTheText) {
  if (!files->office) GTEST_SKIP() << files->skipped_office;
  const score s = compare(loaded("rtf/european.rtf"), EUROPEAN);
  printf("RTF beside the text: word F1 %.3f, non-ASCII words kept %.3f\n", s.f1, s.non_ascii_kept);
  EXPECT_GE(s.f1, 0.99);
  EXPECT_GE(s.non_ascii_kept, 0.99);
}

}  // namespace
