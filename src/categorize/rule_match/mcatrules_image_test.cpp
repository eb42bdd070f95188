// Rule sets and term matchers rebuilt over memory images laid out by hand.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "mcatrules_layout.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/static_tables/static_d_strings.h"
#include "categorize/rule_match/mcat_fields.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_test_util.h"
#include "categorize/rule_match/mcatrules.h"
#include "extract/extraction_data/qx_data_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

// Checks that a rule set rebuilt from a memory image behaves like the set the image was made from.
// A sample set is laid out in one buffer, its bytes are copied to a second, and the first is
// overwritten, so that a pointer left unmoved reads garbage instead of the right answer by luck.
// Good copies of a set are asked the same questions as the original and then released, after which
// the image must be unchanged. The failure cases damage one thing in the image, or shorten its
// range, and expect null.
struct li;
// An incomplete type is enough for these two, as the tests only cast pointers to them.
struct wcat;

namespace {

using rules_image::ABSENT;

// The class-list matches of text: (start, end, information) per match.
std::vector<std::string> matches(clmatcher* m, const char* text) {
  int_array* pairs = new_int_array(8);
  int_array* offsets = new_int_array(8);
  d_string_holder out;
  // n is the number of matches. offsets holds two entries for each, the start at 2 * i and the end
  // at 2 * i + 1; pairs is not read here.
  uint32_t n = match_clmatcher(pairs, offsets, out.s, text, 1, m);
  std::vector<std::string> found;
  // The information texts lie one after another, each ended by a NUL, so info steps over one text
  // and its NUL per match. Start 4, end 13 and the text NYC would give "4-13:NYC".
  const char* info = out.s->buf;
  for (uint32_t i = 0; i < n; i++) {
    found.push_back(std::to_string(get_int_array(offsets, 2 * i)) + "-" +
                    std::to_string(get_int_array(offsets, 2 * i + 1)) + ":" + info);
    info += strlen(info) + 1;
  }
  free_array(pairs);
  free_array(offsets);
  return found;
}

// What a categorizer asks of a set's lookups, answered the same way by any copy.
struct answers {
  uint32_t a, b, qmac, empty;
  std::string name_1, tag_2;
  uint32_t person, company, u2, u1, u9;
  std::vector<uint32_t> program;
  std::vector<std::string> terms, replaced;
  std::vector<std::string> sentences;
  // The defaulted comparison covers every member, so a question added to the struct is compared
  // without further code.
  bool operator==(const answers&) const = default;
};

// Reads through both links, the first term matcher and other parts without null tests, so r must
// have them, as the sample sets do.
answers ask(mcatrules* r) {
  answers x;
  x.a = find_name_mcat_fields(r->fields, "a");
  x.b = find_name_mcat_fields(r->fields, "b");
  x.qmac = find_name_mcat_fields(r->fields, "qmac");
  x.empty = find_name_mcat_fields(r->fields, "");
  const char* name = get_field_name_mcat_fields(1, r->fields);
  // A missing name becomes a text, because a std::string must not be built from null. A copy that
  // lost a name then shows up as a difference.
  x.name_1 = name ? name : "(none)";
  const char* tag = get_static_d_strings(2, r->fields->marker_tags);
  x.tag_2 = tag ? tag : "(none)";
  x.person = find_hash_string("PERSON", r->concepts_link->names);
  x.company = find_hash_string("Company", r->ruxo_link->names);
  x.u2 = find_hash_long(2, r->u_numbers);
  x.u1 = find_hash_long(1, r->u_numbers);
  x.u9 = find_hash_long(9, r->u_numbers);
  // The words are copied out, so the answers stay usable after the set is freed.
  x.program.assign(r->program_words, r->program_words + r->program_length);
  x.terms = matches(r->matchers[0]->clmatcher_1, "the big apple pie");
  x.replaced = matches(r->replacement, "apple pie");
  int_array* spans = new_int_array(8);
  uint32_t n = sentence_spans_sentence_tkzo(spans, r->sentence_splitter, "one. two three. four");
  // Each span is a start and an end, hence 2 * n numbers.
  for (uint32_t i = 0; i < 2 * n; i++) x.sentences.push_back(std::to_string(get_int_array(spans, i)));
  free_array(spans);
  return x;
}

// A sample set, its image as written at one address, and the same bytes mapped at another.
struct fixture {
  scratch_dir dir;
  mcatrules* original;
  // Vectors of 64-bit words give both buffers the 8-byte alignment that the checked rebuild
  // demands of records. 16384 words are 131072 bytes.
  std::vector<uint64_t> written, mapped;
  size_t size = 0;
  uint8_t* base = nullptr;
  image_move move{};

