/*
 * Exercises the URL store on files in scratch directories, and the prioritizer's revisit rules
 * without a store. The store tests open a directory, add URLs and compare ids, texts, rows, counts
 * and file sizes with fixed numbers. Several then close the store and open the same directory
 * without truncation, because that is the path that recovers the count and mends files that
 * disagree. Errors are captured before the store is opened, so an empty list at the end also shows
 * that no mending was reported. ASSERT is used where later steps depend on the result, EXPECT
 * where the test can usefully go on.
 */
#include "crawler/stores/urldb.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "crawler/rules/filter_rule.h"
#include "crawler/stores/stores_test_util.h"
#include "crawler/stores/url_prioritizer.h"
#include "crawler/stores/url_queue.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Owns one store for a scope. The destructor also runs when a failed ASSERT returns early, so the
// mappings are closed and the memory freed on that path too.
struct urldb_holder {
  urldb* db = new_urldb();
  ~urldb_holder() { free_urldb(db); }
};

// Size in bytes, or 0 when stat fails, so a missing file and an empty one look the same to the
// caller.
uint64_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (uint64_t)st.st_size : 0;
}

// The text of an id as a std::string. An id without a text gives an empty string, which the tests
// use to show that a text is gone or was never stored.
std::string text_of(urldb* db, uint64_t id) {
  d_string_holder out;
  get_text_urldb(db, out.s, id);
  return out.text();
}

