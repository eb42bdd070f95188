// The extraction context through the entry table: defaults, setters, the
// encoding lookup, the stored form and its failures.
#include "extract/extraction_data/qx_context.h"

#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "extract/extraction_data/qx_data.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using new_fn = qx_context* (*)(void);
using set_fn = void (*)(qx_context*, uint32_t);
using encoding_fn = uint32_t (*)(qx_context*, const char*);
using free_fn = void (*)(qx_context*, uint32_t);

// The 25 settings as one comparable list (relations by content).
std::vector<uint32_t> settings(const qx_context* c) {
  // The reference count, the owner and active_patterns are left out, so a fresh context (count 0)
  // and one read back (count 1) compare equal when their settings agree. Tests check those fields
  // separately.
  std::vector<uint32_t> v = {c->longest_match,   c->use_tags,         c->option3,          c->option4,
                             c->option5,         c->use_relations,    c->relation_count,   c->shortest_match,
                             c->option9,         c->merge_mode,       c->compute_analyses, c->print_positions,
                             c->option13,        c->print_match_text, c->print_count,      c->print_concepts,
                             c->option17,        c->fold_case,        c->restrict_patterns, c->encoding,
                             c->use_categorizer, c->keep_token_analyses};
  // The null test matters because relation_count alone does not prove that there is an array to
  // read.
  for (uint32_t i = 0; c->relations && i < c->relation_count; i++) v.push_back(c->relations[i]);
  return v;
}

// Positions follow the list built in settings(), so a field added or moved there must move here
// too; the 3 at index 19 is the encoding.
const std::vector<uint32_t> DEFAULTS = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 3, 0, 0};

}  // namespace

TEST(QxContext, DefaultsSettersAndEncodingThroughTheEntryTable) {
  capture_errors errors;
  qx_context* c = slot_fn<new_fn>(1538)();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(settings(c), DEFAULTS);
  EXPECT_EQ(c->ref_count, 0u);
  EXPECT_EQ(c->active_patterns, nullptr);
  struct row {
    uint32_t slot;
    uint32_t* field;
  } rows[] = {{1544, &c->longest_match}, {1546, &c->use_tags}, {1543, &c->option3}, {1545, &c->compute_analyses}};
  // Each row points into c itself, so c must outlive the loop. The value 7 is neither 0 nor 1,
  // which shows that the setters do not normalize what they store.
  for (const row& r : rows) {
    slot_fn<set_fn>(r.slot)(c, 7);  // stored unchecked
    EXPECT_EQ(*r.field, 7u) << r.slot;
  }
  // The words other modules set by position.
  EXPECT_EQ(((uint32_t*)c)[3], 7u);
  // Byte offset 60 divided by 4 gives index 15, as offset 12 gives index 3 above. Both words still
  // hold the 7 stored by the loop.
  EXPECT_EQ(((uint32_t*)c)[15], 7u);
  set_option18_qx_context(c, 1);
  set_option21_qx_context(c, 1);
  EXPECT_EQ(c->fold_case, 1u);
  EXPECT_EQ(c->keep_token_analyses, 1u);
  EXPECT_EQ(slot_fn<encoding_fn>(1541)(c, "utf-8"), 85u);
  EXPECT_EQ(c->encoding, 85u);
  EXPECT_EQ(slot_fn<encoding_fn>(1541)(c, "latin1"), 3u);
  EXPECT_EQ(c->encoding, 3u);
  EXPECT_TRUE(errors.empty());
  // Key 0 matches the owner of a new context, and its count of 0 is below 2, so this single call
  // frees it.
  slot_fn<free_fn>(1542)(c, 0);
}

