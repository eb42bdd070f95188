/*
 * Opens, accepts, checks and tunes TCP sockets on top of thin platform calls. Opening without a
 * host makes a listener; with one it resolves the name and tries the addresses in turn. Option
 * setters first test that the socket is usable, by a zero-time poll and, when something is
 * readable, a peek that consumes nothing. Apart from descriptors held by callers no state is kept,
 * and failures come back as negative values.
 */
#include "net/sockets/skt.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <string.h>

#include "platform/socket_posix.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr int32_t LISTEN_BACKLOG = 1024;
constexpr int32_t DEFAULT_BUFFER_BYTES = 32768;

void close_candidate(int32_t sock) {
  plat_shutdown(sock);
  plat_close(sock);
}

// Options every opened socket gets, only while the socket is usable: one
// check serves all three (each check is a poll of the socket).
void set_common_options(int32_t sock) {
  // A listener passes this check too: with no connection pending the poll finds nothing, and a
  // peek that fails gives -1, which is also non-zero.
  if (!skt_is_connected(sock)) return;
  plat_set_int_option(sock, IPPROTO_TCP, TCP_NODELAY, 1);
  plat_set_int_option(sock, SOL_SOCKET, SO_SNDBUF, DEFAULT_BUFFER_BYTES);
  plat_set_int_option(sock, SOL_SOCKET, SO_RCVBUF, DEFAULT_BUFFER_BYTES);
}

// With l_onoff set, closing may wait up to l_linger, one second, for unsent data to go out.
int32_t set_linger(int32_t sock) {
  linger l;
  l.l_onoff = 1;
  l.l_linger = 1;
  return setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// A listener on all interfaces: dual-stack IPv6 first, IPv4 when that fails.
int32_t open_server(int32_t port) {
  int32_t sock = plat_socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
  if (sock >= 0) {
    sockaddr_in6 a;
    memset(&a, 0, sizeof a);
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons((uint16_t)port);
    // Clearing IPV6_V6ONLY lets this one listener take IPv4 peers as well, which arrive as mapped
    // addresses. It and SO_REUSEADDR have to be set before bind to have effect there. If any step
    // fails, the socket is closed and plain IPv4 is tried.
    if (plat_set_int_option(sock, IPPROTO_IPV6, IPV6_V6ONLY, 0) == 0 && set_linger(sock) == 0 &&
        plat_set_int_option(sock, SOL_SOCKET, SO_REUSEADDR, 1) == 0 &&
        bind(sock, (sockaddr*)&a, sizeof a) == 0 && listen(sock, LISTEN_BACKLOG) == 0)
      return sock;
    close_candidate(sock);
  }
  sock = plat_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock < 0) return -1;
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons((uint16_t)port);
  if (set_linger(sock) == 0 && plat_set_int_option(sock, SOL_SOCKET, SO_REUSEADDR, 1) == 0 &&
      bind(sock, (sockaddr*)&a, sizeof a) == 0 && listen(sock, LISTEN_BACKLOG) == 0)
    return sock;
  plat_close(sock);
  return -1;
}

// Connects sock to a within timeout_us; 1 when connected. The socket is left
// blocking either way; one that cannot be made blocking again is not handed out
// (its reads and writes would fail with EAGAIN instead of waiting).
int32_t connect_within(int32_t sock, const addrinfo* a, uint32_t timeout_us) {
  if (plat_set_non_blocking(sock, 1) != 0) return 0;
  int r = connect(sock, a->ai_addr, a->ai_addrlen);
  // Saved at once, because switching the socket back to blocking may overwrite errno.
  int err = errno;
  if (plat_set_non_blocking(sock, 0) != 0) return 0;
  if (r == 0) return 1;
  // A connect refused on the spot has cleared its error already; it is not in progress.
  if (err != EINPROGRESS && err != EINTR && err != EAGAIN) return 0;
  // A socket turns writable when its connect has finished, whether it worked or not; SO_ERROR
  // below tells which, with 0 for success.
  if (plat_wait_socket(sock, PLAT_WAIT_WRITE, timeout_us) != 1) return 0;
  int32_t pending = 0;
  if (plat_get_int_option(sock, SOL_SOCKET, SO_ERROR, &pending) == 0) return pending == 0;
  // Reached only when SO_ERROR could not be read; an empty send then serves as the test.
  return plat_send(sock, "", 0) == 0;
}

