// Generalization maps: reading, applying, releasing and rebuilding over images.
#include "automata/gene_map/gene_map.h"

#include <string.h>

#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

// What a character without a decision is written as.
constexpr char UNMAPPED = '#';
constexpr char CONTEXT_PAD = '$';
// Cells beyond the table are read and dropped in pieces of this many.
constexpr uint32_t SKIP_PIECE = 256;

void free_map(gene_map* m) {
  if (m->automaton) {
    if (m->iterator) m->automaton->freeTransX(m->automaton, m->iterator);
    // A map read from a stream made its automaton: a kind without a releaseFSO
    // slot (the tuple view) is destroyed instead. An image's automaton keeps
    // the image's rule.
    if (m->owner != -1) release_or_destroy_fso(m->automaton);
    else if (m->automaton->releaseFSO) m->automaton->releaseFSO(m->automaton, 0);
  }
  if (m->owner != -1) free_mem(m->table);
  if (!m->in_region) free_mem(m);
}

// Reads count cells, keeping the first 256; false when the stream cuts them short.
bool read_cells(FILE* f, gene_map* m, uint32_t count) {
  if (!stream_may_hold(f, (uint64_t)count * 4)) return false;
  uint32_t kept = count < GENE_MAP_CELLS ? count : GENE_MAP_CELLS;
  if (read_uint32_block_stream(f, m->table, kept) != kept) return false;
  m->cells_read = kept;
  uint32_t dropped[SKIP_PIECE];
  for (uint32_t left = count - kept; left;) {
    uint32_t piece = left < SKIP_PIECE ? left : SKIP_PIECE;
    if (read_uint32_block_stream(f, dropped, piece) != piece) return false;
    left -= piece;
  }
  return true;
}


// The character written for position i of text (n bytes).
char decide(gene_map* m, const char* text, uint32_t i, d_string* scratch) {
  fsobject* a = m->automaton;
  if (!a || !m->iterator || !m->table || !a->arrStateX) return UNMAPPED;
  uint32_t s = arrival_on_label_fso(a, m->iterator, 0, (uint8_t)text[i]);
  if (s == QB_ABSENT) return UNMAPPED;
  context_string_gene_map_fso(scratch, text, i, CONTEXT_PAD);
  const uint8_t* context = (const uint8_t*)scratch->buf;
  for (uint64_t k = 0;; k++) {
    uint32_t type = a->stateType ? a->stateType(a, s) : 0;
    if (type >= GENE_MAP_CELLS) return UNMAPPED;
    uint32_t cell = m->table[type];
    if (cell > GENE_MAP_CELLS || k >= scratch->len) return (char)(cell & 0xFF);
    uint32_t next = arrival_on_label_fso(a, m->iterator, s, context[k]);
    if (next == QB_ABSENT) return (char)(cell & 0xFF);
    s = next;
  }
}

inline bool holds(image_range r, uintptr_t p, uint64_t n, uint64_t alignment) {
  return p % alignment == 0 && image_range_holds(r, (const void*)p, n);
}

// The address an image pointer has once moved.
inline uintptr_t moved(const void* p, image_move move) {
  return move.direction > 0 ? (uintptr_t)p + move.magnitude : (uintptr_t)p - move.magnitude;
}

}  // namespace

gene_map* read_gene_map_fso(FILE* f) {
  uint32_t tag;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != GENE_MAP_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect input type.");
    return nullptr;
  }
  if (version < GENE_MAP_MIN_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown file version.");
    return nullptr;
  }
  gene_map* m = (gene_map*)alloc_zeroed_mem(sizeof(gene_map));
  if (!m) return nullptr;
  m->table = (uint32_t*)alloc_zeroed_mem(GENE_MAP_CELLS * 4);
  uint32_t marker = 0, count = 0;
  bool ok = m->table && read_uint32_checked_stream(f, &m->omission) && read_uint32_checked_stream(f, &m->state);
  if (ok && m->state != 1) {
    // Nothing of the map can be used in another state: it goes.
    REPORT_ERROR(ERR_ERROR, "I can't read the object in that state.");
    ok = false;
  }
  ok = ok && read_uint32_checked_stream(f, &marker);
  if (ok && marker == FSO_CONTAINER_WORD) {
    m->automaton = read_internal_fsobject(f);
    m->iterator = m->automaton ? m->automaton->getTransX(m->automaton) : nullptr;
    ok = m->iterator != nullptr;
  }
  ok = ok && read_uint32_checked_stream(f, &count) && read_cells(f, m, count);
  if (!ok) {
    free_map(m);
    return nullptr;
  }
  return m;
}

