// The query execution context: everything one caller's requests need, made
// once and reused from request to request (parser contexts, the parsed
// request, result records, heaps, work arrays and strings, pools, two
// regions, a loader description), and the index loaded for the current
// request. One thread uses a context at a time.
//
// Members whose types other parts of the engine own are created here once
// those parts exist; until then they stay none and their users treat none as
// "not made yet". Releasing the context never releases the current index.
//
// Also here: the protocol holder (the serving state a host passes to request
// execution), the string list holder, and the three member setters the host
// reaches through the entry table.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct qix;
struct qix_protocol_parsed_obj;
struct qix_search_result;
struct ptr_pqueue;
struct byte_count_table;
struct int_array;
struct ptr_array;
struct d_string;
struct d_strings;
struct object_pool;
struct hash_long;
struct qix_filter_node_pool;
struct qix_context;
struct scratch_pool;
struct loader_qix;
struct plmr;
struct bit_vector;
struct string_list_holder;
struct qlex_run_context;
struct mutex_cond;
struct rw_lock;

struct qix_query_context {
  void* zeroed_pair;                   // two pointer-sized members, zeroed
  void* sort_state;
  qix_protocol_parsed_obj* parsed;
  qix_search_result** results;         // extra search results
  uint32_t result_count;
  uint32_t pad36;
  qix_search_result* result;
  ptr_pqueue* hit_heap;                // bound 10
  ptr_pqueue** heaps;                  // extra heaps
  uint32_t heap_count;
  uint32_t pad68;
  byte_count_table* byte_counts;
  int_array* doc_bool_terms;           // the filter's document terms
  int_array* token_starts;
  int_array* token_ends;
  int_array* match_first;
  int_array* match_last;
  int_array* term_ids;
  int_array* work[5];
  d_string* group_marks;               // the filter's marks, one byte per group
  d_string* further;
  d_string* unit_text;
  d_string* read_buffer;
  d_string* folded;
  object_pool* pools[2];
  d_strings* strings;
  hash_long* ids;                      // 10,000 buckets
  void* term_pool;
  void* hit_pool;
  void* alphabet;
  qlex_run_context* lexer_run;
  void* bsearch_context;
  void* squery_context;
  void* blnconstr_context;
  qix_filter_node_pool* node_pool;
  void* intconstr_context;
  void* sortexpr_context;
  void* pattern_context;
  uint32_t pointer_count;
  uint32_t pad332;
  ptr_array* pointers;                 // room for 8
  bit_vector* bits;                    // 100 bits
  void* qa_context;
  void* speller_context;
  void* speller_search_context;
  void* speller_buffers;
  void* query_bundle;
  void* answers;
  qix_context* decoded;
  void* feature_set;
  scratch_pool* scratch;
  void* request;
  qix_search_result* second_result;
  void* global_stats;
  loader_qix* loader;
  plmr* regions[2];
  qix* current;                        // the current request's index; never released here
  uint32_t qa_trace;
  uint32_t pad484;
  string_list_holder* string_holder;
  void* reader_pool;
  uint32_t vsvr_list_read;             // 1 once the index set's server list is read
  uint32_t expansion_notes;            // QIX_EXPANSION_* marks of the current request's wildcards
  uint32_t expansion_limit;            // 50
  uint32_t proximity_window;           // 0
};
static_assert(sizeof(qix_query_context) == 520);
static_assert(offsetof(qix_query_context, sort_state) == 8);
static_assert(offsetof(qix_query_context, parsed) == 16);
static_assert(offsetof(qix_query_context, results) == 24);
static_assert(offsetof(qix_query_context, result_count) == 32);
static_assert(offsetof(qix_query_context, result) == 40);
static_assert(offsetof(qix_query_context, hit_heap) == 48);
static_assert(offsetof(qix_query_context, heaps) == 56);
static_assert(offsetof(qix_query_context, heap_count) == 64);
static_assert(offsetof(qix_query_context, byte_counts) == 72);
static_assert(offsetof(qix_query_context, doc_bool_terms) == 80);
static_assert(offsetof(qix_query_context, term_ids) == 120);
static_assert(offsetof(qix_query_context, work) == 128);
static_assert(offsetof(qix_query_context, group_marks) == 168);
static_assert(offsetof(qix_query_context, folded) == 200);
static_assert(offsetof(qix_query_context, pools) == 208);
static_assert(offsetof(qix_query_context, strings) == 224);
static_assert(offsetof(qix_query_context, ids) == 232);
static_assert(offsetof(qix_query_context, term_pool) == 240);
static_assert(offsetof(qix_query_context, hit_pool) == 248);
static_assert(offsetof(qix_query_context, alphabet) == 256);
static_assert(offsetof(qix_query_context, lexer_run) == 264);
static_assert(offsetof(qix_query_context, bsearch_context) == 272);
static_assert(offsetof(qix_query_context, node_pool) == 296);
static_assert(offsetof(qix_query_context, pattern_context) == 320);
static_assert(offsetof(qix_query_context, pointer_count) == 328);
static_assert(offsetof(qix_query_context, pointers) == 336);
static_assert(offsetof(qix_query_context, bits) == 344);
static_assert(offsetof(qix_query_context, qa_context) == 352);
static_assert(offsetof(qix_query_context, speller_context) == 360);
static_assert(offsetof(qix_query_context, query_bundle) == 384);
static_assert(offsetof(qix_query_context, answers) == 392);
static_assert(offsetof(qix_query_context, decoded) == 400);
static_assert(offsetof(qix_query_context, feature_set) == 408);
static_assert(offsetof(qix_query_context, scratch) == 416);
static_assert(offsetof(qix_query_context, request) == 424);
static_assert(offsetof(qix_query_context, second_result) == 432);
static_assert(offsetof(qix_query_context, global_stats) == 440);
static_assert(offsetof(qix_query_context, loader) == 448);
static_assert(offsetof(qix_query_context, regions) == 456);
static_assert(offsetof(qix_query_context, current) == 472);
static_assert(offsetof(qix_query_context, qa_trace) == 480);
static_assert(offsetof(qix_query_context, string_holder) == 488);
static_assert(offsetof(qix_query_context, reader_pool) == 496);
static_assert(offsetof(qix_query_context, vsvr_list_read) == 504);
static_assert(offsetof(qix_query_context, expansion_notes) == 508);
static_assert(offsetof(qix_query_context, expansion_limit) == 512);
static_assert(offsetof(qix_query_context, proximity_window) == 516);

