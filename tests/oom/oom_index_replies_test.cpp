// Remote replies read under allocation failures: a complete result that
// writes back the same reply, or a failure with nothing left allocated.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "search/serve/protocol/reply_writer.h"
#include "search/exec/remote/socket_reply.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "oom_sweep.h"
#include "base/dstring/d_string.h"

namespace {

// NB_DOC is 3 but only two documents are listed, so the total and the number of records differ.
// The second record has an empty bln field.
const char* const REPLY =
    "NB_DOC=3\nurl=u1\nrel=0.500000\ncnt=2\ndate=20200101\nbln=site:a; \nccd=one\ntitle=x\nlang=en\n"
    "url=u2\nrel=0.250000\ncnt=1\ndate=20201231\nbln=\nccd=two\n\nALERT=BOOLEAN\n5,site:a\nEND_ALERT\nOK\n";

// Reads one reply through a socket pair. All bytes are written before reading starts, and the
// shutdown marks their end, so the reader cannot wait for more. A short write aborts, as it must
// not pass for a refused allocation.
void* read_one(const std::string& bytes) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
  if (write(fds[1], bytes.data(), bytes.size()) != (ssize_t)bytes.size()) abort();
  shutdown(fds[1], SHUT_WR);
  qix_search_result* r = new_qix_search_result();
  if (r && !read_reply_qix(r, fds[0], nullptr, nullptr)) {
    release_qix_search_result(r);
    r = nullptr;
  }
  close(fds[0]);
  close(fds[1]);
  return r;
}

// Describes a result by writing it back as a reply; the query exists only to steer the writer, and
// its upper bound of 100 lies well above the two records.
std::string written(void* r) {
  qix_search_query* q = new_qix_search_query();
  d_string* out = new_d_string(256);
  std::string text = "(no memory)";
  if (q && out) {
    q->internal = 1;
    q->to = 100;
    write_reply_qix(out, (qix_search_result*)r, nullptr, q, nullptr);
    text.assign(out->buf, out->len);
  }
  if (out) free_d_string(out);
  if (q) free_qix_search_query(q, 0);
  return text;
}

TEST(OomIndexReplies, ReplyReader) {
  // The second reply has no documents: NB_ORS=2 is followed by two lines with one number each.
  for (const char* reply : {REPLY, "NB_GLOBAL_DOCS=100\nNB_ORS=2\n12\n3\n"}) {
    oom::sweep("index reply", {[&] { return read_one(reply); }, written,
                               [](void* r) { release_qix_search_result((qix_search_result*)r); }});
  }
}

}  // namespace
