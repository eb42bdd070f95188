// The rule checker: the error codes the rule-check parser's actions record.
#include "rules/rule_build/li_rule_checker.h"

#include <stdint.h>

#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_build/li_rule_actions.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

// Keeps the codes that one caller's rule checks produce. The parser's actions receive the checker
// as their user pointer, and each passes its own code through record, which appends it to the list
// and gives the parser null. The caller then reads the codes by index up to the count. They pile
// up over several lines until the caller clears them.
constexpr uint32_t ERROR_ROOM = 10;

void* record(void* user, int32_t code) {
  if (user) add_error_li_rule_checker((li_rule_checker*)user, code);
  return nullptr;
}

}  // namespace

void* error_no_comma_tty(void* user, ptr_array*) { return record(user, LI_RULE_CHECK_NO_COMMA); }
void* error_unknown_op_tty(void* user, ptr_array*) { return record(user, LI_RULE_CHECK_UNKNOWN_OP); }
void* error_no_op_tty(void* user, ptr_array*) { return record(user, LI_RULE_CHECK_NO_OP); }
void* error_nested_tty(void* user, ptr_array*) { return record(user, LI_RULE_CHECK_NESTED); }
void* error_invalid_underscore_tty(void* user, ptr_array*) { return record(user, LI_RULE_CHECK_UNDERSCORE); }

li_rule_checker* new_li_rule_checker(void) {
  li_rule_checker* c = (li_rule_checker*)alloc_zeroed_mem(sizeof(li_rule_checker));
  if (!c) return nullptr;
  c->run = new_qlex_run_context();
  c->errors = new_int_array(ERROR_ROOM);
  if (!c->run || !c->errors) {
    free_qlex_run_context(c->run, 0);
    free_array(c->errors);
    free_mem(c);
    return nullptr;
  }
  c->run->refcount++;
  // Its own reference: the checker outlives a release of the repository.
  c->parser = get_rule_check_parser_li_repository();
  // The parser may be null; the checker is still made and returned.
  if (c->parser) c->parser->refcount++;
  return c;
}

void clear_li_rule_checker(li_rule_checker* c) {
  if (!c) return;
  clear_int_array(c->errors);
  // With the count back at 0, the next code is stored at index 0.
  c->nb_errors = 0;
}

uint32_t get_nb_errors_li_rule_checker(li_rule_checker* c) { return c ? c->nb_errors : 0; }

int32_t get_error_li_rule_checker(li_rule_checker* c, uint32_t i) { return c ? get_int_array(c->errors, i) : 0; }

void add_error_li_rule_checker(li_rule_checker* c, int32_t code) {
  // The count rises only after a successful store, so each index below it holds a recorded code.
  if (set_int_array(c->errors, c->nb_errors, code)) c->nb_errors++;
}

void free_li_rule_checker(li_rule_checker* c, uint32_t owner) {
  if (!c || c->owner != owner) return;
  // A new checker starts zeroed, so a count of 0 or 1 means the last holder.
  if (c->ref_count >= 2) {
    c->ref_count--;
    return;
  }
  free_qy(c->parser, 0);
  free_qlex_run_context(c->run, 0);
  free_array(c->errors);
  free_mem(c);
}
