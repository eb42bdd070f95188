// qb_summarizer_profile: how the configurable summarizer reads and weighs one
// kind of document: document type, section definitions (heading expressions
// for text, element names for XML and SGML) with their weights, position
// weights, sentence rules, the weight of important concepts and optional
// special concepts of its own.
//
// Section definition 0 is the initial section ("Initial" until renamed). A
// pattern list holds items cut at every '|' (a backslash does not protect it).
//
// Stored form (u32 little-endian, f32 as their four bytes): 4564675; version
// (1 when the compatibility date is before 20060608, else 2); document type;
// text type only: 23984738 and the heading dictionary, or 100000000; rank
// weight, rank step, rank mode, section count; section names and section
// patterns (d_strings form); section weights, rank weights, rank steps (u32
// count, then f32 each) and rank modes (u32 count, then u32 each); ignore
// quote sentences, minimum sentence length, important concepts weight;
// version 2: special type, 3402938 and the matcher or 100000000, 2987832 and
// the conditions or 100000000.
//
// Release rule: nothing for another owner key; above a count of 1 the count
// drops; otherwise every member goes (owner key 0) with the record.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct clmatcher;
struct d_strings;
struct float_array;
struct fpat;
struct int_array;
struct static_hash_string;

constexpr uint32_t QB_SUMMARIZER_PROFILE_TAG = 4564675;
constexpr uint32_t QB_SUMMARIZER_PROFILE_VERSION = 2;
// Profiles written for a date before this one have no special settings.
constexpr int32_t QB_SUMMARIZER_PROFILE_V2_DATE = 20060608;

enum : int32_t {
  QB_DOCUMENT_TEXT = 0,
  QB_DOCUMENT_HTML = 1,
  QB_DOCUMENT_XML = 2,
  QB_DOCUMENT_SGML = 3,
};

struct qb_summarizer_profile {
  uint32_t ref_count;          // 0 when created, 1 when read
  uint32_t owner;
  int32_t document_type;       // QB_DOCUMENT_*
  float rank_weight;           // document rank weight
  float rank_step;             // its decrease per sentence
  int32_t rank_mode;           // 0 from the start, 1 from the centre, 2 from the end
  uint32_t section_count;      // at least 1
  uint32_t pad;
  fpat* heading_patterns;      // text type: one automaton of every heading (final value: definition + 1), or null
  d_strings* section_names;
  d_strings* section_patterns;
  float_array* section_weights;
  float_array* section_rank_weights;
  float_array* section_rank_steps;
  int_array* section_rank_modes;
  int32_t ignore_quote_sentences;
  uint32_t min_sentence_length;
  float important_concepts_weight;
  int32_t special_type;        // 1 by default
  clmatcher* special_matcher;  // the profile's own special concepts, or null
  static_hash_string* special_conditions;
};
static_assert(sizeof(qb_summarizer_profile) == 120);
static_assert(offsetof(qb_summarizer_profile, document_type) == 8);
static_assert(offsetof(qb_summarizer_profile, section_count) == 24);
static_assert(offsetof(qb_summarizer_profile, heading_patterns) == 32);
static_assert(offsetof(qb_summarizer_profile, section_names) == 40);
static_assert(offsetof(qb_summarizer_profile, section_rank_modes) == 80);
static_assert(offsetof(qb_summarizer_profile, ignore_quote_sentences) == 88);
static_assert(offsetof(qb_summarizer_profile, special_type) == 100);
static_assert(offsetof(qb_summarizer_profile, special_matcher) == 104);
static_assert(offsetof(qb_summarizer_profile, special_conditions) == 112);

// ---- records

// Text type, one section "Initial" with weights and mode 0, special type 1,
// everything else 0 or empty; null when no memory.
qb_summarizer_profile* new_qb_summarizer_profile(void);
// Drops one reference to the profile on behalf of owner: nothing for null or
// when owner is not the profile's owner key; at a reference count greater than 1
// lowers it by 1; otherwise frees the heading automaton, the section lists,
// the special concepts and the record.
void free_qb_summarizer_profile(qb_summarizer_profile* p, uint32_t owner);

// ---- stored form

