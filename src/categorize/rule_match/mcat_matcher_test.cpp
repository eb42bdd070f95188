/*
 * Checks the stored form of the rule matcher: how a date picks the layout it is written in, what a
 * reader gets back from each layout, and which matchers and streams are refused. Helpers build a
 * populated matcher from small text files, write it to a temporary stream and hand the bytes back
 * as a vector, so that tests can compare, patch or cut them before reading. The compatibility date
 * is kept outside the matcher, so tests hold it in a scope object while they write and read.
 * Helpers count references by hand, and the tests check the counts a reader leaves.
 */
#include "categorize/rule_match/mcat_matcher.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese_tokenizer/chinese_tkzo.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "containers/hash/hash_string.h"
#include "filters/tagged/tag_strip.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_strings.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

extern const tokenizer_kind charset_tokenizer_kind;

namespace {

// Takes the place of a member's tag when the member is null, so an empty member costs one word and
// the slots after it keep their order.
constexpr uint32_t ABSENT = 100000000;

// The compatibility date for one scope.
struct date_scope {
  // This initializer runs before the constructor's body, so the old date is saved before the new
  // one is set. The destructor puts it back even when a fatal assertion leaves the test early.
  int32_t before = get_compatibility_date();
  explicit date_scope(int32_t date) { set_compatibility_date(date); }
  ~date_scope() { set_compatibility_date(before); }
};

// What write(f) puts in a fresh stream; the stream leaves the cookie registry.
template <class Write>
std::vector<uint8_t> written(Write write) {
  // The writers take a FILE*, so the bytes go through a real temporary file. A writer that refuses
  // leaves an empty vector, which is what the refusal tests look for.
  FILE* f = tmpfile();
  write(f);
  fflush(f);
  fseek(f, 0, SEEK_END);
  std::vector<uint8_t> bytes = stream_contents(f);
  close_file_cookies(f);
  return bytes;
}

// The result is taken before the stream is given up, so read must return something that no longer
// needs the stream. A null result passes through for the malformed cases.
template <class Read>
auto read_back(const std::vector<uint8_t>& bytes, Read read) {
  FILE* f = stream_with(bytes);
  auto result = read(f);
  close_file_cookies(f);
  return result;
}

// Each call makes a separate tokenizer, so sub-matchers given one this way share nothing until a
// reader makes them share.
tokenizer_o* word_tokenizer() { return new_charset_from_str_tokenizer_o("[A-Za-z0-9]"); }

// A class-list matcher over term lines ("term,info"), holding t when given.
clmatcher* class_list(const scratch_dir& dir, const std::string& name, const std::string& lines, tokenizer_o* t) {
  set_verbose_huf_hash_string(0);
  std::string path = dir.write(name, lines);
  // The comma parts a term from its info number, so "apple,0" is the term apple with info 0. A
  // null from the scan becomes the helper's own result.
  classifier* c = scan_info_in_filename_for_string(path.c_str(), '/', ',', 1);
  if (!c) return nullptr;
  clmatcher* m = new_clmatcher(t, c, nullptr);
  // Set to zero so that the holder's increment in full_matcher brings the count to exactly one.
  if (m) m->refcount = 0;
  return m;
}

// A pattern dictionary of the token strings, each with the value given.
fpat* dictionary(const std::vector<std::pair<std::string, uint32_t>>& entries) {
  // The string list is only a builder and is freed as soon as the dictionary exists, so the
  // dictionary has to stand without it.
  fpat_strings* s = new_fpat_strings();
  for (const auto& e : entries) add_fpat_strings(s, e.first.c_str(), e.second);
  fpat* d = build_fpat_strings(s);
  free_fpat_strings(s);
  return d;
}

// A link mapping each name to its map entry (0, or action set + 1).
mcat_link_matcher* make_link(const std::vector<std::pair<std::string, uint32_t>>& map, uint32_t option) {
  // A lookup takes two steps: the hash gives a name's index, and the map gives the entry at that
  // index. With {"PERSON", 7} and {"PLACE", 0}, PERSON has index 0 and entry 7, which is action
  // set 6; PLACE has index 1 and entry 0, which is no action set.
  mcat_link_matcher* m = new_mcat_link_matcher();
  m->map_size = (uint32_t)map.size();
  // One word more than the entries need, so an empty map still asks for a block of nonzero size.
  m->map = (uint32_t*)alloc_mem((map.size() + 1) * 4);
  for (uint32_t i = 0; i < map.size(); i++) {
    set_hash_string(m->names, map[i].first.c_str(), i);
    m->map[i] = map[i].second;
  }
  m->option = option;
  return m;
}

// Conditions from action-set lines.
mcat_numeric_matcher* conditions(const scratch_dir& dir, const std::string& lines) {
  // Goes through the real line reader, so the numeric member holds what parsing gives:
  // "QBNUMGT40,5" is one condition, greater than 40, with action set 5.
  std::string path = dir.write("numeric.m2", lines);
  return read_conditions_mcat_numeric_matcher(path.c_str());
}

// A matcher holding every member: tokenizer t (one reference) and sub-matchers
// with their own tokenizers.
mcat_matcher* full_matcher(const scratch_dir& dir, tokenizer_o* t) {
  // Zeroed memory leaves owner and count at 0 and unset members null. The sub-matchers are built
  // first and each gets its one reference at the end, so that freeing the matcher once can release
  // them.
  mcat_matcher* m = (mcat_matcher*)alloc_zeroed_mem(sizeof(mcat_matcher));
  m->tokenizer = t;
  if (t) t->ref_count++;
  m->clmatcher_1 = class_list(dir, "c1", "apple,0\nbig/apple,1\n", word_tokenizer());
  m->clmatcher_2 = class_list(dir, "c2", "Apple,2\n", word_tokenizer());
  // Addresses of the fields rather than their values, so one loop can fill them and a later one
  // can count them.
  fpat** dics[5] = {&m->fpat_3, &m->fpat_5, &m->fpat_8, &m->fpat_9, &m->fpat_11};
  // The values differ by position: the third dictionary has 12 for "/comput" and 22 for "/pear/".
  // The tokenizer is assigned straight to the field, so its reference has to be counted here too,
  // or freeing the dictionary would give back a reference that was not taken.
  for (int i = 0; i < 5; i++) {
    *dics[i] = dictionary({{"/comput", 10 + i}, {"/pear/", 20 + i}});
    (*dics[i])->tokenizer = word_tokenizer();
    (*dics[i])->tokenizer->ref_count++;
  }
  m->concepts_matcher = make_link({{"PERSON", 7}, {"PLACE", 0}}, 1);
  m->ruxo_matcher = make_link({{"Company", 3}}, 0);
  m->numeric_matcher = conditions(dir, "QBNUMGT40,5\nqbnumlt7.5,6\n");
  mcat_link_matcher* links[2] = {m->concepts_matcher, m->ruxo_matcher};
  for (mcat_link_matcher* l : links) l->count++;
  m->numeric_matcher->count++;
  m->clmatcher_1->refcount++;
  m->clmatcher_2->refcount++;
  for (fpat** d : dics) (*d)->ref_count++;
  return m;
}

std::vector<uint8_t> bytes_of(mcat_matcher* m) {
  // The writer's return value is dropped here. A refusal shows as a vector of size 0, so callers
  // check the size before they read words from it.
  return written([&](FILE* f) { write_mcat_matcher(f, m); });
}

mcat_matcher* read_matcher(const std::vector<uint8_t>& bytes) { return read_back(bytes, read_mcat_matcher); }

}  // namespace

