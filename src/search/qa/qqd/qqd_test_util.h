// A small qqd set-up for the question-answering tests, the fuzz target and the
// allocation-failure sweep: the extraction tests' fact engine (WORKS_FOR from
// "PERSON works for COMPANY"), query and constraint tables, two answer
// templates and a concept tree, written into a scratch directory.
#pragma once
#include <stdio.h>

#include <string>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "search/qa/qqd/qqd.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_extract_test_util.h"
#include "scratch_dir.h"

namespace qqd_test {

// A three-band answer template: "PERSON_" "Born" "$COMPANY", state 3 final.
// The band-1 and band-2 labels are "b1" and "b2" (ids 1 of their alphabets).
inline fsobject* answer_template() {
  alph_o* bands[3] = {init_alp_dic_d143(new_alp_dic_d143(100)), init_alp_dic_d143(new_alp_dic_d143(100)),
                      init_alp_dic_d143(new_alp_dic_d143(100))};
  fsobject* f = new_fso_from_alphs(3, bands, 1);
  for (int s = 0; s < 4; s++) f->addState(f);
  const char* words[] = {"PERSON_", "Born", "$COMPANY"};
  for (uint32_t s = 0; s < 3; s++) {
    uint32_t l[3] = {bands[0]->add(bands[0], words[s]), bands[1]->add(bands[1], "b1"), bands[2]->add(bands[2], "b2")};
    f->addTrans(f, s, l, s + 1);
  }
  f->setStateType(f, 3, 1);
  if (f->syncCounts) f->syncCounts(f);
  return f;
}

// Replaces the engine file at path by an engine holding only a letter tokenizer.
inline void tokenizer_engine_file(const std::string& path) {
  lei_d* e = new_lei_d();
  e->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z]");
  save_lei_d(path.c_str(), e);
  free_lei_d(e, 0);
}

struct setup {
  scratch_dir dir;
  std::string engine, queries, constraints, templates, tree, config, out;
  explicit setup(bool with_template = true) {
    lei_d* e = lei_test::engine(dir, false);
    engine = dir.file("question.lei");
    save_lei_d(engine.c_str(), e);
    free_lei_d(e, 0);
    fsobject* t = answer_template();
    save_fso(dir.file("works_for.fso").c_str(), t);
    save_fso(dir.file("other.fso").c_str(), t);
    release_or_destroy_fso(t);
    queries = dir.write("queries.txt", "WORKS_FOR,$PERSON&(employer|boss)&COMPANY\nNOCOMMA\nEMPTY,\n");
    constraints = dir.write("constraints.txt", "WORKS_FOR,company:$COMPANY\n");
    std::string list = "BROKEN," + dir.file("missing.fso") + "\n,nameless\nOTHER," + dir.file("other.fso") + "\n";
    if (with_template) list += "WORKS_FOR," + dir.file("works_for.fso") + "\n";
    templates = dir.write("templates.txt", list);
    tree = dir.write("tree.txt", "/A/B/C\n/A/D\n\nnoslash/X\n");
    config = dir.write("qqd.cfg", "LEI_QUESTION:" + engine + "\nQUESTION_TO_QUERY_STRING:" + queries +
                                      "\nQUESTION_TO_FSO_TEMPLATE:" + templates +
                                      "\nQUESTION_TO_QUERY_CONSTRAINT:" + constraints +
                                      "\nBUILD_CONCEPTS_TREE:" + tree + "\nno colon line\n");
    out = dir.file("q.qqd");
  }
  // Writes the configuration without the lines whose key is key.
  std::string config_without(const std::string& key) const {
    std::string text = file_text(config), kept;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (line.compare(0, key.size() + 1, key + ":") != 0) kept += line + "\n";
      at = end + 1;
    }
    return dir.write("without.cfg", kept);
  }
};

}  // namespace qqd_test
