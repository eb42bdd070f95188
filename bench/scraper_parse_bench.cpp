// Result pages and feeds parsed into result lists, the scrapers' finish step
// without the network: 10,000 canned bodies in memory per run, ten results
// each. Peer: libxml2's HTML parser (pages) or XML parser (feeds) and an
// XPath query for the same fields (URL, title, abstract).
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>
#include <vector>

#include "search/qa/scraper/search_scraper.h"
#include "search/qa/scraper/search_scraper_parse.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/repository/parse_repository.h"

namespace {

// Each of two body forms, pages and feeds, is read by a scraper parser and by a libxml2 peer from
// the same strings. The scraper side reuses one work object and one result list for all bodies,
// while the peer builds and frees a tree for each body and adds up the field lengths. Every
// benchmark counts its results over all iterations and reports an error unless the total is
// iterations times BODIES times RESULTS.
constexpr int BODIES = 10000;
constexpr int RESULTS = 10;

std::vector<std::string> make_pages() {
  std::vector<std::string> out;
  for (int p = 0; p < BODIES; p++) {
    std::string page = "<html><head><title>results</title></head><body>\n";
    for (int r = 0; r < RESULTS; r++) {
      // Numbers results across all pages, so none repeats: page 3, result 4 is number 34, and the
      // last is 99999.
      std::string n = std::to_string(p * RESULTS + r);
      // The title holds a nested tag and an entity, and the URL an escape, so a parser has more to
      // do than copy. The abstract is bare text right after the link, which the peer relies on to
      // find it.
      page += "<div class=g><a href=\"http://site" + n + ".example/page%20" + n + "\">Result <b>" + n +
              "</b> &amp; more</a> Abstract of result " + n +
              " with a few words of text about it, long enough to look like a snippet.<br></div>\n";
    }
    out.push_back(page + "</body></html>\n");
  }
  return out;
}

std::vector<std::string> make_feeds() {
  std::vector<std::string> out;
  for (int p = 0; p < BODIES; p++) {
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<results>\n";
    for (int r = 0; r < RESULTS; r++) {
      std::string n = std::to_string(p * RESULTS + r);
      // Exactly three fields per result: BM_libxml2_xml_xpath counts results by that number. The
      // URL is percent-encoded as a whole, and the title's bold tags are written as entities, so
      // to an XML parser they are text.
      feed += "<result><f n=\"url\">http%3A%2F%2Fsite" + n + ".example%2Fpage</f><f n=\"title\">Result &lt;b&gt;" +
              n + "&lt;/b&gt;</f><f n=\"description\">Abstract of result " + n +
              " with a few words of text about it, long enough to look like a snippet.</f></result>\n";
    }
    out.push_back(feed + "</results>\n");
  }
  return out;
}

const std::vector<std::string>& pages() {
  static std::vector<std::string> p = make_pages();
  return p;
}
const std::vector<std::string>& feeds() {
  static std::vector<std::string> f = make_feeds();
  return f;
}

void BM_parse_pages_search_scraper(benchmark::State& state) {
  scraper_parse_work* w = new_parse_work_search_scraper(SCRAPER_WEB_DIV);
  search_scraper_results* l = new_search_scraper_results();
  uint64_t results = 0;
  for (auto _ : state) {
    for (const std::string& page : pages()) {
      // Empties the list so that it holds one page's results at a time; the count is taken from
      // the parser's return value.
      clear_search_scraper_results(l);
      results += parse_page_search_scraper(w, page.data(), page.size(), l);
    }
  }
  // With 3 iterations the expected total is 300,000.
  if (results != (uint64_t)state.iterations() * BODIES * RESULTS) state.SkipWithError("wrong result count");
  state.SetItemsProcessed(state.iterations() * BODIES);
  free_search_scraper_results(l);
  free_parse_work_search_scraper(w);
}

void BM_parse_feeds_search_scraper(benchmark::State& state) {
  // The parse repository is set up before nxml and released after it; the work object and the list
  // live entirely between the two.
  init_parse_repository();
  init_nxml();
  scraper_parse_work* w = new_parse_work_search_scraper(SCRAPER_WEB_XML);
  search_scraper_results* l = new_search_scraper_results();
  uint64_t results = 0;
  for (auto _ : state) {
    for (const std::string& feed : feeds()) {
      clear_search_scraper_results(l);
      parse_feed_search_scraper(w, feed.c_str(), "", l);
      // The count is read from the list here, so the clearing before each feed keeps earlier
      // results from being added again.
      results += l->count;
    }
  }
  if (results != (uint64_t)state.iterations() * BODIES * RESULTS) state.SkipWithError("wrong result count");
  state.SetItemsProcessed(state.iterations() * BODIES);
  free_search_scraper_results(l);
  free_parse_work_search_scraper(w);
  release_nxml();
  release_parse_repository();
}

std::string content(xmlNodePtr n) {
  // Returns an allocated copy of the text of the node and everything below it, so a nested bold
  // tag vanishes: the link of result 34 gives "Result 34 & more". It must be freed here, and null
  // becomes an empty string.
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? (const char*)c : "";
  xmlFree(c);
  return s;
}

void BM_libxml2_html_xpath(benchmark::State& state) {
  uint64_t results = 0, bytes = 0;
  for (auto _ : state) {
    for (const std::string& page : pages()) {
      htmlDocPtr doc = htmlReadMemory(page.data(), (int)page.size(), nullptr, "UTF-8",
                                      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
      xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
      // Matches links that are direct children of a div whose class is exactly g, one for each
      // result.
      xmlXPathObjectPtr found = xmlXPathEvalExpression((const xmlChar*)"//div[@class='g']/a", ctx);
      // The object is null when evaluation fails, and its node set can be null when nothing
      // matched.
      if (found && found->nodesetval) {
        for (int i = 0; i < found->nodesetval->nodeNr; i++) {
          xmlNodePtr a = found->nodesetval->nodeTab[i];
          xmlChar* href = xmlGetProp(a, (const xmlChar*)"href");
          std::string title = content(a);
          // The node after the link is the abstract's text; a link with nothing behind it gives an
          // empty abstract.
          std::string abstract = a->next ? content(a->next) : "";
          bytes += title.size() + abstract.size() + (href ? xmlStrlen(href) : 0);
          xmlFree(href);
          results++;
        }
      }
      // The node set points into the document's tree, so the document is freed last.
      xmlXPathFreeObject(found);
      xmlXPathFreeContext(ctx);
      xmlFreeDoc(doc);
    }
  }
  // Makes the summed lengths count as used, so the compiler cannot drop the work of extracting the
  // fields.
  benchmark::DoNotOptimize(bytes);
  if (results != (uint64_t)state.iterations() * BODIES * RESULTS) state.SkipWithError("wrong result count");
  state.SetItemsProcessed(state.iterations() * BODIES);
}

void BM_libxml2_xml_xpath(benchmark::State& state) {
  uint64_t results = 0, bytes = 0;
  for (auto _ : state) {
    for (const std::string& feed : feeds()) {
      // No encoding is passed, so the parser goes by the feed's own XML declaration.
      xmlDocPtr doc = xmlReadMemory(feed.data(), (int)feed.size(), nullptr, nullptr, XML_PARSE_NONET);
      xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
      xmlXPathObjectPtr found = xmlXPathEvalExpression((const xmlChar*)"//result/f[@n]", ctx);
      if (found && found->nodesetval) {
        for (int i = 0; i < found->nodesetval->nodeNr; i++) {
          xmlNodePtr f = found->nodesetval->nodeTab[i];
          bytes += content(f).size();
          // Fields come in document order, three to a result, so indexes 0, 3, up to 27 add ten
          // results per feed.
          if (i % 3 == 0) results++;
        }
      }
      xmlXPathFreeObject(found);
      xmlXPathFreeContext(ctx);
      xmlFreeDoc(doc);
    }
  }
  benchmark::DoNotOptimize(bytes);
  if (results != (uint64_t)state.iterations() * BODIES * RESULTS) state.SkipWithError("wrong result count");
  state.SetItemsProcessed(state.iterations() * BODIES);
}

}  // namespace

// Three passes over the bodies for each benchmark, with each parser registered right before its
// peer so their lines stand together in the report.
BENCHMARK(BM_parse_pages_search_scraper)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libxml2_html_xpath)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parse_feeds_search_scraper)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libxml2_xml_xpath)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
