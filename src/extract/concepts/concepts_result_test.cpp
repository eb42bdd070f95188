/*
 * Checks how a concepts_result answers questions about its results, using hand-built data instead
 * of a real extraction. Functions are mostly called through slot_fn with a slot number and a
 * signature, and the two must match. A result number goes through r->order to an entry: entries
 * below nb_matches are matches in r->qx, the rest are relations held in the result's own arrays.
 * The add_match and add_relation helpers keep counts and order in step. A capture_errors object in
 * each test collects reports, which tells a plain empty answer from a refused call.
 */
#include "extract/concepts/concepts_result.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_names.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "test_support.h"

namespace {

using new_result_fn = concepts_result* (*)(concepts*);
using free_result_fn = void (*)(concepts_result*, uint32_t);
using names_fn = uint32_t (*)(d_string*, uint32_t, concepts*, concepts_result*);
using string_fn = int32_t (*)(d_string*, uint32_t, concepts_result*);
using span_fn = int32_t (*)(uint32_t*, uint32_t*, uint32_t, concepts_result*);
using attribute_fn = const char* (*)(uint32_t, concepts*, concepts_result*);
using text_fn = void (*)(d_string*, concepts*, concepts_workspace*, concepts_result*);
using args_fn = uint32_t (*)(d_string*, d_string*, d_string*, uint32_t, concepts*, concepts_workspace*,
                             concepts_result*);

// Concepts 0 "Top/A", 1 "Top/A/B", 2 "C" and the relation concept 3 "Likes"
// (arguments A,B), with their extraction names, a name index and an Author table.
struct sample_set {
  concepts* set = new_concepts();
  sample_set() {
    // The names stand back to back, each ended by a zero byte, and the offset tables point at
    // their first bytes. "Top/A" with its zero fills bytes 0 to 5, so its leaf name "A" starts at
    // 6 and "Top/A/B" at 8. A name inserted in the middle shifts the offsets after it, in both
    // tables.
    static const char names[] = "Top/A\0A\0Top/A/B\0B\0C\0Likes";
    qx_data* d = new_qx_data();
    d->nb_patterns = 4;
    d->names_size = sizeof names;
    d->names = (char*)alloc_mem(sizeof names);
    memcpy(d->names, names, sizeof names);
    d->full_name_offsets = (uint32_t*)alloc_mem(4 * sizeof(uint32_t));
    d->leaf_name_offsets = (uint32_t*)alloc_mem(4 * sizeof(uint32_t));
    const uint32_t full[] = {0, 8, 18, 20}, leaf[] = {6, 16, 18, 20};
    memcpy(d->full_name_offsets, full, sizeof full);
    memcpy(d->leaf_name_offsets, leaf, sizeof leaf);
    set->extraction = d;
    set->nb_concepts = 4;
    set->concept_names = new_d_string(64);
    set_bytes_d_string(set->concept_names, names, sizeof names);
    // The length counts the zero bytes between the names as well, 26 in total. Name lookups
    // compare an offset with it, so offset 20 of "Likes" has to lie below it.
    set->concept_names->len = sizeof names;
    set->leaf_offsets = new_int_array(4);
    set->full_offsets = new_int_array(4);
    for (uint32_t i = 0; i < 4; i++) {
      set_int_array(set->leaf_offsets, i, (int32_t)leaf[i]);
      // Concept 3 gets the marker 100000000 for "no full name", although its offset in the
      // extraction data is 20. The names test depends on this to reach the fallback to the leaf
      // name.
      set_int_array(set->full_offsets, i, i < 3 ? (int32_t)full[i] : 100000000);
    }
    // Both spellings lead to the same concept number: "Top/A" and "A" each give 0. "C" is its own
    // full and leaf name, so it is set twice with the same value. The hash is only the source for
    // the static index and is freed once that is built.
    hash_string* index = new_hash_string(11, 0);
    for (uint32_t i = 0; i < 4; i++) {
      set_hash_string(index, names + full[i], i);
      set_hash_string(index, names + leaf[i], i);
    }
    set->name_index = new_static_hash_string(index);
    free_hash_string(index);
    set->relation_index = new_hash_string(11, 0);
    set_hash_string(set->relation_index, "Likes", 0);
    set->relation_texts = new_copy_d_string("A,B");
    d_strings* authors = new_d_strings(4);
    for (const char* a : {"ann", "bob", "", "rel"}) append_d_strings(authors, a);
    set->attributes[CONCEPTS_ATTR_AUTHOR] = new_static_d_strings(4, authors);
    free_d_strings(authors, 0);
  }
  ~sample_set() {
    free_qx_data(set->extraction, 0);
    free_d_string(set->concept_names);
    free_array(set->leaf_offsets);
    free_array(set->full_offsets);
    release_static_hash_string(set->name_index, 0);
    free_hash_string(set->relation_index);
    free_d_string(set->relation_texts);
    free_static_d_strings(set->attributes[CONCEPTS_ATTR_AUTHOR], 0);
    // The members were just released one by one, so their pointers are wiped before free_concepts
    // runs; otherwise it would find them still set and could free them again. The first 8 bytes
    // are left as they are.
    memset((char*)set + 8, 0, sizeof(concepts) - 8);
    free_concepts(set, 0);
  }
};

// Declare a holder after the sample_set it uses: locals are destroyed in reverse order, so the
// result is then freed while its set still exists.
struct result_holder {
  concepts_result* r;
  explicit result_holder(concepts* set) : r(slot_fn<new_result_fn>(126)(set)) {}
  ~result_holder() { slot_fn<free_result_fn>(217)(r, 0); }
};

// Adds a match and makes it result number nb_results.
uint32_t add_match(concepts_result* r, uint32_t start, uint32_t end, uint32_t concept_id, const char* text,
                   const char* analysis = nullptr, const char* info = nullptr) {
  // The same two numbers serve as byte span and word span, so the byte and word position accessors
  // give equal values for a match added here.
  uint32_t e = add_match_qx_results(r->qx, start, end, start, end, concept_id, text, analysis, info);
  r->nb_matches = r->qx->nb_matches;
  set_int_array(r->order, r->nb_results++, (int32_t)e);
  return e;
}

// Adds relation k of concept_id over the byte span and makes it the next result.
void add_relation(concepts_result* r, uint32_t concept_id, uint32_t start, uint32_t end) {
  // The entry number of relation k is nb_matches + k, fixed at the moment of the call. Add the
  // matches first: with one match, relation 0 is stored as entry 1, and a match added later would
  // take that number for itself.
  uint32_t k = r->nb_relations++;
  set_int_array(r->relation_concepts, k, (int32_t)concept_id);
  set_int_array(r->relation_byte_spans, 2 * k, (int32_t)start);
  set_int_array(r->relation_byte_spans, 2 * k + 1, (int32_t)end);
  set_int_array(r->relation_word_spans, 2 * k, 0);
  set_int_array(r->relation_word_spans, 2 * k + 1, 1);
  set_int_array(r->order, r->nb_results++, (int32_t)(r->nb_matches + k));
}

// Reads n zero-terminated strings lying back to back in the buffer, the form in which the name and
// argument calls return several values. The caller must pass a count no larger than what was
// written, since nothing here stops at the end of the string.
std::vector<std::string> split(const d_string* s, uint32_t n) {
  std::vector<std::string> v;
  const char* p = s->buf;
  for (uint32_t i = 0; i < n; i++) {
    v.push_back(p);
    p += strlen(p) + 1;
  }
  return v;
}

std::string text_form(concepts* set, concepts_result* r) {
  d_string_holder out;
  slot_fn<text_fn>(178)(out.s, set, nullptr, r);
  return out.text();
}

}  // namespace

