/*
 * Reads a whole regular file into the work string and, when the file name's type is "txt", sets
 * the output from it. Failures return 0 before the output is touched.
 */
#include "qbfilter/doctext/document_text.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "qbstd/dstring/d_string.h"
#include "qbstd/path/path.h"

int32_t load_document_text(d_string* out, const char* path, nxml_doc* xml_doc, nxml_parser* xml_parser,
                           uint8_t* options, fso_scratch_pool* pool, d_string* work) {
  (void)xml_doc;
  (void)xml_parser;
  (void)options;
  (void)pool;
  if (!out || !path || !work) return 0;
  FILE* f = fopen(path, "rbe");
  if (!f) return 0;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    fclose(f);
    return 0;
  }
  uint32_t size = (uint32_t)st.st_size;
  // The spare 10 bytes leave room for the two NULs written after the data.
  if (!reserve_d_string(work, (uint64_t)size + 10)) {
    fclose(f);
    return 0;
  }
  size_t got = fread(work->buf, 1, size, f);
  fclose(f);
  work->buf[got] = 0;
  work->buf[got + 1] = 0;
  work->len = got;
  // The type is tested after loading, so work holds the file's bytes even when 0 is returned.
  if (strcmp(get_doc_type_filename(path), "txt") != 0) return 0;
  set_d_string(out, work->buf);
  return 1;
}
