/*
 * Builds one small compiled rule set by hand, writes it under many compatibility dates and checks
 * what comes back. sample_set fills the record, bytes_of and read_of carry it through temporary
 * streams, and find_words with set_word alter single stored words to make damaged input. The
 * compatibility date is state shared by the whole process and selects the stored layout, so a
 * write and the read that checks it run under one date_scope. The remaining tests cover release by
 * owner, the sort orderings, loading from a named file and the cases where a writer must refuse.
 */
#include "categorize/rule_match/mcatrules.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "filters/tagged/tag_strip.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_fields.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "categorize/weighted/wcat_test_util.h"
#include "patterns/fpat/fpat.h"

namespace {

// Stands for "no value" in the per-rule, per-term and per-slot tables, where 0 is a real index.
constexpr uint32_t ABSENT = 100000000;
// Closes a run inside a flat array, so that a start index alone is enough to walk the run.
constexpr uint32_t END = 100000001;

// Sets the compatibility date for one block. The initializer of before runs ahead of the
// constructor body, so it still sees the old date, and the destructor puts it back even when a
// failed assertion leaves the test early. Without that, later tests would write another layout.
struct date_scope {
  int32_t before = get_compatibility_date();
  explicit date_scope(int32_t date) { set_compatibility_date(date); }
  ~date_scope() { set_compatibility_date(before); }
};

// Copies a list into memory from alloc_mem, the allocator whose blocks the tests release with
// free_mem. The extra byte keeps the request above zero for an empty list. The memcpy limits T to
// plain data such as integers and floats.
template <class T>
T* copy_of(const std::vector<T>& v) {
  T* a = (T*)alloc_mem(v.size() * sizeof(T) + 1);
  memcpy(a, v.data(), v.size() * sizeof(T));
  return a;
}

tokenizer_o* word_tokenizer() { return new_charset_from_str_tokenizer_o("[A-Za-z0-9]"); }

// Builds a link that knows one name. The name is stored with value 0, and that value indexes map,
// so looking up "PERSON" leads through map[0] to entry. map_size has to grow with the names.
mcat_link_matcher* make_link(const char* name, uint32_t entry) {
  mcat_link_matcher* l = new_mcat_link_matcher();
  l->map_size = 1;
  l->map = (uint32_t*)alloc_mem(4);
  set_hash_string(l->names, name, 0);
  l->map[0] = entry;
  l->tokenizer = word_tokenizer();
  // The link's hold on the tokenizer is counted by hand; code that swaps in another tokenizer must
  // count it the same way.
  l->tokenizer->ref_count++;
  l->count = 1;
  return l;
}

// A compiled set of three rules over four rule terms, with every optional member:
// rule 0 (AND t0 t1), rule 1 (DIST_5 t2) using rule 0 as a macro, rule 2 (NOT t3).
mcatrules* sample_set(const scratch_dir& dir, bool with_group) {
  mcatrules* r = new_mcatrules();
  r->fields = new_mcat_fields();
  r->fields->refcount = 1;
  add_name_mcat_fields(r->fields, "a");
  if (with_group) {
    // This table is needed only while the group is added and is freed straight after. Slot 1 is
    // either the group "body" or the plain name "b", so the two-entry slot tables below fit both
    // variants.
    hash_string* seen = new_hash_string(100, 0);
    add_group_mcat_fields(r->fields, "body", seen);
    free_hash_string(seen);
  } else {
    add_name_mcat_fields(r->fields, "b");
  }
  // Slot 0 triggers action set 0 when the field exists, and slot 1 triggers action set 1 when it
  // is absent.
  r->field_exists_sets = copy_of<uint32_t>({0, ABSENT});
  r->field_absent_sets = copy_of<uint32_t>({ABSENT, 1});
  r->set_start_count = 2;
  // Set 0 starts at item 0 and holds {0}; set 1 starts at item 2 and holds {1, 2}. The five items
  // include both END words. Items are term indexes and so must stay below term_count.
  r->set_starts = copy_of<uint32_t>({0, 2});
  r->set_item_count = 5;
  r->set_items = copy_of<uint32_t>({0, END, 1, 2, END});
  r->term_count = 4;
  r->term_active = copy_of<uint32_t>({1, 1, 1, 1});
  // Terms 0 and 1 belong to rule 0, term 2 to rule 1 and term 3 to rule 2. term_in_rule then
  // numbers the terms within their rule, which is why only term 1 has a 1.
  r->term_rules = copy_of<uint32_t>({0, 0, 1, 2});
  r->term_in_rule = copy_of<uint32_t>({0, 1, 0, 0});
  r->term_concept_flags = copy_of<uint32_t>({0, 0, 1, 0});
  r->rule_count = 3;
  // Each start points at a rule's first word in program_words: rule 0 at 0, rule 1 at 5, rule 2 at
  // 10.
  r->program_starts = copy_of<uint32_t>({0, 5, 10});
  r->program_length = 13;
  // A term appears as 1000 plus its index. Rule 0 reads as operator 1, two children, terms 0 and
  // 1, END. Rule 1 has operator 5, distance 5, one child, term 2, END. Rule 2 has operator 3, term
  // 3, END.
  r->program_words = copy_of<uint32_t>({1, 2, 1000, 1001, END, 5, 5, 1, 1002, END, 3, 1003, END});
  // Lengths leave out the closing END, so 4 + 4 + 2 plus three END words gives the 13 of
  // program_length.
  r->program_lengths = copy_of<uint32_t>({4, 4, 2});
  r->position_flags = copy_of<uint8_t>({1, 1, 0});
  r->only_or_flags = copy_of<uint8_t>({0, 0, 0});
  r->weight_count = 2;
  r->node_weights = copy_of<float>({0.5f, 2.0f});
  r->weight_types = copy_of<uint32_t>({1, 1});
  // Only rule 0 has node weights, starting at index 0 of node_weights.
  r->weight_starts = copy_of<uint32_t>({0, ABSENT, ABSENT});
  r->level_count = 2;
  // Rule 1 uses rule 0 and so sits one level above it. level_count is the highest level plus one,
  // here 2.
  r->macro_levels = copy_of<uint32_t>({0, 1, 0});
  r->macro_sets = copy_of<uint32_t>({1, ABSENT, ABSENT});
  r->dependency_starts = copy_of<uint32_t>({0, 1, 3});
  r->dependency_length = 4;
  // Rule 0 starts at 0 and finds END at once, rule 1 starts at 1 and lists rule 0, rule 2 starts
  // at 3 and is empty. A rule with no dependencies still needs its own END.
  r->dependency_lists = copy_of<uint32_t>({END, 0, END, END});
  r->term_metadata = copy_of<uint32_t>({7, ABSENT, ABSENT, ABSENT});
  r->term_marks = copy_of<uint8_t>({1, 1, 0, 1});
  r->term_has_text = copy_of<uint8_t>({1, 0, 0, 0});
  r->term_text_offsets = copy_of<uint32_t>({0, ABSENT, ABSENT, ABSENT});
  // The length counts the terminating zero byte of the single text, which term 0 refers to by
  // offset 0.
  r->metadata_text_length = 5;
  r->metadata_texts = (char*)copy_of<char>({'m', 'e', 't', 'a', 0});
  r->rule_trailers = copy_of<uint32_t>({ABSENT, 3, ABSENT});
  uint32_t slots = get_slot_count_mcat_fields(r->fields);
  // Zeroed so that slots without a term matcher stay null; only slot 0 gets one.
  r->matchers = (mcat_matcher**)alloc_zeroed_mem(slots * sizeof(mcat_matcher*));
  mcat_matcher* m = (mcat_matcher*)alloc_zeroed_mem(sizeof(mcat_matcher));
  m->count = 1;
  m->tokenizer = word_tokenizer();
  m->tokenizer->ref_count++;
  r->matchers[0] = m;
  r->uses_sentences = 1;
  r->sentence_splitter = build_from_config_str_sentence_tkzo(".", nullptr);
  r->sentence_splitter->ref_count = 1;
  r->threshold = 0.25f;
  r->default_mode = 3;
  r->concepts_link = make_link("PERSON", 1);
  r->ruxo_link = make_link("Company", 0);
  r->link_set_start_count = 1;
  r->link_set_starts = copy_of<uint32_t>({0});
  r->link_set_item_count = 3;
  // A link item may be ABSENT as well as an action-set number, so both kinds are present here.
  r->link_set_items = copy_of<uint32_t>({0, ABSENT, END});
  r->u_numbers = new_hash_long(11);
  r->u_numbers->refcount = 1;
  set_hash_long(r->u_numbers, 2, 44);
  r->u_number_count = 1;
  set_verbose_huf_hash_string(0);
  // The replacement matcher is built from a file, which is why this builder needs a scratch
  // directory.
  std::string path = dir.write("replace", "acme,ACME Corp\n");
  classifier* c = scan_info_in_filename_for_string(path.c_str(), '/', ',', 1);
  r->replacement = new_clmatcher(word_tokenizer(), c, nullptr);
  return r;
}

// Returns whatever reached the stream even when the writer fails, so a test can check that a
// refused write left nothing behind. Pass ok to learn the writer's result; without it a failure is
// not reported.
std::vector<uint8_t> bytes_of(mcatrules* r, int32_t* ok = nullptr) {
  FILE* f = tmpfile();
  int32_t done = write_mcatrules(f, r);
  if (ok) *ok = done;
  std::vector<uint8_t> bytes = stream_contents(f);
  close_file_cookies(f);
  return bytes;
}

// Gives the reader's result as it is, null for input it refuses. The caller frees the set.
mcatrules* read_of(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  mcatrules* r = read_mcatrules(f);
  close_file_cookies(f);
  return r;
}

// Byte offset of the first run of words in bytes (sub-objects leave words unaligned), or -1.
long find_words(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& words) {
  std::vector<uint8_t> needle = le_words(words);
  // Adding to i instead of subtracting from the size avoids unsigned wraparound: with 4 bytes and
  // a 12-byte needle the loop does not run and the result is -1.
  for (size_t i = 0; i + needle.size() <= bytes.size(); i++)
    if (memcmp(bytes.data() + i, needle.data(), needle.size()) == 0) return (long)i;
  return -1;
}

// Sets word k of the run found at byte offset at.
void set_word(std::vector<uint8_t>& bytes, long at, size_t k, uint32_t w) {
  // Writes the low byte first, so 1004 (0x3ec) becomes ec 03 00 00. Nothing is bounds-checked:
  // check that find_words did not return -1 before passing its result as at.
  for (int b = 0; b < 4; b++) bytes[at + 4 * k + b] = (uint8_t)(w >> (8 * b));
}

}  // namespace

