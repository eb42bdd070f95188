/*
 * Exercises the file locks from one thread, from several threads and from a forked process. The
 * tests use short relative paths inside a private directory and check what the lock calls return,
 * then what the manager's tables and the lock file's first byte say. Freeing the manager in the
 * fixture leaves open entries alone, so a test gives back its holds first. Where the order of lock
 * attempts matters, atomics and pipes fix it instead of sleeps.
 */
#include "threads/file_lock/file_rwlock.h"

#include <fcntl.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/file/file_info.h"
#include "base/runtime/clock.h"
#include "threads/thread/thread.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "threads.h"

namespace {

// Each test runs in a private directory that is also the current one, with
// the manager made through its slot and freed afterwards.
class FileLock : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    slot_fn<void (*)()>(1365)();
    ASSERT_NE(file_rwlock_manager_instance, nullptr);
  }
  void TearDown() override {
    slot_fn<void (*)()>(1364)();
    EXPECT_EQ(file_rwlock_manager_instance, nullptr);
    EXPECT_EQ(chdir(old_cwd_), 0);
  }
  // The value the paths table holds for a lock file of the test directory.
  uint32_t table_value(const char* name) {
    // The table is keyed by absolute path, so the short name is first joined to the directory. The
    // result is id + 1 for an open path, 0 for a closed one and 100000000 for one never entered.
    return find_hash_string(dir_.file(name).c_str(), file_rwlock_manager_instance->paths);
  }
  // The open entry of a lock file, found through the manager's tables.
  file_rwlock* entry_of(const char* name) {
    uint32_t v = table_value(name);
    // Neither value stands for an open entry: ids end at 99999998, so a stored id + 1 stays below
    // 100000000.
    if (v == 0 || v >= 100000000) return nullptr;
    return (file_rwlock*)get_ptr_array(file_rwlock_manager_instance->entries, v - 1);
  }
  uint64_t references(file_rwlock* e) { return get_u64_array(file_rwlock_manager_instance->references, e->id); }
  std::string flag_of(const char* name) {
    std::ifstream in(dir_.file(name), std::ios::binary);
    char c = 0;
    in.get(c);
    return in ? std::string(1, c) : std::string();
  }
  void write_flag(const char* name, const char* text) {
    std::ofstream out(dir_.file(name), std::ios::binary);
    out << text;
  }
  scratch_dir dir_;  // removed after TearDown has left it
  char old_cwd_[4096];
};

double now_ms() { return get_time_seconds() * 1000.0; }

TEST_F(FileLock, SpellingsOfOnePathShareOneEntry) {
  ASSERT_EQ(mkdir("d", 0700), 0);
  file_rwlock* a = acquire_file_read_lock("d/x.lck");
  file_rwlock* b = acquire_file_read_lock("d\\x.lck");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(references(a), 2u);
  EXPECT_EQ(a->holders, 2);
  EXPECT_EQ(a->state, FILE_LOCK_SHARED);
  EXPECT_STREQ(a->path->buf, (dir_.path + "/d/x.lck").c_str());
  // By name this resolves step by step: d is entered, "." changes nothing, ".." leaves d, d is
  // entered again and the doubled slash counts once, which gives d/x.lck.
  file_rwlock* c = acquire_file_read_lock((dir_.path + "/d/./../d//x.lck").c_str());
  EXPECT_EQ(c, a);
  EXPECT_EQ(references(a), 3u);
  uint64_t id = a->id;
  EXPECT_EQ(table_value("d/x.lck"), id + 1);

  // Another open file description may share the lock but not take it alone.
  int other = open("d/x.lck", O_RDWR | O_CLOEXEC);
  EXPECT_EQ(lock_file_fd(other, LOCK_FILE_EXCLUSIVE | LOCK_FILE_NO_WAIT), -1);
  // Two of the three read holds go. The process keeps its shared lock on the file until its last
  // reader leaves, so the outside exclusive attempt must fail again.
  release_file_read_lock(a);
  release_file_read_lock(b);
  EXPECT_EQ(c->holders, 1);
  EXPECT_EQ(c->state, FILE_LOCK_SHARED);
  EXPECT_EQ(lock_file_fd(other, LOCK_FILE_EXCLUSIVE | LOCK_FILE_NO_WAIT), -1);
  release_file_read_lock(c);  // the last: the entry closes
  EXPECT_EQ(table_value("d/x.lck"), 0u);
  EXPECT_EQ(lock_file_fd(other, LOCK_FILE_EXCLUSIVE | LOCK_FILE_NO_WAIT), 0);
  unlock_file_fd(other);
  close(other);

  // The freed id goes to the next new entry.
  file_rwlock* y = acquire_file_write_lock("y.lck");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->id, id);
  EXPECT_EQ(y->state, FILE_LOCK_EXCLUSIVE);
  // The writer still holds the lock here, yet the flag is back to '0': it marks a writer that is
  // trying, not one that has succeeded.
  EXPECT_EQ(flag_of("y.lck"), "0");
  release_file_write_lock(y);
}

