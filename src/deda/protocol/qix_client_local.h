// The local request run of the index client: a request text run through a
// protocol handler against the server state's index, its reply read into a
// client reply record.
//
// The index client is not built yet: until it is, each client operation
// here reports "operation not available" (code 0) and gives none or 0.
#pragma once
#include <stdint.h>

#include "deda/protocol/protocol_handler.h"

struct d_string;
struct d_strings;
struct qix;
struct qix_query_context;

struct qix_protocol_handler;

// A reply as the client reads it.
struct qix_client_reply {
  uint32_t nb_doc;            // "NB_DOC="
  float nb_doc_var;           // "NB_DOC_VAR="
  uint32_t document_count;    // document blocks read
  uint32_t pad12;
  d_strings* documents;       // per document the lines of its block, from its "url=" line
  d_string* error_text;
  uint32_t alert_count;
  uint32_t pad36;
  d_strings* alert_names;
  d_strings* alert_texts;
  d_string* term_information;
};

// A new empty reply; none while unavailable.
qix_client_reply* new_qix_client_reply(void);
// Frees the reply; nothing for none.
void free_qix_client_reply(qix_client_reply* reply, int32_t owner);
// Runs request against index (the state's own when none) and reads the reply
// into reply; the number of documents read.
int32_t search_local_qix_client(qix_client_reply* reply, qix_protocol_handler* handler, const char* request,
                                qix* index, qix_query_context* state, uint32_t squery_variant);
// 1 and the value of the first line of document block i that begins with
// name and "=", else 0.
int32_t get_doc_value_qix_client_reply(qix_client_reply* reply, uint32_t i, const char* name, d_string* out);