TEST(McatRules, NewAndReleaseThroughTheEntryTable) {
  capture_errors errors;
  auto create = slot_fn<mcatrules* (*)()>(712);
  auto release = slot_fn<void (*)(mcatrules*, int32_t)>(788);
  mcatrules* r = create();
  ASSERT_NE(r, nullptr);
  // A level count of 1 is also what a set without macros stores, and mode 2 is what layouts too
  // old to hold a mode give back.
  EXPECT_EQ(r->level_count, 1u);
  EXPECT_EQ(r->default_mode, 2u);
  EXPECT_EQ(r->rule_count, 0u);
  EXPECT_EQ(r->fields, nullptr);
  EXPECT_EQ(r->matchers, nullptr);
  r->refcount = 1;
  r->owner = 5;
  release(r, 6);  // another owner: nothing (the leak checker would see the record otherwise freed twice)
  EXPECT_EQ(r->refcount, 1u);
  // The owner now matches and the count is 1, so this call lets go of the record and r must not be
  // used afterwards.
  release(r, 5);
  EXPECT_TRUE(errors.empty());
}

TEST(McatRules, Orderings) {
  int32_t a = -3, b = 4;
  EXPECT_EQ(compare_ints_mcatrules(&a, &b), -1);
  EXPECT_EQ(compare_ints_mcatrules(&b, &a), 1);
  EXPECT_EQ(compare_ints_mcatrules(&a, &a), 0);
  struct triple {
    uint32_t rule;
    float score;
    uint32_t rank;
  } low{1, 0.5f, 0}, high{0, 2.0f, 0};
  // A negative result sorts first, so the triple scoring 2.0 comes ahead of the one scoring 0.5.
  EXPECT_EQ(compare_scored_triples_mcatrules(&high, &low), -1);
  EXPECT_EQ(compare_scored_triples_mcatrules(&low, &high), 1);
  // With equal first words the second decides, compared as unsigned. Read as signed, 0x80000000
  // would be negative and p would wrongly come before q.
  uint32_t p[2] = {1, 0x80000000u}, q[2] = {1, 2}, s[2] = {0, 9};
  EXPECT_EQ(compare_pairs_mcatrules(&q, &p), -1);
  EXPECT_EQ(compare_pairs_mcatrules(&p, &s), 1);
  EXPECT_EQ(compare_pairs_mcatrules(&q, &q), 0);
}

