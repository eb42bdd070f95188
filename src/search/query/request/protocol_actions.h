// The actions of the request grammar, by the names the grammar gives them.
#pragma once
#include <stdint.h>

#include "parsekit/lr_parser/qy.h"

struct request_action_qix {
  const char* name;
  qy_action_fn fn;
};

// Every action name of the request grammar with its function, once each.
extern const request_action_qix REQUEST_ACTIONS_QIX[];
extern const uint32_t REQUEST_ACTION_COUNT_QIX;
