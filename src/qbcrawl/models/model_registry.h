// model_registry: the crawler's analysis models (categorizers, concept
// extractors, rule sets), loaded from files or served by a categorization
// server, shared by every filter rule that names them.
//
// Not available in this build: every operation reports "operation not
// available" as a warning and gives none or 0, so model filter rules are
// refused when they are compiled.
#pragma once
#include <stdint.h>

struct model_matches;

// Model kinds: 1 categorizer, 2 concept extractor, 3 rule set.
enum : uint32_t { MODEL_CATEGORIZER = 1, MODEL_CONCEPTS = 2, MODEL_RULE_SET = 3 };

struct model_registry;
struct model_entry;

// None (not available).
model_registry* new_model_registry(void);
// Nothing to free.
void free_model_registry(model_registry* registry);
// The local entry of project loaded from path; none (not available).
model_entry* load_model_registry(model_registry* registry, const char* project, uint32_t kind, const char* path);
// The entry of project served at host:port; none (not available).
model_entry* server_model_registry(model_registry* registry, const char* project, uint32_t kind, const char* host,
                                   int32_t port);
// Verdict of the models over the text: 1 a required name found, -1 a refused
// one, 0 neither; 0 (not available).
int32_t match_model_matches(model_matches* matches, const char* text, uint64_t length, int32_t kind);
