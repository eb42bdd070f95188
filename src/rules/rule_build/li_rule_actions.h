// The actions of the rule grammars, bound by name to the parsers: the twenty
// of the operator grammar (user context: a li_rule_parse_context; each
// returns the li_rule_tree of its rule) and the five of the rule-check
// grammar (user context: a li_rule_checker; each records one error code and
// returns null).
#pragma once
#include <stdint.h>

struct ptr_array;

void* and_rule_tty(void* user, ptr_array* values);
void* aligned_rule_tty(void* user, ptr_array* values);
void* sent_rule_tty(void* user, ptr_array* values);
void* sentstart_rule_tty(void* user, ptr_array* values);
void* sentend_rule_tty(void* user, ptr_array* values);
void* para_rule_tty(void* user, ptr_array* values);
void* ord_rule_tty(void* user, ptr_array* values);
void* or_rule_tty(void* user, ptr_array* values);
void* dist_rule_tty(void* user, ptr_array* values);
void* orddist_rule_tty(void* user, ptr_array* values);
void* before_rule_tty(void* user, ptr_array* values);
void* after_rule_tty(void* user, ptr_array* values);
void* not_rule_tty(void* user, ptr_array* values);
void* unless_rule_tty(void* user, ptr_array* values);
void* op_rule_tty(void* user, ptr_array* values);
void* remove_item_tty(void* user, ptr_array* values);
void* string_arg_tty(void* user, ptr_array* values);
void* field_string_arg_tty(void* user, ptr_array* values);
void* comma_arg_tty(void* user, ptr_array* values);
void* combine_args_tty(void* user, ptr_array* values);

void* error_unknown_op_tty(void* user, ptr_array* values);
void* error_no_op_tty(void* user, ptr_array* values);
void* error_no_comma_tty(void* user, ptr_array* values);
void* error_nested_tty(void* user, ptr_array* values);
void* error_invalid_underscore_tty(void* user, ptr_array* values);
