// The index client: request records written as request text, a list of index
// servers tried in turn, and replies read into documents, alerts and term
// information.
//
// Request operations give the number of documents read, or -1 "NO SERVER
// CONNECTION", -2 "SERVER TIMEOUT", -3 "SOCKET ERROR", -4 "INVALID REQUEST"
// (a caller's value does not fit its clause: nothing was sent); the text is
// also the reply's error text.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;
struct sc_server_conn;
struct sc_server_conn_pool;
struct qix_protocol_handler;

// Where reply lines come from: next gives 1 and the line (without CR or LF),
// 0 when the lines ran out (end, time-out, error or a line over 64 MiB).
struct qix_line_source {
  int32_t (*next)(qix_line_source* source, d_string* line);
  sc_server_conn* reader;  // socket sources
  const char* text;        // memory sources
  uint64_t length;
  uint64_t pos;
  uint32_t timeout_us;
  uint32_t pad44;
};
static_assert(sizeof(qix_line_source) == 48);

// A source over length bytes of text (not copied).
void init_memory_line_source_qix_client(qix_line_source* source, const char* text, uint64_t length);
// A source over a connection reader, each wait up to timeout_us.
void init_socket_line_source_qix_client(qix_line_source* source, sc_server_conn* reader, uint32_t timeout_us);

struct qix_client {
  uint32_t mode;               // 0 remote servers; 1 bound to a local index
  uint32_t pad4;
  d_strings* host_names;
  int_array* ports;
  uint32_t server_count;
  int32_t last_server;         // -1 before the first request
  int32_t* connections;        // per server, -1 when closed
  sc_server_conn** line_readers;
  sc_server_conn_pool* reader_pool;
  qix_line_source line_source;
  uint32_t keep_connections;
  uint32_t timeout_us;         // connecting, sending and each read
  qix_protocol_handler* local_handler;
  void* parts_holder;
  void* router;
  void* local_index;
  void* local_context;
  uint32_t capacity;           // room of connections and line_readers
  uint32_t pad148;
};
static_assert(offsetof(qix_client, host_names) == 8);
static_assert(offsetof(qix_client, server_count) == 24);
static_assert(offsetof(qix_client, line_source) == 56);
static_assert(offsetof(qix_client, keep_connections) == 104);
static_assert(offsetof(qix_client, local_handler) == 112);
static_assert(sizeof(qix_client) == 160);

struct qix_client_request {
  uint32_t kind;               // 0 FSEARCH, 1 BSEARCH, 2 ISEARCH
  uint32_t pad4;
  d_string* index_prefix;
  d_string* sort_expression;
  int32_t from, to;
  int32_t from_date, to_date;
  int32_t sort;
  uint32_t pad44;
  d_string* stfd;
  d_string* query_part;
  int32_t max_bln;
  uint32_t pad68;
  d_string* bln_lists;
  d_string* concept_return;
  int32_t bln_disp;
  uint32_t pad92;
  d_string* bsearch_terms;
  d_string* bln_constraints;
  d_string* normbool;
  uint32_t normbool_length;
  uint32_t pad124;
  d_string* dump_text;
  d_string* dump_file;
  uint32_t dump_flag;
  uint32_t pad148;
  d_string* nbterm_values;
  uint32_t brace_dialect;
  uint32_t time_sampling;
  d_string* isearch_terms;
  int32_t rel_cosine, rel_proximity, rel_position, rel_density, rel_freshness;
  uint32_t field_weight_count;
  d_strings* field_names;
  int_array* field_weights;
  d_string* session_key;
  d_string* dump_field;
  d_string* dump_term;
  uint32_t dump_option;
  uint32_t location;
  float max_dist;
  uint32_t loc_x_flag;
  float loc_x;
  uint32_t loc_y_flag;
  float loc_y;
  uint32_t loc_z_flag;
  float loc_z;
  int32_t ccd_disp, ccd_line_width, ccd_max_lines, ccd_max_lines_per_word;
  uint32_t invalid;            // 1 when a setter was given a value that does not fit its clause
};
static_assert(offsetof(qix_client_request, index_prefix) == 8);
static_assert(offsetof(qix_client_request, stfd) == 48);
static_assert(offsetof(qix_client_request, nbterm_values) == 152);
static_assert(offsetof(qix_client_request, isearch_terms) == 168);
static_assert(offsetof(qix_client_request, field_names) == 200);
static_assert(offsetof(qix_client_request, location) == 244);
static_assert(offsetof(qix_client_request, ccd_disp) == 276);
static_assert(sizeof(qix_client_request) == 296);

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
static_assert(offsetof(qix_client_reply, documents) == 16);
static_assert(offsetof(qix_client_reply, alert_count) == 32);
static_assert(sizeof(qix_client_reply) == 64);

