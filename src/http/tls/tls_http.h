// TLS for the HTTP client: one process-wide client context over the OpenSSL
// the engine links, and tls_connection_http, one TLS connection over a socket.
//
// The context verifies the peer's certificate chain against the default trust
// store (SSL_CERT_FILE and SSL_CERT_DIR are honoured) and speaks TLS 1.2 at
// least; there is no way to turn verification off. A connection that was given
// a peer name (set_peer_tls_http; the page download and the channel steps
// always give the target host) also checks that the certificate names it and
// sends it as SNI. A host that drives connect_tls_connection_http on its own
// socket without a peer name gets its chain verified, not its name.
//
// The handshake leaves the socket in non-blocking mode; every step
// (handshake, read, write, shutdown) waits with poll at most the connection's timeout
// (15 s until set) and never past its deadline when one is set; a stalled peer
// ends the step with what moved, and timed_out tells that from a peer that
// closed. Writes never raise SIGPIPE.
//
// The context is set up by load_openssl_dlls_http before fetch threads start
// and torn down by unload_openssl_dlls_http after they end. Each connection
// belongs to one download at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;

struct tls_connection_http {
  void* handle;       // the OpenSSL connection
  int32_t socket;     // set when it connects; -1 before
  uint32_t timeout;   // seconds per step; 0 means 15
  char* peer;         // the name the certificate must carry, or null
  uint64_t deadline;  // monotonic microseconds no step waits past; 0: none
  uint32_t timed_out; // 1 once a step ended because its time ran out
};
static_assert(sizeof(tls_connection_http) == 40);
static_assert(offsetof(tls_connection_http, handle) == 0);
static_assert(offsetof(tls_connection_http, socket) == 8);
static_assert(offsetof(tls_connection_http, timeout) == 12);
static_assert(offsetof(tls_connection_http, peer) == 16);
static_assert(offsetof(tls_connection_http, deadline) == 24);
static_assert(offsetof(tls_connection_http, timed_out) == 32);

// Turns TLS on: both paths must name readable regular files (the host's
// configuration of its TLS libraries); then the client context is made.
// 1, or 0 with "Fail to load Openssl DLLs: %s, %s\n" on the trace stream and
// TLS off.
int32_t load_openssl_dlls_http(const char* first, const char* second);
// Turns TLS off: frees the process-wide client context, after which new
// connections cannot be made (existing ones must be freed first). Call it only
// once no fetch thread runs. Nothing happens when TLS is already off. Always
// returns 0.
int32_t unload_openssl_dlls_http(void);
// 1 while TLS is on.
int32_t is_tls_loaded_http(void);

// A new TLS connection, not yet attached to a socket, with no peer name and the
// default 15-second step timeout; free it with free_tls_connection_http. Null
// when TLS is off (load_openssl_dlls_http not called or failed) or no memory;
// nothing is reported.
tls_connection_http* new_tls_connection_http(void);
// Frees the TLS connection conn: its TLS session handle, its peer name and the record. The
// socket it was attached to is not closed; shut the session down first with
// close_tls_connection_http when it is still open. Nothing for a null conn. Returns nothing.
void free_tls_connection_http(tls_connection_http* conn);
// Sets (a copy of) the name the next handshake verifies and sends; null clears it.
// 1, or 0 when no memory.
int32_t set_peer_tls_http(tls_connection_http* conn, const char* name);
// Runs the handshake over sock: 1 on success, 0 or less on failure (a failed
// verification is a failed handshake).
int32_t connect_tls_connection_http(tls_connection_http* conn, int32_t sock);
// Shuts the session down (bounded by the timeout) and makes the handle ready
// for another handshake; nothing for null. The socket stays open.
void close_tls_connection_http(tls_connection_http* conn);
// Sets the seconds each later step of conn (handshake, each read or write, shutdown) may wait
// before it fails; 0 means the default of 15 seconds. Nothing for a null conn. Returns nothing.
void set_timeout_tls_http(tls_connection_http* conn, uint32_t seconds);
// The monotonic time (now_us_http's clock) no later step waits past, whatever
// its time-out; 0 lifts it. Clears the timed-out mark.
void set_deadline_tls_http(tls_connection_http* conn, uint64_t deadline);

// Sends the length bytes at bytes over the connected conn, in pieces, each
// waiting at most the step timeout (and never past the deadline). Returns the
// number of bytes sent: length, or fewer when the peer failed, closed or
// stalled. 0 for a null conn or a length of 0 or less. Never raises SIGPIPE.
int64_t write_tls_http(tls_connection_http* conn, const void* bytes, int64_t length);
// Reads one line (up to and including LF) into out, NUL-terminated; the count.
// Stops without LF after cap bytes (cap 0: no bound).
int64_t read_line_capped_tls_http(d_string* out, tls_connection_http* conn, uint64_t cap);
// Empties out and reads one line from the TLS connection into it, up to and
// including its LF, NUL-terminated, with no bound on its length; returns the
// bytes read. The line ends without LF when the peer closes, fails or stalls
// past the connection's deadline, or when memory runs out; 0 when nothing came.
int64_t read_line_tls_http(d_string* out, tls_connection_http* conn);
// Reads up to length bytes from the TLS session of conn into buffer, waiting as needed, and
// stops only when length bytes came, the peer closes the session, a read fails or the
// connection's timeout passes. Returns the number of bytes stored (0 when none came); nothing
// is reported, so a short count does not say which of these ended it. buffer must hold length
// bytes; conn must not be null.
int64_t read_n_tls_http(void* buffer, int64_t length, tls_connection_http* conn);
// Reads from the TLS session of conn into out's buffer from position 0 until the peer closes
// the session, a read fails, the connection's timeout passes or out cannot grow, growing the
// buffer as needed and putting a NUL after the bytes. Returns the number of bytes read; out's
// length is not set (set it to the count with set_len_d_string when needed). Nothing is
// reported. out and conn must not be null.
int64_t read_all_tls_http(d_string* out, tls_connection_http* conn);
// Reads at most length bytes, whatever arrives first; 0 at the end or on failure.
int64_t read_some_tls_http(void* buffer, int64_t length, tls_connection_http* conn);
