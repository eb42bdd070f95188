/*
 * Exercises the term hash from text lines to lookups, stored bytes and flat image, and then the
 * two information codecs that work on bit vectors. The hash tests write lines to a scratch file,
 * build a hash from it and look terms up by pointer and length. Round trips go through byte
 * vectors, which the tests patch at known offsets to check that damaged input yields null and a
 * report. Error capture is set up before the calls whose messages are checked, and cleared between
 * cases so that each case answers for its own message.
 */
#include "termlookup/huf_hash_string/huf_hash_string.h"

#include <gtest/gtest.h>
#include <string.h>

#include "counting_hooks.h"
#include "termlookup/classifier/info_codecs.h"
#include "termlookup/classifier/term_test_util.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "memory/mem/mem.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "termlookup/huf_hash_string/huf_hash_internal.h"
#include "bitcodes/code/hf_ascii.h"

using namespace term_test;

namespace {

// A numeric hash from lines (sampled when asked).
huf_hash_string* numeric(const scratch_dir& dir, const std::vector<std::string>& lines, uint32_t sampled = 1) {
  // Each call rewrites the same numbers.txt, so two hashes built in one directory come from
  // whatever the file held at their own build.
  quiet();
  std::string path = dir.write("numbers.txt", lines_of(lines));
  return build_from_file_huf_hash_string(path.c_str(), ',', 0, 1, sampled, nullptr);
}

// Passing data and size instead of a C string lets a term be empty or hold zero bytes. A null
// source means the caller does not care whether the table or the exception dictionary answered.
uint32_t value(const huf_hash_string* h, const std::string& term, uint32_t* source = nullptr) {
  return lookup_value_huf_hash_string(term.data(), (uint32_t)term.size(), source, h);
}

std::vector<uint8_t> stored(huf_hash_string* h) {
  return bytes_written([&](FILE* f) { write_huf_hash_string(f, h); });
}

// Null when the reader refuses the bytes; otherwise the caller owns the new hash and must release
// it.
huf_hash_string* reread(const std::vector<uint8_t>& bytes) { return read_from_bytes(bytes, read_huf_hash_string); }

}  // namespace

// Builds a sampled hash whose lines cover each way a term can meet an earlier one: same samples,
// equal repeat, differing repeat. "abcdefgh" and "abcdefXY" differ only at indices 6 and 7, which
// sampling leaves out, so the table alone cannot tell them apart.
TEST(HufHashString, SampledTermsRepeatsEscapesAndEmptyTerms) {
  capture_errors errors;
  scratch_dir dir;
  huf_hash_string* h = numeric(dir, {
                                        "abcdefgh,1",
                                        "abcdefXY,2",        // same sampled characters and end as the first
                                        "abcdefghijk,3",     // index 8 exists: stored, so no collision
                                        "a\\cb,4",           // '\c' stands for ','
                                        ",5",                // the empty term
                                        "",                  // skipped, not counted
                                        "rep,6", "rep,6",    // an equal repeat changes nothing
                                        "twice,7", "twice,8",  // the later line becomes an exception
                                    });
  ASSERT_NE(h, nullptr);
  // Ten lines less the blank one. The second "rep" and the second "twice" count too, so this is a
  // number of lines used, not of distinct terms.
  EXPECT_EQ(h->entry_count, 9u);
  uint32_t source;
  struct {
    const char* term;
    uint32_t value;
  } cases[] = {{"abcdefgh", 1}, {"abcdefXY", 2}, {"abcdefghijk", 3}, {"a,b", 4}, {"", 5}, {"rep", 6}, {"twice", 8}};
  for (auto& c : cases) EXPECT_EQ(value(h, c.term), c.value) << c.term;
  EXPECT_EQ(value(h, "twice", &source), 8u);
  EXPECT_EQ(source, 0u);  // from the exception dictionary
  EXPECT_EQ(value(h, "rep", &source), 6u);
  // Here the absent number does not mean a failed lookup: the value was found, and the source says
  // that it came from the table.
  EXPECT_EQ(source, QB_ABSENT);
  // "twice" alone accounts for one exception; the exact number is left open because sampled
  // collisions add their own.
  EXPECT_GE(h->exception_count, 1u);
  // Absent terms, one with a byte the code never saw.
  for (const char* t : {"abc", "a\\cb", "\x01zz", "abcdefghijkl"}) EXPECT_EQ(value(h, t), QB_ABSENT) << t;
  // Neither a collision nor a single differing repeat is an error; both are repaired silently.
  EXPECT_TRUE(errors.empty());
  release_huf_hash_string(h, 0);
}

