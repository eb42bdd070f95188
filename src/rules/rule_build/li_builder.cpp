// The builder and its engine: construction, release, registrations and the
// services the translation, the collection import and the levels call.
#include "rules/rule_build/li_builder.h"

#include <stdlib.h>
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/eli.h"
#include "rules/rule_build/li_builder_internal.h"
#include "rules/rule_build/li_levels.h"
#include "rules/rule_build/li_rule_parse.h"
#include "rules/rule_build/li_rule_tree.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "extract/concepts/concepts.h"

namespace {

// Closes each run of codes in labels. A run is found by its start in label_offsets, and this mark
// tells where it stops.
constexpr uint32_t END_MARK = 100000001;
constexpr uint32_t ALPHABET_HINT = 100;

// Position is the rule id: add_rule_kind_names_li_builder stores the names from id 0 on, so
// LI_RULEID_EPSILON gets 0 and CCS_CONCEPTS_RULE gets 11. Reordering the table renumbers the
// kinds.
const char* const RULE_KIND_NAMES[12] = {
    "LI_RULEID_EPSILON",       "LI_RULEID_DEFAULT",         "LI_ACTUAL_TERM_RULE",  "LI_TAG_CAP_W_RULE",
    "LI_TOKEN_TYPE_RULE",      "LI_CIS_TERM_RULE",          "LI_CLASSIFIER_RULE",   "LI_CLASSIFIER_EXPORT_RULE",
    "LI_REGEX_RULE",           "LI_REGEX_EXPORT_RULE",      "LI_MORPHOLOGY_EXPNASION_RULE", "CCS_CONCEPTS_RULE"};

// Every list of the record, for creation and release.
#define LI_BUILDER_INT_ARRAYS(X)                                                                             \
  X(concept_symbols, 100) X(concept_kinds, 100) X(concept_levels, 100) X(export_flags, 100)                 \
  X(predicate_arg_counts, 100) X(predicate_priorities, 100) X(predicate_rule_ids, 100)                      \
  X(definition_priorities, 100) X(definition_rule_ids, 100) X(label_offsets, 100) X(labels, 1000)           \
  X(sequence_order, 100) X(sequence_concepts, 100) X(sequence_levels, 100) X(export_token_symbols, 50)      \
  X(export_token_types, 50) X(field_offsets, 11) X(field_classifier_ids, 11) X(signature_offsets, 100)       \
  X(fullpath_symbols, 100) X(fullpath_offsets, 100) X(dependency_pairs, 100) X(template_param_offsets, 11)   \
  X(template_param_counts, 11) X(no_break_concepts, 100)
// new_li_builder and free_li_builder expand the same list, so a field named here is both created
// and freed. A field of this type kept out of it needs its own line in both functions.
#define LI_BUILDER_STRING_LISTS(X)                                                                            \
  X(predicate_names) X(predicate_bodies) X(plio_names) X(plio_programs) X(definition_names)                  \
  X(definition_bodies) X(operator_bodies) X(no_break_names) X(no_break_bodies) X(field_file_names)           \
  X(not_texts) X(not_names) X(rule_texts) X(default_fields) X(ignore_fields) X(activations)
// Three uses share this type. The flag and kind strings hold one byte per predicate, definition or
// sequence, at the same index as the parallel lists. field_names and signatures pack
// NUL-terminated texts back to back. scratch is a working buffer that
// add_predicate_rule_li_builder and add_fullpath_li_builder overwrite.
#define LI_BUILDER_STRINGS(X)                                                                                 \
  X(predicate_flags) X(unique_flags) X(c_concept_flags) X(operator_kinds) X(reference_flags)                 \
  X(sequence_kinds) X(field_names) X(signatures) X(scratch) X(template_params)

alph_o* new_symbol_alphabet() {
  alp_dic_d143* d = new_alp_dic_d143(ALPHABET_HINT);
  if (!d) return nullptr;
  alph_o* a = init_alp_dic_d143(d);
  // Until the alphabet exists the dictionary still belongs to this function, so it is released
  // here on failure.
  if (!a) {
    rm_alp_dic_d143(d, 0);
    return nullptr;
  }
  // The empty text holds id 0; the node names take 1 to 67 in code order.
  for (uint32_t code = 1; code < LI_TOP_COUNT; code++) add_alph_o(a, li_top_to_string(code));
  return a;
}

// Appends one byte to a byte-flag string.
void append_flag(d_string* s, char value) { append_char_d_string(s, value); }

// The decimal number of a priority: optional blanks and sign, then digits up to
// the first non-digit; 0 without digits.
uint32_t parse_number(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic wraps modulo 2^32 on long input: "4294967297" gives 1.
  uint32_t n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10 + (uint32_t)(*p++ - '0');
  // A negative number comes back as its 32-bit two's complement. " -5" gives 4294967291, which the
  // callers' cast to int32_t stores as -5.
  return negative ? (uint32_t)(-(int64_t)n) : n;
}

// Adds each comma-separated item of text not yet in the list.
uint32_t add_list_items(d_strings* list, uint32_t count, const char* text) {
  // The caller owns the counter and must store the returned value. With count 0, "a,b,a,,c" stores
  // a, b and c and returns 3: the second a is a duplicate and the empty item is skipped. Blanks
  // are not trimmed, so "a, b" stores " b" as the second item.
  if (!text) return count;
  while (*text) {
    const char* end = strchr(text, ',');
    size_t n = end ? (size_t)(end - text) : strlen(text);
    bool seen = false;
    for (uint32_t i = 0; i < count && !seen; i++) {
      const char* item = get_d_strings(nullptr, list, i);
      // The lengths are compared first because the item in text is not NUL-terminated; without
      // that, "ab" would match a stored "abc".
      seen = strlen(item) == n && strncmp(item, text, n) == 0;
    }
    // An append that fails leaves the count alone, so the count covers only items really in the
    // list.
    if (!seen && n > 0 && append_n_tmp(list, text, (uint32_t)n) != QB_ABSENT) count++;
    if (!end) break;
    text = end + 1;
  }
  return count;
}

// Puts the list back into the comma-separated form add_list_items reads. The output is cleared
// first, so an empty list gives an empty text and not the previous content.
void join_list(d_string* out, const d_strings* list, uint32_t count) {
  if (!out) return;
  clear_d_string(out);
  for (uint32_t i = 0; i < count; i++) {
    if (i) append_char_d_string(out, ',');
    append_d_string(out, get_d_strings(nullptr, list, i));
  }
}

}  // namespace

