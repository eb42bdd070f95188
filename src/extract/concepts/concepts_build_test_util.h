// The files a concepts configuration names, made in a scratch directory for
// the concept set build tests and benchmark: the test word tagger, a lexical
// syntax over its tags, a matcher over its verb tag, a tokenizer of letters
// and a case semantics.
#pragma once
#include <stdio.h>

#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/stream/stream.h"
#include "tagging/wtagger/wtagger.h"
#include "tagging/wtagger/wtagger_test_util.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

namespace concepts_build_test {

// A one-band automaton over a, its paths' symbols added; each path ends in a
// final state of value 5.
inline fsobject* symbol_paths(alph_o* a, const std::vector<std::vector<std::string>>& paths) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  f->addState(f);
  for (const auto& path : paths) {
    uint32_t s = 0;
    for (const std::string& sym : path) {
      uint32_t next = f->addState(f) - 1;
      uint32_t label = a->add(a, sym.c_str());
      f->addTrans(f, s, &label, next);
      s = next;
    }
    f->setStateType(f, s, 5);
  }
  return f;
}

inline void save_symbol_paths(const std::string& path, alph_o* a, const std::vector<std::vector<std::string>>& paths) {
  fsobject* f = symbol_paths(a, paths);
  save_fso(path.c_str(), f);
  release_fso_for_owner(f, 0);
}

struct resources {
  scratch_dir dir;
  std::string tagger, lex, matcher, tokenizer, cases;
  resources() {
    tagger = dir.file("tagger.bin");
    wtagger* t = wtagger_test::tagger(false);
    FILE* f = fopen(tagger.c_str(), "wb");
    write_header_stream(f, 1, WTAGGER_TYPE);
    write_wtagger(f, t);
    close_file_cookies(f);
    alph_o* symbols = wtagger_test::dict_alph(t->dic);
    // A token of the lattice: its boundary, then its tag.
    lex = dir.file("lex.fso");
    save_symbol_paths(lex, symbols, {{"<b>", "V"}, {"<b>", "N"}});
    matcher = dir.file("verb.fso");
    save_symbol_paths(matcher, symbols, {{"<b>", "V"}});
    free_wtagger(t, 0);
    tokenizer_o* tk = new_charset_from_str_tokenizer_o("[A-Za-z]");
    tokenizer = dir.file("tok.bin");
    save_tokenizer_o(tokenizer.c_str(), tk);
    free_tokenizer_o(tk, 0);
    cases = dir.write("cases.txt", "CASE_STANDARD\nAa\n\n");
  }
  // The resource lines every test configuration starts with.
  std::string head() const { return "TAGGER=" + tagger + "\nLEXSYNTAX=" + lex + "\nTOKENIZER=" + tokenizer + "\n"; }
  std::string write(const std::string& name, const std::string& text) const { return dir.write(name, text); }
  std::string file(const std::string& name) const { return dir.file(name); }
};

}  // namespace concepts_build_test
