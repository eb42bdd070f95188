// at_lt12: states, runs of entries, values, the stream form and path enumeration.
#include "automata/at_lt12/at_lt12.h"

#include <stdio.h>
#include <string.h>

#include "automata/fso_props/fso_props.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Counts of items, not bytes: init_at_lt12 multiplies them by the item size. They are starting
// sizes, as the tables grow when additions fill them.
constexpr uint32_t START_CAPACITY = 5000;
constexpr uint32_t VALUE_CAPACITY = 200;

// Reallocates *p from old_n to new_n items of size bytes, zeroing the new ones.
bool resize(void** p, uint32_t old_n, uint32_t new_n, uint32_t size) {
  // At least one item is requested, so a new size of 0 never becomes a request for 0 bytes. The
  // product is taken in 64 bits and cannot wrap.
  void* q = realloc_mem(*p, (uint64_t)(new_n ? new_n : 1) * size);
  // *p is assigned only after success, so on failure the caller's pointer and its recorded
  // capacity still belong together.
  if (!q) return false;
  if (new_n > old_n) memset((char*)q + (uint64_t)old_n * size, 0, (uint64_t)(new_n - old_n) * size);
  *p = q;
  return true;
}

// The added 1 lets capacities 0 and 1 grow too, where half rounds down to nothing. From 5000 the
// steps are 7501, 11252, 16879 and so on.
inline uint32_t grown(uint32_t capacity) { return capacity + capacity / 2 + 1; }

// Room for entry index i (entries grow by half, the state table follows).
bool entry_room(at_lt12* a, uint32_t i) {
  // The caller must have checked i against AT_LT12_LIMIT, because the capacity is cut to 65536
  // below whatever i is.
  if (i < a->entry_capacity) return true;
  uint32_t cap = a->entry_capacity;
  while (cap <= i) cap = grown(cap);
  // 65536 slots make 65535 the highest index, the largest a 16-bit link can hold. Growth from
  // 56969 would give 85454 and is cut here.
  if (cap > AT_LT12_LIMIT + 1) cap = AT_LT12_LIMIT + 1;
  if (!resize((void**)&a->labels, a->entry_capacity, cap, 1) || !resize((void**)&a->links, a->entry_capacity, cap, 2))
    return false;
  // Recorded once both arrays have grown. If links fails after labels succeeded, the old capacity
  // still holds for both, and a later try zeroes the added part again.
  a->entry_capacity = cap;
  if (a->state_capacity < cap) {
    if (!resize((void**)&a->states, a->state_capacity, cap, 4)) return false;
    a->state_capacity = cap;
  }
  return true;
}


// The end of the run at i: its closing marker, or the entry capacity when it has none.
uint32_t run_end(const at_lt12* a, uint32_t i) {
  while (i < a->entry_capacity && a->labels[i] != a->marker) i++;
  return i;
}

// The closing marker of state s's last run; 0 when a run does not close.
uint32_t last_marker(const at_lt12* a, uint32_t s) {
  // The walk ends because links lead forward. States with no run must not come here: the caller
  // asks only when states[s] is nonzero.
  for (uint32_t i = a->states[s];;) {
    i = run_end(a, i);
    if (i >= a->entry_capacity) return 0;
    if (a->links[i] == 0) return i;
    i = a->links[i];
  }
}

// The result is always 0, so callers can report and return their failure value in one statement.
uint32_t refuse(const char* what, uint32_t n) {
  REPORT_ERROR(ERR_ERROR, "AT_LT12 cannot hold more than 65535 %s (%u)\n", what, n);
  return 0;
}

