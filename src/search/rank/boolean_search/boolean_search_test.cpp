#include "search/rank/boolean_search/boolean_search.h"

#include <gtest/gtest.h>
#include <math.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "search/index/alphabet/qix_alph.h"
#include "search/postings/filter/doc_filter_fixture.h"
#include "search/rank/ranked_search/ranked_search_fixture.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/hit_pool.h"
#include "search/query/sort_expr/sortexpr.h"
#include "search/postings/cursors/vterm.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "counting_hooks.h"
#include "failure_points.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

constexpr uint32_t NONE = 100000000;
using doc_filter_test::doc;
using posting_fixture::entry;

// Six one-unit documents. Term 0 is in every document, term 1 in 2 and 4.
// Boolean terms (alphabet ids 2..7): cat:a .. cat:d, col:red, other:x.
struct bool_index {
  search_fixture::search_setup s;
  qix_search_result* r = new_qix_search_result();
  vterm* word;
  vterm* either;
  explicit bool_index(bool coordinates = true)
      : s(search_fixture::one_unit_corpus(6, {{0, 1, 2, 3, 4, 5}, {2, 4}})) {
    std::vector<doc> docs = {
        {20200105, 0, "u0", 3, 4, {}, {2, 3, 4}},
        {20200101, 0, "u1", 1, 0, {}, {2, 6}},
        {20200103, 0, "u2", 0, 2, {}, {2, 3, 5, 6}},
        {20200101, 0, "u3", 1, 0, {}, {2, 7}},
        {20200110, 0, "u4", 5, 5, {}, {3, 5}},
        {20200103, 0, "u5", 0, 0, {}, {}},
    };
    qix* with_docs = doc_filter_test::make_doc_index(docs, 0, coordinates, false);
    free_qix_docs(s.x->docs, 0);
    s.x->docs = with_docs->docs;
    with_docs->docs = nullptr;
    rm_qix(with_docs, 0);
    const char* infos[] = {"price=30\nname=beta\n", "price=10\nname=alpha\n", "price=30\nname=gamma\n",
                           "price=abc\nname=beta\n", "price=-5\nname=Zed\n", "price=20\nname=\xc3\xa9\n"};
    std::string text;
    std::vector<uint64_t> offsets;
    for (const char* i : infos) offsets.push_back(text.size()), text += i, text.push_back('\0');
    qix_docs* t = s.x->docs;
    t->info_offsets = doc_filter_test::copy_array(offsets);
    t->info_text = (char*)alloc_mem(text.size());
    memcpy(t->info_text, text.data(), text.size());
    t->info_bytes = text.size();
    s.x->alph = new_qix_alph();
    for (const char* term : {"w0", "w1", "cat:a", "cat:b", "cat:c", "col:red", "cat:d", "other:x"})
      lookup_term_qix_alph(s.x->alph, (char*)term, 1, 0, 1, nullptr);
    word = add_word_vterm(s.q->terms, 0, nullptr);
    vterm* w1 = add_word_vterm(s.q->terms, 1, nullptr);
    either = add_bool_vterm(s.q->terms, VTERM_OR, 0, nullptr);
    vterm* w0 = add_word_vterm(s.q->terms, 0, nullptr);
    add_child_vterm(either, w0);
    add_child_vterm(either, w1);
    s.q->kind = SEARCH_QUERY_BSEARCH;
    set_d_string(s.q->sort_field, "price");
  }
  ~bool_index() { release_qix_search_result(r); }
  std::vector<uint32_t> run(uint32_t sort, uint32_t to, vterm* root = nullptr) {
    release_qix_search_result(r);
    r = new_qix_search_result();
    s.q->sort = sort;
    s.q->to = to;
    s.q->root_term = (root ? root : word)->id;
    run_boolean_search_qix(r, s.q, s.x, s.c);
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < r->entry_count; k++) ids.push_back((uint32_t)get_int_array(r->ids, k));
    return ids;
  }
};