  fixture() : written(16384), mapped(16384) {
    original = rules_image::sample_set(dir.write("terms", "big/apple,NYC\npie,PIE\n").c_str());
    size = rules_image::lay_out_rules(original, (uint8_t*)written.data(), written.size() * 8);
    base = (uint8_t*)mapped.data();
    memcpy(base, written.data(), size);
    // The bytes keep their places relative to each other, so the distance between the two buffers'
    // starts holds for each recorded pointer.
    move = image_move_between(written.data(), base);
    // Nothing may be read where the image was written.
    memset(written.data(), 0xEE, written.size() * 8);
  }
  // The original is released with key 0, while the rebuilt copies take -1.
  ~fixture() { free_mcatrules(original, 0); }
  mcatrules* image() const { return (mcatrules*)base; }
  // The range ends with the image and not with the buffer, so the first byte past the image
  // already counts as outside.
  image_range range() const { return image_range{base, base + size}; }
  // The recorded pointer as it lies in the mapping.
  template <class T>
  T* at(T* recorded) const {
    // Pointers inside the image still name the overwritten buffer, so reaching a nested record
    // takes one such step per pointer.
    return (T*)offset_pointer(recorded, move.magnitude, move.direction);
  }
};

bool inside(const void* p, const fixture& f) { return p >= (const void*)f.base && p < (const void*)(f.base + f.size); }

}  // namespace

TEST(McatRulesImage, RebuiltCopyAnswersAsTheOriginal) {
  capture_errors errors;
  fixture f;
  answers expected = ask(f.original);
  // A few answers are pinned by value, so that two sets failing all lookups alike could not pass
  // as equal.
  EXPECT_EQ(expected.b, 1u);
  EXPECT_EQ(expected.person, 0u);
  EXPECT_EQ(expected.u2, 44u);
  ASSERT_EQ(expected.terms.size(), 2u);
  EXPECT_FALSE(expected.sentences.empty());
  // Taken before the first rebuild, for the comparison after the last release.
  std::vector<uint64_t> untouched = f.mapped;

  for (plmr* region : {(plmr*)nullptr, new_plmr(4096)}) {
    SCOPED_TRACE(region ? "caller's region" : "own region");
    mcatrules* r = offset_pointers_in_range_mcatrules(f.image(), f.move, region, f.range());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, -1);
    EXPECT_EQ(r->fields->owner, -1);
    EXPECT_EQ(r->u_numbers->owner, -1);
    EXPECT_EQ(r->concepts_link->owner, (uint32_t)-1);
    EXPECT_EQ(r->matchers[0]->owner, (uint32_t)-1);
    // A slot that is empty in the original stays null in the copy and is no failure.
    EXPECT_EQ(r->matchers[1], nullptr);
    // The blocks stay in the mapping; the records the lookups follow are the copy's own.
    EXPECT_TRUE(inside(r->program_words, f));
    EXPECT_TRUE(inside(r->metadata_texts, f));
    EXPECT_FALSE(inside(r->fields, f));
    EXPECT_FALSE(inside(r->fields->names, f));
    EXPECT_FALSE(inside(r->concepts_link->names, f));
    EXPECT_FALSE(inside(r->u_numbers, f));
    EXPECT_EQ(ask(r), expected);
    EXPECT_EQ(r->fields->marker_count, 3u);
    free_mcatrules(r, 0);  // another key: nothing
    free_mcatrules(r, -1);
    // The region goes after the set, because the set's record lies in it.
    if (region) free_plmr(region);
  }
  // The slot form relocates without a range.
  mcatrules* r = offset_pointers_mcatrules_with_plmr(f.image(), f.move.magnitude, f.move.direction, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ask(r), expected);
  free_mcatrules(r, -1);
  // Releasing the copies left every byte of the image as it was.
  EXPECT_EQ(f.mapped, untouched);
  // A good image must rebuild without a single report, so each captured one fails the test.
  for (const auto& e : capture_errors::log()) ADD_FAILURE() << e.first << " " << e.second;
}

