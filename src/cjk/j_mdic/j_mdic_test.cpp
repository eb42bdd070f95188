// The Japanese multi-dictionary: its three stream versions, loading by path,
// the expansion of entries into analyses, the lookups behind the entry table,
// and malformed streams.
#include "cjk/j_mdic/j_mdic.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/euc_jp/euc_table.h"
#include "cjk/j_mdic/j_mdic_kit.h"
#include "cjk/japanese/j_utkzo.h"
#include "cjk/korean/k_mdic_kit.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// The call shapes used with slot_fn. A slot number says nothing about parameters, so the type
// given must suit the slot: expand_fn for 1866 and 1868, filter_fn for 1863 and 1864, forms_fn for
// 1861 and 1862, load_fn for 1879.
typedef uint32_t (*expand_fn)(d_ustring*, const uint16_t*, u_tokenizer_o*, uint32_t);
typedef uint32_t (*filter_fn)(d_ustring*, const uint16_t*, u_tokenizer_o*);
typedef uint32_t (*forms_fn)(d_ustring*, uint32_t, const uint16_t*, u_tokenizer_o*);
typedef u_tokenizer_o* (*load_fn)(const char*);

// Copies by the stored length, not up to a terminator. A null string and one without units both
// come back empty, so a comparison cannot tell these apart from a string of length 0.
std::u16string u16(const d_ustring* s) {
  return s && s->units ? std::u16string((const char16_t*)s->units, s->length) : std::u16string();
}
std::vector<uint16_t> z(const std::u16string& s) { return c_mdic_kit::units(s); }

// The stream is closed before the result is used, so the dictionary must not depend on it
// afterwards. The caller owns the result and gives it back with release_j_mdic; it is null when
// the bytes are refused.
j_mdic* read_bytes(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  j_mdic* d = read_j_mdic(f);
  close_file_cookies(f);
  return d;
}

// Copies the texts, so that two dictionaries are compared by content and not by pointer.
std::vector<std::u16string> entries_of(const j_mdic* d) {
  std::vector<std::u16string> v;
  for (uint32_t i = 0; i < d->entry_count; i++) v.push_back(u16(d->entries[i]));
  return v;
}

// A Japanese tokenizer shell over d, as the kinds attach their dictionary.
u_tokenizer_o* shell(j_mdic* d) {
  // The shell takes over the caller's hold on d without raising ref_count. A test that wraps a
  // dictionary must therefore end with drop_shell and not release the dictionary as well.
  u_tokenizer_o* t = new_u_tokenizer_o();
  t->kind = J_MDIC_TAG;
  t->data = d;
  return t;
}
// Undoes shell by hand: the dictionary is released first, while t->data can still be read, and
// then the bare struct is freed.
void drop_shell(u_tokenizer_o* t) {
  release_j_mdic((j_mdic*)t->data);
  free_mem(t);
}

TEST(JapaneseDictionary, VersionThreeRoundTripAndBareVersionWord) {
  capture_errors errors;
  j_mdic* d = j_mdic_kit::sample();
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->sub_tokenizer, nullptr);
  const std::string once = j_mdic_kit::written(d);
  // Word 0 is the tag and word 1 the version, so the first eight bytes are enough for this check.
  EXPECT_EQ(le_word_at(std::vector<uint8_t>(once.begin(), once.begin() + 8), 1), J_MDIC_VERSION);
  j_mdic* again = read_bytes(once);
  ASSERT_NE(again, nullptr);
  // A dictionary fresh from the reader has count 0, which already stands for one holder, so a
  // single release ends it.
  EXPECT_EQ(again->ref_count, 0u);
  EXPECT_EQ(entries_of(again), entries_of(d));
  EXPECT_TRUE(again->frequency && again->compound && again->filter && again->normalization && again->sub_tokenizer);
  // 0xC7AF is the code of 年 in the last row of the kit's table text, looked up here through the
  // last key of the table that was read back.
  EXPECT_EQ(again->euc->euc_to_unicode[euc_table_key(EUC_TABLE_PAIRS - 1)], 0xC7AF);
  // Writing the copy again and comparing bytes covers every field the writer puts out, including
  // those with no check of their own above.
  EXPECT_EQ(j_mdic_kit::written(again), once);
  release_j_mdic(again);
  // The version word alone (the tag consumed by the caller) reads the same body.
  again = read_bytes(once.substr(4));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(j_mdic_kit::written(again), once);
  release_j_mdic(again);
  // The count: 0 is one holder, each further holder one more release.
  d->ref_count = 1;
  // With the count at 1 there are two holders. The first release only lowers it to 0, which is why
  // d may still be read on the next line; the second one ends the dictionary.
  release_j_mdic(d);
  EXPECT_EQ(d->ref_count, 0u);
  release_j_mdic(d);
  EXPECT_TRUE(errors.empty());
}

