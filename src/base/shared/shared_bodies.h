// Small bodies that serve the accessors of many record types at once. Each
// reads or writes the member at a fixed position of whatever record it is
// given; none checks the record's type. A body that reads or writes a record
// refuses a null one (and a null record held in it, for the nested readers):
// it reports "<body>: no record given." (code 0) under its own name and
// returns null or 0, or writes nothing.
#pragma once
#include <stdint.h>

struct d_string;

// Returns the record's second pointer-sized member (a d_string's buffer); null after
// "get_buf_d_string: no record given." (code 0) for a null record.
void* get_buf_d_string(void* record);
// Returns the record's third pointer-sized member as 64 bits (a d_string's length); 0 after
// "get_len_d_string: no record given." (code 0) for a null record.
uint64_t get_len_d_string(void* record);
// Returns the 32-bit member after the second pointer-sized member (an array's count); 0 after
// "get_count_array: no record given." (code 0) for a null record.
uint32_t get_count_array(void* record);
// Returns the 32-bit member at byte 8 of record, right after its leading 32-bit
// reference count and owner key (a shared list's item count); 0 after
// "get_count_list: no record given." (code 0) for a null record.
uint32_t get_count_list(void* record);
// Returns the pointer-sized word at byte 24 of record (its fourth pointer-sized
// member) as stored, without looking at it; the host casts it to what that
// record keeps there. The record's type is not checked. Null after
// "get_fourth_ptr: no record given." (code 0) for a null record.
void* get_fourth_ptr(void* record);
// Reads the pointer-sized word at byte 16 of record (its third pointer-sized member) as the
// address of an inner record, and returns that inner record's word at byte 8 (its second
// pointer-sized member), as stored: for an inner d_string, its text buffer. Neither record's
// type is checked. Null after "get_nested_buf: no record given." (code 0) when the record or
// the one it holds is null.
void* get_nested_buf(void* record);
// Returns the second pointer-sized member of the record held in the second one
// (the text of a d_string member at offset 8); null after "get_second_nested_buf: no record
// given." (code 0) when the record or the one it holds is null.
void* get_second_nested_buf(void* record);
// Returns the second pointer-sized member of the record held in the fourth one
// (the text of a d_string member at offset 24); null after "get_fourth_nested_buf: no record
// given." (code 0) when the record or the one it holds is null.
void* get_fourth_nested_buf(void* record);
// Returns the second pointer-sized member of the record held in the fifth one
// (the token text of a tokenizing state, either kind); null after "get_fifth_nested_buf: no record
// given." (code 0) when the record or the one it holds is null.
void* get_fifth_nested_buf(void* record);
// Returns the second pointer-sized member of the record held in the sixth one; null after
// "get_sixth_nested_buf: no record given." (code 0) when the record or the one it holds is null.
void* get_sixth_nested_buf(void* record);
// Stores value into the record's fifteenth 32-bit member; a null record is refused with
// "set_int_member: no record given." (code 0).
void set_int_member(void* record, int32_t value);
// Sets the 32-bit member after the reference count and owner key to 0; a null record is refused
// with "reset_count_object: no record given." (code 0).
void reset_count_object(void* record);
// A callback that takes nothing, does nothing and returns nothing; a host passes it
// where a callback is required but no work is wanted.
void do_nothing_callback(void);
// Adds 1 to the record's first 32-bit word (the reference count of every
// reference-counted record) when the record is not null.
void add_ref_object(void* record);
// Adds 1 to the record's second 32-bit word when the record is not null.
void increment_second_word(void* record);
// Returns the signed 32-bit word at byte 0 of record (its first 32-bit member,
// such as the reference count of a shared record). The record's type is not
// checked. 0 after "get_first_int_member: no record given." (code 0) for a
// null record.
int32_t get_first_int_member(void* record);
// Stores value into the record's first 32-bit member; a null record is refused with
// "set_first_int_member: no record given." (code 0).
void set_first_int_member(void* record, int32_t value);
// Returns the signed 32-bit word at byte 4 of record (its second 32-bit member,
// such as the owner key of a shared record). The record's type is not checked.
// 0 after "get_second_int_member: no record given." (code 0) for a null record.
int32_t get_second_int_member(void* record);
// Stores value into the record's second 32-bit member; a null record is refused with
// "set_second_int_member: no record given." (code 0).
void set_second_int_member(void* record, int32_t value);
// Stores value into the record's third 32-bit member; a null record is refused with
// "set_third_int_member: no record given." (code 0).
void set_third_int_member(void* record, int32_t value);
// Stores value into the record's sixth 32-bit member; a null record is refused with
// "set_sixth_int_member: no record given." (code 0).
void set_sixth_int_member(void* record, int32_t value);
// Stores value into the record's seventh 32-bit member; a null record is refused with
// "set_seventh_int_member: no record given." (code 0).
void set_seventh_int_member(void* record, int32_t value);
// Returns the record's tenth 32-bit member; 0 after "get_tenth_int_member: no record
// given." (code 0) for a null record.
int32_t get_tenth_int_member(void* record);
// Frees the block in the record's first pointer-sized member, then the record;
// a null record is nothing to free.
void free_record_with_buffer(void* record);
// A stand-in for an operation that needs no work here: takes no argument,
// changes nothing and always returns 1 (success).
int32_t always_succeed(void);
// Stores value into the 32-bit word at byte 32 of record, the member after its first four
// pointer-sized members; the record's type is not checked. Use it only on a record that keeps a
// 32-bit member there, such as a grep context (whose eighth setting sits there): despite the
// name, byte 32 of a qlgrep_data record holds its class-list matcher, which this would overwrite.
// A null record is refused with "set_int_qlgrep_data: no record given." (code 0).
void set_int_qlgrep_data(void* record, int32_t value);
// Takes a scratch string from the string pool whose address is stored in the second
// pointer-sized member of record (the records that carry such a pool: workspaces and contexts).
// Returns the first free string of the pool, emptied, or a new one (capacity 100) added to the
// pool; null when no memory, and null after "get_tmp_d_string: no record given." (code 0) for a
// null record. The pool keeps ownership: hand the string back by passing record and the string
// to release_tmp_d_string, never free it.
d_string* get_tmp_d_string(void* record);
// Gives s back to the string pool held in the record's second pointer-sized
// member; returns its index, or the pool's count when it is not there; 0 after
// "release_tmp_d_string: no record given." (code 0) for a null record.
uint32_t release_tmp_d_string(void* record, d_string* s);
