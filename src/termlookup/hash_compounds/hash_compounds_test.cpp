/*
 * Checks the compact form of hash_compounds from stored bytes to lookups. compact_form builds
 * those bytes by hand, with one field open to spoiling, and read_form passes them to the reader.
 * The first test looks up a fixed set of terms after reading, after swapping the alphabet and
 * after moving an image, and compares rewritten bytes with the originals. The second feeds spoiled
 * and shortened bytes and expects null plus an error.
 */
#include "termlookup/hash_compounds/hash_compounds.h"

#include <gtest/gtest.h>
#include <string.h>

#include "termlookup/classifier/term_test_util.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "bitcodes/bit_vector/bit_vector.h"

using namespace term_test;

namespace {

// What the compact form is written with; a test spoils one field.
struct compact_knobs {
  // Goes into the compact form's own header; the mark before it stays correct, so the compact
  // reader is still chosen.
  uint32_t second_tag = STATIC_HASH_LSET_TAG;
  uint32_t version = 1;
  uint32_t bucket_count = 7;
  uint32_t first_start_shift = 0;  // added to list 0's start
  uint32_t bucket_entry = QB_ABSENT;  // stored in an empty bucket when not 100000000
};

// The lists [a b] -> 12, [a] -> 7, [] -> 3, [c a b] -> 5 over the parts a, b, c,
// in the compact form with 4-bit elements.
std::vector<uint8_t> compact_form(const compact_knobs& k) {
  hash_string* table = new_hash_string(8, 0);
  alph_o* parts = new_alph_o_hash_string(table);
  uint32_t a = add_alph_o(parts, "a"), b = add_alph_o(parts, "b"), c = add_alph_o(parts, "c");
  std::vector<std::vector<uint32_t>> lists = {{a, b}, {a}, {}, {c, a, b}};
  uint32_t values[] = {12, 7, 3, 5};
  // A count of 0 is only written to the stream; the table itself is built with 7 so that the
  // hashes have a valid modulus.
  uint32_t n = k.bucket_count ? k.bucket_count : 7;
  std::vector<uint32_t> buckets(n, QB_ABSENT), filter(1, 0), starts;
  bit_vector* elements = new_bit_vector(64);
  uint32_t pos = 0;
  for (uint32_t i = 0; i < lists.size(); i++) {
    std::vector<uint32_t> l = lists[i];
    l.push_back(QB_LIST_END);
    // Both hashes are below 7, so one filter word with 16 usable bits is enough.
    filter[0] |= 1u << hash_filter1_hash_lset(l.data(), n) | 1u << hash_filter2_hash_lset(l.data(), n);
    // Placement has to follow the probe order of find_static: start at the hash, step by one, wrap
    // at n. Four lists in seven buckets leave a free one to stop at.
    uint32_t j = hash_probe_hash_lset(l.data(), n);
    while (buckets[j] != QB_ABSENT) j = (j + 1) % n;
    buckets[j] = i;
    // Counted in elements, end marks included: the lists take 3, 2, 1 and 4, so they start at 0,
    // 3, 5 and 6.
    starts.push_back(pos);
    for (uint32_t e : lists[i]) write_bits_bit_vector(elements, 4 * pos++, 4, e);
    // 15 is all ones in 4 bits, the end mark; part ids must stay below it.
    write_bits_bit_vector(elements, 4 * pos++, 4, 15);
  }
  starts[0] += k.first_start_shift;
  if (k.bucket_entry != QB_ABSENT)
    for (uint32_t& x : buckets)
      if (x == QB_ABSENT) {
        x = k.bucket_entry;
        break;
      }
  // Same field order as write_hash_compounds, which the round-trip test compares byte for byte.
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) {
    write_header_stream(f, HASH_COMPOUNDS_TAG, 1);
    write_alph_o(f, parts);
    write_uint32_stream(f, 4);
    write_uint32_stream(f, STATIC_HASH_LSET_TAG);
    write_header_stream(f, k.second_tag, k.version);
    write_uint32_stream(f, (uint32_t)lists.size());
    write_uint32_stream(f, k.bucket_count);
    write_uint32_stream(f, 1);
    write_uint32_block_stream(f, buckets.data(), k.bucket_count);
    write_uint32_block_stream(f, filter.data(), 1);
    write_uint32_stream(f, 4);
    write_uint32_block_stream(f, starts.data(), starts.size());
    write_bit_vector(f, elements);
    write_uint32_block_stream(f, values, 4);
    release_file_cookies(f);
  });
  free_array(elements);
  release_alph_o(parts, 0);
  return bytes;
}