TEST(QxContext, StoredFormRoundTrips) {
  capture_errors errors;
  qx_context* c = new_qx_context();
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_qx_context(f, c); });
  // The 23 words are the tag and version, seven settings up to relation_count, no relation words,
  // eleven settings up to fold_case, and the last three.
  EXPECT_EQ(bytes.size(), 23u * 4);
  EXPECT_EQ(le_word_at(bytes, 0), QX_CONTEXT_TAG);
  EXPECT_EQ(le_word_at(bytes, 1), 1u);
  qx_context* back = read_from_bytes(bytes, read_qx_context);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(settings(back), DEFAULTS);
  EXPECT_EQ(back->ref_count, 1u);
  EXPECT_EQ(back->relations, nullptr);
  free_qx_context(back, 0);

  // Relations, changed settings; the pattern filter is never stored.
  c->relations = (uint32_t*)alloc_mem(16);
  // The array comes from alloc_mem because the context owns it and free_qx_context releases it; 16
  // bytes hold the four words 10 to 13.
  for (uint32_t i = 0; i < 4; i++) c->relations[i] = 10 + i;
  c->relation_count = 4;
  c->use_relations = 1;
  c->shortest_match = 1;
  c->merge_mode = 2;
  c->encoding = 85;
  c->keep_token_analyses = 1;
  c->restrict_patterns = 1;
  c->active_patterns = (uint32_t*)alloc_zeroed_mem(8);
  bytes = bytes_written([&](FILE* f) { write_qx_context(f, c); });
  // Four relation words on top of the 23 fixed ones; neither the filter switch nor its flags add
  // anything.
  EXPECT_EQ(bytes.size(), 27u * 4);
  back = read_from_bytes(bytes, read_qx_context);
  ASSERT_NE(back, nullptr);
  // The reader leaves restrict_patterns at its default 0 while c still holds 1, so it is cleared
  // here to let the remaining settings be compared.
  c->restrict_patterns = 0;
  EXPECT_EQ(settings(back), settings(c));
  EXPECT_EQ(back->active_patterns, nullptr);
  EXPECT_TRUE(errors.empty());
  free_qx_context(back, 0);
  free_qx_context(c, 0);
}

TEST(QxContext, ForDataCopiesPriorities) {
  qx_data* d = new_qx_data();
  qx_context* plain = new_qx_context_for_data(d);
  EXPECT_EQ(settings(plain), DEFAULTS);
  uint32_t priorities[3] = {5, 0, 9};
  d->nb_patterns = 3;
  d->priorities = priorities;
  qx_context* unset = new_qx_context_for_data(d);  // has_priorities still 0
  // A priorities array and a pattern count are not enough: has_priorities decides whether
  // relations are made.
  EXPECT_EQ(settings(unset), DEFAULTS);
  d->has_priorities = 1;
  qx_context* c = new_qx_context_for_data(d);
  EXPECT_EQ(c->use_relations, 1u);
  ASSERT_EQ(c->relation_count, 3u);
  // The context must hold its own copy, since it frees relations on release and may outlive the
  // data, as it does below.
  EXPECT_NE(c->relations, priorities);
  EXPECT_EQ(std::vector<uint32_t>(c->relations, c->relations + 3), std::vector<uint32_t>({5, 0, 9}));
  // The priorities live on the stack, and free_qx_data would pass them to free_mem, so they are
  // detached first.
  d->priorities = nullptr;
  d->nb_patterns = 0;
  free_qx_data(d, 0);
  free_qx_context(c, 0);
  free_qx_context(unset, 0);
  free_qx_context(plain, 0);
}

TEST(QxContext, MalformedStreams) {
  qx_context* c = new_qx_context();
  // The two relation words are never given values, because every row below fails to load and none
  // compares them. The good stream is 23 + 2 = 25 words, or 100 bytes.
  c->relations = (uint32_t*)alloc_mem(8);
  c->relation_count = 2;
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_qx_context(f, c); });
  free_qx_context(c, 0);
  // Works on a copy of the good stream, so rows stay independent. Word 8, for instance, is bytes
  // 32 to 35, the relation_count, written low byte first.
  auto with_word = [&](size_t i, uint32_t w) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; k++) b[4 * i + k] = (uint8_t)(w >> (8 * k));
    return b;
  };
  // The cuts fall in different parts of the stream: 20 bytes end after option3, 40 bytes after the
  // first of two relations, 60 bytes four settings past the relations. An empty stream is reported
  // as tag 0, not as a short stream.
  struct row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } rows[] = {
      {"wrong tag", with_word(0, 2005030746), "Incorrect file type (2005030746)"},
      {"version 2", with_word(1, 2), "Unknown version (2)"},
      {"empty", {}, "Incorrect file type (0)"},
      {"cut in the head", std::vector<uint8_t>(good.begin(), good.begin() + 20), "Incorrect file type"},
      {"huge relation count", with_word(8, 0xFFFFFFF0u), "Incorrect file type"},
      {"cut in the relations", std::vector<uint8_t>(good.begin(), good.begin() + 40), "Incorrect file type"},
      {"cut in the settings", std::vector<uint8_t>(good.begin(), good.begin() + 60), "Incorrect file type"},
      {"last word missing", std::vector<uint8_t>(good.begin(), good.end() - 4), "Incorrect file type"},
  };
  for (const row& r : rows) {
    // A new capture for each row keeps reports from adding up, so the size check proves that each
    // failure is reported exactly once.
    capture_errors errors;
    EXPECT_EQ(read_from_bytes(r.bytes, read_qx_context), nullptr) << r.name;
    ASSERT_EQ(errors.size(), 1u) << r.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(r.message))) << r.name;
  }
}