// A line's term ends at the first separator; "\c" in it stands for ',' and
// any other backslash is kept. The term is copied by runs between
// backslashes, so the cases put them at the start, the end and side by side.
TEST(HufHashString, LinesSplitIntoTermAndInformation) {
  // In "\\c" preceded by another backslash, the first backslash is kept because no 'c' follows it,
  // and the second forms the comma: backslashes do not escape each other. Only the first separator
  // splits, so ",5,6" gives an empty term and "5,6". The explicit length 5 keeps the zero byte of
  // its line, and the last case yields a 601-byte term, far beyond the 16 the strings are created
  // with.
  struct {
    std::string line, term, info;
    bool has_separator;
  } cases[] = {
      {"plain,9", "plain", "9", true},
      {"a\\cb\\cc,1", "a,b,c", "1", true},
      {"\\c", ",", "", false},
      {"\\\\c,2", "\\,", "2", true},
      {"a\\b,3", "a\\b", "3", true},
      {"ab\\,4", "ab\\", "4", true},
      {"x\\", "x\\", "", false},
      {",5,6", "", "5,6", true},
      {"", "", "", false},
      {std::string("a\0b,7", 5), std::string("a\0b", 3), "7", true},
      {std::string(300, 'z') + "\\c" + std::string(300, 'y') + ",8",
       std::string(300, 'z') + "," + std::string(300, 'y'), "8", true},
  };
  d_string* line = new_d_string(16);
  d_string* term = new_d_string(16);
  ASSERT_TRUE(line && term);
  for (auto& c : cases) {
    set_bytes_d_string(line, c.line.data(), c.line.size());
    // split_line has to set this even for a line without a separator, to an empty string: the
    // std::string built from it below may not be given null.
    const char* info = nullptr;
    // Starts as the opposite of the expected answer, so a split_line that forgot to write it would
    // fail the case.
    bool has_separator = !c.has_separator;
    huf_hash_internal::split_line(term, &info, &has_separator, line, ',');
    EXPECT_EQ(std::string(term->buf, term->len), c.term) << c.line;
    // The term must be terminated right behind its length, also when it is shorter than the one of
    // the previous case, since the buffer is reused.
    EXPECT_EQ(term->buf[term->len], 0) << c.line;
    EXPECT_EQ(std::string(info), c.info) << c.line;
    EXPECT_EQ(has_separator, c.has_separator) << c.line;
  }
  free_d_string(line);
  free_d_string(term);
}

// Builds the same one-line dictionary sampled and unsampled and compares the data sizes. With one
// entry and the same term code, the difference is exactly the code lengths of the characters left
// out. For "abcdefghijkl", indices 0-5, 8 and 11 are stored, so g, h, j and k (6, 7, 9, 10) are
// saved.
TEST(HufHashString, SamplingStoresIndicesZeroToFiveThenEveryThird) {
  scratch_dir dir;
  struct {
    const char* term;
    const char* left_out;  // the characters a sampled entry does not store
  } cases[] = {{"abcdef", ""}, {"abcdefgh", "gh"}, {"abcdefghi", "gh"}, {"abcdefghijkl", "ghjk"}};
  for (auto& c : cases) {
    huf_hash_string* sampled = numeric(dir, {std::string(c.term) + ",1"}, 1);
    huf_hash_string* full = numeric(dir, {std::string(c.term) + ",1"}, 0);
    ASSERT_TRUE(sampled && full);
    uint32_t saved = 0;
    for (const char* p = c.left_out; *p; p++) saved += code_length_hf_ascii((uint8_t)*p, full->term_code);
    EXPECT_EQ(full->data->bits_used - sampled->data->bits_used, saved) << c.term;
    // The shorter entry must still be found by the full term.
    EXPECT_EQ(value(sampled, c.term), 1u);
    release_huf_hash_string(sampled, 0);
    release_huf_hash_string(full, 0);
  }
}

