// Listings of a result's concepts for the tests.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "rules/rule_sets/li_result.h"
#include "base/dstring/d_string.h"

namespace li_test {

// "name:first token-end token" of every concept of r, in output order.
inline std::vector<std::string> concept_tokens(li_result* r) {
  std::vector<std::string> out;
  d_string* name = new_d_string(16);
  for (uint32_t i = 0; i < get_nb_concepts_li_result(r); i++) {
    int32_t sb, eb, st, et;
    get_concept_name_li_result(name, i, r);
    get_concept_positions_li_result(&sb, &eb, &st, &et, i, r);
    out.push_back(std::string(name->buf) + ":" + std::to_string(st) + "-" + std::to_string(et));
  }
  free_d_string(name);
  return out;
}

}  // namespace li_test
