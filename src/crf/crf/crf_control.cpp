// The control port of a CRF training run: a thread that takes one command
// per loopback connection.
#include <stdio.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "crf/crf/crf_distributed.h"
#include "crf/crf/crf_distributed_parts.h"
#include "crf/crf/crf_trainer.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "threads/sync/mutex_cond.h"
#include "threads/thread/thread.h"

namespace {

// Each listener is waited on in turn for at most 50 ms, so an idle thread looks at the stop flag
// again after about 100 ms with two listeners.
constexpr uint32_t WAIT_SLICE_US = 50000;
constexpr uint32_t READ_TIMEOUT_US = 5000000;
constexpr int64_t TEXT_LIMIT = 4096;
constexpr const char* DUMP_MODEL = "tagger_dump.model";

enum : int32_t { COMMAND_DUMP = 4, COMMAND_SAVE = 5, COMMAND_ADD_SLAVE = 6, COMMAND_THREADS = 7 };

bool stopped(const crf_trainer* t) { return __atomic_load_n(&t->stop, __ATOMIC_ACQUIRE) != 0; }

// The text of a command: every byte up to the client's close, at most
// TEXT_LIMIT of them. False when it is longer or the client stalls.
bool read_text(int32_t sock, d_string* out) {
  // Room for the limit, the one extra byte asked for and the closing zero.
  if (!reserve_d_string(out, TEXT_LIMIT + 2)) return false;
  // One byte more than the limit is asked for: it tells a text too long.
  int64_t got = skt_read_block_with_timeout(sock, out->buf, TEXT_LIMIT + 1, READ_TIMEOUT_US);
  if (got < 0 || got > TEXT_LIMIT) return false;
  // Fewer bytes than asked: the client closed, or stalled.
  if (skt_is_connected(sock) != 0) return false;
  set_len_d_string(out, (uint64_t)got);
  out->buf[got] = '\0';
  return true;
}

void refuse(int32_t command) { fprintf(stderr, "Refused control command %d\n", command); }

// Adds host as a slave like slave 0 once it has the trainer.
void add_slave(crf_trainer* t, const char* host) {
  // A new slave takes its port, share and time from slave 0, so there must be one already.
  if (!t->slave_count || !*host) {
    refuse(COMMAND_ADD_SLAVE);
    return;
  }
  const uint32_t port = (uint32_t)get_int_array(t->slave_ports, 0);
  // The host gets the trainer image before it joins the list; a slave without it could not
  // evaluate its share.
  if (!crf_distributed_parts::load_slave(t, host, port)) return;
  // Copying share and time gives the newcomer slave 0's speed. With one slave at share 60 and time
  // 3, both then count as 20, and 100 sequences are split 50 and 50 at the next rebalance.
  if (add_slave_crf_trainer(t, host, port, (uint32_t)get_int_array(t->slave_shares, 0)))
    set_int_array(t->slave_times, t->slave_count - 1, get_int_array(t->slave_times, 0));
}

void change_threads(crf_trainer* t, int32_t n) {
  // Summed in 64 bits so that neither end wraps. With 4 threads, -1 gives 3, while -4 gives 0 and
  // is refused, leaving 4.
  int64_t sum = (int64_t)t->settings.threads + n;
  if (sum <= 0) {
    fprintf(stderr, "Illegal thread decrement %d\n", n);
    return;
  }
  t->settings.threads = sum > UINT32_MAX ? UINT32_MAX : (uint32_t)sum;
}

// Reads and carries out one command of the connection.
void handle_command(crf_trainer* t, int32_t sock, d_string* text) {
  // An unknown command, or none in time, matches no branch below, and the caller closes the
  // connection.
  int32_t command = skt_read_int_with_timeout(sock, READ_TIMEOUT_US);
  if (command == COMMAND_DUMP || command == COMMAND_SAVE || command == COMMAND_ADD_SLAVE) {
    if (!read_text(sock, text)) {
      refuse(command);
      return;
    }
    // The text of an add-slave command is a host name, so the path rule applies only to the two
    // commands that write files.
    if (command != COMMAND_ADD_SLAVE && !is_safe_relative_path_crf(text->buf)) {
      refuse(command);
      return;
    }
    // evaluate_crf_cloud holds this mutex for its whole run, so a command waits until that
    // evaluation is over. The text is read beforehand, so a slow client does not hold up training.
    lock_mutex_cond(t->mutex);
    if (command == COMMAND_DUMP) {
      t->end_run = 1;
      save_crf_trainer(t, text->buf);
      save_model_crf_trainer(t, DUMP_MODEL);
    } else if (command == COMMAND_SAVE) {
      save_model_crf_trainer(t, text->buf);
    } else {
      add_slave(t, text->buf);
    }
    unlock_mutex_cond(t->mutex);
  } else if (command == COMMAND_THREADS) {
    int32_t n = skt_read_int_with_timeout(sock, READ_TIMEOUT_US);
    // This value stands for no number received, so the thread count stays as it is.
    if (n == (int32_t)QB_ABSENT) return;
    lock_mutex_cond(t->mutex);
    change_threads(t, n);
    unlock_mutex_cond(t->mutex);
  }
}

// Serves one connection at a time, which lets every command reuse the same text buffer.
void* control_thread(void* arg) {
  crf_trainer* t = (crf_trainer*)arg;
  d_string* text = new_d_string(TEXT_LIMIT + 2);
  while (text && !stopped(t)) {
    for (int32_t listener : t->control_listeners) {
      if (listener < 0 || !skt_wait_readable(listener, WAIT_SLICE_US)) continue;
      int32_t kind = 0;
      uint8_t address[16];
      int32_t sock = skt_accept(listener, &kind, address, nullptr);
      if (sock < 0) continue;
      if (skt_is_loopback_address(kind, address)) handle_command(t, sock, text);
      skt_close(sock);
    }
  }
  free_d_string(text);
  return nullptr;
}

void close_listeners(crf_trainer* t) {
  // Setting each entry to -1 makes a second call harmless.
  for (int32_t& l : t->control_listeners) {
    if (l >= 0) skt_close(l);
    l = -1;
  }
  t->control_port_bound = 0;
}

}  // namespace

