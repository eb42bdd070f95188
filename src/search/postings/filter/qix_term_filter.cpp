#include "search/postings/filter/qix_term_filter.h"

#include <string.h>

#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/doc_values/auth_set.h"
#include "search/postings/filter/doc_filter.h"
#include "containers/attr_tree/attr_tree.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Stores value at the end of a counted list; 1, or 0 when no memory.
uint32_t push_counted(int_array* a, uint32_t* count, uint32_t value) {
  if (!set_int_array(a, *count, (int32_t)value)) return 0;
  (*count)++;
  return 1;
}

// The id of text in the lookup's alphabet without adding it, or 100000000.
uint32_t find_term(qix_vocabulary* lookup, d_string* scratch, const char* text, scratch_pool* holder) {
  if (!lookup || !lookup->alph || !text) return ABSENT;
  set_d_string(scratch, text);
  if (!scratch->buf) return ABSENT;
  return lookup_term_qix_alph(lookup->alph, scratch->buf, 0, 1, 0, holder);
}

// Calls visit on node and each descendant in pre-order, children in order,
// through an explicit stack: a request chains its list values one under the
// other, so the depth follows the request's length. 0 when no memory.
template <typename F>
uint32_t walk_pre_order(attr_node* node, attr_tree* tree, F visit) {
  if (!node) return 1;
  int_array* stack = new_int_array(16);
  if (!stack) return 0;
  uint32_t depth = 0;
  uint32_t ok = set_int_array(stack, depth++, (int32_t)node->id) != nullptr;
  while (ok && depth) {
    uint32_t id = (uint32_t)get_int_array(stack, --depth);
    attr_node* n = get_node_attr_tree(id, tree);
    if (!n) continue;
    visit(n);
    uint32_t k = get_nb_children_attr_tree(id, tree);
    while (k-- && ok) {
      uint32_t child = get_child_id_attr_tree(id, k, tree);
      if (child != ABSENT) ok = set_int_array(stack, depth++, (int32_t)child) != nullptr;
    }
  }
  free_array(stack);
  return ok;
}

// Frees node and its subtree outright (used when a node cannot be kept).
void free_filter_subtree(qix_filter_node* node) {
  if (!node) return;
  for (uint32_t i = 0; i < node->child_count; i++)
    free_filter_subtree((qix_filter_node*)get_ptr_array(node->children, i));
  free_array(node->children);
  free_mem(node);
}

void reset_node(qix_filter_node* node) {
  node->pool = nullptr;
  node->kind = 0;
  node->child_count = 0;
  node->field = ABSENT;
  node->has_min = node->min = node->has_max = node->max = 0;
}

// Keeps node as spare; frees it when the pool cannot grow.
void keep_spare(qix_filter_node_pool* pool, qix_filter_node* node) {
  if (set_ptr_array(pool->spare, pool->count, node)) {
    pool->count++;
    return;
  }
  free_array(node->children);
  free_mem(node);
}

}  // namespace

// ---- counter and word pair

qix_int_box* new_qix_int_box(void) { return (qix_int_box*)alloc_zeroed_mem(sizeof(qix_int_box)); }

void copy_qix_int_box(qix_int_box* target, const qix_int_box* source) {
  if (target && source) target->value = source->value;
}

qix_word_pair* new_qix_word_pair(void) {
  qix_word_pair* p = (qix_word_pair*)alloc_zeroed_mem(sizeof(qix_word_pair));
  if (p) p->second = 9;
  return p;
}

void init_qix_word_pair(qix_word_pair* p) {
  p->first = 0;
  p->second = 9;
}

// ---- filter

qix_term_filter* new_qix_term_filter(void) {
  qix_term_filter* f = (qix_term_filter*)alloc_zeroed_mem(sizeof(qix_term_filter));
  if (!f) return nullptr;
  f->to_date = ABSENT;
  f->fields = new_int_array(10);
  f->others = new_int_array(10);
  f->constraint_ids = new_int_array(10);
  f->groups = new_int_array(10);
  f->excluded = new_int_array(10);
  f->rejected = new_qix_int_box();
  f->auth = new_qix_auth_set();
  if (!f->fields || !f->others || !f->constraint_ids || !f->groups || !f->excluded || !f->rejected || !f->auth) {
    free_qix_term_filter(f);
    return nullptr;
  }
  return f;
}