TEST(BooleanSearch, EverySortCodeOrdersAsItsTableSays) {
  capture_errors errors;
  bool_index b;
  set_d_string(b.s.q->sort_field, "price");
  b.s.q->filter->loc_x = 0, b.s.q->filter->has_loc_x = 1;
  b.s.q->filter->loc_y = 0, b.s.q->filter->has_loc_y = 1;
  struct row {
    uint32_t sort;
    const char* field;
    std::vector<uint32_t> order;
  };
  std::vector<row> rows = {
      {0, "price", {4, 0, 5, 2, 3, 1}},  // newest first, equal dates by the higher id
      {3, "price", {4, 0, 5, 2, 3, 1}},
      {1, "price", {3, 1, 5, 2, 0, 4}},  // oldest first
      {4, "price", {3, 1, 5, 2, 0, 4}},  // equal dates by the higher id, as 1
      {2, "price", {5, 4, 3, 2, 1, 0}},  // equal scores by the higher id
      {5, "price", {5, 4, 3, 2, 1, 0}},
      {6, "price", {2, 0, 5, 1, 3, 4}},  // "abc" reads 0, "-5" below it
      {7, "price", {4, 3, 1, 5, 2, 0}},
      {8, "name", {5, 2, 3, 0, 1, 4}},   // bytes unsigned: 0xc3 above 'g', 'Z' below 'a'
      {9, "name", {4, 1, 3, 0, 2, 5}},
      {21, "price", {5, 3, 1, 2, 0, 4}},  // nearest first
      {22, "price", {0, 2, 5, 1, 3, 4}},  // largest value, then newest
      {23, "price", {2, 0, 5, 1, 3, 4}},  // largest value, then score (equal here)
  };
  for (const row& r : rows) {
    set_d_string(b.s.q->sort_field, r.field);
    EXPECT_EQ(b.run(r.sort, 10), r.order) << r.sort;
    EXPECT_EQ(b.r->total, 6u);
    EXPECT_EQ(b.r->state, 1);
    // TO 0 gives exactly the greatest hit.
    EXPECT_EQ(b.run(r.sort, 0), std::vector<uint32_t>{r.order[0]}) << r.sort;
    EXPECT_EQ(b.r->total, 6u);
  }
  // Every hit carries its date, URL and info text; the integer key rides along.
  set_d_string(b.s.q->sort_field, "price");
  b.run(6, 10);
  EXPECT_EQ(get_int_array(b.r->dates, 0), 20200103);
  EXPECT_STREQ(get_url_qix_result_set(b.r, 0), "u2");
  EXPECT_STREQ(get_info_qix_result_set(b.r, 0), "price=30\nname=gamma\n");
  EXPECT_EQ(get_int_array(b.r->second_values, 0), 30);
  EXPECT_EQ(get_int_array(b.r->counts, 0), 1);
  EXPECT_TRUE(errors.empty());
}

TEST(BooleanSearch, DistancesFollowTheirFormulas) {
  capture_errors errors;
  bool_index b;
  b.s.q->filter->loc_x = 1.5f, b.s.q->filter->has_loc_x = 1;
  b.s.q->filter->loc_y = -0.5f, b.s.q->filter->has_loc_y = 1;
  const float xs[] = {3, 1, 0, 1, 5, 0}, ys[] = {4, 0, 2, 0, 5, 0};
  for (uint32_t sort : {21u, 26u}) {
    std::vector<uint32_t> ids = b.run(sort, 10);
    ASSERT_EQ(ids.size(), 6u);
    for (uint32_t k = 0; k < 6; k++) {
      uint32_t d = ids[k];
      float want = doc_filter_test::reference_squared_distance(sort == 21, xs[d], ys[d], 1.5f, -0.5f);
      if (sort == 26) want = sqrtf(want);
      EXPECT_NEAR(get_score_qix_result_set(b.r, k), want, fabsf(want) * 1e-5f + 1e-6f) << sort << " " << d;
      if (k) {
        EXPECT_LE(get_score_qix_result_set(b.r, k - 1), get_score_qix_result_set(b.r, k));
      }
    }
  }
  EXPECT_TRUE(errors.empty());
  // Without coordinates: one report per search and every key 0 (ties by id).
  bool_index bare(false);
  bare.s.q->filter->has_loc_x = bare.s.q->filter->has_loc_y = 1;
  for (uint32_t sort : {21u, 26u}) {
    errors.clear();
    EXPECT_EQ(bare.run(sort, 10), (std::vector<uint32_t>{5, 4, 3, 2, 1, 0}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("ERROR CODE 43897560: this sort method is not supported "
                                                        "for the index")));
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(get_score_qix_result_set(bare.r, k), 0.0f);
  }
}

