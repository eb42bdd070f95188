// Loading universal tokenizers by path (kinds, checksum wrapper, failures),
// the sentence cut of first_sentence_d_ustring and the HTML token writer,
// through the entry slots a host calls.
#include "cjk/tokenizer_files/u_tokenizer_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese/c_mdic_protocol.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "u_tokenizer_slots.h"

using namespace c_mdic_kit;

namespace {

typedef u_tokenizer_o* (*load_fn)(const char*);

// Puts two words in front of the file, the magic and a checksum of the file's bytes started from
// 0, so the original first byte moves to offset 8.
std::string wrapped(const std::string& file) {
  return le32_text(CHECKSUM_FILE_MAGIC) + le32_text(checksum_bytes(file.data(), file.size(), 0)) + file;
}

TEST(UTokenizerLoader, FileWordsChooseTheKind) {
  capture_errors errors;
  scratch_dir dir;
  c_mdic* d = sample();
  const std::string body = stream_form(d);  // kind word, then body
  release_c_mdic(d, 0);
  // The body already starts with its own kind word. The same bytes therefore load as the greedy
  // tokenizer when bare and as the lattice one behind this file word.
  const std::string lattice = le32_text(C_MDIC_FILE_WORD) + body;
  struct row {
    const char* what;
    std::string bytes;
    bool lattice;
  } rows[] = {
      {"compiled file", lattice, true},
      {"wrapped compiled file", wrapped(lattice), true},
      {"greedy file", body, false},
  };
  for (const row& r : rows) {
    std::string path = dir.write("t.bin", r.bytes);
    u_tokenizer_o* t = slot_fn<load_fn>(1879)(path.c_str());
    ASSERT_NE(t, nullptr) << r.what;
    EXPECT_EQ(t->kind, C_MDIC_KIND) << r.what;
    // Both forms report the same kind, so the first_token slot is what tells lattice from greedy
    // here.
    EXPECT_EQ(t->first_token == first_token_c_mdic, r.lattice) << r.what;
    u_tkzo_state* s = t->new_state(t);
    std::vector<uint16_t> text = units(u"中国");
    ASSERT_NE(t->first_token(t, s, text.data()), nullptr) << r.what;
    // The end position is inclusive: the two units of the text are one token covering 0 to 1.
    EXPECT_EQ(s->end, 1u) << r.what;
    t->free_state(t, s, 0);
    u_slots::free(t, 0);
  }
  EXPECT_TRUE(errors.empty());

  std::string bad_sum = wrapped(lattice);
  // Byte 5 lies in the checksum word (bytes 4 to 7), so the wrapped file itself stays intact and
  // just the comparison can fail.
  bad_sum[5] ^= 1;
  std::string cut = lattice.substr(0, lattice.size() - 3);
  struct bad {
    const char* what;
    std::string bytes;
    std::vector<std::string> texts;
  } bads[] = {
      {"wrong checksum", bad_sum, {"%s: corrupted file"}},
      {"file word 7", le32_text(7) + body, {"%s: incorrect file type"}},
      {"empty file", "", {"%s: incorrect file type"}},
      {"cut body", cut, {"%s: Incorrect file type"}},
  };
  for (const bad& b : bads) {
    errors.clear();
    std::string path = dir.write("b.bin", b.bytes);
    EXPECT_EQ(load_u_tokenizer_o(path.c_str()), nullptr) << b.what;
    ASSERT_EQ(errors.size(), b.texts.size()) << b.what;
    for (size_t k = 0; k < b.texts.size(); k++) {
      std::string expected = b.texts[k];
      // The path exists only once the file is written, so the table keeps a placeholder that is
      // filled in here.
      size_t at = expected.find("%s");
      if (at != std::string::npos) expected.replace(at, 2, path);
      EXPECT_EQ(errors[k], std::make_pair(0u, expected)) << b.what;
    }
  }
  errors.clear();
  std::string missing = dir.file("missing");
  EXPECT_EQ(load_u_tokenizer_o(missing.c_str()), nullptr);
  // Looks at the last report alone, whatever number of reports came before it.
  EXPECT_EQ(errors[errors.size() - 1].second, missing + ": cannot open file");
}

TEST(UTokenizerLoader, TokenizerFilesThroughTheirSlots) {
  capture_errors errors;
  scratch_dir dir;
  // Slot 1876 reads tokenizer files as the tokenizer protocol does: one
  // operation, one set of texts.
  std::string missing = dir.file("missing");
  EXPECT_EQ(slot_fn<tokenizer_o* (*)(const char*)>(1876)(missing.c_str()), nullptr);
  // Two words, 0 and then 5. The report below names 5, so the type is taken from the second word.
  std::string other = dir.write("other.tok", le32_text(0) + le32_text(5));
  EXPECT_EQ(slot_fn<tokenizer_o* (*)(const char*)>(1876)(other.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, missing + ": cannot open file");
  EXPECT_EQ(errors[1].second, other + ": unrecognized file type (5)");
  tokenizer_o* g = gram_sub_tokenizer();
  std::string tok = dir.file("g.tok");
  save_tokenizer_o(tok.c_str(), g);
  // The original goes before the file is loaded, so the loaded tokenizer has to stand on the file
  // alone.
  free_tokenizer_o(g, 0);
  tokenizer_o* back = slot_fn<tokenizer_o* (*)(const char*)>(1876)(tok.c_str());
  ASSERT_NE(back, nullptr);
  free_tokenizer_o(back, 0);
  // Slot 1887 takes an open stream and gets the kind word at once, without the word that comes
  // before it in a file.
  FILE* f = stream_with_text(le32_text(5));
  EXPECT_EQ(slot_fn<tokenizer_o* (*)(FILE*)>(1887)(f), nullptr);
  fclose(f);
  EXPECT_NE(errors[errors.size() - 1].second.find("Unknown tokenizer type."), std::string::npos);
}

// The result counts the copied units, closing mark included: "ab. cdef" gives 3 for "ab.". The dot
// in "1.2 a" stands between digits and ends nothing, so all 5 units are copied.
TEST(UTokenizerLoader, FirstSentence) {
  typedef uint32_t (*sentence_fn)(d_ustring*, const uint16_t*);
  struct row {
    std::u16string text;
    uint32_t result;
    std::u16string copied;
  } rows[] = {
      {u"ab. cdef", 3, u"ab."},
      {u"1.2 a", 5, u"1.2 a"},
      {u"中国。", 3, u"中国。"},
      {u"ab!", 3, u"ab!"},
      {u"", 0, u""},
  };
  // Made with 4 although one row copies 5 units. The same string serves all rows and both slots,
  // so a call must replace what the one before it left, down to length 0 for the empty text.
  d_ustring* out = new_d_ustring(4);
  for (uint32_t slot : {1854u, 1855u})
    for (const row& r : rows) {
      EXPECT_EQ(slot_fn<sentence_fn>(slot)(out, units(r.text).data()), r.result);
      EXPECT_EQ(std::u16string(out->units, out->units + out->length), r.copied);
      EXPECT_EQ(out->units[out->length], 0);
    }
  free_d_ustring(out);
}

// The tags leave no output. The two characters U+4E2D and U+56FD come out as one token, high byte
// first (4E 2D, 56 FD), and a newline unit 00 0A closes it.
TEST(UTokenizerLoader, HtmlTokensBigEndian) {
  capture_errors errors;
  u_tokenizer_o* t = new_from_c_mdic_u_tokenizer_o(sample());
  FILE* f = tmpfile();
  const char* html = "<p>\xE4\xB8\xAD\xE5\x9B\xBD</p>";
  slot_fn<void (*)(FILE*, const char*, uint32_t, uint32_t, chmap*, u_tokenizer_o*)>(1896)(f, html, strlen(html), 85,
                                                                                        nullptr, t);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x4E, 0x2D, 0x56, 0xFD, 0x00, 0x0A}));
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
