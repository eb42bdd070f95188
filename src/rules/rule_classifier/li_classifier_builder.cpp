// The collector of CLASSIFIER: and REGEX: entries: components, concepts,
// entry parsing, term segmentation and case folding.
//
// Keys are "/" + each token + "/". Plain entries go to the plain lists with
// their local concept_id id; annotated CLASSIFIER: entries and every REGEX:
// entry take the next entry index. Entries of a case-insensitive concept_id are
// folded before segmentation and go only to the folded lists.
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/shared/shared_bodies.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tagging/htagger/htagger.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

// Collects classifier and regex entries in growing lists for the classifier build to sort and
// pack. An entry call finds or adds the local concept, reads an optional bracketed annotation
// through read_groups, cuts out the term or expression, and appends text, info and id to a
// case-sensitive or a folded group of lists. Folding and the choice of list happen at that moment,
// so the alphabet, case-insensitive names, tokenizer or tagger and case tables have to be set
// before entries are added. clear_li_classifier_builder empties the entries but keeps the
// components and the used and case-insensitive concepts.
constexpr uint32_t JAPANESE_MULTI_DICTIONARY_KIND = 252342356;
constexpr uint32_t CHINESE_KIND = 12354039;
constexpr uint32_t UTF8_ENCODING = 85;

// Every list of the record, for creation, clearing and release.
#define LI_CB_INT_ARRAYS(X)                                                                                    \
  X(concept_set_sizes) X(plain_key_of_entry) X(entry_set_sizes) X(annotated_key_of_entry) X(entry_concepts)    \
  X(entry_group_counts) X(entry_group_starts) X(group_words) X(entry_kind_starts) X(plain_info_starts)          \
  X(plain_key_sets) X(plain_entry_concepts) X(key_order) X(reverse_order) X(annotated_info_starts)              \
  X(annotated_key_sets) X(annotated_entry_indexes) X(annotated_key_order) X(annotated_reverse_order)            \
  X(regex_entry_indexes) X(regex_info_starts) X(folded_regex_entry_indexes) X(folded_plain_concepts)           \
  X(folded_annotated_indexes)
// A member named in one of these lists is created, cleared and freed by the macros below.
// used_concepts is left out because clearing must not empty it.
#define LI_CB_STRINGS(X)                                                                                       \
  X(token_texts) X(group_kinds) X(plain_info_bytes) X(first_key_flags) X(group_first_flags)                    \
  X(annotated_info_bytes) X(annotated_first_key_flags) X(annotated_group_first_flags) X(regex_info_bytes)       \
  X(reverse_buffer)
#define LI_CB_STRING_LISTS(X)                                                                                  \
  X(concept_names) X(plain_entry_infos) X(plain_entry_keys) X(annotated_entry_infos) X(annotated_entry_keys)    \
  X(regex_texts) X(regex_entry_infos) X(folded_regex_texts) X(folded_regex_entry_infos) X(folded_plain_keys)    \
  X(folded_plain_infos) X(folded_annotated_keys) X(folded_annotated_infos)

template <class T>
void take(T* o) {
  if (o && o->owner == 0) o->ref_count++;
}

// The taggers' records begin with their reference count and owner key.
void take_record(void* o) {
  if (o && get_second_int_member(o) == 0) add_ref_object(o);
}

void give_back_tokenizer(tokenizer_o* t, uint32_t owner) {
  if (t) free_tokenizer_o(t, owner);
}

uint32_t append_int(int_array* a, uint32_t i, uint32_t v) {
  set_int_array(a, i, (int32_t)v);
  return i + 1;
}

}  // namespace

