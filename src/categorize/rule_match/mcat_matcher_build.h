// mcat_matcher_build: the steps of the term matcher build (build_mcat_matcher,
// declared with the matcher).
//
// The build works through text files named after the term file, all left on
// disk: the class files "%s.cl1.tmp" ... "%s.cl11.tmp" (one per term class
// that received a line), and for each class file its normalized file
// ("%s.m1.tmp": key, comma, rule term id), its sorted file ("%s.m2.tmp",
// ascending unsigned bytes, repeats kept) and its keyed file ("%s.m3.tmp":
// key, comma, action-set number).
//
// Term classes: 1 plain terms (class-list matcher over folded text), 2 "_C"
// terms (class-list matcher over cased text), 3 terms with the wildcard
// marker, or with the pattern flag every plain term (pattern dictionary), 4
// references "[...]" when a concept or ruxo source is given (links), 5 class 3
// with "_C", or with the pattern flag every class-2 term, 6 "fieldexist"
// lines, 7 "fieldnotexist" lines, 8 terms with "?" ("?" dictionary), 9 class
// 8 with "_C", 10 "qbnumgt" / "qbnumlt" lines (numeric matcher), 11 "_L"
// literal terms (pattern dictionary over the raw text). Keywords are matched
// in lower case or in capitals; a suffix counts only right before the last
// comma; whichever of marker and "?" comes first decides between 3/5 and 8/9.
#pragma once
#include <stdint.h>

struct d_string;
struct fpat;
struct tokenizer_o;
struct case_semantic;

constexpr uint32_t MCAT_TERM_CLASSES = 11;

// Splits the term file into class files. names[k] (k = 1 to 11) receives the
// name of class k's file when it received at least one line, else null (the
// caller frees them). Every reference line adds 1 to *nb_reference_lines. A
// class file that cannot be created is reported ("%s: cannot open file for
// writing\n", code 0) and its lines are dropped. 1, or 0 when the term file
// cannot be opened (no message) or no memory.
int32_t split_input_mcat_matcher(d_string** names, const char* term_file, int32_t link_source, int32_t pattern_flag,
                                 const char* marker, int32_t* nb_reference_lines);

// Classes 1 and 2: each "term,id" line tokenized, the token texts joined by
// "/" ("/" inside a token written " s", "," written "\c"), written "key,id".
// Lines that are empty, have no comma or only a leading one are skipped, and
// so are terms without tokens. cases is not used. 1, or 0 after "%s: cannot
// open file\n" / "%s: cannot open file for writing\n" (code 0).
int32_t normalizes_entries_clmatcher_mcat_matcher(const char* normalized_file, const char* class_file,
                                                  tokenizer_o* tokenizer, case_semantic* cases);

// Class 11: the term bytes as they are but "," written "\c" and every run of
// blanks cut to one. 1, or 0 after the same two messages.
int32_t normalizes_entries_literal_fpat(const char* normalized_file, const char* class_file);

// Adds, in both automata of a literal dictionary, a blank loop on every
// non-final state entered by a blank: an entry with a blank inside then also
// matches a run of blanks there. 1, or 0 when an automaton cannot be edited.
int32_t add_space_loops_mcat_matcher(fpat* d);