// The table holds one value for a term and the exception dictionary one more. "t,1" goes to the
// table, "t,2" becomes the exception, and "t,3" finds that place taken: it is reported and
// dropped, so 2 stays the answer.
TEST(HufHashString, ThirdDifferingLineIsRefusedByTheExceptionDictionary) {
  capture_errors errors;
  scratch_dir dir;
  huf_hash_string* h = numeric(dir, {"t,1", "t,2", "t,3"});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(value(h, "t"), 2u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, ERR_ERROR);
  EXPECT_NE(errors[0].second.find("incompatible with the new one"), std::string::npos);
  release_huf_hash_string(h, 0);
}

// A file without usable lines still gives a valid hash that finds nothing and survives a round
// trip, whereas a missing file gives null.
TEST(HufHashString, EmptyInputAndMissingFile) {
  capture_errors errors;
  scratch_dir dir;
  huf_hash_string* h = numeric(dir, {"", ""});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->entry_count, 0u);
  EXPECT_EQ(value(h, ""), QB_ABSENT);
  EXPECT_EQ(value(h, "x"), QB_ABSENT);
  huf_hash_string* back = reread(stored(h));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(value(back, "x"), QB_ABSENT);
  release_huf_hash_string(back, 0);
  release_huf_hash_string(h, 0);
  EXPECT_EQ(build_from_file_huf_hash_string(dir.file("none").c_str(), ',', 0, 1, 1, nullptr), nullptr);
  // One message in total: building, searching and rereading the empty hash reported nothing.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + dir.file("none") + ".");
}

TEST(HufHashString, VersionsOneTwoAndHundredReadAlike) {
  capture_errors errors;
  scratch_dir dir;
  std::vector<std::string> lines;
  for (int i = 0; i < 40; i++) lines.push_back("term" + std::to_string(i) + "," + std::to_string(i * 7));
  huf_hash_string* h = numeric(dir, lines, 0);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> v2 = stored(h);
  // The older versions hold the filter as filter size / 4 raw bytes.
  uint32_t fsize = le_word_at(v2, 4);
  // The filter follows five words, thus at byte 20. The size was read by word index (word 4),
  // while put_word below takes a byte offset, so its 4 is word 1, the version.
  uint32_t words = (fsize + 15) / 16;
  // The raw form takes filter size / 4 bytes, which equals four bytes per filter word only for a
  // multiple of 16: 64 bits make 4 words, 8 bytes in version 2 and 16 bytes raw.
  ASSERT_EQ(fsize % 16, 0u);
  std::vector<uint8_t> raw(v2.begin(), v2.begin() + 20);
  // Widens each little-endian 16-bit unit to a 32-bit word with a zero upper half, the layout the
  // filter has in memory.
  for (uint32_t i = 0; i < words; i++) append_le_words(raw, {(uint32_t)v2[20 + 2 * i] | (uint32_t)v2[21 + 2 * i] << 8});
  // What follows the filter is the same in these versions and is copied unchanged.
  raw.insert(raw.end(), v2.begin() + 20 + 2 * words, v2.end());
  for (uint32_t version : {1u, 2u, 100u}) {
    std::vector<uint8_t> bytes = version == 2 ? v2 : raw;
    put_word(bytes, 4, version);
    huf_hash_string* r = reread(bytes);
    ASSERT_NE(r, nullptr) << version;
    for (int i = 0; i < 40; i++) EXPECT_EQ(value(r, "term" + std::to_string(i)), (uint32_t)i * 7) << version;
    EXPECT_EQ(value(r, "term40"), QB_ABSENT);
    release_huf_hash_string(r, 0);
  }
  EXPECT_TRUE(errors.empty());
  release_huf_hash_string(h, 0);
}

