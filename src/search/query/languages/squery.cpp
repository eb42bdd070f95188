// The simple-query term list, its parser and six actions, the writer and the
// conversions from picoquery trees and to bsearch trees.
#include "search/query/languages/squery.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

// A word may not begin with "-", "+", a backslash, a double quote or a blank
// unless as an escape pair; inside, "+" and "-" are free, a backslash only
// starts an escape pair.
const char* const SQUERY_LEXER_TABLE = R"LEX([0,/[ \n\r\t]+/,"__ignore",0]
[0,/(?:[^\-\\"+ \n\r\t]|(?:\\[\-\\"+{}*]))(?:[^\\" \n\r\t]|(?:\\[\-\\"+{}*]))*/,"_TERM",0]
[0,"+","PLUS",0]
[0,"-","MINUS",0]
[0,"\"","QUOTE",1]
[1,/(?:[^\\"]|(?:\\[\-\\"+{}*]))+/,"_QUOTED_TERM",1]
[1,"\"","QUOTE",0]
)LEX";

// The list rule is left-recursive, so terms are reduced from left to right and the list keeps the
// order of the text. It needs at least one term, and a quoted one needs text between its quotes,
// so neither an empty text nor "" parses. The names in braces must match the entries of ACTIONS.
const char* const SQUERY_GRAMMAR = R"GRAM(#ROOT ::= expr
expr ::= term
expr ::= expr term
term ::= _TERM {reduce_plain_term_callback_squery_parser}
term ::= QUOTE _QUOTED_TERM QUOTE {reduce_plain_quoted_term_callback_squery_parser}
term ::= PLUS _TERM {reduce_plus_term_callback_squery_parser}
term ::= PLUS QUOTE _QUOTED_TERM QUOTE {reduce_plus_quoted_term_callback_squery_parser}
term ::= MINUS _TERM {reduce_minus_term_callback_squery_parser}
term ::= MINUS QUOTE _QUOTED_TERM QUOTE {reduce_minus_quoted_term_callback_squery_parser}
)GRAM";

