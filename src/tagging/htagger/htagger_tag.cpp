// htagger: tagging. A model with an HN tagger hands the text to the HN
// pipeline; an older model tags with its own dictionary, multiword
// classifier and rule automaton:
//
//   the text's tokens become the line ". w1 w2 ...", retokenized with the
//   model's tokenizer (token 0 is the ".");
//   multiword terms of the classifier give matches (tags, weight, analysis);
//   every token gets an analysis string, a first tag and a weight;
//   multiword terms with an analysis compress the line into elements;
//   the rule automaton, walked over word and ':TAG' labels, gives more matches;
//   matches raise tokens' weights and set their tags, in order;
//   each token's lemma comes from its analysis item of the chosen tag.
//
// Every work object lives in the workspace or the results and is reused.
#include <stdlib.h>
#include <string.h>

#include "encoding/chmap/chmap_convert.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_compound.h"
#include "morphology/mrph_dic/mrph_dic_builder.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_internal.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Latin-1 capitals (ASCII and 0xC0-0xDE but the multiplication sign).
bool is_upper(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
uint8_t to_lower(uint8_t c) { return is_upper(c) ? (uint8_t)(c + 32) : c; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Digits, with ',' or '.' allowed after the first byte.
bool is_number(const char* s) {
  if (!is_digit((uint8_t)s[0])) return false;
  for (const char* p = s + 1; *p; p++)
    if (!is_digit((uint8_t)*p) && *p != ',' && *p != '.') return false;
  return true;
}

bool ends_with(const char* s, const char* tail) {
  size_t n = strlen(s), m = strlen(tail);
  return n >= m && memcmp(s + n - m, tail, m) == 0;
}

// Takes a reference on an object whose count of 0 means "one holder".
template <class T>
void hold(T* object, uint32_t T::*count) {
  if (object->*count == 0) object->*count = 1;
  object->*count += 1;
}

void release_tokenizer(tokenizer_o* t) {
  if (t) free_tokenizer_o(t, t->owner);
}

// The token table's tokenizer becomes t: token states made by another one go first.
bool install_tokenizer(htagger_tokens* k, tokenizer_o* t) {
  if (k->tokenizer == t) return true;
  free_token_list(k->tokens, k->tokenizer, 0);
  free_token_list(k->element_list, k->tokenizer, 0);
  k->tokens = new_token_list();
  k->element_list = new_token_list();
  release_tokenizer(k->tokenizer);
  k->tokenizer = t;
  hold(t, &tokenizer_o::ref_count);
  return k->tokens && k->element_list;
}

void install_user_dic(htagger_tokens* k, hash_string* d) {
  if (!d || k->user_dic == d) return;
  if (k->user_dic) release_hash_string(k->user_dic, k->user_dic->owner);
  k->user_dic = d;
  if (d->refcount == 0) d->refcount = 1;
  d->refcount++;
}

struct run {
  htagger* t;
  htagger_workspace* w;
  htagger_tokens* k;
  htagger_matches* m;
  hash_string* user_dic;
  uint32_t L;  // tokens of the line
  bool elements_tokenized;
};

const char* line_token(run& x, uint32_t l) { return get_text_token_list(x.k->tokens, l); }

void add_match(run& x, uint32_t first, uint32_t last, const char* tags, size_t tags_len, uint32_t weight,
               const char* analysis, size_t analysis_len) {
  htagger_matches* m = x.m;
  uint32_t j = m->count;
  set_int_array(m->spans, 2 * j, (int32_t)first);
  set_int_array(m->spans, 2 * j + 1, (int32_t)last);
  set_int_array(m->weights, j, (int32_t)weight);
  set_int_array(m->tag_starts, j, (int32_t)m->tags->len);
  append_bytes_d_string(m->tags, tags, tags_len);
  append_char_d_string(m->tags, '\0');
  set_int_array(m->analysis_starts, j, (int32_t)m->analyses->len);
  append_bytes_d_string(m->analyses, analysis, analysis_len);
  append_char_d_string(m->analyses, '\0');
  m->count++;
}

const char* match_tags(run& x, uint32_t j) { return x.m->tags->buf + x.m->tag_starts->items[j]; }
const char* match_analysis(run& x, uint32_t j) { return x.m->analyses->buf + x.m->analysis_starts->items[j]; }
uint32_t match_first(run& x, uint32_t j) { return (uint32_t)x.m->spans->items[2 * j]; }
uint32_t match_last(run& x, uint32_t j) { return (uint32_t)x.m->spans->items[2 * j + 1]; }

// Step 3: multiword terms of the classifier over the line's tokens joined by "/".
void multiword_matches(run& x) {
  if (!x.t->multiwords) return;
  d_string* joined = x.w->line;
  join_tokens_token_list(joined, x.k->tokens, nullptr, nullptr);
  for (uint64_t i = 0; i < joined->len; i++) joined->buf[i] = (char)to_lower((uint8_t)joined->buf[i]);
  d_string* infos = x.w->work;
  set_d_string(infos, "");
  uint32_t n = match_info_strings_classifier(x.w->pairs, x.w->offsets, infos, joined->buf, '/', x.t->multiwords, 0,
                                             1, nullptr);
  const char* info = infos->buf;
  const char* end = infos->buf + infos->len;
  for (uint32_t j = 0; j < n && info < end; j++) {
    size_t len = strnlen(info, (size_t)(end - info));
    const char* colon1 = (const char*)memchr(info, ':', len);
    const char* tags_end = colon1 ? colon1 : info + len;
    const char* weight = colon1 ? colon1 + 1 : info + len;
    const char* colon2 = (const char*)memchr(weight, ':', (size_t)(info + len - weight));
    const char* weight_end = colon2 ? colon2 : info + len;
    const char* analysis = colon2 ? colon2 + 1 : info + len;
    uint32_t w = HTAGGER_DEFAULT_MATCH_WEIGHT;
    if (weight_end > weight && !(weight_end - weight == 1 && *weight == '-')) {
      char number[16] = {};
      size_t k = (size_t)(weight_end - weight) < sizeof number - 1 ? (size_t)(weight_end - weight) : sizeof number - 1;
      memcpy(number, weight, k);
      w = (uint32_t)strtoul(number, nullptr, 10);
    }
    uint32_t first = (uint32_t)get_int_array(x.w->pairs, 2 * j), last = (uint32_t)get_int_array(x.w->pairs, 2 * j + 1);
    if (first <= last && last < x.L)
      add_match(x, first, last, info, (size_t)(tags_end - info), w, analysis, (size_t)(info + len - analysis));
    info += len + 1;
  }
  x.m->classifier_count = x.m->count;
}

// An analysis string for word from the user dictionary (unless word is ".") or
// the morphology dictionary into out; true when one was found.
bool lookup_analysis(run& x, d_string* out, const char* word) {
  set_d_string(out, "");
  if (x.user_dic && strcmp(word, ".") != 0 && get_svalue_hash_string(out, word, x.user_dic) != QB_ABSENT &&
      out->len)
    return true;
  set_d_string(out, "");
  if (x.t->dic && lookup_word_or_compound_mdic(out, word, x.t->dic, x.w->morphology) && out->len) return true;
  set_d_string(out, "");
  return false;
}

bool lookup_dictionary(run& x, d_string* out, const char* word) {
  set_d_string(out, "");
  if (x.t->dic && lookup_word_or_compound_mdic(out, word, x.t->dic, x.w->morphology) && out->len) return true;
  set_d_string(out, "");
  return false;
}

// Step 4: each token's analysis string, first tag and weight.
void analyse_tokens(run& x) {
  htagger_tokens* k = x.k;
  d_string* a = x.w->work;
  d_string* low = x.w->line;  // the line is tokenized and joined by now
  for (uint32_t l = 0; l < x.L; l++) {
    const char* s = line_token(x, l);
    if (!s) s = "";
    const char* tag = nullptr;
    uint32_t weight = 1;
    if (is_number(s)) {
      set_d_string(a, s);
      append_d_string(a, ":digit");
      tag = "digit";
    } else {
      bool capital = is_upper((uint8_t)s[0]);
      set_d_string(low, s);
      if (capital && low->len) low->buf[0] = (char)to_lower((uint8_t)low->buf[0]);
      const char* previous = l > 0 ? line_token(x, l - 1) : nullptr;
      bool after_stop = previous && (previous[0] == '.' || previous[0] == '!' || previous[0] == '?');
      bool found;
      if (capital && after_stop && strcmp(s, "I") != 0) {
        found = lookup_analysis(x, a, low->buf);
      } else {
        found = lookup_analysis(x, a, s);
        if (!found && capital) found = lookup_dictionary(x, a, low->buf);
      }
      if (found) {
        if (strchr(a->buf, ',')) {
          tag = "";
          weight = 0;
        } else {
          const char* colon = strrchr(a->buf, ':');
          tag = colon ? colon + 1 : "";
          weight = 49999;
        }
        set_d_strings(k->tags, l, tag);
        set_d_strings(k->analyses, l, a->buf);
        set_int_array(k->weights, l, (int32_t)weight);
        continue;
      }
      bool separator = s[0] && !s[1] && (s[0] == ',' || s[0] == '.' || s[0] == '!' || s[0] == '?');
      tag = separator ? "sep" : capital ? "PN" : "inc";
      set_d_string(a, s);
      append_char_d_string(a, ':');
      append_d_string(a, tag);
    }
    set_d_strings(k->tags, l, tag);
    set_d_strings(k->analyses, l, a->buf);
    set_int_array(k->weights, l, (int32_t)weight);
  }
}

// Step 5: multiword terms with an analysis become one element at their first
// token; every other token is an element of its own text.
void build_elements(run& x) {
  htagger_tokens* k = x.k;
  k->element_count = 0;
  x.elements_tokenized = false;
  uint32_t mc = x.m->classifier_count;
  bool any = false;
  for (uint32_t j = 0; j < mc && !any; j++) any = match_analysis(x, j)[0] != 0;
  if (!any) return;
  // Each token's last covering match of more than one token with an analysis.
  int_array* owner = x.w->paths;
  if (!reserve_int_array(owner, x.L)) return;
  for (uint32_t p = 0; p < x.L; p++) owner->items[p] = (int32_t)QB_ABSENT;
  for (uint32_t j = 0; j < mc; j++)
    if (match_last(x, j) > match_first(x, j) && match_analysis(x, j)[0])
      for (uint32_t p = match_first(x, j); p <= match_last(x, j) && p < x.L; p++) owner->items[p] = (int32_t)j;
  // Whether a match lies inside another (0 not known yet, 1 inside, 2 not).
  int_array* inside = x.w->next_paths;
  if (!reserve_int_array(inside, mc)) return;
  for (uint32_t j = 0; j < mc; j++) inside->items[j] = 0;
  auto inside_another = [&](uint32_t j) {
    if (inside->items[j] == 0) {
      inside->items[j] = 2;
      for (uint32_t i = 0; i < mc; i++) {
        bool contains = match_first(x, i) <= match_first(x, j) && match_last(x, i) >= match_last(x, j);
        bool same = match_first(x, i) == match_first(x, j) && match_last(x, i) == match_last(x, j);
        if (i != j && contains && !same) inside->items[j] = 1;
      }
    }
    return inside->items[j] == 1;
  };
  int_array* element = x.w->offsets;  // free once the multiword matches are stored
  if (!reserve_int_array(element, x.L)) return;
  for (uint32_t p = 0; p < x.L; p++) {
    uint32_t j = (uint32_t)owner->items[p];
    const char* text;
    if (j != QB_ABSENT && !inside_another(j)) {
      if (p != match_first(x, j)) {
        element->items[p] = (int32_t)(k->element_count - 1);
        continue;
      }
      text = match_analysis(x, j);
    } else {
      text = line_token(x, p);
    }
    element->items[p] = (int32_t)k->element_count;
    set_int_array(k->element_tokens, k->element_count, (int32_t)p);
    set_d_strings(k->spare, k->element_count, text ? text : "");
    k->element_count++;
  }
}

// The element holding token p (tokens are their own elements without compression).
uint32_t element_of(run& x, uint32_t p) {
  return x.k->element_count ? (uint32_t)x.w->offsets->items[p] : p;
}

// Element e's text: the elements joined by spaces are tokenized with the
// model's tokenizer the first time one is asked for.
const char* element_text(run& x, uint32_t e) {
  htagger_tokens* k = x.k;
  if (!x.elements_tokenized) {
    x.elements_tokenized = true;
    d_string* joined = x.w->work;
    set_d_string(joined, "");
    for (uint32_t i = 0; i < k->element_count; i++) {
      if (i) append_char_d_string(joined, ' ');
      append_d_string(joined, get_d_strings(nullptr, k->spare, i));
    }
    fill_token_list(k->element_list, joined->buf, k->tokenizer);
  }
  const char* text = e < k->element_list->count ? get_text_token_list(k->element_list, e) : nullptr;
  return text ? text : get_d_strings(nullptr, k->spare, e);
}

uint32_t element_first(run& x, uint32_t e) {
  return x.k->element_count ? (uint32_t)x.k->element_tokens->items[e] : e;
}

uint32_t element_last(run& x, uint32_t e) {
  if (!x.k->element_count) return e;
  return e + 1 < x.k->element_count ? (uint32_t)x.k->element_tokens->items[e + 1] - 1 : x.L - 1;
}

bool multiword_element(run& x, uint32_t e) {
  return x.k->element_count && e != 0 && element_last(x, e) > element_first(x, e);
}

// A workspace array filled from index 0; n values are in use (the array's
// own size is its capacity, kept from text to text).
struct list {
  int_array* a;
  uint32_t n;
  uint32_t at(uint32_t i) const { return (uint32_t)a->items[i]; }
  void push(uint32_t v) {
    if (set_int_array(a, n, (int32_t)v)) n++;
  }
};

void add_path(list& set, uint32_t state, uint32_t length) {
  for (uint32_t i = 0; i + 1 < set.n; i += 2)
    if (set.at(i) == state && set.at(i + 1) == length) return;
  set.push(state);
  set.push(length);
}

void add_rule_match(run& x, uint32_t rule, uint32_t first, uint32_t last) {
  htagger_rules* r = x.t->rule_table;
  if (rule >= r->outputs->count || rule >= r->weights->size) return;
  const char* tags = get_d_strings(nullptr, r->outputs, rule);
  add_match(x, first, last, tags, strlen(tags), (uint32_t)r->weights->items[rule], "", 0);
}

// Label ids of token m: its text with the first letter lower-cased, then ':'
// and the tag of every item of its analysis string; labels absent from the
// automaton's alphabet are left out.
void token_labels(run& x, alph_o* alph, uint32_t m, list& out) {
  out.n = 0;
  d_string* label = x.w->line;
  const char* s = line_token(x, m);
  set_d_string(label, s ? s : "");
  if (label->len) label->buf[0] = (char)to_lower((uint8_t)label->buf[0]);
  uint32_t id = find_alph_o(alph, label->buf);
  if (id != QB_ABSENT) out.push(id);
  const char* a = get_d_strings(nullptr, x.k->analyses, m);
  while (*a) {
    const char* comma = strchr(a, ',');
    const char* item_end = comma ? comma : a + strlen(a);
    const char* colon = nullptr;
    for (const char* p = a; p < item_end; p++)
      if (*p == ':') colon = p;
    if (colon) {
      set_d_string(label, ":");
      append_n_d_string(label, colon + 1, (uint64_t)(item_end - colon - 1));
      id = find_alph_o(alph, label->buf);
      if (id != QB_ABSENT) out.push(id);
    }
    a = comma ? comma + 1 : item_end;
  }
}

// Step 6: the rule automaton over the tokens.
void rule_matches(run& x) {
  fsobject* f = x.t->rules;
  if (!f || !x.t->rule_table || !f->getAlph || !f->firstTransLetX || !f->sizeTransX) return;
  alph_o* alph = f->getAlph(f, 0);
  if (!alph) return;
  htagger_workspace* w = x.w;
  uint32_t size = f->sizeTransX(f);
  if (size > w->iterator_size) {
    free_mem(w->iterator);
    w->iterator = (uint8_t*)alloc_zeroed_mem(size);
    w->iterator_size = w->iterator ? size : 0;
    if (!w->iterator) return;
  }
  fso_iter* it = (fso_iter*)w->iterator;
  list a{w->paths, 0}, b{w->next_paths, 0}, pending{w->pending, 0}, labels{w->labels, 0};
  list* cur = &a;
  list* next = &b;
  add_path(*cur, 0, 0);
  auto final_rule = [&](uint32_t state) {
    uint32_t v = f->stateType ? f->stateType(f, state) : 0;
    return v == 0 ? QB_ABSENT : v - 1;
  };
  for (uint32_t m = 0; m < x.L; m++) {
    next->n = 0;
    token_labels(x, alph, m, labels);
    for (uint32_t p = 0; p + 1 < cur->n; p += 2) {
      uint32_t state = cur->at(p), length = cur->at(p + 1);
      for (uint32_t q = 0; q < labels.n; q++) {
        uint32_t label = labels.at(q);
        for (fso_iter* t = f->firstTransLetX(f, it, state, label, 0); t; t = f->nextTransLetX(f, t, label, 0)) {
          uint32_t target = f->arrStateX(f, t);
          add_path(*next, target, length + 1);
          uint32_t rule = final_rule(target);
          if (rule != QB_ABSENT) add_rule_match(x, rule, length > m ? 0 : m - length, m);
        }
      }
    }
    // An element of several tokens is also tried as one label, waiting until its last token.
    uint32_t e = element_of(x, m);
    if (x.k->element_count && element_first(x, e) == m && multiword_element(x, e) && m + 1 != x.L &&
        m != x.k->element_count) {
      const char* text = element_text(x, e);
      const char* name = strcmp(text, "quenbrixN") == 0 ? ":N" : strcmp(text, "quenbrixNpl") == 0 ? ":Npl" : ":PN";
      uint32_t label = find_alph_o(alph, name);
      if (label != QB_ABSENT) {
        for (uint32_t p = 0; p + 1 < cur->n; p += 2) {
          uint32_t state = cur->at(p), length = cur->at(p + 1);
          for (fso_iter* t = f->firstTransLetX(f, it, state, label, 0); t; t = f->nextTransLetX(f, t, label, 0)) {
            pending.push(f->arrStateX(f, t));
            pending.push(length + 1);
            pending.push(element_last(x, e));
            pending.push(length > m ? 0 : m - length);
          }
        }
      }
    }
    for (uint32_t p = 0; p + 3 < pending.n;) {
      if (pending.at(p + 2) != m) {
        p += 4;
        continue;
      }
      uint32_t target = pending.at(p), length = pending.at(p + 1);
      uint32_t rule = final_rule(target);
      if (rule != QB_ABSENT) add_rule_match(x, rule, pending.at(p + 3), m);
      add_path(*next, target, length);
      // Drop the joined path: the last one takes its place.
      uint32_t last = pending.n - 4;
      for (uint32_t i = 0; i < 4; i++) pending.a->items[p + i] = pending.a->items[last + i];
      pending.n = last;
    }
    add_path(*next, 0, 0);
    list* swap = cur;
    cur = next;
    next = swap;
  }
}

// Token tok takes weight and tag when its weight is lower.
void raise(run& x, uint32_t tok, uint32_t weight, const char* tag, size_t len) {
  if (tok >= x.L || get_int_array(x.k->weights, tok) >= (int32_t)weight) return;
  set_int_array(x.k->weights, tok, (int32_t)weight);
  set_n_d_string(x.w->line, tag, len);
  set_d_strings(x.k->tags, tok, x.w->line->buf);
}

// Step 7: the matches in order, classifier matches first.
void apply_matches(run& x) {
  for (uint32_t j = 0; j < x.m->count; j++) {
    const char* tags = match_tags(x, j);
    uint32_t weight = (uint32_t)x.m->weights->items[j];
    uint32_t first = match_first(x, j), last = match_last(x, j);
    if (last >= x.L) continue;
    uint32_t k = 1;
    for (const char* p = tags; *p; p++) k += *p == '/';
    bool per_token = k == last - first + 1;
    uint32_t e_last = element_of(x, last);
    const char* part = tags;
    for (uint32_t i = 0; i < k; i++) {
      const char* slash = strchr(part, '/');
      size_t len = slash ? (size_t)(slash - part) : strlen(part);
      if (per_token) {
        raise(x, first + i, weight, part, len);
      } else if (e_last + 1 + i >= k) {
        uint32_t e = e_last + 1 + i - k;
        if (!multiword_element(x, e)) raise(x, element_first(x, e), weight, part, len);
      }
      part = slash ? slash + 1 : part + len;
    }
  }
}

// Step 8: each token's lemma from its analysis string and chosen tag.
void choose_lemmas(run& x) {
  d_string* lemma = x.w->work;
  for (uint32_t l = 0; l < x.L; l++) {
    const char* a = get_d_strings(nullptr, x.k->analyses, l);
    const char* s = line_token(x, l);
    if (!s) s = "";
    set_d_string(lemma, "");
    if (a[0] == ',' || ends_with(a, "ASCII") || ends_with(a, "digit")) {
      const char* colon = strrchr(a, ':');
      if (colon) {
        set_n_d_string(lemma, a, (uint64_t)(colon - a));
        set_d_strings(x.k->tags, l, colon + 1);
      } else {
        set_d_string(lemma, a);
      }
    } else {
      const char* chosen = get_d_strings(nullptr, x.k->tags, l);
      size_t chosen_len = strlen(chosen);
      while (*a) {
        const char* comma = strchr(a, ',');
        const char* item_end = comma ? comma : a + strlen(a);
        const char* colon = nullptr;
        for (const char* p = a; p < item_end; p++)
          if (*p == ':') colon = p;
        if (colon && (size_t)(item_end - colon - 1) == chosen_len && memcmp(colon + 1, chosen, chosen_len) == 0) {
          set_n_d_string(lemma, a, (uint64_t)(colon - a));
          if (strcmp(lemma->buf, s) != 0) {
            append_char_d_string(lemma, ',');
            append_d_string(lemma, s);
          }
          break;
        }
        a = comma ? comma + 1 : item_end;
      }
    }
    set_d_strings(x.k->lemmas, l, lemma->buf);
  }
}

// Step 9: tokens 1 .. n become words 0 .. n - 1 of the analysis table.
void store_words(run& x, htagger_results* r, uint32_t n) {
  mrph_dic_builder* b = r->table;
  uint32_t words = x.L > 0 && x.L - 1 < n ? x.L - 1 : n;
  b->tag_text->len = 0;
  b->lemma_text->len = 0;
  reserve_d_string(b->word_flags, (uint64_t)words + 1);
  d_string* value = x.w->work;
  d_string* renamed = x.w->line;
  for (uint32_t i = 0; i < words; i++) {
    uint32_t l = i + 1;
    const char* tag = get_d_strings(nullptr, x.k->tags, l);
    if (x.t->renames && get_svalue_static_hash_string(renamed, tag, x.t->renames) != QB_ABSENT) tag = renamed->buf;
    set_int_array(b->tag_offsets, i, (int32_t)b->tag_text->len);
    append_bytes_d_string(b->tag_text, tag, strlen(tag) + 1);
    const char* lemma = get_d_strings(nullptr, x.k->lemmas, l);
    uint8_t missing = 0;
    if (!lemma[0]) {
      lemma = get_text_token_list(r->tokens, i);
      if (!lemma) lemma = "";
      missing = 1;
      if (x.user_dic && get_svalue_hash_string(value, lemma, x.user_dic) != QB_ABSENT)
        set_d_strings(b->user_values, i, value->buf);
    }
    if (b->word_flags->capacity > i) b->word_flags->buf[i] = (char)missing;
    set_int_array(b->lemma_offsets, i, (int32_t)b->lemma_text->len);
    append_bytes_d_string(b->lemma_text, lemma, strlen(lemma) + 1);
    set_int_array(b->word_values, i, 1);
    set_int_array(b->word_marks, i, 1);
  }
  b->word_count = words;
  b->filled = 1;
}

uint32_t tag_older(htagger_results* r, const char* text, hash_string* user_dic, htagger* t, htagger_workspace* w,
                   tokenizer_o* tokenizer) {
  if (!r->tokens || !r->table || !t->tokenizer || !t->rule_table) return 0;
  tokenizer_o* tk = tokenizer ? tokenizer : t->tokenizer;
  reset_htagger_results(r);
  r->tokenizer = tk;
  uint32_t n = fill_token_list(r->tokens, text, tk);
  if (n == 0) return 0;
  htagger_tokens* k = w->tokens;
  if (!install_tokenizer(k, t->tokenizer)) return 0;
  install_user_dic(k, user_dic);
  run x{t, w, k, w->matches, user_dic, 0, false};
  // The line: ". " and the tokens joined by single spaces.
  d_string* line = w->line;
  set_d_string(line, ". ");
  for (uint32_t i = 0; i < n; i++) {
    if (i) append_char_d_string(line, ' ');
    const char* s = get_text_token_list(r->tokens, i);
    append_d_string(line, s ? s : "");
  }
  x.L = fill_token_list(k->tokens, line->buf, t->tokenizer);
  k->count = x.L;
  k->element_count = 0;
  clear_d_strings(k->tags);
  clear_d_strings(k->lemmas);
  clear_d_strings(k->analyses);
  clear_d_strings(k->spare);
  htagger_matches* m = w->matches;
  m->count = m->classifier_count = 0;
  m->tags->len = m->analyses->len = 0;
  if (x.L == 0) return n;
  multiword_matches(x);
  analyse_tokens(x);
  build_elements(x);
  rule_matches(x);
  apply_matches(x);
  choose_lemmas(x);
  store_words(x, r, n);
  return n;
}

// After a conversion: every word's offsets and text back in the caller's text.
// positions[i] is the caller's offset of the character that gave converted
// byte i; that character ends where the next one starts.
void remap_words(htagger_results* r, const char* text, const d_string* converted, const int_array* positions,
                 d_string* work) {
  uint32_t n = get_count_htagger_results(r);
  size_t text_len = strlen(text);
  // The converter fills an entry for every converted byte (the array's size is its capacity).
  uint64_t converted_len = converted->len < positions->size ? converted->len : positions->size;
  token_list* tokens = r->hn ? r->hn->tokens : r->tokens;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t start = get_start_htagger_results(r, i), end = get_end_htagger_results(r, i);
    if (start > end || end >= converted_len) continue;
    uint32_t s = (uint32_t)positions->items[start];
    uint32_t e = end + 1 < converted_len ? (uint32_t)positions->items[end + 1] - 1 : (uint32_t)text_len - 1;
    if (s > e || e >= text_len) continue;
    set_n_d_string(work, text + s, (uint64_t)(e - s + 1));
    if (r->hn) {
      set_int_array(r->hn->spans, 2 * i, (int32_t)s);
      set_int_array(r->hn->spans, 2 * i + 1, (int32_t)e);
      set_d_strings(r->hn->words, i, work->buf);
    }
    tkzo_state* state = tokens ? get_token_token_list(tokens, i) : nullptr;
    if (state) {
      state->start = s;
      state->end = e;
      set_d_string(state->text, work->buf);
    }
  }
  if (r->hn && r->hn->text) set_d_string(r->hn->text, text);
}

enum class conversion : uint8_t { done, failed, no_offsets };

// Converts text from given into model through cm into w->converted, with in
// w->ends, for each converted byte, the offset in text of the character it
// came from. From UTF-8, and from Latin-1 into UTF-8, the conversion gives the
// offsets itself; every other source goes through 16-bit units, whose
// decoder gives each unit's offset and whose encoder gives each byte's unit
// (a conversion asked for offsets straight from such a source leaves them
// unwritten, and the words would be mapped through an earlier text's).
conversion convert_with_offsets(htagger_workspace* w, const char* text, uint32_t model, uint32_t given,
                                const chmap* cm) {
  int_array* ends = w->ends;
  clear_int_array(ends);
  if (given == ENCODING_UTF8 || (given == ENCODING_ISO8859_1 && model == ENCODING_UTF8))
    return map_map_chmap_with_pos(w->converted, ends, nullptr, text, model, given, cm, w->pairs, w->labels)
               ? conversion::done
               : conversion::failed;
  // ISO-2022-JP's shift states leave a character's offset to no lead-byte rule.
  if (given == ENCODING_JIS) return conversion::no_offsets;
  d_ustring* units = w->scratch ? take_ustring_scratch_pool(w->scratch) : nullptr;
  if (!units) return conversion::failed;
  int_array* unit_offsets = w->offsets;  // unit -> offset in text, then the text's length
  int_array* byte_units = w->pairs;      // converted byte -> unit
  clear_int_array(unit_offsets);
  clear_int_array(byte_units);
  conversion result = conversion::failed;
  if (touni_map_chmap(units, unit_offsets, text, (uint32_t)strlen(text), given, cm) &&
      fromuni16_with_len_map_chmap(w->converted, byte_units, units->units, units->length, model, cm)) {
    result = conversion::done;
    const uint32_t n = units->length;
    for (uint64_t i = 0; i < w->converted->len && result == conversion::done; i++) {
      uint32_t u = (uint32_t)get_int_array(byte_units, (uint32_t)i);
      if (u > n) u = n;
      if (!set_int_array(ends, (uint32_t)i, get_int_array(unit_offsets, u))) result = conversion::failed;
    }
  }
  recycle_ustring_scratch_pool(w->scratch, units);
  return result;
}

}  // namespace