TEST(BooleanSearch, UnorderedCodesExpressionAndUnsupported) {
  capture_errors errors;
  bool_index b;
  // 24: any TO + 1 matching documents.
  std::vector<uint32_t> any = b.run(24, 2);
  EXPECT_EQ(any.size(), 3u);
  EXPECT_EQ(std::set<uint32_t>(any.begin(), any.end()).size(), 3u);
  EXPECT_EQ(b.r->total, 6u);
  // They are the first ones found, in the order replies have always listed
  // them (peers page through it): the first one found comes last.
  EXPECT_EQ(any, (std::vector<uint32_t>{1, 2, 0}));
  EXPECT_EQ(b.run(24, 10), (std::vector<uint32_t>{1, 2, 3, 4, 5, 0}));
  for (uint32_t k = 0; k < 6; k++) {
    EXPECT_EQ(get_int_array(b.r->second_values, k), 0);
    EXPECT_EQ(get_score_qix_result_set(b.r, k), 0.0f);
  }
  EXPECT_EQ(b.run(24, 0), std::vector<uint32_t>{0});
  EXPECT_EQ(b.r->total, 6u);
  // 25: the documents both ORed words hit come first.
  std::vector<uint32_t> counted = b.run(25, 10, b.either);
  ASSERT_EQ(counted.size(), 6u);
  EXPECT_EQ(std::set<uint32_t>(counted.begin(), counted.begin() + 2), (std::set<uint32_t>{2, 4}));
  EXPECT_EQ(get_int_array(b.r->second_values, 0), 2);
  // 27: through the compiled sort expression.
  expr_parser* parser = new_sortexpr_parser();
  sortexpr_context* sc = new_sortexpr_context_qix();
  b.s.q->sortexpr = parse_sortexpr_qix(parser, sc, "(date)", nullptr);
  ASSERT_NE(b.s.q->sortexpr, nullptr);
  EXPECT_EQ(b.run(27, 0), std::vector<uint32_t>{4});
  b.s.q->sortexpr = parse_sortexpr_qix(parser, sc, "(reverse,(date))", nullptr);
  std::vector<uint32_t> oldest = b.run(27, 1);
  EXPECT_EQ(std::set<uint32_t>(oldest.begin(), oldest.end()), (std::set<uint32_t>{1, 3}));
  b.s.q->sortexpr = nullptr;
  free_sortexpr_context_qix(sc);
  free_sortexpr_parser_qix(parser);
  EXPECT_TRUE(errors.empty());
  // Codes without a method leave the result untouched, with a warning.
  for (uint32_t sort : {12u, 20u, 28u}) {
    errors.clear();
    b.r->entry_count = 77;
    b.s.q->sort = sort;
    run_boolean_search_qix(b.r, b.s.q, b.s.x, b.s.c);
    EXPECT_EQ(b.r->entry_count, 77u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(1u, "Unsupported sort method " + std::to_string(sort) + ""));
  }
}

