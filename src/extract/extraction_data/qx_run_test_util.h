// Hand-built extraction data for the run tests and the benchmark: a
// character-set tokenizer, a classifier from term lines, an optional raw-text
// pattern dictionary with one info string per pattern, patterns named p0, p1...;
// automata of symbol paths for the level matchers.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_data_test_util.h"
#include "scratch_dir.h"

namespace qx_run_test {

// A classifier of "term,info" lines (terms "/"-separated tokens); null when the build fails.
inline classifier* term_classifier(const scratch_dir& dir, const std::vector<std::string>& lines) {
  set_verbose_huf_hash_string(0);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  std::string path = dir.write("terms.txt", text);
  return scan_info_in_filename_for_string(path.c_str(), '/', ',', 1);
}

// A literal-pattern dictionary: pattern k matches words[k] and has info infos[k].
inline fpat* info_dictionary(const std::vector<std::string>& words, const std::vector<std::string>& infos) {
  fpat* d = fpat_test::hand_built(words);
  fpat_values* v = new_fpat_values();
  std::string text(1, '\0');  // value 0 has no pattern
  std::vector<uint32_t> offsets = {0};
  for (const std::string& i : infos) {
    offsets.push_back((uint32_t)text.size());
    text += i;
    text += '\0';
  }
  v->compressed = 0;
  v->info_size = (uint32_t)text.size();
  v->info_text = (char*)alloc_mem(text.size());
  memcpy(v->info_text, text.data(), text.size());
  v->nb_infos = (uint32_t)offsets.size();
  v->info_offsets = qx_test::copy_of(offsets);
  d->values = v;
  return d;
}

// Data of n patterns named p0 ... with the tokenizer of charset, the classifier and
// the raw-text dictionary (each may be null; the data holds one reference on each).
inline qx_data* data_of(uint32_t n, const char* charset, classifier* c, fpat* regex) {
  qx_data* d = new_qx_data();
  d->nb_patterns = n;
  std::string names;
  std::vector<uint32_t> offsets, kinds;
  for (uint32_t i = 0; i < n; i++) {
    offsets.push_back((uint32_t)names.size());
    names += "p" + std::to_string(i);
    names += '\0';
    kinds.push_back(QX_KIND_CLASSIFIER);
  }
  d->names_size = (uint32_t)names.size();
  d->names = (char*)alloc_mem(names.size());
  memcpy(d->names, names.data(), names.size());
  d->leaf_name_offsets = qx_test::copy_of(offsets);
  d->pattern_kinds = qx_test::copy_of(kinds);
  d->pattern_symbols = qx_test::copy_of(std::vector<uint32_t>(n, 100000000));
  if (charset) {
    d->tokenizer = new_charset_from_str_tokenizer_o(charset);
    d->tokenizer->ref_count++;
  }
  if (c) {
    d->classifier = c;
    c->refcount++;
  }
  if (regex) {
    d->regex_fpat = regex;
    regex->ref_count++;
  }
  return d;
}

// A one-band automaton over a (shared), its paths' symbols added; path k ends in
// a final state of value values[k].
inline fsobject* symbol_paths(alph_o* a, const std::vector<std::vector<std::string>>& paths,
                              const std::vector<uint32_t>& values) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  f->addState(f);
  for (size_t k = 0; k < paths.size(); k++) {
    uint32_t s = 0;
    for (const std::string& sym : paths[k]) {
      uint32_t next = f->addState(f) - 1;
      uint32_t label = a->add(a, sym.c_str());
      f->addTrans(f, s, &label, next);
      s = next;
    }
    f->setStateType(f, s, values[k]);
  }
  return f;
}

}  // namespace qx_run_test
