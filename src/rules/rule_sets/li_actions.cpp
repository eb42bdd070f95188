/*
 * Runs the actions of matched rules on a text: each match record pairs a list of matched item ids
 * with a parameter program, and together they decide which items are added, removed or linked.
 * evaluate_nodes_li goes through the records in order and picks an action by program type. An
 * action takes scratch arrays, reads the label and then the item groups from the list, and scans
 * the program with an index that steps over operands. Argument specifications and expected groups
 * pass between helpers through the shared match state. Captured words become second-pass paths
 * that carry a small program of their own.
 */
#include "rules/rule_sets/li_actions.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/pool/scratch_pool.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_sets/li_trigset_match.h"
#include "rules/rule_build/li_top.h"
#include "rules/text_items/ti.h"
#include "rules/text_items/ti_internal.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"

using namespace ti_detail;

namespace {

// Ends one group, whereas QB_ABSENT ends the whole matched list; reading can go on with the next
// group after this mark.
constexpr uint32_t GROUP_END = 100000100;
// Bound on specifications, arguments and expected groups read from one program:
// the counts come from stored rules and must not drive unbounded loops.
constexpr uint32_t MAX_BLOCK = 1000;

// The work of one call: scratch arrays taken once, given back at the end.
struct act {
  li_match_record* r;
  ti* t;
  li* rules;
  li_context* context;
  li_match_state* state;
  int_array* ids;      // group items, text order, groups one after another
  int_array* starts;   // per group: first index in ids
  int_array* lens;     // per group: item count
  int_array* labels;   // per group: its argument label
  int_array* words;    // word labels of a follow-up path
  int_array* tail;     // program of a follow-up path
  int_array* args;     // argument items
  int_array* extra;    // argument labels and the like
  d_string* text;
  d_string* text2;
  uint32_t groups;
  // QB_ABSENT while no rule id is known. Zero-initialising the struct does not give that value, so
  // it is set explicitly before use.
  uint32_t rule_id;
};

// After the first failed request the remaining pointers become null without asking the pool again,
// so give_back can run on a partly filled act.
bool take(act& a) {
  scratch_pool* sp = a.state->scratch;
  int_array** all[] = {&a.ids, &a.starts, &a.lens, &a.labels, &a.words, &a.tail, &a.args, &a.extra};
  bool ok = true;
  for (int_array** p : all) {
    *p = ok ? take_int_array_scratch_pool(sp) : nullptr;
    ok = ok && *p;
  }
  a.text = ok ? get_tmp_d_string(sp) : nullptr;
  a.text2 = a.text ? get_tmp_d_string(sp) : nullptr;
  return ok && a.text && a.text2;
}

void give_back(act& a) {
  scratch_pool* sp = a.state->scratch;
  int_array* all[] = {a.ids, a.starts, a.lens, a.labels, a.words, a.tail, a.args, a.extra};
  for (int_array* p : all)
    if (p) recycle_int_array_scratch_pool(sp, p);
  if (a.text) release_tmp_d_string(sp, a.text);
  if (a.text2) release_tmp_d_string(sp, a.text2);
}

// ---- the matched list

uint32_t next_entry(li_match_record* r) {
  if (r->read_position >= r->memory_count) return QB_ABSENT;
  uint32_t v = get(r->memory, r->read_position++);
  // Moving to the end makes the end sticky: after one QB_ABSENT later reads return it too, even if
  // entries follow it in memory.
  if (v == QB_ABSENT) r->read_position = r->memory_count;
  return v;
}

// An export code in front of the label asks for capture: EXPORT, 7 gives label 7 with capture on,
// a plain 7 gives it with capture off. This must be the first read of a record, since the groups
// follow the label.
uint32_t read_label(li_match_record* r, bool* capture) {
  uint32_t v = next_entry(r);
  *capture = v == LI_TOP_EXPORT;
  return *capture ? next_entry(r) : v;
}

// Reads one group's ids up to its end mark and appends them to a.ids in text
// order (they arrive last first); the count.
uint32_t read_group(act& a, uint32_t at) {
  uint32_t n = 0;
  for (uint32_t v = next_entry(a.r); v != QB_ABSENT && v != GROUP_END; v = next_entry(a.r)) put(a.ids, at + n++, v);
  // Swaps from both ends, so ids read as 9, 8, 5 become 5, 8, 9. For an empty group j starts at 0
  // instead of wrapping below zero.
  for (uint32_t i = 0, j = n ? n - 1 : 0; i < j; i++, j--) {
    uint32_t x = get(a.ids, at + i);
    put(a.ids, at + i, get(a.ids, at + j));
    put(a.ids, at + j, x);
  }
  return n;
}

// Every remaining group, each led by its argument label.
void read_labelled_groups(act& a) {
  a.groups = 0;
  // The groups lie back to back in ids. Label 3 with items 6, 5 and label 4 with item 9 give ids
  // 5, 6, 9, starts 0, 2 and lens 2, 1. A label without items still takes a slot of length 0.
  uint32_t used = 0;
  for (uint32_t label = next_entry(a.r); label != QB_ABSENT; label = next_entry(a.r)) {
    uint32_t n = read_group(a, used);
    put(a.labels, a.groups, label);
    put(a.starts, a.groups, used);
    put(a.lens, a.groups, n);
    a.groups++;
    used += n;
  }
}

ti_item* item_at(act& a, uint32_t group, uint32_t position) {
  // A position of QB_ABSENT, as read past the end of a program, also fails this test, so callers
  // can pass program operands straight in.
  if (group >= a.groups || position >= get(a.lens, group)) return nullptr;
  return get_item_ti(a.t, get(a.ids, get(a.starts, group) + position));
}

// ---- the parameter program

uint32_t param(li_match_record* r, uint32_t i) { return i < r->param_count ? get(r->params, i) : QB_ABSENT; }

// Index just past the 63 (or 66) that closes a block opened at i.
uint32_t skip_block(li_match_record* r, uint32_t i, uint32_t close) {
  while (i < r->param_count && param(r, i) != close) i++;
  // If the closing code is missing the result is param_count, which ends the caller's scan.
  return i < r->param_count ? i + 1 : i;
}

// Reads a 62 block at i into the match state's argument specifications; the index after it.
uint32_t read_specs(act& a, uint32_t i) {
  li_match_state* s = a.state;
  li_match_record* r = a.r;
  // Set before the layout check, so a block that holds markers instead of a count still counts as
  // present.
  s->params_present = 1;
  uint32_t end = skip_block(r, i, LI_TOP_RULE_END_PARAMS);
  uint32_t n = param(r, ++i);
  i++;
  // A concept rule's block holds markers, not a count: nothing to read then.
  if (n == LI_TOP_C_MARKER || n == LI_TOP_RULE_END_PARAMS || n > MAX_BLOCK) return end;
  s->arg_spec_count = 0;
  // Each specification is a number of arguments followed by that many triples of label, first
  // position and last position. After the opening code, 1, 1, 7, 0, 2 means one specification with
  // one argument: label 7 over items 0 to 2.
  for (uint32_t k = 0; k < n && i < end; k++) {
    uint32_t count = param(r, i++);
    if (count > MAX_BLOCK) break;
    put(s->arg_spec_indexes, k, k);
    put(s->arg_spec_counts, k, count);
    for (uint32_t j = 0; j < 3 * count; j++) set_int_array_2d(s->arg_specs, k, j, (int32_t)param(r, i++));
    // Raised only once a specification is stored, so an oversized one ends the reading but keeps
    // those before it.
    s->arg_spec_count = k + 1;
  }
  return end;
}

// Reads a 65 block at i into the expected argument groups; the index after it.
uint32_t read_expected(act& a, uint32_t i) {
  li_match_state* s = a.state;
  li_match_record* r = a.r;
  uint32_t end = skip_block(r, i, LI_TOP_END_OR_UNLESS_TYPE);
  uint32_t n = param(r, ++i);
  i++;
  s->arg_group_count = 0;
  // Each group is a length followed by that many item labels: 1, 2, 7, 9 means one expected group
  // of two items labelled 7 and 9.
  for (uint32_t k = 0; k < n && k < MAX_BLOCK && i < end; k++) {
    uint32_t length = param(r, i++);
    if (length > MAX_BLOCK) break;
    put(s->arg_group_lengths, k, length);
    for (uint32_t j = 0; j < length; j++) set_int_array_2d(s->arg_groups, k, j, (int32_t)param(r, i++));
    s->arg_group_count = k + 1;
  }
  return end;
}

// The rule id, the argument specifications and the expected groups of the program.
void read_param_blocks(act& a) {
  li_match_record* r = a.r;
  for (uint32_t i = 0; i < r->param_count;) {
    uint32_t c = param(r, i);
    if (c == LI_TOP_RULEID) {
      a.rule_id = param(r, i + 1);
      i += 2;
    } else if (c == LI_TOP_RULE_START_PARAMS) {
      i = read_specs(a, i);
    } else if (c == LI_TOP_START_OR_UNLESS_TYPE) {
      i = read_expected(a, i);
    } else if (c == LI_TOP_Q || c == LI_TOP_O || c == LI_TOP_RULE_PARAM_POS) {
      // Steps over the operand as well; an operand that happens to equal a code would otherwise be
      // taken for one.
      i += 2;
    } else {
      i++;
    }
  }
}

// The group that stands for expected group g: with expected groups whose count
// differs from the groups read, the first group with g's length and labels;
// otherwise g itself. 100000000 when none qualifies.
uint32_t choose_group(act& a, uint32_t g) {
  li_match_state* s = a.state;
  // The groups must have been read before this. With equal counts the numbers correspond directly.
  // With 3 expected and 2 read, asking for a g of length 2 and labels 7, 9 returns the first group
  // read that has two items with those labels in that order.
  if (s->arg_group_count == 0 || s->arg_group_count == a.groups) return g < a.groups ? g : QB_ABSENT;
  if (g >= s->arg_group_count) return QB_ABSENT;
  uint32_t length = get(s->arg_group_lengths, g);
  for (uint32_t k = 0; k < a.groups; k++) {
    if (get(a.lens, k) != length) continue;
    bool fits = true;
    for (uint32_t j = 0; j < length && fits; j++) {
      ti_item* it = item_at(a, k, j);
      fits = it && it->label == (uint32_t)get_int_array_2d(s->arg_groups, g, j);
    }
    if (fits) return k;
  }
  return QB_ABSENT;
}

// ---- items

ti_item* make_item(act& a, uint32_t origin, uint32_t label, uint32_t start, uint32_t end) {
  // Creates and fills the item only; the caller offers it to the text through one of the add
  // calls.
  ti_item* it = new_item_ti(a.t);
  if (!it) return nullptr;
  it->origin = origin;
  it->label = label;
  it->start = start;
  it->end = end;
  it->priority = a.r->program;
  // Takes the rule id known at this moment, so an action that finds the id later must set the
  // field again.
  it->rule = a.rule_id == QB_ABSENT ? 0 : a.rule_id;
  if (start < a.t->word_count) it->sentence = get(a.t->word_sentences, start);
  return it;
}

uint32_t mapped(act& a, uint32_t label) { return a.rules ? map_concept_id_li(label, a.rules) : label; }

// Records that item refers to target; an item that already refers to one
// keeps the better of the two by the context's choice.
void link(act& a, uint32_t item, uint32_t target) {
  uint32_t current = find_hash_long(item, a.state->coref_links);
  // A link from an item to itself gives way to any other target. If item 12 refers to 30 and 41
  // comes in, choose_item_ti decides between 30 and 41.
  if (current != QB_ABSENT && current != item && current != target)
    target = choose_item_ti(current, target, a.context, a.t);
  set_hash_long(a.state->coref_links, item, target);
}

// Direction test of a canonical link: 39 when the item starts at or after the
// canonical one, 40 when before or with it, anything else always.
bool direction_allows(ti_item* item, ti_item* canonical, uint32_t direction) {
  if (!item || !canonical) return false;
  if (direction == LI_TOP_REF_FOLLOW_MARKER) return item->start >= canonical->start;
  if (direction == LI_TOP_REF_PRECEDE_MARKER) return canonical->start >= item->start;
  return true;
}

// Appends the match labels of the words of items ids[from..to] (text order) for label; the count.
uint32_t word_labels(act& a, uint32_t from, uint32_t to, uint32_t label, uint32_t n) {
  // from and to index ids directly, not a group, and to is inclusive, so callers must have checked
  // them. Word ends are exclusive: items over words 3 to 5 and 5 to 6 give labels for words 3, 4
  // and 5.
  for (uint32_t k = from; k <= to; k++) {
    ti_item* it = get_item_ti(a.t, get(a.ids, k));
    if (!it) continue;
    for (uint32_t w = it->start; w < it->end; w++) put(a.words, n++, get_match_label_ti(w, label, a.t, a.rules));
  }
  return n;
}

void add_concept_path(act& a, uint32_t words, uint32_t tail, uint32_t label) {
  li_match_list* first = a.state->first_list;
  // Without a second set there is nowhere to put a follow-up path, and the capture is skipped
  // silently.
  if (!first || !first->second_set) return;
  first->second_pass = 1;
  add_term_path_li_trigset(first->second_set, (const uint32_t*)a.words->items, words,
                           (const uint32_t*)a.tail->items, tail, a.r->program, label, a.state);
}

// The pair store's entry offset of an item, 100000000 when it has none.
uint32_t pair_value(act& a, uint32_t item) {
  return a.t->pairs ? find_hash_long(item, a.t->pairs->keys) : QB_ABSENT;
}

// Hands over the groups from 0 on through the parallel starts and lens arrays, so even an action
// with a single group must fill these first.
void record_pairs(act& a, uint32_t key, uint32_t group_count) {
  add_lbl_item_id_pairs_ti_rules(a.t, key, group_count, a.starts->items, a.lens->items, a.ids->items, a.state);
}

// ---- the simple actions

int32_t run_internal_concept(act& a) {
  bool capture;
  uint32_t label = read_label(a.r, &capture);
  if (label == QB_ABSENT) return 0;
  uint32_t n = read_group(a, 0);
  if (!n) return 0;
  ti_item* first = get_item_ti(a.t, get(a.ids, 0));
  ti_item* last = get_item_ti(a.t, get(a.ids, n - 1));
  if (!first || !last) return 0;
  // Runs from the start of the first item to the end of the last, which relies on read_group
  // having put them in text order.
  ti_item* it = make_item(a, TI_ORIGIN_WORD, mapped(a, label), first->start, last->end);
  if (it) add_item_unique_ti(a.t, it);
  return 1;
}

int32_t run_remove_item(act& a) {
  bool capture;
  uint32_t label = read_label(a.r, &capture);
  uint32_t n = read_group(a, 0);
  uint32_t words = 0;
  for (uint32_t k = 0; k < n; k++) {
    uint32_t id = get(a.ids, k);
    ti_item* it = get_item_ti(a.t, id);
    // The match label comes from the item's first word and is worked out before the item is
    // removed below.
    if (capture && it) put(a.words, words++, get_match_label_ti(it->start, label, a.t, a.rules));
    remove_item_ti(a.t, id);
  }
  li_match_list* first = a.state->first_list;
  if (capture && first && first->second_set) {
    first->second_pass = 1;
    add_group_path_li_trigset(first->second_set, (const uint32_t*)a.words->items, words, label, a.state);
  }
  return 1;
}

int32_t run_no_break(act& a) {
  bool capture;
  read_label(a.r, &capture);
  uint32_t n = read_group(a, 0);
  if (!n) return 0;
  ti_item* first = get_item_ti(a.t, get(a.ids, 0));
  ti_item* last = get_item_ti(a.t, get(a.ids, n - 1));
  if (!first || !last) return 0;
  uint32_t s = first->start, e = last->end;
  // Only inner positions are blocked. For a group over words 4 to 7 these are 5 and 6: listed
  // items over 4 to 5 or 5 to 7 are removed because an edge lies on one of them, while an item
  // over 4 to 7 stays. A one-word span has no inner position.
  for (uint32_t p = s + 1; p < e; p++) block_position_ti(a.t, p);
  for (uint32_t p = s + 1; p < e; p++) {
    // Copy the position's items first: removing takes them out of that list.
    uint32_t count = get(a.t->position_counts, p), found = 0;
    const int32_t* list = row(a.t->position_items, p);
    for (uint32_t k = 0; list && k < count; k++) {
      ti_item* it = get_item_ti(a.t, (uint32_t)list[k]);
      if (it && (it->start == p || it->end == p)) put(a.args, found++, it->id);
    }
    for (uint32_t k = 0; k < found; k++) {
      uint32_t id = get(a.args, k);
      remove_item_ti(a.t, id);
      remove_arg_users_ti(a.t, id);
    }
  }
  return 1;
}

}  // namespace

