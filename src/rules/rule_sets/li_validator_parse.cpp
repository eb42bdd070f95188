// The validator's parser: the operator grammar with its own twenty actions,
// which build checking nodes instead of trigger trees, the node pool, the
// check of quoted arguments and the checks over a parsed expression.
//
// Values handed to the actions follow the grammar: a terminal's value is its
// token, every other value is a node of this validation (or null after an
// allocation failure). The parser is built here from the grammar below and
// never read from a file, so the positions are trusted.
//
// Children are kept in reverse text order: an argument list grows at the
// front as the parser reduces it from the right, so appending keeps every
// reduction constant in time whatever the number of arguments.
#include <string.h>

#include "containers/hash/hash_string.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li_validator_internal.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_build/li_rule_parse.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace li_validator_detail {

namespace {

constexpr uint32_t CHILDREN_ROOM = 8;

li_rule_validator* validator_of(void* user) { return (li_rule_validator*)user; }

li_validation_node* node_at(ptr_array* values, uint32_t i) { return (li_validation_node*)get_ptr_array(values, i); }

const char* token_at(ptr_array* values, uint32_t i) {
  qlex_token* t = (qlex_token*)get_ptr_array(values, i);
  return t && t->text && t->text->buf ? t->text->buf : "";
}

// Child i in text order.
li_validation_node* child(const li_validation_node* n, uint32_t i) {
  return (li_validation_node*)get_ptr_array(n->children, n->nb_children - 1 - i);
}

// Adds c as the first child in text order.
void add_first_child(li_validation_node* n, li_validation_node* c) {
  if (!set_ptr_array(n->children, n->nb_children, c)) return;
  n->nb_children++;
  c->parent = n;
}

// The actions that name the operator of an argument list.
void* claim(void* user, ptr_array* values, int32_t kind) {
  (void)user;
  li_validation_node* n = node_at(values, 2);
  if (n) n->kind = kind;
  return n;
}

void* numbered(ptr_array* values, int32_t kind, const char* prefix) {
  li_validation_node* n = node_at(values, 2);
  if (!n) return nullptr;
  n->kind = kind;
  n->n = operator_number_li_rule(token_at(values, 1), prefix, 0);
  return n;
}

bool is_span_open(const char* token, size_t length) {
  return length >= 3 && token[0] == '_' && token[length - 1] == '{';
}

bool is_span_close(const char* token, size_t length) {
  if (token[0] != '}') return false;
  return length == 1 || (length == 2 && token[1] == '>') || (length == 3 && token[1] == '_');
}

struct argument_walk {
  li_validation_node* node;
  bool open;
  bool reported;
};

// One token of a quoted argument.
bool visit_argument_token(li_rule_validator* v, const char* token, void* user) {
  argument_walk* w = (argument_walk*)user;
  li_validation_context* c = v->context;
  size_t length = strlen(token);
  bool concept_rule = v->concept_rule_mode != 0;
  if (!w->open) {
    if (!is_span_open(token, length)) return true;
    d_string* name = c->scratch;
    set_n_d_string(name, token + 1, length - 2);
    if (concept_rule) {
      if (strcmp(name->buf, "c") == 0) {
        if (w->node->nb_context_specifiers >= 1) {
          report(v, "syntax error: CONCEPT_RULE invalid specification of more than one context specifiers _c{}",
                 name->buf);
          w->reported = true;
          return false;
        }
        v->nb_context_specifiers++;
        w->node->nb_context_specifiers++;
      } else if (strcmp(name->buf, "ref") != 0) {
        report(v, "syntax error: CONCEPT_RULE invalid context specifier", name->buf);
        w->reported = true;
        return false;
      }
    } else {
      uint32_t index = find_hash_string(name->buf, c->arguments);
      if (index == (uint32_t)NONE || index >= c->argument_marks->len) {
        report(v, "syntax error: PREDICATE RULE unknown argument", name->buf);
        w->reported = true;
        return false;
      }
      c->argument_marks->buf[index] = '1';
      w->node->nb_context_specifiers = 1;
    }
    w->open = true;
    return true;
  }
  if (token[length - 1] == '{') {
    report(v,
           concept_rule ? "syntax error: CONCEPT_RULE invalid argument opening({)"
                        : "syntax error: PREDICATE RULE invalid argument opening({)",
           token);
    w->reported = true;
    return false;
  }
  if (is_span_close(token, length)) w->open = false;
  return true;
}

// The spans of a quoted argument: in a CONCEPT_RULE or REMOVE_ITEM only _c{
// (one per string, counted) and _ref{; in a predicate rule the declared
// arguments, each then marked used.
void check_argument(li_rule_validator* v, li_validation_node* n, const char* text) {
  argument_walk w = {n, false, false};
  for_each_token(v, text, visit_argument_token, &w);
  if (!w.reported && w.open)
    report(v,
           v->concept_rule_mode ? "syntax error: CONCEPT_RULE or incorrect argument specifiers({ or })"
                                : "syntax error: PREDICATE_RULE incorrect argument specifiers({ or })",
           nullptr);
}

void* accept_root(void* user, ptr_array* values) {
  validator_of(user)->root = node_at(values, 0);
  return nullptr;
}

// ---- the actions

void* and_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_AND); }
void* aligned_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_ALIGNED); }
void* sent_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_SENT); }
void* sentstart_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_SENTSTART); }
void* sentend_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_SENTEND); }
void* para_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_PARA); }
void* ord_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_ORD); }
void* after_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_AFTER); }
void* before_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_BEFORE); }
void* not_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_NOT); }
void* unless_rule_parse_tty(void* user, ptr_array* values) { return claim(user, values, LI_VNODE_UNLESS); }

