// Server processes on loopback for the benchmarks that time requests over
// TCP: a connection with Nagle off, a port the kernel had free, and a child
// process that serves on a port (its own report or a given one) and is stopped
// by its pid (SIGTERM, then SIGKILL after 5 s).
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace loopback {

inline int connect_to(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
    close(s);
    return -1;
  }
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

// A port the kernel had free a moment ago (for a peer that cannot report its own).
inline int free_port() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  socklen_t n = sizeof a;
  if (bind(s, (sockaddr*)&a, sizeof a) != 0 || getsockname(s, (sockaddr*)&a, &n) != 0) abort();
  close(s);
  return ntohs(a.sin_port);
}

struct process {
  pid_t pid = -1;
  int port = -1;
  // Starts args; the port is the first line it prints (report_port) or given.
  process(std::vector<std::string> args, bool report_port, int given_port = -1) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (report_port) {
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own: a server that signals its group reaches only itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) abort();
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (report_port) {
      std::string line;
      char ch;
      while (line.find('\n') == std::string::npos && read(out[0], &ch, 1) == 1) line += ch;
      port = atoi(line.c_str());
    } else {
      port = given_port;
    }
    close(out[0]);
    // Ready once it accepts a connection (bounded: 30 s).
    for (int i = 0; i < 3000; i++) {
      int s = connect_to(port);
      if (s >= 0) {
        close(s);
        return;
      }
      usleep(10000);
    }
    abort();
  }
  ~process() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; i++) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      usleep(25000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

}  // namespace loopback
