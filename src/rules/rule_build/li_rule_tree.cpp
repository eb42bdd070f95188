// Rule trees, their pool and the flattening of a parsed expression into
// trigger-program codes (with each OR list cut into its alternatives).
#include "rules/rule_build/li_rule_tree.h"

#include <stdint.h>

#include "containers/stack/stack.h"
#include "memory/mem/mem.h"
#include "rules/rule_build/li_rule_parse.h"
#include "rules/rule_build/li_top.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

// Initial capacity of a tree's code and child arrays and of a pool's tree list.
constexpr uint32_t TREE_ROOM = 100;
// Passed as the alternative, this value asks flatten_li_rule_tree for one plain sequence, and
// fresh_alternative then writes no head.
constexpr uint32_t ABSENT = 100000000;

// Appends code at the tree's count.
uint32_t push_code(li_rule_tree* t, int32_t code) {
  // The count moves only after the store has succeeded, so a failed append leaves the tree as it
  // was.
  if (!set_int_array(t->codes, t->nb_codes, code)) return 0;
  t->nb_codes++;
  return 1;
}

// A cleared tree from the pool with LI_TOP_CF_RTN_HEAD, n written; null when no memory.
li_rule_tree* fresh_alternative(li_rule_parse_context* ctx, uint32_t number) {
  li_rule_tree* t = take_li_rule_tree(ctx->pool);
  if (!t) return nullptr;
  clear_li_rule_tree(t);
  // A failure here needs no release, because the pool still lists the tree.
  if (number != ABSENT && (!push_code(t, LI_TOP_CF_RTN_HEAD) || !push_code(t, (int32_t)number))) return nullptr;
  return t;
}

}  // namespace

li_rule_tree* new_li_rule_tree(void) {
  // Zeroed memory gives owner 0 and ref_count 0. As free_li_rule_tree releases at a count below 2,
  // one matching call ends a new tree.
  li_rule_tree* t = (li_rule_tree*)alloc_zeroed_mem(sizeof(li_rule_tree));
  if (!t) return nullptr;
  t->codes = new_int_array(TREE_ROOM);
  t->children = new_ptr_array(TREE_ROOM);
  if (!t->codes || !t->children) {
    free_array(t->codes);
    free_array(t->children);
    free_mem(t);
    return nullptr;
  }
  return t;
}

void free_li_rule_tree(li_rule_tree* t, uint32_t owner) {
  if (!t || t->owner != owner) return;
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  free_array(t->codes);
  free_array(t->children);
  free_mem(t);
}

uint32_t clear_li_rule_tree(li_rule_tree* t) {
  t->nb_codes = 0;
  t->nb_children = 0;
  return 1;
}

uint32_t add_code_li_rule_tree(li_rule_tree* t, int32_t code) { return push_code(t, code); }

uint32_t add_child_li_rule_tree(li_rule_tree* t, li_rule_tree* child) {
  // The child goes into its slot first and nb_children moves last, so if the marker cannot be
  // appended the slot stays beyond the count and is not seen. The child is borrowed: its reference
  // count is not raised.
  if (!set_ptr_array(t->children, t->nb_children, child)) return 0;
  if (!push_code(t, (int32_t)LI_RULE_TREE_CHILD)) return 0;
  t->nb_children++;
  return 1;
}

int32_t get_code_li_rule_tree(const li_rule_tree* t, uint32_t i) {
  // 0 is also the value of LI_TOP_EPSILON, so a caller that must tell the end from a code has to
  // compare with nb_codes.
  return i < t->nb_codes ? get_int_array(t->codes, i) : 0;
}

li_rule_tree* get_child_li_rule_tree(const li_rule_tree* t, uint32_t i) {
  return i < t->nb_children ? (li_rule_tree*)get_ptr_array(t->children, i) : nullptr;
}

// ---- pool

li_rule_tree_pool* new_li_rule_tree_pool(void) {
  li_rule_tree_pool* p = (li_rule_tree_pool*)alloc_zeroed_mem(sizeof(li_rule_tree_pool));
  if (!p) return nullptr;
  p->trees = new_ptr_array(TREE_ROOM);
  if (!p->trees) {
    free_mem(p);
    return nullptr;
  }
  p->ref_count = 1;
  return p;
}

void reset_li_rule_tree_pool(li_rule_tree_pool* p) {
  // Release goes through the pool's own owner key, so a tree must carry the same key to be freed
  // here.
  for (uint32_t i = 0; i < p->nb_allocated; i++)
    free_li_rule_tree((li_rule_tree*)get_ptr_array(p->trees, i), p->owner);
  p->nb_used = 0;
  p->nb_allocated = 0;
}

void free_li_rule_tree_pool(li_rule_tree_pool* p, uint32_t owner) {
  if (!p || p->owner != owner) return;
  if (p->ref_count >= 2) {
    p->ref_count--;
    return;
  }
  reset_li_rule_tree_pool(p);
  free_array(p->trees);
  free_mem(p);
}

li_rule_tree* take_li_rule_tree(li_rule_tree_pool* p) {
  li_rule_tree* t;
  // Trees below nb_used are handed out and those from there up to nb_allocated wait for reuse.
  // With 3 allocated and 1 used, the next call returns index 1, still holding its former codes, so
  // the taker has to clear it.
  if (p->nb_used == p->nb_allocated) {
    t = new_li_rule_tree();
    if (!t) return nullptr;
    if (!set_ptr_array(p->trees, p->nb_allocated, t)) {
      free_li_rule_tree(t, 0);
      return nullptr;
    }
    p->nb_allocated++;
  } else {
    t = (li_rule_tree*)get_ptr_array(p->trees, p->nb_used);
  }
  p->nb_used++;
  return t;
}

