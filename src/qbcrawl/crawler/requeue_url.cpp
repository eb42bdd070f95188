/*
 * Reports an error and returns 0, leaving the link untouched.
 */
#include "qbcrawl/crawler/requeue_url.h"

#include "qbstd/error/error.h"

int32_t requeue_url_nvcrawler(nvcrawler*, nvlink*) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}
