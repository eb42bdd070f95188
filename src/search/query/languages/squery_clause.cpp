// The SQUERY clause language: lexer, grammar, item lists, CJK re-spacing and
// the tree built from the items.
#include "search/query/languages/squery_clause.h"

#include <string.h>

#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/terms/query_terms.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "base/dstrings/d_strings.h"
#include "base/pool/pool.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/utf8/utf8.h"

namespace {

// append_d_strings gives this value in place of an index when it cannot store the text, which is
// how keep notices a lost item.
constexpr uint32_t NONE = 100000000;

// An embedded query runs from \( to the first \); a backslash inside it
// needs a byte after it other than ")".
const char* const LEXER_TABLE = R"LEX([0,/[ \n\r\t]+/,"__ignore",0]
[0,/(?:[^\-\\"+ \n\r\t]|(?:\\[\-\\"+{}*]))(?:[^\\" \n\r\t]|(?:\\[\-\\"+{}*]))*/,"_TERM",0]
[0,"+","PLUS",0]
[0,"-","MINUS",0]
[0,"\"","QUOTE",1]
[0,"\(","BACKSLASH_LPAREN",2]
[1,/(?:[^\\"]|(?:\\[\-\\"+{}*]))+/,"_QUOTED_TERM",1]
[1,"\"","QUOTE",0]
[2,/(?:[^\\]|(?:\\[^)]))*/,"_EMBEDDED_BSEARCH",3]
[3,"\)","BACKSLASH_RPAREN",0]
)LEX";

// The root needs at least one term, so an empty text does not parse. Each action gets the tokens
// of its rule's right side in order, and the reducers below pick the text by its place there, so a
// token added to a rule shifts the numbers they pass.
const char* const GRAMMAR = R"GRAM(#ROOT ::= expr
expr ::= term
expr ::= expr term
term ::= _TERM {reduce_plain_term}
term ::= QUOTE _QUOTED_TERM QUOTE {reduce_plain_quoted_term}
term ::= BACKSLASH_LPAREN _EMBEDDED_BSEARCH BACKSLASH_RPAREN {reduce_plain_embedded_bsearch_term}
term ::= PLUS _TERM {reduce_plus_term}
term ::= PLUS QUOTE _QUOTED_TERM QUOTE {reduce_plus_quoted_term}
term ::= PLUS BACKSLASH_LPAREN _EMBEDDED_BSEARCH BACKSLASH_RPAREN {reduce_plus_embedded_bsearch_term}
term ::= MINUS _TERM {reduce_minus_term}
term ::= MINUS QUOTE _QUOTED_TERM QUOTE {reduce_minus_quoted_term}
term ::= MINUS BACKSLASH_LPAREN _EMBEDDED_BSEARCH BACKSLASH_RPAREN {reduce_minus_embedded_bsearch_term}
)GRAM";

// The three word lists hold texts that piece resolves to terms; the three query lists hold bsearch
// texts that it parses. LISTS is the array size and must stay last.
enum : uint32_t { PLAIN_TERMS, REQUIRED_TERMS, EXCLUDED_TERMS, PLAIN_QUERIES, REQUIRED_QUERIES, EXCLUDED_QUERIES, LISTS };

// Handed to parse_str_qy as the user pointer, so that the reducers can reach the lists of the
// running call.
struct action_record {
  embedded_bsearch_squery_context* parse;
  d_strings* lists[LISTS];
};

// Stores the text of token at (from 0) of the reduced rule in the given list. The result is null
// because the lists carry the whole outcome and no rule passes a value up. A failed append aborts
// the parse, since a query missing one item would match other documents.
void* keep(void* user, ptr_array* v, uint32_t list, uint32_t at) {
  d_strings* l = ((action_record*)user)->lists[list];
  if (append_d_strings(l, token_text_expr_parser(v, at)) == NONE) abort_parse_qy("no memory for a query item");
  return nullptr;
}

