// Sockets, connection side: the engine's only way onto TCP.
//
// A socket is a signed 32-bit descriptor; a negative value means none. The
// layer keeps no state: buffers and d_strings belong to the caller.
//
// Timeouts are unsigned 32-bit counts of microseconds. Each waiting operation
// follows one of three conventions, named at its declaration:
//   zero skips      0 skips the wait (the platform call itself then blocks);
//   all-ones skips  SKT_NO_WAIT (4294967295) skips the wait;
//   always          the wait is always made, so 0 is a zero-time poll.
//
// A socket is usable when skt_is_connected reports non-zero. Option setters
// act only on usable sockets.
//
// Address kinds: 4 IPv4 (4 raw bytes, network order), 6 IPv6 (16 bytes),
// 0 a failed accept, -1 any other family.
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;

// The timeout value that the all-ones convention skips.
constexpr uint32_t SKT_NO_WAIT = 4294967295u;

// Starts the platform socket library before the first socket call, as
// portable hosts do once per process; on this platform there is nothing to
// start, so it does nothing and always returns 0 (success).
int32_t skt_startup(void);
// Stops the platform socket library after the last socket call, pairing
// skt_startup; on this platform there is nothing to stop, so it does nothing
// and always returns 0 (success).
int32_t skt_cleanup(void);

// With a host: a connected client socket (IPv6 addresses first, then IPv4);
// with NULL: a dual-stack server socket listening on all interfaces. -1 when
// no socket could be made; a negative resolver code when the host cannot be resolved.
int32_t skt_open(const char* host, int32_t port);
// With a host: a client socket connected to host:port (IPv6 addresses first, then IPv4),
// each address given up to timeout_us to connect (0: a blocking connect); with NULL: a
// dual-stack server socket listening on all interfaces. -1 when no socket could be made;
// a negative resolver code when the host cannot be resolved.
int32_t skt_open_with_timeout(const char* host, int32_t port, uint32_t timeout_us);
// As skt_open, except that a socket numbered 0 is closed and reported as -1.
int32_t skt_open_nonzero(const char* host, int32_t port);
// Shuts both directions of socket sock down (the peer sees the end of the
// stream) and closes the descriptor; returns 0, or -1 when the close failed
// (a bad descriptor, for one). sock must not be used afterwards.
int32_t skt_close(int32_t sock);

// Blocking accept; reports the peer's kind, raw address (16 bytes suffice) and
// text when the pointers are not NULL. The new socket, or -1 (kind 0).
int32_t skt_accept(int32_t sock, int32_t* kind, uint8_t* address, d_string* text);
// Waits for the next connection on the listening socket sock (blocking, and
// retried after a signal) and returns the new connected socket, close-on-exec
// with no send delay; -1 when the accept fails. The caller closes the new
// socket with skt_close. No report is made.
int32_t skt_accept_plain(int32_t sock);
// Accepts the next connection on the listening socket sock when one is already
// pending (checked by a zero-time poll) and returns the new socket, which the
// caller closes with skt_close; -1 at once when none is pending or the accept
// fails. Never blocks.
int32_t skt_accept_pending(int32_t sock);
// Waits up to timeout_us microseconds (0 polls once) for a connection on the
// listening socket sock and accepts it, returning the new socket (closed by the
// caller with skt_close); -1 when none came in time or the accept failed.
int32_t skt_accept_with_timeout(int32_t sock, uint32_t timeout_us);

// 0 for a negative socket or when the peer has closed; 1 when idle or data is
// waiting; -1 when the peek failed (callers treat that as usable).
int32_t skt_is_connected(int32_t sock);
// Waits up to timeout_us microseconds (0 polls once) until socket sock has
// data to read or its peer closed; 0 when the time ran out first, else 1. A
// bad socket also gives 1, the next read then failing.
int32_t skt_wait_readable(int32_t sock, uint32_t timeout_us);
// Waits up to timeout_us microseconds (0 polls once) until socket sock can
// take data to send; 0 when the time ran out first, else 1. A bad socket also
// gives 1, the next send then failing.
int32_t skt_wait_writable(int32_t sock, uint32_t timeout_us);
// Waits up to timeout_us microseconds (0 polls once) for an exceptional
// condition on socket sock (out-of-band data, an error or a hang-up); 0 when
// the time ran out first, else 1, also for a bad socket.
int32_t skt_wait_exception(int32_t sock, uint32_t timeout_us);

// Nagle's delaying on (flag != 0: TCP_NODELAY 0) or off.
void skt_set_delay(int32_t sock, int32_t flag);
// SO_KEEPALIVE = value.
void skt_set_keepalive(int32_t sock, int32_t value);
// SO_SNDBUF = bytes.
void skt_set_send_buffer(int32_t sock, int32_t bytes);
// SO_RCVBUF = bytes.
void skt_set_receive_buffer(int32_t sock, int32_t bytes);
// Pushes delayed bytes out: TCP_NODELAY 1, a zero-byte send, TCP_NODELAY 0.
void skt_flush(int32_t sock);

// A listener bound to the loopback address of kind 4 (127.0.0.1) or 6 (::1
// only) at port (0: the kernel chooses); -1 when none could be made.
int32_t skt_open_loopback(int32_t kind, int32_t port);
// The local port of a bound socket, or -1.
int32_t skt_local_port(int32_t sock);
// 1 when a kind 4 or 6 address is a loopback one (127/8, ::1, ::ffff:127/104), else 0.
int32_t skt_is_loopback_address(int32_t kind, const uint8_t* address);
// Appends the numeric text of every address host resolves to (as qb_inet_ntop
// writes them) to out; the number appended, 0 when it cannot be resolved.
int32_t skt_resolve(const char* host, d_strings* out);

// Writes the text form of a kind 4 or 6 address into text (grown to 64 bytes
// at least); 0, or -1 for another kind (reported) or a failed conversion.
int32_t qb_inet_ntop(int32_t kind, const uint8_t* address, d_string* text);