uint32_t is_open_code_li_top(int32_t code) {
  // LI_TOP_START_MATCH, LI_TOP_START_PUSH and LI_TOP_START_RTN are not among these codes, so
  // flatten_li_rule_tree treats an argument that begins with one of them as plain.
  switch (code) {
    case LI_TOP_START_AND:
    case LI_TOP_START_DIST:
    case LI_TOP_START_ORDDIST:
    case LI_TOP_START_ALIGNED:
    case LI_TOP_START_SENT:
    case LI_TOP_START_ORD:
    case LI_TOP_START_PARA:
    case LI_TOP_START_SENTN:
    case LI_TOP_START_SENTSTART:
    case LI_TOP_START_SENTEND:
    case LI_START_BEFORE:
    case LI_START_AFTER:
    case LI_START_NOT:
    case LI_START_UNLESS:
      return 1;
    default:
      return 0;
  }
}

// ---- flattening

uint32_t flatten_li_rule_tree(li_rule_tree* out, li_rule_tree* tree, li_rule_parse_context* ctx, uint32_t offset,
                              uint32_t alternative) {
  clear_li_rule_tree(out);
  uint32_t number = alternative;
  if (alternative != ABSENT) number = alternative + 1;
  li_rule_tree* work = fresh_alternative(ctx, alternative == ABSENT ? ABSENT : number);
  if (!work) return 0;
  ptr_stack* trees = ctx->tree_stack;
  int_stack* codes = ctx->code_stack;
  int_stack* children = ctx->child_stack;
  clear_stack(trees);
  clear_stack(codes);
  clear_stack(children);
  // The three stacks move in step: a node, the index of its next code and the index of its next
  // child. Pushing or popping one without the others would resume a parent at the wrong place.
  push_ptr_stack(trees, tree);
  push_int_stack(codes, 0);
  push_int_stack(children, 0);
  bool after_rtn = false, pointer_seen = false, first = true, plain = false, emitted = true;
  while (!is_empty_stack(trees)) {
    li_rule_tree* node = (li_rule_tree*)top_ptr_stack(trees);
    uint32_t at = (uint32_t)top_int_stack(codes);
    if (node && at < node->nb_codes) {
      set_top_int_stack(codes, (int32_t)at + 1);
      int32_t code = get_int_array(node->codes, at);
      if ((uint32_t)code == LI_RULE_TREE_CHILD) {
        uint32_t k = (uint32_t)top_int_stack(children);
        set_top_int_stack(children, (int32_t)k + 1);
        // A marker without its child (a tree cut short) is passed over.
        li_rule_tree* child = get_child_li_rule_tree(node, k);
        if (child) {
          push_ptr_stack(trees, child);
          push_int_stack(codes, 0);
          push_int_stack(children, 0);
        }
        continue;
      }
      int32_t emit = code;
      if (code == LI_TOP_SET_PROG_POINTER) {
        pointer_seen = true;
        if (after_rtn) {
          emit = code + (int32_t)offset;
          after_rtn = false;
        }
      } else if (after_rtn) {
        // The number after LI_TOP_START_RTN is local to the rule. With offset 100 the pair 17, 2
        // is written as 17, 102, which keeps it apart from the sub-networks of earlier rules.
        emit = code + (int32_t)offset;
        after_rtn = false;
      } else if (!pointer_seen && code == LI_TOP_START_RTN) {
        // References are looked for only before the program pointer, since a weight of 17 in the
        // trailer would otherwise pass for LI_TOP_START_RTN.
        after_rtn = true;
      }
      if (!push_code(work, emit)) return 0;
      // The first code of an alternative decides whether it may be cut when a node ends; one that
      // opens an operator stays whole across its arguments.
      if (first && !is_open_code_li_top(emit)) plain = true;
      first = false;
      emitted = true;
      continue;
    }
    pop_ptr_stack(trees);
    pop_int_stack(codes);
    pop_int_stack(children);
    after_rtn = false;
    if (alternative != ABSENT && plain && !is_empty_stack(trees)) {
      // A plain argument of the list ends its own alternative.
      if (!push_code(work, LI_TOP_CF_RTN_TAIL) || !push_code(work, (int32_t)number) ||
          !add_child_li_rule_tree(out, work))
        return 0;
      work = fresh_alternative(ctx, number);
      if (!work) return 0;
      // Keeps the end of the walk from adding an empty frame. A list of two plain children is cut
      // after each child, and when the root ends the third work tree holds only its head and is
      // dropped.
      emitted = false;
      first = true;
      plain = false;
      pointer_seen = false;
    }
  }
  if (alternative == ABSENT) {
    for (uint32_t i = 0; i < work->nb_codes; i++)
      if (!push_code(out, get_int_array(work->codes, i))) return 0;
  } else if (emitted) {
    if (!push_code(work, LI_TOP_CF_RTN_TAIL) || !push_code(work, (int32_t)number) || !add_child_li_rule_tree(out, work))
      return 0;
  }
  return 1;
}