int32_t open_client(const char* host, int32_t port, uint32_t timeout_us) {
  char service[16];
  snprintf(service, sizeof service, "%d", port);
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // An address written as numbers needs no lookup: asking for the configured
  // address families as well costs a netlink exchange with the kernel per
  // connection, a good part of a small download's time on loopback.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  int e = getaddrinfo(host, service, &hints, &list);
  if (e == EAI_NONAME) {
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    e = getaddrinfo(host, service, &hints, &list);
  }
  // Resolver codes are negative on some platforms and positive on others. Making them negative
  // keeps them from being taken for a descriptor.
  if (e != 0) return e > 0 ? -e : e;
  int32_t found = -1;
  const int families[2] = {AF_INET6, AF_INET};
  // One pass over the list per family, so IPv6 addresses are tried before IPv4 ones whatever order
  // the resolver gave. Each address has the full timeout to itself: two that do not answer, at 3
  // seconds each, take about 6 seconds.
  for (int f = 0; f < 2 && found < 0; f++) {
    for (addrinfo* a = list; a && found < 0; a = a->ai_next) {
      if (a->ai_family != families[f]) continue;
      int32_t sock = plat_socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (sock < 0) continue;
      int32_t ok = timeout_us == 0 ? plat_connect(sock, a->ai_addr, a->ai_addrlen) == 0
                                   : connect_within(sock, a, timeout_us);
      if (ok)
        found = sock;
      else
        close_candidate(sock);
    }
  }
  freeaddrinfo(list);
  if (found < 0) return -1;
  set_common_options(found);
  return found;
}

int32_t open_any(const char* host, int32_t port, uint32_t timeout_us) {
  if (!host) {
    int32_t sock = open_server(port);
    if (sock >= 0) set_common_options(sock);
    return sock;
  }
  return open_client(host, port, timeout_us);
}

