// Backup and restore of a crawler without a crawl: the backup set on disk,
// a restore into a new crawler, cut and corrupted backup files, the pause
// while fetches run, and directory copies that meet symbolic links.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "crawler/backup/backup.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawler.h"
#include "crawler/run/crawler_test_kit.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/stores/credential_manager.h"
#include "crawler/writers/writer_registry.h"
#include "crawler/writers/writer_spec.h"
#include "http/manager/http_manager.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace crawl_kit;

namespace {

uint32_t mode_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (uint32_t)(st.st_mode & 0777) : 07777;
}

// What a restore may change, as text: counters, the configuration's dump,
// the credentials and the file writers' paths.
std::string state_of(nvcrawler* c) {
  char* buf = nullptr;
  size_t n = 0;
  FILE* f = open_memstream(&buf, &n);
  fprintf(f, "%lu %lu %lu\n", (unsigned long)c->crawled_pages, (unsigned long)c->crawled_bytes,
          (unsigned long)c->epoch);
  dump_config_nvcrawler(c->config, f);
  write_credential_manager(c->credentials, f);
  fprintf(f, "writers %lu\n", (unsigned long)c->writers->file_writer_count);
  fprintf(f, "http %p\n", (void*)c->http);
  fclose(f);
  std::string s(buf, n);
  free(buf);
  return s;
}

// A crawler with a work directory, seeds, a credential, a file writer with
// content and counters.
nvcrawler* populated(const std::string& work, const std::string& out_file) {
  nvcrawler* c = make();
  set_work_dir_nvcrawler(c, work.c_str());
  set_name_nvcrawler(c, "alpha");
  add_seed_url_depth_nvcrawler(c, "http://127.0.0.1:9/a.html", 3, 0);
  add_seed_url_depth_nvcrawler(c, "http://127.0.0.1:9/b.html", 1, 0);
  add_credential_nvcrawler(c, "127.0.0.1", "ann", "s3cr3t-pw");
  EXPECT_EQ(install_nvcrawler(c, 0), 1);
  writer_spec* spec = new_writer_spec();
  set_deliver_type_writer_spec(spec, DELIVER_FILE);
  nvcrawler_filter_rule* r = get_rule_writer_spec(spec);
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
  set_string_nvcrawler_filter_rule(r, ".*");
  add_attribute_nvcrawler_filter_rule(r, "address", out_file.c_str());
  writer_handle* h = get_handle_writer_registry(c->writers, spec);
  EXPECT_NE(h, nullptr);
  if (h) write_file_writer((file_writer*)h->target, "first record\n", 13);
  free_writer_spec(spec);
  c->crawled_pages = 17;
  c->crawled_bytes = 123456;
  c->epoch = 1700000000;
  return c;
}

}  // namespace

TEST(CrawlerBackup, BackupSetThenRestoreIntoNewCrawler) {
  capture_errors errors;
  scratch_dir dir;
  const std::string work = dir.file("work");
  const std::string out = dir.file("out.txt");
  holder a(populated(work, out));
  ASSERT_EQ(backup_nvcrawler(a.c, 1), 1);
  // The set on disk: owner-only files and directory, the map file named after the crawler.
  EXPECT_EQ(mode_of(work + "/copy"), 0700u);
  EXPECT_EQ(mode_of(work + "/copy/nvcrawler.backup"), 0600u);
  EXPECT_EQ(mode_of(work + "/alpha.workspace"), 0600u);
  for (const char* store : {"url_queue", "urldb", "sitedb", "dup_detector"})
    EXPECT_EQ(mode_of(work + "/copy/" + store), 0700u) << store;
  const std::string map = file_text(work + "/alpha.workspace");
  EXPECT_EQ(map.substr(0, work.size() + 1), work + "\n");
  EXPECT_NE(map.find("number of crawled pages: 17"), std::string::npos);
  EXPECT_EQ(map.find("s3cr3t-pw"), std::string::npos);
  // The file writer's content changes after the backup; the restore puts back the saved one.
  write_file_text(out, "later\n");

  holder b(make());
  const std::string before = state_of(b.c);
  // A directory without a backup: 0, nothing changed.
  set_work_dir_nvcrawler(b.c, dir.file("elsewhere").c_str());
  EXPECT_EQ(restore_nvcrawler(b.c, dir.path.c_str()), 0);
  d_string_holder wd;
  EXPECT_STREQ(get_work_dir_nvcrawler(b.c, wd.s), dir.file("elsewhere").c_str());

  ASSERT_EQ(restore_nvcrawler(b.c, work.c_str()), 1);
  EXPECT_NE(state_of(b.c), before);
  EXPECT_EQ(b.c->crawled_pages, 17u);
  EXPECT_EQ(b.c->crawled_bytes, 123456u);
  EXPECT_EQ(b.c->epoch, 1700000000u);
  EXPECT_EQ(count_seeds_nvcrawler(b.c), 2u);
  EXPECT_EQ(get_seed_depth_nvcrawler(b.c, "http://127.0.0.1:9/a.html"), 3);
  EXPECT_EQ(count_credentials_nvcrawler(b.c), 1u);
  EXPECT_STREQ(get_work_dir_nvcrawler(b.c, wd.s), work.c_str());
  EXPECT_EQ(file_text(out), "first record\n");
  // It installs in resume mode on the restored stores, and backed up again
  // from the same place it writes the same bytes.
  ASSERT_EQ(install_nvcrawler(b.c, 1), 1);
  const std::string first = file_text(work + "/copy/nvcrawler.backup");
  ASSERT_EQ(backup_nvcrawler(b.c, 1), 1);
  EXPECT_EQ(file_text(work + "/copy/nvcrawler.backup"), first);
}

