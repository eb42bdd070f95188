/*
 * Runs loggers against files in a scratch directory and compares the bytes that arrive there. The
 * prefix test calls the default sink directly with fixed texts, so its lines are predictable; the
 * others go through log_message_logger, which adds the real time. As the logger does not flush its
 * lines, a test flushes, reopens or frees it before reading the file back. The last test needs no
 * logger and watches the standard streams instead.
 */
#include "base/logger/logger.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "threads/thread/thread.h"
#include "scratch_dir.h"
#include "threads.h"

namespace {

// Collects what a sink receives.
struct record {
  int32_t level;
  std::string time, module, message;
};
// The push copies the texts into std::string, which is needed because the logger releases its own
// strings once the sink returns.
void collect(int32_t level, const char* time_text, const char* module, const char* message, void* data) {
  ((std::vector<record>*)data)->push_back({level, time_text, module, message});
}

TEST(Logger, DefaultLineAndPrefixDirectives) {
  scratch_dir dir;
  logger* lg = new_logger();
  ASSERT_EQ(open_file_logger(lg, dir.file("a.log").c_str(), 1), 1);
  struct row {
    // Null keeps the prefix that is in force, so the row for the default prefix has to come first,
    // before another row replaces it.
    const char* prefix;
    int32_t level;
    const char* want;
  } rows[] = {
      {nullptr, 4, "[TIME][ERROR][mod]msg 7"},  // the default prefix
      {"%%l %q", 1, "%l %q"},
      {"%l|%l", 9, "UNKNOWN|UNKNOWN"},  // levels outside 0-5 are named so by the sink
      {"<%s>%", 2, "<msg 7>"},                  // a trailing '%' produces nothing
      {"%m%m\n", 0, "modmod\n"},
      {"", 3, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.prefix ? r.prefix : "(default)");
    if (r.prefix) set_prefix_logger(lg, r.prefix);
    // The rows share one file; what a row wrote is the text beyond the length noted here.
    std::string before = file_text(dir.file("a.log"));
    write_line_logger(r.level, "TIME", "mod", "msg 7", lg);
    fflush(lg->file);
    std::string line = file_text(dir.file("a.log")).substr(before.size());
    EXPECT_EQ(line, r.want);
  }
  write_line_logger(4, "TIME", "mod", "msg", nullptr);  // no logger: nothing
  free_logger(lg);
}

TEST(Logger, MessagesReachTheirLevelsSinkWithTheTime) {
  scratch_dir dir;
  logger* lg = new_logger();
  std::string path = dir.file("b.log");
  // Nothing at all before a file is open, even at level 5.
  log_message_logger(lg, 5, "m", "lost %d", 1);
  ASSERT_EQ(open_file_logger(lg, path.c_str(), 1), 1);
  for (int32_t level = 0; level < 5; level++) log_message_logger(lg, level, "m", "quiet %d", level);
  log_message_logger(lg, 6, "m", "out of range");
  log_message_logger(lg, -1, "m", "out of range");
  log_message_logger(nullptr, 5, "m", "no logger");
  // The argument "%s" must come out unchanged: the finished message is appended as plain text, not
  // used as a format a second time.
  log_message_logger(lg, 5, "core", "value=%d text=%s", 42, "%s");
  fflush(lg->file);
  std::string text = file_text(path);
  // The file begins with the level 5 line and, as checked below, ends with it, so none of the
  // messages logged before it left a trace.
  ASSERT_EQ(text.rfind("[", 0), 0u) << text;
  size_t close = text.find("][FATAL][core]value=42 text=%s");
  ASSERT_NE(close, std::string::npos) << text;
  EXPECT_EQ(close + strlen("][FATAL][core]value=42 text=%s"), text.size());  // no line end
  // close is the offset of the bracket after the time, so a value above 10 means at least ten
  // bytes of time text after the opening one.
  EXPECT_GT(close, 10u);  // some "%c" text between the first brackets

  std::vector<record> got;
  set_sink_logger(lg, 2, collect, &got);
  set_sink_logger(lg, 7, collect, &got);  // ignored
  void* data = nullptr;
  EXPECT_EQ(get_sink_logger(&data, lg, 2), collect);
  EXPECT_EQ(data, &got);
  EXPECT_EQ(get_sink_logger(&data, lg, 5), write_line_logger);
  EXPECT_EQ(data, lg);
  EXPECT_EQ(get_sink_logger(&data, lg, 0), nullptr);
  log_message_logger(lg, 2, "net", "%s:%d", "host", 80);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].level, 2);
  EXPECT_EQ(got[0].module, "net");
  EXPECT_EQ(got[0].message, "host:80");
  EXPECT_FALSE(got[0].time.empty());
  // A null sink silences the level again, so the next message must leave the count at 1.
  set_sink_logger(lg, 2, nullptr, nullptr);
  log_message_logger(lg, 2, "net", "gone");
  EXPECT_EQ(got.size(), 1u);
  free_logger(lg);
}

