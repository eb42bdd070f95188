/*
 * Stores the facts and concepts matched in a text as parallel lists indexed by record number, and
 * reads them back through an order array that sorting permutes. Adding a record turns its token
 * span into bytes and copies out the text, sentence and paragraph it needs, so the accessors and
 * listings work without the text items. Accessors take a position in the order array, while adding
 * an argument takes the record number. Replaced texts are stored by position, so they have to be
 * attached after sorting. Resetting sets the counts to zero and empties the lists, so that one
 * result can serve many texts.
 */
#include "rules/rule_sets/li_result.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/path_tree/dt_tree.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/destructor_registry.h"
#include "containers/pool/scratch_pool.h"
#include "containers/sort/callback_sort.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_result_internal.h"
#include "rules/text_items/ti.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "tagging/htagger/htagger.h"

using namespace li_result_detail;

// ---- lifecycle

namespace {

// Releases the members and then the result itself, so the caller must not touch or free r
// afterwards. It also runs on a half-built result, whose remaining members are still null from the
// zeroed allocation.
void free_members(li_result* r) {
  int_array* ints[] = {r->fact_order,          r->fact_arg_counts,       r->fact_start_tokens,
                       r->fact_end_tokens,     r->fact_start_bytes,      r->fact_end_bytes,
                       r->fact_rule_ids,       r->fact_sentences,        r->fact_paragraphs,
                       r->fact_rule_sets,      r->concept_order,         r->concept_start_tokens,
                       r->concept_end_tokens,  r->concept_start_bytes,   r->concept_end_bytes,
                       r->concept_canonicals,  r->concept_referents,     r->concept_rule_ids,
                       r->concept_sentences,   r->concept_paragraphs,    r->concept_rule_sets,
                       r->referent_start_tokens, r->referent_end_tokens, r->referent_start_bytes,
                       r->referent_end_bytes};
  for (int_array* a : ints) free_array(a);
  d_strings* lists[] = {r->fact_texts,    r->fact_contexts,  r->fact_names,  r->concept_texts, r->concept_infos,
                        r->concept_names, r->canonicals,     r->referent_texts, r->replaced};
  // The null test is needed because the call reads l->owner; the tagging results below are guarded
  // for the same reason.
  for (d_strings* l : lists)
    if (l) free_d_strings(l, l->owner);
  free_int_array_2d(r->arg_start_tokens);
  free_int_array_2d(r->arg_end_tokens);
  free_int_array_2d(r->arg_start_bytes);
  free_int_array_2d(r->arg_end_bytes);
  free_d_strings_2d(r->arg_texts);
  free_d_strings_2d(r->arg_names);
  if (r->tagging) free_htagger_results(r->tagging, r->tagging->owner);
  free_d_string(r->scratch);
  free_d_string(r->rewritten);
  free_dt_tree(r->tree, 0);
  free_hash_long(r->item_nodes);
  free_hash_long(r->concept_nodes);
  free_hash_long(r->fact_nodes);
  free_mem(r);
}

// Hands out a tree that already has its root, or null: when adding the root fails, the tree is
// freed here and the caller has nothing to clean up.
dt_tree* new_rule_tree() {
  dt_tree* t = new_dt_tree();
  if (t && add_root_dt_tree(t) != 0) {
    free_dt_tree(t, 0);
    return nullptr;
  }
  return t;
}

}  // namespace

// Returns a complete result or null. The allocation is zeroed, so the counts, owner, reference
// count and tagging start at 0 or null.
li_result* new_li_result(void) {
  li_result* r = (li_result*)alloc_zeroed_mem(sizeof(li_result));
  if (!r) return nullptr;
  // Once one allocation fails, ok stays false and the short-circuit skips the later ones. Their
  // members remain null, which is what free_members relies on.
  bool ok = true;
  auto ints = [&](int_array** a) { ok = ok && (*a = new_int_array(100)) != nullptr; };
  auto lists = [&](d_strings** l, uint32_t n) { ok = ok && (*l = new_d_strings(n)) != nullptr; };
  auto table = [&](array_2d** t) { ok = ok && (*t = new_array_2d(100)) != nullptr; };
  int_array** int_members[] = {&r->fact_order,          &r->fact_arg_counts,       &r->fact_start_tokens,
                               &r->fact_end_tokens,     &r->fact_start_bytes,      &r->fact_end_bytes,
                               &r->fact_rule_ids,       &r->fact_sentences,        &r->fact_paragraphs,
                               &r->fact_rule_sets,      &r->concept_order,         &r->concept_start_tokens,
                               &r->concept_end_tokens,  &r->concept_start_bytes,   &r->concept_end_bytes,
                               &r->concept_canonicals,  &r->concept_referents,     &r->concept_rule_ids,
                               &r->concept_sentences,   &r->concept_paragraphs,    &r->concept_rule_sets,
                               &r->referent_start_tokens, &r->referent_end_tokens, &r->referent_start_bytes,
                               &r->referent_end_bytes};
  for (int_array** a : int_members) ints(a);
  lists(&r->fact_texts, 100);
  lists(&r->fact_contexts, 100);
  lists(&r->fact_names, 20);
  lists(&r->concept_texts, 100);
  lists(&r->concept_infos, 100);
  lists(&r->concept_names, 50);
  lists(&r->canonicals, 100);
  lists(&r->referent_texts, 100);
  lists(&r->replaced, 100);
  table(&r->arg_start_tokens);
  table(&r->arg_end_tokens);
  table(&r->arg_start_bytes);
  table(&r->arg_end_bytes);
  table(&r->arg_texts);
  ok = ok && (r->arg_names = new_array_2d(50)) != nullptr;
  ok = ok && (r->scratch = new_d_string(100)) != nullptr;
  ok = ok && (r->rewritten = new_d_string(100)) != nullptr;
  ok = ok && (r->tree = new_rule_tree()) != nullptr;
  ok = ok && (r->item_nodes = new_hash_long(11)) != nullptr;
  ok = ok && (r->concept_nodes = new_hash_long(11)) != nullptr;
  ok = ok && (r->fact_nodes = new_hash_long(11)) != nullptr;
  if (!ok) {
    // This also frees r, so no further release is due before returning null.
    free_members(r);
    return nullptr;
  }
  return r;
}

