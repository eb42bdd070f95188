// Requests, replies and error lists of the workspace protocol.
#include <stdarg.h>
#include <string.h>

#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "rules/workspace/li_workspace.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// append_d_strings returns this value when it fails, and count_li_workspace_errors returns it for
// a null list, which keeps "no list" distinct from an empty list, whose count is 0.
constexpr uint32_t ABSENT = 100000000;

void release_map(string_map* m) {
  if (m) release_string_map(m, m->owner);
}

// Appends every message of source to target unchanged.
void append_messages(li_workspace_errors* target, li_workspace_errors* source) {
  if (!target || !source) return;
  for (uint32_t i = 0; i < source->count; i++) {
    // The text goes in as it is, not through add_li_workspace_errors, which would read a percent
    // sign in it as the start of a conversion. Copying stops at the first failed append, and count
    // then covers just the messages that went in.
    if (append_d_strings(target->messages, get_d_strings(nullptr, source->messages, i)) == ABSENT) return;
    target->count++;
  }
}

}  // namespace

// ---- error lists

li_workspace_errors* new_li_workspace_errors(void) {
  li_workspace_errors* e = (li_workspace_errors*)alloc_zeroed_mem(sizeof(li_workspace_errors));
  if (!e) return nullptr;
  e->messages = new_d_strings(8);
  if (!e->messages) {
    free_mem(e);
    return nullptr;
  }
  return e;
}

// messages is used without a null check because new_li_workspace_errors never hands out a list
// that lacks it.
void free_li_workspace_errors(li_workspace_errors* errors) {
  if (!errors) return;
  free_d_strings(errors->messages, errors->messages->owner);
  free_mem(errors);
}

uint32_t count_li_workspace_errors(li_workspace_errors* errors) { return errors ? errors->count : ABSENT; }

void clear_li_workspace_errors(li_workspace_errors* errors) {
  if (!errors) return;
  clear_d_strings(errors->messages);
  errors->count = 0;
}

// Formats into a temporary string, which is freed whether or not the append worked. count rises
// only after a successful append, so it stays in step with messages and can serve as the bound in
// get_li_workspace_errors.
void add_li_workspace_errors(li_workspace_errors* errors, const char* format, ...) {
  if (!errors || !format) return;
  va_list args;
  va_start(args, format);
  d_string* text = new_vprintf_d_string(format, args);
  va_end(args);
  if (!text) return;
  if (append_d_strings(errors->messages, text->buf) != ABSENT) errors->count++;
  free_d_string(text);
}

const char* get_li_workspace_errors(li_workspace_errors* errors, uint32_t index) {
  if (!errors || index >= errors->count) return nullptr;
  return get_d_strings(nullptr, errors->messages, index);
}

// ---- requests

li_workspace_request* new_li_workspace_request(void) {
  li_workspace_request* q = (li_workspace_request*)alloc_zeroed_mem(sizeof(li_workspace_request));
  if (!q) return nullptr;
  q->properties = new_string_map();
  if (!q->properties) {
    free_mem(q);
    return nullptr;
  }
  return q;
}

// Keeps the request and its map alive, so one object can serve many commands in turn.
void clear_li_workspace_request(li_workspace_request* request) {
  if (!request) return;
  request->command = 0;
  clear_string_map(request->properties);
}

void free_li_workspace_request(li_workspace_request* request) {
  if (!request) return;
  release_map(request->properties);
  free_mem(request);
}

uint32_t get_command_li_workspace_request(li_workspace_request* request) { return request ? request->command : 0; }

void set_command_li_workspace_request(li_workspace_request* request, uint32_t command) {
  if (request) request->command = command;
}

const char* get_property_li_workspace_request(li_workspace_request* request, const char* name) {
  if (!request || !name) return nullptr;
  return find_value_string_map(name, request->properties);
}

// A null value is stored as an empty string, so a property can be set and yet be empty; a property
// that is not set reads back as null. A null request or name gives 0 and changes nothing.
int32_t set_property_li_workspace_request(li_workspace_request* request, const char* name, const char* value) {
  if (!request || !name) return 0;
  return set_value_string_map(request->properties, name, value ? value : "");
}

// Hands out the request's own map, not a copy: it is released with the request, so the caller must
// not free it or use it afterwards.
string_map* get_properties_li_workspace_request(li_workspace_request* request) {
  return request ? request->properties : nullptr;
}

// ---- replies

li_workspace_reply* new_li_workspace_reply(void) {
  li_workspace_reply* r = (li_workspace_reply*)alloc_zeroed_mem(sizeof(li_workspace_reply));
  if (!r) return nullptr;
  r->properties = new_string_map();
  r->errors = new_li_workspace_errors();
  if (!r->properties || !r->errors) {
    // The record came zeroed, so a part that could not be made is null here, and both release_map
    // and free_li_workspace_errors accept null.
    free_li_workspace_reply(r);
    return nullptr;
  }
  return r;
}

void clear_li_workspace_reply(li_workspace_reply* reply) {
  if (!reply) return;
  reply->command = 0;
  clear_string_map(reply->properties);
  clear_li_workspace_errors(reply->errors);
}

void free_li_workspace_reply(li_workspace_reply* reply) {
  if (!reply) return;
  release_map(reply->properties);
  free_li_workspace_errors(reply->errors);
  free_mem(reply);
}

void copy_li_workspace_reply(li_workspace_reply* source, li_workspace_reply* target) {
  // Copying a reply onto itself has to stop here: the clear below would drop the messages before
  // append_messages could read them.
  if (!source || !target || source == target) return;
  target->command = source->command;
  assign_string_map(source->properties, target->properties);
  clear_li_workspace_errors(target->errors);
  append_messages(target->errors, source->errors);
}

void copy_request_li_workspace_reply(li_workspace_reply* target, li_workspace_request* source) {
  if (!source || !target || (void*)source == (void*)target) return;
  target->command = source->command;
  // The error list of target is left alone, so messages already in it outlive this copy, whereas
  // copy_li_workspace_reply replaces them.
  assign_string_map(source->properties, target->properties);
}

li_workspace_errors* get_errors_li_workspace_reply(li_workspace_reply* reply) {
  return reply ? reply->errors : nullptr;
}
