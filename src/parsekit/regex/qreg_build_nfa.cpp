// From the expression tree to a nondeterministic at_l13 whose epsilon label
// is byte 16, then without its epsilon transitions.
//
// The tree is walked bottom-up (reverse preorder: every node after its
// children); each node yields a fragment, an entry and an exit state. State 0
// is the start; it reaches the top fragment's entry by an epsilon, or by byte
// 2 in an anchored expression, and the top exit (or, with an end anchor, a
// state after byte 3) accepts.
#include <stdlib.h>
#include <string.h>

#include "containers/attr_tree/attr_tree.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_epsilon.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/regex/qreg_classes.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "tokenizers/charset/charset_tkize.h"

namespace {

constexpr uint32_t NO_STATE = UINT32_MAX;
// The most states the automaton may take (at_l13 numbers states on 24 bits).
constexpr uint32_t STATE_LIMIT = AT_L13_MAX_STATES - 1;
constexpr uint32_t INFINITE = UINT32_MAX;

struct builder {
  at_l13* a;
  attr_tree* tree;
  int_array* entry;  // by node id
  int_array* exit;
  int_array* map;    // copies: source state -> copy + 1 (0: not copied yet)
  int_array* order;  // copies: the source states in discovery order
  int_array* words;  // copies: one state's transition words
  d_string* text;    // attribute texts
  d_string* work;
  bool failed;
};

uint32_t new_state(builder* b) {
  if (b->a->nb_states >= STATE_LIMIT) {
    b->failed = true;
    return 0;
  }
  uint32_t n = add_state_atl13(b->a);
  if (!n) {
    b->failed = true;
    return 0;
  }
  return n - 1;
}

void trans(builder* b, uint32_t from, uint32_t label, uint32_t to) {
  if (!b->failed && !add_trans_at_l13(b->a, from, label, to)) b->failed = true;
}
void eps(builder* b, uint32_t from, uint32_t to) { trans(b, from, QREG_EPSILON, to); }

struct fragment {
  uint32_t entry, exit;
};

fragment fragment_of(builder* b, attr_node* n) {
  return {(uint32_t)get_int_array(b->entry, n->id), (uint32_t)get_int_array(b->exit, n->id)};
}
attr_node* child(attr_node* n, uint32_t i) { return (attr_node*)get_ptr_array(n->children, i); }

// e -b-> x for every byte of table. Labels go in from the highest: a
// state's list is kept in label order, so each lands at its head.
fragment byte_set(builder* b, const uint8_t* table) {
  fragment f{new_state(b), new_state(b)};
  for (uint32_t c = 255; c > 0; c--)
    if (table[c]) trans(b, f.entry, c, f.exit);
  return f;
}

fragment text(builder* b, const char* bytes) {
  fragment f{new_state(b), new_state(b)};
  size_t n = strlen(bytes);
  if (!n) eps(b, f.entry, f.exit);
  uint32_t at = f.entry;
  for (size_t i = 0; i < n && !b->failed; i++) {
    uint32_t to = i + 1 == n ? f.exit : new_state(b);
    trans(b, at, (uint8_t)bytes[i], to);
    at = to;
  }
  return f;
}

fragment bracket_set(builder* b, const char* inside) {
  set_d_string(b->work, "[");
  append_d_string(b->work, inside);
  append_d_string(b->work, "]");
  uint8_t table[256];
  parse_charset_charset_tkize(table, b->work->buf);
  drop_reserved_qreg(table);
  return byte_set(b, table);
}

fragment not_set(builder* b, const char* inside) {
  set_d_string(b->work, "[^");
  append_d_string(b->work, inside);
  append_d_string(b->work, "]");
  uint8_t table[256];
  parse_not_set_qreg(table, b->work->buf);
  return byte_set(b, table);
}

fragment special(builder* b, const char* name) {
  uint8_t table[256];
  if (strcmp(name, ".") == 0) {
    memset(table, 1, sizeof table);
  } else {
    memset(table, 0, sizeof table);
    if (name[0] == '\\') special_class_qreg(table, (uint8_t)name[1], false);
  }
  drop_reserved_qreg(table);
  return byte_set(b, table);
}

// The automaton of the file, its states copied, every accepting state leading
// to a new exit by an epsilon.
fragment embedded(builder* b, const char* path) {
  fragment f{0, 0};
  fsobject* fso = load_fsobject(path);
  if (!fso) {
    b->failed = true;
    return f;
  }
  if (fso->spaceDim(fso) != 1) {
    REPORT_ERROR(ERR_ERROR, "%s: not an automaton over bytes\n", path);
    b->failed = true;
  }
  uint32_t n = fso->nb_states;
  uint32_t base = b->a->nb_states;
  if (!b->failed && (n > STATE_LIMIT || base + n + 1 > STATE_LIMIT)) b->failed = true;
  for (uint32_t s = 0; s < n && !b->failed; s++) new_state(b);
  f.entry = n ? base : new_state(b);
  f.exit = new_state(b);
  fso_iter* it = b->failed ? nullptr : fso->getTransX(fso);
  for (uint32_t s = 0; it && s < n && !b->failed; s++) {
    for (fso_iter* x = fso->firstTransX(fso, it, s); x && !b->failed; x = fso->nextTransX(fso, x)) {
      uint32_t label = fso->labelX(fso, x, 0), to = fso->arrStateX(fso, x);
      if (label > 255 || to >= n) {
        REPORT_ERROR(ERR_ERROR, "%s: not an automaton over bytes\n", path);
        b->failed = true;
        break;
      }
      trans(b, base + s, label, base + to);
    }
    if (fso->stateType(fso, s)) eps(b, base + s, f.exit);
  }
  if (it) fso->freeTransX(fso, it);
  release_or_destroy_fso(fso);
  return f;
}

// A copy of the states reachable from f's entry (f is closed: nothing leaves
// it yet) with their transitions.
fragment copy(builder* b, fragment f) {
  clear_int_array(b->order);
  uint32_t count = 0;
  auto visit = [&](uint32_t s) -> uint32_t {
    uint32_t mapped = (uint32_t)get_int_array(b->map, s);
    if (mapped) return mapped - 1;
    uint32_t c = new_state(b);
    set_int_array(b->map, s, (int32_t)(c + 1));
    set_int_array(b->order, count++, (int32_t)s);
    return c;
  };
  fragment out{visit(f.entry), 0};
  for (uint32_t i = 0; i < count && !b->failed; i++) {
    uint32_t s = (uint32_t)get_int_array(b->order, i);
    uint32_t from = (uint32_t)get_int_array(b->map, s) - 1;
    // The copy's list is filled from its last transition (see byte_set).
    uint32_t n = 0;
    for (at_l13_trans* t = first_trans_at_l13(b->a, s); t; t = t->next) set_int_array(b->words, n++, (int32_t)t->word);
    while (n-- > 0 && !b->failed) {
      uint32_t word = (uint32_t)get_int_array(b->words, n);
      uint32_t to = visit(arr_state_of_trans_at_l13(word));
      trans(b, from, label_of_trans_at_l13(word), to);
    }
  }
  out.exit = (uint32_t)get_int_array(b->map, f.exit);
  out.exit = out.exit ? out.exit - 1 : new_state(b);
  for (uint32_t i = 0; i < count; i++) set_int_array(b->map, (uint32_t)get_int_array(b->order, i), 0);
  return out;
}

uint32_t count_value(builder* b, attr_node* n, const char* name) {
  if (!get_attribute_attr_tree(b->text, name, n)) return 0;
  if (strcmp(b->text->buf, "infinity") == 0) return INFINITE;
  return (uint32_t)strtoul(b->text->buf, nullptr, 10);
}

// The states of f: reachable from its entry.
uint32_t states_in(builder* b, fragment f) {
  clear_int_array(b->order);
  uint32_t count = 0;
  set_int_array(b->map, f.entry, 1);
  set_int_array(b->order, count++, (int32_t)f.entry);
  for (uint32_t i = 0; i < count; i++)
    for (at_l13_trans* t = first_trans_at_l13(b->a, (uint32_t)get_int_array(b->order, i)); t; t = t->next) {
      uint32_t to = arr_state_of_trans_at_l13(t->word);
      if (get_int_array(b->map, to)) continue;
      set_int_array(b->map, to, 1);
      set_int_array(b->order, count++, (int32_t)to);
    }
  for (uint32_t i = 0; i < count; i++) set_int_array(b->map, (uint32_t)get_int_array(b->order, i), 0);
  return count;
}

// New entry and exit states around f, with the loop from f's exit back to
// its entry (one or more) and the skip from the new entry to the new exit
// (optional); zero or more has both. New states, not epsilons between f's
// own: an operator around this one would use those too (f's loop back to its
// entry, then a skip from that entry, would accept "a" for "(?:a+b)?").
fragment around(builder* b, fragment f, bool loop, bool skip) {
  fragment out{new_state(b), new_state(b)};
  eps(b, out.entry, f.entry);
  eps(b, f.exit, out.exit);
  if (loop) eps(b, f.exit, f.entry);
  if (skip) eps(b, out.entry, out.exit);
  return out;
}

fragment counted(builder* b, attr_node* n, fragment f) {
  uint32_t min = count_value(b, n, "min"), max = count_value(b, n, "max");
  if (max == INFINITE && min <= 1) return around(b, f, true, min == 0);
  // Every repetition after the first is a copy of f.
  uint32_t repeats = max == INFINITE ? min : max;
  uint64_t need = (uint64_t)states_in(b, f) * (repeats ? repeats - 1 : 0) + 1;
  if (need + b->a->nb_states > STATE_LIMIT) {
    REPORT_ERROR(ERR_ERROR,
                 "Number of states %d is greater than 16777216 which is the maximum of AT_L13. Please use AT_L44\n",
                 (int32_t)(need + b->a->nb_states > INT32_MAX ? INT32_MAX : need + b->a->nb_states));
    b->failed = true;
    return f;
  }
  fragment* reps = (fragment*)alloc_zeroed_mem((uint64_t)(repeats ? repeats : 1) * sizeof(fragment));
  fragment out{f.entry, new_state(b)};
  if (!reps) {
    b->failed = true;
    return out;
  }
  // Copies first: the chaining epsilons leave f through its exit.
  reps[0] = f;
  for (uint32_t k = 1; k < repeats && !b->failed; k++) reps[k] = copy(b, f);
  for (uint32_t k = 1; k < repeats; k++) eps(b, reps[k - 1].exit, reps[k].entry);
  if (max == INFINITE) {
    eps(b, reps[repeats - 1].exit, reps[repeats - 1].entry);
    eps(b, reps[repeats - 1].exit, out.exit);
  } else {
    for (uint32_t k = 1; k <= repeats; k++)
      if (k >= min) eps(b, reps[k - 1].exit, out.exit);
    if (min == 0) eps(b, f.entry, out.exit);
  }
  free_mem(reps);
  return out;
}

fragment build_node(builder* b, attr_node* n) {
  uint32_t kind = get_kind_node_attr_tree(n);
  const char* string = get_attribute_attr_tree(b->text, "STRING", n) ? b->text->buf : "";
  switch (kind) {
    case QREG_TEXT:
      return text(b, string);
    case QREG_SET:
      return bracket_set(b, string);
    case QREG_NOT_SET:
      return not_set(b, string);
    case QREG_SPECIAL:
      return special(b, string);
    case QREG_FILE:
      return embedded(b, string);
    case QREG_STAR:
      return around(b, fragment_of(b, child(n, 0)), true, true);
    case QREG_PLUS:
      return around(b, fragment_of(b, child(n, 0)), true, false);
    case QREG_OPTIONAL:
      return around(b, fragment_of(b, child(n, 0)), false, true);
    case QREG_CAT: {
      fragment f = fragment_of(b, child(n, 0));
      for (uint32_t i = 1; i < n->child_count; i++) {
        fragment next = fragment_of(b, child(n, i));
        eps(b, f.exit, next.entry);
        f.exit = next.exit;
      }
      return f;
    }
    case QREG_OR: {
      fragment f{new_state(b), new_state(b)};
      for (uint32_t i = 0; i < n->child_count; i++) {
        fragment c = fragment_of(b, child(n, i));
        eps(b, f.entry, c.entry);
        eps(b, c.exit, f.exit);
      }
      return f;
    }
    case QREG_COUNT:
      return counted(b, n, fragment_of(b, child(n, 0)));
    default:
      REPORT_ERROR(ERR_ERROR, "Unknown operator (%d)\n", (int32_t)kind);
      return text(b, "");
  }
}

// Every node of the subtree under top, each after its children (preorder
// into out, read backwards). A node is taken once, even when tables read
// from a stream made it the child of two nodes; seen marks them by id.
bool post_order(ptr_array* out, int_array* seen, attr_node* top, uint32_t* count) {
  uint32_t n = 0;
  if (!set_ptr_array(out, n++, top) || !set_int_array(seen, top->id, 1)) return false;
  for (uint32_t i = 0; i < n; i++) {
    attr_node* node = (attr_node*)get_ptr_array(out, i);
    for (uint32_t c = 0; c < node->child_count; c++) {
      attr_node* x = child(node, c);
      if (get_int_array(seen, x->id)) continue;
      if (!set_ptr_array(out, n++, x) || !set_int_array(seen, x->id, 1)) return false;
    }
  }
  *count = n;
  return true;
}

void free_builder(builder* b) {
  free_array(b->entry);
  free_array(b->exit);
  free_array(b->map);
  free_array(b->order);
  free_array(b->words);
  free_d_string(b->text);
  free_d_string(b->work);
}

}  // namespace

