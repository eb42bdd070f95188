/*
 * Finds rule matches inside the fields of an XML text and turns them into text items. The text is
 * parsed into a document, each field definition is resolved to elements, and their flattened texts
 * go through the classifiers and concept sets; the hits are finally placed on words of the whole
 * text. parse_xml_text_li comes first, then compute_field_ranges_li, which also stores the
 * default-field texts that match_field_classifiers_li reads; add_field_items_li comes last.
 * Between these steps everything travels in parallel lists of the match state, joined by a shared
 * index. Offsets pass from field byte to XML offset to whole-text offset, so the position maps of
 * the text items must be filled before the classifiers run.
 */
#include "rules/rule_sets/li_match_xml.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_long.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_text.h"
#include "parsekit/xml/nxml_xpath.h"
#include "rules/rule_sets/li_classifier_pass.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_case.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_sets/li_trigset_match.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/text_items/ti.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "containers/alphabet/alph_o.h"

// Where the per-text field work lives in the match state:
//   default-field texts  field_strings_a (selector), field_pair_strings (text),
//                        field_pair_ints (text-to-XML map), field_ints_b (positions);
//                        count field_pair_count
//   field-text cache     field_table: key -> entry k; field_strings_b[k] (text),
//                        field_list_c[k] (map), field_ints_c[k] (positions)
//   classifier runs      field_classifiers (matches), field_ptrs_a (classifier),
//                        field_ptrs_c (map, text offset per field byte), field_ints_a (positions);
//                        count field_classifier_count
//   concept runs         field_results, field_list_b (set), field_ptrs_b (map);
//                        count field_result_count
// Every map a run reads is owned by field_int_lists, so that the per-field
// clearing releases it.

namespace {

constexpr size_t DEFAULT_FIELDS_KEY = 15;  // "default_fields:" before the selectors

const char* kFn = "UNKNOWN_FUNCTION_NAME";

void report(const char* text) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, kFn, new_copy_d_string(text));
}

// Reads with a bounds check: a null array or an index past its size gives QB_ABSENT, so map
// lookups can be chained without testing each one first.
inline uint32_t at(const int_array* a, uint32_t i) { return a && i < a->size ? (uint32_t)a->items[i] : QB_ABSENT; }

// One selector cut into its name or path and its optional attribute test.
struct selector {
  d_string* name;
  d_string* attribute;
  d_string* value;
  bool test;
};

// The selector item\lang="en" gives name item, attribute lang, value en and a set test flag.
// Without a backslash the whole text is the name. If the equals sign or either quote is missing,
// the flag stays false and the selector works by name alone, even where the attribute string was
// already filled.
void cut_selector(selector& s, const char* text) {
  reset_d_string(s.name);
  reset_d_string(s.attribute);
  reset_d_string(s.value);
  s.test = false;
  const char* slash = strchr(text, '\\');
  if (!slash) {
    set_d_string(s.name, text);
    return;
  }
  set_n_d_string(s.name, text, (uint64_t)(slash - text));
  const char* eq = strchr(slash + 1, '=');
  if (!eq) return;
  set_n_d_string(s.attribute, slash + 1, (uint64_t)(eq - slash - 1));
  if (eq[1] != '"') return;
  const char* close = strchr(eq + 2, '"');
  if (!close) return;
  set_n_d_string(s.value, eq + 2, (uint64_t)(close - eq - 2));
  s.test = true;
}

// On false some of the strings may still have been made, so close_selector must follow in either
// case.
bool open_selector(selector& s) {
  s.name = new_d_string(32);
  s.attribute = new_d_string(16);
  s.value = new_d_string(16);
  return s.name && s.attribute && s.value;
}

void close_selector(selector& s) {
  free_d_string(s.name);
  free_d_string(s.attribute);
  free_d_string(s.value);
}

// Both accessors give null unless the test was cut completely, so a half-written test is never
// passed on to the document search.
const char* attr_of(const selector& s) { return s.test ? s.attribute->buf : nullptr; }
const char* value_of(const selector& s) { return s.test ? s.value->buf : nullptr; }

// An empty name counts as not found without searching the document.
bool has_element(nxml_doc* doc, const selector& s) {
  return s.name->len && find_element_nxml_doc(doc, s.name->buf, attr_of(s), value_of(s));
}

// Flattens one named element (or one query result) into text and its text-to-XML map.
uint32_t flatten_named(d_string* text, int_array* map, ti* t, const selector& s, li_context* context, li* rules,
                       int_array* pairs) {
  uint32_t tokens = 0, bytes = 0;
  reset_d_string(text);
  get_text_nxml_doc(text, t->xml_doc, s.name->buf, attr_of(s), value_of(s), &tokens, pairs, &bytes, map,
                    find_tokenizer_li(rules), context ? context->ignored_fields : nullptr, 0, ".");
  return bytes;
}

