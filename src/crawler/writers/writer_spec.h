// writer_spec: where accepted documents or links go. A filter rule selects
// what goes there and its attributes address the target ("address" for a file
// path or "host:port"; "hostname" and "port" for a socket; "token" for the
// AddUrl service of another crawler); the deliver type says what the target
// is; a callback with its user data serves type 5.
//
// The owner frees the `writer_spec`; it owns its rule.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct nvcrawler_filter_rule;

// Deliver types.
enum : uint32_t {
  DELIVER_NONE = 0,
  DELIVER_NOOP = 1,
  DELIVER_FILE = 2,
  DELIVER_SOCKET = 3,
  DELIVER_MYSELF = 4,
  DELIVER_CALLBACK = 5,
};

// Called with (nvdoc, user data) for documents, (nvlink, user data) for links;
// its result is the write's or the delivery's. It may run on several threads at once.
typedef int32_t (*writer_callback_fn)(void* item, void* user);

struct writer_spec {
  nvcrawler_filter_rule* rule;  // owned
  writer_callback_fn callback;
  void* user_data;
  uint32_t deliver_type;
};
static_assert(sizeof(writer_spec) == 32);
static_assert(offsetof(writer_spec, callback) == 8);
static_assert(offsetof(writer_spec, user_data) == 16);
static_assert(offsetof(writer_spec, deliver_type) == 24);

// A new writer spec with an empty filter rule, deliver type 0 (none) and no
// callback; fill its rule and type, then add it to a crawler. Freed with
// free_writer_spec. Null when memory is short.
writer_spec* new_writer_spec(void);
// Empties spec's filter rule (type, role, attributes and string) and sets its
// deliver type to 0, for reuse; the callback and its user data stay. spec must
// not be null.
void reset_writer_spec(writer_spec* spec);
// Frees writer spec spec with the filter rule it owns; the callback's user
// data is the host's and is not touched. Nothing for null.
void free_writer_spec(writer_spec* spec);
// The filter rule spec owns, which selects what goes to the target and whose
// attributes address it ("address", "hostname", "port", "token"); fill it
// through the filter-rule operations, never free it. spec must not be null.
nvcrawler_filter_rule* get_rule_writer_spec(writer_spec* spec);
// The writer's deliver type, one of DELIVER_* (what its target is: none, no-op,
// file, socket, this crawler, callback); 0 when new. spec not null.
uint32_t get_deliver_type_writer_spec(writer_spec* spec);
// Sets the writer's deliver type, one of DELIVER_* (what its target is: none,
// no-op, file, socket, this crawler, callback); spec not null.
void set_deliver_type_writer_spec(writer_spec* spec, uint32_t type);
// Sets the function a callback writer (deliver type 5) hands each accepted
// document or link to, with user as its user data (never freed by the
// writer); null callback for none. spec not null.
void set_callback_writer_spec(writer_spec* spec, writer_callback_fn callback, void* user);
// The function a callback writer hands each accepted document or link to (null
// when none is set), storing its user data into *user when user is not null;
// spec not null.
writer_callback_fn get_callback_writer_spec(writer_spec* spec, void** user);
