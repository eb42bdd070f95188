// at_lt44: building, the unions, the stored form and the memory image.
#include "automata/at_lt44/at_lt44.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/at_lt44/at_lt44_internal.h"
#include "automata/fso_props/fso_props.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/pool/pool_kind.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// These capacities stand in when init is passed QB_ABSENT; an explicit 0 is kept as 0 and leaves
// the arrays unallocated.
constexpr uint32_t DEFAULT_STATES = 1000;
constexpr uint32_t DEFAULT_WORDS = 10000;
constexpr uint32_t FIRST_STATE_CAPACITY = 10;
constexpr uint32_t FIRST_WORD_CAPACITY = 10;

// Room for n states in starts and values (new values 0).
bool grow_states(at_lt44* a, uint64_t n) {
  // Owner -1 marks a record whose arrays lie inside a memory image, so they must not be passed to
  // realloc. Each new pointer is stored as soon as its realloc succeeds, because the old one is
  // then dead. The capacity changes last, so a failure on values leaves the record usable at its
  // old size.
  if (n <= a->state_capacity) return true;
  if (a->owner == -1 || n > UINT32_MAX) return false;
  uint32_t* starts = (uint32_t*)realloc_mem(a->starts, n * sizeof(uint32_t));
  if (!starts) return false;
  a->starts = starts;
  int32_t* values = (int32_t*)realloc_mem(a->values, n * sizeof(int32_t));
  if (!values) return false;
  memset(values + a->state_capacity, 0, (n - a->state_capacity) * sizeof(int32_t));
  a->values = values;
  a->state_capacity = (uint32_t)n;
  return true;
}

// Room for n words, exactly n when short.
bool grow_words_exact(at_lt44* a, uint64_t n) {
  if (n <= a->word_capacity) return true;
  if (a->owner == -1 || n > UINT32_MAX) return false;
  uint32_t* words = (uint32_t*)realloc_mem(a->words, n * sizeof(uint32_t));
  if (!words) return false;
  a->words = words;
  a->word_capacity = (uint32_t)n;
  return true;
}

// Room for n words, doubling when short.
bool grow_words(at_lt44* a, uint64_t n) {
  if (n <= a->word_capacity) return true;
  // Capacity 10 becomes 20 for a request of 11, but 35 for a request of 35. The doubled figure is
  // held to 32 bits, so a request beyond that is refused by the exact form.
  uint64_t grown = a->word_capacity ? 2 * (uint64_t)a->word_capacity : FIRST_WORD_CAPACITY;
  if (grown > UINT32_MAX) grown = UINT32_MAX;
  return grow_words_exact(a, grown > n ? grown : n);
}

// Arrival x of B as a state of the union of A (nA states) and B (nB states).
inline uint32_t renumbered(uint32_t x, uint32_t nA, uint32_t nB) {
  // With nA = 4 and nB = 5, B's states 1, 2, 3 become 3, 4, 5 and its last state 4 becomes 6, the
  // shared final state. State 0 would map to nA - 2, a state of A, so no transition of B may
  // arrive at its state 0.
  return x == nB - 1 ? nA + nB - 3 : nA + x - 2;
}

// A stored capacity for used entries, bounded by twice the use plus a little.
inline uint64_t capped(uint32_t capacity, uint64_t used) {
  // For 10 used entries the bound is 1020, so a stored capacity of 5000 is cut to 1020 while one
  // of 64 is kept.
  uint64_t bound = 2 * used + 1000;
  return capacity < bound ? capacity : bound;
}

}  // namespace

// Releasing under the record's own key gets past the owner test in release. Null is accepted for
// failures that come before a record exists, and the null result lets callers return this call
// directly.
at_lt44* incorrect_object_at_lt44(at_lt44* a) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type\n");
  release_at_lt44(a, a ? a->owner : 0);
  return nullptr;
}

// Walks label and arrival pairs from the state's start until QB_LIST_END stands where a label
// would. Only label positions are tested, hence the step of 2.
uint32_t pairs_of_state_at_lt44(const at_lt44* a, uint32_t s) {
  uint32_t k = 0;
  for (uint32_t i = a->starts[s]; a->words[i] != QB_LIST_END; i += 2) k++;
  return k;
}

