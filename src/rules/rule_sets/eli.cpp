/*
 * Creates, releases, reads and writes a stored rule collection, and looks up its concept names and
 * predicate signatures. Reading checks the type and version words, then get_body stores each part
 * in a new record as it arrives, and a failure hands the partly filled record to free_eli. Writing
 * first checks the date and the alphabet, then put_body emits the parts. The two body functions
 * share no table of the layout, so their order and their rules for absent parts must be changed
 * together.
 */
#include "rules/rule_sets/eli.h"

#include <initializer_list>

#include "containers/alphabet/alph_o.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/script_program/pli_program.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "rules/rule_sets/ruxo_stream_in.h"
#include "extract/concepts/concepts.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

// Zeroed memory gives null parts and zero counts, which lets free_eli take a record that was
// filled only in part.
eli* new_eli(void) {
  eli* e = (eli*)alloc_zeroed_mem(sizeof(eli));
  if (!e) return nullptr;
  // Zero would not mean "not configured" for these two fields, so they need the absent value
  // explicitly.
  e->default_fields = QB_ABSENT;
  e->ignore_fields = QB_ABSENT;
  return e;
}

namespace {

void free_arrays(std::initializer_list<int_array*> arrays) {
  for (int_array* a : arrays)
    if (a) free_array(a);
}

}  // namespace

// The same owner key is passed on to the classifiers, extractors, programs, tokenizer and
// alphabet.
void free_eli(eli* e, uint32_t owner) {
  if (!e || e->owner != owner) return;
  // Counts 0 and 1 both mean the last holder. From a count of 2, the first call lowers it to 1 and
  // the second releases everything.
  if (e->ref_count >= 2) {
    e->ref_count--;
    return;
  }
  if (e->classifiers) {
    // Walks the array's size, not nb_classifiers: get_body sets that count only after the last
    // classifier, so after a failed read it is still 0 while the array may hold objects.
    for (uint32_t i = 0; i < e->classifiers->size; i++)
      free_li_classifier((li_classifier*)e->classifiers->items[i], owner);
    free_array(e->classifiers);
  }
  if (e->extractors) {
    for (uint32_t i = 0; i < e->extractors->size; i++) free_concepts((concepts*)e->extractors->items[i], owner);
    free_array(e->extractors);
  }
  if (e->alphabet) release_alph_o(e->alphabet, (int32_t)owner);
  if (e->tokenizer) free_tokenizer_o(e->tokenizer, owner);
  if (e->field_classifiers) {
    for (uint32_t i = 0; i < e->field_classifiers->size; i++)
      free_li_classifier((li_classifier*)e->field_classifiers->items[i], owner);
    free_array(e->field_classifiers);
  }
  // Here the count can be used, because get_body sets nb_programs as soon as the zeroed table
  // exists. Entries that were not reached are still null.
  for (uint32_t i = 0; e->programs && i < e->nb_programs; i++) free_pli_program(e->programs[i], owner);
  free_mem(e->programs);
  if (e->program_names) free_static_d_strings(e->program_names, 0);
  if (e->program_index) release_static_hash_string(e->program_index, 0);
  free_arrays({e->field_ids, e->rule_starts, e->rule_items, e->rule_index, e->rule_concepts, e->rule_levels,
               e->dependencies, e->concept_ids, e->export_concepts, e->export_types, e->field_name_offsets,
               e->classifier_concepts, e->predicate_offsets, e->fullpath_items, e->fullpath_starts});
  free_d_string(e->rule_kinds);
  if (e->concept_index) release_static_hash_string(e->concept_index, 0);
  release_static_hash_long(e->enabled, 0);
  release_static_hash_long(e->stemming, 0);
  free_d_string(e->field_name_bytes);
  free_d_string(e->predicate_bytes);
  release_static_hash_long(e->fullpath_index, 0);
  if (e->debug_names) free_static_d_strings(e->debug_names, 0);
  if (e->template_index) release_static_hash_string(e->template_index, 0);
  free_mem(e->template_offsets);
  free_mem(e->template_counts);
  free_mem(e->template_bytes);
  free_mem(e);
}

uint32_t get_nb_classifier_concepts_eli(eli* e) { return e ? e->nb_classifier_concepts : 0; }

uint32_t get_nb_predicates_eli(eli* e) { return e ? e->nb_predicates : 0; }