li_classifier_builder* new_li_classifier_builder(void) {
  // Zeroed memory makes owner and ref_count 0 and the pointers null, so a half-built record can go
  // to free_li_classifier_builder.
  li_classifier_builder* b = (li_classifier_builder*)alloc_zeroed_mem(sizeof(li_classifier_builder));
  if (!b) return nullptr;
  bool ok = true;
#define MAKE_INT(f)             \
  b->f = new_int_array(100);    \
  ok = ok && b->f;
#define MAKE_STRING(f)          \
  b->f = new_d_string(100);     \
  ok = ok && b->f;
#define MAKE_LIST(f)            \
  b->f = new_d_strings(100);    \
  ok = ok && b->f;
  LI_CB_INT_ARRAYS(MAKE_INT)
  LI_CB_STRINGS(MAKE_STRING)
  LI_CB_STRING_LISTS(MAKE_LIST)
#undef MAKE_INT
#undef MAKE_STRING
#undef MAKE_LIST
  b->used_concepts = new_int_array(100);
  b->concept_ids = new_hash_string(100, 0);
  b->concept_set_members = new_array_2d(100);
  b->entry_set_members = new_array_2d(100);
  b->concept_set_table = new_hash_lset(100, 100000);
  b->priority_by_name = new_hash_string(11, 0);
  b->priorities = new_hash_long(11);
  b->used_concept_positions = new_hash_long(11);
  b->folded_suffix = new_copy_d_string("_I");
  b->work = new_li_classifier_work();
  ok = ok && b->used_concepts && b->concept_ids && b->concept_set_members && b->entry_set_members && b->concept_set_table &&
       b->priority_by_name && b->priorities && b->used_concept_positions && b->folded_suffix && b->work;
  // The taggers and the paragraph tokenizer start switched off;
  // tokenize_term_li_classifier_builder turns uses_taggers on when a tagger does the segmenting.
  b->keep_tokenizer = b->keep_sentence_tokenizer = b->keep_case_semantic = b->keep_case_mapping = 1;
  if (!ok) {
    free_li_classifier_builder(b, 0);
    return nullptr;
  }
  clear_li_classifier_builder(b);
  return b;
}

void free_li_classifier_builder(li_classifier_builder* b, uint32_t owner) {
  // A call with the wrong owner key changes nothing, and while there is more than one holder only
  // the count drops.
  if (!b || b->owner != owner) return;
  if (b->ref_count > 1) {
    b->ref_count--;
    return;
  }
  // The components may be shared with classifiers, so the builder hands them back under its own
  // owner key instead of destroying them outright.
  give_back_tokenizer(b->tokenizer, owner);
  free_sentence_tkzo(b->sentence_tokenizer, owner);
  free_sentence_tkzo(b->paragraph_tokenizer, owner);
  free_htagger(b->htagger, owner);
  free_uhtagger(b->uhtagger, owner);
  free_case_semantic(b->case_semantic, owner);
  if (b->case_mapping) release_case_mapping(b->case_mapping, owner);
  if (b->concept_alphabet) release_alph_o(b->concept_alphabet, (int32_t)owner);
#define FREE_INT(f) free_array(b->f);
#define FREE_STRING(f) free_d_string(b->f);
// The list's owner key is read through the pointer, so a list that a failed creation never made
// has to be skipped by the null test.
#define FREE_LIST(f) \
  if (b->f) free_d_strings(b->f, b->f->owner);
  LI_CB_INT_ARRAYS(FREE_INT)
  free_array(b->used_concepts);
  LI_CB_STRINGS(FREE_STRING)
  LI_CB_STRING_LISTS(FREE_LIST)
#undef FREE_INT
#undef FREE_STRING
#undef FREE_LIST
  if (b->concept_ids) free_hash_string(b->concept_ids);
  if (b->priority_by_name) free_hash_string(b->priority_by_name);
  if (b->concept_set_members) free_int_array_2d(b->concept_set_members);
  if (b->entry_set_members) free_int_array_2d(b->entry_set_members);
  if (b->concept_set_table) free_hash_lset(b->concept_set_table);
  if (b->priorities) free_hash_long(b->priorities);
  if (b->used_concept_positions) free_hash_long(b->used_concept_positions);
  if (b->folded_concepts) free_hash_long(b->folded_concepts);
  free_d_string(b->folded_suffix);
  free_li_classifier_work(b->work, owner);
  free_mem(b);
}