// Tests that the lists fill words 0 to end without gaps or overlaps, which is what lets the other
// functions walk to a terminator with no bounds test. For starts 0, 3 and end 5, state 0 must
// close at word 2 and state 1 at word 5, each holding one pair. An automaton without states passes
// with end 0 alone, and its arrays are not touched.
bool lists_chain_at_lt44(const uint32_t* starts, const uint32_t* words, uint32_t n, uint32_t end) {
  if (n == 0) return end == 0;
  if (starts[0] != 0) return false;
  for (uint32_t s = 0; s < n; s++) {
    uint32_t close = s + 1 < n ? starts[s + 1] - 1 : end;
    // A list closes at the end index at the latest: no word past it is read.
    if (starts[s] > end || close > end || (s + 1 < n && starts[s + 1] <= starts[s])) return false;
    // A list is whole pairs followed by its terminator, so the distance from start to terminator
    // must be even.
    if ((close - starts[s]) % 2 != 0) return false;
    // A label equal to QB_LIST_END would end a walk early, and an arrival must name one of the n
    // states.
    uint32_t i = starts[s];
    for (; i < close; i += 2)
      if (words[i] == QB_LIST_END || words[i + 1] >= n) return false;
    if (words[close] != QB_LIST_END) return false;
  }
  return true;
}

// Builds on a zeroed record, so a failure part way can go through the normal release. The alphabet
// stays null until alph_of_at_lt44 or a caller supplies it.
at_lt44* init_at_lt44(uint32_t state_capacity, uint32_t word_capacity) {
  if (state_capacity == QB_ABSENT) state_capacity = DEFAULT_STATES;
  if (word_capacity == QB_ABSENT) word_capacity = DEFAULT_WORDS;
  at_lt44* a = (at_lt44*)alloc_zeroed_mem(sizeof(at_lt44));
  if (!a) return nullptr;
  a->props = new_props_fso(1);
  if (!a->props || !grow_states(a, state_capacity) || !grow_words_exact(a, word_capacity)) {
    release_at_lt44(a, 0);
    return nullptr;
  }
  return a;
}

// Returns the new state count, or the unchanged count on failure, so a caller detects failure by
// comparing with the count before the call. The new state has value 0 and an empty list, just a
// terminator placed after the previous state's.
uint32_t add_state_at_lt44(at_lt44* a) {
  uint32_t n = a->nb_states;
  if (n == UINT32_MAX - 1) return n;
  // One slot is kept spare: with capacity 10, the tenth state (n = 9) already doubles the arrays
  // to 20.
  if ((uint64_t)n + 1 >= a->state_capacity) {
    uint64_t grown = a->state_capacity ? 2 * (uint64_t)a->state_capacity : FIRST_STATE_CAPACITY;
    if (grown < (uint64_t)n + 2) grown = (uint64_t)n + 2;
    if (grown > UINT32_MAX) grown = UINT32_MAX;
    if (!grow_states(a, grown)) return n;
  }
  // An end of 0 occurs both with no states and with one state whose list is empty, so the count
  // has to decide whether word 0 is free.
  uint64_t at = n == 0 ? 0 : (uint64_t)a->end + 1;
  if (!grow_words(a, at + 2)) return n;
  a->starts[n] = (uint32_t)at;
  a->words[at] = QB_LIST_END;
  a->end = (uint32_t)at;
  a->values[n] = 0;
  a->nb_states = n + 1;
  return a->nb_states;
}

// Adds the pair to the state added last, since its list is the one that closes at end. The old
// terminator is overwritten: with end 2, words 2, 3 and 4 become label, arrival and QB_LIST_END,
// and end becomes 4. The arrival is not checked, which lets the union name states it adds later.
// Returns 0, changing no list, when there is no state or no room.
uint32_t append_trans_at_lt44(at_lt44* a, uint32_t label, uint32_t arrival) {
  if (a->nb_states == 0 || !grow_words_exact(a, (uint64_t)a->end + 3)) return 0;
  a->words[a->end] = label;
  a->words[a->end + 1] = arrival;
  a->words[a->end + 2] = QB_LIST_END;
  a->end += 2;
  a->nb_transitions++;
  return 1;
}

