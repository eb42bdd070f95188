// hash_lset and hash_lpair: open addressing behind a two-bit filter, with
// lists of touched cells and filter words for cheap clearing.
#include "containers/hash/hash_lset.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/pool/pool.h"
#include "base/pool/pool_kind.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t LIST_END = 100000001;
constexpr uint32_t PAIR_EMPTY = 0xFFFFFFFFu;  // -1
// Room a stored table may hold beyond what doubling growth leaves, whatever the
// stream holds: it covers the most any builder reserves (the Korean
// dictionary's 100000 sets and elements). A reader starts no larger and grows
// the table as the data arrives.
constexpr uint64_t READ_SIZE_FLOOR = 131072;

// C = M x 1.4 truncated, exactly; 0 when it does not fit in 32 bits.
inline uint32_t cells_for(uint32_t m) {
  uint64_t c = (uint64_t)m * 14 / 10;
  return c > UINT32_MAX ? 0 : (uint32_t)c;
}

inline bool bit_set(const uint32_t* filter, uint32_t k) { return (filter[k / 16] >> (k % 16)) & 1; }

// Sets filter bit k when clear, listing its word; returns nothing.
inline void mark_bit(uint32_t* filter, uint32_t k, uint32_t** words_end) {
  if (bit_set(filter, k)) return;
  filter[k / 16] |= 1u << (k % 16);
  *(*words_end)++ = k / 16;
  **words_end = LIST_END;
}

inline uint32_t list_length(const uint32_t* list) {
  uint32_t n = 0;
  while (list[n] != LIST_END) n++;
  return n;
}

inline bool same_set(const uint32_t* stored, const uint32_t* list, uint32_t n) {
  // Word by word: a shorter stored set ends (differs) before its end is passed.
  for (uint32_t i = 0; i < n; i++)
    if (stored[i] != list[i]) return false;
  return stored[n] == LIST_END;
}

// A table record with C cells filled with empty and filter_words zeroed words.
hash_lset_table* new_cells(uint32_t c, uint32_t empty, uint64_t filter_words) {
  hash_lset_table* table = (hash_lset_table*)alloc_zeroed_mem(sizeof(hash_lset_table));
  if (!table) return nullptr;
  table->size = c;
  table->cells = (uint32_t*)alloc_mem((uint64_t)c * 4);
  table->filter = (uint32_t*)alloc_zeroed_mem(filter_words * 4);
  if (!table->cells || !table->filter) {
    free_mem(table->cells);
    free_mem(table->filter);
    free_mem(table);
    return nullptr;
  }
  for (uint32_t i = 0; i < c; i++) table->cells[i] = empty;
  return table;
}

void free_cells(hash_lset_table* table) {
  if (!table) return;
  free_mem(table->cells);
  free_mem(table->filter);
  free_mem(table);
}

// An empty list of n cells.
uint32_t* new_list(uint64_t n) {
  uint32_t* list = (uint32_t*)alloc_mem(n * 4);
  if (list) list[0] = LIST_END;
  return list;
}

// The lists of touched cells and filter words, shared by the set and pair
// tables: both records name them alike.

// Gives t empty lists sized for m keys (null where no memory).
template <class Table>
void start_touched(Table* t, uint64_t m) {
  t->used_cells = t->used_cells_end = new_list(m + 1);
  t->used_words = t->used_words_end = new_list(2 * m + 1);
}

// Frees t's table and lists and puts the grown ones in their place, both lists empty.
template <class Table>
void adopt_touched(Table* t, hash_lset_table* table, uint32_t* cells_list, uint32_t* words_list) {
  free_cells(t->table);
  free_mem(t->used_cells);
  free_mem(t->used_words);
  t->table = table;
  t->used_cells = t->used_cells_end = cells_list;
  t->used_words = t->used_words_end = words_list;
}

// Frees t's table and lists; false for a rebuild over an image, which is
// freed here (one heap block starting with the record) or lives in the
// caller's region, and has nothing more to free.
template <class Table>
bool free_table_and_lists(Table* t) {
  if (t->owner == -1) {
    if (t->table && t->table->heap_block) free_mem(t);
    return false;
  }
  free_mem(t->used_cells);
  free_mem(t->used_words);
  free_cells(t->table);
  return true;
}