TEST(Urldb, AddsUrlsWithDenseIdsAndFreshRows) {
  capture_errors errors;
  scratch_dir dir;
  urldb_holder h;
  ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 1), 0);
  const std::string rows = dir.file("urldb.data");
  // A truncating open leaves just the 16-byte header; no row has space yet.
  EXPECT_EQ(file_size(rows), 16u);
  EXPECT_EQ(add_urldb(h.db, "http://a.example/", 3, 9, 86400, 2), 0);
  // One row is 7 columns of 8 bytes, so 16 + 56 = 72.
  EXPECT_EQ(file_size(rows), 72u);  // capacity 1
  // Writing a row is not the same as giving out its id: this grows the file for row 5 but leaves
  // the count at 1, so the adds below still get ids 1 to 5.
  set_status_urldb(h.db, 5, 0);
  // 16 + 11 * 56 = 632, although the value written is 0: growth depends on the row number, not on
  // the value.
  EXPECT_EQ(file_size(rows), 632u);  // row 5 of a capacity-1 file: capacity 11
  for (int i = 1; i <= 5; i++)
    EXPECT_EQ(add_urldb(h.db, ("http://a.example/" + std::to_string(i)).c_str(), -1, 9, 100, 4), i);
  // Rows 1 to 5 fit in the capacity of 11, so the adds did not grow the file.
  EXPECT_EQ(file_size(rows), 632u);
  EXPECT_EQ(count_urldb(h.db), 6u);

  // The cells are unsigned; the -1 is stored as the largest 64-bit value and comes back through
  // the cast in the accessor.
  EXPECT_EQ(get_last_modified_urldb(h.db, 0), -1);
  EXPECT_EQ(get_revisit_cycle_urldb(h.db, 0), 86400u);
  EXPECT_EQ(get_fetch_count_urldb(h.db, 0), 0u);
  EXPECT_EQ(get_depth_urldb(h.db, 0), 2u);
  EXPECT_EQ(get_seed_id_urldb(h.db, 0), 3);
  EXPECT_EQ(get_seed_id_urldb(h.db, 1), -1);
  EXPECT_EQ(get_site_id_urldb(h.db, 0), 9);
  EXPECT_EQ(get_status_urldb(h.db, 0), -1);
  // The 0 here equals the status of a URL being fetched, so a caller cannot tell the two apart by
  // status and must compare the id with the count.
  EXPECT_EQ(get_status_urldb(h.db, 1000), 0);  // a row never given out reads 0

  // A known URL keeps its id; only a smaller depth changes its row.
  EXPECT_EQ(add_urldb(h.db, "http://a.example/", 0, 0, 1, 5), 0);
  // Depth 5 is not below the stored 2, and the cycle of 1 passed with a known URL is ignored.
  EXPECT_EQ(get_depth_urldb(h.db, 0), 2u);
  EXPECT_EQ(get_revisit_cycle_urldb(h.db, 0), 86400u);
  EXPECT_EQ(add_urldb(h.db, "http://a.example/", 0, 0, 1, 1), 0);
  EXPECT_EQ(get_depth_urldb(h.db, 0), 1u);
  // The call that lowered the depth to 1 also passed seed 0; the first seed stays.
  EXPECT_EQ(get_seed_id_urldb(h.db, 0), 3);
  EXPECT_EQ(count_urldb(h.db), 6u);

  EXPECT_EQ(find_urldb(h.db, "http://a.example/3"), 3);
  EXPECT_EQ(contains_urldb(h.db, "http://a.example/3"), 1);
  EXPECT_EQ(find_urldb(h.db, "http://a.example/9"), -1);
  EXPECT_EQ(contains_urldb(h.db, "http://a.example/9"), 0);
  EXPECT_EQ(text_of(h.db, 3), "http://a.example/3");
  EXPECT_EQ(text_of(h.db, 77), "");

  // Removing the text keeps the row, and the id is not handed out again.
  remove_text_urldb(h.db, 3);
  EXPECT_EQ(text_of(h.db, 3), "");
  EXPECT_EQ(find_urldb(h.db, "http://a.example/3"), -1);
  EXPECT_EQ(get_depth_urldb(h.db, 3), 4u);
  // The removal took the hash entry too, so the URL counts as new and gets the current count, 6,
  // instead of its old id 3.
  EXPECT_EQ(add_urldb(h.db, "http://a.example/3", -1, 9, 100, 4), 6);

  set_last_modified_urldb(h.db, 2, 1700000000);
  // Two fetches raise the count to 2, while the status keeps just the last one, 304.
  count_fetch_urldb(h.db, 2, 200);
  count_fetch_urldb(h.db, 2, 304);
  set_status_urldb(h.db, 1, 0);
  EXPECT_EQ(get_last_modified_urldb(h.db, 2), 1700000000);
  EXPECT_EQ(get_fetch_count_urldb(h.db, 2), 2u);
  EXPECT_EQ(get_status_urldb(h.db, 2), 304);
  EXPECT_EQ(get_status_urldb(h.db, 1), 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Urldb, AdaptedRevisitCycles) {
  capture_errors errors;
  scratch_dir dir;
  urldb_holder h;
  ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 1), 0);
  // The step is chosen from the stored cycle with inclusive upper bounds: 604800 still uses the
  // step 86400 and becomes 691200, while 700000 uses 604800 and becomes 1304800 or 95200. The same
  // holds at 7884000, which goes down by 2628000 to 5256000. Each row gives the stored cycle, the
  // fetches made before adapting, the minimum, the changed flag and the result.
  const struct {
    uint64_t cycle, fetches, minimum;
    int32_t changed;
    uint64_t expected;
  } cases[] = {
      {21600, 2, 0, 1, 21600},        // up to a day it does not go below 21600
      {21600, 2, 0, 0, 43200},
      {86400, 2, 0, 1, 64800},
      {700000, 2, 0, 0, 1304800},     // 604800 steps above a week
      {700000, 2, 0, 1, 95200},
      {604800, 3, 0, 0, 691200},
      {2628000, 2, 0, 0, 3232800},
      {7884000, 2, 0, 1, 5256000},
      {31536000, 2, 0, 0, 39420000},
      {40000000, 2, 0, 1, 8464000},
      {0, 2, 0, 1, 21600},            // a cycle of 0 becomes 21600
      {21600, 1, 0, 0, 21600},        // not before the second fetch
      {21600, 2, 100000, 1, 100000},  // then at least the minimum
  };
  // Runs in step with the ids the store gives out: the store is fresh and each case adds one new
  // URL, so the counter is the id of the URL just added.
  uint64_t id = 0;
  for (const auto& c : cases) {
    add_urldb(h.db, ("http://c.example/" + std::to_string(id)).c_str(), 0, 0, c.cycle, 1);
    // The cycle moves only when the fetch count is above 1, so the case with one fetch must come
    // back unchanged.
    for (uint64_t i = 0; i < c.fetches; i++) count_fetch_urldb(h.db, id, 200);
    EXPECT_EQ(adapt_cycle_urldb(h.db, id, c.minimum, c.changed), c.expected) << c.cycle << " " << c.changed;
    // The adapted cycle must be stored as well as returned, since the next adaptation starts from
    // the stored one.
    EXPECT_EQ(get_revisit_cycle_urldb(h.db, id), c.expected);
    id++;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(Urldb, ReopenWithoutBackupGoesOnAfterTheLastIdAndFailsOnForeignFiles) {
  capture_errors errors;
  scratch_dir dir;
  // Enough URLs to make the files grow many times before they are closed.
  const uint64_t n = 10000;
  {
    urldb_holder h;
    ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 1), 0);
    for (uint64_t i = 0; i < n; i++)
      ASSERT_EQ(add_urldb(h.db, ("http://r.example/p" + std::to_string(i)).c_str(), 0, (int64_t)(i % 300), 60, 1),
                (int64_t)i);
    close_urldb(h.db);
  }
  {
    urldb_holder h;
    ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 0), 0);
    // The count is not in the files. It is recovered as one past the last row with a non-zero
    // cell, which works for fresh rows because their last-modified cell holds -1; spare capacity
    // after them reads 0.
    EXPECT_EQ(count_urldb(h.db), n);
    // A backup's lower count leaves the recovered one.
    FILE* f = stream_with_text(le64_text(5));
    // Loading succeeds with 1 even though the 5 it read is discarded for being lower than 10000.
    EXPECT_EQ(load_count_urldb(h.db, f), 1);
    fclose(f);
    EXPECT_EQ(count_urldb(h.db), n);
    EXPECT_EQ(add_urldb(h.db, "http://r.example/new", 0, 0, 60, 1), (int64_t)n);
    EXPECT_EQ(text_of(h.db, 0), "http://r.example/p0");
    EXPECT_EQ(text_of(h.db, n - 1), "http://r.example/p" + std::to_string(n - 1));
    EXPECT_EQ(find_urldb(h.db, "http://r.example/p1234"), 1234);
    EXPECT_EQ(get_site_id_urldb(h.db, 1234), 1234 % 300);
    // The count is 10001 by now, because the add above used id 10000.
    EXPECT_EQ(written_bytes([&](FILE* out) { save_count_urldb(h.db, out); }), le64_text(n + 1));
    std::string dump = written_bytes([&](FILE* out) { dump_urldb(h.db, out); });
    EXPECT_EQ(dump, "************ URLDB ************\nnumber of urls = 10001\n************ URLDB ************\n");
  }
  // No warning on the reopen: files closed together need no mending.
  EXPECT_TRUE(errors.empty());

  // A row file of another column count, a hash file that is not one: the open
  // fails and leaves nothing open.
  scratch_dir bad;
  write_file_text(bad.file("urldb.data"), le64_text(3) + le64_text(0));
  urldb_holder h;
  // The hash and the texts open first; the row file with 3 columns instead of 7 then fails the
  // open, and the two already open are closed again.
  EXPECT_EQ(open_urldb(h.db, bad.path.c_str(), 0), -1);
  // On a closed store the lookup finds nothing and no row can be obtained, so the add gives -1 and
  // leaves the count alone.
  EXPECT_EQ(add_urldb(h.db, "http://x/", 0, 0, 0, 0), -1);
  scratch_dir bad_hash;
  write_file_text(bad_hash.file("urldb.url_to_id"), std::string(100, 'x'));
  // Fails at the first of the three files. The same store object is used again, so a failed open
  // must leave it fit for another.
  EXPECT_EQ(open_urldb(h.db, bad_hash.path.c_str(), 0), -1);
  EXPECT_EQ(count_urldb(h.db), 0u);
}