namespace {

constexpr uint32_t KIND_SIZE = 16;
constexpr uint32_t TEXT_OFFSETS = 16;
constexpr uint32_t TEXT_BYTES = 256;
constexpr uint32_t SCRATCH_CAPACITY = 64;

// The action context of parse_squery.
struct squery_parse_record {
  expr_parse_context* handle;
  squery_terms* list;
};

// Shared body of the six actions. It adds the token at position i of the reduced rule to the
// caller's list. The parse builds its result there and not in rule values, hence the null return.
void* add(void* user, ptr_array* values, int32_t kind, uint32_t i) {
  add_text_squery_terms(((squery_parse_record*)user)->list, kind, token_text_expr_parser(values, i));
  return nullptr;
}

// The last argument is the position of the text among the symbols of the rule, counted from 0. In
// -"b c" the sign is 0, the opening quote 1 and the text 2, so a change to a rule's symbols has to
// be followed here.
void* plain(void* u, ptr_array* v) { return add(u, v, SQUERY_PLAIN, 0); }
void* plain_quoted(void* u, ptr_array* v) { return add(u, v, SQUERY_PLAIN, 1); }
void* plus(void* u, ptr_array* v) { return add(u, v, SQUERY_REQUIRED, 1); }
void* plus_quoted(void* u, ptr_array* v) { return add(u, v, SQUERY_REQUIRED, 2); }
void* minus(void* u, ptr_array* v) { return add(u, v, SQUERY_EXCLUDED, 1); }
void* minus_quoted(void* u, ptr_array* v) { return add(u, v, SQUERY_EXCLUDED, 2); }

const named_action_qy ACTIONS[] = {
    {"reduce_plain_term_callback_squery_parser", plain},
    {"reduce_plain_quoted_term_callback_squery_parser", plain_quoted},
    {"reduce_plus_term_callback_squery_parser", plus},
    {"reduce_plus_quoted_term_callback_squery_parser", plus_quoted},
    {"reduce_minus_term_callback_squery_parser", minus},
    {"reduce_minus_quoted_term_callback_squery_parser", minus_quoted},
};

// Drops the backslash of each pair and keeps the character after it, so a\-b becomes a-b. A lone
// backslash at the end is dropped. from must not be the buffer of to, which is emptied first.
void unescape_into(d_string* to, const char* from) {
  reset_d_string(to);
  for (const char* p = from; *p; p++) {
    if (*p == '\\') {
      if (!p[1]) break;
      p++;
    }
    append_char_d_string(to, *p);
  }
}

void escape_into(d_string* to, const char* from) {
  reset_d_string(to);
  for (const char* p = from; *p; p++) {
    // The loop ends before the terminating zero, which strchr would otherwise report as found. A
    // text such as c++ becomes c\+\+.
    if (strchr("\"+-{}*^", *p)) append_char_d_string(to, '\\');
    append_char_d_string(to, *p);
  }
}

// Stores kind and both texts as term index; the count grows to index + 1 when
// the term is new and everything was stored.
void store(squery_terms* l, uint32_t index, int32_t kind, const char* text, const char* escaped) {
  if (!set_int_array(l->kinds, index, kind)) return;
  // The count moves only after this line. When a text cannot be stored, the item stays beyond the
  // count, where writer and conversion do not look, and the next add uses the same index again.
  if (!set_d_strings(l->texts, index, text) || !set_d_strings(l->escaped_texts, index, escaped)) return;
  if (index >= l->count) l->count = index + 1;
}

// ---- conversion to bsearch trees

struct builder {
  node_pool* pool;
  // Once set it stays set. The helpers can therefore carry on after a failure, and
  // squery_to_bsearch_tree checks once at the end before it hands out a tree.
  bool failed;
};

bsearch_node* node_of(builder* b, int32_t kind) {
  bsearch_node* n = take_bsearch_node(b->pool);
  if (!n) b->failed = true;
  else n->kind = kind;
  return n;
}

// Takes over c in every case: it ends up under parent or goes back to the pool. A null c is
// skipped without marking a failure, because constraint_of returns null for a plain item; where
// memory ran out, node_of has already set the flag.
void attach(builder* b, bsearch_node* parent, bsearch_node* c) {
  if (!c) return;
  uint32_t before = parent ? parent->child_count : 0;
  if (parent) add_child_bsearch_node(parent, c);
  // The child count is what tells whether the child was added: if it has not grown, the list could
  // not take it, and c must be released here or it would be lost.
  if (parent && parent->child_count > before) return;
  release_bsearch_tree(b->pool, c);
  b->failed = true;
}

bsearch_node* term_of(builder* b, squery_terms* l, uint32_t i) {
  bsearch_node* t = node_of(b, BSEARCH_TERM);
  if (t) set_raw_text_bsearch_node(t, get_text_squery_terms(l, i));
  return t;
}

// The term of a required item, a NOT over that of an excluded one, else null.
bsearch_node* constraint_of(builder* b, squery_terms* l, uint32_t i) {
  int32_t kind = get_kind_squery_terms(l, i);
  if (kind == SQUERY_REQUIRED) return term_of(b, l, i);
  if (kind != SQUERY_EXCLUDED) return nullptr;
  bsearch_node* n = node_of(b, BSEARCH_NOT);
  // If the term cannot be made, a NOT without a child is returned, but the failed flag is set by
  // then and the whole tree is dropped at the end.
  if (n) attach(b, n, term_of(b, l, i));
  return n;
}

// An AND of the constraints of every item, after first when given.
bsearch_node* constrained(builder* b, squery_terms* l, bsearch_node* first) {
  // When this node cannot be made, the attach below still receives first and gives it back to the
  // pool.
  bsearch_node* a = node_of(b, BSEARCH_AND);
  attach(b, a, first);
  // Makes new nodes for every constraint on each call. An alternative owns all its children, so
  // that the finished tree can be released as a whole without reaching a node twice.
  for (uint32_t j = 0; j < l->count && a; j++) attach(b, a, constraint_of(b, l, j));
  return a;
}

}  // namespace

expr_parser* new_squery_parser(void) {
  return build_expr_parser(SQUERY_LEXER_TABLE, SQUERY_GRAMMAR, ACTIONS, sizeof(ACTIONS) / sizeof(ACTIONS[0]), nullptr);
}

// Appends to list without emptying it, so a caller who reuses a list clears it first. Returns 0
// for a null argument, otherwise the result of the parse. The record handed to the actions lives
// on this stack frame and is valid only during the call.
uint32_t parse_squery(const char* text, squery_terms* list, expr_parser* parser, expr_parse_context* handle) {
  if (!text || !list || !parser || !handle) return 0;
  squery_parse_record r = {handle, list};
  return parse_str_qy(&r, text, parser->parser, handle->run);
}

