// Index request protocol input. Selector 0: the bytes as a remote server's
// reply, read by the reply reader; a reply it accepts is written, read back
// and written again, which must give the same bytes. Selector 1: the bytes as
// request lines run by the stream operation over a small index.
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "search/serve/protocol/protocol_handler.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/serve/protocol/reply_writer.h"
#include "search/exec/remote/socket_reply.h"
#include "search/exec/engine/qix_request.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/rank/result_set/result_set.h"
#include "harness.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Larger inputs would not fit the socket's buffer before they are read.
constexpr size_t MAX_INPUT = 60000;

// 1 when the reply reader accepted bytes; out = the reply written from what it read.
int32_t read_and_write(const std::string& bytes, std::string& out) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
  if (!bytes.empty() && write(fds[1], bytes.data(), bytes.size()) != (ssize_t)bytes.size()) abort();
  shutdown(fds[1], SHUT_WR);
  qix_search_result* r = new_qix_search_result();
  qix_search_query* q = new_qix_search_query();
  d_string* text = new_d_string(256);
  int32_t ok = 0;
  if (r && q && text) {
    ok = read_reply_qix(r, fds[0], nullptr, nullptr);
    if (ok && r->failed) abort();
    // Every document read is shown again.
    q->internal = 1;
    q->to = 0xFFFFFFFEu;
    write_reply_qix(text, r, nullptr, q, nullptr);
    out.assign(text->buf ? text->buf : "", text->len);
  }
  close(fds[0]);
  close(fds[1]);
  if (text) free_d_string(text);
  if (q) free_qix_search_query(q, 0);
  if (r) release_qix_search_result(r);
  return ok;
}

qix_protocol_parser* parsers() {
  static qix_protocol_parser* set = new_protocol_parser_qix();
  return set;
}

void run_lines(const uint8_t* data, size_t size) {
  static query_language_index ix{{"apple", "pie"}, {"title", "body"}, {"year"}};
  qix_request* request = new_qix_request();
  FILE* f = fuzz::open_bytes(data, size, false);
  if (request && parsers()) {
    for (int i = 0; i < 256 && run_requests_from_stream_qix(request, parsers(), nullptr, ix.c, f, ix.x); i++) {
    }
  }
  fuzz::close_bytes(f);
  ix.c->current = ix.x;
  if (request) free_qix_request(request, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > MAX_INPUT) return 0;
  if (fuzz::pick(data[0], 2) == 1) {
    run_lines(data + 1, size - 1);
    return 0;
  }
  std::string first, second;
  if (!read_and_write(fuzz::text_of(data + 1, size - 1), first)) return 0;
  if (!read_and_write(first, second)) abort();
  std::string third;
  if (!read_and_write(second, third) || third != second) abort();
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  qix_search_result* r = new_qix_search_result();
  qix_search_query* q = new_qix_search_query();
  d_string* text = new_d_string(256);
  q->to = 10;
  r->total = 5;
  const char* urls[] = {"u1", "u2"};
  for (uint32_t i = 0; i < 2; i++) {
    set_d_strings(r->urls, i, urls[i]);
    set_float_array(r->scores, i, 0.5f * (float)(i + 1));
    set_int_array(r->dates, i, 20200101 + (int32_t)i);
    set_d_strings(r->bool_texts, i, "site:a; ");
    set_d_strings(r->concordances, i, i ? "ccdline=a\nccdline=b" : "one");
    set_d_strings(r->infos, i, "title=x\nlang=en");
  }
  r->entry_count = 2;
  set_d_strings(r->term_texts, 0, "site:a");
  set_int_array(r->term_counts, 0, 2);
  r->term_count = 1;
  write_reply_qix(text, r, nullptr, q, nullptr);
  fuzz::add_seed(out, 0, text->buf);
  out.push_back(std::string(1, '\0') + "NB_GLOBAL_DOCS=100\nNB_ORS=2\n12\n3\n");
  out.push_back(std::string(1, '\0') + "ping_version=1\nOK\n");
  out.push_back(std::string(1, '\1') +
                "PING ENDRQ\nFSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=1 TYPE=\"title\" "
                "QUERY=\"apple\" ENDTYPE ENDRQ\nBSEARCH FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 "
                "QUERY={apple} ENDRQ\nGETDOC a/b\nISEARCH TERMS=\"apple,pie\" ENDRQ\n");
  free_d_string(text);
  free_qix_search_query(q, 0);
  release_qix_search_result(r);
}
