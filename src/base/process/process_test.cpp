/*
 * Starts real programs such as cat, printf, sh and true and checks what comes back through their
 * pipes. The usual order is to start the child, write and close its input, read its output to the
 * end, close that stream and then wait for the exit status. Closing the input before reading
 * matters, because cat ends only at the end of its input. Other tests cover failed starts, writing
 * to a child that is gone, starts from several threads, and the splitting of command lines on its
 * own.
 */
#include "base/process/process.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using popen_fn = int32_t (*)(FILE**, FILE**, FILE**, char**);
using popen_string_fn = int32_t (*)(FILE**, FILE**, FILE**, const char*);

// Gives the exit status, -1 when waiting failed, or -2 when the child did not exit normally, for
// example through a signal. Waiting also removes the finished child from the process table, which
// qbpopen leaves to its caller.
int wait_exit(int32_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Output of a child started with only its output piped; "" when it did not start.
std::string output_of(char** argv) {
  FILE* out = nullptr;
  int32_t pid = slot_fn<popen_fn>(1194)(nullptr, &out, nullptr, argv);
  if (!out) return "(no stream)";
  std::string s = read_rest(out);
  fclose(out);
  // A pid of 0 must not reach waitpid, which would take it to mean any child of the process group.
  if (pid) wait_exit(pid);
  return pid ? s : "(not started)";
}

TEST(Process, CatEchoesItsInputThroughTheEntryTable) {
  FILE *in = nullptr, *out = nullptr;
  char cat[] = "cat";
  char* argv[] = {cat, nullptr};
  int32_t pid = slot_fn<popen_fn>(1194)(&in, &out, nullptr, argv);
  ASSERT_GT(pid, 0);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  fputs("hello\n", in);
  // This flushes "hello" to the child and ends its input; without it the read below would wait
  // forever.
  fclose(in);
  EXPECT_EQ(read_rest(out), "hello\n");
  fclose(out);
  EXPECT_EQ(wait_exit(pid), 0);
}

TEST(Process, ArgumentsArriveByteForByte) {
  char p[] = "printf", f[] = "%s|", a[] = "say \"hi there\"", b[] = "back\\slash\\\"q", e[] = "", t[] = "\ttab";
  char* argv[] = {p, f, a, e, b, t, nullptr};
  // The empty argument is left out.
  EXPECT_EQ(output_of(argv), "say \"hi there\"|back\\slash\\\"q|\ttab|");

  FILE* out = nullptr;
  // No shell is involved, so the '|' in the format is plain text and not a pipeline.
  int32_t pid = slot_fn<popen_string_fn>(1195)(nullptr, &out, nullptr, "printf %s| word \"two words\" other");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(read_rest(out), "word|two words|other|");
  fclose(out);
  wait_exit(pid);
}

TEST(Process, ListAndStringListForms) {
  FILE* out = nullptr;
  auto list_fn = slot_fn<int32_t (*)(FILE**, FILE**, FILE**, ...)>(1193);
  // The cast makes sure that a null of pointer size goes through the variable arguments, where no
  // parameter type would convert it.
  int32_t pid = list_fn(nullptr, &out, nullptr, "printf", "%s-", "a", "b c", (const char*)nullptr);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(read_rest(out), "a-b c-");
  fclose(out);
  wait_exit(pid);

  d_strings* list = new_d_strings(4);
  for (const char* s : {"printf", "%s+", "x", "y"}) append_d_strings(list, s);
  auto dstrings_fn = slot_fn<int32_t (*)(FILE**, FILE**, FILE**, d_strings*)>(1196);
  pid = dstrings_fn(nullptr, &out, nullptr, list);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(read_rest(out), "x+y+");
  fclose(out);
  wait_exit(pid);
  free_d_strings(list, list->owner);
}

TEST(Process, StandardErrorHasItsOwnPipe) {
  FILE *out = nullptr, *err = nullptr;
  // The quoted part reaches sh as one argument, so the ';' and the redirection are handled by that
  // shell.
  int32_t pid = qbpopen_string(nullptr, &out, &err, "sh -c \"echo out; echo err >&2\"");
  ASSERT_GT(pid, 0);
  // Reading one stream to its end before the other works because the texts are short; a child that
  // filled the error pipe meanwhile would block, and so would this read.
  EXPECT_EQ(read_rest(out), "out\n");
  EXPECT_EQ(read_rest(err), "err\n");
  fclose(out);
  fclose(err);
  EXPECT_EQ(wait_exit(pid), 0);
}

TEST(Process, MissingProgramsAndEmptyVectors) {
  capture_errors errors;
  FILE *in = nullptr, *out = nullptr;
  char* empty[] = {nullptr};
  EXPECT_EQ(qbpopen(&in, &out, nullptr, empty), 0);
  EXPECT_EQ(qbpopen(&in, &out, nullptr, nullptr), 0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>(0, "Didn't pass any filename to execute")));
  // The vector is rejected before the places are touched, so in keeps the null it started with.
  EXPECT_EQ(in, nullptr);

  errors.clear();
  EXPECT_EQ(qbpopen_d_strings(&in, &out, nullptr, nullptr), 0);
  EXPECT_EQ(qbpopen_string(&in, &out, nullptr, nullptr), 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(qbpopen_string(nullptr, nullptr, nullptr, " \t\r\n"), 0);
  EXPECT_EQ(errors.size(), 1u);  // a blank line is an empty vector

  errors.clear();
  char missing[] = "rvqb-no-such-program-here";
  char* argv[] = {missing, nullptr};
  EXPECT_EQ(qbpopen(&in, &out, nullptr, argv), 0);
  // A program that cannot be found gives 0 without a report, unlike an empty vector.
  EXPECT_TRUE(errors.empty());
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  // The child's ends are closed even after a failed start, so the read meets the end of the stream
  // at once instead of waiting.
  EXPECT_EQ(read_rest(out), "");
  fclose(in);
  fclose(out);
}

TEST(Process, WritingToAnExitedChildFailsWithoutSignal) {
  FILE* in = nullptr;
  char prog[] = "true";
  char* argv[] = {prog, nullptr};
  int32_t pid = qbpopen(&in, nullptr, nullptr, argv);
  ASSERT_GT(pid, 0);
  // Waiting first guarantees that the reading end is gone before the first write.
  EXPECT_EQ(wait_exit(pid), 0);
  // Written in pieces no larger than the stream's buffer: the C library's
  // path for one large block that fails to write can read past the caller's
  // buffer.
  std::vector<char> piece(1024, 'x');
  size_t written = 0;
  // The 1024 pieces add up to 1048576 bytes, far more than the stream buffers, so the error can
  // already show in a short fwrite and not only in the flush.
  for (int i = 0; i < 1024; i++) written += fwrite(piece.data(), 1, piece.size(), in);
  int flushed = fflush(in);
  EXPECT_TRUE(written < 1024 * piece.size() || flushed != 0);
  EXPECT_TRUE(ferror(in));
  sigset_t pending;
  sigpending(&pending);
  // That the test still runs shows the signal was not delivered; this shows that none was left
  // waiting either.
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  fclose(in);
}

// A second child must not hold the first child's input open: the first still sees
// the end of its input when the engine closes it.
TEST(Process, PipeEndsAreNotInheritedByOtherChildren) {
  FILE *in1 = nullptr, *out1 = nullptr, *in2 = nullptr, *out2 = nullptr;
  char cat[] = "cat";
  char* argv[] = {cat, nullptr};
  int32_t pid1 = qbpopen(&in1, &out1, nullptr, argv);
  int32_t pid2 = qbpopen(&in2, &out2, nullptr, argv);
  ASSERT_GT(pid1, 0);
  ASSERT_GT(pid2, 0);
  fputs("one", in1);
  fclose(in1);
  // If the second cat held a copy of in1's pipe end, the first would never finish, so a failure
  // here shows as a hang and not as a wrong text.
  EXPECT_EQ(read_rest(out1), "one");
  fclose(out1);
  EXPECT_EQ(wait_exit(pid1), 0);
  fclose(in2);
  EXPECT_EQ(read_rest(out2), "");
  fclose(out2);
  EXPECT_EQ(wait_exit(pid2), 0);
}

// The engine's own standard streams are never swapped, so threads may start
// children at the same time and each reads only its own child's output.
TEST(Process, ThreadsStartChildrenAtOnce) {
  constexpr int kThreads = 4, kRounds = 10;
  // Sized before the threads start and never resized while they run; each thread changes only its
  // own element, so no lock is needed.
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([t, &results] {
      for (int r = 0; r < kRounds; r++) {
        // Each word is unique, such as t2r7, so output that reached the wrong thread would be
        // noticed.
        std::string word = "t" + std::to_string(t) + "r" + std::to_string(r);
        FILE *in = nullptr, *out = nullptr;
        char cat[] = "cat";
        char* argv[] = {cat, nullptr};
        int32_t pid = qbpopen(&in, &out, nullptr, argv);
        if (pid <= 0 || !in || !out) {
          // A failed start is noted in the thread's result, which then differs from the expected
          // text compared after the join.
          results[t] += "(failed)";
          continue;
        }
        fputs(word.c_str(), in);
        fclose(in);
        results[t] += read_rest(out) + ",";
        fclose(out);
        wait_exit(pid);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; t++) {
    std::string expected;
    for (int r = 0; r < kRounds; r++) expected += "t" + std::to_string(t) + "r" + std::to_string(r) + ",";
    EXPECT_EQ(results[t], expected);
  }
}

TEST(Process, SplittingCommandLines) {
  // In these rows a blank after a backslash joins a and b into one argument, an escaped quote
  // inside a word is plain text, a missing closing quote lets the argument run to the end of the
  // line, and "" gives an empty argument. Such an argument stays in the vector here; it is left
  // out only when a child is started.
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"word \"two words\" other", {"word", "two words", "other"}},
      {"  a\tb\r\nc  ", {"a", "b", "c"}},
      {"\"\" x", {"", "x"}},
      {"\"a\\\"b\" c", {"a\"b", "c"}},
      {"\"open ended", {"open ended"}},
      {"\\lead a\\ b", {"\\lead", "a b"}},
      {"x\\\"y", {"x\"y"}},
      {"a\"b\"", {"a\"b\""}},
      {"tail\\", {"tail\\"}},
      {"\"q\"r", {"q", "r"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    char** v = split_command_line(c.line);
    ASSERT_NE(v, nullptr);
    std::vector<std::string> got;
    // The texts are copied into got because free_mem releases them together with the vector.
    for (char** p = v; *p; p++) got.push_back(*p);
    EXPECT_EQ(got, c.args) << c.line;
    free_mem(v);
  }
}

}  // namespace
