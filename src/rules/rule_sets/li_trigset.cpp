/*
 * Turns a finite automaton into a row-displaced transition table, stores and reloads that table,
 * and grows the editable automaton used at match time. Building gathers a state's (label, target)
 * pairs into a list, then slides the state's row along shared cell arrays until it collides with
 * nothing. The list is kept beside the cells, so the two can be compared after a build and after a
 * load. Records start zeroed, which lets a half-finished build or load be released by the same
 * cleanup as a complete one. The add functions work on the automaton and the state count and leave
 * the table arrays alone.
 */
#include "rules/rule_sets/li_trigset.h"

#include <string.h>

#include "automata/at_l44/at_l44.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "rules/rule_build/li_top.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Closes each state's run of pairs in the list and each path handed to add_path; the loader
// insists on finding it right after the last pair.
constexpr uint32_t kEnd = 100000001;

// A growable scratch buffer of T, zero-filled as it grows.
template <class T>
struct grow_buf {
  T* items;
  uint64_t room;
  // Stays set after the first failed allocation, so later calls to reach fail at once and the
  // builder can test it after leaving its inner loops.
  bool failed;
};

template <class T>
bool init_buf(grow_buf<T>* b, uint64_t room) {
  // Room is kept at 1 or more because reach grows by doubling, and doubling 0 would loop forever.
  b->room = room ? room : 1;
  b->items = (T*)alloc_zeroed_mem(b->room * sizeof(T));
  b->failed = b->items == nullptr;
  return !b->failed;
}

// Room for index i; false when memory runs out.
template <class T>
bool reach(grow_buf<T>* b, uint64_t i) {
  if (b->failed) return false;
  if (i < b->room) return true;
  // With room 300 and i = 1000 the size goes 600, then 1200, the first one above i.
  uint64_t room = b->room * 2;
  while (room <= i) room *= 2;
  T* p = (T*)realloc_mem(b->items, room * sizeof(T));
  // The items pointer is left as it was, so the builder's final cleanup still has a block to free.
  if (!p) {
    b->failed = true;
    return false;
  }
  // The new tail must be zeroed: a zero means "free" in used_cells and used_bases, and unused
  // check and next cells are expected to hold 0.
  memset(p + b->room, 0, (room - b->room) * sizeof(T));
  b->items = p;
  b->room = room;
  return true;
}

template <class T>
T* exact_copy(const T* items, uint64_t n) {
  // Asking for at least one element lets the caller read null as out of memory even when n is 0.
  T* p = (T*)alloc_mem((n ? n : 1) * sizeof(T));
  if (p && n) memcpy(p, items, n * sizeof(T));
  return p;
}

// Releases the table arrays but neither the record nor its automaton. After a failed build or load
// some of these pointers are still null.
void free_arrays(li_trigset* t) {
  free_mem(t->state_types);
  free_mem(t->trans_counts);
  free_mem(t->predictors);
  free_mem(t->first_trans);
  free_mem(t->list);
  free_mem(t->bases);
  free_mem(t->check);
  free_mem(t->next);
}

}  // namespace

