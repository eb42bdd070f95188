/*
 * Exercises the byte Huffman code from end to end: codes are built from small, random or text
 * frequencies, used to encode into a bit vector, and decoded again by the same code or by one that
 * went through a file or an image. The helpers turn frequencies into a code and check a round trip
 * byte by byte, so tests differ mainly in where the decoding side comes from. Broken files and
 * images are made by changing bytes of good ones, and a capture_errors object has to exist before
 * the call whose message it should collect. Codes, bit vectors and regions are released by hand; a
 * code wrapped in a code object is released through that object.
 */
#include "bitcodes/code/hf_ascii.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <queue>
#include <random>

#include "base/regions/plmr.h"
#include "base/array/ptr_array.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/bitcodes_test_util.h"
#include "test_support.h"

using namespace qbzp_test;

namespace {

// Bytes that are not listed keep frequency 0 and so get no code; a byte listed twice keeps its
// last frequency.
hf_ascii* build_from(const std::vector<std::pair<uint8_t, int32_t>>& f) {
  int32_t freq[256] = {};
  for (auto& [b, n] : f) freq[b] = n;
  return build_hf_ascii(freq);
}

// The bit string of the byte's code.
std::string code_of(const hf_ascii* h, uint8_t byte) {
  bit_vector* v = new_bit_vector(8);
  // A byte without a code gives length 0 and so no bits, which lets the file test compare all 256
  // bytes through this helper.
  uint32_t n = encode_bv_hf_ascii(v, 0, byte, h);
  std::string s = bits(v, 0, n);
  free_array(v);
  return s;
}

// Encodes the text, decodes it back with d, and checks every byte and length.
void expect_decodes(const hf_ascii* encoder, const hf_ascii* d, const std::string& text) {
  bit_vector* v = new_bit_vector(0);
  // Start position of each coded byte. Huffman codes carry no separators, so the decoded lengths
  // can be checked only against positions noted while encoding.
  std::vector<uint32_t> at;
  uint32_t pos = 0;
  for (unsigned char c : text) {
    at.push_back(pos);
    pos += encode_bv_hf_ascii(v, pos, c, encoder);
  }
  for (size_t i = 0; i < text.size(); i++) {
    uint32_t length = 0;
    EXPECT_EQ(decode_bv_hf_ascii(d, v, at[i], &length), (unsigned char)text[i]) << i;
    // The decoded length must lead exactly to the start of the next code, and for the last byte to
    // the end of the coded text.
    EXPECT_EQ(at[i] + length, i + 1 < text.size() ? at[i + 1] : pos) << i;
  }
  free_array(v);
}

// The weighted path length of an optimal code for the frequencies (textbook merging).
uint64_t optimal_cost(const std::vector<uint64_t>& f) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> q(f.begin(), f.end());
  uint64_t cost = 0;
  while (q.size() > 1) {
    uint64_t a = q.top();
    q.pop();
    uint64_t b = q.top();
    q.pop();
    // Each merge puts one more bit in front of the symbols below it, so the sum of the merged
    // weights equals the sum of frequency times length. Weights 5, 2, 1, 1 merge to 2, 4 and 9,
    // cost 15; lengths 1, 2, 3, 3 give 5 + 4 + 3 + 3 = 15.
    cost += a + b;
    q.push(a + b);
  }
  return cost;
}

// The text has to contain 'a': the code object test takes a non-zero code length for 'a' as the
// sign of a full code.
const std::string kText = "abracadabra, a canonical code decodes without a tree!";

hf_ascii* text_code(const std::string& text) {
  int32_t freq[256] = {};
  // The loop variable is unsigned because a plain char may be negative and would then index before
  // the table.
  for (unsigned char c : text) freq[c]++;
  return build_hf_ascii(freq);
}

}  // namespace