uint32_t flatten_result(d_string* text, int_array* map, ti* t, attr_node* node, li_context* context, li* rules,
                        int_array* pairs) {
  uint32_t tokens = 0, bytes = 0;
  reset_d_string(text);
  get_result_text_nxml_xpath(text, t->xml_doc, node, &tokens, pairs, &bytes, map, find_tokenizer_li(rules),
                             context ? context->ignored_fields : nullptr, "", ".");
  return bytes;
}

// Each range takes two slots of table 0, the XML offsets of the first and the last byte, both
// inclusive. A three-byte text mapped to 12, 13, 14 stores 12 and 14 and moves bound on by 2. An
// empty text still stores the pair 0, 0, so the number of ranges and the slots used stay in step.
void append_range(ti* t, uint32_t* bound, const int_array* map, uint32_t bytes) {
  uint32_t lo = bytes ? at(map, 0) : 0, hi = bytes ? at(map, bytes - 1) : 0;
  set_int_array(t->field_tables[0], (*bound)++, (int32_t)lo);
  set_int_array(t->field_tables[0], (*bound)++, (int32_t)hi);
}

// Allocates at least one entry, so an empty text still gets a real array and null means failure
// alone. A copy is needed because callers refill the same map for the next element.
int_array* copy_map(const int_array* map, uint32_t n) {
  int_array* copy = new_int_array(n ? n : 1);
  if (!copy) return nullptr;
  for (uint32_t i = 0; i < n; i++) set_int_array(copy, i, (int32_t)at(map, i));
  return copy;
}

// Keeps one default-field text for match_field_classifiers_li. Both copies are made before the
// count rises, so a failed allocation leaves no half-filled entry. The copies then belong to the
// state, whose per-field clearing releases them up to field_pair_count.
void add_default_text(li_match_state* state, const char* key, const d_string* text, const int_array* map,
                      uint32_t bytes) {
  int_array* copy = copy_map(map, bytes);
  d_string* owned = new_copy_d_string(text->buf ? text->buf : "");
  if (!copy || !owned) {
    free_array(copy);
    free_d_string(owned);
    return;
  }
  // The four lists are parallel: index k must be written in each one, or a later reader would pair
  // a text with another text's map or length.
  uint32_t k = state->field_pair_count++;
  set_ptr_array(state->field_pair_ints, k, copy);
  set_ptr_array(state->field_pair_strings, k, owned);
  set_d_strings(state->field_strings_a, k, key);
  set_int_array(state->field_ints_b, k, (int32_t)bytes);
}

// The query over the text items' document, with its parsing context; null when none.
struct query {
  nxml_xpath* q;
  nxml_xpath_context* ctx;
};

// Returns false when something could not be created or the expression did not parse. The caller
// has to use close_query either way, since the query and its context may already exist.
bool run_query(query& x, ti* t, const char* expression) {
  x.q = new_nxml_xpath();
  x.ctx = x.q ? new_context_nxml_xpath() : nullptr;
  if (!x.ctx) return false;
  set_nxml_doc_nxml_xpath(x.q, t->xml_doc);
  clear_nxml_xpath(x.q);
  return parse_str_nxml_xpath(x.q, expression, x.ctx) != 0;
}

void close_query(query& x) {
  if (x.ctx) free_context_nxml_xpath(x.ctx, 0);
  if (x.q) free_nxml_xpath(x.q, 0);
}

// A cached field text: its entry number, flattened on the first use of key.
uint32_t cached_text(li_match_state* state, ti* t, const char* key, const selector* s, attr_node* node,
                     li_context* context, li* rules, int_array* pairs) {
  // The number of entries before the lookup tells a known key from a new one. With two entries the
  // known numbers are 0 and 1; a new key gets 2, which is not below 2, so its text is flattened
  // now. The next lookup of that key sees a count of 3 and returns at once.
  uint32_t known = state->field_table->count;
  uint32_t k = find_or_add_hash_string(key, state->field_table);
  if (k == QB_ABSENT || k < known) return k;
  d_string* text = new_d_string(256);
  int_array* map = new_int_array(256);
  uint32_t bytes = 0;
  // A non-null node is flattened as a query result, otherwise s names the element and must not be
  // null. If either buffer is missing the entry is still filled in, with an empty text and length
  // 0.
  if (text && map)
    bytes = node ? flatten_result(text, map, t, node, context, rules, pairs)
                 : flatten_named(text, map, t, *s, context, rules, pairs);
  // Ownership goes to field_int_lists, while field_list_c below just borrows the pointer.
  // Releasing through both would free the map twice.
  if (map) set_ptr_array(state->field_int_lists, state->field_int_list_count++, map);
  set_ptr_array(state->field_list_c, k, map);
  set_d_strings(state->field_strings_b, k, text && text->buf ? text->buf : "");
  set_int_array(state->field_ints_c, k, (int32_t)bytes);
  free_d_string(text);
  return k;
}

