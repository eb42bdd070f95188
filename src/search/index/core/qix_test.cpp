/*
 * Checks the life of qix records and the parts they share: release by reference count, the
 * vocabulary bundle, tokenizer and field-name writing, and item sorting. Small helpers build
 * local, set and remote records by hand, and some operations are reached by number through slot_fn
 * instead of by name. A record takes over the parts put into it, so releasing the outermost one
 * with rm() also gives up its members. Counting hooks then show whether anything stayed allocated,
 * and capture_errors whether anything was reported.
 */
#include "search/index/core/qix.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/index/core/qix_ccd.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "entry_fixture.h"
#include "containers/frozen_hash/g_hash.h"
#include "containers/hash/hash_string.h"
#include "base/array/ptr_array.h"
#include "scratch_dir.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// The result of a field lookup that finds nothing, or that is given no names at all. Zero cannot
// serve, because it is the number of the first field.
constexpr uint32_t ABSENT = 100000000;

using rm_fn = void (*)(qix*, int32_t);
using vocabulary_fn = qix_vocabulary* (*)(qix*);
using write_tokenizer_fn = void (*)(qix*, FILE*);

rm_fn rm() { return slot_fn<rm_fn>(2994); }

tokenizer_o* word_tokenizer() { return new_charset_from_str_tokenizer_o("[A-Za-z0-9]"); }

// Stores the pointers without raising any count, so the record takes over the caller's reference.
// A part given to two records needs its count set by hand.
qix* local_index(qix_alph* a, tokenizer_o* t, qix_field_names* names, uint32_t terms) {
  qix* x = new_qix();
  x->alph = a;
  x->tokenizer = t;
  x->field_names = names;
  x->term_count = terms;
  return x;
}

// A capacity above the number of members leaves null slots at the end of the array: three members
// with capacity 5 give two of them. The set owns its members from here on.
qix* set_of(std::vector<qix*> members, uint32_t capacity = 0) {
  qix* s = new_qix();
  s->kind = QIX_SET;
  uint32_t n = capacity > members.size() ? capacity : (uint32_t)members.size();
  s->members = (qix**)alloc_zeroed_mem(sizeof(qix*) * n);
  for (size_t i = 0; i < members.size(); i++) s->members[i] = members[i];
  s->member_count = (uint32_t)members.size();
  return s;
}

qix* remote(const char* host, uint32_t port) {
  qix* x = new_qix();
  x->kind = QIX_REMOTE;
  x->host = new_copy_d_string(host);
  x->port = port;
  return x;
}

// The bundle holds a reference of its own on each part, so all three are given back before the
// struct that points to them is freed.
void release_vocabulary(qix_vocabulary* v) {
  release_qix_alph(v->alph, 0);
  release_field_names_qix(v->field_names, 0);
  free_tokenizer_o(v->tokenizer, 0);
  free_mem(v);
}