li_trigset* build_li_trigset(fsobject* fso) {
  if (!fso || fso->nb_states == 0) return nullptr;
  const uint32_t n = fso->nb_states;
  li_trigset* t = (li_trigset*)alloc_zeroed_mem(sizeof(li_trigset));
  if (!t) return nullptr;
  t->nb_states = n;
  t->state_types = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4);
  t->trans_counts = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4);
  t->predictors = (uint8_t*)alloc_zeroed_mem(n);
  t->first_trans = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4);
  t->bases = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4);
  // The empty braces give null item pointers, which the frees at the end receive when an earlier
  // failure keeps init_buf from running.
  grow_buf<uint32_t> list{};
  grow_buf<uint8_t> used_cells{}, used_bases{};
  grow_buf<int32_t> check{}, next{};
  bool ok = t->state_types && t->trans_counts && t->predictors && t->first_trans && t->bases;
  // The cell arrays start a little above n and double on demand: dense tables
  // stay near the transition count, and zeroing ten cells per state up front
  // would cost more than the whole search.
  const uint64_t cells = (uint64_t)n + 256;
  ok = ok && init_buf(&list, 5ull * n) && init_buf(&used_cells, cells) && init_buf(&used_bases, cells) &&
       init_buf(&check, cells) && init_buf(&next, cells);
  fso_iter* it = ok ? fso->getTransX(fso) : nullptr;
  ok = ok && it;
  uint64_t size = 0;   // list length
  uint64_t b = 0;      // first-fit candidate, never reset between states
  uint64_t m = 0;      // 1 + the last cell used
  uint32_t s = 0;
  for (; ok && s < n; s++) {
    t->state_types[s] = fso->stateType(fso, s);
    t->first_trans[s] = (uint32_t)size;
    uint32_t count = 0;
    for (fso_iter* x = fso->firstTransX(fso, it, s); x; x = fso->nextTransX(fso, x)) {
      // This break leaves just the transition loop; the buffer's failed flag then makes the next
      // reach fail, and that one ends the state loop.
      if (!reach(&list, size + 1)) break;
      list.items[size++] = fso->labelX(fso, x, 0);
      list.items[size++] = fso->arrStateX(fso, x);
      count++;
    }
    if (!reach(&list, size)) break;
    list.items[size++] = kEnd;
    t->trans_counts[s] = count;
    // Taken after the list has grown for this state, since growth may move the items; it must not
    // be kept past this round.
    const uint32_t* pairs = list.items + t->first_trans[s];
    // Example: state 0 with labels 5 and 7 gets base 0 and cells 5 and 7. State 1 with label 5
    // finds base 0 taken, tries 1, and gets free cell 6. State 2 with label 6 finds base 1 taken
    // and gets base 2 with cell 8.
    for (;;) {
      if (!reach(&used_bases, b)) break;
      // No two states may share a base, not even states without transitions. A cell stores its
      // label but not its state, so a shared base would let one state find the other's
      // transitions.
      bool fits = !used_bases.items[b];
      for (uint32_t k = 0; fits && k < count; k++) {
        uint64_t cell = b + pairs[2 * k];
        if (!reach(&used_cells, cell)) break;
        if (used_cells.items[cell]) fits = false;
      }
      if (used_cells.failed || fits) break;
      b++;
    }
    // A failed reach above can leave fits true, so the failure flags are tested before the base is
    // used.
    if (used_bases.failed || used_cells.failed || b > UINT32_MAX) break;
    t->bases[s] = (uint32_t)b;
    used_bases.items[b] = 1;
    for (uint32_t k = 0; k < count; k++) {
      uint64_t cell = b + pairs[2 * k];
      if (!reach(&check, cell) || !reach(&next, cell)) break;
      used_cells.items[cell] = 1;
      check.items[cell] = (int32_t)pairs[2 * k];
      next.items[cell] = (int32_t)pairs[2 * k + 1];
      if (cell + 1 > m) m = cell + 1;
    }
    if (check.failed || next.failed) break;
  }
  if (it) fso->freeTransX(fso, it);
  // s equals n just when no state broke off early. The size limits come last because positions
  // were already narrowed to 32 bits; an oversized table is refused here.
  ok = ok && s == n && !list.failed && !used_cells.failed && !used_bases.failed && !check.failed && !next.failed &&
       m <= INT32_MAX && size <= UINT32_MAX;
  if (ok) {
    t->list_size = (uint32_t)size;
    t->list = exact_copy(list.items, size);
    t->check_size = t->next_size = (uint32_t)m;
    t->check = exact_copy(check.items, m);
    t->next = exact_copy(next.items, m);
    ok = t->list && t->check && t->next;
  }
  free_mem(list.items);
  free_mem(used_cells.items);
  free_mem(used_bases.items);
  free_mem(check.items);
  free_mem(next.items);
  if (!ok) {
    free_arrays(t);
    free_mem(t);
    return nullptr;
  }
  // Done last because the lookup reads bases, check and next, which have to be complete.
  for (s = 0; s < n; s++)
    t->predictors[s] = find_transition_li_trigset(t, s, LI_TOP_START_RTN) >= 0 ? 1 : 0;
  check_consistency_li_trigset(t);
  return t;
}

