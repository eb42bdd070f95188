/*
 * Runs the document filter one unit at a time over small synthetic indexes and compares the kept
 * units, the stop flags and the rejection counter with expected strings and numbers. The same
 * documents are served from a loaded document table and, in several tests, from a builder, because
 * the filter gathers its tables differently for each. Further tests cover copy, reset and release
 * of a filter and the authorization set it shares. The last part draws random constraint trees and
 * term groups, writes each as a WHERE clause too, and expects the filter to keep the rows SQLite
 * selects. A filter is reset before each reuse, and its term lists are sorted before they are
 * walked.
 */
#include "search/postings/filter/doc_filter.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/index/doc_values/auth_set.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_patch.h"
#include "search/postings/filter/doc_filter_fixture.h"
#include "search/index/context/query_context.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

using doc_filter_test::doc;
using doc_filter_test::make_builder_doc_index;
using doc_filter_test::make_doc_index;
using doc_filter_test::reference_squared_distance;

// Serves here as a field id no table has, as a term id no document holds, as a unit number past
// the table and as an "all units" prefix length. It is also the upper date a reset filter carries.
constexpr uint32_t ABSENT = 100000000;
// The numeric order matters: the filter walks a document's terms in ascending order, so the lists
// below must name them in this order.
constexpr uint32_t RED = 1, GREEN = 2, BLUE = 3, BANNED = 9;

// Four documents of two units each (fields 0 and 1), dated in order.
std::vector<doc> four_docs() {
  // Document d owns units 2d and 2d+1, so the expected strings below read in pairs: "00110000"
  // means that just document 1 is kept. Document 3 holds no terms, and document 0 has
  // authorization type 0, which passes without asking the set.
  std::vector<doc> d(4);
  d[0] = {20200101, 20200110, "u0", 40.0f, -74.0f, {5, 100}, {RED, BLUE}, 0, {0, 1}};
  d[1] = {20200201, 20200201, "u1", 40.1f, -74.0f, {10, 200}, {GREEN}, 1, {0, 1}};
  d[2] = {20200301, 20200305, "u2", 40.2f, -74.0f, {15, 300}, {RED, GREEN, BANNED}, 2, {0, 1}};
  d[3] = {20200401, 20200401, "u3", 0.0f, 0.0f, {20, 400}, {}, 1, {0, 1}};
  return d;
}

// A negative bound means no bound. The parameters are wider than the stored values so that 0 stays
// a real bound: a minimum of 0 still rejects a document that has no value for the field. The kind
// is not set, so this relies on the pool handing out nodes of kind 0, a range.
qix_filter_node* range(qix_filter_node_pool* pool, uint32_t field, int64_t min, int64_t max) {
  qix_filter_node* n = take_qix_filter_node(pool);
  n->field = field;
  if (min >= 0) n->has_min = 1, n->min = (uint32_t)min;
  if (max >= 0) n->has_max = 1, n->max = (uint32_t)max;
  return n;
}

// Kind 1 is AND, 2 is OR, and 3 is NOT, which looks at its first child alone; other operator
// numbers reject every document. The children then belong to the new node and go back to the pool
// together with it.
qix_filter_node* op(qix_filter_node_pool* pool, uint32_t kind, std::vector<qix_filter_node*> children) {
  qix_filter_node* n = take_qix_filter_node(pool);
  n->kind = kind;
  for (auto* c : children) add_child_qix_filter_node(n, c);
  return n;
}

// The two lists are parallel: entry i of groups belongs to entry i of constraint_ids, so the count
// grows only after both are written. group_count is the highest group plus one, which makes
// skipped numbers real groups that nothing can meet: adding groups 0 and 63 gives 64 groups, 62 of
// them empty.
void add_constraint(qix_term_filter* f, uint32_t id, uint32_t group) {
  set_int_array(f->groups, f->constraint_count, (int32_t)group);
  set_int_array(f->constraint_ids, f->constraint_count++, (int32_t)id);
  if (group + 1 > f->group_count) f->group_count = group + 1;
}

// Each test gets its own context and filter and assigns index itself; whatever index holds at the
// end is removed here. A test that builds several must remove the previous one first.
struct DocFilter : ::testing::Test {
  qix* index = nullptr;
  qix_query_context* context = new_query_context_qix();
  qix_term_filter* f = new_qix_term_filter();
  void TearDown() override {
    // The filter goes before the context, because its tree may consist of nodes from the context's
    // pool and is given back to that pool here.
    free_qix_term_filter(f);
    free_query_context_qix(context, 0);
    if (index) rm_qix(index, 0);
  }
  // '1' kept, '0' rejected, per unit.
  std::string run(uint32_t mode = 0, std::string* stops = nullptr) {
    std::string kept;
    // An index held by a builder has no document table, so the unit count has to come from
    // whichever of the two is present.
    uint32_t units = index->builder ? index->builder->unit_count : index->docs->unit_count;
    for (uint32_t u = 0; u < units; u++) {
      // The filter writes only 0 or 1, so a 7 in the stops string would show that it left the flag
      // unset.
      uint32_t stop = 7;
      kept += filter_by_location_qix(&stop, mode, f, u, 0, index, context) ? '1' : '0';
      if (stops) *stops += (char)('0' + stop);
    }
    return kept;
  }
};