// Each lifecycle runs under counting hooks and must leave nothing allocated.
TEST(Qix, RecordLifecycles) {
  struct lifecycle {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"a count of 2 survives two releases, the third frees",
       [] {
         qix* x = local_index(new_qix_alph(), word_tokenizer(), new_field_names_qix(), 0);
         x->term_doc_freq = (uint32_t*)alloc_zeroed_mem(40);
         x->global_freq = (uint32_t*)alloc_zeroed_mem(40);
         // A record's count is the number of holders beyond the first: 2 goes to 1, then to 0, and
         // the release that finds 0 frees the record.
         x->refcount = 2;
         rm()(x, 0);
         EXPECT_EQ(x->refcount, 1u);
         rm()(x, 0);
         EXPECT_EQ(x->refcount, 0u);
         // A release that only lowers the count must leave the parts in place, since a holder
         // remains.
         EXPECT_NE(x->alph, nullptr);
         rm()(x, 0);
       }},
      {"a set of two members sharing a tokenizer lowers its count twice",
       [] {
         tokenizer_o* t = word_tokenizer();
         t->ref_count = 3;  // ours and the two members'
         qix_alph* shared = new_qix_alph();
         shared->refcount = 2;
         qix* s = set_of({local_index(shared, t, nullptr, 3), local_index(nullptr, t, nullptr, 0)});
         rm()(s, 0);
         // Each member gives up one reference, so 3 falls to 1, the one freed by hand below.
         EXPECT_EQ(t->ref_count, 1u);
         // Only the first member holds the alphabet, so 2 falls to 1. Unlike a record's count, 1
         // here means a single holder, and the next release frees it.
         EXPECT_EQ(shared->refcount, 1u);
         release_qix_alph(shared, 0);
         free_tokenizer_o(t, 0);
       }},
      {"a region record releases alphabet and tokenizer and frees none of its tables",
       [] {
         plmr* r = new_plmr(8192);
         qix* x = (qix*)plmr_alloc(r, sizeof(qix));
         // Cleared by hand so that every field not set below reads as null or zero during the
         // release.
         memset(x, 0, sizeof(qix));
         // Marks the record as living in the region. Its tables come from there too, so the
         // release must not hand them to the heap's free.
         x->region = r;
         x->prefix = new_pool_d_string(100, r);
         x->term_count = 4;
         x->term_last_vdoc = (uint32_t*)plmr_alloc(r, 16);
         x->term_postings = (uint64_t*)plmr_alloc(r, 32);
         x->members = (qix**)plmr_alloc(r, 8);
         x->members[0] = nullptr;
         // Alphabet and tokenizer are counted heap objects even in a region record, so the release
         // must still lower their counts.
         x->alph = new_qix_alph();
         x->alph->refcount = 2;
         x->tokenizer = word_tokenizer();
         x->tokenizer->ref_count = 2;
         // Kept aside because the release sets the record's own alphabet pointer to null.
         qix_alph* a = x->alph;
         tokenizer_o* t = x->tokenizer;
         rm()(x, 0);
         EXPECT_EQ(a->refcount, 1u);
         EXPECT_EQ(t->ref_count, 1u);
         // Reading x after its release is valid only here, because its memory belongs to the
         // region, which is still alive.
         EXPECT_EQ(x->alph, nullptr);
         free_plmr(r);
         release_qix_alph(a, 0);
         free_tokenizer_o(t, 0);
       }},
      {"a dynamic set releases as many servers as its first one counts",
       [] {
         // The dynamic mode is process-wide, so it is switched off again after the release; the
         // check at the end of the test confirms that.
         set_dynamic_vsvr_qix(1);
         qix* s = set_of({remote("a", 1), remote("b", 2), remote("c", 3)}, 5);
         s->member_count = 0;  // a dynamic set's count lives in its first server
         // The release must take 3 from here. Going by the set's own 0 would leak all three
         // servers, and going by the capacity of 5 would run into the null slots.
         s->members[0]->member_count = 3;
         rm()(s, 0);
         set_dynamic_vsvr_qix(0);
       }},
      {"the concordance data goes whole below mmap level 2",
       [] {
         qix* x = new_qix();
         x->coded_store = (qix_ccd*)alloc_zeroed_mem(sizeof(qix_ccd));
         x->coded_store->unit_offsets = (uint64_t*)alloc_zeroed_mem(8 * 4);
         x->coded_store->unit_count = 4;
         x->coded_store->file = tmpfile();
         x->matchers = new_ptr_array(2);
         x->matcher_strings = new_hash_string(7, 0);
         rm()(x, 0);
       }},
      {"a set keeps its configuration lists",
       [] {
         qix* s = set_of({remote("a", 1)});
         s->vsvr_numbers = new_int_array(2);
         s->vsvr_texts = new_d_strings(2);
         s->vsvr_count = 2;
         rm()(s, 0);
       }},
  };
  for (auto& c : cases) {
    capture_errors errors;
    {
      // The inner scope makes the live count be read while the hooks are still installed, with a
      // fresh count for each case.
      counting_hooks_scope hooks;
      c.run();
      EXPECT_EQ(counting_hooks::live, 0) << c.name;
    }
    EXPECT_TRUE(errors.empty()) << c.name;
  }
  EXPECT_EQ(get_dynamic_vsvr_qix(), 0u);
}