TEST(McatRulesStored, EveryLayoutOfTheDateTableReadsBackAndRewritesIdentically) {
  capture_errors errors;
  scratch_dir dir;
  // Pairs a date with the layout it must select. Date 0 means the newest layout, not the oldest.
  // Several rows sit on both sides of a switch: 20080918 gives 14 and 20080919 gives 15, 20060628
  // gives 8 and 20060629 gives 9.
  struct row {
    int32_t date;
    uint32_t layout;
  } rows[] = {{0, 18},        {20141230, 18}, {20120329, 17}, {20090313, 16}, {20080919, 15},
              {20080918, 14}, {20080703, 14}, {20080610, 13}, {20080221, 12}, {20080220, 11},
              {20070927, 11}, {20061009, 10}, {20060629, 9},  {20060628, 8},  {20031204, 8},
              {20031124, 7},  {20021104, 6},  {20021103, 5}};
  for (bool group : {false, true}) {
    mcatrules* r = sample_set(dir, group);
    for (const row& w : rows) {
      SCOPED_TRACE(testing::Message() << "date " << w.date << (group ? " with group" : ""));
      // Lives for one pass of the loop, so the write, the read, the slot count and the rewrite all
      // see this row's date.
      date_scope date(w.date);
      ASSERT_EQ(write_layout_mcatrules(), w.layout);
      int32_t ok = 0;
      std::vector<uint8_t> bytes = bytes_of(r, &ok);
      ASSERT_EQ(ok, 1);
      EXPECT_EQ(le_word_at(bytes, 0), MCATRULES_TYPE);
      EXPECT_EQ(le_word_at(bytes, 1), w.layout);
      mcatrules* back = read_of(bytes);
      // Logged errors are reported before the null check, because a failed ASSERT leaves the test
      // and the reader's reason would be lost.
      for (const auto& e : capture_errors::log()) ADD_FAILURE() << e.first << " " << e.second;
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->rule_count, 3u);
      EXPECT_EQ(back->term_count, 4u);
      EXPECT_EQ(back->program_words[12], END);
      EXPECT_EQ(back->term_rules[3], 2u);
      EXPECT_EQ(back->matchers[0] != nullptr, true);
      EXPECT_EQ(back->level_count, 2u);
      EXPECT_EQ(back->dependency_lists != nullptr, w.layout >= 5);
      EXPECT_EQ(back->paragraph_splitter, nullptr);
      EXPECT_EQ(back->sentence_splitter != nullptr, true);
      // From here on, a member newer than the layout must come back as its default. The sample's
      // 0.25 survives in layout 8 but turns into 0 in layout 7, and its mode 3 turns into 2 below
      // layout 11.
      EXPECT_EQ(back->threshold, w.layout >= 8 ? 0.25f : 0.0f);
      EXPECT_EQ(back->default_mode, w.layout >= 11 ? 3u : 2u);
      EXPECT_EQ(back->concepts_link != nullptr, w.layout >= 13);
      EXPECT_EQ(back->ruxo_link != nullptr, w.layout == 18);
      EXPECT_EQ(back->link_set_items != nullptr, w.layout >= 13);
      EXPECT_EQ(back->u_numbers != nullptr, w.layout >= 14);
      if (back->u_numbers) {
        EXPECT_EQ(find_hash_long(2, back->u_numbers), 44u);
      }
      EXPECT_EQ(back->replacement != nullptr, w.layout >= 17);
      EXPECT_EQ(back->weight_count, w.layout >= 12 ? 2u : 0u);
      // The slot tables cover every slot of the field table in memory.
      EXPECT_EQ(get_slot_count_mcat_fields(back->fields), group && w.date && w.date < 20061115 ? 1u : 2u);
      uint32_t stored_slots = (group && (w.layout <= 9 || (w.date && w.date < 20061115))) ? 1 : 2;
      if (get_slot_count_mcat_fields(back->fields) == 2) {
        // Slot 1 keeps its absent set only if the file held that slot and the layout has the
        // table. Without the group, 20021103 (layout 5) gives ABSENT and 20021104 (layout 6) gives
        // 1.
        EXPECT_EQ(back->field_absent_sets[1], stored_slots == 2 && w.layout >= 6 ? 1u : ABSENT);
      }
      // Comparing the whole output catches losses in members that have no check of their own
      // above. It also requires the defaults filled in by the reader to be written back as the
      // same words.
      EXPECT_EQ(bytes_of(back), bytes);
      free_mcatrules(back, 0);
    }
    free_mcatrules(r, 0);
  }
  for (const auto& e : capture_errors::log()) ADD_FAILURE() << e.first << " " << e.second;
}

