// Sentiment model objects of every kind for the tests, the fuzz target and the
// allocation sweeps: a rule-based model built from the SAM project of the
// builder tests and a statistical model trained on the generated corpus, both
// with the same blank-separated tokenizer.
#pragma once
#include <stdint.h>

#include <string>

#include "sentiment/sam_o/sam_o.h"
#include "sentiment/sam_rule/sam_project_test_util.h"
#include "sentiment/sam_stat/samstat_test_util.h"
#include "test_support.h"

namespace sam_o_test {

struct models {
  samstat_test::corpus corpus{6, 3};
  std::string project, config;

  models() {
    config = corpus.config("");
    project = corpus.dir.write("p.xml", sam_project_test::project(
                                            sam_project_test::tool("Tokenizer", corpus.tokenizer) +
                                            sam_project_test::tool("TempFilePrefix", corpus.dir.file("m"))));
  }
  // A new object of the kind a build from these files gives.
  sam_o* rule() const { return built(project.c_str(), nullptr); }
  sam_o* stat() const { return built(nullptr, config.c_str()); }
  sam_o* hybrid() const { return built(project.c_str(), config.c_str()); }

  static sam_o* built(const char* project_path, const char* config_path) {
    sam_o* o = new_rule_sam_o();
    if (o) build_sam(o, project_path, config_path);
    return o;
  }
};

// The three kinds built once and saved as model files; objects are loaded
// from them, which is much quicker than training again.
struct saved_models {
  models m;
  std::string rule_path, stat_path, hybrid_path;

  saved_models() {
    rule_path = save(m.rule(), "rule.sam");
    stat_path = save(m.stat(), "stat.sam");
    hybrid_path = save(m.hybrid(), "hybrid.sam");
  }
  std::string save(sam_o* o, const char* name) {
    std::string path = m.corpus.dir.file(name);
    save_sam(o, path.c_str());
    release_sam_o(o, 0);
    return path;
  }
  static sam_o* load(const std::string& path) {
    sam_o* o = new_rule_sam_o();
    if (o) load_sam(o, path.c_str());
    return o;
  }
  sam_o* rule() const { return load(rule_path); }
  sam_o* stat() const { return load(stat_path); }
  sam_o* hybrid() const { return load(hybrid_path); }
};

// Models are trained once for the program: training is the slow part. What
// the builds report (the statistical build on its keyword rules, the rule
// build's tokenizer self-test) is not checked, but it is captured whichever
// test trains first: the default handler would end the program. The capturing
// handler stays installed for the caller.
inline const saved_models& shared() {
  static saved_models* m = [] {
    set_error_handler(capture_errors::handler);
    auto* made = new saved_models();
    capture_errors::log().clear();
    return made;
  }();
  return *m;
}

// The sentiment model file of object, as save writes it; "" when it is refused.
inline std::string saved_bytes(sam_o* object, const std::string& path) {
  if (save_sam(object, path.c_str()) != 0) return "";
  std::string bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
  }
  return bytes;
}

}  // namespace sam_o_test
