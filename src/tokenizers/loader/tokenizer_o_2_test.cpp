/*
 * Checks the ways of getting a tokenizer: from a character-set expression, from a tokenizer file,
 * over a memory image, and from a textual description. Many calls go through numbered entry slots,
 * so the table's wiring is tested along with the functions behind it. The file tests save a
 * tokenizer, inspect the leading words, reload it and compare token lists, then alter or shorten
 * valid bytes and check the exact report. The description tests pair a spec with a text and the
 * tokens it must give. States are released before their tokenizer, because free_state takes the
 * tokenizer as an argument.
 */
#include "tokenizers/loader/tokenizer_o_2.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"
#include "tokenizers/byte/bytetkzo.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/dic_segmenter/dic_segmenter.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "texts.h"
#include "tokens.h"

namespace {

using texts = std::vector<std::string>;

TEST(TokenizerHost, TokenizesThroughTheEntryTable) {
  auto from_expression = slot_fn<tokenizer_o* (*)(const char*)>(1535);
  auto new_state = slot_fn<tkzo_state* (*)()>(3270);
  auto first = slot_fn<tkzo_state* (*)(tokenizer_o*, tkzo_state*, const char*)>(1530);
  auto next = slot_fn<tkzo_state* (*)(tokenizer_o*, tkzo_state*, const char*)>(1531);
  auto start = slot_fn<uint32_t (*)(tkzo_state*)>(3278);
  auto end = slot_fn<uint32_t (*)(tkzo_state*)>(3273);
  auto first_word = slot_fn<uint32_t (*)(tkzo_state*)>(3283);
  auto type = slot_fn<uint32_t (*)(tkzo_state*)>(3279);
  auto joined = slot_fn<uint32_t (*)(d_string*, int_array*, int_array*, const char*, tokenizer_o*, tkzo_state*,
                                     char)>(1519);
  auto positions = slot_fn<uint32_t (*)(d_string*, int_array*, const char*, tokenizer_o*, tkzo_state*)>(1518);
  auto free_state = slot_fn<void (*)(void*, void*, uint32_t)>(1532);
  auto release = slot_fn<void (*)(tokenizer_o*, uint32_t)>(1529);

  tokenizer_o* t = from_expression("[A-Za-z0-9]");
  tkzo_state* s = new_state();
  const char* text = "Hello, World 42";
  std::vector<std::vector<uint32_t>> seen;
  // Each row is start, inclusive end, word number and type. "Hello" covers bytes 0 to 4; the comma
  // and blank at 5 and 6 belong to no token, so "World" starts at 7 as word 1.
  for (tkzo_state* r = first(t, s, text); r; r = next(t, s, text))
    seen.push_back({start(r), end(r), first_word(r), type(r)});
  EXPECT_EQ(seen, (std::vector<std::vector<uint32_t>>{{0, 4, 0, 0}, {7, 11, 1, 0}, {13, 14, 2, 0}}));

  d_string_holder out;
  int_array* starts = new_int_array(1);
  int_array* ends = new_int_array(1);
  // The state has just reached the end of the text and is used again as it is: the call starts its
  // own scan from the beginning. It returns the token count and fills starts and ends with one
  // entry per token.
  EXPECT_EQ(joined(out.s, starts, ends, text, t, s, '|'), 3u);
  EXPECT_EQ(out.text(), "Hello|World|42");
  EXPECT_EQ((std::vector<int32_t>{starts->items[0], starts->items[1], starts->items[2]}),
            (std::vector<int32_t>{0, 7, 13}));
  EXPECT_EQ(ends->items[2], 14);

  int_array* values = new_int_array(1);
  // Five values are stored per token: start, end, a value that is 0 here, the token's offset in
  // the joined output, and its length. "World" gives 7, 11, 0, 5, 5, since "Hello" fills the first
  // five bytes of the output. The earlier "Hello|World|42" is replaced, not extended.
  EXPECT_EQ(positions(out.s, values, text, t, s), 3u);
  EXPECT_EQ(out.text(), "HelloWorld42");
  EXPECT_EQ(std::vector<int32_t>(values->items, values->items + 15),
            (std::vector<int32_t>{0, 4, 0, 0, 5, 7, 11, 0, 5, 5, 13, 14, 0, 10, 2}));

  EXPECT_EQ(first(t, s, ""), nullptr);
  // The output still holds text from the previous call, so the empty result shows that it is
  // cleared even when no token is found.
  EXPECT_EQ(joined(out.s, starts, ends, "", t, s, '|'), 0u);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(positions(out.s, values, " ,", t, s), 0u);
  EXPECT_EQ(out.text(), "");

  free_array(starts);
  free_array(ends);
  free_array(values);
  free_state(t, s, 0);
  release(t, 0);
}

TEST(TokenizerHost, SlotWrappersOfTheProtocol) {
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  auto copy_state = slot_fn<void (*)(tokenizer_o*, tkzo_state*, tkzo_state*)>(1525);
  auto set_data = slot_fn<void (*)(tokenizer_o*, void*)>(1527);
  tkzo_state* a = new_state_tokenizer_o(t);
  tkzo_state* b = new_state_tokenizer_o(t);
  ASSERT_TRUE(first_token_tokenizer_o(t, a, "ab cd"));
  ASSERT_TRUE(next_token_tokenizer_o(t, a, "ab cd"));
  // The destination comes before the source. State a stands on its second token, so b receives the
  // text "cd" and word number 1.
  copy_state(t, b, a);
  EXPECT_EQ(text_of(b->text), "cd");
  EXPECT_EQ(b->first_word, 1u);
  void* data = t->data;
  // set_data swaps the pointer without releasing the old record, which is why the saved pointer
  // can be put back. It must be put back before free_tokenizer_o, or the record would be left
  // behind.
  set_data(t, nullptr);
  EXPECT_EQ(t->data, nullptr);
  set_data(t, data);
  free_state_tokenizer_o(t, a, 0);
  free_state_tokenizer_o(t, b, 0);
  free_tokenizer_o(t, 0);
  // Null tokenizers answer nothing.
  EXPECT_EQ(first_token_tokenizer_o(nullptr, nullptr, "x"), nullptr);
  EXPECT_EQ(write_image_tokenizer_o(nullptr, nullptr), 0u);
  free_tokenizer_o(nullptr, 0);
}

// ---- tokenizer files

// Ideographs as word sequences, the ideographic space as separator.
const char* const SEQUENCES = "E4 B8 80,1\nE4 B8 81,1\nE3 80 80,0\n";
// The bytes are "ab", U+4E00, U+4E01, the ideographic space U+3000, and "cd". The literal is split
// before "cd" because a hex escape takes in all hex digits that follow, so "\x80cd" would be read
// as one escape.
const char* const IDEOGRAPHS = "ab\xe4\xb8\x80\xe4\xb8\x81\xe3\x80\x80" "cd";

// Builds a segmenter by hand, with the blank as a skipped character and "." as a token by itself.
// Zeroed memory leaves the remaining fields empty, and the record is attached to the tokenizer,
// whose free slot the tests then use to release it.
tokenizer_o* segmenter() {
  dic_segmenter* h = (dic_segmenter*)alloc_zeroed_mem(sizeof(dic_segmenter));
  h->classes = new_ml_hash_string();
  add_ml_hash_string(h->classes, " ", SEGMENT_SKIP, 1);
  add_ml_hash_string(h->classes, ".", SEGMENT_SINGLE, 1);
  tokenizer_o* t = new_dic_segmenter_tokenizer_o();
  t->data = h;
  return t;
}

TEST(TokenizerFiles, SavedFilesOfEveryKindReloadAlike) {
  scratch_dir dir;
  tokenizer_o* kinds[] = {new_charset_from_str_tokenizer_o("[A-Za-z0-9]"), new_byte_tokenizer_o(), segmenter(),
                          new_charset_tkize_tokenizer_o(
                              init_from_file_charset_utf8_tkize(dir.write("seq", SEQUENCES).c_str()))};
  auto save = slot_fn<int32_t (*)(const char*, tokenizer_o*)>(1520);
  auto load = slot_fn<tokenizer_o* (*)(const char*)>(1533);
  // Entries match kinds by index, so a kind added to one array needs a text in the other and a
  // larger loop bound.
  const char* text_of_kind[] = {"Hello, World 42", "ab c", "ab.cd e", IDEOGRAPHS};
  for (size_t k = 0; k < 4; k++) {
    std::string path = dir.file("kind" + std::to_string(k));
    ASSERT_EQ(save(path.c_str(), kinds[k]), 1);
    std::string bytes = file_text(path);
    ASSERT_GE(bytes.size(), 16u);
    std::vector<uint8_t> words(bytes.begin(), bytes.end());
    EXPECT_EQ(le_word_at(words, 0), 1u);
    EXPECT_EQ(le_word_at(words, 1), TOKENIZER_FILE_TYPE);
    // The kind word appears twice: the loader reads the first to choose the reader, and the kind's
    // own body starts with the second as its tag.
    EXPECT_EQ(le_word_at(words, 2), kinds[k]->kind);
    EXPECT_EQ(le_word_at(words, 3), kinds[k]->kind);
    tokenizer_o* back = load(path.c_str());
    ASSERT_NE(back, nullptr) << k;
    EXPECT_EQ(back->kind, kinds[k]->kind);
    EXPECT_EQ(tokens_of(back, text_of_kind[k]), tokens_of(kinds[k], text_of_kind[k])) << k;
    // Two empty lists would also compare equal, so the reloaded tokenizer must be shown to produce
    // tokens.
    EXPECT_FALSE(tokens_of(back, text_of_kind[k]).empty()) << k;
    back->free(back, 0);
    kinds[k]->free(kinds[k], 0);
  }
  // The loop has already released the original kinds[0], so the element is reused for a new
  // tokenizer. Saving below a directory that does not exist must return 0.
  EXPECT_EQ(save((dir.path + "/no/such/dir").c_str(), kinds[0] = new_byte_tokenizer_o()), 0);
  kinds[0]->free(kinds[0], 0);
}

TEST(TokenizerFiles, DefaultTokenizerFileBytes) {
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  const uint8_t* table = ((charset_tkize*)t->data)->table;
  auto write_file = slot_fn<void (*)(FILE*, tokenizer_o*)>(1521);
  // The current layout is six words, the 256-byte table and a closing absent marker. The fifth
  // word is the version, here 2.
  std::vector<uint8_t> expected = le_words({1, TOKENIZER_FILE_TYPE, 3837483, 3837483, 2, 1});
  append_bytes(expected, table, 256);
  append_le_words(expected, {100000000});
  EXPECT_EQ(bytes_written([&](FILE* f) { write_file(f, t); }), expected);

  // With this date set, the writer falls back to version 1, which has neither the sixth word nor
  // the closing marker, just five words and the table.
  set_compatibility_date(20080101);
  std::vector<uint8_t> old = le_words({1, TOKENIZER_FILE_TYPE, 3837483, 3837483, 1});
  append_bytes(old, table, 256);
  EXPECT_EQ(bytes_written([&](FILE* f) { write_tokenizer_o(f, t); }), old);
  // The date stays in force until changed; without this reset the write_body calls below would
  // produce the old layout and not match.
  set_compatibility_date(0);

  // The embedded form is the kind word and the body; the stream reader takes it back.
  auto write_body = slot_fn<void (*)(tokenizer_o*, FILE*)>(1528);
  auto read = slot_fn<tokenizer_o* (*)(FILE*)>(1526);
  for (const std::vector<uint8_t>& file : {expected, old}) {
    // Skipping 8 bytes drops the two file header words and leaves the kind word and body. Both
    // versions must be readable, and both are written back in the current layout.
    std::vector<uint8_t> body(file.begin() + 8, file.end());
    tokenizer_o* back = read_from_bytes(body, read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bytes_written([&](FILE* f) { write_body(back, f); }),
              std::vector<uint8_t>(expected.begin() + 8, expected.end()));
    back->free(back, 0);
  }
  t->free(t, 0);
}

// Replaces the little-endian word at index i, that is bytes 4*i to 4*i+3, which must lie inside
// the data. The vector is passed by value, so the valid original stays usable for the next case.
std::vector<uint8_t> with_word(std::vector<uint8_t> bytes, size_t i, uint32_t w) {
  std::vector<uint8_t> le = le_words({w});
  std::copy(le.begin(), le.end(), bytes.begin() + 4 * i);
  return bytes;
}

// Keeps the first n bytes; n must not exceed the size.
std::vector<uint8_t> cut(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + n);
}

