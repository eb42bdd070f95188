/*
 * Tests the li rule set in memory, in its stored form and through the numbered entry slots.
 * filled_rules builds a small set by hand and stored_rules adds the remaining parts to it; the
 * tests then query it, write it, read it back and compare. Compatibility dates choose the layout
 * that is written, and the malformed cases patch or cut the bytes of a good set. Parts are made
 * under key 0, so a set needs owner 0 again at its last release.
 */
#include "rules/rule_sets/li.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>

#include <string>

#include "li_trigset_kit.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/hash/hash_long.h"
#include "containers/static_hash/static_hash_long.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "test_support.h"
#include "tokens.h"

namespace {

// The block comes from alloc_mem because the rule set it is stored in takes it over and free_li
// releases it. It holds exactly the listed words, with no terminator added.
uint32_t* words_of(std::initializer_list<uint32_t> w) {
  uint32_t* p = (uint32_t*)alloc_mem(w.size() * 4);
  memcpy(p, w.begin(), w.size() * 4);
  return p;
}

// Copies by count, so NULs inside the block are kept and several strings can lie back to back. The
// callers pass sizeof a literal, which counts the closing NUL as well.
char* bytes_of(const char* b, uint32_t n) {
  char* p = (char*)alloc_mem(n);
  memcpy(p, b, n);
  return p;
}

// The hash is only a stepping stone: the static table is built from it and stays usable after the
// hash is freed. The caller owns the table.
static_hash_long* map_of(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
  hash_long* h = new_hash_long(7);
  for (auto& p : pairs) set_hash_long(h, p.first, p.second);
  static_hash_long* t = new_static_hash_long(h);
  free_hash_long(h);
  return t;
}

// A rule set with an alphabet a b c d, full paths, predicates, classifier
// concepts, field names, a concept id map and two trigger-set levels.
li* filled_rules() {
  li* r = new_li();
  hash_string* names = new_hash_string(16, 0);
  enable_ids_hash_string(names);
  r->alphabet = new_alph_o_hash_string(names);  // the alphabet now holds the table
  // Added in this order, a, b, c and d get the labels 0 to 3, which the number tables below refer
  // to.
  for (const char* n : {"a", "b", "c", "d"}) add_alph_o(r->alphabet, n);
  // d -> entry 0: a b c; a -> entry 1: a.
  r->nb_fullpaths = 2;
  r->nb_fullpath_items = 6;
  // QB_ABSENT closes each path, so the second one starts at word 4. For "d", label 3 leads to
  // entry 0, start 0 and labels 0, 1, 2, which read "a/b/c".
  r->fullpath_items = words_of({0, 1, 2, QB_ABSENT, 0, QB_ABSENT});
  r->fullpath_starts = words_of({0, 4});
  r->fullpath_index = map_of({{3, 0}, {0, 1}});
  static const char preds[] = "p(x, y)\0q()";
  r->nb_predicates = 2;
  // "p(x, y)" takes 7 bytes and its NUL one more, so "q()" starts at 8. The block is 12 bytes with
  // the closing NUL.
  r->predicate_offsets = words_of({0, 8});
  r->predicate_bytes = bytes_of(preds, sizeof preds);
  r->predicate_byte_count = sizeof preds;
  r->nb_classifier_concepts = 2;
  // These are alphabet labels, so index 0 names "c" and index 1 names "b".
  r->classifier_concepts = words_of({2, 1});
  static const char fields[] = "title\0body";
  r->nb_field_names = 2;
  // "title" and its NUL fill bytes 0 to 5, which puts "body" at 6 in a block of 11 bytes.
  r->field_name_offsets = words_of({0, 6});
  r->field_name_bytes = bytes_of(fields, sizeof fields);
  r->field_name_byte_count = sizeof fields;
  r->concept_map = map_of({{1, 3}});
  r->nb_levels = 2;
  r->levels = (li_trigset**)alloc_zeroed_mem(2 * sizeof(li_trigset*));
  // Level 0 stays null from the zeroed block, so the stored-form tests also cover a gap in the
  // levels.
  r->levels[1] = trigset_of_sequences({{2, 4, 100, 5, 1, 3}});
  r->removal = trigset_of_sequences({{27, 1, 21}});
  return r;
}

}  // namespace

