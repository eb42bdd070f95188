// Word lists of the automaton tokenizer through its tokenizer record.
#include "tokenizers/aut_tokenizer/word_list_tokenizer.h"

#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// data is untyped, so the kind must match before the cast. A null tokenizer, another kind and an
// empty record all give null, which both callers turn into 0 without a report.
aut_tokenizer* automaton_tokenizer(tokenizer_o* t) {
  return t && t->kind == AUT_TOKENIZER_KIND && t->data ? (aut_tokenizer*)t->data : nullptr;
}

}  // namespace

int32_t set_word_list_tokenizer(tokenizer_o* t, const char* text) {
  aut_tokenizer* a = automaton_tokenizer(t);
  return a && text ? add_known_tokens_aut_tokenizer(a, text) : 0;
}

int32_t load_word_list_tokenizer(tokenizer_o* t, const char* path) {
  aut_tokenizer* a = automaton_tokenizer(t);
  return a && path ? add_known_tokens_file_aut_tokenizer(a, path) : 0;
}
