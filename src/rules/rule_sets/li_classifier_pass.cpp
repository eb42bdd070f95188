/*
 * Turns what the classifiers and concept extractors find in a text into concept items. The
 * classifier pass builds one joined word text with its maps, then runs each classifier in turn
 * into the state's single result object and adds the items before the next classifier clears it.
 * Dictionary entries with annotation groups also send their terms as paths into the first match
 * list's second-pass set, so those terms are looked for elsewhere in the text. Work strings and
 * arrays are borrowed from the state's scratch pool and go back before return. Both passes return
 * 0 whatever they find.
 */
#include "rules/rule_sets/li_classifier_pass.h"

#include <stdlib.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_long.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_case.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_sets/li_trigset_match.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/text_items/ti.h"
#include "rules/text_items/ti_internal.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"
#include "base/static_tables/static_d_strings.h"
#include "extract/concepts/concepts.h"

using namespace ti_detail;

namespace {

// What the helpers share during one classifier pass. c changes with each classifier; the strings
// and arrays are overwritten by each use, so nothing in them may be kept across helper calls.
struct pass {
  ti* t;
  li* rules;
  li_match_state* state;
  li_classifier* c;
  li_classifier_matches* m;
  d_string* text;      // work text
  d_string* folded;
  int_array* group;    // one annotation group
  int_array* terms;    // its term labels
  int_array* tail;
};

// Goes from the classifier's own concept number to a label of the text by way of the name. A
// number without a name gives QB_ABSENT, which callers skip.
uint32_t concept_label(pass& p, uint32_t local) {
  const char* name = p.c->concept_names ? get_static_d_strings(local, p.c->concept_names) : nullptr;
  return name ? add_label_ti(p.t, name) : QB_ABSENT;
}

// Sets the item's INFO from the info string when its id is expected.
void set_info(pass& p, ti_item* item, const char* info, uint32_t expected) {
  if (!info || !*info) return;
  const char* colon = strchr(info, ':');
  char* end = nullptr;
  // The info reads id:text. The number has to stop exactly at the first colon and equal the
  // expected id: for id 12, "12:abc" passes, while "12", ":abc" and "12x:abc" are reported and
  // leave the item without INFO.
  unsigned long id = strtoul(info, &end, 10);
  if (!colon || end != colon || colon == info || id != expected) {
    report_error_text(ERR_ERROR, "info id does not match with classifier id \n");
    return;
  }
  // The text runs to the next ','; "\c" stands for a comma inside it.
  clear_d_string(p.text);
  // From "7:a\cb,c" the item gets "a,b": the escape becomes a comma, and the bare comma ends the
  // text.
  for (const char* s = colon + 1; *s && *s != ','; s++) {
    if (s[0] == '\\' && s[1] == 'c') {
      append_char_d_string(p.text, ',');
      s++;
    } else {
      append_char_d_string(p.text, *s);
    }
  }
  // Equal texts share one entry, and the item stores the entry's key, not the text.
  uint32_t k = find_or_add_hash_string(p.text->buf, p.t->infos);
  if (k != QB_ABSENT) item->info = k;
}

ti_item* make_item(pass& p, uint32_t label, uint32_t first, uint32_t last, uint32_t start, uint32_t rule) {
  ti_item* it = new_item_ti(p.t);
  if (!it) return nullptr;
  it->origin = TI_ORIGIN_CONCEPT;
  it->label = label;
  it->start = first;
  // last is the last word covered while end is one past it: words 2 to 3 give [2, 4).
  it->end = last + 1;
  it->first_char = start;
  it->priority = get_priority_li_classifier(p.c, label);
  it->rule = rule;
  if (first < p.t->word_count) it->sentence = get(p.t->word_sentences, first);
  return it;
}

// The dictionary matcher reads its token map over "/" + joined + "/", where a
// '/' names the token after it; the text items map the joined text itself,
// a '/' naming the word before it. Rewrites map in place into the former.
void bound_map(int_array* map, const d_string* joined, uint32_t word_count) {
  // Example with two words, "a/b" and map 0 0 1: the result for "/a/b/" is 0 0 1 1 1. The inner
  // '/' moves from word 0 to word 1, and both outer ones are added.
  uint32_t n = (uint32_t)joined->len;
  uint32_t last = word_count ? word_count - 1 : 0;
  // The last entry first: the map grows once, and the shift below then reads
  // and writes its entries directly.
  put(map, n + 1, last);
  if (n + 1 < map->size) {
    int32_t* items = map->items;
    // Runs from the end because each entry moves one slot up; going upwards would overwrite the
    // next entry before it was read. The loop does nothing when n is 0.
    for (uint32_t i = n; i-- > 0;) {
      uint32_t w = (uint32_t)items[i];
      // The test against last keeps a '/' after the final word from naming a word that does not
      // exist.
      items[i + 1] = (int32_t)(joined->buf[i] == '/' && w < last ? w + 1 : w);
    }
  } else {
    // The same shift through get and put, for a map that did not grow to n + 2 entries.
    for (uint32_t i = n; i-- > 0;) {
      uint32_t w = get(map, i);
      put(map, i + 1, joined->buf[i] == '/' && w < last ? w + 1 : w);
    }
  }
  put(map, 0, 0);
}

// True when matching c can find something: it holds a dictionary or an automaton.
bool can_match(const li_classifier* c) {
  return c && (c->plain_dictionary || c->annotated_dictionary || c->folded_plain_dictionary ||
               c->folded_annotated_dictionary || c->regex_automaton || c->folded_regex_automaton);
}

bool any_can_match(const li* rules) {
  if (can_match(rules->main_classifier) || can_match(rules->second_classifier)) return true;
  for (uint32_t k = 0; rules->classifiers && k < rules->nb_classifiers; k++)
    if (can_match(rules->classifiers[k])) return true;
  return false;
}

bool is_stemming(li* rules, uint32_t label) {
  return rules->stemming && find_static_hash_long(label, rules->stemming) != QB_ABSENT;
}

}  // namespace

