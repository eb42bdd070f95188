// Test helpers of the searches: a loaded index from plain posting lists
// (posting_fixture) with one query execution context and one search query
// whose ORs are single words.
#pragma once
#include <stdint.h>

#include <vector>

#include "search/postings/test_layout/posting_fixture.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"

namespace search_fixture {

// A corpus of docs documents of one unit each (dates optional); term t
// occurs at position pos in each unit listed.
inline posting_fixture::corpus one_unit_corpus(uint32_t docs, const std::vector<std::vector<uint32_t>>& terms,
                                               const std::vector<uint32_t>& dates = {}) {
  posting_fixture::corpus c;
  c.nb_docs = docs;
  for (uint32_t d = 0; d < docs; d++) c.first_doc.push_back(d);
  c.dates = dates;
  for (const auto& units : terms) {
    std::vector<posting_fixture::entry> list;
    for (uint32_t u : units) list.push_back({u, {1}, {}});
    c.terms.push_back(list);
  }
  return c;
}

struct search_setup {
  qix* x = nullptr;
  qix_query_context* c = nullptr;
  qix_search_query* q = nullptr;
  explicit search_setup(const posting_fixture::corpus& corpus) {
    x = posting_fixture::make_loaded(corpus);
    c = new_query_context_qix();
    c->current = x;
    q = new_qix_search_query();
    q->kind = SEARCH_QUERY_FSEARCH;
  }
  ~search_setup() {
    free_qix_search_query(q, 0);
    free_query_context_qix(c, 0);
    posting_fixture::release_index(x);
  }
  search_setup(const search_setup&) = delete;
  search_setup& operator=(const search_setup&) = delete;
  // Adds the word of term id as an OR of group (the group count follows).
  vterm* add_or(uint32_t term, uint32_t group = 0) {
    vterm* v = add_word_vterm(q->terms, term, nullptr);
    add_or_term_qix_search_query(q, v, 1.0f, group);
    if (group + 1 > q->group_count) q->group_count = group + 1;
    return v;
  }
};

}  // namespace search_fixture
