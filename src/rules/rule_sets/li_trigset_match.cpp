/*
 * Runs a trigger set over a text as a machine that follows many paths at once. A path's state is a
 * stored node: a text position, (state, origin) pairs, registers, and stacks of operators, memory
 * and constraints. Node numbers wait on an agenda; expand pops one, picks a step function by the
 * node's kind, and the step composes successors in one shared builder and stores them. A path that
 * reaches a program pointer leaves a match record. match_trigsets_li drives this: it runs the rule
 * set's own triggers, hands the records to evaluation, and may then repeat both on the set held by
 * the first match list.
 */
#include "rules/rule_sets/li_trigset_match.h"

#include <stdio.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/pool/scratch_pool.h"
#include "automata/at_l44/at_l44.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_actions.h"
#include "rules/rule_sets/li_constraints.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_sets/li_trigset_node.h"
#include "rules/rule_build/li_top.h"
#include "rules/text_items/ti.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Pushed on the memory stack ahead of a capture's items, so it marks where the capture begins.
constexpr int32_t CAPTURE_MARK = 100000100;
constexpr uint32_t LIST_END = 100000001;

// Everything one run works with.
struct machine {
  li_match_list* list;
  ti* t;
  li* rules;
  li_trigset* set;
  li_context* context;
  li_match_state* state;
  trigset_node_store s;
  // One builder serves all steps, so a successor has to be stored before the next one is started.
  trigset_node_builder b;
  int_array* agenda;
  // The agenda is used as a stack: this counts the live entries, and anything beyond it in the
  // array is stale.
  uint32_t agenda_size;
  int_array* pairs;   // the popped node's pair list
  // The state behind the LI_TOP_CF_RTN_HEAD transition, where applies_predictor looks up entries.
  // It is set before the run starts, and step_start_rtn replaces it.
  uint32_t head;
};

// Node words are signed in the store; reading them unsigned lets them be compared with QB_ABSENT
// and with node numbers.
inline uint32_t w(machine& m, uint32_t k, uint32_t word) { return (uint32_t)node_word_trigset(&m.s, k, word); }
inline bool has_cons(machine& m, uint32_t k) { return get_cons_size_trigset_node(&m.s, k) != 0; }
// Labels below LI_TOP_COUNT are operation codes and the rest stand for text items, apart from the
// end mark.
inline bool is_text_label(uint32_t x) { return x >= LI_TOP_COUNT && x != LIST_END; }

void push_agenda(machine& m, uint32_t k) {
  // A failed store gives QB_ABSENT, and such a path simply ends here.
  if (k == QB_ABSENT) return;
  if (put_int_trigset(m.agenda, m.agenda_size, (int32_t)k)) m.agenda_size++;
}

uint32_t store_and_push(machine& m) {
  uint32_t k = store_trigset_node(&m.b, &m.s);
  push_agenda(m, k);
  return k;
}

// A builder reset and placed: position, one pair (state, origin), K's field.
void start(machine& m, uint32_t k, uint32_t last_item, uint32_t graph_state, uint32_t state, uint32_t origin) {
  // The reset wipes whatever the builder held, so stacks and registers must be filled after this
  // call. With state absent no pair is added and the caller supplies the pairs. A field other than
  // K's also has to be set afterwards.
  reset_trigset_node(&m.b);
  set_position_trigset_node(&m.b, last_item, graph_state);
  if (state != QB_ABSENT) add_state_pair_trigset_node(&m.b, state, origin);
  m.b.header[TSN_FIELD] = (int32_t)w(m, k, TSN_FIELD);
}

// K's stacks unchanged.
void keep_stacks(machine& m, uint32_t k) {
  // Registers are not part of this; a step that needs them calls copy_registers_trigset_node as
  // well.
  copy_op_stack_trigset_node(&m.b, &m.s, k);
  inherit_mem_stack_trigset_node(&m.b, &m.s, k);
  inherit_con_stack_trigset_node(&m.b, &m.s, k);
}

// A boundary when K has constraints, else K's stack.
void open_group(machine& m, uint32_t k) {
  // The boundary sets the constraints of the surrounding groups apart from those the new group
  // will add.
  if (has_cons(m, k))
    push_con_stack_trigset_node(&m.b, &m.s, k, LIC_BOUNDARY);
  else
    inherit_con_stack_trigset_node(&m.b, &m.s, k);
}

// Where the text-item cursor leaves a matched item.
void after_item(const ti_cursor& c, uint32_t* last_item, uint32_t* graph_state) {
  // At most one of the two outputs is set, and an arrival state wins over an item. With both
  // absent the node has no position, as at the start of a run.
  if (c.arrival != QB_ABSENT) {
    *last_item = QB_ABSENT;
    *graph_state = c.arrival;
  } else if (c.item != QB_ABSENT) {
    *last_item = c.item;
    *graph_state = QB_ABSENT;
  } else {
    *last_item = *graph_state = QB_ABSENT;
  }
}

// Item iteration from node K's position (restricted to a first token when at is not absent).
uint32_t first_item(machine& m, uint32_t k, ti_cursor* c, ti_cursor_start* cs, uint32_t label, uint32_t at) {
  // The start record is filled from K here and must be passed unchanged to next_item, with the
  // same label and the same at.
  cs->source = w(m, k, TSN_TI);
  cs->node = w(m, k, TSN_TRANS_POS);
  return at == QB_ABSENT ? first_item_ti(m.t, c, cs, label) : first_item_at_ti(m.t, c, cs, label, at);
}
uint32_t next_item(machine& m, ti_cursor* c, ti_cursor_start* cs, uint32_t label, uint32_t at) {
  return at == QB_ABSENT ? next_item_ti(m.t, c, cs, label) : next_item_at_ti(m.t, c, cs, label, at);
}

uint32_t item_end(machine& m, uint32_t id) {
  ti_item* it = get_item_ti(m.t, id);
  // An unknown item counts as ending at 0.
  return it ? it->end : 0;
}

// Asked by the steps that consume text items, where the number of nodes grows with the text. Past
// the limit their successors are dropped while the other steps go on.
bool below_limit(machine& m) { return m.s.next_free < TSN_STORE_LIMIT; }

// ---- match records