TEST(HfAscii, CanonicalCodesOfTheExample) {
  hf_ascii* h = build_from({{'a', 5}, {'b', 2}, {'c', 1}, {'d', 1}});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->n, 4u);
  EXPECT_EQ(h->max_length, 3u);
  // First codes follow from the longest length upwards: length 3 starts at 0 and holds two codes,
  // so length 2 starts at (0 + 2) / 2 = 1, and with its one code length 1 starts at (1 + 1) / 2 =
  // 1. That yields c 000, d 001, b 01 and a 1.
  EXPECT_EQ(std::vector<uint32_t>(h->first, h->first + 4), (std::vector<uint32_t>{100000000, 1, 1, 0}));
  EXPECT_EQ(std::vector<uint32_t>(h->count, h->count + 4), (std::vector<uint32_t>{0, 1, 1, 2}));
  EXPECT_EQ(std::vector<uint32_t>(h->lengths, h->lengths + 4), (std::vector<uint32_t>{1, 2, 3, 3}));
  EXPECT_EQ(code_of(h, 'a'), "1");
  EXPECT_EQ(code_of(h, 'b'), "01");
  EXPECT_EQ(code_of(h, 'c'), "000");
  EXPECT_EQ(code_of(h, 'd'), "001");
  EXPECT_EQ(code_length_hf_ascii('d', h), 3u);
  EXPECT_EQ(code_length_hf_ascii('e', h), 0u);
  EXPECT_EQ(estimate_bits_hf_ascii(h), 16u * 4 + 128 * 3 + 8896);
  // 72, 1024, 4 -> 8, 16, 16, 32, 4 -> 8, and the two 16-byte encoding tables.
  EXPECT_EQ(size_in_bits_hf_ascii(h), 8u * (72 + 1024 + 8 + 16 + 16 + 32 + 8 + 16 + 16));
  expect_decodes(h, h, "abcdabcaaab");
  free_hf_ascii(h);
}

TEST(HfAscii, FewSymbolsGetPartners) {
  struct Case {
    std::vector<std::pair<uint8_t, int32_t>> freq;
    uint8_t first, second;
  } cases[] = {
      {{}, 0, 1},            // nothing: bytes 0 and 1
      {{{'x', 9}}, 'x', 0},  // one byte: byte 0 joins it
      {{{0, 3}}, 0, 1},      // byte 0 alone: byte 1 joins it
  };
  for (const Case& c : cases) {
    hf_ascii* h = build_from(c.freq);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->n, 2u);
    EXPECT_EQ(h->max_length, 1u);
    // The byte with a frequency becomes symbol 0 and its partner symbol 1, even when the partner
    // is the smaller byte, as with 'x' and 0. Both codes are one bit long, so the symbol order
    // also decides which one is "0".
    EXPECT_EQ(h->byte_of[0], c.first);
    EXPECT_EQ(h->byte_of[1], c.second);
    EXPECT_EQ(code_of(h, c.first), "0");
    EXPECT_EQ(code_of(h, c.second), "1");
    free_hf_ascii(h);
  }
}

TEST(HfAscii, RandomFrequenciesGiveOptimalPrefixCodes) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(11);
  for (int round = 0; round < 60; round++) {
    int32_t freq[256] = {};
    std::vector<uint64_t> present;
    // Between 2 and 256 draws; repeated bytes overwrite each other, so the number of distinct
    // symbols is counted afterwards in present.
    int symbols = 2 + (int)(rng() % 255);
    // Odd rounds draw frequencies from 1 to 5 and so produce many ties, even rounds from 1 to
    // 100000 and so produce more uneven lengths.
    for (int k = 0; k < symbols; k++) freq[rng() % 256] = 1 + (int32_t)(rng() % (round % 2 ? 5 : 100000));
    for (int b = 0; b < 256; b++)
      if (freq[b]) present.push_back((uint64_t)freq[b]);
    hf_ascii* h = build_hf_ascii(freq);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->n, present.size());
    uint64_t cost = 0;
    long double kraft = 0;
    std::string all;
    for (int b = 0; b < 256; b++)
      if (freq[b]) {
        uint32_t l = code_length_hf_ascii(b, h);
        cost += (uint64_t)freq[b] * l;
        kraft += 1.0L / (long double)(1ull << l);
        all += (char)b;
      }
    if (present.size() > 1) {
      EXPECT_EQ(cost, optimal_cost(present)) << round;
    }
    // A prefix code with no unused bit strings has lengths whose 2^-l add up to 1, as in 1/2 + 1/4
    // + 1/8 + 1/8. The terms are powers of two no smaller than 2^-32, so the sum is exact and can
    // be compared without a tolerance.
    EXPECT_EQ(kraft, 1.0L) << round;
    expect_decodes(h, h, all);
    free_hf_ascii(h);
  }
}

