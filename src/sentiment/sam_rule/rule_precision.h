// The precision of a rule-based model's polar rules (feature, keyword and
// product rules) over documents known to be positive and documents known to be
// negative: per rule, in how many documents it matched and in how many of the
// right class (positive documents for a rule of polarity 1, negative ones for
// the others). A list file holds one document path per line.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct float_array;
struct int_array;
struct sam_rule;

// Counts the documents of both list files (a list or document that cannot be
// opened is skipped, so are empty documents; nothing when a list is not
// given) and writes one line per rule that matched, lowest precision first
// (equal ones by rule number), to output (standard output when null; not
// closed). 0.
int32_t report_rule_precision_sam_rule(sam_rule* model, FILE* output, const char* positive_list,
                                       const char* negative_list);
// Adds 1 to matches[n] and to class_matches[n] for every polar rule n that
// matches text (once however often it matches).
void count_rule_matches_sam_rule(int_array* matches, int_array* class_matches, const char* text, sam_rule* model);
// -1, 0 or 1: precisions[a] against precisions[b].
int32_t compare_precision_sam_rule(int32_t a, int32_t b, const float_array* precisions);