// Under each date the matcher is written, read and written again. Equal bytes mean that the reader
// kept all that the layout carries; members without a slot in that layout can only be checked for
// being null.
TEST(McatMatcherStored, LayoutOfEachDateWritesReadsAndRewritesIdentically) {
  capture_errors errors;
  scratch_dir dir;
  mcat_matcher* m = full_matcher(dir, word_tokenizer());
  ASSERT_NE(m, nullptr);
  struct row {
    int32_t date;
    uint32_t layout;
  };
  // Neighbouring dates pin three of the changes: 20030106 and 20030107 for layout 4 to 5, 20040908
  // and 20040909 for 6 to 7, 20141229 and 20141230 for 7 to 8. Date 0 selects the newest layout.
  const row rows[] = {{20030106, 4}, {20030107, 5}, {20040219, 5}, {20040908, 6},
                      {20040909, 7}, {20141229, 7}, {20141230, 8}, {0, 8}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.date);
    date_scope date(r.date);
    EXPECT_EQ(write_layout_mcat_matcher(), r.layout);
    std::vector<uint8_t> first = bytes_of(m);
    // Tag and layout take four bytes each, so eight bytes must be there before either word is
    // read.
    ASSERT_GE(first.size(), 8u);
    EXPECT_EQ(le_word_at(first, 0), MCAT_MATCHER_TAG);
    EXPECT_EQ(le_word_at(first, 1), r.layout);
    mcat_matcher* back = read_matcher(first);
    ASSERT_NE(back, nullptr);
    // A matcher just read has no holder yet, although its members already count the matcher as
    // theirs.
    EXPECT_EQ(back->count, 0u);
    EXPECT_EQ(back->owner, 0u);
    // Members the layout carries come back; the others stay empty.
    EXPECT_NE(back->tokenizer, nullptr);
    EXPECT_NE(back->clmatcher_1, nullptr);
    EXPECT_NE(back->clmatcher_2, nullptr);
    EXPECT_NE(back->fpat_3, nullptr);
    EXPECT_NE(back->concepts_matcher, nullptr);
    // At layout 5, for example, fpat_5 and fpat_8 are back while numeric_matcher, fpat_11 and
    // ruxo_matcher are null.
    EXPECT_EQ(back->fpat_5 != nullptr, r.layout >= 4);
    EXPECT_EQ(back->fpat_8 != nullptr, r.layout >= 5);
    EXPECT_EQ(back->numeric_matcher != nullptr, r.layout >= 6);
    EXPECT_EQ(back->fpat_11 != nullptr, r.layout >= 7);
    EXPECT_EQ(back->ruxo_matcher != nullptr, r.layout == 8);
    // One reference on each member, none more.
    EXPECT_EQ(back->tokenizer->ref_count, 1u);
    EXPECT_EQ(back->clmatcher_1->refcount, 1u);
    EXPECT_EQ(back->fpat_3->ref_count, 1u);
    EXPECT_EQ(back->concepts_matcher->count, 1u);
    // This second write must stay inside the date scope of the first, or the layout word alone
    // could make the bytes differ.
    EXPECT_EQ(bytes_of(back), first);
    free_mcat_matcher(back, 0);
  }
  free_mcat_matcher(m, 0);
  EXPECT_TRUE(errors.empty());
}

