// The rule-line checker: one left-to-right scan of a rules-file line
// ("id:name:rule text") that an editor runs before anything is built.
//
// The scan checks the id and its separator, the operator names, terms, field
// terms, quotes, commas and the balance of parentheses; it builds nothing.
// The validated form then hands the rule text to the rule validator for the
// checks that need a parse.
//
// On 0 the message is replaced by the reason; on 1 it is not touched. Nothing
// goes to the error reporter and neither the line nor the validator changes
// (beyond the validator's own message).
#pragma once
#include <stdint.h>

struct d_string;
struct mcat_rule_validator;
struct mcat_rule_validator_context;

// 1 when the NUL-terminated line is well formed, else 0 with the reason in
// message (when given). 0 for a null line.
uint32_t check_rule_line_mcatobj(d_string* message, const char* line);
// check_rule_line_mcatobj, then the text after the line's second colon through
// the validator: 1 when both accept. On the validator's rejection the message
// becomes its message, or "Syntax Error" when that is empty.
uint32_t check_rule_line_validated_mcatobj(d_string* message, const char* line, mcat_rule_validator* validator,
                                           mcat_rule_validator_context* context);