TEST(TokenizerFiles, MalformedFilesAreRefused) {
  scratch_dir dir;
  tokenizer_o* charset = new_charset_from_str_tokenizer_o("[a-z]");
  tokenizer_o* bytes_kind = new_byte_tokenizer_o();
  tokenizer_o* seg = segmenter();
  // The valid bytes of each kind are captured once, so the tokenizers can be released before the
  // cases are derived from these copies.
  const std::vector<uint8_t> c = bytes_written([&](FILE* f) { write_tokenizer_o(f, charset); });
  const std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_tokenizer_o(f, bytes_kind); });
  const std::vector<uint8_t> s = bytes_written([&](FILE* f) { write_tokenizer_o(f, seg); });
  charset->free(charset, 0);
  bytes_kind->free(bytes_kind, 0);
  seg->free(seg, 0);

  const std::string unknown_kind = "] error 0.\nUnknown tokenizer type.";
  struct malformed_case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;  // "" when nothing is reported; a leading "]" matches the end of a prefixed text
  };
  // Word 1 is the file type, word 2 the kind, word 3 the body's tag and word 4 its version. A word
  // missing at the end of a file reads as 0, hence "(0)" for the empty file and an unknown kind
  // when the kind word is cut off. The two segmenter cases return null without a report.
  const malformed_case cases[] = {
      {"empty file", {}, "%s: unrecognized file type (0)"},
      {"first word only", cut(c, 4), "%s: unrecognized file type (0)"},
      {"second word 8872394", with_word(c, 1, 8872394), "%s: unrecognized file type (8872394)"},
      {"kind word missing", cut(c, 8), unknown_kind},
      {"kind 12345", with_word(c, 2, 12345), unknown_kind},
      {"two-level kind", with_word(c, 2, 32983), unknown_kind},
      {"character-set tag", with_word(c, 3, 3837484), "Unknown type"},
      {"character-set version 3", with_word(c, 4, 3), "Unknown object version."},
      {"character-set table cut at 100 bytes", cut(c, 20 + 100), "Incorrect file type"},
      {"byte tag", with_word(b, 3, 7), "Unknown type"},
      {"byte table cut", cut(b, b.size() - 1), "Incorrect file type"},
      {"segmenter version 2", with_word(s, 4, 2), ""},
      {"segmenter table cut", cut(s, s.size() - 4), ""},
  };
  for (const malformed_case& m : cases) {
    std::string path = dir.write("bad", std::string(m.bytes.begin(), m.bytes.end()));
    // A fresh capture in each round keeps the count of one report from including those of earlier
    // cases.
    capture_errors errors;
    EXPECT_EQ(load_tokenizer_o(path.c_str()), nullptr) << m.what;
    if (m.message.empty()) {
      EXPECT_TRUE(errors.empty()) << m.what;
      continue;
    }
    ASSERT_EQ(errors.size(), 1u) << m.what;
    EXPECT_EQ(errors[0].first, 0u) << m.what;
    // Every report names the file: the reader's own are given it in front.
    std::string expected = m.message;
    // Three shapes are told apart. A leading "%s" is replaced by the path, and substr(2) keeps the
    // colon; a leading "]" stays as it is, to be matched as an ending; other texts get the path
    // and ": " in front.
    if (expected.compare(0, 3, "%s:") == 0)
      expected = path + expected.substr(2);
    else if (expected[0] != ']')
      expected = path + ": " + expected;
    if (expected[0] == ']') {
      // What stands between the module name and the function name is not fixed by the test, so the
      // start, the end and the function name are matched separately.
      EXPECT_EQ(errors[0].second.rfind(path + ": [qbltk/tokenizer_o_2/tokenizer_o_2,", 0), 0u) << errors[0].second;
      // Guards the subtraction below, which is unsigned and would wrap if the report were shorter
      // than the expected ending.
      ASSERT_GE(errors[0].second.size(), expected.size());
      EXPECT_EQ(errors[0].second.substr(errors[0].second.size() - expected.size()), expected) << m.what;
      EXPECT_NE(errors[0].second.find(",read_tokenizer_o] error 0."), std::string::npos) << m.what;
    } else {
      EXPECT_EQ(errors[0].second, expected) << m.what;
    }
  }

  capture_errors errors;
  std::string missing = dir.file("missing");
  EXPECT_EQ(load_tokenizer_o(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  // The loader's format ends in a newline, but the captured text does not.
  EXPECT_EQ(errors[0].second, missing + ": cannot open file");
}

TEST(TokenizerImages, OnlyImageableKindsAreRebuilt) {
  tokenizer_o* b = new_byte_tokenizer_o();
  capture_errors errors;
  // The byte tokenizer is a registered kind without a rebuild, and a null image has no kind to
  // look up. Both end in the same report, which accounts for the two errors counted below.
  EXPECT_EQ(offset_pointers_tokenizer_o_with_plmr(b, 0, 1, nullptr), nullptr);
  EXPECT_EQ(offset_pointers_tokenizer_o_with_plmr(nullptr, 0, 1, nullptr), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unrecognized tokenizer type -- cannot offset pointers")));
  b->free(b, 0);
  EXPECT_NE(find_tokenizer_kind(3837483), nullptr);
  EXPECT_NE(find_tokenizer_kind(564642352), nullptr);
  EXPECT_NE(find_tokenizer_kind(983542574), nullptr);
  EXPECT_EQ(find_tokenizer_kind(32983), nullptr);
}

// ---- descriptions

TEST(TokenizerDescription, EachRuleBuildsItsTokenizer) {
  scoped_env no_type("DIDED_TKIZE_TYPE", nullptr);
  scoped_env no_language("DIDED_LANGUAGE", nullptr);
  scratch_dir dir;
  // With this list the comma and semicolon count as word bytes, so "a,b c;d" is cut at the blank
  // alone.
  std::string list = dir.write("list", "NOTALPHA\n&32\n");
  std::string words = dir.write("words", "a\nb\n");
  std::string sequences = dir.write("seq", SEQUENCES);
  std::string binary = dir.file("binary");
  // A digits-only set makes the reloaded tokenizer distinguishable from the default: "a1 22b"
  // gives "1" and "22", where the default would keep "a1" and "22b".
  tokenizer_o* saved = new_charset_from_str_tokenizer_o("[0-9]");
  ASSERT_EQ(save_tokenizer_o(binary.c_str(), saved), 1);
  saved->free(saved, 0);

  struct spec_case {
    std::string spec;  // "(none)": no description
    const char* text;
    texts tokens;
  };
  // "DEFAULTX" fails the exact comparison, matches no prefix and reaches the same default as an
  // unknown name. In "SEPSET=[a\\]b]" the backslash makes "]" a listed separator, so the list is
  // a, ] and b. In "SEPSET=[a\\" nothing follows the backslash, so the list ends there and the
  // backslash remains a word byte, as "y\\z" shows. An empty list leaves all bytes as word bytes,
  // so "a b" stays whole.
  const spec_case cases[] = {
      {"(none)", "ab,c-d 1", {"ab", "c", "d", "1"}},
      {"DEFAULT", "ab,c-d 1", {"ab", "c", "d", "1"}},
      {"DEFAULTX", "ab,c-d 1", {"ab", "c", "d", "1"}},
      {"UNHEARD_OF", "ab,c-d 1", {"ab", "c", "d", "1"}},
      {"CHARSET=[a-c]", "abcd, ca", {"abc", "ca"}},
      {"CHARSETFILE=" + list, "a,b c;d", {"a,b", "c;d"}},
      {"CHARSET_UTF8_FILE=" + sequences, IDEOGRAPHS, {"ab", "\xe4\xb8\x80", "\xe4\xb8\x81", "cd"}},
      {"SEPSET=[ ,]", "a,b c-d", {"a", "b", "c-d"}},
      {"SEPSET=[a\\]b]", "xaybz]w", {"x", "y", "z", "w"}},
      {"SEPSET=[a\\", "xay\\z", {"x", "y\\z"}},
      {"SEPSET", "a b", {"a b"}},
      {"SEPSET=", "a b", {"a b"}},
      {"FCHARSET=" + words, "abcab", {"ab", "ab"}},
      {"BINARY=" + binary, "a1 22b", {"1", "22"}},
  };
  for (const spec_case& c : cases) {
    capture_errors errors;
    tokenizer_o* t = tokenizer_from_spec(c.spec == "(none)" ? nullptr : c.spec.c_str());
    ASSERT_NE(t, nullptr) << c.spec;
    EXPECT_EQ(token_texts(t, c.text), c.tokens) << c.spec;
    EXPECT_TRUE(errors.empty()) << c.spec;
    t->free(t, 0);
  }
  // Here the parameters themselves are null, which also selects the default. The underscore is not
  // in "[A-Za-z0-9]", so "x_y" is two tokens.
  tokenizer_o* none = slot_fn<tokenizer_o* (*)(dided_info*)>(1534)(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(token_texts(none, "x_y"), (texts{"x", "y"}));
  none->free(none, 0);

  // Descriptions naming what cannot be read give no tokenizer.
  const std::string missing = dir.file("missing");
  // "BINARY" without an argument passes an empty path on to the loader, so its message begins
  // directly with the colon.
  const std::pair<std::string, std::string> failing[] = {
      {"BINARY", ": cannot open file"},
      {"BINARY=" + missing, missing + ": cannot open file"},
      {"CHARSETFILE=" + missing, "Unable to open " + missing + "."},
      {"CHARSET_UTF8_FILE=" + missing, "Unable to open " + missing + "."},
      {"FCHARSET=" + missing, "Unable to open " + missing + "."},
  };
  for (const auto& [spec, message] : failing) {
    capture_errors errors;
    EXPECT_EQ(tokenizer_from_spec(spec.c_str()), nullptr) << spec;
    // Exactly one report is expected: a failed read must not fall back to the default tokenizer,
    // nor be reported again by the caller.
    ASSERT_EQ(errors.size(), 1u) << spec;
    EXPECT_EQ(errors[0].second, message) << spec;
  }
}

}  // namespace