// Layout 8 can record that there is no tokenizer. At the dates tried for layouts 4 to 7 both
// writers refuse instead, before a byte reaches the stream.
TEST(McatMatcherStored, WithoutTokenizerLayoutEightStoresAbsentAndOlderLayoutsRefuse) {
  capture_errors errors;
  scratch_dir dir;
  mcat_matcher* m = full_matcher(dir, nullptr);
  {
    date_scope date(0);
    std::vector<uint8_t> bytes = bytes_of(m);
    ASSERT_GE(bytes.size(), 16u);
    // The absent tokenizer takes a single word, so the first class-list slot follows at word 3,
    // after tag, layout and this word.
    EXPECT_EQ(le_word_at(bytes, 2), ABSENT);
    EXPECT_EQ(le_word_at(bytes, 3), MCAT_MATCHER_CLMATCHER_TAG);
    mcat_matcher* back = read_matcher(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tokenizer, nullptr);
    // Not a shared kind: each sub-matcher was written with its own tokenizer.
    ASSERT_NE(back->clmatcher_1, nullptr);
    EXPECT_NE(back->clmatcher_1->tokenizer, nullptr);
    EXPECT_NE(back->fpat_3->tokenizer, nullptr);
    free_mcat_matcher(back, 0);
  }
  EXPECT_TRUE(errors.empty());
  for (int32_t d : {20030106, 20030107, 20040908, 20141229}) {
    SCOPED_TRACE(d);
    date_scope date(d);
    errors.clear();
    // The check answers without reporting: the two errors counted below come from the full writer
    // and the compact writer, one each.
    EXPECT_FALSE(can_write_mcat_matcher(m));
    std::vector<uint8_t> bytes = written([&](FILE* f) { EXPECT_EQ(write_mcat_matcher(f, m), 0); });
    EXPECT_TRUE(bytes.empty());
    bytes = written([&](FILE* f) { EXPECT_EQ(write_mcat_matcher_compact(f, m), 0); });
    EXPECT_TRUE(bytes.empty());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], std::make_pair(0u, "Term matcher without tokenizer cannot be written in layout " +
                                                 std::to_string(write_layout_mcat_matcher()) + "."));
  }
  free_mcat_matcher(m, 0);
}