fsobject* tree_to_nfa_qreg(qreg_slot* slot, void* options, qy_context* context) {
  (void)options;
  (void)context;
  qreg_parse_context* pc = slot->parse;
  attr_node* root = get_root_attr_tree(pc->tree);
  if (!root || !root->child_count) return nullptr;
  builder b{};
  b.tree = pc->tree;
  if (!slot->nfa && (slot->nfa = init_at_l13(100))) slot->nfa->refcount++;
  else if (slot->nfa) clear_at_l13(slot->nfa);
  b.a = slot->nfa;
  b.entry = new_int_array(64);
  b.exit = new_int_array(64);
  b.map = new_int_array(64);
  b.order = new_int_array(64);
  b.words = new_int_array(256);
  b.text = new_d_string(64);
  b.work = new_d_string(64);
  ptr_array* nodes = new_ptr_array(64);
  uint32_t count = 0;
  b.failed = !b.a || !b.entry || !b.exit || !b.map || !b.order || !b.words || !b.text || !b.work || !nodes ||
             !post_order(nodes, b.map, child(root, 0), &count);
  if (b.map) clear_int_array(b.map);
  if (!b.failed) new_state(&b);  // the start
  for (uint32_t i = count; i-- > 0 && !b.failed;) {
    attr_node* n = (attr_node*)get_ptr_array(nodes, i);
    fragment f = build_node(&b, n);
    set_int_array(b.entry, n->id, (int32_t)f.entry);
    set_int_array(b.exit, n->id, (int32_t)f.exit);
  }
  free_array(nodes);
  fsobject* fso = nullptr;
  if (!b.failed) {
    fragment top = fragment_of(&b, child(root, 0));
    bool anchored = pc->start_anchor || pc->end_anchor;
    trans(&b, 0, anchored ? QREG_START_BYTE : QREG_EPSILON, top.entry);
    uint32_t accept = top.exit;
    if (pc->end_anchor) {
      accept = new_state(&b);
      trans(&b, top.exit, QREG_END_BYTE, accept);
    }
    if (!b.failed) b.a->states[accept].value = QREG_ACCEPT;
  }
  if (!b.failed) fso = fso_from_at_l13(b.a);
  if (fso) {
    set_epsilon_fso(fso, 0, QREG_EPSILON);
    fso_props* p = fso->props(fso);
    p->epsilon_trans = FSO_YES;
    p->deterministic = p->minimal = p->acyclic = FSO_UNKNOWN;
    if (pc->start_anchor || pc->end_anchor) {
      p->start_anchor = (int32_t)pc->start_anchor;
      p->end_anchor = (int32_t)pc->end_anchor;
      p->anchors_set = 1;
    }
    remove_epsilon_fso(fso, nullptr);
  }
  free_builder(&b);
  return fso;
}
