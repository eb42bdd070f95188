// Category files: blocks of terms with a ratio or a minimum, turned into
// categorization rule expressions. One term line and one block are records a
// host can fill and read piece by piece.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

// One parsed term line.
struct category_term_line {
  uint32_t stem;          // expand the last word into its forms
  uint32_t stem_noun;     // noun forms only
  uint32_t stem_verb;     // verb forms only
  uint32_t thesaurus;     // expand the last word into its synonyms
  uint32_t plain;         // no operator prefix
  uint32_t plus;          // "+"
  uint32_t minus;         // "-"
  uint32_t double_minus;  // "--"
  uint32_t star;          // "*"
  uint32_t double_star;   // "**"
  uint32_t question;      // "?"
  uint32_t rule;          // the line is a rule expression
  d_string* line;         // the line as read
  d_string* head;         // term text up to and including its last blank or hyphen
  d_string* last_word;    // the rest of the term text
  d_string* term;         // the term text; the whole line for a rule line
  d_string* op;           // the prefix as written, empty when none
};
static_assert(sizeof(category_term_line) == 88);
static_assert(offsetof(category_term_line, rule) == 44);
static_assert(offsetof(category_term_line, line) == 48);
static_assert(offsetof(category_term_line, op) == 80);

enum : uint32_t { CATEGORY_LIST_COUNT = 6 };

// One block: lists 0 plain, "?" and rule lines; 1 "+"; 2 "-"; 3 "--"; 4 "*"; 5 "**".
struct category_block {
  uint32_t counts[CATEGORY_LIST_COUNT];
  double divisor;        // turns a list size into a required count
  uint32_t single_rule;  // exactly one term line, and it is a rule line
  d_string* name;
  d_string* rule;        // the first rule line of the block
  d_string_array* lists[CATEGORY_LIST_COUNT];
};
static_assert(sizeof(category_block) == 104);
static_assert(offsetof(category_block, divisor) == 24);
static_assert(offsetof(category_block, single_rule) == 32);
static_assert(offsetof(category_block, name) == 40);
static_assert(offsetof(category_block, rule) == 48);
static_assert(offsetof(category_block, lists) == 56);

// A new empty category term line: every flag 0, the line, head, last word, term and
// operator texts empty; reuse it line after line (no published operation frees it). Null
// when no memory.
category_term_line* new_category_term_line(void);
// Clears the twelve flags of term line t and empties its head, last word and
// term texts (the line as read and the operator text stay). Nothing for a null t.
void reset_category_term_line(category_term_line* t);
// Parses text, one line of a category block, into t (earlier contents are
// reset): a line starting with '(' is a rule expression; else an optional
// operator ("+", "-", "--", "*", "**" or "?", none for a plain term), the term
// text, then "@" (stem; "@N" nouns only, "@V" verbs only) or "~" (synonyms).
// Non-zero default_stemming stems a plain term line without a marker. A null
// text reads as empty. Always returns 1 (also for a null t, which is left alone).
int32_t parse_category_term_line(category_term_line* t, const char* text, int32_t default_stemming);
// Frees the record and its strings.
void free_category_term_line(category_term_line* t);

// A new category block with empty name, rule and term lists, to be filled by
// read_category_block; null when no memory (nothing is reported).
category_block* new_category_block(void);
void free_category_block(category_block* b);
// Appends a parsed line to the block as a term line of it; counts the lines added.
void add_term_line_category_block(category_block* b, const category_term_line* t, uint32_t* lines_added);
// Reads the next block of a category file from in into b, through the scratch
// term line: "Category:" name, "Ratio:" or "Min:" number, term lines, then an
// "Endcategory" line (each keyword in capitals, lower case or capitalised).
// Returns 1 when the block was complete, 0 when the stream ended first or the
// name or both numbers were missing (nothing is reported), or any argument is null.
int32_t read_category_block(category_block* b, FILE* in, category_term_line* scratch);
// As read_category_block; *at_end is 1 when the stream ended before an end line, 2 when
// it ended before any line that is not blank.
int32_t read_category_block_ended(category_block* b, FILE* in, category_term_line* scratch, int32_t* at_end);
// Writes the block's rule into out; 1 when it has positive terms or is one rule line.
int32_t make_rule_category_block(d_string* out, const category_block* b);

// Copies term index (from 0) of block b's plain terms (lines without an
// operator, "?" lines and rule lines) into out, replacing its text; out gets ""
// when index is past the list or b is null. Nothing happens for a null out.
// Always returns 0.
int32_t get_plain_term_category_block(d_string* out, uint32_t index, const category_block* b);
// Copies term index (from 0) of block b's required terms (lines starting "+")
// into out, replacing its text; out gets "" when index is past the list or b is
// null. Nothing happens for a null out. Always returns 0.
int32_t get_plus_term_category_block(d_string* out, uint32_t index, const category_block* b);
// Copies term index (from 0) of block b's "-" terms (lines starting with a
// single "-", which exclude the category when enough of them occur) into out, replacing its text; out gets "" when index is past the
// list or b is null. Nothing happens for a null out. Always returns 0.
int32_t get_minus_term_category_block(d_string* out, uint32_t index, const category_block* b);
// Copies term index (from 0) of block b's "--" terms (lines starting "--",
// each of which alone excludes the category) into out, replacing its text; out gets "" when index is past
// the list or b is null. Nothing happens for a null out. Always returns 0.
int32_t get_double_minus_term_category_block(d_string* out, uint32_t index, const category_block* b);
// Copies term index (from 0) of block b's starred terms (lines starting with a
// single "*") into out, replacing its text; out gets "" when index is past the
// list or b is null. Nothing happens for a null out. Always returns 0.
int32_t get_star_term_category_block(d_string* out, uint32_t index, const category_block* b);
// Copies term index (from 0) of block b's double-starred terms (lines starting
// "**") into out, replacing its text; out gets "" when index is past the list
// or b is null. Nothing happens for a null out. Always returns 0.
int32_t get_double_star_term_category_block(d_string* out, uint32_t index, const category_block* b);

// Reads a decimal integer as strtol does in the C locale (no digits give 0).
int64_t parse_decimal_catfile(const char* text);

struct language_pkg;
struct language_pkg_workspace;
struct language_pkg_context;
struct thesaurus;

// Converts the category file at in_path into a rules file at out_path, one
// "%d:%s:%s\n" line per complete block; problems are reported.
void build_rules_from_category_file(const char* out_path, const char* in_path, const char* package_path,
                                    const char* context_path, const char* thesaurus_path,
                                    int32_t default_stemming);
// First pass: copies keyword lines and writes every other line with its marked word
// expanded (forms through the package, synonyms through the thesaurus; either may be none).
void expand_category_file(FILE* in, FILE* out, language_pkg* package, language_pkg_workspace* workspace,
                          language_pkg_context* context, thesaurus* thes, int32_t default_stemming);
// Second pass: one rules line per complete block; an incomplete block is skipped with
// a warning. Returns the number of lines written.
uint32_t write_rules_category_file(FILE* in, FILE* out);