// Returns the result registered under the slot, making and registering it on first use. The
// registry's destructor frees it with owner 0, so the caller borrows the pointer and must not free
// it. Contents from an earlier use are still there until reset_li_result is called.
li_result* kept_li_result(scratch_pool* pool, uint32_t slot) {
  if (!pool || !pool->destructors) return nullptr;
  li_result* r = (li_result*)get_destructor_registry(pool->destructors, slot);
  if (r) return r;
  r = new_li_result();
  if (!r) return nullptr;
  add_destructor_registry(pool->destructors, slot, r, [](void* p) { free_li_result((li_result*)p, 0); });
  // Adding to the registry reports nothing that is checked here, so the slot is read back. If it
  // does not hold r, nobody would free the result later, and it is released at once.
  if (get_destructor_registry(pool->destructors, slot) != r) {
    free_li_result(r, 0);
    return nullptr;
  }
  return r;
}

// Does nothing unless owner matches the one stored in the result; a new result has owner 0.
void free_li_result(li_result* result, uint32_t owner) {
  if (!result || result->owner != owner) return;
  // With two or more holders just the count drops. Counts 0 and 1 both mean the last holder: a new
  // result starts at 0 and is freed by the first matching call.
  if (result->ref_count >= 2) {
    result->ref_count--;
    return;
  }
  free_members(result);
}

// The integer arrays are left as they are: the counts bound what is read, and adding a record
// overwrites its entry in each of them, starting again from 0.
int32_t reset_li_result(li_result* r) {
  if (!r) return 1;
  r->fact_count = 0;
  r->concept_count = 0;
  r->token_count = 0;
  r->sentence_count = 0;
  r->paragraph_count = 0;
  // Canonicals and referents are appended, and their list counts serve as the next index, so
  // emptying the lists restarts that numbering. The referent position arrays follow the same
  // index.
  clear_d_strings(r->canonicals);
  clear_d_strings(r->referent_texts);
  clear_d_strings(r->replaced);
  // Rewriting a record's text with a longer one appends to the list's buffer;
  // emptying the text lists here (capacity kept) stops a reused result from
  // growing with every text it is used for.
  d_strings* texts[] = {r->fact_texts,    r->fact_contexts, r->fact_names,
                        r->concept_texts, r->concept_infos, r->concept_names};
  for (d_strings* l : texts) clear_d_strings(l);
  clear_d_strings_2d(r->arg_texts);
  clear_d_strings_2d(r->arg_names);
  reset_d_string(r->rewritten);
  clear_hash_long(r->item_nodes);
  clear_hash_long(r->concept_nodes);
  clear_hash_long(r->fact_nodes);
  // A tree nobody else holds is emptied in place: making one allocates and
  // zeroes its whole path index, which cost more than the matching of a short
  // text. One that another holder took keeps its nodes for that holder.
  if (r->tree && r->tree->ref_count < 2 && r->tree->owner == 0) {
    clear_dt_tree(r->tree);
    return 1;
  }
  // The new tree is made before the old one is given up, so a failed allocation leaves r->tree
  // pointing at the old tree instead of at nothing.
  dt_tree* tree = new_rule_tree();
  if (tree) {
    free_dt_tree(r->tree, 0);
    r->tree = tree;
  }
  return 1;
}

htagger_results* get_tagger_results_li_result(li_result* r) { return r ? r->tagging : nullptr; }

