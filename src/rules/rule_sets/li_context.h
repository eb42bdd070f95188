// li_context: the options of matching calls. A caller creates one, sets its
// options and passes it with a rule set and a match state to every matching
// call. Matching only reads it, except for the ignored-field set, which the
// first call builds from the rule set.
//
// Setters and getters take a missing context and then do nothing or answer 0
// (is_active_concept_li_context answers 1: no set means every concept).
// Release: nothing for another owner key; at a count of 2 or more the count
// drops; otherwise every held object goes, then the record.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;
struct concepts_context;
struct hash_long;
struct hash_string;
struct li;
struct li_match_state;
struct sentence_tkzo;

constexpr uint32_t LI_CONTEXT_CHUNK_SIZE = 8192;
constexpr uint32_t LI_CONTEXT_RESET_CHUNK_SIZE = 32768;

struct li_context {
  uint32_t owner;
  uint32_t ref_count;
  concepts_context* concepts;         // XML field matching; released with the context
  int32_t fact_context_tokens;        // 100000000: whole sentences
  int32_t fact_context_bytes;
  int32_t selection_mode;             // 0 to 3
  int32_t same_span;
  int32_t sort_flag;
  int32_t fact_dedup;
  uint32_t chunk_size;                // 0: the whole text at once
  uint32_t pad0;
  hash_long* canonical_concepts;      // concept ids recorded with canonical texts
  int32_t tag_expansion;
  int32_t coref_switch;               // 0 or 1
  int32_t document_type;              // 0 and 2: try XML first
  uint32_t pad1;
  hash_string* ignored_fields;        // built once by prepare_ignore_fields_li_context
  int32_t coref_chains;
  uint32_t pad2;
  hash_long* activation;              // concepts allowed to give concept results
  hash_long* second_activation;       // concepts allowed to give fact results
  sentence_tkzo* sentence_tokenizer;  // one reference
  sentence_tkzo* second_sentence_tokenizer;  // paragraphs; one reference
  int32_t tagger_results;             // 0 or 1
  int32_t replaced_text;              // 0 or 1
  int32_t field_switch;               // 0 or 1
  int32_t merge_mode;                 // 0 append, 1 only new, 2 new and replace
};
static_assert(offsetof(li_context, owner) == 0);
static_assert(offsetof(li_context, ref_count) == 4);
static_assert(offsetof(li_context, concepts) == 8);
static_assert(offsetof(li_context, fact_context_tokens) == 16);
static_assert(offsetof(li_context, fact_context_bytes) == 20);
static_assert(offsetof(li_context, selection_mode) == 24);
static_assert(offsetof(li_context, same_span) == 28);
static_assert(offsetof(li_context, sort_flag) == 32);
static_assert(offsetof(li_context, fact_dedup) == 36);
static_assert(offsetof(li_context, chunk_size) == 40);
static_assert(offsetof(li_context, canonical_concepts) == 48);
static_assert(offsetof(li_context, tag_expansion) == 56);
static_assert(offsetof(li_context, coref_switch) == 60);
static_assert(offsetof(li_context, document_type) == 64);
static_assert(offsetof(li_context, ignored_fields) == 72);
static_assert(offsetof(li_context, coref_chains) == 80);
static_assert(offsetof(li_context, activation) == 88);
static_assert(offsetof(li_context, second_activation) == 96);
static_assert(offsetof(li_context, sentence_tokenizer) == 104);
static_assert(offsetof(li_context, second_sentence_tokenizer) == 112);
static_assert(offsetof(li_context, tagger_results) == 120);
static_assert(offsetof(li_context, replaced_text) == 124);
static_assert(offsetof(li_context, field_switch) == 128);
static_assert(offsetof(li_context, merge_mode) == 132);
static_assert(sizeof(li_context) == 136);

// A new matching context with every option off or 0 (no activation sets, no
// sentence tokenizers) and a chunk size of 8192 bytes; count 0, owner key 0.
// Released with free_li_context. Null when no memory.
li_context* new_li_context(void);
// Nothing for another owner; lowers a count of 2 or more; else frees the context with its
// concepts context, activation sets and sentence tokenizers.
void free_li_context(li_context* context, uint32_t owner);
// Resets context for a new run: the chunk size becomes 32768 bytes and both
// activation sets that exist are emptied (an existing empty set lets no
// concept through; a set never made lets every concept through); the other
// options stay. Returns 1, also for a null context.
int32_t reset_li_context(li_context* context);

