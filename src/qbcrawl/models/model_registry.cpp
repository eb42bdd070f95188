/*
 * Refuses model operations with a warning and null or 0, ignoring their arguments; freeing is
 * silent.
 */
#include "qbcrawl/models/model_registry.h"

#include "qbstd/error/error.h"

namespace {
void not_available() { report_error_text(ERR_WARNING, "operation not available"); }
}  // namespace

model_registry* new_model_registry(void) {
  not_available();
  return nullptr;
}

void free_model_registry(model_registry*) {}

model_entry* load_model_registry(model_registry*, const char*, uint32_t, const char*) {
  not_available();
  return nullptr;
}

model_entry* server_model_registry(model_registry*, const char*, uint32_t, const char*, int32_t) {
  not_available();
  return nullptr;
}

// 0 also means that neither kind of name was found; only the warning tells the two apart.
int32_t match_model_matches(model_matches*, const char*, uint64_t, int32_t) {
  not_available();
  return 0;
}
