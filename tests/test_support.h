// Helpers shared by the tests: a capturing error handler and an owned d_string.
#pragma once
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "base/dstring/d_string.h"
#include "base/error/error.h"

// Every (code, text) the engine reported while a capture_errors is alive.
struct capture_errors {
  static std::vector<std::pair<uint32_t, std::string>>& log() {
    static std::vector<std::pair<uint32_t, std::string>> entries;
    return entries;
  }
  static void handler(uint32_t code, const char* text) { log().emplace_back(code, text ? text : "(null)"); }
  capture_errors() {
    log().clear();
    set_error_handler(handler);
  }
  ~capture_errors() { restore_default_error_handler(); }
  size_t size() const { return log().size(); }
  const std::pair<uint32_t, std::string>& operator[](size_t i) const { return log()[i]; }
  bool empty() const { return log().empty(); }
  void clear() { log().clear(); }
};

// A d_string freed at scope end.
struct d_string_holder {
  d_string* s;
  explicit d_string_holder(uint64_t size = 0) : s(new_d_string(size)) {}
  ~d_string_holder() { free_d_string(s); }
  d_string_holder(const d_string_holder&) = delete;
  d_string_holder& operator=(const d_string_holder&) = delete;
  std::string text() const { return std::string(s->buf, s->len); }
};

// Runs this test program again in a fresh process with only the tests that
// filter selects (disabled ones included), its standard output dropped; the
// child ends by itself after 60 s. The child's exit status, or -1 when it
// could not be started or did not exit.
inline int run_in_fresh_process(const char* filter) {
  fflush(nullptr);
  pid_t child = fork();
  if (child == -1) return -1;
  if (child == 0) {
    alarm(60);  // kept across exec
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::string flag = std::string("--gtest_filter=") + filter;
    execl("/proc/self/exe", "fresh", flag.c_str(), "--gtest_also_run_disabled_tests", (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
