// Test helpers for `rvqb_tool serve` as a real process on loopback: an index
// built from (URL, body, info) documents, the server process started and
// stopped by pid with bounded waits, requests and replies over plain sockets,
// and what the kernel can tell about a server without asking it (its
// listener's queue of connections not yet accepted, its established
// connections, a thread blocked writing a reply).
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <stdio.h>
#include <stdlib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "containers/string_map/string_map.h"
#include "scratch_dir.h"
#include "test_support.h"

extern char** environ;

namespace serve_process {

inline void pause_ms(int ms) {
  timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

inline uint64_t clock_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

// The tool is built beside the library.
inline std::string tool_path() {
  std::string so = RVQB_SO_PATH;
  return so.substr(0, so.rfind('/') + 1) + "rvqb_tool";
}

struct document {
  std::string url, body, info;
};

// Builds an index under prefix from docs (info texts kept whole); 1 when its
// files were written. The builder's progress output is swallowed.
inline int32_t build_index(const std::string& dir, const std::string& prefix, const std::vector<document>& docs) {
  std::string list;
  for (size_t n = 0; n < docs.size(); n++) {
    std::string path = dir + "/doc" + std::to_string(n) + ".xml";
    if (!write_file_text(path, "<d><u>" + docs[n].url + "</u><who>" + docs[n].info + "</who><body>" +
                                   docs[n].body + "</body></d>"))
      return 0;
    list += path + "\n";
  }
  std::string list_path = dir + "/docs.list", fields = dir + "/fields";
  if (!write_file_text(list_path, list) || !write_file_text(fields, "std:body:body\nurl:u\ninfo:who\n")) return 0;
  testing::internal::CaptureStdout();
  int32_t done = builder_fixture::build_and_write(
      {{"-fields", fields}, {"-ext", "xml xml"}, {"-list", list_path}, {"-prefix", prefix}, {"-max_info", "0"}},
      prefix);
  testing::internal::GetCapturedStdout();
  return done;
}

// The index at prefix loaded in this process, or null.
inline qix* load_index(const std::string& prefix) { return builder_fixture::load_index(prefix); }

// The options that serve the index at prefix on a kernel-chosen port, then extra.
inline std::vector<std::string> index_options(const std::string& prefix, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> options = {"-prefix", prefix, "-port", "0"};
  options.insert(options.end(), extra.begin(), extra.end());
  return options;
}

// A `rvqb_tool serve` process with the given options; its warnings go to a
// file (kept across a restart).
struct server_process {
  scratch_dir logs;
  pid_t pid = -1;
  int port = -1;
  int port_pipe = -1;
  std::string err_path = logs.path + "/stderr";
  std::vector<std::string> args;

  // Spawned at once; the constructor waits for the port unless told not to,
  // so that several servers can load side by side.
  explicit server_process(const std::vector<std::string>& options, bool wait = true) {
    args = {tool_path(), "serve"};
    args.insert(args.end(), options.begin(), options.end());
    spawn();
    if (wait) wait_port();
  }
  server_process(const server_process&) = delete;
  void spawn() {
    EXPECT_EQ(access(tool_path().c_str(), X_OK), 0) << tool_path() << " is not built";
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    port = -1;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    port_pipe = out[0];
  }
  // The port the server printed first (waited for once); -1 when none came.
  int wait_port() {
    if (port_pipe < 0) return port;
    // Loading under the sanitizers on a busy machine takes seconds.
    std::string line;
    uint64_t end = clock_ms() + 50000;
    while (pid > 0 && clock_ms() < end && line.find('\n') == std::string::npos) {
      pollfd p = {port_pipe, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c[64];
      ssize_t n = read(port_pipe, c, sizeof c);
      if (n <= 0) break;
      line.append(c, (size_t)n);
    }
    close(port_pipe);
    port_pipe = -1;
    port = line.find('\n') != std::string::npos ? atoi(line.c_str()) : -1;
    return port;
  }
  // sig (SIGTERM by default; SIGKILL when it does not end in 20 s) and reap;
  // the exit status, or -1 when it did not exit by itself.
  int stop(int sig = SIGTERM) {
    if (pid <= 0) return -1;
    kill(pid, SIGCONT);
    kill(pid, sig);
    int status = 0;
    for (int i = 0; i < 400; i++) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      pause_ms(50);
    }
    kill_now();
    return -1;
  }
  // SIGKILL and reap.
  void kill_now() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }
  // Started again on the port it had (its pid and port are new until then).
  void restart_on_same_port() {
    for (size_t i = 0; i + 1 < args.size(); i++)
      if (args[i] == "-port") args[i + 1] = std::to_string(port);
    spawn();
    wait_port();
  }
  ~server_process() {
    stop();
    if (port_pipe >= 0) close(port_pipe);
  }
  // Open descriptors of the process.
  int fd_count() const {
    int n = 0;
    if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  }
  // Waits (bounded) until the descriptor count is back at want.
  bool fds_back_to(int want) const {
    for (int i = 0; i < 400; i++) {
      if (fd_count() == want) return true;
      pause_ms(25);
    }
    return false;
  }
  // Waits (bounded) until the process holds no more than want descriptors:
  // a count taken while the server was still settling after start-up can be
  // above its idle count, so only growth past it is a leak.
  bool fds_at_most(int want) const {
    for (int i = 0; i < 400; i++) {
      if (fd_count() <= want) return true;
      pause_ms(25);
    }
    return false;
  }
  // Waits (bounded) until the warnings hold text.
  bool warned(const std::string& text) const {
    for (int i = 0; i < 400; i++) {
      if (file_text(err_path).find(text) != std::string::npos) return true;
      pause_ms(25);
    }
    return false;
  }
  // True when one of the process's threads is inside a send: a reply not yet
  // wholly handed to the kernel.
  bool sending() const {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string call = file_text(tasks + "/" + e->d_name + "/syscall");
      if (atol(call.c_str()) == SYS_sendto || atol(call.c_str()) == SYS_sendmsg) found = true;
    }
    closedir(d);
    return found;
  }
};