// Lists cell as filled since the last clear.
template <class Table>
inline void list_cell(Table* t, uint32_t cell) {
  *t->used_cells_end++ = cell;
  *t->used_cells_end = LIST_END;
}

// Empties every listed cell (to empty) and the filter bits of every listed
// word, then both lists.
template <class Table>
void forget_touched(Table* t, uint32_t empty) {
  for (uint32_t* p = t->used_cells; p < t->used_cells_end; p++) t->table->cells[*p] = empty;
  for (uint32_t* p = t->used_words; p < t->used_words_end; p++) t->table->filter[*p] &= 0xFFFF0000u;
  t->used_cells_end = t->used_cells;
  *t->used_cells = LIST_END;
  t->used_words_end = t->used_words;
  *t->used_words = LIST_END;
}

// The three hash positions of a value list.
struct set_hashes {
  uint32_t f1, f2, probe;
};

inline set_hashes hash_set(const uint32_t* list, uint32_t n, uint32_t c) {
  uint32_t h1 = 27, h2 = 53, h3 = 5;
  for (uint32_t i = 0; i < n; i++) {
    h1 = list[i] + 3 * h1;
    h2 = list[i] + 5 * h2;
    h3 = list[i] + 62342347u * h3;
  }
  return {h1 % c, h2 % c, h3 % c};
}

// Finds the list (n values) in t: its id, or ABSENT with *cell the empty cell
// where probing ended (only when both filter bits are set; else *cell is not set).
uint32_t probe_set(hash_lset* t, const uint32_t* list, uint32_t n, set_hashes h, uint32_t* cell, bool* filtered) {
  hash_lset_table* table = t->table;
  *filtered = bit_set(table->filter, h.f1) && bit_set(table->filter, h.f2);
  if (!*filtered) return ABSENT;
  uint32_t c = table->size;
  for (uint32_t i = h.probe;; i = (i + 1) % c) {
    uint32_t id = table->cells[i];
    if (id == ABSENT) {
      *cell = i;
      return ABSENT;
    }
    if (same_set(t->sets[id], list, n)) return id;
  }
}

// Takes a cell for a new key: sets the clear filter bits and finds the first
// empty cell from the probe start.
uint32_t take_cell(hash_lset_table* table, uint32_t f1, uint32_t f2, uint32_t probe, uint32_t empty,
                   uint32_t** words_end, uint32_t step_mod) {
  mark_bit(table->filter, f1, words_end);
  mark_bit(table->filter, f2, words_end);
  uint32_t i = probe;
  while (table->cells[i] != empty) i = (i + 1) % step_mod;
  return i;
}

// Places set id (already in the store) into table cells and filter.
void place_set(hash_lset* t, uint32_t id) {
  const uint32_t* list = t->sets[id];
  uint32_t n = list_length(list);
  set_hashes h = hash_set(list, n, t->table->size);
  uint32_t cell = take_cell(t->table, h.f1, h.f2, h.probe, ABSENT, &t->used_words_end, t->table->size);
  t->table->cells[cell] = id;
  list_cell(t, cell);
}

// Makes M m (at least the set count): new table, filter and lists, every set
// placed again in id order. The element store and the ids stay. False (nothing
// changed) when no memory.
bool resize_sets(hash_lset* t, uint64_t m) {
  uint32_t c = m > UINT32_MAX ? 0 : cells_for((uint32_t)m);
  if (!c) return false;
  hash_lset_table* table = new_cells(c, ABSENT, c / 8 + 1);
  uint32_t** sets = (uint32_t**)alloc_zeroed_mem(m * sizeof(void*));
  uint32_t* cells_list = new_list(m + 1);
  uint32_t* words_list = new_list(2 * m + 1);
  if (!table || !sets || !cells_list || !words_list) {
    free_cells(table);
    free_mem(sets);
    free_mem(cells_list);
    free_mem(words_list);
    return false;
  }
  memcpy(sets, t->sets, (uint64_t)(m < t->max_sets ? m : t->max_sets) * sizeof(void*));
  free_mem(t->sets);
  t->sets = sets;
  adopt_touched(t, table, cells_list, words_list);
  t->max_sets = (uint32_t)m;
  for (uint32_t id = 0; id < t->set_count; id++) place_set(t, id);
  return true;
}

// Doubles M.
bool double_sets(hash_lset* t) { return resize_sets(t, 2 * (uint64_t)t->max_sets); }

