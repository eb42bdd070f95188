// The extraction data: stored layouts by target date through the entry table,
// names and classifier concepts, malformed streams and files, sharing.
#include "extract/extraction_data/qx_data.h"

#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "termlookup/classifier/term_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "tagging/htagger/htagger.h"
#include "tokenizers/case/case_semantic.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data_test_util.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace qx_test;

namespace {

using save_fn = uint32_t (*)(const char*, qx_data*);
using load_fn = qx_data* (*)(const char*);
using write_fn = void (*)(FILE*, qx_data*);
using free_fn = void (*)(qx_data*, uint32_t);
using concepts_fn = uint32_t (*)(d_strings*, int_array*, int_array*, qx_data*);

// Sets the date for one scope. The destructor puts back 0, not the earlier date, so guards must
// not be nested: after an inner one ends, the rest of the outer scope would run at date 0.
struct date_guard {
  explicit date_guard(int32_t d) { set_compatibility_date(d); }
  ~date_guard() { set_compatibility_date(0); }
};

// Two terms, x with 0 and y with 1. The result may be null, so the caller asserts on it before
// passing it to full_sample, which takes a reference.
classifier* sample_classifier(const scratch_dir& dir) {
  return term_test::build(dir, {"x,0", "y,1"});
}

// Compares what a stream of version v keeps of a with b.
void expect_same(qx_data* a, qx_data* b, uint32_t v) {
  // The two counts are asserted because they bound all the loops and array reads below. A failed
  // ASSERT leaves only this helper; the calling test goes on with its next step.
  ASSERT_EQ(b->nb_patterns, a->nb_patterns);
  ASSERT_EQ(b->nb_levels, a->nb_levels);
  const uint32_t N = a->nb_patterns, M = a->nb_levels;
  EXPECT_EQ(items(b->pattern_kinds, N), items(a->pattern_kinds, N));
  EXPECT_EQ(items(b->leaf_name_offsets, N), items(a->leaf_name_offsets, N));
  EXPECT_EQ(std::string(b->names, b->names_size), std::string(a->names, a->names_size));
  // Full names are kept from version 12 on. Below that the reader must leave the array null, which
  // get_full_name_qx_data and the concept lists then have to cope with.
  if (v >= 12) {
    EXPECT_EQ(items(b->full_name_offsets, N), items(a->full_name_offsets, N));
  }
  else
    EXPECT_EQ(b->full_name_offsets, nullptr);
  EXPECT_EQ(items(b->pattern_symbols, N), items(a->pattern_symbols, N));
  EXPECT_EQ(b->has_priorities, a->has_priorities);
  EXPECT_EQ(items(b->priorities, N), items(a->priorities, N));
  EXPECT_EQ(items(b->is_grammar, N), items(a->is_grammar, N));
  EXPECT_EQ(items(b->symbol_flag_sizes, N), items(a->symbol_flag_sizes, N));
  EXPECT_EQ(items(b->symbol_pair_sizes, N), items(a->symbol_pair_sizes, N));
  for (uint32_t i = 0; i < N; i++) {
    // items turns a null pointer into an empty vector, so an absent list with size 0 compares
    // equal on both sides. In the sample, pattern 0 has two flags and patterns 1 and 2 have null.
    EXPECT_EQ(items(b->symbol_flags[i], b->symbol_flag_sizes[i]), items(a->symbol_flags[i], a->symbol_flag_sizes[i]));
    EXPECT_EQ(items(b->symbol_pairs[i], b->symbol_pair_sizes[i]), items(a->symbol_pairs[i], a->symbol_pair_sizes[i]));
    // The sample has no grammar object in any slot, although is_grammar[1] is 1, so the flag must
    // survive on its own and the pointers must stay null.
    EXPECT_EQ(b->grammars[i], nullptr);
    // Presence is asserted first, since the block below reads through both pointers. Only pattern
    // 2 has a normalizer in the sample.
    ASSERT_EQ(b->normalizers[i] != nullptr, a->normalizers[i] != nullptr);
    if (normalizer* n = b->normalizers[i]) {
      // The automata may share an alphabet in one and not in the other: compare what they hold.
      normalizer* m = a->normalizers[i];
      EXPECT_EQ(n->setting, m->setting);
      EXPECT_EQ(n->year_flag, m->year_flag);
      EXPECT_EQ(n->transducer->nb_states, m->transducer->nb_states);
      EXPECT_EQ(n->transducer->nb_transitions, m->transducer->nb_transitions);
      EXPECT_EQ(n->patterns->nb_states, m->patterns->nb_states);
      EXPECT_EQ(member_bytes(n->tokenizer, write_tokenizer), member_bytes(m->tokenizer, write_tokenizer));
    }
  }
  for (uint32_t i = 0; i < M; i++) {
    // Level 1 of the sample has no automaton. member_bytes gives no bytes for null, so this line
    // also checks that an absent level reads back absent.
    EXPECT_EQ(member_bytes(b->level_automata[i], write_fso), member_bytes(a->level_automata[i], write_fso));
    EXPECT_EQ(items(b->level_value_index[i], b->level_value_sizes[i]),
              items(a->level_value_index[i], a->level_value_sizes[i]));
    EXPECT_EQ(items(b->level_patterns[i], b->level_pattern_sizes[i]),
              items(a->level_patterns[i], a->level_pattern_sizes[i]));
  }
  EXPECT_EQ(member_bytes(b->tokenizer, write_tokenizer), member_bytes(a->tokenizer, write_tokenizer));
  // The case mapping is kept from version 13 on; for an older layout the expected value is the
  // empty byte vector that a null member gives.
  EXPECT_EQ(member_bytes(b->case_mapping, write_case_mapping),
            v >= 13 ? member_bytes(a->case_mapping, write_case_mapping) : std::vector<uint8_t>());
  EXPECT_EQ(leaf_names(b), leaf_names(a));
  ASSERT_NE(b->name_hash, nullptr);
  // Looked up by name, not by index: patterns 1 and 2 are both called "y", so for i = 1 and for i
  // = 2 both hashes have to answer 2.
  for (uint32_t i = 0; i < N; i++) EXPECT_EQ(find_hash_string(get_name_qx_data(i, b), b->name_hash), find_hash_string(get_name_qx_data(i, a), a->name_hash));
  // Only the pattern dictionary from version 8 on; only the classifier before.
  if (v >= 8) {
    EXPECT_EQ(b->classifier, nullptr);
    EXPECT_EQ(member_bytes(b->classifier_fpat, write_fpat), member_bytes(a->classifier_fpat, write_fpat));
  } else {
    EXPECT_EQ(b->classifier_fpat, nullptr);
    EXPECT_EQ(member_bytes(b->classifier, write_classifier), member_bytes(a->classifier, write_classifier));
  }
  EXPECT_EQ(member_bytes(b->case_semantic, write_case_semantic), member_bytes(a->case_semantic, write_case_semantic));
  // Gives the bytes expected for a dictionary first stored in version from, and no bytes for older
  // layouts. At version 10, for instance, iclassifier_fpat (10) and regex_fpat (7) must be there
  // while iregex_fpat (11) must be null.
  auto kept = [&](fpat* x, uint32_t from) { return v >= from ? member_bytes(x, write_fpat) : std::vector<uint8_t>(); };
  EXPECT_EQ(member_bytes(b->iclassifier_fpat, write_fpat), kept(a->iclassifier_fpat, 10));
  EXPECT_EQ(member_bytes(b->regex_fpat, write_fpat), kept(a->regex_fpat, 7));
  EXPECT_EQ(member_bytes(b->iregex_fpat, write_fpat), kept(a->iregex_fpat, 11));
  EXPECT_EQ(b->iclassifier, nullptr);
  // No tagger was stored: all four read back absent.
  EXPECT_EQ(b->wtagger, nullptr);
  EXPECT_EQ(b->htagger, nullptr);
  EXPECT_EQ(b->hntagger, nullptr);
  EXPECT_EQ(b->uhtagger, nullptr);
  // The object just read has no holder counted yet, while each member checked below is counted
  // once, for the object that holds it.
  EXPECT_EQ(b->ref_count, 0u);
  EXPECT_EQ(b->normalizers[2]->ref_count, 1u);
  EXPECT_EQ(b->tokenizer->ref_count, 1u);
}

}  // namespace

