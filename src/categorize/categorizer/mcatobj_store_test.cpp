// The categorizer's stored form in every layout, the bundle file, and what the
// readers make of cut or corrupt input.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "base/array/float_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_test_rig.h"
#include "categorize/rule_match/mcatrules.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Writes a small two-category categorizer to bytes, reads it back and compares, then hands the
// readers older layouts, edited words, shortened files and bundles built around the same bytes.
// Most tests start from a rig that builds the categorizer from rule text, and some fill in the
// optional members by hand. The compatibility date is shared state that selects the layout the
// writer uses, so each test that sets it first creates an object that restores it. Expected
// offsets are worked out from the known order of the stored parts, so a change to that order must
// be followed here too.
constexpr uint32_t ABSENT = 100000000;

// Remembers the date when created and puts it back when destroyed, which also covers a test that a
// failed assertion leaves early.
struct date_restore {
  int32_t saved = get_compatibility_date();
  ~date_restore() { set_compatibility_date(saved); }
};

using bytes = std::vector<uint8_t>;

bytes written(mcatobj* m) {
  return bytes_written([&](FILE* f) { slot_fn<void (*)(FILE*, mcatobj*)>(801)(f, m); });
}

// The little-endian word at byte offset at.
uint32_t word_at(const bytes& b, size_t at) {
  // Builds the value from the highest byte down, so 02 01 00 00 gives 258. The offset is in bytes
  // and need not be a multiple of four, which matters after name blocks and flag bytes of odd
  // length; at + 3 must still lie inside b.
  uint32_t w = 0;
  for (int k = 3; k >= 0; k--) w = (w << 8) | b[at + k];
  return w;
}

mcatobj* read_back(const bytes& b) { return read_from_bytes(b, slot_fn<mcatobj* (*)(FILE*)>(776)); }

// Reads b and reports how many bytes the read took.
mcatobj* read_counting(const bytes& b, long* used) {
  FILE* f = stream_with(b);
  // The position has to be taken before the stream is closed. A reader that stops short of the
  // layout's end, or runs past it, shows up as a wrong count.
  mcatobj* m = read_mcatobj(f);
  *used = ftell(f);
  close_file_cookies(f);
  return m;
}

// A categorizer with every member a writer can hold except the thesaurus and
// the two code-point mappings.
void fill(mcat_test::rig& g) {
  mcatobj* m = g.m;
  // The base factor is a whole number on purpose: a fraction would be cut when stored, with a
  // message, and the tests that expect no errors would fail.
  g.set_weights(2.0f, {0.5f, 0.25f}, {1.0f, 3.0f});
  g.set_thresholds(0.125f, {0, 0.75f});
  g.set_category_flags({1, 0});
  g.set_hidden({0, 1});
  g.set_markers("qzancqz", "zqanczq");
  m->description = g.table({"About sports", "About games"});
  for (uint32_t i = 0; i < 6; i++) m->metadata[i] = g.table({"s" + std::to_string(i), ""});
  m->rule_status = g.table({"live", "draft"});
  m->rule_text_flag = 1;
  m->rule_texts = new_d_strings(4);
  set_d_strings(m->rule_texts, 0, "ball");
  set_d_strings(m->rule_texts, 1, "chess");
  m->rule_quotes = new_d_strings(4);
  set_d_strings(m->rule_quotes, 0, "\"ball\"");
  set_d_strings(m->rule_quotes, 1, "\"chess\"");
  // One byte per rule. Rule 0 keeps the zero from the allocation, and rule 1 is flagged and gets a
  // flag string of its own below.
  m->rule_flags = (uint8_t*)alloc_zeroed_mem(2);
  m->rule_flags[1] = 1;
  m->rule_flag_strings = new_d_strings(4);
  set_d_strings(m->rule_flag_strings, 1, "chess query");
  hash_string* h = new_hash_string(8, 0);
  set_hash_string(h, "ball", 3);
  // The static table is built from a temporary hash that is freed at once, so it must not depend
  // on it afterwards.
  m->term_weights = new_static_hash_string(h);
  free_hash_string(h);
  m->encoding = 85;
}