// Moves the element store into one of capacity cells (at least the cells used).
bool move_store(hash_lset* t, uint64_t capacity) {
  if (capacity > UINT32_MAX) return false;
  uint32_t* store = (uint32_t*)alloc_mem(capacity * 4);
  if (!store) return false;
  uint32_t* old = t->sets[0];
  memcpy(store, old, (uint64_t)t->elements_used * 4);
  for (uint32_t id = 0; id < t->set_count; id++) t->sets[id] = store + (t->sets[id] - old);
  t->sets[0] = store;
  free_mem(old);
  t->capacity = (uint32_t)capacity;
  return true;
}

// Copies n values and the end marker into the store, growing it when needed.
// Returns the copy, or null when no memory.
uint32_t* store_set(hash_lset* t, const uint32_t* list, uint32_t n) {
  uint64_t need = (uint64_t)n + t->elements_used;
  if (need >= t->capacity) {
    uint64_t capacity = 2 * (uint64_t)t->capacity;
    if (capacity < need + 1) capacity = need + 1;
    if (!move_store(t, capacity)) return nullptr;
  }
  uint32_t* copy = t->sets[0] + t->elements_used;
  memcpy(copy, list, (uint64_t)n * 4);
  copy[n] = LIST_END;
  return copy;
}

// Reads n values into *values (room cells, grown as the data arrives, in
// pieces, so a count the stream does not back allocates little) and the end
// marker after them. False on a short read or a value equal to the marker.
bool read_values(FILE* f, uint32_t n, uint32_t** values, uint32_t* room) {
  constexpr uint32_t PIECE = 65536;
  uint32_t have = 0;
  for (;;) {
    uint32_t piece = n - have < PIECE ? n - have : PIECE;
    if ((uint64_t)have + piece + 1 > *room) {
      uint64_t grown = 2 * (uint64_t)*room;
      if (grown < (uint64_t)have + piece + 1) grown = (uint64_t)have + piece + 1;
      if (grown > (uint64_t)n + 1) grown = (uint64_t)n + 1;
      uint32_t* bigger = (uint32_t*)realloc_mem(*values, grown * 4);
      if (!bigger) return false;
      *values = bigger;
      *room = (uint32_t)grown;
    }
    if (piece && read_uint32_block_stream(f, *values + have, piece) != piece) return false;
    for (uint32_t k = have; k < have + piece; k++)
      if ((*values)[k] == LIST_END) return false;
    have += piece;
    if (have == n) break;
  }
  (*values)[n] = LIST_END;
  return true;
}

}  // namespace

uint32_t hash_filter1_hash_lset(const uint32_t* list, uint32_t c) {
  uint32_t h = 27;
  for (; *list != LIST_END; list++) h = *list + 3 * h;
  return h % c;
}

uint32_t hash_filter2_hash_lset(const uint32_t* list, uint32_t c) {
  uint32_t h = 53;
  for (; *list != LIST_END; list++) h = *list + 5 * h;
  return h % c;
}

uint32_t hash_probe_hash_lset(const uint32_t* list, uint32_t c) {
  uint32_t h = 5;
  for (; *list != LIST_END; list++) h = *list + 62342347u * h;
  return h % c;
}

// ---- hash_lset

hash_lset* new_hash_lset(uint32_t max_sets, uint32_t capacity) {
  if (!max_sets || !capacity) return nullptr;
  uint32_t c = cells_for(max_sets);
  if (!c) return nullptr;
  hash_lset* t = (hash_lset*)alloc_zeroed_mem(sizeof(hash_lset));
  if (!t) return nullptr;
  t->max_sets = max_sets;
  t->capacity = capacity;
  t->sets = (uint32_t**)alloc_zeroed_mem((uint64_t)max_sets * sizeof(void*));
  uint32_t* store = (uint32_t*)alloc_mem((uint64_t)capacity * 4);
  t->table = new_cells(c, ABSENT, c / 8 + 1);
  start_touched(t, (uint64_t)max_sets);
  if (t->sets) t->sets[0] = store;
  if (!t->sets || !store || !t->table || !t->used_cells || !t->used_words) {
    if (!t->sets) free_mem(store);
    free_hash_lset(t);
    return nullptr;
  }
  return t;
}

uint32_t find_set_hash_lset(hash_lset* t, const uint32_t* list) {
  uint32_t n = list_length(list);
  uint32_t cell;
  bool filtered;
  return probe_set(t, list, n, hash_set(list, n, t->table->size), &cell, &filtered);
}

