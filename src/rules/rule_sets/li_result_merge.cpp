// Merging results: a chunk's records into the caller's result with their
// positions moved into whole-text coordinates, and one rule set's records
// into the result of several rule sets under the context's merge mode.
#include "containers/pool/scratch_pool.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_sets/li_result_internal.h"
#include "rules/text_items/ti.h"
#include "base/array/array_2d.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tagging/htagger/htagger.h"

using namespace li_result_detail;

namespace {

// How positions move: shifted into the whole text through the chunk's text
// items, or copied unchanged.
struct shift {
  ti* items;             // null: positions unchanged
  uint32_t tokens, sentences, paragraphs;

  uint32_t token(uint32_t t) const { return items ? t + tokens : t; }
  uint32_t start_byte(uint32_t start_token, uint32_t byte) const {
    return items ? get_char_start_ti(start_token, items) : byte;
  }
  uint32_t end_byte(uint32_t end_token, uint32_t byte) const {
    return items ? get_char_end_ti(end_token, items) : byte;
  }
};

const char* text_of(const d_strings* l, uint32_t k) { return get_d_strings(nullptr, l, k); }

uint32_t copy_fact(li_result* d, li_result* s, uint32_t r, const shift& sh) {
  uint32_t f = d->fact_count++;
  put(d->fact_order, f, f);
  set_d_strings(d->fact_names, f, text_of(s->fact_names, r));
  set_d_strings(d->fact_texts, f, text_of(s->fact_texts, r));
  set_d_strings(d->fact_contexts, f, text_of(s->fact_contexts, r));
  put(d->fact_rule_ids, f, get(s->fact_rule_ids, r));
  put(d->fact_rule_sets, f, s->rule_set);
  uint32_t st = get(s->fact_start_tokens, r), et = get(s->fact_end_tokens, r);
  put(d->fact_start_tokens, f, sh.token(st));
  put(d->fact_end_tokens, f, sh.token(et));
  put(d->fact_start_bytes, f, sh.start_byte(st, get(s->fact_start_bytes, r)));
  put(d->fact_end_bytes, f, sh.end_byte(et, get(s->fact_end_bytes, r)));
  put(d->fact_sentences, f, get(s->fact_sentences, r) + (sh.items ? sh.sentences : 0));
  put(d->fact_paragraphs, f, get(s->fact_paragraphs, r) + (sh.items ? sh.paragraphs : 0));
  uint32_t n = get(s->fact_arg_counts, r);
  put(d->fact_arg_counts, f, 0);
  for (uint32_t j = 0; j < n; j++) {
    uint32_t ast = (uint32_t)get_int_array_2d(s->arg_start_tokens, r, j);
    uint32_t aet = (uint32_t)get_int_array_2d(s->arg_end_tokens, r, j);
    set_int_array_2d(d->arg_start_tokens, f, j, (int32_t)sh.token(ast));
    set_int_array_2d(d->arg_end_tokens, f, j, (int32_t)sh.token(aet));
    set_int_array_2d(d->arg_start_bytes, f, j,
                     (int32_t)sh.start_byte(ast, (uint32_t)get_int_array_2d(s->arg_start_bytes, r, j)));
    set_int_array_2d(d->arg_end_bytes, f, j,
                     (int32_t)sh.end_byte(aet, (uint32_t)get_int_array_2d(s->arg_end_bytes, r, j)));
    set_d_strings_2d(d->arg_names, f, j, get_d_strings_2d(s->arg_names, r, j) ?: "");
    set_d_strings_2d(d->arg_texts, f, j, get_d_strings_2d(s->arg_texts, r, j) ?: "");
    put(d->fact_arg_counts, f, j + 1);
  }
  return f;
}

uint32_t copy_concept(li_result* d, li_result* s, uint32_t r, const shift& sh) {
  uint32_t k = d->concept_count++;
  put(d->concept_order, k, k);
  set_d_strings(d->concept_names, k, text_of(s->concept_names, r));
  set_d_strings(d->concept_texts, k, text_of(s->concept_texts, r));
  set_d_strings(d->concept_infos, k, text_of(s->concept_infos, r));
  put(d->concept_rule_ids, k, get(s->concept_rule_ids, r));
  put(d->concept_rule_sets, k, s->rule_set);
  uint32_t st = get(s->concept_start_tokens, r), et = get(s->concept_end_tokens, r);
  put(d->concept_start_tokens, k, sh.token(st));
  put(d->concept_end_tokens, k, sh.token(et));
  put(d->concept_start_bytes, k, sh.start_byte(st, get(s->concept_start_bytes, r)));
  put(d->concept_end_bytes, k, sh.end_byte(et, get(s->concept_end_bytes, r)));
  put(d->concept_sentences, k, get(s->concept_sentences, r) + (sh.items ? sh.sentences : 0));
  put(d->concept_paragraphs, k, get(s->concept_paragraphs, r) + (sh.items ? sh.paragraphs : 0));
  put(d->concept_canonicals, k, QB_ABSENT);
  uint32_t c = get(s->concept_canonicals, r);
  if (c != QB_ABSENT) {
    put(d->concept_canonicals, k, d->canonicals->count);
    append_d_strings(d->canonicals, text_of(s->canonicals, c));
  }
  put(d->concept_referents, k, QB_ABSENT);
  uint32_t ref = get(s->concept_referents, r);
  if (ref != QB_ABSENT) {
    uint32_t at = d->referent_texts->count;
    append_d_strings(d->referent_texts, text_of(s->referent_texts, ref));
    uint32_t rst = get(s->referent_start_tokens, ref), ret = get(s->referent_end_tokens, ref);
    put(d->referent_start_tokens, at, sh.token(rst));
    put(d->referent_end_tokens, at, sh.token(ret));
    put(d->referent_start_bytes, at, sh.start_byte(rst, get(s->referent_start_bytes, ref)));
    put(d->referent_end_bytes, at, sh.end_byte(ret, get(s->referent_end_bytes, ref)));
    put(d->concept_referents, k, at);
  }
  return k;
}

}  // namespace