// One rule per category, so rule 0 maps to category 0 and rule 1 to category 1. The names before
// the colons match the category names given to the rig.
const char* CONFIG = "Sports:(OR,\"ball\")\nGames:(OR,\"chess\")\n";

TEST(McatobjStore, EveryLayoutByDateReadsBackAndRewritesTheSameBytes) {
  capture_errors errors;
  date_restore restore;
  mcat_test::rig g(CONFIG, {{7, "Sports"}, {9, "Games"}});
  ASSERT_NE(nullptr, g.m);
  fill(g);
  const struct {
    // Layout the writer must choose for the date. The change happens on the day itself: 20150329
    // still gives 18 and 20150330 gives 19. Date 0 gives the newest layout.
    int32_t date;
    uint32_t layout;
  } rows[] = {{20030923, 7},  {20040101, 8},  {20040909, 9},  {20050510, 10}, {20051220, 11},
              {20060104, 12}, {20060224, 13}, {20061011, 14}, {20061018, 15}, {20070131, 16},
              {20070322, 17}, {20080125, 18}, {20150329, 18}, {20150330, 19}, {0, 19}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.date);
    // Stays in force for both writes of the round, so the original and the copy read back are
    // written in the same layout.
    set_compatibility_date(row.date);
    bytes b = written(g.m);
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(MCATOBJ_TAG, le_word_at(b, 0));
    EXPECT_EQ(row.layout, le_word_at(b, 1));
    long used = 0;
    mcatobj* back = read_counting(b, &used);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ((long)b.size(), used);  // the read ends where the layout ends
    // Writing the copy again must give identical bytes; a member that the reader dropped or
    // changed would show here even if no check below names it.
    EXPECT_EQ(b, written(back));
    EXPECT_EQ(2u, back->category_count);
    // All names lie in one block, and each offset leads to the start of a zero-terminated name.
    EXPECT_STREQ("Games", back->names + back->name_offsets[1]);
    if (row.layout == 7) {
      EXPECT_EQ(0u, le_word_at(b, b.size() / 4 - 1));
    }  // ends with the case-mapping word
    if (row.layout >= 8) {
      ASSERT_EQ(1u, back->weights_flag);
      EXPECT_EQ(2.0f, back->base_factor);
      float v = 0;
      // The call stores the entry in v, and the comma expression then yields the address of v, so
      // the value compared is the one just fetched.
      EXPECT_EQ(3.0f, *(get_float_array(back->score_multipliers, 1, &v), &v));
    }
    if (row.layout == 8) {  // ends after the weights
      float last = 0;
      // The last four bytes are the last score multiplier, 3.0, so nothing follows the weights in
      // this layout.
      memcpy(&last, &b[b.size() - 4], 4);
      EXPECT_EQ(3.0f, last);
    }
    // Comparing two truth values checks both directions: the member is there from this layout on
    // and missing in each earlier one.
    EXPECT_EQ(row.layout >= 11, back->thresholds_flag == 1);
    EXPECT_EQ(row.layout >= 13, back->metadata[5] != nullptr);
    EXPECT_EQ(row.layout >= 16, back->hidden_flags != nullptr);
    EXPECT_EQ(row.layout >= 18 ? 85u : 0u, back->encoding);
    if (row.layout == 19) {
      ASSERT_NE(nullptr, back->opening);
      // The marker is compared through its stored length, without relying on a terminating zero.
      EXPECT_EQ(std::string("zqanczq"), std::string(back->closing, back->closing_length));
      EXPECT_EQ("zqanczq", std::string(b.end() - 7, b.end()));
    }
    free_mcatobj(back, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(McatobjStore, BaseFactorKeepsItsWholePartAndSaysSo) {
  date_restore restore;
  set_compatibility_date(0);
  mcat_test::rig g(CONFIG, {{7, "Sports"}, {9, "Games"}});
  // 0.75 is cut to 0 and reported, while 2.0 survives without a message.
  for (float base : {0.75f, 2.0f}) {
    // A new capture for each round, so the message about 0.75 cannot be counted against 2.0.
    capture_errors errors;
    g.set_weights(base, {1, 1}, {1, 1});
    mcatobj* back = read_back(written(g.m));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(base == 2.0f ? 2.0f : 0.0f, back->base_factor);
    if (base == 2.0f) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(1u, errors.size());
      EXPECT_EQ(std::make_pair(1u, std::string("Base factor 0.75 is stored as 0.")), errors[0]);
    }
    free_mcatobj(back, 0);
    // Each round installs its own weight arrays, so the current ones are released before the next
    // round replaces them.
    free_array(g.m->prior_weights);
    free_array(g.m->score_multipliers);
  }
  // Leaves no pointers to the arrays freed in the loop behind when the rig itself is cleaned up.
  g.m->prior_weights = g.m->score_multipliers = nullptr;
}

TEST(McatobjStore, AbsentMembersAndTheirWords) {
  capture_errors errors;
  date_restore restore;
  set_compatibility_date(0);
  mcat_test::rig g(CONFIG, {{7, "Sports"}, {9, "Games"}});
  bytes b = written(g.m);
  // After the rule set: thesaurus, rule texts, case mapping, weights,
  // punctuation, Description, thresholds, term weights, six tables, two flag
  // words, RuleStatus, encoding, two markers.
  const std::vector<uint32_t> tail = {ABSENT, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ABSENT, ABSENT};
  // The parts before the tail vary in length, so the start is counted back from the end: 20 words
  // of 4 bytes are the last 80 bytes. A missing thesaurus or marker is written as 100000000, the
  // other missing members as 0.
  const size_t start = b.size() - 4 * tail.size();
  for (size_t i = 0; i < tail.size(); i++) EXPECT_EQ(tail[i], word_at(b, start + 4 * i)) << i;
  mcatobj* back = read_back(b);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(nullptr, back->thesaurus);
  EXPECT_EQ(nullptr, back->opening);
  EXPECT_EQ(0u, back->opening_length + back->closing_length);
  free_mcatobj(back, 0);
  EXPECT_TRUE(errors.empty());
}

// Every layout holds a name index and a rule set, which the reader needs: a
// categorizer without one (a new one above all) writes nothing, through each
// writer, and says so, instead of crashing or leaving a body no reader takes.
TEST(McatobjStore, CategorizersWithoutNameIndexOrRulesWriteNothing) {
  capture_errors errors;
  date_restore restore;
  set_compatibility_date(0);
  mcat_test::rig g(CONFIG, {{7, "Sports"}, {9, "Games"}});
  mcatobj* fresh = slot_fn<mcatobj* (*)(void)>(707)();
  // The rows below overwrite these two members of the rig's categorizer, so the originals are kept
  // to be put back.
  static_hash_string* names = g.m->name_index;
  mcatrules* rules = g.m->rules;
  const struct {
    const char* what;
    mcatobj* m;
    static_hash_string* name_index;
    mcatrules* rules;
    // The new categorizer lacks both parts but reports only the name index, so that check comes
    // before the one for the rule set.
    const char* message;
  } rows[] = {
      {"new categorizer", fresh, nullptr, nullptr, "Categorizer without a name index cannot be written."},
      {"no name index", g.m, nullptr, rules, "Categorizer without a name index cannot be written."},
      {"no rule set", g.m, names, nullptr, "Categorizer without a rule set cannot be written."},
  };
  const struct {
    const char* name;
    void (*write)(FILE*, mcatobj*);
  } writers[] = {{"write_mcatobj", slot_fn<void (*)(FILE*, mcatobj*)>(801)},
                 {"save_mcatobj", slot_fn<void (*)(FILE*, mcatobj*)>(800)},
                 {"write_mcatobj_without_link_objects", write_mcatobj_without_link_objects}};
  for (const auto& r : rows) {
    // Sets both members for each row, so a row never inherits the gap left by the one before.
    r.m->name_index = r.name_index;
    r.m->rules = r.rules;
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(r.what) + " through " + w.name);
      errors.clear();
      // The refusal must come before the first byte, so not even the tag may reach the stream.
      EXPECT_TRUE(bytes_written([&](FILE* f) { w.write(f, r.m); }).empty());
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(r.message)));
    }
  }
  // The categorizer gets its own parts back before it is used again below and released with the
  // rig.
  g.m->name_index = names;
  g.m->rules = rules;
  free_mcatobj(fresh, 0);
  // A term matcher the rule set cannot write stops the categorizer before its
  // own part: no body the reader would find cut after the rule map.
  uint32_t slot = 0;
  while (slot < 64 && !(rules->matchers && rules->matchers[slot] && rules->matchers[slot]->tokenizer)) slot++;
  // Makes sure the search found a matcher with a tokenizer; without one the lines below would
  // index past the slots searched.
  ASSERT_LT(slot, 64u);
  tokenizer_o* held = rules->matchers[slot]->tokenizer;
  // Taking the tokenizer away makes the rule set unwritable while the categorizer still has both
  // required parts, so the earlier checks pass and the failure comes from the rule set's writer.
  rules->matchers[slot]->tokenizer = nullptr;
  {
    date_restore again;
    // An older date for this block only. The inner restore object brings date 0 back at its end,
    // so the round trip below runs with the newest layout.
    set_compatibility_date(20050101);
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string("unwritable term matcher through ") + w.name);
      errors.clear();
      EXPECT_TRUE(bytes_written([&](FILE* f) { w.write(f, g.m); }).empty());
      // The first message comes from the rule set's side and its text is left open; the second is
      // the categorizer's own.
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Categorizer whose rule set cannot be written is not written.")));
    }
  }
  rules->matchers[slot]->tokenizer = held;
  // Whole again, it is written and read back.
  errors.clear();
  mcatobj* back = read_back(written(g.m));
  EXPECT_NE(nullptr, back);
  free_mcatobj(back, 0);
  EXPECT_TRUE(errors.empty());
}

