#include "qbfilter/rtf/rtf_to_text.h"

#include "qbstd/dstring/d_string.h"
#include "qbstd/entry/entry_table.h"

uint32_t convert_rtf_to_text(d_string* output, const char* bytes, uint32_t length) {
  (void)bytes;
  (void)length;
  reset_d_string(output);
  op_not_available();
  return 0;
}