void append_record(machine& m, uint32_t k, uint32_t type, uint32_t program, uint32_t params_from) {
  // Records outlive a run and are reused: created counts those allocated, record_count those in
  // use. With 5 created and 3 in use, the next match takes over record 3 and clears it.
  li_match_list* l = m.list;
  uint32_t index = l->record_count;
  li_match_record* r = nullptr;
  if (index < l->created) {
    r = (li_match_record*)get_ptr_array(l->records, index);
  } else {
    r = new_li_match_record();
    if (!r) return;
    // The list has not taken the new record when this fails, so it is freed here.
    if (!set_ptr_array(l->records, index, r)) {
      free_li_match_record(r);
      return;
    }
    l->created++;
  }
  clear_li_match_record(r);
  r->program_type = type;
  r->program = program;
  r->read_position = 0;
  // Parameters: the first transition of each state on from params_from.
  li_trigset_cursor c;
  // The step budget is the number of states, so a cycle in the set cannot keep this walk going.
  uint32_t state = params_from, steps = states_li_trigset(m.set);
  while (steps-- && first_transition_li_trigset(m.set, &c, state)) {
    if (c.label == LIST_END) break;
    if (put_int_trigset(r->params, r->param_count, (int32_t)c.label)) r->param_count++;
    state = c.target;
  }
  // Memory, top first: each segment from its last entry back, then the older nodes'.
  uint32_t node = w(m, k, TSN_MEM_SIZE) ? k : w(m, k, TSN_PREV_MEM);
  // Two guards end the walk over older nodes: this budget, and the test below that a predecessor
  // has a smaller number than its successor.
  uint32_t guard = m.s.node_count + 1;
  while (node != QB_ABSENT && node < m.s.next_free && guard--) {
    uint32_t base = mem_segment_trigset_node(&m.s, node), n = w(m, node, TSN_MEM_SIZE);
    // If node 9 holds a, b and points to node 4 holding c, the record gets b, a, c.
    for (uint32_t i = n; i-- > 0;)
      if (put_int_trigset(r->memory, r->memory_count, node_word_trigset(&m.s, base, i))) r->memory_count++;
    uint32_t prev = w(m, node, TSN_PREV_MEM);
    if (prev != QB_ABSENT && prev >= node) break;
    node = prev;
  }
  // Raised last, so the early returns above leave no half-filled record in the count.
  l->record_count++;
}

// ---- control context

void step_start_match(machine& m, uint32_t k, uint32_t origin, uint32_t target) {
  // Opens a match without consuming text: the position stays K's and TSN_IN_MATCH goes on the
  // operator stack. There is one successor, or one per field when the context has fields switched
  // on and the set offers them here.
  uint32_t last, pos;
  get_position_trigset_node(&m.s, k, &last, &pos);
  li_trigset_cursor c, f;
  // The lookup that fills c is the last operand, so c.target may be read below just because fields
  // is true.
  bool fields = m.context && get_field_switch_li_context(m.context) &&
                find_transition_li_trigset(m.set, &c, target, LI_START_FIELD);
  auto make = [&](uint32_t at, uint32_t field) {
    start(m, k, last, pos, QB_ABSENT, origin);
    m.b.header[TSN_FIELD] = (int32_t)field;
    // A state that begins with a call is replaced by the entry states of what it calls. That is
    // why start was given no state: applies_predictor adds the pairs itself.
    if (has_rtn_start_li_trigset(m.set, at))
      applies_predictor(&m.b, &m.s, at, origin, m.head, m.set, m.state);
    else
      add_state_pair_trigset_node(&m.b, at, origin);
    open_group(m, k);
    push_op_stack_trigset_node(&m.b, &m.s, k, TSN_IN_MATCH);
    inherit_mem_stack_trigset_node(&m.b, &m.s, k);
    store_and_push(m);
  };
  if (!fields) {
    make(target, QB_ABSENT);
    return;
  }
  // Here f.label is the field and f.target the state behind it, so each field gets a successor of
  // its own.
  for (int32_t ok = first_transition_li_trigset(m.set, &f, c.target); ok; ok = next_transition_li_trigset(m.set, &f))
    make(f.target, f.label);
}

void step_group(machine& m, uint32_t k, uint32_t origin, uint32_t target, int32_t code, uint32_t kind) {
  // Opens a group that takes no number. The constraint stack gets a boundary if K has constraints,
  // then the group's code; LI_TOP_START_AND passes 0 and adds no code. With neither to push, K's
  // stack is inherited, so the builder's constraint stack is settled in all four cases.
  uint32_t last, pos;
  get_position_trigset_node(&m.s, k, &last, &pos);
  start(m, k, last, pos, target, origin);
  bool cons = has_cons(m, k);
  if (cons) push_con_stack_trigset_node(&m.b, &m.s, k, LIC_BOUNDARY);
  if (code) push_con_stack_trigset_node(&m.b, &m.s, k, code);
  if (!cons && !code) inherit_con_stack_trigset_node(&m.b, &m.s, k);
  push_op_stack_trigset_node(&m.b, &m.s, k, kind);
  inherit_mem_stack_trigset_node(&m.b, &m.s, k);
  store_and_push(m);
}

// Groups with a number after their start: DIST, ORDDIST, SENT_n, SENTSTART_n, SENTEND_n.
void step_counted_group(machine& m, uint32_t k, uint32_t origin, uint32_t target, int32_t code, bool ord,
                        uint32_t kind) {
  // The number is itself a transition label behind target, so a set holding both distance 5 and
  // distance 10 here gives two successors.
  uint32_t last, pos;
  get_position_trigset_node(&m.s, k, &last, &pos);
  li_trigset_cursor c;
  for (int32_t ok = first_transition_li_trigset(m.set, &c, target); ok; ok = next_transition_li_trigset(m.set, &c)) {
    start(m, k, last, pos, c.target, origin);
    if (has_cons(m, k)) push_con_stack_trigset_node(&m.b, &m.s, k, LIC_BOUNDARY);
    if (ord) push_con_stack_trigset_node(&m.b, &m.s, k, LIC_ORD);
    // The code goes on before its number, which leaves the number on top; LIC_ORD, when asked for,
    // lies under both.
    push_con_stack_trigset_node(&m.b, &m.s, k, code);
    push_con_stack_trigset_node(&m.b, &m.s, k, (int32_t)c.label);
    push_op_stack_trigset_node(&m.b, &m.s, k, kind);
    inherit_mem_stack_trigset_node(&m.b, &m.s, k);
    store_and_push(m);
  }
}

void step_end_group(machine& m, uint32_t k, uint32_t origin, uint32_t target, bool pop_con) {
  // Closing a group consumes no text, so the position is K's. The registers are carried over as
  // well.
  uint32_t last, pos;
  get_position_trigset_node(&m.s, k, &last, &pos);
  start(m, k, last, pos, target, origin);
  pop_op_stack_trigset_node(&m.b, &m.s, k);
  if (pop_con)
    pop_con_stack_trigset_node(&m.b, &m.s, k);
  else
    inherit_con_stack_trigset_node(&m.b, &m.s, k);
  inherit_mem_stack_trigset_node(&m.b, &m.s, k);
  copy_registers_trigset_node(&m.b, &m.s, k);
  store_and_push(m);
}

void step_end_orddist(machine& m, uint32_t k, uint32_t origin, uint32_t target) {
  // An ordered distance pushed two constraints, LIC_ORD and LIC_DIST, so two must come off. A pop
  // works from a stored node, hence the detour through node f, which is stored but kept off the
  // agenda.
  uint32_t last, pos;
  get_position_trigset_node(&m.s, k, &last, &pos);
  start(m, k, last, pos, target, origin);
  pop_op_stack_trigset_node(&m.b, &m.s, k);
  pop_con_stack_trigset_node(&m.b, &m.s, k);
  inherit_mem_stack_trigset_node(&m.b, &m.s, k);
  uint32_t f = store_trigset_node(&m.b, &m.s);
  if (f == QB_ABSENT) return;
  start(m, f, last, pos, target, origin);
  // The operator was already popped on the way to f, so this time the stack is copied.
  copy_op_stack_trigset_node(&m.b, &m.s, f);
  pop_con_stack_trigset_node(&m.b, &m.s, f);
  inherit_mem_stack_trigset_node(&m.b, &m.s, f);
  store_and_push(m);
}

