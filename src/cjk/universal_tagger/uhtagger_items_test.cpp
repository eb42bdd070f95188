// The 16-bit sentence reader through its entry slots, and its caller forms.
#include "cjk/universal_tagger/uhtagger_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstrings/d_ustring.h"
#include "test_support.h"

namespace {

// Checks how a 16-bit sentence reader cuts a text, through numbered entry slots in the helpers and
// the first test and through the caller forms in the second. units ends a text with the 0 unit the
// slots read up to, sentences makes the first call and then next calls until null, and current
// copies each result out of the reader. The second test takes its expected bounds from the slots,
// so both ways of reading are held to the same cuts.
typedef decltype(&new_sentence_reader_uc_htagger) new_fn;
typedef sentence_reader_utf16* (*plain_fn)(sentence_reader_utf16*, const uint16_t*, void*);
typedef sentence_reader_utf16* (*ends_fn)(sentence_reader_utf16*, const uint16_t*);

// Both bounds are inclusive, so an empty sentence starting at 0 ends at 0 - 1, which in 32 bits is
// the 4294967295 of the "!A" row.
struct sentence {
  std::u16string text;
  uint32_t start, end;
  bool operator==(const sentence& o) const = default;
};
std::ostream& operator<<(std::ostream& os, const sentence& s) {
  return os << "{" << s.text.size() << " units," << s.start << "," << s.end << "}";
}

std::vector<uint16_t> units(const std::u16string& s) {
  std::vector<uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// Copies the text out, as the next read overwrites the reader's buffer. Slot 1948 gives the start
// and 1947 the end, in the order of the fields of sentence.
sentence current(sentence_reader_utf16* r) {
  const uint16_t* u = slot_fn<uint16_t* (*)(sentence_reader_utf16*)>(1946)(r);
  return {std::u16string(u, u + r->buffer->length), slot_fn<uint32_t (*)(sentence_reader_utf16*)>(1948)(r),
          slot_fn<uint32_t (*)(sentence_reader_utf16*)>(1947)(r)};
}

// The limit of 100 sentences turns a reader that never answers null into a failed comparison
// instead of an endless loop.
std::vector<sentence> sentences(sentence_reader_utf16* r, const std::u16string& text, bool with_ends) {
  std::vector<uint16_t> u = units(text);
  std::vector<sentence> out;
  if (with_ends) {
    for (auto* s = slot_fn<ends_fn>(1951)(r, u.data()); s && out.size() < 100; s = slot_fn<ends_fn>(1953)(r, u.data()))
      out.push_back(current(r));
  } else {
    for (auto* s = slot_fn<plain_fn>(1950)(r, u.data(), nullptr); s && out.size() < 100;
         s = slot_fn<plain_fn>(1952)(r, u.data(), nullptr))
      out.push_back(current(r));
  }
  return out;
}

TEST(SentenceReader, CutsAtTerminators) {
  capture_errors errors;
  sentence_reader_utf16* r = slot_fn<new_fn>(1944)(nullptr);
  ASSERT_NE(r, nullptr);
  struct row {
    std::u16string text;
    std::vector<sentence> plain, with_ends;
  } rows[] = {
      {u"A. B", {{u"A", 0, 0}, {u"B", 3, 3}}, {{u"A. ", 0, 2}, {u"B", 3, 3}}},
      {u"A.B", {{u"A.B", 0, 2}}, {{u"A.B", 0, 2}}},
      {u"A! B", {{u"A", 0, 0}, {u" B", 2, 3}}, {{u"A!", 0, 1}, {u" B", 2, 3}}},
      {u"A B.", {{u"A B.", 0, 3}}, {{u"A B.", 0, 3}}},
      {u"中国。好", {{u"中国", 0, 1}, {u"好", 3, 3}}, {{u"中国。", 0, 2}, {u"好", 3, 3}}},
      {u"!A", {{u"", 0, 4294967295u}, {u"A", 1, 1}}, {{u"!", 0, 0}, {u"A", 1, 1}}},
      {u"", {}, {}},
  };
  // One reader serves all rows and both forms, so each first call must also drop the position left
  // by the text before.
  for (const row& x : rows) {
    EXPECT_EQ(sentences(r, x.text, false), x.plain);
    EXPECT_EQ(sentences(r, x.text, true), x.with_ends);
  }
  // "A. B": the first sentence takes the blank after its full stop.
  std::vector<uint16_t> ab = units(u"A. B");
  slot_fn<plain_fn>(1950)(r, ab.data(), nullptr);
  EXPECT_EQ(r->consumed, 3u);
  // 10,001 units without terminator: 10,000, then 1.
  std::u16string run(10001, u'x');
  std::vector<sentence> got = sentences(r, run, false);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text.size(), 10000u);
  EXPECT_EQ(got[1], (sentence{u"x", 10000, 10000}));
  // Another owner's release leaves the reader; slot 1959 then frees it.
  slot_fn<void (*)(sentence_reader_utf16*, void*, uint32_t)>(1949)(r, nullptr, 7);
  EXPECT_EQ(r->buffer->units[0], u'x');
  slot_fn<void (*)(void*, sentence_reader_utf16*, uint32_t)>(1959)(nullptr, r, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SentenceReader, CallerFormsGiveTheSameSentences) {
  sentence_reader_utf16* r = new_sentence_reader_uc_htagger(nullptr);
  std::u16string text = u"One. Two! Three?Four";
  std::vector<sentence> slots = sentences(r, text, false);
  std::vector<uint16_t> u = units(text);
  std::vector<std::pair<uint32_t, uint32_t>> pairs, expected;
  uint32_t from, to;
  for (uint32_t more = first_sentence_reader_utf16(r, u.data(), (uint32_t)text.size(), &from, &to); more;
       more = next_sentence_reader_utf16(r, &from, &to))
    pairs.emplace_back(from, to);
  // The slots give the last unit, the caller forms the unit behind it: "One" is 0 to 2 there and
  // the pair 0, 3 here.
  for (const sentence& s : slots) expected.emplace_back(s.start, s.end + 1);
  EXPECT_EQ(pairs, expected);
  ASSERT_EQ(pairs.size(), 4u);
  // The caller's length bounds the text.
  ASSERT_EQ(first_sentence_reader_utf16(r, u.data(), 3, &from, &to), 1u);
  EXPECT_EQ(to, 3u);
  EXPECT_EQ(next_sentence_reader_utf16(r, &from, &to), 0u);
  free_sentence_reader_utf16(r);
}

}  // namespace
