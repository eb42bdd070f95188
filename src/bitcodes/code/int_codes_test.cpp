#include "bitcodes/code/int_codes.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <random>

#include "base/array/ptr_array.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/code/hf_ascii.h"
#include "bitcodes/bitcodes_test_util.h"
#include "test_support.h"

using namespace qbzp_test;

namespace {

using Values = std::vector<int32_t>;

code_o* make_code(uint32_t type, const Values& v) {
  switch (type) {
    case CODE_ALPHA: return new_code_o_alpha(build_alpha_params(v.data(), (uint32_t)v.size()));
    case CODE_DELTA: return new_code_o_delta(build_elias_params(v.data(), (uint32_t)v.size()));
    case CODE_GAMMA: return new_code_o_gamma(build_elias_params(v.data(), (uint32_t)v.size()));
    default: return nullptr;
  }
}

// The bits that encoding the value alone writes.
std::string coded(code_o* c, int32_t value) {
  bit_vector* v = new_bit_vector(0);
  uint32_t n = c->encode(c, v, 0, value);
  std::string s = bits(v, 0, n);
  free_array(v);
  return s;
}

// Encodes every value with c, then decodes them with d (c when null); checks values and lengths.
void expect_round_trip(code_o* c, const Values& values, code_o* d = nullptr) {
  if (!d) d = c;
  bit_vector* v = new_bit_vector(0);
  std::vector<uint32_t> at;
  uint32_t pos = 0;
  for (int32_t x : values) {
    at.push_back(pos);
    uint32_t n = c->encode(c, v, pos, x);
    ASSERT_GT(n, 0u) << x;
    pos += n;
  }
  for (size_t i = 0; i < values.size(); i++) {
    uint32_t length = 0;
    EXPECT_EQ(d->decode2(d, v, at[i], &length), values[i]) << "type " << c->type << " at " << i;
    EXPECT_EQ(at[i] + length, i + 1 < values.size() ? at[i + 1] : pos) << i;
  }
  free_array(v);
}

// The code written to a stream and read back with read_code_o.
code_o* through_file(code_o* c) {
  std::vector<uint8_t> b = written([&](FILE* f) { c->write(c, f); });
  EXPECT_EQ(get32(b, 0), c->type);
  FILE* f = stream_with(b);
  code_o* r = read_code_o(f);
  fclose(f);
  return r;
}

Values random_values(std::mt19937& rng, int shape) {
  // Tables pay for themselves only over thousands of values.
  Values v(shape == 2 ? 3000 + rng() % 2000 : 1 + rng() % 300);
  const int32_t few[] = {1000000, 2000000, -3, 77777, 5, 0};
  for (int32_t& x : v) {
    uint32_t r = rng() % 100;
    switch (shape) {
      case 0: x = (int32_t)(rng() % 4); break;                              // few small values with zeros
      case 1: x = (int32_t)(rng() % 9) - 4; break;                          // both signs
      case 2: x = r < 40 ? few[0] : r < 70 ? few[1] : few[2 + r % 4]; break;  // few far-apart values
      case 6: x = (int32_t)(1u << (rng() % 28)); break;                     // many lengths
      case 3: x = (int32_t)rng(); break;                                   // anything
      case 4: x = rng() % 2 ? INT32_MIN : (rng() % 2 ? INT32_MAX : 0); break;  // extremes
      default: x = 1 + (int32_t)(rng() % 40) * (int32_t)(rng() % 40); break;   // spread positives
    }
  }
  return v;
}

}  // namespace

TEST(IntCodes, FloorLog2) {
  std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {1000, 9}, {UINT32_MAX, 31}};
  for (auto [x, l] : cases) EXPECT_EQ(floor_log2(x), l) << x;
}

