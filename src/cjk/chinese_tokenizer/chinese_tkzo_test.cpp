/*
 * Exercises a byte-text tokenizer that wraps a universal tokenizer, with an optional character map
 * and an encoding, mostly through the generic tokenizer operations. A typical test builds the
 * wrapper in a scratch directory, collects its tokens as start, inclusive end and bytes, then
 * writes it, reads it back and compares the tokens. Others feed the reader damaged bodies or
 * follow the reference counts of shared records and maps. Messages are gathered by a
 * capture_errors object, and many tests free the wrapper before the last look at it, so that what
 * freeing reports is checked too.
 */
#include "cjk/chinese_tokenizer/chinese_tkzo.h"

#include <gtest/gtest.h>

#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese_tokenizer/cjk_wrapper_test_util.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/j_mdic/j_mdic_kit.h"
#include "cjk/japanese/j_utkzo.h"
#include "cjk/korean/k_mdic_kit.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "encoding/chmap/chmap.h"
#include "memory/mem/mem.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "base/encoding/encoding.h"
#include "base/stream/stream.h"
#include "entry_fixture.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using cjk_wrapper_test::token;
using cjk_wrapper_test::tokens_of;

namespace {

// A wrapper over the sample dictionary for texts of encoding through map.
tokenizer_o* sample_wrapper(const std::string& dir, chmap* map, uint32_t encoding) {
  // The inner tokenizer and the map are handed over without raising a count here, so callers free
  // only the returned tokenizer_o.
  u_tokenizer_o* inner = cjk_wrapper_test::c_seg_u_tokenizer(dir);
  chinese_tkzo* r = new_chinese_tkzo(inner, map, encoding);
  return wrap_chinese_tkzo_tokenizer_o(r);
}

// A character-map set whose Big5 table knows ASCII, 人 (A4 48) and 民 (A5 C1).
chmap* big5_map() {
  // An all-zero set is written and read back, so the map under test is one that read_chmap built;
  // only its Big5 table is then filled in.
  chmap* empty = (chmap*)alloc_zeroed_mem(sizeof(chmap));
  FILE* f = tmpfile();
  write_chmap(f, empty);
  free_mem(empty);
  rewind(f);
  chmap* map = read_chmap(f);
  close_file_cookies(f);
  if (!map || !map->gb[CHMAP_BIG5]) return map;
  for (uint16_t b = 1; b < 0x80; b++) map->gb[CHMAP_BIG5]->code_points[b] = b;
  // The index is the two Big5 bytes as one number, first byte high: A4 48 becomes 0xA448.
  map->gb[CHMAP_BIG5]->code_points[0xA448] = 0x4EBA;
  map->gb[CHMAP_BIG5]->code_points[0xA5C1] = 0x6C11;
  return map;
}

tokenizer_o* saved_and_loaded(tokenizer_o* t, const std::string& path) {
  // A failed save is noted but does not stop the helper; t stays the caller's, and the loaded
  // tokenizer is a second object to free.
  EXPECT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  return load_tokenizer_o(path.c_str());
}

}  // namespace