TEST(McatRulesStored, OptionalTermTablesFollowTheLayout) {
  capture_errors errors;
  scratch_dir dir;
  mcatrules* r = sample_set(dir, false);
  {
    date_scope date(20080918);  // layout 14: concept flags without a presence word, no in-rule indexes
    std::vector<uint8_t> bytes = bytes_of(r);
    mcatrules* back = read_of(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->term_in_rule, nullptr);
    ASSERT_NE(back->term_concept_flags, nullptr);
    EXPECT_EQ(back->term_concept_flags[2], 1u);
    // E, the active flags and the rules, then the concept flags at once.
    long e = find_words(bytes, {4, 1, 1, 1, 1, 0, 0, 1, 2});
    ASSERT_GE(e, 0);
    // Finding the longer run at the same offset shows that the concept flags 0, 0, 1, 0 follow the
    // term rules directly, with no presence word between them.
    EXPECT_EQ(find_words(bytes, {4, 1, 1, 1, 1, 0, 0, 1, 2, 0, 0, 1, 0, 3}), e);
    free_mcatrules(back, 0);
  }
  {
    date_scope date(20100101);  // layout 16: both flagged
    std::vector<uint8_t> bytes = bytes_of(r);
    // The run is the term rules, a presence word 1, the in-rule indexes 0, 1, 0, 0, another 1,
    // then the concept flags 0, 0, 1, 0. The order of the two tables is part of the format.
    EXPECT_GE(find_words(bytes, {0, 0, 1, 2, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 3}), 0);
    mcatrules* back = read_of(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->term_in_rule, nullptr);
    EXPECT_EQ(back->term_in_rule[1], 1u);
    EXPECT_NE(back->term_concept_flags, nullptr);
    free_mcatrules(back, 0);
  }
  // Without the tables, the layouts that always hold them get zero words.
  free_mem(r->term_in_rule);
  free_mem(r->term_concept_flags);
  // Null tells the writer that the tables are absent, and it keeps the final free_mcatrules from
  // releasing them a second time.
  r->term_in_rule = r->term_concept_flags = nullptr;
  {
    date_scope date(20090101);  // layout 15
    mcatrules* back = read_of(bytes_of(r));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->term_in_rule, nullptr);
    ASSERT_NE(back->term_concept_flags, nullptr);
    // Layout 15 cannot say that a table is absent, so null tables go in and tables of zeros come
    // out.
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(back->term_in_rule[i] + back->term_concept_flags[i], 0u);
    free_mcatrules(back, 0);
  }
  {
    date_scope date(20100101);  // flagged absent
    mcatrules* back = read_of(bytes_of(r));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->term_in_rule, nullptr);
    EXPECT_EQ(back->term_concept_flags, nullptr);
    free_mcatrules(back, 0);
  }
  free_mcatrules(r, 0);
  for (const auto& e : capture_errors::log()) ADD_FAILURE() << e.first << " " << e.second;
}

