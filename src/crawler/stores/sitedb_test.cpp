/*
 * Runs the site store against real files in a scratch directory and checks both what its calls
 * return and the exact bytes they leave in a record. Expected records are built from 64-bit fields
 * and compared with the stored ones, so a change of layout fails here even when every call still
 * agrees with the others. States that the public calls cannot reach, such as chosen counters or a
 * damaged entry count, are written straight into the record array. Captured errors are checked
 * too, so an unexpected report also fails a test.
 */
#include "crawler/stores/sitedb.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "crawler/stores/stores_test_util.h"
#include "containers/mmap_store/mmap_record_array.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

struct sitedb_holder {
  sitedb* db = new_sitedb();
  ~sitedb_holder() { free_sitedb(db); }
};

// The stored record of a site, "" when there is none.
std::string record_of(sitedb* db, uint64_t site) {
  // Reads the record array without taking the store's record lock, so call it only while no other
  // thread changes records.
  uint64_t n = 0;
  const uint8_t* r = get_mmap_record_array(db->records, site, &n);
  return r ? std::string((const char*)r, n) : "";
}

// Seven values give the 56 bytes that precede the robots entries; a -1 becomes eight 0xFF bytes.
std::string fields(std::initializer_list<int64_t> values) {
  std::string s;
  for (int64_t v : values) s += le64_text((uint64_t)v);
  return s;
}

