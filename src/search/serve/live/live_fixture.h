// Shared by the live-index tests: builder settings with a word tokenizer,
// commands filled from plain lists, and the XML documents they carry.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "search/index/collections/doc_collection.h"
#include "search/serve/live/builder_command.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

namespace live_fixture {

// Builder settings over the builder fixture's field configuration, with the
// default word tokenizer; extra options appended.
inline qix_builder* settings(const scratch_dir& dir,
                             std::vector<std::pair<std::string, std::string>> extra = {}) {
  std::vector<std::pair<std::string, std::string>> options = {
      {"-fields", dir.write("live.fields", builder_fixture::CONFIG)}, {"-ext", "xml xml"}};
  options.insert(options.end(), extra.begin(), extra.end());
  qix_builder* b = builder_fixture::make_builder(options);
  if (!b) return nullptr;
  charset_tkize* set = new_charset_from_str_charset_tkize(default_charset_expression());
  tokenizer_o* t = set ? new_charset_tkize_tokenizer_o(set) : nullptr;
  if (t) {
    set_tokenizer_qix_builder(b, t);
    free_tokenizer_o(t, 0);
  }
  return b;
}

// An XML document whose body is text.
inline std::string xml(const std::string& body, const std::string& tag = "t0") {
  return "<?xml version=\"1.0\"?><d><title>x</title><body>" + body + "</body><tag>" + tag + "</tag></d>";
}

// A command of type for prefix with (URL, body) documents, type "d.xml" each.
inline builder_command_qix* command(uint32_t type, const std::string& prefix,
                                    const std::vector<std::pair<std::string, std::string>>& docs = {}) {
  builder_command_qix* k = new_builder_command_qix();
  k->type = type;
  set_prefix_builder_command_qix(k, prefix.c_str());
  for (auto& d : docs) {
    set_d_strings(k->urls, k->document_count, d.first.c_str());
    set_d_strings(k->types, k->document_count, "d.xml");
    set_d_strings(k->texts, k->document_count, xml(d.second).c_str());
    k->document_count++;
  }
  return k;
}

// Starts body in a child process that ends with body's result as its exit
// status; its standard output goes nowhere.
template <class F>
pid_t start_child(F body) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    _exit(body());
  }
  return pid;
}

// The child's exit status; -1 when it did not end within seconds (it is then
// killed), -2 when it ended by a signal.
inline int wait_child(pid_t pid, double seconds = 50) {
  if (pid <= 0) return -1;
  int status = 0;
  for (int i = 0; i < (int)(seconds * 100); i++) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (r < 0) return -1;
    timespec t = {0, 10 * 1000 * 1000};
    nanosleep(&t, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace live_fixture
