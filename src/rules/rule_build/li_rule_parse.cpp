// The operator parse context and the twenty actions of the operator grammar,
// which turn an operator expression into li_rule_trees.
#include "rules/rule_build/li_rule_parse.h"

#include <stdint.h>
#include <string.h>

#include "containers/stack/stack.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_build/li_rule_actions.h"
#include "rules/rule_build/li_rule_tree.h"
#include "rules/rule_build/li_top.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// Turns an operator expression into a tree of codes while the parser reduces it. The parser hands
// each action the values of its rule; the action takes a tree from the context's pool, writes its
// codes and hangs the argument trees under it, and its return value becomes a value for an
// enclosing rule. The context carries what the actions share: the pool, the OR lists, the result
// and the flags. A caller resets the context, parses, then reads the result and the OR lists
// before the next reset.
constexpr uint32_t ROOM = 100;

template <typename T>
T* held(T* object) {
  // Null passes through, so an absent parser or a failed allocation can be stored first and tested
  // later.
  if (object) object->refcount++;
  return object;
}

// 1 when v is a tree this parse's actions made: a value of any other kind
// (a token, or nothing) never reaches code that reads it as a tree, whatever
// the parser's tables hand over.
bool is_pool_tree(li_rule_parse_context* ctx, void* v) {
  if (!v) return false;
  li_rule_tree_pool* p = ctx->pool;
  // Only addresses are compared, so v is never read here. The search runs from the newest tree
  // back, and its cost grows with the number of trees in use.
  for (uint32_t i = p->nb_used; i-- > 0;)
    if (get_ptr_array(p->trees, i) == v) return true;
  return false;
}

li_rule_tree* tree_at(li_rule_parse_context* ctx, ptr_array* values, uint32_t i) {
  void* v = get_ptr_array(values, i);
  return is_pool_tree(ctx, v) ? (li_rule_tree*)v : nullptr;
}

// The text of the token at i; "" for anything else.
const char* token_text_at(li_rule_parse_context* ctx, ptr_array* values, uint32_t i) {
  void* v = get_ptr_array(values, i);
  // A value that is neither null nor a pool tree is taken to be a token, so the tree test must
  // come before the cast.
  if (!v || is_pool_tree(ctx, v)) return "";
  qlex_token* t = (qlex_token*)v;
  return t->text && t->text->buf ? t->text->buf : "";
}

// code, child, end: the node of an operator without a number.
void* framed(void* user, ptr_array* values, int32_t open, int32_t close) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  // Value 2 is the operator's argument. When it is not a tree the node is still made, holding just
  // the opening and closing codes.
  li_rule_tree* child = tree_at(ctx, values, 2);
  li_rule_tree* t = take_li_rule_tree(ctx->pool);
  if (!t) return nullptr;
  clear_li_rule_tree(t);
  add_code_li_rule_tree(t, open);
  if (child) add_child_li_rule_tree(t, child);
  add_code_li_rule_tree(t, close);
  return t;
}

// code, n, child, end: the node of a numbered operator.
void* numbered(void* user, ptr_array* values, int32_t open, int32_t close, const char* prefix, int32_t fallback) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  // Value 1 is the operator token. For DIST_3 the node reads open code, 3, child, close code; a
  // token without the prefix puts the fallback in the number's place.
  int32_t n = operator_number_li_rule(token_text_at(ctx, values, 1), prefix, fallback);
  li_rule_tree* child = tree_at(ctx, values, 2);
  li_rule_tree* t = take_li_rule_tree(ctx->pool);
  if (!t) return nullptr;
  clear_li_rule_tree(t);
  add_code_li_rule_tree(t, open);
  add_code_li_rule_tree(t, n);
  if (child) add_child_li_rule_tree(t, child);
  add_code_li_rule_tree(t, close);
  return t;
}

// A leaf from a quoted argument, through the build's string translation.
void* string_leaf(li_rule_parse_context* ctx, const char* text, const char* field) {
  li_rule_tree* t = take_li_rule_tree(ctx->pool);
  if (!t) return nullptr;
  clear_li_rule_tree(t);
  // Without a build attached the parse only shapes the expression.
  if (ctx->builder) {
    // Both translations take the same arguments; the context's coref flag picks one for every
    // string of the expression.
    if (ctx->coref) add_coref_string_li_trigger(t, text, field, ctx->builder, ctx->engine, ctx);
    else add_string_li_trigger(t, text, field, ctx->builder, ctx->engine, ctx);
  }
  return t;
}

}  // namespace