// Moves an image to a second buffer and rebuilds it there, then spoils one field at a time. The
// first buffer is never altered, so it serves to restore the second.
TEST(HufHashString, ImageRebuildAndWritingFromTheTableForm) {
  capture_errors errors;
  scratch_dir dir;
  huf_hash_string* h = numeric(dir, {"abcdefgh,1", "twice,1", "twice,2", "other,3"});
  ASSERT_NE(h, nullptr);
  // Asking for the size also gives the hash its table form, which the image needs for the
  // exceptions.
  uint64_t size = get_serialized_size_huf_hash_string(h);
  // Vectors of 64-bit words give the 8-byte alignment on which the image places its parts.
  std::vector<uint64_t> first(size / 8 + 1), second(size / 8 + 1);
  ASSERT_EQ(serialize_huf_hash_string(first.data(), h), size);
  memcpy(second.data(), first.data(), size);
  image_move move = image_move_between(first.data(), second.data());
  huf_hash_string* r = offset_pointers_in_range_huf_hash_string((huf_hash_string*)second.data(), move, nullptr,
                                                                image_range{second.data(), (char*)second.data() + size});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, -1);
  // A rebuild has the exceptions in table form only, so the lookups below go through the table.
  EXPECT_EQ(r->exceptions, nullptr);
  ASSERT_NE(r->exceptions_tab, nullptr);
  EXPECT_EQ(value(r, "twice"), 2u);
  EXPECT_EQ(value(r, "abcdefgh"), 1u);
  // Written from the table form, the exceptions survive the round trip.
  huf_hash_string* back = reread(stored(r));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(value(back, "twice"), 2u);
  EXPECT_EQ(value(back, "other"), 3u);
  release_huf_hash_string(back, 0);
  // The rebuilt record belongs to owner -1; its parts lie in the second buffer, so this frees only
  // heap copies.
  release_huf_hash_string(r, -1);
  // An empty hash still stores every part: an image of one without a part is refused.
  huf_hash_string* image = (huf_hash_string*)second.data();
  image->entry_count = 0;
  for (int part = 0; part < 4; part++) {
    // Saves the record so that each round lacks a single part; the image's pointers still refer to
    // the first buffer, and the same move applies each time.
    huf_hash_string kept = *image;
    if (part == 0) image->buckets = nullptr;
    if (part == 1) image->data = nullptr;
    if (part == 2) image->term_code = nullptr;
    if (part == 3) image->filter = nullptr;
    errors.clear();
    EXPECT_EQ(offset_pointers_in_range_huf_hash_string(image, move, nullptr,
                                                       image_range{second.data(), (char*)second.data() + size}),
              nullptr)
        << part;
    EXPECT_FALSE(errors.empty()) << part;
    *image = kept;
  }
  // Also brings back the entry count that was set to 0 above.
  memcpy(second.data(), first.data(), size);
  // Nor are buckets of no width, which bound nothing of the bucket count.
  image->bucket_width = 0;
  errors.clear();
  EXPECT_EQ(offset_pointers_in_range_huf_hash_string(image, move, nullptr,
                                                     image_range{second.data(), (char*)second.data() + size}),
            nullptr);
  EXPECT_FALSE(errors.empty());
  // Undoes the zero width, leaving the pointer as the one thing wrong in the next case. Moved on
  // by four image sizes, the data vector lies past the end wherever it stood before.
  memcpy(second.data(), first.data(), size);
  // A pointer moved outside the mapping is refused.
  image->data = (bit_vector*)((char*)image->data + size * 4);
  errors.clear();
  EXPECT_EQ(offset_pointers_in_range_huf_hash_string(image, move, nullptr,
                                                     image_range{second.data(), (char*)second.data() + size}),
            nullptr);
  ASSERT_FALSE(errors.empty());
  // The last message is compared, because checks of single parts may report before it.
  EXPECT_EQ(errors.log().back().second, "Incorrect file type.");
  release_huf_hash_string(h, 0);
}