// The table holds alphabet ids, which are turned into text in out. The index is tested against the
// array as well as the count, since get_body does not compare those two for this part.
const char* get_classifier_concept_name_eli(d_string* out, uint32_t index, eli* e) {
  if (!out || !e || !e->alphabet || !e->classifier_concepts || index >= e->nb_classifier_concepts ||
      index >= e->classifier_concepts->size)
    return nullptr;
  if (str_alph_o(e->alphabet, out, (uint32_t)e->classifier_concepts->items[index]) == QB_ABSENT) return nullptr;
  return out->buf;
}

const char* get_predicate_signature_eli(d_string* out, uint32_t index, eli* e) {
  if (!e || index >= e->nb_predicates || !e->predicate_offsets || !e->predicate_bytes ||
      index >= e->predicate_offsets->size)
    return nullptr;
  // The offset must lie within both the counted bytes and the buffer. This also covers a
  // collection that was not filled by get_body and so never went through strings_fit.
  uint32_t at = (uint32_t)e->predicate_offsets->items[index];
  if (at >= e->predicate_byte_count || at >= e->predicate_bytes->len) return nullptr;
  const char* text = e->predicate_bytes->buf + at;
  if (!out) return text;
  set_d_string(out, text);
  return out->buf;
}

// ---- stored form

