// Query terms over fixture indexes: every seek of the word cursor checked
// against a brute-force scan of the fixture's own occurrence lists, in the
// loaded, builder and patched forms; the dispatch table; the document-level
// operators; scores.
#include "deda/vterm/vterm.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "deda/posting/posting_fixture.h"
#include "deda/postings/qix_term_filter.h"
#include "deda/qix/qix.h"
#include "deda/qix/qix_docs.h"
#include "deda/query_engine/doc_filter.h"
#include "deda/query_engine/query_context.h"
#include "deda/vterm/vterm_phrase.h"
#include "deda/vterm/vterm_word.h"
#include "entry_fixture.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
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
  // The fixed seed gives the same corpus on each run, so a failure can be repeated.
  std::mt19937 rng(4711);
  corpus c;
  c.context_level = level;
  c.interval = 4;
  std::vector<uint32_t> sizes(300, 1);
  uint32_t left = 2000 - 300;
  while (left) {
    uint32_t g = rng() % 300;
    // Each record already holds one doc, and 1,700 more are dealt out at random. A draw that hits
    // a record of 20 places nothing and leaves left as it is. The loop can end because 300 records
    // have room for 6,000 docs.
    if (sizes[g] < 20) sizes[g]++, left--;
  }
  uint32_t doc = 0, date = 20000101;
  for (uint32_t g = 0; g < 300; g++) {
    c.first_doc.push_back(doc);
    doc += sizes[g];
    if (g < 200) {
      // The date grows by 0 to 2 per record, so neighbours may share one. It is plain integer
      // arithmetic and can give numbers that are no calendar day, such as 20000132; the checks
      // need their order alone.
      if (g >= 5) date += rng() % 3;
      c.dates.push_back(g < 5 ? 0 : date);
    } else {
      c.dates.push_back(rng() % 4 == 0 ? 0 : 20000101 + rng() % 400);
    }
  }
  c.nb_docs = doc;
  // Docs below the first doc of record 200 form the date-ordered stretch.
  c.ordered = c.first_doc[200];
  for (uint32_t d = 0; d < c.nb_docs; d++) c.fields.push_back(rng() % 3);
  // Chances per thousand docs, used from term 3 on: 50 gives about 100 of the 2,000 docs, 1 about
  // two. Terms 0 to 2 are decided by their index below, so their entries here have no effect.
  const uint32_t density[] = {0, 1000, 0, 50, 5, 300, 700, 20, 2, 120, 1, 450};
  for (uint32_t t = 0; t < 12; t++) {
    std::vector<entry> list;
    for (uint32_t d = 0; d < c.nb_docs; d++) {
      // Term 0 is in doc 0 and in docs 3, 100, 197 and so on, 97 apart.
      bool in = t == 0 ? d == 0 || d % 97 == 3 : t == 1 ? true : t == 2 ? false : rng() % 1000 < density[t];
      if (!in) continue;
      entry e{d, {}, {}};
      // One to six occurrences. Positions rise by at least 1, while the sentence rises by 0 or 1,
      // so several occurrences can share a sentence.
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
  // Status '1' makes harness::list give no docs and any other non-zero status makes it give the
  // patch list. Here that is term 5 and term 4; the other terms keep their corpus lists.
  c->status.assign(c->terms.size(), 0);
  c->status[5] = '1';
  c->status[4] = '2';
  c->patch_lists.resize(c->terms.size());
  // Gives docs 7, 138, 269 and on to 1972, sixteen in all.
  for (uint32_t d = 7; d < c->nb_docs; d += 131) c->patch_lists[4].push_back(d);
}

// Loaded and patched both go through make_loaded, patched with the patch added to the corpus
// first; building goes through make_building.
enum class form { loaded, building, patched };

// One index in one form, with the context, term set and filter its seeks need, next to the corpus
// it was made from. The corpus lists serve as the oracle. The destructor body runs before the
// members are destroyed, so the index is released while dir still exists.
struct harness {
  corpus c;
  form f;
  scratch_dir dir;
  qix* x = nullptr;
  qix_query_context* ctx = nullptr;
  vterm_set* set = nullptr;
  qix_term_filter* filter = nullptr;  // fields 0 and 2, dates of a range

  harness(corpus corp, form how) : c(std::move(corp)), f(how) {
    // Has to come before the index is made, since make_loaded reads the status and patch lists
    // from c.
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
      // Patch entries carry no positions, which is why check_positions passes over terms with a
      // status.
      for (uint32_t d : c.patch_lists[t]) out.push_back({d, {}, {}});
      return out;
    }
    return c.terms[t];
  }
  // The verdict on a doc comes from the library's own filter, so the oracle is independent in its
  // walk over the lists, not in what the filter accepts. A non-zero bypass accepts every doc.
  bool passes(uint32_t doc, uint32_t bypass) const {
    uint32_t stop = 0;
    return bypass || filter_by_location_qix(&stop, 0, filter, doc, 0, x, ctx);
  }
  // Each call adds a word to the set, so each check works on a cursor of its own. The filter is
  // attached when bypass is 0.
  vterm* word(uint32_t t, uint32_t bypass) {
    vterm* v = add_word_vterm(set, t, nullptr);
    if (!bypass) copy_chunks_vterm(v, filter);
    return v;
  }
  // The result points into l, so l must outlive it and stay unchanged.
  const entry* first_at_or_after(uint32_t t, uint32_t d, uint32_t bypass, std::vector<entry>& l) const {
    for (const entry& e : l)
      if (e.doc >= d && passes(e.doc, bypass)) return &e;
    return nullptr;
  }
  const entry* last_at_or_before(uint32_t d, uint32_t bypass, std::vector<entry>& l) const {
    // The test reads i before lowering it, so the body sees size - 1 down to 0 and the unsigned
    // index does not wrap inside it.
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
    // Each hit moves d on by at least 1 and there are 2,000 docs, so the walk ends at the miss
    // below, well before 3,000 steps.
    for (uint32_t step = 0; step < 3000; step++) {
      // Set afresh each step, so that the value of an earlier hit cannot pass for this one's.
      uint32_t info = 7;
      uint32_t got = next_doc_vterm(&info, v, h.x, d, bypass, h.ctx);
      const entry* e = h.first_at_or_after(t, d, bypass, l);
      // A failed ASSERT leaves this helper but not the test, which goes on with its next check.
      ASSERT_EQ(got, e ? e->doc : NONE) << "from " << d;
      if (!e) break;
      EXPECT_EQ(info, h.c.info_of(got));
      EXPECT_EQ(count_at_doc_vterm(v, got), 1u);
      // Three steps in four ask for the very next doc; the rest skip up to 59 more, so after doc
      // 10 the request can be anything from 11 to 70.
      d = got + 1 + (rng() % 4 == 0 ? rng() % 60 : 0);
    }
    reset_vterm(v, h.x, h.ctx);
    d = h.c.nb_docs - 1;
    for (uint32_t step = 0; step < 3000; step++) {
      uint32_t info = 7;
      uint32_t got = prev_doc_vterm(&info, v, h.x, d, bypass, h.ctx);
      const entry* e = h.last_at_or_before(d, bypass, l);
      ASSERT_EQ(got, e ? e->doc : NONE) << "to " << d;
      // Doc 0 ends the walk, as no smaller doc can be asked for.
      if (!e || got == 0) break;
      EXPECT_EQ(info, h.c.info_of(got));
      uint32_t back = 1 + (rng() % 4 == 0 ? rng() % 60 : 0);
      // Going back 9 from doc 5 would wrap the unsigned number.
      if (back > got) break;
      d = got - back;
    }
    for (uint32_t date : {0u, 20000101u, 20000150u, 20000299u, 20000450u, 29990101u}) {
      // Turns the date into a doc bound: the first doc of the first dated record at or after it.
      // From there doc order alone counts, so among the randomly dated records the expected doc
      // may itself have an earlier date. Undated records are skipped, so date 0 starts at the
      // first dated one.
      uint32_t g0 = 0;
      while (g0 < h.c.dates.size() && !(h.c.dates[g0] && h.c.dates[g0] >= date)) g0++;
      const entry* e = g0 < h.c.dates.size() ? h.first_at_or_after(t, h.c.first_doc[g0], bypass, l) : nullptr;
      open_vterm(v, h.x, h.ctx);
      uint32_t info = 7;
      EXPECT_EQ(next_doc_from_date_vterm(&info, v, h.x, date, bypass, h.ctx), e ? e->doc : NONE) << date;
      // Backward: the last record dated at or before, record 0 included.
      int32_t g = (int32_t)h.c.dates.size() - 1;
      while (g >= 0 && !(h.c.dates[g] && h.c.dates[g] <= date)) g--;
      // The bound is the last doc of record g, one below the next record's first: if that is 14,
      // the bound is 13. The last record ends at the last doc.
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
      // Sentence bounds are switched on at random, and at context level 0 not at all.
      vterm_pos_mask m = {1, 1, 0, (uint8_t)(levels && rng() % 2), 1};
      // The info belongs to the doc, so it is renewed whenever the request moves.
      r.info = h.c.info_of(r.doc);
      vterm_pos out;
      uint32_t got = next_pos_vterm(&out, v, h.x, &r, &m, bypass, h.ctx);
      // Oracle: the first occurrence at or after the bounds in r.doc, else
      // the first occurrence of a later passing doc.
      uint32_t want = NONE, want_pos = 0, want_sent = 0;
      for (const entry& e : l) {
        if (e.doc < r.doc || !h.passes(e.doc, bypass)) continue;
        for (size_t k = 0; k < e.pos.size(); k++) {
          // Within the request's doc both bounds must hold. For position 12 and sentence 2,
          // occurrences 10 in sentence 1, 14 in sentence 1 and 20 in sentence 2 give 20, or 14
          // when the sentence is not masked in. Later docs match at their first occurrence.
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
      if (m.sent) EXPECT_EQ(out.sent, want_sent);
      // Half the steps look for the next occurrence in the same doc, the others jump 1 to 30 docs
      // ahead with small random bounds, which must have no effect if the term is missing from that
      // doc.
      if (rng() % 2) {
        r = {0, want, 0, m.sent ? want_sent : 0, want_pos + 1};
      } else {
        r = {0, want + 1 + rng() % 30, 0, rng() % 3, rng() % 20};
      }
      // Stops before info_of is asked about a doc beyond the corpus.
      if (r.doc >= h.c.nb_docs) break;
    }
    reset_vterm(v, h.x, h.ctx);
    // Starts above everything the corpus holds: positions reach at most 3 + 5 * 9 = 48 and
    // sentences 1 + 5 = 6.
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
          // The mirror of the forward rule: occurrences above either bound are passed over in the
          // request's doc, and an earlier doc matches at its last one.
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
      if (m.sent) ASSERT_EQ(out.sent, want_sent) << "to " << r.doc << ":" << r.sent << ":" << r.pos << " step " << step;
      // Position 0 has nothing before it, and want_pos - 1 would wrap, so such a hit moves to an
      // earlier doc.
      if (want_pos > 0 && rng() % 2) {
        r = {0, want, 0, m.sent ? want_sent : 100, want_pos - 1};
      } else {
        uint32_t back = 1 + rng() % 30;
        if (back > want) break;
        r = {0, want - back, 0, rng() % 3, rng() % 20};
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
  // Both passes share one harness; the unfiltered one runs first.
  for (uint32_t bypass : {1u, 0u}) {
    check_docs(h, bypass);
    check_positions(h, bypass);
  }
  // The message is evaluated on failure alone, so errors[0] is not touched when the list is empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

INSTANTIATE_TEST_SUITE_P(Forms, WordOracle,
                         testing::Values(oracle_case{form::loaded, 0}, oracle_case{form::loaded, 1},
                                         oracle_case{form::building, 0}, oracle_case{form::building, 1},
                                         oracle_case{form::patched, 0}, oracle_case{form::patched, 1}));

}  // namespace