// Damages copies of one good stored form and expects null and a report for each. The good form
// includes an exception, from "abcdefXY", so cuts near the end fall in the exception dictionary or
// its surroundings.
TEST(HufHashString, MalformedStoredForms) {
  capture_errors errors;
  scratch_dir dir;
  huf_hash_string* h = numeric(dir, {"abcdefgh,1", "abcdefXY,2", "x,3"});
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> good = stored(h);
  release_huf_hash_string(h, 0);
  struct bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<bad> cases;
  // Overwrites one 32-bit word, given by index: 0 the tag, 1 the version, 3 the bucket count, 4
  // the filter size.
  auto with_word = [&](const char* what, size_t word, uint32_t v) {
    std::vector<uint8_t> b = good;
    put_word(b, 4 * word, v);
    cases.push_back({what, b});
  };
  with_word("wrong tag", 0, 20984394);
  with_word("wrong version", 1, 3);
  with_word("bucket count 0", 3, 0);
  with_word("filter past the stream", 4, 0xFFFFFFF0u);
  // Byte 3 cuts the tag, 10 the entry count, and 22 lies two bytes after the start of the filter;
  // the last cut loses a single byte.
  for (size_t cut : {size_t(3), size_t(10), size_t(22), good.size() / 3, good.size() / 2, good.size() - 30, good.size() - 1})
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  // An information width above 32: the words after the data vector.
  std::vector<uint8_t> wide = good;
  size_t tail = good.size();
  // The last five words before the exception dictionary are found from the end
  // of a hash without one: build such a hash.
  huf_hash_string* plain = numeric(dir, {"p,1", "q,2"});
  std::vector<uint8_t> p = stored(plain);
  release_huf_hash_string(plain, 0);
  // Without exceptions the form ends in five words: information width, check width, sampled flag,
  // exception count and the closing 100000000. The width is thus 20 bytes from the end.
  put_word(p, p.size() - 20, 40);
  cases.push_back({"information width 40", p});
  (void)wide;
  (void)tail;
  for (const bad& b : cases) {
    errors.clear();
    EXPECT_EQ(reread(b.bytes), nullptr) << b.what;
    ASSERT_FALSE(errors.empty()) << b.what;
  }
  // On a stream of unknown length a filter of 2^32 bits is read as it arrives:
  // the short stream ends the read before a gigabyte is asked for.
  for (uint32_t version : {1u, 2u}) {
    std::vector<uint8_t> b = good;
    put_word(b, 4, version);
    // This is the largest size to which 15 can be added in 32 bits. It means 268435455 filter
    // words, about a gigabyte in memory.
    put_word(b, 4 * 4, 0xFFFFFFF0u);
    FILE* f = fmemopen(b.data(), b.size(), "rb");
    ASSERT_NE(f, nullptr);
    {
      counting_hooks_scope hooks;
      EXPECT_EQ(read_huf_hash_string(f), nullptr) << version;
      // 16 MiB is far below that gigabyte, so a reader that allocated from the claimed size before
      // reading would fail here.
      EXPECT_LT(counting_hooks::largest, 16u << 20) << version;
    }
    fclose(f);
  }
}

// A bucket that points past the data is refused wherever it lies: the first
// ones, the middle, and the last few that the 8-byte reads do not reach.
TEST(HufHashString, BucketPastTheDataIsRefusedAnywhere) {
  capture_errors errors;
  scratch_dir dir;
  std::vector<std::string> lines;
  // 7919 and 100003 have no common factor, so the 3000 terms are distinct, and 2999 * 7919 still
  // fits 32 bits. The hash is sampled: "term12345" keeps "term12" and "5".
  for (uint32_t i = 0; i < 3000; i++) lines.push_back("term" + std::to_string(i * 7919u % 100003u) + "," + std::to_string(i));
  huf_hash_string* h = numeric(dir, lines);
  ASSERT_NE(h, nullptr);
  // The untouched hash has to pass, otherwise the refusals below would prove nothing.
  ASSERT_TRUE(huf_hash_internal::consistent(h));
  const uint32_t w = h->bucket_width, n = h->bucket_count;
  // The limit is the vector's size in bytes times 8, not the bits in use.
  const uint64_t data_bits = (uint64_t)h->data->byte_size * 8;
  ASSERT_GT((uint64_t)1 << w, data_bits);  // a bucket can name a place past the data
  for (uint32_t j : {0u, 1u, n / 2, n - 9, n - 2, n - 1}) {
    uint32_t kept = huf_hash_internal::bucket_at(h, j);
    write_bits_bit_vector(h->buckets, j * w, w, data_bits);
    EXPECT_FALSE(huf_hash_internal::consistent(h)) << j;
    // The writer stores the spoilt bucket as it is; refusing it is the reader's task.
    EXPECT_EQ(reread(stored(h)), nullptr) << j;
    // The last bit inside the data is accepted, which fixes the limit exactly. Only the range is
    // judged, not whether an entry begins there.
    write_bits_bit_vector(h->buckets, j * w, w, data_bits - 1);
    EXPECT_TRUE(huf_hash_internal::consistent(h)) << j;
    // Puts the bucket back so that the next round has a single wrong bucket again.
    write_bits_bit_vector(h->buckets, j * w, w, kept);
  }
  EXPECT_TRUE(huf_hash_internal::consistent(h));
  release_huf_hash_string(h, 0);
}

