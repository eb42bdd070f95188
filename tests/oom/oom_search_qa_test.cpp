// Allocation failures while a search question-answering file is loaded: a
// clean failure, or an object that writes back the bytes of the file.
#include <gtest/gtest.h>

#include <string>

#include "search/qa/scraper_qa/search_qa.h"
#include "oom_sweep.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "scratch_dir.h"

namespace {

using oom::sweep;

// Saves a loaded question-answering object to a temporary file and returns the bytes, which serve
// as its description in the sweep. The test first prepares everything the loader needs: a two-band
// automaton saved to disk, three text files, a configuration naming them, and the built file
// itself. Only load_search_qa runs inside the sweep.
std::string written(void* p) {
  FILE* f = tmpfile();
  write_header_stream(f, 1, SEARCH_QA_TAG);
  write_search_qa(f, (search_qa*)p);
  fflush(f);
  // The position after the flush is the length. ftell gives -1 on error, so only a positive value
  // is used as a size.
  long end = ftell(f);
  std::string bytes(end > 0 ? (size_t)end : 0, '\0');
  rewind(f);
  if (end > 0 && fread(&bytes[0], 1, bytes.size(), f) != bytes.size()) bytes.clear();
  close_file_cookies(f);
  return bytes;
}

TEST(OutOfMemory, SearchQaFile) {
  scratch_dir dir;
  alph_o* bands[2] = {init_alp_dic_d143(new_alp_dic_d143(10)), init_alp_dic_d143(new_alp_dic_d143(10))};
  fsobject* t = new_fso_from_alphs(2, bands, 1);
  // Two states are added, 0 and 1, joined by one arc that reads $PERSON on the first band and
  // PERSON-0 on the second; state 1 is then given type 1.
  t->addState(t);
  t->addState(t);
  uint32_t l[2] = {bands[0]->add(bands[0], "$PERSON"), bands[1]->add(bands[1], "PERSON-0")};
  t->addTrans(t, 0, l, 1);
  t->setStateType(t, 1, 1);
  if (t->syncCounts) t->syncCounts(t);
  save_fso(dir.file("t.fso").c_str(), t);
  release_or_destroy_fso(t);
  // The inner write calls create the files and return their paths, which become the configuration
  // values. The template file names t.fso, which was saved above.
  std::string config =
      dir.write("c.cfg", "QUESTION_TO_ANSWER:" + dir.write("a.txt", "BORN,BORN:DATE\n") +
                             "\nQUESTION_TO_QUERY_STRING:" + dir.write("q.txt", "BORN,$PERSON born|$PERSON birth\n") +
                             "\nQUESTION_TO_FSO_TEMPLATE:" + dir.write("t.txt", "BORN," + dir.file("t.fso") + ";WHO(PERSON)\n") +
                             "\n");
  std::string path = dir.file("qa.sqa");
  {
    capture_errors errors;
    ASSERT_EQ(build_search_qa(path.c_str(), config.c_str()), 1);
  }
  sweep("load_search_qa", {[&]() -> void* { return load_search_qa(path.c_str()); }, written,
                           [](void* p) { free_search_qa((search_qa*)p, 0); }});
}

}  // namespace
