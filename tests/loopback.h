// Loopback connections for the socket tests: a listener on a port the kernel
// chooses, connected pairs through it, and raw byte helpers for the far end.
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <utility>

#include "net/sockets/skt.h"

// The port a socket is bound to.
inline int bound_port(int sock) {
  sockaddr_storage a;
  socklen_t len = sizeof a;
  if (getsockname(sock, (sockaddr*)&a, &len) != 0) return -1;
  if (a.ss_family == AF_INET6) return ntohs(((sockaddr_in6*)&a)->sin6_port);
  return ntohs(((sockaddr_in*)&a)->sin_port);
}

// A listener of the engine (dual stack, all interfaces) for one test.
struct loopback {
  int listener = -1;
  int port = -1;
  loopback() {
    listener = skt_open(nullptr, 0);
    port = bound_port(listener);
  }
  ~loopback() {
    if (listener >= 0) ::close(listener);
  }
  // A connected pair {client end, server end}; both closed by the caller.
  std::pair<int, int> pair(const char* host = "127.0.0.1") {
    int c = skt_open(host, port);
    int s = skt_accept_plain(listener);
    return {c, s};
  }
};

// A connected pair closed at scope end (ends already closed are marked -1).
struct conn_pair {
  loopback lb;
  int client = -1, server = -1;
  conn_pair() { std::tie(client, server) = lb.pair(); }
  ~conn_pair() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }
  void close_client() {
    ::close(client);
    client = -1;
  }
  void close_server() {
    ::close(server);
    server = -1;
  }
};

// Sends all of bytes from the far end; true when all went.
inline bool put_raw(int sock, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::send(sock, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r <= 0) return false;
    done += (size_t)r;
  }
  return true;
}

// Receives exactly n bytes at the far end (fewer when the peer closes).
inline std::string get_raw(int sock, size_t n) {
  std::string out(n, '\0');
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::recv(sock, &out[done], n - done, 0);
    if (r <= 0) break;
    done += (size_t)r;
  }
  out.resize(done);
  return out;
}

// Everything the peer sends until it closes.
inline std::string get_all(int sock) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t r = ::recv(sock, buf, sizeof buf, 0);
    if (r <= 0) break;
    out.append(buf, (size_t)r);
  }
  return out;
}

// True when a byte (or the close) is waiting within ms milliseconds.
inline bool readable_within(int sock, int ms) {
  pollfd p = {sock, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

// Makes the next close of sock send a reset instead of a FIN.
inline void close_with_reset(int sock) {
  linger l = {1, 0};
  setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(sock);
}