TEST(IntCodes, AlphaExamples) {
  Values a = {3, 3, 3, 7};
  EXPECT_EQ(cost_alpha(a.data(), 4), 7u);
  code_o* c = build_best_code_o(a.data(), 4, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, CODE_ALPHA);
  const alpha_params* p = (const alpha_params*)c->parameters;
  EXPECT_EQ(p->frequent, 3);
  EXPECT_EQ(p->width, 3u);
  EXPECT_EQ(p->is_unsigned, 1u);
  EXPECT_EQ(coded(c, 7), "0111");
  EXPECT_EQ(coded(c, 3), "1");
  EXPECT_EQ(c->answer_one(c), 1);
  EXPECT_EQ(c->size_in_bits, nullptr);
  c->release(c, 0);

  Values b = {-1, 2};
  c = make_code(CODE_ALPHA, b);
  p = (const alpha_params*)c->parameters;
  EXPECT_EQ(p->is_unsigned, 0u);
  EXPECT_EQ(p->width, 3u);
  EXPECT_EQ(p->frequent, -1);  // first to reach the highest count
  EXPECT_EQ(coded(c, -1), "1");
  EXPECT_EQ(coded(c, 2), "0010");
  EXPECT_EQ(coded(c, -3), "0111");
  c->release(c, 0);
}

TEST(IntCodes, EliasExamples) {
  Values a = {1, 5};
  code_o* g = make_code(CODE_GAMMA, a);
  code_o* d = make_code(CODE_DELTA, a);
  EXPECT_EQ(coded(g, 1), "0");
  EXPECT_EQ(coded(g, 5), "11001");
  EXPECT_EQ(coded(d, 5), "10101");
  EXPECT_EQ(coded(d, 1), "0");
  // A 0 cannot be coded by a code built without zeros.
  EXPECT_EQ(coded(g, 0), "");
  g->release(g, 0);
  d->release(d, 0);

  Values z = {0, 1, 2};
  g = make_code(CODE_GAMMA, z);
  const elias_params* p = (const elias_params*)g->parameters;
  EXPECT_EQ(p->zero_offset, 1);
  EXPECT_EQ(p->is_unsigned, 1);
  EXPECT_EQ(coded(g, 0), "0");  // the gamma coding of 1
  expect_round_trip(g, z);
  g->release(g, 0);

  Values neg = {-3, -1, -8, -1};
  for (uint32_t type : {CODE_DELTA, CODE_GAMMA}) {
    code_o* c = make_code(type, neg);
    p = (const elias_params*)c->parameters;
    EXPECT_EQ(p->is_unsigned, 1);
    EXPECT_EQ(p->positive, 0);
    EXPECT_EQ(coded(c, -1), "0");  // no sign bit in unsigned mode
    expect_round_trip(c, neg);
    c->release(c, 0);
  }

  Values both = {-3, 4, 0};
  code_o* c = make_code(CODE_GAMMA, both);
  EXPECT_EQ(coded(c, -3), "1" "11000");  // sign bit, then the gamma coding of 3 + z
  c->release(c, 0);
  // Costs: 12 bits of parameters, then per value (signed mode adds one bit each).
  EXPECT_DOUBLE_EQ(cost_gamma(both.data(), 3), (12.0 + (2 * 1 + 2) + (2 * 2 + 2) + (0 + 2)) / 3);
  EXPECT_DOUBLE_EQ(cost_delta(both.data(), 3), (12.0 + (1 + 2 + 2) + (2 + 2 + 2) + (0 + 0 + 2)) / 3);
  EXPECT_EQ(cost_gamma(both.data(), 0), 0.0);
}

