// The doc walk of a word or an AND of words against its twin, the record by
// record loop of next_doc_vterm that the boolean search runs: random corpora
// (records of several docs, rare words with long gaps, entries with long tf
// codes, skip pairs at several intervals), random trees and start records;
// then the trees it must leave alone and corrupt lists.
#include "search/postings/cursors/vterm_doc_walk.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "search/postings/test_layout/posting_fixture.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using posting_fixture::corpus;
using posting_fixture::entry;
constexpr uint32_t NONE = 100000000;

// Records of 1 to 4 docs; term t in a doc with a chance falling from 0.7 to
// under 1 in 100 (gaps past 127 for the rare ones); now and then an entry of
// 130 occurrences, whose tf and length take two bytes.
corpus random_corpus(std::mt19937& rng, uint32_t records, uint32_t terms, uint32_t interval) {
  corpus c;
  c.interval = interval;
  for (uint32_t g = 0; g < records; g++) {
    c.first_doc.push_back(c.nb_docs);
    c.nb_docs += 1 + (rng() % 3 == 0 ? rng() % 4 : 0);
  }
  c.terms.resize(terms);
  for (uint32_t t = 0; t < terms; t++) {
    double chance = t == 0 ? 0.7 : 0.5 / (1 << t);
    for (uint32_t d = 0; d < c.nb_docs; d++) {
      if (std::uniform_real_distribution<double>(0, 1)(rng) >= chance) continue;
      entry e{d, {}, {}};
      uint32_t n = rng() % 40 == 0 ? 130 : 1 + rng() % 3;
      for (uint32_t p = 0; p < n; p++) e.pos.push_back(p * 2);
      c.terms[t].push_back(e);
    }
  }
  return c;
}

struct index_fixture {
  corpus c;
  qix* x;
  qix_query_context* ctx = new_query_context_qix();
  vterm_set* set = new_vterm_set();
  explicit index_fixture(corpus corp) : c(std::move(corp)), x(posting_fixture::make_loaded(c)) {}
  ~index_fixture() {
    free_vterm_set(set, 0);
    free_query_context_qix(ctx, 0);
    posting_fixture::release_index(x);
  }
  uint32_t records() const { return (uint32_t)c.first_doc.size(); }
  uint32_t after(uint32_t g) const { return g + 1 < records() ? c.first_doc[g + 1] : c.nb_docs; }
  // A word alone (one term) or an AND of the terms.
  vterm* tree(const std::vector<uint32_t>& terms, bool and_of_one = false) {
    if (terms.size() == 1 && !and_of_one) return add_word_vterm(set, terms[0], nullptr);
    vterm* root = add_bool_vterm(set, VTERM_AND, 0, nullptr);
    for (uint32_t t : terms) add_word_vterm(set, t, root);
    return root;
  }
  // The records the search loop finds from doc on, one next_doc_vterm each.
  std::vector<uint32_t> stepped(vterm* root, uint32_t doc, uint32_t steps = NONE) {
    std::vector<uint32_t> found;
    for (uint32_t record = 0; doc < c.nb_docs && found.size() < steps;) {
      if (next_doc_vterm(&record, root, x, doc, 0, ctx) == NONE) break;
      found.push_back(record);
      doc = after(record);
    }
    return found;
  }
};

struct walked {
  uint32_t resume = NONE;
  uint32_t found = 0;
  std::vector<uint32_t> ids;
};

walked walk(index_fixture& f, vterm* root, uint32_t doc, uint32_t want) {
  walked w;
  w.ids.assign(want + 1, NONE);
  uint32_t listed = 0;
  w.resume = walk_docs_vterm(&w.found, w.ids.data(), &listed, want, root, f.x, doc, f.ctx);
  w.ids.resize(listed);
  return w;
}

