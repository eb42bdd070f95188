// Import of stored rule collections into a builder: the first restores the
// builder's tables as they were, every further one is merged with its concept
// ids, field ids and names translated into the builder's.
#include <string.h>

#include <initializer_list>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/eli.h"
#include "rules/rule_build/li_assemble.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_levels.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/static_tables/static_d_strings.h"

namespace {

// Closes the item list of each rule. Fullpath lists close with QB_ABSENT instead, so the two scans
// in collection_fits look for different values.
constexpr uint32_t END_MARK = 100000001;

// A missing array counts as size 0, so a bounds test that needs at least one entry also rejects
// null.
uint32_t size_of(const int_array* a) { return a ? a->size : 0; }
// Reads without a bounds check; callers rely on collection_fits having compared the sizes. A
// stored negative number turns into a very large one and so fails the "less than n" tests too.
uint32_t word(const int_array* a, uint32_t i) { return (uint32_t)a->items[i]; }

// A NUL-terminated string of n strings starts at offset within size bytes.
bool strings_end(const char* bytes, uint32_t size, uint32_t offset, uint32_t n) {
  // Each NUL found moves offset to the byte behind it. With the 4 bytes "a\0b\0" and n = 2 the
  // offset goes 0, 2, 4 and the result is true; n = 3 fails because offset 4 is no longer inside.
  // n = 0 is true even without bytes.
  for (uint32_t k = 0; k < n; k++) {
    if (!bytes || offset >= size) return false;
    const void* nul = memchr(bytes + offset, 0, size - offset);
    if (!nul) return false;
    offset = (uint32_t)((const char*)nul - bytes) + 1;
  }
  return true;
}

// Whether every table the import indexes holds together: the reader checks
// each part on its own, not how the parts refer to one another.
bool collection_fits(const eli* c) {
  // Required even for a collection without rules, since restore adopts the alphabet and merge
  // reads names from it.
  if (!c->alphabet) return false;
  uint32_t nc = c->nb_concepts;
  // concept_ids gives each concept's symbol, concept_index its name; restore needs both.
  if (nc && (size_of(c->concept_ids) < nc || !c->concept_index)) return false;
  if (uint32_t n = c->nb_rules) {
    uint32_t items = c->nb_rule_items;
    if (size_of(c->rule_starts) < n || size_of(c->rule_index) < n || size_of(c->rule_concepts) < n ||
        size_of(c->rule_levels) < n || !c->rule_kinds || c->rule_kinds->len < n || size_of(c->rule_items) < items)
      return false;
    // Every rule must reach its end mark within the counted items, because translate_rule walks to
    // the mark with no other limit. A start at or behind the last counted item's end fails as
    // well.
    for (uint32_t i = 0; i < n; i++) {
      uint32_t at = word(c->rule_starts, i);
      while (at < items && word(c->rule_items, at) != END_MARK) at++;
      // The concept number must be below nc since merge uses it as an index into concept_map.
      if (at >= items || word(c->rule_index, i) >= n || word(c->rule_concepts, i) >= nc) return false;
    }
  }
  // Dependencies are concept indexes stored in pairs. An odd count passes here; both imports step
  // by two and leave a lone last entry out.
  if (c->nb_dependencies) {
    if (size_of(c->dependencies) < c->nb_dependencies) return false;
    for (uint32_t i = 0; i < c->nb_dependencies; i++)
      if (word(c->dependencies, i) >= nc) return false;
  }
  if (c->nb_exports && (size_of(c->export_concepts) < c->nb_exports || size_of(c->export_types) < c->nb_exports))
    return false;
  if (c->nb_classifier_concepts && size_of(c->classifier_concepts) < c->nb_classifier_concepts) return false;
  // Only the sizes are compared here. A single bad offset is caught later by packed_at, which
  // drops that name and not the whole collection.
  if (c->nb_field_names &&
      (size_of(c->field_name_offsets) < c->nb_field_names || !c->field_name_bytes ||
       c->field_name_byte_count > c->field_name_bytes->len))
    return false;
  if (c->nb_predicates && (size_of(c->predicate_offsets) < c->nb_predicates || !c->predicate_bytes ||
                           c->predicate_byte_count > c->predicate_bytes->len))
    return false;
  // Same scan as for the rules, but to QB_ABSENT: merge follows a path to that mark without
  // checking a bound. The entries of fullpath_index are not looked at here; merge tests them
  // itself.
  if (uint32_t n = c->nb_fullpaths) {
    uint32_t items = c->nb_fullpath_items;
    if (size_of(c->fullpath_starts) < n || size_of(c->fullpath_items) < items) return false;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t at = word(c->fullpath_starts, i);
      while (at < items && word(c->fullpath_items, at) != QB_ABSENT) at++;
      if (at >= items) return false;
    }
  }
  // Merge steps through the parameters with strlen, so each one must end inside the template
  // bytes.
  for (uint32_t t = 0; t < c->nb_templates; t++)
    if (!strings_end(c->template_bytes, c->template_byte_count, c->template_offsets[t], c->template_counts[t]))
      return false;
  return true;
}

