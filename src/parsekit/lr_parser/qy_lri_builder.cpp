// Grammars given rule by rule, the canonical LR(1) construction and binding
// action functions by name.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "containers/sort/callback_sort.h"
#include "containers/stack/stack.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_int/alp_num.h"
#include "automata/mul_l4/mul_l4.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "parsekit/lr_parser/qy_builder.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"

namespace {

// Turns a grammar entered rule by rule into the tables of an LR(1) parser. Symbols get ids from
// one alphabet, which init_qy_builder or set_lexer_qy_builder must supply before any rule is
// named; rule 0 is the root rule. build_qy_lri then checks the grammar, flattens it into lr_work,
// computes FIRST sets, builds the states as sorted item sets and emits their transitions as an
// automaton, packed with the rule data into a qy_lri. It uses up the builder's reference on the
// way. Action functions may be given with the rules or bound to their names afterwards.
constexpr uint32_t SYMBOLS_CAPACITY = 100;
constexpr uint32_t FIRST_PAIRS = 1000;
constexpr const char* END_SYMBOL = "$$$";
constexpr const char* ROOT_SYMBOL = "__ROOT";

// ---- symbols and rules

uint32_t symbol_id(qy_builder* b, const char* name) {
  uint32_t id = b->symbols->add(b->symbols, name);
  if (id == QB_ABSENT) return id;
  // A new symbol counts as a terminal until set_position sees it as a rule head. The loop runs
  // only for ids not met before, so using a known head inside another rule does not turn it back
  // into a terminal.
  for (; b->symbol_count <= id; b->symbol_count++) set_int_array(b->terminal, b->symbol_count, 1);
  return id;
}

bool is_terminal(const qy_builder* b, uint32_t symbol) { return get_int_array(b->terminal, symbol) != 0; }

// Rules are created up to the one asked for: with 3 rules present, asking for rule 5 makes rules
// 3, 4 and 5. Those in between stay without a head until they are filled in, and check_grammar
// refuses any left that way.
qy_rule* rule_of(qy_builder* b, uint32_t r) {
  while (b->rule_count <= r) {
    qy_rule* rule = (qy_rule*)alloc_zeroed_mem(sizeof(qy_rule));
    if (!rule) return nullptr;
    rule->symbols = new_int_array(8);
    rule->names = new_d_strings(8);
    rule->action_name = new_d_string(16);
    // A rule passes its value through unless set_rule_action_qy_builder gives it an action.
    rule->pass_through = 1;
    if (!rule->symbols || !rule->names || !rule->action_name || !set_ptr_array(b->rules, b->rule_count, rule)) {
      free_array(rule->symbols);
      if (rule->names) free_d_strings(rule->names, 0);
      free_d_string(rule->action_name);
      free_mem(rule);
      return nullptr;
    }
    b->rule_count++;
  }
  return (qy_rule*)get_ptr_array(b->rules, r);
}

// Reads the array directly without creating anything, so r must be below rule_count.
const qy_rule* rule_at(const qy_builder* b, uint32_t r) { return (const qy_rule*)b->rules->items[r]; }

// Symbol at position p of rule r (0 the head); 100000000 when unset. Stored as id + 1.
uint32_t symbol_at(const qy_rule* rule, uint32_t p) {
  uint32_t v = (uint32_t)get_int_array(rule->symbols, p);
  return v ? v - 1 : QB_ABSENT;
}

// The length is the highest position set, not the number of calls: setting positions 1 and 3 gives
// length 3 with a gap at 2, which check_grammar later reports. When the rule or the symbol cannot
// be made, nothing is stored.
void set_position(qy_builder* b, uint32_t r, uint32_t p, const char* name) {
  qy_rule* rule = rule_of(b, r);
  uint32_t id = rule ? symbol_id(b, name) : QB_ABSENT;
  if (id == QB_ABSENT) return;
  // Id 0 is a real symbol, so it is stored as 1 and 0 is left to mean unset.
  set_int_array(rule->symbols, p, (int32_t)(id + 1));
  set_d_strings(rule->names, p, name);
  // Being a head is what makes a symbol a nonterminal, even if earlier rules already used it on
  // their right side.
  if (p == 0) set_int_array(b->terminal, id, 0);
  if (p > rule->length) rule->length = p;
}

void free_rule(qy_rule* rule) {
  free_array(rule->symbols);
  free_d_strings(rule->names, 0);
  free_d_string(rule->action_name);
  free_mem(rule);
}

// ---- item sets

qy_item_set* take_set(qy_builder* b) {
  // A spare set keeps its item buffer and capacity, so reuse saves the allocations; only its count
  // is reset.
  qy_item_set* s = (qy_item_set*)pop_ptr_stack(b->spare_sets);
  if (!s) s = (qy_item_set*)alloc_zeroed_mem(sizeof(qy_item_set));
  if (s) s->count = 0;
  return s;
}

void free_set(qy_item_set* s) {
  if (!s) return;
  free_mem(s->items);
  free_mem(s);
}

// An item is three words: rule, dot position and lookahead, hence 12 bytes each. Room grows 16,
// 32, 64 and so on. The buffer may move, so pointers into items do not survive a call; on failure
// the set is unchanged.
bool push_item(qy_item_set* s, uint32_t r, uint32_t d, uint32_t a) {
  if (s->count == s->capacity) {
    uint32_t room = s->capacity ? s->capacity * 2 : 16;
    uint32_t* grown = (uint32_t*)realloc_mem(s->items, (uint64_t)room * 12);
    if (!grown) return false;
    s->items = grown;
    s->capacity = room;
  }
  uint32_t* t = s->items + 3 * s->count++;
  t[0] = r;
  t[1] = d;
  t[2] = a;
  return true;
}

// Orders by rule, then dot, then lookahead. Any fixed total order would do, but all sets must
// share it, because same_items compares them as raw memory.
int32_t compare_items(uint32_t i, uint32_t j, void* user) {
  const uint32_t* x = ((qy_item_set*)user)->items + 3 * i;
  const uint32_t* y = ((qy_item_set*)user)->items + 3 * j;
  for (int k = 0; k < 3; k++)
    if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
  return 0;
}

void swap_items(uint32_t i, uint32_t j, void* user) {
  uint32_t* x = ((qy_item_set*)user)->items + 3 * i;
  uint32_t* y = ((qy_item_set*)user)->items + 3 * j;
  for (int k = 0; k < 3; k++) {
    uint32_t t = x[k];
    x[k] = y[k];
    y[k] = t;
  }
}

// Valid only for sets that close_set has sorted and kept free of duplicates; otherwise equal sets
// could differ in memory and the construction would make extra states.
bool same_items(const qy_item_set* x, const qy_item_set* y) {
  return x->count == y->count && memcmp(x->items, y->items, (size_t)x->count * 12) == 0;
}

// ---- the construction's work tables

struct lr_work {
  uint32_t rules;
  uint32_t symbols;
  uint32_t* first_rule;  // per symbol, its first rule as head (100000000 none)
  uint32_t* next_rule;   // per rule, the next rule of the same head
  uint32_t* lengths;
  uint32_t* rhs;         // rhs[offsets[r] + p - 1]: symbol at position p of rule r
  uint32_t* offsets;
  uint32_t* heads;
  uint8_t* terminal;
  uint8_t* nullable;     // per symbol: 1 when it derives the empty string
  uint32_t* stamp;       // per (rule, lookahead): generation of the closure holding (rule, 0, lookahead)
  uint32_t generation;
  uint32_t* handled;     // per symbol: generation of the state that handled it
};

// Also serves a half-built lr_work, since build_qy_lri starts it with all pointers null.
void free_work(lr_work* w) {
  free_mem(w->first_rule);
  free_mem(w->next_rule);
  free_mem(w->lengths);
  free_mem(w->rhs);
  free_mem(w->offsets);
  free_mem(w->heads);
  free_mem(w->terminal);
  free_mem(w->nullable);
  free_mem(w->stamp);
  free_mem(w->handled);
}

// Needs a grammar that check_grammar has accepted, because heads and right-side symbols are used
// as array indexes without a further test. On failure the arrays made so far stay in w for
// free_work.
bool make_work(lr_work* w, qy_builder* b) {
  w->rules = b->rule_count;
  w->symbols = b->symbol_count;
  uint64_t total = 0;
  for (uint32_t r = 0; r < w->rules; r++) total += rule_at(b, r)->length;
  w->first_rule = (uint32_t*)alloc_mem((uint64_t)w->symbols * 4);
  w->next_rule = (uint32_t*)alloc_mem((uint64_t)w->rules * 4);
  w->lengths = (uint32_t*)alloc_mem((uint64_t)w->rules * 4);
  w->offsets = (uint32_t*)alloc_mem((uint64_t)w->rules * 4);
  w->heads = (uint32_t*)alloc_mem((uint64_t)w->rules * 4);
  w->rhs = (uint32_t*)alloc_mem((total ? total : 1) * 4);
  w->terminal = (uint8_t*)alloc_mem(w->symbols);
  w->nullable = (uint8_t*)alloc_zeroed_mem(w->symbols);
  // One word for each rule and symbol: 200 rules and 100 symbols take 80000 bytes. Zeroed, because
  // generations start at 1.
  w->stamp = (uint32_t*)alloc_zeroed_mem((uint64_t)w->rules * w->symbols * 4);
  w->handled = (uint32_t*)alloc_zeroed_mem((uint64_t)w->symbols * 4);
  if (!w->first_rule || !w->next_rule || !w->lengths || !w->offsets || !w->heads || !w->rhs || !w->terminal ||
      !w->nullable || !w->stamp || !w->handled)
    return false;
  for (uint32_t s = 0; s < w->symbols; s++) {
    w->first_rule[s] = QB_ABSENT;
    w->terminal[s] = is_terminal(b, s) ? 1 : 0;
  }
  uint32_t at = 0;
  for (uint32_t r = 0; r < w->rules; r++) {
    const qy_rule* rule = rule_at(b, r);
    w->lengths[r] = rule->length;
    w->heads[r] = symbol_at(rule, 0);
    w->offsets[r] = at;
    for (uint32_t p = 1; p <= rule->length; p++) w->rhs[at++] = symbol_at(rule, p);
    w->next_rule[r] = QB_ABSENT;
  }
  // A head is nullable once one of its rules has only nullable symbols.
  for (bool added = true; added;) {
    added = false;
    for (uint32_t r = 0; r < w->rules; r++) {
      if (w->nullable[w->heads[r]]) continue;
      // An empty rule has length 0, so p = 1 is already past its end and the head is nullable at
      // once. Terminals are never marked and stop the scan. If B -> A stands before A -> (empty),
      // B is found only in the second pass, which is why the outer loop repeats.
      uint32_t p = 1;
      while (p <= w->lengths[r] && w->nullable[w->rhs[w->offsets[r] + p - 1]]) p++;
      if (p > w->lengths[r]) {
        w->nullable[w->heads[r]] = 1;
        added = true;
      }
    }
  }
  // Rules of each head in rule order, linked from the last backwards.
  for (uint32_t r = w->rules; r-- > 0;) {
    // Going backwards puts the lowest rule first: for rules 2 and 5 of one head, 5 is entered
    // first, then 2 is linked in front of it, giving 2, 5.
    w->next_rule[r] = w->first_rule[w->heads[r]];
    w->first_rule[w->heads[r]] = r;
  }
  return true;
}

// Positions count from 1 as in the rules, so p must lie between 1 and the length of r.
inline uint32_t rhs_at(const lr_work* w, uint32_t r, uint32_t p) { return w->rhs[w->offsets[r] + p - 1]; }

// FIRST(symbol) list and its length.
int_array* first_list(qy_builder* b, uint32_t symbol) { return (int_array*)get_ptr_array(b->first, symbol); }

// Enters (symbol, terminal) once; true when new.
bool enter_first(qy_builder* b, uint32_t symbol, uint32_t terminal) {
  // The pair table filters duplicates: an unchanged pair count means the pair was already there.
  // Returning true only for real growth lets the loop in compute_first come to an end.
  uint32_t before = b->first_pairs->pair_count;
  if (add_pair_hash_lpair(b->first_pairs, symbol, terminal) == QB_ABSENT || b->first_pairs->pair_count == before)
    return false;
  int_array* list = first_list(b, symbol);
  if (!list) {
    list = new_int_array(8);
    if (!list || !set_ptr_array(b->first, symbol, list)) {
      free_array(list);
      return false;
    }
  }
  // The count grows only with the list: a list that could not grow must not
  // be read past its end by the next pass.
  uint32_t n = (uint32_t)get_int_array(b->first_count, symbol);
  if (!set_int_array(list, n, (int32_t)terminal)) return false;
  if (!set_int_array(b->first_count, symbol, (int32_t)(n + 1))) return false;
  return true;
}

// FIRST of each head: the terminals that can begin its rules, looking past
// every leading symbol that can derive the empty string.
void compute_first(qy_builder* b, const lr_work* w) {
  for (bool added = true; added;) {
    added = false;
    for (uint32_t r = 0; r < w->rules; r++) {
      uint32_t head = w->heads[r];
      for (uint32_t p = 1; p <= w->lengths[r]; p++) {
        uint32_t x = rhs_at(w, r, p);
        if (w->terminal[x]) {
          // A terminal begins the rule whatever follows it, so the scan stops here.
          added |= enter_first(b, head, x);
          break;
        }
        int_array* list = first_list(b, x);
        // Taken before the loop, since head and x can be the same symbol, as in E -> E + T. Its
        // own entries are then offered again and turn out to be known. A symbol without a list has
        // count 0, so the null list is not read.
        uint32_t n = (uint32_t)get_int_array(b->first_count, x);
        for (uint32_t i = 0; i < n; i++) added |= enter_first(b, head, (uint32_t)list->items[i]);
        // The next symbol can begin the rule only when this one can vanish. FIRST lists still
        // growing are picked up by a later pass.
        if (!w->nullable[x]) break;
      }
    }
  }
}

// Closes s (its items so far are a kernel), then sorts it.
bool close_set(qy_builder* b, lr_work* w, qy_item_set* s) {
  uint32_t gen = ++w->generation;
  // Kernel items with the dot at 0, such as the root item of the first state, are stamped so that
  // the closure does not add them a second time.
  for (uint32_t i = 0; i < s->count; i++)
    if (s->items[3 * i + 1] == 0) w->stamp[(uint64_t)s->items[3 * i] * w->symbols + s->items[3 * i + 2]] = gen;
  // The set is its own work list: push_item appends to it and count is read afresh, so added items
  // are expanded in turn.
  for (uint32_t i = 0; i < s->count; i++) {
    // Copied out because push_item may move the item array while this item is still being
    // expanded.
    uint32_t r = s->items[3 * i], d = s->items[3 * i + 1], a = s->items[3 * i + 2];
    if (d >= w->lengths[r]) continue;
    uint32_t nonterminal = rhs_at(w, r, d + 1);
    if (w->terminal[nonterminal]) continue;
    // Lookaheads: FIRST of what follows the nonterminal in the rule, and a
    // when all of that can derive the empty string.
    auto add_items = [&](uint32_t t) {
      for (uint32_t j = w->first_rule[nonterminal]; j != QB_ABSENT; j = w->next_rule[j]) {
        // Each pair of rule and lookahead enters a closure once. This also ends the recursion of
        // rules such as E -> E + T, whose items would keep adding each other.
        uint32_t* mark = &w->stamp[(uint64_t)j * w->symbols + t];
        if (*mark == gen) continue;
        *mark = gen;
        if (!push_item(s, j, 0, t)) return false;
      }
      return true;
    };
    // Position d + 1 is the nonterminal itself, so what follows starts at d + 2. For S -> . A b
    // the lookahead of A's rules is b; for S -> . A the loop does not run and they inherit a.
    uint32_t p = d + 2;
    for (; p <= w->lengths[r]; p++) {
      uint32_t x = rhs_at(w, r, p);
      if (w->terminal[x]) {
        if (!add_items(x)) return false;
        break;
      }
      int_array* list = first_list(b, x);
      uint32_t n = (uint32_t)get_int_array(b->first_count, x);
      for (uint32_t k = 0; k < n; k++)
        if (!add_items((uint32_t)list->items[k])) return false;
      if (!w->nullable[x]) break;
    }
    // Leaving the loop early keeps p within the rule, so a is added only when everything after the
    // nonterminal can vanish.
    if (p > w->lengths[r] && !add_items(a)) return false;
  }
  // Sorting comes last, as the loop above relies on new items being appended at the end.
  sort_with_callbacks(s->count, compare_items, swap_items, s);
  return true;
}

// The number of the state holding s's items: an existing one (s goes back to
// the spare sets) or s appended as a new state. 100000000 when no memory.
uint32_t state_of_set(qy_builder* b, qy_item_set* s) {
  // Items include their lookaheads, so states that differ only in these stay separate, as
  // canonical LR(1) requires. When QB_ABSENT is returned, the set still belongs to the caller.
  for (uint32_t t = 0; t < b->state_count; t++)
    if (same_items((qy_item_set*)b->states->items[t], s)) {
      push_ptr_stack(b->spare_sets, s);
      return t;
    }
  if (!set_ptr_array(b->states, b->state_count, s)) return QB_ABSENT;
  return b->state_count++;
}

// The count moves on only when both halves are stored, so a half-written pair is overwritten by
// the next one and not read.
bool add_pair(qy_builder* b, uint32_t list, uint32_t x, uint32_t y) {
  uint32_t n = b->pair_count[list];
  if (!set_int_array(b->pairs[list], n, (int32_t)x) || !set_int_array(b->pairs[list], n + 1, (int32_t)y)) return false;
  b->pair_count[list] = n + 2;
  return true;
}

// Builds every state with its shifts, gotos, reduces and accept mark.
bool build_states(qy_builder* b, lr_work* w) {
  qy_item_set* s0 = take_set(b);
  // State 0 starts from the root rule with the dot in front and the end symbol as lookahead.
  if (!s0 || !push_item(s0, 0, 0, b->end_id) || !close_set(b, w, s0) || state_of_set(b, s0) == QB_ABSENT) {
    free_set(s0);
    return false;
  }
  // The state count grows while the loop runs, so each new state is expanded in its turn and the
  // loop ends when no new set appears.
  for (uint32_t s = 0; s < b->state_count; s++) {
    const qy_item_set* set = (const qy_item_set*)b->states->items[s];
    // Starts at 1, because the zeroed handled array must not match the first state.
    uint32_t gen = s + 1;
    // Only the start of each range is kept. It ends where the range of the next state begins,
    // which works because states are expanded in number order.
    for (uint32_t list = 0; list < 3; list++) set_int_array(b->starts, 3 * s + list, (int32_t)b->pair_count[list]);
    for (uint32_t i = 0; i < set->count; i++) {
      uint32_t r = set->items[3 * i], d = set->items[3 * i + 1], a = set->items[3 * i + 2];
      // The dot is at the end. The root rule before the end symbol means acceptance; other
      // complete items reduce by r on lookahead a.
      if (d == w->lengths[r]) {
        if (r == 0 && a == b->end_id) {
          set_int_array(b->accepting, s, 1);
        } else if (!add_pair(b, QY_REDUCES, a, r)) {
          return false;
        }
        continue;
      }
      uint32_t x = rhs_at(w, r, d + 1);
      if (w->handled[x] == gen) continue;
      w->handled[x] = gen;
      qy_item_set* k = take_set(b);
      if (!k) return false;
      // Starting at i misses nothing: an earlier item with x after its dot would have handled x
      // already. All items that share x move their dot together into one kernel.
      for (uint32_t j = i; j < set->count; j++) {
        uint32_t r2 = set->items[3 * j], d2 = set->items[3 * j + 1];
        if (d2 < w->lengths[r2] && rhs_at(w, r2, d2 + 1) == x && !push_item(k, r2, d2 + 1, set->items[3 * j + 2])) {
          free_set(k);
          return false;
        }
      }
      // On success the builder holds k, either as a new state or as a spare set. On failure it is
      // in neither list and is freed here.
      uint32_t target = close_set(b, w, k) ? state_of_set(b, k) : QB_ABSENT;
      if (target == QB_ABSENT) {
        free_set(k);
        return false;
      }
      // The state array may have grown: set stays valid, its record does not move.
      if (!add_pair(b, w->terminal[x] ? QY_SHIFTS : QY_GOTOS, x, target)) return false;
    }
  }
  return true;
}

// The table automaton: per state, state type 5 when accepting, then its
// shifts (X, 0), gotos (X, 1) and reduces (lookahead, rule + 2) to itself.
// Its capacity is exactly the room its states need, which a stored table
// keeps when read, so rewriting gives the same bytes.
fsobject* emit_table(qy_builder* b) {
  mul_l4* m = init_mul_l4(b->state_count + 1, 2);
  fsobject* fso = m ? fso_from_mul_l4(m) : nullptr;
  alph_o* codes = fso ? new_alph_o_int() : nullptr;
  if (!codes) {
    if (fso) fso->releaseFSO(fso, 0);
    else free_mul_l4(m);
    return nullptr;
  }
  fso->setAlph(fso, 0, b->symbols);
  fso->setAlph(fso, 1, codes);
  uint32_t n = b->state_count;
  // All states are added before any transition, since a shift or goto can lead to a state with a
  // higher number.
  for (uint32_t s = 0; s < n; s++) fso->addState(fso);
  for (uint32_t s = 0; s < n; s++) {
    if (get_int_array(b->accepting, s)) fso->setStateType(fso, s, QY_ACCEPTING);
    for (uint32_t list = 0; list < 3; list++) {
      uint32_t from = (uint32_t)get_int_array(b->starts, 3 * s + list);
      // The last state has no successor, so its range runs to the end of the list. If state 0
      // starts at 0 and state 1 at 4, state 0 owns the pairs at 0 and 2.
      uint32_t to = s + 1 < n ? (uint32_t)get_int_array(b->starts, 3 * (s + 1) + list) : b->pair_count[list];
      for (uint32_t i = from; i + 1 < to; i += 2) {
        uint32_t x = (uint32_t)b->pairs[list]->items[i], y = (uint32_t)b->pairs[list]->items[i + 1];
        // Adding QY_REDUCE keeps reduce codes clear of the shift and goto codes: rule 3 becomes 5.
        // A reduce has no target of its own and so points back to s.
        uint32_t labels[2] = {x, list == QY_REDUCES ? y + QY_REDUCE : list == QY_SHIFTS ? QY_SHIFT : QY_GOTO};
        fso->addTrans(fso, s, labels, list == QY_REDUCES ? s : y);
      }
    }
  }
  return fso;
}

// Reports what makes the grammar unusable; true when it can be built.
bool check_grammar(qy_builder* b) {
  const qy_rule* root = b->rule_count ? rule_at(b, 0) : nullptr;
  // If add_root_qy_builder was not called, rule 0 is absent or was created without a head, and
  // both cases end here.
  if (!root || symbol_at(root, 0) != b->root_id || root->length != 1) {
    REPORT_ERROR(ERR_ERROR, "The grammar has no root rule.\n");
    return false;
  }
  for (uint32_t r = 0; r < b->rule_count; r++) {
    const qy_rule* rule = rule_at(b, r);
    // Position 0 is included, so a missing head counts as incomplete just like a gap on the right
    // side.
    for (uint32_t p = 0; p <= rule->length; p++)
      if (symbol_at(rule, p) == QB_ABSENT) {
        REPORT_ERROR(ERR_ERROR, "Rule %u of the grammar is incomplete.\n", r);
        return false;
      }
  }
  if (!b->lexer) return true;
  // A head that the lexer also delivers as a token would give gotos on lookaheads.
  const qlex* x = b->lexer;
  // Rule 0 is headed by the root symbol, which the test above has settled. The lexer's ignore_id
  // is exempt as a head.
  for (uint32_t r = 1; r < b->rule_count; r++) {
    uint32_t head = symbol_at(rule_at(b, r), 0);
    for (uint32_t a = 1; a < x->action_count; a++)
      if (x->token_types[a] == head && head != x->ignore_id) {
        REPORT_ERROR(ERR_ERROR, "Rule %u is headed by the lexer token type \"%s\".\n", r,
                     get_d_strings(nullptr, rule_at(b, r)->names, 0));
        return false;
      }
  }
  return true;
}

// Takes over table only on success. The record has its own reference to the lexer, since the
// builder gives up its reference afterwards.
qy_lri* tables_of(qy_builder* b, fsobject* table) {
  qy_lri* t = (qy_lri*)alloc_zeroed_mem(sizeof(qy_lri));
  if (!t) return nullptr;
  uint32_t n = b->rule_count;
  t->table = table;
  t->lexer = b->lexer;
  if (t->lexer) t->lexer->refcount++;
  t->symbol_count = b->symbols->size(b->symbols);
  t->end_id = b->end_id;
  t->root_id = b->root_id;
  t->rule_count = n;
  t->rule_lengths = (uint32_t*)alloc_mem((uint64_t)n * 4);
  t->rule_heads = (uint32_t*)alloc_mem((uint64_t)n * 4);
  t->actions = (qy_action_fn*)alloc_zeroed_mem((uint64_t)n * sizeof(qy_action_fn));
  t->pass_through = (uint8_t*)alloc_mem(n);
  d_strings* names = new_d_strings(n);
  bool ok = t->rule_lengths && t->rule_heads && t->actions && t->pass_through && names;
  for (uint32_t r = 0; ok && r < n; r++) {
    const qy_rule* rule = rule_at(b, r);
    t->rule_lengths[r] = rule->length;
    t->rule_heads[r] = symbol_at(rule, 0);
    t->actions[r] = rule->action;
    t->pass_through[r] = rule->pass_through;
    // A rule without an action stores an empty name, so that there is one name per rule, as
    // read_body demands.
    ok = set_d_strings(names, r, rule->action_name->buf) != 0;
  }
  if (ok) ok = (t->action_names = new_static_d_strings(n, names)) != nullptr;
  if (names) free_d_strings(names, 0);
  t->accept = b->accept;
  // Needs both the table and the symbol count, so it comes after they are set.
  if (ok) ok = index_qy_lri(t) != 0;
  if (ok) return t;
  // Detached first, so that freeing the record leaves the table to the caller, which releases it.
  t->table = nullptr;
  free_qy_lri(t, 0);
  return nullptr;
}

}  // namespace