// The last argument is the place of the text in its rule: +"a b" reduces PLUS QUOTE _QUOTED_TERM
// QUOTE, so plus_quoted takes token 2. Quoted and bare words share a list; nothing later asks
// which of them had quotes.
void* plain_term(void* u, ptr_array* v) { return keep(u, v, PLAIN_TERMS, 0); }
void* plain_quoted(void* u, ptr_array* v) { return keep(u, v, PLAIN_TERMS, 1); }
void* plain_query(void* u, ptr_array* v) { return keep(u, v, PLAIN_QUERIES, 1); }
void* plus_term(void* u, ptr_array* v) { return keep(u, v, REQUIRED_TERMS, 1); }
void* plus_quoted(void* u, ptr_array* v) { return keep(u, v, REQUIRED_TERMS, 2); }
void* plus_query(void* u, ptr_array* v) { return keep(u, v, REQUIRED_QUERIES, 2); }
void* minus_term(void* u, ptr_array* v) { return keep(u, v, EXCLUDED_TERMS, 1); }
void* minus_quoted(void* u, ptr_array* v) { return keep(u, v, EXCLUDED_TERMS, 2); }
void* minus_query(void* u, ptr_array* v) { return keep(u, v, EXCLUDED_QUERIES, 2); }

// The names must equal those in braces in GRAMMAR, which is the only link between a rule and its
// function.
const named_action_qy ACTIONS[] = {
    {"reduce_plain_term", plain_term},   {"reduce_plain_quoted_term", plain_quoted},
    {"reduce_plain_embedded_bsearch_term", plain_query},
    {"reduce_plus_term", plus_term},     {"reduce_plus_quoted_term", plus_quoted},
    {"reduce_plus_embedded_bsearch_term", plus_query},
    {"reduce_minus_term", minus_term},   {"reduce_minus_quoted_term", minus_quoted},
    {"reduce_minus_embedded_bsearch_term", minus_query},
};

// Judges a token by its first character alone: ideographs, Japanese kana, Hangul syllables or CJK
// punctuation. For example the bytes E4 B8 AD decode to 0x4E2D, inside the first range. A null or
// empty token is not CJK.
bool is_cjk(const char* token) {
  if (!token || !*token) return false;
  uint32_t n = 0;
  uint16_t c = decode_char_utf8(&n, token);
  return (c >= 0x4E00 && c <= 0x9FCC) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0x3000 && c <= 0x303E);
}

// The caller parses the rebuilt text on done and the original text on unusable; on no_memory the
// clause fails.
enum class spacing { done, unusable, no_memory };

// Appends n bytes; false when out could not grow.
bool append_ok(d_string* out, const char* bytes, uint64_t n) {
  // The append's success is read from the length, which must have grown by exactly n.
  uint64_t before = out->len;
  append_bytes_d_string(out, bytes, n);
  return out->len == before + n;
}