// Walks the pairs in the list and looks up each label through the cells. A mismatch is reported
// and the walk goes on; the result is 1 either way, so it tells the caller nothing.
int32_t check_consistency_li_trigset(li_trigset* t) {
  if (!t) return 1;
  for (uint32_t s = 0; s < t->nb_states; s++) {
    const uint32_t* p = t->list + t->first_trans[s];
    for (uint32_t k = 0; k < t->trans_counts[s]; k++) {
      uint32_t label = p[2 * k], target = p[2 * k + 1];
      int32_t found = find_transition_li_trigset(t, s, label);
      if (found < 0)
        report_error_text(ERR_ERROR, "Incompatible set of transitions");
      else if ((uint32_t)found != target)
        report_error_text(ERR_ERROR, "Incompatible arrival state");
    }
  }
  return 1;
}

// The order of the fields is the format: read_li_trigset takes them in the same sequence, so a
// change here needs the same change there.
void write_li_trigset(FILE* f, li_trigset* t) {
  if (!f || !t) return;
  write_uint32_stream(f, LI_TRIGSET_TAG);
  write_uint32_stream(f, LI_TRIGSET_VERSION);
  const uint32_t n = t->nb_states;
  write_uint32_stream(f, n);
  write_uint32_block_stream(f, t->state_types, n);
  write_uint32_block_stream(f, t->trans_counts, n);
  write_block_stream(t->predictors, 1, n, f);
  write_uint32_block_stream(f, t->first_trans, n);
  write_uint32_stream(f, t->list_size);
  write_uint32_block_stream(f, t->list, t->list_size);
  write_uint32_block_stream(f, t->bases, n);
  write_uint32_stream(f, t->check_size);
  write_uint32_block_stream(f, (const uint32_t*)t->check, t->check_size);
  // The cell count is written again before the second array, and the reader refuses the table when
  // the two counts differ.
  write_uint32_stream(f, t->next_size);
  write_uint32_block_stream(f, (const uint32_t*)t->next, t->next_size);
}

namespace {

// n little-endian words into a new array; null on a cut stream.
uint32_t* read_words(FILE* f, uint32_t n) {
  uint32_t* a = (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)(n ? n : 1) * 4);
  if (!a) return nullptr;
  for (uint32_t k = 0; k < n; k++) {
    const uint8_t* b = (const uint8_t*)&a[k];
    // Decodes in place: the four bytes are combined before the word is overwritten, whatever the
    // machine's byte order. Bytes 1, 2, 0, 0 give 513.
    a[k] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  return a;
}

// Every position, run, end mark, target and cell agrees with the counts.
bool consistent(const li_trigset* t) {
  const uint32_t n = t->nb_states, L = t->list_size, m = t->check_size;
  if (t->next_size != m || m > INT32_MAX) return false;
  // Unused cells pass this test too, since they hold 0 and n is above 0.
  for (uint32_t c = 0; c < m; c++)
    if (t->next[c] < 0 || (uint32_t)t->next[c] >= n) return false;
  for (uint32_t s = 0; s < n; s++) {
    uint64_t first = t->first_trans[s], count = t->trans_counts[s];
    // The sums are 64-bit and cannot wrap. With first = 3 and count = 2 the mark belongs at word
    // 7, so L must be at least 8; this bound also covers the pair reads below.
    if (first + 2 * count >= L || t->list[first + 2 * count] != kEnd) return false;
    for (uint64_t k = 0; k < count; k++) {
      uint32_t label = t->list[first + 2 * k], target = t->list[first + 2 * k + 1];
      uint64_t cell = (uint64_t)t->bases[s] + label;
      if (target >= n || cell >= m || t->check[cell] != (int32_t)label || (uint32_t)t->next[cell] != target)
        return false;
    }
  }
  return true;
}

}  // namespace

li_trigset* read_li_trigset(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!f || !read_uint32_checked_stream(f, &tag) || tag != LI_TRIGSET_TAG) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &version)) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (version != LI_TRIGSET_VERSION) {
    report_error_text(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  li_trigset* t = (li_trigset*)alloc_zeroed_mem(sizeof(li_trigset));
  if (!t) return nullptr;
  uint32_t n = 0;
  bool ok = read_uint32_checked_stream(f, &n) && n > 0;
  t->nb_states = ok ? n : 0;
  // The chain stops at the first failed read. Arrays read so far are already stored in the record,
  // where free_arrays finds them.
  ok = ok && (t->state_types = read_words(f, n)) && (t->trans_counts = read_words(f, n)) &&
       (t->predictors = (uint8_t*)read_alloc_stream(f, n, n)) && (t->first_trans = read_words(f, n)) &&
       read_uint32_checked_stream(f, &t->list_size) && (t->list = read_words(f, t->list_size)) &&
       (t->bases = read_words(f, n)) && read_uint32_checked_stream(f, &t->check_size) &&
       (t->check = (int32_t*)read_words(f, t->check_size)) && read_uint32_checked_stream(f, &t->next_size) &&
       t->next_size == t->check_size && (t->next = (int32_t*)read_words(f, t->next_size));
  // Runs after all arrays are present, because it follows list, bases, check and next together.
  ok = ok && consistent(t);
  if (!ok) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    free_arrays(t);
    free_mem(t);
    return nullptr;
  }
  for (uint32_t s = 0; s < n; s++) t->predictors[s] = t->predictors[s] ? 1 : 0;
  return t;
}

