// The bsearch node, its pool, the node operations, copies, releases and the
// canonical writer.
#include <string.h>

#include "search/query/languages/bsearch_tree.h"
#include "search/query/languages/tree_walk.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

using namespace query_tree_walk;

namespace {

// Starting sizes of a node's strings, not limits on the length of a text or field.
constexpr uint32_t TEXT_CAPACITY = 32;
constexpr uint32_t FIELD_CAPACITY = 16;
constexpr uint32_t CHILDREN_SIZE = 32;

// Indexed by kind minus BSEARCH_AND, so the names must stay in the order of the operator kinds,
// from BSEARCH_AND to BSEARCH_NOTPAR. The writer prints them as they stand here.
const char* const OPERATOR_NAMES[] = {"AND",   "OR",    "NOT", "MIN", "MINOC", "DIST",    "NOTDIST", "ORD",
                                      "ORDDIST", "START", "END", "NOTIN", "SENT", "NOTSENT", "PAR",   "NOTPAR"};

// Relies on the operator kinds being one unbroken range; a kind placed inside it counts as an
// operator and needs a name above. False for null.
bool is_operator(const bsearch_node* n) { return n && n->kind >= BSEARCH_AND && n->kind <= BSEARCH_NOTPAR; }

bsearch_node* child(const bsearch_node* n, uint32_t i) { return (bsearch_node*)get_ptr_array(n->children, i); }

// Frees the node's own strings and child array, not the children. new_node also calls it for a
// half-built node.
void free_node(bsearch_node* n) {
  free_d_string(n->raw_text);
  free_d_string(n->text);
  free_d_string(n->field);
  free_array(n->children);
  free_mem(n);
}

bsearch_node* new_node(void) {
  // Zeroed memory makes the child count 0 and leaves no stray pointers should one of the
  // allocations below fail.
  bsearch_node* n = (bsearch_node*)alloc_zeroed_mem(sizeof(bsearch_node));
  if (!n) return nullptr;
  n->raw_text = new_d_string(TEXT_CAPACITY);
  n->text = new_d_string(TEXT_CAPACITY);
  n->field = new_d_string(FIELD_CAPACITY);
  n->children = new_ptr_array(CHILDREN_SIZE);
  if (!n->raw_text || !n->text || !n->field || !n->children) {
    free_node(n);
    return nullptr;
  }
  n->number = (int32_t)QB_ABSENT;
  return n;
}

// Frees root and every node beneath its operator nodes without memory of its
// own: a node being descended into keeps its parent in its raw-text member,
// whose string is freed first.
void destroy_tree(bsearch_node* root) {
  bsearch_node* cur = root;
  for (;;) {
    if (is_operator(cur) && cur->child_count > 0) {
      // Lowering the count both picks the last child and marks it as done, so on return to this
      // node the walk goes on with the one before. With two children it visits child 1, then child
      // 0, then frees the node itself.
      bsearch_node* c = child(cur, --cur->child_count);
      if (!c) continue;
      free_d_string(c->raw_text);
      c->raw_text = (d_string*)cur;
      cur = c;
      continue;
    }
    // Read before the node is freed. Only the root still has its real raw text, which is why it
    // alone frees that member below.
    bsearch_node* parent = cur == root ? nullptr : (bsearch_node*)cur->raw_text;
    if (cur == root) free_d_string(cur->raw_text);
    free_d_string(cur->text);
    free_d_string(cur->field);
    free_array(cur->children);
    free_mem(cur);
    if (!parent) return;
    cur = parent;
  }
}

// Gives back node and the nodes beneath it: beneath operator nodes only, or
// beneath every node when all is set. The free list itself is the walk's queue.
void release_walk(node_pool* pool, bsearch_node* node, bool all) {
  if (!node) return;
  // Nodes from this position on belong to this walk; those before it were free already and must
  // not be visited.
  uint32_t start = pool->count;
  if (!push_free_node_pool(pool, node)) {
    destroy_tree(node);
    return;
  }
  // The count is read anew each turn because the loop extends it. For (AND,a,(OR,b,c)) the list
  // grows as AND, a, OR, b, c, and the walk ends when it catches up.
  for (uint32_t i = start; i < pool->count; i++) {
    bsearch_node* n = (bsearch_node*)pool->nodes->items[i];
    if (all || is_operator(n)) {
      for (uint32_t k = 0; k < n->child_count; k++) {
        bsearch_node* c = child(n, k);
        // A child the list cannot take is freed with what lies beneath it, since nothing else
        // would reach it once its parent is reset.
        if (c && !push_free_node_pool(pool, c)) destroy_tree(c);
      }
    }
    // Must come after the children are queued: the reset wipes the kind and the child pointers
    // that the steps above read.
    reset_bsearch_node(n);
  }
}

// Drops every backslash of from, keeping the byte after it, into to.
void unescape_into(d_string* to, const char* from) {
  reset_d_string(to);
  for (const char* p = from; *p; p++) {
    // The byte after a backslash is copied unseen, so a doubled backslash gives one backslash and
    // a\{b gives a{b. A backslash at the very end has nothing to keep and is dropped.
    if (*p == '\\') {
      if (!p[1]) break;
      p++;
    }
    append_char_d_string(to, *p);
  }
}

// Puts a backslash before each quote, brace, star and caret, so a{b} becomes a\{b\}. The loop ends
// before the closing zero byte, which strchr would otherwise count as a match.
void escape_into(d_string* to, const char* from) {
  reset_d_string(to);
  for (const char* p = from; *p; p++) {
    if (strchr("\"{}*^", *p)) append_char_d_string(to, '\\');
    append_char_d_string(to, *p);
  }
}

// A copy of n's own members; exact keeps the text as it is instead of
// deriving it from the raw text.
bsearch_node* copy_node(bsearch_node* n, node_pool* pool, bool exact) {
  // The node comes empty, whether recycled or new. Children are left to the callers, which either
  // copy or share them.
  bsearch_node* c = take_bsearch_node(pool);
  if (!c) return nullptr;
  c->kind = n->kind;
  // Setting the raw text also rewrites the text, so an exact copy has to store the two strings
  // separately to keep a text that differs from its unescaped raw text.
  if (exact) {
    set_d_string(c->raw_text, n->raw_text->buf);
    set_d_string(c->text, n->text->buf);
  } else {
    set_raw_text_bsearch_node(c, n->raw_text->buf);
  }
  set_d_string(c->field, n->field->buf);
  c->number = n->number;
  return c;
}

// Adds c, which may be null, at the end. On false the child count is unchanged and c still belongs
// to the caller.
bool append_child(bsearch_node* n, bsearch_node* c) {
  // The store reports success by its value, which a null child lacks.
  if (!set_ptr_array(n->children, n->child_count, (void*)1)) return false;
  // Replaces the placeholder with the real child and only now counts it.
  n->children->items[n->child_count++] = c;
  return true;
}

// A deep copy of node; null (nothing left taken) when no memory.
bsearch_node* deep_copy(bsearch_node* node, node_pool* pool, bool exact) {
  bsearch_node* root = copy_node(node, pool, exact);
  byte_stack* s = root ? new_walk() : nullptr;
  // Each frame pairs a node with its copy and holds the index of the next child to copy.
  bool ok = s && push(s, node, root, 0);
  frame f;
  while (ok && pop(s, &f)) {
    bsearch_node* from = (bsearch_node*)f.node;
    bsearch_node* to = (bsearch_node*)f.other;
    if (f.next >= from->child_count) continue;
    // The parent goes back on the stack before its child, so the child's whole subtree is copied
    // before the next sibling is taken up.
    ok = push(s, from, to, f.next + 1);
    bsearch_node* c = child(from, f.next);
    // A null child is skipped, so the copy may have fewer children than the original. The shallow
    // copy keeps such gaps.
    if (!ok || !c) continue;
    bsearch_node* copy = copy_node(c, pool, exact);
    ok = copy && append_child(to, copy);
    // This copy is not yet linked to the tree, so releasing the root below would miss it.
    if (copy && !ok) release_bsearch_node(pool, copy);
    if (ok) ok = push(s, c, copy, 0);
  }
  free_byte_stack(s);
  if (!ok && root) {
    // Releases beneath every kind of node, because the copy also went down into children of lists,
    // which the operator-only walk would leave behind.
    release_walk(pool, root, true);
    return nullptr;
  }
  return root;
}

// The visitor also hands over boolean terms, and these keep their field: _title="x" stays as it is
// when the tree is given the field body.
void set_field_of_term(bsearch_node* n, void* field) {
  if (n->kind == BSEARCH_TERM) set_d_string(n->field, (const char*)field);
}

}  // namespace

