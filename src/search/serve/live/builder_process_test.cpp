// Builder commands across processes: the lock directory, a union whose writes
// fail, and the clean-up of DEL_INDEX.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "search/serve/live/builder_command.h"
#include "search/serve/live/builder_exec.h"
#include "search/index/core/index_lock.h"
#include "search/serve/live/live_fixture.h"
#include "search/index/builder/work_files.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_patch.h"
#include "search/index/builder/qix_builder.h"
#include "entry_fixture.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "threads.h"

namespace {

using live_fixture::command;
using docs = std::vector<std::pair<std::string, std::string>>;

// Goes through execute_builder_command_qix with standard output captured, so whatever the command
// prints stays out of the test log. The command is built and freed here, and s may be null, as the
// BUILDER_STOP call below shows.
int32_t run(qix_builder* s, uint32_t type, const std::string& prefix, const docs& d = {}) {
  builder_command_qix* k = command(type, prefix, d);
  testing::internal::CaptureStdout();
  int32_t r = execute_builder_command_qix(k, s, nullptr);
  testing::internal::GetCapturedStdout();
  free_builder_command_qix(k);
  return r;
}

// Sorted, so comparisons do not depend on the order of documents in the index. An index that does
// not load gives an empty list, because the loop tests x first.
std::vector<std::string> urls_of(const std::string& prefix) {
  loader_qix* l = new_loader_qix();
  set_prefix_loader_qix(l, prefix.c_str());
  qix* x = load_single_from_loader_qix(l, nullptr, nullptr);
  free_loader_qix(l, 0);
  std::vector<std::string> out;
  for (uint32_t d = 0; x && d < x->docs->doc_count; d++) out.push_back(x->docs->url_text + x->docs->url_offsets[d]);
  rm_qix(x, 0);
  std::sort(out.begin(), out.end());
  return out;
}

// access follows symbolic links, so a link whose target is gone counts as absent.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Two children each take the lock directory three times and send the start and end of every hold
// through a pipe. The parent sorts the six spans and checks that neighbours do not overlap.
TEST(LiveIndexLocks, CommandsOnOnePrefixNeverOverlap) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* s = live_fixture::settings(dir);
  std::string prefix = dir.file("ix/p");
  // The children make the lock directory inside ix before any command runs, and locking fails when
  // the parent directory is missing.
  mkdir(dir.file("ix").c_str(), 0700);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < 2; c++) {
    children.push_back(live_fixture::start_child([&] {
      for (int i = 0; i < 3; i++) {
        if (lock_index_dir_qix((prefix + ".lockdir").c_str()) != 0) return 1;
        double stamps[2];
        // Stamped after the lock is taken and, below, before it is released, so a span covers held
        // time. Including the wait would make correct runs look overlapped.
        stamps[0] = now_ms();
        builder_command_qix* k =
            command(BUILDER_ADD_DOCS, prefix, {{"c" + std::to_string(c) + "-" + std::to_string(i), "word"}});
        // Called directly because this process already holds the lock; the next test shows
        // execute_builder_command_qix waiting while that directory exists.
        int32_t r = add_docs_builder_qix(k, s, nullptr);
        free_builder_command_qix(k);
        stamps[1] = now_ms();
        if (unlock_index_dir_qix((prefix + ".lockdir").c_str()) != 0 || r != 1) return 2;
        // A pair is 16 bytes, far below PIPE_BUF, so the write is atomic and the two children's
        // pairs cannot mix.
        if (write(fds[1], stamps, sizeof stamps) != (ssize_t)sizeof stamps) return 3;
      }
      return 0;
    }));
  }
  // The read loop below ends at end of file, which comes once no process holds the write end, this
  // one included.
  close(fds[1]);
  // Waiting before reading cannot block the children: six pairs are 96 bytes and fit in the pipe's
  // buffer.
  for (pid_t pid : children) EXPECT_EQ(live_fixture::wait_child(pid), 0);
  std::vector<std::pair<double, double>> spans;
  double stamps[2];
  while (read(fds[0], stamps, sizeof stamps) == (ssize_t)sizeof stamps) spans.emplace_back(stamps[0], stamps[1]);
  close(fds[0]);
  ASSERT_EQ(spans.size(), 6u);
  std::sort(spans.begin(), spans.end());
  // With spans sorted by start, checking neighbours is enough: if each ends by the time the next
  // starts, no two overlap.
  for (size_t i = 1; i < spans.size(); i++) EXPECT_LE(spans[i - 1].second, spans[i].first) << i;
  // Every command's documents made it.
  ASSERT_EQ(run(s, BUILDER_UNION, prefix), 1);
  EXPECT_EQ(urls_of(prefix), (std::vector<std::string>{"c0-0", "c0-1", "c0-2", "c1-0", "c1-1", "c1-2"}));
  free_qix_builder(s, 0);
}

