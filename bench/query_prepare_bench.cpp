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
// processor for the integer ranges, the same 100,000 terms in its database,
// also under the title prefix) on an equivalent query string per request,
// then looks each distinct term of the parsed query up in the database, as
// our preparation looks each query term up in the index; both sides must find
// the same terms. Reported as requests per second.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/exec/engine/qix_request.h"
#include "search/exec/engine/request_preparation.h"
#include "search/query/search_query/search_query.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/query/languages/query_language_fixture.h"
#include "parsekit/lr_parser/qy.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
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
  // The distinct query terms the prepared request found in the index: its
  // words and phrase words, and the filter's boolean, other and excluded
  // term ids. (A clause's vterms may repeat a term; it was looked up once.)
  uint32_t found_terms() const {
    constexpr uint32_t ABSENT = 100000000;
    const qix_search_query* q = request->search;
    std::vector<uint32_t> ids;
    auto add = [&](uint32_t id) {
      if (id != ABSENT) ids.push_back(id);
    };
    for (uint32_t i = 0; i < q->terms->count; i++) {
      const vterm* v = (const vterm*)get_ptr_array(q->terms->vterms, i);
      if (v->kind == VTERM_WORD) add(v->term->term_id);
      if (v->kind == VTERM_PHRASE)
        for (uint32_t j = 0; j < v->phrase->count; j++) add((uint32_t)get_int_array(v->phrase->term_ids, j));
    }
    const qix_term_filter* f = q->filter;
    for (uint32_t i = 0; i < f->constraint_count; i++) add((uint32_t)get_int_array(f->constraint_ids, i));
    for (uint32_t i = 0; i < f->other_count; i++) add((uint32_t)get_int_array(f->others, i));
    for (uint32_t i = 0; i < f->excluded_count; i++) add((uint32_t)get_int_array(f->excluded, i));
    std::sort(ids.begin(), ids.end());
    return (uint32_t)(std::unique(ids.begin(), ids.end()) - ids.begin());
  }
};

void quiet(uint32_t, const char*) {}

// Per request, the query terms our preparation found in the index; the peer's
// lookups must find the same number.
std::vector<uint32_t>& found_by_ours() {
  static std::vector<uint32_t> found;
  return found;
}

// Prepares every request once (each must prepare) and keeps what it found.
void ours_found(ours& o) {
  fixture& f = shared();
  std::vector<uint32_t>& found = found_by_ours();
  found.clear();
  for (const request_pair& r : f.requests) {
    o.parse(r.line);
    if (o.prepare() != 1) {
      fprintf(stderr, "not prepared: %s\n", r.line.c_str());
      abort();
    }
    found.push_back(o.found_terms());
  }
}

void BM_prepare(benchmark::State& state) {
  set_error_handler(quiet);
  fixture& f = shared();
  ours o(f.terms);
  // Every request prepares before anything is timed.
  ours_found(o);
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
  // The title field's terms, as the index holds the words in each field.
  for (uint32_t i = 0; i < TERMS; i++) doc.add_term("XTITLE" + word(i));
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
  // Our preparation looks each query term up in the index (its term id);
  // the peer's parse does not consult the database for these flags, so it is
  // given the same work: whether each term of the parsed query exists.
  auto parse_and_look_up = [&](const std::string& text, uint32_t* found) {
    Xapian::Query query = qp.parse_query(text, flags);
    uint32_t n = 0;
    for (Xapian::TermIterator t = query.get_unique_terms_begin(); t != query.get_unique_terms_end(); ++t)
      n += db.term_exists(*t);
    *found = n;
    return query.get_length();
  };
  // The check counts distinct terms found. A title term is its word in the
  // title field on our side, the same term id as the word elsewhere; here it
  // is a term of its own, so it is counted once with its word.
  auto distinct_found = [&](const std::string& text) {
    Xapian::Query query = qp.parse_query(text, flags);
    std::vector<std::string> found;
    for (Xapian::TermIterator t = query.get_unique_terms_begin(); t != query.get_unique_terms_end(); ++t)
      if (db.term_exists(*t)) found.push_back((*t).rfind("XTITLE", 0) == 0 ? (*t).substr(6) : *t);
    std::sort(found.begin(), found.end());
    return (uint32_t)(std::unique(found.begin(), found.end()) - found.begin());
  };
  if (found_by_ours().size() != REQUESTS) {
    set_error_handler(quiet);
    ours o(f.terms);
    ours_found(o);
  }
  uint64_t peer_total = 0;
  for (uint32_t i = 0; i < REQUESTS; i++) {
    uint32_t found = distinct_found(f.requests[i].xapian);
    peer_total += found;
    if (found != found_by_ours()[i]) {
      fprintf(stderr, "terms found differ (ours %u, Xapian %u): %s\n", found_by_ours()[i], found,
              f.requests[i].line.c_str());
      abort();
    }
  }
  state.counters["terms_found"] = (double)peer_total;
  for (auto _ : state) {
    size_t terms = 0;
    uint32_t found = 0, all = 0;
    for (const request_pair& r : f.requests) {
      terms += parse_and_look_up(r.xapian, &found);
      all += found;
    }
    benchmark::DoNotOptimize(terms);
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
}

}  // namespace

BENCHMARK(BM_prepare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_parse_and_prepare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_xapian_parse_query)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
