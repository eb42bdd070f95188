// The grammar of the regular-expression language, built by code, and its
// actions, which build the expression tree in the parse context.
//
// Nodes are appended to their parents' child lists as the parse reduces; a
// concatenation takes over the children of a concatenation below it, which
// is then left out of the tree. The acceptance callback hangs the top node
// under the root.
#include <stdio.h>
#include <string.h>

#include "containers/attr_tree/attr_tree.h"
#include "parsekit/repository/coded_parser.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// Token classes the actions tell tokens apart by.
enum : uint32_t { CLASS_TEXT = 1, CLASS_SPECIAL = 12, CLASS_HEX = 21, CLASS_OCTAL_0 = 22, CLASS_OCTAL_1 = 23 };

qreg_parse_context* context_of(void* user) { return (qreg_parse_context*)user; }

// A value is a node of the expression tree or a token record. Which one is
// told by the tree itself, so that tables read from a stream whose rules put
// a token where a node belongs (or the reverse) cannot mislead an action.
bool is_node(qreg_parse_context* pc, void* v) {
  attr_node* n = (attr_node*)v;
  return pc && n && n->id < pc->tree->node_count && get_node_attr_tree(n->id, pc->tree) == n;
}
qlex_token* token_at(qreg_parse_context* pc, ptr_array* values, uint32_t i) {
  void* v = get_ptr_array(values, i);
  return pc && v && !is_node(pc, v) ? (qlex_token*)v : nullptr;
}
attr_node* node_at(qreg_parse_context* pc, ptr_array* values, uint32_t i) {
  void* v = get_ptr_array(values, i);
  return is_node(pc, v) ? (attr_node*)v : nullptr;
}

attr_node* new_op(qreg_parse_context* pc, uint32_t kind) {
  attr_node* n = new_node_attr_tree(pc->tree);
  if (n) set_kind_node_attr_tree(n, kind);
  return n;
}

attr_node* new_leaf(qreg_parse_context* pc, uint32_t kind, const char* string, const char* type) {
  attr_node* n = new_op(pc, kind);
  if (!n) return nullptr;
  set_attribute_attr_tree(n, "STRING", string);
  set_attribute_attr_tree(n, "TYPE", type);
  return n;
}

// Appends child to parent, or its children when it is a concatenation
// (flatten set).
void adopt(attr_node* parent, attr_node* child, bool flatten) {
  if (!child) return;
  if (flatten && get_kind_node_attr_tree(child) == QREG_CAT) {
    for (uint32_t i = 0; i < child->child_count; i++)
      append_child_node_attr_tree(parent, (attr_node*)get_ptr_array(child->children, i));
    return;
  }
  append_child_node_attr_tree(parent, child);
}

// The value of digits read in base from the first digit on, as far as they
// are digits of that base.
uint32_t digits_value(const char* digits, uint32_t base) {
  uint32_t v = 0;
  for (const char* p = digits; *p; p++) {
    uint32_t d;
    if (*p >= '0' && *p <= '9') d = (uint32_t)(*p - '0');
    else if (*p >= 'a' && *p <= 'f') d = (uint32_t)(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') d = (uint32_t)(*p - 'A' + 10);
    else break;
    if (d >= base) break;
    v = v * base + d;
  }
  return v;
}

// A repetition count as decimal text; counts past 2^32 - 1 are held there
// (the automaton builder refuses them anyway).
void set_count(attr_node* n, const char* name, const char* digits) {
  uint64_t v = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (uint64_t)(*p - '0');
    if (v > UINT32_MAX) v = UINT32_MAX;
  }
  char text[16];
  snprintf(text, sizeof text, "%u", (uint32_t)v);
  set_attribute_attr_tree(n, name, text);
}

// A text node of one byte (none for 0).
attr_node* byte_leaf(qreg_parse_context* pc, uint32_t byte) {
  const char text[2] = {(char)(byte & 255), 0};
  return new_leaf(pc, QREG_TEXT, text, "text");
}

void* create_single(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  qlex_token* t = token_at(pc, values, 0);
  if (!pc || !t) return nullptr;
  switch (t->token_class) {
    case CLASS_SPECIAL:
      return new_leaf(pc, QREG_SPECIAL, t->output->len ? t->output->buf : t->text->buf, "text");
    case CLASS_HEX:
      return byte_leaf(pc, digits_value(t->text->buf, 16));
    case CLASS_OCTAL_0:
    case CLASS_OCTAL_1: {
      char digits[8] = {t->token_class == CLASS_OCTAL_0 ? '0' : '1', 0};
      strncat(digits, t->text->buf, 4);
      return byte_leaf(pc, digits_value(digits, 8));
    }
    default:
      return new_leaf(pc, QREG_TEXT, t->text->buf, "text");
  }
}

