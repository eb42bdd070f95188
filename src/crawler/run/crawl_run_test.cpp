// Crawls of a generated site served by nginx and a python3 script on
// loopback: what is fetched, written, retried, redirected and refused; stop,
// pause and free while threads run; the start modes; revisits.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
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
#include "crawler/config/nvcrawler_config.h"
#include "crawler/content/feed_items.h"
#include "crawler/document/nvdoc.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "containers/hash/hash_string.h"
#include "base/dstring/d_string.h"
#include "scoped_env.h"
#include "test_support.h"

using namespace crawl_kit;

namespace {

std::atomic<int> stop_calls{0};
void on_stop() { stop_calls++; }

// The supervisor marks the crawler stopped before it logs the end and calls
// the stop callback, so a test that saw it stopped waits (bounded) for the
// call instead of reading the count at once.
bool wait_stop_call(int seconds) {
  const time_t end = time(nullptr) + seconds;
  while (stop_calls.load() == 0 && time(nullptr) <= end) {
    struct timespec ts = {0, 20 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return stop_calls.load() != 0;
}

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

// Waits (bounded) until the file holds text; true when it does.
bool wait_for_text(const std::string& path, const std::string& text, int seconds) {
  const time_t end = time(nullptr) + seconds;
  while (time(nullptr) <= end) {
    if (file_text(path).find(text) != std::string::npos) return true;
    struct timespec ts = {0, 50 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return false;
}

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
  // Robots groups name the product token ("rvqbbot"), not the whole agent text.
  slot_fn<void (*)(nvcrawler*, const char*)>(3168)(c, "rvqbbot/1.0 (+http://127.0.0.1/bot)");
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
  // A page trickling a byte at a time for 40 s: every wait is short, the
  // whole exchange is not.
  slot_fn<void (*)(nvcrawler*, const char*)>(3169)(c, site.broken("/trickle").c_str());

  ASSERT_EQ(start(c, 0), 1);
  // A second start while running is refused.
  EXPECT_EQ(start(c, 0), 0);
  // Progress is readable while the crawl runs, and only rises.
  uint64_t last = 0, rises = 0;
  const time_t end = time(nullptr) + 45;
  while (!stopped(c) && time(nullptr) < end) {
    const uint64_t now = get_crawled_pages_nvcrawler(c);
    EXPECT_GE(now, last);
    rises += now > last;
    last = now;
    struct timespec ts = {0, 100 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  ASSERT_TRUE(wait_stopped(c, 15)) << log.all();
  if (getenv("CRAWL_TEST_LOG")) fprintf(stderr, "%s", log.all().c_str());
  EXPECT_GT(rises, 0u);

  // Written: the reachable allowed pages and the feed's items (the feed
  // itself becomes its items); 404 and 410 as deletions.
  const std::set<std::string> expected = {
      site.url(2, "/index.html"),  site.url(2, "/a.html"),     site.url(2, "/b/base.html"),
      site.url(2, "/b/sub/c.html"), site.url(2, "/e.html?x=1&y=2"),
      site.url(2, "/item1.html"),  site.url(2, "/item2.html"), site.url(2, "/auth/page.html"),
      site.url(3, "/index.html"),  site.url(3, "/ok.html"),    site.url(3, "/target.html"),
      site.url(4, "/index.html"),  site.url(4, "/page.html"),  site.broken("/badgzip")};
  const std::set<std::string> kept = docs.kept();
  EXPECT_EQ(kept, expected) << log.all();
  EXPECT_EQ(docs.gone(), (std::set<std::string>{site.url(4, "/missing.html"), site.url(4, "/gone.html")}));
  EXPECT_EQ(docs.items, 2);
  EXPECT_EQ(get_crawled_pages_nvcrawler(c), (uint64_t)(docs.urls.size() - 2));

  // The access log: robots rules kept, one robots.txt per host.
  std::map<std::string, int> hits;
  for (auto& a : site.access()) {
    const std::string key = a.host + a.path;
    hits[key]++;
    EXPECT_EQ(a.path.find("/private/"), std::string::npos);
    EXPECT_EQ(a.path.find("/hidden/"), std::string::npos);
    EXPECT_EQ(a.accept, "text/html, text/plain, application/rss+xml") << key;
    // Credentials go only to their own host, once it asks.
    if (a.path == "/auth/page.html") {
      EXPECT_EQ(a.user, a.host == site.host(2) && a.status == 200 ? "ann" : "-") << key;
    }
    // Politeness is not asserted from the server's clock: a fetch reserved
    // for one second may start late on a loaded machine and share its second
    // with the next one's. The whole-second reservations themselves are
    // tested on the site store.
  }
  for (int h = 2; h <= 4; h++) EXPECT_EQ(hits[site.host(h) + "/robots.txt"], 1) << h;
  EXPECT_EQ(hits[site.host(4) + "/busy.html"], 2);  // retries + 1
  EXPECT_EQ(hits[site.host(4) + "/notimpl.html"], 1);
  EXPECT_EQ(hits[site.host(3) + "/moved.html"], 1);
  EXPECT_EQ(hits[site.host(3) + "/target.html"], 1);
  EXPECT_EQ(hits[site.host(2) + "/auth/page.html"], 2);
  EXPECT_EQ(hits[site.host(3) + "/auth/page.html"], 1);
  // The "&amp;" link is requested as the normalizer gives it.
  EXPECT_EQ(hits[site.host(2) + "/e.html?x=1&y=2"], 1);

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
  // The trickling page was given up by its deadline (the net time-out's four
  // times, no transfer time-out being set), not read to its end.
  EXPECT_GE(log.count_containing("WARN NVCRAWLER Fail to download url " + site.broken("/trickle")), 1u);
  EXPECT_TRUE(wait_for_text(site.dir.path + "/broken.log", "/trickle cut", 20)) << file_text(site.dir.path + "/broken.log");
  EXPECT_EQ(file_text(site.dir.path + "/broken.log").find("/trickle whole"), std::string::npos);
  // A mailto: link is no page of any site.
  EXPECT_EQ(log.count_containing("mailto"), 0u) << log.all();
  EXPECT_TRUE(wait_stop_call(20));
  EXPECT_EQ(log.count("INFO NVCRAWLER Crawler is finished"), 1u);
  EXPECT_EQ(stop_calls.load(), 1);
  // Fetches that failed say why, as warnings of the HTTP client; nothing else is reported.
  for (size_t i = 0; i < errors.size(); i++)
    EXPECT_TRUE(errors[i].first == ERR_WARNING && (errors[i].second.rfind("Timed out waiting for server ", 0) == 0 ||
                                                   errors[i].second.rfind("Response from server ", 0) == 0))
        << errors[i].second;
}

namespace {

int thread_count() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  while (struct dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// Stores of a crawler in dir/work, installed in mode (0 empties them),
// changed by fill, then closed; the crawler's epoch.
template <typename F>
uint64_t prepare_stores(const crawl_site& site, F fill, int32_t mode = 0) {
  log_lines lines;
  written docs;
  nvcrawler* c = crawler_for(site, lines, docs, 1);
  EXPECT_EQ(install_nvcrawler(c, mode), 1);
  fill(c);
  const uint64_t epoch = c->epoch;
  destroy(c);
  return epoch;
}

}  // namespace

TEST(CrawlRun, StopEndsWaitingThreadsAndFreeJoinsThem) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  const int threads_before = thread_count();
  const uint64_t now = (uint64_t)time(nullptr);
  // A URL due in an hour, left in the queue by an earlier crawl.
  prepare_stores(site, [&](nvcrawler* c) {
    const int64_t id = add_urldb(c->urls, site.url(4, "/page.html").c_str(), -1, 0, 0, 1);
    push_url_queue(c->queue, 3600, (uint64_t)id);
  });
  {
    log_lines log;
    written docs;
    stop_calls = 0;
    holder keep(crawler_for(site, log, docs, 4));
    nvcrawler* c = keep.c;
    c->epoch = now;
    ASSERT_EQ(start(c, 1), 1);
    struct timespec ts = {1, 0};
    nanosleep(&ts, nullptr);
    EXPECT_EQ(stopped(c), 0);
    stop(c);
    // The threads wait in short steps, not for the URL due in an hour: the
    // stop ends them long before it comes due, which a loaded machine's
    // clock cannot blur (the wait is a safety net, the hour the real bound).
    ASSERT_TRUE(wait_stopped(c, 60));
    EXPECT_TRUE(wait_stop_call(20));
    EXPECT_EQ(stop_calls.load(), 1);
    EXPECT_TRUE(site.access().empty());
  }
  EXPECT_EQ(thread_count(), threads_before);

  // Freed during a crawl, and right after a stop: no crawl thread is left.
  for (bool stop_first : {false, true}) {
    log_lines log;
    written docs;
    nvcrawler* c = crawler_for(site, log, docs, 4);
    slot_fn<void (*)(nvcrawler*, const char*)>(3169)(c, site.url(3, "/index.html").c_str());
    ASSERT_EQ(start(c, 0), 1);
    ASSERT_TRUE(wait_for_text(site.dir.path + "/access.log", "/index.html", 10));
    if (stop_first) stop(c);
    destroy(c);
    EXPECT_EQ(thread_count(), threads_before) << stop_first;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlRun, PauseWaitsForTheRunningFetchAndResumeGoesOn) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  log_lines log;
  written docs;
  holder keep(crawler_for(site, log, docs, 1));
  nvcrawler* c = keep.c;
  slot_fn<void (*)(nvcrawler*, uint64_t, uint64_t)>(3147)(c, 0, 0);
  EXPECT_EQ((slot_fn<int32_t (*)(nvcrawler*, const char*, hash_string*, scratch_pool*)>(3170)(
                c, site.url(3, "/ok.html").c_str(), nullptr, nullptr)),
            0);
  slot_fn<void (*)(nvcrawler*, const char*)>(3169)(c, site.broken("/stall").c_str());
  slot_fn<void (*)(nvcrawler*, const char*)>(3169)(c, site.url(4, "/page.html").c_str());
  ASSERT_EQ(start(c, 0), 1);
  ASSERT_TRUE(wait_for_text(site.dir.path + "/broken.log", "/stall", 10));
  slot_fn<void (*)(nvcrawler*)>(3109)(c);
  // The stalled fetch is still under way.
  EXPECT_EQ(slot_fn<int32_t (*)(nvcrawler*)>(3107)(c), 0);
  const time_t end = time(nullptr) + 10;
  while (!slot_fn<int32_t (*)(nvcrawler*)>(3107)(c) && time(nullptr) < end) {
    struct timespec ts = {0, 50 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  ASSERT_EQ(slot_fn<int32_t (*)(nvcrawler*)>(3107)(c), 1);
  const size_t fetched = site.access().size();
  struct timespec ts = {1, 0};
  nanosleep(&ts, nullptr);
  EXPECT_EQ(site.access().size(), fetched);
  EXPECT_EQ(stopped(c), 0);
  // While paused the crawler still takes URLs from the host and reads cookies files.
  hash_string* attributes = new_hash_string(8, 1);
  set_svalue_hash_string(attributes, "depth", "5");
  EXPECT_EQ((slot_fn<int32_t (*)(nvcrawler*, const char*, hash_string*, scratch_pool*)>(3170)(
                c, site.url(3, "/ok.html").c_str(), attributes, nullptr)),
            1);
  free_hash_string(attributes);
  const int64_t added = find_urldb(c->urls, site.url(3, "/ok.html").c_str());
  ASSERT_GE(added, 0);
  EXPECT_EQ(get_depth_urldb(c->urls, (uint64_t)added), 5u);
  const std::string missing = site.dir.path + "/no-cookies.txt";
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*, const char*)>(3124)(c, missing.c_str()), 0u);
  EXPECT_EQ(log.count("WARN NVCRAWLER Cookies file " + missing + " doesn't exist."), 1u);
  site.page(4, "/cookies.txt", "127.0.0.4\tFALSE\t/\tFALSE\t0\tsid\tabc\n");
  EXPECT_EQ(slot_fn<uint64_t (*)(nvcrawler*, const char*)>(3124)(c, (site.dir.path + "/www4/cookies.txt").c_str()),
            1u);
  slot_fn<void (*)(nvcrawler*)>(3110)(c);
  ASSERT_TRUE(wait_stopped(c, 20)) << log.all();
  EXPECT_EQ(docs.kept(), (std::set<std::string>{site.url(4, "/page.html"), site.url(3, "/ok.html")}));
  // Fetches that failed say why, as warnings of the HTTP client; nothing else is reported.
  for (size_t i = 0; i < errors.size(); i++)
    EXPECT_TRUE(errors[i].first == ERR_WARNING && (errors[i].second.rfind("Timed out waiting for server ", 0) == 0 ||
                                                   errors[i].second.rfind("Response from server ", 0) == 0))
        << errors[i].second;
}

TEST(CrawlRun, StartModesResumeRecrawlAndOther) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  const std::string in_progress = site.url(4, "/page.html"), queued = site.url(4, "/index.html");
  const std::string never = site.url(4, "/never.html");

  // Resume: the URL taken when the crawl stopped is fetched again, first.
  const uint64_t epoch = prepare_stores(site, [&](nvcrawler* c) {
    const int64_t a = add_urldb(c->urls, in_progress.c_str(), -1, 0, 0, 1);
    const int64_t b = add_urldb(c->urls, queued.c_str(), -1, 0, 0, 1);
    set_status_urldb(c->urls, (uint64_t)a, 0);
    push_url_queue(c->queue, (uint64_t)time(nullptr) - c->epoch, (uint64_t)b);
  });
  {
    log_lines log;
    written docs;
    holder keep(crawler_for(site, log, docs, 1));
    keep.c->epoch = epoch;
    set<uint64_t>(keep.c, 3115, 1);  // no links followed
    ASSERT_EQ(start(keep.c, 1), 1);
    ASSERT_TRUE(wait_stopped(keep.c, 20)) << log.all();
    auto hits = site.access();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ("http://" + hits[0].host + hits[0].path, in_progress);
    EXPECT_EQ("http://" + hits[1].host + hits[1].path, queued);
  }

  // Recrawl: a URL never fetched is forgotten, the others fetched once more,
  // the quotas that stopped the first crawl are off.
  {
    log_lines log;
    written docs;
    holder keep(crawler_for(site, log, docs, 1));
    nvcrawler* c = keep.c;
    set<uint64_t>(c, 3115, 1);
    set<uint64_t>(c, 3137, 1);  // a general quota already filled
    prepare_stores(site, [&](nvcrawler* p) {
      const int64_t id = add_urldb(p->urls, never.c_str(), -1, 0, 0, 1);
      set_status_urldb(p->urls, (uint64_t)id, -1);
    }, 1);
    const size_t before = site.access().size();
    ASSERT_EQ(start(c, 2), 1);
    ASSERT_TRUE(wait_stopped(c, 20)) << log.all();
    EXPECT_EQ(find_urldb(c->urls, never.c_str()), -1);
    EXPECT_EQ(get_quota_files_nvcrawler(c), 0u);
    auto hits = site.access();
    std::set<std::string> again;
    for (size_t i = before; i < hits.size(); i++) again.insert("http://" + hits[i].host + hits[i].path);
    EXPECT_EQ(again, (std::set<std::string>{in_progress, queued}));
    EXPECT_EQ(hits.size() - before, 2u);
  }

  // Another mode: the stores are kept and the seeds queued again.
  {
    log_lines log;
    written docs;
    holder keep(crawler_for(site, log, docs, 1));
    nvcrawler* c = keep.c;
    set<uint64_t>(c, 3115, 1);
    slot_fn<void (*)(nvcrawler*, const char*)>(3169)(c, queued.c_str());
    const size_t before = site.access().size();
    ASSERT_EQ(start(c, 7), 1);
    ASSERT_TRUE(wait_stopped(c, 20)) << log.all();
    EXPECT_NE(find_urldb(c->urls, in_progress.c_str()), -1);
    EXPECT_EQ(log.count("INFO NVCRAWLER Added a seed url " + queued), 1u);
    EXPECT_EQ(site.access().size() - before, 1u);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlRun, RevisitSendsIfModifiedSinceInGmtAndTheCycleGrows) {
  capture_errors errors;
  scoped_env tz("TZ", "Asia/Tokyo");
  tzset();
  crawl_site site;
  ASSERT_TRUE(site.start());
  log_lines log;
  written docs;
  holder keep(crawler_for(site, log, docs, 1));
  nvcrawler* c = keep.c;
  set<uint64_t>(c, 3157, 2);  // revisit every 2 seconds
  set<uint64_t>(c, 3121, 1);  // forever
  set<uint64_t>(c, 3115, 1);
  const std::string url = site.url(4, "/page.html");
  slot_fn<void (*)(nvcrawler*, const char*)>(3169)(c, url.c_str());
  ASSERT_EQ(start(c, 0), 1);
  ASSERT_TRUE(wait_for_text(site.dir.path + "/access.log", " 304 ", 15)) << log.all();
  // The server logs the 304 before the crawler has read it and grown the
  // cycle: wait for the crawler's own line of it, and for the cycle.
  const int64_t id = find_urldb(c->urls, url.c_str());
  ASSERT_GE(id, 0);
  for (const time_t end = time(nullptr) + 20; time(nullptr) <= end;) {
    if (log.count("INFO NVCRAWLER " + url + " 304") >= 1 && get_revisit_cycle_urldb(c->urls, (uint64_t)id) > 2u) break;
    struct timespec ts = {0, 50 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  stop(c);
  // A fetch under way ends within its time-outs (2 s a wait): a wide net.
  ASSERT_TRUE(wait_stopped(c, 30));
  EXPECT_EQ(get_incremental_nvcrawler(c), 1);

  struct stat st;
  ASSERT_EQ(stat((site.dir.path + "/www4/page.html").c_str(), &st), 0);
  char expected[64];
  struct tm tm;
  gmtime_r(&st.st_mtime, &tm);
  strftime(expected, sizeof expected, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  auto hits = site.access();
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(hits[0].status, 200);
  EXPECT_EQ(hits[0].since, "-");
  EXPECT_EQ(hits[1].status, 304);
  EXPECT_EQ(hits[1].since, expected);
  EXPECT_GT(get_revisit_cycle_urldb(c->urls, (uint64_t)id), 2u);
  EXPECT_TRUE(errors.empty());
}
