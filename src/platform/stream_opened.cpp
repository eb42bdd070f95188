/*
 * Keeps one process-wide listener and calls it, on the opening thread, for streams opened here or
 * reported by other openers, before the caller gets them.
 */
#include "platform/stream_opened.h"

#include <fcntl.h>

namespace {
// Set once, before concurrent use, and only ever to the same function.
stream_opened_fn listener_fn = nullptr;
}  // namespace

void set_stream_opened_listener(stream_opened_fn listener) { __atomic_store_n(&listener_fn, listener, __ATOMIC_RELEASE); }

void notify_stream_opened(FILE* f) {
  // Loaded once, so the null test and the call use the same pointer.
  stream_opened_fn fn = __atomic_load_n(&listener_fn, __ATOMIC_ACQUIRE);
  if (f && fn) fn(f);
}

FILE* fmemopen_native(void* bytes, size_t size, const char* mode) {
  FILE* f = fmemopen(bytes, size, mode);
  notify_stream_opened(f);
  return f;
}

FILE* tmpfile_native(void) {
  FILE* f = tmpfile();
  if (f) fcntl(fileno(f), F_SETFD, fcntl(fileno(f), F_GETFD) | FD_CLOEXEC);
  notify_stream_opened(f);
  return f;
}