void* create_set(void* user, ptr_array* values, uint32_t kind, const char* type) {
  qreg_parse_context* pc = context_of(user);
  qlex_token* t = token_at(pc, values, 1);
  if (!pc || !t) return nullptr;
  return new_leaf(pc, kind, t->text->buf, type);
}
void* create_regset(void* user, ptr_array* values) { return create_set(user, values, QREG_SET, "regset"); }
void* create_notregset(void* user, ptr_array* values) {
  return create_set(user, values, QREG_NOT_SET, "notregset");
}

// The operator over the atom before it: *, + or ?.
void* join_1(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  attr_node* atom = node_at(pc, values, 0);
  qlex_token* op = token_at(pc, values, 1);
  if (!pc || !atom || !op) return nullptr;
  attr_node* n = new_op(pc, op->token_class);
  if (n) append_child_node_attr_tree(n, atom);
  return n;
}

// {min,max}, {min,} and {n}: max_at is the position of the max token, 0 for
// none (infinity), or the min token's position for {n}.
void* join_count(void* user, ptr_array* values, uint32_t max_at) {
  qreg_parse_context* pc = context_of(user);
  attr_node* atom = node_at(pc, values, 0);
  qlex_token* min = token_at(pc, values, 2);
  if (!pc || !atom || !min) return nullptr;
  attr_node* n = new_op(pc, QREG_COUNT);
  if (!n) return nullptr;
  append_child_node_attr_tree(n, atom);
  set_count(n, "min", min->text->buf);
  qlex_token* max = max_at ? token_at(pc, values, max_at) : nullptr;
  if (max) set_count(n, "max", max->text->buf);
  else set_attribute_attr_tree(n, "max", "infinity");
  return n;
}
void* join_num(void* user, ptr_array* values) { return join_count(user, values, 4); }
void* join_num_min(void* user, ptr_array* values) { return join_count(user, values, 0); }
void* join_num_exact(void* user, ptr_array* values) { return join_count(user, values, 2); }

void* create_cat(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  if (!pc) return nullptr;
  attr_node* n = new_op(pc, QREG_CAT);
  if (!n) return nullptr;
  adopt(n, node_at(pc, values, 0), true);
  adopt(n, node_at(pc, values, 1), true);
  return n;
}

void* make_or(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  if (!pc) return nullptr;
  attr_node* n = new_op(pc, QREG_OR);
  if (!n) return nullptr;
  adopt(n, node_at(pc, values, 0), false);
  adopt(n, node_at(pc, values, 2), false);
  return n;
}

// A capturing group: its expression between the bytes 17 and 18.
void* create_backref_cat(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  if (!pc) return nullptr;
  attr_node* n = new_op(pc, QREG_CAT);
  if (!n) return nullptr;
  adopt(n, byte_leaf(pc, QREG_GROUP_OPEN), false);
  adopt(n, node_at(pc, values, 1), true);
  adopt(n, byte_leaf(pc, QREG_GROUP_CLOSE), false);
  return n;
}

void* identity_on_arg_1(void* user, ptr_array* values) { return user ? get_ptr_array(values, 1) : nullptr; }

void* add_filename(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  qlex_token* name = token_at(pc, values, 1);
  if (!pc || !name) return nullptr;
  attr_node* n = new_op(pc, QREG_FILE);
  if (n) set_attribute_attr_tree(n, "STRING", name->text->buf);
  return n;
}

void* add_start_anchor(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  if (!pc) return nullptr;
  pc->start_anchor = 1;
  return get_ptr_array(values, 1);
}
void* add_end_anchor(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  if (!pc) return nullptr;
  pc->end_anchor = 1;
  return get_ptr_array(values, 0);
}
void* add_both_anchors(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  if (!pc) return nullptr;
  pc->start_anchor = pc->end_anchor = 1;
  return get_ptr_array(values, 1);
}

void* accept_tree(void* user, ptr_array* values) {
  qreg_parse_context* pc = context_of(user);
  attr_node* top = node_at(pc, values, 0);
  if (pc && top) append_child_node_attr_tree(get_root_attr_tree(pc->tree), top);
  return nullptr;
}

