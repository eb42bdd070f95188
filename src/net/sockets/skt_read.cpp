// Receiving fields, blocks, counted values and whole streams.
#include <arpa/inet.h>
#include <string.h>

#include "platform/socket_posix.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt_internal.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace skt_detail {

// Only a result of 0 counts as a timeout; after a failed wait the receive that follows reports the
// error.
int32_t readable_or_skipped(int32_t sock, uint32_t timeout_us) {
  if (timeout_us == 0) return 1;
  return plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) != 0;
}

// A receive may bring less than was asked, so each round asks again for the rest. With a piece of
// 32767 and n = 70000, full receives bring 32767, 32767 and 4466 bytes. After an error the count
// is lost, though earlier bytes are already in buf.
int64_t recv_pieces(int32_t sock, void* buf, int64_t n) {
  int64_t piece = piece_size(sock, SO_RCVBUF);
  char* p = (char*)buf;
  int64_t got = 0;
  while (got < n) {
    int64_t chunk = n - got < piece ? n - got : piece;
    int64_t r = plat_recv(sock, p + got, (uint64_t)chunk, 0);
    if (r == 0) break;
    if (r < 0) return -1;
    got += r;
  }
  return got;
}

int32_t read_counted(int32_t sock, d_string* s, uint32_t timeout_us) {
  // A timeout here comes before the reset, so s still holds its old content.
  if (!readable_or_skipped(sock, timeout_us)) return -1;
  reset_d_string(s);
  uint32_t wire;
  if (recv_pieces(sock, &wire, 4) != 4) return 0;
  int32_t n = (int32_t)ntohl(wire);
  // A length of 0 is a valid empty value and has no body to wait for; a negative one is refused.
  if (n == 0) return 1;
  if (n < 0) return 0;
  if (!readable_or_skipped(sock, timeout_us)) return -1;
  // The peer's length is not trusted with an allocation: the buffer grows
  // (doubling, capped at n + 1) only as far as the bytes that really come.
  int64_t piece = piece_size(sock, SO_RCVBUF);
  // s->len keeps its reset value until the body is complete, so growing the buffer has to carry
  // over all its bytes, not just the first len.
  int64_t got = 0;
  while (got < n) {
    int64_t chunk = n - got < piece ? n - got : piece;
    uint64_t need = (uint64_t)(got + chunk + 1);
    if (s->capacity < need) {
      // Example with capacity 32768, n = 100000, a piece of 32767 and full receives: after the
      // first piece need is 65535 and 65536 is asked for. After the second, need is 98302 and
      // doubling would give 131072, so the cap of 100001 is used, which also fits the last piece
      // and the NUL.
      uint64_t doubled = 2 * s->capacity < (uint64_t)n + 1 ? 2 * s->capacity : (uint64_t)n + 1;
      if (!reserve_d_string(s, doubled > need ? doubled : need)) {
        reset_d_string(s);
        return 0;
      }
    }
    int64_t r = plat_recv(sock, s->buf + got, (uint64_t)chunk, 0);
    // A close counts as a failure here, because the length promised more bytes.
    if (r <= 0) {
      reset_d_string(s);
      return 0;
    }
    got += r;
  }
  s->buf[n] = 0;
  set_len_d_string(s, (uint64_t)n);
  return 1;
}

}  // namespace skt_detail

using namespace skt_detail;

namespace {

// The integer readers have no separate status, so this value stands for a timeout, an error or an
// early close.
constexpr int32_t ABSENT = 100000000;
// Bytes that skt_read_to_end gathers in one round, and the room it makes ready for each.
constexpr int64_t TO_END_PIECE = 32768;

// Reads exactly n bytes of a fixed field; 1, or 0 on an error or early close.
int32_t read_field(int32_t sock, void* out, int64_t n) { return recv_pieces(sock, out, n) == n; }

// Grows s so that it holds at least need bytes, doubling; 1, or 0 when no memory.
int32_t grow_for(d_string* s, uint64_t need) {
  // With capacity 32769 and need 65537 the doubled size 65538 is asked for; a need beyond the
  // double is asked for as it is. Doubling keeps the number of regrowths small on long streams.
  if (s->capacity >= need) return 1;
  uint64_t doubled = 2 * s->capacity;
  return reserve_d_string(s, doubled > need ? doubled : need);
}

// For bytes received straight into the buffer, which the string's own length does not yet count.
// The capacity must exceed len, for the NUL.
void end_text_at(d_string* s, uint64_t len) {
  s->buf[len] = 0;
  set_len_d_string(s, len);
}

// Appends one received byte; false after the report when s cannot grow. A reader that
// went on would hand back the stream with bytes missing from its middle.
bool keep_byte(d_string* s, char c) {
  // The append is judged by its result: not above the old length means that the byte was not
  // added.
  uint64_t before = s->len;
  if (append_char_d_string(s, c) > before) return true;
  report_error_text(ERR_MEMORY, "out of memory");
  return false;
}

}  // namespace