TEST(CrawlerBackup, CutAndCorruptBackupFilesLeaveTheCrawlerAsItWas) {
  capture_errors errors;
  scratch_dir dir;
  const std::string work = dir.file("work");
  holder a(populated(work, dir.file("out.txt")));
  // Record boundaries, from the writers themselves.
  std::vector<long> ends;
  FILE* m = tmpfile();
  write_nvcrawler_config(a.c->config, m);
  ends.push_back(ftell(m));
  write_http_manager(a.c->http, m);
  ends.push_back(ftell(m));
  write_credential_manager(a.c->credentials, m);
  ends.push_back(ftell(m));
  fclose(m);
  ASSERT_EQ(backup_nvcrawler(a.c, 1), 1);
  const std::string good = file_text(work + "/copy/nvcrawler.backup");
  ASSERT_GT(good.size(), (size_t)ends[2] + 56);
  const long writers_at = ends[2];
  // Writer record: u64 count, path (u64 capacity, u64 length, bytes), u64 size, content.
  const long tail = (long)good.size() - 48;

  std::vector<std::string> cases;
  for (long cut : {0L, 1L, 7L, ends[0] - 1, ends[0], ends[0] + 1, ends[1] - 1, ends[1], ends[1] + 4, ends[2] - 1,
                   ends[2], writers_at + 8, writers_at + 20, tail - 1, tail, tail + 8, tail + 16, tail + 24, tail + 32,
                   tail + 40, tail + 47})
    cases.push_back(good.substr(0, (size_t)cut));
  for (long cut = 1; cut < (long)good.size(); cut += 97) cases.push_back(good.substr(0, (size_t)cut));
  auto patched = [&](long at, uint64_t v) {
    std::string s = good;
    for (int i = 0; i < 8; i++) s[(size_t)at + i] = (char)(v >> (8 * i));
    return s;
  };
  cases.push_back(patched(writers_at, ~0ull));             // writer count
  uint64_t writers = 0;
  memcpy(&writers, good.data() + writers_at, 8);
  cases.push_back(patched(writers_at, writers + 1));  // one writer more than held
  cases.push_back(patched(writers_at + 8, ~0ull >> 1));    // path capacity
  cases.push_back(patched(ends[1], ~0ull));                // credential count
  {
    std::string wrong = good;
    wrong[0] ^= 0x5a;  // the configuration's type tag
    cases.push_back(wrong);
  }

  // The target crawler has its own settings, which must survive every failure.
  scratch_dir other;
  holder b(make());
  set_work_dir_nvcrawler(b.c, other.file("w").c_str());
  set_name_nvcrawler(b.c, "beta");
  add_seed_url_depth_nvcrawler(b.c, "http://127.0.0.1:9/z.html", 2, 0);
  b.c->crawled_pages = 5;
  const std::string before = state_of(b.c);
  ASSERT_EQ(0, mkdir(other.file("copy").c_str(), 0700));
  for (size_t i = 0; i < cases.size(); i++) {
    write_file_text(other.file("copy/nvcrawler.backup"), cases[i]);
    EXPECT_EQ(restore_nvcrawler(b.c, other.path.c_str()), 0) << "case " << i << " size " << cases[i].size();
    EXPECT_EQ(state_of(b.c), before) << "case " << i;
  }
  // The whole file, but into a running crawler: refused.
  write_file_text(other.file("copy/nvcrawler.backup"), good);
  b.c->run_state = 1;
  EXPECT_EQ(restore_nvcrawler(b.c, other.path.c_str()), 0);
  b.c->run_state = 0;
  EXPECT_EQ(state_of(b.c), before);
  // Stopped, it restores.
  EXPECT_EQ(restore_nvcrawler(b.c, other.path.c_str()), 1);
  EXPECT_EQ(b.c->crawled_pages, 17u);
}

