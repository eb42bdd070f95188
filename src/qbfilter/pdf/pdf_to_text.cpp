/*
 * Empties the output, reports that the operation is not available and returns 0 without reading
 * the input bytes.
 */
#include "qbfilter/pdf/pdf_to_text.h"

#include "qbstd/dstring/d_string.h"
#include "qbstd/entry/entry_table.h"

uint32_t convert_pdf_to_text(d_string* text, const char* bytes, uint32_t length) {
  (void)bytes;
  (void)length;
  reset_d_string(text);
  op_not_available();
  return 0;
}
