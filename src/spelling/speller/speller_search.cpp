#include "spelling/speller/speller_search.h"

#include <ctype.h>
#include <string.h>

#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "automata/gene_map/gene_map.h"
#include "memory/mem/mem.h"
#include "spelling/speller/iter_slot.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_suggestions.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "tokenizers/case/accentuated_char.h"

namespace {

constexpr float MAX_STEP_COST = 4.0f;
constexpr float NO_SOLUTION_BEST = 8.0f;
constexpr float ZERO_COST_VALUE = 0.0001f;
constexpr float MARKER_SKIP_COST = 0.2f;
constexpr uint32_t TREE_EPSILON = WORD_ENGINE_TREE_EPSILON;
// Dictionary steps the engine's fixed buffer holds; a state with more spills
// into a buffer of the search's own.
constexpr uint32_t FIXED_DICT_STEPS = WORD_ENGINE_STEP_BYTES / 12;

inline uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
inline float bits_float(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

uint32_t band_epsilon(fsobject* f, uint32_t band) {
  fso_props* p = f && f->props ? f->props(f) : nullptr;
  return p && p->epsilon ? p->epsilon[band] : QB_ABSENT;
}

void set_band_epsilon(fsobject* f, uint32_t band, uint32_t value) {
  fso_props* p = f->props ? f->props(f) : nullptr;
  if (p && p->epsilon) p->epsilon[band] = value;
}

// ---- input automaton

void add_step(fsobject* in, uint32_t from, uint8_t letter, float weight, uint32_t to) {
  uint32_t labels[3] = {letter, 0, float_bits(weight)};
  in->addTrans(in, from, labels, to);
}

bool is_upper(const accentuated_char* a, uint8_t b) { return a ? a->upper[b] != 0 : (isalpha(b) && !islower(b)); }
bool is_lower(const accentuated_char* a, uint8_t b) { return a ? a->upper[b] == 0 : (isalpha(b) && !isupper(b)); }

bool holds_accented(const accentuated_char* a, const uint8_t* w, uint32_t n) {
  for (uint32_t j = 0; j < n; j++)
    if (a->accented[w[j]]) return true;
  return false;
}

// The variants of b listed by a table (a NUL-terminated string), "" for none.
const char* variants(char* const* table, uint8_t b) { return table && table[b] ? table[b] : ""; }

// States the input automaton of an n-byte word needs.
uint64_t input_states_needed(const accentuated_char* a, const uint8_t* w, uint32_t n) {
  bool upper = n > 0;
  for (uint32_t j = 0; j < n && upper; j++) upper = is_upper(a, w[j]);
  if (!upper) return (uint64_t)n + 1;
  return (uint64_t)n + 1 + (a ? n - 1 : 1);
}

void add_case_variants(fsobject* in, speller_word_state* ws, const speller* sp, const speller_phase* ph,
                       const uint8_t* w, uint32_t n) {
  const accentuated_char* a = sp->accents;
  bool all_upper = true, all_lower = true;
  for (uint32_t j = 0; j < n; j++) {
    all_upper = all_upper && is_upper(a, w[j]);
    all_lower = all_lower && is_lower(a, w[j]);
  }
  if (all_upper && n > 0) {
    ws->all_upper = 1;
    if (!a) {
      uint32_t L = in->addState(in) - 1;
      add_step(in, 0, (uint8_t)tolower(w[0]), ph->upper_to_lower_cost, n == 1 ? 1 : L);
      if (n > 1) {
        add_step(in, L, (uint8_t)tolower(w[1]), 0, 2);
        for (uint32_t j = 2; j < n; j++) add_step(in, j, (uint8_t)tolower(w[j]), 0, j + 1);
        add_step(in, 1, (uint8_t)tolower(w[1]), ph->upper_to_lower_cost, 2);
        add_step(in, L, w[1], 0, 2);
      }
      return;
    }
    if (holds_accented(a, w, n)) ws->marked = 1;
    // A lower-case track n+1, n+2, ... that ends in the final state n.
    for (uint32_t j = 1; j < n; j++) in->addState(in);
    for (const char* v = variants(a->to_lower, w[0]); *v; v++)
      add_step(in, 0, (uint8_t)*v, ph->upper_to_lower_cost, n == 1 ? n : n + 1);
    for (uint32_t j = 1; j < n; j++) {
      uint32_t to = j + 1 < n ? n + j + 1 : n;
      for (const char* v = variants(a->to_lower, w[j]); *v; v++) {
        add_step(in, n + j, (uint8_t)*v, 0, to);
        if (j >= 2) add_step(in, j, (uint8_t)*v, 0, j + 1);
      }
    }
    if (n > 1)
      for (const char* v = variants(a->to_lower, w[1]); *v; v++)
        add_step(in, 1, (uint8_t)*v, ph->upper_to_lower_cost, n < 3 ? n : n + 2);
    return;
  }
  if (all_lower && n > 0) {
    for (uint32_t j = 0; j < n; j++) {
      float first = j == 0 ? ph->first_letter_to_upper_weight : 0;
      if (!a) {
        add_step(in, j, (uint8_t)toupper(w[j]), first, j + 1);
        continue;
      }
      uint8_t u = a->to_upper[w[j]];
      for (const char* v = variants(a->to_lower, u); *v; v++)
        if ((uint8_t)*v != w[j]) add_step(in, j, (uint8_t)*v, ph->variant_cost, j + 1);
      uint8_t capital = a->base_to_upper[w[j]];
      add_step(in, j, capital, first, j + 1);
      for (const char* v = variants(a->family, u); *v; v++)
        if ((uint8_t)*v != capital) add_step(in, j, (uint8_t)*v, ph->variant_cost + first, j + 1);
    }
    return;
  }
  if (n > 0 && is_upper(a, w[0])) ws->first_upper = 1;
  if (a && holds_accented(a, w, n)) ws->marked = 1;
  for (uint32_t j = 0; j < n; j++) {
    if (!is_upper(a, w[j])) continue;
    if (!a) {
      add_step(in, j, (uint8_t)tolower(w[j]), 0, j + 1);
      continue;
    }
    for (const char* v = variants(a->to_lower, w[j]); *v; v++)
      if ((uint8_t)*v != w[j]) add_step(in, j, (uint8_t)*v, 0, j + 1);
  }
}

// The word's input automaton for one phase: its letters, the period and case variants.
void build_input(fsobject* in, speller_word_state* ws, const speller* sp, const speller_phase* ph) {
  const uint8_t* w = (const uint8_t*)ws->word->buf;
  uint32_t n = (uint32_t)ws->word->len;
  ws->first_upper = ws->all_upper = ws->marked = ws->trailing_period = 0;
  in->clearFSO(in);
  set_band_epsilon(in, 1, QB_ABSENT);
  in->addState(in);
  for (uint32_t j = 0; j < n; j++) {
    in->addState(in);
    add_step(in, j, w[j], 0, j + 1);
  }
  if (n > 0 && w[n - 1] == '.') {
    in->setStateType(in, n - 1, 1);
    ws->trailing_period = 1;
  }
  in->setStateType(in, n, 1);
  add_case_variants(in, ws, sp, ph, w, n);
}

// ---- the search
//
// The search is best first over nodes (output state, input state, dictionary
// state, pending letter). Three things keep it within its budget:
// - A node's steps are taken in order of cost, when the search has reached
//   their cost: a popped node pushes the children that cost no more than it,
//   then returns to the heap keyed by its cheapest remaining child. Children
//   the search never reaches are never made, so the budget pays for the
//   nodes it explores rather than for the frontier of dearer guesses that an
//   eager expansion pushes (about fifty per node: a two-edit word was out of
//   reach of 50,000 nodes).
// - A node reached again at no lower cost (a deletion then an insertion of
//   the letter a replacement gives, a doubled letter deleted at either place)
//   is not pushed again.
// - The result tree holds one state per output text, whatever the number of
//   nodes that spell it, in tables that grow: no state limit ends a search.

struct search {
  speller_word_engine* e;
  speller_phase* ph;
  uint32_t bound;  // maxstates - 1, unsigned
  uint32_t created;
  uint64_t rejected;
  uint32_t solutions;
  float best;
  bool stopped;    // a table could not grow: the search ends with what it found
  speller_search_node nd;  // the node being expanded
  float next;      // its cheapest child above the key, or NO_CHILD
};

constexpr float NO_CHILD = 1e30f;

inline bool admitted(const search& s, float x) { return x <= MAX_STEP_COST && s.ph->threshold > x - s.best; }

// The output state of t followed by label (t itself for the epsilon);
// QB_ABSENT when the tree cannot grow.
uint32_t tree_child(speller_word_engine* e, uint32_t t, uint32_t label) {
  if (label == TREE_EPSILON) return t;
  uint32_t before = e->tree->pair_count;
  uint32_t id = add_pair_hash_lpair(e->tree, t, label);
  if (id == QB_ABSENT) return QB_ABSENT;
  if (id >= before && !set_float_array(e->values, id + 1, 0)) return QB_ABSENT;
  return id + 1;
}

bool push_node(speller_node_heap* h, const speller_search_node& node) {
  if (push_speller_node_heap(h, &node)) return true;
  uint64_t more = (uint64_t)h->capacity * 2 + 16;
  if (more > 0xFFFFFFFFull) return false;
  return reserve_speller_node_heap(h, (uint32_t)more) && push_speller_node_heap(h, &node);
}

// Admission and push of a child of the node being expanded. budgeted: a
// passed test with no room left also counts as rejected.
void consider(search& s, float cost, uint32_t label, uint32_t input, uint32_t dict, uint8_t pending, bool budgeted) {
  if (!admitted(s, cost)) {
    s.rejected++;
    return;
  }
  if (s.created >= s.bound) {
    if (budgeted) s.rejected++;
    return;
  }
  speller_word_engine* e = s.e;
  uint32_t out = tree_child(e, s.nd.id, label);
  if (out == QB_ABSENT) {
    s.stopped = true;
    return;
  }
  const uint32_t key[4] = {out, dict, input | (uint32_t)pending << 16, QB_LIST_END};
  const uint32_t known = e->nodes->set_count;
  const uint32_t id = add_set_hash_lset(e->nodes, key);
  if (id == QB_ABSENT) {
    s.stopped = true;
    return;
  }
  if (id < known) {
    float was;
    get_float_array(e->node_costs, id, &was);
    if (!(cost < was)) return;  // reached before at no higher cost
  }
  speller_search_node node = {};
  node.id = out;
  node.dict_state = dict;
  node.cost = node.base = cost;
  node.input_state = (uint16_t)input;
  node.pending = pending;
  if (!set_float_array(e->node_costs, id, cost) || !push_node(&e->heap, node)) {
    s.stopped = true;
    return;
  }
  s.created++;
}

// One child of the node being expanded: considered now when the search has
// reached its cost (first visit: up to the node's cost; a return: exactly the
// key it came back at), else kept as a candidate for the node's next key.
inline void offer(search& s, float cost, uint32_t label, uint32_t input, uint32_t dict, uint8_t pending,
                  bool budgeted) {
  const float key = s.nd.cost;
  if (s.nd.visit == 0 ? cost <= key : cost == key) {
    consider(s, cost, label, input, dict, pending, budgeted);
  } else if (cost > key && cost < s.next) {
    s.next = cost;
  }
}

// The dictionary steps of state v as (letter, band-1 label, arrival) triples in
// *steps (grown past the engine's buffer when needed); their count.
uint32_t gather_dict_steps(fsobject* dict, fso_iter* it, uint32_t v, uint32_t** steps, uint32_t* capacity,
                           bool* spilled, bool* ok) {
  uint32_t n = 0;
  for (fso_iter* t = dict->firstTransX(dict, it, v); t; t = dict->nextTransX(dict, t)) {
    if (n == *capacity) {
      uint32_t cap = *capacity * 2;
      uint32_t* grown;
      if (*spilled) {
        grown = (uint32_t*)realloc_mem(*steps, (uint64_t)cap * 12);
      } else {
        grown = (uint32_t*)alloc_mem((uint64_t)cap * 12);
        if (grown) memcpy(grown, *steps, (uint64_t)n * 12);
      }
      if (!grown) {
        *ok = false;
        return n;
      }
      *steps = grown;
      *spilled = true;
      *capacity = cap;
    }
    uint32_t* d = *steps + 3 * n++;
    d[0] = dict->labelX(dict, t, 0);
    d[1] = dict->labelX(dict, t, 1);
    d[2] = dict->arrStateX(dict, t);
  }
  return n;
}

// The input steps of state u as (letter, band-1 label, weight bits, arrival)
// quadruples in the engine's list; their count, or 0 when no memory.
uint32_t gather_input_steps(fsobject* in, fso_iter* it, uint32_t u, int_array* list) {
  uint32_t n = 0;
  for (fso_iter* t = in->firstTransX(in, it, u); t; t = in->nextTransX(in, t)) {
    uint32_t at = 4 * n;
    if (!set_int_array(list, at + 3, (int32_t)in->arrStateX(in, t))) return n;
    list->items[at] = (int32_t)in->labelX(in, t, 0);
    list->items[at + 1] = (int32_t)in->labelX(in, t, 1);
    list->items[at + 2] = (int32_t)in->labelX(in, t, 2);
    n++;
  }
  return n;
}

// Records a solution of cost C at output state t; false when the tree cannot grow.
bool add_solution(speller_word_engine* e, uint32_t t, float C) {
  float value = C == 0 ? ZERO_COST_VALUE : C;
  float* at = get_ptr_float_array(e->values, t);
  if (!at) return false;
  if (*at == 0 || value < *at) *at = value;
  return true;
}

uint32_t run_phase(speller_word_state* ws, fsobject* dict, fsobject* in, uint32_t phase_index, speller* sp,
                   uint32_t* result_states, edit_table* matrix, bool marked) {
  speller_word_engine* e = ws->engine;
  speller_phase* ph = sp->context->phases[phase_index];
  if (!dict) dict = sp->dictionary;
  if (!in) in = ws->input;
  search s = {};
  s.e = e;
  s.ph = ph;
  s.bound = ph->maxstates - 1u;
  s.best = NO_SOLUTION_BEST;
  clear_hash_lpair(e->tree);
  clear_hash_lset(e->nodes);
  clear_speller_node_heap(&e->heap);
  bool ready = set_float_array(e->values, 0, 0) != nullptr;
  speller_search_node root = {};
  ready = ready && push_node(&e->heap, root);

  // A word ending in '.' whose solution leaves the period unread keeps it.
  const uint32_t period_free = ws->trailing_period && ws->word->len > 0 ? (uint32_t)ws->word->len - 1 : QB_ABSENT;
  const uint32_t in_eps = band_epsilon(in, 1);
  const uint32_t dict_eps = band_epsilon(dict, 1);
  const uint32_t restart = sp->dictionary_start;
  uint32_t* dsteps = e->dict_steps;
  uint32_t dcap = FIXED_DICT_STEPS;
  bool spilled = false, ok = true;
  iter_slot dslot, islot;
  fso_iter* dit = ready && dict && in ? take_iter_slot(dict, &dslot) : nullptr;
  fso_iter* iit = dit ? take_iter_slot(in, &islot) : nullptr;
  while (iit && ok && !s.stopped && pop_speller_node_heap(&e->heap, &s.nd)) {
    if (s.rejected + s.created >= s.bound) break;
    const speller_search_node& nd = s.nd;
    const uint32_t u = nd.input_state, v = nd.dict_state;
    const float C = nd.base;
    // A node still owing its transposed letter has not spelled a word yet.
    if (nd.visit == 0 && !nd.pending && dict->stateType(dict, v) && in->stateType(in, u)) {
      uint32_t at = u == period_free ? tree_child(e, nd.id, '.') : nd.id;
      if (at == QB_ABSENT || !add_solution(e, at, C)) break;
      s.solutions++;
      if (C < s.best) s.best = C;
      if (s.solutions >= SPELLER_SOLUTION_LIMIT) break;
    }
    s.next = NO_CHILD;
    uint32_t nd_steps = gather_dict_steps(dict, dit, v, &dsteps, &dcap, &spilled, &ok);
    if (!ok) break;
    if (nd.pending) {
      for (uint32_t i = 0; i < nd_steps; i++)
        if (dsteps[3 * i] == nd.pending) offer(s, C, nd.pending, u, dsteps[3 * i + 2], 0, true);
    } else {
      if (ph->do_whitespaceinsertion && dict->stateType(dict, v))
        offer(s, C + ph->whitespace_cost, ' ', u, restart, 0, false);
      uint32_t ni = gather_input_steps(in, iit, u, e->input_steps);
      const int32_t* is = e->input_steps->items;
      if (in_eps != QB_ABSENT)
        for (uint32_t j = 0; j < ni; j++)
          if ((uint32_t)is[4 * j + 1] == in_eps)
            offer(s, C + bits_float((uint32_t)is[4 * j + 2]), TREE_EPSILON, (uint32_t)is[4 * j + 3], v, 0, false);
      if (ph->do_deletion)
        for (uint32_t j = 0; j < ni; j++)
          if ((uint32_t)is[4 * j] != SPELLER_MARK_LABEL)
            offer(s, C + bits_float((uint32_t)is[4 * j + 2]) + ph->delete_cost, TREE_EPSILON,
                  (uint32_t)is[4 * j + 3], v, 0, false);
      for (uint32_t i = 0; i < nd_steps; i++) {
        const uint32_t c = dsteps[3 * i], k = dsteps[3 * i + 1], dest = dsteps[3 * i + 2];
        for (uint32_t j = 0; j < ni; j++) {
          const uint32_t h = (uint32_t)is[4 * j], m = (uint32_t)is[4 * j + 1], arr = (uint32_t)is[4 * j + 3];
          const float w = C + bits_float((uint32_t)is[4 * j + 2]);
          const bool no_mark = c != SPELLER_MARK_LABEL && h != SPELLER_MARK_LABEL;
          if (!ph->do_identity) {
            if (ph->do_replacement && c != h && no_mark) offer(s, w + ph->replace_cost, c, arr, dest, 0, true);
          } else if (!ph->do_phonetics) {
            if (c == h)
              offer(s, w + ph->identity_cost, c, arr, dest, 0, true);
            else if (ph->do_replacement && no_mark)
              offer(s, w + ph->replace_cost, c, arr, dest, 0, true);
          } else {
            const bool both_eps = k == dict_eps && m == in_eps;
            if (c != h) {
              if ((k == m && k != SPELLER_MARK_LABEL) || both_eps) offer(s, w + ph->identity_phon_cost, c, arr, dest, 0, true);
              if (ph->do_replacement && no_mark) offer(s, w + ph->replace_cost, c, arr, dest, 0, true);
            } else if (k == m || both_eps) {
              offer(s, w + ph->identity_cost, c, arr, dest, 0, true);
            } else {
              offer(s, w + ph->identity_spell_cost, c, arr, dest, 0, true);
            }
          }
          if (ph->do_transposition && h != SPELLER_MARK_LABEL && h < 256) {
            // A second input step from the first one's arrival carrying the dictionary letter.
            uint32_t ni2 = 0;
            for (fso_iter* t2 = in->firstTransX(in, iit, arr); t2 && ni2 < 1000000;
                 t2 = in->nextTransX(in, t2), ni2++) {
              if (in->labelX(in, t2, 0) != c) continue;
              float cost = w + bits_float(in->labelX(in, t2, 2)) + ph->transpose_cost;
              offer(s, cost, c, in->arrStateX(in, t2), dest, (uint8_t)h, true);
            }
          }
        }
        if (ph->do_phonetics && k == dict_eps && k != SPELLER_MARK_LABEL)
          offer(s, C + ph->identity_phon_cost, c, u, dest, 0, true);
        if (ph->do_insertion && u != 0 && c != SPELLER_MARK_LABEL) offer(s, C + ph->insert_cost, c, u, dest, 0, false);
        if (marked && u != 0 && c == SPELLER_MARK_LABEL) offer(s, C + MARKER_SKIP_COST, TREE_EPSILON, u, dest, 0, false);
      }
    }
    // Back to the heap for the dearer children, while they can still be admitted.
    if (s.next != NO_CHILD && !s.stopped) {
      if (!admitted(s, s.next)) {
        s.rejected++;
      } else {
        speller_search_node back = nd;
        back.cost = s.next;
        back.visit = 1;
        if (!push_node(&e->heap, back)) s.stopped = true;
      }
    }
  }
  give_iter_slot(in, &islot, iit);
  if (dit) give_iter_slot(dict, &dslot, dit);
  if (spilled) free_mem(dsteps);
  clear_speller_node_heap(&e->heap);
  if (s.stopped || !ready)
    REPORT_ERROR(ERR_WARNING, "The suggestion search ran out of memory; it gives the suggestions found so far.");

  if (result_states) *result_states = e->tree->pair_count + 1;
  collect_suggestions_sp(ws->phase, ph, ws, sp, matrix);
  if (ws->phase->nsolutions > 0) {
    if (ws->phase_state == WORD_PHASE_NONE) ws->phase_state = WORD_PHASE_RESULTS;
    else if (ws->phase_state == WORD_PHASE_MERGED) ws->phase_state = WORD_PHASE_MERGED_AND_NEW;
  }
  clear_hash_lpair(e->tree);
  clear_hash_lset(e->nodes);
  return ws->phase->nsolutions;
}

// The text of output state t into out; false when the tree is inconsistent.
bool tree_text(d_string* out, speller_word_engine* e, uint32_t t) {
  reset_d_string(out);
  for (uint32_t guard = 0; t != 0; guard++) {
    if (t > e->tree->pair_count || guard > e->tree->pair_count) return false;
    uint32_t parent, label;
    get_pair_hash_lpair(&parent, &label, t - 1, e->tree);
    append_char_d_string(out, (char)label);
    t = parent;
  }
  char* b = out->buf;
  for (uint64_t i = 0, j = out->len; b && i + 1 < j; i++, j--) {
    char c = b[i];
    b[i] = b[j - 1];
    b[j - 1] = c;
  }
  return true;
}

uint32_t count_upper(const accentuated_char* a, const char* text) {
  uint32_t n = 0;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) n += is_upper(a, *p);
  return n;
}

// Cuts a trailing '.' off s (returning its position) or returns -1.
int64_t cut_period(char* s, uint64_t len) {
  if (len == 0 || s[len - 1] != '.') return -1;
  s[len - 1] = 0;
  return (int64_t)(len - 1);
}

void gene_string(d_string* out, const char* text, gene_map* g, d_string* scratch) {
  reset_d_string(out);
  if (g) apply_gene_map_fso(out, text, g, 1, scratch);
  if (out->buf) {
    remove_hyphens_str(out->buf);
    set_len_d_string(out, strlen(out->buf));
  }
}

}  // namespace