TEST(QxData, LayoutsByTargetDateThroughTheEntryTable) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = sample_classifier(dir);
  ASSERT_NE(c, nullptr);
  qx_data* d = full_sample(c);
  // Rows sit on both sides of several layout changes: 20100420 gives 13 and the next day 14,
  // 20070829 gives 9 and the next day 10, 20040307 gives 6 and the next day 7. Date 0 selects the
  // same layout as the newest row, 14.
  const struct {
    int32_t date;
    uint32_t version;
  } rows[] = {{0, 14}, {20100421, 14}, {20100420, 13}, {20070830, 10}, {20070829, 9}, {20040307, 6}, {20050223, 8},
              {20040308, 7}, {20071005, 11}, {20080813, 12}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.date);
    std::string path = dir.file("qx" + std::to_string(r.date) + ".bin");
    {
      // The inner block ends this guard before the reading guard below is made, so the two never
      // overlap.
      date_guard date(r.date);
      ASSERT_EQ(slot_fn<save_fn>(1550)(path.c_str(), d), 1u);
    }
    std::string bytes = file_text(path);
    ASSERT_GE(bytes.size(), 16u);
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 20);
    // Words 0 and 1 are the file header. The stream starts at word 2 with the tag again, followed
    // by the version, so in a bare stream the version is word 1.
    EXPECT_EQ(le_word_at(head, 0), 1u);
    EXPECT_EQ(le_word_at(head, 1), QX_DATA_TAG);
    EXPECT_EQ(le_word_at(head, 2), QX_DATA_TAG);
    EXPECT_EQ(le_word_at(head, 3), r.version);
    EXPECT_EQ(le_word_at(head, 4), QB_ABSENT);  // no tagger
    // The sub-objects' own layouts follow the date too: compare under it.
    date_guard date(r.date);
    // Reads under the same date as the write. The guard lives to the end of the loop body, so the
    // comparison and the second write below use that date as well.
    qx_data* back = slot_fn<load_fn>(1551)(path.c_str());
    ASSERT_NE(back, nullptr);
    expect_same(d, back, r.version);
    // The stream form through its slot is the file form without its header.
    std::vector<uint8_t> stream = bytes_written([&](FILE* f) { slot_fn<write_fn>(1556)(f, back); });
    // The 8 bytes are the two header words. Writing back instead of d also shows that an object
    // that was read can be written again at the same length.
    EXPECT_EQ(stream.size(), bytes.size() - 8);
    slot_fn<free_fn>(1561)(back, 0);
  }
  // The message is evaluated only when the expectation fails, so errors[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  slot_fn<free_fn>(1561)(d, 0);
}

