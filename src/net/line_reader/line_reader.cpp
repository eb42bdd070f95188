/*
 * Peeks at the bytes waiting in the socket to find the LF, then takes just the bytes up to it, so
 * that anything after the line stays queued. A line longer than the buffer is gathered over
 * several rounds.
 */
#include "net/line_reader/line_reader.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

#include "net/sockets/skt.h"
#include "base/dstring/d_string.h"

int32_t read_protocol_line_qix(d_string* s, int32_t sock, uint32_t timeout_ms, uint64_t cap) {
  reset_d_string(s);
  char buf[65536];
  for (;;) {
    if (timeout_ms) {
      if (!skt_wait_readable(sock, timeout_ms * 1000u)) return 0;
    } else {
      while (!skt_wait_readable(sock, 1000000u)) {
      }
    }
    // Look first, then take exactly what belongs to this line.
    ssize_t n = recv(sock, buf, sizeof buf, MSG_PEEK);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return 0;
    const char* lf = (const char*)memchr(buf, '\n', (size_t)n);
    size_t take = lf ? (size_t)(lf - buf) + 1 : (size_t)n;
    ssize_t got = recv(sock, buf, take, 0);
    if (got <= 0) return 0;
    // The LF is dropped only if the second recv gave all that was asked: for "ab\n" take is 3 and
    // body 2. Had only "ab" come, both bytes are kept and the next round fetches the LF.
    size_t body = lf && (size_t)got == take ? take - 1 : (size_t)got;
    // The LF does not count towards cap. On -1 the bytes of this round have already left the
    // socket.
    if (s->len + body > cap) return -1;
    if (!append_bytes_d_string(s, buf, body)) return 0;
    if (lf && (size_t)got == take) return 1;
  }
}

void cut_line_qix(d_string* s, uint64_t len) {
  if (len > s->len) return;
  set_len_d_string(s, len);
  s->buf[len] = 0;
}