// The builder has no alphabet yet and its end and root ids are unset; one of the two set-up calls
// must follow before rules are added.
qy_builder* new_qy_builder(void) {
  qy_builder* b = (qy_builder*)alloc_zeroed_mem(sizeof(qy_builder));
  if (!b) return nullptr;
  b->end_id = b->root_id = QB_ABSENT;
  b->terminal = new_int_array(SYMBOLS_CAPACITY);
  b->rules = new_ptr_array(16);
  b->first = new_ptr_array(SYMBOLS_CAPACITY);
  b->first_count = new_int_array(SYMBOLS_CAPACITY);
  b->first_pairs = new_hash_lpair(FIRST_PAIRS);
  b->states = new_ptr_array(64);
  b->spare_sets = new_ptr_stack(16);
  for (int_array*& l : b->pairs) l = new_int_array(256);
  b->starts = new_int_array(192);
  b->accepting = new_int_array(64);
  if (!b->terminal || !b->rules || !b->first || !b->first_count || !b->first_pairs || !b->states || !b->spare_sets ||
      !b->pairs[0] || !b->pairs[1] || !b->pairs[2] || !b->starts || !b->accepting) {
    free_qy_builder(b, 0);
    return nullptr;
  }
  return b;
}

namespace {

// Makes a the builder's symbol alphabet with "$$$" and "__ROOT"; every symbol
// already in it is a terminal.
uint32_t adopt_symbols(qy_builder* b, alph_o* a) {
  if (b->symbols) release_alph_o(b->symbols, 0);
  b->symbols = a;
  add_ref_alph_o(a);
  b->symbol_count = 0;
  // Resets marks left from an earlier alphabet as well, since the ids now stand for other symbols.
  for (uint32_t n = a->size(a); b->symbol_count < n;) set_int_array(b->terminal, b->symbol_count++, 1);
  b->end_id = symbol_id(b, END_SYMBOL);
  b->root_id = symbol_id(b, ROOT_SYMBOL);
  return b->end_id != QB_ABSENT && b->root_id != QB_ABSENT;
}

}  // namespace

