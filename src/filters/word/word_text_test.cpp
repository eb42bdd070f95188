#include "filters/word/word_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "word_doc_fixture.h"

namespace {

using word_doc_fixture::PARTS;
using word_doc_fixture::put32;
using word_doc_fixture::word_file;

struct outputs {
  d_string_holder s[8];
  int32_t extract(const std::string& file) {
    for (d_string_holder& h : s) set_d_string(h.s, "stale");
    std::vector<char> exact(file.begin(), file.end());  // ASan sees any read past the end
    return extract_word_document_text(s[0].s, s[1].s, s[2].s, s[3].s, s[4].s, s[5].s, s[6].s, s[7].s,
                                      exact.data(), (uint32_t)exact.size());
  }
  std::string text(int k) const { return s[k].text(); }
  bool all_empty() const {
    for (const d_string_holder& h : s)
      if (h.s->len) return false;
    return true;
  }
};

std::string ascii(const std::string& part) {
  d_string_holder out(8);
  append_ascii_fallback_d_string(out.s, part.data(), (uint32_t)part.size());
  return out.text();
}

TEST(WordText, AsciiFallback) {
  // A line or page break keeps the words on its sides apart; the text is UTF-8.
  EXPECT_EQ(ascii(std::string("a\x01\x09\x0a\x0d\x0b\x0c\x1f\x80\x99\xa9\xae\xe9\x92\x85\x96\x97z", 18)),
            "a\t\n\n\n\nEURTM(C)(R)\xC3\xA9'...---z");
  EXPECT_EQ(ascii(std::string("\0x", 2)), "x");
  // Field instructions go, their results stay, nested fields included; a
  // cell's end is a tab.
  EXPECT_EQ(ascii("see \x13 HYPERLINK \\l \"NAME\" \x14the link\x15 now"), "see the link now");
  EXPECT_EQ(ascii("\x13 IF \x13 PAGE \x14" "3\x15 \x14outer\x15.\x13 TOC \x15" "end"), "outer.end");
  EXPECT_EQ(ascii("a\x07" "b\x07\x07"), "a\tb\t\t");
}

TEST(WordText, ReadsEachPartOfEveryVersionClass) {
  std::string all;
  for (const char* part : PARTS) all += part;
  for (uint32_t version_class = 1; version_class <= 5; version_class++) {
    outputs o;
    ASSERT_EQ(o.extract(word_file(version_class)), 1) << version_class;
    EXPECT_EQ(o.text(0), ascii(all)) << version_class;
    EXPECT_EQ(o.text(0).substr(0, 14), "Don't stop...\n");
    EXPECT_EQ(o.text(1), "Foot\n");
    EXPECT_EQ(o.text(2), "Head\n");
    EXPECT_EQ(o.text(3), "") << "macro text is never copied";
    EXPECT_EQ(o.text(4), "Ann\n");
    // Class 1 headers hold no counts for the last three parts.
    EXPECT_EQ(o.text(5), version_class == 1 ? "" : "End\n") << version_class;
    EXPECT_EQ(o.text(6), version_class == 1 ? "" : "Box\n") << version_class;
    EXPECT_EQ(o.text(7), version_class == 1 ? "" : "HBx\n") << version_class;
  }
}

TEST(WordText, AbsentOutputsAreSkipped) {
  std::string file = word_file(5);
  d_string_holder main(8), notes(8);
  EXPECT_EQ(extract_word_document_text(main.s, notes.s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       file.data(), (uint32_t)file.size()),
            1);
  EXPECT_EQ(notes.text(), "Foot\n");
}

TEST(WordText, RefusedFiles) {
  std::string complex = word_file(5);
  complex[512 + 10] |= 0x04;
  std::string encrypted = word_file(4);
  encrypted[512 + 11] |= 0x01;
  std::string no_magic = word_file(5);
  no_magic[0] = 'X';
  std::string huge_sector = word_file(5);
  huge_sector[30] = 31;
  std::string far_sector = word_file(5);
  far_sector[30] = 12;
  const std::string refused[] = {
      complex,
      encrypted,
      no_magic,
      huge_sector,
      far_sector,
      word_file(5, 512),
      word_file(5).substr(0, 8),
      word_file(5).substr(0, 520),   // too short for the flags: they are not read
      word_file(5).substr(0, 626),   // class 5 needs more than 114 header bytes
      word_file(3).substr(0, 590),   // classes 2 to 4 need more than 80
      word_file(1).substr(0, 580),   // class 1 needs more than 68
      "",
  };
  for (const std::string& file : refused) {
    outputs o;
    EXPECT_EQ(o.extract(file), 0) << file.size();
    EXPECT_TRUE(o.all_empty()) << file.size();
  }
  outputs o;
  EXPECT_EQ(o.extract(word_file(1).substr(0, 581)), 1);
}

// A damaged file is not called encrypted: only a Word header's own flag says so.
TEST(WordText, DamageAndEncryptionToldApart) {
  const std::string libreoffice = file_text(std::string(RVQB_TEST_DATA) + "/filters/word-libreoffice.doc");
  ASSERT_GT(libreoffice.size(), 9000u);
  // The main stream's header of that file, and its flags' place.
  const size_t fib = libreoffice.find("\xEC\xA5\x01\x01");
  ASSERT_NE(fib, std::string::npos);
  std::string encrypted_97 = libreoffice;
  encrypted_97[fib + 11] |= 0x01;
  std::string garbled_header = libreoffice;
  garbled_header[fib] = 'X';
  std::string encrypted_6 = word_file(4);
  encrypted_6[512 + 11] |= 0x01;
  std::string flags_without_header = word_file(4);
  flags_without_header[512] = 0;
  flags_without_header[512 + 11] |= 0x01;
  std::string signature_then_noise = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  for (uint32_t k = 0; signature_then_noise.size() < 1600; k++) signature_then_noise += (char)(k * 2654435761u >> 24);
  const char* const ENCRYPTED = "Encrypted Word documents unsupported. No text read.";
  const char* const DAMAGED = "Damaged Word document. No text read.";
  const struct {
    std::string file;
    const char* why;
  } cases[] = {
      {libreoffice.substr(0, 1024), DAMAGED},      {libreoffice.substr(0, 4096), DAMAGED},
      {libreoffice.substr(0, 5000), DAMAGED},      {libreoffice.substr(0, libreoffice.size() - 512), DAMAGED},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'), DAMAGED},
      {signature_then_noise, DAMAGED},              {garbled_header, DAMAGED},
      {flags_without_header, DAMAGED},              {encrypted_97, ENCRYPTED},
      {encrypted_6, ENCRYPTED},
  };
  capture_errors errors;
  for (const auto& c : cases) {
    errors.clear();
    outputs o;
    EXPECT_EQ(o.extract(c.file), 0) << c.file.size();
    EXPECT_TRUE(o.all_empty()) << c.file.size();
    ASSERT_EQ(errors.size(), 1u) << c.file.size();
    EXPECT_EQ(errors[0].second, c.why) << c.file.size();
  }
}

TEST(WordText, RangesReachingTheEndAreNotWritten) {
  std::string all;
  for (const char* part : PARTS) all += part;
  // The file ends where the main range and the last part end.
  outputs o;
  ASSERT_EQ(o.extract(word_file(5).substr(0, 1024 + all.size())), 1);
  EXPECT_EQ(o.text(0), "");
  EXPECT_EQ(o.text(1), "Foot\n");
  EXPECT_EQ(o.text(6), "Box\n");
  EXPECT_EQ(o.text(7), "");
  // A footnote count that wraps the range: nothing for it, the later parts
  // still start after its full count.
  std::string wrapped = word_file(5);
  put32(wrapped, 512 + 80, 0xFFFFFFFFu);
  ASSERT_EQ(o.extract(wrapped), 1);
  EXPECT_EQ(o.text(1), "");
  EXPECT_EQ(o.text(2), "\nFoot") << "headers start one byte before where they would";
  // A huge main count puts every later range past the end.
  std::string past = word_file(5);
  put32(past, 512 + 76, 0x7FFFFFFFu);
  ASSERT_EQ(o.extract(past), 1);
  for (int k = 1; k < 8; k++) EXPECT_EQ(o.text(k), "") << k;
}

TEST(WordText, SignaturesAtTheirLengthLimits) {
  struct signature_case {
    const char* text;
    uint32_t at;
    uint32_t shortest;
  };
  const signature_case cases[] = {
      {"Microsoft Word 6.0 Document", 2080, 2108},
      {"Documento Microsoft Word 6", 2080, 2107},
      {"MSWordDoc", 2112, 2122},
  };
  for (const signature_case& c : cases) {
    std::string file(c.shortest, 'x');
    memcpy(&file[c.at], c.text, strlen(c.text));
    EXPECT_EQ(is_word6_document(file.data(), (uint32_t)file.size()), 1) << c.text;
    std::vector<char> cut(file.begin(), file.end() - 1);
    EXPECT_EQ(is_word6_document(cut.data(), (uint32_t)cut.size()), 0) << c.text;
  }
  std::string plain(4000, 'x');
  EXPECT_EQ(is_word6_document(plain.data(), (uint32_t)plain.size()), 0);
  EXPECT_EQ(is_word6_document(plain.data(), 0), 0);

  const std::string magics[] = {std::string("\x31\xBE\x00\x00", 4), std::string("\x50\x4F\x5E\x51\x60", 5),
                                std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
                                std::string("\xDB\xA5\x2D\x00\x00\x00", 6), std::string("\xFE\x37\x00\x23", 4)};
  for (const std::string& m : magics) {
    std::string file = m + std::string(9 - m.size(), 'z');
    EXPECT_EQ(has_word_magic(file.data(), 9), 1) << m.size();
    std::vector<char> eight(file.begin(), file.begin() + 8);
    EXPECT_EQ(has_word_magic(eight.data(), 8), 0) << m.size();
    file[m.size() - 1] ^= 1;
    EXPECT_EQ(has_word_magic(file.data(), 9), 0) << m.size();
  }
}

}  // namespace
