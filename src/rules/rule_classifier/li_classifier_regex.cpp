// The union automaton of the REGEX: entries of one case.
//
// Each expression is compiled and its final states valued with a new entry
// set (one member, its entry index) + 1. The union is built pairwise: the
// product of the union so far (A) and the next expression (B) over pairs of
// states, where a missing side is 100000001 and pair number p is state p of
// the product. A state final on both sides gets a new entry set merging the
// two, members ascending. Products of 70000 transitions or more are
// minimized before the next expression is added; a product whose states pass
// the process-wide bound is refused as if its expression did not compile.
#include <algorithm>
#include <atomic>
#include <string.h>

#include "containers/hash/hash_lset.h"
#include "containers/pool/scratch_pool.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/regex/qreg.h"
#include "memory/mem/mem.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t DEFAULT_STATE_BOUND = 2000000;
constexpr uint32_t NO_STATE = 100000001;
constexpr uint32_t PAIR_TABLE_CAPACITY = 10000;

std::atomic<uint32_t> state_bound{DEFAULT_STATE_BOUND};

const char* const FUNCTION_NAME = "build_fso_from_builder_li_classifier";

void syntax_error(const char* expression) {
  report_located_error(0, __FILE__, __LINE__, FUNCTION_NAME,
                       new_printf_d_string("Syntax error in regex %s", expression));
}

void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

struct arc {
  uint32_t label, target;
};

// A growable list of arcs, reused state after state.
struct arcs {
  arc* items = nullptr;
  uint32_t count = 0, capacity = 0;
};

bool push(arcs& a, uint32_t label, uint32_t target) {
  if (a.count == a.capacity) {
    uint32_t n = a.capacity ? 2 * a.capacity : 64;
    arc* grown = (arc*)realloc_mem(a.items, (uint64_t)n * sizeof(arc));
    if (!grown) return false;
    a.items = grown, a.capacity = n;
  }
  a.items[a.count++] = {label, target};
  return true;
}

// The state's transitions sorted by label; false when no memory.
bool collect(arcs& out, fsobject* f, fso_iter* it, uint32_t state) {
  out.count = 0;
  if (state == NO_STATE) return true;
  for (fso_iter* x = f->firstTransX(f, it, state); x; x = f->nextTransX(f, x))
    if (!push(out, f->labelX(f, x, 0), f->arrStateX(f, x))) return false;
  std::sort(out.items, out.items + out.count, [](const arc& a, const arc& b) { return a.label < b.label; });
  return true;
}

// A new entry set of the given members; its id.
uint32_t new_entry_set(li_classifier_builder* b, const uint32_t* members, uint32_t n) {
  uint32_t id = b->entry_set_count++;
  set_int_array(b->entry_set_sizes, id, (int32_t)n);
  for (uint32_t k = 0; k < n; k++) set_int_array_2d(b->entry_set_members, id, k, (int32_t)members[k]);
  return id;
}

// Every final state of f gets value.
void value_finals(fsobject* f, uint32_t value) {
  for (uint32_t s = 0; s < f->nb_states; s++)
    if (f->stateType(f, s)) f->setStateType(f, s, value);
}

// The merged set of a final in A (value va) and in B (value vb): its value.
uint32_t merged_value(li_classifier_builder* b, uint32_t va, uint32_t vb, int_array* scratch) {
  uint32_t sa = va - 1, sb = vb - 1;
  uint32_t na = (uint32_t)get_int_array(b->entry_set_sizes, sa);
  uint32_t member = (uint32_t)get_int_array_2d(b->entry_set_members, sb, 0);
  uint32_t n = 0;
  bool placed = false;
  for (uint32_t k = 0; k < na; k++) {
    uint32_t m = (uint32_t)get_int_array_2d(b->entry_set_members, sa, k);
    if (!placed && member < m) set_int_array(scratch, n++, (int32_t)member), placed = true;
    set_int_array(scratch, n++, (int32_t)m);
  }
  if (!placed) set_int_array(scratch, n++, (int32_t)member);
  return new_entry_set(b, (const uint32_t*)scratch->items, n) + 1;
}

fsobject* compile(const char* text, int32_t folded) {
  return folded ? compile_str_nocase_qreg(text, 0, nullptr, nullptr) : compile_str_qreg(text, 0, nullptr, nullptr);
}

