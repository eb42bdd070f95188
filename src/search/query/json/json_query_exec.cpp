// Query trees of JSON requests turned into vterms over the loaded index, and
// the highlighted copies of field values.
#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/query/json/json_search.h"
#include "search/index/core/field_terms.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_filter.h"
#include "search/postings/cursors/vterm_word.h"
#include "search/index/wildcard_expander/wildcard_expander.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/hash/hash_string.h"
#include "containers/list/string_list_table.h"
#include "containers/string_map/string_map.h"
#include "containers/trie/byte_count_table.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

namespace {

constexpr uint32_t NONE = 100000000;

enum : uint32_t { REQUIRED = 0, OPTIONAL = 1, EXCLUDED = 2 };

// The id of a word in the index alphabet, case-folded, never added.
uint32_t word_id(qix* x, d_string* work, const char* word) {
  if (!x->alph) return NONE;
  set_d_string(work, word);
  return lookup_term_qix_alph(x->alph, work->buf, 0, 1, 0, nullptr);
}

// The anchored pattern of a wildcard word: every regular-expression
// metacharacter escaped and each '*' standing for any run of bytes, so that
// the word's other bytes match only themselves and only whole terms match.
void wildcard_pattern(d_string* out, const char* word) {
  reset_d_string(out);
  append_char_d_string(out, '^');
  for (const char* p = word; *p; p++) {
    if (*p == '*') {
      append_fast_d_string(out, ".*");
      continue;
    }
    if (strchr("\\^$.|?+()[]{}", *p)) append_char_d_string(out, '\\');
    append_char_d_string(out, *p);
  }
  append_char_d_string(out, '$');
}

// The words of one query group in entry order (the table hands them back newest first).
void group_words(d_strings* out, string_list_table* t, uint32_t group) {
  clear_d_strings(out);
  uint64_t cursor = 0;
  uint32_t n = 0;
  for (const char* w = first_string_list_table(t, group, &cursor); w; w = next_string_list_table(t, &cursor)) {
    append_d_strings(out, w);
    n++;
  }
  for (uint32_t i = 0; i < n / 2; i++) swap_d_strings(out, i, n - 1 - i);
}

struct simple_work {
  json_search_context* c;
  qix* x;
  d_string* text;
  d_strings* words;
  int_array* ids;
  int_array* expanded;
  int_array* fields;       // field ids restricting every term
  int_array* highlighters; // numbers of the highlighters the query feeds
  uint32_t field_count;
  uint32_t highlighter_count;
};

void feed_highlighters(simple_work& w, const uint32_t* ids, uint32_t n) {
  for (uint32_t h = 0; h < w.highlighter_count; h++)
    add_highlight_terms_json_search(w.c, ids, n, (uint32_t)get_int_array(w.highlighters, h));
}

vterm* restricted_word(simple_work& w, uint32_t id, vterm* parent) {
  vterm* v = add_word_vterm(w.c->pool, id, parent);
  if (!v) return nullptr;
  for (uint32_t f = 0; f < w.field_count; f++) add_chunk_vterm(v, (uint32_t)get_int_array(w.fields, f));
  return v;
}

// The phrase of one group under parent; false when no memory.
bool add_group(simple_work& w, string_list_table* t, uint32_t group, vterm* parent, bool excluded) {
  group_words(w.words, t, group);
  uint32_t n = w.words->count;
  vterm* phrase = add_bool_vterm(w.c->pool, VTERM_ORDDIST, n - 1, parent);
  if (!phrase) return false;
  bool wildcard = false;
  for (uint32_t i = 0; i < n; i++) {
    const char* word = get_d_strings(nullptr, w.words, i);
    if (strchr(word, '*')) {
      wildcard = true;
      set_int_array(w.ids, i, (int32_t)NONE);
      wildcard_pattern(w.text, word);
      uint32_t count = pcre_expand_string_to_term_ids_qix_wildcard_expander(w.expanded, w.text->buf, w.x, w.c->exec);
      vterm* any = add_bool_vterm(w.c->pool, VTERM_OR, 0, phrase);
      if (!any) return false;
      for (uint32_t k = 0; k < count; k++) {
        uint32_t id = (uint32_t)get_int_array(w.expanded, k);
        if (!restricted_word(w, id, any)) return false;
        feed_highlighters(w, &id, 1);
      }
      continue;
    }
    uint32_t id = word_id(w.x, w.text, word);
    set_int_array(w.ids, i, (int32_t)id);
    if (!restricted_word(w, id, phrase)) return false;
  }
  if (!wildcard && !excluded && n) feed_highlighters(w, (const uint32_t*)w.ids->items, n);
  return true;
}

vterm* exec_simplequery_json(json_simplequery* q, json_search_context* c) {
  qix* x = c->exec->current;
  tokenizer_o* t = x ? get_tokenizer_qix(x) : nullptr;
  if (!t) return nullptr;
  string_list_table* groups[3] = {new_string_list_table(), new_string_list_table(), new_string_list_table()};
  uint32_t counts[3] = {0, 0, 0};
  simple_work w = {c, x, new_d_string(32), new_d_strings(8), new_int_array(8), new_int_array(8),
                   new_int_array(4), new_int_array(4), 0, 0};
  tkzo_state* state = new_state_tokenizer_o(t);
  vterm* root = nullptr;
  bool ok = groups[0] && groups[1] && groups[2] && w.text && w.words && w.ids && w.expanded && w.fields &&
            w.highlighters && state;
  if (ok) {
    const uint32_t by_default = q->op == 0 ? REQUIRED : OPTIONAL;
    uint32_t current = by_default;
    bool in_phrase = false;
    const char* text = q->text->buf;
    // Signs and quotes count only as tokens of their own.
    for (tkzo_state* s = first_token_tokenizer_o(t, state, text); s && ok; s = next_token_tokenizer_o(t, state, text)) {
      const char* token = s->text && s->text->buf ? s->text->buf : "";
      if (in_phrase) {
        if (strcmp(token, "\"") == 0) {
          counts[current]++;
          current = by_default;
          in_phrase = false;
        } else {
          ok = add_string_list_table(groups[current], counts[current], token) != 0;
        }
      } else if (strcmp(token, "\"") == 0) {
        in_phrase = true;
      } else if (strcmp(token, "+") == 0) {
        current = REQUIRED;
      } else if (strcmp(token, "-") == 0) {
        current = EXCLUDED;
      } else {
        ok = add_string_list_table(groups[current], counts[current]++, token) != 0;
        current = by_default;
      }
    }
    // A phrase still open at the end, or no group at all, gives no query.
    if (in_phrase || counts[0] + counts[1] + counts[2] == 0) ok = false;
  }
  if (ok) {
    for (uint32_t i = 0; i < q->fields->count; i++) {
      const char* name = get_d_strings(nullptr, q->fields, i);
      uint32_t id = x->field_names ? find_text_field_qix(name, x->field_names) : NONE;
      set_int_array(w.fields, w.field_count++, (int32_t)id);
      if (uint32_t h = find_highlighter_json_search(c, name)) set_int_array(w.highlighters, w.highlighter_count++, (int32_t)h);
    }
    root = add_bool_vterm(c->pool, VTERM_AND, 0, nullptr);
    vterm* window = nullptr;
    vterm* alternatives = nullptr;
    if (root && counts[REQUIRED] + counts[OPTIONAL]) {
      if (q->proximity != 0) window = add_bool_vterm(c->pool, VTERM_DIST, (uint32_t)q->proximity, root);
      if (counts[OPTIONAL] && q->op == 1 && q->proximity == 0)
        alternatives = add_bool_vterm(c->pool, VTERM_OR, 0, root);
    }
    ok = root != nullptr;
    for (uint32_t g = 0; ok && g < counts[REQUIRED]; g++)
      ok = add_group(w, groups[REQUIRED], g, window ? window : root, false);
    for (uint32_t g = 0; ok && g < counts[OPTIONAL]; g++)
      ok = add_group(w, groups[OPTIONAL], g, window ? window : alternatives ? alternatives : root, false);
    for (uint32_t g = 0; ok && g < counts[EXCLUDED]; g++) {
      vterm* no = add_bool_vterm(c->pool, VTERM_NOT, 0, root);
      ok = no && add_group(w, groups[EXCLUDED], g, no, true);
    }
    if (!ok) root = nullptr;
  }
  if (state) free_state_tokenizer_o(t, state, 0);
  for (string_list_table* g : groups) free_string_list_table(g);
  free_d_string(w.text);
  if (w.words) free_d_strings(w.words, w.words->owner);
  free_array(w.ids);
  free_array(w.expanded);
  free_array(w.fields);
  free_array(w.highlighters);
  return root;
}

// A composite over its children's translations, in order; a child that
// gives no term makes the whole composite give none.
vterm* exec_composite_json(json_composite* q, json_search_context* c, uint32_t op) {
  if (q->count == 0) return nullptr;
  vterm* root = add_bool_vterm(c->pool, op, 0, nullptr);
  if (!root) return nullptr;
  for (uint32_t i = 0; i < q->count; i++) {
    json_query* child = (json_query*)get_ptr_array(q->children, i);
    vterm* parent = root;
    if (q->kind == JSON_QUERY_NOT) {
      parent = add_bool_vterm(c->pool, VTERM_NOT, 0, root);
      if (!parent) return nullptr;
    }
    vterm* v = child ? exec_json_query(child, c) : nullptr;
    if (!v || !add_child_vterm(parent, v)) return nullptr;
  }
  return root;
}

vterm* exec_rangefilter_json(json_rangefilter* q, json_search_context* c) {
  string_map* m = q->bounds;
  const char* type = find_value_string_map("type", m);
  return add_range_filter_vterm(c->pool, find_value_string_map("field", m), type ? type : "string",
                                find_value_string_map("lt", m), find_value_string_map("lte", m),
                                find_value_string_map("gt", m), find_value_string_map("gte", m), nullptr);
}

vterm* exec_geofilter_json(json_geofilter* q, json_search_context* c) {
  return add_shape_filter_vterm(c->pool, q->field->buf, q->shape->buf, nullptr);
}

vterm* exec_fieldmatch_json(json_fieldmatch* q, json_search_context* c) {
  qix* x = c->exec->current;
  vterm* any = add_bool_vterm(c->pool, VTERM_OR, 0, nullptr);
  d_string* term = new_d_string(64);
  if (!any || !term || !x) {
    free_d_string(term);
    return nullptr;
  }
  for (uint32_t i = 0; i < q->terms->count; i++) {
    const char* value = get_d_strings(nullptr, q->terms, i);
    if (!encode_text_field_term(term, q->field->buf, value, (uint32_t)strlen(value)) || !x->alph) continue;
    uint32_t id = lookup_term_qix_alph(x->alph, term->buf, 0, 0, 0, nullptr);
    if (id != NONE && !add_word_vterm(c->pool, id, any)) {
      any = nullptr;
      break;
    }
  }
  free_d_string(term);
  return any;
}

}  // namespace