// A concept link's concept set travels in the image: the rule set's link and
// its term matcher's link name one set, rebuilt once, which answers as the
// set the rules were built with and goes with the copy.
TEST(McatRulesImage, ConceptLinkRebuildsItsConceptSet) {
  capture_errors errors;
  scratch_dir dir;
  mcatrules* original = rules_image::sample_set_with_concepts(dir.write("terms", "big/apple,NYC\npie,PIE\n").c_str());
  concepts* set = original->concepts_link->extractor;
  // 65536 words each, four times the fixture's buffers, as this image also carries a concept set.
  std::vector<uint64_t> written(1 << 16), mapped(1 << 16);
  size_t size = rules_image::lay_out_rules(original, (uint8_t*)written.data(), written.size() * 8);
  uint8_t* base = (uint8_t*)mapped.data();
  memcpy(base, written.data(), size);
  image_move move = image_move_between(written.data(), base);
  memset(written.data(), 0xEE, written.size() * 8);
  const std::vector<uint64_t> untouched = mapped;
  answers expected = ask(original);

  for (int kind = 0; kind < 3; kind++) {
    SCOPED_TRACE(kind == 0 ? "own region" : kind == 1 ? "caller's region" : "unchecked");
    // Only the second round has a caller's region. The third passes no range either, so nothing is
    // compared with the mapping.
    plmr* region = kind == 1 ? new_plmr(4096) : nullptr;
    mcatrules* r = kind == 2 ? offset_pointers_mcatrules_with_plmr((mcatrules*)base, move.magnitude, move.direction,
                                                                    nullptr)
                             : offset_pointers_in_range_mcatrules((const mcatrules*)base, move, region,
                                                                  image_range{base, base + size});
    ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[errors.size() - 1].second);
    concepts* copy = r->concepts_link->extractor;
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(r->matchers[0]->concepts_matcher, nullptr);
    EXPECT_EQ(r->matchers[0]->concepts_matcher->extractor, copy);
    EXPECT_EQ(copy->owner, -1);
    EXPECT_FALSE((uint8_t*)copy >= base && (uint8_t*)copy < base + size);
    ASSERT_EQ(copy->nb_concepts, set->nb_concepts);
    for (uint32_t i = 0; i < set->nb_concepts; i++) {
      EXPECT_EQ(concepts_test::leaf_name(copy, i), concepts_test::leaf_name(set, i));
      EXPECT_EQ(concepts_test::full_name(copy, i), concepts_test::full_name(set, i));
    }
    EXPECT_EQ(find_static_hash_string("Top/A/B", copy->name_index), 1u);
    ASSERT_NE(copy->extraction, nullptr);
    EXPECT_EQ(qx_test::leaf_names(copy->extraction), qx_test::leaf_names(set->extraction));
    EXPECT_STREQ(get_static_d_strings(0, copy->attributes[CONCEPTS_ATTR_AUTHOR]), "ann");
    EXPECT_EQ(ask(r), expected);
    free_mcatrules(r, -1);
    if (region) free_plmr(region);
  }
  EXPECT_EQ(mapped, untouched);
  for (const auto& e : capture_errors::log()) ADD_FAILURE() << e.first << " " << e.second;
  // The loop compares each copy with the set reached through the original, so the original is
  // released last.
  free_mcatrules(original, 0);
}