// The product of a and bb; null when no memory or past the state bound (*too_big set).
// Pair numbers in order of interning. A pair (a, no state) is looked up by a
// alone: most of a product copies the union so far, and those pairs need no
// hashing. Every other pair goes through the work record's pair table.
struct pair_numbers {
  hash_lpair* table;
  uint32_t* first = nullptr;       // pair number -> state of A (or no state)
  uint32_t* second = nullptr;      // pair number -> state of B (or no state)
  uint32_t count = 0, capacity = 0;
  uint32_t* alone = nullptr;       // state of A -> number of (a, no state), or 100000000
  uint32_t* of_table = nullptr;    // table id -> pair number
  uint32_t table_capacity = 0;
};

bool grow(uint32_t** a, uint32_t* capacity, uint32_t need) {
  if (need <= *capacity) return true;
  uint32_t n = *capacity ? *capacity : 1024;
  while (n < need) n *= 2;
  uint32_t* g = (uint32_t*)realloc_mem(*a, (uint64_t)n * 4);
  if (!g) return false;
  *a = g, *capacity = n;
  return true;
}

// The pair's number, interned when new; 100000000 when no memory.
uint32_t intern(pair_numbers& n, uint32_t x, uint32_t y) {
  uint32_t table_id = QB_ABSENT;
  if (x != NO_STATE && y == NO_STATE) {
    if (n.alone[x] != QB_ABSENT) return n.alone[x];
  } else {
    uint32_t before = n.table->pair_count;
    table_id = add_pair_hash_lpair(n.table, x, y);
    if (table_id == QB_ABSENT) return QB_ABSENT;
    if (table_id < before) return n.of_table[table_id];
    uint32_t cap = n.table_capacity;
    if (!grow(&n.of_table, &cap, table_id + 1)) return QB_ABSENT;
    n.table_capacity = cap;
  }
  uint32_t cap = n.capacity;
  if (!grow(&n.first, &cap, n.count + 1)) return QB_ABSENT;
  cap = n.capacity;
  if (!grow(&n.second, &cap, n.count + 1)) return QB_ABSENT;
  n.capacity = cap;
  uint32_t p = n.count++;
  n.first[p] = x, n.second[p] = y;
  if (table_id == QB_ABSENT) n.alone[x] = p;
  else n.of_table[table_id] = p;
  return p;
}

// The product of a and bb; null when no memory or past the state bound (*too_big set).
fsobject* product(li_classifier_builder* b, li_classifier_work* w, fsobject* a, fsobject* bb, int_array* scratch,
                  bool* too_big) {
  fsobject* u = new_fso_like(bb, 1);
  if (!u) return nullptr;
  if (!w->pairs) w->pairs = new_hash_lpair(PAIR_TABLE_CAPACITY);
  else clear_hash_lpair(w->pairs);
  pair_numbers n;
  n.table = w->pairs;
  n.alone = (uint32_t*)alloc_mem((uint64_t)(a->nb_states ? a->nb_states : 1) * 4);
  if (n.alone)
    for (uint32_t s = 0; s < a->nb_states; s++) n.alone[s] = QB_ABSENT;
  fso_iter* ia = a->getTransX(a);
  fso_iter* ib = bb->getTransX(bb);
  arcs la, lb;
  bool ok = n.table && n.alone && ia && ib;
  uint32_t bound = get_regex_union_state_bound_li_classifier();
  if (ok) ok = intern(n, 0, 0) == 0;
  for (uint32_t p = 0; ok && p < n.count; p++) {
    if (n.count > bound) {
      *too_big = true;
      ok = false;
      break;
    }
    while (u->nb_states <= p) u->addState(u);
    uint32_t sa = n.first[p], sb = n.second[p];
    uint32_t va = sa == NO_STATE ? 0 : a->stateType(a, sa);
    uint32_t vb = sb == NO_STATE ? 0 : bb->stateType(bb, sb);
    uint32_t value = va && vb ? merged_value(b, va, vb, scratch) : (va ? va : vb);
    if (value) u->setStateType(u, p, value);
    if (!collect(la, a, ia, sa) || !collect(lb, bb, ib, sb)) {
      ok = false;
      break;
    }
    uint32_t i = 0, j = 0;
    while (i < la.count || j < lb.count) {
      uint32_t label, ta = NO_STATE, tb = NO_STATE;
      if (j >= lb.count || (i < la.count && la.items[i].label < lb.items[j].label)) {
        label = la.items[i].label, ta = la.items[i++].target;
      } else if (i >= la.count || lb.items[j].label < la.items[i].label) {
        label = lb.items[j].label, tb = lb.items[j++].target;
      } else {
        label = la.items[i].label, ta = la.items[i++].target, tb = lb.items[j++].target;
      }
      uint32_t q = intern(n, ta, tb);
      if (q == QB_ABSENT) {
        ok = false;
        break;
      }
      u->addTrans(u, p, &label, q);
    }
  }
  if (ia) a->freeTransX(a, ia);
  if (ib) bb->freeTransX(bb, ib);
  free_mem(la.items);
  free_mem(lb.items);
  free_mem(n.first);
  free_mem(n.second);
  free_mem(n.alone);
  free_mem(n.of_table);
  if (!ok) {
    release(u);
    return nullptr;
  }
  return u;
}

