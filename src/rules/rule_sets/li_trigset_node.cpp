/*
 * Keeps the nodes of the trigger-set search in flat integer arrays. A new node is shaped in a
 * builder by push, pop and replace calls relative to a node K; store_trigset_node then appends it
 * and returns its index as its id. Stacks are shared through links: a node holds its top segment
 * and names the node below, so a stored node must stay unchanged while others link to it. The
 * store borrows its node, size and constraint arrays from the match state and the rest from the
 * scratch pool, so it has to be opened before use and closed after.
 */
#include "rules/rule_sets/li_trigset_node.h"

#include <stdio.h>
#include <string.h>

#include "containers/pool/scratch_pool.h"
#include "automata/at_l44/at_l44.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_build/li_top.h"
#include "rules/text_items/ti.h"
#include "base/array/int_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t LIST_END = 100000001;

// k is the index of the node's first header word, so a header field is a plain offset from it.
inline uint32_t word(const trigset_node_store* s, uint32_t k, uint32_t w) {
  return (uint32_t)get_int_array(s->nodes, k + w);
}
inline uint32_t at(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }

// Group starts that a constraint pop may cut at.
bool is_group_start(int32_t v) {
  // Both ranges are inclusive. 80089016, between them, is not a cut point, so a pop looks past it
  // to earlier entries.
  return (v >= 80089010 && v <= 80089015) || (v >= 80089017 && v <= 80089024);
}

// store_trigset_node writes 1 or 0 in this word, not a count; the number of entries is the first
// word of the segment in the constraints array.
bool has_own_con(const trigset_node_store* s, uint32_t k) { return word(s, k, TSN_CON_SIZE) != 0; }

// The node holding the top of K's constraint stack, absent when the stack is empty.
uint32_t con_owner(const trigset_node_store* s, uint32_t k) {
  // One step is enough, because link_con and the pop store links to owning nodes and skip those
  // that added nothing.
  return has_own_con(s, k) ? k : word(s, k, TSN_PREV_CON);
}

}  // namespace

// ---- trigger-set access

int32_t find_transition_li_trigset(const li_trigset* set, li_trigset_cursor* c, uint32_t state, uint32_t label) {
  // A set that still has its automaton is searched through its linked transitions, and c->entry is
  // left on the one found. Otherwise the table gives the target and entry is not touched. On a
  // null set, an unknown state or a missing label the result is 0 and the cursor keeps its old
  // values.
  if (!set || state >= states_li_trigset(set)) return 0;
  if (set->automaton) {
    for (at_l44_trans* e = set->automaton->states[state].first; e; e = e->next)
      if (e->label == label) {
        c->state = state;
        c->label = label;
        c->target = e->arrival;
        c->entry = e;
        return 1;
      }
    return 0;
  }
  int32_t target = find_transition_li_trigset(set, state, label);
  // Tested while still signed: state 0 is a valid target and a negative number means no
  // transition.
  if (target < 0) return 0;
  c->state = state;
  c->label = label;
  c->target = (uint32_t)target;
  return 1;
}

int32_t has_rtn_start_li_trigset(const li_trigset* set, uint32_t state) {
  // The automaton form looks for a START_RTN transition; the table form reads a flag per state,
  // and a set without that array calls nothing.
  if (!set || state >= states_li_trigset(set)) return 0;
  if (set->automaton) {
    li_trigset_cursor c;
    return find_transition_li_trigset(set, &c, state, LI_TOP_START_RTN);
  }
  return set->predictors ? set->predictors[state] : 0;
}

// ---- store and builder

int32_t open_trigset_node_store(trigset_node_store* s, li_match_state* state, uint32_t debug) {
  s->node_count = 0;
  s->next_free = 0;
  s->nodes = state->nodes;
  s->slot_sizes = state->slot_sizes;
  s->constraints = state->constraints;
  // The borrowed constraints array still holds words of earlier runs. Without this reset the first
  // segment could be shared with a stale one.
  s->last_con = QB_ABSENT;
  s->con_free = 0;
  s->pair_free = 0;
  s->debug = debug;
  s->pairs = take_int_array_scratch_pool(state->scratch);
  s->returns = take_int_array_scratch_pool(state->scratch);
  bool ok = s->pairs && s->returns;
  // The loop goes on after a failure, so every slot holds an array or null by the time
  // close_trigset_node_store looks at it.
  for (int_array*& w : s->work) {
    w = take_int_array_scratch_pool(state->scratch);
    ok = ok && w;
  }
  if (!ok) {
    close_trigset_node_store(s, state);
    return 0;
  }
  // The pool hands arrays back as they were left: no return point survives a run.
  for (uint32_t i = 0; i < s->returns->size; i++) s->returns->items[i] = (int32_t)QB_ABSENT;
  return 1;
}

