// Sending by the wire conventions.
#include <arpa/inet.h>
#include <string.h>

#include "platform/socket_posix.h"
#include "net/sockets/skt_internal.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"

namespace skt_detail {

// The size is asked for at each call, so a changed buffer option takes effect on the next
// transfer. A reported 65536 gives pieces of 65535. Sizes below 2 are refused because a piece of 0
// bytes would never advance the loops.
int64_t piece_size(int32_t sock, int32_t option) {
  if (sock < 0 || !skt_is_connected(sock)) return DEFAULT_PIECE;
  int32_t size = 0;
  if (plat_get_int_option(sock, SOL_SOCKET, option, &size) != 0 || size < 2) return DEFAULT_PIECE;
  return (int64_t)size - 1;
}

// A send may take fewer bytes than offered; the next round continues after those taken. On -1 the
// peer may already have received earlier pieces. With n of 0 or less nothing is sent and the
// result is 0.
int64_t send_pieces(int32_t sock, const void* buf, int64_t n, int64_t* last) {
  int64_t piece = piece_size(sock, SO_SNDBUF);
  const char* p = (const char*)buf;
  int64_t sent = 0;
  *last = 0;
  while (sent < n) {
    int64_t chunk = n - sent < piece ? n - sent : piece;
    int64_t r = plat_send(sock, p + sent, (uint64_t)chunk);
    *last = r;
    if (r <= 0) return -1;
    sent += r;
  }
  return sent;
}

// A wait that fails counts as writable, so the error surfaces in the send itself.
int32_t writable_or_skipped(int32_t sock, uint32_t timeout_us) {
  if (timeout_us == 0) return 1;
  return plat_wait_socket(sock, PLAT_WAIT_WRITE, timeout_us) != 0;
}

}  // namespace skt_detail

using namespace skt_detail;

namespace {

// Sends one fixed field; the last platform send result.
int32_t send_field(int32_t sock, const void* bytes, int64_t n) {
  // The result is that of the last piece, not the total: 100000 bytes in pieces of 65535, each
  // sent whole, give 34465. Callers should test only whether it is above 0.
  int64_t last;
  send_pieces(sock, bytes, n, &last);
  return (int32_t)last;
}

// Network byte order, which skt_read_int and read_counted turn back.
int32_t send_int_field(int32_t sock, int32_t value) {
  uint32_t wire = htonl((uint32_t)value);
  return send_field(sock, &wire, 4);
}

// Sends a counted body: the length, then (when n > 0) the bytes. With a
// timeout, a wait (zero skips) precedes each of the two. 1 when all went,
// 0 on a timeout, -1 on a failed send; *last gets the last send result.
int32_t send_counted(int32_t sock, int32_t n, const void* buf, uint32_t timeout_us, int32_t* last) {
  *last = 0;
  // A timeout here has sent nothing, and *last stays 0.
  if (!writable_or_skipped(sock, timeout_us)) return 0;
  *last = send_int_field(sock, n);
  if (*last <= 0) return -1;
  // A count of 0 or less is sent as the length alone, and buf is not touched, so it may be null.
  if (n <= 0) return 1;
  // The length has already gone when this wait runs out, and *last holds its send result. Sending
  // the whole value again would put a second length where the peer expects the body.
  if (!writable_or_skipped(sock, timeout_us)) return 0;
  *last = send_field(sock, buf, n);
  return *last <= 0 ? -1 : 1;
}

}  // namespace

// Sends the bytes without their NUL and without a length, so the peer needs another way to find
// the end. text must not be null; an empty one sends nothing and gives 1.
int32_t skt_send_string(int32_t sock, const char* text) {
  int64_t last;
  return send_pieces(sock, text, (int64_t)strlen(text), &last) < 0 ? 0 : 1;
}

// Differs from skt_send_string in its result: the byte count, which is 0 for empty text, or -1 on
// a failure.
int32_t skt_send_text(int32_t sock, const char* text) {
  int64_t last;
  int64_t n = (int64_t)strlen(text);
  return send_pieces(sock, text, n, &last) < 0 ? -1 : (int32_t)n;
}

// Works on a copy so that the text and its LF go out as one run of bytes. The copy is freed before
// the result is judged, on success and failure alike; 0 also covers a copy that could not be made.
int32_t skt_send_line(int32_t sock, const char* text) {
  d_string* copy = new_d_string(255);
  if (!copy) return 0;
  set_d_string(copy, text);
  append_char_d_string(copy, '\n');
  int64_t last;
  int64_t r = send_pieces(sock, copy->buf, (int64_t)strlen(copy->buf), &last);
  free_d_string(copy);
  return r < 0 ? 0 : 1;
}