void step_end_unless(machine& m, uint32_t k, uint32_t origin, uint32_t target) {
  // The group may close only if the constraints accept it with no item in hand. A refusal ends the
  // path: nothing is stored.
  uint32_t last, pos;
  get_position_trigset_node(&m.s, k, &last, &pos);
  start(m, k, last, pos, target, origin);
  int32_t accepted = 1;
  if (has_cons(m, k)) {
    // Raised around this one call and lowered at once, so that other constraint checks do not run
    // under it.
    m.state->constraint_flag_b = 1;
    accepted = applies_constraints(m.rules, m.t, nullptr, &m.s, &m.b, k, m.state);
    m.state->constraint_flag_b = 0;
  }
  if (!accepted) return;
  pop_op_stack_trigset_node(&m.b, &m.s, k);
  pop_con_stack_trigset_node(&m.b, &m.s, k);
  inherit_mem_stack_trigset_node(&m.b, &m.s, k);
  store_and_push(m);
}

// Enters a called network through two nodes. The first, r, holds the calling state and stays off
// the agenda, serving as the origin that applies_completer looks up. The second holds the
// predicted entry states with r as their origin, and it is the one that runs.
void step_start_rtn(machine& m, uint32_t k, uint32_t a) {
  li_trigset_cursor c;
  if (!has_rtn_start_li_trigset(m.set, a) || !find_transition_li_trigset(m.set, &c, a, LI_TOP_CF_RTN_HEAD)) return;
  m.head = c.target;
  // A node's pair must name the node's own number before it is stored, so the number is foretold:
  // with next_free at 12 the pair is (a, 12). If the store then answers anything else, the step
  // gives up.
  uint32_t r = m.s.next_free;
  start(m, k, QB_ABSENT, QB_ABSENT, a, r);
  keep_stacks(m, k);
  if (store_trigset_node(&m.b, &m.s) != r) return;
  start(m, k, QB_ABSENT, QB_ABSENT, QB_ABSENT, 0);
  applies_predictor(&m.b, &m.s, a, r, m.head, m.set, m.state);
  keep_stacks(m, k);
  store_and_push(m);
}

// Returns from a called network. The label behind target tells which one, and the returns table
// written by applies_predictor gives the state to resume in and the caller's origin: label 3 uses
// entries 6 and 7. Nothing happens when the origin node has no pairs or the network was not
// predicted.
void applies_completer(machine& m, uint32_t k, uint32_t origin, uint32_t target) {
  li_trigset_cursor c;
  uint32_t label = 0;
  if (first_transition_li_trigset(m.set, &c, target))
    label = c.label;
  else
    REPORT_ERROR(ERR_ERROR, "[1347] Incorrect internal");
  if (origin >= m.s.next_free) return;
  int_array* theirs = take_int_array_scratch_pool(m.state->scratch);
  if (!theirs) return;
  uint32_t n = get_state_pairs_trigset_node(&m.s, origin, theirs);
  // The number of pairs is all that is needed, so the scratch array goes back at once.
  recycle_int_array_scratch_pool(m.state->scratch, theirs);
  if (!n) return;
  uint32_t last, pos;
  get_position_trigset_node(&m.s, k, &last, &pos);
  start(m, k, last, pos, QB_ABSENT, 0);
  // The table grows as labels are predicted, so a label past its end has no return entry.
  if (2 * label + 1 >= m.s.returns->size) return;
  uint32_t ret = (uint32_t)get_int_array(m.s.returns, 2 * label);
  uint32_t from = (uint32_t)get_int_array(m.s.returns, 2 * label + 1);
  if (ret == QB_ABSENT) return;
  for (uint32_t i = 0; i < n; i++) add_state_pair_trigset_node(&m.b, ret, from);
  keep_stacks(m, k);
  copy_registers_trigset_node(&m.b, &m.s, k);
  store_and_push(m);
}

// One aligned-start successor for item i: state at, field f, capture when capture.
void aligned_first(machine& m, uint32_t k, uint32_t origin, uint32_t at, const ti_cursor& c, uint32_t field,
                   bool capture, bool boundary) {
  // Consumes the first item of an aligned pair. TSN_REG1 keeps the item's start, where the second
  // match will have to begin, and TSN_REG2 the item's number, from which the end is worked out
  // when the first match closes.
  ti_item* it = get_item_ti(m.t, c.item);
  if (!it) return;
  uint32_t last, pos;
  after_item(c, &last, &pos);
  start(m, k, last, pos, at, origin);
  m.b.header[TSN_REG1] = (int32_t)it->start;
  m.b.header[TSN_REG2] = (int32_t)c.item;
  m.b.header[TSN_FIELD] = (int32_t)field;
  push_op_stack_trigset_node(&m.b, &m.s, k, TSN_ALIGNED_MATCH_1);
  if (capture) {
    // Pushed above TSN_ALIGNED_MATCH_1, so closing the capture uncovers the aligned match again.
    push_op_stack_trigset_node(&m.b, &m.s, k, TSN_IN_MATCH_PUSH);
    push_mem_stack_trigset_node(&m.b, &m.s, k, CAPTURE_MARK);
    push_mem_stack_trigset_node(&m.b, &m.s, k, (int32_t)c.item);
  } else {
    inherit_mem_stack_trigset_node(&m.b, &m.s, k);
  }
  if (boundary)
    open_group(m, k);
  else
    inherit_con_stack_trigset_node(&m.b, &m.s, k);
  store_and_push(m);
}

// Items with label at K's position that pass the field check with field, each to aligned_first.
void aligned_items(machine& m, uint32_t k, uint32_t origin, uint32_t label, uint32_t at, uint32_t field,
                   bool capture, bool boundary) {
  ti_cursor c;
  ti_cursor_start cs;
  for (uint32_t id = first_item(m, k, &c, &cs, label, QB_ABSENT); id != QB_ABSENT;
       id = next_item(m, &c, &cs, label, QB_ABSENT)) {
    // The field check comes first, so an item of another field costs no node.
    if (!check_field_trigset_node(field, get_item_ti(m.t, id), m.t)) continue;
    aligned_first(m, k, origin, at, c, field, capture, boundary);
  }
}