uint32_t init_qy_builder(qy_builder* b) {
  alp_dic_d143* d = new_alp_dic_d143(SYMBOLS_CAPACITY);
  alph_o* a = d ? init_alp_dic_d143(d) : nullptr;
  if (!a) {
    if (d) rm_alp_dic_d143(d, 0);
    return 0;
  }
  return adopt_symbols(b, a);
}

// The grammar's symbols are added to the lexer's own type alphabet, so a rule term named like a
// token type gets that type's id. Call it before entering rules: ids already stored in rules
// belong to the previous alphabet. Returns 0 and changes nothing when the lexer has no types.
uint32_t set_lexer_qy_builder(qy_builder* b, qlex* lexer) {
  if (!lexer || !lexer->types) return 0;
  if (b->lexer) free_qlex(b->lexer, b->lexer->owner);
  b->lexer = lexer;
  lexer->refcount++;
  return adopt_symbols(b, lexer->types);
}

void add_root_qy_builder(qy_builder* b, const char* name) {
  set_position(b, 0, 0, ROOT_SYMBOL);
  set_position(b, 0, 1, name);
}

void set_rule_head_qy_builder(qy_builder* b, uint32_t rule, const char* name) { set_position(b, rule, 0, name); }

// Position 0 is the head, which has its own setter, so it is ignored here.
void set_rule_term_qy_builder(qy_builder* b, uint32_t rule, uint32_t position, const char* name) {
  if (position > 0) set_position(b, rule, position, name);
}

