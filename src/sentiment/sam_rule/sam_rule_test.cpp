/*
 * Writes rule-based models to bytes, reads them back and compares tables or bytes, then does the
 * same with hand-built older forms and with damaged or shortened streams. The helpers at the top
 * turn lists and arrays into vectors and models into bytes, so that whole tables compare with one
 * equality. Many tests also record the reported errors, and several count live allocations to show
 * that nothing stays behind, even when reading fails. The remaining tests check the children-first
 * order of features, on its own and for a model with a parent cycle, and the release of models by
 * owner and reference count.
 */
#include "sentiment/sam_rule/sam_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "sentiment/sam_rule/feature_order.h"
#include "sentiment/sam_rule/sam_rule_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using sam_rule_test::A;
using sam_rule_test::ints;
using sam_rule_test::list;

// A null list gives an empty vector, so a test that must tell a missing list from an empty one has
// to check the pointer itself.
std::vector<std::string> texts(const d_strings* l) {
  std::vector<std::string> out;
  for (uint32_t i = 0; l && i < l->count; i++) out.push_back(get_d_strings(nullptr, l, i));
  return out;
}

std::vector<int32_t> values(const int_array* a) {
  return a ? std::vector<int32_t>(a->items, a->items + a->size) : std::vector<int32_t>{};
}

std::vector<float> values(const float_array* a) {
  return a && a->size ? std::vector<float>(a->items, a->items + a->size) : std::vector<float>{};
}

std::vector<uint8_t> form_of(sam_rule* m) {
  return bytes_written([&](FILE* f) { write_sam_rule(f, m); });
}

// Gives null when the bytes are refused. Otherwise the caller owns the model and releases it with
// free_sam_rule.
sam_rule* read_bytes(const std::vector<uint8_t>& bytes) { return read_from_bytes(bytes, read_sam_rule); }

template <class Write>
sam_rule* read_written(Write write) {
  return read_bytes(bytes_written(write));
}

}  // namespace

TEST(SamRule, WriteThenReadGivesTheSameModel) {
  capture_errors errors;
  sam_rule* m = sam_rule_test::sample();
  std::vector<uint8_t> first = form_of(m);
  // The next three checks read words 0 to 2, which are 12 bytes, so a shorter form has to stop the
  // test here.
  ASSERT_GE(first.size(), 12u);
  // The form opens with the type tag, then the version, then the number of rules.
  EXPECT_EQ(le_word_at(first, 0), 78346588u);
  EXPECT_EQ(le_word_at(first, 1), 3u);
  EXPECT_EQ(le_word_at(first, 2), 6u);
  sam_rule* r = read_bytes(first);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, 0u);
  EXPECT_EQ(r->ref_count, 0u);
  EXPECT_EQ(r->rule_count, 6u);
  EXPECT_NE(r->rules, nullptr);
  EXPECT_EQ(texts(r->product_names), texts(m->product_names));
  EXPECT_EQ(texts(r->feature_paths), texts(m->feature_paths));
  EXPECT_EQ(texts(r->entity_names), texts(m->entity_names));
  EXPECT_EQ(texts(r->rule_texts), texts(m->rule_texts));
  // The first pair is spelled out so that the type of the whole list can be deduced; the braced
  // pairs after it take the same type.
  for (auto [a, b] : {std::pair{r->rule_kinds, m->rule_kinds}, {r->rule_polarities, m->rule_polarities},
                      {r->rule_features, m->rule_features}, {r->rule_products, m->rule_products},
                      {r->rule_entities, m->rule_entities}, {r->feature_parents, m->feature_parents},
                      {r->feature_products, m->feature_products}, {r->feature_order, m->feature_order}})
    EXPECT_EQ(values(a), values(b));
  for (auto [a, b] : {std::pair{r->rule_weights, m->rule_weights}, {r->feature_weights, m->feature_weights},
                      {r->feature_totals, m->feature_totals}, {r->product_weights, m->product_weights},
                      {r->product_totals, m->product_totals}})
    EXPECT_EQ(values(a), values(b));
  // Writing the read model again covers what the table checks leave out, such as the contents of
  // the rule set.
  EXPECT_EQ(form_of(r), first);
  free_sam_rule(r, 0);
  free_sam_rule(m, 0);
  EXPECT_TRUE(errors.empty());
}