TEST(McatRulesStored, OlderLayoutsReadWithDefaults) {
  capture_errors errors;
  scratch_dir dir;
  mcatrules* r = sample_set(dir, false);
  {
    date_scope date(20030101);  // layout 6: no metadata
    mcatrules* back = read_of(bytes_of(r));
    ASSERT_NE(back, nullptr);
    // The sample holds different values, such as metadata 7 on term 0, mark 0 on term 2 and
    // trailer 3 on rule 1, so what is seen here can only be the reader's defaults.
    for (uint32_t i = 0; i < 4; i++) {
      EXPECT_EQ(back->term_metadata[i], ABSENT);
      EXPECT_EQ(back->term_marks[i], 1);
      EXPECT_EQ(back->term_has_text[i], 0);
      EXPECT_EQ(back->term_text_offsets[i], ABSENT);
    }
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(back->rule_trailers[i], ABSENT);
    EXPECT_EQ(back->metadata_text_length, 0u);
    free_mcatrules(back, 0);
  }
  {
    // Layout 17 has no ruxo-link word: the link action sets follow the concept link.
    date_scope date(20130101);
    std::vector<uint8_t> bytes = bytes_of(r);
    mcatrules* back = read_of(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ruxo_link, nullptr);
    EXPECT_EQ(back->link_set_start_count, 1u);
    free_mcatrules(back, 0);
    // The ruxo tag must not occur at any byte offset: a reader of layout 17 would take it for the
    // start of the link action sets.
    EXPECT_LT(find_words(bytes, {MCAT_RUXO_MATCHER_TAG}), 0);
  }
  // Without macros the level count is the only word of the macro item.
  free_mem(r->macro_levels);
  free_mem(r->macro_sets);
  free_mem(r->dependency_starts);
  free_mem(r->dependency_lists);
  // All four tables go together, along with the list length, because they describe the same
  // macros.
  r->macro_levels = r->macro_sets = r->dependency_starts = r->dependency_lists = nullptr;
  r->dependency_length = 0;
  std::vector<uint8_t> with_macros;
  {
    date_scope date(0);
    // Matches the count that new_mcatrules sets, so the record looks like one that never had
    // macros.
    r->level_count = 1;
    std::vector<uint8_t> bytes = bytes_of(r);
    // 2.0 as the last node weight, types, weight starts, then the level count 1 and the matcher tag.
    EXPECT_GE(find_words(bytes, {0x40000000u, 1, 1, 0, ABSENT, ABSENT, 1, MCAT_MATCHER_TAG}), 0);
    mcatrules* back = read_of(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->level_count, 1u);
    EXPECT_EQ(back->macro_levels, nullptr);
    EXPECT_EQ(back->dependency_lists, nullptr);
    free_mcatrules(back, 0);
  }
  free_mcatrules(r, 0);
  for (const auto& e : capture_errors::log()) ADD_FAILURE() << e.first << " " << e.second;
}

