/*
 * Creates and releases a compiled rule set and answers lookups on it. Release follows the owner
 * key and the reference count, and takes the parts down before the record that points to them. The
 * lookups change nothing in the rule set: they search its classifiers in a fixed order or follow
 * offsets and ids through its packed tables. Missing tables and out-of-range indexes give null,
 * zero, the unchanged id or an empty text, depending on the lookup.
 */
#include "rules/rule_sets/li.h"

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/script_program/pli_program.h"
#include "base/array/ptr_array.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "extract/concepts/concepts.h"
#include "extract/light_concepts/light_concepts.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

template <class T>
bool last_reference(T* o, uint32_t owner) {
  if (!o || o->owner != owner) return false;
  if (o->ref_count >= 2) {
    o->ref_count--;
    return false;
  }
  return true;
}

}  // namespace

li* new_li(void) {
  li* r = (li*)alloc_zeroed_mem(sizeof(li));
  if (!r) return nullptr;
  // Zeroed memory is not enough for these two fields, because 0 is a valid field-string index;
  // QB_ABSENT marks them as not set.
  r->default_fields = QB_ABSENT;
  r->ignore_fields = QB_ABSENT;
  return r;
}

namespace {

// A null array is accepted whatever the count says. The sets go first, since the array holds the
// pointers needed to reach them.
void free_trigsets(li_trigset** sets, uint32_t n) {
  for (uint32_t i = 0; sets && i < n; i++) free_li_trigset(sets[i], 0);
  free_mem(sets);
}

}  // namespace

// A count of 0, as new_li leaves it, and a count of 1 both mean the last holder, so either one
// releases everything. Some parts are released with the rule set's own owner key and others with
// key 0; a part whose key differs from the one passed may be left alone, as this function itself
// does on a mismatch.
void free_li(li* r, uint32_t owner) {
  if (!r || r->owner != owner) return;
  if (r->ref_count >= 2) {
    r->ref_count--;
    return;
  }
  free_li_classifier(r->second_classifier, 0);
  free_li_classifier(r->main_classifier, 0);
  if (r->alphabet) release_alph_o(r->alphabet, (int32_t)owner);
  if (r->tokenizer) free_tokenizer_o(r->tokenizer, owner);
  if (r->sentence_tokenizer) free_sentence_tkzo(r->sentence_tokenizer, 0);
  if (r->tagger) free_hntagger(r->tagger, (int32_t)owner);
  if (r->extractor) free_concepts(r->extractor, owner);
  free_trigsets(r->levels, r->nb_levels);
  // Each counted list is walked only when its array exists, so a rule set whose count was set
  // before its array can still be released.
  for (uint32_t i = 0; r->programs && i < r->nb_programs; i++) free_pli_program(r->programs[i], owner);
  free_mem(r->programs);
  if (r->program_names) free_static_d_strings(r->program_names, 0);
  if (r->program_index) release_static_hash_string(r->program_index, 0);
  free_hash_long(r->enabled);
  if (r->export_concepts) free_array(r->export_concepts);
  if (r->export_types) free_array(r->export_types);
  free_li_trigset(r->removal, 0);
  free_li_trigset(r->extra, 0);
  release_static_hash_long(r->stemming, 0);
  free_mem(r->field_name_offsets);
  free_mem(r->field_name_bytes);
  // A field classifier may be shared with a collection, so this gives up one reference, and the
  // classifier lives on while another holder remains.
  for (uint32_t i = 0; r->field_classifiers && i < r->nb_field_classifiers; i++)
    free_li_classifier(r->field_classifiers[i], owner);
  free_mem(r->field_classifiers);
  free_mem(r->field_ids);
  free_mem(r->predicate_offsets);
  free_mem(r->predicate_bytes);
  free_mem(r->classifier_concepts);
  free_mem(r->fullpath_items);
  free_mem(r->fullpath_starts);
  release_static_hash_long(r->fullpath_index, 0);
  if (r->debug_names) free_static_d_strings(r->debug_names, 0);
  for (uint32_t i = 0; r->classifiers && i < r->nb_classifiers; i++) free_li_classifier(r->classifiers[i], 0);
  free_mem(r->classifiers);
  for (uint32_t i = 0; r->extractors && i < r->nb_extractors; i++) free_concepts(r->extractors[i], owner);
  free_mem(r->extractors);
  free_trigsets(r->exceptions, r->nb_exceptions);
  release_static_hash_long(r->concept_map, 0);
  if (r->class_matcher) free_clmatcher(r->class_matcher, (int32_t)owner);
  free_light_concepts(r->legacy_concepts, owner);
  free_mem(r);
}

