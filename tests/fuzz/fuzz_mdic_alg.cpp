// Rule morphology: the stored rules (reader 0) and the rule text (reader 1).
// What is read is applied to sample words and the input's own bytes in both
// forms, written, read back and written again: both forms must be equal.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "morphology/mdic_alg/mdic_alg.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Reads suffix and prefix rules in stored or text form, applies them to sample words and to the
// input's own text, and checks that writing and rereading gives equal bytes. Rules that came from
// text are then compiled and put through the same steps again, so one input can exercise both
// forms. The seeds likewise hold each rule text, its stored form and the form written after
// compiling.
const char* const WORDS[] = {"ponies", "ties", "rebuild", "horses", "undo", "", "a", "unbreakable"};

[[noreturn]] void fault(const char* what) {
  fprintf(stderr, "fuzz: %s\n", what);
  abort();
}

void apply_all(mdic_alg* a, mdic_alg_work* w, const std::string& extra) {
  d_string* out = new_d_string(10);
  if (!out) return;
  for (const char* word : WORDS) (void)apply_mdic_alg(out, word, a, w);
  (void)apply_mdic_alg(out, extra.c_str(), a, w);
  // Also tries rules one at a time by index, up to 64 of them, so a large set does not slow the
  // run.
  for (uint32_t r = 0; r < a->count && r < 64; r++) (void)apply_rule_mdic_alg(out, extra.c_str(), a, r);
  free_d_string(out);
}

std::string written_form(const mdic_alg* a) {
  return fuzz::written([&](FILE* f) { write_mdic_alg(f, a); });
}

void check_round_trip(const mdic_alg* a) {
  std::string form = written_form(a);
  FILE* f = fuzz::open_bytes((const uint8_t*)form.data(), form.size(), true);
  mdic_alg* back = read_mdic_alg(f);
  fuzz::close_bytes(f);
  if (!back) fault("rules read back from what they wrote failed");
  std::string again = written_form(back);
  free_mdic_alg(back, 0);
  // Both strings outlive the reread rules, which are already freed by now.
  if (again != form) fault("rules read back differently from what they wrote");
}

mdic_alg* rules_of(const std::string& text) {
  FILE* f = fuzz::open_bytes((const uint8_t*)text.data(), text.size(), false);
  mdic_alg* a = build_from_stream_mdic_alg(f);
  fuzz::close_bytes(f);
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], 2);
  // The sample word stops at the first NUL and at 200 bytes, while the readers below get the whole
  // payload.
  std::string extra = fuzz::text_of(data + 1, size - 1).c_str();
  if (extra.size() > 200) extra.resize(200);
  mdic_alg* a;
  if (k == 0) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    a = read_mdic_alg(f);
    fuzz::close_bytes(f);
  } else {
    a = rules_of(fuzz::text_of(data + 1, size - 1));
  }
  if (!a) return 0;
  mdic_alg_work* w = new_mdic_alg_work();
  if (w) {
    apply_all(a, w, extra);
    check_round_trip(a);
    // Compiling changes the rules in place, so the uncompiled form has to be checked first.
    if (k == 1 && compile_mdic_alg(a)) {
      apply_all(a, w, extra);
      check_round_trip(a);
    }
    free_mdic_alg_work(w, 0);
  }
  free_mdic_alg(a, 0);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* texts[] = {
      "SUF:ies,y\nSUF:s\nPREF:re\nPREF:un,a,b\n",
      "SUF:ing,e\r\nSUF:ed\r\nSUF:s\r\nPREF:dis\r\nignored\r\n",
      "SUF:\nPREF:,x\n",
  };
  for (const char* text : texts) {
    fuzz::add_seed(out, 1, text);
    mdic_alg* a = rules_of(text);
    // A seed text that does not build stops the program instead of being dropped silently.
    if (!a) abort();
    fuzz::add_seed(out, 0, written_form(a));
    compile_mdic_alg(a);
    fuzz::add_seed(out, 0, written_form(a));
    free_mdic_alg(a, 0);
  }
}
