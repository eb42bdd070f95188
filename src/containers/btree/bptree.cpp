#include "containers/btree/bptree.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "containers/mmap_store/store_file.h"
#include "containers/stack/stack.h"
#include "memory/mem/mem.h"
#include "base/array/u64_array.h"
#include "base/error/error.h"

namespace {

// Header words.
constexpr uint64_t H_PAGES = 0, H_ROOT = 1, H_FREE = 2, H_KEYS = 3, H_NEXT_ID = 4;
// Page words.
constexpr uint64_t W_KIND = 0, W_COUNT = 1, W_KEYS = 2, W_PREV = 256, W_IDS = 257, W_CHILDREN = 257, W_NEXT = 511;
constexpr uint64_t LEAF = 1, INTERNAL = 0;
constexpr uint64_t PAGE_WORDS = BPTREE_PAGE_BYTES / 8;
constexpr uint32_t HALF = 127;  // a non-root page keeps at least this many keys
constexpr uint32_t MAX_DEPTH = 64;

inline uint64_t* header(bptree* t) { return (uint64_t*)t->keys; }
inline uint64_t* page(bptree* t, uint64_t n) {
  return (uint64_t*)(t->keys + BPTREE_HEADER_BYTES + (n - 1) * BPTREE_PAGE_BYTES);
}

// 1 when page n lies in the file and its kind and key count make sense.
int32_t page_sound(bptree* t, uint64_t n) {
  if (!t->keys || n == 0 || n > t->capacity) return 0;
  const uint64_t* p = page(t, n);
  return (p[W_KIND] == LEAF || p[W_KIND] == INTERNAL) && p[W_COUNT] <= BPTREE_MAX_KEYS;
}

void report_not_a_tree() { report_error_text(ERR_ERROR, "it's not a b plus tree"); }

inline int32_t cmp_keys(bptree* t, uint64_t a, uint64_t b) { return t->compare_keys(a, b, t->compare_keys_user); }

// First position in keys[0..n) whose key is not below key.
uint64_t lower_bound(bptree* t, const uint64_t* keys, uint64_t n, uint64_t key) {
  uint64_t lo = 0, hi = n;
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    if (cmp_keys(t, keys[mid], key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

inline uint64_t stack_at(const u64_stack* s, uint64_t i) { return s->items->items[i]; }

// Descends from the root to key's leaf, pushing each page (the leaf last) and,
// for each internal page, the child index taken. A separator equal to the key
// met on the way is given in *sep_page, *sep_pos. The leaf, or 0 when a page
// on the way does not hold together.
uint64_t descend(bptree* t, uint64_t key, bptree_work* w, uint64_t* sep_page, uint64_t* sep_pos) {
  clear_u64_stack(w->pages);
  clear_u64_stack(w->indexes);
  if (sep_page) *sep_page = 0;
  uint64_t n = header(t)[H_ROOT];
  for (uint32_t depth = 0; depth < MAX_DEPTH; depth++) {
    if (!page_sound(t, n)) return 0;
    uint64_t* p = page(t, n);
    push_u64_stack(w->pages, n);
    if (p[W_KIND] == LEAF) return n;
    uint64_t k = p[W_COUNT];
    uint64_t i = lower_bound(t, p + W_KEYS, k, key);
    if (i < k && cmp_keys(t, p[W_KEYS + i], key) == 0) {
      if (sep_page) {
        *sep_page = n;
        *sep_pos = i;
      }
      i++;
    }
    push_u64_stack(w->indexes, i);
    n = p[W_CHILDREN + i];
  }
  return 0;
}

// A page of the given kind with no keys: the head of the free list, else page
// P + 1 (the file doubles when full). 0 when the file cannot grow.
uint64_t alloc_page(bptree* t, uint64_t kind) {
  uint64_t* h = header(t);
  uint64_t n = h[H_FREE];
  if (n && n <= t->capacity) {
    h[H_FREE] = page(t, n)[W_KIND];
    if (h[H_FREE] > t->capacity) h[H_FREE] = 0;  // a damaged list is dropped
  } else {
    h[H_FREE] = 0;
    n = h[H_PAGES] + 1;
    if (n > t->capacity) {
      uint64_t size = BPTREE_HEADER_BYTES + 2 * t->capacity * BPTREE_PAGE_BYTES;
      if (!resize_store_file(t->keys_fd, &t->keys, &t->keys_size, size)) return 0;
      t->capacity = (t->keys_size - BPTREE_HEADER_BYTES) / BPTREE_PAGE_BYTES;
      h = header(t);
      if (n > t->capacity) return 0;
    }
  }
  memset(page(t, n), 0, BPTREE_PAGE_BYTES);
  page(t, n)[W_KIND] = kind;
  h[H_PAGES]++;
  return n;
}

// Puts page n at the head of the free-page list.
void free_page(bptree* t, uint64_t n) {
  uint64_t* h = header(t);
  uint64_t* p = page(t, n);
  p[W_KIND] = h[H_FREE];
  p[W_COUNT] = 0;
  p[W_PREV] = 0;
  p[W_NEXT] = 0;
  h[H_FREE] = n;
  if (h[H_PAGES]) h[H_PAGES]--;
}

// Inserts separator sep with right child right into the page at path level
// level, splitting full pages up to the root. 0 when a page cannot be had.
int32_t split_bptree(bptree* t, bptree_work* w, int64_t level, uint64_t sep, uint64_t right) {
  for (;;) {
    if (level < 0) {  // the root split: a new root over the two halves
      uint64_t old_root = stack_at(w->pages, 0);
      uint64_t r = alloc_page(t, INTERNAL);
      if (!r) return 0;
      uint64_t* p = page(t, r);
      p[W_COUNT] = 1;
      p[W_KEYS] = sep;
      p[W_CHILDREN] = old_root;
      p[W_CHILDREN + 1] = right;
      header(t)[H_ROOT] = r;
      return 1;
    }
    uint64_t n = stack_at(w->pages, (uint64_t)level);
    uint64_t idx = stack_at(w->indexes, (uint64_t)level);
    uint64_t* p = page(t, n);
    uint64_t k = p[W_COUNT];
    if (k < BPTREE_MAX_KEYS) {
      memmove(p + W_KEYS + idx + 1, p + W_KEYS + idx, 8 * (k - idx));
      memmove(p + W_CHILDREN + idx + 2, p + W_CHILDREN + idx + 1, 8 * (k - idx));
      p[W_KEYS + idx] = sep;
      p[W_CHILDREN + idx + 1] = right;
      p[W_COUNT] = k + 1;
      return 1;
    }
    // 255 keys and 256 children: 127 keys stay, the 128th moves up, 127 go right.
    uint64_t keys[BPTREE_MAX_KEYS + 1], children[BPTREE_MAX_KEYS + 2];
    memcpy(keys, p + W_KEYS, 8 * idx);
    keys[idx] = sep;
    memcpy(keys + idx + 1, p + W_KEYS + idx, 8 * (k - idx));
    memcpy(children, p + W_CHILDREN, 8 * (idx + 1));
    children[idx + 1] = right;
    memcpy(children + idx + 2, p + W_CHILDREN + idx + 1, 8 * (k - idx));
    uint64_t r = alloc_page(t, INTERNAL);
    if (!r) return 0;
    p = page(t, n);
    uint64_t* q = page(t, r);
    memset(p + W_KEYS, 0, 8 * (PAGE_WORDS - W_KEYS));
    memcpy(p + W_KEYS, keys, 8 * HALF);
    memcpy(p + W_CHILDREN, children, 8 * (HALF + 1));
    p[W_COUNT] = HALF;
    memcpy(q + W_KEYS, keys + HALF + 1, 8 * (BPTREE_MAX_KEYS - HALF));
    memcpy(q + W_CHILDREN, children + HALF + 1, 8 * (BPTREE_MAX_KEYS - HALF + 1));
    q[W_COUNT] = BPTREE_MAX_KEYS - HALF;
    sep = keys[HALF];
    right = r;
    level--;
  }
}

// Splits the full leaf n around the new key at pos: 127 keys stay, 128 go to a
// new leaf linked after it. The new key's value-list id, or all ones.
uint64_t split_leaf(bptree* t, bptree_work* w, uint64_t n, uint64_t pos, uint64_t key) {
  uint64_t keys[BPTREE_MAX_KEYS + 1], ids[BPTREE_MAX_KEYS + 1];
  uint64_t* p = page(t, n);
  uint64_t k = p[W_COUNT];
  uint64_t id = header(t)[H_NEXT_ID];
  memcpy(keys, p + W_KEYS, 8 * pos);
  keys[pos] = key;
  memcpy(keys + pos + 1, p + W_KEYS + pos, 8 * (k - pos));
  memcpy(ids, p + W_IDS, 8 * pos);
  ids[pos] = id;
  memcpy(ids + pos + 1, p + W_IDS + pos, 8 * (k - pos));
  uint64_t r = alloc_page(t, LEAF);
  if (!r) return BPTREE_EMPTY;
  p = page(t, n);
  uint64_t* q = page(t, r);
  uint64_t moved = BPTREE_MAX_KEYS + 1 - HALF;
  memset(p + W_KEYS + HALF, 0, 8 * (BPTREE_MAX_KEYS - HALF));
  memset(p + W_IDS + HALF, 0, 8 * (BPTREE_MAX_KEYS - HALF));
  memcpy(p + W_KEYS, keys, 8 * HALF);
  memcpy(p + W_IDS, ids, 8 * HALF);
  p[W_COUNT] = HALF;
  memcpy(q + W_KEYS, keys + HALF, 8 * moved);
  memcpy(q + W_IDS, ids + HALF, 8 * moved);
  q[W_COUNT] = moved;
  q[W_PREV] = n;
  q[W_NEXT] = p[W_NEXT];
  if (page_sound(t, p[W_NEXT])) page(t, p[W_NEXT])[W_PREV] = r;
  p[W_NEXT] = r;
  uint64_t* h = header(t);
  h[H_NEXT_ID] = id + 1;
  h[H_KEYS]++;
  split_bptree(t, w, (int64_t)w->pages->count - 2, q[W_KEYS], r);
  return id;
}

// Reads value list id into the work array; its count.
uint64_t load_values(bptree* t, uint64_t id, bptree_work* w) {
  uint64_t bytes = 0;
  const uint8_t* rec = get_mmap_record_array(&t->values, id, &bytes);
  uint64_t m = rec ? bytes / 8 : 0;
  if (m > w->values->size && !reserve_u64_array(w->values, m)) return 0;
  if (m) memcpy(w->values->items, rec, 8 * m);
  return m;
}

// Adds value to the sorted list of m values in the work array (kept once); the new count.
uint64_t merge_value(bptree* t, bptree_work* w, uint64_t m, uint64_t value) {
  uint64_t* v = w->values->items;
  uint64_t lo = 0, hi = m;
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    if (t->compare_values(v[mid], value, t->compare_values_user) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < m && t->compare_values(v[lo], value, t->compare_values_user) == 0) return m;
  if (m + 1 > w->values->size) {
    uint64_t want = 2 * w->values->size > m + 1 ? 2 * w->values->size : m + 1;
    if (!reserve_u64_array(w->values, want)) return m;
    v = w->values->items;
  }
  memmove(v + lo + 1, v + lo, 8 * (m - lo));
  v[lo] = value;
  return m + 1;
}

// Removes separator s and child s + 1 from internal page p.
void drop_separator(uint64_t* p, uint64_t s) {
  uint64_t k = p[W_COUNT];
  memmove(p + W_KEYS + s, p + W_KEYS + s + 1, 8 * (k - s - 1));
  memmove(p + W_CHILDREN + s + 1, p + W_CHILDREN + s + 2, 8 * (k - s - 1));
  p[W_KEYS + k - 1] = 0;
  p[W_CHILDREN + k] = 0;
  p[W_COUNT] = k - 1;
}

// Moves right sibling r into l (r is child s + 1 of parent pp) and frees r.
// 0 when the two do not fit one page (only in a damaged tree).
int32_t merge_pages(bptree* t, uint64_t l, uint64_t r, uint64_t* pp, uint64_t s) {
  uint64_t* a = page(t, l);
  uint64_t* b = page(t, r);
  uint64_t ka = a[W_COUNT], kb = b[W_COUNT];
  if (a[W_KIND] == LEAF) {
    if (ka + kb > BPTREE_MAX_KEYS) return 0;
    memcpy(a + W_KEYS + ka, b + W_KEYS, 8 * kb);
    memcpy(a + W_IDS + ka, b + W_IDS, 8 * kb);
    a[W_COUNT] = ka + kb;
    a[W_NEXT] = b[W_NEXT];
    if (page_sound(t, b[W_NEXT])) page(t, b[W_NEXT])[W_PREV] = l;
  } else {
    if (ka + kb + 1 > BPTREE_MAX_KEYS) return 0;
    a[W_KEYS + ka] = pp[W_KEYS + s];
    memcpy(a + W_KEYS + ka + 1, b + W_KEYS, 8 * kb);
    memcpy(a + W_CHILDREN + ka + 1, b + W_CHILDREN, 8 * (kb + 1));
    a[W_COUNT] = ka + kb + 1;
  }
  memset(b + W_KEYS, 0, 8 * (PAGE_WORDS - W_KEYS));
  drop_separator(pp, s);
  free_page(t, r);
  return 1;
}

// Page n (child s + 1 of parent pp) takes the last key of its left sibling l.
void borrow_left(bptree* t, uint64_t n, uint64_t l, uint64_t* pp, uint64_t s) {
  uint64_t* p = page(t, n);
  uint64_t* a = page(t, l);
  uint64_t k = p[W_COUNT], ka = a[W_COUNT];
  memmove(p + W_KEYS + 1, p + W_KEYS, 8 * k);
  if (p[W_KIND] == LEAF) {
    memmove(p + W_IDS + 1, p + W_IDS, 8 * k);
    p[W_KEYS] = a[W_KEYS + ka - 1];
    p[W_IDS] = a[W_IDS + ka - 1];
    a[W_IDS + ka - 1] = 0;
    pp[W_KEYS + s] = p[W_KEYS];
  } else {
    memmove(p + W_CHILDREN + 1, p + W_CHILDREN, 8 * (k + 1));
    p[W_KEYS] = pp[W_KEYS + s];
    p[W_CHILDREN] = a[W_CHILDREN + ka];
    a[W_CHILDREN + ka] = 0;
    pp[W_KEYS + s] = a[W_KEYS + ka - 1];
  }
  a[W_KEYS + ka - 1] = 0;
  a[W_COUNT] = ka - 1;
  p[W_COUNT] = k + 1;
}

// Page n (child s of parent pp) takes the first key of its right sibling r.
void borrow_right(bptree* t, uint64_t n, uint64_t r, uint64_t* pp, uint64_t s) {
  uint64_t* p = page(t, n);
  uint64_t* b = page(t, r);
  uint64_t k = p[W_COUNT], kb = b[W_COUNT];
  if (p[W_KIND] == LEAF) {
    p[W_KEYS + k] = b[W_KEYS];
    p[W_IDS + k] = b[W_IDS];
    memmove(b + W_IDS, b + W_IDS + 1, 8 * (kb - 1));
    b[W_IDS + kb - 1] = 0;
    memmove(b + W_KEYS, b + W_KEYS + 1, 8 * (kb - 1));
    pp[W_KEYS + s] = b[W_KEYS];
  } else {
    p[W_KEYS + k] = pp[W_KEYS + s];
    p[W_CHILDREN + k + 1] = b[W_CHILDREN];
    pp[W_KEYS + s] = b[W_KEYS];
    memmove(b + W_KEYS, b + W_KEYS + 1, 8 * (kb - 1));
    memmove(b + W_CHILDREN, b + W_CHILDREN + 1, 8 * kb);
    b[W_CHILDREN + kb] = 0;
  }
  b[W_KEYS + kb - 1] = 0;
  b[W_COUNT] = kb - 1;
  p[W_COUNT] = k + 1;
}

// Restores the minimum fill from the page at path level level up to the root.
void rebalance(bptree* t, bptree_work* w, uint64_t level) {
  for (;;) {
    uint64_t n = stack_at(w->pages, level);
    uint64_t* p = page(t, n);
    uint64_t k = p[W_COUNT];
    if (level == 0) {  // the root: an emptied one gives way to its only child, or to none
      if (k == 0) {
        header(t)[H_ROOT] = p[W_KIND] == LEAF ? 0 : p[W_CHILDREN];
        free_page(t, n);
      }
      return;
    }
    if (k >= HALF) return;
    uint64_t parent = stack_at(w->pages, level - 1);
    uint64_t ci = stack_at(w->indexes, level - 1);
    uint64_t* pp = page(t, parent);
    uint64_t pk = pp[W_COUNT];
    uint64_t left = ci > 0 && ci <= pk ? pp[W_CHILDREN + ci - 1] : 0;
    uint64_t right = ci < pk ? pp[W_CHILDREN + ci + 1] : 0;
    if (left && (!page_sound(t, left) || page(t, left)[W_KIND] != p[W_KIND])) left = 0;
    if (right && (!page_sound(t, right) || page(t, right)[W_KIND] != p[W_KIND])) right = 0;
    if (!left && !right) {
      report_not_a_tree();
      return;
    }
    if (left && page(t, left)[W_COUNT] > HALF) {
      borrow_left(t, n, left, pp, ci - 1);
      return;
    }
    if (right && page(t, right)[W_COUNT] > HALF) {
      borrow_right(t, n, right, pp, ci);
      return;
    }
    int32_t merged = left ? merge_pages(t, left, n, pp, ci - 1) : merge_pages(t, n, right, pp, ci);
    if (!merged) {
      report_not_a_tree();
      return;
    }
    level--;
  }
}

}  // namespace

static uint64_t leftmost_leaf(bptree* t);

int32_t compare_u64(uint64_t a, uint64_t b, void*) { return a < b ? -1 : (a > b ? 1 : 0); }

bptree* new_bptree(void) {
  bptree* t = (bptree*)alloc_zeroed_mem(sizeof(bptree));
  if (!t) return nullptr;
  init_mmap_record_array(&t->values);
  t->keys_fd = -1;
  t->compare_keys = compare_u64;
  t->compare_values = compare_u64;
  return t;
}

void free_bptree(bptree* t) {
  if (!t) return;
  close_bptree(t);
  free_mem(t);
}

int32_t open_bptree(bptree* t, const char* name, int32_t truncate) {
  if (!t || !name || t->keys || t->keys_fd >= 0) return -1;
  char path[4096];
  int w = snprintf(path, sizeof path, "%s.keys", name);
  if (w < 0 || (size_t)w >= sizeof path) return -1;
  uint64_t size = 0;
  t->keys_fd = open_store_file(path, truncate, &size);
  if (t->keys_fd < 0) return -1;
  int32_t ok;
  if (size == 0) {
    ok = resize_store_file(t->keys_fd, &t->keys, &t->keys_size, BPTREE_HEADER_BYTES + BPTREE_PAGE_BYTES);
    if (ok) memset(t->keys, 0, 24);
  } else {
    t->keys = map_store_file(t->keys_fd, size);
    t->keys_size = t->keys ? size : 0;
    ok = t->keys && size >= BPTREE_HEADER_BYTES + BPTREE_PAGE_BYTES;
  }
  if (ok) {
    t->capacity = (t->keys_size - BPTREE_HEADER_BYTES) / BPTREE_PAGE_BYTES;
    const uint64_t* h = header(t);
    ok = h[H_PAGES] <= t->capacity && h[H_ROOT] <= t->capacity && h[H_FREE] <= t->capacity;
  }
  if (!ok) {
    close_bptree(t);
    return -1;
  }
  w = snprintf(path, sizeof path, "%s.values", name);
  if (w < 0 || (size_t)w >= sizeof path || open_mmap_record_array(&t->values, path, truncate) != 0) {
    close_bptree(t);
    return -1;
  }
  return 0;
}

void close_bptree(bptree* t) {
  if (!t) return;
  close_mmap_record_array(&t->values);
  close_store_file(t->keys_fd, t->keys, t->keys_size);
  t->keys_fd = -1;
  t->keys = nullptr;
  t->keys_size = 0;
  t->capacity = 0;
}

void reset_bptree(bptree* t) {
  if (!t) return;
  clear_mmap_record_array(&t->values);
  if (t->keys) memset(t->keys, 0, t->keys_size);
}

void set_compare_bptree(bptree* t, bptree_compare_fn compare, void* user) {
  t->compare_keys = compare ? compare : compare_u64;
  t->compare_keys_user = user;
}

uint64_t insert_bptree(bptree* t, uint64_t key, const uint64_t* values, uint64_t n, bptree_work* w) {
  if (!t || !t->keys || !w || (n && !values)) return 0;
  if (header(t)[H_ROOT] == 0) {
    uint64_t r = alloc_page(t, LEAF);
    if (!r) return 0;
    header(t)[H_ROOT] = r;
  }
  uint64_t leaf = descend(t, key, w, nullptr, nullptr);
  if (!leaf) return 0;
  uint64_t* p = page(t, leaf);
  uint64_t k = p[W_COUNT];
  uint64_t pos = lower_bound(t, p + W_KEYS, k, key);
  uint64_t id;
  if (pos < k && cmp_keys(t, p[W_KEYS + pos], key) == 0) {
    id = p[W_IDS + pos];
    // Every id was handed out from the header's counter: a larger one is corrupt.
    if (id >= header(t)[H_NEXT_ID]) {
      report_not_a_tree();
      return 0;
    }
  } else if (k < BPTREE_MAX_KEYS) {
    memmove(p + W_KEYS + pos + 1, p + W_KEYS + pos, 8 * (k - pos));
    memmove(p + W_IDS + pos + 1, p + W_IDS + pos, 8 * (k - pos));
    uint64_t* h = header(t);
    id = h[H_NEXT_ID]++;
    h[H_KEYS]++;
    p[W_KEYS + pos] = key;
    p[W_IDS + pos] = id;
    p[W_COUNT] = k + 1;
  } else {
    id = split_leaf(t, w, leaf, pos, key);
    if (id == BPTREE_EMPTY) return 0;
  }
  if (n == 0) return 0;
  uint64_t m = load_values(t, id, w);
  uint64_t before = m;
  for (uint64_t i = 0; i < n; i++) m = merge_value(t, w, m, values[i]);
  if (m == before) return 0;
  set_mmap_record_array(&t->values, id, w->values->items, 8 * m);
  // The store refuses silently when its file cannot grow: only a list that
  // really holds the new values counts them.
  uint64_t stored = 0;
  if (!get_mmap_record_array(&t->values, id, &stored) || stored != 8 * m) return 0;
  return m - before;
}

uint64_t count_values_bptree(bptree* t) {
  uint64_t n = leftmost_leaf(t), total = 0;
  const uint64_t next_id = t && t->keys ? header(t)[H_NEXT_ID] : 0;
  // A leaf chain that loops is cut after as many leaves as the file holds.
  for (uint64_t seen = 0; n && seen < t->capacity && page_sound(t, n); seen++) {
    const uint64_t* p = page(t, n);
    if (p[W_KIND] != LEAF) break;
    for (uint64_t i = 0; i < p[W_COUNT]; i++) {
      uint64_t bytes = 0;
      if (p[W_IDS + i] < next_id && get_mmap_record_array(&t->values, p[W_IDS + i], &bytes)) total += bytes / 8;
    }
    n = p[W_NEXT];
  }
  return total;
}

// The leftmost leaf when it holds a key, else 0.
static uint64_t leftmost_leaf(bptree* t) {
  if (!t || !t->keys) return 0;
  uint64_t n = header(t)[H_ROOT];
  for (uint32_t depth = 0; depth < MAX_DEPTH && page_sound(t, n); depth++) {
    const uint64_t* p = page(t, n);
    if (p[W_KIND] == LEAF) return p[W_COUNT] ? n : 0;
    n = p[W_CHILDREN];
  }
  return 0;
}

uint64_t first_bptree(bptree* t, bptree_cursor* cursor) {
  uint64_t n = leftmost_leaf(t);
  if (!n) return BPTREE_EMPTY;
  if (cursor) {
    cursor->leaf = n;
    cursor->index = 0;
  }
  return page(t, n)[W_KEYS];
}

int32_t pop_first_bptree(bptree* t, uint64_t* key, uint64_t* value, bptree_work* w) {
  if (key) *key = BPTREE_EMPTY;
  if (!t || !t->keys || !w) return 0;
  for (;;) {
    if (!leftmost_leaf(t)) return 0;
    uint64_t k = first_bptree(t, &w->cursor);
    uint64_t id = page(t, w->cursor.leaf)[W_IDS + w->cursor.index];
    uint64_t m = load_values(t, id, w);
    if (m == 0) {  // a key without values is dropped, and the pop goes on
      uint64_t keys_before = header(t)[H_KEYS];
      delete_bptree(t, k, w);
      if (!t->keys || header(t)[H_KEYS] == keys_before) return 0;
      continue;
    }
    if (key) *key = k;
    if (value) *value = w->values->items[0];
    if (m == 1) {
      remove_mmap_record_array(&t->values, id);
      delete_bptree(t, k, w);
    } else {
      set_mmap_record_array(&t->values, id, w->values->items + 1, 8 * (m - 1));
    }
    return 1;
  }
}

void delete_bptree(bptree* t, uint64_t key, bptree_work* w) {
  if (!t || !t->keys || !w || header(t)[H_ROOT] == 0) return;
  uint64_t sep_page = 0, sep_pos = 0;
  uint64_t leaf = descend(t, key, w, &sep_page, &sep_pos);
  if (!leaf) {
    report_not_a_tree();
    return;
  }
  uint64_t* p = page(t, leaf);
  uint64_t k = p[W_COUNT];
  uint64_t pos = lower_bound(t, p + W_KEYS, k, key);
  if (pos >= k || cmp_keys(t, p[W_KEYS + pos], key) != 0) return;
  memmove(p + W_KEYS + pos, p + W_KEYS + pos + 1, 8 * (k - pos - 1));
  memmove(p + W_IDS + pos, p + W_IDS + pos + 1, 8 * (k - pos - 1));
  p[W_KEYS + k - 1] = 0;
  p[W_IDS + k - 1] = 0;
  p[W_COUNT] = k - 1;
  header(t)[H_KEYS]--;
  if (sep_page) {  // the separator that named the key names its successor
    uint64_t next = p[W_NEXT];
    if (pos < k - 1) {
      page(t, sep_page)[W_KEYS + sep_pos] = p[W_KEYS + pos];
    } else if (page_sound(t, next) && page(t, next)[W_COUNT] > 0) {
      page(t, sep_page)[W_KEYS + sep_pos] = page(t, next)[W_KEYS];
    }
  }
  rebalance(t, w, w->pages->count - 1);
}

namespace {

// One page still to visit: its number, depth and the bounds of its keys.
struct visit {
  uint64_t page, depth, has_lo, lo, has_hi, hi;
};

struct tree_check {
  bptree* t;
  uint8_t* seen;         // a byte per page
  u64_array* todo;       // visit records, 6 words each
  uint64_t todo_count;
  u64_array* ids;        // the leaves' value-list ids
  uint64_t id_count;
  uint64_t pages, keys, previous_leaf, leaf_depth;
  bool memory_short;
};

bool push_visit(tree_check& c, const visit& v) {
  if (!set_u64_array(c.todo, 6 * c.todo_count + 5, v.hi)) return !(c.memory_short = true);
  memcpy(c.todo->items + 6 * c.todo_count, &v, sizeof v);
  c.todo_count++;
  return true;
}

// Checks one page and queues its children (right to left, so that leaves are
// met in key order); false when it does not hold together or memory is short.
bool check_page(tree_check& c, const visit& v, uint64_t root) {
  bptree* t = c.t;
  if (!page_sound(t, v.page) || c.seen[v.page] || v.depth >= MAX_DEPTH) return false;
  c.seen[v.page] = 1;
  c.pages++;
  const uint64_t* p = page(t, v.page);
  const uint64_t k = p[W_COUNT];
  if (v.page != root && k < HALF) return false;
  for (uint64_t i = 0; i < k; i++) {
    const uint64_t key = p[W_KEYS + i];
    if (i && cmp_keys(t, p[W_KEYS + i - 1], key) >= 0) return false;
    if ((v.has_lo && cmp_keys(t, key, v.lo) < 0) || (v.has_hi && cmp_keys(t, key, v.hi) >= 0)) return false;
  }
  if (p[W_KIND] == LEAF) {
    if (c.leaf_depth == BPTREE_EMPTY) c.leaf_depth = v.depth;
    if (v.depth != c.leaf_depth || p[W_PREV] != c.previous_leaf) return false;
    if (c.previous_leaf && page(t, c.previous_leaf)[W_NEXT] != v.page) return false;
    c.previous_leaf = v.page;
    c.keys += k;
    for (uint64_t i = 0; i < k; i++)
      if (!set_u64_array(c.ids, c.id_count++, p[W_IDS + i])) return !(c.memory_short = true);
    return true;
  }
  if (k == 0) return false;
  for (uint64_t i = k + 1; i-- > 0;) {
    visit child = {p[W_CHILDREN + i], v.depth + 1, v.has_lo, v.lo, v.has_hi, v.hi};
    if (i > 0) child.has_lo = 1, child.lo = p[W_KEYS + i - 1];
    if (i < k) child.has_hi = 1, child.hi = p[W_KEYS + i];
    if (!push_visit(c, child)) return false;
  }
  return true;
}

// The free-page list: pages reached from no key, each once; a page number
// past the file ends it (allocation drops the rest there). Its length, or
// BPTREE_EMPTY when it meets a page in use or loops.
uint64_t free_pages(tree_check& c) {
  uint64_t n = header(c.t)[H_FREE], count = 0;
  while (n && n <= c.t->capacity) {
    if (c.seen[n]) return BPTREE_EMPTY;
    c.seen[n] = 1;
    count++;
    n = page(c.t, n)[W_KIND];
  }
  return count;
}

// Each value list ascending without repeats, each id below the next id and used once.
bool value_lists_sound(tree_check& c) {
  bptree* t = c.t;
  const uint64_t next_id = header(t)[H_NEXT_ID];
  uint64_t* ids = c.ids->items;
  std::sort(ids, ids + c.id_count);
  for (uint64_t i = 0; i < c.id_count; i++) {
    if (ids[i] >= next_id || (i && ids[i - 1] == ids[i])) return false;
    uint64_t bytes = 0;
    const uint8_t* rec = get_mmap_record_array(&t->values, ids[i], &bytes);
    if (!rec) continue;
    if (bytes % 8) return false;
    for (uint64_t j = 1; j < bytes / 8; j++) {
      uint64_t a, b;
      memcpy(&a, rec + 8 * (j - 1), 8);
      memcpy(&b, rec + 8 * j, 8);
      if (t->compare_values(a, b, t->compare_values_user) >= 0) return false;
    }
  }
  return true;
}

}  // namespace

int32_t check_bptree(bptree* t) {
  if (!t || !t->keys) return 0;
  tree_check c = {t, (uint8_t*)alloc_zeroed_mem(t->capacity + 1), new_u64_array(64), 0, new_u64_array(64), 0, 0, 0, 0,
                  BPTREE_EMPTY, false};
  bool ok = c.seen && c.todo && c.ids;
  c.memory_short = !ok;
  const uint64_t* h = header(t);
  const uint64_t root = h[H_ROOT];
  if (ok && root) ok = push_visit(c, {root, 0, 0, 0, 0, 0});
  while (ok && c.todo_count) {
    visit v;
    memcpy(&v, c.todo->items + 6 * --c.todo_count, sizeof v);
    ok = check_page(c, v, root);
  }
  ok = ok && (!c.previous_leaf || page(t, c.previous_leaf)[W_NEXT] == 0);
  ok = ok && c.pages == h[H_PAGES] && c.keys == h[H_KEYS];
  // New pages are taken after P + (free pages): none of those may be in use.
  const uint64_t spare = ok ? free_pages(c) : BPTREE_EMPTY;
  ok = ok && spare != BPTREE_EMPTY;
  for (uint64_t n = h[H_PAGES] + (ok ? spare : 0) + 1; ok && n <= t->capacity; n++) ok = !c.seen[n];
  ok = ok && value_lists_sound(c);
  if (ok) {
    const int32_t blocks = check_mmap_record_array(&t->values);
    ok = blocks == 1;
    c.memory_short = blocks < 0;
  }
  free_mem(c.seen);
  if (c.todo) free_u64_array(c.todo);
  if (c.ids) free_u64_array(c.ids);
  return ok ? 1 : c.memory_short ? -1 : 0;
}

bptree_work* new_bptree_work(void) {
  bptree_work* w = (bptree_work*)alloc_zeroed_mem(sizeof(bptree_work));
  if (!w) return nullptr;
  w->values = new_u64_array(64);
  w->pages = new_u64_stack();
  w->indexes = new_u64_stack();
  if (!w->values || !w->pages || !w->indexes) {
    free_bptree_work(w);
    return nullptr;
  }
  return w;
}

void free_bptree_work(bptree_work* w) {
  if (!w) return;
  free_u64_array(w->values);
  free_u64_stack(w->pages);
  free_u64_stack(w->indexes);
  free_mem(w);
}

void reset_bptree_work(bptree_work* w) {
  clear_u64_array(w->values);
  clear_u64_stack(w->pages);
  clear_u64_stack(w->indexes);
  w->cursor.leaf = 0;
  w->cursor.index = 0;
}
