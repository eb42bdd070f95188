// The question normalizer: a question becomes a term list. The question is
// lower-cased and tokenized, the first phrase the phrase matcher recognises
// becomes one concept entry, the other tokens word entries (noise words
// left out), and every word entry is widened to its forms by a language
// package.
//
// The resources are given ready (loading them from files is not done here).
// Records with a reference count follow the owner-key rule: another owner's
// release does nothing, above one reference the count drops, the last
// releases every member.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct hash_string;
struct tokenizer_o;
struct mdic;
struct clmatcher;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_workspace;
struct syndic_dictionary;
struct syndic_workspace;
struct syndic_parser_state;
struct thesaurus;
struct term_list;
struct token_list;
struct qa_node;
struct qa_search_object;
struct qa_counted_record;
struct d_string;
struct int_array;
struct match_offsets;

struct normalizer_resources {
  uint32_t refcount;
  int32_t owner;
  hash_string* noise;               // tokens that never become word entries
  tokenizer_o* tokenizer;
  mdic* morphology;
  void* reserved;
  clmatcher* phrases;               // phrases -> info strings: the concepts
  language_pkg* package;            // word forms
  language_pkg_context* package_context;
  syndic_dictionary* syndic;        // read by the router
  void* block;
  struct thesaurus* words_thesaurus;
};
static_assert(sizeof(normalizer_resources) == 88);
static_assert(offsetof(normalizer_resources, phrases) == 40);
static_assert(offsetof(normalizer_resources, syndic) == 64);

struct normalizer_workspace {
  uint32_t refcount;
  int32_t owner;
  language_pkg_context* package_context;
  language_pkg_workspace* package_workspace;
  syndic_workspace* syndic;
  // Never set here; released when present.
  qa_node* node;
  qa_search_object* search;
  qa_counted_record* counted;
  // Work state reused from question to question.
  token_list* tokens;
  d_string* texts[3];
  int_array* pairs;
  int_array* offsets;
  match_offsets* holder;
};
static_assert(offsetof(normalizer_workspace, syndic) == 24);
static_assert(offsetof(normalizer_workspace, counted) == 48);

// The normalizer's output and the syndic parser state of one QA context.
struct syndic_parser {
  term_list* terms;
  syndic_parser_state* state;
};

normalizer_resources* new_normalizer_resources(void);
void free_normalizer_resources(normalizer_resources* r, int32_t owner);
normalizer_workspace* new_normalizer_workspace(void);
void free_normalizer_workspace(normalizer_workspace* w, int32_t owner);
syndic_parser* new_syndic_parser(void);
void free_syndic_parser(syndic_parser* p);

// Normalizes question into p's term list: 1 (possibly an empty list), 0 when
// the phrase matcher recognises nothing.
int32_t normalize_question(syndic_parser* p, const char* question, normalizer_resources* r, normalizer_workspace* w);
