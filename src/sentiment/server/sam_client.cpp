// The sentiment server client: connection reuse by PING, the project list
// fetched on the first connection, and model uploads.
#include "sentiment/server/sam_client.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "memory/mem/mem.h"
#include "net/sockets/skt_wire.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Bytes a reply line may hold; a longer one fails the read.
constexpr uint64_t MAX_LINE = 65536;
// Lines skipped while waiting for a status line before the exchange is given up.
constexpr uint32_t MAX_SKIPPED = 100000;

bool is_end(char c) { return c == 0 || c == '\r' || c == '\n'; }

// Skips line ends and NULs, then reads to the next one; each byte waits at
// most the client time-out. 1 for a line, 0 on a time-out, close, error or
// an overlong line.
int32_t read_line(sam_client* c) {
  d_string* s = c->line;
  reset_d_string(s);
  for (;;) {
    char ch;
    if (skt_read_bytes_with_timeout(&ch, 1, c->socket, SAM_CLIENT_TIMEOUT) != 1) return 0;
    if (is_end(ch)) {
      if (s->len > 0) return 1;
      continue;
    }
    if (s->len >= MAX_LINE) return 0;
    append_char_d_string(s, ch);
  }
}

void close_connection(sam_client* c) {
  if (c->socket > 0) skt_close(c->socket);
  c->socket = -1;
}

// Reads lines until "OK" (1) or "ERROR" (0); -1 when a read fails.
int32_t read_status(sam_client* c) {
  for (uint32_t i = 0; i < MAX_SKIPPED; i++) {
    if (!read_line(c)) return -1;
    if (strcmp(c->line->buf, "OK") == 0) return 1;
    if (strcmp(c->line->buf, "ERROR") == 0) return 0;
  }
  return -1;
}

// An open connection that answers PING with OK; 1, else 0 (closed).
int32_t probe(sam_client* c) {
  if (!skt_send_string_with_timeout(c->socket, "PING\n", SAM_CLIENT_TIMEOUT)) {
    close_connection(c);
    return 0;
  }
  if (read_status(c) == 1) return 1;
  close_connection(c);
  return 0;
}

// Fetches the server's project names into the cache; 1, or 0 on any failure.
int32_t fetch_projects(sam_client* c) {
  clear_d_strings(c->project_names);
  if (!skt_send_string_with_timeout(c->socket, "LIST_SAM_PROJECTS\n", SAM_CLIENT_TIMEOUT)) return 0;
  if (!read_line(c)) return 0;  // the greeting
  unsigned count = 0;
  if (!read_line(c) || sscanf(c->line->buf, "NB_SAM_PROJECTS: %u", &count) != 1) return 0;
  for (unsigned i = 0; i < count; i++) {
    int offset = -1;
    if (!read_line(c)) return 0;
    sscanf(c->line->buf, "%*d. %n", &offset);
    if (offset < 0) return 0;
    append_d_strings(c->project_names, c->line->buf + offset);
  }
  if (count > 0) {
    if (!read_line(c) || strncmp(c->line->buf, "CURRENT_SAM_PROJECT:", 20) != 0) return 0;
  }
  return read_line(c) && strcmp(c->line->buf, "OK") == 0;
}

// A ready connection: the open one when it answers, else a new one with the
// project list known. 0, or -1 with the failure message in the line buffer.
int32_t connect_client(sam_client* c, bool ask_connected, const char* failure) {
  if (ask_connected && c->socket > 0 && skt_is_connected(c->socket) != 0) return 0;
  if (c->socket > 0 && probe(c)) return 0;
  if (c->server_count == 0) {
    set_d_string(c->line, failure);
    return -1;
  }
  c->chosen = (uint32_t)((uint64_t)clock() % c->server_count);
  skt_startup();
  const char* host = get_d_strings(nullptr, c->hosts, c->chosen);
  c->socket = skt_open_with_timeout(host, get_int_array(c->ports, c->chosen), SAM_CLIENT_TIMEOUT);
  if (c->socket <= 0 || skt_is_connected(c->socket) == 0) {
    c->socket = -1;
    set_d_string(c->line, failure);
    return -1;
  }
  if (c->project_names->count == 0 && !fetch_projects(c)) {
    set_d_string(c->line, failure);
    return -1;
  }
  return 0;
}

// Asks the server for its error text; its first line becomes the message.
void retrieve_error(sam_client* c, const char* fallback) {
  if (!skt_send_string_with_timeout(c->socket, "GET_ERROR\n", SAM_CLIENT_TIMEOUT) || !read_line(c))
    set_d_string(c->line, fallback);
}

