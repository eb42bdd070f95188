// Allocation failures while the rule grammar repository is loaded from its
// file: a failed load leaves nothing allocated and no repository.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "parsekit/repository/parse_repository.h"
#include "rules/rule_build/li_repository.h"
#include "scratch_dir.h"

namespace {

using oom::sweep;

// Takes no object because the repository is global: it writes the current one to a temporary file
// and returns the bytes read back.
std::string current_form() {
  FILE* f = tmpfile();
  write_rep_qy_li_repository(f);
  release_file_cookies(f);
  // The flush must come before the rewind and the read, or bytes still buffered could be missed.
  std::string s = (fflush(f), rewind(f), read_rest(f));
  fclose(f);
  return s;
}

TEST(OutOfMemory, LiRepositoryLoad) {
  scratch_dir dir;
  std::string path = dir.path + "/grammars.rep";
  init_parse_repository();
  init_li_repository();
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  write_rep_qy_li_repository(f);
  release_file_cookies(f);
  ASSERT_EQ(fclose(f), 0);
  // Released in the reverse order of the two init calls, so the loads start without the repository
  // built here.
  release_li_repository();
  release_parse_repository();
  sweep("load_li_repository", {[path]() -> void* {
                                 int32_t rc = load_li_repository(path.c_str());
                                 li_repository* r = get_li_repository();
                                 // Return code and global must agree: 0 with a repository,
                                 // anything else with none.
                                 EXPECT_EQ(rc == 0, r != nullptr);
                                 return r;
                               },
                               [](void*) { return current_form(); },
                               [](void*) {
                                 // The pointer argument is ignored, since the release works on the
                                 // global, which must be null afterwards.
                                 release_li_repository();
                                 EXPECT_EQ(get_li_repository(), nullptr);
                               }});
}

}  // namespace
