// qb_summarizer: the configurable summarizer's model: paragraph and sentence
// tokenizers, optional important concepts, an optional special-concepts
// matcher with its condition table, and named profiles (qb_summarizer_profile)
// in the order they were added. Built from a configuration file, saved and
// loaded as a binary file, used read-only by summarization runs.
//
// Configuration file: lines compared, in this order, with the keys
// PARAGRAPH_TKZO_CONFIG= PARAGRAPH_TKZO= SENTENCE_TKZO_CONFIG= SENTENCE_TKZO=
// IMPORTANT_CONCEPTS= SPECIAL_CONCEPTS= TOKENIZER= ADD_PROFILE= (plain keys:
// the rest of the line is the value) and DOCUMENT_TYPE= DOCUMENT_RANK=
// INITIAL_SECTION= ADD_SECTION= IGNORE_QUOTE_SENTENCE= MIN_SENTENCE_LENGTH=
// IMPORTANT_CONCEPTS_WEIGHT= PROFILE_SPECIAL_CONCEPTS= (blocks:
// KEY={ITEM=value;ITEM=value}); a line that begins with no key is ignored.
// A block item's value runs from after its "=" to the next ';' or '}' (cut
// out) searched from the value's second byte, so its first byte always
// belongs to it; PATH's value may be empty and its terminator stays in the
// text. PROFILE, TYPE, VALUE, STYPE and PATH carry over from line to line.
//
// File: u32 1, u32 36564565, then the object: 36564565; version (1 when the
// compatibility date is before 20060213, else 2); paragraph and sentence
// tokenizers (9238743 and the sentence tokenizer, or 100000000 each);
// 3254093 and the concepts, or 100000000; 3402938 and the matcher, or
// 100000000; version 2: 2987832 and the conditions, or 100000000; profile
// count; the profiles; the name list (d_strings form) when the count is not 0.
//
// Release rule: nothing for another owner key; at a count of 0 or 1 every
// member is released (owner key 0) with the profiles and the record; else the
// count drops.
//
// The build starts and releases the process-wide parse repository, and the
// readers and loaders use the process-wide file-cookie registry; neither is
// locked, so builds and loads do not run while another thread starts or
// releases the repository or opens model streams. A finished summarizer may
// be shared between threads.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct clmatcher;
struct concepts;
struct d_strings;
struct ptr_array;
struct qb_summarizer_profile;
struct sentence_tkzo;
struct static_hash_string;

constexpr uint32_t QB_SUMMARIZER_TAG = 36564565;
constexpr uint32_t QB_SUMMARIZER_VERSION = 2;
// Files written for a date before this one have no special-concept conditions.
constexpr int32_t QB_SUMMARIZER_V2_DATE = 20060213;

struct qb_summarizer {
  uint32_t ref_count;  // 0 when created or built, 1 when read
  uint32_t owner;
  sentence_tkzo* paragraph_tokenizer;
  sentence_tkzo* sentence_tokenizer;
  concepts* important_concepts;
  clmatcher* special_matcher;              // information strings: code lists
  static_hash_string* special_conditions;  // concept name -> code text
  uint32_t profile_count;
  uint32_t pad;
  ptr_array* profiles;   // qb_summarizer_profile, profile_count of them
  d_strings* profile_names;
};
static_assert(sizeof(qb_summarizer) == 72);
static_assert(offsetof(qb_summarizer, paragraph_tokenizer) == 8);
static_assert(offsetof(qb_summarizer, important_concepts) == 24);
static_assert(offsetof(qb_summarizer, special_conditions) == 40);
static_assert(offsetof(qb_summarizer, profile_count) == 48);
static_assert(offsetof(qb_summarizer, profiles) == 56);
static_assert(offsetof(qb_summarizer, profile_names) == 64);

// ---- the record and its members

