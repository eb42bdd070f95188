#include "automata/alph_o_fs/alph_o_fs.h"

#include <gtest/gtest.h>
#include <string.h>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

std::string symbol(alph_o* a, uint32_t id) {
  d_string_holder out;
  a->str(a, out.s, id);
  return out.text();
}

TEST(LetterAlphabet, Cells) {
  alph_o* a = new_alph_o_ascii(0);
  EXPECT_EQ(a->type, (uint32_t)ALPH_BYTES);
  EXPECT_EQ(a->size(a), 256u);
  EXPECT_EQ(add_alph_o(a, "abc"), 97u);
  EXPECT_EQ(find_alph_o(a, ""), 0u);
  EXPECT_EQ(symbol(a, 97), "a");
  char buf[4];
  EXPECT_EQ(a->str_buf(a, buf, sizeof buf, 98), 1u);
  EXPECT_STREQ(buf, "b");
  EXPECT_EQ(((alph_o * (*)(alph_o*)) a->hook8)(a), a);
  EXPECT_EQ(a->get_epsilon(a), 48u);
  a->set_epsilon(a, 0x141);
  EXPECT_EQ(a->get_epsilon(a), 0x41u);
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { a->write(a, f); });
  std::vector<uint8_t> expected = le_words({106, 72923});
  expected.push_back(0x41);
  EXPECT_EQ(b, expected);
  a->free(a);
}

TEST(NumericAlphabets, IntegerAndFloatCells) {
  alph_o* n = new_alph_o_int();
  EXPECT_EQ(add_alph_o(n, "42"), 42u);
  EXPECT_EQ(find_alph_o(n, "42"), QB_ABSENT);
  EXPECT_EQ(n->extend(n, 3, 4), 7u);
  EXPECT_EQ(n->plus(n, (uint32_t)-1, 2), (uint32_t)-1);
  EXPECT_EQ(n->divide(n, 3, 10), 7u);
  EXPECT_EQ(symbol(n, (uint32_t)-5), "-5");
  EXPECT_EQ(n->to_dictionary(n), n);
  EXPECT_EQ(((alph_o * (*)(alph_o*)) n->hook8)(n), nullptr);
  EXPECT_EQ(n->get_epsilon(n), 0u);
  {
    capture_errors errors;
    n->set_epsilon(n, 0);
    n->set_epsilon(n, 3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, (uint32_t)ERR_WARNING);
    EXPECT_NE(errors[0].second.find("] error setEpsilon_alp_int 0.\nEpsilon can only be 0 in the case of additive weights"),
              std::string::npos);
    alp_num* kind2 = new_alp_num(2);
    alph_o* m = init_alp_int(kind2);
    EXPECT_EQ(m->get_epsilon(m), 1u);
    m->set_epsilon(m, 0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].second.find("error setEpsilon_alp_int 1.\nEpsilon can only be 1 in the case of multiplicative"),
              std::string::npos);
    m->free(m);  // destroy frees the record too
  }
  EXPECT_EQ(bytes_written([&](FILE* f) { n->write(n, f); }), le_words({106, 77927}));
  release_alph_o(n, 0);

  alph_o* f = new_alph_o_float();
  uint32_t id = add_alph_o(f, "2.5");
  float v;
  memcpy(&v, &id, 4);
  EXPECT_EQ(v, 2.5f);
  EXPECT_EQ(symbol(f, id), "2.500000");
  EXPECT_EQ(f->extend, nullptr);
  {
    capture_errors errors;
    f->set_epsilon(f, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].second.find("error setEpsilon_alp_float 0."), std::string::npos);
  }
  release_alph_o(f, 0);
}

std::vector<uint8_t> stored(alph_o* a) {
  return bytes_written([&](FILE* f) {
    write_alph_o(f, a);
    write_alph_o(f, a);
    release_file_cookies(f);
  });
}