int32_t operator_number_li_rule(const char* text, const char* prefix, int32_t fallback) {
  size_t n = strlen(prefix);
  // The fallback covers only a missing prefix. With the prefix there but no digit after it, as in
  // "DIST_", the loop does not run and the result is 0.
  if (!text || strncmp(text, prefix, n) != 0) return fallback;
  int64_t value = 0;
  for (const char* c = text + n; *c >= '0' && *c <= '9'; c++) {
    value = value * 10 + (*c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow: a larger number stops at
    // INT32_MAX. Digits end at the first other character, so "DIST_12x" gives 12.
    if (value > INT32_MAX) return INT32_MAX;
  }
  return (int32_t)value;
}

// ---- the actions

void* and_rule_tty(void* user, ptr_array* values) {
  return framed(user, values, LI_TOP_START_AND, LI_TOP_END_AND);
}

void* or_rule_tty(void* user, ptr_array* values) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  li_rule_tree* child = tree_at(ctx, values, 2);
  int32_t k = ctx->nb_or_lists;
  // The argument list is stored before the OR's own node is taken. If the store fails, neither the
  // count nor the flag changes.
  if (!set_ptr_array(ctx->or_lists, (uint32_t)k, child)) return nullptr;
  ctx->nb_or_lists = k + 1;
  ctx->or_unless = 1;
  li_rule_tree* t = take_li_rule_tree(ctx->pool);
  if (!t) return nullptr;
  clear_li_rule_tree(t);
  add_code_li_rule_tree(t, LI_TOP_START_RTN);
  // The number in the tree is one more than the list's index: the first OR writes 1 and its
  // argument is list 0. An OR nested in another is reduced first and so has the lower number.
  add_code_li_rule_tree(t, k + 1);
  return t;
}

void* dist_rule_tty(void* user, ptr_array* values) {
  return numbered(user, values, LI_TOP_START_DIST, LI_TOP_END_DIST, "DIST_", 0);
}

void* orddist_rule_tty(void* user, ptr_array* values) {
  return numbered(user, values, LI_TOP_START_ORDDIST, LI_TOP_END_ORDDIST, "ORDDIST_", 0);
}

void* aligned_rule_tty(void* user, ptr_array* values) {
  return framed(user, values, LI_TOP_START_ALIGNED, LI_TOP_END_ALIGNED);
}

void* sent_rule_tty(void* user, ptr_array* values) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  // SENT, SENT_0 and SENT_1 all mean the plain sentence.
  if (operator_number_li_rule(token_text_at(ctx, values, 1), "SENT_", 1) > 1)
    return numbered(user, values, LI_TOP_START_SENTN, LI_TOP_END_SENTN, "SENT_", 1);
  return framed(user, values, LI_TOP_START_SENT, LI_TOP_END_SENT);
}

void* sentstart_rule_tty(void* user, ptr_array* values) {
  return numbered(user, values, LI_TOP_START_SENTSTART, LI_TOP_END_SENTSTART, "SENTSTART_", 0);
}

void* sentend_rule_tty(void* user, ptr_array* values) {
  return numbered(user, values, LI_TOP_START_SENTEND, LI_TOP_END_SENTEND, "SENTEND_", 0);
}

void* para_rule_tty(void* user, ptr_array* values) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  // The flag goes to the builder before the node is made, so it stays set even if no tree can be
  // taken.
  if (ctx->builder) set_uses_para_li_builder(ctx->builder, 1);
  return framed(user, values, LI_TOP_START_PARA, LI_TOP_END_PARA);
}

void* ord_rule_tty(void* user, ptr_array* values) {
  return framed(user, values, LI_TOP_START_ORD, LI_TOP_END_ORD);
}

void* before_rule_tty(void* user, ptr_array* values) {
  return framed(user, values, LI_START_BEFORE, LI_END_BEFORE);
}

void* after_rule_tty(void* user, ptr_array* values) {
  return framed(user, values, LI_START_AFTER, LI_END_AFTER);
}

void* not_rule_tty(void* user, ptr_array* values) {
  return framed(user, values, LI_START_NOT, LI_END_NOT);
}

void* unless_rule_tty(void* user, ptr_array* values) {
  ((li_rule_parse_context*)user)->or_unless = 1;
  return framed(user, values, LI_START_UNLESS, LI_END_UNLESS);
}

void* remove_item_tty(void* user, ptr_array* values) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  const char* name = token_text_at(ctx, values, 1);
  li_rule_tree* child = tree_at(ctx, values, 2);
  li_rule_tree* t = take_li_rule_tree(ctx->pool);
  if (!t) return nullptr;
  clear_li_rule_tree(t);
  add_code_li_rule_tree(t, LI_TOP_REMOVE_ITEM);
  // Without a builder there is no symbol alphabet to ask, and the id is written as 0.
  add_code_li_rule_tree(t, ctx->builder ? (int32_t)get_symbol_id_li_builder(ctx->builder, name) : 0);
  if (child) add_child_li_rule_tree(t, child);
  // This action sets the result itself, as op_rule_tty does for the other expressions.
  ctx->result = t;
  return t;
}

