// The parser record, the caller's handle and pool, and the tree parse shared
// by the bsearch and picoquery parsers.
#include "search/query/languages/expr_parser.h"

#include "parsekit/repository/parse_repository.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// Starting length only: both lists grow as nodes are stored past their end.
constexpr uint32_t FREE_LIST_SIZE = 32;

}  // namespace

expr_parse_context* new_expr_parse_context(void) {
  expr_parse_context* h = (expr_parse_context*)alloc_zeroed_mem(sizeof(expr_parse_context));
  if (!h) return nullptr;
  h->run = new_qlex_run_context();
  if (!h->run) {
    free_mem(h);
    return nullptr;
  }
  return h;
}

void free_expr_parse_context(expr_parse_context* handle) {
  if (!handle) return;
  free_qlex_run_context(handle->run, 0);
  free_mem(handle);
}

void free_expr_parser(expr_parser* parser) {
  if (!parser) return;
  free_qy(parser->parser, 0);
  free_mem(parser);
}

node_pool* new_node_pool(void) {
  node_pool* p = (node_pool*)alloc_zeroed_mem(sizeof(node_pool));
  if (!p) return nullptr;
  p->nodes = new_ptr_array(FREE_LIST_SIZE);
  p->taken_nodes = new_ptr_array(FREE_LIST_SIZE);
  if (!p->nodes || !p->taken_nodes) {
    free_array(p->nodes);
    free_array(p->taken_nodes);
    free_mem(p);
    return nullptr;
  }
  return p;
}

// Takes from the end, so the node given back last is reused first. With count 3 it returns slot 2
// and clears it, leaving no pointer in the free list to a node that is in use again.
void* pop_free_node_pool(node_pool* pool) {
  if (pool->count == 0) return nullptr;
  pool->count--;
  void* n = get_ptr_array(pool->nodes, pool->count);
  pool->nodes->items[pool->count] = nullptr;
  return n;
}

// The count moves only after the store succeeded. On false the pool does not hold the node and the
// caller must still dispose of it.
bool push_free_node_pool(node_pool* pool, void* node) {
  if (!set_ptr_array(pool->nodes, pool->count, node)) return false;
  pool->count++;
  return true;
}

// Notes a node for the running parse, so that a failure can give it back. On false the node is not
// in the list and that cleanup will miss it.
bool note_taken_node_pool(node_pool* pool, void* node) {
  if (!set_ptr_array(pool->taken_nodes, pool->taken, node)) return false;
  pool->taken++;
  return true;
}

// A pool serves one parse at a time, since its taken list starts over here. Success needs both an
// accepted text and a root, which accept_root_expr_parser stores in r.
void* parse_tree_expr_parser(const char* text, node_pool* pool, expr_parser* parser, expr_parse_context* handle) {
  if (!text || !pool || !parser || !handle) return nullptr;
  tree_parse_record r = {handle, pool, nullptr, nullptr};
  pool->taken = 0;
  uint32_t ok = parse_str_qy(&r, text, parser->parser, handle->run);
  if (ok && r.root) {
    // Only the notes are dropped: the nodes now belong to the caller through the root.
    pool->taken = 0;
    return r.root;
  }
  // Each node the actions took goes back alone: the partial trees hold
  // nothing else, and their links go with each node's reset.
  for (uint32_t i = 0; i < pool->taken; i++) {
    void* n = pool->taken_nodes->items[i];
    pool->taken_nodes->items[i] = nullptr;
    if (r.release) r.release(pool, n);
  }
  pool->taken = 0;
  return nullptr;
}

// ---- building

void* accept_root_expr_parser(void* user, ptr_array* values) {
  ((tree_parse_record*)user)->root = get_ptr_array(values, 0);
  // The result travels through the record, so this action has no value to hand on.
  return nullptr;
}

// The text belongs to the token, so a caller that keeps it must copy it. A missing token or text
// reads as "".
const char* token_text_expr_parser(ptr_array* values, uint32_t i) {
  qlex_token* t = (qlex_token*)get_ptr_array(values, i);
  return t && t->text && t->text->buf ? t->text->buf : "";
}

expr_parser* build_expr_parser(const char* lexer_table, const char* grammar, const named_action_qy* actions,
                               uint32_t n, qy_action_fn accept) {
  expr_parser* e = (expr_parser*)alloc_zeroed_mem(sizeof(expr_parser));
  if (!e) return nullptr;
  init_parse_repository();
  qy_context* ctx = new_qy_context();
  qy* parser = nullptr;
  if (ctx) {
    qlex* lexer = build_from_str_qlex(lexer_table, ctx);
    if (lexer) {
      parser = build_from_str_qy(grammar, lexer, ctx);
      if (!parser || !parser->tables) {
        // Without a parser nobody took a reference on the lexer.
        if (parser) free_qy(parser, 0);
        else if (lexer->refcount == 0) free_qlex(lexer, 0);
        parser = nullptr;
      }
    }
    // The context serves the build only, so it goes even when the parser was built.
    free_qy_context(ctx, 0);
  }
  release_parse_repository();
  if (!parser) {
    free_mem(e);
    return nullptr;
  }
  parser->refcount = 1;
  if (accept) set_accept_callback_qy_lri(parser->tables, accept);
  for (uint32_t i = 0; i < n; i++) map_callback_to_name_qy_lri(parser->tables, actions[i].name, actions[i].fn);
  e->parser = parser;
  return e;
}
