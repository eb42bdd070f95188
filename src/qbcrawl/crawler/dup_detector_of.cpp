/*
 * Reports an error and gives null for any crawler, even null.
 */
#include "qbcrawl/crawler/dup_detector_of.h"

#include "qbstd/error/error.h"

dup_nvdoc_detector* get_dup_detector_nvcrawler(nvcrawler*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}
