// Test kit of the thesaurus: stored forms made the way the engine's own
// writers make them (Huffman-coded texts, word-numbering automata, indexes,
// plain thesaurus files), since no compiler of them is part of the engine.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/tr_l143/tr_l143.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "bitcodes/huffman_text/hf_text.h"
#include "base/stream/stream.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"
#include "stream_bytes.h"

namespace thesaurus_kit {

typedef std::vector<uint8_t> bytes;

inline void add(bytes& out, const bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void add_words(bytes& out, std::initializer_list<uint32_t> words) { append_le_words(out, words); }
inline void add_table(bytes& out, const std::vector<uint32_t>& items) {
  append_le_words(out, {(uint32_t)items.size()});
  add(out, le_words(items));
}

// The FSO stream of a two-band automaton that reads each word on band 0 and
// sums band-1 labels to its number. Words are threaded through a trie in
// sorted order, a new transition taking what its word still lacks.
inline bytes numbering_fso(const std::map<std::string, uint32_t>& words) {
  // An editable transducer whose band 1 holds integers.
  tr_l143* fso = init_tr_l143(16);
  fso->output_type = TR_L143_OUT_INTEGERS;
  add_state_tr_l143(fso);
  std::map<std::pair<uint32_t, uint8_t>, std::pair<uint32_t, uint32_t>> next;  // (state, byte) -> (state, label)
  for (const auto& [word, number] : words) {
    uint32_t state = 0, sum = 0;
    for (unsigned char c : word) {
      auto it = next.find({state, c});
      if (it == next.end()) {
        uint32_t to = add_state_tr_l143(fso) - 1;
        add_trans_tr_l143(fso, state, c, number - sum, to);
        it = next.emplace(std::make_pair(state, c), std::make_pair(to, number - sum)).first;
      }
      sum += it->second.second;
      state = it->second.first;
    }
    EXPECT_EQ(sum, number) << word << ": a word that is the prefix of a later one keeps its own sum";
    fso->states[state]->value = 1;
  }
  bytes out = le_words({154});
  add(out, bytes_written([&](FILE* f) { write_tr_l143(f, fso); }));
  release_tr_l143(fso, 0);
  return out;
}

// The text_o stream (kind and hf_text) of text; at gets the bit position of each byte.
inline bytes coded_text(const std::string& text, std::vector<uint32_t>* at) {
  int32_t freq[256] = {};
  for (unsigned char c : text) freq[c]++;
  freq[0] += 1;  // at least two symbols
  freq[1] += 1;
  hf_text* t = (hf_text*)alloc_zeroed_mem(sizeof(hf_text));
  t->code = build_hf_ascii(freq);
  t->bits = new_bit_vector(0);
  uint32_t pos = 0;
  for (unsigned char c : text) {
    if (at) at->push_back(pos);
    pos += encode_bv_hf_ascii(t->bits, pos, c, t->code);
  }
  if (at) at->push_back(pos);
  bytes out;
  add_words(out, {30293});
  add(out, bytes_written([&](FILE* f) { write_hf_text(f, t); }));
  release_hf_text(t);
  return out;
}

// An index_o stream.
struct index_form {
  uint32_t kind = 2;
  std::map<std::string, uint32_t> words;
  std::vector<uint32_t> bases;
  std::map<std::string, uint32_t> multi;  // empty: none
  std::vector<uint32_t> starts, deltas;
  bytes stream() const {
    bytes out;
    add_words(out, {4393425, 1, kind, (uint32_t)words.size()});
    add(out, numbering_fso(words));
    add_table(out, bases);
    if (kind == 2) {
      if (multi.empty()) {
        add_words(out, {100000000});
      } else {
        add_words(out, {543});
        add(out, numbering_fso(multi));
      }
      add_table(out, starts);
      add_table(out, deltas);
    }
    return out;
  }
};

// A plain thesaurus: entries "head<start>list<end>" one after another in one
// coded text, each head numbered and indexed at its entry's first bit.
struct plain_form {
  std::vector<std::pair<std::string, std::string>> entries;  // word, entry text
  uint32_t window = 64;
  char start = '|', end = ';';
  uint32_t version = 1;
  bytes case_semantics;  // version 2: a case_semantic stream, or empty for none
  bytes object() const {
    std::string text;
    std::vector<uint32_t> starts_at;
    for (const auto& e : entries) {
      starts_at.push_back((uint32_t)text.size());
      text += e.second;
    }
    std::vector<uint32_t> at;
    bytes coded = coded_text(text, &at);
    index_form x;
    x.kind = 1;
    for (size_t i = 0; i < entries.size(); i++) {
      x.words[entries[i].first] = (uint32_t)i;
      x.bases.push_back(at[starts_at[i]]);
    }
    bytes out;
    add_words(out, {30987, version, 88347428, 88347428, 1});
    add(out, coded);
    add(out, x.stream());
    add_words(out, {'#', (uint8_t)start, '%', (uint8_t)end, window});
    if (version == 2) {
      if (case_semantics.empty()) {
        add_words(out, {0});
      } else {
        add_words(out, {230983});
        add(out, case_semantics);
      }
    }
    return out;
  }
  bytes file() const {
    bytes out;
    add_words(out, {1, 30987});
    add(out, object());
    return out;
  }
};

}  // namespace thesaurus_kit
