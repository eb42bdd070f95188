// Word index over bit positions: reading, writing and the position walks.
#include "thesaurus/index_pf/index_pf.h"

#include "automata/fsobject/fso_apply_trans.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t NO_AUTOMATON = QB_ABSENT;

// n u32 values, checked against what the stream holds before anything is kept.
bool read_table(FILE* f, uint32_t** items, uint32_t* count) {
  uint32_t n = 0;
  if (!read_uint32_checked_stream(f, &n)) return false;
  *count = 0;
  *items = nullptr;
  // An empty table succeeds with a null pointer and count 0; nothing is allocated.
  if (n == 0) return true;
  // The count is widened before the multiplication, so 0xFFFFFFFF asks for 17179869180 bytes and
  // does not wrap to a small size.
  uint8_t* bytes = (uint8_t*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)n * 4);
  if (!bytes) return false;
  uint32_t* v = (uint32_t*)bytes;
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t* b = bytes + 4 * (uint64_t)i;
    // Decoded in place: value i replaces just the four bytes it was made from. The bytes 1, 2, 0,
    // 0 give 1 + 2 * 256 = 513 on a host of either byte order.
    v[i] = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
  }
  *items = v;
  *count = n;
  return true;
}

void write_table(FILE* f, const uint32_t* items, uint32_t n) {
  write_uint32_stream(f, n);
  if (n) write_uint32_block_stream(f, items, n);
}

// An automaton the walks can use: two bands at least, a band-0 alphabet.
fsobject* read_automaton(FILE* f, fso_iter** it) {
  fsobject* a = read_internal_fsobject(f);
  if (!a) return nullptr;
  // The operation slots are tested before use, since an automaton kind may leave them empty.
  if (!a->spaceDim || a->spaceDim(a) < 2 || !a->getAlph || !a->getTransX) {
    release_or_destroy_fso(a);
    return nullptr;
  }
  *it = a->getTransX(a);
  if (!*it) {
    release_or_destroy_fso(a);
    return nullptr;
  }
  return a;
}

// The iterator goes back first, because freeTransX is called through the automaton. A null
// automaton is skipped, which lets drop work on an index that was read only in part.
void give_back(fsobject* a, fso_iter* it) {
  if (!a) return;
  if (it) a->freeTransX(a, it);
  release_or_destroy_fso(a);
}

void drop(index_pf* x) {
  give_back(x->words, x->words_it);
  give_back(x->multi, x->multi_it);
  free_mem(x->bases);
  free_mem(x->starts);
  free_mem(x->deltas);
  free_mem(x);
}

// The word's number in a, or false when a does not accept it.
bool word_number(fsobject* a, fso_iter* it, const char* word, uint32_t* number) {
  int_array* sum = new_int_array(1);
  if (!sum) return false;
  // Only a result of 1 counts as acceptance; otherwise number keeps its old value. Failing to get
  // the one-slot array also reads as not accepted.
  bool ok = apply_trans_sum_fso(sum, a, 0, 1, word, ':', it, nullptr) == 1;
  if (ok) *number = (uint32_t)get_int_array(sum, 0);
  free_array(sum);
  return ok;
}

// Where the walk of a known word stands: its base and its delta-list start (0: none).
enum class walk { unknown, found, bad_kind };

walk locate(const char* word, index_pf* x, uint32_t* base, uint32_t* start) {
  uint32_t k = 0;
  // An accepted word whose number has no base is unknown too: number 7 with four bases stops here,
  // before bases is read out of range.
  if (!word_number(x->words, x->words_it, word, &k) || k >= x->base_count) return walk::unknown;
  *base = x->bases[k];
  *start = 0;
  if (x->kind == 1) return walk::found;
  if (x->kind != 2) return walk::bad_kind;
  // Without a second automaton the word's own number selects its start. With one, that automaton's
  // number replaces it, so starts needs entries just for words with several positions.
  uint32_t m = k;
  // Rejection here is no failure: the word keeps its base, and start stays 0.
  if (x->multi && !word_number(x->multi, x->multi_it, word, &m)) return walk::found;
  if (m < x->start_count) *start = x->starts[m];
  return walk::found;
}

}  // namespace

