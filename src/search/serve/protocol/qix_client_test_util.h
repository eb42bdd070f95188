// Test helpers of the index client: a reply record written back as reply text
// (statistics, document blocks, alerts, "OK"), for round trips of the reader in
// the tests, the fuzz target and the allocation sweep.
#pragma once
#include <stdio.h>

#include <string>

#include "search/serve/protocol/qix_client.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"

namespace qix_client_test {

inline std::string reply_text(const qix_client_reply* r) {
  std::string out = "NB_DOC=" + std::to_string(r->nb_doc) + "\n";
  for (uint32_t i = 0; i < r->document_count; i++) out += get_d_strings(nullptr, r->documents, i);
  for (uint32_t i = 0; i < r->alert_count; i++)
    out += std::string("ALERT=") + get_d_strings(nullptr, r->alert_names, i) + "\n" +
           get_d_strings(nullptr, r->alert_texts, i) + "END_ALERT\n";
  return out + "OK\n";
}

// The servers of a client as a server list file.
inline std::string server_list_text(const qix_client* c) {
  std::string out;
  for (uint32_t i = 0; i < c->server_count; i++)
    out += std::string(get_d_strings(nullptr, c->host_names, i)) + ":" +
           std::to_string(get_int_array(c->ports, i)) + "\n";
  return out;
}

}  // namespace qix_client_test
