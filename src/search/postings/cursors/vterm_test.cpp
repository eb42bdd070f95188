// Query terms over fixture indexes: every seek of the word cursor checked
// against a brute-force scan of the fixture's own occurrence lists, in the
// loaded, builder and patched forms; the dispatch table; the document-level
// operators; scores.
#include "search/index/doc_values/auth_set.h"
#include "search/postings/cursors/vterm.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/postings/test_layout/posting_fixture.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm_filter.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "entry_fixture.h"
#include "containers/heap/pqueue.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using posting_fixture::corpus;
using posting_fixture::entry;
constexpr uint32_t NONE = 100000000;

// 2,000 docs in 300 records of 1 to 20 docs; the first 200 records dated in
// non-decreasing order (the date-ordered stretch, some dated 0 at its start),
// the rest dated at random, some 0. Terms of every density: one in doc 0, one
// in every doc, one empty, the rest at random; two to six occurrences with
// ascending positions and sentences.
corpus big_corpus(uint32_t level) {
  std::mt19937 rng(4711);
  corpus c;
  c.context_level = level;
  c.interval = 4;
  std::vector<uint32_t> sizes(300, 1);
  uint32_t left = 2000 - 300;
  while (left) {
    uint32_t g = rng() % 300;
    if (sizes[g] < 20) sizes[g]++, left--;
  }
  uint32_t doc = 0, date = 20000101;
  for (uint32_t g = 0; g < 300; g++) {
    c.first_doc.push_back(doc);
    doc += sizes[g];
    if (g < 200) {
      if (g >= 5) date += rng() % 3;
      c.dates.push_back(g < 5 ? 0 : date);
    } else {
      c.dates.push_back(rng() % 4 == 0 ? 0 : 20000101 + rng() % 400);
    }
  }
  c.nb_docs = doc;
  c.ordered = c.first_doc[200];
  for (uint32_t d = 0; d < c.nb_docs; d++) c.fields.push_back(rng() % 3);
  const uint32_t density[] = {0, 1000, 0, 50, 5, 300, 700, 20, 2, 120, 1, 450};
  for (uint32_t t = 0; t < 12; t++) {
    std::vector<entry> list;
    for (uint32_t d = 0; d < c.nb_docs; d++) {
      bool in = t == 0 ? d == 0 || d % 97 == 3 : t == 1 ? true : t == 2 ? false : rng() % 1000 < density[t];
      if (!in) continue;
      entry e{d, {}, {}};
      uint32_t n = 1 + rng() % 6, p = rng() % 4, s = rng() % 2;
      for (uint32_t k = 0; k < n; k++) {
        e.pos.push_back(p);
        e.sent.push_back(s);
        p += 1 + rng() % 9;
        s += rng() % 2;
      }
      list.push_back(e);
    }
    c.terms.push_back(list);
  }
  return c;
}

// The patch of the patched form: term 2 removed, term 4 replaced by a list.
void add_patch(corpus* c) {
  c->status.assign(c->terms.size(), 0);
  c->status[5] = '1';
  c->status[4] = '2';
  c->patch_lists.resize(c->terms.size());
  for (uint32_t d = 7; d < c->nb_docs; d += 131) c->patch_lists[4].push_back(d);
}

enum class form { loaded, building, patched };

struct harness {
  corpus c;
  form f;
  scratch_dir dir;
  qix* x = nullptr;
  qix_query_context* ctx = nullptr;
  vterm_set* set = nullptr;
  qix_term_filter* filter = nullptr;  // fields 0 and 2, dates of a range

  harness(corpus corp, form how) : c(std::move(corp)), f(how) {
    if (f == form::patched) add_patch(&c);
    if (f == form::building) {
      x = posting_fixture::make_building(c, dir.file("b"));
      x->docs = posting_fixture::make_docs(c);  // the document filter reads the doc table
    } else {
      x = posting_fixture::make_loaded(c);
    }
    ctx = new_query_context_qix();
    set = new_vterm_set();
    filter = new_qix_term_filter();
    add_field_qix_term_filter(filter, 0);
    add_field_qix_term_filter(filter, 2);
    filter->date_flag = 1;
    filter->from_date = 20000110;
    filter->to_date = 20000300;
  }
  ~harness() {
    free_qix_term_filter(filter);
    free_vterm_set(set, 0);
    free_query_context_qix(ctx, 0);
    posting_fixture::release_index(x);
  }

  // The docs of term t with their entries, as this form reads them.
  std::vector<entry> list(uint32_t t) const {
    if (f == form::patched && c.status[t] == '1') return {};
    if (f == form::patched && c.status[t]) {
      std::vector<entry> out;
      for (uint32_t d : c.patch_lists[t]) out.push_back({d, {}, {}});
      return out;
    }
    return c.terms[t];
  }
  bool passes(uint32_t doc, uint32_t bypass) const {
    uint32_t stop = 0;
    return bypass || filter_by_location_qix(&stop, 0, filter, doc, 0, x, ctx);
  }
  vterm* word(uint32_t t, uint32_t bypass) {
    vterm* v = add_word_vterm(set, t, nullptr);
    if (!bypass) copy_chunks_vterm(v, filter);
    return v;
  }
  const entry* first_at_or_after(uint32_t t, uint32_t d, uint32_t bypass, std::vector<entry>& l) const {
    for (const entry& e : l)
      if (e.doc >= d && passes(e.doc, bypass)) return &e;
    return nullptr;
  }
  const entry* last_at_or_before(uint32_t d, uint32_t bypass, std::vector<entry>& l) const {
    for (size_t i = l.size(); i-- > 0;)
      if (l[i].doc <= d && passes(l[i].doc, bypass)) return &l[i];
    return nullptr;
  }
};

