// A crawl resumed from a backup: the stores come back from the copy (what the
// crawl did after the backup is gone), the counters and epoch carry over, and
// the restored crawler fetches, in resume mode, exactly what was left.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crawler/backup/backup.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawl_site.h"
#include "crawler/run/crawler.h"
#include "crawler/run/crawler_test_kit.h"
#include "crawler/document/nvdoc.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "containers/mmap_store/mapped_value_table.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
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

namespace {

// A crawl of host 2 alone, two levels deep, one thread, no service.
nvcrawler* host_crawler(const crawl_site& site, const std::string& work, log_lines& log) {
  nvcrawler* c = make();
  log.attach(c);
  set_work_dir_nvcrawler(c, work.c_str());
  set_user_agent_nvcrawler(c, "rvqbbot");
  set_threads_nvcrawler(c, 1);
  set_interval_nvcrawler(c, 1);
  set_net_timeout_nvcrawler(c, 2);
  set_net_retry_nvcrawler(c, 0, 1);
  set_max_depth_nvcrawler(c, 2);
  add_restricted_regex_nvcrawler(c, "http://127\\.0\\.0\\.2:.*");
  c->config->admin_port = -1;
  add_seed_url_nvcrawler(c, site.url(2, "/index.html").c_str());
  return c;
}

// The URLs of the records in the work directory's flat file, sorted.
std::vector<std::string> flat_urls(const std::string& work) {
  std::vector<std::string> urls;
  const std::string text = file_text(work + "/flatsite");
  for (size_t at = text.find("QBURL: "); at != std::string::npos; at = text.find("QBURL: ", at + 1))
    urls.push_back(text.substr(at + 7, text.find('\n', at) - at - 7));
  std::sort(urls.begin(), urls.end());
  return urls;
}

// Every URL of the store with its status, sorted.
std::vector<std::string> stored_urls(nvcrawler* c) {
  std::vector<std::string> out;
  d_string* s = new_d_string(128);
  for (uint64_t id = 0; id < count_urldb(c->urls); id++)
    if (*get_text_urldb(c->urls, s, id)) out.push_back(std::string(s->buf) + " " + std::to_string(get_status_urldb(c->urls, id)));
  free_d_string(s);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(CrawlerBackupCrawl, CrawlStoppedFreedAndRestoredEndsAsAnUninterruptedOne) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  std::vector<std::string> whole_records, whole_store;
  uint64_t whole_pages = 0;
  {
    log_lines log;
    holder keep(host_crawler(site, site.dir.path + "/whole", log));
    ASSERT_EQ(start(keep.c, 0), 1);
    ASSERT_TRUE(wait_stopped(keep.c, 50)) << log.all();
    whole_records = flat_urls(site.dir.path + "/whole");
    whole_store = stored_urls(keep.c);
    whole_pages = get_crawled_pages_nvcrawler(keep.c);
  }
  ASSERT_GE(whole_records.size(), 4u);
  ASSERT_EQ(whole_records.size(), whole_pages);

  // Stopped after two pages; freeing it takes the closing backup.
  const std::string work = site.dir.path + "/cut";
  uint64_t cut_pages = 0, epoch = 0;  // records written before the cut
  {
    log_lines log;
    holder keep(host_crawler(site, work, log));
    ASSERT_EQ(start(keep.c, 0), 1);
    for (int i = 0; i < 600 && get_crawled_pages_nvcrawler(keep.c) < 2 && !stopped(keep.c); i++) {
      struct timespec ts = {0, 50 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
    destroy(keep.c);
    keep.c = nullptr;
    EXPECT_EQ(log.count_containing("INFO NVCRAWLER_BACKUP Backup the crawler to " + work + "/copy"), 2u) << log.all();
  }
  cut_pages = flat_urls(work).size();
  ASSERT_GE(cut_pages, 2u);
  ASSERT_LT(cut_pages, whole_records.size());

  log_lines log;
  nvcrawler* b = make();
  holder keep(b);
  log.attach(b);
  ASSERT_EQ(restore_nvcrawler(b, work.c_str()), 1);
  EXPECT_EQ(get_crawled_pages_nvcrawler(b), cut_pages);
  epoch = b->epoch;
  ASSERT_EQ(start(b, 1), 1);
  ASSERT_TRUE(wait_stopped(b, 50)) << log.all();
  EXPECT_EQ(flat_urls(work), whole_records) << log.all();
  EXPECT_EQ(stored_urls(b), whole_store) << log.all();
  EXPECT_EQ(get_crawled_pages_nvcrawler(b), whole_pages);
  EXPECT_EQ(b->epoch, epoch);
}

namespace {

// A document processor that stops the crawl while one page is being handled,
// after its URL's record was updated and before its document is written.
struct stopper {
  nvcrawler* c;
  std::string url;
  static uint64_t run(ptr_array* out, nvdoc* doc, void* user) {
    stopper* self = (stopper*)user;
    if (self->c && self->url == get_url_nvdoc(doc)) stop(self->c);
    set_ptr_array(out, 0, copy_nvdoc(doc));
    return 1;
  }
  // Crawls site into work from its start until the stop at url; the crawler
  // stays in keep. true once it stopped.
  bool crawl(const crawl_site& site, const std::string& work, log_lines& log, holder& keep) {
    keep.c = host_crawler(site, work, log);
    c = keep.c;
    add_document_processor_nvcrawler(c, ".*", run, this);
    return start(c, 0) == 1 && wait_stopped(c, 50);
  }
};

}  // namespace

TEST(CrawlerBackupCrawl, StopBeforeAPagesDocumentKeepsThePageForTheResume) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  std::vector<std::string> whole_records;
  {
    log_lines log;
    holder keep(host_crawler(site, site.dir.path + "/whole", log));
    ASSERT_EQ(start(keep.c, 0), 1);
    ASSERT_TRUE(wait_stopped(keep.c, 50)) << log.all();
    whole_records = flat_urls(site.dir.path + "/whole");
  }
  ASSERT_GE(whole_records.size(), 4u);
  const std::string work = site.dir.path + "/cut", cut_at = site.url(2, "/a.html");
  {
    log_lines log;
    stopper s{nullptr, cut_at};
    holder keep(nullptr);
    ASSERT_TRUE(s.crawl(site, work, log, keep)) << log.all();
    // Fetched, its record counted, but its document never written.
    EXPECT_EQ(log.count("INFO NVCRAWLER " + cut_at + " 200"), 1u) << log.all();
    const int64_t id = find_urldb(keep.c->urls, cut_at.c_str());
    ASSERT_GE(id, 0);
    EXPECT_EQ(get_status_urldb(keep.c->urls, (uint64_t)id), 0);
    std::vector<std::string> cut = flat_urls(work);
    EXPECT_EQ(std::count(cut.begin(), cut.end(), cut_at), 0);
  }
  log_lines log;
  holder keep(make());
  log.attach(keep.c);
  ASSERT_EQ(restore_nvcrawler(keep.c, work.c_str()), 1);
  ASSERT_EQ(start(keep.c, 1), 1);
  ASSERT_TRUE(wait_stopped(keep.c, 50)) << log.all();
  // The resumed crawl writes the page it owed: the records are the whole crawl's.
  EXPECT_EQ(flat_urls(work), whole_records) << log.all();
}

// The same stop, and then the page's row lost as well (a damaged or partly
// restored store: the row file from before the page was added). The open
// mends the row (its site unknown), the resume fetches the page and writes
// its document, and it waits its turn at its site like every other page.
TEST(CrawlerBackupCrawl, PageWhoseRowWasLostIsFetchedAtItsSitesPace) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  const std::string work = site.dir.path + "/cut", cut_at = site.url(2, "/a.html");
  {
    log_lines log;
    stopper s{nullptr, cut_at};
    holder keep(nullptr);
    ASSERT_TRUE(s.crawl(site, work, log, keep)) << log.all();
  }
  // The row goes in the work directory and in the copy a restore brings back.
  for (const std::string& dir : {work + "/urldb", work + "/copy/urldb"}) {
    SCOPED_TRACE(dir);
    urldb* db = new_urldb();
    ASSERT_EQ(open_urldb(db, dir.c_str(), 0), 0);
    const int64_t id = find_urldb(db, cut_at.c_str());
    ASSERT_GE(id, 0);
    for (uint64_t c = 0; c < URLDB_COLUMNS; c++) set_mapped_value_table(db->rows, (uint64_t)id, c, 0);
    close_urldb(db);
    free_urldb(db);
  }
  errors.clear();
  const size_t before = site.access().size();
  log_lines log;
  holder keep(make());
  log.attach(keep.c);
  ASSERT_EQ(restore_nvcrawler(keep.c, work.c_str()), 1);
  // Three seconds between the fetches of one site: reserved whole seconds
  // apart, so no two of them come within one second of each other.
  set_interval_nvcrawler(keep.c, 3);
  ASSERT_EQ(start(keep.c, 1), 1);
  ASSERT_TRUE(wait_stopped(keep.c, 100)) << log.all();
  // The start opened the store and mended it.
  bool mended = false;
  for (size_t i = 0; i < errors.size(); i++)
    mended = mended || errors[i].second.find("did not hold together") != std::string::npos;
  EXPECT_TRUE(mended);
  std::vector<std::string> records = flat_urls(work);
  EXPECT_EQ(std::count(records.begin(), records.end(), cut_at), 1) << log.all();
  std::vector<double> times;
  bool fetched = false;
  const std::vector<access_line> lines = site.access();
  for (size_t i = before; i < lines.size(); i++) {
    if (lines[i].host != site.host(2) || lines[i].path == "/robots.txt") continue;
    times.push_back(lines[i].msec);
    fetched = fetched || lines[i].path == "/a.html";
  }
  EXPECT_TRUE(fetched);
  ASSERT_GE(times.size(), 2u);
  std::sort(times.begin(), times.end());
  for (size_t i = 1; i < times.size(); i++) EXPECT_GE(times[i] - times[i - 1], 1.0) << log.all();
}

namespace {

// The disk the files under path take (their allocated blocks, holes aside),
// and the largest size any of them claims.
void disk_of(const std::string& path, uint64_t* used, uint64_t* largest) {
  DIR* d = opendir(path.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = path + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      disk_of(full, used, largest);
    } else if (S_ISREG(st.st_mode)) {
      *used += (uint64_t)st.st_blocks * 512;
      if ((uint64_t)st.st_size > *largest) *largest = (uint64_t)st.st_size;
    }
  }
  closedir(d);
}

}  // namespace

