/*
 * Creates, reads, writes and searches a pair of name-to-number tables, one for text fields and one
 * for integer fields. Creation and reading both start from a zeroed record, so a failure halfway
 * can drop whatever exists through the same cleanup. Reading and writing must keep the same order:
 * text count, text table, integer count, integer table.
 */
#include "search/index/core/qix_field_names.h"

#include "containers/frozen_hash/g_hash.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t FIELD_TABLE_SIZE = 100;

// Takes records built only in part: a table not yet made is still null and is skipped.
void free_names(qix_field_names* r, int32_t owner) {
  if (r->text_fields) release_g_hash_string(r->text_fields, owner);
  if (r->int_fields) release_g_hash_string(r->int_fields, owner);
  free_mem(r);
}

// A missing table is written as an empty one, so that the form always reads back.
void write_table(FILE* f, g_hash_string* h) {
  if (h) {
    write_g_hash_string(f, h);
    return;
  }
  g_hash_string* empty = new_g_hash_string(1, 0);
  if (!empty) return;
  write_g_hash_string(f, empty);
  release_g_hash_string(empty, 0);
}

}  // namespace

qix_field_names* new_field_names_qix(void) {
  qix_field_names* r = (qix_field_names*)alloc_zeroed_mem(sizeof(qix_field_names));
  if (!r) return nullptr;
  r->text_fields = new_g_hash_string(FIELD_TABLE_SIZE, 0);
  r->int_fields = new_g_hash_string(FIELD_TABLE_SIZE, 0);
  if (!r->text_fields || !r->int_fields) {
    free_names(r, 0);
    return nullptr;
  }
  return r;
}

qix_field_names* read_field_names_qix(FILE* f) {
  qix_field_names* r = (qix_field_names*)alloc_zeroed_mem(sizeof(qix_field_names));
  if (!r) return nullptr;
  // A short count goes to cut, which reports and then falls into refused; a failed table enters at
  // refused, so no second message is given.
  if (!read_uint32_checked_stream(f, &r->text_count)) goto cut;
  if (!(r->text_fields = read_g_hash_string(f))) goto refused;
  if (!read_uint32_checked_stream(f, &r->int_count)) goto cut;
  if (!(r->int_fields = read_g_hash_string(f))) goto refused;
  return r;
cut:
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
refused:  // the table's reader has said why
  free_names(r, 0);
  return nullptr;
}

void write_field_names_qix(FILE* f, qix_field_names* r) {
  write_uint32_stream(f, r->text_count);
  write_table(f, r->text_fields);
  write_uint32_stream(f, r->int_count);
  write_table(f, r->int_fields);
}

void release_field_names_qix(qix_field_names* r, int32_t owner) {
  if (!r) return;
  // The count holds additional holders: at 2, two releases only lower it and the third frees the
  // record.
  if (r->refcount > 0) {
    r->refcount--;
    return;
  }
  free_names(r, owner);
}

uint32_t find_text_field_qix(const char* name, qix_field_names* r) {
  return r && r->text_fields && name ? find_g_hash_string(name, r->text_fields) : QB_ABSENT;
}

uint32_t find_int_field_qix(const char* name, qix_field_names* r) {
  return r && r->int_fields && name ? find_g_hash_string(name, r->int_fields) : QB_ABSENT;
}
