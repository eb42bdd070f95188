// Helpers of the CRF tests: small models, token tables and template lists
// built from plain C++ values, and the entry-table signatures of the CRF slots.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "containers/hash/hash_string.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_model.h"
#include "crf/crf/crf_template.h"
#include "crf/crf/crf_workspace.h"
#include "base/dstrings/d_strings.h"

namespace crf_test {

constexpr uint32_t ABSENT = 100000000;

// A state feature: attribute text, label, weight.
struct state_weight {
  std::string attribute;
  uint32_t label;
  double weight;
};

// A model of the labels, with one state feature per entry of states (their
// attributes numbered in order of first appearance) and, when transitions
// holds (L+1)^2 weights, the transition features of every nonzero entry.
inline crf_model* make_model(const std::vector<std::string>& labels, const std::vector<state_weight>& states,
                             const std::vector<double>& transitions = {}) {
  const uint32_t L = (uint32_t)labels.size();
  crf_model* m = new_crf_model();
  d_strings* names = new_d_strings(10);
  for (const std::string& l : labels) append_d_strings(names, l.c_str());
  set_labels_crf_model(m, names, L);
  free_d_strings(names, 0);

  hash_string* dict = new_hash_string(101, 0);
  std::vector<std::vector<uint32_t>> by_attribute;
  std::vector<uint32_t> attribute_of;
  for (const state_weight& s : states) {
    uint32_t a = find_or_add_hash_string(s.attribute.c_str(), dict);
    if (a >= by_attribute.size()) by_attribute.resize(a + 1);
    attribute_of.push_back(a);
  }
  const uint32_t A = (uint32_t)by_attribute.size();
  set_attributes_crf_model(m, dict, A);
  free_hash_string(dict);
  alloc_transitions_crf_model(m);

  struct feature {
    uint32_t kind, source, destination;
    double weight;
  };
  std::vector<feature> features;
  for (size_t i = 0; i < states.size(); i++) {
    by_attribute[attribute_of[i]].push_back((uint32_t)features.size());
    features.push_back({CRF_STATE, attribute_of[i], states[i].label, states[i].weight});
  }
  if (!transitions.empty()) {
    for (uint32_t r = 0; r <= L; r++)
      for (uint32_t c = 0; c <= L; c++) {
        double w = transitions[r * (L + 1) + c];
        if (w == 0.0 || (r == L && c == L)) continue;
        uint32_t kind = r == L ? CRF_START : c == L ? CRF_END : CRF_TRANSITION;
        features.push_back({kind, r, c, w});
      }
  }
  alloc_features_crf_model(m, (uint32_t)features.size());
  for (uint32_t f = 0; f < features.size(); f++)
    set_feature_crf_model(m, f, features[f].kind, features[f].source, features[f].destination, 1,
                          features[f].weight);
  alloc_attribute_index_crf_model(m, (uint32_t)states.size());
  for (uint32_t a = 0; a < A; a++)
    set_attribute_features_crf_model(m, a, by_attribute[a].data(), (uint32_t)by_attribute[a].size());
  return m;
}

// A token table of the rows' cells (columns: the longest row).
inline crf_token_table* make_table(const std::vector<std::vector<std::string>>& rows) {
  uint32_t columns = 0;
  for (const auto& r : rows) columns = r.size() > columns ? (uint32_t)r.size() : columns;
  crf_token_table* t = new_crf_token_table((uint32_t)rows.size(), columns);
  for (uint32_t r = 0; r < rows.size(); r++)
    for (uint32_t c = 0; c < rows[r].size(); c++) set_cell_crf_token_table(t, r, c, rows[r][c].c_str());
  return t;
}

// A template record of (signed offset, column) parts.
inline crf_template* make_template(const std::vector<std::pair<int32_t, uint32_t>>& parts) {
  crf_template* t = new_crf_template((uint32_t)parts.size());
  for (uint32_t k = 0; k < parts.size(); k++) {
    int32_t o = parts[k].first;
    set_magnitude_crf_template(t, k, (uint32_t)(o < 0 ? -o : o));
    set_sign_crf_template(t, k, o < 0 ? 1 : 0);
    set_column_crf_template(t, k, parts[k].second);
  }
  return t;
}

// A list of template records.
inline crf_list* make_templates(const std::vector<std::vector<std::pair<int32_t, uint32_t>>>& templates) {
  crf_list* l = new_crf_list();
  for (const auto& parts : templates) push_crf_list(l, make_template(parts));
  return l;
}

// Gives the workspace (and the model's lines) the templates, then frees the list.
inline void use_templates(crf_model* m, crf_workspace* ws,
                          const std::vector<std::vector<std::pair<int32_t, uint32_t>>>& templates) {
  crf_list* l = make_templates(templates);
  set_templates_crf_model(m, ws, l);
  free_crf_template_list(l);
}

// The labels of a tag result.
inline std::vector<uint32_t> labels_of(const crf_tag_result* r) {
  return std::vector<uint32_t>(r->labels, r->labels + r->count);
}

// Signatures of the slots the tests call.
typedef crf_model* (*new_model_fn)(void);
typedef void (*set_labels_fn)(crf_model*, d_strings*, uint32_t);
typedef void (*set_attributes_fn)(crf_model*, hash_string*, uint32_t);
typedef void (*model_fn)(crf_model*);
typedef void (*model_u32_fn)(crf_model*, uint32_t);
typedef void (*set_feature_fn)(crf_model*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, double);
typedef void (*set_attribute_features_fn)(crf_model*, uint32_t, const uint32_t*, uint32_t);
typedef void (*set_templates_fn)(crf_model*, crf_workspace*, crf_list*);
typedef int32_t (*save_fn)(crf_model*, const char*);
typedef uint32_t (*model_count_fn)(const crf_model*);
typedef uint32_t (*model_index_fn)(const crf_model*, uint32_t);
typedef uint32_t (*model_index2_fn)(const crf_model*, uint32_t, uint32_t);
typedef double (*model_weight_fn)(const crf_model*, uint32_t);
typedef const char* (*model_label_fn)(const crf_model*, uint32_t);
typedef uint32_t (*model_find_fn)(const crf_model*, const char*);
typedef uint32_t (*model_text_fn)(d_string*, const crf_model*, uint32_t);
typedef crf_workspace* (*new_workspace_fn)(const crf_model*);
typedef void (*free_fn)(void*);
typedef int32_t (*tag_fn)(const crf_model*, crf_workspace*, const crf_token_table*, void*, crf_tag_result*);
typedef crf_tag_result* (*new_result_fn)(uint32_t);
typedef uint32_t (*result_count_fn)(const crf_tag_result*);
typedef uint32_t (*result_label_fn)(const crf_tag_result*, uint32_t);
typedef double (*result_score_fn)(const crf_tag_result*);

}  // namespace crf_test