uint32_t reserve_states_at_lt44(at_lt44* a, uint32_t n) { return grow_states(a, n) ? 1 : 0; }

// Arrays, capacities, props and alphabet stay for reuse. Old starts and values need no wiping
// because add_state_at_lt44 sets both for each state it adds.
void clear_at_lt44(at_lt44* a) {
  a->nb_states = 0;
  a->nb_transitions = 0;
  a->end = 0;
}

// The result is the index of the label in words, so the arrival is at the next index. With
// duplicate labels the earliest pair wins.
uint32_t find_trans_at_lt44(at_lt44* a, uint32_t state, uint32_t label) {
  if (state >= a->nb_states) return QB_ABSENT;
  for (uint32_t i = a->starts[state]; a->words[i] != QB_LIST_END; i += 2)
    if (a->words[i] == label) return i;
  return QB_ABSENT;
}

// Merges B into A, leaving B unchanged: the two initial states become one and so do the two last
// states. Both last states must have empty lists, because pairs on A's would pass to B's state 1
// and pairs on B's are not copied. With nA = 4 and nB = 5 the result has 7 states and F = 6.
void union_at_lt44(at_lt44* A, at_lt44* B) {
  uint32_t nA = A->nb_states, nB = B->nb_states;
  uint32_t F = nA + nB - 3;
  // Room for both word arrays is taken before anything changes, so a failure here leaves A as it
  // was.
  if (!grow_words(A, (uint64_t)A->end + 1 + B->end + 1 + 2)) return;
  // A's final state becomes F.
  for (uint32_t s = 0; s < nA; s++)
    for (uint32_t i = A->starts[s]; A->words[i] != QB_LIST_END; i += 2)
      if (A->words[i + 1] == nA - 1) A->words[i + 1] = F;
  // B's state-0 pairs go at the end of A's state-0 list.
  uint32_t k = pairs_of_state_at_lt44(B, 0);
  // Index of the terminator of A's state 0. With two pairs there and k = 3, close is 4: the words
  // from 5 on move to 11 and the terminator is rewritten at 10. All later starts move by the same
  // 2k.
  uint32_t close = A->starts[0] + 2 * pairs_of_state_at_lt44(A, 0);
  memmove(A->words + close + 1 + 2 * k, A->words + close + 1, (uint64_t)(A->end - close) * sizeof(uint32_t));
  for (uint32_t s = 1; s < nA; s++) A->starts[s] += 2 * k;
  A->end += 2 * k;
  for (uint32_t j = 0; j < k; j++) {
    A->words[close + 2 * j] = B->words[2 * j];
    A->words[close + 2 * j + 1] = renumbered(B->words[2 * j + 1], nA, nB);
  }
  A->words[close + 2 * k] = QB_LIST_END;
  A->nb_transitions += k;
  // B's inner states follow, its state 1 taking over A's old last state.
  for (uint32_t x = 1; x + 1 < nB; x++) {
    // For x = 1 no state is added: A's old last state has its empty list at the end of words, so
    // the appends land in it.
    if (x > 1) add_state_at_lt44(A);
    for (uint32_t i = B->starts[x]; B->words[i] != QB_LIST_END; i += 2)
      append_trans_at_lt44(A, B->words[i], renumbered(B->words[i + 1], nA, nB));
  }
  add_state_at_lt44(A);
  // The old last state is now an inner state and must lose its final value, which F carries
  // instead.
  A->values[nA - 1] = 0;
  A->values[F] = 5;
}

// Keeps one data item per transition in step with the union's word order: A's state-0 items, B's
// state-0 items, the rest of A's, the rest of B's. With 5 items in A (2 at state 0) and 4 in B (1
// at state 0), the order is a0 a1 b0 a2 a3 a4 b1 b2 b3.
void union_with_data_at_lt44(at_lt44* A, int_array* a_data, at_lt44* B, int_array* b_data, int_array* scratch) {
  uint32_t room = A->end + B->end + 3;
  if (!reserve_int_array(a_data, room) || !reserve_int_array(scratch, room)) return;
  uint32_t a0 = pairs_of_state_at_lt44(A, 0), b0 = pairs_of_state_at_lt44(B, 0);
  uint32_t at = 0;
  for (uint32_t j = 0; j < a0; j++) scratch->items[at++] = get_int_array(a_data, j);
  for (uint32_t j = 0; j < b0; j++) scratch->items[at++] = get_int_array(b_data, j);
  for (uint32_t j = a0; j < A->nb_transitions; j++) scratch->items[at++] = get_int_array(a_data, j);
  for (uint32_t j = b0; j < B->nb_transitions; j++) scratch->items[at++] = get_int_array(b_data, j);
  memcpy(a_data->items, scratch->items, (uint64_t)at * sizeof(int32_t));
  // The union comes last because it changes the pair counts and transition total that the
  // reordering reads.
  union_at_lt44(A, B);
}

