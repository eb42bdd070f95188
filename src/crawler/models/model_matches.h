// model_matches: for one filter rule set, the names each analysis model must
// report (required) or must not report (refused). One record per model entry
// (pointer identity); names within a list are unique (byte comparison).
#pragma once
#include <stdint.h>

struct d_strings;
struct model_entry;
struct ptr_array;

struct model_match_record {
  d_strings* required;
  uint64_t required_count;
  d_strings* refused;
  uint64_t refused_count;
  model_entry* entry;  // borrowed from the registry
};

struct model_matches {
  ptr_array* records;  // model_match_record, owned
  uint64_t count;
};

// Empty; null when memory is short.
model_matches* new_model_matches(void);
// Frees every record; count 0.
void clear_model_matches(model_matches* matches);
// Nothing for null.
void free_model_matches(model_matches* matches);
// Adds name to the entry's required / refused list (the record made when
// absent) unless it is there; 1, or 0 when memory is short.
int32_t add_required_name_model_matches(model_matches* matches, const char* name, model_entry* entry);
int32_t add_refused_name_model_matches(model_matches* matches, const char* name, model_entry* entry);
// 1 when some record has a required name.
int32_t has_required_names_model_matches(model_matches* matches);
