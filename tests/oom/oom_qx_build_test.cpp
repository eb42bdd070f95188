// The allocation-failure sweep (oom_sweep.h) over the extraction data build of
// a small configuration: a word tagger, a lexical syntax, two matchers on one
// level, names and priorities.
#include "oom_sweep.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tagging/wtagger/wtagger.h"
#include "tagging/wtagger/wtagger_test_util.h"
#include "extract/extraction_data/qx_build.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// A one-band automaton of one path of symbols, ending in a final state of value 5.
fsobject* symbol_path(alph_o* a, const std::vector<std::string>& path) {
  return qx_run_test::symbol_paths(a, {path}, {5});
}

}  // namespace

TEST(OutOfMemory, ExtractionDataBuild) {
  scratch_dir dir;
  std::string tagger = dir.file("tagger.bin"), lex = dir.file("lex.fso"), verb = dir.file("verb.fso"),
              noun = dir.file("noun.fso");
  wtagger* t = wtagger_test::tagger(false);
  wtagger_test::save(tagger, t);
  alph_o* symbols = wtagger_test::dict_alph(t->dic);
  fsobject* parts[] = {symbol_path(symbols, {"<b>"}), symbol_path(symbols, {"<b>", "V"}),
                       symbol_path(symbols, {"<b>", "N"})};
  save_fso(lex.c_str(), parts[0]);
  save_fso(verb.c_str(), parts[1]);
  save_fso(noun.c_str(), parts[2]);
  for (fsobject* p : parts) release_fso_for_owner(p, 0);
  free_wtagger(t, 0);
  std::string config = dir.write("small.cfg", "TAGGER=" + tagger + "\nLEXSYNTAX=" + lex +
                                                  "\nNBP=2\nNBL=1\nP_0=MC\nMC=" + verb + "\nNAME=kind/verb\nPR=2\n" +
                                                  "P_1=MC\nMC=" + noun + "\nNAME=noun\n");
  loader l;
  l.load = [&]() -> void* {
    return build_qxdata_with_classifier(config.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  l.describe = [](void* x) { return written_text([&](FILE* out) { write_qx_data(out, (qx_data*)x); }); };
  l.drop = [](void* x) { free_qx_data((qx_data*)x, 0); };
  EXPECT_GT(sweep("build_qxdata_with_classifier", l), 100u);
}