uint32_t add_bool_terms_qix_term_filter(qix_term_filter* f, attr_node* node, attr_tree* tree, qix_vocabulary* lookup,
                                        scratch_pool* holder) {
  d_string* term = new_d_string(64);
  d_string* group = new_d_string(16);
  d_string* scratch = new_d_string(64);
  uint32_t added = 0;
  if (term && group && scratch) {
    walk_pre_order(node, tree, [&](attr_node* n) {
      if (!get_attribute_attr_tree(term, "BOOL_TERM", n) || !get_attribute_attr_tree(group, "BOOL_TERM_AND", n)) return;
      int32_t g = 0;
      for (const char* p = group->buf; *p >= '0' && *p <= '9' && g < 100000000; p++) g = g * 10 + (*p - '0');
      uint32_t id = find_term(lookup, scratch, term->buf, holder);
      uint32_t at = f->constraint_count;
      if (!set_int_array(f->groups, at, g) || !push_counted(f->constraint_ids, &f->constraint_count, id)) return;
      if ((uint32_t)g + 1 > f->group_count) f->group_count = (uint32_t)g + 1;
      added++;
    });
  }
  free_d_string(term);
  free_d_string(group);
  free_d_string(scratch);
  return added;
}

uint32_t add_bterms_qix_term_filter(qix_term_filter* f, attr_node* node, attr_tree* tree, qix_vocabulary* lookup,
                                    scratch_pool* holder) {
  d_string* term = new_d_string(64);
  d_string* scratch = new_d_string(64);
  uint32_t added = 0;
  if (term && scratch) {
    walk_pre_order(node, tree, [&](attr_node* n) {
      if (!get_attribute_attr_tree(term, "BTERM", n)) return;
      uint32_t id = find_term(lookup, scratch, term->buf, holder);
      if (id != ABSENT) added += push_counted(f->others, &f->other_count, id);
    });
  }
  free_d_string(term);
  free_d_string(scratch);
  return added;
}

uint32_t add_excluded_term_qix_term_filter(qix_term_filter* f, const char* term, qix_vocabulary* lookup,
                                           scratch_pool* holder) {
  d_string* scratch = new_d_string(64);
  if (!scratch) return 0;
  uint32_t id = find_term(lookup, scratch, term, holder);
  free_d_string(scratch);
  return id == ABSENT ? 0 : push_counted(f->excluded, &f->excluded_count, id);
}

namespace {
// In-place ascending heap sort over n positions: above(a, b) says the record at
// a orders after the one at b, swap(a, b) exchanges them. The heap is built by
// sifting each position up and drained by moving its last leaf to the top, the
// same steps as the engine's record sort, so equal keys keep the order that
// sort gives them; nothing is allocated.
template <typename Above, typename Swap>
void heap_sort_in_place(uint32_t n, Above above, Swap swap) {
  for (uint32_t b = 1; b < n; b++) {
    for (uint32_t c = b; c > 0;) {
      uint32_t p = (c - 1) / 2;
      if (!above(c, p)) break;
      swap(c, p);
      c = p;
    }
  }
  for (uint32_t count = n; count > 1;) {
    swap(0, --count);
    for (uint32_t d = 0;;) {
      uint32_t k = d;
      uint64_t left = 2 * (uint64_t)d + 1, right = left + 1;
      if (left < count && above((uint32_t)left, d)) k = (uint32_t)left;
      if (right < count && above((uint32_t)right, k)) k = (uint32_t)right;
      if (k == d) break;
      swap(d, k);
      d = k;
    }
  }
}
}  // namespace

void sort_bool_terms_qix_term_filter(qix_term_filter* f) {
  uint32_t n = f->constraint_count;
  if (n < 2) return;
  // Both arrays hold the first n entries once the terms were added; reserve
  // the groups too in case a caller filled fewer of them.
  if (!set_int_array(f->groups, n - 1, get_int_array(f->groups, n - 1))) return;
  int32_t* ids = f->constraint_ids->items;
  int32_t* groups = f->groups->items;
  heap_sort_in_place(
      n, [&](uint32_t a, uint32_t b) { return (uint32_t)ids[a] > (uint32_t)ids[b]; },
      [&](uint32_t a, uint32_t b) {
        int32_t t = ids[a];
        ids[a] = ids[b];
        ids[b] = t;
        t = groups[a];
        groups[a] = groups[b];
        groups[b] = t;
      });
}

