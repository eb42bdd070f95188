// The parsed index request: creation, clearing, release and the number reader.
#include "search/query/request/protocol_parsed.h"

#include "containers/attr_tree/attr_tree.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ROOM = 100;
// Path index buckets of the request tree: a request has tens of nodes, and
// a table this size stays in cache from line to line.
constexpr uint32_t TREE_PATHS = 251;

// Every member made; false when one is missing.
bool complete(const qix_protocol_parsed_obj* p) {
  return p->request && p->tree && p->url && p->isearch_terms && p->concept_query && p->concept_set &&
         p->bool_field_names && p->bool_field_fourth && p->bool_field_third && p->bool_field_numbers &&
         p->reldoc_index_prefix && p->reldoc_query && p->reldoc_query_field && p->reldoc_constraints &&
         p->ignored_names && p->ignored_values && p->scratch;
}

void reset_numbers(qix_protocol_parsed_obj* p) {
  p->getdoc = 0;
  p->isearch = 0;
  p->csearch = 0;
  p->max_entities = (int32_t)QB_ABSENT;
  p->max_concepts = (int32_t)QB_ABSENT;
  p->concept_query_kind = 0;
  p->reldoc = 0;
  p->bool_field_count = 0;
  p->reldoc_from = 0;
  p->reldoc_to = 0;
  p->reldoc_fromdate = 0;
  p->reldoc_todate = 0;
  p->more = 0;
  p->ping = 0;
}

void empty_tree(attr_tree* t) {
  reset_attr_tree(t);
  // Clause nodes repeat names under one parent.
  set_unique_paths_attr_tree(t, 0);
  // Clause nodes are hung under one another before their request's node is
  // under "Top": their paths are made once, when it goes there.
  set_keep_paths_attr_tree(t, 0);
}

}  // namespace

qix_protocol_parsed_obj* new_qix_protocol_parsed_obj(void) {
  qix_protocol_parsed_obj* p = (qix_protocol_parsed_obj*)alloc_zeroed_mem(sizeof(qix_protocol_parsed_obj));
  if (!p) return nullptr;
  p->request = new_d_string(ROOM);
  p->tree = new_sized_attr_tree(TREE_PATHS);
  p->url = new_d_string(ROOM);
  p->isearch_terms = new_d_string(ROOM);
  p->concept_query = new_d_string(ROOM);
  p->concept_set = new_d_strings(ROOM);
  p->bool_field_names = new_d_strings(ROOM);
  p->bool_field_fourth = new_d_strings(ROOM);
  p->bool_field_third = new_d_strings(ROOM);
  p->bool_field_numbers = new_int_array(ROOM);
  p->reldoc_index_prefix = new_d_string(ROOM);
  p->reldoc_query = new_d_string(ROOM);
  p->reldoc_query_field = new_d_string(ROOM);
  p->reldoc_constraints = new_d_string(ROOM);
  p->ignored_names = new_d_strings(ROOM);
  p->ignored_values = new_d_strings(ROOM);
  p->scratch = new_d_string(ROOM);
  if (!complete(p)) {
    free_qix_protocol_parsed_obj(p, 0);
    return nullptr;
  }
  empty_tree(p->tree);
  if (!get_root_attr_tree(p->tree)) {
    free_qix_protocol_parsed_obj(p, 0);
    return nullptr;
  }
  reset_numbers(p);
  return p;
}

void clear_qix_protocol_parsed_obj(qix_protocol_parsed_obj* p) {
  if (!p) return;
  empty_tree(p->tree);
  reset_d_string(p->url);
  reset_d_string(p->isearch_terms);
  reset_d_string(p->concept_query);
  clear_d_strings(p->concept_set);
  clear_d_strings(p->bool_field_names);
  clear_d_strings(p->bool_field_fourth);
  clear_d_strings(p->bool_field_third);
  clear_int_array(p->bool_field_numbers);
  reset_d_string(p->reldoc_index_prefix);
  reset_d_string(p->reldoc_query);
  reset_d_string(p->reldoc_query_field);
  reset_d_string(p->reldoc_constraints);
  clear_d_strings(p->ignored_names);
  clear_d_strings(p->ignored_values);
  reset_numbers(p);
}

void free_qix_protocol_parsed_obj(qix_protocol_parsed_obj* p, int32_t owner) {
  if (!p) return;
  release_attr_tree(p->tree, owner);
  free_d_strings(p->concept_set, owner);
  free_d_strings(p->bool_field_names, 0);
  free_d_strings(p->bool_field_fourth, 0);
  free_d_strings(p->bool_field_third, 0);
  free_d_strings(p->ignored_names, 0);
  free_d_strings(p->ignored_values, 0);
  free_array(p->bool_field_numbers);
  free_d_string(p->request);
  free_d_string(p->url);
  free_d_string(p->isearch_terms);
  free_d_string(p->concept_query);
  free_d_string(p->reldoc_index_prefix);
  free_d_string(p->reldoc_query);
  free_d_string(p->reldoc_query_field);
  free_d_string(p->reldoc_constraints);
  free_d_string(p->scratch);
  free_mem(p);
}

int32_t read_int_qix_protocol_parsed_obj(const char* text) {
  if (!text) return 0;
  const char* c = text;
  while (*c == ' ' || (*c >= '\t' && *c <= '\r')) c++;
  bool negative = false;
  if (*c == '+' || *c == '-') negative = *c++ == '-';
  // Counted in 64 bits and stopped at the bound: later digits change nothing.
  const int64_t bound = negative ? 2147483648LL : 2147483647LL;
  int64_t value = 0;
  for (; *c >= '0' && *c <= '9'; c++) {
    value = value * 10 + (*c - '0');
    if (value > bound) value = bound;
  }
  return (int32_t)(negative ? -value : value);
}