TEST(McatRulesImage, TermMatcherRebuildsOnItsOwn) {
  capture_errors errors;
  fixture f;
  // Two steps are needed: the slot array is found by a recorded address, and its first slot holds
  // another.
  mcat_matcher** slots = f.at(f.image()->matchers);
  mcat_matcher* image = f.at(slots[0]);
  mcat_matcher* m = offset_pointers_in_range_mcat_matcher(image, f.move, nullptr, f.range());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->owner, (uint32_t)-1);
  ASSERT_NE(m->tokenizer, nullptr);
  EXPECT_EQ(matches(m->clmatcher_1, "the big apple pie"),
            matches(f.original->matchers[0]->clmatcher_1, "the big apple pie"));
  free_mcat_matcher(m, -1);
  m = offset_pointers_mcat_matcher_with_plmr(image, f.move.magnitude, f.move.direction, nullptr);
  ASSERT_NE(m, nullptr);
  free_mcat_matcher(m, -1);
  // A pointer past the mapping gives none.
  image->clmatcher_1 = (clmatcher*)((uint8_t*)image->clmatcher_1 + (1 << 20));
  EXPECT_EQ(offset_pointers_in_range_mcat_matcher(image, f.move, nullptr, f.range()), nullptr);
}

TEST(McatRulesImage, WhatLeavesTheMappingOrDoesNotHoldGivesNone) {
  capture_errors errors;
  fixture f;
  const std::vector<uint64_t> good = f.mapped;
  // 1 << 20 bytes are eight times the 131072-byte buffer, so a recorded pointer shifted this far
  // lands outside the range.
  auto far = [](auto* p) { return (decltype(p))((uint8_t*)p + (1 << 20)); };
  // Two bytes keep the pointer within the mapping but break the 4-byte alignment of the words
  // behind it.
  auto off = [](auto* p) { return (decltype(p))((uint8_t*)p + 2); };
  struct row {
    const char* what;
    std::function<void(mcatrules*)> spoil;
    size_t cut;  // bytes taken off the mapping's end
    const char* message;  // the report expected last, when one is
  } rows[] = {
      {"the mapping ends inside the record", [](mcatrules*) {}, f.size - 200, nullptr},
      {"the mapping ends inside the last part", [](mcatrules*) {}, 8, nullptr},
      {"program words past the mapping", [&](mcatrules* i) { i->program_words = far(i->program_words); }, 0, nullptr},
      {"program words off their alignment", [&](mcatrules* i) { i->program_words = off(i->program_words); }, 0,
       nullptr},
      {"more program words than mapped", [](mcatrules* i) { i->program_length = 1 << 20; }, 0, nullptr},
      {"term rules missing", [](mcatrules* i) { i->term_rules = nullptr; }, 0, nullptr},
      {"field table past the mapping", [&](mcatrules* i) { i->fields = far(i->fields); }, 0, nullptr},
      {"field name table past the mapping", [&](mcatrules* i) { f.at(i->fields)->names = far(f.at(i->fields)->names); },
       0, "Incorrect file type"},
      {"field name offset past the names",
       [&](mcatrules* i) { f.at(f.at(f.at(i->fields)->name_offsets)->items)[1] = 99; }, 0, nullptr},
      {"marker tags past the mapping",
       [&](mcatrules* i) { f.at(i->fields)->marker_tags = far(f.at(i->fields)->marker_tags); }, 0, nullptr},
      {"term matcher past the mapping", [&](mcatrules* i) { f.at(i->matchers)[0] = far(f.at(i->matchers)[0]); }, 0,
       nullptr},
      {"link names past the mapping",
       [&](mcatrules* i) { f.at(i->concepts_link)->names = far(f.at(i->concepts_link)->names); }, 0,
       "Incorrect file type"},
      {"link without its names", [&](mcatrules* i) { f.at(i->concepts_link)->names = nullptr; }, 0, nullptr},
      {"link map off its alignment", [&](mcatrules* i) { f.at(i->ruxo_link)->map = off(f.at(i->ruxo_link)->map); }, 0,
       nullptr},
      {"concept link's set past the mapping",
       [&](mcatrules* i) { f.at(i->concepts_link)->extractor = far((concepts*)i); }, 0, "Incorrect file type"},
      {"ruxo link carrying a rule set", [&](mcatrules* i) { f.at(i->ruxo_link)->rules = (li*)i; }, 0,
       "operation not available"},
      {"\"_U:\" buckets past the mapping",
       [&](mcatrules* i) { f.at(i->u_numbers)->buckets = far(f.at(i->u_numbers)->buckets); }, 0, "Incorrect file type"},
      {"\"_U:\" count below its entries", [&](mcatrules* i) { f.at(i->u_numbers)->count = 1; }, 0,
       "Incorrect file type"},
      {"sentence splitter past the mapping", [&](mcatrules* i) { i->sentence_splitter = far(i->sentence_splitter); }, 0,
       "Incorrect file type"},
      {"a weighted categorizer that is another record", [](mcatrules* i) { i->weighted = (wcat*)i->ruxo_link; }, 0,
       "Incorrect file type"},
      {"replacement matcher past the mapping", [&](mcatrules* i) { i->replacement = far(i->replacement); }, 0,
       "Incorrect file type."},
      {"term word 1000 + E", [&](mcatrules* i) { f.at(i->program_words)[3] = 1003; }, 0, nullptr},
      {"rule-term rule = R", [&](mcatrules* i) { f.at(i->term_rules)[2] = 2; }, 0, nullptr},
      {"action-set item = E", [&](mcatrules* i) { f.at(i->set_items)[2] = 3; }, 0, nullptr},
      {"metadata texts not ended", [&](mcatrules* i) { f.at(i->metadata_texts)[4] = 'x'; }, 0, nullptr},
  };
  // The last rows but one sit exactly on a bound. The sample has 3 terms, so program word 1003
  // names term 1003 - 1000 = 3, one past the last; set item 3 and rule 2 of 2 are refused for the
  // same reason.
  for (const row& k : rows) {
    SCOPED_TRACE(k.what);
    // The saved bytes have the same size, so the assignment refills the same storage: f.base stays
    // valid and the previous row's damage is undone.
    f.mapped = good;
    k.spoil(f.image());
    // Cleared so that the last report can only come from this row.
    errors.clear();
    // A cut of f.size - 200 leaves a range of 200 bytes, while a cut of 8 loses just the end of
    // the last part.
    image_range range{f.base, f.base + f.size - k.cut};
    EXPECT_EQ(offset_pointers_in_range_mcatrules(f.image(), f.move, nullptr, range), nullptr);
    if (k.message) {
      // Asserted first, because the index size() - 1 needs at least one entry.
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors[errors.size() - 1].second, k.message);
    }
    // In a caller's region a failed rebuild leaves its pieces to the region.
    plmr* region = new_plmr(1024);
    EXPECT_EQ(offset_pointers_in_range_mcatrules(f.image(), f.move, region, range), nullptr);
    free_plmr(region);
  }
  // The undamaged bytes still rebuild, which shows that the failures above came from the damage
  // and not from the fixture.
  f.mapped = good;
  mcatrules* r = offset_pointers_in_range_mcatrules(f.image(), f.move, nullptr, f.range());
  ASSERT_NE(r, nullptr);
  free_mcatrules(r, -1);
}
