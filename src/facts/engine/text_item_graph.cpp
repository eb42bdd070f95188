// The text item graph: items, relations, positions and the transition store.
#include "facts/engine/text_item_graph.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp_int/alp_num.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "facts/engine/text_item_graph_internal.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

// Results equal to NONE stand for a missing id, state, transition or position, so compare with it
// before using a value as an index.
constexpr uint32_t NONE = QB_ABSENT;
// One below the absent value 100000000, so a stored id can't be mistaken for NONE.
constexpr uint32_t MAX_ID = 99999999;

// The arrays hold signed words while ids are unsigned; the cast gives back the value that was
// stored.
uint32_t at(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }

// Stops the span once an id would reach the absent value; reported once per span.
bool span_full(text_item_graph* g, uint32_t next_id) {
  // Id 99999999 still passes and 100000000 is refused. The argument may be an item id or a token
  // index, since both share this limit.
  if (next_id <= MAX_ID) return false;
  // The flag only silences repeated reports; the refusal rests on the id test alone. A reset
  // clears the flag, so the next span can report again.
  if (!g->full) {
    g->full = 1;
    REPORT_ERROR(ERR_ERROR, "Too many text items in one span (%u)\n", next_id);
  }
  return true;
}

}  // namespace

// new_fst also calls this on a partly built store, so members may still be null here.
void free_text_item_fst(text_item_fst* f) {
  if (!f) return;
  for (alph_o* a : f->alphabets)
    if (a) release_alph_o(a, 0);
  free_props_fso(f->props);
  free_array(f->finals);
  free_array(f->first);
  free_array(f->last);
  free_array(f->transitions);
  free_mem(f);
}

namespace {

text_item_fst* new_fst(void) {
  // The zeroed record matters for the failure path, which looks at members that may not have been
  // made yet.
  text_item_fst* f = (text_item_fst*)alloc_zeroed_mem(sizeof(text_item_fst));
  if (!f) return nullptr;
  f->band_count = 2;
  f->words_per_transition = TEXT_ITEM_TRANSITION_WORDS;
  f->props = new_props_fso(2);
  f->finals = new_int_array(64);
  f->first = new_int_array(64);
  f->last = new_int_array(64);
  // Room for 10000 transitions of six words, 60000 words in all, before the array has to grow.
  f->transitions = new_int_array(TEXT_ITEM_FIRST_TRANSITIONS * TEXT_ITEM_TRANSITION_WORDS);
  // The table never rehashes: room for the labels of many runs.
  hash_string* labels = new_hash_string(65536, 0);
  // Labels are read back by id when rules print or compare items.
  if (labels) enable_ids_hash_string(labels);
  // The alphabet takes the table's only reference.
  if (labels && !(f->alphabets[0] = new_alph_o_hash_string(labels))) free_hash_string(labels);
  f->alphabets[1] = new_alph_o_int();
  // One test after all the allocations lets a single call release whatever was made.
  if (!f->props || !f->finals || !f->first || !f->last || !f->transitions || !f->alphabets[0] ||
      !f->alphabets[1]) {
    free_text_item_fst(f);
    return nullptr;
  }
  return f;
}

}  // namespace

// ---- the transition store

uint32_t add_state_text_item_fst(text_item_fst* f) {
  uint32_t s = f->state_count;
  // The state's three values are written before the count moves, so a failed write leaves no
  // half-made state. Writing them each time also replaces what an earlier run left at the same
  // index.
  if (!set_int_array(f->finals, s, 0) || !set_int_array(f->first, s, (int32_t)NONE) ||
      !set_int_array(f->last, s, (int32_t)NONE))
    return NONE;
  f->state_count = s + 1;
  return s;
}

// States are numbered without gaps, so asking for state 7 when five exist adds 5, 6 and 7. States
// added before a failure stay.
uint32_t ensure_states_text_item_fst(text_item_fst* f, uint32_t state) {
  while (f->state_count <= state)
    if (add_state_text_item_fst(f) == NONE) return 0;
  return 1;
}

