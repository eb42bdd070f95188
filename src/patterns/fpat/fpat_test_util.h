// Pattern dictionaries made by hand for the tests and the fuzz seeds: a goto
// trie of the patterns with its failure links computed breadth first, a trie
// of the reversed patterns, and the conversion of both to the direct-index
// formats. A brute-force scan gives the occurrences every matcher must find.
#pragma once
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/static_tables/static_int_lists.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/loader/tokenizer_o_2.h"

namespace fpat_test {

inline uint32_t step(fsobject* f, uint32_t s, uint32_t c) {
  fso_iter* it = f->getTransX(f);
  fso_iter* x = f->firstTransLetX(f, it, s, c, 0);
  uint32_t t = x ? f->arrStateX(f, x) : QB_ABSENT;
  f->freeTransX(f, it);
  return t;
}

// An at_l13 trie of the words, word k ending in a state of type values[k].
inline fsobject* trie(const std::vector<std::string>& words, const std::vector<uint32_t>& values) {
  alph_o* a = new_alph_o_ascii(0);
  add_ref_alph_o(a);
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  release_alph_o(a, 0);
  f->addState(f);
  for (size_t k = 0; k < words.size(); k++) {
    uint32_t s = 0;
    for (unsigned char c : words[k]) {
      uint32_t t = step(f, s, c);
      if (t == QB_ABSENT) {
        t = f->addState(f) - 1;
        uint32_t label = c;
        f->addTrans(f, s, &label, t);
      }
      s = t;
    }
    f->setStateType(f, s, values[k]);
  }
  return f;
}

// A failure-link dictionary of the words (word k has value k + 1): goto trie,
// failure links breadth first, each state final with the value of its longest
// suffix that is a word, and the trie of the reversed words.
inline fpat* hand_built(const std::vector<std::string>& words) {
  std::vector<uint32_t> values;
  for (size_t k = 0; k < words.size(); k++) values.push_back((uint32_t)k + 1);
  fpat* d = new_fpat();
  d->fso = trie(words, values);
  std::vector<std::string> reversed;
  for (const std::string& w : words) reversed.emplace_back(w.rbegin(), w.rend());
  d->rev_fso = trie(reversed, values);
  fsobject* f = d->fso;
  uint32_t n = f->nb_states;
  d->nb_fail = n;
  d->fail = new_int_array(n);
  std::vector<uint32_t> fail(n, 0), queue{0};
  for (size_t q = 0; q < queue.size(); q++) {
    uint32_t s = queue[q];
    for (uint32_t c = 1; c < 256; c++) {
      uint32_t t = step(f, s, c);
      if (t == QB_ABSENT) continue;
      uint32_t g = 0;
      if (s != 0) {
        uint32_t r = fail[s];
        while (true) {
          uint32_t u = step(f, r, c);
          if (u != QB_ABSENT) {
            g = u;
            break;
          }
          if (r == 0) break;
          r = fail[r];
        }
      }
      fail[t] = g;
      if (f->stateType(f, t) == 0 && f->stateType(f, g) != 0) f->setStateType(f, t, f->stateType(f, g));
      queue.push_back(t);
    }
  }
  for (uint32_t s = 0; s < n; s++) set_int_array(d->fail, s, (int32_t)fail[s]);
  return d;
}

// The forward automaton in at_dir_13 (failure links renumbered to bases) and
// the reverse one in at_dir_13, or in tr_d143 when numbered (values then
// become the rank of the reversed word in byte order).
inline void to_direct(fpat* d, bool numbered_reverse) {
  int_array* bases = new_int_array(d->fso->nb_states);
  at_dir_13* fd = at_l13_to_at_dir_13((at_l13*)d->fso->inner, bases, 0);
  uint32_t n = d->fso->nb_states, top = 0;
  for (uint32_t s = 0; s < n; s++) top = std::max(top, (uint32_t)get_int_array(bases, s) + 1);
  int_array* fail = new_int_array(top);
  for (uint32_t s = 0; s < n; s++)
    set_int_array(fail, (uint32_t)get_int_array(bases, s),
                  get_int_array(bases, (uint32_t)get_int_array(d->fail, s)));
  free_array(d->fail);
  free_array(bases);
  d->fail = fail;
  d->nb_fail = top;
  d->fso->releaseFSO(d->fso, 0);
  d->fso = fso_from_at_dir_13(fd);
  fsobject* r = nullptr;
  if (numbered_reverse)
    r = fso_from_tr_d143(order_fso_tr_d143(d->rev_fso, nullptr, 0));
  else
    r = fso_from_at_dir_13(at_l13_to_at_dir_13((at_l13*)d->rev_fso->inner, nullptr, 0));
  d->rev_fso->releaseFSO(d->rev_fso, 0);
  d->rev_fso = r;
}

// Numbers 10, 20, ... for values 0-4 and the information strings of values 0-3.
inline fpat_values* sample_values(bool compressed) {
  fpat_values* v = new_fpat_values();
  v->nb_numbers = 5;
  v->numbers = (uint32_t*)alloc_mem(5 * 4);
  for (uint32_t i = 0; i < 5; i++) v->numbers[i] = 10 * (i + 1);
  static const char text[] = "info he\0info she\0\0info hers";
  v->compressed = 0;
  v->info_size = sizeof text;
  v->info_text = (char*)alloc_mem(sizeof text);
  memcpy(v->info_text, text, sizeof text);
  v->nb_infos = 4;
  v->info_offsets = (uint32_t*)alloc_mem(4 * 4);
  uint32_t offsets[4] = {0, 8, 17, 18};
  memcpy(v->info_offsets, offsets, sizeof offsets);
  if (compressed) compress_fpat_values(v);
  return v;
}

inline case_semantic* sample_cases() {
  FILE* f = tmpfile();
  fputs("CASE_STANDARD\nAa\n\n", f);
  rewind(f);
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  return cs;
}

// Every optional member set: case semantics, tokenizer, values, lower-casing,
// separators, delimiter and value lists.
inline fpat* full_dictionary(const std::vector<std::string>& words) {
  fpat* d = hand_built(words);
  d->case_semantic = sample_cases();
  d->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  d->values = sample_values(false);
  d->lowercase = 1;
  d->has_separators = 1;
  d->separators = (uint8_t*)alloc_zeroed_mem(256);
  d->separators[(uint8_t)','] = 1;
  d->token_delimiter = '|';
  static_int_lists* lists = new_builder_static_int_lists(2);
  uint32_t a[] = {1, 2, 3}, b[] = {7};
  add_list_static_int_lists(lists, a, 3);
  add_list_static_int_lists(lists, b, 1);
  finish_static_int_lists(lists);
  d->value_lists = lists;
  d->nb_value_lists = 2;
  return d;
}

// A container of the dictionaries, each with one reference held by it.
inline fpat* container_of(std::vector<fpat*> subs) {
  fpat* c = new_fpat();
  c->nb_subdics = (uint32_t)subs.size();
  c->subdics = (fpat**)alloc_zeroed_mem(subs.size() * sizeof(fpat*));
  for (size_t i = 0; i < subs.size(); i++) c->subdics[i] = subs[i];
  return c;
}

using triple = std::tuple<int32_t, int32_t, int32_t>;

// Every (start, end inclusive, word number + 1) of the words in text.
inline std::vector<triple> brute_all(const std::vector<std::string>& words, const std::string& text) {
  std::vector<triple> out;
  for (size_t e = 0; e < text.size(); e++)
    for (size_t s = e + 1; s-- > 0;)
      for (size_t k = 0; k < words.size(); k++)
        if (words[k].size() == e - s + 1 && text.compare(s, words[k].size(), words[k]) == 0)
          out.emplace_back((int32_t)s, (int32_t)e, (int32_t)k + 1);
  return out;
}

// Matches of type 1 (no_overlap false) or 3 (true) by the recording rule, from the all-matches list.
inline std::vector<std::pair<int32_t, int32_t>> brute_longest(const std::vector<std::string>& words,
                                                             const std::string& text, bool no_overlap) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (size_t e = 0; e < text.size(); e++) {
    int32_t best = -1;
    for (size_t s = e + 1; s-- > 0;) {
      bool word = false;
      for (const std::string& w : words)
        if (w.size() == e - s + 1 && text.compare(s, w.size(), w) == 0) word = true;
      if (!word) continue;
      if (no_overlap) {
        bool inside = false;
        for (size_t k = out.size(); k-- > 0;) {
          if (out[k].second < (int32_t)s) break;
          if (out[k].first < (int32_t)s) {
            inside = true;
            break;
          }
        }
        if (inside) continue;
      }
      best = (int32_t)s;
    }
    if (best < 0) continue;
    while (!out.empty() && out.back().first >= best) out.pop_back();
    out.emplace_back(best, (int32_t)e);
  }
  return out;
}

// The (start, end, value) triples a matcher left in the arrays.
inline std::vector<triple> triples(int_array* pos, int_array* val, uint32_t n) {
  std::vector<triple> out;
  for (uint32_t k = 0; k < n; k++)
    out.emplace_back(get_int_array(pos, 2 * k), get_int_array(pos, 2 * k + 1), get_int_array(val, k));
  return out;
}

}  // namespace fpat_test