TEST(ConceptsResult, MatchesAndRelationsByResultNumber) {
  capture_errors errors;
  sample_set s;
  result_holder h(s.set);
  concepts_result* r = h.r;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->tagger_results, nullptr);
  set_d_string(r->qx->text, "John likes Mary");
  add_match(r, 0, 3, 0, "John", nullptr, "first");
  // A second concept on the match.
  uint32_t at = (uint32_t)get_int_array(r->qx->concept_index, 0);
  // The match's concept list becomes 0, 2, 100000001. The name calls below answer two names, "A"
  // and "C", so the last value closes the list and is not taken for a concept.
  set_int_array(r->qx->concept_ids, at + 1, 2);
  set_int_array(r->qx->concept_ids, at + 2, 100000001);
  r->qx->concept_ids_used = at + 3;
  // Ends are inclusive: bytes 5 to 14 of "John likes Mary" are "likes Mary". The two relations
  // become entries 1 and 2, which makes three results with the match.
  add_relation(r, 3, 5, 14);
  add_relation(r, 3, 9, 4);  // ends before it starts

  EXPECT_EQ(slot_fn<uint32_t (*)(concepts_result*)>(211)(r), 3u);
  d_string_holder out;
  EXPECT_EQ(slot_fn<names_fn>(173)(out.s, 0, s.set, r), 2u);
  EXPECT_EQ(split(out.s, 2), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(slot_fn<names_fn>(174)(out.s, 0, s.set, r), 2u);
  EXPECT_EQ(split(out.s, 2), (std::vector<std::string>{"Top/A", "C"}));
  // A relation concept without a full name answers its leaf name.
  EXPECT_EQ(slot_fn<names_fn>(173)(out.s, 1, s.set, r), 1u);
  EXPECT_EQ(out.text(), "Likes");
  EXPECT_EQ(slot_fn<names_fn>(174)(out.s, 1, s.set, r), 1u);
  EXPECT_EQ(out.text(), "Likes");

  EXPECT_EQ(slot_fn<string_fn>(176)(out.s, 0, r), 1);
  EXPECT_EQ(out.text(), "John");
  EXPECT_EQ(slot_fn<string_fn>(176)(out.s, 1, r), 1);
  EXPECT_EQ(out.text(), "likes Mary");
  // A span whose end lies before its start gives 0 and an empty string, and it is not reported:
  // the error list is still empty at the end of the test.
  EXPECT_EQ(slot_fn<string_fn>(176)(out.s, 2, r), 0);
  EXPECT_EQ(out.text(), "");

  EXPECT_EQ(slot_fn<string_fn>(175)(out.s, 0, r), 1);
  EXPECT_EQ(out.text(), "first");
  EXPECT_EQ(slot_fn<string_fn>(175)(out.s, 1, r), 1);
  EXPECT_EQ(out.text(), "");
  // An override set by a condition callback wins.
  r->has_info_overrides = 1;
  // The index is looked up by entry and points into info_overrides. Entry 0 gets string 0, while
  // 100000000 means that entry 1 has no override.
  set_int_array(r->info_override_index, 0, 0);
  set_int_array(r->info_override_index, 1, 100000000);
  append_d_strings(r->info_overrides, "overridden");
  EXPECT_EQ(slot_fn<string_fn>(175)(out.s, 0, r), 1);
  EXPECT_EQ(out.text(), "overridden");

  uint32_t a = 0, b = 0;
  EXPECT_EQ(slot_fn<span_fn>(205)(&a, &b, 1, r), 1);
  EXPECT_EQ(a, 5u);
  EXPECT_EQ(b, 14u);
  EXPECT_EQ(slot_fn<span_fn>(206)(&a, &b, 0, r), 1);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 3u);
  // A relation start of 100000000 stands for an unknown position, which the accessor answers with
  // 0. The real start is put back because later checks use it.
  set_int_array(r->relation_byte_spans, 0, 100000000);
  EXPECT_EQ(slot_fn<span_fn>(205)(&a, &b, 1, r), 0);
  set_int_array(r->relation_byte_spans, 0, 5);
  // Remapped positions come from their own array.
  r->remapped = 1;
  // The spans are stored as start and end pairs, here 1 and 2 for result 0, so the string is cut
  // from the whole text: bytes 1 to 2 of "John" are "oh".
  set_int_array(r->remapped_spans, 0, 1);
  set_int_array(r->remapped_spans, 1, 2);
  EXPECT_EQ(slot_fn<span_fn>(205)(&a, &b, 0, r), 1);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(slot_fn<string_fn>(176)(out.s, 0, r), 1);
  EXPECT_EQ(out.text(), "oh");
  // Ends are inclusive: a span may end on the last byte of "John likes Mary",
  // not at its length.
  set_int_array(r->remapped_spans, 0, 11);
  set_int_array(r->remapped_spans, 1, 14);
  EXPECT_EQ(slot_fn<string_fn>(176)(out.s, 0, r), 1);
  EXPECT_EQ(out.text(), "Mary");
  set_int_array(r->remapped_spans, 1, 15);
  EXPECT_EQ(slot_fn<string_fn>(176)(out.s, 0, r), 0);
  EXPECT_EQ(out.text(), "");
  r->remapped = 0;

  // Attributes by the full name of the result's concept.
  EXPECT_STREQ(slot_fn<attribute_fn>(191)(0, s.set, r), "ann");
  EXPECT_EQ(slot_fn<attribute_fn>(195)(0, s.set, r), nullptr);
  // Result 1 is a relation of concept 3, which has no full name. The lookup therefore goes by
  // "Likes", finds 3 in the name index and reads the fourth author.
  EXPECT_STREQ(slot_fn<attribute_fn>(191)(1, s.set, r), "rel");

  // Relevancy, overlap and frequency accessors.
  set_float_array(r->scores, 1, 0.5f);
  set_int_array(r->relevant, 0, 0);
  EXPECT_FLOAT_EQ(slot_fn<float (*)(uint32_t, concepts_result*)>(187)(1, r), 0.5f);
  EXPECT_EQ(slot_fn<int32_t (*)(uint32_t, concepts_result*)>(186)(0, r), 0);
  set_hash_string(r->frequencies, "key", 4);
  EXPECT_EQ(slot_fn<uint32_t (*)(const char*, concepts_result*)>(189)("key", r), 4u);
  EXPECT_EQ(slot_fn<uint32_t (*)(const char*, concepts_result*)>(189)("none", r), 0u);
  r->nb_overlapped = 1;
  // Overlapped matches have a numbering of their own: overlapped match 0 refers to entry 0, whose
  // span is 0 to 3.
  set_int_array(r->overlapped_entries, 0, 0);
  EXPECT_EQ(slot_fn<uint32_t (*)(concepts_result*)>(212)(r), 1u);
  EXPECT_EQ(slot_fn<span_fn>(204)(&a, &b, 0, r), 1);
  EXPECT_EQ(b, 3u);
  EXPECT_EQ(slot_fn<void* (*)(concepts_result*)>(207)(r), nullptr);
  EXPECT_EQ(slot_fn<const char* (*)(concepts_result*)>(210)(r), nullptr);
  set_d_string(r->replaced_text, "replaced");
  EXPECT_STREQ(slot_fn<const char* (*)(concepts_result*)>(210)(r), "replaced");
  EXPECT_TRUE(errors.empty());
}