TEST_F(FileLock, AStaleWriterFlagIsClearedOnlyAtFirstUse) {
  write_flag("s.lck", "1");
  double t0 = now_ms();
  file_rwlock* e = acquire_file_read_lock("s.lck");
  ASSERT_NE(e, nullptr);
  EXPECT_LT(now_ms() - t0, wait_bound_ms(0));
  EXPECT_EQ(flag_of("s.lck"), "0");
  release_file_read_lock(e);

  // Known to this process now: a later entry does not look at the flag.
  write_flag("s.lck", "1");
  e = acquire_file_read_lock("s.lck");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(flag_of("s.lck"), "1");
  release_file_read_lock(e);
}

TEST_F(FileLock, AWriterExcludesTheProcessReadersAndWriters) {
  struct shared {
    std::atomic<int> held{0}, release{0};
  } sh;
  pthread_t* w = start_thread(
      [](void* p) -> void* {
        shared* sh = (shared*)p;
        file_rwlock* e = acquire_file_write_lock("w.lck");
        // Set only after the lock call returns, so the main thread's attempts below start while
        // the writer holds the lock.
        sh->held = 1;
        while (!sh->release) sched_yield();
        release_file_write_lock(e);
        return nullptr;
      },
      &sh);
  while (!sh.held) sched_yield();
  double t0 = now_ms();
  EXPECT_EQ(acquire_file_read_lock_timed("w.lck", 30), nullptr);
  EXPECT_GE(now_ms() - t0, 29);
  EXPECT_EQ(acquire_file_write_lock_timed("w.lck", 0), nullptr);
  file_rwlock* e = entry_of("w.lck");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(references(e), 1u);  // the failed attempts gave theirs back
  EXPECT_EQ(e->state, FILE_LOCK_EXCLUSIVE);
  EXPECT_EQ(e->holders, 0);
  EXPECT_EQ(flag_of("w.lck"), "0");
  sh.release = 1;
  join_and_free(w);
  EXPECT_EQ(table_value("w.lck"), 0u);
  file_rwlock* r = acquire_file_read_lock_timed("w.lck", 1000);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->state, FILE_LOCK_SHARED);
  release_file_read_lock(r);
}

// A wait of 0 still tries once: a free lock is taken even when opening its
// file took longer than the wait.
TEST_F(FileLock, AZeroWaitTakesAFreeLock) {
  // Each release drops the last reference and closes the entry, so every acquisition here opens
  // the lock file anew.
  for (int round = 0; round < 20; round++) {
    file_rwlock* w = acquire_file_write_lock_timed("z.lck", 0);
    ASSERT_NE(w, nullptr) << round;
    release_file_write_lock(w);
    file_rwlock* r = acquire_file_read_lock_timed("z.lck", 0);
    ASSERT_NE(r, nullptr) << round;
    release_file_read_lock(r);
  }
}

