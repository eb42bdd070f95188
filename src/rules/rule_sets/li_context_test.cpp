#include "rules/rule_sets/li_context.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_classifier/li_classifier.h"
#include "test_support.h"

namespace {

typedef li_context* (*new_fn)(void);
typedef void (*free_fn)(li_context*, uint32_t);
typedef int32_t (*ctx_int_fn)(li_context*);
typedef uint32_t (*ctx_uint_fn)(li_context*);
typedef void (*set_int_fn)(li_context*, int32_t);
typedef void (*set_uint_fn)(li_context*, uint32_t);
typedef void (*ctx_void_fn)(li_context*);
typedef int32_t (*add_fn)(li_context*, alph_o*, const char*);
typedef int32_t (*add_list_fn)(li_context*, alph_o*, const char*, const char*);
typedef int32_t (*active_fn)(li_context*, uint32_t);
typedef int32_t (*prepare_fn)(li_context*, li*, li_match_state*);
typedef void (*set_tk_fn)(li_context*, sentence_tkzo*);
typedef sentence_tkzo* (*get_tk_fn)(li_context*);
typedef void (*load_fn)(li_context*, const char*);
typedef sentence_tkzo* (*build_fn)(li_context*, const char*);
typedef int32_t (*canonical_fn)(li*, li_context*, const char*);

alph_o* names_of(std::initializer_list<const char*> names) {
  hash_string* t = new_hash_string(16, 0);
  enable_ids_hash_string(t);
  alph_o* a = new_alph_o_hash_string(t);
  for (const char* n : names) add_alph_o(a, n);
  return a;
}

}  // namespace

