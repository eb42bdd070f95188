/*
 * Picks which items of a ti go into a li_result and writes them there. select_results_li borrows
 * scratch arrays and strings from the match state's pool, puts them in a selection and calls run,
 * which gathers live concept and fact items as flat candidate records. Modes 1 to 3 sort an order
 * array over those records and walk it greedily, marking tokens as covered; other modes write the
 * candidates in id order. The helpers share the scratch buffers, so a call may overwrite text or
 * keys left by an earlier one.
 */
#include "rules/rule_sets/li_select.h"

#include <algorithm>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_long.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_sets/li_trigset_match.h"
#include "rules/text_items/ti.h"
#include "rules/text_items/ti_internal.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"
#include "tagging/htagger/htagger.h"

using namespace ti_detail;

namespace {

// Candidate record fields.
enum : uint32_t { C_ID = 0, C_PRIORITY = 1, C_LENGTH = 2, C_FIRST = 3, C_END = 4, C_SIZE = 5 };

// The pointers down to state are the caller's; the rest is scratch, borrowed for one
// select_results_li call and handed back at its end.
struct selection {
  li_result* result;
  ti* t;
  li* rules;
  li_context* context;
  li_match_state* state;
  int_array* candidates;
  int_array* order;
  int_array* covered;
  int_array* keys;
  int_array* links;
  d_string* text;
  d_string* key;
};

// stop_reported lives in the match state, so a later selection over the same state still stops but
// adds no second message.
bool stopped(selection& s) {
  if (!is_stopped_li_match_state(s.state)) return false;
  if (!s.state->stop_reported) {
    report_timeout_li_match_state(s.state, s.t);
    s.state->stop_reported = 1;
  }
  return true;
}

// The removed flags may be shorter than the item list; an id past their end counts as not removed.
bool is_removed(ti* t, uint32_t id) { return t->removed && id < t->removed->len && t->removed->buf[id]; }

// The output restriction: on when the rule set enables some concepts.
bool allowed(selection& s, uint32_t label) {
  if (!s.rules || !s.rules->nb_enabled || !s.rules->enabled) return true;
  return find_hash_long(label, s.rules->enabled) != QB_ABSENT;
}

bool is_stemming(li* rules, uint32_t label) {
  return rules && rules->stemming && find_static_hash_long(label, rules->stemming) != QB_ABSENT;
}

// The argument items of a fact, into s.links; their count.
uint32_t fact_arguments(selection& s, uint32_t fact) {
  uint32_t n = list_arg_links_ti(s.links, fact, s.t);
  // Link numbers are overwritten in place by argument item ids, the form in which new_fact_key and
  // output_fact read s.links.
  for (uint32_t k = 0; k < n; k++) {
    uint32_t f, arg = QB_ABSENT, number;
    get_arg_link_ti(s.t, get(s.links, k), &f, &arg, &number);
    put(s.links, k, arg);
  }
  return n;
}

// False when the fact repeats one already output in this text: same label and
// the same argument texts in any order (only its key arguments when its rule
// declared some).
bool new_fact_key(selection& s, ti_item* fact, uint32_t nargs) {
  ti* t = s.t;
  uint32_t entry = find_hash_long(fact->id, t->sequence_index);
  uint32_t key_first = 0, key_count = 0;
  if (entry != QB_ABSENT) {
    key_first = get(t->sequence_first, entry);
    key_count = get(t->sequence_counts, entry);
  }
  uint32_t n = 0;
  for (uint32_t k = 0; k < nargs; k++) {
    ti_item* arg = get_item_ti(t, get(s.links, k));
    if (!arg) continue;
    if (key_count) {
      bool key = false;
      for (uint32_t j = 0; j < key_count && !key; j++) key = get(t->sequence_values, key_first + j) == arg->label;
      if (!key) continue;
    }
    // Arguments are compared through a label for their words, not by position, so the same words
    // elsewhere in the text match.
    get_words_text_ti(s.text, arg->start, arg->end, t);
    put(s.keys, n++, add_label_ti(t, s.text->buf));
  }
  // Sorting makes the argument order irrelevant: fact label 7 with argument labels 12 and 9 gives
  // "7#9#12#" either way round.
  std::sort(s.keys->items, s.keys->items + n);
  set_printf_d_string(s.key, "%d#", (int32_t)fact->label);
  for (uint32_t k = 0; k < n; k++) append_printf_d_string(s.key, "%d#", (int32_t)get(s.keys, k));
  if (find_hash_string(s.key->buf, t->fact_keys) != QB_ABSENT) return false;
  // The table belongs to t, so keys outlive this selection: another de-duplicated run over the
  // same t drops these facts unless the table is cleared in between.
  set_hash_string(t->fact_keys, s.key->buf, t->fact_keys->count);
  return true;
}

void output_fact(selection& s, ti_item* it) {
  // This must come before new_fact_key, which reads s.links and leaves it intact for the argument
  // loop below.
  uint32_t nargs = fact_arguments(s, it->id);
  if (s.context && s.context->fact_dedup && !new_fact_key(s, it, nargs)) return;
  if (!is_second_active_concept_li_context(s.context, it->label)) return;
  int32_t tokens = s.context ? s.context->fact_context_tokens : 0;
  int32_t bytes = s.context ? s.context->fact_context_bytes : 0;
  uint32_t r = add_fact_li_result(s.result, it->label, it->start, it->end, it->rule, tokens, bytes, s.t);
  add_rule_tree_li_result(s.result, 1, it->id, s.t, s.rules, s.state);
  for (uint32_t k = 0; k < nargs; k++) {
    ti_item* arg = get_item_ti(s.t, get(s.links, k));
    if (arg) add_fact_arg_li_result(s.result, r, arg->label, arg->start, arg->end, s.rules, s.t);
  }
}

// The concept's token texts joined by "#": the words, else the tagger's canonical forms.
void canonical_text(selection& s, ti_item* it) {
  ti* t = s.t;
  clear_d_string(s.key);
  // A token with neither a word nor a canonical form adds an empty piece; text is cleared for it
  // so that the previous token's form is not repeated. Tokens 0 and 1 of "new york city" give
  // "new#york".
  for (uint32_t w = it->start; w < it->end; w++) {
    if (w > it->start) append_d_string(s.key, "#");
    if (t->words && w < t->words->count)
      get_d_strings(s.text, t->words, w);
    else if (!t->tagging || !get_canonical_htagger_results(s.text, t->tagging, w))
      clear_d_string(s.text);
    append_n_d_string(s.key, s.text->buf, s.text->len);
  }
}

void output_concept(selection& s, ti_item* it) {
  if (!is_active_concept_li_context(s.context, it->label)) return;
  li_context* c = s.context;
  // The canonical form wins: a concept listed here is written without its antecedent even when the
  // coreference switch is on.
  if (c && c->canonical_concepts && find_hash_long(it->label, c->canonical_concepts) != QB_ABSENT) {
    canonical_text(s, it);
    add_concept_canonical_li_result(s.result, it->label, it->start, it->end, it->info, it->rule, s.t, s.key->buf,
                                    QB_ABSENT, QB_ABSENT);
  } else {
    uint32_t antecedent = c && c->coref_switch ? find_hash_long(it->id, s.state->coref_links) : QB_ABSENT;
    // An item linked to itself is written as one without an antecedent.
    ti_item* a = antecedent != it->id ? get_item_ti(s.t, antecedent) : nullptr;
    if (a)
      add_concept_coref_li_result(s.result, it->label, it->start, it->end, it->info, it->rule, s.t, a->start,
                                  a->end);
    else
      add_concept_li_result(s.result, it->label, it->start, it->end, it->info, it->rule, s.t);
  }
  add_rule_tree_li_result(s.result, 0, it->id, s.t, s.rules, s.state);
}

void output(selection& s, ti_item* it) {
  if (it->origin == TI_ORIGIN_FACT)
    output_fact(s, it);
  else
    output_concept(s, it);
}

bool has_name(selection& s, uint32_t label) {
  if (!s.t->alphabet) return true;
  clear_d_string(s.text);
  str_alph_o(s.t->alphabet, s.text, label);
  return s.text->len != 0;
}

// True when candidate x goes before y in the mode's order.
bool before(const int32_t* x, const int32_t* y, int32_t mode) {
  // Comparing instead of subtracting cannot overflow. Swapped arguments, y before x, give
  // descending order.
  auto cmp = [](int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; };
  int32_t d = 0;
  if (mode == 1) {
    d = cmp(y[C_LENGTH], x[C_LENGTH]);
    if (!d) d = cmp(y[C_PRIORITY], x[C_PRIORITY]);
  } else {
    d = cmp(y[C_PRIORITY], x[C_PRIORITY]);
    // With equal priority in mode 3, spans 1-4 and 2-3 have lengths 4 and 2, so 2-3 goes first;
    // mode 2 puts 1-4 first.
    if (!d) d = mode == 2 ? cmp(y[C_LENGTH], x[C_LENGTH]) : cmp(x[C_LENGTH], y[C_LENGTH]);
  }
  if (!d) d = cmp(x[C_FIRST], y[C_FIRST]);
  if (!d) d = cmp(x[C_END], y[C_END]);
  if (!d) d = cmp(x[C_ID], y[C_ID]);
  return d < 0;
}

void run(selection& s) {
  ti* t = s.t;
  int32_t mode = s.context ? s.context->selection_mode : 0;
  if (stopped(s)) return;
  dedup_facts_ti(t, s.state);
  if (stopped(s)) return;
  uint32_t n = 0;
  for (uint32_t id = 0; id < t->item_count; id++) {
    // A stop here ends only the gathering; the records collected so far still go through the
    // selection below.
    if (stopped(s)) break;
    ti_item* it = get_item_ti(t, id);
    if (!it || is_removed(t, id) || !it->active || is_stemming(s.rules, it->label)) continue;
    if (it->origin != TI_ORIGIN_CONCEPT && it->origin != TI_ORIGIN_FACT) continue;
    uint32_t at = C_SIZE * n;
    put(s.candidates, at + C_ID, id);
    put(s.candidates, at + C_PRIORITY, it->priority);
    put(s.candidates, at + C_LENGTH, it->end - it->start + 1);
    put(s.candidates, at + C_FIRST, it->start);
    put(s.candidates, at + C_END, it->end);
    put(s.order, n, n);
    n++;
  }
  if (mode < 1 || mode > 3) {
    for (uint32_t k = 0; k < n; k++) {
      ti_item* it = get_item_ti(t, get(s.candidates, C_SIZE * k));
      if (!allowed(s, it->label)) continue;
      // Only concepts need a non-empty name, and only in this branch; has_name overwrites s.text,
      // which is free at this point.
      if (it->origin == TI_ORIGIN_CONCEPT && !has_name(s, it->label)) continue;
      output(s, it);
    }
    return;
  }
  // Nothing below writes to the candidates, so this raw pointer can serve both the sort and the
  // walk.
  const int32_t* c = s.candidates->items;
  std::sort(s.order->items, s.order->items + n,
            [&](int32_t x, int32_t y) { return before(c + C_SIZE * x, c + C_SIZE * y, mode); });
  // The array comes from the pool, so its flags are cleared before the walk reads them.
  for (uint32_t w = 0; w <= t->word_count; w++) put(s.covered, w, 0);
  bool same_span = s.context && s.context->same_span;
  uint32_t prev_first = QB_ABSENT, prev_end = QB_ABSENT, prev_priority = QB_ABSENT;
  for (uint32_t k = 0; k < n; k++) {
    const int32_t* x = c + C_SIZE * get(s.order, k);
    ti_item* it = get_item_ti(t, (uint32_t)x[C_ID]);
    if (!it || is_removed(t, it->id)) continue;
    bool taken = false;
    for (uint32_t w = it->start; w < it->end && !taken; w++) taken = get(s.covered, w) != 0;
    if (taken) {
      // The comparison is with the last candidate that was not dropped. In mode 1, after 2-4 is
      // accepted, another 2-4 passes even if an overlapping 3-5 was dropped between them.
      bool twin = same_span && it->start == prev_first && it->end == prev_end &&
                  (mode == 1 || it->priority == prev_priority);
      if (!twin) continue;
    }
    prev_first = it->start, prev_end = it->end, prev_priority = it->priority;
    bool ok = allowed(s, it->label);
    // In mode 3 a label outside the restriction goes on to cover its tokens without being output,
    // so it blocks lower-ranked items; in modes 1 and 2 it leaves them free.
    if (!ok && mode != 3) continue;
    for (uint32_t w = it->start; w < it->end; w++) put(s.covered, w, 1);
    if (ok) output(s, it);
  }
}

}  // namespace

int32_t select_results_li(li_result* result, ti* t, li* rules, li_context* context, li_match_state* state) {
  if (!result || !t || !state) return 1;
  selection s{};
  s.result = result, s.t = t, s.rules = rules, s.context = context, s.state = state;
  scratch_pool* sp = state->scratch;
  int_array** arrays[] = {&s.candidates, &s.order, &s.covered, &s.keys, &s.links};
  bool ok = true;
  // After the first failed take the remaining pointers are set to null, so the release loop sees
  // only real arrays or null.
  for (int_array** p : arrays) {
    *p = ok ? take_int_array_scratch_pool(sp) : nullptr;
    ok = ok && *p;
  }
  s.text = ok ? get_tmp_d_string(sp) : nullptr;
  s.key = s.text ? get_tmp_d_string(sp) : nullptr;
  // With any buffer lacking, nothing is selected, yet the return value is still 1.
  if (ok && s.text && s.key) run(s);
  for (int_array** p : arrays)
    if (*p) recycle_int_array_scratch_pool(sp, *p);
  if (s.text) release_tmp_d_string(sp, s.text);
  if (s.key) release_tmp_d_string(sp, s.key);
  return 1;
}
