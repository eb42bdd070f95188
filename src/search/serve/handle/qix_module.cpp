/*
 * Makes the file lock manager, the two parsers and the protocol holder behind one pthread_once, so
 * threads racing through init_qix_module share one set and return only after it has been made. The
 * getters hand out plain pointers without a lock, so init must come before them and release after
 * the last use of what they gave.
 */
#include "search/serve/handle/qix_module.h"

#include <pthread.h>
#include <stdio.h>

#include "search/query/request/protocol_parser_set.h"
#include "search/rank/ranked_search/accumulator_limit.h"
#include "search/index/context/query_context.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/languages/squery.h"
#include "base/error/error.h"
#include "threads/file_lock/file_rwlock.h"

namespace {

pthread_once_t module_once = PTHREAD_ONCE_INIT;
expr_parser* squery_parser = nullptr;
qix_protocol_parser* protocol_parser = nullptr;
qix_protocol_holder* protocol_holder = nullptr;

void set_up_module() {
  init_file_rwlock_manager();
  squery_parser = new_squery_parser();
  protocol_parser = new_protocol_parser_qix();
  protocol_holder = new_protocol_holder_qix();
}

}  // namespace

int32_t init_qix_module(void) {
  // This stands outside the once guard, so every call resets the limit even when the shared
  // objects already exist.
  clear_accumulator_limit_qix();
  if (pthread_once(&module_once, set_up_module) != 0) {
    REPORT_ERROR(ERR_ERROR, "can't setup the file lock");
    return -1;
  }
  return 0;
}

// Setting each pointer to null makes the getters give null from here on.
void release_qix_module(void) {
  free_file_rwlock_manager();
  if (squery_parser) free_expr_parser(squery_parser);
  squery_parser = nullptr;
  free_protocol_parser_qix(protocol_parser, 0);
  protocol_parser = nullptr;
  free_protocol_holder_qix(protocol_holder);
  protocol_holder = nullptr;
}

qix_protocol_parser* get_protocol_parser_qix_module(void) { return protocol_parser; }
qix_protocol_holder* get_protocol_holder_qix_module(void) { return protocol_holder; }
expr_parser* get_squery_parser_qix_module(void) { return squery_parser; }
