// lei_context: the settings of one fact extraction. The whole-text flag is
// read by other subsystems at byte 8, so the layout is fixed.
//
// A top-level context (nested 0) carries a history context (nested 1) for the
// name history runs of the mention chains and a default-value map; a nested
// one has neither.
//
// Release rule (free_lei_context): nothing for null or another owner key;
// above a count of 1 the count drops; otherwise the concepts context, the
// history context, the map and the record go.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct concepts_context;
struct string_map;

struct lei_context {
  uint32_t refcount;
  int32_t owner;
  int32_t whole_text;      // 1: the rules run over the whole text at once; 0: per sentence
  int32_t mention_chains;  // 1: mention chains resolve arguments (sentence mode)
  int32_t default_arguments;  // 1: empty arguments take their concept's default value
  int32_t keep_overlaps;   // 1: every fact is kept
  concepts_context* concepts;  // settings of the concept items
  lei_context* history;    // settings of the name history runs, or null
  string_map* default_values;  // argument concept name -> default text, or null
};
static_assert(sizeof(lei_context) == 48);
static_assert(offsetof(lei_context, refcount) == 0);
static_assert(offsetof(lei_context, owner) == 4);
static_assert(offsetof(lei_context, whole_text) == 8);
static_assert(offsetof(lei_context, mention_chains) == 12);
static_assert(offsetof(lei_context, default_arguments) == 16);
static_assert(offsetof(lei_context, keep_overlaps) == 20);
static_assert(offsetof(lei_context, concepts) == 24);
static_assert(offsetof(lei_context, history) == 32);
static_assert(offsetof(lei_context, default_values) == 40);

// A context with every flag 0 and its concepts context set up (default
// priority 10, priority 0 for POSSIBLY_MISSING and NOUNPHRASE, no case
// folding, text input, match type 0); nested 0 adds the history context and
// an empty default-value map. Null when no memory.
lei_context* new_lei_context(int32_t nested);
// Releases one reference to the fact extraction context held by owner: nothing for
// null or another owner key; with two or more references the count drops; otherwise the
// context is freed with its concepts context, its history context and its
// default-value map.
void free_lei_context(lei_context* context, int32_t owner);
// Sets how fact rules run over a text: flag 1 runs them over the whole text
// at once, 0 (the default) sentence by sentence, which needs a sentence
// tokenizer in the engine. Nothing for a null context.
void set_whole_text_lei_context(lei_context* context, int32_t flag);
// Flag setters; nothing for a null context.
void set_mention_chains_lei_context(lei_context* context, int32_t flag);
void set_default_arguments_lei_context(lei_context* context, int32_t flag);
void set_keep_overlaps_lei_context(lei_context* context, int32_t flag);
// Sets the default text of arguments of concept name; nothing without a map.
void set_default_value_lei_context(lei_context* context, const char* name, const char* value);