// The field byte -> flattened text offset map of a run, owned by the per-field work.
int_array* run_map(li_match_state* state, const int_array* map, uint32_t n) {
  ti* t = state->items;
  int_array* out = new_int_array(n ? n : 1);
  if (!out) return nullptr;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t x = at(map, i);
    uint32_t v = x == QB_ABSENT ? QB_ABSENT : at(t->position_maps[2], x);
    set_int_array(out, i, (int32_t)(v == QB_ABSENT ? QB_ABSENT : v));
  }
  set_ptr_array(state->field_int_lists, state->field_int_list_count++, out);
  return out;
}

// Round 0 takes the single extractor and round k takes extractors[k - 1]; empty places are
// skipped. The sets are stored by pointer, so the rule set has to outlive the runs until
// add_field_items_li has read them.
void run_concept_sets(li_match_state* state, const char* text, const int_array* map, uint32_t n, li* rules) {
  uint32_t count = 1 + (rules->extractors ? rules->nb_extractors : 0);
  for (uint32_t k = 0; k < count; k++) {
    concepts* set = k == 0 ? rules->extractor : rules->extractors[k - 1];
    if (!set) continue;
    concepts_result* found = new_concepts_result(set);
    if (!found) return;
    // A set without a default context gets a temporary one, freed right after the extraction; a
    // default context belongs to the set and is left alone.
    concepts_context* own = set->default_context ? nullptr : new_concepts_context();
    concepts_context* context = set->default_context ? set->default_context : own;
    extract_concepts(found, text, set, context, state->concepts_work);
    if (own) free_concepts_context(own, 0);
    // Result, set and map share index r, and the count rises even when run_map gives null, which
    // keeps the lists aligned.
    uint32_t r = state->field_result_count++;
    set_ptr_array(state->field_results, r, found);
    set_ptr_array(state->field_list_b, r, set);
    set_ptr_array(state->field_ptrs_b, r, run_map(state, map, n));
  }
}

// A null classifier c stands for the rule set's main and listed classifiers. The concept sets run
// whichever classifier is given, as long as the rule set has an extractor.
void classify_and_extract(li_match_state* state, const char* text, uint32_t n, int_array* map, li_classifier* c,
                          li* rules) {
  classify_field_text_li(state, text, n, map, c, rules);
  if (rules->extractor || (rules->extractors && rules->nb_extractors)) run_concept_sets(state, text, map, n, rules);
}

// The classifier matcher reads its token map over "/" + joined + "/", a '/'
// naming the token after it.
void bound_map(int_array* map, const d_string* joined, uint32_t tokens) {
  uint32_t n = (uint32_t)joined->len;
  uint32_t last = tokens ? tokens - 1 : 0;
  // Walks from the end down, because each entry moves one place up and an ascending walk would
  // overwrite entries not yet read.
  for (uint32_t i = n; i-- > 0;) {
    uint32_t w = at(map, i);
    set_int_array(map, i + 1, (int32_t)(joined->buf[i] == '/' && w < last ? w + 1 : w));
  }
  set_int_array(map, 0, 0);
  set_int_array(map, n + 1, (int32_t)last);
}

// One classifier over a field text tokenized into the given inputs.
void classify_one(li_match_state* state, li_classifier* c, const char* text, const char* folded, d_string* joined,
                  d_string* mapped, int_array** maps, int_array* map, uint32_t n) {
  li_classifier_matches* m = new_li_classifier_matches();
  if (!m) return;
  match_text_li_classifier(m, text, folded, joined->buf ? joined->buf : "", maps[2], maps[0],
                           mapped->buf ? mapped->buf : "", maps[1], maps[3], maps[4], nullptr, c, state->scratch);
  uint32_t r = state->field_classifier_count++;
  set_ptr_array(state->field_classifiers, r, m);
  set_ptr_array(state->field_ptrs_a, r, c);
  set_ptr_array(state->field_ptrs_c, r, run_map(state, map, n));
  set_int_array(state->field_ints_a, r, (int32_t)n);
}

// ---- items of the runs

struct items {
  ti* t;
  li* rules;
  li_match_state* state;
  li_classifier* c;
  int_array* map;
  d_string* info;
  d_string* folded;
  int_array* group;
  int_array* terms;
  int_array* tail;
};

// Goes from the classifier's own concept number to its name and from there to a label of the text
// items, because the two number spaces are unrelated. QB_ABSENT means the number has no name, and
// callers then leave that member out.
uint32_t label_of(items& p, uint32_t local) {
  const char* name = p.c->concept_names ? get_static_d_strings(local, p.c->concept_names) : nullptr;
  return name ? add_label_ti(p.t, name) : QB_ABSENT;
}

