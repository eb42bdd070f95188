// Links of crawled pages: each link resolved against its page URL, the result
// parsed into components and printed, by the engine's URL object and by
// uriparser on the same 1,000,000 links (10,000 generated pages of 100 links:
// absolute, relative, "../", root, query, fragment and scheme-relative mixes).
#include <benchmark/benchmark.h>
#include <uriparser/Uri.h>

#include <string>
#include <vector>

#include "http/url/url_http.h"
#include "base/dstring/d_string.h"

namespace {

constexpr int PAGES = 10000;
constexpr int LINKS_PER_PAGE = 100;

struct page {
  std::string url;
  std::vector<std::string> links;
};

// The pages are generated once, on the first call, and shared, so both benchmarks read identical
// strings.
const std::vector<page>& pages() {
  static std::vector<page> v = [] {
    std::vector<page> out(PAGES);
    uint32_t seed = 20261215;
    // A linear congruential generator that relies on unsigned wraparound. The comma expression
    // returns bits 8 to 31 of the new seed; the low bits are dropped because they repeat quickly,
    // the lowest one merely alternating, and callers take small remainders such as % 2 and % 16.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; };
    auto word = [&] {
      static const char* const words[] = {"news", "sport", "index", "archive", "2024", "article", "img", "static",
                                          "about", "contact", "products", "en", "de", "blog", "tag", "page"};
      // The remainder must match the length of words, now 16.
      return std::string(words[next() % 16]);
    };
    auto query = [&] {
      std::string q = "?" + word() + "=" + std::to_string(next() % 1000);
      if (next() % 2) q += "&" + word() + "=" + word();
      return q;
    };
    for (int p = 0; p < PAGES; p++) {
      page& pg = out[p];
      std::string host = "www." + word() + std::to_string(p % 97) + ".com";
      // Two directories stand above the file name, so "../../tag/" on /news/blog/page7.html climbs
      // exactly to the root and gives /tag/.
      pg.url = "http://" + host + "/" + word() + "/" + word() + "/" + word() + std::to_string(p) + ".html";
      // Every fifth page URL carries a query, which relative path links must not inherit.
      if (p % 5 == 0) pg.url += query();
      for (int l = 0; l < LINKS_PER_PAGE; l++) {
        std::string link;
        // Nine link shapes, drawn about equally often. A bare query keeps the page's path, "//"
        // takes only its scheme, and the default shape puts "." segments both in front and in the
        // middle for the resolver to remove.
        switch (next() % 9) {
          case 0: link = "http://www." + word() + ".org/" + word() + "/" + word() + ".html"; break;
          case 1: link = word() + ".html"; break;
          case 2: link = "../" + word() + "/" + word() + ".html"; break;
          case 3: link = "../../" + word() + "/"; break;
          case 4: link = "/" + word() + "/" + word() + "/" + word() + ".php" + query(); break;
          case 5: link = word() + "/" + word() + ".html" + query() + "#" + word(); break;
          case 6: link = "?" + word() + "=" + std::to_string(next() % 100); break;
          case 7: link = "//cdn." + word() + ".net/" + word() + "/" + word() + ".js"; break;
          default: link = "./" + word() + "/./" + word() + ".html#" + word(); break;
        }
        pg.links.push_back(link);
      }
    }
    return out;
  }();
  return v;
}

// The three objects are created once and reused for all links, so their allocation is not timed.
// The order matters: base is parsed once per page before its links, and u is parsed from the text
// just resolved into out.
void BM_engine(benchmark::State& state) {
  const std::vector<page>& ps = pages();
  url_http* base = new_url_http();
  url_http* u = new_url_http();
  d_string* out = new_d_string(256);
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (const page& pg : ps) {
      parse_url_http(base, pg.url.c_str());
      for (const std::string& link : pg.links) {
        resolve_link_url_http(out, base, link.c_str());
        parse_url_http(u, out->buf);
        // Adding the port makes use of the parsed result, but it also means this sum is not a
        // plain byte count.
        bytes += out->len + get_port_url_http(u);
        benchmark::DoNotOptimize(get_text_url_http(nullptr, u));
      }
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * PAGES * LINKS_PER_PAGE);
  free_d_string(out);
  free_url_http(u);
  free_url_http(base);
}

// Does the same steps with uriparser, parsing the base once per page. The printed text goes into
// one reused buffer, far larger than any generated link needs.
void BM_uriparser(benchmark::State& state) {
  const std::vector<page>& ps = pages();
  std::vector<char> text(4096);
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (const page& pg : ps) {
      UriUriA base;
      const char* error = nullptr;
      // A page whose URL does not parse is skipped together with its links.
      if (uriParseSingleUriA(&base, pg.url.c_str(), &error) != URI_SUCCESS) continue;
      for (const std::string& link : pg.links) {
        UriUriA rel, abs;
        if (uriParseSingleUriA(&rel, link.c_str(), &error) == URI_SUCCESS) {
          if (uriAddBaseUriA(&abs, &rel, &base) == URI_SUCCESS) {
            int written = 0;
            uriToStringA(text.data(), &abs, (int)text.size(), &written);
            bytes += (uint64_t)written;
            benchmark::DoNotOptimize(text.data());
            // uriparser structures can point into the text of those they were made from, so they
            // are released in reverse order: abs, then rel, and base after the page's last link.
            uriFreeUriMembersA(&abs);
          }
          uriFreeUriMembersA(&rel);
        }
      }
      uriFreeUriMembersA(&base);
    }
  }
  benchmark::DoNotOptimize(bytes);
  // One iteration counts as 10,000 * 100 = 1,000,000 links, the same as for the engine, so the two
  // item rates compare directly.
  state.SetItemsProcessed(state.iterations() * PAGES * LINKS_PER_PAGE);
}

}  // namespace

BENCHMARK(BM_engine)->Name("url/resolve_parse_print")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_uriparser)->Name("url/uriparser")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