hash_compounds* read_form(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  hash_compounds* h = read_hash_compounds(f);
  release_file_cookies(f);
  fclose(f);
  return h;
}

// The zero cases differ in cause: "a//b" and "/a" have an empty part, "a/x" an unknown one, and
// "b", "b/a" and "a/b/c" have known parts but no stored list.
void expect_lookups(hash_compounds* h, const char* form) {
  struct {
    const char* term;
    uint32_t value;
  } cases[] = {{"a/b", 12}, {"a", 7}, {"a/", 7}, {"", 3}, {"c/a/b", 5}, {"a//b", 0},
               {"/a", 0},   {"b", 0}, {"b/a", 0}, {"a/b/c", 0}, {"a/x", 0}};
  for (auto& c : cases) EXPECT_EQ(lookup_hash_compounds(c.term, h, '/'), c.value) << form << " " << c.term;
}

}  // namespace

TEST(HashCompounds, CompactFormLookupsRoundTripAndImage) {
  capture_errors errors;
  std::vector<uint8_t> bytes = compact_form({});
  hash_compounds* h = read_form(bytes);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->compact, nullptr);
  expect_lookups(h, "read");
  std::vector<uint8_t> again = bytes_written([&](FILE* f) {
    write_hash_compounds(f, h);
    release_file_cookies(f);
  });
  EXPECT_EQ(again, bytes);
  // Images hold read-only alphabets: the same ids in a static table.
  hash_string* table = new_hash_string(8, 0);
  alph_o* words = new_alph_o_hash_string(table);
  add_alph_o(words, "a"), add_alph_o(words, "b"), add_alph_o(words, "c");
  alph_o* fixed = new_alph_o_static_hash_string(new_static_hash_string(table));
  release_alph_o(words, 0);
  // The record's reference moves from the old alphabet to the new one; the final release of h
  // gives it back.
  release_alph_o(h->parts, 0);
  h->parts = fixed;
  add_ref_alph_o(fixed);
  expect_lookups(h, "static alphabet");
  uint64_t size = get_serialized_size_hash_compounds(h);
  // 64-bit elements give the image 8-byte alignment, and the extra one covers a size that is not a
  // multiple of 8.
  std::vector<uint64_t> first(size / 8 + 1), second(size / 8 + 1);
  ASSERT_EQ(serialize_hash_compounds(first.data(), h), size);
  // The copied bytes still point into first; the rebuild shifts them to second, which must stay
  // alive while r is used.
  memcpy(second.data(), first.data(), size);
  hash_compounds* r = offset_pointers_in_range_hash_compounds(
      (hash_compounds*)second.data(), image_move_between(first.data(), second.data()), nullptr,
      image_range{second.data(), (char*)second.data() + size});
  ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[0].second);
  expect_lookups(r, "image");
  release_hash_compounds(r, -1);
  release_hash_compounds(h, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(HashCompounds, MalformedCompactForms) {
  capture_errors errors;
  struct {
    const char* what;
    compact_knobs knobs;
    const char* message;
  } cases[] = {
      {"second tag", {.second_tag = 3938304}, "Incorrect object type (3938304)"},
      {"version", {.version = 2}, "Unknown version (2)"},
      {"bucket count 0", {.bucket_count = 0}, "Incorrect object type (3938303)"},
      {"list start past the elements", {.first_start_shift = 1000}, "Incorrect object type (3938303)"},
      {"bucket entry past the lists", {.bucket_entry = 4}, "Incorrect object type (3938303)"},
  };
  for (auto& c : cases) {
    errors.clear();
    EXPECT_EQ(read_form(compact_form(c.knobs)), nullptr) << c.what;
    ASSERT_FALSE(errors.empty()) << c.what;
    // The compact reader reports first and read_hash_compounds then adds an error with its own
    // tag, so the specific message is at index 0.
    EXPECT_EQ(errors[0].second, c.message) << c.what;
  }
  std::vector<uint8_t> good = compact_form({});
  // Cut 6 ends inside the header's second word; the last cut drops the final value, so only the
  // value table fails.
  for (size_t cut : {size_t(6), size_t(20), good.size() / 2, good.size() - 4}) {
    errors.clear();
    EXPECT_EQ(read_form(std::vector<uint8_t>(good.begin(), good.begin() + cut)), nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  std::vector<uint8_t> bad_tag = good;
  put_word(bad_tag, 0, 1);
  errors.clear();
  EXPECT_EQ(read_form(bad_tag), nullptr);
  // The outer tag fails before any nested reader runs, hence a single error.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect object type (1)");
}
