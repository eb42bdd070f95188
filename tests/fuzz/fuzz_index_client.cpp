// Index client input. Selector 0: the bytes as a server's reply, read by the
// client's reply reader; a complete reply is written back, read again and
// written again, which must give the same bytes. Selector 1: the bytes as a
// server list file; its servers written as a list and loaded again must give
// the same list.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "search/serve/protocol/qix_client.h"
#include "search/serve/protocol/qix_client_test_util.h"
#include "harness.h"

namespace {

// 1 and out = the reply written back when bytes read as a complete reply.
int32_t read_reply(const std::string& bytes, std::string& out) {
  qix_client_reply* reply = new_qix_client_reply();
  if (!reply) return 0;
  qix_line_source src;
  init_memory_line_source_qix_client(&src, bytes.data(), bytes.size());
  int32_t n = read_reply_qix_client(&src, reply);
  if (n >= 0) {
    if ((uint32_t)n != reply->document_count) abort();
    out = qix_client_test::reply_text(reply);
  }
  free_qix_client_reply(reply, 0);
  return n >= 0;
}

// out = the list of the servers the file at path names.
void load_list(const char* path, std::string& out) {
  qix_client* c = load_server_list_qix_client(path);
  if (!c) return;
  out = qix_client_test::server_list_text(c);
  free_qix_client(c, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes((const char*)data + 1, size - 1);
  if (fuzz::pick(data[0], 2) == 0) {
    std::string first, second, third;
    if (!read_reply(bytes, first)) return 0;
    if (!read_reply(first, second)) abort();
    if (!read_reply(second, third) || second != third) abort();
  } else {
    std::string path = std::string(fuzz::scratch_dir()) + "/servers";
    if (!fuzz::write_file(path, (const uint8_t*)bytes.data(), bytes.size())) return 0;
    std::string first, second;
    load_list(path.c_str(), first);
    if (!fuzz::write_file(path, (const uint8_t*)first.data(), first.size())) return 0;
    load_list(path.c_str(), second);
    if (first != second) abort();
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  qix_client_reply* reply = new_qix_client_reply();
  reply->nb_doc = 2;
  add_alert_qix_client_reply("BOOLEAN", "lang:fr 3\nlang:en 1\n", reply);
  append_d_strings(reply->documents, "url=a\ntitle=A\n");
  append_d_strings(reply->documents, "url=b\ntitle=B\nccd=x\n");
  reply->document_count = 2;
  fuzz::add_seed(out, 0, qix_client_test::reply_text(reply));
  fuzz::add_seed(out, 0, "NB_DOC=1\r\nNB_DOC_VAR=0.5\nurl=c\n\nALERT=X\nEND_ALERT\n");
  free_qix_client_reply(reply, 0);
  qix_client* c = new_qix_client();
  add_server_qix_client(c, "a", 7000);
  add_server_qix_client(c, "b.example", 7001);
  fuzz::add_seed(out, 1, qix_client_test::server_list_text(c));
  fuzz::add_seed(out, 1, "host\r\n\n:12\nx:y:3\n");
  free_qix_client(c, 0);
}