// A result number at or past the count is refused, not read through the order
// array, which still holds the entries of an earlier, longer extraction; so
// is a null result. Each accessor reports once and gives its failure value.
TEST(ConceptsResult, ANullResultOrAnIndexPastTheCountIsRefused) {
  capture_errors errors;
  sample_set s;
  result_holder h(s.set);
  concepts_result* r = h.r;
  set_d_string(r->qx->text, "John likes Mary");
  add_match(r, 0, 3, 0, "John", nullptr, "first");
  add_match(r, 11, 14, 2, "Mary", nullptr, "second");
  r->nb_results = 1;  // the next text kept one result; entry 1 is stale
  d_string_holder out, names, values;
  // The value 7 is no real answer here, so a refused position call that wrote to its outputs would
  // show up in the check after the loop.
  uint32_t start = 7, end = 7;
  // Wraps calls of different signatures behind one integer answer, so that one loop can test them.
  // The name is also compared: the expected error message is built from it, so it must be spelled
  // exactly as the function reports itself.
  struct accessor {
    const char* name;
    std::function<int64_t(uint32_t, concepts_result*)> call;
  };
  using relevancy_fn = float (*)(uint32_t, concepts_result*);
  using index_fn = int32_t (*)(uint32_t, concepts_result*);
  using replaced_fn = const char* (*)(concepts_result*, uint32_t);
  using relation_fn = int32_t (*)(uint32_t, concepts*, concepts_workspace*, concepts_result*);
  const std::vector<accessor> by_index = {
      {"get_type_concepts_result", [&](uint32_t i, concepts_result* x) { return slot_fn<names_fn>(173)(out.s, i, s.set, x); }},
      {"get_full_type_concepts_result", [&](uint32_t i, concepts_result* x) { return slot_fn<names_fn>(174)(out.s, i, s.set, x); }},
      {"get_string_concepts_result", [&](uint32_t i, concepts_result* x) { return slot_fn<string_fn>(176)(out.s, i, x); }},
      {"get_info_concepts_result", [&](uint32_t i, concepts_result* x) { return slot_fn<string_fn>(175)(out.s, i, x); }},
      {"get_position_concepts_result", [&](uint32_t i, concepts_result* x) { return slot_fn<span_fn>(205)(&start, &end, i, x); }},
      {"get_word_position_concepts_result", [&](uint32_t i, concepts_result* x) { return slot_fn<span_fn>(206)(&start, &end, i, x); }},
      {"get_relevancy_concepts_result", [&](uint32_t i, concepts_result* x) { return (int64_t)slot_fn<relevancy_fn>(187)(i, x); }},
      {"is_relevant_concepts_result", [&](uint32_t i, concepts_result* x) { return slot_fn<index_fn>(186)(i, x); }},
      {"is_relation_concepts_result", [&](uint32_t i, concepts_result* x) { return slot_fn<relation_fn>(190)(i, s.set, nullptr, x); }},
      {"get_relation_args_concepts_result", [&](uint32_t i, concepts_result* x) {
         return slot_fn<args_fn>(203)(out.s, names.s, values.s, i, s.set, nullptr, x); }},
      {"get_replaced_text_of_concepts_result", [&](uint32_t i, concepts_result* x) { return (int64_t)(slot_fn<replaced_fn>(214)(x, i) != nullptr); }},
      {"get_author_concepts_result", [&](uint32_t i, concepts_result* x) { return (int64_t)(slot_fn<attribute_fn>(191)(i, s.set, x) != nullptr); }},
  };
  // Result 0 reads as before.
  EXPECT_EQ(slot_fn<string_fn>(176)(out.s, 0, r), 1);
  EXPECT_EQ(out.text(), "John");
  EXPECT_STREQ(slot_fn<attribute_fn>(191)(0, s.set, r), "ann");
  ASSERT_TRUE(errors.empty());
  for (const accessor& a : by_index) {
    // Old content shows what a refused call does to its output. Calls that write into out must
    // leave it empty, while those that never receive it leave "old" in place; the list of names
    // below separates the two kinds.
    set_d_string(out.s, "old");
    EXPECT_EQ(a.call(1, r), 0) << a.name;
    EXPECT_EQ(out.text(), a.name == std::string("get_position_concepts_result") ||
                                  a.name == std::string("get_word_position_concepts_result") ||
                                  a.name == std::string("get_relevancy_concepts_result") ||
                                  a.name == std::string("is_relevant_concepts_result") ||
                                  a.name == std::string("is_relation_concepts_result") ||
                                  a.name == std::string("get_replaced_text_of_concepts_result") ||
                                  a.name == std::string("get_author_concepts_result")
                            ? "old"
                            : "")
        << a.name;
    ASSERT_EQ(errors.size(), 1u) << a.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(a.name) + ": result 1 asked of 1 results"));
    errors.clear();
    // Number 0 is valid for the real result, so this call isolates the null result as the reason
    // for the refusal. The list was cleared before it, because one report per call is expected.
    EXPECT_EQ(a.call(0, nullptr), 0) << a.name;
    ASSERT_EQ(errors.size(), 1u) << a.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(a.name) + ": no concepts result given"));
    errors.clear();
  }
  // Checked before the next group of calls, since the overlapped position accessor is handed the
  // same two variables.
  EXPECT_EQ(start, 7u);
  EXPECT_EQ(end, 7u);
  // Operations on the whole result refuse a null one the same way.
  const std::vector<accessor> whole = {
      {"get_nb_results_concepts_result", [&](uint32_t, concepts_result* x) { return slot_fn<uint32_t (*)(concepts_result*)>(211)(x); }},
      {"get_by_relevancy_concepts_result", [&](uint32_t, concepts_result* x) { return slot_fn<int32_t (*)(concepts_result*)>(123)(x); }},
      {"get_frequency_concepts_result", [&](uint32_t, concepts_result* x) { return slot_fn<uint32_t (*)(const char*, concepts_result*)>(189)("John", x); }},
      {"get_nb_overlapped_concepts_result", [&](uint32_t, concepts_result* x) { return slot_fn<uint32_t (*)(concepts_result*)>(212)(x); }},
      {"get_overlapped_position_concepts_result", [&](uint32_t, concepts_result* x) { return slot_fn<span_fn>(204)(&start, &end, 0, x); }},
      {"get_nb_words_concepts_result", [&](uint32_t, concepts_result* x) { return get_nb_words_concepts_result(x); }},
      {"get_tokens_concepts_result", [&](uint32_t, concepts_result* x) { return (int64_t)(slot_fn<void* (*)(concepts_result*)>(209)(x) != nullptr); }},
      {"get_text_concepts_result", [&](uint32_t, concepts_result* x) {
         // This call returns nothing, so the length it leaves in out stands in for the answer: 0
         // means that out ended up empty.
         slot_fn<text_fn>(178)(out.s, s.set, nullptr, x);
         return (int64_t)out.s->len; }},
  };
  for (const accessor& a : whole) {
    EXPECT_EQ(a.call(0, nullptr), 0) << a.name;
    ASSERT_EQ(errors.size(), 1u) << a.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(a.name) + ": no concepts result given"));
    errors.clear();
  }
  // An overlapped match past the overlapped count, likewise.
  EXPECT_EQ(slot_fn<span_fn>(204)(&start, &end, 0, r), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "get_overlapped_position_concepts_result: overlapped match 0 asked of 0");
}