// A tokenizer kind with no stored form writes nothing: a matcher holding one
// anywhere the writer reaches is refused whole, or its reader would take the
// next member's bytes for the tokenizer.
TEST(McatMatcherStored, TokenizerWithoutStoredFormIsRefusedWherever) {
  capture_errors errors;
  scratch_dir dir;
  date_scope date(0);
  // The places are the matcher's own tokenizer, one inside a class-list matcher and one inside a
  // dictionary, so a check that stopped at the matcher's own field would fail two of the three
  // rounds.
  enum { OWN, CLMATCHER, DICTIONARY };
  for (int where : {OWN, CLMATCHER, DICTIONARY}) {
    SCOPED_TRACE(where);
    errors.clear();
    tokenizer_o* strip = wrap_tag_strip_tokenizer_o(new_tag_strip_kind(0));
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->write, nullptr);
    mcat_matcher* m = full_matcher(dir, where == OWN ? strip : word_tokenizer());
    tokenizer_o** held = where == CLMATCHER ? &m->clmatcher_2->tokenizer : &m->fpat_9->tokenizer;
    if (where != OWN) {
      // The old tokenizer is released before its pointer is overwritten and the new holder is
      // counted, so the final free balances. When the place is OWN, full_matcher has already
      // counted it.
      free_tokenizer_o(*held, 0);
      *held = strip;
      strip->ref_count++;
    }
    EXPECT_FALSE(can_write_mcat_matcher(m));
    std::vector<uint8_t> bytes = written([&](FILE* f) { EXPECT_EQ(write_mcat_matcher(f, m), 0); });
    EXPECT_TRUE(bytes.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              std::make_pair(0u, std::string("Term matcher with a tokenizer that has no stored form cannot be written.")));
    free_mcat_matcher(m, 0);
  }
}

// With clmatcher_1 null its slot is one word with no body behind it, so the word can be replaced
// without moving anything else. A reader that took a foreign word for a member would use up the
// following slots as its body; the later members coming back show that it read one word and went
// on.
TEST(McatMatcherStored, SlotWordOtherThanItsTagLeavesOnlyThatMemberEmpty) {
  capture_errors errors;
  scratch_dir dir;
  mcat_matcher* m = full_matcher(dir, word_tokenizer());
  free_clmatcher(m->clmatcher_1, 0);
  m->clmatcher_1 = nullptr;
  date_scope date(0);
  std::vector<uint8_t> bytes = bytes_of(m);
  // Word 2 is the tokenizer tag; find clmatcher_1's slot right after the tokenizer body.
  size_t slot = 0;
  // Starts past tag, layout and tokenizer tag. The pair looked for is the absent word of
  // clmatcher_1 followed by the tag of clmatcher_2. The search goes by whole words, so it relies
  // on the tokenizer's stored body being a multiple of four bytes long.
  for (size_t i = 3; i + 1 < bytes.size() / 4; i++)
    if (le_word_at(bytes, i) == ABSENT && le_word_at(bytes, i + 1) == MCAT_MATCHER_CLMATCHER_TAG) {
      slot = i;
      break;
    }
  // Word 0 is the matcher's own tag, so 0 can mean that no slot was found.
  ASSERT_NE(slot, 0u);
  // Tried in turn are the proper absent word, a plain number, and the tag of another member kind,
  // which is valid elsewhere in the stream but not in this slot.
  for (uint32_t word : {ABSENT, 7u, MCAT_MATCHER_FPAT_TAG}) {
    SCOPED_TRACE(word);
    std::vector<uint8_t> patched = bytes;
    // Low byte first, as in the stream: 7 becomes 07 00 00 00.
    for (int k = 0; k < 4; k++) patched[4 * slot + k] = (uint8_t)(word >> (8 * k));
    mcat_matcher* back = read_matcher(patched);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->clmatcher_1, nullptr);
    EXPECT_NE(back->clmatcher_2, nullptr);
    EXPECT_NE(back->fpat_3, nullptr);
    EXPECT_NE(back->fpat_11, nullptr);
    EXPECT_NE(back->numeric_matcher, nullptr);
    free_mcat_matcher(back, 0);
  }
  free_mcat_matcher(m, 0);
  EXPECT_TRUE(errors.empty());
}

