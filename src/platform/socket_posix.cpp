/*
 * Thin wrappers over the socket calls that report failure through errno. The wait, connect, send
 * and recv handle EINTR themselves, so a signal does not show as a failure there. No state is kept
 * between calls; the caller owns each descriptor until plat_close.
 */
#include "platform/socket_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

// The monotonic clock keeps a deadline right when the wall clock is set during a wait.
int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// PLAT_WAIT_* bits are not poll's own and must be translated. With no bit set, poll still reports
// errors and hang-ups.
short poll_events(int16_t events) {
  short e = 0;
  if (events & PLAT_WAIT_READ) e |= POLLIN;
  if (events & PLAT_WAIT_WRITE) e |= POLLOUT;
  if (events & PLAT_WAIT_EXCEPT) e |= POLLPRI;
  return e;
}

}  // namespace

int32_t plat_wait_socket(int32_t fd, int16_t events, uint32_t timeout_us) {
  if (fd < 0) {
    errno = EBADF;  // poll would quietly ignore it and wait out the time
    return -1;
  }
  pollfd p;
  p.fd = fd;
  p.events = poll_events(events);
  // Widened before multiplying: the largest timeout, about 4295 seconds, overflows 32 bits in
  // nanoseconds.
  int64_t deadline = now_ns() + (int64_t)timeout_us * 1000;
  int64_t left = (int64_t)timeout_us * 1000;
  for (;;) {
    timespec ts;
    ts.tv_sec = (time_t)(left / 1000000000);
    ts.tv_nsec = (long)(left % 1000000000);
    p.revents = 0;
    int r = ppoll(&p, 1, &ts, nullptr);
    if (r > 0) {
      // ppoll counts a closed descriptor as a ready one, so this must come before the return of 1.
      if (p.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
      }
      return 1;
    }
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
    left = deadline - now_ns();
    // A signal may arrive after the deadline; ppoll rejects a negative time, while zero makes one
    // last check.
    if (left < 0) left = 0;
  }
}

int32_t plat_socket(int32_t family, int32_t type, int32_t protocol) {
  return socket(family, type | SOCK_CLOEXEC, protocol);
}

int32_t plat_accept(int32_t fd, struct sockaddr* addr, socklen_t* len) {
  return accept4(fd, addr, len, SOCK_CLOEXEC);
}

int32_t plat_connect(int32_t fd, const struct sockaddr* addr, socklen_t len) {
  int r = connect(fd, addr, len);
  if (r == 0 || errno != EINTR) return r;
  // An interrupted connect goes on in the background: wait for its outcome.
  for (;;) {
    pollfd p = {fd, POLLOUT, 0};
    int w = poll(&p, 1, -1);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return -1;
    int err = 0;
    socklen_t el = sizeof err;
    // A failed connect also makes the socket writable; SO_ERROR tells the two apart.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el) != 0) return -1;
    if (err == 0) return 0;
    errno = err;
    return -1;
  }
}

int64_t plat_send(int32_t fd, const void* buf, uint64_t n) {
  for (;;) {
    ssize_t r = send(fd, buf, n, MSG_NOSIGNAL);
    // A short count is returned as it is; sending the rest is up to the caller.
    if (r >= 0 || errno != EINTR) return r;
  }
}

int64_t plat_recv(int32_t fd, void* buf, uint64_t n, int32_t flags) {
  for (;;) {
    ssize_t r = recv(fd, buf, n, flags);
    if (r >= 0 || errno != EINTR) return r;
  }
}

int32_t plat_set_int_option(int32_t fd, int32_t level, int32_t name, int32_t value) {
  return setsockopt(fd, level, name, &value, sizeof value);
}

int32_t plat_get_int_option(int32_t fd, int32_t level, int32_t name, int32_t* value) {
  socklen_t len = sizeof *value;
  return getsockopt(fd, level, name, value, &len);
}

int32_t plat_set_non_blocking(int32_t fd, int32_t non_blocking) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return -1;
  flags = non_blocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) < 0 ? -1 : 0;
}

int32_t plat_shutdown(int32_t fd) { return shutdown(fd, SHUT_RDWR); }

// Not repeated on EINTR: Linux has already released the number, and another thread may have it by
// then.
int32_t plat_close(int32_t fd) { return close(fd); }