TEST(AlphabetReaders, EachKindAndSharedReferences) {
  hash_string* t = new_hash_string(10, 0);
  enable_ids_hash_string(t);
  // The frozen table, as an alphabet rebuilt over an image holds it.
  hash_string* frozen = new_hash_string(10, 0);
  find_or_add_hash_string("w", frozen);
  alph_o* kinds[] = {new_alph_o_ascii('x'), new_alph_o_int(), new_alph_o_float(), new_alph_o_hash_string(t),
                     new_alph_o_static_hash_string(new_static_hash_string(frozen))};
  add_alph_o(kinds[3], "w");
  for (alph_o* a : kinds) {
    std::vector<uint8_t> b = stored(a);
    for (auto read : {read_alph_o_fs, read_alph_o_compress}) {
      FILE* f = stream_with(b);
      alph_o* first = read(f);
      alph_o* second = read(f);
      release_file_cookies(f);
      fclose(f);
      ASSERT_NE(first, nullptr) << a->type;
      EXPECT_EQ(first, second);
      EXPECT_EQ(first->type, a->type);
      if (a->get_epsilon) {
        EXPECT_EQ(first->get_epsilon(first), a->get_epsilon(a));
      }
      if (a->type == ALPH_HASH_STRING || a->type == ALPH_STATIC_HASH_STRING) {
        EXPECT_EQ(find_alph_o(first, "w"), 0u);
      }
      EXPECT_EQ(stored(first), b) << a->type;
      if (first->free) first->free(first);
      else release_alph_o(first, first->owner);  // the frozen table's wrapper has no unchecked free
    }
    release_alph_o(a, 0);
  }
  release_hash_string(frozen, 0);
}

TEST(AlphabetReaders, Refusals) {
  // Version 2: the located prefix, then the message.
  {
    capture_errors errors;
    EXPECT_EQ(read_from_bytes(le_words({8533, 2, 1, 1, 106, 72923}), [](FILE* f) { return read_alph_o_fs(f); }),
              nullptr);
    EXPECT_EQ(read_from_bytes(le_words({8533, 2}), [](FILE* f) { return read_alph_o_compress(f); }), nullptr);
    ASSERT_EQ(errors.size(), 2u);
    const std::string& text = errors[0].second;
    EXPECT_EQ(text.rfind("[qbfs.alph_o_fs.alph_o_fs,", 0), 0u) << text;
    const std::string tail = ",read_alph_o] error 0.\nUnknown version.";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(errors[1].second, "Unknown version.");
  }
  struct {
    uint32_t type;
    bool compress;
    const char* message;
  } const cases[] = {
      {77, false, "error read_alph_o :Unknwon alphabet type."},
      {9988323, true, "Unknown alphabet type."},
      {37937, false, "error read_alph_o :Unknwon alphabet type."},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b = le_words({8533, 1, 1, 1, 106, c.type, 8533, 1, 0, 1});
    FILE* f = stream_with(b);
    capture_errors errors;
    EXPECT_EQ(c.compress ? read_alph_o_compress(f) : read_alph_o_fs(f), nullptr);
    // The cookie is still registered: a later reference gives none as well.
    EXPECT_EQ(c.compress ? read_alph_o_compress(f) : read_alph_o_fs(f), nullptr);
    release_file_cookies(f);
    fclose(f);
    ASSERT_GE(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, c.message) << c.type;
  }
  // A letter alphabet whose body is cut off.
  capture_errors errors;
  EXPECT_EQ(read_from_bytes(le_words({8533, 1, 1, 1, 106, 72923}), [](FILE* f) { return read_alph_o_fs(f); }),
            nullptr);
}

TEST(AlphabetConstructors, FromTypeLikeAndCopy) {
  alph_o* letters = init_alph_o_from_type(ALPH_BYTES);
  ASSERT_NE(letters, nullptr);
  EXPECT_EQ(letters->get_epsilon(letters), 48u);
  alph_o* model = new_alph_o_int();
  alph_o* ints = init_alph_o_like(model);
  release_alph_o(model, 0);
  ASSERT_NE(ints, nullptr);
  EXPECT_EQ(ints->type, (uint32_t)ALPH_INT_WEIGHTS);
  alph_o* copy = copy_alph_o(letters);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(symbol(copy, 200), std::string(1, (char)200));
  {
    capture_errors errors;
    EXPECT_EQ(init_alph_o_from_type(ALPH_FLOAT_WEIGHTS), nullptr);
    EXPECT_EQ(init_alph_o_from_type(12345), nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].second, "I can't create this type of alphabet in init_alph_o_from_type");
  }
  for (alph_o* a : {letters, ints, copy}) release_alph_o(a, 0);
}

