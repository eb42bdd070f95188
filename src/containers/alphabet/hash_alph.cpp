/*
 * Keeps a copied set of symbols and a droppable set of added ones behind one alphabet record.
 * new_hash_alph fills the base part from the source, then switches to extension mode, after which
 * additions go to the extension. Each part pairs a hash table, for text to id, with an offset
 * array and one text buffer, for id to text, and the two sides must grow together. The static cell
 * functions adapt the hash_alph functions to the record.
 */
#include "containers/alphabet/hash_alph.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Gives 0 when an allocation failed and leaves the others in place; the caller frees them by
// releasing the whole hash_alph.
int32_t init_part(hash_alph_part* p) {
  p->table = new_hash_string(1237, 0);
  p->offsets = new_int_array(1000);
  p->text = new_d_string(999);  // capacity 1000
  return p->table && p->offsets && p->text;
}

void free_part(hash_alph_part* p, int32_t owner) {
  if (p->table) release_hash_string(p->table, owner);
  if (p->offsets) free_array(p->offsets);
  free_d_string(p->text);
}

inline hash_alph* alph_of(alph_o* a) { return (hash_alph*)a->impl; }

// Doubles as the next free id: with 50 base symbols and 2 added ones it gives 52.
uint32_t symbol_count(const hash_alph* a) { return a->base.table->count + a->extension.table->count; }

uint32_t size_cell(alph_o* a) { return symbol_count(alph_of(a)); }

uint32_t find_cell(alph_o* a, const char* text, scratch_pool*) { return find_hash_alph(text, alph_of(a)); }

uint32_t add_cell(alph_o* a, const char* text) {
  hash_alph* h = alph_of(a);
  uint32_t id = find_hash_alph(text, h);
  if (id != ABSENT) return id;
  if (!text) return ABSENT;
  id = symbol_count(h);
  // add_elt_hash_alph returns nothing, so a grown extension count is the sign of success; a locked
  // alphabet or a lack of room leaves it unchanged.
  uint32_t before = h->extension.count;
  add_elt_hash_alph(h, text, id);
  return h->extension.count != before ? id : ABSENT;
}

uint32_t str_cell(alph_o* a, d_string* out, uint32_t id) { return str_hash_alph(out, id, alph_of(a)); }

// At the last reference of the wrapper the alphabet is released with the
// given key and the record goes; before that only the owner counts down.
void release_cell(alph_o* a, int32_t owner) {
  if (a->refcount < 2) {
    release_hash_alph(alph_of(a), owner);
    free_mem(a);
  } else if (owner == a->owner) {
    a->refcount--;
  }
}

// Gives back only the wrapper's own reference, under key 0, so a hash_alph shared with a second
// wrapper lives on; the record goes whatever its refcount.
void free_cell(alph_o* a) {
  release_hash_alph(alph_of(a), 0);
  free_mem(a);
}

}  // namespace

void add_elt_hash_alph(hash_alph* a, const char* text, uint32_t id) {
  if (a->locked) {
    report_error_text(ERR_ERROR, "Operation not permitted, alphabet locked.");
    return;
  }
  if (!text) return;
  hash_alph_part* p = a->extension_mode ? &a->extension : &a->base;
  uint64_t n = strlen(text) + 1;
  // The text goes at the part's own end mark, which a reset moves back to 0.
  if (p->text_used + n > 0xffffffffu || !set_int_array(p->offsets, p->count, (int32_t)p->text_used)) return;
  // The sum is 64-bit because n is, so it cannot wrap. Room is secured before the table is
  // touched, so a failure here leaves no text findable without its bytes.
  if (p->text->capacity < p->text_used + n + 1 && !reserve_factor_d_string(p->text, p->text_used + n + 1, 2.0f)) {
    return;
  }
  set_hash_string(p->table, text, id);
  // n counts the NUL, which keeps neighbours apart: "x" takes bytes 0 and 1, "yz" bytes 2 to 4,
  // and text_used becomes 5.
  write_at_d_string(p->text, p->text_used, text, n);
  p->text_used += (uint32_t)n;
  p->count++;
}

uint32_t find_hash_alph(const char* text, hash_alph* a) {
  uint32_t id = find_hash_string(text, a->base.table);
  return id != ABSENT ? id : find_hash_string(text, a->extension.table);
}

uint32_t str_hash_alph(d_string* out, uint32_t id, hash_alph* a) {
  uint32_t base_count = a->base.table->count;
  const hash_alph_part* p = &a->base;
  uint32_t index = id;
  // Extension offsets are indexed from 0: with 50 base symbols, id 51 is index 1 of the extension.
  if (id >= base_count) {
    p = &a->extension;
    index = id - base_count;
  }
  if (id >= symbol_count(a) || index >= p->count) return ABSENT;
  uint32_t at = (uint32_t)get_int_array(p->offsets, index);
  if (at >= p->text_used) return ABSENT;
  set_d_string(out, p->text->buf + at);
  return 1;
}

// Old offsets and text bytes stay in their buffers for reuse; the zero count makes them
// unreachable until overwritten.
void reset_hash_alph(hash_alph* a) {
  clear_hash_string(a->extension.table);
  a->extension.count = 0;
  a->extension.text_used = 0;
}

void release_hash_alph(hash_alph* a, int32_t owner) {
  if (!a || owner != a->owner) return;
  if (a->refcount < 2) {
    free_part(&a->base, owner);
    free_part(&a->extension, owner);
    free_mem(a);
  } else {
    a->refcount--;
  }
}

alph_o* new_alph_o_hash_alph(hash_alph* h) {
  alph_o* a = new_alph_o();
  if (!a) return nullptr;
  a->type = ALPH_HASH_ALPHABET;
  a->impl = h;
  a->size = size_cell;
  a->add = add_cell;
  a->find = find_cell;
  a->str = str_cell;
  a->release = release_cell;
  a->free = free_cell;
  // Counted only once the record exists, so after a null return the caller's reference count is
  // unchanged.
  h->refcount++;
  return a;
}

alph_o* new_hash_alph(alph_o* source) {
  // Zeroed memory gives refcount 0, owner 0 and extension_mode 0: the copy loop fills the base,
  // and the failure paths can release with key 0.
  hash_alph* h = (hash_alph*)alloc_zeroed_mem(sizeof(hash_alph));
  if (!h) return nullptr;
  if (!init_part(&h->base) || !init_part(&h->extension)) {
    release_hash_alph(h, 0);
    return nullptr;
  }
  if (source && source->size && source->str) {
    d_string* text = new_d_string(100);
    uint32_t n = source->size(source);
    // An unbounded source reports 100000000 as its size; nothing is copied from it.
    for (uint32_t i = 0; text && i < n && n != ABSENT; i++) {
      if (source->str(source, text, i) == ABSENT) continue;
      add_elt_hash_alph(h, text->buf, i);
    }
    free_d_string(text);
  }
  // Must follow the copy, or source symbols would land in the extension and vanish at the first
  // reset.
  h->extension_mode = 1;
  alph_o* a = new_alph_o_hash_alph(h);
  if (!a) {
    release_hash_alph(h, 0);
    return nullptr;
  }
  a->source = source;
  return a;
}
