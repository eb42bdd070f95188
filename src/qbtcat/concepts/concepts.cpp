/*
 * Handles the lifetime of a concept set: allocation, reference-counted release and the swap of its
 * default context. Reading, loading and writing only report an error, so a set made here starts
 * zeroed and its members are filled in by the caller.
 */
#include "qbtcat/concepts/concepts.h"

#include "qbmemd/mem/mem.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/error/error.h"

namespace {

void not_available() { report_error_text(ERR_ERROR, "operation not available"); }

}  // namespace

concepts* new_concepts(void) { return (concepts*)alloc_zeroed_mem(sizeof(concepts)); }

void free_concepts(concepts* set, uint32_t owner) {
  if (!set || (uint32_t)set->owner != owner) return;
  // Counts 0 and 1 both go on to the release, so a fresh set, whose count is 0, is freed by one
  // call.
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
  // The new reference is taken before the old one is dropped, so setting the same context again
  // cannot release it in between: a count of 1 goes to 2 and back to 1.
  if (context) context->ref_count++;
  set->default_context = context;
  if (previous && previous->owner == 0) free_concepts_context(previous, 0);
}

