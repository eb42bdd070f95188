// Helpers of the socket layer's own sources and of the request client, which
// must tell an empty counted string from one cut short; not for other modules.
#pragma once
#include <stdint.h>

struct d_string;

namespace skt_detail {

// Piece size for a negative or unusable socket, or when the buffer size is unknown.
constexpr int64_t DEFAULT_PIECE = 32767;

// The most bytes one send or receive call may move: the buffer size named by
// option (SO_SNDBUF or SO_RCVBUF) minus 1, or DEFAULT_PIECE.
int64_t piece_size(int32_t sock, int32_t option);

// Sends n bytes in pieces; n, or -1 at the first send that returns 0 or less.
// *last gets the last platform send result (0 when nothing was to be sent).
int64_t send_pieces(int32_t sock, const void* buf, int64_t n, int64_t* last);

// 1 when timeout_us is 0 (zero skips) or the socket became writable (or the
// wait failed, leaving the send to fail); 0 when the time ran out.
int32_t writable_or_skipped(int32_t sock, uint32_t timeout_us);

// 1 when timeout_us is 0 (zero skips) or the socket became readable (or the
// wait failed); 0 when the time ran out.
int32_t readable_or_skipped(int32_t sock, uint32_t timeout_us);

// Receives up to n bytes in pieces, stopping early at the peer's close. The
// bytes received, or -1 on a receive error.
int64_t recv_pieces(int32_t sock, void* buf, int64_t n);

// Reads a counted length and body into s (reset first), s growing only as the
// bytes arrive. With a timeout (zero skips) a wait precedes the length and a
// non-empty body. Returns 1 with s holding the n bytes (NUL after them), 0 on
// a failure (s reset), -1 on a timeout (s reset when the length had come).
int32_t read_counted(int32_t sock, d_string* s, uint32_t timeout_us);

}  // namespace skt_detail