// New context with every member that exists created in order, no current
// index, the last two values 50 and 0; null (nothing kept) when no memory.
qix_query_context* new_query_context_qix(void);
// Releases every present member with owner, both regions and the record; the
// current index stays its holder's. Nothing for null.
void free_query_context_qix(qix_query_context* c, int32_t owner);
// An array of at least n search results: the held one when it holds n, else
// n new ones (the old released). Null when they cannot be made.
qix_search_result** ensure_search_results_qix_query_context(qix_query_context* c, uint32_t n);
// An array of at least n heaps: the held one when it holds n, else n new ones
// of bound capacity without compare callback (the old released). Null when no memory.
ptr_pqueue** ensure_heaps_qix_query_context(qix_query_context* c, uint32_t capacity, uint32_t n);
// The term pool, or none while there is none.
void* get_term_pool_qix_query_context(qix_query_context* c);
// The feature set emptied, or a new one (capacity 1000, one reference); none
// when it cannot be made.
void* get_feature_set_qix_query_context(qix_query_context* c);
// The string list holder of the query context c: with the question-answering trace flag
// set, concept searches collect in it the debug form of every context they scan. c owns
// the holder (do not free it); read it with get_string_list_holder. c must not be null.
string_list_holder* get_string_list_qix_query_context(qix_query_context* c);
// The fact list of the query context's question-answering template
// workspace. Always null in this engine: a query context reaches no template
// workspace.
void* get_qa_facts_qix_query_context(qix_query_context* c);
// The fact workspace of the query context's question-answering template
// workspace. Always null in this engine: a query context reaches no template
// workspace.
void* get_qa_fact_workspace_qix_query_context(qix_query_context* c);
// The trace of the query context's question-answering template workspace.
// Always null in this engine: a query context reaches no template workspace.
void* get_qa_trace_qix_query_context(qix_query_context* c);
// Stores value as the context's trace flag (and the template workspace's);
// returns the question-answering context, none while there is none.
void* set_qa_trace_flag_qix_query_context(qix_query_context* c, uint32_t value);