void close_trigset_node_store(trigset_node_store* s, li_match_state* state) {
  // Null slots are skipped and each pointer is cleared, so this also serves a store that was only
  // partly opened. The arrays borrowed from the match state are not recycled.
  if (s->pairs) recycle_int_array_scratch_pool(state->scratch, s->pairs);
  if (s->returns) recycle_int_array_scratch_pool(state->scratch, s->returns);
  s->pairs = s->returns = nullptr;
  for (int_array*& w : s->work) {
    if (w) recycle_int_array_scratch_pool(state->scratch, w);
    w = nullptr;
  }
}

int32_t open_trigset_node_builder(trigset_node_builder* b, li_match_state* state) {
  b->pairs = take_int_array_scratch_pool(state->scratch);
  b->ops = take_int_array_scratch_pool(state->scratch);
  b->mem = take_int_array_scratch_pool(state->scratch);
  b->con = take_int_array_scratch_pool(state->scratch);
  reset_trigset_node(b);
  if (!b->pairs || !b->ops || !b->mem || !b->con) {
    close_trigset_node_builder(b, state);
    return 0;
  }
  return 1;
}

void close_trigset_node_builder(trigset_node_builder* b, li_match_state* state) {
  int_array** arrays[] = {&b->pairs, &b->ops, &b->mem, &b->con};
  for (int_array** a : arrays) {
    if (*a) recycle_int_array_scratch_pool(state->scratch, *a);
    *a = nullptr;
  }
}

void push_op_stack_trigset_node(trigset_node_builder* b, trigset_node_store*, uint32_t k, uint32_t kind) {
  // A second push onto a fresh segment extends it; its link stays on K.
  if (!b->op_count) b->header[TSN_PREV_OP] = (int32_t)k;
  // TSN_TYPE repeats the top of the op stack. Pop and replace keep it in step, with TSN_DEFAULT
  // for an empty stack.
  b->header[TSN_TYPE] = (int32_t)kind;
  if (put_int_trigset(b->ops, b->op_count, (int32_t)kind)) b->op_count++;
}

static void take_op_segment(trigset_node_builder* b, trigset_node_store* s, uint32_t from, uint32_t count) {
  // Copies the first count entries of that node's own segment over whatever the builder held;
  // entries further down stay reachable through the link.
  uint32_t base = op_segment_trigset_node(s, from);
  b->op_count = 0;
  for (uint32_t i = 0; i < count; i++)
    if (put_int_trigset(b->ops, b->op_count, get_int_array(s->nodes, base + i))) b->op_count++;
}

void pop_op_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k) {
  uint32_t size = word(s, k, TSN_OP_SIZE);
  // A segment of one entry disappears with the pop, so the builder takes over the stack of the
  // node below. With no such node the stack is empty. A longer segment, say [x, y], is copied
  // without its top as [x] and keeps K's link.
  if (size < 2) {
    uint32_t p = word(s, k, TSN_PREV_OP);
    if (p == QB_ABSENT || p >= s->next_free) {
      b->header[TSN_TYPE] = (int32_t)TSN_DEFAULT;
      b->header[TSN_PREV_OP] = (int32_t)QB_ABSENT;
      b->op_count = 0;
      return;
    }
    copy_op_stack_trigset_node(b, s, p);
    return;
  }
  take_op_segment(b, s, k, size - 1);
  b->header[TSN_PREV_OP] = (int32_t)word(s, k, TSN_PREV_OP);
  b->header[TSN_TYPE] = get_int_array(b->ops, b->op_count - 1);
}

int32_t replace_op_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k, uint32_t kind) {
  // Works as a pop and a push in one step: K's segment is copied whole, its last entry overwritten
  // and K's link kept, so the depth does not change. With nothing to replace it reports and leaves
  // the builder as it was.
  uint32_t size = word(s, k, TSN_OP_SIZE);
  if (!size) {
    REPORT_ERROR(ERR_ERROR, "Incorrect op stack size");
    return 0;
  }
  take_op_segment(b, s, k, size);
  if (b->op_count == size) put_int_trigset(b->ops, size - 1, (int32_t)kind);
  b->header[TSN_PREV_OP] = (int32_t)word(s, k, TSN_PREV_OP);
  b->header[TSN_TYPE] = (int32_t)kind;
  return 1;
}

static void link_mem(trigset_node_builder* b, trigset_node_store* s, uint32_t k) {
  // K is linked only when it holds memory words itself; otherwise its own link is passed on, so a
  // walk down the stack meets no empty segments.
  b->header[TSN_PREV_MEM] = word(s, k, TSN_MEM_SIZE) ? (int32_t)k : (int32_t)word(s, k, TSN_PREV_MEM);
}