// A crawl of a few pages, backed up at its start and end, takes a few
// megabytes of disk, not the hundreds its tables could reserve: the site
// table grows as sites come, and the copies keep the holes of the stores.
TEST(CrawlerBackupCrawl, WorkDirectoryTakesTheDiskItsCrawlUses) {
  capture_errors errors;
  crawl_site site;
  ASSERT_TRUE(site.start());
  log_lines log;
  const std::string work = site.dir.path + "/sized";
  holder keep(host_crawler(site, work, log));
  ASSERT_EQ(start(keep.c, 0), 1);
  ASSERT_TRUE(wait_stopped(keep.c, 50)) << log.all();
  uint64_t used = 0, largest = 0, copied = 0, copy_largest = 0;
  disk_of(work, &used, &largest);
  disk_of(work + "/copy", &copied, &copy_largest);
  EXPECT_GT(copied, 0u);
  EXPECT_LT(used, 8u << 20) << used;
  // The copy takes no more than what it copies.
  EXPECT_LE(copied, used - copied + (1u << 20));
  // The site table is sized to a crawl of three sites.
  struct stat st;
  ASSERT_EQ(stat((work + "/sitedb/sitedb.site_to_id").c_str(), &st), 0);
  EXPECT_LT((uint64_t)st.st_size, 1u << 20);
  if (getenv("CRAWL_TEST_LOG")) fprintf(stderr, "work directory: %lu bytes on disk, largest file %lu\n",
                                        (unsigned long)used, (unsigned long)largest);
}
