// Allocation failures while the index client runs a request in-process: the
// reply read back whole or a clean failure, nothing left allocated.
#include <string>

#include "search/serve/live/builder_command.h"
#include "search/serve/live/builder_exec.h"
#include "search/serve/live/live_fixture.h"
#include "search/index/load/qix_load.h"
#include "search/serve/protocol/protocol_handler.h"
#include "search/serve/protocol/qix_client_local.h"
#include "search/serve/protocol/qix_client_test_util.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/context/query_context.h"
#include "oom_sweep.h"
#include "scratch_dir.h"

// Builds a small index on disk, loads it once, and then sweeps over searches on it. The index, the
// handler and the query context are shared by all runs; only the reply is made anew each time.
TEST(OomIndexClient, LocalRun) {
  scratch_dir dir;
  std::string prefix = dir.file("ix/p");
  qix_builder* settings = live_fixture::settings(dir);
  // The order matters: the documents are added first, and the union, which gets an empty document
  // list, then works on what the first command left under the same prefix.
  for (uint32_t type : {BUILDER_ADD_DOCS, BUILDER_UNION}) {
    builder_command_qix* k = live_fixture::command(
        type, prefix, type == BUILDER_ADD_DOCS ? std::vector<std::pair<std::string, std::string>>{{"A", "alpha"},
                                                                                                  {"B", "alpha beta"}}
                                               : std::vector<std::pair<std::string, std::string>>{});
    // Whatever the command prints is captured and dropped, which keeps it out of the test's own
    // output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(execute_builder_command_qix(k, settings, nullptr), 1);
    testing::internal::GetCapturedStdout();
    free_builder_command_qix(k);
  }
  free_qix_builder(settings, 0);
  loader_qix* ld = new_loader_qix();
  set_prefix_loader_qix(ld, prefix.c_str());
  qix* x = load_single_from_loader_qix(ld, nullptr, nullptr);
  free_loader_qix(ld, 0);
  ASSERT_NE(x, nullptr);
  qix_protocol_handler* h = new_protocol_handler_qix();
  qix_query_context* state = new_query_context_qix();
  const char* request =
      "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 TYPE=\"body\" QUERY=\"alpha\" ENDTYPE ENDRQ";
  // One search into a fresh reply. Both documents contain "alpha", so the full result is 2; any
  // other value counts as a failure and the reply is freed.
  auto run = [&]() -> void* {
    qix_client_reply* reply = new_qix_client_reply();
    if (!reply) return nullptr;
    if (search_local_qix_client(reply, h, request, x, state, 1) != 2) {
      free_qix_client_reply(reply, 0);
      return nullptr;
    }
    return reply;
  };
  // The context keeps its work objects from the first request on.
  qix_client_reply* warm = (qix_client_reply*)run();
  // Had this first run been left out, the objects the context keeps would be allocated inside the
  // sweep and still be held at the end of a run, as if they had leaked.
  ASSERT_NE(warm, nullptr);
  free_qix_client_reply(warm, 0);
  oom::loader l{run, [](void* r) { return qix_client_test::reply_text((qix_client_reply*)r); },
                [](void* r) { free_qix_client_reply((qix_client_reply*)r, 0); }};
  EXPECT_GT(oom::sweep("index client local run", l), 0u);
  // Freed only after the sweep, since run captures the context, the handler and the index by
  // reference.
  free_query_context_qix(state, 0);
  free_protocol_handler_qix(h, 0);
  rm_qix(x, 0);
}
