#include "crawler/stores/url_queue.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <utility>
#include <vector>

#include "crawler/stores/stores_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

struct queue_holder {
  url_queue* q = new_url_queue();
  ~queue_holder() { free_url_queue(q); }
};

TEST(UrlQueue, SameIdTwiceIsOneEntryAndIdsPopInOrder) {
  capture_errors errors;
  scratch_dir dir;
  queue_holder h;
  ASSERT_EQ(open_url_queue(h.q, dir.path.c_str(), 1), 0);
  EXPECT_EQ(first_key_url_queue(h.q), URL_QUEUE_EMPTY);
  uint64_t key = 0;
  EXPECT_EQ(pop_url_queue(h.q, &key), URL_QUEUE_EMPTY);
  EXPECT_EQ(key, URL_QUEUE_EMPTY);

  EXPECT_EQ(push_url_queue(h.q, 7, 42), 1);
  EXPECT_EQ(push_url_queue(h.q, 7, 42), 0);
  EXPECT_EQ(count_url_queue(h.q), 1u);
  EXPECT_EQ(pop_url_queue(h.q, &key), 42u);
  EXPECT_EQ(key, 7u);
  EXPECT_EQ(count_url_queue(h.q), 0u);
  EXPECT_EQ(pop_url_queue(h.q, &key), URL_QUEUE_EMPTY);

  // Keys and ids compare unsigned: a key with the top bit set sorts last.
  for (uint64_t id : {9, 3, 5, 1}) push_url_queue(h.q, 100, id);
  push_url_queue(h.q, 1ull << 63, 0);
  push_url_queue(h.q, 50, 8);
  EXPECT_EQ(first_key_url_queue(h.q), 50u);
  std::vector<std::pair<uint64_t, uint64_t>> popped;
  for (uint64_t id; (id = pop_url_queue(h.q, &key)) != URL_QUEUE_EMPTY;) popped.emplace_back(key, id);
  EXPECT_EQ(popped, (std::vector<std::pair<uint64_t, uint64_t>>{
                        {50, 8}, {100, 1}, {100, 3}, {100, 5}, {100, 9}, {1ull << 63, 0}}));
  EXPECT_EQ(count_url_queue(h.q), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(UrlQueue, ManyRandomPushesPopInOrderAcrossReopen) {
  capture_errors errors;
  scratch_dir dir;
  std::mt19937_64 rng(128);
  // Pairs (key, id) with key < 50000 and id < 64, one bit each: about a
  // quarter of the pushes repeat an earlier pair.
  const uint64_t n = 1000000, keys = 50000;
  std::vector<uint64_t> pushed(keys);
  uint64_t distinct = 0;
  {
    queue_holder h;
    ASSERT_EQ(open_url_queue(h.q, dir.path.c_str(), 1), 0);
    for (uint64_t i = 0; i < n; i++) {
      const uint64_t r = rng(), key = (r >> 8) % keys, id = r & 63;
      if (!(pushed[key] >> id & 1)) distinct++;
      pushed[key] |= 1ull << id;
      push_url_queue(h.q, key, id);
    }
    EXPECT_EQ(count_url_queue(h.q), distinct);
    close_url_queue(h.q);
  }
  queue_holder h;
  // Without a backup the count comes from the ids on disk.
  ASSERT_EQ(open_url_queue(h.q, dir.path.c_str(), 0), 0);
  EXPECT_EQ(count_url_queue(h.q), distinct);
  uint64_t key = 0, popped = 0, last_key = 0, last_id = 0;
  bool in_order = true;
  for (uint64_t id; (id = pop_url_queue(h.q, &key)) != URL_QUEUE_EMPTY; popped++) {
    // Each pair pushed comes out once, in (key, id) order.
    if (key >= keys || id >= 64 || !(pushed[key] >> id & 1)) in_order = false;
    if (popped && !(key > last_key || (key == last_key && id > last_id))) in_order = false;
    last_key = key;
    last_id = id;
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(popped, distinct);
  EXPECT_EQ(count_url_queue(h.q), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(UrlQueue, CountSavedLoadedClearedAndDumped) {
  capture_errors errors;
  scratch_dir dir;
  queue_holder h;
  ASSERT_EQ(open_url_queue(h.q, dir.path.c_str(), 1), 0);
  for (uint64_t i = 0; i < 5; i++) push_url_queue(h.q, i, i);
  std::string saved = written_bytes([&](FILE* f) { save_count_url_queue(h.q, f); });
  EXPECT_EQ(saved, std::string("\x05\0\0\0\0\0\0\0", 8));

  // A lower count from a backup does not lower the one recovered from the files.
  FILE* f = stream_with_text(std::string("\x02\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(load_count_url_queue(h.q, f), 1);
  fclose(f);
  EXPECT_EQ(count_url_queue(h.q), 5u);
  // Nor does a higher one raise it: the count is what the files hold.
  f = stream_with_text(std::string("\x09\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(load_count_url_queue(h.q, f), 1);
  fclose(f);
  EXPECT_EQ(count_url_queue(h.q), 5u);
  f = stream_with_text(std::string("\x09\0\0", 3));
  EXPECT_EQ(load_count_url_queue(h.q, f), 0);
  fclose(f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type")));

  clear_url_queue(h.q);
  EXPECT_EQ(count_url_queue(h.q), 0u);
  EXPECT_EQ(first_key_url_queue(h.q), URL_QUEUE_EMPTY);
  std::string dump = written_bytes([&](FILE* out) { dump_url_queue(h.q, out); });
  EXPECT_EQ(dump,
            "************ URL_QUEUE ************\nnumber of urls = 0\n************ URL_QUEUE ************\n");
}

TEST(UrlQueue, PushesTheFilesCannotHoldAreNotCounted) {
  capture_errors errors;
  scratch_dir dir;
  queue_holder h;
  ASSERT_EQ(open_url_queue(h.q, dir.path.c_str(), 1), 0);
  uint64_t accepted = 0, refused = 0;
  {
    file_size_limit limit(256u << 10);
    for (uint64_t i = 0; i < 200000 && refused < 50; i++) {
      if (push_url_queue(h.q, i % 3000, i)) {
        accepted++;
      } else {
        refused++;
      }
    }
  }
  EXPECT_GT(refused, 0u);
  // The count is the ids really stored: the fetch threads never wait for one that is not there.
  EXPECT_EQ(count_url_queue(h.q), accepted);
  close_url_queue(h.q);
  ASSERT_EQ(open_url_queue(h.q, dir.path.c_str(), 0), 0);
  EXPECT_EQ(count_url_queue(h.q), accepted);
  uint64_t popped = 0;
  while (pop_url_queue(h.q, nullptr) != URL_QUEUE_EMPTY && popped <= accepted) popped++;
  EXPECT_EQ(popped, accepted);
}

// Files that do not hold together (here two due keys naming one id list, as
// a partly restored directory may leave them) would count ids that the pops
// never give: the open refuses them, says so, and writes nothing.
TEST(UrlQueue, OpenRefusesFilesThatDoNotHoldTogether) {
  capture_errors errors;
  scratch_dir dir;
  {
    queue_holder h;
    ASSERT_EQ(open_url_queue(h.q, dir.path.c_str(), 1), 0);
    for (uint64_t key = 1; key < 6; key++) push_url_queue(h.q, key, key), push_url_queue(h.q, key, 10 * key);
    close_url_queue(h.q);
  }
  const std::string keys_path = dir.file("url_queue.keys");
  std::string keys = file_text(keys_path);
  ASSERT_GE(keys.size(), 40u + 4096);
  // The root leaf is page 1: its second key takes the first key's list id.
  memcpy(&keys[40 + 8 * 258], &keys[40 + 8 * 257], 8);
  write_file_text(keys_path, keys);
  const std::string before = keys + file_text(dir.file("url_queue.values.data")) +
                             file_text(dir.file("url_queue.values.offsets"));
  queue_holder h;
  EXPECT_EQ(open_url_queue(h.q, dir.path.c_str(), 0), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, "URL queue " + dir.path + " does not hold together"));
  EXPECT_EQ(count_url_queue(h.q), 0u);
  EXPECT_EQ(pop_url_queue(h.q, nullptr), URL_QUEUE_EMPTY);
  EXPECT_EQ(keys + file_text(dir.file("url_queue.values.data")) + file_text(dir.file("url_queue.values.offsets")),
            before);
  // A truncating open starts the queue again.
  EXPECT_EQ(open_url_queue(h.q, dir.path.c_str(), 1), 0);
  EXPECT_EQ(count_url_queue(h.q), 0u);
}

TEST(UrlQueue, OpenFailsOnAFileThatIsNotAQueue) {
  capture_errors errors;
  scratch_dir dir;
  dir.write("url_queue.keys", "not a b plus tree at all");
  queue_holder h;
  EXPECT_EQ(open_url_queue(h.q, dir.path.c_str(), 0), -1);
  EXPECT_EQ(push_url_queue(h.q, 1, 1), 0);
  EXPECT_EQ(pop_url_queue(h.q, nullptr), URL_QUEUE_EMPTY);
  EXPECT_EQ(open_url_queue(h.q, (dir.path + "/missing/dir").c_str(), 0), -1);
}

}  // namespace