// The value index of state, given the next free one when it has none; 0 after a
// report when the indices are used up, or when no memory.
uint32_t value_index(at_lt12* a, uint32_t state) {
  // A state that has an index keeps it, so changing a value overwrites its slot and uses up no new
  // index.
  uint32_t index = a->state_words[state];
  if (index) return index;
  if (a->next_value > AT_LT12_LIMIT) return refuse("values", a->next_value);
  // Both setters check the kind before calling, so a kind other than AT_LT12_INTS means floats
  // here.
  uint32_t* cap = a->kind == AT_LT12_INTS ? &a->int_capacity : &a->float_capacity;
  // One slot is kept spare: with capacity 200, the array grows to 301 when index 199 is about to
  // be given out.
  if (a->next_value + 1 >= *cap) {
    void** array = a->kind == AT_LT12_INTS ? (void**)&a->ints : (void**)&a->floats;
    uint32_t more = grown(*cap);
    if (!resize(array, *cap, more, 4)) return 0;
    *cap = more;
  }
  index = a->next_value++;
  a->state_words[state] = (uint16_t)index;
  return index;
}

}  // namespace

at_lt12* init_at_lt12(uint32_t kind) {
  // Zeroed memory supplies defaults used later: marker byte 0, reference count 0, and null for the
  // value arrays this kind does not have, which add_state_at_lt12 tests.
  at_lt12* a = (at_lt12*)alloc_zeroed_mem(sizeof(at_lt12));
  if (!a) return nullptr;
  a->kind = kind;
  a->props = new_props_fso(1);
  a->state_capacity = a->entry_capacity = START_CAPACITY;
  a->states = (uint32_t*)alloc_zeroed_mem(4 * START_CAPACITY);
  a->labels = (uint8_t*)alloc_zeroed_mem(START_CAPACITY);
  a->links = (uint16_t*)alloc_zeroed_mem(2 * START_CAPACITY);
  bool ok = a->props && a->states && a->labels && a->links;
  if (kind == AT_LT12_BYTES) {
    a->byte_capacity = START_CAPACITY;
    ok = ok && (a->state_bytes = (uint8_t*)alloc_zeroed_mem(START_CAPACITY));
  } else if (kind <= AT_LT12_FLOATS) {
    a->word_capacity = START_CAPACITY;
    ok = ok && (a->state_words = (uint16_t*)alloc_zeroed_mem(2 * START_CAPACITY));
    if (kind == AT_LT12_INTS) {
      a->int_capacity = VALUE_CAPACITY;
      ok = ok && (a->ints = (int32_t*)alloc_zeroed_mem(4 * VALUE_CAPACITY));
    } else if (kind == AT_LT12_FLOATS) {
      a->float_capacity = VALUE_CAPACITY;
      ok = ok && (a->floats = (float*)alloc_zeroed_mem(4 * VALUE_CAPACITY));
    }
  } else {
    // An unknown kind does not clear ok, so the automaton is still returned. Its states and
    // transitions work, while the value setters return 0 and value_at_lt12 gives 0.
    fprintf(stderr, "Unknown type.\n");
  }
  if (!ok) {
    // The count is still 0, so this takes the freeing branch whatever the owner key.
    release_at_lt12(a, 0);
    return nullptr;
  }
  a->last_state = QB_ABSENT;
  // Entry 0 is never used for a run, since 0 means "no run" in states and "no next run" in a
  // marker. The first transition thus lands at entry 1 and its marker at 2.
  a->end_index = 1;
  a->next_value = 1;
  return a;
}

// The result is the new count, so the added state's number is the result minus 1. That leaves 0
// free to mean failure.
uint32_t add_state_at_lt12(at_lt12* a) {
  uint32_t n = a->nb_states;
  if (n >= AT_LT12_LIMIT) return refuse("states", n + 1);
  if (n + 1 >= a->state_capacity) {
    uint32_t more = grown(a->state_capacity);
    if (!resize((void**)&a->states, a->state_capacity, more, 4)) return 0;
    a->state_capacity = more;
  }
  if (a->state_words && n + 1 >= a->word_capacity) {
    uint32_t more = grown(a->word_capacity);
    if (!resize((void**)&a->state_words, a->word_capacity, more, 2)) return 0;
    a->word_capacity = more;
  }
  if (a->state_bytes && n + 1 >= a->byte_capacity) {
    uint32_t more = grown(a->byte_capacity);
    if (!resize((void**)&a->state_bytes, a->byte_capacity, more, 1)) return 0;
    a->byte_capacity = more;
  }
  // These slots may hold old data: clear_at_lt12 does not wipe the value tables, so zeroing here
  // keeps a reused state number from showing an earlier value.
  a->states[n] = 0;
  if (a->state_words) a->state_words[n] = 0;
  if (a->state_bytes) a->state_bytes[n] = 0;
  return ++a->nb_states;
}