// Returns what append_d_strings gives, or QB_ABSENT when the temporary copy cannot be made;
// add_list_items relies on that value to leave its count unchanged.
uint32_t append_n_tmp(d_strings* list, const char* text, uint32_t n) {
  // append_n_d_strings wants the NUL at byte n: copy the item first.
  d_string* item = new_d_string(n + 1);
  if (!item) return QB_ABSENT;
  set_n_d_string(item, text, n);
  uint32_t r = append_d_strings(list, item->buf);
  free_d_string(item);
  return r;
}

// ---- records

li_builder* new_li_builder(void) {
  // The zeroed record matters: all counters start at 0, owner and ref_count are 0, and members
  // that are not created below stay null for the tests in free_li_builder.
  li_builder* b = (li_builder*)alloc_zeroed_mem(sizeof(li_builder));
  if (!b) return nullptr;
  bool ok = true;
// The creation stands left of && so that it runs even after an earlier one failed. Swapping the
// operands would skip the remaining creations once ok is false.
#define MAKE_INTS(name, n) ok = (b->name = new_int_array(n)) && ok;
  LI_BUILDER_INT_ARRAYS(MAKE_INTS)
#undef MAKE_INTS
#define MAKE_LIST(name) ok = (b->name = new_d_strings(100)) && ok;
  LI_BUILDER_STRING_LISTS(MAKE_LIST)
#undef MAKE_LIST
#define MAKE_STRING(name) ok = (b->name = new_d_string(100)) && ok;
  LI_BUILDER_STRINGS(MAKE_STRING)
#undef MAKE_STRING
  ok = (b->predicate_arg_names = new_array_2d(100)) && ok;
  ok = (b->concept_map = new_hash_string(1000, 0)) && ok;
  ok = (b->plio_map = new_hash_string(11, 0)) && ok;
  ok = (b->field_map = new_hash_string(11, 0)) && ok;
  ok = (b->signature_map = new_hash_string(100, 0)) && ok;
  ok = (b->template_map = new_hash_string(11, 0)) && ok;
  ok = (b->activation_map = new_hash_string(11, 0)) && ok;
  ok = (b->enabled = new_hash_long(10)) && ok;
  ok = (b->fullpath_map = new_hash_long(101)) && ok;
  ok = (b->instance_map = new_hash_long(11)) && ok;
  ok = (b->field_files = new_ptr_array(11)) && ok;
  ok = (b->field_classifiers = new_ptr_array(11)) && ok;
  ok = (b->elis = new_ptr_array(10)) && ok;
  ok = (b->alphabet = new_symbol_alphabet()) && ok;
  ok = (b->classifier_builder = new_li_classifier_builder()) && ok;
  ok = (b->dependancies = new_li_builder_dependancies()) && ok;
  if (ok) {
    b->enabled->refcount = 1;
    // One reference for the builder, one for the classifier builder sharing it.
    add_ref_alph_o(b->alphabet);
    add_ref_alph_o(b->alphabet);
    b->classifier_builder->concept_alphabet = b->alphabet;
  }
  // Zero cannot mean "no field", since add_field_li_builder gives id 0 to the first field.
  b->default_field = QB_ABSENT;
  b->ignored_field = QB_ABSENT;
  if (!ok) {
    // The zeroed record has owner 0, so this call passes the owner test and frees what was
    // created.
    free_li_builder(b, 0);
    return nullptr;
  }
  return b;
}

