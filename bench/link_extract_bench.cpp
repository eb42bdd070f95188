// HTML link extraction against libxml2: 10,000 page extractions over 1,000
// generated pages of 2 to 200 KB (sizes log-uniform; half text-heavy, half
// link-heavy; fixed seed), each page taken ten times so the corpus stays near
// 45 MB on a shared machine. extract_html_links runs without and with the
// script scan, each page copied into a reused document's "raw" field; the peer
// parses the page with htmlReadMemory and walks the tree collecting href, src
// and icon of the same elements, resolving each against the page or base URL
// as the extractor does. Counter: megabytes per second.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "crawler/extract/html_links.h"
#include "crawler/document/nvdoc.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

// Generates one set of HTML pages and has each extractor go through it kRounds times per
// iteration, reporting throughput and links found. The extractor under test runs through run_rvqb,
// which differs between its two benchmarks only in the script flag. The libxml2 side builds a tree
// per page and hands it to collect, which keeps its URLs, output buffer and count in a walk.
constexpr uint32_t kPages = 1'000;
constexpr uint32_t kRounds = 10;
const char kUrl[] = "http://example.com/dir/page.html";

std::vector<std::string> make_pages() {
  std::mt19937_64 rng(136);
  std::vector<std::string> pages;
  static const char* const kWords[] = {"the", "crawler", "reads", "pages", "and", "follows", "their", "links"};
  for (uint32_t i = 0; i < kPages; i++) {
    const bool link_heavy = i % 2;
    // The exponent runs from 0 to just under log(100), so a draw of 0 gives 2,048 bytes, 5000
    // gives 20,480 and 9999 nearly 204,800.
    const double size = 2048.0 * exp(log(100.0) * (double)(rng() % 10000) / 10000.0);
    std::string p = "<!DOCTYPE html><html><head><title>Page</title><link rel=stylesheet href='s.css'>"
                    "<script src='app.js'></script><style>p { color: red }</style></head><body>";
    while (p.size() < size) {
      const uint32_t r = (uint32_t)(rng() % 10);
      // Of ten draws, a link-heavy page spends six on links and two on paragraphs; a text-heavy
      // page spends one on links and seven on paragraphs. Draws 7 and 8 mean the same in both.
      if (link_heavy ? r < 6 : r < 1) {
        p += "<a class=\"nav\" href=\"/section/" + std::to_string(rng() % 5000) + ".html\">" + kWords[rng() % 8] +
             " <b>" + kWords[rng() % 8] + "</b></a> ";
        if (r == 0) p += "<img src='img/" + std::to_string(rng() % 900) + ".png' alt=''>";
      } else if (r == 7) {
        // The div and span opened here are closed only by a later draw of 8, so tags are often
        // unbalanced and the parsers meet imperfect markup.
        p += "<!-- comment " + std::to_string(rng()) + " --><div><span>";
      } else if (r == 8) {
        // The quoted name, such as '42.htm', is script text and not an attribute, so collect does
        // not count it.
        p += "</span></div><script>var x = '" + std::to_string(rng() % 100) + ".htm';</script>";
      } else {
        p += "<p>";
        for (int w = 0; w < 24; w++) p += std::string(kWords[rng() % 8]) + " ";
        p += "</p>\n";
      }
    }
    p += "</body></html>";
    pages.push_back(std::move(p));
  }
  return pages;
}

const std::vector<std::string>& pages() {
  static const std::vector<std::string> p = make_pages();
  return p;
}

// Bytes handled in one iteration, with all rounds included; callers multiply by the iteration
// count.
uint64_t total_bytes() {
  uint64_t n = 0;
  for (auto& p : pages()) n += p.size();
  return n * kRounds;
}

void run_rvqb(benchmark::State& state, int32_t script) {
  build_html_entity_table();
  nvdoc* doc = new_nvdoc();
  uint64_t links = 0;
  for (auto _ : state) {
    for (uint32_t r = 0; r < kRounds; r++) {
      for (auto& p : pages()) {
        // One document serves all pages, so it is cleared before the next page's URL and text go
        // in. Extraction comes last because it works on what the preceding calls set, and
        // link_count is read before the next clear.
        clear_nvdoc(doc);
        set_url_nvdoc(doc, kUrl);
        set_field_nvdoc(doc, "raw", p.data(), p.size());
        set_link_source_field_nvdoc(doc, "raw");
        extract_html_links(doc, script);
        links += doc->link_count;
      }
    }
  }
  free_nvdoc(doc);
  // kIsRate divides the total by the elapsed time; a megabyte here is 1,000,000 bytes.
  state.counters["MB/s"] = benchmark::Counter((double)total_bytes() * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["links"] = (double)links;
}

void BM_html_links_rvqb(benchmark::State& state) { run_rvqb(state, 0); }
void BM_html_links_rvqb_script(benchmark::State& state) { run_rvqb(state, 1); }

// State of the libxml2 walk. page, out and links last for the whole benchmark, while base belongs
// to one page and stays null until a base element with a non-empty href is met.
struct walk {
  url_http* page;
  url_http* base;
  d_string* out;
  uint64_t links;
};

// Visits siblings in a loop and children by recursion, which is document order, so a base element
// affects only the links after it. A null n, as from a document without a root, does nothing.
void collect(const xmlNode* n, walk& w) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    const char* name = (const char*)n->name;
    const char* attribute = nullptr;
    for (const char* h : {"a", "area", "base", "link"})
      if (!strcmp(name, h)) attribute = "href";
    for (const char* s : {"audio", "embed", "frame", "iframe", "img", "script", "source", "video"})
      if (!strcmp(name, s)) attribute = "src";
    if (!strcmp(name, "command")) attribute = "icon";
    // xmlGetProp returns an allocated copy, or null if the attribute is missing; the copy is freed
    // below even when it is empty and skipped.
    xmlChar* v = attribute ? xmlGetProp(n, (const xmlChar*)attribute) : nullptr;
    if (v && *v) {
      // A base element changes how later links resolve and is not itself counted; a second one is
      // parsed into the same object.
      if (!strcmp(name, "base")) {
        if (w.base) parse_url_http(w.base, (const char*)v);
        else w.base = new_url_from_text_http((const char*)v);
      } else {
        resolve_link_url_http(w.out, w.base ? w.base : w.page, (const char*)v);
        w.links++;
      }
    }
    if (v) xmlFree(v);
    collect(n->children, w);
  }
}

void BM_html_links_libxml2(benchmark::State& state) {
  init_xml_library();
  walk w{new_url_from_text_http(kUrl), nullptr, new_d_string(256), 0};
  for (auto _ : state) {
    for (uint32_t r = 0; r < kRounds; r++) {
      for (auto& p : pages()) {
        htmlDocPtr doc = htmlReadMemory(p.data(), (int)p.size(), kUrl, nullptr,
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        if (doc) collect(xmlDocGetRootElement(doc), w);
        // Dropped after each page and set to null, or the next page's links would resolve against
        // this page's base.
        free_url_http(w.base);
        w.base = nullptr;
        if (doc) xmlFreeDoc(doc);
      }
    }
  }
  state.counters["MB/s"] = benchmark::Counter((double)total_bytes() * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["links"] = (double)w.links;
  free_url_http(w.page);
  free_d_string(w.out);
}

}  // namespace

// One iteration already covers kPages * kRounds = 10,000 extractions. UseRealTime makes the MB/s
// rate use wall-clock time.
BENCHMARK(BM_html_links_rvqb)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_html_links_rvqb_script)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_html_links_libxml2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
