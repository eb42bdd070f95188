// Allocation failures while the hits of a pass are grouped and a question is
// made for each server (one that cannot be reached, so nothing is accepted):
// a clean failure or the whole grouping at every point, nothing left behind.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "search/exec/authorization/qix_auth_check.h"
#include "search/index/doc_values/auth_set.h"
#include "search/postings/filter/doc_filter.h"
#include "oom_sweep.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

using oom::sweep;

// A loopback port nobody listens on (bound a moment ago, then closed).
int closed_port() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = -1;
  if (bind(s, (sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &n) == 0) port = ntohs(a.sin_port);
  close(s);
  return port;
}

// The groups: server, items and buffer bytes of each, then the item documents.
std::string described(void* p) {
  qix_auth_set* s = (qix_auth_set*)p;
  std::string out = std::to_string(s->type_count) + (s->answered ? " done\n" : "\n");
  for (uint32_t g = 0; g < s->type_count; g++) {
    d_string* b = (d_string*)get_ptr_array(s->texts, g);
    out += std::to_string(get_int_array(s->list, g)) + " " + std::to_string(get_int_array(s->second, g)) + " " +
           std::string(b->buf, (size_t)get_int_array(s->first, g)) + ":";
    for (int32_t j = 0; j < get_int_array(s->second, g); j++) out += " " + std::to_string(get_int_array_2d(s->table, g, j));
    out += "\n";
  }
  return out;
}

TEST(OutOfMemory, AuthorizationQuestions) {
  std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/q/*";
  testing::internal::CaptureStderr();
  sweep("authenticate_user_qix",
        {[&]() -> void* {
           qix_auth_set* state = new_qix_auth_set();
           qix_auth_settings settings = {1, 1, new_d_strings(4), new_d_string(4)};
           qix_auth_hits hits = {4, 0, new_int_array(4), new_d_strings(4), new_int_array(4)};
           bool made = state && settings.urls && settings.proxy && hits.docs && hits.access && hits.servers &&
                       set_d_strings(settings.urls, 6, url.c_str());
           const char* access[] = {"alpha", "", "gamma-long-access-string", "d"};
           for (uint32_t j = 0; made && j < 4; j++)
             made = set_int_array(hits.docs, j, (int32_t)(j * 7)) && set_int_array(hits.servers, j, j % 2 ? 5 : 6) &&
                    append_d_strings(hits.access, access[j]) != 100000000;
           uint32_t items = 0;
           if (made) {
             authenticate_user_qix(&settings, state, "user name", &hits);
             for (uint32_t g = 0; g < state->type_count; g++) items += (uint32_t)get_int_array(state->second, g);
           }
           free_d_strings(settings.urls, 0);
           free_d_string(settings.proxy);
           free_array(hits.docs);
           free_d_strings(hits.access, 0);
           free_array(hits.servers);
           // A grouping that memory cut short is a failed load here.
           if (!made || items != 4) {
             release_qix_auth_set(state);
             return nullptr;
           }
           return state;
         },
         described, [](void* p) { release_qix_auth_set((qix_auth_set*)p); }});
  testing::internal::GetCapturedStderr();
}

}  // namespace