// A new empty summarizer model: no tokenizer, concepts or matcher and no
// profile (room for 10 before it grows), count 0, owner key 0; fill it with
// the setters and add_profile_qb_summarizer, release it with
// free_qb_summarizer. Null when no memory.
qb_summarizer* new_qb_summarizer(void);
// Drops one reference to the summarizer on behalf of owner: nothing for null
// or when owner is not its owner key; at a count greater than 1 lowers it by 1;
// otherwise releases both tokenizers, the important concepts, the special
// concepts and every profile (owner key 0) and frees the record.
void free_qb_summarizer(qb_summarizer* s, uint32_t owner);
// Makes t (null allowed, for none) the sentence tokenizer the summarizer cuts
// paragraphs with: adds a reference to t, then releases the tokenizer it held
// before (owner key 0). The caller keeps its own reference to t. s not null.
void set_paragraph_tkzo_qb_summarizer(qb_summarizer* s, sentence_tkzo* t);
// Makes t (null allowed) the sentence tokenizer the summarizer cuts sentences
// with: adds a reference to t, then releases the tokenizer it held before
// (owner key 0). The caller keeps its own reference to t. s not null.
void set_sentence_tkzo_qb_summarizer(qb_summarizer* s, sentence_tkzo* t);
// Makes c (null allowed, for none) the important concepts the summarizer
// weighs sentences by: adds a reference to c, then releases the concepts it
// held before (owner key 0). The caller keeps its own reference to c. s not
// null.
void set_important_concepts_qb_summarizer(qb_summarizer* s, concepts* c);
// The summarizer's special-concepts matcher (whose matches' information
// strings carry the condition codes), still owned by the summarizer (no
// reference added); null when none is set. s must not be null.
clmatcher* get_special_concepts_qb_summarizer(qb_summarizer* s);
// Appends to summarizer s a new empty profile named by a copy of name (the name
// summarize_qb_summarizer and select_profile_qb_summarizer_state look for); the summarizer owns
// it. When memory runs out nothing is added and nothing is reported. s and name must not be
// null. Returns nothing.
void add_profile_qb_summarizer(qb_summarizer* s, const char* name);
// The first profile of summarizer s whose name equals name byte for byte,
// still owned by s; null when none has that name. name and s must not be
// null.
qb_summarizer_profile* find_profile_qb_summarizer(const char* name, qb_summarizer* s);
// Stores the name of each profile of s in out, profile i at index i (entries
// beyond stay), and returns the profile count (0 leaves out untouched). out
// and s must not be null.
uint32_t get_profile_names_qb_summarizer(d_strings* out, qb_summarizer* s);
// Builds a tokenizer from a pattern file and installs it as the paragraph
// tokenizer (which 1) or the sentence tokenizer (other). 0 when the file's
// check finds problems; otherwise 1, the tokenizer changed only when one was built.
int32_t build_tokenizer_qb_summarizer(qb_summarizer* s, const char* path, int32_t which);
// Drops the special matcher and conditions and rebuilds them; 1 when either was built.
int32_t set_special_concepts_qb_summarizer(qb_summarizer* s, const char* special_path, const char* tokenizer_path);

// ---- configuration

// A summarizer (count 0) built from the configuration file; null after
// "Couldn't open configuration file (%s)\n". Problems on the way are reported
// (code 0) and the build goes on when the handler returns.
qb_summarizer* build_from_config_qb_summarizer(const char* path);

// ---- file form

// Writes summarizer s to stream in its stored form (tag 36564565, version 2,
// or 1 when the compatibility date is before 20060213): its tokenizers,
// concepts, matcher, conditions, profiles and profile names. Write errors are
// not reported here. stream and s must not be null.
void write_qb_summarizer(FILE* stream, qb_summarizer* s);
// Saves summarizer s to the file at path (created or replaced): u32 1, u32
// 36564565, then its stored form, which load_qb_summarizer reads. 1, or 0 when
// the file cannot be created or does not close cleanly (nothing reported).
int32_t save_qb_summarizer(const char* path, qb_summarizer* s);
// A summarizer with count 1; null after "Incorrect file type (%u)\n", "Unknown
// version (%u)\n", a form cut short ("Incorrect file type\n") or a member's
// reader's report, with nothing read kept.
qb_summarizer* read_qb_summarizer(FILE* stream);
// Loads a summarizer from the file at path (a file header, then the form
// save_qb_summarizer writes); the result has a count of 1 and is freed with
// free_qb_summarizer. Null after "%s: cannot open file\n", after "%s: unknown
// file type (%u)\n" for a file of another kind, and after the reports of
// read_qb_summarizer for a damaged or cut-short form (nothing read is kept).
qb_summarizer* load_qb_summarizer(const char* path);