void push_mem_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k, int32_t value) {
  // The first push sets the link and later ones extend the same segment, so pushes for one new
  // node must all name the same K.
  if (!b->mem_count) link_mem(b, s, k);
  if (put_int_trigset(b->mem, b->mem_count, value)) b->mem_count++;
}

static void link_con(trigset_node_builder* b, trigset_node_store* s, uint32_t k) {
  uint32_t owner = con_owner(s, k);
  b->header[TSN_PREV_CON] = (int32_t)owner;
  // TSN_CONS_SIZE is the depth of the whole stack, not of one segment. Over an owner with depth 3,
  // two pushes give depth 5 and a segment of 2.
  b->header[TSN_CONS_SIZE] = owner == QB_ABSENT ? 0 : (int32_t)word(s, owner, TSN_CONS_SIZE);
}

void push_con_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k, int32_t code) {
  if (!b->con_count) link_con(b, s, k);
  if (!put_int_trigset(b->con, b->con_count, code)) return;
  b->con_count++;
  b->header[TSN_CONS_SIZE]++;
}

void pop_con_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k) {
  // Drops the top group. The owner's segment is read as [n, e1 .. en] and cut before the last
  // group start. With n = 4, a group start at e3 and depth 7, e1 and e2 are kept and the depth
  // becomes 7 - (4 - 2) = 5.
  uint32_t owner = con_owner(s, k);
  b->con_count = 0;
  uint32_t seg = owner == QB_ABSENT ? QB_ABSENT : con_segment_trigset_node(s, owner);
  if (seg == QB_ABSENT) {
    // The new node gets an empty stack after the report, so the search can carry on.
    REPORT_ERROR(ERR_ERROR, "pop an empty constraint stack");
    b->header[TSN_PREV_CON] = (int32_t)QB_ABSENT;
    b->header[TSN_CONS_SIZE] = 0;
    return;
  }
  uint32_t n = at(s->constraints, seg);
  uint32_t keep = 0;  // entries e1 .. e(k-1) kept
  // Stops at e2: a group start at e1, or none at all, means that the whole segment goes, which
  // keep = 0 already says.
  for (uint32_t i = n; i >= 2; i--)
    if (is_group_start(get_int_array(s->constraints, seg + i))) {
      keep = i - 1;
      break;
    }
  for (uint32_t i = 1; i <= keep; i++)
    if (put_int_trigset(b->con, b->con_count, get_int_array(s->constraints, seg + i))) b->con_count++;
  uint32_t total = word(s, owner, TSN_CONS_SIZE);
  b->header[TSN_CONS_SIZE] = (int32_t)(total - (n - keep));
  // The kept entries were copied, so the link goes below the owner; linking to the owner would
  // count them twice.
  b->header[TSN_PREV_CON] = (int32_t)word(s, owner, TSN_PREV_CON);
}

static void print_node(const trigset_node_store* s, uint32_t k) {
  printf("%d:", (int32_t)k);
  for (uint32_t i = 0; i < TSN_HEADER; i++) printf("%d ", (int32_t)word(s, k, i));
  printf("\tOP:");
  uint32_t base = op_segment_trigset_node(s, k);
  for (uint32_t i = 0; i < word(s, k, TSN_OP_SIZE); i++) printf("%d ", get_int_array(s->nodes, base + i));
  printf("\tMEM:");
  base = mem_segment_trigset_node(s, k);
  for (uint32_t i = 0; i < word(s, k, TSN_MEM_SIZE); i++) printf("%d ", get_int_array(s->nodes, base + i));
  printf("\tCON:");
  // Prints where the segment lies in the constraints array, not its entries.
  if (word(s, k, TSN_CON_SIZE)) printf("%d ", (int32_t)con_segment_trigset_node(s, k));
  printf("\n");
}

void dump_trigset_node_store(const trigset_node_store* s) {
  printf("node_id:ti/trans_pos/x2/type/prev_op/op_size/prev_mem/mem_size/prev_con/con_size/cons_size/"
         "reg1/reg2/reg3/[ops]/[mem]/[con]\n");
  for (uint32_t k = 0; k < s->next_free;) {
    uint32_t size = at(s->slot_sizes, k);
    // No stored node is shorter than its header; stopping here also prevents an endless loop on a
    // size of 0.
    if (size < TSN_HEADER) break;
    print_node(s, k);
    k += size;
  }
  fflush(stdout);
}

