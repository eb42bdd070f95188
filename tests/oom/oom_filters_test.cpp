// Allocation failures in the document filters: the RTF filter's group stack,
// the tagged document's reader and parser, and the tag-stripping tokenizer's
// construction. A clean failure or a complete result at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "filters/rtf/rtf_to_text.h"
#include "filters/tagged/tag_strip.h"
#include "filters/tagged/tagged_document.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

using oom::stream_loader;
using oom::sweep;

const char* const QA = "<document><question>Why?</question><answer>Because.</answer><topics>x</topics></document>";

std::string form_of(tagged_document* d) {
  FILE* f = tmpfile();
  write_tagged_document(f, d);
  std::string s = (fflush(f), rewind(f), read_rest(f));
  fclose(f);
  return s;
}

TEST(OutOfMemory, TaggedDocuments) {
  // A whole record, and one cut off inside its last field (which stays open).
  static const char* const TEXTS[] = {QA, "<document><question>Why?</question><answer>Because"};
  for (const char* text : TEXTS) {
    tagged_document* d = new_tagged_document();
    parse_tagged_document(d, text);
    sweep("read_tagged_document",
          stream_loader<tagged_document>(form_of(d), read_tagged_document,
                                         [](FILE* f, tagged_document* x) { write_tagged_document(f, x); },
                                         [](tagged_document* x) { free_tagged_document(x); }));
    free_tagged_document(d);
    const bool whole = text == QA;
    sweep("parse_tagged_document",
          {[text, whole]() -> void* {
             const uint64_t failed = failed_allocations_mem();
             tagged_document* x = new_tagged_document();
             if (x && (parse_tagged_document(x, text) != whole || failed_allocations_mem() != failed)) {
               free_tagged_document(x);
               return nullptr;
             }
             return x;
           },
           [](void* p) { return form_of((tagged_document*)p); },
           [](void* p) { free_tagged_document((tagged_document*)p); }});
  }
}

TEST(OutOfMemory, RtfGroupStack) {
  static const std::string rtf = std::string(300, '{') + "\\b deep\\par" + std::string(300, '}');
  sweep("convert_rtf_to_text", {[]() -> void* {
                                  d_string* out = new_d_string(4);
                                  if (out && convert_rtf_to_text(out, rtf.data(), (uint32_t)rtf.size()) == 0) {
                                    free_d_string(out);
                                    return nullptr;
                                  }
                                  return out;
                                },
                                [](void* p) { return std::string(((d_string*)p)->buf); },
                                [](void* p) { free_d_string((d_string*)p); }});
}

TEST(OutOfMemory, TagStripTokenizer) {
  sweep("new_tag_strip_tokenizer_o", {[]() -> void* { return new_tag_strip_tokenizer_o(0); },
                                      [](void* p) {
                                        tokenizer_o* t = (tokenizer_o*)p;
                                        std::string words;
                                        tkzo_state* s = t->new_state(t);
                                        if (!s) return words;
                                        const char* text = "<p>Caf\xE9 au lait</p>";
                                        for (tkzo_state* at = t->first_token(t, s, text); at;
                                             at = t->next_token(t, s, text))
                                          words += std::string(s->text->buf) + "/";
                                        t->free_state(t, s, s->owner);
                                        return words;
                                      },
                                      [](void* p) { free_tokenizer_o((tokenizer_o*)p, 0); }});
}

}  // namespace