void context_string_gene_map_fso(d_string* out, const char* text, uint32_t position, char pad) {
  reset_d_string(out);
  uint64_t n = strlen(text);
  if (position >= n || !reserve_d_string(out, n + 2)) return;
  uint64_t left = position, right = position + 1, w = 0;  // left: characters still to the left
  bool left_done = false, right_done = false, left_turn = true;
  while (!left_done || !right_done) {
    if (left_turn ? !left_done : right_done) {
      if (left) out->buf[w++] = text[--left];
      else out->buf[w++] = pad, left_done = true;
    } else {
      if (right < n) out->buf[w++] = text[right++];
      else out->buf[w++] = pad, right_done = true;
    }
    left_turn = !left_turn;
  }
  out->buf[w] = 0;
  set_len_d_string(out, w);
}

uint32_t apply_gene_map_fso(d_string* out, const char* text, gene_map* map, uint32_t keep, d_string* scratch) {
  uint64_t n = strlen(text);
  if (!reset_reserve_d_string(out, n + 1)) return 0;
  char omitted = (char)(map->omission & 0xFF);
  uint64_t w = 0;
  for (uint64_t i = 0; i < n; i++) {
    char c = decide(map, text, (uint32_t)i, scratch);
    if (keep || c != omitted) out->buf[w++] = c;
  }
  out->buf[w] = 0;
  set_len_d_string(out, w);
  return 1;
}

void release_gene_map_fso(gene_map* map, int32_t owner) {
  if (!map) return;
  if (map->refcount > 1) {
    if (owner == map->owner) map->refcount--;
    return;
  }
  free_map(map);
}

namespace {

// The copy of an image's map; its automaton relocated through the checked
// relocation when the mapping is the caller's (range given).
gene_map* relocate_map(gene_map* map, uint64_t delta, int32_t direction, plmr* region, const image_range* range) {
  gene_map* copy = region ? (gene_map*)plmr_alloc(region, sizeof(gene_map)) : (gene_map*)alloc_mem(sizeof(gene_map));
  if (!copy) return nullptr;
  *copy = *map;
  copy->refcount = 0;  // a new holder's, whatever the image recorded
  copy->owner = -1;
  copy->in_region = region != nullptr;
  copy->table = map->table ? (uint32_t*)offset_pointer(map->table, delta, direction) : nullptr;
  copy->automaton = nullptr;
  copy->iterator = nullptr;
  if (map->automaton) {
    // The image's iterator belonged to the automaton it was taken from: a new one is taken.
    fsobject* image = (fsobject*)offset_pointer(map->automaton, delta, direction);
    copy->automaton = range ? offset_pointers_in_range_fsobject(image, image_move{delta, direction}, region, *range)
                            : offset_pointers_fsobject_with_plmr(image, delta, direction, region);
    copy->iterator = copy->automaton ? copy->automaton->getTransX(copy->automaton) : nullptr;
    if (!copy->iterator) {
      free_map(copy);
      return nullptr;
    }
  }
  return copy;
}

}  // namespace

gene_map* offset_pointers_gene_map_fso_with_plmr(gene_map* map, uint64_t delta, int32_t direction, plmr* region) {
  return relocate_map(map, delta, direction, region, nullptr);
}

gene_map* offset_pointers_in_range_gene_map_fso(const gene_map* image, image_move move, plmr* region,
                                               image_range range) {
  bool ok = holds(range, (uintptr_t)image, sizeof(gene_map), 8);
  if (ok && image->table) ok = holds(range, moved(image->table, move), GENE_MAP_CELLS * 4, 4);
  if (ok && image->automaton) ok = holds(range, moved(image->automaton, move), sizeof(fsobject), 8);
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect input type.");
    return nullptr;
  }
  return relocate_map((gene_map*)image, move.magnitude, move.direction, region, &range);
}