uint32_t add_set_hash_lset(hash_lset* t, const uint32_t* list) {
  uint32_t n = list_length(list);
  set_hashes h = hash_set(list, n, t->table->size);
  uint32_t cell = 0;
  bool filtered;
  uint32_t id = probe_set(t, list, n, h, &cell, &filtered);
  if (id == ABSENT) {
    // A table whose last doubling failed is full: no id beyond the set pointers.
    // When it doubles now, the probe is made again in the new table.
    if (t->set_count >= t->max_sets) return double_sets(t) ? add_set_hash_lset(t, list) : ABSENT;
    if (!filtered)
      cell = take_cell(t->table, h.f1, h.f2, h.probe, ABSENT, &t->used_words_end, t->table->size);
    uint32_t* copy = store_set(t, list, n);
    if (!copy) return ABSENT;
    id = t->set_count;
    list_cell(t, cell);
    t->table->cells[cell] = id;
    t->sets[id] = copy;
    t->elements_used += n + 1;
    t->set_count++;
  }
  if (t->set_count >= t->max_sets - 1) double_sets(t);
  return id;
}

uint32_t* get_set_hash_lset(int_array* a, hash_lset* t, uint32_t id) {
  if (id >= t->set_count) return nullptr;
  if (copy_list_int_array(a, (const int32_t*)t->sets[id]) == ABSENT) return nullptr;
  return (uint32_t*)a->items;
}

uint32_t* get_set_pointer_hash_lset(hash_lset* t, uint32_t id) { return t->sets[id]; }

void clear_hash_lset(hash_lset* t) {
  if (t->owner == -1) return;  // rebuilt over an image: read-only
  forget_touched(t, ABSENT);
  t->set_count = 0;
  t->elements_used = 0;
}

void free_hash_lset(hash_lset* t) {
  if (!t || !free_table_and_lists(t)) return;
  if (t->sets) free_mem(t->sets[0]);
  free_mem(t->sets);
  free_mem(t);
}

void release_hash_lset(hash_lset* t, int32_t owner) {
  if (!t) return;
  if (t->refcount < 2)
    free_hash_lset(t);
  else if (t->owner == 0)
    t->refcount--;
}

namespace {

// The most set or element room a stored table keeps for `used` sets or
// elements: what doubling growth leaves, or the floor.
uint64_t room_bound(uint64_t used) {
  uint64_t grown = 2 * used + 2;
  return grown > READ_SIZE_FLOOR ? grown : READ_SIZE_FLOOR;
}

// Whether M sets of room hold `sets` sets as a live table does: with a free
// cell for a probe to end on, or exactly full after a doubling that failed.
bool holds_sets(uint64_t m, uint64_t sets) {
  return m > sets || (m == sets && m <= UINT32_MAX && cells_for((uint32_t)m) > m);
}

}  // namespace

void write_hash_lset(FILE* f, hash_lset* t) {
  write_header_stream(f, 106, HASH_LSET_TYPE);
  // Room past what a reader keeps is stored as the most it keeps, so that
  // what is written reads back and writes again to the same bytes.
  uint64_t m = room_bound(t->set_count), e = room_bound(t->elements_used);
  write_uint32_stream(f, t->max_sets < m ? t->max_sets : (uint32_t)m);
  write_uint32_stream(f, t->capacity < e ? t->capacity : (uint32_t)e);
  write_uint32_stream(f, t->set_count);
  for (uint32_t id = 0; id < t->set_count; id++) {
    uint32_t n = list_length(t->sets[id]);
    write_uint32_stream(f, n);
    write_uint32_block_stream(f, t->sets[id], n);
  }
}

