/*
 * Checks the mixed-script byte tokenizer and the u_htagger files through real sample dictionaries.
 * Small helpers build a tokenizer around a holder and turn a universal tokenizer into file bytes;
 * the tests then compare tokens, reference counts and written bytes after a round trip. Damaged
 * inputs are built word by word, so that each stops the reader at a chosen point, and the reported
 * message shows where it stopped.
 */
#include "cjk/tokenizer_files/unitok.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese_tokenizer/cjk_wrapper_test_util.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/j_mdic/j_mdic_kit.h"
#include "cjk/japanese/j_utkzo.h"
#include "cjk/korean/k_mdic_kind.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using cjk_wrapper_test::token;
using cjk_wrapper_test::tokens_of;

namespace {

// A mixed-script tokenizer over the sample grammar tokenizer.
tokenizer_o* mixed_script() {
  tokenizer_o* t = new_unitok_tokenizer_o();
  unitok* h = new_unitok(c_mdic_kit::gram_sub_tokenizer());
  // new_unitok leaves the count at 0; setting 1 gives the same state as a holder that read_unitok
  // returns.
  h->ref_count = 1;
  t->data = h;
  return t;
}

// A u_htagger file: any first word, the type, then body.
std::string u_htagger_file(const std::vector<uint8_t>& body) {
  // The leading 7 is arbitrary, because load_u_htagger reads that word without comparing it.
  std::vector<uint8_t> b = le_words({7, U_HTAGGER_TAG});
  b.insert(b.end(), body.begin(), body.end());
  return std::string(b.begin(), b.end());
}

// The temporary holder takes a reference on t and drops it again at the end. A tokenizer that came
// in with no other reference must not be used after this call; one already held by another holder
// keeps its count.
std::vector<uint8_t> u_htagger_body(u_tokenizer_o* t) {
  unitok* h = new_unitok(t);
  FILE* f = tmpfile();
  write_u_htagger(f, h);
  std::vector<uint8_t> b = stream_contents(f);
  close_file_cookies(f);
  free_unitok(h, 0);
  return b;
}

}  // namespace

