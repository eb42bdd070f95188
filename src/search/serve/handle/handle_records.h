// The handle family's records (documents, lists, result sets, facets, index
// configurations, search options, handles) reach these operations from a host
// by pointer. A null record is refused with a report naming the operation and
// the record it lacked (code 0), never read; each operation then returns its
// own failure value.
#pragma once
#include "base/error/error.h"

// True, after the report, when record is null.
#define MISSING_RECORD(record, what) \
  ((record) == nullptr && REPORT_ERROR(ERR_ERROR, "%s: no %s given.", __func__, (what)))