// With a tagger in the set, the result draws on tagger_results instead of matches and relations,
// and the same accessors have to answer from there. The count comes from concept_count, and a
// phrase is named "NP" although this set was given no concept names.
TEST(ConceptsResult, TaggerBasedResult) {
  capture_errors errors;
  concepts* set = new_concepts();
  set->tagger = (hntagger*)alloc_zeroed_mem(sizeof(hntagger));
  concepts_result* r = slot_fn<new_result_fn>(126)(set);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->tagger_results, nullptr);
  ASSERT_NE(r->tagger_results_wrapper, nullptr);
  // The shared body of slot 207 reads the wrapper word.
  EXPECT_EQ(slot_fn<void* (*)(concepts_result*)>(207)(r), (void*)r->tagger_results_wrapper);
  EXPECT_EQ(slot_fn<uint32_t (*)(concepts_result*)>(211)(r), r->tagger_results->concept_count);
  r->tagger_results->concept_count = 1;  // one phrase tagged
  d_string_holder out;
  EXPECT_EQ(slot_fn<names_fn>(173)(out.s, 0, set, r), 1u);
  EXPECT_EQ(out.text(), "NP");
  // The old "x" shows that the info call succeeds with an empty string and does not merely leave
  // out untouched.
  set_d_string(out.s, "x");
  EXPECT_EQ(slot_fn<string_fn>(175)(out.s, 0, r), 1);
  EXPECT_EQ(out.text(), "");
  for (uint32_t slot = 191; slot <= 200; slot++) EXPECT_EQ(slot_fn<attribute_fn>(slot)(0, set, r), nullptr) << slot;
  EXPECT_EQ(slot_fn<uint32_t (*)(concepts_result*)>(212)(r), 0u);
  // In contrast to a refused result number, this accessor returns 0 and also clears both outputs;
  // the starting 9s make that visible.
  uint32_t a = 9, b = 9;
  EXPECT_EQ(slot_fn<span_fn>(204)(&a, &b, 0, r), 0);
  EXPECT_EQ(a + b, 0u);
  slot_fn<free_result_fn>(217)(r, 0);
  // The tagger is a bare zeroed block allocated by this test, so it is released with free_mem, and
  // the pointer is cleared before free_concepts looks at the set.
  free_mem(set->tagger);
  set->tagger = nullptr;
  free_concepts(set, 0);
  EXPECT_TRUE(errors.empty());
}