void sort_excluded_terms_qix_term_filter(qix_term_filter* f) {
  int32_t* ids = f->excluded->items;
  heap_sort_in_place(
      f->excluded_count, [&](uint32_t a, uint32_t b) { return (uint32_t)ids[a] > (uint32_t)ids[b]; },
      [&](uint32_t a, uint32_t b) {
        int32_t t = ids[a];
        ids[a] = ids[b];
        ids[b] = t;
      });
}

// ---- integer-constraint nodes

qix_filter_node_pool* new_qix_filter_node_pool(void) {
  qix_filter_node_pool* pool = (qix_filter_node_pool*)alloc_zeroed_mem(sizeof(qix_filter_node_pool));
  if (!pool) return nullptr;
  pool->spare = new_ptr_array(16);
  if (!pool->spare) {
    free_mem(pool);
    return nullptr;
  }
  return pool;
}

void free_qix_filter_node_pool(qix_filter_node_pool* pool) {
  if (!pool) return;
  for (uint32_t i = 0; i < pool->count; i++) {
    qix_filter_node* n = (qix_filter_node*)get_ptr_array(pool->spare, i);
    if (!n) continue;
    free_array(n->children);
    free_mem(n);
  }
  free_array(pool->spare);
  free_mem(pool);
}

qix_filter_node* take_qix_filter_node(qix_filter_node_pool* pool) {
  qix_filter_node* n = nullptr;
  if (pool && pool->count) {
    n = (qix_filter_node*)get_ptr_array(pool->spare, --pool->count);
    set_ptr_array(pool->spare, pool->count, nullptr);
  }
  if (!n) {
    n = (qix_filter_node*)alloc_zeroed_mem(sizeof(qix_filter_node));
    if (!n) return nullptr;
    n->children = new_ptr_array(8);
    if (!n->children) {
      free_mem(n);
      return nullptr;
    }
    reset_node(n);
  }
  n->pool = pool;
  return n;
}

uint32_t add_child_qix_filter_node(qix_filter_node* parent, qix_filter_node* child) {
  if (!set_ptr_array(parent->children, parent->child_count, child)) return 0;
  parent->child_count++;
  return 1;
}

void give_back_qix_filter_node(qix_filter_node_pool* pool, qix_filter_node* node, uint32_t recursive) {
  if (!node || !node->pool) return;
  if (!pool) pool = node->pool;
  if (!recursive) {
    for (uint32_t i = 0; i < node->child_count; i++) set_ptr_array(node->children, i, nullptr);
    reset_node(node);
    keep_spare(pool, node);
    return;
  }
  // Breadth first through the spare list itself: each kept node's children
  // are appended after it, so no stack grows with the tree's depth.
  uint32_t start = pool->count;
  if (!set_ptr_array(pool->spare, pool->count, node)) {
    free_filter_subtree(node);
    return;
  }
  pool->count++;
  for (uint32_t i = start; i < pool->count; i++) {
    qix_filter_node* n = (qix_filter_node*)get_ptr_array(pool->spare, i);
    for (uint32_t c = 0; c < n->child_count; c++) {
      qix_filter_node* child = (qix_filter_node*)get_ptr_array(n->children, c);
      set_ptr_array(n->children, c, nullptr);
      if (!child) continue;
      if (!child->pool) continue;  // not pooled: its holder's
      if (set_ptr_array(pool->spare, pool->count, child))
        pool->count++;
      else
        free_filter_subtree(child);
    }
    reset_node(n);
  }
}

qix_filter_node* copy_qix_filter_node(const qix_filter_node* node) {
  if (!node || !node->pool) return nullptr;
  qix_filter_node* copy = take_qix_filter_node(node->pool);
  if (!copy) return nullptr;
  copy->kind = node->kind;
  copy->field = node->field;
  copy->has_min = node->has_min;
  copy->min = node->min;
  copy->has_max = node->has_max;
  copy->max = node->max;
  for (uint32_t i = 0; i < node->child_count; i++) {
    qix_filter_node* child = copy_qix_filter_node((const qix_filter_node*)get_ptr_array(node->children, i));
    if (!child || !add_child_qix_filter_node(copy, child)) {
      give_back_qix_filter_node(nullptr, child, 1);
      give_back_qix_filter_node(nullptr, copy, 1);
      return nullptr;
    }
  }
  return copy;
}