int32_t upload(sam_client* c, const char* command, const char* user, const char* password, const char* project,
               const char* path, d_string* message, bool create) {
  if (!c) {
    if (message) set_d_string(message, "The Client is NULL.");
    return -1;
  }
  if (!project || !*project || !path || !*path) {
    if (message) set_d_string(message, "The user info or project info is invalid.");
    return -1;
  }
  const char* failure = create ? "Unable to connect to server." : " Connect to server failed.";
  if (connect_client(c, create, failure) != 0) {
    if (message) set_d_string(message, c->line->buf);
    return -1;
  }
  // The model file, whole.
  char* bytes = nullptr;
  long size = 0;
  if (FILE* f = fopen(path, "rb")) {
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size > 0 && size <= 0x7fffffffL && fseek(f, 0, SEEK_SET) == 0) {
      bytes = (char*)alloc_mem((uint64_t)size);
      if (bytes && fread(bytes, 1, (size_t)size, f) != (size_t)size) {
        free_mem(bytes);
        bytes = nullptr;
      }
    }
    fclose(f);
  }
  if (!bytes) {
    if (message) set_printf_d_string(message, "Can't open file :%s.", path);
    return -1;
  }
  int32_t rc = -1;
  d_string* text =
      new_printf_d_string("%s\n%s\n%s\n%s\n", command, project, user ? user : "", password ? password : "");
  if (!text || !skt_send_string_with_timeout(c->socket, text->buf, SAM_CLIENT_TIMEOUT)) {
    set_d_string(c->line, "Socket error.");
  } else if (!read_line(c)) {
    reset_d_string(c->line);
  } else if (read_status(c) != 1) {
    retrieve_error(c, "Error sending project information: unable to retrieve detailed error information.");
  } else {
    char size_line[32];
    snprintf(size_line, sizeof size_line, "%d\n", (int)size);
    if (!skt_send_string_with_timeout(c->socket, size_line, SAM_CLIENT_TIMEOUT) ||
        !skt_send_block_with_timeout(c->socket, bytes, (int32_t)size, SAM_CLIENT_TIMEOUT)) {
      set_d_string(c->line, "Socket error.");
    } else if (read_status(c) != 1) {
      retrieve_error(c, "Error sending data: unable to retrieve detailed error information.");
    } else if (skt_send_string(c->socket, "BYE\n")) {
      rc = 0;
    }
  }
  if (text) {
    // The command carried the password.
    memset(text->buf, 0, text->capacity);
    free_d_string(text);
  }
  if (message) set_d_string(message, c->line->buf);
  free_mem(bytes);
  if (!create || skt_is_connected(c->socket) != 0) close_connection(c);
  return rc;
}

}  // namespace

sam_client* new_sam_client(void) {
  sam_client* c = (sam_client*)alloc_zeroed_mem(sizeof(sam_client));
  if (!c) return nullptr;
  c->hosts = new_d_strings(16);
  c->ports = new_int_array(16);
  c->project_names = new_d_strings(16);
  c->line = new_d_string(256);
  if (!c->hosts || !c->ports || !c->project_names || !c->line) {
    free_sam_client(c);
    return nullptr;
  }
  return c;
}

int32_t free_sam_client(sam_client* c) {
  if (!c) return -1;
  if (c->socket > 0) skt_close(c->socket);
  free_d_string(c->line);
  if (c->project_names) free_d_strings(c->project_names, 0);
  if (c->ports) free_array(c->ports);
  if (c->hosts) free_d_strings(c->hosts, 0);
  free_mem(c);
  return 0;
}

int32_t find_project_sam_client(sam_client* c, const char* project, d_string* message) {
  if (!c) {
    if (message) set_d_string(message, "The Client is NULL.");
    return -1;
  }
  if (!project || !*project) {
    if (message) set_d_string(message, "The project info is invalid.");
    return -1;
  }
  if (connect_client(c, false, "Connect to server failed.") != 0) {
    if (message) set_d_string(message, c->line->buf);
    return -1;
  }
  int32_t found = 0;
  for (uint32_t i = 0; i < c->project_names->count && !found; i++)
    found = strcmp(get_d_strings(nullptr, c->project_names, i), project) == 0;
  close_connection(c);
  return found;
}

int32_t create_upload_project_sam_client(sam_client* c, const char* user, const char* password, const char* project,
                                         const char* path, d_string* message) {
  return upload(c, "CREATE_UPLOAD_PROJECT", user, password, project, path, message, true);
}

int32_t update_project_sam_client(sam_client* c, const char* user, const char* password, const char* project,
                                  const char* path, d_string* message) {
  return upload(c, "UPDATE_PROJECT", user, password, project, path, message, false);
}