// ---- requests and replies over plain sockets

// A connection to address:port, or -1.
inline int connect_to(const char* address, int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, address, &a.sin_addr);
  if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}
inline int connect_to(int port) { return connect_to("127.0.0.1", port); }

inline bool send_text(int s, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r <= 0) return false;
    done += (size_t)r;
  }
  return true;
}

// True when got ends with a reply's closing "OK" line.
inline bool ends_with_ok(const std::string& got) {
  return got.size() >= 3 && got.compare(got.size() - 3, 3, "OK\n") == 0 &&
         (got.size() == 3 || got[got.size() - 4] == '\n');
}

// What arrives until the reply's closing "OK" line, the peer closes or wait_ms passes.
inline std::string read_reply(int s, int wait_ms = 20000) {
  std::string got;
  uint64_t end = clock_ms() + (uint64_t)wait_ms;
  char buf[4096];
  while (clock_ms() < end && !ends_with_ok(got)) {
    pollfd p = {s, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, (size_t)n);
  }
  return got;
}

// True when the server closes s within wait_ms (bytes arriving first are dropped).
inline bool closed_by_peer(int s, int wait_ms = 20000) {
  uint64_t end = clock_ms() + (uint64_t)wait_ms;
  char buf[4096];
  while (clock_ms() < end) {
    pollfd p = {s, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
  return false;
}

// One request on a new connection to 127.0.0.1:port.
inline std::string ask(int port, const std::string& line, int wait_ms = 20000) {
  int s = connect_to(port);
  if (s < 0) return "(no connection)";
  std::string reply = send_text(s, line + "\n") ? read_reply(s, wait_ms) : "(not sent)";
  close(s);
  return reply;
}

// The rows of /proc/net/tcp with local port port and state st (hex, "0A"
// listening, "01" established); per row its receive queue, which for a
// listener is the number of connections waiting to be accepted.
inline std::vector<long> tcp_rows(int port, const char* st) {
  std::vector<long> queues;
  FILE* f = fopen("/proc/net/tcp", "r");
  if (!f) return queues;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    unsigned local_port = 0, state = 0;
    unsigned long tx = 0, rx = 0;
    if (sscanf(line, " %*d: %*8[0-9A-Fa-f]:%x %*8[0-9A-Fa-f]:%*x %x %lx:%lx", &local_port, &state, &tx, &rx) != 4)
      continue;
    if ((int)local_port == port && state == strtoul(st, nullptr, 16)) queues.push_back((long)rx);
  }
  fclose(f);
  return queues;
}

// The bytes waiting to be read on the server's end of the established
// connection between the server's port and the local end of client (a socket
// of this process); -1 when there is no such connection.
inline long server_end_unread(int port, int client) {
  sockaddr_in own = {};
  socklen_t len = sizeof own;
  if (getsockname(client, (sockaddr*)&own, &len) != 0) return -1;
  long unread = -1;
  FILE* f = fopen("/proc/net/tcp", "r");
  if (!f) return -1;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    unsigned local_port = 0, remote_port = 0, state = 0;
    unsigned long tx = 0, rx = 0;
    if (sscanf(line, " %*d: %*8[0-9A-Fa-f]:%x %*8[0-9A-Fa-f]:%x %x %lx:%lx", &local_port, &remote_port, &state, &tx,
               &rx) == 5 &&
        (int)local_port == port && remote_port == ntohs(own.sin_port) && state == 1)
      unread = (long)rx;
  }
  fclose(f);
  return unread;
}

