// Helpers of the CRF training tests: seeded synthetic chain data, trainers
// filled from plain C++ values, a reader of the trainer file and image, and
// brute-force references of the objective.
#pragma once
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_lattice.h"
#include "crf/crf/crf_test_util.h"
#include "crf/crf/crf_trainer.h"
#include "base/array/ptr_array.h"

namespace crf_train_test {

using crf_test::ABSENT;

// One token: its columns, the last being the label ("" for none).
using token = std::vector<std::string>;
using sequence = std::vector<token>;

// Sequences whose labels follow a Markov chain over four labels (mostly the
// next label, sometimes the same, rarely any), with a word drawn from the
// label's own vocabulary (a shared noise vocabulary one time in ten), a shape
// that tells the label four times in five, and the word's last two letters.
inline std::vector<sequence> chain_data(uint32_t seed, uint32_t count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto pick = [&](uint32_t n) { return (uint32_t)(u(rng) * n) % n; };
  const char* shapes[4] = {"Xx", "x", "X", "d"};
  std::vector<sequence> out;
  for (uint32_t n = 0; n < count; n++) {
    uint32_t length = 6 + pick(8);
    uint32_t label = pick(4);
    sequence s;
    for (uint32_t t = 0; t < length; t++) {
      if (t > 0) {
        double r = u(rng);
        label = r < 0.7 ? (label + 1) % 4 : r < 0.9 ? label : pick(4);
      }
      std::string word = u(rng) < 0.1 ? "noise" + std::to_string(pick(20)) + "zz"
                                       : "w" + std::to_string(label) + "k" + std::to_string(pick(15)) + "a" +
                                             std::to_string(label);
      std::string shape = u(rng) < 0.8 ? shapes[label] : shapes[pick(4)];
      s.push_back({word, shape, word.substr(word.size() - 2), "L" + std::to_string(label)});
    }
    out.push_back(s);
  }
  return out;
}

// Five templates over the word, shape and suffix columns.
inline const char* chain_templates() {
  return "# word, previous word, shape, suffix, next word\nU00=[0,0]\nU01=[-1,0]\n\nU02=[0,1]\nU03=[0,2]\nU04=[1,0]\n";
}

// The template records of chain_templates().
inline std::vector<std::vector<std::pair<int32_t, uint32_t>>> chain_template_parts() {
  return {{{0, 0}}, {{-1, 0}}, {{0, 1}}, {{0, 2}}, {{1, 0}}};
}

// The data file text of the sequences: a token per line, an empty line after each.
inline std::string data_text(const std::vector<sequence>& sequences) {
  std::string out;
  for (const sequence& s : sequences) {
    for (const token& tok : s) {
      for (size_t c = 0; c < tok.size(); c++) out += (c ? " " : "") + tok[c];
      out += "\n";
    }
    out += "\n";
  }
  return out;
}

// A list of token tables, one per sequence.
inline crf_list* table_list(const std::vector<sequence>& sequences) {
  crf_list* l = new_crf_list();
  for (const sequence& s : sequences) push_crf_list(l, crf_test::make_table(s));
  return l;
}

// A trainer filled from the sequences and template records (training
// extractor with the minimum frequency; in the classification mode with
// label priors when asked), indexed, with everything an evaluation needs.
inline crf_trainer* make_trainer(const std::vector<sequence>& sequences,
                                 const std::vector<std::vector<std::pair<int32_t, uint32_t>>>& templates,
                                 uint32_t min_frequency = 0, bool classification = false) {
  crf_trainer* t = new_crf_trainer();
  t->classification = t->label_prior = classification;
  crf_feature_extractor* x = new_crf_feature_extractor(CRF_TRAINING);
  x->min_frequency = min_frequency;
  crf_list* tables = table_list(sequences);
  crf_list* records = crf_test::make_templates(templates);
  fill_crf_trainer(x, tables, records, t);
  index_crf_trainer(t);
  alloc_objective_crf_trainer(t);
  alloc_potentials_crf_trainer(t);
  free_crf_token_table_list(tables);
  free_crf_template_list(records);
  free_crf_feature_extractor(x);
  return t;
}

// A feature as (kind, source, destination, frequency).
struct feature {
  uint32_t kind, source, destination;
  double frequency;
  bool operator==(const feature& o) const {
    return kind == o.kind && source == o.source && destination == o.destination && frequency == o.frequency;
  }
};

inline std::vector<feature> features_of(const crf_trainer* t) {
  std::vector<feature> out;
  for (uint32_t f = 0; f < t->feature_count; f++)
    out.push_back({t->kinds[f], t->sources[f], t->destinations[f], t->frequencies[f]});
  return out;
}

// Share of the tokens of data the model labels right, its templates given as records.
inline double accuracy(const crf_model* m, const std::vector<sequence>& data,
                       const std::vector<std::vector<std::pair<int32_t, uint32_t>>>& templates) {
  crf_workspace* ws = new_crf_workspace(m);
  crf_list* records = crf_test::make_templates(templates);
  set_templates_crf_model((crf_model*)m, ws, records);
  free_crf_template_list(records);
  crf_tag_result* r = new_crf_tag_result(16);
  size_t right = 0, all = 0;
  for (const sequence& s : data) {
    std::vector<std::vector<std::string>> rows;
    for (const token& tok : s) rows.push_back(std::vector<std::string>(tok.begin(), tok.end() - 1));
    crf_token_table* table = crf_test::make_table(rows);
    tag_crf(m, ws, table, nullptr, r);
    for (uint32_t i = 0; i < r->count; i++) right += get_label_crf_model(m, r->labels[i]) == s[i].back();
    all += s.size();
    free_crf_token_table(table);
  }
  free_array(r);
  free_crf_workspace(ws);
  return (double)right / all;
}

// ---- the trainer file and image, read back

struct byte_reader {
  const std::string& bytes;
  size_t at = 0;
  bool ok = true;
  uint32_t u32() {
    if (at + 4 > bytes.size()) {
      ok = false;
      return 0;
    }
    uint32_t v;
    memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  }
  double f64() {
    if (at + 8 > bytes.size()) {
      ok = false;
      return 0;
    }
    double v;
    memcpy(&v, bytes.data() + at, 8);
    at += 8;
    return v;
  }
};

struct trainer_image {
  uint32_t tag = 0, L = 0, A = 0, longest = 0, N = 0;
  std::vector<std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>>> sequences;
  std::vector<std::vector<uint32_t>> state_lists, outgoing, incoming;
  std::vector<uint32_t> start, end;
  std::vector<std::vector<uint32_t>> features;  // kind, source, destination, frequency
  std::vector<double> weights;
  size_t length = 0;  // bytes read
  bool ok = false;
};

// Reads the parts the trainer file and the image share.
inline trainer_image read_trainer_image(const std::string& bytes) {
  trainer_image m;
  byte_reader r{bytes};
  m.tag = r.u32();
  m.L = r.u32();
  m.A = r.u32();
  m.longest = r.u32();
  m.N = r.u32();
  for (uint32_t n = 0; r.ok && n < m.N; n++) {
    uint32_t items = r.u32();
    m.sequences.emplace_back();
    for (uint32_t i = 0; r.ok && i < items; i++) {
      uint32_t count = r.u32(), label = r.u32();
      std::vector<std::pair<uint32_t, uint32_t>> attributes;
      for (uint32_t k = 0; r.ok && k < count; k++) {
        uint32_t id = r.u32();
        attributes.push_back({id, r.u32()});
      }
      m.sequences.back().push_back({label, attributes});
    }
  }
  auto list = [&r]() {
    std::vector<uint32_t> ids(r.u32());
    for (uint32_t& id : ids) id = r.u32();
    return ids;
  };
  for (uint32_t a = 0; r.ok && a < m.A; a++) m.state_lists.push_back(list());
  for (uint32_t l = 0; r.ok && l < m.L; l++) m.outgoing.push_back(list());
  for (uint32_t l = 0; r.ok && l < m.L; l++) m.incoming.push_back(list());
  m.start = list();
  m.end = list();
  uint32_t F = r.u32();
  for (uint32_t f = 0; r.ok && f < F; f++) {
    uint32_t kind = r.u32(), source = r.u32(), destination = r.u32();
    m.features.push_back({kind, source, destination, r.u32()});
  }
  for (uint32_t f = 0; r.ok && f < F; f++) m.weights.push_back(r.f64());
  m.length = r.at;
  m.ok = r.ok;
  return m;
}

// ---- brute-force references

// log Z, the expected count of every feature and the path score of the
// reference labels of sequence s at weights w, by enumerating all L^T label
// sequences.
struct brute_result {
  double log_z = 0.0, reference = 0.0;
  std::vector<double> expected;
};

inline brute_result brute_force(const crf_trainer* t, const crf_sequence* s, const std::vector<double>& w) {
  const uint32_t L = t->label_count, T = s->item_count, F = t->feature_count;
  brute_result out;
  out.expected.assign(F, 0.0);
  // The features a labelling fires, with their counts.
  auto fired = [&](const std::vector<uint32_t>& y, std::vector<std::pair<uint32_t, double>>& list) {
    list.clear();
    for (uint32_t f = 0; f < F; f++) {
      const uint32_t k = t->kinds[f], src = t->sources[f], dst = t->destinations[f];
      if (k == CRF_START && dst == y[0]) list.push_back({f, 1.0});
      if (k == CRF_END && src == y[T - 1]) list.push_back({f, 1.0});
      for (uint32_t p = 0; p < T; p++) {
        if (k == CRF_TRANSITION && p + 1 < T && src == y[p] && dst == y[p + 1]) list.push_back({f, 1.0});
        if (k == CRF_STATE && dst == y[p])
          for (uint32_t a = 0; a < s->items[p].attribute_count; a++)
            if (s->items[p].attributes[a].id == src) list.push_back({f, s->items[p].attributes[a].value});
      }
    }
  };
  std::vector<uint32_t> y(T, 0);
  std::vector<std::pair<uint32_t, double>> list;
  std::vector<std::pair<std::vector<std::pair<uint32_t, double>>, double>> paths;
  double top = -1e300;
  for (;;) {
    fired(y, list);
    double score = 0.0;
    for (auto& [f, c] : list) score += c * w[f];
    bool reference = true;
    for (uint32_t p = 0; p < T; p++) reference = reference && y[p] == s->items[p].label;
    if (reference) out.reference = score;
    paths.push_back({list, score});
    top = score > top ? score : top;
    uint32_t p = T;
    while (p > 0 && ++y[p - 1] == L) y[--p] = 0;
    if (p == 0) break;
  }
  double z = 0.0;
  for (auto& [l, score] : paths) z += exp(score - top);
  out.log_z = top + log(z);
  for (auto& [l, score] : paths) {
    double prob = exp(score - out.log_z);
    for (auto& [f, c] : l) out.expected[f] += prob * c;
  }
  return out;
}

}  // namespace crf_train_test
