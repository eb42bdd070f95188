#include "crawler/stores/url_queue.h"

#include "crawler/stores/store_paths.h"
#include "containers/btree/bptree.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "threads/sync/rw_lock.h"

namespace {
const char BANNER[] = "************ URL_QUEUE ************\n";
}  // namespace

url_queue* new_url_queue(void) {
  url_queue* q = (url_queue*)alloc_zeroed_mem(sizeof(url_queue));
  if (!q) return nullptr;
  q->map = new_bptree();
  q->work = q->map ? new_bptree_work() : nullptr;
  q->lock = q->work ? new_rw_lock() : nullptr;
  if (!q->lock) {
    free_url_queue(q);
    return nullptr;
  }
  return q;
}

void free_url_queue(url_queue* q) {
  if (!q) return;
  free_bptree(q->map);
  free_bptree_work(q->work);
  if (q->lock) free_rw_lock(q->lock);
  free_mem(q);
}

int32_t open_url_queue(url_queue* q, const char* dir, int32_t truncate) {
  if (!q || !dir) return -1;
  d_string* path = new_d_string(256);
  if (!path) return -1;
  write_lock_rw_lock(q->lock);
  int32_t rc = -1;
  if (crawl_store::store_path(path, dir, "url_queue") && open_bptree(q->map, path->buf, truncate) == 0) {
    set_compare_bptree(q->map, compare_u64, nullptr);
    const int32_t sound = truncate ? 1 : check_bptree(q->map);
    if (sound != 1) {
      // Files that do not hold together (damaged, or restored from different
      // times) would count ids the pops never give, or give one twice.
      close_bptree(q->map);
      if (sound < 0) REPORT_ERROR(ERR_MEMORY, "no memory to check the URL queue %s", dir);
      else REPORT_ERROR(ERR_WARNING, "URL queue %s does not hold together", dir);
    } else {
      // The ids on disk are the count: a queue reopened without a backup must
      // not make the fetch threads wait for entries that are not there.
      q->count = truncate ? 0 : count_values_bptree(q->map);
      rc = 0;
    }
  }
  write_unlock_rw_lock(q->lock);
  free_d_string(path);
  return rc;
}

void close_url_queue(url_queue* q) {
  if (!q) return;
  write_lock_rw_lock(q->lock);
  close_bptree(q->map);
  write_unlock_rw_lock(q->lock);
}

void clear_url_queue(url_queue* q) {
  if (!q) return;
  write_lock_rw_lock(q->lock);
  reset_bptree(q->map);
  q->count = 0;
  write_unlock_rw_lock(q->lock);
}

int32_t push_url_queue(url_queue* q, uint64_t key, uint64_t id) {
  if (!q) return 0;
  write_lock_rw_lock(q->lock);
  const uint64_t added = insert_bptree(q->map, key, &id, 1, q->work);
  q->count += added;
  write_unlock_rw_lock(q->lock);
  return added ? 1 : 0;
}

uint64_t count_url_queue(url_queue* q) {
  if (!q) return 0;
  read_lock_rw_lock(q->lock);
  const uint64_t n = q->count;
  read_unlock_rw_lock(q->lock);
  return n;
}

uint64_t first_key_url_queue(url_queue* q) {
  if (!q) return URL_QUEUE_EMPTY;
  read_lock_rw_lock(q->lock);
  const uint64_t key = first_bptree(q->map, nullptr);
  read_unlock_rw_lock(q->lock);
  return key;
}

uint64_t pop_url_queue(url_queue* q, uint64_t* key) {
  uint64_t k = URL_QUEUE_EMPTY, id = URL_QUEUE_EMPTY;
  if (q) {
    write_lock_rw_lock(q->lock);
    if (pop_first_bptree(q->map, &k, &id, q->work)) {
      if (q->count) q->count--;
    } else {
      k = id = URL_QUEUE_EMPTY;
    }
    write_unlock_rw_lock(q->lock);
  }
  if (key) *key = k;
  return id;
}

int32_t save_count_url_queue(url_queue* q, FILE* f) {
  if (!q || !f) return 0;
  write_uint64_stream(f, count_url_queue(q));
  return ferror(f) ? 0 : 1;
}

int32_t load_count_url_queue(url_queue* q, FILE* f) {
  uint64_t n;
  if (!q || !crawl_store::load_count(f, &n)) return 0;
  // The ids in the files are the count: a saved count from another time
  // (the queue's files copied apart from the backup file) would make the
  // count say what the queue does not hold.
  (void)n;
  return 1;
}

void dump_url_queue(url_queue* q, FILE* out) {
  if (!q || !out) return;
  fputs(BANNER, out);
  fprintf(out, "number of urls = %lu\n", (unsigned long)count_url_queue(q));
  fputs(BANNER, out);
}