namespace {

// These marks stand where other parts have a count, for parts that hold a single object. A word
// that is neither the mark nor QB_ABSENT fails the read.
constexpr uint32_t kTokenizerMark = 8872393;
constexpr uint32_t kStemmingMark = 37937;

// These readers return null without touching the stream once it has failed. get_body uses several
// results after a single ok() test, so ok() must be false whenever one of them came back null.
struct in : ruxo_stream_in {
  int_array* ints() { return ok() ? part(read_int_array(f)) : nullptr; }
  d_string* text() { return ok() ? part(read_d_string(f)) : nullptr; }
  // A pointer array of n entries, when the stream can still hold n words.
  ptr_array* ptrs(uint32_t n) {
    // A count of zero gives null without marking the stream as cut, so an empty part is not an
    // error.
    if (!ok() || n == 0) return nullptr;
    // Bounds the count before memory is taken for it. The product is 64-bit because 0x40000000 * 4
    // would wrap to 0 in 32 bits and pass.
    if (!stream_may_hold(f, (uint64_t)n * 4)) {
      cut = true;
      return nullptr;
    }
    // n null entries, or a first piece that set_ptr_array grows as the
    // objects arrive when the stream's length cannot bound n.
    uint32_t first = first_piece(n);
    ptr_array* a = new_ptr_array(first);
    // An array shorter than asked for counts as a failed allocation; it is freed here because the
    // collection does not hold it yet.
    if (!a || a->size < first) {
      if (a) free_array(a);
      cut = true;
      return nullptr;
    }
    return a;
  }
};

// Every offset below the byte count and the bytes ending with a NUL.
bool strings_fit(int_array* offsets, uint32_t n, const char* bytes, uint32_t size) {
  if (n == 0) return true;
  // With a NUL as the last byte, text starting at any accepted offset ends inside the buffer. The
  // test for size 0 must come before bytes[size - 1].
  if (!offsets || offsets->size < n || !bytes || size == 0 || bytes[size - 1] != 0) return false;
  // The cast turns a negative offset into a huge one, which is refused. For the 5 bytes "ab\0c\0",
  // offsets 0 and 3 pass and 5 fails.
  for (uint32_t i = 0; i < n; i++)
    if ((uint32_t)offsets->items[i] >= size) return false;
  return true;
}

// An absent part is one QB_ABSENT word and leaves the fields as new_eli made them.
void get_templates(in& r, eli* e) {
  uint32_t t = r.word();
  if (!r.ok() || t == QB_ABSENT) return;
  e->template_index = r.ok() ? r.part(read_static_hash_string(r.f)) : nullptr;
  e->template_offsets = r.words(t);
  e->template_counts = r.words(t);
  uint32_t b = r.word();
  e->template_bytes = r.bytes(b);
  // The counts are set only past this point, so a read that fails earlier leaves them at zero.
  if (!r.ok()) return;
  e->nb_templates = t;
  e->template_byte_count = b;
  for (uint32_t i = 0; i < t; i++)
    if (e->template_offsets[i] > b) r.cut = true;
}

// Parts go into e at once so that free_eli can find them after a failure, while most counts wait
// until their part is complete. A version 1 stream has no template word at all, so calling
// get_templates for it would take the classifier count instead.
void get_body(in& r, eli* e, uint32_t version) {
  if (version == 2) get_templates(r, e);
  uint32_t c = r.word();
  if (r.ok() && c != QB_ABSENT) {
    e->classifiers = r.ptrs(c);
    for (uint32_t i = 0; i < c && r.ok(); i++) {
      li_classifier* x = r.part(read_li_classifier(r.f));
      // A classifier that could not be stored is unknown to free_eli, so it is released here. The
      // extra reference is taken only once the array holds it.
      if (x && !set_ptr_array(e->classifiers, i, x)) {
        free_li_classifier(x, x->owner);
        r.cut = true;
      } else if (x) {
        x->ref_count++;
      }
    }
    if (r.ok()) e->nb_classifiers = c;
  }
  uint32_t w = r.word();
  if (r.ok() && w != QB_ABSENT) {
    if (w != kTokenizerMark) r.cut = true;
    else if ((e->tokenizer = r.part(read_tokenizer_o(r.f)))) e->tokenizer->ref_count++;
  }
  uint32_t x = r.word();
  if (r.ok() && x != QB_ABSENT) {
    e->extractors = r.ptrs(x);
    for (uint32_t i = 0; i < x && r.ok(); i++) {
      concepts* k = r.part(read_concepts(r.f));
      if (k && !set_ptr_array(e->extractors, i, k)) {
        free_concepts(k, (uint32_t)k->owner);
        r.cut = true;
      } else if (k) {
        k->ref_count++;
      }
    }
    if (r.ok()) e->nb_extractors = x;
  }
  uint32_t f = r.word();
  if (r.ok() && f != QB_ABSENT) {
    e->field_classifiers = r.ptrs(f);
    // One reference each, as on every other classifier: a rule set built from
    // the collection holds its own and outlives the collection's release.
    for (uint32_t i = 0; i < f && r.ok(); i++) {
      li_classifier* k = r.part(read_li_classifier(r.f));
      if (k && !set_ptr_array(e->field_classifiers, i, k)) {
        free_li_classifier(k, k->owner);
        r.cut = true;
      } else if (k) {
        k->ref_count++;
      }
    }
    e->field_ids = r.ints();
    if (r.ok()) e->nb_field_classifiers = f;
  }
  uint32_t p = r.word();
  // A zero count is followed by nothing, just like an absent part, so put_body must not write
  // names or an index for it.
  if (r.ok() && p != QB_ABSENT && p != 0) {
    e->program_names = r.part(read_static_d_strings(r.f));
    if (r.ok()) e->program_index = r.part(read_static_hash_string(r.f));
    // Each program must account for at least 8 bytes of stream, which bounds p before the table is
    // allocated.
    if (r.ok() && !stream_may_hold(r.f, (uint64_t)p * 8)) r.cut = true;
    if (r.ok()) e->programs = (pli_program**)alloc_zeroed_mem((uint64_t)p * sizeof(pli_program*));
    if (r.ok() && !e->programs) r.cut = true;
    // Set before the programs are read, unlike the other counts, so that free_eli reaches those
    // already loaded if a later one fails.
    if (e->programs) e->nb_programs = p;
    for (uint32_t i = 0; i < p && r.ok(); i++)
      if ((e->programs[i] = r.part(read_pli_program(r.f)))) e->programs[i]->ref_count++;
  }
  uint32_t n = r.word();
  if (r.ok() && n != QB_ABSENT) {
    e->rule_starts = r.ints();
    e->rule_items = r.ints();
    e->rule_index = r.ints();
    e->rule_concepts = r.ints();
    e->rule_levels = r.ints();
    e->rule_kinds = r.text();
    e->nb_removal_rules = r.word();
    e->nb_exception_rules = r.word();
    e->nb_rule_items = r.word();
    if (r.ok()) {
      e->nb_rules = n;
      // The starts and kinds need an entry for each rule. The ok() test in the loop below stops it
      // from running after this check fails, when items[i] could lie past the end.
      if (e->rule_starts->size < n || e->rule_kinds->len < n) r.cut = true;
      // Each start must fall inside rule_items: with 6 items, starts 0 and 4 pass and 6 fails.
      for (uint32_t i = 0; i < n && r.ok(); i++)
        if ((uint32_t)e->rule_starts->items[i] >= e->rule_items->size) r.cut = true;
    }
  }
  uint32_t d = r.word();
  if (r.ok() && d != QB_ABSENT) {
    e->dependencies = r.ints();
    if (r.ok()) e->nb_dependencies = d;
  }
  uint32_t k = r.word();
  if (r.ok() && k != QB_ABSENT) {
    e->concept_ids = r.ints();
    if (r.ok()) e->concept_index = r.part(read_static_hash_string(r.f));
    if (r.ok()) e->nb_concepts = k;
  }
  uint32_t en = r.word();
  if (r.ok() && en != QB_ABSENT) {
    e->enabled = r.part(read_static_hash_long(r.f));
    if (r.ok()) e->nb_enabled = en;
  }
  uint32_t ex = r.word();
  if (r.ok() && ex != QB_ABSENT) {
    e->export_concepts = r.ints();
    e->export_types = r.ints();
    if (r.ok()) e->nb_exports = ex;
  }
  uint32_t sm = r.word();
  if (r.ok() && sm != QB_ABSENT) {
    if (sm != kStemmingMark) r.cut = true;
    else e->stemming = r.part(read_static_hash_long(r.f));
  }
  uint32_t fn = r.word();
  if (r.ok() && fn != QB_ABSENT) {
    e->field_name_bytes = r.text();
    e->field_name_offsets = r.ints();
    e->field_name_byte_count = r.word();
    e->default_fields = r.word();
    e->ignore_fields = r.word();
    if (r.ok()) {
      e->nb_field_names = fn;
      // The byte count is compared with the buffer length first, because strings_fit trusts the
      // size it is given and reads the byte at size - 1.
      if (e->field_name_byte_count > e->field_name_bytes->len ||
          !strings_fit(e->field_name_offsets, fn, e->field_name_bytes->buf, e->field_name_byte_count))
        r.cut = true;
    }
  }
  uint32_t cc = r.word();
  if (r.ok() && cc != QB_ABSENT) {
    e->classifier_concepts = r.ints();
    if (r.ok()) e->nb_classifier_concepts = cc;
  }
  uint32_t pr = r.word();
  if (r.ok() && pr != QB_ABSENT) {
    e->predicate_bytes = r.text();
    e->predicate_offsets = r.ints();
    e->predicate_byte_count = r.word();
    if (r.ok()) {
      e->nb_predicates = pr;
      if (e->predicate_byte_count > e->predicate_bytes->len ||
          !strings_fit(e->predicate_offsets, pr, e->predicate_bytes->buf, e->predicate_byte_count))
        r.cut = true;
    }
  }
  uint32_t fp = r.word();
  if (r.ok() && fp != QB_ABSENT) {
    e->nb_fullpath_items = r.word();
    e->fullpath_items = r.ints();
    e->fullpath_starts = r.ints();
    if (r.ok()) e->fullpath_index = r.part(read_static_hash_long(r.f));
    // Same checks as for the rules: a start for each path, and each start inside fullpath_items.
    if (r.ok()) {
      e->nb_fullpaths = fp;
      if (e->fullpath_starts->size < fp) r.cut = true;
      for (uint32_t i = 0; i < fp && r.ok(); i++)
        if ((uint32_t)e->fullpath_starts->items[i] >= e->fullpath_items->size) r.cut = true;
    }
  }
  uint32_t dn = r.word();
  if (r.ok() && dn != QB_ABSENT) {
    e->debug_mode = r.word();
    if (r.ok()) e->debug_names = r.part(read_static_d_strings(r.f));
    if (r.ok()) e->nb_debug_names = dn;
  }
  // The mode and the alphabet have no absent word, so a stream that ends before them is refused.
  e->tokenization_mode = r.word();
  if (r.ok()) e->alphabet = r.part(read_alph_o_fs(r.f));
  // Takes the collection's own reference, given up by release_alph_o in free_eli.
  if (r.ok()) add_ref_alph_o(e->alphabet);
}

void put(FILE* f, uint32_t w) { write_uint32_stream(f, w); }

// Dates compare as plain integers, and 0 selects the newest version. A result of 0 is no version:
// it tells writable that the format does not exist for that date.
uint32_t version_for_date(int32_t d) {
  if (d == 0 || d >= 20120327) return 2;
  if (d >= 20120207) return 1;
  return 0;
}

// The date allows the format and the collection has the concept alphabet its
// reader always reads (a new collection has none until rules fill it).
bool writable(int32_t date, const eli* e) {
  // Both refusals come before any output. Callers must have tested e for null.
  if (!version_for_date(date)) {
    REPORT_ERROR(ERR_ERROR, "Unable to write eli: target date %u precedes the eli format", (uint32_t)date);
    return false;
  }
  if (!e->alphabet) {
    REPORT_ERROR(ERR_ERROR, "Unable to write eli: the collection has no concept alphabet");
    return false;
  }
  return true;
}

// Writes a part only when the pieces get_body will read are there, and otherwise a single
// QB_ABSENT. The caller must have passed writable, since the alphabet at the end is written
// unconditionally.
void put_body(FILE* f, eli* e, uint32_t version) {
  if (version == 2) {
    // Version 2 spends a word here even without templates, because its reader always expects one.
    if (e->nb_templates == 0 || !e->template_index) {
      put(f, QB_ABSENT);
    } else {
      put(f, e->nb_templates);
      write_static_hash_string(f, e->template_index);
      write_uint32_block_stream(f, e->template_offsets, e->nb_templates);
      write_uint32_block_stream(f, e->template_counts, e->nb_templates);
      put(f, e->template_byte_count);
      write_block_stream(e->template_bytes, 1, e->template_byte_count, f);
    }
  }
  uint32_t c = e->classifiers ? e->nb_classifiers : 0;
  if (!c) put(f, QB_ABSENT);
  else {
    put(f, c);
    for (uint32_t i = 0; i < c; i++) write_li_classifier(f, (li_classifier*)get_ptr_array(e->classifiers, i));
  }
  if (e->tokenizer) {
    put(f, kTokenizerMark);
    // The kind word and body only: the reader goes straight to the kind word.
    write_body_tokenizer_o(e->tokenizer, f);
  } else {
    put(f, QB_ABSENT);
  }
  uint32_t x = e->extractors ? e->nb_extractors : 0;
  if (!x) put(f, QB_ABSENT);
  else {
    put(f, x);
    for (uint32_t i = 0; i < x; i++) write_concepts(f, (concepts*)get_ptr_array(e->extractors, i));
  }
  // The reader takes the ids straight after the classifiers, so the part is dropped unless both
  // exist.
  uint32_t fc = e->field_classifiers && e->field_ids ? e->nb_field_classifiers : 0;
  if (!fc) put(f, QB_ABSENT);
  else {
    put(f, fc);
    for (uint32_t i = 0; i < fc; i++) write_li_classifier(f, (li_classifier*)get_ptr_array(e->field_classifiers, i));
    write_int_array(f, e->field_ids);
  }
  // Zero programs become QB_ABSENT, in step with the reader, which reads nothing after a zero.
  uint32_t p = e->programs ? e->nb_programs : 0;
  if (!p) put(f, QB_ABSENT);
  else {
    put(f, p);
    write_static_d_strings(f, e->program_names);
    write_static_hash_string(f, e->program_index);
    for (uint32_t i = 0; i < p; i++) write_pli_program(f, e->programs[i]);
  }
  if (!e->nb_rules || !e->rule_starts) put(f, QB_ABSENT);
  else {
    put(f, e->nb_rules);
    for (int_array* a : {e->rule_starts, e->rule_items, e->rule_index, e->rule_concepts, e->rule_levels})
      write_int_array(f, a);
    write_d_string(f, e->rule_kinds);
    put(f, e->nb_removal_rules);
    put(f, e->nb_exception_rules);
    put(f, e->nb_rule_items);
  }
  // From here on the arrays decide, not the count: an existing table with count 0 is written as 0
  // plus the table and comes back as a table, not as null.
  if (!e->dependencies) put(f, QB_ABSENT);
  else {
    put(f, e->nb_dependencies);
    write_int_array(f, e->dependencies);
  }
  if (!e->concept_ids || !e->concept_index) put(f, QB_ABSENT);
  else {
    put(f, e->nb_concepts);
    write_int_array(f, e->concept_ids);
    write_static_hash_string(f, e->concept_index);
  }
  if (!e->enabled) put(f, QB_ABSENT);
  else {
    put(f, e->nb_enabled);
    write_static_hash_long(f, e->enabled);
  }
  if (!e->export_concepts || !e->export_types) put(f, QB_ABSENT);
  else {
    put(f, e->nb_exports);
    write_int_array(f, e->export_concepts);
    write_int_array(f, e->export_types);
  }
  if (!e->stemming) put(f, QB_ABSENT);
  else {
    put(f, kStemmingMark);
    write_static_hash_long(f, e->stemming);
  }
  if (!e->field_name_bytes || !e->field_name_offsets) put(f, QB_ABSENT);
  else {
    put(f, e->nb_field_names);
    write_d_string(f, e->field_name_bytes);
    write_int_array(f, e->field_name_offsets);
    put(f, e->field_name_byte_count);
    put(f, e->default_fields);
    put(f, e->ignore_fields);
  }
  if (!e->classifier_concepts) put(f, QB_ABSENT);
  else {
    put(f, e->nb_classifier_concepts);
    write_int_array(f, e->classifier_concepts);
  }
  if (!e->predicate_bytes || !e->predicate_offsets) put(f, QB_ABSENT);
  else {
    put(f, e->nb_predicates);
    write_d_string(f, e->predicate_bytes);
    write_int_array(f, e->predicate_offsets);
    put(f, e->predicate_byte_count);
  }
  if (!e->fullpath_items || !e->fullpath_starts || !e->fullpath_index) put(f, QB_ABSENT);
  else {
    // Two counts come before the arrays: paths first, then items, as get_body takes them.
    put(f, e->nb_fullpaths);
    put(f, e->nb_fullpath_items);
    write_int_array(f, e->fullpath_items);
    write_int_array(f, e->fullpath_starts);
    write_static_hash_long(f, e->fullpath_index);
  }
  if (!e->debug_names) put(f, QB_ABSENT);
  else {
    put(f, e->nb_debug_names);
    put(f, e->debug_mode);
    write_static_d_strings(f, e->debug_names);
  }
  put(f, e->tokenization_mode);
  write_alph_o(f, e->alphabet);
}

}  // namespace