void clear_li_classifier_builder(li_classifier_builder* b) {
  if (!b) return;
  // Counts and lists must be reset together: strings are appended to their lists, but ids are
  // written to int arrays at the count, so a stale count would pair a key with the wrong id.
  b->concept_count = b->concept_set_count = b->entry_set_count = b->entry_count = 0;
  b->group_word_count = b->token_text_size = b->group_kind_size = 0;
  b->plain_entry_count = b->annotated_entry_count = b->regex_count = b->folded_regex_count = 0;
  b->folded_plain_count = b->folded_annotated_count = 0;
  b->plain_info_size = b->plain_value_count = b->plain_key_count = 0;
  b->annotated_info_size = b->annotated_value_count = b->annotated_key_count = 0;
  b->regex_info_count = b->regex_info_size = 0;
  b->build_phase = 0;
#define CLEAR_INT(f) clear_int_array(b->f);
#define CLEAR_STRING(f) reset_d_string(b->f);
#define CLEAR_LIST(f) clear_d_strings(b->f);
  LI_CB_INT_ARRAYS(CLEAR_INT)
  LI_CB_STRINGS(CLEAR_STRING)
  LI_CB_STRING_LISTS(CLEAR_LIST)
#undef CLEAR_INT
#undef CLEAR_STRING
#undef CLEAR_LIST
  // Used concepts and case-insensitive concepts accumulate over the whole rule set.
  clear_hash_string(b->concept_ids);
  // Priorities go too, so they have to be set again for the next lot of entries.
  clear_hash_string(b->priority_by_name);
  clear_hash_long(b->priorities);
  clear_int_array_2d(b->concept_set_members);
  clear_int_array_2d(b->entry_set_members);
  // Must go with concept_set_count = 0: group_keys takes a number equal to the count as a new set.
  clear_hash_lset(b->concept_set_table);
}

// ---- setters

void set_tokenizer_li_classifier_builder(li_classifier_builder* b, tokenizer_o* t) {
  // Setting the same object again returns early, so its count isn't raised twice. The new
  // reference is taken before the old one is given back; the setters below keep this order.
  if (!b || b->tokenizer == t) return;
  take(t);
  give_back_tokenizer(b->tokenizer, b->owner);
  b->tokenizer = t;
}

void set_sentence_tokenizer_li_classifier_builder(li_classifier_builder* b, sentence_tkzo* t) {
  if (!b || b->sentence_tokenizer == t) return;
  take(t);
  free_sentence_tkzo(b->sentence_tokenizer, b->owner);
  b->sentence_tokenizer = t;
}

void set_htagger_li_classifier_builder(li_classifier_builder* b, htagger* t) {
  if (!b || b->htagger == t) return;
  take_record(t);
  free_htagger(b->htagger, b->owner);
  b->htagger = t;
}

void set_uhtagger_li_classifier_builder(li_classifier_builder* b, uhtagger* t) {
  if (!b || b->uhtagger == t) return;
  // A bundle keeps its count and owner key behind its kind word.
  if (t && t->owner == 0) t->ref_count++;
  free_uhtagger(b->uhtagger, b->owner);
  b->uhtagger = t;
}

void set_case_semantic_li_classifier_builder(li_classifier_builder* b, case_semantic* cs) {
  if (!b || b->case_semantic == cs) return;
  take(cs);
  free_case_semantic(b->case_semantic, b->owner);
  b->case_semantic = cs;
}

void set_case_mapping_li_classifier_builder(li_classifier_builder* b, case_mapping* m) {
  if (!b || b->case_mapping == m) return;
  take(m);
  if (b->case_mapping) release_case_mapping(b->case_mapping, b->owner);
  b->case_mapping = m;
}

int32_t set_paragraph_tokenizer_li_classifier_builder(li_classifier_builder* b, const char* configuration) {
  if (!b) return 1;
  // A null configuration is read as an empty one. uses_paragraphs is left as it is, and the build
  // shares this tokenizer only when that flag is set.
  sentence_tkzo* t = build_from_config_str_sentence_tkzo(configuration ? configuration : "", ",");
  // The builder's own reference counts, as a setter's does, so that the
  // classifiers sharing it release it only after the builder.
  take(t);
  free_sentence_tkzo(b->paragraph_tokenizer, b->owner);
  b->paragraph_tokenizer = t;
  return 1;
}

