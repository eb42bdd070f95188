#include "rules/rule_sets/li_match.h"

#include <stdint.h>
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "memory/mem/mem.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "parsekit/xml/nxml_text.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_actions.h"
#include "rules/rule_sets/li_case.h"
#include "rules/rule_sets/li_classifier_pass.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_match_xml.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_sets/li_select.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_sets/li_trigset_match.h"
#include "rules/text_items/ti.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t HEAD_BYTES = 50;

uint32_t debug_on(li* rules) { return rules && rules->nb_debug_names && rules->nb_debug_names != QB_ABSENT ? 1 : 0; }

// The entry's stop check: the first one that sees the flag says so in the
// message buffer; true when the remaining steps are to be skipped.
bool entry_stopped(li_match_state* state) {
  if (!is_stopped_li_match_state(state)) return false;
  if (!state->stop_reported) {
    append_d_string(state->message, " matching timed out");
    state->stop_reported = 1;
  }
  return true;
}

// A stop point of the chunk matcher; true when the chunk is to end now.
// Before the text items are filled there is nothing to name (kind 1); after,
// the report names the busiest concepts (kind 2).
bool chunk_stopped(li_match_state* state, ti* t, int kind) {
  if (!is_stopped_li_match_state(state)) return false;
  if (state->stop_reported) return true;
  if (kind == 1)
    append_d_string(state->message, " matching timed out");
  else
    report_timeout_li_match_state(state, t);
  state->stop_reported = 1;
  return true;
}

// One trigger-set pass with the rule actions and the second pass they ask for.
void trigset_pass(li_match_state* state, ti* t, li* rules, li_context* context, li_trigset* set) {
  uint32_t debug = debug_on(rules);
  li_match_list* first = state->first_list;
  reset_li_match_list(first);
  if (debug) dump_li_trigset(set, rules);
  match_li_trigset(first, t, rules, set, context, state);
  if (first->record_count) evaluate_nodes_li(first, t, rules, context, state);
  if (first->second_pass) {
    li_match_list* second = state->second_list;
    reset_li_match_list(second);
    if (debug) dump_li_trigset(first->second_set, rules);
    match_li_trigset(second, t, rules, first->second_set, context, state);
    if (second->record_count) evaluate_nodes_li(second, t, rules, context, state);
  }
}

// The removal set runs once for every batch of new items.
void removal_pass(li_match_state* state, ti* t, li* rules, li_context* context) {
  if (!rules->removal || t->item_count <= t->removal_mark) return;
  trigset_pass(state, t, rules, context, rules->removal);
  t->removal_mark = t->item_count;
}

// Every coreference link is made to point at the end of its chain. A chain
// that loops without reaching a self-link stops after as many steps as there
// are links.
void resolve_coref_chains(li_match_state* state) {
  hash_long* links = state->coref_links;
  if (!links || !links->count) return;
  int_array* keys = take_int_array_scratch_pool(state->scratch);
  if (!keys) return;
  uint32_t n = get_keys_hash_long(keys, links);
  for (uint32_t k = 0; k < n; k++) {
    uint32_t key = (uint32_t)get_int_array(keys, k);
    uint32_t at = find_hash_long(key, links);
    for (uint32_t steps = 0; at != QB_ABSENT && steps < n; steps++) {
      uint32_t next = find_hash_long(at, links);
      if (next == QB_ABSENT || next == at) break;
      at = next;
    }
    if (at != QB_ABSENT) update_hash_long(links, key, at);
  }
  recycle_int_array_scratch_pool(state->scratch, keys);
}

// Word items "_w" for every word, and "_cap" for the capitalised ones.
void add_word_items(ti* t, li* rules) {
  uint32_t w = add_label_ti(t, "_w");
  uint32_t cap = add_label_ti(t, "_cap");
  for (uint32_t i = 0; i < t->word_count; i++) {
    uint32_t sentence = (uint32_t)get_int_array(t->word_sentences, i);
    ti_item* item = new_item_ti(t);
    if (!item) return;
    item->label = w, item->start = i, item->end = i + 1, item->sentence = sentence, item->rule = 3;
    add_item_ti(t, item);
    if (!is_upper_case_li(get_d_strings(nullptr, t->words, i), rules)) continue;
    item = new_item_ti(t);
    if (!item) return;
    item->label = cap, item->start = i, item->end = i + 1, item->sentence = sentence, item->rule = 3;
    add_item_ti(t, item);
  }
}

