// li_dependencies: which concepts of a rule-definition file mention which
// others, read from the file without compiling it.
//
// Concepts are numbered from 0 in the order their names are first met in the
// file. Each concept has a row of the concepts it uses and a row of the
// concepts that use it, both in order of discovery; a pair is recorded once.
// A rule text uses a concept when one of its tokens (cut by the tokenizer the
// file's header names) is exactly that concept's name, wherever in the file
// the concept is defined.
//
// Release (free_li_dependencies): nothing for another owner key; at a count
// below 2 everything goes, otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct hash_string;
struct int_array;
typedef struct array_2d int_array_2d;

// A message callback: one NUL-terminated text.
typedef void (*li_builder_callback)(const char* text);

struct li_dependencies {
  uint32_t ref_count;
  uint32_t owner;
  hash_string* names;               // name -> concept number
  int_array* name_offsets;          // concept number -> offset of its name in name_buffer
  d_string* name_buffer;            // every name and a NUL byte, in concept-number order
  uint32_t name_bytes;              // bytes used in name_buffer
  uint32_t nb_concepts;
  int_array_2d* dependencies;       // row: the concepts a concept uses
  int_array* dependency_counts;     // length of each dependencies row
  int_array_2d* dependents;         // row: the concepts that use a concept
  int_array* dependent_counts;      // length of each dependents row
};
static_assert(sizeof(li_dependencies) == 72);
static_assert(offsetof(li_dependencies, ref_count) == 0);
static_assert(offsetof(li_dependencies, owner) == 4);
static_assert(offsetof(li_dependencies, names) == 8);
static_assert(offsetof(li_dependencies, name_offsets) == 16);
static_assert(offsetof(li_dependencies, name_buffer) == 24);
static_assert(offsetof(li_dependencies, name_bytes) == 32);
static_assert(offsetof(li_dependencies, nb_concepts) == 36);
static_assert(offsetof(li_dependencies, dependencies) == 40);
static_assert(offsetof(li_dependencies, dependency_counts) == 48);
static_assert(offsetof(li_dependencies, dependents) == 56);
static_assert(offsetof(li_dependencies, dependent_counts) == 64);

// A new empty dependency table (no concept names, no rows), count 0, owner
// key 0; the file reader fills one. Released with free_li_dependencies. Null
// when no memory.
li_dependencies* new_li_dependencies(void);

// Reads the rule-definition file at path (configuration header first, lines
// starting with '#' skipped) without compiling it and returns the table of which
// concepts use which others; the caller releases it with free_li_dependencies (owner
// 0). Null after "Unable to open %s" (code 0) when the file cannot be opened, or when
// no memory. Without a tokenizer (no "tokenizer:" header line, or a tokenizer file
// that does not load) "valid ruxo tokenizer is needed to compute dependencies" goes to
// callback when it is not null, else to the error handler (code 0), and the table
// holds every concept with no dependencies; the tokenizer's self-test messages are
// passed on by that rule too.
li_dependencies* build_dependencies_from_config(const char* path, li_builder_callback callback);

// Number of concepts the named one uses; out holds their names joined by ", ".
// 0 and an empty out for an unknown name; 0 and out untouched without out.
uint32_t get_dependencies_li_dependencies(d_string* out, const char* name, li_dependencies* t);
// Number of concepts that use the named one; out holds their names joined by ", ".
// 0 and an empty out for an unknown name; 0 and out untouched without out.
uint32_t get_dependents_li_dependencies(d_string* out, const char* name, li_dependencies* t);
// Writes into out (replacing its text) one line per concept of dependency table t, in
// concept-number order: the concept's name, ": ", the names of the concepts it uses joined
// by ", ", then a line feed. Returns the number of concepts; out is left untouched when
// null.
uint32_t list_dependencies_li_dependencies(d_string* out, li_dependencies* t);
// Writes into out (replacing its text) one line per concept of dependency table t, in
// concept-number order: the concept's name, ":", the names of the concepts that use it
// joined by ", ", then a line feed. Returns the number of concepts; out is left untouched
// when null.
uint32_t list_dependents_li_dependencies(d_string* out, li_dependencies* t);

// Empties the dependency table t for reuse: no concept names, no concepts, every
// dependency and dependent row empty (memory kept). Returns 0, also for a null t.
int32_t clear_li_dependencies(li_dependencies* t);
// Releases the dependency table: nothing for null or another owner key; at a
// count less than 2 everything goes, otherwise the count drops.
void free_li_dependencies(li_dependencies* t, uint32_t owner);
