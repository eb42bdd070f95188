// Crawls of a generated site served by nginx and a python3 script on
// loopback: what is fetched, written, retried, redirected and refused; stop,
// pause and free while threads run; the start modes; revisits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "crawl_site.h"
#include "crawler_test_kit.h"
#include "qbcrawl/config/nvcrawler_config.h"
#include "qbcrawl/content/feed_items.h"
#include "qbcrawl/nvdoc/nvdoc.h"
#include "qbcrawl/stores/url_queue.h"
#include "qbcrawl/stores/urldb.h"
#include "qbstd/dstring/d_string.h"
#include "scoped_env.h"
#include "test_support.h"

using namespace crawl_kit;

namespace {

std::atomic<int> stop_calls{0};
void on_stop() { stop_calls++; }

// The documents the crawler writes, by URL.
struct written {
  std::mutex m;
  std::vector<std::string> urls;
  std::vector<bool> deleted;
  int items = 0;
  static int32_t take(void* item, void* user) {
    nvdoc* d = (nvdoc*)item;
    written* w = (written*)user;
    std::lock_guard<std::mutex> g(w->m);
    w->urls.push_back(get_url_nvdoc(d) ? get_url_nvdoc(d) : "");
    w->deleted.push_back(get_field_nvdoc(d, "delete") != nullptr);
    if (get_field_nvdoc(d, "feed_url")) w->items++;
    return 1;
  }
  std::set<std::string> kept() {
    std::lock_guard<std::mutex> g(m);
    std::set<std::string> s;
    for (size_t i = 0; i < urls.size(); i++)
      if (!deleted[i]) s.insert(urls[i]);
    return s;
  }
  std::set<std::string> gone() {
    std::lock_guard<std::mutex> g(m);
    std::set<std::string> s;
    for (size_t i = 0; i < urls.size(); i++)
      if (deleted[i]) s.insert(urls[i]);
    return s;
  }
};

template <typename F>
void set(nvcrawler* c, uint32_t slot, F value) {
  slot_fn<void (*)(nvcrawler*, F)>(slot)(c, value);
}

// A crawler configured for the site: work directory, agent, threads and the
// settings every crawl here shares; its log goes to lines.
nvcrawler* crawler_for(const crawl_site& site, log_lines& lines, written& docs, uint64_t threads) {
  nvcrawler* c = make();
  lines.attach(c);
  slot_fn<void (*)(nvcrawler*, const char*)>(3173)(c, (site.dir.path + "/work").c_str());
  slot_fn<void (*)(nvcrawler*, const char*)>(3168)(c, "rvqbbot");
  set<uint64_t>(c, 3136, threads);
  set<uint64_t>(c, 3158, 1);  // interval between connections
  set<uint64_t>(c, 3159, 2);  // net time-out
  slot_fn<void (*)(nvcrawler*, uint64_t, uint64_t)>(3147)(c, 0, 1);
  set<uint64_t>(c, 3157, 0);  // no revisits
  set<int32_t>(c, 3112, 0);   // redirects handled by the crawl
  set<uint64_t>(c, 3131, 20000);
  slot_fn<void (*)(nvcrawler*, nvcrawler_stop_fn)>(3167)(c, on_stop);
  slot_fn<int32_t (*)(nvcrawler*, const char*, nvcrawler_writer_fn, void*)>(3141)(c, ".*", written::take, &docs);
  return c;
}

}  // namespace

