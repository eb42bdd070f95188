#include "search/index/core/qix_index_files.h"

#include "search/index/builder/work_files.h"
#include "threads/file_lock/file_rwlock.h"

int32_t move_index_files_qix(const char* from, const char* to, qix_alph*, int32_t flag) {
  if (!from || !to) return 0;
  // Readers holding the read lock see either the old or the new set of files:
  // every file moves inside the write lock, "alph" and "idx" too.
  file_rwlock* lock = flag ? live_files::write_lock(to) : nullptr;
  if (flag && !lock) return 0;
  bool ok = live_files::move_index_suffixes(from, to, true);
  if (lock) release_file_write_lock(lock);
  return ok ? 1 : 0;
}
