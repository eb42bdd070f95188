#include "qbfilter/word/word_text.h"

#include "qbstd/dstring/d_string.h"
#include "qbstd/entry/entry_table.h"

int32_t is_word6_document(const char* bytes, uint32_t length) {
  (void)bytes;
  (void)length;
  op_not_available();
  return 0;
}

int32_t has_word_magic(const char* bytes, uint32_t length) {
  (void)bytes;
  (void)length;
  op_not_available();
  return 0;
}

int32_t extract_word_document_text(d_string* main, d_string* footnotes, d_string* headers, d_string* macros,
                                   d_string* annotations, d_string* endnotes, d_string* text_boxes,
                                   d_string* header_text_boxes, const char* bytes, uint32_t length) {
  (void)bytes;
  (void)length;
  d_string* outputs[] = {main, footnotes, headers, macros, annotations, endnotes, text_boxes, header_text_boxes};
  for (d_string* s : outputs)
    if (s) reset_d_string(s);
  op_not_available();
  return 0;
}