// Every step gives the same answers over a loaded document table and over a
// builder that holds the same documents.
TEST_F(DocFilter, EachStepKeepsOrRejectsAndCounts) {
  // kept has one character per unit. counted leaves out units rejected by date, so it can be
  // smaller than the number of zeros in kept.
  struct row {
    const char* name;
    std::function<void(qix_term_filter*, qix_filter_node_pool*)> set;
    const char* kept;
    uint32_t counted;
  } rows[] = {
      {"nothing asked", [](qix_term_filter*, qix_filter_node_pool*) {}, "11111111", 0},
      {"field 1 only", [](qix_term_filter* f, qix_filter_node_pool*) { set_field_qix_term_filter(f, 1); }, "01010101",
       4},
      {"fields 0 and 1",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         add_field_qix_term_filter(f, 0);
         add_field_qix_term_filter(f, 1);
       },
       "11111111", 0},
      {"date range, not counted",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         f->date_flag = 1, f->from_date = 20200201, f->to_date = 20200301;
       },
       "00111100", 0},
      {"to-date reaches into the range",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         // Document 0 starts before this range and ends after it. It is kept because the test is
         // for overlap: its to-date is not before the range's start, and its date is not after the
         // range's end.
         f->date_flag = 1, f->from_date = 20200105, f->to_date = 20200106;
       },
       "11000000", 0},
      // A field and dates are checked without the other tables; a date with
      // another check goes the long way: both count only the field's and the
      // other check's rejections.
      {"date range and field 1",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         // The field is checked first, so units 0, 2, 4 and 6 are counted. Units 1 and 7 pass the
         // field, then fall to the dates without being counted, which gives 4.
         set_field_qix_term_filter(f, 1);
         f->date_flag = 1, f->from_date = 20200201, f->to_date = 20200301;
       },
       "00010100", 4},
      {"date range and an integer range",
       [](qix_term_filter* f, qix_filter_node_pool* p) {
         // Dates remove documents 0 and 3 uncounted. Of the two left, document 1 holds 10 in field
         // 0, below the minimum of 15, so its two units are the ones counted.
         f->date_flag = 1, f->from_date = 20200201, f->to_date = 20200301;
         f->int_tree = range(p, 0, 15, 20);
       },
       "00001100", 2},
      {"integer range", [](qix_term_filter* f, qix_filter_node_pool* p) { f->int_tree = range(p, 0, 10, 15); },
       "00111100", 4},
      {"range on a missing field",
       [](qix_term_filter* f, qix_filter_node_pool* p) { f->int_tree = range(p, ABSENT, 0, -1); }, "00000000", 8},
      {"range on a field past the table",
       [](qix_term_filter* f, qix_filter_node_pool* p) { f->int_tree = range(p, 7, -1, 50); }, "00000000", 8},
      {"range without bounds on a missing field",
       [](qix_term_filter* f, qix_filter_node_pool* p) { f->int_tree = range(p, ABSENT, -1, -1); }, "11111111", 0},
      {"OR without children", [](qix_term_filter* f, qix_filter_node_pool* p) { f->int_tree = op(p, 2, {}); },
       "00000000", 8},
      {"AND without children", [](qix_term_filter* f, qix_filter_node_pool* p) { f->int_tree = op(p, 1, {}); },
       "11111111", 0},
      {"NOT of a range",
       [](qix_term_filter* f, qix_filter_node_pool* p) { f->int_tree = op(p, 3, {range(p, 1, -1, 200)}); },
       "00001111", 4},
      {"OR of ranges",
       [](qix_term_filter* f, qix_filter_node_pool* p) {
         // Document 0 meets the first range with 5 and document 3 the second with 400; the two in
         // the middle meet neither.
         f->int_tree = op(p, 2, {range(p, 0, -1, 5), range(p, 1, 400, -1)});
       },
       "11000011", 4},
      {"unknown kind", [](qix_term_filter* f, qix_filter_node_pool* p) { f->int_tree = op(p, 9, {}); }, "00000000", 8},
      {"one group of two terms",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         add_constraint(f, RED, 0);
         add_constraint(f, GREEN, 0);
       },
       "11111100", 2},
      {"two groups",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         add_constraint(f, RED, 0);
         add_constraint(f, GREEN, 1);
       },
       "00001100", 6},
      // Groups on both sides of a 64-group word: the last group decides.
      {"64 groups, all met by one term",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         // One term id stands in all 64 groups. On a match the walk advances the filter's side
         // alone, so a document's single RED meets each of them. At 64 groups the full mask needs
         // its own case, since shifting a 64-bit one by 64 is undefined.
         for (uint32_t g = 0; g < 64; g++) add_constraint(f, RED, g);
       },
       "11001100", 4},
      {"64 groups, the last one unmet",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         for (uint32_t g = 0; g < 63; g++) add_constraint(f, RED, g);
         add_constraint(f, GREEN, 63);
       },
       "00001100", 6},
      {"65 groups, the last one unmet",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         // One group more than a word holds, so the filter marks bytes in the context's buffer
         // instead of bits. Document 0 meets groups 0 to 63 but not 64, and must still be
         // rejected.
         for (uint32_t g = 0; g < 64; g++) add_constraint(f, RED, g);
         add_constraint(f, GREEN, 64);
       },
       "00001100", 6},
      {"65 groups, all met",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         for (uint32_t g = 0; g < 64; g++) add_constraint(f, RED, g);
         add_constraint(f, BLUE, 64);
       },
       "11000000", 6},
      {"an empty group among 64",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         // Groups 1 to 62 have no term at all, so even a document holding RED leaves them unmet.
         add_constraint(f, RED, 0);
         add_constraint(f, RED, 63);
       },
       "00000000", 8},
      {"a term the index lacks",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         // The absent id is larger than the documents' terms, so it matches none of them; GREEN
         // alone still satisfies the group for documents 1 and 2.
         add_constraint(f, GREEN, 0);
         add_constraint(f, ABSENT, 0);
       },
       "00111100", 4},
      {"only a term the index lacks",
       [](qix_term_filter* f, qix_filter_node_pool*) { add_constraint(f, ABSENT, 0); }, "00000000", 8},
      {"excluded term",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         set_int_array(f->excluded, f->excluded_count++, BANNED);
       },
       "11110011", 2},
      {"authorization answered",
       [](qix_term_filter* f, qix_filter_node_pool*) {
         // The allowed bytes are indexed by document, not by type: documents 1 and 3 both have
         // type 1, yet 1 is kept and 3 rejected. Document 0 is kept although its byte is 0,
         // because type 0 is not checked.
         f->auth->in_use = 1, f->auth->answered = 1;
         const char allowed[] = {0, 1, 0, 0};
         // The length is passed explicitly because the flags contain zero bytes, the first one
         // included.
         set_bytes_d_string(f->auth->allowed, allowed, 4);
       },
       "11110000", 4},
      {"authorization not answered",
       [](qix_term_filter* f, qix_filter_node_pool*) { f->auth->in_use = 1; }, "11111111", 0},
      {"authorization set not in use",
       [](qix_term_filter* f, qix_filter_node_pool*) { f->auth->in_use = 0, f->auth->answered = 1; }, "11111111", 0},
  };
  for (bool built : {false, true}) {
    if (index) rm_qix(index, 0);
    index = built ? make_builder_doc_index(four_docs(), 2) : make_doc_index(four_docs(), 2);
    for (auto& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (built ? ", builder" : ", loaded"));
      capture_errors errors;
      // Gives the previous row's tree back and zeroes the counter, so each row starts from a
      // filter that asks nothing.
      reset_qix_term_filter(f);
      r.set(f, context->node_pool);
      // The filter merges constraint ids with the document's terms in one forward walk; ids out of
      // order could be stepped over and leave their group unmet.
      sort_bool_terms_qix_term_filter(f);
      EXPECT_EQ(run(), r.kept);
      EXPECT_EQ(f->rejected->value, r.counted);
      EXPECT_TRUE(errors.empty());
    }
    // A pass flag keeps a unit whatever the filter says and leaves the stop flag.
    reset_qix_term_filter(f);
    // An OR without children rejects every document, so a kept unit can only be due to the pass
    // flag.
    f->int_tree = op(context->node_pool, 2, {});
    uint32_t stop = 5;
    EXPECT_EQ(filter_by_location_qix(&stop, 0, f, 0, 1, index, context), 1u);
    EXPECT_EQ(stop, 5u);
  }
}