TEST(ChineseTkzo, Utf8TokensCarryByteOffsetsThroughAFile) {
  capture_errors errors;
  scratch_dir dir;
  tokenizer_o* t = sample_wrapper(dir.path, nullptr, 0);
  ASSERT_NE(t, nullptr);
  const std::string text = "中国人民";
  // Each of these characters takes three bytes in UTF-8 and ends are inclusive, so the first two
  // cover bytes 0-5 and the next two 6-11.
  const std::vector<token> expected = {{0, 5, "中国"}, {6, 11, "人民"}};
  EXPECT_EQ(tokens_of(t, text), expected);
  // A three-byte character at the start of the text: bytes 0-2.
  const std::vector<token> single = tokens_of(t, "民中国");
  // Stops here on an empty list, since front() and back() below need an element.
  ASSERT_FALSE(single.empty());
  EXPECT_EQ(single.front(), token(0, 2, "民"));
  EXPECT_EQ(std::get<1>(single.back()), 8u);

  const std::string path = dir.path + "/wrapper.tok";
  tokenizer_o* back = saved_and_loaded(t, path);
  ASSERT_NE(back, nullptr);
  const std::string file = file_text(path);
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  // Words are four bytes, so 24 bytes make words 0 to 5 readable.
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(le_word_at(bytes, 1), TOKENIZER_FILE_TYPE);
  for (size_t i = 2; i <= 4; i++) EXPECT_EQ(le_word_at(bytes, i), CHINESE_TKZO_KIND) << i;
  EXPECT_EQ(le_word_at(bytes, 5), CHINESE_TKZO_VERSION);
  EXPECT_EQ(back->kind, CHINESE_TKZO_KIND);
  EXPECT_EQ(((chinese_tkzo*)back->data)->inner->kind, C_SEG_DIC_KIND);
  EXPECT_EQ(tokens_of(back, text), expected);
  // Written again, the loaded tokenizer gives the same bytes.
  EXPECT_EQ(cjk_wrapper_test::written(back), cjk_wrapper_test::written(t));
  // The loaded tokenizer shares nothing with t that the test must release, so each is freed once.
  free_tokenizer_o(back, 0);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

// Tokens asked for without the kind's own state: none, and said.
TEST(ChineseTkzo, NoStateIsSaid) {
  capture_errors errors;
  scratch_dir dir;
  tokenizer_o* t = sample_wrapper(dir.path, nullptr, 0);
  ASSERT_NE(t, nullptr);
  tkzo_state* plain = new_tkzo_state();  // no work record
  EXPECT_EQ(first_token_tokenizer_o(t, nullptr, "中国"), nullptr);
  EXPECT_EQ(first_token_tokenizer_o(t, plain, "中国"), nullptr);
  EXPECT_EQ(next_token_tokenizer_o(t, plain, "中国"), nullptr);
  // This state did not come from the tokenizer's own new-state operation, so it goes back through
  // the plain release function.
  free_tkzo_state(plain, 0);
  // One message for each of the three calls above; a silent null would leave the count short.
  ASSERT_EQ(errors.size(), 3u);
  for (size_t i = 0; i < errors.size(); i++)
    EXPECT_EQ(errors[i], (std::pair<uint32_t, std::string>{
                             1, "No state for the Chinese tokenizer: make one with its new state operation"}));
  free_tokenizer_o(t, 0);
}

TEST(ChineseTkzo, OldLayoutBeforeTheCookieDate) {
  capture_errors errors;
  scratch_dir dir;
  tokenizer_o* t = sample_wrapper(dir.path, nullptr, ENCODING_UTF8);
  // The old date covers only the one write. It is set to 0 before reading, so the reader must
  // recognise the old layout from the bytes themselves.
  set_compatibility_date(20080128);
  const std::vector<uint8_t> old = cjk_wrapper_test::written(t);
  set_compatibility_date(0);
  // Kind word twice (the write slot), then the encoding: no version, no cookie.
  ASSERT_GE(old.size(), 12u);
  EXPECT_EQ(le_word_at(old, 0), CHINESE_TKZO_KIND);
  EXPECT_EQ(le_word_at(old, 2), ENCODING_UTF8);
  FILE* f = stream_with(old);
  tokenizer_o* back = read_tokenizer_o(f);
  close_file_cookies(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(((chinese_tkzo*)back->data)->inner->kind, C_SEG_DIC_KIND);
  EXPECT_EQ(tokens_of(back, "中国人民"), tokens_of(t, "中国人民"));
  free_tokenizer_o(back, 0);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(ChineseTkzo, OneRecordWrittenTwiceReadsBackAsOneObject) {
  capture_errors errors;
  scratch_dir dir;
  tokenizer_o* t = sample_wrapper(dir.path, nullptr, 0);
  FILE* f = tmpfile();
  const long start = ftell(f);
  // Writes the record under the tokenizer_o directly, so the outer file words are not part of the
  // measured sizes.
  write_chinese_tkzo(f, (chinese_tkzo*)t->data);
  const long first = ftell(f);
  write_chinese_tkzo(f, (chinese_tkzo*)t->data);
  // The second time: kind word, version and the reference (0, cookie) only.
  EXPECT_EQ(ftell(f) - first, 16);
  // The first write carries the body as well, so it must be longer than the four words of a mere
  // reference.
  EXPECT_GT(first - start, 16);
  close_file_cookies(f);

  // A fresh stream knows no earlier write: the record goes out whole again, then as a reference,
  // which gives the reader something to resolve.
  f = tmpfile();
  write_chinese_tkzo(f, (chinese_tkzo*)t->data);
  write_chinese_tkzo(f, (chinese_tkzo*)t->data);
  rewind(f);
  chinese_tkzo* a = read_chinese_tkzo(f);
  chinese_tkzo* b = read_chinese_tkzo(f);
  close_file_cookies(f);
  ASSERT_NE(a, nullptr);
  // The reference resolves to the object read just before it and adds a holder, hence one pointer
  // with a count of 2.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->ref_count, 2u);
  // Both names mean the same object: this call only drops the count to 1, and the one on a below
  // gives up the last reference.
  free_chinese_tkzo(b, 0);
  EXPECT_EQ(a->ref_count, 1u);
  free_chinese_tkzo(a, 0);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(ChineseTkzo, Big5TextGivesTrueByteOffsets) {
  capture_errors errors;
  scratch_dir dir;
  chmap* map = big5_map();
  ASSERT_NE(map, nullptr);
  tokenizer_o* t = sample_wrapper(dir.path, map, ENCODING_BIG5);
  // "12" then 人民 in Big5 (A4 48, A5 C1).
  const std::string text = "12\xA4\x48\xA5\xC1";
  // Offsets count the bytes as given. In UTF-8 the two characters would fill bytes 2-7, but their
  // four Big5 bytes are 2-5.
  const std::vector<token> expected = {{0, 1, "12"}, {2, 5, "\xA4\x48\xA5\xC1"}};
  EXPECT_EQ(tokens_of(t, text), expected);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

// A map replaced through the entry table goes back by its own release rule:
// a map another holder shares loses one reference, the record's only map is
// freed (the leak check sees it otherwise), and the same map set again stays.
TEST(ChineseTkzo, ReplacedMapIsReleased) {
  capture_errors errors;
  scratch_dir dir;
  // The setter is reached by its slot number, so the function type given here must match what the
  // entry table holds there.
  auto set_chmap = slot_fn<void (*)(chinese_tkzo*, chmap*)>(1927);
  chmap* shared = big5_map();
  ASSERT_NE(shared, nullptr);
  shared->ref_count = 2;  // the record's reference and the test's
  tokenizer_o* t = sample_wrapper(dir.path, shared, ENCODING_BIG5);
  ASSERT_NE(t, nullptr);
  chinese_tkzo* r = (chinese_tkzo*)t->data;
  chmap* own = big5_map();
  ASSERT_NE(own, nullptr);
  set_chmap(r, own);
  EXPECT_EQ(r->map, own);
  EXPECT_EQ(shared->ref_count, 1u);
  // A setter that released the old map before comparing would free own here and leave the record
  // pointing at it; the tokens below are read through that map.
  set_chmap(r, own);
  EXPECT_EQ(r->map, own);
  EXPECT_EQ(tokens_of(t, "12\xA4\x48\xA5\xC1"), (std::vector<token>{{0, 1, "12"}, {2, 5, "\xA4\x48\xA5\xC1"}}));
  set_chmap(r, nullptr);  // frees own: the record held its only reference
  EXPECT_EQ(r->map, nullptr);
  set_chmap(r, shared);   // the test's reference passes to the record
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(ChineseTkzo, AnEncodingWithoutOffsetsGivesNoToken) {
  capture_errors errors;
  scratch_dir dir;
  // Both conditions are set up at once: an encoding without offsets, and no map to decode it with.
  tokenizer_o* t = sample_wrapper(dir.path, nullptr, ENCODING_JIS);
  EXPECT_TRUE(tokens_of(t, "abc").empty());
  // The messages are compared by position, the warning about positions first, so the count must
  // hold before indexing.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].first, ERR_WARNING);
  EXPECT_NE(errors[0].second.find("Positions can only be returned for UTF-8"), std::string::npos);
  // Without a character map the text is not decoded either, and that is said.
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("No character map given to convert from encoding 'jis' (id 67)")));
  free_tokenizer_o(t, 0);
}

TEST(ChineseTkzo, MalformedBodiesGiveNone) {
  struct bad_case {
    std::vector<uint32_t> words;
    const char* message;
  };
  // A lone kind word leaves no version, which is reported as version 0. A wrong kind word is
  // printed in decimal, 0xFFFFFF00 as 4294967040, while a body that ends where a kind word is due
  // gives the message without a number.
  const bad_case cases[] = {
      {{CHINESE_TKZO_KIND, 2}, "Unknown version (2)"},
      {{CHINESE_TKZO_KIND}, "Unknown version (0)"},
      {{0xFFFFFF00u, 1, 2}, "Incorrect file type (4294967040)"},
      {{CHINESE_TKZO_KIND, 1, 1, 1, ENCODING_UTF8, 23098}, "utkzo file is not supported"},
      {{CHINESE_TKZO_KIND, 1, 1, 1, ENCODING_UTF8, 12345}, "utkzo file is not supported"},
      {{CHINESE_TKZO_KIND, 1, 1}, "Incorrect file type"},
      {{}, "Incorrect file type"},
  };
  for (const bad_case& c : cases) {
    // A new capture for each case, so that errors[0] belongs to this body and not to the one
    // before.
    capture_errors errors;
    FILE* f = stream_with(le_words(c.words));
    EXPECT_EQ(read_chinese_tkzo(f), nullptr) << c.message;
    close_file_cookies(f);
    ASSERT_FALSE(errors.empty()) << c.message;
    EXPECT_EQ(errors[0].first, ERR_ERROR);
    EXPECT_EQ(errors[0].second, c.message);
  }
}

TEST(ChineseTkzo, EveryCutOfAStoredBodyFailsCleanly) {
  scratch_dir dir;
  std::vector<uint8_t> body;
  {
    // The inner block ends this capture before the loop opens its own, and only the bytes outlive
    // it.
    capture_errors errors;
    tokenizer_o* t = sample_wrapper(dir.path, nullptr, 0);
    FILE* f = tmpfile();
    write_chinese_tkzo(f, (chinese_tkzo*)t->data);
    body = stream_contents(f);
    close_file_cookies(f);
    free_tokenizer_o(t, 0);
  }
  // Cuts spread over the body (the empty map makes it large).
  const size_t step = body.size() / 31 + 1;
  for (size_t cut = 0; cut < body.size(); cut += (cut < 64 ? 4 : step)) {
    capture_errors errors;
    FILE* f = stream_with(std::vector<uint8_t>(body.begin(), body.begin() + cut));
    chinese_tkzo* r = read_chinese_tkzo(f);
    close_file_cookies(f);
    EXPECT_EQ(r, nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
    // Null whenever the check above held; the call matters only if a cut body was accepted after
    // all.
    free_chinese_tkzo(r, 0);
  }
}

TEST(ChineseTkzo, WrapperOverALatticeMultiDictionaryRoundTrips) {
  capture_errors errors;
  scratch_dir dir;
  u_tokenizer_o* u = new_from_c_mdic_u_tokenizer_o(c_mdic_kit::sample());
  ASSERT_NE(u, nullptr);
  tokenizer_o* t = new_from_u_tokenizer_o_tokenizer_o(u);
  ASSERT_NE(t, nullptr);
  // The wrapper has taken the only reference to u, so freeing t is enough and u must not be
  // released here.
  EXPECT_EQ(u->ref_count, 1u);
  const std::string text = "中国人民";
  const std::vector<token> tokens = tokens_of(t, text);
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(std::get<0>(tokens.front()), 0u);
  // The inner split is left open; only the ends are fixed, at byte 0 and at 11 for this text of 12
  // bytes.
  EXPECT_EQ(std::get<1>(tokens.back()), text.size() - 1);
  // The end is inclusive, so a token from 0 to 5 has 5 - 0 + 1 = 6 bytes.
  for (const token& k : tokens) EXPECT_EQ(std::get<2>(k), text.substr(std::get<0>(k), std::get<1>(k) - std::get<0>(k) + 1));
  tokenizer_o* back = saved_and_loaded(t, dir.path + "/lattice.tok");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(tokens_of(back, text), tokens);
  free_tokenizer_o(back, 0);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(ChineseTkzo, JapaneseAndKoreanInnerKindsRoundTrip) {
  capture_errors errors;
  scratch_dir dir;
  write_file_text(dir.path + "/korean.utk", k_mdic_kit::sample_file_bytes());
  j_mdic* japanese = j_mdic_kit::sample();
  u_tokenizer_o* inner[] = {new_from_j_mdic_u_tokenizer_o(japanese),
                            load_u_tokenizer_o((dir.path + "/korean.utk").c_str())};
  // The tokenizer made from the dictionary keeps its own reference, so the test gives up the one
  // it got from sample().
  release_j_mdic(japanese);
  const std::string texts[] = {"食べた学校 ab", "사람은 학교"};
  for (int k = 0; k < 2; k++) {
    ASSERT_NE(inner[k], nullptr) << k;
    // Noted before wrapping, to be compared with the inner kind that comes back from the file.
    const uint32_t kind = inner[k]->kind;
    tokenizer_o* t = new_from_u_tokenizer_o_tokenizer_o(inner[k]);
    const std::vector<token> tokens = tokens_of(t, texts[k]);
    ASSERT_FALSE(tokens.empty()) << k;
    for (const token& x : tokens)
      EXPECT_EQ(std::get<2>(x), texts[k].substr(std::get<0>(x), std::get<1>(x) - std::get<0>(x) + 1)) << k;
    // Both rounds use the same path; the second save replaces the first file, whose tokenizer has
    // been freed by then.
    tokenizer_o* back = saved_and_loaded(t, dir.path + "/inner.tok");
    ASSERT_NE(back, nullptr) << k;
    EXPECT_EQ(((chinese_tkzo*)back->data)->inner->kind, kind);
    EXPECT_EQ(tokens_of(back, texts[k]), tokens) << k;
    free_tokenizer_o(back, 0);
    free_tokenizer_o(t, 0);
  }
  EXPECT_TRUE(errors.empty());
}