namespace {

// Gives the id in concept_alphabet, a different numbering from the local ids that
// add_concept_li_classifier_builder hands out. QB_ABSENT means no alphabet, no name or an unknown
// one.
uint32_t rule_set_id(li_classifier_builder* b, const char* name) {
  if (!b->concept_alphabet || !name || !*name) return QB_ABSENT;
  return find_alph_o(b->concept_alphabet, name);
}

}  // namespace

int32_t add_case_insensitive_concept_li_classifier_builder(li_classifier_builder* b, const char* name) {
  if (!b) return 1;
  // Must come before the entries of this concept: an entry is folded, and its list chosen, when it
  // is added.
  uint32_t id = rule_set_id(b, name);
  if (!b->folded_concepts) b->folded_concepts = new_hash_long(11);
  if (b->folded_concepts && id != QB_ABSENT) set_hash_long(b->folded_concepts, id, 1);
  b->folded_concept_count++;
  return 1;
}

// Kept by name; the build looks up the rule-set id later. Setting 0 has the same effect as setting
// nothing, as 0 is what a missing name returns.
void set_priority_li_classifier_builder(li_classifier_builder* b, const char* name, uint32_t priority) {
  if (b && name && *name) set_hash_string(b->priority_by_name, name, priority);
}

uint32_t get_priority_li_classifier_builder(li_classifier_builder* b, const char* name) {
  if (!b || !name || !*name) return 0;
  uint32_t p = find_hash_string(name, b->priority_by_name);
  return p == QB_ABSENT ? 0 : p;
}

// Appends the id on its first use only, so the list keeps first-use order: 7, 4, 7 gives {7, 4}
// and a count of 2. used_concept_positions holds the place of each id and serves as the test for
// repeats.
int32_t add_used_concept_li_classifier_builder(li_classifier_builder* b, uint32_t concept_id) {
  if (!b || concept_id == QB_ABSENT) return 1;
  if (find_hash_long(concept_id, b->used_concept_positions) != QB_ABSENT) return 1;
  set_hash_long(b->used_concept_positions, concept_id, b->used_concept_count);
  b->used_concept_count = append_int(b->used_concepts, b->used_concept_count, concept_id);
  return 1;
}

// Turns off the flags of components that one of the classifiers already holds, so the next build
// leaves them out. Flags are never turned on here. A later term segmented by a tagger sets
// uses_taggers again, so this call belongs after the entries.
void share_components_li_classifier_builder(li_classifier_builder* b, li_classifier* const* classifiers,
                                            uint32_t count) {
  if (!b || !classifiers) return;
  for (uint32_t i = 0; i < count; i++) {
    const li_classifier* c = classifiers[i];
    if (!c) continue;
    if (c->tokenizer) b->keep_tokenizer = 0;
    if (c->htagger || c->uhtagger) b->uses_taggers = 0;
    if (c->sentence_tokenizer) b->keep_sentence_tokenizer = 0;
    if (c->paragraph_tokenizer) b->uses_paragraphs = 0;
    if (c->case_semantic) b->keep_case_semantic = 0;
    if (c->case_mapping) b->keep_case_mapping = 0;
  }
}

void clear_keep_flags_li_classifier_builder(li_classifier_builder* b) {
  if (!b) return;
  b->uses_paragraphs = b->uses_taggers = b->keep_tokenizer = b->keep_sentence_tokenizer = 0;
  b->keep_case_semantic = b->keep_case_mapping = 0;
}

// ---- concepts and text

uint32_t find_concept_li_classifier_builder(li_classifier_builder* b, const char* name) {
  if (!b || !name) return QB_ABSENT;
  return find_hash_string(name, b->concept_ids);
}

// Adds without looking for the name, so callers test first, as concept_of does. The local id is
// the name's position in concept_names, which is why a failed append returns before the count
// moves.
uint32_t add_concept_li_classifier_builder(li_classifier_builder* b, const char* name) {
  if (!b) return QB_ABSENT;
  if (!name) name = "";
  uint32_t id = b->concept_count;
  if (append_d_strings(b->concept_names, name) == QB_ABSENT) return QB_ABSENT;
  // An empty name isn't entered in the hash, so each empty name added gets an id of its own.
  if (*name) set_hash_string(b->concept_ids, name, id);
  b->concept_count = id + 1;
  uint32_t rid = rule_set_id(b, name);
  if (rid != QB_ABSENT) add_used_concept_li_classifier_builder(b, rid);
  return id;
}

