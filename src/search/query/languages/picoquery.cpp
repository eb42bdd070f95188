// Picoquery nodes, their pool, the parser and its eight actions, the writer
// and the conversion to bsearch trees.
#include "search/query/languages/picoquery.h"

#include "search/query/languages/tree_walk.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

using namespace query_tree_walk;

// A word may not begin with "-", "+", a double quote or a parenthesis; it runs
// to the next blank, double quote or parenthesis. Operator words take the
// earlier rows when a word of the same length matches too.
const char* const PICOQUERY_LEXER_TABLE = R"LEX([0,/[ \t\n\r]+/,"__ignore",0]
[0,"\"","QUOTE",1]
[0,"(","LPAREN",0]
[0,")","RPAREN",0]
[0,"+","PLUS",0]
[0,"-","MINUS",0]
[0,"&","AND",0]
[0,"|","OR",0]
[0,/[Aa][Nn][Dd]/,"AND",0]
[0,/[Oo][Rr]/,"OR",0]
[0,/[Nn][Oo][Tt]/,"MINUS",0]
[0,/[^\-"+() \n\r\t][^"() \n\r\t]*/,"_TERM",0]
[1,/[^"]+/,"_QUOTED_TERM",2]
[2,"\"","QUOTE",0]
)LEX";

const char* const PICOQUERY_GRAMMAR = R"GRAM(#ROOT ::= expr
expr ::= or_expr
or_expr ::= and_expr
or_expr ::= or_expr OR and_expr {reduce_or_expr_callback_picoquery_parser}
and_expr ::= list_expr
and_expr ::= and_expr AND list_expr {reduce_and_expr_callback_picoquery_parser}
list_expr ::= unary_expr
list_expr ::= list_expr unary_expr {reduce_list_expr_callback_picoquery_parser}
unary_expr ::= parenthesized_expr
unary_expr ::= PLUS parenthesized_expr {reduce_plus_expr_callback_picoquery_parser}
unary_expr ::= MINUS parenthesized_expr {reduce_minus_expr_callback_picoquery_parser}
parenthesized_expr ::= term
parenthesized_expr ::= LPAREN expr RPAREN {reduce_parenthesized_expr_callback_picoquery_parser}
term ::= _TERM {reduce_term_callback_picoquery_parser}
term ::= QUOTE _QUOTED_TERM QUOTE {reduce_quoted_term_callback_picoquery_parser}
)GRAM";

