/*
 * Reports an error and returns; the argument is not read.
 */
#include "deda/vterm/vterm_index_sets.h"

#include "qbstd/error/error.h"

void prepare_for_index_sets_vterm(vterm*) { report_error_text(ERR_ERROR, "operation not available"); }
