// Categorization work objects: the context (settings), the engine (work
// state) and the input record a host holds to categorize documents. Each
// wraps its rules-matching counterpart; created once and reused, one caller
// at a time. Release rule: nothing for null or another owner key; below a
// count of 2 the members go with the caller's key, else the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "categorize/rule_match/mcat_context.h"

struct d_strings;
struct nxml_doc;
struct nxml_parser;
struct xml_tree;

struct mcatobj_context {
  uint32_t count;
  uint32_t owner;
  mcatrules_context* rules;             // every rules option is stored there
  d_strings* requested_names;           // names of the requested categories, in list order
  uint32_t use_cutoff;                  // nonzero: only accepted entries are kept
  float default_cutoff;                 // 0: not set
};
static_assert(sizeof(mcatobj_context) == 32);
static_assert(offsetof(mcatobj_context, rules) == 8);
static_assert(offsetof(mcatobj_context, requested_names) == 16);
static_assert(offsetof(mcatobj_context, use_cutoff) == 24);
static_assert(offsetof(mcatobj_context, default_cutoff) == 28);

struct mcatobj_input {
  uint32_t count;
  uint32_t owner;
  mcat_input* input;
};
static_assert(sizeof(mcatobj_input) == 16);
static_assert(offsetof(mcatobj_input, input) == 8);

struct mcatobj_engine {
  uint32_t count;
  uint32_t owner;
  mcat_engine* rules;
  mcatobj_context* context;             // its own; categorize takes a context apart
  mcatobj_input* input;
};
static_assert(sizeof(mcatobj_engine) == 32);
static_assert(offsetof(mcatobj_engine, rules) == 8);
static_assert(offsetof(mcatobj_engine, context) == 16);
static_assert(offsetof(mcatobj_engine, input) == 24);

// ---- context

// A new context with a new rules context, no requested names, cutoff flag and
// default cutoff 0; null when no memory.
mcatobj_context* new_mcatobj_context(void);
// Nothing for another owner; lowers a count of 2 or more; else frees the rules context, the
// requested names and the record.
void free_mcatobj_context(mcatobj_context* context, uint32_t owner);
// Sets how categorizing with context scores the categories: 0 lists the matching
// categories without scores; 1 scores by the average of the term scores, 2 by the sum of
// the matched terms, 4 by the weights of the term types; 3 scores by relevancy and records
// the match positions. context must not be null.
void set_mode_mcatobj_context(mcatobj_context* context, uint32_t mode);
// Non-zero: categorizing with context records the byte and token positions of
// each matched category's terms, kept in rank order, for the result's position
// accessors; 0: no positions are recorded. context must not be null.
void set_position_flags_mcatobj_context(mcatobj_context* context, uint32_t value);
// Stores value as a spare setting of context's rules context. Nothing in
// categorization reads it; any value is accepted. context must not be null.
void set_spare_setting_mcatobj_context(mcatobj_context* context, uint32_t value);
// Non-zero: in field texts taken from an input's filled XML tree, apostrophes
// (also "&apos;") and question marks stay as written; 0 (the default): an
// apostrophe becomes a space and '?' a full stop before matching. context must
// not be null.
void set_keep_punctuation_mcatobj_context(mcatobj_context* context, uint32_t value);
// Non-zero: the text of each XML field is taken with the categorizer's field
// prefix and separator around every element's text, so rules written for
// qualified field names match; 0 (the default): the plain element text.
// context must not be null.
void set_qualified_fields_mcatobj_context(mcatobj_context* context, uint32_t value);
// Stores the extra-positions flag of context's rules context when value is 0
// or 1; any other value, or a null context, changes nothing. Categorization does
// not read the flag.
void set_extra_positions_mcatobj_context(mcatobj_context* context, uint32_t value);
// Gives the field called name the score weight weight (a name already entered
// takes the new weight). Returns non-zero when entered, 0 (nothing changes)
// for a null or empty name or no memory. context must not be null; the name
// is copied.
int32_t add_field_weight_mcatobj_context(mcatobj_context* context, const char* name, float weight);
// Lines "name:weight" from path; 1, or 0 for no path, a file that cannot be
// opened, a line with an empty value or a rejected name (earlier weights stay).
int32_t load_field_weights_mcatobj_context(mcatobj_context* context, const char* path);
// Sets the use-cutoff flag (the seventh 32-bit word) of the mcatobj_context
// given as record: non-zero keeps only the categories whose score passes their
// cutoff in the result; 0 (the default) keeps every matched category. record
// must not be null; its type is not checked. The filter applies when results
// are ranked (a categorizer with weights, a scoring mode).
void set_use_cutoff_mcatobj_context(void* record, uint32_t value);

// The rules context inside context (owned by it: never free it), on which a
// host sets the matching options that have no setter of their own here (marker
// tags, the term option, recorded terms). context must not be null.
mcatrules_context* get_rules_context_mcatobj_context(mcatobj_context* context);
// The names of the categories requested on context so far, in request order
// (owned by the context; rebuilt by each request). context must not be null.
d_strings* get_requested_names_mcatobj_context(mcatobj_context* context);

// ---- engine

// A new engine with a new rules engine (needs init_mcat first), context and
// input; null when no memory.
mcatobj_engine* new_mcatobj_engine(void);
// Nothing for another owner; lowers a count of 2 or more; else frees its rules engine, context,
// input and the record.
void free_mcatobj_engine(mcatobj_engine* engine, uint32_t owner);
// The XML parser of engine's rules engine (owned by the engine), which a host
// may use to parse XML text into an input's document before categorizing it;
// null when the engine has no rules engine. engine must not be null.
nxml_parser* get_xml_parser_mcatobj_engine(mcatobj_engine* engine);
// The input record that engine created for itself (owned by the engine and
// freed with it; never free it). engine must not be null.
mcatobj_input* get_input_mcatobj_engine(mcatobj_engine* engine);

// ---- input

// A new input record for one document at a time: format XML, no text, an
// empty XML tree and document. No published operation frees it, so a host
// that categorizes repeatedly reuses one (or the engine's own input, freed
// with the engine). Null when no memory (nothing is reported).
mcatobj_input* new_mcatobj_input(void);
// Nothing for another owner; lowers a count of 2 or more; else frees the input and the record.
void free_mcatobj_input(mcatobj_input* input, uint32_t owner);
// Sets the document format of input by name, compared on its first characters in any case:
// "txt" or "text" for plain text, "xml" for XML, "html" for HTML. Any other name, or null,
// makes it plain text. input must not be null.
void set_format_mcatobj_input(mcatobj_input* input, const char* name);
// Stores a copy of text as the input's document text (the earlier text is
// replaced). Returns 1, or 0 when no memory. input and text must not be null.
int32_t set_text_mcatobj_input(mcatobj_input* input, const char* text);
// 1 when the input's text is read as XML (the format of a new input), 0 after
// set_format_mcatobj_input chose text or HTML. input must not be null.
uint32_t get_xml_flag_mcatobj_input(mcatobj_input* input);
// The light XML document of input (owned by it) into which XML text is parsed
// when the input is categorized. input must not be null.
nxml_doc* get_xml_doc_mcatobj_input(mcatobj_input* input);
// The simple XML tree of the mcatobj_input given as record (owned by it), which
// a host may fill itself instead of giving text; never null for a record made
// by new_mcatobj_input. record must not be null; its type is not checked.
xml_tree* get_xml_tree_mcatobj_input(void* record);