// Null means that there is no rewritten text. The pointer refers to the result's own buffer, which
// reset_li_result empties.
const char* get_rewritten_text_li_result(li_result* r) {
  if (!r || r->rewritten->len == 0) return nullptr;
  return r->rewritten->buf;
}

// Here i indexes the list directly, without going through concept_order, because
// attach_replaced_li_result stores the texts by sorted position. Sorting again afterwards would
// pair them with the wrong concepts.
const char* get_concept_replaced_li_result(li_result* r, uint32_t i) {
  if (!r || i >= r->concept_count) return nullptr;
  return get_d_strings(nullptr, r->replaced, i);
}

// ---- adding records

namespace {

// Start byte of token start and end byte of the token before end, within the chunk.
void token_bytes(ti* items, uint32_t start, uint32_t end, int32_t* first, int32_t* last) {
  *first = get_int_array(items->word_starts, start);
  *last = end == 0 ? -1 : get_int_array(items->word_ends, end - 1);
}

// out = bytes first to last of the chunk text; empty when backwards.
void span_text(d_string* out, int32_t first, int32_t last, ti* items) {
  // Handles token ranges without text. An end token of 0 gives last = -1, and an empty range such
  // as 4 to 4 ends at token 3, before its own start. The test must come before the casts to
  // unsigned, which would turn -1 into a huge offset.
  if (last < first || first < 0) {
    reset_d_string(out);
    return;
  }
  get_span_text_ti(out, (uint32_t)first, (uint32_t)last, items);
}

// Leaves out empty when there is no alphabet, so a record then gets an empty name and the name
// lists stay aligned with the record numbers.
void symbol(d_string* out, alph_o* alphabet, uint32_t id) {
  reset_d_string(out);
  if (alphabet) str_alph_o(alphabet, out, id);
}

// The byte range a fact's context covers.
void context_range(ti* items, uint32_t start, uint32_t end, int32_t first, int32_t last, int32_t tokens,
                   int32_t bytes, int32_t* from, int32_t* to) {
  // There are four cases, tested in this order: tokens equal to QB_ABSENT takes whole sentences,
  // positive tokens a token window, positive bytes a byte window, and anything else the span
  // itself.
  uint32_t n = items->word_count;
  *from = first;
  *to = last;
  // Without words there is no last word to clamp to: n - 1 would wrap around. The range stays the
  // span as given.
  if (n == 0) return;
  if (start >= n) start = n - 1;
  // The token end is exclusive, while stop is the last token inside the span. Clamping both start
  // and stop to n - 1, and stop to at least start, keeps the array reads below in range.
  uint32_t stop = end == 0 ? 0 : end - 1;
  if (stop >= n) stop = n - 1;
  if (stop < start) stop = start;
  if (tokens == (int32_t)QB_ABSENT) {
    const int_array* s = items->word_sentences;
    // Grows each side to the edge of its own sentence, so a span crossing a boundary gets both
    // sentences whole. With sentences 0 0 1 1 1 2 and the span 3 to 4, a goes down to 2 and stop =
    // 3 lets b reach 4: the context is tokens 2 to 4.
    uint32_t a = start;
    while (a > 0 && get_int_array(s, a - 1) == get_int_array(s, start)) a--;
    uint32_t b = stop;
    while (b + 1 < n && get_int_array(s, b + 1) == get_int_array(s, stop)) b++;
    *from = get_int_array(items->word_starts, a);
    *to = get_int_array(items->word_ends, b);
  } else if (tokens > 0) {
    // Takes the given number of tokens on each side, cut at the text's ends. With start 5, end 7,
    // tokens 3 and n 9, a is 2 and b is 10, cut to 9, so the context runs from token 2 through
    // token 8. The 64-bit sum cannot wrap before it is compared with n.
    uint32_t a = start > (uint32_t)tokens ? start - (uint32_t)tokens : 0;
    uint64_t b = (uint64_t)end + (uint32_t)tokens;
    if (b > n) b = n;
    *from = get_int_array(items->word_starts, a);
    *to = get_int_array(items->word_ends, (uint32_t)b - 1);
  } else if (bytes > 0) {
    *from = first > bytes ? first - bytes : 0;
    // Widened so that last + bytes cannot overflow. With first 10, last 19, bytes 15 and a last
    // word ending at 30, the range is 0 to 30, since 10 - 15 is cut to 0 and 34 to 30.
    int64_t b = (int64_t)last + bytes;
    int32_t text_end = get_int_array(items->word_ends, n - 1);
    *to = b > text_end ? text_end : (int32_t)b;
  }
}

// The three public ways to add a concept all end here. They pass null for a missing canonical and
// QB_ABSENT for a missing referent. The return value is the record number, which stays the same
// when the result is sorted.
uint32_t add_concept_record(li_result* r, uint32_t name, uint32_t start, uint32_t end, uint32_t info,
                            uint32_t rule_id, ti* items, const char* canonical, uint32_t ref_start,
                            uint32_t ref_end) {
  uint32_t k = r->concept_count++;
  // A new record is listed at its own number, so until sorting, position and record number
  // coincide.
  put(r->concept_order, k, k);
  symbol(r->scratch, items->alphabet, name);
  set_d_strings(r->concept_names, k, r->scratch->buf);
  int32_t first, last;
  token_bytes(items, start, end, &first, &last);
  put(r->concept_start_tokens, k, start);
  put(r->concept_end_tokens, k, end);
  put(r->concept_start_bytes, k, (uint32_t)first);
  put(r->concept_end_bytes, k, (uint32_t)last);
  span_text(r->scratch, first, last, items);
  set_d_strings(r->concept_texts, k, r->scratch->buf);
  put(r->concept_rule_ids, k, rule_id);
  // A concept that spans several sentences or paragraphs is filed under those of its first token.
  put(r->concept_sentences, k, get(items->word_sentences, start));
  put(r->concept_paragraphs, k, get(items->word_paragraphs, start));
  put(r->concept_rule_sets, k, 0);
  // The scratch string still holds the concept's text. Without this reset, a concept with no info
  // would get its own text stored as its info.
  reset_d_string(r->scratch);
  if (info != QB_ABSENT && items->infos) get_key_hash_string(r->scratch, info, items->infos);
  set_d_strings(r->concept_infos, k, r->scratch->buf);
  // The canonical goes into a separate list, and the record keeps its index there, or QB_ABSENT
  // for none. If record 5 is the first one with a canonical, entry 5 becomes 0, because the count
  // is read before the append.
  put(r->concept_canonicals, k, QB_ABSENT);
  if (canonical) {
    put(r->concept_canonicals, k, r->canonicals->count);
    append_d_strings(r->canonicals, canonical);
  }
  put(r->concept_referents, k, QB_ABSENT);
  // Both ends are required; if either is QB_ABSENT, the concept has no referent.
  if (ref_start != QB_ABSENT && ref_end != QB_ABSENT) {
    int32_t rfirst, rlast;
    token_bytes(items, ref_start, ref_end, &rfirst, &rlast);
    // A concept that refers to its own span and has an info gives that info as the referent text.
    // Any other referent is represented by the chunk text it covers.
    if (info != QB_ABSENT && ref_start == start && ref_end == end)
      get_d_strings(r->scratch, r->concept_infos, k);
    else
      span_text(r->scratch, rfirst, rlast, items);
    // One index serves the referent text and its four position arrays, so it is taken before the
    // append raises the count.
    uint32_t at = r->referent_texts->count;
    append_d_strings(r->referent_texts, r->scratch->buf);
    put(r->referent_start_tokens, at, ref_start);
    put(r->referent_end_tokens, at, ref_end);
    put(r->referent_start_bytes, at, (uint32_t)rfirst);
    put(r->referent_end_bytes, at, (uint32_t)rlast);
    put(r->concept_referents, k, at);
  }
  return k;
}

}  // namespace

