/*
 * Cuts lines out of socket data that arrives in large pieces. Readers come from a pool and go back
 * to its free list with their buffers kept; taking one binds it to a socket and empties its
 * window, the bytes from pos up to count. A line read uses up that window, refills it whenever it
 * runs empty and stops after an LF, so the bytes behind the LF wait for the next call.
 */
#include "net/conn/sc_server_conn.h"

#include <errno.h>
#include <string.h>

#include "platform/socket_posix.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt_wire.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t INITIAL_FREE_ROOM = 16;

// Appends n bytes at out's length with the growth of append_char_d_string
// (the capacity doubles whenever the length reaches capacity - 1); 1, or 0
// when no memory (out unchanged).
int32_t append_run(d_string* out, const char* bytes, uint64_t n) {
  // One byte stays free for the NUL, so len + n must end below the capacity: 10 bytes into an
  // empty string of capacity 1 step through 2, 4 and 8 to 16, with a single reserve.
  uint64_t cap = out->capacity;
  while (out->len + n >= cap) cap *= 2;
  if (cap != out->capacity && !reserve_d_string(out, cap)) return 0;
  memcpy(out->buf + out->len, bytes, n);
  out->len += n;
  out->buf[out->len] = 0;
  return 1;
}


}  // namespace

int32_t refill_conn_sc_server(sc_server_conn* conn, uint32_t timeout_us) {
  if (conn->socket <= 0) return 0;
  uint64_t room = (uint64_t)conn->pool->buffer_size;
  // Bytes already waiting need no wait: try them first, and wait only when
  // there are none yet (the same outcome as waiting first, one call fewer).
  int64_t r = plat_recv(conn->socket, conn->buffer, room, MSG_DONTWAIT);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    if (plat_wait_socket(conn->socket, PLAT_WAIT_READ, timeout_us) != 1) return 0;
    r = plat_recv(conn->socket, conn->buffer, room, 0);
  }
  // 0 means the peer has closed. count and pos are left alone, so an empty window stays empty.
  if (r <= 0) return 0;
  conn->count = (int32_t)r;
  conn->pos = 0;
  return 1;
}

sc_server_conn_pool* new_conn_pool_sc_server(int32_t buffer_size) {
  sc_server_conn_pool* pool = (sc_server_conn_pool*)alloc_zeroed_mem(sizeof *pool);
  if (!pool) return nullptr;
  // At least 1, since a recv of 0 bytes would return 0 and look like a close.
  pool->buffer_size = buffer_size > 0 ? buffer_size : 1;
  pool->free_count = 0;
  pool->free_list = new_ptr_array(INITIAL_FREE_ROOM);
  if (!pool->free_list) {
    free_mem(pool);
    return nullptr;
  }
  return pool;
}

void free_conn_pool_sc_server(sc_server_conn_pool* pool) {
  if (!pool) return;
  for (int32_t i = 0; i < pool->free_count; i++) {
    sc_server_conn* conn = (sc_server_conn*)get_ptr_array(pool->free_list, (uint32_t)i);
    if (!conn) continue;
    free_mem(conn->buffer);
    free_mem(conn);
  }
  free_array(pool->free_list);
  free_mem(pool);
}

sc_server_conn* get_conn_sc_server(sc_server_conn_pool* pool, int32_t sock) {
  sc_server_conn* conn = nullptr;
  if (pool->free_count > 0) {
    // Lowered first, free_count is the index of the last free reader; its slot is then nulled, so
    // the list no longer refers to a reader in use.
    pool->free_count--;
    conn = (sc_server_conn*)get_ptr_array(pool->free_list, (uint32_t)pool->free_count);
    set_ptr_array(pool->free_list, (uint32_t)pool->free_count, nullptr);
  }
  if (!conn) {
    conn = (sc_server_conn*)alloc_zeroed_mem(sizeof *conn);
    if (!conn) return nullptr;
    conn->pool = pool;
    conn->buffer = (char*)alloc_mem((uint64_t)pool->buffer_size);
    if (!conn->buffer) {
      free_mem(conn);
      return nullptr;
    }
  }
  conn->socket = sock;
  conn->count = 0;
  conn->pos = 0;
  return conn;
}

void release_conn_sc_server(sc_server_conn* conn) {
  if (!conn) return;
  sc_server_conn_pool* pool = conn->pool;
  if (!set_ptr_array(pool->free_list, (uint32_t)pool->free_count, conn)) {
    // The list could not grow: the reader cannot be kept for reuse.
    free_mem(conn->buffer);
    free_mem(conn);
    return;
  }
  // Raised only after the slot is stored, so a failed store leaves the count right.
  pool->free_count++;
}

int32_t read_line_conn_sc_server(sc_server_conn* conn, d_string* out, uint32_t timeout_us) {
  reset_d_string(out);
  int32_t consumed = 0;
  for (;;) {
    // consumed tells an empty line from no line: once a byte was taken, even a lone CR, a failed
    // refill ends the line with 0 instead of -1.
    if (conn->pos >= conn->count && !refill_conn_sc_server(conn, timeout_us)) return consumed ? 0 : -1;
    consumed = 1;
    // Up to the LF (or the buffer's end), copy the runs between CR bytes.
    const char* start = conn->buffer + conn->pos;
    uint64_t avail = (uint64_t)(conn->count - conn->pos);
    const char* lf = (const char*)memchr(start, '\n', avail);
    const char* stop = lf ? lf : start + avail;
    for (const char* p = start; p < stop;) {
      const char* cr = (const char*)memchr(p, '\r', (uint64_t)(stop - p));
      const char* run_end = cr ? cr : stop;
      if (run_end > p && !append_run(out, p, (uint64_t)(run_end - p))) return 0;
      p = cr ? cr + 1 : stop;
    }
    // stop is the LF or the end of the data. For "x\ry\nz" pos becomes 3, then 4 to step over the
    // LF, and "z" stays for the next call.
    conn->pos = (int32_t)(stop - conn->buffer);
    if (lf) {
      conn->pos++;
      return 0;
    }
  }
}

int32_t skt_read_conn_line_traced(d_string* out, sc_server_conn* conn, uint32_t timeout_us,
                                  int32_t trace, FILE* stream) {
  int32_t r = read_line_conn_sc_server(conn, out, timeout_us);
  uint64_t len = out->len;
  while (len > 0 && out->buf[len - 1] == '\r') len--;
  out->buf[len] = 0;
  set_len_d_string(out, len);
  skt_trace_line(out->buf, trace, stream);
  return r == 0 ? 1 : 0;
}
