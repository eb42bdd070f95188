// The normalizer fixture the normalizer and extraction data tests share: a
// grammar tokenizer that knows digits and a rewrite transducer over one
// dictionary alphabet.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "memory/mem/mem.h"
#include "extract/normalizer/normalizer.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "stream_bytes.h"

namespace normalizer_test {

constexpr const char* EMPTY = "<E>";

// One rewrite: (token, output) pairs along one path; output EMPTY for none.
using rewrite = std::vector<std::pair<std::string, std::string>>;

// A two-band transducer holding the rewrites from state 0, over alphabet a on both bands.
inline fsobject* transducer(alph_o* a, const std::vector<rewrite>& rewrites) {
  alph_o* bands[2] = {a, a};
  fsobject* f = new_fso_from_alphs(2, bands, 1);
  fso_props* p = f->props(f);
  p->epsilon[1] = a->add(a, EMPTY);
  f->addState(f);
  for (const rewrite& r : rewrites) {
    uint32_t state = 0;
    for (const auto& [in, out] : r) {
      uint32_t next = f->addState(f) - 1;
      uint32_t labels[2] = {a->add(a, in.c_str()), a->add(a, out.c_str())};
      f->addTrans(f, state, labels, next);
      state = next;
    }
    f->setStateType(f, state, 1);
  }
  return f;
}

inline tokenizer_o* digit_tokenizer() {
  FILE* f = stream_with_text("ALPHABETIC=[a-z]\nDIGIT=[0-9]\n");
  tokenizer_o* t = new_gram_tokenizer_o(build_from_config_gram_tokenizer(f));
  fclose(f);
  return t;
}

// A normalizer (count 0) owning one reference on each member.
inline normalizer* make_normalizer(const std::vector<rewrite>& rewrites, uint32_t year_flag,
                                   tokenizer_o* t = nullptr) {
  normalizer* n = (normalizer*)alloc_zeroed_mem(sizeof(normalizer));
  alph_o* a = init_alp_dic_d143(new_alp_dic_d143(16));
  n->transducer = transducer(a, rewrites);
  n->transducer->refcount++;
  alph_o* one[1] = {a};
  n->patterns = new_fso_from_alphs(1, one, 1);
  n->patterns->addState(n->patterns);
  n->patterns->refcount++;
  n->tokenizer = t ? t : digit_tokenizer();
  n->tokenizer->ref_count++;
  n->setting = 77;
  n->year_flag = year_flag;
  return n;
}

}  // namespace normalizer_test