constexpr named_action ACTIONS[] = {
    {"add_start_anchor_o", add_start_anchor},
    {"add_both_anchors_o", add_both_anchors},
    {"add_end_anchor_o", add_end_anchor},
    {"join_1_qreg_tree_o", join_1},
    {"join_num_qreg_tree_o", join_num},
    {"join_num_min_qreg_tree_o", join_num_min},
    {"join_num_exact_qreg_tree_o", join_num_exact},
    {"create_single_qreg_tree_o", create_single},
    {"create_regset_qreg_tree_o", create_regset},
    {"create_notregset_qreg_tree_o", create_notregset},
    {"identity_on_arg_1_qreg_tree_o", identity_on_arg_1},
    {"add_filename_qreg_tree_o", add_filename},
    {"create_cat_qreg_tree_o", create_cat},
    {"make_or_qreg_tree_o", make_or},
    {"create_backref_cat_qreg_tree_o", create_backref_cat},
};

// Rule 0 is "__ROOT ::= quen_regex"; these are rules 1 to 42.
constexpr coded_rule RULES[] = {
    {"quen_regex", "regex", nullptr},
    {"quen_regex", "START_ANCHOR regex", "add_start_anchor_o"},
    {"quen_regex", "START_ANCHOR regex END_ANCHOR", "add_both_anchors_o"},
    {"quen_regex", "regex END_ANCHOR", "add_end_anchor_o"},
    {"regex", "star_or_plus", nullptr},
    {"regex", "label_or_par", nullptr},
    {"regex", "cat_regex", nullptr},
    {"regex", "or_regex", nullptr},
    {"star_or_plus", "star", nullptr},
    {"star_or_plus", "plus", nullptr},
    {"star_or_plus", "qmark", nullptr},
    {"star_or_plus", "number", nullptr},
    {"star", "label_or_par STAR", "join_1_qreg_tree_o"},
    {"plus", "label_or_par PLUS", "join_1_qreg_tree_o"},
    {"qmark", "label_or_par QMARK", "join_1_qreg_tree_o"},
    {"number", "label_or_par OB MIN_NUM COMMA MAX_NUM CB", "join_num_qreg_tree_o"},
    {"number", "label_or_par OB MIN_NUM COMMA CB", "join_num_min_qreg_tree_o"},
    {"number", "label_or_par OB MIN_NUM CB", "join_num_exact_qreg_tree_o"},
    {"label_or_par", "__text", "create_single_qreg_tree_o"},
    {"label_or_par", "regset", nullptr},
    {"label_or_par", "not_regset", nullptr},
    {"label_or_par", "par_ignore", nullptr},
    {"label_or_par", "SPECIAL_CHAR", "create_single_qreg_tree_o"},
    {"label_or_par", "HEX", "create_single_qreg_tree_o"},
    {"label_or_par", "OCTAL_0", "create_single_qreg_tree_o"},
    {"label_or_par", "OCTAL_1", "create_single_qreg_tree_o"},
    {"label_or_par", "filename", nullptr},
    {"regset", "OS __text CS", "create_regset_qreg_tree_o"},
    {"not_regset", "OSNOT __text CS", "create_notregset_qreg_tree_o"},
    {"par_ignore", "OPIGNORE regex CP", "identity_on_arg_1_qreg_tree_o"},
    {"filename", "FILENAME NAME CP", "add_filename_qreg_tree_o"},
    {"cat_regex", "cat_arg cat_arg", "create_cat_qreg_tree_o"},
    {"cat_regex", "cat_arg cat_regex", "create_cat_qreg_tree_o"},
    {"or_regex", "or_arg OR or_arg", "make_or_qreg_tree_o"},
    {"or_regex", "or_arg OR or_regex", "make_or_qreg_tree_o"},
    {"cat_arg", "label_or_par", nullptr},
    {"cat_arg", "star_or_plus", nullptr},
    {"or_arg", "label_or_par", nullptr},
    {"or_arg", "star_or_plus", nullptr},
    {"or_arg", "cat_regex", nullptr},
    {"backref_regex", "OP regex CP", "create_backref_cat_qreg_tree_o"},
    {"label_or_par", "backref_regex", nullptr},
};

constexpr coded_language LANGUAGE = {
    "quen_regex", RULES, sizeof RULES / sizeof RULES[0], ACTIONS, sizeof ACTIONS / sizeof ACTIONS[0], accept_tree};

qlex* build_lexer_for(qy_context*) { return build_lexer_qreg(); }

}  // namespace

qy* build_parser_qreg(void) {
  parse_repository* r = get_parse_repository();
  return build_language_parser_qy(&LANGUAGE, r ? &r->regex_lexer : nullptr, build_lexer_for, nullptr);
}

uint32_t bind_qreg(qy* parser) { return bind_coded_parser_qy(parser, &LANGUAGE); }