// Every term's docs forward and backward, by doc and by date, with jumps.
void check_docs(harness& h, uint32_t bypass) {
  std::mt19937 rng(99);
  for (uint32_t t = 0; t < h.c.terms.size(); t++) {
    SCOPED_TRACE("term " + std::to_string(t) + " bypass " + std::to_string(bypass));
    std::vector<entry> l = h.list(t);
    vterm* v = h.word(t, bypass);
    open_vterm(v, h.x, h.ctx);
    uint32_t d = 0;
    for (uint32_t step = 0; step < 3000; step++) {
      uint32_t info = 7;
      uint32_t got = next_doc_vterm(&info, v, h.x, d, bypass, h.ctx);
      const entry* e = h.first_at_or_after(t, d, bypass, l);
      ASSERT_EQ(got, e ? e->doc : NONE) << "from " << d;
      if (!e) break;
      EXPECT_EQ(info, h.c.info_of(got));
      EXPECT_EQ(count_at_doc_vterm(v, got), 1u);
      d = got + 1 + (rng() % 4 == 0 ? rng() % 60 : 0);
    }
    reset_vterm(v, h.x, h.ctx);
    d = h.c.nb_docs - 1;
    for (uint32_t step = 0; step < 3000; step++) {
      uint32_t info = 7;
      uint32_t got = prev_doc_vterm(&info, v, h.x, d, bypass, h.ctx);
      const entry* e = h.last_at_or_before(d, bypass, l);
      ASSERT_EQ(got, e ? e->doc : NONE) << "to " << d;
      if (!e || got == 0) break;
      EXPECT_EQ(info, h.c.info_of(got));
      uint32_t back = 1 + (rng() % 4 == 0 ? rng() % 60 : 0);
      if (back > got) break;
      d = got - back;
    }
    for (uint32_t date : {0u, 20000101u, 20000150u, 20000299u, 20000450u, 29990101u}) {
      uint32_t g0 = 0;
      while (g0 < h.c.dates.size() && !(h.c.dates[g0] && h.c.dates[g0] >= date)) g0++;
      const entry* e = g0 < h.c.dates.size() ? h.first_at_or_after(t, h.c.first_doc[g0], bypass, l) : nullptr;
      open_vterm(v, h.x, h.ctx);
      uint32_t info = 7;
      EXPECT_EQ(next_doc_from_date_vterm(&info, v, h.x, date, bypass, h.ctx), e ? e->doc : NONE) << date;
      // Backward: the last record dated at or before, record 0 included.
      int32_t g = (int32_t)h.c.dates.size() - 1;
      while (g >= 0 && !(h.c.dates[g] && h.c.dates[g] <= date)) g--;
      uint32_t bound = g < 0 ? NONE : (uint32_t)g + 1 < h.c.first_doc.size() ? h.c.first_doc[g + 1] - 1 : h.c.nb_docs - 1;
      e = bound == NONE ? nullptr : h.last_at_or_before(bound, bypass, l);
      reset_vterm(v, h.x, h.ctx);
      EXPECT_EQ(prev_doc_to_date_vterm(&info, v, h.x, date, bypass, h.ctx), e ? e->doc : NONE) << date;
    }
  }
}

// Match positions forward and backward, with position and (at context level
// 1) sentence bounds that hold in the request's doc only.
void check_positions(harness& h, uint32_t bypass) {
  std::mt19937 rng(7);
  bool levels = h.c.context_level > 0;
  for (uint32_t t = 0; t < h.c.terms.size(); t++) {
    if (h.f == form::patched && h.c.status[t]) continue;
    SCOPED_TRACE("term " + std::to_string(t) + " bypass " + std::to_string(bypass));
    std::vector<entry> l = h.list(t);
    vterm* v = h.word(t, bypass);
    open_vterm(v, h.x, h.ctx);
    vterm_pos r = {0, 0, 0, 0, 0};
    for (uint32_t step = 0; step < 3000; step++) {
      vterm_pos_mask m = {1, 1, 0, (uint8_t)(levels && rng() % 2), 1};
      r.info = h.c.info_of(r.doc);
      vterm_pos out;
      uint32_t got = next_pos_vterm(&out, v, h.x, &r, &m, bypass, h.ctx);
      // Oracle: the first occurrence at or after the bounds in r.doc, else
      // the first occurrence of a later passing doc.
      uint32_t want = NONE, want_pos = 0, want_sent = 0;
      for (const entry& e : l) {
        if (e.doc < r.doc || !h.passes(e.doc, bypass)) continue;
        for (size_t k = 0; k < e.pos.size(); k++) {
          if (e.doc == r.doc && (e.pos[k] < r.pos || (m.sent && e.sent[k] < r.sent))) continue;
          want = e.doc, want_pos = e.pos[k], want_sent = e.sent[k];
          break;
        }
        if (want != NONE) break;
      }
      ASSERT_EQ(got, want) << "from " << r.doc << ":" << r.sent << ":" << r.pos;
      if (want == NONE) break;
      EXPECT_EQ(out.doc, want);
      EXPECT_EQ(out.info, h.c.info_of(want));
      EXPECT_EQ(out.pos, want_pos);
      if (m.sent) {
        EXPECT_EQ(out.sent, want_sent);
      }
      if (rng() % 2) {
        r = {0, want, 0, m.sent ? want_sent : 0, want_pos + 1};
      } else {
        r = {0, want + 1 + (uint32_t)(rng() % 30), 0, (uint32_t)(rng() % 3), (uint32_t)(rng() % 20)};
      }
      if (r.doc >= h.c.nb_docs) break;
    }
    reset_vterm(v, h.x, h.ctx);
    r = {0, h.c.nb_docs - 1, 0, 100, 1000};
    for (uint32_t step = 0; step < 3000; step++) {
      vterm_pos_mask m = {1, 1, 0, (uint8_t)(levels && rng() % 2), 1};
      r.info = h.c.info_of(r.doc);
      vterm_pos out;
      uint32_t got = prev_pos_vterm(&out, v, h.x, &r, &m, bypass, h.ctx);
      uint32_t want = NONE, want_pos = 0, want_sent = 0;
      for (size_t i = l.size(); i-- > 0;) {
        const entry& e = l[i];
        if (e.doc > r.doc || !h.passes(e.doc, bypass)) continue;
        for (size_t k = e.pos.size(); k-- > 0;) {
          if (e.doc == r.doc && (e.pos[k] > r.pos || (m.sent && e.sent[k] > r.sent))) continue;
          want = e.doc, want_pos = e.pos[k], want_sent = e.sent[k];
          break;
        }
        if (want != NONE) break;
      }
      ASSERT_EQ(got, want) << "to " << r.doc << ":" << r.sent << ":" << r.pos;
      if (want == NONE) break;
      EXPECT_EQ(out.info, h.c.info_of(want));
      EXPECT_EQ(out.pos, want_pos);
      if (m.sent) {
        ASSERT_EQ(out.sent, want_sent) << "to " << r.doc << ":" << r.sent << ":" << r.pos << " step " << step;
      }
      if (want_pos > 0 && rng() % 2) {
        r = {0, want, 0, m.sent ? want_sent : 100, want_pos - 1};
      } else {
        uint32_t back = 1 + rng() % 30;
        if (back > want) break;
        r = {0, want - back, 0, (uint32_t)(rng() % 3), (uint32_t)(rng() % 20)};
      }
    }
  }
}