// Accepts a relative path with no ".." component, taking both slashes as separators. The final
// zero also ends a component, so "a/.." is refused like "a/../b", while "a..b" passes. Null and
// empty paths are refused.
int32_t is_safe_relative_path_crf(const char* path) {
  if (!path || !*path || *path == '/' || *path == '\\') return 0;
  const char* part = path;
  for (const char* p = path;; p++) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return 0;
      if (*p == '\0') break;
      part = p + 1;
    }
  }
  return 1;
}

int32_t start_control_crf(crf_trainer* t) {
  if (t->control_thread) return 1;
  // Cleared before the thread starts, which would otherwise leave its loop at once after an
  // earlier stop.
  __atomic_store_n(&t->stop, 0, __ATOMIC_RELEASE);
  const uint32_t port = t->settings.control_port;
  int32_t v4 = -1, v6 = -1;
  if (port <= 65535) {
    v4 = skt_open_loopback(4, (int32_t)port);
    // Both loopback listeners share the port, the kernel's choice included.
    int32_t bound = v4 >= 0 ? skt_local_port(v4) : (int32_t)port;
    v6 = skt_open_loopback(6, bound);
  }
  t->control_listeners[0] = v4;
  t->control_listeners[1] = v6;
  // One listener is enough; the start fails only when neither address family could be opened,
  // which includes a port above 65535.
  if (v4 < 0 && v6 < 0) {
    fprintf(stderr, "Cannot use port %u as control port\n", port);
    return 0;
  }
  t->control_port_bound = (uint32_t)skt_local_port(v4 >= 0 ? v4 : v6);
  // The listeners are stored first because the new thread reads them without a lock.
  t->control_thread = start_thread(control_thread, t);
  if (!t->control_thread) {
    close_listeners(t);
    return 0;
  }
  return 1;
}

void stop_control_crf(crf_trainer* t) {
  if (!t || !t->control_thread) return;
  __atomic_store_n(&t->stop, 1, __ATOMIC_RELEASE);
  // The thread is joined before its listeners are closed, so it never waits on a closed socket. A
  // command in progress is finished first.
  join_thread(t->control_thread);
  free_mem(t->control_thread);
  t->control_thread = nullptr;
  close_listeners(t);
}

uint32_t get_control_port_crf(const crf_trainer* t) { return t->control_port_bound; }