// Goes by rule-set id, so a name the alphabet lacks is taken as case-sensitive.
uint32_t is_case_insensitive_li_classifier_builder(li_classifier_builder* b, const char* name) {
  if (!b || !name || !*name || !b->folded_concept_count || !b->folded_concepts) return 0;
  uint32_t id = rule_set_id(b, name);
  return id != QB_ABSENT && find_hash_long(id, b->folded_concepts) != QB_ABSENT ? 1 : 0;
}

// Tries the case mapping first, then the letter table of the case semantic, then plain
// lowercasing. text must not point into out, which is emptied before text is read.
void fold_case_li_classifier_builder(d_string* out, const char* text, li_classifier_builder* b) {
  if (!out) return;
  reset_d_string(out);
  if (!text) return;
  if (b && b->case_mapping) {
    tolower_utf8_case_mapping(out, text, b->case_mapping);
  } else if (b && b->case_semantic && b->case_semantic->letters) {
    map_d_string_accentuated_char(out, text, b->case_semantic->letters);
  } else {
    tolower_d_string_case(out, text);
  }
}

// Fills out and returns the token count. 0 also stands for a missing tokenizer or work record, and
// add_classifier_entry_li_classifier_builder then stores no key.
uint32_t tokenize_term_li_classifier_builder(d_strings* out, const char* text, li_classifier_builder* b) {
  if (!out) return 0;
  clear_d_strings(out);
  if (!b || !text) return 0;
  if (b->uhtagger) {
    u_tokenizer_o* own = get_tokenizer_uhtagger(b->uhtagger);
    // The tagger bundle segments unless its own tokenizer is one of these two kinds; for those, or
    // without a bundle, the builder's tokenizer below does it.
    if (!own || (own->kind != JAPANESE_MULTI_DICTIONARY_KIND && own->kind != CHINESE_KIND)) {
      li_classifier_work* w = b->work;
      b->uses_taggers = 1;
      if (!w) return 0;
      if (!w->tagger_result) w->tagger_result = new_uhtagger_result(b->uhtagger);
      if (!w->tagger_context) w->tagger_context = new_uhtagger_context();
      uhtagger_result* r = (uhtagger_result*)w->tagger_result;
      uint32_t n = tag_text_uhtagger(r, text, UTF8_ENCODING, b->uhtagger, (uhtagger_context*)w->tagger_context);
      for (uint32_t i = 0; i < n; i++) {
        const char* word = get_word_uhtagger_result(r, i);
        append_d_strings(out, word ? word : "");
      }
      return out->count;
    }
  }
  tokenizer_o* t = b->tokenizer;
  if (!t) return 0;
  tkzo_state* s = new_state_tokenizer_o(t);
  if (!s) return 0;
  for (tkzo_state* k = first_token_tokenizer_o(t, s, text); k; k = next_token_tokenizer_o(t, s, text))
    append_n_d_strings(out, k->text->buf, (uint32_t)k->text->len);
  free_state_tokenizer_o(t, s, 0);
  return out->count;
}

// ---- entries