// An OR holds at most one context wherever its alternatives put theirs.
void* or_rule_parse_tty(void* user, ptr_array* values) {
  li_validation_node* n = (li_validation_node*)claim(user, values, LI_VNODE_OR);
  if (n && n->nb_context_specifiers > 0) n->nb_context_specifiers = 1;
  return n;
}

void* dist_rule_parse_tty(void*, ptr_array* values) { return numbered(values, LI_VNODE_DIST, "DIST_"); }

void* orddist_rule_parse_tty(void*, ptr_array* values) { return numbered(values, LI_VNODE_ORDDIST, "ORDDIST_"); }

void* remove_item_parse_tty(void*, ptr_array* values) {
  li_validation_node* n = node_at(values, 2);
  if (n) n->kind = LI_VNODE_REMOVE_ITEM;
  return n;
}

void* op_rule_parse_tty(void*, ptr_array* values) { return node_at(values, 0); }

void* comma_arg_parse_tty(void*, ptr_array* values) { return node_at(values, 1); }

void* string_arg_parse_tty(void* user, ptr_array* values) {
  li_rule_validator* v = validator_of(user);
  li_validation_node* n = take_node(v->context);
  if (n) check_argument(v, n, token_at(values, 1));
  return n;
}

void* field_string_arg_parse_tty(void* user, ptr_array* values) {
  li_rule_validator* v = validator_of(user);
  li_validation_node* n = take_node(v->context);
  if (!n) return nullptr;
  // A bad field is reported; the argument is still checked.
  check_field_name(v, token_at(values, 1));
  check_argument(v, n, token_at(values, 2));
  return n;
}

// An argument in front of the rest of its list: a list no operator claimed
// yet takes the argument as its new first child (the same as moving its
// children under a new node); anything else becomes the second child of a
// new list.
void* combine_args_parse_tty(void* user, ptr_array* values) {
  li_rule_validator* v = validator_of(user);
  li_validation_node* first = node_at(values, 0);
  li_validation_node* rest = node_at(values, 1);
  if (rest && rest->kind == LI_VNODE_STRING && rest->nb_children > 0) {
    if (first) {
      add_first_child(rest, first);
      rest->nb_context_specifiers += first->nb_context_specifiers;
    }
    return rest;
  }
  li_validation_node* n = take_node(v->context);
  if (!n) return nullptr;
  if (rest) {
    add_first_child(n, rest);
    n->nb_context_specifiers += rest->nb_context_specifiers;
  }
  if (first) {
    add_first_child(n, first);
    n->nb_context_specifiers += first->nb_context_specifiers;
  }
  return n;
}

struct named_action {
  const char* name;
  qy_action_fn fn;
};

