/*
 * Sends a record of three strings over TCP and reads back a status with, on status 1, three more
 * strings. The client record holds the address and the current descriptor; send opens a connection
 * when that descriptor is unusable, writes the request, flushes it and then reads. Without
 * keep-open the connection is dropped before send returns. Requests and replies share one record
 * type, so the same constructor, setters and getters serve both.
 */
#include "net/request/skt_request.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "net/sockets/skt_internal.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"

namespace {

constexpr int32_t ABSENT = 100000000;
constexpr int32_t EXCHANGE_BUFFER_BYTES = 1000000;

// Setting -1 after the close makes a second drop harmless, so free may follow close without
// closing a descriptor number that something else has since been given.
void drop_connection(skt_request_client* client) {
  if (client->socket >= 0) skt_close(client->socket);
  client->socket = -1;
}

void reset_three(skt_request* r) {
  reset_d_string(r->first);
  reset_d_string(r->second);
  reset_d_string(r->third);
}

}  // namespace

skt_request_client* new_skt_request_client(const char* host, int32_t port) {
  skt_request_client* client = (skt_request_client*)alloc_zeroed_mem(sizeof *client);
  if (!client) return nullptr;
  client->host = new_d_string(127);
  if (!client->host) {
    free_mem(client);
    return nullptr;
  }
  if (host) set_d_string(client->host, host);
  client->port = port;
  client->keep_open = 0;
  // Zeroed memory is not enough here: 0 is a valid descriptor, so "no connection" has to be
  // written as -1.
  client->socket = -1;
  return client;
}

void keep_open_skt_request_client(skt_request_client* client) { client->keep_open = 1; }

void close_skt_request_client(skt_request_client* client) {
  drop_connection(client);
  client->keep_open = 0;
}

void free_skt_request_client(skt_request_client* client) {
  if (!client) return;
  drop_connection(client);
  free_d_string(client->host);
  free_mem(client);
}

int32_t send_skt_request_client(skt_request_client* client, skt_request* request, skt_request* reply) {
  reset_three(reply);
  // A new client (-1) and a connection the peer has closed both give 0 and are opened afresh. A
  // failed peek gives -1, which counts as usable.
  if (skt_is_connected(client->socket) == 0) {
    // A connection the service has closed is let go before a new one is made.
    drop_connection(client);
    client->socket = skt_open(client->host->buf, client->port);
    // skt_open leaves TCP_NODELAY on. Delay is turned on so that the small writes of one request
    // can share segments until skt_flush pushes them out. After a failed open these setters do
    // nothing, since they skip negative sockets.
    skt_set_delay(client->socket, 1);
    skt_set_send_buffer(client->socket, EXCHANGE_BUFFER_BYTES);
    skt_set_receive_buffer(client->socket, EXCHANGE_BUFFER_BYTES);
  }
  if (client->socket < 0) {
    // skt_open may have returned a negative resolver code; the field keeps to the single value -1
    // for no connection.
    client->socket = -1;
    return 0;
  }
  int32_t sock = client->socket;
  skt_send_int(sock, 0);
  skt_send_counted_string(sock, request->first->buf);
  skt_send_counted_string(sock, request->second->buf);
  skt_send_counted_block(sock, (int32_t)request->third->len, request->third->buf);
  skt_flush(sock);

  int32_t status = skt_read_int(sock);
  if (status == 1) {
    if (skt_detail::read_counted(sock, reply->first, 0) != 1 ||
        skt_detail::read_counted(sock, reply->second, 0) != 1 ||
        skt_detail::read_counted(sock, reply->third, 0) != 1) {
      // A reply cut short is no reply: the connection is out of step, so it goes too.
      reset_three(reply);
      drop_connection(client);
      return ABSENT;
    }
  }
  if (!client->keep_open) drop_connection(client);
  return status;
}

skt_request* new_skt_request(void) {
  skt_request* r = (skt_request*)alloc_zeroed_mem(sizeof *r);
  if (!r) return nullptr;
  r->first = new_d_string(127);
  r->second = new_d_string(127);
  r->third = new_d_string(1023);
  if (!r->first || !r->second || !r->third) {
    // Strings that were made are released along with the record; one that could not be made
    // reaches free_d_string as null.
    free_skt_request(r);
    return nullptr;
  }
  return r;
}

void free_skt_request(skt_request* record) {
  if (!record) return;
  free_d_string(record->first);
  free_d_string(record->second);
  free_d_string(record->third);
  free_mem(record);
}

void reset_skt_request(skt_request* record) { reset_three(record); }

void set_first_string_member(skt_request* record, const char* text) { set_d_string(record->first, text); }

void set_second_member_text(skt_request* record, const char* text) { set_d_string(record->second, text); }

void set_third_bytes_skt_request(skt_request* record, const void* bytes, uint32_t n) {
  set_bytes_d_string(record->third, bytes, n);
}

char* get_first_string_member(skt_request* record) { return record->first->buf; }

char* get_second_string_member(skt_request* record) { return record->second->buf; }

char* get_third_string_member(skt_request* record) { return record->third->buf; }