TEST(QxData, NamesAndClassifierConcepts) {
  capture_errors errors;
  qx_data* d = sample(nullptr);
  std::vector<uint8_t> v11;
  {
    // This date selects version 11, the last layout without full names, which gives the test an
    // object with leaf names only.
    date_guard date(20071005);
    v11 = bytes_written([&](FILE* f) { write_qx_data(f, d); });
  }
  EXPECT_EQ(le_word_at(v11, 1), 11u);
  qx_data* back = read_from_bytes(v11, read_qx_data);
  ASSERT_NE(back, nullptr);
  d_strings* names = new_d_strings(4);
  int_array* numbers = new_int_array(4);
  int_array* kinds = new_int_array(4);
  // Renders the first n entries as name:number:kind. It captures by reference, so it shows
  // whatever the latest call left in the three arrays.
  auto listed = [&](uint32_t n) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n; i++)
      out.push_back(get_d_strings(nullptr, names, i) + std::string(":") + std::to_string(get_int_array(numbers, i)) +
                    ":" + std::to_string(get_int_array(kinds, i)));
    return out;
  };
  // The sample's third pattern is a NORMALIZER and must appear in no list. Slot 1552 prefers full
  // names and slot 1553 gives leaf names; the last field is 3 for the CLASSIFIER pattern and 6 for
  // the ICLASSIFIER one.
  struct row {
    qx_data* data;
    uint32_t slot;
    std::vector<std::string> expected;
  } rows[] = {
      {d, 1552, {"A/x:0:3", "B/y:1:6"}},
      {d, 1553, {"x:0:3", "y:1:6"}},
      {back, 1552, {"x:0:3", "y:1:6"}},  // no full names: leaf names
      {back, 1553, {"x:0:3", "y:1:6"}},
  };
  for (const row& r : rows) {
    // The same three arrays serve all rows, so each call has to overwrite from index 0. If it
    // appended, the second row would still list "A/x" first.
    uint32_t n = slot_fn<concepts_fn>(r.slot)(names, numbers, kinds, r.data);
    EXPECT_EQ(listed(n), r.expected) << r.slot;
  }
  EXPECT_EQ(slot_fn<concepts_fn>(1552)(nullptr, numbers, kinds, d), 0u);
  EXPECT_EQ(slot_fn<concepts_fn>(1552)(names, nullptr, kinds, d), 0u);
  EXPECT_EQ(slot_fn<concepts_fn>(1552)(names, numbers, kinds, nullptr), 0u);
  EXPECT_STREQ(get_full_name_qx_data(1, d), "B/y");
  EXPECT_EQ(get_full_name_qx_data(1, back), nullptr);
  EXPECT_STREQ(get_name_qx_data(1, back), "y");
  // Valid indexes are 0 to 2, so 3 is the first one out of range.
  EXPECT_EQ(get_name_qx_data(3, back), nullptr);
  // A leaf offset beyond the name block names nothing.
  back->leaf_name_offsets[0] = back->names_size;
  EXPECT_EQ(get_name_qx_data(0, back), nullptr);
  // Puts back the offset of "x", which the name hash filled below needs for pattern 0.
  back->leaf_name_offsets[0] = 4;

  hash_string* h = new_hash_string(7, 0);
  // An entry that belongs to no pattern, to prove that filling empties the table before adding
  // names.
  set_hash_string(h, "stale", 9);
  EXPECT_EQ(fill_name_hash_qx_data(h, back), 1u);
  EXPECT_EQ(find_hash_string("stale", h), QB_ABSENT);
  EXPECT_EQ(find_hash_string("x", h), 0u);
  EXPECT_EQ(find_hash_string("y", h), 2u);  // the last pattern of a leaf name wins
  EXPECT_TRUE(errors.empty());
  free_hash_string(h);
  free_d_strings(names, 0);
  free_array(numbers);
  free_array(kinds);
  free_qx_data(back, 0);
  free_qx_data(d, 0);
}

