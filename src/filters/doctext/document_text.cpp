#include "filters/doctext/document_text.h"

#include <stdio.h>
#include <string.h>

#include "filters/html_clean/html_clean.h"
#include "filters/pdf/pdf_to_text.h"
#include "filters/rtf/rtf_to_text.h"
#include "filters/word/word_text.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_text.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/path/path.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// Room the work string keeps past the file's bytes.
constexpr uint64_t WORK_ROOM = 10;

// The whole file at path into work, two NULs after it; its size, or 0 (work's
// text then undefined) when it cannot be opened, sized or wholly read, is
// empty, or its size with the room does not fit 32 bits.
uint32_t read_whole_file(const char* path, d_string* work) {
  FILE* f = open_stream(path, "rb");
  if (!f) return 0;
  file_status st;
  uint32_t size = 0;
  if (stat_file_fd(fileno(f), &st) == 0 && st.size > 0 && st.size + WORK_ROOM <= UINT32_MAX &&
      reserve_d_string(work, st.size + WORK_ROOM) &&
      read_block_stream(work->buf, 1, st.size, f) == st.size) {
    // A file that shrank after it was sized gives a short read above and no text.
    size = (uint32_t)st.size;
    work->buf[size] = 0;
    work->buf[size + 1] = 0;
    set_len_d_string(work, size);
  }
  close_file_cookies(f);
  return size;
}

// The Word document's text streams joined in their reading order; 1, or 0 when
// the filter refuses the file or the strings cannot be had (out unchanged).
int32_t word_text(d_string* out, const char* bytes, uint32_t size) {
  enum { MAIN, FOOTNOTES, HEADERS, MACROS, ANNOTATIONS, ENDNOTES, TEXT_BOXES, HEADER_TEXT_BOXES, COUNT };
  d_string* s[COUNT] = {};
  bool made = true;
  for (d_string*& one : s) made = made && (one = new_d_string(100)) != nullptr;
  int32_t result = 0;
  if (made && extract_word_document_text(s[MAIN], s[FOOTNOTES], s[HEADERS], s[MACROS], s[ANNOTATIONS],
                                         s[ENDNOTES], s[TEXT_BOXES], s[HEADER_TEXT_BOXES], bytes, size)) {
    set_d_string(out, s[HEADERS]->buf);
    const int order[] = {MAIN, FOOTNOTES, HEADER_TEXT_BOXES, TEXT_BOXES, ANNOTATIONS, ENDNOTES, MACROS};
    for (int k : order) append_d_string(out, s[k]->buf);
    result = 1;
  }
  for (d_string* one : s) free_d_string(one);
  return result;
}

// What a filter gave: DOCUMENT_TEXT_FILTERED when out holds a byte that is
// not white space, else DOCUMENT_TEXT_NONE (the filter has said why).
int32_t filtered(const d_string* out) {
  for (uint64_t k = 0; k < out->len; k++) {
    const char c = out->buf[k];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != '\f') return DOCUMENT_TEXT_FILTERED;
  }
  return DOCUMENT_TEXT_NONE;
}

}  // namespace

int32_t load_document_text(d_string* out, const char* path, nxml_doc* xml_doc, nxml_parser* xml_parser,
                           uint8_t* options, fso_scratch_pool* pool, d_string* work) {
  uint32_t size = read_whole_file(path, work);
  if (size == 0) return DOCUMENT_TEXT_NONE;
  const char* bytes = work->buf;
  const char* type = get_doc_type_filename(path);
  if (strcmp(type, "pdf") == 0) {
    convert_pdf_to_text(out, bytes, size);
    return filtered(out);
  }
  if (strcmp(type, "rtf") == 0) {
    convert_rtf_to_text(out, bytes, size);
    return filtered(out);
  }
  if (strcmp(type, "xml") == 0) {
    if (xml_doc && xml_parser && parse_str_nxml_doc(xml_doc, bytes, xml_parser) &&
        get_text_plain_nxml_doc(out, xml_doc, "all", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, 1))
      return DOCUMENT_TEXT_FILTERED;
    set_d_string(out, bytes);
    return DOCUMENT_TEXT_RAW_XML;
  }
  if (strcmp(type, "html") == 0) {
    if (!options || !pool) {
      set_d_string(out, bytes);
      return DOCUMENT_TEXT_RAW_HTML;
    }
    clean_html_text(out, bytes, 1, options, 1, pool, size);
    return DOCUMENT_TEXT_FILTERED;
  }
  if (strcmp(type, "doc") == 0) {
    if (!is_word6_document(bytes, size) && !has_word_magic(bytes, size)) {
      report_error_text(ERR_WARNING, "Not a Word document. No text read.");
      return DOCUMENT_TEXT_NONE;
    }
    if (!word_text(out, bytes, size)) return DOCUMENT_TEXT_NONE;
    const int32_t result = filtered(out);
    if (result == DOCUMENT_TEXT_NONE) report_error_text(ERR_WARNING, "Word document holds no text.");
    return result;
  }
  set_d_string(out, bytes);
  return DOCUMENT_TEXT_FILTERED;
}
