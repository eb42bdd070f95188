// Range and shape filters over the info texts of a loaded fixture index whose
// records own several docs each.
#include "search/postings/cursors/vterm_filter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "search/postings/test_layout/posting_fixture.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"
#include "memory/mem/mem.h"
#include "test_support.h"

namespace {

using posting_fixture::corpus;
using posting_fixture::entry;
// What a seek answers when it finds nothing; walk stops on it.
constexpr uint32_t NONE = 100000000;
// Record g owns docs 3g to 3g+2, so doc / DOCS_PER_RECORD leads back to the record. The expected
// sets below rely on this.
constexpr uint32_t DOCS_PER_RECORD = 3;

// A text's place in this list is its record number in the expected sets. Record 3 has none of the
// filtered fields, record 5 keeps its values after the "." line where filters do not look, record
// 6 puts "nn" before "n" so that a field name must match whole, and record 7 holds 2^31, one more
// than a signed 32-bit value can take.
const std::vector<std::string> INFOS = {
    "n=10\ns=apple\nf=1.5\nd=2024-05-06\nloc={\"type\":\"Point\",\"coordinates\":[1,1]}\n",
    "n=19\ns=apples\nf=2.5\nd=20240506\nloc={\"type\":\"Point\",\"coordinates\":[50,50]}\n",
    "n=20\ns=banana\nf=-3\nd=2024-05-06T10:30\nloc={\"type\":\"Circle\",\"coordinates\":[0,0],\"radius\":5000}\n",
    "other=1\n",
    "n=abc\ns=b\nf=x\nd=garbage\nloc=not json\n",
    "url=x\n.\nn=15\ns=apple\nf=0\n",
    "nn=12\nn=-7\ns=\n",
    "n=2147483648\ns=apple\nd=2024-05-07\n",
};

// Two terms: t0 in every fourth doc, t1 in every fifth.
corpus filter_corpus() {
  // 8 records of 3 docs make 24 docs, with first docs 0, 3, 6 up to 21.
  corpus c;
  c.nb_docs = (uint32_t)INFOS.size() * DOCS_PER_RECORD;
  for (uint32_t g = 0; g < INFOS.size(); g++) c.first_doc.push_back(g * DOCS_PER_RECORD);
  c.terms.resize(2);
  // With 24 docs, t0 stands in docs 1, 5, 9, 13, 17 and 21 (records 0, 1, 3, 4, 5, 7) and t1 in
  // docs 1, 6, 11, 16 and 21 (records 0, 2, 3, 5, 7).
  for (uint32_t d = 0; d < c.nb_docs; d++)
    for (uint32_t t = 0; t < 2; t++)
      if (d % (4 + t) == 1) {
        entry e;
        e.doc = d;
        e.pos = {0};
        e.sent = {0};
        c.terms[t].push_back(e);
      }
  return c;
}

// A loaded index with the info texts put in by hand, plus the context and the set that the tests
// build their vterms in. Members are initialized in the order declared, so co must stay before x,
// which is made from it.
struct filter_index {
  corpus co = filter_corpus();
  qix* x = posting_fixture::make_loaded(co);
  qix_query_context* c = new_query_context_qix();
  vterm_set* set = new_vterm_set();
  filter_index() {
    // The texts are packed one after another, each closed by a NUL, and info_offsets[g] is the
    // byte where record g begins.
    std::string text;
    qix_docs* d = x->docs;
    d->info_offsets = (uint64_t*)alloc_zeroed_mem(sizeof(uint64_t) * INFOS.size());
    for (size_t g = 0; g < INFOS.size(); g++) {
      d->info_offsets[g] = text.size();
      text += INFOS[g];
      text.push_back('\0');
    }
    d->info_text = (char*)alloc_zeroed_mem(text.size());
    memcpy(d->info_text, text.data(), text.size());
    d->info_bytes = text.size();
  }
  // Released in the reverse order of making: set, context, index.
  ~filter_index() {
    free_vterm_set(set, 0);
    free_query_context_qix(c, 0);
    posting_fixture::release_index(x);
  }
  // The records the vterm yields from doc 0 on, each with the doc it gave.
  std::vector<std::pair<uint32_t, uint32_t>> walk(vterm* v) {
    // Each seek starts one doc after the last answer, so a passing record is listed once for each
    // of its docs. The limit of 100 is above the 24 docs there are; it only ends the loop if a
    // seek stops moving forward.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    open_vterm(v, x, c);
    uint32_t info = NONE;
    for (uint32_t d = next_doc_vterm(&info, v, x, 0, 1, c); d != NONE && out.size() < 100;
         d = next_doc_vterm(&info, v, x, d + 1, 1, c))
      out.emplace_back(info, d);
    return out;
  }
  // Folds the docs of a record into one entry, for tests that care only which records pass.
  std::set<uint32_t> records(vterm* v) {
    std::set<uint32_t> out;
    for (auto& p : walk(v)) out.insert(p.first);
    return out;
  }
};

TEST(VtermFilter, RangeTable) {
  capture_errors errors;
  filter_index ix;
  struct row {
    const char* type;
    const char* field;
    const char* lt;
    const char* lte;
    const char* gt;
    const char* gte;
    std::set<uint32_t> want;
  };
  // In the first row 10 and 19 pass and 20 fails the strict bound; the 15 of record 5 is not seen.
  // An empty bound text is still a bound: gt "" drops record 6, whose value is empty. Unreadable
  // values count as 0, so "x" lies between -3 and 2, and "garbage" passes an upper date bound but
  // no lower one. With no bounds at all a record must still have the field, as the "missing" row
  // shows.
  std::vector<row> rows = {
      {"int", "n", "20", nullptr, nullptr, "10", {0, 1}},
      {"int", "n", nullptr, "20", nullptr, nullptr, {0, 1, 2, 4, 6}},  // "abc" reads 0
      {"int", "n", nullptr, nullptr, "19", nullptr, {2, 7}},           // saturated above 2^31
      {"string", "s", "apples", nullptr, nullptr, nullptr, {0, 6, 7}},
      {"string", "s", nullptr, "apples", nullptr, nullptr, {0, 1, 6, 7}},
      {"string", "s", nullptr, nullptr, "apple", nullptr, {1, 2, 4}},   // "apples" extends "apple"
      {"string", "s", nullptr, nullptr, nullptr, "apple", {0, 1, 2, 4, 7}},
      {"string", "s", "b", nullptr, "", nullptr, {0, 1, 7}},
      {"float", "f", nullptr, nullptr, nullptr, nullptr, {0, 1, 2, 4}},
      {"float", "f", "2", nullptr, "-3", nullptr, {0, 4}},
      {"datetime", "d", nullptr, "2024-05-06", nullptr, nullptr, {0, 1, 4}},
      {"datetime", "d", nullptr, nullptr, nullptr, "20240506", {0, 1, 2, 7}},
      {"datetime", "d", nullptr, nullptr, nullptr, "2024-05-06T10:30", {2, 7}},
      {"datetime", "d", nullptr, nullptr, "2024-05-06T10:30", nullptr, {7}},
      {"int", "missing", nullptr, nullptr, nullptr, nullptr, {}},
  };
  for (const row& r : rows) {
    vterm* v = add_range_filter_vterm(ix.set, r.field, r.type, r.lt, r.lte, r.gt, r.gte, nullptr);
    ASSERT_NE(v, nullptr) << r.type;
    EXPECT_EQ(v->kind, VTERM_RANGE_FILTER);
    EXPECT_EQ(ix.records(v), r.want) << r.type << " " << r.field << " " << (r.lt ? r.lt : "-") << " "
                                     << (r.lte ? r.lte : "-") << " " << (r.gt ? r.gt : "-") << " "
                                     << (r.gte ? r.gte : "-");
  }
  // The type must match exactly: another case or a shortened name builds nothing, and reports no
  // error either.
  EXPECT_EQ(add_range_filter_vterm(ix.set, "n", "Int", "1", nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(add_range_filter_vterm(ix.set, "n", "date", "1", nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST(VtermFilter, SeeksMoveForwardOverDocs) {
  capture_errors errors;
  filter_index ix;
  vterm* v = add_range_filter_vterm(ix.set, "n", "int", nullptr, nullptr, nullptr, "10", nullptr);
  // Every doc of a passing record is a match, never one before the request.
  std::vector<std::pair<uint32_t, uint32_t>> want;
  // These records hold 10, 19, 20 and the saturated value, so the walk must give docs 0 to 8, then
  // 21 to 23.
  for (uint32_t g : {0u, 1u, 2u, 7u})
    for (uint32_t k = 0; k < DOCS_PER_RECORD; k++) want.emplace_back(g, g * DOCS_PER_RECORD + k);
  EXPECT_EQ(ix.walk(v), want);
  // Past the last record, and past the last doc: none.
  vterm_pos r = {(uint32_t)INFOS.size(), 0, 0, 0, 0}, out{};
  // Only the record number of the request counts under this mask; its doc is ignored.
  vterm_pos_mask by_info = {1, 0, 0, 0, 0};
  EXPECT_EQ(next_pos_vterm(&out, v, ix.x, &r, &by_info, 0, ix.c), NONE);
  uint32_t info = 0;
  EXPECT_EQ(next_doc_vterm(&info, v, ix.x, ix.co.nb_docs, 0, ix.c), NONE);
  // A request for a record that itself passes is answered with that record's first doc, 6, not
  // with a later one.
  r = {2, 0, 0, 0, 0};
  EXPECT_EQ(next_pos_vterm(&out, v, ix.x, &r, &by_info, 0, ix.c), 2 * DOCS_PER_RECORD);
  EXPECT_EQ(out.info, 2u);
  // The fixture's records are undated: a date of 0 starts at record 0, a later one finds no record.
  EXPECT_EQ(first_doc_from_date_vterm(&info, v, ix.x, 0, 0, ix.c), 0u);
  EXPECT_EQ(first_doc_from_date_vterm(&info, v, ix.x, 1, 0, ix.c), NONE);
  // Over an index being built nothing is found.
  qix_builder* saved = ix.x->builder;
  // The value 1 is no usable pointer. It only makes the index look under construction, so the seek
  // has to give up before reading through it, and the saved value must be back before the fixture
  // is torn down.
  ix.x->builder = (qix_builder*)1;
  EXPECT_EQ(next_pos_vterm(&out, v, ix.x, &r, &by_info, 0, ix.c), NONE);
  ix.x->builder = saved;
  EXPECT_TRUE(errors.empty());
}

TEST(VtermFilter, ShapeFilters) {
  capture_errors errors;
  filter_index ix;
  vterm* circle = add_shape_filter_vterm(ix.set, "loc", "{\"type\":\"Circle\",\"coordinates\":[0,0],\"radius\":1000}",
                                         nullptr);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->kind, VTERM_GEO_SHAPE_FILTER);
  // The point within passes; the wider circle contains the filter's and does not.
  EXPECT_EQ(ix.records(circle), std::set<uint32_t>({0}));
  vterm* wide = add_shape_filter_vterm(ix.set, "loc", "{\"type\":\"Circle\",\"coordinates\":[40,0],\"radius\":5000}",
                                       nullptr);
  // The two circles have equal radii and different centres, so neither contains the other and they
  // count as meeting.
  EXPECT_EQ(ix.records(wide), std::set<uint32_t>({0, 2}));  // a point within, two circles meeting
  vterm* point = add_shape_filter_vterm(ix.set, "loc", "{\"type\":\"Point\",\"coordinates\":[1,1]}", nullptr);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(ix.records(point), std::set<uint32_t>({0}));  // a circle containing the point does not pass
  // Neither text parses as a shape, so no vterm is made; the check at the end of the test shows
  // that nothing is reported.
  EXPECT_EQ(add_shape_filter_vterm(ix.set, "loc", "{\"type\":\"Polygon\"}", nullptr), nullptr);
  EXPECT_EQ(add_shape_filter_vterm(ix.set, "loc", "", nullptr), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST(VtermFilter, AndOfTermAndFilterMatchesTheOracle) {
  capture_errors errors;
  filter_index ix;
  for (uint32_t t = 0; t < 2; t++)
    for (const char* gte : {"10", "-100", "20"}) {
      // The oracle works on whole records, which is enough because every doc of a passing record
      // matches the filter: a term in any one of them makes the AND hold. For t0 and gte 10 the
      // filter passes records 0, 1, 2 and 7, so the AND leaves 0, 1 and 7.
      vterm* and_node = add_bool_vterm(ix.set, VTERM_AND, 0, nullptr);
      add_word_vterm(ix.set, t, and_node);
      add_range_filter_vterm(ix.set, "n", "int", nullptr, nullptr, nullptr, gte, and_node);
      // The same filter outside the tree gives the passing records on its own, without the AND
      // under test.
      vterm* alone = add_range_filter_vterm(ix.set, "n", "int", nullptr, nullptr, nullptr, gte, nullptr);
      std::set<uint32_t> want;
      std::set<uint32_t> passing = ix.records(alone);
      for (const entry& e : ix.co.terms[t])
        if (passing.count(e.doc / DOCS_PER_RECORD)) want.insert(e.doc / DOCS_PER_RECORD);
      EXPECT_EQ(ix.records(and_node), want) << t << " " << gte;
      vterm* or_node = add_bool_vterm(ix.set, VTERM_OR, 0, nullptr);
      add_word_vterm(ix.set, t, or_node);
      add_range_filter_vterm(ix.set, "n", "int", nullptr, nullptr, nullptr, gte, or_node);
      // Turns passing into the union expected of the OR, so it must come after want has been drawn
      // from the filter's records alone.
      for (const entry& e : ix.co.terms[t]) passing.insert(e.doc / DOCS_PER_RECORD);
      EXPECT_EQ(ix.records(or_node), passing) << t << " " << gte;
    }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