// Turns pass-through off even when fn is null, because a function may still be bound to the name
// later.
void set_rule_action_qy_builder(qy_builder* b, uint32_t rule, qy_action_fn fn, const char* name) {
  qy_rule* r = rule_of(b, rule);
  if (!r) return;
  r->action = fn;
  set_d_string(r->action_name, name ? name : "");
  r->pass_through = 0;
}

uint32_t add_rule_qy_builder(qy_builder* b, const char* head, d_strings* terms, const char* action) {
  // Number 0 is kept for the root rule, so the first rule added to a fresh builder is 1. Null or
  // empty terms make a rule that derives the empty string.
  uint32_t r = b->rule_count ? b->rule_count : 1;
  set_position(b, r, 0, head);
  for (uint32_t i = 0; terms && i < terms->count; i++) set_position(b, r, i + 1, get_d_strings(nullptr, terms, i));
  if (action) set_rule_action_qy_builder(b, r, nullptr, action);
  return r;
}

void set_accept_callback_qy_builder(qy_builder* b, qy_action_fn callback) { b->accept = callback; }

// The builder's reference is dropped whether or not the build succeeds, so the caller must not use
// it again unless it holds another one. Null means that the grammar was refused or memory ran out.
qy_lri* build_qy_lri(qy_builder* b) {
  qy_lri* tables = nullptr;
  lr_work w = {};
  if (b->symbols && check_grammar(b) && make_work(&w, b)) {
    // Must run before build_states, whose closures read the FIRST lists.
    compute_first(b, &w);
    fsobject* table = build_states(b, &w) ? emit_table(b) : nullptr;
    if (table && !(tables = tables_of(b, table))) table->releaseFSO(table, 0);
  }
  free_work(&w);
  free_qy_builder(b, b->owner);
  return tables;
}

