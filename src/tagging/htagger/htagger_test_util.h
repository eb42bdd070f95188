// Test models of the H tagger: no model compiler exists, so the tests assemble
// an older model from its parts.
//
// Dictionary: the:DT, dog:NN, cat:NN, caf\xe9:NN (Latin-1), big:JJ, barks (bark:VB, barks:NN).
// Multiword classifier: new/york (quenbrixN), united/states (quenbrixNpl),
// santa/fe (an analysis of its own), big/cat at 60000, big/dog at 55000,
// the/cat at 70000. Rules: JJ NN and DT NN at 60000 and 65000, NN VB at 60000,
// and DT followed by each element label at 80000. Renaming: VB -> VERB. Tag
// classes: NOUNS {3, 4}, inc {9}.
#pragma once
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "at_l13_words.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "tagging/htagger/htagger.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"

namespace htagger_test {

// Words and punctuation separated by spaces; "2,5" stays one token.
constexpr const char* WORD_BYTES = "[a-zA-Z0-9.,?!\xc0-\xff]";

inline mdic* dictionary() {
  at_l13* a = init_at_l13(64);
  const std::map<std::string, uint32_t> words = {{"the", 0}, {"dog", 1}, {"cat", 1}, {"barks", 2}, {"big", 3}, {"caf\xe9", 1}};
  for (const auto& [w, code] : words) add_word_at_l13(a, w, code + 1);
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  release_at_l13(a, 0);
  const char codes[] = "4\n100\n:DT\n:NN\n1:VB,:NN\n:JJ\n";
  FILE* f = fmemopen((void*)codes, sizeof codes - 1, "rb");
  mdic* m = new_from_cod_mdic(fso_from_at_dir_13(d), f, nullptr);
  fclose(f);
  return m;
}

inline classifier* multiwords(const scratch_dir& dir) {
  std::string lines =
      "new/york,NP/NP:-:quenbrixN\n"
      "united/states,NP/NP:-:quenbrixNpl\n"
      "santa/fe,NP/NP:-:santafe\n"
      "big/cat,CL/CL:60000:\n"
      "big/dog,BD/BD:55000:\n"
      "the/cat,TC/TC:70000:\n";
  classifier* c = scan_info_in_filename_for_string(dir.write("multiwords.txt", lines).c_str(), '/', ',', 1);
  return c;
}

// An alphabet holding names with ids in order (the kind stored forms hold).
inline alph_o* names_alphabet(const std::vector<std::string>& names) {
  hash_string* h = new_hash_string(64, 0);
  enable_ids_hash_string(h);  // the alphabet answers the name of an id
  alph_o* a = new_alph_o_hash_string(h);
  for (const std::string& n : names) a->add(a, n.c_str());
  return a;
}

// The same names as a read-only table, the kind a memory image holds.
inline alph_o* static_copy(alph_o* a) {
  return new_alph_o_static_hash_string(new_static_hash_string((hash_string*)a->impl));
}

struct rule {
  std::vector<std::string> labels;
  std::string output;
  uint32_t weight;
};

inline const std::vector<rule>& rules() {
  static const std::vector<rule> r = {
      {{":JJ", ":NN"}, "ADJ/NOUN", 60000}, {{":DT", ":NN"}, "D/N", 65000},   {{":NN", ":VB"}, "NN/VB", 60000},
      {{":DT", ":N"}, "D1/X", 80000},      {{":DT", ":Npl"}, "D2/X", 80000}, {{":DT", ":PN"}, "D3/X", 80000},
  };
  return r;
}

// The rule automaton: a trie over the rules' labels, states numbered breadth
// first, the last state of rule r final with r + 1.
inline fsobject* rule_automaton() {
  std::vector<std::string> names;
  std::map<std::string, uint32_t> ids;
  for (const rule& r : rules())
    for (const std::string& l : r.labels)
      if (!ids.count(l)) ids[l] = (uint32_t)names.size(), names.push_back(l);
  struct node {
    std::map<uint32_t, uint32_t> next;
    uint32_t value = 0;
  };
  std::vector<node> trie(1);
  for (size_t k = 0; k < rules().size(); k++) {
    uint32_t s = 0;
    for (const std::string& l : rules()[k].labels) {
      uint32_t id = ids[l];
      if (!trie[s].next.count(id)) {
        trie[s].next[id] = (uint32_t)trie.size();
        trie.emplace_back();
      }
      s = trie[s].next[id];
    }
    trie[s].value = (uint32_t)k + 1;
  }
  // Breadth-first numbering, as the lists are laid state after state.
  std::vector<uint32_t> order{0}, number(trie.size());
  for (size_t q = 0; q < order.size(); q++)
    for (const auto& [label, t] : trie[order[q]].next) order.push_back(t);
  for (size_t q = 0; q < order.size(); q++) number[order[q]] = (uint32_t)q;
  at_lt44* a = init_at_lt44(64, 64);
  a->alph = names_alphabet(names);
  for (uint32_t s : order) {
    add_state_at_lt44(a);
    for (const auto& [label, t] : trie[s].next) append_trans_at_lt44(a, label, number[t]);
    a->values[a->nb_states - 1] = trie[s].value;
  }
  fsobject* fso = new_fso_at_lt44();
  fso->inner = a;
  fso->nb_states = a->nb_states;
  fso->nb_transitions = a->nb_transitions;
  return fso;
}

inline d_strings* strings(const std::vector<std::string>& items) {
  d_strings* l = new_d_strings(16);
  for (const std::string& s : items) append_d_strings(l, s.c_str());
  return l;
}

inline int_array* ints(const std::vector<int32_t>& items) {
  int_array* a = new_int_array((uint32_t)items.size());  // as a compiler stores it: no spare entries
  for (size_t i = 0; i < items.size(); i++) set_int_array(a, (uint32_t)i, items[i]);
  return a;
}

inline static_hash_string* renames() {
  hash_string* h = new_hash_string(16, 1);
  set_svalue_hash_string(h, "VB", "VERB");
  static_hash_string* s = new_static_hash_string(h);
  free_hash_string(h);
  return s;
}

// The whole older model.
inline htagger* older_model(const scratch_dir& dir) {
  htagger* t = new_htagger();
  t->encoding = 3;
  t->dic = dictionary();
  t->rules = rule_automaton();
  t->tokenizer = new_charset_from_str_tokenizer_o(WORD_BYTES);
  t->tokenizer->ref_count = 1;  // the model's reference
  t->multiwords = multiwords(dir);
  t->rule_table = new_htagger_rules();
  std::vector<std::string> outputs, stored;
  std::vector<int32_t> weights;
  for (const rule& r : rules()) {
    outputs.push_back(r.output);
    weights.push_back((int32_t)r.weight);
    stored.push_back(r.labels[0]);
  }
  t->rule_table->stored = strings(stored);
  t->rule_table->outputs = strings(outputs);
  t->rule_table->weights = ints(weights);
  t->classes = names_alphabet({"NOUNS", "inc"});
  t->class_starts = ints({0, 2});
  t->class_values = ints({3, 4, 9});
  t->renames = renames();
  return t;
}

// A user dictionary of analysis strings.
inline hash_string* user_dictionary(const std::map<std::string, std::string>& entries) {
  hash_string* h = new_hash_string(16, 1);
  for (const auto& [k, v] : entries) set_svalue_hash_string(h, k.c_str(), v.c_str());
  return h;
}

}  // namespace htagger_test