void* op_rule_tty(void* user, ptr_array* values) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  // A value that is not a pool tree makes the result null, replacing an earlier one.
  ctx->result = tree_at(ctx, values, 0);
  return ctx->result;
}

void* string_arg_tty(void* user, ptr_array* values) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  return string_leaf(ctx, token_text_at(ctx, values, 1), nullptr);
}

void* field_string_arg_tty(void* user, ptr_array* values) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  // The field token comes first, at value 1, and the quoted text at value 2; string_arg_tty finds
  // its text at value 1.
  return string_leaf(ctx, token_text_at(ctx, values, 2), token_text_at(ctx, values, 1));
}

void* comma_arg_tty(void* user, ptr_array* values) {
  // Passes on the tree after the value at 0 and takes no new node from the pool.
  return tree_at((li_rule_parse_context*)user, values, 1);
}

void* combine_args_tty(void* user, ptr_array* values) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)user;
  li_rule_tree* first = tree_at(ctx, values, 0);
  li_rule_tree* rest = tree_at(ctx, values, 1);
  li_rule_tree* t = take_li_rule_tree(ctx->pool);
  if (!t) return nullptr;
  clear_li_rule_tree(t);
  // The joining node has no codes of its own, just its children in argument order; a missing one
  // is left out.
  if (first) add_child_li_rule_tree(t, first);
  if (rest) add_child_li_rule_tree(t, rest);
  return t;
}

// ---- the context

li_rule_parse_context* new_li_rule_parse_context(void) {
  li_rule_parse_context* ctx = (li_rule_parse_context*)alloc_zeroed_mem(sizeof(li_rule_parse_context));
  if (!ctx) return nullptr;
  ctx->parser = held(get_operator_parser_li_repository());
  ctx->run = held(new_qlex_run_context());
  ctx->concept_name = new_d_string(ROOM);
  ctx->pool = new_li_rule_tree_pool();
  ctx->or_lists = new_ptr_array(ROOM);
  ctx->tree_stack = new_ptr_stack(ROOM);
  ctx->code_stack = new_int_stack(ROOM);
  ctx->child_stack = new_int_stack(ROOM);
  // The parser is not among the required parts: a context without one is returned, and parsing
  // with it gives 0.
  if (!ctx->run || !ctx->concept_name || !ctx->pool || !ctx->or_lists || !ctx->tree_stack || !ctx->code_stack ||
      !ctx->child_stack) {
    // The record was zeroed, so its owner matches the key 0 and its count is below 2: the release
    // runs to the end and skips the parts that were not made.
    free_li_rule_parse_context(ctx, 0);
    return nullptr;
  }
  return ctx;
}

void free_li_rule_parse_context(li_rule_parse_context* ctx, uint32_t owner) {
  if (!ctx || ctx->owner != owner) return;
  if (ctx->ref_count >= 2) {
    ctx->ref_count--;
    return;
  }
  if (ctx->concept_name) free_d_string(ctx->concept_name);
  free_qlex_run_context(ctx->run, 0);
  free_qy(ctx->parser, 0);
  if (ctx->pool) free_li_rule_tree_pool(ctx->pool, ctx->pool->owner);
  if (ctx->tree_stack) free_stack(ctx->tree_stack);
  if (ctx->code_stack) free_stack(ctx->code_stack);
  if (ctx->child_stack) free_stack(ctx->child_stack);
  free_array(ctx->or_lists);
  free_mem(ctx);
}

void reset_li_rule_parse_context(li_rule_parse_context* ctx) {
  // The trees go back to the pool, so the pointers to them must be dropped with it. Those left in
  // or_lists are out of reach once the count is 0. Builder, engine, the coref and or_unless flags
  // and the string counters keep their values.
  reset_li_rule_tree_pool(ctx->pool);
  ctx->result = nullptr;
  ctx->nb_or_lists = 0;
  ctx->parse_mode = 0;
  ctx->rule_kind = 0;
}

uint32_t parse_li_rule_parse_context(li_rule_parse_context* ctx, const char* text) {
  if (!ctx || !ctx->parser || !text) return 0;
  // Nothing is reset here: a second parse without a reset goes on numbering its ORs after those of
  // the first, and a failed parse can leave trees and lists behind.
  return parse_str_qy(ctx, text, ctx->parser, ctx->run);
}

li_rule_tree* get_or_list_li_rule_parse_context(const li_rule_parse_context* ctx, uint32_t i) {
  // Within the count the entry can still be null, when the OR's argument was not a tree.
  return i < (uint32_t)ctx->nb_or_lists ? (li_rule_tree*)get_ptr_array(ctx->or_lists, i) : nullptr;
}