TEST(JapaneseDictionary, OlderVersionsRead) {
  capture_errors errors;
  j_mdic* d = j_mdic_kit::sample();
  ASSERT_NE(d, nullptr);
  // With flip, the second entry follows a 0xFFFE unit and is stored little-endian. Both forms must
  // give the same texts, with no mark or line end left in them.
  for (bool flip : {false, true}) {
    j_mdic* v1 = read_bytes(j_mdic_kit::older_form(d, 1, flip));
    ASSERT_NE(v1, nullptr) << flip;
    EXPECT_EQ(entries_of(v1), entries_of(d)) << flip;
    // Version 1 stores nothing behind the entries, so all five optional parts must be null rather
    // than left unset.
    EXPECT_FALSE(v1->frequency || v1->compound || v1->filter || v1->normalization || v1->sub_tokenizer);
    release_j_mdic(v1);
  }
  // The last entry may end with the stream.
  const std::string v1 = j_mdic_kit::older_form(d, 1);
  // The four bytes cut off are the two 0x000A units that older_form writes after the second entry,
  // so the text itself stays complete.
  j_mdic* open_end = read_bytes(v1.substr(0, v1.size() - 4));
  ASSERT_NE(open_end, nullptr);
  EXPECT_EQ(entries_of(open_end), entries_of(d));
  release_j_mdic(open_end);
  j_mdic* v2 = read_bytes(j_mdic_kit::older_form(d, 2));
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(entries_of(v2), entries_of(d));
  EXPECT_TRUE(v2->frequency && v2->compound);
  EXPECT_FALSE(v2->filter || v2->normalization || v2->sub_tokenizer);
  // Without the filter and normalization classifiers their lookups answer 0.
  u_tokenizer_o* t = shell(v2);
  // From here the shell holds v2, so drop_shell below is its release.
  d_ustring* out = new_d_ustring(10);
  std::vector<uint16_t> year = z(u"年"), eat = z(u"食べる");
  for (uint32_t n : {1863u, 1864u}) EXPECT_EQ(slot_fn<filter_fn>(n)(out, year.data(), t), 0u) << n;
  for (uint32_t n : {1861u, 1862u}) EXPECT_EQ(slot_fn<forms_fn>(n)(out, 0, eat.data(), t), 0u) << n;
  free_d_ustring(out);
  drop_shell(t);
  release_j_mdic(d);
  EXPECT_TRUE(errors.empty());
}

