#include "deda/collections/preprocessor_plugin.h"

#include "qbstd/error/error.h"

// Plugins are not built yet: nothing can be started.
preprocessor_plugin* start_preprocessor_plugin(const char*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

void close_preprocessor_plugin(preprocessor_plugin*) {}
