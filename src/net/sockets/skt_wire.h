// Sockets, data side: the wire conventions of every protocol of the engine and
// the operations that send and receive by them.
//
//   integer         4 bytes, signed, network byte order; read failure 100000000
//   float, double   4 or 8 raw little-endian bytes; read failure 0.0
//   counted string  integer length n, then n bytes, no terminator; a NULL or
//                   empty string sends the length 0 alone
//   counted block   integer length n, then n raw bytes
//   block           n raw bytes, the length agreed by the protocol
//   line            bytes up to LF; whether a CR before it belongs to the line
//                   depends on the reader
//
// Bulk transfers move at most one piece per platform call: the socket's send
// (receive) buffer size minus 1, or 32767 for a negative or unusable socket or
// when the size cannot be queried. Line readers move one byte per call and
// never consume past the line's end. Timeout conventions are those of skt.h.
// Nothing here reports through the error handler: results tell the failures,
// and partial data received stays in the caller's buffer or d_string.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "net/sockets/skt.h"

// ---- sending

// Sends the bytes of the NUL-ended text (not its NUL) over the connected socket sock, in pieces
// no larger than the socket's send buffer, until all went. Returns 1 when every byte was sent
// (also for ""), 0 when a send failed or the peer closed (some bytes may have gone); nothing is
// reported. text must not be null.
int32_t skt_send_string(int32_t sock, const char* text);
// Sends the bytes of the NUL-terminated text on socket sock, without the NUL
// and without a length before them, blocking until all went; returns
// strlen(text), or -1 when a send failed (the peer gone, a bad socket; part
// may have gone). text must not be null.
int32_t skt_send_text(int32_t sock, const char* text);
// Sends the NUL-terminated text followed by one line feed on socket sock,
// blocking until all went; 1 when everything was sent, 0 when a send failed
// or no memory for the line copy. text must not be null.
int32_t skt_send_line(int32_t sock, const char* text);
// Sends the n raw bytes at buf on socket sock (no length before them),
// blocking until all went; returns n, or -1 when a send failed (part may have
// gone). For n of 0 or less nothing is sent and n is returned.
int32_t skt_send_block(int32_t sock, const void* buf, int32_t n);
// Sends n bytes; n, or -1 on a failed send.
int64_t skt_send_block64(int32_t sock, const void* buf, int64_t n);
// Sends value on socket sock as a wire integer (4 bytes, network byte order);
// returns the result of the last platform send: positive when the bytes went,
// 0 or -1 when the send failed.
int32_t skt_send_int(int32_t sock, int32_t value);
// Sends value as 4 raw little-endian bytes on socket sock; returns the result
// of the last platform send (positive when the bytes went), 0 or -1 when the
// send failed.
int32_t skt_send_float(int32_t sock, float value);
// Sends value as 8 raw little-endian bytes on socket sock; returns the result
// of the last platform send (positive when the bytes went), 0 or -1 when the
// send failed.
int32_t skt_send_double(int32_t sock, double value);
// Sends text on socket sock as a counted string (its length as a wire integer,
// then its bytes; null or "" sends the length 0 alone); returns the last
// platform send result: positive when it went, 0 or -1 when a send failed.
int32_t skt_send_counted_string(int32_t sock, const char* text);
// Sends n and, when n > 0, the n bytes of buf; the last send result.
int32_t skt_send_counted_block(int32_t sock, int32_t n, const void* buf);

// ---- sending with a timeout: 1 when all went, 0 on a timeout or a failed send