// A new index client with no servers and no connection (each wait 20 seconds at most); add
// servers with add_server_qix_client. Free it with free_qix_client. Null when no memory.
qix_client* new_qix_client(void);
// A new index client whose servers are read from the file at path: one server a line,
// "host:port" (a port outside 0 to 65535, or a line without ":", gives port 0), CR and
// empty lines skipped. A file that cannot be opened gives a client without servers, with
// no report. Free it with free_qix_client. Null when no memory.
qix_client* load_server_list_qix_client(const char* path);
// Closes every open connection of the index client and frees it with its server list
// (and, for a client bound to a local index, that index and its handler), whatever owner
// is given. Nothing for null.
void free_qix_client(qix_client* client, int32_t owner);
// Appends a server (host name and port) to those the requests are sent to, in turn.
void add_server_qix_client(qix_client* client, const char* host, int32_t port);
// The host name of the index client's first server; "" when it has none. The
// client owns the text; it stays valid until its server list changes.
const char* get_first_host_qix_client(qix_client* client);
// The port of the index client's first server; -1 when it has no servers. client must not
// be null.
int32_t get_first_port_qix_client(qix_client* client);
// Removes server i (from 0) from the index client's servers, closing its
// connection; the servers after it move up one place. Nothing when i is not
// less than the server count.
void remove_server_qix_client(qix_client* client, uint32_t i);
// Sets whether the index client keeps a server connection open after a complete reply
// (non-zero) so the next request reuses it, or closes it after each request (0, the
// default). client must not be null.
void set_keep_connections_qix_client(qix_client* client, uint32_t keep);
// Sets the time in microseconds the index client allows for connecting to a server, for
// sending a request and for each read of its reply; a wait that runs out fails the
// request (-2 "SERVER TIMEOUT" or -3 "SOCKET ERROR"). client must not be null.
void set_timeout_qix_client(qix_client* client, uint32_t timeout_us);

// Writes request as request text (an empty line for NULL) to the index
// client's servers, tried in turn (or hands it to the client's local index),
// and reads the reply into reply. Returns the number of documents read, or
// -1 "NO SERVER CONNECTION", -2 "SERVER TIMEOUT", -3 "SOCKET ERROR", or -4
// "INVALID REQUEST" when a value given to the request does not fit its clause
// (nothing is then sent); the text is also the reply's error text.
int32_t search_qix_client(qix_client_reply* reply, qix_client_request* request, qix_client* client);
// Sends the request text text as one line to the index client's servers, tried in turn
// (or to its local index), and reads the reply into reply (reset first). Returns the
// number of documents read, or -1 "NO SERVER CONNECTION", -2 "SERVER TIMEOUT", -3
// "SOCKET ERROR", or -4 "INVALID REQUEST" when text holds a CR or LF (nothing sent); the
// text is also the reply's error text. No argument may be null.
int32_t send_request_qix_client(qix_client_reply* reply, const char* text, qix_client* client);
// Sends "PING ENDRQ" to the index client's servers, tried in turn, and reads the answer
// into reply (reset first). Returns the number the server gave in its "ping_version="
// line, -1 when the reply had none, or on failure -1 "NO SERVER CONNECTION", -2 "SERVER
// TIMEOUT" or -3 "SOCKET ERROR" (the text is also the reply's error text). Neither reply
// nor client may be null.
int32_t ping_qix_client(qix_client_reply* reply, qix_client* client);
// Asks the index client's server for the stored document url ("GETDOC url") and appends
// its lines, each followed by a line feed, to out up to the "_END_DOC" marker. Returns 1
// when the whole document came, 0 when url holds a line end, no server answers, the send
// fails or the reply ends early (out may then hold part of it). Nothing is reported.
int32_t get_doc_qix_client(d_string* out, const char* url, qix_client* client);
// Reads a reply from source; the document count, or -3 "SOCKET ERROR" when it ended before "OK".
int32_t read_reply_qix_client(qix_line_source* source, qix_client_reply* reply);
// Reads a term-information reply into the reply's term information; 0 at
// "END_INFO" or "OK", or -3 "SOCKET ERROR" when the source ended before either.
int32_t read_term_info_qix_client(qix_line_source* source, qix_client_reply* reply);

