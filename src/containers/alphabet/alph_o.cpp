// The generic operations on any alph_o and the alphabet reference of files.
#include "containers/alphabet/alph_o.h"

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/nested_read.h"
#include "base/stream/stream.h"

namespace {
constexpr uint32_t ABSENT = 100000000;
}

alph_o* new_alph_o(void) { return (alph_o*)alloc_zeroed_mem(sizeof(alph_o)); }

void add_ref_alph_o(alph_o* a) { a->refcount++; }

void clear_alph_o(alph_o* a) {
  if (a->clear) a->clear(a);
}

uint32_t get_type_alph_o(alph_o* a) { return a->type; }

// The cells below are not checked by contract; an empty one, or no alphabet at
// all (an automaton read without one), gives the failure value instead of a
// call through null.
uint32_t str_alph_o(alph_o* a, d_string* out, uint32_t id) { return a && a->str ? a->str(a, out, id) : ABSENT; }

uint32_t add_alph_o(alph_o* a, const char* text) { return a && a->add ? a->add(a, text) : ABSENT; }

uint32_t find_alph_o(alph_o* a, const char* text) { return a && a->find ? a->find(a, text, nullptr) : ABSENT; }

void release_alph_o(alph_o* a, int32_t owner) {
  if (!a || !a->release) return;
  // The last reference frees the alphabet: no stream may hand it out after.
  if (a->refcount < 2) forget_object_file_cookies(a);
  a->release(a, owner);
}

int32_t check_alph_o(alph_o* a, void* x, void* y, void* z) {
  if (a->check_struct) a->check_struct(a, x, y, z);
  return 1;
}

void write_alph_o(FILE* f, alph_o* a) {
  write_header_stream(f, ALPH_REFERENCE_TAG, ALPH_REFERENCE_VERSION);
  uint32_t cookie;
  if (find_cookie_file_cookies(f, a, &cookie)) {
    write_reference_file_cookies(f, cookie);
    return;
  }
  cookie = add_object_file_cookies(f, a);
  write_definition_file_cookies(f, cookie);
  if (a->write) a->write(a, f);
}

alph_o* read_alph_o_reference(FILE* f, void (*version_failed)(void), alph_o* (*read_body)(FILE* f, uint32_t type)) {
  read_uint32_stream(f);  // the reference tag
  if (read_uint32_stream(f) != ALPH_REFERENCE_VERSION) {
    version_failed();
    return nullptr;
  }
  int32_t definition;
  uint32_t cookie = read_cookie_file_cookies(f, &definition);
  if (!definition) return (alph_o*)get_kind_object_from_file_cookies(cookie, ALPH_REFERENCE_TAG, f);
  uint32_t object_word;
  uint32_t type = read_header_stream(f, &object_word);
  // Alphabets hold FSOs and alphabets: the nesting is bounded.
  if (!enter_nested_read()) return nullptr;
  alph_o* a = read_body(f, type);
  leave_nested_read();
  set_kind_object_file_cookies(cookie, a, ALPH_REFERENCE_TAG, f);
  return a;
}

namespace {

void report_unknown_version() { report_error_text(ERR_ERROR, "Unknown version."); }

alph_o* read_string_table_body(FILE* f, uint32_t type) {
  if (type != ALPH_HASH_STRING) {
    report_error_text(ERR_ERROR, "error read_alph_o :Unknwon alphabet type.");
    return nullptr;
  }
  hash_string* t = read_hash_string(f);
  if (!t) return nullptr;
  alph_o* a = new_alph_o_hash_string(t);
  if (!a) free_hash_string(t);
  return a;
}

}  // namespace

alph_o* read_alph_o(FILE* f) { return read_alph_o_reference(f, report_unknown_version, read_string_table_body); }
