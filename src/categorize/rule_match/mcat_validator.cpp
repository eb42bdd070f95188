// The rule validator: its construction, work contexts, one validation and the
// four checks over the tree the grammar's actions built.
#include "categorize/rule_match/mcat_validator.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/xml/nxml_xpath.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_validator_internal.h"

using namespace mcat_validator_detail;

namespace {

typedef mcat_rule_validator_node node;

constexpr uint32_t MESSAGE_CAPACITY = 100;
constexpr uint32_t MATCH_LIST_SIZE = 10;
constexpr uint32_t LIST_CAPACITY = 32;
constexpr uint32_t TEXT_CAPACITY = 256;
constexpr uint32_t FIELD_TABLE_SIZE = 32;

const char* const NOT_MESSAGE = "A NOT operator must occur underneath an AND operator to be valid.";
const char* const XPATH_MESSAGE = "Syntax error: XPath ";
const char* const XPATH_START_MESSAGE = "Syntax error: XPath expression must start with /.";
const char* const XML_NAME_MESSAGE = "Syntax error: invalid XML field name ";

// ---- construction

qy* build_parser(qy_context* ctx) {
  qlex* lexer = build_from_str_qlex(MCAT_VALIDATOR_LEXER_TABLE, ctx);
  if (!lexer) return nullptr;
  qy* parser = build_from_str_qy(MCAT_VALIDATOR_GRAMMAR, lexer, ctx);
  if (!parser || !parser->tables) {
    // Without a parser nobody took a reference on the lexer.
    if (parser) free_qy(parser, 0);
    else if (lexer->refcount == 0) free_qlex(lexer, 0);
    return nullptr;
  }
  set_accept_callback_qy_lri(parser->tables, accept_root);
  for (const named_action* a = ACTIONS; a->name; a++) map_callback_to_name_qy_lri(parser->tables, a->name, a->fn);
  return parser;
}

mcat_rule_validator* new_validator(uint32_t arity, uint32_t single_field) {
  mcat_rule_validator* v = (mcat_rule_validator*)alloc_zeroed_mem(sizeof(mcat_rule_validator));
  if (!v) return nullptr;
  qy_context* ctx = new_qy_context();
  if (ctx) {
    v->parser = build_parser(ctx);
    // No anchors: the search tells whether the whole name matches.
    v->xml_name = compile_str_qreg(MCAT_VALIDATOR_XML_NAME_PATTERN, 0, nullptr, ctx);
    free_qy_context(ctx, 0);
  }
  v->xpath = new_xpath_syntax();
  v->matches = new_int_array(MATCH_LIST_SIZE);
  v->message = new_d_string(MESSAGE_CAPACITY);
  if (!v->parser || !v->xml_name || !v->xpath || !v->matches || !v->message) {
    free_mcat_rule_validator(v);
    return nullptr;
  }
  v->check_arity = arity;
  v->check_not = 1;
  v->check_single_field = single_field;
  v->check_xml_fields = 1;
  return v;
}

// ---- walking the tree
//
// Every walk keeps its pending nodes on a ptr_array used as a stack, so the
// depth of the tree costs heap, not the caller's stack.

struct walk_stack {
  ptr_array* items;
  uint32_t height;
  bool failed;  // no memory to push
};

void push(walk_stack* s, node* n) {
  if (set_ptr_array(s->items, s->height, n)) s->height++;
  else s->failed = true;
}

node* pop(walk_stack* s) { return (node*)get_ptr_array(s->items, --s->height); }

node* operand(node* n, uint32_t i) { return (node*)get_ptr_array(n->operands, i); }

// Pushes n's operands so that they pop in text order.
void push_operands(walk_stack* s, node* n) {
  for (uint32_t i = n->count; i-- > 0;) push(s, operand(n, i));
}

bool is_term(node* n) { return n && n->type == MCAT_VNODE_TERM; }

// The node's own rule of the structure check.
bool own_structure_holds(node* n) {
  switch (n->type) {
    case MCAT_VNODE_TERM:
      return true;
    case MCAT_VNODE_AND:
      return n->count >= 2 || (n->count == 1 && !n->parent);
    case MCAT_VNODE_OR:
    case MCAT_VNODE_MINOC:
    case MCAT_VNODE_MAXOC:
    case MCAT_VNODE_START:
    case MCAT_VNODE_END:
    case MCAT_VNODE_MAXSENT:
    case MCAT_VNODE_MAXPAR:
    case MCAT_VNODE_PARPOS:
      return n->count >= 1;
    case MCAT_VNODE_NOT:
      return n->count == 1;
    case MCAT_VNODE_MIN:
      return n->count >= (uint32_t)n->number;
    case MCAT_VNODE_DIST:
    case MCAT_VNODE_SENT:
    case MCAT_VNODE_PAR:
      return n->count > 1 || (n->count == 1 && !is_term(operand(n, 0)));
    case MCAT_VNODE_ORD:
    case MCAT_VNODE_ORDDIST:
      return n->count >= 2;
    case MCAT_VNODE_NOTIN:
    case MCAT_VNODE_NOTINSENT:
    case MCAT_VNODE_NOTINPAR:
    case MCAT_VNODE_NOTINDIST:
      return n->count == 2;
    default:  // unknown
      return false;
  }
}

// Operand counts: every node of the tree satisfies its own rule.
bool structure_holds(walk_stack* s, node* root) {
  s->height = 0;
  push(s, root);
  while (s->height && !s->failed) {
    node* n = pop(s);
    if (!n || !own_structure_holds(n)) return false;
    push_operands(s, n);
  }
  return !s->failed;
}

// NOT placement: every NOT lies directly under an AND. Unknown nodes and terms
// pass without their operands being looked at.
bool not_placement_holds(walk_stack* s, node* root) {
  s->height = 0;
  push(s, root);
  while (s->height && !s->failed) {
    node* n = pop(s);
    if (!n || n->type == MCAT_VNODE_UNKNOWN || n->type == MCAT_VNODE_TERM) continue;
    if (n->type == MCAT_VNODE_NOT && (!n->parent || n->parent->type != MCAT_VNODE_AND)) return false;
    push_operands(s, n);
  }
  return !s->failed;
}

// Types whose terms must all lie in one field.
bool needs_one_field(uint32_t type) {
  return type == MCAT_VNODE_DIST || (type >= MCAT_VNODE_ORD && type <= MCAT_VNODE_NOTINDIST);
}

// The field every term below top shares: false when some node below is
// unknown or has no operands, or when two terms lie in different fields.
bool has_one_field(walk_stack* s, node* top) {
  uint32_t base = s->height;
  bool seen = false, one = true;
  uint32_t field = 0;
  push(s, top);
  while (s->height > base && !s->failed) {
    node* n = pop(s);
    if (!n || n->type == MCAT_VNODE_UNKNOWN) {
      one = false;
      break;
    }
    if (n->type == MCAT_VNODE_TERM) {
      if (seen && n->field_id != field) {
        one = false;
        break;
      }
      seen = true;
      field = n->field_id;
      continue;
    }
    if (n->count == 0) {
      one = false;
      break;
    }
    push_operands(s, n);
  }
  s->height = base;
  return one && !s->failed;
}

// One field per proximity operator. The logical operators pass when their
// operands do; unknown nodes fail.
bool single_field_holds(walk_stack* s, node* root) {
  s->height = 0;
  push(s, root);
  while (s->height && !s->failed) {
    node* n = pop(s);
    if (!n || n->type == MCAT_VNODE_UNKNOWN) return false;
    if (n->type == MCAT_VNODE_TERM) continue;
    if (needs_one_field(n->type)) {
      if (!has_one_field(s, n)) return false;
      continue;
    }
    push_operands(s, n);
  }
  return !s->failed;
}

// Whether the name pattern matches all of name. The first of the longest
// matches at each start covers the whole name exactly when the match from the
// first byte does, so the walk from the first byte decides: searching from
// every start would cost time in the square of the name's length.
bool whole_name_matches(mcat_rule_validator* v, const char* name, uint64_t length) {
  if (length >= UINT32_MAX) return false;
  clear_int_array(v->matches);
  uint32_t found = find_prefixes_fso(v->matches, nullptr, v->xml_name, name, (uint32_t)length);
  return found && (uint64_t)get_int_array(v->matches, found - 1) == length;
}

// One field name of a term; false with the message set when it is not a
// valid XPath (it begins with "/") or XML element name.
bool field_name_valid(mcat_rule_validator* v, const d_string* field) {
  const char* name = field->buf;
  if (name[0] == '/') {
    clear_errors_xpath_syntax(v->xpath);
    if (check_syntax_xpath(name, v->xpath)) return true;
    set_d_string(v->message, XPATH_MESSAGE);
    const char* why = get_errors_xpath_syntax(v->xpath);
    if (why) append_d_string(v->message, why);
    return false;
  }
  if (strchr(name, '/')) {
    set_d_string(v->message, XPATH_START_MESSAGE);
    return false;
  }
  if (!name[0]) return true;
  if (whole_name_matches(v, name, field->len)) return true;
  set_d_string(v->message, XML_NAME_MESSAGE);
  append_d_string(v->message, name);
  return false;
}

// XML field names, depth first in text order; the first bad name sets the message.
bool xml_fields_hold(mcat_rule_validator* v, walk_stack* s, node* root) {
  s->height = 0;
  push(s, root);
  while (s->height && !s->failed) {
    node* n = pop(s);
    if (!n) return false;
    if (n->type == MCAT_VNODE_TERM && !field_name_valid(v, n->field_name)) return false;
    push_operands(s, n);
  }
  return !s->failed;
}

// The root's value is a node of this validation, or the token the empty
// disjunction passes up.
bool is_node(mcat_rule_validator_context* c, void* value) {
  for (uint32_t i = c->used_count; i-- > 0;)
    if (get_ptr_array(c->used_list, i) == value) return true;
  return false;
}

// The working copy: bytes above 127 and escaped quotes (with their backslash)
// become "X", so that the lexer reads them as ordinary letters.
bool copy_text(mcat_rule_validator_context* c, const char* expression) {
  uint64_t n = strlen(expression);
  set_n_d_string(c->text, expression, n);
  if (c->text->len != n) return false;
  char* t = c->text->buf;
  for (uint64_t i = 0; i < n; i++) {
    if ((unsigned char)t[i] & 0x80) {
      t[i] = 'X';
    } else if (t[i] == '"' && i > 0 && t[i - 1] == '\\') {
      t[i - 1] = 'X';
      t[i] = 'X';
    }
  }
  return true;
}

// The checks over a parsed tree, in their order; 1 when all that are on pass.
uint32_t judge(mcat_rule_validator* v, mcat_rule_validator_context* c, void* root_value) {
  // The empty disjunction builds no node: it stands as an unknown node without operands.
  node empty = {};
  node* root = is_node(c, root_value) ? (node*)root_value : &empty;
  walk_stack s = {new_ptr_array(LIST_CAPACITY), 0, false};
  if (!s.items) return 0;
  uint32_t valid = 0;
  if (v->check_arity && !structure_holds(&s, root)) goto done;
  if (v->check_not && !not_placement_holds(&s, root)) {
    if (!s.failed) set_d_string(v->message, NOT_MESSAGE);
    goto done;
  }
  if (v->check_single_field && !single_field_holds(&s, root)) goto done;
  if (v->check_xml_fields && !xml_fields_hold(v, &s, root)) goto done;
  valid = 1;
done:
  free_array(s.items);
  return valid;
}

}  // namespace

