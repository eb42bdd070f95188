// Distributed CRF training, master side: the trainer image, the slaves'
// shares, and the evaluation spread over them.
#include "crf/crf/crf_distributed.h"

#include <arpa/inet.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <bit>

#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "crf/crf/crf_distributed_parts.h"
#include "crf/crf/crf_objective.h"
#include "crf/crf/crf_trainer.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/temp_file.h"
#include "base/runtime/clock.h"
#include "base/stream/stream.h"
#include "threads/sync/mutex_cond.h"
#include "threads/thread/thread.h"

// Weights and gradients cross the wire as their bytes: the wire is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t CONNECT_ATTEMPTS = 50;
constexpr uint32_t FIRST_PAUSE_US = 10;
constexpr uint32_t CONNECT_TIMEOUT_US = 5000000;
constexpr double ANSWER_WAIT_MIN_S = 600.0;
constexpr double ANSWER_WAIT_FACTOR = 10.0;
constexpr uint32_t ACCEPT_SLICE_US = 200000;
constexpr int32_t COMMAND_LOAD = 0;
constexpr int32_t COMMAND_EVALUATE = 1;
constexpr int32_t COMMAND_ANSWER = 2;
constexpr int32_t COMMAND_STOP = 3;

uint32_t pause_limit_us = 1000000;

// States of a slave's answer during one evaluation.
enum : uint32_t { ANSWER_WAITING = 0, ANSWER_READING, ANSWER_DONE, ANSWER_IGNORED, ANSWER_FAILED };

struct slave_answer {
  int32_t sock;
  uint32_t state;        // ANSWER_*, read and written atomically
  int32_t pending;       // a connection that came while the answer was being read, or -1
  uint32_t pad;
  double log_likelihood;
  uint32_t seconds;
  uint32_t feature_count;
  double* gradient;      // F
  double deadline;       // seconds since the epoch
  d_strings* addresses;  // what the slave's host resolves to
  pthread_t* reader;
};

uint32_t load_state(const slave_answer* a) { return __atomic_load_n(&a->state, __ATOMIC_ACQUIRE); }
void store_state(slave_answer* a, uint32_t s) { __atomic_store_n(&a->state, s, __ATOMIC_RELEASE); }

