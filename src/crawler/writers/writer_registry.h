// writer_registry: the output targets of one crawler. File writers (one per
// absolute path, compared byte for byte), socket writers (one per host text
// and port) and writer handles (one per deliver type and target, callbacks
// also per user data) live until the registry is freed or restored.
//
// A file writer opens its file "ab+" on the first write and keeps it open; its
// mutex serialises open, append, close and save, so records of different
// threads never interleave. A socket writer sends documents to a document
// server (60 s time-out) under its own mutex.
//
// Backup records (little-endian): u64 number of file writers, then per writer
// its absolute path (write_d_string form), u64 content size and the content.
// Socket writers and handles are not saved.
//
// Lock: the registry's rw lock, for writing to find or make targets and to
// restore, for reading to save and to set the logger.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "crawler/writers/writer_spec.h"

struct d_string;
struct doc_sender;
struct logger;
struct nvcrawler;
struct ptr_array;
struct rw_lock;

struct file_writer {
  logger* log;  // borrowed
  FILE* file;   // null until the first write
  d_string* path;
  void* lock;   // plain mutex
};

struct socket_writer {
  logger* log;         // borrowed
  doc_sender* client;  // owned: host, port, time-out
  d_string* token;     // the AddUrl service's token, empty when none
  void* lock;          // plain mutex
};

struct writer_handle {
  void* target;  // file_writer, socket_writer, the crawler, or the callback (null for NOOP)
  void* user_data;
  uint32_t deliver_type;  // DELIVER_FILE, _SOCKET, _MYSELF or _CALLBACK
  logger* log;            // borrowed
};
static_assert(sizeof(writer_handle) == 32);
static_assert(offsetof(writer_handle, deliver_type) == 16);
static_assert(offsetof(writer_handle, log) == 24);

struct writer_registry {
  ptr_array* file_writers;
  uint64_t file_writer_count;
  ptr_array* socket_writers;
  uint64_t socket_writer_count;
  ptr_array* handles;
  uint64_t handle_count;
  logger* log;          // borrowed, null: nothing is logged
  nvcrawler* crawler;   // borrowed
  rw_lock* lock;
};

// Empty registry of crawler; null when memory is short.
writer_registry* new_writer_registry(nvcrawler* crawler);
// Closes every file and frees every writer and handle; nothing for null.
void free_writer_registry(writer_registry* registry);
// The logger of the registry and of everything it holds or will make.
void set_logger_writer_registry(writer_registry* registry, logger* log);
// The handle for this `writer_spec` (made once), or null when its type or
// attributes name no target (a FILE writer without "address", a SOCKET
// "address" without ':', a SOCKET writer with "hostname" but no "port") or
// memory is short.
writer_handle* get_handle_writer_registry(writer_registry* registry, writer_spec* spec);
// The callback handle for exactly fn and user (made once); null when memory is short.
writer_handle* callback_handle_writer_registry(writer_registry* registry, writer_callback_fn fn, void* user);
// Writes the backup records; 1, or 0 on a write error.
int32_t save_writer_registry(writer_registry* registry, FILE* f);
// Drops every target, then rebuilds the file writers (and their files) from
// the records. 1; 0 after "Incorrect file type" when a record is cut short or
// counts more than the stream holds (the writers read so far stay).
int32_t restore_writer_registry(writer_registry* registry, FILE* f);

// Appends n bytes to the writer's file (opened "ab+" when not open, in pieces
// of at most 32 MiB); the bytes written, 0 when the file cannot be opened.
uint64_t write_file_writer(file_writer* writer, const void* bytes, uint64_t n);
// 1 when the document server took the document, else 0.
int32_t send_document_socket_writer(socket_writer* writer, const char* url, const char* text);
