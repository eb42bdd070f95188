/*
 * Checks the matcher and the forms its hash can be kept in against results worked out by hand. The
 * matching tests build a classifier from 'term,information' lines in a scratch directory, run a
 * text through it in one of the modes and compare phrases of first part, last part, start byte,
 * end byte and information. The other tests take the classifier's match hash through its stored
 * form or its image, damage single words of it and expect a null result with a report. Errors are
 * captured from the start of each test, so a run that should be silent ends by checking that none
 * came.
 */
#include "termlookup/hash_match/hash_match.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>

#include <map>
#include <string>
#include <vector>

#include "termlookup/classifier/term_test_util.h"

using namespace term_test;

TEST(HashMatch, ModesOverNestedAndOverlappingTerms) {
  capture_errors errors;
  scratch_dir dir;
  classifier* nested = build(dir, {"a/b,AB", "a/b/c,ABC"}, 1);
  ASSERT_NE(nested, nullptr);
  // The end byte depends on where the match stops: AB covers bytes 0 to 2 and ends at its last
  // byte, 2, while ABC reaches the last part and so ends at the text length, 5.
  phrase ab{0, 1, 0, 2, "AB"}, abc{0, 2, 0, 5, "ABC"};
  EXPECT_EQ(matches(nested, "a/b/c", 0), (std::vector<phrase>{ab, abc}));
  EXPECT_EQ(matches(nested, "a/b/c", 1), (std::vector<phrase>{abc}));
  EXPECT_EQ(matches(nested, "a/b/c", 2), (std::vector<phrase>{ab}));
  EXPECT_EQ(matches(nested, "a/b/c", 3), (std::vector<phrase>{abc}));
  // Mode 4 is none of the four modes, and the expected answer is no match at all.
  EXPECT_EQ(matches(nested, "a/b/c", 4), (std::vector<phrase>{}));
  release(nested);
  classifier* overlap = build(dir, {"a/b,AB", "b/c,BC"}, 1);
  ASSERT_NE(overlap, nullptr);
  phrase bc{1, 2, 2, 5, "BC"};
  // BC starts inside AB but ends beyond it, so mode 1 keeps both; mode 3 goes on after the
  // recorded match and loses BC.
  EXPECT_EQ(matches(overlap, "a/b/c", 1), (std::vector<phrase>{ab, bc}));
  EXPECT_EQ(matches(overlap, "a/b/c", 3), (std::vector<phrase>{ab}));
  // A match ending in the last part ends at the text length; others at the byte before the separator.
  EXPECT_EQ(matches(overlap, "xx/a/b/yy", 1), (std::vector<phrase>{{1, 2, 3, 5, "AB"}}));
  EXPECT_EQ(matches(overlap, "xx/b/c", 1), (std::vector<phrase>{{1, 2, 3, 6, "BC"}}));
  release(overlap);
  EXPECT_TRUE(errors.empty());
}

TEST(HashMatch, SinglePartsAndTextsWithoutSeparator) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = build(dir, {"a,A", "a/b,AB", "solo,S"}, 1);
  ASSERT_NE(c, nullptr);
  // A text without a separator is one part, which is also the last: the end is the length, 4. With
  // the last argument 0 the same span is not tried.
  EXPECT_EQ(matches(c, "solo", 0, 1), (std::vector<phrase>{{0, 0, 0, 4, "S"}}));
  EXPECT_EQ(matches(c, "solo", 0, 0), (std::vector<phrase>{}));
  // The one-part match A ends before a separator, so its end is its own last byte, 0, the same as
  // its start.
  EXPECT_EQ(matches(c, "a/b", 0, 1), (std::vector<phrase>{{0, 0, 0, 0, "A"}, {0, 1, 0, 3, "AB"}}));
  EXPECT_EQ(matches(c, "a/b", 0, 0), (std::vector<phrase>{{0, 1, 0, 3, "AB"}}));
  // Mode 2 keeps the shortest: the single part replaces nothing recorded before it.
  EXPECT_EQ(matches(c, "a/b", 2, 1), (std::vector<phrase>{{0, 0, 0, 0, "A"}}));
  release(c);
  EXPECT_TRUE(errors.empty());
}