// ---- concept sequence

int32_t run_concept_sequence_li(li_match_record* r, ti* t, li* rules, li_context* context, li_match_state* state) {
  act a{};
  a.r = r, a.t = t, a.rules = rules, a.context = context, a.state = state, a.rule_id = QB_ABSENT;
  // If r or t is null nothing has been taken and the pointers are still null, so give_back does
  // nothing; without a state it cannot be called, as it finds the pool there.
  if (!r || !t || !state || !take(a)) {
    if (state) give_back(a);
    return 0;
  }
  int32_t result = 0;
  bool capture;
  uint32_t label = read_label(r, &capture);
  uint32_t n = label == QB_ABSENT ? 0 : read_group(a, 0);
  ti_item* first = n ? get_item_ti(t, get(a.ids, 0)) : nullptr;
  ti_item* last = n ? get_item_ti(t, get(a.ids, n - 1)) : nullptr;
  ti_item* it = first && last ? make_item(a, TI_ORIGIN_CONCEPT, mapped(a, label), first->start, last->end) : nullptr;
  if (it) {
    uint32_t cap_from = 0, cap_to = n - 1;
    uint32_t canonical = QB_ABSENT, direction = QB_ABSENT, key_value = QB_ABSENT;
    bool paired = false;
    a.groups = 1;
    put(a.starts, 0, 0);
    put(a.lens, 0, n);
    for (uint32_t i = 0; i < r->param_count;) {
      uint32_t c = param(r, i);
      if (c == LI_TOP_CANONICAL_ITEM) {
        canonical = param(r, i + 1);
        i += 2;
        uint32_t d = param(r, i);
        // The direction is optional, so the index moves on only when one of the two codes is
        // present.
        if (d == LI_TOP_REF_FOLLOW_MARKER || d == LI_TOP_REF_PRECEDE_MARKER) direction = d, i++;
      } else if (c == LI_TOP_RULE_PARAMS) {
        i++;
        if (param(r, i) == LI_TOP_RULEID) a.rule_id = param(r, i + 1), it->rule = a.rule_id, i += 2;
        if (param(r, i) != LI_TOP_RULE_START_PARAMS) continue;
        i++;
        state->params_present = 1;
        // The pairs are stored under the item's id before the item is added, and they cover the
        // whole group even when the marker below narrows the item.
        record_pairs(a, it->id, 1);
        paired = true;
        if (param(r, i) == LI_TOP_C_MARKER) {
          uint32_t p1 = param(r, i + 1), p2 = param(r, i + 2);
          ti_item* x = p1 < n ? get_item_ti(t, get(a.ids, p1)) : nullptr;
          ti_item* y = p2 < n ? get_item_ti(t, get(a.ids, p2)) : nullptr;
          // Positions count items in the group. With items over words 2 to 3, 3 to 5 and 5 to 6,
          // positions 1 and 1 shrink the concept to words 3 to 5 and the capture to the middle
          // item. Positions out of range or reversed leave both unchanged.
          if (x && y && p1 <= p2) {
            it->start = x->start, it->end = y->end;
            cap_from = p1, cap_to = p2;
          }
          i += 3;
        }
        if (param(r, i) == LI_TOP_EXPORT) capture = true, i++;
        i = skip_block(r, i, LI_TOP_RULE_END_PARAMS);
      } else if (c == LI_TOP_RULEID) {
        a.rule_id = param(r, i + 1);
        it->rule = a.rule_id;
        i += 2;
        if (param(r, i) == LI_TOP_RULE_PARAM_POS) key_value = param(r, i + 1), i += 2;
      } else {
        i++;
      }
    }
    uint32_t id;
    if (canonical == QB_ABSENT) {
      id = add_item_unique_ti(t, it);
      // Only an item stored under its own id counts as success; otherwise the action reports 0 and
      // captures nothing.
      result = id == it->id ? 1 : 0;
    } else {
      ti_item* k = get_item_ti(t, canonical);
      // With a canonical item the action counts as run even if the direction test refuses; the id
      // of 0 then prevents the capture below.
      result = 1;
      id = 0;
      if (direction_allows(it, k, direction)) {
        id = add_item_unique_ti(t, it);
        if (id) link(a, id, canonical);
      }
    }
    // An item that refers to a stored value keeps it unless it has pairs of its own.
    if (result && key_value != QB_ABSENT && t->pairs && find_hash_long(it->id, t->pairs->keys) == QB_ABSENT)
      set_hash_long(t->pairs->keys, it->id, key_value);
    if (result && capture && id) {
      uint32_t words = word_labels(a, cap_from, cap_to, label, 0);
      uint32_t tail = 0;
      if (a.rule_id != QB_ABSENT) {
        // Written in the order in which the scan above reads a rule id and its key. A pair value
        // of QB_ABSENT has no effect there, since the scan treats it as no key.
        put(a.tail, tail++, LI_TOP_RULEID);
        put(a.tail, tail++, a.rule_id);
        if (paired) {
          put(a.tail, tail++, LI_TOP_RULE_PARAM_POS);
          put(a.tail, tail++, pair_value(a, it->id));
        }
      }
      add_concept_path(a, words, tail, label);
    }
  }
  give_back(a);
  return result;
}