// Covers lists of id-percent pairs: their bit layout, the decoded list, comparison with text, and
// what a malformed pair leaves behind.
TEST(InfoCodecs, PercentListsEncodeDecodeAndCompare) {
  capture_errors errors;
  info_data_for_percent_cl d{};
  d.end_marker = 65535;
  d.id_width = 16;
  d.scratch = new_d_string(100);
  bit_vector* v = new_bit_vector(64);
  int_array* out = new_int_array(8);
  uint32_t bits = encode_info_bv_pcl(v, 1, "12-80,17-20", &d);
  // Each pair takes 16 id bits and 7 percent bits, and an end marker of id width closes the list:
  // 2 * 23 + 16 = 62.
  EXPECT_EQ(bits, 2 * (16 + 7) + 16u);
  EXPECT_EQ(decode_info_bv_pcl(out, v, 1, &d), 2u);
  std::vector<int32_t> got;
  for (uint32_t i = 0; i < 5; i++) got.push_back(get_int_array(out, i));
  // The decoder returns the number of pairs, 2, but writes ids and percents alternately and then
  // the end value, so five numbers are read.
  EXPECT_EQ(got, (std::vector<int32_t>{12, 80, 17, 20, (int32_t)QB_LIST_END}));
  // Percents above 100 count as 100, in the stored list and in the text. A trailing comma adds
  // nothing, a list that is only the beginning of the other is unequal in both directions, and an
  // id too long for its width must not match by losing digits.
  struct {
    const char* stored;
    const char* text;
    uint32_t equal;
  } cases[] = {
      {"12-150", "12-100", 1}, {"12-150", "12-150", 1}, {"12-80,17-20", "12-80,17-20", 1},
      {"12-80,", "12-80", 1},  {"12-80", "12-81", 0},   {"12-80", "12-80,17-20", 0},
      {"12-80,17-20", "12-80", 0}, {"", "", 1},         {"12-80", "1234567890123456-80", 0},
      {"12-80", "12", 0},
  };
  for (auto& c : cases) {
    bit_vector* w = new_bit_vector(64);
    encode_info_bv_pcl(w, 0, c.stored, &d);
    EXPECT_EQ(compare_info_bv_pcl(w, 0, c.text, &d, out), c.equal) << c.stored << " vs " << c.text;
    free_array(w);
  }
  // Comparing with the malformed text "12" just gives 0; it is encoding that reports bad syntax.
  EXPECT_TRUE(errors.empty());
  // A malformed pair is reported; the list stops there and stays readable.
  bit_vector* m = new_bit_vector(64);
  encode_info_bv_pcl(m, 0, "5-50,oops,7-70", &d);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect syntax in line 5-50,oops,7-70.");
  // Encoding stops at "oops", so 7-70 is lost, but the end marker is still written behind 5-50.
  // The list therefore decodes to one pair, with the end value at index 2.
  EXPECT_EQ(decode_info_bv_pcl(out, m, 0, &d), 1u);
  EXPECT_EQ(get_int_array(out, 2), (int32_t)QB_LIST_END);
  free_array(m);
  free_array(v);
  free_array(out);
  free_d_string(d.scratch);
}

