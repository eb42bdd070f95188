// at_l13: states, transitions, the stored form and the word counts.
#include "automata/at_l13/at_l13.h"

#include <string.h>

#include "automata/at_l13/at_l13_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/code/hf_ascii.h"

namespace {

constexpr uint32_t AT_L13_TAG = 106;
constexpr uint32_t AT_L13_VERSION = 24;
constexpr uint32_t REGION_BLOCK_BYTES = 160000;
// Growth stops here whatever the state numbering allows.
constexpr uint32_t MAX_AT_L13_STATES = 1000000000;
// State records taken at creation at most; the block grows to the capacity as states come.
constexpr uint32_t INITIAL_ROOM = 65536;
// Factor by which the state block grows. Each growth copies the block; records
// past the last state are never touched, so room reserved ahead costs address
// space only, and a large factor copies (and faults in) far less.
constexpr uint64_t ROOM_GROWTH = 8;

void set_new_flags(fso_props* p) {
  reset_props_fso(p);
  p->deterministic = p->tree = p->acyclic = p->minimal = p->trimmed = FSO_YES;
  p->subsequential[0] = FSO_YES;
}

// At least n state records. Records from nb_states on are undefined: each is
// set when its state is added. The block grows by ROOM_GROWTH without touching
// the new records, so their pages are only faulted in as states come.
bool ensure_room(at_l13* a, uint32_t n) {
  if (n <= a->room) return true;
  uint64_t room = (uint64_t)a->room * ROOM_GROWTH;
  if (room > AT_L13_MAX_STATES) room = AT_L13_MAX_STATES;
  if (room < n) room = n;
  at_l13_state* states = (at_l13_state*)realloc_mem(a->states, room * sizeof(at_l13_state));
  if (!states) return false;
  a->states = states;
  a->room = (uint32_t)room;
  return true;
}

void write_shrink_warning() {
  fputs("WARNING adjust_to_size_atl13 0.\n", stderr);
  fputs("I can't make the size of the automaton smaller than the number of states + 1.\n", stderr);
}

// The node of a handle already given (1 to nodes_used): its chunk is in place.
inline at_l13_trans* given_node(at_l13* a, uint32_t handle) {
  uint32_t i = handle - 1;
  return (at_l13_trans*)a->chunks->items[i / AT_L13_NODES_PER_CHUNK] + i % AT_L13_NODES_PER_CHUNK;
}

at_l13* incorrect_object(at_l13* a, fso_props* p) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type\n");
  free_props_fso(p);
  free_at_l13(a);
  return nullptr;
}

}  // namespace

at_l13_trans* new_node_at_l13(at_l13* a, uint32_t word) {
  uint32_t i = a->nodes_used;
  if (i == UINT32_MAX) return nullptr;
  at_l13_trans* chunk;
  if (i % AT_L13_NODES_PER_CHUNK == 0) {
    chunk = (at_l13_trans*)plmr_alloc(a->region, AT_L13_NODES_PER_CHUNK * sizeof(at_l13_trans));
    if (!chunk || !set_ptr_array(a->chunks, i / AT_L13_NODES_PER_CHUNK, chunk)) return nullptr;
  } else {
    chunk = (at_l13_trans*)a->chunks->items[i / AT_L13_NODES_PER_CHUNK];  // set with the chunk's first node
  }
  at_l13_trans* t = chunk + i % AT_L13_NODES_PER_CHUNK;
  t->word = word;
  t->handle = i + 1;
  t->next = nullptr;
  a->nodes_used = i + 1;
  return t;
}

at_l13_trans* trans_of_handle_at_l13(at_l13* a, uint32_t handle) {
  if (handle == 0 || handle > a->nodes_used) return nullptr;
  uint32_t i = handle - 1;
  at_l13_trans* chunk = (at_l13_trans*)get_ptr_array(a->chunks, i / AT_L13_NODES_PER_CHUNK);
  return chunk + i % AT_L13_NODES_PER_CHUNK;
}