TEST(IntCodes, AlphaNTableRules) {
  // N = 1: 2 enters once its count passes 1's, and 1 comes back the same way.
  Values v = {1, 2, 2, 1, 1};
  alpha_n_params* p = build_alpha_n(v.data(), 5, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->state, 1u);
  EXPECT_EQ(p->count, 1u);
  EXPECT_EQ(p->values[0], 1);
  EXPECT_EQ(p->width, 2u);  // 2 escapes
  free_alpha_n_params(p);

  // N = 2: ascending counts, most frequent last; 2 never returns.
  v = {1, 2, 3, 3, 3, 1, 1, 1};
  p = build_alpha_n(v.data(), (uint32_t)v.size(), 2);
  EXPECT_EQ(p->values[0], 3);
  EXPECT_EQ(p->values[1], 1);
  free_alpha_n_params(p);

  // Fewer distinct values than N: unused entries stay 0 and nothing escapes.
  v = {9, 9, 4};
  p = build_alpha_n(v.data(), 3, 5);
  EXPECT_EQ(std::vector<int32_t>(p->values, p->values + 5), (std::vector<int32_t>{4, 9, 0, 0, 0}));
  EXPECT_EQ(p->width, 0u);
  EXPECT_EQ(p->is_unsigned, 1u);
  code_o* c = new_code_o_alpha_n(p);
  expect_round_trip(c, {9, 9, 4, 4, 9});
  EXPECT_EQ(c->answer_one, nullptr);
  c->release(c, 0);

  // Escaped values carry a sign bit in signed mode, 1 also for 0.
  v = {5, 5, 5, -6, 0, 2};
  p = build_alpha_n(v.data(), 6, 1);
  c = new_code_o_alpha_n(p);
  EXPECT_EQ(p->is_unsigned, 0u);
  EXPECT_EQ(p->width, 3u);
  std::string esc = coded(c, 0);
  EXPECT_EQ(esc.substr(esc.size() - 4), "1000");
  expect_round_trip(c, v);
  c->release(c, 0);
}

TEST(IntCodes, BestCodeByLevel) {
  // Four far-apart values, two of them frequent: alpha_n wins once allowed.
  Values v;
  for (int i = 0; i < 2000; i++) v.push_back(i % 10 < 5 ? 1000000 : (i % 10 < 8 ? 2000000 : (i % 2 ? 3 : 77777)));
  code_o* c0 = build_best_code_o(v.data(), (uint32_t)v.size(), 0);
  code_o* c1 = build_best_code_o(v.data(), (uint32_t)v.size(), 1);
  code_o* c2 = build_best_code_o(v.data(), (uint32_t)v.size(), 2);
  EXPECT_NE(c0->type, CODE_ALPHA_N);
  EXPECT_EQ(c1->type, CODE_ALPHA_N);
  EXPECT_EQ(((alpha_n_params*)c1->parameters)->count, 5u);
  EXPECT_EQ(c2->type, CODE_ALPHA_N);
  for (code_o* c : {c0, c1, c2}) {
    expect_round_trip(c, v);
    c->release(c, 0);
  }

  // Small geometric values take gamma; large ones spread over many lengths take delta.
  Values small;
  for (int i = 0; i < 1000; i++) small.push_back(1 + __builtin_ctz(i + 1));
  code_o* g = build_best_code_o(small.data(), (uint32_t)small.size(), 0);
  EXPECT_EQ(g->type, CODE_GAMMA);
  g->release(g, 0);
  Values large;
  for (int i = 0; i < 200; i++) large.push_back(1 << (i % 28));
  code_o* d = build_best_code_o(large.data(), (uint32_t)large.size(), 0);
  EXPECT_EQ(d->type, CODE_DELTA);
  d->release(d, 0);

  // No values: the alpha code of nothing.
  for (uint32_t level : {0u, 2u}) {
    code_o* e = build_best_code_o(nullptr, 0, level);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, CODE_ALPHA);
    const alpha_params* p = (const alpha_params*)e->parameters;
    EXPECT_EQ(p->frequent, 100000000);
    EXPECT_EQ(p->width, 0u);
    e->release(e, 0);
  }
}

