// Combined classifiers and regular-expression dictionaries of the extraction
// data build: the source files of all patterns of a group are merged into
// one file of entries (one line per distinct key, the information naming the
// pattern of each source line) and compiled into one classifier or pattern
// dictionary. The work files live in a private directory made for each call
// and removed with everything in it when the call ends.
//
// Progress lines go to standard error.
#pragma once
#include <stdint.h>

struct accentuated_char;
struct case_mapping;
struct classifier;
struct d_string;
struct d_string_array;
struct fpat;
struct fsobject;
struct hash_string;
typedef struct array_2d int_array_2d;

// Makes a new private directory (mode 0700) under the engine's temporary
// directory and sets out to its path. Returns out's text, "" on failure
// (after "Unable to open %s.").
const char* make_build_dir_qx(d_string* out);
// Removes the directory and everything in it; nothing for "" or null.
void remove_build_dir_qx(const char* dir);

// Merges the semantic dictionary files (lines "term,info"; lines without ","
// left out) into one classifier. Null when nothing could be built.
classifier* combine_classifiers_from_files(d_string_array* files, uint32_t nb_files);

// Merges the CLASSIFIER (folding 0) or ICLASSIFIER (folding 1) source files
// into one classifier (fpat_mode 0) or pattern dictionary (fpat_mode 1);
// texts maps each file name to its pattern number (files not in it are
// skipped). Folding lowers each key through accents, else case_mapping,
// else the built-in table. Conditional entries ("__QBIF:{c}:x",
// "__QBUNLESS:{c}:x") append rule lines to rules_path, numbered from
// *rule_counter on (raised past each rule written), and set *wrote_rules to 1.
// Returns the classifier or fpat, null when no file gave a line or the build
// failed.
void* combine_with_info_classifiers_from_files(uint32_t* wrote_rules, const char* rules_path, d_string_array* files,
                                               hash_string* texts, accentuated_char* accents, case_mapping* mapping,
                                               uint32_t nb_files, uint32_t fpat_mode, uint32_t folding,
                                               uint32_t* rule_counter);

// Compiles the REGEX (folding 0) or IREGEX (folding 1) source files into one
// pattern dictionary over the text: lines "expression,info" cut at the last
// ","; a first line beginning "__REGEX__" is a header. Each line k is its
// own entry (information "N:info", N the file's pattern); a match's value v
// lists, in row v of the dictionary's value lists (row 0 empty), every line
// whose expression matched; the entry after the last line is an empty text.
// Null when no expression compiles.
fpat* build_simple_regex_fpat_qx_data(d_string_array* files, hash_string* texts, uint32_t nb_files,
                                      uint32_t folding);

// Deterministic union of two deterministic automata whose final values index
// rows of lists (row v - 1, sorted, ended by 100000001): a state final on both
// sides gets the merged sorted list (an equal existing row reused, else a new
// row appended and *row_count raised). Null after "The alphabets of the
// objects to be unified are incompatible" or without memory. Inputs stay the
// caller's.
fsobject* union_with_lists_fso(fsobject* a, fsobject* b, int_array_2d* lists, uint32_t* row_count);
