// Special concepts of the configurable summarizer: word patterns and
// references to important concepts whose codes act on sentence scores, and
// the summarizer's tokenizer pattern files.
//
// Special-concepts file: lines (empty ones skipped) of a left part, a comma
// and a code list. A pattern line's left part is any text, matched as tokens
// without regard to letter case; a concept line's left part is
// "_concept:[NAME]", NAME an important concept's name. A code is 1 or 3 to
// 10, or "2:" followed by a condition text.
//
// The build makes a class-list matcher whose entries are the lower-cased
// token sequences joined by "/" (a token beginning with a comma written as
// backslash and c), each with the code lists of its lines joined by "|" in
// byte order without repeats, and a condition table from concept name to the
// text after "]," (last line wins). Its three work files live in the engine's
// private temporary directory (<base>/<pid>, mode 0700) under names made
// there, and are removed on every path.
//
// Pattern file: lines (empty ones skipped) of a boundary pattern, a comma and
// the code 1 or 2. A checked file compiles into a sentence tokenizer over a
// numbered-entry pattern dictionary.
//
// The checks return their problems through three optional outputs at the
// next index each: the problem line's number (counting non-empty lines from
// 0), the whole line and the message.
#pragma once
#include <stdint.h>

struct clmatcher;
struct d_strings;
struct int_array;
struct sentence_tkzo;
struct static_hash_string;

// -1 when the file has no non-empty line, else the number of problems
// ("Invalid line", "No code specified", "No condition specified", "Invalid
// code", "No Important Concepts found", "Opening bracket expected", "Closing
// bracket expected", "Invalid Important Concept Name"). An important-concepts
// path that is not empty is loaded for the check; when it cannot be, every
// concept line is "No Important Concepts found". -1 after "Couldn't open file
// %s for reading\n" when the special-concepts file cannot be read.
int32_t check_syntax_special_concepts_qb_summarizer(int_array* numbers, d_strings* lines, d_strings* messages,
                                                    const char* concepts_path, const char* special_path);
// Builds the matcher and the condition table (what the outputs held is not
// released); 1 when either was built, else 0. 0 with both outputs untouched
// after "Couldn't open file %s for reading.\n", "Couldn't open temporary file
// for writing.\n" or "Couldn't load tokenizer file (%s).\n".
int32_t build_special_concepts_qb_summarizer(clmatcher** matcher, static_hash_string** conditions,
                                             const char* special_path, const char* tokenizer_path);

// -1 when the pattern file has no non-empty line, else the number of problems
// ("Invalid line", "No code specified", "Invalid code"). -1 after "Couldn't
// open file %s\n" when it cannot be read.
int32_t check_syntax_tokenizer_qb_summarizer(int_array* numbers, d_strings* lines, d_strings* messages,
                                             const char* path);
// The sentence tokenizer of a pattern file (count 0; include_boundary 0 for
// paragraphs, 1 for sentences). *status: 1 built, 0 no tokenizer and no
// failure (no pattern line, or the dictionary could not be built), -1 the
// check found problems.
sentence_tkzo* make_tokenizer_qb_summarizer(const char* path, int32_t paragraphs, int32_t* status);
