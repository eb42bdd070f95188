/*
 * Reading reports an error and gives null without touching the stream, so the release has no
 * record to act on and does nothing.
 */
#include "qbtcat/light_concepts/light_concepts.h"

#include "qbstd/error/error.h"

light_concepts* read_light_concepts(FILE*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

void free_light_concepts(light_concepts*, int32_t) {}