// Records the info texts of every entry set a final state of a names.
void fill_infos(li_classifier_builder* b, fsobject* a, d_strings* infos, int_array* regex_of_entry) {
  for (uint32_t s = 0; s < a->nb_states; s++) {
    uint32_t v = a->stateType(a, s);
    if (!v) continue;
    uint32_t set = v - 1;
    if (set >= b->entry_set_count) {
      report_located_error(0, __FILE__, __LINE__, FUNCTION_NAME,
                           new_printf_d_string("Invalid entry set id: %d", (int32_t)set));
      continue;
    }
    if (set < b->regex_info_count && (uint32_t)get_int_array(b->regex_info_starts, set) != QB_ABSENT) continue;
    for (uint32_t k = b->regex_info_count; k < set; k++) set_int_array(b->regex_info_starts, k, (int32_t)QB_ABSENT);
    set_int_array(b->regex_info_starts, set, (int32_t)b->regex_info_size);
    uint32_t n = (uint32_t)get_int_array(b->entry_set_sizes, set);
    for (uint32_t k = 0; k < n; k++) {
      uint32_t member = (uint32_t)get_int_array_2d(b->entry_set_members, set, k);
      uint32_t r = (uint32_t)get_int_array(regex_of_entry, member);
      const char* text = get_d_strings(nullptr, infos, r);
      size_t len = strlen(text);
      append_bytes_d_string(b->regex_info_bytes, text, len + 1);
      b->regex_info_size += (uint32_t)len + 1;
    }
    if (set + 1 > b->regex_info_count) b->regex_info_count = set + 1;
  }
}

}  // namespace

void set_regex_union_state_bound_li_classifier(uint32_t bound) {
  state_bound.store(bound ? bound : DEFAULT_STATE_BOUND, std::memory_order_relaxed);
}

uint32_t get_regex_union_state_bound_li_classifier(void) { return state_bound.load(std::memory_order_relaxed); }

fsobject* build_fso_from_builder_li_classifier(li_classifier_builder* b, li_classifier_work* w, int32_t folded) {
  if (!b || !w) return nullptr;
  uint32_t count = folded ? b->folded_regex_count : b->regex_count;
  d_strings* texts = folded ? b->folded_regex_texts : b->regex_texts;
  int_array* indexes = folded ? b->folded_regex_entry_indexes : b->regex_entry_indexes;
  d_strings* infos = folded ? b->folded_regex_entry_infos : b->regex_entry_infos;
  if (!count) return nullptr;
  int_array* regex_of_entry = take_int_array_scratch_pool(w->scratch);
  int_array* scratch = take_int_array_scratch_pool(w->scratch);
  fsobject* a = nullptr;
  if (regex_of_entry && scratch) {
    const char* text = get_d_strings(nullptr, texts, 0);
    a = compile(text, folded);
    if (!a) syntax_error(text);
  }
  if (a) {
    uint32_t entry = (uint32_t)get_int_array(indexes, 0);
    set_int_array(regex_of_entry, entry, 0);
    value_finals(a, new_entry_set(b, &entry, 1) + 1);
  }
  for (uint32_t j = 1; a && j < count; j++) {
    const char* text = get_d_strings(nullptr, texts, j);
    fsobject* bb = compile(text, folded);
    if (!bb) {
      syntax_error(text);
      release(a);
      a = nullptr;
      break;
    }
    uint32_t entry = (uint32_t)get_int_array(indexes, j);
    set_int_array(regex_of_entry, entry, (int32_t)j);
    value_finals(bb, new_entry_set(b, &entry, 1) + 1);
    bool too_big = false;
    fsobject* u = product(b, w, a, bb, scratch, &too_big);
    release(a);
    release(bb);
    a = nullptr;
    if (!u) {
      if (too_big) syntax_error(text);
      break;
    }
    if (count_transitions_fso(u) >= LI_CLASSIFIER_MINIMIZE_AT) {
      fsobject* m = gmnm_fso(u);
      if (m) {
        release(u);
        u = m;
      }
    }
    a = u;
  }
  if (a) fill_infos(b, a, infos, regex_of_entry);
  if (regex_of_entry) recycle_int_array_scratch_pool(w->scratch, regex_of_entry);
  if (scratch) recycle_int_array_scratch_pool(w->scratch, scratch);
  return a;
}