// out = text rebuilt token by token, one blank between two adjacent CJK
// tokens. Unusable (the text is taken as it is) when the tokenizer gives
// offsets outside the text or overlapping tokens. The state is the one the
// context keeps for its words when it can be.
spacing respace(d_string* out, const char* text, tokenizer_o* t, scratch_pool* pool) {
  uint64_t length = strlen(text);
  tkzo_state* state = take_state_vterm_phrase(t, pool);
  if (!state) return spacing::no_memory;
  clear_d_string(out);
  // Token ends are inclusive, so prev_end + 1 is the first byte not yet copied. Starting at -1
  // makes that byte 0 before any token is read.
  int64_t prev_end = -1;
  bool prev_cjk = false;
  spacing result = spacing::done;
  for (tkzo_state* s = first_token_tokenizer_o(t, state, text); s; s = next_token_tokenizer_o(t, state, text)) {
    // These checks keep the copies below inside the text: an end past the last byte or a start at
    // or before prev_end would give a wrong gap or repeat bytes.
    if (s->end < s->start || s->end >= length || (int64_t)s->start <= prev_end) {
      result = spacing::unusable;
      break;
    }
    const char* token = s->text && s->text->buf ? s->text->buf : "";
    bool cjk = is_cjk(token);
    bool ok = true;
    // Bytes between two tokens are copied unchanged, which keeps the quotes, signs and blanks the
    // grammar needs. A blank is added only where two CJK tokens touch: three 3-byte characters at
    // 0-2, 3-5 and 6-8 get two blanks, while a Latin word touching a CJK one gets none.
    if ((int64_t)s->start > prev_end + 1) {
      ok = append_ok(out, text + prev_end + 1, (uint64_t)((int64_t)s->start - prev_end - 1));
    } else if (cjk && prev_cjk) {
      ok = append_ok(out, " ", 1);
    }
    // The tokenizer's own form of the token goes out, not the source bytes, so the result can
    // differ from the text in more than blanks.
    if (ok) ok = append_ok(out, token, strlen(token));
    if (!ok) {
      result = spacing::no_memory;
      break;
    }
    prev_end = s->end;
    prev_cjk = cjk;
  }
  // Copies what follows the last token, such as a closing quote; with no token at all prev_end is
  // still -1 and the whole text is copied.
  if (result == spacing::done && (uint64_t)(prev_end + 1) < length &&
      !append_ok(out, text + prev_end + 1, length - (uint64_t)(prev_end + 1)))
    result = spacing::no_memory;
  // The loop breaks instead of returning so that the state goes back on each path.
  give_back_state_vterm_phrase(t, state, pool);
  return result;
}

// What the tree is built with.
struct builder {
  qix_search_query* query;
  qix_vocabulary* lookup;
  qix* index;
  expr_parser* bsearch;
  bsearch_query_context* bsearch_context;
  qix_query_context* context;
  d_strings** lists;
  bool ok;
};

// Makes an operator node with parameter 0 in the query's term set and copies the chunks of the
// query's filter to it. The term set owns the node, so callers that fail later have nothing to
// free.
vterm* new_operator(builder* b, uint32_t op) {
  vterm* v = add_bool_vterm(b->query->terms, op, 0, nullptr);
  if (!v) return nullptr;
  copy_chunks_vterm(v, b->query->filter);
  return v;
}

// The node of item i of list: a resolved term or an embedded query's root.
vterm* piece(builder* b, uint32_t list, uint32_t i) {
  const char* text = get_d_strings(nullptr, b->lists[list], i);
  if (list == PLAIN_TERMS || list == REQUIRED_TERMS || list == EXCLUDED_TERMS) {
    vterm* v = add_vterm(b->query->terms);
    if (v) init_plain_vterm(v, text, NONE, b->query->terms, b->query->filter, b->index, b->context);
    return v;
  }
  // Null when the embedded text does not parse, which clears ok in the caller and fails the whole
  // clause.
  return parse_vterm_bsearch_query_expr(b->bsearch, b->bsearch_context, text, b->query, b->lookup, b->index,
                                        b->context);
}

// Appends to parent the piece of every item of list, each under a NOT when
// excluded; false (b->ok cleared) when one cannot be made.
void adopt_list(builder* b, vterm* parent, uint32_t list) {
  d_strings* l = b->lists[list];
  // Once ok is false the loop does not start, so callers may pass a null parent after a failure.
  // Each call makes new nodes, so an item adopted under several parents gets a separate node for
  // each.
  for (uint32_t i = 0; b->ok && i < l->count; i++) {
    vterm* p = piece(b, list, i);
    if (p && (list == EXCLUDED_TERMS || list == EXCLUDED_QUERIES)) {
      vterm* n = new_operator(b, VTERM_NOT);
      p = n && add_child_vterm(n, p) ? n : nullptr;
    }
    b->ok = p && add_child_vterm(parent, p);
  }
}

// Fixes the order of children: required before excluded, and words before embedded queries within
// each.
constexpr uint32_t REQUIRED_AND_EXCLUDED[] = {REQUIRED_TERMS, REQUIRED_QUERIES, EXCLUDED_TERMS, EXCLUDED_QUERIES};
constexpr uint32_t PLAIN[] = {PLAIN_TERMS, PLAIN_QUERIES};