void step_start_aligned(machine& m, uint32_t k, uint32_t origin, uint32_t target) {
  // Reads several transitions ahead and consumes the first item at once, so no node is left
  // waiting between the opening and that item. Behind LI_TOP_START_MATCH it accepts a text label,
  // a capture, or a field followed by either; other labels are passed over.
  li_trigset_cursor u, v, x, y;
  if (!find_transition_li_trigset(m.set, &u, target, LI_TOP_START_MATCH)) return;
  // Applies when the path names no field of its own; behind LI_START_FIELD the label x.label takes
  // its place.
  uint32_t field = w(m, k, TSN_FIELD);
  for (int32_t ok = first_transition_li_trigset(m.set, &v, u.target); ok; ok = next_transition_li_trigset(m.set, &v)) {
    if (is_text_label(v.label)) {
      aligned_items(m, k, origin, v.label, v.target, field, false, false);
    } else if (v.label == LI_TOP_START_PUSH) {
      for (int32_t o2 = first_transition_li_trigset(m.set, &x, v.target); o2;
           o2 = next_transition_li_trigset(m.set, &x))
        aligned_items(m, k, origin, x.label, x.target, field, true, true);
    } else if (v.label == LI_START_FIELD) {
      for (int32_t o2 = first_transition_li_trigset(m.set, &x, v.target); o2;
           o2 = next_transition_li_trigset(m.set, &x))
        for (int32_t o3 = first_transition_li_trigset(m.set, &y, x.target); o3;
             o3 = next_transition_li_trigset(m.set, &y)) {
          if (y.label != LI_TOP_START_PUSH) {
            aligned_items(m, k, origin, y.label, y.target, x.label, false, true);
            continue;
          }
          li_trigset_cursor z;
          for (int32_t o4 = first_transition_li_trigset(m.set, &z, y.target); o4;
               o4 = next_transition_li_trigset(m.set, &z))
            aligned_items(m, k, origin, z.label, z.target, x.label, true, true);
        }
    }
  }
}

void control_step(machine& m, uint32_t k, uint32_t a, uint32_t origin, const li_trigset_cursor& tr) {
  // Handles nodes outside any match. Operands such as program types, numbers and names are stored
  // as transition labels too, so several cases read one or two transitions beyond the current one.
  uint32_t x = tr.label, target = tr.target;
  uint32_t last, pos;
  li_trigset_cursor c, d;
  switch (x) {
    case LI_TOP_START_MATCH:
      step_start_match(m, k, origin, target);
      return;
    case LI_TOP_SET_PROG_POINTER:
      // The next two labels are the program type and the program; what follows becomes the
      // parameters. On a path built by add_term_path_li_trigset the type is
      // LIT_PROGT_CONCEPT_SEQUENCE, the program is the priority, and the tail supplies the
      // parameters. No successor is stored, so the path ends here.
      for (int32_t ok = first_transition_li_trigset(m.set, &c, target); ok; ok = next_transition_li_trigset(m.set, &c))
        for (int32_t o2 = first_transition_li_trigset(m.set, &d, c.target); o2;
             o2 = next_transition_li_trigset(m.set, &d))
          append_record(m, k, c.label, d.label, d.target);
      return;
    case LI_TOP_PUSH_STACK:
    case LI_TOP_REMOVE_ITEM:
      get_position_trigset_node(&m.s, k, &last, &pos);
      // Both codes carry one operand label, and the successor starts behind it. LI_TOP_PUSH_STACK
      // puts the operand on the memory stack, LI_TOP_REMOVE_ITEM steps over it.
      for (int32_t ok = first_transition_li_trigset(m.set, &c, target); ok;
           ok = next_transition_li_trigset(m.set, &c)) {
        start(m, k, last, pos, c.target, origin);
        copy_op_stack_trigset_node(&m.b, &m.s, k);
        if (x == LI_TOP_PUSH_STACK)
          push_mem_stack_trigset_node(&m.b, &m.s, k, (int32_t)c.label);
        else
          inherit_mem_stack_trigset_node(&m.b, &m.s, k);
        inherit_con_stack_trigset_node(&m.b, &m.s, k);
        copy_registers_trigset_node(&m.b, &m.s, k);
        store_and_push(m);
      }
      return;
    case LI_TOP_START_AND: step_group(m, k, origin, target, 0, TSN_IN_AND); return;
    case LI_TOP_START_SENT: step_group(m, k, origin, target, LIC_SENT, TSN_IN_SENT); return;
    case LI_TOP_START_ORD: step_group(m, k, origin, target, LIC_ORD, TSN_IN_ORD); return;
    case LI_TOP_START_PARA: step_group(m, k, origin, target, LIC_PARA, TSN_IN_PARA); return;
    case LI_START_BEFORE: step_group(m, k, origin, target, LIC_BEFORE, TSN_IN_BEFORE); return;
    case LI_START_AFTER: step_group(m, k, origin, target, LIC_AFTER, TSN_IN_AFTER); return;
    case LI_START_NOT: step_group(m, k, origin, target, LIC_NOT, TSN_IN_NOT); return;
    case LI_START_UNLESS: step_group(m, k, origin, target, LIC_UNLESS, TSN_IN_UNLESS); return;
    case LI_TOP_START_DIST: step_counted_group(m, k, origin, target, LIC_DIST, false, TSN_IN_DIST); return;
    case LI_TOP_START_ORDDIST: step_counted_group(m, k, origin, target, LIC_DIST, true, TSN_IN_ORDDIST); return;
    case LI_TOP_START_SENTN: step_counted_group(m, k, origin, target, LIC_SENTN, false, TSN_IN_SENTN); return;
    case LI_TOP_START_SENTSTART:
      step_counted_group(m, k, origin, target, LIC_SENTSTART, false, TSN_IN_SENTSTART);
      return;
    case LI_TOP_START_SENTEND: step_counted_group(m, k, origin, target, LIC_SENTEND, false, TSN_IN_SENTEND); return;
    // This group added no constraint code when it opened, so the constraint stack is passed on
    // without a pop.
    case LI_TOP_END_AND: step_end_group(m, k, origin, target, false); return;
    case LI_TOP_END_DIST: case LI_TOP_END_SENT: case LI_TOP_END_ORD: case LI_TOP_END_PARA: case LI_TOP_END_SENTN:
    case LI_TOP_END_SENTSTART: case LI_TOP_END_SENTEND: case LI_END_BEFORE: case LI_END_AFTER: case LI_END_NOT:
      // These groups pushed a constraint when they opened, and it comes off here.
      step_end_group(m, k, origin, target, true);
      return;
    case LI_TOP_END_ORDDIST: step_end_orddist(m, k, origin, target); return;
    case LI_END_UNLESS: step_end_unless(m, k, origin, target); return;
    case LI_TOP_START_RTN: step_start_rtn(m, k, a); return;
    case LI_TOP_CF_RTN_TAIL: applies_completer(m, k, origin, target); return;
    case LI_TOP_START_ALIGNED: step_start_aligned(m, k, origin, target); return;
    default:
      // A text label has no meaning outside a match, so such a transition ends the path.
      return;
  }
}

// ---- matching contexts (in a match, first aligned match, second aligned match)