TEST(LiveIndexLocks, AWaitingCommandSleepsAndAMissingParentFailsAtOnce) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("p");
  std::string lockdir = prefix + ".lockdir";
  // Taken before the fork, so the child's command is certain to find the directory held.
  ASSERT_EQ(lock_index_dir_qix(lockdir.c_str()), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child's byte on this pipe says its clock is running. Without it a slow start would eat
  // into the wait being measured.
  int started[2];
  ASSERT_EQ(pipe(started), 0);
  pid_t pid = live_fixture::start_child([&] {
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    double start = now_ms();
    // The parent holds the directory from this point on for at least its pause.
    if (write(started[1], "s", 1) != 1) return 3;
    builder_command_qix* k = command(BUILDER_STOP, prefix);
    int32_t r = execute_builder_command_qix(k, nullptr, nullptr);
    free_builder_command_qix(k);
    double wall = now_ms() - start;
    getrusage(RUSAGE_SELF, &after);
    // User plus system time in milliseconds. A negative microsecond difference is evened out by
    // the seconds: from 0.9 s to 1.1 s gives 1000 - 800 = 200.
    double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1e3 +
                 (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e3 +
                 (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1e3 +
                 (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e3;
    double out[2] = {wall, cpu};
    if (write(fds[1], out, sizeof out) != (ssize_t)sizeof out) return 3;
    // -1 is what the stop command returns once it has run; failing to get the lock gives 0, as
    // checked at the end of this test.
    return r == -1 ? 0 : 1;
  });
  close(fds[1]);
  close(started[1]);
  char mark = 0;
  // Blocks until the child has started. Since the parent closed its own write end, a child that
  // dies early gives 0 here instead of a hang.
  EXPECT_EQ(read(started[0], &mark, 1), 1);
  close(started[0]);
  // The child waits for the directory the whole time it is held.
  timespec hold = {0, 600 * 1000 * 1000};
  nanosleep(&hold, nullptr);
  EXPECT_TRUE(exists(lockdir));
  ASSERT_EQ(unlock_index_dir_qix(lockdir.c_str()), 0);
  EXPECT_EQ(live_fixture::wait_child(pid), 0);
  double got[2] = {0, 0};
  EXPECT_EQ(read(fds[0], got, sizeof got), (ssize_t)sizeof got);
  close(fds[0]);
  // The hold is 600 ms, so 400 leaves slack. The CPU bound is a tenth of the wall time, about 60
  // ms of 600, which a busy loop would exceed.
  EXPECT_GT(got[0], 400.0);
  EXPECT_LT(got[1], got[0] * 0.1) << "cpu " << got[1] << " ms of " << got[0] << " ms";
  EXPECT_FALSE(exists(lockdir));

  // A lock directory that cannot be made for any reason but another holder.
  EXPECT_EQ(lock_index_dir_qix(dir.file("none/p.lockdir").c_str()), -1);
  // A plain file used as a path component cannot contain a directory, so the lock directory cannot
  // be made there.
  write_file_text(dir.file("file"), "");
  EXPECT_EQ(run(nullptr, BUILDER_STOP, dir.file("file/p")), 0);
  EXPECT_TRUE(errors.empty());
}

// The bytes of every file of the work builder, the patch and the auxiliary index.
std::vector<std::string> sources(const std::string& prefix) {
  std::vector<std::string> out;
  // The order matters: the union test reads entry 0 as .work.bdr and entry 3 as .pch.
  for (const char* s : {".work.bdr", ".work.alph", ".work.0.cnk", ".pch", ".aux.bdr", ".aux.alph", ".aux.0.cnk",
                        ".idx", ".toc", ".alph", ".sidx", ".salph", ".tkzo"})
    out.push_back(file_text(prefix + s));
  return out;
}

TEST(LiveIndexFailures, AUnionWhoseWritesFailKeepsItsSources) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* s = live_fixture::settings(dir);
  std::string prefix = dir.file("ix/p");
  docs first;
  for (int i = 0; i < 200; i++) first.push_back({"m" + std::to_string(i), "main word" + std::to_string(i)});
  ASSERT_EQ(run(s, BUILDER_ADD_DOCS, prefix, first), 1);
  ASSERT_EQ(run(s, BUILDER_ADD_DOCS, prefix, {{"w1", "work one"}, {"w2", "work two"}}), 1);
  // One deletion from each batch, so the final union must drop m3 and w1 and keep 199 + 1
  // documents.
  ASSERT_EQ(run(s, BUILDER_DEL_DOCS, prefix, {{"m3", ""}, {"w1", ""}}), 1);
  std::vector<std::string> before = sources(prefix);
  // Guards the later comparison: two empty texts would also be equal.
  ASSERT_GT(before[0].size(), 0u);
  ASSERT_GT(before[3].size(), 0u);
  pid_t pid = live_fixture::start_child([&] {
    // By default SIGXFSZ ends the process. Ignored, it lets the oversized write fail with EFBIG,
    // so the command itself has to handle the error.
    signal(SIGXFSZ, SIG_IGN);
    // Set in the child because the limit is per process and lowers the hard limit too; the parent
    // still has to write its own union afterwards.
    rlimit lim = {2048, 2048};
    setrlimit(RLIMIT_FSIZE, &lim);
    builder_command_qix* k = command(BUILDER_UNION, prefix);
    int32_t r = execute_builder_command_qix(k, s, nullptr);
    free_builder_command_qix(k);
    return r == 0 ? 0 : 1;
  });
  EXPECT_EQ(live_fixture::wait_child(pid), 0);
  EXPECT_EQ(sources(prefix), before);
  qix_builder* work = load_qix_builder((prefix + ".work.bdr").c_str());
  EXPECT_NE(work, nullptr);
  free_qix_builder(work, 0);
  qix_patch* patch = read_qix_patch((prefix + ".pch").c_str());
  EXPECT_NE(patch, nullptr);
  free_qix_patch(patch, 0);
  EXPECT_FALSE(exists(prefix + ".union.idx"));
  EXPECT_FALSE(exists(prefix + ".lockdir"));

  // The same sources without the limit: the failed attempt must leave them usable for a retry.
  ASSERT_EQ(run(s, BUILDER_UNION, prefix), 1);
  std::vector<std::string> want;
  for (int i = 0; i < 200; i++)
    if (i != 3) want.push_back("m" + std::to_string(i));
  want.push_back("w2");
  // Text order, to match urls_of: "m10" comes before "m2".
  std::sort(want.begin(), want.end());
  EXPECT_EQ(urls_of(prefix), want);
  free_qix_builder(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LiveIndexCleanup, DeleteIndexRemovesOnlyTheDirectoryItNames) {
  capture_errors errors;
  scratch_dir dir;
  qix_builder* s = live_fixture::settings(dir);
  // Stays on for the whole test, so directories that survive further down do so because of their
  // prefix, not because clean-up is off.
  s->cleanup_dirs = 1;
  std::string prefix = dir.file("ix/p");
  ASSERT_EQ(run(s, BUILDER_ADD_DOCS, prefix, {{"A", "alpha"}}), 1);
  write_file_text(dir.file("kept"), "kept");
  mkdir(dir.file("kept_dir").c_str(), 0700);
  write_file_text(dir.file("kept_dir/f"), "f");
  // Links inside the doomed directory must be removed as links; following them would destroy kept
  // or kept_dir/f.
  ASSERT_EQ(symlink(dir.file("kept").c_str(), dir.file("ix/link").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("kept_dir").c_str(), dir.file("ix/dir_link").c_str()), 0);
  ASSERT_EQ(run(s, BUILDER_DEL_INDEX, prefix), 1);
  EXPECT_FALSE(exists(dir.file("ix")));
  EXPECT_EQ(file_text(dir.file("kept")), "kept");
  EXPECT_EQ(file_text(dir.file("kept_dir/f")), "f");

  // Prefixes whose directory part is the root, the current directory, or
  // holds "." or "..": their directories stay.
  char here[4096];
  // The working directory belongs to the whole process, so it is saved here and restored at the
  // end for later tests.
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  mkdir("sub", 0700);
  write_file_text("sub/marker", "");
  // The first three resolve to the scratch directory, which holds kept, and the last to sub, which
  // holds marker; both are checked each round.
  for (const char* p : {"p", "./p", "sub/../p", "sub/./p"}) {
    ASSERT_EQ(run(s, BUILDER_DEL_INDEX, p), 1) << p;
    EXPECT_TRUE(exists("sub/marker")) << p;
    EXPECT_TRUE(exists("kept")) << p;
  }
  // Called directly, without a command; the directory part of "/x" is the root, and /tmp shows
  // whether its contents were touched.
  live_files::remove_prefix_dir("/x");
  EXPECT_TRUE(exists("/tmp"));
  ASSERT_EQ(chdir(here), 0);
  free_qix_builder(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LiveIndexCleanup, ServerLockFilesFollowTheLockDirectory) {
  scratch_dir dir;
  mkdir(dir.file("locks").c_str(), 0700);
  mkdir(dir.file("locks/rel").c_str(), 0700);
  mkdir(dir.file("rel").c_str(), 0700);
  for (const char* f : {"locks/rel/p.qs.lock", "locks/rel/p.bs.lock", "rel/p.qs.lock", "rel/p.bs.lock"})
    write_file_text(dir.file(f), "");
  // A child, because chdir and setenv would otherwise change the state of the whole test process.
  pid_t pid = live_fixture::start_child([&] {
    if (chdir(dir.path.c_str()) != 0) return 1;
    setenv("QB_LOCK_DIR", dir.file("locks").c_str(), 1);
    // A relative prefix fits both trees: locks/rel/p under QB_LOCK_DIR and rel/p under the working
    // directory.
    builder_command_qix* k = command(BUILDER_DEL_INDEX, "rel/p");
    int32_t r = delete_index_builder_qix(k, nullptr, nullptr);
    free_builder_command_qix(k);
    return r == 1 ? 0 : 2;
  });
  EXPECT_EQ(live_fixture::wait_child(pid), 0);
  EXPECT_FALSE(exists(dir.file("locks/rel/p.qs.lock")));
  EXPECT_FALSE(exists(dir.file("locks/rel/p.bs.lock")));
  // The files beside the prefix must remain, which shows that QB_LOCK_DIR replaces that location
  // instead of adding a second one.
  EXPECT_TRUE(exists(dir.file("rel/p.qs.lock")));
  EXPECT_TRUE(exists(dir.file("rel/p.bs.lock")));
}

}  // namespace
