// A small word dictionary for tests: the test paradigms, a word automaton and
// a tokenizer with case semantics; token lists and a reader of lattices by
// token segment.
#pragma once
#include <stdint.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "at_l13_words.h"
#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/lang_tokenizer/lang_tokenizer.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "morphology/mrph_dic/mrph_dic_test_util.h"
#include "morphology/wdic/wdic.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace wdic_test {

using namespace mrph_test;

// Variant rules: a capitalized word is tried in lower case, then (after a
// hit) as a proper noun; a first word in lower case only; an all-capitals
// word as a proper noun twice (the second adds nothing), then in lower case.
constexpr const char* CASES =
    "CASE_STANDARD\n"
    "Aa\nBb\nCc\nDd\nEe\nFf\nGg\nHh\nIi\nJj\nKk\nLl\nMm\nNn\nOo\nPp\nQq\nRr\nSs\nTt\nUu\nVv\nWw\nXx\nYy\nZz\n"
    "\n"
    "ANY_WORD START_UPPER [LOWER,PN]\n"
    "FIRST_WORD START_UPPER [LOWER]\n"
    "ANY_WORD UPPER [PN,PN][LOWER]\n"
    "FIRST_WORD UPPER [PN,PN][LOWER]\n"
    "ANY_WORD LOWER [LOWER]\n"
    "FIRST_WORD LOWER [LOWER]\n";

inline case_semantic* cases() {
  FILE* f = tmpfile();
  fputs(CASES, f);
  rewind(f);
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  return cs;
}

// A tokenizer record with no lexer whose case semantics are cs.
inline tokenizer_o* tokenizer_with(case_semantic* cs) {
  lang_tokenizer* l = (lang_tokenizer*)alloc_zeroed_mem(sizeof(lang_tokenizer));
  l->language = 1;
  tokenizer_o* t = new_lang_tokenizer_o(l);
  if (cs) t->set_case_semantic(t, cs);
  return t;
}

inline const std::vector<std::pair<std::string, uint32_t>>& known_words() {
  static const std::vector<std::pair<std::string, uint32_t>> words = {
      {"dog", NOUN}, {"runs", NOUN}, {"walk", VERB}, {"run", STRONG}};
  return words;
}

// The word automaton (value = paradigm + 1), editable or in the direct-index
// form that has a memory image.
inline fsobject* word_automaton(bool direct = false) {
  at_l13* a = init_at_l13(64);
  for (const auto& [w, p] : known_words()) add_word_at_l13(a, w, p + 1);
  if (!direct) return fso_from_at_l13(a);
  fsobject* d = fso_from_at_dir_13(at_l13_to_at_dir_13(a, nullptr, 0));
  free_at_l13(a);
  return d;
}

// The test dictionary: paradigms of the given stored version, the word
// automaton and, when with_tokenizer, the tokenizer with the case rules above.
inline wdic* dictionary(uint32_t version = 3, bool weights = true, bool with_tokenizer = true, bool direct = false) {
  wdic* d = (wdic*)alloc_zeroed_mem(sizeof(wdic));
  d->paradigms = read_bytes(stored_form(version, weights));
  d->words = word_automaton(direct);
  d->words->refcount++;
  if (with_tokenizer) {
    case_semantic* cs = cases();
    d->tokenizer = tokenizer_with(cs);
    d->tokenizer->ref_count++;  // the case semantics now belong to the tokenizer
  }
  return d;
}

// A token: its text, case class (100000000: the tokenizer's), hyphenation and sentence end.
struct token_spec {
  std::string text;
  uint32_t case_class = QB_ABSENT;
  uint32_t hyphenated = 0;
  uint32_t sentence_end = 0;
};

inline token_list* tokens(wdic* d, const std::vector<token_spec>& specs) {
  token_list* list = new_token_list();
  uint32_t pos = 0;
  case_semantic* cs = d->tokenizer ? d->tokenizer->get_case_semantic(d->tokenizer) : nullptr;
  for (const token_spec& s : specs) {
    tkzo_state* t = add_token_with_text_token_list(list, d->tokenizer, cs, s.text.c_str(), pos,
                                                   pos + (uint32_t)s.text.size(), 0, 0);
    if (s.case_class != QB_ABSENT) t->case_class = s.case_class;
    t->hyphenated = s.hyphenated;
    t->sentence_end = s.sentence_end;
    pos += (uint32_t)s.text.size() + 1;
  }
  return list;
}

inline void free_tokens(token_list* list, wdic* d) { free_token_list(list, d->tokenizer, 0); }

inline std::string label_text(fsobject* f, uint32_t id) {
  return mrph_test::symbol(f->getAlph(f, 0), id);
}

// The lattice read token by token: for each segment, its paths (labels joined
// by spaces, with "/" and the total weight on a two-band lattice), sorted.
// boundaries receives the number of boundary transitions.
inline std::vector<std::vector<std::string>> segments(fsobject* f, uint32_t boundary, uint32_t* boundaries = nullptr) {
  std::vector<std::vector<std::string>> out;
  uint32_t dim = f->spaceDim(f);
  uint32_t count = 0;
  uint32_t at = 0;
  for (int guard = 0; guard < 1000; guard++) {
    // The boundary leaving the current segment end.
    fso_iter* it = f->getTransX(f);
    uint32_t next = QB_ABSENT;
    uint32_t labels[2];
    for (fso_iter* i = f->firstTransX(f, it, at); i; i = f->nextTransX(f, i)) {
      f->labelsX(f, labels, i);
      if (labels[0] == boundary) {
        next = f->arrStateX(f, i);
        count++;
      }
    }
    f->freeTransX(f, it);
    if (next == QB_ABSENT) break;
    std::vector<std::string> paths;
    uint32_t end = QB_ABSENT;
    struct frame {
      uint32_t state;
      std::string text;
      int64_t weight;
    };
    std::vector<frame> stack{{next, "", 0}};
    while (!stack.empty() && paths.size() < 1000) {
      frame fr = stack.back();
      stack.pop_back();
      bool leaves = false, any = false;
      fso_iter* jt = f->getTransX(f);
      for (fso_iter* i = f->firstTransX(f, jt, fr.state); i; i = f->nextTransX(f, i)) {
        f->labelsX(f, labels, i);
        if (labels[0] == boundary) {
          leaves = true;
          continue;
        }
        any = true;
        std::string t = fr.text.empty() ? label_text(f, labels[0]) : fr.text + " " + label_text(f, labels[0]);
        stack.push_back({f->arrStateX(f, i), t, fr.weight + (dim > 1 ? (int32_t)labels[1] : 0)});
      }
      f->freeTransX(f, jt);
      if (leaves || !any || f->stateType(f, fr.state)) {
        paths.push_back(dim > 1 ? fr.text + "/" + std::to_string(fr.weight) : fr.text);
        end = fr.state;
      }
    }
    std::sort(paths.begin(), paths.end());
    out.push_back(paths);
    if (end == QB_ABSENT) break;
    at = end;
  }
  if (boundaries) *boundaries = count;
  return out;
}

}  // namespace wdic_test