void end_match_successor(machine& m, uint32_t k) {
  // Finishes a successor whose position, operators and memory the caller has already filled in.
  // With constraints present, applies_constraints works on the builder and decides whether it is
  // stored; without them the constraint stack is inherited.
  if (has_cons(m, k)) {
    m.state->constraint_flag_a = 1;
    int32_t ok = applies_constraints(m.rules, m.t, nullptr, &m.s, &m.b, k, m.state);
    m.state->constraint_flag_a = 0;
    if (ok) store_and_push(m);
    return;
  }
  inherit_con_stack_trigset_node(&m.b, &m.s, k);
  store_and_push(m);
}

void matching_step(machine& m, uint32_t k, uint32_t kind, uint32_t origin, const li_trigset_cursor& tr) {
  // Serves three kinds of node: a plain match and the first and second halves of an aligned match.
  // A label either opens a capture, ends the match, or asks for a text item.
  uint32_t x = tr.label, target = tr.target;
  uint32_t last, pos;
  get_position_trigset_node(&m.s, k, &last, &pos);
  uint32_t field = w(m, k, TSN_FIELD);
  if (x == LI_TOP_START_PUSH) {
    // Outside the first aligned half, opening a capture consumes nothing: the mark goes on the
    // memory stack and capture_step takes the items later.
    if (kind != TSN_ALIGNED_MATCH_1) {
      start(m, k, last, pos, target, origin);
      copy_registers_trigset_node(&m.b, &m.s, k);
      push_op_stack_trigset_node(&m.b, &m.s, k, TSN_IN_MATCH_PUSH);
      push_mem_stack_trigset_node(&m.b, &m.s, k, CAPTURE_MARK);
      inherit_con_stack_trigset_node(&m.b, &m.s, k);
      store_and_push(m);
      return;
    }
    // In the first aligned half the capture and its first item are taken together, so the node
    // goes on with that item's number in TSN_REG2.
    li_trigset_cursor y;
    for (int32_t ok = first_transition_li_trigset(m.set, &y, target); ok; ok = next_transition_li_trigset(m.set, &y)) {
      ti_cursor c;
      ti_cursor_start cs;
      for (uint32_t id = first_item(m, k, &c, &cs, y.label, QB_ABSENT); id != QB_ABSENT;
           id = next_item(m, &c, &cs, y.label, QB_ABSENT)) {
        uint32_t l2, p2;
        after_item(c, &l2, &p2);
        start(m, k, l2, p2, y.target, origin);
        m.b.header[TSN_FIELD] = (int32_t)QB_ABSENT;
        copy_registers_trigset_node(&m.b, &m.s, k);
        // Must follow copy_registers_trigset_node, which would otherwise put K's older item number
        // back.
        m.b.header[TSN_REG2] = (int32_t)id;
        push_op_stack_trigset_node(&m.b, &m.s, k, TSN_IN_MATCH_PUSH);
        push_mem_stack_trigset_node(&m.b, &m.s, k, CAPTURE_MARK);
        push_mem_stack_trigset_node(&m.b, &m.s, k, (int32_t)id);
        inherit_con_stack_trigset_node(&m.b, &m.s, k);
        store_and_push(m);
      }
    }
    return;
  }
  if (x == LI_TOP_END_MATCH) {
    // The position is dropped, so the next match is not tied to where this one ended.
    start(m, k, QB_ABSENT, QB_ABSENT, target, origin);
    if (kind == TSN_IN_MATCH) {
      pop_op_stack_trigset_node(&m.b, &m.s, k);
    } else if (kind == TSN_ALIGNED_MATCH_1) {
      copy_registers_trigset_node(&m.b, &m.s, k);
      // TSN_REG2 changes meaning here: up to now it held the number of the last item, from now on
      // the offset where the first match ends. The second half is compared against that offset.
      m.b.header[TSN_REG2] = (int32_t)item_end(m, w(m, k, TSN_REG2));
      if (!replace_op_stack_trigset_node(&m.b, &m.s, k, TSN_ALIGNED_MATCH_2)) return;
    } else {
      // Both halves must end at the same offset. If the first ended at 17, a second ending at 15
      // is dropped here.
      if (w(m, k, TSN_REG2) != w(m, k, TSN_REG3)) return;
      copy_registers_trigset_node(&m.b, &m.s, k);
      pop_op_stack_trigset_node(&m.b, &m.s, k);
    }
    inherit_mem_stack_trigset_node(&m.b, &m.s, k);
    end_match_successor(m, k);
    return;
  }
  // A text-item label.
  bool cons = has_cons(m, k);
  // Set as soon as an item passes the field check, even if the constraints then refuse it. The
  // attempt at absence below is for places where no item fits.
  bool passed = false;
  ti_cursor c;
  ti_cursor_start cs;
  for (uint32_t id = first_item(m, k, &c, &cs, x, QB_ABSENT); id != QB_ABSENT;
       id = next_item(m, &c, &cs, x, QB_ABSENT)) {
    ti_item* it = get_item_ti(m.t, id);
    if (!check_field_trigset_node(field, it, m.t)) continue;
    passed = true;
    uint32_t l2, p2;
    after_item(c, &l2, &p2);
    start(m, k, l2, p2, target, origin);
    copy_registers_trigset_node(&m.b, &m.s, k);
    // The latest item is remembered in the form its half needs: by number in the first half, where
    // the end is worked out on closing, and directly as an end offset in the second.
    if (kind == TSN_ALIGNED_MATCH_1) m.b.header[TSN_REG2] = (int32_t)id;
    if (kind == TSN_ALIGNED) m.b.header[TSN_REG3] = (int32_t)(it ? it->end : 0);
    int32_t ok = 1;
    if (cons)
      ok = applies_constraints(m.rules, m.t, it, &m.s, &m.b, k, m.state);
    else
      inherit_con_stack_trigset_node(&m.b, &m.s, k);
    // A rejected successor is never stored: the builder is started afresh.
    if (!ok || !below_limit(m)) continue;
    copy_op_stack_trigset_node(&m.b, &m.s, k);
    inherit_mem_stack_trigset_node(&m.b, &m.s, k);
    store_and_push(m);
  }
  if (passed || !cons) return;
  // Nothing carrying the label here: a path may still go on when the constraints
  // accept the absence (NOT, UNLESS). Nothing was consumed, so the position stays.
  // Most stacks refuse it outright: then no successor is even begun.
  if (rejects_absence_constraints(&m.s, k, m.state)) return;
  // Here target is entered without an item while K's position stays. The constraints are asked
  // with a null item and must accept that before the stacks are filled in.
  start(m, k, last, pos, target, origin);
  copy_registers_trigset_node(&m.b, &m.s, k);
  if (!applies_constraints(m.rules, m.t, nullptr, &m.s, &m.b, k, m.state)) return;
  copy_op_stack_trigset_node(&m.b, &m.s, k);
  inherit_mem_stack_trigset_node(&m.b, &m.s, k);
  store_and_push(m);
}

// ---- capturing context

