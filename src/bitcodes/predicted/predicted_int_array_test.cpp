/*
 * Checks that a predicted_int_array gives back the values it was built from, whichever of its two
 * forms the builder picks. A table pins the chosen form, slope and width for small inputs; random
 * arrays then go through a file and through a memory image moved to another address; damaged files
 * must be refused with one error. Each round trip reads the values again from the new record.
 */
#include "bitcodes/predicted/predicted_int_array.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>

#include "base/regions/plmr.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/bitcodes_test_util.h"
#include "test_support.h"

using namespace qbzp_test;

namespace {

using Values = std::vector<uint32_t>;

void expect_holds(const predicted_int_array* a, const Values& v, const std::string& name) {
  for (uint32_t i = 0; i < v.size(); i++) EXPECT_EQ(get_predicted_int_array(i, a), v[i]) << name << " at " << i;
}

// Writes a to bytes and reads them back as a new record, which the caller frees. The leading word
// must be 0 in the bytes, although a built record holds 100000000 there.
predicted_int_array* through_file(const predicted_int_array* a) {
  std::vector<uint8_t> b = written([&](FILE* f) { write_predicted_int_array(f, a); });
  EXPECT_EQ(get32(b, 0), 0u);
  FILE* f = stream_with(b);
  predicted_int_array* r = read_predicted_int_array(f);
  fclose(f);
  return r;
}

}  // namespace

TEST(PredictedIntArray, ChoosesTheCheaperForm) {
  // Worked row: {0, 9, 21, 30} has the ratios 9, 10.5 and 10 to its indexes. With the smallest, 9,
  // the line runs 0, 9, 18, 27 and leaves 0, 0, 3, 3, which fit in 2 bits. {0, 10, 0, 30} stays
  // plain, and its largest value, 30, needs 5 bits.
  struct Case {
    const char* name;
    Values values;
    uint32_t mode;
    double slope;
    uint32_t width, is_signed;
  } cases[] = {
      {"on the line", {0, 10, 20, 30}, 1, 10, 1, 0},
      {"flat", {5, 5, 5}, 0, 0, 3, 0},
      {"equal costs take the smallest ratio", {0, 9, 21, 30}, 1, 9, 2, 0},
      {"a zero under the line", {0, 10, 0, 30}, 0, 0, 5, 0},
      {"one value", {6}, 0, 0, 3, 0},
      {"zeros", {0, 0, 0}, 0, 0, 1, 0},
      {"around the line", {2, 103, 197, 302, 398, 501, 600, 702}, 1, 0, 3, 1},
  };
  for (const Case& c : cases) {
    predicted_int_array* a = build_predicted_int_array(c.values.data(), (uint32_t)c.values.size());
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->first_word, 100000000u) << c.name;
    EXPECT_EQ(a->mode, c.mode) << c.name;
    EXPECT_EQ(a->slope_count, c.mode) << c.name;
    EXPECT_EQ(a->n, c.mode ? c.values.size() : 0u) << c.name;
    // A slope of 0 in the table means it is not compared, as in the row around the line. The mode
    // is tested too because a plain array has a slope count of 0 and so no slopes[0] to read.
    if (c.mode && c.slope) {
      EXPECT_DOUBLE_EQ(a->slopes[0], c.slope) << c.name;
    }
    if (c.width) {
      EXPECT_EQ(a->width, c.width) << c.name;
    }
    EXPECT_EQ(a->is_signed, c.is_signed) << c.name;
    expect_holds(a, c.values, c.name);

    predicted_int_array* r = through_file(a);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->first_word, 0u);
    EXPECT_EQ(r->mode, a->mode);
    EXPECT_EQ(r->width, a->width);
    expect_holds(r, c.values, c.name);
    free_predicted_int_array(r);
    free_predicted_int_array(a);
  }

  predicted_int_array* empty = build_predicted_int_array(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->mode, 0u);
  EXPECT_EQ(empty->width, 0u);
  free_predicted_int_array(empty);
}