// The counters a and b are plain integers, so only the lock protects them. A writer yields between
// its two increments, when a is one ahead of b; a reader let in at that moment would count a torn
// pair.
TEST_F(FileLock, ThreadsTakingReadAndWriteLocksNeverOverlap) {
  struct shared {
    int64_t a = 0, b = 0;
    std::atomic<int> torn{0};
  } sh;
  auto body = [](void* p) -> void* {
    shared* sh = (shared*)p;
    for (int i = 0; i < 300; i++) {
      // Of 300 rounds 100 write (i = 0, 3, 6 and so on), which over four threads gives the 400
      // expected below. The rest read, untimed for odd i and timed for even i.
      if (i % 3 == 0) {
        file_rwlock* e = acquire_file_write_lock("m.lck");
        sh->a++;
        sched_yield();
        sh->b++;
        release_file_write_lock(e);
      } else {
        file_rwlock* e = i % 2 ? acquire_file_read_lock("m.lck") : acquire_file_read_lock_timed("m.lck", 60000);
        if (sh->a != sh->b) sh->torn++;
        release_file_read_lock(e);
      }
    }
    return nullptr;
  };
  run_threads(4, body, &sh);
  EXPECT_EQ(sh.a, 400);
  EXPECT_EQ(sh.b, 400);
  EXPECT_EQ(sh.torn.load(), 0);
  EXPECT_EQ(table_value("m.lck"), 0u);
}

// The pipes fix the order: the parent takes the write lock and sends a byte, the child's timed
// read gives up and answers, the parent releases and sends a second byte, and the child's next
// read succeeds.
TEST_F(FileLock, AnotherProcessesWriterMakesATimedReadGiveUp) {
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  // Fork before this process opens the lock file: a descriptor inherited
  // through fork would share the parent's lock.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child collects failures as bits of its exit code, since a gtest expectation failing here
  // would not reach the parent. It leaves through _exit, which skips TearDown and the destructor
  // that removes the shared directory.
  if (child == 0) {
    char c;
    if (read(go[0], &c, 1) != 1) _exit(10);
    double t0 = now_ms();
    file_rwlock* e = acquire_file_read_lock_timed("p.lck", 50);
    double spent = now_ms() - t0;
    int code = 0;
    if (e) code |= 1;
    if (spent < 50) code |= 2;
    if (table_value("p.lck") != 0) code |= 4;  // the entry was made, then closed again
    // The abandoned entry's id must be back on the free list, alone there because this process has
    // made no other entry.
    if (file_rwlock_manager_instance->free_count != 1) code |= 8;
    // Once the writer is gone the same process gets in.
    if (write(done[1], "x", 1) != 1) code |= 16;
    if (read(go[0], &c, 1) != 1) code |= 16;
    e = acquire_file_read_lock_timed("p.lck", 60000);
    if (!e) code |= 32;
    else release_file_read_lock(e);
    _exit(code);
  }
  file_rwlock* w = acquire_file_write_lock("p.lck");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  char c;
  ASSERT_EQ(read(done[0], &c, 1), 1);
  release_file_write_lock(w);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
}

TEST_F(FileLock, UnopenableLockFilesGiveNullAndChangeNothing) {
  const char* path = "missing/dir/x.lck";
  EXPECT_EQ(acquire_file_read_lock(path), nullptr);
  EXPECT_EQ(acquire_file_write_lock(path), nullptr);
  EXPECT_EQ(acquire_file_read_lock_timed(path, 10), nullptr);
  EXPECT_EQ(acquire_file_write_lock_timed(path, 10), nullptr);
  // A failed opening uses up no id, and the path stays absent from the table (100000000) instead
  // of being marked closed (0).
  EXPECT_EQ(file_rwlock_manager_instance->next_id, 0u);
  EXPECT_EQ(table_value("missing/dir/x.lck"), 100000000u);
}

TEST_F(FileLock, AFlagThatCannotBeWrittenIsReported) {
  write_flag("r.lck", "0");
  // A read-only descriptor makes writing the flag fail, while the file stays readable for the last
  // check.
  int fd = open("r.lck", O_RDONLY | O_CLOEXEC);
  capture_errors errors;
  set_pending_writer_flag_file_rwlock(fd, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "failed to set pending-writer flag at fd " + std::to_string(fd) + " flag to 1");
  close(fd);
  EXPECT_EQ(flag_of("r.lck"), "0");
}

}  // namespace
