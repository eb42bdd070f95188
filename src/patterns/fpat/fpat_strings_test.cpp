// String sets compiled into pattern dictionaries: the add transformations, the
// value table behind the numbered reverse automaton, both forward storage
// forms against a brute-force scan, and merging of stored dictionaries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

#include "entry_fixture.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_strings.h"
#include "patterns/fpat/fpat_test_util.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

using fpat_test::triple;

// These are passed to slot_fn with a slot number, so each must match the declaration of the
// function it stands for.
typedef fpat_strings* (*new_fn)(void);
typedef void (*flag_fn)(fpat_strings*);
typedef void (*byte_fn)(fpat_strings*, uint8_t);
typedef void (*add_fn)(fpat_strings*, const char*, uint32_t);
typedef fpat* (*build_fn)(fpat_strings*);
typedef uint32_t (*number_fn)(uint32_t, fpat*);
typedef fpat* (*merge_fn)(const char*, const char*, int32_t);

// Result buffers for match_fpat: two pos entries and one val entry per match. The destructor frees
// them even when an ASSERT leaves the test early.
struct arrays {
  int_array* pos = new_int_array(16);
  int_array* val = new_int_array(16);
  ~arrays() {
    free_array(pos);
    free_array(val);
  }
};

// (start, end, value given to add) of every occurrence in text.
std::vector<triple> occurrences(fpat* d, const char* text) {
  arrays a;
  // The matcher leaves pattern numbers in val; get_number_fpat translates them into the values
  // given to add. Ends are inclusive, and sorting makes the result independent of the order in
  // which matches are reported.
  uint32_t n = match_fpat(a.pos, nullptr, a.val, text, d, FPAT_MATCH_ALL);
  std::vector<triple> out;
  for (uint32_t k = 0; k < n; k++)
    out.emplace_back(get_int_array(a.pos, 2 * k), get_int_array(a.pos, 2 * k + 1),
                     (int32_t)get_number_fpat((uint32_t)get_int_array(a.val, k), d));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FpatStrings, TokenStringsThroughTheEntryTable) {
  capture_errors errors;
  fpat_strings* s = slot_fn<new_fn>(474)();
  ASSERT_NE(s, nullptr);
  slot_fn<byte_fn>(491)(s, ' ');
  slot_fn<byte_fn>(492)(s, '/');
  slot_fn<add_fn>(493)(s, "a b", 5);
  slot_fn<add_fn>(493)(s, "b", 7);
  fpat* d = slot_fn<build_fn>(486)(s);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->fso->fso_type_code, (uint32_t)FSO_AT_LT12);
  EXPECT_EQ(d->token_delimiter, '/');
  arrays a;
  // The stored patterns are "/a/b/" and "/b/", so the text holds one at 0 to 4 and the other at 2
  // to 4, sharing the last two slashes with it.
  uint32_t n = match_fpat(a.pos, nullptr, a.val, "/a/b/", d, FPAT_MATCH_ALL);
  ASSERT_EQ(n, 2u);
  std::vector<triple> got;
  for (uint32_t k = 0; k < n; k++)
    got.emplace_back(get_int_array(a.pos, 2 * k), get_int_array(a.pos, 2 * k + 1),
                     (int32_t)slot_fn<number_fn>(523)((uint32_t)get_int_array(a.val, k), d));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<triple>{{0, 4, 5}, {2, 4, 7}}));
  free_fpat(d, 0);
  slot_fn<flag_fn>(487)(s);
  EXPECT_TRUE(errors.empty());
}

TEST(FpatStrings, AddTransformations) {
  capture_errors errors;
  struct row {
    bool decode, lower;
    const char* added;
    const char* text;  // where the pattern must be found whole
    // The bytes the set must hold after its options are applied; their place in text also gives
    // the expected match start.
    const char* stored;
  };
  // The last row fixes the order of the steps: lower-casing first would turn \x41B into \x41b,
  // which decodes to "Ab" instead of "ab".
  const row rows[] = {
      {true, false, "\\x41\\101\\t", "zAA\tz", "AA\t"},
      {true, false, "a\\qb", "aqb", "aqb"},         // an unknown escape keeps its byte
      {false, false, "a\\tb", "a\\tb", "a\\tb"},    // no decoding asked
      {false, true, "NeW", "new", "new"},
      {true, true, "\\x41B", "ab", "ab"},            // decoded before lower-casing
  };
  for (const row& r : rows) {
    fpat_strings* s = new_fpat_strings();
    if (r.decode) set_decode_escapes_fpat_strings(s);
    if (r.lower) set_lowercase_fpat_strings(s);
    add_fpat_strings(s, r.added, 3);
    EXPECT_EQ(std::string(get_d_strings(nullptr, s->strings, 0)), r.stored) << r.added;
    fpat* d = build_fpat_strings(s);
    ASSERT_NE(d, nullptr) << r.added;
    EXPECT_EQ(d->lowercase, r.lower ? 1u : 0u);
    std::string text = r.text;
    size_t at = text.find(r.stored);
    ASSERT_NE(at, std::string::npos);
    // The end is inclusive: "AA" plus a tab starts at 1 in the first text, so it ends at 1 + 3 - 1
    // = 3.
    EXPECT_EQ(occurrences(d, r.text),
              (std::vector<triple>{{(int32_t)at, (int32_t)(at + strlen(r.stored) - 1), 3}}))
        << r.added;
    free_fpat(d, 0);
    free_fpat_strings(s);
  }
  // Replacement needs both bytes.
  fpat_strings* s = new_fpat_strings();
  set_replace_from_fpat_strings(s, ' ');
  add_fpat_strings(s, "new york", 1);
  // Options act when a string is added, so string 0 stays unframed although the second byte is set
  // before the set is examined.
  set_replace_to_fpat_strings(s, '/');
  add_fpat_strings(s, "new york", 2);
  EXPECT_EQ(std::string(get_d_strings(nullptr, s->strings, 0)), "new york");
  EXPECT_EQ(std::string(get_d_strings(nullptr, s->strings, 1)), "/new/york/");
  free_fpat_strings(s);
  EXPECT_TRUE(errors.empty());
}