TEST(Qix, VocabularyBundle) {
  capture_errors errors;
  vocabulary_fn vocabulary = slot_fn<vocabulary_fn>(2992);

  // A local index: one more reference on each member; a tokenizer at 1 goes to 2.
  qix* x = local_index(new_qix_alph(), word_tokenizer(), new_field_names_qix(), 0);
  qix_vocabulary* v = vocabulary(x);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->alph, x->alph);
  EXPECT_EQ(v->field_names, x->field_names);
  EXPECT_EQ(v->tokenizer, x->tokenizer);
  EXPECT_EQ(x->alph->refcount, 2u);
  // Field names count from 0 for one holder, so 1 here means the same two holders as the 2 on the
  // alphabet.
  EXPECT_EQ(x->field_names->refcount, 1u);
  EXPECT_EQ(x->tokenizer->ref_count, 2u);
  release_vocabulary(v);
  // Saved and put back below, so that the final release of x still frees them.
  qix_field_names* names = x->field_names;
  x->field_names = nullptr;
  EXPECT_EQ(vocabulary(x), nullptr);  // without field names
  x->field_names = names;

  // Of two members of equal size the first supplies the alphabet; field names
  // and tokenizer are the last ones met.
  qix* first = local_index(new_qix_alph(), nullptr, nullptr, 7);
  qix* second = local_index(new_qix_alph(), word_tokenizer(), new_field_names_qix(), 7);
  second->tokenizer->ref_count = 1;  // as a loader leaves it
  qix* s = set_of({remote("r", 1), first, second});
  v = vocabulary(s);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->alph, first->alph);
  EXPECT_EQ(v->field_names, second->field_names);
  EXPECT_EQ(v->tokenizer, second->tokenizer);
  EXPECT_EQ(first->alph->refcount, 2u);
  // Both members have 7 terms and the first one wins the tie, so the second alphabet gains no
  // reference.
  EXPECT_EQ(second->alph->refcount, 1u);
  EXPECT_EQ(second->field_names->refcount, 1u);
  EXPECT_EQ(second->tokenizer->ref_count, 2u);
  release_vocabulary(v);

  // Only remote members, or only empty ones: none.
  qix* remotes = set_of({remote("a", 1), remote("b", 2)});
  EXPECT_EQ(vocabulary(remotes), nullptr);
  qix* empty = set_of({local_index(new_qix_alph(), word_tokenizer(), new_field_names_qix(), 0)});
  EXPECT_EQ(vocabulary(empty), nullptr);
  qix* lone = remote("c", 3);
  EXPECT_EQ(vocabulary(lone), nullptr);
  EXPECT_EQ(vocabulary(nullptr), nullptr);

  // One release for each outermost record is enough, because the sets give up their own members.
  for (qix* r : {x, s, remotes, empty, lone}) rm()(r, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Qix, IndexTokenizerIsWrittenReadably) {
  capture_errors errors;
  qix* x = local_index(nullptr, word_tokenizer(), nullptr, 0);
  std::vector<uint8_t> bytes =
      bytes_written([&](FILE* f) { slot_fn<write_tokenizer_fn>(2993)(x, f); });
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(le_word_at(bytes, 0), x->tokenizer->kind);
  tokenizer_o* back = read_from_bytes(bytes, read_tokenizer_o);
  ASSERT_NE(back, nullptr);
  // Two tokenizers are compared by their written form: reading the bytes and writing them again
  // must reproduce them exactly.
  EXPECT_EQ(bytes_written([&](FILE* f) { write_tokenizer_locked_qix(back, f); }), bytes);
  free_tokenizer_o(back, 0);
  // Nothing for an index without a tokenizer.
  qix* bare = new_qix();
  EXPECT_TRUE(bytes_written([&](FILE* f) { write_index_tokenizer_locked_qix(bare, f); }).empty());
  rm()(bare, 0);

  // Tokenizer files load under the mutex too.
  scratch_dir dir;
  std::string path = dir.file("t.tkzo");
  ASSERT_EQ(save_tokenizer_o(path.c_str(), x->tokenizer), 1);
  tokenizer_o* loaded = load_tokenizer_locked_qix(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(bytes_written([&](FILE* f) { write_tokenizer_locked_qix(loaded, f); }), bytes);
  free_tokenizer_o(loaded, 0);
  rm()(x, 0);
  // Checked before the two loads of a missing file, since those failures may be reported.
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(load_tokenizer_locked_qix(dir.file("missing").c_str()), nullptr);
  EXPECT_EQ(load_sentence_tokenizer_locked_qix(dir.file("missing").c_str()), nullptr);
}

TEST(Qix, SortItems) {
  struct item {
    // The payload is the item's starting position, which shows that whole items move and not just
    // their keys.
    uint32_t key;
    uint32_t payload;
  } items[] = {{5, 0}, {1, 1}, {9, 2}, {3, 3}};
  sort_items_qix(items, 4, sizeof(item), [](const void* a, const void* b) -> int32_t {
    uint32_t x = ((const item*)a)->key, y = ((const item*)b)->key;
    // Compared instead of subtracted, because the difference of two unsigned keys more than 2^31
    // apart would have the wrong sign as an int32_t.
    return x < y ? -1 : x > y ? 1 : 0;
  });
  uint32_t keys[4], payloads[4];
  for (int i = 0; i < 4; i++) keys[i] = items[i].key, payloads[i] = items[i].payload;
  EXPECT_EQ(std::vector<uint32_t>(keys, keys + 4), (std::vector<uint32_t>{1, 3, 5, 9}));
  // Key 1 came from position 1, key 3 from position 3, key 5 from position 0 and key 9 from
  // position 2.
  EXPECT_EQ(std::vector<uint32_t>(payloads, payloads + 4), (std::vector<uint32_t>{1, 3, 0, 2}));
}

// Text and integer fields are numbered separately, each from 0, so "title" and "year" are both 0.
// The two counts are set by hand to match the tables.
qix_field_names* sample_names() {
  qix_field_names* n = new_field_names_qix();
  const char* text[] = {"title", "body", "url"};
  for (uint32_t i = 0; i < 3; i++) set_g_hash_string(n->text_fields, text[i], i);
  set_g_hash_string(n->int_fields, "year", 0);
  n->text_count = 3;
  n->int_count = 1;
  return n;
}

TEST(Qix, FieldNamesRoundTrip) {
  capture_errors errors;
  qix_field_names* n = sample_names();
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_field_names_qix(f, n); });
  // The form opens with the number of text fields, followed by the type word of the hash table
  // that holds them.
  EXPECT_EQ(le_word_at(bytes, 0), 3u);
  EXPECT_EQ(le_word_at(bytes, 1), G_HASH_STRING_TYPE);
  qix_field_names* back = read_from_bytes(bytes, read_field_names_qix);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->text_count, 3u);
  EXPECT_EQ(back->int_count, 1u);
  EXPECT_EQ(find_text_field_qix("body", back), 1u);
  EXPECT_EQ(find_text_field_qix("url", back), 2u);
  EXPECT_EQ(find_int_field_qix("year", back), 0u);
  // A name is looked up only among fields of its own kind, so an integer field is absent from the
  // text fields and the reverse.
  EXPECT_EQ(find_text_field_qix("year", back), ABSENT);
  EXPECT_EQ(find_int_field_qix("title", back), ABSENT);
  EXPECT_EQ(find_text_field_qix("body", nullptr), ABSENT);
  EXPECT_EQ(bytes_written([&](FILE* f) { write_field_names_qix(f, back); }), bytes);

  // Count rule: 0 is one holder.
  {
    counting_hooks_scope hooks;
    qix_field_names* shared = read_from_bytes(bytes, read_field_names_qix);
    // Two holders: the first release leaves the names usable at 0, the second frees them.
    shared->refcount = 1;
    release_field_names_qix(shared, 0);
    EXPECT_EQ(shared->refcount, 0u);
    EXPECT_EQ(find_text_field_qix("title", shared), 0u);
    release_field_names_qix(shared, 0);
    EXPECT_EQ(counting_hooks::live, 0);
  }
  // Checked before the cut forms are read, since those reads are meant to fail.
  EXPECT_TRUE(errors.empty());

  // Cut anywhere, the form gives none and keeps nothing.
  for (size_t len = 0; len < bytes.size(); len++) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + len);
    // A new count for each length ties a leak to the cut that caused it. A cut in a later part
    // must also free what was already read.
    counting_hooks_scope hooks;
    EXPECT_EQ(read_from_bytes(cut, read_field_names_qix), nullptr) << len;
    EXPECT_EQ(counting_hooks::live, 0) << len;
  }
  release_field_names_qix(n, 0);
  release_field_names_qix(back, 0);
}

}  // namespace
