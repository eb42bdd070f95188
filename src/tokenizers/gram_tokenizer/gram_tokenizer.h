// gram_tokenizer: the configurable word tokenizer (kind word 243359). Three
// byte classes (alphabetic, separator, digit), an abbreviation automaton, a
// case semantics and a language code, all from a small configuration file,
// drive a hand-written scan: dash runs, numbers with inner separators,
// punctuation (a run of dots, '?' and '!' end a sentence; "'s" is one token),
// words with dotted abbreviations, URLs ("www", "http": type 8), glued hyphens
// and, for English and Spanish (codes 2 and 4), contractions ("'t", "'ll" ...).
// Every token has type 1 but URLs; its case class tells words (the case
// semantics' class, 7 without one), numbers (3) and punctuation (5) apart.
// The byte '|' always separates.
//
// Configuration lines (CR/LF removed, matched by prefix, others ignored):
// "ALPHABETIC=", "SEPERATOR=" (so spelled), "DIGIT=" character-set
// expressions; "ABREV=" an automaton file (second word 543: an FSO container,
// 24: bare at_l13, 486949: bare at_dir_13); "CASE_SEMANTIC=" a case-semantics
// text file; "LANGUAGE=" a language name. Without "ABREV=" there is no
// abbreviation step; without "CASE_SEMANTIC=" words stay class 7.
//
// Stored form (u32 little-endian): 243359, version (1 when the compatibility
// date is before 20040305, else 2); 256 bytes each of alphabetic, separator,
// digit; 543 and the automaton's FSO stream, or 100000000; 1 and the case
// semantics' stored form, or 100000000; language; version 2: glue_dashes.
//
// Release rule (free_gram_tokenizer): below a count of 2 everything goes;
// otherwise the count drops for the owner. The tokenizer object's free slot
// does nothing for another owner. A tokenizer is read-only while tokenizing:
// threads share it, each with its own state.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct case_semantic;
struct fsobject;
struct tkzo_state;
struct tokenizer_o;
struct tokenizer_kind;

constexpr uint32_t GRAM_TOKENIZER_KIND = 243359;
constexpr uint32_t GRAM_TOKENIZER_VERSION = 2;

struct gram_tokenizer {
  uint32_t ref_count;
  uint32_t owner;
  uint8_t* alphabetic;          // 256 bytes; nonzero: a word byte
  uint8_t* separator;           // 256 bytes; nonzero: a punctuation byte
  uint8_t* digit;               // 256 bytes; nonzero: a digit byte
  fsobject* abbrev_fso;         // one band of bytes, terminal ends an abbreviation; or null
  struct case_semantic* case_semantic; // or null
  uint32_t language;            // language code, 0 when not configured
  uint32_t glue_dashes;         // nonzero: a hyphen between word bytes stays inside
};
static_assert(sizeof(gram_tokenizer) == 56);
static_assert(offsetof(gram_tokenizer, alphabetic) == 8);
static_assert(offsetof(gram_tokenizer, separator) == 16);
static_assert(offsetof(gram_tokenizer, digit) == 24);
static_assert(offsetof(gram_tokenizer, abbrev_fso) == 32);
static_assert(offsetof(gram_tokenizer, case_semantic) == 40);
static_assert(offsetof(gram_tokenizer, language) == 48);
static_assert(offsetof(gram_tokenizer, glue_dashes) == 52);

// ---- records

// Empty tables, no automaton, no case semantics, language 0, no gluing; null when no memory.
gram_tokenizer* new_gram_tokenizer(void);
// From the configuration lines of an open text stream; null when no memory.
// A file that cannot be opened ("I can't open %s.\n") or an abbreviation file
// of another type ("Unknown file type in %s.\n"), both after the reader's
// location prefix, leave their line without effect.
gram_tokenizer* build_from_config_gram_tokenizer(FILE* stream);
// Release rule above; nothing for null.
void free_gram_tokenizer(gram_tokenizer* g, uint32_t owner);
// Turns dash gluing on.
void set_glue_dashes_gram_tokenizer(gram_tokenizer* g);

// ---- stored form

void write_gram_tokenizer(FILE* stream, gram_tokenizer* g);
// Null after "[...,read_gram_tokenizer] error 0.\nUnknown input version.\n"
// (a version other than 1 and 2), "Incorrect file type" (a body cut short or a
// wrong marker word) or the automaton's or case semantics' own report.
gram_tokenizer* read_gram_tokenizer(FILE* stream);

// ---- tokenizing (no byte at index bound or beyond is read; 100000000 for none)

// The first token of text into state (start 0, words 0, position 0); null when none.
tkzo_state* first_token_gram_tokenizer(tkzo_state* state, gram_tokenizer* g, const char* text, uint32_t bound);
// The token after state's current one in the same text; null at the end.
tkzo_state* next_token_gram_tokenizer(tkzo_state* state, gram_tokenizer* g, const char* text, uint32_t bound);

// ---- the tokenizer object

// A tokenizer of kind 243359 over g (a reference taken when g's owner key is
// 0; g may be null, for the read slot to fill); null when no memory.
tokenizer_o* new_gram_tokenizer_o(gram_tokenizer* g);
tokenizer_o* new_empty_gram_tokenizer_o(void);
// A state whose kind_work holds a cursor of t's abbreviation automaton; null when no memory.
tkzo_state* new_state_gram_tokenizer(tokenizer_o* t);

// Finds the first token of text with tokenizer t, reading no byte at index
// bound or beyond (the text may be longer and need not end there), and fills
// state with it; returns state, or null when no token starts before bound.
// Works for the character-set, grammar and automaton kinds; null after
// "Incorrect tokenizer type" for any other kind or a null t. state and text
// must not be null.
tkzo_state* first_token_len_tokenizer_o(tokenizer_o* t, tkzo_state* state, const char* text, uint32_t bound);
// Finds the token after the one state holds, reading no byte of text at index
// bound or beyond, and fills state with it; returns state, or null when no
// token is left before bound. state must hold the previous token that t gave
// for this text. Character-set, grammar and automaton kinds only: null after
// "Incorrect tokenizer type" for another kind or a null t.
tkzo_state* next_token_len_tokenizer_o(tokenizer_o* t, tkzo_state* state, const char* text, uint32_t bound);

// The kind's row for read_tokenizer_o.
extern const tokenizer_kind gram_tokenizer_kind;
