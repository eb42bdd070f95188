// A crawl resumed from a backup: the stores come back from the copy (what the
// crawl did after the backup is gone), the counters and epoch carry over, and
// the restored crawler fetches, in resume mode, exactly what was left.
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "qbcrawl/backup/backup.h"
#include "qbcrawl/nvcrawler/crawl_site.h"
#include "qbcrawl/nvcrawler/crawler.h"
#include "qbcrawl/nvcrawler/crawler_test_kit.h"
#include "qbcrawl/stores/url_queue.h"
#include "qbcrawl/stores/urldb.h"
#include "test_support.h"

using namespace crawl_kit;

TEST(CrawlerBackupCrawl, RestoredCrawlerResumesFromTheCopy) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  const std::string work = site.dir.path + "/work";
  const std::string in_progress = site.url(4, "/page.html"), queued = site.url(4, "/index.html");
  const std::string after = site.url(4, "/never.html");
  uint64_t epoch = 0;
  {
    nvcrawler* a = make();
    holder keep(a);
    set_work_dir_nvcrawler(a, work.c_str());
    set_user_agent_nvcrawler(a, "rvqbbot");
    set_threads_nvcrawler(a, 1);
    set_interval_nvcrawler(a, 1);
    set_net_timeout_nvcrawler(a, 2);
    set_net_retry_nvcrawler(a, 0, 1);
    set_max_depth_nvcrawler(a, 1);  // no links followed
    ASSERT_EQ(install_nvcrawler(a, 0), 1);
    const int64_t p = add_urldb(a->urls, in_progress.c_str(), -1, 0, 0, 1);
    const int64_t q = add_urldb(a->urls, queued.c_str(), -1, 0, 0, 1);
    set_status_urldb(a->urls, (uint64_t)p, 0);
    push_url_queue(a->queue, (uint64_t)time(nullptr) - a->epoch, (uint64_t)q);
    a->crawled_pages = 5;
    a->crawled_bytes = 1000;
    epoch = a->epoch;
    ASSERT_EQ(backup_nvcrawler(a, 1), 1);
    // Work done after the backup is not part of it.
    const int64_t n = add_urldb(a->urls, after.c_str(), -1, 0, 0, 1);
    push_url_queue(a->queue, (uint64_t)time(nullptr) - a->epoch, (uint64_t)n);
  }
  log_lines log;
  nvcrawler* b = make();
  holder keep(b);
  log.attach(b);
  ASSERT_EQ(restore_nvcrawler(b, work.c_str()), 1);
  EXPECT_EQ(b->epoch, epoch);
  ASSERT_EQ(start(b, 1), 1);
  ASSERT_TRUE(wait_stopped(b, 20)) << log.all();
  auto hits = site.access();
  ASSERT_EQ(hits.size(), 2u) << log.all();
  EXPECT_EQ("http://" + hits[0].host + hits[0].path, in_progress);
  EXPECT_EQ("http://" + hits[1].host + hits[1].path, queued);
  EXPECT_EQ(find_urldb(b->urls, after.c_str()), -1);
  EXPECT_EQ(get_crawled_pages_nvcrawler(b), 7u);
  EXPECT_GT(get_crawled_bytes_nvcrawler(b), 1000u);
  EXPECT_EQ(b->epoch, epoch);
  // The crawl's own closing backup holds the final counters.
  EXPECT_EQ(log.count_containing("INFO NVCRAWLER_BACKUP Backup the crawler to " + work + "/copy"), 2u) << log.all();
}