// Every span that is a term, found by splitting the text by hand: the parts at
// the text's edges, empty parts and texts ending in a separator are where the
// separator pass can lose or shift a part.
TEST(HashMatch, EveryTermSpanAsSplittingByHandFindsIt) {
  capture_errors errors;
  scratch_dir dir;
  const std::map<std::string, std::string> terms{{"a", "A"}, {"bb", "B"}, {"a/bb", "AB"}, {"bb/a/bb", "BAB"}};
  std::vector<std::string> lines;
  for (const auto& [term, info] : terms) lines.push_back(term + "," + info);
  classifier* c = build(dir, lines, 1);
  ASSERT_NE(c, nullptr);
  std::string many;
  // Parts 0, 7, 14 and so on are bb and the rest x, which gives 1500 parts, the last of them x;
  // with the endings added below each long text has 1502 parts.
  for (int i = 0; i < 1500; i++) many += i % 7 ? "x/" : "bb/";
  const std::string texts[] = {"",      "/",      "a",         "a/",         "/a",      "//a//bb/", "a/bb",
                               "bb/a/bb/a", "x/a/bb", "bb/a//", "abb/bb/aa", many + "a/bb", many + "a/"};
  for (const std::string& text : texts) {
    // Starting with one empty part makes the empty text a single part and gives "a/" a second,
    // empty one.
    std::vector<std::string> parts{""};
    for (char ch : text) {
      if (ch == '/') {
        parts.emplace_back();
      } else {
        parts.back() += ch;
      }
    }
    std::vector<phrase> want;
    int32_t start = 0;
    for (size_t p = 0; p < parts.size(); p++) {
      std::string span = parts[p];
      int32_t end = start + (int32_t)span.size();
      // Three parts are enough, because the longest term, bb/a/bb, has three.
      for (size_t k = p; k < parts.size() && k < p + 3; k++) {
        if (k > p) {
          span += "/" + parts[k];
          end += 1 + (int32_t)parts[k].size();
        }
        auto hit = terms.find(span);
        // In "bb/a/bb/a" the span a/bb starts at 3 and stops before byte 7, so its end is 6; the
        // final a starts at 8 and, being in the last part, ends at 9.
        if (hit != terms.end())
          want.push_back({(int32_t)p, (int32_t)k, start, k + 1 == parts.size() ? end : end - 1, hit->second});
      }
      // The next part starts after this one and its separator byte.
      start += (int32_t)parts[p].size() + 1;
    }
    EXPECT_EQ(matches(c, text.c_str(), 0), want) << text.substr(0, 40) << " (" << text.size() << " bytes)";
  }
  release(c);
  EXPECT_TRUE(errors.empty());
}

TEST(HashMatch, TextInReadOnlyMemoryAndManyParts) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = build(dir, {"p7/p8,X", "p250/p251/p252,Y", "p2998/p2999,Z"}, 1);
  ASSERT_NE(c, nullptr);
  // More parts than the matcher keeps on its stack: its part lists grow twice.
  std::string text;
  // The text takes 13890 bytes of parts and 2999 separators, 16889 in all, so it fits the
  // 65536-byte mapping with its NUL.
  for (int i = 0; i < 3000; i++) text += (i ? "/p" : "p") + std::to_string(i);
  size_t page = 1 << 16;
  char* ro = (char*)mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(ro, MAP_FAILED);
  memcpy(ro, text.c_str(), text.size() + 1);
  // From here a write to the text by the matcher would fault instead of passing unnoticed.
  ASSERT_EQ(mprotect(ro, page, PROT_READ), 0);
  std::vector<phrase> got = matches(c, ro, 1);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].info, "X");
  EXPECT_EQ(got[0].first, 7);
  EXPECT_EQ(got[1].info, "Y");
  EXPECT_EQ(got[1].last, 252);
  // The end is the last byte of the match, hence the + 1 for the length.
  EXPECT_EQ(text.substr(got[1].start, got[1].end - got[1].start + 1), "p250/p251/p252");
  // The match in the last part ends at the text's end.
  EXPECT_EQ(got[2].info, "Z");
  EXPECT_EQ(got[2].first, 2998);
  EXPECT_EQ(got[2].last, 2999);
  EXPECT_EQ((size_t)got[2].end, text.size());
  munmap(ro, page);
  release(c);
  EXPECT_TRUE(errors.empty());
}

TEST(HashMatch, VersionOneBoundsNoSpan) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = build(dir, {"a/b/c/d,ABCD"}, 1);
  ASSERT_NE(c, nullptr);
  // A date before 20021023 makes the writer choose version 1, which leaves out the largest part
  // count; the date is set back as soon as the bytes are taken.
  set_compatibility_date(20010101);
  std::vector<uint8_t> v1 = bytes_written([&](FILE* f) { write_hash_match(f, c->match); });
  set_compatibility_date(0);
  EXPECT_EQ(le_word_at(v1, 1), 1u);
  hash_match* h = read_from_bytes(v1, read_hash_match);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->largest_parts, QB_ABSENT);
  // The stored form carries no codec, so the hash just read borrows the one of the classifier it
  // came from. It is taken out again before the release below.
  h->strings->codec = c->match->strings->codec;
  int_array* pairs = new_int_array(4);
  int_array* offsets = new_int_array(4);
  int_array* positions = new_int_array(4);
  EXPECT_EQ(match_pattern_hash_match(pairs, offsets, positions, "x/a/b/c/d", 9, '/', h, 1, 1), 1u);
  // Index 1 is the last part of the first match: x is part 0 and the term covers parts 1 to 4.
  EXPECT_EQ(get_int_array(pairs, 1), 4);
  // A tighter bound than the term's parts cuts the span.
  h->largest_parts = 1;
  EXPECT_EQ(match_pattern_hash_match(pairs, offsets, positions, "x/a/b/c/d", 9, '/', h, 1, 1), 0u);
  free_array(pairs);
  free_array(offsets);
  free_array(positions);
  h->strings->codec = nullptr;
  release_hash_match(h, 0);
  release(c);
  EXPECT_TRUE(errors.empty());
  // All three arrays are null here, so the null hash has to be reported before any of them is
  // used.
  EXPECT_EQ(match_pattern_hash_match(nullptr, nullptr, nullptr, "a", 1, '/', nullptr, 0, 1), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Condition failed: hash_match != NULL");
}