// Returns the record number that add_fact_arg_li_result expects as f. The names come from the text
// items' alphabet, and the context arguments choose the range as described in context_range.
uint32_t add_fact_li_result(li_result* r, uint32_t name, uint32_t start, uint32_t end, uint32_t rule_id,
                            int32_t context_tokens, int32_t context_bytes, ti* items) {
  uint32_t f = r->fact_count++;
  put(r->fact_order, f, f);
  symbol(r->scratch, items->alphabet, name);
  set_d_strings(r->fact_names, f, r->scratch->buf);
  // The arrays are reused after a reset, so the count must be set to 0 here, or the fact would
  // inherit the arguments of an earlier one.
  put(r->fact_arg_counts, f, 0);
  int32_t first, last;
  token_bytes(items, start, end, &first, &last);
  put(r->fact_start_tokens, f, start);
  put(r->fact_end_tokens, f, end);
  put(r->fact_start_bytes, f, (uint32_t)first);
  put(r->fact_end_bytes, f, (uint32_t)last);
  span_text(r->scratch, first, last, items);
  set_d_strings(r->fact_texts, f, r->scratch->buf);
  put(r->fact_rule_ids, f, rule_id);
  put(r->fact_sentences, f, get(items->word_sentences, start));
  put(r->fact_paragraphs, f, get(items->word_paragraphs, start));
  put(r->fact_rule_sets, f, 0);
  int32_t from, to;
  context_range(items, start, end, first, last, context_tokens, context_bytes, &from, &to);
  span_text(r->scratch, from, to, items);
  set_d_strings(r->fact_contexts, f, r->scratch->buf);
  return f;
}