// The integer travels in network byte order, as skt_send_int writes it.
int32_t skt_read_int(int32_t sock) {
  uint32_t wire;
  if (!read_field(sock, &wire, 4)) return ABSENT;
  return (int32_t)ntohl(wire);
}

// The 4 bytes are used as they come, without a byte swap, matching skt_send_float; both ends need
// the same float layout. A failure yields 0.0.
float skt_read_float(int32_t sock) {
  float v;
  return read_field(sock, &v, 4) ? v : 0.0f;
}

// Same rule as for the float, with 8 bytes.
double skt_read_double(int32_t sock) {
  double v;
  return read_field(sock, &v, 8) ? v : 0.0;
}

// The status is dropped: a value cut short leaves s reset and looks like an empty one. The pointer
// belongs to s and lasts only until s changes.
char* skt_read_counted_string(int32_t sock, d_string* s) {
  read_counted(sock, s, 0);
  return s->buf;
}

// Returns the body's length; 0 stands for an empty body as well as for a failure.
int32_t skt_read_counted_block(int32_t sock, d_string* s) {
  return read_counted(sock, s, 0) == 1 ? (int32_t)s->len : 0;
}

// The result never exceeds n, so the narrowing cast loses nothing. A count below n means that the
// peer closed early.
int32_t skt_read_block(int32_t sock, void* buf, int32_t n) {
  if (n <= 0) return 0;
  return (int32_t)recv_pieces(sock, buf, n);
}

int64_t skt_read_block64(int32_t sock, void* buf, int64_t n) {
  if (n <= 0) return 0;
  return recv_pieces(sock, buf, n);
}

// Here SKT_NO_WAIT skips the wait, not 0. A timeout leaves buf untouched, since the clearing comes
// later; after an early close the bytes past the returned count are zero.
int32_t skt_read_block_after_wait(void* buf, int32_t n, int32_t sock, uint32_t timeout_us) {
  if (timeout_us != SKT_NO_WAIT && plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) == 0) return 0;
  if (n <= 0) return 0;
  memset(buf, 0, (size_t)n);
  return (int32_t)recv_pieces(sock, buf, n);
}

// The wait covers only the arrival of the first data; the rest of the field is received without a
// further wait. This also holds for the float and double forms.
int32_t skt_read_int_with_timeout(int32_t sock, uint32_t timeout_us) {
  if (!readable_or_skipped(sock, timeout_us)) return ABSENT;
  return skt_read_int(sock);
}

float skt_read_float_with_timeout(int32_t sock, uint32_t timeout_us) {
  if (!readable_or_skipped(sock, timeout_us)) return 0.0f;
  return skt_read_float(sock);
}

double skt_read_double_with_timeout(int32_t sock, uint32_t timeout_us) {
  if (!readable_or_skipped(sock, timeout_us)) return 0.0;
  return skt_read_double(sock);
}

// Null means a timeout only; other failures return the buffer of the reset string.
char* skt_read_counted_string_with_timeout(int32_t sock, d_string* s, uint32_t timeout_us) {
  return read_counted(sock, s, timeout_us) < 0 ? nullptr : s->buf;
}

int32_t skt_read_counted_block_with_timeout(int32_t sock, d_string* s, uint32_t timeout_us) {
  return read_counted(sock, s, timeout_us) == 1 ? (int32_t)s->len : 0;
}

// Each byte has its own wait, so n = 10 with a one-second timeout can take nearly ten seconds.
// Timeout, close and error all end the loop alike and give the count so far, with zeros after it
// in buf.
int32_t skt_read_bytes_with_timeout(void* buf, int32_t n, int32_t sock, uint32_t timeout_us) {
  if (n <= 0) return 0;
  memset(buf, 0, (size_t)n);
  char* p = (char*)buf;
  int32_t got = 0;
  while (got < n) {
    if (plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) == 0) break;
    if (plat_recv(sock, p + got, 1, 0) <= 0) break;
    got++;
  }
  return got;
}

// Writes over s from position 0 rather than appending. Returns the total, or -1 when memory runs
// out or a receive fails; s then still holds what had come, properly ended. The wait comes once
// per round of up to 32768 bytes, not before each receive.
int64_t skt_read_to_end(d_string* s, int32_t sock, uint32_t timeout_us) {
  int64_t piece = piece_size(sock, SO_RCVBUF);
  uint64_t total = 0;
  for (;;) {
    if (timeout_us != SKT_NO_WAIT && plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) == 0) break;
    if (!grow_for(s, total + TO_END_PIECE + 1)) {
      end_text_at(s, total);
      report_error_text(ERR_MEMORY, "out of memory");
      return -1;
    }
    int64_t got = 0;
    while (got < TO_END_PIECE) {
      int64_t chunk = TO_END_PIECE - got < piece ? TO_END_PIECE - got : piece;
      int64_t r = plat_recv(sock, s->buf + total + got, (uint64_t)chunk, 0);
      if (r == 0) break;
      if (r < 0) {
        end_text_at(s, total + (uint64_t)got);
        return -1;
      }
      got += r;
    }
    total += (uint64_t)got;
    // Only a round without any byte ends the stream. A stream of 40000 bytes takes rounds of
    // 32768, 7232 and 0.
    if (got == 0) break;
  }
  end_text_at(s, total);
  return (int64_t)total;
}