// A store directory whose files come from different times (a damaged or
// partly restored copy): the open mends them, never gives an id twice and
// loses no URL that any file still names.
TEST(Urldb, FilesFromDifferentTimesAreMendedOnOpen) {
  // The order matters: old_files holds indexes into this list, and the check for lost rows below
  // looks for index 0.
  const char* const files[] = {"urldb.data", "urldb.url_to_id", "urldb.url_strs.data", "urldb.url_strs.offsets"};
  struct which {
    const char* name;
    std::vector<int> old_files;  // indexes into files taken from the earlier time
  } cases[] = {
      {"rows", {0}},
      {"hash", {1}},
      {"texts", {2, 3}},
      {"rows and hash", {0, 1}},
  };
  for (const which& w : cases) {
    SCOPED_TRACE(w.name);
    capture_errors errors;
    scratch_dir dir;
    std::vector<std::string> earlier(4);
    {
      urldb_holder h;
      ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 1), 0);
      for (int i = 0; i < 3; i++) add_urldb(h.db, ("http://t.example/early" + std::to_string(i)).c_str(), 0, 1, 60, 1);
      close_urldb(h.db);
      // Copied while the store is closed, with the three early URLs in the files and none of the
      // late ones.
      for (int f = 0; f < 4; f++) earlier[f] = file_text(dir.file(files[f]));
      // Opened without truncation, so the late URLs get ids 3 to 6 after the early 0 to 2.
      ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 0), 0);
      for (int i = 0; i < 4; i++) add_urldb(h.db, ("http://t.example/late" + std::to_string(i)).c_str(), 0, 1, 60, 1);
      close_urldb(h.db);
    }
    // Puts the chosen files back to three URLs while the others know seven. Old rows leave texts 3
    // to 6 without rows, an old hash leaves them without entries, and old texts leave four hash
    // entries whose text must be restored from the key.
    for (int f : w.old_files) ASSERT_TRUE(write_file_text(dir.file(files[f]), earlier[f]));
    urldb_holder h;
    ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 0), 0);
    // One warning covers the whole open, however many entries were mended.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 1u);
    // Compares the start of the message only, so the number of mended entries is not fixed here.
    EXPECT_EQ(errors[0].second.find("URL store " + dir.path + " did not hold together: "), 0u) << errors[0].second;
    // Every URL is found under an id holding it; the ids are distinct.
    std::vector<int64_t> ids;
    for (int i = 0; i < 7; i++) {
      const std::string url = i < 3 ? "http://t.example/early" + std::to_string(i) : "http://t.example/late" + std::to_string(i - 3);
      const int64_t id = find_urldb(h.db, url.c_str());
      ASSERT_GE(id, 0) << url;
      EXPECT_EQ(text_of(h.db, (uint64_t)id), url);
      EXPECT_LT((uint64_t)id, count_urldb(h.db));
      ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    // unique finds only neighbouring duplicates, hence the sort before it.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // A URL whose row was lost is in work again: a resume fetches it.
    const int64_t late = find_urldb(h.db, "http://t.example/late3");
    // Only a row written by the mending has status 0. Where the row file is current, the row still
    // has the -1 it got when the URL was added.
    if (std::find(w.old_files.begin(), w.old_files.end(), 0) != w.old_files.end()) {
      EXPECT_EQ(get_status_urldb(h.db, (uint64_t)late), 0);
    }
    // A new URL takes an id no URL had, and keeps it across a close.
    const int64_t fresh = add_urldb(h.db, "http://t.example/new", 0, 1, 60, 1);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), fresh), ids.end());
    close_urldb(h.db);
    ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 0), 0);
    // The list still holds the one warning from the first open, so the second open found nothing
    // to mend.
    EXPECT_EQ(errors.size(), 1u) << "mended once, the files hold together";
    EXPECT_EQ(find_urldb(h.db, "http://t.example/new"), fresh);
    EXPECT_EQ(find_urldb(h.db, "http://t.example/late3"), late);
  }
}