TEST(IntCodes, RandomSetsSurviveFilesAtEveryLevel) {
  std::mt19937 rng(2024);
  int seen[4] = {};
  for (int round = 0; round < 120; round++) {
    Values v = random_values(rng, round % 7);
    for (uint32_t level = 0; level <= 2; level++) {
      code_o* c = build_best_code_o(v.data(), (uint32_t)v.size(), level);
      ASSERT_NE(c, nullptr);
      if (level == 0) {
        EXPECT_NE(c->type, CODE_ALPHA_N);
      }
      seen[c->type == CODE_ALPHA ? 0 : c->type == CODE_ALPHA_N ? 1 : c->type == CODE_DELTA ? 2 : 3]++;
      code_o* r = through_file(c);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->type, c->type);
      expect_round_trip(c, v, r);
      if (r->type != CODE_ALPHA_N) expect_round_trip(r, v);  // a read alpha_n code only decodes
      r->release(r, 0);
      c->release(c, 0);
    }
    // Every code, chosen or not, codes every value of its set.
    for (uint32_t type : {CODE_ALPHA, CODE_DELTA, CODE_GAMMA}) {
      code_o* c = make_code(type, v);
      expect_round_trip(c, v);
      c->release(c, 0);
    }
    code_o* n = new_code_o_alpha_n(build_alpha_n(v.data(), (uint32_t)v.size(), 3));
    expect_round_trip(n, v);
    n->release(n, 0);
  }
  for (int k = 0; k < 4; k++) EXPECT_GT(seen[k], 0) << k;
}

