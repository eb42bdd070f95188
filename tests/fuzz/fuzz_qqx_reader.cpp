// qqx output: the bytes as the field text of a qqx-output reader in the
// qqx-line mode, walked unit by unit, and as one line through the parser. The
// parse of a line must account for its tokens, and no unit may read past the
// text.
#include <string.h>

#include <string>
#include <vector>

#include "search/index/collections/doc_reader.h"
#include "search/index/records/qix_context.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/tagged_reader/qqx_reader.h"
#include "harness.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "record_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // One reader serves every input, as one serves every document of a collection.
  static doc_object* ops = [] {
    fuzz::quiet_errors();
    doc_state* s = new_doc_state(nullptr, nullptr);
    if (!s) abort();
    s->alphabet = new_qix_alph();
    doc_object* o = new_qqx_doc_reader_ops(new_qqx_doc_reader(s));
    if (!o || !s->alphabet) abort();
    ((qqx_doc_reader_ops*)o)->reader->qqx_lines = 1;
    return o;
  }();
  static qix_context* c = new_qix_context();
  if (!c) abort();
  qqx_doc_reader* r = ((qqx_doc_reader_ops*)ops)->reader;
  doc_state* s = ops->state;
  c->level = data[0] & 7;
  const char* text = (const char*)data + 1;
  size_t n = size - 1;
  set_bytes_d_string(s->field_text, text, n);

  // Units: at most one per line (and one for an empty text).
  size_t lines = 1;
  for (size_t i = 0; i < n; i++) lines += text[i] == '\n';
  size_t units = 0;
  for (void* got = ops->first_tokens(ops, c, nullptr); got; got = ops->next_tokens(ops, c, nullptr)) {
    if (++units > lines) fuzz::fault("more units than lines");
    if (c->annotation_count != r->skip_count) fuzz::fault("skips lost on the way to the term record");
    if (r->offset > n) fuzz::fault("the read offset passed the text");
  }

  // The whole input as one line: words and skip markers with their tags make up every token.
  set_bytes_d_string(r->line, text, n);
  parse_qqx_line_qix(r);
  size_t tokens = 0;
  for (size_t i = 0; i < n;) {
    while (i < n && text[i] == '/') i++;
    if (i < n) tokens++;
    while (i < n && text[i] != '/') i++;
  }
  if (r->tag_count != r->skip_count || r->word_count + 2 * r->skip_count != tokens)
    fuzz::fault("a token neither a word nor part of a skip");
  uint64_t before = 0;
  for (uint32_t i = 0; i < r->skip_count; i++) before += (uint32_t)get_int_array(r->words_before_skip, i);
  if (before > r->word_count) fuzz::fault("more words before the skips than words");

  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  for (const char* text : {"/the/SKIP2/PERSON_/said/\nhello/world\n", "/SKIP2/said/", "/SKIP/X_/\n\n",
                           "Paris/NASA/SKIP12/LOC_/x", "a//b/SKIP3/B_/SKIP1/C_"})
    fuzz::add_seed(out, 4, text);
}
