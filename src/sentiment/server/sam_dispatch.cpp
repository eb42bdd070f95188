// The sentiment server's dispatcher: sessions, the command loop, the
// listener and the accept loop that runs one thread per connection.
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "memory/mem/mem.h"
#include "sentiment/options/sam_options.h"
#include "sentiment/sam_hybrid/sam_hybrid.h"
#include "sentiment/server/sam_server.h"
#include "sentiment/server/sam_session.h"
#include "net/sockets/skt.h"
#include "base/dstring/d_string.h"
#include "base/runtime/clock.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"
#include "threads/thread/thread.h"

namespace {

// How often the accept loop looks at the stop flag, in microseconds.
constexpr uint32_t ACCEPT_POLL = 100000;

// Walks the command table up to the entry whose word is null. The match is exact and
// case-sensitive; null means an unknown command.
const sam_server_command* find_command(const char* word) {
  for (const sam_server_command* c = sam_server_commands; c->word; c++)
    if (strcmp(c->word, word) == 0) return c;
  return nullptr;
}

// Handed to a new thread on the heap, because the accept loop moves on to the next connection
// while the thread is still starting.
struct session_start {
  sam_server* server;
  int32_t socket;
};

// Owns arg and the socket: it copies the one and frees it, and closes the other after the session.
// The live count drops last, so the wait for zero in serve_sam_server covers the whole session and
// the close.
void* session_thread(void* arg) {
  session_start start = *(session_start*)arg;
  free_mem(arg);
  run_session_sam_server(start.server, start.socket);
  skt_close(start.socket);
  lock_mutex_cond(start.server->sessions);
  start.server->live_sessions--;
  broadcast_mutex_cond(start.server->sessions);
  unlock_mutex_cond(start.server->sessions);
  return nullptr;
}

// A listener bound to the numeric or named address host; -1 when none.
int32_t listen_on(const char* host, int32_t port) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  char service[16];
  snprintf(service, sizeof service, "%d", port);
  addrinfo* found = nullptr;
  if (getaddrinfo(host, service, &hints, &found) != 0) return -1;
  int32_t sock = -1;
  // Takes the first address that both binds and listens; a socket that fails either step is closed
  // before the next is tried.
  for (addrinfo* a = found; a && sock < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int on = 1;
    // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 64) == 0) sock = fd;
    else close(fd);
  }
  freeaddrinfo(found);
  return sock;
}

}  // namespace

// The zeroed block matters: when an allocation fails, free_sam_server_session runs on a half-built
// session and has to find null in the fields not yet set.
sam_server_session* new_sam_server_session(sam_server* server, int32_t socket) {
  sam_server_session* s = (sam_server_session*)alloc_zeroed_mem(sizeof(sam_server_session));
  if (!s) return nullptr;
  s->server = server;
  s->socket = socket;
  s->error_text = new_d_string(256);
  s->document_name = new_d_string(64);
  s->document = new_d_string(1024);
  s->options = new_sam_options();
  s->reply = new_d_string(256);
  s->message = new_d_string(256);
  bool ok = s->error_text && s->document_name && s->document && s->options && s->reply && s->message;
  for (d_string*& scratch : s->scratch) {
    scratch = new_d_string(256);
    ok = ok && scratch;
  }
  if (!ok) {
    free_sam_server_session(s);
    return nullptr;
  }
  return s;
}

// Gives back the hold on the current project and frees the session's buffers. The socket stays
// open, since session_thread closes it.
void free_sam_server_session(sam_server_session* s) {
  if (!s) return;
  release_sam_project(s->current);
  free_d_string(s->error_text);
  free_d_string(s->document_name);
  free_d_string(s->document);
  free_sam_options(s->options);
  if (s->settings) free_sam_settings(s->settings);
  if (s->workspace) free_sam_workspace(s->workspace, 0);
  free_d_string(s->reply);
  free_d_string(s->message);
  for (d_string* scratch : s->scratch) free_d_string(scratch);
  free_mem(s);
}