// Reads the info list "id:text,id:text..." for the member expected; the text of
// the first item naming it becomes the item's INFO. Used as written.
void set_info(items& p, ti_item* item, const char* info, uint32_t expected, const char* message) {
  // Each path through the body returns, so the first pair alone decides. With "0:x,1:y", an
  // expected 0 stores x, while an expected 1 reports the message and leaves the item's info as it
  // was.
  for (const char* s = info; s && *s;) {
    char* end = nullptr;
    unsigned long id = strtoul(s, &end, 10);
    if (end == s || *end != ':' || id != expected) {
      report(message);
      return;
    }
    const char* text = end + 1;
    const char* comma = strchr(text, ',');
    size_t n = comma ? (size_t)(comma - text) : strlen(text);
    set_n_d_string(p.info, text, n);
    uint32_t k = find_or_add_hash_string(p.info->buf ? p.info->buf : "", p.t->infos);
    if (k != QB_ABSENT) item->info = k;
    return;
  }
}

// Makes an item over the words holding the two field bytes but does not add it to the text items;
// that is left to the caller. The skip flag tells the caller to stop with this match, since the
// other members of the set share the same bytes and would fail alike.
ti_item* field_item(items& p, uint32_t label, uint32_t start_byte, uint32_t end_byte, uint32_t rule, bool* skip) {
  uint32_t first = get_word_pos_from_field_char_pos_ti(start_byte, p.map, p.t);
  uint32_t last = get_word_pos_from_field_char_pos_ti(end_byte, p.map, p.t);
  if (first == QB_ABSENT || last == QB_ABSENT || last < first) {
    *skip = true;
    return nullptr;
  }
  ti_item* it = new_item_ti(p.t);
  if (!it) {
    *skip = true;
    return nullptr;
  }
  it->origin = TI_ORIGIN_CONCEPT;
  it->label = label;
  it->start = first;
  // The end is exclusive: a match on words 3 to 4 gets start 3 and end 5.
  it->end = last + 1;
  it->priority = get_priority_li_classifier(p.c, label);
  it->rule = rule;
  it->sentence = (uint32_t)get_int_array(p.t->word_sentences, first);
  return it;
}

// Fills p.group with group l of the entry and hands it on with the item id. A group without a
// concept or a label is passed over silently. When kinds is null the flag passed on is false.
void add_group_path(items& p, uint32_t entry, uint32_t l, const uint8_t* kinds, uint32_t id) {
  uint32_t local = get_group_li_classifier(p.c, entry, l, p.group);
  if (local == QB_ABSENT) return;
  uint32_t label = label_of(p, local);
  if (label == QB_ABSENT) return;
  add_group_term_paths_li(p.c, p.group, label, kinds && kinds[l] == '1', id, p.rules, p.t, p.state, p.terms, p.tail,
                          p.folded);
}

// Handles the concept matches first, then the entry matches. A member without a label is skipped
// alone, whereas a span that falls on no words ends the whole match.
void add_classifier_run_items(items& p, li_classifier_matches* m) {
  li_classifier* c = p.c;
  for (uint32_t j = 0; j < m->concept_match_count; j++) {
    uint32_t set = m->concept_sets[j];
    const char* info = get_concept_info_li_classifier_matches(nullptr, m, j);
    bool skip = false;
    for (uint32_t k = 0, n = get_concept_set_size_li_classifier(c, set); k < n && !skip; k++) {
      uint32_t local = get_concept_set_member_li_classifier(c, set, k);
      uint32_t label = label_of(p, local);
      if (label == QB_ABSENT) continue;
      ti_item* it = field_item(p, label, m->concept_starts[j], m->concept_ends[j], LI_CLASSIFIER_RULE, &skip);
      if (!it) break;
      set_hash_long(p.state->coref_links, it->id, it->id);
      // Here the info list is checked against the concept's local number; for entry matches
      // further down it is checked against the entry number instead.
      if (info && *info) set_info(p, it, info, local, "[1011] info id does not match with classifier id \n");
      add_item_unique_ti(p.t, it);
    }
  }
  for (uint32_t j = 0; j < m->entry_match_count; j++) {
    uint32_t set = m->entry_sets[j];
    const char* info = get_entry_info_li_classifier_matches(nullptr, m, j);
    bool skip = false;
    for (uint32_t k = 0, n = get_entry_set_size_li_classifier(c, set); k < n && !skip; k++) {
      uint32_t entry = get_entry_set_member_li_classifier(c, set, k);
      uint32_t local = get_entry_concept_li_classifier(c, entry);
      uint32_t label = local == QB_ABSENT ? QB_ABSENT : label_of(p, local);
      if (label == QB_ABSENT) continue;
      bool regex = m->entry_regex[j] == 1;
      ti_item* it = field_item(p, label, m->entry_starts[j], m->entry_ends[j],
                               regex ? LI_REGEX_RULE : LI_CLASSIFIER_RULE, &skip);
      if (!it) break;
      if (info && *info) set_info(p, it, info, entry, "[1013] info id does not match with classifier id \n");
      // A regex entry ends here: it gets neither a coreference link nor group paths.
      if (regex) {
        add_item_unique_ti(p.t, it);
        continue;
      }
      set_hash_long(p.state->coref_links, it->id, it->id);
      // The id returned by the adding call is the one passed to the group paths, so they refer to
      // the item as the text items know it.
      uint32_t id = add_item_unique_ti(p.t, it);
      const uint8_t* kinds = get_group_kinds_li_classifier(c, entry);
      for (uint32_t l = 0, groups = get_group_count_li_classifier(c, entry); l < groups; l++)
        add_group_path(p, entry, l, kinds, id);
    }
  }
}