// The steps of one single match. Chunk results go into target: the caller's
// result for a single match, the collecting result of a multi match. The item
// total is the caller's to clear: it runs over every chunk and rule set of one
// call so that rule-tree node names never repeat within a result.
void match_one(li_result* target, const char* text, li* rules, li_context* context, li_match_state* state) {
  ti* t = state->items;
  uint32_t total = state->item_total;
  reset_li_match_state(state);
  state->item_total = total;
  if (state->merge_table) clear_hash_string(state->merge_table);
  reset_li_result(target);
  clear_xml_ti(t);
  clear_field_work_li_match_state(state);
  sync_alph_ti(t, rules->alphabet);

  // The chunk result is kept in the state's pool: a new one per text allocated
  // its tables and zeroed a rule tree's path index every time.
  li_result* chunk = kept_li_result(state->scratch, LI_CHUNK_RESULT_SLOT);
  d_string* buffer = new_d_string(1000);
  d_string* flat = new_d_string(1000);
  d_string* replaced = nullptr;
  int_array* offsets = nullptr;
  hash_long* starts = nullptr;
  d_strings* originals = nullptr;

  uint32_t length = (uint32_t)strlen(text);
  state->stop_reported = 0;
  set_d_string(state->message, "While processing text: ");
  append_n_d_string(state->message, text, length < HEAD_BYTES ? length : HEAD_BYTES);
  append_d_string(state->message, " ...");

  do {
    if (!chunk || !buffer || !flat) break;
    const char* input = text;
    if (rules->class_matcher) {
      replaced = new_d_string(length + 1);
      offsets = take_int_array_scratch_pool(state->scratch);
      starts = new_hash_long(100);
      originals = new_d_strings(100);
      if (replaced && offsets && starts && originals &&
          replace_matches_clmatcher(rules->class_matcher, text, replaced, offsets, nullptr, starts, originals)) {
        input = replaced->buf;
        if (target->rewritten) set_d_string(target->rewritten, input);
      }
    }
    prepare_ignore_fields_li_context(context, rules, state);
    if (entry_stopped(state)) break;

    length = (uint32_t)strlen(input);
    if (get_document_type_li_context(context) != 1 && parse_xml_text_li(input, context, state, rules)) {
      t->xml = 1;
      uint32_t tokens = 0, bytes = 0;
      get_text_nxml_doc(flat, t->xml_doc, "all", nullptr, nullptr, &tokens, t->position_maps[1], &bytes,
                        t->position_maps[0], find_tokenizer_li(rules), context ? context->ignored_fields : nullptr,
                        1, ".");
      input = flat->buf ? flat->buf : "";
      length = (uint32_t)flat->len;
      compute_field_ranges_li(state, context, rules);
      build_xml_offset_map_li(t->position_maps[2], length, t->position_maps[0]);
      match_field_classifiers_li(state, context, rules);
    }
    if (entry_stopped(state)) break;
    t->chunk_start = 0;

    uint32_t size = get_chunk_size_li_context(context);
    uint32_t s = 0;
    bool stopped = false;
    if (size && size < length) {
      do {
        reset_li_result(chunk);
        t->chunk_start = s;
        t->chunk_end = s + size - 1;
        set_n_d_string(buffer, input + s, size);
        match_chunk_li(chunk, buffer->buf, rules, context, state);
        if ((stopped = entry_stopped(state))) break;
        append_children_li_result(target, input, t, chunk, context, rules, state, 0);
        if ((stopped = entry_stopped(state))) break;
        state->item_total += t->item_count;
        s += size;
      } while (s + size < length);
    }
    if (stopped) break;
    reset_li_result(chunk);
    set_n_d_string(buffer, input + s, length - s);
    t->chunk_start = s;
    t->chunk_end = length - 1;  // an empty tail wraps; no byte is asked of it
    if (entry_stopped(state)) break;
    match_chunk_li(chunk, buffer->buf ? buffer->buf : "", rules, context, state);
    if (entry_stopped(state)) break;
    append_children_li_result(target, input, t, chunk, context, rules, state, 0);
    if (entry_stopped(state)) break;
    state->item_total += t->item_count;

    if (context && context->sort_flag == 1) {
      sort_li_result(target);
      if (entry_stopped(state)) break;
    }
    if (get_replaced_text_li_context(context)) attach_replaced_li_result(target, rules, starts, originals);
  } while (false);

  if (offsets) recycle_int_array_scratch_pool(state->scratch, offsets);
  free_d_string(replaced);
  if (starts) free_hash_long(starts);
  if (originals) free_d_strings(originals, 0);
  free_d_string(flat);
  free_d_string(buffer);
}

