// Constraint evaluation of the trigger-set machine: whether a step may go on,
// given the constraint stack of the node it leaves and the text item it
// matches (or none, at the end of a match and at the end of an UNLESS).
//
// The stack holds the open proximity, order, sentence, paragraph and negation
// groups of the rule path, each a code with its parameters above it. The first
// item seen inside a group anchors it; later items are checked against the
// anchor and narrow it.
#pragma once
#include <stdint.h>

struct li;
struct li_match_state;
struct ti;
struct ti_item;
struct trigset_node_builder;
struct trigset_node_store;

// Constraint codes: unanchored forms pushed by the machine, anchored forms
// written here.
enum : int32_t {
  LIC_SENT = 80089010,
  LIC_SENT_AT = 80089011,
  LIC_ORD = 80089012,
  LIC_ORD_AT = 80089013,
  LIC_DIST = 80089014,
  LIC_DIST_AT = 80089015,
  LIC_BOUNDARY = 80089016,
  LIC_PARA = 80089017,
  LIC_PARA_AT = 80089018,
  LIC_SENTN = 80089019,
  LIC_SENTN_AT = 80089020,
  LIC_SENTSTART = 80089021,
  LIC_SENTSTART_AT = 80089022,
  LIC_SENTEND = 80089023,
  LIC_SENTEND_AT = 80089024,
  LIC_BEFORE = 80089026,
  LIC_BEFORE_OPEN = 80089027,
  LIC_BEFORE_CLOSED = 80089028,
  LIC_AFTER = 80089029,
  LIC_AFTER_OPEN = 80089030,
  LIC_AFTER_CLOSED = 80089031,
  LIC_NOT = 80089032,
  LIC_NOT_SEEN = 80089033,
  LIC_UNLESS = 80089034,
  LIC_UNLESS_COND = 80089035,
  LIC_UNLESS_COND_CLOSED = 80089036,
  LIC_UNLESS_MAIN = 80089037,
  LIC_UNLESS_NOTHING = 80089038
};

// 1 when the stack of node k accepts the step with item (null: no item), 0
// when it rejects it. Writes the successor's constraint stack into the
// builder: a link to k's stack when nothing was rewritten, else the whole new
// stack as the successor's own segment. The match state's END_MATCH
// (constraint_flag_a) and END_UNLESS (constraint_flag_b) flags say where the
// machine checks. An unknown code is reported and skipped.
int32_t applies_constraints(li* rules, ti* t, const ti_item* item, trigset_node_store* s, trigset_node_builder* b,
                            uint32_t k, li_match_state* state);
// 1 when the stack of node k is sure to reject a step with no item while the
// match goes on (the end-of-match flag clear), decided by reading the stack in
// place; 0 when applies_constraints has to walk it. Writes nothing.
int32_t rejects_absence_constraints(const trigset_node_store* s, uint32_t k, const li_match_state* state);
