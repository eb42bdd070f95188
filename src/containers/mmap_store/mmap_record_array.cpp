#include "containers/mmap_store/mmap_record_array.h"

#include <stdio.h>

#include <algorithm>

#include "containers/mmap_store/store_file.h"
#include "memory/mem/mem.h"
#include "base/array/u64_array.h"

namespace {

constexpr store_blocks LAYOUT = {8, 16, 0, MMAP_RECORD_HEADER_BYTES, 1};
constexpr uint64_t NEW_DATA_BYTES = MMAP_RECORD_HEADER_BYTES + 1;
// How far past twice the slot count a new record may lie.
constexpr uint64_t MAX_SLOT_JUMP = (uint64_t)1 << 20;

// S, or 0 without a data mapping.
inline uint64_t slots_of(const mmap_record_array* r) { return r->data_base ? load_word(r->data_base, 0) : 0; }

// Opens "<prefix><suffix>" and maps it; an empty file is first given
// empty_bytes bytes. 1, or 0 with nothing left open.
int32_t open_one(const char* prefix, const char* suffix, int32_t truncate, uint64_t empty_bytes, int32_t* fd,
                 uint8_t** base, uint64_t* size, int32_t* was_empty) {
  char path[4096];
  int w = snprintf(path, sizeof path, "%s%s", prefix, suffix);
  if (w < 0 || (size_t)w >= sizeof path) return 0;
  uint64_t bytes = 0;
  *fd = open_store_file(path, truncate, &bytes);
  if (*fd < 0) return 0;
  *was_empty = bytes == 0;
  if (bytes == 0) {
    resize_store_file(*fd, base, size, empty_bytes);
  } else {
    *base = map_store_file(*fd, bytes);
    *size = *base ? bytes : 0;
  }
  if (!*base) {
    close_store_file(*fd, nullptr, 0);
    *fd = -1;
    return 0;
  }
  return 1;
}

// Block of record i: its offset with the length in *n, or 0 when absent or
// when the cell does not name a block inside the data file.
uint64_t block_of(const mmap_record_array* r, uint64_t i, uint64_t* n) {
  *n = 0;
  if (!r->data_base || !r->offsets_base || i >= slots_of(r) || 8 * i + 8 > r->offsets_size) return 0;
  uint64_t b = load_word(r->offsets_base, 8 * i);
  if (!b || !block_inside_store(&LAYOUT, r->data_base, r->data_size, b, 8)) return 0;
  uint64_t len = load_word(r->data_base, b);
  // The length must fit in the file before it is sized (a huge one would wrap).
  if (len > r->data_size - b - 8) return 0;
  uint32_t k = class_for_store(len + 8);
  if (len == 0 || k > 47 || !block_inside_store(&LAYOUT, r->data_base, r->data_size, b, (uint64_t)1 << k)) {
    return 0;
  }
  *n = len;
  return b;
}

}  // namespace

void init_mmap_record_array(mmap_record_array* r) {
  memset(r, 0, sizeof *r);
  r->data_fd = -1;
  r->offsets_fd = -1;
}

mmap_record_array* new_mmap_record_array(void) {
  mmap_record_array* r = (mmap_record_array*)alloc_mem(sizeof(mmap_record_array));
  if (r) init_mmap_record_array(r);
  return r;
}

int32_t open_mmap_record_array(mmap_record_array* r, const char* prefix, int32_t truncate) {
  if (!r || !prefix || r->data_base || r->offsets_base || r->data_fd >= 0 || r->offsets_fd >= 0) return -1;
  int32_t data_new = 0, offsets_new = 0;
  if (!open_one(prefix, ".data", truncate, NEW_DATA_BYTES, &r->data_fd, &r->data_base, &r->data_size, &data_new)) {
    return -1;
  }
  if (!open_one(prefix, ".offsets", truncate, 8, &r->offsets_fd, &r->offsets_base, &r->offsets_size,
                &offsets_new)) {
    close_mmap_record_array(r);
    return -1;
  }
  if (data_new) {
    memset(r->data_base, 0, NEW_DATA_BYTES);
    store_word(r->data_base, 0, 1);
    store_word(r->data_base, 8, MMAP_RECORD_HEADER_BYTES);
  }
  if (offsets_new) store_word(r->offsets_base, 0, 0);
  // Existing files must hold together before anything is read through them.
  uint64_t slots = r->data_size >= MMAP_RECORD_HEADER_BYTES ? load_word(r->data_base, 0) : 0;
  uint64_t end = r->data_size >= MMAP_RECORD_HEADER_BYTES ? load_word(r->data_base, 8) : 0;
  if (slots == 0 || slots > r->offsets_size / 8 || end < MMAP_RECORD_HEADER_BYTES || end > r->data_size) {
    close_mmap_record_array(r);
    return -1;
  }
  return 0;
}

