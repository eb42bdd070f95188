#include "search/index/doc_sender/doc_sender.h"

#include <arpa/inet.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"

namespace {

constexpr int32_t SEND_DOCUMENT = 512;
constexpr int32_t SEND_COMMAND = 513;

// Connects to the sender's server; -1 when it cannot be reached in time.
int32_t connect_to(doc_sender* s) {
  if (!s->host->len) return -1;
  int32_t sock = skt_open_with_timeout(s->host->buf, (int32_t)s->port, s->timeout);
  if (sock < 0) return -1;
  if (!skt_is_connected(sock)) {
    skt_close(sock);
    return -1;
  }
  return sock;
}

bool send_int(int32_t sock, int32_t value, uint32_t timeout) {
  return skt_wait_writable(sock, timeout) && skt_send_int(sock, value) >= 0;
}

// The length up to the NUL, then the bytes, each piece after a bounded wait.
bool send_string(int32_t sock, const char* text, uint32_t timeout) {
  size_t n = text ? strlen(text) : 0;
  if (n > 0x7fffffff || !send_int(sock, (int32_t)n, timeout)) return false;
  while (n) {
    // Small pieces: a writable socket takes one without blocking, so a stalled server cannot hold the send.
    int32_t piece = n > 4096 ? 4096 : (int32_t)n;
    if (!skt_wait_writable(sock, timeout) || skt_send_block(sock, text, piece) < 0) return false;
    text += piece;
    n -= (size_t)piece;
  }
  return true;
}

// Reads a reply integer; false when it did not arrive in time.
bool read_u32(int32_t sock, uint32_t* value, uint32_t timeout) {
  uint8_t b[4];
  if (skt_read_block_with_timeout(sock, b, 4, timeout) != 4) return false;
  uint32_t v;
  memcpy(&v, b, 4);
  *value = ntohl(v);
  return true;
}

// Reads and drops a message string, never holding more than one piece of it.
void drop_message(int32_t sock, uint32_t timeout) {
  uint32_t n;
  if (!read_u32(sock, &n, timeout)) return;
  uint8_t buf[4096];
  while (n) {
    int64_t piece = n > sizeof buf ? (int64_t)sizeof buf : (int64_t)n;
    if (skt_read_block_with_timeout(sock, buf, piece, timeout) != piece) return;
    n -= (uint32_t)piece;
  }
}

// Reads the reply and closes the connection; 1 for "accepted".
int32_t finish(int32_t sock, uint32_t timeout, bool sent) {
  uint32_t reply = 2;
  if (sent && read_u32(sock, &reply, timeout) && reply == 1) drop_message(sock, timeout);
  skt_close(sock);
  return sent && reply == 0 ? 1 : 0;
}

}  // namespace

doc_sender* new_doc_sender_qix(void) {
  doc_sender* s = (doc_sender*)alloc_zeroed_mem(sizeof(doc_sender));
  if (!s) return nullptr;
  s->host = new_d_string(32);
  if (!s->host) {
    free_mem(s);
    return nullptr;
  }
  s->timeout = 20000000;
  return s;
}

void free_doc_sender_qix(doc_sender* s) {
  if (!s) return;
  free_d_string(s->host);
  free_mem(s);
}

void set_host_doc_sender_qix(doc_sender* s, const char* host, uint32_t port) {
  // Replaced, not appended: two hosts run together name no host at all.
  set_d_string(s->host, host ? host : "");
  s->port = port;
}

void set_timeout_doc_sender_qix(doc_sender* s, uint32_t microseconds) { s->timeout = microseconds; }

int32_t send_doc_doc_sender_qix(doc_sender* s, const char* url, const char* text) {
  int32_t sock = connect_to(s);
  if (sock < 0) return 0;
  uint32_t t = s->timeout;
  bool sent = send_int(sock, 1, t) && send_int(sock, SEND_DOCUMENT, t) && send_string(sock, url, t) &&
              send_string(sock, text, t);
  return finish(sock, t, sent);
}

int32_t send_command_doc_sender_qix(doc_sender* s, int32_t argument) {
  int32_t sock = connect_to(s);
  if (sock < 0) return 0;
  uint32_t t = s->timeout;
  bool sent = send_int(sock, 1, t) && send_int(sock, SEND_COMMAND, t) && send_int(sock, argument, t);
  return finish(sock, t, sent);
}
