// mmap_hash: a persistent hash from byte-string keys to lists of 64-bit
// values, kept in one file used through a shared mapping.
//
// File (every word u64 little-endian, every reference a byte offset):
//   0                 allocation end (where the next block is cut)
//   8 + 8k, k < 64    head of the free list of blocks of 2^k bytes (0: empty)
//   520               number of levels L (1 to 64)
//   528 + 24j, j < 64 level j: offset of its bucket array, entries, bucket count
//   2064              bucket array of level 0, then blocks and later levels
// Level j has (initial bucket count) x 2^j buckets; each bucket heads a chain
// of entry blocks in decreasing key order (bytes compared unsigned, a prefix
// before its extensions). Block of class k (2^k bytes): class, next in chain
// (on a free list: next free block), key length n, value count m, the key,
// then the m values; it needs 40 + n + 8(m - 1) bytes.
//
// The table never rehashes: a new key goes to the first level less than half
// full; when none is, a level of twice the buckets of the previous one is
// added. A lookup walks one chain per level.
//
// One handle, one thread; two processes must not write one file at once.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct mmap_hash {
  int32_t fd;                // -1 while closed
  uint8_t* base;             // the mapping, null while closed or after a failed remap
  uint64_t size;             // mapped bytes
  uint64_t initial_buckets;  // bucket count of level 0
};
static_assert(sizeof(mmap_hash) == 32);
static_assert(offsetof(mmap_hash, base) == 8);
static_assert(offsetof(mmap_hash, size) == 16);
static_assert(offsetof(mmap_hash, initial_buckets) == 24);

// Byte offsets of the file header.
constexpr uint64_t MMAP_HASH_LEVELS_AT = 520;
constexpr uint64_t MMAP_HASH_LEVEL_TABLE_AT = 528;
constexpr uint64_t MMAP_HASH_HEADER_BYTES = 2064;
constexpr uint32_t MMAP_HASH_MAX_LEVELS = 64;

// New closed handle for initial_buckets buckets in level 0; null when no memory.
mmap_hash* new_mmap_hash(uint64_t initial_buckets);
// Opens (creates 0600, empties when truncate is set) and maps the file. A new
// or empty file gets an empty table; an existing one must hold together
// (allocation end, levels and bucket arrays inside the file), and its level-0
// bucket count becomes the handle's. 0, or -1 when the file cannot be opened,
// is not a regular file, is not a table, or cannot be mapped ("can't mmap file\n").
int32_t open_mmap_hash(mmap_hash* h, const char* path, int32_t truncate);
// Unmaps and closes; the handle may be opened again, and its holder frees it
// (free_mem). Nothing for null.
void close_mmap_hash(mmap_hash* h);
// Gives the key exactly one value, value (nothing when the file cannot grow).
void set_mmap_hash(mmap_hash* h, const void* key, uint64_t n, uint64_t value);
// Appends value to the key's list, creating the key (nothing when the file cannot grow).
void add_mmap_hash(mmap_hash* h, const void* key, uint64_t n, uint64_t value);
// The key's value count (0 when absent); value i goes to *out when i is below it.
uint64_t get_mmap_hash(mmap_hash* h, const void* key, uint64_t n, uint64_t i, uint64_t* out);
// Removes the key; nothing when absent.
void remove_mmap_hash(mmap_hash* h, const void* key, uint64_t n);
// The number of keys (the levels' entry counts); 0 while closed.
uint64_t count_mmap_hash(mmap_hash* h);
// Visitor of walk_mmap_hash: the key's n bytes and its m values, both inside
// the mapping (m little-endian u64 values, possibly unaligned: read them with
// load_word or memcpy); 0 stops the walk.
typedef int32_t (*walk_mmap_hash_fn)(const uint8_t* key, uint64_t n, const uint8_t* values, uint64_t m, void* user);
// Visits every entry, level by level and bucket by bucket, without changing
// the table (the visitor must not change it either); the entries visited.
uint64_t walk_mmap_hash(mmap_hash* h, walk_mmap_hash_fn visit, void* user);
// The hash of the key's bytes: h = h XOR (32h + h/4 + byte), from 0, wrapping.
uint64_t hash_bytes_mmap_hash(const void* key, uint64_t n);
