// A sentiment server for the tests: configured in code over a private
// directory, serving on 127.0.0.1 at a port the kernel chose from a thread
// of its own, stopped and freed at scope end; and a raw line client.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "containers/hash/hash_string.h"
#include "sentiment/sam_o/sam_o_test_util.h"
#include "sentiment/server/sam_server.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"

namespace sam_server_test {

// Bytes of the saved hybrid model of the shared test models.
inline const std::string& model_bytes() {
  static std::string bytes = file_text(sam_o_test::shared().hybrid_path);
  return bytes;
}

inline void set(d_string*& field, const std::string& text) {
  if (!field) field = new_d_string(64);
  set_d_string(field, text.c_str());
}

// A server record over dir: descriptors in dir/desc, created models in
// dir/models, backups in dir/backup, user "ann" with password "pw" who may
// create projects. Nothing is loaded yet.
struct configured {
  scratch_dir dir;
  sam_server* server = new_sam_server();
  configured() {
    mkdir(dir.file("desc").c_str(), 0700);
    mkdir(dir.file("models").c_str(), 0700);
    mkdir(dir.file("backup").c_str(), 0700);
    set(server->descriptor_dir, dir.file("desc"));
    set(server->create_dir, dir.file("models"));
    set(server->backup_dir, dir.file("backup"));
    set(server->base_dir, dir.path);
    server->users = new_hash_string(16, 1);
    set_svalue_hash_string(server->users, "ann", "pw");
    server->creators = new_hash_string(16, 0);
    set_hash_string(server->creators, "ann", 1);
    server->timeout = 3000000;
  }
  ~configured() { free_sam_server(server); }
  // A model file and a descriptor naming it; returns the model's path.
  std::string add_project(const std::string& name, const std::string& bytes = model_bytes()) {
    std::string path = dir.write("models/" + name + ".sam", bytes);
    dir.write("desc/" + name + ".desc", "path=" + path + "\nname=" + name + "\n");
    return path;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < server->project_count; i++) out.push_back(get_project_sam_server(server, i)->name->buf);
    return out;
  }
};

// A configured server that serves while the object lives.
struct running : configured {
  int listener = -1;
  int port = -1;
  std::thread thread;
  // Loads the set and starts serving.
  void start() {
    reload_projects_sam_server(server, nullptr);
    listener = open_listener_sam_server(server);
    port = skt_local_port(listener);
    thread = std::thread([this] { serve_sam_server(server, listener); });
  }
  ~running() {
    if (thread.joinable()) {
      __atomic_store_n(&server->stop, 1, __ATOMIC_RELEASE);
      thread.join();
    }
    if (listener >= 0) ::close(listener);
  }
};

// A raw connection to a server speaking lines.
struct raw {
  int sock = -1;
  d_string_holder line{256};
  explicit raw(int port, bool read_greeting = true) {
    sock = skt_open("127.0.0.1", port);
    if (read_greeting) next();
  }
  ~raw() { close(); }
  void close() {
    if (sock >= 0) ::close(sock);
    sock = -1;
  }
  bool send(const std::string& bytes) { return put_raw(sock, bytes); }
  // The next line (CR kept); "<none>" after a time-out or close.
  std::string next(uint32_t timeout_us = 5000000) {
    if (skt_read_line_with_timeout(line.s, sock, timeout_us) != 1) return "<none>";
    return line.text();
  }
  // Lines up to and including the status line ("OK" or "ERROR").
  std::vector<std::string> until_status() {
    std::vector<std::string> out;
    for (int i = 0; i < 1000; i++) {
      std::string l = next();
      out.push_back(l);
      if (l == "OK" || l == "ERROR" || l == "<none>") break;
    }
    return out;
  }
  // Sends a command line and returns its reply lines.
  std::vector<std::string> command(const std::string& text) {
    send(text + "\n");
    return until_status();
  }
  // True when the server closed the connection within the wait.
  bool closed_by_server(uint32_t timeout_us = 5000000) {
    for (int i = 0; i < 100000; i++) {
      if (!skt_wait_readable(sock, timeout_us)) return false;
      char c;
      ssize_t r = ::recv(sock, &c, 1, 0);
      if (r <= 0) return true;
    }
    return false;
  }
};

}  // namespace sam_server_test