TEST(CrawlerBackup, StoreThatCannotBeCopiedBackFailsTheRestore) {
  capture_errors errors;
  scratch_dir dir;
  const std::string work = dir.file("work");
  {
    holder a(populated(work, dir.file("out.txt")));
    ASSERT_EQ(backup_nvcrawler(a.c, 1), 1);
  }
  holder b(make());
  log_lines log;
  log.attach(b.c);
  set_work_dir_nvcrawler(b.c, dir.file("w").c_str());
  b.c->crawled_pages = 5;
  const std::string before = state_of(b.c);
  // A store's copy that is no directory of its own (a link to one elsewhere,
  // a plain file) cannot come back: 0, and no part is replaced.
  const std::string store = work + "/copy/urldb";
  ASSERT_EQ(0, rename(store.c_str(), dir.file("moved").c_str()));
  ASSERT_EQ(0, symlink(dir.file("moved").c_str(), store.c_str()));
  EXPECT_EQ(restore_nvcrawler(b.c, work.c_str()), 0);
  EXPECT_EQ(state_of(b.c), before);
  ASSERT_EQ(0, unlink(store.c_str()));
  ASSERT_TRUE(write_file_text(store, "not a directory"));
  EXPECT_EQ(restore_nvcrawler(b.c, work.c_str()), 0);
  EXPECT_EQ(state_of(b.c), before);
  EXPECT_EQ(log.count("FATAL NVCRAWLER_BACKUP Fail to restore the stores from " + work + "/copy"), 2u) << log.all();
  // Put back, the same set restores.
  ASSERT_EQ(0, unlink(store.c_str()));
  ASSERT_EQ(0, rename(dir.file("moved").c_str(), store.c_str()));
  EXPECT_EQ(restore_nvcrawler(b.c, work.c_str()), 1);
  EXPECT_EQ(b.c->crawled_pages, 17u);
}

TEST(CrawlerBackup, DueBackupWhileFetchesRunOnlyPausesAndRestoresTheState) {
  capture_errors errors;
  scratch_dir dir;
  holder a(make());
  set_work_dir_nvcrawler(a.c, dir.file("work").c_str());
  ASSERT_EQ(install_nvcrawler(a.c, 0), 1);
  struct row {
    int32_t state;     // before
    int32_t fetches;   // at the first call
    int32_t force;
  };
  for (const row& r : std::vector<row>{{1, 2, 0}, {2, 2, 0}, {1, 0, 1}, {2, 0, 1}, {0, 0, 1}}) {
    a.c->run_state = r.state;
    a.c->active_fetches = r.fetches;
    a.c->next_backup_time = 0;
    if (r.fetches) {
      EXPECT_EQ(backup_nvcrawler(a.c, r.force), 0);
      EXPECT_EQ(a.c->run_state, 2);
      EXPECT_EQ(mode_of(dir.file("work/copy")), 07777u);
      // A second call while the fetches still run keeps the first remembered state.
      EXPECT_EQ(backup_nvcrawler(a.c, r.force), 0);
      a.c->active_fetches = 0;
    }
    EXPECT_EQ(backup_nvcrawler(a.c, r.force), 1);
    EXPECT_EQ(a.c->run_state, r.state) << r.state << " " << r.fetches;
    EXPECT_GT(a.c->next_backup_time, 0u);
    // Not forced and not due: nothing.
    EXPECT_EQ(backup_nvcrawler(a.c, 0), 0);
    // Without a name the map file is ".workspace".
    EXPECT_EQ(mode_of(dir.file("work/.workspace")), 0600u);
    (void)!system(("rm -rf '" + dir.file("work/copy") + "' '" + dir.file("work/.workspace") + "'").c_str());
  }
  a.c->run_state = 0;
}

TEST(CrawlerBackup, CopyDirectoryFollowsNoLinks) {
  scratch_dir dir;
  const std::string src = dir.file("src"), dst = dir.file("dst/deep");
  ASSERT_EQ(0, mkdir(src.c_str(), 0755));
  ASSERT_EQ(0, mkdir((src + "/sub").c_str(), 0755));
  write_file_text(src + "/a", "alpha");
  write_file_text(src + "/sub/b", "beta");
  ASSERT_EQ(0, mkdir(dir.file("outside").c_str(), 0755));
  write_file_text(dir.file("outside/secret"), "secret");
  ASSERT_EQ(0, symlink(dir.file("outside/secret").c_str(), (src + "/file_link").c_str()));
  ASSERT_EQ(0, symlink(dir.file("outside").c_str(), (src + "/dir_link").c_str()));
  ASSERT_EQ(0, mkdir(dir.file("dst").c_str(), 0755));
  ASSERT_EQ(0, mkdir(dst.c_str(), 0755));
  write_file_text(dst + "/kept", "kept");
  EXPECT_EQ(copy_directory(dst.c_str(), src.c_str()), 1);
  EXPECT_EQ(file_text(dst + "/a"), "alpha");
  EXPECT_EQ(file_text(dst + "/sub/b"), "beta");
  EXPECT_EQ(file_text(dst + "/kept"), "kept");
  EXPECT_EQ(mode_of(dst + "/a"), 0600u);
  EXPECT_EQ(mode_of(dst + "/sub"), 0700u);
  EXPECT_EQ(mode_of(dst + "/file_link"), 07777u);
  EXPECT_EQ(mode_of(dst + "/dir_link"), 07777u);
  // A source that is itself a link, or missing, copies nothing.
  EXPECT_EQ(copy_directory(dir.file("dst2").c_str(), (src + "/dir_link").c_str()), 0);
  EXPECT_EQ(copy_directory(dir.file("dst3").c_str(), dir.file("none").c_str()), 0);
  EXPECT_EQ(mode_of(dir.file("dst2")), 07777u);
}