// Writes profile p to stream in its stored form: its tag and version (the
// older layout when the compatibility date asks for it), document type,
// heading patterns of a text profile, rank settings, sections and their
// weights, and the rest of its settings. Write errors are not reported here.
// stream and p must not be null.
void write_qb_summarizer_profile(FILE* stream, qb_summarizer_profile* p);
// A profile with count 1; null after "Incorrect file type (%u)\n", "Unknown
// version (%u)\n" (code 0), a form cut short or inconsistent ("Incorrect file
// type\n"), or a member reader's report. Nothing read is kept on failure.
qb_summarizer_profile* read_qb_summarizer_profile(FILE* stream);

// ---- settings

// "TEXT" "text" "Text" "TXT" "txt" "Txt": text; "HTM..." or "htm...": HTML;
// "XML" or "xml": XML; "SGM..." or "sgm...": SGML; any other word changes nothing.
void set_document_type_qb_summarizer_profile(qb_summarizer_profile* p, const char* word);
void set_document_rank_qb_summarizer_profile(qb_summarizer_profile* p, float weight, float step, int32_t mode);
// Sets section definition 0 of profile p, the initial section (the text before the first
// heading): renames it to name when name is neither null nor "", and always sets its weight
// (added to each of its sentences), its rank weight, rank step and rank mode (position weights
// inside each run of its sentences: rank weight for the first, less rank step per sentence,
// counted from the start with mode 0, the centre with 1, the end with 2). p must not be null.
// Returns nothing.
void set_initial_section_qb_summarizer_profile(qb_summarizer_profile* p, const char* name, float weight,
                                               float rank_weight, float rank_step, int32_t rank_mode);
// Appends a section definition; 1, or 0 (nothing added) when an item of
// patterns is not a well-formed regular expression or memory runs out.
int32_t add_section_qb_summarizer_profile(qb_summarizer_profile* p, const char* name, const char* patterns,
                                          float weight, float rank_weight, float rank_step, int32_t rank_mode);
// Checks the pattern list patterns, items cut at every '|', and returns how many items are not
// well-formed regular expressions; 0 when all are (or patterns is null or ""). Nothing is
// reported and no profile is changed.
uint32_t count_bad_patterns_qb_summarizer_profile(const char* patterns);
// With value not 0, sentences inside quotation marks are left out of the
// summaries made with this profile (when the sentence tokenizer cuts the
// sentences); 0 keeps them. p not null.
void set_ignore_quote_sentences_qb_summarizer_profile(qb_summarizer_profile* p, int32_t value);
// Sets the least length in bytes a sentence needs to be chosen for a summary
// made with this profile (shorter ones are left out when the sentence
// tokenizer cuts the sentences); p not null.
void set_min_sentence_length_qb_summarizer_profile(qb_summarizer_profile* p, uint32_t length);
// Sets the weight the important concepts found in a sentence add to its score
// (scaled by how often each concept occurs), also the weight of the special
// concepts; p not null.
void set_important_concepts_weight_qb_summarizer_profile(qb_summarizer_profile* p, float weight);
// Gives profile p its own special concepts: releases its matcher and condition
// table, stores type, then builds both from the special-concepts file at
// special_path, cut with the tokenizer file at tokenizer_path. 1 when either
// was built, else 0; 0 after "Couldn't open file %s for reading.\n" or
// "Couldn't load tokenizer file (%s).\n" when a file cannot be read.
int32_t set_special_concepts_qb_summarizer_profile(qb_summarizer_profile* p, int32_t type,
                                                   const char* special_path, const char* tokenizer_path);
// The special-concepts matcher of profile p itself (set by
// set_special_concepts_qb_summarizer_profile), still owned by the profile (no
// reference added); null when the profile has none. p must not be null.
clmatcher* get_special_matcher_qb_summarizer_profile(qb_summarizer_profile* p);
// Compiles every heading expression (escapes \a \b \f \n \r \t translated)
// into one minimized, pruned automaton whose final states carry the 1-based
// definition number, and makes it heading_patterns (null when none compiles).
// An expression that does not compile is reported ("Failed to parse regular
// expression \"%s\"\n") and skipped.
void build_fpat_section_qb_summarizer_profile(qb_summarizer_profile* p);
