// qix_search_options: a handle search given as option keys with values
// instead of request text. The options are written as an index request,
// parsed, prepared and executed, and the hits copied into a qix_result_set;
// the same request text serves delete-by-query.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct object_pool;
struct ptr_array;
struct u64_array;
struct qix_client_request;
struct qix_protocol_holder;
struct qix_protocol_parser;
struct qix_query_context;
struct qix_request;
struct qix_result_set;
struct qix_search_result;

struct qix_search_options {
  d_strings* keys;                 // each key once
  ptr_array* value_lists;          // d_strings of key i
  u64_array* value_counts;         // values of key i
  uint32_t key_count;
  uint32_t pad28;
  qix_client_request* writer;      // clauses of one request
  qix_request* request;
  qix_search_result* result;
  object_pool* string_pool;        // scratch d_strings
  qix_query_context* context;
  d_string* message;               // why the last request was refused
  d_string* text;                  // the last request text
};
static_assert(sizeof(qix_search_options) == 88);
static_assert(offsetof(qix_search_options, keys) == 0);
static_assert(offsetof(qix_search_options, value_lists) == 8);
static_assert(offsetof(qix_search_options, value_counts) == 16);
static_assert(offsetof(qix_search_options, key_count) == 24);
static_assert(offsetof(qix_search_options, writer) == 32);
static_assert(offsetof(qix_search_options, context) == 64);

// New handle search options holding only the key "sortexpr" with the value "(cosine)"
// (hits ranked by cosine relevance), with their own request and result work records;
// free them with free_qix_search_options. Null when no memory.
qix_search_options* new_qix_search_options(void);
// Resets the handle search options to the state of new ones: every key dropped but
// "sortexpr" = "(cosine)", the request, result, message and text emptied. A null record
// is reported "reset_qix_search_options: no search options given." (code 0).
void reset_qix_search_options(qix_search_options* options);
// Frees the handle search options with their keys and values, request and result work
// records and query context (an index still loaded through them is dropped); results
// read from them become invalid. Nothing for null.
void free_qix_search_options(qix_search_options* options);
// Sets the value of key in the handle search options to a copy of value alone, dropping
// the key's earlier values (the key is added when new). Nothing for a null key or value or
// when no memory. A null options record is reported "set_qix_search_options: no search
// options given." (code 0).
void set_qix_search_options(qix_search_options* options, const char* key, const char* value);
// Appends value to key's list (the key is appended when new); with no value
// only the key is added.
void add_qix_search_options(qix_search_options* options, const char* key, const char* value);
// Value list of key (ignoring case) and its count; none and 0 when absent.
d_strings* find_qix_search_options(qix_search_options* options, const char* key, uint32_t* count);
// out = the request text of the options. 0, or -1 with the reason in the
// options' message when a value does not fit its clause: a facet value that
// is not one boolean-constraint term ("Invalid facet value: %s"), a label,
// query, field, sort expression or prefix the request writer refuses.
int32_t write_query_qix_search_options(d_string* out, qix_search_options* options);
// Empties set, runs the options' request with the process-wide parser set and
// protocol holder and fills set; 0 when the request ran, -1 when it was
// refused, with the cause reported (code 0) and kept as the options' message
// (a missing or unreadable index names its prefix).
int32_t run_search_qix_search_options(qix_result_set* set, qix_search_options* options);
// Empties set, runs the options' request with the given parser set and
// protocol holder and fills set; 0 when the request ran, -1 when it was
// refused, with the cause reported (code 0) and kept as the options' message.
int32_t run_search_with_qix_search_options(qix_result_set* set, qix_search_options* options,
                                           qix_protocol_parser* parsers, qix_protocol_holder* holder);
// Why the last write or search was refused ("" after a success).
const char* get_message_qix_search_options(qix_search_options* options);