// Connections to port that the server has not accepted yet; -1 without a listener.
inline long not_yet_accepted(int port) {
  std::vector<long> rows = tcp_rows(port, "0A");
  return rows.empty() ? -1 : rows[0];
}

// Established connections whose local end is port (the server's ends).
inline size_t established_at(int port) { return tcp_rows(port, "01").size(); }

// The value of a socket option (IPPROTO_TCP level) on the server's end of an
// established connection to port, read from a copy of the server's
// descriptor; -1 when the kernel does not lend it (no pidfd_getfd, no right
// to the process) or no such connection is found.
inline int server_tcp_option(pid_t pid, int port, int name) {
  // The socket inodes of the server's ends: local port port, established.
  std::vector<std::string> inodes;
  if (FILE* f = fopen("/proc/net/tcp", "r")) {
    char line[512];
    while (fgets(line, sizeof line, f)) {
      unsigned local_port = 0, state = 0;
      unsigned long inode = 0;
      if (sscanf(line, " %*d: %*8[0-9A-Fa-f]:%x %*8[0-9A-Fa-f]:%*x %x %*x:%*x %*x:%*x %*x %*u %*u %lu",
                 &local_port, &state, &inode) == 3 &&
          (int)local_port == port && state == 1)
        inodes.push_back("socket:[" + std::to_string(inode) + "]");
    }
    fclose(f);
  }
  int value = -1;
  int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
  if (pidfd < 0) return -1;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      char target[64];
      ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = 0;
      bool theirs = false;
      for (const std::string& i : inodes) theirs = theirs || i == target;
      if (!theirs) continue;
      int copy = (int)syscall(SYS_pidfd_getfd, pidfd, atoi(e->d_name), 0);
      if (copy < 0) break;
      int v = 0;
      socklen_t len = sizeof v;
      if (getsockopt(copy, IPPROTO_TCP, name, &v, &len) == 0) value = v;
      close(copy);
      break;
    }
    closedir(d);
  }
  close(pidfd);
  return value;
}

// Descriptors open in this process.
inline int own_fd_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n - 1;  // the directory's own
}

}  // namespace serve_process