// ---- facts

int32_t run_predicate_sequence_li(li_match_record* r, int32_t unique, ti* t, li* rules, li_context* context,
                                  li_match_state* state) {
  act a{};
  a.r = r, a.t = t, a.rules = rules, a.context = context, a.state = state, a.rule_id = QB_ABSENT;
  if (!r || !t || !state || !take(a)) {
    if (state) give_back(a);
    return 0;
  }
  bool capture;
  uint32_t label = read_label(r, &capture);
  // Starts with an empty span; start, end and sentence follow from the arguments.
  ti_item* fact = label == QB_ABSENT ? nullptr : make_item(a, TI_ORIGIN_FACT, mapped(a, label), 0, 0);
  if (!fact) {
    give_back(a);
    return 0;
  }
  // Comes before the arguments are built, because they take the rule id and choose_group needs the
  // expected groups. It leaves the read position of the list alone, so the groups can still be
  // read next.
  read_param_blocks(a);
  fact->rule = a.rule_id == QB_ABSENT ? 0 : a.rule_id;
  read_labelled_groups(a);
  // Arguments: their items in a.args, whether already added in a.extra.
  uint32_t count = 0;
  if (state->arg_spec_count) {
    for (uint32_t s = 0; s < state->arg_spec_count; s++) {
      // Specification s draws on expected group s. The triple 7, 0, 2 gives an argument labelled 7
      // from the start of item 0 to the end of item 2; a triple with a missing item is skipped
      // while the others go on.
      uint32_t g = choose_group(a, s);
      uint32_t nargs = get(state->arg_spec_counts, s);
      for (uint32_t k = 0; k < nargs && g != QB_ABSENT; k++) {
        uint32_t lbl = (uint32_t)get_int_array_2d(state->arg_specs, s, 3 * k);
        ti_item* x = item_at(a, g, (uint32_t)get_int_array_2d(state->arg_specs, s, 3 * k + 1));
        ti_item* y = item_at(a, g, (uint32_t)get_int_array_2d(state->arg_specs, s, 3 * k + 2));
        if (!x || !y) continue;
        ti_item* arg = make_item(a, TI_ORIGIN_ARGUMENT, lbl, x->start, y->end);
        if (!arg || !add_item_ti(t, arg)) continue;
        put(a.args, count, arg->id);
        // The 1 notes that the argument is already added. The other branch stores 0 and leaves the
        // adding until the fact has been accepted.
        put(a.extra, count++, 1);
      }
    }
  } else {
    for (uint32_t g = 0; g < a.groups; g++) {
      uint32_t n = get(a.lens, g);
      ti_item* x = item_at(a, g, 0);
      ti_item* y = n ? item_at(a, g, n - 1) : nullptr;
      if (!x || !y) continue;
      ti_item* arg = make_item(a, TI_ORIGIN_ARGUMENT, get(a.labels, g), x->start, y->end);
      if (!arg) continue;
      put(a.args, count, arg->id);
      put(a.extra, count++, 0);
    }
  }
  // Takes the smallest start and the largest end. Because any begins as false, a second call
  // replaces the earlier span: arguments over 2 to 4 with label 7 and 6 to 9 with label 8 give 2
  // to 9, and leaving out label 8 gives 2 to 4. If no argument is left, the span stays as it was.
  auto span = [&](uint32_t skip_label) {
    bool any = false;
    for (uint32_t k = 0; k < count; k++) {
      ti_item* arg = get_item_ti(t, get(a.args, k));
      if (!arg || arg->label == skip_label) continue;
      if (!any || arg->start < fact->start) fact->start = arg->start;
      if (!any || arg->end > fact->end) fact->end = arg->end;
      any = true;
    }
  };
  span(QB_ABSENT);
  if (count && fact->start < t->word_count) fact->sentence = get(t->word_sentences, fact->start);
  bool dropped = false;
  if (unique) {
    // Compares the words of each argument, not the positions, with those of the arguments before
    // it. One equal pair drops the whole fact, and the later argument is made inactive.
    for (uint32_t k = 0; k < count && !dropped; k++) {
      ti_item* arg = get_item_ti(t, get(a.args, k));
      get_words_text_ti(a.text, arg->start, arg->end, t);
      for (uint32_t j = 0; j < k && !dropped; j++) {
        ti_item* before = get_item_ti(t, get(a.args, j));
        get_words_text_ti(a.text2, before->start, before->end, t);
        if (a.text->len == a.text2->len && memcmp(a.text->buf, a.text2->buf, a.text->len) == 0) {
          arg->active = 0;
          dropped = true;
        }
      }
    }
  }
  if (!dropped && r->param_count) {
    // The key arguments of the fact (32 values) and the labels left out of its span (67).
    uint32_t entry = t->sequence_count++;
    set_hash_long(t->sequence_index, fact->id, entry);
    // The first index and the count stored below delimit this fact's slice of the shared
    // sequence_values array.
    put(t->sequence_first, entry, t->sequence_used);
    uint32_t values = 0, excluded = QB_ABSENT;
    // Reads only the leading run of these two codes. For Q 7, Q 9, O 12, RULEID 5 it stores the
    // values 7 and 9 with count 2, excludes label 12 and stops at RULEID. Of several O entries the
    // first one counts.
    for (uint32_t i = 0; i + 1 < r->param_count; i += 2) {
      uint32_t c = param(r, i);
      if (c == LI_TOP_Q) {
        put(t->sequence_values, t->sequence_used++, param(r, i + 1));
        values++;
      } else if (c == LI_TOP_O) {
        if (excluded == QB_ABSENT) excluded = param(r, i + 1);
      } else {
        break;
      }
    }
    put(t->sequence_counts, entry, values);
    // Must happen before the fact is added below, so that it is offered with its final span.
    if (excluded != QB_ABSENT) span(excluded);
  }
  if (!dropped && count) {
    uint32_t id = add_item_unique_args_ti(t, fact, count, a.args->items, state);
    // Pairs and argument links are made only for a fact stored under its own id. Arguments held
    // back are added now, and a refused one is marked QB_ABSENT so that the link loop passes over
    // it.
    if (id && id == fact->id) {
      for (uint32_t k = 0; k < count; k++) {
        uint32_t arg = get(a.args, k);
        if (!get(a.extra, k) && !add_item_ti(t, get_item_ti(t, arg))) put(a.args, k, QB_ABSENT);
      }
      if (state->params_present) record_pairs(a, fact->id, a.groups);
      for (uint32_t k = 0; k < count; k++)
        if (get(a.args, k) != QB_ABSENT) add_arg_link_ti(t, 1, fact->id, get(a.args, k));
    }
  }
  give_back(a);
  return 1;
}