hash_lset* read_hash_lset(FILE* f) {
  uint32_t object = read_uint32_stream(f);
  uint32_t type = read_uint32_stream(f);
  hash_lset* t = nullptr;
  uint32_t* values = nullptr;
  bool whole = object == 106 && type == HASH_LSET_TYPE;  // false: a corrupt form
  bool memory = true;                                     // false: no memory
  if (whole) {
    uint32_t m = read_uint32_stream(f);
    uint32_t e = read_uint32_stream(f);
    uint32_t sets = read_uint32_stream(f);
    // M is kept as stored, so it must be room a table of these sets can have.
    whole = !feof(f) && !ferror(f) && stream_may_hold(f, (uint64_t)sets * 4) &&
            (m == 0 || e == 0 || (holds_sets(m, sets) && m <= room_bound(sets)));
    if (whole) {
      // M and E are room the stream cannot vouch for (a pipe holds what it
      // says it holds only as it arrives): the set pointers and the store
      // start at most this large and grow as the sets really arrive; the
      // room as stored is taken once they have.
      t = new_hash_lset(m < READ_SIZE_FLOOR ? m : (uint32_t)READ_SIZE_FLOOR,
                        e < READ_SIZE_FLOOR ? e : (uint32_t)READ_SIZE_FLOOR);
      if (!t) return nullptr;  // M or E is 0 (no table, no sets to read), or no memory
    }
    uint32_t room = 0;
    for (uint32_t i = 0; whole && memory && i < sets; i++) {
      uint32_t n = read_uint32_stream(f);
      whole = !feof(f) && !ferror(f) && n < UINT32_MAX && stream_may_hold(f, (uint64_t)n * 4) &&
              read_values(f, n, &values, &room);
      uint32_t id = whole ? add_set_hash_lset(t, values) : ABSENT;
      memory = !whole || id != ABSENT;
      // Ids are the file order: a set stored twice has no id of its own.
      whole = whole && (id == i || id == ABSENT);
    }
    free_mem(values);
    if (whole && memory) {
      whole = e >= t->elements_used && e <= room_bound(t->elements_used);
      // Room as stored; the last add may have doubled M.
      if (whole && t->max_sets != m) memory = resize_sets(t, m);
      if (whole && memory && t->capacity != e) memory = move_store(t, e);
    }
    if (whole && memory) return t;
  }
  free_hash_lset(t);
  if (!whole) report_error_text(ERR_ERROR, "The file is of incorrect type.");
  return nullptr;
}

// ---- hash_lpair

namespace {

struct pair_hashes {
  uint32_t f1, f2, probe;
};

inline pair_hashes hash_pair(uint32_t a, uint32_t b, uint32_t c) {
  return {(433u * b + 3u * a) % c, (20011u * a + 5713u * b) % c, (67u * a + 1289u * b) % c};
}

uint32_t probe_pair(hash_lpair* t, uint32_t a, uint32_t b, pair_hashes h, uint32_t* cell, bool* filtered) {
  hash_lset_table* table = t->table;
  *filtered = bit_set(table->filter, h.f1) && bit_set(table->filter, h.f2);
  if (!*filtered) return ABSENT;
  uint32_t step = table->size - 1;
  for (uint32_t i = h.probe;; i = (i + 1) % step) {
    uint32_t id = table->cells[i];
    if (id == PAIR_EMPTY) {
      *cell = i;
      return ABSENT;
    }
    if (t->first[id] == a && t->second[id] == b) return id;
  }
}

bool double_pairs(hash_lpair* t) {
  uint64_t m = 2 * (uint64_t)t->max_pairs;
  uint32_t c = m > UINT32_MAX ? 0 : cells_for((uint32_t)m);
  if (!c) return false;
  hash_lset_table* table = new_cells(c, PAIR_EMPTY, c / 16 + 1);
  uint32_t* first = (uint32_t*)alloc_zeroed_mem(m * 4);
  uint32_t* second = (uint32_t*)alloc_zeroed_mem(m * 4);
  uint32_t* cells_list = new_list(m + 1);
  uint32_t* words_list = new_list(2 * m + 1);
  if (!table || !first || !second || !cells_list || !words_list) {
    free_cells(table);
    free_mem(first);
    free_mem(second);
    free_mem(cells_list);
    free_mem(words_list);
    return false;
  }
  memcpy(first, t->first, (uint64_t)t->pair_count * 4);
  memcpy(second, t->second, (uint64_t)t->pair_count * 4);
  free_mem(t->first);
  free_mem(t->second);
  t->first = first;
  t->second = second;
  adopt_touched(t, table, cells_list, words_list);
  t->max_pairs = (uint32_t)m;
  for (uint32_t id = 0; id < t->pair_count; id++) {
    pair_hashes h = hash_pair(first[id], second[id], c);
    uint32_t cell = take_cell(table, h.f1, h.f2, h.probe, PAIR_EMPTY, &t->used_words_end, c - 1);
    table->cells[cell] = id;
    list_cell(t, cell);
  }
  return true;
}

}  // namespace