// Stores strings with a Huffman code and compares them in place. The zero byte gets a frequency
// because it ends each string: without it "abb" could not be told from the start of "abba".
TEST(InfoCodecs, StringsEncodeAndCompare) {
  int32_t freq[256] = {0};
  freq[0] = 1;
  freq['a'] = 3;
  freq['b'] = 1;
  info_data_for_string d{};
  d.code = build_hf_ascii(freq);
  ASSERT_NE(d.code, nullptr);
  bit_vector* v = new_bit_vector(64);
  uint32_t empty_bits = encode_info_string(v, 0, "", &d);
  // Even the empty string takes bits, those of its end, so the next string can start right behind
  // it.
  EXPECT_GT(empty_bits, 0u);
  EXPECT_EQ(compare_info_string(v, 0, "", &d, nullptr), 1u);
  EXPECT_EQ(compare_info_string(v, 0, "a", &d, nullptr), 0u);
  encode_info_string(v, empty_bits, "abba", &d);
  EXPECT_EQ(compare_info_string(v, empty_bits, "abba", &d, nullptr), 1u);
  EXPECT_EQ(compare_info_string(v, empty_bits, "abb", &d, nullptr), 0u);
  EXPECT_EQ(compare_info_string(v, empty_bits, "abbab", &d, nullptr), 0u);
  d_string_holder out;
  EXPECT_TRUE(decode_info_string(out.s, v, empty_bits, &d));
  EXPECT_EQ(out.text(), "abba");
  free_array(v);
  free_hf_ascii(d.code);
}

// Writes both kinds of codec record, reads them back, and then expects damaged copies to be
// refused.
TEST(InfoCodecs, InformationRecordsRoundTripAndRefuseMalformedForms) {
  capture_errors errors;
  int32_t freq[256] = {0};
  freq[0] = 2;
  freq[80] = 3;
  freq[20] = 1;
  info_data_for_percent_cl p{};
  p.huffman = 1;
  p.code = build_hf_ascii(freq);
  p.end_marker = 255;
  p.id_width = 8;
  std::vector<uint8_t> percent = bytes_written([&](FILE* f) { write_info_data_for_percent_cl(f, &p); });
  EXPECT_EQ(le_word_at(percent, 0), PERCENT_INFO_TAG);
  info_data_for_percent_cl* back = read_from_bytes(percent, read_info_data_for_percent_cl);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->id_width, 8u);
  EXPECT_EQ(back->end_marker, 255u);
  ASSERT_NE(back->code, nullptr);
  EXPECT_FALSE(is_full_hf_ascii(back->code));
  release_info_data_for_percent_cl(back, 0);
  info_data_for_string s{};
  // Both records borrow one code, so it is freed once, after both have been written. The records
  // read back have codes of their own, which go with their release.
  s.code = p.code;
  std::vector<uint8_t> string = bytes_written([&](FILE* f) { write_info_data_for_string(f, &s); });
  info_data_for_string* sback = read_from_bytes(string, read_info_data_for_string);
  ASSERT_NE(sback, nullptr);
  release_info_data_for_string(sback, 0);
  free_hf_ascii(p.code);
  EXPECT_TRUE(errors.empty());
  // Each case alters a copy of a good form. The percent form ends with the id width, so its last
  // word is set to 33, one more than a 32-bit id can have.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool percent;
    const char* message;
  } cases[] = {
      {"percent tag", [&] { auto b = percent; put_word(b, 0, 1); return b; }(), true, "Unknown file type."},
      {"percent version", [&] { auto b = percent; put_word(b, 4, 2); return b; }(), true, "Unknown file type."},
      {"percent id width", [&] { auto b = percent; put_word(b, b.size() - 4, 33); return b; }(), true,
       "Unknown file type."},
      {"percent cut", std::vector<uint8_t>(percent.begin(), percent.end() - 2), true, "Unknown file type."},
      {"string tag", [&] { auto b = string; put_word(b, 0, 1); return b; }(), false, "Unknown file type."},
      {"string version", [&] { auto b = string; put_word(b, 4, 0); return b; }(), false, "Unknown file type."},
      {"string cut code", std::vector<uint8_t>(string.begin(), string.begin() + 20), false, "Unknown file type."},
  };
  for (auto& c : cases) {
    errors.clear();
    if (c.percent) {
      EXPECT_EQ(read_from_bytes(c.bytes, read_info_data_for_percent_cl), nullptr) << c.what;
    }
    else
      EXPECT_EQ(read_from_bytes(c.bytes, read_info_data_for_string), nullptr) << c.what;
    // Must stop the test here, since taking the last message of an empty log is not allowed.
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_EQ(errors.log().back().second, c.message) << c.what;
  }
}