void run_session_sam_server(sam_server* server, int32_t socket) {
  sam_server_session* s = new_sam_server_session(server, socket);
  d_string* line = new_d_string(256);
  if (!s || !line) {
    free_sam_server_session(s);
    free_d_string(line);
    return;
  }
  // The first project, when there is one, is current from the start.
  read_lock_rw_lock(server->project_lock);
  // The project is fetched and retained under one read lock, so no writer can change the project
  // set between the two steps.
  s->current = get_project_sam_server(server, 0);
  retain_sam_project(s->current);
  read_unlock_rw_lock(server->project_lock);
  s->session_value = (uint64_t)socket;
  send_info_sam_server(s, "Sentiment server ready.");
  while (!s->broken) {
    if (!read_line_sam_server(s, line, SAM_SERVER_MAX_LINE)) break;
    s->request_start = get_time_seconds();
    // Splits at the first space only: "LOAD a b" gives the word "LOAD" and the argument "a b". A
    // trailing space gives an empty argument, which still counts as one.
    char* argument = strchr(line->buf, ' ');
    if (argument) *argument++ = 0;
    const sam_server_command* c = find_command(line->buf);
    // Stays -1 when the command is refused below, so the explanation is followed by ERROR.
    int32_t rc = -1;
    // Read before the handler runs, so a handler that sets last_command allows one more command.
    // That next one sees 1 here, gets its status line and ends the session, even if it was
    // invalid.
    uint32_t last = s->last_command;
    if (!c) {
      send_info_sam_server(s, "Invalid command");
    } else if (c->takes_argument && !argument) {
      send_info_sam_server(s, "This command requires an argument.");
    } else if (!c->takes_argument && argument) {
      send_info_sam_server(s, "This command does not take an argument.");
    } else {
      rc = c->handler(s, argument);
    }
    // Ends the session without a status line.
    if (s->end_now || s->broken) break;
    send_text_sam_server(s, rc == 0 ? "OK\n" : "ERROR\n");
    if (last) break;
  }
  free_d_string(line);
  free_sam_server_session(s);
}

// Without a configured address it listens on loopback only, IPv4 first and IPv6 if that fails. A
// negative result means no listener.
int32_t open_listener_sam_server(sam_server* server) {
  if (!server) return -1;
  if (!server->listen_address || server->listen_address->len == 0) {
    int32_t sock = skt_open_loopback(4, server->port);
    return sock >= 0 ? sock : skt_open_loopback(6, server->port);
  }
  int32_t sock = listen_on(server->listen_address->buf, server->port);
  if (sock >= 0) {
    printf("Sentiment server listening on %s: the protocol is clear text, credentials included; "
           "reach it through a TLS tunnel.\n",
           server->listen_address->buf);
    // Shows the notice at once even when stdout is a buffered pipe or file.
    fflush(stdout);
  }
  return sock;
}

// Accepts until stop is set, then waits for the live sessions to reach zero before returning,
// since their threads still use server. The listener is left open for the caller to close.
int32_t serve_sam_server(sam_server* server, int32_t listener) {
  if (!server || listener < 0) return -1;
  while (!__atomic_load_n(&server->stop, __ATOMIC_ACQUIRE)) {
    int32_t sock = skt_accept_with_timeout(listener, ACCEPT_POLL);
    // A time-out also lands here, which brings the loop back to the stop flag about every 100 ms
    // when no one connects.
    if (sock < 0) continue;
    session_start* start = (session_start*)alloc_mem(sizeof(session_start));
    if (start) {
      start->server = server;
      start->socket = sock;
      lock_mutex_cond(server->sessions);
      // Counted before the thread starts; otherwise a short session could lower the count first,
      // or the final wait could see zero with a session about to run.
      server->live_sessions++;
      unlock_mutex_cond(server->sessions);
    }
    pthread_t* thread = start ? start_detached_thread(session_thread, start) : nullptr;
    if (!thread) {
      if (start) {
        lock_mutex_cond(server->sessions);
        // No thread took over, so the count, the start block and the socket are all undone here.
        server->live_sessions--;
        unlock_mutex_cond(server->sessions);
        free_mem(start);
      }
      skt_close(sock);
      continue;
    }
    // Frees only the handle's storage; the thread is detached and is never joined.
    free_mem(thread);
  }
  // Every session ends within the server time-out of its last wait.
  lock_mutex_cond(server->sessions);
  while (server->live_sessions > 0) timed_wait_mutex_cond(server->sessions, 1000);
  unlock_mutex_cond(server->sessions);
  return 0;
}