// ---- validators

mcat_rule_validator* new_mcat_rule_validator(void) { return new_validator(1, 1); }

mcat_rule_validator* new_lenient_mcat_rule_validator(void) { return new_validator(0, 0); }

void free_mcat_rule_validator(mcat_rule_validator* v) {
  if (!v) return;
  free_qy(v->parser, 0);
  free_xpath_syntax(v->xpath, 0);
  release_or_destroy_fso(v->xml_name);
  free_array(v->matches);
  free_d_string(v->message);
  free_mem(v);
}

// ---- work contexts

mcat_rule_validator_context* new_mcat_rule_validator_context(void) {
  mcat_rule_validator_context* c =
      (mcat_rule_validator_context*)alloc_zeroed_mem(sizeof(mcat_rule_validator_context));
  if (!c) return nullptr;
  c->run = new_qlex_run_context();
  c->free_list = new_ptr_array(LIST_CAPACITY);
  c->used_list = new_ptr_array(LIST_CAPACITY);
  c->text = new_d_string(TEXT_CAPACITY);
  c->fields = new_hash_string(FIELD_TABLE_SIZE, 0);
  if (!c->run || !c->free_list || !c->used_list || !c->text || !c->fields) {
    free_mcat_rule_validator_context(c);
    return nullptr;
  }
  return c;
}

void free_mcat_rule_validator_context(mcat_rule_validator_context* c) {
  if (!c) return;
  if (c->fields) free_hash_string(c->fields);
  free_d_string(c->text);
  // Between validations the used list is empty; give back anything left all the same.
  if (c->used_list && c->free_list) recycle_nodes(c);
  free_array(c->used_list);
  for (uint32_t i = 0; c->free_list && i < c->free_count; i++) free_node((node*)get_ptr_array(c->free_list, i));
  free_array(c->free_list);
  free_qlex_run_context(c->run, 0);
  free_mem(c);
}

// ---- validating

uint32_t check_rule_mcat_rule_validator(mcat_rule_validator* v, mcat_rule_validator_context* c,
                                        const char* expression) {
  if (!v) return 0;
  reset_d_string(v->message);
  if (!c || !expression || !copy_text(c, expression)) return 0;
  clear_hash_string(c->fields);
  c->field_counter = 0;
  parse_record record = {c, nullptr, 0, 0};
  uint32_t valid = 0;
  if (parse_str_qy(&record, c->text->buf, v->parser, c->run) && !record.failed)
    valid = judge(v, c, record.root);
  recycle_nodes(c);
  return valid;
}