// Adds one path for each alternative of the group. An alternative with a term unknown to the
// text's alphabet gets none, since the text cannot contain it.
void add_group_term_paths_li(li_classifier* c, const int_array* group, uint32_t label, bool canonical, uint32_t id,
                             li* rules, ti* t, li_match_state* state, int_array* terms, int_array* tail_work,
                             d_string* folded_text) {
  uint32_t tail = 0;
  // The tail goes at the end of the paths, so an item found by them can be linked to the canonical
  // item id.
  if (canonical) {
    put(tail_work, tail++, LI_TOP_CANONICAL_ITEM);
    put(tail_work, tail++, id);
  }
  if (debug_li(rules)) {
    put(tail_work, tail++, LI_TOP_RULEID);
    put(tail_work, tail++, LI_CLASSIFIER_EXPORT_RULE);
  }
  bool folded = is_case_insensitive_concept_li(rules, label) != 0;
  const char* suffix = folded ? get_case_insensitive_suffix_li(rules) : nullptr;
  // In group, entry 1 is the offset of the first token, entry 2 the number of alternatives, and
  // from entry 3 on comes one token count for each. With 40, 2, 2, 1 the first alternative takes
  // two tokens from offset 40 and the second takes the one after them.
  uint64_t offset = get(group, 1);
  uint32_t alternatives = get(group, 2);
  for (uint32_t a = 0; a < alternatives; a++) {
    uint32_t count = get(group, 3 + a), n = 0;
    bool known = true;
    for (uint32_t k = 0; k < count; k++) {
      // Returns instead of skipping, because the place of each later token follows from this one.
      if (offset >= c->token_text_size) return;
      const char* token = c->token_texts + offset;
      size_t len = strnlen(token, c->token_text_size - offset);
      // Reaching the end of the text area means that the token has no closing zero byte inside it.
      if (offset + len >= c->token_text_size) return;
      offset += len + 1;
      const char* term = token;
      if (folded) {
        lower_case_text_li(folded_text, token, rules);
        if (suffix) append_d_string(folded_text, suffix);
        term = folded_text->buf;
      }
      uint32_t id_of_term = t->alphabet ? find_alph_o(t->alphabet, term) : QB_ABSENT;
      // The loop goes on after an unknown term: offset still has to pass the remaining tokens, or
      // the next alternative would start in the middle of this one.
      if (id_of_term == QB_ABSENT) known = false;
      else put(terms, n++, id_of_term);
    }
    li_match_list* first = state->first_list;
    if (!known || !n || !first || !first->second_set) continue;
    first->second_pass = 1;
    add_term_path_li_trigset(first->second_set, (const uint32_t*)terms->items, n, (const uint32_t*)tail_work->items,
                             tail, get_priority_li_classifier(c, label), label, state);
  }
}

