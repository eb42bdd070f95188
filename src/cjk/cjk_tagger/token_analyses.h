// token_analyses: the analyses of tokens by their text, kept from sentence to
// sentence and from call to call so that a token met again is not analysed
// again (most tokens of a text are words met before). One tagging caller's
// work holds it; it is never shared between threads.
//
// The analyses of every token met since the store last started afresh lie in
// two lists at the same indexes (roots, tags), a token's in one run of
// entries. Texts are remembered only while the analyzer is one that carries an
// identity (identity_analyzer_mdic); with another analyzer, a new one, or a
// store past its bounds, the store starts afresh at the next sentence, so the
// runs found for one sentence stay valid until the next begins.
#pragma once
#include <stdint.h>

struct analyzer_work_mdic;
struct d_strings;
struct hash_string;
struct int_array;
struct mdic_analyzer;

struct token_analyses {
  hash_string* index;     // token text -> run number
  int_array* run_first;   // per run: its first entry
  int_array* run_count;   //          its number of entries
  d_strings* roots;       // every run's analyses
  d_strings* tags;
  uint32_t runs;
  uint32_t pad;
  uint64_t identity;      // of the analyzer whose texts the index holds; 0 none
  d_strings* one_roots;   // one application of the analyzer
  d_strings* one_tags;
  analyzer_work_mdic* work;
  int_array* run_preferred;  // per run: its preferred entry (see preferred_analysis)
};

// A token's analyses: entries first .. first + count - 1 of roots and tags.
struct token_run {
  const d_strings* roots;
  const d_strings* tags;
  uint32_t first;
  uint32_t count;
  uint32_t preferred;  // as preferred_analysis gives it
};

// Of entries first .. first + count - 1, the one with the fewest tags (its
// '/' bytes), then the shortest root, the first of equals; first when count is 0.
uint32_t preferred_analysis(const d_strings* roots, const d_strings* tags, uint32_t first, uint32_t count);

// New empty store; null when no memory.
token_analyses* new_token_analyses(void);
// Frees the store; nothing for null.
void free_token_analyses(token_analyses* t);
// Called before each sentence: the store starts afresh unless it holds the
// analyses of this analyzer (by identity) and is within its bounds.
void begin_sentence_token_analyses(token_analyses* t, const mdic_analyzer* analyzer);
// The analyses of text (none for a null analyzer), found in the store or
// applied and stored. A run that could not be stored (no memory) is in the
// store's one-application lists, valid until the next call, and stored is false.
token_run find_token_analyses(token_analyses* t, mdic_analyzer* analyzer, const char* text, bool* stored);
