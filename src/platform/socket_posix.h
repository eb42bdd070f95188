// The POSIX side of the engine's TCP layer: BSD sockets that are close-on-exec,
// sends that never raise SIGPIPE, and readiness waits through ppoll.
//
// Waits take the socket layer's timeout unit, microseconds in an unsigned
// 32-bit count. Calls interrupted by a signal are restarted; a wait restarts
// with the time that is left.
#pragma once
#include <stdint.h>
#include <sys/socket.h>

// Readiness asked of plat_wait_socket.
enum : int16_t { PLAT_WAIT_READ = 1, PLAT_WAIT_WRITE = 4, PLAT_WAIT_EXCEPT = 2 };

// Waits up to timeout_us for the readiness in events (PLAT_WAIT_*); 0 is a poll.
// Returns 1 when ready (a hang-up or error also counts), 0 when the time ran out,
// -1 when the wait failed (a negative or closed descriptor fails at once).
int32_t plat_wait_socket(int32_t fd, int16_t events, uint32_t timeout_us);

// A new close-on-exec socket; -1 and errno on failure.
int32_t plat_socket(int32_t family, int32_t type, int32_t protocol);
// accept4 with close-on-exec; addr and len may be null. -1 and errno on failure.
int32_t plat_accept(int32_t fd, struct sockaddr* addr, socklen_t* len);
// connect(2), restarting after a signal; 0, or -1 and errno.
int32_t plat_connect(int32_t fd, const struct sockaddr* addr, socklen_t len);

// send(2) with MSG_NOSIGNAL; the bytes sent, or -1 and errno.
int64_t plat_send(int32_t fd, const void* buf, uint64_t n);
// recv(2) with flags; the bytes received, 0 when the peer has closed, -1 and errno.
int64_t plat_recv(int32_t fd, void* buf, uint64_t n, int32_t flags);

// setsockopt with a 4-byte integer value; 0, or -1.
int32_t plat_set_int_option(int32_t fd, int32_t level, int32_t name, int32_t value);
// getsockopt of a 4-byte integer into *value; 0, or -1.
int32_t plat_get_int_option(int32_t fd, int32_t level, int32_t name, int32_t* value);
// Switches O_NONBLOCK on (non_blocking != 0) or off; 0, or -1.
int32_t plat_set_non_blocking(int32_t fd, int32_t non_blocking);

// shutdown(2) of both directions; 0, or -1.
int32_t plat_shutdown(int32_t fd);
// close(2); 0, or -1.
int32_t plat_close(int32_t fd);
