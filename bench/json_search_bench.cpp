// JSON search records: hits written and requests read, beside nlohmann-json's
// dump and parse of the same objects.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "deda/json_search/json_search_records.h"
#include "qbstd/dstring/d_string.h"

namespace {

constexpr int HITS = 100000;
constexpr int REQUESTS = 10000;

std::string field_value(int n) { return "value of field " + std::to_string(n) + " with \"quotes\" and more text"; }

std::vector<json_hit*> make_hits() {
  std::vector<json_hit*> hits;
  for (int n = 0; n < HITS; n++) {
    json_hit* h = new_json_hit();
    set_id_json_hit(h, ("http://example.org/doc/" + std::to_string(n)).c_str());
    set_relevance_json_hit(h, n * 0.25);
    set_field_json_hit(h, "title", field_value(n).c_str());
    set_field_json_hit(h, "author", "someone");
    set_highlight_json_hit(h, "body", ("the <em>new</em> york " + std::to_string(n)).c_str());
    hits.push_back(h);
  }
  return hits;
}

std::vector<nlohmann::ordered_json> make_peer_hits() {
  std::vector<nlohmann::ordered_json> hits;
  for (int n = 0; n < HITS; n++) {
    nlohmann::ordered_json h;
    h["id"] = "http://example.org/doc/" + std::to_string(n);
    h["relevance"] = n * 0.25;
    h["fields"]["title"] = field_value(n);
    h["fields"]["author"] = "someone";
    h["highlight"]["body"] = "the <em>new</em> york " + std::to_string(n);
    hits.push_back(std::move(h));
  }
  return hits;
}

std::vector<std::string> make_requests() {
  std::vector<std::string> texts;
  for (int n = 0; n < REQUESTS; n++)
    texts.push_back("{\"index\":\"/data/idx" + std::to_string(n % 7) + "\",\"start\":" + std::to_string(n % 50) +
                    ",\"size\":10,\"query\":{\"andquery\":[{\"simplequery\":{\"query\":\"new york " +
                    std::to_string(n) +
                    "\",\"operator\":\"or\",\"proximity\":0,\"fields\":[\"title\",\"body\"]}},{\"rangefilter\":"
                    "{\"type\":\"int\",\"field\":\"year\",\"gte\":\"1990\"}}]},\"output\":{\"fields\":[\"title\","
                    "\"author\"],\"highlight\":{\"fields\":[\"body\"],\"tag\":\"em\"}}}");
  return texts;
}

void BM_write_json_hit(benchmark::State& state) {
  std::vector<json_hit*> hits = make_hits();
  d_string* out = new_d_string(256);
  uint64_t bytes = 0;
  for (auto _ : state)
    for (json_hit* h : hits) {
      write_json_hit(h, out);
      bytes += out->len;
    }
  state.SetItemsProcessed(state.iterations() * HITS);
  state.SetBytesProcessed((int64_t)bytes);
  for (json_hit* h : hits) free_json_hit(h);
  free_d_string(out);
}
BENCHMARK(BM_write_json_hit)->Iterations(3);

void BM_nlohmann_dump(benchmark::State& state) {
  std::vector<nlohmann::ordered_json> hits = make_peer_hits();
  uint64_t bytes = 0;
  for (auto _ : state)
    for (const auto& h : hits) {
      std::string s = h.dump();
      bytes += s.size();
      benchmark::DoNotOptimize(s);
    }
  state.SetItemsProcessed(state.iterations() * HITS);
  state.SetBytesProcessed((int64_t)bytes);
}
BENCHMARK(BM_nlohmann_dump)->Iterations(3);

void BM_read_json_search_request(benchmark::State& state) {
  std::vector<std::string> texts = make_requests();
  d_string* work = new_d_string(1024);
  for (auto _ : state)
    for (const std::string& t : texts) {
      json_search_request* r = read_json_search_request(t.c_str(), work);
      benchmark::DoNotOptimize(r);
      free_json_search_request(r);
    }
  state.SetItemsProcessed(state.iterations() * REQUESTS);
  free_d_string(work);
}
BENCHMARK(BM_read_json_search_request)->Iterations(10);

void BM_nlohmann_parse(benchmark::State& state) {
  std::vector<std::string> texts = make_requests();
  for (auto _ : state)
    for (const std::string& t : texts) {
      nlohmann::ordered_json j = nlohmann::ordered_json::parse(t);
      benchmark::DoNotOptimize(j);
    }
  state.SetItemsProcessed(state.iterations() * REQUESTS);
}
BENCHMARK(BM_nlohmann_parse)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
