// Small files that each once lost their text in a filter, read as a host
// reads documents: through the loader, by name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "filters/doctext/document_text.h"
#include "test_support.h"

namespace {

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(FilterFixtures, EachFileGivesItsWholeText) {
  const struct {
    const char* file;
    const char* words;
  } cases[] = {
      // A /P key of a page label before the catalog's /Pages.
      {"pdf-page-label-key.pdf", "Labelled pages keep their text"},
      // The page tree root's /MediaBox before its /Kids.
      {"pdf-mediabox-before-kids.pdf", "The media box comes first"},
      // The trailer's /ID hex strings before /Size and /Root.
      {"pdf-trailer-id-first.pdf", "An identified trailer"},
      // A literal string ending in an escaped backslash.
      {"pdf-escaped-backslash.pdf", "Copy to C:\\ the rest of the page"},
      // Word spaces made by a TJ number, by a Td after a word, and by
      // character spacing that spreads a short word.
      {"pdf-typeset-spaces.pdf", "SED(1) User Commands SED(1) sed works by making one pass over the input"},
      // A LibreOffice .doc: its main stream away from the header, 16-bit text,
      // a hyperlink field.
      {"word-libreoffice.doc",
       "Pchn\xC4\x85\xC4\x87 w t\xC4\x99 \xC5\x82\xC3\xB3" "d\xC5\xBA je\xC5\xBC" "a lub o\xC5\x9Bm skrzy\xC5\x84 fig. "
       "See the linked section for more. Zw\xC3\xB6lf Boxk\xC3\xA4mpfer jagen Viktor quer \xC3\xBC" "ber den "
       "gro\xC3\x9F" "en Deich."},
      // Code-page bytes, escaped and not, and \uN escapes with their fallbacks.
      {"rtf-code-page-unicode.rtf",
       "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 "
       "ja\xC5\xBA\xC5\x84 \xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC 5"},
  };
  capture_errors errors;
  d_string_holder work(4);
  for (const auto& c : cases) {
    d_string_holder out(4);
    const std::string path = std::string(RVQB_TEST_DATA) + "/filters/" + c.file;
    EXPECT_EQ(load_document_text(out.s, path.c_str(), nullptr, nullptr, nullptr, nullptr, work.s),
              DOCUMENT_TEXT_FILTERED)
        << c.file;
    EXPECT_EQ(words_of(out.text()), words_of(c.words)) << c.file;
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
