// mcat_action_sets: the action sets of a term matcher build.
//
// Every entry a sub-matcher can find stands for one or more rule terms; the
// build maps each entry to an action set, a numbered list of rule term ids
// ended by 100000001, and the sub-matcher stores only the number (pattern
// dictionaries and link maps store it plus 1). The sets of a whole rule set
// live in four accumulators that the caller hands to every builder: the
// action-set count (next free number), the start table (set number to the
// index of its first item), the item count (next free item index) and the
// item table. Builders read both counts on entry and write them back on every
// exit; numbers and indexes only grow.
//
// Sorted files hold "key,id" lines in ascending unsigned byte order; the key
// is the text before the first comma. Keyed files hold "key,n" lines, one per
// distinct key, n its action-set number. Reference lines are
// "key,field id,n". The work files of the link builders are named after their
// input ("%s.m1.tmp", "%s.m2.tmp"; "%s.cl4.m1.tmp", "%s.cl4.m3.tmp" for the
// rule-set-wide ones) and stay on disk.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "categorize/rule_match/mcat_matcher.h"

// Chunk bytes of the sorts of class files and of link files.
constexpr uint32_t MCAT_CLASS_SORT_CHUNK = 1048576;
constexpr uint32_t MCAT_LINK_SORT_CHUNK = 10000000;
// Buckets of a link's name table.
constexpr uint32_t MCAT_LINK_NAME_BUCKETS = 1237;

// The four accumulators as one builder sees them.
struct mcat_action_acc {
  uint32_t set_count;
  uint32_t item_count;
  int_array* starts;
  int_array* items;
};

// Appends one action set holding ids[0 .. n - 1] then 100000001; returns its
// number, or 100000000 (nothing changed) when no memory.
uint32_t add_set_mcat_action_acc(mcat_action_acc* acc, const int32_t* ids, uint32_t n);

// Calls group(context, key, key length, ids, id count) for each run of equal
// adjacent keys of a sorted file, ids in line order. Empty lines, lines
// beginning with "," and lines without "," are skipped; the id is the decimal
// value after the first ",". Stops early when group returns 0. 1, or 0 when no
// memory or group stopped.
typedef int32_t (*mcat_group_fn)(void* context, const char* key, uint32_t key_len, const int32_t* ids,
                                 uint32_t n);
int32_t for_each_group_mcat_matcher(FILE* sorted, mcat_group_fn group, void* context);

// Decimal value of text as atoi reads it (sign, digits; 0 when none), wrapping to 32 bits.
int32_t decimal_mcat_matcher(const char* text);

// build_action_sets_mcat_matcher (declared with the matcher) reporting its
// outcome: 1, or 0 after "%s: cannot open file\n" / "%s: cannot open file for
// writing\n" (code 0) with the counts unchanged, or when no memory.
// rule_term_count is not read.
int32_t form_action_sets_mcat_matcher(const char* keyed_path, uint32_t* set_count, int_array* starts,
                                      uint32_t* item_count, int_array* items, int32_t rule_term_count,
                                      const char* sorted_path, FILE* refs, int32_t field_id);

// The one action set of all rule term ids of a field-existence class file
// (ascending, repeats kept); 100000000 when the file cannot be opened or holds
// no id. class_flag and rule_term_count are not read.
uint32_t build_field_set_mcat_matcher(const char* class_path, int32_t class_flag, uint32_t* set_count,
                                      int_array* starts, uint32_t* item_count, int_array* items,
                                      int32_t rule_term_count);

// The link of one field from its reference class file: the file sorted into
// "%s.m1.tmp", its action sets formed into "%s.m2.tmp" (reference lines to
// refs), then each "[NAME]" or "[NAME:QUALIFIER]" key entered in the link's
// name table, its map entry the set number + 1 for a bare name and 0 for a
// qualified one. Null when the files cannot be made or no memory. tokenizer,
// cases and rule_term_count are not read.
mcat_concepts_matcher* build_mcat_concepts_matcher(const char* class_path, tokenizer_o* tokenizer, case_semantic* cases,
                                       uint32_t* set_count, int_array* starts, uint32_t* item_count,
                                       int_array* items, int32_t rule_term_count, int32_t link_flag,
                                       FILE* refs, int32_t field_id);
mcat_ruxo_matcher* build_mcat_ruxo_matcher(const char* class_path, tokenizer_o* tokenizer, case_semantic* cases,
                                   uint32_t* set_count, int_array* starts, uint32_t* item_count,
                                   int_array* items, int32_t rule_term_count, int32_t link_flag, FILE* refs,
                                   int32_t field_id);

// Rule-set-wide action sets of a sorted reference file: for each key one set
// of F + 1 items (field 0 to F: that field's set number, or 100000000) then
// 100000001; writes "key,n" lines to the global keyed file. 1, or 0 after
// "%s: cannot open file\n" (code 0), counts unchanged.
int32_t build_global_action_sets_mcat_matcher(const char* keyed_path, int_array* items, uint32_t* set_count,
                                              int_array* starts, uint32_t* item_count, int32_t rule_term_count,
                                              uint32_t last_field, const char* sorted_path);

// The rule-set-wide link from the reference file: sorted into "%s.cl4.m1.tmp",
// global sets formed into "%s.cl4.m3.tmp", the link built from it as for one
// field. Null when the files cannot be made or no memory.
mcat_concepts_matcher* build_global_mcat_concepts_matcher(int_array* items, int_array* starts, uint32_t* item_count,
                                              uint32_t* set_count, const char* refs_path, tokenizer_o* tokenizer,
                                              case_semantic* cases, int32_t rule_term_count, uint32_t last_field,
                                              int32_t link_flag);
mcat_ruxo_matcher* build_global_mcat_ruxo_matcher(int_array* items, int_array* starts, uint32_t* item_count,
                                          uint32_t* set_count, const char* refs_path, tokenizer_o* tokenizer,
                                          case_semantic* cases, int32_t rule_term_count, uint32_t last_field,
                                          int32_t link_flag);
