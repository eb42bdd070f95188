// Extraction context: defaults, release, setters and the stream form.
#include "extract/extraction_data/qx_context.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "extract/extraction_data/qx_data.h"

namespace {

// Sets only the fields that do not start at zero, so it must be given zeroed memory.
void set_defaults(qx_context* c) {
  c->longest_match = 1;
  c->use_tags = 1;
  c->option3 = 1;
  c->merge_mode = 1;
  c->compute_analyses = 1;
  c->print_positions = 1;
  c->option13 = 1;
  c->print_match_text = 1;
  c->print_count = 1;
  c->print_concepts = 1;
  c->encoding = 3;
}

// Reads n words into the fields from first on; false when the stream ends first.
bool read_words(FILE* f, uint32_t* first, uint32_t n) {
  // Treats the fields from first on as an array, so they must stay adjacent and in stream order in
  // the struct. When the stream ends early, the words already read stay stored.
  for (uint32_t i = 0; i < n; i++)
    if (!read_uint32_checked_stream(f, first + i)) return false;
  return true;
}

// Passes the context's own owner so that the owner check in free_qx_context lets the release
// through, and returns null so that a caller can end with it.
qx_context* cut_short(qx_context* c) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  free_qx_context(c, c->owner);
  return nullptr;
}

}  // namespace

qx_context* new_qx_context(void) {
  qx_context* c = (qx_context*)alloc_zeroed_mem(sizeof(qx_context));
  if (c) set_defaults(c);
  return c;
}

// Without data or without usable priorities this is a plain default context; null means that an
// allocation failed.
qx_context* new_qx_context_for_data(qx_data* data) {
  qx_context* c = new_qx_context();
  if (!c || !data || !data->has_priorities || !data->priorities || !data->nb_patterns) return c;
  // The relations are a copy, so the context can outlive the data. The count is widened before the
  // multiplication, which would otherwise wrap at 32 bits.
  c->relations = (uint32_t*)alloc_mem((uint64_t)data->nb_patterns * 4);
  if (!c->relations) {
    free_qx_context(c, c->owner);
    return nullptr;
  }
  memcpy(c->relations, data->priorities, (uint64_t)data->nb_patterns * 4);
  c->relation_count = data->nb_patterns;
  c->use_relations = 1;
  return c;
}

// A wrong owner changes nothing. Counts of 0, as from new_qx_context, and 1, as from
// read_qx_context, both free at once.
void free_qx_context(qx_context* c, uint32_t owner) {
  if (!c || c->owner != owner) return;
  if (c->ref_count >= 2) {
    c->ref_count--;
    return;
  }
  if (c->owner == (uint32_t)-1) return;  // a copy over an image: its relations stay there
  free_mem(c->relations);
  free_mem(c->active_patterns);
  free_mem(c);
}

void write_qx_context(FILE* f, qx_context* c) {
  write_header_stream(f, QX_CONTEXT_TAG, QX_CONTEXT_VERSION);
  // The count is written as 0 when there is no array, so the reader does not expect a block that
  // was never written.
  const uint32_t head[7] = {c->longest_match, c->use_tags, c->option3, c->option4,
                            c->option5, c->use_relations, c->relations ? c->relation_count : 0};
  for (uint32_t w : head) write_uint32_stream(f, w);
  if (c->relations && c->relation_count) write_uint32_block_stream(f, c->relations, c->relation_count);
  const uint32_t tail[14] = {c->shortest_match, c->option9,    c->merge_mode,       c->compute_analyses,
                             c->print_positions, c->option13,  c->print_match_text, c->print_count,
                             c->print_concepts,  c->option17,  c->fold_case,        c->encoding,
                             c->use_categorizer, c->keep_token_analyses};
  for (uint32_t w : tail) write_uint32_stream(f, w);
}

qx_context* read_qx_context(FILE* f) {
  uint32_t tag = read_uint32_stream(f);
  if (tag != QX_CONTEXT_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  uint32_t version = read_uint32_stream(f);
  if (version != QX_CONTEXT_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  qx_context* c = new_qx_context();
  if (!c) return nullptr;
  c->ref_count = 1;
  // The seven words end with relation_count, which decides whether a block follows.
  if (!read_words(f, &c->longest_match, 7)) return cut_short(c);
  if (c->relation_count) {
    uint64_t bytes = (uint64_t)c->relation_count * 4;
    // Checked before allocating, so a damaged count cannot ask for far more than the stream holds:
    // 1,000,000 relations need 4,000,000 bytes.
    if (!stream_may_hold(f, bytes)) return cut_short(c);
    c->relations = (uint32_t*)read_alloc_stream(f, bytes, bytes);
    if (!c->relations) {
      // Keeps the count from describing an array that is not there.
      c->relation_count = 0;
      return cut_short(c);
    }
  }
  // These 11 words and the 3 after them are the 14 of the writer's tail, so both sides must change
  // together.
  if (!read_words(f, &c->shortest_match, 11)) return cut_short(c);
  if (!read_words(f, &c->encoding, 3)) return cut_short(c);
  return c;
}

void set_option1_qx_context(qx_context* c, uint32_t value) { c->longest_match = value; }
void set_option2_qx_context(qx_context* c, uint32_t value) { c->use_tags = value; }
void set_option3_qx_context(qx_context* c, uint32_t value) { c->option3 = value; }
void set_option11_qx_context(qx_context* c, uint32_t value) { c->compute_analyses = value; }
void set_option18_qx_context(qx_context* c, uint32_t value) { c->fold_case = value; }
void set_option21_qx_context(qx_context* c, uint32_t value) { c->keep_token_analyses = value; }

uint32_t set_encoding_qx_context(qx_context* c, const char* name) {
  // The lookup's result is stored as it comes and also returned, so the caller can see which kind
  // was chosen.
  c->encoding = lookup_kind_encoding(name);
  return c->encoding;
}