namespace {

// The term paths of annotation group l of entry for item id.
void add_group_path(pass& p, uint32_t entry, uint32_t l, const uint8_t* kinds, uint32_t id) {
  // Fills p.group and returns the group's own concept, whose label the paths get in place of the
  // entry's.
  uint32_t local = get_group_li_classifier(p.c, entry, l, p.group);
  if (local == QB_ABSENT) return;
  uint32_t label = concept_label(p, local);
  if (label == QB_ABSENT) return;
  add_group_term_paths_li(p.c, p.group, label, kinds && kinds[l] == '1', id, p.rules, p.t, p.state, p.terms, p.tail,
                          p.folded);
}

void add_items(pass& p) {
  li_classifier* c = p.c;
  li_classifier_matches* m = p.m;
  for (uint32_t j = 0; j < m->concept_match_count; j++) {
    uint32_t set = m->concept_sets[j];
    const char* info = get_concept_info_li_classifier_matches(nullptr, m, j);
    // A match names a set of concepts, and each named member becomes an item of its own over the
    // same words.
    for (uint32_t k = 0, n = get_concept_set_size_li_classifier(c, set); k < n; k++) {
      uint32_t local = get_concept_set_member_li_classifier(c, set, k);
      uint32_t label = concept_label(p, local);
      if (label == QB_ABSENT) continue;
      uint32_t rule = is_stemming(p.rules, label) ? LI_MORPHOLOGY_EXPNASION_RULE : LI_CLASSIFIER_RULE;
      ti_item* it = make_item(p, label, m->concept_firsts[j], m->concept_lasts[j], m->concept_starts[j], rule);
      if (!it) return;
      // The item starts out as its own canonical item.
      set_hash_long(p.state->coref_links, it->id, it->id);
      set_info(p, it, info, local);
      add_item_unique_ti(p.t, it);
    }
  }
  for (uint32_t j = 0; j < m->entry_match_count; j++) {
    uint32_t set = m->entry_sets[j];
    const char* info = get_entry_info_li_classifier_matches(nullptr, m, j);
    for (uint32_t k = 0, n = get_entry_set_size_li_classifier(c, set); k < n; k++) {
      uint32_t entry = get_entry_set_member_li_classifier(c, set, k);
      uint32_t local = get_entry_concept_li_classifier(c, entry);
      uint32_t label = local == QB_ABSENT ? QB_ABSENT : concept_label(p, local);
      if (label == QB_ABSENT) continue;
      bool regex = m->entry_regex[j] == 1;
      ti_item* it = make_item(p, label, m->entry_firsts[j], m->entry_lasts[j], m->entry_starts[j],
                              regex ? LI_REGEX_RULE : LI_CLASSIFIER_RULE);
      if (!it) return;
      set_info(p, it, info, entry);
      // Regex items stop here: they get no coreference entry and no term paths.
      if (regex) {
        add_item_unique_ti(p.t, it);
        continue;
      }
      set_hash_long(p.state->coref_links, it->id, it->id);
      // The paths carry the id returned by the add, not the one the new item was made with.
      uint32_t id = add_item_unique_ti(p.t, it);
      const uint8_t* kinds = get_group_kinds_li_classifier(c, entry);
      for (uint32_t l = 0, groups = get_group_count_li_classifier(c, entry); l < groups; l++)
        add_group_path(p, entry, l, kinds, id);
    }
  }
}

}  // namespace