// Appends the transition to the linked list of its source state. The last array gives the current
// tail directly, so no walk is needed and the list keeps the order of insertion.
uint32_t add_transition_text_item_fst(text_item_fst* f, uint32_t from, uint32_t to, uint32_t label0,
                                      uint32_t label1) {
  // Without this test an endpoint of NONE would make the next line add states one by one up to
  // that number.
  if (from > MAX_ID || to > MAX_ID) return NONE;
  if (!ensure_states_text_item_fst(f, from > to ? from : to)) return NONE;
  uint32_t id = f->transition_count;
  uint32_t w = f->words_used;
  // Space is reserved before any link changes, so a failure here leaves the lists as they were.
  if (!reserve_doubling_int_array(f->transitions, w + TEXT_ITEM_TRANSITION_WORDS)) return NONE;
  uint32_t previous = at(f->last, from);
  // The next field starts as NONE because the new transition is the tail of its list.
  int32_t words[TEXT_ITEM_TRANSITION_WORDS] = {(int32_t)from, (int32_t)previous, (int32_t)NONE,
                                               (int32_t)to,   (int32_t)label0,   (int32_t)label1};
  set_range_int_array(f->transitions, w, TEXT_ITEM_TRANSITION_WORDS, words);
  // Example: transition 0 is the only one leaving state 2 and transition 3 is added. first[2]
  // stays 0, word 0 * 6 + 2 becomes 3, and last[2] then becomes 3.
  if (previous == NONE)
    set_int_array(f->first, from, (int32_t)id);
  else
    f->transitions->items[previous * TEXT_ITEM_TRANSITION_WORDS + 2] = (int32_t)id;
  set_int_array(f->last, from, (int32_t)id);
  // words_used stays six times transition_count, which lets an id be turned into a word offset by
  // multiplication.
  f->words_used = w + TEXT_ITEM_TRANSITION_WORDS;
  f->transition_count = id + 1;
  return id;
}

// Only the counts drop. The arrays keep their old contents, which add_state overwrites as states
// come back, and the alphabets keep the labels of earlier runs.
void clear_text_item_fst(text_item_fst* f) {
  f->state_count = 0;
  f->transition_count = 0;
  f->words_used = 0;
}

// ---- life cycle

text_item_graph* new_text_item_graph(void) {
  // Zeroing leaves unmade members null and the owner key 0, which is the key the failure path
  // below passes to the release function.
  text_item_graph* g = (text_item_graph*)alloc_zeroed_mem(sizeof(text_item_graph));
  if (!g) return nullptr;
  g->refcount = 1;
  g->text = new_d_string(1000);
  g->sentence_text = new_d_string(100);
  g->tokens = new_token_list();
  g->start_bytes = new_int_array(100);
  g->end_bytes = new_int_array(100);
  g->token_items = new_int_array(100);
  g->region = new_plmr(TEXT_ITEM_REGION_BLOCK);
  g->items = new_ptr_array(100);
  g->transition_counts = new_int_array(100);
  g->item_transitions = new_array_2d(100);
  g->relation_from = new_int_array(100);
  g->relation_to = new_int_array(100);
  g->relation_kind = new_int_array(100);
  g->out_degree = new_int_array(100);
  g->in_degree = new_int_array(100);
  g->out_relations = new_array_2d(100);
  g->in_relations = new_array_2d(100);
  g->work = new_d_string(100);
  g->work2 = new_d_string(100);
  g->seen_labels = new_int_array(10);
  g->feature_items = new_int_array(10);
  g->u_text = new_d_ustring(100);
  g->u_positions = new_int_array(100);
  g->graph = new_fst();
  if (g->graph) g->fso = new_fso_text_item_fst(g->graph);
  if (!g->text || !g->sentence_text || !g->tokens || !g->start_bytes || !g->end_bytes || !g->token_items ||
      !g->region || !g->items || !g->transition_counts || !g->item_transitions || !g->relation_from ||
      !g->relation_to || !g->relation_kind || !g->out_degree || !g->in_degree || !g->out_relations ||
      !g->in_relations || !g->work || !g->work2 || !g->seen_labels || !g->feature_items || !g->u_text ||
      !g->u_positions || !g->fso) {
    // Without a view nothing else owns the store, so it is released here.
    if (!g->fso) free_text_item_fst(g->graph);
    // The release function frees g->graph itself when there is no view, so the pointer must be
    // cleared to avoid freeing the store twice. With a view, the view releases it.
    g->graph = nullptr;
    free_text_item_graph(g, nullptr, 0);
    return nullptr;
  }
  return g;
}

