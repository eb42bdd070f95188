// lei_config: what a fact engine is built from, a map from component key to
// file path. The keys are TOKENIZER, SENTENCE_TOKENIZER, MDIC, GRAM, CONCEPTS,
// HNTAGGER, SSEMDB, FSRULES, DERIVED_FIRSTNAMES and NH_HISTORY_RULES.
//
// Configuration file: each line is read whole (trailing CR and LF dropped);
// the first of the keys above that, followed by ':', begins the line stores
// the rest of the line (spaces kept) under that key; a later line with the
// same key replaces it; other lines are ignored.
//
// Release rule (free_lei_config): nothing for null or another owner key;
// above a count of 1 the count drops; otherwise the map and the record go.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct lei_d;
struct string_map;

struct lei_config {
  uint32_t refcount;
  int32_t owner;
  string_map* values;  // key -> file path
};
static_assert(sizeof(lei_config) == 16);
static_assert(offsetof(lei_config, values) == 8);

// Returns a new empty fact-engine configuration: a map from component key (TOKENIZER, MDIC,
// CONCEPTS and the like) to file path with no entry yet, count 0, owner 0. The caller frees it
// with free_lei_config under key 0. Null when no memory.
lei_config* new_lei_config(void);
// Stores a copy of value (a file path) under the component key key (such as
// TOKENIZER, MDIC or CONCEPTS; any key is accepted, but only the known ones are
// built), replacing an earlier value of that key. Nothing for a null config,
// key or value; nothing is opened or checked here.
void set_value_lei_config(lei_config* config, const char* key, const char* value);
// The path under key, or null.
const char* get_value_lei_config(lei_config* config, const char* key);
// Releases one reference to the fact engine configuration (the component-key to
// path map) held by owner: nothing for null or another owner key; with two or more
// references the count drops; otherwise the map and the record are freed.
void free_lei_config(lei_config* config, int32_t owner);
// The configuration of the file at path; null after "Unable to open %s" (code 0).
lei_config* read_file_lei_config(const char* path);

// An engine (count 0) built from the configuration's components in the order
// GRAM, TOKENIZER, SENTENCE_TOKENIZER, MDIC, CONCEPTS, HNTAGGER, SSEMDB,
// FSRULES, DERIVED_FIRSTNAMES, NH_HISTORY_RULES. A component that cannot be
// read is left absent and the build goes on; null only when no memory.
//
// The fact rules and history rules are numbered in the engine's symbol
// alphabet (the GRAM rules' one), so that graph labels and rule labels agree;
// without GRAM rules the fact rules' own band-0 alphabet becomes it.
lei_d* build_lei_d(lei_config* config);
// Reads the configuration file, builds the engine, writes the engine file to
// output_path and frees the engine. "Unable to open %s.\n" on standard error
// when the output cannot be opened (nothing written).
void build_file_lei_d(const char* output_path, const char* config_path);
