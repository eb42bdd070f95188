#include "qbtcat/concepts/concepts_standin.h"

#include "qbmemd/mem/mem.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/error/error.h"

namespace {

// The shared-object rule: true when the caller frees the object now.
template <class T>
bool last_reference(T* o, uint32_t owner) {
  if (!o || o->owner != owner) return false;
  if (o->ref_count >= 2) {
    o->ref_count--;
    return false;
  }
  return true;
}

}  // namespace

concepts_context* new_concepts_context(void) {
  concepts_context* c = (concepts_context*)alloc_zeroed_mem(sizeof(concepts_context));
  if (!c) return nullptr;
  c->match_type = 1;
  c->sort_by_relevancy = 1;
  c->active_default = 1;
  return c;
}

void free_concepts_context(concepts_context* context, uint32_t owner) {
  if (last_reference(context, owner)) free_mem(context);
}

void set_match_type_concepts_context(concepts_context* context, uint32_t match_type) {
  if (context) context->match_type = match_type;
}

void set_option18_concepts_context(concepts_context* context, int32_t value) {
  if (context) context->option18 = value;
}

void set_sort_by_relevancy_concepts_context(concepts_context* context, int32_t value) {
  if (context) context->sort_by_relevancy = value;
}

void reset_active_concepts_context(concepts_context* context, int32_t value) {
  if (context) context->active_default = value;
}

concepts_workspace* new_concepts_workspace(void) {
  return (concepts_workspace*)alloc_zeroed_mem(sizeof(concepts_workspace));
}

void free_concepts_workspace(concepts_workspace* workspace, uint32_t owner) {
  if (last_reference(workspace, owner)) free_mem(workspace);
}

concepts_result* new_concepts_result(concepts*) {
  return (concepts_result*)alloc_zeroed_mem(sizeof(concepts_result));
}

void free_concepts_result(concepts_result* result, uint32_t owner) {
  if (last_reference(result, owner)) free_mem(result);
}

uint32_t get_nb_results_concepts_result(concepts_result* result) { return result ? result->nb_results : 0; }

uint32_t get_type_concepts_result(d_string* out, uint32_t, concepts*, concepts_result*) {
  if (out) reset_d_string(out);
  return 0;
}

int32_t get_position_concepts_result(uint32_t* start, uint32_t* end, uint32_t, concepts_result*) {
  if (start) *start = 100000000;
  if (end) *end = 100000000;
  return 0;
}

uint32_t extract_concepts(concepts_result* result, const char*, concepts*, concepts_context*, concepts_workspace*) {
  if (result) result->nb_results = 0;
  return 0;
}

uint32_t extract_concepts_without_relations(concepts_result* result, const char*, concepts*, concepts_context*,
                                            concepts_workspace*) {
  if (result) result->nb_results = 0;
  return 0;
}

void write_concepts_context(FILE*, concepts_context* context) {
  if (context) report_error_text(ERR_ERROR, "operation not available");
}

concepts_context* read_concepts_context(FILE*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}
