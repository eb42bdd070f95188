// A compiled rule set and the memory image a writer of such images would lay
// out for it: shared by the image tests and the image fuzz seeds. Nothing in
// the engine writes rule-set images; this lays one out by hand, each part at
// the next multiple of 8, pointers aimed at the parts as they sit in the
// buffer written to.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "hash_string_layout.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "extract/concepts/concepts_test_util.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "categorize/rule_match/mcatrules.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace rules_image {

// ABSENT fills a table slot that has no value, and END closes each list inside a flat array. A
// list's start comes from a separate starts array, so an empty list still takes one word, its END.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t END = 100000001;

// Puts the values in a block from alloc_mem. The extra byte keeps the request above zero for an
// empty list. The bytes are copied raw, so T must be a plain type.
template <class T>
T* heap_copy(std::initializer_list<T> v) {
  T* a = (T*)alloc_mem(v.size() * sizeof(T) + 1);
  memcpy(a, v.begin(), v.size() * sizeof(T));
  return a;
}

inline tokenizer_o* word_tokenizer() { return new_charset_from_str_tokenizer_o("[A-Za-z0-9]"); }

// The name is stored with number 0, and map[0] holds entry, so a lookup goes from name to number
// to entry. map_size has to match the allocation, because lay_link copies that many words. No
// extractor is set here; give_concept_set adds one to concept links.
inline mcat_link_matcher* link_of(const char* name, uint32_t entry) {
  mcat_link_matcher* l = new_mcat_link_matcher();
  l->map_size = 1;
  l->map = (uint32_t*)alloc_mem(4);
  set_hash_string(l->names, name, 0);
  l->map[0] = entry;
  l->tokenizer = word_tokenizer();
  l->tokenizer->ref_count++;
  l->count = 1;
  return l;
}