// Turns the hits of one concept set into items. Hits without a position, a type or a word span are
// dropped one by one, and the rest of the run goes on.
void add_concept_run_items(items& p, concepts_result* found, concepts* set) {
  d_string* name = p.info;
  for (uint32_t i = 0, n = get_nb_results_concepts_result(found); i < n; i++) {
    uint32_t start, end;
    if (!get_position_concepts_result(&start, &end, i, found)) continue;
    if (!get_type_concepts_result(name, i, set, found)) continue;
    uint32_t first = get_word_pos_from_field_char_pos_ti(start, p.map, p.t);
    uint32_t last = get_word_pos_from_field_char_pos_ti(end, p.map, p.t);
    // The last test keeps the exclusive end, last + 1, within the words of the text.
    if (first == QB_ABSENT || last == QB_ABSENT || last < first || last + 1 > p.t->word_count) continue;
    ti_item* it = new_item_ti(p.t);
    if (!it) return;
    it->origin = TI_ORIGIN_CONCEPT;
    it->label = add_label_ti(p.t, name->buf);
    it->start = first;
    it->end = last + 1;
    it->sentence = (uint32_t)get_int_array(p.t->word_sentences, first);
    // Concept hits have no classifier to ask for a priority, so they all get the fixed value 10.
    it->priority = 10;
    it->rule = CCS_CONCEPTS_RULE;
    add_item_ti(p.t, it);
  }
}

}  // namespace

int32_t parse_xml_text_li(const char* text, li_context*, li_match_state* state, li*) {
  if (!text || !state || !state->items) return 0;
  ti* t = state->items;
  // The text items hold one reference; a path query attached to the document takes another.
  if (!t->xml_doc && (t->xml_doc = new_nxml_doc()) != nullptr) t->xml_doc->refcount++;
  // Document and parser are made once and kept in the text items for later texts; the document is
  // reset before each parse so that nothing of the previous text remains.
  if (!t->xml_parser) t->xml_parser = new_nxml_parser();
  if (!t->xml_doc || !t->xml_parser) return 0;
  reset_nxml_doc(t->xml_doc);
  return parse_str_nxml_doc(t->xml_doc, text, t->xml_parser) ? 1 : 0;
}

// Fills three tables: table 1 holds where a field's ranges start in table 0, and table 2 how many
// there are, each range taking two slots. Counts of 2, 1, 0, 0, 2, 1 give the starts 0, 4, 6, 6,
// 6, 10. The default-field texts are stored along the way.
int32_t compute_field_ranges_li(li_match_state* state, li_context* context, li* rules) {
  if (!state || !state->items || !rules) return 1;
  ti* t = state->items;
  for (int i = 0; i < 3; i++) {
    if (!t->field_tables[i]) t->field_tables[i] = new_int_array(100);
    if (!t->field_tables[i]) return 1;
  }
  uint32_t bound = 0;
  d_string* part = new_d_string(64);
  if (!part) return 1;
  for (uint32_t i = 0; i < rules->nb_field_names; i++) {
    // Start and count are written before any skip, so an ignored or undefined field reads as
    // having no ranges instead of keeping values from an earlier text.
    set_int_array(t->field_tables[1], i, (int32_t)bound);
    set_int_array(t->field_tables[2], i, 0);
    if (i == rules->ignore_fields) continue;
    const char* definition = get_field_string_li(i, rules);
    if (!definition) continue;
    if (i == rules->default_fields)
      definition = strlen(definition) > DEFAULT_FIELDS_KEY ? definition + DEFAULT_FIELDS_KEY : "";
    uint32_t total = 0;
    // Splits at commas and runs at least once: "title,body" gives two calls, and an empty
    // definition gives one with an empty selector, which selects nothing. Since each comma
    // separates, a selector cannot contain one.
    for (const char* s = definition;;) {
      const char* comma = strchr(s, ',');
      set_n_d_string(part, s, comma ? (uint64_t)(comma - s) : strlen(s));
      uint32_t count = 0;
      // The bound carries over from call to call, so the ranges of one field lie next to each
      // other in table 0.
      select_field_path_li(&count, &bound, state, i, part->buf ? part->buf : "", rules->default_fields, context,
                           rules);
      total += count;
      if (!comma) break;
      s = comma + 1;
    }
    set_int_array(t->field_tables[2], i, (int32_t)total);
  }
  t->field_count = rules->nb_field_names;
  free_d_string(part);
  return 1;
}

