// The Chinese multi-dictionary: its body, both kinds' tokens (16-bit and
// UTF-8, through the entry slots a host calls), the lattice weights and the
// predefined dictionary file.
#include "cjk/chinese/c_mdic.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "entry_fixture.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese/c_mdic_protocol.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "u_tokenizer_slots.h"

using namespace c_mdic_kit;

namespace {

// The first and next UTF-8 slots share this shape. The last argument is the text for slot 1963 and
// is not read by slot 1964, so the walk passes null there.
typedef u_tkzo_state* (*utf8_fn)(u_tokenizer_o*, u_tkzo_state*, const char*);
typedef uint32_t (*pos_fn)(u_tkzo_state*);
typedef void* (*buf_fn)(void*);

// Both positions are inclusive. In UTF-8 results end is the offset of the last character's first
// byte, not its last byte: a two-character word of six bytes at offset 0 has start 0 and end 3.
struct token {
  uint32_t start, end;
  std::string text, tag;
  // Compares all four fields, so a token with the right text and a wrong offset still fails.
  bool operator==(const token& o) const = default;
};
std::ostream& operator<<(std::ostream& os, const token& t) {
  return os << "{" << t.start << "," << t.end << "," << t.text << "," << t.tag << "}";
}

// The units are passed without a length, so they must be NUL-ended. The result is a copy made
// before the temporary buffer is freed.
std::string utf8_of(const d_ustring* s) {
  d_string* out = new_d_string(16);
  utf16_to_utf8_d_string(out, s->units);
  std::string r(out->buf, out->len);
  free_d_string(out);
  return r;
}

// Every token of UTF-8 text through slots 1955, 1963/1964, 1973, 1967, 1970, 1968, 1960.
std::vector<token> utf8_tokens(u_tokenizer_o* t, const std::string& text, u_tkzo_state* state = nullptr) {
  // A state passed in stays the caller's to free; without one, a state is made here and freed
  // after the walk.
  bool own = !state;
  if (own) state = u_slots::new_state(t);
  std::vector<token> out;
  // The calls pass state, not s, which just carries the null that ends the loop. text has to
  // outlive the loop, because next_token goes on with the text given to the first call.
  for (u_tkzo_state* s = slot_fn<utf8_fn>(1963)(t, state, text.c_str()); s;
       s = slot_fn<utf8_fn>(1964)(t, state, nullptr)) {
    // Compares addresses, not contents: the slots have to hand out the state's own unit buffers.
    EXPECT_EQ(slot_fn<buf_fn>(1970)(s), (void*)s->token_text->units);
    EXPECT_EQ(slot_fn<buf_fn>(1968)(s), (void*)s->tag_text->units);
    // Text and tag are copied into std::string here, before the next call moves the state on and
    // changes them.
    out.push_back({slot_fn<pos_fn>(1973)(s), slot_fn<pos_fn>(1967)(s), get_utf8_token_u_tkzo_state(s),
                   std::string(s->utf8_tag->buf, s->utf8_tag->len)});
  }
  if (own) u_slots::free_state(t, state, 0);
  return out;
}

// Every token of 16-bit text through slots 1961 and 1962.
std::vector<token> u16_tokens(u_tokenizer_o* t, const std::u16string& text, u_tkzo_state* state) {
  // Held in a named vector so that the first and next calls get the same buffer, as next_token
  // requires.
  std::vector<uint16_t> u = units(text);
  std::vector<token> out;
  for (u_tkzo_state* s = u_slots::first_token(t, state, u.data()); s; s = u_slots::next_token(t, state, u.data()))
    out.push_back({s->start, s->end, utf8_of(s->token_text), utf8_of(s->tag_text)});
  return out;
}

// Four three-byte characters fill bytes 0 to 11, then a space puts A at byte 13. The run from that
// space to the one after the comma is a single region of units below 256, which the sub-tokenizer
// splits.
const std::string TEXT = "中国人民 ABC-DE, 中国";

TEST(CMdic, LatticeKindCutsUtf8AndUnitsAlike) {
  capture_errors errors;
  u_tokenizer_o* t = new_from_c_mdic_u_tokenizer_o(sample());
  // The dictionary also holds 中国人, so the first four characters are ambiguous and the least-cost
  // path settles on 中国 and 人民. The tag "n v" is the info string "12n,3v" with the leading digits
  // dropped and the entries joined by a space; "7n" becomes "n" the same way.
  std::vector<token> bytes = {{0, 3, "中国", "n v"},   {6, 9, "人民", "n"}, {13, 18, "ABC-DE", "ASCII"},
                              {19, 19, ",", "ASCII"}, {21, 24, "中国", "n v"}};
  EXPECT_EQ(utf8_tokens(t, TEXT), bytes);
  u_tkzo_state* state = u_slots::new_state(t);
  // Same tokens as above, counted in units: the four characters take 0 to 3, the space 4, and
  // ABC-DE 5 to 10. No token covers a space.
  std::vector<token> unit_tokens = {{0, 1, "中国", "n v"},   {2, 3, "人民", "n"}, {5, 10, "ABC-DE", "ASCII"},
                                    {11, 11, ",", "ASCII"}, {13, 14, "中国", "n v"}};
  EXPECT_EQ(u16_tokens(t, u"中国人民 ABC-DE, 中国", state), unit_tokens);
  // The same state on a shorter text starts again at its first unit.
  EXPECT_EQ(u16_tokens(t, u"国", state), (std::vector<token>{{0, 0, "国", "n v"}}));
  u_slots::free_state(t, state, 0);
  u_slots::free(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(CMdic, GreedyKindTakesTheLongestWord) {
  capture_errors errors;
  u_tokenizer_o* t = new_c_mdic_greedy_u_tokenizer_o();
  // The greedy constructor takes no dictionary, so the test attaches one and raises its reference
  // count itself to stand for the tokenizer's hold on it.
  t->data = sample(false);
  ((c_mdic*)t->data)->ref_count++;
  u_tkzo_state* state = u_slots::new_state(t);
  // Taking 中国人 first leaves 民 alone, unlike the lattice kind. Spans begin at the cursor, so
  // skipped units count: ABC starts at the space in 4, DE at the hyphen in 8, and the last word at
  // the comma in 11. Tags are the info strings unchanged, with their digits, and letter runs have
  // none.
  std::vector<token> expected = {{0, 2, "中国人", "7n"}, {3, 3, "民", "7n"}, {4, 7, "ABC", ""},
                                 {8, 10, "DE", ""},      {11, 14, "中国", "12n,3v"}};
  EXPECT_EQ(u16_tokens(t, u"中国人民 ABC-DE, 中国", state), expected);
  // The counter equals the number of tokens handed out, and the null at the end does not raise it.
  EXPECT_EQ(state->counter, 5u);
  // Two spaces before a word: the span starts at the cursor, the text does not.
  EXPECT_EQ(u16_tokens(t, u"  ab", state), (std::vector<token>{{0, 3, "ab", ""}}));
  // A text with an unknown character: one unit, no tag.
  EXPECT_EQ(u16_tokens(t, u"丁", state), (std::vector<token>{{0, 0, "丁", ""}}));
  // The UTF-8 slots serve the lattice kind only.
  EXPECT_EQ(slot_fn<utf8_fn>(1963)(t, state, "abc"), nullptr);
  u_slots::free_state(t, state, 0);
  u_slots::free(t, 0);
  EXPECT_TRUE(errors.empty());
}

// A call without the kind's own state gives no token and says why, for both kinds.
TEST(CMdic, NoStateIsSaid) {
  capture_errors errors;
  u_tokenizer_o* lattice = new_from_c_mdic_u_tokenizer_o(sample(false));
  u_tokenizer_o* greedy = new_c_mdic_greedy_u_tokenizer_o();
  greedy->data = sample(false);
  ((c_mdic*)greedy->data)->ref_count++;
  std::vector<uint16_t> u = units(u"中国");
  u_tkzo_state* plain = new_u_tkzo_state();  // no kind extension
  EXPECT_EQ(u_slots::first_token(lattice, nullptr, u.data()), nullptr);
  EXPECT_EQ(u_slots::first_token(lattice, plain, u.data()), nullptr);
  EXPECT_EQ(slot_fn<utf8_fn>(1963)(lattice, nullptr, "中国"), nullptr);
  EXPECT_EQ(u_slots::first_token(greedy, nullptr, u.data()), nullptr);
  release_u_tkzo_state(plain, 0);
  // One report for each of the four refused calls. A null state and a state lacking the kind's
  // extension give the same message.
  ASSERT_EQ(errors.size(), 4u);
  for (size_t i = 0; i < errors.size(); i++)
    EXPECT_EQ(errors[i], (std::pair<uint32_t, std::string>{
                             1, "No state for the Chinese tokenizer: make one with its new state operation"}));
  u_slots::free(lattice, 0);
  u_slots::free(greedy, 0);
}

TEST(CMdic, WithoutSubTokenizerARunIsOneToken) {
  // With no sub-tokenizer the run is not split, even at its space: five bytes, so the inclusive
  // end is 4.
  u_tokenizer_o* t = new_from_c_mdic_u_tokenizer_o(sample(false));
  EXPECT_EQ(utf8_tokens(t, "ab 12"), (std::vector<token>{{0, 4, "ab 12", "ASCII"}}));
  EXPECT_EQ(utf8_tokens(t, ""), (std::vector<token>{}));
  t->free(t, 0);
}

// Checks candidate weights first, where start and end are both inclusive positions in the region,
// then whole segmentations, where ends are exclusive.
TEST(CMdic, WeightsAndRegions) {
  c_mdic* d = sample();
  std::vector<uint16_t> region = units(u"丁丁中国");
  struct row {
    const char* what;
    uint32_t start, end, tag, flag, weight;
  } rows[] = {
      {"two units, frequency 500, end 3", 2, 3, 2, 1, 999496},
      {"one unit, frequency 100 counts a tenth", 3, 3, 2, 1, 999999 - 3 - 10},
      {"word the classifier does not know", 0, 1, 2, 1, 999999 - 1},
      {"unknown, one unit", 0, 0, UNKNOWN_TAG, 0, 12500},
      {"unknown span of three", 0, 2, UNKNOWN_TAG, 0, 25000},
      {"a word without frequency", 0, 3, 2, 0, 2500},
  };
  // A word with flag 1 weighs 999999 less its end and its frequency: 999999 - 3 - 500 = 999496. A
  // single unit subtracts a tenth of its frequency, and a word missing from the classifier
  // subtracts its end alone. With flag 0 the frequency plays no part, and a dictionary word is far
  // cheaper than an unknown span.
  for (const row& r : rows)
    EXPECT_EQ(candidate_weight_c_mdic(r.start, r.end, r.tag, r.flag, region.data(), d), r.weight) << r.what;
  // The lattice label is the weight divided by 100 with the remainder dropped: 999496 gives 9994.
  // Weights within the same hundred therefore become equal costs.
  EXPECT_EQ(candidate_weight_c_mdic(2, 3, 2, 1, region.data(), d) / 100, 9994u);
  // Frequencies 0 and 2,000,000: the dearest word, and a weight stopped at 0.
  free_classifier_holder(d->frequency, 0);
  // The old holder is freed before this one takes its place. Its count is then raised for the
  // dictionary's hold on it, which release_c_mdic later gives up.
  d->frequency = new_classifier_holder(classifier_of("\xE4\xB8\xAD\xE5\x9B\xBD,2000000\n\xE5\x9B\xBD,0\n"));
  d->frequency->ref_count++;
  // 2,000,000 is more than 999999 - 3, so a plain unsigned subtraction would wrap to a huge cost;
  // the weight has to stop at 0.
  EXPECT_EQ(candidate_weight_c_mdic(2, 3, 2, 1, region.data(), d), 0u);
  // Frequency 0 gives a fixed 1000000, without subtracting the end, which is dearer than a word
  // the classifier does not know.
  EXPECT_EQ(candidate_weight_c_mdic(3, 3, 2, 1, region.data(), d), 1000000u);
  release_c_mdic(d, 0);

  // Regions: the longest word from a region's start ending it is the token
  // (rule 5); unknown characters merge into spans beside prefix walks.
  c_mdic* e = new_c_mdic(words_fso({{u"甲乙", 2}, {u"甲", 2}, {u"乙", 2}, {u"丙丁戊", 2}}), nullptr, 0);
  cjk_seg_workspace* w = new_cjk_seg_workspace();
  int_array* ends = new_int_array(10);
  int_array* tags = new_int_array(10);
  // ends are exclusive, so the last one equals the text length. 丙丁 is a prefix of 丙丁戊 but no word
  // itself, so it becomes one unknown span of two units; with 戊甲 added, the word ends at 3 and 甲
  // follows at 4.
  struct seg {
    std::u16string text;
    std::vector<int32_t> ends;
    std::vector<uint32_t> tags;
  } segs[] = {
      {u"甲乙", {2}, {2}},
      {u"己甲", {1, 2}, {UNKNOWN_TAG, 2}},
      {u"丙丁", {2}, {UNKNOWN_TAG}},
      {u"丙丁戊甲", {3, 4}, {2, 2}},
      {u"a甲", {1, 2}, {ASCII_RUN_TAG, 2}},
  };
  for (const seg& s : segs) {
    // The workspace and both arrays are reused across rows, since results are written from index
    // 0. The temporary vector of units lives until this statement ends, which covers the call.
    uint32_t n = segment_c_mdic(ends, tags, units(s.text).data(), e, w);
    // Takes just the first n entries; those after them may be left from an earlier row.
    std::vector<int32_t> got_ends(ends->items, ends->items + n);
    std::vector<uint32_t> got_tags(tags->items, tags->items + n);
    EXPECT_EQ(got_ends, s.ends);
    EXPECT_EQ(got_tags, s.tags);
  }
  free_array(ends);
  free_array(tags);
  release_cjk_seg_workspace(w, 0);
  release_c_mdic(e, 0);
}

TEST(CMdic, BodyRoundTripAndLookups) {
  capture_errors errors;
  c_mdic* d = sample();
  // The tokenizer's read takes this full form, while read_c_mdic starts four bytes later, at the
  // body.
  std::string once = stream_form(d);
  FILE* f = stream_with_text(once);
  u_tokenizer_o* t = new_c_mdic_u_tokenizer_o();
  t->read(t, f);
  fclose(f);
  ASSERT_NE(t->data, nullptr);
  c_mdic* back = (c_mdic*)t->data;
  ASSERT_EQ(back->info_count, 3u);
  EXPECT_EQ(utf8_of(back->infos[0]), "12n,3v");
  EXPECT_EQ(utf8_of(back->infos[1]), "");  // stays in place
  EXPECT_EQ(utf8_of(back->infos[2]), "7n");
  EXPECT_NE(back->frequency, nullptr);
  ASSERT_NE(back->sub_tokenizer, nullptr);
  EXPECT_EQ(back->extra, nullptr);
  // Writing the reloaded dictionary must give the same bytes, which also covers stored parts not
  // checked one by one above.
  EXPECT_EQ(stream_form(back), once);
  // Longest word: the longer of two, or nothing.
  uint32_t number = 77;
  EXPECT_EQ(slot_fn<uint32_t (*)(const uint16_t*, c_mdic*, uint32_t*)>(1844)(units(u"中国人民").data(), back, &number),
            3u);
  // Number 4 names info string 4 - 2 = 2, "7n", which belongs to 中国人; the shorter 中国 would have
  // returned length 2.
  EXPECT_EQ(number, 4u);
  number = 77;
  // Without a match the length is 0 and number is left as it was, so callers must test the length
  // before using the number.
  EXPECT_EQ(longest_word_c_mdic(units(u"丁").data(), back, &number), 0u);
  EXPECT_EQ(number, 77u);
  // back is borrowed from t->data and is not to be used after this.
  t->free(t, 0);
  release_c_mdic(d, 0);

  // A body without parts: every marker 100000000.
  c_mdic* bare = sample(false);
  std::string plain = stream_form(bare);
  EXPECT_EQ(plain.substr(plain.size() - 4), le32_text(QB_ABSENT));
  f = stream_with_text(plain.substr(4));
  c_mdic* read = read_c_mdic(f);
  fclose(f);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(!read->frequency && !read->extra && !read->third && !read->sub_tokenizer);
  release_c_mdic(read, 0);
  release_c_mdic(bare, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(CMdic, MalformedBodies) {
  capture_errors errors;
  c_mdic* d = sample();
  std::string whole = stream_form(d).substr(4);
  release_c_mdic(d, 0);
  // Cut at every field boundary (and inside each): nothing read, a report.
  for (size_t cut = 0; cut < whole.size(); cut += 1 + cut / 8) {
    errors.clear();
    FILE* f = stream_with_text(whole.substr(0, cut));
    c_mdic* r = read_c_mdic(f);
    fclose(f);
    EXPECT_EQ(r, nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  // Find where the info count sits: just after the automaton.
  c_mdic* bare = sample(false);
  std::string plain = stream_form(bare).substr(4);
  release_c_mdic(bare, 0);
  c_mdic* shape = sample(false);
  // Writing the automaton alone to a scratch stream measures its length. The body starts with the
  // automaton, so that length is the offset of the info count; the check for 3 below confirms it.
  FILE* m = tmpfile();
  FSO_write(shape->words, m);
  size_t at = (size_t)ftell(m);
  fclose(m);
  release_c_mdic(shape, 0);
  ASSERT_EQ(plain.substr(at, 4), le32_text(3));
  // text is a part of the expected message. The rows replace bytes at a known place: the info
  // count at offset at, the last 16 bytes, which are the four part markers, or the last 4, the
  // sub-tokenizer's marker.
  struct bad {
    const char* what;
    std::string bytes;
    std::string text;
  } rows[] = {
      {"info count 2^31", plain.substr(0, at) + le32_text(0x80000000u) + plain.substr(at + 4), "Incorrect file type"},
      {"info string without its line end", plain.substr(0, at) + le32_text(1) + std::string("\0a", 2),
       "Incorrect file type"},
      {"wrong holder tag",
       plain.substr(0, plain.size() - 16) + le32_text(C_MDIC_CLASSIFIER_MARK) + le32_text(7) + le32_text(1),
       "incorrect file type (7)"},
      {"unknown sub-tokenizer kind", plain.substr(0, plain.size() - 4) + le32_text(C_MDIC_TOKENIZER_MARK) + le32_text(5),
       "Unknown tokenizer type."},
  };
  for (const bad& b : rows) {
    errors.clear();
    FILE* f = stream_with_text(b.bytes);
    c_mdic* r = read_c_mdic(f);
    fclose(f);
    EXPECT_EQ(r, nullptr) << b.what;
    ASSERT_FALSE(errors.empty()) << b.what;
    // Looks in the last report, because a failed read may leave more than one.
    EXPECT_NE(errors[errors.size() - 1].second.find(b.text), std::string::npos) << b.what << ": " << errors[0].second;
  }
}

TEST(CMdic, ThreadsShareOneTokenizer) {
  capture_errors errors;
  u_tokenizer_o* t = new_from_c_mdic_u_tokenizer_o(sample());
  std::vector<token> serial = utf8_tokens(t, TEXT);
  std::vector<token> got[2];
  // The threads share the tokenizer and its dictionary, but each call to utf8_tokens makes its own
  // state. Each thread writes its own element of got, which is read after both joins; the tokens
  // of the last round are the ones compared.
  std::thread a([&] { for (int k = 0; k < 20; k++) got[0] = utf8_tokens(t, TEXT); });
  std::thread b([&] { for (int k = 0; k < 20; k++) got[1] = utf8_tokens(t, TEXT); });
  a.join();
  b.join();
  EXPECT_EQ(got[0], serial);
  EXPECT_EQ(got[1], serial);
  t->free(t, 0);
}

TEST(CMdic, AttachedPartsAndPredefinedDictionary) {
  capture_errors errors;
  scratch_dir dir;
  // load_tokenizer_c_mdic replaces the sub-tokenizer of a c_mdic kind only.
  tokenizer_o* sub = gram_sub_tokenizer();
  std::string path = dir.file("sub.tok");
  // The sub-tokenizer is freed once saved, so what slot 1956 attaches below has to come from the
  // file.
  ASSERT_EQ(save_tokenizer_o(path.c_str(), sub), 1);
  free_tokenizer_o(sub, 0);
  u_tokenizer_o* t = new_from_c_mdic_u_tokenizer_o(sample(false));
  slot_fn<void (*)(u_tokenizer_o*, const char*)>(1956)(t, path.c_str());
  EXPECT_NE(((c_mdic*)t->data)->sub_tokenizer, nullptr);
  EXPECT_EQ(utf8_tokens(t, "ab-cd").size(), 1u);
  u_tokenizer_o other{};
  // For a kind other than c_mdic both loading slots must leave the object alone; its data is null,
  // so there is no dictionary to attach a part to.
  other.kind = 252342356;
  slot_fn<void (*)(u_tokenizer_o*, const char*)>(1956)(&other, path.c_str());
  slot_fn<void (*)(u_tokenizer_o*, const char*)>(1957)(&other, path.c_str());
  EXPECT_EQ(other.data, nullptr);
  t->free(t, 0);

  c_mdic_predef* p = slot_fn<c_mdic_predef* (*)(void)>(1836)();
  p->words = words_fso({{u"中国", 2}});
  d_ustring* s = new_d_ustring(10);
  append_chars_d_ustring(s, "5n");
  set_ptr_array(p->infos, 0, s);
  // Storing a pointer in infos does not change the count, so it is set by hand.
  p->info_count = 1;
  std::string file = dir.file("predef.bin");
  slot_fn<void (*)(const char*, c_mdic_predef*)>(1881)(file.c_str(), p);
  c_mdic_predef* back = slot_fn<c_mdic_predef* (*)(const char*)>(1877)(file.c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->info_count, 1u);
  EXPECT_EQ(utf8_of((d_ustring*)get_ptr_array(back->infos, 0)), "5n");
  // A list that cannot be saved is reported, not dropped without a word.
  EXPECT_TRUE(errors.empty());
  // The directory "missing" was not created, so the file cannot be opened for writing.
  std::string nowhere = dir.file("missing/predef.bin");
  slot_fn<void (*)(const char*, c_mdic_predef*)>(1881)(nowhere.c_str(), p);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + nowhere + "."));
  errors.clear();
  slot_fn<void (*)(c_mdic_predef*, uint32_t)>(1923)(back, 0);
  slot_fn<void (*)(c_mdic_predef*, uint32_t)>(1923)(p, 0);
  std::string bytes = file_text(file);
  // Changing the first byte spoils the file's type mark. The second attempt puts 1 there and keeps
  // just four bytes, so the type passes but the rest is absent.
  bytes[0] = 2;
  write_file_text(file, bytes);
  EXPECT_EQ(load_c_mdic_predef(file.c_str()), nullptr);
  write_file_text(file, bytes.substr(0, 4).replace(0, 1, "\x01"));
  EXPECT_EQ(load_c_mdic_predef(file.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, file + ": incorrect file type"));
}

// What has no word automaton (a new predefined list, a new tokenizer of either
// kind, a dictionary made over none) has no stored form its readers take back:
// nothing is written and the refusal is reported. A list with an automaton but
// no words or texts yet is stored and comes back.
TEST(CMdic, EmptyObjectsWriteNothingTheirReadersRefuse) {
  capture_errors errors;
  scratch_dir dir;
  auto new_predef = slot_fn<c_mdic_predef* (*)(void)>(1836);
  auto save_predef = slot_fn<void (*)(const char*, c_mdic_predef*)>(1881);
  auto load_predef = slot_fn<c_mdic_predef* (*)(const char*)>(1877);
  auto free_predef = slot_fn<void (*)(c_mdic_predef*, uint32_t)>(1923);
  c_mdic_predef* p = new_predef();
  const std::string file = dir.file("new.predef");
  save_predef(file.c_str(), p);
  // The refusal must not leave even an empty file behind.
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            std::make_pair(0u, "Unable to save " + file + ": the predefined words have no word automaton."));
  errors.clear();
  // An automaton holding no words is not the same as a null one: it has a stored form and can be
  // saved.
  p->words = words_fso({});
  save_predef(file.c_str(), p);
  c_mdic_predef* back = load_predef(file.c_str());
  ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(back->info_count, 0u);
  EXPECT_NE(back->words, nullptr);
  // The message after << is evaluated when the check fails, so errors[0] exists by then.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  free_predef(back, 0);
  free_predef(p, 0);

  // Shared by pointer with the last row's callback, so it is released after the loop.
  c_mdic* none = new_c_mdic(nullptr, nullptr, 0);
  const struct {
    const char* what;
    std::function<void(FILE*)> write;
    const char* message;
  } rows[] = {
      {"lattice kind without a dictionary",
       [](FILE* f) {
         u_tokenizer_o* t = new_c_mdic_u_tokenizer_o();
         t->write(t, f);
         t->free(t, 0);
       },
       "Chinese dictionary tokenizer without a dictionary cannot be written."},
      {"greedy kind without a dictionary",
       [](FILE* f) {
         u_tokenizer_o* t = new_c_mdic_greedy_u_tokenizer_o();
         t->write(t, f);
         t->free(t, 0);
       },
       "Chinese dictionary tokenizer without a dictionary cannot be written."},
      {"dictionary without words", [none](FILE* f) { write_c_mdic(f, none); },
       "Chinese dictionary without a word automaton cannot be written."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    errors.clear();
    // Nothing at all may reach the stream, since a leading mark without its body would break
    // whoever reads it next.
    EXPECT_TRUE(bytes_written(r.write).empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(r.message)));
  }
  release_c_mdic(none, 0);
}

}  // namespace
