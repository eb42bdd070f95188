// The tag-stripping tokenizer over any bytes, alone (tags dropped or kept) and
// joined to the letter tokenizer: every token lies inside the text, its text
// is the bytes between its offsets, tokens come in order, and with tags kept
// the tokens cover the text end to end.
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "filters/tagged/tag_strip.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

void check(tokenizer_o* t, const std::string& text, bool covers) {
  tkzo_state* s = t->new_state(t);
  if (!s) return;
  uint32_t len = (uint32_t)strlen(text.c_str());
  uint32_t next = 0;
  for (tkzo_state* at = t->first_token(t, s, text.c_str()); at; at = t->next_token(t, s, text.c_str())) {
    if (s->start < next || s->end < s->start || s->end >= len) abort();
    if (covers && s->start != next) abort();
    if (s->text->len != s->end - s->start + 1 || memcmp(s->text->buf, text.c_str() + s->start, s->text->len) != 0)
      abort();
    next = s->end + 1;
  }
  if (covers && next != len) abort();
  t->free_state(t, s, s->owner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::string text = fuzz::text_of(data, size);
  for (uint32_t keep = 0; keep < 2; keep++) {
    tokenizer_o* alone = wrap_tag_strip_tokenizer_o(new_tag_strip_kind(keep));
    check(alone, text, keep != 0);
    free_tokenizer_o(alone, 0);
    tokenizer_o* words = new_tag_strip_tokenizer_o(keep);
    check(words, text, false);
    free_tokenizer_o(words, 0);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  out.push_back("<p>Caf\xE9 au lait</p>");
  out.push_back("a<b>c<unclosed");
  out.push_back("<<>><a href='x>y'>link</a>");
}