// Arguments are read from a match's analysis text, where "(*A" opens and "*A)" closes the argument
// named A. The wanted names come from the relation text "A,B" that belongs to "Likes". So "(*A
// John Smith *A) likes (*B Mary *B)" gives A as "John Smith" and B as "Mary".
TEST(ConceptsResult, RelationArguments) {
  capture_errors errors;
  sample_set s;
  struct args_case {
    const char* analysis;
    std::vector<std::string> names, values;
  };
  const std::vector<args_case> cases = {
      {"(*A John *A) likes (*B Mary *B)", {"A", "B"}, {"John", "Mary"}},
      {"(*A John Smith *A) likes (*B Mary *B)", {"A", "B"}, {"John Smith", "Mary"}},
      // A name opened again inside itself is no second argument.
      {"(*A (*A John *A) *A) likes (*B Mary *B)", {"A", "B"}, {"John", "Mary"}},
      // Brackets of other names and words outside every argument are dropped.
      {"so (*X it *X) (*A John *A) then (*B Mary *B) .", {"A", "B"}, {"John", "Mary"}},
  };
  for (const args_case& c : cases) {
    SCOPED_TRACE(c.analysis);
    result_holder h(s.set);
    add_match(h.r, 0, 3, 3, "x", c.analysis);
    d_string_holder concepts_out, names, values;
    uint32_t n = slot_fn<args_fn>(203)(concepts_out.s, names.s, values.s, 0, s.set, nullptr, h.r);
    ASSERT_EQ(n, c.values.size());
    EXPECT_EQ(split(names.s, (uint32_t)c.names.size()), c.names);
    EXPECT_EQ(split(values.s, n), c.values);
    EXPECT_EQ(slot_fn<int32_t (*)(uint32_t, concepts*, concepts_workspace*, concepts_result*)>(190)(0, s.set, nullptr,
                                                                                                  h.r),
              1);
  }
  // Not a relation concept, no analysis, or not a match: no arguments.
  result_holder h(s.set);
  // Result 0 has a bracketed analysis, but concept 0 is not in the relation index. Result 1 is of
  // the relation concept with an empty analysis. Result 2 has the right concept, yet it comes from
  // the relation arrays and so has no analysis text to read.
  add_match(h.r, 0, 3, 0, "x", "(*A John *A)");
  add_match(h.r, 0, 3, 3, "x", "");
  add_relation(h.r, 3, 0, 1);
  d_string_holder c, names, values;
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(slot_fn<args_fn>(203)(c.s, names.s, values.s, i, s.set, nullptr, h.r), 0u);
  EXPECT_EQ(is_relation_concepts_result(0, s.set, nullptr, h.r), 0);
  // A result from the relation arrays also answers 0, even though its concept is "Likes": the call
  // tells whether a match carries relation arguments.
  EXPECT_EQ(is_relation_concepts_result(2, s.set, nullptr, h.r), 0);
  EXPECT_TRUE(errors.empty());
}

