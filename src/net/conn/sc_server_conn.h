// Connection readers: buffered line reading from a socket.
//
// A reader receives the socket in large pieces into its own buffer and cuts
// lines out of it, waiting up to a timeout for every refill. Bytes after a
// line stay in the buffer for the next call, so a reader serves one socket
// for one exchange, then goes back to its pool. A reader never owns its socket.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct ptr_array;

// Readers recycled for reuse; every reader's buffer has buffer_size bytes.
struct sc_server_conn_pool {
  int32_t buffer_size;
  int32_t free_count;     // readers on the free list
  ptr_array* free_list;   // the free readers, the most recently returned last
};
static_assert(sizeof(sc_server_conn_pool) == 16);
static_assert(offsetof(sc_server_conn_pool, free_count) == 4);
static_assert(offsetof(sc_server_conn_pool, free_list) == 8);

// A connection reader.
struct sc_server_conn {
  sc_server_conn_pool* pool;  // the pool it came from
  int32_t socket;
  int32_t count;              // bytes in the buffer
  int32_t pos;                // read position in the buffer
  char* buffer;               // pool->buffer_size bytes, owned by the reader
};
static_assert(sizeof(sc_server_conn) == 32);
static_assert(offsetof(sc_server_conn, socket) == 8);
static_assert(offsetof(sc_server_conn, count) == 12);
static_assert(offsetof(sc_server_conn, pos) == 16);
static_assert(offsetof(sc_server_conn, buffer) == 24);

// An empty pool of readers with buffer_size-byte buffers; null when no memory.
sc_server_conn_pool* new_conn_pool_sc_server(int32_t buffer_size);
// Frees the readers on the free list and the pool; readers not given back are not freed.
void free_conn_pool_sc_server(sc_server_conn_pool* pool);
// A reader bound to sock with an empty buffer: the most recently returned free
// one, or a new one. Null when no memory.
sc_server_conn* get_conn_sc_server(sc_server_conn_pool* pool, int32_t sock);
// Puts the reader back on its pool's free list; the socket is left alone.
void release_conn_sc_server(sc_server_conn* conn);

// Refills the reader's buffer from its socket, waiting up to timeout_us when
// no byte is waiting yet; 1 when bytes came, 0 when reading stops (time-out,
// close, error, or a socket of 0 or below).
int32_t refill_conn_sc_server(sc_server_conn* conn, uint32_t timeout_us);
// Reads one line into out (reset first): CR bytes are dropped wherever they
// stand, LF ends the line and is not stored. Each refill waits up to timeout_us
// (always; 0 is a poll). 0 when a line was read (a last line may end at a
// timeout, close or error), -1 when nothing could be read. A socket of 0 or
// below reads nothing.
int32_t read_line_conn_sc_server(sc_server_conn* conn, d_string* out, uint32_t timeout_us);
// read_line_conn_sc_server, then trailing CRs removed and the line traced as
// skt_trace_line does. 1 when a line was read, else 0.
int32_t skt_read_conn_line_traced(d_string* out, sc_server_conn* conn, uint32_t timeout_us,
                                  int32_t trace, FILE* stream);