// Creates the integer alphabet on first use and keeps it in the record, so later calls return the
// same one. A reference is taken only under owner key 0, matching the test in release.
alph_o* alph_of_at_lt44(at_lt44* a) {
  if (!a->alph) {
    alph_o* alph = new_alph_o_int();
    if (!alph) return nullptr;
    if (alph->owner == 0) add_ref_alph_o(alph);
    a->alph = alph;
  }
  return a->alph;
}

void write_at_lt44(FILE* f, at_lt44* a) {
  write_header_stream(f, AT_LT44_TAG, AT_LT44_TYPE);
  write_alph_o(f, alph_of_at_lt44(a));
  write_props_fso(f, a->props);
  uint32_t words = a->end + 1;
  write_uint32_stream(f, a->nb_states);
  write_uint32_stream(f, a->nb_transitions);
  // The stored capacities are raised to at least the used sizes, since the reader refuses a state
  // count or word count above them.
  write_uint32_stream(f, a->state_capacity > a->nb_states ? a->state_capacity : a->nb_states);
  write_uint32_stream(f, a->word_capacity > words ? a->word_capacity : words);
  write_uint32_stream(f, a->end);
  // Without states the arrays may be null, so the single terminator the reader expects for end 0
  // is written directly, with no starts or values.
  if (a->nb_states == 0) {
    write_uint32_stream(f, QB_LIST_END);
    return;
  }
  write_uint32_block_stream(f, a->starts, a->nb_states);
  write_uint32_block_stream(f, a->words, words);
  write_uint32_block_stream(f, (const uint32_t*)a->values, a->nb_states);
}

at_lt44* read_at_lt44(FILE* f) {
  uint32_t tag;
  if (read_header_stream(f, &tag) != AT_LT44_TYPE) return incorrect_object_at_lt44(nullptr);
  alph_o* alph = read_alph_o_fs(f);
  if (!alph) return nullptr;
  if (alph->owner == 0) add_ref_alph_o(alph);
  // Zero capacities leave the three arrays unallocated, as the stream's own arrays replace them
  // below.
  at_lt44* a = init_at_lt44(0, 0);
  if (!a) {
    if (alph->owner == 0) release_alph_o(alph, 0);
    return nullptr;
  }
  a->alph = alph;
  free_props_fso(a->props);
  a->props = read_props_fso(f);
  if (!a->props || a->props->dimension == 0) return incorrect_object_at_lt44(a);
  uint32_t n, t, states, words, end;
  if (!read_uint32_checked_stream(f, &n) || !read_uint32_checked_stream(f, &t) ||
      !read_uint32_checked_stream(f, &states) || !read_uint32_checked_stream(f, &words) ||
      !read_uint32_checked_stream(f, &end))
    return incorrect_object_at_lt44(a);
  // Computed in 64 bits so that large counts cannot wrap: 4 bytes each for a start and a value per
  // state, plus 4 per word. With n = 10 and end = 24 that is 180 bytes.
  uint64_t stored = (uint64_t)n * 8 + ((uint64_t)end + 1) * 4;
  if (n > states || (uint64_t)end + 1 > words || !stream_may_hold(f, stored)) return incorrect_object_at_lt44(a);
  // Arrays at the stored capacities, but only as large as what arrives when the
  // stream cannot vouch for its size.
  uint32_t* s = (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)n * 4);
  uint32_t* w = s ? (uint32_t*)read_alloc_stream(f, ((uint64_t)end + 1) * 4, ((uint64_t)end + 1) * 4) : nullptr;
  int32_t* v = w ? (int32_t*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)n * 4) : nullptr;
  if (!v || !lists_chain_at_lt44(s, w, n, end)) {
    free_mem(s);
    free_mem(w);
    free_mem(v);
    return incorrect_object_at_lt44(a);
  }
  // From here the record owns the arrays just read, so later failures free them through release.
  free_mem(a->starts);
  free_mem(a->words);
  free_mem(a->values);
  a->starts = s;
  a->words = w;
  a->values = v;
  // The capacities start at what was really read, so growing afterwards zeroes the values past n
  // and leaves the read ones alone.
  a->state_capacity = n;
  a->word_capacity = end + 1;
  a->nb_states = n;
  a->end = end;
  // The transition count is derived from the checked lists and not taken from the stream: end + 1
  // words less n terminators, halved. With end = 6 and n = 3 that gives 2.
  uint64_t pairs = ((uint64_t)end + 1 - n) / 2;
  a->nb_transitions = n ? (uint32_t)pairs : 0;
  (void)t;
  // The stored capacities are hints: a corrupt one must not claim the memory.
  if (!grow_states(a, capped(states, n)) || !grow_words_exact(a, capped(words, end + 1)))
    return incorrect_object_at_lt44(a);
  return a;
}