// Here f is a record number and not a sorted position. An unknown f is ignored, and the return
// value is 1 in that case too.
int32_t add_fact_arg_li_result(li_result* r, uint32_t f, uint32_t name, uint32_t start, uint32_t end, li* rules,
                               ti* items) {
  if (f >= r->fact_count) return 1;
  uint32_t j = get(r->fact_arg_counts, f);
  int32_t first, last;
  token_bytes(items, start, end, &first, &last);
  set_int_array_2d(r->arg_start_tokens, f, j, (int32_t)start);
  set_int_array_2d(r->arg_end_tokens, f, j, (int32_t)end);
  set_int_array_2d(r->arg_start_bytes, f, j, first);
  set_int_array_2d(r->arg_end_bytes, f, j, last);
  // Argument names are looked up in the rule set's alphabet, whereas fact and concept names use
  // the one of the text items. Without rules the name is empty.
  symbol(r->scratch, rules ? rules->alphabet : nullptr, name);
  set_d_strings_2d(r->arg_names, f, j, r->scratch->buf);
  span_text(r->scratch, first, last, items);
  set_d_strings_2d(r->arg_texts, f, j, r->scratch->buf);
  // The old count j is the new argument's column in the tables, and raising it is what makes the
  // argument visible to the accessors.
  put(r->fact_arg_counts, f, j + 1);
  return 1;
}

uint32_t add_concept_li_result(li_result* r, uint32_t name, uint32_t start, uint32_t end, uint32_t info,
                               uint32_t rule_id, ti* items) {
  return add_concept_record(r, name, start, end, info, rule_id, items, nullptr, QB_ABSENT, QB_ABSENT);
}

uint32_t add_concept_coref_li_result(li_result* r, uint32_t name, uint32_t start, uint32_t end, uint32_t info,
                                     uint32_t rule_id, ti* items, uint32_t ref_start, uint32_t ref_end) {
  return add_concept_record(r, name, start, end, info, rule_id, items, nullptr, ref_start, ref_end);
}

uint32_t add_concept_canonical_li_result(li_result* r, uint32_t name, uint32_t start, uint32_t end,
                                         uint32_t info, uint32_t rule_id, ti* items, const char* canonical,
                                         uint32_t ref_start, uint32_t ref_end) {
  return add_concept_record(r, name, start, end, info, rule_id, items, canonical, ref_start, ref_end);
}

// ---- sorting and replaced texts

namespace {

// Lets the same callbacks sort facts or concepts: order is permuted, while starts and ends are
// looked up by record number and stay in place.
struct sort_view {
  int_array* order;
  int_array* starts;
  int_array* ends;
};

// Here i and j are positions, mapped to records first. Spans are ordered by start byte, then by
// end byte, so of two that start together the shorter comes first: records 4-9, 4-6 and 0-3 give
// the order 2, 1, 0.
int32_t compare_spans(uint32_t i, uint32_t j, void* data) {
  sort_view* v = (sort_view*)data;
  uint32_t a = get(v->order, i), b = get(v->order, j);
  uint32_t sa = get(v->starts, a), sb = get(v->starts, b);
  if (sa != sb) return sa > sb ? 1 : -1;
  uint32_t ea = get(v->ends, a), eb = get(v->ends, b);
  if (ea != eb) return ea > eb ? 1 : -1;
  return 0;
}

// Swaps order entries and nothing else. Record numbers held by callers, and the indexes into the
// canonical and referent lists, stay valid.
void swap_positions(uint32_t i, uint32_t j, void* data) {
  sort_view* v = (sort_view*)data;
  int32_t t = v->order->items[i];
  v->order->items[i] = v->order->items[j];
  v->order->items[j] = t;
}

}  // namespace

// Sorts one kind of record: the concepts if there are any, otherwise the facts. Facts in a result
// that also has concepts keep their current order.
void sort_li_result(li_result* r) {
  if (!r) return;
  sort_view v;
  uint32_t n;
  if (r->concept_count > 0) {
    v = {r->concept_order, r->concept_start_bytes, r->concept_end_bytes};
    n = r->concept_count;
  } else {
    v = {r->fact_order, r->fact_start_bytes, r->fact_end_bytes};
    n = r->fact_count;
  }
  sort_with_callbacks(n, compare_spans, swap_positions, &v);
}

// The offsets table maps a concept's start byte to an index in texts. If record 2 is first in
// order, starts at byte 14, and 14 maps to 3, then texts entry 3 is stored at position 0. Concepts
// whose start byte is not in the table are skipped.
void attach_replaced_li_result(li_result* r, li* rules, hash_long* offsets, d_strings* texts) {
  if (!r || !rules || !offsets || !texts || r->concept_count == 0) return;
  for (uint32_t i = 0; i < r->concept_count; i++) {
    uint32_t k = get(r->concept_order, i);
    uint32_t index = find_hash_long(get(r->concept_start_bytes, k), offsets);
    if (index != QB_ABSENT) set_d_strings(r->replaced, i, get_d_strings(nullptr, texts, index));
  }
}

// ---- fact accessors