namespace {

// Scratch of one entry call, on loan from the pool. piece holds in turn a concept name, an
// alternative and then the term or expression; folded holds folded text and then the info string.
struct entry_parse {
  li_classifier_builder* b;
  d_strings* tokens;
  d_string* folded;
  d_string* piece;
};

// Local id of an entry's concept_id, added when new.
uint32_t concept_of(li_classifier_builder* b, const char* name) {
  uint32_t id = find_concept_li_classifier_builder(b, name);
  return id != QB_ABSENT ? id : add_concept_li_classifier_builder(b, name);
}

// Segments text (folded first when asked) into p.tokens; the token count.
uint32_t segment(entry_parse& p, const char* text, bool fold) {
  if (fold) {
    fold_case_li_classifier_builder(p.folded, text, p.b);
    text = p.folded->buf;
  }
  return tokenize_term_li_classifier_builder(p.tokens, text, p.b);
}

// Whether an annotation starting at body (its '[') is well formed: closed by
// ']' and, for REGEX: entries, each group naming its concept_id before ':'.
bool annotation_ok(const char* body, bool regex) {
  // Uses the same separators as read_groups, which steps past a separator without testing for the
  // end of the string, so the two must change together. "[export=PER:a,b;LOC:c]" passes; for a
  // regex "[export=a]" fails, as ']' comes before any ':'.
  const char* p = body + 1;
  for (;;) {
    if (strncmp(p, "export=", 7) == 0) p += 7;
    else if (!regex && strncmp(p, "coref=", 6) == 0) p += 6;
    // Only a ':' ahead of the first ',', ';' or ']' ends a concept name; a later one is part of
    // the text.
    const char* q = p;
    while (*q && !strchr(":,;]", *q)) q++;
    if (*q == ':') p = q + 1;
    else if (regex) return false;
    for (;;) {
      while (*p && !strchr(",;]", *p)) p++;
      if (!*p) return false;
      if (*p == ',') {
        p++;
        continue;
      }
      break;
    }
    if (*p == ']') return true;
    p++;  // ';': next group
  }
}

// Reads the groups of an annotation (body at '['), appending token texts and
// group words; returns the position after ']'. Kinds are recorded when
// with_kinds is set. The annotation was checked by annotation_ok.
const char* read_groups(entry_parse& p, const char* body, uint32_t entry_concept, bool with_kinds,
                        uint32_t* group_count) {
  // A group adds its concept, the offset of its first token text, the number of alternatives and
  // one token count per alternative; QB_ABSENT ends the entry. From empty tables, "[export=P:new
  // york,paris;L:x]", with "new york" cut into two tokens, gives P, 0, 2, 2, 1, L, 15, 1, 1,
  // QB_ABSENT: the texts before x take 4 + 5 + 6 bytes.
  li_classifier_builder* b = p.b;
  const char* s = body + 1;
  // Kept outside the loop, so a group without a prefix has the kind of the group before: in
  // "[coref=A:x;B:y]" both get '1'.
  char kind = '0';
  uint32_t groups = 0;
  for (;;) {
    if (strncmp(s, "export=", 7) == 0) {
      kind = '0', s += 7;
    } else if (with_kinds && strncmp(s, "coref=", 6) == 0) {
      kind = '1', s += 6;
    }
    uint32_t concept_id = entry_concept;
    const char* q = s;
    while (*q && !strchr(":,;]", *q)) q++;
    if (*q == ':') {
      set_n_d_string(p.piece, s, (uint64_t)(q - s));
      concept_id = concept_of(b, p.piece->buf);
      s = q + 1;
    }
    const char* concept_name = get_d_strings(nullptr, b->concept_names, concept_id);
    // Folding follows the group's concept, not the entry's, so a case-sensitive entry can hold
    // folded group texts and the other way round.
    bool fold = is_case_insensitive_li_classifier_builder(b, concept_name) != 0;
    uint32_t text_offset = b->token_text_size;
    // Token counts go after the three head words, written once the count is known.
    uint32_t head = b->group_word_count;
    uint32_t alternatives = 0;
    uint32_t at = head + 3;
    for (;;) {
      const char* e = s;
      while (*e && !strchr(",;]", *e)) e++;
      set_n_d_string(p.piece, s, (uint64_t)(e - s));
      uint32_t n = segment(p, p.piece->buf, fold);
      for (uint32_t k = 0; k < n; k++) {
        const char* tok = get_d_strings(nullptr, p.tokens, k);
        size_t len = strlen(tok);
        append_bytes_d_string(b->token_texts, tok, len + 1);
        b->token_text_size += (uint32_t)len + 1;
      }
      at = append_int(b->group_words, at, n);
      alternatives++;
      // Steps over the separator, which is then tested through *e and s[-1]: ',' goes on to the
      // next alternative, ';' to the next group, ']' ends the annotation.
      s = e + 1;
      if (*e != ',') break;
    }
    set_int_array(b->group_words, head, (int32_t)concept_id);
    set_int_array(b->group_words, head + 1, (int32_t)text_offset);
    set_int_array(b->group_words, head + 2, (int32_t)alternatives);
    b->group_word_count = at;
    if (with_kinds) {
      append_char_d_string(b->group_kinds, kind);
      b->group_kind_size++;
    }
    groups++;
    if (s[-1] == ']') break;
  }
  b->group_word_count = append_int(b->group_words, b->group_word_count, QB_ABSENT);
  *group_count = groups;
  return s;
}

// Takes the next entry index for an entry of the concept_id.
uint32_t new_entry(li_classifier_builder* b, uint32_t concept_id) {
  // One counter serves annotated CLASSIFIER: entries and REGEX: entries, so an index names one
  // entry in the whole builder. The defaults mean no groups and no kinds; callers with an
  // annotation overwrite them.
  uint32_t n = b->entry_count++;
  set_int_array(b->entry_concepts, n, (int32_t)concept_id);
  set_int_array(b->entry_group_counts, n, 0);
  set_int_array(b->entry_group_starts, n, 0);
  set_int_array(b->entry_kind_starts, n, (int32_t)QB_ABSENT);
  return n;
}

bool borrow(entry_parse& p, li_classifier_builder* b) {
  scratch_pool* sp = b->work ? b->work->scratch : nullptr;
  p.b = b;
  p.tokens = sp ? take_string_table_scratch_pool(sp) : nullptr;
  p.folded = sp ? get_tmp_d_string(sp) : nullptr;
  p.piece = sp ? get_tmp_d_string(sp) : nullptr;
  return p.tokens && p.folded && p.piece;
}

void give_back(entry_parse& p) {
  scratch_pool* sp = p.b->work->scratch;
  if (p.tokens) recycle_string_table_scratch_pool(sp, p.tokens);
  if (p.folded) release_tmp_d_string(sp, p.folded);
  if (p.piece) release_tmp_d_string(sp, p.piece);
}

}  // namespace

