// li_builder_dependancies: which concept of a build uses which, and the
// concept levels drawn from it. A concept that uses no other has level 0;
// any other has one more than the highest level among those it uses. The
// concepts of a cycle cannot be ordered: the cycle is reported and no level
// is given.
//
// The graphs are at_l13 automata over concept numbers: one transition labelled
// 0 per dependency (dependent to used), in order of addition, and the same
// reversed. The edge set keeps each dependency once. The components of the
// graph and the component graph are filled by the level computation.
//
// Release (free_li_builder_dependancies): reference count first; nothing for
// another owner key; at the last reference the edge set, the three automata,
// the component tables and the record go; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct at_l13;
struct d_string;
struct hash_lpair;
struct int_array;
struct li_builder;
typedef struct array_2d int_array_2d;

struct li_builder_dependancies {
  uint32_t ref_count;
  uint32_t owner;
  hash_lpair* edges;             // (dependent, used) pairs added
  at_l13* graph;                 // dependent -> used
  at_l13* reversed;              // used -> dependent
  at_l13* components;            // component -> component, filled by the levels
  uint32_t nb_components;
  uint32_t current_component;
  int_array* component_sizes;
  int_array_2d* component_members;  // row: a component's concepts in search order
  int_array* concept_component;     // concept -> its component
};
static_assert(offsetof(li_builder_dependancies, ref_count) == 0);
static_assert(offsetof(li_builder_dependancies, owner) == 4);
static_assert(offsetof(li_builder_dependancies, edges) == 8);
static_assert(offsetof(li_builder_dependancies, graph) == 16);
static_assert(offsetof(li_builder_dependancies, reversed) == 24);
static_assert(offsetof(li_builder_dependancies, components) == 32);
static_assert(offsetof(li_builder_dependancies, nb_components) == 40);
static_assert(offsetof(li_builder_dependancies, current_component) == 44);
static_assert(offsetof(li_builder_dependancies, component_sizes) == 48);
static_assert(offsetof(li_builder_dependancies, component_members) == 56);
static_assert(offsetof(li_builder_dependancies, concept_component) == 64);
static_assert(sizeof(li_builder_dependancies) == 72);

// A message callback of a build: one NUL-terminated text.
typedef void (*li_message_fn)(const char* text);
// Writes the concept's name into out and returns its text.
typedef const char* (*li_concept_name_fn)(d_string* out, uint32_t concept_number, void* data);

// An empty record (no state in any graph); null when no memory.
li_builder_dependancies* new_li_builder_dependancies(void);
void free_li_builder_dependancies(li_builder_dependancies* deps, uint32_t owner);

// ---- over concept numbers

// Adds the dependency of dependent on used (states added as far as either
// number needs). 1 when it is new, 0 when it was there, 100000000 when no memory.
uint32_t add_edge_li_builder_dependancies(li_builder_dependancies* deps, uint32_t dependent, uint32_t used);
// Levels of concepts 0 .. nb_concepts - 1 into levels (sized, every entry
// set) and the number of levels into *nb_levels. 1; 0 after a cycle of two or
// more concepts was reported ("Cyclic dependency of concepts:" ... " detected")
// to callback, or with code 0 to the error handler when callback is null.
uint32_t compute_concept_levels_li_builder_dependancies(li_builder_dependancies* deps, uint32_t nb_concepts,
                                                        int_array* levels, uint32_t* nb_levels,
                                                        li_concept_name_fn name_of, void* data,
                                                        li_message_fn callback);

// ---- over a build (defined with the builder's records)

// 1 when the dependency was added or was there; 0 when either name is not a
// concept of the build (nothing added).
uint32_t add_dependency_li_builder_dependancies(li_builder_dependancies* deps, li_builder* builder,
                                                const char* dependent, const char* used);
// The same from concept numbers; always 1.
uint32_t add_dependency_ids_li_builder_dependancies(li_builder_dependancies* deps, li_builder* builder,
                                                    uint32_t dependent, uint32_t used);
// The build's concept levels, number of levels and trigger-sequence levels
// (removal sequences 100000000). 1; 0 after a cycle was reported.
uint32_t compute_levels_li_builder_dependancies(li_builder_dependancies* deps, li_builder* builder);