void free_li_trigset(li_trigset* t, uint32_t owner) {
  if (!t || t->owner != owner) return;
  // Counts 0 and 1 both stand for a last holder. From 3, two calls lower the count to 1 and the
  // third frees.
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  free_arrays(t);
  free_mem(t);
}

namespace {

// Adds the 100000001-ended path from state 0 with terminal 5, making state 0
// first when the automaton is empty.
int32_t add_path(li_trigset* t, const uint32_t* path) {
  if (!t->automaton) t->automaton = init_at_l44(16);
  at_l44* a = t->automaton;
  if (!a) return 1;
  // Paths hang from state 0, so an empty automaton needs that state first; a result of 0 is taken
  // as failure and the path is dropped.
  if (a->nb_states == 0 && adjust_to_size_at_l44(a) == 0) return 1;
  add_path_tree_at_l44(a, 0, path, 5);
  t->nb_states = a->nb_states;
  return 1;
}

}  // namespace

int32_t add_term_path_li_trigset(li_trigset* t, const uint32_t* terms, uint32_t term_count, const uint32_t* tail,
                                 uint32_t tail_count, uint32_t priority, uint32_t name_id, li_match_state*) {
  if (!t) return 1;
  // Eight fixed words, the terms, the tail and the end mark: 2 terms and 3 tail words write 14
  // words into room for 15. The sum is 64-bit so large counts do not wrap.
  uint64_t len = 9ull + term_count + tail_count;
  uint32_t* p = (uint32_t*)alloc_mem((len + 1) * 4);
  if (!p) return 1;
  uint64_t k = 0;
  p[k++] = LI_TOP_START_MATCH;
  p[k++] = LI_TOP_START_PUSH;
  for (uint32_t i = 0; i < term_count; i++) p[k++] = terms[i];
  p[k++] = LI_TOP_END_PUSH;
  p[k++] = name_id;
  p[k++] = LI_TOP_END_MATCH;
  p[k++] = LI_TOP_SET_PROG_POINTER;
  p[k++] = LIT_PROGT_CONCEPT_SEQUENCE;
  p[k++] = priority;
  for (uint32_t i = 0; i < tail_count; i++) p[k++] = tail[i];
  p[k] = kEnd;
  add_path(t, p);
  free_mem(p);
  return 1;
}

int32_t add_group_path_li_trigset(li_trigset* t, const uint32_t* values, uint32_t value_count, uint32_t group_id,
                                  li_match_state*) {
  if (!t) return 1;
  // Ten head words, five trailing words, the values and the end mark: 3 values write 19 words into
  // room for 20.
  uint64_t len = 16ull + value_count;
  uint32_t* p = (uint32_t*)alloc_mem((len + 1) * 4);
  if (!p) return 1;
  uint64_t k = 0;
  const uint32_t head[] = {LI_TOP_REMOVE_ITEM, group_id, LI_TOP_START_ALIGNED, LI_TOP_START_MATCH, LI_TOP_START_PUSH,
                           group_id, LI_TOP_END_PUSH, group_id, LI_TOP_END_MATCH, LI_TOP_START_MATCH};
  for (uint32_t v : head) p[k++] = v;
  for (uint32_t i = 0; i < value_count; i++) p[k++] = values[i];
  const uint32_t trail[] = {LI_TOP_END_MATCH, LI_TOP_END_ALIGNED, LI_TOP_SET_PROG_POINTER, LIT_PROGT_REMOVE_ITEM,
                            LI_TOP_PUSH_STACK};
  for (uint32_t v : trail) p[k++] = v;
  p[k] = kEnd;
  add_path(t, p);
  free_mem(p);
  return 1;
}
