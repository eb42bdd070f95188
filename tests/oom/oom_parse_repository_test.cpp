// Allocation failures while the parse repository is loaded from its file, and
// in the stream cookie registry its readers share objects through: a failed
// load leaves nothing allocated and no repository current.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "parsekit/repository/parse_repository.h"
#include "scratch_dir.h"

namespace {

using oom::sweep;

// The written form of r alone, to compare loads by.
std::string form_of(parse_repository* r) {
  FILE* f = tmpfile();
  write_parse_repository(f, r);
  release_file_cookies(f);
  std::string s = (fflush(f), rewind(f), read_rest(f));
  fclose(f);
  return s;
}

// A rule compile earlier in the program may leave the repository current on
// purpose; the sweeps below count from none.
void drop_every_use() {
  while (release_parse_repository()) {
  }
}

TEST(OutOfMemory, ParseRepositoryLoad) {
  drop_every_use();
  scratch_dir dir;
  std::string path = dir.path + "/repository.bin";
  init_parse_repository();
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  write_rep_qy_parse_repository(f);
  release_file_cookies(f);
  ASSERT_EQ(fclose(f), 0);
  release_parse_repository();
  ASSERT_EQ(get_parse_repository(), nullptr);
  // A load counts one use even when it fails; the drop gives it back, so every
  // load starts with no repository current.
  sweep("load_parse_repository",
        {[path]() -> void* {
           int32_t rc = load_parse_repository(path.c_str());
           parse_repository* r = get_parse_repository();
           EXPECT_EQ(rc == 0, r != nullptr);
           if (!r) release_parse_repository();
           return r;
         },
         [](void* p) { return form_of((parse_repository*)p); },
         [](void*) {
           release_parse_repository();
           EXPECT_EQ(get_parse_repository(), nullptr);
         }});
}

// Building the repository's grammars from scratch: a FIRST list that could
// not grow must not be read past its end.
TEST(OutOfMemory, ParseRepositoryBuild) {
  drop_every_use();
  ASSERT_EQ(get_parse_repository(), nullptr);
  sweep("init_parse_repository",
        {[]() -> void* {
           init_parse_repository();
           parse_repository* r = get_parse_repository();
           if (!r) release_parse_repository();
           return r;
         },
         [](void* p) { return form_of((parse_repository*)p); },
         [](void*) {
           release_parse_repository();
           EXPECT_EQ(get_parse_repository(), nullptr);
         }});
}

// A stream whose entry cannot be added when the registry has just been made
// for it: the registry must not outlive the failure, since no close will
// ever find the stream to free it.
TEST(OutOfMemory, CookieRegistryEntry) {
  capture_errors errors;
  set_error_handler_mem(oom::drop_report);
  int marker = 0;
  for (int64_t k = 0;; k++) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    bool refused;
    int64_t live;
    int32_t set;
    {
      counting_hooks_scope hooks;
      counting_hooks::succeed_first = k;
      set = set_object_file_cookies(0, &marker, f);
      refused = counting_hooks::refused > 0;
      counting_hooks::succeed_first = -1;
      if (set) {
        EXPECT_EQ(get_object_from_file_cookies(0, f), &marker) << k;
      }
      // After the failure the stream is still used and closed as usual.
      release_file_cookies(f);
      live = counting_hooks::live;
    }
    fclose(f);
    EXPECT_EQ(set != 0, !refused) << k;
    EXPECT_EQ(live, 0) << "blocks left allocated when allocation " << k + 1 << " failed";
    if (!refused || k > 1000) break;
  }
  set_error_handler_mem(abort_on_error_mem);
}

}  // namespace
