/*
 * Turns query text and query trees into vterms of three kinds: word, phrase and boolean. Bracketed
 * text is cut into typed items, and an expression item is stripped of its brackets and cut again,
 * one recursion level per nesting. A plain word becomes either a pattern, expanded over the
 * index's terms, or a text that is tokenized into a phrase. Trees are walked recursively, and
 * children found unable to match are left out of their parent. The caller hands in the vterm to
 * fill; children come from the vterm set, which owns them, so a dropped child is not freed here.
 */
#include "search/query/terms/query_terms.h"

#include <string.h>

#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "search/index/wildcard_expander/wildcard_expander.h"
#include "containers/pool/scratch_pool.h"
#include "search/query/tree/query_tree.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"

namespace {

// Three meanings share this value: no such term, no chunk given, and the failure result of
// append_n_d_strings.
constexpr uint32_t ABSENT = 100000000;
// Boolean expressions nest by alternating bracket kinds; a request cannot
// nest them deeper than this (each level is one frame of the conversion).
constexpr uint32_t MAX_EXPRESSION_DEPTH = 64;

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool is_word_char(char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The alphabet words of the index are looked up in: its builder's while it is
// being built; for a set, that of its last member (a builder continues the main
// alphabet, so it knows every term).
qix_alph* alph_of(qix* x) {
  if (!x) return nullptr;
  if (x->kind == QIX_SET) return x->member_count && x->members ? alph_of(x->members[x->member_count - 1]) : nullptr;
  if (x->builder) return x->builder->alph;
  return x->alph;
}

// Gives a vterm made here its filter state: the request's, and chunk as its only chunk.
void give_chunks(vterm* v, uint32_t chunk, const qix_term_filter* request_chunks) {
  // The copy comes first, so that a given chunk replaces the request's list: a request for field 3
  // and chunk 7 leaves just 7.
  copy_chunks_vterm(v, request_chunks);
  if (chunk != ABSENT) set_chunk_vterm(v, chunk);
}

// Sets the kind and the term only. Kinds are switched by writing into term, phrase or bool_part,
// none of which is made here, so a vterm must come with all three in place.
void make_word(vterm* v, uint32_t term_id) {
  v->kind = VTERM_WORD;
  v->term->term_id = term_id;
}

// Shapes v from expanded ids: none a word of no term, one that word, more an
// OR of words, each added to the set.
void shape_from_ids(vterm* v, const int_array* ids, uint32_t n, uint32_t chunk, vterm_set* set,
                    const qix_term_filter* request_chunks) {
  // Returns before ids is read, so expand_into may pass a null array with n = 0.
  if (n == 0) return make_word(v, ABSENT);
  if (n == 1) return make_word(v, (uint32_t)get_int_array(ids, 0));
  v->kind = VTERM_BOOL;
  v->bool_part->op = VTERM_OR;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t id = (uint32_t)get_int_array(ids, i);
    if (id == ABSENT) continue;
    vterm* w = add_word_vterm(set, id, v);
    // The filter state the caller gives v does not reach these new children, so they get theirs
    // here.
    if (w) give_chunks(w, chunk, request_chunks);
  }
}

// Expands pattern into v (see shape_from_ids).
void expand_into(vterm* v, const char* pattern, uint32_t chunk, vterm_set* set, const qix_term_filter* request_chunks,
                 qix* index, qix_query_context* context) {
  int_array* ids = new_int_array(16);
  uint32_t n = ids ? pcre_expand_string_to_term_ids_qix_wildcard_expander(ids, pattern, index, context) : 0;
  shape_from_ids(v, ids, n, chunk, set, request_chunks);
  if (ids) free_array(ids);
}

}  // namespace

bool has_unescaped_star_query_terms(const char* s) {
  for (; *s; s++) {
    if (*s == '\\') {
      if (!s[1]) return false;
      // The escaped character is stepped over: ne\*w has no free star, while in a\\* the second
      // backslash is the escaped one and the star counts.
      s++;
    } else if (*s == '*') {
      return true;
    }
  }
  return false;
}

