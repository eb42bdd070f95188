/*
 * Creates, fills and releases the options record that matching calls read. Most setters store a
 * plain value; the rest manage what the record holds: two activation sets, a set of canonical
 * concepts, a set of ignored fields and two sentence tokenizers. Both activation sets go through
 * the same helpers, which turn names into ids with an alphabet and make a set on first use.
 * Whether a set exists matters as much as what it holds, since a missing activation set restricts
 * nothing while an empty one blocks every concept.
 */
#include "rules/rule_sets/li_context.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"

namespace {

constexpr uint32_t ACTIVATION_BUCKETS = 11;
constexpr uint32_t CANONICAL_BUCKETS = 10;
constexpr uint32_t IGNORED_FIELD_BUCKETS = 11;

// A missing alphabet or name counts as an unknown name, so callers have only QB_ABSENT to test
// for.
uint32_t find_name(alph_o* alphabet, const char* name) {
  if (!alphabet || !name) return QB_ABSENT;
  return find_alph_o(alphabet, name);
}

// Takes the address of the context's field so that a new set is stored there at once. Gives null
// when the set could not be made.
hash_long* ensure_set(hash_long** set, uint32_t buckets) {
  if (!*set) *set = new_hash_long(buckets);
  return *set;
}

// The set is made before the name is looked up. An unknown name therefore returns 0 but can leave
// an empty set behind, and is_in then answers 0 for every id.
int32_t add_one(hash_long** set, alph_o* alphabet, const char* name) {
  if (!alphabet || !name) return 0;
  if (!ensure_set(set, ACTIVATION_BUCKETS)) return 0;
  uint32_t id = find_name(alphabet, name);
  if (id == QB_ABSENT) return 0;
  set_hash_long(*set, id, 1);
  return 1;
}

// The separator is matched as a whole string: "a::b" with "::" gives a and b.
int32_t add_list(hash_long** set, alph_o* alphabet, const char* list, const char* separator) {
  // The set is made even for a null list, which turns "no restriction" into "nothing allowed" when
  // there was no set before.
  if (!ensure_set(set, ACTIVATION_BUCKETS) || !list) return 0;
  // An empty separator must not reach the loop: it would match everywhere with length 0, and p
  // would never move on.
  if (!separator || !*separator) separator = ",";
  size_t sep_len = strlen(separator);
  d_string* name = new_d_string(64);
  if (!name) return 0;
  // Ends the current name: a known one is added, an unknown one dropped, and the buffer is emptied
  // for the next.
  auto flush = [&]() {
    uint32_t id = find_name(alphabet, name->buf);
    if (id != QB_ABSENT) set_hash_long(*set, id, 1);
    reset_d_string(name);
  };
  // Names are taken exactly as written, spaces included: "a, b" cut at "," looks up "a" and " b".
  for (const char* p = list; *p;) {
    if (strncmp(p, separator, sep_len) == 0) {
      flush();
      p += sep_len;
    } else {
      append_char_d_string(name, *p++);
    }
  }
  // The last name has no separator after it, so it is still in the buffer when the loop ends.
  flush();
  free_d_string(name);
  return 0;
}

// Never makes a set. Removing the last id leaves the set in place but empty, so every concept is
// then blocked; it does not lift the restriction.
int32_t remove_one(hash_long* set, alph_o* alphabet, const char* name) {
  uint32_t id = find_name(alphabet, name);
  if (set && id != QB_ABSENT) remove_hash_long(set, id);
  return 1;
}

// Tells membership from no restriction: without a set the answer is 1 for any id.
int32_t is_in(hash_long* set, uint32_t id) {
  if (!set) return 1;
  return find_hash_long(id, set) != QB_ABSENT ? 1 : 0;
}

// A value other than 0 or 1 leaves the field as it was; setting 2 on a switch that is 1 keeps 1.
void set_switch(int32_t* field, int32_t value) {
  if (value == 0 || value == 1) *field = value;
}

// The tokenizer must not be null, since its count is raised without a test; both callers check
// first. The raised count is the context's own share, apart from the caller's.
void replace_tokenizer(sentence_tkzo** slot, sentence_tkzo* tokenizer) {
  if (*slot) free_sentence_tkzo(*slot, 0);
  tokenizer->ref_count++;
  *slot = tokenizer;
}

}  // namespace

li_context* new_li_context(void) {
  // Zeroed memory already is the default state, with null sets that restrict nothing and no
  // tokenizers; only the chunk size needs a value of its own.
  li_context* c = (li_context*)alloc_zeroed_mem(sizeof(li_context));
  if (c) c->chunk_size = LI_CONTEXT_CHUNK_SIZE;
  return c;
}