// ---- coreference

namespace {

// Adds an item over group items [p1, p2] with the given label; its id, 0 when refused.
// *fresh tells whether it is new.
uint32_t add_span_item(act& a, uint32_t g, uint32_t p1, uint32_t p2, uint32_t label, bool* fresh) {
  *fresh = false;
  ti_item* x = item_at(a, g, p1);
  ti_item* y = item_at(a, g, p2);
  // Absent positions have already produced null items, so only the order of the two still needs a
  // test.
  if (!x || !y || p1 > p2) return 0;
  ti_item* it = make_item(a, TI_ORIGIN_CONCEPT, mapped(a, label), x->start, y->end);
  if (!it) return 0;
  uint32_t id = add_item_unique_ti(a.t, it);
  *fresh = id && id == it->id;
  return id;
}

// The canonical item of a 36 marker: linked to itself when new.
uint32_t add_canonical(act& a, uint32_t g, uint32_t p1, uint32_t p2, uint32_t label, uint32_t* tail) {
  bool fresh;
  uint32_t id = add_span_item(a, g, p1, p2, label, &fresh);
  if (!id) return QB_ABSENT;
  if (fresh) {
    // link reads this self link as having no other target yet. An item that existed before keeps
    // whatever link it has.
    set_hash_long(a.state->coref_links, id, id);
    if (a.state->params_present) {
      // The pairs of the chosen group alone.
      uint32_t s = get(a.starts, g), n = get(a.lens, g);
      // record_pairs would begin at group 0, so a single start and length for group g are passed
      // instead.
      int32_t start = (int32_t)s, len = (int32_t)n;
      add_lbl_item_id_pairs_ti_rules(a.t, id, 1, &start, &len, a.ids->items, a.state);
    }
  }
  // Forms the front of follow-up programs: run_concept_sequence_li takes the id after this code as
  // the item to link to.
  put(a.tail, (*tail)++, LI_TOP_CANONICAL_ITEM);
  put(a.tail, (*tail)++, id);
  return id;
}

void add_reference(act& a, uint32_t g, uint32_t p1, uint32_t p2, uint32_t label, uint32_t canonical) {
  bool fresh;
  uint32_t id = add_span_item(a, g, p1, p2, label, &fresh);
  // A reference without a canonical item is still added, just not linked.
  if (id && canonical != QB_ABSENT && id != canonical) link(a, id, canonical);
}

void link_canonical(act& a, uint32_t canonical, uint32_t target, uint32_t direction) {
  ti_item* c = get_item_ti(a.t, canonical);
  ti_item* k = get_item_ti(a.t, target);
  if (c && k && direction_allows(c, k, direction)) link(a, canonical, target);
}

void follow_up(act& a, uint32_t code, uint32_t label, uint32_t g, uint32_t p1, uint32_t p2, uint32_t tail,
               uint32_t canonical) {
  // word_labels does no range check of its own, so bad positions must stop here; no path is added
  // then.
  if (g >= a.groups || p1 > p2 || p2 >= get(a.lens, g)) return;
  uint32_t s = get(a.starts, g);
  uint32_t words = word_labels(a, s + p1, s + p2, label, 0);
  // A local index, so that successive follow-ups write after the same canonical prefix and
  // overwrite each other's codes.
  uint32_t n = tail;
  // After the prefix this code sits where the concept scan looks for a direction. The follow and
  // precede markers restrict the link; the export marker is stepped over there and leaves it
  // unrestricted.
  put(a.tail, n++, code);
  if (a.rule_id != QB_ABSENT) {
    put(a.tail, n++, LI_TOP_RULEID);
    put(a.tail, n++, a.rule_id);
  }
  if (a.state->params_present && canonical != QB_ABSENT) {
    put(a.tail, n++, LI_TOP_RULE_PARAM_POS);
    put(a.tail, n++, pair_value(a, canonical));
  }
  add_concept_path(a, words, n, label);
}

bool is_follow_code(uint32_t c) {
  return c == LI_TOP_REF_FOLLOW_MARKER || c == LI_TOP_REF_PRECEDE_MARKER || c == LI_TOP_REF_EXPORT_MARKER;
}

bool begin(act& a, li_match_record* r, ti* t, li* rules, li_context* context, li_match_state* state) {
  a.r = r, a.t = t, a.rules = rules, a.context = context, a.state = state, a.rule_id = QB_ABSENT;
  // Nothing has been taken yet, so no give_back is needed. After a true result the caller must
  // return the arrays itself.
  if (!r || !t || !state) return false;
  if (take(a)) return true;
  give_back(a);
  return false;
}

}  // namespace