int32_t append_children_li_result(li_result* d, const char*, ti* items, li_result* s, li_context* context,
                                  li* rules, li_match_state* state, int32_t keep_positions) {
  if (!d || !s) return 1;
  shift sh{keep_positions || !items ? nullptr : items, (uint32_t)d->token_count, (uint32_t)d->sentence_count,
           (uint32_t)d->paragraph_count};
  for (uint32_t p = 0; p < s->fact_count; p++) {
    uint32_t r = get(s->fact_order, p);
    uint32_t f = copy_fact(d, s, r, sh);
    append_fact_node_path_li_result(d, f, s, r, state);
  }
  for (uint32_t p = 0; p < s->concept_count; p++) {
    uint32_t r = get(s->concept_order, p);
    uint32_t k = copy_concept(d, s, r, sh);
    append_concept_node_path_li_result(d, k, s, r, state);
  }
  htagger* tagger = context && context->tagger_results ? find_htagger_li(rules) : nullptr;
  if (tagger && items) {
    if (!d->tagging) d->tagging = new_htagger_results(tagger);
    if (d->tagging && items->tagging)
      append_paragraph_htagger_results(d->tagging, items->tagging, items->chunk_start, (uint32_t)d->sentence_count,
                                       (uint32_t)d->paragraph_count);
  }
  d->token_count += s->token_count;
  d->sentence_count += s->sentence_count;
  d->paragraph_count += s->paragraph_count;
  return 1;
}

int32_t append_fact_li_result(li_result* d, li_result* s, uint32_t p, li_match_state* state) {
  if (!d || !s || p >= s->fact_count) return 1;
  uint32_t r = get(s->fact_order, p);
  uint32_t f = copy_fact(d, s, r, shift{nullptr, 0, 0, 0});
  append_fact_node_path_li_result(d, f, s, r, state);
  return 1;
}

int32_t append_concept_li_result(li_result* d, li_result* s, uint32_t p, li_match_state* state) {
  if (!d || !s || p >= s->concept_count) return 1;
  uint32_t r = get(s->concept_order, p);
  uint32_t k = copy_concept(d, s, r, shift{nullptr, 0, 0, 0});
  append_concept_node_path_li_result(d, k, s, r, state);
  return 1;
}

uint32_t find_same_fact_li_result(li_result* d, li_result* s, uint32_t p, li_match_state* state) {
  if (!d || !s || p >= s->fact_count) return QB_ABSENT;
  uint32_t r = get(s->fact_order, p);
  uint32_t n = get(s->fact_arg_counts, r);
  // The source's argument spans, gathered once for every destination fact.
  scratch_pool* pool = state ? state->scratch : nullptr;
  int_array* spans = pool ? take_int_array_scratch_pool(pool) : new_int_array(2 * n + 2);
  if (!spans) return QB_ABSENT;
  for (uint32_t j = 0; j < n; j++) {
    put(spans, 2 * j, (uint32_t)get_int_array_2d(s->arg_start_tokens, r, j));
    put(spans, 2 * j + 1, (uint32_t)get_int_array_2d(s->arg_end_tokens, r, j));
  }
  uint32_t sb = get(s->fact_start_bytes, r), eb = get(s->fact_end_bytes, r);
  uint32_t found = QB_ABSENT;
  for (uint32_t q = 0; q < d->fact_count && found == QB_ABSENT; q++) {
    uint32_t f = get(d->fact_order, q);
    if (get(d->fact_start_bytes, f) != sb || get(d->fact_end_bytes, f) != eb || get(d->fact_arg_counts, f) != n)
      continue;
    bool same = true;
    for (uint32_t j = 0; j < n && same; j++) {
      uint32_t a = (uint32_t)get_int_array_2d(d->arg_start_tokens, f, j);
      uint32_t b = (uint32_t)get_int_array_2d(d->arg_end_tokens, f, j);
      bool any = false;
      for (uint32_t m = 0; m < n && !any; m++) any = get(spans, 2 * m) == a && get(spans, 2 * m + 1) == b;
      same = any;
    }
    if (same) found = q;
  }
  if (pool)
    recycle_int_array_scratch_pool(pool, spans);
  else
    free_array(spans);
  return found;
}