squery_terms* new_squery_terms(void) {
  squery_terms* l = (squery_terms*)alloc_zeroed_mem(sizeof(squery_terms));
  if (!l) return nullptr;
  l->kinds = new_int_array(KIND_SIZE);
  l->texts = new_sized_d_strings(TEXT_OFFSETS, TEXT_BYTES);
  l->escaped_texts = new_sized_d_strings(TEXT_OFFSETS, TEXT_BYTES);
  l->scratch = new_d_string(SCRATCH_CAPACITY);
  // The record was allocated zeroed, so the members that could not be made are null and
  // free_squery_terms can take the half-built list.
  if (!l->kinds || !l->texts || !l->escaped_texts || !l->scratch) {
    free_squery_terms(l);
    return nullptr;
  }
  return l;
}

// Count, kinds and both text arrays go back to empty together, since one index must mean the same
// item in all of them. The arrays themselves stay with the list for the next fill.
void clear_squery_terms(squery_terms* list) {
  list->count = 0;
  clear_int_array(list->kinds);
  clear_d_strings(list->texts);
  clear_d_strings(list->escaped_texts);
  reset_d_string(list->scratch);
}

void free_squery_terms(squery_terms* list) {
  if (!list) return;
  free_d_string(list->scratch);
  // The list may be half built, so the owner is read only when the array exists.
  free_d_strings(list->texts, list->texts ? list->texts->owner : 0);
  free_d_strings(list->escaped_texts, list->escaped_texts ? list->escaped_texts->owner : 0);
  free_array(list->kinds);
  free_mem(list);
}

uint32_t get_count_squery_terms(squery_terms* list) { return list->count; }
int32_t get_kind_squery_terms(squery_terms* list, uint32_t index) { return get_int_array(list->kinds, index); }
// Leaves the count alone: a kind set at or past it is not seen by the writer or the conversions.
void set_kind_squery_terms(squery_terms* list, uint32_t index, int32_t kind) { set_int_array(list->kinds, index, kind); }
const char* get_text_squery_terms(squery_terms* list, uint32_t index) {
  return get_d_strings(nullptr, list->texts, index);
}
const char* get_escaped_text_squery_terms(squery_terms* list, uint32_t index) {
  return get_d_strings(nullptr, list->escaped_texts, index);
}

// Replaces both forms of an item's text, while kind and count stay. The plain form is worked out
// in scratch first, so escaped must not point into that buffer. If the escaped form cannot be
// stored, the plain one is left as it was.
void set_escaped_text_squery_terms(squery_terms* list, uint32_t index, const char* escaped) {
  unescape_into(list->scratch, escaped);
  if (!set_d_strings(list->escaped_texts, index, escaped)) return;
  set_d_strings(list->texts, index, list->scratch->buf);
}

// Keeps the escaped form as given and derives the plain one: a\-b is stored with the text a-b.
// add_text_squery_terms goes the other way. Both use scratch for the derived form, so their
// argument must not be that buffer.
void add_escaped_squery_terms(squery_terms* list, int32_t kind, const char* escaped) {
  unescape_into(list->scratch, escaped);
  store(list, list->count, kind, list->scratch->buf, escaped);
}

void add_text_squery_terms(squery_terms* list, int32_t kind, const char* text) {
  escape_into(list->scratch, text);
  store(list, list->count, kind, text, list->scratch->buf);
}

// Puts every item in quotes, single words included, so +cat -"big dog" comes out as +"cat" -"big
// dog". The result is the buffer of out and lasts only until out is changed or freed.
const char* write_squery_terms(squery_terms* list, d_string* out) {
  reset_d_string(out);
  for (uint32_t i = 0; i < list->count; i++) {
    if (i > 0) append_char_d_string(out, ' ');
    int32_t kind = get_kind_squery_terms(list, i);
    if (kind == SQUERY_REQUIRED) append_char_d_string(out, '+');
    if (kind == SQUERY_EXCLUDED) append_char_d_string(out, '-');
    append_char_d_string(out, '"');
    append_fast_d_string(out, get_text_squery_terms(list, i));
    append_char_d_string(out, '"');
  }
  return out->buf;
}

