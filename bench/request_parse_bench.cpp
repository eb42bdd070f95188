// Index request lines against Xapian's query parser: 100,000 mixed requests
// from the request generator (every kind, with options, boolean display and
// embedded query texts). Ours parses each whole line with one warm record and
// run context (cleared before each line, as serving does); the peer runs
// Xapian::QueryParser::parse_query on the query texts those lines carry (the
// FSEARCH type clauses, the BSEARCH expression, the QASEARCH, CSEARCH and
// RELDOC queries, the ISEARCH terms; nothing for PING and GETDOC), which is a
// fraction of the line. Reported as requests per second.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <xapian.h>

#include <string>
#include <vector>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/request_language.h"
#include "search/query/request/request_test_util.h"
#include "containers/attr_tree/attr_tree.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t REQUESTS = 100000;

struct fixture {
  qy* parser = nullptr;
  std::vector<std::string> lines;
  std::vector<std::string> texts;  // the query texts of each line, joined by a space
};

// The query texts a parsed request holds, in tree order.
void collect(attr_tree* t, attr_node* n, d_string* value, std::string& out) {
  for (const char* name : {"QUERY", "SQUERY"})
    if (get_attribute_attr_tree(value, name, n)) out.append(out.empty() ? "" : " ").append(value->buf);
  for (uint32_t i = 0; i < n->child_count; i++) collect(t, get_node_attr_tree(get_child_id_attr_tree(n->id, i, t), t), value, out);
}

fixture& shared() {
  static fixture f = [] {
    fixture x;
    qy_context* c = new_qy_context();
    x.parser = new_request_parser_qix(new_protocol_lexer_qix(c), c);
    free_qy_context(c, 0);
    request_test::generator gen(20261215);
    qix_protocol_parsed_obj* r = new_qix_protocol_parsed_obj();
    qlex_run_context* rc = new_qlex_run_context();
    d_string* value = new_d_string(100);
    for (uint32_t i = 0; i < REQUESTS; i++) {
      x.lines.push_back(gen.next());
      clear_qix_protocol_parsed_obj(r);
      if (!parse_str_qy(r, x.lines.back().c_str(), x.parser, rc)) abort();
      std::string text;
      collect(r->tree, get_root_attr_tree(r->tree), value, text);
      for (const d_string* s : {r->isearch_terms, r->concept_query, r->reldoc_query})
        if (s->len) text.append(text.empty() ? "" : " ").append(s->buf);
      x.texts.push_back(text);
    }
    free_d_string(value);
    free_qlex_run_context(rc, 0);
    free_qix_protocol_parsed_obj(r, 0);
    return x;
  }();
  return f;
}

void BM_request_lines(benchmark::State& state) {
  fixture& f = shared();
  qix_protocol_parsed_obj* r = new_qix_protocol_parsed_obj();
  qlex_run_context* rc = new_qlex_run_context();
  for (auto _ : state) {
    uint32_t ok = 0;
    for (const std::string& line : f.lines) {
      clear_qix_protocol_parsed_obj(r);
      ok += parse_str_qy(r, line.c_str(), f.parser, rc);
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
  free_qlex_run_context(rc, 0);
  free_qix_protocol_parsed_obj(r, 0);
}

void BM_xapian_query_texts(benchmark::State& state) {
  fixture& f = shared();
  Xapian::QueryParser qp;
  for (auto _ : state) {
    size_t terms = 0;
    for (const std::string& text : f.texts) terms += qp.parse_query(text).get_length();
    benchmark::DoNotOptimize(terms);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
}

}  // namespace

BENCHMARK(BM_request_lines)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_xapian_query_texts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
