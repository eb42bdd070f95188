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
// Builds a class-string dictionary from the entry file at path ('key,class string' lines;
// a line without a comma is skipped) with the keys lower-cased in ASCII, finding the
// keys anywhere in lower-cased text; the class strings become the information strings of
// the values and the dictionary is marked lower-case. coded: non-zero stores the strings
// coded; option goes to the numbered-key builder. Returns a new dictionary (free_fpat,
// owner 0), or null after "Unable to open %s." or "Incorrect transducer type after
// optimization" (code 0).
fpat* build_lower_cl_strings_fpat(const char* path, int32_t coded, int32_t option);
// Either of the two, by the lower flag.
fpat* build_cl_strings_case_fpat(const char* path, int32_t coded, int32_t option, int32_t lower);
// Builds a class-string dictionary from a large entry file at path ('key,class string'
// lines) in pieces: the file is cut at line ends into about `pieces` parts of equal size,
// each built alone (keys lower-cased in ASCII unless keep_case is non-zero; coded non-zero
// stores the class strings coded; option goes to the numbered-key builder), and the parts
// are put in one container dictionary. Returns the container (free_fpat, owner 0), or
// null when pieces is 0 or no piece could be built (each failure reported).
fpat* build_split_cl_strings_fpat(const char* path, int32_t coded, int32_t option, uint32_t pieces,
                                  int32_t keep_case);

// Builds a class dictionary for whole-key lookups from the entry file at path ('key,value'
// lines, a backslash making the next byte literal), keys kept in case, with tokenizer
// and cs (case semantics) attached; coded stores the values coded, option goes to the
// automaton builder. sorting non-zero: keys sorted and deduplicated, a line without a
// comma is a key too; 0: each key turned into a token path (blanks become "/"), a line
// without a comma failing the build with "data format wrong [%s]\n". Returns a new
// dictionary (free_fpat, owner 0), or null after "Unable to open %s." or another report
// (code 0).
fpat* build_class_fpat(const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded, int32_t sorting,
                       int32_t option);
// Builds a class dictionary for whole-key lookups from the entry file at path ('key,value'
// lines, a backslash making the next byte literal) with the keys lower-cased in ASCII and
// the dictionary marked lower-case; tokenizer and cs (case semantics) are attached. coded
// stores the values coded, option goes to the automaton builder; sorting non-zero sorts and
// deduplicates the keys, 0 turns each key into a token path and fails on a line without
// a comma ("data format wrong [%s]\n"). Returns a new dictionary (free_fpat, owner 0), or
// null after "Unable to open %s." or another report (code 0).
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