// Waits up to timeout_us microseconds for socket sock to become writable (0
// polls once), then sends the bytes of the NUL-terminated text without the NUL;
// 1 when all went, 0 when the wait timed out or a send failed. text must not
// be null.
int32_t skt_send_string_with_timeout(int32_t sock, const char* text, uint32_t timeout_us);
// Waits up to timeout_us microseconds for socket sock to become writable (0
// polls once), then sends the n raw bytes at buf; 1 when all went (also for n
// of 0 or less, sending nothing), 0 when the wait timed out or a send failed.
int32_t skt_send_block_with_timeout(int32_t sock, const void* buf, int32_t n, uint32_t timeout_us);
// Waits up to timeout_us for writability (0 does not wait), then sends value as an integer.
int32_t skt_send_int_with_timeout(int32_t sock, int32_t value, uint32_t timeout_us);
// Waits up to timeout_us for writability (0 does not wait), then sends value as a float.
int32_t skt_send_float_with_timeout(int32_t sock, float value, uint32_t timeout_us);
// Waits up to timeout_us for writability (0 does not wait), then sends value as a double.
int32_t skt_send_double_with_timeout(int32_t sock, double value, uint32_t timeout_us);
// Sends text (NULL counts as "") as a counted string: its length as an
// integer, then its bytes when it is not empty. Before each of the two it waits
// up to timeout_us for the socket to take data (0 does not wait). 1 when all
// went, 0 on a timeout or a failed send.
int32_t skt_send_counted_string_with_timeout(int32_t sock, const char* text, uint32_t timeout_us);
// Sends a counted block on socket sock: n as a wire integer, then the n bytes
// at buf when n > 0, waiting up to timeout_us microseconds (0: no wait)
// for writability before each; 1 when all went, 0 on a timeout or a failed
// send.
int32_t skt_send_counted_block_with_timeout(int32_t sock, int32_t n, const void* buf,
                                            uint32_t timeout_us);

// ---- receiving fields and blocks

// Reads a wire integer (4 bytes, network byte order) from socket sock,
// blocking until they arrive; 100000000 when the read fails or the peer closes
// first, which a sent 100000000 cannot be told from.
int32_t skt_read_int(int32_t sock);
// Reads 4 raw little-endian bytes from socket sock (blocking until they
// arrive) and returns them as a float; 0.0 when the read fails or the peer
// closes first, which a sent 0.0 cannot be told from.
float skt_read_float(int32_t sock);
// Reads 8 raw little-endian bytes from socket sock (blocking until they
// arrive) and returns them as a double; 0.0 when the read fails or the peer
// closes first, which a sent 0.0 cannot be told from.
double skt_read_double(int32_t sock);
// Reads a counted string into s (reset first); returns its text. An unreadable
// or negative length, a failed growth or a body cut short give "" with s reset.
// s grows as the bytes arrive, never ahead of them.
char* skt_read_counted_string(int32_t sock, d_string* s);
// Reads a counted block into s (reset first; it grows as the bytes arrive); returns the
// length n, or 0 for an unreadable or negative length, a failed growth or a body cut short.
int32_t skt_read_counted_block(int32_t sock, d_string* s);
// Receives n bytes into buf; the count received (fewer when the peer closes), -1 on an error.
int32_t skt_read_block(int32_t sock, void* buf, int32_t n);
// The same with a 64-bit count.
int64_t skt_read_block64(int32_t sock, void* buf, int64_t n);
// Receives n bytes into buf, waiting up to timeout_us (always) before each
// piece; the count received (fewer on a timeout or the peer's close), -1 on an error.
int64_t skt_read_block_with_timeout(int32_t sock, void* buf, int64_t n, uint32_t timeout_us);
// Waits up to timeout_us for readability (all ones does not wait): 0 when the time ran
// out; else zero-fills n bytes of buf and receives n bytes into it: the count received
// (fewer when the peer closes), -1 on an error.
int32_t skt_read_block_after_wait(void* buf, int32_t n, int32_t sock, uint32_t timeout_us);
// Waits up to timeout_us (0 does not wait), then reads an integer; 100000000 on a
// timeout, an error or when the peer closes first.
int32_t skt_read_int_with_timeout(int32_t sock, uint32_t timeout_us);
// Waits up to timeout_us (0 does not wait), then reads a float; 0.0 on a timeout, an
// error or a close.
float skt_read_float_with_timeout(int32_t sock, uint32_t timeout_us);
// Waits up to timeout_us (0 does not wait), then reads a double; 0.0 on a timeout, an
// error or a close.
double skt_read_double_with_timeout(int32_t sock, uint32_t timeout_us);
// Reads a counted string into s (reset first), waiting up to timeout_us (0 does not
// wait) before the length and before a non-empty body: NULL on a timeout; else its
// text, "" (s reset) for a bad length, a failed growth or a body cut short.
char* skt_read_counted_string_with_timeout(int32_t sock, d_string* s, uint32_t timeout_us);
// Reads a counted block into s (reset first), waiting up to timeout_us (0 does not
// wait) before the length and before a non-empty body: 0 on a timeout; else its
// length, 0 for a bad length, a failed growth or a body cut short.
int32_t skt_read_counted_block_with_timeout(int32_t sock, d_string* s, uint32_t timeout_us);
// Reads up to n bytes from the connected socket sock into buf: zero-fills buf's first n bytes,
// then receives one byte at a time, waiting up to timeout_us microseconds before each (0: only
// bytes already there), until n bytes came, a wait times out, the peer closes or a receive
// fails. Returns the number of bytes stored (0 for n of 0 or less); nothing is reported. buf
// must hold n bytes.
int32_t skt_read_bytes_with_timeout(void* buf, int32_t n, int32_t sock, uint32_t timeout_us);