void wildcard_pattern_query_terms(d_string* out, const char* s) {
  append_char_d_string(out, '^');
  for (; *s; s++) {
    char c = *s;
    if (c == '\\') {
      if (!s[1]) break;  // a trailing backslash escapes nothing
      append_char_d_string(out, '\\');
      append_char_d_string(out, lower(*++s));
    } else if (c == '*') {
      append_d_string(out, ".*");
    } else {
      // Stars and backslashes were handled above and are not in the list. Ne(*w gives ^ne\(.*w$.
      if (strchr("$()+.?[]^{|}", c)) append_char_d_string(out, '\\');
      append_char_d_string(out, lower(c));
    }
  }
  append_char_d_string(out, '$');
}

namespace {

// The text with one level of backslash escaping removed.
void unescape(d_string* out, const char* s) {
  for (; *s; s++) {
    if (*s == '\\') {
      if (!s[1]) break;
      // Only one level goes: ^ne\\.w$ becomes ^ne\.w$, where the dot is still escaped for the
      // pattern. Case is kept.
      s++;
    }
    append_char_d_string(out, *s);
  }
}

// The phrase text of a plain word: lowered outside "{...}", a backslash kept
// only before "\", "{" and "}".
void phrase_text(d_string* out, const char* s) {
  // Braces are not counted, just opened or closed, and stay in the text: AB{Cd}E gives ab{Cd}e.
  bool braced = false;
  for (; *s; s++) {
    char c = *s;
    if (c == '\\') {
      if (!s[1]) break;
      c = *++s;
      // An escaped brace keeps its backslash and skips the tests below, so it does not switch the
      // lowering; \- becomes a bare hyphen.
      if (c == '\\' || c == '{' || c == '}') append_char_d_string(out, '\\');
      append_char_d_string(out, braced ? c : lower(c));
      continue;
    }
    if (c == '{') braced = true;
    if (c == '}') braced = false;
    append_char_d_string(out, braced ? c : lower(c));
  }
}

// Declared ahead because this function and init_expression call each other, one depth step per
// bracket level.
uint32_t init_text_at_depth(vterm* v, const char* text, uint32_t type, const qix_term_filter* request_chunks,
                            qix_query_context* context, qix_alph* alph, uint32_t depth);

// A bracketed boolean expression: its operator from the first character, its
// items from the text between the brackets.
uint32_t init_expression(vterm* v, const char* text, const qix_term_filter* request_chunks, qix_query_context* context,
                         qix_alph* alph, uint32_t depth) {
  vterm_set* set = context ? (vterm_set*)context->term_pool : nullptr;
  uint32_t op;
  switch (text[0]) {
    case '|': op = VTERM_OR; break;
    case '&': op = VTERM_AND; break;
    case '!': op = VTERM_NOT; break;
    default: return 0;
  }
  // The outermost expression has depth 0, so 64 levels convert and the next fails with its v still
  // unshaped; the 0 then travels up through the enclosing expressions.
  if (!set || depth >= MAX_EXPRESSION_DEPTH) return 0;
  v->kind = VTERM_BOOL;
  v->bool_part->op = op;
  size_t len = strlen(text);
  d_string* body = new_d_string(len + 1);
  d_strings* items = new_d_strings(8);
  int_array* types = new_int_array(8);
  uint32_t result = 0;
  if (body && items && types) {
    // Drops the first and last character: &a |b|& leaves a |b|. A lone & is too short and leaves
    // the body empty, hence no items and a result of 0.
    if (len >= 2) set_n_d_string(body, text + 1, len - 2);
    uint32_t n = split_query_items(items, types, body->buf);
    result = n > 0 ? 1 : 0;
    // Runs over items->count, not n: with a bracket left open n is 0, yet the items found are
    // still converted and added while result stays 0.
    for (uint32_t i = 0; i < items->count; i++) {
      vterm* child = add_vterm(set);
      if (!child) {
        result = 0;
        break;
      }
      const char* item = get_d_strings(nullptr, items, i);
      if (init_text_at_depth(child, item, (uint32_t)get_int_array(types, i), request_chunks, context, alph,
                             depth + 1)) {
        // Only children are given filter state here; a nested expression, being a child, receives
        // its own from the enclosing loop.
        copy_chunks_vterm(child, request_chunks);
        if (!add_child_vterm(v, child)) result = 0;
      } else {
        result = 0;
      }
    }
  }
  if (body) free_d_string(body);
  if (items) free_d_strings(items, 0);
  if (types) free_array(types);
  return result;
}

uint32_t init_text_at_depth(vterm* v, const char* text, uint32_t type, const qix_term_filter* request_chunks,
                            qix_query_context* context, qix_alph* alph, uint32_t depth) {
  if (!v || !text) return 0;
  switch (type) {
    case QUERY_ITEM_WORD:
      v->kind = VTERM_WORD;
      return init_text_vterm_word(v->term, text, context, alph);
    case QUERY_ITEM_PHRASE:
      v->kind = VTERM_PHRASE;
      return init_text_vterm_phrase(v->phrase, text, context, alph);
    case QUERY_ITEM_EXPRESSION:
      return init_expression(v, text, request_chunks, context, alph, depth);
    default:
      return 0;
  }
}

// A child of a tree node is kept when it can match something.
bool usable(const vterm* v) {
  if (v->kind == VTERM_WORD) return v->term->term_id != ABSENT;
  if (v->kind == VTERM_BOOL) return v->bool_part->count > 0;
  // Phrases are kept even with an unknown word among their terms.
  return true;
}

void add_tree_child(vterm* parent, vterm* child, uint32_t chunk, const qix_term_filter* request_chunks) {
  // A dropped child stays in the set and is just not linked to the parent.
  if (!usable(child)) return;
  if (!add_child_vterm(parent, child)) return;
  give_chunks(child, chunk, request_chunks);
}

template <class T>
void swap_values(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}

// v takes over the content of its only child, which gives it up.
void take_over(vterm* v, vterm* child) {
  vterm_bool* b = v->bool_part;
  // Arrays are exchanged, not shared or freed: in the boolean case v takes the child's array and
  // the child takes v's old one with count 0, so each array keeps exactly one owner. The child's
  // filter state is not moved.
  ptr_array* own = b->children;
  // Cleared before the switch because v may stop being boolean; the default case puts the 1 back.
  b->count = 0;
  v->kind = child->kind;
  switch (child->kind) {
    case VTERM_WORD:
      v->term->term_id = child->term->term_id;
      break;
    case VTERM_PHRASE:
      swap_values(v->phrase->term_ids, child->phrase->term_ids);
      swap_values(v->phrase->count, child->phrase->count);
      break;
    case VTERM_BOOL: {
      vterm_bool* c = child->bool_part;
      b->op = c->op;
      b->param = c->param;
      b->children = c->children;
      b->count = c->count;
      c->children = own;
      c->count = 0;
      break;
    }
    default:
      // Filters are not made from trees; such a child stays where it is.
      v->kind = VTERM_BOOL;
      b->count = 1;
      break;
  }
}

uint32_t init_alternatives(vterm* v, const query_tree* node, uint32_t chunk, vterm_set* set,
                           const qix_term_filter* request_chunks, qix* index, qix_query_context* context) {
  v->kind = VTERM_BOOL;
  v->bool_part->op = VTERM_OR;
  for (uint32_t i = 0; i < node->count; i++) {
    const query_tree* kid = get_child_query_tree(node, i);
    vterm* child = add_vterm(set);
    if (!child) break;
    // A wildcard node's text is already a pattern. Nodes of this type are expanded only here, as
    // init_query_tree_vterm has no case for them.
    if (kid->type == QUERY_TREE_WILDCARD) expand_into(child, kid->text->buf, chunk, set, request_chunks, index, context);
    else init_query_tree_vterm(child, kid, chunk, set, request_chunks, index, context);
    add_tree_child(v, child, chunk, request_chunks);
  }
  if (v->bool_part->count == 1) take_over(v, (vterm*)get_ptr_array(v->bool_part->children, 0));
  else if (v->bool_part->count == 0) make_word(v, ABSENT);
  return 1;
}

}  // namespace