TEST(FpatStrings, LaterValueWinsAndEmptySets) {
  capture_errors errors;
  fpat_strings* s = new_fpat_strings();
  // Building with no strings returns null without reporting an error, and the set still accepts
  // strings afterwards.
  EXPECT_EQ(build_fpat_strings(s), nullptr);
  add_fpat_strings(s, "abc", 1);
  add_fpat_strings(s, "bc", 2);
  add_fpat_strings(s, "abc", 9);
  add_fpat_strings(s, "", 4);  // an empty string is no pattern
  fpat* d = build_fpat_strings(s);
  ASSERT_NE(d, nullptr);
  // "abc" is matched at 1 to 3 with 9, its first value 1 being replaced, and "bc" at 2 to 3 keeps
  // its own value.
  EXPECT_EQ(occurrences(d, "xabc"), (std::vector<triple>{{1, 3, 9}, {2, 3, 2}}));
  free_fpat(d, 0);
  free_fpat_strings(s);
  free_fpat_strings(nullptr);
  EXPECT_TRUE(errors.empty());
}

// Random sets over a small alphabet: the default at_lt12 forward automaton, the
// mul_dir_4 one (failure links carried through the state map) and a brute-force
// scan agree on every occurrence and value.
TEST(FpatStrings, BothForwardFormsAgreeWithBruteForce) {
  capture_errors errors;
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(49);
  for (int round = 0; round < 6; round++) {
    std::set<std::string> unique;
    uint32_t count = 1 + rng() % 25;
    // Up to 25 distinct words are wanted, and lengths 1 to 5 over three letters allow 3 + 9 + 27 +
    // 81 + 243 = 363, so the loop can finish.
    while (unique.size() < count) {
      std::string w;
      for (uint32_t k = 0, n = 1 + rng() % 5; k < n; k++) w += (char)('a' + rng() % 3);
      unique.insert(w);
    }
    std::vector<std::string> words(unique.begin(), unique.end());
    // The set iterates in byte order; shuffling makes the order of addition differ from it, so
    // values tied to the wrong order would show up.
    std::shuffle(words.begin(), words.end(), rng);
    std::string text;
    // The text also draws 'd', which occurs in no word, so scans must recover after a byte that no
    // pattern can use.
    for (int k = 0; k < 60; k++) text += (char)('a' + rng() % 4);
    std::vector<triple> expected = fpat_test::brute_all(words, text);
    // brute_all numbers words from 1, so word 0 becomes 101, the value it is added with below.
    for (triple& t : expected) std::get<2>(t) = 100 + std::get<2>(t);
    std::sort(expected.begin(), expected.end());
    for (bool compact : {false, true}) {
      fpat_strings* s = new_fpat_strings();
      if (compact) set_compact_forward_fpat_strings(s);
      for (size_t k = 0; k < words.size(); k++) add_fpat_strings(s, words[k].c_str(), 101 + (uint32_t)k);
      fpat* d = build_fpat_strings(s);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->fso->fso_type_code, compact ? (uint32_t)FSO_MUL_DIR_4 : (uint32_t)FSO_AT_LT12);
      EXPECT_EQ(occurrences(d, text.c_str()), expected) << "round " << round << " compact " << compact;
      // The stored form reads back to the same matches (a compact forward
      // automaton names its states by base, past its state count).
      char path[] = "/tmp/fpat_strings_XXXXXX";
      // mkstemp creates the file and writes its final name into path; the descriptor is closed at
      // once because saving and loading go by name.
      int fd = mkstemp(path);
      ASSERT_GE(fd, 0);
      close(fd);
      ASSERT_EQ(save_fpat(path, d), 1);
      fpat* back = load_fpat(path);
      // The file is removed before the result is checked, so a failed load does not leave it
      // behind.
      unlink(path);
      ASSERT_NE(back, nullptr) << (errors.empty() ? std::string() : errors.log().back().second);
      EXPECT_EQ(occurrences(back, text.c_str()), expected);
      free_fpat(back, 0);
      free_fpat(d, 0);
      free_fpat_strings(s);
    }
  }
  EXPECT_TRUE(errors.empty());
}

