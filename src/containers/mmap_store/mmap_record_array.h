// mmap_record_array: variable-length records addressed by a dense index, kept
// in two files used through shared mappings.
//
// "<prefix>.data": slot count S, allocation end, 64 free-list heads (class k
// at 16 + 8k), then from 528 the record blocks. A block of class k holds the
// record's length (on a free list: the next free block) and its bytes; its
// class is the smallest k with 2^k >= length + 8. A new data file is 529
// bytes: S = 1, allocation end 528, all else zero.
// "<prefix>.offsets": S cells; cell i is the data offset of record i's block,
// 0 when absent. A new offsets file is one zero cell.
//
// One handle, one thread; two processes must not write the files at once.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct mmap_record_array {
  int32_t data_fd;        // -1 while closed
  int32_t offsets_fd;     // -1 while closed
  uint8_t* offsets_base;  // null while closed or after a failed remap
  uint64_t offsets_size;
  uint8_t* data_base;     // null while closed or after a failed remap
  uint64_t data_size;
};
static_assert(sizeof(mmap_record_array) == 40);
static_assert(offsetof(mmap_record_array, offsets_fd) == 4);
static_assert(offsetof(mmap_record_array, offsets_base) == 8);
static_assert(offsetof(mmap_record_array, offsets_size) == 16);
static_assert(offsetof(mmap_record_array, data_base) == 24);
static_assert(offsetof(mmap_record_array, data_size) == 32);

constexpr uint64_t MMAP_RECORD_HEADER_BYTES = 528;

// New closed handle; null when no memory.
mmap_record_array* new_mmap_record_array(void);
// Marks a handle (e.g. one embedded in another record) closed.
void init_mmap_record_array(mmap_record_array* r);
// Opens (creates 0600, empties when truncate is set) and maps "<prefix>.data",
// then "<prefix>.offsets"; empty files get the new content. Existing files
// must agree (allocation end inside the data file, S cells inside the offsets
// file). 0, or -1 when a file cannot be opened, is not a regular file or a
// store, or cannot be mapped ("can't mmap file\n"); then nothing stays open.
int32_t open_mmap_record_array(mmap_record_array* r, const char* prefix, int32_t truncate);
// Stores record i (growing the offsets file to 2i cells when i >= S); a null
// pointer or length 0 does nothing, and so does an i beyond 2S + 2^20 (records
// are numbered densely; a stray index must not grow the file without bound).
// When the data file cannot grow for a longer record, record i stays as it was.
void set_mmap_record_array(mmap_record_array* r, uint64_t i, const void* bytes, uint64_t n);
// Record i's bytes inside the mapping (valid until the next call that may
// grow a file) and their length in *n; null and 0 when i >= S or absent.
const uint8_t* get_mmap_record_array(mmap_record_array* r, uint64_t i, uint64_t* n);
// Frees record i's block and empties cell i; nothing when absent or i >= S.
void remove_mmap_record_array(mmap_record_array* r, uint64_t i);
// Every record gone and every free list empty; both files keep their size. Nothing for null.
void clear_mmap_record_array(mmap_record_array* r);
// 1 when no two blocks of the open store overlap: the records' blocks and the
// blocks on the free lists (each list followed while it stays inside the data
// file, as allocation follows it). A block given out twice would let a write
// to one record change another. 0 when two overlap or a free list loops; -1
// when memory is short.
int32_t check_mmap_record_array(mmap_record_array* r);
// Unmaps and closes both files; the holder frees the handle (free_mem). Nothing for null.
void close_mmap_record_array(mmap_record_array* r);