namespace {

// The first of the main and the listed classifiers for which pick gives non-null.
template <class T>
T* from_classifiers(li* r, T* (*pick)(li_classifier*)) {
  // A main classifier for which pick gives null does not end the search; the listed ones are tried
  // next, in order, skipping null entries. The second classifier is not consulted.
  if (!r) return nullptr;
  if (r->main_classifier) {
    if (T* x = pick(r->main_classifier)) return x;
  }
  for (uint32_t i = 0; r->classifiers && i < r->nb_classifiers; i++)
    if (r->classifiers[i])
      if (T* x = pick(r->classifiers[i])) return x;
  return nullptr;
}

}  // namespace

tokenizer_o* find_tokenizer_li(li* r) {
  if (r && r->tokenizer) return r->tokenizer;
  // The template argument has to be spelled out, because T cannot be deduced from a lambda; once T
  // is known, the captureless lambda converts to the function pointer. A null r is handled inside
  // from_classifiers.
  return from_classifiers<tokenizer_o>(r, [](li_classifier* c) { return c->tokenizer; });
}

sentence_tkzo* find_sentence_tokenizer_li(li* r) {
  if (r && r->sentence_tokenizer) return r->sentence_tokenizer;
  return from_classifiers<sentence_tkzo>(r, [](li_classifier* c) { return c->sentence_tokenizer; });
}

uint32_t is_case_insensitive_concept_li(li* r, uint32_t id) {
  if (!r) return 0;
  if (r->main_classifier && is_case_insensitive_li_classifier(r->main_classifier, id)) return 1;
  // Unlike the from_classifiers searches, this check and the count below include the second
  // classifier.
  if (r->second_classifier && is_case_insensitive_li_classifier(r->second_classifier, id)) return 1;
  for (uint32_t i = 0; r->classifiers && i < r->nb_classifiers; i++)
    if (r->classifiers[i] && is_case_insensitive_li_classifier(r->classifiers[i], id)) return 1;
  return 0;
}

// Adds the per-classifier counts without comparing ids, so a concept counted by two classifiers
// contributes 2.
uint32_t count_case_insensitive_concepts_li(li* r) {
  if (!r) return 0;
  uint32_t n = 0;
  if (r->main_classifier) n += r->main_classifier->folded_concept_count;
  if (r->second_classifier) n += r->second_classifier->folded_concept_count;
  for (uint32_t i = 0; r->classifiers && i < r->nb_classifiers; i++)
    if (r->classifiers[i]) n += r->classifiers[i]->folded_concept_count;
  return n;
}

const char* get_case_insensitive_suffix_li(li* r) {
  d_string* s = from_classifiers<d_string>(r, [](li_classifier* c) { return c->folded_suffix; });
  // The text is the classifier's own buffer, not a copy, so it must not be freed and is valid only
  // while that classifier keeps it.
  return s ? s->buf : nullptr;
}

htagger* find_htagger_li(li* r) {
  // The main classifier decides alone here: if it has no tagger the result is null, even when a
  // listed classifier has one. This differs from the tokenizer searches, which go on to the list.
  if (r && r->main_classifier) return r->main_classifier->htagger;
  return from_classifiers<htagger>(r, [](li_classifier* c) { return c->htagger; });
}

uhtagger* find_uhtagger_li(li* r) {
  if (r && r->main_classifier) return r->main_classifier->uhtagger;
  return from_classifiers<uhtagger>(r, [](li_classifier* c) { return c->uhtagger; });
}

