// Rule-node codes: the values 0 to 67 of trigger programs and trigger sets.
// Larger values in those sequences are ids of words, concepts, classes and
// markers. The builder seeds its symbol alphabet with the names of codes 1 to
// 67 in code order.
#pragma once
#include <stdint.h>

enum li_top : uint32_t {
  LI_TOP_EPSILON = 0,
  LI_TOP_UNKNOWN = 1,
  LI_TOP_START_MATCH = 2,
  LI_TOP_END_MATCH = 3,
  LI_TOP_START_PUSH = 4,
  LI_TOP_END_PUSH = 5,  // the concept or argument name id follows
  LI_TOP_SET_STACK = 6,
  LI_TOP_SET_PROG_POINTER = 7,  // end of the matching part; the trailer follows
  LI_TOP_SET_WEIGHT = 8,
  LI_PUSH_SIGNATURE = 9,
  LI_TOP_PUSH_STACK = 10,  // the predicate name id follows
  LI_TOP_START_AND = 11,
  LI_TOP_END_AND = 12,
  LI_TOP_START_DIST = 13,  // n follows
  LI_TOP_END_DIST = 14,
  LI_TOP_START_ORDDIST = 15,  // n follows
  LI_TOP_END_ORDDIST = 16,
  LI_TOP_START_RTN = 17,   // the sub-network number follows
  LI_TOP_CF_RTN_HEAD = 18,
  LI_TOP_CF_RTN_TAIL = 19,
  LI_TOP_EXPORT = 20,
  LI_TOP_START_ALIGNED = 21,
  LI_TOP_END_ALIGNED = 22,
  LI_TOP_START_SENT = 23,
  LI_TOP_END_SENT = 24,
  LI_TOP_START_ORD = 25,
  LI_TOP_END_ORD = 26,
  LI_TOP_REMOVE_ITEM = 27,  // the removed concept id follows
  LIT_PROGT_PREDICATE_SEQUENCE = 28,
  LIT_PROGT_CONCEPT_SEQUENCE = 29,
  LIT_PROGT_REMOVE_ITEM = 30,
  LIT_PROGT_NO_BREAK = 31,
  LI_TOP_Q = 32,  // unused by programs; named "Q"
  LIT_PROGT_PREDICATE_SEQUENCE_UNIQ = 33,
  LIT_PROGT_COREF_SEQUENCE = 34,
  LIT_PROGT_COREF_RULE = 35,
  LI_TOP_C_MARKER = 36,
  LI_TOP_REF_MARKER = 37,
  LI_TOP_CANONICAL_ITEM = 38,
  LI_TOP_REF_FOLLOW_MARKER = 39,
  LI_TOP_REF_PRECEDE_MARKER = 40,
  LI_TOP_REF_EXPORT_MARKER = 41,
  LI_TOP_START_PARA = 42,
  LI_TOP_END_PARA = 43,
  LI_TOP_START_SENTN = 44,  // n follows
  LI_TOP_END_SENTN = 45,
  LI_TOP_START_SENTSTART = 46,  // n follows
  LI_TOP_END_SENTSTART = 47,
  LI_TOP_START_SENTEND = 48,  // n follows
  LI_TOP_END_SENTEND = 49,
  LI_START_FIELD = 50,  // the field id follows
  LI_START_BEFORE = 51,
  LI_END_BEFORE = 52,
  LI_START_AFTER = 53,
  LI_END_AFTER = 54,
  LI_START_NOT = 55,
  LI_END_NOT = 56,
  LIT_PROGT_INTERNAL_CONCEPT = 57,
  LI_TOP_RULEID = 58,  // the rule id follows
  LI_START_UNLESS = 59,
  LI_END_UNLESS = 60,
  LI_TOP_RULE_PARAMS = 61,
  LI_TOP_RULE_START_PARAMS = 62,
  LI_TOP_RULE_END_PARAMS = 63,
  LI_TOP_RULE_PARAM_POS = 64,
  LI_TOP_START_OR_UNLESS_TYPE = 65,
  LI_TOP_END_OR_UNLESS_TYPE = 66,
  LI_TOP_O = 67,  // unused by programs; named "O"
  LI_TOP_COUNT = 68
};

// The code's name; null after "Incorrect LI_TOP type" (code 0) for a code above 67.
const char* li_top_to_string(uint32_t code);