vterm* exec_json_query(json_query* q, json_search_context* c) {
  if (!q) return nullptr;
  switch (q->kind) {
    case JSON_QUERY_SIMPLE: return exec_simplequery_json((json_simplequery*)q, c);
    case JSON_QUERY_AND: return exec_composite_json((json_composite*)q, c, VTERM_AND);
    case JSON_QUERY_OR: return exec_composite_json((json_composite*)q, c, VTERM_OR);
    case JSON_QUERY_NOT: return exec_composite_json((json_composite*)q, c, VTERM_AND);
    case JSON_QUERY_RANGE: return exec_rangefilter_json((json_rangefilter*)q, c);
    case JSON_QUERY_GEO: return exec_geofilter_json((json_geofilter*)q, c);
    case JSON_QUERY_FIELDMATCH: return exec_fieldmatch_json((json_fieldmatch*)q, c);
    default: return nullptr;
  }
}

uint32_t find_highlighter_json_search(json_search_context* c, const char* field) {
  return (uint32_t)find_ml_hash_string(c->highlight_fields, field);
}

namespace {

// Highlighting work of one context, made on first use and kept in its
// execution context's pointer list (entry 0) until the context is freed.
//
// A value's tokens need only the ids the highlighters hold: a token whose
// normalised text is not the text of one of them can match nothing, so it is
// told apart without a lookup in the index alphabet. keys maps the text of
// every id fed to the highlighters to the id a lookup of that text gives; a
// token found there has that id. The others take 100000000, unless a fed id
// was 100000000 itself or has no text, when they are looked up as before.
// The bits of the texts' hashes turn most tokens away before their text is
// normalised and looked for.
struct highlight_work {
  hash_string* keys;       // term text -> id, for the ids fed in this request
  int_array* fed;          // ids fed to the highlighters in this request
  uint32_t fed_count;
  uint32_t keyed_count;    // leading entries of fed already in keys
  uint32_t look_up_rest;   // 1: tokens not in keys are looked up
  uint32_t pad;
  tokenizer_o* tokenizer;  // the one state was made for (the loaded index's)
  tkzo_state* state;
  d_string* key;           // a token's normalised text
  uint64_t hashes[16];     // bit h mod 1024 set for the hash h of each text in keys
};

inline bool maybe_keyed(const highlight_work* w, uint64_t h) { return (w->hashes[(h >> 6) & 15] >> (h & 63)) & 1; }

highlight_work* get_highlight_work(json_search_context* c, bool make) {
  ptr_array* slots = c->exec ? c->exec->pointers : nullptr;
  if (!slots) return nullptr;
  auto* w = (highlight_work*)get_ptr_array(slots, 0);
  if (w || !make) return w;
  w = (highlight_work*)alloc_zeroed_mem(sizeof(highlight_work));
  if (!w) return nullptr;
  w->keys = new_hash_string(1009, 0);
  w->fed = new_int_array(16);
  w->key = new_d_string(32);
  if (!w->keys || !w->fed || !w->key || !set_ptr_array(slots, 0, w)) {
    free_hash_string(w->keys);
    free_array(w->fed);
    free_d_string(w->key);
    free_mem(w);
    return nullptr;
  }
  return w;
}

// Keys the ids fed since the last call; false when no memory.
bool key_fed_ids(highlight_work* w, qix* x) {
  for (; w->keyed_count < w->fed_count; w->keyed_count++) {
    uint32_t id = (uint32_t)get_int_array(w->fed, w->keyed_count);
    const char* text = id != NONE && x->alph ? get_term_qix_alph(x->alph, id) : nullptr;
    if (!text || !*text) {
      w->look_up_rest = 1;
      continue;
    }
    uint64_t n = strlen(text);
    if (!reserve_factor_d_string(w->key, n + 1, 2.0f)) return false;
    set_bytes_d_string(w->key, text, n);
    uint32_t found = lookup_term_qix_alph(x->alph, w->key->buf, 0, 0, 0, nullptr);
    if (found == NONE) continue;  // no token's text leads to this id
    uint32_t count = w->keys->count;
    if (set_hash_string(w->keys, w->key->buf, found) == count && find_hash_string(w->key->buf, w->keys) != found)
      return false;
    uint64_t h = hash_term_key_qix_alph(w->key->buf, 0);
    w->hashes[(h >> 6) & 15] |= 1ull << (h & 63);
  }
  return true;
}

// The term id of a token, as a case-folding lookup in the index alphabet
// gives it when that id is one the highlighters hold, else 100000000 or (when
// that cannot be told) the lookup's own answer.
uint32_t token_id(highlight_work* w, qix* x, const char* token) {
  bool maybe = maybe_keyed(w, hash_term_key_qix_alph(token, 1));
  if (!maybe && !w->look_up_rest) return NONE;
  const char* key = normalise_term_qix_alph(w->key, token);
  if (!key) return NONE;
  if (maybe) {
    uint32_t id = find_hash_string(key, w->keys);
    if (id != NONE) return id;
  }
  return w->look_up_rest ? lookup_term_qix_alph(x->alph, w->key->buf, 0, 0, 0, nullptr) : NONE;
}

// Stores value at entry i, in place while the array is long enough; false when no memory.
inline bool put(int_array* a, uint32_t i, uint32_t value) {
  if (i < a->size) {
    a->items[i] = (int32_t)value;
    return true;
  }
  return set_int_array(a, i, (int32_t)value) != nullptr;
}

}  // namespace

