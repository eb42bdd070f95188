// Grammar terminal expansion: the terminals of a grammar automaton (or of a
// recursive network's automaton) are replaced by the small automata that a
// dictionary automaton accepts for them, and dictionary-style labels are
// rewritten as markup.
//
// Terminal labels. A band-0 label is a terminal unless it begins with one of
// !, $, *, { and _, or is "NROOT". Three kinds:
//   markup   "<...>": a field before ";" is the form (symbol "WORD"), a field
//            after ";" the lemma ("CAN"), a first field followed by ":" or ">"
//            with no ";" the lemma, each field after ":" a tag; empty fields
//            give no symbol ('<went;go:V:past>' gives WORD CAN V past,
//            '<went;:V>' WORD V, '<go>' CAN, '<:V>' V, '<>' nothing);
//   "#xy"    "#" then two characters, the first not below 'a' and the second
//            not above 'z': the path (label, "?");
//   other    the path ("#w", label).
// A markup terminal expands to the dictionary's paths that read its symbols
// (other labels allowed around them), pruned, with WORD relabelled by the
// form and CAN by the lemma ("?" when the markup has none). "?" is the
// grammar's default symbol: it stands for any symbol once compiled.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct fsobject;
struct d_string;
struct int_array;
struct hash_lset;
struct fso_iter;
struct alph_o;
struct rtn;

// Work state of one expansion over one dictionary.
struct wdic_expand_context {
  uint32_t refcount;
  int32_t owner;
  fsobject* dictionary;  // one reference held when its owner key is 0
  d_string* text;        // working text
  d_string* label;       // the terminal's text
  int_array* symbols;    // the markup's symbol sequence
  int_array* work1;      // work arrays of the sequence intersection
  int_array* work2;
  hash_lset* table;  // state table of the sequence intersection
  fso_iter* iterator;  // an iterator of the dictionary
  uint32_t dictionary_ref;  // 1 when the reference above was taken
  uint32_t pad;
};
static_assert(sizeof(wdic_expand_context) == 80);
static_assert(offsetof(wdic_expand_context, dictionary) == 8);
static_assert(offsetof(wdic_expand_context, symbols) == 32);
static_assert(offsetof(wdic_expand_context, table) == 56);
static_assert(offsetof(wdic_expand_context, iterator) == 64);

// A context over dictionary (buffers of 100, a table of 1000 sets of 1000
// elements); null when no memory.
wdic_expand_context* new_wdic_expand_context(fsobject* dictionary);
// Releases the iterator through the dictionary, the buffers and the table, then
// gives back the dictionary's reference; nothing for null.
void free_wdic_expand_context(wdic_expand_context* c);

// 1 when the label text is a terminal to expand, else 0 (null: 0).
uint32_t is_terminal_label(const char* label);

// Fields of a markup terminal: byte spans into the label; a length of 0 means
// the field is absent.
struct markup_fields {
  uint32_t form_start, form_length;
  uint32_t lemma_start, lemma_length;
};
static_assert(sizeof(markup_fields) == 16);

// When label is a markup ("<" ... ">"), fills fields and appends to symbols
// (emptied first, ended by 100000001) the ids in a of WORD, CAN and each tag
// (added to a when missing) and returns the symbol count; 100000000 when the
// label is no markup.
uint32_t parse_markup_label(const char* label, alph_o* a, int_array* symbols, markup_fields* fields);

// Leaves in work (cleared first) the automaton of the terminal label, built
// over the context's dictionary, whose band-0 alphabet must be work's. 1 when
// built, 0 when no memory.
uint32_t build_terminal_fso(fsobject* work, const char* label, wdic_expand_context* c);
// The expansion callback of rtn_one_level_fso_buff (user: the context): makes
// the dictionary's band 0 use work's band-0 alphabet, builds the terminal into
// work and prunes it.
void expand_terminal_fso(fsobject* work, const char* label, fsobject* grammar, void* context);

// A new editable FSO like grammar: grammar with every terminal label expanded
// one level against dictionary (whose band-0 labels are moved onto the
// grammar's alphabet). Its deterministic flag is set when it is sequential on
// band 0 and its acyclic flag when grammar is acyclic. Null when no memory.
fsobject* expand_grammar_fso(fsobject* grammar, fsobject* dictionary);
// Expands the grammar's automaton against dictionary, prunes it, makes "?" its
// band-0 default symbol, determinizes, minimizes and prunes it, and makes the
// result the grammar's automaton. 1, or 0 when it could not (grammar unchanged).
uint32_t compile_terminals_rtn(rtn* grammar, fsobject* dictionary);

// Rewrites band-0 labels: a text t beginning with ":" becomes "<t>"; a text
// holding a comma not at its start, "x,y", becomes "<x;:y>"; others stay. New
// texts are added to the band-0 alphabet. Returns the number of changed
// transitions, 0 as well for an object that cannot be relabelled.
uint32_t relabel_markup_fso(fsobject* fso);
// The same on the grammar's automaton; each changed symbol's per-symbol values
// (terminal flag and both bracket entries) are copied to its new id, the
// tables grown to the largest id + 1, which becomes the symbol count. Returns
// the number of changed transitions, 100000000 when no memory.
uint32_t relabel_markup_rtn(rtn* grammar);