TEST(HashMatch, MalformedStoredForms) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = build(dir, {"a/b,AB"}, 1);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_hash_match(f, c->match); });
  release(c);
  hash_match* ok = read_from_bytes(good, read_hash_match);
  ASSERT_NE(ok, nullptr);
  release_hash_match(ok, 0);
  struct {
    const char* what;
    size_t offset;
    uint32_t value;
    const char* message;
  } words[] = {{"tag", 0, 398374, "Incorrect file type (398374)"}, {"version", 4, 3, "Unknown version (3)"}};
  for (auto& w : words) {
    std::vector<uint8_t> b = good;
    put_word(b, w.offset, w.value);
    errors.clear();
    EXPECT_EQ(read_from_bytes(b, read_hash_match), nullptr) << w.what;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, w.message);
  }
  // The filters follow the string hash: their words are found from the end.
  uint32_t bytes = le_word_at(std::vector<uint8_t>(good.end() - 4 - 3 * 8 - 0, good.end()), 0);
  (void)bytes;
  // The version 2 form ends with the four bytes of the largest part count, and the pair filter's
  // bytes come right before them.
  size_t largest_at = good.size() - 4;
  size_t pair_count_at = largest_at;  // walk back over the pair filter
  uint32_t pair_bytes = 0;
  // The search moves one byte at a time, as the filter's words need not lie on a multiple of 4. A
  // place fits when a size of at least 100 is followed by a byte count that leads exactly to the
  // largest part count.
  for (size_t at = good.size() - 12; at > 8; at--) {
    uint32_t size = le_word_at(std::vector<uint8_t>(good.begin() + at, good.begin() + at + 4), 0);
    uint32_t n = le_word_at(std::vector<uint8_t>(good.begin() + at + 4, good.begin() + at + 8), 0);
    if (size >= 100 && at + 8 + n == largest_at) {
      pair_count_at = at + 4;
      pair_bytes = n;
      break;
    }
  }
  ASSERT_GT(pair_bytes, 0u);
  // Each case breaks one agreement: a count beyond the stream, a size of 1000000 bits over
  // unchanged bytes, or a cut. Dropping 10 bytes removes the largest part count and 6 bytes before
  // it; keeping 40 leaves the two header words and 32 bytes of the string hash.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"filter bytes past the stream", [&] { auto b = good; put_word(b, pair_count_at, 0x7FFFFFFF); return b; }()},
      {"filter smaller than its size", [&] { auto b = good; put_word(b, pair_count_at - 4, 1000000); return b; }()},
      {"cut in the filters", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"cut in the string hash", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"no largest part count", std::vector<uint8_t>(good.begin(), good.end() - 2)},
  };
  for (auto& k : cases) {
    errors.clear();
    EXPECT_EQ(read_from_bytes(k.bytes, read_hash_match), nullptr) << k.what;
    EXPECT_FALSE(errors.empty()) << k.what;
  }
}

// A filter's byte count goes to the stored form as it stands: an image whose
// count is below what the filter's size needs is refused by the rebuild, as
// the reader refuses it, instead of giving a copy that writes what no reader takes.
TEST(HashMatch, ImageRebuildRefusesFilterCountsTheReaderRefuses) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = build(dir, {"a/b,AB", "c/d/e,CDE"}, 1);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> stored = bytes_written([&](FILE* f) { write_hash_match(f, c->match); });
  uint64_t size = get_serialized_size_hash_match(c->match);
  // Words of 8 bytes give the image the alignment its parts are laid out for.
  std::vector<uint64_t> room(size / 8 + 1);
  ASSERT_LE(serialize_hash_match(room.data(), c->match), size);
  release(c);
  image_range range{room.data(), (const char*)room.data() + size};
  hash_match* image = (hash_match*)room.data();
  // The image is still where it was serialized, so a delta of 0 leaves its pointers as they are.
  hash_match* copy = offset_pointers_in_range_hash_match(image, image_move{0, 1}, nullptr, range);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(bytes_written([&](FILE* f) { write_hash_match(f, copy); }), stored);
  // A rebuilt record has owner -1 and is released with the same key.
  release_hash_match(copy, -1);
  uint32_t hash_match::*counts[] = {&hash_match::first_bytes, &hash_match::later_bytes, &hash_match::pair_bytes};
  for (uint32_t hash_match::*count : counts) {
    uint32_t kept = image->*count;
    image->*count = 0;
    errors.clear();
    EXPECT_EQ(offset_pointers_in_range_hash_match(image, image_move{0, 1}, nullptr, range), nullptr);
    EXPECT_FALSE(errors.empty());
    // The count is put back so that the next round has only its own filter damaged.
    image->*count = kept;
  }
}
