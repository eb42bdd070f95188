#include "search/index/skip_marks/skip_marks.h"

#include <string.h>

#include "search/index/core/qix.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"

namespace {

struct marked_match {
  uint32_t first;
  uint32_t last;
  uint32_t index;
  uint32_t label;  // entry in the label list
  uint32_t span;
};

int32_t by_words(const void* a, const void* b) {
  const marked_match* x = (const marked_match*)a;
  const marked_match* y = (const marked_match*)b;
  if (x->first != y->first) return x->first < y->first ? -1 : 1;
  if (x->last != y->last) return x->last < y->last ? -1 : 1;
  return x->index < y->index ? -1 : x->index > y->index ? 1 : 0;
}

tokenizer_o* word_tokenizer(qx_data* data) {
  if (!data) return nullptr;
  if (data->tokenizer) return data->tokenizer;
  if (data->sentence_tokenizer) return data->sentence_tokenizer->word_tokenizer;
  return nullptr;
}

}  // namespace

void write_skip_marked_tokens_qx(d_string* out, const char* text, qx_results* results, void*, qx_data* data) {
  clear_d_string(out);
  tokenizer_o* t = word_tokenizer(data);
  if (!t || !text) return;
  uint32_t n = get_count_qx_results(results);
  marked_match* m = n ? (marked_match*)alloc_mem(sizeof(marked_match) * n) : nullptr;
  d_strings* labels = new_d_strings(n + 1);
  d_string* types = new_d_string(64);
  token_list* tokens = new_token_list();
  if ((n && !m) || !labels || !types || !tokens) goto done;
  for (uint32_t i = 0; i < n; i++) {
    clear_d_string(types);
    get_types_qx_results(types, i, results, data);
    m[i] = {get_word_start_qx_results(i, results), get_word_end_qx_results(i, results), i,
            append_d_strings(labels, types->buf), 0};
  }
  if (n > 1) sort_items_qix(m, n, sizeof(marked_match), by_words);
  {
    // A match on the same words with the same label as the one before it
    // writes no marker of its own, so it takes no room in any span.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i++) {
      if (kept && m[kept - 1].first == m[i].first && m[kept - 1].last == m[i].last &&
          strcmp(get_d_strings(nullptr, labels, m[kept - 1].label), get_d_strings(nullptr, labels, m[i].label)) == 0)
        continue;
      m[kept++] = m[i];
    }
    n = kept;
  }
  for (uint32_t i = 0; i < n; i++) {
    uint32_t span = m[i].last >= m[i].first ? m[i].last - m[i].first + 1 : 1;
    for (uint32_t j = i + 1; j < n && m[j].first <= m[i].last; j++) span += 2;
    m[i].span = span;
  }
  {
    uint32_t count = fill_token_list(tokens, text, t);
    uint32_t k = 0;
    for (uint32_t tok = 0; tok < count; tok++) {
      if (tok) append_char_d_string(out, '/');
      while (k < n && m[k].first < tok) k++;
      const marked_match* previous = nullptr;
      for (; k < n && m[k].first == tok; k++) {
        const char* label = get_d_strings(nullptr, labels, m[k].label);
        if (previous && previous->span == m[k].span &&
            strcmp(get_d_strings(nullptr, labels, previous->label), label) == 0)
          continue;
        append_printf_d_string(out, "SKIP%u/%s_/", m[k].span, label);
        previous = &m[k];
      }
      const char* word = get_text_token_list(tokens, tok);
      if (word) append_d_string(out, word);
    }
  }
done:
  free_mem(m);
  free_d_strings(labels, 0);
  free_d_string(types);
  free_token_list(tokens, t, 0);
}
