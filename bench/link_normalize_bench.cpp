// URL normalization: normalize_link_nvlink_normalizer (parse, host labels to
// ASCII, component escaping, sorted query) beside libidn2 for the host
// (idn2_to_ascii_8z) and libcurl's URL API for the rest (curl_url_set with
// CURLU_URLENCODE, curl_url_get), over 1,000,000 generated URLs: 80% ASCII
// hosts, 20% internationalized ones, escapes and spaces in paths and queries.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <idn2.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "crawler/normalize/nvlink_normalizer.h"
#include "crawler/document/nvdoc.h"
#include "containers/pool/scratch_pool.h"

namespace {

// Times two ways of normalizing the same seeded list of URLs, with the combined length of the
// results kept as a sink. The normalizer takes each URL as one string, while the peer takes it in
// parts, because the host must be converted by libidn2 before the joined text goes to libcurl.
// Both reuse their handles across URLs, and one iteration is a pass over the whole list.
constexpr size_t URLS = 1000000;

struct url_parts {
  std::string scheme, host, rest;
  std::string whole() const { return scheme + "://" + host + rest; }
};

const std::vector<url_parts>& urls() {
  static const std::vector<url_parts> all = [] {
    // Some literals are split because a hex escape takes in every hex digit that follows: unsplit,
    // the c of "cher" would become part of \xbc.
    static const char* const idn[] = {"b\xc3\xbc" "cher", "m\xc3\xbcnchen", "\xe4\xbe\x8b\xe5\xad\x90",
                                      "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80",
                                      "\xed\x95\x9c\xea\xb5\xad", "stra\xc3\x9f" "e", "caf\xc3\xa9"};
    static const char* const words[] = {"news", "Sport", "a b", "%7Eu", "x%2Fy", "list", "item", "\xc3\xa9t\xc3\xa9"};
    std::mt19937 rng(127);
    std::vector<url_parts> v;
    v.reserve(URLS);
    for (size_t i = 0; i < URLS; i++) {
      url_parts u;
      u.scheme = "http";
      // One label in five comes from idn; the others run from site0 to site999.
      std::string label = rng() % 5 == 0 ? idn[rng() % 7] : std::string("site") + std::to_string(rng() % 1000);
      u.host = "www." + label + (rng() % 2 ? ".example" : ".example.org");
      // The index i makes every URL distinct, and the keys come as q, id, lang, so there is an
      // order for the query sort to change.
      u.rest = "/" + std::string(words[rng() % 8]) + "/" + words[rng() % 8] + "/p" + std::to_string(i) + ".html?q=" +
               words[rng() % 8] + "&id=" + std::to_string(rng() % 100000) + "&lang=de";
      v.push_back(u);
    }
    return v;
  }();
  return all;
}

void BM_normalize_link(benchmark::State& state) {
  const std::vector<url_parts>& all = urls();
  std::vector<std::string> texts;
  texts.reserve(all.size());
  // Joined before the timed loop, so this side is not charged for building its input.
  for (const url_parts& u : all) texts.push_back(u.whole());
  nvlink_normalizer* n = new_nvlink_normalizer();
  scratch_pool* sp = new_scratch_pool();
  nvlink* link = new_nvlink(nullptr);
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& t : texts) {
      clear_nvlink(link);
      set_url_nvlink(link, t.c_str());
      normalize_link_nvlink_normalizer(n, link, sp);
      bytes += strlen(get_url_nvlink(link));
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed((int64_t)(state.iterations() * texts.size()));
  free_nvlink(link);
  release_scratch_pool(sp, 0);
  free_nvlink_normalizer(n);
}

void BM_idn2_curl_url(benchmark::State& state) {
  const std::vector<url_parts>& all = urls();
  CURLU* h = curl_url();
  size_t bytes = 0;
  std::string text;
  for (auto _ : state) {
    for (const url_parts& u : all) {
      char* host = nullptr;
      if (idn2_to_ascii_8z(u.host.c_str(), &host, 0) != IDN2_OK) host = nullptr;
      // Joined inside the timed loop, as the host is known only now. If the conversion failed, the
      // original host is used. text holds its own copy, so host can be freed before libcurl reads
      // it.
      text = u.scheme + "://" + (host ? host : u.host) + u.rest;
      idn2_free(host);
      char* out = nullptr;
      // Each text has a scheme, so it is an absolute URL and replaces what h held before. A URL
      // that fails either call adds nothing to bytes but still counts as an item.
      if (curl_url_set(h, CURLUPART_URL, text.c_str(), CURLU_URLENCODE) == CURLUE_OK &&
          curl_url_get(h, CURLUPART_URL, &out, 0) == CURLUE_OK) {
        bytes += strlen(out);
        curl_free(out);
      }
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed((int64_t)(state.iterations() * all.size()));
  curl_url_cleanup(h);
}

// A single iteration is enough, since it normalizes all 1,000,000 URLs.
BENCHMARK(BM_normalize_link)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_idn2_curl_url)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