// An empty set must still answer: the tokenizer search ends in null with no classifier to look
// into, and free_li under key 0 matches the owner a new set starts with.
TEST(Li, NewRuleSetIsEmpty) {
  li* r = new_li();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, 0u);
  EXPECT_EQ(r->ref_count, 0u);
  EXPECT_EQ(r->default_fields, QB_ABSENT);
  EXPECT_EQ(r->ignore_fields, QB_ABSENT);
  EXPECT_EQ(get_nb_predicates_li(r), 0u);
  EXPECT_EQ(find_tokenizer_li(r), nullptr);
  free_li(r, 0);
}

// Failed lookups differ by accessor: a full path that cannot be found is an empty string, while an
// index past the end gives null. Neither counts as an error, as the empty error list at the end
// checks.
TEST(Li, Accessors) {
  capture_errors errors;
  li* r = filled_rules();
  d_string_holder out;
  EXPECT_STREQ(get_fullpath_li(out.s, "d", r), "a/b/c");
  EXPECT_STREQ(get_fullpath_li(out.s, "a", r), "a");
  EXPECT_STREQ(get_fullpath_li(out.s, "zz", r), "");  // unknown name
  EXPECT_STREQ(get_fullpath_li(out.s, "b", r), "");   // no entry
  EXPECT_STREQ(get_fullpath_li(out.s, nullptr, r), "");

  EXPECT_EQ(get_nb_predicates_li(r), 2u);
  // A signature can be had without an output buffer. A classifier concept name cannot: with a null
  // buffer it comes back null, even for a good index.
  EXPECT_STREQ(get_predicate_signature_li(nullptr, 0, r), "p(x, y)");
  EXPECT_STREQ(get_predicate_signature_li(out.s, 1, r), "q()");
  EXPECT_EQ(out.text(), "q()");
  EXPECT_EQ(get_predicate_signature_li(out.s, 2, r), nullptr);

  EXPECT_EQ(get_nb_classifier_concepts_li(r), 2u);
  EXPECT_STREQ(get_classifier_concept_name_li(out.s, 0, r), "c");
  EXPECT_STREQ(get_classifier_concept_name_li(out.s, 1, r), "b");
  EXPECT_EQ(get_classifier_concept_name_li(out.s, 2, r), nullptr);
  EXPECT_EQ(get_classifier_concept_name_li(nullptr, 0, r), nullptr);

  EXPECT_STREQ(get_field_string_li(1, r), "body");
  EXPECT_EQ(get_field_string_li(2, r), nullptr);
  EXPECT_EQ(map_concept_id_li(1, r), 3u);
  // An id that the concept map does not list maps to itself.
  EXPECT_EQ(map_concept_id_li(2, r), 2u);

  EXPECT_EQ(get_nb_predicates_li(nullptr), 0u);
  EXPECT_EQ(get_nb_classifier_concepts_li(nullptr), 0u);
  EXPECT_TRUE(errors.empty());
  free_li(r, 0);
}

TEST(Li, ReleaseFollowsOwnerAndCount) {
  li* r = filled_rules();
  r->owner = 5;
  r->ref_count = 3;
  free_li(r, 6);  // a foreign key leaves it intact
  EXPECT_EQ(r->ref_count, 3u);
  d_string_holder out;
  EXPECT_STREQ(get_fullpath_li(out.s, "d", r), "a/b/c");
  // The matching key gives up one holder only, so the count goes from 3 to 2 and the set stays
  // alive.
  free_li(r, 5);
  EXPECT_EQ(r->ref_count, 2u);
  // The shared parts are released under the rule set's key; these were made
  // under key 0, so the last release is made under 0 too.
  r->owner = 0;
  r->ref_count = 0;
  free_li(r, 0);  // everything released (ASan checks for leaks)
}

// ---- stored form