int32_t run_coref_sequence_li(li_match_record* r, ti* t, li* rules, li_context* context, li_match_state* state) {
  act a{};
  if (!begin(a, r, t, rules, context, state)) return 0;
  bool capture;
  uint32_t label = read_label(r, &capture);
  uint32_t n = label == QB_ABSENT ? 0 : read_group(a, 0);
  a.groups = n ? 1 : 0;
  put(a.starts, 0, 0);
  put(a.lens, 0, n);
  read_param_blocks(a);
  uint32_t canonical = QB_ABSENT, tail = 0;
  // A single pass in program order: a reference uses the canonical item of the last marker before
  // it, and one that comes earlier stays unlinked. Each step covers a code with its operands, such
  // as 4 entries for a reference with label, first and last position.
  for (uint32_t i = 0; n && i < r->param_count;) {
    uint32_t c = param(r, i);
    if (c == LI_TOP_C_MARKER) {
      canonical = add_canonical(a, 0, param(r, i + 1), param(r, i + 2), label, &tail);
      i += 3;
    } else if (c == LI_TOP_REF_MARKER) {
      add_reference(a, 0, param(r, i + 2), param(r, i + 3), param(r, i + 1), canonical);
      i += 4;
    } else if (c == LI_TOP_CANONICAL_ITEM) {
      if (canonical != QB_ABSENT) link_canonical(a, canonical, param(r, i + 1), param(r, i + 2));
      i += 3;
    } else if (is_follow_code(c)) {
      follow_up(a, c, param(r, i + 1), 0, param(r, i + 2), param(r, i + 3), tail, canonical);
      i += 4;
    } else if (c == LI_TOP_RULE_PARAMS || c == LI_TOP_RULEID) {
      i += 2;
    } else if (c == LI_TOP_RULE_START_PARAMS) {
      i = skip_block(r, i, LI_TOP_RULE_END_PARAMS);
    } else {
      i++;
    }
  }
  give_back(a);
  return 1;
}

