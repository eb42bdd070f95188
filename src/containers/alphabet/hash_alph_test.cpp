#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/alphabet/hash_alph.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// A source alphabet holding the given texts with ids 0, 1, ...
alph_o* source_of(const std::vector<std::string>& texts) {
  hash_string* t = new_hash_string(100, 0);
  enable_ids_hash_string(t);
  for (const std::string& s : texts) find_or_add_hash_string(s.c_str(), t);
  return new_alph_o_hash_string(t);
}

TEST(HashAlph, HostUsesItAsAnAlphabet) {
  auto type = slot_fn<uint32_t (*)(alph_o*)>(12);
  auto str = slot_fn<uint32_t (*)(alph_o*, d_string*, uint32_t)>(13);
  auto add = slot_fn<uint32_t (*)(alph_o*, const char*)>(14);
  auto find = slot_fn<uint32_t (*)(alph_o*, const char*)>(15);
  auto release = slot_fn<void (*)(alph_o*, int32_t)>(16);

  std::vector<std::string> words;
  for (int i = 0; i < 50; i++) words.push_back("word" + std::to_string(i));
  const uint32_t n = (uint32_t)words.size();
  alph_o* source = source_of(words);
  alph_o* a = new_hash_alph(source);
  ASSERT_NE(a, nullptr);
  hash_alph* h = (hash_alph*)a->impl;
  EXPECT_EQ(type(a), 2873843u);
  EXPECT_EQ(a->source, source);
  EXPECT_EQ(source->refcount, 0u);  // the source is named, not held
  EXPECT_EQ(h->extension_mode, 1u);
  for (uint32_t i = 0; i < n; i++) EXPECT_EQ(find(a, words[i].c_str()), i);
  EXPECT_EQ(a->size(a), n);

  d_string* out = new_d_string(4);
  EXPECT_EQ(add(a, "a much longer new word"), n);
  EXPECT_EQ(add(a, "other"), n + 1);
  EXPECT_EQ(add(a, "word7"), 7u);
  EXPECT_EQ(a->size(a), n + 2);
  EXPECT_EQ(str(a, out, 7), 1u);
  EXPECT_STREQ(out->buf, "word7");
  EXPECT_EQ(str(a, out, n + 1), 1u);
  EXPECT_STREQ(out->buf, "other");
  EXPECT_EQ(str(a, out, n + 2), ABSENT);

  // After a reset the extension starts over at id n, its texts at offset 0.
  reset_hash_alph(h);
  EXPECT_EQ(a->size(a), n);
  EXPECT_EQ(find(a, "other"), ABSENT);
  EXPECT_EQ(str(a, out, n), ABSENT);
  EXPECT_EQ(add(a, "x"), n);
  EXPECT_EQ(add(a, "yz"), n + 1);
  EXPECT_EQ(str(a, out, n), 1u);
  EXPECT_STREQ(out->buf, "x");
  EXPECT_EQ(str(a, out, n + 1), 1u);
  EXPECT_STREQ(out->buf, "yz");
  EXPECT_EQ(h->extension.text_used, 5u);
  // Many added texts grow the extension past its first room.
  for (int i = 0; i < 2000; i++) add(a, ("added" + std::to_string(i)).c_str());
  EXPECT_EQ(str(a, out, n + 2 + 1999), 1u);
  EXPECT_STREQ(out->buf, "added1999");

  {
    capture_errors errors;
    h->locked = 1;
    EXPECT_EQ(add(a, "refused"), ABSENT);
    EXPECT_EQ(find(a, "refused"), ABSENT);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, "Operation not permitted, alphabet locked.");
    EXPECT_EQ(find(a, "x"), n);  // lookups still work
    h->locked = 0;
  }
  free_d_string(out);
  release(a, 0);  // last reference: the alphabet and the wrapper go (ASan checks)
  release(source, 0);
}

TEST(HashAlph, ReferencesAndOwners) {
  capture_errors errors;  // an unexpected report fails this test, not the whole program
  alph_o* source = source_of({"a", "b"});
  alph_o* a = new_hash_alph(source);
  hash_alph* h = (hash_alph*)a->impl;
  alph_o* second = new_alph_o_hash_alph(h);  // a second wrapper holds its own reference
  EXPECT_EQ(h->refcount, 2u);
  release_hash_alph(h, 5);  // another owner key: nothing
  EXPECT_EQ(h->refcount, 2u);
  a->release(a, 0);
  EXPECT_EQ(h->refcount, 1u);
  EXPECT_EQ(second->find(second, "b", nullptr), 1u);
  second->free(second);  // frees the alphabet too (ASan checks)
  source->release(source, 0);

  alph_o* empty = new_hash_alph(nullptr);
  EXPECT_EQ(empty->size(empty), 0u);
  EXPECT_EQ(empty->add(empty, "first"), 0u);
  empty->free(empty);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

}  // namespace
