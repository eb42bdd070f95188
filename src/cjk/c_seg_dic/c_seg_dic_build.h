// Compiling a c_seg_dic from text sources: a word list ("word,tag" lines;
// the tags of one word are joined by ","), a template list ("word,tag", one
// entry per line) and a regular-expression list ("expression,tag": every
// string the expression accepts is a word with that tag), plus a tokenizer
// file for ASCII runs.
//
// Each distinct tag text gets the next number in order of first appearance;
// a word's automaton value is its number + 1. The compilers write the work
// files "tmp.combined.txt" and (build only) "tmp.combined.sort.txt" into the
// working directory and leave them there: two compilations sharing a working
// directory overwrite each other's work files. The sorted copy of the word
// list goes to the path the caller names.
//
// A source path may be null; a source that cannot be read adds nothing. A line
// without "," is reported ("can't parse the line in dictionary: %s\n", "...
// in template: ...", "... in regex: ...") and skipped.
#pragma once
#include <stdint.h>

struct c_seg_dic;

// A new dictionary; null after "can't open tmp.combined.txt", when the
// sub-tokenizer file does not load, or when no memory.
c_seg_dic* build_c_seg_dic(const char* words, const char* templates, const char* regexes, const char* tokenizer,
                           const char* work_dir, const char* sorted_words);
// The dictionary of the kind-12354039 file at base with the sources added:
// its tags keep their numbers and new tag texts are numbered after them. A
// null base builds from the sources alone. Null after "can't open
// tmp.combined.txt", when the sub-tokenizer file does not load, when no
// memory, and after "Incorrect file type in %s." when base does not load as
// that kind.
c_seg_dic* update_c_seg_dic(const char* words, const char* templates, const char* regexes, const char* base,
                            const char* tokenizer, const char* work_dir, const char* sorted_words);