TEST(ConceptsResult, TextForm) {
  capture_errors errors;
  sample_set s;
  {
    result_holder h(s.set);
    EXPECT_EQ(text_form(s.set, h.r), "NB_RESULT=0");
  }
  result_holder h(s.set);
  set_d_string(h.r->qx->text, "\nJohn\n\tSmith likes Mary");
  add_match(h.r, 0, 11, 0, "\nJohn\n\tSmith", nullptr, "i");
  add_match(h.r, 13, 23, 3, "likes Mary", "(*A John *A) likes (*B Mary\tToo *B)");
  // Each result starts on a new line and its fields are separated by "^". Line breaks and tabs
  // would spoil that layout, so the leading one is dropped and a run of them becomes one space:
  // "\nJohn\n\tSmith" prints as "John Smith". Missing info prints as NULL, and the argument fields
  // appear only for a relation.
  EXPECT_EQ(text_form(s.set, h.r),
            "NB_RESULT=2"
            "\nSTRING=John Smith^TYPE=A^INFO=i^START=0^END=11^IS_RELATION=0"
            "\nSTRING=likes Mary^TYPE=Likes^INFO=NULL^START=13^END=23^IS_RELATION=1^NB_ARGS=2^A=John^B=Mary Too");
  EXPECT_TRUE(errors.empty());
}

