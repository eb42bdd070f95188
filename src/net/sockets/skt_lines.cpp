// Line readers over a socket: one byte per platform call, so that no byte
// past the line's end is consumed.
#include <time.h>

#include "platform/socket_posix.h"
#include "platform/time_win.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "base/load/load.h"

namespace {

// Receives one byte; the platform result (1, 0 at the peer's close, -1).
int64_t recv_byte(int32_t sock, char* c) { return plat_recv(sock, c, 1, 0); }

// Ends a line written from position 0 through set_char_d_string: a NUL at
// pos, and the length pos (set_char_d_string alone would keep a longer old length).
void end_line_at(d_string* s, uint64_t pos) {
  if (set_char_d_string(s, pos, 0)) set_len_d_string(s, pos);
}

// Reads to LF, CR kept, writing over s from position 0. 1 when the LF came.
int32_t read_lf_line(d_string* s, int32_t sock) {
  uint64_t pos = 0;
  for (;;) {
    char c;
    if (recv_byte(sock, &c) <= 0) {
      end_line_at(s, pos);
      return 0;
    }
    if (c == '\n') {
      end_line_at(s, pos);
      return 1;
    }
    set_char_d_string(s, pos++, c);
  }
}

// Reads to LF into s (reset first), waiting (always) for each byte unless
// timed is 0; then removes trailing CRs and traces. 1 when the LF came.
int32_t read_traced(d_string* s, int32_t sock, int32_t timed, uint32_t timeout_us, int32_t trace,
                    FILE* stream) {
  reset_d_string(s);
  int32_t got_lf = 0;
  for (;;) {
    if (timed && plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) == 0) break;
    char c;
    if (recv_byte(sock, &c) <= 0) break;
    if (c == '\n') {
      got_lf = 1;
      break;
    }
    append_char_d_string(s, c);
  }
  uint64_t len = s->len;
  while (len > 0 && s->buf[len - 1] == '\r') len--;
  s->buf[len] = 0;
  set_len_d_string(s, len);
  skt_trace_line(s->buf, trace, stream);
  return got_lf;
}

}  // namespace

void skt_trace_line(const char* line, int32_t trace, FILE* stream) {
  if (!stream || !trace || !line || !*line) return;
  int64_t now = (int64_t)time(nullptr);
  tm_win t;
  if (localtime_r_win(&now, &t))
    fprintf(stream, "TIME=%.2d/%.2d/%.4d %.2d:%.2d:.%2d\n", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900,
            t.tm_hour, t.tm_min, t.tm_sec);
  fprintf(stream, "%s\n", line);
  fflush(stream);
}

int32_t skt_read_line(d_string* s, int32_t sock) {
  reset_d_string(s);
  int32_t started = 0;
  for (;;) {
    char c;
    if (recv_byte(sock, &c) <= 0) return 0;
    if (c == 0 || c == '\r' || c == '\n') {
      if (started) return 1;
      continue;
    }
    started = 1;
    append_char_d_string(s, c);
  }
}

int32_t skt_read_lf_line(d_string* s, int32_t sock) { return read_lf_line(s, sock); }

int32_t skt_read_line_echo(d_string* s, int32_t sock, FILE* echo) {
  int32_t r = read_lf_line(s, sock);
  if (r == 1 && echo && s->buf[0]) {
    fprintf(echo, "%s\n", s->buf);
    fflush(echo);
  }
  return r;
}

int32_t skt_read_line_or_file(d_string* s, FILE* stream, int32_t sock) {
  if (stream) return read_line_d_string(s, stream);
  if (sock < 0 || !skt_is_connected(sock)) return 0;
  return read_lf_line(s, sock);
}

int32_t skt_read_line_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us) {
  reset_d_string(s);
  for (;;) {
    if (plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) == 0) return 0;
    char c;
    if (recv_byte(sock, &c) <= 0) return 0;
    if (c == '\n') return 1;
    append_char_d_string(s, c);
  }
}

int32_t skt_read_line_capped_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us, uint64_t cap) {
  reset_d_string(s);
  for (;;) {
    if (plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) == 0) return 0;
    char c;
    if (recv_byte(sock, &c) <= 0) return 0;
    if (c == '\n') return 1;
    if (s->len >= cap) return -1;
    append_char_d_string(s, c);
  }
}

int32_t skt_read_nonempty_line_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us) {
  reset_d_string(s);
  uint64_t pos = 0;
  for (;;) {
    char c;
    if (plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) == 0 || recv_byte(sock, &c) <= 0) {
      end_line_at(s, pos);
      return 0;
    }
    if (c == '\r' || c == '\n') {
      if (pos == 0) continue;
      end_line_at(s, pos);
      return 1;
    }
    set_char_d_string(s, pos++, c);
  }
}

int32_t skt_read_line_traced(d_string* s, int32_t sock, int32_t trace, FILE* stream) {
  return read_traced(s, sock, 0, 0, trace, stream);
}

int32_t skt_read_line_traced_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us,
                                          int32_t trace, FILE* stream) {
  return read_traced(s, sock, 1, timeout_us, trace, stream);
}
