// Loopback listeners, the local port of a socket, name resolution to address
// texts, and block reads bounded by a timeout per piece.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>

#include "platform/socket_posix.h"
#include "net/sockets/skt_internal.h"
#include "net/sockets/skt_wire.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// Upper bound handed to listen for connections that wait to be accepted.
constexpr int32_t LOCAL_BACKLOG = 64;

}  // namespace

// Returns a listening socket that the caller must close, or -1 with nothing left open. Port 0 lets
// the system pick a free port, which skt_local_port then tells.
int32_t skt_open_loopback(int32_t kind, int32_t port) {
  if ((kind != 4 && kind != 6) || port < 0 || port > 65535) return -1;
  int32_t sock = plat_socket(kind == 4 ? AF_INET : AF_INET6, SOCK_STREAM, IPPROTO_TCP);
  if (sock < 0) return -1;
  sockaddr_storage a;
  memset(&a, 0, sizeof a);
  socklen_t len;
  if (kind == 4) {
    sockaddr_in* a4 = (sockaddr_in*)&a;
    a4->sin_family = AF_INET;
    a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a4->sin_port = htons((uint16_t)port);
    len = sizeof *a4;
  } else {
    sockaddr_in6* a6 = (sockaddr_in6*)&a;
    a6->sin6_family = AF_INET6;
    a6->sin6_addr = in6addr_loopback;
    a6->sin6_port = htons((uint16_t)port);
    len = sizeof *a6;
    // Keeps the IPv6 listener off IPv4, so that a separate IPv4 listener can hold the same port
    // number. The option has to be set before bind.
    if (plat_set_int_option(sock, IPPROTO_IPV6, IPV6_V6ONLY, 1) != 0) {
      plat_close(sock);
      return -1;
    }
  }
  // SO_REUSEADDR must precede bind; it allows a port to be bound again while old connections on it
  // linger in TIME_WAIT. The first step to fail ends the chain and leads to the close below.
  if (plat_set_int_option(sock, SOL_SOCKET, SO_REUSEADDR, 1) == 0 && bind(sock, (sockaddr*)&a, len) == 0 &&
      listen(sock, LOCAL_BACKLOG) == 0)
    return sock;
  plat_close(sock);
  return -1;
}

// Gives the port in host byte order, or -1 for a negative socket, a failed query or a family other
// than IPv4 and IPv6.
int32_t skt_local_port(int32_t sock) {
  if (sock < 0) return -1;
  sockaddr_storage a;
  socklen_t len = sizeof a;
  if (getsockname(sock, (sockaddr*)&a, &len) != 0) return -1;
  if (a.ss_family == AF_INET6) return ntohs(((sockaddr_in6*)&a)->sin6_port);
  if (a.ss_family == AF_INET) return ntohs(((sockaddr_in*)&a)->sin_port);
  return -1;
}

int32_t skt_is_loopback_address(int32_t kind, const uint8_t* address) {
  if (kind == 4) return address[0] == 127;
  if (kind != 6) return 0;
  static const uint8_t loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const uint8_t mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (memcmp(address, loopback6, 16) == 0) return 1;
  return memcmp(address, mapped_prefix, 12) == 0 && address[12] == 127;
}

// Appends to out and returns how many texts were added; 0 covers an empty host, a failed lookup
// and a lookup without usable addresses.
int32_t skt_resolve(const char* host, d_strings* out) {
  if (!host || !*host) return 0;
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return 0;
  int32_t added = 0;
  char text[INET6_ADDRSTRLEN];
  for (addrinfo* a = list; a; a = a->ai_next) {
    const void* bytes = nullptr;
    if (a->ai_family == AF_INET) bytes = &((sockaddr_in*)a->ai_addr)->sin_addr;
    if (a->ai_family == AF_INET6) bytes = &((sockaddr_in6*)a->ai_addr)->sin6_addr;
    // Entries of other families, or ones that cannot be turned into text, are passed over without
    // ending the loop.
    if (!bytes || !inet_ntop(a->ai_family, bytes, text, sizeof text)) continue;
    if (append_d_strings(out, text) != QB_ABSENT) added++;
  }
  freeaddrinfo(list);
  return added;
}

// The timeout starts anew for each piece, so the whole call may take longer. A timeout, a failed
// wait or the peer's close gives the bytes received so far, while a receive error gives -1 even
// after some bytes came.
int64_t skt_read_block_with_timeout(int32_t sock, void* buf, int64_t n, uint32_t timeout_us) {
  int64_t piece = skt_detail::piece_size(sock, SO_RCVBUF);
  char* p = (char*)buf;
  int64_t got = 0;
  while (got < n) {
    if (plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) != 1) break;
    int64_t chunk = n - got < piece ? n - got : piece;
    int64_t r = plat_recv(sock, p + got, (uint64_t)chunk, 0);
    if (r == 0) break;
    if (r < 0) return -1;
    got += r;
  }
  return got;
}
