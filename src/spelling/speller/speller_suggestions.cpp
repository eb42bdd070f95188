/*
 * Collects spelling suggestions for one word, keeps them in cost order, merges them phase by phase
 * and writes the answer; it also builds and frees the records a search works in. Suggestions are
 * added to a list slot by slot, sorting lays a view of pointers over the slots, and merging reads
 * that view together with the slots of the total list. The is_ordered flag tells readers whether
 * to go through the view or the slots, so an add that changes an entry resets it. The node heap is
 * separate from the lists: it hands back the cheapest search node first and drops nodes once its
 * fixed capacity is full.
 */
#include "spelling/speller/speller_suggestions.h"

#include <ctype.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "containers/sort/callback_sort.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/speller/speller.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/case/accentuated_char.h"

namespace {

// A list starts with 100 slots of text capacity 100. Once these are full, each growth adds 11
// slots with shorter texts of capacity 20, so the sizes run 100, 111, 122.
constexpr uint32_t NEW_ENTRIES = 100;
constexpr uint32_t NEW_TEXT_SIZE = 100;
constexpr uint32_t GROWN_TEXT_SIZE = 20;
constexpr uint32_t GROWTH = 11;

// Grows entries to n slots, each new slot with a text of the given capacity; false when no memory.
bool grow_entries(speller_suggestions* list, uint32_t n, uint32_t text_size) {
  if (n <= list->size_solutions) return true;
  // The entries may move here, which leaves the pointers of a sorted view stale. Callers must
  // therefore treat the list as unordered after an entry is added.
  speller_suggestion* e = (speller_suggestion*)realloc_mem(list->entries, (uint64_t)n * sizeof *e);
  if (!e) return false;
  list->entries = e;
  for (uint32_t i = list->size_solutions; i < n; i++) {
    e[i].text = new_d_string(text_size - 1);
    e[i].cost = 0;
    e[i].case_rank = 0;
    if (!e[i].text) {
      // Slots below i are complete, so the size is set to cover exactly those. Freeing the list
      // then never reaches the slot whose text is null.
      list->size_solutions = i;
      return false;
    }
  }
  list->size_solutions = n;
  return true;
}

// Position of the entry holding text, or nsolutions.
uint32_t find_entry(const speller_suggestions* list, const char* text) {
  for (uint32_t i = 0; i < list->nsolutions; i++)
    if (strcmp(list->entries[i].text->buf, text) == 0) return i;
  return list->nsolutions;
}

// Adds text at cost or lowers an equal entry's cost; is_ordered is left to the caller.
bool put_entry(speller_suggestions* list, const char* text, float cost, uint32_t rank) {
  // A text occurs at most once in a list, which this linear search ensures before a slot is taken.
  // The comparison is bytewise, so "Form" and "form" are two entries.
  uint32_t i = find_entry(list, text);
  if (i < list->nsolutions) {
    // The rank travels with the cost it was found at. An equal or higher cost changes nothing and
    // returns false, which lets the caller keep a sorted view that is still right.
    if (cost < list->entries[i].cost) {
      list->entries[i].cost = cost;
      list->entries[i].case_rank = rank;
      return true;
    }
    return false;
  }
  if (list->nsolutions >= list->size_solutions &&
      !grow_entries(list, list->nsolutions + GROWTH, GROWN_TEXT_SIZE))
    return false;
  speller_suggestion* e = &list->entries[list->nsolutions];
  // The slot's string is reused: it already exists from grow_entries, and clearing a list leaves
  // it in place, so the text is overwritten here and not allocated.
  set_d_string(e->text, text);
  e->cost = cost;
  e->case_rank = rank;
  list->nsolutions++;
  return true;
}

// The sort works on positions in the pointer array. Comparing and swapping go through the view, so
// the entries themselves stay in their slots and no text is copied.
int32_t compare_view(uint32_t i, uint32_t j, void* data) {
  speller_suggestion** v = (speller_suggestion**)data;
  return compare_suggestion_cost(v[i], v[j]);
}
void swap_view(uint32_t i, uint32_t j, void* data) {
  speller_suggestion** v = (speller_suggestion**)data;
  speller_suggestion* t = v[i];
  v[i] = v[j];
  v[j] = t;
}

// The uint8_t parameter keeps letters above 127 positive, as toupper requires; a negative plain
// char would be outside its range.
uint8_t upper_default(uint8_t c) { return (uint8_t)toupper(c); }

}  // namespace

