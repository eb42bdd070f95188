// Categorization server replies: the bytes after the selector are what a
// server sends on a new connection (greeting, project lists, then the reply
// of one exchange), played through a socket pair to the categorization,
// one_concept or fact exchange the selector picks. The client must fail or
// succeed cleanly whatever the bytes, and every record it keeps must point
// inside the document it sent.
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "harness.h"
#include "crawler/categorization_client/vindal_client.h"
#include "crawler/categorization_client/vindal_internal.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

const char* const DOCUMENT = "the red car and the blue boat";

// The reply is written whole before the exchange starts: inputs are cut to
// what a socket pair's buffer takes without a reader.
constexpr size_t MAX_REPLY = 150000;

void check(vindal_result* r) {
  uint64_t length = r->document->len;
  for (uint32_t p = 0; p < r->mcat.count; p++) {
    vindal_project* proj = (vindal_project*)get_ptr_array(r->mcat.projects, p);
    for (uint32_t i = 0; i < proj->record_count; i++) {
      vindal_category_result* c = (vindal_category_result*)get_ptr_array(proj->records, i);
      for (uint32_t k = 0; k < c->position_count; k++) {
        uint32_t s = (uint32_t)get_int_array(c->positions, 2 * k), e = (uint32_t)get_int_array(c->positions, 2 * k + 1);
        if (s > e || e >= length) abort();
      }
    }
  }
  for (uint32_t p = 0; p < r->concepts.count; p++) {
    vindal_project* proj = (vindal_project*)get_ptr_array(r->concepts.projects, p);
    for (uint32_t i = 0; i < proj->record_count; i++) {
      vindal_concept_result* c = (vindal_concept_result*)get_ptr_array(proj->records, i);
      if (c->start > c->end || c->end >= length || c->matched_text->len != c->end - c->start + 1) abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t selector = data[0];
  data++;
  size--;
  if (size > MAX_REPLY) size = MAX_REPLY;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  int buffer = 1 << 20;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = send(ends[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += (size_t)n;
  }
  shutdown(ends[1], SHUT_WR);

  vindal_client* client = new_vindal_client();
  vindal_request* request = new_vindal_request();
  vindal_result* result = new_vindal_result();
  client->banner_timeout = 1000000;
  set_document_vindal_request(request, DOCUMENT, -1);
  uint32_t kind = fuzz::pick(selector, 3) + 1;
  // Bit 7 set: the request names no project (the reply goes to the first).
  if (!(selector & 0x80)) {
    add_mcat_project_vindal_request(request, "b");
    add_concepts_project_vindal_request(request, "b");
    add_ruxo_project_vindal_request(request, "b");
  }
  // The client closes its end; the far end goes here.
  exchange_on_socket_vindal(client, ends[0], request, result, kind);
  check(result);
  uint32_t n = kind == 1 ? get_nb_categories_vindal_result(result)
               : kind == 2 ? get_nb_concepts_vindal_result(result)
                           : get_nb_facts_vindal_result(result);
  for (uint32_t i = 0; n != 100000000 && i < n; i++) {
    const char* name = kind == 1 ? get_category_vindal_result(result, i)
                       : kind == 2 ? get_concept_vindal_result(result, i)
                                   : get_fact_vindal_result(result, i);
    if (!name) abort();
  }
  close(ends[1]);
  free_vindal_result(result);
  free_vindal_request(request);
  free_vindal_client(client);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  auto start = [](int minor) {
    std::string s = "QUENBRIX categories/concepts server\nProtocol version 3." + std::to_string(minor) + "\nOK\n";
    s += "NB_MCAT_PROJECTS: 2\n1. a\n2. b\nCURRENT_MCAT_PROJECT: a\nOK\n";
    s += "NB_CONCEPTS_PROJECTS: 2\n1. a\n2. b\nCURRENT_CONCEPTS_PROJECT: a\nOK\n";
    if (minor >= 7) s += "NB_RUXO_PROJECTS: 2\n1. a\n2. b\nCURRENT_RUXO_PROJECT: a\nOK\n";
    return s;
  };
  const std::string no_error = "END_MSG\n";
  fuzz::add_seed(out, 0, start(5) + "NB_CATEGORIES: 1\nSports [0.750000,2][m1][m2][m3][m4][m5][m6][m7][m8]3-8,20-25\n" +
                             no_error);
  fuzz::add_seed(out, 0, start(2) + "NB_CATEGORIES: 2\nA b [0.5][m1][m2][m3][m4][m5][m6][m7]\nC [1.25][][][][][][][x]7-7\n");
  fuzz::add_seed(out, 0, start(15) + "NB_CATEGORIES: 1\nSports\n0.75,2\nm1\n\n\n\n\n\n\nm8\n3-8,9-9\n" + no_error);
  fuzz::add_seed(out, 0, start(15) + "NB_CATEGORIES: 0\nerror text\nEND_MSG\n");
  const std::string one_concept = "RESULT: 1\n\tTYPE: vehicle\n\tINFO: land\n\tSTART_POS: 8\n\tEND_POS: 10\n";
  fuzz::add_seed(out, 1, start(2) + "NB_RESULTS: 1\n" + one_concept + "END\n");
  fuzz::add_seed(out, 1, start(12) + "NB_RESULTS: 1\n" + one_concept + "\tRELEVANCY: 0.5\n[m1][m2][m8]\nEND\n" + no_error);
  fuzz::add_seed(out, 1, start(15) + "NB_RESULTS: 1\n" + one_concept + "\tRELEVANCY: 0.5\nm1\n\n\n\n\n\n\nm8\nEND\n" + no_error);
  const std::string fact =
      "RESULT: 1\n\tCHAR_POS: 4-6\n\tWORD_POS: 1-1\n\tFACT: Owns\n\tMATCH: red car\n\tCONTEXT: the red car\n";
  const std::string args = "x\nNB_ARGS: 1\n\tARG_TYPE: t\n\tARG_STRING: s\n";
  const std::string match = "CONCEPT 1\n\tCHAR_POS: 8-10\n\tWORD_POS: 2-2\n\tTYPE: vehicle\n\tMATCH: car\n";
  fuzz::add_seed(out, 2, start(12) + "NB_RESULTS: 1\n" + fact + args + "NB_RESULTS: 1\n" + match + no_error);
  fuzz::add_seed(out, 2, start(15) + "NB_RESULTS: 1\n" + fact + "\tFULLPATH: /Owns\n" + args + "NB_RESULTS: 1\n" + match +
                             "\tCANONICAL: auto\n\tCHAR_POS: 8-10\n\tWORD_POS: 2-2\n\tINFO: i\n\tFULLPATH: /v\n" + no_error);
  fuzz::add_seed(out, 2, start(6));
}