// A size of 0 or less is handed back as it is and nothing is sent.
int32_t skt_send_block(int32_t sock, const void* buf, int32_t n) {
  int64_t last;
  if (n <= 0) return n;
  return send_pieces(sock, buf, n, &last) < 0 ? -1 : n;
}

// The same contract for sizes beyond 32 bits.
int64_t skt_send_block64(int32_t sock, const void* buf, int64_t n) {
  int64_t last;
  if (n <= 0) return n;
  return send_pieces(sock, buf, n, &last) < 0 ? -1 : n;
}

// Returns the platform's send result, above 0 on success, whereas the form with a timeout reduces
// it to 1 or 0.
int32_t skt_send_int(int32_t sock, int32_t value) { return send_int_field(sock, value); }

// Sent in the host's own byte order, unlike the integer; the double below follows the same rule.
int32_t skt_send_float(int32_t sock, float value) { return send_field(sock, &value, 4); }

int32_t skt_send_double(int32_t sock, double value) { return send_field(sock, &value, 8); }

// Null is sent as an empty string. The result is that of the last send: for "abc" sent whole that
// is 3, from the body, and for an empty string 4, from the length field.
int32_t skt_send_counted_string(int32_t sock, const char* text) {
  int32_t last;
  int32_t n = text ? (int32_t)strlen(text) : 0;
  send_counted(sock, n, text, 0, &last);
  return last;
}

// A result of 0 or less means that the length or the body failed to go out.
int32_t skt_send_counted_block(int32_t sock, int32_t n, const void* buf) {
  int32_t last;
  send_counted(sock, n, buf, 0, &last);
  return last;
}

// A timeout of 0 is passed on to the wait here, while the integer, float, double and counted forms
// skip the wait for 0. Timeout and failed send both give 0.
int32_t skt_send_string_with_timeout(int32_t sock, const char* text, uint32_t timeout_us) {
  if (plat_wait_socket(sock, PLAT_WAIT_WRITE, timeout_us) == 0) return 0;
  return skt_send_string(sock, text);
}

// The wait comes before the size check, so even an empty block gives 0 when the time runs out, and
// 1 otherwise.
int32_t skt_send_block_with_timeout(int32_t sock, const void* buf, int32_t n, uint32_t timeout_us) {
  if (plat_wait_socket(sock, PLAT_WAIT_WRITE, timeout_us) == 0) return 0;
  if (n <= 0) return 1;
  int64_t last;
  return send_pieces(sock, buf, n, &last) < 0 ? 0 : 1;
}

// Waits once, before the field, and folds a timeout and a failed send into 0.
int32_t skt_send_int_with_timeout(int32_t sock, int32_t value, uint32_t timeout_us) {
  if (!writable_or_skipped(sock, timeout_us)) return 0;
  return skt_send_int(sock, value) > 0 ? 1 : 0;
}

int32_t skt_send_float_with_timeout(int32_t sock, float value, uint32_t timeout_us) {
  if (!writable_or_skipped(sock, timeout_us)) return 0;
  return skt_send_float(sock, value) > 0 ? 1 : 0;
}

int32_t skt_send_double_with_timeout(int32_t sock, double value, uint32_t timeout_us) {
  if (!writable_or_skipped(sock, timeout_us)) return 0;
  return skt_send_double(sock, value) > 0 ? 1 : 0;
}

// Only a complete value gives 1. A 0 does not tell whether the length had already been sent, so
// the stream's position is then unknown to the caller.
int32_t skt_send_counted_string_with_timeout(int32_t sock, const char* text, uint32_t timeout_us) {
  int32_t last;
  int32_t n = text ? (int32_t)strlen(text) : 0;
  return send_counted(sock, n, text, timeout_us, &last) == 1 ? 1 : 0;
}

// Same result rule as the string form; the last send result is required by send_counted but not
// passed on.
int32_t skt_send_counted_block_with_timeout(int32_t sock, int32_t n, const void* buf,
                                            uint32_t timeout_us) {
  int32_t last;
  return send_counted(sock, n, buf, timeout_us, &last) == 1 ? 1 : 0;
}