// A key that differs from the record's owner is ignored, except that a record with owner -1
// accepts any key. Counts 0 and 1 both free the record, so one that was never referenced can be
// released directly.
void release_at_lt44(at_lt44* a, int32_t owner) {
  if (!a) return;
  if (a->owner != -1 && owner != a->owner) return;
  if (a->refcount >= 2) {
    a->refcount--;
    return;
  }
  // A rebuilt record's alphabet was rebuilt on the heap with it: key -1 frees its table too.
  if (a->alph && a->alph->owner == 0) release_alph_o(a->alph, a->owner == -1 ? -1 : 0);
  if (a->owner == -1) {
    // The props arrays and the three tables are the image's.
    free_mem(a->props);
  } else {
    free_props_fso(a->props);
    free_mem(a->starts);
    free_mem(a->words);
    free_mem(a->values);
  }
  free_mem(a);
}

// ---- memory image

uint64_t serialized_size_at_lt44(at_lt44* a) {
  // Must add up the same pieces, with the same rounding to 8, as serialize_at_lt44 writes. With 3
  // states and end 6, starts and values take 16 bytes each and words 32.
  uint64_t size = align8_size(sizeof(at_lt44));
  if (a->alph) size += align8_size(size_serialized_alph_o(a->alph));
  size += align8_size(serialized_size_props_fso(a->props));
  size += 2 * align8_size(4 * (uint64_t)a->nb_states) + align8_size(4 * ((uint64_t)a->end + 1));
  return size;
}

uint64_t serialize_at_lt44(void* block, at_lt44* a) {
  using read_only_format::place;
  uint8_t* base = (uint8_t*)block;
  uint64_t pos = 0;
  // The record is copied first and its pointers are then overwritten with addresses inside the
  // block. These are absolute, so a reader at another address has to relocate them.
  at_lt44* image = (at_lt44*)place(base, &pos, a, sizeof(at_lt44));
  if (a->alph) {
    image->alph = (alph_o*)(base + pos);
    advance_align8_offset(&pos, serialize_alph_o(base + pos, a->alph));
  }
  image->props = (fso_props*)(base + pos);
  advance_align8_offset(&pos, serialize_props_fso(base + pos, a->props));
  // Gives the copies a non-null source when there are no states: starts and values copy 0 bytes,
  // and words copies the one terminator.
  const uint32_t no_state_words[1] = {QB_LIST_END};
  image->starts = (uint32_t*)place(base, &pos, a->nb_states ? a->starts : no_state_words, 4 * (uint64_t)a->nb_states);
  image->words = (uint32_t*)place(base, &pos, a->nb_states ? a->words : no_state_words, 4 * ((uint64_t)a->end + 1));
  image->values = (int32_t*)place(base, &pos, a->nb_states ? (const void*)a->values : no_state_words, 4 * (uint64_t)a->nb_states);
  return pos;
}