// ---- pool

void free_bsearch_node_pool(node_pool* pool) {
  // Frees the nodes on the free list only. Nodes still handed out are not touched, so trees must
  // be given back before the pool goes.
  if (!pool) return;
  for (uint32_t i = 0; i < pool->count; i++) free_node((bsearch_node*)pool->nodes->items[i]);
  free_array(pool->nodes);
  free_array(pool->taken_nodes);
  free_mem(pool);
}

// Prefers a recycled node, which was reset when it was given back, and allocates only when the
// list is empty. Null when no memory.
bsearch_node* take_bsearch_node(node_pool* pool) {
  bsearch_node* n = (bsearch_node*)pop_free_node_pool(pool);
  return n ? n : new_node();
}

// Gives back this node alone. The reset drops its child pointers without releasing the children,
// which stay the caller's concern. A node the list cannot take is freed.
void release_bsearch_node(node_pool* pool, bsearch_node* node) {
  if (!node) return;
  reset_bsearch_node(node);
  if (!push_free_node_pool(pool, node)) free_node(node);
}

// Goes down through operator nodes only; children held by a list node are not released with it.
void release_bsearch_tree(node_pool* pool, bsearch_node* node) { release_walk(pool, node, false); }

// Brings a node back to the state of a new one but keeps its strings and child array for reuse.
// The children are unlinked, not released.
void reset_bsearch_node(bsearch_node* node) {
  node->kind = BSEARCH_LIST;
  reset_d_string(node->raw_text);
  reset_d_string(node->text);
  reset_d_string(node->field);
  node->number = (int32_t)QB_ABSENT;
  for (uint32_t i = 0; i < node->child_count; i++) node->children->items[i] = nullptr;
  node->child_count = 0;
}