namespace {

constexpr uint32_t TEXT_CAPACITY = 32;
constexpr uint32_t CHILDREN_SIZE = 32;
// A list with required or excluded members repeats them beside every other
// member, so each nesting level can multiply the tree: a conversion copies at
// most this many nodes, and a query that needs more converts to nothing.
constexpr uint64_t MAX_COPIED_NODES = 65536;

picoquery_node* child(const picoquery_node* n, uint32_t i) { return (picoquery_node*)get_ptr_array(n->children, i); }

void free_node(picoquery_node* n) {
  free_d_string(n->text);
  free_array(n->children);
  free_mem(n);
}

picoquery_node* new_node(void) {
  picoquery_node* n = (picoquery_node*)alloc_zeroed_mem(sizeof(picoquery_node));
  if (!n) return nullptr;
  n->text = new_d_string(TEXT_CAPACITY);
  n->children = new_ptr_array(CHILDREN_SIZE);
  if (!n->text || !n->children) {
    free_node(n);
    return nullptr;
  }
  return n;
}

bool append_child(picoquery_node* n, picoquery_node* c) {
  // The store reports success by its value, which a null child lacks.
  if (!set_ptr_array(n->children, n->child_count, (void*)1)) return false;
  n->children->items[n->child_count++] = c;
  return true;
}

// Frees root and every node beneath it without memory of its own: a node being
// descended into keeps its parent in its text member, whose string goes first.
void destroy_tree(picoquery_node* root) {
  picoquery_node* cur = root;
  for (;;) {
    if (cur->child_count > 0) {
      picoquery_node* c = child(cur, --cur->child_count);
      if (!c) continue;
      free_d_string(c->text);
      c->text = (d_string*)cur;
      cur = c;
      continue;
    }
    picoquery_node* parent = cur == root ? nullptr : (picoquery_node*)cur->text;
    if (cur == root) free_d_string(cur->text);
    free_array(cur->children);
    free_mem(cur);
    if (!parent) return;
    cur = parent;
  }
}

// ---- the parser's actions

tree_parse_record* record_of(void* user) { return (tree_parse_record*)user; }

void release_one(node_pool* pool, void* node) { release_picoquery_node(pool, (picoquery_node*)node); }

picoquery_node* value(ptr_array* values, uint32_t i) { return (picoquery_node*)get_ptr_array(values, i); }

picoquery_node* take(void* user, int32_t kind) {
  tree_parse_record* r = record_of(user);
  r->release = release_one;
  picoquery_node* n = take_picoquery_node(r->pool);
  if (n && !note_taken_node_pool(r->pool, n)) {
    release_picoquery_node(r->pool, n);
    n = nullptr;
  }
  if (!n) {
    abort_parse_qy("no memory for a picoquery node");
    return nullptr;
  }
  n->kind = kind;
  return n;
}

bool adopt(picoquery_node* n, picoquery_node* c) {
  if (n && c && append_child(n, c)) return true;
  abort_parse_qy("no memory for a picoquery node");
  return false;
}

// left op right: left extended when it is already of kind, else a new node.
void* chain(void* user, ptr_array* v, int32_t kind, uint32_t right) {
  picoquery_node* left = value(v, 0);
  if (left && left->kind == kind) return adopt(left, value(v, right)) ? left : nullptr;
  picoquery_node* n = take(user, kind);
  return n && adopt(n, left) && adopt(n, value(v, right)) ? n : nullptr;
}

void* or_expr(void* user, ptr_array* v) { return chain(user, v, PICOQUERY_OR, 2); }
void* and_expr(void* user, ptr_array* v) { return chain(user, v, PICOQUERY_AND, 2); }
void* list_expr(void* user, ptr_array* v) { return chain(user, v, PICOQUERY_LIST, 1); }

void* prefixed(void* user, ptr_array* v, int32_t kind) {
  picoquery_node* n = take(user, kind);
  return n && adopt(n, value(v, 1)) ? n : nullptr;
}

void* plus_expr(void* user, ptr_array* v) { return prefixed(user, v, PICOQUERY_REQUIRED); }
void* minus_expr(void* user, ptr_array* v) { return prefixed(user, v, PICOQUERY_EXCLUDED); }
void* parenthesized(void*, ptr_array* v) { return value(v, 1); }

void* word(void* user, ptr_array* v, uint32_t i) {
  picoquery_node* n = take(user, PICOQUERY_TERM);
  if (n) set_d_string(n->text, token_text_expr_parser(v, i));
  return n;
}

void* term(void* user, ptr_array* v) { return word(user, v, 0); }
void* quoted_term(void* user, ptr_array* v) { return word(user, v, 1); }

const named_action_qy ACTIONS[] = {
    {"reduce_or_expr_callback_picoquery_parser", or_expr},
    {"reduce_and_expr_callback_picoquery_parser", and_expr},
    {"reduce_list_expr_callback_picoquery_parser", list_expr},
    {"reduce_plus_expr_callback_picoquery_parser", plus_expr},
    {"reduce_minus_expr_callback_picoquery_parser", minus_expr},
    {"reduce_parenthesized_expr_callback_picoquery_parser", parenthesized},
    {"reduce_term_callback_picoquery_parser", term},
    {"reduce_quoted_term_callback_picoquery_parser", quoted_term},
};

// ---- conversion

// The state of one conversion: the results of converted children wait on
// values until their parent is built.
struct conversion {
  node_pool* pool;
  ptr_array* values;
  uint32_t count;
  bool failed;
  uint64_t copies_left;  // nodes the conversion may still copy
};

bsearch_node* operator_node(conversion* c, int32_t kind) {
  bsearch_node* n = take_bsearch_node(c->pool);
  if (!n) c->failed = true;
  else n->kind = kind;
  return n;
}

// Appends child to n (nothing for a missing child); on failure child goes back.
void attach(conversion* c, bsearch_node* n, bsearch_node* ch) {
  if (!ch) return;
  uint32_t before = n ? n->child_count : 0;
  if (n) add_child_bsearch_node(n, ch);
  if (n && n->child_count > before) return;
  release_bsearch_tree(c->pool, ch);
  c->failed = true;
}

// The nodes of the tree at r, counted no further than limit + 1; limit + 1
// also when the walk cannot get memory.
uint64_t nodes_within(bsearch_node* r, uint64_t limit) {
  uint64_t n = 0;
  byte_stack* s = new_walk();
  bool ok = s && push(s, r, nullptr, 0);
  frame f;
  while (ok && n <= limit && pop(s, &f)) {
    bsearch_node* b = (bsearch_node*)f.node;
    if (f.next == 0) n++;
    if (f.next >= b->child_count) continue;
    bsearch_node* ch = get_child_bsearch_node(b, f.next);
    ok = push(s, b, nullptr, f.next + 1) && (!ch || push(s, ch, nullptr, 0));
  }
  free_byte_stack(s);
  return ok ? n : limit + 1;
}

// The original of a result on its last use, a copy on the others.
bsearch_node* use(conversion* c, bsearch_node* r, bool last) {
  if (!r || last) return r;
  if (c->failed) return nullptr;
  uint64_t n = nodes_within(r, c->copies_left);
  if (n > c->copies_left) {
    REPORT_ERROR(ERR_ERROR, "picoquery_to_bsearch_tree: the query repeats more than %lu nodes\n",
                 (unsigned long)MAX_COPIED_NODES);
    c->failed = true;
    c->copies_left = 0;
    return nullptr;
  }
  c->copies_left -= n;
  bsearch_node* copy = clone_bsearch_tree(r, c->pool);
  if (!copy) c->failed = true;
  return copy;
}

bool is_constraint(picoquery_node* p) {
  return p && (p->kind == PICOQUERY_REQUIRED || p->kind == PICOQUERY_EXCLUDED);
}

// A list with required or excluded members: an OR over each other member
// ANDed with all of them, then the lone required member or all of them.
bsearch_node* constrained_list(conversion* c, picoquery_node* p, bsearch_node** r, uint32_t required,
                               uint32_t excluded) {
  bsearch_node* result = operator_node(c, BSEARCH_OR);
  uint32_t n = p->child_count;
  uint32_t others = 0, last_other = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (!is_constraint(child(p, i)) && r[i]) others++, last_other = i;
  }
  bool final_group = required > 0;
  for (uint32_t i = 0; i < n && result; i++) {
    if (is_constraint(child(p, i)) || !r[i]) continue;
    bsearch_node* a = operator_node(c, BSEARCH_AND);
    attach(c, a, r[i]);
    r[i] = nullptr;
    bool last = !final_group && i == last_other;
    for (uint32_t j = 0; j < n; j++) {
      if (!is_constraint(child(p, j))) continue;
      attach(c, a, use(c, r[j], last));
    }
    attach(c, result, a);
  }
  if (result && required == 1 && excluded == 0) {
    for (uint32_t j = 0; j < n; j++) {
      if (child(p, j) && child(p, j)->kind == PICOQUERY_REQUIRED) attach(c, result, r[j]);
    }
  } else if (result && required > 0) {
    bsearch_node* a = operator_node(c, BSEARCH_AND);
    for (uint32_t j = 0; j < n; j++) {
      if (is_constraint(child(p, j))) attach(c, a, r[j]);
    }
    attach(c, result, a);
  } else if (result && others > 0) {
    // Every constraint went into the ANDs, the last of them as itself.
  } else {
    for (uint32_t j = 0; j < n; j++) {
      if (is_constraint(child(p, j))) release_bsearch_tree(c->pool, r[j]);
    }
  }
  if (!result) {
    for (uint32_t j = 0; j < n; j++) release_bsearch_tree(c->pool, r[j]);
  }
  return result;
}