int32_t compare_suggestion_cost(const speller_suggestion* a, const speller_suggestion* b) {
  if (a->cost != b->cost) return b->cost < a->cost ? 1 : -1;
  if (a->case_rank != b->case_rank) return a->case_rank > b->case_rank ? 1 : -1;
  // strcmp compares unsigned bytes, so at equal cost and rank "B" (66) precedes "a" (97). Its
  // result may be any positive or negative number and is reduced to 1, -1 or 0.
  int c = strcmp(a->text->buf, b->text->buf);
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

int32_t compare_search_node_cost(const speller_search_node* a, const speller_search_node* b) {
  if (a->cost > b->cost) return -1;
  return a->cost < b->cost ? 1 : 0;
}

int32_t reserve_speller_node_heap(speller_node_heap* h, uint32_t n) {
  if (n <= h->capacity) return 1;
  speller_search_node* nodes = (speller_search_node*)realloc_mem(h->nodes, (uint64_t)n * sizeof *nodes);
  if (!nodes) return 0;
  h->nodes = nodes;
  h->capacity = n;
  return 1;
}

// The new node's place moves up as a hole: dearer parents are copied down and the node is written
// once at the end. With costs 1, 3, 4 stored, pushing 1.5 starts at index 3, moves the 3 down from
// index 1, stops below the 1 and leaves 1, 1.5, 4, 3.
int32_t push_speller_node_heap(speller_node_heap* h, const speller_search_node* node) {
  if (h->count >= h->capacity) return 0;
  uint32_t i = h->count++;
  // Rises while strictly cheaper than its parent.
  while (i > 0) {
    uint32_t parent = (i - 1) / 2;
    if (!(node->cost < h->nodes[parent].cost)) break;
    h->nodes[i] = h->nodes[parent];
    i = parent;
  }
  h->nodes[i] = *node;
  return 1;
}

int32_t pop_speller_node_heap(speller_node_heap* h, speller_search_node* out) {
  if (h->count == 0) return 0;
  *out = h->nodes[0];
  // The last node leaves the array before the sinking starts, so the child tests below use the
  // reduced count. From 1, 1.5, 4, 3 the 3 is taken out, 1.5 moves to the root and the 3 lands at
  // index 1, giving 1.5, 3, 4.
  speller_search_node last = h->nodes[--h->count];
  uint32_t i = 0;
  // Sinks towards a child of strictly lower cost: the left first, the right when lower still.
  for (;;) {
    uint32_t l = 2 * i + 1, r = l + 1, c = i;
    float best = last.cost;
    if (l < h->count && h->nodes[l].cost < best) {
      c = l;
      best = h->nodes[l].cost;
    }
    if (r < h->count && h->nodes[r].cost < best) c = r;
    if (c == i) break;
    h->nodes[i] = h->nodes[c];
    i = c;
  }
  // When the popped node was the sole one, the heap is now empty and there is nothing to put back.
  if (h->count > 0) h->nodes[i] = last;
  return 1;
}

// ---- lists

speller_suggestions* new_speller_suggestions(void) {
  speller_suggestions* list = (speller_suggestions*)alloc_zeroed_mem(sizeof *list);
  if (!list) return nullptr;
  list->sorter.compare = compare_suggestion_cost;
  list->sorter.element_size = sizeof(speller_suggestion);
  // The zeroed record has no entries and size 0, so the first allocation takes the same path as
  // later growth. If it fails, the slots made so far are freed with the list.
  if (!grow_entries(list, NEW_ENTRIES, NEW_TEXT_SIZE)) {
    list->ref_count = 0;
    free_speller_suggestions(list, 0);
    return nullptr;
  }
  return list;
}

void clear_speller_suggestions(speller_suggestions* list) {
  list->nsolutions = 0;
  list->is_ordered = SUGGESTIONS_UNORDERED;
}

uint32_t add_ranked_speller_suggestions(speller_suggestions* list, const char* text, float cost, uint32_t rank) {
  // The flag is reset just when an entry was added or made cheaper. A dearer duplicate leaves the
  // list as it was, so an existing view stays usable.
  if (put_entry(list, text, cost, rank)) list->is_ordered = SUGGESTIONS_UNORDERED;
  return list->nsolutions;
}

uint32_t add_speller_suggestions(speller_suggestions* list, const char* text, float cost) {
  return add_ranked_speller_suggestions(list, text, cost, 0);
}

void sort_speller_suggestions(speller_suggestions* list) {
  // The pointer array is kept between sorts and enlarged when the list has outgrown it. If that
  // fails the function returns without setting is_ordered, which is how merge_speller_suggestions
  // notices that there is no view.
  if (list->sorted_capacity < list->nsolutions) {
    speller_suggestion** v =
        (speller_suggestion**)realloc_mem(list->sorted, (uint64_t)list->nsolutions * sizeof *v);
    if (!v) return;
    list->sorted = v;
    list->sorted_capacity = list->nsolutions;
  }
  for (uint32_t i = 0; i < list->nsolutions; i++) list->sorted[i] = &list->entries[i];
  heap_sort_with_callbacks(list->nsolutions, compare_view, swap_view, list->sorted);
  list->is_ordered = SUGGESTIONS_SORTED_VIEW;
}

// Walks both lists in step and appends the earlier entry to the spare list. The total is read by
// slot, so its slots must already be ascending; the phase is read through its view. With total b
// 0.3, c 0.5 and phase a 0.2, b 0.4 it takes a, b at 0.3, drops b at 0.4 as a duplicate, then
// takes c.
void merge_speller_suggestions(speller_word_state* state) {
  speller_suggestions* total = state->total;
  speller_suggestions* phase = state->phase;
  speller_suggestions* spare = state->spare;
  clear_speller_suggestions(spare);
  if (phase->is_ordered != SUGGESTIONS_SORTED_VIEW) sort_speller_suggestions(phase);
  uint32_t i = 0, j = 0;
  uint32_t n = total->nsolutions;
  // Without a view the phase counts as empty, since sorted must not be read; the total is then
  // copied over alone.
  uint32_t m = phase->is_ordered == SUGGESTIONS_SORTED_VIEW ? phase->nsolutions : 0;
  // Going through put_entry removes duplicates: entries arrive cheapest first, so the copy already
  // stored has the lowest cost and a later one is ignored.
  auto take = [spare](const speller_suggestion* e) { put_entry(spare, e->text->buf, e->cost, e->case_rank); };
  while (i < n && j < m) {
    speller_suggestion* t = &total->entries[i];
    speller_suggestion* p = phase->sorted[j];
    // The phase's entry when it comes first or equals the total's.
    if (compare_suggestion_cost(t, p) >= 0) {
      take(p);
      j++;
    } else {
      take(t);
      i++;
    }
  }
  for (; i < n; i++) take(&total->entries[i]);
  for (; j < m; j++) take(phase->sorted[j]);
  spare->is_ordered = SUGGESTIONS_ASCENDING;
  clear_speller_suggestions(total);
  clear_speller_suggestions(phase);
  // The two lists trade places, so a pointer to the total that was fetched before the merge now
  // refers to the emptied spare list.
  state->total = spare;
  state->spare = total;
  state->phase_state = WORD_PHASE_MERGED;
}

void recase_speller_suggestions(speller_suggestions* list, speller_word_state* state, speller* sp) {
  accentuated_char* a = sp ? sp->accents : nullptr;
  const uint8_t* map = nullptr;
  // A marked word uses the full upper-case map and an unmarked one the base map, which can treat
  // accented letters differently. Without a speller or its accents, toupper is used.
  if (a) map = state->marked ? a->to_upper : a->base_to_upper;
  for (uint32_t k = 0; k < list->nsolutions; k++) {
    d_string* t = list->entries[k].text;
    if (t->len == 0) continue;
    uint8_t* b = (uint8_t*)t->buf;
    // first_upper wins when both flags are set. Just the first byte changes then, and the rest of
    // the text keeps its case.
    if (state->first_upper) {
      b[0] = map ? map[b[0]] : upper_default(b[0]);
    } else if (state->all_upper) {
      for (uint64_t i = 0; i < t->len; i++) b[i] = map ? map[b[i]] : upper_default(b[i]);
    }
  }
}

uint32_t write_speller_suggestions(d_string* out, int_array* offsets, float_array* costs, char separator,
                                   speller_suggestions* list, uint32_t max_suggestions, float global_threshold) {
  uint64_t total = 0;
  // Room is counted as each text plus one byte, then one more. For "sun" and "son" that is 9
  // bytes, enough for 7 bytes of joined text and the closing NUL.
  for (uint32_t i = 0; i < list->nsolutions; i++) total += list->entries[i].text->len + 1;
  reset_reserve_d_string(out, total + 1);
  if (list->nsolutions == 0 || max_suggestions == 0) {
    set_int_array(offsets, 0, 0);
    set_len_d_string(out, 0);
    out->buf[0] = 0;
    return 0;
  }
  bool view = list->is_ordered == SUGGESTIONS_SORTED_VIEW;
  // Just a sorted view is read through the pointers. Other lists are read in slot order, so an
  // unordered list is written as it was filled and its first slot supplies the best cost.
  auto entry = [&](uint32_t k) { return view ? list->sorted[k] : &list->entries[k]; };
  float best = entry(0)->cost;
  uint64_t len = 0;
  uint32_t n = 0;
  for (;;) {
    speller_suggestion* e = entry(n);
    set_int_array(offsets, n, (int32_t)len);
    memcpy(out->buf + len, e->text->buf, e->text->len);
    len += e->text->len;
    if (costs) set_float_array(costs, n, e->cost);
    n++;
    // The first entry is written whatever its cost. Writing stops at the first entry above the
    // threshold, so later ones are not looked at: with best 0.25 and threshold 0.5, a cost of 0.75
    // still passes. The separator is added after this test and so never trails the text.
    if (n >= list->nsolutions || n >= max_suggestions || !(entry(n)->cost <= best + global_threshold)) break;
    out->buf[len++] = separator;
  }
  set_int_array(offsets, n, (int32_t)len);
  out->buf[len] = 0;
  set_len_d_string(out, len);
  return n;
}

void free_speller_suggestions(speller_suggestions* list, uint32_t owner) {
  if (!list) return;
  if (list->ref_count >= 2) {
    if (owner == list->owner) list->ref_count--;
    return;
  }
  // Runs over the capacity and not nsolutions, because unused slots own a string too.
  for (uint32_t i = 0; i < list->size_solutions; i++) free_d_string(list->entries[i].text);
  free_mem(list->entries);
  free_mem(list->sorted);
  free_mem(list);
}

// ---- word state

speller_word_state* new_speller_word_state(void) {
  speller_word_state* s = (speller_word_state*)alloc_zeroed_mem(sizeof *s);
  if (!s) return nullptr;
  s->word = new_d_string(NEW_TEXT_SIZE - 1);
  s->total = new_speller_suggestions();
  s->phase = new_speller_suggestions();
  s->spare = new_speller_suggestions();
  if (!s->word || !s->total || !s->phase || !s->spare) {
    free_speller_word_state(s, 0);
    return nullptr;
  }
  return s;
}

// The case flags are not touched here; end_phase_speller_word_state clears them, so a caller sets
// them anew for each phase.
void start_word_speller_word_state(speller_word_state* state, const char* word) {
  state->phase_state = WORD_PHASE_NONE;
  clear_speller_suggestions(state->total);
  clear_speller_suggestions(state->phase);
  set_d_string(state->word, word);
}

void end_phase_speller_word_state(speller_word_state* state) {
  clear_speller_suggestions(state->phase);
  state->trailing_period = state->first_upper = state->all_upper = state->marked = 0;
  if (state->phase_state == WORD_PHASE_MERGED_AND_NEW)
    state->phase_state = WORD_PHASE_MERGED;
  else if (state->phase_state == WORD_PHASE_RESULTS)
    state->phase_state = WORD_PHASE_NONE;
}

void free_speller_word_state(speller_word_state* state, uint32_t owner) {
  if (!state) return;
  if (state->ref_count >= 2) {
    if (owner == state->owner) state->ref_count--;
    return;
  }
  free_speller_suggestions(state->total, 0);
  free_speller_suggestions(state->phase, 0);
  free_speller_suggestions(state->spare, 0);
  release_or_destroy_fso(state->input);
  free_d_string(state->word);
  free_mem(state);
}

// ---- word engine

speller_word_engine* new_speller_word_engine(void) {
  speller_word_engine* e = (speller_word_engine*)alloc_zeroed_mem(sizeof *e);
  if (!e) return nullptr;
  e->absent = QB_ABSENT;
  bool ok = true;
  e->slp = new_hash_lpair(100);
  alph_o* bands[3] = {new_alph_o_ascii(0), new_alph_o_ascii(0), new_alph_o_float()};
  if (bands[0] && bands[1] && bands[2]) e->fso_input = new_fso_from_alphs(3, bands, 1);
  // The alphabets are released here just when no automaton was built from them; otherwise they
  // stay with the automaton.
  for (alph_o* a : bands)
    if (a && !e->fso_input) release_alph_o(a, 0);
  // The engine's own reference: a word state that takes the automaton adds its own.
  if (e->fso_input) e->fso_input->refcount++;
  e->tree = new_hash_lpair(1000);
  e->values = new_float_array(1000);
  e->nodes = new_hash_lset(1000, 4000);
  e->node_costs = new_float_array(1000);
  e->dl = new_int_array(1000);
  e->ds = new_d_string(49);
  e->d2s = new_d_string(49);
  e->ds3 = new_d_string(49);
  e->ds4 = new_d_string(49);
  ok = reserve_speller_node_heap(&e->heap, WORD_ENGINE_HEAP_NODES) != 0;
  e->dict_steps = (uint32_t*)alloc_zeroed_mem(WORD_ENGINE_STEP_BYTES);
  e->input_steps = new_int_array(1024);
  for (uint8_t*& w : e->work) {
    w = (uint8_t*)alloc_zeroed_mem(WORD_ENGINE_WORK_BYTES);
    ok = ok && w;
  }
  e->region = new_plmr(2000);
  // The members are checked together at the end. The record began zeroed, so a member that could
  // not be made is null and the engine is freed as a whole.
  ok = ok && e->slp && e->fso_input && e->tree && e->values && e->nodes && e->node_costs && e->dl && e->ds &&
       e->d2s && e->ds3 && e->ds4 && e->dict_steps && e->input_steps && e->region;
  if (!ok) {
    free_speller_word_engine(e, 0);
    return nullptr;
  }
  return e;
}

void free_speller_word_engine(speller_word_engine* e, uint32_t owner) {
  if (!e) return;
  if (e->ref_count >= 2) {
    if (owner == e->owner) e->ref_count--;
    return;
  }
  if (e->slp) free_hash_lpair(e->slp);
  release_or_destroy_fso(e->fso_input);
  free_hash_lpair(e->tree);
  if (e->values) free_array(e->values);
  free_hash_lset(e->nodes);
  if (e->node_costs) free_array(e->node_costs);
  if (e->dl) free_array(e->dl);
  free_d_string(e->ds);
  free_d_string(e->d2s);
  free_d_string(e->ds3);
  free_d_string(e->ds4);
  // The heap record is embedded in the engine, so its node array is the one part to free.
  free_mem(e->heap.nodes);
  free_mem(e->dict_steps);
  if (e->input_steps) free_array(e->input_steps);
  for (uint8_t* w : e->work) free_mem(w);
  if (e->region) free_plmr(e->region);
  free_mem(e);
}