int32_t add_classifier_entry_li_classifier_builder(li_classifier_builder* b, const char* concept_name,
                                                   const char* body) {
  if (!b) return 0;
  if (!concept_name) concept_name = "";
  bool annotated = body && (strncmp(body, "[export=", 8) == 0 || strncmp(body, "[coref=", 7) == 0);
  // Checked before the concept is added, so a malformed annotation leaves the builder unchanged.
  if (annotated && !annotation_ok(body, false)) return 0;
  uint32_t concept_id = concept_of(b, concept_name);
  // An empty body still registers the concept above but returns 0;
  // add_regex_entry_li_classifier_builder returns 1 in the same case.
  if (!body || !*body) return 0;
  entry_parse p;
  if (!borrow(p, b)) {
    give_back(p);
    return 0;
  }
  bool fold = is_case_insensitive_li_classifier_builder(b, concept_name) != 0;
  uint32_t n = QB_ABSENT;
  const char* s = body;
  if (annotated) {
    n = new_entry(b, concept_id);
    uint32_t words = b->group_word_count, kinds = b->group_kind_size, groups = 0;
    s = read_groups(p, body, concept_id, true, &groups);
    set_int_array(b->entry_group_counts, n, (int32_t)groups);
    set_int_array(b->entry_group_starts, n, (int32_t)words);
    set_int_array(b->entry_kind_starts, n, (int32_t)kinds);
    if (*s) s++;  // the blank before the term
  }
  // Term up to the first ',' ("\c" stands for a ','), then the info text.
  d_string* term = p.piece;
  reset_d_string(term);
  // read_groups has already passed the annotation, so commas inside it can't end the term.
  // "a\cb,note" gives the term "a,b" and the info text "note".
  while (*s && *s != ',') {
    if (s[0] == '\\' && s[1] == 'c') {
      append_char_d_string(term, ',');
      s += 2;
    } else {
      append_char_d_string(term, *s++);
    }
  }
  const char* info_text = *s == ',' ? s + 1 : "";
  d_string* key = b->reverse_buffer;
  uint32_t count = segment(p, term->buf, fold);
  // A term without tokens adds no key but the call still returns 1; an annotated one has used up
  // its entry index by then.
  if (count) {
    reset_d_string(key);
    append_char_d_string(key, '/');
    for (uint32_t k = 0; k < count; k++) {
      append_d_string(key, get_d_strings(nullptr, p.tokens, k));
      append_char_d_string(key, '/');
    }
    // The info string: id, ':' and the text (reusing the folded buffer).
    d_string* info = p.folded;
    reset_d_string(info);
    // The number is the same one that goes to the ids list chosen below, entry index or local
    // concept id: concept 7 with the text "note" gives "7:note".
    append_uint_d_string(info, annotated ? n : concept_id);
    append_char_d_string(info, ':');
    append_d_string(info, info_text);
    // Key, info and id of an entry must land at the same position of one group of lists, so the
    // three writes belong together.
    if (annotated && !fold) {
      uint32_t i = b->annotated_entry_count++;
      append_d_strings(b->annotated_entry_keys, key->buf);
      append_d_strings(b->annotated_entry_infos, info->buf);
      set_int_array(b->annotated_entry_indexes, i, (int32_t)n);
    } else if (annotated) {
      uint32_t i = b->folded_annotated_count++;
      append_d_strings(b->folded_annotated_keys, key->buf);
      append_d_strings(b->folded_annotated_infos, info->buf);
      set_int_array(b->folded_annotated_indexes, i, (int32_t)n);
    } else if (!fold) {
      uint32_t i = b->plain_entry_count++;
      append_d_strings(b->plain_entry_keys, key->buf);
      append_d_strings(b->plain_entry_infos, info->buf);
      set_int_array(b->plain_entry_concepts, i, (int32_t)concept_id);
    } else {
      uint32_t i = b->folded_plain_count++;
      append_d_strings(b->folded_plain_keys, key->buf);
      append_d_strings(b->folded_plain_infos, info->buf);
      set_int_array(b->folded_plain_concepts, i, (int32_t)concept_id);
    }
  }
  give_back(p);
  return 1;
}