void free_li_context(li_context* c, uint32_t owner) {
  if (!c || c->owner != owner) return;
  // Counts 0 and 1 both lead to the release below, so a new context, whose count is 0, goes at the
  // first call. With a count of 2 the first call leaves 1 and the second frees.
  if (c->ref_count >= 2) {
    c->ref_count--;
    return;
  }
  free_concepts_context(c->concepts, 0);
  free_hash_long(c->canonical_concepts);
  free_hash_string(c->ignored_fields);
  free_sentence_tkzo(c->sentence_tokenizer, 0);
  free_sentence_tkzo(c->second_sentence_tokenizer, 0);
  free_hash_long(c->activation);
  free_hash_long(c->second_activation);
  free_mem(c);
}

int32_t reset_li_context(li_context* c) {
  if (!c) return 1;
  c->chunk_size = LI_CONTEXT_RESET_CHUNK_SIZE;
  if (c->activation) clear_hash_long(c->activation);
  if (c->second_activation) clear_hash_long(c->second_activation);
  return 1;
}

// Like most plain setters below, this stores the value without a range check, so what an odd value
// means is decided where it is read. The exceptions are the coreference switch and the three that
// use set_switch.
void set_fact_context_tokens_li_context(li_context* c, int32_t v) {
  if (c) c->fact_context_tokens = v;
}
void set_fact_context_bytes_li_context(li_context* c, int32_t v) {
  if (c) c->fact_context_bytes = v;
}
void set_selection_mode_li_context(li_context* c, int32_t v) {
  if (c) c->selection_mode = v;
}
void set_same_span_li_context(li_context* c, int32_t v) {
  if (c) c->same_span = v;
}
void set_sort_flag_li_context(li_context* c, int32_t v) {
  if (c) c->sort_flag = v;
}
void set_fact_dedup_li_context(li_context* c, int32_t v) {
  if (c) c->fact_dedup = v;
}
void set_chunk_size_li_context(li_context* c, uint32_t v) {
  if (c) c->chunk_size = v;
}
uint32_t get_chunk_size_li_context(li_context* c) { return c ? c->chunk_size : 0; }
void set_tag_expansion_li_context(li_context* c, int32_t v) {
  if (c) c->tag_expansion = v;
}
// Any non-zero value becomes 1, so 5 turns it on, whereas the switches set through set_switch
// ignore a 5.
void set_coref_switch_li_context(li_context* c, int32_t v) {
  if (c) c->coref_switch = v ? 1 : 0;
}
int32_t get_coref_switch_li_context(li_context* c) { return c ? c->coref_switch : 0; }
void set_document_type_li_context(li_context* c, int32_t v) {
  if (c) c->document_type = v;
}
int32_t get_document_type_li_context(li_context* c) { return c ? c->document_type : 0; }
void set_tagger_results_li_context(li_context* c, int32_t v) {
  if (c) set_switch(&c->tagger_results, v);
}
int32_t get_tagger_results_li_context(li_context* c) { return c ? c->tagger_results : 0; }
void set_replaced_text_li_context(li_context* c, int32_t v) {
  if (c) set_switch(&c->replaced_text, v);
}
int32_t get_replaced_text_li_context(li_context* c) { return c ? c->replaced_text : 0; }
void set_field_switch_li_context(li_context* c, int32_t v) {
  if (c) set_switch(&c->field_switch, v);
}
int32_t get_field_switch_li_context(li_context* c) { return c ? c->field_switch : 0; }
void set_merge_mode_li_context(li_context* c, int32_t v) {
  if (c) c->merge_mode = v;
}
int32_t get_merge_mode_li_context(li_context* c) { return c ? c->merge_mode : 0; }

int32_t prepare_ignore_fields_li_context(li_context* c, li* rules, li_match_state*) {
  // An existing set ends the call, so the fields come from the first rule set that has any; using
  // the context with another rule set later does not rebuild them.
  if (!c || !rules || rules->ignore_fields == QB_ABSENT || c->ignored_fields) return 1;
  const char* fields = get_field_string_li(rules->ignore_fields, rules);
  if (!fields) return 1;
  c->ignored_fields = new_hash_string(IGNORED_FIELD_BUCKETS, 0);
  d_string* piece = new_d_string(32);
  if (!c->ignored_fields || !piece) {
    free_d_string(piece);
    return 1;
  }
  // Each piece is stored before the test for a further comma, so the last one is not lost. "a,,b"
  // gives "a", "" and "b"; "a," gives "a" and "", because p then stands on the terminator and the
  // length is 0.
  for (const char* p = fields;;) {
    const char* comma = strchr(p, ',');
    set_n_d_string(piece, p, comma ? (uint64_t)(comma - p) : strlen(p));
    set_hash_string(c->ignored_fields, piece->buf, 1);
    if (!comma) break;
    p = comma + 1;
  }
  free_d_string(piece);
  return 1;
}

