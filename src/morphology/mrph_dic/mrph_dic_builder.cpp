// mrph_dic_builder: creation sizes, reset and release of the analysis table.
#include "morphology/mrph_dic/mrph_dic_builder.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Builds the table with all its containers allocated up front, empties part of it between texts
// and frees everything together at the end. A failed creation and the last release both go through
// free_members, which tests each pointer and so also accepts a table with some containers missing.
// A reset keeps the buffers for reuse and needs a complete table, because it follows the members
// without testing them.
void free_members(mrph_dic_builder* b) {
  if (b->word_flags) free_d_string(b->word_flags);
  if (b->user_values) free_d_strings(b->user_values, 0);
  if (b->text) free_d_string(b->text);
  if (b->word_marks) free_array(b->word_marks);
  if (b->word_values) free_array(b->word_values);
  if (b->further_values) free_array(b->further_values);
  if (b->tag_offsets) free_array(b->tag_offsets);
  if (b->tag_text) free_d_string(b->tag_text);
  if (b->lemma_offsets) free_array(b->lemma_offsets);
  if (b->lemma_text) free_d_string(b->lemma_text);
  free_mem(b);
}

}  // namespace

mrph_dic_builder* new_mrph_dic_builder(void) {
  // Zeroed memory already gives owner 0, no attached object and a clear filled flag, so only
  // non-zero members are set below.
  mrph_dic_builder* b = (mrph_dic_builder*)alloc_zeroed_mem(sizeof(mrph_dic_builder));
  if (!b) return nullptr;
  b->refcount = 1;
  b->word_flags = new_d_string(100);
  b->user_values = new_d_strings(100);
  b->text = new_d_string(1000);
  b->word_marks = new_int_array(100);
  b->next_position = 1;
  b->word_values = new_int_array(100);
  b->further_values = new_int_array(200);
  b->tag_offsets = new_int_array(200);
  b->tag_text = new_d_string(1000);
  b->lemma_offsets = new_int_array(200);
  b->lemma_text = new_d_string(1000);
  if (!b->word_flags || !b->user_values || !b->text || !b->word_marks || !b->word_values || !b->further_values ||
      !b->tag_offsets || !b->tag_text || !b->lemma_offsets || !b->lemma_text) {
    free_members(b);
    return nullptr;
  }
  return b;
}

void reset_mrph_dic_builder(mrph_dic_builder* b) {
  if (!b) return;
  // Taken before word_count is cleared, and capped at the array's size: with 150 words and 100
  // items, only 100 are zeroed.
  uint32_t n = b->word_count < b->word_values->size ? b->word_count : b->word_values->size;
  if (n) memset(b->word_values->items, 0, (size_t)n * sizeof(int32_t));
  if (b->word_flags->buf && b->word_flags->capacity) memset(b->word_flags->buf, 0, b->word_flags->capacity);
  b->word_count = 0;
  b->next_position = 1;
  clear_d_strings(b->user_values);
}

void free_mrph_dic_builder(mrph_dic_builder* b, int32_t owner) {
  if (!b || b->owner != owner) return;
  if (b->refcount > 1) {
    b->refcount--;
    return;
  }
  // Runs before the members go, and only when both the object and its function are set.
  if (b->attached && b->release) b->release(b->attached, owner);
  free_members(b);
}