#include "rules/rule_classifier/li_classifier_test_util.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "containers/static_hash/static_hash_string.h"
#include "rules/script_program/pli_program.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "entry_fixture.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// filled_rules with one listed classifier, debug names, exceptions, enabled
// concepts and token-type exports: everything a layout may carry.
li* stored_rules() {
  li* r = filled_rules();
  r->nb_classifiers = 1;
  r->classifiers = (li_classifier**)alloc_zeroed_mem(sizeof(li_classifier*));
  r->classifiers[0] = li_classifier_test::sample();
  d_strings* names = new_d_strings(2);
  append_d_strings(names, "rule one");
  append_d_strings(names, "rule two");
  // The static table is made from names, which is freed just after, so the rule set does not hold
  // the growable list.
  r->debug_names = new_static_d_strings(2, names);
  r->nb_debug_names = 2;
  free_d_strings(names, 0);
  r->nb_exceptions = 2;
  r->exceptions = (li_trigset**)alloc_zeroed_mem(2 * sizeof(li_trigset*));
  // The second exception slot stays null. Loading must still give a count of 2, so empty slots
  // have to be stored too.
  r->exceptions[0] = trigset_of_sequences({{2, 59, 7, 60, 3}});
  r->enabled = new_hash_long(7);
  set_hash_long(r->enabled, 3, 1);
  r->nb_enabled = 1;
  r->export_concepts = new_int_array(1);
  set_int_array(r->export_concepts, 0, 2);
  r->export_types = new_int_array(1);
  set_int_array(r->export_types, 0, 9);
  r->nb_exports = 1;
  r->tokenization_mode = 1;
  // Three stored programs (empty ones) with their names and index.
  d_strings* pnames = new_d_strings(3);
  hash_string* pindex = new_hash_string(7, 0);
  r->nb_programs = 3;
  r->programs = (pli_program**)alloc_zeroed_mem(3 * sizeof(pli_program*));
  for (uint32_t i = 0; i < 3; i++) {
    std::string name = "prog" + std::to_string(i);
    append_d_strings(pnames, name.c_str());
    set_hash_string(pindex, name.c_str(), i);
    pli_program* p = (pli_program*)alloc_zeroed_mem(sizeof(pli_program));
    // The sizes 7, 14 and 21 differ, so a program that comes back in the wrong slot shows: the
    // layout test expects 21 at index 2.
    p->code_size = 7 * (i + 1);
    p->code = (uint32_t*)alloc_zeroed_mem(4 * p->code_size);
    p->instructions = (uint32_t*)alloc_zeroed_mem(4 * (i + 1));
    p->classes = (pli_classes*)alloc_zeroed_mem(sizeof(pli_classes));
    hash_string* none = new_hash_string(3, 0);
    // Each program gets a class index even though it has no classes; it is built from an empty
    // hash.
    p->classes->class_index = new_static_hash_string(none);
    free_hash_string(none);
    r->programs[i] = p;
  }
  r->program_names = new_static_d_strings(3, pnames);
  // The index maps each name to its position in programs, so names, programs and index have to be
  // filled in the same order.
  r->program_index = new_static_hash_string(pindex);
  free_d_strings(pnames, 0);
  free_hash_string(pindex);
  return r;
}

// Returns at most n words from the start of the file, in the machine's byte order. A shorter file
// gives fewer words, and leftover bytes that do not fill a word are ignored.
std::vector<uint32_t> file_words(const std::string& path, size_t n) {
  std::string b = file_text(path);
  std::vector<uint32_t> w;
  for (size_t i = 0; i + 4 <= b.size() && w.size() < n; i += 4) {
    uint32_t x = 0;
    memcpy(&x, b.data() + i, 4);
    w.push_back(x);
  }
  return w;
}

// Sets the compatibility date for one scope. The destructor also runs when an ASSERT leaves the
// test early, so a date cannot leak into later tests. It goes back to 0, not to the earlier date,
// so scopes must not be nested.
struct compat_date {
  explicit compat_date(int32_t d) { set_compatibility_date(d); }
  ~compat_date() { set_compatibility_date(0); }
};

}  // namespace