void free_text_item_graph(text_item_graph* g, lei_d* engine, int32_t owner) {
  if (!g || owner != g->owner) return;
  if (g->refcount > 1) {
    g->refcount--;
    return;
  }
  // A held sentence state goes back through the engine's tokenizer, so the engine must still exist
  // at this point.
  if (g->sentence) free_state_sentence_tkzo(g->sentence, sentence_tokenizer_of_engine(engine), 0);
  free_d_string(g->text);
  free_d_string(g->sentence_text);
  // list_tokenizer is used because it survives a reset, while g->tokenizer is cleared by one.
  free_token_list(g->tokens, g->list_tokenizer, 0);
  free_array(g->start_bytes);
  free_array(g->end_bytes);
  free_array(g->token_items);
  free_plmr(g->region);
  free_array(g->items);
  free_array(g->transition_counts);
  free_int_array_2d(g->item_transitions);
  free_array(g->relation_from);
  free_array(g->relation_to);
  free_array(g->relation_kind);
  free_array(g->out_degree);
  free_array(g->in_degree);
  free_int_array_2d(g->out_relations);
  free_int_array_2d(g->in_relations);
  free_d_string(g->work);
  free_d_string(g->work2);
  free_array(g->seen_labels);
  free_array(g->feature_items);
  free_d_ustring((d_ustring*)g->u_text);
  free_array(g->u_positions);
  if (g->u_state && g->u_tokenizer && g->u_tokenizer->free_state)
    g->u_tokenizer->free_state(g->u_tokenizer, (u_tkzo_state*)g->u_state, 0);
  // The view owns the transition graph; another holder's reference keeps both.
  if (g->fso)
    g->fso->releaseFSO(g->fso, 0);
  else
    free_text_item_fst(g->graph);
  free_mem(g);
}

// Prepares the graph for another span of the same text: the text, sentence mode, sentence start
// and token offset are left alone. Item pointers taken before the call must not be used after it.
void reset_text_item_graph(text_item_graph* g) {
  reset_plmr(g->region);
  // The degrees and relation lists need no clearing, because add_item_text_item_graph starts them
  // afresh for each id it gives out.
  g->relation_count = 0;
  clear_text_item_fst(g->graph);
  // The view holds counts of its own, which must match the emptied store.
  if (g->fso) {
    g->fso->nb_states = 0;
    g->fso->nb_transitions = 0;
  }
  g->tokens->count = 0;
  g->item_count = 0;
  g->token_count = 0;
  g->full = 0;
  g->start_bytes->size = 0;
  g->end_bytes->size = 0;
  // Forgetting the tokenizer lets the next span use another one without a report.
  g->tokenizer = nullptr;
  g->positions_mode = 0;
}

// Null text is taken as empty. The three fields set after the copy put positions back to counting
// from the start of the whole text.
void reset_text_text_item_graph(text_item_graph* g, const char* text) {
  reset_text_item_graph(g);
  set_d_string(g->text, text ? text : "");
  g->sentence_mode = 0;
  g->sentence_start = 0;
  g->token_offset = 0;
}

const char* current_text_text_item_graph(text_item_graph* g) {
  return g->sentence_mode ? g->sentence_text->buf : g->text->buf;
}

// ---- items, transitions, relations

uint32_t label_text_item_graph(text_item_graph* g, const char* text) {
  alph_o* a = g->graph->alphabets[0];
  return a ? add_alph_o(a, text) : NONE;
}

