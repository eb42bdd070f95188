/*
 * Keeps the flag in a file-local variable reached only through this setter and getter.
 */
#include "search/qa/router/qis_router_inexact.h"

namespace {
int32_t allow_inexact_matches = 0;
}  // namespace

void set_inexact_qis_router(int32_t value) { allow_inexact_matches = value; }

int32_t get_inexact_qis_router(void) { return allow_inexact_matches; }
