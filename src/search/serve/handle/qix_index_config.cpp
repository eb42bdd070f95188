/*
 * Keeps the description of an index's fields, its tokenizer paths and a few builder options, and
 * writes the fields as ".config" lines. Names and kinds are parallel lists, joined by position and
 * bounded by count. Options are stored under the builder's own switch names, such as "-ccd". A
 * null configuration is reported and refused by all operations but the freeing one, which ignores
 * it.
 */
#include "search/serve/handle/qix_index_config.h"

#include "search/serve/handle/handle_records.h"

#include <stdlib.h>
#include <string.h>

#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/file/file_info.h"

namespace {

// The ".config" lines before the "std:" line of each kind; none for kinds
// that write only the "std:" line or nothing at all.
const char* kind_line(int32_t kind) {
  switch (kind) {
    case QIX_FIELD_AUTH: return "auth";
    case QIX_FIELD_AUTHTYPE: return "authtype";
    case QIX_FIELD_BOOLEAN: return "bol";
    case QIX_FIELD_DATE: return "date";
    case QIX_FIELD_URL: return "url";
    case QIX_FIELD_INFO: return "info";
    case QIX_FIELD_INT: return "int";
    default: return nullptr;
  }
}

// Leaves the target as it was when the path is null or is not a regular file, so a failed call
// keeps the earlier tokenizer.
int32_t set_path(d_string* target, const char* path) {
  if (!path || !is_regular_file(path)) return -1;
  set_d_string(target, path);
  return 0;
}

}  // namespace

qix_index_config* new_qix_index_config(void) {
  qix_index_config* c = (qix_index_config*)alloc_zeroed_mem(sizeof(qix_index_config));
  if (!c) return nullptr;
  c->names = new_d_strings(6);
  c->kinds = new_int_array(6);
  c->tokenizer = new_d_string(64);
  c->sentence_tokenizer = new_d_string(64);
  c->options = new_string_map();
  // The record starts zeroed, so the freeing function can tell which parts were made and a partly
  // built one is released correctly.
  if (!c->names || !c->kinds || !c->tokenizer || !c->sentence_tokenizer || !c->options) {
    free_qix_index_config(c);
    return nullptr;
  }
  return c;
}

// Empties the parts but keeps them allocated, so the record can be filled again at once.
void clear_qix_index_config(qix_index_config* c) {
  if (MISSING_RECORD(c, "index configuration")) return;
  clear_d_strings(c->names);
  clear_int_array(c->kinds);
  clear_d_string(c->tokenizer);
  clear_d_string(c->sentence_tokenizer);
  clear_string_map(c->options);
  c->count = 0;
}

void free_qix_index_config(qix_index_config* c) {
  if (!c) return;
  if (c->names) free_d_strings(c->names, c->names->owner);
  if (c->kinds) free_array(c->kinds);
  free_d_string(c->tokenizer);
  free_d_string(c->sentence_tokenizer);
  if (c->options) release_string_map(c->options, c->options->owner);
  free_mem(c);
}

void add_field_qix_index_config(qix_index_config* c, const char* name, int32_t kind) {
  if (MISSING_RECORD(c, "index configuration")) return;
  if (!name || c->count >= 0xffffffffu) return;
  uint32_t i = (uint32_t)c->count;
  if (append_d_strings(c->names, name) == 100000000) return;
  // The name is already appended at this point. If its kind cannot be stored, the name is taken
  // out again; otherwise every later field would be paired with the wrong kind.
  if (!set_int_array(c->kinds, i, kind)) {
    remove_d_strings(c->names, i);
    return;
  }
  c->count = i + 1;
}

int32_t set_tokenizer_qix_index_config(qix_index_config* c, const char* path) {
  if (MISSING_RECORD(c, "index configuration")) return -1;
  return set_path(c->tokenizer, path);
}

int32_t set_sentence_tokenizer_qix_index_config(qix_index_config* c, const char* path) {
  if (MISSING_RECORD(c, "index configuration")) return -1;
  return set_path(c->sentence_tokenizer, path);
}

const char* get_tokenizer_qix_index_config(qix_index_config* c) {
  if (MISSING_RECORD(c, "index configuration")) return "";
  return c->tokenizer->buf;
}

const char* get_sentence_tokenizer_qix_index_config(qix_index_config* c) {
  if (MISSING_RECORD(c, "index configuration")) return "";
  return c->sentence_tokenizer->buf;
}

int32_t set_option_qix_index_config(qix_index_config* c, const char* key, const char* value) {
  if (MISSING_RECORD(c, "index configuration")) return -1;
  if (!key || !value) return -1;
  // Text that does not start with a number gives 0, so "yes" switches an option off while "1" or
  // "2" switches it on as "1".
  long number = strtol(value, nullptr, 10);
  if (strcmp(key, "ccd") == 0) {
    set_value_string_map(c->options, "-ccd", number != 0 ? "1" : "0");
    return 0;
  }
  if (strcmp(key, "ctx") == 0 || strcmp(key, "context-level") == 0) {
    set_value_string_map(c->options, "-ctx", number != 0 ? "1" : "0");
    return 0;
  }
  if (strcmp(key, "chunk-size") == 0) {
    // The largest accepted value is 99999999; the caller's text is stored, not the parsed number.
    if (number > 99999999) return -1;
    set_value_string_map(c->options, "-chunk_size", value);
    return 0;
  }
  return -1;
}

const char* get_option_qix_index_config(qix_index_config* c, const char* key) {
  if (MISSING_RECORD(c, "index configuration")) return nullptr;
  if (!key) return nullptr;
  return find_value_string_map(key, c->options);
}

void write_fields_qix_index_config(qix_index_config* c, FILE* out) {
  if (MISSING_RECORD(c, "index configuration")) return;
  if (!out) return;
  for (uint64_t i = 0; i < c->count; i++) {
    const char* name = get_d_strings(nullptr, c->names, (uint32_t)i);
    int32_t kind = get_int_array(c->kinds, (uint32_t)i);
    // A field of an unknown kind stays in the list but writes nothing.
    if (kind < QIX_FIELD_AUTH || kind > QIX_FIELD_INT) continue;
    // A boolean field "lang" gives "bol:lang" and then "std:lang:lang"; a kind without a line of
    // its own gives just the second.
    const char* line = kind_line(kind);
    if (line) fprintf(out, "%s:%s\n", line, name);
    fprintf(out, "std:%s:%s\n", name, name);
  }
}