TEST(ConceptsResult, ReplacedTexts) {
  capture_errors errors;
  sample_set s;
  result_holder h(s.set);
  add_match(h.r, 0, 3, 0, "x");
  add_match(h.r, 5, 9, 2, "y");
  hash_long* positions = new_hash_long(8);
  // The table leads from the start of a match to a number in texts. Start 5 leads to 1, so the
  // second match gets "second", while the first match starts at 0, has no entry and stays null
  // without a report.
  set_hash_long(positions, 5, 1);
  d_strings* texts = new_d_strings(4);
  append_d_strings(texts, "first");
  append_d_strings(texts, "second");
  set_replaced_texts_concepts_result(h.r, s.set, positions, texts);
  // Unlike the other indexed accessors, this slot takes the result first and the number second.
  EXPECT_EQ(slot_fn<const char* (*)(concepts_result*, uint32_t)>(214)(h.r, 0), nullptr);
  EXPECT_STREQ(slot_fn<const char* (*)(concepts_result*, uint32_t)>(214)(h.r, 1), "second");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(slot_fn<const char* (*)(concepts_result*, uint32_t)>(214)(nullptr, 1), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "get_replaced_text_of_concepts_result: no concepts result given");
  // The test still owns the table and the texts, and frees them while the result is alive.
  free_hash_long(positions);
  free_d_strings(texts, 0);
}
