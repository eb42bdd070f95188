// What the validator's two sources share: reporting, tokenizing, the node
// pool, the grammar's actions and the checks over a parsed expression.
#pragma once
#include <stdint.h>

#include "rules/rule_sets/li_validator.h"

struct ptr_array;
struct qy_context;

namespace li_validator_detail {

constexpr int32_t NONE = 100000000;

// Appends one report (message, " ", text and " " when text is not empty,
// "at line:", the line number, "\n") and counts it. text may be null.
void report(li_rule_validator* v, const char* message, const char* text);

// Calls visit with each token of text in order until it returns false; the
// token's bytes are NUL-terminated. false also when there is no tokenizer.
typedef bool (*token_visit_fn)(li_rule_validator* v, const char* token, void* user);
bool for_each_token(li_rule_validator* v, const char* text, token_visit_fn visit, void* user);
// The number of tokens of text.
uint32_t count_tokens(li_rule_validator* v, const char* text);

// The checks of a field name: an XPath syntax check for a name beginning with
// "/", a report (and a pass) for one holding "/" elsewhere, else the whole
// name must match the field-name automaton. 1 when it passes.
uint32_t check_field_name(li_rule_validator* v, const char* name);

// The validator parser over lexer, with the acceptance callback and the
// twenty actions bound; null when the grammar does not build.
qy* build_validator_parser(qlex* lexer, qy_context* context);

// A node from the context's free list (reset) or a new one, appended to the
// nodes in use, kind STRING; null when no memory.
li_validation_node* take_node(li_validation_context* c);
// Every node in use back to the free list.
void recycle_nodes(li_validation_context* c);
// Frees one node's children list and record.
void free_node(li_validation_node* n);

// Parses body with the validator parser and checks the expression as an
// operator rule of the current mode (predicate, CONCEPT_RULE, REMOVE_ITEM).
void check_operator_rule(li_rule_validator* v, const char* body);

}  // namespace li_validator_detail