TEST(Logger, TruncateOrAppend) {
  scratch_dir dir;
  std::string path = dir.file("c.log");
  logger* lg = new_logger();
  set_prefix_logger(lg, "%s\n");
  ASSERT_EQ(open_file_logger(lg, path.c_str(), 0), 1);  // appending creates the file
  log_message_logger(lg, 5, "m", "one");
  ASSERT_EQ(open_file_logger(lg, path.c_str(), 0), 1);  // closes (flushes) the first
  log_message_logger(lg, 5, "m", "two");
  // The directory "none" does not exist, so this open fails, but only after the previous file was
  // closed. That close flushes "two", which lets the file be read below without a flush.
  ASSERT_EQ(open_file_logger(lg, (dir.path + "/none/x.log").c_str(), 1), 0);
  EXPECT_EQ(lg->file, nullptr);
  log_message_logger(lg, 5, "m", "dropped");
  EXPECT_EQ(file_text(path), "one\ntwo\n");
  ASSERT_EQ(open_file_logger(lg, path.c_str(), 1), 1);
  log_message_logger(lg, 5, "m", "three");
  // Freeing closes the file, which brings "three" to the disk before it is read.
  free_logger(lg);
  EXPECT_EQ(file_text(path), "three\n");
}

TEST(Logger, ConcurrentLinesStayWhole) {
  scratch_dir dir;
  std::string path = dir.file("d.log");
  logger* lg = new_logger();
  set_prefix_logger(lg, "[%l][%m]%s\n");
  // Level 5 has this sink from the start; with 0 to 4 added, all six levels write to the same file
  // under one guard.
  for (int32_t level = 0; level < 5; level++) set_sink_logger(lg, level, write_line_logger, lg);
  ASSERT_EQ(open_file_logger(lg, path.c_str(), 1), 1);
  // Each thread gets a pointer to its own element, so the array must last until the threads are
  // joined.
  struct job {
    logger* lg;
    int id;
  } jobs[8];
  pthread_t* th[8];
  for (int i = 0; i < 8; i++) {
    jobs[i] = {lg, i};
    th[i] = start_thread(
        [](void* p) -> void* {
          job* j = (job*)p;
          char module[8];
          snprintf(module, sizeof module, "t%d", j->id);
          for (int n = 0; n < 10000; n++)
            log_message_logger(j->lg, n % 6, module, "line %d of thread %d, padded to be long enough", n, j->id);
          return nullptr;
        },
        &jobs[i]);
  }
  for (auto* t : th) join_and_free(t);
  // Comes after the joins, as no thread may still be logging, and before the reading, as it
  // flushes the file.
  free_logger(lg);
  std::ifstream in(path);
  std::string line;
  std::map<int, int> next;  // per thread: the next line number expected
  int lines = 0;
  static const char* names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
  while (std::getline(in, line)) {
    int id = -1, n = -1, id2 = -2;
    char level[8] = {0};
    // The level takes at most seven letters, which fits the eight bytes with the closing zero. The
    // thread number is read twice, from the module and from the message, so a line mixed from two
    // threads shows as id differing from id2.
    int matched = sscanf(line.c_str(), "[%7[A-Z]][t%d]line %d of thread %d,", level, &id, &n, &id2);
    ASSERT_EQ(matched, 4) << line;
    ASSERT_EQ(id, id2) << line;
    ASSERT_EQ(n, next[id]) << line;  // each thread's lines in order, none lost or torn
    ASSERT_STREQ(level, names[n % 6]);
    // The message ends in "enough", so a line that lost its tail fails here.
    ASSERT_EQ(line.substr(line.size() - 6), "enough");
    next[id]++;
    lines++;
  }
  // 8 threads times 10000 lines each.
  EXPECT_EQ(lines, 80000);
}

TEST(Logger, TraceWritersDoNothingWhileUnset) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  trace_message("x");
  trace_printf("%d", 1);
  trace_line("y");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
