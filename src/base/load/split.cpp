#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"

namespace {

// Ends the field being collected in work (flen bytes) and stores it at index *k;
// a field whose bytes could not all be kept (no memory) is stored empty.
void store_field(d_strings* list, d_string* work, uint64_t flen, uint32_t* k) {
  set_d_strings(list, *k, set_char_d_string(work, flen, 0) ? work->buf : "");
  (*k)++;
}

uint32_t split_text(d_strings* list, const char* text, char separator, bool keep_empty, bool escaped, char escape) {
  d_string* work = new_d_string(10);
  if (!work) return 0;
  uint32_t k = 0;
  uint64_t flen = 0;
  for (const char* p = text; *p; p++) {
    char c = *p;
    if (escaped && c == escape) {
      // The escaped byte goes in as it is; a final escape stays a literal byte.
      if (p[1]) c = *++p;
      set_char_d_string(work, flen++, c);
      continue;
    }
    if (c == separator) {
      if (flen || keep_empty) store_field(list, work, flen, &k);
      flen = 0;
      continue;
    }
    set_char_d_string(work, flen++, c);
  }
  if (flen || keep_empty) store_field(list, work, flen, &k);
  free_d_string(work);
  return k;
}

}  // namespace

uint32_t split_d_strings(d_strings* list, const char* text, char separator) {
  return split_text(list, text, separator, false, false, 0);
}

uint32_t split_keep_empty_d_strings(d_strings* list, const char* text, char separator) {
  return split_text(list, text, separator, true, false, 0);
}

uint32_t split_escaped_d_strings(d_strings* list, const char* text, char separator, char escape) {
  if (separator == escape) {
    REPORT_ERROR(ERR_ERROR, "sep can't be the same as escape char");
    return 0;
  }
  return split_text(list, text, separator, false, true, escape);
}
