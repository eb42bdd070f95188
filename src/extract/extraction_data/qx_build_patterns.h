// Pattern automata of the extraction data build: every MATCHER, NORMALIZER
// and GRAMMAR pattern becomes one deterministic one-band automaton over the
// lattice alphabet (the build's copy of the tagger's symbol alphabet), whose
// final states end a match of the pattern. A grammar also keeps its RTN and
// two symbol tables that bracket the parts of a grammar match.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;
struct fsobject;
struct normalizer;
struct rtn;

// The symbol flag list carried from one grammar's compile to the next: one
// byte per lattice symbol id, 1 at each bracket symbol of a rule symbol that
// some grammar's start state uses. Marks of earlier grammars stay; each
// grammar's own list is the first flag_size bytes after its compile.
struct qx_symbol_flags {
  uint8_t* bytes;     // capacity bytes, zero beyond the marks
  uint32_t capacity;
  uint32_t pad;
};
static_assert(sizeof(qx_symbol_flags) == 16);

// What one grammar compile gives back. The caller owns every member.
struct qx_grammar_compile {
  rtn* grammar;          // the RTN, count as built (the caller takes its reference)
  fsobject* automaton;   // the pattern automaton, band 0 on the lattice alphabet
  uint32_t flag_size;    // this grammar's flag list: flags->bytes[0 .. flag_size)
  uint32_t pair_size;    // entries of pairs
  uint32_t* pairs;       // memory-layer block of pair_size entries; null when empty
};
static_assert(sizeof(qx_grammar_compile) == 32);
static_assert(offsetof(qx_grammar_compile, flag_size) == 16);
static_assert(offsetof(qx_grammar_compile, pairs) == 24);

// Puts band 0 of a loaded matcher automaton onto the lattice alphabet; the
// automaton is then the pattern automaton. 1, or 0 when the alphabets clash.
uint32_t matcher_pattern_fso_qx(fsobject* fso, alph_o* lattice);

// The pattern automaton of a normalizer: every arc of its pattern automaton
// preceded by "#w", an arc "_YEAR" replaced by "##" "digit" "year" "?"; then
// determinized. Adds those symbols to the lattice alphabet. Null when the
// determinization fails.
fsobject* normalizer_pattern_fso_qx(normalizer* n, alph_o* lattice);

// Compiles the grammar file at path from its root rule: the RTN, its pattern
// automaton, this grammar's flag list (marks added to the carried flags) and
// its pair list (for each "!NAME" reference id r: entries 2r and 2r + 1 hold
// the ids of "(*NAME" and "*NAME)"). 1 with out filled, or 0 with out zeroed
// after "Unable to open %s." or "Syntax error in %s." (the path) or without a
// message. Fails at once without a lattice alphabet.
uint32_t builds_rtn_and_fso(qx_grammar_compile* out, const char* path, const char* root, fsobject* lex_syntax,
                            alph_o* lattice, qx_symbol_flags* flags);

// Releases what a compile gave back that the caller did not take (each member
// that is still set) and zeroes the record.
void free_qx_grammar_compile(qx_grammar_compile* c);
// Frees the carried flag bytes and zeroes the record.
void free_qx_symbol_flags(qx_symbol_flags* flags);
