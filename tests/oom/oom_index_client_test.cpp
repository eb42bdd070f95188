// Allocation failures while the index client reads a reply: a complete reply
// or a clean failure, nothing left allocated.
#include <string>

#include "search/serve/protocol/qix_client.h"
#include "search/serve/protocol/qix_client_test_util.h"
#include "oom_sweep.h"

TEST(OomIndexClient, ReplyReader) {
  // Three documents, as NB_DOC says, with one alert block between them and one after the last. The
  // body of 5000 characters makes one line far longer than the rest, so reading it needs much more
  // room.
  const std::string text =
      "NB_DOC=3\nurl=a\ntitle=A\nALERT=BOOLEAN\nlang:fr 3\nlang:en 1\nEND_ALERT\nurl=b\ntitle=B\n"
      "url=c\nbody=" + std::string(5000, 'x') + "\nALERT=NOTE\nnote\nEND_ALERT\nOK\n";
  oom::loader l{[&]() -> void* {
                  qix_client_reply* reply = new_qix_client_reply();
                  if (!reply) return nullptr;
                  qix_line_source src;
                  // The source reads straight from text, which the lambda captures by reference
                  // and which outlives the sweep.
                  init_memory_line_source_qix_client(&src, text.data(), text.size());
                  // A negative result means the reply may be half filled, so it is freed and never
                  // described.
                  if (read_reply_qix_client(&src, reply) < 0) {
                    free_qix_client_reply(reply, 0);
                    return nullptr;
                  }
                  return reply;
                },
                [](void* r) { return qix_client_test::reply_text((qix_client_reply*)r); },
                [](void* r) { free_qix_client_reply((qix_client_reply*)r, 0); }};
  EXPECT_GT(oom::sweep("index client reply", l), 0u);
}