// The state's text items, made under its own key when a caller left it without.
ti* state_items(li_match_state* state) {
  if (!state->items) {
    state->items = new_ti();
    if (state->items) state->items->owner = state->owner;
  }
  return state->items;
}

}  // namespace

int32_t match_text_li(li_result* result, const char* text, li* rules, li_context* context, li_match_state* state) {
  if (!result) return 1;
  // A link stored without a rule set matches nothing.
  if (!rules || !state || !text) {
    reset_li_result(result);
    return 1;
  }
  // No text items, no match: the result is emptied so that it never keeps
  // the matches of an earlier text.
  if (!state_items(state)) {
    reset_li_result(result);
    return 1;
  }
  state->item_total = 0;
  match_one(result, text, rules, context, state);
  return 1;
}

int32_t match_text_multi_li(li_result* result, const char* text, li** list, uint32_t count, li_context* context,
                            li_match_state* state) {
  if (!result || !state || !text) return 1;
  li_result* collect = new_li_result();
  if (!collect) return 1;
  // Every rule set gets text items of its own under key 1; the state's own are
  // put back at the end, so that the state stays usable for single matches.
  ti* own = state->items;
  state->items = nullptr;
  state->item_total = 0;
  for (uint32_t i = 0; list && i < count; i++) {
    reset_li_result(collect);
    ti* t = new_ti();
    if (!t) break;
    t->owner = 1;
    state->items = t;
    collect->rule_set = i;
    li* rules = list[i];
    if (rules) {
      match_one(collect, text, rules, context, state);
      merge_rule_set_li_result(result, text, t, collect, context, rules, state);
    }
    free_ti(t, rules, 1);
    state->items = nullptr;
  }
  state->items = own;
  free_li_result(collect, 0);
  return 1;
}

int32_t match_chunk_li(li_result* result, const char* chunk, li* rules, li_context* context, li_match_state* state) {
  if (!state || !rules || !state->items) return 1;
  ti* t = state->items;
  t->default_fields = rules->default_fields;
  uint32_t total = state->item_total;
  reset_li_match_state(state);
  state->item_total = total;
  reset_li_match_list(state->first_list);
  set_text_ti(t, chunk ? chunk : "");
  if (chunk_stopped(state, t, 1)) return 1;

  if (find_htagger_li(rules)) {
    if (!t->tagging) new_tagging_results_ti(t, rules);
    fill_from_tagger_ti(t, rules, context, state);
  } else if (find_uhtagger_li(rules)) {
    fill_from_uhtagger_ti(t, rules, context, state);
  } else {
    fill_from_tokenizer_ti(t, rules, context);
  }
  if (chunk_stopped(state, t, 2)) return 1;
  finish_char_map_ti(t);
  if (result) {
    result->token_count = (int32_t)t->word_count;
    result->sentence_count = (int32_t)t->sentence_count;
    result->paragraph_count = (int32_t)t->paragraph_count;
  }
  if (chunk_stopped(state, t, 2)) return 1;
  if (t->word_count) {
    if (rules->default_fields == QB_ABSENT || !t->xml) {
      match_li_classifier_li(t, rules, context, state);
      if (rules->nb_classifier_concepts || rules->extractor || rules->nb_extractors)
        add_concept_items_li(t, rules, context, state);
    }
    if (t->xml) add_field_items_li(t, rules, context, state);
  }
  add_word_items(t, rules);
  uint32_t debug = debug_on(rules);
  if (debug) dump_graph_ti(t);

  if (chunk_stopped(state, t, 2)) return 1;
  li_match_list* first = state->first_list;
  li_match_list* second = state->second_list;
  if (first->second_pass && t->item_count) {
    reset_li_match_list(second);
    if (debug) dump_li_trigset(first->second_set, rules);
    match_li_trigset(second, t, rules, first->second_set, context, state);
    if (second->record_count) evaluate_nodes_li(second, t, rules, context, state);
    if (chunk_stopped(state, t, 2)) return 1;
  }

  for (uint32_t level = 0; level < rules->nb_levels; level++) {
    if (!t->item_count) break;
    reset_li_match_list(first);
    li_trigset* set = rules->levels ? rules->levels[level] : nullptr;
    if (set) {
      if (debug) dump_li_trigset(set, rules);
      if (chunk_stopped(state, t, 2)) return 1;
      match_li_trigset(first, t, rules, set, context, state);
      if (chunk_stopped(state, t, 2)) return 1;
      if (first->record_count) evaluate_nodes_li(first, t, rules, context, state);
      if (chunk_stopped(state, t, 2)) return 1;
      if (first->second_pass) {
        reset_li_match_list(second);
        first->second_pass = 0;
        if (debug) dump_li_trigset(first->second_set, rules);
        if (chunk_stopped(state, t, 2)) return 1;
        match_li_trigset(second, t, rules, first->second_set, context, state);
        if (chunk_stopped(state, t, 2)) return 1;
        if (second->record_count) evaluate_nodes_li(second, t, rules, context, state);
        if (chunk_stopped(state, t, 2)) return 1;
      }
    } else if (chunk_stopped(state, t, 2)) {
      return 1;
    }
    run_level_trigsets_li(state, t, rules, context, level);
    if (chunk_stopped(state, t, 2)) return 1;
    removal_pass(state, t, rules, context);
    if (chunk_stopped(state, t, 2)) return 1;
  }
  if (t->item_count && !rules->nb_levels) {
    run_level_trigsets_li(state, t, rules, context, QB_ABSENT);
    if (chunk_stopped(state, t, 2)) return 1;
    removal_pass(state, t, rules, context);
    if (chunk_stopped(state, t, 2)) return 1;
  }

  if (context && context->coref_chains) {
    resolve_coref_chains(state);
    if (chunk_stopped(state, t, 2)) return 1;
  }
  if (result) select_results_li(result, t, rules, context, state);
  chunk_stopped(state, t, 2);
  return 1;
}

