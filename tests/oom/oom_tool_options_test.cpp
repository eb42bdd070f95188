// Allocation-failure sweeps of the index tool's command line: the parser gives
// the whole option set or fails, and the check never accepts a line whose
// option list it could not build; neither leaves anything allocated.
#include <string>
#include <vector>

#include "search/serve/tool_options/tool_options.h"
#include "oom_sweep.h"
#include "containers/string_map/string_map.h"

namespace {

struct line {
  std::vector<const char*> argv;
  int32_t argc() const { return (int32_t)argv.size(); }
};

const line PARSED = {{"index_tool", "-query", "-multi_prefix", "2", "a", "b", "-main_aux_prefix", "m", "x", "-ext",
                      "txt", "txt", "-preprocessor_plugin", "htm", "html", ";", "conv", "-phrase_recognizer", "en",
                      "f", "-bes", "-bes_host", "h", "-union_wildcard_expander", "u", "v", "--help"}};

TEST(OomToolOptions, ParserGivesTheWholeSetOrFails) {
  oom::loader l{[]() -> void* {
                  string_map* m = new_string_map();
                  if (m && parse_options_qix(m, PARSED.argc(), PARSED.argv.data())) return m;
                  release_string_map(m, 0);
                  return nullptr;
                },
                [](void* p) {
                  string_map* m = (string_map*)p;
                  std::string all;
                  for (uint32_t i = 0; i < m->count; i++) {
                    const char* key = get_key_string_map(m, i);
                    const char* value = find_value_string_map(key, m);
                    all += std::string(key) + "=" + (value ? value : "(absent)") + "\n";
                  }
                  return all;
                },
                [](void* p) { release_string_map((string_map*)p, 0); }};
  EXPECT_GT(oom::sweep("parse_options_qix", l), 0u);
}

// The check's result as a sweep object: non-null when it gave the expected
// result. An acceptance after a refused allocation shows as a difference.
oom::loader check_loader(const line& l, int32_t expected) {
  static int token;
  return {[&l, expected]() -> void* {
            return check_run_mode_qix(l.argc(), l.argv.data()) == expected ? &token : nullptr;
          },
          [expected](void*) {
            return expected && counting_hooks::refused ? std::string("accepted without its option list")
                                                       : std::string();
          },
          [](void*) {}};
}

TEST(OomToolOptions, CheckNeverAcceptsALineItCouldNotRecord) {
  static const line accepted = {{"index_tool", "-build", "-prefix", "p", "-tkzo", "t", "-fields", "f", "-sent_tkzo",
                                 "s", "-list", "l", "-ext", "txt", "txt", "-builder", "b", "-op", "-chunk_size", "9"}};
  static const line refused = {{"index_tool", "-query", "-prefix", "p", "-port", "7000", "-log_prefix", "q"}};
  EXPECT_GT(oom::sweep("check_run_mode_qix accepted", check_loader(accepted, 1)), 0u);
  EXPECT_GT(oom::sweep("check_run_mode_qix refused", check_loader(refused, 0)), 0u);
}

}  // namespace