// Sets how many tokens of text around each fact result the context keeps as
// the fact's context (100000000: the whole sentences the fact lies in; 0, the
// default, none). Nothing for a null context.
void set_fact_context_tokens_li_context(li_context* context, int32_t value);
// Sets how many bytes of text around each fact result the context keeps as
// the fact's context (0, the default, none). Nothing for a null context.
void set_fact_context_bytes_li_context(li_context* context, int32_t value);
// Sets which of overlapping matches the results keep: 0 (the default, and any
// value outside 1 to 3) keeps every match; 1 to 3 keep one match of each set
// of overlapping matches, chosen by priority and length. Nothing for a null
// context.
void set_selection_mode_li_context(li_context* context, int32_t value);
// Turns the context's same-span rule on (value not 0) or off (0): when overlapping
// matches are selected (selection modes 1 to 3), a match covering exactly the words of
// the match kept just before it (with an equal priority, except in mode 1) is kept as
// well instead of being dropped as an overlap. Nothing for a null context.
void set_same_span_li_context(li_context* context, int32_t value);
// With value 1 the results of each matching call are sorted by their position
// in the text; any other value (0 by default) leaves them in the order found.
// Nothing for a null context.
void set_sort_flag_li_context(li_context* context, int32_t value);
// With value non-zero a fact with the label and arguments of one already
// given is dropped, so equal facts come once; 0 (the default) gives every
// fact. Nothing for a null context.
void set_fact_dedup_li_context(li_context* context, int32_t value);
// Sets how many bytes of a text matching takes at a time (8192 for a new
// context; 0: the whole text at once). Nothing for a null context.
void set_chunk_size_li_context(li_context* context, uint32_t value);
// The number of bytes of text the context has matched at a time (0: the whole text at
// once); 8192 for a new context. 0 for a null context.
uint32_t get_chunk_size_li_context(li_context* context);
// With value non-zero the tagger's tags of each word are expanded through the
// rule set's morphological analyzer, so rules can match the expanded forms; 0
// (the default) leaves them. Nothing for a null context.
void set_tag_expansion_li_context(li_context* context, int32_t value);
// Turns coreference on (any non-zero value, stored as 1) or off (0): when on,
// concept results are linked to the antecedent they refer to. Nothing for a
// null context.
void set_coref_switch_li_context(li_context* context, int32_t value);
// The context's coreference switch: 1 when concept results are linked to the
// antecedent they refer to, else 0 (also for a null context).
int32_t get_coref_switch_li_context(li_context* context);
// Sets how matching reads a text: 1 takes it as plain text; any other value
// (0 by default) first tries to read it as XML, matching its fields, and takes
// it as plain text when that fails. Nothing for a null context.
void set_document_type_li_context(li_context* context, int32_t value);
// The context's document type, which tells how a text is read (0 and 2 try XML
// first); 0 for a new or null context.
int32_t get_document_type_li_context(li_context* context);
// Sets the context's tagger-results switch to value when it is 0 or 1 (any other
// value is ignored).
void set_tagger_results_li_context(li_context* context, int32_t value);
// The context's tagger-results switch: 1 when the tagger's results are added
// to the matching results, else 0 (also for a null context).
int32_t get_tagger_results_li_context(li_context* context);
// Sets the context's replaced-text switch to value when it is 0 or 1 (any other
// value is ignored).
void set_replaced_text_li_context(li_context* context, int32_t value);
// The context's replaced-text switch: 1 when each concept result also gets
// the original text that normalization replaced at its start, else 0 (the
// default; also for a null context).
int32_t get_replaced_text_li_context(li_context* context);
// Sets the context's field switch to value when it is 0 or 1 (any other value is
// ignored).
void set_field_switch_li_context(li_context* context, int32_t value);
// The context's field switch: 1 when rules that start at a field boundary of
// an XML text may match there, else 0 (the default; also for a null context).
int32_t get_field_switch_li_context(li_context* context);
// Sets how each matching call adds to a result that already holds results: 0
// (the default) appends, 1 adds only new results, 2 adds new ones and replaces
// existing ones. Nothing for a null context.
void set_merge_mode_li_context(li_context* context, int32_t value);
// The context's merge mode, how a match adds to the result: 0 appends, 1 adds only
// new results, 2 adds new ones and replaces existing ones; 0 for a new or null context.
int32_t get_merge_mode_li_context(li_context* context);

// Builds the ignored-field set once: the rule set's ignore-fields string cut
// at every "," (empty pieces included), each piece with value 1. Nothing when
// the rule set has none or the set exists. Returns 1.
int32_t prepare_ignore_fields_li_context(li_context* context, li* rules, li_match_state* state);