// Two rules over three terms: rule 0 (AND t0 t1), rule 1 (t2) using rule 0 as a
// macro; fields a and b, marker tags; field a's term matcher finds the class-list
// terms of terms_file ("term,info" lines); both links (no engines); the "_U:"
// numbers 2 -> 44 and 1 -> 45; a word-mode sentence splitter; a replacement
// class-list matcher.
inline mcatrules* sample_set(const char* terms_file) {
  mcatrules* r = new_mcatrules();
  r->fields = new_mcat_fields();
  r->fields->refcount = 1;
  add_name_mcat_fields(r->fields, "a");
  add_name_mcat_fields(r->fields, "b");
  set_marker_tags_mcat_fields(r->fields, "p,,div");
  // Each field has one slot in both tables. Field 0 names set 0 in the first table and field 1
  // names set 1 in the second; the other two slots are ABSENT.
  r->field_exists_sets = heap_copy<uint32_t>({0, ABSENT});
  r->field_absent_sets = heap_copy<uint32_t>({ABSENT, 1});
  r->set_start_count = 2;
  // Set 0 starts at item 0 and reads {0}; set 1 starts at item 2 and reads {1, 2}. The item count
  // of 5 includes both END words.
  r->set_starts = heap_copy<uint32_t>({0, 2});
  r->set_item_count = 5;
  r->set_items = heap_copy<uint32_t>({0, END, 1, 2, END});
  r->term_count = 3;
  r->term_active = heap_copy<uint32_t>({1, 1, 1});
  // Terms 0 and 1 belong to rule 0 at places 0 and 1, and term 2 to rule 1 at place 0. This table
  // and term_in_rule must agree entry by entry.
  r->term_rules = heap_copy<uint32_t>({0, 0, 1});
  r->term_in_rule = heap_copy<uint32_t>({0, 1, 0});
  r->rule_count = 2;
  // Rule 0 fills words 0 to 3 with its END at 4, so rule 1 starts at 5. program_lengths leaves the
  // END out (4 and 1), while program_length counts both of them, which makes 7.
  r->program_starts = heap_copy<uint32_t>({0, 5});
  r->program_length = 7;
  r->program_words = heap_copy<uint32_t>({1, 2, 1000, 1001, END, 1002, END});
  r->program_lengths = heap_copy<uint32_t>({4, 1});
  r->position_flags = heap_copy<uint8_t>({0, 1});
  r->only_or_flags = heap_copy<uint8_t>({0, 1});
  r->level_count = 2;
  r->macro_levels = heap_copy<uint32_t>({0, 1});
  r->macro_sets = heap_copy<uint32_t>({1, ABSENT});
  // Rule 0's list is just the END at 0. Rule 1's list starts at 1 and names rule 0, which fits its
  // higher macro level.
  r->dependency_starts = heap_copy<uint32_t>({0, 1});
  r->dependency_length = 3;
  r->dependency_lists = heap_copy<uint32_t>({END, 0, END});
  r->term_metadata = heap_copy<uint32_t>({7, ABSENT, ABSENT});
  r->term_marks = heap_copy<uint8_t>({1, 1, 0});
  r->term_has_text = heap_copy<uint8_t>({1, 0, 0});
  r->term_text_offsets = heap_copy<uint32_t>({0, ABSENT, ABSENT});
  // The length counts the closing zero byte, since lay_out_rules copies exactly this many
  // characters.
  r->metadata_text_length = 5;
  r->metadata_texts = heap_copy<char>({'m', 'e', 't', 'a', 0});
  r->rule_trailers = heap_copy<uint32_t>({ABSENT, 3});
  // One slot for each of the two fields. Field b's stays null from the zeroed allocation, and
  // lay_matcher passes a null through.
  r->matchers = (mcat_matcher**)alloc_zeroed_mem(2 * sizeof(mcat_matcher*));
  // Zeroed, so the second class matcher, the link matchers and the numeric matcher are null unless
  // set later.
  mcat_matcher* m = (mcat_matcher*)alloc_zeroed_mem(sizeof(mcat_matcher));
  m->count = 1;
  m->tokenizer = word_tokenizer();
  m->tokenizer->ref_count++;
  set_verbose_huf_hash_string(0);
  classifier* c = scan_info_in_filename_for_string(terms_file, '/', ',', 1);
  m->clmatcher_1 = new_clmatcher(word_tokenizer(), c, nullptr);
  m->clmatcher_1->refcount = 1;
  r->matchers[0] = m;
  r->threshold = 0.25f;
  r->uses_sentences = 1;
  r->sentence_splitter = new_word_sentence_tkzo(new_charset_from_str_tokenizer_o("[a-z.]"));
  r->sentence_splitter->ref_count = 1;
  r->concepts_link = link_of("PERSON", 1);
  r->ruxo_link = link_of("Company", 2);
  r->link_set_start_count = 2;
  // Link set 0 starts at item 0 and holds {0}; set 1 starts at item 2 and is empty.
  r->link_set_starts = heap_copy<uint32_t>({0, 2});
  r->link_set_item_count = 3;
  r->link_set_items = heap_copy<uint32_t>({0, END, END});
  r->u_numbers = new_hash_long(11);
  r->u_numbers->refcount = 1;
  set_hash_long(r->u_numbers, 2, 44);
  set_hash_long(r->u_numbers, 1, 45);
  r->u_number_count = 2;
  // Built from its own reading of the terms file, so it shares no classifier with field a's
  // matcher.
  r->replacement = new_clmatcher(word_tokenizer(), scan_info_in_filename_for_string(terms_file, '/', ',', 1), nullptr);
  r->replacement->refcount = 1;
  return r;
}

// Gives r's concept link and a concept link of its first term matcher the
// concept set s (laid out once in an image, however often named); each link
// holds one reference. s must have image forms for its parts
// (concepts_test::strip_for_image).
inline void give_concept_set(mcatrules* r, concepts* s) {
  r->concepts_link->extractor = s;
  mcat_link_matcher* l = link_of("PERSON", 1);
  l->extractor = s;
  r->matchers[0]->concepts_matcher = l;
  // The count is assigned, not raised: it stands for exactly the two links above, so s must have
  // no other holder.
  s->ref_count = 2;
}