void adopt_required_and_excluded(builder* b, vterm* parent) {
  for (uint32_t list : REQUIRED_AND_EXCLUDED) adopt_list(b, parent, list);
}

// Gives an OR whose branches each carry the full set of required and excluded items. With signs
// present, each plain item gets an AND of itself and that set, and a last branch holds the set
// alone, so a document without any plain item can still match. For example, a +b -c becomes
// OR(AND(a,b,NOT(c)),AND(b,NOT(c))). Three plain and two required items make eight required nodes,
// two in each of four ANDs.
vterm* build_tree(builder* b) {
  d_strings** l = b->lists;
  vterm* root = new_operator(b, VTERM_OR);
  if (!root) return nullptr;
  uint32_t required = l[REQUIRED_TERMS]->count + l[REQUIRED_QUERIES]->count;
  uint32_t excluded = l[EXCLUDED_TERMS]->count + l[EXCLUDED_QUERIES]->count;
  if (required + excluded == 0) {
    adopt_list(b, root, PLAIN_TERMS);
    adopt_list(b, root, PLAIN_QUERIES);
    return b->ok ? root : nullptr;
  }
  for (uint32_t list : PLAIN) {
    for (uint32_t i = 0; b->ok && i < l[list]->count; i++) {
      vterm* a = new_operator(b, VTERM_AND);
      vterm* p = a ? piece(b, list, i) : nullptr;
      b->ok = p && add_child_vterm(a, p);
      // When a is null, ok is already false, and neither this call nor the next line touches it.
      adopt_required_and_excluded(b, a);
      b->ok = b->ok && add_child_vterm(root, a);
    }
  }
  // A lone required item goes under the OR directly, as an AND of one child would add nothing.
  // With no required item there is no last branch, so a text of exclusions only gives an OR
  // without children.
  if (b->ok && required == 1 && excluded == 0) {
    vterm* p = piece(b, l[REQUIRED_TERMS]->count ? REQUIRED_TERMS : REQUIRED_QUERIES, 0);
    b->ok = p && add_child_vterm(root, p);
  } else if (b->ok && required) {
    vterm* a = new_operator(b, VTERM_AND);
    b->ok = a != nullptr;
    adopt_required_and_excluded(b, a);
    b->ok = b->ok && add_child_vterm(root, a);
  }
  return b->ok ? root : nullptr;
}

// or_terms holds indexes into the term set's vterms, not pointers.
vterm* term_at(qix_search_query* q, uint32_t or_index) {
  return (vterm*)get_ptr_array(q->terms->vterms, (uint32_t)get_int_array(q->or_terms, or_index));
}

// Without the AND logic each clause becomes its own OR, with the number of ORs before it as its
// group. With it, the first clause registers an AND node and hangs its tree beneath; later clauses
// join that node, and their weight is not used.
uint32_t register_tree(qix_search_query* q, vterm* root, float weight) {
  if (!q->type_query_and) return add_or_term_qix_search_query(q, root, weight, q->or_count);
  if (q->or_count == 0) {
    vterm* a = add_bool_vterm(q->terms, VTERM_AND, 0, nullptr);
    if (!a) return 0;
    copy_chunks_vterm(a, q->filter);
    if (!add_or_term_qix_search_query(q, a, weight, q->or_count)) return 0;
    return add_child_vterm(a, root);
  }
  // Takes the node of the first OR to be the AND made by the first clause.
  vterm* first = term_at(q, 0);
  return first ? add_child_vterm(first, root) : 0;
}

}  // namespace

