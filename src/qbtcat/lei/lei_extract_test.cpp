// Fact extraction: the run over whole texts and sentences, fact selection,
// its preconditions, and the mention chains.
#include "qbtcat/lei/lei_extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbtcat/lei/lei_context.h"
#include "qbtcat/lei/lei_extract_test_util.h"
#include "qbtcat/lei/lei_result.h"
#include "qbtcat/lei/lei_work.h"
#include "qbtcat/lei/text_item_graph.h"
#include "test_support.h"

namespace {

using lei_test::ABSENT;

// One fact as "PRED[start-end] text | arg0 | arg1 ...", unfilled arguments as "-".
std::vector<std::string> facts_of(lei_result* r, lei_d* e) {
  std::vector<std::string> out;
  // The three buffers are shared by all facts, so each text is copied into s before the next call
  // overwrites its buffer.
  d_string_holder name(16), text(16), arg(16);
  for (uint32_t i = 0; i < get_nb_facts_lei_result(r); i++) {
    uint32_t sb = 0, eb = 0, st = 0, et = 0;
    get_predicate_lei_result(name.s, i, r, e);
    get_positions_lei_result(&sb, &eb, &st, &et, i, r);
    get_text_lei_result(text.s, i, r);
    // The brackets hold the second pair of positions, st and et, not the first pair sb and eb.
    std::string s = std::string(name.s->buf) + "[" + std::to_string(st) + "-" + std::to_string(et) + "] " +
                    text.s->buf;
    // An unfilled argument still takes its place, so later ones keep their index: with only the
    // second of two filled, the line ends in a dash and then that text. The buffer is read only
    // after the call reports success.
    for (uint32_t j = 0; j < get_nb_arguments_lei_result(i, r); j++)
      s += get_argument_lei_result(nullptr, arg.s, i, j, r, e) ? std::string(" | ") + arg.s->buf : " | -";
    out.push_back(s);
  }
  return out;
}

// dir is declared before engine because the engine is built from files in it.
struct run_fixture {
  capture_errors errors;
  scratch_dir dir;
  lei_d* engine;
  lei_context* context = new_lei_context(0);
  lei_work* work = new_lei_work();
  lei_result* result = new_lei_result();
  explicit run_fixture(bool names = true) : engine(lei_test::engine(dir, names)) {}
  // The engine goes last, since releasing the work record still needs it.
  ~run_fixture() {
    free_lei_result(result, 0);
    free_lei_work(work, engine, 0);
    free_lei_context(context, 0);
    free_lei_d(engine, 0);
  }
  std::vector<std::string> run(const char* text) {
    // One result serves every run, so the returned facts are those of the latest text.
    extract_lei(result, text, engine, context, work);
    return facts_of(result, engine);
  }
};

}  // namespace