uint32_t tag_text_htagger(htagger_results* r, const char* text, hash_string* user_dic, htagger* t,
                          htagger_workspace* w, tokenizer_o* tokenizer, sentence_tkzo* sentences) {
  if (!r || !text || !t || !w) return 0;
  if (t->hn) return r->hn ? tag_hn_htagger(r->hn, text, t->hn, w->lattice, tokenizer, sentences) : 0;
  if (r->hn) return 0;
  return tag_older(r, text, user_dic, t, w, tokenizer);
}

uint32_t tag_text_encoding_htagger(htagger_results* r, const char* text, hash_string* user_dic, htagger* t,
                                   uint32_t* cell, htagger_workspace* w, tokenizer_o* tokenizer,
                                   sentence_tkzo* sentences) {
  if (!r || !text || !t || !w) return 0;
  uint32_t model = get_encoding_htagger(t), given = get_encoding_cell(cell);
  if (model == 0 || given == 0 || model == given)
    return tag_text_htagger(r, text, user_dic, t, w, tokenizer, sentences);
  switch (convert_with_offsets(w, text, model, given, get_chmap_htagger(t))) {
    case conversion::done: break;
    case conversion::failed: return tag_text_htagger(r, text, user_dic, t, w, tokenizer, sentences);
    case conversion::no_offsets:
      reset_htagger_results(r);
      REPORT_ERROR(ERR_ERROR, "Text in encoding '%s' cannot be tagged: its words could not be placed in it",
                   get_name_kind_encoding(given));
      return 0;
  }
  uint32_t n = tag_text_htagger(r, w->converted->buf, user_dic, t, w, tokenizer, sentences);
  remap_words(r, text, w->converted, w->ends, w->work);
  return n;
}