// Reads n bytes before the deadline; false when they do not all come.
bool read_until(int32_t sock, void* buf, int64_t n, double deadline) {
  int64_t got = 0;
  while (got < n) {
    double left = deadline - get_time_seconds();
    if (left <= 0.0) return false;
    double us = left * 1e6;
    uint32_t wait = us >= 4294967294.0 ? 4294967294u : (uint32_t)us + 1;
    int64_t r = skt_read_block_with_timeout(sock, (char*)buf + got, n - got, wait);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

// Reads one answer: command word 2, the log-likelihood, the seconds and F
// gradient entries. Another word leaves the slave waiting for its answer.
void* read_answer(void* arg) {
  slave_answer* a = (slave_answer*)arg;
  uint32_t word = 0;
  uint32_t state = ANSWER_IGNORED;
  if (read_until(a->sock, &word, 4, a->deadline) && (int32_t)ntohl(word) == COMMAND_ANSWER) {
    uint32_t seconds = 0;
    bool ok = read_until(a->sock, &a->log_likelihood, 8, a->deadline) && read_until(a->sock, &seconds, 4, a->deadline) &&
              read_until(a->sock, a->gradient, (int64_t)a->feature_count * 8, a->deadline);
    if (ok) {
      a->seconds = ntohl(seconds);
      state = ANSWER_DONE;
    } else {
      fprintf(stderr, "Error reading gradients from slave\n");
      state = ANSWER_FAILED;
    }
  }
  skt_close(a->sock);
  a->sock = -1;
  store_state(a, state);
  return nullptr;
}

// True when the slave's host resolves to the peer's address.
bool is_from(const slave_answer* a, const char* peer) {
  const d_strings* l = a->addresses;
  for (uint32_t k = 0; l && k < l->count; k++)
    if (strcmp(get_d_strings(nullptr, l, k), peer) == 0) return true;
  return false;
}

// The first slave from the peer's address that waits for its answer, else
// the first whose answer is being read and that has no connection waiting
// (*later set); slaves when none.
uint32_t match_slave(slave_answer* answers, uint32_t slaves, const char* peer, bool* later) {
  *later = false;
  for (uint32_t j = 0; j < slaves; j++)
    if (load_state(&answers[j]) == ANSWER_WAITING && is_from(&answers[j], peer)) return j;
  for (uint32_t j = 0; j < slaves; j++)
    if (load_state(&answers[j]) == ANSWER_READING && answers[j].pending < 0 && is_from(&answers[j], peer)) {
      *later = true;
      return j;
    }
  return slaves;
}

// Reads slave a's answer from sock on a thread of its own.
void start_reading(slave_answer* a, int32_t sock) {
  a->sock = sock;
  store_state(a, ANSWER_READING);
  a->reader = start_thread(read_answer, a);
  if (!a->reader) read_answer(a);
}

void join_reader(slave_answer* a) {
  if (!a->reader) return;
  join_thread(a->reader);
  free_mem(a->reader);
  a->reader = nullptr;
}

void free_answers(slave_answer* answers, uint32_t slaves) {
  if (!answers) return;
  for (uint32_t j = 0; j < slaves; j++) {
    slave_answer* a = &answers[j];
    join_reader(a);
    if (a->sock >= 0) skt_close(a->sock);
    if (a->pending >= 0) skt_close(a->pending);
    free_mem(a->gradient);
    if (a->addresses) free_d_strings(a->addresses, a->addresses->owner);
  }
  free_mem(answers);
}

const char* host_of(const crf_trainer* t, uint32_t j) { return get_d_strings(nullptr, t->slave_hosts, j); }
uint32_t port_of(const crf_trainer* t, uint32_t j) { return (uint32_t)get_int_array(t->slave_ports, j); }

void set_stop(crf_trainer* t) { __atomic_store_n(&t->stop, 1, __ATOMIC_RELEASE); }
bool stopped(const crf_trainer* t) { return __atomic_load_n(&t->stop, __ATOMIC_ACQUIRE) != 0; }

// What a failed evaluation gives the optimizer: no slope and a value no line
// search accepts, so the run ends at the point last accepted.
double failed_evaluation(double* g, uint32_t n) {
  if (n) memset(g, 0, (uint64_t)n * sizeof(double));
  return HUGE_VAL;
}

}  // namespace

// ---- the pieces the control port shares

namespace crf_distributed_parts {

int32_t connect_slave(const char* host, uint32_t port) {
  uint32_t pause = FIRST_PAUSE_US;
  for (uint32_t attempt = 1; attempt <= CONNECT_ATTEMPTS; attempt++) {
    int32_t sock = port <= 65535 ? skt_open_with_timeout(host, (int32_t)port, CONNECT_TIMEOUT_US) : -1;
    if (sock >= 0) return sock;
    fprintf(stderr, "Cannot connect to slave %s:%u\n", host, port);
    if (attempt == CONNECT_ATTEMPTS) break;
    sleep_microseconds(pause);
    pause = pause > pause_limit_us / 2 ? pause_limit_us : pause * 2;
  }
  REPORT_ERROR(ERR_ERROR, "Cannot connect to slave %s:%u\n", host, port);
  return -1;
}

bool send_image(int32_t sock, const crf_trainer* t) {
  if (skt_send_int(sock, COMMAND_LOAD) <= 0) return false;
  const uint64_t size = image_size_crf_trainer(t);
  if (size > INT32_MAX) return false;
  // Staged in a private file (0600), unlinked once sent.
  d_string* path = new_d_string(64);
  int32_t fd = -1;
  if (!path || create_temp_file(path, nullptr, &fd) != 0) {
    free_d_string(path);
    return false;
  }
  bool ok = false;
  if (ftruncate(fd, (off_t)size) == 0) {
    void* map = mmap_mem(nullptr, size, MEM_PROT_READ | MEM_PROT_WRITE, 0, fd, 0);
    if (map == (void*)-1) {
      REPORT_ERROR(ERR_ERROR, "can't mmap the file");
    } else {
      write_image_crf_trainer(t, (uint8_t*)map);
      ok = skt_send_int(sock, (int32_t)size) > 0 && skt_send_block64(sock, map, (int64_t)size) == (int64_t)size;
      munmap_mem(map, size);
    }
  }
  close(fd);
  unlink(path->buf);
  free_d_string(path);
  return ok;
}

bool load_slave(const crf_trainer* t, const char* host, uint32_t port) {
  int32_t sock = connect_slave(host, port);
  if (sock < 0) return false;
  bool ok = send_image(sock, t);
  skt_close(sock);
  return ok;
}

}  // namespace crf_distributed_parts

using namespace crf_distributed_parts;

// ---- set-up outside the entry table

void set_master_crf_trainer(crf_trainer* t, uint32_t result_port) {
  t->settings.distributed = 1;
  t->settings.master = 1;
  t->settings.result_port = result_port;
}

int32_t add_slave_crf_trainer(crf_trainer* t, const char* host, uint32_t port, uint32_t share) {
  const uint32_t j = t->slave_count;
  crf_slave_connection* c = (crf_slave_connection*)alloc_zeroed_mem(sizeof(crf_slave_connection));
  if (!c) return 0;
  c->sock = -1;
  if (!set_ptr_array(t->slave_connections, j, c) || append_d_strings(t->slave_hosts, host ? host : "") == QB_ABSENT ||
      !set_int_array(t->slave_ports, j, (int32_t)port) || !set_int_array(t->slave_times, j, 0) ||
      !set_int_array(t->slave_shares, j, (int32_t)share)) {
    if (get_ptr_array(t->slave_connections, j) != c) free_mem(c);
    return 0;
  }
  t->slave_count = j + 1;
  return 1;
}

uint32_t get_result_port_crf(const crf_trainer* t) {
  int32_t port = skt_local_port(t->result_listener);
  return port > 0 ? (uint32_t)port : 0;
}

void set_retry_pause_limit_crf(uint32_t microseconds) { pause_limit_us = microseconds ? microseconds : 1; }

// ---- shares

void rebalance_crf_shares(int_array* shares, int_array* times, uint32_t slaves, uint32_t n) {
  if (!slaves) return;
  double total = 0.0;
  for (uint32_t j = 0; j < slaves; j++) {
    if (get_int_array(times, j) == 0) set_int_array(times, j, 1);
    total += (double)(uint32_t)get_int_array(shares, j) / (uint32_t)get_int_array(times, j);
  }
  if (!(total > 0.0)) {
    for (uint32_t j = 0; j < slaves; j++) {
      uint32_t first, count;
      share_crf_threads(n, slaves, j, &first, &count);
      set_int_array(shares, j, (int32_t)count);
    }
    return;
  }
  uint32_t assigned = 0;
  for (uint32_t j = 0; j + 1 < slaves; j++) {
    double speed = (double)(uint32_t)get_int_array(shares, j) / (uint32_t)get_int_array(times, j);
    double part = floor(speed / total * n);
    uint32_t v = part < 1.0 ? 1 : (uint32_t)part;
    if (v > n - assigned) v = n - assigned;
    set_int_array(shares, j, (int32_t)v);
    assigned += v;
  }
  set_int_array(shares, slaves - 1, (int32_t)(n - assigned));
}

// ---- master mode

int32_t begin_master_crf(crf_trainer* t) {
  start_control_crf(t);
  double start = get_time_seconds();
  bool ok = true;
  for (uint32_t j = 0; ok && j < t->slave_count; j++) ok = load_slave(t, host_of(t, j), port_of(t, j));
  printf("Time spent for sending trainer to slaves:%u\n", (uint32_t)(get_time_seconds() - start));
  if (!ok) set_stop(t);
  return ok ? 1 : 0;
}

void end_master_crf(crf_trainer* t) {
  for (uint32_t j = 0; j < t->slave_count; j++) {
    int32_t sock = connect_slave(host_of(t, j), port_of(t, j));
    if (sock < 0) continue;
    skt_send_int(sock, COMMAND_STOP);
    skt_close(sock);
  }
  if (t->result_listener >= 0) skt_close(t->result_listener);
  t->result_listener = -1;
}

namespace {

// Sends slave j its share and the weights; false when it cannot be reached.
bool send_share(const crf_trainer* t, uint32_t j, uint32_t first, const double* x) {
  int32_t sock = connect_slave(host_of(t, j), port_of(t, j));
  if (sock < 0) return false;
  const uint32_t F = t->feature_count;
  bool ok = skt_send_int(sock, COMMAND_EVALUATE) > 0 && skt_send_int(sock, (int32_t)first) > 0 &&
            skt_send_int(sock, get_int_array(t->slave_shares, j)) > 0 && skt_send_int(sock, (int32_t)F) > 0 &&
            (F == 0 || skt_send_block64(sock, x, (int64_t)F * 8) == (int64_t)F * 8);
  skt_close(sock);
  return ok;
}

// Puts a slave whose connection held no answer back to waiting, and starts
// reading a connection that came meanwhile. Done before every match, so a
// slave's next connection is never taken for a stranger's while its last one
// is being set aside.
void settle_ignored(slave_answer* answers, uint32_t slaves) {
  for (uint32_t j = 0; j < slaves; j++) {
    slave_answer* a = &answers[j];
    if (load_state(a) != ANSWER_IGNORED) continue;
    join_reader(a);
    store_state(a, ANSWER_WAITING);
    if (a->pending >= 0) {
      start_reading(a, a->pending);
      a->pending = -1;
    }
  }
}

// Collects every slave's answer on the result port until the deadline; true
// when all came.
bool collect_answers(crf_trainer* t, slave_answer* answers) {
  const uint32_t S = t->slave_count;
  d_string* peer = new_d_string(64);
  if (!peer) return false;
  uint32_t done = 0;
  bool failed = false;
  const double deadline = answers[0].deadline;
  while (done < S && !failed) {
    double left = deadline - get_time_seconds();
    if (left <= 0.0) break;
    uint32_t wait = left * 1e6 < ACCEPT_SLICE_US ? (uint32_t)(left * 1e6) + 1 : ACCEPT_SLICE_US;
    if (skt_wait_readable(t->result_listener, wait)) {
      int32_t kind = 0;
      uint8_t address[16];
      reset_d_string(peer);
      int32_t sock = skt_accept(t->result_listener, &kind, address, peer);
      if (sock >= 0) {
        settle_ignored(answers, S);
        bool later;
        uint32_t j = match_slave(answers, S, peer->buf, &later);
        if (j == S) {
          fprintf(stderr, "Unknown slave ip:%s\n", peer->buf);
          skt_close(sock);
        } else if (later) {
          answers[j].pending = sock;
        } else {
          start_reading(&answers[j], sock);
        }
      }
    }
    // Not an answer: the slave may still send its own, perhaps already waiting.
    settle_ignored(answers, S);
    done = 0;
    for (uint32_t j = 0; j < S; j++) {
      uint32_t state = load_state(&answers[j]);
      done += state == ANSWER_DONE;
      failed = failed || state == ANSWER_FAILED;
    }
  }
  free_d_string(peer);
  for (uint32_t j = 0; j < S; j++) join_reader(&answers[j]);
  bool all = true;
  for (uint32_t j = 0; j < S; j++)
    if (load_state(&answers[j]) != ANSWER_DONE) {
      REPORT_ERROR(ERR_ERROR, "Slave %s did not answer\n", host_of(t, j));
      all = false;
    }
  return all;
}

}  // namespace

double evaluate_crf_cloud(void* instance, const double* x, double* g, int n, double step) {
  crf_trainer* t = (crf_trainer*)instance;
  const uint32_t S = t->slave_count, F = t->feature_count, N = t->sequence_count;
  lock_mutex_cond(t->mutex);
  double start = get_time_seconds();
  if (stopped(t) || !S || !prepare_evaluation_crf(t)) {
    unlock_mutex_cond(t->mutex);
    return failed_evaluation(g, F);
  }
  // Each answer holds -frequency once: start from (S - 1) frequency.
  for (uint32_t f = 0; f < F; f++) g[f] = (S - 1) * t->frequencies[f];
  for (uint32_t j = 0; j < S; j++)
    printf("old sequences of slave(%s):%u\n", host_of(t, j), (uint32_t)get_int_array(t->slave_shares, j));
  rebalance_crf_shares(t->slave_shares, t->slave_times, S, N);
  printf("total sequences:%u\n", N);
  for (uint32_t j = 0; j < S; j++) {
    printf("times of slave(%s):%u\n", host_of(t, j), (uint32_t)get_int_array(t->slave_times, j));
    printf("new sequences of slave(%s):%u\n", host_of(t, j), (uint32_t)get_int_array(t->slave_shares, j));
  }
  // The result port is open before the first slave hears of its share, so
  // that no answer can come too early.
  if (t->result_listener < 0) {
    const uint32_t port = t->settings.result_port;
    t->result_listener = port <= 65535 ? skt_open(nullptr, (int32_t)port) : -1;
    if (t->result_listener < 0) {
      printf("Cannot use port:%u\n", port);
      set_stop(t);
      unlock_mutex_cond(t->mutex);
      return failed_evaluation(g, F);
    }
  }
  slave_answer* answers = (slave_answer*)alloc_zeroed_mem((uint64_t)S * sizeof(slave_answer));
  double slowest = 0.0;
  for (uint32_t j = 0; j < S; j++) {
    double s = (uint32_t)get_int_array(t->slave_times, j);
    slowest = s > slowest ? s : slowest;
  }
  const double wait = ANSWER_WAIT_FACTOR * slowest > ANSWER_WAIT_MIN_S ? ANSWER_WAIT_FACTOR * slowest : ANSWER_WAIT_MIN_S;
  bool ok = answers != nullptr;
  for (uint32_t j = 0; ok && j < S; j++) answers[j].sock = answers[j].pending = -1;
  for (uint32_t j = 0; ok && j < S; j++) {
    slave_answer* a = &answers[j];
    a->feature_count = F;
    a->gradient = (double*)alloc_zeroed_mem((uint64_t)(F ? F : 1) * sizeof(double));
    a->addresses = new_d_strings(4);
    ok = a->gradient && a->addresses;
    if (ok) skt_resolve(host_of(t, j), a->addresses);
  }
  uint32_t first = 0;
  for (uint32_t j = 0; ok && j < S; j++) {
    ok = send_share(t, j, first, x);
    first += (uint32_t)get_int_array(t->slave_shares, j);
  }
  double deadline = get_time_seconds() + wait;
  for (uint32_t j = 0; ok && j < S; j++) answers[j].deadline = deadline;
  ok = ok && collect_answers(t, answers);
  double total = 0.0;
  if (ok) {
    for (uint32_t j = 0; j < S; j++) {
      const slave_answer* a = &answers[j];
      set_int_array(t->slave_times, j, (int32_t)a->seconds);
      total += a->log_likelihood;
      for (uint32_t f = 0; f < F; f++) g[f] += a->gradient[f];
    }
    if (t->objective->l2) total = regularize_crf(t, x, g, total);
  }
  free_answers(answers, S);
  fprintf(stderr, "time spent for lbfgs_eval_cloud:%u\n", (uint32_t)(get_time_seconds() - start));
  if (!ok) set_stop(t);
  unlock_mutex_cond(t->mutex);
  return ok ? -total : failed_evaluation(g, F);
}
