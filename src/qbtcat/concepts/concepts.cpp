#include "qbtcat/concepts/concepts.h"

#include "qbmemd/mem/mem.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/error/error.h"

// The settings the categorization links set; the full context lands with
// concept extraction.
struct concepts_context {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t match_type;
  int32_t sort_by_relevancy;
  int32_t option18;
  int32_t active_default;
};

struct concepts_workspace {
  uint32_t ref_count;
  uint32_t owner;
};

struct concepts_result {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t nb_results;
};

namespace {

void not_available() { report_error_text(ERR_ERROR, "operation not available"); }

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

concepts* new_concepts(void) { return (concepts*)alloc_zeroed_mem(sizeof(concepts)); }

void free_concepts(concepts* set, uint32_t owner) {
  if (!set || (uint32_t)set->owner != owner) return;
  if (set->ref_count >= 2) {
    set->ref_count--;
    return;
  }
  free_concepts_context(set->default_context, 0);
  free_mem(set);
}

concepts* read_concepts(FILE*) {
  not_available();
  return nullptr;
}

concepts* load_concepts(const char*) {
  not_available();
  return nullptr;
}

void write_concepts(FILE*, concepts* set) {
  if (set) not_available();
}

void set_default_context_concepts(concepts* set, concepts_context* context) {
  if (!set) return;
  concepts_context* previous = set->default_context;
  if (context) context->ref_count++;
  set->default_context = context;
  if (previous && previous->owner == 0) free_concepts_context(previous, 0);
}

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

int32_t get_word_position_concepts_result(uint32_t*, uint32_t*, uint32_t, concepts_result*) {
  not_available();
  return 0;
}

concepts_context* get_default_context_concepts(concepts*) {
  not_available();
  return nullptr;
}