// Each round saves the full set at one date, loads it, checks which parts that layout carries, and
// saves the loaded set again.
TEST(LiStored, LayoutsByDate) {
  capture_errors errors;
  scratch_dir dir;
  li* r = stored_rules();
  // One row for each layout from 15 down to 3. Date 0 means no compatibility date and gives the
  // newest.
  const struct {
    int32_t date;
    uint32_t layout;
  } dates[] = {{0, 15},        {20120405, 14}, {20120329, 13}, {20120312, 12}, {20120206, 11},
               {20111016, 10}, {20110706, 9},  {20110309, 8},  {20101014, 7},  {20101001, 6},
               {20100916, 5},  {20100609, 4},  {20090310, 3}};
  for (const auto& d : dates) {
    SCOPED_TRACE(d.date);
    std::string path = dir.path + "/r.li";
    {
      // The date covers only the save. Loading happens with the date back at 0, so the reader must
      // take the layout from the file.
      compat_date date(d.date);
      ASSERT_EQ(save_li(path.c_str(), r), 1);
    }
    // The layout is the fourth word; the three words before it are the same in all the layouts.
    EXPECT_EQ(file_words(path, 4), (std::vector<uint32_t>{1, 2093840, 2093840, d.layout}));
    li* back = load_li(path.c_str());
    ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
    const uint32_t L = d.layout;
    // The listed classifier is the main one before layout 12.
    if (L >= 12) {
      EXPECT_EQ(back->main_classifier, nullptr);
      EXPECT_EQ(back->nb_classifiers, 1u);
    } else {
      EXPECT_NE(back->main_classifier, nullptr);
      EXPECT_EQ(back->nb_classifiers, 0u);
    }
    ASSERT_NE(back->alphabet, nullptr);
    {
      // Another holder that takes the alphabet and gives it back leaves it to
      // the rule set, in every layout.
      EXPECT_EQ(back->alphabet->refcount, 1u);
      add_ref_alph_o(back->alphabet);
      release_alph_o(back->alphabet, back->alphabet->owner);
      EXPECT_EQ(back->alphabet->refcount, 1u);
    }
    ASSERT_EQ(back->nb_levels, 2u);
    EXPECT_EQ(back->levels[0], nullptr);
    ASSERT_NE(back->levels[1], nullptr);
    // A result of 0 or more shows that the sequence put into the level is still accepted after
    // loading.
    EXPECT_GE(walk_li_trigset(back->levels[1], {2, 4, 100, 5, 1, 3}), 0);
    ASSERT_NE(back->removal, nullptr);
    EXPECT_EQ(back->nb_enabled, 1u);
    EXPECT_EQ(back->nb_exports, 1u);
    EXPECT_EQ(back->tokenization_mode, 1u);
    d_string_holder out;
    // Parts that a layout cannot carry come back empty instead of failing the load. At layout 7,
    // for example, the path of "d" is "" and there are no predicates, since these need layouts 9
    // and 8, but field 1 is still "body", which needs only 6.
    EXPECT_STREQ(get_fullpath_li(out.s, "d", back), L >= 9 ? "a/b/c" : "");
    EXPECT_EQ(get_nb_predicates_li(back), L >= 8 ? 2u : 0u);
    if (L >= 8) {
      EXPECT_STREQ(get_predicate_signature_li(nullptr, 0, back), "p(x, y)");
    }
    EXPECT_EQ(get_nb_classifier_concepts_li(back), L >= 8 ? 2u : 0u);
    if (L >= 6) {
      EXPECT_STREQ(get_field_string_li(1, back), "body");
    }
    else EXPECT_EQ(get_field_string_li(1, back), nullptr);
    EXPECT_EQ(back->nb_debug_names, L >= 10 ? 2u : 0u);
    EXPECT_EQ(back->nb_exceptions, L >= 13 ? 2u : 0u);
    // Only layout 15 stores the concept map; without it, id 1 maps to itself.
    EXPECT_EQ(map_concept_id_li(1, back), L == 15 ? 3u : 1u);
    ASSERT_EQ(back->nb_programs, 3u);
    EXPECT_EQ(back->programs[2]->code_size, 21u);

    // Written again at the same date, the file is the same.
    std::string again = dir.path + "/again.li";
    {
      compat_date date(d.date);
      ASSERT_EQ(save_li(again.c_str(), back), 1);
    }
    // Below layout 12 the loaded set holds its classifier as the main one, while the first save
    // took it from the list. Equal files show that the writer handles both places alike.
    EXPECT_EQ(file_text(again), file_text(path));
    free_li(back, 0);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  free_li(r, 0);
}

// The rule set's tokenizer is stored after its marker as the kind word and
// body, where the reader takes it from, in the oldest and newest layouts.
TEST(LiStored, TokenizerComesBack) {
  capture_errors errors;
  scratch_dir dir;
  auto charset = slot_fn<tokenizer_o* (*)(const char*)>(1535);
  li* r = stored_rules();
  r->tokenizer = charset("[a-z]");
  // The rule set counts as a holder of the tokenizer, in addition to whatever the slot's function
  // set up.
  r->tokenizer->ref_count++;
  // Date 0 writes layout 15 and 20090310 writes layout 3.
  for (int32_t date : {0, 20090310}) {
    SCOPED_TRACE(date);
    const std::string path = dir.file("t.li");
    {
      compat_date d(date);
      ASSERT_EQ(save_li(path.c_str(), r), 1);
    }
    li* back = load_li(path.c_str());
    ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
    ASSERT_NE(back->tokenizer, nullptr);
    // The digit is outside [a-z] and so separates two tokens. This shows that the character set
    // came back, not just some tokenizer.
    EXPECT_EQ(token_texts(back->tokenizer, "ab1cd"), (std::vector<std::string>{"ab", "cd"}));
    free_li(back, 0);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  free_li(r, 0);
}

TEST(LiStored, OldLayoutsNeedOneClassifier) {
  capture_errors errors;
  scratch_dir dir;
  li* r = filled_rules();  // no classifier at all
  std::string path = dir.path + "/none.li";
  {
    // This date selects layout 11, which has no way to say that there is no classifier.
    compat_date date(20120206);
    EXPECT_EQ(save_li(path.c_str(), r), 0);
  }
  // The refused save must not leave a partly written file behind.
  EXPECT_TRUE(file_text(path).empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].second.find("Unable to write rule set: layout 11 needs one classifier"), std::string::npos);
  // Cleared so that the last check speaks only for the second save and the load.
  errors.clear();
  // The date scope has ended, so this save uses the newest layout.
  EXPECT_EQ(save_li(path.c_str(), r), 1);  // layout 15 carries none
  li* back = load_li(path.c_str());
  ASSERT_NE(back, nullptr);
  free_li(back, 0);
  EXPECT_TRUE(errors.empty());
  free_li(r, 0);
}

// ---- through the entry table

#include "counting_hooks.h"
#include "entry_fixture.h"

namespace {

// The current position is taken as the length, so call this right after writing, with the stream
// at its end. An empty stream gives an empty vector without a read.
std::vector<uint8_t> stream_bytes_of(FILE* f) {
  long n = ftell(f);
  rewind(f);
  std::vector<uint8_t> b((size_t)n);
  if (n) {
    EXPECT_EQ(fread(b.data(), 1, b.size(), f), b.size());
  }
  return b;
}

}  // namespace

// Repeats the main accessor, save, load and release checks through function pointers fetched by
// slot number. Number and signature belong together: a pointer called with the wrong type is
// undefined behavior.
TEST(LiEntry, SlotsAnswerAsHostsCallThem) {
  capture_errors errors;
  auto new_rules = slot_fn<li* (*)()>(2071);
  auto release = slot_fn<void (*)(li*, uint32_t)>(2192);
  auto save = slot_fn<int32_t (*)(const char*, li*)>(2176);
  auto load = slot_fn<li* (*)(const char*)>(2179);
  auto write_file = slot_fn<void (*)(FILE*, li*)>(2169);
  auto read = slot_fn<li* (*)(FILE*)>(2184);
  auto fullpath = slot_fn<const char* (*)(d_string*, const char*, li*)>(2147);
  auto nb_concepts = slot_fn<uint32_t (*)(li*)>(2186);
  auto concept_name = slot_fn<const char* (*)(d_string*, uint32_t, li*)>(2140);
  auto nb_predicates = slot_fn<uint32_t (*)(li*)>(2187);
  auto signature = slot_fn<const char* (*)(d_string*, uint32_t, li*)>(2155);
  auto htagger_of = slot_fn<void* (*)(li*)>(2185);
  auto second_sentence = slot_fn<void* (*)(li*)>(2188);

  li* made = new_rules();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->default_fields, QB_ABSENT);
  release(made, 0);

  li* r = stored_rules();
  scratch_dir dir;
  std::string path = dir.path + "/e.li";
  ASSERT_EQ(save(path.c_str(), r), 1);
  li* back = load(path.c_str());
  ASSERT_NE(back, nullptr);
  d_string_holder out;
  EXPECT_STREQ(fullpath(out.s, "d", back), "a/b/c");
  EXPECT_STREQ(fullpath(out.s, "nothing", back), "");
  EXPECT_EQ(nb_concepts(back), 2u);
  EXPECT_STREQ(concept_name(out.s, 1, back), "b");
  EXPECT_EQ(concept_name(out.s, 2, back), nullptr);
  EXPECT_EQ(nb_predicates(back), 2u);
  EXPECT_STREQ(signature(out.s, 1, back), "q()");
  EXPECT_EQ(signature(out.s, 2, back), nullptr);
  // The sample classifier has neither tagger nor paragraph tokenizer.
  EXPECT_EQ(htagger_of(back), back->classifiers[0]->htagger);
  EXPECT_EQ(second_sentence(back), back->classifiers[0]->paragraph_tokenizer);
  // This refusal is expected; the error it leaves is the single one checked at the end.
  EXPECT_EQ(load((dir.path + "/missing.li").c_str()), nullptr);

  // Written to an open stream and read from one.
  FILE* f = tmpfile();
  write_file(f, back);
  std::vector<uint8_t> bytes = stream_bytes_of(f);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), file_text(path));
  // The file form starts with the words 1 and 2093840 before the rule set proper. The reader wants
  // the second 2093840, at byte 8, so the first two words are skipped.
  fseek(f, 8, SEEK_SET);
  li* again = read(f);
  fclose(f);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->nb_levels, 2u);

  // A foreign owner key leaves the rule set intact; count 3 becomes 2.
  again->owner = 4;
  again->ref_count = 3;
  release(again, 5);
  EXPECT_EQ(again->ref_count, 3u);
  release(again, 4);
  EXPECT_EQ(again->ref_count, 2u);
  // Owner and count go back to 0 so that the next release, under key 0, is the last one.
  again->owner = 0;
  again->ref_count = 0;
  release(again, 0);
  release(back, 0);
  free_li(r, 0);
  // The missing file is the one refusal, and it names the file.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, dir.path + "/missing.li: cannot open file"));
}