// Appends at the end of the entry table. Example: two transitions from state 0 take entries 1 and
// 2, with the marker at 3; one from state 1 takes 4, marker 5; another from state 0 takes 6,
// marker 7, and marker 3 is linked to 6.
uint32_t add_trans_at_lt12(at_lt12* a, uint32_t s, uint32_t label, uint32_t arrival) {
  // The low byte alone counts, so 256 matches marker 0 as well. This test precedes the state
  // check, so such a label gives 1 even for a state that does not exist.
  if ((label & 0xFF) == a->marker) return 1;
  // The arrival may be a state not added yet. It must exist before the automaton is written,
  // because tables_hold rejects arrivals at or above nb_states.
  if (s >= a->nb_states || arrival > AT_LT12_LIMIT) return refuse("states", s > arrival ? s : arrival);
  uint32_t e = a->end_index, at;
  bool linked = false;
  if (a->states[s] == 0) {
    // end_index is the closing marker of another state's run; stepping past it keeps that run
    // closed.
    if (a->last_state != QB_ABSENT && a->last_state != s) e++;
    at = e;
  } else if (a->last_state == s) {
    // The state's last run is also the last in the table, so the new transition overwrites its
    // closing marker, whose link is 0, and a new marker follows.
    at = e;
  } else {
    at = e + 1;
    linked = true;
  }
  // The transition at `at`, its closing marker after it.
  if (at + 1 > AT_LT12_LIMIT) return refuse("entries", at + 1);
  // Found before anything is written, so a refusal leaves the existing runs as they were.
  uint32_t closing = linked ? last_marker(a, s) : 0;
  if (linked && !closing) return refuse("entries", at + 1);
  if (!entry_room(a, at + 1)) return 0;
  // Linking waits until room is certain; done earlier, a failed growth would leave the marker
  // pointing at an entry never written.
  if (linked) a->links[closing] = (uint16_t)at;
  if (a->states[s] == 0) a->states[s] = at;
  a->labels[at] = (uint8_t)label;
  a->links[at] = (uint16_t)arrival;
  a->labels[at + 1] = a->marker;
  a->links[at + 1] = 0;
  a->end_index = at + 1;
  a->last_state = s;
  a->nb_transitions++;
  return 1;
}

uint32_t set_int_value_at_lt12(at_lt12* a, uint32_t state, int32_t value) {
  if (a->kind != AT_LT12_INTS || state >= a->nb_states) return 0;
  // 0 is how value_at_lt12 says "no value", so it is not stored. Only the state's index is
  // dropped; a later nonzero value takes a new one.
  if (value == 0) {
    a->state_words[state] = 0;
    return 1;
  }
  uint32_t index = value_index(a, state);
  if (index) a->ints[index] = value;
  return index ? 1 : 0;
}

uint32_t set_float_value_at_lt12(at_lt12* a, uint32_t state, float value) {
  if (a->kind != AT_LT12_FLOATS || state >= a->nb_states) return 0;
  // Negative zero compares equal and is removed too; stored, its nonzero bits would read as a
  // value.
  if (value == 0.0f) {
    a->state_words[state] = 0;
    return 1;
  }
  uint32_t index = value_index(a, state);
  if (index) a->floats[index] = value;
  return index ? 1 : 0;
}

