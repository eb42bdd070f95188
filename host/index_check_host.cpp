// A small host for the memory check of the index path: it loads the library
// it is given (an uninstrumented build, run under valgrind by the test
// command), builds an index through the entry table from a few XML documents,
// loads it, serves it on a loopback port the kernel chooses and asks it a
// PING, a boolean search, a phrase search and a ranked search, then stops the
// server and tears down. Exit status 0 when every reply was the expected one.
//
// Usage: rvqb_index_check_host LIBRARY SCRATCH_DIR
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "index_serve.h"
#include "minimal_host.h"

namespace {

enum : uint32_t {
  k_set_error_handler = 294, k_new_string_map = 18, k_set_value_string_map = 22, k_release_string_map = 24,
  k_set_loader_options = 2730, k_free_loader = 2831, k_load_from_loader = 2845, k_rm_qix = 2994,
  k_build_from_list = 2821,
};

int g_errors = 0;
void on_report(uint32_t code, const char* text) {
  fprintf(stderr, "%s%s\n", code == 1 ? "warning: " : "", text ? text : "");
  if (code == 0 || code == 2) g_errors++;
}

bool write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// A request and its reply to the "OK" line (or to the end) over one connection.
std::string ask(int port, const std::string& line) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  std::string got;
  if (connect(s, (sockaddr*)&a, sizeof a) == 0 && send(s, (line + "\n").data(), line.size() + 1, MSG_NOSIGNAL) > 0) {
    timeval wait = {60, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buf[4096];
    while (got.size() < 3 || got.compare(got.size() - 3, 3, "OK\n") != 0) {
      ssize_t n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, (size_t)n);
    }
  }
  close(s);
  return got;
}

int check(void** t, const std::string& dir) {
  const char* bodies[] = {"the socket timeout of a connection", "a signal &amp; a &lt;socket&gt; > here",
                          "nothing of the kind", "timeout values for every socket"};
  std::string list;
  for (int i = 0; i < 4; i++) {
    std::string path = dir + "/doc" + std::to_string(i) + ".xml";
    if (!write_text(path, std::string("<xml><body>") + bodies[i] + "</body></xml>\n")) return 1;
    list += path + "\n";
  }
  std::string list_path = dir + "/docs.list", prefix = dir + "/idx";
  if (!write_text(list_path, list)) return 1;
  if (mh_slot<int32_t (*)(const char*, const char*, const char*, const char*)>(t, k_build_from_list)(
          prefix.c_str(), list_path.c_str(), nullptr, nullptr) != 1) {
    fprintf(stderr, "the index was not built\n");
    return 1;
  }
  void* options = mh_slot<void* (*)()>(t, k_new_string_map)();
  mh_slot<int32_t (*)(void*, const char*, const char*)>(t, k_set_value_string_map)(options, "-prefix", prefix.c_str());
  void* loader = mh_slot<void* (*)(void*, void*, void*)>(t, k_set_loader_options)(nullptr, options, nullptr);
  mh_slot<void (*)(void*, int32_t)>(t, k_release_string_map)(options, 0);
  void* index = mh_slot<void* (*)(void*, void*, void*)>(t, k_load_from_loader)(loader, nullptr, nullptr);
  mh_slot<void (*)(void*, int32_t)>(t, k_free_loader)(loader, 0);
  if (!index) {
    fprintf(stderr, "the index does not load\n");
    return 1;
  }
  // The server prints its port first: read it through a pipe on standard output.
  int out[2];
  if (pipe(out) != 0) return 1;
  int saved = dup(1);
  dup2(out[1], 1);
  index_serve_settings settings;
  settings.threads = 2;
  int status = 1;
  std::thread server([&] { status = serve_loaded_index(t, index, settings); });
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line += c;
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  int port = atoi(line.c_str());
  struct exchange {
    const char* request;
    const char* wanted;
  } exchanges[] = {
      {"PING ENDRQ", "ping_version="},
      {"BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=0 QUERY={(AND,^socket^,^timeout^)} ENDRQ",
       "NB_DOC=2\n"},
      {"BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=0 QUERY={^a socket here^} ENDRQ", "NB_DOC=1\n"},
      {"FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=0 TYPE=\"body\" QUERY=\"socket\" ENDTYPE ENDRQ",
       "NB_DOC=3\n"},
      {"not a request", "ALERT=ERROR\n"},
  };
  int failures = 0;
  for (const exchange& e : exchanges) {
    std::string reply = port > 0 ? ask(port, e.request) : "";
    if (reply.find(e.wanted) == std::string::npos) {
      fprintf(stderr, "%s\n  gave: %s\n", e.request, reply.c_str());
      failures++;
    }
  }
  kill(getpid(), SIGTERM);
  server.join();
  close(out[0]);
  close(out[1]);
  mh_slot<void (*)(void*, int32_t)>(t, k_rm_qix)(index, 0);
  return failures || status ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: rvqb_index_check_host LIBRARY SCRATCH_DIR\n");
    return 2;
  }
  mh_library lib;
  std::string error;
  if (!mh_open_library(argv[1], &lib, &error)) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  mh_services* services = mh_new_services();
  int64_t major = 0, minor = 0;
  lib.rvextver(&services->base, &major, &minor);
  void** table = lib.rvqb(nullptr, nullptr);
  if (!table) return 1;
  mh_slot<void (*)(void (*)(uint32_t, const char*))>(table, k_set_error_handler)(on_report);
  int status = check(table, argv[2]);
  mh_slot<int64_t (*)(void**)>(table, 6)(table);
  mh_free_services(services);
  mh_close_library(&lib);
  return status || g_errors ? 1 : 0;
}