void capture_step(machine& m, uint32_t k, uint32_t origin, const li_trigset_cursor& tr) {
  // Works inside an open capture: text items are added to the memory stack until LI_TOP_END_PUSH
  // closes it and puts the name on top. A capture of items 8 and 9 leaves the mark, 8, 9 and then
  // the name.
  uint32_t x = tr.label, target = tr.target;
  uint32_t last, pos;
  get_position_trigset_node(&m.s, k, &last, &pos);
  if (x == LI_TOP_END_PUSH) {
    li_trigset_cursor g, h;
    for (int32_t ok = first_transition_li_trigset(m.set, &g, target); ok; ok = next_transition_li_trigset(m.set, &g))
      for (int32_t o2 = first_transition_li_trigset(m.set, &h, g.target); o2;
           o2 = next_transition_li_trigset(m.set, &h)) {
        // g is the name behind LI_TOP_END_PUSH and h the word after it. LI_TOP_EXPORT is consumed
        // and pushed above the name; any other h is left for a later step, so the successor stays
        // at g.target.
        bool exported = h.label == LI_TOP_EXPORT;
        start(m, k, last, pos, exported ? h.target : g.target, origin);
        copy_registers_trigset_node(&m.b, &m.s, k);
        pop_op_stack_trigset_node(&m.b, &m.s, k);
        // After the pop this is the operator the capture was opened under. In the second aligned
        // half, TSN_REG2 was overwritten with item numbers during the capture.
        if (m.b.op_count && get_int_array(m.b.ops, 0) == (int32_t)TSN_ALIGNED) {
          uint32_t p = w(m, k, TSN_PREV_OP);
          // Brings back the registers from before the capture, with the first match's end in
          // TSN_REG2. TSN_REG3 is set afterwards from K's last item, or this copy would undo it.
          if (p != QB_ABSENT && p < m.s.next_free) copy_registers_trigset_node(&m.b, &m.s, p);
          m.b.header[TSN_REG3] = (int32_t)item_end(m, w(m, k, TSN_REG2));
        }
        push_mem_stack_trigset_node(&m.b, &m.s, k, (int32_t)g.label);
        if (exported) push_mem_stack_trigset_node(&m.b, &m.s, k, LI_TOP_EXPORT);
        inherit_con_stack_trigset_node(&m.b, &m.s, k);
        store_and_push(m);
      }
    return;
  }
  if (x == LI_TOP_END_MATCH) {
    // The match ends with its capture still open. The captured items are given up: the successor
    // starts with an empty memory stack.
    start(m, k, QB_ABSENT, QB_ABSENT, target, origin);
    inherit_con_stack_trigset_node(&m.b, &m.s, k);
    pop_op_stack_trigset_node(&m.b, &m.s, k);
    m.b.header[TSN_PREV_MEM] = (int32_t)QB_ABSENT;
    m.b.mem_count = 0;
    store_and_push(m);
    return;
  }
  bool cons = has_cons(m, k);
  uint32_t field = w(m, k, TSN_FIELD);
  ti_cursor c;
  ti_cursor_start cs;
  for (uint32_t id = first_item(m, k, &c, &cs, x, QB_ABSENT); id != QB_ABSENT;
       id = next_item(m, &c, &cs, x, QB_ABSENT)) {
    ti_item* it = get_item_ti(m.t, id);
    if (!check_field_trigset_node(field, it, m.t)) continue;
    uint32_t l2, p2;
    after_item(c, &l2, &p2);
    start(m, k, l2, p2, target, origin);
    int32_t ok = 1;
    if (cons)
      ok = applies_constraints(m.rules, m.t, it, &m.s, &m.b, k, m.state);
    else
      inherit_con_stack_trigset_node(&m.b, &m.s, k);
    copy_registers_trigset_node(&m.b, &m.s, k);
    // Written after the registers are copied. It keeps the number of the latest item, from which
    // the end of an aligned capture is worked out.
    m.b.header[TSN_REG2] = (int32_t)id;
    copy_op_stack_trigset_node(&m.b, &m.s, k);
    push_mem_stack_trigset_node(&m.b, &m.s, k, (int32_t)id);
    // Unlike matching_step, a capture has no way on without an item, so a label that finds none
    // ends the path here.
    if (ok && below_limit(m)) store_and_push(m);
  }
}

// ---- second aligned match

void second_aligned(machine& m, uint32_t k, uint32_t origin, uint32_t label, uint32_t at, uint32_t field,
                    bool capture, bool check) {
  // Consumes the first item of the second aligned match, looking just for items that begin where
  // the first match began. The length is not compared yet; that waits until this match closes.
  ti_cursor c;
  ti_cursor_start cs;
  // Captured or not, the second match starts where the first one started:
  // nothing else compares the two starts.
  uint32_t from = w(m, k, TSN_REG1);
  for (uint32_t id = first_item(m, k, &c, &cs, label, from); id != QB_ABSENT; id = next_item(m, &c, &cs, label, from)) {
    ti_item* it = get_item_ti(m.t, id);
    // A capture without a field of its own comes with check false, so its items are taken whatever
    // their field.
    if (!it || (check && !check_field_trigset_node(field, it, m.t))) continue;
    uint32_t l2, p2;
    after_item(c, &l2, &p2);
    start(m, k, l2, p2, at, origin);
    copy_registers_trigset_node(&m.b, &m.s, k);
    m.b.header[TSN_FIELD] = (int32_t)field;
    push_op_stack_trigset_node(&m.b, &m.s, k, TSN_ALIGNED);
    if (capture) {
      m.b.header[TSN_REG1] = (int32_t)it->start;
      // Overwrites the first match's end, which still stands in node K; capture_step fetches it
      // back when the capture closes.
      m.b.header[TSN_REG2] = (int32_t)id;
      push_op_stack_trigset_node(&m.b, &m.s, k, TSN_IN_MATCH_PUSH);
      push_mem_stack_trigset_node(&m.b, &m.s, k, CAPTURE_MARK);
      push_mem_stack_trigset_node(&m.b, &m.s, k, (int32_t)id);
    } else {
      // Without a capture the end offset can be noted straight away; matching_step moves it on as
      // further items follow.
      m.b.header[TSN_REG3] = (int32_t)it->end;
      inherit_mem_stack_trigset_node(&m.b, &m.s, k);
    }
    inherit_con_stack_trigset_node(&m.b, &m.s, k);
    store_and_push(m);
  }
}

