// What the validator's parts share: the parse record handed to the grammar's
// actions, the node pool and the table of named actions.
#pragma once
#include <stdint.h>

#include "parsekit/lr_parser/qy.h"
#include "categorize/rule_match/mcat_validator.h"

namespace mcat_validator_detail {

// The caller's parse record of one validation.
struct parse_record {
  mcat_rule_validator_context* context;
  void* root;       // the value of the root symbol, set on acceptance
  uint32_t failed;  // an action ran out of memory: the expression is rejected
  uint32_t pad;
};

struct named_action {
  const char* name;
  qy_action_fn fn;
};

// The 24 actions in the order of the grammar, ended by {null, null}.
extern const named_action ACTIONS[];
// Stores the root symbol's value in the parse record.
void* accept_root(void* user, ptr_array* values);

// A node from the context's free list, reset, or a new one; appended to the
// used list. Null when no memory.
mcat_rule_validator_node* take_node(mcat_rule_validator_context* c);
// Moves every used node back to the free list (used count 0 afterwards).
void recycle_nodes(mcat_rule_validator_context* c);
// Frees one node's operands, field name and record.
void free_node(mcat_rule_validator_node* n);

}  // namespace mcat_validator_detail