int32_t match_li_classifier_li(ti* t, li* rules, li_context*, li_match_state* state) {
  if (!t || !rules || !state || !state->classifier_work) return 0;
  if (!rules->main_classifier && !rules->nb_classifiers) return 0;
  // Classifiers that hold no dictionary and no automaton find nothing: the
  // joined and folded word texts and their maps would be built for no one.
  if (!any_can_match(rules)) {
    // Otherwise the state would keep showing the matches of an earlier text.
    clear_li_classifier_matches(state->classifier_work);
    return 0;
  }
  scratch_pool* sp = state->scratch;
  pass p{};
  p.t = t, p.rules = rules, p.state = state, p.m = state->classifier_work;
  // Each string is asked for only when the one before it was obtained, so testing p.folded alone
  // tells whether all four are there.
  d_string* joined = get_tmp_d_string(sp);
  d_string* mapped = joined ? get_tmp_d_string(sp) : nullptr;
  p.text = mapped ? get_tmp_d_string(sp) : nullptr;
  p.folded = p.text ? get_tmp_d_string(sp) : nullptr;
  int_array* maps[3] = {};
  int_array** arrays[] = {&maps[0], &maps[1], &maps[2], &p.group, &p.terms, &p.tail};
  bool ok = p.folded != nullptr;
  // After the first failure the remaining pointers are set to null, which the release loop at the
  // end relies on.
  for (int_array** a : arrays) {
    *a = ok ? take_int_array_scratch_pool(sp) : nullptr;
    ok = ok && *a;
  }
  if (ok) {
    // One classifier text serves every classifier.
    build_classifier_text_ti(t, rules, joined, mapped, maps[0], maps[1], maps[2]);
    // Done once, ahead of the loop: the rewrite works in place, and doing it for each classifier
    // would shift the map again.
    bound_map(maps[0], joined, t->word_count);
    bound_map(maps[1], mapped, t->word_count);
    const char* text = t->text ? t->text->buf : "";
    // Without a mapped text the plain text is used for the folded tables too.
    const char* folded_text = t->mapped_text && t->mapped_text->len ? t->mapped_text->buf : text;
    // Numbers 0 and 1 are the main and the second classifier, either of which may be null; the
    // listed ones start at 2.
    uint32_t count = 2 + (rules->classifiers ? rules->nb_classifiers : 0);
    for (uint32_t k = 0; k < count; k++) {
      li_classifier* c = k == 0 ? rules->main_classifier : k == 1 ? rules->second_classifier
                                                                  : rules->classifiers[k - 2];
      if (!c) continue;
      p.c = c;
      // Cleared for each classifier, or add_items would add the previous one's matches again.
      clear_li_classifier_matches(p.m);
      match_text_li_classifier(p.m, text, folded_text, joined->buf, maps[2], maps[0], mapped->buf, maps[1],
                               t->word_starts, t->word_ends, nullptr, c, sp);
      add_items(p);
    }
  }
  // Runs whether or not everything was obtained, so a partial set of buffers goes back as well.
  for (int_array** a : arrays)
    if (*a) recycle_int_array_scratch_pool(sp, *a);
  d_string* strings[] = {joined, mapped, p.text, p.folded};
  for (d_string* s : strings)
    if (s) release_tmp_d_string(sp, s);
  return 0;
}

int32_t add_concept_items_li(ti* t, li* rules, li_context*, li_match_state* state) {
  if (!t || !rules || !state) return 0;
  d_string* name = get_tmp_d_string(state->scratch);
  if (!name) return 0;
  // Number 0 is the single extractor and the listed ones follow from 1, hence the k - 1 below.
  uint32_t count = 1 + (rules->extractors ? rules->nb_extractors : 0);
  for (uint32_t k = 0; k < count; k++) {
    concepts* set = k == 0 ? rules->extractor : rules->extractors[k - 1];
    if (!set) continue;
    // Made for the first extractor that needs it and kept in the state, so later extractors and
    // later calls reuse it.
    if (!state->concepts_found) state->concepts_found = new_concepts_result(set);
    if (!state->concepts_found) break;
    concepts_context* context = get_default_context_concepts(set);
    if (!context) context = new_concepts_context();
    if (!context) break;
    uint32_t n = extract_concepts(state->concepts_found, t->text ? t->text->buf : "", set, context,
                                  state->concepts_work);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t first, last;
      if (!get_word_position_concepts_result(&first, &last, i, state->concepts_found)) continue;
      if (!get_type_concepts_result(name, i, set, state->concepts_found)) continue;
      // last is the last word covered, so a result reaching past the text's words is dropped.
      if (last + 1 > t->word_count) continue;
      ti_item* it = new_item_ti(t);
      // Leaves only the inner loop, so the context is still freed below.
      if (!it) break;
      it->origin = TI_ORIGIN_CONCEPT;
      it->label = add_label_ti(t, name->buf);
      it->start = first;
      it->end = last + 1;
      it->first_char = get_char_start_ti(first, t);
      it->sentence = get(t->word_sentences, first);
      // A fixed priority, whereas classifier items ask their classifier for one by label.
      it->priority = 10;
      it->rule = CCS_CONCEPTS_RULE;
      add_item_ti(t, it);
    }
    free_concepts_context(context, 0);
  }
  release_tmp_d_string(state->scratch, name);
  return 0;
}
