// File names and file steps shared by the builder commands.
#pragma once
#include <stdint.h>

struct d_string;
struct file_rwlock;
struct qix;
struct qix_alph;

namespace live_files {

// The suffixes of a main index's files, in the order they are copied.
extern const char* const MAIN_SUFFIXES[8];

// Paths under one prefix: at() gives prefix + suffix in the next of four
// strings, so up to four paths can be in use at once. init allocates, done
// releases (explicitly: engine frames hold nothing with a destructor).
struct names {
  const char* prefix;
  d_string* ring[4];
  uint32_t next;
  uint32_t good;
  void init(const char* p);
  void done();
  bool ok() const { return good != 0; }
  const char* at(const char* suffix);
};

// True when path is a regular file.
bool present(const char* path);
// The size of the file at path; 0 when it cannot be queried.
uint64_t size_of(const char* path);
// Moves from to to when from is a regular file; true when it was not there
// or was moved.
bool move_present(const char* from, const char* to);
// Removes every main-index file of prefix.
void remove_index_files(const char* prefix);
// Moves the main-index files of from to the names of to: "alph" and "idx"
// first, then the removal of to's patch and the other files; true when every
// present file moved. The caller holds the write lock when it is needed.
bool move_index_suffixes(const char* from, const char* to, bool drop_patch);
// The write lock of prefix's index lock file, waiting as long as it takes; none when it cannot be opened.
file_rwlock* write_lock(const char* prefix);
// The directory part of prefix (up to its last '/', else its last '\').
void prefix_dir(d_string* out, const char* prefix);
// Removes the query-server and builder-server lock files of prefix.
void remove_server_lock_files(const char* prefix);
// Removes the directory part of prefix with everything below it, unless it is
// the root, the current directory, holds a "." or ".." part or is not a real
// directory (a symlink is never followed).
void remove_prefix_dir(const char* prefix);
// The work index at prefix (level 0, no concordance or expander) over the
// work alphabet of P chained above older (or P's mapped serialized alphabet).
qix* load_work_index(const char* p, const char* prefix);
qix* load_work_over(const char* prefix, qix_alph* older);

}  // namespace live_files