int32_t add_regex_entry_li_classifier_builder(li_classifier_builder* b, const char* concept_name,
                                              const char* body) {
  if (!b) return 0;
  if (!concept_name) concept_name = "";
  bool annotated = body && strncmp(body, "[export=", 8) == 0;
  if (annotated && !annotation_ok(body, true)) return 0;
  uint32_t concept_id = concept_of(b, concept_name);
  if (!body || !*body) return 1;
  entry_parse p;
  if (!borrow(p, b)) {
    give_back(p);
    return 0;
  }
  uint32_t n = new_entry(b, concept_id);
  // A lone ',' may be part of an expression, so the info is split off at ",INFO,". "ab+,INFO,x"
  // gives the expression "ab+" and the info text "x".
  const char* cut = strstr(body, ",INFO,");
  const char* end = cut ? cut : body + strlen(body);
  d_string* expression = p.piece;
  const char* s = body;
  if (annotated) {
    uint32_t words = b->group_word_count, groups = 0;
    // No kinds are read for regex entries, so entry_kind_starts keeps the QB_ABSENT from
    // new_entry.
    s = read_groups(p, body, concept_id, false, &groups);
    set_int_array(b->entry_group_counts, n, (int32_t)groups);
    set_int_array(b->entry_group_starts, n, (int32_t)words);
    if (s < end) s++;  // the blank before the expression
  }
  // If ",INFO," stands inside the annotation, read_groups stops past end. Without this step end -
  // s would be negative and wrap to a huge length.
  if (s > end) s = end;
  // The expression is stored as written, without folding or segmenting; for a case-insensitive
  // concept only the list differs.
  set_n_d_string(expression, s, (uint64_t)(end - s));
  d_string* info = p.folded;
  reset_d_string(info);
  append_uint_d_string(info, n);
  append_char_d_string(info, ':');
  if (cut) append_d_string(info, cut + 6);
  if (is_case_insensitive_li_classifier_builder(b, concept_name)) {
    uint32_t i = b->folded_regex_count++;
    append_d_strings(b->folded_regex_texts, expression->buf);
    set_int_array(b->folded_regex_entry_indexes, i, (int32_t)n);
    append_d_strings(b->folded_regex_entry_infos, info->buf);
  } else {
    uint32_t i = b->regex_count++;
    append_d_strings(b->regex_texts, expression->buf);
    set_int_array(b->regex_entry_indexes, i, (int32_t)n);
    append_d_strings(b->regex_entry_infos, info->buf);
  }
  give_back(p);
  return 1;
}