// A transition entry is returned as it is. In the example at add_trans_at_lt12, 3 gives 6 and 7
// gives 0. An index at or past the entry capacity also gives 0.
uint32_t settle_at_lt12(const at_lt12* a, uint32_t i) {
  while (i && i < a->entry_capacity && a->labels[i] == a->marker) i = a->links[i];
  return i < a->entry_capacity ? i : 0;
}

uint32_t value_at_lt12(const at_lt12* a, uint32_t s) {
  if (s >= a->nb_states) return 0;
  switch (a->kind) {
    case AT_LT12_BYTES: return a->state_bytes[s];
    case AT_LT12_WORDS: return a->state_words[s];
    case AT_LT12_INTS: {
      uint32_t i = a->state_words[s];
      // The integer's bits are returned unsigned, so -1 comes back as 4294967295.
      return i && i < a->int_capacity ? (uint32_t)a->ints[i] : 0;
    }
    case AT_LT12_FLOATS: {
      uint32_t i = a->state_words[s], bits = 0;
      if (i && i < a->float_capacity) memcpy(&bits, &a->floats[i], 4);
      return bits;
    }
    default: return 0;
  }
}

// Later runs keep their order, and closing markers do not move, so links stay valid. Path
// iterators store entry indices, so one in progress must be restarted with first_path_at_lt12
// after sorting.
void sort_trans_at_lt12(at_lt12* a) {
  for (uint32_t s = 0; s < a->nb_states; s++) {
    uint32_t first = a->states[s];
    if (!first) continue;
    uint32_t end = run_end(a, first);
    // Insertion sort: runs are short.
    for (uint32_t i = first + 1; i < end; i++) {
      uint8_t l = a->labels[i];
      uint16_t to = a->links[i];
      uint32_t j = i;
      // The strict comparison leaves equal labels in their stored order, and each arrival moves
      // along with its label.
      for (; j > first && a->labels[j - 1] > l; j--) {
        a->labels[j] = a->labels[j - 1];
        a->links[j] = a->links[j - 1];
      }
      a->labels[j] = l;
      a->links[j] = to;
    }
  }
}

// The marker byte, kind, owner and reference count stay. Value slots are handed out again from
// index 1.
void clear_at_lt12(at_lt12* a) {
  reset_props_fso(a->props);
  memset(a->labels, 0, a->entry_capacity);
  memset(a->links, 0, 2 * (uint64_t)a->entry_capacity);
  memset(a->states, 0, 4 * (uint64_t)a->state_capacity);
  a->nb_states = a->nb_transitions = 0;
  a->last_state = QB_ABSENT;
  a->end_index = 1;
  a->next_value = 1;
}

void release_at_lt12(at_lt12* a, int32_t owner) {
  if (!a) return;
  // The owner key matters only above one reference: a wrong key then changes nothing. At 0 or 1
  // the automaton is freed for any key.
  if (a->refcount > 1) {
    if (owner == a->owner) a->refcount--;
    return;
  }
  free_props_fso(a->props);
  free_mem(a->states);
  free_mem(a->labels);
  free_mem(a->links);
  free_mem(a->state_words);
  free_mem(a->ints);
  free_mem(a->floats);
  free_mem(a->state_bytes);
  free_mem(a);
}

// ---- stream form

