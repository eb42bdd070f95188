// Allocation failures while an automaton tokenizer is rebuilt over a mapping it
// did not write (the checked rebuild): no tokenizer and nothing left, or the
// whole one, which writes the same stored form as the tokenizer imaged.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "oom_sweep.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Letters run together (type 2), blanks (1), a known-token map with tags.
aut_tokenizer* tokenizer_with_known_tokens() {
  at_l13* a = init_at_l13(3);
  for (int i = 0; i < 3; i++) add_state_atl13(a);
  for (int c = 'a'; c <= 'z'; c++) {
    add_trans_at_l13(a, 0, (uint32_t)c, 1);
    add_trans_at_l13(a, 1, (uint32_t)c, 1);
    add_trans_at_l13(a, 0, (uint32_t)(c - 32), 1);
    add_trans_at_l13(a, 1, (uint32_t)(c - 32), 1);
  }
  add_trans_at_l13(a, 0, ' ', 2);
  a->states[1].value = 2;
  a->states[2].value = 1;
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  free_at_l13(a);
  aut_tokenizer* t = new_aut_tokenizer();
  t->token_fso = fso_from_at_dir_13(d);
  t->token_fso->refcount = 1;
  EXPECT_EQ(add_known_tokens_aut_tokenizer(t, "New York:4:PLACE\nBig Apple:7:X\nBig Apple:7:Y\n"), 1);
  return t;
}

TEST(OutOfMemory, AutomatonTokenizerCheckedImageRebuild) {
  tokenizer_o* t = new_aut_tokenizer_o(tokenizer_with_known_tokens());
  uint64_t size = t->image_size(t);
  ASSERT_GT(size, 0u);
  std::vector<uint64_t> image(size / 8 + 1);
  ASSERT_EQ(t->write_image(t, image.data()), size);
  t->free(t, 0);
  const uint64_t* base = image.data();
  image_range range{base, (const char*)base + size};
  uint64_t points = oom::sweep(
      "offset_pointers_in_range_aut_tokenizer_o",
      {[base, range]() -> void* {
         return offset_pointers_in_range_tokenizer_o((const tokenizer_o*)base, image_move{0, 1}, nullptr, range);
       },
       [](void* p) {
         return oom::written_text([p](FILE* f) {
           write_aut_tokenizer(f, (aut_tokenizer*)((tokenizer_o*)p)->data);
           release_file_cookies(f);
         });
       },
       [](void* p) { ((tokenizer_o*)p)->free((tokenizer_o*)p, (uint32_t)-1); }});
  EXPECT_GT(points, 3u);
}

}  // namespace
