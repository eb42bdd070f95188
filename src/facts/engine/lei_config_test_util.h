// A fact engine configuration with every component written beside it, for the
// configuration tests and the fact engine fuzz target's seeds.
#pragma once
#include <stdio.h>

#include <string>

#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "morphology/mdic/mdic.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "facts/engine/lei_extract_test_util.h"
#include "facts/relations/ssem_db.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

namespace lei_config_test {

// Writes the u32 file header and a member's stored form.
template <typename T>
std::string typed_file(const scratch_dir& dir, const char* name, uint32_t tag, void (*write)(FILE*, T*), T* x) {
  std::string path = dir.path + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  // The two words must come first and in this order, the tag second, because the write function
  // passed in adds only the member's own data after them.
  write_uint32_stream(f, 1);
  write_uint32_stream(f, tag);
  write(f, x);
  // The file is closed before its path is returned, so a caller can open it at once and find all
  // of it.
  close_file_cookies(f);
  return path;
}

// Every component of the configuration written to dir; the configuration's path.
inline std::string component_files(const scratch_dir& dir, const std::string& extra) {
  // Only letters make up words, so spaces and periods never become tokens. The token positions
  // expected by the tests depend on this.
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z]");
  save_tokenizer_o((dir.path + "/words.tok").c_str(), t);
  free_tokenizer_o(t, 0);
  sentence_tkzo* st = build_from_config_str_sentence_tkzo(".", nullptr);
  std::string sentences = typed_file(dir, "sentences.stk", SENTENCE_TKZO_TAG, write_sentence_tkzo, st);
  // Each component is freed once it is saved. What remains is the files in dir, and they last only
  // as long as that directory.
  free_sentence_tkzo(st, 0);
  mdic* d = lei_test::dictionary();
  std::string morphology = typed_file(dir, "words.mdic", MDIC_TAG, write_mdic, d);
  free_mdic(d, 0);
  concepts* c = lei_test::term_set(dir, lei_test::concept_names(), lei_test::concept_terms());
  write_to_file_concepts((dir.path + "/people.concepts").c_str(), c);
  free_concepts(c, 0);
  // The relation file is written in every case, but no line below names it. A caller that wants it
  // loaded passes an SSEMDB line in extra.
  ssem_db* db = build_ssem_db(dir.write("relations.txt", lei_test::relations_text()).c_str());
  save_ssem_db((dir.path + "/relations.ssem").c_str(), db);
  free_ssem_db(db, 0);
  fsobject* rules = lei_test::works_for_rules();
  save_fso((dir.path + "/facts.fso").c_str(), rules);
  release_or_destroy_fso(rules);
  // One line makes one rule, and the tests expect a rule count of 1.
  dir.write("rules.gram", "PERSON/x/ADD/3 works///2 for\n");
  // The first line starts with no key and is ignored. CRLF and LF endings are mixed so that both
  // are read. The first TOKENIZER path names no file and is replaced by the next line. The extra
  // text comes last, so it can also replace a key set above it.
  return dir.write("engine.cfg", "# a fact engine\r\n"
                                 "GRAM:" + dir.path + "/rules.gram\r\n"
                                 "TOKENIZER:" + dir.path + "/missing.tok\n"
                                 "TOKENIZER:" + dir.path + "/words.tok\n"
                                 "SENTENCE_TOKENIZER:" + sentences + "\n"
                                 "MDIC:" + morphology + "\n"
                                 "CONCEPTS:" + dir.path + "/people.concepts\n"
                                 "FSRULES:" + dir.path + "/facts.fso\n" + extra);
}

}  // namespace lei_config_test