// Tries the selector as an element name first and as a path query only when no such element
// exists. A name adds one range, a query one for each result node. The count is zeroed before the
// checks, so it is usable after an early return too.
int32_t select_field_path_li(uint32_t* count, uint32_t* bound, li_match_state* state, uint32_t field,
                             const char* text, uint32_t default_field, li_context* context, li* rules) {
  if (count) *count = 0;
  if (!count || !bound || !state || !state->items || !text) return 1;
  ti* t = state->items;
  if (!t->field_tables[0]) return 1;
  selector s{};
  d_string* flat = new_d_string(256);
  int_array* map = new_int_array(256);
  int_array* pairs = take_int_array_scratch_pool(state->scratch);
  if (open_selector(s) && flat && map && pairs) {
    cut_selector(s, text);
    if (t->xml_doc && has_element(t->xml_doc, s)) {
      uint32_t bytes = flatten_named(flat, map, t, s, context, rules, pairs);
      append_range(t, bound, map, bytes);
      if (field == default_field) add_default_text(state, text, flat, map, bytes);
      *count = 1;
    } else if (!t->xml_doc) {
      report(" ti->nxml_doc is not set.\n");
    } else if (s.name->len) {
      query x{};
      d_string* name = new_d_string(32);
      // The query gets the name part alone; an attribute test cut from the selector plays no role
      // here.
      if (name && run_query(x, t, s.name->buf)) {
        for (uint32_t j = 0, n = get_count_nxml_xpath(x.q); j < n; j++) {
          attr_node* node = get_result_nxml_xpath(x.q, j);
          if (!node) continue;
          uint32_t bytes = flatten_result(flat, map, t, node, context, rules, pairs);
          append_range(t, bound, map, bytes);
          ++*count;
          if (field != default_field) continue;
          reset_d_string(name);
          get_name_nxml_node(name, node);
          // The text is filed under the name of the node found, or under the path when the node
          // has none.
          add_default_text(state, name->len ? name->buf : text, flat, map, bytes);
        }
      }
      free_d_string(name);
      close_query(x);
    }
  }
  if (pairs) recycle_int_array_scratch_pool(state->scratch, pairs);
  close_selector(s);
  free_d_string(flat);
  // Both buffers can go, because add_default_text took copies of what it keeps.
  free_array(map);
  return 1;
}

// Inverts a text-to-XML map. The caller fills xml_to_text with the absent value first, as offsets
// without a text byte are not written. For 5 6 7 7 9 the result is 5 to 0, 6 to 1 and 7 to 2,
// while 8 and 9 stay untouched.
int32_t build_xml_offset_map_li(int_array* xml_to_text, uint32_t n, int_array* text_to_xml) {
  if (!xml_to_text || !text_to_xml || !n) return 1;
  uint32_t a = at(text_to_xml, 0);
  bool open = false;
  for (uint32_t i = 1; i < n; i++) {
    uint32_t b = at(text_to_xml, i);
    // An offset is written once its successor is seen to follow directly, so the last offset
    // before a gap is not written by this branch.
    if (a != QB_ABSENT && b == a + 1) {
      set_int_array(xml_to_text, a, (int32_t)(i - 1));
      open = true;
    } else if (b == a && open) {
      // A repeated offset ends a run and is written with the position where it first stood.
      // Clearing the flag keeps further repeats from replacing that: in 5 6 7 7 7, offset 7 keeps
      // 2.
      set_int_array(xml_to_text, a, (int32_t)(i - 1));
      open = false;
    }
    // Moves forward only, so absent or smaller offsets in between do not break the comparison.
    // Once a holds a real offset it cannot become absent again, so no absent value is used as an
    // index.
    if (b != QB_ABSENT && (a == QB_ABSENT || b > a)) a = b;
  }
  return 1;
}

