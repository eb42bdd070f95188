/*
 * Stores byte values under byte keys and evicts when a limit on entries or on bytes is reached.
 * The keys table maps a key to a slot of entries, and free_slots queues the slot numbers not in
 * use. Eviction order lives in policy records: policy 0 queues copies of them in insertion order,
 * while the other policies keep the records in a heap that owns them. There a read or a
 * replacement marks the old record dead and pushes a new one, and evict_one discards dead records
 * as they surface.
 */
#include "containers/queue/byte_cache.h"

#include <string.h>
#include <time.h>

#include "containers/hash/hash_string.h"
#include "containers/heap/ptr_heap.h"
#include "containers/queue/byte_queue.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// Shared by the caches of the whole process; while it is null, the system time is used.
byte_cache_clock_fn cache_clock = nullptr;

uint32_t now_seconds() {
  if (cache_clock) return cache_clock();
  return (uint32_t)(uint64_t)time(nullptr);
}

bool known_policy(uint32_t policy) { return policy <= 3; }

// Copy of size bytes (one byte for an empty one); null when no memory.
uint8_t* copy_bytes(const void* bytes, uint32_t size) {
  // An empty input still gets one byte, so a null result can be told apart from an empty copy.
  uint8_t* copy = (uint8_t*)alloc_mem(size ? size : 1);
  if (copy && size && bytes) memcpy(copy, bytes, size);
  return copy;
}

// The record's cell goes with it (free_array frees the second member, then the record).
void free_policy_record(policy_record* r) { free_array(r); }

// The entry of the key's slot when it holds exactly these key bytes, else null.
cache_entry* find_entry(const byte_cache* c, const void* key, uint32_t key_size) {
  // drop_entry leaves the key in the keys table, so the slot found may be empty or hold another
  // key by now. The checks on the entry, its key size and its bytes turn such a hit into a miss.
  uint32_t slot = find_bytes_hash_string(key, key_size, c->keys);
  if (slot >= c->max_entries) return nullptr;
  cache_entry* e = c->entries[slot];
  if (!e || e->key_size != key_size) return nullptr;
  if (key_size && memcmp(e->key, key, key_size) != 0) return nullptr;
  return e;
}

// Gives the entry's slot back, takes its sizes off the counts and frees it. Under
// policy 0 its record goes with it; otherwise the heap keeps the record.
void drop_entry(byte_cache* c, uint32_t slot) {
  cache_entry* e = c->entries[slot];
  if (!e) return;
  // The slot joins the end of the queue, so slots idle for longer are handed out first.
  enqueue_byte_fifo(c->free_slots, &slot, sizeof slot);
  c->entries_held--;
  c->bytes_held -= e->key_size + e->value_size;
  if (c->policy == 0) free_policy_record(e->record);
  free_cache_entry(e);
  c->entries[slot] = nullptr;
}

// Evicts the entry that comes first in the order; false when there is none.
bool evict_one(byte_cache* c) {
  if (c->policy == 0) {
    // The queue holds a byte copy of the record, whose priority pointer still belongs to the
    // entry's own record. The copy is therefore used for its slot and not freed.
    policy_record copy;
    uint32_t size = 0;
    if (dequeue_byte_fifo(c->order.queue, &copy, &size) != 0) return false;
    if (size == sizeof copy && copy.slot < c->max_entries) drop_entry(c, copy.slot);
    return true;
  }
  for (;;) {
    // An entry read twice has two dead records and one live one in the heap. Dead ones are freed
    // and passed over, since their slot may belong to another entry by now; the live one names the
    // entry to drop.
    policy_record* r = (policy_record*)pop_ptr_heap(c->order.heap);
    if (!r) return false;
    if (r->alive) {
      // A live record is its entry's current one.
      if (r->slot < c->max_entries) drop_entry(c, r->slot);
      free_policy_record(r);
      return true;
    }
    free_policy_record(r);
  }
}

// Pops and frees every record of the heap.
void drain_records(ptr_heap* h) {
  while (policy_record* r = (policy_record*)pop_ptr_heap(h)) free_policy_record(r);
}

// A queue holding every slot number in order; null when no memory.
byte_fifo* new_free_slots(uint32_t max_entries) {
  byte_fifo* q = new_byte_fifo(max_entries);
  if (!q) return nullptr;
  for (uint32_t slot = 0; slot < max_entries; slot++) {
    if (enqueue_byte_fifo(q, &slot, sizeof slot) != 0) {
      free_byte_fifo(q);
      return nullptr;
    }
  }
  return q;
}