// A new index request with every clause empty: an FSEARCH for hits 0 to 9, dates from 0 to
// 99999999, sort 0, the process-wide dialect. Free it with free_qix_client_request. Null
// when no memory.
qix_client_request* new_qix_client_request(void);
// Frees the index request with every clause text it holds, whatever owner is given.
// Nothing for null.
void free_qix_client_request(qix_client_request* request, int32_t owner);
// Empties every clause of the index request, leaving it as a new request (FSEARCH, to date
// 30000000, the process-wide dialect, valid again). request must not be null.
void reset_qix_client_request(qix_client_request* request);
// Writes the index request as request text into out (emptied first), e.g. "FSEARCH
// INDEX_PREFIX=\"...\" ... ENDRQ", without a line end; clauses left empty are left out.
// Neither out nor request may be null.
void write_request_qix_client(d_string* out, const qix_client_request* request);
// 1 when every value of request fits its clause, else 0.
int32_t check_request_qix_client(const qix_client_request* request);

// ---- reply
// A new, empty reply for the index client's requests (no documents, alerts, error or term
// information), reused from request to request; free it with free_qix_client_reply. Null
// when no memory (reported by the memory layer).
qix_client_reply* new_qix_client_reply(void);
// Frees the index reply with its documents, alerts, error text and term information,
// whatever owner is given; texts read from it become invalid. Nothing for null.
void free_qix_client_reply(qix_client_reply* reply, int32_t owner);
// Empties the index reply for reuse: no documents, no error text, no alerts and no term
// information (memory kept); texts read from it before become invalid. reply must not be
// null.
void reset_qix_client_reply(qix_client_reply* reply);
// Appends an alert with copies of name and text to the index reply (an alert a reply
// carries, readable by name). Nothing is added when no memory is left. No argument may be
// null.
void add_alert_qix_client_reply(const char* name, const char* text, qix_client_reply* reply);
// Copies document block i (from 0) of the index reply, its lines from the "url=" line on,
// into out; out is set to "" when i is past the documents read. Neither out nor reply may
// be null.
void get_doc_qix_client_reply(d_string* out, qix_client_reply* reply, uint32_t i);
// 1 and the value of the first line of block i beginning with name and "=", else 0.
int32_t get_doc_value_qix_client_reply(qix_client_reply* reply, uint32_t i, const char* name, d_string* out);
// Copies the error text of the index client's reply into out ("" when the
// request succeeded; else "NO SERVER CONNECTION", "SERVER TIMEOUT", "SOCKET
// ERROR" or "INVALID REQUEST").
void get_error_qix_client_reply(d_string* out, qix_client_reply* reply);
// Looks for the first alert named name (exact match) in the index reply: when found,
// copies its text into out and returns 1; else returns 0 with out untouched. No argument
// may be null.
int32_t get_alert_qix_client_reply(d_string* out, const char* name, qix_client_reply* reply);
// Appends value and count of every "field:value count" line of the "BOOLEAN"
// alerts whose field is field; the number appended.
int32_t get_bool_alert_values_qix_client_reply(d_strings* values, int_array* counts, const char* field,
                                               qix_client_reply* reply);
// Copies the term information of the index client's reply (the lines an
// ISEARCH request's reply carries) into out; "" when it has none.
void get_term_info_qix_client_reply(d_string* out, qix_client_reply* reply);
// The reply value *v scaled: (*v - 1000) / 10 when *v is greater than 1000,
// else 0. v must not be null.
int32_t scaled_value_qix_client(const int32_t* v);