at_l13* init_at_l13(uint32_t capacity) {
  if (capacity >= AT_L13_MAX_STATES) {
    REPORT_ERROR(ERR_ERROR,
                 "Number of states %d is greater than 16777216 which is the maximum of AT_L13. Please use AT_L44\n",
                 (int32_t)capacity);
    return nullptr;
  }
  at_l13* a = (at_l13*)alloc_zeroed_mem(sizeof(at_l13));
  if (!a) return nullptr;
  a->capacity = capacity;
  a->props = new_props_fso(1);
  a->region = new_plmr(REGION_BLOCK_BYTES);
  a->chunks = new_ptr_array(4);
  if (!a->props || !a->region || !a->chunks || !ensure_room(a, capacity < INITIAL_ROOM ? capacity : INITIAL_ROOM)) {
    free_at_l13(a);
    return nullptr;
  }
  set_new_flags(a->props);
  return a;
}

void free_at_l13(at_l13* a) {
  if (!a) return;
  free_plmr(a->region);
  free_array(a->chunks);
  free_props_fso(a->props);
  free_mem(a->states);
  free_mem(a);
}

void release_at_l13(at_l13* a, int32_t owner) {
  if (!a || owner != a->owner) return;
  if (a->refcount < 2) free_at_l13(a);
  else a->refcount--;
}

void clear_at_l13(at_l13* a) {
  if (a->nb_states) memset(a->states, 0, (uint64_t)a->nb_states * sizeof(at_l13_state));
  reset_plmr(a->region);
  a->nodes_used = 0;
  a->relabelled = 0;
  a->nb_states = 0;
  a->nb_transitions = 0;
  set_new_flags(a->props);
}

uint32_t add_state_atl13(at_l13* a) {
  uint32_t n = a->nb_states;
  if (n >= AT_L13_MAX_STATES - 1) {
    report_error_text(ERR_ERROR, "Reached the maximum number of states in AT_L13 (3 bytes). Please use AT_L44.");
    // State numbers are 24 bits: one more state could not be reached by any transition.
    if (n >= AT_L13_MAX_STATES) return 0;
  }
  if (a->capacity == 0 || n >= a->capacity - 1) {
    uint32_t grown;
    if (a->capacity == 0) {
      grown = 10;
    } else if (a->capacity >= MAX_AT_L13_STATES) {
      REPORT_ERROR(ERR_ERROR,
                   "The number of states in a single automaton is bounded by MAX_AT_L13_STATES=%u. It is thus "
                   "impossible to add a new state.\n",
                   MAX_AT_L13_STATES);
      return 0;
    } else {
      grown = a->capacity > MAX_AT_L13_STATES / 2 ? MAX_AT_L13_STATES : 2 * a->capacity;
    }
    if (grown < n) write_shrink_warning();
    else if (grown > a->capacity) a->capacity = grown;
  }
  if (!ensure_room(a, n + 1)) return 0;
  a->states[n] = at_l13_state{};
  a->nb_states = n + 1;
  return a->nb_states;
}

uint32_t adjust_to_size_atl13(at_l13* a, uint32_t new_capacity) {
  if (new_capacity < a->nb_states) write_shrink_warning();
  else if (new_capacity > a->capacity) a->capacity = new_capacity;
  return a->capacity;
}

at_l13_trans* add_trans_at_l13(at_l13* a, uint32_t state, uint32_t label, uint32_t arrival) {
  if (state >= a->nb_states) return nullptr;
  at_l13_trans* t = new_node_at_l13(a, (label & 0xFFu) << 24 | (arrival & 0xFFFFFFu));
  if (!t) return nullptr;
  at_l13_state* s = &a->states[state];
  at_l13_trans** link = &s->first;
  // Lists are mostly built in label order: starting after the last insertion
  // keeps that linear instead of walking the whole list each time.
  if (s->last && s->last <= a->nodes_used && !a->relabelled) {
    // Usually the node taken just before t, beside it in t's chunk.
    uint32_t i = t->handle - 1;
    at_l13_trans* hint = s->last == t->handle - 1 && i % AT_L13_NODES_PER_CHUNK ? t - 1 : given_node(a, s->last);
    if (label_of_trans_at_l13(hint->word) <= (label & 0xFFu)) link = &hint->next;
  }
  while (*link && label_of_trans_at_l13((*link)->word) <= (label & 0xFFu)) link = &(*link)->next;
  t->next = *link;
  *link = t;
  s->last = t->handle;
  a->nb_transitions++;
  return t;
}