// A builder's documents come in any date order: its scans never stop early,
// and the documents it marks deleted are rejected and counted.
TEST_F(DocFilter, BuilderDocumentsNeverStopAScanAndKeepTheirDeletions) {
  capture_errors errors;
  // Document 2 is marked deleted, which is units 4 and 5. The filter asks nothing, yet an index
  // with a builder takes the full sequence of checks, where deletions are looked up.
  index = make_builder_doc_index(four_docs(), 2, true, true, {2});
  EXPECT_EQ(run(), "11110011");
  EXPECT_EQ(f->rejected->value, 2u);
  for (uint32_t mode : {0u, 1u}) {
    reset_qix_term_filter(f);
    // Only document 1 falls in this one-day range. A loaded index would raise the stop flag for
    // units outside it, but a builder's date-ordered prefix has length 0.
    f->date_flag = 1, f->from_date = 20200201, f->to_date = 20200201;
    std::string stops;
    EXPECT_EQ(run(mode, &stops), "00110000");
    EXPECT_EQ(stops, "00000000");
  }
  // Without a to-date field the document's date is its only one.
  index->builder->fields->to_date_flag = 0;
  reset_qix_term_filter(f);
  // The same range keeps document 0 when to-dates are in use. Without them its end equals its
  // start, which lies before the range.
  f->date_flag = 1, f->from_date = 20200105, f->to_date = 20200106;
  EXPECT_EQ(run(), "00000000");
  EXPECT_TRUE(errors.empty());
}

