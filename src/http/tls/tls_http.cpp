// TLS client context and connections.
#include "http/tls/tls_http.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <arpa/inet.h>

#include "http/request/line_reader_http.h"
#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/logger/logger.h"

namespace {

// Set up before the fetch threads start and torn down after they end.
SSL_CTX* client_context = nullptr;

// The most bytes passed to one SSL_read or SSL_write, which also keeps the 64-bit lengths within
// the int those calls take.
constexpr int64_t PIECE = 8192;
constexpr uint32_t DEFAULT_TIMEOUT = 15;

bool readable_file(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

SSL* ssl_of(tls_connection_http* conn) { return (SSL*)conn->handle; }

uint32_t timeout_of(tls_connection_http* conn) { return conn->timeout ? conn->timeout : DEFAULT_TIMEOUT; }

// Waits until the socket is ready for what OpenSSL asked; false at the deadline.
bool wait_for(int32_t sock, int code, uint64_t deadline) {
  for (;;) {
    // Worked out again in each round, so a poll interrupted by a signal goes on with the time left
    // and not with a fresh wait.
    uint32_t left = remaining_us_http(deadline);
    if (left == 0) return false;
    pollfd p = {sock, (short)(code == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    // Rounded up to whole milliseconds: 1500 us becomes 2 ms. Rounding down would turn the last
    // part of a millisecond into poll calls with no wait, a busy loop.
    int ms = (int)((left + 999) / 1000);
    int r = poll(&p, 1, ms);
    // An error or hang-up on the socket also counts as ready; the repeated OpenSSL step then
    // reports it.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// One OpenSSL step retried while it wants to read or write, each wait bounded:
// the step's result (> 0), or 0 when the peer closed, failed or stalled.
template <typename Step>
int run_step(tls_connection_http* conn, Step step) {
  // Fixed once before the loop, so all retries of a step share one time limit. The connection's
  // own deadline replaces it when that comes sooner.
  uint64_t deadline = deadline_after_http(timeout_of(conn));
  if (conn->deadline && conn->deadline < deadline) deadline = conn->deadline;
  for (;;) {
    // SSL_get_error also looks at this thread's error queue, so an entry left by an earlier call
    // could make a mere wish to wait look like a failure.
    ERR_clear_error();
    int r = step();
    if (r > 0) return r;
    int code = SSL_get_error(ssl_of(conn), r);
    if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) return 0;
    if (!wait_for(conn->socket, code, deadline)) {
      // Set only when the time is really used up; a failed poll ends the step without this mark.
      if (remaining_us_http(deadline) == 0) conn->timed_out = 1;
      return 0;
    }
  }
}

void make_non_blocking(int32_t sock) {
  int flags = fcntl(sock, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(sock, F_SETFL, flags | O_NONBLOCK);
}

// SIGPIPE held back for this thread while OpenSSL writes to the socket; one
// that the write raised is taken back before the mask is restored.
struct pipe_guard {
  sigset_t set, old;
  bool was_pending;
};

void hold_sigpipe(pipe_guard* g) {
  sigemptyset(&g->set);
  sigaddset(&g->set, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // Noted before the write, so that release_sigpipe can tell a signal that was already waiting
  // from one the write raised.
  g->was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &g->set, &g->old);
}

void release_sigpipe(pipe_guard* g) {
  if (!g->was_pending) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      // The zero time-out makes this take the pending signal without blocking; it is repeated only
      // when another signal interrupts it.
      timespec zero = {0, 0};
      while (sigtimedwait(&g->set, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
  }
  // Restores the caller's exact mask, so a thread that had SIGPIPE blocked before keeps it
  // blocked.
  pthread_sigmask(SIG_SETMASK, &g->old, nullptr);
}

bool is_ip_literal(const char* name) {
  // 16 bytes fit an IPv6 address, the larger of the two forms.
  unsigned char buf[16];
  return inet_pton(AF_INET, name, buf) == 1 || inet_pton(AF_INET6, name, buf) == 1;
}

}  // namespace

// The two files are only checked, not opened or loaded. A failed check also drops a context made
// earlier, while a repeated call with good paths keeps the existing one.
int32_t load_openssl_dlls_http(const char* first, const char* second) {
  if (!readable_file(first) || !readable_file(second)) {
    unload_openssl_dlls_http();
    trace_printf("Fail to load Openssl DLLs: %s, %s\n", first ? first : "(null)", second ? second : "(null)");
    return 0;
  }
  if (client_context) return 1;
  OPENSSL_init_ssl(0, nullptr);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx || SSL_CTX_set_default_verify_paths(ctx) != 1 ||
      SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
    SSL_CTX_free(ctx);
    trace_printf("Fail to load Openssl DLLs: %s, %s\n", first, second);
    return 0;
  }
  // With this mode a client handshake fails when the certificate chain does not verify.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  client_context = ctx;
  return 1;
}

int32_t unload_openssl_dlls_http(void) {
  if (client_context) SSL_CTX_free(client_context);
  client_context = nullptr;
  return 0;
}

int32_t is_tls_loaded_http(void) { return client_context ? 1 : 0; }

tls_connection_http* new_tls_connection_http(void) {
  if (!client_context) return nullptr;
  tls_connection_http* conn = (tls_connection_http*)alloc_zeroed_mem(sizeof(tls_connection_http));
  if (!conn) return nullptr;
  // Marks the connection as unattached, so close_tls_connection_http sends no alert. The zeroed
  // fields already mean the default timeout, no deadline and no peer name.
  conn->socket = -1;
  conn->handle = SSL_new(client_context);
  if (!conn->handle) {
    free_mem(conn);
    return nullptr;
  }
  return conn;
}

void free_tls_connection_http(tls_connection_http* conn) {
  if (!conn) return;
  if (conn->handle) SSL_free(ssl_of(conn));
  free_mem(conn->peer);
  free_mem(conn);
}

int32_t set_peer_tls_http(tls_connection_http* conn, const char* name) {
  // The old name goes first, so name must not point into conn->peer. When the copy fails the peer
  // is left null, and a handshake started then would check no name.
  free_mem(conn->peer);
  conn->peer = nullptr;
  if (!name) return 1;
  conn->peer = strdup_mem(name);
  return conn->peer ? 1 : 0;
}

int32_t connect_tls_connection_http(tls_connection_http* conn, int32_t sock) {
  if (!conn || !conn->handle) return 0;
  SSL* ssl = ssl_of(conn);
  int r = SSL_set_fd(ssl, sock);
  if (r <= 0) return r;
  conn->socket = sock;
  make_non_blocking(sock);
  // A name given for the peer is checked against the certificate (an address
  // literal against its IP entries) and sent as SNI when it is a host name.
  if (SSL_set1_host(ssl, conn->peer) != 1) return 0;
  if (conn->peer && conn->peer[0] && !is_ip_literal(conn->peer) &&
      SSL_set_tlsext_host_name(ssl, conn->peer) != 1)
    return 0;
  pipe_guard g;
  hold_sigpipe(&g);
  r = run_step(conn, [&] { return SSL_connect(ssl); });
  release_sigpipe(&g);
  return r > 0 ? 1 : 0;
}

void close_tls_connection_http(tls_connection_http* conn) {
  if (!conn || !conn->handle) return;
  SSL* ssl = ssl_of(conn);
  if (conn->socket >= 0 && SSL_is_init_finished(ssl)) {
    pipe_guard g;
    hold_sigpipe(&g);
    // The close_notify alert only; the peer's answer is not awaited.
    run_step(conn, [&] {
      int s = SSL_shutdown(ssl);
      // SSL_shutdown gives 0 when the alert is sent but the peer's has not come. Turning that into
      // 1 makes run_step take it as done and not as an error.
      return s < 0 ? s : 1;
    });
    release_sigpipe(&g);
  }
  SSL_clear(ssl);
}

void set_timeout_tls_http(tls_connection_http* conn, uint32_t seconds) {
  if (conn) conn->timeout = seconds;
}

void set_deadline_tls_http(tls_connection_http* conn, uint64_t deadline) {
  if (!conn) return;
  conn->deadline = deadline;
  // The mark belongs to the old deadline, so it is cleared together with it.
  conn->timed_out = 0;
}

int64_t write_tls_http(tls_connection_http* conn, const void* bytes, int64_t length) {
  if (length <= 0 || !conn || !conn->handle) return 0;
  const char* p = (const char*)bytes;
  int64_t done = 0;
  pipe_guard g;
  hold_sigpipe(&g);
  while (done < length) {
    // 20000 bytes go out as 8192, 8192 and 3616, each piece with its own step timeout. The pointer
    // and size stay the same while run_step retries, as OpenSSL requires of a repeated SSL_write.
    int n = (int)(length - done < PIECE ? length - done : PIECE);
    int r = run_step(conn, [&] { return SSL_write(ssl_of(conn), p + done, n); });
    if (r <= 0) break;
    done += r;
  }
  release_sigpipe(&g);
  return done;
}

int64_t read_some_tls_http(void* buffer, int64_t length, tls_connection_http* conn) {
  if (length <= 0 || !conn || !conn->handle) return 0;
  int n = (int)(length < PIECE ? length : PIECE);
  return run_step(conn, [&] { return SSL_read(ssl_of(conn), buffer, n); });
}

int64_t read_line_capped_tls_http(d_string* out, tls_connection_http* conn, uint64_t cap) {
  http_text::empty(out);
  int64_t n = 0;
  for (;;) {
    // Tested before the read, so the byte after the cap stays in the session for the next call.
    if (cap && (uint64_t)n >= cap) break;
    char c;
    if (read_some_tls_http(&c, 1, conn) != 1) break;
    if (!http_text::add(out, &c, 1)) break;
    n++;
    if (c == '\n') break;
  }
  return n;
}

int64_t read_line_tls_http(d_string* out, tls_connection_http* conn) {
  return read_line_capped_tls_http(out, conn, 0);
}

int64_t read_n_tls_http(void* buffer, int64_t length, tls_connection_http* conn) {
  int64_t done = 0;
  while (done < length) {
    // One call gives at most PIECE bytes, so larger requests take several rounds, and the step
    // timeout starts anew in each.
    int64_t r = read_some_tls_http((char*)buffer + done, length - done, conn);
    if (r <= 0) break;
    done += r;
  }
  return done;
}

int64_t read_all_tls_http(d_string* out, tls_connection_http* conn) {
  int64_t done = 0;
  for (;;) {
    // Room for one full piece of 8192 bytes plus 8 spare, which leaves space for the NUL: with
    // 8192 bytes read, the next round needs a capacity of 16392.
    if (out->capacity < (uint64_t)done + 8200 && !reserve_factor_d_string(out, (uint64_t)done + 8200, 2.0f)) break;
    int64_t r = read_some_tls_http(out->buf + done, PIECE, conn);
    if (r <= 0) break;
    done += r;
  }
  // The test matters when the first reservation fails on a string with no capacity, where there is
  // no byte to write to.
  if (out->capacity > (uint64_t)done) out->buf[done] = 0;
  return done;
}
