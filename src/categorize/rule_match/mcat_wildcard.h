// mcat_wildcard: pattern dictionaries of terms written with "?", and the
// one-file class build of the extraction data's weighted categorizers.
//
// A "?" dictionary is made of two automata over the keys of a sorted
// normalized file (key, comma, rule term id per line; the byte 31 wherever the
// term had "?"): a forward automaton of the keys, minimized and turned into a
// scanning automaton with failure links, and an automaton of the byte-reversed
// keys whose final states carry action-set numbers plus 1. The byte 31 is
// expanded into one transition per byte of the wildcard set (the 123 bytes
// 0-9, A-Z, a-z and 0xC0-0xFC: never "/", a blank, punctuation or a UTF-8
// continuation byte), and the nondeterminism this makes is removed by a subset
// construction. In the reversed automaton a state reached by several keys gets
// the merged list of their rule term ids as an action set of its own.
//
// Action sets go into the caller's accumulators (mcat_action_sets.h): the id
// lists interned by the build, in the order they were interned, become the
// action sets F, F + 1, ... (F the action-set count on entry).
#pragma once
#include <stdint.h>

struct at_l13;
struct case_semantic;
struct fpat;
struct hash_lset;
struct int_array;
struct tokenizer_o;

// Number of bytes a "?" stands for, and the byte that holds its place in keys.
constexpr uint32_t MCAT_WILDCARD_BYTES = 123;
constexpr uint8_t MCAT_WILDCARD_PLACEHOLDER = 31;
// Final value of a forward-automaton key state.
constexpr uint32_t MCAT_WILDCARD_FINAL = 5;

// What the subset construction needs of the build: the first action-set number
// and the table that interns rule term id lists. 16 bytes.
struct mcat_wildcard_work {
  uint32_t first_set;  // F
  uint32_t pad;
  hash_lset* sets;     // list id k stands for action set F + k
};
static_assert(sizeof(mcat_wildcard_work) == 16);

// Fills table[256] with 1 for the bytes a "?" matches, 0 elsewhere; returns their number (123).
uint32_t wildcard_bytes_mcat_matcher(uint8_t* table);

// Replaces, in every state of a, its first transition labelled 31 by one
// transition to the same arrival per wildcard byte; marks a as no tree, and
// its deterministic and band-0 subsequential flags unknown when they were yes.
// 1, or 0 when no memory (a then partly expanded).
int32_t expand_placeholder_mcat_matcher(at_l13* a);

// A new deterministic at_l13 of x's language by the subset construction. Mode
// 0: every final state gets the value 5. Mode 1: x's final values are F + k + 1
// for list k of work->sets; a state of the result gets F + k' + 1 for the list
// k' made of all ids of its final members' lists (ascending, no repeats),
// interned in work->sets. x is not changed. Null when no memory or past
// 16777216 states.
at_l13* determinize_sets_mcat_matcher(at_l13* x, mcat_wildcard_work* work, uint32_t mode);

// The "?" dictionary of a sorted file. Reads *set_count and *item_count,
// appends the new action sets to starts and items and writes both counts back.
// Null after "%s: cannot open file\n" (code 0) when the sorted file cannot be
// opened, or when no memory; the counts are then unchanged. A file without
// entries gives a dictionary that matches nothing. rule_term_count is not read.
fpat* build_wildcard_fpat_mcat_matcher(uint32_t* set_count, int_array* starts, uint32_t* item_count,
                                       int_array* items, int32_t rule_term_count, const char* sorted_path);

// One wildcard term file: normalized into "%s.m1.tmp" (token paths, marker
// "*" when none), sorted into "%s.m2.tmp", then built as a "?" dictionary
// (question_mode set) or, through the keyed file "%s.m3.tmp", as a
// numbered-entry dictionary; the dictionary takes one reference on the
// tokenizer and on the case semantics. The files stay on disk. Null when the
// term file cannot be normalized or sorted, or a build fails.
fpat* build_class_fpat_mcat_matcher(const char* term_path, tokenizer_o* tokenizer, case_semantic* cases,
                                    uint32_t* set_count, int_array* starts, uint32_t* item_count,
                                    int_array* items, int32_t rule_term_count, int32_t question_mode,
                                    const char* marker);

// Gives the dictionary the tokenizer and the case semantics, one reference
// each (none taken for a null one or one rebuilt over an image).
void attach_tokenizer_mcat_matcher(fpat* d, tokenizer_o* tokenizer, case_semantic* cases);