// First runs the stored default-field texts through the main and listed classifiers, then each
// field classifier over the texts of its own field. compute_field_ranges_li must have run for the
// current text, or the default part has nothing current to read.
int32_t match_field_classifiers_li(li_match_state* state, li_context* context, li* rules) {
  if (!state || !state->items || !rules) return 1;
  ti* t = state->items;
  if (rules->default_fields != QB_ABSENT) {
    for (uint32_t k = 0; k < state->field_pair_count; k++) {
      d_string* text = (d_string*)get_ptr_array(state->field_pair_strings, k);
      int_array* map = (int_array*)get_ptr_array(state->field_pair_ints, k);
      uint32_t n = (uint32_t)get_int_array(state->field_ints_b, k);
      classify_and_extract(state, text && text->buf ? text->buf : "", n, map, nullptr, rules);
    }
  }
  selector s{};
  d_string* key = new_d_string(64);
  int_array* pairs = take_int_array_scratch_pool(state->scratch);
  if (open_selector(s) && key && pairs && t->xml_doc) {
    for (uint32_t f = 0; rules->field_classifiers && f < rules->nb_field_classifiers; f++) {
      uint32_t field = rules->field_ids ? rules->field_ids[f] : QB_ABSENT;
      const char* definition = get_field_string_li(field, rules);
      if (!definition) {
        d_string* message = new_d_string(64);
        if (message) {
          char buf[64];
          snprintf(buf, sizeof buf, "invalid field id:%d \n", (int32_t)field);
          set_d_string(message, buf);
          report_located_error(ERR_ERROR, __FILE__, __LINE__, kFn, message);
        }
        // A bad field id is reported and costs only this classifier; the next ones still run.
        continue;
      }
      li_classifier* c = rules->field_classifiers[f];
      cut_selector(s, definition);
      if (has_element(t->xml_doc, s)) {
        // The definition itself is the cache key, so two classifiers on the same field share one
        // flattened text.
        uint32_t k = cached_text(state, t, definition, &s, nullptr, context, rules, pairs);
        if (k == QB_ABSENT) continue;
        classify_and_extract(state, get_d_strings(nullptr, state->field_strings_b, k),
                             (uint32_t)get_int_array(state->field_ints_c, k),
                             (int_array*)get_ptr_array(state->field_list_c, k), c, rules);
        continue;
      }
      if (!s.name->len) continue;
      query x{};
      if (run_query(x, t, s.name->buf)) {
        for (uint32_t j = 0, n = get_count_nxml_xpath(x.q); j < n; j++) {
          attr_node* node = get_result_nxml_xpath(x.q, j);
          if (!node) continue;
          char number[16];
          snprintf(number, sizeof number, "%d", (int32_t)j);
          // Each query result needs its own key: for //item the first two are //item_x23z_0 and
          // //item_x23z_1. With the bare definition, the second node would get the first node's
          // text.
          set_d_string(key, definition);
          append_d_string(key, "_x23z_");
          append_d_string(key, number);
          uint32_t k = cached_text(state, t, key->buf, nullptr, node, context, rules, pairs);
          if (k == QB_ABSENT) continue;
          classify_and_extract(state, get_d_strings(nullptr, state->field_strings_b, k),
                               (uint32_t)get_int_array(state->field_ints_c, k),
                               (int_array*)get_ptr_array(state->field_list_c, k), c, rules);
        }
      }
      close_query(x);
    }
  }
  if (pairs) recycle_int_array_scratch_pool(state->scratch, pairs);
  close_selector(s);
  free_d_string(key);
  return 1;
}