struct oracle_case {
  form f;
  uint32_t level;
};

class WordOracle : public testing::TestWithParam<oracle_case> {};

TEST_P(WordOracle, EverySeekMatchesABruteForceScan) {
  capture_errors errors;
  harness h(big_corpus(GetParam().level), GetParam().f);
  for (uint32_t bypass : {1u, 0u}) {
    check_docs(h, bypass);
    check_positions(h, bypass);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

INSTANTIATE_TEST_SUITE_P(Forms, WordOracle,
                         testing::Values(oracle_case{form::loaded, 0}, oracle_case{form::loaded, 1},
                                         oracle_case{form::building, 0}, oracle_case{form::building, 1},
                                         oracle_case{form::patched, 0}, oracle_case{form::patched, 1}));

}  // namespace

namespace {

// A small loaded index: 10 docs in records {0-2}, {3-5}, {6-9}.
struct small {
  corpus c;
  qix* x;
  qix_query_context* ctx;
  vterm_set* set;
  explicit small(corpus corp, bool patch = false) : c(std::move(corp)) {
    if (c.first_doc.empty()) {
      c.nb_docs = 10;
      c.first_doc = {0, 3, 6};
      c.dates = {20000101, 0, 20000301};
    }
    (void)patch;
    x = posting_fixture::make_loaded(c);
    ctx = new_query_context_qix();
    set = new_vterm_set();
  }
  ~small() {
    free_vterm_set(set, 0);
    free_query_context_qix(ctx, 0);
    posting_fixture::release_index(x);
  }
};

entry at(uint32_t doc, std::vector<uint32_t> pos = {0}) { return entry{doc, pos, std::vector<uint32_t>(pos.size(), 0)}; }

TEST(VtermWord, EdgeCases) {
  capture_errors errors;
  uint32_t info = 0;
  {
    // A first doc 0 is found from 0; a bound below the current doc gives it
    // again; a bound past the last doc gives none.
    corpus c;
    c.terms = {{at(0), at(5), at(9)}};
    small s(c);
    vterm* v = add_word_vterm(s.set, 0, nullptr);
    open_vterm(v, s.x, s.ctx);
    EXPECT_EQ(next_doc_vterm(&info, v, s.x, 0, 1, s.ctx), 0u);
    EXPECT_EQ(next_doc_vterm(&info, v, s.x, 1, 1, s.ctx), 5u);
    EXPECT_EQ(info, 1u);
    EXPECT_EQ(next_doc_vterm(&info, v, s.x, 2, 1, s.ctx), 5u);
    EXPECT_EQ(next_doc_vterm(&info, v, s.x, 10, 1, s.ctx), NONE);
    EXPECT_EQ(next_doc_vterm(&info, v, s.x, NONE, 1, s.ctx), NONE);
  }
  {
    // A skip pair whose doc equals the bound is not taken: pairs before every
    // entry, (0, e0), (2, e1), (5, e2); the bound 5 must still find 5.
    corpus c;
    c.interval = 1;
    c.terms = {{at(2), at(5), at(9)}};
    small s(c);
    vterm* v = add_word_vterm(s.set, 0, nullptr);
    open_vterm(v, s.x, s.ctx);
    EXPECT_EQ(next_doc_vterm(&info, v, s.x, 5, 1, s.ctx), 5u);
    EXPECT_EQ(next_doc_vterm(&info, v, s.x, 6, 1, s.ctx), 9u);
    reset_vterm(v, s.x, s.ctx);
    EXPECT_EQ(prev_doc_vterm(&info, v, s.x, 5, 1, s.ctx), 5u);
    EXPECT_EQ(prev_doc_vterm(&info, v, s.x, 4, 1, s.ctx), 2u);
    // A backward bound above the current doc gives it again.
    EXPECT_EQ(prev_doc_vterm(&info, v, s.x, 8, 1, s.ctx), 2u);
    EXPECT_EQ(prev_doc_vterm(&info, v, s.x, 1, 1, s.ctx), NONE);
  }
  {
    // Stepping back over a one-entry list: tocpos at start, prev_doc 0.
    corpus c;
    c.terms = {{at(4, {1, 3})}};
    small s(c);
    vterm* v = add_word_vterm(s.set, 0, nullptr);
    reset_vterm(v, s.x, s.ctx);
    vterm_pos r = {2, 9, 0, 0, 0}, out;
    vterm_pos_mask m = {0, 1, 0, 0, 1};
    r.pos = 100;
    EXPECT_EQ(prev_pos_vterm(&out, v, s.x, &r, &m, 1, s.ctx), 4u);
    EXPECT_EQ(out.pos, 3u);
    EXPECT_EQ(v->term->read.tf, 2u);
    EXPECT_EQ(prev_doc_vterm(&info, v, s.x, 3, 1, s.ctx), NONE);
    EXPECT_EQ(v->term->read.tocpos, v->term->read.start);
    EXPECT_EQ(v->term->read.prev_doc, 0u);
    EXPECT_EQ(prev_doc_vterm(&info, v, s.x, 3, 1, s.ctx), NONE);
  }
  {
    // Patch: status '1' matches nothing; a patched list comes in stored
    // order with prev_doc and tf 1 set, so that it counts and scores.
    corpus c;
    c.terms = {{at(1)}, {at(2)}, {at(3)}};
    c.status = {0, '1', '2'};
    c.patch_lists = {{}, {}, {8, 4, 6}};
    small s(c);
    vterm* gone = add_word_vterm(s.set, 1, nullptr);
    open_vterm(gone, s.x, s.ctx);
    EXPECT_EQ(next_doc_vterm(&info, gone, s.x, 0, 1, s.ctx), NONE);
    reset_vterm(gone, s.x, s.ctx);
    EXPECT_EQ(prev_doc_vterm(&info, gone, s.x, 9, 1, s.ctx), NONE);
    vterm* v = add_word_vterm(s.set, 2, nullptr);
    open_vterm(v, s.x, s.ctx);
    EXPECT_EQ(estimate_vterm(v, s.x), 3u);
    std::vector<uint32_t> got;
    for (uint32_t d = 0, k = 0; k < 5; k++) {
      uint32_t doc = next_doc_vterm(&info, v, s.x, d, 1, s.ctx);
      if (doc == NONE) break;
      got.push_back(doc);
      EXPECT_EQ(count_at_doc_vterm(v, doc), 1u);
      EXPECT_EQ(v->term->read.tf, 1u);
      d = 0;  // stored order: the walk goes on from the entry after the one returned
      v->term->read.tocpos++;
    }
    EXPECT_EQ(got, (std::vector<uint32_t>{8, 4, 6}));
    reset_vterm(v, s.x, s.ctx);
    EXPECT_EQ(prev_doc_vterm(&info, v, s.x, 9, 1, s.ctx), 6u);
    EXPECT_EQ(prev_doc_vterm(&info, v, s.x, 5, 1, s.ctx), 4u);
    EXPECT_EQ(info, 1u);
  }
  {
    // A dated backward search whose only qualifying record is 0 finds it; a
    // date before every record finds nothing.
    corpus c;
    c.terms = {{at(1), at(4), at(7)}};
    small s(c);
    vterm* v = add_word_vterm(s.set, 0, nullptr);
    reset_vterm(v, s.x, s.ctx);
    EXPECT_EQ(prev_doc_to_date_vterm(&info, v, s.x, 20000201, 1, s.ctx), 1u);
    EXPECT_EQ(info, 0u);
    reset_vterm(v, s.x, s.ctx);
    EXPECT_EQ(prev_doc_to_date_vterm(&info, v, s.x, 19990101, 1, s.ctx), NONE);
    vterm_pos out;
    reset_vterm(v, s.x, s.ctx);
    EXPECT_EQ(prev_pos_to_date_vterm(&out, v, s.x, 20000201, 1, s.ctx), 1u);
    EXPECT_EQ(out.info, 0u);
    // Forward by date skips records dated 0.
    open_vterm(v, s.x, s.ctx);
    EXPECT_EQ(next_doc_from_date_vterm(&info, v, s.x, 20000102, 1, s.ctx), 7u);
    open_vterm(v, s.x, s.ctx);
    EXPECT_EQ(first_doc_from_date_vterm(&info, v, s.x, 20000102, 1, s.ctx), 7u);
  }
  {
    // Sentence bounds on an index without sentence lists: reported, ignored.
    corpus c;
    c.terms = {{at(3, {2, 6})}};
    small s(c);
    vterm* v = add_word_vterm(s.set, 0, nullptr);
    open_vterm(v, s.x, s.ctx);
    vterm_pos r = {1, 3, 0, 5, 4}, out;
    vterm_pos_mask m = {1, 1, 0, 1, 1};
    EXPECT_EQ(next_pos_vterm(&out, v, s.x, &r, &m, 1, s.ctx), 3u);
    EXPECT_EQ(out.pos, 6u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("you need to build the index with context level >=1")));
    errors.clear();
  }
  {
    // Absent terms: no match, offsets 0, nothing read.
    corpus c;
    c.terms = {{at(3)}};
    small s(c);
    for (uint32_t t : {1u, NONE}) {
      vterm* v = add_word_vterm(s.set, t, nullptr);
      open_vterm(v, s.x, s.ctx);
      EXPECT_EQ(next_doc_vterm(&info, v, s.x, 0, 1, s.ctx), NONE);
      uint64_t offset = 7;
      EXPECT_EQ(get_start_offset_vterm(&info, &offset, v, s.x), 0u);
      EXPECT_EQ(offset, 0u);
      offset = 7;
      EXPECT_EQ(get_end_offset_vterm(0, &offset, v, s.x), NONE);
      EXPECT_EQ(offset, 0u);
    }
    vterm* v = add_word_vterm(s.set, 0, nullptr);
    open_vterm(v, s.x, s.ctx);
    uint64_t offset = 0;
    EXPECT_EQ(get_start_offset_vterm(&info, &offset, v, s.x), 3u);
    EXPECT_EQ(info, 1u);
    EXPECT_EQ(offset, s.x->toc_size);
    EXPECT_EQ(get_read_offset_vterm(v), 0u);
  }
  EXPECT_TRUE(errors.empty());
}

// ---- operators at document level

struct bool_case {
  uint32_t op;
  std::vector<uint32_t> terms;
};

// The brute-force answers of OR/AND/NOT over the fixture's lists.
struct bool_oracle {
  harness& h;
  std::vector<std::vector<entry>> lists;
  uint32_t bypass;
  uint32_t last_of(uint32_t g) const {
    return g + 1 < h.c.first_doc.size() ? h.c.first_doc[g + 1] - 1 : h.c.nb_docs - 1;
  }
  // Child k has a passing doc in [from, to].
  bool has(uint32_t k, uint32_t from, uint32_t to) const {
    for (const entry& e : lists[k])
      if (e.doc >= from && e.doc <= to && h.passes(e.doc, bypass)) return true;
    return false;
  }
  uint32_t prev(uint32_t op, uint32_t d, uint32_t* info) const {
    if (op == VTERM_OR) {
      uint32_t best = NONE;
      for (uint32_t k = 0; k < lists.size(); k++)
        for (const entry& e : lists[k])
          if (e.doc <= d && h.passes(e.doc, bypass) && (best == NONE || e.doc > best)) best = e.doc;
      if (best != NONE) *info = h.c.info_of(best);
      return best;
    }
    uint32_t top = h.c.info_of(d);
    for (int32_t g = (int32_t)top; g >= 0; g--) {
      uint32_t cur = (uint32_t)g == top ? d : last_of(g);
      bool all = true, none = true;
      for (uint32_t k = 0; k < lists.size(); k++) {
        bool in = has(k, h.c.first_doc[g], cur);
        all &= in;
        none &= !in;
      }
      if (op == VTERM_AND && !all) {
        // Some child has no match at or below cur at all: none.
        for (uint32_t k = 0; k < lists.size(); k++)
          if (!has(k, 0, cur)) return NONE;
        continue;
      }
      if (op == VTERM_NOT && !none) continue;
      *info = (uint32_t)g;
      return cur;
    }
    return NONE;
  }
  uint32_t from_date(uint32_t op, uint32_t date, uint32_t* info) const {
    uint32_t g0 = 0;
    while (g0 < h.c.dates.size() && !(h.c.dates[g0] && h.c.dates[g0] >= date)) g0++;
    if (g0 >= h.c.dates.size()) return NONE;
    uint32_t start = h.c.first_doc[g0];
    if (op == VTERM_OR) {
      uint32_t best = NONE;
      for (uint32_t k = 0; k < lists.size(); k++)
        for (const entry& e : lists[k])
          if (e.doc >= start && h.passes(e.doc, bypass) && e.doc < best) best = e.doc;
      if (best != NONE) *info = h.c.info_of(best);
      return best;
    }
    for (uint32_t g = g0; g < h.c.first_doc.size(); g++) {
      bool all = true, none = true;
      for (uint32_t k = 0; k < lists.size(); k++) {
        bool in = has(k, h.c.first_doc[g], last_of(g));
        all &= in;
        none &= !in;
      }
      if (op == VTERM_AND && !all) {
        for (uint32_t k = 0; k < lists.size(); k++)
          if (!has(k, h.c.first_doc[g], h.c.nb_docs - 1)) return NONE;
        continue;
      }
      if (op == VTERM_NOT && !none) continue;
      *info = g;
      return h.c.first_doc[g];
    }
    return NONE;
  }
};

TEST(VtermBool, DocumentLevelOperatorsMatchABruteForceScan) {
  capture_errors errors;
  harness h(big_corpus(0), form::loaded);
  const bool_case cases[] = {{VTERM_OR, {3, 4, 7}}, {VTERM_OR, {2}},     {VTERM_AND, {5, 6}}, {VTERM_AND, {1, 9, 11}},
                             {VTERM_AND, {5, 2}},   {VTERM_NOT, {3, 7}}, {VTERM_NOT, {5}},    {VTERM_OR, {}}};
  std::mt19937 rng(3);
  for (uint32_t bypass : {1u, 0u}) {
    for (const bool_case& bc : cases) {
      SCOPED_TRACE("op " + std::to_string(bc.op) + " children " + std::to_string(bc.terms.size()) + " bypass " +
                   std::to_string(bypass));
      bool_oracle o{h, {}, bypass};
      vterm* node = add_bool_vterm(h.set, bc.op, 0, nullptr);
      for (uint32_t t : bc.terms) {
        h.word(t, bypass);
        add_child_vterm(node, (vterm*)get_ptr_array(h.set->vterms, h.set->count - 1));
        o.lists.push_back(h.list(t));
      }
      ASSERT_EQ(node->bool_part->count, bc.terms.size());
      reset_vterm(node, h.x, h.ctx);
      uint32_t d = h.c.nb_docs - 1;
      for (uint32_t step = 0; step < 3000; step++) {
        uint32_t info = 7, want_info = 7;
        uint32_t got = prev_doc_vterm(&info, node, h.x, d, bypass, h.ctx);
        uint32_t want = o.prev(bc.op, d, &want_info);
        ASSERT_EQ(got, want) << "to " << d;
        if (want == NONE || want == 0) break;
        EXPECT_EQ(info, want_info);
        uint32_t back = 1 + (rng() % 3 == 0 ? rng() % 40 : 0);
        if (back > want) break;
        d = want - back;
      }
      for (uint32_t date : {20000101u, 20000160u, 20000290u, 20000390u}) {
        open_vterm(node, h.x, h.ctx);
        uint32_t info = 7, want_info = 7;
        uint32_t got = next_doc_from_date_vterm(&info, node, h.x, date, bypass, h.ctx);
        ASSERT_EQ(got, o.from_date(bc.op, date, &want_info)) << date;
        if (got != NONE) {
          EXPECT_EQ(info, want_info);
        }
      }
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(VtermBool, NotEdgesAndEstimates) {
  corpus c;
  c.terms = {{at(1), at(4), at(8)}, {at(2), at(3)}, {}};
  small s(c);
  uint32_t info = 0;
  // Every record down to 0 holds a match of a child: none.
  vterm* no = add_bool_vterm(s.set, VTERM_NOT, 0, nullptr);
  add_word_vterm(s.set, 0, no);
  reset_vterm(no, s.x, s.ctx);
  EXPECT_EQ(prev_doc_vterm(&info, no, s.x, 9, 1, s.ctx), NONE);
  // A record without a match is the answer: doc 9 is in record 2 (matched by 8)...
  vterm* no2 = add_bool_vterm(s.set, VTERM_NOT, 0, nullptr);
  add_word_vterm(s.set, 1, no2);
  reset_vterm(no2, s.x, s.ctx);
  EXPECT_EQ(prev_doc_vterm(&info, no2, s.x, 9, 1, s.ctx), 9u);
  EXPECT_EQ(info, 2u);
  // Record 1 holds 3 <= 5 and record 0 holds 2: none.
  EXPECT_EQ(prev_doc_vterm(&info, no2, s.x, 5, 1, s.ctx), NONE);
  // Estimates: NOT is the doc count minus the children's sum, or 1.
  open_vterm(no2, s.x, s.ctx);
  EXPECT_EQ(estimate_vterm(no2, s.x), 8u);
  vterm* wide = add_bool_vterm(s.set, VTERM_NOT, 0, nullptr);
  for (int k = 0; k < 4; k++) add_word_vterm(s.set, 0, wide);
  open_vterm(wide, s.x, s.ctx);
  EXPECT_EQ(estimate_vterm(wide, s.x), 1u);
  vterm* both = add_bool_vterm(s.set, VTERM_AND, 0, nullptr);
  add_word_vterm(s.set, 0, both);
  add_word_vterm(s.set, 1, both);
  vterm* any = add_bool_vterm(s.set, VTERM_OR, 0, nullptr);
  add_word_vterm(s.set, 0, any);
  add_word_vterm(s.set, 1, any);
  vterm* min = add_bool_vterm(s.set, VTERM_MIN, 2, nullptr);
  vterm* empty_and = add_bool_vterm(s.set, VTERM_AND, 0, nullptr);
  for (vterm* v : {both, any, min, empty_and}) open_vterm(v, s.x, s.ctx);
  EXPECT_EQ(estimate_vterm(both, s.x), 2u);
  EXPECT_EQ(estimate_vterm(any, s.x), 5u);
  EXPECT_EQ(estimate_vterm(min, s.x), 1u);
  EXPECT_EQ(estimate_vterm(empty_and, s.x), NONE);
  EXPECT_EQ(prev_doc_vterm(&info, min, s.x, 9, 1, s.ctx), NONE);
  // Terms of the leaves, a NOT's children left out.
  vterm* top = add_bool_vterm(s.set, VTERM_OR, 0, nullptr);
  add_child_vterm(top, both);
  add_child_vterm(top, no2);
  vterm_terms terms = {0, 0, new_int_array(10)};
  collect_terms_vterm(top, &terms);
  EXPECT_EQ(terms.count, 2u);
  ASSERT_EQ(terms.length, 4u);
  EXPECT_EQ(std::vector<int32_t>(terms.ids->items, terms.ids->items + 4),
            (std::vector<int32_t>{0, (int32_t)NONE, 1, (int32_t)NONE}));
  free_array(terms.ids);
  EXPECT_EQ(count_at_doc_vterm(top, 0), 0u);
}

// ---- scores

TEST(VtermWord, Scores) {
  corpus c;
  c.terms = {{at(1, {0, 4, 9}), at(7)}, {at(2)}};
  c.fields = {0, 1, 2, 0, 0, 0, 0, 5, 0, 0};
  small s(c);
  vterm* v = add_word_vterm(s.set, 0, nullptr);
  open_vterm(v, s.x, s.ctx);
  uint32_t info = 0;
  ASSERT_EQ(next_doc_vterm(&info, v, s.x, 0, 1, s.ctx), 1u);
  vterm_score_request plain = {0, 0, 0, 0, nullptr};
  double out = -1;
  // g given: idf = ln((GLOBAL_NB_DOCS + 1) / g).
  plain.global_nb_docs = 999;
  score_vterm(&out, v, 1, 10, &plain, s.x);
  EXPECT_DOUBLE_EQ(out, log(1000.0 / 10) * log(1000.0 / 10) * 3);
  // Not on that doc: 0. No request: 1.
  score_vterm(&out, v, 2, 10, &plain, s.x);
  EXPECT_EQ(out, 0.0);
  score_vterm(&out, v, 1, 10, nullptr, s.x);
  EXPECT_EQ(out, 1.0);
  // S < N: ln((N + 1) / ft).
  s.x->docs->reserved = 4;
  score_vterm(&out, v, 1, 0, &plain, s.x);
  EXPECT_DOUBLE_EQ(out, log(11.0 / 2) * log(11.0 / 2) * 3);
  // S >= N: ln((S + 1) / stored count of the term); 0 without the count.
  s.x->docs->reserved = 50;
  score_vterm(&out, v, 1, 0, &plain, s.x);
  EXPECT_EQ(out, 0.0);
  uint32_t stored[] = {5, 9};
  s.x->global_freq = (uint32_t*)alloc_mem(sizeof stored);
  memcpy(s.x->global_freq, stored, sizeof stored);
  s.x->global_freq_length = 2;
  score_vterm(&out, v, 1, 0, &plain, s.x);
  EXPECT_DOUBLE_EQ(out, log(51.0 / 5) * log(51.0 / 5) * 3);
  // FIELD_WEIGHTS: the weight of the doc's field; a field beyond the table weighs 1.
  const double weights[] = {0.5, 0.25, 2.0};
  vterm_score_request weighted = {0, 999, 3, 0, weights};
  score_vterm(&out, v, 1, 10, &weighted, s.x);
  EXPECT_DOUBLE_EQ(out, log(100.0) * log(100.0) * 3 * 0.25);
  ASSERT_EQ(next_doc_vterm(&info, v, s.x, 2, 1, s.ctx), 7u);
  score_vterm(&out, v, 7, 10, &weighted, s.x);
  EXPECT_DOUBLE_EQ(out, log(100.0) * log(100.0) * 1);
  // Constant scores; OR and AND sum their children; other operators 1.
  vterm_score_request constant = {1, 0, 0, 0, nullptr};
  score_vterm(&out, v, 3, 10, &constant, s.x);
  EXPECT_EQ(out, 1.0);
  vterm* any = add_bool_vterm(s.set, VTERM_OR, 0, nullptr);
  add_child_vterm(any, v);
  vterm* w = add_word_vterm(s.set, 1, any);
  open_vterm(w, s.x, s.ctx);
  ASSERT_EQ(next_doc_vterm(&info, w, s.x, 0, 1, s.ctx), 2u);
  score_vterm(&out, any, 7, 10, &plain, s.x);
  EXPECT_DOUBLE_EQ(out, log(100.0) * log(100.0));
  vterm* dist = add_bool_vterm(s.set, VTERM_DIST, 3, nullptr);
  score_vterm(&out, dist, 7, 10, &plain, s.x);
  EXPECT_EQ(out, 1.0);
}

// ---- the set, the slot and the dispatch table

TEST(VtermSet, SlotLifecycleAndDefaults) {
  capture_errors errors;
  auto make = slot_fn<vterm_set* (*)(void)>(1672);
  counting_hooks_scope hooks;
  vterm_set* set = make();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 0u);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(add_vterm(set)->id, i);
  vterm* node = add_bool_vterm(set, VTERM_AND, 0, nullptr);
  add_word_vterm(set, 5, node);
  EXPECT_EQ(node->id, 3u);
  EXPECT_EQ(set->count, 5u);
  EXPECT_EQ(((vterm*)get_ptr_array(set->vterms, 4))->term->term_id, 5u);
  clear_vterm_set(set);
  EXPECT_EQ(set->count, 0u);
  EXPECT_EQ(add_vterm(set)->id, 0u);
  free_vterm_set(set, 0);
  EXPECT_EQ(counting_hooks::live, 0);

  // Kinds 3, 4 and an unknown kind give the table's defaults everywhere.
  corpus c;
  c.terms = {{at(1)}};
  small s(c);
  for (int32_t kind : {3, 4, 9}) {
    SCOPED_TRACE(kind);
    vterm* v = add_vterm(s.set);
    v->kind = kind;
    uint32_t info = 7;
    vterm_pos r = {0, 0, 0, 0, 0}, out;
    vterm_pos_mask m = {1, 1, 0, 0, 0};
    open_vterm(v, s.x, s.ctx);
    reset_vterm(v, s.x, s.ctx);
    EXPECT_EQ(next_doc_vterm(&info, v, s.x, 0, 1, s.ctx), NONE);
    EXPECT_EQ(next_pos_vterm(&out, v, s.x, &r, &m, 1, s.ctx), NONE);
    EXPECT_EQ(first_doc_from_date_vterm(&info, v, s.x, 0, 1, s.ctx), NONE);
    EXPECT_EQ(next_doc_from_date_vterm(&info, v, s.x, 0, 1, s.ctx), NONE);
    EXPECT_EQ(prev_doc_vterm(&info, v, s.x, 9, 1, s.ctx), NONE);
    EXPECT_EQ(prev_doc_to_date_vterm(&info, v, s.x, 29990101, 1, s.ctx), NONE);
    EXPECT_EQ(prev_pos_vterm(&out, v, s.x, &r, &m, 1, s.ctx), NONE);
    EXPECT_EQ(prev_pos_to_date_vterm(&out, v, s.x, 29990101, 1, s.ctx), NONE);
    double score = 42;
    vterm_score_request plain = {0, 0, 0, 0, nullptr};
    score_vterm(&score, v, 1, 1, &plain, s.x);
    EXPECT_EQ(score, 42.0);
    EXPECT_EQ(count_at_doc_vterm(v, 1), 0u);
    EXPECT_EQ(estimate_vterm(v, s.x), NONE);
    EXPECT_EQ(get_read_offset_vterm(v), (uint64_t)NONE);
    uint64_t offset = 5;
    EXPECT_EQ(get_start_offset_vterm(&info, &offset, v, s.x), NONE);
    EXPECT_EQ(get_end_offset_vterm(0, &offset, v, s.x), NONE);
    EXPECT_EQ(offset, 5u);
    EXPECT_EQ(get_chunks_vterm(v), nullptr);
    copy_chunks_vterm(v, v->term->chunks);
    add_chunk_vterm(v, 3);
    set_chunk_vterm(v, 3);
    EXPECT_EQ(v->term->chunks->field_count, 0u);
    vterm_terms terms = {0, 0, new_int_array(4)};
    collect_terms_vterm(v, &terms);
    EXPECT_EQ(terms.count, 0u);
    free_array(terms.ids);
  }
  // Chunk operations reach the word's filter record.
  vterm* v = add_word_vterm(s.set, 0, nullptr);
  add_chunk_vterm(v, 3);
  add_chunk_vterm(v, 4);
  EXPECT_EQ(get_chunks_vterm(v)->field_count, 2u);
  set_chunk_vterm(v, 6);
  EXPECT_EQ(get_chunks_vterm(v)->field_count, 1u);
  EXPECT_TRUE(errors.empty());
}

TEST(VtermSet, ClearedTermsComeBackAsNewOnesWithoutAllocating) {
  capture_errors errors;
  counting_hooks_scope hooks;
  qix_term_filter* request = new_qix_term_filter();
  ASSERT_NE(request, nullptr);
  request->auth->in_use = 1;
  add_field_qix_term_filter(request, 4);
  vterm_set* set = new_vterm_set();
  ASSERT_NE(set, nullptr);
  // A tree whose nodes take the request's filter (so share its authorization
  // set); one word copies another word's filter, sharing that vterm's own set;
  // a range filter; everything left dirty.
  auto build = [&] {
    vterm* root = add_bool_vterm(set, VTERM_DIST, 5, nullptr);
    vterm* a = add_word_vterm(set, 7, root);
    vterm* b = add_vterm(set);
    b->kind = VTERM_PHRASE;
    add_child_vterm(root, b);
    set_int_array(b->phrase->term_ids, 0, 3);
    b->phrase->count = 1;
    for (vterm* v : {root, a, b}) copy_chunks_vterm(v, request);
    vterm* c = add_word_vterm(set, 9, root);
    add_chunk_vterm(c, 2);
    c->term->chunks->auth->in_use = 1;
    vterm* d = add_word_vterm(set, 8, nullptr);
    copy_chunks_vterm(d, c->term->chunks);
    d->group = 3;
    return root;
  };
  build();
  // Rounds 0 and 1 fill the spares of both sets.
  vterm_set* fresh = new_vterm_set();
  for (uint32_t round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    uint64_t before = counting_hooks::allocs;
    clear_vterm_set(set);
    EXPECT_EQ(set->count, 0u);
    EXPECT_EQ(get_ptr_array(set->vterms, 0), nullptr);
    EXPECT_EQ(request->auth->refcount, 1u);  // every shared hold given back
    // Each spare is exactly a new vterm but for its number.
    for (uint32_t i = 0; i < set->spare_count; i++) {
      vterm* v = (vterm*)get_ptr_array(set->spare, i);
      vterm* n = add_vterm(fresh);
      EXPECT_EQ(v->group, n->group);
      EXPECT_EQ(v->kind, n->kind);
      EXPECT_EQ(v->range_filter, nullptr);
      EXPECT_EQ(memcmp(&v->term->read, &n->term->read, sizeof v->term->read), 0);
      EXPECT_EQ(v->term->term_id, NONE);
      EXPECT_EQ(v->term->done, 0);
      EXPECT_EQ(v->phrase->count, 0u);
      EXPECT_EQ(get_int_array(v->phrase->term_ids, 0), 0);
      EXPECT_EQ(v->bool_part->op, n->bool_part->op);
      EXPECT_EQ(v->bool_part->param, 0u);
      EXPECT_EQ(v->bool_part->count, 0u);
      EXPECT_EQ(v->bool_part->last_info, NONE);
      EXPECT_EQ(v->bool_part->heap_count, NONE);
      EXPECT_EQ(v->bool_part->heap->bound, n->bool_part->heap->bound);
      EXPECT_EQ(get_ptr_array(v->bool_part->children, 0), nullptr);
      for (qix_term_filter* f : {v->term->chunks, v->phrase->chunks, v->bool_part->chunks}) {
        EXPECT_EQ(f->field_count, 0u);
        EXPECT_EQ(get_int_array(f->fields, 0), 0);
        EXPECT_EQ(f->to_date, NONE);
        ASSERT_NE(f->auth, nullptr);
        EXPECT_NE(f->auth, request->auth);
        EXPECT_EQ(f->auth->refcount, 1u);
        EXPECT_EQ(f->auth->in_use, 0u);
      }
      for (qix_auth_set* own : v->own_auth) EXPECT_EQ(own, nullptr);
    }
    clear_vterm_set(fresh);
    if (round > 1) {  // both sets warm
      EXPECT_EQ(counting_hooks::allocs, before);
    }
    before = counting_hooks::allocs;
    vterm* root = build();
    if (round > 1) {  // both sets warm
      EXPECT_EQ(counting_hooks::allocs, before);
    }
    ASSERT_NE(add_range_filter_vterm(set, "year", "int", "5", nullptr, nullptr, "1", root), nullptr);
    EXPECT_EQ(set->count, 6u);
    for (uint32_t i = 0; i < set->count; i++) EXPECT_EQ(((vterm*)get_ptr_array(set->vterms, i))->id, i);
  }
  free_vterm_set(fresh, 0);
  free_vterm_set(set, 0);
  free_qix_term_filter(request);
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