void write_at_lt12(FILE* f, const at_lt12* a) {
  // The order and widths must match read_at_lt12 field by field, as nothing in the stream names
  // the fields.
  write_uint32_stream(f, AT_LT12_TAG);
  write_uint32_stream(f, a->nb_states);
  write_uint32_stream(f, a->nb_transitions);
  write_props_fso(f, a->props);
  write_uint32_stream(f, a->state_capacity);
  write_uint32_block_stream(f, a->states, a->state_capacity);
  // Saved with end_index so that add_trans_at_lt12 can go on appending correctly after a reload.
  write_uint32_stream(f, a->last_state);
  write_uint32_stream(f, a->end_index);
  write_uint8_stream(f, a->marker);
  write_uint32_stream(f, a->entry_capacity);
  write_block_stream(a->labels, 1, a->entry_capacity, f);
  write_block_stream(a->links, 2, a->entry_capacity, f);
  write_uint32_stream(f, a->kind);
  switch (a->kind) {
    case AT_LT12_BYTES:
      write_uint32_stream(f, a->byte_capacity);
      write_block_stream(a->state_bytes, 1, a->byte_capacity, f);
      break;
    case AT_LT12_WORDS:
    case AT_LT12_INTS:
    case AT_LT12_FLOATS:
      write_uint32_stream(f, a->word_capacity);
      write_block_stream(a->state_words, 2, a->word_capacity, f);
      if (a->kind == AT_LT12_WORDS) break;
      write_uint32_stream(f, a->next_value);
      write_uint32_stream(f, a->kind == AT_LT12_INTS ? a->int_capacity : a->float_capacity);
      write_block_stream(a->kind == AT_LT12_INTS ? (const void*)a->ints : (const void*)a->floats, 4,
                         a->kind == AT_LT12_INTS ? a->int_capacity : a->float_capacity, f);
      break;
    default: break;
  }
}

namespace {

at_lt12* incorrect(at_lt12* a, uint32_t word) {
  // The word printed is the stream's first one, whichever part failed, so a bad body behind a
  // correct tag reports 20394.
  REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", word);
  release_at_lt12(a, 0);
  return nullptr;
}

// A capacity word and that many items of size bytes into *array; false when the
// capacity passes max or the stream.
bool read_array(FILE* f, uint32_t* capacity, void** array, uint32_t size, uint32_t max) {
  // The limit is tested before the capacity is used as a size, so a huge count is refused without
  // an allocation.
  if (!read_uint32_checked_stream(f, capacity) || *capacity > max) return false;
  uint64_t n = (uint64_t)*capacity * size;
  *array = read_alloc_stream(f, n, n ? n : 1);
  return *array != nullptr;
}

// True when states, runs, links, arrivals and value indices lie in their tables
// and every link leads forward.
bool tables_hold(const at_lt12* a) {
  if (a->nb_states > a->state_capacity || a->nb_states > AT_LT12_LIMIT || a->end_index >= a->entry_capacity ||
      a->entry_capacity == 0)
    return false;
  for (uint32_t s = 0; s < a->nb_states; s++)
    if (a->states[s] >= a->entry_capacity) return false;
  for (uint32_t i = 1; i < a->entry_capacity; i++) {
    uint32_t v = a->links[i];
    // A marker's link must be 0 or greater than its own index, which keeps walks along links from
    // looping. Arrivals are checked up to end_index; slots after it are unused.
    if (a->labels[i] == a->marker ? v != 0 && v <= i : v >= a->nb_states && i <= a->end_index) return false;
  }
  switch (a->kind) {
    case AT_LT12_BYTES: return a->byte_capacity >= a->nb_states;
    case AT_LT12_WORDS: return a->word_capacity >= a->nb_states;
    case AT_LT12_INTS:
    case AT_LT12_FLOATS: {
      uint32_t cap = a->kind == AT_LT12_INTS ? a->int_capacity : a->float_capacity;
      // next_value may equal the capacity, since value_index grows the array before using that
      // slot.
      if (a->word_capacity < a->nb_states || a->next_value > cap) return false;
      for (uint32_t s = 0; s < a->nb_states; s++)
        if (a->state_words[s] >= cap) return false;
      return true;
    }
    default: return false;
  }
}

}  // namespace