TEST(HfAscii, ByteWithoutCodeIsReportedAndWritesNothing) {
  capture_errors errors;
  hf_ascii* h = build_from({{'a', 1}, {'b', 1}});
  bit_vector* v = new_bit_vector(0);
  // Bit 3 counted from the top of the byte gives 0x10 and four used bits. The failed encode at
  // position 0 must leave this state as it is.
  set_bit_vector(v, 3, 1);
  EXPECT_EQ(encode_bv_hf_ascii(v, 0, 200, h), 0u);
  EXPECT_EQ(v->byte_size, 1u);
  EXPECT_EQ(v->data[0], 0x10);
  EXPECT_EQ(v->bits_used, 4u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Invalid character specified (310o / 200d / C8h)")));
  free_array(v);
  free_hf_ascii(h);
}

TEST(HfAscii, FileFormsFullAndDecodeOnly) {
  hf_ascii* h = text_code(kText);
  std::vector<uint8_t> full = written([&](FILE* f) { write_hf_ascii(f, h); });
  std::vector<uint8_t> decode = written([&](FILE* f) { write_decode_hf_ascii(f, h); });
  uint32_t n = h->n, L = h->max_length;
  // Tag, version and n, the map, n symbol bytes, L, two tables of L + 1 entries, and n grouped
  // symbols. For n 4 and L 3 that is 12 + 1024 + 4 + 4 + 32 + 4 = 1080 bytes; the full form adds 8
  // x 4 for codes and lengths.
  EXPECT_EQ(decode.size(), 4u * 3 + 1024 + n + 4 + 8 * (L + 1) + n);
  EXPECT_EQ(full.size(), decode.size() + 8 * n);
  EXPECT_EQ(get32(full, 0), 181818u);
  EXPECT_EQ(get32(full, 4), 1u);
  EXPECT_EQ(get32(decode, 4), 2u);

  FILE* f = stream_with(full);
  hf_ascii* r = read_hf_ascii(f);
  fclose(f);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(is_full_hf_ascii(r));
  {
    capture_errors errors;  // bytes without a code are reported by both
    for (int b = 0; b < 256; b++) EXPECT_EQ(code_of(r, b), code_of(h, b)) << b;
  }
  expect_decodes(r, h, kText);

  f = stream_with(decode);
  hf_ascii* d = read_hf_ascii(f);
  fclose(f);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(is_full_hf_ascii(d));
  bit_vector* v = new_bit_vector(0);
  EXPECT_EQ(encode_bv_hf_ascii(v, 0, 'a', d), 0u);  // only decodes
  EXPECT_EQ(v->bits_used, 0u);
  free_array(v);
  // The full code has to do the encoding here, since d lacks the tables for it.
  expect_decodes(h, d, kText);
  // A decode-only code is written as what it is.
  EXPECT_EQ(written([&](FILE* f) { write_hf_ascii(f, d); }), decode);

  hf_ascii* copy = copy_decode_hf_ascii(h);
  EXPECT_FALSE(is_full_hf_ascii(copy));
  EXPECT_EQ(written([&](FILE* f) { write_decode_hf_ascii(f, copy); }), decode);
  free_hf_ascii(copy);
  free_hf_ascii(d);
  free_hf_ascii(r);
  free_hf_ascii(h);
}

TEST(HfAscii, MalformedFilesGiveNull) {
  hf_ascii* h = build_from({{'a', 5}, {'b', 2}, {'c', 1}, {'d', 1}});
  const std::vector<uint8_t> good = written([&](FILE* f) { write_hf_ascii(f, h); });
  free_hf_ascii(h);
  // Offsets in the form of the example (n 4, L 3).
  const size_t kN = 8, kMap = 12, kSymbols = 1036, kL = 1040, kFirst = 1044, kCount = 1060, kGroups = 1076,
               kLengths = 1080 + 16;
  // Copy of the good file with the 32-bit little-endian number at the given offset replaced.
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(v >> (8 * k));
    return b;
  };
  // Each case breaks one rule between the tables. Symbols run from 0 to 3, so map entry 4 is one
  // too far; four symbols cannot need a code longer than 3 bits, so L 4 is refused; a count of 3
  // for length 3 would make five symbols instead of four.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"tag", with(0, 181819)},
      {"version", with(4, 3)},
      {"n 1", with(kN, 1)},
      {"n 257", with(kN, 257)},
      {"map entry", with(kMap + 4 * 'a', 4)},
      {"L 0", with(kL, 0)},
      {"L n", with(kL, 4)},
      {"L huge", with(kL, 0x7FFFFFFF)},
      {"first 0", with(kFirst, 0)},
      {"first code", with(kFirst + 4, 2)},
      {"counts", with(kCount + 12, 3)},
      {"length 0", with(kLengths, 0)},
      {"length past L", with(kLengths + 4, 4)},
  };
  std::vector<uint8_t> symbol = good;
  symbol[kGroups + 1] = 4;
  cases.push_back({"symbol", symbol});
  // 257 symbols whose bytes are all there: one more than the table of a byte code holds.
  std::vector<uint8_t> n257 = with(kN, 257);
  // The insertion goes where the symbol bytes start, right behind the map, so that the reader does
  // not run out of symbol bytes before n itself can be judged.
  n257.insert(n257.begin() + kSymbols, 300, 'x');
  cases.push_back({"n 257 with its symbol bytes", n257});
  // The cuts fall behind nothing, the tag and the version, then inside n, the map, the symbol
  // bytes, L, the first codes, the counts, the groups, the codes and finally the lengths.
  for (size_t cut : std::vector<size_t>{0, 4, 8, 11, 500, 1037, 1043, 1050, 1070, 1077, 1082, good.size() - 1})
    cases.push_back({"cut " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  for (const auto& [name, bytes] : cases) {
    // A fresh collector per case, so that exactly one message can be demanded for each file.
    capture_errors errors;
    FILE* f = stream_with(bytes);
    EXPECT_EQ(read_hf_ascii(f), nullptr) << name;
    fclose(f);
    ASSERT_EQ(errors.size(), 1u) << name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("The input file is of incorrect type."))) << name;
  }
  // The unchanged bytes still load, which shows that the cases above fail because of their edits.
  FILE* f = stream_with(good);
  hf_ascii* r = read_hf_ascii(f);
  fclose(f);
  EXPECT_NE(r, nullptr);
  free_hf_ascii(r);
}

