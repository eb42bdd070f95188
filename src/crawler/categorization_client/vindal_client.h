// vindal_client: the client of a remote categorization server. The server
// holds categorization, concepts and ruxo (fact) projects and answers a
// line protocol over TCP; the client sends one document with its settings
// and reads back categories, concepts or facts.
//
// One exchange at a time runs on a client: each run operation holds the
// client's mutex from the connection to the last reply line, so many threads
// may share one client. Every read of an exchange waits at most
// banner_timeout per byte, and a reply line longer than 64 KiB fails it. A
// connection is closed after every exchange, failed or not, and after a
// failed greeting or listing.
//
// Operations return 0 on success and -1 on failure; nothing is reported
// through the error handler. The server's error text after an exchange and
// the version line of a fact query to an old server go to standard error.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;
struct ptr_array;

// Reply lines longer than this fail the exchange.
constexpr uint32_t VINDAL_MAX_LINE = 65536;

// The server list stands first: the sentiment server's client begins with
// the same three members, so one add_server serves both.
struct vindal_client {
  uint32_t server_count;
  uint32_t pad0;
  d_strings* hosts;               // host of server i
  int_array* ports;               // port of server i
  uint32_t banner_timeout;        // microseconds per byte of every reply read; 20 s
  int32_t socket;                 // the open connection; 0 or less: none
  d_strings* mcat_projects;       // the server's projects, in its order
  d_strings* concepts_projects;
  d_strings* ruxo_projects;
  d_string* line;                 // the last line read; also composes commands
  int32_t major;                  // protocol version; 3.15 until a greeting
  int32_t minor;
  d_string* error_text;           // the server's last error message
  pthread_mutex_t* lock;          // held for a whole exchange
  char* inbox;                    // bytes received and not yet read as lines
  uint32_t inbox_start;
  uint32_t inbox_end;
};
static_assert(offsetof(vindal_client, server_count) == 0);
static_assert(offsetof(vindal_client, hosts) == 8);
static_assert(offsetof(vindal_client, ports) == 16);
static_assert(offsetof(vindal_client, banner_timeout) == 24);
static_assert(offsetof(vindal_client, socket) == 28);
static_assert(offsetof(vindal_client, mcat_projects) == 32);
static_assert(offsetof(vindal_client, line) == 56);
static_assert(offsetof(vindal_client, major) == 64);
static_assert(offsetof(vindal_client, minor) == 68);
static_assert(offsetof(vindal_client, error_text) == 72);
static_assert(offsetof(vindal_client, lock) == 80);
static_assert(offsetof(vindal_client, inbox) == 88);
static_assert(sizeof(vindal_client) == 104);

// Bytes the client receives at once into its inbox.
constexpr uint32_t VINDAL_INBOX = 4096;

// The settings and document of one exchange. The crawler sets only a project
// name, the document and its format; the rest keep their initial values.
struct vindal_request {
  d_strings* mcat_project_names;
  d_strings* concepts_project_names;
  d_strings* ruxo_project_names;
  d_string* document;
  uint32_t document_format;            // 0 XML, 1 plain text; 1
  uint32_t get_match_positions;        // 0
  uint32_t mcat_longest_match;         // 1
  uint32_t mcat_relevancy_type;        // 2
  int32_t mcat_use_cutoff;             // 0
  float mcat_default_cutoff;           // 0
  uint32_t skip_qualifier_positions;   // 0
  uint32_t concepts_all_activated;     // 1
  uint32_t concepts_all_activated_set; // 0
  uint32_t concepts_match_type;        // 0
  uint32_t concepts_match_type_set;    // 0
  uint32_t concepts_inline_on;         // 0
  d_strings* activation_names;         // concept name of each activation
  int_array* activation_flags;         // on (nonzero) or off
  d_strings* subtree_names;            // concept name of each subtree activation
  int_array* subtree_flags;
  d_strings* concepts_fields;
  d_strings* inline_field_names;       // field of each inline entry
  ptr_array* inline_field_values;      // d_strings of values of each inline entry
  d_string* document_name;
  uint32_t concepts_relevancy_type;    // 0
  uint32_t concepts_use_cutoff;        // 0
  float concepts_default_cutoff;       // 0
  int32_t ruxo_word_concordance;       // 0
  int32_t ruxo_char_concordance;       // 0
  int32_t ruxo_match_type;             // 0
  uint32_t ruxo_longest_match;         // 0
  uint32_t ruxo_remove_duplicate_predicates;  // 0
  uint32_t ruxo_with_concordance;      // 0
  uint32_t ruxo_output_canonical_label;       // 0
};

// One category of a categorization reply.
struct vindal_category_result {
  d_string* name;
  d_string* metadata[8];  // metadata, unique id, comments, links, author, cdate, mdate, rule status
  float relevancy;
  uint32_t number;        // the number that follows the relevancy
  int_array* positions;   // start, end byte offsets, pair by pair
  uint32_t position_count;  // pairs
  uint32_t pad0;
};