// sample_set with give_concept_set of a stripped concepts_test::sample_set.
inline mcatrules* sample_set_with_concepts(const char* terms_file) {
  mcatrules* r = sample_set(terms_file);
  concepts* s = concepts_test::sample_set();
  concepts_test::strip_for_image(s);
  give_concept_set(r, s);
  return r;
}

// Where the image is laid out: parts taken one after another, 8-aligned.
struct room {
  // Must itself be 8-aligned, because take rounds only the offset.
  uint8_t* buf;
  size_t size;
  size_t at = 0;
  std::vector<std::pair<const void*, void*>> laid = {};  // objects laid once, however often named
  // Hands out n zeroed bytes and moves on to the next multiple of 8: from offset 16, 5 bytes move
  // at to 24. The padding counts against size, and running out of room aborts before anything is
  // written.
  void* take(size_t n) {
    uint8_t* p = buf + at;
    at = (at + n + 7) & ~(size_t)7;
    if (at > size) abort();
    memset(p, 0, n);
    return p;
  }
  // A null source stays null and takes no room, while a non-null source with a count of 0 still
  // gets a place of its own. The copy is shallow: pointers inside a copied struct still aim at the
  // heap until the caller replaces them.
  template <class T>
  T* copy(const T* src, uint64_t count) {
    if (!src) return nullptr;
    const size_t bytes = count * sizeof(T);
    T* p = (T*)take(bytes ? bytes : 1);
    memcpy((void*)p, src, count * sizeof(T));
    return p;
  }
};

inline tokenizer_o* lay_tokenizer(room& w, tokenizer_o* t) {
  if (!t) return nullptr;
  void* at = w.take(t->image_size(t));
  t->write_image(t, at);
  return (tokenizer_o*)at;
}

// Works at w.at directly instead of through take: lay_out gets the remaining room, and at advances
// by the size it reports without rounding. That size therefore has to keep the next part
// 8-aligned.
inline hash_string* lay_names(room& w, hash_string* t) {
  if (!t) return nullptr;
  hash_string* at = (hash_string*)(w.buf + w.at);
  w.at += lay_out(t, w.buf + w.at, w.size - w.at).size();
  return at;
}

inline int_array* lay_ints(room& w, int_array* a) {
  if (!a) return nullptr;
  int_array* at = (int_array*)w.take(get_serialized_size_int_array(a));
  serialize_int_array(at, a);
  return at;
}

inline d_string* lay_string(room& w, d_string* s) {
  if (!s) return nullptr;
  d_string* at = (d_string*)w.take(size_serialized_d_string(s));
  serialize_d_string(at, s);
  return at;
}

// A bucket's chain alternates key and value nodes, so 2 -> 44 is a node for 2 followed by a node
// for 44, and the walk steps two nodes at a time. Nodes are copied one by one and relinked in the
// same order.
inline hash_long* lay_u_numbers(room& w, hash_long* t) {
  if (!t) return nullptr;
  hash_long* r = w.copy(t, 1);
  hash_long_node** heads = (hash_long_node**)w.take(8 * (size_t)t->bucket_count);
  for (uint32_t b = 0; b < t->bucket_count; b++) {
    // The place the next key is hung on: first the bucket head, then the last value's next.
    // Untouched heads stay null from take's zeroing.
    hash_long_node** link = &heads[b];
    for (hash_long_node* k = t->buckets[b]; k; k = k->next->next) {
      hash_long_node* key = w.copy(k, 1);
      hash_long_node* value = w.copy(k->next, 1);
      key->next = value;
      // Clears the copied heap pointer, which ends the chain unless another key is linked on.
      value->next = nullptr;
      *link = key;
      link = &value->next;
    }
  }
  r->buckets = heads;
  r->used = w.copy(t->used, t->used_capacity);
  // Moves the end pointer into the copy by keeping its distance from the start of used.
  r->used_end = r->used + (t->used_end - t->used);
  r->region = nullptr;
  return r;
}

