/*
 * Answers tagger calls without reading any argument beyond a null test. Loading, creating and
 * tagging report an error and give null or 0, while the release functions and the word lookup are
 * silent.
 */
#include "qbcjk/u_htagger/uhtagger.h"

#include "qbstd/error/error.h"

// The stream is not read, so its position stays where the caller left it.
uhtagger* read_uhtagger(FILE*) {
  report_error_text(0, "operation not available");
  return nullptr;
}

uhtagger* load_uhtagger(const char*) {
  report_error_text(0, "operation not available");
  return nullptr;
}

// A null tagger is passed over silently, so a caller without one can still write.
void write_uhtagger(FILE*, uhtagger* t) {
  if (t) report_error_text(0, "operation not available");
}

void free_uhtagger(uhtagger*, uint32_t) {}

u_tokenizer_o* get_tokenizer_uhtagger(uhtagger* t) {
  if (t) report_error_text(0, "operation not available");
  return nullptr;
}

uhtagger_result* new_uhtagger_result(uhtagger*) {
  report_error_text(0, "operation not available");
  return nullptr;
}

void free_uhtagger_result(uhtagger_result*, uint32_t) {}

uhtagger_context* new_uhtagger_context(void) {
  report_error_text(0, "operation not available");
  return nullptr;
}

void free_uhtagger_context(uhtagger_context*, uint32_t) {}

uint32_t tag_text_uhtagger(uhtagger_result*, const char*, uint32_t, uhtagger*, uhtagger_context*) {
  report_error_text(0, "operation not available");
  return 0;
}

const char* get_word_uhtagger_result(uhtagger_result*, uint32_t) { return nullptr; }