index_pf* read_index_pf(FILE* stream) {
  uint32_t version = 0, kind = 0;
  // whole turns false at the first failed step and the later && tests then skip their reads, so a
  // bad stream ends at the single exit below. The version and kind reports can return directly
  // because nothing is allocated yet.
  bool whole = read_uint32_checked_stream(stream, &version);
  if (whole && version != 1) {
    REPORT_ERROR(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  whole = whole && read_uint32_checked_stream(stream, &kind);
  if (whole && kind != 1 && kind != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown type.");
    return nullptr;
  }
  // Zeroed memory matters: drop may run after any step and must find null in the fields not yet
  // read.
  index_pf* x = whole ? (index_pf*)alloc_zeroed_mem(sizeof(index_pf)) : nullptr;
  if (whole && !x) return nullptr;
  if (x) {
    x->kind = kind;
    whole = read_uint32_checked_stream(stream, &x->stored_count);
    whole = whole && (x->words = read_automaton(stream, &x->words_it)) != nullptr;
    whole = whole && read_table(stream, &x->bases, &x->base_count);
    if (whole && kind == 2) {
      uint32_t mark = 0;
      whole = read_uint32_checked_stream(stream, &mark) && (mark == FSO_CONTAINER_WORD || mark == NO_AUTOMATON);
      if (whole && mark == FSO_CONTAINER_WORD) whole = (x->multi = read_automaton(stream, &x->multi_it)) != nullptr;
      whole = whole && read_table(stream, &x->starts, &x->start_count);
      whole = whole && read_table(stream, &x->deltas, &x->delta_count);
      // A start must open a run inside the delta table.
      for (uint32_t i = 0; whole && i < x->start_count; i++) whole = x->starts[i] < x->delta_count || x->starts[i] == 0;
    }
  }
  if (!whole) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    if (x) drop(x);
    return nullptr;
  }
  return x;
}

void write_index_pf(FILE* stream, index_pf* x) {
  write_uint32_stream(stream, 1);
  write_uint32_stream(stream, x->kind);
  if (x->kind != 1 && x->kind != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown type.");
    return;
  }
  // From here the order must match the reads in read_index_pf, field by field.
  write_uint32_stream(stream, x->stored_count);
  FSO_write(x->words, stream);
  write_table(stream, x->bases, x->base_count);
  if (x->kind == 1) return;
  if (x->multi) {
    write_uint32_stream(stream, FSO_CONTAINER_WORD);
    FSO_write(x->multi, stream);
  } else {
    write_uint32_stream(stream, NO_AUTOMATON);
  }
  write_table(stream, x->starts, x->start_count);
  write_table(stream, x->deltas, x->delta_count);
}

void free_index_pf(index_pf* x) {
  if (!x) return;
  // Counts 0 and 1 both release the index, so one that was read and never shared can be freed
  // directly.
  if (x->refcount > 1) {
    x->refcount--;
    return;
  }
  drop(x);
}

// Each increment is relative to the position before it, not to the base. With base 100, start 1
// and deltas 0, 5, 3, 0 the result is 100, 105, 108.
uint32_t positions(int_array* out, const char* word, index_pf* x) {
  uint32_t base = 0, start = 0;
  walk w = locate(word, x, &base, &start);
  if (w == walk::bad_kind) {
    REPORT_ERROR(ERR_ERROR, "Unmanagable state.");
    return 0;
  }
  if (w == walk::unknown) return 0;
  if (!set_int_array(out, 0, (int32_t)base)) return 0;
  uint32_t n = 1;
  if (start == 0) return n;
  // A run without its 0 ends at the table's end.
  for (uint32_t i = start; i < x->delta_count && x->deltas[i] != 0; i++) {
    base += x->deltas[i];
    // When a store fails the walk stops, and n still equals the number of entries written.
    if (!set_int_array(out, n, (int32_t)base)) break;
    n++;
  }
  return n;
}

uint32_t count_positions_index_pf(const char* word, index_pf* x) {
  uint32_t base = 0, start = 0;
  walk w = locate(word, x, &base, &start);
  if (w == walk::bad_kind) {
    REPORT_ERROR(ERR_ERROR, "Unmanagable state.");
    return 0;
  }
  if (w == walk::unknown) return 0;
  uint32_t n = 1;
  if (start == 0) return n;
  // The end test must stay the same as in positions, or the two would disagree about a word.
  for (uint32_t i = start; i < x->delta_count && x->deltas[i] != 0; i++) n++;
  return n;
}

// Looks at acceptance alone, so a word whose number is past the bases exists here yet has no
// positions.
uint32_t exists_index_pf(const char* word, index_pf* x) {
  uint32_t k = 0;
  return word_number(x->words, x->words_it, word, &k) ? 1 : 0;
}
