// Helpers of the byte-text wrapper tests: the tokens a tokenizer_o gives, a
// wrapper over the sample Chinese segmentation dictionary, whole-stream bytes.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <tuple>
#include <vector>

#include "cjk/c_seg_dic/c_seg_dic_kit.h"
#include "cjk/chinese_tokenizer/chinese_tkzo.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "stream_bytes.h"

namespace cjk_wrapper_test {

using token = std::tuple<uint32_t, uint32_t, std::string>;

// Every token of text: start, end (inclusive), bytes.
inline std::vector<token> tokens_of(tokenizer_o* t, const std::string& text) {
  std::vector<token> out;
  tkzo_state* s = t->new_state(t);
  for (tkzo_state* r = t->first_token(t, s, text.c_str()); r && out.size() < 1000;
       r = t->next_token(t, s, text.c_str()))
    out.emplace_back(s->start, s->end, std::string(s->text->buf, s->text->len));
  t->free_state(t, s, 0);
  return out;
}

// The sample Chinese segmentation dictionary as a universal tokenizer (count 0).
inline u_tokenizer_o* c_seg_u_tokenizer(const std::string& dir) {
  return wrap_c_seg_dic_u_tokenizer_o(c_seg_dic_kit::sample(dir));
}

// What the write slot of t writes.
inline std::vector<uint8_t> written(tokenizer_o* t) {
  FILE* f = tmpfile();
  t->write(t, f);
  std::vector<uint8_t> b = stream_contents(f);
  close_file_cookies(f);
  return b;
}

}  // namespace cjk_wrapper_test
