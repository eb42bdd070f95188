#include "search/index/core/remote_connections.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

#include "search/index/core/qix.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "base/dstring/d_string.h"

namespace {

// A front server keeps one connection per worker thread and member; more than
// this many idle ones are closed.
constexpr uint32_t SLOTS = 32;

struct remote_connections {
  char* host;             // the server the connections lead to
  uint32_t port;
  int32_t socks[SLOTS];   // -1 for an empty slot
};

const char* host_of(const qix* r) { return r->host && r->host->buf ? r->host->buf : ""; }

bool leads_to(const remote_connections* c, const qix* r) {
  return c->port == r->port && strcmp(c->host, host_of(r)) == 0;
}

remote_connections* held(qix* r) { return (remote_connections*)__atomic_load_n(&r->connections, __ATOMIC_ACQUIRE); }

// The record of r, made on first use; null when it cannot be made.
remote_connections* record_of(qix* r) {
  remote_connections* c = held(r);
  if (c) return c;
  c = (remote_connections*)alloc_mem(sizeof(remote_connections));
  if (!c) return nullptr;
  c->host = strdup_mem(host_of(r));
  if (!c->host) {
    free_mem(c);
    return nullptr;
  }
  c->port = r->port;
  for (int32_t& s : c->socks) s = -1;
  void* expected = nullptr;
  if (__atomic_compare_exchange_n(&r->connections, &expected, (void*)c, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return c;
  free_mem(c->host);
  free_mem(c);
  return (remote_connections*)expected;
}

// Open with nothing waiting: the server closed neither it nor wrote unasked.
bool idle_and_open(int32_t sock) {
  char b;
  for (;;) {
    ssize_t n = recv(sock, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

int32_t take_remote_connection_qix(qix* remote) {
  remote_connections* c = remote ? held(remote) : nullptr;
  if (!c || !leads_to(c, remote)) return -1;
  for (int32_t& slot : c->socks) {
    int32_t sock = __atomic_exchange_n(&slot, -1, __ATOMIC_ACQ_REL);
    if (sock < 0) continue;
    if (idle_and_open(sock)) return sock;
    skt_close(sock);
  }
  return -1;
}

void put_remote_connection_qix(qix* remote, int32_t sock) {
  if (sock < 0) return;
  remote_connections* c = remote ? record_of(remote) : nullptr;
  if (c && leads_to(c, remote)) {
    for (int32_t& slot : c->socks) {
      int32_t empty = -1;
      if (__atomic_compare_exchange_n(&slot, &empty, sock, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return;
    }
  }
  skt_close(sock);
}

void close_remote_connections_qix(qix* remote) {
  remote_connections* c = remote ? held(remote) : nullptr;
  if (!c) return;
  for (int32_t s : c->socks)
    if (s >= 0) skt_close(s);
  free_mem(c->host);
  free_mem(c);
  remote->connections = nullptr;
}
