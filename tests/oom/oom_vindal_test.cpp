// Allocation failures while the categorization server client reads the
// replies of its three exchanges (played through a socket pair): every
// failure point either fails the exchange with nothing left allocated or
// gives the records a run without failure gives.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "oom_sweep.h"
#include "crawler/categorization_client/vindal_client.h"
#include "crawler/categorization_client/vindal_internal.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

using namespace oom;

namespace {

// The positions in the concept and fact replies count from zero into this text and include their
// last character: 4-6 is "red", 8-10 is "car", and word 2 is "car". Changing the text means
// changing those replies too.
const char* const DOC = "the red car and the blue boat";

// The server's greeting and project lists for protocol 3.minor. The third list is added from minor
// 7 on, so start(5) stops after the concepts projects while start(12) and start(15) go on to the
// last one.
std::string start(int minor) {
  std::string s = "QUENBRIX categories/concepts server\nProtocol version 3." + std::to_string(minor) + "\nOK\n";
  s += "NB_MCAT_PROJECTS: 2\n1. a\n2. b\nCURRENT_MCAT_PROJECT: a\nOK\n";
  s += "NB_CONCEPTS_PROJECTS: 2\n1. a\n2. b\nCURRENT_CONCEPTS_PROJECT: a\nOK\n";
  if (minor >= 7) s += "NB_RUXO_PROJECTS: 1\n1. b\nCURRENT_RUXO_PROJECT: b\nOK\n";
  return s;
}

// One exchange of the kind over the reply; the result on success, else null.
void* exchange(uint32_t kind, const std::string& reply) {
  // One thread plays both ends. The whole reply is queued in the socket before the client runs, so
  // it must fit the socket buffer: nothing reads from the other end while send is at work.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return nullptr;
  send(ends[1], reply.data(), reply.size(), MSG_NOSIGNAL);
  // Closing just the sending half gives the client an end of file after the reply instead of a
  // read that waits forever. The other half stays open, so the client's own requests still have a
  // peer to go to.
  shutdown(ends[1], SHUT_WR);
  vindal_client* c = new_vindal_client();
  vindal_request* q = new_vindal_request();
  vindal_result* r = new_vindal_result();
  // Starts as a failure, so that a refused client, request, result or document ends in the same
  // cleanup as a failed exchange.
  int32_t rc = -1;
  bool handed = false;  // the client closes a connection it was given
  if (c && q && r && set_document_vindal_request(q, DOC, -1) == 0) {
    // From here on ends[0] is the client's to close. Closing it here as well could hit a
    // descriptor number that has been reused in the meantime.
    handed = true;
    add_mcat_project_vindal_request(q, "b");
    add_concepts_project_vindal_request(q, "b");
    add_ruxo_project_vindal_request(q, "b");
    rc = exchange_on_socket_vindal(c, ends[0], q, r, kind);
  }
  if (!handed) close(ends[0]);
  close(ends[1]);
  free_vindal_client(c);
  free_vindal_request(q);
  // The result passes to the caller on success, who drops it through the loader; on failure it is
  // freed here, with whatever records were read into it.
  if (rc != 0) {
    free_vindal_result(r);
    return nullptr;
  }
  return r;
}

// The bar ends each field, so that "ab","c" and "a","bc" give different texts. The length comes
// from the string object, not from a terminating zero.
std::string text(d_string* s) { return std::string(s->buf, s->len) + "|"; }

// Every record of the result, as text.
std::string described(void* p) {
  vindal_result* r = (vindal_result*)p;
  std::string out = text(r->document);
  // The lists are walked by address because the records are untyped pointers: which list a record
  // came from is what decides the struct it is cast to below.
  for (vindal_project_list* l : {&r->mcat, &r->concepts, &r->ruxo}) {
    out += "[" + std::to_string(l->current) + "]";
    for (uint32_t i = 0; i < l->count; i++) {
      vindal_project* proj = (vindal_project*)get_ptr_array(l->projects, i);
      out += text(proj->name);
      for (uint32_t k = 0; k < proj->record_count; k++) {
        void* rec = get_ptr_array(proj->records, k);
        if (l == &r->mcat) {
          vindal_category_result* c = (vindal_category_result*)rec;
          out += text(c->name) + std::to_string(c->relevancy) + std::to_string(c->number);
          for (d_string* m : c->metadata) out += text(m);
          // Positions are stored flat, two integers to a range, hence the doubled count: the two
          // ranges 3-8,20-25 take four entries.
          for (uint32_t j = 0; j < 2 * c->position_count; j++) out += std::to_string(get_int_array(c->positions, j)) + ",";
        } else if (l == &r->concepts) {
          vindal_concept_result* c = (vindal_concept_result*)rec;
          out += text(c->type) + text(c->matched_text) + text(c->info) + std::to_string(c->start) + "-" +
                 std::to_string(c->end) + std::to_string(c->relevancy);
          for (d_string* m : c->metadata) out += text(m);
        } else {
          vindal_fact_result* f = (vindal_fact_result*)rec;
          out += text(f->name) + text(f->matched_text) + text(f->context) + text(f->full_path) +
                 std::to_string(f->arg_count) + get_d_strings(nullptr, f->arg_strings, 0);
        }
      }
      // Matches are kept apart from the records and cast to fact results whichever list they hang
      // on, so a list whose matches had another type would need its own branch here.
      for (uint32_t k = 0; k < proj->match_count; k++) {
        vindal_fact_result* f = (vindal_fact_result*)get_ptr_array(proj->matches, k);
        out += text(f->name) + text(f->canonical) + text(f->info);
      }
    }
  }
  return out;
}

// The kind and the reply are captured by value, so every load replays the same bytes to a new
// client and the loader does not depend on the caller's string.
loader reply_loader(uint32_t kind, const std::string& reply) {
  return {[kind, reply]() { return exchange(kind, reply); }, described,
          [](void* p) { free_vindal_result((vindal_result*)p); }};
}

}  // namespace

