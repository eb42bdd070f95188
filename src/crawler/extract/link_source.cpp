/*
 * Resolves the page's own field name to that field's bytes and stored length; on a false return
 * neither output has been written.
 */
#include "crawler/extract/link_source.h"

#include "crawler/document/nvdoc.h"
#include "base/dstring/d_string.h"

bool link_source_bytes(nvdoc* doc, const char** bytes, uint64_t* n) {
  if (!doc || !doc->link_source_field || doc->link_source_field->len == 0) return false;
  const char* name = doc->link_source_field->buf;
  const char* value = get_field_nvdoc(doc, name);
  if (!value) return false;
  *bytes = value;
  *n = get_field_len_nvdoc(doc, name);
  return true;
}