// True means the collection is rejected and the error reported. Both imports ask before they touch
// a table, so a rejected collection leaves the builder as it was.
bool refuse(const eli* c) {
  if (collection_fits(c)) return false;
  report_error_text(ERR_ERROR, "Incorrect file type");
  return true;
}

// Interned string i of packed bytes, or null when it lies outside them.
const char* packed_at(const d_string* bytes, uint32_t size, const int_array* offsets, uint32_t i) {
  // The result points into the collection's own bytes and must not be freed. Callers treat null as
  // a name to skip.
  uint32_t at = word(offsets, i);
  if (at >= size || !strings_end(bytes->buf, size, at, 1)) return nullptr;
  return bytes->buf + at;
}

// Work of one import.
struct import {
  li_builder* b;
  eli* c;
  // Its eli_fields table receives the field translations that translate_rule reads back.
  li_builder_engine* e;
  // Scratch buffer of name_of, overwritten by each lookup.
  d_string* text;
  // Scratch list for the keys of the table being walked; the next walk replaces it.
  int_array* keys;
  // Filled by merge only, with QB_ABSENT for a concept that has no name. Restore keeps the
  // collection's indexes and needs no translation.
  int_array* concept_map;  // collection concept index -> builder concept index
};

// On false some members may already be allocated, so the caller still has to call finish.
bool start(import& w) {
  w.text = new_d_string(64);
  w.keys = new_int_array(16);
  w.concept_map = new_int_array(w.c->nb_concepts ? w.c->nb_concepts : 1);
  return w.text && w.keys && w.concept_map;
}

// The arrays are tested because start may have failed partway through.
void finish(import& w) {
  free_d_string(w.text);
  if (w.keys) free_array(w.keys);
  if (w.concept_map) free_array(w.concept_map);
}

// The name of a collection symbol into w.text; null when the alphabet has none.
const char* name_of(import& w, uint32_t id) {
  // The returned text lives in w.text and lasts only until the next call, so a caller has to use
  // it before looking up another name.
  if (str_alph_o(w.c->alphabet, w.text, id) == QB_ABSENT) return nullptr;
  return w.text->buf ? w.text->buf : "";
}

// The builder's symbol of the same name; the id itself when it has no name.
uint32_t symbol_of(import& w, uint32_t id) {
  // Symbols are matched by name because the same word can have different ids in the two alphabets.
  const char* name = name_of(w, id);
  return name ? get_symbol_id_li_builder(w.b, name) : id;
}

// The key joins the collection's address and the field number, for instance 0x10_3 for field 3 of
// a collection at 0x10. Equal field numbers of two collections thus stay apart, and the entry is
// meaningful only while the collection stays at that address.
void map_field(import& w, uint32_t field, uint32_t id) {
  d_string* key = new_printf_d_string("%p_%d", (void*)w.c, (int32_t)field);
  if (!key) return;
  set_hash_string(w.e->eli_fields, key->buf, id);
  free_d_string(key);
}