namespace {

// The kind whose tokenizer the sub-matchers share: the Chinese byte-text
// wrapper, here over a small Chinese dictionary.
constexpr uint32_t SHARED_KIND = CHINESE_TKZO_KIND;

// The dictionary is wrapped twice, first as a u_tokenizer_o and then as a tokenizer_o. The shared
// kind is that of the outer wrapper, the one the matcher holds.
tokenizer_o* shared_tokenizer() {
  return new_from_u_tokenizer_o_tokenizer_o(new_from_c_mdic_u_tokenizer_o(c_mdic_kit::sample()));
}

}  // namespace

// The source's sub-matchers have word tokenizers of their own, yet after reading they all point to
// the matcher's tokenizer: with a shared kind theirs are left out of the stream. Since the pointer
// itself is shared, each receiver must hold a reference, or the first one freed could take the
// tokenizer from the rest.
TEST(McatMatcherStored, SharedKindTokenizerGoesToSubMatchersWithoutOne) {
  capture_errors errors;
  scratch_dir dir;
  tokenizer_o* t = shared_tokenizer();
  ASSERT_TRUE(is_shared_tokenizer_mcat_matcher(t));
  mcat_matcher* m = full_matcher(dir, t);
  // Layout 7 and 8 dates at which the sub-matchers' own forms can leave their tokenizer out.
  for (int32_t d : {0, 20141229}) {
    SCOPED_TRACE(d);
    date_scope date(d);
    mcat_matcher* back = read_matcher(bytes_of(m));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->tokenizer, nullptr);
    EXPECT_EQ(back->tokenizer->kind, SHARED_KIND);
    clmatcher* cls[2] = {back->clmatcher_1, back->clmatcher_2};
    fpat* dics[5] = {back->fpat_3, back->fpat_5, back->fpat_8, back->fpat_9, back->fpat_11};
    // Two class-list matchers and five dictionaries receive the tokenizer; with the matcher itself
    // that makes the eight references expected below.
    for (clmatcher* c : cls) EXPECT_EQ(c->tokenizer, back->tokenizer);
    for (fpat* f : dics) EXPECT_EQ(f->tokenizer, back->tokenizer);
    // The matcher's reference and one per receiver.
    EXPECT_EQ(back->tokenizer->ref_count, 8u);
    free_mcat_matcher(back, 0);
  }
  // A sub-matcher stored with its own tokenizer keeps it.
  std::vector<uint8_t> bytes = written([&](FILE* f) {
    // Put together by hand so that one stream holds both forms: clmatcher_1 with its own tokenizer
    // and clmatcher_2 without one.
    write_header_stream(f, MCAT_MATCHER_TAG, 8);
    write_uint32_stream(f, MCAT_MATCHER_TOKENIZER_TAG);
    write_body_tokenizer_o(t, f);
    write_uint32_stream(f, MCAT_MATCHER_CLMATCHER_TAG);
    write_clmatcher(f, m->clmatcher_1);
    write_uint32_stream(f, MCAT_MATCHER_CLMATCHER_TAG);
    write_clmatcher_without_tokenizer(f, m->clmatcher_2);
    for (int i = 0; i < 9; i++) write_uint32_stream(f, ABSENT);
  });
  mcat_matcher* back = read_matcher(bytes);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->clmatcher_1->tokenizer, nullptr);
  EXPECT_NE(back->clmatcher_1->tokenizer, back->tokenizer);
  EXPECT_EQ(back->clmatcher_2->tokenizer, back->tokenizer);
  // Held by the matcher and clmatcher_2; clmatcher_1 has the tokenizer it was stored with and adds
  // nothing here.
  EXPECT_EQ(back->tokenizer->ref_count, 2u);
  free_mcat_matcher(back, 0);
  free_mcat_matcher(m, 0);
  EXPECT_TRUE(errors.empty());
}

