// The c_mdic compiler: numbering of joined infos, the predefined dictionary,
// the compiled file (loaded and tokenized like the hand-made sample) and the
// builds that stop.
#include "cjk/chinese/c_mdic_build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// The numbered slot is called through this type, so its parameters have to match those of
// build_c_mdic_predef.
typedef c_mdic_predef* (*predef_fn)(const char*, const char*, c_mdic_predef*, chmap*);
// Has to match build_c_mdic in the same way.
typedef void (*build_fn)(const char*, const char*, const char*, const char*, const char*, chmap*);

std::string utf8_of(const uint16_t* units) {
  d_string* out = new_d_string(16);
  utf16_to_utf8_d_string(out, units);
  std::string r(out->buf, out->len);
  free_d_string(out);
  return r;
}

std::vector<std::string> infos_of(c_mdic_predef* p) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < p->info_count; i++) out.push_back(utf8_of(((d_ustring*)get_ptr_array(p->infos, i))->units));
  return out;
}

// "start-end text tag" for every token of text.
std::vector<std::string> tokens_of(u_tokenizer_o* t, const std::u16string& text) {
  std::vector<uint16_t> u(text.begin(), text.end());
  // The tokenizer finds the end of the text by a zero unit, which the string's iterators do not
  // include.
  u.push_back(0);
  u_tkzo_state* s = t->new_state(t);
  std::vector<std::string> out;
  // The limit of 100 tokens lets a tokenizer that never ends fail the comparison instead of
  // hanging the test.
  for (u_tkzo_state* r = t->first_token(t, s, u.data()); r && out.size() < 100; r = t->next_token(t, s, u.data()))
    out.push_back(std::to_string(r->start) + "-" + std::to_string(r->end) + " " + utf8_of(r->token_text->units) +
                  " " + utf8_of(r->tag_text->units));
  t->free_state(t, s, 0);
  return out;
}

// The words of the hand-made sample, as a word list.
const char* SAMPLE_WORDS = "国,3v\n中国,12n\n人民,7n\n中国人,7n\n民,7n\n中国,3v\n国,12n\n中国,12n\n";