void free_qy_builder(qy_builder* b, int32_t owner) {
  if (!b || owner != b->owner) return;
  if (b->refcount >= 2) {
    b->refcount--;
    return;
  }
  if (b->lexer) free_qlex(b->lexer, b->lexer->owner);
  if (b->symbols) release_alph_o(b->symbols, 0);
  free_array(b->terminal);
  for (uint32_t r = 0; b->rules && r < b->rule_count; r++) free_rule((qy_rule*)get_ptr_array(b->rules, r));
  free_array(b->rules);
  for (uint32_t s = 0; b->first && s < b->first->size; s++) free_array(b->first->items[s]);
  free_array(b->first);
  free_array(b->first_count);
  free_hash_lpair(b->first_pairs);
  // A set is either a state or a spare, not both, so the two loops do not free one twice.
  for (uint32_t s = 0; s < b->state_count; s++) free_set((qy_item_set*)b->states->items[s]);
  free_array(b->states);
  while (b->spare_sets && !is_empty_stack(b->spare_sets)) free_set((qy_item_set*)pop_ptr_stack(b->spare_sets));
  if (b->spare_sets) free_stack(b->spare_sets);
  for (int_array* l : b->pairs) free_array(l);
  free_array(b->starts);
  free_array(b->accepting);
  free_mem(b);
}