TEST(JapaneseDictionary, HeaderErrors) {
  capture_errors errors;
  j_mdic* d = j_mdic_kit::sample(false);
  ASSERT_NE(d, nullptr);
  const std::string v3 = j_mdic_kit::written(d);
  // Offset of the word that announces the automaton: 8 bytes of tag and version, 8 bytes that open
  // the table, beginning with its own tag at offset 8, and 16 bytes for each pair.
  const size_t marker = 8 + 8 + 16 * EUC_TABLE_PAIRS;
  // Each row spoils one header word and expects the exact message. A first word of 9999 is
  // reported as a file type, while a first word of 0 is taken for a bare version and reported as
  // such.
  struct row {
    const char* name;
    std::string bytes;
    const char* message;
  } rows[] = {
      {"word 9999", le32_text(9999) + v3.substr(4), "Incorrect file type (9999)"},
      {"version 4", le32_text(J_MDIC_TAG) + le32_text(4), "Unknown version (4)"},
      {"bare version 0", le32_text(0), "Unknown version (0)"},
      {"no marker v3", v3.substr(0, marker) + le32_text(544), "This version 3 J_MDIC does not contain a dictionary FSOBJECT"},
      {"no marker v2", le32_text(J_MDIC_TAG) + le32_text(2) + v3.substr(8, marker - 8),
       "This version 2 J_MDIC does not contain a dictionary FSOBJECT"},
      {"no marker v1", le32_text(1) + v3.substr(8, marker - 8),
       "This version 1 J_MDIC does not contain a dictionary FSOBJECT"},
      {"wrong table tag", v3.substr(0, 8) + le32_text(1) + v3.substr(12), "Incorrect type (not an EUC_TABLE)"},
  };
  for (const row& r : rows) {
    errors.clear();
    EXPECT_EQ(read_bytes(r.bytes), nullptr) << r.name;
    // Exactly one error: the place that finds the fault reports it, and no caller adds a second
    // message.
    ASSERT_EQ(errors.size(), 1u) << r.name;
    EXPECT_EQ(errors[0].first, 0u) << r.name;
    EXPECT_EQ(errors[0].second, r.message) << r.name;
  }

  // By path: the dictionary file, a missing one and another file type.
  scratch_dir dir;
  // The tag appears twice in a good file: once in the file header after the word 106, and again as
  // the first word of v3. The other file differs only in the header's copy, so it must be refused
  // on the header alone.
  const std::string good = dir.write("j.dic", le32_text(106) + le32_text(J_MDIC_TAG) + v3);
  const std::string other = dir.write("other.dic", le32_text(106) + le32_text(J_MDIC_TAG + 1) + v3);
  const std::string missing = dir.path + "/missing.dic";
  errors.clear();
  j_mdic* loaded = load_j_mdic(good.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(j_mdic_kit::written(loaded), v3);
  release_j_mdic(loaded);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(load_j_mdic(missing.c_str()), nullptr);
  EXPECT_EQ(load_j_mdic(other.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "Unable to open " + missing + ".");
  EXPECT_EQ(errors[1].second, "Incorrect file type in " + other + ".");
  // A path longer than any fixed message buffer is reported whole.
  const std::string longer = dir.path + "/" + std::string(1500, 'x');
  errors.clear();
  EXPECT_EQ(load_j_mdic(longer.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + longer + ".");
  release_j_mdic(d);
}

TEST(JapaneseDictionary, ExpansionOfEntries) {
  // An item is a cut, the text to append, ";" and tags. For 1る on 食べた, one of three units is cut,
  // leaving 食べ, and る is appended to give 食べる. A cut of 12 takes over the cut of the item before
  // it, or 0 when it comes first. A cut of 5 exceeds the three units and leaves an empty surface.
  // The result is the number of items written.
  struct row {
    const char* name;
    std::u16string entry, word;
    uint32_t count;
    std::u16string out;
  } rows[] = {
      {"cut 0", u"0;NP|ROOT", u"食べた", 1, u"食べた;NP|ROOT"},
      {"cut 1", u"1る;VSN|ROOT", u"食べた", 1, u"食べる;VSN|ROOT"},
      {"two items", u"1る;VSN|ROOT,0;NP|ROOT", u"食べた", 2, u"食べる;VSN|ROOT,食べた;NP|ROOT"},
      {"12 keeps the cut", u"1る;A,12;B", u"食べた", 2, u"食べる;A,食べ;B"},
      {"12 first", u"12;B", u"食べた", 1, u"食べた;B"},
      {"cut past the word", u"5;C", u"食べた", 1, u";C"},
      {"line feed ends", u"0;A\n,1;B", u"食べた", 1, u"食べた;A"},
      {"prefix only", u"0;A", u"食べ", 0, u"untouched"},
      {"through a final state", u"0;A", u"食べたい", 0, u"untouched"},
      {"unknown unit", u"0;A", u"飲", 0, u"untouched"},
  };
  for (const row& r : rows) {
    // 食 is a word of its own: a walk through its final state is no lookup of 食べ.
    j_mdic* d = j_mdic_kit::dictionary({{u"食べた", 2}, {u"食", 2}}, {r.entry});
    ASSERT_NE(d, nullptr);
    d_ustring* out = new_d_ustring(10);
    // A marker text: rows with count 0 expect it back, which shows that a failed lookup does not
    // touch the output.
    set_chars_d_ustring(out, "untouched");
    std::vector<uint16_t> w = z(r.word);
    EXPECT_EQ(expand_entry_j_mdic(out, w.data(), d), r.count) << r.name;
    EXPECT_EQ(u16(out), r.out) << r.name;
    free_d_ustring(out);
    release_j_mdic(d);
  }
  // Numbers naming no entry (below 2, past the list) give no expansion.
  j_mdic* d = j_mdic_kit::dictionary({{u"年", 1}, {u"学校", 9}}, {u"0;A"});
  d_ustring* out = new_d_ustring(10);
  // Number v names entry v - 2, so 1 lies below the first entry and 9 would be entry 7 of a list
  // of one. Both words are found in the automaton, and the number alone must stop the expansion.
  for (const char16_t* w : {u"年", u"学校"}) {
    std::vector<uint16_t> u = z(w);
    EXPECT_EQ(expand_entry_j_mdic(out, u.data(), d), 0u);
  }
  free_d_ustring(out);
  release_j_mdic(d);
}

TEST(JapaneseDictionary, LookupsThroughTheEntryTable) {
  capture_errors errors;
  u_tokenizer_o* j = shell(j_mdic_kit::sample());
  d_ustring* out = new_d_ustring(10);
  std::vector<uint16_t> ate = z(u"食べた"), year = z(u"年"), school = z(u"学校"), eat = z(u"食べる"),
                        other = z(u"飲む");
  // 食べた carries number 3, which names entry 1, "1る;VSN|ROOT".
  EXPECT_EQ(slot_fn<expand_fn>(1866)(out, ate.data(), j, 0), 1u);
  EXPECT_EQ(u16(out), u"食べる;VSN|ROOT");
  EXPECT_EQ(slot_fn<expand_fn>(1868)(out, ate.data(), j, 0), 1u);
  EXPECT_EQ(u16(out), u"食べる;VSN|ROOT");
  // The rows depend on their order: the last word has no filter line, so its lookup leaves the
  // "ab" that the row before it wrote. The word member is a reference, so the vectors declared
  // above must outlive the rows.
  struct filter_row {
    const std::vector<uint16_t>& word;
    uint32_t result;
    std::u16string info;
  } filters[] = {{year, 2, u"xxxxx2"}, {school, 1, u"ab"}, {other, 0, u"ab"}};
  for (uint32_t n : {1863u, 1864u})
    for (const filter_row& r : filters) {
      EXPECT_EQ(slot_fn<filter_fn>(n)(out, r.word.data(), j), r.result) << n;
      EXPECT_EQ(u16(out), r.info) << n;
    }
  for (uint32_t n : {1861u, 1862u}) {
    // The normalization line is 食べる,食べた,食べて: the first field is the key and the other two are the
    // forms returned, hence 2. 食べた is only a form and not a key, so looking it up gives 0.
    EXPECT_EQ(slot_fn<forms_fn>(n)(out, 0, eat.data(), j), 2u) << n;
    EXPECT_EQ(u16(out), u"食べた,食べて") << n;
    EXPECT_EQ(slot_fn<forms_fn>(n)(out, 0, ate.data(), j), 0u) << n;
  }

  // A Chinese tokenizer: the Japanese lookups answer 0, the general one the word.
  u_tokenizer_o* c = new_from_c_mdic_u_tokenizer_o(c_mdic_kit::sample(false));
  ASSERT_NE(c, nullptr);
  std::vector<uint16_t> china = z(u"中国");
  EXPECT_EQ(slot_fn<expand_fn>(1866)(out, china.data(), c, 0), 0u);
  EXPECT_EQ(slot_fn<filter_fn>(1864)(out, china.data(), c), 0u);
  EXPECT_EQ(slot_fn<forms_fn>(1862)(out, 0, china.data(), c), 0u);
  EXPECT_EQ(slot_fn<expand_fn>(1868)(out, china.data(), c, 0), 1u);
  EXPECT_EQ(u16(out), u"中国");
  // This tokenizer came from a constructor of its kind, so it is freed through its own function
  // and not through drop_shell.
  c->free(c, 0);

  // A Korean tokenizer: its stem analysis.
  scratch_dir dir;
  const std::string path = dir.write("k.utk", k_mdic_kit::sample_file_bytes());
  u_tokenizer_o* k = slot_fn<load_fn>(1879)(path.c_str());
  ASSERT_NE(k, nullptr);
  std::vector<uint16_t> went = z(u"갔다");
  EXPECT_EQ(slot_fn<expand_fn>(1868)(out, went.data(), k, 0), 1u);
  EXPECT_EQ(u16(out), u"가다:VP");
  k->free(k, 0);
  free_d_ustring(out);
  drop_shell(j);
  // Asking a Japanese lookup of a tokenizer of another kind is answered with 0 and is not reported
  // as an error.
  EXPECT_TRUE(errors.empty());
}

TEST(JapaneseDictionary, MalformedStreams) {
  capture_errors errors;
  j_mdic* d = j_mdic_kit::sample();
  ASSERT_NE(d, nullptr);
  const std::string v3 = j_mdic_kit::written(d);
  const std::string v1 = j_mdic_kit::older_form(d, 1);
  // The same sum as the marker offset in HeaderErrors, plus the 4 bytes of the marker word itself.
  const size_t body = 8 + 8 + 16 * EUC_TABLE_PAIRS + 4;  // where the automaton starts
  struct row {
    std::string name, bytes;
  };
  std::vector<row> rows;
  // Cut at every field: inside the table and everywhere past it.
  for (size_t cut : {0ul, 2ul, 6ul, 10ul, 100ul, body - 4, body - 2})
    rows.push_back({"cut at " + std::to_string(cut), v3.substr(0, cut)});
  // Past it, a spread of about 150 points, and the automaton's first words densely.
  const size_t step = std::max<size_t>(1, (v3.size() - body) / 150);
  // Every byte is tried for the first 64, then one cut per step. The lower bound of 1 on step
  // keeps the loop moving on a short stream, and cut stays below the full size because the whole
  // stream would read without error.
  for (size_t cut = body; cut < v3.size(); cut += cut < body + 64 ? 1 : step)
    rows.push_back({"cut at " + std::to_string(cut), v3.substr(0, cut)});
  // The entry count: find it as the word before the first entry's length.
  j_mdic* plain = j_mdic_kit::sample(false);
  const std::string p3 = j_mdic_kit::written(plain);
  // Entries: count 2, then length 9 of "0;NP|ROOT"; the count sits 4 bytes before.
  const std::string first = le32_text(2) + le32_text(9);
  // The search starts at the automaton, so the same eight bytes inside the code table cannot be
  // taken for the entry count.
  const size_t count_at = p3.find(first, body);
  ASSERT_NE(count_at, std::string::npos);
  // Only the count changes; the two real entries still follow it, far fewer than the count claims.
  rows.push_back({"count 2^31", p3.substr(0, count_at) + le32_text(0x80000000u) + p3.substr(count_at + 4)});
  // Replaces the word after the count, the first entry's length of 9, with one that no rest of
  // this stream can satisfy.
  rows.push_back({"length past the stream", p3.substr(0, count_at + 4) + le32_text(0x7FFFFFFFu) + p3.substr(count_at + 8)});
  // Version 1 whose entries have no line ends.
  std::string v1_flat;
  const size_t v1_count = v1.find(le32_text(2), body);
  v1_flat = v1.substr(0, v1_count + 4);
  // Units go out high byte first, as older_form writes them before any flip, but without the
  // leading 0xFEFF unit.
  for (char16_t c : std::u16string(u"0;NP|ROOT1る")) {
    v1_flat += (char)(c >> 8);
    v1_flat += (char)(c & 0xFF);
  }
  rows.push_back({"version 1 without line ends", v1_flat});
  for (const row& r : rows) {
    errors.clear();
    EXPECT_EQ(read_bytes(r.bytes), nullptr) << r.name;
    // Unlike HeaderErrors, this asks for at least one error and does not fix the text, since the
    // cuts fall into many different fields.
    ASSERT_FALSE(errors.empty()) << r.name;
    EXPECT_EQ(errors[0].first, 0u) << r.name;
  }
  release_j_mdic(plain);
  release_j_mdic(d);
}


// A dictionary without its word automaton (a new one) or a tokenizer without a
// dictionary writes nothing, since read_j_mdic refuses such a body; the
// assembler's file step and the tokenizer write slot say so.
TEST(JapaneseDictionary, DictionariesWithoutWordsWriteNothing) {
  capture_errors errors;
  // Creating a dictionary with no parts succeeds; it is the writer that has to refuse it.
  j_mdic* none = new_j_mdic(nullptr, nullptr, 0, nullptr);
  ASSERT_NE(none, nullptr);
  const struct {
    const char* what;
    std::function<void(FILE*)> write;
    const char* message;
  } rows[] = {
      {"dictionary without words", [none](FILE* f) { EXPECT_FALSE(write_j_mdic(f, none)); },
       "Japanese dictionary without a word automaton cannot be written."},
      {"lattice kind without a dictionary",
       [](FILE* f) {
         u_tokenizer_o* t = new_j_mdic_u_tokenizer_o();
         t->write(t, f);
         t->free(t, 0);
       },
       "Japanese dictionary tokenizer without a dictionary cannot be written."},
      {"lattice kind over a dictionary without words",
       [none](FILE* f) {
         u_tokenizer_o* t = new_from_j_mdic_u_tokenizer_o(none);
         t->write(t, f);
         t->free(t, 0);
       },
       "Japanese dictionary without a word automaton cannot be written."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    errors.clear();
    FILE* f = tmpfile();
    row.write(f);
    // The position is still 0, so the refusal must come before the first byte. A tag already
    // written would leave a broken stream behind.
    EXPECT_EQ(ftell(f), 0L);
    close_file_cookies(f);
    // One message for each row, also when a tokenizer wraps the dictionary: the dictionary's own
    // message stands and the tokenizer adds none.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(row.message)));
  }
  release_j_mdic(none);
  // A dictionary with its words still writes and reads back.
  errors.clear();
  j_mdic* d = j_mdic_kit::sample();
  ASSERT_NE(d, nullptr);
  j_mdic* again = read_bytes(j_mdic_kit::written(d));
  ASSERT_NE(again, nullptr);
  release_j_mdic(again);
  release_j_mdic(d);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
