// The token lattice of a sentence and the pattern-grammar search over it.
//
// Lattice: a byte automaton with a state for each of the n + 1 token
// boundaries (boundary k of type k, boundary 0 of type 0) and, per token i and
// analysis, a path from boundary i to i + 1 spelling roots, ':', tags and a
// blank. A token without analyses gets "/text/" (with '/' and '\' escaped)
// and "/class/". Roots and tags are the strings of the dictionary's typed
// analyzer. A boundary's transitions are taken in the order of their bytes,
// the spellings' order among equal bytes.
//
// The lattice is kept as its spellings: every byte of a spelling but the last
// is a state of its own (type 0) with one transition, so that building it
// costs an append per byte.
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

struct candidate_set;
struct token_analyses;

// Work of the lattice and its search, made once by a tagging caller and
// reused from sentence to sentence and text to text.
struct lattice_work {
  d_string* scratch;
  int_array* stack;        // 6 words per item
  int_array* node_parent;  // path tree of one start position
  int_array* node_byte;
  d_string* path;
  candidate_set* candidates;
  // The analyses of the sentence's tokens as the lattice was built: token i's
  // are entries first[i] .. first[i] + count[i] - 1 of the store's lists.
  token_analyses* analyses;
  int_array* first;
  int_array* count;
  int_array* preferred;    // token i's preferred entry (see preferred_analysis)
  // The lattice of n tokens: spelling j is bytes spell_start[j] ..
  // spell_start[j + 1] - 1 of spellings; token i's spellings are
  // token_spell[i] .. token_spell[i + 1] - 1, taken from boundary i in the
  // order boundary_order lists them (same indexes); arrive[b] is the state
  // reached by reading the last byte b of a spelling of token i, i + 1, and 0
  // for the other bytes, whose next state is n + 2 + b (boundary k is state
  // k, the state before byte b of a spelling is n + 1 + b). Only the last
  // bytes of the spell_count spellings are set, so that a new lattice clears
  // them alone.
  uint32_t n;
  uint32_t spell_count;
  d_string* spellings;
  int_array* spell_start;
  int_array* token_spell;
  int_array* boundary_order;
  int_array* arrive;
  // Arrivals of the grammar looked up by the search: (stamp, state, label,
  // arrival) per cell, valid when the stamp is the current search's. A
  // search over the next sentence of the same text, set in same_text by the
  // caller, keeps the stamp when its grammar is the one stamped.
  uint32_t* arrivals;
  uint32_t stamp;
  uint32_t same_text;
  const fsobject* stamp_grammar;
};

lattice_work* new_lattice_work(void);
void free_lattice_work(lattice_work* w);

// The lattice of n tokens (texts and classes), made anew in w; false when no
// memory. The analyses it spells stay in w.
bool build_token_lattice(const d_strings* texts, const d_strings* classes, uint32_t n, mdic_analyzer* analyzer,
                         lattice_work* w);
// Spelling k of token i of w's lattice (k in the boundary's order), its length
// in *length; null beyond the token's spellings.
const char* spelling_token_lattice(const lattice_work* w, uint32_t i, uint32_t k, uint32_t* length);
// Runs grammar over w's lattice; token tokens[i] (ascending) gets info[i]
// ("roots:tags"). Returns the number of tokens with information.
uint32_t match_gram_lattice(int_array* tokens, d_strings* info, fsobject* grammar, lattice_work* w);
