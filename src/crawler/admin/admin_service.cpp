// The administration service's thread: its listeners, the accept loop, one
// connection's request and reply, and the cookies-file reload.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/socket_posix.h"
#include "crawler/admin/admin_service.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawler.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/status/status_http.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "base/path/path.h"
#include "threads/sync/rw_lock.h"

namespace {

// Runs the service on a single thread: it opens the listeners, polls them, and takes each
// connection through accept, read, reply and close before it looks at the next. One request, one
// response and one output buffer are made up front and reused for every connection, so nothing
// here may serve two at once. The token has to be in the configuration before the thread starts,
// because the thread reads it once and leaves when it is empty. Crawler state shared with other
// threads, such as the stop flag, is read under the crawler's lock.
const char* const MOD = "NVCRAWLER_ADMIN";
// The accept wait between two looks at the stop flag.
constexpr int POLL_MS = 100;
// The wait for a reply's socket to take it.
constexpr uint32_t SEND_WAIT_US = 1000;

// Only the first count entries of fd are open sockets. Loopback fills up to two, a configured
// address one.
struct listeners {
  int32_t fd[2];
  int32_t count;
};

// Setting count to 0 makes a second call do nothing, so no descriptor is closed twice.
void close_all(listeners& l) {
  for (int32_t i = 0; i < l.count; i++) skt_close(l.fd[i]);
  l.count = 0;
}

bool stop_seen(nvcrawler* c) {
  read_lock_rw_lock(c->lock);
  const int32_t r = c->stop_requested;
  read_unlock_rw_lock(c->lock);
  return r != 0;
}

// 127.0.0.1 and, on the same port, ::1 when the host has it.
bool open_loopback(listeners& l, int32_t port) {
  // With port 0 the kernel picks the IPv4 port first, and ::1 then asks for that same number, so
  // one logged port serves both. A failed ::1 is no error.
  const int32_t v4 = skt_open_loopback(4, port);
  if (v4 >= 0) {
    l.fd[l.count++] = v4;
    const int32_t v6 = skt_open_loopback(6, skt_local_port(v4));
    if (v6 >= 0) l.fd[l.count++] = v6;
    return true;
  }
  const int32_t v6 = skt_open_loopback(6, port);
  if (v6 >= 0) l.fd[l.count++] = v6;
  return v6 >= 0;
}

// Every address host names is a loopback one.
bool loopback_only(addrinfo* list) {
  // A single address outside loopback, or of another family, decides for the whole list, since any
  // of them might be the one that binds.
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      if (!skt_is_loopback_address(4, (const uint8_t*)&((sockaddr_in*)a->ai_addr)->sin_addr)) return false;
    } else if (a->ai_family == AF_INET6) {
      if (!skt_is_loopback_address(6, (const uint8_t*)&((sockaddr_in6*)a->ai_addr)->sin6_addr)) return false;
    } else {
      return false;
    }
  }
  // An empty list counts as not loopback.
  return list != nullptr;
}

// The configured address: a listener on its first address that binds. An
// address beyond loopback without a token falls back to loopback (WARN).
bool open_listeners(nvcrawler* c, listeners& l, int32_t port, const char* host, bool have_token) {
  if (!host || !*host) return open_loopback(l, port);
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  char service[16];
  snprintf(service, sizeof service, "%d", (int)port);
  addrinfo* found = nullptr;
  if (getaddrinfo(host, service, &hints, &found) != 0) return false;
  if (!have_token && !loopback_only(found)) {
    freeaddrinfo(found);
    log_message_logger(c->log, LOG_WARN, MOD,
                       "Admin address %s is refused without an admin token: the service listens on loopback", host);
    return open_loopback(l, port);
  }
  // The loop ends at the first address that listens. One that fails any step has its socket closed
  // before the next is tried.
  for (addrinfo* a = found; a && l.count == 0; a = a->ai_next) {
    const int32_t fd = plat_socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    // Keeps an IPv6 listener from taking IPv4 connections as well.
    if (a->ai_family == AF_INET6) plat_set_int_option(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1);
    if (plat_set_int_option(fd, SOL_SOCKET, SO_REUSEADDR, 1) == 0 && bind(fd, a->ai_addr, a->ai_addrlen) == 0 &&
        listen(fd, 64) == 0)
      l.fd[l.count++] = fd;
    else
      plat_close(fd);
  }
  freeaddrinfo(found);
  return l.count > 0;
}