// n limits a single receive, not the total. Returns 1 at the peer's close and 0 on an error, on
// lack of memory or for n of 0 or less; s keeps the text gathered before a failure.
int32_t skt_read_text_to_end(d_string* s, int32_t n, int32_t sock) {
  reset_d_string(s);
  if (n <= 0) return 0;
  int64_t piece = piece_size(sock, SO_RCVBUF);
  char* scratch = (char*)alloc_zeroed_mem((uint64_t)n + 1);
  if (!scratch) {
    report_error_text(ERR_MEMORY, "out of memory");
    return 0;
  }
  int32_t result;
  for (;;) {
    memset(scratch, 0, (size_t)n + 1);
    int64_t r = plat_recv(sock, scratch, (uint64_t)(n < piece ? n : piece), 0);
    if (r <= 0) {
      result = r == 0 ? 1 : 0;
      break;
    }
    uint64_t before = s->len;
    append_n_d_string(s, scratch, (uint64_t)r);
    // A length that did not grow by exactly r shows a failed append. The loop is left by break so
    // that scratch is freed on the way out.
    if (s->len != before + (uint64_t)r) {
      report_error_text(ERR_MEMORY, "out of memory");
      result = 0;
      break;
    }
  }
  free_mem(scratch);
  return result;
}

// Returns 1 once the peer closes and 0 on a receive error or lack of memory, with the bytes so far
// left in s.
int32_t skt_read_bytes_to_end(d_string* s, int32_t sock) {
  reset_d_string(s);
  char piece[4096];
  for (;;) {
    int64_t r = plat_recv(sock, piece, sizeof piece, 0);
    if (r == 0) return 1;
    if (r < 0) return 0;
    for (int64_t i = 0; i < r; i++)
      if (!keep_byte(s, piece[i])) return 0;
  }
}

// Timeout, close and error all end the read normally with the count so far; -1 is kept for a
// string that could not grow.
int64_t skt_read_to_end_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us) {
  reset_d_string(s);
  for (;;) {
    if (plat_wait_socket(sock, PLAT_WAIT_READ, timeout_us) == 0) break;
    char c;
    if (plat_recv(sock, &c, 1, 0) <= 0) break;
    if (!keep_byte(s, c)) return -1;
  }
  return (int64_t)s->len;
}

// Returns 1 when the marker came and 0 when the stream ended first. The marker itself is consumed
// but not stored in s. An empty or null marker succeeds at once without reading.
int32_t skt_read_until_marker(d_string* s, const char* marker, int32_t sock) {
  reset_d_string(s);
  uint64_t m = marker ? strlen(marker) : 0;
  if (m == 0) return 1;
  // The held bytes need no buffer of their own, because they equal the first k bytes of marker.
  uint64_t k = 0;  // marker bytes matched so far, the last bytes received
  for (;;) {
    char c;
    if (plat_recv(sock, &c, 1, 0) <= 0) {
      // The bytes held as a partial match were data after all.
      for (uint64_t i = 0; i < k; i++)
        if (!keep_byte(s, marker[i])) break;
      return 0;
    }
    if (c == marker[k]) {
      if (++k == m) return 1;
      continue;
    }
    // The held bytes plus c are marker[0..k-1] c. Keep the longest tail of
    // them that starts the marker again (so "EEND" still finds "END"); the
    // bytes before that tail are data.
    uint64_t j = k;
    // Example with marker "ababc" after "abab" (k = 4) and c = 'a': j = 4 fails as marker[3] is
    // 'b'; at j = 3 marker[2] is 'a' and the "ab" before it equals marker[2..3], so the loop
    // stops. Then data is 2, "ab" goes to s and matching resumes with k = 3.
    for (; j > 0; j--) {
      if (marker[j - 1] != c) continue;
      if (memcmp(marker, marker + (k - j + 1), j - 1) == 0) break;
    }
    // When no tail fits, j is 0 and all k held bytes plus c are data; only then does the loop
    // below reach i == k and store c.
    uint64_t data = k + 1 - j;
    for (uint64_t i = 0; i < data; i++)
      if (!keep_byte(s, i < k ? marker[i] : c)) return 0;
    k = j;
  }
}