// Frees every entry held (and under policy 0 its record).
void free_entries(byte_cache* c) {
  for (uint32_t slot = 0; slot < c->max_entries; slot++) {
    cache_entry* e = c->entries[slot];
    if (!e) continue;
    // Under the other policies the record is still in the heap and drain_records frees it; freeing
    // it here as well would free it twice.
    if (c->policy == 0) free_policy_record(e->record);
    free_cache_entry(e);
    c->entries[slot] = nullptr;
  }
}

}  // namespace

// Passing null brings back the system time.
void set_clock_byte_cache(byte_cache_clock_fn clock) { cache_clock = clock; }

// ---- policy records and cells

uint32_t* new_priority_cell(uint32_t policy, uint32_t value) {
  uint32_t* cell = (uint32_t*)alloc_mem(sizeof(uint32_t));
  if (cell) *cell = known_policy(policy) ? value : 0;
  return cell;
}

int32_t get_priority(const uint32_t* cell, uint32_t policy) {
  // An unknown policy gives -1 without reading the cell.
  return known_policy(policy) ? (int32_t)*cell : -1;
}

int32_t set_priority(uint32_t* cell, uint32_t policy, uint32_t value) {
  if (known_policy(policy)) *cell = value;
  return 0;
}

void free_memory_block(void* p) { free_mem(p); }

int32_t compare_zero_ptr_heap(const void*, const void*) { return 0; }

policy_record* new_policy_record(uint32_t policy, uint32_t slot) {
  policy_record* r = (policy_record*)alloc_zeroed_mem(sizeof(policy_record));
  if (!r) return nullptr;
  // Policies 1 and 2 start at the current time, the others at 0. put_byte_cache stamps the time
  // for policy 0 afterwards.
  r->priority = new_priority_cell(policy, policy == 1 || policy == 2 ? now_seconds() : 0);
  if (!r->priority) {
    free_mem(r);
    return nullptr;
  }
  r->alive = 1;
  r->slot = slot;
  r->policy = policy;
  return r;
}

policy_record* copy_policy_record(const policy_record* r) {
  policy_record* copy = (policy_record*)alloc_zeroed_mem(sizeof(policy_record));
  if (!copy) return nullptr;
  // The copy needs a cell of its own, because free_policy_record frees the cell together with its
  // record.
  copy->priority = (uint32_t*)alloc_mem(sizeof(uint32_t));
  if (!copy->priority) {
    free_mem(copy);
    return nullptr;
  }
  *copy->priority = *r->priority;
  copy->alive = 1;
  copy->slot = r->slot;
  copy->policy = r->policy;
  return copy;
}

