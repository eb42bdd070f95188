/*
 * Reads and writes members at fixed byte offsets of records whose type only the caller knows. Most
 * bodies go through missing first, which reports a null record under the body's own name, and then
 * through load_at or store_at. The nested readers share nested_buf, which follows one pointer and
 * then reads byte 8 of what it finds. The offsets count 8-byte pointers and 4-byte integers, so a
 * change to a record's layout has to be matched here.
 */
#include "base/shared/shared_bodies.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"

namespace {

// The report of a body given no record, under the body's name.
__attribute__((noinline, cold)) void report_no_record(const char* body) {
  // __FILE__ and __LINE__ name this helper whichever body failed, so the body name in the text is
  // what identifies the accessor.
  report_located_error(ERR_ERROR, __FILE__, __LINE__, body, new_printf_d_string("%s: no record given.", body));
}

// True, after the report, when record is null. The report is out of line, so a
// body given a record pays one compare.
inline bool missing(const void* record, const char* body) {
  if (__builtin_expect(record != nullptr, 1)) return false;
  report_no_record(body);
  return true;
}

// The d_string held at offset of record, or null after the report when the
// record or the member is null.
inline void* nested_buf(void* record, uint64_t offset, const char* body) {
  // The outer record is tested before it is read, and the inner pointer before it is followed.
  // Both failures give the same message.
  if (missing(record, body)) return nullptr;
  void* inner = load_at<void*>(record, offset);
  if (missing(inner, body)) return nullptr;
  return load_at<void*>(inner, 8);
}

}  // namespace

// __func__ supplies the name in the report, so renaming a body also changes its message.
void* get_buf_d_string(void* record) { return missing(record, __func__) ? nullptr : load_at<void*>(record, 8); }
uint64_t get_len_d_string(void* record) { return missing(record, __func__) ? 0 : load_at<uint64_t>(record, 16); }
// Same offset as get_len_d_string but only 32 bits wide: a 64-bit read would mix the next four
// bytes into the count.
uint32_t get_count_array(void* record) { return missing(record, __func__) ? 0 : load_at<uint32_t>(record, 16); }
uint32_t get_count_list(void* record) { return missing(record, __func__) ? 0 : load_at<uint32_t>(record, 8); }
void* get_fourth_ptr(void* record) { return missing(record, __func__) ? nullptr : load_at<void*>(record, 24); }
void* get_nested_buf(void* record) { return nested_buf(record, 16, __func__); }
void* get_second_nested_buf(void* record) { return nested_buf(record, 8, __func__); }
void* get_fourth_nested_buf(void* record) { return nested_buf(record, 24, __func__); }
void* get_fifth_nested_buf(void* record) { return nested_buf(record, 32, __func__); }
void* get_sixth_nested_buf(void* record) { return nested_buf(record, 40, __func__); }
void set_int_member(void* record, int32_t value) {
  if (!missing(record, __func__)) store_at<int32_t>(record, 56, value);
}
void reset_count_object(void* record) {
  if (!missing(record, __func__)) store_at<uint32_t>(record, 8, 0);
}
void do_nothing_callback(void) {}
// A null record is passed over without a report, unlike in the setters. The load and the store are
// separate steps, so threads sharing a record must serialize their calls.
void add_ref_object(void* record) {
  if (record) store_at<uint32_t>(record, 0, load_at<uint32_t>(record, 0) + 1);
}
void increment_second_word(void* record) {
  if (record) store_at<int32_t>(record, 4, load_at<int32_t>(record, 4) + 1);
}
int32_t get_first_int_member(void* record) { return missing(record, __func__) ? 0 : load_at<int32_t>(record, 0); }
void set_first_int_member(void* record, int32_t value) {
  if (!missing(record, __func__)) store_at<int32_t>(record, 0, value);
}
int32_t get_second_int_member(void* record) { return missing(record, __func__) ? 0 : load_at<int32_t>(record, 4); }
void set_second_int_member(void* record, int32_t value) {
  if (!missing(record, __func__)) store_at<int32_t>(record, 4, value);
}
void set_third_int_member(void* record, int32_t value) {
  if (!missing(record, __func__)) store_at<int32_t>(record, 8, value);
}
void set_sixth_int_member(void* record, int32_t value) {
  if (!missing(record, __func__)) store_at<int32_t>(record, 20, value);
}
void set_seventh_int_member(void* record, int32_t value) {
  if (!missing(record, __func__)) store_at<int32_t>(record, 24, value);
}
int32_t get_tenth_int_member(void* record) { return missing(record, __func__) ? 0 : load_at<int32_t>(record, 36); }
void free_record_with_buffer(void* record) {
  // Like free_mem, a null record is nothing to free.
  if (!record) return;
  // The buffer's address is stored in the record, so it has to be read and freed before the record
  // goes.
  free_mem(load_at<void*>(record, 0));
  free_mem(record);
}
int32_t always_succeed(void) { return 1; }
void set_int_qlgrep_data(void* record, int32_t value) {
  if (!missing(record, __func__)) store_at<int32_t>(record, 32, value);
}