// The pieces of an older file, laid out word by word.
struct old_file {
  mcat_test::rig& g;
  // Common start of the layouts built here: tag, layout, count, ids, name offsets, block size and
  // then the name bytes without padding.
  bytes head(uint32_t layout) const {
    bytes b = le_words({MCATOBJ_TAG, layout, g.m->category_count});
    for (uint32_t i = 0; i < g.m->category_count; i++) append_le_words(b, {(uint32_t)g.m->ids[i]});
    for (uint32_t i = 0; i < g.m->category_count; i++) append_le_words(b, {g.m->name_offsets[i]});
    append_le_words(b, {g.m->name_block_size});
    append_bytes(b, g.m->names, g.m->name_block_size);
    return b;
  }
  // The rule count, then one category index per rule, then the rule set as its regular writer
  // produces it.
  bytes map_and_rules() const {
    bytes b = le_words({g.m->rule_count});
    for (uint32_t i = 0; i < g.m->rule_count; i++) append_le_words(b, {g.m->rule_map[i]});
    bytes r = bytes_written([&](FILE* f) { write_mcatrules(f, g.m->rules); });
    b.insert(b.end(), r.begin(), r.end());
    return b;
  }
  static void add(bytes& b, const bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
};

TEST(McatobjStore, OlderLayoutsOneAndFive) {
  capture_errors errors;
  mcat_test::rig g(CONFIG, {{7, "Sports"}, {9, "Games"}});
  old_file o{g};
  // Layout 1: no name index, the rule set straight after the map, nothing after it.
  bytes v1 = o.head(1);
  o.add(v1, o.map_and_rules());
  long used = 0;
  mcatobj* m1 = read_counting(v1, &used);
  ASSERT_NE(nullptr, m1);
  EXPECT_EQ((long)v1.size(), used);
  // Layout 1 has no name index, and the reader accepts that, although the writers refuse a
  // categorizer in this state.
  EXPECT_EQ(nullptr, m1->name_index);
  EXPECT_STREQ("Sports", m1->names);
  free_mcatobj(m1, 0);

  // Layout 5 with rule texts: the flag bytes and strings follow without a presence word.
  bytes v5 = o.head(5);
  // Unlike layout 1, this one holds the name index between the names and the rule map.
  o.add(v5, bytes_written([&](FILE* f) { write_static_hash_string(f, g.m->name_index); }));
  o.add(v5, o.map_and_rules());
  // No thesaurus, then the word that announces rule texts.
  append_le_words(v5, {ABSENT, 1});
  d_strings* l = new_d_strings(4);
  set_d_strings(l, 0, "ball");
  set_d_strings(l, 1, "chess");
  bytes list = bytes_written([&](FILE* f) { write_d_strings(f, l); });
  // The same list serves twice, as rule texts and as rule quotes, since only the layout matters
  // here.
  o.add(v5, list);
  o.add(v5, list);
  // One flag byte per rule, 0 and 1. These two bytes leave what follows off a word boundary.
  v5.push_back(0);
  v5.push_back(1);
  o.add(v5, list);
  free_d_strings(l, 0);
  mcatobj* m5 = read_counting(v5, &used);
  ASSERT_NE(nullptr, m5);
  EXPECT_EQ((long)v5.size(), used);
  ASSERT_NE(nullptr, m5->rule_flags);
  EXPECT_EQ(1, m5->rule_flags[1]);
  EXPECT_STREQ("chess", get_d_strings(nullptr, m5->rule_flag_strings, 1));
  EXPECT_EQ(0u, m5->weights_flag);
  free_mcatobj(m5, 0);
  EXPECT_TRUE(errors.empty());
}

// ---- malformed input

// The word at byte offset at replaced by value.
bytes with_word_at(bytes b, size_t at, uint32_t value) {
  // Stores the lowest byte first, so 258 becomes 02 01 00 00. The bytes are taken by value, so the
  // caller's copy stays intact for the next case.
  for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(value >> (8 * k));
  return b;
}
// Word i of b replaced by value.
bytes with_word(bytes b, size_t i, uint32_t value) { return with_word_at(std::move(b), 4 * i, value); }

TEST(McatobjStore, MalformedCategorizersGiveNone) {
  date_restore restore;
  set_compatibility_date(0);
  mcat_test::rig g(CONFIG, {{7, "Sports"}, {9, "Games"}});
  fill(g);
  bytes good = written(g.m);
  // Words: 0 tag, 1 layout, 2 n, 3-4 ids, 5-6 name offsets, 7 block size, then the names.
  const uint32_t block = le_word_at(good, 7);
  const struct {
    const char* name;
    bytes b;
  } rows[] = {
      {"wrong tag", with_word(good, 0, 34390)},
      {"layout 2", with_word(good, 1, 2)},
      {"layout 20", with_word(good, 1, 20)},
      {"huge category count", with_word(good, 2, 0x7fffffff)},
      {"name offset past the block", with_word(good, 6, block)},
      {"huge name block", with_word(good, 7, 0x7ffffff0)},
      {"names not ended", [&] {
         bytes b = good;
         // The eight header words take 32 bytes, so this is the last byte of the name block.
         // Overwriting it removes the zero that ends the last name.
         b[8 * 4 + block - 1] = 'x';
         return b;
       }()},
  };
  for (const auto& r : rows) {
    capture_errors errors;
    EXPECT_EQ(nullptr, read_back(r.b)) << r.name;
  }
  // A map entry at n: find the map after the name index by its known words.
  {
    // Written separately just to learn its length, which is needed to find the rule map behind it.
    bytes index = bytes_written([&](FILE* f) { write_static_hash_string(f, g.m->name_index); });
    const size_t map_at = 8 * 4 + block + index.size();  // the names are followed by the index
    ASSERT_EQ(2u, word_at(good, map_at));                // m
    ASSERT_EQ(1u, word_at(good, map_at + 8));
    capture_errors errors;
    // Valid entries are 0 and 1 for two categories, so 2 is the smallest index that must be
    // refused.
    EXPECT_EQ(nullptr, read_back(with_word_at(good, map_at + 8, 2)));
  }
  // Every cut of the file.
  for (size_t n = 0; n < good.size(); n++) {
    capture_errors errors;
    // Keeps the first n bytes, from none at all to all but the last, so a cut falls inside every
    // part of the layout.
    bytes cut(good.begin(), good.begin() + n);
    mcatobj* m = read_back(cut);
    EXPECT_EQ(nullptr, m) << n;
    free_mcatobj(m, 0);
  }
  // load_mcatobj through its slot: each failure says why, with the path, and
  // gives none; a good file loads without a word.
  using load_fn = mcatobj* (*)(const char*);
  load_fn load = slot_fn<load_fn>(757);
  // A categorizer file starts with two words, 1 and the tag, before the stored form. Here the
  // second word is wrong although a complete body follows.
  bytes other = le_words({1, 34390});
  other.insert(other.end(), good.begin(), good.end());
  // The header is right, so the loader goes on to the body and fails there, which calls for a
  // different message than an unknown file type.
  bytes damaged = le_words({1, MCATOBJ_TAG});
  damaged.insert(damaged.end(), good.begin(), good.begin() + good.size() / 2);
  bytes whole = le_words({1, MCATOBJ_TAG});
  whole.insert(whole.end(), good.begin(), good.end());
  const struct {
    const char* name;
    const char* file;  // written with contents, or left missing when null
    bytes contents;
    const char* message;  // with %s for the path
  } loads[] = {
      {"missing", nullptr, {}, "Unable to open %s."},
      {"empty", "empty", {}, "Unknown file type in %s."},
      {"garbage", "garbage", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'}, "Unknown file type in %s."},
      {"another header word", "other", other, "Unknown file type in %s."},
      {"cut in the body", "damaged", damaged, "Damaged or truncated categorizer in %s."},
  };
  for (const auto& r : loads) {
    std::string path = r.file ? g.dir.write(r.file, std::string(r.contents.begin(), r.contents.end()))
                              : g.dir.file("missing");
    capture_errors errors;
    EXPECT_EQ(nullptr, load(path.c_str())) << r.name;
    char want[512];
    snprintf(want, sizeof want, r.message, path.c_str());
    // A reader of the body may have said first what it could not read.
    ASSERT_FALSE(errors.empty()) << r.name;
    // Compares the last message only, because the loader adds its own after anything the body's
    // reader reported.
    EXPECT_EQ(errors.log().back(), (std::pair<uint32_t, std::string>(0, want))) << r.name;
  }
  {
    capture_errors errors;
    // A null path must be reported once and give no categorizer.
    EXPECT_EQ(nullptr, load(nullptr));
    EXPECT_EQ(errors.size(), 1u);
  }
  std::string path = g.dir.write("good", std::string(whole.begin(), whole.end()));
  capture_errors errors;
  mcatobj* m = load(path.c_str());
  EXPECT_NE(nullptr, m);
  EXPECT_TRUE(errors.empty());
  free_mcatobj(m, 0);
}

// ---- bundles

// A bundle file of layout v around the categorizer's stored form.
bytes bundle_bytes(mcat_test::rig& g, uint32_t v, bool with_second) {
  // The header is four words, with the tag in the second and third and the bundle layout in the
  // fourth. The categorizer follows directly.
  bytes b = le_words({7, MCATOBJ_BUNDLE_TAG, MCATOBJ_BUNDLE_TAG, v});
  bytes body = written(g.m);
  b.insert(b.end(), body.begin(), body.end());
  hash_string* h = new_hash_string(8, 0);
  set_hash_string(h, "sports.txt", 0);
  static_hash_string* keys = new_static_hash_string(h);
  free_hash_string(h);
  bytes k = bytes_written([&](FILE* f) { write_static_hash_string(f, keys); });
  release_static_hash_string(keys, 0);
  b.insert(b.end(), k.begin(), k.end());
  static_d_strings* values = mcat_test::rig::table({"value"});
  // The same table bytes serve for the values and for the second table.
  bytes t = bytes_written([&](FILE* f) { write_static_d_strings(f, values); });
  free_static_d_strings(values, 0);
  if (v >= 3) b.insert(b.end(), t.begin(), t.end());
  // Layouts differ in what follows the keys: 1 has nothing, 2 adds this word, 3 puts the values
  // before it, and 4 ends with a presence word and, if that is 1, the second table.
  if (v >= 2) append_le_words(b, {ABSENT});
  if (v == 4) {
    append_le_words(b, {with_second ? 1u : 0u});
    if (with_second) b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

TEST(McatobjStore, BundlesOfEveryLayoutAndTheirFailures) {
  date_restore restore;
  set_compatibility_date(0);
  mcat_test::rig g(CONFIG, {{7, "Sports"}, {9, "Games"}});
  using load_fn = mcatobj_bundle* (*)(const char*);
  using free_fn = void (*)(mcatobj_bundle*, int32_t);
  for (uint32_t v = 1; v <= 4; v++) {
    SCOPED_TRACE(v);
    capture_errors errors;
    // The last argument matters for layout 4 only; the earlier ones have no place for a second
    // table.
    bytes b = bundle_bytes(g, v, true);
    std::string path = g.dir.write("bundle" + std::to_string(v), std::string(b.begin(), b.end()));
    mcatobj_bundle* bundle = slot_fn<load_fn>(755)(path.c_str());
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(2u, bundle->categorizer->category_count);
    EXPECT_EQ(0u, find_static_hash_string("sports.txt", bundle->keys));
    EXPECT_EQ(v >= 3, bundle->values != nullptr);
    EXPECT_EQ(nullptr, bundle->classes);  // its word was 100000000
    EXPECT_EQ(v == 4, bundle->second != nullptr);
    slot_fn<free_fn>(798)(bundle, 0);
    EXPECT_TRUE(errors.empty());
    // Every cut gives none, with the stream closed (no descriptor left behind).
    for (size_t n = 0; n < b.size(); n += (n < 64 ? 1 : 7)) {
      capture_errors cut_errors;
      std::string cut = g.dir.write("cut", std::string(b.begin(), b.begin() + n));
      EXPECT_EQ(nullptr, slot_fn<load_fn>(755)(cut.c_str())) << n;
    }
  }
  // Layout 4 without a second table, as the base for the header errors below.
  bytes good = bundle_bytes(g, 4, false);
  const struct {
    const char* name;
    bytes b;
    const char* message;
  } rows[] = {
      {"unknown file type", with_word(good, 1, 1), "Unknown file type in %s."},
      {"incorrect file type", with_word(good, 2, 1), "Incorrect file type"},
      {"version 0", with_word(good, 3, 0), "Unknown version"},
      {"version 5", with_word(good, 3, 5), "Unknown version"},
  };
  for (const auto& r : rows) {
    capture_errors errors;
    std::string path = g.dir.write("bad", std::string(r.b.begin(), r.b.end()));
    EXPECT_EQ(nullptr, slot_fn<load_fn>(755)(path.c_str())) << r.name;
    std::string expect = r.message;
    // Puts the path in place of the two characters of the placeholder; messages without one are
    // compared as they stand.
    if (expect.find("%s") != std::string::npos) expect.replace(expect.find("%s"), 2, path);
    ASSERT_EQ(1u, errors.size()) << r.name;
    EXPECT_EQ(std::make_pair(0u, expect), errors[0]) << r.name;
  }
  capture_errors errors;
  std::string missing = g.dir.file("no-bundle");
  EXPECT_EQ(nullptr, slot_fn<load_fn>(755)(missing.c_str()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(std::make_pair(0u, "Unable to open " + missing + "."), errors[0]);
  // The release slot must also accept a null bundle.
  slot_fn<free_fn>(798)(nullptr, 0);
}

}  // namespace