// How many of p's children its conversion uses.
uint32_t converted_children(picoquery_node* p) {
  if (!p) return 0;
  switch (p->kind) {
    case PICOQUERY_REQUIRED:
    case PICOQUERY_EXCLUDED:
      return p->child_count > 0 ? 1 : 0;
    case PICOQUERY_LIST:
    case PICOQUERY_AND:
    case PICOQUERY_OR:
      return p->child_count;
    default:
      return 0;
  }
}

// p's conversion from the results r of its first converted_children(p) children.
bsearch_node* combine(conversion* c, picoquery_node* p, bsearch_node** r) {
  if (!p) return nullptr;
  uint32_t n = converted_children(p);
  switch (p->kind) {
    case PICOQUERY_TERM: {
      bsearch_node* t = operator_node(c, BSEARCH_TERM);
      if (t) set_text_bsearch_node(t, p->text->buf);
      return t;
    }
    case PICOQUERY_REQUIRED:
      return n ? r[0] : nullptr;
    case PICOQUERY_EXCLUDED: {
      bsearch_node* t = operator_node(c, BSEARCH_NOT);
      if (!t && n) release_bsearch_tree(c->pool, r[0]);
      else if (n) attach(c, t, r[0]);
      return t;
    }
    case PICOQUERY_AND:
    case PICOQUERY_OR: {
      bsearch_node* t = operator_node(c, p->kind == PICOQUERY_AND ? BSEARCH_AND : BSEARCH_OR);
      for (uint32_t i = 0; i < n; i++) {
        if (t) attach(c, t, r[i]);
        else release_bsearch_tree(c->pool, r[i]);
      }
      return t;
    }
    case PICOQUERY_LIST: {
      uint32_t required = 0, excluded = 0;
      for (uint32_t i = 0; i < n; i++) {
        picoquery_node* ch = child(p, i);
        if (ch && ch->kind == PICOQUERY_REQUIRED) required++;
        if (ch && ch->kind == PICOQUERY_EXCLUDED) excluded++;
      }
      if (required || excluded) return constrained_list(c, p, r, required, excluded);
      if (n == 1) return r[0];
      bsearch_node* t = operator_node(c, BSEARCH_OR);
      for (uint32_t i = 0; i < n; i++) {
        if (t) attach(c, t, r[i]);
        else release_bsearch_tree(c->pool, r[i]);
      }
      return t;
    }
    default:
      return nullptr;
  }
}