uint32_t has_positional_operator_vterm(vterm* v) {
  if (!v || v->kind != VTERM_BOOL) return 0;
  // Iterative: the walk needs no C stack however deep the tree is.
  ptr_array* todo = new_ptr_array(16);
  if (!todo) return 0;
  uint32_t count = 0, found = 0;
  if (set_ptr_array(todo, count, v)) count++;
  while (count && !found) {
    vterm* n = (vterm*)get_ptr_array(todo, --count);
    if (!n || n->kind != VTERM_BOOL) continue;
    vterm_bool* b = n->bool_part;
    // Relies on OR, AND and NOT having the lowest operator numbers, with NOT the last of them.
    if (b->op > VTERM_NOT) {
      found = 1;
      break;
    }
    for (uint32_t i = 0; i < b->count; i++)
      if (set_ptr_array(todo, count, get_ptr_array(b->children, i))) count++;
  }
  free_array(todo);
  return found;
}

expr_parser* new_embedded_bsearch_squery_parser(void) {
  return build_expr_parser(LEXER_TABLE, GRAMMAR, ACTIONS, sizeof(ACTIONS) / sizeof(ACTIONS[0]), nullptr);
}

embedded_bsearch_squery_context* new_embedded_bsearch_squery_context(void) {
  embedded_bsearch_squery_context* c =
      (embedded_bsearch_squery_context*)alloc_zeroed_mem(sizeof(embedded_bsearch_squery_context));
  if (!c) return nullptr;
  c->run = new_qlex_run_context();
  c->strings = new_pool();
  c->lists = new_pool();
  // The context was allocated zeroed, so the free function can skip whichever parts were not made.
  if (!c->run || !c->strings || !c->lists) {
    free_embedded_bsearch_squery_context(c);
    return nullptr;
  }
  return c;
}

void free_embedded_bsearch_squery_context(embedded_bsearch_squery_context* c) {
  if (!c) return;
  if (c->run) free_qlex_run_context(c->run, 0);
  if (c->strings) free_d_string_pool(c->strings, 0);
  if (c->lists) free_d_strings_pool(c->lists, 0);
  free_mem(c);
}

uint32_t add_squery_clause_qix(expr_parser* parser, embedded_bsearch_squery_context* c, const char* text,
                               qix_search_query* query, qix_vocabulary* lookup, float weight, qix* index,
                               expr_parser* bsearch, bsearch_query_context* bsearch_context,
                               qix_query_context* context) {
  if (!parser || !c || !text || !query) return 0;
  action_record r = {c, {}};
  bool ok = true;
  // After the first failed take the rest are not tried and stay null, which the loop at the end
  // checks for.
  for (d_strings*& l : r.lists) ok = ok && (l = take_d_strings_pool(c->lists)) != nullptr;
  d_string* spaced = ok ? take_d_string_pool(c->strings) : nullptr;
  uint32_t result = 0;
  if (spaced) {
    tokenizer_o* t = index ? index->tokenizer : nullptr;
    spacing spaced_as = t ? respace(spaced, text, t, context ? context->scratch : nullptr) : spacing::unusable;
    // text now points into spaced, so spaced must not be released before the parse is over.
    if (spaced_as == spacing::done) text = spaced->buf;
    if (spaced_as != spacing::no_memory && parse_str_qy(&r, text, parser->parser, c->run)) {
      builder b = {query, lookup, index, bsearch, bsearch_context, context, r.lists, true};
      vterm* root = build_tree(&b);
      if (root) {
        uint32_t embedded = r.lists[PLAIN_QUERIES]->count + r.lists[REQUIRED_QUERIES]->count +
                            r.lists[EXCLUDED_QUERIES]->count;
        // Looks at the ORs of earlier clauses, before this tree is registered. The scan is skipped
        // when an embedded query sets the switch anyway, and stops once the switch is set.
        for (uint32_t i = 0; !embedded && !query->squery_variant && i < query->or_count; i++)
          if (has_positional_operator_vterm(term_at(query, i))) query->squery_variant = 1;
        if (embedded) query->squery_variant = 1;
        result = register_tree(query, root, weight);
      }
    }
    release_d_string_pool(c->strings, spaced);
  }
  // The lists go back to the pool whether or not the clause succeeded, so the context can serve
  // the next call.
  for (d_strings* l : r.lists)
    if (l) recycle_item_pool(c->lists, l);
  return result;
}