namespace {

// Returns true even when out is null, so callers of the accessors can pass null to test whether a
// record has the entry.
bool copy_text(d_string* out, const d_strings* list, uint32_t k) {
  if (out) get_d_strings(out, list, k);
  return true;
}

// Lets a caller pass null for the positions it does not need.
void give(int32_t* out, int32_t value) {
  if (out) *out = value;
}

// Returns null, leaving out untouched, when the rule set has no debug names or the id is beyond
// them. Otherwise the returned pointer is the table's own string and out, if given, receives it
// too.
const char* rule_name(d_string* out, uint32_t rule_id, li* rules) {
  if (!rules || !rules->debug_names || rule_id >= rules->nb_debug_names) return nullptr;
  const char* name = get_static_d_strings(rule_id, rules->debug_names);
  if (!name) return nullptr;
  if (out) set_d_string(out, name);
  return name;
}

}  // namespace

uint32_t get_nb_facts_li_result(li_result* r) { return r ? r->fact_count : 0; }

// Here i is a position in the current order, which fact_at turns into a record number or
// QB_ABSENT. The result is 0 in the latter case, with out left unchanged.
int32_t get_fact_name_li_result(d_string* out, uint32_t i, li_result* r) {
  return fact_at(r, i) != QB_ABSENT && copy_text(out, r->fact_names, fact_at(r, i));
}

int32_t get_fact_text_li_result(d_string* out, uint32_t i, li_result* r) {
  return fact_at(r, i) != QB_ABSENT && copy_text(out, r->fact_texts, fact_at(r, i));
}

int32_t get_fact_context_li_result(d_string* out, uint32_t i, li_result* r) {
  return fact_at(r, i) != QB_ABSENT && copy_text(out, r->fact_contexts, fact_at(r, i));
}

// The end byte is inclusive and the end token exclusive. For the token "red" in "the red car", the
// bytes are 4 to 6 and the tokens 1 to 2.
int32_t get_fact_positions_li_result(int32_t* start_byte, int32_t* end_byte, int32_t* start_token,
                                     int32_t* end_token, uint32_t i, li_result* r) {
  uint32_t f = fact_at(r, i);
  if (f == QB_ABSENT) return 0;
  give(start_byte, get_int_array(r->fact_start_bytes, f));
  give(end_byte, get_int_array(r->fact_end_bytes, f));
  give(start_token, get_int_array(r->fact_start_tokens, f));
  give(end_token, get_int_array(r->fact_end_tokens, f));
  return 1;
}

// A missing fact gives 0, which a stored id may also be, so callers should check i against the
// number of facts first. The sentence, paragraph and rule set accessors behave the same way.
int32_t get_fact_rule_id_li_result(uint32_t i, li_result* r) {
  uint32_t f = fact_at(r, i);
  return f == QB_ABSENT ? 0 : get_int_array(r->fact_rule_ids, f);
}

const char* get_fact_rule_name_li_result(d_string* out, uint32_t i, li_result* r, li* rules) {
  uint32_t f = fact_at(r, i);
  return f == QB_ABSENT ? nullptr : rule_name(out, get(r->fact_rule_ids, f), rules);
}

int32_t get_fact_sentence_li_result(uint32_t i, li_result* r) {
  uint32_t f = fact_at(r, i);
  return f == QB_ABSENT ? 0 : get_int_array(r->fact_sentences, f);
}

int32_t get_fact_paragraph_li_result(uint32_t i, li_result* r) {
  uint32_t f = fact_at(r, i);
  return f == QB_ABSENT ? 0 : get_int_array(r->fact_paragraphs, f);
}

int32_t get_fact_rule_set_li_result(li_result* r, uint32_t i) {
  uint32_t f = fact_at(r, i);
  return f == QB_ABSENT ? 0 : get_int_array(r->fact_rule_sets, f);
}

// A missing fact gives QB_ABSENT and not 0, which tells it apart from a fact without arguments.
// Test for it before using the value as a loop bound.
uint32_t get_nb_fact_args_li_result(uint32_t i, li_result* r) {
  uint32_t f = fact_at(r, i);
  return f == QB_ABSENT ? QB_ABSENT : get(r->fact_arg_counts, f);
}

// Here i is a sorted position and j the argument's number in the order of adding, which sorting
// the facts does not change.
int32_t get_fact_arg_li_result(d_string* name, d_string* text, uint32_t i, uint32_t j, li_result* r) {
  uint32_t f = fact_at(r, i);
  if (f == QB_ABSENT || j >= get(r->fact_arg_counts, f)) return 0;
  // A table cell without a string is read as null; the fallback turns it into an empty string.
  if (name) set_d_string(name, get_d_strings_2d(r->arg_names, f, j) ?: "");
  if (text) set_d_string(text, get_d_strings_2d(r->arg_texts, f, j) ?: "");
  return 1;
}

