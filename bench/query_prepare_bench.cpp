// Request preparation against Xapian's query parser: 100,000 generated FSEARCH
// and BSEARCH requests over an index of 100,000 terms (plain QUERY texts,
// SQUERY texts with required, excluded, phrase and embedded bsearch items,
// BLNCONSTR boolean-field constraints, INTCONSTR integer ranges, bsearch
// expressions with AND, OR and DIST_n). Ours prepares each parsed request
// into the search query with one warm request, parsed record and query
// execution context (the request-line parse is outside the timed part of
// BM_prepare and inside BM_parse_and_prepare); the peer runs
// Xapian::QueryParser::parse_query (boolean, phrase, love/hate and NEAR
// operators, a boolean prefix for the field constraints, a number range
// processor for the integer ranges, the same 100,000 terms in its database)
// on an equivalent query string per request. Reported as requests per second.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <xapian.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/exec/engine/qix_request.h"
#include "search/exec/engine/request_preparation.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/query_language_fixture.h"
#include "parsekit/lr_parser/qy.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t REQUESTS = 100000;
constexpr uint32_t TERMS = 100000;
constexpr uint32_t CATEGORIES = 50;

std::string word(uint32_t i) { return "w" + std::to_string(i); }

// The index term of the boolean field value: "xybt-", the field, "-" and each
// byte of the value as "x" and its decimal code.
std::string field_term(const std::string& field, const std::string& value) {
  std::string t = "xybt-" + field + "-";
  for (unsigned char ch : value) t += "x" + std::to_string(ch);
  return t;
}

struct request_pair {
  std::string line;   // the index request
  std::string xapian; // the equivalent query string
};

struct fixture {
  std::vector<std::string> terms;
  std::vector<request_pair> requests;
};

// Requests of five shapes in turn, words drawn uniformly from the index's.
std::vector<request_pair> generate(uint32_t n) {
  std::mt19937 rng(20261216);
  std::uniform_int_distribution<uint32_t> pick(0, TERMS - 1), cat(0, CATEGORIES - 1), year(1990, 2020);
  auto w = [&] { return word(pick(rng)); };
  const std::string head = " FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 ";
  std::vector<request_pair> out;
  out.reserve(n);
  for (uint32_t i = 0; i < n; i++) {
    request_pair r;
    std::string a = w(), b = w(), c = w(), d = w(), e = w();
    switch (i % 5) {
      case 0:
        r.line = "FSEARCH" + head + "TYPE=\"title\" QUERY=\"" + a + " " + b + " " + c + "\" ENDTYPE ENDRQ";
        r.xapian = a + " " + b + " " + c;
        break;
      case 1:
        r.line = "FSEARCH" + head + "TYPE=\"title\" SQUERY={" + a + " +" + b + " -" + c + " \\((DIST_5,^" + d + "^,^" +
                 e + "^)\\)} ENDTYPE ENDRQ";
        r.xapian = a + " +" + b + " -" + c + " (" + d + " NEAR/5 " + e + ")";
        break;
      case 2: {
        uint32_t y = year(rng);
        r.line = "FSEARCH INTCONSTR={_year:[" + std::to_string(y) + ":" + std::to_string(y + 5) + "]}" + head +
                 "TYPE=\"title\" SQUERY={\"" + a + " " + b + "\" " + c + "} ENDTYPE ENDRQ";
        r.xapian = "\"" + a + " " + b + "\" " + c + " " + std::to_string(y) + ".." + std::to_string(y + 5);
        break;
      }
      case 3: {
        std::string v = "c" + std::to_string(cat(rng));
        r.line = "BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNCONSTR={(AND,_cat:^" + v +
                 "^)} BLNDISP=0 QUERY={(AND,^" + a + "^,(OR,^" + b + "^,^" + c + "^),(DIST_5,^" + d + "^,^" + e +
                 "^))} ENDRQ";
        r.xapian = "cat:" + v + " AND " + a + " AND (" + b + " OR " + c + ") AND (" + d + " NEAR/5 " + e + ")";
        break;
      }
      default:
        r.line = "BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 QUERY={(OR,^" + a + "^,(AND,^" +
                 b + "^,^" + c + "^),_title:^" + d + "^)} ENDRQ";
        r.xapian = a + " OR (" + b + " AND " + c + ") OR title:" + d;
        break;
    }
    out.push_back(std::move(r));
  }
  return out;
}

