// at_l44: states, transitions, the stored form, the display and the handle table.
#include "automata/at_l44/at_l44.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/pool/block_pool.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_l44/at_l44_internal.h"
#include "automata/at_l44/node_list_sort.h"
#include "automata/fso_props/fso_props.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Keeps an automaton as an array of state records, each heading a linked list of transition nodes,
// and builds, edits, stores, reads and displays it. A new transition goes through new_node_at_l44,
// which draws from the region or the item pool, and is then linked in label order. The state array
// may move whenever it grows, so a state pointer must be taken after ensure_room, not before.
// Numbered handles come from a side table laid out from the lists on demand and rebuilt when it is
// not fresh. Teardown walks the lists first, then drops the pool and the records.
constexpr uint32_t REGION_BLOCK_BYTES = 10000;
// State records taken at creation at most; they grow to the capacity as states come.
constexpr uint32_t INITIAL_ROOM = 1024;
// Replaces a capacity of 0 when the first state is added.
constexpr uint32_t FIRST_CAPACITY = 10;
constexpr uint32_t LABEL_TEXT_BYTES = 1000;

// At least n state records; new ones are zero (value 0, no transitions).
bool ensure_room(at_l44* a, uint64_t n) {
  // Doubles the room, capped at the larger of capacity and n. With room 1024 and capacity 3000,
  // asking for 1025 gives 2048, and asking for 2049 gives 3000 rather than 4096.
  if (n <= a->room) return true;
  if (n > UINT32_MAX) return false;
  uint64_t room = (uint64_t)a->room * 2;
  uint64_t limit = a->capacity > n ? a->capacity : n;
  if (room > limit) room = limit;
  // Doubling a room of 0 gives 0, so the first request is raised to n here.
  if (room < n) room = n;
  // On failure the old array stays in a->states with its old room, so the automaton is still
  // usable.
  at_l44_state* states = (at_l44_state*)realloc_mem(a->states, room * sizeof(at_l44_state));
  if (!states) return false;
  memset(states + a->room, 0, (room - a->room) * sizeof(at_l44_state));
  a->states = states;
  a->room = (uint32_t)room;
  return true;
}

// Used by add_state_at_l44 when the capacity cannot catch up with the states; the capacity then
// stays as it is and the state is still added.
void write_shrink_warning() {
  fputs("WARNING adjust_to_size_atl13 0.\n", stderr);
  fputs("I can't make the size of the automaton smaller than the number of states + 1.\n", stderr);
}

// Builds an empty automaton whose refcount is 0: whoever wants to share it adds a reference. A
// null items selects a region for the nodes.
at_l44* make(uint32_t capacity, block_pool* items) {
  at_l44* a = (at_l44*)alloc_zeroed_mem(sizeof(at_l44));
  if (!a) return nullptr;
  a->capacity = capacity;
  a->props = new_props_fso(1);
  if (items) {
    a->items = items;
    // Matches the release in free_at_l44, which passes owner key 0. It comes before the checks
    // below, so a failed creation gives the reference back too.
    if (items->owner == 0) items->refcount++;
  } else {
    a->region = new_plmr(REGION_BLOCK_BYTES);
  }
  // A failed creation can go through free_at_l44 because the record started zeroed: nb_states is
  // 0, so no list is walked.
  if (!a->props || (!items && !a->region) || !ensure_room(a, capacity < INITIAL_ROOM ? capacity : INITIAL_ROOM)) {
    free_at_l44(a);
    return nullptr;
  }
  a->props->tree = FSO_YES;
  return a;
}

// Common exit of the reader: reports, frees what was read so far and answers null. Once the
// alphabet and props belong to a, pass null for both, as free_at_l44 already lets them go.
at_l44* incorrect_object(at_l44* a, alph_o* alph, fso_props* props) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type\n");
  if (alph && alph->owner == 0) release_alph_o(alph, 0);
  free_props_fso(props);
  free_at_l44(a);
  return nullptr;
}