hash_lpair* new_hash_lpair(uint32_t max_pairs) {
  if (max_pairs < 2) max_pairs = 2;  // probing steps modulo C - 1
  uint32_t c = cells_for(max_pairs);
  if (!c) return nullptr;
  hash_lpair* t = (hash_lpair*)alloc_zeroed_mem(sizeof(hash_lpair));
  if (!t) return nullptr;
  t->max_pairs = max_pairs;
  t->first = (uint32_t*)alloc_zeroed_mem((uint64_t)max_pairs * 4);
  t->second = (uint32_t*)alloc_zeroed_mem((uint64_t)max_pairs * 4);
  t->table = new_cells(c, PAIR_EMPTY, c / 16 + 1);
  start_touched(t, (uint64_t)max_pairs);
  if (!t->first || !t->second || !t->table || !t->used_cells || !t->used_words) {
    free_hash_lpair(t);
    return nullptr;
  }
  return t;
}

uint32_t find_pair_hash_lpair(hash_lpair* t, uint32_t a, uint32_t b) {
  uint32_t cell;
  bool filtered;
  return probe_pair(t, a, b, hash_pair(a, b, t->table->size), &cell, &filtered);
}

uint32_t add_pair_hash_lpair(hash_lpair* t, uint32_t a, uint32_t b) {
  pair_hashes h = hash_pair(a, b, t->table->size);
  uint32_t cell = 0;
  bool filtered;
  uint32_t id = probe_pair(t, a, b, h, &cell, &filtered);
  if (id == ABSENT) {
    // The last doubling failed: the pair arrays hold no more. When it doubles
    // now, the probe is made again in the new table.
    if (t->pair_count >= t->max_pairs - 1) return double_pairs(t) ? add_pair_hash_lpair(t, a, b) : ABSENT;
    if (!filtered)
      cell = take_cell(t->table, h.f1, h.f2, h.probe, PAIR_EMPTY, &t->used_words_end, t->table->size - 1);
    id = t->pair_count;
    list_cell(t, cell);
    t->table->cells[cell] = id;
    t->first[id] = a;
    t->second[id] = b;
    t->pair_count++;
  }
  if (t->pair_count >= t->max_pairs - 1) double_pairs(t);
  return id;
}

void get_pair_hash_lpair(uint32_t* a, uint32_t* b, uint32_t id, hash_lpair* t) {
  *a = t->first[id];
  *b = t->second[id];
}

void clear_hash_lpair(hash_lpair* t) {
  if (t->owner == -1) return;  // rebuilt over an image: read-only
  forget_touched(t, PAIR_EMPTY);
  memset(t->first, 0, (uint64_t)t->pair_count * 4);
  memset(t->second, 0, (uint64_t)t->pair_count * 4);
  t->pair_count = 0;
}

void free_hash_lpair(hash_lpair* t) {
  if (!t || !free_table_and_lists(t)) return;
  free_mem(t->first);
  free_mem(t->second);
  free_mem(t);
}

void release_hash_lpair(hash_lpair* t, int32_t owner) {
  if (!t) return;
  if (t->refcount < 2)
    free_hash_lpair(t);
  else if (owner == t->owner)
    t->refcount--;
}

// ---- pools

hash_lset* take_hash_lset_pool(object_pool* pool) {
  uint32_t i = take_free_index_pool(pool);
  if (i != ABSENT) {
    hash_lset* t = (hash_lset*)get_ptr_array(pool->items, i);
    clear_hash_lset(t);
    return t;
  }
  hash_lset* t = new_hash_lset(100, 100);
  if (!t) return nullptr;
  if (!append_taken_pool(pool, t)) {
    free_hash_lset(t);
    return nullptr;
  }
  return t;
}

void release_pool_hash_lset(object_pool* pool, int32_t owner) {
  if (pool) free_objects_pool<hash_lset>(pool, owner, free_hash_lset);
}

hash_lpair* take_hash_lpair_pool(object_pool* pool) {
  return take_or_make_pool<hash_lpair>(pool, [] { return new_hash_lpair(100); }, free_hash_lpair);
}

void release_pool_hash_lpair(object_pool* pool, int32_t owner) {
  if (pool) free_objects_pool<hash_lpair>(pool, owner, free_hash_lpair);
}
