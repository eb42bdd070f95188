// byte_cache: a bounded key-to-value cache of byte strings for the host, with
// four eviction policies: 0 first in first out, 1 and 2 least recently used,
// 3 least frequently used.
//
// A hash_string of byte keys gives each key its slot; the entries sit in an
// array indexed by slot, and the free slots wait in a byte_fifo of 4-byte slot
// numbers. Eviction order: under policy 0 a byte_fifo of plain copies of the
// entries' policy records (each record goes with its entry); under the other
// policies a ptr_heap that owns the records, lowest priority first. The heap
// never removes a record in place: a record whose entry was used again or
// replaced is marked dead and stays until it reaches the top.
//
// Evicted keys stay in the key table; a key is present only when its slot
// holds an entry with exactly its bytes. A put evicts at most one entry, even
// when the new one still does not fit.
//
// Priorities are times in seconds (policies 0-2) or use counts (policy 3),
// compared as unsigned 32-bit values. Not locked: one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct hash_string;
struct byte_fifo;
struct ptr_heap;

// Freed with free_array (base/array/ptr_array.h): the priority cell is the
// record's second pointer-sized member.
struct policy_record {
  uint32_t alive;      // 1, or 0 once superseded
  uint32_t slot;
  uint32_t* priority;  // owned cell
  uint32_t policy;
};
static_assert(sizeof(policy_record) == 24);
static_assert(offsetof(policy_record, alive) == 0);
static_assert(offsetof(policy_record, slot) == 4);
static_assert(offsetof(policy_record, priority) == 8);
static_assert(offsetof(policy_record, policy) == 16);

struct cache_entry {
  uint8_t* key;  // owned copy
  uint32_t key_size;
  uint8_t* value;  // owned copy
  uint32_t value_size;
  policy_record* record;  // the entry's current record
};
static_assert(sizeof(cache_entry) == 40);
static_assert(offsetof(cache_entry, key_size) == 8);
static_assert(offsetof(cache_entry, value) == 16);
static_assert(offsetof(cache_entry, value_size) == 24);
static_assert(offsetof(cache_entry, record) == 32);

struct byte_cache {
  hash_string* keys;  // key bytes -> slot
  union {
    byte_fifo* queue;  // policy 0: copies of the records, oldest first
    ptr_heap* heap;    // other policies: the records, lowest priority first
  } order;
  uint32_t policy;
  cache_entry** entries;  // max_entries, null for a free slot
  byte_fifo* free_slots;  // 4-byte slot numbers
  uint32_t max_entries;
  uint32_t entries_held;
  uint32_t max_bytes;   // limit on the sum of key and value sizes
  uint32_t bytes_held;  // sum of the key and value sizes held
};
static_assert(sizeof(byte_cache) == 56);
static_assert(offsetof(byte_cache, order) == 8);
static_assert(offsetof(byte_cache, policy) == 16);
static_assert(offsetof(byte_cache, entries) == 24);
static_assert(offsetof(byte_cache, free_slots) == 32);
static_assert(offsetof(byte_cache, max_entries) == 40);
static_assert(offsetof(byte_cache, entries_held) == 44);
static_assert(offsetof(byte_cache, max_bytes) == 48);
static_assert(offsetof(byte_cache, bytes_held) == 52);

// ---- the cache

// A new empty cache of byte-string keys and values holding at most max_entries
// entries and max_bytes bytes (keys and values together), evicting by policy:
// 0 first in first out, 1 and 2 least recently used, 3 least frequently used.
// Every slot starts free. Freed with free_byte_cache. Null when no memory.
byte_cache* new_byte_cache(uint32_t max_entries, uint32_t max_bytes, uint32_t policy);
// Stores copies of the key bytes and value bytes in the cache. A key already
// held gets the new value (under policy 0 in place, keeping its queue position;
// otherwise as a new entry that keeps the old one's use count under policy 3).
// When the entry does not fit the entry or byte limit, one entry is evicted
// first. Returns 1 when a held key was replaced, 2 when stored after an
// eviction, 0 when stored otherwise; also 0, with the new value not stored, when
// nothing could be evicted or there is no memory (a held key's old entry is then
// already dropped, except under policy 0).
int32_t put_byte_cache(byte_cache* c, const void* key, uint32_t key_size, const void* value,
                       uint32_t value_size);
// Copies the key's value into out (its bytes and a NUL) and counts the use;
// returns the value size, or 0 when the key is absent.
uint32_t get_byte_cache(d_string* out, const void* key, uint32_t key_size, byte_cache* c);
// Policy 0: -1, nothing changes. Others: empties the cache (entries, records and
// keys dropped, counts 0, every slot free) and returns 0.
int32_t reset_policy_byte_cache(byte_cache* c);
// Frees the byte cache c and everything it holds: every cached entry with its bytes, the entry
// records, the key table and the free-slot and eviction queues or heap. Values read from the
// cache must not be used afterwards. Nothing for a null c. Returns nothing.
void free_byte_cache(byte_cache* c);

// The clock the cache reads (seconds). Null restores the standard library's
// time, truncated to 32 bits. Process-wide and not locked: tests set it.
typedef uint32_t (*byte_cache_clock_fn)(void);
void set_clock_byte_cache(byte_cache_clock_fn clock);

// ---- entries

// A new cache entry holding copies of the key_size key bytes and value_size
// value bytes, with no policy record yet; freed with free_cache_entry. Null
// when no memory.
cache_entry* new_cache_entry(const void* key, uint32_t key_size, const void* value,
                             uint32_t value_size);
// Frees a cache entry with its key and value copies; its policy record is not
// freed here (the cache's order owns it). Nothing for null.
void free_cache_entry(cache_entry* e);

// ---- policy records and priority cells

// New live record; its cell holds the current time for policies 1 and 2, else 0.
policy_record* new_policy_record(uint32_t policy, uint32_t slot);
// New live record copying r's slot, policy and priority value into a cell of
// its own (r is left as it is); freed with free_array. Null when no memory.
policy_record* copy_policy_record(const policy_record* r);
// -1, 0 or 1 as a's priority is below, equal to or above b's (unsigned); a record
// of a policy outside 0-3 counts as 4294967295.
int32_t compare_policy_records(const void* a, const void* b);
// A new priority cell holding value (0 for a policy outside 0-3), one 32-bit
// block freed with free_memory_block. Null when no memory.
uint32_t* new_priority_cell(uint32_t policy, uint32_t value);
// The priority held in cell (a time in seconds for policies 0 to 2, a use
// count for policy 3), as a signed 32-bit value; -1 for a policy outside 0-3
// without reading the cell. cell must not be null for a known policy.
int32_t get_priority(const uint32_t* cell, uint32_t policy);
// Stores value as the priority in cell (a time in seconds for policies 0 to
// 2, a use count for policy 3); for a policy outside 0-3 nothing is stored.
// Returns 0 either way. cell must not be null for a known policy.
int32_t set_priority(uint32_t* cell, uint32_t policy, uint32_t value);
// Frees one block p of the memory layer that owns nothing else (a priority
// cell, for one), as a callback where a release function is needed; null
// frees nothing. Never pass a record that owns other blocks.
void free_memory_block(void* p);
// The compare function of a pointer heap created without one: ignores a and b and always
// returns 0 (all entries rank equal).
int32_t compare_zero_ptr_heap(const void* a, const void* b);