uint32_t split_query_items(d_strings* items, int_array* types, const char* query) {
  if (!items || !types || !query) return 0;
  d_string* item = new_d_string(64);
  if (!item) return 0;
  uint32_t type = QUERY_ITEM_WORD;
  char open = 0;  // the open bracket: '^', '&', '|', '!' or none
  uint32_t n = 0;
  auto emit = [&]() {
    // Thus "^^ x", with a blank after the empty phrase, still gives x as a phrase.
    if (item->len == 0) return;  // an empty item keeps its type
    // Item i's type is entry i of types.
    if (append_n_d_strings(items, item->buf, (uint32_t)item->len) != ABSENT &&
        set_int_array(types, items->count - 1, (int32_t)type))
      n++;
    reset_d_string(item);
    type = QUERY_ITEM_WORD;
  };
  for (const char* s = query; *s; s++) {
    char c = *s;
    if (c == '^' && (open == 0 || open == '^')) {
      // A closing bracket does not end the item; a separator or the end of the text does. So ^a^b
      // is one phrase item, ab.
      open = open ? 0 : '^';
      type = QUERY_ITEM_PHRASE;
    } else if (open == 0 && (c == '&' || c == '|' || c == '!')) {
      open = c;
      append_char_d_string(item, c);
      type = QUERY_ITEM_EXPRESSION;
    } else if (open != 0 && open != '^' && c == open) {
      // The bracket is kept at both ends, since init_expression reads the operator from the first
      // character and then cuts off both.
      open = 0;
      append_char_d_string(item, c);
      type = QUERY_ITEM_EXPRESSION;
    } else if (open != 0 || is_word_char(c)) {
      append_char_d_string(item, c);
    } else {
      emit();
    }
  }
  emit();
  free_d_string(item);
  return open ? 0 : n;
}

