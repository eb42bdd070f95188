// Keyword lists of classifier concepts: telling a regular-expression list from
// a keyword list, and expanding a keyword list into classifier entry lines.
//
// A keyword list holds one "term,info" line per entry (the info may hold more
// commas; a line without one has an empty info). A regular-expression list is
// marked by a first line beginning with "__REGEX__" and is never expanded.
#pragma once
#include <stdint.h>

struct case_mapping;
struct case_semantic;
struct d_string;
struct tkzo_state;
struct tokenizer_o;

// 1 when the file opens and its first line begins with "__REGEX__"; 0 otherwise
// (an empty or unopenable file too). Reports nothing.
int32_t is_regex_file_concepts(const char* path);

// Writes one entry line per written variant of each input term (the term, its
// lower-case form, accent-free forms, XML-escaped and numeric-reference forms,
// as the flags ask), either "variant,info" or, with tokenize set, the
// variant's tokens joined by "/" then ",info" (inside a token "," is written
// "\c" and "/" as " s"). The d_string arguments are the caller's scratch
// strings; tokenizer, state, line and work must be given. Returns 1; 0 for a
// regular-expression list (nothing written), an unopenable file or a missing
// argument. The output is created even when the input then fails to open.
int32_t expand_keyword_file_concepts(const char* input_path, const char* output_path, tokenizer_o* tokenizer,
                                     tkzo_state* state, d_string* line, d_string* work, d_string* decimal_refs,
                                     d_string* lower_hex_refs, d_string* upper_hex_refs, d_string* format,
                                     uint32_t tokenize, uint32_t accent_free, uint32_t lower_case,
                                     uint32_t char_refs, case_semantic* cases, case_mapping* mapping);