// Entry j of names belongs to entry j of functions, and the first entry with a matching name wins.
// A rule whose name is not listed is reported and keeps its present action; list entries that no
// rule used are reported as well. Rules with an empty name are skipped.
void bind_callbacks_qy(qy* parser, uint32_t n, d_strings* names, ptr_array* functions) {
  if (!parser || !parser->tables) return;
  qy_lri* t = parser->tables;
  uint8_t* used = (uint8_t*)alloc_zeroed_mem(n ? n : 1);
  if (!used) return;
  for (uint32_t r = 0; r < t->rule_count; r++) {
    const char* name = get_static_d_strings(r, t->action_names);
    if (!name || !*name) continue;
    uint32_t j = 0;
    while (j < n && strcmp(get_d_strings(nullptr, names, j), name) != 0) j++;
    if (j == n) {
      REPORT_ERROR(ERR_ERROR, "Unable to bind function: \"%s\"\n", name);
      continue;
    }
    t->actions[r] = (qy_action_fn)get_ptr_array(functions, j);
    used[j] = 1;
  }
  for (uint32_t j = 0; j < n; j++)
    if (!used[j]) REPORT_ERROR(ERR_ERROR, "Could not bind function: \"%s\"\n", get_d_strings(nullptr, names, j));
  free_mem(used);
}

// Fills one slot of the two parallel lists that bind_callbacks_qy reads, using the same index in
// both so that name and function stay paired. Returns 1 only when both were stored.
uint32_t set_callback_entry_qy(d_strings* names, ptr_array* functions, uint32_t index, const char* name,
                               qy_action_fn fn) {
  if (!names || !functions || !name) return 0;
  if (!set_d_strings(names, index, name)) return 0;
  // A function pointer is stored as data: the list is read back with the same cast.
  return set_ptr_array(functions, index, (void*)fn) ? 1 : 0;
}