// Copies the struct, then replaces its pointers one at a time; a pointer member added to
// mcat_fields needs a line here too. Unlike most of the other helpers it needs a non-null t.
inline mcat_fields* lay_fields(room& w, mcat_fields* t) {
  mcat_fields* r = w.copy(t, 1);
  r->name_offsets = lay_ints(w, t->name_offsets);
  r->name_bytes = lay_string(w, t->name_bytes);
  r->names = lay_names(w, t->names);
  r->existence_only = lay_ints(w, t->existence_only);
  r->match_options = lay_ints(w, t->match_options);
  if (t->group_names) {
    d_strings* g = w.copy(t->group_names, 1);
    g->offsets = lay_ints(w, t->group_names->offsets);
    g->chars = lay_string(w, t->group_names->chars);
    g->scratch = lay_string(w, t->group_names->scratch);
    r->group_names = g;
  }
  if (t->marker_tags) {
    r->marker_tags = (static_d_strings*)w.take(get_serialized_size_static_d_strings(t->marker_tags));
    serialize_static_d_strings(r->marker_tags, t->marker_tags);
  }
  return r;
}

inline clmatcher* lay_clmatcher(room& w, clmatcher* m) {
  if (!m) return nullptr;
  clmatcher* at = (clmatcher*)w.take(get_serialized_size_clmatcher(m));
  serialize_clmatcher(at, m);
  return at;
}

inline fpat* lay_fpat(room& w, fpat* d) {
  if (!d) return nullptr;
  fpat* at = (fpat*)w.take(get_serialized_size_fpat(d));
  serialize_fpat(at, d);
  return at;
}

inline sentence_tkzo* lay_splitter(room& w, sentence_tkzo* s) {
  if (!s) return nullptr;
  sentence_tkzo* r = w.copy(s, 1);
  r->word_tokenizer = lay_tokenizer(w, s->word_tokenizer);
  r->patterns = lay_fpat(w, s->patterns);
  return r;
}

// A concept set in its own image form (concepts_image_layout.h), laid once.
inline concepts* lay_concepts(room& w, concepts* s) {
  if (!s) return nullptr;
  for (auto& [from, to] : w.laid)
    if (from == s) return (concepts*)to;
  uint8_t* at = (uint8_t*)w.take(concepts_test::room_for_set(s));
  // take reserved room_for_set bytes; at now drops back to what was really used. With the set at
  // offset 64 and 90 bytes written, at becomes 64 + 96 = 160.
  w.at = (size_t)(at - w.buf) + ((concepts_test::lay_out_set(s, (char*)at) + 7) & ~(uint64_t)7);
  // Recorded so that a second link naming s gets this same address.
  w.laid.emplace_back(s, at);
  return (concepts*)at;
}

// With concept_link false the extractor is left as copied, so such a link should have none.
inline mcat_link_matcher* lay_link(room& w, mcat_link_matcher* l, bool concept_link) {
  if (!l) return nullptr;
  mcat_link_matcher* r = w.copy(l, 1);
  if (concept_link) r->extractor = lay_concepts(w, l->extractor);
  r->tokenizer = lay_tokenizer(w, l->tokenizer);
  r->names = lay_names(w, l->names);
  r->map = w.copy(l->map, l->map_size);
  return r;
}

inline mcat_matcher* lay_matcher(room& w, mcat_matcher* m) {
  if (!m) return nullptr;
  mcat_matcher* r = w.copy(m, 1);
  r->tokenizer = lay_tokenizer(w, m->tokenizer);
  r->clmatcher_1 = lay_clmatcher(w, m->clmatcher_1);
  r->clmatcher_2 = lay_clmatcher(w, m->clmatcher_2);
  r->concepts_matcher = lay_link(w, m->concepts_matcher, true);
  r->ruxo_matcher = lay_link(w, m->ruxo_matcher, false);
  if (m->numeric_matcher) {
    mcat_numeric_matcher* n = w.copy(m->numeric_matcher, 1);
    // n is already the image copy, but its three pointers still name the source arrays, so each is
    // read as the source and then overwritten.
    n->kinds = w.copy(n->kinds, n->nb_conditions);
    n->thresholds = w.copy(n->thresholds, n->nb_conditions);
    n->action_sets = w.copy(n->action_sets, n->nb_conditions);
    r->numeric_matcher = n;
  }
  return r;
}