// The compact writer leaves out the engines behind the two links, but not at the oldest date
// tried: at 20030106, layout 4, the concept engine is still written. The full writer keeps them at
// both of its dates, as far as the layout has the link.
TEST(McatMatcherStored, CompactWriterLeavesTheEnginesOutByLayout) {
  capture_errors errors;
  scratch_dir dir;
  mcat_matcher* m = full_matcher(dir, word_tokenizer());
  // Empty engines: only the presence words are looked at.
  m->concepts_matcher->extractor = new_concepts();
  m->ruxo_matcher->rules = (li*)alloc_zeroed_mem(sizeof(li));
  struct row {
    int32_t date;
    bool compact;
    uint32_t concepts_presence;
    uint32_t ruxo_presence;  // 0: no ruxo link in the layout
  };
  const row rows[] = {{20030106, true, 1, 0},       {20030107, true, ABSENT, 0}, {20141229, true, ABSENT, 0},
                      {0, true, ABSENT, ABSENT},     {0, false, 1, 1},            {20040909, false, 1, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.date);
    date_scope date(r.date);
    errors.clear();
    std::vector<uint8_t> bytes = written([&](FILE* f) {
      if (r.compact)
        write_mcat_matcher_compact(f, m);
      else
        write_mcat_matcher(f, m);
    });
    // Both engines are written without a report (an empty concept set, and
    // the newest layout carries the empty rule set without classifier).
    EXPECT_TRUE(errors.empty());
    // Members are not word-aligned: look for the two tags at any byte.
    std::vector<uint32_t> concept_words, ruxo_words;
    // Builds a little-endian word at any byte offset, from the highest byte down: 07 00 00 00
    // gives 7.
    auto word = [&](size_t at) {
      uint32_t w = 0;
      for (int k = 3; k >= 0; k--) w = (w << 8) | bytes[at + k];
      return w;
    };
    // A link is recognized by its tag standing twice, once in the slot and once at the start of
    // the link's own stored form. The presence word lies 12 bytes after the first tag, so 16 bytes
    // must remain from i for the read to stay inside the vector.
    for (size_t i = 0; i + 16 <= bytes.size(); i++) {
      if (word(i) == MCAT_CONCEPTS_MATCHER_TAG && word(i + 4) == MCAT_CONCEPTS_MATCHER_TAG)
        concept_words.push_back(word(i + 12));
      if (word(i) == MCAT_RUXO_MATCHER_TAG && word(i + 4) == MCAT_RUXO_MATCHER_TAG) ruxo_words.push_back(word(i + 12));
    }
    // Comparing whole vectors also demands exactly one hit, so a link written twice or a chance
    // match fails too.
    EXPECT_EQ(concept_words, std::vector<uint32_t>{r.concepts_presence});
    EXPECT_EQ(ruxo_words, r.ruxo_presence ? std::vector<uint32_t>{r.ruxo_presence} : std::vector<uint32_t>{});
  }
  free_mcat_matcher(m, 0);
}

TEST(McatMatcherStored, OlderLayoutsAndBareClassListMatchers) {
  capture_errors errors;
  scratch_dir dir;
  mcat_matcher* m = full_matcher(dir, word_tokenizer());
  // Layout 1: three members without a tokenizer; layout 3: the tokenizer first.
  std::vector<uint8_t> one = written([&](FILE* f) {
    // Built piece by piece, since the dates used in these tests reach down to layout 4 and no
    // further.
    write_header_stream(f, MCAT_MATCHER_TAG, 1);
    write_uint32_stream(f, MCAT_MATCHER_CLMATCHER_TAG);
    write_clmatcher(f, m->clmatcher_1);
    write_uint32_stream(f, ABSENT);
    write_uint32_stream(f, MCAT_MATCHER_FPAT_TAG);
    write_fpat(f, m->fpat_3);
  });
  mcat_matcher* back = read_matcher(one);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->tokenizer, nullptr);
  EXPECT_NE(back->clmatcher_1, nullptr);
  EXPECT_EQ(back->clmatcher_2, nullptr);
  EXPECT_NE(back->fpat_3, nullptr);
  free_mcat_matcher(back, 0);
  std::vector<uint8_t> three = written([&](FILE* f) {
    write_header_stream(f, MCAT_MATCHER_TAG, 3);
    // In layout 3 the tokenizer's body follows the header directly, with no slot tag before it as
    // there is in layout 8.
    write_body_tokenizer_o(m->tokenizer, f);
    for (int i = 0; i < 3; i++) write_uint32_stream(f, ABSENT);
    write_uint32_stream(f, MCAT_CONCEPTS_MATCHER_TAG);
    write_mcat_concepts_matcher(f, m->concepts_matcher);
  });
  back = read_matcher(three);
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back->tokenizer, nullptr);
  ASSERT_NE(back->concepts_matcher, nullptr);
  EXPECT_EQ(back->concepts_matcher->map_size, 2u);
  free_mcat_matcher(back, 0);

  // A stream that holds just a class-list matcher comes back inside an otherwise empty matcher,
  // which takes the one reference. Cut to its first 8 bytes, the same stream gives null.
  std::vector<uint8_t> bare = written([&](FILE* f) { write_clmatcher(f, m->clmatcher_2); });
  back = read_back(bare, read_from_clmatcher_mcat_matcher);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->clmatcher_1, nullptr);
  EXPECT_EQ(back->clmatcher_1->refcount, 1u);
  EXPECT_EQ(back->tokenizer, nullptr);
  free_mcat_matcher(back, 0);
  EXPECT_EQ(read_back(std::vector<uint8_t>(bare.begin(), bare.begin() + 8), read_from_clmatcher_mcat_matcher),
            nullptr);
  free_mcat_matcher(m, 0);
}