// Byte order puts the sample's words as 中国, 中国人, 人民, 国, 民. 中国 comes first, so its joined "12n,3v"
// gets number 0; 中国人 brings "7n" as number 1; the other three words find their infos already
// numbered.
TEST(CMdicBuild, NumbersJoinedInfosAndStartsAfterTheStartingRecord) {
  capture_errors errors;
  scratch_dir dir;
  set_quiet_builders(1);
  const std::string words = dir.write("words.txt", SAMPLE_WORDS);
  c_mdic_predef* p = slot_fn<predef_fn>(1888)(words.c_str(), dir.path.c_str(), nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  // 中国 twice with 12n once (a repeated line), equal infos shared.
  EXPECT_EQ(infos_of(p), (std::vector<std::string>{"12n,3v", "7n"}));
  free_c_mdic_predef(p, 0);
  // dicnum.txt: a byte-order mark, then big-endian 16-bit lines: word, ",", number + 1.
  std::string dicnum = file_text(dir.file("dicnum.txt"));
  ASSERT_GE(dicnum.size(), 12u);
  // The twelve bytes are six units: the mark FEFF, 4E2D and 56FD for 中国, the comma, "1" for number
  // 0 plus 1, and the line feed. The length is given because the literal contains zero bytes.
  EXPECT_EQ(dicnum.substr(0, 12), std::string("\xFE\xFF\x4E\x2D\x56\xFD\x00,\x00\x31\x00\n", 12));

  c_mdic_predef* start = new_c_mdic_predef();
  // Five infos exist already, so the two of the sample become numbers 5 and 6 behind five empty
  // places.
  start->info_count = 5;
  for (uint32_t i = 0; i < 5; i++) set_ptr_array(start->infos, i, new_d_ustring(4));
  p = build_c_mdic_predef(words.c_str(), dir.path.c_str(), start, nullptr);
  // Only the info count of start was used, so it can go before the result is looked at.
  free_c_mdic_predef(start, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(infos_of(p), (std::vector<std::string>{"", "", "", "", "", "12n,3v", "7n"}));
  free_c_mdic_predef(p, 0);

  // A line without a comma is a word with an empty info; an unreadable list is empty.
  const std::string odd = dir.write("odd.txt", "中国\n人民,n\r\n");
  // 中国 has no comma and gets the empty info as number 0; the info of 人民 ends before the CR and
  // becomes "n", number 1.
  p = build_c_mdic_predef(odd.c_str(), dir.path.c_str(), nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(infos_of(p), (std::vector<std::string>{"", "n"}));
  free_c_mdic_predef(p, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("the entry does not contains a ,")));
  errors.clear();
  // An unreadable list is reported but still gives a dictionary, one with no infos.
  p = build_c_mdic_predef(dir.file("none.txt").c_str(), dir.path.c_str(), nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->info_count, 0u);
  free_c_mdic_predef(p, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "there is an error in the dictionary");
  errors.clear();
  // A working directory that does not exist stops the build, since the intermediate list cannot be
  // written there.
  EXPECT_EQ(build_c_mdic_predef(words.c_str(), dir.file("missing").c_str(), nullptr, nullptr), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "can't open working directory");
  set_quiet_builders(1);
}

// Builds the dictionary in two steps, a predefined part and a word list, and compares its tokens
// with those of the sample made in code. The numbers differ, as "7n" is 1 here and 2 in the
// sample, so the comparison goes by positions, text and tag names.
TEST(CMdicBuild, CompiledFileTokenizesLikeTheHandMadeSample) {
  capture_errors errors;
  scratch_dir dir;
  set_quiet_builders(1);
  // The predefined part holds 中国 and 国; the word list adds the rest.
  const std::string base = dir.write("base.txt", "国,3v\n中国,12n\n中国,3v\n国,12n\n");
  const std::string more = dir.write("more.txt", "人民,7n\n中国人,7n\n民,7n\n");
  c_mdic_predef* p = build_c_mdic_predef(base.c_str(), dir.path.c_str(), nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  const std::string predef = dir.file("predef.bin");
  save_c_mdic_predef(predef.c_str(), p);
  free_c_mdic_predef(p, 0);
  const std::string tok = dir.file("ascii.tok");
  // The build takes its sub-tokenizer by path, so the one made in code has to be saved first.
  tokenizer_o* g = c_mdic_kit::gram_sub_tokenizer();
  save_tokenizer_o(tok.c_str(), g);
  free_tokenizer_o(g, 0);
  const std::string out = dir.file("zh.bin");
  slot_fn<build_fn>(1903)(out.c_str(), predef.c_str(), more.c_str(), dir.path.c_str(), tok.c_str(), nullptr);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  const std::string bytes = file_text(out);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), le32_text(C_MDIC_FILE_WORD) + le32_text(C_MDIC_KIND));

  u_tokenizer_o* built = load_u_tokenizer_o(out.c_str());
  ASSERT_NE(built, nullptr);
  // Made without the frequency classifier, because build_c_mdic attaches none and the candidate
  // weights would otherwise differ between the two.
  c_mdic* d = c_mdic_kit::sample(false);
  set_tokenizer_o_c_mdic(d, c_mdic_kit::gram_sub_tokenizer());
  u_tokenizer_o* sample = new_from_c_mdic_u_tokenizer_o(d);
  for (const std::u16string& text : {std::u16string(u"中国人民"), std::u16string(u"中国人民 ABC-DE, 中国"),
                                     std::u16string(u"国国民丁中国人")}) {
    std::vector<std::string> got = tokens_of(built, text);
    // Two empty lists would also be equal, so the comparison below needs this check.
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got, tokens_of(sample, text));
  }
  sample->free(sample, 0);
  built->free(built, 0);

  // Without a word list: the predefined words and infos only.
  slot_fn<build_fn>(1903)(out.c_str(), predef.c_str(), nullptr, dir.path.c_str(), tok.c_str(), nullptr);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  built = load_u_tokenizer_o(out.c_str());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(((c_mdic*)built->data)->info_count, 1u);
  // 人民 and 中国人 came from the word list, so without it 人 is unknown. The tag "n v" is the info
  // "12n,3v" without its digits and with a space for the comma.
  EXPECT_EQ(tokens_of(built, u"中国人"), (std::vector<std::string>{"0-1 中国 n v", "2-2 人 UNKNOWN"}));
  built->free(built, 0);
  set_quiet_builders(1);
}