// A call with the wrong owner does nothing. With ref_count 2 or more only the count drops; 0 and 1
// both destroy the record, so a fresh builder, which starts at 0, goes at the first call.
void free_li_builder(li_builder* b, uint32_t owner) {
  if (!b || b->owner != owner) return;
  if (b->ref_count >= 2) {
    b->ref_count--;
    return;
  }
#define FREE_INTS(name, n) free_array(b->name);
  LI_BUILDER_INT_ARRAYS(FREE_INTS)
#undef FREE_INTS
#define FREE_LIST(name) free_d_strings(b->name, 0);
  LI_BUILDER_STRING_LISTS(FREE_LIST)
#undef FREE_LIST
#define FREE_STRING(name) free_d_string(b->name);
  LI_BUILDER_STRINGS(FREE_STRING)
#undef FREE_STRING
  free_d_strings_2d(b->predicate_arg_names);
  if (b->concept_map) free_hash_string(b->concept_map);
  if (b->plio_map) free_hash_string(b->plio_map);
  if (b->field_map) free_hash_string(b->field_map);
  if (b->signature_map) free_hash_string(b->signature_map);
  if (b->template_map) free_hash_string(b->template_map);
  if (b->activation_map) free_hash_string(b->activation_map);
  if (b->enabled) free_hash_long(b->enabled);
  if (b->fullpath_map) free_hash_long(b->fullpath_map);
  if (b->instance_map) free_hash_long(b->instance_map);
  // Not created by new_li_builder, so it is null unless something filled it later; the same holds
  // for concept_set and synonyms below.
  if (b->stemming_map) free_hash_long(b->stemming_map);
  if (b->field_files) {
    // Runs over the whole size of the array and not over a count of files, so empty slots are
    // expected and skipped.
    for (uint32_t i = 0; i < b->field_files->size; i++) {
      FILE* f = (FILE*)get_ptr_array(b->field_files, i);
      if (f) fclose(f);
    }
    free_array(b->field_files);
  }
  if (b->field_classifiers) {
    for (uint32_t i = 0; i < b->field_classifier_count; i++)
      free_li_classifier((li_classifier*)get_ptr_array(b->field_classifiers, i), 0);
    free_array(b->field_classifiers);
  }
  if (b->elis) {
    for (uint32_t i = 0; i < b->eli_count; i++) {
      eli* e = (eli*)get_ptr_array(b->elis, i);
      if (e) free_eli(e, e->owner);
    }
    free_array(b->elis);
  }
  if (b->concept_set) free_concepts(b->concept_set, (uint32_t)b->concept_set->owner);
  // Gives back the reference set_synonym_list_li_builder took when the list was set.
  if (b->synonyms) free_clmatcher(b->synonyms, b->synonyms->owner);
  release_language_objects_li_builder(b);
  if (b->classifier_builder) free_li_classifier_builder(b->classifier_builder, b->classifier_builder->owner);
  if (b->dependancies) free_li_builder_dependancies(b->dependancies, b->dependancies->owner);
  // The classifier builder shares this alphabet under a reference of its own, so only the
  // builder's reference is given back here.
  if (b->alphabet) release_alph_o(b->alphabet, b->alphabet->owner);
  free_mem(b);
}

li_builder_engine* new_li_builder_engine(void) {
  li_builder_engine* e = (li_builder_engine*)alloc_zeroed_mem(sizeof(li_builder_engine));
  if (!e) return nullptr;
  // As in new_li_builder, each creation is evaluated before the old ok, so a failure does not stop
  // the later ones and the engine is released as a whole at the end.
  bool ok = (e->scratch = new_scratch_pool()) != nullptr;
  ok = (e->main_program = new_li_rule_tree()) && ok;
  ok = (e->or_list = new_li_rule_tree()) && ok;
  ok = (e->spare = new_li_rule_tree()) && ok;
  ok = (e->alternatives = new_li_rule_tree()) && ok;
  ok = (e->eli_fields = new_hash_string(11, 1)) && ok;
  ok = (e->substitutions = new_hash_long(11)) && ok;
  ok = (e->arg_stack = new_int_array(100)) && ok;
  ok = (e->arg_names = new_d_strings(100)) && ok;
  ok = (e->arg_starts = new_int_array(100)) && ok;
  ok = (e->arg_record_counts = new_int_array(100)) && ok;
  ok = (e->arg_records = new_int_array(100)) && ok;
  ok = (e->tag_pairs = new_int_array(100)) && ok;
  ok = (e->params = new_int_array(100)) && ok;
  ok = (e->markers = new_int_array(100)) && ok;
  ok = (e->string_tokens = new_int_array(100)) && ok;
  ok = (e->tokens = new_d_strings(100)) && ok;
  ok = (e->text = new_d_string(100)) && ok;
  ok = (e->word = new_d_string(32)) && ok;
  ok = (e->tag = new_d_string(8)) && ok;
  // Without the rule grammars the context has no parser: operator rules then
  // fail to parse, the other translations work.
  ok = (e->parse = new_li_rule_parse_context()) && ok;
  // The parse context itself must exist, even though it may lack a parser; a null context makes
  // the whole engine fail.
  if (!ok) {
    free_li_builder_engine(e, 0);
    return nullptr;
  }
  return e;
}

// Unlike free_li_builder there is no owner test and no reference count: the first call destroys
// the engine, whatever owner is passed.
void free_li_builder_engine(li_builder_engine* e, uint32_t owner) {
  (void)owner;
  if (!e) return;
  if (e->tagger_result) free_uhtagger_result((uhtagger_result*)e->tagger_result, 0);
  if (e->main_program) free_li_rule_tree(e->main_program, e->main_program->owner);
  if (e->or_list) free_li_rule_tree(e->or_list, e->or_list->owner);
  if (e->spare) free_li_rule_tree(e->spare, e->spare->owner);
  if (e->alternatives) {
    // The children are reached through the alternatives tree, so they have to go before the tree
    // itself.
    free_children_li_builder_engine(e->alternatives);
    free_li_rule_tree(e->alternatives, e->alternatives->owner);
  }
  if (e->scratch) release_scratch_pool(e->scratch, 0);
  if (e->parse) free_li_rule_parse_context(e->parse, e->parse->owner);
  if (e->eli_fields) free_hash_string(e->eli_fields);
  if (e->substitutions) free_hash_long(e->substitutions);
  free_array(e->arg_stack);
  free_d_strings(e->arg_names, 0);
  free_array(e->arg_starts);
  free_array(e->arg_record_counts);
  free_array(e->arg_records);
  free_array(e->tag_pairs);
  free_array(e->params);
  free_array(e->markers);
  free_array(e->string_tokens);
  free_d_strings(e->tokens, 0);
  free_d_string(e->text);
  free_d_string(e->word);
  free_d_string(e->tag);
  free_mem(e);
}

// ---- concepts and symbols

uint32_t get_symbol_id_li_builder(li_builder* b, const char* text) {
  if (!b || !b->alphabet || !text) return QB_ABSENT;
  // Lookup and registration in one: asking for the id of an unknown text adds it to the alphabet.
  // Callers that only want to test a name should use concept_index_li_builder, which adds nothing.
  return add_alph_o(b->alphabet, text);
}