// A unit past the table, or one whose document is past the document count (a
// corrupt table), is rejected and counted whether the filter asks anything
// or not; the stop flag is cleared either way.
TEST_F(DocFilter, UnitsNamingNoDocumentAreRejectedWithOrWithoutChecks) {
  capture_errors errors;
  index = make_doc_index(four_docs(), 2);
  // Unit 5 now names document 4, one past the last, which must be caught before any per-document
  // table is read.
  index->docs->unit_doc[5] = index->docs->doc_count;
  for (bool checks : {false, true}) {
    SCOPED_TRACE(checks ? "a field asked" : "nothing asked");
    reset_qix_term_filter(f);
    if (checks) {
      // Fields 0 and 1 cover every unit, so a rejection can only come from the unit or document
      // number.
      add_field_qix_term_filter(f, 0);
      add_field_qix_term_filter(f, 1);
    }
    EXPECT_EQ(run(), "11111011");
    // The table holds units 0 to 7, so 8 is the first number past it and the other one lies far
    // beyond.
    for (uint32_t unit : {8u, ABSENT}) {
      uint32_t stop = 7;
      EXPECT_EQ(filter_by_location_qix(&stop, 0, f, unit, 0, index, context), 0u);
      EXPECT_EQ(stop, 0u);
    }
    // One rejection from the run, for unit 5, and two from the units past the table.
    EXPECT_EQ(f->rejected->value, 3u);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(DocFilter, PatchDeletionsAreRejectedAndCounted) {
  capture_errors errors;
  index = make_doc_index(four_docs(), 2);
  index->patch = new_qix_patch();
  set_hash_string(index->patch->deleted_set, "u2", 1);
  // Both steps are needed: the filter consults the set of deleted addresses only while this count
  // is non-zero. "u2" belongs to document 2, hence units 4 and 5.
  index->patch->deleted_count = 1;
  EXPECT_EQ(run(), "11110011");
  EXPECT_EQ(f->rejected->value, 2u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DocFilter, StopFlagOnlyInsideTheDateOrderedPrefix) {
  struct row {
    // ordered counts units, not documents. With 5, units 0 to 4 form the prefix, so of the four
    // units dated after the range only unit 4 raises the flag.
    uint32_t mode, from, to, ordered;
    const char* kept;
    const char* stops;
  } rows[] = {
      // mode 0 scans upward: a unit dated after the range ends it
      {0, 20200101, 20200201, ABSENT, "11110000", "00001111"},
      {0, 20200101, 20200201, 5, "11110000", "00001000"},
      // mode 1 scans downward: a unit that ended before the range ends it
      {1, 20200301, 20200401, ABSENT, "00001111", "11110000"},
      {1, 20200301, 20200401, 1, "00001111", "10000000"},
      // both sides of a range in the middle
      {0, 20200201, 20200201, ABSENT, "00110000", "00001111"},
      {1, 20200201, 20200201, ABSENT, "00110000", "11000000"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(r.ordered));
    if (index) rm_qix(index, 0);
    // The prefix length is fixed when the index is made, so each row needs a new one.
    index = make_doc_index(four_docs(), 2, true, true, r.ordered);
    reset_qix_term_filter(f);
    f->date_flag = 1, f->from_date = r.from, f->to_date = r.to;
    std::string stops;
    EXPECT_EQ(run(r.mode, &stops), r.kept);
    EXPECT_EQ(stops, r.stops);
    EXPECT_EQ(f->rejected->value, 0u);
  }
  // A document without to-date and with date 0 never stops a downward scan.
  rm_qix(index, 0);
  std::vector<doc> d = four_docs();
  // Both units of document 0 are rejected, but an end date of 0 means no date and says nothing
  // about the units still to come. Document 1 has a real end before the range and raises the flag.
  d[0].date = d[0].to_date = 0;
  index = make_doc_index(d, 2);
  reset_qix_term_filter(f);
  f->date_flag = 1, f->from_date = 20200301, f->to_date = 20200401;
  std::string stops;
  EXPECT_EQ(run(1, &stops), "00001111");
  EXPECT_EQ(stops, "00110000");
}

TEST_F(DocFilter, DistancesMatchTheFormulaBitForBit) {
  // A fixed seed gives the same points on every run, so a mismatch can be reproduced. These
  // documents list no fields and so get one unit each, which lets the loop below use d as both
  // unit and document number.
  std::mt19937 rng(125);
  std::uniform_real_distribution<float> lat(-80, 80), lon(-179, 179);
  std::vector<doc> docs(200);
  for (auto& d : docs) d.x = lat(rng), d.y = lon(rng);
  docs[0].x = 40.0f, docs[0].y = -74.0f;
  docs[1].x = 40.1f, docs[1].y = -74.0f;
  docs[2].x = 40.2f, docs[2].y = -74.0f;
  // The low bit picks the formula and the upper half the storage: 0 is great-circle and 1 planar
  // on a loaded index, 2 and 3 the same on a builder.
  for (uint32_t form = 0; form < 4; form++) {
    uint32_t planar = form & 1;
    if (index) rm_qix(index, 0);
    index = form < 2 ? make_doc_index(docs, 0, true, false) : make_builder_doc_index(docs, 0, true, false);
    reset_qix_term_filter(f);
    f->has_loc_x = f->has_loc_y = 1;
    f->loc_x = 40.0f, f->loc_y = -74.0f;
    f->has_max_dist = 1;
    f->max_dist_sq = planar ? 0.0225f : 100.0f;  // 0.15 degrees; 10 miles
    f->planar = planar;
    std::string kept = run();
    uint32_t stop;
    for (uint32_t d = 0; d < docs.size(); d++) {
      // A squared distance cannot be negative, so a leftover -1 would show that the distance step
      // was skipped.
      f->last_dist_sq = -1;
      uint32_t keep = filter_by_location_qix(&stop, 0, f, d, 0, index, context);
      float expected = reference_squared_distance(planar, docs[d].x, docs[d].y, 40.0f, -74.0f);
      // Compares the bits, not the values: a change in the order of roundings would move the last
      // digits and alter the stored distances.
      EXPECT_EQ(memcmp(&f->last_dist_sq, &expected, sizeof(float)), 0) << d;
      EXPECT_EQ(keep, expected <= f->max_dist_sq ? 1u : 0u) << d;
    }
    // 40.1 is about 6.9 miles or 0.1 degrees away, 40.2 twice that.
    EXPECT_EQ(kept.substr(0, 3), "110");
  }
  float six = reference_squared_distance(false, 40.1f, -74.0f, 40.0f, -74.0f);
  EXPECT_NEAR(sqrtf(six), 6.9f, 0.05f);
}

TEST_F(DocFilter, MissingCoordinatesAreReportedAndTheUnitGoesOn) {
  // Each row takes away one thing the distance test needs: the index's coordinates, then the
  // location's x, then its y.
  struct row {
    bool index_coordinates, loc_x, loc_y;
  } rows[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (bool built : {false, true}) {
    for (auto& r : rows) {
      if (index) rm_qix(index, 0);
      index = built ? make_builder_doc_index(four_docs(), 2, r.index_coordinates)
                    : make_doc_index(four_docs(), 2, r.index_coordinates);
      reset_qix_term_filter(f);
      f->has_loc_x = r.loc_x, f->has_loc_y = r.loc_y;
      // With a limit of 0, documents away from the location would be rejected if they were
      // measured, so keeping all eight units shows that the test was skipped.
      f->has_max_dist = 1, f->max_dist_sq = 0;
      capture_errors errors;
      EXPECT_EQ(run(), "11111111");
      // One report per unit. A fatal check is used because the next lines read the first entry.
      ASSERT_EQ(errors.size(), 8u);
      EXPECT_EQ(errors[0].first, 0u);
      EXPECT_EQ(errors[0].second, "ERROR: lsda;jfkalsdweo35fdlkj");
    }
  }
}

TEST(DocFilterCopy, CopyIsDeepSharesTheAuthorizationSetAndFreesEverything) {
  // Counting starts before the first allocation, so the final check covers the pool and both
  // filters.
  counting_hooks_scope hooks;
  qix_filter_node_pool* pool = new_qix_filter_node_pool();
  qix_term_filter* s = new_qix_term_filter();
  qix_term_filter* t = new_qix_term_filter();
  add_field_qix_term_filter(s, 3);
  add_field_qix_term_filter(s, 4);
  // The groups are added as 1, then 0, so group_count is already 2 after the first call and must
  // not shrink with the second.
  add_constraint(s, 7, 1);
  add_constraint(s, 8, 0);
  set_int_array(s->excluded, s->excluded_count++, 11);
  set_int_array(s->others, s->other_count++, 12);
  s->date_flag = 1, s->from_date = 5, s->to_date = 6;
  s->rejected->value = 42;
  s->loc_x = 1.5f, s->has_loc_x = 1, s->loc_y = 2.5f, s->has_loc_y = 1, s->loc_z = 3.5f, s->has_loc_z = 1;
  s->max_dist_sq = 9, s->has_max_dist = 1, s->planar = 1;
  // Four nodes: the AND, a range, the NOT and the range below it. The copy must duplicate all
  // four.
  s->int_tree = op(pool, 1, {range(pool, 0, 1, 2), op(pool, 3, {range(pool, 1, 3, -1)})});
  t->int_tree = range(pool, 0, 0, 0);  // given back by the copy
  ASSERT_EQ(copy_qix_term_filter(t, s), 1u);
  EXPECT_EQ(t->field_count, 2u);
  EXPECT_EQ(get_int_array(t->fields, 1), 4);
  EXPECT_EQ(t->constraint_count, 2u);
  EXPECT_EQ(get_int_array(t->groups, 0), 1);
  EXPECT_EQ(t->group_count, 2u);
  EXPECT_EQ(t->excluded_count, 1u);
  EXPECT_EQ(t->other_count, 1u);
  EXPECT_EQ(t->to_date, 6u);
  EXPECT_EQ(t->rejected->value, 42u);
  EXPECT_NE(t->rejected, s->rejected);
  EXPECT_EQ(t->loc_z, 3.5f);
  EXPECT_EQ(t->has_loc_z, 1u);
  EXPECT_EQ(t->planar, 1u);
  ASSERT_NE(t->int_tree, s->int_tree);
  EXPECT_EQ(t->int_tree->child_count, 2u);
  auto* n = (qix_filter_node*)get_ptr_array(t->int_tree->children, 1);
  EXPECT_NE(n, get_ptr_array(s->int_tree->children, 1));
  EXPECT_EQ(((qix_filter_node*)get_ptr_array(n->children, 0))->min, 3u);
  EXPECT_EQ(t->auth, s->auth);
  // One reference for each filter. The copy takes its own, so either filter can be freed first.
  EXPECT_EQ(s->auth->refcount, 2u);

  // Reset: every member back, the tree given back to its pool, the shared set cleared.
  s->auth->answered = 1, s->auth->type_count = 2;
  set_ptr_array(s->auth->texts, 0, new_copy_d_string("group-a"));
  // Taken after the copy, so the growth seen below comes from the reset giving back the four
  // copied nodes.
  uint32_t spare = pool->count;
  // The authorization set is shared, so resetting the copy also empties it for the source, which
  // the checks through s confirm.
  reset_qix_term_filter(t);
  EXPECT_EQ(t->field_count + t->constraint_count + t->excluded_count + t->other_count + t->group_count, 0u);
  EXPECT_EQ(t->to_date, ABSENT);
  EXPECT_EQ(t->rejected->value, 0u);
  EXPECT_EQ(t->has_max_dist + t->has_loc_x + t->planar, 0u);
  EXPECT_EQ(t->int_tree, nullptr);
  EXPECT_EQ(pool->count, spare + 4);
  EXPECT_EQ(s->auth->answered, 0u);
  EXPECT_EQ(s->auth->type_count, 0u);
  EXPECT_EQ(get_ptr_array(s->auth->texts, 0), nullptr);

  // Drops one of the two references; the set itself has to survive for s.
  free_qix_term_filter(t);
  EXPECT_EQ(s->auth->refcount, 1u);
  free_qix_term_filter(s);
  // The pool goes last because freeing s gives its tree back to it.
  free_qix_filter_node_pool(pool);
  EXPECT_EQ(counting_hooks::live, 0);
}

TEST(DocFilterAuth, AllowedOnlyWhereTheAnsweredSetSaysSo) {
  qix_auth_set* s = new_qix_auth_set();
  // A set that has not been answered allows every document.
  EXPECT_EQ(is_allowed_qix_auth_set(s, 5), 1u);
  s->answered = 1;
  const char allowed[] = {1, 0, 1};
  set_bytes_d_string(s->allowed, allowed, 3);
  EXPECT_EQ(is_allowed_qix_auth_set(s, 0), 1u);
  EXPECT_EQ(is_allowed_qix_auth_set(s, 1), 0u);
  // The answer covers documents 0 to 2; one past its end is refused, not allowed.
  EXPECT_EQ(is_allowed_qix_auth_set(s, 3), 0u);
  // Stands in for a second holder. The first release then just lowers the count, which keeps s
  // readable for the next check, and the last one frees it.
  s->refcount++;
  release_qix_auth_set(s);
  EXPECT_EQ(s->refcount, 1u);
  release_qix_auth_set(s);
}

// Whatever a set was given, a clear leaves it empty and answering nothing:
// a whole group, and each single trace an addition leaves.
TEST(DocFilterAuth, ClearEmptiesASetHoweverItWasUsed) {
  // Each case leaves a different trace, so a clear that judged by a single member whether there
  // was anything to do would miss some of them.
  struct {
    const char* name;
    std::function<void(qix_auth_set*)> use;
  } cases[] = {
      {"group answered",
       [](qix_auth_set* s) {
         set_hash_long(s->ids, 7, 0);
         set_ptr_array(s->texts, 0, new_copy_d_string("a"));
         set_int_array(s->list, 0, 7);
         set_int_array(s->first, 0, 5);
         set_int_array(s->second, 0, 1);
         set_int_array_2d(s->table, 0, 0, 4);
         s->type_count = 1;
         const char allowed[] = {0, 0, 0, 0, 1};
         set_bytes_d_string(s->allowed, allowed, 5);
         s->answered = 1;
       }},
      {"server only", [](qix_auth_set* s) { set_hash_long(s->ids, 3, 0); }},
      {"types only", [](qix_auth_set* s) { s->type_count = 1; }},
      {"accepted only", [](qix_auth_set* s) { set_bytes_d_string(s->allowed, "\1", 1); }},
      {"answered only", [](qix_auth_set* s) { s->answered = 1; }},
  };
  for (const auto& c : cases) {
    qix_auth_set* s = new_qix_auth_set();
    ASSERT_NE(s, nullptr);
    for (int round = 0; round < 2; round++) {  // the second use of a cleared set
      c.use(s);
      clear_qix_auth_set(s);
      EXPECT_EQ(s->answered + s->type_count + s->ids->count, 0u) << c.name;
      EXPECT_EQ(find_hash_long(7, s->ids), ABSENT) << c.name;
      EXPECT_EQ(s->allowed->len, 0u) << c.name;
      EXPECT_EQ(get_ptr_array(s->texts, 0), nullptr) << c.name;
      EXPECT_EQ(get_int_array(s->list, 0) + get_int_array(s->first, 0) + get_int_array(s->second, 0), 0) << c.name;
      EXPECT_EQ(get_int_array_2d(s->table, 0, 0), 0) << c.name;
      EXPECT_EQ(is_allowed_qix_auth_set(s, 0), 1u) << c.name;
    }
    // A clear of a set nobody touched since changes nothing.
    clear_qix_auth_set(s);
    EXPECT_EQ(s->answered + s->type_count + s->ids->count + (uint32_t)s->allowed->len, 0u) << c.name;
    release_qix_auth_set(s);
  }
}

}  // namespace

// ---- against SQLite: the same documents in a table, each filter as a WHERE clause

namespace {

// The library is looked up at run time, so the tests build without its headers and can be skipped
// where it is not installed. Its handles are passed as plain void pointers.
struct sqlite_api {
  void* lib = nullptr;
  int (*open)(const char*, void**) = nullptr;
  int (*exec)(void*, const char*, void*, void*, char**) = nullptr;
  int (*prepare)(void*, const char*, int, void**, const char**) = nullptr;
  int (*step)(void*) = nullptr;
  int (*column_int)(void*, int) = nullptr;
  int (*finalize)(void*) = nullptr;
  int (*close)(void*) = nullptr;
  int (*bind_int)(void*, int, int) = nullptr;
  int (*reset)(void*) = nullptr;
  bool load() {
    lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    open = (decltype(open))dlsym(lib, "sqlite3_open");
    exec = (decltype(exec))dlsym(lib, "sqlite3_exec");
    prepare = (decltype(prepare))dlsym(lib, "sqlite3_prepare_v2");
    step = (decltype(step))dlsym(lib, "sqlite3_step");
    column_int = (decltype(column_int))dlsym(lib, "sqlite3_column_int");
    finalize = (decltype(finalize))dlsym(lib, "sqlite3_finalize");
    close = (decltype(close))dlsym(lib, "sqlite3_close");
    bind_int = (decltype(bind_int))dlsym(lib, "sqlite3_bind_int");
    reset = (decltype(reset))dlsym(lib, "sqlite3_reset");
    // One missing function makes the whole load fail, so later code can call any of them without
    // checking.
    return open && exec && prepare && step && column_int && finalize && close && bind_int && reset;
  }
};

constexpr uint32_t SQL_DOCS = 10000, SQL_TERMS = 20, SQL_FIELDS = 3;
// The code sqlite3_step returns while a result row is available, repeated here because the header
// is not included.
constexpr int SQLITE_ROW = 100;

// A random integer-constraint tree (depth at most 3) and its WHERE clause.
std::string random_tree(std::mt19937& rng, qix_filter_node_pool* pool, qix_filter_node** out, uint32_t depth) {
  // A draw of 4 is folded into 0, so ranges come up twice as often as each operator. From depth 3
  // on only ranges are made, which ends the recursion.
  uint32_t kind = depth >= 3 ? 0 : rng() % 5;
  if (kind == 4) kind = 0;
  qix_filter_node* n = take_qix_filter_node(pool);
  *out = n;
  n->kind = kind;
  if (kind == 0) {
    // Field 3 is past the table's integer fields, 100000000 names none.
    uint32_t r = rng() % 12;
    // Ten of twelve draws name a real field, one names field 3, just past the table, and one names
    // no field.
    n->field = r < 10 ? r % SQL_FIELDS : r == 10 ? SQL_FIELDS : ABSENT;
    bool has = n->field < SQL_FIELDS;
    n->has_min = rng() % 3 != 0;
    n->has_max = rng() % 3 != 0;
    // The minimum may exceed the maximum. With both bounds set, neither the filter nor the clause
    // then accepts any value.
    n->min = rng() % 100, n->max = rng() % 100;
    std::string c = "1";
    // A bound on a field the document lacks fails, so the clause gets a constant 0. Without bounds
    // the clause stays "(1)", just as the filter then accepts a missing value.
    if (n->has_min) c += has ? " AND f" + std::to_string(n->field) + " >= " + std::to_string(n->min) : " AND 0";
    if (n->has_max) c += has ? " AND f" + std::to_string(n->field) + " <= " + std::to_string(n->max) : " AND 0";
    return "(" + c + ")";
  }
  uint32_t children = kind == 3 ? rng() % 2 : rng() % 4;
  std::vector<std::string> parts;
  for (uint32_t i = 0; i < children; i++) {
    qix_filter_node* child;
    parts.push_back(random_tree(rng, pool, &child, depth + 1));
    add_child_qix_filter_node(n, child);
  }
  if (kind == 1 || kind == 2) {
    // Empty operators follow the filter's rules: an AND without children accepts everything, an OR
    // without children nothing.
    if (parts.empty()) return kind == 1 ? "(1)" : "(0)";
    std::string c;
    for (auto& p : parts) c += (c.empty() ? "" : kind == 1 ? " AND " : " OR ") + p;
    return "(" + c + ")";
  }
  // A NOT without a child keeps every document.
  return parts.empty() ? "(1)" : "(NOT " + parts[0] + ")";
}

// Random AND groups of OR'ed terms and excluded terms, and their WHERE clause.
std::string random_terms(std::mt19937& rng, qix_term_filter* f) {
  // Starting from a true constant lets each part be appended with AND, and leaves a valid clause
  // when there are no groups and no exclusions.
  std::string c = "1";
  uint32_t groups = rng() % 4;
  for (uint32_t g = 0; g < groups; g++) {
    std::string any;
    uint32_t terms = 1 + rng() % 3;
    for (uint32_t i = 0; i < terms; i++) {
      uint32_t r = rng() % (SQL_TERMS + 1);
      uint32_t id = r < SQL_TERMS ? r : ABSENT;  // a term the index lacks matches nothing
      add_constraint(f, id, g);
      any += (any.empty() ? "" : " OR ") + (id == ABSENT ? std::string("0") : "t" + std::to_string(id) + " = 1");
    }
    c += " AND (" + any + ")";
  }
  uint32_t excluded = rng() % 3;
  for (uint32_t i = 0; i < excluded; i++) {
    uint32_t id = rng() % SQL_TERMS;
    set_int_array(f->excluded, f->excluded_count++, (int32_t)id);
    c += " AND t" + std::to_string(id) + " = 0";
  }
  // Both lists were filled in random order, and each is matched against the document's ascending
  // terms in a single walk, so both must be sorted before the filter is used.
  sort_bool_terms_qix_term_filter(f);
  sort_excluded_terms_qix_term_filter(f);
  return c;
}

// The table and the index are made once for the four runs below.
struct DocFilterSqlite : ::testing::Test {
  static inline sqlite_api sql;
  static inline void* db = nullptr;
  static inline qix* index = nullptr;
  static void SetUpTestSuite() {
    // Any early return leaves index null, which the runs take as the sign to skip.
    if (!sql.load()) return;
    // One placeholder for the id, three for the fields and twenty for the terms: 24 in step with
    // the columns.
    std::string create = "CREATE TABLE docs(id INTEGER PRIMARY KEY", values = "?";
    for (uint32_t i = 0; i < SQL_FIELDS; i++) create += ", f" + std::to_string(i) + " INTEGER", values += ",?";
    for (uint32_t t = 0; t < SQL_TERMS; t++) create += ", t" + std::to_string(t) + " INTEGER", values += ",?";
    create += ");";
    void* insert = nullptr;
    if (sql.open(":memory:", &db) || sql.exec(db, create.c_str(), nullptr, nullptr, nullptr) ||
        sql.exec(db, "BEGIN", nullptr, nullptr, nullptr) ||
        sql.prepare(db, ("INSERT INTO docs VALUES(" + values + ")").c_str(), -1, &insert, nullptr))
      return;
    std::mt19937 rng(2026);
    std::vector<doc> docs(SQL_DOCS);
    for (uint32_t d = 0; d < SQL_DOCS; d++) {
      // SQLite numbers bound parameters from 1.
      int column = 1;
      sql.bind_int(insert, column++, (int)d);
      for (uint32_t i = 0; i < SQL_FIELDS; i++) {
        docs[d].ints.push_back(rng() % 100);
        sql.bind_int(insert, column++, (int)docs[d].ints.back());
      }
      for (uint32_t t = 0; t < SQL_TERMS; t++) {
        bool has = rng() % 4 == 0;
        // Terms are visited in ascending order, so the list comes out sorted as the filter needs
        // it.
        if (has) docs[d].bools.push_back(t);
        sql.bind_int(insert, column++, has);
      }
      sql.step(insert);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sql.reset(insert);
    }
    sql.finalize(insert);
    if (sql.exec(db, "COMMIT", nullptr, nullptr, nullptr)) return;
    // Made last, so a non-null index also means that the table is complete. Each document gets a
    // single unit, so its row id, document number and unit number agree.
    index = make_doc_index(docs, SQL_FIELDS, false, false);
  }
  static void TearDownTestSuite() {
    if (index) rm_qix(index, 0);
    if (db) sql.close(db);
    index = nullptr, db = nullptr;
  }

  // rounds filters of random constraints: most over a window of 20
  // documents, every 500th over all of them.
  void run(uint32_t seed, uint32_t rounds) {
    if (!index) GTEST_SKIP() << "libsqlite3 is not installed";
    std::mt19937 rng(seed);
    qix_query_context* context = new_query_context_qix();
    qix_term_filter* f = new_qix_term_filter();
    capture_errors errors;
    // Five mismatches end the run, so a general failure does not print thousands of queries.
    uint32_t mismatches = 0;
    for (uint32_t round = 0; round < rounds && mismatches < 5; round++) {
      reset_qix_term_filter(f);
      std::string where;
      // 0 gives a tree alone, 1 terms alone and 2 both, so the clause is never empty.
      uint32_t mix = rng() % 3;
      if (mix != 1) where += random_tree(rng, context->node_pool, &f->int_tree, 0);
      if (mix != 0) where += std::string(where.empty() ? "" : " AND ") + "(" + random_terms(rng, f) + ")";
      uint32_t first = 0, last = SQL_DOCS - 1;
      // The window's start is at most 9979 and its end at most 9998, inside the table. Rounds 0,
      // 500, 1000 and so on scan everything, which is five full scans in 2500 rounds.
      if (round % 500 != 0) first = rng() % (SQL_DOCS - 20), last = first + 19;
      std::string query = "SELECT id FROM docs WHERE id BETWEEN " + std::to_string(first) + " AND " +
                          std::to_string(last) + " AND " + where + " ORDER BY id";
      void* stmt = nullptr;
      ASSERT_EQ(sql.prepare(db, query.c_str(), -1, &stmt, nullptr), 0) << query;
      std::vector<uint32_t> expected, kept;
      while (sql.step(stmt) == SQLITE_ROW) expected.push_back((uint32_t)sql.column_int(stmt, 0));
      sql.finalize(stmt);
      for (uint32_t d = first; d <= last; d++) {
        uint32_t stop;
        if (filter_by_location_qix(&stop, 0, f, d, 0, index, context)) kept.push_back(d);
      }
      // Both lists are in ascending document order, so comparing them directly finds missing and
      // surplus documents alike.
      if (kept != expected) {
        mismatches++;
        ADD_FAILURE() << query << ": " << kept.size() << " kept, " << expected.size() << " selected";
      }
    }
    EXPECT_TRUE(errors.empty());
    free_qix_term_filter(f);
    free_query_context_qix(context, 0);
  }
};

// 10,000 filters in all, as four runs.
TEST_F(DocFilterSqlite, RandomConstraintsRun1) { run(1, 2500); }
// Each run has its own seed, so the four try different filters on the same table.
TEST_F(DocFilterSqlite, RandomConstraintsRun2) { run(2, 2500); }
TEST_F(DocFilterSqlite, RandomConstraintsRun3) { run(3, 2500); }
TEST_F(DocFilterSqlite, RandomConstraintsRun4) { run(4, 2500); }

}  // namespace