// Writes positions at to at + n - 1 and leaves earlier ones alone. With n = 0 the source is not
// read and may be null.
void copy_into(int_array* to, uint32_t at, const int_array* from, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) set_int_array(to, at + i, from->items[i]);
}

// A null table gives 0 keys, so callers can loop over the result without testing the table first.
uint32_t keys_of(import& w, static_hash_long* t) {
  clear_int_array(w.keys);
  return t ? get_keys_static_hash_long(w.keys, t) : 0;
}

// Declares each classifier concept's name to the classifier builder once.
void import_classifier_concepts(import& w) {
  li_classifier_builder* cb = w.b->classifier_builder;
  for (uint32_t i = 0; i < w.c->nb_classifier_concepts; i++) {
    const char* name = name_of(w, word(w.c->classifier_concepts, i));
    // The lookup by name keeps a concept shared by several collections from being declared twice.
    // A symbol without a name is skipped.
    if (name && find_concept_li_classifier_builder(cb, name) == QB_ABSENT) add_concept_li_classifier_builder(cb, name);
  }
}

// Every priority of the collection's classifiers again under the builder's ids.
void import_priorities(import& w) {
  for (ptr_array* list : {w.c->classifiers, w.c->field_classifiers}) {
    for (uint32_t i = 0; list && i < list->size; i++) {
      li_classifier* x = (li_classifier*)list->items[i];
      if (!x || !x->priorities) continue;
      // The keys are listed first because the loop below adds entries to the very table they come
      // from. The collection's own classifiers are changed, and the entries under the old ids
      // stay.
      clear_int_array(w.keys);
      uint32_t n = get_keys_hash_long(w.keys, x->priorities);
      for (uint32_t k = 0; k < n; k++) {
        uint32_t id = (uint32_t)w.keys->items[k];
        uint32_t priority = find_hash_long(id, x->priorities);
        uint32_t mapped = symbol_of(w, id);
        // An id that maps to itself needs no second entry. That is the case after a restore, where
        // both sides use one alphabet.
        if (mapped != id) set_hash_long(x->priorities, mapped, priority);
      }
    }
  }
}

void import_predicates(import& w) {
  for (uint32_t i = 0; i < w.c->nb_predicates; i++) {
    const char* s = packed_at(w.c->predicate_bytes, w.c->predicate_byte_count, w.c->predicate_offsets, i);
    if (s) add_predicate_signature_li_builder(w.b, s);
  }
}

// What collect_key needs: the list to fill and the number of slots it may use.
struct key_list {
  d_strings* names;
  uint32_t count;
};

int32_t collect_key(const char* key, uint32_t length, uint32_t value, void* user) {
  key_list* l = (key_list*)user;
  // Values outside 0 .. count-1 are ignored, so a bad index entry cannot grow the list. A key not
  // ended by NUL at its length is stored as "", which the callers skip as nameless.
  if (value < l->count) set_d_strings(l->names, value, key[length] == 0 ? key : "");
  return 1;
}

// The names of a static index in the order of their values 0 .. n-1.
d_strings* names_by_value(static_hash_string* index, uint32_t n) {
  // Turns a name-to-number index round: the entries B = 1 and A = 0 give the list A, B in whatever
  // order they are visited. The caller frees the list and must expect null when it could not be
  // allocated.
  key_list l = {new_d_strings(n ? n : 1), n};
  if (l.names && index) for_each_static_hash_string(index, collect_key, &l);
  return l.names;
}

}  // namespace

