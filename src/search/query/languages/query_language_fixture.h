// A small index for the query languages over an index: terms with ids in the
// order given, text fields and integer fields numbered in order, a word
// tokenizer, and a query execution context whose current index it is.
#pragma once
#include <string>
#include <vector>

#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"
#include "containers/frozen_hash/g_hash.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

struct query_language_index {
  qix* x;
  qix_query_context* c;
  qix_term_filter* filter;
  qix_vocabulary lookup;
  query_language_index(const std::vector<std::string>& terms, const std::vector<std::string>& text_fields,
                       const std::vector<std::string>& int_fields = {}) {
    x = new_qix();
    x->alph = new_qix_alph();
    for (std::string t : terms) lookup_term_qix_alph(x->alph, t.data(), 1, 0, 1, nullptr);
    x->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    x->field_names = new_field_names_qix();
    for (uint32_t i = 0; i < text_fields.size(); i++) set_g_hash_string(x->field_names->text_fields, text_fields[i].c_str(), i);
    for (uint32_t i = 0; i < int_fields.size(); i++) set_g_hash_string(x->field_names->int_fields, int_fields[i].c_str(), i);
    x->field_names->text_count = (uint32_t)text_fields.size();
    x->field_names->int_count = (uint32_t)int_fields.size();
    c = new_query_context_qix();
    c->current = x;
    filter = new_qix_term_filter();
    lookup = {x->alph, x->field_names, x->tokenizer};
  }
  ~query_language_index() {
    free_qix_term_filter(filter);
    free_query_context_qix(c, 0);
    rm_qix(x, 0);
  }
  uint32_t id(std::string term) { return lookup_term_qix_alph(x->alph, term.data(), 0, 0, 0, nullptr); }
};