TEST(PredictedIntArray, RandomArraysSurviveFilesAndImages) {
  std::mt19937 rng(5);
  int modes[2] = {}, signed_seen = 0;
  for (int round = 0; round < 80; round++) {
    Values v(1 + rng() % 500);
    double slope = (rng() % 1000) / 7.0;
    // A power of two from 1 to 2048. At 1 the remainder is 0, so case 0 gives the truncated line
    // itself; at 2048 case 1 takes at most 2047 from 1000000, so it cannot wrap below zero.
    uint32_t noise = 1u << (rng() % 12);
    for (uint32_t i = 0; i < v.size(); i++) {
      switch (round % 4) {
        case 0: v[i] = (uint32_t)(i * slope) + rng() % noise; break;           // above the line
        case 1: v[i] = (uint32_t)(1000000 + i * slope) - rng() % noise; break;  // both sides
        case 2: v[i] = rng(); break;                                           // anything
        default: v[i] = rng() % 3 ? 0 : rng() % 50; break;                     // zeros
      }
    }
    predicted_int_array* a = build_predicted_int_array(v.data(), (uint32_t)v.size());
    ASSERT_NE(a, nullptr);
    modes[a->mode]++;
    signed_seen += a->is_signed;
    expect_holds(a, v, "built " + std::to_string(round));
    predicted_int_array* r = through_file(a);
    ASSERT_NE(r, nullptr);
    expect_holds(r, v, "read " + std::to_string(round));
    free_predicted_int_array(r);

    // Image built at one address, used at another, with and without a region.
    uint64_t size = get_serialized_size_predicted_int_array(a);
    std::vector<uint64_t> built(size / 8 + 1), mapped(size / 8 + 1);
    ASSERT_EQ(serialize_predicted_int_array(built.data(), a), size);
    memcpy(mapped.data(), built.data(), size);
    // Wipes the first copy, so a pointer still aimed at the build address reads all ones instead
    // of passing by luck.
    std::fill(built.begin(), built.end(), ~0ull);
    image_move move = image_move_between(built.data(), mapped.data());
    predicted_int_array* over = offset_pointers_predicted_int_array_with_plmr(
        (predicted_int_array*)mapped.data(), move.magnitude, move.direction, nullptr);
    ASSERT_NE(over, nullptr);
    expect_holds(over, v, "image " + std::to_string(round));
    free_predicted_int_array(over);
    plmr* region = new_plmr(256);
    image_range range{mapped.data(), (uint8_t*)mapped.data() + size};
    // The same mapped image is relocated a second time with the same move, which works only while
    // the first call leaves the stored pointers as they were.
    over = offset_pointers_in_range_predicted_int_array((predicted_int_array*)mapped.data(), move, region, range);
    ASSERT_NE(over, nullptr);
    expect_holds(over, v, "region " + std::to_string(round));
    free_predicted_int_array(over);  // nothing: the region holds it
    free_plmr(region);
    {
      capture_errors errors;
      image_range cut{mapped.data(), (uint8_t*)mapped.data() + size - 9};
      EXPECT_EQ(offset_pointers_in_range_predicted_int_array((predicted_int_array*)mapped.data(), move, nullptr, cut),
                nullptr);
      // A vector record that is not where an aligned record can be.
      predicted_int_array bent;
      memcpy(&bent, mapped.data(), sizeof bent);
      // Only this stack copy is bent, so the mapped image stays as it was. The full range is
      // passed, so the refusal comes from the odd address and not from the bounds.
      bent.bits = (bit_vector*)((uint8_t*)bent.bits + 1);
      EXPECT_EQ(offset_pointers_in_range_predicted_int_array(&bent, move, nullptr, range), nullptr);
      EXPECT_EQ(errors.size(), 2u);
    }
    free_predicted_int_array(a);
  }
  EXPECT_GT(modes[0], 0);
  EXPECT_GT(modes[1], 0);
  EXPECT_GT(signed_seen, 0);
}

TEST(PredictedIntArray, MalformedFilesGiveNull) {
  Values v = {0, 10, 20, 30};
  predicted_int_array* a = build_predicted_int_array(v.data(), 4);
  const std::vector<uint8_t> good = written([&](FILE* f) { write_predicted_int_array(f, a); });
  free_predicted_int_array(a);
  // 0, mode, m, slope (8), n, width, signed, bits used, byte size, bytes.
  ASSERT_EQ(good.size(), 12u + 8 + 12 + 8 + 1);
  // Overwrites four bytes, low byte first, in a fresh copy. By the layout above, mode starts at 4,
  // the slope count at 8, width at 24 and the byte size at 36.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(value >> (8 * k));
    return b;
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"7 slopes", with(8, 7)},
      {"no slope in mode 1", with(8, 0)},
      {"mode 2", with(4, 2)},
      {"width 34", with(24, 34)},
      {"vector larger than the file", with(36, 1000)},
  };
  std::vector<uint8_t> plain_with_slope = with(4, 0);
  cases.push_back({"slope in mode 0", plain_with_slope});
  // Tries each proper prefix, 0 to 40 bytes of the 41; the full length would read well.
  for (size_t cut = 0; cut < good.size(); cut++)
    cases.push_back({"cut " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  for (const auto& [name, bytes] : cases) {
    capture_errors errors;
    FILE* f = stream_with(bytes);
    EXPECT_EQ(read_predicted_int_array(f), nullptr) << name;
    fclose(f);
    ASSERT_EQ(errors.size(), 1u) << name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type"))) << name;
  }
}
