#include "base/shared/shared_bodies.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/shared/at_offset.h"

void* get_buf_d_string(void* record) { return load_at<void*>(record, 8); }
uint64_t get_len_d_string(void* record) { return load_at<uint64_t>(record, 16); }
uint32_t get_count_array(void* record) { return load_at<uint32_t>(record, 16); }
uint32_t get_count_list(void* record) { return load_at<uint32_t>(record, 8); }
void* get_fourth_ptr(void* record) { return load_at<void*>(record, 24); }
void* get_nested_buf(void* record) { return get_buf_d_string(load_at<void*>(record, 16)); }
void* get_second_nested_buf(void* record) { return get_buf_d_string(load_at<void*>(record, 8)); }
void* get_fourth_nested_buf(void* record) { return get_buf_d_string(load_at<void*>(record, 24)); }
void* get_fifth_nested_buf(void* record) { return get_buf_d_string(load_at<void*>(record, 32)); }
void* get_sixth_nested_buf(void* record) { return get_buf_d_string(load_at<void*>(record, 40)); }
void set_int_member(void* record, int32_t value) { store_at<int32_t>(record, 56, value); }
void reset_count_object(void* record) { store_at<uint32_t>(record, 8, 0); }
void do_nothing_callback(void) {}
void add_ref_object(void* record) {
  if (record) store_at<uint32_t>(record, 0, load_at<uint32_t>(record, 0) + 1);
}
void increment_second_word(void* record) {
  if (record) store_at<int32_t>(record, 4, load_at<int32_t>(record, 4) + 1);
}
int32_t get_first_int_member(void* record) { return load_at<int32_t>(record, 0); }
void set_first_int_member(void* record, int32_t value) { store_at<int32_t>(record, 0, value); }
int32_t get_second_int_member(void* record) { return load_at<int32_t>(record, 4); }
void set_second_int_member(void* record, int32_t value) { store_at<int32_t>(record, 4, value); }
void set_third_int_member(void* record, int32_t value) { store_at<int32_t>(record, 8, value); }
void set_sixth_int_member(void* record, int32_t value) { store_at<int32_t>(record, 20, value); }
void set_seventh_int_member(void* record, int32_t value) { store_at<int32_t>(record, 24, value); }
int32_t get_tenth_int_member(void* record) { return load_at<int32_t>(record, 36); }
void free_record_with_buffer(void* record) {
  free_mem(load_at<void*>(record, 0));
  free_mem(record);
}
int32_t always_succeed(void) { return 1; }
void set_int_qlgrep_data(void* record, int32_t value) { store_at<int32_t>(record, 32, value); }