int32_t compare_policy_records(const void* a, const void* b) {
  const policy_record* ra = (const policy_record*)a;
  const policy_record* rb = (const policy_record*)b;
  // Records of an unknown policy rank as the largest value and so tie with one another. Comparing
  // instead of subtracting keeps the result right across the full unsigned range.
  uint32_t pa = known_policy(ra->policy) ? *ra->priority : 4294967295u;
  uint32_t pb = known_policy(rb->policy) ? *rb->priority : 4294967295u;
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// ---- entries

cache_entry* new_cache_entry(const void* key, uint32_t key_size, const void* value,
                             uint32_t value_size) {
  cache_entry* e = (cache_entry*)alloc_zeroed_mem(sizeof(cache_entry));
  if (!e) return nullptr;
  e->key = copy_bytes(key, key_size);
  e->value = copy_bytes(value, value_size);
  if (!e->key || !e->value) {
    // Works on a half-built entry because the record was zeroed, which leaves its other pointers
    // null.
    free_cache_entry(e);
    return nullptr;
  }
  e->key_size = key_size;
  e->value_size = value_size;
  return e;
}

void free_cache_entry(cache_entry* e) {
  if (!e) return;
  free_mem(e->key);
  free_mem(e->value);
  free_mem(e);
}

// ---- the cache

byte_cache* new_byte_cache(uint32_t max_entries, uint32_t max_bytes, uint32_t policy) {
  byte_cache* c = (byte_cache*)alloc_zeroed_mem(sizeof(byte_cache));
  if (!c) return nullptr;
  c->policy = policy;
  c->max_entries = max_entries;
  c->max_bytes = max_bytes;
  c->keys = new_hash_string(max_entries, 0);
  if (policy == 0) c->order.queue = new_byte_fifo(0xFFFFFFFFu);
  else c->order.heap = new_ptr_heap(compare_policy_records);
  c->entries = (cache_entry**)alloc_zeroed_mem((uint64_t)(max_entries ? max_entries : 1) *
                                               sizeof(cache_entry*));
  c->free_slots = new_free_slots(max_entries);
  // Testing order.queue for each policy relies on queue and heap sharing the same storage in
  // order.
  if (!c->keys || !c->order.queue || !c->entries || !c->free_slots) {
    free_byte_cache(c);
    return nullptr;
  }
  return c;
}

int32_t put_byte_cache(byte_cache* c, const void* key, uint32_t key_size, const void* value,
                       uint32_t value_size) {
  cache_entry* old = find_entry(c, key, key_size);
  uint32_t uses = 0;
  bool replaced = false;
  if (old && c->policy == 0) {
    // The entry keeps its place in the order; only the value changes.
    uint8_t* copy = copy_bytes(value, value_size);
    // The copy is made before the old value is freed, so a failure leaves the entry as it was.
    if (!copy) return 0;
    free_mem(old->value);
    old->value = copy;
    c->bytes_held = c->bytes_held - old->value_size + value_size;
    old->value_size = value_size;
    return 1;
  }
  if (old) {
    if (c->policy == 3) uses = *old->record->priority + 1;
    // The heap still holds this record, so it is marked dead for evict_one to discard. This has to
    // precede drop_entry, which frees old.
    old->record->alive = 0;
    drop_entry(c, old->record->slot);
    replaced = true;
  }

  bool evicted = false;
  // The replaced entry is already off the counts. With a limit of 100, 90 bytes held, 30 of them
  // in the old entry, and 35 new ones, the sum is 95 and nothing is evicted. The 64-bit sum cannot
  // wrap.
  if ((uint64_t)c->bytes_held + key_size + value_size > c->max_bytes ||
      c->entries_held >= c->max_entries) {
    if (!evict_one(c)) return 0;
    evicted = true;
  }

  uint32_t slot = 0, size = 0;
  // Taken after the eviction, because a full cache has no free slot until drop_entry returns one.
  if (dequeue_byte_fifo(c->free_slots, &slot, &size) != 0 || slot >= c->max_entries) return 0;
  cache_entry* e = new_cache_entry(key, key_size, value, value_size);
  policy_record* r = e ? new_policy_record(c->policy, slot) : nullptr;
  if (!r) {
    free_cache_entry(e);
    // The slot goes back to the queue, otherwise the cache would lose one place for good.
    enqueue_byte_fifo(c->free_slots, &slot, sizeof slot);
    return 0;
  }
  if (uses > 0) *r->priority = uses + 1;
  e->record = r;
  c->entries[slot] = e;
  set_bytes_hash_string(c->keys, key, key_size, slot);
  if (c->policy == 0) {
    *r->priority = now_seconds();
    // The queue takes the bytes of the record, while r itself stays with the entry and is freed
    // with it.
    enqueue_byte_fifo(c->order.queue, r, sizeof *r);
  } else {
    push_ptr_heap(c->order.heap, r, 0);
  }
  c->bytes_held += key_size + value_size;
  c->entries_held++;
  // A replacement that also evicted returns 1, not 2. The 0 of a plain insert is also what the
  // failure exits above return.
  return replaced ? 1 : evicted ? 2 : 0;
}

uint32_t get_byte_cache(d_string* out, const void* key, uint32_t key_size, byte_cache* c) {
  cache_entry* e = find_entry(c, key, key_size);
  if (!e) return 0;
  if (out) set_bytes_d_string(out, e->value, e->value_size);
  if (c->policy != 0) {
    // The new priority goes into a fresh record, since changing the cell of one already in the
    // heap would break the heap's order. If the copy fails, the value is still returned and the
    // order stays as it was.
    policy_record* fresh = copy_policy_record(e->record);
    if (fresh) {
      *fresh->priority = c->policy == 3 ? *e->record->priority + 1 : now_seconds();
      e->record->alive = 0;
      e->record = fresh;
      push_ptr_heap(c->order.heap, fresh, 0);
    }
  }
  // An empty value returns 0, the same as a miss.
  return e->value_size;
}

int32_t reset_policy_byte_cache(byte_cache* c) {
  if (c->policy == 0) return -1;
  // Built before anything is dropped, so a failure leaves the cache unchanged.
  byte_fifo* slots = new_free_slots(c->max_entries);
  if (!slots) return -1;
  free_entries(c);
  drain_records(c->order.heap);
  clear_hash_string(c->keys);
  free_byte_fifo(c->free_slots);
  c->free_slots = slots;
  c->entries_held = 0;
  c->bytes_held = 0;
  return 0;
}

void free_byte_cache(byte_cache* c) {
  if (!c) return;
  // Also runs for a cache that new_byte_cache could not finish, hence the test on entries here and
  // on the heap below.
  if (c->entries) free_entries(c);
  free_mem(c->entries);
  free_hash_string(c->keys);
  free_byte_fifo(c->free_slots);
  if (c->policy == 0) {
    free_byte_fifo(c->order.queue);
  } else if (c->order.heap) {
    drain_records(c->order.heap);
    free_ptr_heap(c->order.heap);
  }
  free_mem(c);
}