at_lt12* read_at_lt12(FILE* f) {
  uint32_t first = read_uint32_stream(f);
  // A wrong first word is only reported.
  if (first != AT_LT12_TAG) REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", first);
  at_lt12* a = (at_lt12*)alloc_zeroed_mem(sizeof(at_lt12));
  if (!a) return nullptr;
  uint32_t last, end, marker, value_cap = 0;
  // The chain reads in stream order and stops at the first failure. What was already read hangs on
  // a, so incorrect() can release it.
  bool ok = read_uint32_checked_stream(f, &a->nb_states) && read_uint32_checked_stream(f, &a->nb_transitions) &&
            (a->props = read_props_fso(f)) != nullptr &&
            read_array(f, &a->state_capacity, (void**)&a->states, 4, 4 * (AT_LT12_LIMIT + 1)) &&
            read_uint32_checked_stream(f, &last) && read_uint32_checked_stream(f, &end) &&
            read_block_stream(&marker, 1, 1, f) == 1;
  if (!ok) return incorrect(a, first);
  a->last_state = last;
  a->end_index = end;
  a->marker = (uint8_t)marker;
  uint32_t entries;
  // Each entry takes 3 bytes, one for the label and two for the link, so 65536 entries need
  // 196608. This is tested before either array is allocated.
  ok = read_uint32_checked_stream(f, &entries) && entries <= AT_LT12_LIMIT + 1 && stream_may_hold(f, 3 * (uint64_t)entries) &&
       (a->labels = (uint8_t*)read_alloc_stream(f, entries, entries + 1)) != nullptr &&
       (a->links = (uint16_t*)read_alloc_stream(f, 2 * (uint64_t)entries, 2 * (uint64_t)entries + 2)) != nullptr &&
       read_uint32_checked_stream(f, &a->kind);
  a->entry_capacity = entries;
  if (ok) {
    const uint32_t max = 4 * (AT_LT12_LIMIT + 1);
    switch (a->kind) {
      case AT_LT12_BYTES: ok = read_array(f, &a->byte_capacity, (void**)&a->state_bytes, 1, max); break;
      case AT_LT12_WORDS: ok = read_array(f, &a->word_capacity, (void**)&a->state_words, 2, max); break;
      case AT_LT12_INTS:
      case AT_LT12_FLOATS:
        ok = read_array(f, &a->word_capacity, (void**)&a->state_words, 2, max) &&
             read_uint32_checked_stream(f, &a->next_value) &&
             read_array(f, &value_cap, a->kind == AT_LT12_INTS ? (void**)&a->ints : (void**)&a->floats, 4, max);
        if (a->kind == AT_LT12_INTS) a->int_capacity = value_cap;
        else a->float_capacity = value_cap;
        break;
      default: ok = false;
    }
  }
  // tables_hold indexes the arrays without null checks, so it runs only when all of them were
  // read.
  if (!ok || !tables_hold(a)) return incorrect(a, first);
  return a;
}

// ---- path enumeration

namespace {

// Room for depth + 2 levels.
bool path_room(at_lt12_path* p) {
  // Covers states[depth + 1] and the NUL after a step. At depth 0 with capacity 2 the arrays grow
  // to 3.
  if (p->depth + 2 < p->capacity) return true;
  uint32_t more = p->depth + (p->depth + 2) / 2 + 2;
  if (!resize((void**)&p->states, p->capacity, more, 2) || !resize((void**)&p->entries, p->capacity, more, 4) ||
      !resize((void**)&p->text, p->capacity, more, 1))
    return false;
  p->capacity = more;
  return true;
}

// Descends from the state reached through first transitions while it has no
// value. A path as long as there are states runs in a cycle: it stops there.
uint32_t descend(at_lt12_path* p, const at_lt12* a) {
  for (;;) {
    uint32_t s = p->states[p->depth];
    uint32_t e = s < a->nb_states ? settle_at_lt12(a, a->states[s]) : 0;
    // A path without a repeated state has fewer transitions than there are states, so the depth
    // limit cuts only paths that run in a cycle.
    if (value_at_lt12(a, s) || !e || p->depth >= a->nb_states || !path_room(p)) break;
    p->entries[p->depth] = e;
    p->text[p->depth] = a->labels[e];
    p->depth++;
    p->states[p->depth] = a->links[e];
  }
  p->text[p->depth] = 0;
  uint32_t v = value_at_lt12(a, p->states[p->depth]);
  return v ? v : QB_ABSENT;
}

}  // namespace

