// nvdoc_writer and link_deliver: the crawler's document writer and link
// deliverer. Each pairs compiled filter rules with writer handles (entry i of
// one list belongs to entry i of the other, one entry per handle, its rules
// accumulating) and hands each document or link to every handle whose rules
// pass its item form (documents, body variant) or its link form (links).
//
// Through a handle a document is appended to a file as its file record, sent
// with its raw item form to a document server, given to a callback, counted
// as written (NOOP) or as not written (MYSELF). A link is appended to a file
// as its link form, asked of another crawler's AddUrl service, queued in this
// crawler's URL queue or given to a callback.
//
// Lock: each object's rw lock, for writing to add and clear, for reading to
// write, deliver and dump; handles are the registry's and outlive both.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "crawler/writers/writer_registry.h"

struct logger;
struct model_registry;
struct nvcrawler;
struct nvcrawler_filter_rule;
struct nvdoc;
struct nvlink;
struct ptr_array;
struct rw_lock;

struct nvdoc_writer {
  logger* log;             // borrowed, set at installation
  nvcrawler* crawler;      // borrowed
  model_registry* models;  // borrowed: what model rules ask
  ptr_array* rule_sets;    // filter_rule_set, owned
  ptr_array* handles;      // writer_handle, the registry's
  uint64_t count;
  rw_lock* lock;
};

struct link_deliver {
  ptr_array* rule_sets;    // filter_rule_set, owned
  ptr_array* handles;      // writer_handle, the registry's
  uint64_t count;
  nvcrawler* crawler;      // borrowed
  model_registry* models;  // borrowed
  rw_lock* lock;
};

// Empty writer of crawler; null when memory is short.
nvdoc_writer* new_nvdoc_writer(nvcrawler* crawler, model_registry* models);
void free_nvdoc_writer(nvdoc_writer* writer);
// Drops every entry (the handles stay in the registry).
void clear_nvdoc_writer(nvdoc_writer* writer);
void set_logger_nvdoc_writer(nvdoc_writer* writer, logger* log);
// Adds the item-form adaptation of rule (the caller keeps rule) to handle's
// entry, making it when new; 1, or 0 when the rule is refused.
int32_t add_rule_nvdoc_writer(nvdoc_writer* writer, nvcrawler_filter_rule* rule, writer_handle* handle);
// 1 when at least one handle took the document, else 0.
int32_t write_nvdoc_writer(nvdoc_writer* writer, nvdoc* doc);
void dump_nvdoc_writer(nvdoc_writer* writer, FILE* out);

link_deliver* new_link_deliver(nvcrawler* crawler, model_registry* models);
void free_link_deliver(link_deliver* deliver);
void clear_link_deliver(link_deliver* deliver);
// As add_rule_nvdoc_writer, with the link-form adaptation.
int32_t add_rule_link_deliver(link_deliver* deliver, nvcrawler_filter_rule* rule, writer_handle* handle);
// The bitwise OR of the results of the handles used; 0 when none was.
int32_t deliver_link_deliver(link_deliver* deliver, nvlink* link);
void dump_link_deliver(link_deliver* deliver, FILE* out);

// One document through one handle: FILE and SOCKET 1 when written, the
// callback's result (1 without one), MYSELF and others 0.
int32_t write_document_writer_handle(writer_handle* handle, nvdoc* doc);
// One link through one handle: SOCKET 1 when the AddUrl request succeeded (a
// URL holding CR or LF is not sent: 0), the callback's result; FILE, MYSELF,
// NOOP and others 1.
int32_t deliver_link_writer_handle(writer_handle* handle, nvlink* link);
// Sets out to the AddUrl request URL for the link's URL text (every byte but
// A-Z a-z 0-9 - . _ ~ percent-encoded) and the writer's token; its text.
const char* add_url_request_text(d_string* out, socket_writer* writer, const char* url);
