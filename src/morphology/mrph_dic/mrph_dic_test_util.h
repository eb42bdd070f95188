// A small paradigm dictionary laid out in the stored form of any version, and
// helpers that list the paths of built automata, for the tests, the fuzz
// corpus and the benchmark.
#pragma once
#include <stdint.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_lt44/at_lt44.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "bitcodes/bit_vector/bit_vector.h"
// The image layout the tests and the tagger tests write.
#include "morphology/wdic/wdic_image_test_util.h"

namespace mrph_test {

// One transition of a template: its label, target and weight (0: not weighted).
struct pair_spec {
  std::string label;
  uint32_t target;
  uint32_t weight = 0;
};
// A cell named by (state, transition index within the state).
struct cell_ref {
  uint32_t state, k;
};
struct code_spec {
  std::string text;
  std::vector<cell_ref> cells;
};
struct paradigm_spec {
  std::vector<std::vector<pair_spec>> states;
  std::vector<code_spec> codes;
  std::vector<cell_ref> lemma;
};

// Placeholder label of form cells before the builders fill them.
constexpr const char* FORM = "?";

// The test paradigms: 0 noun (lemma sg, "0s" pl), 1 verb (lemma pres, "ed"
// past, "0zz" with no cells), 2 strong verb ("2an" past, lemma nowhere),
// 3 a code removing more than any lemma ("9x"), 4 proper noun.
inline std::vector<paradigm_spec> paradigms() {
  return {
      {{{{"N", 1, 5}}, {{"sg", 2}, {"pl", 3, 2}}, {{FORM, 4}}, {{FORM, 4}}, {}},
       {{"0s", {{3, 0}}}},
       {{2, 0}}},
      {{{{"V", 1, 3}}, {{"pres", 2}, {"past", 3}}, {{FORM, 4}}, {{FORM, 4}}, {}},
       {{"ed", {{3, 0}}}, {"0zz", {}}},
       {{2, 0}}},
      {{{{"V", 1}}, {{"past", 2}}, {{FORM, 3}}, {}}, {{"2an", {{2, 0}}}}, {}},
      {{{{"V", 1}}, {{FORM, 2}}, {}}, {{"9x", {{1, 0}}}}, {}},
      {{{{"PN", 1, 1}}, {{FORM, 2}}, {}}, {}, {{1, 0}}},
  };
}

constexpr uint32_t NOUN = 0, VERB = 1, STRONG = 2, TOO_LONG = 3, PROPER = 4;

// The flat tables of the stored form.
struct tables {
  alph_o* alph = nullptr;
  uint32_t boundary = 0;
  std::vector<uint32_t> state_counts, cells, trans_start, values, extra{7, 8}, code_start, code_offsets,
      cell_list_start, cell_list_offsets, cell_lists, lemma_start, lemma_lists, weight_start, weights;
  std::vector<uint8_t> code_counts;
  std::string code_text;
  std::vector<uint32_t> weighted;  // cell indexes
};

// The tables of ps over a new dictionary alphabet (the caller releases it).
inline tables lay_out(const std::vector<paradigm_spec>& ps) {
  tables t;
  t.alph = init_alph_o_from_type(ALPH_DICTIONARY);
  t.boundary = t.alph->add(t.alph, "<b>");
  for (const paradigm_spec& p : ps) {
    uint32_t first = (uint32_t)t.cells.size();
    t.trans_start.push_back(first);
    t.state_counts.push_back((uint32_t)p.states.size());
    t.values.push_back((uint32_t)t.values.size() + 100);
    t.weight_start.push_back((uint32_t)t.weights.size());
    std::vector<uint32_t> state_first;
    for (const auto& st : p.states) {
      state_first.push_back((uint32_t)t.cells.size());
      for (const pair_spec& x : st) {
        if (x.weight) {
          t.weighted.push_back((uint32_t)t.cells.size());
          t.weights.push_back(x.weight);
        }
        t.cells.push_back(t.alph->add(t.alph, x.label.c_str()));
        t.cells.push_back(x.target);
      }
      t.cells.push_back(QB_LIST_END);
    }
    auto cell = [&](cell_ref r) { return state_first[r.state] + 2 * r.k; };
    t.code_counts.push_back((uint8_t)p.codes.size());
    t.code_start.push_back((uint32_t)t.code_offsets.size());
    t.cell_list_start.push_back((uint32_t)t.cell_list_offsets.size());
    for (const code_spec& c : p.codes) {
      t.code_offsets.push_back((uint32_t)t.code_text.size());
      t.code_text += c.text;
      t.code_text.push_back('\0');
      t.cell_list_offsets.push_back((uint32_t)t.cell_lists.size());
      for (cell_ref r : c.cells) t.cell_lists.push_back(cell(r));
      t.cell_lists.push_back(QB_LIST_END);
    }
    t.lemma_start.push_back((uint32_t)t.lemma_lists.size());
    for (cell_ref r : p.lemma) t.lemma_lists.push_back(cell(r));
    t.lemma_lists.push_back(QB_LIST_END);
  }
  return t;
}

inline void put(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(w >> (8 * i)));
}
inline void put(std::vector<uint8_t>& out, const std::vector<uint32_t>& ws) {
  for (uint32_t w : ws) put(out, w);
}