// Activation sets (created with 11 buckets when missing). add: 1 when the name
// is known and its id was added, else 0. add_list: every name of the list cut
// at the separator (a whole string; "," when null or empty), unknown names
// ignored; returns 0. remove: 1. is_active: 0 when the set exists and lacks
// the id, else 1.
int32_t add_activation_li_context(li_context* context, alph_o* alphabet, const char* name);
// Adds every concept name of list, cut at separator (a whole string; "," when null
// or empty) and looked up in alphabet, to the context's set of concepts allowed to
// give concept results (created with 11 buckets when missing); unknown names are
// ignored. Returns 0 in every case.
int32_t add_activation_list_li_context(li_context* context, alph_o* alphabet, const char* list, const char* separator);
// Empties the context's set of concepts allowed to give concept results when
// the set exists: an existing empty set lets no concept through (a context
// that never had one lets every concept through). Nothing for a null context.
void clear_activation_li_context(li_context* context);
// Removes the concept name (looked up in alphabet) from the context's set of
// concepts allowed to give concept results. Returns 1 in every case, also for
// an unknown name, a missing set or a null context.
int32_t remove_activation_li_context(li_context* context, alph_o* alphabet, const char* name);
// Whether concept id may give concept results under context: 0 when the
// context's activation set exists and lacks id, else 1 (no set, or a null
// context, lets every concept through).
int32_t is_active_concept_li_context(li_context* context, uint32_t id);
// Adds the concept name (looked up in alphabet) to the set of concepts allowed to
// give fact results (created with 11 buckets when missing); 1 when the name is
// known and its id was added, else 0.
int32_t add_second_activation_li_context(li_context* context, alph_o* alphabet, const char* name);
// Adds every concept name of list, cut at separator (a whole string; "," when
// null or empty), to the set of concepts allowed to give fact results; unknown
// names ignored; returns 0.
int32_t add_second_activation_list_li_context(li_context* context, alph_o* alphabet, const char* list,
                                              const char* separator);
// Empties the context's set of concepts allowed to give fact results when the
// set exists: an existing empty set lets no fact through (a context that
// never had one lets every fact through). Nothing for a null context.
void clear_second_activation_li_context(li_context* context);
// Removes the concept name (looked up in alphabet) from the context's set of
// concepts allowed to give fact results. Returns 1 in every case, also for an
// unknown name, a missing set or a null context.
int32_t remove_second_activation_li_context(li_context* context, alph_o* alphabet, const char* name);
int32_t is_second_active_concept_li_context(li_context* context, uint32_t id);
// Empties both activation sets of the context that exist (concepts allowed
// to give concept results and fact results); an existing empty set lets
// nothing through. Nothing for a null context.
void clear_activations_li_context(li_context* context);

// Sentence tokenizers. set: when one is given, the previous one is released
// (owner 0) and the new one kept with one more reference.
void set_sentence_tokenizer_li_context(li_context* context, sentence_tkzo* tokenizer);
// The context's sentence tokenizer, still owned by the context (no reference added);
// null when none is set or the context is null.
sentence_tkzo* get_sentence_tokenizer_li_context(li_context* context);
// Sets the context's paragraph splitter (second sentence tokenizer): the previous one
// is released (owner 0) and tokenizer kept with one more reference, which the context
// releases when freed. Nothing when context or tokenizer is null.
void set_second_sentence_tokenizer_li_context(li_context* context, sentence_tkzo* tokenizer);
// The context's paragraph splitter (its second sentence tokenizer), still
// owned by the context (no reference added); null when none is set or the
// context is null.
sentence_tkzo* get_second_sentence_tokenizer_li_context(li_context* context);
// Loads the file as the second sentence tokenizer, replacing the previous one;
// an unreadable file leaves none (the loader reports it). Nothing for a null path.
void load_second_sentence_tokenizer_li_context(li_context* context, const char* path);
// Replaces the second sentence tokenizer by one built from the configuration
// (items cut at ","), kept with one more reference; returns it, null when the build fails.
sentence_tkzo* build_second_sentence_tokenizer_li_context(li_context* context, const char* configuration);

// Records the concept among those matched with canonical texts. 0 for a
// missing name, a rule set without alphabet, or one with neither a tagger nor
// a universal tagger; else 1 (an unknown name adds nothing).
int32_t add_canonical_concept_li_context(li* rules, li_context* context, const char* name);