TEST(CrawlRun, SiteCrawlWithRobotsErrorsRedirectsAndBrokenAnswers) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  log_lines log;
  written docs;
  stop_calls = 0;
  holder keep(crawler_for(site, log, docs, 4));
  nvcrawler* c = keep.c;
  set<int32_t>(c, 3118, 1);  // comply with robots rules
  for (const char* type : {"text/html", "text/plain", "application/rss+xml"})
    slot_fn<int32_t (*)(nvcrawler*, const char*)>(3134)(c, type);
  slot_fn<int32_t (*)(nvcrawler*, const char*, const char*, const char*)>(3166)(c, site.host(2).c_str(), "ann",
                                                                               "secret");
  slot_fn<int32_t (*)(nvcrawler*, const char*, nvcrawler_processor_fn, void*)>(3140)(c, ".*", feed_items_processor,
                                                                                     nullptr);
  slot_fn<void (*)(nvcrawler*, const char*)>(3169)(c, site.url(2, "/index.html").c_str());

  ASSERT_EQ(start(c, 0), 1);
  // A second start while running is refused.
  EXPECT_EQ(start(c, 0), 0);
  // Progress is readable while the crawl runs, and only rises.
  uint64_t last = 0, rises = 0;
  const time_t end = time(nullptr) + 30;
  while (!stopped(c) && time(nullptr) < end) {
    const uint64_t now = get_crawled_pages_nvcrawler(c);
    EXPECT_GE(now, last);
    rises += now > last;
    last = now;
    struct timespec ts = {0, 100 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  ASSERT_TRUE(wait_stopped(c, 5)) << log.all();
  if (getenv("CRAWL_TEST_LOG")) fprintf(stderr, "%s", log.all().c_str());
  EXPECT_GT(rises, 0u);

  // Written: the reachable allowed pages and the feed's items (the feed
  // itself becomes its items); 404 and 410 as deletions.
  const std::set<std::string> expected = {
      site.url(2, "/index.html"),  site.url(2, "/a.html"),     site.url(2, "/b/base.html"),
      site.url(2, "/b/sub/c.html"), site.url(2, "/e.html"),
      site.url(2, "/item1.html"),  site.url(2, "/item2.html"), site.url(2, "/auth/page.html"),
      site.url(3, "/index.html"),  site.url(3, "/ok.html"),    site.url(3, "/target.html"),
      site.url(4, "/index.html"),  site.url(4, "/page.html"),  site.broken("/badgzip")};
  const std::set<std::string> kept = docs.kept();
  EXPECT_EQ(kept, expected) << log.all();
  EXPECT_EQ(docs.gone(), (std::set<std::string>{site.url(4, "/missing.html"), site.url(4, "/gone.html")}));
  EXPECT_EQ(docs.items, 2);
  EXPECT_EQ(get_crawled_pages_nvcrawler(c), (uint64_t)(docs.urls.size() - 2));

  // The access log: robots rules kept, one robots.txt per host, politeness.
  std::map<std::string, int> hits;
  std::map<std::string, double> previous;
  for (auto& a : site.access()) {
    const std::string key = a.host + a.path;
    hits[key]++;
    EXPECT_EQ(a.path.find("/private/"), std::string::npos);
    EXPECT_EQ(a.path.find("/hidden/"), std::string::npos);
    EXPECT_EQ(a.accept, "text/html, text/plain, application/rss+xml") << key;
    // Credentials go only to their own host, once it asks.
    if (a.path == "/auth/page.html") EXPECT_EQ(a.user, a.host == site.host(2) && a.status == 200 ? "ann" : "-") << key;
    // robots.txt and the answer to a challenge belong to another fetch.
    if (a.path == "/robots.txt" || a.status == 401) continue;
    // Whole-second politeness: two fetches of one host never share a second.
    if (previous.count(a.host)) EXPECT_GE((long)a.msec, (long)previous[a.host] + 1) << key;
    previous[a.host] = a.msec;
  }
  for (int h = 2; h <= 4; h++) EXPECT_EQ(hits[site.host(h) + "/robots.txt"], 1) << h;
  EXPECT_EQ(hits[site.host(4) + "/busy.html"], 2);  // retries + 1
  EXPECT_EQ(hits[site.host(4) + "/notimpl.html"], 1);
  EXPECT_EQ(hits[site.host(3) + "/moved.html"], 1);
  EXPECT_EQ(hits[site.host(3) + "/target.html"], 1);
  EXPECT_EQ(hits[site.host(2) + "/auth/page.html"], 2);
  EXPECT_EQ(hits[site.host(3) + "/auth/page.html"], 1);

  // Log lines of the failures and of the end.
  EXPECT_EQ(log.count("INFO NVCRAWLER " + site.url(3, "/doc.pdf") + " is filtered out by mimetype filter"), 1u);
  EXPECT_EQ(log.count("INFO NVCRAWLER Redirect to " + site.url(3, "/target.html") + " from " +
                      site.url(3, "/moved.html")),
            1u);
  EXPECT_EQ(log.count("INFO NVCRAWLER " + site.url(3, "/hidden/x.html") + " is excluded by robots.txt"), 1u);
  // Once from the index page, once from the same page as "/".
  EXPECT_EQ(log.count("INFO NVCRAWLER " + site.url(2, "/private/s.html") + " is excluded by robots.txt"), 2u);
  EXPECT_EQ(log.count("WARN NVCRAWLER Fail to download url " + site.url(4, "/missing.html") + ", response code=404"),
            1u);
  EXPECT_EQ(log.count("WARN NVCRAWLER Fail to download web robots " + site.url(4, "/robots.txt")), 1u);
  EXPECT_EQ(log.count("WARN NVCRAWLER Fail to download url " + site.url(3, "/big.html") + ", response code=400"), 1u);
  EXPECT_EQ(log.count("INFO NVCRAWLER Get duplicate content from " + site.url(2, "/")), 1u);
  for (const char* path : {"/stall", "/cut"})
    EXPECT_GE(log.count_containing("WARN NVCRAWLER Fail to download url " + site.broken(path)), 1u) << path;
  EXPECT_EQ(log.count("INFO NVCRAWLER Redirect to " + site.broken("/loop") + " from " + site.broken("/loop")), 1u);
  EXPECT_EQ(log.count("INFO NVCRAWLER Crawler is finished"), 1u);
  EXPECT_EQ(stop_calls.load(), 1);
  EXPECT_TRUE(errors.empty());
}
