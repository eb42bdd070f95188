// The host's index server loop: a listener, a watcher of idle connections
// and a pool of workers that answer one request at a time each.
#include "index_serve.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "minimal_host.h"

namespace {

// Slots the server reaches the engine through.
enum : uint32_t {
  k_set_error_handler = 294, k_free_d_string = 220, k_new_d_string = 265, k_alloc_zeroed_mem = 836,
  k_free_mem = 834, k_append_d_strings = 1114, k_new_d_strings = 1152, k_free_d_strings = 1116,
  k_new_mutex_cond = 1367, k_new_rw_lock = 1369, k_free_mutex_cond = 1377, k_free_rw_lock = 1398,
  k_read_unlock_rw_lock = 1402, k_new_protocol_handler = 2590, k_new_query_context = 2626,
  k_new_qix_request = 2633, k_new_qix_search_result = 2634, k_new_protocol_holder = 2635, k_run_request = 2775,
  k_free_qix_request = 2929, k_free_qix_search_result = 2930, k_execute_request = 2963, k_gather_results = 2964,
  k_free_protocol_holder = 2966, k_free_query_context = 2997, k_rm_qix = 2994,
};

// The pinned records the server fills or reads by position.
struct serve_d_string {
  int32_t may_grow;
  char* buf;
  uint64_t len;
};
struct serve_policy {  // the holder's serving policy
  void* document_root;
  void* index_roots;
  void* trusted_peers;
  uint32_t peer_checked;
  uint32_t pad28;
};
static_assert(sizeof(serve_policy) == 32);
struct serve_handler {  // nine slots; the socket operation at byte 48
  void* slots[6];
  uint32_t (*run_socket)(void* request, void* handler, int32_t sock, void* holder, void* context, FILE* log);
  void* read_reply;
  void* write_reply;
};
static_assert(sizeof(serve_handler) == 72);
constexpr size_t k_holder_index = 0, k_holder_timeout_applies = 8, k_holder_read_timeout = 12,
                 k_holder_handler = 16, k_holder_ready = 36, k_holder_lock = 40, k_holder_rwlock = 48,
                 k_holder_limit = 60, k_holder_text = 72, k_holder_policy = 80, k_holder_size = 88;

template <class T>
void put_member(void* record, size_t offset, T value) {
  memcpy((char*)record + offset, &value, sizeof value);
}

// The longest request line the socket operation reads.
constexpr uint64_t k_max_request_line = 64ull << 20;

volatile sig_atomic_t g_stop = 0;
void on_stop_signal(int) { g_stop = 1; }

// Requests that fail are reported and the server goes on.
void print_serve_report(uint32_t code, const char* text) {
  // The reporter hands texts over without their trailing line feeds.
  fprintf(stderr, "%s%s\n", code == 1 ? "warning: " : "", text ? text : "");
  fflush(stderr);
}

bool send_all(int sock, const char* bytes, uint64_t n) {
  while (n) {
    ssize_t r = send(sock, bytes, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    bytes += r;
    n -= (uint64_t)r;
  }
  return true;
}

// 1 when the peer has closed or the connection failed.
bool peer_gone(int sock) {
  char c;
  ssize_t r = recv(sock, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Bytes of the connection the server has read so far (received less those
// still queued), or 0 when the kernel cannot say.
uint64_t bytes_taken(int sock) {
  tcp_info info = {};
  socklen_t n = sizeof info;
  int queued = 0;
  if (getsockopt(sock, IPPROTO_TCP, TCP_INFO, &info, &n) != 0 || ioctl(sock, SIOCINQ, &queued) != 0) return 0;
  return info.tcpi_bytes_received - (uint64_t)queued;
}

uint64_t now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

// A listener on address:port (IPv4 or IPv6 numeric), or -1.
int open_listener(const char* address, int port) {
  sockaddr_storage a = {};
  socklen_t len;
  int family;
  if (inet_pton(AF_INET, address, &((sockaddr_in*)&a)->sin_addr) == 1) {
    ((sockaddr_in*)&a)->sin_family = family = AF_INET;
    ((sockaddr_in*)&a)->sin_port = htons((uint16_t)port);
    len = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, address, &((sockaddr_in6*)&a)->sin6_addr) == 1) {
    ((sockaddr_in6*)&a)->sin6_family = family = AF_INET6;
    ((sockaddr_in6*)&a)->sin6_port = htons((uint16_t)port);
    len = sizeof(sockaddr_in6);
  } else {
    return -1;
  }
  int s = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (family == AF_INET6) setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (bind(s, (sockaddr*)&a, len) != 0 || listen(s, 1024) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int bound_port_of(int s) {
  sockaddr_storage a;
  socklen_t n = sizeof a;
  if (getsockname(s, (sockaddr*)&a, &n) != 0) return -1;
  return ntohs(a.ss_family == AF_INET6 ? ((sockaddr_in6*)&a)->sin6_port : ((sockaddr_in*)&a)->sin_port);
}

// What the watcher and the workers share. A connection is in exactly one of
// three places: the watcher's idle set, the ready queue, or a worker's hands;
// a worker hands it back through `returned` and the wake pipe.
// One loaded index and the requests answering from it. The first is the
// caller's; the server releases the ones it loaded itself once retired and
// unused.
struct served_index {
  void* index;
  int users = 0;
  bool retired = false;
  bool owned = false;
};

struct serve_shared {
  void** table;
  served_index* current;  // under lock
  void* holder;
  void* handler;
  void* rwlock;
  const index_serve_settings* settings;
  std::mutex lock;
  std::condition_variable work;
  std::deque<int> ready;
  std::deque<int> returned;
  size_t closed = 0;  // connections the workers closed since the watcher last looked
  bool done = false;
  int wake[2] = {-1, -1};
  std::vector<std::atomic<int>>* in_hand;  // per worker, -1 when none
  std::condition_variable stopped;          // the reloader's wake-up at the end
};

served_index* take_index(serve_shared* s) {
  std::lock_guard<std::mutex> g(s->lock);
  s->current->users++;
  return s->current;
}

void give_back_index(serve_shared* s, served_index* x) {
  bool release;
  {
    std::lock_guard<std::mutex> g(s->lock);
    release = --x->users == 0 && x->retired;
  }
  if (!release) return;
  if (x->owned) mh_slot<void (*)(void*, int32_t)>(s->table, k_rm_qix)(x->index, 0);
  delete x;
}

// Makes index the one new requests are answered from; the one before goes
// once its last request is answered.
void switch_index(serve_shared* s, served_index* next) {
  served_index* old;
  bool release;
  {
    std::lock_guard<std::mutex> g(s->lock);
    old = s->current;
    s->current = next;
    old->retired = true;
    release = old->users == 0;
  }
  if (!release) return;
  if (old->owned) mh_slot<void (*)(void*, int32_t)>(s->table, k_rm_qix)(old->index, 0);
  delete old;
}

// What identifies a file's contents for the reloader: a rebuild that replaces
// or rewrites it changes one of these.
struct file_mark {
  bool present;
  dev_t dev;
  ino_t ino;
  off_t size;
  int64_t mtime_ns;
  bool operator==(const file_mark& o) const {
    return present == o.present && dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
  }
};

std::vector<file_mark> marks_of(const std::vector<std::string>& files) {
  std::vector<file_mark> out;
  for (const std::string& f : files) {
    struct stat st;
    file_mark m = {};
    if (stat(f.c_str(), &st) == 0) {
      m.present = true;
      m.dev = st.st_dev;
      m.ino = st.st_ino;
      m.size = st.st_size;
      m.mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    }
    out.push_back(m);
  }
  return out;
}

// How often the reloader looks at the index's files; a change is acted on
// once two looks in a row see the same files (a rebuild has finished).
constexpr int k_reload_look_ms = 250;

void run_reloader(serve_shared* s) {
  const index_serve_settings* o = s->settings;
  std::vector<file_mark> served = marks_of(o->watched_files), last = served;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(s->lock);
      s->stopped.wait_for(g, std::chrono::milliseconds(k_reload_look_ms), [s] { return s->done || g_stop; });
      if (s->done || g_stop) return;
    }
    std::vector<file_mark> now = marks_of(o->watched_files);
    if (now == served) {
      last = now;
      continue;
    }
    if (!(now == last)) {  // still changing
      last = now;
      continue;
    }
    served = now;
    void* index = o->reload(o->reload_user);
    if (!index) {
      fprintf(stderr, "the index changed on disk but does not load: the index loaded before is still served\n");
      fflush(stderr);
      continue;
    }
    // Files that changed again while the index loaded are looked at next time.
    if (!(marks_of(o->watched_files) == now)) served = last = std::vector<file_mark>();
    served_index* next = new served_index;
    next->index = index;
    next->owned = true;
    switch_index(s, next);
    fprintf(stderr, "the index changed on disk: loaded again\n");
    fflush(stderr);
  }
}

void hand_back(serve_shared* s, int sock) {
  {
    std::lock_guard<std::mutex> g(s->lock);
    s->returned.push_back(sock);
  }
  char b = 1;
  ssize_t ignored = write(s->wake[1], &b, 1);
  (void)ignored;
}

// The thread's own context, request, result and reply text, made once; the
// index is shared read-only and its references are never touched here.
struct worker_objects {
  void* context;
  void* request;
  void* result;
  serve_d_string* out;
  void* holder;  // the server's holder with this worker's index
};

// One request of the connection: read, prepare, execute, gather, reply,
// unlock. True when the connection stays open for its next request.
bool answer_one(serve_shared* s, worker_objects* w, int sock, void* index) {
  void** t = s->table;
  uint64_t started = now_ms(), taken = bytes_taken(sock);
  auto run_socket = ((serve_handler*)s->handler)->run_socket;
  if (!run_socket(w->request, s->handler, sock, w->holder, w->context, nullptr)) {
    // Nothing was prepared and the lock is free. A line that was not served
    // got its error reply and keeps the connection; a closed peer, a line
    // that stopped arriving or one too long to read ends it (the rest of an
    // over-long line must not be taken for a request).
    return !(peer_gone(sock) || now_ms() - started >= s->settings->line_timeout_ms ||
             bytes_taken(sock) - taken > k_max_request_line);
  }
  mh_slot<void (*)(void*, void*, void*, void*, void*, void*)>(t, k_execute_request)(
      w->result, w->request, index, s->settings->question_options, w->holder, w->context);
  mh_slot<void (*)(void*, void*, void*, void*, void*)>(t, k_gather_results)(w->result, w->request, index,
                                                                          w->holder, w->context);
  w->out->len = 0;
  w->out->buf[0] = 0;
  mh_slot<uint32_t (*)(void*, void*, void*, void*, void*, void*)>(t, k_run_request)(w->out, w->result, index,
                                                                                 w->request, nullptr, w->context);
  bool sent = send_all(sock, w->out->buf, w->out->len);
  mh_slot<void (*)(void*)>(t, k_read_unlock_rw_lock)(s->rwlock);
  // A reply whose last line has no line end (a GETDOC's end marker) is
  // complete for the peer only when the connection ends. An executed request
  // with no reply at all (a failed search or a related-document search writes
  // nothing) ends it too: the end is the peer's only sign that nothing will come.
  bool open_ended = w->out->len == 0 || w->out->buf[w->out->len - 1] != '\n';
  return sent && !s->settings->close_socket && !open_ended;
}

bool serve_one(serve_shared* s, worker_objects* w, int sock) {
  served_index* x = take_index(s);
  void* index = x->index;
  put_member(w->holder, k_holder_index, index);
  bool keep = answer_one(s, w, sock, index);
  give_back_index(s, x);
  return keep;
}

// How long a worker waits on its connection for the next request.
constexpr int k_linger_ms = 2;

enum class line_state { none, partial, ready };

// What the connection has queued: nothing yet, part of a line, or something a
// worker can read at once (a whole line, more of one than a worker is handed
// without its end, the peer's close or an error). buffer holds
// k_handed_line_part bytes. seen, when given, gets the number of bytes looked
// at: all that was queued when the answer is `partial`.
line_state queued_line(int sock, char* buffer, int64_t* seen = nullptr) {
  ssize_t r = recv(sock, buffer, k_handed_line_part, MSG_PEEK | MSG_DONTWAIT);
  if (seen) *seen = r < 0 ? 0 : r;
  if (r < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? line_state::none : line_state::ready;
  if (r == 0 || memchr(buffer, '\n', (size_t)r) || (uint64_t)r >= k_handed_line_part) return line_state::ready;
  return line_state::partial;
}

// The bytes queued on sock, or -1 when the kernel cannot say.
int64_t queued_bytes(int sock) {
  int n = 0;
  return ioctl(sock, SIOCINQ, &n) == 0 ? n : -1;
}

// True when sock has its next request waiting within the linger time and no
// other connection is queued for a worker.
bool next_request_soon(serve_shared* s, int sock) {
  {
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->ready.empty() || s->done) return false;
  }
  pollfd p = {sock, POLLIN, 0};
  if (!(poll(&p, 1, k_linger_ms) > 0 && (p.revents & POLLIN) && !(p.revents & (POLLERR | POLLNVAL)))) return false;
  // Only a whole line: the rest of a half-sent one is waited for by the
  // watcher, not by a worker.
  static thread_local std::vector<char> buffer(k_handed_line_part);
  return queued_line(sock, buffer.data()) == line_state::ready;
}

void run_worker(serve_shared* s, size_t slot) {
  void** t = s->table;
  worker_objects w;
  w.context = mh_slot<void* (*)()>(t, k_new_query_context)();
  w.request = mh_slot<void* (*)()>(t, k_new_qix_request)();
  w.result = mh_slot<void* (*)()>(t, k_new_qix_search_result)();
  w.out = mh_slot<serve_d_string* (*)(uint64_t)>(t, k_new_d_string)(4096);
  // The server's holder, copied but for its own text: the index it names is
  // the one this worker's current request is answered from.
  w.holder = mh_slot<void* (*)()>(t, k_new_protocol_holder)();
  if (w.holder) {
    void* text;
    memcpy(&text, (char*)w.holder + k_holder_text, sizeof text);
    memcpy(w.holder, s->holder, k_holder_size);
    put_member(w.holder, k_holder_text, text);
  }
  bool usable = w.context && w.request && w.result && w.out && w.holder;
  for (;;) {
    int sock;
    {
      std::unique_lock<std::mutex> g(s->lock);
      s->work.wait(g, [s] { return s->done || !s->ready.empty(); });
      if (s->ready.empty()) break;
      sock = s->ready.front();
      s->ready.pop_front();
      (*s->in_hand)[slot] = sock;
    }
    bool keep = usable && serve_one(s, &w, sock);
    // A client that asks again at once (a front server's second pass, a
    // client's next query) is served here: handing the connection back to the
    // watcher and on to a worker would cost two thread wake-ups per request.
    // Only while no other connection waits, and only briefly.
    while (keep && !g_stop && next_request_soon(s, sock)) keep = serve_one(s, &w, sock);
    (*s->in_hand)[slot] = -1;
    if (keep) {
      hand_back(s, sock);
    } else {
      close(sock);
      {
        std::lock_guard<std::mutex> g(s->lock);
        s->closed++;
      }
      char b = 1;
      ssize_t ignored = write(s->wake[1], &b, 1);
      (void)ignored;
    }
  }
  if (w.out) mh_slot<void (*)(void*)>(t, k_free_d_string)(w.out);
  if (w.result) mh_slot<void (*)(void*, int32_t)>(t, k_free_qix_search_result)(w.result, 0);
  if (w.request) mh_slot<void (*)(void*, int32_t)>(t, k_free_qix_request)(w.request, 0);
  if (w.context) mh_slot<void (*)(void*, int32_t)>(t, k_free_query_context)(w.context, 0);
  if (w.holder) {
    put_member(w.holder, k_holder_policy, (void*)nullptr);
    mh_slot<void (*)(void*)>(t, k_free_protocol_holder)(w.holder);
  }
}

// The watcher: accepts, keeps the idle connections and sends each one whose
// request starts arriving (or whose peer closes) to the workers. At the
// open-connection cap the connection idle longest is closed to make room for
// a new one, so that idle connections can never keep clients out.
void watch(serve_shared* s, int listener) {
  struct idle_conn {
    int fd;
    uint64_t since;
    uint64_t partial_since;  // 0, or when part of a line was first seen
    int64_t queued;          // bytes queued when last looked at
  };
  std::vector<char> peek(k_handed_line_part);
  std::vector<idle_conn> idle;
  std::vector<pollfd> fds;
  std::vector<int> go;
  std::vector<idle_conn> still;
  size_t open = 0;  // idle here, queued or in a worker's hands
  while (!g_stop) {
    fds.clear();
    fds.push_back({listener, POLLIN, 0});
    fds.push_back({s->wake[0], POLLIN, 0});
    // A connection with part of a line is looked at again on every turn
    // rather than polled (its queued bytes keep it readable).
    bool partial = false;
    for (const idle_conn& c : idle) {
      fds.push_back({c.fd, (short)(c.partial_since ? POLLRDHUP : POLLIN), 0});
      partial = partial || c.partial_since;
    }
    int ready_count = poll(fds.data(), fds.size(), partial ? 20 : 200);
    if (ready_count < 0) continue;
    size_t polled = fds.size() - 2;
    if (fds[1].revents) {
      char b[256];
      while (read(s->wake[0], b, sizeof b) > 0) {
      }
      std::lock_guard<std::mutex> g(s->lock);
      for (int c : s->returned) idle.push_back({c, now_ms(), 0, 0});
      open -= s->closed;
      s->closed = 0;
      s->returned.clear();
    }
    go.clear();
    still.clear();
    uint64_t now = now_ms();
    for (size_t i = 0; i < idle.size(); i++) {
      idle_conn c = idle[i];
      // Connections handed back since the poll were not polled: kept.
      bool look = i < polled && (fds[i + 2].revents || c.partial_since);
      // A peer that stopped sending in the middle of a line will not finish it.
      if (look && c.partial_since && (fds[i + 2].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        close(c.fd);
        open--;
        continue;
      }
      if (look && c.partial_since && !fds[i + 2].revents) {
        // Nothing new since the last look: only its time-out to check.
        int64_t q = queued_bytes(c.fd);
        if (q >= 0 && q == c.queued) {
          if (now - c.partial_since >= s->settings->line_timeout_ms) {
            close(c.fd);
            open--;
          } else {
            still.push_back(c);
          }
          continue;
        }
      }
      if (!look) {
        still.push_back(c);
        continue;
      }
      int64_t seen = 0;
      line_state state = queued_line(c.fd, peek.data(), &seen);
      if (state == line_state::ready) {
        go.push_back(c.fd);
      } else if (state == line_state::partial && c.partial_since && now - c.partial_since >= s->settings->line_timeout_ms) {
        // The rest of the line did not come in time: the connection is given up.
        close(c.fd);
        open--;
      } else {
        if (state == line_state::partial) {
          if (!c.partial_since) c.partial_since = now;
          // What the look saw, not the queue asked again: bytes that arrive
          // between the two would count as looked at, and a line completed by
          // them would wait, unread, until its time-out.
          c.queued = seen;
        }
        still.push_back(c);
      }
    }
    idle.swap(still);
    if (!go.empty()) {
      std::lock_guard<std::mutex> g(s->lock);
      for (int c : go) s->ready.push_back(c);
      s->work.notify_all();
    }
    if (fds[0].revents & POLLIN) {
      if (open >= (size_t)k_max_open_connections && !idle.empty()) {
        size_t oldest = 0;
        for (size_t i = 1; i < idle.size(); i++)
          if (idle[i].since < idle[oldest].since) oldest = i;
        close(idle[oldest].fd);
        idle.erase(idle.begin() + (long)oldest);
        open--;
      }
      if (open < (size_t)k_max_open_connections) {
        int sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (sock >= 0) {
          // A reply goes out in one write: its last part must not wait for
          // the peer's acknowledgement of the parts before it.
          int one = 1;
          setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          idle.push_back({sock, now_ms(), 0, 0});
          open++;
        }
      }
    }
  }
  // Idle connections see the end at once; connections being read or answered
  // are finished by their worker (a read in progress sees the end too).
  for (const idle_conn& c : idle) close(c.fd);
  std::lock_guard<std::mutex> g(s->lock);
  for (int c : s->ready) close(c);
  s->ready.clear();
  for (auto& h : *s->in_hand) {
    int c = h;
    if (c >= 0) shutdown(c, SHUT_RD);
  }
  s->done = true;
  s->work.notify_all();
}

}  // namespace

void install_serve_report_handler(void** table) {
  mh_slot<void (*)(void (*)(uint32_t, const char*))>(table, k_set_error_handler)(print_serve_report);
}

int serve_loaded_index(void** t, void* index, const index_serve_settings& o) {
  // The policy: the host's roots and peers; empty lists keep the defaults
  // (loopback peers trusted, index prefixes only the served one).
  auto new_strings = mh_slot<void* (*)(uint32_t)>(t, k_new_d_strings);
  auto append = mh_slot<uint32_t (*)(void*, const char*)>(t, k_append_d_strings);
  serve_policy* policy = (serve_policy*)mh_slot<void* (*)(uint64_t)>(t, k_alloc_zeroed_mem)(sizeof(serve_policy));
  serve_d_string* root = mh_slot<serve_d_string* (*)(uint64_t)>(t, k_new_d_string)(o.document_root.size() + 1);
  memcpy(root->buf, o.document_root.c_str(), o.document_root.size() + 1);
  root->len = o.document_root.size();
  policy->document_root = root;
  policy->index_roots = new_strings(4);
  for (const std::string& r : o.index_roots) append(policy->index_roots, r.c_str());
  policy->trusted_peers = new_strings(4);
  for (const std::string& p : o.trusted) append(policy->trusted_peers, p.c_str());
  policy->peer_checked = 1;

  void* handler = mh_slot<void* (*)()>(t, k_new_protocol_handler)();
  void* holder = mh_slot<void* (*)()>(t, k_new_protocol_holder)();
  void* lock = mh_slot<void* (*)()>(t, k_new_mutex_cond)();
  void* rwlock = mh_slot<void* (*)()>(t, k_new_rw_lock)();
  put_member(holder, k_holder_index, index);
  put_member(holder, k_holder_handler, handler);
  put_member(holder, k_holder_lock, lock);
  put_member(holder, k_holder_rwlock, rwlock);
  put_member(holder, k_holder_policy, (void*)policy);
  put_member(holder, k_holder_ready, (uint32_t)1);
  put_member(holder, k_holder_timeout_applies, (uint32_t)1);
  put_member(holder, k_holder_read_timeout, o.line_timeout_ms);
  if (o.expansion_limit) put_member(holder, k_holder_limit, o.expansion_limit);

  int status = 0;
  int listener = open_listener(o.listen_address.c_str(), o.port);
  serve_shared s;
  if (listener < 0) {
    fprintf(stderr, "cannot listen on %s port %d\n", o.listen_address.c_str(), o.port);
    status = 1;
  } else if (pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    fprintf(stderr, "cannot make the server's wake-up pipe\n");
    close(listener);
    status = 1;
  }
  if (status == 0) {
    printf("%d\n", bound_port_of(listener));
    fflush(stdout);
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    size_t n = (size_t)(o.threads > 0 ? o.threads : 1);
    std::vector<std::atomic<int>> in_hand(n);
    for (auto& h : in_hand) h = -1;
    s.table = t;
    served_index* first = new served_index;
    first->index = index;
    s.current = first;
    s.holder = holder;
    s.handler = handler;
    s.rwlock = rwlock;
    s.settings = &o;
    s.in_hand = &in_hand;
    std::vector<std::thread> workers;
    for (size_t i = 0; i < n; i++) workers.emplace_back(run_worker, &s, i);
    std::thread reloader;
    if (o.reload && !o.watched_files.empty()) reloader = std::thread(run_reloader, &s);
    watch(&s, listener);
    close(listener);
    s.stopped.notify_all();
    if (reloader.joinable()) reloader.join();
    for (std::thread& w : workers) w.join();
    // The index served last, when the server loaded it; the caller's first
    // one is the caller's to release.
    if (s.current->owned) mh_slot<void (*)(void*, int32_t)>(t, k_rm_qix)(s.current->index, 0);
    delete s.current;
    // Connections handed back while stopping.
    for (int c : s.returned) close(c);
    close(s.wake[0]);
    close(s.wake[1]);
  }

  put_member(holder, k_holder_policy, (void*)nullptr);
  mh_slot<void (*)(void*)>(t, k_free_protocol_holder)(holder);
  ((void (*)(void*, int32_t))((void**)handler)[3])(handler, 0);
  mh_slot<void (*)(void*)>(t, k_free_rw_lock)(rwlock);
  mh_slot<void (*)(void*)>(t, k_free_mutex_cond)(lock);
  mh_slot<void (*)(void*)>(t, k_free_d_string)(policy->document_root);
  mh_slot<void (*)(void*, int32_t)>(t, k_free_d_strings)(policy->index_roots, 0);
  mh_slot<void (*)(void*, int32_t)>(t, k_free_d_strings)(policy->trusted_peers, 0);
  mh_slot<void (*)(void*)>(t, k_free_mem)(policy);
  return status;
}

std::vector<std::string> index_files_of_prefix(const std::string& prefix) {
  std::vector<std::string> out;
  for (const char* ext : {".idx", ".toc", ".alph", ".ctx", ".sidx", ".salph", ".pch", ".expo", ".tkzo"})
    out.push_back(prefix + ext);
  return out;
}
