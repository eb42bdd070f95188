// lang_tokenizer: the lexer-table tokenizer (kind word 8265028). Each token is
// one match of a qlex lexer; the lexer's "__ignore" matches are skipped. Every
// token has type 1 and case class 7; a one-byte token '!', '.' or '?' ends a
// sentence. The engine builds one itself, for Russian, from a built-in lexer
// table (new_russian_lang_tokenizer_o); others come from tokenizer files.
//
// The scan position lives in each state (its kind_work holds the lexer's
// scanner record), so states and threads share one tokenizer freely.
//
// Stored form (u32 little-endian): 8265028, version 1; language; 23897438 and
// the lexer's stored form (which begins with 23897438 again), or 100000000;
// a word other than 100000000 and the case semantics' stored form, or 100000000.
//
// Release rule (free_lang_tokenizer and the free slot): nothing for another
// owner; below a count of 2 everything goes, else the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct case_semantic;
struct qlex;
struct tokenizer_o;
struct tokenizer_kind;

constexpr uint32_t LANG_TOKENIZER_KIND = 8265028;
constexpr uint32_t LANG_TOKENIZER_VERSION = 1;

struct lang_tokenizer {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t language;             // language code; stored, not used when tokenizing
  uint32_t pad;
  qlex* lexer;                   // one reference
  struct case_semantic* case_semantic;  // one reference, or null; kept for the get and set slots
};
static_assert(sizeof(lang_tokenizer) == 32);
static_assert(offsetof(lang_tokenizer, language) == 8);
static_assert(offsetof(lang_tokenizer, lexer) == 16);
static_assert(offsetof(lang_tokenizer, case_semantic) == 24);

// Release rule above; nothing for null.
void free_lang_tokenizer(lang_tokenizer* l, uint32_t owner);
void write_lang_tokenizer(FILE* stream, lang_tokenizer* l);
// Null after "[...,read_lang_tokenizer] error 0.\nUnknown input version.\n",
// "Incorrect file type" (a form cut short, a wrong marker word) or the
// lexer's or case semantics' own report.
lang_tokenizer* read_lang_tokenizer(FILE* stream);

// A tokenizer of kind 8265028 over l (a reference taken when l's owner key is
// 0; l may be null, for the read slot to fill); null when no memory.
tokenizer_o* new_lang_tokenizer_o(lang_tokenizer* l);
tokenizer_o* new_empty_lang_tokenizer_o(void);
// The Russian tokenizer (language 15) over the built-in lexer table: runs of
// Cyrillic two-byte characters and runs of two or more digits are words, an
// ASCII letter or punctuation byte and a Latin-1 character are one-character
// tokens, everything else is skipped. Null when the table cannot be built.
tokenizer_o* new_russian_lang_tokenizer_o(void);

// The kind's row for read_tokenizer_o.
extern const tokenizer_kind lang_tokenizer_kind;
