// The token lattice of a sentence and the pattern-grammar search over it.
//
// Lattice: a one-band byte automaton with states 0 .. n for the n token
// boundaries (state k of type k, state 0 of type 0) and, per token i and
// analysis, a path from i to i + 1 spelling roots, ':', tags and a blank. A
// token without analyses gets "/text/" (with '/' and '\' escaped) and
// "/class/". Roots and tags are the strings of the dictionary's typed
// analyzer.
//
// Search: from every boundary the grammar is walked along the lattice; each
// path reaching a terminal grammar state at a boundary is a candidate (see
// cjk_candidates.h). A '*' transition of the grammar matches any run of bytes
// (empty too) holding no blank, '/' or ':'; a path that used it is weighed as
// a wildcard match.
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;
struct fsobject;
struct int_array;
struct mdic_analyzer;

// The class of a token from its type and text: "NUMBER", "PUNC", "NEWLINE",
// "FILE", "URL", "DATE", "TIME", else "ASCII" for an all-ASCII text, else "DEFAULT".
const char* token_class_cjk(uint32_t token_type, const char* text);

struct analyzer_work_mdic;
struct candidate_set;

// Work of the lattice and its search, made once by a tagging caller and
// reused from sentence to sentence and text to text.
struct lattice_work {
  d_strings* roots;        // analyses of one token
  d_strings* tags;
  d_string* scratch;
  int_array* stack;        // 6 words per item
  int_array* node_parent;  // path tree of one start position
  int_array* node_byte;
  d_string* path;
  fsobject* lattice;       // the automaton build_token_lattice fills
  candidate_set* candidates;
  analyzer_work_mdic* analyze;
  // The analyses of the sentence's tokens as the lattice was built: token i's
  // are entries first[i] .. first[i] + count[i] - 1 of all_roots and all_tags.
  int_array* first;
  int_array* count;
  d_strings* all_roots;
  d_strings* all_tags;
};

lattice_work* new_lattice_work(void);
void free_lattice_work(lattice_work* w);

// The lattice of n tokens (texts and classes), made anew in w's automaton,
// which stays w's; null when no memory. The analyses it spells stay in w.
fsobject* build_token_lattice(const d_strings* texts, const d_strings* classes, uint32_t n,
                              mdic_analyzer* analyzer, lattice_work* w);
// Runs grammar over the lattice; token tokens[i] (ascending) gets info[i]
// ("roots:tags"). Returns the number of tokens with information.
uint32_t match_gram_lattice(int_array* tokens, d_strings* info, fsobject* lattice, uint32_t n, fsobject* grammar,
                            lattice_work* w);