bool push_value(conversion* c, bsearch_node* v) {
  // The store reports success by its value, which a missing result lacks.
  if (!set_ptr_array(c->values, c->count, (void*)1)) return false;
  c->values->items[c->count++] = v;
  return true;
}

}  // namespace

expr_parser* new_picoquery_parser(void) {
  return build_expr_parser(PICOQUERY_LEXER_TABLE, PICOQUERY_GRAMMAR, ACTIONS, sizeof(ACTIONS) / sizeof(ACTIONS[0]),
                           accept_root_expr_parser);
}

// ---- pool

void free_picoquery_node_pool(node_pool* pool) {
  if (!pool) return;
  for (uint32_t i = 0; i < pool->count; i++) free_node((picoquery_node*)pool->nodes->items[i]);
  free_array(pool->nodes);
  free_array(pool->taken_nodes);
  free_mem(pool);
}

picoquery_node* take_picoquery_node(node_pool* pool) {
  picoquery_node* n = (picoquery_node*)pop_free_node_pool(pool);
  return n ? n : new_node();
}

void release_picoquery_node(node_pool* pool, picoquery_node* node) {
  if (!node) return;
  reset_picoquery_node(node);
  if (!push_free_node_pool(pool, node)) free_node(node);
}

// The free list itself is the walk's queue.
void release_picoquery_tree(node_pool* pool, picoquery_node* node) {
  if (!node) return;
  uint32_t start = pool->count;
  if (!push_free_node_pool(pool, node)) {
    destroy_tree(node);
    return;
  }
  for (uint32_t i = start; i < pool->count; i++) {
    picoquery_node* n = (picoquery_node*)pool->nodes->items[i];
    for (uint32_t k = 0; k < n->child_count; k++) {
      picoquery_node* c = child(n, k);
      if (c && !push_free_node_pool(pool, c)) destroy_tree(c);
    }
    reset_picoquery_node(n);
  }
}

void reset_picoquery_node(picoquery_node* node) {
  node->kind = PICOQUERY_RESET;
  reset_d_string(node->text);
  for (uint32_t i = 0; i < node->child_count; i++) node->children->items[i] = nullptr;
  node->child_count = 0;
}

picoquery_node* copy_picoquery_tree(picoquery_node* node, int32_t deep, node_pool* pool) {
  if (!node) return nullptr;
  picoquery_node* root = take_picoquery_node(pool);
  if (!root) return nullptr;
  root->kind = node->kind;
  set_d_string(root->text, node->text->buf);
  if (!deep) {
    for (uint32_t i = 0; i < node->child_count; i++) {
      if (!append_child(root, child(node, i))) {
        release_picoquery_node(pool, root);
        return nullptr;
      }
    }
    return root;
  }
  byte_stack* s = new_walk();
  bool ok = s && push(s, node, root, 0);
  frame f;
  while (ok && pop(s, &f)) {
    picoquery_node* from = (picoquery_node*)f.node;
    picoquery_node* to = (picoquery_node*)f.other;
    if (f.next >= from->child_count) continue;
    ok = push(s, from, to, f.next + 1);
    picoquery_node* c = child(from, f.next);
    if (!ok || !c) continue;
    picoquery_node* copy = take_picoquery_node(pool);
    ok = copy && append_child(to, copy);
    if (copy && !ok) release_picoquery_node(pool, copy);
    if (!ok) continue;
    copy->kind = c->kind;
    set_d_string(copy->text, c->text->buf);
    ok = push(s, c, copy, 0);
  }
  free_byte_stack(s);
  if (!ok) {
    release_picoquery_tree(pool, root);
    return nullptr;
  }
  return root;
}