// Segments are a few words long: a plain loop costs less than a call to the
// library's block copy or compare.
static inline void copy_words(int32_t* to, const int32_t* from, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) to[i] = from[i];
}
static inline bool same_words(const int32_t* a, const int32_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// Grows a only when n entries do not fit: the common case is one comparison.
static inline bool fits(int_array* a, uint32_t n) { return n <= a->size || reserve_doubling_int_array(a, n); }

uint32_t store_trigset_node(trigset_node_builder* b, trigset_node_store* s) {
  const uint32_t k = s->next_free, ops = b->op_count, mems = b->mem_count, cons = b->con_count,
                 pairs = b->pair_count, pair_at = s->pair_free;
  // The constraint part takes as many words as there are entries, though only its first is used,
  // as the reference. Two ops, one memory word and three constraints take TSN_HEADER + 6 words.
  const uint32_t size = TSN_HEADER + ops + mems + cons;
  // Room is made before anything is written, so on failure the free indices stay as they were. The
  // extra pair word is for the end mark.
  if (!fits(s->nodes, k + size) || !fits(s->slot_sizes, k + 1) || !fits(s->pairs, pair_at + pairs + 1))
    return QB_ABSENT;
  // The builder's counts never run past its arrays (every push checks), so
  // its segments are read as plain buffers.
  uint32_t con_ref = QB_ABSENT;
  if (cons) {
    const int32_t* con = b->con->items;
    uint32_t last = s->last_con;
    // Siblings often carry the same new segment: share the last one stored.
    if (last != QB_ABSENT && last < s->constraints->size && (uint32_t)s->constraints->items[last] == cons &&
        last + 1 + cons <= s->constraints->size && same_words(s->constraints->items + last + 1, con, cons)) {
      con_ref = last;
    } else {
      if (!fits(s->constraints, s->con_free + 1 + cons)) return QB_ABSENT;
      con_ref = s->con_free;
      int32_t* c = s->constraints->items + con_ref;
      c[0] = (int32_t)cons;
      copy_words(c + 1, con, cons);
      s->last_con = con_ref;
      s->con_free += 1 + cons;
    }
  }
  // Taken after the last growth of the array, since growing may move its items.
  int32_t* n = s->nodes->items + k;
  memcpy(n, b->header, sizeof b->header);
  // The builder's header does not carry these positions and counts, so they are set over the
  // copied words.
  n[TSN_X2] = (int32_t)pair_at;
  n[TSN_OP_SIZE] = (int32_t)ops;
  n[TSN_MEM_SIZE] = (int32_t)mems;
  n[TSN_CON_SIZE] = cons ? 1 : 0;
  int32_t* w = n + TSN_HEADER;
  copy_words(w, b->ops->items, ops);
  w += ops;
  copy_words(w, b->mem->items, mems);
  w += mems;
  if (cons) {
    w[0] = (int32_t)con_ref;
    for (uint32_t i = 1; i < cons; i++) w[i] = 0;
  }
  s->slot_sizes->items[k] = (int32_t)size;
  int32_t* p = s->pairs->items + pair_at;
  copy_words(p, b->pairs->items, pairs);
  // The end mark lets get_state_pairs_trigset_node read the list without a stored length.
  p[pairs] = (int32_t)QB_ABSENT;
  s->pair_free = pair_at + pairs + 1;
  s->next_free = k + size;
  s->node_count++;
  if (s->debug) {
    printf("==========================================>\n");
    dump_trigset_node_store(s);
  }
  return k;
}

uint32_t get_state_pairs_trigset_node(const trigset_node_store* s, uint32_t k, int_array* out) {
  // Copies the list out, so the caller can store new nodes, and so grow the pair array, while it
  // reads. For 5, 0, 7, 2 and the end mark, n reaches 4 and the result is 2 pairs.
  uint32_t from = word(s, k, TSN_X2), n = 0;
  while (from + n < s->pair_free && at(s->pairs, from + n) != QB_ABSENT) {
    if (!put_int_trigset(out, n, get_int_array(s->pairs, from + n))) break;
    n++;
  }
  put_int_trigset(out, n, (int32_t)QB_ABSENT);
  return n / 2;
}

// ---- fields

int32_t check_field_trigset_node(uint32_t field, const ti_item* item, ti* t) {
  // No field asked for means no restriction, so this passes even without an item or a text.
  if (field == QB_ABSENT) return 1;
  if (!item || !t) return 0;
  int_array* bounds = t->field_tables[0];
  int_array* firsts = t->field_tables[1];
  int_array* counts = t->field_tables[2];
  if (bounds && firsts && counts && t->field_count) {
    if (field >= t->field_count) return 0;
    uint32_t first = get_char_start_ti(item->start, t);
    uint32_t last = get_char_end_ti(item->end, t);
    uint32_t from = at(firsts, field), n = at(counts, field);
    for (uint32_t r = 0; r < n; r++) {
      uint32_t lo = at(bounds, from + 2 * r), hi = at(bounds, from + 2 * r + 1);
      // The item must lie wholly in one range, ends included: with bytes 3 to 5, an item at 4-4
      // passes and one at 5-6 fails, even if another range begins at 6.
      if (lo <= first && last <= hi) return 1;
    }
    return 0;
  }
  // Without field spans the whole text counts as one field, the current one.
  return field == t->default_fields ? 1 : 0;
}