// A directory holding only a damaged hash file (mostly zeros, entries for a
// URL under ids no text has): the URLs added after the open keep their ids and
// texts across a close and an open, whatever the hash held.
TEST(Urldb, UrlsAddedOverADamagedHashKeepTheirIdsAcrossAReopen) {
  capture_errors errors;
  scratch_dir dir;
  // Written before the open, which must not truncate or the damaged entries would be gone. The
  // texts and the rows do not exist yet and are created empty.
  ASSERT_TRUE(write_file_text(dir.file("urldb.url_to_id"),
                              file_text(RVQB_TEST_DATA "/crawler_stores/urldb-reopen.url_to_id")));
  const char* const urls[] = {"http://www.example.com/", "http://www.example.com/a/b.html", "https://x.org/?q=1",
                              "http://example.com/", "", "ftp://f/\xff\xfe"};
  std::vector<int64_t> ids;
  std::string saved;
  {
    urldb_holder h;
    ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 0), 0);
    for (const char* url : urls) {
      const int64_t id = add_urldb(h.db, url, -1, -1, 86400, 1);
      // A refused add is recorded as well, so that ids and urls keep the same indexes; the loops
      // skip the negative ones.
      ids.push_back(id);
      if (id < 0) continue;
      EXPECT_EQ(find_urldb(h.db, url), id) << url;
      EXPECT_EQ(text_of(h.db, (uint64_t)id), url);
      count_fetch_urldb(h.db, (uint64_t)id, 200);
      // After a single fetch the cycle does not move, and 86400 is already above the minimum of
      // 3600, so this stores the same value again.
      adapt_cycle_urldb(h.db, (uint64_t)id, 3600, 1);
    }
    // Without at least one stored URL the checks after the reopen could all be skipped and the
    // test would pass emptily.
    EXPECT_GE(ids[0], 0);
    FILE* f = tmpfile();
    ASSERT_EQ(save_count_urldb(h.db, f), 1);
    // The count is read back from the stream it was written to, so the position must return to the
    // start.
    rewind(f);
    ASSERT_EQ(load_count_urldb(h.db, f), 1);
    fclose(f);
    close_urldb(h.db);
  }
  urldb_holder h;
  ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 0), 0);
  for (size_t i = 0; i < ids.size(); i++) {
    if (ids[i] < 0) continue;
    EXPECT_EQ(find_urldb(h.db, urls[i]), ids[i]) << urls[i];
    EXPECT_EQ(text_of(h.db, (uint64_t)ids[i]), urls[i]);
    // A row made by mending would have a fetch count of 0, so 1 shows that the original row
    // survived.
    EXPECT_EQ(get_fetch_count_urldb(h.db, (uint64_t)ids[i]), 1u) << urls[i];
  }
}

