// Trimming a user's search to the documents external authorization servers
// let the user see.
//
// One pass: the hits are grouped by the server that judges them and each
// server is asked once, with one HTTP POST of the user name and the hits'
// access strings (all integers 32-bit big-endian):
//   0, U, the U bytes of the user name, n, then n items: L, the L bytes of one
//   access string.
// The reply is exactly 4n bytes, n big-endian words; word j = 1 lets the user
// see item j's document, any other value does not. A reply of another length,
// a status other than 200 or a server that cannot be reached accepts nothing
// of its group; a group whose server has no URL is never asked.
//
// The authorized run repeats passes with more hits until more than the
// requested number are visible (or the total stops growing), then runs the
// request once more for the reply. A search on an index with access data
// whose request names no user sees nothing.
//
// Runs on the caller's thread; the state belongs to one request execution.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct qix;
struct qix_auth_set;
struct qix_request;
struct qix_search_result;
struct qix_query_context;
struct qix_protocol_holder;
struct int_array;
struct d_string;
struct d_strings;

// What the index server configures (read only here).
struct qix_auth_settings {
  uint32_t timeout;          // seconds, set on every question
  uint32_t enabled;          // 1 when authorization is on
  d_strings* urls;           // by authorization-server number; a final "*" stands for the user
  d_string* proxy;           // empty or none: no proxy
};
static_assert(sizeof(qix_auth_settings) == 24);
static_assert(offsetof(qix_auth_settings, urls) == 8);
static_assert(offsetof(qix_auth_settings, proxy) == 16);

// The hit list of one pass, as the result list fills it: per hit its document
// number, its document's access string and the number of the server that
// judges it.
struct qix_auth_hits {
  uint32_t count;
  uint32_t pad4;
  int_array* docs;
  d_strings* access;
  int_array* servers;
};
static_assert(sizeof(qix_auth_hits) == 32);
static_assert(offsetof(qix_auth_hits, docs) == 8);
static_assert(offsetof(qix_auth_hits, access) == 16);
static_assert(offsetof(qix_auth_hits, servers) == 24);

// The reply's totals: the total hit count and the number of authorized hits.
struct qix_auth_totals {
  uint32_t total;
  uint32_t authorized;
};
static_assert(sizeof(qix_auth_totals) == 8);

// One request as the authorized run sees it: the records the execution steps
// take, and the members of the request and its result that the run reads and
// sets. The query engine fills it for each request.
struct qix_auth_run {
  qix_search_result* result;
  qix_request* request;
  qix_query_context* context;       // the execution state
  void* question_options;
  uint32_t search;                  // 1 for a request of the search kind
  uint32_t asked;                   // hits the request asks for
  uint32_t pass;                    // 1 while an authorization pass runs
  uint32_t counters[2];             // the request's two per-pass counters
  uint32_t total;                   // the total hit count of the last execution
  const char* user;                 // the user the options name, or none
  qix_auth_set* auth;               // the request's authorization state
  qix_auth_hits* hits;              // the pass's hit list
};
static_assert(sizeof(qix_auth_run) == 80);
static_assert(offsetof(qix_auth_run, search) == 32);
static_assert(offsetof(qix_auth_run, counters) == 44);
static_assert(offsetof(qix_auth_run, user) == 56);
static_assert(offsetof(qix_auth_run, hits) == 72);

// Clears state, asks the servers about hits for user (none taken as ""), sets
// the state's done flag; the number of items accepted. The accepted documents
// are the bytes set to 1 in the state's flags.
uint32_t authenticate_user_qix(const qix_auth_settings* settings, qix_auth_set* state, const char* user,
                               const qix_auth_hits* hits);
// Marks the documents of the state's group g that a server's reply accepts:
// exactly 4n bytes for the group's n items, word j = 1 accepting item j. The
// number accepted; 0 for a reply of any other length.
uint32_t read_auth_reply_qix(qix_auth_set* state, uint32_t group, const void* reply, uint64_t length);
// Empties every table of the state, frees its request buffers; no groups, not done.
void clear_auth_state_qix(qix_auth_set* state);

// Runs one request through the execution steps and trims its result to what
// its user may see, the authorized count stored in totals. index none means
// the server state's default index. Each pass runs the request marked as a
// pass for the run's number of hits; a pass that produced a result gives the
// run its total and, over a single index, its hit list. The final run asks
// for the request's own window with the authorization state applied. Each
// execution is execute (none: execute_request_qix, then gather_results_qix)
// given the run, the index and server.
typedef void (*qix_auth_executor)(qix_auth_run* run, qix* index, qix_protocol_holder* server);
void run_request_authorized_qix(qix_auth_totals* totals, qix_auth_run* run, qix* index,
                                const qix_auth_settings* settings, qix_protocol_holder* server,
                                qix_auth_executor execute = nullptr);
