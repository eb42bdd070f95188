/*
 * Starts child programs with their standard streams on pipes. The list, string-list and
 * command-line forms each build a null-terminated argument vector and pass it to qbpopen, which
 * checks it and calls start_child. That makes the pipes, wraps this process's ends as streams, and
 * records the descriptor changes that posix_spawnp carries out in the child. The vectors are
 * needed only until the spawn call returns and are then freed, while the streams and the process
 * id pass to the caller.
 */
#include "base/process/process.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

extern char** environ;

namespace {

// ---- the child's input: a stream whose writes never raise SIGPIPE

ssize_t write_without_sigpipe(void* cookie, const char* buf, size_t n) {
  // The cookie is the descriptor number itself stored in a pointer, so there is no memory to free
  // on close.
  int fd = (int)(intptr_t)cookie;
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  // A SIGPIPE that was pending before the write is not ours to remove, and a second one would
  // merge with it, so the state is noted first.
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  size_t done = 0;
  int saved = 0;
  while (done < n) {
    ssize_t w = write(fd, buf + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      saved = errno;
      break;
    }
    done += (size_t)w;
  }
  if (saved == EPIPE && !was_pending) {
    // Take back the SIGPIPE this write raised for this thread before unblocking.
    struct timespec zero = {0, 0};
    // The zero timeout makes this a poll that cannot hang; only an interrupted call is repeated.
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  if (saved) {
    // The signal calls above may have changed errno, so the write's own error is put back. Bytes
    // written before the error are still reported as a short count.
    errno = saved;
    return done ? (ssize_t)done : -1;
  }
  return (ssize_t)done;
}

int close_cookie(void* cookie) { return close((int)(intptr_t)cookie); }

FILE* open_input_stream(int fd) {
  cookie_io_functions_t io = {nullptr, write_without_sigpipe, nullptr, close_cookie};
  return fopencookie((void*)(intptr_t)fd, "wb", io);
}

// Moves fd above the standard descriptors so that setting up 0-2 in the child never
// overwrites another pipe end. Returns the new descriptor (close-on-exec) or -1.
int above_standard(int fd) {
  if (fd > 2) return fd;
  // When the host has closed its own descriptor 0, a new pipe end may get that number; the copy
  // gets the lowest free one from 3 up.
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // The old descriptor is closed even when the copy failed, so the caller has only the -1 to
  // handle.
  close(fd);
  return moved;
}

// Starts argv with pipes for the requested places; argv[0] is present.
int32_t start_child(FILE** places[3], char** argv) {
  uint32_t n = 0;
  while (argv[n]) n++;
  char** vec = (char**)alloc_mem(((uint64_t)n + 1) * sizeof(char*));
  if (!vec) return 0;
  uint32_t k = 0;
  vec[k++] = argv[0];
  for (uint32_t i = 1; i < n; i++)
    if (argv[i][0]) vec[k++] = argv[i];  // an empty argument gives the child none
  vec[k] = nullptr;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int child_ends[3] = {-1, -1, -1};
  bool ready = true;
  for (int i = 0; i < 3; i++) {
    if (!places[i]) continue;
    *places[i] = nullptr;
    int fds[2];
    // The flag is set as the pipe is made, which leaves no moment for a child started by another
    // thread to inherit the ends.
    if (pipe2(fds, O_CLOEXEC) != 0) {
      ready = false;
      break;
    }
    fds[0] = above_standard(fds[0]);
    fds[1] = above_standard(fds[1]);
    int child_end = i == 0 ? fds[0] : fds[1];
    int own_end = i == 0 ? fds[1] : fds[0];
    if (child_end < 0 || own_end < 0) {
      if (child_end >= 0) close(child_end);
      if (own_end >= 0) close(own_end);
      ready = false;
      break;
    }
    FILE* stream = i == 0 ? open_input_stream(own_end) : fdopen(own_end, "rb");
    if (!stream) {
      close(own_end);
      close(child_end);
      ready = false;
      break;
    }
    *places[i] = stream;
    child_ends[i] = child_end;
    // A descriptor made by dup2 does not carry the close-on-exec flag, so the child keeps it as i,
    // while the original, always above 2, closes when the program starts.
    posix_spawn_file_actions_adddup2(&actions, child_end, i);
  }

  pid_t pid = 0;
  // After a failed setup nothing is started, and streams opened before the failure stay in their
  // places for the caller to close.
  int rc = ready ? posix_spawnp(&pid, vec[0], &actions, nullptr, vec, environ) : -1;
  posix_spawn_file_actions_destroy(&actions);
  // This process must give up the child's ends: while it held the writing end of an output pipe,
  // reading that pipe would never reach its end.
  for (int fd : child_ends)
    if (fd >= 0) close(fd);
  free_mem(vec);
  return rc == 0 ? (int32_t)pid : 0;
}

}  // namespace

int32_t qbpopen(FILE** in, FILE** out, FILE** err, char** argv) {
  if (!argv || !argv[0]) {
    report_error_text(ERR_ERROR, "Didn't pass any filename to execute");
    return 0;
  }
  FILE** places[3] = {in, out, err};
  return start_child(places, argv);
}

int32_t qbpopen_list(FILE** in, FILE** out, FILE** err, ...) {
  va_list args;
  va_start(args, err);
  // The arguments are walked twice, first to count them and then to store them, so the closing
  // null is what bounds both loops.
  uint32_t n = 0;
  while (va_arg(args, const char*)) n++;
  va_end(args);
  char** vec = (char**)alloc_mem(((uint64_t)n + 1) * sizeof(char*));
  if (!vec) return 0;
  va_start(args, err);
  for (uint32_t i = 0; i < n; i++) vec[i] = (char*)va_arg(args, const char*);
  va_end(args);
  vec[n] = nullptr;
  int32_t pid = qbpopen(in, out, err, vec);
  free_mem(vec);
  return pid;
}

int32_t qbpopen_d_strings(FILE** in, FILE** out, FILE** err, d_strings* list) {
  if (!list) return 0;
  uint32_t n = list->count;
  char** vec = (char**)alloc_mem(((uint64_t)n + 1) * sizeof(char*));
  if (!vec) return 0;
  // The vector borrows the list's texts, so only the vector is freed and the list must stay
  // unchanged until the spawn returns.
  for (uint32_t i = 0; i < n; i++) vec[i] = (char*)get_d_strings(nullptr, list, i);
  vec[n] = nullptr;
  int32_t pid = qbpopen(in, out, err, vec);
  free_mem(vec);
  return pid;
}

int32_t qbpopen_string(FILE** in, FILE** out, FILE** err, const char* line) {
  if (!line) return 0;
  char** vec = split_command_line(line);
  if (!vec) return 0;
  int32_t pid = qbpopen(in, out, err, vec);
  free_mem(vec);
  return pid;
}

char** split_command_line(const char* line) {
  size_t len = strlen(line);
  // Every argument consumes at least one byte of the line, and every byte written
  // consumes one, so len + 1 pointers and 2 x len + 1 text bytes always suffice.
  uint64_t pointers = ((uint64_t)len + 1) * sizeof(char*);
  char** vec = (char**)alloc_mem(pointers + 2 * (uint64_t)len + 1);
  if (!vec) return nullptr;
  // The texts lie behind the pointers in the same block, which is why one free_mem releases both.
  char* text = (char*)vec + pointers;
  uint32_t count = 0;
  const char* p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
    if (!*p) break;
    vec[count++] = text;
    // A quote counts only at the start of an argument, and the closing one ends it even without a
    // blank: "q"r gives q and r, but a"b" keeps its quotes.
    if (*p == '"') {
      p++;
      while (*p && *p != '"') {
        // A backslash with nothing after it is kept as an ordinary character.
        if (*p == '\\' && p[1]) p++;
        *text++ = *p++;
      }
      if (*p == '"') p++;
    } else {
      *text++ = *p++;
      // The first character was copied as it is, so a leading backslash stays; from the second on,
      // a backslash protects the next character, even a blank.
      while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
        if (*p == '\\' && p[1]) p++;
        *text++ = *p++;
      }
    }
    *text++ = 0;
  }
  vec[count] = nullptr;
  return vec;
}