int32_t accept_retrying(int32_t sock, sockaddr* addr, socklen_t* len) {
  for (;;) {
    // accept overwrites the length it is given, so each try starts from the caller's full size;
    // *len changes only on success.
    socklen_t room = len ? *len : 0;
    int32_t s = plat_accept(sock, addr, len ? &room : nullptr);
    if (s >= 0) {
      if (len) *len = room;
      return s;
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

void set_no_delay_when_usable(int32_t sock) {
  if (skt_is_connected(sock)) plat_set_int_option(sock, IPPROTO_TCP, TCP_NODELAY, 1);
}

// Sets an option of a usable socket; nothing for a negative or unusable one.
void set_option_when_usable(int32_t sock, int32_t level, int32_t name, int32_t value) {
  if (sock >= 0 && skt_is_connected(sock)) plat_set_int_option(sock, level, name, value);
}

// A failed wait (a negative or closed descriptor) is -1, never "ready": the
// caller would otherwise go on to read or send on a socket that is not there.
int32_t wait_result(int32_t sock, int16_t events, uint32_t timeout_us) {
  // The platform result is reduced to three values: -1 failed, 0 timed out, 1 ready. A caller
  // testing for non-zero goes on after a failure as well, so one that must tell them apart
  // compares with 1.
  int32_t r = plat_wait_socket(sock, events, timeout_us);
  return r < 0 ? -1 : (r == 0 ? 0 : 1);
}

}  // namespace

int32_t skt_startup(void) { return 0; }

int32_t skt_cleanup(void) { return 0; }

int32_t skt_open(const char* host, int32_t port) { return open_any(host, port, 0); }

int32_t skt_open_with_timeout(const char* host, int32_t port, uint32_t timeout_us) {
  return open_any(host, port, timeout_us);
}

int32_t skt_open_nonzero(const char* host, int32_t port) {
  int32_t sock = skt_open(host, port);
  // 0 is a valid descriptor, but a caller that takes 0 for "none" could not use it. Negative
  // results pass through unchanged.
  if (sock == 0) {
    skt_close(sock);
    return -1;
  }
  return sock;
}

int32_t skt_close(int32_t sock) {
  plat_shutdown(sock);
  return plat_close(sock);
}

int32_t skt_accept(int32_t sock, int32_t* kind, uint8_t* address, d_string* text) {
  sockaddr_storage peer;
  socklen_t len = sizeof peer;  // 128 bytes
  // Zeroed so that a peer address the platform leaves unfilled has no known family and is reported
  // as kind -1.
  memset(&peer, 0, sizeof peer);
  int32_t s = accept_retrying(sock, (sockaddr*)&peer, &len);
  if (s < 0) {
    if (kind) *kind = 0;
    return -1;
  }
  // Stays -1 for other families. The accepted socket is still returned then, but address and text
  // are left as they were.
  int32_t k = -1;
  uint8_t bytes[16];
  if (peer.ss_family == AF_INET) {
    k = 4;
    memcpy(bytes, &((sockaddr_in*)&peer)->sin_addr, 4);
  } else if (peer.ss_family == AF_INET6) {
    const uint8_t* a6 = ((sockaddr_in6*)&peer)->sin6_addr.s6_addr;
    static const uint8_t mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // An IPv4 peer of a dual-stack listener arrives as ::ffff:10.0.0.5. Its last four bytes, 10 0
    // 0 5, are the real address, so it is reported as kind 4 like any IPv4 peer.
    if (memcmp(a6, mapped_prefix, 12) == 0) {
      k = 4;
      memcpy(bytes, a6 + 12, 4);
    } else {
      k = 6;
      memcpy(bytes, a6, 16);
    }
  }
  set_no_delay_when_usable(s);
  if (kind) *kind = k;
  if (k == 4 || k == 6) {
    if (address) memcpy(address, bytes, k == 4 ? 4 : 16);
    if (text) qb_inet_ntop(k, bytes, text);
  }
  return s;
}

int32_t skt_accept_plain(int32_t sock) {
  int32_t s = accept_retrying(sock, nullptr, nullptr);
  if (s >= 0) set_no_delay_when_usable(s);
  return s;
}

int32_t skt_accept_pending(int32_t sock) {
  // Only a poll that found nothing returns here; a failed poll goes on to skt_accept, which
  // reports -1 itself.
  if (plat_wait_socket(sock, PLAT_WAIT_READ, 0) == 0) return -1;
  return skt_accept(sock, nullptr, nullptr, nullptr);
}

int32_t skt_accept_with_timeout(int32_t sock, uint32_t timeout_us) {
  if (plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) == 0) return -1;
  return skt_accept(sock, nullptr, nullptr, nullptr);
}

int32_t skt_is_connected(int32_t sock) {
  if (sock < 0) return 0;
  int32_t w = plat_wait_socket(sock, PLAT_WAIT_READ, 0);
  // Nothing to read also means no end of stream, so an idle connection counts as usable.
  if (w == 0) return 1;
  if (w < 0) return 0;
  char c;
  // MSG_PEEK leaves the byte for the next real read, and MSG_DONTWAIT keeps the check from
  // blocking should the data be gone since the poll.
  int64_t r = plat_recv(sock, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  // A read of 0 is the peer's close. Data sent before that close still gives 1, so the end shows
  // only once those bytes have been read.
  return r > 0 ? 1 : (r == 0 ? 0 : -1);
}

int32_t skt_wait_readable(int32_t sock, uint32_t timeout_us) {
  return wait_result(sock, PLAT_WAIT_READ, timeout_us);
}

int32_t skt_wait_writable(int32_t sock, uint32_t timeout_us) {
  return wait_result(sock, PLAT_WAIT_WRITE, timeout_us);
}

int32_t skt_wait_exception(int32_t sock, uint32_t timeout_us) {
  return wait_result(sock, PLAT_WAIT_EXCEPT, timeout_us);
}

void skt_set_delay(int32_t sock, int32_t flag) {
  // The option has the opposite sense to the flag: delay on means TCP_NODELAY 0.
  set_option_when_usable(sock, IPPROTO_TCP, TCP_NODELAY, flag ? 0 : 1);
}

void skt_set_keepalive(int32_t sock, int32_t value) {
  set_option_when_usable(sock, SOL_SOCKET, SO_KEEPALIVE, value);
}

void skt_set_send_buffer(int32_t sock, int32_t bytes) {
  set_option_when_usable(sock, SOL_SOCKET, SO_SNDBUF, bytes);
}

void skt_set_receive_buffer(int32_t sock, int32_t bytes) {
  set_option_when_usable(sock, SOL_SOCKET, SO_RCVBUF, bytes);
}

void skt_flush(int32_t sock) {
  if (sock < 0 || !skt_is_connected(sock)) return;
  // Turning the delay off releases bytes held back for a fuller segment. The last call turns it on
  // again whatever it was before, so a socket that had TCP_NODELAY set leaves here without it.
  plat_set_int_option(sock, IPPROTO_TCP, TCP_NODELAY, 1);
  plat_send(sock, "", 0);
  plat_set_int_option(sock, IPPROTO_TCP, TCP_NODELAY, 0);
}

int32_t qb_inet_ntop(int32_t kind, const uint8_t* address, d_string* text) {
  if (kind != 4 && kind != 6) {
    REPORT_ERROR(ERR_ERROR, "unknown/unsupported address family ID (%d)\n", kind);
    return -1;
  }
  // 64 bytes hold the longest address text with its NUL, 46 bytes for IPv6.
  if (!reserve_d_string(text, 64)) return -1;
  const char* r = inet_ntop(kind == 4 ? AF_INET : AF_INET6, address, text->buf, (socklen_t)text->capacity);
  if (!r) {
    reset_d_string(text);
    return -1;
  }
  // inet_ntop wrote straight into the buffer, so the string's length has to be brought into line
  // afterwards.
  set_len_d_string(text, strlen(text->buf));
  return 0;
}