int32_t run_level_trigsets_li(li_match_state* state, ti* t, li* rules, li_context* context, uint32_t level) {
  if (!state || !t || !rules) return 1;
  if (level == QB_ABSENT) {
    for (uint32_t x = 0; rules->exceptions && x < rules->nb_exceptions; x++)
      if (rules->exceptions[x]) trigset_pass(state, t, rules, context, rules->exceptions[x]);
  } else if (rules->exceptions && level < rules->nb_exceptions && rules->exceptions[level]) {
    trigset_pass(state, t, rules, context, rules->exceptions[level]);
  }
  if (rules->extra) trigset_pass(state, t, rules, context, rules->extra);
  return 1;
}

uint32_t list_top_labels_ti(d_strings* out, uint32_t n, ti* t) {
  if (!out || !t || !t->label_counts || !n) return 0;
  // Insertion into the n best so far: n is small (five for the time-out report).
  uint32_t found = 0;
  uint32_t* best = (uint32_t*)alloc_mem(2 * (uint64_t)n * sizeof(uint32_t));
  if (!best) return 0;
  uint32_t* counts = best + n;
  for (uint32_t label = 0; label < t->label_counts->size; label++) {
    uint32_t c = (uint32_t)get_int_array(t->label_counts, label);
    if (!c) continue;
    ti_item* first = get_item_ti(t, (uint32_t)get_int_array_2d(t->label_items, label, 0));
    if (!first || (first->origin != TI_ORIGIN_CONCEPT && first->origin != TI_ORIGIN_FACT)) continue;
    uint32_t at = found < n ? found++ : n;
    if (at == n) {
      if (c <= counts[n - 1]) continue;
      at = n - 1;
    }
    while (at > 0 && counts[at - 1] < c) {
      best[at] = best[at - 1];
      counts[at] = counts[at - 1];
      at--;
    }
    best[at] = label;
    counts[at] = c;
  }
  d_string* name = new_d_string(64);
  uint32_t written = 0;
  for (uint32_t i = 0; name && i < found; i++) {
    reset_d_string(name);
    if (str_alph_o(t->alphabet, name, best[i]) == QB_ABSENT) continue;
    if (append_d_strings(out, name->buf ? name->buf : "") == QB_ABSENT) break;
    written++;
  }
  free_d_string(name);
  free_mem(best);
  return written;
}
