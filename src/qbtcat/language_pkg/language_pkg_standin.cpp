// Language package operations the rule builder calls, until the language
// package module provides them: each reports that it is not available.
#include "qbruxo/li_build/li_builder_internal.h"
#include "qbstd/error/error.h"

uint32_t expand_term_language_pkg(d_string*, const char*, language_pkg_context*, language_pkg*,
                                  language_pkg_workspace*) {
  REPORT_ERROR(ERR_ERROR, "operation not available");
  return 0;
}

language_pkg_context* new_language_pkg_context(void) {
  REPORT_ERROR(ERR_ERROR, "operation not available");
  return nullptr;
}

void free_language_pkg_context(language_pkg_context*, int32_t) { REPORT_ERROR(ERR_ERROR, "operation not available"); }

void free_language_pkg(language_pkg*, int32_t) { REPORT_ERROR(ERR_ERROR, "operation not available"); }

language_pkg_workspace* new_language_pkg_workspace(language_pkg*) {
  REPORT_ERROR(ERR_ERROR, "operation not available");
  return nullptr;
}

void free_language_pkg_workspace(language_pkg_workspace*, language_pkg*) {
  REPORT_ERROR(ERR_ERROR, "operation not available");
}