char* remove_hyphens_str(char* text) {
  if (!text) return text;
  char* w = text;
  for (char* r = text; *r; r++)
    if (*r != '-') *w++ = *r;
  *w = 0;
  return text;
}

void relabel_gene_band_speller(speller_word_state* ws, speller* sp, speller_phase*) {
  speller_word_engine* e = ws->engine;
  fsobject* in = ws->input;
  if (!in || !e) return;
  const char* word = ws->word->buf;
  reset_d_string(e->d2s);
  for (uint64_t i = 0; i < ws->word->len; i++) append_char_d_string(e->d2s, (char)tolower((uint8_t)word[i]));
  reset_d_string(e->ds3);
  if (sp->core && sp->core->gene) apply_gene_map_fso(e->ds3, e->d2s->buf, sp->core->gene, 1, e->ds);
  const uint8_t* g = (const uint8_t*)e->ds3->buf;
  const uint64_t glen = g ? e->ds3->len : 0;
  uint32_t main_eps = sp->core ? band_epsilon(sp->core->main, 1) : QB_ABSENT;
  uint32_t past_end = main_eps == QB_ABSENT ? 0 : main_eps;
  const uint32_t S = in->nb_states;
  if (!reserve_exact_int_array(e->dl, S + 1)) return;
  int32_t* depth = e->dl->items;
  memset(depth, 0, (size_t)(S + 1) * sizeof(int32_t));
  depth[0] = 1;
  iter_slot slot;
  fso_iter* it = take_iter_slot(in, &slot);
  if (!it) return;
  for (uint32_t st = 0; st < S; st++) {
    int64_t d = depth[st];
    if (d < 1 || d > (int64_t)S + 9) continue;
    for (fso_iter* t = in->firstTransX(in, it, st); t; t = in->nextTransX(in, t)) {
      uint32_t arr = in->arrStateX(in, t);
      if (arr < S && depth[arr] == 0) depth[arr] = (int32_t)(d + 1);
      uint32_t label = (uint64_t)(d - 1) < glen ? g[d - 1] : past_end;
      in->chgLabelX(in, t, 1, label);
    }
    depth[st] = (int32_t)(d + S + 9);
  }
  give_iter_slot(in, &slot, it);
  set_band_epsilon(in, 1, main_eps);
}

