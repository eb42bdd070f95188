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

// A new file information record, every field 0 and its two reserved texts
// empty, ready for the fill_file_info operations; free it with free_file_info.
// Null, with nothing left allocated, when no memory is left for the record or
// either text (reported by the memory layer, code 2).
file_info* new_file_info(void);
// Sets every field of fi back to 0 and empties its two texts (their memory is
// kept). Always returns 0. fi must not be null.
int32_t reset_file_info(file_info* fi);
// Frees the file information record fi with its two texts; nothing for a null fi.
void free_file_info(file_info* fi);

// Resets fi, then fills it with the type, size and times of the file or directory
// named by path (plain bytes). Returns 0, or -1 with fi left zeroed when the path
// cannot be queried.
int32_t fill_file_info(file_info* fi, const char* path);
// Resets fi, then fills it with the type, size and times of the file or directory
// named by the UTF-8 path. Returns 0, or -1 with fi left zeroed when the name is not
// valid UTF-8, is too long or cannot be queried.
int32_t fill_file_info_utf8(file_info* fi, const char* path);
// Resets fi, then fills it with the type, size and times of the open descriptor fd.
// Returns 0, or -1 with fi left zeroed when fd is negative or cannot be queried.
int32_t fill_file_info_fd(file_info* fi, int32_t fd);
// Resets fi, then fills it with the type, size and times of the file open as stream.
// Returns 0, or -1 with fi left zeroed when stream is null or cannot be queried.
int32_t fill_file_info_stream(file_info* fi, FILE* stream);
// A new file_info filled from the file or directory named by path (plain bytes); the
// caller frees it with free_file_info. Null, with nothing left allocated, when the
// path cannot be queried or no memory; no report.
file_info* get_file_info(const char* path);
// A new file_info filled from the file or directory named by the UTF-8 path; the
// caller frees it with free_file_info. Null, with nothing left allocated, when the
// name is not valid UTF-8, is too long, cannot be queried, or no memory; no report.
file_info* get_file_info_utf8(const char* path);
// A new file_info filled from the open descriptor fd; the caller frees it with
// free_file_info. Null, with nothing left allocated, when fd is negative or cannot be
// queried, or no memory; no report.
file_info* get_file_info_fd(int32_t fd);
// A new file_info filled from the file open as stream; the caller frees it with
// free_file_info. Null, with nothing left allocated, when stream is null or cannot be
// queried, or no memory; no report.
file_info* get_file_info_stream(FILE* stream);

// Accessors. The flags and first reserved number are read by the shared
// bodies get_first_int_member, get_second_int_member and get_count_list.

// Kept for hosts that read a reserved flag of a file information record: it always returns 0,
// whatever fi holds. fi is not read and may be null.
uint32_t get_reserved_flag_file_info(file_info* fi);
// Returns the last access time of the file fi was filled from, in seconds since 1970-01-01
// 00:00 UTC (0 for a record never filled). fi must not be null.
int64_t get_access_time_file_info(file_info* fi);
// Returns the creation time of the file fi was filled from, in seconds since 1970-01-01 00:00
// UTC: its birth time where the file system keeps one, else its last status change (0 for a
// record never filled). fi must not be null.
int64_t get_creation_time_file_info(file_info* fi);
// Returns the last modification time of the file fi was filled from, in seconds since
// 1970-01-01 00:00 UTC (0 for a record never filled). fi must not be null.
int64_t get_modification_time_file_info(file_info* fi);
// The size in bytes of the file fi was last filled from; 0 for a directory
// or a record never filled. fi must not be null.
uint64_t get_size_file_info(file_info* fi);
// The second reserved number of the file information record fi: always 0,
// whatever it was filled from; it carries nothing. fi must not be null.
uint32_t get_number2_file_info(file_info* fi);
// Kept for hosts that read the first reserved text of a file information record: it always
// returns "" (nothing fills it), a text owned by fi. fi must not be null.
const char* get_text1_file_info(file_info* fi);
// Kept for hosts that read the second reserved text of a file information record: it always
// returns "" (nothing fills it), a text owned by fi. fi must not be null.
const char* get_text2_file_info(file_info* fi);

// 1 when the path names an existing directory (following symbolic links),
// else 0: also for a file, a missing path, a null path or one that cannot be
// queried. '\' and '/' both separate. Nothing is reported.
int32_t is_directory(const char* path);
// 1 when the path names an existing entry that is not a directory (a regular
// file, a device or a pipe alike), else 0: also for a directory, a missing
// path or one that cannot be queried. '\' and '/' both separate. Nothing is
// reported.
int32_t is_regular_file(const char* path);
// 1 when the size is 0, 0 when not, -1 when the path cannot be queried.
int32_t is_empty_file(const char* path);

// The size in bytes of the file named by path (0 for a directory); 0 after reporting
// "stat error\n" (code 0) when the path cannot be queried.
uint64_t qb_get_file_size(const char* path);
// The size in bytes of the file open on descriptor fd (0 for a directory); 0 after
// reporting "fstat error\n" (code 0) when fd cannot be queried.
uint64_t qb_get_file_size_fd(int32_t fd);
// The size in bytes of the file open as stream (0 for a directory); 0 after reporting
// "fstat error\n" (code 0) when stream is null or cannot be queried.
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