void replace_concept_li_result(li_result* d, uint32_t q, li_result* s, uint32_t p, li_match_state*) {
  if (!d || !s || q >= d->concept_count || p >= s->concept_count) return;
  uint32_t k = get(d->concept_order, q);
  uint32_t r = get(s->concept_order, p);
  set_d_strings(d->concept_names, k, text_of(s->concept_names, r));
  put(d->concept_rule_sets, k, s->rule_set);
  put(d->concept_rule_ids, k, get(s->concept_rule_ids, r));
  set_d_strings(d->concept_infos, k, text_of(s->concept_infos, r));

  // Canonical text and referent become the source's. A source without one
  // leaves the destination without one, so that the accessors answer 0 for it
  // as for any concept that has none.
  uint32_t sc = get(s->concept_canonicals, r), dc = get(d->concept_canonicals, k);
  if (sc == QB_ABSENT) {
    put(d->concept_canonicals, k, QB_ABSENT);
  } else if (dc == QB_ABSENT) {
    put(d->concept_canonicals, k, d->canonicals->count);
    append_d_strings(d->canonicals, text_of(s->canonicals, sc));
  } else {
    set_d_strings(d->canonicals, dc, text_of(s->canonicals, sc));
  }
  uint32_t sr = get(s->concept_referents, r), dr = get(d->concept_referents, k);
  if (sr == QB_ABSENT) {
    put(d->concept_referents, k, QB_ABSENT);
    return;
  }
  if (dr == QB_ABSENT) {
    dr = d->referent_texts->count;
    append_d_strings(d->referent_texts, text_of(s->referent_texts, sr));
    put(d->concept_referents, k, dr);
  } else {
    set_d_strings(d->referent_texts, dr, text_of(s->referent_texts, sr));
  }
  put(d->referent_start_tokens, dr, get(s->referent_start_tokens, sr));
  put(d->referent_end_tokens, dr, get(s->referent_end_tokens, sr));
  put(d->referent_start_bytes, dr, get(s->referent_start_bytes, sr));
  put(d->referent_end_bytes, dr, get(s->referent_end_bytes, sr));
}

int32_t merge_rule_set_li_result(li_result* d, const char* text, ti* items, li_result* s, li_context* context,
                                 li* rules, li_match_state* state) {
  if (!d || !s || !context) return 1;
  int32_t mode = context->merge_mode;
  if (mode == 0) return append_children_li_result(d, text, items, s, context, rules, state, 1);
  if (mode != 1 && mode != 2) return 1;
  for (uint32_t p = 0; p < s->fact_count; p++) {
    uint32_t q = find_same_fact_li_result(d, s, p, state);
    if (q == QB_ABSENT) {
      append_fact_li_result(d, s, p, state);
    } else if (mode == 2) {
      uint32_t f = get(d->fact_order, q), r = get(s->fact_order, p);
      set_d_strings(d->fact_names, f, text_of(s->fact_names, r));
      put(d->fact_rule_sets, f, s->rule_set);
      uint32_t n = get(d->fact_arg_counts, f), m = get(s->fact_arg_counts, r);
      for (uint32_t j = 0; j < n && j < m; j++)
        set_d_strings_2d(d->arg_names, f, j, get_d_strings_2d(s->arg_names, r, j) ?: "");
    }
  }
  for (uint32_t p = 0; p < s->concept_count; p++) {
    uint32_t r = get(s->concept_order, p);
    uint32_t sb = get(s->concept_start_bytes, r), eb = get(s->concept_end_bytes, r);
    uint32_t q = QB_ABSENT;
    for (uint32_t i = 0; i < d->concept_count && q == QB_ABSENT; i++) {
      uint32_t k = get(d->concept_order, i);
      if (get(d->concept_start_bytes, k) == sb && get(d->concept_end_bytes, k) == eb) q = i;
    }
    if (q == QB_ABSENT)
      append_concept_li_result(d, s, p, state);
    else if (mode == 2)
      replace_concept_li_result(d, q, s, p, state);
  }
  return 1;
}