// Loads the configured cookies file again.
void reload_cookies(nvcrawler* c, d_string* t) {
  // t is only scratch space for the name. If the copy cannot be made, this reload is skipped and
  // the next interval tries again.
  if (get_cookies_file_nvcrawler_config(t, c->config) && t->len) {
    d_string* path = new_copy_d_string(t->buf);
    if (path) set_cookies_file_nvcrawler(c, path->buf);
    free_d_string(path);
  }
}

bool is_token_text(const char* t, uint64_t n) {
  // Applies to tokens read from the file, not to configured ones. The 32 digits made below pass.
  if (n < 16 || n > 256) return false;
  for (uint64_t i = 0; i < n; i++)
    if (!((t[i] >= '0' && t[i] <= '9') || (t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z'))) return false;
  return true;
}

// The token of an existing token file into out: true when the file is a
// regular file of this user, closed to everyone else, holding one token.
bool read_token_file(const char* path, d_string* out) {
  // O_NOFOLLOW refuses a link as the last path component. The checks then use fstat on the open
  // descriptor, so the file checked is the file read.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  char text[260];
  ssize_t n = -1;
  // Any group or other permission bit refuses the file: 0600 & 077 is 0, but 0644 & 077 is 044.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
    n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) n--;
  if (!is_token_text(text, (uint64_t)n)) return false;
  set_n_d_string(out, text, (uint64_t)n);
  return out->len == (uint64_t)n;
}

// A new token of 32 hexadecimal digits into out, written to path (made anew,
// mode 0600, never through a link); false when either failed.
bool make_token_file(const char* path, d_string* out) {
  uint8_t bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes) return false;
  static const char HEX[] = "0123456789abcdef";
  // 32 digits and a newline, with no terminating zero, so the lengths 33 and 32 are passed
  // explicitly below. Byte 0xa7 becomes "a7".
  char text[33];
  for (int i = 0; i < 16; i++) text[2 * i] = HEX[bytes[i] >> 4], text[2 * i + 1] = HEX[bytes[i] & 15];
  text[32] = '\n';
  unlink(path);  // one that could not be trusted goes
  // O_EXCL makes the open fail if the name has reappeared since the unlink.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The umask can clear bits of the mode given to open; fchmod sets exactly 0600.
  bool ok = fchmod(fd, 0600) == 0 && write(fd, text, 33) == 33;
  if (close(fd) != 0) ok = false;
  // A partly written file is removed, so the next start does not find it.
  if (!ok) {
    unlink(path);
    return false;
  }
  set_n_d_string(out, text, 32);
  return out->len == 32;
}

}  // namespace

int32_t provide_admin_token_nvcrawler(nvcrawler* c, const char* work_dir) {
  d_string* token = new_d_string(64);
  d_string* path = token ? new_d_string(256) : nullptr;
  int32_t ok = 0;
  if (path && work_dir) {
    get_admin_token_nvcrawler_config(token, c->config);
    if (token->len) {
      ok = 1;
    } else {
      join_path(path, work_dir, ADMIN_TOKEN_FILE);
      // The existing file is tried first, which keeps the token the same across restarts. Only
      // when it is refused is a new one made in its place.
      if (read_token_file(path->buf, token) || make_token_file(path->buf, token)) {
        set_admin_token_nvcrawler_config(c->config, token->buf);
        ok = 1;
      }
      memset(token->buf, 0, token->len);
    }
  }
  if (!ok)
    log_message_logger(c->log, LOG_ERROR, MOD, "No admin token: the file %s can be neither read nor made",
                       path ? path->buf : ADMIN_TOKEN_FILE);
  free_d_string(token);
  free_d_string(path);
  return ok;
}