int32_t run_coref_rule_li(li_match_record* r, ti* t, li* rules, li_context* context, li_match_state* state) {
  act a{};
  if (!begin(a, r, t, rules, context, state)) return 0;
  bool capture;
  uint32_t label = read_label(r, &capture);
  // Without a label the group count stays 0, so neither pass below runs.
  if (label != QB_ABSENT) read_labelled_groups(a);
  read_param_blocks(a);
  uint32_t canonical = QB_ABSENT, tail = 0;
  // First the canonical items, then the references and follow-ups that use them.
  for (uint32_t pass = 0; pass < 2 && a.groups; pass++) {
    // Drops the id found by read_param_blocks, so that in each pass a rule id applies only to the
    // entries after it.
    a.rule_id = QB_ABSENT;
    for (uint32_t i = 0; i < r->param_count;) {
      uint32_t c = param(r, i);
      if (c == LI_TOP_C_MARKER) {
        // The operands start with a group number here: 1, 0, 2 names items 0 to 2 of expected
        // group 1. The step over them is taken in both passes, whatever choose_group returns, or
        // the scan would lose its place.
        uint32_t g = choose_group(a, param(r, i + 1));
        if (pass == 0 && g != QB_ABSENT)
          canonical = add_canonical(a, g, param(r, i + 2), param(r, i + 3), label, &tail);
        i += 4;
      } else if (c == LI_TOP_REF_MARKER || is_follow_code(c)) {
        uint32_t g = choose_group(a, param(r, i + 2));
        // Follow-ups receive no canonical item, so their program has the canonical prefix from
        // tail but no pair key.
        if (pass == 1 && g != QB_ABSENT) {
          if (c == LI_TOP_REF_MARKER)
            add_reference(a, g, param(r, i + 3), param(r, i + 4), param(r, i + 1), canonical);
          else
            follow_up(a, c, param(r, i + 1), g, param(r, i + 3), param(r, i + 4), tail, QB_ABSENT);
        }
        i += 5;
      } else if (c == LI_TOP_CANONICAL_ITEM) {
        if (pass == 1 && canonical != QB_ABSENT) link_canonical(a, canonical, param(r, i + 1), param(r, i + 2));
        i += 3;
      } else if (c == LI_TOP_RULEID) {
        a.rule_id = param(r, i + 1);
        i += 2;
      } else if (c == LI_TOP_RULE_PARAMS || c == LI_TOP_Q || c == LI_TOP_O) {
        i += 2;
      } else if (c == LI_TOP_RULE_START_PARAMS) {
        i = skip_block(r, i, LI_TOP_RULE_END_PARAMS);
      } else if (c == LI_TOP_START_OR_UNLESS_TYPE) {
        // The block holds lengths and labels, which must not be mistaken for codes.
        i = skip_block(r, i, LI_TOP_END_OR_UNLESS_TYPE);
      } else {
        i++;
      }
    }
  }
  give_back(a);
  return 1;
}