TEST(HfAscii, ImagesRelocateAnywhere) {
  hf_ascii* h = text_code(kText);
  hf_ascii* d = copy_decode_hf_ascii(h);
  for (hf_ascii* source : {h, d}) {
    uint64_t size = get_serialized_size_hf_ascii(source);
    // Vectors of 64-bit words put the images on 8-byte boundaries, as their parts need; the extra
    // word keeps the buffers from being empty.
    std::vector<uint64_t> built(size / 8 + 1), mapped(size / 8 + 1);
    ASSERT_EQ(serialize_hf_ascii(built.data(), source), size);
    ASSERT_EQ(size % 8, 0u);
    memcpy(mapped.data(), built.data(), size);
    image_move move = image_move_between(built.data(), mapped.data());
    // A pointer that was not moved would now read all-one bits, so the decoding below notices it.
    std::fill(built.begin(), built.end(), ~0ull);  // the builder's copy is gone

    hf_ascii* over = offset_pointers_hf_ascii_with_plmr((hf_ascii*)mapped.data(), move.magnitude, move.direction,
                                                        nullptr);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(is_full_hf_ascii(over), is_full_hf_ascii(source));
    expect_decodes(h, over, kText);
    free_hf_ascii(over);  // frees the rebuilt record and table only

    plmr* region = new_plmr(4096);
    image_range range{mapped.data(), (uint8_t*)mapped.data() + size};
    hf_ascii* in_region = offset_pointers_in_range_hf_ascii((hf_ascii*)mapped.data(), move, region, range);
    ASSERT_NE(in_region, nullptr);
    expect_decodes(h, in_region, kText);
    free_hf_ascii(in_region);  // nothing: the region holds it
    free_plmr(region);

    // A mapping cut short, or a table pointing outside it, is refused.
    capture_errors errors;
    // Eight bytes less cut into the last part of the image: the lengths of a full code, the last
    // group of symbols of a decode-only one.
    image_range short_range{mapped.data(), (uint8_t*)mapped.data() + size - 8};
    EXPECT_EQ(offset_pointers_in_range_hf_ascii((hf_ascii*)mapped.data(), move, nullptr, short_range), nullptr);
    // The record lies at the start of the image and its pointers still hold addresses in the
    // builder's buffer, because relocation works on a copy. That is why the same image can be
    // relocated again and again here.
    hf_ascii bent;
    memcpy(&bent, mapped.data(), sizeof bent);
    bent.first = (uint32_t*)((uint8_t*)bent.first + size);
    memcpy(mapped.data(), &bent, sizeof bent);
    EXPECT_EQ(offset_pointers_in_range_hf_ascii((hf_ascii*)mapped.data(), move, nullptr, range), nullptr);
    // Takes back the earlier shift by size and leaves the pointer 2 bytes past its proper place.
    bent.first = (uint32_t*)((uint8_t*)bent.first - size + 2);  // inside, but not on a 32-bit boundary
    memcpy(mapped.data(), &bent, sizeof bent);
    EXPECT_EQ(offset_pointers_in_range_hf_ascii((hf_ascii*)mapped.data(), move, nullptr, range), nullptr);
    EXPECT_EQ(errors.size(), 3u);
  }
  free_hf_ascii(d);
  free_hf_ascii(h);
}