// Walks through the points where a build can stop. For each row the output file has to stay empty,
// and the presence of "dicnum.txt" shows whether the word list was compiled before the stop.
TEST(CMdicBuild, BuildsThatStopWriteNothing) {
  scratch_dir dir;
  set_quiet_builders(1);
  const std::string words = dir.write("words.txt", SAMPLE_WORDS);
  c_mdic_predef* p = build_c_mdic_predef(words.c_str(), dir.path.c_str(), nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  const std::string predef = dir.file("predef.bin");
  save_c_mdic_predef(predef.c_str(), p);
  free_c_mdic_predef(p, 0);
  const std::string tok = dir.file("ascii.tok");
  tokenizer_o* g = c_mdic_kit::gram_sub_tokenizer();
  save_tokenizer_o(tok.c_str(), g);
  free_tokenizer_o(g, 0);
  struct row {
    const char* what;
    std::string output, predef, tokenizer;
    std::string message;
    bool compiles;  // whether the word list's compile runs before the build stops
  };
  const std::vector<row> rows = {
      {"no predef path", dir.file("a.bin"), "", tok, "can't build without predef dictionary", false},
      {"predef unreadable", dir.file("b.bin"), dir.file("none.bin"), tok, "can't build without predef dictionary",
       false},
      {"unwritable output", dir.file("no/such/c.bin"), predef, tok, "Unable to open " + dir.file("no/such/c.bin") + ".",
       true},
      {"tokenizer missing", dir.file("d.bin"), predef, dir.file("none.tok"), "", false},
      {"no tokenizer path", dir.file("e.bin"), predef, "", "can't build without tokenizer file", false},
  };
  // A directory of its own, because building the predefined dictionary above has already left a
  // "dicnum.txt" in the main one.
  const std::string work = dir.file("work");
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  for (const row& r : rows) {
    capture_errors errors;
    // Removes what an earlier row left, so that the file found afterwards can only come from this
    // row.
    remove((work + "/dicnum.txt").c_str());
    build_c_mdic(r.output.c_str(), r.predef.empty() ? nullptr : r.predef.c_str(), words.c_str(), work.c_str(),
                 r.tokenizer.empty() ? nullptr : r.tokenizer.c_str(), nullptr);
    EXPECT_EQ(file_text(r.output), "") << r.what;
    // A build that cannot finish stops before the word list's compile.
    EXPECT_EQ(file_text(work + "/dicnum.txt").empty(), !r.compiles) << r.what;
    ASSERT_FALSE(errors.empty()) << r.what;
    // An empty message asks only for some report, since the wording for a missing tokenizer file
    // is the loader's. Otherwise the last report counts, as a loader may have spoken before it.
    if (!r.message.empty()) {
      EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, r.message)) << r.what;
    }
  }
  set_quiet_builders(1);
}

TEST(CMdicBuild, CompareLines) {
  EXPECT_EQ(compare_lines_c_mdic("a", "a"), 0);
  EXPECT_EQ(compare_lines_c_mdic("a", "ab"), -1);
  // 0xE4 as a signed char would be -28 and sort before "a"; the expected 1 holds only for unsigned
  // bytes, the order UTF-8 words need.
  EXPECT_EQ(compare_lines_c_mdic("\xE4", "a"), 1);
  EXPECT_EQ(compare_lines_c_mdic("", "\x01"), -1);
}

}  // namespace
