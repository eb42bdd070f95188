// Small language packages for the tests, the fuzz corpus and the
// allocation-failure sweep: morphology dictionaries for analysis and
// generation, case semantics, a user table and a writer of package files.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "at_l13_words.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "base/stream/stream.h"
#include "tagging/wtagger/wtagger.h"
#include "tagging/wtagger/wtagger_test_util.h"
#include "extract/language_pkg/language_pkg.h"
#include "tokenizers/case/case_semantic.h"
#include "stream_bytes.h"

namespace langpkg_test {

using word_codes = std::map<std::string, uint32_t>;

// A dictionary whose word automaton gives each word 1 + its code; the code
// table from cod (count and size lines included). compound_after lists the
// words after which a "#" transition lets another part begin.
inline mdic* dictionary(const word_codes& words, const std::string& cod,
                        const std::vector<std::string>& compound_after = {}) {
  at_l13* a = init_at_l13(64);
  for (const auto& [w, code] : words) add_word_at_l13(a, w, code + 1);
  for (const std::string& part : compound_after) {
    uint32_t s = 0;
    for (unsigned char c : part) {
      uint32_t next = UINT32_MAX;
      for (at_l13_trans* t = a->states[s].first; t; t = t->next)
        if (label_of_trans_at_l13(t->word) == c) next = arr_state_of_trans_at_l13(t->word);
      s = next;
    }
    add_trans_at_l13(a, s, '#', 0);
  }
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  release_at_l13(a, 0);
  FILE* f = stream_with_text(cod);
  mdic* m = new_from_cod_mdic(fso_from_at_dir_13(d), f, nullptr);
  fclose(f);
  if (m) m->compound_switch = compound_after.empty() ? 0 : 1;
  return m;
}

// Analyses: word -> lemma:tag items.
inline mdic* analysis() {
  return dictionary({{"car", 0}, {"cars", 1}, {"walks", 2}, {"fast", 3}, {"boats", 4}},
                    "5\n100\n:N\n1:Npl\n1:V,1:Npl\n:Adj\n1:npl\n");
}

// Generation: lemma -> form:tag items.
inline mdic* generation() {
  return dictionary({{"car", 0}, {"walk", 1}, {"fast", 2}, {"boat", 3}, {"boot", 4}},
                    "5\n100\n:N,s:Npl\n:V,s:V3,ed:Vpast,:N,s:Npl\n:Adj,er:Adjc\n:n,s:npl\n:N,e:Npl\n");
}

// Analyses with compounds: "haus" may be followed by another part.
inline mdic* compound_analysis() { return dictionary({{"haus", 0}, {"boot", 0}}, "1\n100\n:N\n", {"haus"}); }

// Every ASCII capital with its lower-case letter.
inline std::string cases_text() {
  std::string s = "CASE_STANDARD\n";
  for (char c = 'A'; c <= 'Z'; c++) s += std::string{c, (char)(c + 32), '\n'};
  return s + "\n";
}

inline case_semantic* cases() {
  FILE* f = stream_with_text(cases_text());
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  return cs;
}

// word -> group, string values.
inline static_hash_string* user_table(const std::map<std::string, std::string>& groups) {
  hash_string* h = new_hash_string(37, 1);
  for (const auto& [k, v] : groups) set_svalue_hash_string(h, k.c_str(), v.c_str());
  static_hash_string* t = new_static_hash_string(h);
  free_hash_string(h);
  return t;
}

// What a package file holds, part by part (null parts are written absent).
struct parts {
  uint32_t version = 6;
  wtagger* tagger = nullptr;
  mdic* generation = nullptr;
  mdic* analysis = nullptr;
  uint32_t language = 2;
  fsobject* automaton = nullptr;
  case_semantic* cases = nullptr;
  static_hash_string* users = nullptr;
};

inline std::vector<uint8_t> package_file(const parts& p) {
  return bytes_written([&](FILE* f) {
    write_uint32_stream(f, 106);
    write_uint32_stream(f, LANGUAGE_PKG_TAG);
    write_uint32_stream(f, LANGUAGE_PKG_TAG);
    write_uint32_stream(f, p.version);
    auto slot = [&](bool present, uint32_t word) { write_uint32_stream(f, present ? word : 100000000); };
    if (p.version == 2) {
      write_wtagger(f, p.tagger);
    } else {
      slot(p.tagger, LANGUAGE_PKG_TAGGER_SLOT);
      if (p.tagger) write_wtagger(f, p.tagger);
    }
    slot(p.generation, LANGUAGE_PKG_MDIC_SLOT);
    if (p.generation) write_mdic(f, p.generation);
    if (p.version >= 3) {
      slot(p.analysis, LANGUAGE_PKG_MDIC_SLOT);
      if (p.analysis) write_mdic(f, p.analysis);
    }
    write_uint32_stream(f, p.language);
    slot(p.automaton, LANGUAGE_PKG_FSO_SLOT);
    if (p.automaton) FSO_write(p.automaton, f);
    slot(false, LANGUAGE_PKG_FSO_SLOT);
    if (p.version >= 4) {
      slot(p.cases, LANGUAGE_PKG_CASES_SLOT);
      if (p.cases) write_case_semantic(f, p.cases);
    }
    if (p.version >= 5) slot(false, LANGUAGE_PKG_CLMATCHER_SLOT);
    if (p.version >= 6) {
      slot(p.users, LANGUAGE_PKG_USERS_SLOT);
      if (p.users) write_static_hash_string(f, p.users);
    }
  });
}

// The version-6 package of the tests: word tagger, both dictionaries, case
// semantics, and a user table grouping car, cars and auto.
inline std::vector<uint8_t> full_package_file() {
  parts p;
  p.tagger = wtagger_test::tagger(false);
  p.generation = generation();
  p.analysis = analysis();
  p.cases = cases();
  p.users = user_table({{"car", "car,cars,auto"}, {"cars", "car,cars,auto"}, {"auto", "car,cars,auto"}});
  at_l13* a = init_at_l13(8);
  add_word_at_l13(a, "x", 1);
  p.automaton = fso_from_at_l13(a);
  std::vector<uint8_t> bytes = package_file(p);
  free_wtagger(p.tagger, 0);
  free_mdic(p.generation, 0);
  free_mdic(p.analysis, 0);
  free_case_semantic(p.cases, 0);
  release_static_hash_string(p.users, 0);
  release_or_destroy_fso(p.automaton);
  return bytes;
}

}  // namespace langpkg_test