void add_highlight_terms_json_search(json_search_context* c, const uint32_t* ids, uint32_t count, uint32_t number) {
  auto* t = (byte_count_table*)get_ptr_array(c->highlighters, number);
  if (!t || !count) return;
  add_units_byte_count_table(t, ids, count);
  highlight_work* w = get_highlight_work(c, true);
  for (uint32_t i = 0; i < count; i++) {
    // Without a record of the id its tokens are looked up.
    if (!w || !set_int_array(w->fed, w->fed_count, (int32_t)ids[i])) {
      if (w) w->look_up_rest = 1;
      continue;
    }
    w->fed_count++;
  }
}

void reset_highlight_work_json_search(json_search_context* c) {
  highlight_work* w = get_highlight_work(c, false);
  if (!w) return;
  if (w->state) free_state_tokenizer_o(w->tokenizer, w->state, 0);
  w->state = nullptr;
  w->tokenizer = nullptr;
  clear_hash_string(w->keys);
  memset(w->hashes, 0, sizeof w->hashes);
  w->fed_count = 0;
  w->keyed_count = 0;
  w->look_up_rest = 0;
}

void free_highlight_work_json_search(json_search_context* c) {
  highlight_work* w = get_highlight_work(c, false);
  if (!w) return;
  reset_highlight_work_json_search(c);
  set_ptr_array(c->exec->pointers, 0, nullptr);
  free_hash_string(w->keys);
  free_array(w->fed);
  free_d_string(w->key);
  free_mem(w);
}