// Writes a small valid set, then damages copies of its bytes. Each damaged copy must be refused
// with an error, with nothing left allocated and without a huge allocation on the way.
TEST(LiEntry, MalformedRuleSets) {
  auto read = slot_fn<li* (*)(FILE*)>(2184);
  li* r = new_li();
  r->nb_levels = 1;
  r->levels = (li_trigset**)alloc_zeroed_mem(sizeof(li_trigset*));
  r->levels[0] = trigset_of_sequences({{5}});
  r->classifiers = (li_classifier**)alloc_zeroed_mem(sizeof(li_classifier*));
  r->classifiers[0] = li_classifier_test::sample();
  r->nb_classifiers = 1;
  FILE* f = tmpfile();
  write_li(f, r);
  std::vector<uint8_t> good = stream_bytes_of(f);
  fclose(f);
  free_li(r, 0);

  // The level's trigger set: marker then tag, the last two such words in the file.
  size_t set_at = 0;
  for (size_t i = 0; i + 8 <= good.size(); i++)
    if (le_words({LI_TRIGSET_TAG, LI_TRIGSET_TAG}) == std::vector<uint8_t>(good.begin() + i, good.begin() + i + 8))
      set_at = i + 4;
  ASSERT_NE(set_at, 0u);
  // The marker lies 4 bytes before the tag and the level count 4 bytes before the marker.
  const size_t level_count_at = set_at - 8;
  // The sum is 46 bytes past the tag. It follows the stored form of a one-step trigger set, so a
  // change to that form or to the sequence {5} means working it out again.
  const size_t first_target_at = set_at + 12 + 8 + 8 + 2 + 8 + 4 + 4;
  // Each call starts from a fresh copy of the good bytes, so one case's damage never reaches
  // another.
  auto patched = [&](size_t byte, uint32_t value) {
    std::vector<uint8_t> b = good;
    std::vector<uint8_t> w = le_words({value});
    memcpy(b.data() + byte, w.data(), 4);
    return b;
  };
  struct bad {
    std::string what;
    std::vector<uint8_t> bytes;
    const char* message;  // or null: a part's reader reports
  };
  std::vector<bad> cases = {
      {"layout 16", patched(4, 16), "Unknown version"},
      {"layout 0", patched(4, 0), "Unknown version"},
      {"other first word", patched(0, 2093841), "Incorrect file type"},
      {"target not below n", patched(first_target_at, 2), "Incorrect file type"},
      {"level count 2^31", patched(level_count_at, 0x80000000u), "Incorrect file type"},
  };
  // Up to byte 64 the cuts fall on word borders; from there steps of 37 give 64, 101, 138 and so
  // on, so that many cuts fall inside a word.
  for (size_t cut = 0; cut < good.size(); cut += cut < 64 ? 4 : 37)
    cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut), nullptr});
  for (const bad& c : cases) {
    capture_errors errors;
    FILE* g = tmpfile();
    if (!c.bytes.empty()) fwrite(c.bytes.data(), 1, c.bytes.size(), g);
    rewind(g);
    {
      counting_hooks_scope hooks;
      EXPECT_EQ(read(g), nullptr) << c.what;
      // A refused read has to give back what it had already built. The limit on the next line,
      // 16777216 bytes, catches a reader that allocates from a damaged count before checking it.
      EXPECT_EQ(counting_hooks::live, 0) << c.what;
      EXPECT_LT(counting_hooks::largest, 1u << 24) << c.what;
    }
    release_file_cookies(g);
    fclose(g);
    ASSERT_FALSE(errors.empty()) << c.what;
    if (c.message) {
      bool found = false;
      // The text may be in a later error, since the reader of an inner part can report before the
      // outer one does.
      for (size_t i = 0; i < errors.size(); i++) found |= errors[i].second.find(c.message) != std::string::npos;
      EXPECT_TRUE(found) << c.what << ": " << errors[0].second;
    }
  }
}