// ---- the record loop

int32_t evaluate_nodes_li(li_match_list* list, ti* t, li* rules, li_context* context, li_match_state* state) {
  if (!list || !t || !state) return 0;
  int32_t ran = 0;
  for (uint32_t k = 0; k < list->record_count; k++) {
    // Tested between records, so this check does not interrupt an action halfway. The flag in the
    // state keeps the report from being repeated when more lists are evaluated with it.
    if (is_stopped_li_match_state(state)) {
      if (!state->stop_reported) {
        report_timeout_li_match_state(state, t);
        state->stop_reported = 1;
      }
      break;
    }
    li_match_record* r = (li_match_record*)get_ptr_array(list->records, k);
    if (!r) continue;
    // Lets a record that was read before be evaluated again from its start.
    r->read_position = 0;
    // The argument work belongs to one record.
    state->params_present = 0;
    // A program without these blocks does not reset the counts itself, so values left from the
    // previous record would steer choose_group and the arguments.
    state->arg_spec_count = 0;
    state->arg_group_count = 0;
    int32_t done = 0;
    switch (r->program_type) {
      case LIT_PROGT_PREDICATE_SEQUENCE:
      case LIT_PROGT_PREDICATE_SEQUENCE_UNIQ:
        done = run_predicate_sequence_li(r, r->program_type == LIT_PROGT_PREDICATE_SEQUENCE_UNIQ, t, rules, context,
                                         state);
        break;
      case LIT_PROGT_CONCEPT_SEQUENCE:
        done = run_concept_sequence_li(r, t, rules, context, state);
        break;
      case LIT_PROGT_COREF_SEQUENCE:
        done = run_coref_sequence_li(r, t, rules, context, state);
        break;
      case LIT_PROGT_COREF_RULE:
        done = run_coref_rule_li(r, t, rules, context, state);
        break;
      case LIT_PROGT_REMOVE_ITEM:
      case LIT_PROGT_NO_BREAK:
      case LIT_PROGT_INTERNAL_CONCEPT: {
        act a{};
        // These three actions leave the arrays to this branch, which returns them below; when
        // begin fails there is nothing left to give back.
        if (!begin(a, r, t, rules, context, state)) break;
        if (r->program_type == LIT_PROGT_REMOVE_ITEM) done = run_remove_item(a);
        else if (r->program_type == LIT_PROGT_NO_BREAK) done = run_no_break(a);
        else done = run_internal_concept(a);
        give_back(a);
        break;
      }
      default:
        break;
    }
    if (done) ran = 1;
  }
  return ran;
}