// ---- protocol holder

struct qix_protocol_holder {
  qix* index;
  uint32_t timeout_applies;
  uint32_t read_timeout;
  void* handler;
  void* index_parts;
  uint32_t logging;
  uint32_t ready;
  mutex_cond* lock;               // the host's
  rw_lock* rwlock;                // the host's
  uint32_t first;                 // 1
  uint32_t limit;                 // 50
  uint32_t window;                // 0
  uint32_t pad68;
  d_string* text;                 // capacity 100
  void* policy;                   // the host's qix_serving_policy, or none (defaults)
};
static_assert(sizeof(qix_protocol_holder) == 88);
static_assert(offsetof(qix_protocol_holder, timeout_applies) == 8);
static_assert(offsetof(qix_protocol_holder, read_timeout) == 12);
static_assert(offsetof(qix_protocol_holder, handler) == 16);
static_assert(offsetof(qix_protocol_holder, index_parts) == 24);
static_assert(offsetof(qix_protocol_holder, logging) == 32);
static_assert(offsetof(qix_protocol_holder, ready) == 36);
static_assert(offsetof(qix_protocol_holder, lock) == 40);
static_assert(offsetof(qix_protocol_holder, rwlock) == 48);
static_assert(offsetof(qix_protocol_holder, first) == 56);
static_assert(offsetof(qix_protocol_holder, limit) == 60);
static_assert(offsetof(qix_protocol_holder, window) == 64);
static_assert(offsetof(qix_protocol_holder, text) == 72);
static_assert(offsetof(qix_protocol_holder, policy) == 80);

// New holder: every member none or 0 but the three values 1, 50, 0 and an
// empty string; null when no memory.
qix_protocol_holder* new_protocol_holder_qix(void);
// Frees the protocol holder h with its text buffer; the index, handler, locks and policy
// it points at stay the host's. Nothing for null.
void free_protocol_holder_qix(qix_protocol_holder* h);

// Stores the pointer value at byte 40 of record, its sixth pointer-sized
// member; on a protocol holder, the host's mutex. Nothing is checked: record
// must be at least 48 bytes.
void set_sixth_member(void* record, void* value);
// Stores the pointer value at byte 48 of record, its seventh pointer-sized
// member; on a protocol holder, the host's read-write lock. Nothing is
// checked: record must be at least 56 bytes.
void set_seventh_member(void* record, void* value);
// Stores the 32-bit value at byte 56 of record, the start of its eighth
// pointer-sized member; on a protocol holder, the first flag. Nothing is
// checked: record must be at least 60 bytes.
void set_eighth_member(void* record, uint32_t value);

// ---- string list holder

struct string_list_holder {
  d_strings* list;
  uint32_t count;
  uint32_t pad12;
};
static_assert(sizeof(string_list_holder) == 16);

// New holder of an empty list (room for 100); null when no memory.
string_list_holder* new_string_list_holder(void);
// Frees the list and the holder. Nothing for null.
void free_string_list_holder(string_list_holder* h);
// Empties the string list holder h (count 0, its strings removed, memory kept) and
// returns its list, owned by h. h must not be null.
d_strings* clear_string_list_holder(string_list_holder* h);
// String i (from 0) of the string list holder h, a text h keeps until it changes (do not
// free it); null for a null h or an i past the strings.
const char* get_string_list_holder(string_list_holder* h, uint32_t i);
