// Translation of rules into trigger programs: sequences of rule-node codes
// (li_top.h) and symbol ids of the builder's alphabet, handed to the builder
// as trigger sequences of their concept.
//
// A program: 2, [50, field id], the framed tokens, 3, 7, the program kind,
// the weight (the rule's priority, else the concept's, else 10), the kind's
// records, the debug block when the build traces rules, the OR/UNLESS block
// of operator rules that need it; the builder's store ends every program
// with 100000001. Operator rules are parsed with the operator parser; each
// OR becomes alternatives (18, n ... 19, n) added as programs that share the
// prefix of the program that refers to them (17, n).
//
// Every translation returns 1, or 0 where stated; it uses the engine's work
// lists and clears them itself.
#pragma once
#include <stdint.h>

struct d_strings;
struct li_builder;
struct li_builder_engine;
struct li_rule_checker;
struct li_rule_parse_context;
struct li_rule_tree;

int32_t build_from_pred_sequence_li_builder(li_builder* b, const char* name, const char* text, uint32_t nargs,
                                            const d_strings* args, uint32_t unique, uint32_t priority,
                                            uint32_t rule_id, li_builder_engine* e);
// 0 when the text does not parse.
int32_t build_from_pred_operator_li_builder(li_builder* b, const char* name, const char* text, uint32_t nargs,
                                            const d_strings* args, uint32_t unique, uint32_t priority,
                                            uint32_t rule_id, li_builder_engine* e);
int32_t build_from_concept_sequence_li_builder(li_builder* b, const char* name, const char* text,
                                               uint32_t has_c_tag, uint32_t priority, uint32_t rule_id,
                                               li_builder_engine* e);
// 0 for a close with no open span.
int32_t build_from_coref_sequence_li_builder(li_builder* b, const char* name, const char* text, uint32_t priority,
                                             uint32_t rule_id, li_builder_engine* e);
// kind 1 remove-item rule, 2 rule holding UNLESS, else 0; 0 when the text does not parse.
int32_t build_from_coref_operator_li_builder(li_builder* b, const char* name, const char* text, uint32_t priority,
                                             uint32_t kind, uint32_t rule_id, li_builder_engine* e);
int32_t build_from_concept_operator_li_builder(li_builder* b, const char* name, const char* text,
                                               uint32_t priority, uint32_t kind, uint32_t rule_id,
                                               li_builder_engine* e);
int32_t build_from_no_break_li_builder(li_builder* b, const char* name, const char* text, li_builder_engine* e);
int32_t build_from_internal_concept_li_builder(li_builder* b, const char* name, const char* text,
                                               uint32_t has_c_tag, li_builder_engine* e);
// The tokens of one string argument into tree.
int32_t update_string_to_li_trigger(li_rule_tree* tree, const char* text, li_builder* b, li_builder_engine* e,
                                    li_rule_parse_context* ctx);
// The alternatives (children of alternatives) as programs of the concept.
int32_t add_or_alternatives_li_builder(li_rule_tree* main, li_rule_tree* alternatives, const char* name,
                                       li_builder* b, li_rule_parse_context* ctx);

// ---- host line check (slots 2222, 2083)

// 1 when the line is well formed (an empty line included), else 0 with its
// codes recorded in the checker (0 for a line that does not parse at all).
int32_t check_line_li_rule_checker(const char* text, li_rule_checker* checker);
// The English message of a rule-check error code: 1 "expect ','", 2 "unknown
// operator", 3 "at least one operator must be specified", 4, 5 and 6 the
// ALIGNED-nesting, underscore and "invalid characters" messages, any other
// code "syntax error". The text is static, never freed.
const char* get_error_message_li_rule_checker(int32_t code);
