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
// The categorization mode: 0 a boolean list; 1, 2 and 4 scored; 3 relevancy.
void set_mode_mcatobj_context(mcatobj_context* context, uint32_t mode);
// Non-zero: match positions are recorded, in rank order.
void set_position_flags_mcatobj_context(mcatobj_context* context, uint32_t value);
// Stored, read by nothing.
void set_spare_setting_mcatobj_context(mcatobj_context* context, uint32_t value);
// Non-zero: punctuation stays in the texts matched.
void set_keep_punctuation_mcatobj_context(mcatobj_context* context, uint32_t value);
// The qualified-fields setting of the rules context.
void set_qualified_fields_mcatobj_context(mcatobj_context* context, uint32_t value);
// Takes only 0 and 1.
void set_extra_positions_mcatobj_context(mcatobj_context* context, uint32_t value);
// The rules context's answer: 0 when the name cannot be entered.
int32_t add_field_weight_mcatobj_context(mcatobj_context* context, const char* name, float weight);
// Lines "name:weight" from path; 1, or 0 for no path, a file that cannot be
// opened, a line with an empty value or a rejected name (earlier weights stay).
int32_t load_field_weights_mcatobj_context(mcatobj_context* context, const char* path);
// Stores the record's seventh 32-bit word (the use-cutoff flag).
void set_use_cutoff_mcatobj_context(void* record, uint32_t value);

// ---- engine

// A new engine with a new rules engine (needs init_mcat first), context and
// input; null when no memory.
mcatobj_engine* new_mcatobj_engine(void);
// Nothing for another owner; lowers a count of 2 or more; else frees its rules engine, context,
// input and the record.
void free_mcatobj_engine(mcatobj_engine* engine, uint32_t owner);
// The engine's XML parser (for parse_str_nxml_doc into the input's document).
nxml_parser* get_xml_parser_mcatobj_engine(mcatobj_engine* engine);

// ---- input

// A new, empty input; null when no memory.
mcatobj_input* new_mcatobj_input(void);
// Nothing for another owner; lowers a count of 2 or more; else frees the input and the record.
void free_mcatobj_input(mcatobj_input* input, uint32_t owner);
// The document's format by name: "txt"/"text", "xml" or "html", by its first characters, any case.
void set_format_mcatobj_input(mcatobj_input* input, const char* name);
// Copies the text; 1, or 0 when no memory.
int32_t set_text_mcatobj_input(mcatobj_input* input, const char* text);
// Non-zero when the input is read as XML; its light XML document.
uint32_t get_xml_flag_mcatobj_input(mcatobj_input* input);
nxml_doc* get_xml_doc_mcatobj_input(mcatobj_input* input);
// The simple XML tree inside the input's record.
xml_tree* get_xml_tree_mcatobj_input(void* record);
