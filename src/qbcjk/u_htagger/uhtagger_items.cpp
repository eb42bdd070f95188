/*
 * Gives the fixed answers for tagger results and 16-bit sentences. The analyzer and binding calls
 * report only for a non-null first argument, creating a reader reports always, and the item
 * accessors and reader steps return null or 0 silently.
 */
#include "qbcjk/u_htagger/uhtagger_items.h"

#include "qbstd/error/error.h"

namespace {
void not_available() { report_error_text(0, "operation not available"); }
}  // namespace

mdic_analyzer* get_analyzer_uhtagger(uhtagger* t) {
  if (t) not_available();
  return nullptr;
}

uint32_t bind_tokenizer_uhtagger_result(uhtagger_result* r, tokenizer_o*) {
  if (r) not_available();
  return 0;
}

uint32_t get_start_uhtagger_result(uhtagger_result*, uint32_t) { return 0; }
uint32_t get_end_uhtagger_result(uhtagger_result*, uint32_t) { return 0; }
const char* get_tag_uhtagger_result(uhtagger_result*, uint32_t) { return nullptr; }
const char* get_root_uhtagger_result(uhtagger_result*, uint32_t) { return nullptr; }
uint32_t has_tag_list_uhtagger_result(uhtagger_result*, uint32_t) { return 0; }
// Nothing is appended to the output string.
uint32_t get_tag_list_uhtagger_result(d_string*, uhtagger_result*, uint32_t, const char*) { return 0; }

sentence_reader_utf16* new_sentence_reader_uc_htagger(uhtagger*) {
  not_available();
  return nullptr;
}

// The start and end are not set, so callers must test the return value before using them.
uint32_t first_sentence_reader_utf16(sentence_reader_utf16*, const uint16_t*, uint32_t, uint32_t*, uint32_t*) {
  return 0;
}

uint32_t next_sentence_reader_utf16(sentence_reader_utf16*, uint32_t*, uint32_t*) { return 0; }

void free_sentence_reader_utf16(sentence_reader_utf16*) {}