const named_action ACTIONS[] = {
    {"and_rule_parse_tty", and_rule_parse_tty},
    {"aligned_rule_parse_tty", aligned_rule_parse_tty},
    {"sent_rule_parse_tty", sent_rule_parse_tty},
    {"sentstart_rule_parse_tty", sentstart_rule_parse_tty},
    {"sentend_rule_parse_tty", sentend_rule_parse_tty},
    {"para_rule_parse_tty", para_rule_parse_tty},
    {"ord_rule_parse_tty", ord_rule_parse_tty},
    {"or_rule_parse_tty", or_rule_parse_tty},
    {"dist_rule_parse_tty", dist_rule_parse_tty},
    {"orddist_rule_parse_tty", orddist_rule_parse_tty},
    {"after_rule_parse_tty", after_rule_parse_tty},
    {"before_rule_parse_tty", before_rule_parse_tty},
    {"not_rule_parse_tty", not_rule_parse_tty},
    {"unless_rule_parse_tty", unless_rule_parse_tty},
    {"remove_item_parse_tty", remove_item_parse_tty},
    {"op_rule_parse_tty", op_rule_parse_tty},
    {"comma_arg_parse_tty", comma_arg_parse_tty},
    {"string_arg_parse_tty", string_arg_parse_tty},
    {"field_string_arg_parse_tty", field_string_arg_parse_tty},
    {"combine_args_parse_tty", combine_args_parse_tty},
};

}  // namespace

qy* build_validator_parser(qlex* lexer, qy_context* context) {
  // The operator grammar line for line, under the validator's action names.
  d_string* grammar = new_copy_d_string(LI_OPERATOR_GRAMMAR);
  if (!grammar) return nullptr;
  int32_t renamed = replace_all_d_string(grammar, "_tty}", "_parse_tty}");
  qy* parser = renamed > 0 ? build_from_str_qy(grammar->buf, lexer, context) : nullptr;
  free_d_string(grammar);
  if (!parser) return nullptr;
  if (!parser->tables) {
    free_qy(parser, 0);
    return nullptr;
  }
  set_accept_callback_qy_lri(parser->tables, accept_root);
  for (const named_action& a : ACTIONS) map_callback_to_name_qy_lri(parser->tables, a.name, a.fn);
  return parser;
}

// ---- the node pool

li_validation_node* take_node(li_validation_context* c) {
  li_validation_node* n = nullptr;
  if (c->nb_free > 0) {
    n = (li_validation_node*)get_ptr_array(c->free_nodes, c->nb_free - 1);
    if (!set_ptr_array(c->used_nodes, c->nb_used, n)) return nullptr;
    c->nb_free--;
  } else {
    n = (li_validation_node*)alloc_zeroed_mem(sizeof(li_validation_node));
    if (!n) return nullptr;
    n->children = new_ptr_array(CHILDREN_ROOM);
    if (!n->children || !set_ptr_array(c->used_nodes, c->nb_used, n)) {
      free_node(n);
      return nullptr;
    }
  }
  c->nb_used++;
  n->kind = LI_VNODE_STRING;
  n->under_and = 0;
  n->parent = nullptr;
  n->nb_children = 0;
  n->n = NONE;
  n->nb_context_specifiers = 0;
  return n;
}

void recycle_nodes(li_validation_context* c) {
  while (c->nb_used > 0) {
    li_validation_node* n = (li_validation_node*)get_ptr_array(c->used_nodes, c->nb_used - 1);
    // The free list only grows to the number of nodes ever made; when it
    // cannot, the node is dropped rather than lost track of.
    if (!set_ptr_array(c->free_nodes, c->nb_free, n)) {
      free_node(n);
    } else {
      n->kind = LI_VNODE_FREE;
      c->nb_free++;
    }
    c->nb_used--;
  }
}

void free_node(li_validation_node* n) {
  if (!n) return;
  free_array(n->children);
  free_mem(n);
}

// ---- checks over a parsed expression

