/*
 * Both extraction calls find nothing, and set the count of a non-null result to 0 so that matches
 * of an earlier run do not show through.
 */
#include "qbtcat/concepts/concepts_standin.h"

uint32_t extract_concepts(concepts_result* result, const char*, concepts*, concepts_context*, concepts_workspace*) {
  if (result) result->nb_results = 0;
  return 0;
}

uint32_t extract_concepts_without_relations(concepts_result* result, const char*, concepts*, concepts_context*,
                                            concepts_workspace*) {
  if (result) result->nb_results = 0;
  return 0;
}