TEST(Li, ClassifierLookupsPreferTheMainOne) {
  capture_errors errors;
  li* r = new_li();
  EXPECT_EQ(find_sentence_tokenizer_li(r), nullptr);
  EXPECT_EQ(get_case_insensitive_suffix_li(r), nullptr);
  r->nb_classifiers = 2;
  r->classifiers = (li_classifier**)alloc_zeroed_mem(2 * sizeof(li_classifier*));
  r->classifiers[0] = li_classifier_test::sample();       // neither case folding nor sentences
  r->classifiers[1] = li_classifier_test::full_sample();  // concept 7 folded, suffix "_I"
  // The first classifier has no sentence tokenizer, so the search has to move on to the second.
  EXPECT_EQ(find_sentence_tokenizer_li(r), r->classifiers[1]->sentence_tokenizer);
  EXPECT_STREQ(get_case_insensitive_suffix_li(r), "_I");
  EXPECT_EQ(is_case_insensitive_concept_li(r, 7), 1u);
  EXPECT_EQ(is_case_insensitive_concept_li(r, 6), 0u);
  EXPECT_EQ(count_case_insensitive_concepts_li(r), 1u);
  // A main classifier comes first; the second one counts too.
  r->main_classifier = li_classifier_test::full_sample();
  r->second_classifier = li_classifier_test::full_sample();
  EXPECT_EQ(find_sentence_tokenizer_li(r), r->main_classifier->sentence_tokenizer);
  // One each from the listed full sample, the main classifier and the second one. Concept 7 is the
  // same in all three, so the count goes by classifier and not by distinct concept.
  EXPECT_EQ(count_case_insensitive_concepts_li(r), 3u);
  EXPECT_EQ(count_case_insensitive_concepts_li(nullptr), 0u);
  EXPECT_TRUE(errors.empty());
  free_li(r, 0);
}

