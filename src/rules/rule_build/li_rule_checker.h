// li_rule_checker: the typed errors that the rule-check parser's actions
// record for the lines a caller checks (check_line_li_rule_checker), kept
// until the caller clears them. One per caller; the parser is shared.
//
// Release (free_li_rule_checker): reference count first; nothing for another
// owner key; at the last reference the parser reference, the run context,
// the code list and the record go; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct qlex_run_context;
struct qy;

// Codes the rule-check actions record (0 is a line that does not parse).
enum : int32_t {
  LI_RULE_CHECK_SYNTAX = 0,
  LI_RULE_CHECK_NO_COMMA = 1,
  LI_RULE_CHECK_UNKNOWN_OP = 2,
  LI_RULE_CHECK_NO_OP = 3,
  LI_RULE_CHECK_NESTED = 4,
  LI_RULE_CHECK_UNDERSCORE = 5,
  LI_RULE_CHECK_INVALID_CHARS = 6,
};

struct li_rule_checker {
  uint32_t ref_count;
  uint32_t owner;
  qy* parser;              // the rule-check parser (a reference held), or null
  qlex_run_context* run;   // a reference held
  uint32_t nb_errors;
  uint32_t pad;
  int_array* errors;       // codes in recording order, room for 10
};
static_assert(offsetof(li_rule_checker, ref_count) == 0);
static_assert(offsetof(li_rule_checker, owner) == 4);
static_assert(offsetof(li_rule_checker, parser) == 8);
static_assert(offsetof(li_rule_checker, run) == 16);
static_assert(offsetof(li_rule_checker, nb_errors) == 24);
static_assert(offsetof(li_rule_checker, errors) == 32);
static_assert(sizeof(li_rule_checker) == 40);

// Host slots 2078-2082.
// A checker over the repository's rule-check parser at this moment (none
// without a repository); null when no memory.
li_rule_checker* new_li_rule_checker(void);
// Forgets every error recorded in checker: the recorded codes become 0 and the
// error count 0, ready for the next lines. Nothing for null.
void clear_li_rule_checker(li_rule_checker* checker);
// How many errors checker has recorded since it was made or last cleared (the
// bound for get_error_li_rule_checker's index); 0 for null.
uint32_t get_nb_errors_li_rule_checker(li_rule_checker* checker);
// The code (LI_RULE_CHECK_*) of the i-th error checker recorded, from 0; 0
// for a null checker or i beyond the list, which reads as the syntax-error
// code, so keep i less than the error count.
int32_t get_error_li_rule_checker(li_rule_checker* checker, uint32_t i);
// Releases the checker: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_li_rule_checker(li_rule_checker* checker, uint32_t owner);
// Appends one code.
void add_error_li_rule_checker(li_rule_checker* checker, int32_t code);
