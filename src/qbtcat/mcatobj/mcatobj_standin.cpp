// The categorizer's stored form until the categorizer subsystem builds it.
#include "qbtcat/mcatobj/mcatobj_standin.h"

#include "qbstd/error/error.h"
#include "qbmemd/mem/mem.h"

namespace {
void not_available() { report_error_text(ERR_ERROR, "operation not available"); }
}  // namespace

mcatobj* read_mcatobj(FILE*) {
  not_available();
  return nullptr;
}

// A null categorizer passes silently, so a holder without one can be written without an error
// being reported.
void write_mcatobj(FILE*, mcatobj* m) {
  if (m) not_available();
}

void write_mcatobj_without_link_objects(FILE*, mcatobj* m) {
  if (m) not_available();
}

void free_mcatobj(mcatobj*, int32_t) {}

mcatobj* offset_pointers_mcatobj_with_plmr(mcatobj*, uint64_t, int32_t, plmr*) {
  not_available();
  return nullptr;
}

mcatobj* offset_pointers_in_range_mcatobj(const mcatobj*, image_move, plmr*, image_range) {
  not_available();
  return nullptr;
}

// Returning 0 tells the caller, who counts the references, that no link took the set and none must
// be added.
uint32_t attach_concepts_links_mcatobj(mcatobj*, concepts*) { return 0; }

uint32_t detach_concepts_links_mcatobj(mcatobj*, concepts*) { return 0; }

struct mcatobj_result {
  uint32_t count;
  uint32_t owner;
};

// Zeroed memory gives count 0 and owner 0, so a single release with key 0 frees the record.
mcatobj_result* new_mcatobj_result(void) { return (mcatobj_result*)alloc_zeroed_mem(sizeof(mcatobj_result)); }

void free_mcatobj_result(mcatobj_result* r, uint32_t owner) {
  if (!r || r->owner != owner) return;
  // A count of 2 drops to 1 and the record stays; at 1 or 0 it is freed.
  if (r->count >= 2) {
    r->count--;
    return;
  }
  free_mem(r);
}

uint32_t categorize_document_mcatobj(mcatobj_result*, mcatobj_input*, mcatobj* m, mcatobj_context*,
                                     mcatobj_engine*) {
  // Having no categorizer is a normal case and yields 0 without a message; only a real one
  // triggers the report.
  if (m) not_available();
  return 0;
}

// Null for every index agrees with the count of 0 that categorization returns.
const char* get_name_mcatobj_result(uint32_t, mcatobj_result*) { return nullptr; }
