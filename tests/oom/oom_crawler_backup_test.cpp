// The allocation-failure sweep (oom_sweep.h) over a crawler restored from a
// backup file: a refused allocation gives no crawler with nothing left
// allocated, or a crawler whose records write back to the same bytes.
#include <sys/stat.h>

#include "oom_sweep.h"
#include "crawler/backup/backup.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawler.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/stores/credential_manager.h"
#include "crawler/stores/sitedb.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "crawler/writers/writer_registry.h"
#include "crawler/writers/writer_spec.h"
#include "http/manager/http_manager.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// The ten records of the crawler's backup file.
std::string records(nvcrawler* c) {
  return written_text([&](FILE* f) {
    write_nvcrawler_config(c->config, f);
    write_http_manager(c->http, f);
    write_credential_manager(c->credentials, f);
    save_writer_registry(c->writers, f);
    save_count_urldb(c->urls, f);
    save_count_url_queue(c->queue, f);
    save_count_sitedb(c->sites, f);
    write_uint64_stream(f, c->crawled_pages);
    write_uint64_stream(f, c->crawled_bytes);
    write_uint64_stream(f, c->epoch);
  });
}

TEST(OomCrawlerBackup, RestoreFromBackupFile) {
  scratch_dir dir;
  const std::string work = dir.file("work");
  ASSERT_EQ(0, mkdir(work.c_str(), 0700));
  ASSERT_EQ(0, mkdir((work + "/copy").c_str(), 0700));
  std::string bytes;
  {
    capture_errors errors;
    nvcrawler* c = new_nvcrawler();
    ASSERT_NE(c, nullptr);
    set_name_nvcrawler(c, "oom");
    set_work_dir_nvcrawler(c, work.c_str());
    add_seed_url_depth_nvcrawler(c, "http://127.0.0.1:9/a.html", 3, 0);
    add_credential_nvcrawler(c, "127.0.0.1", "ann", "pw");
    add_cookie_nvcrawler(c, "127.0.0.1", "/", 4000000000u, "k", "v");
    writer_spec* spec = new_writer_spec();
    set_deliver_type_writer_spec(spec, DELIVER_FILE);
    nvcrawler_filter_rule* r = get_rule_writer_spec(spec);
    set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
    set_string_nvcrawler_filter_rule(r, ".*");
    add_attribute_nvcrawler_filter_rule(r, "address", dir.file("out.txt").c_str());
    writer_handle* h = get_handle_writer_registry(c->writers, spec);
    ASSERT_NE(h, nullptr);
    write_file_writer((file_writer*)h->target, "record\n", 7);
    free_writer_spec(spec);
    c->crawled_pages = 9;
    c->epoch = 1700000000;
    bytes = records(c);
    free_nvcrawler(c);
  }
  ASSERT_TRUE(write_file_text(work + "/copy/nvcrawler.backup", bytes));
  // The store directories exist, as after any backup (a failure to make one
  // is logged, and the logger's own failures are not this sweep's).
  for (const char* store : {"url_queue", "urldb", "sitedb", "dup_detector"}) {
    ASSERT_EQ(0, mkdir((work + "/" + store).c_str(), 0700));
    ASSERT_EQ(0, mkdir((work + "/copy/" + store).c_str(), 0700));
  }
  loader l;
  l.load = [&]() -> void* {
    // The sweep is the restore's: the crawler it restores into is made with
    // every allocation granted and not counted, so the failure points all
    // fall inside the restore.
    const int64_t k = counting_hooks::succeed_first;
    const uint64_t before = counting_hooks::allocs;
    counting_hooks::succeed_first = -1;
    nvcrawler* c = new_nvcrawler();
    counting_hooks::allocs = before;
    counting_hooks::succeed_first = k;
    if (c && !restore_nvcrawler(c, work.c_str())) {
      free_nvcrawler(c);
      c = nullptr;
    }
    return c;
  };
  l.describe = [](void* c) { return records((nvcrawler*)c); };
  l.drop = [](void* c) { free_nvcrawler((nvcrawler*)c); };
  // Each load makes a whole crawler: a small sample here, every point under the full sweep.
  EXPECT_GT(sweep("crawler backup", l, 4, 8), 0u);
}

}  // namespace
