// File information, sizes, existence tests and one-byte locks.
//
// Names are plain bytes ('\' and '/' both separators); the _utf8 forms take
// UTF-8 names that must be valid and fit 260 16-bit units with their
// terminator. Modes are the engine's own constants, not the system's bits:
// 33279 (octal 100777) for anything that is not a directory, 16895 (octal
// 40777) for a directory.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;

constexpr uint32_t FILE_INFO_MODE_FILE = 33279;
constexpr uint32_t FILE_INFO_MODE_DIR = 16895;

// Owned by its creator; freed with free_file_info.
struct file_info {
  uint32_t is_file;            // 1 when the entry is not a directory
  uint32_t is_dir;             // 1 for a directory
  uint32_t number1;            // reserved, always 0
  uint32_t number2;            // reserved, always 0
  d_string* text1;             // always empty here
  d_string* text2;             // always empty here
  uint64_t size;               // bytes (0 for a directory)
  int64_t access_time;         // seconds since 1970-01-01 00:00 UTC
  int64_t modification_time;
  int64_t creation_time;       // birth time where the file system keeps it, else status-change time
  uint32_t mode;               // FILE_INFO_MODE_FILE or FILE_INFO_MODE_DIR
};
static_assert(sizeof(file_info) == 72);
// Hosts read is_file, is_dir and number1 through shared accessor bodies that take
// the first, second and third 32-bit members by position.
static_assert(offsetof(file_info, is_file) == 0);
static_assert(offsetof(file_info, is_dir) == 4);
static_assert(offsetof(file_info, number1) == 8);
static_assert(offsetof(file_info, number2) == 12);
static_assert(offsetof(file_info, text1) == 16);
static_assert(offsetof(file_info, size) == 32);
static_assert(offsetof(file_info, access_time) == 40);
static_assert(offsetof(file_info, modification_time) == 48);
static_assert(offsetof(file_info, creation_time) == 56);
static_assert(offsetof(file_info, mode) == 64);

// File-status pair filled by stat_file_path and stat_file_fd.
struct file_status {
  uint32_t mode;
  uint64_t size;
};
static_assert(sizeof(file_status) == 16);
static_assert(offsetof(file_status, size) == 8);

// Lock flags of lock_file_fd: low four bits 1 = shared, other = exclusive.
constexpr uint32_t LOCK_FILE_SHARED = 1;
constexpr uint32_t LOCK_FILE_EXCLUSIVE = 2;
constexpr uint32_t LOCK_FILE_NO_WAIT = 16;

// New zeroed record with two empty texts.
file_info* new_file_info(void);
// Zeroes every field and empties the texts; returns 0.
int32_t reset_file_info(file_info* fi);
// Frees both texts and the record; nothing for null.
void free_file_info(file_info* fi);

// Fill fi (first reset) from a path, UTF-8 path, descriptor or stream; 0, or
// -1 with fi left zeroed when the system cannot answer.
int32_t fill_file_info(file_info* fi, const char* path);
int32_t fill_file_info_utf8(file_info* fi, const char* path);
int32_t fill_file_info_fd(file_info* fi, int32_t fd);
int32_t fill_file_info_stream(file_info* fi, FILE* stream);
// New filled record, or null (nothing left allocated).
file_info* get_file_info(const char* path);
file_info* get_file_info_utf8(const char* path);
file_info* get_file_info_fd(int32_t fd);
file_info* get_file_info_stream(FILE* stream);

// Accessors. The flags and first reserved number are read by the shared
// bodies get_first_int_member, get_second_int_member and get_count_list.
uint32_t get_reserved_flag_file_info(file_info* fi);  // always 0
int64_t get_access_time_file_info(file_info* fi);
int64_t get_creation_time_file_info(file_info* fi);
int64_t get_modification_time_file_info(file_info* fi);
uint64_t get_size_file_info(file_info* fi);
uint32_t get_number2_file_info(file_info* fi);
const char* get_text1_file_info(file_info* fi);
const char* get_text2_file_info(file_info* fi);

// 1 when path exists and is a directory, else 0.
int32_t is_directory(const char* path);
// 1 when path exists and is not a directory, else 0.
int32_t is_regular_file(const char* path);
// 1 when the size is 0, 0 when not, -1 when the path cannot be queried.
int32_t is_empty_file(const char* path);

// Sizes; 0 after reporting "stat error\n" / "fstat error\n" (code 0) on failure.
uint64_t qb_get_file_size(const char* path);
uint64_t qb_get_file_size_fd(int32_t fd);
uint64_t qb_get_file_size_fp(FILE* stream);

// Fill the pair; 0, or -1 when the path or descriptor cannot be queried.
int32_t stat_file_path(const char* path, file_status* st);
int32_t stat_file_fd(int32_t fd, file_status* st);

// Locks the byte at the highest offset (never file data) of the open file,
// shared or exclusive, waiting unless LOCK_FILE_NO_WAIT; the lock belongs to
// the open file description (F_OFD_SETLK), so two descriptors of one process
// exclude each other. 0, or -1 when not granted.
int32_t lock_file_fd(int32_t fd, uint32_t flags);
// Releases that byte; 0, or -1.
int32_t unlock_file_fd(int32_t fd);