// Appends t at the end of state's list, whatever its label.
inline void append_node(at_l44_state* s, at_l44_trans* t) {
  // Keeps first and last in step: an empty list has both null. Label order is left to the caller,
  // and so is nb_transitions.
  if (s->last) s->last->next = t;
  else s->first = t;
  s->last = t;
}

// Writes "-" and the label, so that print_at_l44 can add "->3," and show "-7->3,". The buffer text
// must hold LABEL_TEXT_BYTES.
void write_label_text(FILE* file, at_l44* a, uint32_t label, char* text) {
  if (a->alph && a->alph->str_buf) {
    // Leaves an empty text, not the previous label, should str_buf write nothing.
    text[0] = 0;
    a->alph->str_buf(a->alph, text, LABEL_TEXT_BYTES, label);
    fprintf(file, "-%s", text);
  } else {
    fprintf(file, "-%d", (int32_t)label);
  }
}

// Lays the lists end to end into the handle table.
bool build_handles(at_l44* a) {
  // Handles are positions in nodes plus 1, so that 0 can mean none. With two transitions in state
  // 0, none in state 1 and one in state 2, nodes has 3 entries and first is 1, 0, 3. Both arrays
  // are kept between builds and grow when too small.
  at_l44_handles* h = a->handles;
  if (!h) {
    h = a->handles = (at_l44_handles*)alloc_zeroed_mem(sizeof(at_l44_handles));
    if (!h) return false;
  }
  uint64_t count = 0;
  for (uint32_t s = 0; s < a->nb_states; s++)
    for (at_l44_trans* t = a->states[s].first; t; t = t->next) count++;
  // The highest handle equals the count and has to fit in 32 bits.
  if (count >= UINT32_MAX) return false;
  if (count > h->node_room) {
    at_l44_trans** nodes = (at_l44_trans**)realloc_mem(h->nodes, count * sizeof(at_l44_trans*));
    if (!nodes) return false;
    h->nodes = nodes;
    h->node_room = (uint32_t)count;
  }
  if (a->nb_states > h->state_room) {
    uint32_t* first = (uint32_t*)realloc_mem(h->first, (uint64_t)a->nb_states * sizeof(uint32_t));
    if (!first) return false;
    h->first = first;
    h->state_room = a->nb_states;
  }
  uint32_t k = 0;
  for (uint32_t s = 0; s < a->nb_states; s++) {
    h->first[s] = a->states[s].first ? k + 1 : 0;
    for (at_l44_trans* t = a->states[s].first; t; t = t->next) h->nodes[k++] = t;
  }
  h->count = k;
  h->states = a->nb_states;
  // Set last, so a build that ran out of memory is not marked as usable.
  h->fresh = 1;
  return true;
}

// Rebuilds if needed; false means no memory or too many transitions, which the handle functions
// answer with null or 0.
bool handles_ready(at_l44* a) { return (a->handles && a->handles->fresh) || build_handles(a); }

}  // namespace

// Gives a node that is neither linked nor counted; the caller does both.
at_l44_trans* new_node_at_l44(at_l44* a, uint32_t label, uint32_t arrival) {
  at_l44_trans* t = a->items ? (at_l44_trans*)alloc_block_pool(a->items, AT_L44_NODE_BYTES)
                             : (at_l44_trans*)plmr_alloc(a->region, AT_L44_NODE_BYTES);
  if (!t) return nullptr;
  t->label = label;
  t->arrival = arrival;
  t->next = nullptr;
  return t;
}

// Nodes from a region stay where they are until the region is reset or freed, so without a pool
// there is nothing to do.
void give_back_at_l44(at_l44* a, at_l44_trans* t) {
  if (a->items) free_block_pool(a->items, t);
}

void empty_state_at_l44(at_l44* a, uint32_t state) {
  lists_changed_at_l44(a);
  at_l44_state* s = &a->states[state];
  for (at_l44_trans* t = s->first; t;) {
    // Read before the node goes back, since its block may be reused from then on.
    at_l44_trans* next = t->next;
    give_back_at_l44(a, t);
    a->nb_transitions--;
    t = next;
  }
  s->first = s->last = nullptr;
}