bsearch_node* copy_bsearch_tree(bsearch_node* node, int32_t deep, node_pool* pool) {
  if (!node) return nullptr;
  // The deep copy derives each text anew from the raw text, as the shallow copy below does for its
  // one node.
  if (deep) return deep_copy(node, pool, false);
  bsearch_node* c = copy_node(node, pool, false);
  if (!c) return nullptr;
  // The shallow copy shares its children with the original, so only one of the two may later be
  // released as a tree.
  for (uint32_t i = 0; i < node->child_count; i++) {
    if (!append_child(c, child(node, i))) {
      // Releases the copy alone, since the children linked so far belong to the original.
      release_bsearch_node(pool, c);
      return nullptr;
    }
  }
  return c;
}

// Always deep, and keeps each text exactly as stored, even where it is not what the raw text would
// unescape to.
bsearch_node* clone_bsearch_tree(bsearch_node* node, node_pool* pool) {
  return node ? deep_copy(node, pool, true) : nullptr;
}

// ---- members

int32_t get_kind_bsearch_node(bsearch_node* node) { return node->kind; }
void set_kind_bsearch_node(bsearch_node* node, int32_t kind) { node->kind = kind; }
const char* get_field_bsearch_node(bsearch_node* node) { return node->field->buf; }
void set_field_bsearch_node(bsearch_node* node, const char* field) { set_d_string(node->field, field); }
int32_t get_number_bsearch_node(bsearch_node* node) { return node->number; }
void set_number_bsearch_node(bsearch_node* node, int32_t number) { node->number = number; }
const char* get_text_bsearch_node(bsearch_node* node) { return node->text->buf; }
const char* get_raw_text_bsearch_node(bsearch_node* node) { return node->raw_text->buf; }

// Keeps the two forms in step: the text a*b is stored with the raw text a\*b.
void set_text_bsearch_node(bsearch_node* node, const char* text) {
  set_d_string(node->text, text);
  escape_into(node->raw_text, text);
}

// The other direction: the raw text a\*b is stored with the text a*b.
void set_raw_text_bsearch_node(bsearch_node* node, const char* raw_text) {
  set_d_string(node->raw_text, raw_text);
  unescape_into(node->text, raw_text);
}

uint32_t get_child_count_bsearch_node(bsearch_node* node) { return node->child_count; }
// Links the child itself, not a copy, so releasing an operator node as a tree gives back the child
// too.
void add_child_bsearch_node(bsearch_node* node, bsearch_node* c) { append_child(node, c); }

// Null past the last child, and also for a child that is itself null.
bsearch_node* get_child_bsearch_node(bsearch_node* node, uint32_t index) {
  return index < node->child_count ? child(node, index) : nullptr;
}

int32_t is_term_bsearch_node(bsearch_node* node) {
  return node->kind == BSEARCH_TERM || node->kind == BSEARCH_BOOLEAN_TERM;
}
int32_t is_operator_bsearch_node(bsearch_node* node) { return is_operator(node) ? 1 : 0; }