TEST(Urldb, ThreadsAddingTheSameUrlsGetOneDenseIdEach) {
  capture_errors errors;
  scratch_dir dir;
  urldb_holder h;
  ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 1), 0);
  const int n = 2000;
  // Sized before the threads start: each thread writes only its own inner vector, so the results
  // need no lock.
  std::vector<std::vector<int64_t>> ids(8, std::vector<int64_t>(n));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      for (int k = 0; k < n; k++) {
        // Odd threads go backwards; even ones go in steps of 7 from their own start. 7 and 2000
        // share no factor, so each thread still visits every index once, and the threads meet on
        // the same URLs in different orders.
        const int i = t % 2 ? n - 1 - k : (k * 7 + t) % n;
        ids[t][i] = add_urldb(h.db, ("http://t.example/" + std::to_string(i)).c_str(), 0, 0, 60, 1);
      }
    });
  for (auto& t : threads) t.join();
  // 16000 adds for 2000 URLs: the lookup and the insertion must happen under one hold of the
  // locks, or two threads could both find a URL missing and give it two ids.
  EXPECT_EQ(count_urldb(h.db), (uint64_t)n);
  std::vector<int> seen(n);
  for (int i = 0; i < n; i++) {
    for (int t = 1; t < 8; t++) ASSERT_EQ(ids[t][i], ids[0][i]) << i;
    ASSERT_GE(ids[0][i], 0);
    // The range is checked before the id is used as an index into seen.
    ASSERT_LT(ids[0][i], n);
    seen[ids[0][i]]++;
    EXPECT_EQ(text_of(h.db, (uint64_t)ids[0][i]), "http://t.example/" + std::to_string(i));
  }
  // Each id from 0 to 1999 belongs to exactly one URL, so there are no gaps and no sharing.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n);
  EXPECT_TRUE(errors.empty());
}

TEST(Urldb, FilesThatCannotGrowGiveOutNoId) {
  capture_errors errors;
  scratch_dir dir;
  urldb_holder h;
  ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 1), 0);
  int64_t added = 0;
  {
    // Applies to this inner scope only, so the checks below run without the limit.
    file_size_limit limit(20u << 20);  // the hash file alone is 8 MiB, and doubles when it grows
    // Stops after the first refusal, because added then falls behind i. The refused URL is
    // therefore the one numbered added.
    for (int i = 0; i < 400000 && added == i; i++)
      if (add_urldb(h.db, ("http://g.example/a-rather-long-path/" + std::to_string(i)).c_str(), 0, 0, 60, 1) == i)
        added++;
  }
  ASSERT_GT(added, 0);
  // Shows that the limit was really reached; otherwise the checks on the refused URL would test
  // nothing.
  ASSERT_LT(added, 400000);
  // A refused add must not use up an id.
  EXPECT_EQ(count_urldb(h.db), (uint64_t)added);
  // Every id given out has its text and its hash entry; the refused URL has neither.
  for (int64_t i = 0; i < added; i += 997)
    EXPECT_EQ(find_urldb(h.db, ("http://g.example/a-rather-long-path/" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(text_of(h.db, (uint64_t)added - 1), "http://g.example/a-rather-long-path/" + std::to_string(added - 1));
  EXPECT_EQ(find_urldb(h.db, ("http://g.example/a-rather-long-path/" + std::to_string(added)).c_str()), -1);
  EXPECT_EQ(text_of(h.db, (uint64_t)added), "");
  EXPECT_FALSE(errors.empty());  // the failed growth was reported
}

TEST(Urldb, ScaleSizesTheNextNewHash) {
  capture_errors errors;
  scratch_dir dir;
  urldb_holder h;
  // Must come before the open, which passes the bucket number on to the hash.
  set_scale_urldb(h.db, 1);
  ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 1), 0);
  // 8 bytes for each bucket plus 2064: 83,888,144 bytes in all.
  EXPECT_EQ(file_size(dir.file("urldb.url_to_id")), 2064u + 8u * 10485760u);
  close_urldb(h.db);
  set_scale_urldb(h.db, 0);  // keeps the 10,485,760
  ASSERT_EQ(open_urldb(h.db, dir.path.c_str(), 1), 0);
  EXPECT_EQ(file_size(dir.file("urldb.url_to_id")), 2064u + 8u * 10485760u);
}