// The count stays 2 for owner 4, drops to 1 for owner 3, and the last call releases the record.
// Changing the owner to 0 in between is what lets that call, made with 0, match.
TEST(McatMatcherStored, ReleaseFollowsOwnerAndCount) {
  scratch_dir dir;
  mcat_matcher* m = full_matcher(dir, word_tokenizer());
  m->owner = 3;
  m->count = 2;
  free_mcat_matcher(m, 4);  // another owner: nothing
  EXPECT_EQ(m->count, 2u);
  free_mcat_matcher(m, 3);
  EXPECT_EQ(m->count, 1u);
  m->owner = 0;
  free_mcat_matcher(m, 0);  // the last reference: members and record go (the leak check sees the rest)
  free_mcat_matcher(nullptr, 0);
}

// A bad type or layout is reported by the matcher's reader with one fixed message. Damage further
// in may be reported by a member's reader, so for those cases the null result is the whole check.
TEST(McatMatcherStored, MalformedStreamsGiveNoMatcher) {
  capture_errors errors;
  scratch_dir dir;
  mcat_matcher* m = full_matcher(dir, word_tokenizer());
  date_scope date(0);
  std::vector<uint8_t> good = bytes_of(m);
  free_mcat_matcher(m, 0);
  struct bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // null: the member readers' own reports
  };
  // The tokenizer slot is absent and the next slot has the right tag, but the body behind it opens
  // with type 77, so the member fails and the whole read must fail with it.
  std::vector<uint8_t> wrong_member = le_words({MCAT_MATCHER_TAG, 8, ABSENT, MCAT_MATCHER_CLMATCHER_TAG, 77, 1});
  const bad cases[] = {
      {"wrong type", le_words({938783, 8}), "Incorrect object type (938783)"},
      {"empty stream", {}, "Incorrect object type (0)"},
      {"layout 0", le_words({MCAT_MATCHER_TAG, 0}), "Unknown version (0)"},
      {"layout 9", le_words({MCAT_MATCHER_TAG, 9}), "Unknown version (9)"},
      {"no members", le_words({MCAT_MATCHER_TAG, 8}), nullptr},
      {"a member of another type behind its tag", wrong_member, nullptr},
      {"cut in the last member", std::vector<uint8_t>(good.begin(), good.end() - 3), nullptr},
  };
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    EXPECT_EQ(read_matcher(c.bytes), nullptr);
    if (c.message) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message)));
    }
  }
  // Every cut of a good stream fails cleanly, whatever member it falls in.
  for (size_t n = 8; n < good.size(); n += 1 + n / 64) {
    // The step is 1 below n = 64, 2 from there and 3 from 128, growing with n: cuts near the
    // header are tried byte by byte, and a long stream does not need a read for each of its bytes.
    SCOPED_TRACE(n);
    EXPECT_EQ(read_matcher(std::vector<uint8_t>(good.begin(), good.begin() + n)), nullptr);
  }
}
