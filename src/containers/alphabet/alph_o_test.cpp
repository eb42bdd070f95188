/*
 * Checks the alphabet record, its generic operations and its stream form, using string tables as
 * the working kind. Some calls go through functions fetched by slot number with slot_fn and others
 * call the C++ functions or the record's cells directly, so both routes are held to the same
 * results. Most tests start from a two-symbol table wrapped in a record. The stream tests build
 * the expected or damaged input word by word, and the error capture in each test makes reports
 * part of what is checked.
 */
#include "containers/alphabet/alph_o.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// With ids enabled before the first insertion, "ab" gets id 0 and "cd" id 1; the tests below rely
// on these numbers. The table comes back with no reference taken, so wrapping it brings its
// refcount to 1.
hash_string* table_ab_cd() {
  hash_string* t = new_hash_string(0, 0);
  enable_ids_hash_string(t);
  find_or_add_hash_string("ab", t);
  find_or_add_hash_string("cd", t);
  return t;
}

TEST(AlphO, RecordLayout) {
  capture_errors errors;  // an unexpected report fails this test, not the whole program
  alph_o* a = new_alph_o();
  ASSERT_NE(a, nullptr);
  // Checked byte by byte because the generic functions decide by null cells whether a kind offers
  // an operation; a stray byte would be called as a function.
  for (size_t i = 0; i < sizeof(alph_o); i++) ASSERT_EQ(((uint8_t*)a)[i], 0) << i;
  hash_string* t = table_ab_cd();
  alph_o* w = new_alph_o_hash_string(t);
  void** cells = (void**)w;
  EXPECT_EQ(*(uint32_t*)&cells[1], 8389273u);
  EXPECT_EQ(cells[2], t);
  // Filled: size, add, find, str, write, release, setOwner, free, clear.
  for (int i : {3, 4, 5, 7, 9, 19, 20, 21, 22}) EXPECT_NE(cells[i], nullptr) << i;
  // These operations are not offered by a string table, so their cells must stay null for callers
  // to test; cell 23 is data, the source of a writable copy, and this table has none.
  for (int i : {6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 23, 24, 25, 26, 27, 28}) EXPECT_EQ(cells[i], nullptr) << i;
  for (int i = 29; i < 128; i++) ASSERT_EQ(cells[i], nullptr) << i;
  EXPECT_EQ(t->refcount, 1u);  // the wrapper's reference
  EXPECT_EQ(w->size(w), 2u);
  w->free(w);
  free_mem(a);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(AlphO, HostReachesTheGenericOperations) {
  capture_errors errors;  // an unexpected report fails this test, not the whole program
  alph_o* a = new_alph_o_hash_string(table_ab_cd());
  auto add_ref = slot_fn<void (*)(alph_o*)>(10);
  auto clear = slot_fn<void (*)(alph_o*)>(11);
  auto type = slot_fn<uint32_t (*)(alph_o*)>(12);
  auto str = slot_fn<uint32_t (*)(alph_o*, d_string*, uint32_t)>(13);
  auto add = slot_fn<uint32_t (*)(alph_o*, const char*)>(14);
  auto find = slot_fn<uint32_t (*)(alph_o*, const char*)>(15);
  auto release = slot_fn<void (*)(alph_o*, int32_t)>(16);

  EXPECT_EQ(type(a), 8389273u);
  EXPECT_EQ(get_type_alph_o(a), 8389273u);
  d_string* out = new_d_string(4);
  EXPECT_EQ(str(a, out, 1), 1u);
  EXPECT_STREQ(out->buf, "cd");
  // Ids 0 and 1 exist, so 2 is the first id past the end.
  EXPECT_EQ(str(a, out, 2), ABSENT);
  EXPECT_EQ(add(a, "ef"), 2u);
  // A text already present gives its old id and adds nothing, so "ef" stays the last symbol with
  // id 2.
  EXPECT_EQ(add(a, "ab"), 0u);
  EXPECT_EQ(find(a, "ef"), 2u);
  EXPECT_EQ(find(a, "zz"), ABSENT);

  // The key must be 7 before the releases below. A new record starts at refcount 0, so two added
  // references make 2; key 8 leaves it at 2 and key 7 lowers it to 1.
  EXPECT_EQ(a->set_owner(a, 7), 1);
  add_ref(a);
  add_ref(a);
  release(a, 8);  // another owner only counts at the last reference
  EXPECT_EQ(a->refcount, 2u);
  release(a, 7);
  EXPECT_EQ(a->refcount, 1u);

  clear(a);
  EXPECT_EQ(a->size(a), 0u);
  EXPECT_EQ(find(a, "ab"), ABSENT);

  alph_o* blank = new_alph_o();
  clear(blank);  // no clear cell: nothing
  EXPECT_EQ(check_alph_o(blank, nullptr, nullptr, nullptr), 1);
  // A blank record has no release cell, so release_alph_o would do nothing and its memory is
  // returned directly.
  free_mem(blank);
  free_d_string(out);
  release(a, 99);  // last reference: the table and the record go (ASan checks)
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(AlphO, ReferenceWritesAnAlphabetOncePerStream) {
  capture_errors errors;  // an unexpected report fails this test, not the whole program
  hash_string* t = table_ab_cd();
  alph_o* a = new_alph_o_hash_string(t);
  FILE* f = tmpfile();
  // The first write, through the slot, must produce the whole definition and the second, through
  // the C++ function, only the cookie; both have to happen before the stream's cookies are
  // released.
  slot_fn<void (*)(FILE*, alph_o*)>(17)(f, a);
  write_alph_o(f, a);
  release_file_cookies(f);
  FILE* g = tmpfile();
  write_hash_string(g, t);
  // Reference tag and version, then 1 and 0 for a definition under cookie 0, then the object word
  // and type id. The body that follows must equal what write_hash_string produces for the bare
  // table.
  std::vector<uint8_t> expected = le_words({8533, 1, 1, 0, 106, 8389273});
  std::vector<uint8_t> table = stream_contents(g);
  fclose(g);
  expected.insert(expected.end(), table.begin(), table.end());
  // The second write repeats tag and version, then 0 and 0: a reference back to cookie 0, with no
  // body.
  std::vector<uint8_t> second = le_words({8533, 1, 0, 0});
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(stream_contents(f), expected);

  rewind(f);
  alph_o* first = read_alph_o(f);
  alph_o* again = read_alph_o(f);
  release_file_cookies(f);
  fclose(f);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again);
  d_string* out = new_d_string(4);
  EXPECT_EQ(slot_fn<uint32_t (*)(alph_o*, d_string*, uint32_t)>(13)(first, out, 1), 1u);
  EXPECT_STREQ(out->buf, "cd");
  EXPECT_EQ(slot_fn<uint32_t (*)(alph_o*)>(12)(first), 8389273u);
  free_d_string(out);
  // first and again are one record and reading added no reference, so a single release frees it; a
  // second would touch freed memory. The written alphabet a is a separate record with its own
  // release.
  release_alph_o(first, 0);
  release_alph_o(a, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(AlphO, ReadingFailures) {
  struct bad {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // A definition of unknown type 77 under cookie 0, followed by a reference to cookie 0. The first
  // read stops right after the type and registers null under the cookie, so the second read starts
  // at the next 8533 and gives null too.
  std::vector<uint8_t> unknown = le_words({8533, 1, 1, 0, 106, 77, 8533, 1, 0, 0});
  {
    FILE* f = tmpfile();
    fwrite(unknown.data(), 1, unknown.size(), f);
    rewind(f);
    capture_errors errors;
    EXPECT_EQ(read_alph_o(f), nullptr);
    EXPECT_EQ(read_alph_o(f), nullptr);
    ASSERT_GE(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("error read_alph_o :Unknwon alphabet type.")));
    release_file_cookies(f);
    fclose(f);
  }
  // Version 2 is refused before the cookie is read. In the other case the type is accepted and the
  // table reader reports the bad body; read_alph_o passes the null on without a second report,
  // hence exactly one error each.
  std::vector<bad> cases = {
      {"version", le_words({8533, 2, 1, 0}), "Unknown version."},
      {"bad table", le_words({8533, 1, 1, 0, 106, 8389273, 8389273, 3, 0, 0}), "Incorrect file type"},
  };
  for (auto& c : cases) {
    FILE* f = tmpfile();
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    rewind(f);
    capture_errors errors;
    EXPECT_EQ(read_alph_o(f), nullptr) << c.what;
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message))) << c.what;
    release_file_cookies(f);
    fclose(f);
  }
}

TEST(AlphO, WrapperLeavesATableWithAnOwnerAlone) {
  capture_errors errors;  // an unexpected report fails this test, not the whole program
  hash_string* t = table_ab_cd();
  // Set before wrapping: a table that already has an owner key is not counted by the wrapper, so
  // the test must release it itself with key 5.
  t->owner = 5;
  alph_o* a = new_alph_o_hash_string(t);
  EXPECT_EQ(t->refcount, 0u);  // no reference taken
  release_alph_o(a, 0);        // frees the record only
  EXPECT_EQ(find_hash_string("cd", t), 1u);
  release_hash_string(t, 5);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

}  // namespace