void collect_suggestions_sp(speller_suggestions* list, speller_phase* ph, speller_word_state* ws, speller* sp,
                            edit_table* matrix) {
  speller_word_engine* e = ws->engine;
  const char* word = ws->word->buf ? ws->word->buf : "";
  const uint32_t states = e->tree->pair_count + 1;
  for (uint32_t t = 0; t < states; t++) {
    float value;
    get_float_array(e->values, t, &value);
    if (value == 0 || !tree_text(e->ds, e, t)) continue;
    const char* text = e->ds->buf ? e->ds->buf : "";
    if (!ph->accept || ph->accept(ph, word, text)) add_speller_suggestions(list, text, value);
  }
  if (ph->rescore) {
    d_string* w = ws->word;
    int64_t wcut = cut_period(w->buf, w->len);
    gene_map* g = sp->core ? sp->core->gene : nullptr;
    gene_string(e->ds3, w->buf, g, e->d2s);
    for (uint32_t k = 0; k < list->nsolutions; k++) {
      speller_suggestion* s = &list->entries[k];
      int64_t cut = cut_period(s->text->buf, s->text->len);
      gene_string(e->ds4, s->text->buf, g, e->d2s);
      s->cost = ph->rescore(ph, w->buf, s->text->buf, e->ds3->buf ? e->ds3->buf : "",
                            e->ds4->buf ? e->ds4->buf : "", s->cost, matrix);
      if (cut >= 0) s->text->buf[cut] = '.';
    }
    if (wcut >= 0) w->buf[wcut] = '.';
  }
  // Recased first, so that the order of equal costs is the order of the texts written.
  recase_speller_suggestions(list, ws, sp);
  const accentuated_char* a = sp->accents;
  const uint32_t word_upper = count_upper(a, word);
  for (uint32_t k = 0; k < list->nsolutions; k++) {
    speller_suggestion* s = &list->entries[k];
    s->case_rank = !ws->all_upper && count_upper(a, s->text->buf) > word_upper ? 1 : 0;
  }
  sort_speller_suggestions(list);
}

