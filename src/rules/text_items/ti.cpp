/*
 * Keeps the working data of one text while rules are matched against it: words, labels, items over
 * word positions, and a graph whose edges stand for added items. new_item_ti hands out a record,
 * and add_item_ti links it into the graph, its label's list and the lists of the positions it
 * covers; cursors then walk the graph or the shorter list. Facts are joined to their arguments by
 * links indexed from both sides. sync_alph_ti must run before labels are added, and reset_ti
 * empties the object while item records stay for the next text.
 */
#include "rules/text_items/ti.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "automata/alp4/alph_chain.h"
#include "parsekit/xml/nxml.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/text_items/ti_internal.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "tagging/htagger/htagger.h"

using namespace ti_detail;

namespace {

constexpr uint32_t ITEM_BLOCK = 1000;
constexpr uint32_t RESET_COUNTERS = 1024;

void free_int(int_array* a) {
  if (a) free_array(a);
}

// Zeroes the first n entries (or all of them) without giving up the capacity.
void zero(int_array* a, uint32_t n) {
  if (!a) return;
  if (n > a->size) n = a->size;
  if (n) memset(a->items, 0, (size_t)n * sizeof(int32_t));
}

void zero_all(int_array* a) { zero(a, a ? a->size : 0); }

// Makes the item's edge from the node of its start position to the node of its end position and
// appends it to the from node's list. Both positions must already have nodes, and node_last must
// be QB_ABSENT for a node without edges, since that value decides whether node_first is set.
void add_edge(ti* t, ti_item* item) {
  uint32_t from = get(t->position_nodes, item->start);
  uint32_t to = get(t->position_nodes, item->end);
  uint32_t e = t->edges_used++;
  uint32_t base = e * EDGE_WORDS;
  uint32_t last = get(t->node_last, from);
  reserve_doubling_int_array(t->edges, base + EDGE_WORDS);
  put(t->edges, base + EDGE_FROM, from);
  put(t->edges, base + EDGE_TO, to);
  put(t->edges, base + EDGE_PREV, last);
  put(t->edges, base + EDGE_NEXT, QB_ABSENT);
  put(t->edges, base + EDGE_ITEM, item->id);
  put(t->edges, base + EDGE_LABEL, item->label);
  if (last == QB_ABSENT)
    put(t->node_first, from, e);
  else
    put(t->edges, last * EDGE_WORDS + EDGE_NEXT, e);
  put(t->node_last, from, e);
  put(t->node_edge_counts, from, get(t->node_edge_counts, from) + 1);
  put(t->item_edge_counts, item->id, 1);
  set_int_array_2d(t->item_edges, item->id, 0, (int32_t)e);
}

// Takes the edge out of its node's doubly linked list. With edges 3, 5 and 8, unlinking 5 sets the
// next of 3 to 8 and the previous of 8 to 3. The record keeps its own next, so a cursor standing
// on the edge can still move on.
void unlink_edge(ti* t, uint32_t e) {
  uint32_t base = e * EDGE_WORDS;
  uint32_t from = get(t->edges, base + EDGE_FROM);
  uint32_t prev = get(t->edges, base + EDGE_PREV);
  uint32_t next = get(t->edges, base + EDGE_NEXT);
  if (prev == QB_ABSENT)
    put(t->node_first, from, next);
  else
    put(t->edges, prev * EDGE_WORDS + EDGE_NEXT, next);
  if (next == QB_ABSENT)
    put(t->node_last, from, prev);
  else
    put(t->edges, next * EDGE_WORDS + EDGE_PREV, prev);
  put(t->node_edge_counts, from, get(t->node_edge_counts, from) - 1);
}

void append_to(int_array* counts, int_array_2d* lists, uint32_t key, uint32_t id) {
  uint32_t n = get(counts, key);
  if (set_int_array_2d(lists, key, n, (int32_t)id)) put(counts, key, n + 1);
}

// Removes id from the list of key; false when it is not there.
bool remove_from(int_array* counts, int_array_2d* lists, uint32_t key, uint32_t id) {
  uint32_t n = get(counts, key);
  int32_t* r = row(lists, key);
  if (!r) return false;
  for (uint32_t i = 0; i < n; i++) {
    if ((uint32_t)r[i] != id) continue;
    // Closes the gap and keeps the order: taking 9 from 7, 9, 12, 15 moves two entries down and
    // leaves 7, 12, 15.
    memmove(r + i, r + i + 1, (size_t)(n - i - 1) * sizeof(int32_t));
    put(counts, key, n - 1);
    return true;
  }
  return false;
}

bool blocked(ti* t, uint32_t position) { return position != QB_ABSENT && get(t->blocked, position) != 0; }

bool removed(ti* t, uint32_t id) { return id < t->removed->len && t->removed->buf[id]; }

// Holds one byte per item id. Marking id 6 at length 3 clears bytes 3 to 6 and sets the length to
// 7, so the ids skipped over read as not removed.
void set_removed(ti* t, uint32_t id, char flag) {
  if (id >= t->removed->len) {
    if (!reserve_d_string(t->removed, (uint64_t)id + 2)) return;
    memset(t->removed->buf + t->removed->len, 0, id + 1 - t->removed->len);
    t->removed->len = id + 1;
  }
  t->removed->buf[id] = flag;
}

void ensure_link_counters(ti* t, uint32_t id) {
  arg_links* l = t->links;
  if (get(l->fact_counts, id) == 0) put(l->fact_counts, id, 0);
  if (get(l->argument_counts, id) == 0) put(l->argument_counts, id, 0);
}

bool same_item(const ti_item* a, const ti_item* b) {
  return a->label == b->label && a->start == b->start && a->end == b->end && a->priority == b->priority;
}

// The label's list when it is shorter than the start position's, else the position's.
const int32_t* shorter_list(ti* t, uint32_t label, uint32_t position, uint32_t* n) {
  uint32_t by_label = get(t->label_counts, label);
  uint32_t by_position = position == QB_ABSENT ? QB_ABSENT : get(t->position_counts, position);
  // With no position, QB_ABSENT serves as the position's count so that the label's list is chosen.
  // A tie goes to the position's list. Either list matches on one property alone, so callers still
  // compare the whole item.
  if (by_label < by_position) {
    *n = by_label;
    return row(t->label_items, label);
  }
  *n = by_position;
  return row(t->position_items, position);
}

// Every argument of fact has an argument of the same label and span among the given ones.
bool arguments_match(ti* t, uint32_t fact, uint32_t arg_count, const int32_t* args) {
  arg_links* l = t->links;
  uint32_t n = get(l->fact_counts, fact);
  if (n != arg_count) return false;
  int32_t* links = row(l->fact_links, fact);
  for (uint32_t k = 0; k < n; k++) {
    ti_item* a = get_item_ti(t, get(l->arguments, (uint32_t)links[k]));
    bool found = false;
    for (uint32_t j = 0; j < arg_count && !found; j++) {
      ti_item* b = get_item_ti(t, (uint32_t)args[j]);
      found = a && b && a->label == b->label && a->start == b->start && a->end == b->end;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

// ---- argument links

arg_links* new_arg_links(void) {
  arg_links* l = (arg_links*)alloc_zeroed_mem(sizeof(arg_links));
  if (!l) return nullptr;
  l->facts = new_int_array(1000);
  l->arguments = new_int_array(1000);
  l->numbers = new_int_array(1000);
  l->fact_counts = new_int_array(1000);
  l->fact_links = new_array_2d(1000);
  l->argument_counts = new_int_array(1000);
  l->argument_links = new_array_2d(1000);
  if (!l->facts || !l->arguments || !l->numbers || !l->fact_counts || !l->fact_links || !l->argument_counts ||
      !l->argument_links) {
    free_arg_links(l, 0);
    return nullptr;
  }
  return l;
}

void free_arg_links(arg_links* l, uint32_t owner) {
  if (!l || l->owner != owner) return;
  if (l->ref_count >= 2) {
    l->ref_count--;
    return;
  }
  free_int(l->facts);
  free_int(l->arguments);
  free_int(l->numbers);
  free_int(l->fact_counts);
  free_int_array_2d(l->fact_links);
  free_int(l->argument_counts);
  free_int_array_2d(l->argument_links);
  free_mem(l);
}

// A link id is the shared index into facts, arguments and numbers. The id also goes into two
// lists, one under the fact and one under the argument, so list_arg_links_ti can start from a fact
// and remove_arg_users_ti from an argument.
uint32_t add_arg_link_ti(ti* t, uint32_t number, uint32_t fact, uint32_t argument) {
  arg_links* l = t->links;
  uint32_t id = l->count;
  put(l->facts, id, fact);
  put(l->arguments, id, argument);
  put(l->numbers, id, number);
  l->count++;
  append_to(l->fact_counts, l->fact_links, fact, id);
  append_to(l->argument_counts, l->argument_links, argument, id);
  return id;
}

int32_t get_arg_link_ti(ti* t, uint32_t link, uint32_t* fact, uint32_t* argument, uint32_t* number) {
  arg_links* l = t->links;
  if (link >= l->count) return 0;
  if (fact) *fact = get(l->facts, link);
  if (argument) *argument = get(l->arguments, link);
  if (number) *number = get(l->numbers, link);
  return 1;
}

// Writes n link ids and then QB_LIST_END, so out needs one entry more than the returned count.
// These are not item ids: get_arg_link_ti turns them into arguments.
uint32_t list_arg_links_ti(int_array* out, uint32_t fact, ti* t) {
  arg_links* l = t->links;
  uint32_t n = get(l->fact_counts, fact);
  const int32_t* links = row(l->fact_links, fact);
  for (uint32_t k = 0; k < n; k++) put(out, k, (uint32_t)links[k]);
  put(out, n, QB_LIST_END);
  return n;
}

uint32_t remove_arg_users_ti(ti* t, uint32_t item) {
  arg_links* l = t->links;
  uint32_t removed_count = 0;
  // The count can be taken once because remove_item_ti leaves the argument links alone. Removal
  // goes one level deep: facts that use a removed fact are not looked at.
  uint32_t n = get(l->argument_counts, item);
  for (uint32_t k = 0; k < n; k++) {
    const int32_t* links = row(l->argument_links, item);
    uint32_t fact = get(l->facts, (uint32_t)links[k]);
    ti_item* f = get_item_ti(t, fact);
    // A fact that has the item as two of its arguments occurs twice in the list; the removed flag
    // set the first time makes the loop skip the second, so it is counted once.
    if (!f || !f->active || removed(t, fact)) continue;
    remove_item_ti(t, fact);
    removed_count++;
  }
  return removed_count;
}

// ---- pair store

namespace {

ti_pair_store* new_pair_store(void) {
  ti_pair_store* p = (ti_pair_store*)alloc_zeroed_mem(sizeof(ti_pair_store));
  if (!p) return nullptr;
  p->keys = new_hash_long(11);
  p->pairs = new_int_array(5000);
  p->entries = new_int_array(100);
  if (!p->keys || !p->pairs || !p->entries) {
    free_hash_long(p->keys);
    free_int(p->pairs);
    free_int(p->entries);
    free_mem(p);
    return nullptr;
  }
  return p;
}

void free_pair_store(ti_pair_store* p, uint32_t owner) {
  if (!p || p->owner != owner) return;
  if (p->ref_count >= 2) {
    p->ref_count--;
    return;
  }
  free_hash_long(p->keys);
  free_int(p->pairs);
  free_int(p->entries);
  free_mem(p);
}

}  // namespace

// An entry is two ints: the number of pairs and the index of the first. Pairs of one key must
// therefore be added in a row. If the first key gets two pairs, entries 0 and 1 hold 2 and 0; the
// next key then gets entry 2, with first pair 4 / 2 = 2.
void add_pair_ti(ti* t, uint32_t key, uint32_t value, uint32_t item) {
  ti_pair_store* p = t->pairs;
  uint32_t entry = find_hash_long(key, p->keys);
  if (entry == QB_ABSENT) {
    entry = p->entries_used;
    put(p->entries, entry, 1);
    put(p->entries, entry + 1, p->pairs_used / 2);
    p->entries_used += 2;
    set_hash_long(p->keys, key, entry);
  } else {
    put(p->entries, entry, get(p->entries, entry) + 1);
  }
  put(p->pairs, p->pairs_used, value);
  put(p->pairs, p->pairs_used + 1, item);
  p->pairs_used += 2;
}

// ---- lifetime

ti* new_ti(void) {
  ti* t = (ti*)alloc_zeroed_mem(sizeof(ti));
  if (!t) return nullptr;
  // The && chain stops allocating at the first failure. Later members stay null from the zeroed
  // record, and free_ti is then run on the half-built object.
  bool ok = (t->text = new_d_string(100)) != nullptr;
  ok = ok && (t->mapped_text = new_d_string(100)) != nullptr;
  ok = ok && (t->words = new_d_strings(1024)) != nullptr;
  ok = ok && (t->word_sentences = new_int_array(1024)) != nullptr;
  ok = ok && (t->word_paragraphs = new_int_array(1024)) != nullptr;
  ok = ok && (t->word_starts = new_int_array(1024)) != nullptr;
  ok = ok && (t->word_ends = new_int_array(1024)) != nullptr;
  ok = ok && (t->word_types = new_int_array(1024)) != nullptr;
  ok = ok && (t->sentence_starts = new_int_array(1024)) != nullptr;
  ok = ok && (t->word_labels = new_int_array(100)) != nullptr;
  ok = ok && (t->blocked = new_int_array(100)) != nullptr;
  ok = ok && (t->ci_labels = new_int_array(100)) != nullptr;
  ok = ok && (t->seen = new_int_array(100)) != nullptr;
  ok = ok && (t->seen_flags = new_d_string(100)) != nullptr;
  ok = ok && (t->item_memory = new_plmr(ITEM_BLOCK)) != nullptr;
  ok = ok && (t->item_list = new_ptr_array(1000)) != nullptr;
  ok = ok && (t->removed = new_d_string(1000)) != nullptr;
  ok = ok && (t->node_values = new_int_array(100)) != nullptr;
  ok = ok && (t->node_edge_counts = new_int_array(100)) != nullptr;
  ok = ok && (t->node_first = new_int_array(100)) != nullptr;
  ok = ok && (t->node_last = new_int_array(100)) != nullptr;
  ok = ok && (t->edges = new_int_array(10000)) != nullptr;
  ok = ok && (t->links = new_arg_links()) != nullptr;
  ok = ok && (t->label_counts = new_int_array(100)) != nullptr;
  ok = ok && (t->label_items = new_array_2d(100)) != nullptr;
  ok = ok && (t->item_edge_counts = new_int_array(100)) != nullptr;
  ok = ok && (t->item_edges = new_array_2d(100)) != nullptr;
  ok = ok && (t->position_nodes = new_int_array(100)) != nullptr;
  ok = ok && (t->position_counts = new_int_array(100)) != nullptr;
  ok = ok && (t->position_items = new_array_2d(100)) != nullptr;
  ok = ok && (t->sequence_index = new_hash_long(109)) != nullptr;
  ok = ok && (t->sequence_values = new_int_array(1000)) != nullptr;
  ok = ok && (t->sequence_first = new_int_array(100)) != nullptr;
  ok = ok && (t->sequence_counts = new_int_array(100)) != nullptr;
  ok = ok && (t->fact_keys = new_hash_string(100, 1)) != nullptr;
  ok = ok && (t->infos = new_hash_string(100, 1)) != nullptr;
  if (ok) enable_ids_hash_string(t->infos);
  ok = ok && (t->ci_buffer = new_d_string(100)) != nullptr;
  ok = ok && (t->char_map = new_int_array(100)) != nullptr;
  for (int i = 0; i < 3; i++) ok = ok && (t->position_maps[i] = new_int_array(100)) != nullptr;
  ok = ok && (t->pairs = new_pair_store()) != nullptr;
  ok = ok && (t->paragraph_starts = new_int_array(100)) != nullptr;
  if (!ok) {
    free_ti(t, nullptr, 0);
    return nullptr;
  }
  // Zeroed memory would give 0 here, so the absent value has to be stored. The alphabet stays null
  // until sync_alph_ti makes it.
  t->default_fields = QB_ABSENT;
  return t;
}

// rules may be null; it serves to find the tokenizer that free_token_list takes. The parts that
// need a key are released under 0, not under owner, apart from the alphabet.
void free_ti(ti* t, li* rules, uint32_t owner) {
  if (!t || t->owner != owner) return;
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  free_d_string(t->text);
  free_d_string(t->mapped_text);
  // The token list belongs to the tagging results released below: give back
  // the reference taken on it, and free it here only when no results hold it.
  if (t->tokens && t->tagging && t->tagging->tokens == t->tokens && t->tokens->ref_count > 0)
    t->tokens->ref_count--;
  else if (t->tokens)
    free_token_list(t->tokens, rules ? find_tokenizer_li(rules) : nullptr, 0);
  free_d_strings(t->words, 0);
  free_int(t->word_sentences);
  free_int(t->word_paragraphs);
  free_int(t->word_starts);
  free_int(t->word_ends);
  free_int(t->word_types);
  free_int(t->sentence_starts);
  free_int(t->word_labels);
  free_int(t->blocked);
  free_int(t->ci_labels);
  // Must come after the token list step above, which reads tagging and may leave the list for
  // these results to release.
  free_htagger_results(t->tagging, 0);
  free_uhtagger_result(t->utagging, 0);
  free_d_strings(t->roots, 0);
  // With the key it was made with: the owner key may have changed since.
  if (t->alphabet) release_alph_o(t->alphabet, t->alphabet->owner);
  free_int(t->seen);
  free_d_string(t->seen_flags);
  free_plmr(t->item_memory);
  if (t->item_list) free_array(t->item_list);
  free_d_string(t->removed);
  free_int(t->node_values);
  free_int(t->node_edge_counts);
  free_int(t->node_first);
  free_int(t->node_last);
  free_int(t->edges);
  free_arg_links(t->links, 0);
  free_int(t->label_counts);
  free_int_array_2d(t->label_items);
  free_int(t->item_edge_counts);
  free_int_array_2d(t->item_edges);
  free_int(t->position_nodes);
  free_int(t->position_counts);
  free_int_array_2d(t->position_items);
  free_hash_long(t->sequence_index);
  free_int(t->sequence_values);
  free_int(t->sequence_first);
  free_int(t->sequence_counts);
  free_hash_string(t->fact_keys);
  free_hash_string(t->infos);
  free_d_string(t->ci_buffer);
  free_int(t->char_map);
  free_nxml_doc(t->xml_doc, 0);
  free_nxml_parser(t->xml_parser, 0);
  for (int i = 0; i < 3; i++) {
    free_int(t->position_maps[i]);
    free_int(t->field_tables[i]);
  }
  free_pair_store(t->pairs, 0);
  free_int(t->paragraph_starts);
  free_mem(t);
}

// Prepares the object for another text. Setting item_count to 0 makes get_item_ti reject old ids,
// while the records stay in item_list for new_item_ti to use again. The alphabet and the XML state
// are left alone: sync_alph_ti and clear_xml_ti handle those.
void reset_ti(ti* t) {
  if (!t) return;
  reset_d_string(t->text);
  t->word_count = 0;
  t->removal_mark = 0;
  if (t->tagging) reset_htagger_results(t->tagging);
  // Clears just the flags that were set, found through the seen list, instead of the whole base
  // alphabet; seen_count can go to 0 only after this loop.
  for (uint32_t i = 0; i < t->seen_count; i++) {
    uint32_t label = get(t->seen, i);
    if (label < t->seen_flags->len) t->seen_flags->buf[label] = 0;
  }
  t->seen_count = 0;
  t->node_count = 0;
  t->edges_used = 0;
  clear_d_strings(t->words);
  t->item_count = 0;
  // The counters start again from zero; their arrays keep the capacity they grew to.
  zero_all(t->label_counts);
  zero_all(t->item_edge_counts);
  zero_all(t->position_nodes);
  zero_all(t->position_counts);
  zero_all(t->blocked);
  zero_all(t->links->fact_counts);
  zero_all(t->links->argument_counts);
  clear_hash_long(t->sequence_index);
  t->sequence_used = 0;
  t->sequence_count = 0;
  clear_hash_string(t->fact_keys);
  clear_hash_string(t->infos);
  clear_hash_long(t->pairs->keys);
  t->pairs->entries_used = 0;
  t->pairs->pairs_used = 0;
  t->links->count = 0;
  t->char_map_last = 0;
  put(t->char_map, 0, 0);
  t->sentence_count = 0;
  t->paragraph_count = 0;
}

// Setting xml to 0 also makes to_document return offsets unchanged, so the zeroed maps are not
// consulted. A null object returns 1 as well.
int32_t clear_xml_ti(ti* t) {
  if (!t) return 1;
  if (t->xml_doc) reset_nxml_doc(t->xml_doc);
  if (t->xml_parser) reset_nxml_parser(t->xml_parser);
  for (int i = 0; i < 3; i++) {
    zero_all(t->position_maps[i]);
    zero_all(t->field_tables[i]);
  }
  t->xml = 0;
  return 1;
}

int32_t set_text_ti(ti* t, const char* text) {
  if (!t || !text) return 0;
  size_t n = strlen(text);
  return set_n_d_string(t->text, text, n) ? 1 : 0;
}

// ---- labels

int32_t sync_alph_ti(ti* t, alph_o* base) {
  // The chain has base as its first member and the text's own labels after it. The first call
  // builds it; later calls keep it and swap the base if another one is given. A failure while
  // building returns 0 and leaves the alphabet null, so a later call starts afresh.
  if (t->alphabet) {
    if (get_type_alph_o(t->alphabet) != ALPH_CHAIN_TYPE) {
      REPORT_ERROR(ERR_ERROR, "Incorrect alphabet type in TI");
      return 0;
    }
    alph_chain* c = (alph_chain*)t->alphabet->impl;
    if (get_ptr_array(c->members, 0) != base) set_base_alph_chain(c, base);
    clear_last_alph_chain(c);
  } else {
    alph_chain* c = new_alph_chain();
    if (!c) return 0;
    c->owner = (int32_t)t->owner;
    hash_string* labels = new_hash_string(1000, 0);
    alph_o* extension = labels ? new_alph_o_hash_string(labels) : nullptr;
    if (labels) {
      enable_ids_hash_string(labels);
      if (!extension) free_hash_string(labels);
    }
    // The chain holds and gives back only members under its own key: text items
    // under a caller's key would otherwise leave their labels behind.
    if (extension) extension->owner = c->owner;
    if (!extension || !set_base_alph_chain(c, base) || !append_alph_chain(c, extension)) {
      if (extension) release_alph_o(extension, extension->owner);
      release_alph_chain(c, c->owner);
      return 0;
    }
    t->alphabet = init_alph_chain(c);
    if (!t->alphabet) {
      release_alph_chain(c, c->owner);
      return 0;
    }
  }
  // Labels below base_size belong to the base, with one flag byte per label. Flags and seen_count
  // are cleared together so that the seen list agrees with them.
  t->base_size = base && base->size ? base->size(base) : 0;
  if (reserve_d_string(t->seen_flags, (uint64_t)t->base_size + 1)) {
    memset(t->seen_flags->buf, 0, t->base_size);
    t->seen_flags->len = t->base_size;
  }
  t->seen_count = 0;
  return 1;
}

// Records which base labels the text uses, once each. With a base of 50 labels, label 12 is
// flagged and listed the first time and passed over later; label 50 is one of the text's own and
// is not recorded.
uint32_t add_label_ti(ti* t, const char* text) {
  if (!t->alphabet) return QB_ABSENT;
  uint32_t label = add_alph_o(t->alphabet, text);
  if (label < t->base_size && label < t->seen_flags->len && !t->seen_flags->buf[label]) {
    t->seen_flags->buf[label] = 1;
    put(t->seen, t->seen_count++, label);
  }
  return label;
}

// ---- items

ti_item* new_item_ti(ti* t) {
  // The id is the index in item_list. A record left from an earlier text is used again, which is
  // why it is cleared below in either case. item_count rises last, so a failed allocation takes no
  // id. The item stays inactive and in no list until it is added.
  uint32_t id = t->item_count;
  ti_item* item = (ti_item*)get_ptr_array(t->item_list, id);
  if (!item) {
    item = (ti_item*)plmr_alloc(t->item_memory, sizeof(ti_item));
    if (!item) return nullptr;
    if (!set_ptr_array(t->item_list, id, item)) return nullptr;
  }
  memset(item, 0, sizeof(ti_item));
  item->id = id;
  item->info = QB_ABSENT;
  t->item_count++;
  return item;
}

ti_item* get_item_ti(ti* t, uint32_t id) {
  if (!t || id >= t->item_count) return nullptr;
  return (ti_item*)get_ptr_array(t->item_list, id);
}

// Links the item into the structures the cursors use. start and end are inclusive, so an item over
// 4 to 6 is listed under positions 4, 5 and 6. If its start or end is blocked, 0 is returned and
// the item is linked nowhere; positions in between are not checked.
uint32_t add_item_ti(ti* t, ti_item* item) {
  if (blocked(t, item->start) || blocked(t, item->end)) return 0;
  item->active = 1;
  // Ids are used again after reset_ti, which leaves the removed flags, so an old flag has to be
  // cleared here.
  set_removed(t, item->id, 0);
  add_edge(t, item);
  append_to(t->label_counts, t->label_items, item->label, item->id);
  for (uint32_t p = item->start; p <= item->end; p++) append_to(t->position_counts, t->position_items, p, item->id);
  ensure_link_counters(t, item->id);
  return item->id;
}

// Returns the id of an active item with the same label, span and priority when there is one; the
// new record then stays unlinked.
uint32_t add_item_unique_ti(ti* t, ti_item* item) {
  uint32_t n;
  const int32_t* list = shorter_list(t, item->label, item->start, &n);
  for (uint32_t i = 0; list && i < n; i++) {
    ti_item* other = get_item_ti(t, (uint32_t)list[i]);
    if (other && other != item && other->active && same_item(other, item)) return other->id;
  }
  return add_item_ti(t, item);
}

// For facts: an equal item must also be a fact, not removed, and have matching arguments, so facts
// with the same span can exist side by side. A blocked start or end of an argument prevents the
// addition too. args holds item ids, not link ids.
uint32_t add_item_unique_args_ti(ti* t, ti_item* item, uint32_t arg_count, const int32_t* args, li_match_state*) {
  auto any_blocked = [&]() {
    if (blocked(t, item->start) || blocked(t, item->end)) return true;
    for (uint32_t j = 0; j < arg_count; j++) {
      ti_item* a = get_item_ti(t, (uint32_t)args[j]);
      if (a && (blocked(t, a->start) || blocked(t, a->end))) return true;
    }
    return false;
  };
  if (any_blocked()) return 0;
  uint32_t n;
  const int32_t* list = shorter_list(t, item->label, item->start, &n);
  for (uint32_t i = 0; list && i < n; i++) {
    uint32_t id = (uint32_t)list[i];
    ti_item* other = get_item_ti(t, id);
    if (!other || other == item || other->origin != TI_ORIGIN_FACT || !other->active || removed(t, id)) continue;
    if (same_item(other, item) && arguments_match(t, id, arg_count, args)) return id;
  }
  if (any_blocked()) return 0;
  return add_item_ti(t, item);
}

// Unlinks the item but leaves its record, its argument links and its active flag, so code that
// holds an id has to test the removed flag as well. The result is 0 in all cases.
uint32_t remove_item_ti(ti* t, uint32_t id) {
  ti_item* item = get_item_ti(t, id);
  if (!item) return 0;
  remove_from(t->label_counts, t->label_items, item->label, id);
  // A second removal stops here at the start position with the edges untouched, because the id is
  // no longer in that list.
  for (uint32_t p = item->start; p <= item->end; p++)
    if (!remove_from(t->position_counts, t->position_items, p, id)) return 0;
  uint32_t edges = get(t->item_edge_counts, id);
  const int32_t* list = row(t->item_edges, id);
  for (uint32_t k = 0; list && k < edges; k++) unlink_edge(t, (uint32_t)list[k]);
  put(t->item_edge_counts, id, 0);
  set_removed(t, id, 1);
  return 0;
}

int32_t block_position_ti(ti* t, uint32_t position) {
  put(t->blocked, position, 1);
  return 1;
}

// ---- iteration

namespace {

uint32_t edge_label(ti* t, uint32_t e) { return get(t->edges, e * EDGE_WORDS + EDGE_LABEL); }
uint32_t edge_next(ti* t, uint32_t e) { return get(t->edges, e * EDGE_WORDS + EDGE_NEXT); }
uint32_t edge_item(ti* t, uint32_t e) { return get(t->edges, e * EDGE_WORDS + EDGE_ITEM); }
uint32_t edge_to(ti* t, uint32_t e) { return get(t->edges, e * EDGE_WORDS + EDGE_TO); }

// Tests the start alone, which matters for position lists: an item over 4 to 6 is listed at 5 but
// does not fit position 5.
bool item_fits(ti* t, uint32_t id, uint32_t position) {
  if (position == QB_ABSENT) return true;
  ti_item* item = get_item_ti(t, id);
  return item && item->start == position;
}

// From edge e on along its node's list: the first edge with the label whose item fits.
uint32_t scan_edges(ti* t, ti_cursor* c, uint32_t e) {
  // c->edge is left on the match so that next can go on from its successor, or is set to QB_ABSENT
  // at the end, which next takes as finished.
  for (; e != QB_ABSENT; e = edge_next(t, e)) {
    if (edge_label(t, e) != c->label) continue;
    uint32_t id = edge_item(t, e);
    if (!item_fits(t, id, c->position)) continue;
    c->edge = e;
    c->item = id;
    c->arrival = edge_to(t, e);
    return id;
  }
  c->edge = QB_ABSENT;
  return QB_ABSENT;
}

// Walks the nodes the source item's edges arrive at, from edge e of the node
// of edge list index c->source_index (the node's first edge when e is absent).
uint32_t scan_source(ti* t, ti_cursor* c, uint32_t e) {
  // Two loops in one: source_index picks an edge of the source item, and scan_edges walks the
  // edges leaving the node it arrives at. When a node has no more matches, e goes back to absent
  // so the next round starts at the following node's first edge.
  uint32_t count = get(t->item_edge_counts, c->source);
  const int32_t* list = row(t->item_edges, c->source);
  while (list && c->source_index < count) {
    if (e == QB_ABSENT) {
      uint32_t node = edge_to(t, (uint32_t)list[c->source_index]);
      e = get(t->node_first, node);
    }
    uint32_t id = scan_edges(t, c, e);
    if (id != QB_ABSENT) return id;
    c->source_index++;
    e = QB_ABSENT;
  }
  return QB_ABSENT;
}

// Through a list of item ids from index *at.
uint32_t scan_list(ti* t, ti_cursor* c, const int32_t* list, uint32_t n, uint32_t* at, bool check_label) {
  // *at stays on the match; next raises it before scanning again. An entry must not leave the list
  // between calls: with 3, 5, 7 and *at on 5, removing 5 would move 7 into its place and next
  // would pass over it.
  for (; list && *at < n; (*at)++) {
    uint32_t id = (uint32_t)list[*at];
    ti_item* item = get_item_ti(t, id);
    if (!item || (check_label && item->label != c->label) || !item_fits(t, id, c->position)) continue;
    c->item = id;
    return id;
  }
  return QB_ABSENT;
}

// Fills the cursor and picks the way to walk: a start node comes first, then a source item, then
// the lists. The choice is kept in node, source and position_index, which next reads to go on the
// same way.
uint32_t first(ti* t, ti_cursor* c, ti_cursor_start* s, uint32_t label, uint32_t position) {
  c->label = label;
  c->node = s->node;
  c->source = s->source;
  c->position = position;
  c->edge = QB_ABSENT;
  c->arrival = QB_ABSENT;
  c->item = QB_ABSENT;
  c->source_index = 0;
  c->label_index = 0;
  c->position_index = QB_ABSENT;
  if (s->node != QB_ABSENT) return scan_edges(t, c, get(t->node_first, s->node));
  if (s->source != QB_ABSENT) return scan_source(t, c, QB_ABSENT);
  uint32_t by_label = get(t->label_counts, label);
  if (position != QB_ABSENT) {
    uint32_t by_position = get(t->position_counts, position);
    // The position's list is used when it is shorter, and its items then need a label check; the
    // label's list needs none, as its entries share the label.
    if (by_position && by_position < by_label) {
      c->position_index = 0;
      return scan_list(t, c, row(t->position_items, position), by_position, &c->position_index, true);
    }
  }
  return scan_list(t, c, row(t->label_items, label), by_label, &c->label_index, false);
}

uint32_t next(ti* t, ti_cursor* c) {
  if (c->node != QB_ABSENT) return c->edge == QB_ABSENT ? QB_ABSENT : scan_edges(t, c, edge_next(t, c->edge));
  if (c->source != QB_ABSENT) {
    if (c->edge == QB_ABSENT) return QB_ABSENT;
    // An absent e tells scan_source to begin a node at its first edge, so unless source_index
    // moves on, the same node's edges would be returned again without end.
    uint32_t e = edge_next(t, c->edge);
    if (e == QB_ABSENT) c->source_index++;  // this arrival node is done
    return scan_source(t, c, e);
  }
  if (c->position_index != QB_ABSENT) {
    c->position_index++;
    return scan_list(t, c, row(t->position_items, c->position), get(t->position_counts, c->position),
                     &c->position_index, true);
  }
  c->label_index++;
  return scan_list(t, c, row(t->label_items, c->label), get(t->label_counts, c->label), &c->label_index, false);
}

}  // namespace

uint32_t first_item_ti(ti* t, ti_cursor* c, ti_cursor_start* s, uint32_t label) {
  return first(t, c, s, label, QB_ABSENT);
}
uint32_t next_item_ti(ti* t, ti_cursor* c, ti_cursor_start*, uint32_t) { return next(t, c); }
uint32_t first_item_at_ti(ti* t, ti_cursor* c, ti_cursor_start* s, uint32_t label, uint32_t position) {
  return first(t, c, s, label, position);
}
uint32_t next_item_at_ti(ti* t, ti_cursor* c, ti_cursor_start*, uint32_t, uint32_t) { return next(t, c); }

// Walks the edges of one node in list order without looking at labels, unlike first_item_ti.
// Without a start node there is nothing to walk.
uint32_t first_edge_ti(ti* t, ti_cursor* c, ti_cursor_start* s) {
  c->node = s->node;
  c->edge = s->node == QB_ABSENT ? QB_ABSENT : get(t->node_first, s->node);
  if (c->edge == QB_ABSENT) return QB_ABSENT;
  c->item = edge_item(t, c->edge);
  c->arrival = edge_to(t, c->edge);
  return c->item;
}

uint32_t next_edge_ti(ti* t, ti_cursor* c, ti_cursor_start*) {
  if (c->edge == QB_ABSENT) return QB_ABSENT;
  c->edge = edge_next(t, c->edge);
  if (c->edge == QB_ABSENT) return QB_ABSENT;
  c->item = edge_item(t, c->edge);
  c->arrival = edge_to(t, c->edge);
  return c->item;
}

// With both fields absent, first_item_ti searches the lists instead of the graph, and
// get_out_count_ti gives the word count.
void clear_cursor_ti(ti_cursor_start* s) {
  s->source = QB_ABSENT;
  s->node = QB_ABSENT;
}

uint32_t get_out_count_ti(ti_cursor_start* s, ti* t) {
  if (s->node == QB_ABSENT) return t->word_count;
  return get(t->node_edge_counts, s->node);
}

// ---- positions

uint32_t get_word_start_ti(uint32_t word, ti* t) { return get(t->word_starts, word); }
uint32_t get_word_end_ti(uint32_t word, ti* t) { return get(t->word_ends, word); }

namespace {
uint32_t to_document(ti* t, uint32_t offset) {
  if (t->xml && t->position_maps[0] && offset < t->position_maps[0]->size) return get(t->position_maps[0], offset);
  return offset;
}
}  // namespace

uint32_t get_char_start_ti(uint32_t word, ti* t) {
  return to_document(t, t->chunk_start + get(t->word_starts, word));
}

// word is the end position, one past the last word, so it must be at least 1: position 3 gives the
// end of word 2.
uint32_t get_char_end_ti(uint32_t word, ti* t) {
  return to_document(t, t->chunk_start + get(t->word_ends, word - 1));
}

// Goes from a field offset to a document offset to a word position. With a chunk from 1000 to
// 1999, a field table entry of 1234 reads entry 234 of char_map. An entry outside the chunk, whose
// end is inclusive here, or a position past the table gives QB_ABSENT.
uint32_t get_word_pos_from_field_char_pos_ti(uint32_t position, int_array* field_table, ti* t) {
  if (!field_table || !t || !t->char_map) {
    REPORT_ERROR(ERR_ERROR, "[1001] field_pos_to_xml_pos is not initialized");
    return QB_ABSENT;
  }
  if (position >= field_table->size) return QB_ABSENT;
  uint32_t offset = get(field_table, position);
  if (offset == QB_ABSENT || offset < t->chunk_start || offset > t->chunk_end) return QB_ABSENT;
  return get(t->char_map, offset - t->chunk_start);
}

int32_t get_span_text_ti(d_string* out, uint32_t first_byte, uint32_t last_byte, ti* t) {
  reset_d_string(out);
  // Rejecting a first byte at or past the length also covers an empty text, so the length minus 1
  // below cannot wrap. last_byte is inclusive: bytes 7 to 20 of a 10-byte text become 7 to 9, and
  // 3 bytes are copied.
  if (last_byte < first_byte || first_byte >= t->text->len) return 0;
  if (last_byte >= t->text->len) last_byte = (uint32_t)t->text->len - 1;
  set_n_d_string(out, t->text->buf + first_byte, last_byte - first_byte + 1);
  return 1;
}

// end_word is exclusive, so 0 means no words and is handled before the index end_word - 1 would
// wrap.
int32_t get_words_text_ti(d_string* out, uint32_t first_word, uint32_t end_word, ti* t) {
  if (end_word == 0) {
    reset_d_string(out);
    return 0;
  }
  return get_span_text_ti(out, get(t->word_starts, first_word), get(t->word_ends, end_word - 1), t);
}

uint32_t get_match_label_ti(uint32_t word, uint32_t rule_label, ti* t, li* rules) {
  if (word < t->word_count && is_case_insensitive_concept_li(rules, rule_label)) return get(t->ci_labels, word);
  return get(t->word_labels, word);
}

// ---- matching helpers

uint32_t choose_item_ti(uint32_t a, uint32_t b, li_context* context, ti* t) {
  ti_item* x = get_item_ti(t, a);
  ti_item* y = get_item_ti(t, b);
  if (!x || !y || !context) return a;
  // A tie keeps a. For a over 4 to 6 and b over 4 to 9, 5 is more than 2 and b wins.
  auto longer = [&]() { return (y->end - y->start) > (x->end - x->start) ? b : a; };
  switch (context->selection_mode) {
    case 1:
      return longer();
    case 2:
      if (x->rule != y->rule) return y->rule > x->rule ? b : a;
      return longer();
    default:
      return a;
  }
}

// Compares a fact with those kept before it, so of equal facts the one with the lowest id stays. A
// duplicate has just its active flag cleared; lists and edges keep it. The kept ids overwrite
// state->selection_a, and without a state no fact is marked.
uint32_t dedup_facts_ti(ti* t, li_match_state* state) {
  int_array* kept = state ? state->selection_a : nullptr;
  uint32_t kept_count = 0;
  arg_links* l = t->links;
  for (uint32_t id = 0; id < t->item_count; id++) {
    ti_item* item = get_item_ti(t, id);
    if (!item || !item->active || removed(t, id) || item->origin != TI_ORIGIN_FACT) continue;
    bool duplicate = false;
    for (uint32_t k = 0; k < kept_count && !duplicate; k++) {
      uint32_t other_id = kept ? get(kept, k) : 0;
      ti_item* other = get_item_ti(t, other_id);
      if (!other || !same_item(other, item)) continue;
      uint32_t n = get(l->fact_counts, id);
      const int32_t* mine = row(l->fact_links, id);
      int32_t args[64];
      // A fact with more than 64 arguments does not fit args and is treated as no duplicate.
      if (n > 64) continue;
      for (uint32_t j = 0; j < n; j++) args[j] = (int32_t)get(l->arguments, (uint32_t)mine[j]);
      duplicate = arguments_match(t, other_id, n, args);
    }
    if (duplicate)
      item->active = 0;
    else if (kept)
      put(kept, kept_count++, id);
  }
  return 0;
}

namespace {

// Chains from item at label index k on: the pairs go to out from *written.
void extend_chain(ti* t, int_array* out, uint32_t* written, uint32_t label_count, const int32_t* labels, uint32_t k,
                  uint32_t chain_start, ti_item* previous) {
  // All labels are placed, so the chain's start and the last item's end are written. *written
  // counts ints, so it rises by 2 for a chain.
  if (k == label_count) {
    put(out, (*written)++, chain_start);
    put(out, (*written)++, previous->end);
    return;
  }
  uint32_t label = (uint32_t)labels[k];
  // The next item covers the previous one's end position.
  uint32_t n = get(t->position_counts, previous->end);
  const int32_t* list = row(t->position_items, previous->end);
  // An item that covers the end and has the label starts a branch. After A over 2 to 4, B over 3
  // to 5 and B over 4 to 6 both follow, which gives the pairs 2, 5 and 2, 6.
  for (uint32_t i = 0; list && i < n; i++) {
    ti_item* item = get_item_ti(t, (uint32_t)list[i]);
    if (!item || item->label != label) continue;
    extend_chain(t, out, written, label_count, labels, k + 1, chain_start, item);
  }
}

}  // namespace

uint32_t get_label_sequences_ti(int_array* out, uint32_t label_count, const int32_t* labels, ti* t,
                                li_match_state* state) {
  if (!label_count || !labels) return 0;
  d_string* key = new_d_string(64);
  if (!key) return 0;
  // The labels joined with # form the memo key; the separator keeps 1, 23 and 12, 3 apart as 1#23
  // and 12#3.
  for (uint32_t k = 0; k < label_count; k++) {
    if (k) append_char_d_string(key, '#');
    append_int_d_string(key, labels[k]);
  }
  uint32_t entry = state ? find_hash_string(key->buf, state->memo) : QB_ABSENT;
  uint32_t written = 0;
  if (entry != QB_ABSENT) {
    // A stored answer lies between two neighbouring offsets; equal offsets mean that no chain was
    // found. It is copied as it was found then, so it holds while the items stay the same.
    uint32_t from = get(state->memo_offsets, entry);
    uint32_t to = get(state->memo_offsets, entry + 1);
    for (uint32_t i = from; i < to; i++) put(out, written++, get(state->memo_values, i));
    free_d_string(key);
    return written;
  }
  uint32_t n = get(t->label_counts, (uint32_t)labels[0]);
  const int32_t* list = row(t->label_items, (uint32_t)labels[0]);
  for (uint32_t i = 0; list && i < n; i++) {
    ti_item* item = get_item_ti(t, (uint32_t)list[i]);
    if (item) extend_chain(t, out, &written, label_count, labels, 1, item->start, item);
  }
  if (state) {
    // Ids are given in sequence, so the end offset of this answer is also the start of the next.
    // For 4 ints stored when memo_used is 10, offsets id and id + 1 become 10 and 14.
    uint32_t id = state->memo_count++;
    set_hash_string(state->memo, key->buf, id);
    put(state->memo_offsets, id, state->memo_used);
    for (uint32_t i = 0; i < written; i++) put(state->memo_values, state->memo_used++, get(out, i));
    put(state->memo_offsets, id + 1, state->memo_used);
  }
  free_d_string(key);
  return written;
}

// Stores under key the labels and item ids of matched arguments, in the order of the expected
// groups if the state has them. An expected group without a counterpart still gives its labels,
// with QB_ABSENT as the id. With {A, B} and {C} expected and just a C item given, the pairs are A
// absent, B absent, and C with its id.
int32_t add_lbl_item_id_pairs_ti_rules(ti* t, uint32_t key, uint32_t group_count, const int32_t* group_starts,
                                       const int32_t* group_lengths, const int32_t* item_ids,
                                       li_match_state* state) {
  uint32_t expected = state ? state->arg_group_count : 0;
  if (expected == 0) {
    for (uint32_t g = 0; g < group_count; g++)
      for (int32_t k = 0; k < group_lengths[g]; k++) {
        uint32_t id = (uint32_t)item_ids[group_starts[g] + k];
        ti_item* item = get_item_ti(t, id);
        add_pair_ti(t, key, item ? item->label : QB_ABSENT, id);
      }
    return 1;
  }
  if (expected < group_count) {
    REPORT_ERROR(ERR_ERROR, "invalid matched arguments");
    return 1;
  }
  // Groups already paired with an expected group.
  uint64_t used = 0;
  for (uint32_t e = 0; e < expected; e++) {
    uint32_t length = get(state->arg_group_lengths, e);
    uint32_t chosen = QB_ABSENT;
    // used has one bit per given group, so the index stays below 64; a larger shift would be
    // undefined. The first free group of the same length and labels is taken, so two equal groups
    // go to two expected groups in turn.
    for (uint32_t g = 0; g < group_count && g < 64 && chosen == QB_ABSENT; g++) {
      if ((used >> g) & 1 || (uint32_t)group_lengths[g] != length) continue;
      bool fits = true;
      for (uint32_t k = 0; k < length && fits; k++) {
        ti_item* item = get_item_ti(t, (uint32_t)item_ids[group_starts[g] + k]);
        fits = item && item->label == (uint32_t)get_int_array_2d(state->arg_groups, e, k);
      }
      if (fits) chosen = g;
    }
    if (chosen != QB_ABSENT) used |= (uint64_t)1 << chosen;
    for (uint32_t k = 0; k < length; k++) {
      uint32_t label = (uint32_t)get_int_array_2d(state->arg_groups, e, k);
      uint32_t id = chosen == QB_ABSENT ? QB_ABSENT : (uint32_t)item_ids[group_starts[chosen] + k];
      add_pair_ti(t, key, label, id);
    }
  }
  return 1;
}

// Prints one line per node to standard output: its number, its value and its edges in list order.
// The name buffer may be null; labels then print with an empty name.
int32_t dump_graph_ti(ti* t) {
  d_string* name = new_d_string(64);
  printf("TI_GRAPH %d states\n", (int)t->node_count);
  for (uint32_t node = 0; node < t->node_count; node++) {
    printf("[%d.%d]:", (int)node, (int)get(t->node_values, node));
    for (uint32_t e = get(t->node_first, node); e != QB_ABSENT; e = edge_next(t, e)) {
      uint32_t label = edge_label(t, e);
      if (name) reset_d_string(name);
      if (name && t->alphabet) str_alph_o(t->alphabet, name, label);
      printf("- %s(%d) -> %d", name ? name->buf : "", (int)label, (int)edge_to(t, e));
    }
    printf("\n");
  }
  free_d_string(name);
  return 1;
}
