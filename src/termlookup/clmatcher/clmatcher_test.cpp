/*
 * Exercises the matcher from matching and replacing to its stored form and its image, partly by
 * direct calls and partly through entry table slots. Each test builds a small matcher from term
 * lines with matcher(), and run() turns a matching call into values that can be compared. Rebuilt
 * or reread matchers are checked by running the same texts through them again. Errors are captured
 * for the length of a test, so a test can demand silence on good input and a given report on bad
 * input.
 */
#include "termlookup/clmatcher/clmatcher.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>

#include "termlookup/classifier/term_test_util.h"
#include "containers/hash/hash_long.h"
#include "base/regions/plmr.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

using namespace term_test;

namespace {

using match_cl_fn = uint32_t (*)(int_array*, int_array*, d_string*, const char*, uint32_t, clmatcher*);
using info_strings_fn = uint32_t (*)(d_string*, const char*, clmatcher*, char);
using load_cl_fn = clmatcher* (*)(const char*);
using free_cl_fn = void (*)(clmatcher*, int32_t);

// A matcher over the lines, a word tokenizer and case semantics folding 'A'.
clmatcher* matcher(const scratch_dir& dir, const std::vector<std::string>& lines) {
  // The case table folds only 'A' to 'a', so the terms are in lower case and the texts use no
  // other capital where a match is expected. The tokenizer takes runs of letters and digits as
  // words.
  classifier* c = build(dir, lines, 1);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  FILE* f = stream_with_text("CASE_STANDARD\nAa\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  if (!c || !t || !cs) return nullptr;
  // The matcher's references keep the three parts alive, so a test frees the matcher alone.
  return new_clmatcher(t, c, cs);
}

using found = phrase;

// Matches in mode 1 through slot 112. The phrases own copies of their information strings, so the
// result outlives the arrays and the buffer freed here.
std::vector<found> run(clmatcher* m, const char* text) {
  int_array* pairs = new_int_array(8);
  int_array* offsets = new_int_array(8);
  d_string_holder out;
  uint32_t n = slot_fn<match_cl_fn>(112)(pairs, offsets, out.s, text, 1, m);
  std::vector<found> v = phrases_of(pairs, offsets, out.s, n);
  free_array(pairs);
  free_array(offsets);
  return v;
}

}  // namespace

// The classifier sees "the/big/apple/pie", yet the expected spans count bytes of the input, ends
// included: "big Apple" is tokens 1 to 2 and bytes 4 to 12.
TEST(Clmatcher, MatchesFoldedTextAtInputOffsets) {
  capture_errors errors;
  scratch_dir dir;
  clmatcher* m = matcher(dir, {"big/apple,NYC", "pie,PIE"});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(run(m, "the big Apple pie"), (std::vector<found>{{1, 2, 4, 12, "NYC"}, {3, 3, 14, 16, "PIE"}}));
  // The comma and the space lie between tokens and do not break the phrase; the span runs from 'b'
  // at 0 to the 'e' at 9 and leaves out the '!'.
  EXPECT_EQ(run(m, "big, apple!"), (std::vector<found>{{0, 1, 0, 9, "NYC"}}));
  EXPECT_EQ(run(m, "nothing here"), (std::vector<found>{}));
  // Only spaces give no token at all, so the call returns before the classifier is asked.
  EXPECT_EQ(run(m, "  "), (std::vector<found>{}));
  slot_fn<free_cl_fn>(101)(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Clmatcher, ReplacesMatchesByTheirInformation) {
  capture_errors errors;
  scratch_dir dir;
  clmatcher* m = matcher(dir, {"big/apple,NYC", "pie,tart"});
  ASSERT_NE(m, nullptr);
  d_string_holder out;
  int_array* offsets = new_int_array(8);
  hash_long* starts = new_hash_long(8);
  d_strings* texts = new_d_strings(8);
  // The replacements differ in length from what they replace (9 bytes to 3, then 3 to 4), so a
  // wrong shift would show in the text and in the offsets.
  EXPECT_EQ(replace_matches_clmatcher(m, "the big Apple pie", out.s, offsets, nullptr, starts, texts), 2u);
  EXPECT_EQ(out.text(), "the NYC tart");
  // Starts and ends shifted by the earlier replacements only.
  EXPECT_EQ(get_int_array(offsets, 0), 4);
  EXPECT_EQ(get_int_array(offsets, 1), 12);
  // The second match starts at 14 in the input and the first replacement shortened the text by 6,
  // hence 8. Its end is 16 - 6 = 10, although "tart" reaches byte 11.
  EXPECT_EQ(get_int_array(offsets, 2), 8);
  EXPECT_EQ(get_int_array(offsets, 3), 10);
  // The map is keyed by the start in the new text and gives the match's number, which is also its
  // entry in the list.
  EXPECT_EQ(find_hash_long(8, starts), 1u);
  d_string_holder t;
  // The capital shows that the list holds the input's own bytes, not the folded ones.
  EXPECT_STREQ(get_d_strings(t.s, texts, 0), "big Apple");
  // A known content makes it visible that neither a text without matches nor a null matcher writes
  // to out.
  set_d_string(out.s, "kept");
  EXPECT_EQ(replace_matches_clmatcher(m, "no match", out.s, offsets, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(out.text(), "kept");
  EXPECT_EQ(replace_matches_clmatcher(nullptr, "the pie", out.s, offsets, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(out.text(), "kept");
  free_array(offsets);
  free_hash_long(starts);
  free_d_strings(texts, 0);
  free_clmatcher(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Clmatcher, InformationPiecesOfTheWholeText) {
  capture_errors errors;
  scratch_dir dir;
  clmatcher* m = matcher(dir, {"x/y,a;b;", "z,;p;;q"});
  ASSERT_NE(m, nullptr);
  auto pieces = slot_fn<info_strings_fn>(103);
  d_string_holder out;
  // The information is "a;b;": its last separator ends "b" and opens no third piece.
  EXPECT_EQ(pieces(out.s, "x y", m, ';'), 2u);
  EXPECT_EQ(out.text(), std::string("a\0b\0", 4));
  EXPECT_EQ(pieces(out.s, "z", m, ';'), 4u);  // empty pieces at the start and between two separators
  // "x" is only the beginning of the term x/y; the lookup takes the whole text as one term, so it
  // is absent.
  EXPECT_EQ(pieces(out.s, "x", m, ';'), 0u);
  EXPECT_EQ(pieces(out.s, "", m, ';'), 0u);
  free_clmatcher(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Clmatcher, StoredFormsAndTheTokenizerKind) {
  capture_errors errors;
  scratch_dir dir;
  clmatcher* m = matcher(dir, {"big/apple,NYC"});
  ASSERT_NE(m, nullptr);
  // As a tokenizer file body: the kind word, then the matcher.
  std::vector<uint8_t> body = bytes_written([&](FILE* f) {
    write_uint32_stream(f, CLMATCHER_TAG);
    write_clmatcher(f, m);
  });
  tokenizer_o* t = read_from_bytes(body, read_tokenizer_o);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, CLMATCHER_TAG);
  EXPECT_EQ(t->ready(t), 1u);
  tkzo_state* s = t->new_state(t);
  std::vector<std::pair<std::string, uint32_t>> seen;
  const char* text = "the big Apple pie";
  // The limit of 20 ends the loop if the tokenizer should never report its end.
  for (tkzo_state* r = t->first_token(t, s, text); r && seen.size() < 20; r = t->next_token(t, s, text))
    seen.push_back({std::string(r->text->buf, r->text->len), r->token_type});
  // The plain words come first (type 2), then the matched phrase (type 3) with its information as
  // text. "Apple" keeps its capital because the folding serves the matching only and the lowercase
  // field is 0.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{
                      {"the", 2}, {"big", 2}, {"Apple", 2}, {"pie", 2}, {"NYC", 3}}));
  // After the end the state still describes the last token given, the phrase: bytes 4 to 12, words
  // 1 to 2.
  EXPECT_EQ(s->start, 4u);
  EXPECT_EQ(s->end, 12u);
  EXPECT_EQ(s->first_word, 1u);
  EXPECT_EQ(s->last_word, 2u);
  t->free_state(t, s, 0);
  // Written back through its write slot, it reads as the same kind.
  std::vector<uint8_t> again = bytes_written([&](FILE* f) { t->write(t, f); });
  EXPECT_EQ(again, body);
  free_tokenizer_o(t, 0);
  // Versions: 3 without tokenizer, 2 before 20081001.
  std::vector<uint8_t> bare = bytes_written([&](FILE* f) { write_clmatcher_without_tokenizer(f, m); });
  clmatcher* b = read_from_bytes(bare, read_clmatcher);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->tokenizer, nullptr);
  // That the case semantics are still found shows that the word standing for the missing tokenizer
  // was consumed.
  EXPECT_NE(b->cases, nullptr);
  free_clmatcher(b, 0);
  // The date is a setting outside the matcher, so it is put back to 0 right after the write; the
  // forms written further down must be version 3 again.
  set_compatibility_date(20080101);
  std::vector<uint8_t> v2 = bytes_written([&](FILE* f) { write_clmatcher(f, m); });
  set_compatibility_date(0);
  EXPECT_EQ(le_word_at(v2, 1), 2u);
  clmatcher* old = read_from_bytes(v2, read_clmatcher);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(run(old, "big apple"), (std::vector<found>{{0, 1, 0, 8, "NYC"}}));
  free_clmatcher(old, 0);
  // Files through slot 106.
  std::vector<uint8_t> file = bytes_written([&](FILE* f) {
    // A file has its own two words before the stored form, and the loader looks for the tag in the
    // second.
    write_header_stream(f, 1, CLMATCHER_TAG);
    write_clmatcher(f, m);
  });
  std::string path = dir.write("m.clm", std::string(file.begin(), file.end()));
  clmatcher* loaded = slot_fn<load_cl_fn>(106)(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(run(loaded, "big apple"), (std::vector<found>{{0, 1, 0, 8, "NYC"}}));
  slot_fn<free_cl_fn>(101)(loaded, 0);
  EXPECT_TRUE(errors.empty());
  // The second word is 2, not the tag. The length 8 is given because the bytes contain zeros,
  // which would end a plain string early.
  std::string other = dir.write("other", std::string("\x01\0\0\0\x02\0\0\0", 8));
  EXPECT_EQ(slot_fn<load_cl_fn>(106)(dir.file("missing").c_str()), nullptr);
  EXPECT_EQ(slot_fn<load_cl_fn>(106)(other.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "Unable to open " + dir.file("missing") + ".");
  EXPECT_EQ(errors[1].second, "Unknwon file type n " + other + ".");
  // Malformed stored forms.
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_clmatcher(f, m); });
  // Word 0 is the tag and the word at byte 4 the version, where 4 is one above the highest
  // accepted. The cut forms have a null message: they must fail with some report, but its wording
  // belongs to the part being read.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"tag", [&] { auto x = good; put_word(x, 0, 7); return x; }(), "Incorrect file type."},
      {"version", [&] { auto x = good; put_word(x, 4, 4); return x; }(), "Unknown version."},
      {"cut in the classifier", std::vector<uint8_t>(good.begin(), good.begin() + 60), nullptr},
      {"cut in the tokenizer", std::vector<uint8_t>(good.begin(), good.end() - 40), nullptr},
  };
  for (auto& k : cases) {
    errors.clear();
    EXPECT_EQ(read_from_bytes(k.bytes, read_clmatcher), nullptr) << k.what;
    ASSERT_FALSE(errors.empty()) << k.what;
    if (k.message) {
      EXPECT_EQ(errors[0].second, k.message);
    }
  }
  free_clmatcher(m, 0);
}

// The checked rebuild takes an image lying in the mapping and matches as the
// matcher it was written from; a record or part leaving the mapping is refused
// with the part's report instead of being followed.
TEST(Clmatcher, CheckedImageRebuildRefusesWhatLeavesTheMapping) {
  capture_errors errors;
  scratch_dir dir;
  clmatcher* m = matcher(dir, {"big/apple,NYC", "pie,PIE"});
  ASSERT_NE(m, nullptr);
  uint64_t size = get_serialized_size_clmatcher(m);
  // Vectors of 64-bit words give both buffers the 8-byte alignment the record needs, and the extra
  // word covers a size that is not a multiple of 8.
  std::vector<uint64_t> written(size / 8 + 1), mapped(size / 8 + 1);
  ASSERT_EQ(serialize_clmatcher(written.data(), m), size);
  uint8_t* base = (uint8_t*)mapped.data();
  memcpy(base, written.data(), size);
  // The move is the distance between the two buffers, needed because the stored pointers still
  // name places in the first one.
  image_move move = image_move_between(written.data(), base);
  memset(written.data(), 0xEE, size);  // nothing may be read where the image was written
  plmr* region = new_plmr(4096);
  clmatcher* r = offset_pointers_in_range_clmatcher((clmatcher*)base, move, region, image_range{base, base + size});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, -1);
  EXPECT_EQ(run(r, "the big Apple pie"), run(m, "the big Apple pie"));
  // The rebuild lies in the region, so this call frees nothing; free_plmr at the end does.
  free_clmatcher(r, -1);
  EXPECT_TRUE(errors.empty());

  std::vector<uint64_t> good = mapped;
  // Moves a pointer on by 1048576 bytes, a multiple of 8, so its alignment stays right and only
  // its place is wrong.
  auto far = [](auto* p) { return (decltype(p))((char*)p + (1 << 20)); };
  // Each row spoils one thing. In the first the range is cut to 40 - 8 = 32 bytes, which ends just
  // before the record's last pointer; in the last, 8 bytes are missing from the case semantics,
  // the part written last.
  const struct {
    const char* what;
    std::function<void(clmatcher*)> spoil;
    uint64_t cut;  // bytes taken off the mapping's end
  } rows[] = {
      {"the mapping ends inside the record", [](clmatcher*) {}, size - sizeof(clmatcher) + 8},
      {"no classifier", [](clmatcher* i) { i->terms = nullptr; }, 0},
      {"the classifier past the mapping", [&](clmatcher* i) { i->terms = far(i->terms); }, 0},
      {"the classifier off its alignment", [](clmatcher* i) { i->terms = (classifier*)((char*)i->terms + 4); }, 0},
      {"the tokenizer past the mapping", [&](clmatcher* i) { i->tokenizer = far(i->tokenizer); }, 0},
      {"the case semantics past the mapping", [&](clmatcher* i) { i->cases = far(i->cases); }, 0},
      {"the mapping ends inside the case semantics", [](clmatcher*) {}, 8},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    errors.clear();
    // Every row starts from the unspoiled image. The base and the move are taken anew, so they
    // hold even if the assignment changed the buffer.
    mapped = good;
    base = (uint8_t*)mapped.data();
    move = image_move_between(written.data(), base);
    row.spoil((clmatcher*)base);
    EXPECT_EQ(offset_pointers_in_range_clmatcher((clmatcher*)base, move, region, image_range{base, base + size - row.cut}),
              nullptr);
    ASSERT_FALSE(errors.empty());
    // rfind with position 0 tests for a prefix, as the parts' reports need only begin with these
    // words.
    EXPECT_EQ(errors[0].second.rfind("Incorrect file type", 0), 0u) << errors[0].second;
  }
  // Freed after the last row, since rebuilds that failed halfway may have left their copies in the
  // region.
  free_plmr(region);
  free_clmatcher(m, 0);
}
