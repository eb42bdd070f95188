// A small rule set for the text-item tests: an alphabet of concept names, a
// main classifier with a letter tokenizer, a "." sentence tokenizer, a blank
// line paragraph tokenizer and case-insensitive concepts with suffix "_I".
#pragma once
#include <initializer_list>
#include <string>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace ti_test {

inline li* rules_with(std::initializer_list<const char*> concepts, const char* charset = "[a-zA-Z]") {
  li* r = new_li();
  hash_string* names = new_hash_string(16, 0);
  enable_ids_hash_string(names);
  r->alphabet = new_alph_o_hash_string(names);
  add_ref_alph_o(r->alphabet);  // the rule set's reference, as a loaded rule set holds it
  for (const char* n : concepts) add_alph_o(r->alphabet, n);
  li_classifier* c = new_li_classifier();
  c->tokenizer = new_charset_from_str_tokenizer_o(charset);
  c->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
  c->paragraph_tokenizer = build_from_config_str_sentence_tkzo("\n\n", nullptr);
  c->folded_concepts = new_hash_long(11);
  set_hash_long(c->folded_concepts, 0, 1);
  c->folded_concept_count = 1;
  c->folded_suffix = new_copy_d_string("_I");
  r->main_classifier = c;
  return r;
}

// Token type type becomes an item of concept label.
inline void export_type(li* r, uint32_t type, uint32_t label) {
  if (!r->export_types) {
    r->export_types = new_int_array(4);
    r->export_concepts = new_int_array(4);
  }
  set_int_array(r->export_types, r->nb_exports, (int32_t)type);
  set_int_array(r->export_concepts, r->nb_exports, (int32_t)label);
  r->nb_exports++;
}

inline std::string word(ti* t, uint32_t k) { return get_d_strings(nullptr, t->words, k); }

inline std::string label_name(ti* t, uint32_t label) {
  d_string* s = new_d_string(32);
  str_alph_o(t->alphabet, s, label);
  std::string out(s->buf, s->len);
  free_d_string(s);
  return out;
}

}  // namespace ti_test