int32_t get_fact_arg_positions_li_result(int32_t* start_byte, int32_t* end_byte, int32_t* start_token,
                                         int32_t* end_token, uint32_t i, uint32_t j, li_result* r) {
  uint32_t f = fact_at(r, i);
  if (f == QB_ABSENT || j >= get(r->fact_arg_counts, f)) return 0;
  give(start_byte, get_int_array_2d(r->arg_start_bytes, f, j));
  give(end_byte, get_int_array_2d(r->arg_end_bytes, f, j));
  give(start_token, get_int_array_2d(r->arg_start_tokens, f, j));
  give(end_token, get_int_array_2d(r->arg_end_tokens, f, j));
  return 1;
}

// ---- concept accessors

uint32_t get_nb_concepts_li_result(li_result* r) { return r ? r->concept_count : 0; }

int32_t get_concept_name_li_result(d_string* out, uint32_t i, li_result* r) {
  return concept_at(r, i) != QB_ABSENT && copy_text(out, r->concept_names, concept_at(r, i));
}

int32_t get_concept_text_li_result(d_string* out, uint32_t i, li_result* r) {
  return concept_at(r, i) != QB_ABSENT && copy_text(out, r->concept_texts, concept_at(r, i));
}

int32_t get_concept_info_li_result(d_string* out, uint32_t i, li_result* r) {
  return concept_at(r, i) != QB_ABSENT && copy_text(out, r->concept_infos, concept_at(r, i));
}

// Uses the same conventions as for facts: inclusive end byte, exclusive end token, and null for
// outputs that are not wanted.
int32_t get_concept_positions_li_result(int32_t* start_byte, int32_t* end_byte, int32_t* start_token,
                                        int32_t* end_token, uint32_t i, li_result* r) {
  uint32_t k = concept_at(r, i);
  if (k == QB_ABSENT) return 0;
  give(start_byte, get_int_array(r->concept_start_bytes, k));
  give(end_byte, get_int_array(r->concept_end_bytes, k));
  give(start_token, get_int_array(r->concept_start_tokens, k));
  give(end_token, get_int_array(r->concept_end_tokens, k));
  return 1;
}

// Empties out first, so it holds no stale text when 0 is returned, unlike the name, text and info
// accessors. The return value separates a concept without a canonical from one whose canonical is
// empty.
int32_t get_concept_canonical_li_result(d_string* out, uint32_t i, li_result* r) {
  if (out) reset_d_string(out);
  uint32_t k = concept_at(r, i);
  if (k == QB_ABSENT) return 0;
  uint32_t c = get(r->concept_canonicals, k);
  if (c == QB_ABSENT) return 0;
  return copy_text(out, r->canonicals, c);
}

// Goes from position to record to referent index. The text found there is either the referent's
// span or the concept's info, as chosen when the record was added.
int32_t get_concept_coref_li_result(d_string* out, uint32_t i, li_result* r) {
  if (out) reset_d_string(out);
  uint32_t k = concept_at(r, i);
  if (k == QB_ABSENT) return 0;
  uint32_t c = get(r->concept_referents, k);
  if (c == QB_ABSENT) return 0;
  return copy_text(out, r->referent_texts, c);
}

int32_t get_concept_rule_id_li_result(uint32_t i, li_result* r) {
  uint32_t k = concept_at(r, i);
  return k == QB_ABSENT ? 0 : get_int_array(r->concept_rule_ids, k);
}

const char* get_concept_rule_name_li_result(d_string* out, uint32_t i, li_result* r, li* rules) {
  uint32_t k = concept_at(r, i);
  return k == QB_ABSENT ? nullptr : rule_name(out, get(r->concept_rule_ids, k), rules);
}

int32_t get_concept_sentence_li_result(uint32_t i, li_result* r) {
  uint32_t k = concept_at(r, i);
  return k == QB_ABSENT ? 0 : get_int_array(r->concept_sentences, k);
}

int32_t get_concept_paragraph_li_result(uint32_t i, li_result* r) {
  uint32_t k = concept_at(r, i);
  return k == QB_ABSENT ? 0 : get_int_array(r->concept_paragraphs, k);
}

int32_t get_concept_rule_set_li_result(li_result* r, uint32_t i) {
  uint32_t k = concept_at(r, i);
  return k == QB_ABSENT ? 0 : get_int_array(r->concept_rule_sets, k);
}

// ---- listings