// The result is the concept's index in concept_symbols, concept_kinds and export_flags, not its
// symbol id in the alphabet. The two numberings are separate, and concept_symbols leads from the
// first to the second.
uint32_t concept_index_li_builder(li_builder* b, const char* name) {
  if (!b || !name) return QB_ABSENT;
  return find_hash_string(name, b->concept_map);
}

// The first registration decides the kind. Registering a known name again returns its old index
// and leaves kind and export flag as they are.
uint32_t register_concept_li_builder(li_builder* b, const char* name, uint32_t kind) {
  if (!b || !name) return QB_ABSENT;
  uint32_t index = find_hash_string(name, b->concept_map);
  uint32_t symbol = get_symbol_id_li_builder(b, name);
  if (index != QB_ABSENT) return index;
  // The next index is the current count, which keeps the arrays below parallel. The count moves on
  // only after every entry is written.
  index = b->concept_count;
  set_hash_string(b->concept_map, name, index);
  set_int_array(b->concept_kinds, index, (int32_t)kind);
  set_int_array(b->export_flags, index, 0);
  set_int_array(b->concept_symbols, index, (int32_t)symbol);
  b->concept_count++;
  return index;
}

namespace {

// Stores the text as the next rule id's text; the id.
uint32_t add_rule_text(li_builder* b, const char* text) {
  // The id is the slot in rule_texts, so texts must be added through this function for ids and
  // slots to stay in step.
  set_d_strings(b->rule_texts, b->rule_id_count, text);
  return b->rule_id_count++;
}

// Reads the option group and the priority of a concept definition.
void read_options(const char* options, bool* exported, uint32_t* priority) {
  *exported = false;
  *priority = 0;
  // Without options a concept is not exported and has priority 0.
  if (!options) return;
  const char* p = options;
  if (*p == '[') {
    const char* close = strchr(p, ']');
    if (close) {
      // Items of the form "export=" value, one after another up to ']'; the
      // seven characters of "export=" are skipped without comparing them.
      const char* q = p + 1;
      // For "[export=text,export=id]" the first pass skips to "text" and sets the flag, the comma
      // leads to the second item, and "id" is too short to compare, so the result is exported.
      // Requiring seven characters before ']' keeps the skip inside the brackets.
      while (q < close && close - q >= 7) {
        q += 7;
        // The length test keeps the comparison in front of ']'. The flag is only ever raised, so a
        // later item cannot take it back.
        if (close - q >= 4 && strncmp(q, "text", 4) == 0) *exported = true;
        const char* next = (const char*)memchr(q, ',', (size_t)(close - q));
        if (!next) break;
        q = next + 1;
      }
      p = close + 1;
      if (*p) p++;
    }
  }
  const char* colon = strchr(p, ':');
  if (colon) p = colon + 1;
  else p += strlen(p);
  if (strncmp(p, "PRIORITY=", 9) == 0) *priority = parse_number(p + 9);
}

}  // namespace

int32_t add_concept_rule_li_builder(li_builder* b, const char* name, const char* body, const char* options,
                                    uint32_t kind) {
  // The result is 1 whether the rule was stored or ignored for an empty name or body, so callers
  // cannot tell the two apart from it.
  if (!b || !name || !*name || !body || !*body) return 1;
  uint32_t rule_id = QB_ABSENT;
  // Rule texts are kept only while tracing; otherwise the definition carries QB_ABSENT as its rule
  // id.
  if (b->tracing) rule_id = add_rule_text(b, body);
  bool exported;
  uint32_t priority;
  read_options(options, &exported, &priority);
  uint32_t index = register_concept_li_builder(b, name, kind == 1 ? LI_CONCEPT_KIND_C_CONCEPT : LI_CONCEPT_KIND_CONCEPT);
  // Needed because registration does not change the kind of a known name: a concept first seen as
  // plain must still become a C concept here.
  if (kind == 1) set_int_array(b->concept_kinds, index, LI_CONCEPT_KIND_C_CONCEPT);
  add_used_concept_li_classifier_builder(b->classifier_builder, (uint32_t)get_int_array(b->concept_symbols, index));
  // Only raised, never reset: one exporting definition is enough, and later definitions of the
  // same name without the option leave it set.
  if (exported) set_int_array(b->export_flags, index, 1);
  // This is the definition's index, not the concept's. A name defined three times has one concept
  // index but three definition slots, and all the definition lists and flag strings below must get
  // exactly one entry at this index.
  uint32_t n = b->definition_count;
  set_d_strings(b->definition_names, n, name);
  // Each definition fills one of two lists and puts an empty text in the other. Kinds 3 and 2 go
  // to operator_bodies with operator kind bytes 3 and 1; the rest go to definition_bodies with
  // byte 0.
  if (kind == 3) {
    // Name A with body "b c" becomes REMOVE_ITEM "A" b c, so the removal is handled as an operator
    // rule.
    d_string* text = new_printf_d_string("REMOVE_ITEM \"%s\" %s", name, body);
    set_d_strings(b->operator_bodies, n, text ? text->buf : "");
    free_d_string(text);
    set_d_strings(b->definition_bodies, n, "");
    append_flag(b->operator_kinds, 3);
  } else if (kind == 2) {
    set_d_strings(b->operator_bodies, n, body);
    set_d_strings(b->definition_bodies, n, "");
    append_flag(b->operator_kinds, 1);
  } else {
    set_d_strings(b->operator_bodies, n, "");
    set_d_strings(b->definition_bodies, n, body);
    append_flag(b->operator_kinds, 0);
  }
  append_flag(b->c_concept_flags, kind == 1 ? 1 : 0);
  set_int_array(b->definition_priorities, n, (int32_t)priority);
  // Marks bodies that contain "_ref{" or "_ref[" anywhere in the text; this is a plain substring
  // test, not a parse.
  append_flag(b->reference_flags, (strstr(body, "_ref{") || strstr(body, "_ref[")) ? 1 : 0);
  set_int_array(b->definition_rule_ids, n, (int32_t)rule_id);
  b->definition_count++;
  return 1;
}