TEST(HfAsciiCode, CodeObjectFileAndImage) {
  hf_ascii* h = text_code(kText);
  // From here on c owns h, so h is not freed separately; it goes with the last release of c.
  code_o* c = new_code_o_hf_ascii(h);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, 181818u);
  EXPECT_EQ(c->encode2, nullptr);
  EXPECT_EQ(c->answer_one, nullptr);
  EXPECT_EQ(c->compact(c), c);
  EXPECT_EQ(c->size_in_bits(c), size_in_bits_hf_ascii(h));

  // File: the code type id, then the code's own form (which starts with its tag again).
  std::vector<uint8_t> b = written([&](FILE* f) { c->write(c, f); });
  EXPECT_EQ(get32(b, 0), 181818u);
  EXPECT_EQ(get32(b, 4), 181818u);
  EXPECT_EQ(get32(b, 8), 1u);
  FILE* f = stream_with(b);
  code_o* r = read_code_o(f);
  fclose(f);
  ASSERT_NE(r, nullptr);
  // The code read from the file encodes and the original decodes, so both must hold the same
  // codes. The bits stay in v for the relocated and compacted codes below.
  bit_vector* v = new_bit_vector(0);
  uint32_t pos = 0;
  for (unsigned char ch : kText) pos += r->encode(r, v, pos, ch);
  pos = 0;
  for (unsigned char ch : kText) {
    uint32_t length;
    EXPECT_EQ(c->decode(c, v, pos, &length), ch);
    pos += length;
  }
  r->release(r, 0);

  // Images of the full code and of a decode-only code, relocated at another address.
  code_o* d = new_code_o_hf_ascii(copy_decode_hf_ascii(h));
  for (code_o* source : {c, d}) {
    uint64_t size = source->serialized_size(source);
    std::vector<uint64_t> built(size / 8 + 1), mapped(size / 8 + 1);
    ASSERT_EQ(serialize_code_o(built.data(), source), size);
    memcpy(mapped.data(), built.data(), size);
    image_move move = image_move_between(built.data(), mapped.data());
    code_o* over = offset_pointers_code_o((code_o*)mapped.data(), move.magnitude, move.direction);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->owner, -1);
    // Compacting has to make its own tables here, since the result must outlive the image.
    code_o* kept = over->compact(over);
    ASSERT_NE(kept, over);  // the tables live in the image
    pos = 0;
    for (unsigned char ch : kText) {
      uint32_t length;
      EXPECT_EQ(over->decode(over, v, pos, &length), ch);
      pos += length;
    }
    over->release(over, 0);
    // Overwritten only after the code over the image is released; kept must decode without
    // touching these bytes.
    std::fill(mapped.begin(), mapped.end(), ~0ull);  // the image is gone
    pos = 0;
    for (unsigned char ch : kText) {
      uint32_t length;
      EXPECT_EQ(kept->decode(kept, v, pos, &length), ch);
      pos += length;
    }
    // Written behind the coded text, so the text stays intact for the next pass of the loop.
    EXPECT_EQ(kept->encode(kept, v, pos, 'a') != 0, source == c);  // the copy keeps the form
    kept->release(kept, 0);
  }
  // An own decode-only code compacts to a fresh copy too.
  code_o* kept = d->compact(d);
  EXPECT_NE(kept, d);
  kept->release(kept, 0);
  free_array(v);

  // Shared codes count down; the last release frees.
  c->refcount = 2;
  // With a count of 2 the release only lowers the count, whatever the second argument is.
  c->release(c, 12345);
  EXPECT_EQ(c->refcount, 1u);
  c->release(c, 0);
  d->release(d, 0);
}

TEST(HfAsciiCode, UnknownTypesAndMissingImages) {
  // One collector serves the whole test, so the expected number of messages grows from 1 to 3.
  capture_errors errors;
  std::vector<uint8_t> b;
  put32(b, 5);
  FILE* f = stream_with(b);
  EXPECT_EQ(read_code_o(f), nullptr);
  fclose(f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("ADD MESSAGE.")));

  code_o* blank = new_code_o();
  EXPECT_EQ(blank->type, 100000000u);
  EXPECT_EQ(blank->refcount, 0u);
  uint64_t image[32] = {};
  EXPECT_EQ(serialize_code_o(image, blank), 0u);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].second, "ADD MESSAGE.");
  blank->type = 38344;
  EXPECT_EQ(offset_pointers_code_o(blank, 0, 1), nullptr);
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[2].second, "ADD MESSAGE.");
  free_array(nullptr);
  release_code_o(blank, 0);
}