uint32_t is_sorted_at_l13(at_l13* a, uint32_t* state) {
  for (uint32_t s = 0; s < a->nb_states; s++) {
    for (at_l13_trans* t = a->states[s].first; t && t->next; t = t->next) {
      if (label_of_trans_at_l13(t->word) > label_of_trans_at_l13(t->next->word)) {
        if (state) *state = s;
        return 0;
      }
    }
  }
  return 1;
}

void write_at_l13(FILE* f, at_l13* a) {
  write_header_stream(f, AT_L13_TAG, AT_L13_VERSION);
  write_props_fso(f, a->props);
  write_uint32_stream(f, a->nb_states);
  write_uint32_stream(f, a->nb_transitions);
  write_uint32_stream(f, a->capacity);
  for (uint32_t s = 0; s < a->nb_states; s++) {
    write_uint32_stream(f, a->states[s].value);
    for (at_l13_trans* t = a->states[s].first; t; t = t->next) write_uint32_stream(f, t->word);
    write_uint32_stream(f, QB_LIST_END);
  }
}

at_l13* read_at_l13(FILE* f) {
  uint32_t tag;
  if (read_header_stream(f, &tag) != AT_L13_VERSION) return incorrect_object(nullptr, nullptr);
  fso_props* props = read_props_fso(f);
  if (!props || props->dimension == 0) return incorrect_object(nullptr, props);
  uint32_t nb_states, nb_transitions, capacity;
  if (!read_uint32_checked_stream(f, &nb_states) || !read_uint32_checked_stream(f, &nb_transitions) ||
      !read_uint32_checked_stream(f, &capacity))
    return incorrect_object(nullptr, props);
  if (nb_states >= AT_L13_MAX_STATES) {
    REPORT_ERROR(ERR_ERROR, "nb_states doesn't fit on three bytes, please use AT_L44 instead.");
    free_props_fso(props);
    return nullptr;
  }
  if (capacity > AT_L13_MAX_STATES) capacity = AT_L13_MAX_STATES - 1;
  if (capacity < nb_states && capacity != AT_L13_MAX_STATES) capacity = nb_states;
  // Every state takes at least its value and its list end.
  if (!stream_may_hold(f, (uint64_t)nb_states * 8)) return incorrect_object(nullptr, props);
  // A capacity the format cannot hold is refused as init_at_l13 refuses it; any
  // other is kept, and the state records come as the states arrive.
  at_l13* a = init_at_l13(capacity >= AT_L13_MAX_STATES ? capacity : 0);
  if (!a) {
    free_props_fso(props);
    return nullptr;
  }
  a->capacity = capacity;
  free_props_fso(a->props);
  a->props = props;
  uint32_t transitions = 0;
  for (uint32_t s = 0; s < nb_states; s++) {
    // Records grow as states arrive: a stream of unknown length costs what it holds.
    if (!ensure_room(a, s + 1)) return incorrect_object(a, nullptr);
    memset(&a->states[s], 0, sizeof(at_l13_state));
    if (!read_uint32_checked_stream(f, &a->states[s].value)) return incorrect_object(a, nullptr);
    at_l13_trans** tail = &a->states[s].first;
    uint32_t word;
    for (;;) {
      if (!read_uint32_checked_stream(f, &word)) return incorrect_object(a, nullptr);
      if (word == QB_LIST_END) break;
      if (arr_state_of_trans_at_l13(word) >= nb_states) return incorrect_object(a, nullptr);
      at_l13_trans* t = new_node_at_l13(a, word);
      if (!t) return incorrect_object(a, nullptr);
      *tail = t;
      tail = &t->next;
      transitions++;
    }
  }
  a->nb_states = nb_states;
  // The count is kept equal to the transitions held, whatever the stored word says.
  (void)nb_transitions;
  a->nb_transitions = transitions;
  return a;
}

