// The thesaurus's storage objects: coded text, word index, the pair and the
// indexed text, over forms written by the test kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "bitcodes/huffman_text/hf_text.h"
#include "thesaurus/index_o/index_o.h"
#include "thesaurus/index_pf/index_pf.h"
#include "thesaurus/itext_o/itext_o.h"
#include "thesaurus/t_i_combo/t_i_combo.h"
#include "thesaurus/text_o/text_o.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"
#include "test_support.h"

using namespace thesaurus_kit;

namespace {

// The index read from its index_o stream (without the kind word).
index_pf* read_index(const bytes& stream) {
  // Drops the four bytes of the kind word, since read_index_pf expects the version first.
  bytes body(stream.begin() + 4, stream.end());
  return read_from_bytes(body, [](FILE* f) { return read_index_pf(f); });
}

// Each lookup also runs count_positions_index_pf and compares the numbers, so every use checks
// both walks, and an unknown kind is reported twice.
std::vector<int32_t> positions_of(index_pf* x, const char* word) {
  int_array* out = new_int_array(10);
  uint32_t n = positions(out, word, x);
  std::vector<int32_t> v;
  for (uint32_t i = 0; i < n; i++) v.push_back(get_int_array(out, i));
  free_array(out);
  EXPECT_EQ(count_positions_index_pf(word, x), n) << word;
  return v;
}

TEST(ThesaurusStorage, PositionsOfBothKinds) {
  capture_errors errors;
  index_form two;
  two.words = {{"car", 0}, {"cart", 1}, {"auto", 2}, {"bus", 3}, {"far", 7}};
  two.bases = {100, 200, 300, 400};
  two.starts = {1, 0, 4, 6};
  // "car" starts at 1 and adds 5 and 3 to 100, "auto" starts at 4 and adds 2 to 300, and "bus"
  // starts at 6 and adds 9 to 400.
  two.deltas = {0, 5, 3, 0, 2, 0, 9};  // bus's run lacks its 0: it ends at the table's end
  index_pf* x = read_index(two.stream());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(positions_of(x, "car"), (std::vector<int32_t>{100, 105, 108}));
  EXPECT_EQ(positions_of(x, "cart"), (std::vector<int32_t>{200}));  // start 0: the base alone
  EXPECT_EQ(positions_of(x, "auto"), (std::vector<int32_t>{300, 302}));
  EXPECT_EQ(positions_of(x, "bus"), (std::vector<int32_t>{400, 409}));
  EXPECT_EQ(positions_of(x, "far"), (std::vector<int32_t>{}));  // number past the bases
  // "ca" is a prefix of known words but no word itself, so the automaton must not accept it.
  EXPECT_EQ(positions_of(x, "ca"), (std::vector<int32_t>{}));
  EXPECT_EQ(exists_index_pf("cart", x), 1u);
  EXPECT_EQ(exists_index_pf("ca", x), 0u);
  free_index_pf(x);

  // With a multi-position automaton, a word it rejects still has its base.
  two.multi = {{"car", 0}, {"auto", 1}};
  // Starts are now selected by the second automaton's numbers: "car" is 0 and starts at 1, "auto"
  // is 1 and starts at 4. "bus" loses its run because that automaton does not know it.
  two.starts = {1, 4};
  x = read_index(two.stream());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(positions_of(x, "car"), (std::vector<int32_t>{100, 105, 108}));
  EXPECT_EQ(positions_of(x, "auto"), (std::vector<int32_t>{300, 302}));
  EXPECT_EQ(positions_of(x, "cart"), (std::vector<int32_t>{200}));
  EXPECT_EQ(positions_of(x, "bus"), (std::vector<int32_t>{400}));
  // Written and read again: the same bytes.
  bytes once = bytes_written([&](FILE* f) { write_index_pf(f, x); });
  free_index_pf(x);
  x = read_from_bytes(once, [](FILE* f) { return read_index_pf(f); });
  ASSERT_NE(x, nullptr);
  // Comparing two written forms shows that reading loses nothing the writer puts out.
  EXPECT_EQ(bytes_written([&](FILE* f) { write_index_pf(f, x); }), once);
  free_index_pf(x);

  index_form one;
  one.kind = 1;
  one.words = {{"a", 0}, {"b", 1}};
  one.bases = {7, 9};
  x = read_index(one.stream());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(positions_of(x, "b"), (std::vector<int32_t>{9}));
  // A kind changed behind the reader's back is refused by the walks and the writer.
  x->kind = 3;
  EXPECT_EQ(positions_of(x, "b"), (std::vector<int32_t>{}));
  bytes cut = bytes_written([&](FILE* f) { write_index_pf(f, x); });
  // The version and the refused kind are written before the check, and nothing after them.
  EXPECT_EQ(cut, le_words({1, 3}));
  x->kind = 1;
  free_index_pf(x);
  ASSERT_EQ(errors.size(), 3u);  // positions, count_positions, the writer
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unmanagable state.")));
  EXPECT_EQ(errors[2], std::make_pair(0u, std::string("Unknown type.")));
}

TEST(ThesaurusStorage, CodedTextDecodesToItsEnd) {
  capture_errors errors;
  std::vector<uint32_t> at;
  bytes stream = coded_text("related words", &at);
  text_o* t = read_from_bytes(stream, [](FILE* f) { return read_internal_text_o(f); });
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->refcount, 0u);
  d_string_holder out;
  // Entry 8 of at belongs to the "w" of "related words", so decoding can begin in the middle of
  // the text.
  EXPECT_EQ(t->get_text(t, out.s, at[8], 5), 5u);
  EXPECT_EQ(out.text(), "words");
  // Up to the coded bytes' end: the last byte's padding bits decode too.
  uint32_t tail = t->get_text(t, out.s, at[8], 100);
  // What the padding decodes to depends on the code, so the test fixes the real word and a range
  // of 5 to 13 symbols, not an exact number.
  EXPECT_GE(tail, 5u);
  EXPECT_LT(tail, 14u);
  EXPECT_EQ(out.text().substr(0, 5), "words");
  // The first bit position after the coded bytes: a read there must give an empty string and 0.
  uint32_t end = ((hf_text*)t->impl)->bits->byte_size * 8;
  EXPECT_EQ(t->get_text(t, out.s, end, 10), 0u);
  EXPECT_EQ(out.text(), "");
  // In 32 bits this position plus this count wraps to 0xFFFFFFEF, so an end computed that way
  // would be wrong; the read must still give nothing.
  EXPECT_EQ(t->get_text(t, out.s, 0xFFFFFFF0u, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(bytes_written([&](FILE* f) { t->write(t, f); }), stream);
  t->free(t);
  EXPECT_TRUE(errors.empty());
}

TEST(ThesaurusStorage, FailuresGiveTheirTextAndNothing) {
  // The whole string is compared, so it has to match the reported text to the letter, spacing
  // included.
  const std::string long_text =
      "Unknown object type: the link between read_fsobject andfso->read might be missing. You should probably "
      "update thefunction read_fsobject";
  bytes text = coded_text("ab", nullptr);
  // One word, one start and one delta keep the form's tail fixed: start count, start, delta count,
  // delta, four bytes each. The start is therefore 12 bytes from the end, where two rows patch it.
  index_form x;
  x.words = {{"a", 0}};
  x.bases = {0};
  x.starts = {0};
  x.deltas = {0};
  bytes index = x.stream();
  index_form y;
  // A kind 1 form ends with its bases, so the base count of this one-word index is 8 bytes from
  // the end; the huge count is patched in there.
  y.kind = 1;
  y.words = {{"a", 0}};
  y.bases = {0};
  bytes one = y.stream();
  // These three copies lose the outer kind word, because the inner readers start after it.
  bytes pf1(one.begin() + 4, one.end());
  bytes hf(text.begin() + 4, text.end());
  bytes pf(index.begin() + 4, index.end());
  auto with = [](std::initializer_list<uint32_t> words, const bytes& rest) {
    bytes b = le_words(words);
    add(b, rest);
    return b;
  };
  // b is taken by value, so each row changes its own copy and the shared forms stay whole. Four
  // bytes must remain from at onward.
  auto patched = [](bytes b, size_t at, uint32_t v) {
    bytes w = le_words({v});
    std::copy(w.begin(), w.end(), b.begin() + at);
    return b;
  };
  struct row {
    const char* what;
    bytes stream;
    int reader;  // 0 hf_text, 1 index_pf, 2 t_i_combo, 3 text_o, 4 index_o, 5 itext_o
    std::string text;
  } rows[] = {
      {"hf tag", patched(hf, 0, 30294), 0, "Incorrect file type."},
      {"hf version", patched(hf, 4, 2), 0, "Unknown version."},
      {"pf version", patched(pf, 0, 2), 1, "Unknown version."},
      {"pf kind", patched(pf, 4, 3), 1, "Unknown type."},
      {"combo tag", with({88347429, 1}, text), 2, "Unknown type."},
      {"combo version", with({88347428, 2}, text), 2, "Incorrect version."},
      {"text kind", patched(text, 0, 30292), 3, long_text},
      {"index kind", patched(index, 0, 4393426), 4, long_text},
      {"itext kind", with({88347427}, {}), 5, "Unknown object type."},
      {"pf cut", bytes(pf.begin(), pf.begin() + 10), 1, "Incorrect file type"},
      {"pf no automaton", with({1, 1, 0}, {}), 1, ""},
      {"pf huge bases", patched(pf1, pf1.size() - 8, 0xFFFFFFFFu), 1, "Incorrect file type"},
      {"pf start past deltas", patched(pf, pf.size() - 12, 5), 1, "Incorrect file type"},
      {"pf start at the delta count", patched(pf, pf.size() - 12, 1), 1, "Incorrect file type"},
      {"hf cut", bytes(hf.begin(), hf.begin() + 8), 0, ""},
  };
  for (const row& r : rows) {
    // A new capture for each row makes errors[0] the first report of that row alone.
    capture_errors errors;
    // The readers return different pointer types, so the lambda names void* as its common result.
    void* got = read_from_bytes(r.stream, [&](FILE* f) -> void* {
      switch (r.reader) {
        case 0: return read_hf_text(f);
        case 1: return read_index_pf(f);
        case 2: return read_t_i_combo(f);
        case 3: return read_internal_text_o(f);
        case 4: return read_internal_index_o(f);
        default: return read_internal_itext_o(f);
      }
    });
    EXPECT_EQ(got, nullptr) << r.what;
    ASSERT_FALSE(errors.empty()) << r.what;
    // An empty text means the row requires some report but does not fix its wording.
    if (!r.text.empty()) {
      EXPECT_EQ(errors[0], std::make_pair(0u, r.text)) << r.what;
    }
  }
}

TEST(ThesaurusStorage, IndexedTextForwardsAndRoundTrips) {
  capture_errors errors;
  std::vector<uint32_t> at;
  // The indexed text's kind, then the pair's tag and its version 1; the coded text and the index
  // follow, each with its own kind word.
  bytes stream = le_words({88347428, 88347428, 1});
  add(stream, coded_text("car:auto;bus:coach;", &at));
  index_form x;
  x.words = {{"car", 0}, {"bus", 1}};
  // Characters 0 and 9 begin "car" and "bus", so the bases are the bit positions of those two
  // entries.
  x.bases = {at[0], at[9]};
  x.starts = {1, 0};
  // "car" starts at 1, and its increment leads from the first entry to "auto" at character 4.
  // "bus" has start 0 and keeps its base alone.
  x.deltas = {0, at[4] - at[0], 0};
  add(stream, x.stream());
  itext_o* t = read_from_bytes(stream, [](FILE* f) { return read_internal_itext_o(f); });
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->relocate, nullptr);
  EXPECT_EQ(t->count_positions(t, "car"), 2u);
  int_array* out = new_int_array(10);
  ASSERT_EQ(t->positions(t, out, "car"), 2u);
  d_string_holder text;
  // A position from the index goes straight to the text: entry 1 is the bit where "auto" begins,
  // and 4 is the number of symbols to decode.
  EXPECT_EQ(t->get_text(t, text.s, (uint32_t)get_int_array(out, 1), 4), 4u);
  EXPECT_EQ(text.text(), "auto");
  EXPECT_EQ(t->positions(t, out, "bus"), 1u);
  // "coach" stands in the text but not among the index's words, so it has no positions.
  EXPECT_EQ(t->positions(t, out, "coach"), 0u);
  free_array(out);
  EXPECT_EQ(bytes_written([&](FILE* f) { t->write(t, f); }), stream);
  // The object was read with count 0, so this one call releases the record and its hold on the
  // pair.
  t->free(t);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