TEST(IntCodes, FileForms) {
  Values v = {0, -5, 9, 9};
  code_o* d = make_code(CODE_DELTA, v);
  code_o* g = make_code(CODE_GAMMA, v);
  // delta: version 2, then u, s, z; gamma: version 106, then z, u, s.
  EXPECT_EQ(written([&](FILE* f) { d->write(d, f); }),
            (std::vector<uint8_t>{0xC8, 0x95, 0, 0, 2, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(written([&](FILE* f) { g->write(g, f); }),
            (std::vector<uint8_t>{0xD8, 0xB2, 0x49, 0x02, 106, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(d->serialized_size(d), 12u);
  EXPECT_EQ(d->serialize, nullptr);
  d->release(d, 0);
  g->release(g, 0);

  // Gamma forms from version 102 on are read.
  std::vector<uint8_t> old;
  put32(old, CODE_GAMMA);
  put32(old, 102);
  old.insert(old.end(), {0, 1, 1});
  FILE* f = stream_with(old);
  code_o* r = read_code_o(f);
  fclose(f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(coded(r, 5), "11001");
  r->release(r, 0);
}

TEST(IntCodes, MalformedFormsGiveNull) {
  auto form = [](uint32_t type, std::vector<uint32_t> words, std::vector<uint8_t> tail = {}) {
    std::vector<uint8_t> b;
    put32(b, type);
    for (uint32_t w : words) put32(b, w);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  // A valid alpha_n form with a Huffman code of two symbols over the indexes 0 to 2.
  Values v = {4, 4, 4, 8, 8, 1};
  alpha_n_params* p = build_alpha_n(v.data(), 6, 2);
  code_o* c = new_code_o_alpha_n(p);
  std::vector<uint8_t> good_n = written([&](FILE* f) { c->write(c, f); });
  c->release(c, 0);
  std::vector<uint8_t> bad_symbol = good_n;
  // The symbol-to-byte table follows the values, flags and the code's tag, version, n and map.
  size_t symbols = 4 + 4 + 4 + 2 * 4 + 8 + 12 + 1024;
  bad_symbol[symbols] = 3;

  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"type 5", form(5, {}), "ADD MESSAGE."},
      {"no type", {}, "ADD MESSAGE."},
      {"delta 3", form(CODE_DELTA, {3}, {1, 1, 0}), "Uknown version."},
      {"delta cut", form(CODE_DELTA, {2}, {1, 1}), "Incorrect file type"},
      {"gamma 101", form(CODE_GAMMA, {101}, {0, 1, 1}), "Unknown object version."},
      {"gamma cut", form(CODE_GAMMA, {106}, {}), "Incorrect file type"},
      {"alpha_n 2", form(CODE_ALPHA_N, {2, 0, 1, 0}), "Unknown version number."},
      {"alpha_n 256", form(CODE_ALPHA_N, {1, 256}), "Incorrect file type"},
      {"alpha_n huge", form(CODE_ALPHA_N, {1, 200, 1}), "Incorrect file type"},
      {"alpha_n width", form(CODE_ALPHA_N, {1, 0, 1, 33}), "Incorrect file type"},
      {"alpha_n no code", form(CODE_ALPHA_N, {1, 0, 1, 3}), "The input file is of incorrect type."},
      {"alpha_n index past escape", bad_symbol, "Incorrect file type"},
      {"alpha_n cut", std::vector<uint8_t>(good_n.begin(), good_n.end() - 1), "The input file is of incorrect type."},
      {"alpha cut", form(CODE_ALPHA, {1, 3}), "Incorrect file type"},
      {"alpha width", form(CODE_ALPHA, {0, 3, 34}), "Incorrect file type"},
  };
  for (const Case& k : cases) {
    capture_errors errors;
    FILE* f = stream_with(k.bytes);
    EXPECT_EQ(read_code_o(f), nullptr) << k.name;
    fclose(f);
    ASSERT_EQ(errors.size(), 1u) << k.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, k.message)) << k.name;
  }
  FILE* f = stream_with(good_n);
  code_o* r = read_code_o(f);
  fclose(f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(((alpha_n_params*)r->parameters)->state, 2u);
  r->release(r, 0);
}

TEST(IntCodes, ImagesOfAlphaAndAlphaN) {
  Values v = {3, 3, -3, 7, 3, 100};
  code_o* a = make_code(CODE_ALPHA, v);
  EXPECT_EQ(a->serialized_size(a), 136u);
  std::vector<uint64_t> built(17), mapped(17);
  EXPECT_EQ(serialize_code_o(built.data(), a), 136u);
  memcpy(mapped.data(), built.data(), 136);
  image_move move = image_move_between(built.data(), mapped.data());
  code_o* over = offset_pointers_code_o((code_o*)mapped.data(), move.magnitude, move.direction);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->owner, -1);
  EXPECT_EQ(over->compact(over), over);
  expect_round_trip(a, v, over);
  over->release(over, 0);  // the parameters stay in the image
  {
    capture_errors errors;
    image_range cut{mapped.data(), (uint8_t*)mapped.data() + 130};
    EXPECT_EQ(offset_pointers_in_range_code_o((code_o*)mapped.data(), move, cut), nullptr);
    EXPECT_EQ(errors.size(), 1u);
  }
  a->release(a, 0);

  // alpha_n: its size is what serialize really writes.
  code_o* n = new_code_o_alpha_n(build_alpha_n(v.data(), (uint32_t)v.size(), 3));
  uint64_t size = n->serialized_size(n);
  std::vector<uint64_t> image(size / 8 + 2, ~0ull);
  EXPECT_EQ(serialize_code_o(image.data(), n), size);
  EXPECT_EQ(image[size / 8], ~0ull);
  alpha_n_params copy;
  memcpy(&copy, image.data(), sizeof copy);
  EXPECT_EQ(copy.count, 3u);
  EXPECT_EQ((void*)copy.values, (void*)((uint8_t*)image.data() + 40));
  EXPECT_EQ((void*)copy.code, (void*)((uint8_t*)image.data() + 40 + 16));
  EXPECT_EQ(memcmp(copy.values, ((alpha_n_params*)n->parameters)->values, 12), 0);
  n->release(n, 0);
}

TEST(IntCodes, ReleaseOfCountedRecords) {
  free_recorder hooks;
  elias_params* p = (elias_params*)calloc(1, sizeof(elias_params));
  p->refcount = 2;
  p->owner = 7;
  release_code_o(p, 8);  // another key: nothing
  EXPECT_EQ(p->refcount, 2u);
  release_code_o(p, 7);
  EXPECT_EQ(p->refcount, 1u);
  EXPECT_TRUE(free_recorder::freed().empty());
  release_code_o(p, 99);  // the last reference goes whatever the key
  ASSERT_EQ(free_recorder::freed().size(), 1u);
  release_code_o(nullptr, 0);

  // A delta code shared by two holders frees its parameters and record at the last release.
  Values v = {1, 2};
  code_o* d = new_code_o_delta(build_elias_params(v.data(), 2));
  d->refcount = 2;
  free_recorder::freed().clear();
  d->release(d, 0);
  EXPECT_TRUE(free_recorder::freed().empty());
  void* params = d->parameters;
  d->release(d, 0);
  EXPECT_EQ(free_recorder::freed(), (std::vector<void*>{params, d}));
}