at_l44* init_at_l44(uint32_t capacity) { return make(capacity, nullptr); }

at_l44* init_alloc_at_l44(uint32_t capacity, block_pool* items) {
  if (!items) return make(capacity, nullptr);
  // Nodes are drawn as fixed blocks from this pool, so its block size has to match the node
  // exactly. The check precedes make, so a refused pool gains no reference.
  if (items->block_size != AT_L44_NODE_BYTES) {
    REPORT_ERROR(ERR_ERROR, "Incorrect block size: %d compared to predefined %d", (int)AT_L44_NODE_BYTES,
                 (int)items->block_size);
    return nullptr;
  }
  return make(capacity, items);
}

void drop_alph_at_l44(at_l44* a) {
  // A reference was taken only on an alphabet without an owner key.
  if (a->alph && a->alph->owner == 0) release_alph_o(a->alph, 0);
  a->alph = nullptr;
}

void set_alph_at_l44(at_l44* a, alph_o* alph) {
  // Without this test, setting the same alphabet again could drop its last reference before a new
  // one is taken.
  if (alph == a->alph) return;
  drop_alph_at_l44(a);
  if (alph && alph->owner == 0) add_ref_alph_o(alph);
  a->alph = alph;
}

void free_at_l44(at_l44* a) {
  if (!a) return;
  drop_alph_at_l44(a);
  if (a->items) {
    // The pool may outlive this automaton, so the nodes go back to it one by one. This needs the
    // state records and the pool reference, both let go further down.
    for (uint32_t s = 0; s < a->nb_states; s++) empty_state_at_l44(a, s);
    release_block_pool(a->items, 0);
  }
  free_handles_at_l44(a);
  free_plmr(a->region);
  free_props_fso(a->props);
  free_mem(a->states);
  free_mem(a);
}

void release_at_l44(at_l44* a, int32_t owner) {
  if (!a || owner != a->owner) return;
  // A count of 0 or 1 both mean the last holder, because a new automaton starts at 0.
  if (a->refcount >= 2) {
    a->refcount--;
    return;
  }
  free_at_l44(a);
}

// Keeps the alphabet, the capacity and the allocated records, so refilling needs no new state
// array until the old room is used up.
void clear_at_l44(at_l44* a) {
  lists_changed_at_l44(a);
  if (a->items) {
    // The pool's nodes are reached through the lists, so this must come before the records are
    // zeroed.
    for (uint32_t s = 0; s < a->nb_states; s++) empty_state_at_l44(a, s);
  } else {
    reset_plmr(a->region);
  }
  if (a->room) memset(a->states, 0, (uint64_t)a->room * sizeof(at_l44_state));
  a->nb_states = 0;
  a->nb_transitions = 0;
  reset_props_fso(a->props);
}

// The new state's number is the returned value minus 1, as states are numbered from 0.
uint32_t add_state_at_l44(at_l44* a) {
  uint32_t n = a->nb_states;
  if (n == UINT32_MAX) return 0;
  // Raises the capacity one state early so that it stays above the count: with capacity 10, adding
  // the tenth state (n is 9) makes it 20.
  if ((uint64_t)n + 1 >= a->capacity) {
    if (a->capacity == 0) {
      if (n > FIRST_CAPACITY) write_shrink_warning();
      else a->capacity = FIRST_CAPACITY;
    } else {
      uint64_t grown = 2 * (uint64_t)a->capacity;
      if (grown > UINT32_MAX) grown = UINT32_MAX;
      // Happens when the capacity was far below the count: with capacity 4 and 9 states, doubling
      // gives 8, which is still too small.
      if (grown < n) write_shrink_warning();
      else a->capacity = (uint32_t)grown;
    }
  }
  // The record exists whatever the capacity says.
  if (!ensure_room(a, (uint64_t)n + 1)) return 0;
  lists_changed_at_l44(a);
  a->states[n] = at_l44_state{};
  a->nb_states = n + 1;
  return a->nb_states;
}

