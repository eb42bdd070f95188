#include "deda/qix/qix_docs.h"

#include "qbstd/error/error.h"

// Reports "operation not available" (code 0) until the document tables exist.
void free_qix_docs(qix_docs*, int32_t) { report_error_text(ERR_ERROR, "operation not available"); }