int32_t add_activation_li_context(li_context* c, alph_o* a, const char* name) {
  return c ? add_one(&c->activation, a, name) : 0;
}
int32_t add_activation_list_li_context(li_context* c, alph_o* a, const char* list, const char* separator) {
  return c ? add_list(&c->activation, a, list, separator) : 0;
}
void clear_activation_li_context(li_context* c) {
  if (c && c->activation) clear_hash_long(c->activation);
}
int32_t remove_activation_li_context(li_context* c, alph_o* a, const char* name) {
  return c ? remove_one(c->activation, a, name) : 1;
}
int32_t is_active_concept_li_context(li_context* c, uint32_t id) { return c ? is_in(c->activation, id) : 1; }

// The second set follows the same rules as the first but is separate from it: a name added here
// changes nothing for is_active_concept_li_context.
int32_t add_second_activation_li_context(li_context* c, alph_o* a, const char* name) {
  return c ? add_one(&c->second_activation, a, name) : 0;
}
int32_t add_second_activation_list_li_context(li_context* c, alph_o* a, const char* list, const char* separator) {
  return c ? add_list(&c->second_activation, a, list, separator) : 0;
}
void clear_second_activation_li_context(li_context* c) {
  if (c && c->second_activation) clear_hash_long(c->second_activation);
}
int32_t remove_second_activation_li_context(li_context* c, alph_o* a, const char* name) {
  return c ? remove_one(c->second_activation, a, name) : 1;
}
int32_t is_second_active_concept_li_context(li_context* c, uint32_t id) {
  return c ? is_in(c->second_activation, id) : 1;
}

// Needs no null test of its own, as both calls make one.
void clear_activations_li_context(li_context* c) {
  clear_activation_li_context(c);
  clear_second_activation_li_context(c);
}

// A null tokenizer is ignored, so this cannot be used to take the current one away.
void set_sentence_tokenizer_li_context(li_context* c, sentence_tkzo* t) {
  if (c && t) replace_tokenizer(&c->sentence_tokenizer, t);
}
sentence_tkzo* get_sentence_tokenizer_li_context(li_context* c) { return c ? c->sentence_tokenizer : nullptr; }
void set_second_sentence_tokenizer_li_context(li_context* c, sentence_tkzo* t) {
  if (c && t) replace_tokenizer(&c->second_sentence_tokenizer, t);
}
sentence_tkzo* get_second_sentence_tokenizer_li_context(li_context* c) {
  return c ? c->second_sentence_tokenizer : nullptr;
}

void load_second_sentence_tokenizer_li_context(li_context* c, const char* path) {
  if (!c || !path) return;
  // The new file is read before the old tokenizer is released, and the slot is then overwritten
  // whatever the loader gave.
  sentence_tkzo* loaded = load_sentence_tkzo(path);
  free_sentence_tkzo(c->second_sentence_tokenizer, 0);
  c->second_sentence_tokenizer = loaded;
}

sentence_tkzo* build_second_sentence_tokenizer_li_context(li_context* c, const char* configuration) {
  if (!c) return nullptr;
  // The old tokenizer goes before the build starts, so a failed build does not fall back to it.
  // The pointer returned on success still belongs to the context and is released at the next
  // replacement.
  free_sentence_tkzo(c->second_sentence_tokenizer, 0);
  c->second_sentence_tokenizer = build_from_config_str_sentence_tkzo(configuration, ",");
  if (c->second_sentence_tokenizer) c->second_sentence_tokenizer->ref_count++;
  return c->second_sentence_tokenizer;
}

// The tagger test comes before the set is made, so a rule set with neither kind leaves the context
// untouched. Unlike add_one, an unknown name still answers 1; the result tells whether recording
// is possible, not whether an id was added.
int32_t add_canonical_concept_li_context(li* rules, li_context* c, const char* name) {
  if (!name || !rules || !c || !rules->alphabet) return 0;
  if (!find_htagger_li(rules) && !find_uhtagger_li(rules)) return 0;
  if (!ensure_set(&c->canonical_concepts, CANONICAL_BUCKETS)) return 0;
  uint32_t id = find_alph_o(rules->alphabet, name);
  if (id != QB_ABSENT) set_hash_long(c->canonical_concepts, id, 1);
  return 1;
}