void aligned2_step(machine& m, uint32_t k, uint32_t origin, const li_trigset_cursor& tr) {
  // Here the first aligned match is closed and the second has not begun. LI_TOP_END_ALIGNED closes
  // the whole construct and drops the position.
  if (tr.label == LI_TOP_END_ALIGNED) {
    start(m, k, QB_ABSENT, QB_ABSENT, tr.target, origin);
    pop_op_stack_trigset_node(&m.b, &m.s, k);
    inherit_mem_stack_trigset_node(&m.b, &m.s, k);
    inherit_con_stack_trigset_node(&m.b, &m.s, k);
    store_and_push(m);
    return;
  }
  if (tr.label != LI_TOP_START_MATCH) return;
  uint32_t field = w(m, k, TSN_FIELD);
  li_trigset_cursor u, v, x, y;
  // Looks ahead in the same way as step_start_aligned, so the second match also consumes its first
  // item in the step that opens it.
  for (int32_t ok = first_transition_li_trigset(m.set, &u, tr.target); ok; ok = next_transition_li_trigset(m.set, &u)) {
    if (is_text_label(u.label)) {
      second_aligned(m, k, origin, u.label, u.target, field, false, true);
    } else if (u.label == LI_TOP_START_PUSH) {
      for (int32_t o2 = first_transition_li_trigset(m.set, &v, u.target); o2;
           o2 = next_transition_li_trigset(m.set, &v))
        second_aligned(m, k, origin, v.label, v.target, field, true, false);
    } else if (u.label == LI_START_FIELD) {
      for (int32_t o2 = first_transition_li_trigset(m.set, &v, u.target); o2;
           o2 = next_transition_li_trigset(m.set, &v))
        for (int32_t o3 = first_transition_li_trigset(m.set, &x, v.target); o3;
             o3 = next_transition_li_trigset(m.set, &x)) {
          if (x.label != LI_TOP_START_PUSH) {
            second_aligned(m, k, origin, x.label, x.target, v.label, false, true);
            continue;
          }
          for (int32_t o4 = first_transition_li_trigset(m.set, &y, x.target); o4;
               o4 = next_transition_li_trigset(m.set, &y))
            second_aligned(m, k, origin, y.label, y.target, v.label, true, true);
        }
    }
  }
}

// Each transition of state a to step; the node's kind picks the step once.
template <typename Step>
inline void each_transition(machine& m, uint32_t a, Step step) {
  li_trigset_cursor tr;
  for (int32_t ok = first_transition_li_trigset(m.set, &tr, a); ok; ok = next_transition_li_trigset(m.set, &tr))
    step(tr);
}

void expand(machine& m, uint32_t k) {
  uint32_t kind = w(m, k, TSN_TYPE);
  // Kinds above the last known operator are skipped, so such a node gets no successors.
  if (kind > TSN_IN_UNLESS) return;
  // K's pair list is read where it is stored: later nodes only append to the
  // pair store, so the list stays put, but the array may move as it grows,
  // hence the items pointer is fetched again for every pair.
  uint32_t end = m.s.pair_free;
  for (uint32_t at = w(m, k, TSN_X2); at + 1 < end; at += 2) {
    const int32_t* pair = m.s.pairs->items + at;
    // An absent word in either place closes the list.
    if ((uint32_t)pair[0] == QB_ABSENT || (uint32_t)pair[1] == QB_ABSENT) break;
    // Copied out before any step runs, because storing a successor may move the array that pair
    // points into.
    uint32_t a = (uint32_t)pair[0], origin = (uint32_t)pair[1];
    switch (kind) {
      case TSN_IN_MATCH: case TSN_ALIGNED_MATCH_1: case TSN_ALIGNED:
        each_transition(m, a, [&](const li_trigset_cursor& tr) { matching_step(m, k, kind, origin, tr); });
        break;
      case TSN_IN_MATCH_PUSH:
        each_transition(m, a, [&](const li_trigset_cursor& tr) { capture_step(m, k, origin, tr); });
        break;
      case TSN_ALIGNED_MATCH_2:
        each_transition(m, a, [&](const li_trigset_cursor& tr) { aligned2_step(m, k, origin, tr); });
        break;
      default:
        each_transition(m, a, [&](const li_trigset_cursor& tr) { control_step(m, k, a, origin, tr); });
        break;
    }
  }
}

// The label's text in the alphabet, else the rule-node code's name, else empty.
void label_text(alph_o* a, uint32_t label, d_string* out) {
  out->len = 0;
  if (out->buf) out->buf[0] = 0;
  // A failed lookup and an empty text both fall through to the code's name; the buffer is cleared
  // again in case the lookup left something in it.
  if (a && str_alph_o(a, out, label) != QB_ABSENT && out->len) return;
  out->len = 0;
  if (out->buf) out->buf[0] = 0;
  if (label < LI_TOP_COUNT) {
    const char* name = li_top_to_string(label);
    if (name) append_d_string(out, name);
  }
}

}  // namespace

uint32_t debug_li(li* rules) {
  // QB_ABSENT as a count means no names, the same as 0.
  return rules && rules->nb_debug_names && rules->nb_debug_names != QB_ABSENT ? 1 : 0;
}

// Enters what state s calls. For each label behind s's LI_TOP_START_RTN transition it finds the
// entry under head, notes where to go on afterwards, and adds the entry state to the builder. For
// label 3 the return state goes to entry 6 and the origin to entry 7, the places applies_completer
// reads.
int32_t applies_predictor(trigset_node_builder* b, trigset_node_store* store, uint32_t s, uint32_t origin,
                          uint32_t head, li_trigset* set, li_match_state*) {
  li_trigset_cursor c, y, z;
  uint32_t calls = 0;
  if (find_transition_li_trigset(set, &c, s, LI_TOP_START_RTN)) {
    calls = c.target;
  } else {
    REPORT_ERROR(ERR_ERROR, "[3243] Incorrect LI in match_li");
  }
  for (int32_t ok = first_transition_li_trigset(set, &y, calls); ok; ok = next_transition_li_trigset(set, &y)) {
    if (!find_transition_li_trigset(set, &z, head, y.label)) {
      REPORT_ERROR(ERR_ERROR, "[3244] Missing rec");
      // A label with no entry under head is reported and skipped; the others are still predicted.
      continue;
    }
    // Entries never predicted read as absent, so a tail that names a network
    // this run never entered returns nowhere instead of to state 0.
    uint32_t had = store->returns->size;
    if (!reserve_doubling_int_array(store->returns, 2 * y.label + 2)) continue;
    for (uint32_t i = had; i < store->returns->size; i++) store->returns->items[i] = (int32_t)QB_ABSENT;
    store->returns->items[2 * y.label] = (int32_t)y.target;
    store->returns->items[2 * y.label + 1] = (int32_t)origin;
    add_state_pair_trigset_node(b, z.target, origin);
  }
  return 1;
}

