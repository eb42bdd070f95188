// The two devices that order the processes sharing a live index.
//
// The index lock file "<prefix>.lock" (the prefix taken under the directory
// QB_LOCK_DIR names, when that is set and not empty; the variable is read at
// the first use and kept): query servers hold its read lock while they use
// the index files, and a builder command takes its write lock only around the
// renames that replace files the servers read.
//
// The lock directory "<prefix>.lockdir": whoever creates it runs the one
// command allowed on the prefix at a time; the others wait until it is gone.
#pragma once
#include <stdint.h>

struct d_string;
struct file_rwlock;

// Sets out to the index lock file path of prefix; returns out's text.
const char* lock_file_path_qix(d_string* out, const char* prefix);
// The lock file's write (read) lock; a negative limit waits as long as it
// takes, otherwise none once limit milliseconds have passed. None also when
// the lock file cannot be opened.
file_rwlock* acquire_index_write_lock_qix(const char* path, int32_t limit);
file_rwlock* acquire_index_read_lock_qix(const char* path, int32_t limit);
// Releases the lock; nothing for none.
void release_index_write_lock_qix(file_rwlock* lock);
void release_index_read_lock_qix(file_rwlock* lock);

// Creates the lock directory (mode 0700, parents not created), waiting while
// another process holds it: sleeps from 100 microseconds, doubling up to
// 100 milliseconds, between attempts. 0 once created; -1 at once when it
// cannot be created for any other reason (missing parent, no permission).
int32_t lock_index_dir_qix(const char* path);
// Releases the index lock taken with lock_index_dir_qix by removing the lock directory
// path, which must be empty. Returns 0, or -1 when path is null or the directory cannot
// be removed (missing, not empty, no permission); nothing is reported.
int32_t unlock_index_dir_qix(const char* path);