int32_t add_predicate_rule_li_builder(li_builder* b, const char* name, uint32_t nargs, const d_strings* args,
                                      const char* body, uint32_t predicate, uint32_t unique) {
  if (!b || !name || !*name || !body || !*body) return 1;
  uint32_t rule_id = QB_ABSENT;
  // Taken before the priority prefix is cut off, so the traced text is the body as the caller gave
  // it.
  if (b->tracing) rule_id = add_rule_text(b, body);
  uint32_t priority = 0;
  // "PRIORITY=7:x y" gives priority 7 and the body "x y". Without a colon nothing is left and the
  // stored body is empty.
  if (strncmp(body, "PRIORITY=", 9) == 0) {
    priority = parse_number(body + 9);
    const char* colon = strchr(body, ':');
    body = colon ? colon + 1 : body + strlen(body);
  }
  register_concept_li_builder(b, name, LI_CONCEPT_KIND_PREDICATE);
  uint32_t n = b->predicate_count;
  set_d_strings(b->predicate_names, n, name);
  set_d_strings(b->predicate_bodies, n, body);
  set_int_array(b->predicate_arg_counts, n, (int32_t)nargs);
  // Without an argument list the nargs names are still written, as empty texts, so the row matches
  // predicate_arg_counts.
  for (uint32_t i = 0; i < nargs; i++)
    set_d_strings_2d(b->predicate_arg_names, n, i, args ? get_d_strings(nullptr, args, i) : "");
  append_flag(b->predicate_flags, predicate ? 1 : 0);
  append_flag(b->unique_flags, unique ? 1 : 0);
  set_int_array(b->predicate_priorities, n, (int32_t)priority);
  set_int_array(b->predicate_rule_ids, n, (int32_t)rule_id);
  b->predicate_count++;
  // The signature name(a, b), kept once.
  d_string* s = b->scratch;
  // Name P with arguments a and b gives "P(a, b)", and without arguments "P()". The text lives in
  // the shared scratch buffer, so it must be handed on before anything else uses that buffer.
  set_printf_d_string(s, "%s(", name);
  for (uint32_t i = 0; i < nargs; i++) {
    if (i) append_d_string(s, ", ");
    append_d_string(s, args ? get_d_strings(nullptr, args, i) : "");
  }
  append_d_string(s, ")");
  add_predicate_signature_li_builder(b, s->buf);
  return 1;
}

int32_t add_predicate_signature_li_builder(li_builder* b, const char* signature) {
  if (!b || !signature) return 1;
  // The same predicate may have many rules with equal signatures; only the first one is stored.
  if (find_hash_string(signature, b->signature_map) != QB_ABSENT) return 1;
  // Signatures lie back to back with their NULs. If "P(a)" comes first it takes 5 bytes from
  // offset 0, and the next one starts at 5. The offset must be recorded before signature_bytes
  // moves on.
  set_int_array(b->signature_offsets, b->signature_count, (int32_t)b->signature_bytes);
  size_t n = strlen(signature);
  append_bytes_d_string(b->signatures, signature, n + 1);
  b->signature_bytes += (uint32_t)n + 1;
  set_hash_string(b->signature_map, signature, b->signature_count++);
  return 1;
}

int32_t add_no_break_rule_li_builder(li_builder* b, const char* concept_name, const char* body) {
  if (!b || !body || !*body) return 1;
  // The running number makes each generated name new, so every no-break rule gets a concept of its
  // own.
  d_string* name = new_printf_d_string("no_break_%u", b->no_break_count);
  if (!name) return 1;
  set_d_strings(b->no_break_bodies, b->no_break_count, body);
  set_d_strings(b->no_break_names, b->no_break_count, name->buf);
  register_concept_li_builder(b, name->buf, LI_CONCEPT_KIND_NO_BREAK);
  // 0 stands for "no concept named"; in the alphabet made by new_symbol_alphabet that id belongs
  // to the empty text, so it cannot clash with a name.
  uint32_t named = concept_name && *concept_name ? get_symbol_id_li_builder(b, concept_name) : 0;
  set_int_array(b->no_break_concepts, b->no_break_count, (int32_t)named);
  b->no_break_count++;
  free_d_string(name);
  return 1;
}

int32_t add_plio_exec_li_builder(li_builder* b, const char* name, const char* program) {
  if (!b || !name) return 1;
  set_d_strings(b->plio_names, b->plio_count, name);
  set_d_strings(b->plio_programs, b->plio_count, program ? program : "");
  // The map leads from the name to the slot just filled; the increment comes last so that name,
  // program and map entry share one index.
  set_hash_string(b->plio_map, name, b->plio_count++);
  return 1;
}

int32_t set_priority_li_builder(li_builder* b, const char* name, uint32_t priority) {
  // Priorities set by name are kept in the classifier builder, apart from the per-rule ones in
  // definition_priorities and predicate_priorities.
  if (b && name && *name) set_priority_li_classifier_builder(b->classifier_builder, name, priority);
  return 1;
}

int32_t enable_concept_li_builder(li_builder* b, const char* name, uint32_t value) {
  (void)value;
  if (!b || !name || !*name) return 1;
  // Keyed by symbol id, so a name can be enabled before it is registered as a concept. The value
  // argument has no effect: each call enables.
  set_hash_long(b->enabled, get_symbol_id_li_builder(b, name), 1);
  // Counts calls, not distinct names; enabling one name twice adds 2.
  b->enabled_count++;
  return 1;
}