uint32_t init_text_vterm(vterm* v, const char* text, uint32_t type, const qix_term_filter* request_chunks,
                         qix_query_context* context, qix_alph* alph) {
  return init_text_at_depth(v, text, type, request_chunks, context, alph, 0);
}

uint32_t init_plain_vterm(vterm* v, const char* text, uint32_t chunk, vterm_set* set,
                          const qix_term_filter* request_chunks, qix* index, qix_query_context* context) {
  if (!v || !text) return 0;
  // Most words carry no escape, brace, star or leading caret: their phrase
  // text is the word lower-cased, tokenized without a work copy.
  if (text[0] != '^' && !text[strcspn(text, "\\{}*")]) {
    vterm_phrase* p = v->phrase;
    init_lowered_text_vterm_phrase(p, text, context, alph_of(index));
    if (p->count == 0) make_word(v, ABSENT);
    else if (p->count == 1) make_word(v, (uint32_t)get_int_array(p->term_ids, 0));
    else v->kind = VTERM_PHRASE;
    give_chunks(v, chunk, request_chunks);
    return 0;
  }
  // Every word of a request comes here: its work text is the context's
  // scratch string when there is one, not a new allocation.
  scratch_pool* pool = context ? context->scratch : nullptr;
  // Room for the worst case: a character becomes at most two, plus ^, $ and the final zero. The
  // text (* gives ^\(.*$, 6 characters and the zero, 7 = 2 * 2 + 3.
  d_string* work = pool ? get_tmp_d_string(pool) : new_d_string(2 * strlen(text) + 3);
  // A pooled string may be shorter than needed, so it is grown first; if that fails it goes back
  // to the pool and v stays as it was.
  if (work && pool && !reserve_d_string(work, 2 * strlen(text) + 3)) {
    release_tmp_d_string(pool, work);
    work = nullptr;
  }
  if (!work) return 0;
  // Tested before the star, since a regular expression may hold stars of its own.
  if (text[0] == '^') {
    unescape(work, text);
    expand_into(v, work->buf, chunk, set, request_chunks, index, context);
  } else if (has_unescaped_star_query_terms(text)) {
    wildcard_pattern_query_terms(work, text);
    expand_into(v, work->buf, chunk, set, request_chunks, index, context);
  } else {
    phrase_text(work, text);
    vterm_phrase* p = v->phrase;
    init_text_vterm_phrase(p, work->buf, context, alph_of(index));
    if (p->count == 0) make_word(v, ABSENT);
    else if (p->count == 1) make_word(v, (uint32_t)get_int_array(p->term_ids, 0));
    else v->kind = VTERM_PHRASE;
  }
  if (pool) release_tmp_d_string(pool, work);
  else free_d_string(work);
  give_chunks(v, chunk, request_chunks);
  return 0;
}