namespace {

bool push(li_rule_validator* v, uint32_t* height, li_validation_node* n) {
  if (!n || !set_ptr_array(v->walk, *height, n)) return false;
  (*height)++;
  return true;
}

// Pushes n's children so that they pop in text order.
void push_children(li_rule_validator* v, uint32_t* height, li_validation_node* n) {
  for (uint32_t i = 0; i < n->nb_children; i++) push(v, height, (li_validation_node*)get_ptr_array(n->children, i));
}

li_validation_node* pop(li_rule_validator* v, uint32_t* height) {
  return (li_validation_node*)get_ptr_array(v->walk, --(*height));
}

bool is_plain_string(const li_validation_node* n) {
  return n && n->kind == LI_VNODE_STRING && n->nb_children == 0;
}

// The operator name of the "more than one _c{" message, or null for the
// kinds that may hold several contexts.
const char* multiple_context_message(int32_t kind) {
  switch (kind) {
    case LI_VNODE_AND:
      return "syntax error: invalid specification of more than one _c{ for AND rule";
    case LI_VNODE_DIST:
      return "syntax error: invalid specification of more than one _c{ for DIST rule";
    case LI_VNODE_SENT:
      return "syntax error: invalid specification of more than one _c{ for SENT rule";
    case LI_VNODE_ORDDIST:
      return "syntax error: invalid specification of more than one _c{ for ORDDIST rule";
    case LI_VNODE_REMOVE_ITEM:
      return "syntax error: invalid specification of more than one _c{ for REMOVE_ITEM rule";
    case LI_VNODE_ALIGNED:
      return "syntax error: invalid specification of more than one _c{ for ALIGNED rule";
    case LI_VNODE_PARA:
      return "syntax error: invalid specification of more than one _c{ for PARA rule";
    case LI_VNODE_AFTER:
      return "syntax error: invalid specification of more than one _c{ for AFTER rule";
    case LI_VNODE_BEFORE:
      return "syntax error: invalid specification of more than one _c{ for BEFORE rule";
    case LI_VNODE_UNLESS:
      return "syntax error: invalid specification of more than one _c{ for UNLESS rule";
    default:
      return nullptr;
  }
}

// Every node whose kind allows one context but holds more is reported.
void check_context_counts(li_rule_validator* v, li_validation_node* root) {
  uint32_t height = 0;
  push(v, &height, root);
  while (height > 0) {
    li_validation_node* n = pop(v, &height);
    const char* message = multiple_context_message(n->kind);
    if (message && n->nb_context_specifiers > 1) report(v, message, nullptr);
    push_children(v, &height, n);
  }
}

// The message of an operator node that breaks its own rule, or null.
const char* operator_fault(const li_validation_node* n) {
  switch (n->kind) {
    case LI_VNODE_DIST:
    case LI_VNODE_ORDDIST:
      if (n->nb_children < 2) return "syntax error: DIST or ORDDIST operator needs at least two arguments";
      return nullptr;
    case LI_VNODE_REMOVE_ITEM:
    case LI_VNODE_ALIGNED:
      if (n->nb_children > 2) return "syntax error: ALIGNED operator takes only two arguments";
      if (n->nb_children < 2) return "syntax error: ALIGNED operator needs two arguments";
      return nullptr;
    case LI_VNODE_AFTER:
    case LI_VNODE_BEFORE:
      if (n->nb_children != 2) return "syntax error: AFTER/BEFORE operator accepts exactly two arguments";
      return nullptr;
    case LI_VNODE_NOT:
      if (n->nb_children >= 2) return "syntax error: NOT operator accepts exactly one argument";
      if (n->nb_context_specifiers == 1)
        return "syntax error: NOT operator: invalid specification of { } markers for NOT argument";
      if (!n->under_and) return "syntax error: NOT operator must be enclosed by AND operator";
      return nullptr;
    case LI_VNODE_UNLESS: {
      if (n->nb_children != 2) return "syntax error: UNLESS operator accepts exactly two arguments";
      if (child(n, 0)->nb_context_specifiers == 1)
        return "syntax error: invalid _c{ or _arg{ in the first argument of UNLESS operator";
      switch (child(n, 1)->kind) {
        case LI_VNODE_AND:
        case LI_VNODE_DIST:
        case LI_VNODE_ORD:
        case LI_VNODE_SENT:
        case LI_VNODE_ORDDIST:
          return nullptr;
        case LI_VNODE_STRING:
        case LI_VNODE_REMOVE_ITEM:
        case LI_VNODE_NOT:
          return "syntax error: UNLESS operator's 2nd argument needs to be a Boolean rule with an operator AND, "
                 "SENT, DIST, ORD, or ORDDIST";
        default:
          return "syntax error: UNLESS operator's 2nd argument  must be AND, SENT, DIST, ORD, ORDDIST";
      }
    }
    default:
      return nullptr;
  }
}

// Depth first in text order; the first fault is reported and ends the walk.
// Whether an AND stands above a node is handed down from parent to child, so
// that no node looks up its ancestors.
void check_operators(li_rule_validator* v, li_validation_node* root) {
  uint32_t height = 0;
  root->under_and = 0;
  push(v, &height, root);
  while (height > 0) {
    li_validation_node* n = pop(v, &height);
    const char* fault = operator_fault(n);
    if (fault) {
      report(v, fault, nullptr);
      return;
    }
    int32_t under_and = n->under_and || n->kind == LI_VNODE_AND;
    for (uint32_t i = 0; i < n->nb_children; i++)
      ((li_validation_node*)get_ptr_array(n->children, i))->under_and = under_and;
    push_children(v, &height, n);
  }
}

// The remove-item rules of the root; true when the root is settled as valid.
bool remove_item_root_valid(li_rule_validator* v, li_validation_node* root) {
  if (v->nb_context_specifiers > 1)
    report(v, "syntax error: REMOVE_ITEM allows only one _c{ and }) specifier\" ", nullptr);
  if (root->kind != LI_VNODE_REMOVE_ITEM && root->kind != LI_VNODE_ALIGNED) {
    report(v, "syntax error: REMOVE_ITEM allows only ALIGNED operator", nullptr);
    return false;
  }
  if (root->nb_children > 2) report(v, "syntax error: ALIGNED operator takes only two arguments", nullptr);
  else if (root->nb_children < 2) report(v, "syntax error: ALIGNED operator needs two arguments", nullptr);
  bool strings = true;
  for (uint32_t i = 0; i < root->nb_children; i++) strings = strings && is_plain_string(child(root, i));
  if (!strings) report(v, "syntax error: REMOVE_ITEM rule does not allow nesting of other operator with ALIGNED", nullptr);
  return strings && root->nb_children == 2;
}

}  // namespace