int32_t add_export_token_type_li_builder(li_builder* b, const char* name, uint32_t type) {
  if (!b || !name || !*name) return 1;
  set_int_array(b->export_token_symbols, b->export_token_count, (int32_t)get_symbol_id_li_builder(b, name));
  set_int_array(b->export_token_types, b->export_token_count, (int32_t)type);
  b->export_token_count++;
  return 1;
}

int32_t add_field_li_builder(li_builder* b, const char* name, uint32_t* id) {
  // Set first so that every early return leaves a defined id. The result 1 means a new field; 0
  // means either a known field, with its id, or bad input, with QB_ABSENT.
  if (id) *id = QB_ABSENT;
  if (!b || !name) return 0;
  uint32_t found = find_hash_string(name, b->field_map);
  if (found != QB_ABSENT) {
    if (id) *id = found;
    return 0;
  }
  uint32_t n = b->field_count;
  set_hash_string(b->field_map, name, n);
  // Same packing as the signatures: a field "ab" at offset 0 takes 3 bytes with its NUL, so the
  // next field's offset is 3.
  set_int_array(b->field_offsets, n, (int32_t)b->field_bytes);
  size_t len = strlen(name);
  append_bytes_d_string(b->field_names, name, len + 1);
  b->field_bytes += (uint32_t)len + 1;
  b->field_count++;
  if (id) *id = n;
  return 1;
}

int32_t add_default_fields_li_builder(li_builder* b, const char* text) {
  if (b) b->default_field_count = add_list_items(b->default_fields, b->default_field_count, text);
  return 1;
}

int32_t add_ignore_fields_li_builder(li_builder* b, const char* text) {
  if (b) b->ignore_field_count = add_list_items(b->ignore_fields, b->ignore_field_count, text);
  return 1;
}

void join_default_fields_li_builder(d_string* out, li_builder* b) {
  if (b) join_list(out, b->default_fields, b->default_field_count);
}

void join_ignore_fields_li_builder(d_string* out, li_builder* b) {
  if (b) join_list(out, b->ignore_fields, b->ignore_field_count);
}

int32_t set_synonym_list_li_builder(li_builder* b, clmatcher* synonyms) {
  if (!b) return 1;
  // The new reference is taken before the old one is dropped. Setting the list that is already set
  // would otherwise risk freeing it in between. A null argument just clears the list.
  if (synonyms) synonyms->refcount++;
  if (b->synonyms) free_clmatcher(b->synonyms, b->synonyms->owner);
  b->synonyms = synonyms;
  return 1;
}

int32_t add_rule_kind_names_li_builder(li_builder* b) {
  if (!b) return 1;
  // Starting again at 0 fixes the names to ids 0 to 11. Rule texts stored earlier would be
  // overwritten, so this has to run before rules are added under tracing.
  b->rule_id_count = 0;
  for (const char* name : RULE_KIND_NAMES) add_rule_text(b, name);
  return 1;
}

// ---- trigger sequences

int32_t add_trigger_codes_li_builder(li_builder* b, const int32_t* codes, uint32_t n, uint32_t concept_index,
                                     uint32_t kind) {
  if (!b) return 1;
  uint32_t s = b->sequence_count;
  // Two sequences of 3 and 2 codes occupy labels 0 to 3 and 4 to 6, marks included, so their
  // offsets are 0 and 4. The offset is taken before any code is appended.
  set_int_array(b->label_offsets, s, (int32_t)b->label_count);
  set_int_array(b->sequence_order, s, (int32_t)s);
  // One more than n, for the closing mark.
  reserve_doubling_int_array(b->labels, b->label_count + n + 1);
  for (uint32_t i = 0; i < n; i++) set_int_array(b->labels, b->label_count++, codes[i]);
  set_int_array(b->labels, b->label_count++, (int32_t)END_MARK);
  set_int_array(b->sequence_concepts, s, (int32_t)concept_index);
  // A removal sequence belongs to no level and keeps QB_ABSENT. The 0 of the others is provisional
  // until compute_levels_li_builder_dependancies replaces it.
  set_int_array(b->sequence_levels, s, kind == LI_TRIGGER_REMOVAL ? (int32_t)QB_ABSENT : 0);
  append_flag(b->sequence_kinds, (char)kind);
  if (kind == LI_TRIGGER_REMOVAL) b->removal_count++;
  else if (kind == LI_TRIGGER_UNLESS) b->unless_count++;
  b->sequence_count++;
  return 1;
}

int32_t add_trigger_sequence_li_builder(li_builder* b, li_rule_tree* labels, uint32_t concept_index, uint32_t kind) {
  if (!b || !labels) return 1;
  return add_trigger_codes_li_builder(b, labels->codes->items, labels->nb_codes, concept_index, kind);
}

// ---- services

int32_t is_concept_li_builder(li_builder* b, const char* name) {
  return concept_index_li_builder(b, name) != QB_ABSENT ? 1 : 0;
}

uint32_t get_concept_export_li_builder(li_builder* b, const char* name) {
  uint32_t index = concept_index_li_builder(b, name);
  // 0 covers both an unknown name and a known concept that is not exported.
  return index == QB_ABSENT ? 0 : (uint32_t)get_int_array(b->export_flags, index);
}

int32_t is_c_or_predicate_concept_li_builder(li_builder* b, uint32_t concept_index) {
  // The range test comes before the read, so an index no registration handed out counts as neither
  // kind.
  if (!b || concept_index >= b->concept_count) return 0;
  int32_t kind = get_int_array(b->concept_kinds, concept_index);
  return kind == LI_CONCEPT_KIND_C_CONCEPT || kind == LI_CONCEPT_KIND_PREDICATE ? 1 : 0;
}