at_l13* load_at_l13(const char* path) {
  return load_typed_file_stream(path, AT_L13_VERSION, read_at_l13, "%s: cannot open file\n", "%s: incorrect file type\n");
}

uint32_t follow_string_at_l13(const char* text, at_l13* a) {
  if (a->nb_states == 0) return QB_ABSENT;
  const at_l13_state* states = a->states;
  uint32_t n = a->nb_states, s = 0;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    uint32_t c = *p;
    const at_l13_trans* t = states[s].first;
    while (t && (t->word >> 24) != c) t = t->next;
    if (!t) return QB_ABSENT;
    s = t->word & 0xFFFFFFu;
    if (s >= n) return QB_ABSENT;
    // A path added in one go takes consecutive nodes and consecutive states,
    // so the arrival's first transition is usually the node after t and the
    // next arrival the state after s. Asking now for the cache lines that
    // follow t and s overlaps those misses with the load of s's record. A
    // prefetch never faults: the guesses need no bounds.
    __builtin_prefetch((const void*)((uintptr_t)t + sizeof(at_l13_trans)));
    __builtin_prefetch((const void*)((uintptr_t)t + 5 * sizeof(at_l13_trans)));
    __builtin_prefetch((const void*)((uintptr_t)states + ((uintptr_t)s + 1) * sizeof(at_l13_state)));
    __builtin_prefetch((const void*)((uintptr_t)states + ((uintptr_t)s + 5) * sizeof(at_l13_state)));
  }
  return states[s].value ? states[s].value : QB_ABSENT;
}

uint32_t count_words_at_l13(uint32_t* out, at_l13* a) {
  uint32_t n = a->nb_states, left = n;
  uint8_t* done = (uint8_t*)alloc_zeroed_mem(n ? n : 1);
  if (!done) return 0;
  while (left) {
    uint32_t finished = 0;
    for (uint32_t s = n; s-- > 0;) {
      if (done[s]) continue;
      uint32_t sum = a->states[s].value ? 1 : 0;
      bool ready = true;
      for (at_l13_trans* t = a->states[s].first; t && ready; t = t->next) {
        uint32_t arrival = arr_state_of_trans_at_l13(t->word);
        if (arrival >= n || !done[arrival]) ready = false;
        else sum += out[arrival];
      }
      if (!ready) continue;
      out[s] = sum;
      done[s] = 1;
      finished++;
    }
    if (!finished) {
      REPORT_ERROR(ERR_ERROR, "Cyclic automaton: its words cannot be counted\n");
      free_mem(done);
      return 0;
    }
    left -= finished;
  }
  free_mem(done);
  return 1;
}

uint64_t image_size_at_l13(at_l13* a) {
  return serialized_size_props_fso(a->props) + 24 * (uint64_t)a->nb_states +
         (uint64_t)a->nodes_used * sizeof(at_l13_trans);
}

uint32_t check_struct_at_l13(at_l13* a) {
  if (!a->props || a->props->dimension != 1 || !a->region)
    REPORT_ERROR(ERR_ERROR, "Incorrect object type\n");
  return 1;
}

uint32_t assert_struct_at_l13(at_l13* a) {
  fsobject view;
  wrap_temp_at_l13(&view, a);
  return assert_struct_common_fsobject(&view);
}

code_o* label_code_at_l13(at_l13* a) {
  int32_t frequencies[256] = {};
  for (uint32_t s = 0; s < a->nb_states; s++)
    for (at_l13_trans* t = a->states[s].first; t; t = t->next) frequencies[label_of_trans_at_l13(t->word)]++;
  hf_ascii* h = build_hf_ascii(frequencies);
  return h ? new_code_o_hf_ascii(h) : nullptr;
}

code_o* arrival_code_at_l13(at_l13* a) {
  fsobject view;
  wrap_temp_at_l13(&view, a);
  return build_arrival_code_fso(&view);
}

code_o* stype_code_at_l13(at_l13* a) {
  fsobject view;
  wrap_temp_at_l13(&view, a);
  return build_hf_ascii_stype_fso(&view);
}
