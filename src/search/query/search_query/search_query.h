// qix_search_query: everything one search asks for, filled by request
// preparation and the query languages, read by the searches, the sort steps
// and the reply writer. It belongs to its request and is reset, not
// recreated, before every request; the reset values are the defaults every
// request starts from.
//
// The ORs are the weighted terms of an FSEARCH: a vterm of the term set, its
// weight and the number of the type_query group that produced it.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct byte_count_table;
struct d_string;
struct d_strings;
struct float_array;
struct hash_string;
struct int_array;
struct ml_hash_string;
struct qix;
struct qix_term_filter;
struct sortexpr_node;
struct vterm;
struct vterm_set;

enum : uint32_t { SEARCH_QUERY_NONE = 0, SEARCH_QUERY_FSEARCH = 1, SEARCH_QUERY_BSEARCH = 2 };

struct qix_search_query {
  uint32_t kind;                  // SEARCH_QUERY_...; reset 0
  uint32_t internal;              // from another index server or marked by an index set; reset 0
  qix_term_filter* filter;        // dates, types, boolean terms, location, authorization, INTCONSTR
  vterm_set* terms;               // the request's vterms
  uint32_t or_count;              // reset 0
  uint32_t pad28;
  int_array* or_terms;            // vterm number of each OR
  float_array* or_weights;
  int_array* or_groups;           // type_query group of each OR
  uint32_t group_count;           // type_query nodes seen; reset 0
  uint32_t root_term;             // BSEARCH root vterm number
  uint32_t from;                  // reset 0
  uint32_t to;                    // reset 10
  uint32_t sort;                  // reset 0
  uint32_t pad76;
  d_string* sort_field;           // STFD
  uint32_t blndisp;               // reset 0
  uint32_t maxbln;
  uint32_t blnrtn_count;          // reset 0
  uint32_t pad100;
  d_strings* blnrtn;
  uint32_t blnsort_count;         // reset 0
  uint32_t pad116;
  int_array* blnsort;
  uint32_t blnfbal_count;         // reset 0
  uint32_t pad132;
  float_array* blnfbal;
  d_string* request_text;
  uint32_t ping;                  // reset 0
  uint32_t display_group_count;   // reset 0
  int_array* display_groups;      // term ids, each group ended by 100000000
  byte_count_table* display_counts;
  uint32_t getdoc;                // reset 0
  uint32_t pad180;
  d_string* url;
  d_string* query_text;           // the QUERY or SQUERY text as used; reset empty
  uint32_t language;              // reset 0; 100000000 for an unknown name
  uint32_t pad204;
  d_string* type_marks;           // "1" at each field id used as TYPE
  ml_hash_string* type_names;     // emptied by the reset
  uint32_t display_counting;      // 1 from creation on
  uint32_t squery_variant;        // reset 0
  uint32_t time_sampling;         // 2 by time, 1 by day, 0 none; reset 0
  uint32_t isearch;               // reset 0
  d_string* isearch_terms;
  uint32_t concept_return;        // reset 100000000
  uint32_t nb_concept_return;     // reset 0
  float rel[5];                   // COSINE, PROXIMITY, POSITION, DENSITY, FRESHNESS; reset 0
  uint32_t rel_display;
  uint32_t field_weights_flag;    // reset 0
  uint32_t pad284;
  float_array* field_weights;     // by field id
  uint32_t global_ft_count;       // reset 0
  uint32_t pad300;
  int_array* global_ft;
  uint32_t global_nb_docs;        // left by the reset
  uint32_t pad316;
  d_string* dump_field;
  d_string* dump_term;
  d_string* index_prefix;         // emptied by the reset
  uint32_t ccd_line_width;        // 72
  uint32_t ccd_prev_words;        // 3
  uint32_t ccd_next_words;        // 5
  uint32_t ccd_nb_shown;          // 3
  uint32_t ccd_max_lines;         // 9
  uint32_t ccd_max_lines_per_word;  // 4
  uint32_t ccd_disp;              // 1
  uint32_t pad372;
  d_string* clustering_field;
  uint32_t reldoc;                // reset 0
  uint32_t stats_reply;           // reset 0: set by an internal FSEARCH, cleared by GLOBAL_NB_DOCS
  hash_string* reldoc_field_ids;  // boolean field name -> entry number
  int_array* reldoc_field_numbers;
  d_strings* reldoc_field_third;
  d_strings* reldoc_field_fourth;
  uint32_t reldoc_field_count;    // reset 0
  uint32_t pad428;
  d_string* reldoc_query_field;
  d_string* reldoc_query;
  d_string* reldoc_constraints;
  hash_string* reldoc_ignored;    // keys "field:value"
  uint32_t reldoc_from;           // reset 0, as the three below
  uint32_t reldoc_to;
  uint32_t reldoc_fromdate;
  uint32_t reldoc_todate;
  d_string* session_key;
  sortexpr_node* sortexpr;        // the sort-expression context's; reset to none
  uint32_t type_query_and;        // TYPE_QUERY_LOGIC is "AND"; reset 0
  uint32_t auth_pass;             // reset 0
  uint32_t served;                // 1 when the request came over a socket: no dump file, run authorized;
                                  // kept by the reset
  uint32_t authorized_run;        // served requests: 1 while the authorized run executes, 2 once it has
                                  // gathered (the caller's gather step then does nothing); reset 0
};
static_assert(sizeof(qix_search_query) == 512);
static_assert(offsetof(qix_search_query, filter) == 8);
static_assert(offsetof(qix_search_query, terms) == 16);
static_assert(offsetof(qix_search_query, or_count) == 24);
static_assert(offsetof(qix_search_query, group_count) == 56);
static_assert(offsetof(qix_search_query, from) == 64);
static_assert(offsetof(qix_search_query, sort_field) == 80);
static_assert(offsetof(qix_search_query, request_text) == 144);
static_assert(offsetof(qix_search_query, type_names) == 216);
static_assert(offsetof(qix_search_query, squery_variant) == 228);
static_assert(offsetof(qix_search_query, rel) == 256);
static_assert(offsetof(qix_search_query, field_weights) == 288);
static_assert(offsetof(qix_search_query, ccd_line_width) == 344);
static_assert(offsetof(qix_search_query, reldoc) == 384);
static_assert(offsetof(qix_search_query, reldoc_from) == 464);
static_assert(offsetof(qix_search_query, sortexpr) == 488);
static_assert(offsetof(qix_search_query, auth_pass) == 500);
static_assert(offsetof(qix_search_query, served) == 504);
static_assert(offsetof(qix_search_query, authorized_run) == 508);

// All zero but the display counting switch 1, CONCEPT_RETURN 100000000 and
// the concordance defaults, every member made; null (nothing kept) when no memory.
qix_search_query* new_qix_search_query(void);
// Releases every member with owner (the term filter, the term set, hashes,
// lists, the byte count table) and the record. Nothing for null.
void free_qix_search_query(qix_search_query* q, int32_t owner);
// Back to the defaults a request starts from; the term set and the query text
// emptied.
void reset_qix_search_query(qix_search_query* q);
// 1 when the term filter's authorization set is in use and the index (a set:
// its first member, down to a single index) has authorization data; else 0
// (a remote index: "not supported mode" reported, code 0).
uint32_t needs_authorization_qix_search_query(qix_search_query* q, qix* index);
// Readies the query's terms for evaluation over index sets: every OR term of
// an FSEARCH, the root term of a BSEARCH; nothing for any other request.
void prepare_query_terms_qix(qix_search_query* q);
// Appends an OR of term with weight and group and stores the group in the
// term; 1, or 0 when no memory (nothing appended).
uint32_t add_or_term_qix_search_query(qix_search_query* q, vterm* term, float weight, uint32_t group);