void mark_spans_json_search(d_string* out, const char* value, const int_array* starts, const int_array* ends,
                            const int_array* firsts, const int_array* lasts, uint32_t matches, const char* tag) {
  reset_d_string(out);
  if (matches == 0) {
    append_fast_d_string(out, value);
    return;
  }
  auto close_span = [&](uint32_t s, uint32_t e) {
    uint32_t from = (uint32_t)get_int_array(starts, s), to = (uint32_t)get_int_array(ends, e);
    append_char_d_string(out, '<');
    append_fast_d_string(out, tag);
    append_char_d_string(out, '>');
    append_bytes_d_string(out, value + from, to + 1 - from);
    append_fast_d_string(out, "</");
    append_fast_d_string(out, tag);
    append_char_d_string(out, '>');
  };
  uint32_t s = (uint32_t)get_int_array(firsts, 0), e = (uint32_t)get_int_array(lasts, 0);
  append_bytes_d_string(out, value, (uint32_t)get_int_array(starts, s));
  for (uint32_t m = 1; m < matches; m++) {
    uint32_t f = (uint32_t)get_int_array(firsts, m), l = (uint32_t)get_int_array(lasts, m);
    if (f > e) {
      close_span(s, e);
      uint32_t after = (uint32_t)get_int_array(ends, e) + 1;
      append_bytes_d_string(out, value + after, (uint32_t)get_int_array(starts, f) - after);
      s = f;
      e = l;
    } else if (l > e) {
      e = l;
    }
  }
  close_span(s, e);
  append_fast_d_string(out, value + (uint32_t)get_int_array(ends, e) + 1);
}

