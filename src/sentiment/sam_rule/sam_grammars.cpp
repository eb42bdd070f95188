/*
 * Starts the shared grammars under pthread_once: threads that call during the first run wait for
 * it to finish, and a grammar already present is kept.
 */
#include "sentiment/sam_rule/sam_grammars.h"

#include <pthread.h>

#include "parsekit/xml/nxml.h"
#include "parsekit/repository/parse_repository.h"
#include "rules/rule_build/li_repository.h"

namespace {

pthread_once_t grammars_once = PTHREAD_ONCE_INIT;

void start_grammars() {
  if (!get_parse_repository()) init_parse_repository();
  if (!get_li_repository()) init_li_repository();
  if (!get_nxml_parsers()) init_nxml();
}

}  // namespace

void start_grammars_sam(void) { pthread_once(&grammars_once, start_grammars); }