at_l44_trans* add_trans_at_l44(at_l44* a, uint32_t state, uint32_t label, uint32_t arrival) {
  if (state >= a->nb_states) return nullptr;
  // Taken before the list is touched, so running out of memory changes nothing.
  at_l44_trans* t = new_node_at_l44(a, label, arrival);
  if (!t) return nullptr;
  lists_changed_at_l44(a);
  at_l44_state* s = &a->states[state];
  // Adding in label order takes this branch and costs no walk through the list.
  if (!s->last || s->last->label <= label) {
    append_node(s, t);
  } else {
    // The last label is above the new one here, so the walk stops before the end and last stays
    // right. Adding 5 to 3, 5, 5, 9 puts it just before the 9.
    at_l44_trans** link = &s->first;
    while ((*link)->label <= label) link = &(*link)->next;
    t->next = *link;
    *link = t;
  }
  a->nb_transitions++;
  return t;
}

void sort_list_at_l44(at_l44* a, uint32_t state) {
  at_l44_state* s = &a->states[state];
  at_l44_trans* last = nullptr;
  s->first = sort_node_list(
      s->first, [](const at_l44_trans* x, const at_l44_trans* y) { return x->label < y->label; }, &last);
  // The append test in add_trans_at_l44 reads last, so it must follow the new order.
  s->last = last;
}

void sort_trans_at_l44(at_l44* a) {
  lists_changed_at_l44(a);
  // Lists of no or one node are in order already and are skipped.
  for (uint32_t s = 0; s < a->nb_states; s++)
    if (a->states[s].first && a->states[s].first->next) sort_list_at_l44(a, s);
}

void write_at_l44(FILE* f, at_l44* a) {
  write_header_stream(f, AT_L44_TAG, AT_L44_TYPE);
  if (a->alph) {
    write_uint32_stream(f, AT_L44_ALPHABET_MARKER);
    write_alph_o(f, a->alph);
  } else {
    write_uint32_stream(f, 0);
  }
  write_props_fso(f, a->props);
  write_uint32_stream(f, a->nb_states);
  write_uint32_stream(f, a->nb_transitions);
  write_uint32_stream(f, a->capacity);
  for (uint32_t s = 0; s < a->nb_states; s++) {
    write_uint32_stream(f, a->states[s].value);
    for (at_l44_trans* t = a->states[s].first; t; t = t->next) {
      write_uint32_stream(f, t->label);
      write_uint32_stream(f, t->arrival);
    }
    // Marks the end of the list for the reader, which compares each label word with this value; a
    // label must therefore differ from it.
    write_uint32_stream(f, QB_LIST_END);
  }
}