tokenizer_o* get_tokenizer_li_builder(li_builder* b) {
  return b && b->classifier_builder ? b->classifier_builder->tokenizer : nullptr;
}

uint32_t get_priority_li_builder(li_builder* b, const char* name) {
  return b ? get_priority_li_classifier_builder(b->classifier_builder, name) : 0;
}

int32_t mark_tag_term_li_builder(li_builder* b, const char* term) {
  // One term starting with ':' switches the taggers on for the whole build; nothing here switches
  // them off again.
  if (b && term && term[0] == ':') b->classifier_builder->uses_taggers = 1;
  return 1;
}

void set_uses_para_li_builder(li_builder* b, int32_t value) {
  if (b) b->classifier_builder->uses_paragraphs = (uint32_t)value;
}

uint32_t is_case_insensitive_li_builder(li_builder* b, const char* name) {
  if (!b || !name || !*name) return 0;
  li_classifier_builder* c = b->classifier_builder;
  // Leaving early also avoids adding the name to the alphabet, which the id lookup below would do
  // for an unknown one.
  if (!c->folded_concepts || c->folded_concept_count == 0) return 0;
  uint32_t id = get_symbol_id_li_builder(b, name);
  return find_hash_long(id, c->folded_concepts) != QB_ABSENT ? 1 : 0;
}

int32_t set_case_insensitive_li_builder(li_builder* b, const char* name) {
  if (!b) return 1;
  if (name && *name) get_symbol_id_li_builder(b, name);
  return add_case_insensitive_concept_li_classifier_builder(b->classifier_builder, name);
}

void lowercase_li_builder(d_string* out, const char* text, li_builder* b) {
  if (b) fold_case_li_classifier_builder(out, text ? text : "", b->classifier_builder);
}

int32_t is_plain_word_li_builder(li_builder* b, const char* term) {
  if (!b || !term) return 0;
  // Plain means none of the special forms: no ':' term, not the two reserved words, and no concept
  // known to this builder or, further down, to the classifier builder.
  if (term[0] == ':' || strcmp(term, "_w") == 0 || strcmp(term, "_cap") == 0) return 0;
  if (is_concept_li_builder(b, term)) return 0;
  if (find_concept_li_classifier_builder(b->classifier_builder, term) != QB_ABSENT) return 0;
  return 1;
}

int32_t split_stem_term_li_builder(d_string* word, d_string* tag, const char* term, li_builder* b) {
  (void)b;
  if (!term) return 0;
  const char* at = strchr(term, '@');
  if (!at) return 0;
  // "run@V" gives word "run", tag "V" and result 1. "run@xy" also fills both outputs but returns
  // 0, so callers must go by the result and not by whether the outputs are set.
  set_n_d_string(word, term, (uint64_t)(at - term));
  set_d_string(tag, at + 1);
  const char* t = at + 1;
  // An empty tag is accepted. It must be handled before the strchr below, which would otherwise
  // find the terminating NUL of its own letter list.
  if (!*t) return 1;
  return t[1] == 0 && strchr("NnAaVv", t[0]) ? 1 : 0;
}

int32_t add_fullpath_ids_li_builder(li_builder* b, const int32_t* symbols, uint32_t name_symbol) {
  if (!b || !symbols) return 1;
  // The first path given for a name stays; later ones are ignored and still return 1.
  if (find_hash_long(name_symbol, b->fullpath_map) != QB_ABSENT) return 1;
  set_hash_long(b->fullpath_map, name_symbol, b->fullpath_count);
  set_int_array(b->fullpath_offsets, b->fullpath_count, (int32_t)b->fullpath_next);
  // The input must end with QB_ABSENT, since that is the only stop. The stored copy gets the same
  // end mark, which closes the run starting at fullpath_offsets.
  for (uint32_t i = 0; (uint32_t)symbols[i] != QB_ABSENT; i++)
    set_int_array(b->fullpath_symbols, b->fullpath_next++, symbols[i]);
  set_int_array(b->fullpath_symbols, b->fullpath_next++, (int32_t)QB_ABSENT);
  b->fullpath_count++;
  return 1;
}

int32_t add_fullpath_li_builder(li_builder* b, const char* text) {
  if (!b || !text) return 0;
  const char* colon = strchr(text, ':');
  if (!colon) return 0;
  // The text must not lie in the scratch buffer itself, because the buffer is rewritten for each
  // part while the text is still being read.
  d_string* s = b->scratch;
  set_n_d_string(s, text, (uint64_t)(colon - text));
  uint32_t name = get_symbol_id_li_builder(b, s->buf);
  if (find_hash_long(name, b->fullpath_map) != QB_ABSENT) return 1;
  set_hash_long(b->fullpath_map, name, b->fullpath_count);
  set_int_array(b->fullpath_offsets, b->fullpath_count, (int32_t)b->fullpath_next);
  const char* p = colon + 1;
  // "X:a/b" stores the symbols of a and b followed by QB_ABSENT under the name X, three slots in
  // all. An empty part, as in "a//b", is kept as the symbol of the empty text.
  for (;;) {
    const char* slash = strchr(p, '/');
    size_t n = slash ? (size_t)(slash - p) : strlen(p);
    set_n_d_string(s, p, n);
    set_int_array(b->fullpath_symbols, b->fullpath_next++, (int32_t)get_symbol_id_li_builder(b, s->buf));
    if (!slash) break;
    p = slash + 1;
  }
  set_int_array(b->fullpath_symbols, b->fullpath_next++, (int32_t)QB_ABSENT);
  b->fullpath_count++;
  return 1;
}