// Builds a heap record whose starts, words and values still point into the image, so the image
// must outlive it. Pointers are relocated and the lists checked before anything is allocated.
at_lt44* offset_pointers_in_range_at_lt44(const void* image, image_move move, plmr*, image_range range) {
  using read_only_format::props_image_inside;
  using read_only_format::relocated;
  if (!image || !image_aligned(image, 8) || !image_range_holds(range, image, sizeof(at_lt44)))
    return incorrect_object_at_lt44(nullptr);
  // Relocation works on a local copy, so the image itself is not written to.
  at_lt44 rec;
  memcpy(&rec, image, sizeof rec);
  bool checked = range.begin || range.end;
  bool ok = rec.props && rec.nb_states <= rec.state_capacity && rec.end < rec.word_capacity;
  uint64_t n = rec.nb_states;
  void* alph_image = (void*)relocated(rec.alph, 8, 8, move, range, &ok);
  const fso_props* props = (const fso_props*)relocated(rec.props, sizeof(fso_props), 8, move, range, &ok);
  rec.starts = (uint32_t*)relocated(rec.starts, 4 * n, 4, move, range, &ok);
  rec.words = (uint32_t*)relocated(rec.words, 4 * ((uint64_t)rec.end + 1), 4, move, range, &ok);
  rec.values = (int32_t*)relocated(rec.values, 4 * n, 4, move, range, &ok);
  // A mapping the caller did not write: the props arrays must lie in it too.
  if (ok && checked) ok = props_image_inside(props, move, range);
  if (!ok || !rec.words || (n && (!rec.starts || !rec.values)) ||
      !lists_chain_at_lt44(rec.starts, rec.words, rec.nb_states, rec.end))
    return incorrect_object_at_lt44(nullptr);
  at_lt44* a = (at_lt44*)alloc_mem(sizeof(at_lt44));
  if (!a) return nullptr;
  *a = rec;
  a->refcount = 0;
  // Owner -1 makes the growth functions refuse and makes release leave the three tables alone.
  a->owner = -1;
  // Cleared until the alphabet is rebuilt, so a release after a failure does not act on the
  // image's pointer.
  a->alph = nullptr;
  a->props = clone_props_fso_in_range(props, move, nullptr, range);
  // The image is never grown: its capacities are what it holds.
  a->state_capacity = a->nb_states;
  a->word_capacity = a->end + 1;
  if (alph_image && a->props) {
    a->alph = offset_pointers_in_range_alph_o(alph_image, move, nullptr, range);
    if (a->alph && a->alph->owner == 0) add_ref_alph_o(a->alph);
  }
  if (!a->props || (alph_image && !a->alph)) {
    release_at_lt44(a, -1);
    return nullptr;
  }
  return a;
}

// The empty range turns off the range-dependent props check; the record and list checks still run.
at_lt44* offset_pointers_at_lt44_with_plmr(void* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_at_lt44(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// ---- pool

at_lt44* take_at_lt44_pool(object_pool* pool, alph_o* alph) {
  // Reuses an entry that is not taken and has the same alphabet pointer; equal contents in another
  // alphabet do not match. The entry is returned with whatever states it last held, as nothing is
  // cleared here.
  for (uint32_t i = 0; i < pool->count; i++) {
    at_lt44* a = (at_lt44*)get_ptr_array(pool->items, i);
    if (pool->flags->buf[i] || a->alph != alph) continue;
    pool->flags->buf[i] = 1;
    return a;
  }
  at_lt44* a = init_at_lt44(100, 100);
  if (!a) return nullptr;
  // The reference comes before the append, so that the release on failure has one to give back.
  if (alph && alph->owner == 0) add_ref_alph_o(alph);
  a->alph = alph;
  if (!append_taken_pool(pool, a)) {
    release_at_lt44(a, 0);
    return nullptr;
  }
  // This reference is the one that free_at_lt44_pool gives back with key 0. A record that has
  // gained another reference by then survives with its count lowered.
  if (a->owner == 0) a->refcount++;
  return a;
}

void free_at_lt44_pool(object_pool* pool, int32_t owner) {
  free_objects_pool<at_lt44>(pool, owner, [](at_lt44* a) { release_at_lt44(a, 0); });
}