// Tokenizes one field text once, builds the inputs the classifier matcher needs, and runs either
// the given classifier or the rule set's main and listed ones. It returns early when there is no
// classifier to run, which saves the tokenizing. Without a tokenizer the classifiers still run,
// over an empty token list.
int32_t classify_field_text_li(li_match_state* state, const char* text, uint32_t positions, int_array* map,
                               li_classifier* classifier, li* rules) {
  if (!state || !text || !rules) return 1;
  if (!classifier && !rules->main_classifier && !(rules->classifiers && rules->nb_classifiers)) return 1;
  scratch_pool* sp = state->scratch;
  d_string* joined = new_d_string(256);
  d_string* mapped = new_d_string(256);
  d_string* folded = new_d_string(256);
  d_string* word = new_d_string(32);
  int_array* maps[5] = {};  // joined, mapped, text byte -> token, token starts, token ends
  bool ok = joined && mapped && folded && word;
  // After the first failure nothing more is taken from the pool; the remaining entries stay null,
  // and the recycling loop below skips them.
  for (int_array*& m : maps) ok = ok && (m = take_int_array_scratch_pool(sp)) != nullptr;
  tokenizer_o* tok = find_tokenizer_li(rules);
  tkzo_state* ts = ok && tok ? new_state_tokenizer_o(tok) : nullptr;
  if (ok) {
    uint32_t tokens = 0, previous_end = 0;
    for (tkzo_state* x = ts ? first_token_tokenizer_o(tok, ts, text) : nullptr; x;
         x = next_token_tokenizer_o(tok, ts, text)) {
      uint32_t k = tokens++;
      const char* token = x->text && x->text->buf ? x->text->buf : "";
      lower_case_text_li(word, token, rules);
      // Tokens are joined by slashes, with none before the first. A separator is mapped to the
      // token before it for now, and bound_map later moves it to the token after.
      if (k) {
        append_char_d_string(joined, '/');
        set_int_array(maps[0], (uint32_t)joined->len - 1, (int32_t)(k - 1));
        append_char_d_string(mapped, '/');
        set_int_array(maps[1], (uint32_t)mapped->len - 1, (int32_t)(k - 1));
      }
      // Pass 0 writes the token as it stands, pass 1 the output of lower_case_text_li. Each string
      // has its own map because the two can differ in length.
      for (int pass = 0; pass < 2; pass++) {
        d_string* out = pass ? mapped : joined;
        int_array* m = maps[pass];
        for (const char* p = pass ? (word->buf ? word->buf : "") : token; *p; p++) {
          if (*p == '/') {
            // A slash inside a token would look like a separator, so it becomes a space and an s:
            // the token a/b is written as "a sb". Both new bytes map to the same token.
            append_d_string(out, " s");
            set_int_array(m, (uint32_t)out->len - 2, (int32_t)k);
          } else {
            append_char_d_string(out, *p);
          }
          set_int_array(m, (uint32_t)out->len - 1, (int32_t)k);
        }
      }
      // Bytes between tokens count to the token before them, and bytes ahead of the first token to
      // token 0. For "big dog", with tokens at 0 to 2 and 4 to 6, the seven entries are 0 0 0 0 1
      // 1 1.
      for (uint32_t b = previous_end; b < x->start; b++) set_int_array(maps[2], b, (int32_t)(k ? k - 1 : 0));
      for (uint32_t b = x->start; b <= x->end; b++) set_int_array(maps[2], b, (int32_t)k);
      previous_end = x->end + 1;
      set_int_array(maps[3], k, (int32_t)x->start);
      set_int_array(maps[4], k, (int32_t)x->end);
    }
    // Must wait until the last token is in, since the closing slash takes the number of the last
    // token.
    bound_map(maps[0], joined, tokens);
    bound_map(maps[1], mapped, tokens);
    lower_case_text_li(folded, text, rules);
    const char* f = folded->buf ? folded->buf : text;
    if (classifier) {
      classify_one(state, classifier, text, f, joined, mapped, maps, map, positions);
    } else {
      if (rules->main_classifier) classify_one(state, rules->main_classifier, text, f, joined, mapped, maps, map, positions);
      for (uint32_t k = 0; rules->classifiers && k < rules->nb_classifiers; k++)
        if (rules->classifiers[k]) classify_one(state, rules->classifiers[k], text, f, joined, mapped, maps, map, positions);
    }
  }
  if (ts) free_state_tokenizer_o(tok, ts, ts->owner);
  for (int_array* m : maps)
    if (m) recycle_int_array_scratch_pool(sp, m);
  free_d_string(joined);
  free_d_string(mapped);
  free_d_string(folded);
  free_d_string(word);
  return 1;
}

// Last step of the field work: reads the recorded runs and adds their items, the classifier runs
// before the concept runs. It needs the words and sentences of the text items in place, since the
// hits are placed on words. The runs are left in the state, so calling it twice without clearing
// would go through them again.
int32_t add_field_items_li(ti* t, li* rules, li_context*, li_match_state* state) {
  if (!t || !t->xml || !rules || !state) return 1;
  items p{};
  p.t = t, p.rules = rules, p.state = state;
  p.info = new_d_string(64);
  p.folded = new_d_string(64);
  p.group = take_int_array_scratch_pool(state->scratch);
  p.terms = take_int_array_scratch_pool(state->scratch);
  p.tail = take_int_array_scratch_pool(state->scratch);
  if (p.info && p.folded && p.group && p.terms && p.tail) {
    for (uint32_t r = 0; r < state->field_classifier_count; r++) {
      p.c = (li_classifier*)get_ptr_array(state->field_ptrs_a, r);
      p.map = (int_array*)get_ptr_array(state->field_ptrs_c, r);
      li_classifier_matches* m = (li_classifier_matches*)get_ptr_array(state->field_classifiers, r);
      // A run whose map or matches could not be made is skipped here, and its index still keeps
      // the other runs aligned.
      if (p.c && p.map && m) add_classifier_run_items(p, m);
    }
    for (uint32_t r = 0; r < state->field_result_count; r++) {
      p.map = (int_array*)get_ptr_array(state->field_ptrs_b, r);
      concepts_result* found = (concepts_result*)get_ptr_array(state->field_results, r);
      concepts* set = (concepts*)get_ptr_array(state->field_list_b, r);
      if (p.map && found && set) add_concept_run_items(p, found, set);
    }
  }
  int_array* arrays[] = {p.group, p.terms, p.tail};
  // The arrays go back to the pool they came from, also when one of the others could not be had.
  for (int_array* a : arrays)
    if (a) recycle_int_array_scratch_pool(state->scratch, a);
  free_d_string(p.info);
  free_d_string(p.folded);
  return 1;
}