// ---- members

int32_t get_kind_picoquery_node(picoquery_node* node) { return node->kind; }
void set_kind_picoquery_node(picoquery_node* node, int32_t kind) { node->kind = kind; }
const char* get_text_picoquery_node(picoquery_node* node) { return node->text->buf; }
void set_text_picoquery_node(picoquery_node* node, const char* text) { set_d_string(node->text, text); }
uint32_t get_child_count_picoquery_node(picoquery_node* node) { return node->child_count; }
void add_child_picoquery_node(picoquery_node* node, picoquery_node* c) { append_child(node, c); }

picoquery_node* get_child_picoquery_node(picoquery_node* node, uint32_t index) {
  return index < node->child_count ? child(node, index) : nullptr;
}

// ---- whole trees

// A frame's position 0 writes the node's opening; position k + 1 its child k.
const char* write_picoquery_tree(picoquery_node* node, d_string* out) {
  reset_d_string(out);
  byte_stack* s = new_walk();
  bool ok = s && push(s, node, nullptr, 0);
  frame f;
  while (ok && pop(s, &f)) {
    picoquery_node* n = (picoquery_node*)f.node;
    if (!n) continue;
    const char* separator = nullptr;
    switch (n->kind) {
      case PICOQUERY_TERM:
        append_char_d_string(out, '"');
        append_fast_d_string(out, n->text->buf);
        append_char_d_string(out, '"');
        continue;
      case PICOQUERY_REQUIRED:
      case PICOQUERY_EXCLUDED: {
        if (n->child_count == 0) continue;
        if (f.next > 0) {
          append_char_d_string(out, ')');
          continue;
        }
        // Two signs in a row do not parse: a signed child keeps its parentheses.
        picoquery_node* c = child(n, 0);
        bool signed_child = c && c->child_count > 0 && (c->kind == PICOQUERY_REQUIRED || c->kind == PICOQUERY_EXCLUDED);
        append_char_d_string(out, n->kind == PICOQUERY_REQUIRED ? '+' : '-');
        if (signed_child) append_char_d_string(out, '(');
        ok = (!signed_child || push(s, n, nullptr, 1)) && push(s, c, nullptr, 0);
        continue;
      }
      case PICOQUERY_LIST:
        separator = " ";
        break;
      case PICOQUERY_AND:
        separator = " AND ";
        break;
      case PICOQUERY_OR:
        separator = " OR ";
        break;
      default:
        continue;
    }
    if (f.next == 0) append_char_d_string(out, '(');
    if (f.next < n->child_count) {
      if (f.next > 0) append_fast_d_string(out, separator);
      ok = push(s, n, nullptr, f.next + 1) && push(s, child(n, f.next), nullptr, 0);
    } else {
      append_char_d_string(out, ')');
    }
  }
  free_byte_stack(s);
  if (!ok) reset_d_string(out);
  return out->buf;
}

// Post-order: a node's frame comes back once per converted child, and the
// children's results wait on the value list until the node is built.
bsearch_node* picoquery_to_bsearch_tree(picoquery_node* node, node_pool* pool) {
  conversion c = {pool, new_ptr_array(32), 0, false, MAX_COPIED_NODES};
  byte_stack* s = c.values ? new_walk() : nullptr;
  bool ok = s && push(s, node, nullptr, 0);
  frame f;
  while (ok && pop(s, &f)) {
    picoquery_node* p = (picoquery_node*)f.node;
    uint32_t n = converted_children(p);
    if (f.next < n) {
      ok = push(s, p, nullptr, f.next + 1) && push(s, child(p, f.next), nullptr, 0);
      continue;
    }
    c.count -= n;
    bsearch_node* r = combine(&c, p, (bsearch_node**)c.values->items + c.count);
    for (uint32_t i = 0; i < n; i++) c.values->items[c.count + i] = nullptr;
    if (!push_value(&c, r)) {
      release_bsearch_tree(pool, r);
      ok = false;
    }
  }
  bsearch_node* root = nullptr;
  if (ok && !c.failed && c.count == 1) root = (bsearch_node*)c.values->items[0];
  else
    for (uint32_t i = 0; c.values && i < c.count; i++) release_bsearch_tree(pool, (bsearch_node*)c.values->items[i]);
  free_byte_stack(s);
  free_array(c.values);
  return root;
}