// Tells which operators carry a number; the writer adds _n for these alone, so a number set on an
// AND is not written.
int32_t has_number_bsearch_node(bsearch_node* node) {
  switch (node->kind) {
    case BSEARCH_MIN:
    case BSEARCH_MINOC:
    case BSEARCH_DIST:
    case BSEARCH_NOTDIST:
    case BSEARCH_ORDDIST:
    case BSEARCH_START:
    case BSEARCH_END:
      return 1;
    default:
      return 0;
  }
}

const char* get_operator_name_bsearch_node(bsearch_node* node) {
  return is_operator(node) ? OPERATOR_NAMES[node->kind - BSEARCH_AND] : nullptr;
}

// ---- whole trees

// A frame's position 0 writes the node's opening; position k + 1 its child k.
const char* write_bsearch_tree(bsearch_node* node, d_string* out) {
  reset_d_string(out);
  byte_stack* s = new_walk();
  bool ok = s && push(s, node, nullptr, 0);
  frame f;
  while (ok && pop(s, &f)) {
    bsearch_node* n = (bsearch_node*)f.node;
    if (!n) continue;
    if (n->kind == BSEARCH_TERM || n->kind == BSEARCH_BOOLEAN_TERM) {
      // Without a field the prefix is left out, and a boolean term then reads like a plain one.
      if (n->field->len) {
        append_char_d_string(out, '_');
        append_fast_d_string(out, n->field->buf);
        append_char_d_string(out, n->kind == BSEARCH_TERM ? ':' : '=');
      }
      append_char_d_string(out, '"');
      // The raw text keeps its escapes, so a quote inside the term does not end it when the output
      // is parsed again. Terms are always written between quotes, never carets.
      append_fast_d_string(out, n->raw_text->buf);
      append_char_d_string(out, '"');
      continue;
    }
    if (!is_operator(n)) continue;
    if (f.next == 0) {
      append_char_d_string(out, '(');
      append_fast_d_string(out, OPERATOR_NAMES[n->kind - BSEARCH_AND]);
      if (has_number_bsearch_node(n)) append_printf_d_string(out, "_%u", (uint32_t)n->number);
    }
    if (f.next < n->child_count) {
      append_char_d_string(out, ',');
      // The node is pushed beneath its child and so resumes after the child is written. For
      // (MIN_2,"a","b") position 0 writes the opening and a comma, position 1 the next comma, and
      // position 2 the closing parenthesis.
      ok = push(s, n, nullptr, f.next + 1) && push(s, child(n, f.next), nullptr, 0);
    } else {
      append_char_d_string(out, ')');
    }
  }
  free_byte_stack(s);
  // A walk cut short leaves an empty string, not half a query. The result points into out and
  // lasts only as long as its contents.
  if (!ok) reset_d_string(out);
  return out->buf;
}

// Turns node into an OR in place, so whatever points to it stays right. The term "a" with a
// further "b" becomes (OR,"a","b"), and a third alternative joins the same OR without deeper
// nesting.
void add_alternative_bsearch_node(bsearch_node* node, bsearch_node* further, node_pool* pool) {
  if (node->kind != BSEARCH_OR) {
    // A shallow copy is enough: the reset below unlinks the children from node, leaving the copy
    // as their one holder.
    bsearch_node* former = copy_bsearch_tree(node, 0, pool);
    if (!former) return;
    reset_bsearch_node(node);
    node->kind = BSEARCH_OR;
    append_child(node, former);
  }
  append_child(node, further);
}

void set_field_bsearch_tree(bsearch_node* node, const char* field) {
  // A boolean term or a list given as the root is left unchanged.
  if (node->kind == BSEARCH_TERM) set_d_string(node->field, field);
  else if (is_operator(node)) for_each_term_bsearch_tree(node, set_field_of_term, (void*)field);
}

// Calls fn for the terms from left to right, going down through operators only; a list and what it
// holds are passed over. The walk uses its own stack, so deep trees do not use up the call stack.
void for_each_term_bsearch_tree(bsearch_node* node, void (*fn)(bsearch_node*, void*), void* arg) {
  byte_stack* s = new_walk();
  bool ok = s && push(s, node, nullptr, 0);
  frame f;
  while (ok && pop(s, &f)) {
    bsearch_node* n = (bsearch_node*)f.node;
    if (!n) continue;
    if (n->kind == BSEARCH_TERM || n->kind == BSEARCH_BOOLEAN_TERM) {
      fn(n, arg);
    } else if (is_operator(n) && f.next < n->child_count) {
      ok = push(s, n, nullptr, f.next + 1) && push(s, child(n, f.next), nullptr, 0);
    }
  }
  free_byte_stack(s);
}