text_item* new_item_text_item_graph(text_item_graph* g, uint32_t kind, uint32_t start, uint32_t end,
                                    uint32_t label, uint32_t weight) {
  // Items are not freed one by one; they last until the region is reset or released with the
  // graph.
  text_item* item = (text_item*)plmr_alloc(g->region, sizeof(text_item));
  if (!item) return nullptr;
  // The region is reused from span to span, so old item data could otherwise show through.
  memset(item, 0, sizeof *item);
  item->start = item->start_copy = start;
  item->end = item->end_copy = end;
  item->kind = kind;
  item->label = label;
  item->weight = weight;
  // Zero would be a valid label or index, so fields that do not apply are set to NONE. Facts and
  // arguments fill them in afterwards.
  item->predicate_label = NONE;
  item->predicate = NONE;
  item->position = NONE;
  return item;
}

text_item* get_item_text_item_graph(text_item_graph* g, uint32_t id) {
  // The bound is item_count, not the size of the array, which may still hold pointers from an
  // earlier span.
  return id < g->item_count ? (text_item*)get_ptr_array(g->items, id) : nullptr;
}

uint32_t add_item_text_item_graph(text_item_graph* g, text_item* item) {
  // Accepting null lets callers pass the result of new_item_text_item_graph straight in.
  if (!item) return NONE;
  uint32_t id = g->item_count;
  if (span_full(g, id)) {
    // The zeroed id would read as item 0, so a refused item is marked explicitly.
    item->id = NONE;
    return NONE;
  }
  // Every per-item row is written before the count rises. The end mark in slot 0 makes both
  // relation lists readable while they are empty.
  if (!set_ptr_array(g->items, id, item) || !set_int_array(g->out_degree, id, 0) ||
      !set_int_array(g->in_degree, id, 0) || !set_int_array_2d(g->out_relations, id, 0, (int32_t)QB_LIST_END) ||
      !set_int_array_2d(g->in_relations, id, 0, (int32_t)QB_LIST_END) ||
      !set_int_array(g->transition_counts, id, 0))
    return NONE;
  item->id = id;
  item->in_graph = 1;
  g->item_count = id + 1;
  // Band 1 carries the id itself: item 7 on token 3 becomes the transition 3 -> 4 labelled (label,
  // 7).
  uint32_t t = add_transition_text_item_fst(g->graph, item->start, item->end, item->label, id);
  if (t != NONE && set_int_array_2d(g->item_transitions, id, 0, (int32_t)t))
    set_int_array(g->transition_counts, id, 1);
  // Rules walk the view, so it is brought in step after each change to the store.
  if (g->fso) sync_fso_text_item_fst(g->fso);
  return id;
}

uint32_t add_transition_text_item_graph(text_item_graph* g, uint32_t from, uint32_t item, uint32_t to,
                                        uint32_t label) {
  uint32_t label0 = label, label1 = NONE;
  // A given item supplies both labels and the label argument is ignored. An unknown item fails
  // before any state is created.
  if (item != NONE) {
    text_item* it = get_item_text_item_graph(g, item);
    if (!it) return NONE;
    label0 = it->label;
    label1 = item;
  }
  uint32_t t = add_transition_text_item_fst(g->graph, from, to, label0, label1);
  if (g->fso) sync_fso_text_item_fst(g->fso);
  return t;
}

namespace {

// Appends value to row of table and keeps the list end after it.
bool append_listed(int_array_2d* table, int_array* degrees, uint32_t row, uint32_t value) {
  uint32_t n = at(degrees, row);
  // The new end mark goes in first, so a failure to grow leaves the old list properly ended. With
  // degree 2, [5, 9, END] becomes [5, 9, END, END] and then [5, 9, value, END].
  if (!set_int_array_2d(table, row, n + 1, (int32_t)QB_LIST_END)) return false;
  set_int_array_2d(table, row, n, (int32_t)value);
  set_int_array(degrees, row, (int32_t)(n + 1));
  return true;
}

}  // namespace

uint32_t add_relation_text_item_graph(text_item_graph* g, uint32_t kind, uint32_t from, uint32_t to) {
  // This also turns away NONE, so callers may pass on the id of an item that was refused.
  if (from >= g->item_count || to >= g->item_count) return NONE;
  uint32_t r = g->relation_count;
  if (r > MAX_ID) return NONE;
  // The fields are stored under r before the count rises. Nothing looks for an equal relation, so
  // adding the same pair twice gives two numbers.
  if (!set_int_array(g->relation_from, r, (int32_t)from) || !set_int_array(g->relation_to, r, (int32_t)to) ||
      !set_int_array(g->relation_kind, r, (int32_t)kind))
    return NONE;
  if (!append_listed(g->out_relations, g->out_degree, from, r) ||
      !append_listed(g->in_relations, g->in_degree, to, r))
    return NONE;
  g->relation_count = r + 1;
  return r;
}