namespace {

// Appends the listing to out; the concept part is the short lines when short_concepts is set.
void list_result(d_string* out, li_result* r, const char* label, bool short_concepts, bool info,
                 bool context, bool positioned_args) {
  if (!label) label = "";
  // The heading is left out when there are no facts, while the concept heading in the long form is
  // printed even for 0.
  if (r->fact_count) append_printf_d_string(out, "%d facts:\n", (int)r->fact_count);
  for (uint32_t i = 0; i < r->fact_count; i++) {
    // The printed number i is the sorted position, the same one the accessors take. Positions are
    // written as token(byte).
    uint32_t f = get(r->fact_order, i);
    const char* name = get_d_strings(nullptr, r->fact_names, f);
    const char* text = get_d_strings(nullptr, r->fact_texts, f);
    int st = get_int_array(r->fact_start_tokens, f), sb = get_int_array(r->fact_start_bytes, f);
    int et = get_int_array(r->fact_end_tokens, f), eb = get_int_array(r->fact_end_bytes, f);
    append_d_string(out, "\n-----------------\n");
    if (context)
      append_printf_d_string(out, "FACT %d: [%d(%d)-%d(%d)] /%s/: %s\nCONTEXT: ......%s......\n", (int)i, st, sb,
                             et, eb, name, text, get_d_strings(nullptr, r->fact_contexts, f));
    else
      append_printf_d_string(out, "FACT %d: [%d(%d)-%d(%d)] /%s/: %s\n", (int)i, st, sb, et, eb, name, text);
    uint32_t n = get(r->fact_arg_counts, f);
    append_printf_d_string(out, "%d ARGS:\n", (int)n);
    for (uint32_t j = 0; j < n; j++) {
      const char* arg_name = get_d_strings_2d(r->arg_names, f, j) ?: "";
      const char* arg_text = get_d_strings_2d(r->arg_texts, f, j) ?: "";
      if (positioned_args)
        append_printf_d_string(out, "ARG %d [%s] [%d(%d)-%d(%d)]: %s\n", (int)j, arg_name,
                               get_int_array_2d(r->arg_start_tokens, f, j), get_int_array_2d(r->arg_start_bytes, f, j),
                               get_int_array_2d(r->arg_end_tokens, f, j), get_int_array_2d(r->arg_end_bytes, f, j),
                               arg_text);
      else
        append_printf_d_string(out, "ARG %d [%s] : %s\n", (int)j, arg_name, arg_text);
    }
    append_d_string(out, "\n-----------------\n");
  }
  if (!short_concepts) append_printf_d_string(out, "%d concepts\n", (int)r->concept_count);
  for (uint32_t i = 0; i < r->concept_count; i++) {
    uint32_t k = get(r->concept_order, i);
    const char* name = get_d_strings(nullptr, r->concept_names, k);
    const char* text = get_d_strings(nullptr, r->concept_texts, k);
    int sb = get_int_array(r->concept_start_bytes, k), eb = get_int_array(r->concept_end_bytes, k);
    // The short form has one line per concept. With label doc, a concept CITY over "Paris" at
    // bytes 10 to 14 gives doc:CITY:Paris:10-14.
    if (short_concepts) {
      append_printf_d_string(out, "%s:%s:%s:%d-%d\n", label, name, text, sb, eb);
      continue;
    }
    int st = get_int_array(r->concept_start_tokens, k), et = get_int_array(r->concept_end_tokens, k);
    if (info)
      append_printf_d_string(out, "CONCEPT %d: [%d(%d)-%d(%d)] /%s/: %s:INFO:{%s}", (int)i, st, sb, et, eb, name,
                             text, get_d_strings(nullptr, r->concept_infos, k));
    else
      append_printf_d_string(out, "CONCEPT %d: [%d(%d)-%d(%d)] /%s/: %s", (int)i, st, sb, et, eb, name, text);
    append_d_string(out, "\n");
  }
}

// Builds the whole listing in memory and writes it in one call. Nothing is written if the buffer
// cannot be allocated.
void print_listing(FILE* stream, li_result* r, const char* label, const char* option, int32_t context, bool info) {
  if (!stream || !r) return;
  d_string* out = new_d_string(256);
  if (!out) return;
  // The option must match exactly to select the short concept lines; any other value, or null,
  // gives the long form. Facts are listed in full either way.
  bool short_concepts = option && strcmp(option, "-lrt") == 0;
  list_result(out, r, label, short_concepts, info, context != 0, true);
  fwrite(out->buf, 1, out->len, stream);
  free_d_string(out);
}

}  // namespace

void print_li_result(FILE* stream, li_result* r, const char* label, const void*, const char* option,
                     int32_t context) {
  print_listing(stream, r, label, option, context, false);
}

void print_info_li_result(FILE* stream, li_result* r, const char* label, const void*, const char* option,
                          int32_t context) {
  print_listing(stream, r, label, option, context, true);
}

void print_stdout_li_result(li_result* r, const char* label, const void*, const char* option, int32_t context) {
  print_listing(stdout, r, label, option, context, false);
}

void print_info_stdout_li_result(li_result* r, const char* label, const void*, const char* option,
                                 int32_t context) {
  print_listing(stdout, r, label, option, context, true);
}

// Replaces the contents of out, leaving it empty for a null result. The concepts use the short
// lines, which have no info, and the facts come without context or argument positions.
void format_li_result(d_string* out, li_result* r, const char* label) {
  if (!out) return;
  reset_d_string(out);
  if (r) list_result(out, r, label, true, false, false, false);
}