// A restricted regex rule for the pattern; the caller frees it. The setter's result is not looked
// at, so a pattern that cannot be used shows up only when the rule is added to a prioritizer.
nvcrawler_filter_rule* url_rule(const char* pattern) {
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
  set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
  set_string_nvcrawler_filter_rule(r, pattern);
  return r;
}

TEST(UrlPrioritizer, RulesJoinByCycleAndFixedFlag) {
  capture_errors errors;
  url_prioritizer* p = new_url_prioritizer(nullptr, nullptr);
  uint64_t cycle = 0, minimum = 0;
  // Starts at a value that is neither 0 nor 1, so the check below proves that the call wrote it.
  int32_t fixed = 7;
  EXPECT_EQ(rule_url_prioritizer(p, "http://n.example/", &cycle, &minimum, &fixed), 1);
  // Without rules the default cycle of 172800 seconds, two days, applies.
  EXPECT_EQ(cycle, 172800u);
  EXPECT_EQ(minimum, 0u);
  EXPECT_EQ(fixed, 0);

  nvcrawler_filter_rule* news = url_rule("http://n\\.example/news/.*");
  nvcrawler_filter_rule* blog = url_rule("http://n\\.example/blog/.*");
  nvcrawler_filter_rule* archive = url_rule("http://n\\.example/archive/.*");
  nvcrawler_filter_rule* broken = url_rule("http://(unclosed");
  EXPECT_EQ(add_rule_url_prioritizer(p, news, 3600, 600, 0), 1);
  EXPECT_EQ(add_rule_url_prioritizer(p, blog, 3600, 1, 0), 1);  // joins the first: its minimum stays 600
  // The same cycle as the first two but with the fixed flag set, so it forms an entry of its own
  // with its own minimum.
  EXPECT_EQ(add_rule_url_prioritizer(p, archive, 3600, 5, 1), 1);
  EXPECT_EQ(add_rule_url_prioritizer(p, broken, 99, 0, 0), 0);
  // Three accepted rules make two entries; the broken one adds none.
  EXPECT_EQ(p->count, 2u);

  rule_url_prioritizer(p, "http://n.example/blog/x", &cycle, &minimum, &fixed);
  EXPECT_EQ(cycle, 3600u);
  EXPECT_EQ(minimum, 600u);
  EXPECT_EQ(fixed, 0);
  rule_url_prioritizer(p, "http://n.example/archive/x", &cycle, &minimum, &fixed);
  EXPECT_EQ(minimum, 5u);
  EXPECT_EQ(fixed, 1);
  // The defaults answer for URLs that match no rule, such as the one ending in other.
  set_default_cycle_url_prioritizer(p, 500);
  set_default_min_cycle_url_prioritizer(p, 50);
  EXPECT_EQ(cycle_url_prioritizer(p, "http://n.example/other"), 500u);
  rule_url_prioritizer(p, "http://n.example/other", &cycle, &minimum, &fixed);
  EXPECT_EQ(minimum, 50u);

  std::string dump = written_bytes([&](FILE* out) { dump_url_prioritizer(p, out); });
  EXPECT_EQ(dump,
            "************ URL_PRIORITIZER ************\ndefault revisit cycle = 500 seconds\n"
            "default minimum revisit cycle = 50 seconds\nnumber of revisit rules = 2\n"
            "************ URL_PRIORITIZER ************\n");
  for (auto* r : {news, blog, archive, broken}) free_nvcrawler_filter_rule(r);
  free_url_prioritizer(p);
}

}  // namespace