// Copies ids and indexes unchanged, mostly from position 0, so it suits the first collection only;
// later ones go through merge_eli_li_builder. Returns 0 for a null argument, a rejected collection
// or failed work buffers, all before the builder is changed, and otherwise 1.
int32_t restore_eli_li_builder(li_builder* b, eli* c, li_builder_engine* e) {
  if (!b || !c || !e || refuse(c)) return 0;
  import w = {b, c, e, nullptr, nullptr, nullptr};
  if (!start(w)) {
    finish(w);
    return 0;
  }
  // The collection's alphabet is adopted: its ids stay valid unchanged.
  set_alphabet_li_builder(b, c->alphabet);
  b->has_sentence_tokenizer = (int32_t)c->tokenization_mode;

  // A collection without rules leaves the sequence tables as they are.
  if (uint32_t n = c->nb_rules) {
    for (int_array* a : {b->label_offsets, b->labels, b->sequence_order, b->sequence_concepts, b->sequence_levels})
      clear_int_array(a);
    // The starts are positions in the item list. They stay right without a shift because the items
    // are also copied to position 0.
    copy_into(b->label_offsets, 0, c->rule_starts, n);
    copy_into(b->labels, 0, c->rule_items, c->nb_rule_items);
    copy_into(b->sequence_order, 0, c->rule_index, n);
    copy_into(b->sequence_concepts, 0, c->rule_concepts, n);
    copy_into(b->sequence_levels, 0, c->rule_levels, n);
    set_bytes_d_string(b->sequence_kinds, c->rule_kinds->buf, n);
    b->sequence_count = n;
    b->removal_count = c->nb_removal_rules;
    b->unless_count = c->nb_exception_rules;
    // Counts all items, end marks included.
    b->label_count = c->nb_rule_items;
  }

  if (c->program_names) {
    uint32_t n = c->program_names->count;
    for (uint32_t i = 0; i < n; i++) {
      const char* name = get_static_d_strings(i, c->program_names);
      if (!name) name = "";
      set_d_strings(b->plio_names, i, name);
      set_d_strings(b->plio_programs, i, "");
      uint32_t value = find_static_hash_string(name, c->program_index);
      // The number stored in program_index wins; the position in the list is used only for a name
      // the index does not have.
      set_hash_string(b->plio_map, name, value == QB_ABSENT ? i : value);
    }
    b->plio_count = n;
  }

  if (c->nb_concepts) {
    clear_int_array(b->concept_symbols);
    copy_into(b->concept_symbols, 0, c->concept_ids, c->nb_concepts);
    // The index leads from name to number, while the builder is filled by number, hence the
    // reversed list.
    d_strings* names = names_by_value(c->concept_index, c->nb_concepts);
    for (uint32_t i = 0; names && i < c->nb_concepts; i++) {
      const char* name = get_d_strings(nullptr, names, i);
      if (name && *name) set_hash_string(b->concept_map, name, i);
    }
    free_d_strings(names, 0);
    b->concept_count = c->nb_concepts;
  }
  // The pairs are passed on untranslated, since the concepts have just been given the same indexes
  // as in the collection.
  for (uint32_t i = 0; i + 1 < c->nb_dependencies; i += 2)
    add_dependency_ids_li_builder_dependancies(b->dependancies, b, word(c->dependencies, i),
                                               word(c->dependencies, i + 1));

  uint32_t n = keys_of(w, c->enabled);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t k = (uint32_t)w.keys->items[i];
    set_hash_long(b->enabled, k, find_static_hash_long(k, c->enabled));
  }
  b->enabled_count += c->nb_enabled;
  // Exports are appended, not replaced. Both arrays start at the old count, which is raised only
  // after the second copy so that symbol and type stay at the same position.
  copy_into(b->export_token_symbols, b->export_token_count, c->export_concepts, c->nb_exports);
  copy_into(b->export_token_types, b->export_token_count, c->export_types, c->nb_exports);
  b->export_token_count += c->nb_exports;
  if (c->stemming) {
    // The map is made only when a collection brings stemming entries. If that fails, the loop
    // condition skips them.
    if (!b->stemming_map) b->stemming_map = new_hash_long(11);
    n = keys_of(w, c->stemming);
    for (uint32_t i = 0; b->stemming_map && i < n; i++) {
      uint32_t k = (uint32_t)w.keys->items[i];
      set_hash_long(b->stemming_map, k, find_static_hash_long(k, c->stemming));
    }
  }
  if (c->nb_field_names) {
    // Bytes and offsets are replaced together, since the offsets count from the start of these
    // bytes.
    set_bytes_d_string(b->field_names, c->field_name_bytes->buf, c->field_name_byte_count);
    clear_int_array(b->field_offsets);
    copy_into(b->field_offsets, 0, c->field_name_offsets, c->nb_field_names);
    b->field_bytes = c->field_name_byte_count;
    b->field_count = c->nb_field_names;
    b->default_field = c->default_fields;
    b->ignored_field = c->ignore_fields;
    // The name index too, so that a later definition of a field finds its id;
    // and the collection's field ids map to themselves.
    for (uint32_t i = 0; i < c->nb_field_names; i++) {
      const char* name = packed_at(c->field_name_bytes, c->field_name_byte_count, c->field_name_offsets, i);
      if (name) set_hash_string(b->field_map, name, i);
      // Mapped even if the name cannot be read, so a rule that refers to the field by number still
      // finds it.
      map_field(w, i, i);
    }
  }
  if (c->nb_fullpaths) {
    clear_int_array(b->fullpath_symbols);
    clear_int_array(b->fullpath_offsets);
    copy_into(b->fullpath_symbols, 0, c->fullpath_items, c->nb_fullpath_items);
    copy_into(b->fullpath_offsets, 0, c->fullpath_starts, c->nb_fullpaths);
    n = keys_of(w, c->fullpath_index);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t k = (uint32_t)w.keys->items[i];
      set_hash_long(b->fullpath_map, k, find_static_hash_long(k, c->fullpath_index));
    }
    b->fullpath_count = c->nb_fullpaths;
    // The first position behind the copied paths, end marks included.
    b->fullpath_next = c->nb_fullpath_items;
  }
  import_predicates(w);
  import_classifier_concepts(w);
  import_priorities(w);

  if (c->nb_templates) {
    d_strings* names = names_by_value(c->template_index, c->nb_templates);
    for (uint32_t t = 0; names && t < c->nb_templates; t++) {
      const char* name = get_d_strings(nullptr, names, t);
      if (name && *name) set_hash_string(b->template_map, name, t);
      // The offsets can be taken over as they are because the parameter bytes are replaced as a
      // whole below.
      set_int_array(b->template_param_offsets, t, (int32_t)c->template_offsets[t]);
      set_int_array(b->template_param_counts, t, (int32_t)c->template_counts[t]);
    }
    free_d_strings(names, 0);
    set_bytes_d_string(b->template_params, c->template_bytes, c->template_byte_count);
    b->template_param_bytes = c->template_byte_count;
    b->template_count = c->nb_templates;
  }
  finish(w);
  return 1;
}