TEST(QxData, SharedMembersAndSetters) {
  capture_errors errors;
  qx_data* a = new_qx_data();
  qx_data* b = new_qx_data();
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  EXPECT_EQ(set_tokenizer_qx_data(a, t), 1u);
  EXPECT_EQ(set_tokenizer_qx_data(b, t), 1u);
  // A new tokenizer starts uncounted, so two holders make 2.
  EXPECT_EQ(t->ref_count, 2u);
  free_qx_data(a, 0);
  EXPECT_EQ(t->ref_count, 1u);  // the second holder still has it
  EXPECT_EQ(b->tokenizer, t);
  // Another owner's tokenizer is stored without a reference.
  tokenizer_o* foreign = new_charset_from_str_tokenizer_o("[a-z]");
  // Any owner other than the data object's own will do; the same number must be given when the
  // tokenizer is freed below.
  foreign->owner = 5;
  qx_data* c = new_qx_data();
  set_tokenizer_qx_data(c, foreign);
  EXPECT_EQ(foreign->ref_count, 0u);
  // Detached by hand, so that freeing c does not involve a tokenizer on which it holds no
  // reference.
  c->tokenizer = nullptr;
  free_tokenizer_o(foreign, 5);
  free_qx_data(c, 0);
  // The H tagger: a reference taken on store, given back on replacement.
  qx_data* e = new_qx_data();
  htagger* h = new_htagger();  // count 1: the test's
  htagger* other = new_htagger();
  other->owner = 3;
  EXPECT_EQ(set_htagger_qx_data(e, h), 1u);
  // Unlike the tokenizer, a new tagger already counts its creator, so storing it makes 2 and
  // replacing it returns to 1.
  EXPECT_EQ(h->refcount, 2u);
  EXPECT_EQ(set_htagger_qx_data(e, other), 1u);
  EXPECT_EQ(h->refcount, 1u);
  EXPECT_EQ(other->refcount, 1u);  // another owner's: no reference taken
  // As with the foreign tokenizer, the uncounted tagger is detached first and then freed under its
  // own owner, 3.
  e->htagger = nullptr;
  free_qx_data(e, 0);
  free_htagger(other, 3);
  free_htagger(h, 0);
  // Release by another owner does nothing; a count of 2 drops to 1.
  b->ref_count = 2;
  free_qx_data(b, 7);
  // Reading b here is valid only because the call with owner 7 left it alone.
  EXPECT_EQ(b->ref_count, 2u);
  free_qx_data(b, 0);
  EXPECT_EQ(b->ref_count, 1u);
  // The last release, which also ends b's hold on the tokenizer t; neither is read afterwards.
  free_qx_data(b, 0);
  EXPECT_TRUE(errors.empty());
}