const char* highlight_value_json_search(d_string* out, json_search_context* c, const char* value, uint32_t number) {
  qix_query_context* e = c->exec;
  qix* x = e->current;
  auto* table = (byte_count_table*)get_ptr_array(c->highlighters, number);
  tokenizer_o* t = x ? get_tokenizer_qix(x) : nullptr;
  set_d_string(out, value);
  // An empty highlighter matches nothing: the value stays as it is.
  if (!table || !t || table->key_count == 0) return out->buf;
  highlight_work* w = get_highlight_work(c, true);
  if (!w || !key_fed_ids(w, x)) return out->buf;
  if (!w->state) {
    w->state = new_state_tokenizer_o(t);
    w->tokenizer = t;
    if (!w->state) return out->buf;
  }
  // Without an alphabet every token is absent from it, and so are the fed ids.
  bool alphabet = x->alph != nullptr;
  int_array *ids = e->term_ids, *starts = e->token_starts, *ends = e->token_ends;
  uint64_t length = strlen(value);
  uint32_t n = 0, last_end = 0;
  for (tkzo_state* s = first_token_tokenizer_o(t, w->state, value); s; s = next_token_tokenizer_o(t, w->state, value)) {
    // Offsets outside the text or going backwards mark nothing.
    if (s->end < s->start || s->end >= length || (n && s->start <= last_end)) return out->buf;
    uint32_t id = alphabet ? token_id(w, x, s->text && s->text->buf ? s->text->buf : "") : NONE;
    if (!put(ids, n, id) || !put(starts, n, s->start) || !put(ends, n, s->end)) return out->buf;
    last_end = s->end;
    n++;
  }
  if (!n) return out->buf;
  uint32_t matches = segment_units_byte_count_table(e->match_first, e->match_last, table, (const uint32_t*)ids->items, n);
  if (matches) mark_spans_json_search(out, value, starts, ends, e->match_first, e->match_last, matches, c->tag->buf);
  return out->buf;
}