sentence_tkzo* find_second_sentence_tokenizer_li(li* r) {
  return from_classifiers<sentence_tkzo>(r, [](li_classifier* c) { return c->paragraph_tokenizer; });
}

const char* get_field_string_li(uint32_t index, li* r) {
  if (!r || index >= r->nb_field_names || !r->field_name_offsets || !r->field_name_bytes) return nullptr;
  uint32_t at = r->field_name_offsets[index];
  // The offset is checked against the byte count before it is used, so the returned pointer lies
  // inside the buffer. The text ends at its NUL, which the stored bytes must supply.
  return at < r->field_name_byte_count ? r->field_name_bytes + at : nullptr;
}

uint32_t map_concept_id_li(uint32_t id, li* r) {
  if (!r || !r->concept_map) return id;
  // The map is applied once: if 5 maps to 7 and 7 to 9, id 5 gives 7.
  uint32_t mapped = find_static_hash_long(id, r->concept_map);
  return mapped == QB_ABSENT ? id : mapped;
}

uint32_t get_nb_classifier_concepts_li(li* r) { return r ? r->nb_classifier_concepts : 0; }

const char* get_classifier_concept_name_li(d_string* out, uint32_t index, li* r) {
  if (!out || !r || !r->alphabet || !r->classifier_concepts || index >= r->nb_classifier_concepts) return nullptr;
  // The index selects a concept id, and the alphabet turns that id into text. An id without a name
  // gives null, so the contents of out should be used only when the result is not null.
  if (str_alph_o(r->alphabet, out, r->classifier_concepts[index]) == QB_ABSENT) return nullptr;
  return out->buf;
}

uint32_t get_nb_predicates_li(li* r) { return r ? r->nb_predicates : 0; }

const char* get_predicate_signature_li(d_string* out, uint32_t index, li* r) {
  if (!r || index >= r->nb_predicates || !r->predicate_offsets || !r->predicate_bytes) return nullptr;
  // With the bytes p(x), NUL, q(y, z) and the offsets 0 and 5, index 1 gives the text q(y, z).
  uint32_t at = r->predicate_offsets[index];
  if (at >= r->predicate_byte_count) return nullptr;
  const char* text = r->predicate_bytes + at;
  // Without out the result points into the rule set and lives as long as it does; with out it is a
  // copy that lasts until out is changed.
  if (!out) return text;
  set_d_string(out, text);
  return out->buf;
}

const char* get_fullpath_li(d_string* out, const char* name, li* r) {
  if (!out) return nullptr;
  // Emptied before any check, so the early exits return an empty text and not what out held
  // before.
  reset_d_string(out);
  if (!name || !r || r->nb_fullpaths == 0 || !r->alphabet || !r->fullpath_index || !r->fullpath_starts ||
      !r->fullpath_items)
    return out->buf;
  uint32_t id = find_alph_o(r->alphabet, name);
  if (id == QB_ABSENT) return out->buf;
  uint32_t entry = find_static_hash_long(id, r->fullpath_index);
  // The entry found indexes fullpath_starts below, so it must be under nb_fullpaths.
  if (entry == QB_ABSENT || entry >= r->nb_fullpaths) return out->buf;
  // Names are fetched into a separate string because out is collecting the path. For the items 0,
  // 1, 2, 100000000 with the names a, b, c, the loop builds a/b/c.
  d_string* part = new_d_string(32);
  if (!part) return out->buf;
  // A run normally ends at QB_ABSENT; the item count also stops the walk if the last run has no
  // end mark.
  for (uint32_t k = r->fullpath_starts[entry], first = 1; k < r->nb_fullpath_items; k++, first = 0) {
    uint32_t item = r->fullpath_items[k];
    if (item == QB_ABSENT) break;
    if (!first) append_d_string(out, "/");
    if (str_alph_o(r->alphabet, part, item) != QB_ABSENT) append_n_d_string(out, part->buf, part->len);
  }
  free_d_string(part);
  return out->buf;
}