// The bound keeps relations of an earlier span, still present in the array, from being read.
uint32_t get_relation_from_text_item_graph(text_item_graph* g, uint32_t i) {
  return i < g->relation_count ? at(g->relation_from, i) : NONE;
}
uint32_t get_relation_to_text_item_graph(text_item_graph* g, uint32_t i) {
  return i < g->relation_count ? at(g->relation_to, i) : NONE;
}
uint32_t get_relation_kind_text_item_graph(text_item_graph* g, uint32_t i) {
  return i < g->relation_count ? at(g->relation_kind, i) : NONE;
}

// A known item without relations gives a list that starts with the end mark, not null.
const int32_t* get_relations_text_item_graph(text_item_graph* g, uint32_t item) {
  if (item >= g->item_count) return nullptr;
  return get_row_items_int_array_2d(g->out_relations, item);
}

// ---- positions

namespace {

// Local token index of a global one, or NONE outside the span.
uint32_t local_token(text_item_graph* g, uint32_t token) {
  // Tested first because the unsigned subtraction below would wrap. With offset 10 and four
  // tokens, 10 to 13 give 0 to 3, while 9 and 14 give NONE.
  if (token < g->token_offset) return NONE;
  uint32_t i = token - g->token_offset;
  return i < g->token_count ? i : NONE;
}

// Turns an offset in the current sentence into one in the whole text. NONE passes through
// unchanged, since adding to it would make it look like a real position.
uint32_t with_start(text_item_graph* g, uint32_t position) {
  return position == NONE ? NONE : position + g->sentence_start;
}

}  // namespace

uint32_t get_start_byte_text_item_graph(text_item_graph* g, uint32_t token) {
  uint32_t i = local_token(g, token);
  if (i == NONE) return NONE;
  // Universal tokens keep their bytes in the graph's arrays; otherwise the token list is asked.
  if (g->positions_mode) return with_start(g, i < g->start_bytes->size ? at(g->start_bytes, i) : NONE);
  return with_start(g, get_start_token_list(g->tokens, i));
}

uint32_t get_end_byte_text_item_graph(text_item_graph* g, uint32_t token) {
  uint32_t i = local_token(g, token);
  if (i == NONE) return NONE;
  if (g->positions_mode) return with_start(g, i < g->end_bytes->size ? at(g->end_bytes, i) : NONE);
  return with_start(g, get_end_token_list(g->tokens, i));
}

uint32_t copy_text_text_item_graph(d_string* out, uint32_t start, uint32_t end, text_item_graph* g) {
  uint64_t length = g->text->len;
  // Empty text always ends here, so length - 1 below cannot wrap.
  if (start > end || start >= length) {
    set_d_string(out, "");
    return 0;
  }
  if (end >= length) end = (uint32_t)(length - 1);
  // Both ends are included: start 4 and end 6 copy three bytes.
  set_n_d_string(out, g->text->buf + start, (uint64_t)end - start + 1);
  return 1;
}

// ---- shared by the fillers

uint32_t add_token_item_text_item_graph(text_item_graph* g, uint32_t i, const char* text) {
  if (span_full(g, i)) return NONE;
  text_item* item = new_item_text_item_graph(g, TEXT_ITEM_WORD, i, i + 1, label_text_item_graph(g, text), 1);
  uint32_t id = add_item_text_item_graph(g, item);
  if (id == NONE) return NONE;
  set_int_array(g->token_items, i, (int32_t)id);
  // The count follows the last index, so fillers must add tokens in order from 0 without gaps.
  g->token_count = i + 1;
  return id;
}

// Goes through the map because token indexes and item ids are separate numberings.
uint32_t token_item_text_item_graph(text_item_graph* g, uint32_t i) {
  return i < g->token_count ? at(g->token_items, i) : NONE;
}