// A model from new_sam_rule has no rule set and no feature tables: it is
// written with empty ones and reads back as a model without products.
TEST(SamRule, NewModelIsStoredAsAnEmptyOne) {
  capture_errors errors;
  counting_hooks_scope hooks;
  sam_rule* m = new_sam_rule();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rules, nullptr);
  EXPECT_EQ(m->feature_parents, nullptr);
  EXPECT_EQ(m->rule_count, 0u);
  std::vector<uint8_t> first = form_of(m);
  sam_rule* r = read_bytes(first);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->product_names->count, 0u);
  EXPECT_EQ(r->feature_paths->count, 0u);
  EXPECT_EQ(values(r->feature_totals).size(), 0u);
  sam_rule* again = read_bytes(form_of(r));
  ASSERT_NE(again, nullptr);
  // Stability is checked from the first model read, not from the bytes of m, whose tables are
  // partly null.
  EXPECT_EQ(form_of(again), form_of(r));
  free_sam_rule(again, 0);
  free_sam_rule(r, 0);
  free_sam_rule(m, 0);
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

// Version 2 names features by name: each (product, name) pair becomes the path
// product/name, numbered by first appearance; indexes beyond their lists
// convert nothing.
TEST(SamRule, VersionTwoFeatureNamesBecomePaths) {
  capture_errors errors;
  d_strings* products = list({"car", "bike"});
  d_strings* names = list({"price", "seat"});
  // Rules 0 and 2 both name car and price and share path 0, and rule 1 gives bike/seat, path 1.
  // Rule 4 has name index 7 and rule 5 has product index 9, both beyond their lists. Rules without
  // a conversion end up with feature 0, which is also the number of car/price.
  int_array* kinds = ints({2, 1, 2, 3, 2, 2});
  int_array* feature = ints({0, 1, 0, A, 7, 0});
  int_array* product = ints({0, 1, 0, A, 0, 9});
  sam_rule* r = read_written(
      [&](FILE* f) { sam_rule_test::write_old_form(f, 2, products, names, kinds, feature, product); });
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(texts(r->feature_paths), (std::vector<std::string>{"car/price", "bike/seat"}));
  EXPECT_EQ(values(r->rule_features), (std::vector<int32_t>{0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(values(r->feature_products), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(values(r->feature_parents), (std::vector<int32_t>{A, A}));
  EXPECT_EQ(values(r->feature_weights), (std::vector<float>{1, 1}));
  EXPECT_EQ(values(r->product_weights), (std::vector<float>{1, 1}));
  EXPECT_EQ(values(r->feature_order), (std::vector<int32_t>{0, 1}));
  // Weights are filled in with 1 for each feature and product, while the totals stay empty.
  EXPECT_TRUE(values(r->feature_totals).empty());
  EXPECT_TRUE(values(r->product_totals).empty());
  EXPECT_EQ(r->entity_names->count, 0u);
  free_sam_rule(r, 0);
  free_d_strings(products, 0);
  free_d_strings(names, 0);
  free_array(kinds);
  free_array(feature);
  free_array(product);
  EXPECT_TRUE(errors.empty());
}

// The oldest form (tag 78346587, no version word) and version 1 store paths
// and no feature tables: the reader supplies them.
TEST(SamRule, OldestFormsGetDefaultTables) {
  capture_errors errors;
  d_strings* products = list({"car", "bike"});
  d_strings* paths = list({"car/price", "car/price/tax", "bike/seat"});
  int_array* kinds = ints({1, 2});
  // A feature's product comes from the rules that use it and not from its path: rule 0 ties
  // feature 2 to product 1 and rule 1 ties feature 0 to product 0. No rule uses car/price/tax, so
  // it gets no product despite its path, and its parent is not derived from the path either.
  int_array* feature = ints({2, 0});
  int_array* product = ints({1, 0});
  for (uint32_t version : {0u, 1u}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> bytes = bytes_written(
        [&](FILE* f) { sam_rule_test::write_old_form(f, version, products, paths, kinds, feature, product); });
    // Version 0 stands for the form without a version word, which only its different tag tells
    // apart.
    EXPECT_EQ(le_word_at(bytes, 0), version ? 78346588u : 78346587u);
    sam_rule* r = read_bytes(bytes);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rule_count, 2u);
    EXPECT_EQ(texts(r->feature_paths), texts(paths));
    EXPECT_EQ(values(r->feature_products), (std::vector<int32_t>{0, A, 1}));
    EXPECT_EQ(values(r->feature_parents), (std::vector<int32_t>{A, A, A}));
    EXPECT_EQ(values(r->feature_weights), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(values(r->feature_order), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(r->entity_names->count, 0u);
    free_sam_rule(r, 0);
  }
  free_d_strings(products, 0);
  free_d_strings(paths, 0);
  free_array(kinds);
  free_array(feature);
  free_array(product);
  EXPECT_TRUE(errors.empty());
}

TEST(SamRule, MalformedStreamsGiveNoModel) {
  sam_rule* m = sam_rule_test::sample();
  std::vector<uint8_t> good = form_of(m);
  free_sam_rule(m, 0);
  // Word 3 starts the rule set; the product names' count follows the rule set.
  size_t names_at = 0;
  {
    // The size of the rule set is measured by writing a fresh one, so the offset follows changes
    // of its format. This holds only while the sample's rule set writes to the same length as a
    // new one.
    std::vector<uint8_t> li_form = bytes_written([](FILE* f) {
      li* e = new_li();
      write_li(f, e);
      free_li(e, 0);
    });
    names_at = 12 + li_form.size();
  }
  struct row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<row> rows = {
      {"empty stream", {}, "Incorrect file type"},
      {"first word 5", le_words({5, 3, 0}), "Incorrect file type"},
      {"version 4", le_words({78346588, 4, 0}), "Unknown version of rule-based sam object"},
      {"version 0", le_words({78346588, 0, 0}), "Unknown version of rule-based sam object"},
      {"no rule count", le_words({78346588, 3}), "Incorrect file type"},
  };
  std::vector<uint8_t> huge = good;
  // Words are stored low byte first, so the count becomes 0xFFFFFFF0, far more than the stream can
  // hold.
  huge[names_at] = 0xF0, huge[names_at + 1] = huge[names_at + 2] = huge[names_at + 3] = 0xFF;
  rows.push_back({"huge product count", huge, "Incorrect file type"});
  std::vector<uint8_t> huge_table = good;
  // The feature order is the last table of the form. Setting the high byte of its count turns 3
  // into 0x7F000003, so this offset must change if the sample gets more features or the form gets
  // another table at its end.
  size_t last = good.size() - 4 * 4;  // the feature order: count then three entries
  huge_table[last + 3] = 0x7F;
  rows.push_back({"huge feature order count", huge_table, "Incorrect file type"});
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The error record and the counters are created anew for each row, so a leak or message from
    // one row cannot show up in the next.
    capture_errors errors;
    counting_hooks_scope hooks;
    EXPECT_EQ(read_bytes(r.bytes), nullptr);
    EXPECT_EQ(counting_hooks::live, 0);
    ASSERT_FALSE(errors.empty());
    // Only the last error is compared, so lower-level readers may report their own errors before
    // it.
    EXPECT_EQ(errors[errors.size() - 1], (std::pair<uint32_t, std::string>{0, r.message}));
  }
  // Every cut of the good form fails cleanly.
  for (size_t n = 0; n < good.size(); n++) {
    capture_errors errors;
    counting_hooks_scope hooks;
    std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
    EXPECT_EQ(read_bytes(cut), nullptr) << n;
    EXPECT_EQ(counting_hooks::live, 0) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
}

// A damaged model whose parents form a cycle still reads, and ordering its
// features places each once: the cycle after the rest, in index order.
TEST(SamRule, ParentCycleIsOrderedOnce) {
  capture_errors errors;
  sam_rule* m = sam_rule_test::sample();
  // The model owns its tables: the old array must be freed before it is replaced, and the new one
  // goes with the model.
  free_array(m->feature_parents);
  m->feature_parents = ints({1, 0, A});
  sam_rule* r = read_bytes(form_of(m));
  ASSERT_NE(r, nullptr);
  // Features 0 and 1 are each other's parent, so neither can wait for its children to come first.
  // Feature 2 is free of the cycle and leads: 2, 0, 1.
  int_array* order = new_int_array(1);
  EXPECT_EQ(order_features_children_first(r->feature_parents, order, r->feature_paths->count), 1);
  EXPECT_EQ(values(order), (std::vector<int32_t>{2, 0, 1}));
  free_array(order);
  free_sam_rule(r, 0);
  free_sam_rule(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SamRule, FeatureOrderPutsChildrenFirst) {
  struct row {
    const char* name;
    std::vector<int32_t> parents;
    std::vector<int32_t> order;
  };
  // In the expected orders, features without children come first by index, and a parent follows
  // once its last child is placed. With two children, 1, 2 and 3 have none and go first, then 0. A
  // feature that is its own parent counts as a cycle and goes last.
  const row rows[] = {
      {"flat", {A, A, A}, {0, 1, 2}},
      {"chain upwards", {1, 2, A}, {0, 1, 2}},
      {"chain downwards", {A, 0, 1}, {2, 1, 0}},
      {"two children", {A, 0, 0, A}, {1, 2, 3, 0}},
      {"parent beyond the count is none", {5, 0, 100000001}, {1, 2, 0}},
      {"self parent", {0, A}, {1, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    int_array* parents = new_int_array((uint32_t)r.parents.size());
    for (uint32_t i = 0; i < r.parents.size(); i++) set_int_array(parents, i, r.parents[i]);
    // order starts with a single entry, so comparing all its values also checks that the function
    // sets its size to the number of features.
    int_array* order = new_int_array(1);
    EXPECT_EQ(order_features_children_first(parents, order, (uint32_t)r.parents.size()), 1);
    EXPECT_EQ(values(order), r.order);
    free_array(order);
    free_array(parents);
  }
  int_array* parents = new_int_array(1);
  int_array* order = new_int_array(1);
  // For a count this large the order is left alone and keeps its size of 1. The parents table has
  // one entry, so the count does not describe it.
  order_features_children_first(parents, order, 100000000);
  EXPECT_EQ(order->size, 1u);
  free_array(order);
  free_array(parents);
}

TEST(SamRule, ReleaseFollowsOwnerAndCount) {
  counting_hooks_scope hooks;
  sam_rule* m = new_sam_rule();
  m->owner = 3;
  m->ref_count = 2;
  // A caller other than owner 3 changes nothing. Each call by the owner takes one off the count, 2
  // to 1, and the next one frees the model, after which m must not be read again.
  free_sam_rule(m, 4);
  EXPECT_EQ(m->ref_count, 2u);
  free_sam_rule(m, 3);
  EXPECT_EQ(m->ref_count, 1u);
  free_sam_rule(m, 3);
  EXPECT_EQ(counting_hooks::live, 0);
  // The third argument is the feature and the last one the weight.
  sam_rule_desc* d = new_sam_rule_desc(2, -1, 4, 1, 2.5f);
  EXPECT_EQ(get_weight_sam_rule_desc(d), 2.5f);
  EXPECT_EQ(d->feature, 4);
  free_mem(d);
  void* options = new_record160_sam();
  // The record must come out zeroed over its full 160 bytes, so the bytes are compared and not
  // single fields.
  EXPECT_EQ(std::vector<uint8_t>((uint8_t*)options, (uint8_t*)options + 160), std::vector<uint8_t>(160, 0));
  free_mem(options);
}