// ---- receiving lines, one byte per platform call; the LF is never stored

// Skips NUL, CR and LF, then reads to the next NUL, CR or LF (s reset first).
// 1 when a terminator ended the line; 0 on an error or close (the bytes so far stay).
int32_t skt_read_line(d_string* s, int32_t sock);
// Reads to LF, CR kept, written over s from position 0. 1 when the LF came, else 0.
int32_t skt_read_lf_line(d_string* s, int32_t sock);
// Reads to LF, CR kept, written over s from position 0 (the LF is not stored); 1
// when the LF came, else 0. A non-empty line that ended with its LF is also
// written to echo (when not NULL) with "%s\n", and echo is flushed.
int32_t skt_read_line_echo(d_string* s, int32_t sock, FILE* echo);
// With a stream: reads its next line into s without its trailing CR and LF; 1,
// or 0 at the stream's end. Without: 0 for a negative or unusable socket, else reads
// from the socket to LF, CR kept, over s from position 0; 1 when the LF came, else 0.
int32_t skt_read_line_or_file(d_string* s, FILE* stream, int32_t sock);
// Reads to LF (s reset, CR kept), waiting up to timeout_us (always) for each
// byte; 1 when the LF came, 0 on a timeout, error or close.
int32_t skt_read_line_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us);
// As skt_read_line_with_timeout, storing at most cap bytes: 1 when the LF
// came, 0 on a timeout, error or close, -1 when a byte beyond cap came before
// the LF (the first cap bytes stay in s; that byte is dropped, the rest unread).
int32_t skt_read_line_capped_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us, uint64_t cap);
// Skips CR and LF, then reads to CR or LF, waiting (always) for each byte. 1 for
// a line; 0 on a timeout, error or close. A NUL follows the stored bytes.
int32_t skt_read_nonempty_line_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us);
// Reads to LF (s reset), waiting as long as it takes, then removes trailing CRs.
// With trace set and a stream, a non-empty line is written to it after a
// "TIME=" line of the local time. 1 when the LF came, else 0.
int32_t skt_read_line_traced(d_string* s, int32_t sock, int32_t trace, FILE* stream);
// As skt_read_line_traced, waiting up to timeout_us (always) for each byte.
int32_t skt_read_line_traced_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us,
                                          int32_t trace, FILE* stream);
// Writes the trace of line: the "TIME=" line of the local time (left out when it
// cannot be had), then the line; flushes. Nothing without a stream, with trace 0
// or for an empty line.
void skt_trace_line(const char* line, int32_t trace, FILE* stream);

// ---- receiving to the end of the stream

// Receives pieces of 32768 bytes into s from position 0 (no reset) until a piece
// gets nothing; with timeout_us not SKT_NO_WAIT each piece waits first and a
// timeout ends the reading. NUL after the data. The total, or -1 on a receive error.
int64_t skt_read_to_end(d_string* s, int32_t sock, uint32_t timeout_us);
// Resets s, then appends passes of up to n bytes as text until a pass gets
// nothing. 1 when the peer closed, 0 on a receive error.
int32_t skt_read_text_to_end(d_string* s, int32_t n, int32_t sock);
// Resets s, then appends every byte until the peer closes. 1 at the close, 0 on an error.
int32_t skt_read_bytes_to_end(d_string* s, int32_t sock);
// Empties s, then receives bytes from the connected socket sock one at a time into s, waiting
// up to timeout_us microseconds before each (0: only bytes already there), until a wait times
// out, the peer closes or a receive fails; s's text stays NUL-ended. Returns the number of
// bytes s then holds; nothing is reported, so a timeout and a close look alike. s must not be
// null.
int64_t skt_read_to_end_with_timeout(d_string* s, int32_t sock, uint32_t timeout_us);
// Resets s, then reads until marker has come in a row; the bytes before it are
// stored, the marker is not. 1 when found, 0 on an error or close.
int32_t skt_read_until_marker(d_string* s, const char* marker, int32_t sock);