// Lays s out at the start of buf (size bytes, 8-aligned); returns the image's bytes.
// The set's term matchers must have no pattern dictionary, and the set no weighted categorizer;
// a concept link's set is laid out as concepts_image_layout.h lays one, once however often named.
inline size_t lay_out_rules(mcatrules* s, uint8_t* buf, size_t size) {
  // The pointers written are absolute addresses inside buf, so the bytes are usable only there
  // unless the pointers are moved along with them.
  room w{buf, size};
  // Has to be the first part taken, which puts the set itself at offset 0.
  mcatrules* r = w.copy(s, 1);
  r->fields = lay_fields(w, s->fields);
  // The per-field tables and the matcher array are sized by the field slots, the others by terms,
  // rules or their own stored counts.
  uint32_t slots = get_slot_count_mcat_fields(s->fields);
  uint32_t e = s->term_count, n = s->rule_count;
  r->field_exists_sets = w.copy(s->field_exists_sets, slots);
  r->field_absent_sets = w.copy(s->field_absent_sets, slots);
  r->set_starts = w.copy(s->set_starts, s->set_start_count);
  r->set_items = w.copy(s->set_items, s->set_item_count);
  r->term_active = w.copy(s->term_active, e);
  r->term_rules = w.copy(s->term_rules, e);
  r->term_in_rule = w.copy(s->term_in_rule, e);
  r->term_concept_flags = w.copy(s->term_concept_flags, e);
  r->program_starts = w.copy(s->program_starts, n);
  r->program_words = w.copy(s->program_words, s->program_length);
  r->program_lengths = w.copy(s->program_lengths, n);
  r->position_flags = w.copy(s->position_flags, n);
  r->only_or_flags = w.copy(s->only_or_flags, n);
  r->node_weights = w.copy(s->node_weights, s->weight_count);
  r->weight_types = w.copy(s->weight_types, s->weight_count);
  r->weight_starts = w.copy(s->weight_starts, n);
  r->macro_levels = w.copy(s->macro_levels, n);
  r->macro_sets = w.copy(s->macro_sets, n);
  r->dependency_starts = w.copy(s->dependency_starts, n);
  r->dependency_lists = w.copy(s->dependency_lists, s->dependency_length);
  r->term_metadata = w.copy(s->term_metadata, e);
  r->term_marks = w.copy(s->term_marks, e);
  r->term_has_text = w.copy(s->term_has_text, e);
  r->term_text_offsets = w.copy(s->term_text_offsets, e);
  r->metadata_texts = w.copy(s->metadata_texts, s->metadata_text_length);
  r->rule_trailers = w.copy(s->rule_trailers, n);
  r->link_set_starts = w.copy(s->link_set_starts, s->link_set_start_count);
  r->link_set_items = w.copy(s->link_set_items, s->link_set_item_count);
  // At least one slot is taken, so the array pointer is non-null even without fields.
  mcat_matcher** matchers = (mcat_matcher**)w.take(8 * (size_t)(slots ? slots : 1));
  for (uint32_t i = 0; i < slots; i++) matchers[i] = lay_matcher(w, s->matchers[i]);
  r->matchers = matchers;
  r->concepts_link = lay_link(w, s->concepts_link, true);
  r->ruxo_link = lay_link(w, s->ruxo_link, false);
  r->u_numbers = lay_u_numbers(w, s->u_numbers);
  r->sentence_splitter = lay_splitter(w, s->sentence_splitter);
  r->paragraph_splitter = lay_splitter(w, s->paragraph_splitter);
  r->replacement = lay_clmatcher(w, s->replacement);
  return w.at;
}

}  // namespace rules_image
