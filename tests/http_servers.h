// Real HTTP peers for the HTTP client's tests, each in a temporary directory
// of its own and stopped by pid: nginx (plain and TLS on 127.0.0.1, TLS with
// a certificate for another name on 127.0.0.2), tinyproxy, openssl s_server
// (a TLS peer that stalls after the handshake) and the python scripts of
// tests/data/http (canned good and broken answers, a recording CONNECT proxy).
//
// Certificates are made at test time: a test CA, a certificate for 127.0.0.1
// and localhost, one for wrong.test, and an untrusted CA with a certificate
// for 127.0.0.1. SSL_CERT_FILE points at the test CA, so verification stays on.
//
// Start: posix_spawn, ports found by binding port 0 (bounded retries when a
// start fails) or written to a file by the script; then a bounded wait until
// a connect succeeds. Stop: SIGTERM, waitpid within 5 s, then SIGKILL.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scratch_dir.h"

extern char** environ;

namespace http_servers {

inline void pause_ms(int ms) {
  timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

// A port that was free on address a moment ago.
inline int free_port(const char* address = "127.0.0.1") {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address, &a.sin_addr);
  int port = -1;
  if (bind(s, (sockaddr*)&a, sizeof a) == 0) {
    socklen_t n = sizeof a;
    getsockname(s, (sockaddr*)&a, &n);
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

inline bool can_connect(const char* address, int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, address, &a.sin_addr);
  bool ok = connect(s, (sockaddr*)&a, sizeof a) == 0;
  close(s);
  return ok;
}

// Spawns argv with stdout and stderr into log (stdin from in_fd when not -1,
// else /dev/null); the pid, or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& log, int in_fd = -1) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (in_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  else
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back((char*)a.c_str());
  args.push_back(nullptr);
  pid_t pid = -1;
  int r = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return r == 0 ? pid : -1;
}

// SIGTERM, up to 5 s for the exit, then SIGKILL.
inline void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; i++) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    pause_ms(10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

inline bool exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// Waits (at most 10 s) until address:port takes connections while pid lives.
inline bool wait_ready(pid_t pid, const char* address, int port) {
  for (int i = 0; i < 1000; i++) {
    if (can_connect(address, port)) return true;
    if (exited(pid)) return false;
    pause_ms(10);
  }
  return false;
}

// Waits (at most 10 s) for a port file a script writes.
inline int wait_port_file(pid_t pid, const std::string& path) {
  for (int i = 0; i < 1000; i++) {
    std::string text = file_text(path);
    if (!text.empty()) return atoi(text.c_str());
    if (exited(pid)) return -1;
    pause_ms(10);
  }
  return -1;
}

inline bool run(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The certificates of one suite, in dir.
struct certificates {
  std::string ca, server_cert, server_key, wrong_cert, wrong_key, untrusted_cert, untrusted_key;
  bool make(const scratch_dir& dir) {
    std::string d = dir.path + "/";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    auto leaf = [&](const std::string& name, const std::string& ca_name, const std::string& san) {
      write_file_text(d + name + ".ext", "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n");
      return run("openssl req" + key + " -keyout " + d + name + ".key -out " + d + name + ".csr -subj /CN=" +
                 name) &&
             run("openssl x509 -req -days 2 -in " + d + name + ".csr -CA " + d + ca_name + ".pem -CAkey " + d +
                 ca_name + ".key -CAcreateserial -out " + d + name + ".pem -extfile " + d + name + ".ext");
    };
    bool ok = run("openssl req -x509 -days 2" + key + " -keyout " + d + "ca.key -out " + d +
                  "ca.pem -subj /CN=rvqb-test-ca") &&
              run("openssl req -x509 -days 2" + key + " -keyout " + d + "other-ca.key -out " + d +
                  "other-ca.pem -subj /CN=rvqb-other-ca") &&
              leaf("server", "ca", "IP:127.0.0.1,DNS:localhost") && leaf("wrong", "ca", "DNS:wrong.test") &&
              leaf("untrusted", "other-ca", "IP:127.0.0.1,DNS:localhost");
    ca = d + "ca.pem";
    server_cert = d + "server.pem", server_key = d + "server.key";
    wrong_cert = d + "wrong.pem", wrong_key = d + "wrong.key";
    untrusted_cert = d + "untrusted.pem", untrusted_key = d + "untrusted.key";
    return ok;
  }
};

// nginx serving dir/www: plain and TLS on 127.0.0.1, TLS with the wrong.test
// certificate on 127.0.0.2.
struct nginx_server {
  pid_t pid = -1;
  int port = -1, tls_port = -1, wrong_port = -1;
  bool start(const scratch_dir& dir, const certificates& certs) {
    std::string d = dir.path;
    run("mkdir -p " + d + "/www/private " + d + "/nginx-temp");
    run("openssl passwd -apr1 -salt abcdefgh secret > /dev/null");
    std::string hash;
    {
      FILE* p = popen("openssl passwd -apr1 -salt abcdefgh secret", "r");
      char line[256] = {};
      if (p && fgets(line, sizeof line, p)) hash = std::string(line, strcspn(line, "\n"));
      if (p) pclose(p);
    }
    write_file_text(d + "/htpasswd", "ann:" + hash + "\n");
    for (int attempt = 0; attempt < 5; attempt++) {
      port = free_port(), tls_port = free_port(), wrong_port = free_port("127.0.0.2");
      std::string temp = d + "/nginx-temp";
      std::string conf =
          "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
          "/nginx-error.log;\nevents { worker_connections 512; }\nhttp {\n  access_log off;\n"
          "  client_body_temp_path " + temp + "/body;\n  proxy_temp_path " + temp + "/proxy;\n"
          "  fastcgi_temp_path " + temp + "/fastcgi;\n  uwsgi_temp_path " + temp + "/uwsgi;\n"
          "  scgi_temp_path " + temp + "/scgi;\n  default_type application/octet-stream;\n"
          "  if_modified_since exact;\n  ssl_protocols TLSv1.2 TLSv1.3;\n"
          "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    listen 127.0.0.1:" +
          std::to_string(tls_port) + " ssl;\n    ssl_certificate " + certs.server_cert + ";\n    ssl_certificate_key " +
          certs.server_key + ";\n    root " + d + "/www;\n"
          "    location = /moved { return 301 /hello.txt; }\n    location = /found { return 302 /hello.txt; }\n"
          "    location = /busy { return 503; }\n    location = /empty { return 204; }\n"
          "    location = /cookie { add_header Set-Cookie \"sid=abc; Path=/\"; add_header Set-Cookie \"b=2\"; return 200 \"ok\"; }\n"
          "    location /private/ { auth_basic \"test\"; auth_basic_user_file " + d + "/htpasswd; }\n  }\n"
          "  server {\n    listen 127.0.0.2:" + std::to_string(wrong_port) + " ssl;\n    ssl_certificate " +
          certs.wrong_cert + ";\n    ssl_certificate_key " + certs.wrong_key + ";\n    root " + d + "/www;\n  }\n}\n";
      write_file_text(d + "/nginx.conf", conf);
      pid = spawn({"nginx", "-p", d, "-e", d + "/nginx-error.log", "-c", d + "/nginx.conf"}, d + "/nginx.log");
      if (pid > 0 && wait_ready(pid, "127.0.0.1", port) && wait_ready(pid, "127.0.0.1", tls_port) &&
          wait_ready(pid, "127.0.0.2", wrong_port))
        return true;
      stop(pid);
      pid = -1;
    }
    return false;
  }
  ~nginx_server() { stop(pid); }
};

// tinyproxy in the foreground on 127.0.0.1; extra holds more configuration
// lines (such as "BasicAuth user password\n"), name the files' base name.
struct tinyproxy_server {
  pid_t pid = -1;
  int port = -1;
  bool start(const scratch_dir& dir, const std::string& extra = "", const std::string& name = "tinyproxy") {
    for (int attempt = 0; attempt < 5; attempt++) {
      port = free_port();
      std::string conf = "Port " + std::to_string(port) +
                         "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 50\nLogLevel Error\n"
                         "DisableViaHeader Yes\n" + extra;
      write_file_text(dir.path + "/" + name + ".conf", conf);
      pid = spawn({"tinyproxy", "-d", "-c", dir.path + "/" + name + ".conf"}, dir.path + "/" + name + ".log");
      if (pid > 0 && wait_ready(pid, "127.0.0.1", port)) return true;
      stop(pid);
      pid = -1;
    }
    return false;
  }
  ~tinyproxy_server() { stop(pid); }
};

// openssl s_server with the test certificate: handshakes, then sends nothing.
struct stalled_tls_server {
  pid_t pid = -1;
  int port = -1;
  int input[2] = {-1, -1};  // its stdin, kept open so that it never sees an end
  bool start(const scratch_dir& dir, const certificates& certs) {
    if (pipe2(input, O_CLOEXEC) != 0) return false;
    for (int attempt = 0; attempt < 5; attempt++) {
      port = free_port();
      pid = spawn({"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                   certs.server_cert, "-key", certs.server_key},
                  dir.path + "/s_server.log", input[0]);
      if (pid > 0 && wait_ready(pid, "127.0.0.1", port)) return true;
      stop(pid);
      pid = -1;
    }
    return false;
  }
  ~stalled_tls_server() {
    stop(pid);
    if (input[0] >= 0) close(input[0]), close(input[1]);
  }
};

// A python script of tests/data/http that writes its port to a file.
struct python_server {
  pid_t pid = -1;
  int port = -1;
  bool start(const scratch_dir& dir, const std::string& script, const std::vector<std::string>& more = {}) {
    std::string port_file = dir.file(script + ".port");
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(RVQB_TEST_DATA) + "/http/" + script, port_file};
    argv.insert(argv.end(), more.begin(), more.end());
    pid = spawn(argv, dir.file(script + ".log"));
    if (pid <= 0) return false;
    port = wait_port_file(pid, port_file);
    return port > 0 && wait_ready(pid, "127.0.0.1", port);
  }
  ~python_server() { stop(pid); }
};

}  // namespace http_servers