fixture& shared() {
  static fixture f = [] {
    fixture x;
    for (uint32_t i = 0; i < TERMS; i++) x.terms.push_back(word(i));
    for (uint32_t i = 0; i < CATEGORIES; i++) x.terms.push_back(field_term("cat", "c" + std::to_string(i)));
    x.requests = generate(REQUESTS);
    return x;
  }();
  return f;
}

// Ours: the index, the parser set and one warm request, parsed record and
// run context, as a server keeps them.
struct ours {
  query_language_index ix;
  qix_protocol_parser* parsers = new_protocol_parser_qix();
  qix_protocol_parsed_obj* parsed = new_qix_protocol_parsed_obj();
  qlex_run_context* rc = new_qlex_run_context();
  qix_request* request = new_qix_request();
  explicit ours(const std::vector<std::string>& terms) : ix(terms, {"title", "body"}, {"year"}) {
    if (!parsers || !parsed || !rc || !request) abort();
  }
  ~ours() {
    free_qix_request(request, 0);
    free_qlex_run_context(rc, 0);
    free_qix_protocol_parsed_obj(parsed, 0);
    free_protocol_parser_qix(parsers, 0);
  }
  void parse(const std::string& line) {
    clear_qix_protocol_parsed_obj(parsed);
    if (!parse_str_qy(parsed, line.c_str(), parsers->request, rc)) abort();
    set_d_string(parsed->request, line.c_str());
  }
  uint32_t prepare() {
    reset_qix_search_query(request->search);
    return prepare_request_qix(request, parsed, ix.x->field_names, parsers, ix.c, ix.x);
  }
};

void quiet(uint32_t, const char*) {}

void BM_prepare(benchmark::State& state) {
  set_error_handler(quiet);
  fixture& f = shared();
  ours o(f.terms);
  // Every request prepares before anything is timed.
  for (const request_pair& r : f.requests) {
    o.parse(r.line);
    if (o.prepare() != 1) {
      fprintf(stderr, "not prepared: %s\n", r.line.c_str());
      abort();
    }
  }
  for (auto _ : state) {
    std::chrono::nanoseconds spent{0};
    uint32_t ok = 0;
    for (const request_pair& r : f.requests) {
      o.parse(r.line);
      auto start = std::chrono::steady_clock::now();
      ok += o.prepare();
      spent += std::chrono::steady_clock::now() - start;
    }
    benchmark::DoNotOptimize(ok);
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
}

void BM_parse_and_prepare(benchmark::State& state) {
  set_error_handler(quiet);
  fixture& f = shared();
  ours o(f.terms);
  for (auto _ : state) {
    uint32_t ok = 0;
    for (const request_pair& r : f.requests) {
      o.parse(r.line);
      ok += o.prepare();
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
}

void BM_xapian_parse_query(benchmark::State& state) {
  fixture& f = shared();
  Xapian::WritableDatabase db(std::string(), Xapian::DB_BACKEND_INMEMORY);
  Xapian::Document doc;
  for (uint32_t i = 0; i < TERMS; i++) doc.add_term(word(i));
  for (uint32_t i = 0; i < CATEGORIES; i++) doc.add_boolean_term("XCATc" + std::to_string(i));
  db.add_document(doc);
  Xapian::QueryParser qp;
  qp.set_database(db);
  qp.add_boolean_prefix("cat", "XCAT");
  qp.add_prefix("title", "XTITLE");
  Xapian::NumberRangeProcessor years(0);
  qp.add_rangeprocessor(&years);
  const unsigned flags =
      Xapian::QueryParser::FLAG_BOOLEAN | Xapian::QueryParser::FLAG_PHRASE | Xapian::QueryParser::FLAG_LOVEHATE;
  for (auto _ : state) {
    size_t terms = 0;
    for (const request_pair& r : f.requests) terms += qp.parse_query(r.xapian, flags).get_length();
    benchmark::DoNotOptimize(terms);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
}

}  // namespace

BENCHMARK(BM_prepare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_parse_and_prepare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_xapian_parse_query)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