// Sets, process-wide, the dialect that every index request made or reset from now on is
// written in: nonzero braces (QUERY={...}, the initial setting), 0 the older quoted form
// (QUERY="..."). Requests already made keep theirs. Not locked: set it before other
// threads make requests.
void set_brace_dialect_qix_client(uint32_t value);
// Sets the ranks of the first and the last hit the index request asks for
// (FROM= and TO=, counted from 0; 0 and 9 for a new request).
void set_range_qix_client_request(qix_client_request* r, int32_t from, int32_t to);
// Sets the date range of the hits the index request r asks for: from_date and to_date,
// written FROMDATE= and TODATE= (0 and 99999999 for a new request). r must not be null.
void set_dates_qix_client_request(qix_client_request* r, int32_t from_date, int32_t to_date);
// Sets the sort code of the index request r, written SORT= (0 for a new request). r must
// not be null.
void set_sort_qix_client_request(qix_client_request* r, int32_t sort);
// Sets the STFD= clause of the index request to a copy of text, written as
// given ("" leaves the clause out); text holding CR or LF marks the request
// invalid (its search then gives -4 "INVALID REQUEST").
void set_stfd_qix_client_request(qix_client_request* r, const char* text);
// Sets the boolean display value of the index request r, written BLNDISP= (0 for a new
// request). r must not be null.
void set_bln_disp_qix_client_request(qix_client_request* r, int32_t value);
// Sets the dialect this index request's later clauses are written in: nonzero
// braces ("QUERY={...}"), 0 the older quoted form. A new or reset request
// takes the process-wide dialect.
void set_brace_dialect_qix_client_request(qix_client_request* r, uint32_t value);
// Sets the concordance clauses of the index request: CCD_DISP=,
// CCD_LINE_WIDTH=, CCD_MAX_LINES= and CCD_MAX_LINES_PER_WORD=; a value of
// 100000000 leaves its clause out.
void set_concordance_qix_client_request(qix_client_request* r, int32_t disp, int32_t line_width, int32_t max_lines,
                                        int32_t max_lines_per_word);
// Sets the relevance weights of the index request, written as
// "REL=COSINE:c,PROXIMITY:p,POSITION:q,DENSITY:d,FRESHNESS:f" only when one of
// the last four is not 0 (a new request has cosine 1 and the rest 0).
void set_relevance_qix_client_request(qix_client_request* r, int32_t cosine, int32_t proximity, int32_t position,
                                      int32_t density, int32_t freshness);
// Adds field with the weight weight to the FIELD_WEIGHTS clause of the index request (how
// much matches in that field count in relevance), written "field:weight". A field holding
// a double quote or a line end marks the request invalid (its search then gives -4
// "INVALID REQUEST"). Neither r nor field may be null.
void add_field_weight_qix_client_request(qix_client_request* r, const char* field, int32_t weight);
// Sets the time sampling clause of a BSEARCH index request: 1 TIMESAMPLINGBYDAY, 2
// TIMESAMPLING, 3 TIMESAMPLINGBYYEAR; 0 or another value writes none. r must not be null.
void set_time_sampling_qix_client_request(qix_client_request* r, uint32_t sampling);
// Makes the index request an ISEARCH (term information) request for terms, written
// "ISEARCH TERMS=\"terms\" ENDRQ". Terms holding a double quote or a line end mark the
// request invalid (its search then gives -4 "INVALID REQUEST"). Neither r nor terms may
// be null.
void set_isearch_terms_qix_client_request(qix_client_request* r, const char* terms);
// Makes the index request a BSEARCH (boolean search) request for query, written
// QUERY={query} in the brace dialect or QUERY="query" in the older one. A line end, or
// unbalanced braces (brace dialect) or a double quote (older dialect), marks the request
// invalid (its search then gives -4 "INVALID REQUEST"). Neither r nor query may be null.
void set_bsearch_query_qix_client_request(qix_client_request* r, const char* query);
// Adds a typed query clause: the query over the types, with the boolean terms and a weight.
void add_type_clause_qix_client_request(qix_client_request* r, const char* query, const char** types,
                                        uint32_t type_count, const char** bterms, uint32_t bterm_count,
                                        int32_t weight);