// ---- merging

struct saved {
  std::string path;
  explicit saved(fpat* d) {
    char name[] = "/tmp/fpat_merge_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path = name;
    save_fpat(name, d);
    free_fpat(d, 0);
  }
  ~saved() { unlink(path.c_str()); }
};

// full_dictionary sets the optional members as well, which gives the merge a tokenizer to carry
// over.
fpat* plain(const std::vector<std::string>& words) { return fpat_test::full_dictionary(words); }

// Values are left out, so merged dictionaries are compared only by where they match.
std::vector<std::pair<int32_t, int32_t>> spans(fpat* d, const char* text) {
  arrays a;
  uint32_t n = match_fpat(a.pos, nullptr, a.val, text, d, FPAT_MATCH_ALL);
  std::vector<std::pair<int32_t, int32_t>> out;
  for (uint32_t k = 0; k < n; k++) out.emplace_back(get_int_array(a.pos, 2 * k), get_int_array(a.pos, 2 * k + 1));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FpatMerge, UnionContainerAndMissingFile) {
  capture_errors errors;
  auto merge = slot_fn<merge_fn>(508);
  saved a(plain({"he", "she"}));
  saved b(plain({"hers", "is"}));
  fpat* u = merge(a.path.c_str(), b.path.c_str(), 0);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->nb_subdics, 0u);
  // "she" at 1 to 3 and "he" at 2 to 3 come from the first file, "hers" at 2 to 5 and "is" at 7 to
  // 8 from the second, so matches of both overlap in one text.
  EXPECT_EQ(spans(u, "ushers is"), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {2, 5}, {7, 8}}));
  // The dictionary saved in a is already freed, so it is loaded again for the comparison.
  fpat* first = load_fpat(a.path.c_str());
  EXPECT_EQ(u->tokenizer != nullptr, first->tokenizer != nullptr);
  free_fpat(first, 0);
  free_fpat(u, 0);

  // Side by side, the two members must together find the same spans as the union did.
  fpat* c = merge(a.path.c_str(), b.path.c_str(), 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nb_subdics, 2u);
  EXPECT_EQ(spans(c, "ushers is"), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {2, 5}, {7, 8}}));
  {
    // both now owns c, so there is no free_fpat for it here; its file goes when the block ends.
    saved both(c);
    fpat* nested = merge(a.path.c_str(), both.path.c_str(), 0);
    ASSERT_NE(nested, nullptr);
    // A container input forces a container even with the flag at 0, and its members are taken in
    // one by one: 1 + 2 = 3, rather than a container inside a container.
    ASSERT_EQ(nested->nb_subdics, 3u);
    EXPECT_EQ(spans(nested->subdics[0], "ushers"), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}}));
    // Member 2 comes from the second file, whose "is" lies at 1 to 2 in "his".
    EXPECT_EQ(spans(nested->subdics[2], "his"), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
    free_fpat(nested, 0);
  }
  // Dictionaries in their compact stored forms unite as well.
  fpat* sets[2];
  const char* texts[2][2] = {{"he", "she"}, {"hers", "is"}};
  for (int k = 0; k < 2; k++) {
    fpat_strings* s = new_fpat_strings();
    for (const char* t : texts[k]) add_fpat_strings(s, t, 1);
    sets[k] = build_fpat_strings(s);
    // The set is freed before its dictionary is saved and matched, so the dictionary must not
    // point into it.
    free_fpat_strings(s);
    ASSERT_NE(sets[k], nullptr);
  }
  {
    saved x(sets[0]), y(sets[1]);
    fpat* v = merge(x.path.c_str(), y.path.c_str(), 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(spans(v, "ushers is"), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {2, 5}, {7, 8}}));
    free_fpat(v, 0);
  }
  // Nothing may have been reported up to this point; the check must stay ahead of the failing
  // merges, which are expected to report errors.
  EXPECT_TRUE(errors.empty());
  // The missing file is tried once as second input for a union and once as first input for a
  // container.
  EXPECT_EQ(merge(a.path.c_str(), "/nonexistent/fpat_merge", 0), nullptr);
  EXPECT_EQ(merge("/nonexistent/fpat_merge", b.path.c_str(), 1), nullptr);
  EXPECT_FALSE(errors.empty());
}

}  // namespace