uint32_t init_query_vterm(vterm* v, const char* text, uint32_t chunk, vterm_set* set,
                          const qix_term_filter* request_chunks, qix* index, qix_query_context* context) {
  query_tree* tree = parse_query_tree(text, nullptr, context ? context->scratch : nullptr);
  if (!tree) return 1;
  init_query_tree_vterm(v, tree, chunk, set, request_chunks, index, context);
  free_query_tree(context ? context->scratch : nullptr, tree);
  // Conversion gives filter state to children only; the top vterm gets its own here.
  give_chunks(v, chunk, request_chunks);
  return 0;
}

uint32_t init_query_tree_vterm(vterm* v, const query_tree* node, uint32_t chunk, vterm_set* set,
                               const qix_term_filter* request_chunks, qix* index, qix_query_context* context) {
  if (!v || !node) return 0;
  switch (node->type) {
    case QUERY_TREE_WORD:
      make_word(v, ABSENT);
      init_text_vterm_word(v->term, node->text->buf, context, alph_of(index));
      return 1;
    case QUERY_TREE_PHRASE: {
      v->kind = VTERM_PHRASE;
      vterm_phrase* p = v->phrase;
      qix_alph* alph = alph_of(index);
      for (uint32_t i = 0; i < node->count; i++) {
        const query_tree* word = get_child_query_tree(node, i);
        // An unknown word keeps its place in the phrase as ABSENT; leaving it out would let the
        // remaining words match as if the phrase had never named it.
        uint32_t id = ABSENT;
        if (alph) {
          d_string* copy = new_copy_d_string(word->text->buf);
          if (copy) {
            id = lookup_term_qix_alph(alph, copy->buf, 0, 1, 0, context ? context->scratch : nullptr);
            free_d_string(copy);
          }
        }
        if (set_int_array(p->term_ids, p->count, (int32_t)id)) p->count++;
      }
      return node->count;
    }
    case QUERY_TREE_ALTERNATIVES:
      return init_alternatives(v, node, chunk, set, request_chunks, index, context);
    case QUERY_TREE_SEQUENCE:
    case QUERY_TREE_PROXIMITY: {
      v->kind = VTERM_BOOL;
      v->bool_part->op = VTERM_ORDDIST;
      int64_t words = 0;
      for (uint32_t i = 0; i < node->count; i++) {
        vterm* child = add_vterm(set);
        if (!child) break;
        // Unknown words count too, though add_tree_child drops them: t0 nope t3 gives 3 words and
        // parameter 2 over two children, so the room for the missing word is kept.
        words += init_query_tree_vterm(child, get_child_query_tree(node, i), chunk, set, request_chunks, index,
                                       context);
        add_tree_child(v, child, chunk, request_chunks);
      }
      // The count is signed, so an empty sequence gives -1 and is held at 0 instead of wrapping.
      if (node->type == QUERY_TREE_SEQUENCE) v->bool_part->param = words - 1 > 0 ? (uint32_t)(words - 1) : 0;
      else v->bool_part->param = context ? context->proximity_window : 0;
      return 1;
    }
    default:
      return 0;
  }
}