TEST(McatRulesStored, WriterWithoutLinkObjectsKeepsTheLayout) {
  capture_errors errors;
  scratch_dir dir;
  mcatrules* r = sample_set(dir, false);
  auto compact = [&]() {
    FILE* f = tmpfile();
    // EXPECT is needed here, since googletest's ASSERT macros return without a value and cannot be
    // used in a lambda that returns bytes.
    EXPECT_EQ(write_mcatrules_without_link_objects(f, r), 1);
    std::vector<uint8_t> bytes = stream_contents(f);
    close_file_cookies(f);
    return bytes;
  };
  for (int32_t d : {0, 20130101, 20050101, 20030101, 20020101}) {
    SCOPED_TRACE(d);
    date_scope date(d);
    std::vector<uint8_t> bytes = compact();
    EXPECT_EQ(le_word_at(bytes, 1), write_layout_mcatrules());
    mcatrules* back = read_of(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rule_count, 3u);
    // The link itself is still stored from layout 13 on, so a reader needs no special case for
    // files from this writer.
    EXPECT_EQ(back->concepts_link != nullptr, write_layout_mcatrules() >= 13);
    if (back->concepts_link) {
      EXPECT_EQ(back->concepts_link->extractor, nullptr);
    }
    free_mcatrules(back, 0);
  }
  free_mcatrules(r, 0);
  // A term matcher that cannot be written in the date's matcher layout stops both writers before any byte.
  r = sample_set(dir, false);
  free_tokenizer_o(r->matchers[0]->tokenizer, 0);
  r->matchers[0]->tokenizer = nullptr;
  {
    date_scope date(20050101);
    // Starts at 1 so that the 0 checked below must have come from the writer.
    int32_t ok = 1;
    EXPECT_TRUE(bytes_of(r, &ok).empty());
    EXPECT_EQ(ok, 0);
    ASSERT_FALSE(errors.empty());
    // The 7 is the term matcher's own layout number. The rule set's layout is 8 at 20031204 and at
    // 20060628, on either side of this date.
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Term matcher without tokenizer cannot be written in layout 7.")));
  }
  free_mcatrules(r, 0);
  // Nor is a tokenizer with no stored form written, in a term matcher or a link:
  // it would write nothing and the reader would take what follows for it.
  for (bool in_link : {false, true}) {
    SCOPED_TRACE(in_link);
    // Drops the messages of earlier passes so that errors[0] belongs to this one.
    errors.clear();
    r = sample_set(dir, false);
    // Holding the address of the member lets the same swap work on the matcher or on the link.
    tokenizer_o** held = in_link ? &r->concepts_link->tokenizer : &r->matchers[0]->tokenizer;
    free_tokenizer_o(*held, 0);
    *held = wrap_tag_strip_tokenizer_o(new_tag_strip_kind(0));
    ASSERT_NE(*held, nullptr);
    (*held)->ref_count++;
    date_scope date(0);
    int32_t ok = 1;
    EXPECT_TRUE(bytes_of(r, &ok).empty());
    EXPECT_EQ(ok, 0);
    // For the link only the refusal and the empty output are checked, not a message.
    if (!in_link) {
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Term matcher with a tokenizer that has no stored form "
                                                          "cannot be written.")));
    }
    free_mcatrules(r, 0);
  }
}