void set_mmap_record_array(mmap_record_array* r, uint64_t i, const void* bytes, uint64_t n) {
  if (!r || !bytes || n == 0 || !r->data_base || !r->offsets_base) return;
  uint32_t k = class_for_store(n + 8);
  if (k > 47 || i >= ((uint64_t)1 << 56)) return;
  uint64_t slots = slots_of(r);
  // Records are numbered densely: the offsets file at most doubles (past a floor)
  // at a time, so a stray index cannot make it terabytes long.
  if (i >= slots && i > 2 * slots + MAX_SLOT_JUMP) return;
  if (i >= slots) {
    // Never shrinks the file; cells that come into use start empty.
    if (16 * i > r->offsets_size && !resize_store_file(r->offsets_fd, &r->offsets_base, &r->offsets_size, 16 * i)) {
      return;
    }
    memset(r->offsets_base + 8 * slots, 0, 8 * (2 * i - slots));
    store_word(r->data_base, 0, 2 * i);
  }
  uint64_t old_n = 0;
  uint64_t old = block_of(r, i, &old_n);
  uint64_t b = old && class_for_store(old_n + 8) == k ? old : 0;
  if (!b) {
    // The new block first: when the file cannot grow, the old record stays.
    b = alloc_store_block(&LAYOUT, r->data_fd, &r->data_base, &r->data_size, k);
    if (!b) return;
  }
  store_word(r->data_base, b, n);
  memcpy(r->data_base + b + 8, bytes, n);
  store_word(r->offsets_base, 8 * i, b);
  if (old && old != b) free_store_block(&LAYOUT, r->data_base, old, class_for_store(old_n + 8));
}

const uint8_t* get_mmap_record_array(mmap_record_array* r, uint64_t i, uint64_t* n) {
  uint64_t len = 0;
  uint64_t b = r ? block_of(r, i, &len) : 0;
  if (n) *n = len;
  return b ? r->data_base + b + 8 : nullptr;
}

void remove_mmap_record_array(mmap_record_array* r, uint64_t i) {
  uint64_t len = 0;
  uint64_t b = r ? block_of(r, i, &len) : 0;
  if (!b) return;
  free_store_block(&LAYOUT, r->data_base, b, class_for_store(len + 8));
  store_word(r->offsets_base, 8 * i, 0);
}

void clear_mmap_record_array(mmap_record_array* r) {
  if (!r || !r->data_base || !r->offsets_base) return;
  store_word(r->data_base, 8, MMAP_RECORD_HEADER_BYTES);
  memset(r->data_base + 16, 0, 8 * 64);
  memset(r->offsets_base, 0, r->offsets_size);
}

namespace {

struct span {
  uint64_t start, end;
};

// Appends [start, end) to the n spans of list; false when no memory.
bool add_span(u64_array* list, uint64_t* n, uint64_t start, uint64_t end) {
  if (!set_u64_array(list, 2 * *n + 1, end)) return false;
  list->items[2 * *n] = start;
  ++*n;
  return true;
}

}  // namespace

int32_t check_mmap_record_array(mmap_record_array* r) {
  if (!r || !r->data_base || !r->offsets_base) return 0;
  u64_array* list = new_u64_array(64);
  if (!list) return -1;
  uint64_t n = 0;
  bool ok = true, memory = true;
  const uint64_t slots = slots_of(r);
  for (uint64_t i = 0; ok && i < slots; i++) {
    uint64_t len = 0;
    uint64_t b = block_of(r, i, &len);
    if (b) ok = memory = add_span(list, &n, b, b + ((uint64_t)1 << class_for_store(len + 8)));
  }
  // Every block is at least 8 bytes: a list longer than the file can hold loops.
  const uint64_t most = r->data_size / 8 + 1;
  // Classes past 2^47 bytes never fit a file, so their lists are not walked.
  for (uint32_t k = 0; ok && k < 48; k++) {
    const uint64_t bytes = (uint64_t)1 << k;
    uint64_t b = load_word(r->data_base, LAYOUT.free_at + 8 * (uint64_t)k);
    for (uint64_t steps = 0; ok && b; steps++) {
      if (!block_inside_store(&LAYOUT, r->data_base, r->data_size, b, bytes) || LAYOUT.link_at + 8 > bytes) break;
      ok = steps < most && (memory = add_span(list, &n, b, b + bytes));
      b = load_word(r->data_base, b + LAYOUT.link_at);
    }
  }
  if (ok) {
    span* spans = (span*)list->items;
    std::sort(spans, spans + n, [](const span& a, const span& b) { return a.start < b.start; });
    for (uint64_t i = 1; ok && i < n; i++) ok = spans[i - 1].end <= spans[i].start;
  }
  free_u64_array(list);
  return ok ? 1 : memory ? 0 : -1;
}

void close_mmap_record_array(mmap_record_array* r) {
  if (!r) return;
  close_store_file(r->data_fd, r->data_base, r->data_size);
  close_store_file(r->offsets_fd, r->offsets_base, r->offsets_size);
  init_mmap_record_array(r);
}