void report_timeout_li_match_state(li_match_state* state, ti* t) {
  append_d_string(state->message, " matching timed out. ");
  // The first part of the message is in place by now, so a text without counts still reports the
  // timeout.
  if (!t || !t->label_counts) return;
  // The five labels of concept and fact items with the most items.
  uint32_t best[5], counts[5], found = 0;
  for (uint32_t label = 0; label < t->label_counts->size; label++) {
    uint32_t n = (uint32_t)get_int_array(t->label_counts, label);
    if (!n) continue;
    // The label's first item speaks for all of them: its origin decides whether the label can be
    // named.
    ti_item* firstitem = get_item_ti(t, (uint32_t)get_int_array_2d(t->label_items, label, 0));
    if (!firstitem || (firstitem->origin != TI_ORIGIN_CONCEPT && firstitem->origin != TI_ORIGIN_FACT)) continue;
    // An insertion sort kept in descending order. With counts 9 and 4 held, a new 7 starts at
    // place 2, pushes the 4 down and lands at 1. Once five are held, a newcomer must beat the
    // smallest, so on a tie the earlier label stays.
    uint32_t at = found < 5 ? found++ : 5;
    if (at == 5) {
      if (n <= counts[4]) continue;
      at = 4;
    }
    while (at > 0 && counts[at - 1] < n) {
      best[at] = best[at - 1];
      counts[at] = counts[at - 1];
      at--;
    }
    best[at] = label;
    counts[at] = n;
  }
  if (!found) return;
  append_d_string(state->message, " concepts ");
  d_string* text = new_d_string(64);
  for (uint32_t i = 0; text && i < found; i++) {
    if (i) append_d_string(state->message, ", ");
    label_text(t->alphabet, best[i], text);
    append_d_string(state->message, text->buf);
  }
  free_d_string(text);
  append_d_string(state->message, " might need to be reviewed.");
}

void dump_li_trigset(li_trigset* set, li* rules) {
  uint32_t n = states_li_trigset(set);
  printf("TRIGSET %d states\n", (int32_t)n);
  d_string* text = new_d_string(64);
  if (!text) return;
  for (uint32_t s = 0; s < n; s++) {
    uint32_t count = 0, type = 0;
    li_trigset_cursor c;
    // A first pass just for the number of transitions, which is printed ahead of them.
    for (int32_t ok = first_transition_li_trigset(set, &c, s); ok; ok = next_transition_li_trigset(set, &c)) count++;
    if (!set->automaton && set->state_types) type = set->state_types[s];
    if (set->automaton) type = set->automaton->states[s].value;
    printf("[%d,%d(out=%d)]:", (int32_t)s, (int32_t)type, (int32_t)count);
    for (int32_t ok = first_transition_li_trigset(set, &c, s); ok; ok = next_transition_li_trigset(set, &c)) {
      label_text(rules ? rules->alphabet : nullptr, c.label, text);
      printf("-  %s(%d) -> %d,", text->buf ? text->buf : "", (int32_t)c.label, (int32_t)c.target);
    }
    printf("\n");
  }
  free_d_string(text);
  // Flushed so that the dump appears before matching goes on.
  fflush(stdout);
}

void reset_li_match_list(li_match_list* list) {
  // The record objects stay in the list for append_record to reuse. The flag for a second pass is
  // lowered here, and the paths of an earlier text are cleared from the second set.
  list->record_count = 0;
  list->second_pass = 0;
  if (list->second_set && list->second_set->automaton) {
    clear_at_l44(list->second_set->automaton);
    // The state count has to follow the automaton, as it does when a path is added.
    list->second_set->nb_states = list->second_set->automaton->nb_states;
  }
}

// Runs one set over the text and leaves the matches as records in list. Nothing is returned: bad
// arguments and failed setup just end the call, so the caller looks at record_count.
void match_li_trigset(li_match_list* list, ti* t, li* rules, li_trigset* set, li_context* context,
                      li_match_state* state) {
  if (!list || !t || !set || !state || !states_li_trigset(set)) return;
  machine m{};
  m.list = list;
  m.t = t;
  m.rules = rules;
  m.set = set;
  m.context = context;
  m.state = state;
  list->record_count = 0;
  // Whatever the previous run remembered is dropped before any node of this one exists.
  clear_memo_li_match_state(state);
  m.agenda = take_int_array_scratch_pool(state->scratch);
  m.pairs = take_int_array_scratch_pool(state->scratch);
  bool ready = m.agenda && m.pairs && open_trigset_node_store(&m.s, state, debug_li(rules));
  // The store is already open at this point and has to be closed again when the builder cannot be
  // opened.
  if (ready && !open_trigset_node_builder(&m.b, state)) {
    close_trigset_node_store(&m.s, state);
    ready = false;
  }
  if (!ready) {
    // Either array may be missing, so each is handed back on its own.
    if (m.agenda) recycle_int_array_scratch_pool(state->scratch, m.agenda);
    if (m.pairs) recycle_int_array_scratch_pool(state->scratch, m.pairs);
    return;
  }
  li_trigset_cursor c;
  m.head = find_transition_li_trigset(set, &c, 0, LI_TOP_CF_RTN_HEAD) ? c.target : 0;
  reset_trigset_node(&m.b);
  set_position_trigset_node(&m.b, QB_ABSENT, QB_ABSENT);
  // The run begins in state 0 with origin 0 and no position, so the first match may begin anywhere
  // in the text.
  add_state_pair_trigset_node(&m.b, 0, 0);
  store_and_push(m);
  while (m.agenda_size) {
    // Tested before each node is taken. A stopped run keeps the records it has made, and
    // stop_reported holds the message to one even if the second pass is stopped too.
    if (is_stopped_li_match_state(state)) {
      if (!state->stop_reported) {
        report_timeout_li_match_state(state, t);
        state->stop_reported = 1;
      }
      break;
    }
    // The newest node comes off first, so a path is followed to its end before older alternatives
    // are tried.
    uint32_t k = (uint32_t)get_int_array(m.agenda, --m.agenda_size);
    expand(m, k);
  }
  close_trigset_node_builder(&m.b, state);
  close_trigset_node_store(&m.s, state);
  recycle_int_array_scratch_pool(state->scratch, m.agenda);
  recycle_int_array_scratch_pool(state->scratch, m.pairs);
}

// Matches a text against a rule set in one or two passes. The second pass uses the set of the
// first list, which holds paths added at match time, and writes its matches to a separate list, so
// the first list's records stay as they are.
int32_t match_trigsets_li(li_match_state* state, ti* t, li* rules, li_context* context) {
  if (!state || !t || !rules) return 1;
  // A rule set's own trigger set: its first level's, else its extra one.
  li_trigset* set = rules->nb_levels && rules->levels ? rules->levels[0] : nullptr;
  if (!set) set = rules->extra;
  // A text is matched again only if it has gained items: after a run that ended with 40 items, a
  // call with 40 returns at once, while 41 runs the whole text again.
  if (!set || !states_li_trigset(set) || t->item_count <= state->matched_items) return 1;
  uint32_t debug = debug_li(rules);
  li_match_list* first = state->first_list;
  reset_li_match_list(first);
  if (debug) dump_li_trigset(set, rules);
  match_li_trigset(first, t, rules, set, context, state);
  if (first->record_count) evaluate_nodes_li(first, t, rules, context, state);
  // Read after evaluation; reset_li_match_list lowered it before the first pass began.
  if (first->second_pass) {
    li_match_list* second = state->second_list;
    reset_li_match_list(second);
    if (debug) dump_li_trigset(first->second_set, rules);
    match_li_trigset(second, t, rules, first->second_set, context, state);
    if (second->record_count) evaluate_nodes_li(second, t, rules, context, state);
  }
  // Counted after both passes, so items that appeared during them do not set off another run by
  // themselves.
  state->matched_items = t->item_count;
  return 1;
}
