// sam_client: the host's client of remote sentiment servers. It asks whether
// a project exists and uploads model files as new projects or as the new
// content of existing ones; it sends no documents.
//
// Each request connects to one of the added servers (chosen by processor
// time modulo the count) or reuses an open connection that answers PING with
// OK. Every send and every read waits at most 6 seconds. Failures return -1
// with the reason in the caller's message string; nothing is reported
// through the error handler. One thread at a time per client.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;

// The server list stands first, as in the categorization-server client, so
// that one add_server serves both.
struct sam_client {
  uint32_t server_count;
  uint32_t chosen;           // server of the most recent new connection
  d_strings* hosts;          // host of server i
  int_array* ports;          // port of server i
  int32_t socket;            // 0 at creation, -1 after a close; > 0 open
  uint32_t pad0;
  d_strings* project_names;  // the server's projects, fetched once
  d_string* line;            // the last line read; the failure message
};
static_assert(offsetof(sam_client, server_count) == 0);
static_assert(offsetof(sam_client, hosts) == 8);
static_assert(offsetof(sam_client, ports) == 16);
static_assert(offsetof(sam_client, socket) == 24);
static_assert(offsetof(sam_client, project_names) == 32);
static_assert(offsetof(sam_client, line) == 40);
static_assert(sizeof(sam_client) == 48);

// Microseconds every send and read of the client may wait.
constexpr uint32_t SAM_CLIENT_TIMEOUT = 6000000;

// A new sentiment server client with no servers and no connection; free it with
// free_sam_client. Null when no memory.
sam_client* new_sam_client(void);
// Closes the client's open connection, if any, and frees the client with its server and
// project lists. Returns 0; -1 for a null client.
int32_t free_sam_client(sam_client* client);
// 1 when the server has a project of exactly that name, 0 when not, -1 on failure.
int32_t find_project_sam_client(sam_client* client, const char* project, d_string* message);
// Connects to one of the client's servers and uploads the model file at path as the new
// project project, with user and password (sent as given over the connection; null counts
// as ""). Returns 0 when the server accepted it; -1 on failure, with the reason in message
// (when not null), e.g. "The Client is NULL.", "The user info or project info is
// invalid.", "Unable to connect to server.", "Can't open file :%s." or "Socket error.".
// Nothing goes to the error handler.
int32_t create_upload_project_sam_client(sam_client* client, const char* user, const char* password,
                                         const char* project, const char* path, d_string* message);
// Connects to one of the client's servers and uploads the model file at path as the new
// model of the existing project project, with user and password (sent as given over the
// connection; null counts as ""); the connection is closed after. Returns 0 when the
// server accepted it; -1 on failure, with the reason in message (when not null), e.g. "The
// Client is NULL.", "The user info or project info is invalid.", " Connect to server
// failed.", "Can't open file :%s." or "Socket error.". Nothing goes to the error handler.
int32_t update_project_sam_client(sam_client* client, const char* user, const char* password, const char* project,
                                  const char* path, d_string* message);