// The stored form of version (1, 2, 3 or 103) of the paradigms (the test
// paradigms by default); default paradigm 0, proper-noun paradigm proper
// where the version has one.
inline std::vector<uint8_t> stored_form(uint32_t version, bool weights = true,
                                        const std::vector<paradigm_spec>& ps = paradigms(), uint32_t proper = PROPER) {
  tables t = lay_out(ps);
  std::vector<uint8_t> out;
  put(out, version);
  put(out, MRPH_DIC_TYPE);
  put(out, ALPH_REFERENCE_TAG);
  FILE* f = tmpfile();
  write_alph_o(f, t.alph);
  fflush(f);
  long n = ftell(f);
  rewind(f);
  std::vector<uint8_t> alph_bytes((size_t)n);
  if (n && fread(alph_bytes.data(), 1, (size_t)n, f) != (size_t)n) alph_bytes.clear();
  close_file_cookies(f);
  out.insert(out.end(), alph_bytes.begin(), alph_bytes.end());
  release_alph_o(t.alph, 0);
  uint32_t P = (uint32_t)t.state_counts.size(), N = (uint32_t)t.cells.size();
  put(out, P);
  put(out, (uint32_t)t.extra.size());
  put(out, N);
  put(out, NOUN);
  if (version == 2 || version == 3) put(out, proper);
  put(out, t.boundary);
  put(out, t.state_counts);
  put(out, t.cells);
  put(out, t.values);
  put(out, t.extra);
  out.insert(out.end(), t.code_counts.begin(), t.code_counts.end());
  put(out, t.trans_start);
  put(out, t.code_start);
  put(out, (uint32_t)t.code_offsets.size());
  put(out, t.code_offsets);
  put(out, (uint32_t)t.code_text.size());
  out.insert(out.end(), t.code_text.begin(), t.code_text.end());
  put(out, t.cell_list_start);
  put(out, t.cell_list_offsets);
  put(out, (uint32_t)t.cell_lists.size());
  put(out, t.cell_lists);
  put(out, t.lemma_start);
  put(out, (uint32_t)t.lemma_lists.size());
  put(out, t.lemma_lists);
  if (version == 103) return out;
  put(out, weights ? 1 : 0);
  if (!weights) return out;
  std::vector<uint32_t> starts = t.weight_start;
  if (version != 3) starts.resize(N, 0);
  put(out, starts);
  bit_vector* v = new_bit_vector(N);
  for (uint32_t c : t.weighted) set_bit_vector(v, c, 1);
  put(out, v->bits_used);
  put(out, v->byte_size);
  out.insert(out.end(), v->data, v->data + v->byte_size);
  free_array(v);
  put(out, (uint32_t)t.weights.size());
  put(out, t.weights);
  return out;
}

// Reads bytes as a paradigm dictionary (the stream's cookies closed after).
inline mrph_dic* read_bytes(const std::vector<uint8_t>& bytes) {
  FILE* f = tmpfile();
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  mrph_dic* d = read_mrph_dic(f);
  close_file_cookies(f);
  return d;
}

inline std::string symbol(alph_o* a, uint32_t id) {
  d_string* s = new_d_string(16);
  std::string out = a->str(a, s, id) == QB_ABSENT ? "#" + std::to_string(id) : std::string(s->buf, s->len);
  free_d_string(s);
  return out;
}

// Every path of a from state 0 to a state with a nonzero value, as its labels
// joined by spaces; with weights (one per transition in list order) followed by
// "/" and the path's total. Sorted.
inline std::vector<std::string> paths(at_lt44* a, const int_array* weights = nullptr) {
  std::vector<std::string> out;
  if (!a || a->nb_states == 0) return out;
  struct frame {
    uint32_t state;
    std::string text;
    int64_t weight;
    uint32_t depth;
  };
  std::vector<frame> stack{{0, "", 0, 0}};
  while (!stack.empty() && out.size() < 10000) {
    frame f = stack.back();
    stack.pop_back();
    if (a->values[f.state]) out.push_back(weights ? f.text + "/" + std::to_string(f.weight) : f.text);
    if (f.depth > 64) continue;
    for (uint32_t i = a->starts[f.state]; a->words[i] != QB_LIST_END; i += 2) {
      std::string t = f.text.empty() ? symbol(a->alph, a->words[i]) : f.text + " " + symbol(a->alph, a->words[i]);
      int64_t w = f.weight;
      if (weights) {
        // Transition index in list order: pairs before i, minus the closing words.
        uint32_t k = 0;
        for (uint32_t s = 0; s < a->nb_states; s++)
          for (uint32_t j = a->starts[s]; a->words[j] != QB_LIST_END; j += 2)
            if (j < i) k++;
        w += k < weights->size ? weights->items[k] : 0;
      }
      stack.push_back({a->words[i + 1], t, w, f.depth + 1});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace mrph_test
