// url_queue: which URL is due when. An ordered map kept on disk from a due
// key (seconds since the crawl's epoch, unsigned) to the ascending set of URL
// ids due then, and the number of ids it holds.
//
// Files: the B+ tree "url_queue" in the queue directory ("url_queue.keys" and
// the value store "url_queue.values.data" / ".offsets"). The count is the
// number of ids the files hold: opening without truncation recounts them, and
// a count saved in a backup is read but does not replace it. Files that do
// not hold together fail the open.
//
// Own rw lock, taken by every operation; a pop and the push-back that may
// follow are two separate locked steps.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct bptree;
struct bptree_work;
struct rw_lock;

struct url_queue {
  bptree* map;
  bptree_work* work;
  uint64_t count;  // ids stored
  rw_lock* lock;
};

constexpr uint64_t URL_QUEUE_EMPTY = ~(uint64_t)0;

// Empty closed queue; null when memory is short.
url_queue* new_url_queue(void);
// Closes the files and frees everything. Nothing for null.
void free_url_queue(url_queue* q);
// Opens (creating when absent, emptying when truncate is set) the map under
// dir; the count becomes the number of stored ids. 0, or -1 when a file
// cannot be opened, created or mapped, or does not hold together (check_bptree;
// reported "URL queue <dir> does not hold together", code 1, nothing written;
// "no memory to check the URL queue <dir>", code 2, when memory is short).
int32_t open_url_queue(url_queue* q, const char* dir, int32_t truncate);
// Unmaps and closes the files; the count stays.
void close_url_queue(url_queue* q);
// Empties the map in place; count 0.
void clear_url_queue(url_queue* q);
// Adds id under key; the count rises only when the id was not there yet.
// 1 when added, 0 when already there or the files could not grow.
int32_t push_url_queue(url_queue* q, uint64_t key, uint64_t id);
uint64_t count_url_queue(url_queue* q);
// The smallest key; URL_QUEUE_EMPTY (-1) when the map is empty.
uint64_t first_key_url_queue(url_queue* q);
// Removes and returns the smallest id of the smallest key, writing the key to
// *key; URL_QUEUE_EMPTY for both when empty.
uint64_t pop_url_queue(url_queue* q, uint64_t* key);
// The count as one u64; 1, or 0 when the stream refused it.
int32_t save_count_url_queue(url_queue* q, FILE* f);
// Reads a count saved by save_count_url_queue (the count stays the files'
// own); 1, or 0 after "Incorrect file type" when cut off.
int32_t load_count_url_queue(url_queue* q, FILE* f);
// The count between two banners.
void dump_url_queue(url_queue* q, FILE* out);