TEST(McatRulesStored, LoadThroughTheEntryTable) {
  capture_errors errors;
  scratch_dir dir;
  mcatrules* r = sample_set(dir, false);
  auto write = slot_fn<int32_t (*)(FILE*, mcatrules*)>(802);
  auto read = slot_fn<mcatrules* (*)(FILE*)>(777);
  auto load = slot_fn<mcatrules* (*)(const char*)>(758);
  std::string path = dir.file("rules.bin");
  FILE* f = fopen(path.c_str(), "wb");
  // A file carries two words ahead of the record, 1 and the type. The record then repeats the type
  // as its own first word, so the type appears twice in a row.
  write_uint32_stream(f, 1);
  write_uint32_stream(f, MCATRULES_TYPE);
  ASSERT_EQ(write(f, r), 1);
  close_file_cookies(f);
  mcatrules* loaded = load(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->rule_count, 3u);
  EXPECT_EQ(find_name_mcat_fields(loaded->fields, "b"), 1u);
  free_mcatrules(loaded, 0);
  // A header of another type, and a missing file.
  std::vector<uint8_t> bytes = bytes_of(r);
  // Puts another type in the file header and leaves the record behind it intact, so the refusal
  // must come from the header check.
  std::vector<uint8_t> other = le_words({1, 39872});
  other.insert(other.end(), bytes.begin(), bytes.end());
  std::string other_path = dir.file("other.bin");
  FILE* g = fopen(other_path.c_str(), "wb");
  fwrite(other.data(), 1, other.size(), g);
  fclose(g);
  EXPECT_EQ(load(other_path.c_str()), nullptr);
  EXPECT_EQ(load(dir.file("missing.bin").c_str()), nullptr);
  // The plain read function takes a record without the two file header words, unlike load.
  FILE* s = stream_with(bytes);
  mcatrules* direct = read(s);
  close_file_cookies(s);
  ASSERT_NE(direct, nullptr);
  free_mcatrules(direct, 0);
  free_mcatrules(r, 0);
  // Each refusal names its file.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, other_path + ": incorrect file type"));
  EXPECT_EQ(errors[1], std::make_pair(0u, dir.file("missing.bin") + ": cannot open file"));
}

