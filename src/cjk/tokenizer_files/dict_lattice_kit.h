// Dictionary-lattice tokenizers made in code, for the tests, the fuzz target
// and the benchmark: entries (word -> entry string) and a tag table.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "at_l13_words.h"
#include "cjk/tokenizer_files/dict_lattice.h"
#include "containers/hash/hash_string.h"
#include "automata/at_l13/at_l13.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "stream_bytes.h"

namespace dict_lattice_kit {

// The data: entry k of the list is the k-th word's string, the word's value k + 1.
inline dict_lattice_data* data(const std::vector<std::pair<std::string, std::string>>& words,
                               const std::map<std::string, uint32_t>& tags = {}) {
  dict_lattice_data* d = (dict_lattice_data*)alloc_zeroed_mem(sizeof(dict_lattice_data));
  d->ref_count = 1;
  d->stored_word = 7;
  d->entries = new_d_strings(4);
  at_l13* a = init_at_l13(16);
  add_state_atl13(a);
  uint32_t k = 0;
  for (const auto& [w, e] : words) {
    append_d_strings(d->entries, e.c_str());
    add_word_at_l13(a, w, ++k);
  }
  d->words = fso_from_at_l13(a);
  d->words->refcount++;
  d->tags = new_hash_string(11, 0);
  for (const auto& [t, v] : tags) set_hash_string(d->tags, t.c_str(), v);
  return d;
}

inline tokenizer_o* tokenizer(const std::vector<std::pair<std::string, std::string>>& words,
                              const std::map<std::string, uint32_t>& tags = {}) {
  tokenizer_o* t = new_dictionary_lattice_tokenizer_o();
  t->data = data(words, tags);
  return t;
}

// The universal wrapper over a new tokenizer of these words.
inline u_tokenizer_o* wrapper(const std::vector<std::pair<std::string, std::string>>& words,
                              const std::map<std::string, uint32_t>& tags = {}) {
  u_tokenizer_o* u = new_dictionary_lattice_u_tokenizer_o();
  u->data = tokenizer(words, tags);
  return u;
}

struct token {
  uint32_t start, end, type;
  bool operator==(const token& o) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const token& t) {
  return os << "{" << t.start << "," << t.end << "," << t.type << "}";
}

// Every token of text.
inline std::vector<token> tokens(tokenizer_o* t, const std::string& text) {
  std::vector<token> out;
  tkzo_state* s = t->new_state(t);
  for (tkzo_state* x = t->first_token(t, s, text.c_str()); x && out.size() < 10000;
       x = t->next_token(t, s, text.c_str()))
    out.push_back({x->start, x->end, x->token_type});
  t->free_state(t, s, 0);
  return out;
}

// The write slot's bytes (kind word and body).
inline std::string body(tokenizer_o* t) {
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { t->write(t, f); });
  return std::string(b.begin(), b.end());
}

}  // namespace dict_lattice_kit
