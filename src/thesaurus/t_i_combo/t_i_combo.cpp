// A text and its index, read and written together.
#include "thesaurus/t_i_combo/t_i_combo.h"

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "thesaurus/index_o/index_o.h"
#include "thesaurus/text_o/text_o.h"

// Reads, writes and releases a text together with its index as one record. The reader checks tag
// and version, then takes the text before the index, the same order in which the writer puts them
// out. Each part arrives with count 0 and is raised to 1 for the pair.
t_i_combo* read_t_i_combo(FILE* stream) {
  uint32_t tag = read_uint32_stream(stream);
  if (tag != T_I_COMBO_TAG) {
    REPORT_ERROR(ERR_ERROR, "Unknown type.");
    return nullptr;
  }
  if (read_uint32_stream(stream) != 1) {
    REPORT_ERROR(ERR_ERROR, "Incorrect version.");
    return nullptr;
  }
  text_o* text = read_internal_text_o(stream);
  if (!text) return nullptr;
  text->refcount++;
  index_o* index = read_internal_index_o(stream);
  t_i_combo* p = index ? (t_i_combo*)alloc_zeroed_mem(sizeof(t_i_combo)) : nullptr;
  if (!p) {
    text->free(text);
    // The index has not been counted yet when the record cannot be allocated, so it is raised
    // first and then released like the text.
    if (index) {
      index->refcount++;
      index->free(index);
    }
    return nullptr;
  }
  index->refcount++;
  p->text = text;
  p->index = index;
  return p;
}

void write_t_i_combo(FILE* stream, t_i_combo* p) {
  write_uint32_stream(stream, T_I_COMBO_TAG);
  write_uint32_stream(stream, 1);
  p->text->write(p->text, stream);
  p->index->write(p->index, stream);
}

void free_t_i_combo(t_i_combo* p) {
  if (!p) return;
  if (p->refcount > 1) {
    p->refcount--;
    return;
  }
  p->text->free(p->text);
  p->index->free(p->index);
  free_mem(p);
}