TEST(LiContext, OptionsThroughTheEntryTable) {
  capture_errors errors;
  li_context* c = slot_fn<new_fn>(2072)();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(slot_fn<ctx_uint_fn>(2093)(c), 8192u);
  EXPECT_EQ(c->owner, 0u);
  EXPECT_EQ(c->merge_mode, 0);

  // Plain setters store the value; the switches only take 0 and 1.
  struct row {
    uint32_t set_slot, get_slot;
    int32_t value, expected;
  };
  for (row r : {row{2125, 2099, 1, 1}, row{2125, 2099, 5, 1}, row{2123, 2094, 1, 1}, row{2123, 2094, 2, 1},
                row{2124, 2097, 1, 1}, row{2124, 2097, -1, 1}, row{2124, 2097, 0, 0}, row{2126, 2098, 7, 1},
                row{2126, 2098, 0, 0}, row{2106, 2095, 3, 3}, row{2122, 2096, 2, 2}}) {
    slot_fn<set_int_fn>(r.set_slot)(c, r.value);
    EXPECT_EQ(slot_fn<ctx_int_fn>(r.get_slot)(c), r.expected) << r.set_slot << " " << r.value;
  }
  slot_fn<set_uint_fn>(2120)(c, 100);
  EXPECT_EQ(slot_fn<ctx_uint_fn>(2093)(c), 100u);
  slot_fn<set_int_fn>(2127)(c, QB_ABSENT);
  slot_fn<set_int_fn>(2102)(c, 40);
  slot_fn<set_int_fn>(2116)(c, 2);
  slot_fn<set_int_fn>(2115)(c, 1);
  slot_fn<set_int_fn>(2121)(c, 1);
  slot_fn<set_int_fn>(2104)(c, 1);
  slot_fn<set_int_fn>(2114)(c, 1);
  EXPECT_EQ(std::vector<int32_t>({c->fact_context_tokens, c->fact_context_bytes, c->selection_mode, c->same_span,
                                  c->sort_flag, c->fact_dedup, c->tag_expansion}),
            std::vector<int32_t>({(int32_t)QB_ABSENT, 40, 2, 1, 1, 1, 1}));

  // A missing context: setters do nothing, getters answer 0.
  for (uint32_t slot : {2125u, 2123u, 2124u, 2126u, 2106u, 2122u, 2127u, 2102u, 2116u, 2115u, 2121u, 2104u, 2114u})
    slot_fn<set_int_fn>(slot)(nullptr, 1);
  for (uint32_t slot : {2099u, 2094u, 2097u, 2098u, 2095u, 2096u}) EXPECT_EQ(slot_fn<ctx_int_fn>(slot)(nullptr), 0);
  EXPECT_EQ(slot_fn<ctx_uint_fn>(2093)(nullptr), 0u);

  // Reset: chunk size 32768 and both activation sets emptied, other options kept.
  alph_o* names = names_of({"a", "b", "c", "d"});
  slot_fn<add_fn>(2108)(c, names, "a");
  slot_fn<add_fn>(2112)(c, names, "b");
  EXPECT_EQ(slot_fn<ctx_int_fn>(2193)(c), 1);
  EXPECT_EQ(slot_fn<ctx_uint_fn>(2093)(c), 32768u);
  EXPECT_EQ(c->activation->count, 0u);
  EXPECT_EQ(c->second_activation->count, 0u);
  EXPECT_EQ(c->selection_mode, 2);

  slot_fn<free_fn>(2194)(c, 0);
  release_alph_o(names, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LiContext, ActivationSets) {
  capture_errors errors;
  alph_o* names = names_of({"a", "b", "c", "d"});
  li_context* c = new_li_context();
  // No set: every concept is active.
  EXPECT_EQ(slot_fn<active_fn>(2103)(c, 3), 1);
  EXPECT_EQ(slot_fn<add_list_fn>(2109)(c, names, "a,b,,c", nullptr), 0);
  for (uint32_t id : {0u, 1u, 2u}) EXPECT_EQ(slot_fn<active_fn>(2103)(c, id), 1) << id;
  EXPECT_EQ(slot_fn<active_fn>(2103)(c, 3), 0);
  EXPECT_EQ(c->activation->count, 3u);
  // The separator is a whole string; a name that contains part of it stays whole.
  slot_fn<ctx_void_fn>(2091)(c);
  slot_fn<add_list_fn>(2109)(c, names, "d::a:b", "::");
  EXPECT_EQ(slot_fn<active_fn>(2103)(c, 3), 1);
  EXPECT_EQ(slot_fn<active_fn>(2103)(c, 0), 0);  // "a:b" is one unknown name
  // Add and remove one name; an unknown name gives 0.
  EXPECT_EQ(slot_fn<add_fn>(2108)(c, names, "b"), 1);
  EXPECT_EQ(slot_fn<add_fn>(2108)(c, names, "zz"), 0);
  EXPECT_EQ(slot_fn<add_fn>(2108)(c, nullptr, "b"), 0);
  EXPECT_EQ(slot_fn<add_fn>(2107)(c, names, "b"), 1);
  EXPECT_EQ(slot_fn<active_fn>(2103)(c, 1), 0);
  // Clearing keeps the empty set: no concept is active any more.
  slot_fn<ctx_void_fn>(2091)(c);
  ASSERT_NE(c->activation, nullptr);
  for (uint32_t id : {0u, 1u, 2u, 3u, 99u}) EXPECT_EQ(slot_fn<active_fn>(2103)(c, id), 0) << id;

  // The second set has the same operations.
  EXPECT_EQ(slot_fn<add_list_fn>(2113)(c, names, "c;d", ";"), 0);
  EXPECT_EQ(slot_fn<add_fn>(2112)(c, names, "a"), 1);
  EXPECT_EQ(slot_fn<add_fn>(2111)(c, names, "c"), 1);
  EXPECT_EQ(is_second_active_concept_li_context(c, 0), 1);
  EXPECT_EQ(is_second_active_concept_li_context(c, 2), 0);
  EXPECT_EQ(is_second_active_concept_li_context(c, 3), 1);
  slot_fn<ctx_void_fn>(2092)(c);
  EXPECT_EQ(is_second_active_concept_li_context(c, 3), 0);
  slot_fn<add_fn>(2108)(c, names, "a");
  slot_fn<add_fn>(2112)(c, names, "a");
  slot_fn<ctx_void_fn>(2090)(c);
  EXPECT_EQ(c->activation->count + c->second_activation->count, 0u);
  free_li_context(c, 0);
  release_alph_o(names, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LiContext, IgnoredFieldsAreBuiltOnce) {
  capture_errors errors;
  li* rules = new_li();
  static const char fields[] = "title,,body\0other";
  rules->nb_field_names = 2;
  rules->field_name_offsets = (uint32_t*)alloc_mem(8);
  rules->field_name_offsets[0] = 0;
  rules->field_name_offsets[1] = 12;
  rules->field_name_bytes = (char*)alloc_mem(sizeof fields);
  memcpy(rules->field_name_bytes, fields, sizeof fields);
  rules->field_name_byte_count = sizeof fields;
  li_context* c = new_li_context();
  // No ignore-fields entry: nothing is built.
  EXPECT_EQ(slot_fn<prepare_fn>(2110)(c, rules, nullptr), 1);
  EXPECT_EQ(c->ignored_fields, nullptr);
  rules->ignore_fields = 0;
  slot_fn<prepare_fn>(2110)(c, rules, nullptr);
  ASSERT_NE(c->ignored_fields, nullptr);
  EXPECT_EQ(c->ignored_fields->count, 3u);
  EXPECT_EQ(find_hash_string("title", c->ignored_fields), 1u);
  EXPECT_EQ(find_hash_string("body", c->ignored_fields), 1u);
  EXPECT_EQ(find_id_by_scan_hash_string("other", c->ignored_fields), QB_ABSENT);
  hash_string* built = c->ignored_fields;
  rules->ignore_fields = 1;
  slot_fn<prepare_fn>(2110)(c, rules, nullptr);
  EXPECT_EQ(c->ignored_fields, built);
  EXPECT_EQ(find_hash_string("other", c->ignored_fields), QB_ABSENT);
  free_li_context(c, 0);
  free_li(rules, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LiContext, SentenceTokenizersKeepAReference) {
  capture_errors errors;
  li_context* c = new_li_context();
  for (uint32_t set_slot : {2119u, 2117u}) {
    uint32_t get_slot = set_slot == 2119 ? 2101 : 2100;
    sentence_tkzo* first = build_from_config_str_sentence_tkzo(".", nullptr);
    sentence_tkzo* second = build_from_config_str_sentence_tkzo("!", nullptr);
    first->ref_count = 1;  // the caller's own reference
    slot_fn<set_tk_fn>(set_slot)(c, first);
    EXPECT_EQ(first->ref_count, 2u);
    EXPECT_EQ(slot_fn<get_tk_fn>(get_slot)(c), first);
    slot_fn<set_tk_fn>(set_slot)(c, nullptr);  // no tokenizer: nothing changes
    EXPECT_EQ(slot_fn<get_tk_fn>(get_slot)(c), first);
    slot_fn<set_tk_fn>(set_slot)(c, second);
    EXPECT_EQ(first->ref_count, 1u);
    EXPECT_EQ(second->ref_count, 1u);
    EXPECT_EQ(slot_fn<get_tk_fn>(get_slot)(c), second);
    free_sentence_tkzo(first, 0);
  }
  EXPECT_EQ(slot_fn<get_tk_fn>(2101)(nullptr), nullptr);

  // Built from a configuration string: kept with one more reference and returned.
  sentence_tkzo* built = slot_fn<build_fn>(2118)(c, ".,!");
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built, get_second_sentence_tokenizer_li_context(c));
  EXPECT_EQ(built->ref_count, 1u);
  // An unreadable file leaves no second sentence tokenizer.
  slot_fn<load_fn>(2105)(c, "/nonexistent/dir/sentences.stk");
  EXPECT_EQ(get_second_sentence_tokenizer_li_context(c), nullptr);
  EXPECT_FALSE(errors.empty());
  free_li_context(c, 0);
}

TEST(LiContext, CanonicalConceptsNeedATagger) {
  capture_errors errors;
  li* rules = new_li();
  li_context* c = new_li_context();
  auto add = slot_fn<canonical_fn>(2190);
  EXPECT_EQ(add(rules, c, "a"), 0);  // no alphabet
  rules->alphabet = names_of({"a", "b"});
  EXPECT_EQ(add(rules, c, "a"), 0);  // neither tagger
  rules->main_classifier = new_li_classifier();
  rules->main_classifier->htagger = (htagger*)alloc_zeroed_mem(64);  // only looked at, never used
  EXPECT_EQ(add(rules, c, nullptr), 0);
  EXPECT_EQ(add(rules, c, "b"), 1);
  EXPECT_EQ(add(rules, c, "zz"), 1);
  ASSERT_NE(c->canonical_concepts, nullptr);
  EXPECT_EQ(c->canonical_concepts->count, 1u);
  EXPECT_EQ(find_hash_long(1, c->canonical_concepts), 1u);
  free_mem(rules->main_classifier->htagger);
  rules->main_classifier->htagger = nullptr;
  free_li_context(c, 0);
  free_li(rules, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LiContext, ReleaseFollowsTheOwnerKey) {
  capture_errors errors;
  li_context* c = new_li_context();
  c->owner = 4;
  c->ref_count = 2;
  slot_fn<free_fn>(2194)(c, 3);  // another owner: nothing
  EXPECT_EQ(c->ref_count, 2u);
  slot_fn<free_fn>(2194)(c, 4);
  EXPECT_EQ(c->ref_count, 1u);
  set_sentence_tokenizer_li_context(c, build_from_config_str_sentence_tkzo(".", nullptr));
  add_activation_list_li_context(c, nullptr, "a", nullptr);
  slot_fn<free_fn>(2194)(c, 4);  // the last reference frees everything (leaks show under the sanitizer)
  EXPECT_TRUE(errors.empty());
}