TEST(McatRulesStored, MalformedBodiesGiveNone) {
  capture_errors errors;
  scratch_dir dir;
  mcatrules* r = sample_set(dir, false);
  // No date is set here, yet the patches below look for layout 18. The test therefore depends on
  // the starting date selecting the newest layout and on earlier scopes having restored it.
  std::vector<uint8_t> good = bytes_of(r);
  free_mcatrules(r, 0);
  // The unaltered bytes must be readable, or the refusals below would prove nothing.
  mcatrules* fixture = read_of(good);
  ASSERT_NE(fixture, nullptr);
  free_mcatrules(fixture, 0);
  // Cut at every word.
  for (size_t n = 0; n + 4 <= good.size(); n += 4) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    mcatrules* back = read_of(cut);
    EXPECT_EQ(back, nullptr) << "cut at " << n << " of " << good.size();
    // Does nothing useful when the cut is refused; it releases the set if the reader wrongly
    // accepts it.
    free_mcatrules(back, 0);
  }
  // One damaged word. For "term word 1000 + E" the run is 1, 2, 1000, 1001, END, and word 3
  // changes from 1001 to 1004, naming term 4 when only 0 to 3 exist. Many values are the first one
  // out of range, such as rule 3 of three or level 2 of two, so an off-by-one check in the reader
  // would show.
  struct patch {
    const char* what;
    // Must be long enough that its first occurrence is the intended place, as only the first match
    // is patched.
    std::vector<uint32_t> find;  // the run whose word at 'at' becomes 'value'
    size_t at;
    uint32_t value;
  } patches[] = {
      {"wrong type", {MCATRULES_TYPE, 18}, 0, 39872},
      {"layout 19", {MCATRULES_TYPE, 18}, 1, 19},
      {"layout 0", {MCATRULES_TYPE, 18}, 1, 0},
      {"term count past the end", {4, 1, 1, 1, 1, 0, 0, 1, 2}, 0, 0x3fffffffu},
      {"program length past the end", {13, 1, 2, 1000, 1001}, 0, 0x7fffffffu},
      {"action-set count past the end", {2, 0, 2, 5, 0, END}, 0, 0x10000000u},
      {"term word 1000 + E", {1, 2, 1000, 1001, END}, 3, 1004},
      {"child count past its program", {1, 2, 1000, 1001, END}, 1, 3},
      {"unknown operator", {3, 1003, END}, 0, 21},
      {"program not ended", {3, 1003, END}, 2, 7},
      {"program start past the words", {0, 5, 10, 13}, 2, 12},
      {"rule-term rule = R", {4, 1, 1, 1, 1, 0, 0, 1, 2}, 8, 3},
      {"action-set item = E", {0, END, 1, 2, END}, 3, 4},
      {"action sets not ended", {0, END, 1, 2, END}, 4, 1},
      {"action-set start past the items", {2, 0, 2, 5}, 2, 5},
      {"field set = action-set count", {0, ABSENT, ABSENT, 1, 2}, 3, 2},
      {"macro level = level count", {2, 0, 1, 0, 1, ABSENT, ABSENT}, 2, 2},
      {"macro set past the sets", {2, 0, 1, 0, 1, ABSENT, ABSENT}, 4, 7},
      {"dependency start past the lists", {0, 1, 3, 4, END, 0, END, END}, 2, 4},
      {"dependency on rule R", {0, 1, 3, 4, END, 0, END, END}, 5, 3},
      {"text offset past the texts", {0, ABSENT, ABSENT, ABSENT, 5}, 0, 5},
      {"link item past the sets", {1, 0, 3, 0, ABSENT, END}, 3, 9},
      {"bad presence word", {4, 1, 1, 1, 1, 0, 0, 1, 2, 1}, 9, 2},
  };
  for (const patch& p : patches) {
    SCOPED_TRACE(p.what);
    // Starts from a fresh copy, so each refusal is due to a single change.
    std::vector<uint8_t> bad = good;
    long at = find_words(bad, p.find);
    // Stops if the run is gone, for example after a change to the sample; a -1 would make set_word
    // write outside the buffer.
    ASSERT_GE(at, 0);
    set_word(bad, at, p.at, p.value);
    mcatrules* back = read_of(bad);
    EXPECT_EQ(back, nullptr);
    free_mcatrules(back, 0);
  }
}

TEST(McatRulesStored, AWeightedCategorizerTravelsWithTheRuleSet) {
  capture_errors errors;
  scratch_dir dir;
  wcat_test::files f;
  for (int32_t date : {0, 20090313, 20061009}) {
    SCOPED_TRACE(testing::Message() << "date " << date);
    // Built anew for each date because the set, with its categorizer, is released at the end of
    // the pass.
    mcatrules* r = sample_set(dir, false);
    r->weighted = f.build();
    ASSERT_NE(r->weighted, nullptr);
    date_scope scope(date);
    mcatrules* back = read_of(bytes_of(r));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->weighted, nullptr);
    EXPECT_EQ(back->weighted->category_count, 3u);
    // The compact layouts store the dictionaries without their tokenizers.
    EXPECT_EQ(back->weighted->folded->tokenizer == nullptr, write_layout_mcatrules() >= 17);
    // The cased dictionary depends on the date itself: present for 0 and 20090313, missing for
    // 20061009.
    EXPECT_EQ(back->weighted->cased != nullptr, date == 0 || date >= 20061207);
    free_mcatrules(back, 0);
    free_mcatrules(r, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(McatRulesStored, AWeightedCategorizerMarkedPresentButNotStoredFailsTheRead) {
  capture_errors errors;
  scratch_dir dir;
  mcatrules* r = sample_set(dir, false);
  std::vector<uint8_t> bytes = bytes_of(r);
  free_mcatrules(r, 0);
  // The weighted-categorizer presence word sits after the threshold 0.25.
  long at = find_words(bytes, {0x3e800000u, 0, 3});
  ASSERT_GE(at, 0);
  // Word 1 of the run is the presence word. Turning it from 0 to 1 promises a categorizer that the
  // following bytes do not contain, and the whole read must then fail, not return a set without
  // one.
  set_word(bytes, at, 1, 1);
  // What follows the presence word is no weighted categorizer's type tag.
  EXPECT_EQ(read_of(bytes), nullptr);
}
