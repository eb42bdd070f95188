#include "deda/qix/qix_index_files.h"

#include "qbstd/error/error.h"

namespace {
void unavailable() { report_error_text(ERR_ERROR, "operation not available"); }
}  // namespace

int32_t delete_docs_qix(qix*, const char*, const char*) {
  unavailable();
  return 0;
}

int32_t update_bool_terms_qix(qix*, const char*, const char*, qix_alph*) {
  unavailable();
  return 0;
}

int32_t write_index_file_qix(const char*, qix*) {
  unavailable();
  return 0;
}

int32_t move_index_files_qix(const char*, const char*, qix_alph*, int32_t) {
  unavailable();
  return 0;
}

qix* build_index_from_builder_qix(qix_builder*) {
  unavailable();
  return nullptr;
}

void update_date_bounds_qix(qix*) { unavailable(); }

qix* load_single_from_loader_qix(loader_qix*, plmr*, plmr*) {
  unavailable();
  return nullptr;
}

uint32_t get_doc_bool_terms_patched_qix(int_array*, qix*, uint32_t) {
  unavailable();
  return 0;
}