void check_operator_rule(li_rule_validator* v, const char* body) {
  li_validation_context* c = v->context;
  v->root = nullptr;
  if (!v->parser || !parse_str_qy(v, body, v->parser, v->run)) {
    const char* error = v->run && v->run->error_text && v->run->error_text->buf ? v->run->error_text->buf : "";
    const char* at = strstr(error, "Current string:\n");
    const char* text = at ? at + strlen("Current string:\n") : "";
    const char* message = v->remove_item_mode     ? "syntax error: parsing REMOVE_ITEM definition invalid syntax "
                          : v->concept_rule_mode ? "syntax error: parsing CONCEPT_RULE definition invalid syntax "
                                                 : "syntax error: parsing PREDICATE_RULE invalid syntax ";
    report(v, message, text);
    return;
  }
  li_validation_node* root = v->root;
  if (!root) return;  // no memory for the tree
  if (v->concept_rule_mode) {
    if (v->nb_context_specifiers == 0) {
      report(v,
             v->remove_item_mode
                 ? "syntax error: REMOVE_ITEM rule missing context specifiers(_c{ and }) \" "
                 : "syntax error: CONCEPT_RULE parsing concept rule missing context specifiers(_c{ and }) \" ",
             nullptr);
    } else if (v->remove_item_mode) {
      if (remove_item_root_valid(v, root)) return;
    } else {
      check_context_counts(v, root);
    }
  }
  bool unreferenced = false;
  for (uint32_t i = 0; i < c->nb_arguments && i < c->argument_marks->len; i++) {
    if (c->argument_marks->buf[i] != '0') continue;
    if (get_key_hash_string(c->scratch, i, c->arguments) != 1) continue;
    report(v, "syntax error: Unreferenced argument ", c->scratch->buf);
    unreferenced = true;
  }
  if (unreferenced) return;
  check_operators(v, root);
}

}  // namespace li_validator_detail