int32_t serve_connection_nvcrawler_admin(nvcrawler* c, int32_t sock, request_http* req, response_http* resp,
                                         d_string* out) {
  set_timeout_request_http(req, ADMIN_READ_SECONDS);
  if (!read_request_http(req, sock)) return 0;
  // Compared again once the reply is in out: if allocations failed in between, the reply may be
  // cut short and is not sent.
  const uint64_t failed = failed_allocations_mem();
  int32_t sent = 0;
  if (handle_request_nvcrawler_admin(c, req, resp) != -2) {
    const int64_t n = write_status_line_http(resp, out);
    // The send call takes a 32-bit length, so a longer reply counts as failed.
    sent = failed_allocations_mem() == failed && n > 0 && n <= INT32_MAX &&
           skt_send_block_with_timeout(sock, out->buf, (int32_t)n, SEND_WAIT_US) == 1;
  }
  if (sent)
    log_message_logger(c->log, LOG_INFO, MOD, "Succeed to return response %d", (int)get_status_response_http(resp));
  else
    log_message_logger(c->log, LOG_WARN, MOD, "Fail to return response");
  clear_request_http(req);
  return sent;
}

void* admin_thread_nvcrawler(void* crawler) {
  nvcrawler* c = (nvcrawler*)crawler;
  const int32_t port = get_admin_port_nvcrawler_config(c->config);
  // Leaves before anything is allocated or logged.
  if (port == -1) return nullptr;
  request_http* req = new_request_http();
  response_http* resp = new_response_http();
  d_string* out = new_d_string(4096);
  d_string* host = new_d_string(64);
  d_string* token = new_d_string(64);
  listeners l = {{-1, -1}, 0};
  const bool made = req && resp && out && host && token;
  if (made) {
    get_admin_address_nvcrawler_config(host, c->config);
    get_admin_token_nvcrawler_config(token, c->config);
  }
  if (made && !token->len) {
    // A service that can stop, pause or feed the crawl answers no one without one.
    log_message_logger(c->log, LOG_WARN, MOD, "Can't open admin port %d without an admin token", (int)port);
  } else if (!made || port < -1 || port > 65535 || !open_listeners(c, l, port, host->buf, token->len > 0)) {
    log_message_logger(c->log, LOG_WARN, MOD, "Can't open admin port %d", (int)port);
  } else {
    log_message_logger(c->log, LOG_INFO, MOD, "Crawler admin service is running at port %d",
                       (int)skt_local_port(l.fd[0]));
    const uint64_t interval = get_cookies_reload_nvcrawler(c);
    // Interval 0 means no reloads: the deadline is then a time that never comes.
    uint64_t next_reload = interval ? (uint64_t)time(nullptr) + interval : UINT64_MAX;
    while (!stop_seen(c)) {
      struct pollfd p[2];
      for (int32_t i = 0; i < l.count; i++) p[i] = {l.fd[i], POLLIN, 0};
      // A time-out or an error falls through to the reload check and the stop check, so both still
      // run while no one connects.
      if (poll(p, (nfds_t)l.count, POLL_MS) > 0) {
        for (int32_t i = 0; i < l.count; i++) {
          if (!(p[i].revents & POLLIN)) continue;
          const int32_t sock = skt_accept_pending(l.fd[i]);
          if (sock < 0) continue;
          serve_connection_nvcrawler_admin(c, sock, req, resp, out);
          skt_close(sock);
        }
      }
      // Checked after the connections of this round, so a slow request delays a reload. host has
      // done its work as the address and now serves as scratch.
      const uint64_t now = (uint64_t)time(nullptr);
      if (now >= next_reload) {
        reload_cookies(c, host);
        // Counted from now rather than from the old deadline, so a late round causes one reload,
        // not a burst.
        next_reload = now + interval;
      }
    }
  }
  // Every exit after the allocations comes through here. With no listener opened, count is 0 and
  // nothing is closed.
  close_all(l);
  free_request_http(req);
  free_response_http(resp);
  free_d_string(out);
  free_d_string(host);
  free_d_string(token);
  return nullptr;
}