at_lt12_path* new_path_iterator_at_lt12(uint32_t capacity) {
  at_lt12_path* p = (at_lt12_path*)alloc_zeroed_mem(sizeof(at_lt12_path));
  if (!p) return nullptr;
  // At least 2, because first_path_at_lt12 writes level 0 without asking for room.
  p->capacity = capacity < 2 ? 2 : capacity;
  p->states = (uint16_t*)alloc_zeroed_mem(2 * (uint64_t)p->capacity);
  p->entries = (uint32_t*)alloc_zeroed_mem(4 * (uint64_t)p->capacity);
  p->text = (uint8_t*)alloc_zeroed_mem(p->capacity);
  if (!p->states || !p->entries || !p->text) {
    free_path_iterator_at_lt12(p);
    return nullptr;
  }
  return p;
}

uint32_t first_path_at_lt12(at_lt12_path* p, const at_lt12* a, uint32_t start, uint32_t* final_state) {
  p->depth = 0;
  p->states[0] = (uint16_t)start;
  uint32_t v = descend(p, a);
  if (final_state) *final_state = p->states[p->depth];
  return v;
}

// Tries to lengthen the path first, then to replace its last entry, then shorter prefixes. With
// "a" and "ab" accepted, "a" is extended to "ab", and the next call ends. A dead end without a
// value also returns QB_ABSENT, but with depth at least 1; the end leaves depth 0.
uint32_t next_path_at_lt12(at_lt12_path* p, const at_lt12* a) {
  if (a->kind > AT_LT12_FLOATS) {
    REPORT_ERROR(ERR_ERROR, "Unknown type (%u)\n", a->kind);
    return QB_ABSENT;
  }
  uint32_t s = p->states[p->depth];
  bool extends = s < a->nb_states && settle_at_lt12(a, a->states[s]) != 0 && p->depth < a->nb_states;
  if (!extends) {
    for (;;) {
      if (p->depth == 0) {
        p->text[0] = 0;
        return QB_ABSENT;
      }
      // The entry after the last one taken is either the next transition or the closing marker,
      // which settle_at_lt12 follows to the state's next run. 0 means this level is used up.
      uint32_t e = settle_at_lt12(a, p->entries[p->depth - 1] + 1);
      if (e) {
        p->entries[p->depth - 1] = e;
        p->text[p->depth - 1] = a->labels[e];
        p->states[p->depth] = a->links[e];
        break;
      }
      p->depth--;
    }
  } else if (path_room(p)) {
    uint32_t e = settle_at_lt12(a, a->states[s]);
    p->entries[p->depth] = e;
    p->text[p->depth] = a->labels[e];
    p->depth++;
    p->states[p->depth] = a->links[e];
  }
  return descend(p, a);
}

void path_to_d_string_at_lt12(d_string* out, const at_lt12_path* p, const at_lt12* a) {
  // QB_ABSENT is larger than any byte, so without an epsilon table no path byte is dropped.
  uint32_t eps = a->props && a->props->epsilon ? a->props->epsilon[0] : QB_ABSENT;
  reset_d_string(out);
  for (uint32_t i = 0; i < p->depth; i++)
    if (p->text[i] != eps) append_char_d_string(out, (char)p->text[i]);
}

void free_path_iterator_at_lt12(at_lt12_path* p) {
  // Also called by new_path_iterator_at_lt12 when only some arrays were allocated. The automaton
  // is not owned by the iterator and is left alone.
  if (!p) return;
  free_mem(p->states);
  free_mem(p->entries);
  free_mem(p->text);
  free_mem(p);
}