uint32_t suggestion_sp(speller_word_state* ws, fsobject* dict, fsobject* in, uint32_t phase_index, speller* sp,
                       uint32_t* result_states, edit_table* matrix) {
  return run_phase(ws, dict, in, phase_index, sp, result_states, matrix, false);
}

uint32_t suggestion_sp_marked(speller_word_state* ws, fsobject* dict, fsobject* in, uint32_t phase_index,
                              speller* sp, uint32_t* result_states, edit_table* matrix) {
  return run_phase(ws, dict, in, phase_index, sp, result_states, matrix, true);
}

uint32_t suggest_word_speller(d_string* out, int_array* offsets, float_array* costs, char separator,
                              const char* word, speller* sp, fsobject* dictionary, speller_word_state* ws,
                              edit_table* matrix) {
  start_word_speller_word_state(ws, word ? word : "");
  speller_word_engine* e = ws->engine;
  speller_context* ctx = sp->context;
  const uint8_t* w = (const uint8_t*)ws->word->buf;
  uint32_t n = ws->word->len > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)ws->word->len;
  bool too_long = (uint64_t)ws->word->len > SPELLER_INPUT_STATE_LIMIT ||
                  input_states_needed(sp->accents, w, n) > SPELLER_INPUT_STATE_LIMIT;
  if (!e || !ctx || too_long) {
    clear_speller_suggestions(ws->total);
    return write_speller_suggestions(out, offsets, costs, separator, ws->total, 0, 0);
  }
  uint32_t most = get_max_maxstates_speller_context(ctx);
  reserve_speller_node_heap(&e->heap, most > WORD_ENGINE_HEAP_NODES ? most : WORD_ENGINE_HEAP_NODES);
  fsobject* in = e->fso_input;
  for (uint32_t i = 0; i < ctx->nphases; i++) {
    speller_phase* ph = ctx->phases[i];
    build_input(in, ws, sp, ph);
    if (ws->input != in) {
      release_or_destroy_fso(ws->input);
      ws->input = in;
      in->refcount++;
    }
    if (ph->do_phonetics) relabel_gene_band_speller(ws, sp, ph);
    uint32_t states;
    if (sp->search_variant == 0)
      suggestion_sp(ws, dictionary, in, i, sp, &states, matrix);
    else
      suggestion_sp_marked(ws, dictionary, in, i, sp, &states, matrix);
    merge_speller_suggestions(ws);
    end_phase_speller_word_state(ws);
  }
  return write_speller_suggestions(out, offsets, costs, separator, ws->total, ctx->max_suggestions,
                                   ctx->global_threshold);
}