at_l44* read_at_l44(FILE* f) {
  uint32_t tag, marker;
  if (read_header_stream(f, &tag) != AT_L44_TYPE || !read_uint32_checked_stream(f, &marker))
    return incorrect_object(nullptr, nullptr, nullptr);
  alph_o* alph = nullptr;
  if (marker == AT_L44_ALPHABET_MARKER) {
    alph = read_alph_o_fs(f);
    if (!alph) return nullptr;
    // This reference passes to the automaton below, where a->alph is set directly and not through
    // set_alph_at_l44, which would take a second one.
    if (alph->owner == 0) add_ref_alph_o(alph);
  }
  fso_props* props = read_props_fso(f);
  if (!props || props->dimension == 0) return incorrect_object(nullptr, alph, props);
  uint32_t nb_states, nb_transitions, capacity;
  if (!read_uint32_checked_stream(f, &nb_states) || !read_uint32_checked_stream(f, &nb_transitions) ||
      !read_uint32_checked_stream(f, &capacity))
    return incorrect_object(nullptr, alph, props);
  // Every state takes at least its value and its list end.
  if (nb_states == UINT32_MAX || !stream_may_hold(f, (uint64_t)nb_states * 8))
    return incorrect_object(nullptr, alph, props);
  if (capacity <= nb_states) capacity = nb_states + 1;
  // The records grow as the states arrive.
  at_l44* a = init_at_l44(0);
  if (!a) {
    if (alph && alph->owner == 0) release_alph_o(alph, 0);
    free_props_fso(props);
    return nullptr;
  }
  a->capacity = capacity;
  // The props that make created are replaced by the stored ones.
  free_props_fso(a->props);
  a->props = props;
  a->alph = alph;
  for (uint32_t s = 0; s < nb_states; s++) {
    if (!ensure_room(a, (uint64_t)s + 1)) return incorrect_object(a, nullptr, nullptr);
    a->nb_states = s + 1;
    // Valid for this round only, as the next ensure_room may move the array.
    at_l44_state* st = &a->states[s];
    if (!read_uint32_checked_stream(f, &st->value)) return incorrect_object(a, nullptr, nullptr);
    bool ordered = true;
    for (;;) {
      uint32_t label, arrival;
      if (!read_uint32_checked_stream(f, &label)) return incorrect_object(a, nullptr, nullptr);
      if (label == QB_LIST_END) break;
      // Compared with the final number of states, so a transition may lead to a state not read
      // yet.
      if (!read_uint32_checked_stream(f, &arrival) || arrival >= nb_states)
        return incorrect_object(a, nullptr, nullptr);
      at_l44_trans* t = new_node_at_l44(a, label, arrival);
      if (!t) return incorrect_object(a, nullptr, nullptr);
      // Nodes are appended as they come and the list is sorted once at its end, if needed: labels
      // 5, 3 clear the flag, labels 3, 5, 5 do not.
      if (st->last && st->last->label > label) ordered = false;
      append_node(st, t);
      a->nb_transitions++;
    }
    if (!ordered) sort_list_at_l44(a, s);
  }
  return a;
}

void print_at_l44(FILE* file, at_l44* a, uint32_t detail) {
  fputs("AUTOMATON OF TYPE AT_L44.\n\n", file);
  if (detail == 0 || detail == 3) {
    fputs("--- PROPERTIES-----------.\n", file);
    print_props_fso(file, a->props);
  }
  if (detail <= 2) {
    fprintf(file, "\nNUMBER OF STATES  : %d.\n", (int32_t)a->nb_states);
    fprintf(file, "SIZE OF STATE TAB : %d.\n", (int32_t)a->capacity);
    fprintf(file, "NUMBER OF TRANSITIONS : %d.\n", (int32_t)a->nb_transitions);
  }
  if (detail > 1) return;
  fputs("---  STATES  -----------.\n", file);
  // One buffer serves every label; without memory the states are left out.
  char* text = (char*)alloc_mem(LABEL_TEXT_BYTES);
  if (!text) return;
  for (uint32_t s = 0; s < a->nb_states; s++) {
    fprintf(file, "[%d,%d]:", (int32_t)s, (int32_t)a->states[s].value);
    for (at_l44_trans* t = a->states[s].first; t; t = t->next) {
      write_label_text(file, a, t->label, text);
      fprintf(file, "->%d,", (int32_t)t->arrival);
    }
    fputc('\n', file);
  }
  free_mem(text);
}

at_l44_trans* node_of_handle_at_l44(at_l44* a, uint32_t handle) {
  // The table must be ready before its count is compared, since it may not exist yet.
  if (handle == 0 || !handles_ready(a) || handle > a->handles->count) return nullptr;
  return a->handles->nodes[handle - 1];
}

uint32_t first_handle_at_l44(at_l44* a, uint32_t state) {
  if (state >= a->nb_states || !handles_ready(a)) return 0;
  return a->handles->first[state];
}

// An unknown handle and the last node of a list both give 0, so a walk ends without running into
// the next state's nodes.
uint32_t next_handle_at_l44(at_l44* a, uint32_t handle) {
  at_l44_trans* t = node_of_handle_at_l44(a, handle);
  // Nodes of one list lie side by side in the table.
  return t && t->next ? handle + 1 : 0;
}

void free_handles_at_l44(at_l44* a) {
  if (!a->handles) return;
  free_mem(a->handles->nodes);
  free_mem(a->handles->first);
  free_mem(a->handles);
  a->handles = nullptr;
}