// Each plain item becomes an alternative that is ANDed with all constraints, and the constraints
// alone form a last alternative when something is required. For a +b -c this gives
// (OR,(AND,"a","b",(NOT,"c")),(AND,"b",(NOT,"c"))). With excluded items only, or an empty list,
// the OR has no children. The constraints are built anew for each plain item, so the tree grows
// with the product of the two numbers.
bsearch_node* squery_to_bsearch_tree(squery_terms* list, node_pool* pool) {
  builder b = {pool, false};
  uint32_t required = 0, excluded = 0, lone = 0;
  for (uint32_t i = 0; i < list->count; i++) {
    int32_t kind = get_kind_squery_terms(list, i);
    // lone ends up as the last required item. It is used only when there is exactly one, where
    // last and only are the same.
    if (kind == SQUERY_REQUIRED) required++, lone = i;
    if (kind == SQUERY_EXCLUDED) excluded++;
  }
  bsearch_node* root;
  if (required == 0 && excluded == 0) {
    // A single plain item needs no OR around it. On failure the result is already null and there
    // is nothing to release, so the check at the end can be skipped.
    if (list->count == 1) return term_of(&b, list, 0);
    root = node_of(&b, BSEARCH_OR);
    for (uint32_t i = 0; i < list->count && root; i++) attach(&b, root, term_of(&b, list, i));
  } else {
    root = node_of(&b, BSEARCH_OR);
    for (uint32_t i = 0; i < list->count && root; i++) {
      if (get_kind_squery_terms(list, i) == SQUERY_PLAIN) attach(&b, root, constrained(&b, list, term_of(&b, list, i)));
    }
    // A single required item with nothing excluded is attached as a bare term, which avoids an AND
    // with one child: +a gives (OR,"a").
    if (root && required == 1 && excluded == 0) attach(&b, root, term_of(&b, list, lone));
    else if (root && required > 0) attach(&b, root, constrained(&b, list, nullptr));
  }
  // A tree that lacks a node would stand for a different query, so any failure discards all of it.
  // root may itself be null here.
  if (b.failed) {
    release_bsearch_tree(pool, root);
    return nullptr;
  }
  return root;
}

namespace {

// The item kind of a term, or of a required or excluded node over exactly one
// term; 0 for any other shape.
int32_t item_kind(picoquery_node* n) {
  if (!n) return 0;
  if (n->kind == PICOQUERY_TERM) return SQUERY_PLAIN;
  if (n->kind != PICOQUERY_REQUIRED && n->kind != PICOQUERY_EXCLUDED) return 0;
  picoquery_node* c = get_child_picoquery_node(n, 0);
  // The child must be a term itself, so +(a b), whose child is a list, yields 0. The count is
  // compared as well, because a node built by hand can have more than one child.
  if (n->child_count != 1 || !c || c->kind != PICOQUERY_TERM) return 0;
  return n->kind == PICOQUERY_REQUIRED ? SQUERY_REQUIRED : SQUERY_EXCLUDED;
}

// Valid only for a node to which item_kind gave a nonzero kind; for other shapes the child may be
// null, and the callers read its text at once.
picoquery_node* item_term(picoquery_node* n) {
  return n->kind == PICOQUERY_TERM ? n : get_child_picoquery_node(n, 0);
}

}  // namespace

int32_t picoquery_to_squery_terms(picoquery_node* root, squery_terms* list) {
  clear_squery_terms(list);
  if (!root) return 0;
  if (root->kind != PICOQUERY_LIST) {
    int32_t kind = item_kind(root);
    if (!kind) return 0;
    // The node's text is passed as the escaped form, so the list keeps it unchanged and works out
    // the plain text itself.
    add_escaped_squery_terms(list, kind, item_term(root)->text->buf);
    return 1;
  }
  for (uint32_t i = 0; i < root->child_count; i++) {
    picoquery_node* c = get_child_picoquery_node(root, i);
    int32_t kind = item_kind(c);
    // The conversion is all or nothing. For a b (c d) the items a and b are already stored when
    // the group turns up, so they are cleared before 0 is returned. A list node without children
    // passes the loop and gives 1 with no items.
    if (!kind) {
      clear_squery_terms(list);
      return 0;
    }
    add_escaped_squery_terms(list, kind, item_term(c)->text->buf);
  }
  return 1;
}
