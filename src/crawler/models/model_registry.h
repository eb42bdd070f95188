// model_registry: the crawler's analysis models (categorizers, concept
// extractors, rule sets), loaded from files or served by a categorization
// server, shared by every filter rule that names them.
//
// Lookups and insertions take the registry's write lock; matching takes no
// lock and creates its own work objects per call, so many fetch threads can
// run one model at once. A model replaced by a rule that names its project
// with another file is retired, not freed: a match already running keeps the
// model it started with, and retired models go with the registry.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct model_matches;
struct ptr_array;
struct rw_lock;

// Model kinds: 1 categorizer, 2 concept extractor, 3 rule set.
enum : uint32_t { MODEL_CATEGORIZER = 1, MODEL_CONCEPTS = 2, MODEL_RULE_SET = 3 };

struct model_entry {
  d_string* project;
  d_string* path;  // absolute path of the model file; empty for a served model
  void* model;     // the mcatobj, concepts or li, or the vindal_client serving the project
  uint32_t kind;
  uint8_t local;   // 1 loaded from a file, 0 served
  uint8_t pad[3];
};
static_assert(offsetof(model_entry, model) == 16);
static_assert(offsetof(model_entry, kind) == 24);
static_assert(offsetof(model_entry, local) == 28);

struct model_registry {
  ptr_array* concept_entries;
  uint64_t concept_count;
  ptr_array* rule_set_entries;
  uint64_t rule_set_count;
  ptr_array* categorizer_entries;
  uint64_t categorizer_count;
  ptr_array* clients;        // vindal_client, one per server address
  d_strings* keys;           // "%s:%d" of client i
  uint64_t server_count;
  rw_lock* lock;
  ptr_array* retired;        // replaced models, freed with the registry
  ptr_array* retired_kinds;  // kind of each, as a pointer-sized number
  uint64_t retired_count;
};

// An empty registry (the categorizers' process-wide start made first); null when no memory.
model_registry* new_model_registry(void);
// Releases every model, server client and entry; nothing for null.
void free_model_registry(model_registry* registry);
// The local entry of project loaded from path (made absolute); none when the
// kind is unknown or the file cannot be loaded (a known entry keeps its model).
model_entry* load_model_registry(model_registry* registry, const char* project, uint32_t kind, const char* path);
// The entry of project served at host:port, the server's client made on first
// use (no connection yet); none for an unknown kind or no memory.
model_entry* server_model_registry(model_registry* registry, const char* project, uint32_t kind, const char* host,
                                   int32_t port);
// Verdict of the models over the text: -1 as soon as a model finds a refused
// name, else 1 when one found a required name, else 0. Names compare
// case-insensitively; a failed server exchange finds nothing.
int32_t match_model_matches(model_matches* matches, const char* text, uint64_t length, int32_t kind);
// Appends to names what the entry's local model finds in the text (input kind
// 0 XML, 1 text); their number.
uint32_t run_local_model(d_strings* names, model_entry* entry, const char* text, uint64_t length, int32_t kind);