TEST(AlphabetImages, LetterAndStaticTable) {
  alph_o* letters = new_alph_o_ascii('z');
  ASSERT_EQ(size_serialized_alph_o(letters), 24u);
  std::vector<uint8_t> block(24, 0xEE);
  EXPECT_EQ(serialize_alph_o(block.data(), letters), 24u);
  EXPECT_EQ(le_word_at(block, 0), 72923u);
  EXPECT_EQ(le_word_at(block, 1), 0u);
  for (plmr* region : {(plmr*)nullptr, new_plmr(256)}) {
    alph_o* rebuilt = offset_pointers_alph_o_with_plmr(block.data(), 0, 1, region);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(((alp_ascii*)rebuilt->impl)->owner, -1);
    EXPECT_EQ(rebuilt->get_epsilon(rebuilt), (uint32_t)'z');
    release_alph_o(rebuilt, 0);
    free_plmr(region);
  }
  release_alph_o(letters, 0);

  hash_string* t = new_hash_string(10, 0);
  find_or_add_hash_string("one", t);
  find_or_add_hash_string("two", t);
  static_hash_string* s = new_static_hash_string(t);
  alph_o* fixed = new_alph_o_static_hash_string(s);
  uint64_t size = size_serialized_alph_o(fixed);
  std::vector<uint8_t> image(size);
  EXPECT_EQ(serialize_alph_o(image.data(), fixed), size);
  std::vector<uint8_t> moved = image;
  image_move m = image_move_between(image.data(), moved.data());
  // The rebuilt table record goes with the region.
  plmr* region = new_plmr(256);
  alph_o* back = offset_pointers_alph_o_with_plmr(moved.data(), m.magnitude, m.direction, region);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(find_alph_o(back, "two"), 1u);
  release_alph_o(back, 0);
  free_plmr(region);
  release_alph_o(fixed, 0);
  release_hash_string(t, 0);

  capture_errors errors;
  std::vector<uint8_t> dictionary = le_words({9977, 0, 0, 0});
  std::vector<uint8_t> unknown = le_words({31, 0, 0, 0});
  EXPECT_EQ(offset_pointers_alph_o_with_plmr(dictionary.data(), 0, 1, nullptr), nullptr);
  EXPECT_EQ(offset_pointers_alph_o_with_plmr(unknown.data(), 0, 1, nullptr), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "There should be a STATIC_HASH_STRING here.");
  EXPECT_EQ(errors[1].second, "Unknown ALPH_O inner object type (31)");
}

TEST(AlphabetImages, CheckedRebuildRefusesWhatLiesOutsideTheMapping) {
  alph_o* letters = new_alph_o_ascii('z');
  hash_string* t = new_hash_string(10, 0);
  find_or_add_hash_string("one", t);
  find_or_add_hash_string("two", t);
  alph_o* fixed = new_alph_o_static_hash_string(new_static_hash_string(t));
  capture_errors errors;
  for (alph_o* a : {letters, fixed}) {
    uint64_t size = size_serialized_alph_o(a);
    std::vector<uint64_t> block(size / 8 + 1);
    const uint8_t* base = (const uint8_t*)block.data();
    ASSERT_EQ(serialize_alph_o(block.data(), a), size);
    plmr* region = new_plmr(4096);
    alph_o* back = offset_pointers_in_range_alph_o(base, image_move{0, 1}, region, image_range{base, base + size});
    ASSERT_NE(back, nullptr) << a->type;
    EXPECT_EQ(back->size(back), a->size(a));
    release_alph_o(back, 0);
    // The mapping ends inside the header, then one byte before the image's end.
    for (uint64_t end : {(uint64_t)4, size - 1}) {
      errors.clear();
      EXPECT_EQ(offset_pointers_in_range_alph_o(base, image_move{0, 1}, region, image_range{base, base + end}),
                nullptr)
          << a->type << " " << end;
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors[errors.size() - 1].second, "Incorrect file type");
    }
    free_plmr(region);
  }
  release_alph_o(fixed, 0);
  release_hash_string(t, 0);
  release_alph_o(letters, 0);
}

TEST(AlphabetFind, EntrySlotStillFindsInAHashStringAlphabet) {
  hash_string* t = new_hash_string(10, 0);
  alph_o* a = new_alph_o_hash_string(t);
  add_alph_o(a, "first");
  add_alph_o(a, "second");
  auto find = slot_fn<uint32_t (*)(alph_o*, const char*)>(15);
  EXPECT_EQ(find(a, "second"), 1u);
  EXPECT_EQ(find(a, "third"), QB_ABSENT);
  EXPECT_EQ(a->find(a, "first", nullptr), 0u);
  release_alph_o(a, 0);
}

}  // namespace