namespace {

// A rule's items in the builder's ids into out, its end mark excluded; their number into *count.
void translate_rule(import& w, uint32_t rule, int_array* out, uint32_t* count) {
  const eli* c = w.c;
  uint32_t at = word(c->rule_starts, rule);
  uint32_t n = 0;
  // These flags tell how to read the next item. For LI_START_FIELD, 3, 70 the first goes through
  // symbol_of, the 3 is translated as a field number, and the 70 is a symbol again.
  bool field = false, operand = false;
  for (; word(c->rule_items, at) != END_MARK; at++) {
    uint32_t item = word(c->rule_items, at);
    uint32_t mapped;
    if (field) {
      // Finds only what map_field has stored for this collection, so merge has to import the
      // fields before the rules.
      mapped = get_mapped_eli_field_id_li_builder_engine(w.e, w.c, item);
    } else if (operand) {
      // Distances and sentence counts are numbers, not symbols.
      mapped = item;
    } else if (item == LI_TOP_SET_PROG_POINTER) {
      // The trailer after the matching part holds numbers only: copied as is.
      for (; word(c->rule_items, at) != END_MARK; at++) set_int_array(out, n++, (int32_t)word(c->rule_items, at));
      // The inner loop has stopped on the end mark. Without leaving here, the outer loop would
      // step over the mark and read on into the next rule.
      break;
    } else {
      mapped = symbol_of(w, item);
    }
    set_int_array(out, n++, (int32_t)mapped);
    // An operand never opens another one. If a distance happens to equal the code of
    // LI_START_FIELD, was_plain is false, both flags drop and the item after it is read as a
    // symbol.
    bool was_plain = !field && !operand;
    field = was_plain && item == LI_START_FIELD;
    operand = was_plain && (item == LI_TOP_START_DIST || item == LI_TOP_START_ORDDIST || item == LI_TOP_START_ORD ||
                            item == LI_TOP_START_SENTN || item == LI_TOP_START_SENTSTART);
  }
  *count = n;
}

// The builder's concept index of collection concept i, registered when new.
uint32_t import_concept(import& w, uint32_t i) {
  const char* name = name_of(w, word(w.c->concept_ids, i));
  if (!name) return QB_ABSENT;
  // A concept the builder already knows keeps its index, so rules of both sources meet under one
  // concept.
  uint32_t index = concept_index_li_builder(w.b, name);
  return index != QB_ABSENT ? index : register_concept_li_builder(w.b, name, 0);
}

}  // namespace