// A field name may start at the last byte (the closing NUL: an empty name)
// but not at the byte count, which is past the block.
TEST(LiEntry, StringOffsetsStopBeforeTheByteCount) {
  auto read = slot_fn<li* (*)(FILE*)>(2184);
  li* r = filled_rules();
  FILE* f = tmpfile();
  write_li(f, r);
  std::vector<uint8_t> good = stream_bytes_of(f);
  fclose(f);
  free_li(r, 0);
  // Count 2, offsets 0 and 6, then the 11 bytes of "title\0body\0".
  const std::vector<uint8_t> names = le_words({2, 0, 6, 11});
  // The pattern cannot be at the very start, so 0 means not found here too.
  size_t at = 0;
  for (size_t i = 0; i + names.size() <= good.size() && !at; i++)
    if (std::equal(names.begin(), names.end(), good.begin() + i)) at = i;
  ASSERT_NE(at, 0u);
  struct row {
    uint32_t offset;
    bool read;
  };
  for (const row& c : {row{10, true}, row{11, false}}) {
    std::vector<uint8_t> b = good;
    std::vector<uint8_t> w = le_words({c.offset});
    // The count is at at + 0 and the offsets 0 and 6 at at + 4 and at + 8, so this replaces the
    // offset of "body".
    memcpy(b.data() + at + 8, w.data(), 4);
    capture_errors errors;
    FILE* g = tmpfile();
    fwrite(b.data(), 1, b.size(), g);
    rewind(g);
    li* back = read(g);
    release_file_cookies(g);
    fclose(g);
    EXPECT_EQ(back != nullptr, c.read) << c.offset;
    if (back) free_li(back, 0);
    if (!c.read) {
      ASSERT_FALSE(errors.empty()) << c.offset;
      EXPECT_NE(errors[0].second.find("Incorrect file type"), std::string::npos) << c.offset;
    }
  }
}

