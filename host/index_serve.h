// Serving a loaded index over the index request protocol: the host's server
// loop, shared by "rvqb_tool serve" and the index tool's "-query -port" mode.
// It reaches the engine only through the entry table it is given.
//
// Reads are readiness-driven: one thread watches the listener and every idle
// connection, and a connection goes to one of the workers only once a request
// starts to arrive on it. An idle connection therefore holds no worker, and
// any number of them (up to the open-connection cap) leave the others served;
// the workers answer at most `threads` requests at once. A connection goes to
// a worker only once a whole request line has arrived (or more of one than a
// worker's read is kept waiting for: 64 KiB), so a half-sent line holds no
// worker either; a connection whose request line stops arriving mid-way is
// given up after the line time-out.
//
// An index rebuilt under the server is never served half old, half new: the
// server watches the files its settings name and, once they changed and have
// stayed the same for a moment, loads the index again and serves the new one;
// requests already running finish on the old one, which is released after
// them. A load that fails keeps the old index in service (and is reported).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct index_serve_settings {
  std::string listen_address = "127.0.0.1";
  std::string document_root;            // none: GETDOC serves nothing
  std::vector<std::string> index_roots;  // INDEX_PREFIX values allowed under these
  std::vector<std::string> trusted;      // peers allowed underscore requests; none: loopback
  int port = 0;                          // 0: the kernel's choice, printed first
  int threads = 8;                       // requests answered at once
  int close_socket = 0;                  // 1: one request per connection
  uint32_t line_timeout_ms = 10000;      // wait for the rest of a line once it began
  void* question_options = nullptr;      // the question router QASEARCH and CSEARCH use, or none
  uint32_t expansion_limit = 0;          // words a wildcard expands to; 0: the engine's default
  std::vector<std::string> watched_files;  // a change of any of them reloads the index
  void* (*reload)(void* user) = nullptr;   // the index loaded again, or null after a report
  void* reload_user = nullptr;
};

// Connections kept open at once; further ones wait in the listener's queue.
constexpr int k_max_open_connections = 1024;
// The part of a request line a worker is handed without its end.
constexpr uint64_t k_handed_line_part = 64 * 1024;

// Serves index (owned by the caller, released by it after the return) until
// SIGTERM or SIGINT; prints the port as the first line of standard output.
// Reports go to standard error and the server goes on. 0 after a clean stop,
// 1 when it could not listen.
int serve_loaded_index(void** table, void* index, const index_serve_settings& settings);

// The files of the index at prefix whose change means it was rebuilt.
std::vector<std::string> index_files_of_prefix(const std::string& prefix);

// Installs the report handler a server uses: every report to standard error,
// none ends the process.
void install_serve_report_handler(void** table);