// Adds a typed query clause given as a simple query to the index request
// (making it an FSEARCH): TYPE= the types in double quotes, SQUERY={squery},
// the boolean terms as BTERM= when any, then WEIGHT=weight and ENDTYPE. A
// type or term holding a double quote or a line end, or a squery with a line
// end or unbalanced braces, marks the request invalid (its search then gives
// -4 "INVALID REQUEST").
void add_type_clause_squery_qix_client_request(qix_client_request* r, const char* squery, const char** types,
                                               uint32_t type_count, const char** bterms, uint32_t bterm_count,
                                               int32_t weight);
// Sets the boolean terms of a BSEARCH index request: BTERM= the bterm_count terms of
// bterms a hit must have, NBTERM= the nbterm_count terms of nbterms it must not have. Each
// term is "field:value", encoded as the index's boolean field term and quoted, the terms
// joined by ","; a term that does not encode is skipped and a list left empty writes no
// clause. A term holding a double quote or a line end marks the request invalid (its
// search then gives -4 "INVALID REQUEST"). r must not be null.
void set_bsearch_terms_qix_client_request(qix_client_request* r, const char** bterms, uint32_t bterm_count,
                                          const char** nbterms, uint32_t nbterm_count);
// Sets the NBTERM= clause of the index request r to the count boolean field values a hit
// must not have, value i of field fields[i], replacing the earlier ones; each pair is
// encoded as the index's boolean term (quoted in the brace dialect), a pair that does not
// encode is skipped. A field or value with a line end, or a field with a double quote,
// marks the request invalid (its search then gives -4 "INVALID REQUEST"). No argument may
// be null when count is not 0.
void set_nbterm_values_qix_client_request(qix_client_request* r, uint32_t count, const char** fields,
                                          const char** values);
// Adds to the NORMBOOL= clause of the index request r a group of count boolean field
// values (value i of field fields[i]) of which a hit needs at least one; groups are joined
// by "|". Pairs that do not encode are skipped; a field or value with a
// line end, or a field with a double quote, marks the request invalid (its search then
// gives -4 "INVALID REQUEST"). No argument may be null when count is not 0.
void add_normbool_group_qix_client_request(qix_client_request* r, uint32_t count, const char** fields,
                                           const char** values);
// Sets the boolean fields (count names in fields) whose value lists come back with the
// hits of the index request r, written BLNRTN=, with at most max_bln values each (MAXBLN=;
// 0 leaves the clauses out). A field holding a double quote or a line end marks the
// request invalid (its search then gives -4 "INVALID REQUEST").
void set_bln_lists_qix_client_request(qix_client_request* r, const char** fields, uint32_t count, int32_t max_bln);
// Sets the boolean fields whose value lists come with the hits of the index
// request (BLNRTN=), each with its sort code from sort_codes (BLNSORT=), at
// most max_bln values each (MAXBLN=; 0 leaves the clauses out). A field
// holding a double quote or a line end marks the request invalid (its search
// then gives -4 "INVALID REQUEST").
void set_bln_lists_sorted_qix_client_request(qix_client_request* r, const char** fields, uint32_t count,
                                             const uint32_t* sort_codes, int32_t max_bln);
// Sets the CONCEPT_RETURN clause of the index request: the count concepts named in
// concepts, whose counts come back with the hits, and NB_CONCEPT_RETURN=number. A concept
// holding a double quote or a line end marks the request invalid (its search then gives
// -4 "INVALID REQUEST"). r must not be null, nor concepts when count is not 0.
void set_concept_return_qix_client_request(qix_client_request* r, const char** concepts, uint32_t count,
                                           int32_t number);
// Sets the dump clause of an index request in the older quoted dialect: the text
// "text:second" and the file it is dumped to (copied). Nothing for a request in the brace
// dialect. A value holding a double quote or a line end marks the request invalid (its
// search then gives -4 "INVALID REQUEST"). No argument may be null.
void set_dump_qix_client_request(qix_client_request* r, const char* text, const char* second, const char* file);
void set_dump_option_qix_client_request(qix_client_request* r, const char* field, const char* term);
void set_bln_constraints_qix_client_request(qix_client_request* r, const char* constraint);
void set_location_qix_client_request(qix_client_request* r, float max_dist, uint32_t x_flag, float x,
                                     uint32_t y_flag, float y, uint32_t z_flag, float z);