TEST(Sitedb, RecordsQuotasAndSlots) {
  capture_errors errors;
  scratch_dir dir;
  sitedb_holder h;
  ASSERT_EQ(open_sitedb(h.db, dir.path.c_str(), 1), 0);
  EXPECT_EQ(find_sitedb(h.db, "a.example"), -1);
  EXPECT_EQ(find_or_add_sitedb(h.db, "a.example"), 0);
  EXPECT_EQ(find_or_add_sitedb(h.db, "b.example"), 1);
  EXPECT_EQ(find_or_add_sitedb(h.db, "a.example"), 0);
  EXPECT_EQ(find_sitedb(h.db, "b.example"), 1);
  EXPECT_EQ(find_sitedb(h.db, "B.example"), -1);  // names as the URL object gives them
  EXPECT_EQ(count_sitedb(h.db), 2u);

  // A site without a record reads every field as -1.
  EXPECT_EQ(record_of(h.db, 0), "");
  // Without a record no quota is filled, no robots rules are known and every URL is allowed.
  EXPECT_EQ(quota_filled_sitedb(h.db, 0), 0);
  EXPECT_EQ(robots_known_sitedb(h.db, 0, nullptr), 0);
  EXPECT_EQ(robots_allow_sitedb(h.db, 0, "http://a.example:80", "/x", "http://a.example/x"), 1);
  // The stored -1 is returned and -1 + 10 = 9 is written, so this first change also creates the
  // record, with its other six fields at -1.
  EXPECT_EQ(advance_slot_sitedb(h.db, 0, 10), -1);
  EXPECT_EQ(record_of(h.db, 0), fields({9, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(advance_slot_sitedb(h.db, 0, 10), 9);
  set_slot_sitedb(h.db, 0, 100);
  set_next_fetch_time_sitedb(h.db, 0, 5);
  set_quotas_sitedb(h.db, 0, 10, 1);
  add_counts_sitedb(h.db, 0, 9, 2000000);  // files start from 0 while -1
  EXPECT_EQ(record_of(h.db, 0), fields({100, 5, 10, 1, 9, 2000000, -1}));
  // Nine of ten documents, but two of one megabyte: filled.
  EXPECT_EQ(quota_filled_sitedb(h.db, 0), 1);

  // A quota of 2 megabytes is 2,097,152 bytes: that many fill it, one byte fewer does not. The
  // last two rows have counters of -1, which a plain unsigned comparison would take for huge
  // values; they must count as nothing written.
  const struct {
    int64_t files_quota, mbytes_quota, files, bytes;
    int32_t filled;
  } cases[] = {
      {10, 0, 9, 2000000, 0},  {10, -1, 10, 0, 1},     {0, 0, 100, 1 << 30, 0},
      {-1, 2, 0, 2097152, 1},  {-1, 2, 0, 2097151, 0}, {3, 0, -1, -1, 0},
      {0, 1, -1, -1, 0},
  };
  for (const auto& c : cases) {
    // Counters written straight: add_counts only adds.
    std::string r = fields({-1, -1, c.files_quota, c.mbytes_quota, c.files, c.bytes, -1});
    set_mmap_record_array(h.db->records, 1, r.data(), r.size());
    EXPECT_EQ(quota_filled_sitedb(h.db, 1), c.filled) << c.files_quota << " " << c.mbytes_quota << " " << c.files;
  }

  // Site 2 was never added by name. Records are addressed by id alone, and the dump below still
  // says 2 sites because the count follows the names.
  set_files_quota_sitedb(h.db, 2, 4);
  set_mbytes_quota_sitedb(h.db, 2, 6);
  add_counts_sitedb(h.db, 2, 1, 5);
  add_counts_sitedb(h.db, 2, 2, 7);
  EXPECT_EQ(record_of(h.db, 2), fields({-1, -1, 4, 6, 3, 12, -1}));

  std::string dump = written_bytes([&](FILE* out) { dump_sitedb(h.db, out); });
  EXPECT_EQ(dump, "************ SITEDB ************\nnumber of sites = 2\n************ SITEDB ************\n");
  EXPECT_TRUE(errors.empty());
}

TEST(Sitedb, RobotsRulesAreStoredAfterTheFields) {
  capture_errors errors;
  scratch_dir dir;
  sitedb_holder h;
  ASSERT_EQ(open_sitedb(h.db, dir.path.c_str(), 1), 0);
  d_strings* rules = new_d_strings(4);
  // An empty list still marks the robots rules as read: the entry count goes from -1 to 0 and one
  // 0 byte follows the fields. No origin has a marker yet, so asking for a particular one gives 0.
  set_robots_sitedb(h.db, 0, rules, 0);
  EXPECT_EQ(robots_known_sitedb(h.db, 0, nullptr), 1);
  EXPECT_EQ(robots_known_sitedb(h.db, 0, "http://h:80"), 0);
  EXPECT_EQ(record_of(h.db, 0), fields({-1, -1, -1, -1, -1, -1, 0}) + std::string(1, '\0'));

  // Each origin of the host keeps its own rules, after the fields.
  append_d_strings(rules, "-/private");
  append_d_strings(rules, "+/private/open");
  set_slot_sitedb(h.db, 0, 4);
  add_robots_sitedb(h.db, 0, "http://h:80", rules, 2);
  clear_d_strings(rules);
  append_d_strings(rules, "-/");
  add_robots_sitedb(h.db, 0, "http://h:8080", rules, 1);
  add_robots_sitedb(h.db, 0, "http://h:8080", rules, 0);  // known already: nothing changes
  // The explicit length keeps the embedded NULs: 13 + 10 + 15 + 15 + 3 = 56 bytes, in 2 markers
  // and 3 rules, hence the count of 5. The single 0 byte of the empty list is gone once real
  // entries arrive.
  const std::string entries("@http://h:80\0-/private\0+/private/open\0@http://h:8080\0-/\0", 56);
  EXPECT_EQ(record_of(h.db, 0), fields({4, -1, -1, -1, -1, -1, 5}) + entries);
  EXPECT_EQ(robots_known_sitedb(h.db, 0, "http://h:80"), 1);
  EXPECT_EQ(robots_known_sitedb(h.db, 0, "http://h:8080"), 1);
  EXPECT_EQ(robots_known_sitedb(h.db, 0, "https://h:443"), 0);
  // A later change of a field keeps the rules.
  add_counts_sitedb(h.db, 0, 1, 10);
  EXPECT_EQ(record_of(h.db, 0).size(), 56u + entries.size());
  // "/privateer" is refused because a pattern matches as a plain prefix, not by path segment.
  // "/private/open/a" matches both rules of its origin and the "+" one must prevail. The last
  // origin has no marker, so the other origins' rules must not reach it.
  const struct {
    const char* origin;
    const char* target;
    int32_t allowed;
  } cases[] = {{"http://h:80", "/private/x", 0},    {"http://h:80", "/privateer", 0},
               {"http://h:80", "/private/open/a", 1}, {"http://h:80", "/public", 1},
               {"http://h:8080", "/public", 0},     {"https://h:443", "/private/x", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(robots_allow_sitedb(h.db, 0, c.origin, c.target, "http://h/"), c.allowed) << c.origin << c.target;

  // Whole-URL prefixes of an earlier version still refuse what they start;
  // a damaged record whose count claims more entries than it holds stops at its end.
  std::string r = fields({-1, -1, -1, -1, -1, -1, 50}) + std::string("http://h/a\0http://h/unterminated", 32);
  // The 32 bytes are 11 for the first prefix with its NUL and 21 for the second without one. The
  // second therefore never ends inside the record and must be ignored, although its text equals
  // the URL asked for below.
  set_mmap_record_array(h.db->records, 1, r.data(), r.size());
  EXPECT_EQ(robots_allow_sitedb(h.db, 1, "http://h:80", "/a/b", "http://h/a/b"), 0);
  EXPECT_EQ(robots_allow_sitedb(h.db, 1, "http://h:80", "/unterminated", "http://h/unterminated"), 1);
  free_d_strings(rules, rules->owner);
  EXPECT_TRUE(errors.empty());
}

TEST(Sitedb, ReservationsOfManyThreadsNeverMeet) {
  capture_errors errors;
  scratch_dir dir;
  sitedb_holder h;
  ASSERT_EQ(open_sitedb(h.db, dir.path.c_str(), 1), 0);
  EXPECT_EQ(reserve_fetch_sitedb(h.db, 0, 2), -1);  // none yet: now + 2 is stored
  const int64_t now = (int64_t)time(nullptr);
  // A reservation far ahead, so that every thread queues behind it.
  const int64_t start = now + 100000;
  set_next_fetch_time_sitedb(h.db, 0, start);
  // Each thread writes its own 50 slots, so the results need no lock.
  std::vector<int64_t> got(8 * 50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; i++) got[t * 50 + i] = reserve_fetch_sitedb(h.db, 0, 2);
    });
  for (auto& t : threads) t.join();
  std::sort(got.begin(), got.end());
  // The 400 sorted times must be start, start + 2, up to start + 798. Two threads reading the same
  // stored time would show up as a duplicate and shift the values after it.
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], start + 2 * (int64_t)i);
  // A reservation in the past starts again from now.
  set_next_fetch_time_sitedb(h.db, 0, 1);
  // The old time 1 is returned, but the time stored is the current one + 7, not 1 + 7. The next
  // check uses "at least" because the clock may have moved on since now was read.
  EXPECT_EQ(reserve_fetch_sitedb(h.db, 0, 7), 1);
  EXPECT_GE(reserve_fetch_sitedb(h.db, 0, 7), now + 7);
  EXPECT_TRUE(errors.empty());
}

TEST(Sitedb, ReopenWithoutBackupGoesOnAfterTheLastSite) {
  capture_errors errors;
  scratch_dir dir;
  {
    sitedb_holder h;
    ASSERT_EQ(open_sitedb(h.db, dir.path.c_str(), 1), 0);
    for (int i = 0; i < 300; i++) {
      ASSERT_EQ(find_or_add_sitedb(h.db, ("s" + std::to_string(i) + ".example").c_str()), i);
      set_slot_sitedb(h.db, (uint64_t)i, i);
    }
    // Closed before the second holder opens the same files. That holder starts with a fresh
    // struct, so its count of 300 can come only from the disk.
    close_sitedb(h.db);
  }
  sitedb_holder h;
  ASSERT_EQ(open_sitedb(h.db, dir.path.c_str(), 0), 0);
  EXPECT_EQ(count_sitedb(h.db), 300u);
  // Were the count lowered to 12, the next new host would get an id that another site already has.
  FILE* f = stream_with_text(le64_text(12));
  EXPECT_EQ(load_count_sitedb(h.db, f), 1);
  fclose(f);
  EXPECT_EQ(count_sitedb(h.db), 300u);
  EXPECT_EQ(find_or_add_sitedb(h.db, "new.example"), 300);
  EXPECT_EQ(find_sitedb(h.db, "s299.example"), 299);
  EXPECT_EQ(advance_slot_sitedb(h.db, 123, 1), 123);
  EXPECT_EQ(written_bytes([&](FILE* out) { save_count_sitedb(h.db, out); }), le64_text(301));
  // Three bytes are fewer than the eight of a saved count.
  f = stream_with_text("abc");
  EXPECT_EQ(load_count_sitedb(h.db, f), 0);
  fclose(f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect file type");

  // A name table that is not one fails the open and closes the records again.
  scratch_dir bad;
  write_file_text(bad.file("sitedb.site_to_id"), std::string(3000, '\x7f'));
  sitedb_holder b;
  EXPECT_EQ(open_sitedb(b.db, bad.path.c_str(), 0), -1);
  // The records are opened before the name table, so they were open when it failed; a descriptor
  // of -1 shows that they were closed again.
  EXPECT_EQ(b.db->records->data_fd, -1);
  EXPECT_EQ(find_or_add_sitedb(b.db, "x"), -1);
}

}  // namespace