// The order matters: concept_map must be full before dependencies and rules use it, and fields
// must be mapped before the rules are translated. The return values are those of
// restore_eli_li_builder.
int32_t merge_eli_li_builder(li_builder* b, eli* c, li_builder_engine* e) {
  if (!b || !c || !e || refuse(c)) return 0;
  import w = {b, c, e, nullptr, nullptr, nullptr};
  if (!start(w)) {
    finish(w);
    return 0;
  }
  // A collection with mode 0 does not switch off what an earlier one has set.
  if (c->tokenization_mode) b->has_sentence_tokenizer = (int32_t)c->tokenization_mode;

  for (uint32_t i = 0; c->program_names && i < c->program_names->count; i++) {
    const char* name = get_static_d_strings(i, c->program_names);
    add_plio_exec_li_builder(b, name ? name : "", "");
  }

  for (uint32_t i = 0; i < c->nb_concepts; i++) set_int_array(w.concept_map, i, (int32_t)import_concept(w, i));
  for (uint32_t i = 0; i + 1 < c->nb_dependencies; i += 2) {
    uint32_t a = word(w.concept_map, word(c->dependencies, i));
    uint32_t u = word(w.concept_map, word(c->dependencies, i + 1));
    // A pair is dropped when either side has no concept in the builder.
    if (a != QB_ABSENT && u != QB_ABSENT) add_dependency_ids_li_builder_dependancies(b->dependancies, b, a, u);
  }

  uint32_t n = keys_of(w, c->enabled);
  for (uint32_t i = 0; i < n; i++) {
    const char* name = name_of(w, (uint32_t)w.keys->items[i]);
    if (name) enable_concept_li_builder(b, name, 1);
  }
  for (uint32_t i = 0; i < c->nb_exports; i++) {
    const char* name = name_of(w, word(c->export_concepts, i));
    if (name) add_export_token_type_li_builder(b, name, word(c->export_types, i));
  }
  n = keys_of(w, c->stemming);
  if (n && !b->stemming_map) b->stemming_map = new_hash_long(11);
  for (uint32_t i = 0; b->stemming_map && i < n; i++) {
    uint32_t k = (uint32_t)w.keys->items[i];
    // Key and value are both symbols, so both are translated, unlike the restore, which copies
    // them.
    uint32_t key = symbol_of(w, k);
    set_hash_long(b->stemming_map, key, symbol_of(w, find_static_hash_long(k, c->stemming)));
  }

  n = keys_of(w, c->fullpath_index);
  // One buffer serves the fullpaths here and the rules below; if it cannot be allocated, both
  // loops are skipped.
  int_array* path = new_int_array(16);
  for (uint32_t i = 0; path && i < n; i++) {
    uint32_t k = (uint32_t)w.keys->items[i];
    uint32_t entry = find_static_hash_long(k, c->fullpath_index);
    if (entry >= c->nb_fullpaths) continue;
    uint32_t m = 0;
    for (uint32_t at = word(c->fullpath_starts, entry); word(c->fullpath_items, at) != QB_ABSENT; at++)
      set_int_array(path, m++, (int32_t)symbol_of(w, word(c->fullpath_items, at)));
    // The buffer is not cleared between paths, so the end must be written each time. After a/b it
    // holds a, b, QB_ABSENT; a following path c must overwrite the b with the mark.
    set_int_array(path, m, (int32_t)QB_ABSENT);
    add_fullpath_ids_li_builder(b, path->items, symbol_of(w, k));
  }

  for (uint32_t i = 0; i < c->nb_field_names; i++) {
    const char* name = packed_at(c->field_name_bytes, c->field_name_byte_count, c->field_name_offsets, i);
    if (!name) continue;
    uint32_t id;
    add_field_li_builder(b, name, &id);
    // The builder may give another number: if it already has title as field 0, the collection's
    // field 0 named body becomes 1, and map_field records 0 to 1.
    map_field(w, i, id);
  }
  // The default fields are kept as the number of an entry among the field names. Its text is
  // handed over, not the number, so that it can be joined with the builder's own defaults. A
  // number outside the names means there are none.
  if (c->default_fields < c->nb_field_names) {
    const char* s = packed_at(c->field_name_bytes, c->field_name_byte_count, c->field_name_offsets, c->default_fields);
    if (s) add_default_fields_li_builder(b, s);
  }
  if (c->ignore_fields < c->nb_field_names) {
    const char* s = packed_at(c->field_name_bytes, c->field_name_byte_count, c->field_name_offsets, c->ignore_fields);
    if (s) add_ignore_fields_li_builder(b, s);
  }
  import_predicates(w);
  import_classifier_concepts(w);
  import_priorities(w);

  for (uint32_t r = 0; path && r < c->nb_rules; r++) {
    uint32_t count = 0;
    // The buffer may still hold the end of a longer rule, so only count tells how many items
    // belong to this one.
    translate_rule(w, r, path, &count);
    uint32_t concept_index = word(w.concept_map, word(c->rule_concepts, r));
    // The kinds are stored as char, which can be signed; the cast keeps values above 127 from
    // turning negative.
    add_trigger_codes_li_builder(b, path->items, count, concept_index, (uint8_t)c->rule_kinds->buf[r]);
  }
  if (path) free_array(path);

  if (c->nb_templates) {
    d_strings* names = names_by_value(c->template_index, c->nb_templates);
    for (uint32_t t = 0; names && t < c->nb_templates; t++) {
      const char* name = get_d_strings(nullptr, names, t);
      // The builder's template wins over one of the same name, and the collection's parameters for
      // it are left out too.
      if (!name || !*name || find_hash_string(name, b->template_map) != QB_ABSENT) continue;
      uint32_t index = b->template_count++;
      set_hash_string(b->template_map, name, index);
      // The parameters land at the end of the builder's bytes: the offset is theirs there.
      set_int_array(b->template_param_offsets, index, (int32_t)b->template_param_bytes);
      set_int_array(b->template_param_counts, index, (int32_t)c->template_counts[t]);
      const char* p = c->template_bytes + c->template_offsets[t];
      for (uint32_t k = 0; k < c->template_counts[t]; k++) {
        // The length includes the NUL, which separates the parameters. With 4 bytes present, the
        // parameters p and q are recorded at offset 4 with count 2, and the total becomes 8.
        size_t len = strlen(p) + 1;
        append_bytes_d_string(b->template_params, p, len);
        b->template_param_bytes += (uint32_t)len;
        p += len;
      }
    }
    free_d_strings(names, 0);
  }
  finish(w);
  return 1;
}