// One tokenizer runs all the texts, so state left from one must not leak into the next. In the
// second text bytes 0 to 1 and 4 to 5 go to the inner tokenizer, while bytes 2 to 3 are one
// character and come out whole.
TEST(MixedScriptTokenizer, AsciiRunsGoInsideOtherCharactersStandAlone) {
  capture_errors errors;
  tokenizer_o* t = mixed_script();
  struct text_case {
    std::string text;
    std::vector<token> tokens;
  };
  const text_case cases[] = {
      {"ab cd", {{0, 1, "ab"}, {3, 4, "cd"}}},
      {"ab\xC3\xA9" "cd", {{0, 1, "ab"}, {2, 3, "\xC3\xA9"}, {4, 5, "cd"}}},
      // A stray continuation byte counts as a three-byte lead.
      {"\x80xy", {{0, 2, "\x80xy"}}},
      // A character cut short by the end of the text ends at the last byte.
      {"ab\xE4\xB8", {{0, 1, "ab"}, {2, 3, "\xE4\xB8"}}},
      // A run in which the inner tokenizer finds nothing is skipped.
      {"  \xC3\xA9", {{2, 3, "\xC3\xA9"}}},
      {"\xF0\x9F\x98\x80" "a", {{0, 3, "\xF0\x9F\x98\x80"}, {4, 4, "a"}}},
  };
  for (const text_case& c : cases) EXPECT_EQ(tokens_of(t, c.text), c.tokens) << c.text;
  // A state freed in the middle of a run releases the inner state with it.
  tkzo_state* s = t->new_state(t);
  // Takes the first of three tokens and stops, which leaves the run open and the inner state
  // alive.
  EXPECT_NE(t->first_token(t, s, "ab cd ef"), nullptr);
  t->free_state(t, s, 0);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(MixedScriptTokenizer, FileHoldsTheKindThreeTimesAndReadsBack) {
  capture_errors errors;
  scratch_dir dir;
  tokenizer_o* t = mixed_script();
  ((unitok*)t->data)->flags = 9;
  const std::string path = dir.path + "/mixed.tok";
  ASSERT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  const std::string file = file_text(path);
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  // Seven words: two that come before the slot's output, the kind three times, the version and the
  // flag word.
  ASSERT_GE(bytes.size(), 28u);
  for (size_t i = 2; i <= 4; i++) EXPECT_EQ(le_word_at(bytes, i), UNITOK_KIND) << i;
  EXPECT_EQ(le_word_at(bytes, 5), UNITOK_VERSION);
  EXPECT_EQ(le_word_at(bytes, 6), 9u);
  tokenizer_o* back = load_tokenizer_o(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind, UNITOK_KIND);
  EXPECT_EQ(((unitok*)back->data)->ref_count, 1u);
  const std::string text = "ab\xC3\xA9" "cd";
  EXPECT_EQ(tokens_of(back, text), tokens_of(t, text));
  // Compares the written bytes too, so the flag word and the inner tokenizer must survive the
  // trip, not just the tokens.
  EXPECT_EQ(cjk_wrapper_test::written(back), cjk_wrapper_test::written(t));
  free_tokenizer_o(back, 0);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

// Each row gets one step further: a wrong tag, a wrong version, an end before the flag word, and
// finally a complete header followed by an inner kind 77 that no reader takes.
TEST(MixedScriptTokenizer, MalformedHolderFormsGiveNone) {
  struct bad_case {
    std::vector<uint32_t> words;
    const char* message;
  };
  const bad_case cases[] = {
      {{UNITOK_KIND + 1, 1}, "Incorrect file type (58886190)"},
      {{UNITOK_KIND, 2}, "Unknown version (2)"},
      {{UNITOK_KIND, 1}, "Incorrect file type"},
      {{UNITOK_KIND, 1, 0, 77}, "Unknown tokenizer type."},
  };
  for (const bad_case& c : cases) {
    // Made anew for each row, so errors[0] belongs to that row.
    capture_errors errors;
    FILE* f = stream_with(le_words(c.words));
    EXPECT_EQ(read_unitok(f), nullptr) << c.message;
    close_file_cookies(f);
    ASSERT_FALSE(errors.empty()) << c.message;
    EXPECT_NE(errors[0].second.find(c.message), std::string::npos) << errors[0].second;
  }
}

TEST(UHtagger, FilesOfBothVersionsLoadIntoAHolder) {
  capture_errors errors;
  scratch_dir dir;
  const std::string path = dir.path + "/tagger.uht";
  // Version 2 over the lattice Chinese and Japanese multi-dictionaries.
  j_mdic* japanese = j_mdic_kit::sample();
  u_tokenizer_o* kinds[] = {new_from_c_mdic_u_tokenizer_o(c_mdic_kit::sample()),
                            new_from_j_mdic_u_tokenizer_o(japanese)};
  // The tokenizer holds the dictionary itself, so the test's own hold can go before the tokenizer
  // is used.
  release_j_mdic(japanese);
  for (u_tokenizer_o* u : kinds) {
    ASSERT_NE(u, nullptr);
    // Read before u_htagger_body, which may release u along with its temporary holder.
    const uint32_t kind = u->kind;
    const std::vector<uint8_t> body = u_htagger_body(u);
    ASSERT_TRUE(write_file_text(path, u_htagger_file(body)));
    unitok* h = load_u_htagger(path.c_str());
    ASSERT_NE(h, nullptr) << kind;
    // The fresh holder counts 0 while the tokenizer inside counts 1, the reference being the
    // holder's.
    EXPECT_EQ(h->ref_count, 0u);
    u_tokenizer_o* back = (u_tokenizer_o*)h->inner;
    EXPECT_EQ(back->kind, kind);
    EXPECT_EQ(back->ref_count, 1u);
    // Writing the loaded tokenizer again must give the same bytes. The helper's reference comes
    // and goes, so back stays valid for the checks below.
    EXPECT_EQ(u_htagger_body(back), body);
    // A foreign owner key leaves the holder as it is.
    free_unitok(h, 5);
    EXPECT_EQ(back->ref_count, 1u);
    free_unitok(h, 0);
  }
  // Version 1: a Japanese multi-dictionary body without a kind word.
  j_mdic* d = j_mdic_kit::sample();
  const std::string v1 = j_mdic_kit::written(d);
  release_j_mdic(d);
  // Put together by hand because write_u_htagger writes version 2 alone. The dictionary bytes
  // follow the version directly.
  std::vector<uint8_t> body = le_words({U_HTAGGER_TAG, 1});
  body.insert(body.end(), v1.begin(), v1.end());
  ASSERT_TRUE(write_file_text(path, u_htagger_file(body)));
  unitok* h = load_u_htagger(path.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(((u_tokenizer_o*)h->inner)->kind, J_MDIC_TAG);
  free_unitok(h, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(UHtagger, MalformedFilesGiveNone) {
  scratch_dir dir;
  const std::string path = dir.path + "/bad.uht";
  // Half of a good body keeps its header intact, so the failure comes from inside the dictionary
  // reader.
  std::vector<uint8_t> cut = u_htagger_body(new_from_c_mdic_u_tokenizer_o(c_mdic_kit::sample()));
  cut.resize(cut.size() / 2);
  struct bad_case {
    std::string file;
    std::string message;
  };
  // The file "ab" is too short even for the first word. A missing version and the unknown version
  // 3 give the same message. The last row has an empty message because its text comes from another
  // reader.
  const bad_case cases[] = {
      {std::string(le32_text(1) + le32_text(3)), "Incorrect file type in " + path + "."},
      {std::string("ab"), "Incorrect file type in " + path + "."},
      {u_htagger_file(le_words({U_HTAGGER_TAG + 1, 2})), "Incorrect file type"},
      {u_htagger_file(le_words({U_HTAGGER_TAG, 3})), "Unknown version"},
      {u_htagger_file(le_words({U_HTAGGER_TAG})), "Unknown version"},
      {u_htagger_file(le_words({U_HTAGGER_TAG, 2, K_MDIC_KIND})), "utkzo type not supported."},
      {u_htagger_file(cut), ""},
  };
  for (const bad_case& c : cases) {
    capture_errors errors;
    ASSERT_TRUE(write_file_text(path, c.file));
    EXPECT_EQ(load_u_htagger(path.c_str()), nullptr) << c.message;
    ASSERT_FALSE(errors.empty()) << c.message;
    // Without an expected text, it is enough that some report was made.
    if (!c.message.empty()) {
      EXPECT_EQ(errors[0].second, c.message);
    }
  }
  capture_errors errors;
  EXPECT_EQ(load_u_htagger((dir.path + "/missing.uht").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + dir.path + "/missing.uht.");
}