int32_t set_alphabet_li_builder(li_builder* b, alph_o* alphabet) {
  if (!b || !alphabet) return 1;
  // Both holders take their reference before the old alphabet is released, so passing the current
  // alphabet again does not drop it. Symbol ids stored so far, as in concept_symbols or
  // fullpath_map, are not translated and keep their meaning only if the new alphabet assigns the
  // same ids.
  add_ref_alph_o(alphabet);
  if (b->alphabet) release_alph_o(b->alphabet, b->alphabet->owner);
  b->alphabet = alphabet;
  li_classifier_builder* c = b->classifier_builder;
  add_ref_alph_o(alphabet);
  if (c->concept_alphabet) release_alph_o(c->concept_alphabet, c->concept_alphabet->owner);
  c->concept_alphabet = alphabet;
  return 1;
}

uint32_t count_eli_classifiers_li_builder(li_builder* b) {
  uint32_t n = 0;
  // The test of b in the loop condition makes a null builder count as 0; empty slots in the list
  // are passed over. The two counts below work the same way.
  for (uint32_t i = 0; b && i < b->eli_count; i++) {
    eli* e = (eli*)get_ptr_array(b->elis, i);
    if (e) n += e->nb_classifiers;
  }
  return n;
}

uint32_t count_eli_concepts_li_builder(li_builder* b) {
  uint32_t n = 0;
  for (uint32_t i = 0; b && i < b->eli_count; i++) {
    eli* e = (eli*)get_ptr_array(b->elis, i);
    if (e) n += e->nb_extractors;
  }
  return n;
}

uint32_t count_eli_field_classifiers_li_builder(li_builder* b) {
  uint32_t n = 0;
  for (uint32_t i = 0; b && i < b->eli_count; i++) {
    eli* e = (eli*)get_ptr_array(b->elis, i);
    if (e) n += e->nb_field_classifiers;
  }
  return n;
}

uint32_t get_mapped_eli_field_id_li_builder_engine(li_builder_engine* e, eli* collection, uint32_t field) {
  if (field == QB_ABSENT)
    REPORT_ERROR(ERR_ERROR, "Invalid field id in li trigger translation");
  if (!e) return QB_ABSENT;
  // The key joins the collection's address and the field number, so field 2 of two collections
  // gives two keys. Whoever fills eli_fields must build the key in this same format, and the entry
  // holds only while the collection stays at that address.
  d_string* key = new_printf_d_string("%p_%d", (void*)collection, (int32_t)field);
  if (!key) return QB_ABSENT;
  uint32_t id = find_hash_string(key->buf, e->eli_fields);
  free_d_string(key);
  return id;
}

// ---- concept dependencies of a build

namespace {

// Passed to the level computation as the callback that names a concept, with the builder as data.
// It goes from concept index to symbol id to text, and gives an empty text when the alphabet has
// none.
const char* concept_name(d_string* out, uint32_t concept_number, void* data) {
  li_builder* b = (li_builder*)data;
  clear_d_string(out);
  uint32_t symbol = (uint32_t)get_int_array(b->concept_symbols, concept_number);
  if (str_alph_o(b->alphabet, out, symbol) == QB_ABSENT) clear_d_string(out);
  return out->buf ? out->buf : "";
}

}  // namespace

uint32_t add_dependency_ids_li_builder_dependancies(li_builder_dependancies* deps, li_builder* builder,
                                                    uint32_t dependent, uint32_t used) {
  if (!deps || !builder) return 1;
  uint32_t added = add_edge_li_builder_dependancies(deps, dependent, used);
  // Pairs are recorded only when the edge call returns 1 and only if the build asked for them.
  if (added == 1 && builder->record_pairs) {
    // The counter counts integers, not pairs: the third pair goes to slots 4 and 5, dependent
    // first, and the counter ends at 6.
    uint32_t n = (uint32_t)builder->dependency_pair_count;
    set_int_array(builder->dependency_pairs, n, (int32_t)dependent);
    set_int_array(builder->dependency_pairs, n + 1, (int32_t)used);
    builder->dependency_pair_count += 2;
  }
  return 1;
}

uint32_t add_dependency_li_builder_dependancies(li_builder_dependancies* deps, li_builder* builder,
                                                const char* dependent, const char* used) {
  uint32_t a = concept_index_li_builder(builder, dependent);
  uint32_t u = concept_index_li_builder(builder, used);
  // Both names must already be registered; otherwise nothing is added and the result is 0. Once
  // both are known the result is 1, even if no pair was recorded.
  if (a == QB_ABSENT || u == QB_ABSENT) return 0;
  return add_dependency_ids_li_builder_dependancies(deps, builder, a, u);
}

uint32_t compute_levels_li_builder_dependancies(li_builder_dependancies* deps, li_builder* builder) {
  if (!deps || !builder) return 0;
  uint32_t levels = 1;
  // On failure the function stops before level_count and the sequence levels are touched, so these
  // keep their earlier values.
  if (!compute_concept_levels_li_builder_dependancies(deps, builder->concept_count, builder->concept_levels, &levels,
                                                      concept_name, builder, builder->callback))
    return 0;
  builder->level_count = levels;
  // Each sequence takes the level of its concept, so this has to run after the last sequence and
  // dependency have been added. Sequences added later would keep the provisional 0.
  for (uint32_t s = 0; s < builder->sequence_count; s++) {
    uint8_t kind = (uint8_t)builder->sequence_kinds->buf[s];
    uint32_t concept_index = (uint32_t)get_int_array(builder->sequence_concepts, s);
    set_int_array(builder->sequence_levels, s,
                  kind == LI_TRIGGER_REMOVAL ? (int32_t)QB_ABSENT : get_int_array(builder->concept_levels, concept_index));
  }
  return 1;
}
