// doc_sender: delivers documents, one connection per request, to a document
// server that feeds an index.
//
// Wire form (integers 32-bit, network byte order; a string is its length and
// its bytes, no terminator): a document is 1, 512, the URL, the text; a
// command is 1, 513, one integer. The reply is one integer: 0 accepted, 1
// refused followed by a message string, anything else a failure. Every wait
// (connect, each send, each read) is bounded by the sender's time-out.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;

struct doc_sender {
  d_string* host;    // empty at creation
  uint32_t port;     // 0 at creation
  uint32_t timeout;  // microseconds, 20000000 at creation
};
static_assert(sizeof(doc_sender) == 16);
static_assert(offsetof(doc_sender, port) == 8);
static_assert(offsetof(doc_sender, timeout) == 12);

// A new document sender with no server address yet (empty host, port 0) and a time-out
// of 20000000 microseconds; set the address before sending. The caller owns
// it. Null when no memory (reported by the memory layer).
doc_sender* new_doc_sender_qix(void);
// Frees the sender. Nothing for null.
void free_doc_sender_qix(doc_sender* s);
// Makes host (a name or address, copied; null stores "") and port the address of the
// document server the sender connects to, replacing the previous one; a connection is
// made per request. s must not be null.
void set_host_doc_sender_qix(doc_sender* s, const char* host, uint32_t port);
// Bounds every wait of later exchanges (connect, each send, each read) by microseconds.
void set_timeout_doc_sender_qix(doc_sender* s, uint32_t microseconds);
// 1 when the server accepted the document; 0 when it refused it, did not
// answer in time or could not be reached.
int32_t send_doc_doc_sender_qix(doc_sender* s, const char* url, const char* text);
// Connects to the sender's document server and sends a command: the integers
// 1, 513 and argument (32-bit, network byte order), then reads the one-integer
// reply and closes the connection. Every wait is bounded by the sender's
// time-out. 1 when the server accepted the command (reply 0); 0 when it
// refused it (reply 1 and a message, which is read and dropped), did not
// answer in time or could not be reached.
int32_t send_command_doc_sender_qix(doc_sender* s, int32_t argument);
