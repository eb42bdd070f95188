// Class-string dictionaries: entry files of 'key,class string' lines whose
// class strings become the information strings of the dictionary's value
// table.
//
// Class-string builds find the keys anywhere in a text: the keys (text before
// the first comma; lines without one are no entries) are compiled by
// build_dicnum_fpat, the automata put into direct form, and the value table
// rebuilt with the class strings.
//
// Class builds make a transducer dictionary for whole-key lookups with a
// tokenizer and case semantics. Keys: the text before the first comma, a
// backslash making the next byte literal, lower-cased in ASCII when asked.
// The sorted build also takes a line without a comma as a key; the path
// build requires the comma ("data format wrong [%s]\n", code 0, and none)
// and turns the key into a slash path (blanks become "/", runs of "/" one,
// none at either end), dropping an entry whose path repeats the line before.
//
// Work files are made beside the entry file, named after it with a fixed
// suffix and a unique tail, created exclusively (0600, close-on-exec), and
// all removed when the build ends: a user's file of the plain name is never
// touched.
#pragma once
#include <stdint.h>

struct case_semantic;
struct fpat;
struct tokenizer_o;

// Class strings of the keys found anywhere in a text; null after "Unable to
// open %s." or "Incorrect transducer type after optimization" (code 0).
fpat* build_cl_strings_fpat_actual(const char* path, int32_t coded, int32_t option);
// The same with lower-cased keys; lowercase set.
fpat* build_lower_cl_strings_fpat(const char* path, int32_t coded, int32_t option);
// Either of the two, by the lower flag.
fpat* build_cl_strings_case_fpat(const char* path, int32_t coded, int32_t option, int32_t lower);
// The entry file built in pieces (as build_split_fpat cuts it), each by
// build_cl_strings_case_fpat, lower-cased unless keep_case; a container of
// the pieces, null when none could be built.
fpat* build_split_cl_strings_fpat(const char* path, int32_t coded, int32_t option, uint32_t pieces,
                                  int32_t keep_case);

// build_sorted_class_fpat when sorting is set, else build_path_class_fpat; keys kept in case.
fpat* build_class_fpat(const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded, int32_t sorting,
                       int32_t option);
// The same with lower-cased keys.
fpat* build_lower_class_fpat(const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded,
                             int32_t sorting, int32_t option);
// Keys sorted and deduplicated, values from the entry file. Null after "Unable
// to open %s.", "Unknwon file type in _compord.\n" or "I don't known this
// structure.\n" (code 0).
fpat* build_sorted_class_fpat(const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded,
                              int32_t option, int32_t lower);
// Keys as slash paths, the first class string of neighbouring repeats kept.
// Null after "Unable to open %s." or "data format wrong [%s]\n" (code 0).
fpat* build_path_class_fpat(const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded,
                            int32_t option, int32_t lower);
