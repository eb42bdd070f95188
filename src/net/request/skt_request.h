// The socket request client: the host sends a request of three strings to a
// TCP service and gets a status and, on status 1, a reply of three strings.
//
// One exchange, by the engine's wire conventions:
//   to the service    integer 0; counted string first; counted string second;
//                     counted block third (its d_string length, any bytes)
//   from the service  integer status; when it is 1, three counted strings
//
// Without keep-open every request opens and closes its own connection; with
// it the connection stays open while the service keeps it usable.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;

struct skt_request_client {
  d_string* host;     // capacity 128 at creation
  int32_t port;
  int32_t keep_open;  // 0 at creation
  int32_t socket;     // -1: no connection
};
static_assert(sizeof(skt_request_client) == 24);
static_assert(offsetof(skt_request_client, port) == 8);
static_assert(offsetof(skt_request_client, keep_open) == 12);
static_assert(offsetof(skt_request_client, socket) == 16);

// A request or a reply. Hosts reach the three strings by position.
struct skt_request {
  d_string* first;    // capacity 128 at creation; sent as text
  d_string* second;   // capacity 128 at creation; sent as text
  d_string* third;    // capacity 1024 at creation; sent with its length, any bytes
};
static_assert(sizeof(skt_request) == 24);
static_assert(offsetof(skt_request, first) == 0);
static_assert(offsetof(skt_request, second) == 8);
static_assert(offsetof(skt_request, third) == 16);

// A client of host:port (the host text copied), keep-open 0, no connection; null when no memory.
skt_request_client* new_skt_request_client(const char* host, int32_t port);
// Makes client keep its connection open from one request to the next (while
// the service keeps it usable) instead of opening one per request; undone by
// close_skt_request_client. client must not be null.
void keep_open_skt_request_client(skt_request_client* client);
// Closes client's connection when one is open and turns keep-open off, so
// every later request opens and closes its own connection. client must not be
// null.
void close_skt_request_client(skt_request_client* client);
// Closes client's connection when one is open, then frees its host text and
// the record. Nothing for null.
void free_skt_request_client(skt_request_client* client);
// Performs one exchange; reply is emptied first and filled only on status 1.
// Returns the status: 0 when no connection could be made, 100000000 when the
// exchange broke (the reply then stays empty and the connection is closed).
int32_t send_skt_request_client(skt_request_client* client, skt_request* request, skt_request* reply);

// A new request or reply record with its three strings empty (room for 127,
// 127 and 1023 bytes; they grow), to fill with the setters or to receive a
// reply. Freed with free_skt_request. Null when no memory.
skt_request* new_skt_request(void);
// Frees a request or reply record: its three strings and the record. Texts
// read from it become invalid. Nothing for null.
void free_skt_request(skt_request* record);
// Empties the three strings of a request or reply record, keeping their
// storage for the next request. record must not be null.
void reset_skt_request(skt_request* record);
// Replaces the first string of a request or reply record (sent as text) with
// a copy of the NUL-terminated text. record and text must not be null.
void set_first_string_member(skt_request* record, const char* text);
// Replaces the second string of a request or reply record (sent as text) with
// a copy of the NUL-terminated text. record and text must not be null.
void set_second_member_text(skt_request* record, const char* text);
// Replaces the third string of a request or reply record (sent with its
// length, so any bytes) with a copy of the n bytes at bytes; bytes may be null
// only when n is 0. record must not be null.
void set_third_bytes_skt_request(skt_request* record, const void* bytes, uint32_t n);
// The first string of a request or reply record as NUL-terminated text, owned
// by the record and valid until it changes or is freed. record must not be null.
char* get_first_string_member(skt_request* record);
// The second string of a request or reply record as NUL-terminated text,
// owned by the record and valid until it changes or is freed. record must not
// be null.
char* get_second_string_member(skt_request* record);
// The third string of a request or reply record: its bytes followed by a
// NUL (they may hold NULs themselves), owned by the record and valid until it
// changes or is freed. record must not be null.
char* get_third_string_member(skt_request* record);