TEST(OutOfMemory, CategorizationServerReplies) {
  sweep("categories, one-line form",
        reply_loader(1, start(5) + "NB_CATEGORIES: 2\nSports [0.750000,2][m1][m2][m3][m4][m5][m6][m7][m8]3-8,20-25\n"
                                   "Golf [0.5,1][][][][][][][][x]\nEND_MSG\n"));
  // Here the fields stand on lines of their own, and the blank lines between m1 and m8 keep the
  // places of empty metadata. Removing one would shift m8 and the positions after it.
  sweep("categories, multi-line form",
        reply_loader(1, start(15) + "NB_CATEGORIES: 1\nSports\n0.75,2\nm1\n\n\n\n\n\n\nm8\n3-8,9-9\nEND_MSG\n"));
  // Both concept results share these lines and differ in the metadata line alone: two filled
  // entries in the first, an empty one in the second.
  const std::string concept_lines = "RESULT: 1\n\tTYPE: vehicle\n\tINFO: land\n\tSTART_POS: 8\n\tEND_POS: 10\n";
  sweep("concepts", reply_loader(2, start(12) + "NB_RESULTS: 2\n" + concept_lines + "\tRELEVANCY: 0.5\n[m1][m8]\nEND\n" +
                                        concept_lines + "\tRELEVANCY: 0.5\n[]\nEND\nEND_MSG\n"));
  const std::string fact = "RESULT: 1\n\tCHAR_POS: 4-6\n\tWORD_POS: 1-1\n\tFACT: Owns\n\tMATCH: red car\n\tCONTEXT: c\n"
                           "\tFULLPATH: /Owns\nx\nNB_ARGS: 2\n\tARG_TYPE: t\n\tARG_STRING: s\n\tARG_TYPE: u\n\tARG_STRING: v\n";
  // The second NB_RESULTS block holds a CONCEPT entry with CANONICAL and INFO lines, the fields
  // that the description prints for a project's matches.
  sweep("facts", reply_loader(3, start(15) + "NB_RESULTS: 1\n" + fact +
                                     "NB_RESULTS: 1\nCONCEPT 1\n\tCHAR_POS: 8-10\n\tWORD_POS: 2-2\n\tTYPE: vehicle\n"
                                     "\tMATCH: car\n\tCANONICAL: auto\n\tCHAR_POS: 8-10\n\tWORD_POS: 2-2\n\tINFO: i\n"
                                     "\tFULLPATH: /v\nEND_MSG\n"));
}
