#include "deda/qix/qix_patch.h"

#include "qbstd/error/error.h"

// Reports "operation not available" (code 0) until the index patch exists.
void free_qix_patch(qix_patch*, int32_t) { report_error_text(ERR_ERROR, "operation not available"); }