eli* read_eli(FILE* f) {
  in r{{f, false, false}};
  uint32_t tag = r.word();
  // The type and version are settled before a record is made, so these refusals have nothing to
  // release.
  if (!r.ok() || tag != ELI_FILE_TYPE) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  uint32_t version = r.word();
  if (r.cut || (version != 1 && version != 2)) {
    report_error_text(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  eli* e = new_eli();
  if (!e) return nullptr;
  get_body(r, e, version);
  if (!r.ok()) {
    // Speaks only when a check here cut the read and no report has been made yet, so one failure
    // gives one message.
    if (r.cut && !r.reported) report_error_text(ERR_ERROR, "Incorrect file type");
    // Key 0 matches the owner that new_eli left in the record; another key would make free_eli
    // return without releasing anything.
    free_eli(e, 0);
    return nullptr;
  }
  return e;
}

static eli* load_eli_unreported(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) return nullptr;
  uint32_t first = 0;
  eli* e = nullptr;
  // The header holds the type word too, so it is tested here and read_eli then reads the
  // collection's own tag after it.
  if (read_header_stream(f, &first) == ELI_FILE_TYPE) e = read_eli(f);
  close_file_cookies(f);
  return e;
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
eli* load_eli(const char* path) { return load_naming_file(path, load_eli_unreported); }

// The date is fetched once, so the check and the chosen version cannot disagree.
int32_t write_eli(FILE* f, eli* e) {
  if (!f || !e) return 0;
  int32_t date = get_compatibility_date();
  if (!writable(date, e)) return 0;
  uint32_t version = version_for_date(date);
  put(f, ELI_FILE_TYPE);
  put(f, version);
  put_body(f, e, version);
  return 1;
}

int32_t write_file_eli(FILE* f, eli* e) {
  if (!f || !e) return 0;
  set_binary_mode_stream(f);
  // Checked here as well as in write_eli, because by then the two header words would already be in
  // the stream.
  if (!writable(get_compatibility_date(), e)) return 0;
  put(f, 1);
  // The type appears twice in a file: once in this header and again as the tag that write_eli puts
  // before the version.
  put(f, ELI_FILE_TYPE);
  return write_eli(f, e);
}

int32_t save_eli(const char* path, eli* e) {
  // Tested before opening, since "wb" would empty an existing file even if the write were then
  // refused.
  if (!path || !e || !writable(get_compatibility_date(), e)) return 0;
  FILE* f = open_stream(path, "wb");
  if (!f) return 0;
  // The conditions on which write_file_eli refuses were tested above, so the result rests on the
  // close, which must give 0.
  write_file_eli(f, e);
  return close_file_cookies(f) == 0 ? 1 : 0;
}