// A hit's info lines end before the first line that starts with '.', or run
// to the end of its text; a listed search that reuses a ranked search's result
// leaves nothing of it behind (keys, dates, counts, texts).
TEST(BooleanSearch, ListedHitsCarryTheirOwnValuesOverAReusedResult) {
  capture_errors errors;
  bool_index b;
  const char* infos[] = {"price=30\n.hidden\nname=x\n", "", "price=20\nname=y", ".all hidden\n",
                         "price=10\n.\n", "name=z\n"};
  const char* lines[] = {"price=30\n", "", "price=20\nname=y", "", "price=10\n", "name=z\n"};
  std::string text;
  qix_docs* t = b.s.x->docs;
  for (uint32_t d = 0; d < 6; d++) t->info_offsets[d] = text.size(), text += infos[d], text.push_back('\0');
  free_mem(t->info_text);
  t->info_text = (char*)alloc_mem(text.size());
  memcpy(t->info_text, text.data(), text.size());
  t->info_bytes = text.size();
  const uint32_t dates[] = {20200105, 20200101, 20200103, 20200101, 20200110, 20200103};
  // A ranked search by the price field first, then the listed one into the same result.
  b.s.q->sort = 6;
  b.s.q->to = 10;
  b.s.q->root_term = b.word->id;
  run_boolean_search_qix(b.r, b.s.q, b.s.x, b.s.c);
  ASSERT_EQ(b.r->entry_count, 6u);
  EXPECT_NE(get_int_array(b.r->second_values, 0), 0);
  for (uint32_t to : {10u, 99999u}) {
    SCOPED_TRACE(to);
    b.s.q->sort = 24;
    b.s.q->to = to;
    run_boolean_search_qix(b.r, b.s.q, b.s.x, b.s.c);
    ASSERT_EQ(b.r->entry_count, 6u);
    for (uint32_t k = 0; k < 6; k++) {
      uint32_t doc = (uint32_t)get_int_array(b.r->ids, k);
      ASSERT_LT(doc, 6u);
      EXPECT_STREQ(get_info_qix_result_set(b.r, k), lines[doc]) << doc;
      EXPECT_EQ(get_int_array(b.r->dates, k), (int32_t)dates[doc]);
      EXPECT_EQ(get_int_array(b.r->counts, k), 1);
      EXPECT_EQ(get_int_array(b.r->second_values, k), 0);
      EXPECT_EQ(get_score_qix_result_set(b.r, k), 0.0f);
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(BooleanSearch, BooleanDisplayKeepsMaxblnBestPerField) {
  capture_errors errors;
  bool_index b;
  for (const char* f : {"cat:", "col:", "zzz:"}) append_d_strings(b.s.q->blnrtn, f);
  b.s.q->blnrtn_count = 3;
  b.s.q->maxbln = 3;
  struct row {
    uint32_t to;
    std::vector<std::string> texts;
    std::vector<int32_t> counts;
  };
  // Counts over the six matches: cat:a 4, cat:b 3, cat:d 2, cat:c 1 (past MAXBLN), col:red 2;
  // shown two of six, every count is scaled by 3.
  std::vector<row> rows = {{10, {"cat:a", "cat:b", "cat:d", "col:red"}, {4, 3, 2, 2}},
                           {1, {"cat:a", "cat:b", "cat:d", "col:red"}, {12, 9, 6, 6}}};
  for (const row& r : rows) {
    b.run(2, r.to);
    std::vector<std::string> texts;
    std::vector<int32_t> counts;
    for (uint32_t k = 0; k < b.r->term_count; k++) {
      texts.emplace_back(get_term_qix_result_set(b.r, k));
      counts.push_back(get_int_array(b.r->term_counts, k));
    }
    EXPECT_EQ(texts, r.texts) << r.to;
    EXPECT_EQ(counts, r.counts) << r.to;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(BooleanSearch, TimeSamplingDumpAndServedRequests) {
  capture_errors errors;
  scratch_dir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  bool_index b;
  b.s.q->time_sampling = 2;
  set_d_string(b.s.q->dump_field, "topic");
  set_d_string(b.s.q->dump_term, "cars");
  b.run(2, 0);
  b.s.q->time_sampling = 0;
  EXPECT_EQ(b.r->time_mode, 2);
  int32_t sampled = 0;
  for (uint32_t k = 0; k < b.r->time_bucket_count; k++) sampled += get_int_array(b.r->time_buckets, k);
  EXPECT_EQ(sampled, 6);
  // One line per matching document in id order, also those the queue dropped.
  std::string want;
  for (int d = 0; d < 6; d++) want += "u" + std::to_string(d) + " <== topic:cars\n";
  EXPECT_EQ(file_text(dir.path + "/qix_dump.txt"), want);
  EXPECT_TRUE(errors.empty());
  // A request that came over a socket writes no file.
  unlink((dir.path + "/qix_dump.txt").c_str());
  b.s.q->served = 1;
  b.run(2, 0);
  EXPECT_EQ(access((dir.path + "/qix_dump.txt").c_str(), F_OK), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Dump ignored for a served request")));
  ASSERT_EQ(chdir(here), 0);
}

TEST(BooleanSearch, WarmSearchesReuseTheirHitRecords) {
  capture_errors errors;
  bool_index b;
  qix_hit_pool* pool = (qix_hit_pool*)b.s.c->hit_pool;
  ASSERT_NE(pool, nullptr);
  b.run(6, 1);
  uint32_t kept = pool->free_count;
  EXPECT_LE(kept, 3u);  // TO + 1 queued and the one pushed out
  // SORT 2 ranks without hit records: it leaves the pool as it is.
  for (int i = 0; i < 20; i++) b.run(i % 2 ? 2 : 6, 1);
  EXPECT_EQ(pool->free_count, kept);
  // A taken record comes back reset.
  qix_hit* h = take_hit_qix(pool);
  h->doc = 3, h->score = 2, h->int_key = 9;
  set_d_string(h->text_key, "x");
  give_back_hit_qix(pool, h);
  qix_hit* again = take_hit_qix(pool);
  EXPECT_EQ(again, h);
  EXPECT_EQ(again->doc, NONE);
  EXPECT_EQ(again->score, 0.0);
  EXPECT_EQ(again->int_key, 0);
  EXPECT_EQ(again->text_key->len, 0u);
  give_back_hit_qix(pool, again);
  EXPECT_TRUE(errors.empty());
}

// SORT 24 over an AND of words or a word: listed and counted by the doc
// walk, the same ids in the same order and the same total as the search
// that visits each document (time sampling asks for every one of them);
// with a list the walk fills (TO 9) and one longer than it fills (TO 399),
// over records of several units.
TEST(BooleanSearch, UnorderedWalkListsWhatTheVisitsList) {
  capture_errors errors;
  posting_fixture::corpus c;
  c.interval = 8;
  std::mt19937 rng(24);
  for (uint32_t g = 0; g < 5000; g++) {
    c.first_doc.push_back(c.nb_docs);
    c.nb_docs += 1 + (g % 5 == 0 ? rng() % 3 : 0);
  }
  c.terms.resize(4);
  for (uint32_t d = 0; d < c.nb_docs; d++)
    for (uint32_t t = 0; t < 4; t++)
      if (rng() % 100 < std::vector<uint32_t>{60, 45, 30, 60}[t]) c.terms[t].push_back({d, {t}, {}});
  search_fixture::search_setup s(c);
  s.q->kind = SEARCH_QUERY_BSEARCH;
  s.q->sort = 24;
  for (const std::vector<uint32_t>& words : std::vector<std::vector<uint32_t>>{{0, 1}, {0, 3, 0}, {2, 1}, {3}}) {
    for (uint32_t to : {9u, 399u}) {
      SCOPED_TRACE(std::to_string(words.size()) + " words, TO " + std::to_string(to));
      std::vector<uint32_t> ids[2];
      uint32_t totals[2];
      for (uint32_t visit : {0u, 1u}) {
        clear_vterm_set(s.q->terms);
        vterm* root = words.size() == 1 ? add_word_vterm(s.q->terms, words[0], nullptr)
                                        : add_bool_vterm(s.q->terms, VTERM_AND, 0, nullptr);
        for (uint32_t k = 0; words.size() > 1 && k < words.size(); k++) add_word_vterm(s.q->terms, words[k], root);
        s.q->root_term = root->id;
        s.q->to = to;
        s.q->time_sampling = visit;
        qix_search_result* r = new_qix_search_result();
        run_boolean_search_qix(r, s.q, s.x, s.c);
        for (uint32_t k = 0; k < r->entry_count; k++) ids[visit].push_back((uint32_t)get_int_array(r->ids, k));
        totals[visit] = r->total;
        release_qix_search_result(r);
      }
      EXPECT_GT(totals[0], 400u);
      EXPECT_EQ(totals[0], totals[1]);
      EXPECT_EQ(ids[0], ids[1]);
      EXPECT_EQ(ids[0].size(), to + 1);
    }
  }
  s.q->time_sampling = 0;
  EXPECT_TRUE(errors.empty());
}

// SORT 2 with a short list (TO up to 255) ranks in the run's own heap with
// the root's word weights taken once, a longer one through the hit queue
// and score_vterm: the same hits in the same order with the same scores and
// total. Roots: a word, ANDs and ORs of words (a word repeated, children on
// different units of one record), DIST (a fixed score) and an AND over an OR
// (scored by score_vterm either way), over records of several units with
// occurrence counts of one to four.
TEST(BooleanSearch, ShortRankedListsAreTheHeadOfLongOnes) {
  capture_errors errors;
  posting_fixture::corpus c;
  std::mt19937 rng(2);
  for (uint32_t g = 0; g < 3000; g++) {
    c.first_doc.push_back(c.nb_docs);
    c.nb_docs += 1 + (g % 4 == 0 ? rng() % 3 : 0);
  }
  c.terms.resize(4);
  for (uint32_t d = 0; d < c.nb_docs; d++)
    for (uint32_t t = 0; t < 4; t++) {
      if (rng() % 100 >= std::vector<uint32_t>{50, 35, 20, 60}[t]) continue;
      entry e{d, {}, {}};
      for (uint32_t p = rng() % 3, n = 1 + rng() % 4; e.pos.size() < n; p += 1 + rng() % 3) e.pos.push_back(p);
      c.terms[t].push_back(e);
    }
  search_fixture::search_setup s(c);
  s.q->kind = SEARCH_QUERY_BSEARCH;
  s.q->sort = 2;
  struct query {
    const char* name;
    uint32_t op;  // NONE: the word alone
    std::vector<uint32_t> words;
    bool nested;  // the first word AND an OR of the others
  };
  const std::vector<query> queries = {
      {"word", NONE, {1}, false},         {"AND", VTERM_AND, {0, 1}, false},
      {"AND repeated", VTERM_AND, {3, 0, 3}, false}, {"OR", VTERM_OR, {2, 1}, false},
      {"DIST_2", VTERM_DIST, {0, 3}, false},         {"AND over OR", VTERM_AND, {0, 2, 1}, true},
  };
  for (const query& qy : queries) {
    auto search = [&](uint32_t to, std::vector<uint32_t>* ids, std::vector<float>* scores) {
      clear_vterm_set(s.q->terms);
      vterm* root;
      if (qy.op == NONE) {
        root = add_word_vterm(s.q->terms, qy.words[0], nullptr);
      } else if (qy.nested) {
        root = add_bool_vterm(s.q->terms, VTERM_AND, 0, nullptr);
        add_word_vterm(s.q->terms, qy.words[0], root);
        vterm* either = add_bool_vterm(s.q->terms, VTERM_OR, 0, root);
        for (size_t k = 1; k < qy.words.size(); k++) add_word_vterm(s.q->terms, qy.words[k], either);
      } else {
        root = add_bool_vterm(s.q->terms, qy.op, qy.op == VTERM_DIST ? 2 : 0, nullptr);
        for (uint32_t w : qy.words) add_word_vterm(s.q->terms, w, root);
      }
      s.q->root_term = root->id;
      s.q->to = to;
      qix_search_result* r = new_qix_search_result();
      run_boolean_search_qix(r, s.q, s.x, s.c);
      for (uint32_t k = 0; k < r->entry_count; k++) {
        ids->push_back((uint32_t)get_int_array(r->ids, k));
        scores->push_back(r->scores->items[k]);
        EXPECT_EQ(get_int_array(r->second_values, k), 0);
      }
      uint32_t total = r->total;
      release_qix_search_result(r);
      return total;
    };
    SCOPED_TRACE(qy.name);
    std::vector<uint32_t> long_ids;
    std::vector<float> long_scores;
    uint32_t total = search(399, &long_ids, &long_scores);
    ASSERT_GT(total, 400u);
    ASSERT_EQ(long_ids.size(), 400u);
    for (size_t k = 1; k < long_ids.size(); k++) ASSERT_GE(long_scores[k - 1], long_scores[k]) << k;
    for (uint32_t to : {0u, 9u, 255u}) {
      std::vector<uint32_t> ids;
      std::vector<float> scores;
      EXPECT_EQ(search(to, &ids, &scores), total) << to;
      ASSERT_EQ(ids.size(), to + 1);
      EXPECT_TRUE(std::equal(ids.begin(), ids.end(), long_ids.begin())) << to;
      EXPECT_TRUE(std::equal(scores.begin(), scores.end(), long_scores.begin())) << to;
    }
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// Allocations failing anywhere in a warm search with text keys and the
// boolean display: nothing crashes, nothing is left allocated.
TEST(BooleanSearch, FailingAllocationsLeakNothing) {
  capture_errors errors;
  bool_index b;
  for (const char* f : {"cat:", "col:"}) append_d_strings(b.s.q->blnrtn, f);
  b.s.q->blnrtn_count = 2;
  b.s.q->maxbln = 2;
  b.s.q->blndisp = 1;
  set_d_string(b.s.q->sort_field, "name");
  auto search = [&]() {
    qix_search_result* r = new_qix_search_result();
    b.s.q->sort = 8;
    b.s.q->to = 2;
    b.s.q->root_term = b.word->id;
    if (r) run_boolean_search_qix(r, b.s.q, b.s.x, b.s.c);
    release_qix_search_result(r);
  };
  search();  // warm: hit records, heaps and work arrays made
  uint64_t total = 0;
  {
    counting_hooks_scope hooks;
    search();
    total = counting_hooks::allocs;
    EXPECT_EQ(counting_hooks::live, 0);
  }
  set_error_handler_mem(+[](uint32_t, const char*) {});
  for (uint64_t k : oom::failure_points(total)) {
    counting_hooks_scope hooks;
    counting_hooks::succeed_first = (int64_t)k;
    search();
    counting_hooks::succeed_first = -1;
    EXPECT_EQ(counting_hooks::live, 0) << k;
  }
  set_error_handler_mem(abort_on_error_mem);
}

}  // namespace