// One concept of a concept extraction reply.
struct vindal_concept_result {
  d_string* type;
  d_string* matched_text;  // document bytes from start to end, both included
  d_string* info;
  d_string* metadata[8];
  float relevancy;
  uint32_t start;
  uint32_t end;
  uint32_t pad0;
};
static_assert(offsetof(vindal_concept_result, metadata) == 24);
static_assert(offsetof(vindal_concept_result, relevancy) == 88);
static_assert(offsetof(vindal_concept_result, start) == 92);
static_assert(offsetof(vindal_concept_result, end) == 96);

// One fact, or one concept match, of a fact reply.
struct vindal_fact_result {
  d_string* name;
  d_string* matched_text;
  d_string* context;
  d_string* full_path;
  d_string* info;
  d_string* canonical;
  uint32_t char_start, char_end, word_start, word_end;
  uint32_t label_char_start, label_char_end, label_word_start, label_word_end;
  uint32_t arg_count;
  uint32_t pad0;
  d_strings* arg_types;
  d_strings* arg_strings;
};

// One project of a result: its name and the records the reply gave for it.
struct vindal_project {
  d_string* name;
  ptr_array* records;          // category, concept or fact records
  uint32_t record_count;
  uint32_t match_count;        // fact replies: concept matches
  ptr_array* matches;          // vindal_fact_result
  uint32_t kind;               // 1 categorization, 2 concepts, 3 ruxo
  uint32_t pad0;
  d_strings* category_names;   // categorization: names in arrival order
  d_strings* metadata[8];      // and their eight metadata texts
};

// Project records of one kind and the index of the current one.
struct vindal_project_list {
  ptr_array* projects;
  uint32_t count;
  uint32_t current;
};

// The results of one exchange. Records no longer needed wait on the spare
// stacks for reuse instead of being freed.
struct vindal_result {
  d_string* document;
  vindal_project_list mcat;
  vindal_project_list concepts;
  vindal_project_list ruxo;
  uint32_t spare_project_count;
  uint32_t spare_category_count;
  ptr_array* spare_projects;
  ptr_array* spare_categories;
  uint32_t spare_concept_count;
  uint32_t spare_fact_count;
  ptr_array* spare_concepts;
  ptr_array* spare_facts;
};

// ---- client

// A client with no server; null when no memory.
vindal_client* new_vindal_client(void);
// Closes the connection and frees the client with its lists; nothing for null.
void free_vindal_client(vindal_client* client);
// Appends one server; -1 (nothing changes) for no client, no host or a port
// of 0 or less, else 0.
int32_t add_server_vindal_client(vindal_client* client, const char* host, int32_t port);
// A live connection with the project lists known: 0, or -1 (connection closed).
int32_t connect_vindal_client(vindal_client* client);
// 1 when the server holds an error message (now in error_text), else 0.
int32_t get_latest_error_message_vindal_client(vindal_client* client);
// 1 when the server's protocol version is major.minor or later.
int32_t version_at_least_vindal_client(const vindal_client* client, int32_t major, int32_t minor);

// ---- request

// A request with the initial values; null when no memory.
vindal_request* new_vindal_request(void);
// -1 for null, else 0.
int32_t free_vindal_request(vindal_request* request);
// Append a project name; -1 for no request or no name (or no memory), else 0.
int32_t add_mcat_project_vindal_request(vindal_request* request, const char* name);
int32_t add_concepts_project_vindal_request(vindal_request* request, const char* name);
int32_t add_ruxo_project_vindal_request(vindal_request* request, const char* name);
// Copies at most length bytes of text (-1: all), stopping at a NUL; -1 for no
// request or no text, else 0.
int32_t set_document_vindal_request(vindal_request* request, const char* text, int64_t length);
// -1 for no request or format -1, else 0.
int32_t set_document_format_vindal_request(vindal_request* request, int32_t format);

// ---- result

vindal_result* new_vindal_result(void);
// Every record back to the spare stacks, counts and current indexes 0; -1 for null.
int32_t reset_vindal_result(vindal_result* result);
// -1 for null, else 0.
int32_t free_vindal_result(vindal_result* result);
// Gives a concept record back to the spare stack, emptied; -1 when either is null.
int32_t recycle_concept_result_vindal_results(vindal_result* result, vindal_concept_result* record);
// Records of the current project of the kind; 100000000 when there is none.
uint32_t get_nb_categories_vindal_result(vindal_result* result);
uint32_t get_nb_concepts_vindal_result(vindal_result* result);
uint32_t get_nb_facts_vindal_result(vindal_result* result);
// The name at index in the current project of the kind; null beyond.
const char* get_category_vindal_result(vindal_result* result, uint32_t index);
const char* get_concept_vindal_result(vindal_result* result, uint32_t index);
const char* get_fact_vindal_result(vindal_result* result, uint32_t index);

// ---- exchanges: 0 when every named project was answered, else -1

int32_t run_categorization_vindal_client(vindal_client* client, vindal_request* request, vindal_result* result);
int32_t run_concept_extraction_vindal_client(vindal_client* client, vindal_request* request,
                                             vindal_result* result);
int32_t ruxo_query_vindal_client(vindal_client* client, vindal_request* request, vindal_result* result);