// A trigger set read with its rule set can be held by someone else: released
// by the rule set, it lives on until its second holder lets it go.
TEST(LiEntry, ATriggerSetOutlivesTheRuleSetThatReadIt) {
  capture_errors errors;
  li* r = filled_rules();
  FILE* f = tmpfile();
  write_li(f, r);
  // write_li leaves out the two leading words of the file form, so reading starts at byte 0 here.
  rewind(f);
  li* back = slot_fn<li* (*)(FILE*)>(2184)(f);
  release_file_cookies(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->nb_levels, 2u);
  li_trigset* held = back->levels[1];
  ASSERT_NE(held, nullptr);
  // Stands for the second holder; without it free_li below would release the set for good.
  held->ref_count++;
  free_li(back, 0);
  // Still whole: it writes what the original level writes.
  FILE* a = tmpfile();
  FILE* b = tmpfile();
  // The loaded rule set is gone by now, so the held set is compared with the one in r, from which
  // it was written.
  write_li_trigset(a, r->levels[1]);
  write_li_trigset(b, held);
  EXPECT_EQ(stream_bytes_of(a), stream_bytes_of(b));
  fclose(a);
  fclose(b);
  // Drops the last reference, under the same key 0 that the loaded set was released with.
  free_li_trigset(held, 0);
  free_li(r, 0);
  EXPECT_TRUE(errors.empty());
}