TEST(DocWalk, ListsAndCountsWhatTheRecordLoopFinds) {
  capture_errors errors;
  std::mt19937 rng(177);
  uint32_t checks = 0, long_counts = 0;
  for (uint32_t interval : {2u, 4u, 32u}) {
    index_fixture f(random_corpus(rng, 900, 8, interval));
    for (uint32_t i = 0; i < 120; i++) {
      std::vector<uint32_t> terms;
      for (uint32_t k = 1 + rng() % 4; terms.size() < k;) terms.push_back(rng() % 8);
      if (terms.size() > 1 && rng() % 4 == 0) terms[1] = terms[0];
      bool and_of_one = rng() % 2;
      uint32_t start = rng() % 3 == 0 ? f.c.first_doc[rng() % f.records()] : 0;
      uint32_t want = std::vector<uint32_t>{0, 1, 3, 10, 1000}[rng() % 5];
      std::string name = "interval " + std::to_string(interval) + " from " + std::to_string(start) + " terms";
      for (uint32_t t : terms) name += " " + std::to_string(t);
      SCOPED_TRACE(name);

      vterm* twin = f.tree(terms, and_of_one);
      open_vterm(twin, f.x, f.ctx);
      std::vector<uint32_t> all = f.stepped(twin, start);
      clear_vterm_set(f.set);
      if (all.size() > 50) long_counts++;

      // Walked from the start.
      vterm* root = f.tree(terms, and_of_one);
      open_vterm(root, f.x, f.ctx);
      walked w = walk(f, root, start, want);
      ASSERT_EQ(w.resume, f.c.nb_docs);
      ASSERT_EQ(w.found, all.size());
      std::vector<uint32_t> first(all.begin(), all.begin() + std::min<size_t>(want, all.size()));
      ASSERT_EQ(w.ids, first);
      clear_vterm_set(f.set);

      // Walked after some records were stepped to: the cursors stand inside
      // the lists, each before the next record.
      root = f.tree(terms, and_of_one);
      open_vterm(root, f.x, f.ctx);
      uint32_t steps = 1 + rng() % 5;
      std::vector<uint32_t> head = f.stepped(root, start, steps);
      uint32_t from = head.empty() ? start : f.after(head.back());
      // (A loop that found fewer has run its cursors to the end.)
      if (head.size() == steps && from < f.c.nb_docs) {
        w = walk(f, root, from, 0);
        ASSERT_EQ(w.resume, f.c.nb_docs);
        ASSERT_EQ(head.size() + w.found, all.size());
      }
      clear_vterm_set(f.set);
      checks++;
    }
  }
  EXPECT_EQ(checks, 360u);
  EXPECT_GE(long_counts, 60u);  // the walks cover long intersections
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// What the walk leaves to the seeks: it moves nothing, and the record loop
// then finds what it finds on fresh cursors.
TEST(DocWalk, LeavesOtherTreesToTheSeeks) {
  capture_errors errors;
  std::mt19937 rng(5);
  corpus c = random_corpus(rng, 300, 4, 4);
  c.fields.assign(c.nb_docs, 0);
  for (uint32_t d = 0; d < c.nb_docs; d += 3) c.fields[d] = 1;
  index_fixture f(c);
  qix_term_filter* field0 = new_qix_term_filter();
  set_field_qix_term_filter(field0, 0);
  struct row {
    const char* what;
    std::function<vterm*()> make;
  };
  std::vector<row> rows = {
      {"an OR", [&] {
         vterm* v = add_bool_vterm(f.set, VTERM_OR, 0, nullptr);
         add_word_vterm(f.set, 1, v), add_word_vterm(f.set, 2, v);
         return v;
       }},
      {"an AND over an OR", [&] {
         vterm* v = add_bool_vterm(f.set, VTERM_AND, 0, nullptr);
         add_word_vterm(f.set, 0, v);
         vterm* o = add_bool_vterm(f.set, VTERM_OR, 0, v);
         add_word_vterm(f.set, 1, o), add_word_vterm(f.set, 2, o);
         return v;
       }},
      {"a DIST_5", [&] {
         vterm* v = add_bool_vterm(f.set, VTERM_DIST, 5, nullptr);
         add_word_vterm(f.set, 0, v), add_word_vterm(f.set, 1, v);
         return v;
       }},
      {"a word the filter asks about", [&] {
         vterm* v = f.tree({0, 1});
         copy_chunks_vterm((vterm*)get_ptr_array(v->bool_part->children, 1), field0);
         return v;
       }},
      {"an AND of seventeen words", [&] { return f.tree(std::vector<uint32_t>(17, 0)); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    vterm* twin = r.make();
    open_vterm(twin, f.x, f.ctx);
    std::vector<uint32_t> all = f.stepped(twin, 0);
    clear_vterm_set(f.set);
    vterm* root = r.make();
    open_vterm(root, f.x, f.ctx);
    walked w = walk(f, root, 0, 10);
    EXPECT_EQ(w.resume, NONE);
    EXPECT_EQ(w.found, 0u);
    EXPECT_EQ(f.stepped(root, 0), all);
    clear_vterm_set(f.set);
  }
  // A cursor already past the start: the walk cannot tell what it passed.
  vterm* root = f.tree({0, 1});
  open_vterm(root, f.x, f.ctx);
  std::vector<uint32_t> head = f.stepped(root, 0, 3);
  ASSERT_EQ(head.size(), 3u);
  EXPECT_EQ(walk(f, root, f.c.first_doc[head[0]], 10).resume, NONE);
  clear_vterm_set(f.set);
  free_qix_term_filter(field0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// A corrupt list: the walk stops short of it, reporting nothing, and the
// record loop from where it stopped finds and reports what the loop alone
// does.
TEST(DocWalk, StopsWhereTheSeeksMustReport) {
  std::mt19937 rng(9);
  corpus c = random_corpus(rng, 400, 3, 4);
  // Term 0's entries one byte each for gap and length (no long entries).
  for (entry& e : c.terms[0]) e.pos = {1};
  std::vector<uint64_t> offsets;  // where each entry of term 0 starts
  {
    uint32_t prev = NONE;
    uint64_t at = 0;
    for (const entry& e : c.terms[0]) {
      offsets.push_back(at);
      at += posting_fixture::encode_entry(e, prev, 0).size();
      prev = e.doc;
    }
  }
  ASSERT_GT(offsets.size(), 100u);
  const uint64_t middle = offsets[offsets.size() / 2], last = offsets.back();
  struct row {
    const char* what;
    uint64_t at;       // byte of term 0's list
    uint8_t value;
  };
  std::vector<row> rows = {
      {"a length past the list's end", last + 1, 0x7f},
      {"a doc past the doc count", last, 0x7f},
      {"a long length inside the list", middle + 1, 0xff},
      {"a two-byte gap past the doc count inside the list", middle, 0xbf},
  };
  for (const row& r : rows) {
    for (const std::vector<uint32_t>& terms : std::vector<std::vector<uint32_t>>{{0}, {0, 1}, {1, 0, 0}}) {
      SCOPED_TRACE(std::string(r.what) + " with " + std::to_string(terms.size()) + " words");
      capture_errors errors;
      index_fixture f(c);
      ((uint8_t*)f.x->toc_map)[f.x->term_postings[0] + r.at] = r.value;
      vterm* twin = f.tree(terms);
      open_vterm(twin, f.x, f.ctx);
      std::vector<uint32_t> all = f.stepped(twin, 0);
      auto reports = capture_errors::log();
      if (terms.size() == 1) {
        ASSERT_FALSE(reports.empty());
      }
      clear_vterm_set(f.set);
      errors.clear();

      vterm* root = f.tree(terms);
      open_vterm(root, f.x, f.ctx);
      walked w = walk(f, root, 0, 1000);
      EXPECT_TRUE(errors.empty());
      ASSERT_NE(w.resume, NONE);
      if (terms.size() == 1) {
        EXPECT_LT(w.resume, f.c.nb_docs);
      }  // it stopped at the corrupt entry
      std::vector<uint32_t> rest = f.stepped(root, w.resume);
      w.ids.insert(w.ids.end(), rest.begin(), rest.end());
      EXPECT_EQ(w.ids, all);
      EXPECT_EQ(capture_errors::log(), reports);
      clear_vterm_set(f.set);
    }
  }
}

}  // namespace
