/* rvqb: the text-analytics engine as a host sees it.
 *
 * A host loads librvqb.so, hands it a service table (rvextver or rvextent),
 * calls rvqb for the entry table and reaches every operation through that
 * table: cast slot RVQB_SLOT_<op> to rvqb_fn_<op> and call it. Install a
 * report handler (RVQB_SLOT_set_error_handler) before anything else: the
 * default one ends the process on the first error, and a slot whose operation
 * is not built reports "operation not available" as an error.
 *
 * Each operation below carries its slot number, the comment of its
 * declaration in the engine and its parameter names. Objects are opaque
 * records behind pointers; strings are NUL-terminated UTF-8 unless an
 * operation says otherwise.
 *
 * Usable from C89 and C++11 on. Generated from the engine's slot list and
 * declarations by tools/devkit/gen_header.cpp: do not edit.
 */
#ifndef RVQB_RVQB_H
#define RVQB_RVQB_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <pthread.h>

#ifdef __cplusplus
#define RVQB_BEGIN_DECLS extern "C" {
#define RVQB_END_DECLS }
typedef char16_t rvqb_char16;
#else
#include <stdbool.h>
#define RVQB_BEGIN_DECLS
#define RVQB_END_DECLS
typedef uint16_t rvqb_char16;
#endif

RVQB_BEGIN_DECLS

/* The interface version rvextver reports, and the size of the entry table. */
#define RVQB_VERSION_MAJOR 5
#define RVQB_VERSION_MINOR 1
#define RVQB_SLOT_COUNT 3318

/* Report codes a handler receives. A report's text never ends in a line
 * feed; long builds send their progress as messages (code 4). */
#define RVQB_REPORT_ERROR 0
#define RVQB_REPORT_WARNING 1
#define RVQB_REPORT_MEMORY_LIMIT 2
#define RVQB_REPORT_MESSAGE 4

/* The absent value, and the value that ends stored lists. */
#define RVQB_ABSENT 100000000
#define RVQB_LIST_END 100000001

/* Owner keys: the last argument (owner) of the free_ and release_ operations
 * of shared objects. A release does nothing unless owner is the object's key;
 * otherwise it drops one reference and frees the object at the last. Objects
 * the engine makes carry RVQB_OWNER_DEFAULT; an object rebuilt over a mapped
 * image carries RVQB_OWNER_IMAGE and goes with its image (the operations
 * named free_mmap_ or release_mmap_). */
#define RVQB_OWNER_DEFAULT 0
#define RVQB_OWNER_IMAGE (-1)

/* ---- The host's side. The engine calls only the named entries; the others
 * are the host's own and may hold anything. */
typedef struct rvqb_host_services rvqb_host_services;
typedef struct rvqb_host_pool rvqb_host_pool;
typedef struct rvqb_host_task rvqb_host_task;

/* A named memory pool: the entry table and, once slot 3317 has run, every
 * allocation of the engine come from the pool rvqb creates. */
struct rvqb_host_pool {
  void* reserved0[2];
  void (*release)(rvqb_host_pool* self);
  void* (*allocate)(rvqb_host_pool* self, uint64_t bytes, uint32_t flags);
  void (*free_block)(rvqb_host_pool* self, void* block);
};

/* The calling thread's task: values stored under the keys the host hands out. */
struct rvqb_host_task {
  void* reserved0[20];
  int64_t (*get_task_value)(rvqb_host_task* self, uint64_t key, void** value_out);
};

struct rvqb_host_services {
  void* reserved0[6];
  rvqb_host_pool* (*create_pool)(rvqb_host_services* self, void* attributes24, void* context, const char* name);
  void* reserved7[4];
  rvqb_host_task* (*current_task)(rvqb_host_services* self);
  void* reserved12[4];
  int64_t (*create_task_key)(rvqb_host_services* self, uint64_t* key_out, uint64_t zero1, uint64_t zero2);
  void (*release_task_key)(rvqb_host_services* self, uint64_t key);
};

/* What rvvercn1 copies out: 26 words describing the build. */
typedef struct rvqb_build_record {
  const char* release_id;
  const char* build_tree;
  const char* empty2;
  int64_t build_time;
  const char* component;
  const char* code4;
  const char* library_name;
  const char* identifier19;
  const char* empty8;
  const char* version_word;
  const char* separator;
  const char* empty11;
  const char* hotfix_field;
  const char* empty13;
  const char* image_field;
  const char* platform_tag;
  const char* build_date;
  uint64_t zero[9];
} rvqb_build_record;

/* ---- The library's four exports. */
/* Stores the host service table; returns 0. */
int64_t rvextent(rvqb_host_services* services);
/* Writes the interface version (5, 1) and stores the service table; returns 0. */
int64_t rvextver(rvqb_host_services* services, int64_t* major, int64_t* minor);
/* Builds the entry table in a new host pool named "RVQB memory pool"; null when
 * the pool or the table cannot be had. */
void** rvqb(void* unused, void* context);
/* Copies the 208-byte build record into buffer; returns 0. */
int64_t rvvercn1(void* buffer);

/* Pointer types of the exports, for hosts that look them up with dlsym. */
typedef int64_t (*rvqb_fn_rvextent)(rvqb_host_services* services);
typedef int64_t (*rvqb_fn_rvextver)(rvqb_host_services* services, int64_t* major, int64_t* minor);
typedef void** (*rvqb_fn_rvqb)(void* unused, void* context);
typedef int64_t (*rvqb_fn_rvvercn1)(void* buffer);

/* ---- Slots the engine never writes: they stay null. */
#define RVQB_SLOT_NULL_0 0
#define RVQB_SLOT_NULL_1 1
#define RVQB_SLOT_NULL_2 2
#define RVQB_SLOT_NULL_5 5
#define RVQB_SLOT_NULL_7 7
#define RVQB_SLOT_NULL_8 8
#define RVQB_NULL_SLOTS 0, 1, 2, 5, 7, 8

/* ---- Slots rvqb fills itself. Slot 9 holds the table's pool (a
 * rvqb_host_pool*), the others the operations below. */
#define RVQB_SLOT_report_version 3
#define RVQB_SLOT_report_build 4
#define RVQB_SLOT_shutdown 6
#define RVQB_SLOT_pool 9
#define RVQB_SLOT_get_first_handle 3315
#define RVQB_SLOT_get_second_handle 3316
#define RVQB_SLOT_install_pool_hooks 3317
/* Writes 5, 1, 1; returns 0. */
typedef int64_t (*rvqb_fn_report_version)(void* ignored, int64_t* a, int64_t* b, int64_t* c);
/* Writes 1, 0, 165733200; returns 0. */
typedef int64_t (*rvqb_fn_report_build)(void* ignored, int64_t* a, int64_t* b, int64_t* c);
/* Releases the host handles the library holds, then the table's pool; returns 0. */
typedef int64_t (*rvqb_fn_shutdown)(void** table);
typedef uint64_t (*rvqb_fn_get_first_handle)(void);
typedef uint64_t (*rvqb_fn_get_second_handle)(void);
/* Serves every later allocation of the engine from the table's pool; returns 0. */
typedef int64_t (*rvqb_fn_install_pool_hooks)(void);

/* ---- Engine records: handed out and taken back behind pointers only. */
struct QB_TIME;
struct QB_TIME_DELTA;
struct alph_o;
struct array_2d;
struct attr_node;
struct attr_tree;
struct auth_scheme_http;
struct bsearch_node;
struct builder_command_qix;
struct byte_cache;
struct byte_fifo;
struct byte_fifo_node;
struct byte_item;
struct byte_ring;
struct c_mdic;
struct c_mdic_predef;
struct c_seg_dic;
struct c_variant_dic;
struct c_variant_options;
struct c_variant_result;
struct cache_entry;
struct case_mapping;
struct case_semantic;
struct category_block;
struct category_term_line;
struct channel_http;
struct charset_tkize;
struct chinese_tkzo;
struct chlangid;
struct chlangid_context;
struct chlangid_result;
struct chmap;
struct classifier;
struct clmatcher;
struct coll_context;
struct collation_holder;
struct concepts;
struct concepts_context;
struct concepts_result;
struct concepts_workspace;
struct cookie_http;
struct cookie_jar_http;
struct cookie_table_http;
struct crf_config;
struct crf_feature_extractor;
struct crf_lbfgs_run;
struct crf_lbfgs_settings;
struct crf_list;
struct crf_model;
struct crf_sgd_run;
struct crf_sgd_settings;
struct crf_tag_result;
struct crf_template;
struct crf_token_table;
struct crf_train_result;
struct crf_trainer;
struct crf_workspace;
struct d_string;
struct d_strings;
struct d_ustring;
struct dided_info;
struct doc_collection;
struct doc_sender;
struct double_array;
struct double_heap;
struct dt_tree;
struct dt_tree_node;
struct eli;
struct elt_vector;
struct expr_parse_context;
struct expr_parser;
struct fgram_result;
struct file_info;
struct float_array;
struct fpat;
struct fpat_match_buffers;
struct fpat_match_cursor;
struct fpat_stream;
struct fpat_strings;
struct fso_iter;
struct fso_scratch_pool;
struct fsobject;
struct g_hash_long;
struct g_hash_string;
struct gb_dict;
struct hash_long;
struct hash_lset;
struct hash_string;
struct header_http;
struct hntagger;
struct htagger;
struct htagger_results;
struct htagger_workspace;
struct http_manager;
struct http_settings;
struct id_table;
struct input_source;
struct int_array;
struct int_queue;
struct int_stack;
struct json_highlight;
struct json_hit;
struct json_output;
struct json_search_context;
struct json_search_request;
struct json_string_list;
struct json_value;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_table;
struct language_pkg_workspace;
struct lei_config;
struct lei_context;
struct lei_d;
struct lei_result;
struct lei_work;
struct li;
struct li_context;
struct li_dependencies;
struct li_match_state;
struct li_repository;
struct li_result;
struct li_rule_checker;
struct li_rule_validator;
struct li_validation_context;
struct li_workspace;
struct li_workspace_errors;
struct li_workspace_reply;
struct li_workspace_request;
struct light_scratch_pool;
struct link_rewrite_rule_list;
struct loader_qix;
struct match_offsets;
struct mcat_engine;
struct mcat_fields;
struct mcat_input;
struct mcat_name_list;
struct mcat_result;
struct mcat_rule_validator;
struct mcat_rule_validator_context;
struct mcatobj;
struct mcatobj_bundle;
struct mcatobj_context;
struct mcatobj_engine;
struct mcatobj_input;
struct mcatobj_result;
struct mcatrules;
struct mcatrules_context;
struct mdic;
struct mdic_alg;
struct mdic_alg_work;
struct mdic_context;
struct ml_hash_string;
struct mrph_scratch_pool;
struct multi_thesaurus;
struct mutex_cond;
struct name_tree;
struct name_tree_node;
struct node_pool;
struct nvcrawler;
struct nvcrawler_config;
struct nvcrawler_filter_rule;
struct nvdoc;
struct nvlink;
struct nxml_doc;
struct nxml_handler;
struct nxml_parser;
struct nxml_parsers;
struct object_pool;
struct parse_repository;
struct path_table;
struct picoquery_node;
struct plmr;
struct policy_record;
struct posix_rw_lock;
struct pqueue;
struct ptr_array;
struct ptr_heap;
struct ptr_stack;
struct qb_summarizer;
struct qb_summarizer_options;
struct qb_summarizer_profile;
struct qb_summarizer_result;
struct qb_summarizer_state;
struct qb_summarizer_workspace;
struct qb_time_pool;
struct qis_router;
struct qix;
struct qix_alph;
struct qix_builder;
struct qix_chunk_buffer;
struct qix_client;
struct qix_client_reply;
struct qix_client_request;
struct qix_doc;
struct qix_doc_list;
struct qix_facet_values;
struct qix_facets;
struct qix_handle;
struct qix_index_config;
struct qix_line_source;
struct qix_protocol_handler;
struct qix_protocol_holder;
struct qix_protocol_parser;
struct qix_query_context;
struct qix_request;
struct qix_result_set;
struct qix_search_options;
struct qix_search_result;
struct qix_vdoc_field;
struct qix_vdoc_set;
struct qix_vocabulary;
struct qlgrep_context;
struct qlgrep_data;
struct qlgrep_results;
struct qlgrep_workspace;
struct qqd;
struct query_context;
struct qx_context;
struct qx_data;
struct qx_results;
struct qx_work;
struct regex;
struct request_http;
struct response_http;
struct robots_http;
struct rw_lock;
struct sam_client;
struct sam_doc_set;
struct sam_o;
struct sam_options;
struct sam_result;
struct sam_result_list;
struct sam_rule_generator;
struct sam_settings;
struct sam_summary;
struct sam_workspace;
struct scratch_pool;
struct search_qa;
struct search_qa_answers;
struct search_qa_result;
struct search_qa_settings;
struct search_qa_workspace;
struct search_scraper;
struct search_scraper_results;
struct sentence_reader_utf16;
struct sentence_state;
struct sentence_tkzo;
struct skt_request;
struct skt_request_client;
struct sorted_list;
struct squery_terms;
struct ssem_db;
struct static_hash_string;
struct stopwords;
struct string_list_holder;
struct string_map;
struct string_stack;
struct summarizer;
struct summarizer_context;
struct summarizer_engine;
struct summarizer_input;
struct summarizer_result;
struct tag_map;
struct tag_strip_kind;
struct tagged_document;
struct target_http;
struct template_workspace;
struct thesaurus;
struct tkzo_state;
struct tls_connection_http;
struct tm_win;
struct token_list;
struct tokenizer_map;
struct tokenizer_o;
struct u_tkzo_state;
struct u_tokenizer_o;
struct uhtagger;
struct uhtagger_context;
struct uhtagger_result;
struct unicode_props;
struct unitok;
struct url_http;
struct vindal_client;
struct vterm_set;
struct writer_spec;
struct xml_attribute;
struct xml_element;
struct xml_field_buffer;
struct xml_field_map;
struct xml_tag_filter;
struct xml_tree;

/* ---- Engine constants a host passes or reads. */

/* Field kinds of an index configuration (add_field_qix_index_config). */
#define RVQB_QIX_FIELD_AUTH 1
#define RVQB_QIX_FIELD_AUTHTYPE 2
#define RVQB_QIX_FIELD_BOOLEAN 3
#define RVQB_QIX_FIELD_DATE 4
#define RVQB_QIX_FIELD_URL 5
#define RVQB_QIX_FIELD_TEXT 6
#define RVQB_QIX_FIELD_INFO 7
#define RVQB_QIX_FIELD_INT 8

/* Index loader kinds (the loader description's kind). */
#define RVQB_LOADER_PREFIX 0
#define RVQB_LOADER_BUILDER_PREFIX 1
#define RVQB_LOADER_MAIN_AUX 2
#define RVQB_LOADER_MAIN_BUILDER 3
#define RVQB_LOADER_MULTI_PREFIX 4
#define RVQB_LOADER_VSVR 5
#define RVQB_LOADER_NONE 6

/* Live index builder commands. */
#define RVQB_BUILDER_COMMAND_NONE 0
#define RVQB_BUILDER_ADD_DOCS 1
#define RVQB_BUILDER_DEL_DOCS 2
#define RVQB_BUILDER_DEL_DOCS_BY_QUERY 3
#define RVQB_BUILDER_UPDATE_DOCS 4
#define RVQB_BUILDER_UNION 5
#define RVQB_BUILDER_DEL_INDEX 6
#define RVQB_BUILDER_STOP 7

/* Node kinds of a bsearch query tree. */
#define RVQB_BSEARCH_LIST 0
#define RVQB_BSEARCH_TERM 1
#define RVQB_BSEARCH_BOOLEAN_TERM 2
#define RVQB_BSEARCH_AND 3
#define RVQB_BSEARCH_OR 4
#define RVQB_BSEARCH_NOT 5
#define RVQB_BSEARCH_MIN 6
#define RVQB_BSEARCH_MINOC 7
#define RVQB_BSEARCH_DIST 8
#define RVQB_BSEARCH_NOTDIST 9
#define RVQB_BSEARCH_ORD 10
#define RVQB_BSEARCH_ORDDIST 11
#define RVQB_BSEARCH_START 12
#define RVQB_BSEARCH_END 13
#define RVQB_BSEARCH_NOTIN 14
#define RVQB_BSEARCH_SENT 15
#define RVQB_BSEARCH_NOTSENT 16
#define RVQB_BSEARCH_PAR 17
#define RVQB_BSEARCH_NOTPAR 18

/* Node kinds of a picoquery tree. */
#define RVQB_PICOQUERY_RESET 0
#define RVQB_PICOQUERY_TERM 1
#define RVQB_PICOQUERY_LIST 2
#define RVQB_PICOQUERY_REQUIRED 3
#define RVQB_PICOQUERY_EXCLUDED 4
#define RVQB_PICOQUERY_AND 5
#define RVQB_PICOQUERY_OR 6

/* Query term kinds. */
#define RVQB_VTERM_WORD 0
#define RVQB_VTERM_PHRASE 1
#define RVQB_VTERM_BOOL 2
#define RVQB_VTERM_RANGE_FILTER 3
#define RVQB_VTERM_GEO_SHAPE_FILTER 4

/* Operator codes of an operator query term. */
#define RVQB_VTERM_OR 0
#define RVQB_VTERM_AND 1
#define RVQB_VTERM_NOT 2
#define RVQB_VTERM_MIN 3
#define RVQB_VTERM_MINOC 4
#define RVQB_VTERM_DIST 5
#define RVQB_VTERM_NOTDIST 6
#define RVQB_VTERM_ORD 7
#define RVQB_VTERM_ORDDIST 8
#define RVQB_VTERM_START 9
#define RVQB_VTERM_END 10
#define RVQB_VTERM_SENT 11
#define RVQB_VTERM_NOTSENT 12
#define RVQB_VTERM_PAR 13
#define RVQB_VTERM_NOTPAR 14
#define RVQB_VTERM_NOTIN 15

/* Node kinds of a JSON search query. */
#define RVQB_JSON_QUERY_SIMPLE 0
#define RVQB_JSON_QUERY_AND 1
#define RVQB_JSON_QUERY_OR 2
#define RVQB_JSON_QUERY_NOT 3
#define RVQB_JSON_QUERY_RANGE 4
#define RVQB_JSON_QUERY_GEO 5
#define RVQB_JSON_QUERY_FIELDMATCH 6

/* Search scraper kinds. */
#define RVQB_SCRAPER_FAKE 1
#define RVQB_SCRAPER_WEB_DIV 2
#define RVQB_SCRAPER_NEWS_TABLE 3
#define RVQB_SCRAPER_WEB_XML 4
#define RVQB_SCRAPER_NEWS_XML 5
#define RVQB_SCRAPER_WEB_P 6

/* Status values of a language and encoding identification result. */
#define RVQB_CHLANGID_VALID 0
#define RVQB_CHLANGID_NOTHING_RECOGNIZED 1
#define RVQB_CHLANGID_TOO_SHORT 2
#define RVQB_CHLANGID_TOO_LITTLE_RECOGNIZED 3
#define RVQB_CHLANGID_MIXED 4

/* Encoding ids of the converters and detectors. */
#define RVQB_ENCODING_UNKNOWN 0
#define RVQB_ENCODING_ASCII 1
#define RVQB_ENCODING_ISO8859_1 3
#define RVQB_ENCODING_CP1252 4
#define RVQB_ENCODING_KOI8R 54
#define RVQB_ENCODING_BIG5 58
#define RVQB_ENCODING_GB 59
#define RVQB_ENCODING_CNS 63
#define RVQB_ENCODING_JIS 67
#define RVQB_ENCODING_EUCJP 75
#define RVQB_ENCODING_SJIS 76
#define RVQB_ENCODING_EUCKR 79
#define RVQB_ENCODING_UCS2 84
#define RVQB_ENCODING_UTF8 85
#define RVQB_ENCODING_KOI8U 89

/* Token types a tokenizing state reports. */
#define RVQB_TOKEN_TYPE_UNKNOWN 0
#define RVQB_TOKEN_TYPE_DEFAULT 1
#define RVQB_TOKEN_TYPE_SIMPLE_WORD 2
#define RVQB_TOKEN_TYPE_COMPOUND 3
#define RVQB_TOKEN_TYPE_NUM 4
#define RVQB_TOKEN_TYPE_PUNCT 5
#define RVQB_TOKEN_TYPE_NEWLINE 6
#define RVQB_TOKEN_TYPE_FILE 7
#define RVQB_TOKEN_TYPE_URL 8
#define RVQB_TOKEN_TYPE_DATE 9
#define RVQB_TOKEN_TYPE_TIME 10

/* Case classes of a case semantic. */
#define RVQB_CASE_UPPER 0
#define RVQB_CASE_START_UPPER 1
#define RVQB_CASE_LOWER 2
#define RVQB_CASE_DIGIT 3
#define RVQB_CASE_PUNCTUATION 5
#define RVQB_CASE_PROPER_NOUN 6
#define RVQB_CASE_UNDETERMINED 7
#define RVQB_CASE_RULE_END 8
#define RVQB_CASE_LIST_END 9

/* Match types of a pattern dictionary. */
#define RVQB_FPAT_MATCH_ALL 0
#define RVQB_FPAT_MATCH_LONGEST 1
#define RVQB_FPAT_MATCH_END_RULE 2
#define RVQB_FPAT_MATCH_LONGEST_NO_OVERLAP 3

/* Match modes of a finite-state object. */
#define RVQB_FSO_MATCH_LONGEST 0
#define RVQB_FSO_MATCH_ALL 1 /* every match */
#define RVQB_FSO_MATCH_SHORTEST 2 /* the first (shortest) match at each start */

/* Type codes of the finite-state objects' storage formats. */
#define RVQB_FSO_AT_L13 24
#define RVQB_FSO_TR_LT113 29
#define RVQB_FSO_AT_TAB_L13 147
#define RVQB_FSO_TR_L143 154
#define RVQB_FSO_TR_D143 164
#define RVQB_FSO_AT_LT44 9995
#define RVQB_FSO_AT_LT14 9997
#define RVQB_FSO_MUL_L4 17765
#define RVQB_FSO_AT_LT12 20394
#define RVQB_FSO_MUL_HF 28343
#define RVQB_FSO_TUPLE_VIEW 99953
#define RVQB_FSO_AT_DIR_13 486949
#define RVQB_FSO_LAZY_UNION 623490
#define RVQB_FSO_LAZY_INTERSECTION 623491
#define RVQB_FSO_LAZY_DETERMINIZATION 623492
#define RVQB_FSO_AT_L44 649345
#define RVQB_FSO_MUL_DIR_4 2039843
#define RVQB_FSO_TR_LT114 2308039
#define RVQB_FSO_BYTE_VIEW 298374839

/* Linguistic parameter items. */
#define RVQB_DIDED_ITEM_LANGUAGE 0
#define RVQB_DIDED_ITEM_MDIC 1
#define RVQB_DIDED_ITEM_WDIC 2
#define RVQB_DIDED_ITEM_STEM 3
#define RVQB_DIDED_ITEM_LEX_SYNTAX 4
#define RVQB_DIDED_ITEM_TKIZE_TYPE 5
#define RVQB_DIDED_ITEM_MACRO_DIR 6
#define RVQB_DIDED_ITEM_OTAGGER 7
#define RVQB_DIDED_ITEM_CASE_SEMANTIC 8
#define RVQB_DIDED_ITEM_WTAGGER 9
#define RVQB_DIDED_ITEM_COUNT 10

/* Attribute tables of a concept set. */
#define RVQB_CONCEPTS_ATTR_DESCRIPTION 0
#define RVQB_CONCEPTS_ATTR_UNIQUE_ID 1
#define RVQB_CONCEPTS_ATTR_COMMENTS 2
#define RVQB_CONCEPTS_ATTR_RELATED_LINKS 3
#define RVQB_CONCEPTS_ATTR_AUTHOR 4
#define RVQB_CONCEPTS_ATTR_CREATION_DATE 5
#define RVQB_CONCEPTS_ATTR_MODIFICATION_DATE 6
#define RVQB_CONCEPTS_ATTR_RULE_STATUS 7
#define RVQB_CONCEPTS_ATTR_QUERY 8
#define RVQB_CONCEPTS_ATTR_THESAURUS 9

/* Kinds of extraction data. */
#define RVQB_QX_KIND_NONE 0
#define RVQB_QX_KIND_MATCHER 1
#define RVQB_QX_KIND_GRAMMAR 2
#define RVQB_QX_KIND_CLASSIFIER 3
#define RVQB_QX_KIND_NORMALIZER 4
#define RVQB_QX_KIND_REGEX 5
#define RVQB_QX_KIND_ICLASSIFIER 6
#define RVQB_QX_KIND_IREGEX 7

/* Document kinds of the configurable summarizer. */
#define RVQB_QB_DOCUMENT_TEXT 0
#define RVQB_QB_DOCUMENT_HTML 1
#define RVQB_QB_DOCUMENT_XML 2
#define RVQB_QB_DOCUMENT_SGML 3

/* Sentiment labels of a sentiment result. */
#define RVQB_SAM_POSITIVE 1
#define RVQB_SAM_NEGATIVE 2
#define RVQB_SAM_NEUTRAL 3
#define RVQB_SAM_UNCLASSIFIED 4
#define RVQB_SAM_NO_POLARITY 5

/* Kinds of sentiment model. */
#define RVQB_SAM_KIND_STATISTICAL 890734590
#define RVQB_SAM_KIND_RULE_BASED 78346587
#define RVQB_SAM_KIND_HYBRID 8236487
#define RVQB_SAM_KIND_LINKED_HYBRID 8236784

/* Request methods of an HTTP request. */
#define RVQB_HTTP_GET 0
#define RVQB_HTTP_HEAD 1
#define RVQB_HTTP_PUT 2
#define RVQB_HTTP_POST 3
#define RVQB_HTTP_CONNECT 4
#define RVQB_HTTP_DELETE 5

/* URL schemes. */
#define RVQB_URL_SCHEME_NONE 0
#define RVQB_URL_SCHEME_HTTP 1
#define RVQB_URL_SCHEME_HTTPS 2
#define RVQB_URL_SCHEME_FTP 3
#define RVQB_URL_SCHEME_FTPS 4
#define RVQB_URL_SCHEME_MAILTO 5
#define RVQB_URL_SCHEME_ABOUT 6

/* Authorization schemes. */
#define RVQB_AUTH_UNKNOWN 0
#define RVQB_AUTH_BASIC 1
#define RVQB_AUTH_NTLM 2
#define RVQB_AUTH_DIGEST 3
#define RVQB_AUTH_NEGOTIATE 4

/* Crawled document types. */
#define RVQB_NVDOC_TYPE_NONE 0
#define RVQB_NVDOC_TYPE_TEXT 1
#define RVQB_NVDOC_TYPE_HTML 2
#define RVQB_NVDOC_TYPE_TEXT_XML 3
#define RVQB_NVDOC_TYPE_XML 4
#define RVQB_NVDOC_TYPE_RSS 5
#define RVQB_NVDOC_TYPE_OCTET 6
#define RVQB_NVDOC_TYPE_FLASH 7
#define RVQB_NVDOC_TYPE_ATOM 8

/* Kinds of a crawler filter rule. */
#define RVQB_FILTER_RULE_NONE 0
#define RVQB_FILTER_RULE_STRING 1
#define RVQB_FILTER_RULE_REGEX 2
#define RVQB_FILTER_RULE_CATEGORY 3
#define RVQB_FILTER_RULE_CONCEPTS 4
#define RVQB_FILTER_RULE_FACTS 5
#define RVQB_FILTER_RULE_CALLBACK 6

/* Roles of a crawler filter rule. */
#define RVQB_FILTER_ROLE_UNSET 0
#define RVQB_FILTER_ROLE_RESTRICTED 1
#define RVQB_FILTER_ROLE_EXCLUDED 2

/* Input kinds handed to filter rules and their callbacks. */
#define RVQB_FILTER_INPUT_XML 0
#define RVQB_FILTER_INPUT_TEXT 1 /* a URL, a MIME type */

/* Deliver types of a crawler document writer. */
#define RVQB_DELIVER_NONE 0
#define RVQB_DELIVER_NOOP 1
#define RVQB_DELIVER_FILE 2
#define RVQB_DELIVER_SOCKET 3
#define RVQB_DELIVER_MYSELF 4
#define RVQB_DELIVER_CALLBACK 5

/* Logger levels. */
#define RVQB_LOG_TRACE 0
#define RVQB_LOG_DEBUG 1
#define RVQB_LOG_INFO 2
#define RVQB_LOG_WARN 3
#define RVQB_LOG_ERROR 4
#define RVQB_LOG_FATAL 5

/* ---- Slots whose operation is not built: each holds the same placeholder,
 * which reports "operation not available" (code 0) and returns 0. A slot s
 * of a table t is built when t[s] != t[RVQB_SLOT_PLACEHOLDER]; the list
 * initializes an array: static const unsigned unbuilt[] = {RVQB_UNBUILT_SLOTS}. */
#define RVQB_UNBUILT_SLOT_COUNT 69
#define RVQB_SLOT_PLACEHOLDER 65
#define RVQB_UNBUILT_SLOTS \
  65, 71, 96, 627, 628, 782, 826, 827, 866, 952, 953, 955, \
  956, 958, 959, 984, 988, 989, 1012, 1013, 1025, 1291, 1507, 1523, \
  1629, 1630, 1631, 1632, 1633, 1637, 1638, 1645, 1646, 1648, 1664, 1667, \
  1668, 1669, 1840, 1843, 1848, 1889, 1906, 1907, 1908, 1929, 1934, 1972, \
  2381, 2688, 2711, 2714, 2754, 2792, 2805, 2806, 2807, 2812, 2826, 2828, \
  2940, 2945, 2946, 2967, 2981, 2990, 3055, 3056, 3057

/* ---- The operation in each slot: its number, what its declaration in the
 * engine says of it, and the pointer type to cast the slot to, with the
 * declaration's parameter names. */

/* ---- memory layer */

/* Slot 295. Replaces the memory error handler. */
#define RVQB_SLOT_set_error_handler_mem 295
typedef void (*rvqb_fn_set_error_handler_mem)(void (*handler)(uint32_t code, const char* text));

/* Slot 830. Clears the three allocation hooks, so that allocations go to the system allocator
 * again (blocks taken from the hooks must not be freed after this). Always returns 0. */
#define RVQB_SLOT_reset_hooks_mem 830
typedef int32_t (*rvqb_fn_reset_hooks_mem)(void);

/* Slot 831. Installs the host's allocation hooks: a allocates n bytes, r resizes a block, f
 * frees one; every engine allocation from then on goes through them. The hooks are process-wide
 * and not locked: install all three together (a null one leaves that call to the system
 * allocator) before the engine allocates anything a hook must free. */
#define RVQB_SLOT_set_hooks_mem 831
typedef void (*rvqb_fn_set_hooks_mem)(void* (*a)(uint64_t n), void* (*r)(void* p, uint64_t n),
    void (*f)(void* p));

/* Slot 832. Resizes p (null allocates); contents kept up to the smaller size. */
#define RVQB_SLOT_realloc_mem 832
typedef void* (*rvqb_fn_realloc_mem)(void* p, uint64_t n);

/* Slot 833. Returns a new copy of s; without a hook a failure is not reported. */
#define RVQB_SLOT_strdup_mem 833
typedef char* (*rvqb_fn_strdup_mem)(const char* s);

/* Slot 834. Frees p; null frees nothing. */
#define RVQB_SLOT_free_mem 834
typedef void (*rvqb_fn_free_mem)(void* p);

/* Slot 835. Returns a block of n bytes; null only for n = 0 or after a handler that returns. */
#define RVQB_SLOT_alloc_mem 835
typedef void* (*rvqb_fn_alloc_mem)(uint64_t n);

/* Slot 836. As alloc_mem, with the n bytes zero-filled. */
#define RVQB_SLOT_alloc_zeroed_mem 836
typedef void* (*rvqb_fn_alloc_zeroed_mem)(uint64_t n);

/* ---- shared accessor bodies */

/* Slots 221, 278, 302, 325 and 348. Returns the record's second pointer-sized member (a
 * d_string's buffer). */
#define RVQB_SLOT_get_buf_d_string 221
#define RVQB_SLOT_get_buf_d_string_2 278
#define RVQB_SLOT_get_buf_d_string_3 302
#define RVQB_SLOT_get_buf_d_string_4 325
#define RVQB_SLOT_get_buf_d_string_5 348
typedef void* (*rvqb_fn_get_buf_d_string)(void* record);

/* Slots 222 and 223. Returns the record's third pointer-sized member as 64 bits (a d_string's
 * length). */
#define RVQB_SLOT_get_len_d_string 222
#define RVQB_SLOT_get_len_d_string_2 223
typedef uint64_t (*rvqb_fn_get_len_d_string)(void* record);

/* Slots 270 and 351. Returns the 32-bit member after the second pointer-sized member (an array's
 * count). */
#define RVQB_SLOT_get_count_array 270
#define RVQB_SLOT_get_count_array_2 351
typedef uint32_t (*rvqb_fn_get_count_array)(void* record);

/* Slot 12 (served by get_count_list). The type id. */
#define RVQB_SLOT_get_type_alph_o 12
typedef uint32_t (*rvqb_fn_get_type_alph_o)(struct alph_o* a);

/* Slot 407 (served by get_count_list). The number of marked nodes of the tree t (the nodes that
 * are part of the tree, not removed ones); t must not be null. Served by the shared body
 * get_count_list. */
#define RVQB_SLOT_get_marked_count_attr_tree 407
typedef uint32_t (*rvqb_fn_get_marked_count_attr_tree)(struct attr_tree* t);

/* Slots 469, 589 and 1123. Returns the 32-bit member at byte 8 of record, right after its
 * leading 32-bit reference count and owner key (a shared list's item count); record must not be
 * null. */
#define RVQB_SLOT_get_count_list 469
#define RVQB_SLOT_get_count_list_2 589
#define RVQB_SLOT_get_count_list_3 1123
typedef uint32_t (*rvqb_fn_get_count_list)(void* record);

/* Slot 346. Sets the 32-bit member after the reference count and owner key to 0. */
#define RVQB_SLOT_reset_count_object 346
typedef void (*rvqb_fn_reset_count_object)(void* record);

/* Slot 439 (served by reset_count_object). Sets the 32-bit member after the reference count and
 * owner key to 0. */
#define RVQB_SLOT_clear_name_tree 439
typedef void (*rvqb_fn_clear_name_tree)(void* record);

/* Slot 975 (served by reset_count_object). Sets the count to 0. */
#define RVQB_SLOT_clear_stack 975
typedef void (*rvqb_fn_clear_stack)(void* stack);

/* Slot 224 (served by do_nothing_callback). A string operation that takes nothing, does nothing
 * and returns nothing (served by the shared body do_nothing_callback). */
#define RVQB_SLOT_noop_d_string 224
typedef void (*rvqb_fn_noop_d_string)(void);

/* Slot 1370. A callback that takes nothing, does nothing and returns nothing; a host passes it
 * where a callback is required but no work is wanted. */
#define RVQB_SLOT_do_nothing_callback 1370
typedef void (*rvqb_fn_do_nothing_callback)(void);

/* Slot 468. Returns the record's first 32-bit member. */
#define RVQB_SLOT_get_first_int_member 468
typedef int32_t (*rvqb_fn_get_first_int_member)(void* record);

/* Slot 1459 (served by get_first_int_member). Returns the record's first 32-bit member. */
#define RVQB_SLOT_get_years_qb_time_delta 1459
typedef int32_t (*rvqb_fn_get_years_qb_time_delta)(void* record);

/* Slot 1467 (served by set_first_int_member). Stores value into the record's first 32-bit
 * member. */
#define RVQB_SLOT_set_years_qb_time_delta 1467
typedef void (*rvqb_fn_set_years_qb_time_delta)(void* record, int32_t value);

/* Slot 467. Returns the record's second 32-bit member. */
#define RVQB_SLOT_get_second_int_member 467
typedef int32_t (*rvqb_fn_get_second_int_member)(void* record);

/* Slot 1457 (served by get_second_int_member). Returns the record's second 32-bit member. */
#define RVQB_SLOT_get_months_qb_time_delta 1457
typedef int32_t (*rvqb_fn_get_months_qb_time_delta)(void* record);

/* Slot 1464 (served by set_second_int_member). Stores value into the record's second 32-bit
 * member. */
#define RVQB_SLOT_set_months_qb_time_delta 1464
typedef void (*rvqb_fn_set_months_qb_time_delta)(void* record, int32_t value);

/* Slot 2038 (served by set_second_int_member). Stores value into the record's second 32-bit
 * member. */
#define RVQB_SLOT_set_boolean_json 2038
typedef void (*rvqb_fn_set_boolean_json)(void* record, int32_t value);

/* Slot 1466 (served by set_sixth_int_member). Stores value into the record's sixth 32-bit
 * member. */
#define RVQB_SLOT_set_seconds_qb_time_delta 1466
typedef void (*rvqb_fn_set_seconds_qb_time_delta)(void* record, int32_t value);

/* Slot 1426 (served by get_tenth_int_member). The day of the year of the time value t (local
 * time zone), 1 for January 1st to 366. */
#define RVQB_SLOT_get_julian_day_qb_time 1426
typedef int32_t (*rvqb_fn_get_julian_day_qb_time)(struct QB_TIME* t);

/* Slots 1994 and 2011 (served by free_record_with_buffer). Frees the block in the record's first
 * pointer-sized member, then the record. */
#define RVQB_SLOT_free_byte_item 1994
#define RVQB_SLOT_free_byte_item_2 2011
typedef void (*rvqb_fn_free_byte_item)(void* record);

/* Slot 585. Does nothing; returns 1. */
#define RVQB_SLOT_always_succeed 585
typedef int32_t (*rvqb_fn_always_succeed)(void);

/* Slot 338. Stores value into the 32-bit member after the record's first four pointers. */
#define RVQB_SLOT_set_int_qlgrep_data 338
typedef void (*rvqb_fn_set_int_qlgrep_data)(void* record, int32_t value);

/* Slots 1352 and 1931. Returns the record's fourth pointer-sized member. */
#define RVQB_SLOT_get_fourth_ptr 1352
#define RVQB_SLOT_get_fourth_ptr_2 1931
typedef void* (*rvqb_fn_get_fourth_ptr)(void* record);

/* Slot 2989. Returns the second pointer-sized member of the record held in the third one. */
#define RVQB_SLOT_get_nested_buf 2989
typedef void* (*rvqb_fn_get_nested_buf)(void* record);

/* ---- error reporting */

/* Slot 291. Installs a handler that does nothing. */
#define RVQB_SLOT_set_silent_error_handler 291
typedef void (*rvqb_fn_set_silent_error_handler)(void);

/* Slot 293. Installs the default handler again: it prints each report to standard error and ends
 * the process on codes 0 and 2. */
#define RVQB_SLOT_restore_default_error_handler 293
typedef void (*rvqb_fn_restore_default_error_handler)(void);

/* Slot 294. Installs handler. */
#define RVQB_SLOT_set_error_handler 294
typedef void (*rvqb_fn_set_error_handler)(void (*handler)(uint32_t code, const char* text));

/* Slot 296. Hands (code, message text) to the handler, then frees message; returns 1. The path,
 * line and name stay with the caller: the handler never sees them. */
#define RVQB_SLOT_report_located_error 296
typedef int32_t (*rvqb_fn_report_located_error)(uint32_t code, const char* path, int32_t line,
    const char* name, struct d_string* message);

/* Slot 297. When condition is 0, prints the four "****" lines and reports message as an error. */
#define RVQB_SLOT_report_assert_failure 297
typedef void (*rvqb_fn_report_assert_failure)(int32_t condition, const char* message,
    const char* expression, const char* path, int32_t line, const char* name);

/* Slot 298. Hands (code, text) to the handler; returns 1. */
#define RVQB_SLOT_report_error_text 298
typedef int32_t (*rvqb_fn_report_error_text)(uint32_t code, const char* text);

/* Slot 1103. Returns 0 when condition holds; else warns "Condition failed: <expression>" and
 * returns 1. */
#define RVQB_SLOT_check_condition 1103
typedef int32_t (*rvqb_fn_check_condition)(int32_t condition, const char* expression,
    const char* path, int32_t line);

/* ---- dynamic strings and formatting */

/* Slot 219. Empties s; a heap string of length >= 1,000,000 first gets a 1-byte buffer. Returns
 * the buffer. */
#define RVQB_SLOT_reset_d_string 219
typedef char* (*rvqb_fn_reset_d_string)(struct d_string* s);

/* Slot 220. Frees the buffer and the record; nothing for null or a region string. */
#define RVQB_SLOT_free_d_string 220
typedef void (*rvqb_fn_free_d_string)(struct d_string* s);

/* Slot 225. Removes leading and trailing space, TAB, LF, VT, FF and CR in place. */
#define RVQB_SLOT_trim_d_string 225
typedef void (*rvqb_fn_trim_d_string)(struct d_string* s);

/* Slot 226. Appends text at the length; NUL after. Returns the buffer. */
#define RVQB_SLOT_append_fast_d_string 226
typedef char* (*rvqb_fn_append_fast_d_string)(struct d_string* s, const char* text);

/* Slot 227. Appends text at the text end; len = old strlen(buf) + strlen(text). */
#define RVQB_SLOT_append_d_string 227
typedef void (*rvqb_fn_append_d_string)(struct d_string* s, const char* text);

/* Slot 228. Copies text with its NUL from 0; len = strlen(text). */
#define RVQB_SLOT_set_d_string 228
typedef void (*rvqb_fn_set_d_string)(struct d_string* s, const char* text);

/* Slot 229. Appends n bytes as they are at the length; NUL after. Returns the buffer. */
#define RVQB_SLOT_append_bytes_d_string 229
typedef char* (*rvqb_fn_append_bytes_d_string)(struct d_string* s, const void* bytes, uint64_t n);

/* Slot 230. Appends at most n bytes of text, zero-padded to n, at the length; NUL after. Returns
 * the buffer. */
#define RVQB_SLOT_append_n_padded_d_string 230
typedef char* (*rvqb_fn_append_n_padded_d_string)(struct d_string* s, const char* text, uint64_t n);

/* Slot 231. Copies n bytes as they are from 0; buf[n] = 0; len = n. Returns the buffer. */
#define RVQB_SLOT_set_bytes_d_string 231
typedef char* (*rvqb_fn_set_bytes_d_string)(struct d_string* s, const void* bytes, uint64_t n);

/* Slot 232. Copies at most n bytes of text from 0, zero-padded to n; buf[n] = 0; len = n.
 * Returns the buffer. */
#define RVQB_SLOT_set_n_d_string 232
typedef char* (*rvqb_fn_set_n_d_string)(struct d_string* s, const char* text, uint64_t n);

/* Slot 233. Appends byte at the length (capacity doubles), NUL after it; returns the new length. */
#define RVQB_SLOT_append_char_d_string 233
typedef uint64_t (*rvqb_fn_append_char_d_string)(struct d_string* s, char byte);

/* Slot 234. Replaces every byte from by to in the text (up to its first NUL); returns the count. */
#define RVQB_SLOT_replace_char_d_string 234
typedef uint64_t (*rvqb_fn_replace_char_d_string)(struct d_string* s, char from, char to);

/* Slot 242. Formats at the length; returns the number of bytes written (0 when formatting
 * fails). */
#define RVQB_SLOT_append_printf_d_string 242
typedef int32_t (*rvqb_fn_append_printf_d_string)(struct d_string* s, const char* format, ...);

/* Slot 243. Resets s, then formats as append; returns the number of bytes written. */
#define RVQB_SLOT_set_printf_d_string 243
typedef int32_t (*rvqb_fn_set_printf_d_string)(struct d_string* s, const char* format, ...);

/* Slot 244. Appends to s the printf-style format applied to the caller's va_list args (C
 * locale), growing s as needed; args is copied, so the caller still ends it. Returns the number
 * of bytes appended, or 0 when formatting fails or memory runs out (s then keeps its earlier
 * text). */
#define RVQB_SLOT_append_vprintf_d_string 244
typedef int32_t (*rvqb_fn_append_vprintf_d_string)(struct d_string* s, const char* format,
    va_list args);

/* Slot 245. Empties s, then writes into it the printf-style format applied to the caller's
 * va_list args (C locale). Returns the number of bytes written, or 0 when formatting fails or
 * memory runs out (s then stays empty). */
#define RVQB_SLOT_set_vprintf_d_string 245
typedef int32_t (*rvqb_fn_set_vprintf_d_string)(struct d_string* s, const char* format,
    va_list args);

/* Slots 246 and 248. Appends value as "%d" at the text end. */
#define RVQB_SLOT_append_int_d_string 246
#define RVQB_SLOT_append_int_d_string_2 248
typedef void (*rvqb_fn_append_int_d_string)(struct d_string* s, int32_t value);

/* Slot 249. Appends value as "%u" at the text end. */
#define RVQB_SLOT_append_uint_d_string 249
typedef void (*rvqb_fn_append_uint_d_string)(struct d_string* s, uint32_t value);

/* Slot 250. Stores the length; writes no NUL and checks nothing. */
#define RVQB_SLOT_set_len_d_string 250
typedef void (*rvqb_fn_set_len_d_string)(struct d_string* s, uint64_t len);

/* Slot 252. Capacity at least size (exact). 1, or 0 when no buffer was obtained (s unchanged). */
#define RVQB_SLOT_reserve_d_string 252
typedef int32_t (*rvqb_fn_reserve_d_string)(struct d_string* s, uint64_t size);

/* Slot 253. Replaces every occurrence of pattern, left to right without overlap; returns the
 * count. An empty pattern leaves s unchanged and returns 0. */
#define RVQB_SLOT_replace_all_d_string 253
typedef int32_t (*rvqb_fn_replace_all_d_string)(struct d_string* s, const char* pattern,
    const char* replacement);

/* Slot 254. The byte at pos when pos is less than the capacity (not the length), else 0. */
#define RVQB_SLOT_get_char_d_string 254
typedef char (*rvqb_fn_get_char_d_string)(struct d_string* s, uint64_t pos);

/* Slot 255. Stores byte at pos (grows to max(2 x capacity, pos + 1)); len = max(len, pos).
 * Returns the stored byte's address, or null when may_grow is 0 or no memory. */
#define RVQB_SLOT_set_char_d_string 255
typedef char* (*rvqb_fn_set_char_d_string)(struct d_string* s, uint64_t pos, char byte);

/* Slot 256. reset_d_string, then reserve_d_string(size). 1 or 0. */
#define RVQB_SLOT_reset_reserve_d_string 256
typedef int32_t (*rvqb_fn_reset_reserve_d_string)(struct d_string* s, uint64_t size);

/* Slot 257. Appends at most n bytes of text, zero-padded to n, at the text end; NUL after.
 * Returns the buffer. */
#define RVQB_SLOT_append_n_d_string 257
typedef char* (*rvqb_fn_append_n_d_string)(struct d_string* s, const char* text, uint64_t n);

/* Slot 258. Sets s to bytes first..last (both included) of the NUL-ended text, which may be s's
 * own text. Returns 1, or 0 when first or last is at or past strlen(text) (s then untouched);
 * first greater than last gives an empty string and 1. */
#define RVQB_SLOT_substring_d_string 258
typedef int32_t (*rvqb_fn_substring_d_string)(struct d_string* s, const char* text, uint64_t first,
    uint64_t last);

/* Slot 262. New heap string (new_d_string(100)) holding the formatted text; null when no memory. */
#define RVQB_SLOT_new_printf_d_string 262
typedef struct d_string* (*rvqb_fn_new_printf_d_string)(const char* format, ...);

/* Slot 263. Returns a new d_string holding the printf-style format applied to the caller's
 * va_list args (C locale); the caller frees it with free_d_string. Null when no memory; a format
 * that fails gives an empty string. */
#define RVQB_SLOT_new_vprintf_d_string 263
typedef struct d_string* (*rvqb_fn_new_vprintf_d_string)(const char* format, va_list args);

/* Slot 265. New heap string, capacity size + 1, empty; null when no memory. */
#define RVQB_SLOT_new_d_string 265
typedef struct d_string* (*rvqb_fn_new_d_string)(uint64_t size);

/* ---- regions and pointer arrays */

/* Slot 1148. New region with a first block of block_size bytes (0: heap-list mode); null when no
 * memory. */
#define RVQB_SLOT_new_plmr 1148
typedef struct plmr* (*rvqb_fn_new_plmr)(uint32_t block_size);

/* Slot 1187. Block mode: the first block becomes current, every block kept. Heap-list mode:
 * frees every recorded allocation (nothing when the region has a parent). */
#define RVQB_SLOT_reset_plmr 1187
typedef void (*rvqb_fn_reset_plmr)(struct plmr* r);

/* Slot 1188. Frees everything the region obtained from the memory layer, then the region;
 * nothing for null. */
#define RVQB_SLOT_free_plmr 1188
typedef void (*rvqb_fn_free_plmr)(struct plmr* r);

/* Slot 1189. n bytes, not zeroed, 8-aligned in block mode. Null (reported "Unable to allocate
 * plmr memory.") when no memory could be obtained or the rounded request exceeds 32 bits. */
#define RVQB_SLOT_plmr_alloc 1189
typedef void* (*rvqb_fn_plmr_alloc)(struct plmr* r, uint32_t n);

/* Slot 354. Returns entry index (from 0) of the pointer array a (the array does not own what it
 * points at), or null for an index at or past its size. a must not be null. */
#define RVQB_SLOT_get_ptr_array 354
typedef void* (*rvqb_fn_get_ptr_array)(struct ptr_array* a, uint32_t index);

/* Slot 356. Stores p at index, growing when needed; returns p, or null (nothing stored) when the
 * array is frozen or no memory. */
#define RVQB_SLOT_set_ptr_array 356
typedef void* (*rvqb_fn_set_ptr_array)(struct ptr_array* a, uint32_t index, void* p);

/* Slot 361. New heap array of n null entries (n may be 0); null when no memory. */
#define RVQB_SLOT_new_ptr_array 361
typedef struct ptr_array* (*rvqb_fn_new_ptr_array)(uint32_t n);

/* Slots 269, 281, 299, 323, 352, 1771 and 2008. Frees the record's second pointer-sized member
 * (an array's item buffer), then the record; nothing for null. Serves every array record and any
 * record whose only owned member sits there. */
#define RVQB_SLOT_free_array 269
#define RVQB_SLOT_free_array_2 281
#define RVQB_SLOT_free_array_3 299
#define RVQB_SLOT_free_array_4 323
#define RVQB_SLOT_free_array_5 352
#define RVQB_SLOT_free_array_6 1771
#define RVQB_SLOT_free_array_7 2008
typedef void (*rvqb_fn_free_array)(void* array);

/* ---- binary streams, file cookies */

/* Slot 1142. Writes the low byte of value. */
#define RVQB_SLOT_write_uint8_stream 1142
typedef int32_t (*rvqb_fn_write_uint8_stream)(FILE* f, uint32_t value);

/* Slot 1139. Writes the low 16 bits, low byte first. */
#define RVQB_SLOT_write_uint16_stream 1139
typedef int32_t (*rvqb_fn_write_uint16_stream)(FILE* f, uint32_t value);

/* Slot 1134. Reads 2 bytes, low byte first; 0 when the stream ends first. */
#define RVQB_SLOT_read_uint16_stream 1134
typedef uint32_t (*rvqb_fn_read_uint16_stream)(FILE* f);

/* Slot 1140. Writes value to the open binary stream as 4 bytes, low byte first. Returns the
 * result of the last byte's write (that byte, or EOF when it failed; an earlier failed byte does
 * not show); nothing is reported. */
#define RVQB_SLOT_write_uint32_stream 1140
typedef int32_t (*rvqb_fn_write_uint32_stream)(FILE* f, uint32_t value);

/* Slot 1135. Reads 4 bytes; 0 when the stream ends before the fourth. */
#define RVQB_SLOT_read_uint32_stream 1135
typedef uint32_t (*rvqb_fn_read_uint32_stream)(FILE* f);

/* Slots 1138 and 1141. Writes 8 bytes, low byte first. */
#define RVQB_SLOT_write_uint64_stream 1138
#define RVQB_SLOT_write_uint64_stream_2 1141
typedef int32_t (*rvqb_fn_write_uint64_stream)(FILE* f, uint64_t value);

/* Slot 1143. Reads 8 bytes; 0 when the stream ends before the eighth. */
#define RVQB_SLOT_read_uint64_stream 1143
typedef uint64_t (*rvqb_fn_read_uint64_stream)(FILE* f);

/* Slot 1137. Reads 8 bytes, low byte first, as a signed value; 0 when the stream ends before the
 * eighth. */
#define RVQB_SLOT_read_int64_stream 1137
typedef int64_t (*rvqb_fn_read_int64_stream)(FILE* f);

/* Slot 1179. Writes u32 tag, u32 version. */
#define RVQB_SLOT_write_header_stream 1179
typedef int32_t (*rvqb_fn_write_header_stream)(FILE* f, uint32_t tag, uint32_t version);

/* Slot 1182. Stores 4 bytes low byte first; advances by 4. */
#define RVQB_SLOT_write_uint32_cursor 1182
typedef void (*rvqb_fn_write_uint32_cursor)(uint8_t** cursor, uint32_t value);

/* Slots 1181 and 1183. Stores 8 bytes low byte first; advances by 8. */
#define RVQB_SLOT_write_uint64_cursor 1181
#define RVQB_SLOT_write_uint64_cursor_2 1183
typedef void (*rvqb_fn_write_uint64_cursor)(uint8_t** cursor, uint64_t value);

/* Slot 1184. Loads 4 bytes low byte first; advances by 4. */
#define RVQB_SLOT_read_uint32_cursor 1184
typedef uint32_t (*rvqb_fn_read_uint32_cursor)(uint8_t** cursor);

/* Slots 1180 and 1185. Loads 8 bytes low byte first; advances by 8. */
#define RVQB_SLOT_read_uint64_cursor 1180
#define RVQB_SLOT_read_uint64_cursor_2 1185
typedef uint64_t (*rvqb_fn_read_uint64_cursor)(uint8_t** cursor);

/* Slot 1201. Marks the stream's entry closed, frees the registry when no entry is open, then
 * closes the stream; returns fclose's result. The engine closes every stream it opened this way. */
#define RVQB_SLOT_close_file_cookies 1201
typedef int32_t (*rvqb_fn_close_file_cookies)(FILE* f);

/* Slot 1133. Marks the stream's entry in the cookie registry closed and frees the registry when
 * no entry is open, leaving the stream itself open. */
#define RVQB_SLOT_release_file_cookies 1133
typedef void (*rvqb_fn_release_file_cookies)(FILE* f);

/* Slot 1192. The process-wide target date (YYYYMMDD; 0 newest) the writers honour. */
#define RVQB_SLOT_set_compatibility_date 1192
typedef void (*rvqb_fn_set_compatibility_date)(int32_t date);

/* Slot 264. New string (capacity N, at least 1, length L) from the stream form, its buffer one
 * byte longer so that a full one stays terminated; null ("Incorrect file type") when L > N or
 * the stream cannot hold N bytes. */
#define RVQB_SLOT_read_d_string 264
typedef struct d_string* (*rvqb_fn_read_d_string)(FILE* f);

/* Slot 266. Writes the len bytes of the text; returns the bytes written. */
#define RVQB_SLOT_write_text_d_string 266
typedef uint64_t (*rvqb_fn_write_text_d_string)(FILE* f, const struct d_string* s);

/* Slot 267. Writes the stream form with the whole buffer (a string without one as one 0 byte of
 * capacity 1, the way the reader takes capacity 0); returns the buffer bytes written. */
#define RVQB_SLOT_write_d_string 267
typedef uint64_t (*rvqb_fn_write_d_string)(FILE* f, const struct d_string* s);

/* Slot 268. The stream form with N = len + 1 (text and NUL) unless whole is set or len equals
 * the capacity; returns the buffer bytes written. */
#define RVQB_SLOT_write_compact_d_string 268
typedef uint64_t (*rvqb_fn_write_compact_d_string)(FILE* f, const struct d_string* s,
    int32_t whole);

/* ---- growable arrays and pools */

/* Slot 336. New heap array of n zero entries (n = 0 taken as 1); null when no memory. */
#define RVQB_SLOT_new_int_array 336
typedef struct int_array* (*rvqb_fn_new_int_array)(uint32_t n);

/* Slot 322. A new heap int array holding a copy of a's entries (size 0 taken as 1; free it with
 * free_array); null when no memory. */
#define RVQB_SLOT_clone_int_array 322
typedef struct int_array* (*rvqb_fn_clone_int_array)(const struct int_array* a);

/* Slot 328. Returns entry index (from 0) of the integer array a, or 0 for an index at or past
 * its size. a must not be null. */
#define RVQB_SLOT_get_int_array 328
typedef int32_t (*rvqb_fn_get_int_array)(const struct int_array* a, uint32_t index);

/* Slot 329. Stores value at index, growing to max(index + 1, 2 x size) when needed; returns the
 * entry's address, or null (nothing stored) when a frozen array or no memory stops it. */
#define RVQB_SLOT_set_int_array 329
typedef int32_t* (*rvqb_fn_set_int_array)(struct int_array* a, uint32_t index, int32_t value);

/* Slot 327. Size at least n, growing to max(n, 1.3 x size). 1, or 0 when frozen or no memory. */
#define RVQB_SLOT_reserve_int_array 327
typedef int32_t (*rvqb_fn_reserve_int_array)(struct int_array* a, uint32_t n);

/* Slot 330. Copies n values to entries index.. (grows to max(index + n, 1.3 x size)); 1, or 0
 * (nothing copied) when the array cannot hold them. */
#define RVQB_SLOT_set_range_int_array 330
typedef int32_t (*rvqb_fn_set_range_int_array)(struct int_array* a, uint32_t index, uint32_t n,
    const int32_t* values);

/* Slot 331. Copies a 100000001-ended list, terminator included, to entries from index; returns
 * the list's length without the terminator (100000000 when the array cannot hold it). */
#define RVQB_SLOT_set_list_int_array 331
typedef uint32_t (*rvqb_fn_set_list_int_array)(struct int_array* a, uint32_t index,
    const int32_t* list);

/* Slot 332. set_list_int_array at index 0. */
#define RVQB_SLOT_copy_list_int_array 332
typedef uint32_t (*rvqb_fn_copy_list_int_array)(struct int_array* a, const int32_t* list);

/* Slot 334. Removes up to n occurrences of value (all when n is 0), moving later entries forward
 * and zeroing the tail; the size stays. Returns the number removed. */
#define RVQB_SLOT_remove_int_array 334
typedef uint32_t (*rvqb_fn_remove_int_array)(struct int_array* a, int32_t value, uint32_t n);

/* Slot 333. k > 0: opens k zero entries at index (size grows to max(size + k, 1.3 x size)); k <
 * 0: removes the -k entries before index (size stays). 1, or 0 when frozen/no memory. */
#define RVQB_SLOT_shift_int_array 333
typedef int32_t (*rvqb_fn_shift_int_array)(struct int_array* a, uint32_t index, int32_t k);

/* Slot 321. All entries 0; a heap array of more than 1,000,000 entries first shrinks to 1. */
#define RVQB_SLOT_clear_int_array 321
typedef void (*rvqb_fn_clear_int_array)(struct int_array* a);

/* Slots 282 and 324. may_grow 0; returns the item buffer. Works on every array with the common
 * header. */
#define RVQB_SLOT_freeze_int_array 282
#define RVQB_SLOT_freeze_int_array_2 324
typedef void* (*rvqb_fn_freeze_int_array)(void* array);

/* Slots 283 and 326. may_grow 1. Works on every array with the common header. */
#define RVQB_SLOT_unfreeze_int_array 283
#define RVQB_SLOT_unfreeze_int_array_2 326
typedef void (*rvqb_fn_unfreeze_int_array)(void* array);

/* Slot 337. Writes the binary form (an array of no entries as one 0 entry, the way the reader
 * takes a stored size of 0); returns the entries written. */
#define RVQB_SLOT_write_int_array 337
typedef uint32_t (*rvqb_fn_write_int_array)(FILE* f, const struct int_array* a);

/* Slot 335. New heap array from the binary form; null ("Incorrect file type") when the stream
 * cannot hold the stored size. */
#define RVQB_SLOT_read_int_array 335
typedef struct int_array* (*rvqb_fn_read_int_array)(FILE* f);

/* Slot 349. Size at least n, growing to exactly n. 1, or 0 when frozen or no memory. */
#define RVQB_SLOT_reserve_ptr_array 349
typedef int32_t (*rvqb_fn_reserve_ptr_array)(struct ptr_array* a, uint32_t n);

/* Slot 350. All entries null. */
#define RVQB_SLOT_clear_ptr_array 350
typedef void (*rvqb_fn_clear_ptr_array)(struct ptr_array* a);

/* Slot 353. Replaces up to n entries (all when n is 0) equal to old_p by new_p, first to last;
 * returns the number replaced. */
#define RVQB_SLOT_replace_ptr_array 353
typedef uint32_t (*rvqb_fn_replace_ptr_array)(struct ptr_array* a, void* old_p, void* new_p,
    uint32_t n);

/* Slot 357. Removes up to n occurrences of p (all when n is 0), compacting in order and nulling
 * the tail; returns the number removed. */
#define RVQB_SLOT_remove_ptr_array 357
typedef uint32_t (*rvqb_fn_remove_ptr_array)(struct ptr_array* a, void* p, uint32_t n);

/* Slot 355. Moves the pointers from index on by k places (k > 0 opens k null entries at index, k
 * < 0 drops -k entries there), growing to exactly size + k. 1, or 0 when frozen or no memory. */
#define RVQB_SLOT_shift_ptr_array 355
typedef int32_t (*rvqb_fn_shift_ptr_array)(struct ptr_array* a, uint32_t index, int32_t k);

/* Slot 307. New array of n zero entries (n may be 0); null when no memory. */
#define RVQB_SLOT_new_float_array 307
typedef struct float_array* (*rvqb_fn_new_float_array)(uint32_t n);

/* Slot 301. A new float array holding a copy of a's entries (free it with free_array); null when
 * no memory. */
#define RVQB_SLOT_clone_float_array 301
typedef struct float_array* (*rvqb_fn_clone_float_array)(const struct float_array* a);

/* Slot 304. Address of entry index, null beyond the size. */
#define RVQB_SLOT_get_ptr_float_array 304
typedef float* (*rvqb_fn_get_ptr_float_array)(struct float_array* a, uint32_t index);

/* Slot 305. Stores value, growing when needed; the entry's address, or null (nothing stored)
 * when frozen. */
#define RVQB_SLOT_set_float_array 305
typedef float* (*rvqb_fn_set_float_array)(struct float_array* a, uint32_t index, float value);

/* Slot 303. Grows to exactly n when smaller; 1, or 0 when frozen or no memory. */
#define RVQB_SLOT_reserve_float_array 303
typedef int32_t (*rvqb_fn_reserve_float_array)(struct float_array* a, uint32_t n);

/* Slot 300. All entries 0.0, size kept. */
#define RVQB_SLOT_clear_float_array 300
typedef void (*rvqb_fn_clear_float_array)(struct float_array* a);

/* Slot 306. Moves the float entries from index on by k places (k > 0 opens k zero entries at
 * index, k < 0 drops -k entries there), growing to exactly size + k. 1, or 0 when frozen or no
 * memory. */
#define RVQB_SLOT_shift_float_array 306
typedef int32_t (*rvqb_fn_shift_float_array)(struct float_array* a, uint32_t index, int32_t k);

/* Slot 290. New heap array of n zero entries; null when no memory. */
#define RVQB_SLOT_new_double_array 290
typedef struct double_array* (*rvqb_fn_new_double_array)(uint32_t n);

/* Slot 288. Entry index, 0.0 beyond the size. */
#define RVQB_SLOT_get_double_array 288
typedef double (*rvqb_fn_get_double_array)(const struct double_array* a, uint32_t index);

/* Slot 289. Stores value, growing to max(index + 1, 2 x size); the entry's address, or null when
 * frozen. */
#define RVQB_SLOT_set_double_array 289
typedef double* (*rvqb_fn_set_double_array)(struct double_array* a, uint32_t index, double value);

/* Slot 285. Grows to exactly n when smaller. 1 (also when nothing was needed), or 0 when frozen
 * or no memory. */
#define RVQB_SLOT_reserve_double_array 285
typedef int32_t (*rvqb_fn_reserve_double_array)(struct double_array* a, uint32_t n);

/* Slot 287. Grows the double array to exactly n entries when it has fewer. 1 (also when nothing
 * was needed), or 0 when the array is frozen or no memory. */
#define RVQB_SLOT_ensure_size_double_array 287
typedef int32_t (*rvqb_fn_ensure_size_double_array)(struct double_array* a, uint32_t n);

/* Slot 286. Makes room for at least n entries in the double array: when its size is less than n,
 * grows it to n + 1000 entries. Returns 1, or 0 when it is frozen or no memory. */
#define RVQB_SLOT_reserve_spare_double_array 286
typedef int32_t (*rvqb_fn_reserve_spare_double_array)(struct double_array* a, uint32_t n);

/* Slot 284. Grows to size + k; k = 0 does nothing. 1 or 0. */
#define RVQB_SLOT_grow_by_double_array 284
typedef int32_t (*rvqb_fn_grow_by_double_array)(struct double_array* a, uint32_t k);

/* Slot 320. New table: first member 0, a row array of n null entries; null when no memory. */
#define RVQB_SLOT_new_array_2d 320
typedef struct array_2d* (*rvqb_fn_new_array_2d)(uint32_t n);

/* Slot 311. Value at (row, column), 0 when either is missing. */
#define RVQB_SLOT_get_int_array_2d 311
typedef int32_t (*rvqb_fn_get_int_array_2d)(const struct array_2d* t, uint32_t row,
    uint32_t column);

/* Slot 312. Creates the row when needed, raises the highest row index, stores through
 * set_int_array; returns the entry's address (null when no memory). */
#define RVQB_SLOT_set_int_array_2d 312
typedef int32_t* (*rvqb_fn_set_int_array_2d)(struct array_2d* t, uint32_t row, uint32_t column,
    int32_t value);

/* Slot 314. The row's item buffer, null when the row is missing. */
#define RVQB_SLOT_get_row_items_int_array_2d 314
typedef int32_t* (*rvqb_fn_get_row_items_int_array_2d)(const struct array_2d* t, uint32_t row);

/* Slot 313. Frees the row and leaves null in its place; the highest row index stays. */
#define RVQB_SLOT_remove_row_int_array_2d 313
typedef void (*rvqb_fn_remove_row_int_array_2d)(struct array_2d* t, uint32_t row);

/* Slot 316. shift_int_array on one row when it exists. */
#define RVQB_SLOT_shift_row_int_array_2d 316
typedef void (*rvqb_fn_shift_row_int_array_2d)(struct array_2d* t, uint32_t row, uint32_t index,
    int32_t k);

/* Slot 315. k < 0: frees the -k rows before index, then shifts the row pointers down; k > 0
 * opens k empty rows at index. The highest row index is not changed. */
#define RVQB_SLOT_shift_rows_int_array_2d 315
typedef void (*rvqb_fn_shift_rows_int_array_2d)(struct array_2d* t, uint32_t index, int32_t k);

/* Slot 309. clear_int_array on every row 0 to highest. */
#define RVQB_SLOT_clear_int_array_2d 309
typedef void (*rvqb_fn_clear_int_array_2d)(struct array_2d* t);

/* Slot 310. Frees every row, the row array and the record; nothing for null. */
#define RVQB_SLOT_free_int_array_2d 310
typedef void (*rvqb_fn_free_int_array_2d)(struct array_2d* t);

/* Slot 358. A pointer array from the pool (new when none is free). */
#define RVQB_SLOT_take_ptr_array_pool 358
typedef struct ptr_array* (*rvqb_fn_take_ptr_array_pool)(struct object_pool* pool);

/* Slot 317. A new table's row array has 100 entries. */
#define RVQB_SLOT_take_int_array_2d_pool 317
typedef struct array_2d* (*rvqb_fn_take_int_array_2d_pool)(struct object_pool* pool);

/* Slot 360. Count 1 or less: frees every array (each with free_array), the list, the flags and
 * the pool; else lowers the count when owner matches. Serves int, pointer and float array pools. */
#define RVQB_SLOT_free_int_array_pool 360
typedef void (*rvqb_fn_free_int_array_pool)(struct object_pool* pool, int32_t owner);

/* Slot 319. Releases a pool of int_array_2d tables: at a count of 1 or less frees every table
 * (each with free_int_array_2d), the list, the flags and the pool; else lowers the count when
 * owner matches the pool's owner key. */
#define RVQB_SLOT_free_int_array_2d_pool 319
typedef void (*rvqb_fn_free_int_array_2d_pool)(struct object_pool* pool, int32_t owner);

/* Slots 218, 308, 347, 578 and 1095. New empty pool (room for 20 objects); null when no memory. */
#define RVQB_SLOT_new_pool 218
#define RVQB_SLOT_new_pool_2 308
#define RVQB_SLOT_new_pool_3 347
#define RVQB_SLOT_new_pool_4 578
#define RVQB_SLOT_new_pool_5 1095
typedef struct object_pool* (*rvqb_fn_new_pool)(void);

/* Slots 318, 359, 581 and 1131. Clears the flag of the first taken object at address item;
 * returns its index, or the last index looked at when none matched (nothing changes then). */
#define RVQB_SLOT_recycle_item_pool 318
#define RVQB_SLOT_recycle_item_pool_2 359
#define RVQB_SLOT_recycle_item_pool_3 581
#define RVQB_SLOT_recycle_item_pool_4 1131
typedef uint32_t (*rvqb_fn_recycle_item_pool)(struct object_pool* pool, void* item);

/* Slot 259. The first free string, reset; else a new new_d_string(100) appended. Null when no
 * memory. */
#define RVQB_SLOT_take_d_string_pool 259
typedef struct d_string* (*rvqb_fn_take_d_string_pool)(struct object_pool* pool);

/* Slot 260. Marks s free; returns its index, or count when it is not in the pool. */
#define RVQB_SLOT_release_d_string_pool 260
typedef uint32_t (*rvqb_fn_release_d_string_pool)(struct object_pool* pool, struct d_string* s);

/* Slot 261. Count 1 or less: frees every string, the list, the flags and the pool whatever the
 * owner; else lowers the count when owner matches. */
#define RVQB_SLOT_free_d_string_pool 261
typedef void (*rvqb_fn_free_d_string_pool)(struct object_pool* pool, int32_t owner);

/* Slot 366. Takes a scratch d_string from the string pool held in the record's second
 * pointer-sized member (defined with the d_string pool). */
#define RVQB_SLOT_get_tmp_d_string 366
typedef struct d_string* (*rvqb_fn_get_tmp_d_string)(void* record);

/* Slot 371. Gives s back to that pool; returns its index, or the pool's count when it is not
 * there. */
#define RVQB_SLOT_release_tmp_d_string 371
typedef uint32_t (*rvqb_fn_release_tmp_d_string)(void* record, struct d_string* s);

/* ---- string lists and 16-bit strings */

/* Slot 1152. Empty list: n offsets, characters new_d_string(n), scratch new_d_string(100); null
 * when no memory. */
#define RVQB_SLOT_new_d_strings 1152
typedef struct d_strings* (*rvqb_fn_new_d_strings)(uint32_t n);

/* Slot 1151. An empty string list with room for n_offsets entries and n_bytes characters
 * (scratch of 100 bytes); null when no memory. Free it with free_d_strings. */
#define RVQB_SLOT_new_sized_d_strings 1151
typedef struct d_strings* (*rvqb_fn_new_sized_d_strings)(uint32_t n_offsets, uint32_t n_bytes);

/* Slot 1116. Nothing for another owner; at a count of 1 or less frees the list, else lowers the
 * count. */
#define RVQB_SLOT_free_d_strings 1116
typedef void (*rvqb_fn_free_d_strings)(struct d_strings* l, int32_t owner);

/* Slot 1104. Count 0, bytes used 1, max index 0, characters emptied, all offsets 0. */
#define RVQB_SLOT_clear_d_strings 1104
typedef void (*rvqb_fn_clear_d_strings)(struct d_strings* l);

/* Slot 1114. Appends text at index count; returns the new max index, or 100000000 (list
 * unchanged) when the characters cannot grow. */
#define RVQB_SLOT_append_d_strings 1114
typedef uint32_t (*rvqb_fn_append_d_strings)(struct d_strings* l, const char* text);

/* Slot 1115. Appends the n bytes of text (byte n must be its NUL) at index count; returns the
 * new max index, or 100000000 (list unchanged) when the characters cannot grow. */
#define RVQB_SLOT_append_n_d_strings 1115
typedef uint32_t (*rvqb_fn_append_n_d_strings)(struct d_strings* l, const char* text, uint32_t n);

/* Slot 1112. Sets entry index (in place when the old text is at least as long); 1, or 0 (list
 * unchanged) when the characters cannot grow. */
#define RVQB_SLOT_set_d_strings 1112
typedef int32_t (*rvqb_fn_set_d_strings)(struct d_strings* l, uint32_t index, const char* text);

/* Slot 1111. Sets entry index to text, repacking the characters first when appending would grow
 * them; 1, or 0 (list unchanged) when the characters cannot grow. */
#define RVQB_SLOT_set_compact_d_strings 1111
typedef int32_t (*rvqb_fn_set_compact_d_strings)(struct d_strings* l, uint32_t index,
    const char* text);

/* Slot 1121. The text of entry index ("" beyond the offsets). When out is given it receives a
 * copy, or, for an index past the max index, only its first byte is set to 0. */
#define RVQB_SLOT_get_d_strings 1121
typedef const char* (*rvqb_fn_get_d_strings)(struct d_string* out, const struct d_strings* l,
    uint32_t index);

/* Slot 1113. Exchanges entries i and j; nothing when either is past the max index. */
#define RVQB_SLOT_swap_d_strings 1113
typedef void (*rvqb_fn_swap_d_strings)(struct d_strings* l, uint32_t i, uint32_t j);

/* Slot 1110. Removes entry index; later entries move down. */
#define RVQB_SLOT_remove_d_strings 1110
typedef void (*rvqb_fn_remove_d_strings)(struct d_strings* l, uint32_t index);

/* Slot 1109. Removes entry index and repacks the characters. */
#define RVQB_SLOT_remove_compact_d_strings 1109
typedef void (*rvqb_fn_remove_compact_d_strings)(struct d_strings* l, uint32_t index);

/* Slot 1105. Appends every entry of src; 1, or 0 (dest unchanged) when the characters cannot
 * grow. */
#define RVQB_SLOT_concat_d_strings 1105
typedef int32_t (*rvqb_fn_concat_d_strings)(struct d_strings* dest, const struct d_strings* src);

/* Slot 1178. Binary form: u32 count, u32 max index, u32 bytes used, count + 1 u32 offsets (the
 * last written as 0), bytes-used characters. */
#define RVQB_SLOT_write_d_strings 1178
typedef void (*rvqb_fn_write_d_strings)(FILE* f, const struct d_strings* l);

/* Slot 1108. Reads the binary form into l (cleared first), or a new list when l is null. Null
 * ("Incorrect file type"; a given list left cleared) on a malformed or cut-off form. */
#define RVQB_SLOT_read_into_d_strings 1108
typedef struct d_strings* (*rvqb_fn_read_into_d_strings)(struct d_strings* l, FILE* f);

/* Slot 1129. Heap copy with reference count 0; null when no memory. */
#define RVQB_SLOT_clone_d_strings 1129
typedef struct d_strings* (*rvqb_fn_clone_d_strings)(const struct d_strings* l);

/* Slot 1106. Copies the first entry into out and appends the others; separator after the last
 * entry, and after each other entry only when flag is set; with flag set a 0 byte ends the
 * output. Nothing when l or out is null, l is empty or separator is 0. */
#define RVQB_SLOT_join_d_strings 1106
typedef void (*rvqb_fn_join_d_strings)(const struct d_strings* l, struct d_string* out,
    char separator, int32_t flag);

/* Slot 1130. First list not in use, cleared; else a new list of 100. Null when no memory. */
#define RVQB_SLOT_take_d_strings_pool 1130
typedef struct d_strings* (*rvqb_fn_take_d_strings_pool)(struct object_pool* pool);

/* Slot 1132. Count 1 or less: frees every list (passing owner on), the list array, the flags and
 * the pool whatever the owner; else lowers the count when owner matches. */
#define RVQB_SLOT_free_d_strings_pool 1132
typedef void (*rvqb_fn_free_d_strings_pool)(struct object_pool* pool, int32_t owner);

/* Slot 280. Capacity n units, zeroed, length 0; null when no memory. */
#define RVQB_SLOT_new_d_ustring 280
typedef struct d_ustring* (*rvqb_fn_new_d_ustring)(uint32_t n);

/* Slot 274. Capacity at least n, growing to exactly n; 1, or 0 when no memory (s unchanged). */
#define RVQB_SLOT_reserve_d_ustring 274
typedef int32_t (*rvqb_fn_reserve_d_ustring)(struct d_ustring* s, uint32_t n);

/* Slot 277. Length 0, first unit 0. */
#define RVQB_SLOT_clear_d_ustring 277
typedef void (*rvqb_fn_clear_d_ustring)(struct d_ustring* s);

/* Slot 271. Copies up to n units stopping at a 0 unit, then a 0 unit; length = n. 1 or 0. */
#define RVQB_SLOT_set_n_d_ustring 271
typedef int32_t (*rvqb_fn_set_n_d_ustring)(struct d_ustring* s, const uint16_t* units, uint32_t n);

/* Slot 275. Appends 0-terminated units (grows to length + n + 1002 when smaller than length + n
 * + 2); returns the address of the new terminating 0 unit, null when no memory. */
#define RVQB_SLOT_append_d_ustring 275
typedef uint16_t* (*rvqb_fn_append_d_ustring)(struct d_ustring* s, const uint16_t* units);

/* Slot 272. Appends one unit (doubling the capacity, capacity 0 grows to 2); returns the new
 * length. */
#define RVQB_SLOT_append_char_d_ustring 272
typedef uint32_t (*rvqb_fn_append_char_d_ustring)(struct d_ustring* s, uint16_t unit);

/* Slot 276. append_char_d_ustring for each byte of text. */
#define RVQB_SLOT_append_chars_d_ustring 276
typedef void (*rvqb_fn_append_chars_d_ustring)(struct d_ustring* s, const char* text);

/* Slot 279. Writes the units up to the first 0 unit, low byte first when little_endian is set;
 * no byte-order mark. Returns the units written: fewer, after WRITE_FAILED_TEXT (code 0), when
 * the stream refuses a byte. */
#define RVQB_SLOT_write_d_ustring 279
typedef uint32_t (*rvqb_fn_write_d_ustring)(const struct d_ustring* s, FILE* f,
    int32_t little_endian);

/* Slot 273. Reads one line of UTF-16 text (empty lines skipped, line end not stored); the length
 * counts a final 0 unit. 1 when the stream was not at its end before the call, else 0. */
#define RVQB_SLOT_read_line_d_ustring 273
typedef int32_t (*rvqb_fn_read_line_d_ustring)(struct d_ustring* s, FILE* f,
    int32_t* little_endian);

/* ---- options, linguistic parameters */

/* Slot 292. Debug-build hook: reports "not a debug build\n" (code 0) and returns 0. */
#define RVQB_SLOT_test_control 292
typedef int32_t (*rvqb_fn_test_control)(int64_t a, int64_t b, int64_t c);

/* Slot 1094. The library version string "2015.04.03-0500". */
#define RVQB_SLOT_get_lib_version 1094
typedef const char* (*rvqb_fn_get_lib_version)(void);

/* Slot 1175. Parses the engine options of the argument vector (argc entries from element 1) and
 * acts on them, reporting what it cannot use; the vector is left as it is. */
#define RVQB_SLOT_pparg 1175
typedef void (*rvqb_fn_pparg)(int32_t argc, char** argv);

/* Slot 1176. Parses the engine options, removing those it consumed (and their values) from the
 * vector: count and entries from element 1 are rewritten in place. Nothing when either address
 * is null. */
#define RVQB_SLOT_pparg_internal 1176
typedef void (*rvqb_fn_pparg_internal)(int32_t* argc, char*** argv);

/* Slot 681. The CASE_SEMANTIC item's text in info (set from DIDED_<language>_CASE_SEMANTIC,
 * CASE_SEMANTIC or -set_case_semantic), owned by info; null when that item is not set or info is
 * null. */
#define RVQB_SLOT_get_case_semantic_dided_info 681
typedef char* (*rvqb_fn_get_case_semantic_dided_info)(const struct dided_info* info);

/* Slot 682. The LANGUAGE item's text in info (set from DIDED_LANGUAGE or -set_language), owned
 * by info; null when that item is not set or info is null. */
#define RVQB_SLOT_get_language_dided_info 682
typedef char* (*rvqb_fn_get_language_dided_info)(const struct dided_info* info);

/* Slot 683. The LEX_SYNTAX item's text in info (set from DIDED_<language>_LEX_SYNTAX,
 * DIDED_LEX_SYNTAX or -set_lex_syntax), owned by info; null when that item is not set or info is
 * null. */
#define RVQB_SLOT_get_lex_syntax_dided_info 683
typedef char* (*rvqb_fn_get_lex_syntax_dided_info)(const struct dided_info* info);

/* Slot 684. The MACRO_DIR item's text in info (set from DIDED_<language>_MACRO_DIR,
 * DIDED_MACRO_DIR or -set_macro_dir), owned by info; null when that item is not set or info is
 * null. */
#define RVQB_SLOT_get_macro_dir_dided_info 684
typedef char* (*rvqb_fn_get_macro_dir_dided_info)(const struct dided_info* info);

/* Slot 685. The MDIC item's text in info (set from DIDED_<language>_MDIC, DIDED_MDIC or
 * -set_mdic), owned by info; null when that item is not set or info is null. */
#define RVQB_SLOT_get_mdic_dided_info 685
typedef char* (*rvqb_fn_get_mdic_dided_info)(const struct dided_info* info);

/* Slot 686. The OTAGGER item's text in info (set from DIDED_<language>_OTAGGER, DIDED_OTAGGER or
 * -set_otagger), owned by info; null when that item is not set or info is null. */
#define RVQB_SLOT_get_otagger_dided_info 686
typedef char* (*rvqb_fn_get_otagger_dided_info)(const struct dided_info* info);

/* Slot 687. The STEM item's text in info (set from DIDED_<language>_STEM, DIDED_STEM or
 * -set_stem), owned by info; null when that item is not set or info is null. */
#define RVQB_SLOT_get_stem_dided_info 687
typedef char* (*rvqb_fn_get_stem_dided_info)(const struct dided_info* info);

/* Slot 688. The TKIZE_TYPE item's text in info (set from DIDED_<language>_TKIZE_TYPE,
 * DIDED_TKIZE_TYPE or -set_tkize_type), owned by info; null when that item is not set or info is
 * null. */
#define RVQB_SLOT_get_tkize_type_dided_info 688
typedef char* (*rvqb_fn_get_tkize_type_dided_info)(const struct dided_info* info);

/* Slot 689. The WDIC item's text in info (set from DIDED_<language>_WDIC, DIDED_WDIC or
 * -set_wdic), owned by info; null when that item is not set or info is null. */
#define RVQB_SLOT_get_wdic_dided_info 689
typedef char* (*rvqb_fn_get_wdic_dided_info)(const struct dided_info* info);

/* Slot 690. The WTAGGER item's text in info (set from DIDED_<language>_WTAGGER, WTAGGER or
 * -set_wtagger), owned by info; null when that item is not set or info is null. */
#define RVQB_SLOT_get_wtagger_dided_info 690
typedef char* (*rvqb_fn_get_wtagger_dided_info)(const struct dided_info* info);

/* Slot 691. At a count of 1 or less frees the values and the record whatever the owner; else
 * lowers the count when owner matches. Nothing for null. */
#define RVQB_SLOT_free_dided_info 691
typedef void (*rvqb_fn_free_dided_info)(struct dided_info* info, int32_t owner);

/* Slot 692. New info (count 0, owner 0) from the environment and the arguments; argv is not
 * changed. An option that is the last argument is reported "<option> takes an extra argument."
 * (code 0). Null when no memory. */
#define RVQB_SLOT_lingparg 692
typedef struct dided_info* (*rvqb_fn_lingparg)(int32_t argc, char** argv);

/* Slot 693. Prints "DIDED_INFO:\n", then one line per set item, in item order. */
#define RVQB_SLOT_print_dided_info 693
typedef void (*rvqb_fn_print_dided_info)(FILE* f, const struct dided_info* info);

/* ---- static tables, id tables */

/* Slot 1149. New empty table (chained order when chained is not 0); null when no memory. */
#define RVQB_SLOT_new_id_table 1149
typedef struct id_table* (*rvqb_fn_new_id_table)(int32_t chained);

/* Slot 1199. Stores size bytes under id; 1, or 0 (table unchanged) when no memory or the data
 * would pass 2^31 bytes. */
#define RVQB_SLOT_put_id_table 1199
typedef int32_t (*rvqb_fn_put_id_table)(struct id_table* t, uint32_t id, uint32_t size,
    const void* bytes);

/* Slot 1107. Stores the id's entries, newest first, as texts 0, 1, ... of list (each text ends
 * at its first NUL within the entry); returns their number. scratch may be null. In chained
 * order reports "not implemented yet!\n" and returns 0. */
#define RVQB_SLOT_get_all_id_table 1107
typedef uint32_t (*rvqb_fn_get_all_id_table)(struct d_strings* list, uint32_t id,
    const struct id_table* t, struct d_string* scratch);

/* Slot 1200. Frees the arrays, the data and the record; nothing for null. */
#define RVQB_SLOT_free_id_table 1200
typedef void (*rvqb_fn_free_id_table)(struct id_table* t);

/* ---- files, paths, temporary files, runtime wrappers, file loading */

/* Slots 235 and 236. Reads the stream to its end (capacity 1024, 10240, then multiples of
 * 102400); returns the length. */
#define RVQB_SLOT_read_stream_d_string 235
#define RVQB_SLOT_read_stream_d_string_2 236
typedef uint64_t (*rvqb_fn_read_stream_d_string)(struct d_string* s, FILE* stream);

/* Slot 237. Loads the file at path into s in binary mode; 1 when loaded, 0 (no report) when it
 * cannot be opened, is empty or cannot be sized. */
#define RVQB_SLOT_load_binary_file_d_string 237
typedef int32_t (*rvqb_fn_load_binary_file_d_string)(struct d_string* s, const char* path);

/* Slot 238. Loads the file at the UTF-8 path into s; 1 when loaded, 0 (no report) when it cannot
 * be opened, is empty or cannot be sized, or the path is not valid UTF-8 within 260 16-bit
 * units. */
#define RVQB_SLOT_load_utf8_path_d_string 238
typedef int32_t (*rvqb_fn_load_utf8_path_d_string)(struct d_string* s, const char* path);

/* Slot 239. 1 when loaded; 0 when the file cannot be opened (reported "Unable to open %s.", code
 * 0), is empty or cannot be sized. */
#define RVQB_SLOT_internal_load_filename_d_string 239
typedef int32_t (*rvqb_fn_internal_load_filename_d_string)(struct d_string* s, const char* path);

/* Slot 240. Loads the file at path into s; 1 when loaded, 0 (no report) when it cannot be
 * opened, is empty or cannot be sized. */
#define RVQB_SLOT_load_file_d_string 240
typedef int32_t (*rvqb_fn_load_file_d_string)(struct d_string* s, const char* path);

/* Slot 241. Loads the file at path into s; 1 when loaded (an empty file gives an empty text), 0
 * (no report) when it cannot be opened or sized. */
#define RVQB_SLOT_load_file_allow_empty_d_string 241
typedef int32_t (*rvqb_fn_load_file_allow_empty_d_string)(struct d_string* s, const char* path);

/* Slot 247. Reads the next line without its trailing CR and LF bytes; 1, or 0 at the end of the
 * stream (the string then unchanged when nothing was left). */
#define RVQB_SLOT_read_line_d_string 247
typedef int32_t (*rvqb_fn_read_line_d_string)(struct d_string* s, FILE* stream);

/* Slot 251. Resets, grows to exactly n + 1, reads up to n bytes; returns the bytes read. */
#define RVQB_SLOT_read_n_d_string 251
typedef uint64_t (*rvqb_fn_read_n_d_string)(struct d_string* s, uint64_t n, FILE* stream);

/* Slot 1125. Empty fields are kept; the field after the last separator is always stored. */
#define RVQB_SLOT_split_keep_empty_d_strings 1125
typedef uint32_t (*rvqb_fn_split_keep_empty_d_strings)(struct d_strings* list, const char* text,
    char separator);

/* Slot 1126. The splitters store fields at indexes 0, 1, ... with set_d_strings without clearing
 * the list first; they return the number of fields stored. Empty fields are skipped. */
#define RVQB_SLOT_split_d_strings 1126
typedef uint32_t (*rvqb_fn_split_d_strings)(struct d_strings* list, const char* text,
    char separator);

/* Slot 1127. Empty fields skipped; escape adds the next byte as it is (a final escape stays a
 * literal byte). A separator equal to the escape reports "sep can't be the same as escape char"
 * (code 0) and gives 0; an empty text gives 0. */
#define RVQB_SLOT_split_escaped_d_strings 1127
typedef uint32_t (*rvqb_fn_split_escaped_d_strings)(struct d_strings* list, const char* text,
    char separator, char escape);

/* Slot 446. New zeroed record with two empty texts. */
#define RVQB_SLOT_new_file_info 446
typedef struct file_info* (*rvqb_fn_new_file_info)(void);

/* Slot 447. 1 when path exists and is a directory, else 0. */
#define RVQB_SLOT_is_directory 447
typedef int32_t (*rvqb_fn_is_directory)(const char* path);

/* Slot 448. A new file_info filled from the open descriptor fd; the caller frees it with
 * free_file_info. Null, with nothing left allocated, when fd is negative or cannot be queried,
 * or no memory; no report. */
#define RVQB_SLOT_get_file_info_fd 448
typedef struct file_info* (*rvqb_fn_get_file_info_fd)(int32_t fd);

/* Slot 449. The size in bytes of the file open on descriptor fd (0 for a directory); 0 after
 * reporting "fstat error\n" (code 0) when fd cannot be queried. */
#define RVQB_SLOT_qb_get_file_size_fd 449
typedef uint64_t (*rvqb_fn_qb_get_file_size_fd)(int32_t fd);

/* Slot 450. A new file_info filled from the file or directory named by path (plain bytes); the
 * caller frees it with free_file_info. Null, with nothing left allocated, when the path cannot
 * be queried or no memory; no report. */
#define RVQB_SLOT_get_file_info 450
typedef struct file_info* (*rvqb_fn_get_file_info)(const char* path);

/* Slot 451. A new file_info filled from the file or directory named by the UTF-8 path; the
 * caller frees it with free_file_info. Null, with nothing left allocated, when the name is not
 * valid UTF-8, is too long, cannot be queried, or no memory; no report. */
#define RVQB_SLOT_get_file_info_utf8 451
typedef struct file_info* (*rvqb_fn_get_file_info_utf8)(const char* path);

/* Slot 452. 1 when path exists and is not a directory, else 0. */
#define RVQB_SLOT_is_regular_file 452
typedef int32_t (*rvqb_fn_is_regular_file)(const char* path);

/* Slot 453. 1 when the size is 0, 0 when not, -1 when the path cannot be queried. */
#define RVQB_SLOT_is_empty_file 453
typedef int32_t (*rvqb_fn_is_empty_file)(const char* path);

/* Slot 454. A new file_info filled from the file open as stream; the caller frees it with
 * free_file_info. Null, with nothing left allocated, when stream is null or cannot be queried,
 * or no memory; no report. */
#define RVQB_SLOT_get_file_info_stream 454
typedef struct file_info* (*rvqb_fn_get_file_info_stream)(FILE* stream);

/* Slot 455. The size in bytes of the file open as stream (0 for a directory); 0 after reporting
 * "fstat error\n" (code 0) when stream is null or cannot be queried. */
#define RVQB_SLOT_qb_get_file_size_fp 455
typedef uint64_t (*rvqb_fn_qb_get_file_size_fp)(FILE* stream);

/* Slot 456. A reserved flag of the file_info record: always 0, whatever fi holds. */
#define RVQB_SLOT_get_reserved_flag_file_info 456
typedef uint32_t (*rvqb_fn_get_reserved_flag_file_info)(struct file_info* fi);

/* Slot 457. The size in bytes of the file named by path (0 for a directory); 0 after reporting
 * "stat error\n" (code 0) when the path cannot be queried. */
#define RVQB_SLOT_qb_get_file_size 457
typedef uint64_t (*rvqb_fn_qb_get_file_size)(const char* path);

/* Slot 458. Zeroes every field and empties the texts; returns 0. */
#define RVQB_SLOT_reset_file_info 458
typedef int32_t (*rvqb_fn_reset_file_info)(struct file_info* fi);

/* Slot 459. Frees both texts and the record; nothing for null. */
#define RVQB_SLOT_free_file_info 459
typedef void (*rvqb_fn_free_file_info)(struct file_info* fi);

/* Slot 460. The last access time of fi's file, in seconds since 1970-01-01 00:00 UTC. */
#define RVQB_SLOT_get_access_time_file_info 460
typedef int64_t (*rvqb_fn_get_access_time_file_info)(struct file_info* fi);

/* Slot 461. The creation time of fi's file in seconds since 1970-01-01 00:00 UTC: its birth time
 * where the file system keeps one, else its last status change. */
#define RVQB_SLOT_get_creation_time_file_info 461
typedef int64_t (*rvqb_fn_get_creation_time_file_info)(struct file_info* fi);

/* Slot 462. The second reserved text of the file_info record, owned by fi: always "". */
#define RVQB_SLOT_get_text2_file_info 462
typedef const char* (*rvqb_fn_get_text2_file_info)(struct file_info* fi);

/* Slot 463. The last modification time of fi's file, in seconds since 1970-01-01 00:00 UTC. */
#define RVQB_SLOT_get_modification_time_file_info 463
typedef int64_t (*rvqb_fn_get_modification_time_file_info)(struct file_info* fi);

/* Slot 464. The second reserved number of the file_info record: always 0. */
#define RVQB_SLOT_get_number2_file_info 464
typedef uint32_t (*rvqb_fn_get_number2_file_info)(struct file_info* fi);

/* Slot 465. The size in bytes of fi's file; 0 for a directory. */
#define RVQB_SLOT_get_size_file_info 465
typedef uint64_t (*rvqb_fn_get_size_file_info)(struct file_info* fi);

/* Slot 466. The first reserved text of the file_info record, owned by fi: always "". */
#define RVQB_SLOT_get_text1_file_info 466
typedef const char* (*rvqb_fn_get_text1_file_info)(struct file_info* fi);

/* Slot 470. Resets fi, then fills it with the type, size and times of the open descriptor fd.
 * Returns 0, or -1 with fi left zeroed when fd is negative or cannot be queried. */
#define RVQB_SLOT_fill_file_info_fd 470
typedef int32_t (*rvqb_fn_fill_file_info_fd)(struct file_info* fi, int32_t fd);

/* Slot 471. Resets fi, then fills it with the type, size and times of the file or directory
 * named by path (plain bytes). Returns 0, or -1 with fi left zeroed when the path cannot be
 * queried. */
#define RVQB_SLOT_fill_file_info 471
typedef int32_t (*rvqb_fn_fill_file_info)(struct file_info* fi, const char* path);

/* Slot 472. Resets fi, then fills it with the type, size and times of the file or directory
 * named by the UTF-8 path. Returns 0, or -1 with fi left zeroed when the name is not valid
 * UTF-8, is too long or cannot be queried. */
#define RVQB_SLOT_fill_file_info_utf8 472
typedef int32_t (*rvqb_fn_fill_file_info_utf8)(struct file_info* fi, const char* path);

/* Slot 473. Resets fi, then fills it with the type, size and times of the file open as stream.
 * Returns 0, or -1 with fi left zeroed when stream is null or cannot be queried. */
#define RVQB_SLOT_fill_file_info_stream 473
typedef int32_t (*rvqb_fn_fill_file_info_stream)(struct file_info* fi, FILE* stream);

/* Slot 840. Creates path (with parents: every prefix ending before a separator run first,
 * failures ignored) with mode given to mkdir (the umask applies). Returns 0 whatever happened. */
#define RVQB_SLOT_create_dirs_path 840
typedef int32_t (*rvqb_fn_create_dirs_path)(const char* path, uint32_t mode, int32_t parents);

/* Slot 841. Creates path (with parents: every prefix ending before a separator run first,
 * failures ignored) with mode given to mkdir (the umask applies); returns the status of the last
 * creation (0, or -1). */
#define RVQB_SLOT_create_dirs_path_status 841
typedef int32_t (*rvqb_fn_create_dirs_path_status)(const char* path, uint32_t mode,
    int32_t parents);

/* Slot 842. Without recursive, removes the empty directory; with it, removes every entry first
 * (symbolic links are unlinked, never followed). 0, or the first failure (-1). */
#define RVQB_SLOT_remove_dir_tree 842
typedef int32_t (*rvqb_fn_remove_dir_tree)(const char* path, int32_t recursive);

/* Slot 1117. Creates path with mode 0777 (the umask applies), with parents first when parents is
 * not 0; returns the status of the last creation (0, or -1). */
#define RVQB_SLOT_create_dirs 1117
typedef int32_t (*rvqb_fn_create_dirs)(const char* path, int32_t parents);

/* Slot 1118. Creates the UTF-8 path with mode 0777 (the umask applies), with parents first when
 * parents is not 0; the status of the last creation, or -1 when the path is not valid UTF-8
 * within 260 units. */
#define RVQB_SLOT_create_dirs_utf8 1118
typedef int32_t (*rvqb_fn_create_dirs_utf8)(const char* path, int32_t parents);

/* Slot 1119. Appends the names of dir's subdirectories to dirs and of its other entries to files
 * (each list only when given; "." and ".." skipped); 0, or -1 when the directory cannot be read. */
#define RVQB_SLOT_list_dir 1119
typedef int32_t (*rvqb_fn_list_dir)(const char* dir, struct d_strings* dirs,
    struct d_strings* files);

/* Slot 1120. Appends the names of the subdirectories of the UTF-8 directory path dir to dirs and
 * of its other entries to files (each list only when not null; "." and ".." skipped). Returns 0,
 * or -1 when dir is not valid UTF-8 within 260 16-bit units or cannot be read. */
#define RVQB_SLOT_list_dir_utf8 1120
typedef int32_t (*rvqb_fn_list_dir_utf8)(const char* dir, struct d_strings* dirs,
    struct d_strings* files);

/* Slot 1144. Creates, with their own parents, the directories of the plain-byte file path's part
 * before its last separator ('\' or '/'); nothing without a separator. No result and no report:
 * a directory that cannot be created is left missing. */
#define RVQB_SLOT_create_parent_dirs 1144
typedef void (*rvqb_fn_create_parent_dirs)(const char* path);

/* Slot 1145. Creates, with their own parents, the directories of the UTF-8 file path's part
 * before its last separator ('\' or '/'); nothing without a separator. No result and no report:
 * a directory that cannot be created is left missing. */
#define RVQB_SLOT_create_parent_dirs_utf8 1145
typedef void (*rvqb_fn_create_parent_dirs_utf8)(const char* path);

/* Slot 846. Creates a new empty file "<base>/rozodXXXXXX" and opens it "wb". Stores the path in
 * path, the stream in stream and its descriptor in fd, each when given; with neither stream nor
 * fd the stream is closed again. 0, or -1 when no file could be made (nothing set). The caller
 * removes the file. */
#define RVQB_SLOT_create_temp_file 846
typedef int32_t (*rvqb_fn_create_temp_file)(struct d_string* path, FILE** stream, int32_t* fd);

/* Slot 1190. Sets out to prefix and six characters making a name that did not exist; the name is
 * reserved as an empty 0600 file. Returns out's text, "" on failure. */
#define RVQB_SLOT_make_temp_name 1190
typedef const char* (*rvqb_fn_make_temp_name)(const char* prefix, struct d_string* out);

/* Slot 1202. Sets out to "<base>/<pid>" and makes that directory 0700. An existing one is used
 * only when it is a real directory of this user writable by nobody else; otherwise reports
 * "Unsafe temporary directory %s." (code 0) and returns "". Returns out's text. */
#define RVQB_SLOT_make_temp_dir 1202
typedef const char* (*rvqb_fn_make_temp_dir)(struct d_string* out);

/* Slot 837. Seconds since 1970-01-01 00:00 UTC, millisecond resolution. */
#define RVQB_SLOT_get_time_seconds 837
typedef double (*rvqb_fn_get_time_seconds)(void);

/* Slot 859. For counts under 100,000 microseconds only yields the processor; otherwise sleeps
 * count / 1000 milliseconds, rounded down. */
#define RVQB_SLOT_sleep_microseconds 859
typedef void (*rvqb_fn_sleep_microseconds)(uint32_t count);

/* Slot 1096. Gives up the rest of the thread's time slice. */
#define RVQB_SLOT_yield_processor 1096
typedef void (*rvqb_fn_yield_processor)(void);

/* Slot 845. Copies the whole source file into destination through one buffer; 1, or 0 when a
 * file cannot be opened or a read, write or close falls short. */
#define RVQB_SLOT_copy_file_whole 845
typedef int32_t (*rvqb_fn_copy_file_whole)(const char* source, const char* destination);

/* Slot 1101. Sets out[0..n-1] to 0, then adds the text's bytes cyclically into it. */
#define RVQB_SLOT_fold_key_string 1101
typedef void (*rvqb_fn_fold_key_string)(const char* text, uint32_t n, uint8_t* out);

/* Slot 1102. Sets out[0..n-1] to 0, then adds the text's bytes cyclically into it; unused is not
 * read. */
#define RVQB_SLOT_fold_key_string_to 1102
typedef void (*rvqb_fn_fold_key_string_to)(const char* text, void* unused, uint8_t* out,
    uint32_t n);

/* Slot 1150. New 33-byte text (free_mem) of the 16 bytes as lower-case hexadecimal. */
#define RVQB_SLOT_digest_to_hex 1150
typedef char* (*rvqb_fn_digest_to_hex)(const uint8_t* digest);

/* Slot 1128. Sets out to path's directory part: up to and including its last '/', else up to
 * (without) its last '\', else empty. Returns out's text. */
#define RVQB_SLOT_get_dirname_path 1128
typedef const char* (*rvqb_fn_get_dirname_path)(struct d_string* out, const char* path);

/* Slot 1124. Puts dir and a '\' in front of the file name in name, unless the name holds '/' or
 * '\'. Returns name's text. */
#define RVQB_SLOT_prepend_dir_path 1124
typedef const char* (*rvqb_fn_prepend_dir_path)(struct d_string* name, const char* dir);

/* Slot 1122. Sets out to base joined with rel, "." and ".." resolved; returns out's text. */
#define RVQB_SLOT_join_path 1122
typedef const char* (*rvqb_fn_join_path)(struct d_string* out, const char* base, const char* rel);

/* Slot 844. Sets out to name resolved against the absolute base (name itself when absolute);
 * returns out's text, or null when base is not absolute. */
#define RVQB_SLOT_resolve_windows_path 844
typedef const char* (*rvqb_fn_resolve_windows_path)(struct d_string* out, const char* base,
    const char* name);

/* Slot 852. 1 when text is longer than 2 characters and starts with a letter, ':' and '\', or
 * with two '\'; else 0 (also for null). */
#define RVQB_SLOT_is_absolute_windows_path 852
typedef int32_t (*rvqb_fn_is_absolute_windows_path)(const char* text);

/* Slot 843. Sets out to the current directory; returns its text (unchanged on failure), null for
 * a null out. */
#define RVQB_SLOT_get_cwd_utf8 843
typedef const char* (*rvqb_fn_get_cwd_utf8)(struct d_string* out);

/* Slot 1146. 1 when path can be opened for reading, else 0. */
#define RVQB_SLOT_file_exists 1146
typedef int32_t (*rvqb_fn_file_exists)(const char* path);

/* Slots 857 and 858. Copies source to destination in pieces of 16384 bytes; prints "Unable to
 * open file %s to write.\n" on standard error when the destination cannot be opened. 1 when
 * every byte was copied and the destination closed cleanly, else 0. */
#define RVQB_SLOT_copy_file 857
#define RVQB_SLOT_copy_file_2 858
typedef int32_t (*rvqb_fn_copy_file)(const char* source, const char* destination);

/* Slot 853. Renames source to destination, else copies it and removes the source after a
 * complete copy. 1 when moved, else 0. */
#define RVQB_SLOT_move_file_path 853
typedef int32_t (*rvqb_fn_move_file_path)(const char* source, const char* destination);

/* Slot 1177. Prints the local time as "month/day/year hour:mm:ss\n" on stream. */
#define RVQB_SLOT_print_date_time 1177
typedef void (*rvqb_fn_print_date_time)(FILE* stream);

/* Slot 1100. Cuts text at its first CR or LF; returns text. */
#define RVQB_SLOT_cut_line_end 1100
typedef char* (*rvqb_fn_cut_line_end)(char* text);

/* Slot 1217. fopen. */
#define RVQB_SLOT_open_stream 1217
typedef FILE* (*rvqb_fn_open_stream)(const char* path, const char* mode);

/* Slot 1218. fopen of UTF-8 names (valid, within 260 16-bit units each); null otherwise. */
#define RVQB_SLOT_open_stream_utf8 1218
typedef FILE* (*rvqb_fn_open_stream_utf8)(const char* path, const char* mode);

/* Slot 1238. fflush. */
#define RVQB_SLOT_flush_stream 1238
typedef int32_t (*rvqb_fn_flush_stream)(FILE* stream);

/* Slot 1237. fclose (no cookie bookkeeping). */
#define RVQB_SLOT_close_stream 1237
typedef int32_t (*rvqb_fn_close_stream)(FILE* stream);

/* Slots 1147 and 1216. remove. */
#define RVQB_SLOT_remove_file 1147
#define RVQB_SLOT_remove_file_2 1216
typedef int32_t (*rvqb_fn_remove_file)(const char* path);

/* Slot 1219. rename. */
#define RVQB_SLOT_rename_file 1219
typedef int32_t (*rvqb_fn_rename_file)(const char* from, const char* to);

/* Slot 1242. fprintf. */
#define RVQB_SLOT_printf_stream 1242
typedef int32_t (*rvqb_fn_printf_stream)(FILE* stream, const char* format, ...);

/* Slots 1136 and 1239. fgetc. */
#define RVQB_SLOT_getc_stream 1136
#define RVQB_SLOT_getc_stream_2 1239
typedef int32_t (*rvqb_fn_getc_stream)(FILE* stream);

/* Slot 1226. fgets. */
#define RVQB_SLOT_gets_stream 1226
typedef char* (*rvqb_fn_gets_stream)(char* buf, int32_t n, FILE* stream);

/* Slot 1203. fputc. */
#define RVQB_SLOT_putc_stream 1203
typedef int32_t (*rvqb_fn_putc_stream)(int32_t c, FILE* stream);

/* Slot 1233. fputs. */
#define RVQB_SLOT_puts_stream 1233
typedef int32_t (*rvqb_fn_puts_stream)(const char* text, FILE* stream);

/* Slot 1204. ungetc. */
#define RVQB_SLOT_ungetc_stream 1204
typedef int32_t (*rvqb_fn_ungetc_stream)(int32_t c, FILE* stream);

/* Slot 1221. fread in calls of at most 32 MiB; the number of whole items read. */
#define RVQB_SLOT_read_stream 1221
typedef uint64_t (*rvqb_fn_read_stream)(void* buf, uint64_t size, uint64_t count, FILE* stream);

/* Slot 1220. fwrite in calls of at most 32 MiB; the number of whole items written. */
#define RVQB_SLOT_write_stream 1220
typedef uint64_t (*rvqb_fn_write_stream)(const void* buf, uint64_t size, uint64_t count,
    FILE* stream);

/* Slot 1243. fseek with whence 0, 1 or 2 only (else -1, errno EINVAL). */
#define RVQB_SLOT_seek_stream 1243
typedef int32_t (*rvqb_fn_seek_stream)(FILE* stream, int32_t offset, int32_t whence);

/* Slot 1240. ftell; -1 with errno EOVERFLOW beyond 32 bits. */
#define RVQB_SLOT_tell_stream 1240
typedef int32_t (*rvqb_fn_tell_stream)(FILE* stream);

/* Slot 1241. rewind. */
#define RVQB_SLOT_rewind_stream 1241
typedef void (*rvqb_fn_rewind_stream)(FILE* stream);

/* Slot 1223. strcpy. */
#define RVQB_SLOT_copy_string 1223
typedef char* (*rvqb_fn_copy_string)(char* to, const char* from);

/* Slot 1225. strncpy. */
#define RVQB_SLOT_copy_n_string 1225
typedef char* (*rvqb_fn_copy_n_string)(char* to, const char* from, uint64_t n);

/* Slot 1222. strcat. */
#define RVQB_SLOT_append_string 1222
typedef char* (*rvqb_fn_append_string)(char* to, const char* from);

/* Slot 1224. strncat. */
#define RVQB_SLOT_append_n_string 1224
typedef char* (*rvqb_fn_append_n_string)(char* to, const char* from, uint64_t n);

/* Slot 1208. strcmp, exactly -1, 0 or 1. */
#define RVQB_SLOT_compare_string 1208
typedef int32_t (*rvqb_fn_compare_string)(const char* a, const char* b);

/* Slot 1213. strncmp. */
#define RVQB_SLOT_compare_n_string 1213
typedef int32_t (*rvqb_fn_compare_n_string)(const char* a, const char* b, uint64_t n);

/* Slot 1206. strchr. */
#define RVQB_SLOT_find_char_string 1206
typedef char* (*rvqb_fn_find_char_string)(const char* s, int32_t c);

/* Slot 1207. strrchr. */
#define RVQB_SLOT_find_last_char_string 1207
typedef char* (*rvqb_fn_find_last_char_string)(const char* s, int32_t c);

/* Slot 1211. strspn. */
#define RVQB_SLOT_span_string 1211
typedef uint64_t (*rvqb_fn_span_string)(const char* s, const char* accept);

/* Slot 1209. strcspn. */
#define RVQB_SLOT_span_not_string 1209
typedef uint64_t (*rvqb_fn_span_not_string)(const char* s, const char* reject);

/* Slot 1210. strpbrk. */
#define RVQB_SLOT_find_any_string 1210
typedef char* (*rvqb_fn_find_any_string)(const char* s, const char* accept);

/* Slot 1212. strstr. */
#define RVQB_SLOT_find_string 1212
typedef char* (*rvqb_fn_find_string)(const char* s, const char* needle);

/* Slot 1205. strlen. */
#define RVQB_SLOT_length_string 1205
typedef uint64_t (*rvqb_fn_length_string)(const char* s);

/* Slot 1235. memcpy. */
#define RVQB_SLOT_copy_bytes 1235
typedef void* (*rvqb_fn_copy_bytes)(void* to, const void* from, uint64_t n);

/* Slot 1236. memmove. */
#define RVQB_SLOT_move_bytes 1236
typedef void* (*rvqb_fn_move_bytes)(void* to, const void* from, uint64_t n);

/* Slot 1215. memcmp. */
#define RVQB_SLOT_compare_bytes 1215
typedef int32_t (*rvqb_fn_compare_bytes)(const void* a, const void* b, uint64_t n);

/* Slot 1214. memchr. */
#define RVQB_SLOT_find_byte 1214
typedef void* (*rvqb_fn_find_byte)(const void* s, int32_t c, uint64_t n);

/* Slot 1234. memset. */
#define RVQB_SLOT_set_bytes 1234
typedef void* (*rvqb_fn_set_bytes)(void* s, int32_t c, uint64_t n);

/* Slots 1197 and 1227. atof. */
#define RVQB_SLOT_parse_double_string 1197
#define RVQB_SLOT_parse_double_string_2 1227
typedef double (*rvqb_fn_parse_double_string)(const char* s);

/* Slots 1228 and 1229. atoi/atol: base-10 strtol saturated to 32 bits (errno ERANGE). */
#define RVQB_SLOT_parse_int_string 1228
#define RVQB_SLOT_parse_int_string_2 1229
typedef int32_t (*rvqb_fn_parse_int_string)(const char* s);

/* Slots 1198 and 1230. strtod. */
#define RVQB_SLOT_parse_double_end_string 1198
#define RVQB_SLOT_parse_double_end_string_2 1230
typedef double (*rvqb_fn_parse_double_end_string)(const char* s, char** end);

/* Slot 1231. strtol with a 32-bit long: the signed integer at the start of s in base (0 for
 * C-style prefixes), *end set past it when end is not null; a value out of the 32-bit range
 * saturates to INT32_MIN or INT32_MAX with errno ERANGE. */
#define RVQB_SLOT_parse_long_string 1231
typedef int32_t (*rvqb_fn_parse_long_string)(const char* s, char** end, int32_t base);

/* Slot 1232. strtoul with a 32-bit unsigned long: the unsigned integer at the start of s in base
 * (0 for C-style prefixes), *end set past it when end is not null. "-n" gives the 32-bit
 * negation of n; a magnitude past UINT32_MAX gives UINT32_MAX with errno ERANGE. */
#define RVQB_SLOT_parse_ulong_string 1232
typedef uint32_t (*rvqb_fn_parse_ulong_string)(const char* s, char** end, int32_t base);

/* Slot 838. Standard base64 (RFC 4648, '=' padding, no line breaks) of count bytes into out;
 * returns out's text. */
#define RVQB_SLOT_encode_base64_like 838
typedef const char* (*rvqb_fn_encode_base64_like)(const void* bytes, uint64_t count,
    struct d_string* out);

/* Slot 839. Decodes text (len bytes, -1 up to the NUL) into out, skipping characters outside the
 * alphabet; out's length is the byte count, a NUL follows. */
#define RVQB_SLOT_decode_base64 839
typedef void (*rvqb_fn_decode_base64)(const char* text, int32_t len, struct d_string* out);

/* Slot 855. C-style escaped form of text (\t \n \f \r \" \\, \xHH for bytes outside 0x20-0x7E)
 * into out; returns out's text. */
#define RVQB_SLOT_escape_string 855
typedef const char* (*rvqb_fn_escape_string)(const char* text, struct d_string* out);

/* Slot 854. Undoes C escapes (\a \b \f \n \r \t \v, \xH[H], up to three octal digits, \c gives
 * c, a final '\' kept) into out; returns out's text. */
#define RVQB_SLOT_unescape_string 854
typedef const char* (*rvqb_fn_unescape_string)(const char* text, struct d_string* out);

/* Slot 847. Appends the printf-style formatted text to the file at path (made when missing); 0,
 * or -1 when it cannot be opened or written. No report. */
#define RVQB_SLOT_append_printf_file 847
typedef int32_t (*rvqb_fn_append_printf_file)(const char* path, const char* format, ...);

/* Slot 850. Appends the NUL-ended text, byte for byte, to the file at path (made when missing);
 * 0, or -1 when it cannot be opened or written. No report. */
#define RVQB_SLOT_append_text_file 850
typedef int32_t (*rvqb_fn_append_text_file)(const char* path, const char* text);

/* Slot 849. "%u". */
#define RVQB_SLOT_append_uint_file 849
typedef int32_t (*rvqb_fn_append_uint_file)(const char* path, uint32_t value);

/* Slot 848. "%f" in the C locale. */
#define RVQB_SLOT_append_double_file 848
typedef int32_t (*rvqb_fn_append_double_file)(const char* path, double value);

/* Slot 851. Appends the count bytes to the file at path as they are, or, when escape is not 0,
 * with each non-printing byte written as a backslash escape. */
#define RVQB_SLOT_append_bytes_file 851
typedef int32_t (*rvqb_fn_append_bytes_file)(const char* path, const void* bytes, uint64_t count,
    int32_t escape);

/* Slot 1097. Compares with only A-Z folded to a-z; the difference of the first differing folded
 * bytes. */
#define RVQB_SLOT_compare_nocase_string 1097
typedef int32_t (*rvqb_fn_compare_nocase_string)(const char* a, const char* b);

/* Slot 1098. Compares at most n characters with only A-Z folded to a-z; the difference of the
 * first differing folded bytes, 0 when equal. */
#define RVQB_SLOT_compare_nocase_n_string 1098
typedef int32_t (*rvqb_fn_compare_nocase_n_string)(const char* a, const char* b, uint64_t n);

/* Slot 1191. strtok_r: the next token of text (null continues at *pos), delimiter overwritten by
 * NUL; null when no token is left. */
#define RVQB_SLOT_next_token_string 1191
typedef char* (*rvqb_fn_next_token_string)(char* text, const char* delimiters, char** pos);

/* Slot 856. strsep: the next field at *pos (empty fields kept), null when *pos is null. */
#define RVQB_SLOT_split_token_string 856
typedef char* (*rvqb_fn_split_token_string)(char** pos, const char* delimiters);

/* ---- string and integer hash tables, alphabets, interning tables */

/* Slot 10. Adds 1 to the refcount. */
#define RVQB_SLOT_add_ref_alph_o 10
typedef void (*rvqb_fn_add_ref_alph_o)(struct alph_o* a);

/* Slot 11. Calls the clear cell when filled. */
#define RVQB_SLOT_clear_alph_o 11
typedef void (*rvqb_fn_clear_alph_o)(struct alph_o* a);

/* Slot 13. Result of the str cell. */
#define RVQB_SLOT_str_alph_o 13
typedef uint32_t (*rvqb_fn_str_alph_o)(struct alph_o* a, struct d_string* out, uint32_t id);

/* Slot 14. Result of the add cell (not checked for being filled). */
#define RVQB_SLOT_add_alph_o 14
typedef uint32_t (*rvqb_fn_add_alph_o)(struct alph_o* a, const char* text);

/* Slot 15. Result of the find cell with no scratch pool (100000000 when the cell is empty). */
#define RVQB_SLOT_find_alph_o 15
typedef uint32_t (*rvqb_fn_find_alph_o)(struct alph_o* a, const char* text);

/* Slot 16. Calls the release cell. */
#define RVQB_SLOT_release_alph_o 16
typedef void (*rvqb_fn_release_alph_o)(struct alph_o* a, int32_t owner);

/* Slot 17. Writes the alphabet reference: the definition the first time for this stream, else
 * (0, cookie). */
#define RVQB_SLOT_write_alph_o 17
typedef void (*rvqb_fn_write_alph_o)(FILE* stream, struct alph_o* a);

/* Slot 579. Number of entries; stores the keys in bucket and chain order into keys when given. */
#define RVQB_SLOT_get_keys_hash_long 579
typedef uint32_t (*rvqb_fn_get_keys_hash_long)(struct int_array* keys, struct hash_long* t);

/* Slot 580. First free table of the pool, marked taken (not cleared); else a new one (hint 100)
 * appended as taken. Null when no memory. */
#define RVQB_SLOT_take_hash_long_pool 580
typedef struct hash_long* (*rvqb_fn_take_hash_long_pool)(struct object_pool* pool);

/* Slot 582. Count 1 or less: frees every table and the pool, whatever owner; else lowers the
 * count when owner matches. Nothing for null. */
#define RVQB_SLOT_free_hash_long_pool 582
typedef void (*rvqb_fn_free_hash_long_pool)(struct object_pool* pool, int32_t owner);

/* Slot 583. B, or 0 for null. */
#define RVQB_SLOT_get_size_hash_long 583
typedef uint32_t (*rvqb_fn_get_size_hash_long)(struct hash_long* t);

/* Slot 584. Nothing when owner differs from the table's; else frees at a refcount less than 2,
 * otherwise lowers the refcount. */
#define RVQB_SLOT_release_hash_long 584
typedef void (*rvqb_fn_release_hash_long)(struct hash_long* t, int32_t owner);

/* Slot 586. Empties the table; keeps B and the list capacity. */
#define RVQB_SLOT_clear_hash_long 586
typedef void (*rvqb_fn_clear_hash_long)(struct hash_long* t);

/* Slot 587. Prints "HASH_LONG", the element count and one "key :value" line per entry to
 * standard output. */
#define RVQB_SLOT_dump_hash_long 587
typedef void (*rvqb_fn_dump_hash_long)(struct hash_long* t);

/* Slot 588. Frees the table without reference check; nothing for null. */
#define RVQB_SLOT_free_hash_long 588
typedef void (*rvqb_fn_free_hash_long)(struct hash_long* t);

/* Slot 590. Sets key to value; returns the element count after the call. */
#define RVQB_SLOT_set_hash_long 590
typedef uint32_t (*rvqb_fn_set_hash_long)(struct hash_long* t, uint32_t key, uint32_t value);

/* Slot 591. Sets the value of every entry of key; adds nothing; returns 1. */
#define RVQB_SLOT_update_hash_long 591
typedef int32_t (*rvqb_fn_update_hash_long)(struct hash_long* t, uint32_t key, uint32_t value);

/* Slot 592. Unlinks every entry of key; returns the element count after the call. */
#define RVQB_SLOT_remove_hash_long 592
typedef uint32_t (*rvqb_fn_remove_hash_long)(struct hash_long* t, uint32_t key);

/* Slot 593. New table read from the stream; null after "Incorrect file type (%u)\n" or "Unknown
 * version (%u)\n" (code 0) on a wrong, truncated or corrupt form. */
#define RVQB_SLOT_read_hash_long 593
typedef struct hash_long* (*rvqb_fn_read_hash_long)(FILE* stream);

/* Slot 594. New empty table whose bucket count B is the first prime of the engine's size table
 * not less than hint; null when no memory. */
#define RVQB_SLOT_new_hash_long 594
typedef struct hash_long* (*rvqb_fn_new_hash_long)(uint32_t hint);

/* Slot 595. The key's value, or 100000000. */
#define RVQB_SLOT_find_hash_long 595
typedef uint32_t (*rvqb_fn_find_hash_long)(uint32_t key, struct hash_long* t);

/* Slot 596. Prints "HASH_LONG", the element count and one "key :value" line per entry to stream. */
#define RVQB_SLOT_print_hash_long 596
typedef void (*rvqb_fn_print_hash_long)(FILE* stream, struct hash_long* t);

/* Slot 597. Writes the file form (type 982738, version 1). */
#define RVQB_SLOT_write_hash_long 597
typedef void (*rvqb_fn_write_hash_long)(FILE* stream, struct hash_long* t);

/* Slot 598. Sets out to key's text and returns its offset; 100000000 with out emptied for a
 * null, empty or absent key. */
#define RVQB_SLOT_get_svalue_hash_string 598
typedef uint32_t (*rvqb_fn_get_svalue_hash_string)(struct d_string* out, const char* key,
    struct hash_string* t);

/* Slot 599. Visits buckets 0 to B-1, each chain from its head; 0 when fn stopped the walk, else
 * B. */
#define RVQB_SLOT_foreach_hash_string 599
typedef uint32_t (*rvqb_fn_foreach_hash_string)(struct hash_string* t,
    int32_t (*fn)(const uint8_t* key, uint32_t length, uint32_t value, void* user), void* user);

/* Slot 600. Empties the table: listed buckets, both regions, string values and id texts; keeps
 * B, capacities and the id table. */
#define RVQB_SLOT_clear_hash_string 600
typedef void (*rvqb_fn_clear_hash_string)(struct hash_string* t);

/* Slot 601. Frees the table without reference check; an image-backed table frees only what its
 * rebuild allocated. Nothing for null. */
#define RVQB_SLOT_free_hash_string 601
typedef void (*rvqb_fn_free_hash_string)(struct hash_string* t);

/* Slot 602. Sets key's value to a copy of text (rewritten in place when it fits); returns the
 * element count. */
#define RVQB_SLOT_set_svalue_hash_string 602
typedef uint32_t (*rvqb_fn_set_svalue_hash_string)(struct hash_string* t, const char* key,
    const char* text);

/* Slot 603. Sets key to value; returns the element count after the call (unchanged, with nothing
 * added, when there is no memory for a new key). */
#define RVQB_SLOT_set_hash_string 603
typedef uint32_t (*rvqb_fn_set_hash_string)(struct hash_string* t, const char* key, uint32_t value);

/* Slot 604. Gives every entry of the text key the new value (a value of 100000000 or more is
 * reported "number is too big" and is stored anyway); adds no key and does nothing for a null
 * key or an absent one. Always returns 1. */
#define RVQB_SLOT_update_hash_string 604
typedef int32_t (*rvqb_fn_update_hash_string)(struct hash_string* t, const char* key,
    uint32_t value);

/* Slot 605. Unlinks the first entry of key; returns the element count after the call. */
#define RVQB_SLOT_remove_hash_string 605
typedef uint32_t (*rvqb_fn_remove_hash_string)(struct hash_string* t, const char* key);

/* Slot 606. Unlinks every entry of the n bytes; returns the element count after the call. */
#define RVQB_SLOT_remove_bytes_hash_string 606
typedef uint32_t (*rvqb_fn_remove_bytes_hash_string)(struct hash_string* t, const void* bytes,
    uint32_t n);

/* Slot 607. Sets the n bytes to value; returns the element count after the call. */
#define RVQB_SLOT_set_bytes_hash_string 607
typedef uint32_t (*rvqb_fn_set_bytes_hash_string)(struct hash_string* t, const void* bytes,
    uint32_t n, uint32_t value);

/* Slot 608. Sets (number, text) to value; returns the element count after the call. */
#define RVQB_SLOT_set_num_hash_string 608
typedef uint32_t (*rvqb_fn_set_num_hash_string)(struct hash_string* t, uint32_t number,
    const char* text, uint32_t value);

/* Slot 609. Drops one reference to the table on behalf of owner: nothing for a null table or
 * when owner differs from the table's owner (unless the table's owner is -1); otherwise frees
 * the table when its refcount is 0 or 1, else lowers the refcount by 1. */
#define RVQB_SLOT_release_hash_string 609
typedef void (*rvqb_fn_release_hash_string)(struct hash_string* t, int32_t owner);

/* Slot 610. New table read from the stream; null after "Incorrect file type" or "Unknown
 * version" (code 0) on a wrong, truncated or corrupt form. */
#define RVQB_SLOT_read_hash_string 610
typedef struct hash_string* (*rvqb_fn_read_hash_string)(FILE* stream);

/* Slot 611. New empty text-keyed table whose bucket count B is the smallest of the engine's 38
 * hash-table primes greater than hint (76916461 at most); with string_values not 0 it also keeps
 * string values (a buffer of 32 x B bytes to start). The caller frees it with free_hash_string.
 * Null when no memory. */
#define RVQB_SLOT_new_hash_string 611
typedef struct hash_string* (*rvqb_fn_new_hash_string)(uint32_t hint, int32_t string_values);

/* Slot 612. The key's value, or 100000000 (also for a null or empty key). */
#define RVQB_SLOT_find_hash_string 612
typedef uint32_t (*rvqb_fn_find_hash_string)(const char* key, struct hash_string* t);

/* Slot 613. The key's value; an absent key gets value = element count, which is returned.
 * 100000000 (the table unchanged) when the key was absent and there was no memory to add it. */
#define RVQB_SLOT_find_or_add_hash_string 613
typedef uint32_t (*rvqb_fn_find_or_add_hash_string)(const char* key, struct hash_string* t);

/* Slot 614. The value of the n bytes, or 100000000. */
#define RVQB_SLOT_find_bytes_hash_string 614
typedef uint32_t (*rvqb_fn_find_bytes_hash_string)(const void* bytes, uint32_t n,
    struct hash_string* t);

/* Slot 615. Writes the table (string values are not part of the form). */
#define RVQB_SLOT_write_hash_string 615
typedef void (*rvqb_fn_write_hash_string)(FILE* stream, struct hash_string* t);

/* Slot 616. The value of (number, text), or 100000000. */
#define RVQB_SLOT_find_num_hash_string 616
typedef uint32_t (*rvqb_fn_find_num_hash_string)(uint32_t number, const char* text,
    struct hash_string* t);

/* ---- read-only and generic hash tables, string maps */

/* Slot 18. Empty map (lists of 19, key hash of hint 19); null when no memory. */
#define RVQB_SLOT_new_string_map 18
typedef struct string_map* (*rvqb_fn_new_string_map)(void);

/* Slot 19. Empties the key hash and both lists (their memory is kept) and sets the count to 0. */
#define RVQB_SLOT_clear_string_map 19
typedef void (*rvqb_fn_clear_string_map)(struct string_map* m);

/* Slot 20 (served by get_count_list). Returns the 32-bit member at byte 8 of record, right after
 * its leading 32-bit reference count and owner key (a shared list's item count); record must not
 * be null. */
#define RVQB_SLOT_get_count_string_map 20
typedef uint32_t (*rvqb_fn_get_count_string_map)(void* record);

/* Slot 21. 0 when key is absent; else removes it from the key hash and returns 1. */
#define RVQB_SLOT_remove_string_map 21
typedef int32_t (*rvqb_fn_remove_string_map)(struct string_map* m, const char* key);

/* Slot 22. Sets key's value (an absent key gets index = count); returns 1. */
#define RVQB_SLOT_set_value_string_map 22
typedef int32_t (*rvqb_fn_set_value_string_map)(struct string_map* m, const char* key,
    const char* value);

/* Slot 23. The key text at index ("" beyond the list). */
#define RVQB_SLOT_get_key_string_map 23
typedef const char* (*rvqb_fn_get_key_string_map)(struct string_map* m, uint32_t index);

/* Slot 24. Drops one reference to the map on behalf of owner: nothing for a null map or another
 * owner; at a refcount of 0 or 1 frees the key and value lists, the key hash and the record,
 * else lowers the refcount by 1. */
#define RVQB_SLOT_release_string_map 24
typedef void (*rvqb_fn_release_string_map)(struct string_map* m, int32_t owner);

/* Slot 25. The value text of key, or null when absent. */
#define RVQB_SLOT_find_value_string_map 25
typedef const char* (*rvqb_fn_find_value_string_map)(const char* key, struct string_map* m);

/* Slot 26. 0 when key is absent; else copies its value into out (when given) and returns 1. */
#define RVQB_SLOT_get_value_string_map 26
typedef int32_t (*rvqb_fn_get_value_string_map)(struct d_string* out, const char* key,
    struct string_map* m);

/* Slot 27. 0 for index >= count; else copies the key and value at index and returns 1. */
#define RVQB_SLOT_get_pair_string_map 27
typedef int32_t (*rvqb_fn_get_pair_string_map)(struct d_string* key, struct d_string* value,
    struct string_map* m, uint32_t index);

/* Slot 553. Lays the image out at dest; returns its size. */
#define RVQB_SLOT_serialize_g_hash_long 553
typedef uint64_t (*rvqb_fn_serialize_g_hash_long)(void* dest, struct g_hash_long* h);

/* Slot 554. Bytes of the image: 24 + the frozen table's image. */
#define RVQB_SLOT_size_serialized_g_hash_long 554
typedef uint64_t (*rvqb_fn_size_serialized_g_hash_long)(struct g_hash_long* h);

/* Slot 555. New handle (owner -1) over an image already moved to its place; the frozen table is
 * rebuilt in place, the growable pointer is null. */
#define RVQB_SLOT_offset_pointers_g_hash_long 555
typedef struct g_hash_long* (*rvqb_fn_offset_pointers_g_hash_long)(struct g_hash_long* image,
    uint64_t delta, int32_t direction);

/* Slot 556. Opens path, reads the object header (second word 37998) and the handle, closes it;
 * null after "Unable to open %s." or "Unknown version in %s.". */
#define RVQB_SLOT_load_g_hash_long 556
typedef struct g_hash_long* (*rvqb_fn_load_g_hash_long)(const char* path);

/* Slot 557. B of whichever table the handle holds; 0 when none. */
#define RVQB_SLOT_get_size_g_hash_long 557
typedef uint32_t (*rvqb_fn_get_size_g_hash_long)(struct g_hash_long* h);

/* Slot 558. Growable and not frozen: builds the frozen table and frees the growable one. */
#define RVQB_SLOT_freeze_g_hash_long 558
typedef void (*rvqb_fn_freeze_g_hash_long)(struct g_hash_long* h);

/* Slot 559. Growable: set_hash_long's result. Frozen: "try to use hash int32_t after freeze!!!"
 * (code 0) and 100000000. */
#define RVQB_SLOT_set_g_hash_long 559
typedef uint32_t (*rvqb_fn_set_g_hash_long)(struct g_hash_long* h, uint32_t key, uint32_t value);

/* Slot 560. New handle; null after "Unknown file type." or "Unknown version." (code 0), or when
 * a marker is neither its table's tag nor 100000000 or the table fails. */
#define RVQB_SLOT_read_g_hash_long 560
typedef struct g_hash_long* (*rvqb_fn_read_g_hash_long)(FILE* stream);

/* Slot 561. New handle over a new hash_long of that size hint; null when no memory. */
#define RVQB_SLOT_new_g_hash_long 561
typedef struct g_hash_long* (*rvqb_fn_new_g_hash_long)(uint32_t hint);

/* Slot 562. The frozen table's answer, else the growable one's, else 100000000. */
#define RVQB_SLOT_find_g_hash_long 562
typedef uint32_t (*rvqb_fn_find_g_hash_long)(uint32_t key, struct g_hash_long* h);

/* Slot 563. Freezes, then writes 37998, 1, 100000000 or the hash_long, 37937 and the frozen
 * table or 100000000. */
#define RVQB_SLOT_write_g_hash_long 563
typedef void (*rvqb_fn_write_g_hash_long)(FILE* stream, struct g_hash_long* h);

/* Slot 564. As release without the owner check, the frozen table released with owner 0. */
#define RVQB_SLOT_free_g_hash_long 564
typedef void (*rvqb_fn_free_g_hash_long)(struct g_hash_long* h);

/* Slot 565. Drops one reference to the handle on behalf of owner: nothing for a null handle or
 * when owner differs from the handle's owner; when the refcount is 0 or 1 (the last holder)
 * frees the growable table, releases the frozen one with owner and frees the handle; otherwise
 * lowers the refcount by 1. */
#define RVQB_SLOT_release_g_hash_long 565
typedef void (*rvqb_fn_release_g_hash_long)(struct g_hash_long* h, int32_t owner);

/* Slot 566. Writes the memory image of the text-key handle at dest, which must hold
 * size_serialized_g_hash_string(h) bytes: the handle record, then the frozen table's image (a
 * handle that is not frozen gets a null frozen pointer and nothing more). Returns the bytes
 * written. */
#define RVQB_SLOT_serialize_g_hash_string 566
typedef uint64_t (*rvqb_fn_serialize_g_hash_string)(void* dest, struct g_hash_string* h);

/* Slot 567. Bytes serialize_g_hash_string lays out for this text-key handle: 24 for the handle
 * record, plus the frozen table's image when the handle is frozen (a growable table is never
 * part of an image). */
#define RVQB_SLOT_size_serialized_g_hash_string 567
typedef uint64_t (*rvqb_fn_size_serialized_g_hash_string)(struct g_hash_string* h);

/* Slot 568. Rebuilds a lookup-only text-key handle from an image written by
 * serialize_g_hash_string that now lies at image, its stored pointers off by delta (added when
 * direction > 0, else subtracted). The new handle (owner -1, refcount 0, no growable table) is
 * allocated apart and its frozen table is given a record of its own whose arrays stay in the
 * image, which must stay in place while the handle is used; release it with
 * release_g_hash_string and owner -1. Null when no memory. */
#define RVQB_SLOT_offset_pointers_g_hash_string 568
typedef struct g_hash_string* (*rvqb_fn_offset_pointers_g_hash_string)(struct g_hash_string* image,
    uint64_t delta, int32_t direction);

/* Slot 569. A new handle holding both handles' entries: both growable, a growable union of the
 * two; both frozen, a frozen merge of the two; otherwise a handle with neither table. */
#define RVQB_SLOT_merge_g_hash_string 569
typedef struct g_hash_string* (*rvqb_fn_merge_g_hash_string)(struct g_hash_string* a,
    struct g_hash_string* b);

/* Slot 570. Turns a handle holding a growable text-key table into one holding its read-only flat
 * form, freeing the growable table. Nothing when the handle is already frozen or holds no table;
 * with no memory for the flat form the handle keeps its growable table. */
#define RVQB_SLOT_freeze_g_hash_string 570
typedef void (*rvqb_fn_freeze_g_hash_string)(struct g_hash_string* h);

/* Slot 571. Growable: set_hash_string's result. Frozen: "try to use hash string after freeze!!!"
 * (code 0) and 100000000. */
#define RVQB_SLOT_set_g_hash_string 571
typedef uint32_t (*rvqb_fn_set_g_hash_string)(struct g_hash_string* h, const char* key,
    uint32_t value);

/* Slot 572. Growable: stores text as key's string value; the key's id, or 100000000 when no
 * memory. Frozen: "try to use hash string after freeze!!!" (code 0) and 100000000. */
#define RVQB_SLOT_set_svalue_g_hash_string 572
typedef uint32_t (*rvqb_fn_set_svalue_g_hash_string)(struct g_hash_string* h, const char* key,
    const char* text);

/* Slot 573. Releases a string handle: nothing when owner differs from the handle's; at a count
 * less than 2 frees the growable table, releases the frozen one with owner and frees the handle;
 * otherwise lowers the count. */
#define RVQB_SLOT_release_g_hash_string 573
typedef void (*rvqb_fn_release_g_hash_string)(struct g_hash_string* h, int32_t owner);

/* Slot 574. New handle; null after "it is not the generic hash string" (code 0) for a wrong
 * first word, or when a marker is neither its tag nor 100000000 or the table fails. */
#define RVQB_SLOT_read_g_hash_string 574
typedef struct g_hash_string* (*rvqb_fn_read_g_hash_string)(FILE* stream);

/* Slot 575. New handle over a new hash_string (hint, string-value flag); null when no memory. */
#define RVQB_SLOT_new_g_hash_string 575
typedef struct g_hash_string* (*rvqb_fn_new_g_hash_string)(uint32_t hint, int32_t string_values);

/* Slot 576. The value of the text key: looked up in the frozen table when the handle holds one,
 * else in the growable table; 100000000 for an absent, null or empty key or when the handle
 * holds neither table. */
#define RVQB_SLOT_find_g_hash_string 576
typedef uint32_t (*rvqb_fn_find_g_hash_string)(const char* key, struct g_hash_string* h);

/* Slot 577. Freezes, then writes 823432141, 100000000 or the hash_string, 2987832 and the frozen
 * table or 100000000. */
#define RVQB_SLOT_write_g_hash_string 577
typedef void (*rvqb_fn_write_g_hash_string)(FILE* stream, struct g_hash_string* h);

/* Slot 1092. With string values and the key present: copies the key's text into out and returns
 * its offset; else 100000000, out unchanged. */
#define RVQB_SLOT_get_svalue_static_hash_string 1092
typedef uint32_t (*rvqb_fn_get_svalue_static_hash_string)(struct d_string* out, const char* key,
    struct static_hash_string* t);

/* Slot 1093. New table with the source's entries in its buckets and always an id table: the
 * source's ids when it has an id table (an entry whose key has none writes no cell; unwritten
 * cells are 0), else ids in entry order. Null when no memory. */
#define RVQB_SLOT_new_static_hash_string 1093
typedef struct static_hash_string* (*rvqb_fn_new_static_hash_string)(struct hash_string* source);

/* Slot 2023. New empty table (1024 entries, 1024 key bytes, no level yet); null when no memory. */
#define RVQB_SLOT_new_ml_hash_string 2023
typedef struct ml_hash_string* (*rvqb_fn_new_ml_hash_string)(void);

/* Slot 2024. New table read from the stream; null for a wrong type or version, a cut-off form,
 * or counts, links and offsets that do not hold together. */
#define RVQB_SLOT_read_ml_hash_string 2024
typedef struct ml_hash_string* (*rvqb_fn_read_ml_hash_string)(FILE* stream);

/* Slot 2058. Frees the levels, the entries, the key text and the record; nothing for null. */
#define RVQB_SLOT_free_ml_hash_string 2058
typedef void (*rvqb_fn_free_ml_hash_string)(struct ml_hash_string* t);

/* Slot 2059. Writes the file form (64-bit words, 32-bit level flags). */
#define RVQB_SLOT_write_ml_hash_string 2059
typedef void (*rvqb_fn_write_ml_hash_string)(struct ml_hash_string* t, FILE* stream);

/* Slot 2060. Zeroes the value of the first entry of key (the entry stays); returns 0. */
#define RVQB_SLOT_remove_ml_hash_string 2060
typedef uint64_t (*rvqb_fn_remove_ml_hash_string)(struct ml_hash_string* t, const char* key);

/* Slot 2061. The key's value, or 0. */
#define RVQB_SLOT_find_ml_hash_string 2061
typedef uint64_t (*rvqb_fn_find_ml_hash_string)(struct ml_hash_string* t, const char* key);

/* Slot 2062. Adds the key, or updates it: a found key keeps a non-zero value unless replace is
 * set. Returns the value now stored (0 when no memory). */
#define RVQB_SLOT_add_ml_hash_string 2062
typedef uint64_t (*rvqb_fn_add_ml_hash_string)(struct ml_hash_string* t, const char* key,
    uint64_t value, int32_t replace);

/* ---- stacks, block pools, scratch pools, heaps, sorts */

/* Slots 694 and 978. Frees the record's array (the common array release) and the record; nothing
 * for null. */
#define RVQB_SLOT_free_stack 694
#define RVQB_SLOT_free_stack_2 978
typedef void (*rvqb_fn_free_stack)(void* stack);

/* Slot 695. 100000000 when empty; else count - 1 and the value at the new count. */
#define RVQB_SLOT_pop_int_stack 695
typedef int32_t (*rvqb_fn_pop_int_stack)(struct int_stack* s);

/* Slot 696. Stores value at the count, count + 1 (the count stays when the array cannot grow). */
#define RVQB_SLOT_push_int_stack 696
typedef void (*rvqb_fn_push_int_stack)(struct int_stack* s, int32_t value);

/* Slot 697. Empty stack over an array of capacity entries (0 taken as 1); null when no memory. */
#define RVQB_SLOT_new_int_stack 697
typedef struct int_stack* (*rvqb_fn_new_int_stack)(uint32_t capacity);

/* Slot 974. Empty stack over an array of capacity entries; null when no memory. */
#define RVQB_SLOT_new_ptr_stack 974
typedef struct ptr_stack* (*rvqb_fn_new_ptr_stack)(uint32_t capacity);

/* Slot 976. The count (u32 after the first pointer). */
#define RVQB_SLOT_get_count_stack 976
typedef uint32_t (*rvqb_fn_get_count_stack)(const void* stack);

/* Slots 977 and 2013. 1 when the count (u32 after the first pointer) is 0, else 0. */
#define RVQB_SLOT_is_empty_stack 977
#define RVQB_SLOT_is_empty_stack_2 2013
typedef int32_t (*rvqb_fn_is_empty_stack)(const void* stack);

/* Slot 979. Null when empty; else count - 1 and the pointer at the new count. */
#define RVQB_SLOT_pop_ptr_stack 979
typedef void* (*rvqb_fn_pop_ptr_stack)(struct ptr_stack* s);

/* Slot 980. The top pointer, or null. */
#define RVQB_SLOT_top_ptr_stack 980
typedef void* (*rvqb_fn_top_ptr_stack)(const struct ptr_stack* s);

/* Slot 981. Reads without popping: the pointer depth entries under the top (depth 0 is the top
 * itself), or null when depth is not less than the count. */
#define RVQB_SLOT_peek_ptr_stack 981
typedef void* (*rvqb_fn_peek_ptr_stack)(const struct ptr_stack* s, uint32_t depth);

/* Slot 982. Stores p at the count, count + 1 (the count stays when the array cannot grow). */
#define RVQB_SLOT_push_ptr_stack 982
typedef void (*rvqb_fn_push_ptr_stack)(struct ptr_stack* s, void* p);

/* Slot 983. When not empty replaces the top and returns its index count - 1; when empty returns
 * 0 and stores nothing. */
#define RVQB_SLOT_set_top_ptr_stack 983
typedef uint32_t (*rvqb_fn_set_top_ptr_stack)(struct ptr_stack* s, void* p);

/* Slot 1244. Count 0 over a new list of capacity entries; null when no memory. */
#define RVQB_SLOT_new_string_stack 1244
typedef struct string_stack* (*rvqb_fn_new_string_stack)(uint32_t capacity);

/* Slot 1245. Empties the list; count 0. */
#define RVQB_SLOT_clear_string_stack 1245
typedef void (*rvqb_fn_clear_string_stack)(struct string_stack* s);

/* Slot 1246. The count. */
#define RVQB_SLOT_get_count_string_stack 1246
typedef uint32_t (*rvqb_fn_get_count_string_stack)(const struct string_stack* s);

/* Slot 1247. Frees the list and the record; nothing for null. */
#define RVQB_SLOT_free_string_stack 1247
typedef void (*rvqb_fn_free_string_stack)(struct string_stack* s);

/* Slot 1248. Null when empty; else count - 1 and the text at the new count (a pointer into the
 * list, valid until the next push). */
#define RVQB_SLOT_pop_string_stack 1248
typedef const char* (*rvqb_fn_pop_string_stack)(struct string_stack* s);

/* Slot 1249. The top text, or null. */
#define RVQB_SLOT_top_string_stack 1249
typedef const char* (*rvqb_fn_top_string_stack)(const struct string_stack* s);

/* Slot 1250. Reads without popping: the text depth entries under the top (depth 0 is the top
 * itself), a pointer into the stack's list valid until that entry is overwritten; null when
 * depth is not less than the count. */
#define RVQB_SLOT_peek_string_stack 1250
typedef const char* (*rvqb_fn_peek_string_stack)(const struct string_stack* s, uint32_t depth);

/* Slot 1251. Stores a copy of text at the count, count + 1 (the count stays when the list cannot
 * grow). */
#define RVQB_SLOT_push_string_stack 1251
typedef void (*rvqb_fn_push_string_stack)(struct string_stack* s, const char* text);

/* Slot 1252. 1 when the count is 0, else 0. */
#define RVQB_SLOT_is_empty_string_stack 1252
typedef int32_t (*rvqb_fn_is_empty_string_stack)(const struct string_stack* s);

/* Slot 339. 1 when the heap holds nothing, else 0. */
#define RVQB_SLOT_is_empty_double_heap 339
typedef int32_t (*rvqb_fn_is_empty_double_heap)(const struct double_heap* h);

/* Slot 340. Adds (key, value); returns the new count (the old one when the arrays cannot grow). */
#define RVQB_SLOT_push_double_heap 340
typedef uint32_t (*rvqb_fn_push_double_heap)(struct double_heap* h, double key, uint32_t value);

/* Slot 341. Removes the root entry (the lowest key of a min-heap, the highest of a max-heap) and
 * returns its key, writing its value to *value when value is not null; 100000000.0 with nothing
 * written when the heap is empty. */
#define RVQB_SLOT_pop_double_heap 341
typedef double (*rvqb_fn_pop_double_heap)(struct double_heap* h, uint32_t* value);

/* Slot 342. 100000000.0 when empty; else writes the root's value to *value (when given) and
 * returns its key. */
#define RVQB_SLOT_top_double_heap 342
typedef double (*rvqb_fn_top_double_heap)(const struct double_heap* h, uint32_t* value);

/* Slot 343. Nothing for another owner; at a count of 1 or less frees both arrays and the record,
 * else lowers the count. Serves int_heap and double_heap. */
#define RVQB_SLOT_release_int_heap 343
typedef void (*rvqb_fn_release_int_heap)(void* heap, int32_t owner);

/* Slot 344. New max-heap. */
#define RVQB_SLOT_new_max_double_heap 344
typedef struct double_heap* (*rvqb_fn_new_max_double_heap)(uint32_t hint);

/* Slot 345. New min-heap with arrays of hint entries; null when no memory. */
#define RVQB_SLOT_new_min_double_heap 345
typedef struct double_heap* (*rvqb_fn_new_min_double_heap)(uint32_t hint);

/* Slot 1026. n >= 100000000: unbounded from now on (bound kept). n <= capacity: bound = n.
 * Otherwise the arrays grow to n + 1 cells and bound = capacity = n. */
#define RVQB_SLOT_set_capacity_pqueue 1026
typedef void (*rvqb_fn_set_capacity_pqueue)(struct pqueue* q, uint32_t n);

/* Slot 1027. Takes out the entry holding exactly this key and record: the last entry moves into
 * its cell and is sifted into place. 1 when removed, 0 (queue unchanged) when not found. */
#define RVQB_SLOT_remove_pqueue 1027
typedef int32_t (*rvqb_fn_remove_pqueue)(struct pqueue* q, uint32_t key, void* record);

/* Slot 1028. Offers (key, record) to the queue; the record is stored by pointer, never copied or
 * freed. An unbounded queue that is full first raises its bound to twice its count plus one
 * (when its arrays can grow). A queue with room stores the entry; a full one replaces its root
 * (the lowest record) with the new entry unless the compare puts the new record lower than the
 * root (on a tie the new one wins). Returns 1 when stored, 0 when refused (bound 0, or a full
 * queue and a record lower than its root). */
#define RVQB_SLOT_push_pqueue 1028
typedef int32_t (*rvqb_fn_push_pqueue)(struct pqueue* q, uint32_t key, void* record);

/* Slot 1029. Frees both arrays and the record (not the records pointed to); nothing for null. */
#define RVQB_SLOT_free_pqueue 1029
typedef void (*rvqb_fn_free_pqueue)(struct pqueue* q);

/* Slot 1030. 0 when empty; else writes the root's key and record to the outputs given (either
 * may be null), removes it and returns 1. */
#define RVQB_SLOT_pop_pqueue 1030
typedef int32_t (*rvqb_fn_pop_pqueue)(uint32_t* key, void** record, struct pqueue* q);

/* Slot 1031. Bounded queue: capacity = bound = n, count 0, n + 1 zeroed cells; null when no
 * memory. */
#define RVQB_SLOT_new_pqueue 1031
typedef struct pqueue* (*rvqb_fn_new_pqueue)(uint32_t n,
    int32_t (*compare)(const void* a, const void* b));

/* Slot 1032. Zeroes cells 0 to bound, count 0, bounded again at the current bound. */
#define RVQB_SLOT_clear_pqueue 1032
typedef void (*rvqb_fn_clear_pqueue)(struct pqueue* q);

/* Slot 1974. Writes "priority queue:", then " %d" with the first 32-bit integer of each item in
 * storage order, then "\n", on standard output. */
#define RVQB_SLOT_print_ptr_heap 1974
typedef void (*rvqb_fn_print_ptr_heap)(const struct ptr_heap* h);

/* Slot 1975. Frees the storage and the heap record (not the items); nothing for null. */
#define RVQB_SLOT_free_ptr_heap 1975
typedef void (*rvqb_fn_free_ptr_heap)(struct ptr_heap* h);

/* Slot 1976. 1 when the heap holds no item, else 0. */
#define RVQB_SLOT_is_empty_ptr_heap 1976
typedef int32_t (*rvqb_fn_is_empty_ptr_heap)(const struct ptr_heap* h);

/* Slot 1977. Null when empty; else removes and returns the lowest item. */
#define RVQB_SLOT_pop_ptr_heap 1977
typedef void* (*rvqb_fn_pop_ptr_heap)(struct ptr_heap* h);

/* Slot 1978. Adds item, or when size is not 0 a new copy of its first size bytes (which the pop
 * hands to the caller). The storage is resized to exactly count + 1 items. 0, or -1 (nothing
 * stored) when no memory. */
#define RVQB_SLOT_push_ptr_heap 1978
typedef int32_t (*rvqb_fn_push_ptr_heap)(struct ptr_heap* h, void* item, uint64_t size);

/* Slot 1979. Installs compare (null: all equal) and restores the order of the items held. */
#define RVQB_SLOT_set_compare_ptr_heap 1979
typedef void (*rvqb_fn_set_compare_ptr_heap)(struct ptr_heap* h,
    int32_t (*compare)(const void* a, const void* b));

/* Slot 1980. Pops every item in order, calling visit on each; returns 0. */
#define RVQB_SLOT_drain_ptr_heap 1980
typedef int32_t (*rvqb_fn_drain_ptr_heap)(struct ptr_heap* h, void (*visit)(void* item));

/* Slot 1981. New empty heap; null when no memory. */
#define RVQB_SLOT_new_ptr_heap 1981
typedef struct ptr_heap* (*rvqb_fn_new_ptr_heap)(int32_t (*compare)(const void* a, const void* b));

/* Slot 1989. Frees the storage: no items, capacity 0, count 0. */
#define RVQB_SLOT_clear_elt_vector 1989
typedef void (*rvqb_fn_clear_elt_vector)(struct elt_vector* v);

/* Slot 1990. Resizes the storage to n elements: capacity n, count min(count, n); 0, or -1
 * (vector unchanged) when no memory. */
#define RVQB_SLOT_reserve_elt_vector 1990
typedef int32_t (*rvqb_fn_reserve_elt_vector)(struct elt_vector* v, uint64_t n);

/* Slot 2000. Empty vector of elem_size-byte elements, no storage; null when no memory. */
#define RVQB_SLOT_new_elt_vector 2000
typedef struct elt_vector* (*rvqb_fn_new_elt_vector)(uint64_t elem_size);

/* Slot 2009. New vector of v's element size holding a byte copy of v's elements, its capacity
 * equal to their count; the caller frees it with free_byte_item. Null when no memory. */
#define RVQB_SLOT_copy_elt_vector 2009
typedef struct elt_vector* (*rvqb_fn_copy_elt_vector)(const struct elt_vector* v);

/* Slot 964. Sorts n records of size bytes at array in place, ascending under compare with a list
 * of direction 1 (also the temporary one made when list is null), descending with direction 0. A
 * given list must be empty; it is left empty with compare installed. */
#define RVQB_SLOT_add_items_sorted_list 964
typedef void (*rvqb_fn_add_items_sorted_list)(void* array, uint32_t n, uint32_t size,
    int32_t (*compare)(const void* a, const void* b), struct sorted_list* list);

/* Slot 965. 1 when empty, else 0. */
#define RVQB_SLOT_is_empty_sorted_list 965
typedef int32_t (*rvqb_fn_is_empty_sorted_list)(const struct sorted_list* l);

/* Slot 966. Null when empty; else removes and returns the first item. */
#define RVQB_SLOT_pop_sorted_list 966
typedef void* (*rvqb_fn_pop_sorted_list)(struct sorted_list* l);

/* Slot 967. The first item, or null when empty. */
#define RVQB_SLOT_top_sorted_list 967
typedef void* (*rvqb_fn_top_sorted_list)(const struct sorted_list* l);

/* Slot 968. Adds item; returns the new count (the old one when the pointer array cannot grow). */
#define RVQB_SLOT_push_sorted_list 968
typedef uint32_t (*rvqb_fn_push_sorted_list)(struct sorted_list* l, void* item);

/* Slot 969. Moves the item at position down to its place. */
#define RVQB_SLOT_sift_down_sorted_list 969
typedef void (*rvqb_fn_sift_down_sorted_list)(struct sorted_list* l, uint32_t position);

/* Slot 970. Moves the item at position down the heap to its place, ordering by the list's
 * compare with user data; does nothing when the list has no such compare (a plain compare alone
 * is not used here). */
#define RVQB_SLOT_sift_down_with_data_sorted_list 970
typedef void (*rvqb_fn_sift_down_with_data_sorted_list)(struct sorted_list* l, uint32_t position);

/* Slot 971. Drops one reference to the list on behalf of owner: nothing for a null list or
 * another owner; at a refcount of 0 or 1 frees the list's pointer array, its scratch buffer and
 * the record (never the items, which are the caller's), else lowers the refcount by 1. */
#define RVQB_SLOT_release_sorted_list 971
typedef void (*rvqb_fn_release_sorted_list)(struct sorted_list* l, int32_t owner);

/* Slot 972. Empty list giving its largest item first, room for capacity items; null when no
 * memory. */
#define RVQB_SLOT_new_sorted_list 972
typedef struct sorted_list* (*rvqb_fn_new_sorted_list)(uint32_t capacity,
    int32_t (*compare)(const void* a, const void* b));

/* Slot 973. New empty list whose pops give its smallest item first (under compare), with room
 * for capacity item pointers before it grows; null when no memory. Release it with
 * release_sorted_list. */
#define RVQB_SLOT_new_min_sorted_list 973
typedef struct sorted_list* (*rvqb_fn_new_min_sorted_list)(uint32_t capacity,
    int32_t (*compare)(const void* a, const void* b));

/* Slot 2026. Heap sort. */
#define RVQB_SLOT_heap_sort_with_callbacks 2026
typedef void (*rvqb_fn_heap_sort_with_callbacks)(uint32_t n,
    int32_t (*compare)(uint32_t i, uint32_t j, void* user_data),
    void (*swap)(uint32_t i, uint32_t j, void* user_data), void* user_data);

/* Slots 2027 and 2028. One partitioning pass that also counts equal neighbours, then quicksort,
 * or heap sort when at least half of the neighbours are equal. */
#define RVQB_SLOT_sort_with_callbacks 2027
#define RVQB_SLOT_sort_with_callbacks_2 2028
typedef void (*rvqb_fn_sort_with_callbacks)(uint32_t n,
    int32_t (*compare)(uint32_t i, uint32_t j, void* user_data),
    void (*swap)(uint32_t i, uint32_t j, void* user_data), void* user_data);

/* Slot 2029. Quicksort with the middle item as pivot. */
#define RVQB_SLOT_quick_sort_with_callbacks 2029
typedef void (*rvqb_fn_quick_sort_with_callbacks)(uint32_t n,
    int32_t (*compare)(uint32_t i, uint32_t j, void* user_data),
    void (*swap)(uint32_t i, uint32_t j, void* user_data), void* user_data);

/* Slot 2025. Sorts input into output ("-" for standard input or output; both streams are closed
 * at the end, standard ones included). 0 on full success; -1 when the input or the output cannot
 * be opened, or when a chunk file or the output cannot be created, written, reopened or closed
 * (reported with code 0; no output is made when a chunk fails). */
#define RVQB_SLOT_t_sort 2025
typedef int32_t (*rvqb_fn_t_sort)(const char* input, const char* output, int32_t mode,
    int32_t descending, int32_t unique, uint32_t chunk_size);

/* Slot 362. New scratch pool with fourteen empty member pools and an empty registry; null when
 * no memory. */
#define RVQB_SLOT_new_scratch_pool 362
typedef struct scratch_pool* (*rvqb_fn_new_scratch_pool)(void);

/* Slot 363. Takes (null when no memory). */
#define RVQB_SLOT_take_string_table_scratch_pool 363
typedef struct d_strings* (*rvqb_fn_take_string_table_scratch_pool)(struct scratch_pool* sp);

/* Slot 364. as left; new ones 100 rows. */
#define RVQB_SLOT_take_pointer_array_scratch_pool 364
typedef struct array_2d* (*rvqb_fn_take_pointer_array_scratch_pool)(struct scratch_pool* sp);

/* Slot 365. as left; new ones 100 entries. */
#define RVQB_SLOT_take_int_array_scratch_pool 365
typedef struct int_array* (*rvqb_fn_take_int_array_scratch_pool)(struct scratch_pool* sp);

/* Slot 367. as left. */
#define RVQB_SLOT_take_hash_string_scratch_pool 367
typedef struct hash_string* (*rvqb_fn_take_hash_string_scratch_pool)(struct scratch_pool* sp);

/* Slot 368. as left; new ones 100 units. */
#define RVQB_SLOT_take_ustring_scratch_pool 368
typedef struct d_ustring* (*rvqb_fn_take_ustring_scratch_pool)(struct scratch_pool* sp);

/* Slot 369. Give-backs: the object's index in its member pool, or the last index looked at when
 * it is not there (nothing changes then). The first three act on the member at its position in
 * any record shaped like a scratch_pool. */
#define RVQB_SLOT_recycle_pointer_array_scratch_pool 369
typedef uint32_t (*rvqb_fn_recycle_pointer_array_scratch_pool)(void* pools, struct array_2d* a);

/* Slot 370. Gives the integer array a, taken with take_int_array_scratch_pool, back to the
 * scratch pool's integer-array member, keeping its contents; returns its index there, or the
 * member's last index (nothing changed) when a is not a taken object of it. */
#define RVQB_SLOT_recycle_int_array_scratch_pool 370
typedef uint32_t (*rvqb_fn_recycle_int_array_scratch_pool)(struct scratch_pool* sp,
    struct int_array* a);

/* Slot 372. Gives the text list l back to the string-list member (the sixth) of pools, a
 * scratch_pool or any record shaped like one, keeping its contents; returns its index in that
 * member, or the member's last index (nothing changed) when l is not a taken object of it. */
#define RVQB_SLOT_recycle_string_table_scratch_pool 372
typedef uint32_t (*rvqb_fn_recycle_string_table_scratch_pool)(void* pools, struct d_strings* l);

/* Slot 373. Gives the wide text s back to the wide-text member (the second) of pools, a
 * scratch_pool or any record shaped like one, keeping its contents; returns its index in that
 * member, or the member's last index (nothing changed) when s is not a taken object of it. */
#define RVQB_SLOT_recycle_ustring_scratch_pool 373
typedef uint32_t (*rvqb_fn_recycle_ustring_scratch_pool)(void* pools, struct d_ustring* s);

/* Slot 374. Gives the text-key hash table t, taken with take_hash_string_scratch_pool, back to
 * the scratch pool's hash_string member, keeping its entries (the next taker clears it); returns
 * its index there, or the member's last index (nothing changed) when t is not a taken object of
 * it. */
#define RVQB_SLOT_recycle_hash_string_scratch_pool 374
typedef uint32_t (*rvqb_fn_recycle_hash_string_scratch_pool)(struct scratch_pool* sp,
    struct hash_string* t);

/* Slot 375. At a refcount of 0 or 1, whatever the owner, frees every member pool with every
 * pooled object (taken or not), the objects of the destructor registry, and the record; at a
 * higher refcount lowers it by 1 when owner is the pool's owner, else does nothing. Nothing for
 * null. */
#define RVQB_SLOT_release_scratch_pool 375
typedef void (*rvqb_fn_release_scratch_pool)(struct scratch_pool* sp, int32_t owner);

/* ---- threads, locks, file locks, time values, logger */

/* Slot 1366. Returns a new plain mutex, default attributes. */
#define RVQB_SLOT_new_mutex 1366
typedef pthread_mutex_t* (*rvqb_fn_new_mutex)(void);

/* Slot 1375. Destroys and frees a plain mutex. */
#define RVQB_SLOT_free_mutex 1375
typedef void (*rvqb_fn_free_mutex)(pthread_mutex_t* mutex);

/* Slot 1367. Returns a new mutex_cond, default attributes. */
#define RVQB_SLOT_new_mutex_cond 1367
typedef struct mutex_cond* (*rvqb_fn_new_mutex_cond)(void);

/* Slot 1377. Destroys the condition and the mutex and frees the record. */
#define RVQB_SLOT_free_mutex_cond 1377
typedef void (*rvqb_fn_free_mutex_cond)(struct mutex_cond* mc);

/* Slots 1374 and 1378. Locks a mutex_cond's mutex, or a plain mutex. */
#define RVQB_SLOT_lock_mutex_cond 1374
#define RVQB_SLOT_lock_mutex_cond_2 1378
typedef int32_t (*rvqb_fn_lock_mutex_cond)(void* mutex);

/* Slots 1376 and 1381. Unlocks a mutex_cond's mutex, or a plain mutex. */
#define RVQB_SLOT_unlock_mutex_cond 1376
#define RVQB_SLOT_unlock_mutex_cond_2 1381
typedef int32_t (*rvqb_fn_unlock_mutex_cond)(void* mutex);

/* Slot 1382. Waits on the condition (mutex held). */
#define RVQB_SLOT_wait_mutex_cond 1382
typedef int32_t (*rvqb_fn_wait_mutex_cond)(struct mutex_cond* mc);

/* Slot 1383. Waits at most milliseconds (mutex held); 1 when woken, 0 on timeout or error. */
#define RVQB_SLOT_timed_wait_mutex_cond 1383
typedef int32_t (*rvqb_fn_timed_wait_mutex_cond)(struct mutex_cond* mc, uint32_t milliseconds);

/* Slot 1380. Wakes one waiter. */
#define RVQB_SLOT_signal_mutex_cond 1380
typedef int32_t (*rvqb_fn_signal_mutex_cond)(struct mutex_cond* mc);

/* Slot 1379. Wakes every waiter. */
#define RVQB_SLOT_broadcast_mutex_cond 1379
typedef int32_t (*rvqb_fn_broadcast_mutex_cond)(struct mutex_cond* mc);

/* Slot 1369. Returns a new free lock with its own mutex_cond; null when no memory. */
#define RVQB_SLOT_new_rw_lock 1369
typedef struct rw_lock* (*rvqb_fn_new_rw_lock)(void);

/* Slot 1398. Frees the lock and its mutex_cond. */
#define RVQB_SLOT_free_rw_lock 1398
typedef void (*rvqb_fn_free_rw_lock)(struct rw_lock* lock);

/* Slot 1399. Waits while a writer holds or waits, then holds the lock for reading. */
#define RVQB_SLOT_read_lock_rw_lock 1399
typedef void (*rvqb_fn_read_lock_rw_lock)(struct rw_lock* lock);

/* Slot 1402. Gives back a read hold; the last reader out wakes the waiting writers. */
#define RVQB_SLOT_read_unlock_rw_lock 1402
typedef void (*rvqb_fn_read_unlock_rw_lock)(struct rw_lock* lock);

/* Slot 1401. Counts itself as waiting, waits while anyone holds the lock, then holds it for
 * writing. */
#define RVQB_SLOT_write_lock_rw_lock 1401
typedef void (*rvqb_fn_write_lock_rw_lock)(struct rw_lock* lock);

/* Slot 1403. Gives back the write hold and wakes the sleepers it may admit: the writers, and the
 * readers when no writer waits. */
#define RVQB_SLOT_write_unlock_rw_lock 1403
typedef void (*rvqb_fn_write_unlock_rw_lock)(struct rw_lock* lock);

/* Slot 1404. read_lock_rw_lock with limited waits. */
#define RVQB_SLOT_timed_read_lock_rw_lock 1404
typedef int32_t (*rvqb_fn_timed_read_lock_rw_lock)(struct rw_lock* lock, uint32_t milliseconds);

/* Slot 1406. write_lock_rw_lock with limited waits. */
#define RVQB_SLOT_timed_write_lock_rw_lock 1406
typedef int32_t (*rvqb_fn_timed_write_lock_rw_lock)(struct rw_lock* lock, uint32_t milliseconds);

/* Slot 1400. Takes the write hold unless another writer holds or waits, or arrives while this
 * one waits for the readers to leave (that writer then goes first). */
#define RVQB_SLOT_try_write_lock_rw_lock 1400
typedef int32_t (*rvqb_fn_try_write_lock_rw_lock)(struct rw_lock* lock);

/* Slot 1405. try_write_lock_rw_lock with limited waits. */
#define RVQB_SLOT_timed_try_write_lock_rw_lock 1405
typedef int32_t (*rvqb_fn_timed_try_write_lock_rw_lock)(struct rw_lock* lock,
    uint32_t milliseconds);

/* Slot 1368. Returns a new initialized lock; when initialization fails, the zero-filled record
 * uninitialized. */
#define RVQB_SLOT_new_posix_rw_lock 1368
typedef struct posix_rw_lock* (*rvqb_fn_new_posix_rw_lock)(void);

/* Slot 1393. Creates the mutex and both conditions and zeroes the counters; on failure undoes
 * them. */
#define RVQB_SLOT_init_posix_rw_lock 1393
typedef int32_t (*rvqb_fn_init_posix_rw_lock)(struct posix_rw_lock* lock);

/* Slot 1395. -1 while anyone holds or waits for the lock; else destroys its mutex and
 * conditions. */
#define RVQB_SLOT_destroy_posix_rw_lock 1395
typedef int32_t (*rvqb_fn_destroy_posix_rw_lock)(struct posix_rw_lock* lock);

/* Slot 1386. destroy_posix_rw_lock, then frees the record; destroy's result. */
#define RVQB_SLOT_free_posix_rw_lock 1386
typedef int32_t (*rvqb_fn_free_posix_rw_lock)(struct posix_rw_lock* lock);

/* Slot 1394. Waits while a writer holds or waits, then counts a reader. */
#define RVQB_SLOT_read_lock_posix_rw_lock 1394
typedef int32_t (*rvqb_fn_read_lock_posix_rw_lock)(struct posix_rw_lock* lock);

/* Slot 1397. Waits while anyone holds the lock, then becomes the writer. */
#define RVQB_SLOT_write_lock_posix_rw_lock 1397
typedef int32_t (*rvqb_fn_write_lock_posix_rw_lock)(struct posix_rw_lock* lock);

/* Slot 1396. Gives back a read or write hold. Without a holder: prints "PTHREAD_RW_ERROR:
 * rw_refcount = %d\n" to standard error and returns EPERM. */
#define RVQB_SLOT_unlock_posix_rw_lock 1396
typedef int32_t (*rvqb_fn_unlock_posix_rw_lock)(struct posix_rw_lock* lock);

/* Slot 1373. Returns a new empty queue; a max_capacity between 1 and capacity - 1 becomes
 * capacity. Null (nothing kept) when no memory. */
#define RVQB_SLOT_new_int_queue 1373
typedef struct int_queue* (*rvqb_fn_new_int_queue)(uint32_t capacity, int32_t may_grow,
    int32_t max_capacity);

/* Slot 1384. Returns a new queue that never grows beyond capacity; null when no memory. */
#define RVQB_SLOT_new_fixed_int_queue 1384
typedef struct int_queue* (*rvqb_fn_new_fixed_int_queue)(uint32_t capacity);

/* Slot 1392. Drops one reference to q when owner is its owner key; the last reference (a
 * refcount of 1 or less) frees the queue and its values. A null q or another owner's key does
 * nothing. */
#define RVQB_SLOT_release_int_queue 1392
typedef void (*rvqb_fn_release_int_queue)(struct int_queue* q, int32_t owner);

/* Slot 1388. 1 when value was appended; 0 when the queue is full and may not or cannot grow. */
#define RVQB_SLOT_push_int_queue 1388
typedef int32_t (*rvqb_fn_push_int_queue)(struct int_queue* q, int32_t value);

/* Slot 1389. 1 and the oldest value in *out, or 0 at once when empty. */
#define RVQB_SLOT_try_pop_int_queue 1389
typedef int32_t (*rvqb_fn_try_pop_int_queue)(struct int_queue* q, int32_t* out);

/* Slot 1390. Takes the oldest value of q into *out and returns 1; on an empty queue waits
 * without limit for one push's signal, then returns 1 with a value, or 0 when the queue is still
 * empty on waking (another consumer took it). */
#define RVQB_SLOT_pop_int_queue 1390
typedef int32_t (*rvqb_fn_pop_int_queue)(struct int_queue* q, int32_t* out);

/* Slot 1391. Waits once on an empty queue: without limit for -1, not at all for 0 or less, else
 * at most milliseconds. */
#define RVQB_SLOT_timed_pop_int_queue 1391
typedef int32_t (*rvqb_fn_timed_pop_int_queue)(struct int_queue* q, int32_t* out,
    int32_t milliseconds);

/* Slot 1387. Returns the number of values. */
#define RVQB_SLOT_count_int_queue 1387
typedef uint32_t (*rvqb_fn_count_int_queue)(struct int_queue* q);

/* Slot 1407. Returns the handle of a new joinable thread running fn(arg); NULL when it cannot be
 * created. */
#define RVQB_SLOT_start_thread 1407
typedef pthread_t* (*rvqb_fn_start_thread)(void* (*fn)(void* arg), void* arg);

/* Slot 1408. Starts a detached thread running fn(arg) and returns its handle, which the caller
 * frees with free_mem (it cannot be joined); NULL when the thread cannot be created. */
#define RVQB_SLOT_start_detached_thread 1408
typedef pthread_t* (*rvqb_fn_start_detached_thread)(void* (*fn)(void* arg), void* arg);

/* Slot 1409. Waits until the thread ends; the platform result (EINVAL for NULL). The handle
 * stays allocated. */
#define RVQB_SLOT_join_thread 1409
typedef int32_t (*rvqb_fn_join_thread)(pthread_t* handle);

/* Slot 1410. Requests cancellation and frees the handle; the platform result (EINVAL for NULL). */
#define RVQB_SLOT_cancel_thread 1410
typedef int32_t (*rvqb_fn_cancel_thread)(pthread_t* handle);

/* Slot 1372. Non-zero enables cancellation of the calling thread, 0 disables it. */
#define RVQB_SLOT_set_cancel_state_thread 1372
typedef void (*rvqb_fn_set_cancel_state_thread)(int32_t enable);

/* Slot 1365. Creates the process-wide manager (nothing when one exists). */
#define RVQB_SLOT_init_file_rwlock_manager 1365
typedef void (*rvqb_fn_init_file_rwlock_manager)(void);

/* Slot 1364. Frees the manager's tables, guard and strings and clears the pointer; entries still
 * open are not freed. */
#define RVQB_SLOT_free_file_rwlock_manager 1364
typedef void (*rvqb_fn_free_file_rwlock_manager)(void);

/* Slot 1385. Suspends the calling thread for n milliseconds; a span shorter than 100
 * milliseconds, 0 or a negative n only yields the processor once. */
#define RVQB_SLOT_sleep_milliseconds 1385
typedef void (*rvqb_fn_sleep_milliseconds)(int32_t n);

/* Slot 1371. sleep_microseconds(100000). */
#define RVQB_SLOT_sleep_tenth_second 1371
typedef void (*rvqb_fn_sleep_tenth_second)(void);

/* Slot 1477. New value of the six fields, normalised (kept as given when out of range). */
#define RVQB_SLOT_new_qb_time 1477
typedef struct QB_TIME* (*rvqb_fn_new_qb_time)(int32_t year, int32_t month, int32_t day,
    int32_t hour, int32_t minute, int32_t second, const char* zone);

/* Slot 1476. New value of the current time. */
#define RVQB_SLOT_new_now_qb_time 1476
typedef struct QB_TIME* (*rvqb_fn_new_now_qb_time)(const char* zone);

/* Slot 1422. New value of the given seconds since 1970 (zeroed when out of range). */
#define RVQB_SLOT_new_from_seconds_qb_time 1422
typedef struct QB_TIME* (*rvqb_fn_new_from_seconds_qb_time)(int64_t seconds, const char* zone);

/* Slot 1421. Parses nothing: always NULL. */
#define RVQB_SLOT_new_from_text_qb_time 1421
typedef struct QB_TIME* (*rvqb_fn_new_from_text_qb_time)(const char* format, const char* text,
    const char* zone);

/* Slot 1423. Frees the value. */
#define RVQB_SLOT_free_time_record 1423
typedef void (*rvqb_fn_free_time_record)(struct QB_TIME* t);

/* Slot 1432. The year of the time value t (local time zone), e.g. 2024. */
#define RVQB_SLOT_get_year_qb_time 1432
typedef int32_t (*rvqb_fn_get_year_qb_time)(struct QB_TIME* t);

/* Slot 1428. The month of the time value t (local time zone), 1 for January to 12. */
#define RVQB_SLOT_get_month_qb_time 1428
typedef int32_t (*rvqb_fn_get_month_qb_time)(struct QB_TIME* t);

/* Slot 1424. The day of the month of the time value t (local time zone), 1 to 31. */
#define RVQB_SLOT_get_day_qb_time 1424
typedef int32_t (*rvqb_fn_get_day_qb_time)(struct QB_TIME* t);

/* Slot 1425. The hour of the time value t (local time zone), 0 to 23. */
#define RVQB_SLOT_get_hour_qb_time 1425
typedef int32_t (*rvqb_fn_get_hour_qb_time)(struct QB_TIME* t);

/* Slot 1427. The minute of the time value t, 0 to 59. */
#define RVQB_SLOT_get_minute_qb_time 1427
typedef int32_t (*rvqb_fn_get_minute_qb_time)(struct QB_TIME* t);

/* Slot 1429. The second of the time value t, 0 to 59. */
#define RVQB_SLOT_get_second_qb_time 1429
typedef int32_t (*rvqb_fn_get_second_qb_time)(struct QB_TIME* t);

/* Slot 1431. The day of the week of the time value t (local time zone), 0 for Monday to 6 for
 * Sunday. */
#define RVQB_SLOT_get_weekday_qb_time 1431
typedef int32_t (*rvqb_fn_get_weekday_qb_time)(struct QB_TIME* t);

/* Slot 1430. Seconds since 1970 of the fields; -1 when out of range. The value is not changed. */
#define RVQB_SLOT_get_seconds_qb_time 1430
typedef int64_t (*rvqb_fn_get_seconds_qb_time)(struct QB_TIME* t);

/* Slot 1449. Sets the year of the time value t to year, keeping its month, day and time of day.
 * The other fields carry and weekday and day of the year follow; a result outside 1970-01-01
 * 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged. */
#define RVQB_SLOT_set_year_qb_time 1449
typedef void (*rvqb_fn_set_year_qb_time)(struct QB_TIME* t, int32_t year);

/* Slot 1440. Sets the month of the time value t to month (13 is January of the next year, 0
 * December of the previous one). The other fields carry and weekday and day of the year follow;
 * a result outside 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged. */
#define RVQB_SLOT_set_month_qb_time 1440
typedef void (*rvqb_fn_set_month_qb_time)(struct QB_TIME* t, int32_t month);

/* Slot 1434. Sets the day of the month of the time value t to day (0 is the last day of the
 * previous month, 32 may run into the next). The other fields carry and weekday and day of the
 * year follow; a result outside 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t
 * unchanged. */
#define RVQB_SLOT_set_day_qb_time 1434
typedef void (*rvqb_fn_set_day_qb_time)(struct QB_TIME* t, int32_t day);

/* Slot 1437. Sets the hour of the time value t to hour (24 is 00 of the next day, -1 is 23 of
 * the previous day). The other fields carry and weekday and day of the year follow; a result
 * outside 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged. */
#define RVQB_SLOT_set_hour_qb_time 1437
typedef void (*rvqb_fn_set_hour_qb_time)(struct QB_TIME* t, int32_t hour);

/* Slot 1439. Sets the minute of the time value t to minute (60 is the next hour's first minute).
 * The other fields carry and weekday and day of the year follow; a result outside 1970-01-01
 * 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged. */
#define RVQB_SLOT_set_minute_qb_time 1439
typedef void (*rvqb_fn_set_minute_qb_time)(struct QB_TIME* t, int32_t minute);

/* Slot 1442. Sets the second of the time value t to second (60 is the next minute's first
 * second). The other fields carry and weekday and day of the year follow; a result outside
 * 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged. */
#define RVQB_SLOT_set_second_qb_time 1442
typedef void (*rvqb_fn_set_second_qb_time)(struct QB_TIME* t, int32_t second);

/* Slot 1447. Moves the time value t to day weekday (0 = Monday ... 6 = Sunday) of its
 * Monday-to-Sunday week, keeping the time of day; other numbers move that many days from Monday.
 * The other fields carry and weekday and day of the year follow; a result outside 1970-01-01
 * 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged. */
#define RVQB_SLOT_set_weekday_qb_time 1447
typedef void (*rvqb_fn_set_weekday_qb_time)(struct QB_TIME* t, int32_t weekday);

/* Slot 1438. Moves the time value t to day julian_day of its year (1 = January 1st), keeping the
 * time of day; a number past the year's last day runs into the next year, 0 or less into the
 * previous one. The other fields carry and weekday and day of the year follow; a result outside
 * 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged. */
#define RVQB_SLOT_set_julian_day_qb_time 1438
typedef void (*rvqb_fn_set_julian_day_qb_time)(struct QB_TIME* t, int32_t julian_day);

/* Slot 1448. Stores the six fields, then normalises. */
#define RVQB_SLOT_set_all_qb_time 1448
typedef void (*rvqb_fn_set_all_qb_time)(struct QB_TIME* t, int32_t year, int32_t month, int32_t day,
    int32_t hour, int32_t minute, int32_t second);

/* Slot 1433. Sets every field from the current time. */
#define RVQB_SLOT_set_now_qb_time 1433
typedef void (*rvqb_fn_set_now_qb_time)(struct QB_TIME* t);

/* Slot 1443. Sets every field from seconds since 1970. */
#define RVQB_SLOT_set_seconds_qb_time 1443
typedef void (*rvqb_fn_set_seconds_qb_time)(struct QB_TIME* t, int64_t seconds);

/* Slot 1446. Normalises; the zone name has no effect. */
#define RVQB_SLOT_set_zone_qb_time 1446
typedef void (*rvqb_fn_set_zone_qb_time)(struct QB_TIME* t, const char* zone);

/* Slot 1450. Adds (subtracts) each amount to (from) its field, then normalises once. */
#define RVQB_SLOT_add_qb_time 1450
typedef void (*rvqb_fn_add_qb_time)(struct QB_TIME* t, int32_t years, int32_t months, int32_t days,
    int32_t hours, int32_t minutes, int32_t seconds);

/* Slot 1451. Subtracts each amount from its field, then normalises once. */
#define RVQB_SLOT_subtract_qb_time 1451
typedef void (*rvqb_fn_subtract_qb_time)(struct QB_TIME* t, int32_t years, int32_t months,
    int32_t days, int32_t hours, int32_t minutes, int32_t seconds);

/* Slot 1444. Adds the delta's amounts, then normalises once. */
#define RVQB_SLOT_add_delta_qb_time 1444
typedef void (*rvqb_fn_add_delta_qb_time)(struct QB_TIME* t, struct QB_TIME_DELTA* d);

/* Slot 1445. Subtracts the delta's amounts, then normalises once. */
#define RVQB_SLOT_subtract_delta_qb_time 1445
typedef void (*rvqb_fn_subtract_delta_qb_time)(struct QB_TIME* t, struct QB_TIME_DELTA* d);

/* Slot 1436. Formats the value with strftime (the process's locale) into out; returns out's
 * buffer, empty when the format expands to nothing. */
#define RVQB_SLOT_format_qb_time 1436
typedef char* (*rvqb_fn_format_qb_time)(struct QB_TIME* t, const char* format,
    struct d_string* out);

/* Slot 1441. Replaces out with "<QB_TIME year=... julian_day=...>"; returns out's buffer. */
#define RVQB_SLOT_print_qb_time 1441
typedef char* (*rvqb_fn_print_qb_time)(struct QB_TIME* t, struct d_string* out);

/* Slot 1435. Returns -1; no effect. */
#define RVQB_SLOT_reserved_qb_time 1435
typedef int32_t (*rvqb_fn_reserved_qb_time)(void);

/* Slot 1419. New delta, all fields 0. */
#define RVQB_SLOT_new_qb_time_delta 1419
typedef struct QB_TIME_DELTA* (*rvqb_fn_new_qb_time_delta)(void);

/* Slot 1452. Sets all fields to 0; returns 0. */
#define RVQB_SLOT_clear_qb_time_delta 1452
typedef int32_t (*rvqb_fn_clear_qb_time_delta)(struct QB_TIME_DELTA* d);

/* Slot 1453. Frees the delta. */
#define RVQB_SLOT_free_qb_time_delta 1453
typedef void (*rvqb_fn_free_qb_time_delta)(struct QB_TIME_DELTA* d);

/* Slot 1454. The number of days of the time delta d (may be negative; never normalised). */
#define RVQB_SLOT_get_days_qb_time_delta 1454
typedef int32_t (*rvqb_fn_get_days_qb_time_delta)(struct QB_TIME_DELTA* d);

/* Slot 1455. The number of hours of the time delta d (may be negative or past 23; never
 * normalised). */
#define RVQB_SLOT_get_hours_qb_time_delta 1455
typedef int32_t (*rvqb_fn_get_hours_qb_time_delta)(struct QB_TIME_DELTA* d);

/* Slot 1456. The number of minutes of the time delta d (may be negative or past 59; never
 * normalised). */
#define RVQB_SLOT_get_minutes_qb_time_delta 1456
typedef int32_t (*rvqb_fn_get_minutes_qb_time_delta)(struct QB_TIME_DELTA* d);

/* Slot 1458. The number of seconds of the time delta d (may be negative or past 59; never
 * normalised). */
#define RVQB_SLOT_get_seconds_qb_time_delta 1458
typedef int32_t (*rvqb_fn_get_seconds_qb_time_delta)(struct QB_TIME_DELTA* d);

/* Slot 1460. Sets the number of days of the time delta d to days, as given (any sign, never
 * normalised). */
#define RVQB_SLOT_set_days_qb_time_delta 1460
typedef void (*rvqb_fn_set_days_qb_time_delta)(struct QB_TIME_DELTA* d, int32_t days);

/* Slot 1461. Sets the number of hours of the time delta d to hours, as given (any sign, never
 * normalised). */
#define RVQB_SLOT_set_hours_qb_time_delta 1461
typedef void (*rvqb_fn_set_hours_qb_time_delta)(struct QB_TIME_DELTA* d, int32_t hours);

/* Slot 1463. Sets the number of minutes of the time delta d to minutes, as given (any sign,
 * never normalised). */
#define RVQB_SLOT_set_minutes_qb_time_delta 1463
typedef void (*rvqb_fn_set_minutes_qb_time_delta)(struct QB_TIME_DELTA* d, int32_t minutes);

/* Slot 1462. Each field = a's minus b's; not normalised. */
#define RVQB_SLOT_set_difference_qb_time_delta 1462
typedef void (*rvqb_fn_set_difference_qb_time_delta)(struct QB_TIME_DELTA* d, struct QB_TIME* a,
    struct QB_TIME* b);

/* Slot 1465. Replaces out with "<QB_TIME_DELTA years=... seconds=...>"; returns out's buffer. */
#define RVQB_SLOT_print_qb_time_delta 1465
typedef char* (*rvqb_fn_print_qb_time_delta)(struct QB_TIME_DELTA* d, struct d_string* out);

/* Slot 1420. Empty pool, both lists with room for 4; null when memory is short (nothing kept). */
#define RVQB_SLOT_new_qb_time_pool 1420
typedef struct qb_time_pool* (*rvqb_fn_new_qb_time_pool)(void);

/* Slot 1468. Frees every pooled value and delta, the lists and the pool. */
#define RVQB_SLOT_free_qb_time_pool 1468
typedef void (*rvqb_fn_free_qb_time_pool)(struct qb_time_pool* pool);

/* Slot 1474. A pooled (or new) value set to the current time; null when no memory is left (as
 * for the other two takers). */
#define RVQB_SLOT_take_now_qb_time_pool 1474
typedef struct QB_TIME* (*rvqb_fn_take_now_qb_time_pool)(struct qb_time_pool* pool,
    const char* zone);

/* Slot 1471. A pooled (or new) value set from seconds since 1970. */
#define RVQB_SLOT_take_seconds_qb_time_pool 1471
typedef struct QB_TIME* (*rvqb_fn_take_seconds_qb_time_pool)(struct qb_time_pool* pool,
    int64_t seconds, const char* zone);

/* Slot 1475. A pooled (or new) value of the six fields, normalised. */
#define RVQB_SLOT_take_qb_time_pool 1475
typedef struct QB_TIME* (*rvqb_fn_take_qb_time_pool)(struct qb_time_pool* pool, int32_t year,
    int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, const char* zone);

/* Slot 1470. Parses nothing: NULL, the pool unchanged. */
#define RVQB_SLOT_take_parsed_qb_time_pool 1470
typedef struct QB_TIME* (*rvqb_fn_take_parsed_qb_time_pool)(struct qb_time_pool* pool,
    const char* format, const char* text, const char* zone);

/* Slot 1472. Puts the value on the free list. */
#define RVQB_SLOT_give_back_qb_time_pool 1472
typedef void (*rvqb_fn_give_back_qb_time_pool)(struct qb_time_pool* pool, struct QB_TIME* t);

/* Slot 1469. A pooled (or new) delta, all fields 0. */
#define RVQB_SLOT_take_delta_qb_time_pool 1469
typedef struct QB_TIME_DELTA* (*rvqb_fn_take_delta_qb_time_pool)(struct qb_time_pool* pool);

/* Slots 1473 and 2879. Puts the delta on the free list. */
#define RVQB_SLOT_give_back_delta_qb_time_pool 1473
#define RVQB_SLOT_give_back_delta_qb_time_pool_2 2879
typedef void (*rvqb_fn_give_back_delta_qb_time_pool)(struct qb_time_pool* pool,
    struct QB_TIME_DELTA* d);

/* ---- sockets, connection readers, request client */

/* Slot 1033. A source of kind 0; null when no memory. */
#define RVQB_SLOT_new_input_source 1033
typedef struct input_source* (*rvqb_fn_new_input_source)(void);

/* Slot 1034. Starts the platform socket library; 0 (nothing to start here). */
#define RVQB_SLOT_skt_startup 1034
typedef int32_t (*rvqb_fn_skt_startup)(void);

/* Slot 1035. Stops the platform socket library; 0. */
#define RVQB_SLOT_skt_cleanup 1035
typedef int32_t (*rvqb_fn_skt_cleanup)(void);

/* Slot 1036. Writes the text form of a kind 4 or 6 address into text (grown to 64 bytes at
 * least); 0, or -1 for another kind (reported) or a failed conversion. */
#define RVQB_SLOT_qb_inet_ntop 1036
typedef int32_t (*rvqb_fn_qb_inet_ntop)(int32_t kind, const uint8_t* address,
    struct d_string* text);

/* Slot 1037. Waits up to timeout_us for readability (all ones does not wait): 0 when the time
 * ran out; else zero-fills n bytes of buf and receives n bytes into it: the count received
 * (fewer when the peer closes), -1 on an error. */
#define RVQB_SLOT_skt_read_block_after_wait 1037
typedef int32_t (*rvqb_fn_skt_read_block_after_wait)(void* buf, int32_t n, int32_t sock,
    uint32_t timeout_us);

/* Slot 1038. Zero-fills n bytes of buf, then receives one byte per wait (always) until n bytes,
 * a timeout, the peer's close or an error; the count stored. */
#define RVQB_SLOT_skt_read_bytes_with_timeout 1038
typedef int32_t (*rvqb_fn_skt_read_bytes_with_timeout)(void* buf, int32_t n, int32_t sock,
    uint32_t timeout_us);

/* Slot 1039. With a stream: reads its next line into s without its trailing CR and LF; 1, or 0
 * at the stream's end. Without: 0 for a negative or unusable socket, else reads from the socket
 * to LF, CR kept, over s from position 0; 1 when the LF came, else 0. */
#define RVQB_SLOT_skt_read_line_or_file 1039
typedef int32_t (*rvqb_fn_skt_read_line_or_file)(struct d_string* s, FILE* stream, int32_t sock);

/* Slot 1040. Reads to LF, CR kept, written over s from position 0 (the LF is not stored); 1 when
 * the LF came, else 0. A non-empty line that ended with its LF is also written to echo (when not
 * NULL) with "%s\n", and echo is flushed. */
#define RVQB_SLOT_skt_read_line_echo 1040
typedef int32_t (*rvqb_fn_skt_read_line_echo)(struct d_string* s, int32_t sock, FILE* echo);

/* Slot 1041. Receives pieces of 32768 bytes into s from position 0 (no reset) until a piece gets
 * nothing; with timeout_us not SKT_NO_WAIT each piece waits first and a timeout ends the
 * reading. NUL after the data. The total, or -1 on a receive error. */
#define RVQB_SLOT_skt_read_to_end 1041
typedef int64_t (*rvqb_fn_skt_read_to_end)(struct d_string* s, int32_t sock, uint32_t timeout_us);

/* Slot 1042. Resets s, then stores bytes, waiting (always) for each, until a timeout, the peer's
 * close or an error. The byte count. */
#define RVQB_SLOT_skt_read_to_end_with_timeout 1042
typedef int64_t (*rvqb_fn_skt_read_to_end_with_timeout)(struct d_string* s, int32_t sock,
    uint32_t timeout_us);

/* Slot 1043. With a host: a connected client socket (IPv6 addresses first, then IPv4); with
 * NULL: a dual-stack server socket listening on all interfaces. -1 when no socket could be made;
 * a negative resolver code when the host cannot be resolved. */
#define RVQB_SLOT_skt_open 1043
typedef int32_t (*rvqb_fn_skt_open)(const char* host, int32_t port);

/* Slot 1044. With a host: a client socket connected to host:port (IPv6 addresses first, then
 * IPv4), each address given up to timeout_us to connect (0: a blocking connect); with NULL: a
 * dual-stack server socket listening on all interfaces. -1 when no socket could be made; a
 * negative resolver code when the host cannot be resolved. */
#define RVQB_SLOT_skt_open_with_timeout 1044
typedef int32_t (*rvqb_fn_skt_open_with_timeout)(const char* host, int32_t port,
    uint32_t timeout_us);

/* Slot 1045. Kind 0, the three members null, the line emptied; the timeout stays. */
#define RVQB_SLOT_clear_input_source 1045
typedef void (*rvqb_fn_clear_input_source)(struct input_source* src);

/* Slot 1046. Frees the source's line and the record. */
#define RVQB_SLOT_free_input_source 1046
typedef void (*rvqb_fn_free_input_source)(struct input_source* src);

/* Slot 1047. Clears, then reads lines of stream (kind 2). */
#define RVQB_SLOT_set_file_input_source 1047
typedef void (*rvqb_fn_set_file_input_source)(struct input_source* src, FILE* stream);

/* Slot 1048. The text of the next line, stored in out (the source's own line when out is null);
 * null when there is none (and for kind 0). An empty line gives "". */
#define RVQB_SLOT_next_line_input_source 1048
typedef char* (*rvqb_fn_next_line_input_source)(struct input_source* src, struct d_string* out);

/* Slot 1049. Clears, then reads lines of text (kind 1), the cursor at its start. */
#define RVQB_SLOT_set_string_input_source 1049
typedef void (*rvqb_fn_set_string_input_source)(struct input_source* src, const char* text);

/* Slot 1050. Resets s, then appends passes of up to n bytes as text until a pass gets nothing. 1
 * when the peer closed, 0 on a receive error. */
#define RVQB_SLOT_skt_read_text_to_end 1050
typedef int32_t (*rvqb_fn_skt_read_text_to_end)(struct d_string* s, int32_t n, int32_t sock);

/* Slot 1051. Resets s, then reads until marker has come in a row; the bytes before it are
 * stored, the marker is not. 1 when found, 0 on an error or close. */
#define RVQB_SLOT_skt_read_until_marker 1051
typedef int32_t (*rvqb_fn_skt_read_until_marker)(struct d_string* s, const char* marker,
    int32_t sock);

/* Slot 1052. Reads to LF (s reset, CR kept), waiting up to timeout_us (always) for each byte; 1
 * when the LF came, 0 on a timeout, error or close. */
#define RVQB_SLOT_skt_read_line_with_timeout 1052
typedef int32_t (*rvqb_fn_skt_read_line_with_timeout)(struct d_string* s, int32_t sock,
    uint32_t timeout_us);

/* Slot 1053. Reads to LF, CR kept, written over s from position 0. 1 when the LF came, else 0. */
#define RVQB_SLOT_skt_read_lf_line 1053
typedef int32_t (*rvqb_fn_skt_read_lf_line)(struct d_string* s, int32_t sock);

/* Slot 1054. Skips NUL, CR and LF, then reads to the next NUL, CR or LF (s reset first). 1 when
 * a terminator ended the line; 0 on an error or close (the bytes so far stay). */
#define RVQB_SLOT_skt_read_line 1054
typedef int32_t (*rvqb_fn_skt_read_line)(struct d_string* s, int32_t sock);

/* Slot 1055. Resets s, then appends every byte until the peer closes. 1 at the close, 0 on an
 * error. */
#define RVQB_SLOT_skt_read_bytes_to_end 1055
typedef int32_t (*rvqb_fn_skt_read_bytes_to_end)(struct d_string* s, int32_t sock);

/* Slot 1056. A double; 0.0 on an error or a close. */
#define RVQB_SLOT_skt_read_double 1056
typedef double (*rvqb_fn_skt_read_double)(int32_t sock);

/* Slot 1057. A float; 0.0 on an error or a close. */
#define RVQB_SLOT_skt_read_float 1057
typedef float (*rvqb_fn_skt_read_float)(int32_t sock);

/* Slot 1058. An integer; 100000000 on an error or when the peer closes first. */
#define RVQB_SLOT_skt_read_int 1058
typedef int32_t (*rvqb_fn_skt_read_int)(int32_t sock);

/* Slot 1059. Sends value as a double; the last send result. */
#define RVQB_SLOT_skt_send_double 1059
typedef int32_t (*rvqb_fn_skt_send_double)(int32_t sock, double value);

/* Slot 1060. Waits up to timeout_us for writability (0 does not wait), then sends value as a
 * double. */
#define RVQB_SLOT_skt_send_double_with_timeout 1060
typedef int32_t (*rvqb_fn_skt_send_double_with_timeout)(int32_t sock, double value,
    uint32_t timeout_us);

/* Slot 1061. Sends value as a float; the last send result. */
#define RVQB_SLOT_skt_send_float 1061
typedef int32_t (*rvqb_fn_skt_send_float)(int32_t sock, float value);

/* Slot 1062. Waits up to timeout_us for writability (0 does not wait), then sends value as a
 * float. */
#define RVQB_SLOT_skt_send_float_with_timeout 1062
typedef int32_t (*rvqb_fn_skt_send_float_with_timeout)(int32_t sock, float value,
    uint32_t timeout_us);

/* Slot 1063. Sends value as an integer; the last platform send result (positive when sent). */
#define RVQB_SLOT_skt_send_int 1063
typedef int32_t (*rvqb_fn_skt_send_int)(int32_t sock, int32_t value);

/* Slot 1064. Waits up to timeout_us for writability (0 does not wait), then sends value as an
 * integer. */
#define RVQB_SLOT_skt_send_int_with_timeout 1064
typedef int32_t (*rvqb_fn_skt_send_int_with_timeout)(int32_t sock, int32_t value,
    uint32_t timeout_us);

/* Slot 1065. Waits up to timeout_us (0 does not wait), then reads a double; 0.0 on a timeout, an
 * error or a close. */
#define RVQB_SLOT_skt_read_double_with_timeout 1065
typedef double (*rvqb_fn_skt_read_double_with_timeout)(int32_t sock, uint32_t timeout_us);

/* Slot 1066. Waits up to timeout_us (0 does not wait), then reads a float; 0.0 on a timeout, an
 * error or a close. */
#define RVQB_SLOT_skt_read_float_with_timeout 1066
typedef float (*rvqb_fn_skt_read_float_with_timeout)(int32_t sock, uint32_t timeout_us);

/* Slot 1067. Waits up to timeout_us (0 does not wait), then reads an integer; 100000000 on a
 * timeout, an error or when the peer closes first. */
#define RVQB_SLOT_skt_read_int_with_timeout 1067
typedef int32_t (*rvqb_fn_skt_read_int_with_timeout)(int32_t sock, uint32_t timeout_us);

/* Slot 1068. Blocking accept without the peer's address; the new socket or -1. */
#define RVQB_SLOT_skt_accept_plain 1068
typedef int32_t (*rvqb_fn_skt_accept_plain)(int32_t sock);

/* Slot 1069. Accepts when a connection is pending (zero-time poll); else -1 at once. */
#define RVQB_SLOT_skt_accept_pending 1069
typedef int32_t (*rvqb_fn_skt_accept_pending)(int32_t sock);

/* Slot 1070. 0 for a negative socket or when the peer has closed; 1 when idle or data is
 * waiting; -1 when the peek failed (callers treat that as usable). */
#define RVQB_SLOT_skt_is_connected 1070
typedef int32_t (*rvqb_fn_skt_is_connected)(int32_t sock);

/* Slot 1071. Blocking accept; reports the peer's kind, raw address (16 bytes suffice) and text
 * when the pointers are not NULL. The new socket, or -1 (kind 0). */
#define RVQB_SLOT_skt_accept 1071
typedef int32_t (*rvqb_fn_skt_accept)(int32_t sock, int32_t* kind, uint8_t* address,
    struct d_string* text);

/* Slot 1072. Reads a counted block into s (reset first; it grows as the bytes arrive); returns
 * the length n, or 0 for an unreadable or negative length, a failed growth or a body cut short. */
#define RVQB_SLOT_skt_read_counted_block 1072
typedef int32_t (*rvqb_fn_skt_read_counted_block)(int32_t sock, struct d_string* s);

/* Slot 1073. Reads a counted block into s (reset first), waiting up to timeout_us (0 does not
 * wait) before the length and before a non-empty body: 0 on a timeout; else its length, 0 for a
 * bad length, a failed growth or a body cut short. */
#define RVQB_SLOT_skt_read_counted_block_with_timeout 1073
typedef int32_t (*rvqb_fn_skt_read_counted_block_with_timeout)(int32_t sock, struct d_string* s,
    uint32_t timeout_us);

/* Slot 1074. Waits for writability (always), then sends n bytes. */
#define RVQB_SLOT_skt_send_block_with_timeout 1074
typedef int32_t (*rvqb_fn_skt_send_block_with_timeout)(int32_t sock, const void* buf, int32_t n,
    uint32_t timeout_us);

/* Slot 1075. Sends n bytes; n, or -1 on a failed send. */
#define RVQB_SLOT_skt_send_block 1075
typedef int32_t (*rvqb_fn_skt_send_block)(int32_t sock, const void* buf, int32_t n);

/* Slot 1076. Sends strlen(text) bytes; strlen(text), or -1 on a failed send. */
#define RVQB_SLOT_skt_send_text 1076
typedef int32_t (*rvqb_fn_skt_send_text)(int32_t sock, const char* text);

/* Slot 1077. Receives n bytes into buf; the count received (fewer when the peer closes), -1 on
 * an error. */
#define RVQB_SLOT_skt_read_block 1077
typedef int32_t (*rvqb_fn_skt_read_block)(int32_t sock, void* buf, int32_t n);

/* Slot 1078. Sends n and, when n > 0, the n bytes of buf; the last send result. */
#define RVQB_SLOT_skt_send_counted_block 1078
typedef int32_t (*rvqb_fn_skt_send_counted_block)(int32_t sock, int32_t n, const void* buf);

/* Slot 1079. Waits (zero skips) before the length and again before a non-empty body. */
#define RVQB_SLOT_skt_send_counted_block_with_timeout 1079
typedef int32_t (*rvqb_fn_skt_send_counted_block_with_timeout)(int32_t sock, int32_t n,
    const void* buf, uint32_t timeout_us);

/* Slot 1080. Reads a counted string into s (reset first); returns its text. An unreadable or
 * negative length, a failed growth or a body cut short give "" with s reset. s grows as the
 * bytes arrive, never ahead of them. */
#define RVQB_SLOT_skt_read_counted_string 1080
typedef char* (*rvqb_fn_skt_read_counted_string)(int32_t sock, struct d_string* s);

/* Slot 1081. Reads a counted string into s (reset first), waiting up to timeout_us (0 does not
 * wait) before the length and before a non-empty body: NULL on a timeout; else its text, "" (s
 * reset) for a bad length, a failed growth or a body cut short. */
#define RVQB_SLOT_skt_read_counted_string_with_timeout 1081
typedef char* (*rvqb_fn_skt_read_counted_string_with_timeout)(int32_t sock, struct d_string* s,
    uint32_t timeout_us);

/* Slot 1082. Sends text (NULL counts as "") as a counted string: its length as an integer, then
 * its bytes when it is not empty. Before each of the two it waits up to timeout_us for the
 * socket to take data (0 does not wait). 1 when all went, 0 on a timeout or a failed send. */
#define RVQB_SLOT_skt_send_counted_string_with_timeout 1082
typedef int32_t (*rvqb_fn_skt_send_counted_string_with_timeout)(int32_t sock, const char* text,
    uint32_t timeout_us);

/* Slot 1083. Sends text (NULL counts as "") as a counted string; the last send result. */
#define RVQB_SLOT_skt_send_counted_string 1083
typedef int32_t (*rvqb_fn_skt_send_counted_string)(int32_t sock, const char* text);

/* Slot 1084. Waits up to timeout_us (always) for a connection and accepts it; -1 when none came. */
#define RVQB_SLOT_skt_accept_with_timeout 1084
typedef int32_t (*rvqb_fn_skt_accept_with_timeout)(int32_t sock, uint32_t timeout_us);

/* Slot 1085. 0 when timeout_us (always) ran out before an exceptional condition, else 1. */
#define RVQB_SLOT_skt_wait_exception 1085
typedef int32_t (*rvqb_fn_skt_wait_exception)(int32_t sock, uint32_t timeout_us);

/* Slot 1086. 0 when timeout_us (always) ran out before the socket became readable, else 1. */
#define RVQB_SLOT_skt_wait_readable 1086
typedef int32_t (*rvqb_fn_skt_wait_readable)(int32_t sock, uint32_t timeout_us);

/* Slot 1087. 0 when timeout_us (always) ran out before the socket became writable, else 1. */
#define RVQB_SLOT_skt_wait_writable 1087
typedef int32_t (*rvqb_fn_skt_wait_writable)(int32_t sock, uint32_t timeout_us);

/* Slot 1088. Shuts both directions down and closes; the close status. */
#define RVQB_SLOT_skt_close 1088
typedef int32_t (*rvqb_fn_skt_close)(int32_t sock);

/* Slot 1089. Sends text and one LF; 1 when all went, 0 otherwise. */
#define RVQB_SLOT_skt_send_line 1089
typedef int32_t (*rvqb_fn_skt_send_line)(int32_t sock, const char* text);

/* Slot 1090. Sends strlen(text) bytes; 1 when all went (also for ""), 0 on a failed send. */
#define RVQB_SLOT_skt_send_string 1090
typedef int32_t (*rvqb_fn_skt_send_string)(int32_t sock, const char* text);

/* Slot 1091. Waits up to timeout_us for writability (always), then sends strlen(text) bytes. */
#define RVQB_SLOT_skt_send_string_with_timeout 1091
typedef int32_t (*rvqb_fn_skt_send_string_with_timeout)(int32_t sock, const char* text,
    uint32_t timeout_us);

/* Slots 1819 and 1820. A new, empty request or reply record; null when no memory. */
#define RVQB_SLOT_new_skt_request 1819
#define RVQB_SLOT_new_skt_request_2 1820
typedef struct skt_request* (*rvqb_fn_new_skt_request)(void);

/* Slot 1821. Closes the connection when there is one; back to one connection per request. */
#define RVQB_SLOT_close_skt_request_client 1821
typedef void (*rvqb_fn_close_skt_request_client)(struct skt_request_client* client);

/* Slot 1822. Closes an open connection, then frees the host string and the record. */
#define RVQB_SLOT_free_skt_request_client 1822
typedef void (*rvqb_fn_free_skt_request_client)(struct skt_request_client* client);

/* Slot 1823. Keeps the connection open from one request to the next. */
#define RVQB_SLOT_keep_open_skt_request_client 1823
typedef void (*rvqb_fn_keep_open_skt_request_client)(struct skt_request_client* client);

/* Slot 1824. Performs one exchange; reply is emptied first and filled only on status 1. Returns
 * the status: 0 when no connection could be made, 100000000 when the exchange broke (the reply
 * then stays empty and the connection is closed). */
#define RVQB_SLOT_send_skt_request_client 1824
typedef int32_t (*rvqb_fn_send_skt_request_client)(struct skt_request_client* client,
    struct skt_request* request, struct skt_request* reply);

/* Slot 1825. A client of host:port (the host text copied), keep-open 0, no connection; null when
 * no memory. */
#define RVQB_SLOT_new_skt_request_client 1825
typedef struct skt_request_client* (*rvqb_fn_new_skt_request_client)(const char* host,
    int32_t port);

/* Slots 1826 and 1831. Empties the three strings. */
#define RVQB_SLOT_reset_skt_request 1826
#define RVQB_SLOT_reset_skt_request_2 1831
typedef void (*rvqb_fn_reset_skt_request)(struct skt_request* record);

/* Slots 1827 and 1832. Frees the three strings and the record. */
#define RVQB_SLOT_free_skt_request 1827
#define RVQB_SLOT_free_skt_request_2 1832
typedef void (*rvqb_fn_free_skt_request)(struct skt_request* record);

/* Slot 1828. Copies n bytes into the third string. */
#define RVQB_SLOT_set_third_bytes_skt_request 1828
typedef void (*rvqb_fn_set_third_bytes_skt_request)(struct skt_request* record, const void* bytes,
    uint32_t n);

/* Slot 1829. Copies text into the second string. */
#define RVQB_SLOT_set_second_member_text 1829
typedef void (*rvqb_fn_set_second_member_text)(struct skt_request* record, const char* text);

/* Slot 1830. Copies text into the first string. */
#define RVQB_SLOT_set_first_string_member 1830
typedef void (*rvqb_fn_set_first_string_member)(struct skt_request* record, const char* text);

/* Slot 1833. The text of the second string. */
#define RVQB_SLOT_get_second_string_member 1833
typedef char* (*rvqb_fn_get_second_string_member)(struct skt_request* record);

/* Slot 1834. The text of the third string. */
#define RVQB_SLOT_get_third_string_member 1834
typedef char* (*rvqb_fn_get_third_string_member)(struct skt_request* record);

/* Slot 1835. The text of the first string. */
#define RVQB_SLOT_get_first_string_member 1835
typedef char* (*rvqb_fn_get_first_string_member)(struct skt_request* record);

/* ---- regular expressions, child processes, date parsing, JSON */

/* Slot 1153. Clears the match state: no subject, count 0, work strings and list emptied. */
#define RVQB_SLOT_clear_match_regex 1153
typedef void (*rvqb_fn_clear_match_regex)(struct regex* re);

/* Slot 1154. Frees the compiled pattern, the vectors, the work strings, the list and the object. */
#define RVQB_SLOT_free_regex 1154
typedef void (*rvqb_fn_free_regex)(struct regex* re);

/* Slot 1155. The error text ("" after a successful compile). */
#define RVQB_SLOT_get_error_regex 1155
typedef char* (*rvqb_fn_get_error_regex)(struct regex* re);

/* Slot 1156. The count of the last match. */
#define RVQB_SLOT_get_match_count_regex 1156
typedef uint32_t (*rvqb_fn_get_match_count_regex)(struct regex* re);

/* Slot 1157. Number of strings in the object's result list. */
#define RVQB_SLOT_get_count_list_regex 1157
typedef uint32_t (*rvqb_fn_get_count_list_regex)(struct regex* re);

/* Slot 1158. 1 when the last compile failed (the error text is not empty), else 0. */
#define RVQB_SLOT_has_error_regex 1158
typedef int32_t (*rvqb_fn_has_error_regex)(struct regex* re);

/* Slot 1159. Matches again after the last match; 0 when the previous count was 0. */
#define RVQB_SLOT_next_match_regex 1159
typedef uint32_t (*rvqb_fn_next_match_regex)(struct regex* re);

/* Slot 1160. Matches again from the start of the last match + 1; 0 when the previous count was
 * 0. */
#define RVQB_SLOT_next_overlapping_match_regex 1160
typedef uint32_t (*rvqb_fn_next_overlapping_match_regex)(struct regex* re);

/* Slot 1161. Translates a wildcard ('*' any text, everything else literal) and compiles it;
 * "(?i)" first when case_insensitive is not 0. */
#define RVQB_SLOT_set_wildcard_regex 1161
typedef void (*rvqb_fn_set_wildcard_regex)(struct regex* re, const char* wildcard,
    int32_t case_insensitive);

/* Slot 1162. Number of the named group; 100000000 for an unknown name, else PCRE2's negative
 * code. */
#define RVQB_SLOT_get_group_number_regex 1162
typedef int32_t (*rvqb_fn_get_group_number_regex)(struct regex* re, const char* name);

/* Slot 1163. End offset of group g; 100000000 when g is not less than the match count. */
#define RVQB_SLOT_get_group_end_regex 1163
typedef int32_t (*rvqb_fn_get_group_end_regex)(struct regex* re, int32_t g);

/* Slot 1164. Start offset of group g; 100000000 when g is not less than the match count. */
#define RVQB_SLOT_get_group_start_regex 1164
typedef int32_t (*rvqb_fn_get_group_start_regex)(struct regex* re, int32_t g);

/* Slot 1165. Copies group g's text into out (the object's group text when null) and returns its
 * buffer; null when g is not less than the match count. An unset group gives "". */
#define RVQB_SLOT_get_group_text_regex 1165
typedef char* (*rvqb_fn_get_group_text_regex)(struct regex* re, int32_t g, struct d_string* out);

/* Slot 1166. Copies entry index of the object's result list into out; returns out's buffer. */
#define RVQB_SLOT_get_list_regex 1166
typedef char* (*rvqb_fn_get_list_regex)(struct regex* re, uint32_t index, struct d_string* out);

/* Slot 1167. Compiles pattern into re (replacing the old one) and clears the match state. */
#define RVQB_SLOT_reset_match_regex 1167
typedef void (*rvqb_fn_reset_match_regex)(struct regex* re, const char* pattern);

/* Slot 1168. Replaces each match by what fn writes into the work text; returns the output text. */
#define RVQB_SLOT_replace_callback_regex 1168
typedef char* (*rvqb_fn_replace_callback_regex)(struct regex* re, const char* pattern,
    void (*fn)(struct regex* re, struct d_string* work, void* user), void* user,
    const char* subject, int32_t len, uint32_t max, struct d_string* out);

/* Slot 1169. Replaces at most max matches (0 = all) of pattern in subject by what fn writes into
 * the work text, the output text going to out; returns the number of replacements. */
#define RVQB_SLOT_replace_callback_count_regex 1169
typedef uint32_t (*rvqb_fn_replace_callback_count_regex)(struct regex* re, const char* pattern,
    void (*fn)(struct regex* re, struct d_string* work, void* user), void* user,
    const char* subject, int32_t len, uint32_t max, struct d_string* out);

/* Slot 1170. Replaces at most max matches (0 = all) by the expanded template; returns the output
 * text. */
#define RVQB_SLOT_replace_regex 1170
typedef char* (*rvqb_fn_replace_regex)(struct regex* re, const char* pattern, const char* templ,
    const char* subject, int32_t len, uint32_t max, struct d_string* out);

/* Slot 1171. Replaces at most max matches (0 = all) of pattern in subject by the expanded
 * template, the output text going to out; returns the number of replacements. */
#define RVQB_SLOT_replace_count_regex 1171
typedef uint32_t (*rvqb_fn_replace_count_regex)(struct regex* re, const char* pattern,
    const char* templ, const char* subject, int32_t len, uint32_t max, struct d_string* out);

/* Slot 1172. Compiles pattern when not null, then matches subject (len 0 = up to the NUL) from
 * 0. Returns the match count. */
#define RVQB_SLOT_set_pattern_regex 1172
typedef uint32_t (*rvqb_fn_set_pattern_regex)(struct regex* re, const char* pattern,
    const char* subject, int32_t len);

/* Slot 1173. Splits subject at the matches (at most max matches, 0 = all), groups kept between
 * pieces; returns the list's count. */
#define RVQB_SLOT_split_regex 1173
typedef uint32_t (*rvqb_fn_split_regex)(struct regex* re, const char* pattern, const char* subject,
    int32_t len, uint32_t max, struct d_strings* list);

/* Slot 1174. Fills list (the object's when null) with every match, or the groups 1.. of every
 * match; returns the list's count. */
#define RVQB_SLOT_match_all_regex 1174
typedef uint32_t (*rvqb_fn_match_all_regex)(struct regex* re, const char* pattern,
    const char* subject, int32_t len, struct d_strings* list);

/* Slot 1186. New object, compiled when pattern is not null; null when no memory. */
#define RVQB_SLOT_new_regex 1186
typedef struct regex* (*rvqb_fn_new_regex)(const char* pattern);

/* Slot 1193. Starts a program with the arguments given after the three places (the first is the
 * program), ended by a null; fills in, out and err as qbpopen does. 0 (reported) when no program
 * is given. */
#define RVQB_SLOT_qbpopen_list 1193
typedef int32_t (*rvqb_fn_qbpopen_list)(FILE** in, FILE** out, FILE** err, ...);

/* Slot 1194. Starts argv[0] with the arguments of the null-terminated argv (empty ones left
 * out). An empty vector or a null argv[0] reports "Didn't pass any filename to execute" (code 0)
 * and gives 0. */
#define RVQB_SLOT_qbpopen 1194
typedef int32_t (*rvqb_fn_qbpopen)(FILE** in, FILE** out, FILE** err, char** argv);

/* Slot 1195. Starts the program of a command line (split at blanks, a quoted part kept whole);
 * fills in, out and err as qbpopen does. A null line gives 0 without a report. */
#define RVQB_SLOT_qbpopen_string 1195
typedef int32_t (*rvqb_fn_qbpopen_string)(FILE** in, FILE** out, FILE** err, const char* line);

/* Slot 1196. Starts a program with the texts of list as its argument vector (the first is the
 * program); fills in, out and err as qbpopen does. A null list gives 0 without a report. */
#define RVQB_SLOT_qbpopen_d_strings 1196
typedef int32_t (*rvqb_fn_qbpopen_d_strings)(FILE** in, FILE** out, FILE** err,
    struct d_strings* list);

/* Slot 1099. Parses input with format into t; returns the first unparsed input byte, or null
 * when the input does not match (fields written before the mismatch stay). */
#define RVQB_SLOT_parse_time_string 1099
typedef char* (*rvqb_fn_parse_time_string)(const char* input, const char* format, struct tm_win* t);

/* Slot 2017. empty array. */
#define RVQB_SLOT_new_array_json 2017
typedef struct json_value* (*rvqb_fn_new_array_json)(void);

/* Slot 2018. false. */
#define RVQB_SLOT_new_boolean_json 2018
typedef struct json_value* (*rvqb_fn_new_boolean_json)(void);

/* Slot 2019. New value of kind JSON_NULL, freed with free_json; null when no memory. */
#define RVQB_SLOT_new_null_json 2019
typedef struct json_value* (*rvqb_fn_new_null_json)(void);

/* Slot 2020. 0. */
#define RVQB_SLOT_new_number_json 2020
typedef struct json_value* (*rvqb_fn_new_number_json)(void);

/* Slot 2021. empty object. */
#define RVQB_SLOT_new_object_json 2021
typedef struct json_value* (*rvqb_fn_new_object_json)(void);

/* Slot 2022. empty string. */
#define RVQB_SLOT_new_string_json 2022
typedef struct json_value* (*rvqb_fn_new_string_json)(void);

/* Slot 2030. Empties out and writes an object or array; returns out's text, null for another
 * kind and (out left empty) for containers nested more than JSON_MAX_DEPTH deep. */
#define RVQB_SLOT_write_json 2030
typedef char* (*rvqb_fn_write_json)(struct json_value* v, struct d_string* out);

/* Slot 2031. Reads an object or array from text (blanks first); echo (may be null) is emptied
 * and receives the compacted text. Null for any error. */
#define RVQB_SLOT_parse_json 2031
typedef struct json_value* (*rvqb_fn_parse_json)(const char* text, struct d_string* echo);

/* Slot 2032. Frees v of any kind and everything it owns; null allowed. */
#define RVQB_SLOT_free_array_json 2032
typedef void (*rvqb_fn_free_array_json)(struct json_value* v);

/* Slot 2033. Element count, 0 for null. */
#define RVQB_SLOT_count_array_json 2033
typedef uint64_t (*rvqb_fn_count_array_json)(struct json_value* a);

/* Slot 2034. Element index, null beyond the count or for null. */
#define RVQB_SLOT_get_array_json 2034
typedef struct json_value* (*rvqb_fn_get_array_json)(struct json_value* a, uint64_t index);

/* Slot 2035. Appends v (the array takes it). */
#define RVQB_SLOT_append_array_json 2035
typedef void (*rvqb_fn_append_array_json)(struct json_value* a, struct json_value* v);

/* Slots 2036, 2039 and 2040. Frees a number, boolean or null value (the record alone); null
 * allowed. */
#define RVQB_SLOT_free_scalar_json 2036
#define RVQB_SLOT_free_scalar_json_2 2039
#define RVQB_SLOT_free_scalar_json_3 2040
typedef void (*rvqb_fn_free_scalar_json)(struct json_value* v);

/* Slot 2037. The stored boolean; -1 for null. */
#define RVQB_SLOT_get_boolean_json 2037
typedef int32_t (*rvqb_fn_get_boolean_json)(struct json_value* b);

/* Slot 2041. The number, 0.0 for null. */
#define RVQB_SLOT_get_number_json 2041
typedef double (*rvqb_fn_get_number_json)(struct json_value* n);

/* Slot 2042. The number + 0.5 truncated to 64 bits (clamped; NaN gives 0); 0 for null. */
#define RVQB_SLOT_get_int_json 2042
typedef int64_t (*rvqb_fn_get_int_json)(struct json_value* n);

/* Slot 2043. Stores value in the number value n (which must be a non-null value of kind
 * JSON_NUMBER). */
#define RVQB_SLOT_set_number_json 2043
typedef void (*rvqb_fn_set_number_json)(struct json_value* n, double value);

/* Slot 2044. Frees the value v of any kind and everything it owns (an object's keys and values,
 * an array's values, a string's text), however deep; nothing for null. */
#define RVQB_SLOT_free_json 2044
typedef void (*rvqb_fn_free_json)(struct json_value* v);

/* Slots 2045 and 1613. The kind, 0 for null. */
#define RVQB_SLOT_get_kind_json 2045
#define RVQB_SLOT_get_kind_json_2 1613
typedef int32_t (*rvqb_fn_get_kind_json)(struct json_value* v);

/* Slot 2046. Stores kind when v is not null. */
#define RVQB_SLOT_set_kind_json 2046
typedef void (*rvqb_fn_set_kind_json)(struct json_value* v, int32_t kind);

/* Slot 2047. Frees the object v with all its members, keys included, however deep; nothing for
 * null. */
#define RVQB_SLOT_free_object_json 2047
typedef void (*rvqb_fn_free_object_json)(struct json_value* v);

/* Slot 2048. Member count, 0 for null. */
#define RVQB_SLOT_count_members_json 2048
typedef uint64_t (*rvqb_fn_count_members_json)(struct json_value* o);

/* Slot 2049. Value of the first member whose key text equals key's text; null when none. */
#define RVQB_SLOT_find_member_json 2049
typedef struct json_value* (*rvqb_fn_find_member_json)(struct json_value* o,
    struct json_value* key);

/* Slot 2050. Appends key and value without looking for an equal key. */
#define RVQB_SLOT_add_member_json 2050
typedef void (*rvqb_fn_add_member_json)(struct json_value* o, struct json_value* key,
    struct json_value* value);

/* Slot 2051. Replaces the value of the first member with an equal key (freeing the old one; key
 * stays with the caller), else appends key and value as a new member. */
#define RVQB_SLOT_set_member_json 2051
typedef void (*rvqb_fn_set_member_json)(struct json_value* o, struct json_value* key,
    struct json_value* value);

/* Slot 2052. 0 with member index's key and value in the places; 1 for null or index out of
 * range. */
#define RVQB_SLOT_get_member_json 2052
typedef int32_t (*rvqb_fn_get_member_json)(struct json_value* o, struct json_value** key,
    struct json_value** value, uint64_t index);

/* Slot 2053. Value of the first member of the object o whose key text equals the text key (still
 * owned by the object); null when none, or for a null object or key. */
#define RVQB_SLOT_find_key_json 2053
typedef struct json_value* (*rvqb_fn_find_key_json)(struct json_value* o, const char* key);

/* Slot 2054. Sets member key of the object o (not null) to value, which the object then owns:
 * replaces (and frees) the value of the first member whose key text equals key (null counts as
 * ""), else appends a member with a new string key holding a copy of key. When there is no
 * memory for the new member, value is not stored and stays with the caller. */
#define RVQB_SLOT_set_key_json 2054
typedef void (*rvqb_fn_set_key_json)(struct json_value* o, const char* key,
    struct json_value* value);

/* Slot 2055. Frees the string value v and its text; nothing for null. Only for a value of kind
 * JSON_STRING. */
#define RVQB_SLOT_free_string_json 2055
typedef void (*rvqb_fn_free_string_json)(struct json_value* v);

/* Slot 2056. The string's text, null for null. */
#define RVQB_SLOT_get_text_json 2056
typedef char* (*rvqb_fn_get_text_json)(struct json_value* s);

/* Slot 2057. Sets the string's text. */
#define RVQB_SLOT_set_text_json 2057
typedef void (*rvqb_fn_set_text_json)(struct json_value* s, const char* text);

/* ---- encoding names, CJK maps */

/* Slot 1894. Writes the fixed list of supported encoding names, one per line; returns the result
 * of the last write. */
#define RVQB_SLOT_print_kinds_encoding 1894
typedef int32_t (*rvqb_fn_print_kinds_encoding)(FILE* f);

/* Slot 1922. The id whose accepted names hold name (whole string, A-Z folded only); 0 when none
 * does or name is null. */
#define RVQB_SLOT_lookup_kind_encoding 1922
typedef uint32_t (*rvqb_fn_lookup_kind_encoding)(const char* name);

/* Slot 2587. Sets s to the canonical name of id; returns what set_d_string returns (nothing). */
#define RVQB_SLOT_set_name_kind_encoding 2587
typedef void (*rvqb_fn_set_name_kind_encoding)(struct d_string* s, uint32_t id);

/* Slot 2588. Clears positions, then sets entry i to the index of the character that byte i of
 * the UTF-8 text belongs to, and entry (byte length) to the character count. A null text gives
 * entry 0 = 0. A character cut by the terminating NUL ends the walk at the NUL. */
#define RVQB_SLOT_map_positions_utf8 2588
typedef void (*rvqb_fn_map_positions_utf8)(const char* text, struct int_array* positions);

/* ---- attribute tree, name tree */

/* Slot 376. Empty tree, no node, keep-paths and unique-paths on; null when no memory. */
#define RVQB_SLOT_new_attr_tree 376
typedef struct attr_tree* (*rvqb_fn_new_attr_tree)(void);

/* Slot 377. The value under (node, key), or 100000000. */
#define RVQB_SLOT_get_pair_attr_tree 377
typedef uint32_t (*rvqb_fn_get_pair_attr_tree)(uint32_t key, struct attr_node* node);

/* Slot 378. Copies every string attribute of source to destination; 1. */
#define RVQB_SLOT_copy_attributes_attr_tree 378
typedef int32_t (*rvqb_fn_copy_attributes_attr_tree)(struct attr_node* destination,
    struct attr_node* source);

/* Slot 379. The dense index of id; 0 for an unmarked node or beyond the node count. */
#define RVQB_SLOT_get_dense_index_attr_tree 379
typedef uint32_t (*rvqb_fn_get_dense_index_attr_tree)(uint32_t id, struct attr_tree* t);

/* Slot 380. The id of the index-th marked node (ids ascending); 0 beyond the marked nodes. */
#define RVQB_SLOT_get_marked_id_attr_tree 380
typedef uint32_t (*rvqb_fn_get_marked_id_attr_tree)(uint32_t index, struct attr_tree* t);

/* Slot 381. 1 with out = the attribute's value, 0 when not set. */
#define RVQB_SLOT_get_attribute_attr_tree 381
typedef int32_t (*rvqb_fn_get_attribute_attr_tree)(struct d_string* out, const char* name,
    struct attr_node* node);

/* Slot 382. The node's id, its index in its tree's node table (node not null). */
#define RVQB_SLOT_get_id_node_attr_tree 382
typedef uint32_t (*rvqb_fn_get_id_node_attr_tree)(struct attr_node* node);

/* Slot 383. The node's own name, the last step of its path ("Top" for the root); the text
 * belongs to the tree and changes when the node is renamed (node not null). */
#define RVQB_SLOT_get_name_node_attr_tree 383
typedef const char* (*rvqb_fn_get_name_node_attr_tree)(struct attr_node* node);

/* Slot 384. The number of the node's attribute names. */
#define RVQB_SLOT_get_nb_attributes_node_attr_tree 384
typedef uint32_t (*rvqb_fn_get_nb_attributes_node_attr_tree)(struct attr_node* node);

/* Slot 385. How many child nodes are attached under the node (node not null). */
#define RVQB_SLOT_get_nb_children_node_attr_tree 385
typedef uint32_t (*rvqb_fn_get_nb_children_node_attr_tree)(struct attr_node* node);

/* Slot 386 (served by get_count_list). Returns the 32-bit member at byte 8 of record, right
 * after its leading 32-bit reference count and owner key (a shared list's item count); record
 * must not be null. */
#define RVQB_SLOT_get_parent_id_node_attr_tree 386
typedef uint32_t (*rvqb_fn_get_parent_id_node_attr_tree)(void* record);

/* Slot 387. The node's full path, its parent's path, "/" and its name ("Top" for the root; "" in
 * a tree that keeps no paths); the text belongs to the tree (node not null). */
#define RVQB_SLOT_get_path_node_attr_tree 387
typedef const char* (*rvqb_fn_get_path_node_attr_tree)(struct attr_node* node);

/* Slot 388. The full path of the node's parent ("" for the root and in a tree that keeps no
 * paths); the text belongs to the tree (node not null). */
#define RVQB_SLOT_get_parent_path_node_attr_tree 388
typedef const char* (*rvqb_fn_get_parent_path_node_attr_tree)(struct attr_node* node);

/* Slot 389. Sets the attribute; 1. */
#define RVQB_SLOT_set_attribute_attr_tree 389
typedef int32_t (*rvqb_fn_set_attribute_attr_tree)(struct attr_node* node, const char* name,
    const char* value);

/* Slot 390. Stores value under (node, key); 1. */
#define RVQB_SLOT_set_pair_attr_tree 390
typedef int32_t (*rvqb_fn_set_pair_attr_tree)(struct attr_node* node, uint32_t key, uint32_t value);

/* Slot 391. The node whose exact path is the parent's path + "/" + name, or null. */
#define RVQB_SLOT_find_child_attr_tree 391
typedef struct attr_node* (*rvqb_fn_find_child_attr_tree)(uint32_t parent, const char* name,
    struct attr_tree* t);

/* Slot 392. The id of child i, or 100000000. */
#define RVQB_SLOT_get_child_id_attr_tree 392
typedef uint32_t (*rvqb_fn_get_child_id_attr_tree)(uint32_t id, uint32_t i, struct attr_tree* t);

/* Slot 393. Renames node id and re-paths its subtree (no uniqueness test); 1, or 0 after
 * printing "Node Not Found: ID=%d\n" on standard output. */
#define RVQB_SLOT_rename_node_attr_tree 393
typedef int32_t (*rvqb_fn_rename_node_attr_tree)(uint32_t id, const char* name,
    struct attr_tree* t);

/* Slot 394. The node of id, null for an id not less than the node count. */
#define RVQB_SLOT_get_node_attr_tree 394
typedef struct attr_node* (*rvqb_fn_get_node_attr_tree)(uint32_t id, struct attr_tree* t);

/* Slot 395. The node's name, null for no node. */
#define RVQB_SLOT_get_name_attr_tree 395
typedef const char* (*rvqb_fn_get_name_attr_tree)(uint32_t id, struct attr_tree* t);

/* Slot 396. The node's full path, null for no node. */
#define RVQB_SLOT_get_path_attr_tree 396
typedef const char* (*rvqb_fn_get_path_attr_tree)(uint32_t id, struct attr_tree* t);

/* Slot 397. The parent id, 100000000 for no node. */
#define RVQB_SLOT_get_parent_id_attr_tree 397
typedef uint32_t (*rvqb_fn_get_parent_id_attr_tree)(uint32_t id, struct attr_tree* t);

/* Slot 398. Child count, 0 for no node. */
#define RVQB_SLOT_get_nb_children_attr_tree 398
typedef uint32_t (*rvqb_fn_get_nb_children_attr_tree)(uint32_t id, struct attr_tree* t);

/* Slot 399. out = the name of the node's i-th attribute; 1 when not empty. */
#define RVQB_SLOT_get_attribute_name_attr_tree 399
typedef int32_t (*rvqb_fn_get_attribute_name_attr_tree)(struct d_string* out,
    struct attr_node* node, uint32_t i);

/* Slot 400. Appends child to node's children; no path, mark or parent work. */
#define RVQB_SLOT_append_child_node_attr_tree 400
typedef void (*rvqb_fn_append_child_node_attr_tree)(struct attr_node* node,
    struct attr_node* child);

/* Slot 401. The node whose folded path is the folded form of path, or null. */
#define RVQB_SLOT_find_path_folded_attr_tree 401
typedef struct attr_node* (*rvqb_fn_find_path_folded_attr_tree)(const char* path,
    struct attr_tree* t);

/* Slot 402. The node of the exact path, or null. */
#define RVQB_SLOT_find_path_node_attr_tree 402
typedef struct attr_node* (*rvqb_fn_find_path_node_attr_tree)(const char* path,
    struct attr_tree* t);

/* Slot 403. The id of the exact path, or 100000000. */
#define RVQB_SLOT_find_path_id_attr_tree 403
typedef uint32_t (*rvqb_fn_find_path_id_attr_tree)(const char* path, struct attr_tree* t);

/* Slot 404. Clears the tree, then gives it the root: id 0, marked, named "Top", path "Top". */
#define RVQB_SLOT_reset_attr_tree 404
typedef void (*rvqb_fn_reset_attr_tree)(struct attr_tree* t);

/* Slot 405. A new node (id = node count), unmarked and not attached; null when no memory. */
#define RVQB_SLOT_new_node_attr_tree 405
typedef struct attr_node* (*rvqb_fn_new_node_attr_tree)(struct attr_tree* t);

/* Slot 406. The node whose path is "Top", or null. */
#define RVQB_SLOT_get_root_attr_tree 406
typedef struct attr_node* (*rvqb_fn_get_root_attr_tree)(struct attr_tree* t);

/* Slot 408. Deep copy of source under new_parent, same names, attributes copied; the top copy's
 * id (100000000 when its path was taken; the copying goes on regardless). */
#define RVQB_SLOT_copy_subtree_attr_tree 408
typedef uint32_t (*rvqb_fn_copy_subtree_attr_tree)(struct attr_tree* t, uint32_t new_parent,
    uint32_t source);

/* Slot 409. Deep copy of source under new_parent, attributes copied; with rename set the top
 * copy is named "Copy of " + its source's name and that name entered in names to its id; the
 * copies under it always are. The top copy's id (100000000 when its path was taken). */
#define RVQB_SLOT_copy_prefixed_attr_tree 409
typedef uint32_t (*rvqb_fn_copy_prefixed_attr_tree)(struct attr_tree* t, uint32_t new_parent,
    uint32_t source, struct hash_string* names, int32_t rename);

/* Slot 410. Deep copy of source under new_parent, attributes copied; the top copy's id
 * (100000000 when its path was taken). The top copy is named, with rename set, by the first of
 * "Copy of " + source name, "Copy of (2) " + source name, ... that names does not hold, else by
 * name; every copy under it is named by that rule. Chosen names are entered in names. */
#define RVQB_SLOT_copy_named_attr_tree 410
typedef uint32_t (*rvqb_fn_copy_named_attr_tree)(struct attr_tree* t, uint32_t new_parent,
    uint32_t source, struct hash_string* names, int32_t rename, const char* name);

/* Slot 411. Moves child (and its subtree) from old_parent to new_parent. With old_parent
 * 100000000 the child is attached as new. When the new path is taken the child's subtree is left
 * detached, unmarked and unindexed. Nothing when new_parent lies in the child's subtree. */
#define RVQB_SLOT_move_child_attr_tree 411
typedef void (*rvqb_fn_move_child_attr_tree)(struct attr_tree* t, uint32_t new_parent,
    uint32_t old_parent, uint32_t child);

/* Slot 412. Marks the node and every descendant. */
#define RVQB_SLOT_mark_subtree_attr_tree 412
typedef void (*rvqb_fn_mark_subtree_attr_tree)(struct attr_tree* t, struct attr_node* node);

/* Slot 413. Clears the node's mark. */
#define RVQB_SLOT_unmark_node_attr_tree 413
typedef void (*rvqb_fn_unmark_node_attr_tree)(struct attr_tree* t, struct attr_node* node);

/* Slot 414. The parent node, null for the root or a detached node without one. */
#define RVQB_SLOT_get_parent_node_attr_tree 414
typedef struct attr_node* (*rvqb_fn_get_parent_node_attr_tree)(struct attr_tree* t,
    struct attr_node* node);

/* Slot 415. Detaches child from parent, unmarking and unindexing its subtree; 1, or 0 when the
 * child is not among the parent's children. */
#define RVQB_SLOT_remove_child_attr_tree 415
typedef int32_t (*rvqb_fn_remove_child_attr_tree)(struct attr_tree* t, uint32_t parent,
    uint32_t child);

/* Slot 416. Attaches node (a new one when null) under parent with the given name, the path
 * counted as taken when its case-folded form is indexed; its id, or 100000000 when the parent is
 * not a node, the path is taken, or the node is the parent or one of its ancestors. */
#define RVQB_SLOT_add_child_folded_attr_tree 416
typedef uint32_t (*rvqb_fn_add_child_folded_attr_tree)(struct attr_tree* t, uint32_t parent,
    const char* name, struct attr_node* node);

/* Slot 417. Attaches node (a new one when null) under parent with the given name; its id, or
 * 100000000 when the parent is not a node, the path is taken (unique paths), or the node is the
 * parent or one of its ancestors. A refused node is left unmarked. */
#define RVQB_SLOT_add_child_attr_tree 417
typedef uint32_t (*rvqb_fn_add_child_attr_tree)(struct attr_tree* t, uint32_t parent,
    const char* name, struct attr_node* node);

/* Slot 418. Nothing for null or another owner; the last reference frees the tree. */
#define RVQB_SLOT_release_attr_tree 418
typedef void (*rvqb_fn_release_attr_tree)(struct attr_tree* t, int32_t owner);

/* Slot 419. Stores the flag: 0 lets two nodes share a path (the index holds the later). */
#define RVQB_SLOT_set_unique_paths_attr_tree 419
typedef void (*rvqb_fn_set_unique_paths_attr_tree)(struct attr_tree* t, uint32_t value);

/* Slot 420. Stores the flag: 0 builds and indexes no path for later attachments. */
#define RVQB_SLOT_set_keep_paths_attr_tree 420
typedef void (*rvqb_fn_set_keep_paths_attr_tree)(struct attr_tree* t, uint32_t value);

/* Slot 421. Empty tree; null when no memory. */
#define RVQB_SLOT_new_name_tree 421
typedef struct name_tree* (*rvqb_fn_new_name_tree)(void);

/* Slot 422. A node with empty name and paths and an empty string_map; null when no memory. */
#define RVQB_SLOT_new_node_name_tree 422
typedef struct name_tree_node* (*rvqb_fn_new_node_name_tree)(void);

/* Slot 423. 1 with out = the attribute's value, 0 when absent. */
#define RVQB_SLOT_get_attribute_name_tree 423
typedef int32_t (*rvqb_fn_get_attribute_name_tree)(struct d_string* out, const char* name,
    struct name_tree_node* node);

/* Slot 424. Removes the attribute; 1, or 0 when absent. */
#define RVQB_SLOT_remove_attribute_name_tree 424
typedef int32_t (*rvqb_fn_remove_attribute_name_tree)(struct name_tree_node* node,
    const char* name);

/* Slot 425. Sets the node's attribute name to a copy of value (null counts as ""), adding it
 * when absent; 1, or 0 for a null name. */
#define RVQB_SLOT_set_attribute_name_tree 425
typedef int32_t (*rvqb_fn_set_attribute_name_tree)(struct name_tree_node* node, const char* name,
    const char* value);

/* Slot 426. Sets the node's name. */
#define RVQB_SLOT_set_name_node_name_tree 426
typedef void (*rvqb_fn_set_name_node_name_tree)(struct name_tree_node* node, const char* name);

/* Slot 427. Nothing for null or another owner; the last reference frees the node. */
#define RVQB_SLOT_release_node_name_tree 427
typedef void (*rvqb_fn_release_node_name_tree)(struct name_tree_node* node, int32_t owner);

/* Slot 428. The destination's attributes become a copy of the source's. */
#define RVQB_SLOT_copy_attributes_name_tree 428
typedef void (*rvqb_fn_copy_attributes_name_tree)(struct name_tree_node* destination,
    struct name_tree_node* source);

/* Slot 429. The child id at position, 100000000 when either is out of range. */
#define RVQB_SLOT_get_child_id_name_tree 429
typedef uint32_t (*rvqb_fn_get_child_id_name_tree)(uint32_t id, uint32_t position,
    struct name_tree* t);

/* Slot 430. The node record of id (owned by the tree; an id can name another node after a
 * deletion); null for an id not less than the node count. */
#define RVQB_SLOT_get_node_name_tree 430
typedef struct name_tree_node* (*rvqb_fn_get_node_name_tree)(uint32_t id, struct name_tree* t);

/* Slot 431. The name of node id (its last path step; "Top" for the root), a text owned by the
 * tree; null when no node has that id. */
#define RVQB_SLOT_get_name_name_tree 431
typedef const char* (*rvqb_fn_get_name_name_tree)(uint32_t id, struct name_tree* t);

/* Slot 432. The full path of node id ("Top/..." from the root, steps joined by "/"), a text
 * owned by the tree; null when no node has that id. */
#define RVQB_SLOT_get_path_name_tree 432
typedef const char* (*rvqb_fn_get_path_name_tree)(uint32_t id, struct name_tree* t);

/* Slot 433. The parent id, 100000000 when none. */
#define RVQB_SLOT_get_parent_id_name_tree 433
typedef uint32_t (*rvqb_fn_get_parent_id_name_tree)(uint32_t id, struct name_tree* t);

/* Slot 434. The number of children of node id; 0 for an id not less than the node count. */
#define RVQB_SLOT_get_nb_children_name_tree 434
typedef uint32_t (*rvqb_fn_get_nb_children_name_tree)(uint32_t id, struct name_tree* t);

/* Slot 435. Writes the subtree of node id on stream in bracket notation, each node written by
 * printer: "(" node "," child "," ... ")" for a node with children (the root's children directly
 * after it, without brackets), a childless node alone, then a line feed. Nothing for an id not
 * less than the node count; nothing either when there is no memory for the walk. */
#define RVQB_SLOT_write_subtree_name_tree 435
typedef void (*rvqb_fn_write_subtree_name_tree)(FILE* stream, uint32_t id, struct name_tree* t,
    void (*printer)(FILE* stream, struct name_tree_node* node));

/* Slot 436. The whole tree on stream. */
#define RVQB_SLOT_write_name_tree 436
typedef void (*rvqb_fn_write_name_tree)(FILE* stream, struct name_tree* t,
    void (*printer)(FILE* stream, struct name_tree_node* node));

/* Slot 437. The id of the node that has path, 100000000 when none (index entries left by a
 * clear, detach or move that no longer lead to a node with that path count as absent). */
#define RVQB_SLOT_find_path_name_tree 437
typedef uint32_t (*rvqb_fn_find_path_name_tree)(const char* path, struct name_tree* t);

/* Slot 438. In an empty tree, the root (id 0, "Top"); 0, or 100000000 when the tree has nodes. */
#define RVQB_SLOT_make_root_name_tree 438
typedef uint32_t (*rvqb_fn_make_root_name_tree)(struct name_tree* t);

/* Slot 440. The whole tree on standard output. */
#define RVQB_SLOT_print_name_tree 440
typedef void (*rvqb_fn_print_name_tree)(struct name_tree* t,
    void (*printer)(FILE* stream, struct name_tree_node* node));

/* Slot 441. Moves the child at position (0-based) of old_parent's list under new_parent: the
 * child's path becomes new_parent's path, "/" and its name, and when that path is free the child
 * is attached as new_parent's last child under a new id (its old id stays in the node table); in
 * either case it is taken out of old_parent's list, so a child whose new path is taken is left
 * attached nowhere. The paths of the child's own children are not rebuilt. Nothing when either
 * id is not less than the node count, the ids are equal, or position is not less than
 * old_parent's child count. */
#define RVQB_SLOT_move_child_name_tree 441
typedef void (*rvqb_fn_move_child_name_tree)(struct name_tree* t, uint32_t new_parent,
    uint32_t old_parent, uint32_t position);

/* Slot 442. Deletes child and its subtree, keeping ids dense; 1, or 0 when child is not among
 * parent's children. */
#define RVQB_SLOT_delete_child_name_tree 442
typedef int32_t (*rvqb_fn_delete_child_name_tree)(struct name_tree* t, uint32_t parent,
    uint32_t child);

/* Slot 443. Takes the child at position out of parent's list and releases it; its id is left
 * empty. 1, or 0 (nothing changed) for a bad parent or position. */
#define RVQB_SLOT_detach_child_name_tree 443
typedef int32_t (*rvqb_fn_detach_child_name_tree)(struct name_tree* t, uint32_t parent,
    uint32_t position);

/* Slot 444. Attaches node under parent with name; its new id, or 100000000 when the parent is
 * not a node or a node has the path (the node's texts keep their new values). */
#define RVQB_SLOT_add_child_name_tree 444
typedef uint32_t (*rvqb_fn_add_child_name_tree)(struct name_tree* t, uint32_t parent,
    const char* name, struct name_tree_node* node);

/* Slot 445. Nothing for null or another owner; the last reference releases every node (owner 0)
 * and frees the tree. */
#define RVQB_SLOT_release_name_tree 445
typedef void (*rvqb_fn_release_name_tree)(struct name_tree* t, int32_t owner);

/* ---- byte queues, cache, lists, label trees, string list table, grammar networks */

/* Slot 1982. Frees the key, the value and the entry (not its record); nothing for null. */
#define RVQB_SLOT_free_cache_entry 1982
typedef void (*rvqb_fn_free_cache_entry)(struct cache_entry* e);

/* Slot 1983. Frees one allocation that owns nothing else (a priority cell, for one). */
#define RVQB_SLOT_free_memory_block 1983
typedef void (*rvqb_fn_free_memory_block)(void* p);

/* Slot 1984. Frees every entry, the records, the key table, the queues or heap and the cache. */
#define RVQB_SLOT_free_byte_cache 1984
typedef void (*rvqb_fn_free_byte_cache)(struct byte_cache* c);

/* Slot 1985. Policy 0: -1, nothing changes. Others: empties the cache (entries, records and keys
 * dropped, counts 0, every slot free) and returns 0. */
#define RVQB_SLOT_reset_policy_byte_cache 1985
typedef int32_t (*rvqb_fn_reset_policy_byte_cache)(struct byte_cache* c);

/* Slot 1986. Stores copies of the key bytes and value bytes in the cache. A key already held
 * gets the new value (under policy 0 in place, keeping its queue position; otherwise as a new
 * entry that keeps the old one's use count under policy 3). When the entry does not fit the
 * entry or byte limit, one entry is evicted first. Returns 1 when a held key was replaced, 2
 * when stored after an eviction, 0 when stored otherwise; also 0, with the new value not stored,
 * when nothing could be evicted or there is no memory (a held key's old entry is then already
 * dropped, except under policy 0). */
#define RVQB_SLOT_put_byte_cache 1986
typedef int32_t (*rvqb_fn_put_byte_cache)(struct byte_cache* c, const void* key, uint32_t key_size,
    const void* value, uint32_t value_size);

/* Slot 1987. New live record copying r's slot, policy and priority value into a cell of its own
 * (r is left as it is); freed with free_array. Null when no memory. */
#define RVQB_SLOT_copy_policy_record 1987
typedef struct policy_record* (*rvqb_fn_copy_policy_record)(const struct policy_record* r);

/* Slot 1988. New cell holding value (0 for a policy outside 0-3); null when no memory. */
#define RVQB_SLOT_new_priority_cell 1988
typedef uint32_t* (*rvqb_fn_new_priority_cell)(uint32_t policy, uint32_t value);

/* Slot 1991. Copies the key's value into out (its bytes and a NUL) and counts the use; returns
 * the value size, or 0 when the key is absent. */
#define RVQB_SLOT_get_byte_cache 1991
typedef uint32_t (*rvqb_fn_get_byte_cache)(struct d_string* out, const void* key, uint32_t key_size,
    struct byte_cache* c);

/* Slot 1992. New unlinked node holding a copy of the size bytes; null when no memory. */
#define RVQB_SLOT_new_byte_fifo_node 1992
typedef struct byte_fifo_node* (*rvqb_fn_new_byte_fifo_node)(const void* bytes, uint32_t size);

/* Slot 1993. New item holding a copy of the size bytes; null when no memory. */
#define RVQB_SLOT_new_byte_item 1993
typedef struct byte_item* (*rvqb_fn_new_byte_item)(const void* bytes, uint32_t size);

/* Slot 1995. Frees every node with its bytes, then the queue; nothing for null. */
#define RVQB_SLOT_free_byte_fifo 1995
typedef void (*rvqb_fn_free_byte_fifo)(struct byte_fifo* q);

/* Slot 1996. 1 when the queue holds nothing, else 0. */
#define RVQB_SLOT_is_empty_byte_fifo 1996
typedef int32_t (*rvqb_fn_is_empty_byte_fifo)(const struct byte_fifo* q);

/* Slot 1997. 1 when the count has reached the maximum, else 0. */
#define RVQB_SLOT_is_full_byte_fifo 1997
typedef int32_t (*rvqb_fn_is_full_byte_fifo)(const struct byte_fifo* q);

/* Slot 1998. 1 (nothing stored) when full or no memory; else appends a copy at the tail and
 * returns 0. */
#define RVQB_SLOT_enqueue_byte_fifo 1998
typedef int32_t (*rvqb_fn_enqueue_byte_fifo)(struct byte_fifo* q, const void* bytes, uint32_t size);

/* Slot 1999. 1 when empty; -1 (queue unchanged) when dest or size is null; else copies the
 * oldest string to dest, its size to *size, removes it and returns 0. */
#define RVQB_SLOT_dequeue_byte_fifo 1999
typedef int32_t (*rvqb_fn_dequeue_byte_fifo)(struct byte_fifo* q, void* dest, uint32_t* size);

/* Slot 2001. The cell's value; -1 for a policy outside 0-3. */
#define RVQB_SLOT_get_priority 2001
typedef int32_t (*rvqb_fn_get_priority)(const uint32_t* cell, uint32_t policy);

/* Slot 2002. Stores value when the policy is in 0-3; returns 0. */
#define RVQB_SLOT_set_priority 2002
typedef int32_t (*rvqb_fn_set_priority)(uint32_t* cell, uint32_t policy, uint32_t value);

/* Slot 2003. New entry holding copies of key and value, without record; null when no memory. */
#define RVQB_SLOT_new_cache_entry 2003
typedef struct cache_entry* (*rvqb_fn_new_cache_entry)(const void* key, uint32_t key_size,
    const void* value, uint32_t value_size);

/* Slot 2004. Empty queue that holds at most max_count strings; null when no memory. */
#define RVQB_SLOT_new_byte_fifo 2004
typedef struct byte_fifo* (*rvqb_fn_new_byte_fifo)(uint32_t max_count);

/* Slot 2005. Empty ring of capacity cells (holding at most capacity - 1 strings); null when no
 * memory. */
#define RVQB_SLOT_new_byte_ring 2005
typedef struct byte_ring* (*rvqb_fn_new_byte_ring)(uint32_t capacity);

/* Slot 2006. New live record; its cell holds the current time for policies 1 and 2, else 0. */
#define RVQB_SLOT_new_policy_record 2006
typedef struct policy_record* (*rvqb_fn_new_policy_record)(uint32_t policy, uint32_t slot);

/* Slot 2007. Empty cache with every slot free; null when no memory. */
#define RVQB_SLOT_new_byte_cache 2007
typedef struct byte_cache* (*rvqb_fn_new_byte_cache)(uint32_t max_entries, uint32_t max_bytes,
    uint32_t policy);

/* Slot 2010 (served by compare_zero_ptr_heap). Returns 0: the order of a ptr_heap created
 * without a compare. */
#define RVQB_SLOT_ptr_heap 2010
typedef int32_t (*rvqb_fn_ptr_heap)(const void* a, const void* b);

/* Slot 2012. Frees the strings held, the cells and the ring; nothing for null. */
#define RVQB_SLOT_free_byte_ring 2012
typedef void (*rvqb_fn_free_byte_ring)(struct byte_ring* r);

/* Slot 2014. 1 when the ring holds capacity - 1 strings (always for capacity 0), else 0. */
#define RVQB_SLOT_is_full_byte_ring 2014
typedef int32_t (*rvqb_fn_is_full_byte_ring)(const struct byte_ring* r);

/* Slot 2015. 1 (nothing stored) when full, of capacity 0, or no memory; else stores a copy after
 * the tail and returns 0. */
#define RVQB_SLOT_push_byte_ring 2015
typedef int32_t (*rvqb_fn_push_byte_ring)(struct byte_ring* r, const void* bytes, uint32_t size);

/* Slot 2016. 1 when empty; -1 when the next cell holds nothing or dest or size is null; else
 * copies the oldest string to dest, its size to *size, removes it and returns 0. */
#define RVQB_SLOT_pop_byte_ring 2016
typedef int32_t (*rvqb_fn_pop_byte_ring)(struct byte_ring* r, void* dest, uint32_t* size);

/* Slot 2518. The id's path; "" beyond the paths. */
#define RVQB_SLOT_get_path_path_table 2518
typedef const char* (*rvqb_fn_get_path_path_table)(const struct path_table* t, uint32_t id);

/* ---- character data: UTF-8 and 16-bit forms, case mappings, tokenizer records */

/* Slot 3292. Returns the number of units before the terminator. */
#define RVQB_SLOT_strlen_utf16 3292
typedef uint32_t (*rvqb_fn_strlen_utf16)(const uint16_t* text);

/* Slot 3302. Returns the next unit of stream, or 0xFFFF at its end (also with one byte left). A
 * unit read as 0xFFFE flips *flag (the text is in the other order) and reading goes on; a
 * byte-order mark 0xFEFF is skipped. */
#define RVQB_SLOT_read_char_utf16 3302
typedef uint32_t (*rvqb_fn_read_char_utf16)(FILE* stream, int32_t* flag);

/* Slot 3306. Appends the NUL-terminated 16-bit string src after the last unit of the
 * NUL-terminated dst, terminator included; dst must have room for both (not checked) and neither
 * may be null. Returns dst. */
#define RVQB_SLOT_strcat_utf16 3306
typedef uint16_t* (*rvqb_fn_strcat_utf16)(uint16_t* dst, const uint16_t* src);

/* Slot 3307. Copies the NUL-terminated 16-bit string src, terminator included, into dst, which
 * must have room (not checked); neither may be null. Always returns 0. */
#define RVQB_SLOT_strcpy_utf16 3307
typedef int32_t (*rvqb_fn_strcpy_utf16)(uint16_t* dst, const uint16_t* src);

/* Slot 3308. Copies units of src until it ends or n are copied, then a terminator; returns 0. */
#define RVQB_SLOT_strncpy_utf16 3308
typedef int32_t (*rvqb_fn_strncpy_utf16)(uint16_t* dst, const uint16_t* src, uint32_t n);

/* Slot 1941. Writes the unit's two bytes in the order flag gives; returns the unit, or 0xFFFF
 * when a byte cannot be written (the second is not tried after a failed first). */
#define RVQB_SLOT_write_char_utf16 1941
typedef uint32_t (*rvqb_fn_write_char_utf16)(uint32_t unit, FILE* stream, int32_t flag);

/* Slot 1942. Writes each unit of the NUL-terminated 16-bit text to the open binary stream as two
 * bytes, low byte first when flag is non-zero, high byte first when it is 0; no byte-order mark
 * and no terminator are written. A unit whose first byte fails is skipped and writing goes on.
 * Returns the last byte write's result (the byte, or EOF when it failed), 0 for an empty text. */
#define RVQB_SLOT_write_str_utf16 1942
typedef int32_t (*rvqb_fn_write_str_utf16)(const uint16_t* text, FILE* stream, int32_t flag);

/* Slots 1532 and 1960. Calls the free_state slot of tokenizer (a tokenizer_o with its
 * tkzo_state, or a u_tokenizer_o with its u_tkzo_state) with state and owner; nothing for a null
 * tokenizer or an empty slot. */
#define RVQB_SLOT_free_state_tokenizer_o 1532
#define RVQB_SLOT_free_state_tokenizer_o_2 1960
typedef void (*rvqb_fn_free_state_tokenizer_o)(void* tokenizer, void* state, uint32_t owner);

/* Slot 3295. Empties the caller's string out and stores in it the Latin-1 form of the
 * NUL-terminated UTF-8 text (a character up to 0xFF becomes its byte, anything else one space
 * per byte it takes), NUL-terminated. pos (may be null) receives for each output byte the byte
 * offset of its character in text, then one entry holding the bytes read. Returns the address of
 * the stored NUL, or null (nothing reported) when out needs to grow and may not. */
#define RVQB_SLOT_utf8_to_latin1_d_string_with_pos 3295
typedef char* (*rvqb_fn_utf8_to_latin1_d_string_with_pos)(struct d_string* out,
    struct int_array* pos, const char* text);

/* Slot 3296. Empties the caller's string out and stores in it the UTF-8 form of the
 * NUL-terminated 16-bit text (1-3 bytes per unit), NUL-terminated; out's length is the bytes
 * written. Returns the address of the stored NUL, or null (nothing reported) when out needs to
 * grow and may not. Neither argument may be null. */
#define RVQB_SLOT_utf16_to_utf8_d_string 3296
typedef char* (*rvqb_fn_utf16_to_utf8_d_string)(struct d_string* out, const uint16_t* text);

/* Slot 3297. Empties the caller's string out and stores in it the UTF-8 form of the
 * NUL-terminated Latin-1 text (bytes 0x80-0xFF become two bytes), NUL-terminated. Returns the
 * address of the stored NUL, or null (nothing reported) when out needs to grow and may not.
 * Neither argument may be null. */
#define RVQB_SLOT_latin1_to_utf8_d_string 3297
typedef char* (*rvqb_fn_latin1_to_utf8_d_string)(struct d_string* out, const char* text);

/* Slot 3298. Empties the caller's string out and stores in it the Latin-1 form of the
 * NUL-terminated UTF-8 text, NUL-terminated: a character up to 0xFF becomes its byte, anything
 * else one space per byte it takes. Returns the address of the stored NUL, or null (nothing
 * reported) when out needs to grow and may not. Neither argument may be null. */
#define RVQB_SLOT_utf8_to_latin1_d_string 3298
typedef char* (*rvqb_fn_utf8_to_latin1_d_string)(struct d_string* out, const char* text);

/* Slot 3301. Empties out, converts; returns the address of the stored terminator, null when out
 * may not grow. */
#define RVQB_SLOT_utf8_to_d_ustring 3301
typedef uint16_t* (*rvqb_fn_utf8_to_d_ustring)(struct d_ustring* out, const char* text);

/* Slot 3309. Decodes the NUL-terminated UTF-8 text into out as 16-bit units (one per character;
 * a malformed byte becomes its own value 0x80-0xFF, a 4-byte sequence one unit per byte) and
 * terminates it with a 0 unit. Never fails and returns 0. out must have room for strlen(text) +
 * 1 units (not checked); neither argument may be null. */
#define RVQB_SLOT_utf8_to_utf16_str 3309
typedef int32_t (*rvqb_fn_utf8_to_utf16_str)(uint16_t* out, const char* text);

/* Slot 3310. Converts the NUL-terminated UTF-8 text into Latin-1 in out, NUL-terminated. A
 * character up to 0xFF becomes its byte; anything else (a larger character, a malformed
 * sequence) becomes one space per byte it takes. out must have room for strlen(text) + 1 bytes
 * (not checked); neither may be null. */
#define RVQB_SLOT_utf8_to_latin1_str 3310
typedef void (*rvqb_fn_utf8_to_latin1_str)(char* out, const char* text);

/* Slot 3311. Encodes the NUL-terminated 16-bit text into out as UTF-8 (1-3 bytes per unit;
 * surrogates are encoded one by one) and terminates it with a NUL. out must have room for 3 x
 * units + 1 bytes (not checked); neither argument may be null. Never fails. */
#define RVQB_SLOT_utf16_to_utf8_str 3311
typedef void (*rvqb_fn_utf16_to_utf8_str)(char* out, const uint16_t* text);

/* Slot 3312. Converts the NUL-terminated Latin-1 text into UTF-8 in out (bytes 0x80-0xFF become
 * two bytes), NUL-terminated. out must have room for 2 x strlen(text) + 1 bytes (not checked);
 * neither argument may be null. Never fails. */
#define RVQB_SLOT_latin1_to_utf8_str 3312
typedef void (*rvqb_fn_latin1_to_utf8_str)(char* out, const char* text);

/* Slot 3313. Empties the caller's string out and stores in it the UTF-8 form of the
 * NUL-terminated 16-bit text, NUL-terminated. pos (may be null) receives one entry per output
 * byte, the index of the unit it came from; it grows when it may, else only the entries that fit
 * are written. Returns the address of the stored NUL, or null (nothing reported) when out needs
 * to grow and may not. */
#define RVQB_SLOT_utf16_to_utf8_d_string_with_pos 3313
typedef char* (*rvqb_fn_utf16_to_utf8_d_string_with_pos)(struct int_array* pos,
    struct d_string* out, const uint16_t* text);

/* Slot 3293. Releases one hold on the mapping m for the owner key owner (the mapping's first
 * word). Nothing happens for a null m or another owner's key. For the owner, a reference count
 * greater than 1 drops by one; otherwise both tables and the record are freed. A copy rebuilt
 * over a memory image (owner -1) frees only its own records, and nothing when it lives in a
 * region (it goes with the region). */
#define RVQB_SLOT_release_case_mapping 3293
typedef void (*rvqb_fn_release_case_mapping)(struct case_mapping* m, uint32_t owner);

/* Slot 3299. Writes text lower-cased into out from position 0 (not emptied first); returns 1. */
#define RVQB_SLOT_tolower_utf8_case_mapping 3299
typedef int32_t (*rvqb_fn_tolower_utf8_case_mapping)(struct d_string* out, const char* text,
    struct case_mapping* m);

/* Slot 3300. Writes text upper-cased into out from position 0 (not emptied first); returns 1. */
#define RVQB_SLOT_toupper_utf8_case_mapping 3300
typedef int32_t (*rvqb_fn_toupper_utf8_case_mapping)(struct d_string* out, const char* text,
    struct case_mapping* m);

/* Slot 3304. Opens and reads a case-mapping file; null after "Unable to open %s.", "Incorrect
 * file type in %s." or "Incorrect file type.". */
#define RVQB_SLOT_load_case_mapping 3304
typedef struct case_mapping* (*rvqb_fn_load_case_mapping)(const char* path);

/* Slot 1860. Runs tokenizer over text; appends each token's token, tag and extra texts back to
 * back into out (a 0 unit after the last) and eight entries per token to record: start, end,
 * text offset and length, tag offset and length, extra offset (100000000 without extra text) and
 * length, all in units. Returns the number of tokens. */
#define RVQB_SLOT_tokenize_to_arrays_u_tokenizer_o 1860
typedef uint32_t (*rvqb_fn_tokenize_to_arrays_u_tokenizer_o)(struct d_ustring* out,
    struct int_array* record, const uint16_t* text, struct u_tokenizer_o* tokenizer,
    struct u_tkzo_state* state);

/* Slot 1865. 0 when the extra flag is 0 (out untouched); else copies the extra text into out, 1. */
#define RVQB_SLOT_get_extra_text_u_tkzo_state 1865
typedef int32_t (*rvqb_fn_get_extra_text_u_tkzo_state)(struct d_ustring* out,
    struct u_tkzo_state* state);

/* Slot 1967. Where the current token ends: the index of its last 16-bit unit (inclusive: end -
 * start + 1 units), or for UTF-8 input the byte offset at which its last character begins. */
#define RVQB_SLOT_end_u_tkzo_state 1967
typedef uint32_t (*rvqb_fn_end_u_tkzo_state)(struct u_tkzo_state* state);

/* Slot 1971. The UTF-8 token text's buffer; null before the state met UTF-8 input. */
#define RVQB_SLOT_get_utf8_token_u_tkzo_state 1971
typedef char* (*rvqb_fn_get_utf8_token_u_tkzo_state)(struct u_tkzo_state* state);

/* Slot 1973. Where the current token starts: the index of its first 16-bit unit in the text, or
 * for UTF-8 input the byte offset of its first character. */
#define RVQB_SLOT_start_u_tkzo_state 1973
typedef uint32_t (*rvqb_fn_start_u_tkzo_state)(struct u_tkzo_state* state);

/* ---- character data: XML, HTML entities */

/* Slot 1562. Releases libxml2's global state; the next use sets it up again. */
#define RVQB_SLOT_cleanup_xml_library 1562
typedef void (*rvqb_fn_cleanup_xml_library)(void);

/* Slot 1563. Creates an attribute record with an empty name and value, to be filled with
 * set_name_xml_attribute and set_value_xml_attribute. The caller frees it with
 * free_xml_attribute, unless it hands it to an element or tree that then owns it. Returns null
 * when memory runs out. */
#define RVQB_SLOT_new_xml_attribute 1563
typedef struct xml_attribute* (*rvqb_fn_new_xml_attribute)(void);

/* Slot 1564. Creates an empty tree (no declaration, no element, no root, loaded 0) that a reader
 * fills and that can be reused across documents. The caller frees it with free_xml_tree. Returns
 * null when memory runs out. */
#define RVQB_SLOT_new_xml_tree 1564
typedef struct xml_tree* (*rvqb_fn_new_xml_tree)(void);

/* Slot 1565. New element of kind 0 with empty name and text; null when no memory. */
#define RVQB_SLOT_new_xml_element 1565
typedef struct xml_element* (*rvqb_fn_new_xml_element)(void);

/* Slot 1566. Creates a tag filter for the built-in XML reader: the XML declaration is required,
 * no tag is inline and no element names are listed (every tag becomes an element). The caller
 * frees it with free_xml_tag_filter. Returns null when memory runs out. */
#define RVQB_SLOT_new_xml_tag_filter 1566
typedef struct xml_tag_filter* (*rvqb_fn_new_xml_tag_filter)(void);

/* Slot 1567. Creates an empty field map (no fields); fields are added with
 * add_source_xml_field_map and set_default_xml_field_map. The caller frees it with
 * free_xml_field_map. Returns null when memory runs out. */
#define RVQB_SLOT_new_xml_field_map 1567
typedef struct xml_field_map* (*rvqb_fn_new_xml_field_map)(void);

/* Slot 1568. Creates the scratch buffer apply_xml_field_map needs (a 1024-byte string it grows
 * as needed); reuse one for many applications. The caller frees it with free_xml_field_buffer.
 * Returns null when memory runs out. */
#define RVQB_SLOT_new_xml_field_buffer 1568
typedef struct xml_field_buffer* (*rvqb_fn_new_xml_field_buffer)(void);

/* Slot 1569. Sets up libxml2 for the process once: installs the engine's allocator as libxml2's
 * and initialises its parser. Later calls do nothing until cleanup_xml_library; thread-safe.
 * Call it before any direct libxml2 use (the engine's XML reads call it themselves). Takes no
 * argument, returns nothing, never fails. */
#define RVQB_SLOT_init_xml_library 1569
typedef void (*rvqb_fn_init_xml_library)(void);

/* Slot 1570. out := the texts of the text-item children of every listed element whose name
 * equals name ignoring ASCII case, in list order, joined without separator. The name "all"
 * (exact case) or null selects every element. */
#define RVQB_SLOT_get_text_xml_tree 1570
typedef void (*rvqb_fn_get_text_xml_tree)(struct d_string* out, struct xml_tree* t,
    const char* name);

/* Slot 1571. Frees the field buffer b and its string; null is accepted and does nothing. */
#define RVQB_SLOT_free_xml_field_buffer 1571
typedef void (*rvqb_fn_free_xml_field_buffer)(struct xml_field_buffer* b);

/* Slot 1572. Frees the field map m with its field names, source lists and defaults; null is
 * accepted and does nothing. */
#define RVQB_SLOT_free_xml_field_map 1572
typedef void (*rvqb_fn_free_xml_field_map)(struct xml_field_map* m);

/* Slot 1573. Empties the tree out and fills it from the tree source: for each field in the order
 * created and each of its sources in the order added, the texts of the source elements of that
 * name (ignoring case) become one field element named after the field followed by its text item;
 * a field no source fills gets one element with its default ("" when none). out gets no root and
 * its loaded flag is set. b is scratch space holding the last text taken. None of the four
 * arguments may be null; an element lost for lack of memory is left out. */
#define RVQB_SLOT_apply_xml_field_map 1573
typedef void (*rvqb_fn_apply_xml_field_map)(struct xml_field_map* m, struct xml_tree* source,
    struct xml_tree* out, struct xml_field_buffer* b);

/* Slot 1574. Adds source to field (created when new); a source already there is ignored. */
#define RVQB_SLOT_add_source_xml_field_map 1574
typedef void (*rvqb_fn_add_source_xml_field_map)(struct xml_field_map* m, const char* source,
    const char* field);

/* Slot 1575. Sets the default text of the output field named field (case-sensitive; the field is
 * created, without sources, when new) to a copy of value; a field no source fills gets it when
 * the map is applied. Nothing for a null map, field or value, or when memory runs out. */
#define RVQB_SLOT_set_default_xml_field_map 1575
typedef void (*rvqb_fn_set_default_xml_field_map)(struct xml_field_map* m, const char* field,
    const char* value);

/* Slot 1576. Empties out and stores in it the NUL-terminated text with & < > " replaced by &amp;
 * &lt; &gt; &quot;; the apostrophe and every other byte are copied. Returns out's buffer (owned
 * by out). Neither text nor out may be null. */
#define RVQB_SLOT_escape_xml_no_apos_d_string 1576
typedef const char* (*rvqb_fn_escape_xml_no_apos_d_string)(const char* text, struct d_string* out);

/* Slot 1577. out := text with &amp; &lt; &gt; &quot; decoded; returns out's buffer. */
#define RVQB_SLOT_unescape_xml_d_string 1577
typedef const char* (*rvqb_fn_unescape_xml_d_string)(const char* text, struct d_string* out);

/* Slot 1578. Appends the escaped first length bytes of text (-1: up to its NUL; 0 or another
 * negative: nothing); the apostrophe is replaced only when apos is not 0. */
#define RVQB_SLOT_append_escaped_xml_d_string 1578
typedef void (*rvqb_fn_append_escaped_xml_d_string)(const char* text, int32_t length, int32_t apos,
    struct d_string* out);

/* Slot 1579. Frees the attribute a: its name and value strings and the record. Only for an
 * attribute nothing owns (not one added to an element or tree); null is accepted and does
 * nothing. */
#define RVQB_SLOT_free_xml_attribute 1579
typedef void (*rvqb_fn_free_xml_attribute)(struct xml_attribute* a);

/* Slot 1580. Returns the attribute's name as a NUL-terminated string owned by the attribute
 * (valid until it changes or is freed); "" when none was set. a must not be null. */
#define RVQB_SLOT_get_name_xml_attribute 1580
typedef const char* (*rvqb_fn_get_name_xml_attribute)(struct xml_attribute* a);

/* Slot 1581. Returns the attribute's value as a NUL-terminated string owned by the attribute
 * (valid until it changes or is freed); "" when none was set. a must not be null. */
#define RVQB_SLOT_get_value_xml_attribute 1581
typedef const char* (*rvqb_fn_get_value_xml_attribute)(struct xml_attribute* a);

/* Slot 1582. Stores a copy of name as the attribute's name, ASCII letters lowercased. Neither a
 * nor name may be null. An element or tree the attribute was already added to keeps finding it
 * under its former name. */
#define RVQB_SLOT_set_name_xml_attribute 1582
typedef void (*rvqb_fn_set_name_xml_attribute)(struct xml_attribute* a, const char* name);

/* Slot 1583. Stores a copy of value, unchanged, as the attribute's value. Neither a nor value
 * may be null. */
#define RVQB_SLOT_set_value_xml_attribute 1583
typedef void (*rvqb_fn_set_value_xml_attribute)(struct xml_attribute* a, const char* value);

/* Slot 1584. Frees elements and declaration attributes, resets the token list, loaded 0; keeps
 * the lists, tables and records for reuse. */
#define RVQB_SLOT_clear_xml_tree 1584
typedef void (*rvqb_fn_clear_xml_tree)(struct xml_tree* t);

/* Slot 1585. Frees every listed element, every declaration attribute, the lists, tables, scratch
 * pool, token list and record; not the filter. Nothing for null. */
#define RVQB_SLOT_free_xml_tree 1585
typedef void (*rvqb_fn_free_xml_tree)(struct xml_tree* t);

/* Slot 1586. Returns the root element of the tree t (owned by t), or null when the tree holds no
 * document. t must not be null. */
#define RVQB_SLOT_get_root_xml_tree 1586
typedef struct xml_element* (*rvqb_fn_get_root_xml_tree)(struct xml_tree* t);

/* Slot 1587. Returns the number of attributes of the XML declaration held by the tree t
 * (version, encoding, standalone as read). t must not be null. */
#define RVQB_SLOT_get_declaration_count_xml_tree 1587
typedef uint32_t (*rvqb_fn_get_declaration_count_xml_tree)(struct xml_tree* t);

/* Slot 1588. Returns the number of entries of the tree's element list: every element and text
 * item of the document, in document order. t must not be null. */
#define RVQB_SLOT_get_element_count_xml_tree 1588
typedef uint32_t (*rvqb_fn_get_element_count_xml_tree)(struct xml_tree* t);

/* Slot 1589. Writes the declaration line and the root (none for a rootless tree) to standard
 * output. */
#define RVQB_SLOT_print_xml_tree 1589
typedef void (*rvqb_fn_print_xml_tree)(struct xml_tree* t);

/* Slot 1590. Returns declaration attribute number index (from 0) of the tree t, still owned by
 * t; null for a negative index or one at or past the declaration count. t must not be null. */
#define RVQB_SLOT_get_declaration_attribute_xml_tree 1590
typedef struct xml_attribute* (*rvqb_fn_get_declaration_attribute_xml_tree)(struct xml_tree* t,
    int32_t index);

/* Slot 1591. Returns entry number index (from 0, document order) of the tree's element list, an
 * element or a text item still owned by t; null for a negative index or one at or past the
 * element count. t must not be null. */
#define RVQB_SLOT_get_element_xml_tree 1591
typedef struct xml_element* (*rvqb_fn_get_element_xml_tree)(struct xml_tree* t, int32_t index);

/* Slot 1592. Returns the declaration attribute of the tree t whose name equals name exactly
 * (case counts; the last one added wins), still owned by t; null when there is none or name is
 * null. t must not be null. */
#define RVQB_SLOT_find_declaration_attribute_xml_tree 1592
typedef struct xml_attribute* (*rvqb_fn_find_declaration_attribute_xml_tree)(struct xml_tree* t,
    const char* name);

/* Slot 1593. Appends a to the declarations, which the tree then owns. Index or -1. */
#define RVQB_SLOT_add_declaration_attribute_xml_tree 1593
typedef int32_t (*rvqb_fn_add_declaration_attribute_xml_tree)(struct xml_tree* t,
    struct xml_attribute* a);

/* Slot 1594. Appends e to the element list (attaches it nowhere); the tree owns it. Index or -1. */
#define RVQB_SLOT_add_element_xml_tree 1594
typedef int32_t (*rvqb_fn_add_element_xml_tree)(struct xml_tree* t, struct xml_element* e);

/* Slot 1595. Only sets the root field; the root should also be in the element list. */
#define RVQB_SLOT_set_root_xml_tree 1595
typedef void (*rvqb_fn_set_root_xml_tree)(struct xml_tree* t, struct xml_element* e);

/* Slot 1596. Clears t, reads text without a filter; loaded := 1. 1 read, 0 failed (a read that
 * lost an allocation fails with an empty tree). */
#define RVQB_SLOT_parse_str_xml_tree 1596
typedef int32_t (*rvqb_fn_parse_str_xml_tree)(struct xml_tree* t, const char* text);

/* Slot 1597. Empties the tree t and reads the NUL-terminated XML text (null reads as "") into
 * it, with the tag filter f deciding which tags stay inline text and whether the declaration is
 * required (a null f requires it and keeps every tag). f stays the caller's; t points at it
 * until its next read. Sets t's loaded flag. Returns 1 when read, 0 when the text is empty,
 * lacks a required declaration, is malformed or memory ran out (t is then empty, apart from the
 * declaration attributes read before a faulty header); parse messages go to the debug stream. t
 * must not be null. */
#define RVQB_SLOT_parse_str_filtered_xml_tree 1597
typedef int32_t (*rvqb_fn_parse_str_filtered_xml_tree)(struct xml_tree* t, const char* text,
    struct xml_tag_filter* f);

/* Slot 1598. Frees name, text, attributes and the element's lists and the record, not the
 * children; nothing for null. */
#define RVQB_SLOT_free_xml_element 1598
typedef void (*rvqb_fn_free_xml_element)(struct xml_element* e);

/* Slot 1599. Returns the text of the element e: a text item's characters, "" for an element read
 * from a document. The string is owned by e (valid until it changes or is freed). e must not be
 * null. */
#define RVQB_SLOT_get_text_xml_element 1599
typedef const char* (*rvqb_fn_get_text_xml_element)(struct xml_element* e);

/* Slot 1600. Returns the tag name of the element e, in the letter case read or set ("" for a
 * text item); the string is owned by e. e must not be null. */
#define RVQB_SLOT_get_name_xml_element 1600
typedef const char* (*rvqb_fn_get_name_xml_element)(struct xml_element* e);

/* Slot 1601. Returns the number of attributes of the element e (valid indexes of
 * get_attribute_xml_element run from 0 to the count less one). e must not be null. */
#define RVQB_SLOT_get_attribute_count_xml_element 1601
typedef uint32_t (*rvqb_fn_get_attribute_count_xml_element)(struct xml_element* e);

/* Slot 1602. Returns the number of children (elements and text items) of the element e; valid
 * indexes of get_child_xml_element run from 0 to the count less one. e must not be null. */
#define RVQB_SLOT_get_child_count_xml_element 1602
typedef uint32_t (*rvqb_fn_get_child_count_xml_element)(struct xml_element* e);

/* Slot 1603. Replaces the text of the element e with a copy of text. Neither e nor text may be
 * null. */
#define RVQB_SLOT_set_text_xml_element 1603
typedef void (*rvqb_fn_set_text_xml_element)(struct xml_element* e, const char* text);

/* Slot 1604. Prints the element e and its whole subtree to standard output as XML, one tag or
 * text item per line, indented two blanks per level starting at depth; names, attribute values
 * and texts are printed unescaped. A null e, or no memory for the output buffer, prints nothing
 * (no report). */
#define RVQB_SLOT_print_xml_element 1604
typedef void (*rvqb_fn_print_xml_element)(struct xml_element* e, uint32_t depth);

/* Slot 1605. Returns attribute number index (from 0, in the order added) of the element e, still
 * owned by e; null for a negative index or one at or past the attribute count. e must not be
 * null. */
#define RVQB_SLOT_get_attribute_xml_element 1605
typedef struct xml_attribute* (*rvqb_fn_get_attribute_xml_element)(struct xml_element* e,
    int32_t index);

/* Slot 1606. Returns child number index (from 0, in document order) of the element e; the child
 * is owned by the tree's element list, not by e. Null for a negative index or one at or past the
 * child count. e must not be null. */
#define RVQB_SLOT_get_child_xml_element 1606
typedef struct xml_element* (*rvqb_fn_get_child_xml_element)(struct xml_element* e, int32_t index);

/* Slot 1607. Returns the attribute of the element e whose name, as it was when the attribute was
 * added, equals name exactly (case counts; names read from a document are lowercased); the last
 * one added wins. Null when there is none or name is null. e must not be null. */
#define RVQB_SLOT_find_attribute_xml_element 1607
typedef struct xml_attribute* (*rvqb_fn_find_attribute_xml_element)(struct xml_element* e,
    const char* name);

/* Slot 1608. Replaces the tag name of the element e with a copy of name, letter case kept.
 * Neither e nor name may be null. */
#define RVQB_SLOT_set_name_xml_element 1608
typedef void (*rvqb_fn_set_name_xml_element)(struct xml_element* e, const char* name);

/* Slot 1609. Appends a, which the element then owns; records its current name. Index or -1. */
#define RVQB_SLOT_add_attribute_xml_element 1609
typedef int32_t (*rvqb_fn_add_attribute_xml_element)(struct xml_element* e,
    struct xml_attribute* a);

/* Slot 1610. Appends child to the children of the element e without taking ownership (the tree's
 * element list should own it). Returns the child's index, or -1 when e or child is null or
 * memory runs out (nothing changes). */
#define RVQB_SLOT_add_child_xml_element 1610
typedef int32_t (*rvqb_fn_add_child_xml_element)(struct xml_element* e, struct xml_element* child);

/* Slot 1611. Resets the filter f to the state of a new one: the declaration required, the inline
 * and element names emptied, element-list mode off. Nothing for a null f. */
#define RVQB_SLOT_clear_xml_tag_filter 1611
typedef void (*rvqb_fn_clear_xml_tag_filter)(struct xml_tag_filter* f);

/* Slot 1612. Frees the filter f with its inline and element name sets. A tree read with it keeps
 * a pointer to it until its next read, so free it after that read; null is accepted and does
 * nothing. */
#define RVQB_SLOT_free_xml_tag_filter 1612
typedef void (*rvqb_fn_free_xml_tag_filter)(struct xml_tag_filter* f);

/* Slot 1614. Sets whether a document read with the filter f must begin with an XML declaration:
 * flag non-zero requires it (a text without one fails to read), 0 reads it from its first tag.
 * Nothing for a null f. */
#define RVQB_SLOT_set_header_required_xml_tag_filter 1614
typedef void (*rvqb_fn_set_header_required_xml_tag_filter)(struct xml_tag_filter* f, uint32_t flag);

/* Slot 1615. Adds the tag name, lowercased, to the inline names of the filter f: such a tag
 * (matched ignoring ASCII case) stays raw text inside its parent instead of becoming an element.
 * Nothing for a null f or name. */
#define RVQB_SLOT_add_inline_xml_tag_filter 1615
typedef void (*rvqb_fn_add_inline_xml_tag_filter)(struct xml_tag_filter* f, const char* name);

/* Slot 1616. Adds the lowercased name to the element names and turns element-list mode on. */
#define RVQB_SLOT_add_element_xml_tag_filter 1616
typedef void (*rvqb_fn_add_element_xml_tag_filter)(struct xml_tag_filter* f, const char* name);

/* Slot 1617. 1 when the tag name is inline under f, else 0 (0 for a null filter or name). */
#define RVQB_SLOT_is_inline_xml_tag_filter 1617
typedef int32_t (*rvqb_fn_is_inline_xml_tag_filter)(struct xml_tag_filter* f, const char* name);

/* Slot 1892. out := units (NUL-terminated 16-bit text) without markup, every reference a space
 * except "&Agrave;" and "&Aacute;"; every other unit comes back unchanged. */
#define RVQB_SLOT_strip_html_markup_d_ustring 1892
typedef void (*rvqb_fn_strip_html_markup_d_ustring)(struct d_ustring* out, const uint16_t* units);

/* ---- finite-state objects, the FSO registry and files */

/* Slots 1524 and 1659. The object's arrStateX, addState and clearFSO slots called for it; 0 (or
 * nothing) when it has no such slot. */
#define RVQB_SLOT_FSO_arrStateX 1524
#define RVQB_SLOT_FSO_arrStateX_2 1659
typedef uint32_t (*rvqb_fn_FSO_arrStateX)(struct fsobject* fso, struct fso_iter* it);

/* Slot 1639. Writes the container header (106, 543), then the FSO stream through the write slot;
 * returns the write slot's result (0 for a null object or slot). */
#define RVQB_SLOT_write_fso 1639
typedef int32_t (*rvqb_fn_write_fso)(FILE* stream, struct fsobject* fso);

/* Slot 1640. Reads a container or a bare format file; null after "%s: Cannot open file", "%s:
 * File does not have a compatible file type" or the reader's own report. */
#define RVQB_SLOT_load_fsobject 1640
typedef struct fsobject* (*rvqb_fn_load_fsobject)(const char* path);

/* Slot 1641. Writes the container to path ("wb"); "I can't open %s in write mode." when it
 * cannot. */
#define RVQB_SLOT_save_fso 1641
typedef void (*rvqb_fn_save_fso)(const char* path, struct fsobject* fso);

/* Slot 1642. Reads one FSO stream: the code, then the registered format's body through its read
 * slot. Null after "Unknown object type: ..." for an unregistered code, or when the read slot
 * fails (the blank record is dropped). */
#define RVQB_SLOT_read_internal_fsobject 1642
typedef struct fsobject* (*rvqb_fn_read_internal_fsobject)(FILE* stream);

/* Slot 1643. The object's arrStateX, addState and clearFSO slots called for it; 0 (or nothing)
 * when it has no such slot. */
#define RVQB_SLOT_FSO_addState 1643
typedef uint32_t (*rvqb_fn_FSO_addState)(struct fsobject* fso);

/* Slot 1644. The object's arrStateX, addState and clearFSO slots called for it; 0 (or nothing)
 * when it has no such slot. */
#define RVQB_SLOT_FSO_clear 1644
typedef void (*rvqb_fn_FSO_clear)(struct fsobject* fso);

/* Slot 1647. releaseFSO with owner key 0. */
#define RVQB_SLOT_FSO_release 1647
typedef void (*rvqb_fn_FSO_release)(struct fsobject* fso);

/* Slot 1649. releaseFSO with owner key 0. */
#define RVQB_SLOT_FSO_getAlph 1649
typedef struct alph_o* (*rvqb_fn_FSO_getAlph)(struct fsobject* fso, uint32_t band);

/* Slot 1650. releaseFSO with owner key 0. */
#define RVQB_SLOT_FSO_labelsX 1650
typedef uint32_t (*rvqb_fn_FSO_labelsX)(struct fsobject* fso, uint32_t* out, struct fso_iter* it);

/* Slot 1652. releaseFSO with owner key 0. */
#define RVQB_SLOT_FSO_addTrans 1652
typedef uint32_t (*rvqb_fn_FSO_addTrans)(struct fsobject* fso, uint32_t state,
    const uint32_t* labels, uint32_t arrival);

/* Slot 1653. Writes the automaton fso to the open binary stream in its own stored form (type
 * code, then body) through its write slot; returns 1 when written, 0 on a failed write, and 0,
 * writing nothing, for a null fso or one without a write slot. The stream stays open. */
#define RVQB_SLOT_FSO_write 1653
typedef int32_t (*rvqb_fn_FSO_write)(struct fsobject* fso, FILE* stream);

/* Slot 1654. 1 when the slot was called. */
#define RVQB_SLOT_FSO_stateName 1654
typedef uint32_t (*rvqb_fn_FSO_stateName)(struct fsobject* fso, struct d_string* out,
    uint32_t state);

/* Slot 1656. 1 when the slot was called. */
#define RVQB_SLOT_FSO_stateType 1656
typedef uint32_t (*rvqb_fn_FSO_stateType)(struct fsobject* fso, uint32_t state);

/* Slot 1657. 1 when the slot was called. */
#define RVQB_SLOT_FSO_setStateType 1657
typedef uint32_t (*rvqb_fn_FSO_setStateType)(struct fsobject* fso, uint32_t state, uint32_t type);

/* Slot 1658. 1 when the slot was called. */
#define RVQB_SLOT_FSO_nextTransX 1658
typedef struct fso_iter* (*rvqb_fn_FSO_nextTransX)(struct fsobject* fso, struct fso_iter* it);

/* Slot 1660. 1 when the slot was called. */
#define RVQB_SLOT_FSO_freeTransX 1660
typedef void (*rvqb_fn_FSO_freeTransX)(struct fsobject* fso, struct fso_iter* it);

/* Slot 1661. 1 when the slot was called. */
#define RVQB_SLOT_FSO_firstTransX 1661
typedef struct fso_iter* (*rvqb_fn_FSO_firstTransX)(struct fsobject* fso, struct fso_iter* it,
    uint32_t state);

/* ---- finite-state objects: construction, copying, union */

/* Slot 1636. A new empty editable FSO of count bands over alphabets (count entries, any of them
 * null) shared when share is nonzero; null after a report. */
#define RVQB_SLOT_new_fso_from_alphs 1636
typedef struct fsobject* (*rvqb_fn_new_fso_from_alphs)(uint32_t count, struct alph_o** alphabets,
    int32_t share);

/* Slot 1662. A new FSO accepting what a or b accepts, over a's dimension and (unified)
 * alphabets. a is changed (alphabets, anchor loops), b may gain anchor loops and its alphabets
 * symbols; both stay the caller's. Null after "The alphabets of the objects to be unified are
 * incompatible" (error) when a band cannot be unified or the band counts differ. */
#define RVQB_SLOT_union_fso 1662
typedef struct fsobject* (*rvqb_fn_union_fso)(struct fsobject* a, struct fsobject* b);

/* Slot 1665. Loads two FSO files, makes the object accepting what either accepts (their union)
 * and saves it as an FSO file at out_path. Nothing is written when a file cannot be loaded or
 * the alphabets are incompatible. */
#define RVQB_SLOT_union_files_fso 1665
typedef void (*rvqb_fn_union_files_fso)(const char* out_path, const char* a_path,
    const char* b_path);

/* Slot 1666. Empties dst, gives every band of dst src's alphabet, then copies src's states and
 * their transitions over the iterator protocol; src's resetDyn is not called and the props
 * record is not copied. extra, strings (a list of count texts) play no part in the copy. */
#define RVQB_SLOT_copy_fso_with_list 1666
typedef void (*rvqb_fn_copy_fso_with_list)(struct fsobject* dst, struct fsobject* src, void* extra,
    struct d_strings* strings, uint32_t count);

/* ---- CRF models, feature templates and tagging */

/* Slot 1677. New model with every field zero; null when no memory. */
#define RVQB_SLOT_new_crf_model 1677
typedef struct crf_model* (*rvqb_fn_new_crf_model)(void);

/* Slot 1678. New empty list (room for 10); null when no memory. */
#define RVQB_SLOT_new_crf_list 1678
typedef struct crf_list* (*rvqb_fn_new_crf_list)(void);

/* Slot 1710. Frees every item as a token table, then the list. */
#define RVQB_SLOT_free_crf_token_table_list 1710
typedef void (*rvqb_fn_free_crf_token_table_list)(struct crf_list* l);

/* Slots 1711 and 1800. The number of items. */
#define RVQB_SLOT_get_count_crf_list 1711
#define RVQB_SLOT_get_count_crf_list_2 1800
typedef uint32_t (*rvqb_fn_get_count_crf_list)(const struct crf_list* l);

/* Slots 1712 and 1801. Item i of the list l (a template record or a token table, still owned by
 * l); null when i is not less than the list's count. */
#define RVQB_SLOT_get_item_crf_list 1712
#define RVQB_SLOT_get_item_crf_list_2 1801
typedef void* (*rvqb_fn_get_item_crf_list)(const struct crf_list* l, uint32_t i);

/* Slots 1713 and 1802. Appends item at the count; returns the new count (the old one when no
 * memory). */
#define RVQB_SLOT_push_crf_list 1713
#define RVQB_SLOT_push_crf_list_2 1802
typedef uint32_t (*rvqb_fn_push_crf_list)(struct crf_list* l, void* item);

/* Slot 1714. Copies the text of attribute id of the model m into out and returns 0; 100000000
 * (out unchanged) when id is at or past the attribute count or the dictionary keeps no
 * id-to-text table. */
#define RVQB_SLOT_get_attribute_text_crf_model 1714
typedef uint32_t (*rvqb_fn_get_attribute_text_crf_model)(struct d_string* out,
    const struct crf_model* m, uint32_t id);

/* Slot 1715. Frees the workspace and the four it holds; nothing for null. */
#define RVQB_SLOT_free_crf_workspace 1715
typedef void (*rvqb_fn_free_crf_workspace)(struct crf_workspace* ws);

/* Slot 1716. Frees the extractor and everything it holds; nothing for null. */
#define RVQB_SLOT_free_crf_feature_extractor 1716
typedef void (*rvqb_fn_free_crf_feature_extractor)(struct crf_feature_extractor* x);

/* Slot 1724. Frees the table and its cells; nothing for null. */
#define RVQB_SLOT_free_crf_token_table 1724
typedef void (*rvqb_fn_free_crf_token_table)(struct crf_token_table* t);

/* Slot 1725. The number of columns (fields per token) of the token table t. */
#define RVQB_SLOT_get_column_count_crf_token_table 1725
typedef uint32_t (*rvqb_fn_get_column_count_crf_token_table)(const struct crf_token_table* t);

/* Slot 1726. The number of rows (tokens) of the token table t. */
#define RVQB_SLOT_get_row_count_crf_token_table 1726
typedef uint32_t (*rvqb_fn_get_row_count_crf_token_table)(const struct crf_token_table* t);

/* Slot 1727. Sets the row count (the tokens of the sequence); cells beyond it are kept. */
#define RVQB_SLOT_set_row_count_crf_token_table 1727
typedef void (*rvqb_fn_set_row_count_crf_token_table)(struct crf_token_table* t, uint32_t rows);

/* Slot 1728. Copies the texts of cells 0 .. column count - 1 of the token table's row into
 * entries 0 .. column count - 1 of out. Returns 1 (out untouched for a row never set), or 0 when
 * row is not less than the table's row count. */
#define RVQB_SLOT_get_row_crf_token_table 1728
typedef int32_t (*rvqb_fn_get_row_crf_token_table)(const struct crf_token_table* t, uint32_t row,
    struct d_strings* out);

/* Slot 1729. The text at (row, column); null outside the table or for a row never set. */
#define RVQB_SLOT_get_cell_crf_token_table 1729
typedef const char* (*rvqb_fn_get_cell_crf_token_table)(const struct crf_token_table* t,
    uint32_t row, uint32_t column);

/* Slot 1730. Stores a copy of text at (row, column). */
#define RVQB_SLOT_set_cell_crf_token_table 1730
typedef void (*rvqb_fn_set_cell_crf_token_table)(struct crf_token_table* t, uint32_t row,
    uint32_t column, const char* text);

/* Slot 1731. Frees the record; nothing for null. */
#define RVQB_SLOT_free_crf_template 1731
typedef void (*rvqb_fn_free_crf_template)(struct crf_template* t);

/* Slot 1732. The number of parts. */
#define RVQB_SLOT_get_part_count_crf_template 1732
typedef uint32_t (*rvqb_fn_get_part_count_crf_template)(const struct crf_template* t);

/* Slot 1733. Writes the record's text, named "T" and i, into out; returns out's buffer. */
#define RVQB_SLOT_format_crf_template 1733
typedef char* (*rvqb_fn_format_crf_template)(const struct crf_template* t, uint32_t i,
    struct d_string* out);

/* Slot 1734. The column of part k of the template record t (which field of the token it reads);
 * 100000000 when k is not less than the part count. */
#define RVQB_SLOT_get_column_crf_template 1734
typedef uint32_t (*rvqb_fn_get_column_crf_template)(const struct crf_template* t, uint32_t k);

/* Slot 1735. The sign flag of part k of the template record t: 1 when its row offset is negative
 * (a token before the current one), any other value for positive; 100000000 when k is not less
 * than the part count. */
#define RVQB_SLOT_get_sign_crf_template 1735
typedef uint32_t (*rvqb_fn_get_sign_crf_template)(const struct crf_template* t, uint32_t k);

/* Slot 1736. The row-offset magnitude of part k of the template record t (how many tokens from
 * the current one it reads); 100000000 when k is not less than the part count. */
#define RVQB_SLOT_get_magnitude_crf_template 1736
typedef uint32_t (*rvqb_fn_get_magnitude_crf_template)(const struct crf_template* t, uint32_t k);

/* Slot 1737. Sets the column of part k of the template record t to value (which field of the
 * token it reads); nothing when k is not less than the part count. */
#define RVQB_SLOT_set_column_crf_template 1737
typedef void (*rvqb_fn_set_column_crf_template)(struct crf_template* t, uint32_t k, uint32_t value);

/* Slot 1738. Sets the sign flag of part k of the template record t to value: 1 makes its row
 * offset negative (a token before the current one), any other value positive; nothing when k is
 * not less than the part count. */
#define RVQB_SLOT_set_sign_crf_template 1738
typedef void (*rvqb_fn_set_sign_crf_template)(struct crf_template* t, uint32_t k, uint32_t value);

/* Slot 1739. Sets the row-offset magnitude of part k of the template record t to value (how many
 * tokens from the current one it reads); nothing when k is not less than the part count. */
#define RVQB_SLOT_set_magnitude_crf_template 1739
typedef void (*rvqb_fn_set_magnitude_crf_template)(struct crf_template* t, uint32_t k,
    uint32_t value);

/* Slot 1740. New extractor in mode 1 (training: attribute and feature dictionaries of 10,000,000
 * and feature records) or 2 (tagging); null when no memory. */
#define RVQB_SLOT_new_crf_feature_extractor 1740
typedef struct crf_feature_extractor* (*rvqb_fn_new_crf_feature_extractor)(uint32_t mode);

/* Slot 1741. New result with room for capacity labels, count 0; null when no memory. */
#define RVQB_SLOT_new_crf_tag_result 1741
typedef struct crf_tag_result* (*rvqb_fn_new_crf_tag_result)(uint32_t capacity);

/* Slot 1742. New table of rows x columns empty cells; null when no memory. */
#define RVQB_SLOT_new_crf_token_table 1742
typedef struct crf_token_table* (*rvqb_fn_new_crf_token_table)(uint32_t rows, uint32_t columns);

/* Slot 1743. New record of P parts, all (0, 0, 0); null when no memory. */
#define RVQB_SLOT_new_crf_template 1743
typedef struct crf_template* (*rvqb_fn_new_crf_template)(uint32_t part_count);

/* Slot 1772. The score of the labels held in r: the best label sequence's total log-space score
 * (0 for an empty sequence); for a model in classification mode, the chosen label's
 * log-probability. */
#define RVQB_SLOT_get_score_crf_tag_result 1772
typedef double (*rvqb_fn_get_score_crf_tag_result)(const struct crf_tag_result* r);

/* Slot 1773. The number of tags. */
#define RVQB_SLOT_get_count_crf_tag_result 1773
typedef uint32_t (*rvqb_fn_get_count_crf_tag_result)(const struct crf_tag_result* r);

/* Slot 1774. The label id the tagger gave token i of the tagged sequence in r; 100000000 when i
 * is not less than r's tag count. */
#define RVQB_SLOT_get_label_crf_tag_result 1774
typedef uint32_t (*rvqb_fn_get_label_crf_tag_result)(const struct crf_tag_result* r, uint32_t i);

/* Slot 1775. Frees the model and all its members; nothing for null. */
#define RVQB_SLOT_free_crf_model 1775
typedef void (*rvqb_fn_free_crf_model)(struct crf_model* m);

/* Slot 1776. Allocates the (L+1)^2 transition weights, all 0. */
#define RVQB_SLOT_alloc_transitions_crf_model 1776
typedef void (*rvqb_fn_alloc_transitions_crf_model)(struct crf_model* m);

/* Slot 1777. New workspace for the model: a lattice of its L labels sized to its initial
 * sequence capacity, an extractor without templates. Null when no memory. */
#define RVQB_SLOT_new_crf_workspace 1777
typedef struct crf_workspace* (*rvqb_fn_new_crf_workspace)(const struct crf_model* m);

/* Slot 1778. The number of attributes of the model m: the distinct texts its feature templates
 * produced in training, ids 0 to this count - 1. */
#define RVQB_SLOT_get_attribute_count_crf_model 1778
typedef uint32_t (*rvqb_fn_get_attribute_count_crf_model)(const struct crf_model* m);

/* Slot 1779. The number of weighted features of the model m (state, transition, start, end and
 * label-prior features together), ids 0 to this count - 1. */
#define RVQB_SLOT_get_feature_count_crf_model 1779
typedef uint32_t (*rvqb_fn_get_feature_count_crf_model)(const struct crf_model* m);

/* Slot 1780. The number of labels of the model m (label ids run from 0 to this count - 1). */
#define RVQB_SLOT_get_label_count_crf_model 1780
typedef uint32_t (*rvqb_fn_get_label_count_crf_model)(const struct crf_model* m);

/* Slot 1781. The attribute id of text, or 100000000. */
#define RVQB_SLOT_find_attribute_crf_model 1781
typedef uint32_t (*rvqb_fn_find_attribute_crf_model)(const struct crf_model* m, const char* text);

/* Slot 1782. The number of state features of attribute a. */
#define RVQB_SLOT_get_attribute_feature_count_crf_model 1782
typedef uint32_t (*rvqb_fn_get_attribute_feature_count_crf_model)(const struct crf_model* m,
    uint32_t a);

/* Slot 1783. Sets the state features of attribute a of the model m to the count feature ids of
 * ids (copied), placed where attribute a-1's end: attributes are set in increasing order from 0.
 * Nothing when a is not less than the attribute count, the index is not allocated, or the ids
 * would not fit in the room allocated for it. */
#define RVQB_SLOT_set_attribute_features_crf_model 1783
typedef void (*rvqb_fn_set_attribute_features_crf_model)(struct crf_model* m, uint32_t a,
    const uint32_t* ids, uint32_t count);

/* Slot 1784. The feature id of the k-th state feature of attribute a of the model m; 100000000
 * when a or k is out of range or the index is not built. */
#define RVQB_SLOT_get_attribute_feature_crf_model 1784
typedef uint32_t (*rvqb_fn_get_attribute_feature_crf_model)(const struct crf_model* m, uint32_t a,
    uint32_t k);

/* Slot 1785. Sets A and builds the attribute dictionary from a table of text -> id; the
 * id-to-text table follows the values. A new A drops the state feature index. */
#define RVQB_SLOT_set_attributes_crf_model 1785
typedef void (*rvqb_fn_set_attributes_crf_model)(struct crf_model* m,
    struct hash_string* attributes, uint32_t attribute_count);

/* Slot 1786. Labels the tokens of table (one per row) with the model: extracts their attributes,
 * scores every label at every position from the state features and decodes (Viterbi, or
 * classification decoding in the model's classification mode). The result's labels grow to the
 * row count; count, labels and score are written. 1, or 0 (result count 0) for a model without
 * labels or transition weights, or when no memory. */
#define RVQB_SLOT_tag_crf 1786
typedef int32_t (*rvqb_fn_tag_crf)(const struct crf_model* m, struct crf_workspace* ws,
    const struct crf_token_table* table, void* ignored, struct crf_tag_result* result);

/* Slot 1787. Parses the template records into the workspace's extractor (when given) and keeps
 * their texts as the model's template lines. */
#define RVQB_SLOT_set_templates_crf_model 1787
typedef void (*rvqb_fn_set_templates_crf_model)(struct crf_model* m, struct crf_workspace* ws,
    struct crf_list* templates);

/* Slot 1788. The destination label of feature f of the model m (the label count for an end
 * feature); 100000000 when f is at or past the feature count. */
#define RVQB_SLOT_get_feature_destination_crf_model 1788
typedef uint32_t (*rvqb_fn_get_feature_destination_crf_model)(const struct crf_model* m,
    uint32_t f);

/* Slot 1789. How often feature f of the model m was seen in training, truncated to an integer (0
 * for a negative value, 4294967295 at most); 100000000 when f is at or past the feature count. */
#define RVQB_SLOT_get_feature_frequency_crf_model 1789
typedef uint32_t (*rvqb_fn_get_feature_frequency_crf_model)(const struct crf_model* m, uint32_t f);

/* Slot 1790. The source of feature f of the model m: the attribute id of a state feature, the
 * preceding label of a transition or end feature, the label count for a start or label-prior
 * feature; 100000000 when f is at or past the feature count. */
#define RVQB_SLOT_get_feature_source_crf_model 1790
typedef uint32_t (*rvqb_fn_get_feature_source_crf_model)(const struct crf_model* m, uint32_t f);

/* Slot 1791. The kind of feature f of the model m: 0 state, 1 transition, 2 start, 3 end, 4
 * label prior; 100000000 when f is at or past the feature count. */
#define RVQB_SLOT_get_feature_kind_crf_model 1791
typedef uint32_t (*rvqb_fn_get_feature_kind_crf_model)(const struct crf_model* m, uint32_t f);

/* Slot 1792. The trained weight of feature f of the model m; 0.0 when f is at or past the
 * feature count. */
#define RVQB_SLOT_get_feature_weight_crf_model 1792
typedef double (*rvqb_fn_get_feature_weight_crf_model)(const struct crf_model* m, uint32_t f);

/* Slot 1793. Stores feature id of the model m: its kind (0 state, 1 transition, 2 start, 3 end,
 * 4 label prior), source, destination, frequency and weight. The weight of a kind-1, 2 or 3
 * feature also goes to its entry of the transition table. Nothing when id is not less than the
 * feature count; no transition entry for a label at or past the label count, or before the
 * transition table is allocated. */
#define RVQB_SLOT_set_feature_crf_model 1793
typedef void (*rvqb_fn_set_feature_crf_model)(struct crf_model* m, uint32_t id, uint32_t kind,
    uint32_t source, uint32_t destination, uint32_t frequency, double weight);

/* Slot 1794. Writes the model file; 1 when it was all written and closed, else 0 (after "Error
 * open %s for writing\n" on standard error when it cannot be opened). */
#define RVQB_SLOT_save_crf_model 1794
typedef int32_t (*rvqb_fn_save_crf_model)(struct crf_model* m, const char* path);

/* Slot 1795. The name of label id label of the model m, owned by m; null when label is at or
 * past the label count or the names are not set. */
#define RVQB_SLOT_get_label_crf_model 1795
typedef const char* (*rvqb_fn_get_label_crf_model)(const struct crf_model* m, uint32_t label);

/* Slot 1796. Sets L and packs the first L texts of names into the label names. A new L drops the
 * transition weights and the per-label lists made for the old one. */
#define RVQB_SLOT_set_labels_crf_model 1796
typedef void (*rvqb_fn_set_labels_crf_model)(struct crf_model* m, struct d_strings* names,
    uint32_t label_count);

/* Slot 1797. Sets F and allocates the kind, source, destination, frequency and weight arrays
 * (zeroed). */
#define RVQB_SLOT_alloc_features_crf_model 1797
typedef void (*rvqb_fn_alloc_features_crf_model)(struct crf_model* m, uint32_t feature_count);

/* Slot 1798. Allocates the A counts, A offsets and N feature ids of the state feature index. */
#define RVQB_SLOT_alloc_attribute_index_crf_model 1798
typedef void (*rvqb_fn_alloc_attribute_index_crf_model)(struct crf_model* m, uint32_t n);

/* Slot 1799. Frees every item as a template record, then the list. */
#define RVQB_SLOT_free_crf_template_list 1799
typedef void (*rvqb_fn_free_crf_template_list)(struct crf_list* l);

/* ---- tokenizer objects, tokenizing states, the character-set tokenizer */

/* Slot 1517. The write_image slot (buffer first); the bytes written, 0 when the kind has no
 * image. */
#define RVQB_SLOT_write_image_tokenizer_o 1517
typedef uint32_t (*rvqb_fn_write_image_tokenizer_o)(void* buffer, struct tokenizer_o* t);

/* Slot 1518. Tokenizes text: token texts concatenated into out; for token i, values 5i .. 5i+4 =
 * start, end, token_type, offset of its text in out, its length. Returns the token count; 0 and
 * an empty out when there is none. */
#define RVQB_SLOT_tokenize_with_positions_tokenizer_o 1518
typedef uint32_t (*rvqb_fn_tokenize_with_positions_tokenizer_o)(struct d_string* out,
    struct int_array* values, const char* text, struct tokenizer_o* t, struct tkzo_state* state);

/* Slot 1519. Tokenizes text: token i's start and end go to entry i of starts and ends, the token
 * texts into out joined by separator (NUL-terminated, no final separator). Returns the token
 * count; 0 and an empty out when there is none. */
#define RVQB_SLOT_tokenize_joined_tokenizer_o 1519
typedef uint32_t (*rvqb_fn_tokenize_joined_tokenizer_o)(struct d_string* out,
    struct int_array* starts, struct int_array* ends, const char* text, struct tokenizer_o* t,
    struct tkzo_state* state, char separator);

/* Slot 1520. Writes the tokenizer file to path ("wb"); 1, or 0 when it cannot be opened or
 * closed. Reports nothing. */
#define RVQB_SLOT_save_tokenizer_o 1520
typedef int32_t (*rvqb_fn_save_tokenizer_o)(const char* path, struct tokenizer_o* t);

/* Slot 1521. Writes u32 1, u32 8872393, then the write slot's kind word and body. */
#define RVQB_SLOT_write_tokenizer_o 1521
typedef void (*rvqb_fn_write_tokenizer_o)(FILE* stream, struct tokenizer_o* t);

/* Slots 1522, 3274 and 1008. Adds 1 to the record's first 32-bit word (the reference count of
 * every reference-counted record) when the record is not null. */
#define RVQB_SLOT_add_ref_object 1522
#define RVQB_SLOT_add_ref_object_2 3274
#define RVQB_SLOT_add_ref_object_3 1008
typedef void (*rvqb_fn_add_ref_object)(void* record);

/* Slot 1525. Makes dst describe the current token of src (kinds without the slot: nothing). */
#define RVQB_SLOT_copy_state_tokenizer_o 1525
typedef void (*rvqb_fn_copy_state_tokenizer_o)(struct tokenizer_o* t, struct tkzo_state* dst,
    struct tkzo_state* src);

/* Slot 1526. Reads the kind word and the kind's body. Null after "Unknown tokenizer type."
 * (prefixed with the reader's location) for a word no kind registers, or when the kind's read
 * slot attaches nothing (the object is released). */
#define RVQB_SLOT_read_tokenizer_o 1526
typedef struct tokenizer_o* (*rvqb_fn_read_tokenizer_o)(FILE* stream);

/* Slot 1527. Stores the kind record pointer. */
#define RVQB_SLOT_set_data_tokenizer_o 1527
typedef void (*rvqb_fn_set_data_tokenizer_o)(struct tokenizer_o* t, void* data);

/* Slot 1528. The write slot: kind word, then body. */
#define RVQB_SLOT_write_body_tokenizer_o 1528
typedef void (*rvqb_fn_write_body_tokenizer_o)(struct tokenizer_o* t, FILE* stream);

/* Slots 1529 and 1958. Drops the owner's reference to t (a tokenizer_o or a universal
 * tokenizer); the last one frees t. */
#define RVQB_SLOT_free_tokenizer_o 1529
#define RVQB_SLOT_free_tokenizer_o_2 1958
typedef void (*rvqb_fn_free_tokenizer_o)(struct tokenizer_o* t, uint32_t owner);

/* Slots 1530 and 1961. Puts the first token of text into state: state, or null when text holds
 * none. For a universal tokenizer (u_tokenizer_o* passed as t) state is its u_tkzo_state* and
 * text NUL-terminated 16-bit units passed as const char*. */
#define RVQB_SLOT_first_token_tokenizer_o 1530
#define RVQB_SLOT_first_token_tokenizer_o_2 1961
typedef struct tkzo_state* (*rvqb_fn_first_token_tokenizer_o)(struct tokenizer_o* t,
    struct tkzo_state* state, const char* text);

/* Slots 1531 and 1962. Puts the next token of the text first_token_tokenizer_o was given into
 * state: state, or null at its end. Takes a universal tokenizer's state and 16-bit text as
 * first_token does. */
#define RVQB_SLOT_next_token_tokenizer_o 1531
#define RVQB_SLOT_next_token_tokenizer_o_2 1962
typedef struct tkzo_state* (*rvqb_fn_next_token_tokenizer_o)(struct tokenizer_o* t,
    struct tkzo_state* state, const char* text);

/* Slot 1533. Reads a tokenizer file (u32 ignored, u32 8872393, kind word, body). Null after "%s:
 * cannot open file\n", "%s: unrecognized file type (%u)\n" or as read_tokenizer_o. */
#define RVQB_SLOT_load_tokenizer_o 1533
typedef struct tokenizer_o* (*rvqb_fn_load_tokenizer_o)(const char* path);

/* Slot 1534. The tokenizer the parameters' TKIZE_TYPE names; the character-set tokenizer of
 * "[A-Za-z0-9]" when there are no parameters or no description, whose words are runs of ASCII
 * letters and digits and of every byte of 128 or more (so UTF-8 text is never cut inside a
 * character, nor at non-ASCII punctuation). Null when the description names a file that cannot
 * be read, or a language without a tokenizer of its own (all but Russian). */
#define RVQB_SLOT_get_specified_tokenizer_o 1534
typedef struct tokenizer_o* (*rvqb_fn_get_specified_tokenizer_o)(struct dided_info* dided);

/* Slot 1535. Creates a character-set tokenizer whose word bytes the expression lists, such as
 * "[A-Za-z0-9]" (ranges, "[^...]" to negate, escapes like \d \w \x41); every byte of 128 or more
 * also counts as a word byte, and a token is a maximal run of word bytes. The caller frees it
 * with free_tokenizer_o. Returns null when memory runs out; a malformed expression is taken as
 * far as it goes. */
#define RVQB_SLOT_new_charset_from_str_tokenizer_o 1535
typedef struct tokenizer_o* (*rvqb_fn_new_charset_from_str_tokenizer_o)(const char* expression);

/* Slot 3270. A state with every field 0, text capacity 20, extras capacity 10 and the default
 * extra getter; null when no memory. */
#define RVQB_SLOT_new_tkzo_state 3270
typedef struct tkzo_state* (*rvqb_fn_new_tkzo_state)(void);

/* Slot 3271. Copies the current token (offsets, words, flags, text, type, case class, spare,
 * sentence number) into dst; kind_work, second_text and extras stay. */
#define RVQB_SLOT_copy_tkzo_state 3271
typedef void (*rvqb_fn_copy_tkzo_state)(struct tkzo_state* dst, const struct tkzo_state* src);

/* Slot 3272. The token text (the state's own string). */
#define RVQB_SLOT_get_text_tkzo_state 3272
typedef struct d_string* (*rvqb_fn_get_text_tkzo_state)(const struct tkzo_state* s);

/* Slot 3273. The token text's NUL-terminated buffer. */
#define RVQB_SLOT_get_end_tkzo_state 3273
typedef uint32_t (*rvqb_fn_get_end_tkzo_state)(const struct tkzo_state* s);

/* Slot 3275. The token text's NUL-terminated buffer. */
#define RVQB_SLOT_get_ignored_tkzo_state 3275
typedef uint32_t (*rvqb_fn_get_ignored_tkzo_state)(const struct tkzo_state* s);

/* Slot 3276. The token text's NUL-terminated buffer. */
#define RVQB_SLOT_get_extra_count_tkzo_state 3276
typedef uint32_t (*rvqb_fn_get_extra_count_tkzo_state)(const struct tkzo_state* s);

/* Slot 3277. The token text's NUL-terminated buffer. */
#define RVQB_SLOT_get_spare_tkzo_state 3277
typedef uint32_t (*rvqb_fn_get_spare_tkzo_state)(const struct tkzo_state* s);

/* Slot 3278. The token text's NUL-terminated buffer. */
#define RVQB_SLOT_get_start_tkzo_state 3278
typedef uint32_t (*rvqb_fn_get_start_tkzo_state)(const struct tkzo_state* s);

/* Slot 3279. The token text's NUL-terminated buffer. */
#define RVQB_SLOT_get_type_tkzo_state 3279
typedef uint32_t (*rvqb_fn_get_type_tkzo_state)(const struct tkzo_state* s);

/* Slot 3280. The token text's NUL-terminated buffer. */
#define RVQB_SLOT_get_text_buf_tkzo_state 3280
typedef const char* (*rvqb_fn_get_text_buf_tkzo_state)(const struct tkzo_state* s);

/* Slot 3281. The token text's NUL-terminated buffer. */
#define RVQB_SLOT_get_last_word_tkzo_state 3281
typedef uint32_t (*rvqb_fn_get_last_word_tkzo_state)(const struct tkzo_state* s);

/* Slot 3282. 0 when the token is ignored, else last_word - first_word + 1. */
#define RVQB_SLOT_count_words_tkzo_state 3282
typedef uint32_t (*rvqb_fn_count_words_tkzo_state)(const struct tkzo_state* s);

/* Slot 3283. The token text's NUL-terminated buffer. */
#define RVQB_SLOT_get_first_word_tkzo_state 3283
typedef uint32_t (*rvqb_fn_get_first_word_tkzo_state)(const struct tkzo_state* s);

/* Slot 3284. Set the token's start and end offsets, its first and last word numbers and the
 * ignored flag. */
#define RVQB_SLOT_set_end_tkzo_state 3284
typedef void (*rvqb_fn_set_end_tkzo_state)(struct tkzo_state* s, uint32_t value);

/* Slot 3285. Set the token's start and end offsets, its first and last word numbers and the
 * ignored flag. */
#define RVQB_SLOT_set_ignored_tkzo_state 3285
typedef void (*rvqb_fn_set_ignored_tkzo_state)(struct tkzo_state* s, uint32_t value);

/* Slot 3286. Set the token's start and end offsets, its first and last word numbers and the
 * ignored flag. */
#define RVQB_SLOT_set_start_tkzo_state 3286
typedef void (*rvqb_fn_set_start_tkzo_state)(struct tkzo_state* s, uint32_t value);

/* Slot 3287. Entry index of extras when state is given and index is below extra_count; else
 * null. */
#define RVQB_SLOT_get_extra_tkzo_state 3287
typedef const char* (*rvqb_fn_get_extra_tkzo_state)(struct tkzo_state* state, uint32_t index);

/* Slot 3288. Below a count of 2 frees the state and what it owns whatever the owner; otherwise
 * lowers the count when owner matches. Nothing for null. */
#define RVQB_SLOT_free_tkzo_state 3288
typedef void (*rvqb_fn_free_tkzo_state)(struct tkzo_state* state, uint32_t owner);

/* Slot 3289. Set the token's start and end offsets, its first and last word numbers and the
 * ignored flag. */
#define RVQB_SLOT_set_last_word_tkzo_state 3289
typedef void (*rvqb_fn_set_last_word_tkzo_state)(struct tkzo_state* s, uint32_t value);

/* Slot 3290. Set the token's start and end offsets, its first and last word numbers and the
 * ignored flag. */
#define RVQB_SLOT_set_first_word_tkzo_state 3290
typedef void (*rvqb_fn_set_first_word_tkzo_state)(struct tkzo_state* s, uint32_t value);

/* Slot 3291. The name of a token_type code; "UNKNOWN" above 10. */
#define RVQB_SLOT_name_of_token_type 3291
typedef const char* (*rvqb_fn_name_of_token_type)(uint32_t code);

/* Slot 61. A record with a zeroed table and has_table 1; null when no memory. */
#define RVQB_SLOT_new_empty_charset_tkize 61
typedef struct charset_tkize* (*rvqb_fn_new_empty_charset_tkize)(void);

/* Slot 62. The same slots without a record, for the reader. */
#define RVQB_SLOT_new_empty_charset_tokenizer_o 62
typedef struct tokenizer_o* (*rvqb_fn_new_empty_charset_tokenizer_o)(void);

/* Slot 63. Writes the record and the table at dest, the table pointer holding its address there;
 * returns the bytes written (0, reported, for the UTF-8 variant). */
#define RVQB_SLOT_copy_image_charset_tkize 63
typedef uint64_t (*rvqb_fn_copy_image_charset_tkize)(void* dest, struct charset_tkize* c);

/* Slot 64. Bytes of the record and table image; 0 (reported) for the UTF-8 variant. */
#define RVQB_SLOT_image_size_charset_tkize 64
typedef uint64_t (*rvqb_fn_image_size_charset_tkize)(struct charset_tkize* c);

/* Slot 66. A copy of the image record (in region, or on the heap when region is null) with owner
 * key -1 and its table pointer moved by delta in direction; the table stays in the image. Null
 * after a report when the record has no table. */
#define RVQB_SLOT_relocate_charset_tkize 66
typedef struct charset_tkize* (*rvqb_fn_relocate_charset_tkize)(struct charset_tkize* image,
    uint64_t delta, int32_t direction, struct plmr* region);

/* Slot 67. Null after "Unknown type", "Unknown object version." or "Incorrect file type" (a body
 * cut short or an unusable automaton). */
#define RVQB_SLOT_read_charset_tkize 67
typedef struct charset_tkize* (*rvqb_fn_read_charset_tkize)(FILE* stream);

/* Slot 68. Writes the stored form of the tokenizer to stream. */
#define RVQB_SLOT_write_charset_tkize 68
typedef void (*rvqb_fn_write_charset_tkize)(FILE* stream, struct charset_tkize* c);

/* Slot 69. A record whose table the expression fills; null when no memory. */
#define RVQB_SLOT_new_charset_from_str_charset_tkize 69
typedef struct charset_tkize* (*rvqb_fn_new_charset_from_str_charset_tkize)(const char* expression);

/* Slot 70. Clears the 256-byte table, fills it from the expression and returns the number of
 * bytes set (after a negation, the number the negation set). */
#define RVQB_SLOT_parse_charset_charset_tkize 70
typedef uint32_t (*rvqb_fn_parse_charset_charset_tkize)(uint8_t* table, const char* expression);

/* Slot 72. A tokenizer of kind 3837483 over c (a reference taken when c's owner key is 0). */
#define RVQB_SLOT_new_charset_tkize_tokenizer_o 72
typedef struct tokenizer_o* (*rvqb_fn_new_charset_tkize_tokenizer_o)(struct charset_tkize* c);

/* Slot 73. Below a count of 2 frees the table, releases the automaton and frees the record
 * whatever the owner; otherwise lowers the count for its owner. Nothing for null or a record
 * rebuilt over an image (owner key -1). */
#define RVQB_SLOT_free_charset_tkize 73
typedef void (*rvqb_fn_free_charset_tkize)(struct charset_tkize* c, uint32_t owner);

/* Slot 74. The same on the heap. */
#define RVQB_SLOT_rebuild_charset_tokenizer_o 74
typedef struct tokenizer_o* (*rvqb_fn_rebuild_charset_tokenizer_o)(struct tokenizer_o* image,
    uint64_t delta, int32_t direction);

/* Slot 75. One table-mode token, the scan starting at position and stopping below limit; adds
 * one to first_word. Null when none. */
#define RVQB_SLOT_token_at_charset_tkize 75
typedef struct tkzo_state* (*rvqb_fn_token_at_charset_tkize)(struct tkzo_state* state,
    uint32_t position, const char* text, uint32_t limit, struct charset_tkize* c);

/* Slot 76. The first token of text in state, then the next ones; null when there is none. */
#define RVQB_SLOT_first_token_charset_tkize 76
typedef struct tkzo_state* (*rvqb_fn_first_token_charset_tkize)(struct tkzo_state* state,
    struct charset_tkize* c, const char* text);

/* Slot 77. The first token of text in state, then the next ones; null when there is none. */
#define RVQB_SLOT_next_token_charset_tkize 77
typedef struct tkzo_state* (*rvqb_fn_next_token_charset_tkize)(struct tkzo_state* state,
    struct charset_tkize* c, const char* text);

/* ---- finite-state objects: walking and matching */

/* Slot 1634. Number of matches of fso in text, in order of start and then of end; 0 for a null
 * object or when no iterator can be had (the list left as it was). */
#define RVQB_SLOT_find_matches_fso 1634
typedef uint32_t (*rvqb_fn_find_matches_fso)(struct int_array* matches, const char* text,
    struct fsobject* fso, uint32_t mode);

/* Slot 1635. find_matches_fso over a copy of text whose bytes A to Z are lower-cased. */
#define RVQB_SLOT_find_matches_lower_fso 1635
typedef uint32_t (*rvqb_fn_find_matches_lower_fso)(struct int_array* matches, const char* text,
    struct fsobject* fso, uint32_t mode);

/* Slot 1651. Value of text's bytes walked from state 0; an object whose format registers a
 * direct lookup (at_dir_13) answers through it. */
#define RVQB_SLOT_isin_num_fso 1651
typedef uint32_t (*rvqb_fn_isin_num_fso)(struct fsobject* fso, const char* text);

/* ---- finite-state objects: determinization, minimization, pruning */

/* Slot 1655. Mode 0: a new editable object like fso (alphabets shared) holding fso's useful part
 * (its accessible and coaccessible states), fso unchanged; null when it cannot be made or memory
 * runs out on the way. Mode 1: fso itself, every transition from a useful state into a useless
 * one cut (cleared when state 0 is dead); other modes only mark. fso is returned unchanged when
 * memory runs out. */
#define RVQB_SLOT_prune_fso 1655
typedef struct fsobject* (*rvqb_fn_prune_fso)(struct fsobject* fso, uint32_t mode);

/* Slot 1663. Minimizes fso in place through its iterator slots (firstTransX ... and
 * chgArrStateX) or, without firstTransX, its handle slots (with chgArrState). unused has no
 * effect. The work tables come from work and the short-lived buffers from scratch when given
 * (both emptied, not freed, at the end); label tuples are interned in tuples when given (emptied
 * first, kept), else in a table of the call. An object without states or transitions only gets
 * its tree flag unknown; one offering neither interface is left unchanged. */
#define RVQB_SLOT_gmnm_fso_buff 1663
typedef void (*rvqb_fn_gmnm_fso_buff)(struct fsobject* fso, int32_t unused, struct plmr* work,
    struct plmr* scratch, struct hash_lset* tuples);

/* ---- word-list dictionaries */

/* Slot 1670. Silences (nonzero, the start) or asks for (0) the builders' progress, sent to the
 * report handler as messages. Process-wide: set before builds run on several threads. */
#define RVQB_SLOT_set_quiet_builders 1670
typedef void (*rvqb_fn_set_quiet_builders)(int32_t flag);

/* ---- read-only compact automaton formats */

/* Slot 1671. Switches the conversion's progress messages to the report handler on (nonzero) or
 * off (the start). */
#define RVQB_SLOT_set_verbose_mul_dir_4 1671
typedef void (*rvqb_fn_set_verbose_mul_dir_4)(int32_t flag);

/* ---- CRF training: trainer, L-BFGS and SGD runs, configuration */

/* Slot 1673. Settings of a host-driven L-BFGS run, all 0; null when no memory. */
#define RVQB_SLOT_new_crf_lbfgs_settings 1673
typedef struct crf_lbfgs_settings* (*rvqb_fn_new_crf_lbfgs_settings)(void);

/* Slots 1674 and 1676. New result: kind 0, empty message; null when no memory. */
#define RVQB_SLOT_new_crf_train_result 1674
#define RVQB_SLOT_new_crf_train_result_2 1676
typedef struct crf_train_result* (*rvqb_fn_new_crf_train_result)(void);

/* Slot 1675. Settings of a host-driven SGD run, all 0; null when no memory. */
#define RVQB_SLOT_new_crf_sgd_settings 1675
typedef struct crf_sgd_settings* (*rvqb_fn_new_crf_sgd_settings)(void);

/* Slot 1679. New trainer: algorithm "lbfgs", 1 thread, iteration limit 100000000, line-search
 * limit 40, epsilon 0.00001, ports 100000000, empty slave tables and template lines, a new
 * mutex; null when no memory. */
#define RVQB_SLOT_new_crf_trainer 1679
typedef struct crf_trainer* (*rvqb_fn_new_crf_trainer)(void);

/* Slot 1680. New record, texts empty and numbers 0; null when no memory. */
#define RVQB_SLOT_new_crf_config 1680
typedef struct crf_config* (*rvqb_fn_new_crf_config)(void);

/* Slot 1681. Frees every text and the record; nothing for null. */
#define RVQB_SLOT_free_crf_config 1681
typedef void (*rvqb_fn_free_crf_config)(struct crf_config* c);

/* Slot 1682. Sets every field to its default. */
#define RVQB_SLOT_set_defaults_crf_config 1682
typedef void (*rvqb_fn_set_defaults_crf_config)(struct crf_config* c);

/* Slot 1683. Sets the multi-word weight. */
#define RVQB_SLOT_set_multi_word_weight_crf_config 1683
typedef void (*rvqb_fn_set_multi_word_weight_crf_config)(struct crf_config* c, double v);

/* Slot 1684. Sets the one-word weight; exactly 0 also sets the iterations to 10. */
#define RVQB_SLOT_set_one_word_weight_crf_config 1684
typedef void (*rvqb_fn_set_one_word_weight_crf_config)(struct crf_config* c, double v);

/* Slot 1685. Sets the path of the corpus file the sentiment rule generator reads to a copy of
 * text (null counts as ""); c not null. */
#define RVQB_SLOT_set_corpus_crf_config 1685
typedef void (*rvqb_fn_set_corpus_crf_config)(struct crf_config* c, const char* text);

/* Slot 1686. Sets the comma-separated feature labels the rule generator leaves out of its
 * configured features (and, with feature generation on, discovers features from) to a copy of
 * text (null counts as ""); c not null. */
#define RVQB_SLOT_set_excluded_feature_labels_crf_config 1686
typedef void (*rvqb_fn_set_excluded_feature_labels_crf_config)(struct crf_config* c,
    const char* text);

/* Slot 1687. Sets the rule generator's feature labels, a comma-separated list matched in order
 * with the feature names, to a copy of text (null counts as ""); c not null. */
#define RVQB_SLOT_set_feature_labels_crf_config 1687
typedef void (*rvqb_fn_set_feature_labels_crf_config)(struct crf_config* c, const char* text);

/* Slot 1688. Sets the rule generator's feature names, a comma-separated list of "/"-separated
 * feature paths matched in order with the feature labels, to a copy of text (null counts as "");
 * c not null. */
#define RVQB_SLOT_set_feature_names_crf_config 1688
typedef void (*rvqb_fn_set_feature_names_crf_config)(struct crf_config* c, const char* text);

/* Slot 1689. Turns the sentiment rule generator's word filter on (n not 0) or off (0) in the
 * configuration c: with it on, a single word with more than one tag in the dictionary makes no
 * begin or end rule, and a phrase whose word was already used makes no rule. */
#define RVQB_SLOT_set_filter_crf_config 1689
typedef void (*rvqb_fn_set_filter_crf_config)(struct crf_config* c, uint32_t n);

/* Slot 1690. Turns letter patterns in the sentiment rule generator on (n not 0) or off (0) in
 * the configuration c: with it on and the language English, a single word also gives a pattern
 * of its letters with repeats squeezed ("good" gives g+o+d+). */
#define RVQB_SLOT_set_letter_patterns_crf_config 1690
typedef void (*rvqb_fn_set_letter_patterns_crf_config)(struct crf_config* c, uint32_t n);

/* Slot 1691. Turns part-of-speech tagging in the sentiment rule generator on (n not 0) or off
 * (0) in the configuration c: with it on and a tagger loaded, the generator tags a rule's words
 * and keeps a tagged form beside the plain one. */
#define RVQB_SLOT_set_part_of_speech_crf_config 1691
typedef void (*rvqb_fn_set_part_of_speech_crf_config)(struct crf_config* c, uint32_t n);

/* Slot 1692. Turns the rule generator's feature discovery on (n not 0) or off (0); c not null. */
#define RVQB_SLOT_set_feature_generation_crf_config 1692
typedef void (*rvqb_fn_set_feature_generation_crf_config)(struct crf_config* c, uint32_t n);

/* Slot 1693. Sets the number of training iterations (L-BFGS iterations, or SGD epochs) to n; c
 * not null. */
#define RVQB_SLOT_set_iterations_crf_config 1693
typedef void (*rvqb_fn_set_iterations_crf_config)(struct crf_config* c, uint32_t n);

/* Slot 1694. Sets the path of the degree word list (one word a line) that the sentiment rule
 * generator loads from the configuration c to a copy of text (null or "" loads none). A list
 * that cannot be read is reported "Cannot load template from file %s" (code 1) at loading. */
#define RVQB_SLOT_set_degrees_crf_config 1694
typedef void (*rvqb_fn_set_degrees_crf_config)(struct crf_config* c, const char* text);

/* Slot 1695. Sets the language name of the configuration c to a copy of text (null gives ""; the
 * default is "English"). The sentiment rule generator joins a rule's words without spaces for
 * "Chinese" and "Japanese" and makes letter patterns only for English. */
#define RVQB_SLOT_set_language_crf_config 1695
typedef void (*rvqb_fn_set_language_crf_config)(struct crf_config* c, const char* text);

/* Slot 1696. Sets the path of the negation word list (one word a line) that the sentiment rule
 * generator loads from the configuration c to a copy of text (null or "" loads none). A list
 * that cannot be read is reported "Cannot load template from file %s" (code 1) at loading. */
#define RVQB_SLOT_set_negations_crf_config 1696
typedef void (*rvqb_fn_set_negations_crf_config)(struct crf_config* c, const char* text);

/* Slot 1697. Sets the path of the stop-word list (one word a line) that the sentiment rule
 * generator loads from the configuration c to a copy of text (null or "" loads none); a stop
 * word makes no begin rule. A list that cannot be read is reported "Cannot load template from
 * file %s" (code 1) at loading. */
#define RVQB_SLOT_set_stop_words_crf_config 1697
typedef void (*rvqb_fn_set_stop_words_crf_config)(struct crf_config* c, const char* text);

/* Slot 1698. Sets the path a CRF training run saves its model to, a copy of text (null counts as
 * ""); c not null. */
#define RVQB_SLOT_set_model_crf_config 1698
typedef void (*rvqb_fn_set_model_crf_config)(struct crf_config* c, const char* text);

/* Slot 1699. Sets the rule generator's product names, a comma-separated list matched in order
 * with the product labels, to a copy of text (null counts as ""); c not null. */
#define RVQB_SLOT_set_product_names_crf_config 1699
typedef void (*rvqb_fn_set_product_names_crf_config)(struct crf_config* c, const char* text);

/* Slot 1700. Sets the rule generator's product labels, a comma-separated list matched in order
 * with the product names, to a copy of text (null counts as ""); c not null. */
#define RVQB_SLOT_set_product_labels_crf_config 1700
typedef void (*rvqb_fn_set_product_labels_crf_config)(struct crf_config* c, const char* text);

/* Slot 1701. Sets the rule generator's project type to a copy of text (null counts as ""); only
 * "SAM" makes the generator write a project. c not null. */
#define RVQB_SLOT_set_project_type_crf_config 1701
typedef void (*rvqb_fn_set_project_type_crf_config)(struct crf_config* c, const char* text);

/* Slot 1702. Sets the path of the sentence tokenizer file the rule generator loads to a copy of
 * text (null counts as ""); c not null. */
#define RVQB_SLOT_set_stkzo_crf_config 1702
typedef void (*rvqb_fn_set_stkzo_crf_config)(struct crf_config* c, const char* text);

/* Slot 1703. Sets the path of the concept set that the sentiment rule generator loads from the
 * configuration c to a copy of text (null or "" loads none). */
#define RVQB_SLOT_set_concepts_crf_config 1703
typedef void (*rvqb_fn_set_concepts_crf_config)(struct crf_config* c, const char* text);

/* Slot 1704. Sets the path of the compiled rule file that the sentiment rule generator loads
 * from the configuration c to a copy of text (null or "" loads none). */
#define RVQB_SLOT_set_rule_file_crf_config 1704
typedef void (*rvqb_fn_set_rule_file_crf_config)(struct crf_config* c, const char* text);

/* Slot 1705. Sets the path of the tagger file that the sentiment rule generator loads from the
 * configuration c to a copy of text (null or "" loads none); with part of speech on, that tagger
 * tags the words of the generated rules. */
#define RVQB_SLOT_set_tagger_crf_config 1705
typedef void (*rvqb_fn_set_tagger_crf_config)(struct crf_config* c, const char* text);

/* Slot 1706. Sets the path of the universal tagger file that the sentiment rule generator loads
 * from the configuration c to a copy of text (null or "" loads none). */
#define RVQB_SLOT_set_uhtagger_crf_config 1706
typedef void (*rvqb_fn_set_uhtagger_crf_config)(struct crf_config* c, const char* text);

/* Slot 1707. Sets the path of the feature template file a CRF training run reads to a copy of
 * text (null counts as ""); c not null. */
#define RVQB_SLOT_set_template_crf_config 1707
typedef void (*rvqb_fn_set_template_crf_config)(struct crf_config* c, const char* text);

/* Slot 1708. Sets the path of the word tokenizer file the rule generator loads to a copy of text
 * (null counts as ""); c not null. */
#define RVQB_SLOT_set_tokenizer_crf_config 1708
typedef void (*rvqb_fn_set_tokenizer_crf_config)(struct crf_config* c, const char* text);

/* Slot 1709. Sets the path of the training data file a CRF training run reads to a copy of text
 * (null counts as ""); c not null. */
#define RVQB_SLOT_set_train_file_crf_config 1709
typedef void (*rvqb_fn_set_train_file_crf_config)(struct crf_config* c, const char* text);

/* Slot 1717. Fills the trainer from a list of template records (lines 'T0', 'T1', ...) and a
 * list of crf_token_table, one sequence each; the extractor must be in training mode. 1, or 0
 * when no memory or without a training extractor. */
#define RVQB_SLOT_fill_crf_trainer 1717
typedef int32_t (*rvqb_fn_fill_crf_trainer)(struct crf_feature_extractor* x,
    struct crf_list* sequences, struct crf_list* templates, struct crf_trainer* t);

/* Slot 1718. Frees a run: kind 0 its parameter block, variables and record, kind 1 (an SGD run)
 * its permutation and record; another kind is left alone. */
#define RVQB_SLOT_free_crf_run 1718
typedef void (*rvqb_fn_free_crf_run)(void* run);

/* Slot 1719. The kind word of a prepared training run: 0 for L-BFGS, 1 for SGD. */
#define RVQB_SLOT_get_kind_crf_run 1719
typedef uint32_t (*rvqb_fn_get_kind_crf_run)(const void* run);

/* Slot 1720. Overwrites the kind word of a prepared training run (0 L-BFGS, 1 SGD) with kind;
 * free_crf_run frees the run by that word, so a wrong kind leaks or misfrees it. */
#define RVQB_SLOT_set_kind_crf_run 1720
typedef void (*rvqb_fn_set_kind_crf_run)(void* run, uint32_t kind);

/* Slot 1721. Runs liblbfgs over the run; a negative status (or a trainer without sequences,
 * which is not optimized) gives the failure flag and "LBFGS optimization failure". The latest
 * accepted weights become the trainer's; the model built from it goes to the result and is
 * returned. */
#define RVQB_SLOT_run_lbfgs_crf 1721
typedef struct crf_model* (*rvqb_fn_run_lbfgs_crf)(struct crf_lbfgs_run* run,
    struct crf_train_result* result);

/* Slot 1722. Trains the prepared SGD run: stochastic gradient epochs over its shuffled sequences
 * with its t0, lambda, epoch limit and epsilon, keeping the best epoch's weights in the trainer
 * (each epoch's objective printed "log likelihood: %f\n" on standard error). A failed run (an
 * objective that is not finite, or a trainer without sequences, which is not optimized) sets
 * result's failure flag and message "SGD optimization failure."; no report. Returns the model
 * built from the trainer's weights, also stored in result (when not null); the caller frees it
 * with free_crf_model. Null for a null run, a run without trainer, or no memory. */
#define RVQB_SLOT_run_sgd_crf 1722
typedef struct crf_model* (*rvqb_fn_run_sgd_crf)(struct crf_sgd_run* run,
    struct crf_train_result* result);

/* Slot 1723. Evaluates the training objective of the filled, indexed trainer t at the weights x
 * (one per feature) on the trainer's host thread count (less than 1 counts as 1): f, when f is
 * not null, gets the value training minimizes (the negative log-likelihood, with the L2 term
 * when the trainer has one) and g, one entry per feature, its gradient. Prints the time spent on
 * standard error. Returns 0. */
#define RVQB_SLOT_evaluate_crf_trainer 1723
typedef int32_t (*rvqb_fn_evaluate_crf_trainer)(struct crf_trainer* t, const double* x, double* f,
    double* g);

/* Slot 1744. Frees an L-BFGS settings record. */
#define RVQB_SLOT_free_crf_lbfgs_settings 1744
typedef void (*rvqb_fn_free_crf_lbfgs_settings)(struct crf_lbfgs_settings* s);

/* Slot 1745. The convergence epsilon of the L-BFGS settings s: the run stops once the gradient's
 * norm drops under epsilon times the weights' norm (at least 1). 0 at creation. */
#define RVQB_SLOT_get_epsilon_crf_lbfgs_settings 1745
typedef double (*rvqb_fn_get_epsilon_crf_lbfgs_settings)(const struct crf_lbfgs_settings* s);

/* Slot 1746. The most line-search trials per L-BFGS iteration held in the settings s; 0 at
 * creation. */
#define RVQB_SLOT_get_line_search_crf_lbfgs_settings 1746
typedef uint32_t (*rvqb_fn_get_line_search_crf_lbfgs_settings)(const struct crf_lbfgs_settings* s);

/* Slot 1747. The most L-BFGS iterations of a run held in the settings s (0: until convergence);
 * 0 at creation. */
#define RVQB_SLOT_get_iterations_crf_lbfgs_settings 1747
typedef uint32_t (*rvqb_fn_get_iterations_crf_lbfgs_settings)(const struct crf_lbfgs_settings* s);

/* Slot 1748. The least number of times a feature must occur in the training sequences to be
 * kept, held in the L-BFGS settings s; 0 at creation. */
#define RVQB_SLOT_get_min_frequency_crf_lbfgs_settings 1748
typedef uint32_t (*rvqb_fn_get_min_frequency_crf_lbfgs_settings)(
    const struct crf_lbfgs_settings* s);

/* Slot 1749. The number of threads that evaluate the objective in an L-BFGS run, held in the
 * settings s; 0 at creation. */
#define RVQB_SLOT_get_threads_crf_lbfgs_settings 1749
typedef uint32_t (*rvqb_fn_get_threads_crf_lbfgs_settings)(const struct crf_lbfgs_settings* s);

/* Slot 1750. Sets the convergence epsilon of the L-BFGS settings s: the run stops once the
 * gradient's norm drops under epsilon times the weights' norm (at least 1). */
#define RVQB_SLOT_set_epsilon_crf_lbfgs_settings 1750
typedef void (*rvqb_fn_set_epsilon_crf_lbfgs_settings)(struct crf_lbfgs_settings* s,
    double epsilon);

/* Slot 1751. Sets to n the least number of times a feature must occur in the training sequences
 * to be kept, in the L-BFGS settings s. */
#define RVQB_SLOT_set_min_frequency_crf_lbfgs_settings 1751
typedef void (*rvqb_fn_set_min_frequency_crf_lbfgs_settings)(struct crf_lbfgs_settings* s,
    uint32_t n);

/* Slot 1752. Sets to n the most line-search trials per L-BFGS iteration, in the settings s. */
#define RVQB_SLOT_set_line_search_crf_lbfgs_settings 1752
typedef void (*rvqb_fn_set_line_search_crf_lbfgs_settings)(struct crf_lbfgs_settings* s,
    uint32_t n);

/* Slot 1753. Sets to n the most L-BFGS iterations of a run (0: until convergence), in the
 * settings s. */
#define RVQB_SLOT_set_iterations_crf_lbfgs_settings 1753
typedef void (*rvqb_fn_set_iterations_crf_lbfgs_settings)(struct crf_lbfgs_settings* s, uint32_t n);

/* Slot 1754. Sets to n the number of threads that evaluate the objective in an L-BFGS run, in
 * the settings s. */
#define RVQB_SLOT_set_threads_crf_lbfgs_settings 1754
typedef void (*rvqb_fn_set_threads_crf_lbfgs_settings)(struct crf_lbfgs_settings* s, uint32_t n);

/* Slot 1755. Frees a settings record of kind 0 (L-BFGS) or 1 (SGD); another kind is left alone. */
#define RVQB_SLOT_free_crf_settings 1755
typedef void (*rvqb_fn_free_crf_settings)(void* settings);

/* Slot 1756. The kind word of the SGD settings s: 0 at creation; the host sets 1 (SGD), which
 * free_crf_settings needs to free them. */
#define RVQB_SLOT_get_kind_crf_sgd_settings 1756
typedef uint32_t (*rvqb_fn_get_kind_crf_sgd_settings)(const struct crf_sgd_settings* s);

/* Slot 1757. Sets the kind word of the SGD settings s to kind; set 1 (SGD) so that
 * free_crf_settings frees them (it leaves a kind other than 0 or 1 alone). */
#define RVQB_SLOT_set_kind_crf_sgd_settings 1757
typedef void (*rvqb_fn_set_kind_crf_sgd_settings)(struct crf_sgd_settings* s, uint32_t kind);

/* Slot 1758. Frees the settings. */
#define RVQB_SLOT_free_crf_sgd_settings 1758
typedef void (*rvqb_fn_free_crf_sgd_settings)(struct crf_sgd_settings* s);

/* Slot 1759. The convergence epsilon of the SGD settings s: the run ends once the objective's
 * improvement over the last 10 epochs drops under it. 0 at creation. */
#define RVQB_SLOT_get_epsilon_crf_sgd_settings 1759
typedef double (*rvqb_fn_get_epsilon_crf_sgd_settings)(const struct crf_sgd_settings* s);

/* Slot 1760. The most epochs (passes over the training sequences) of an SGD run, held in the
 * settings s; 0 at creation. */
#define RVQB_SLOT_get_epochs_crf_sgd_settings 1760
typedef uint32_t (*rvqb_fn_get_epochs_crf_sgd_settings)(const struct crf_sgd_settings* s);

/* Slot 1761. The least number of times a feature must occur in the training sequences to be
 * kept, held in the SGD settings s; 0 at creation. */
#define RVQB_SLOT_get_min_frequency_crf_sgd_settings 1761
typedef uint32_t (*rvqb_fn_get_min_frequency_crf_sgd_settings)(const struct crf_sgd_settings* s);

/* Slot 1762. Sets the convergence epsilon of the SGD settings s: the run ends once the
 * objective's improvement over the last 10 epochs drops under epsilon. */
#define RVQB_SLOT_set_epsilon_crf_sgd_settings 1762
typedef void (*rvqb_fn_set_epsilon_crf_sgd_settings)(struct crf_sgd_settings* s, double epsilon);

/* Slot 1763. Sets to n the least number of times a feature must occur in the training sequences
 * to be kept, in the SGD settings s. */
#define RVQB_SLOT_set_min_frequency_crf_sgd_settings 1763
typedef void (*rvqb_fn_set_min_frequency_crf_sgd_settings)(struct crf_sgd_settings* s, uint32_t n);

/* Slot 1764. Sets to n the most epochs (passes over the training sequences) of an SGD run, in
 * the settings s. */
#define RVQB_SLOT_set_epochs_crf_sgd_settings 1764
typedef void (*rvqb_fn_set_epochs_crf_sgd_settings)(struct crf_sgd_settings* s, uint32_t n);

/* Slot 1765. The trained model; null for a kind other than 0 or 1. */
#define RVQB_SLOT_get_model_crf_train_result 1765
typedef struct crf_model* (*rvqb_fn_get_model_crf_train_result)(const struct crf_train_result* r);

/* Slot 1766. The message text; null for a kind other than 0 or 1. */
#define RVQB_SLOT_get_message_crf_train_result 1766
typedef const char* (*rvqb_fn_get_message_crf_train_result)(const struct crf_train_result* r);

/* Slot 1767. The failure flag; 0 for a kind other than 0 or 1. */
#define RVQB_SLOT_get_failed_crf_train_result 1767
typedef uint32_t (*rvqb_fn_get_failed_crf_train_result)(const struct crf_train_result* r);

/* Slot 1768. Frees the message and the record (kinds 0 and 1; another kind is left alone). */
#define RVQB_SLOT_free_crf_train_result 1768
typedef void (*rvqb_fn_free_crf_train_result)(struct crf_train_result* r);

/* Slot 1769. The kind word of the training result r: 0 at creation; the result's readers and
 * free_crf_train_result act only on kinds 0 and 1. */
#define RVQB_SLOT_get_kind_crf_train_result 1769
typedef uint32_t (*rvqb_fn_get_kind_crf_train_result)(const struct crf_train_result* r);

/* Slot 1770. Sets the kind word of the training result r to kind; the result's readers and
 * free_crf_train_result act only on kinds 0 and 1, so another kind makes them answer null or 0
 * and leave r alone. */
#define RVQB_SLOT_set_kind_crf_train_result 1770
typedef void (*rvqb_fn_set_kind_crf_train_result)(struct crf_train_result* r, uint32_t kind);

/* Slot 1803. The number of threads the trainer t evaluates on for a host-driven evaluation
 * (evaluate_crf_trainer; less than 1 counts as 1). */
#define RVQB_SLOT_get_host_threads_crf_trainer 1803
typedef uint32_t (*rvqb_fn_get_host_threads_crf_trainer)(const struct crf_trainer* t);

/* Slot 1804. The model of the trainer's features and weights; null when no memory. */
#define RVQB_SLOT_new_crf_model_from_trainer 1804
typedef struct crf_model* (*rvqb_fn_new_crf_model_from_trainer)(struct crf_trainer* t);

/* Slot 1805. Stops a running control thread, then frees the trainer and all it holds (not the
 * checkpoint file text); nothing for null. */
#define RVQB_SLOT_free_crf_trainer 1805
typedef void (*rvqb_fn_free_crf_trainer)(struct crf_trainer* t);

/* Slot 1806. The longest sequence, computed from the sequences (and stored). */
#define RVQB_SLOT_compute_longest_crf_trainer 1806
typedef uint32_t (*rvqb_fn_compute_longest_crf_trainer)(struct crf_trainer* t);

/* Slot 1807. Creates the objective terms: flag 1, coefficient 0.01, zeroed latest weights. 1, or
 * 0. */
#define RVQB_SLOT_alloc_objective_crf_trainer 1807
typedef int32_t (*rvqb_fn_alloc_objective_crf_trainer)(struct crf_trainer* t);

/* Slot 1808. Creates the label scratch when absent. 1, or 0. */
#define RVQB_SLOT_alloc_label_scratch_crf_trainer 1808
typedef int32_t (*rvqb_fn_alloc_label_scratch_crf_trainer)(struct crf_trainer* t);

/* Slot 1809. Creates the potential matrix ((L+1)^2 zeros) and points the lattice at it. 1, or 0. */
#define RVQB_SLOT_alloc_potentials_crf_trainer 1809
typedef int32_t (*rvqb_fn_alloc_potentials_crf_trainer)(struct crf_trainer* t);

/* Slot 1810. The number of features. */
#define RVQB_SLOT_get_feature_count_crf_trainer 1810
typedef uint32_t (*rvqb_fn_get_feature_count_crf_trainer)(const struct crf_trainer* t);

/* Slot 1811. Creates the lattice (L, longest), the zeroed weights and label scratch, and the
 * state, transition, start and end lists. 1, or 0 when no memory. */
#define RVQB_SLOT_index_crf_trainer 1811
typedef int32_t (*rvqb_fn_index_crf_trainer)(struct crf_trainer* t);

/* Slot 1812. Creates the lattice for length positions when absent. 1, or 0. */
#define RVQB_SLOT_alloc_lattice_crf_trainer 1812
typedef int32_t (*rvqb_fn_alloc_lattice_crf_trainer)(struct crf_trainer* t, uint32_t length);

/* Slot 1813. Stores fn as the trainer t's host callback, called with two pointers by
 * call_callback_crf_trainer; null removes it. */
#define RVQB_SLOT_set_callback_crf_trainer 1813
typedef void (*rvqb_fn_set_callback_crf_trainer)(struct crf_trainer* t,
    void (*fn)(void* a, void* b));

/* Slot 1814. Sets to threads the number of threads the trainer t evaluates on for a host-driven
 * evaluation (evaluate_crf_trainer; less than 1 counts as 1). */
#define RVQB_SLOT_set_host_threads_crf_trainer 1814
typedef void (*rvqb_fn_set_host_threads_crf_trainer)(struct crf_trainer* t, uint32_t threads);

/* Slot 1815. Calls the host callback with a and b; nothing when none is set. */
#define RVQB_SLOT_call_callback_crf_trainer 1815
typedef void (*rvqb_fn_call_callback_crf_trainer)(struct crf_trainer* t, void* a, void* b);

/* Slot 1816. Copies one weight per feature of the trainer t from the caller's array weights into
 * the trainer's own weights (made, all 0, when it has none yet); with weights null only that
 * creation happens. */
#define RVQB_SLOT_set_weights_crf_trainer 1816
typedef void (*rvqb_fn_set_weights_crf_trainer)(struct crf_trainer* t, const double* weights);

/* Slot 1817. Fills and indexes the trainer from the host's lists (the settings' minimum
 * frequency), creates the potential matrix, sets lambda = 1 / N, calibrates t0 and shuffles a
 * permutation of the sequences; the weights start at 0, period 10. Null when no memory. */
#define RVQB_SLOT_prepare_sgd_crf 1817
typedef struct crf_sgd_run* (*rvqb_fn_prepare_sgd_crf)(struct crf_list* sequences, void* ignored,
    struct crf_list* templates, const struct crf_sgd_settings* settings,
    struct crf_trainer* trainer);

/* Slot 1818. Fills the trainer from the host's token tables and template records (the settings'
 * minimum frequency), indexes it, creates the lattice, label scratch, objective terms and
 * potential matrix, sets the thread count, and returns a run of F zero variables; null when no
 * memory. */
#define RVQB_SLOT_prepare_lbfgs_crf 1818
typedef struct crf_lbfgs_run* (*rvqb_fn_prepare_lbfgs_crf)(struct crf_list* sequences,
    void* ignored, struct crf_list* templates, const struct crf_lbfgs_settings* settings,
    struct crf_trainer* trainer);

/* ---- case semantics and accent tables, the automaton tokenizer */

/* Slot 28. The process's 256-byte lower-case table. */
#define RVQB_SLOT_get_lower_table_case 28
typedef const uint8_t* (*rvqb_fn_get_lower_table_case)(void);

/* Slot 29. Release rule above; nothing for null. */
#define RVQB_SLOT_free_case_semantic 29
typedef void (*rvqb_fn_free_case_semantic)(struct case_semantic* cs, uint32_t owner);

/* Slot 30. Copies word through the lower-case / upper-case table into out (reserving its length
 * + 10 bytes). */
#define RVQB_SLOT_tolower_d_string_case 30
typedef void (*rvqb_fn_tolower_d_string_case)(struct d_string* out, const char* word);

/* Slot 31. The text form read from an open stream; null when no memory. */
#define RVQB_SLOT_load_from_txt_stream_case_semantic 31
typedef struct case_semantic* (*rvqb_fn_load_from_txt_stream_case_semantic)(FILE* stream);

/* Slot 32. The text form read from path ("r"); null after "Unable to open %s.", or when no
 * memory. */
#define RVQB_SLOT_load_from_txt_file_case_semantic 32
typedef struct case_semantic* (*rvqb_fn_load_from_txt_file_case_semantic)(const char* path);

/* ---- character maps and conversions between encodings */

/* Slot 78. Releases one hold on the character-map set cm under the owner key owner. Nothing
 * happens for a null cm or a key that is not cm's owner. For the owner, a count greater than 1
 * drops by one; otherwise the set is freed with its Japanese and two-byte tables and its byte
 * maps released under that key. A rebuild over a memory image (key -1) frees only what the
 * rebuild made, and nothing when it lives in a region. */
#define RVQB_SLOT_release_chmap 78
typedef void (*rvqb_fn_release_chmap)(struct chmap* cm, uint32_t owner);

/* Slot 79. Converts length bytes of text from source into target (the target first, as in every
 * operation of this family). Latin-1 and UTF-8 convert between themselves without a chmap; two
 * Japanese encodings through their pair table; anything else through 16-bit units. */
#define RVQB_SLOT_map_map_chmap_with_len 79
typedef int32_t (*rvqb_fn_map_map_chmap_with_len)(struct d_string* out, const char* text,
    uint32_t length, uint32_t target, uint32_t source, const struct chmap* cm);

/* Slot 80. Converts the NUL-terminated text from the encoding id source into the encoding id
 * target (note the order: target first) and stores the result, NUL-terminated, in the caller's
 * string out (reset first). Latin-1 (3) and UTF-8 (85) convert between themselves without cm;
 * two Japanese encodings go through cm's pair table; anything else through 16-bit units and cm's
 * tables. Naming one id for both warns "Source and target encodings are the same" and converts
 * anyway. Returns 1 on success (an empty text gives ""), 0 without a report for an id no table
 * serves, a table cm (may be null) lacks, or no memory. */
#define RVQB_SLOT_map_map_chmap 80
typedef int32_t (*rvqb_fn_map_map_chmap)(struct d_string* out, const char* text, uint32_t target,
    uint32_t source, const struct chmap* cm);

/* Slot 81. With positions (entry i: source offset of the character that gave output byte i) and
 * end offsets (entry i: offset of that character's last source byte), each optional; work_a and
 * work_b are the caller's work arrays (a missing one is made for the call). Positions through
 * 16-bit units come only from a UTF-8 source; the Japanese pair tables give none. */
#define RVQB_SLOT_map_map_chmap_with_len_pos 81
typedef int32_t (*rvqb_fn_map_map_chmap_with_len_pos)(struct d_string* out,
    struct int_array* positions, struct int_array* ends, const char* text, uint32_t length,
    uint32_t target, uint32_t source, const struct chmap* cm, struct int_array* work_a,
    struct int_array* work_b);

/* Slot 82. Converts the NUL-terminated text from the encoding id source into the encoding id
 * target (target first) into the caller's string out (reset first), NUL-terminated. positions
 * (may be null) gets for each output byte the byte offset in text of the character it came from,
 * ends (may be null) that character's last byte offset. Offsets are exact only from a UTF-8
 * source; another source through 16-bit units warns "Positions can only be returned for UTF-8.
 * Source encoding is '%s'" and leaves them unwritten, and Japanese-to-Japanese gives none.
 * work_a and work_b are reusable scratch arrays (either may be null: one is made for the call).
 * Returns 1 on success, 0 without a report for an id no table serves, a table cm lacks, or no
 * memory. */
#define RVQB_SLOT_map_map_chmap_with_pos 82
typedef int32_t (*rvqb_fn_map_map_chmap_with_pos)(struct d_string* out, struct int_array* positions,
    struct int_array* ends, const char* text, uint32_t target, uint32_t source,
    const struct chmap* cm, struct int_array* work_a, struct int_array* work_b);

/* Slot 83. Resets the caller's string out and encodes into it the NUL-terminated 16-bit units
 * into the encoding id target through cm's tables (none needed for UTF-8, 85), NUL-terminated; a
 * unit the target cannot hold becomes a space (a NUL byte for Big5). positions (may be null;
 * grows as needed) gets for each output byte the index of the unit it came from. Returns 1 on
 * success, 0 without a report for ascii (1), an id no table serves, a table cm lacks, or no
 * memory. */
#define RVQB_SLOT_fromuni16_with_pos_map_chmap 83
typedef int32_t (*rvqb_fn_fromuni16_with_pos_map_chmap)(struct d_string* out,
    struct int_array* positions, const uint16_t* units, uint32_t target, const struct chmap* cm);

/* Slot 84. Encodes count units into target; a unit the target cannot hold becomes a space. With
 * positions, entry i is the index of the unit output byte i came from. */
#define RVQB_SLOT_fromuni16_with_len_map_chmap 84
typedef int32_t (*rvqb_fn_fromuni16_with_len_map_chmap)(struct d_string* out,
    struct int_array* positions, const uint16_t* units, uint32_t count, uint32_t target,
    const struct chmap* cm);

/* Slot 85. Decodes text of source into units; with positions entry k is the byte offset of unit
 * k's character and one entry after the last holds the length. Positions are given for UTF-8,
 * the single-byte code pages and the two-byte families (Big5, GB, EUC-KR, EUC-JP, Shift-JIS);
 * asked for another source (ISO-2022-JP) they give the warning and stay unwritten. */
#define RVQB_SLOT_touni_map_chmap 85
typedef int32_t (*rvqb_fn_touni_map_chmap)(struct d_ustring* out, struct int_array* positions,
    const char* text, uint32_t length, uint32_t source, const struct chmap* cm);

/* Slot 86. Opens and reads the chmap file at path (its integrity prefix checked when present)
 * and returns the character-map set with count 0 and owner key 0; the caller gives it back with
 * release_chmap under key 0. Returns null after reporting "Unable to open %s.", "Corrupted file:
 * %s.\n", "Unknown file type in %s.", "Incorrect file type (%u)\n" (a wrong body tag or a
 * damaged ISO-8859 table list) or "Unknown version (%u)\n". A Japanese table or byte map that
 * fails to read is reported and leaves its slot empty; the set still loads. */
#define RVQB_SLOT_load_chmap 86
typedef struct chmap* (*rvqb_fn_load_chmap)(const char* path);

/* Slot 87. A new deterministic, minimal and pruned automaton: fso with each band-0 byte label b
 * replaced by each of its alternatives (the string value of the one-byte key b in alternatives,
 * else b alone; a byte-0 label has none and is dropped), each alternative re-encoded from source
 * into target through cm as a path of its bytes (kept as it is without cm, or when it re-encodes
 * to no byte). Labels greater than 255 pass unchanged. With several bands a path's first
 * transition carries the other bands' labels, later ones their epsilon symbols. fso (not null)
 * is unchanged; alternatives may be null. The caller releases the new automaton with
 * FSO_release. Returns null, without a report, when fso has no band or more than the bands
 * supported, or no memory. */
#define RVQB_SLOT_map_fso_chmap 87
typedef struct fsobject* (*rvqb_fn_map_fso_chmap)(struct fsobject* fso,
    struct hash_string* alternatives, uint32_t source, uint32_t target, const struct chmap* cm);

/* Slot 88. Decodes each line of input from source and writes its units; stops with 0 at the
 * first line that fails (the lines before it written). 0 for an empty input. */
#define RVQB_SLOT_touni16_file_chmap 88
typedef int32_t (*rvqb_fn_touni16_file_chmap)(FILE* output, FILE* input, uint32_t source,
    const struct chmap* cm);

/* Slot 89. Reads the open byte stream input line by line (line ends kept), decodes each line
 * from the encoding id source through cm's tables into 16-bit units in a temporary file (removed
 * afterwards), then writes the whole text as UTF-8 to the open stream output. Neither stream is
 * opened or closed here. Returns 1 when a line was written; 0, with nothing written, for an
 * empty input, a line that fails to decode (an id no table serves, a table cm lacks, a CP1252
 * undefined byte), a temporary file that cannot be made, or no memory. Reports nothing of its
 * own. */
#define RVQB_SLOT_toutf8_file_chmap 89
typedef int32_t (*rvqb_fn_toutf8_file_chmap)(FILE* output, FILE* input, uint32_t source,
    const struct chmap* cm);

/* Slot 90. Encodes each 16-bit line of input (up to the end, or a line whose first unit is 0)
 * into target; a unit the target cannot hold becomes a space. The result of the last line; 0
 * without any line. */
#define RVQB_SLOT_fromuni16_file_chmap 90
typedef int32_t (*rvqb_fn_fromuni16_file_chmap)(FILE* output, FILE* input, uint32_t target,
    const struct chmap* cm);

/* Slot 91. Reads the open UTF-8 stream input line by line (line ends kept) and writes its text
 * to the open stream output encoded into the encoding id target through cm's tables (a character
 * the target cannot hold becomes a space, a NUL byte for Big5), by way of a temporary 16-bit
 * file removed afterwards. Neither stream is opened or closed here. Returns the result of the
 * last line: 1 when it converted, 0 when it failed (an id no table serves, a table cm lacks;
 * that line is not written). 0 for an empty input, a temporary file that cannot be made, or no
 * memory. Reports nothing of its own. */
#define RVQB_SLOT_fromutf8_file_chmap 91
typedef int32_t (*rvqb_fn_fromutf8_file_chmap)(FILE* output, FILE* input, uint32_t target,
    const struct chmap* cm);

/* Slot 92. Reads everything the open stream input holds from its position to its end, converts
 * it from the encoding id source into the encoding id target (target first) and writes the
 * result to the open stream output. Latin-1 (3) and UTF-8 (85) convert between themselves
 * without cm; two Japanese encodings go through cm's pair table (the output then ends at its
 * first NUL byte); anything else through 16-bit units and cm's tables. Returns 1 on success and
 * for an empty input (nothing written); 0 when the conversion fails (an id no table serves, a
 * table cm lacks; whatever it left is written) or no memory. Neither stream is opened or closed;
 * one id for both gives the warning "Source and target encodings are the same". */
#define RVQB_SLOT_map_map_file_chmap 92
typedef int32_t (*rvqb_fn_map_map_file_chmap)(FILE* output, FILE* input, uint32_t target,
    uint32_t source, const struct chmap* cm);

/* Slot 93. Empties the caller's 16-bit string out and decodes into it length bytes of text (0:
 * up to the first NUL) from the encoding id source (85 UTF-8 needs no table; the others use cm's
 * ISO-8859, code-page, Big5, GB, Korean or Japanese table), NUL-terminated. cm may be null for
 * UTF-8 only. Returns 1 on success, 0 without a report for an id no table serves, a table cm
 * lacks, a CP1252 text holding one of its undefined bytes, or no memory. */
#define RVQB_SLOT_touni16_map_chmap 93
typedef int32_t (*rvqb_fn_touni16_map_chmap)(struct d_ustring* out, const char* text,
    uint32_t length, uint32_t source, const struct chmap* cm);

/* Slot 1853. Resets the caller's string out and encodes into it the NUL-terminated 16-bit units
 * into the encoding id target (85 UTF-8 needs no table; the others use cm's tables),
 * NUL-terminated. A unit a single-byte or GB target cannot hold becomes a space (a Big5 one a
 * NUL byte). cm may be null for UTF-8 only. Returns 1 on success, 0 without a report for ascii
 * (1), an id no table serves, a table cm lacks, or no memory. */
#define RVQB_SLOT_fromuni16_map_chmap 1853
typedef int32_t (*rvqb_fn_fromuni16_map_chmap)(struct d_string* out, const uint16_t* units,
    uint32_t target, const struct chmap* cm);

/* ---- term classifiers, class-list matcher, Chinese conversion dictionary */

/* Slot 94. Holder with reference count 0 and owner key 0; null when no memory. */
#define RVQB_SLOT_new_match_offsets_classifier 94
typedef struct match_offsets* (*rvqb_fn_new_match_offsets_classifier)(void);

/* Slot 95. Class id of the term, 0 when absent: string hash value + 1, else compound value, else
 * the automaton's terminal value. */
#define RVQB_SLOT_get_class_classifier 95
typedef uint32_t (*rvqb_fn_get_class_classifier)(const char* term, char separator,
    struct classifier* c);

/* Slot 97. Owner -1 on a rebuilt classifier: a mapped one is unmapped and its region freed; a
 * heap rebuild frees what it copied. Otherwise the owner-key rule; the last reference releases
 * every part. */
#define RVQB_SLOT_release_classifier 97
typedef void (*rvqb_fn_release_classifier)(struct classifier* c, int32_t owner);

/* Slot 98. Writes the flat image to stream; its size into *size when given. 1, or 0 when no
 * memory. */
#define RVQB_SLOT_write_mmap_classifier 98
typedef int32_t (*rvqb_fn_write_mmap_classifier)(struct classifier* c, FILE* stream,
    uint64_t* size);

/* Slot 99. Writes the classifier's flat memory image to a new file at path (replacing one that
 * exists), the form get_mmap_classifier_with_plmr maps; stores the image's size into *size when
 * size is not null. 1 on success; 0 after "%s: cannot open file for writing\n" when the file
 * cannot be created, and 0 with no report of its own when there is no memory for the image or
 * the file cannot be written or closed. */
#define RVQB_SLOT_create_mmapfile_classifier 99
typedef int32_t (*rvqb_fn_create_mmapfile_classifier)(struct classifier* c, const char* path,
    uint64_t* size);

/* Slot 100. Another owner's release does nothing; the last reference frees the holder. */
#define RVQB_SLOT_free_match_offsets_classifier 100
typedef void (*rvqb_fn_free_match_offsets_classifier)(struct match_offsets* holder, int32_t owner);

/* Slot 101. Another owner's release does nothing; the last reference releases the parts and
 * frees the record; otherwise the count drops. */
#define RVQB_SLOT_free_clmatcher 101
typedef void (*rvqb_fn_free_clmatcher)(struct clmatcher* m, int32_t owner);

/* Slot 102. 1 and the term's information string in out, or 0. */
#define RVQB_SLOT_get_info_string_classifier 102
typedef uint32_t (*rvqb_fn_get_info_string_classifier)(struct d_string* out, const char* term,
    void* ignored, struct classifier* c);

/* Slot 103. Looks the whole tokenized text up as one term and cuts its information at separator
 * into pieces ended by byte 0 in out; returns the pieces, 0 when absent. */
#define RVQB_SLOT_get_info_strings_clmatcher 103
typedef uint32_t (*rvqb_fn_get_info_strings_clmatcher)(struct d_string* out, const char* text,
    struct clmatcher* m, char separator);

/* Slot 104. Maps an image file read-only and rebuilds its records in a region; null after "%s:
 * cannot open file\n", "mmap() load error\n" or a rebuild failure. */
#define RVQB_SLOT_get_mmap_classifier_with_plmr 104
typedef struct classifier* (*rvqb_fn_get_mmap_classifier_with_plmr)(const char* path);

/* Slot 105. Null after "Cannot open %s.\n" or "Unknown file type in %s.\n". */
#define RVQB_SLOT_load_classifier 105
typedef struct classifier* (*rvqb_fn_load_classifier)(const char* path);

/* Slot 106. Null after "Unable to open %s." or "Unknwon file type n %s.". */
#define RVQB_SLOT_load_clmatcher 106
typedef struct clmatcher* (*rvqb_fn_load_clmatcher)(const char* path);

/* Slot 107. A classifier from a file of 'term,information' lines: a string codec over the
 * information bytes, then a match hash (use_match_hash set) or a sampled string hash. Reference
 * count 0, its codec attached. Null after "Unable to open %s." or a build failure. */
#define RVQB_SLOT_scan_info_in_filename_for_string 107
typedef struct classifier* (*rvqb_fn_scan_info_in_filename_for_string)(const char* path,
    char ignored, char separator, uint32_t use_match_hash);

/* Slot 108. Writes 106, 20398493 and the stored form to path ("wb"); 0 when it cannot be opened,
 * else the result of closing the stream. */
#define RVQB_SLOT_save_classifier 108
typedef int32_t (*rvqb_fn_save_classifier)(const char* path, struct classifier* c);

/* Slot 109. 1 when a prefix of path is a known multi-part term: prefix gets the path cut after
 * the match, information its string. */
#define RVQB_SLOT_match_path_prefix_classifier 109
typedef uint32_t (*rvqb_fn_match_path_prefix_classifier)(struct d_string* prefix,
    struct d_string* information, const char* path, struct classifier* c,
    struct match_offsets* holder);

/* Slot 110. The term's (class id, percentage) pairs copied into out (two u32 each); returns
 * their number, 0 without percent information or when absent. */
#define RVQB_SLOT_get_percent_info_classifier 110
typedef uint32_t (*rvqb_fn_get_percent_info_classifier)(uint32_t* out, void* ignored1,
    const char* term, void* ignored2, struct classifier* c, struct match_offsets* holder);

/* Slot 111. Phrase matching through the match hash: token pairs and byte offsets per match, out
 * gets each match's information string ended by byte 0. Returns the matches (0 without string
 * information; a warning without match hash). */
#define RVQB_SLOT_match_info_strings_classifier 111
typedef uint32_t (*rvqb_fn_match_info_strings_classifier)(struct int_array* token_pairs,
    struct int_array* offsets, struct d_string* out, const char* text, char separator,
    struct classifier* c, uint32_t mode, uint32_t single_part, struct match_offsets* holder);

/* Slot 112. Matches the classifier's phrases in text: token pairs get (first token, last token)
 * and offsets (start byte, end byte) per match, out each match's information string ended by
 * byte 0. Returns the matches. */
#define RVQB_SLOT_match_clmatcher 112
typedef uint32_t (*rvqb_fn_match_clmatcher)(struct int_array* token_pairs,
    struct int_array* offsets, struct d_string* out, const char* text, uint32_t mode,
    struct clmatcher* m);

/* Slot 1874. Null when the file cannot be opened or its second word is not 98108338, after "%s:
 * cannot open file", "%s: empty file" or "%s: incorrect file type" with the path. */
#define RVQB_SLOT_load_gb_dict 1874
typedef struct gb_dict* (*rvqb_fn_load_gb_dict)(const char* path);

/* Slot 1886. Null, without a message, for another tag or version, or when a part cannot be read. */
#define RVQB_SLOT_read_gb_dict 1886
typedef struct gb_dict* (*rvqb_fn_read_gb_dict)(FILE* stream);

/* Slot 1893. Converts text (NUL-terminated units) into out. A whole text found in the chosen
 * classifier gives each replacement followed by a 0 unit and returns their number. Otherwise,
 * with per_character set, each unit takes its first replacement or stays, and the converted text
 * is delivered (returning 1) when any unit was found; else 0 and an empty out. */
#define RVQB_SLOT_convert_gb_dict 1893
typedef int32_t (*rvqb_fn_convert_gb_dict)(struct d_ustring* out, const uint16_t* text,
    struct gb_dict* d, int32_t direction, int32_t per_character);

/* Slot 1932. Releases both classifiers and the chmap under owner and frees the record. */
#define RVQB_SLOT_free_gb_dict 1932
typedef void (*rvqb_fn_free_gb_dict)(struct gb_dict* d, int32_t owner);

/* ---- morphology dictionaries: compound lookups and roots */

/* Slot 869. With the context's flag and the dictionary's compound switch, the root list of
 * get_root_from_num_mdic; otherwise the first form of the word mapped through the character map
 * (1, or 0 when unknown). A null context expands nothing. */
#define RVQB_SLOT_get_root_mdic 869
typedef uint32_t (*rvqb_fn_get_root_mdic)(struct d_string* out, const char* word, struct mdic* d,
    struct mdic_context* context, struct mrph_scratch_pool* pool);

/* Slot 874. Parts of word into parts and one analysis string per entry into analyses (both
 * emptied first); with expand, parts are widened by the expansion classifiers or cut by the
 * split table. Unknown entries get ":SUFFIX" (the last) or ":PREFIX". Returns the number of
 * entries, 0 when not decomposed. */
#define RVQB_SLOT_lookup_germanic_mdic 874
typedef uint32_t (*rvqb_fn_lookup_germanic_mdic)(struct d_string* parts, struct d_string* analyses,
    const char* word, struct mdic* d, struct mrph_scratch_pool* pool, uint32_t expand);

/* Slot 875. The same with the lemmas of the entries joined by "#" into lemmas. */
#define RVQB_SLOT_lookup_germanic_mdic_words_only 875
typedef uint32_t (*rvqb_fn_lookup_germanic_mdic_words_only)(struct d_string* parts,
    struct d_string* lemmas, const char* word, struct mdic* d, struct mrph_scratch_pool* pool,
    uint32_t expand);

/* Slot 880. A context: without a path the flag is set; with one, set by a line that begins with
 * "EXPAND_GCOMPOUNDS". Null after "%s: cannot open file\n". */
#define RVQB_SLOT_load_config_mdic_context 880
typedef struct mdic_context* (*rvqb_fn_load_config_mdic_context)(const char* path);

/* ---- grammar tokenizer, sentence tokenizer, token lists, light scratch pool, language names */

/* Slot 1536. The first / next token reading no byte at index bound or beyond, for the
 * character-set, grammar and automaton kinds; null after "Incorrect tokenizer type" for any
 * other kind (and for a null tokenizer). */
#define RVQB_SLOT_first_token_len_tokenizer_o 1536
typedef struct tkzo_state* (*rvqb_fn_first_token_len_tokenizer_o)(struct tokenizer_o* t,
    struct tkzo_state* state, const char* text, uint32_t bound);

/* Slot 1537. The first / next token reading no byte at index bound or beyond, for the
 * character-set, grammar and automaton kinds; null after "Incorrect tokenizer type" for any
 * other kind (and for a null tokenizer). */
#define RVQB_SLOT_next_token_len_tokenizer_o 1537
typedef struct tkzo_state* (*rvqb_fn_next_token_len_tokenizer_o)(struct tokenizer_o* t,
    struct tkzo_state* state, const char* text, uint32_t bound);

/* Slot 992. An empty list; null when no memory. */
#define RVQB_SLOT_new_token_list 992
typedef struct token_list* (*rvqb_fn_new_token_list)(void);

/* Slot 993. Token i's text, start and end; null / 100000000 beyond the count. */
#define RVQB_SLOT_get_end_token_list 993
typedef uint32_t (*rvqb_fn_get_end_token_list)(struct token_list* list, uint32_t i);

/* Slot 994. Token i's text, start and end; null / 100000000 beyond the count. */
#define RVQB_SLOT_get_start_token_list 994
typedef uint32_t (*rvqb_fn_get_start_token_list)(struct token_list* list, uint32_t i);

/* Slot 995. Token i's text, start and end; null / 100000000 beyond the count. */
#define RVQB_SLOT_get_text_token_list 995
typedef const char* (*rvqb_fn_get_text_token_list)(struct token_list* list, uint32_t i);

/* Slot 996. Tokenizes text with t into the list (from index 0); returns the token count. */
#define RVQB_SLOT_fill_token_list 996
typedef uint32_t (*rvqb_fn_fill_token_list)(struct token_list* list, const char* text,
    struct tokenizer_o* t);

/* Slot 997. Release rule above; nothing for null. */
#define RVQB_SLOT_free_token_list 997
typedef void (*rvqb_fn_free_token_list)(struct token_list* list, struct tokenizer_o* t,
    uint32_t owner);

/* Slot 998. A pool with count 0 and owner key 0; null when no memory. */
#define RVQB_SLOT_new_light_scratch_pool 998
typedef struct light_scratch_pool* (*rvqb_fn_new_light_scratch_pool)(void);

/* Slot 1001. Release rule above; nothing for null. */
#define RVQB_SLOT_free_light_scratch_pool 1001
typedef void (*rvqb_fn_free_light_scratch_pool)(struct light_scratch_pool* pool, uint32_t owner);

/* Slot 999. Pattern mode over a dictionary built from a numbered-entry file ('key,value' lines;
 * a match's value is the entry's value + 1); null when it cannot be built. */
#define RVQB_SLOT_build_from_entries_sentence_tkzo 999
typedef struct sentence_tkzo* (*rvqb_fn_build_from_entries_sentence_tkzo)(const char* entries);

/* Slot 1000. Pattern mode over the boundary strings of configuration, cut at separator (null or
 * empty: ","); "\a \b \f \n \r \t" stand for their bytes and an item never ends before its first
 * character. include_boundary 0. Null when no memory. */
#define RVQB_SLOT_build_from_config_str_sentence_tkzo 1000
typedef struct sentence_tkzo* (*rvqb_fn_build_from_config_str_sentence_tkzo)(
    const char* configuration, const char* separator);

/* Slot 1002. Null after "Unable to open %s.\n", "Incorrect file type in %s.\n" (second word not
 * 9238743) or as read_sentence_tkzo. */
#define RVQB_SLOT_load_sentence_tkzo 1002
typedef struct sentence_tkzo* (*rvqb_fn_load_sentence_tkzo)(const char* path);

/* Slot 1003. A pattern-mode tokenizer around patterns (a reference taken when its owner key is
 * 0); null when no memory. */
#define RVQB_SLOT_new_sentence_tkzo 1003
typedef struct sentence_tkzo* (*rvqb_fn_new_sentence_tkzo)(struct fpat* patterns);

/* Slot 1004. Null after "Incorrect file type\n" (another tag, a form cut short, a wrong marker
 * word), "Unknown version\n", or the word tokenizer's or the pattern dictionary's reader's
 * report. */
#define RVQB_SLOT_read_sentence_tkzo 1004
typedef struct sentence_tkzo* (*rvqb_fn_read_sentence_tkzo)(FILE* stream);

/* Slot 1005. Writes the stored form. */
#define RVQB_SLOT_write_sentence_tkzo 1005
typedef void (*rvqb_fn_write_sentence_tkzo)(FILE* stream, struct sentence_tkzo* st);

/* Slot 1006. All sentences of text: (start, end) of sentence k at 2k, 2k + 1 of spans its text
 * at index k of texts. Returns the count (0 for a null tokenizer). */
#define RVQB_SLOT_sentence_spans_sentence_tkzo 1006
typedef uint32_t (*rvqb_fn_sentence_spans_sentence_tkzo)(struct int_array* spans,
    struct sentence_tkzo* st, const char* text);

/* Slot 1007. All sentences of text: (start, end) of sentence k at 2k, 2k + 1 of spans its text
 * at index k of texts. Returns the count (0 for a null tokenizer). */
#define RVQB_SLOT_sentence_texts_sentence_tkzo 1007
typedef uint32_t (*rvqb_fn_sentence_texts_sentence_tkzo)(struct d_strings* texts,
    struct sentence_tkzo* st, const char* text);

/* Slot 1009. A state for st (word mode when it has a word tokenizer); null when no memory. */
#define RVQB_SLOT_new_state_sentence_tkzo 1009
typedef struct sentence_state* (*rvqb_fn_new_state_sentence_tkzo)(struct sentence_tkzo* st);

/* Slot 1010. Releases one reference to the sentence tokenizer st held by owner: nothing when
 * owner is not st's owner (or st is null); with two or more references the count drops; at the
 * last one st is freed with its word tokenizer and boundary patterns (a tokenizer loaded over a
 * mapped image frees only what its loading allocated). */
#define RVQB_SLOT_free_sentence_tkzo 1010
typedef void (*rvqb_fn_free_sentence_tkzo)(struct sentence_tkzo* st, uint32_t owner);

/* Slot 1011 (served by get_nested_buf). The sentence text of the state. */
#define RVQB_SLOT_get_text_sentence_tkzo 1011
typedef struct d_string* (*rvqb_fn_get_text_sentence_tkzo)(struct sentence_state* state);

/* Slot 1014. Frees a state of st, or of word tokenizer t (owner key as for every shared record). */
#define RVQB_SLOT_free_state_sentence_tkzo 1014
typedef void (*rvqb_fn_free_state_sentence_tkzo)(struct sentence_state* state,
    struct sentence_tkzo* st, uint32_t owner);

/* Slot 1015. The first sentence of text in state, then the next ones; null when there is none. */
#define RVQB_SLOT_first_token_sentence_tkzo 1015
typedef struct sentence_state* (*rvqb_fn_first_token_sentence_tkzo)(struct sentence_state* state,
    const char* text, struct sentence_tkzo* st, void* scratch);

/* Slot 1016. The first sentence of text in state, then the next ones; null when there is none. */
#define RVQB_SLOT_next_token_sentence_tkzo 1016
typedef struct sentence_state* (*rvqb_fn_next_token_sentence_tkzo)(struct sentence_state* state,
    const char* text, struct sentence_tkzo* st, void* scratch);

/* Slot 1017. Pattern mode over the first length bytes (100000000: up to the NUL), each sentence
 * at most maximum bytes (the plain forms: 100000000). With a word tokenizer: null after "Cannot
 * handle a sentence tokenizer with an embedded word tokenizer\n". */
#define RVQB_SLOT_first_token_maxlen_length_sentence_tkzo 1017
typedef struct sentence_state* (*rvqb_fn_first_token_maxlen_length_sentence_tkzo)(
    struct sentence_state* state, const char* text, uint32_t length, uint32_t maximum,
    struct sentence_tkzo* st);

/* Slot 1018. Pattern mode over the first length bytes (100000000: up to the NUL), each sentence
 * at most maximum bytes (the plain forms: 100000000). With a word tokenizer: null after "Cannot
 * handle a sentence tokenizer with an embedded word tokenizer\n". */
#define RVQB_SLOT_next_token_maxlen_length_sentence_tkzo 1018
typedef struct sentence_state* (*rvqb_fn_next_token_maxlen_length_sentence_tkzo)(
    struct sentence_state* state, const char* text, uint32_t maximum, struct sentence_tkzo* st);

/* Slot 1019. Pattern mode over the first length bytes (100000000: up to the NUL), each sentence
 * at most maximum bytes (the plain forms: 100000000). With a word tokenizer: null after "Cannot
 * handle a sentence tokenizer with an embedded word tokenizer\n". */
#define RVQB_SLOT_first_token_length_sentence_tkzo 1019
typedef struct sentence_state* (*rvqb_fn_first_token_length_sentence_tkzo)(
    struct sentence_state* state, const char* text, uint32_t length, struct sentence_tkzo* st);

/* Slot 1020. Pattern mode over the first length bytes (100000000: up to the NUL), each sentence
 * at most maximum bytes (the plain forms: 100000000). With a word tokenizer: null after "Cannot
 * handle a sentence tokenizer with an embedded word tokenizer\n". */
#define RVQB_SLOT_next_token_length_sentence_tkzo 1020
typedef struct sentence_state* (*rvqb_fn_next_token_length_sentence_tkzo)(
    struct sentence_state* state, const char* text, struct sentence_tkzo* st);

/* Slot 1021. Word mode over t; scratch is not used. */
#define RVQB_SLOT_first_sentence_words_tkzo 1021
typedef struct sentence_state* (*rvqb_fn_first_sentence_words_tkzo)(struct sentence_state* state,
    const char* text, struct tokenizer_o* t, void* scratch);

/* Slot 1022. Word mode over t; scratch is not used. */
#define RVQB_SLOT_next_sentence_words_tkzo 1022
typedef struct sentence_state* (*rvqb_fn_next_sentence_words_tkzo)(struct sentence_state* state,
    const char* text, struct tokenizer_o* t, void* scratch);

/* Slot 1023. A word-mode state over word tokenizer t; null when no memory. */
#define RVQB_SLOT_new_state_for_tokenizer_sentence_tkzo 1023
typedef struct sentence_state* (*rvqb_fn_new_state_for_tokenizer_sentence_tkzo)(
    struct tokenizer_o* t);

/* Slot 1024. Frees a state of st, or of word tokenizer t (owner key as for every shared record). */
#define RVQB_SLOT_free_state_for_tokenizer_sentence_tkzo 1024
typedef void (*rvqb_fn_free_state_for_tokenizer_sentence_tkzo)(struct tokenizer_o* t,
    struct sentence_state* state, uint32_t owner);

/* Slots 1968 and 2657 (served by get_sixth_nested_buf). The separator text (d_string) of the
 * state. */
#define RVQB_SLOT_get_separator_sentence_tkzo 1968
#define RVQB_SLOT_get_separator_sentence_tkzo_2 2657
typedef struct d_string* (*rvqb_fn_get_separator_sentence_tkzo)(struct sentence_state* state);

/* Slot 2063. Sets out to get_language_short_code(code); nothing when out is null. */
#define RVQB_SLOT_get_language_short_code_d_string 2063
typedef void (*rvqb_fn_get_language_short_code_d_string)(struct d_string* out, int32_t code);

/* Slot 2064. The name of code: a row's name for its base and its UTF-8 code, "RUSSIAN" for 141
 * and 142, "UKRAINIAN" for 131 and 147, the script names of 293-295, 299, 300 and 305, else
 * "DIDED_UNKNOWN_LANGUAGE". Nothing when out is null. */
#define RVQB_SLOT_get_language_name_from_code 2064
typedef void (*rvqb_fn_get_language_name_from_code)(struct d_string* out, int32_t code);

/* Slot 2065. The constant short code of code: a row's for its base and UTF-8 code, "ru" for 141
 * and 142, "uk" for 131 and 147, "zh" for 293 and 294, else "xx". */
#define RVQB_SLOT_get_language_short_code 2065
typedef const char* (*rvqb_fn_get_language_short_code)(int32_t code);

/* Slot 2066. The code of name: a row's name or short code (its base code), "UTF8_" + name or
 * name + "-UTF8" (its UTF-8 code), or one of the code-page names of Russian and Ukrainian; ASCII
 * letters compare without case, whole strings only, the first row that matches wins. 0 when
 * nothing matches or name is null. */
#define RVQB_SLOT_get_language_code_from_name 2066
typedef int32_t (*rvqb_fn_get_language_code_from_name)(const char* name);

/* ---- regular expressions and the parse repository */

/* Slot 531. 1 after writing u32 106, u32 543 and the FSO (type code, body); 0, with nothing
 * written, when the expression does not compile. */
#define RVQB_SLOT_compile_str_to_stream_qreg 531
typedef uint32_t (*rvqb_fn_compile_str_to_stream_qreg)(const char* text, FILE* stream);

/* Slot 532. Compiles the regular expression text with its letters A-Z folded to a-z (except the
 * byte after an unescaped backslash and the bytes inside "(?$" ... ")"), so it matches
 * lower-case input whatever case it was written in, and writes the automaton to the open binary
 * stream: u32 106, u32 543, then the automaton (type code, body). Returns 1 when written; 0,
 * with nothing written and no report, when text is null or does not compile. The stream stays
 * open. */
#define RVQB_SLOT_compile_str_nocase_to_stream_qreg 532
typedef uint32_t (*rvqb_fn_compile_str_nocase_to_stream_qreg)(const char* text, FILE* stream);

/* Slot 533. Compiles the regular expression text and writes the automaton to a new file at path
 * (u32 106, u32 543, then the automaton's type code and body). The expression is compiled first
 * and the file opened ("wb") only then, so a failed compile leaves an existing file as it was.
 * Returns 1 when written; 0, without a report, when text is null or does not compile or the file
 * cannot be opened. */
#define RVQB_SLOT_compile_str_to_file_qreg 533
typedef uint32_t (*rvqb_fn_compile_str_to_file_qreg)(const char* text, const char* path);

/* Slot 534. Compiles the regular expression text with its letters A-Z folded to a-z (except the
 * byte after an unescaped backslash and the bytes inside "(?$" ... ")") and writes the automaton
 * to a new file at path (u32 106, u32 543, then its type code and body). The file is opened
 * ("wb") only after a successful compile, so a failure leaves an existing file as it was.
 * Returns 1 when written; 0, without a report, when text is null or does not compile or the file
 * cannot be opened. */
#define RVQB_SLOT_compile_str_nocase_to_file_qreg 534
typedef uint32_t (*rvqb_fn_compile_str_nocase_to_file_qreg)(const char* text, const char* path);

/* Slot 907. 1. When no use is counted, builds a repository and makes it current; counts one use. */
#define RVQB_SLOT_init_parse_repository 907
typedef uint32_t (*rvqb_fn_init_parse_repository)(void);

/* Slot 909. 0 when no use is counted; else 1, one use less, and at the last one the current
 * repository is released (owner key 0) and none is current. */
#define RVQB_SLOT_release_parse_repository 909
typedef uint32_t (*rvqb_fn_release_parse_repository)(void);

/* Slot 911. Returns the process's current parse repository (the regular-expression, lexer-table
 * and grammar languages), still owned by it, or null when none is current (before
 * init_parse_repository or after its last release). Takes no argument and reports nothing. */
#define RVQB_SLOT_get_parse_repository 911
typedef struct parse_repository* (*rvqb_fn_get_parse_repository)(void);

/* Slot 916. An empty record (no language; message capacity 100), not made current; null when no
 * memory. */
#define RVQB_SLOT_new_parse_repository 916
typedef struct parse_repository* (*rvqb_fn_new_parse_repository)(void);

/* Slot 946. The current repository with the file header (1, 238093); "Nonexistent qlog
 * repository\n" and nothing written when none is current. */
#define RVQB_SLOT_write_rep_qy_parse_repository 946
typedef void (*rvqb_fn_write_rep_qy_parse_repository)(FILE* stream);

/* Slot 947. The repository's own stored form (no file header); every object must be there. */
#define RVQB_SLOT_write_parse_repository 947
typedef void (*rvqb_fn_write_parse_repository)(FILE* stream, struct parse_repository* repository);

/* Slot 950. Replaces the current repository by the one stored at path and counts one use (also
 * after a failure, which leaves none current: the engine then builds its bootstrap parsers per
 * call). The result of closing the file: 0 after a load; 1 when the file cannot be opened ("%s:
 * cannot open file\n") or read ("%s: cannot read file\n") or holds no repository ("%s: incorrect
 * file type (%u)\n", "Incorrect file type (%u)\n", "Unknown version (%u)\n", or the reports of
 * the object readers). A regular file is read into memory once and parsed from there. */
#define RVQB_SLOT_load_parse_repository 950
typedef int32_t (*rvqb_fn_load_parse_repository)(const char* path);

/* Slot 961. Releases one hold on repository under the owner key owner. Nothing happens for a
 * null repository or a key that is not its owner. With a count of 2 or more the count drops by
 * one; otherwise its six lexers and parsers (each released under key 0), its message and the
 * record are freed. Does not change which repository is current. */
#define RVQB_SLOT_free_parse_repository 961
typedef void (*rvqb_fn_free_parse_repository)(struct parse_repository* repository, int32_t owner);

/* ---- light XML documents, flattening and events */

/* Slot 906. At count 0 builds the cache; the count goes up. 1. */
#define RVQB_SLOT_init_nxml 906
typedef uint32_t (*rvqb_fn_init_nxml)(void);

/* Slot 908. 0 when not started; else the count goes down (at 0 the cache is released). 1. */
#define RVQB_SLOT_release_nxml 908
typedef uint32_t (*rvqb_fn_release_nxml)(void);

/* Slot 910. Returns the process-wide cache of the XML lexer and its tree and event grammars,
 * still owned by the layer (do not release it), or null before init_nxml or after the last
 * release_nxml. Reports nothing. */
#define RVQB_SLOT_get_nxml_parsers 910
typedef struct nxml_parsers* (*rvqb_fn_get_nxml_parsers)(void);

/* Slot 912. An empty document (the tree holds only its root); null when no memory. */
#define RVQB_SLOT_new_nxml_doc 912
typedef struct nxml_doc* (*rvqb_fn_new_nxml_doc)(void);

/* Slot 913. Creates a parser context (count 0, owner 0) for parse_str_nxml_doc and the event
 * parses: it holds the last parse's error, the attribute stack and the CDATA limit (none). One
 * thread parses with one context at a time. The caller frees it with free_nxml_parser under key
 * 0. Returns null when memory runs out. */
#define RVQB_SLOT_new_nxml_parser 913
typedef struct nxml_parser* (*rvqb_fn_new_nxml_parser)(void);

/* Slot 914. Creates an empty cache record (no lexer, no grammar; count 0, owner 0) that is not
 * made the process's cache. The caller frees it with release_nxml_parsers under key 0. Returns
 * null when memory runs out. */
#define RVQB_SLOT_new_nxml_parsers 914
typedef struct nxml_parsers* (*rvqb_fn_new_nxml_parsers)(void);

/* Slot 915. Creates an event handler with every callback null and user data 0; set the callbacks
 * the caller wants, each may stay null. The caller frees it with free_nxml_handler. Returns null
 * when memory runs out. */
#define RVQB_SLOT_new_empty_nxml_handler 915
typedef struct nxml_handler* (*rvqb_fn_new_empty_nxml_handler)(void);

/* Slot 917. A handler holding the callbacks, user data zero; null when no memory. */
#define RVQB_SLOT_new_nxml_handler 917
typedef struct nxml_handler* (*rvqb_fn_new_nxml_handler)(void (*general)(void* user, void* x,
    void* y, void* z), void (*release)(struct nxml_handler* handler, void* x),
    void (*start_document)(double version, int32_t standalone, int32_t encoding, void* user),
    void (*end_document)(void* user),
    void (*start_element)(const char* name, struct d_strings* attributes, uint32_t count,
    void* user), void (*end_element)(const char* name, void* user),
    void (*chardata)(const char* text, uint32_t length, void* user),
    void (*cdata)(const char* text, uint32_t length, void* user));

/* Slot 918. Empties the tree to its root and the three strings; resets the parser context of the
 * last parse. */
#define RVQB_SLOT_reset_nxml_doc 918
typedef void (*rvqb_fn_reset_nxml_doc)(struct nxml_doc* doc);

/* Slot 919. The root's only child; null when the root has not exactly one child. */
#define RVQB_SLOT_get_top_element_nxml_doc 919
typedef struct attr_node* (*rvqb_fn_get_top_element_nxml_doc)(struct nxml_doc* doc);

/* Slot 920. Returns how many children of node (a node of a parsed document) are text: character
 * data, character references and CDATA. doc is not used and may be null; 0 for a null node. */
#define RVQB_SLOT_get_nb_text_children_nxml_doc 920
typedef uint32_t (*rvqb_fn_get_nb_text_children_nxml_doc)(struct nxml_doc* doc,
    struct attr_node* node);

/* Slot 921. Returns how many children of any kind (elements and text) node has; valid child
 * indexes run from 0 to that count less one. doc is not used and may be null; 0 for a null node. */
#define RVQB_SLOT_get_nb_children_nxml_doc 921
typedef uint32_t (*rvqb_fn_get_nb_children_nxml_doc)(struct nxml_doc* doc, struct attr_node* node);

/* Slot 922. Returns how many children of node are elements (text children not counted); the
 * element-child operations take k from 0 to that count less one. doc is not used and may be
 * null; 0 for a null node. */
#define RVQB_SLOT_get_nb_element_children_nxml_doc 922
typedef uint32_t (*rvqb_fn_get_nb_element_children_nxml_doc)(struct nxml_doc* doc,
    struct attr_node* node);

/* Slot 923. 1 when an element named name exists (with the attribute, or the attribute with
 * exactly that value, when given). Depth first in document order from the top element; an
 * element named name that fails the attribute test is passed over with its subtree. */
#define RVQB_SLOT_find_element_nxml_doc 923
typedef uint32_t (*rvqb_fn_find_element_nxml_doc)(struct nxml_doc* doc, const char* name,
    const char* attribute, const char* value);

/* Slot 924. parse_str_nxml_doc of the file's bytes; 0 when it cannot be read or is empty. */
#define RVQB_SLOT_parse_file_nxml_doc 924
typedef uint32_t (*rvqb_fn_parse_file_nxml_doc)(struct nxml_doc* doc, const char* path,
    struct nxml_parser* parser);

/* Slot 925. Returns child number index of node (from 0, document order, text children counted)
 * when that child is an element; null when it is text, when index is at or past the child count,
 * or for a null node. The node stays the document's. doc is not used and may be null. */
#define RVQB_SLOT_get_child_element_nxml_doc 925
typedef struct attr_node* (*rvqb_fn_get_child_element_nxml_doc)(struct nxml_doc* doc,
    struct attr_node* node, uint32_t index);

/* Slot 926. Returns element child number k of node (from 0, document order, text children not
 * counted), still owned by the document; null when node has no such child or is null. doc is not
 * used and may be null. */
#define RVQB_SLOT_get_element_child_nxml_doc 926
typedef struct attr_node* (*rvqb_fn_get_element_child_nxml_doc)(struct nxml_doc* doc,
    struct attr_node* node, uint32_t k);

/* Slot 927. Returns the kind of child number index of node (from 0, document order): 1 for text
 * (character data, reference or CDATA), 2 for an element, 0 when there is no such child or node
 * is null. doc is not used and may be null. */
#define RVQB_SLOT_get_child_kind_nxml_doc 927
typedef uint32_t (*rvqb_fn_get_child_kind_nxml_doc)(struct nxml_doc* doc, struct attr_node* node,
    uint32_t index);

/* Slot 928. Returns the child of node whose name equals name exactly; when several match, the
 * last one in document order. Null when none matches or node or name is null. The node stays the
 * document's; doc is not used and may be null. */
#define RVQB_SLOT_find_child_nxml_doc 928
typedef struct attr_node* (*rvqb_fn_find_child_nxml_doc)(struct nxml_doc* doc,
    struct attr_node* node, const char* name);

/* Slot 929. 1 when the whole text was read into doc (its earlier content replaced); 0 after a
 * lexer error, a grammar error or a start and end tag that differ (the document then holds what
 * was built so far). */
#define RVQB_SLOT_parse_str_nxml_doc 929
typedef uint32_t (*rvqb_fn_parse_str_nxml_doc)(struct nxml_doc* doc, const char* text,
    struct nxml_parser* parser);

/* Slot 930. Releases the document: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_nxml_doc 930
typedef void (*rvqb_fn_free_nxml_doc)(struct nxml_doc* doc, int32_t owner);

/* Slot 931. Copies into out the encoding name written in the parsed document's XML declaration
 * and returns 1; returns 0, out unchanged, when the declaration gave none, or out or doc is
 * null. */
#define RVQB_SLOT_get_encoding_nxml_doc 931
typedef uint32_t (*rvqb_fn_get_encoding_nxml_doc)(struct d_string* out, struct nxml_doc* doc);

/* Slot 932. Copies into out the standalone value written in the parsed document's XML
 * declaration ("yes" or "no" as written) and returns 1; returns 0, out unchanged, when the
 * declaration gave none, or out or doc is null. */
#define RVQB_SLOT_get_standalone_nxml_doc 932
typedef uint32_t (*rvqb_fn_get_standalone_nxml_doc)(struct d_string* out, struct nxml_doc* doc);

/* Slot 933. Copies into out the version written in the parsed document's XML declaration (such
 * as "1.0") and returns 1; returns 0, out unchanged, when the document had no declaration, or
 * out or doc is null. */
#define RVQB_SLOT_get_version_nxml_doc 933
typedef uint32_t (*rvqb_fn_get_version_nxml_doc)(struct d_string* out, struct nxml_doc* doc);

/* Slot 934. Copies into out the text of child number index of node (from 0, document order) when
 * that child is text, as written (references not decoded), and returns 1. Returns 0, out
 * unchanged, when the child is an element, does not exist, or out or node is null. doc is not
 * used and may be null. */
#define RVQB_SLOT_get_child_text_nxml_doc 934
typedef uint32_t (*rvqb_fn_get_child_text_nxml_doc)(struct d_string* out, struct nxml_doc* doc,
    struct attr_node* node, uint32_t index);

/* Slot 935. 1 and the text of the k-th text child, element children not counted. */
#define RVQB_SLOT_get_text_child_nxml_doc 935
typedef uint32_t (*rvqb_fn_get_text_child_nxml_doc)(struct d_string* out, struct nxml_doc* doc,
    struct attr_node* node, uint32_t k);

/* Slot 936. 1 and the name of the k-th element child when it is not empty. */
#define RVQB_SLOT_get_element_child_name_nxml_doc 936
typedef uint32_t (*rvqb_fn_get_element_child_name_nxml_doc)(struct d_string* out,
    struct nxml_doc* doc, struct attr_node* node, uint32_t k);

/* Slot 937. Copies the tag name of the element node into out and returns 1; returns 0, out
 * unchanged, for a text node (it has no name) or a null out or node. */
#define RVQB_SLOT_get_name_nxml_node 937
typedef uint32_t (*rvqb_fn_get_name_nxml_node)(struct d_string* out, struct attr_node* node);

/* Slot 938. Copies into out the value, as written, of the attribute called name (exact case) of
 * the element node and returns 1; returns 0 when node has no such attribute, or out, node or
 * name is null. */
#define RVQB_SLOT_get_attribute_nxml_node 938
typedef uint32_t (*rvqb_fn_get_attribute_nxml_node)(struct d_string* out, struct attr_node* node,
    const char* name);

/* Slot 939. Copies into out the name of attribute number i (from 0, in the order the tag gives
 * them) of the element node and returns 1; returns 0 when i is at or past the attribute count,
 * or out or node is null. */
#define RVQB_SLOT_get_attribute_name_nxml_node 939
typedef uint32_t (*rvqb_fn_get_attribute_name_nxml_node)(struct d_string* out,
    struct attr_node* node, uint32_t i);

/* Slot 940. Copies into out the value, as written, of attribute number i (from 0, in the order
 * the tag gives them) of the element node and returns 1; returns 0 when i is at or past the
 * attribute count, or out or node is null. */
#define RVQB_SLOT_get_attribute_value_nxml_node 940
typedef uint32_t (*rvqb_fn_get_attribute_value_nxml_node)(struct d_string* out,
    struct attr_node* node, uint32_t i);

/* Slot 941. 1 and out = the last parse's error text ("Lexer parse error. Showing string from
 * parse error point:\n\n%s" or "Grammar parse error:\n\n%s"); 0 when the last parse had none. */
#define RVQB_SLOT_get_parse_error_nxml_parser 941
typedef uint32_t (*rvqb_fn_get_parse_error_nxml_parser)(struct d_string* out,
    struct nxml_parser* parser);

/* Slot 942. Returns the kind of node: 1 for text (character data, a character reference or
 * CDATA), 2 for an element (the root "Top" included), 0 for null. */
#define RVQB_SLOT_get_kind_nxml_node 942
typedef uint32_t (*rvqb_fn_get_kind_nxml_node)(struct attr_node* node);

/* Slot 943. Returns the number of attributes of the element node (0 for a text node or a null
 * node); get_attribute_name_nxml_node and get_attribute_value_nxml_node take indexes from 0 to
 * that count less one. */
#define RVQB_SLOT_get_nb_attributes_nxml_node 943
typedef uint32_t (*rvqb_fn_get_nb_attributes_nxml_node)(struct attr_node* node);

/* Slot 944. Clears the parser context's working state: both scratch strings, the attribute stack
 * and any pending CDATA text. The last parse's error and the CDATA limit are kept. Nothing for a
 * null parser; every parse does this itself. */
#define RVQB_SLOT_reset_nxml_parser 944
typedef void (*rvqb_fn_reset_nxml_parser)(struct nxml_parser* parser);

/* Slot 945. Releases the parser: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_nxml_parser 945
typedef void (*rvqb_fn_free_nxml_parser)(struct nxml_parser* parser, int32_t owner);

/* Slot 948. Flattens the parsed document doc into one analysis text in out (emptied first; null
 * makes only token pairs). Taken are the text children of each element named name (exact case)
 * and of its descendants; with attribute and value both given, only elements whose attribute has
 * that value. With name "all" and whole non-zero, and no element really named "all", the whole
 * document is taken. Pieces are joined by a space; suffix (may be null) is written between the
 * pieces (after every piece in a whole-document walk); elements named in marked (may be null)
 * are framed by "<name>" and "</name>". map (may be null) gets each byte's XML input offset,
 * *byte_count the bytes written; with tokenizer and pairs, token t gets its XML start and end at
 * entries 2t and 2t + 1, numbered on from *token_count (advanced). Existing map and pair entries
 * are zeroed first. Returns 1 when text was written; 0 when nothing was, for a null doc or name,
 * or at once when marked holds name. */
#define RVQB_SLOT_get_text_nxml_doc 948
typedef uint32_t (*rvqb_fn_get_text_nxml_doc)(struct d_string* out, struct nxml_doc* doc,
    const char* name, const char* attribute, const char* value, uint32_t* token_count,
    struct int_array* pairs, uint32_t* byte_count, struct int_array* map,
    struct tokenizer_o* tokenizer, struct hash_string* marked, uint32_t whole, const char* suffix);

/* Slot 949. Reads the file at path and parses its bytes as XML, calling the handler's callbacks
 * (start and end of document and element, character data, CDATA) as the constructs complete;
 * handler's user data becomes user. parser (the caller's context) keeps the parse error. Returns
 * 1 when the whole text was accepted; 0, without a report, when path, handler or parser is null,
 * the file cannot be read or is empty, or the text is rejected (events already delivered stay
 * delivered; get_parse_error_nxml_parser gives the reason). */
#define RVQB_SLOT_parse_file_events_nxml 949
typedef uint32_t (*rvqb_fn_parse_file_events_nxml)(const char* path, struct nxml_handler* handler,
    struct nxml_parser* parser, void* user);

/* Slot 951. Calls the general callback with (user data, x, y, z) when there is one. */
#define RVQB_SLOT_call_nxml_handler 951
typedef void (*rvqb_fn_call_nxml_handler)(struct nxml_handler* handler, void* x, void* y, void* z);

/* Slot 954. Sets the callback the event parse calls for each piece of a CDATA section, with its
 * bytes (not NUL-terminated), their count and the parse's user data; null turns the event off.
 * Nothing for a null handler. */
#define RVQB_SLOT_set_cdata_nxml_handler 954
typedef void (*rvqb_fn_set_cdata_nxml_handler)(struct nxml_handler* handler,
    void (*callback)(const char* text, uint32_t length, void* user));

/* Slot 957. Sets the callback the event parse calls once with the parse's user data after a
 * successful parse of a document that had a start tag; null turns the event off. Nothing for a
 * null handler. */
#define RVQB_SLOT_set_end_document_nxml_handler 957
typedef void (*rvqb_fn_set_end_document_nxml_handler)(struct nxml_handler* handler,
    void (*callback)(void* user));

/* Slot 960. Calls the release callback with (handler, x) when there is one, then frees the
 * record. */
#define RVQB_SLOT_free_nxml_handler 960
typedef void (*rvqb_fn_free_nxml_handler)(struct nxml_handler* handler, void* x);

/* Slot 962. Releases one hold on the cache record p under the owner key owner. Nothing happens
 * for a null p or a key that is not its owner; a count greater than 1 drops by one; otherwise
 * the lexer, both grammars and the record are freed. */
#define RVQB_SLOT_release_nxml_parsers 962
typedef void (*rvqb_fn_release_nxml_parsers)(struct nxml_parsers* p, int32_t owner);

/* Slot 963. 1 when the whole text was accepted, else 0 (events already delivered stay delivered;
 * the error is in the parser context, get_parse_error_nxml_parser). */
#define RVQB_SLOT_parse_str_events_nxml 963
typedef uint32_t (*rvqb_fn_parse_str_events_nxml)(const char* text, struct nxml_handler* handler,
    struct nxml_parser* parser, void* user);

/* ---- categorization rules: field table, rule compiler, ruxo translation */

/* Slot 700. New empty table (no field, group or marker tag; macro field 100000000); null when no
 * memory. */
#define RVQB_SLOT_new_mcat_fields 700
typedef struct mcat_fields* (*rvqb_fn_new_mcat_fields)(void);

/* Slot 753. The field's name; null for an id that names no regular field. */
#define RVQB_SLOT_get_field_name_mcat_fields 753
typedef const char* (*rvqb_fn_get_field_name_mcat_fields)(uint32_t id, const struct mcat_fields* t);

/* Slot 754. The name's field id, entering the name with the next id when it is new; 100000000
 * when there is no memory to enter it. */
#define RVQB_SLOT_add_name_mcat_fields 754
typedef uint32_t (*rvqb_fn_add_name_mcat_fields)(struct mcat_fields* t, const char* name);

/* Slot 775. A table read from the stored form; null (no message of its own) for a wrong type, an
 * unknown layout, or a body whose counts, sizes or offsets do not hold together. */
#define RVQB_SLOT_read_mcat_fields 775
typedef struct mcat_fields* (*rvqb_fn_read_mcat_fields)(FILE* f);

/* Slot 799. Writes the stored form in the layout of the compatibility date. */
#define RVQB_SLOT_write_mcat_fields 799
typedef void (*rvqb_fn_write_mcat_fields)(FILE* f, struct mcat_fields* t);

/* Slot 745. Appends "NO_BREAK:NOTIN_NOBREAK:" entry "\n" for every entry; returns output's
 * buffer. */
#define RVQB_SLOT_make_no_break_rules_mcatrules 745
typedef char* (*rvqb_fn_make_no_break_rules_mcatrules)(struct d_strings* no_break,
    struct d_string* output);

/* Slot 822. Translates one rule expression (no rule number). output receives "PREDICATE_RULE:"
 * prefix "(term):" body (nothing when the rule does not parse), message the compiler's message,
 * notes and no_break what the translation collects. 1 when the rule parsed and no note was
 * written, else 0. */
#define RVQB_SLOT_convert_rule_to_ruxo_mcatrules 822
typedef int32_t (*rvqb_fn_convert_rule_to_ruxo_mcatrules)(const char* rule, const char* prefix,
    struct d_string* output, struct d_string* message, struct d_string* notes,
    struct d_strings* no_break);

/* ---- compiled rule sets */

/* Slot 712. An empty set: every member zero or absent, level count 1, default mode 2; null when
 * no memory. */
#define RVQB_SLOT_new_mcatrules 712
typedef struct mcatrules* (*rvqb_fn_new_mcatrules)(void);

/* Slot 788. Nothing for null or another owner key; at a count less than 2 frees every array and
 * releases every sub-object with the key (the weighted categorizer with 0), else lowers the
 * count. A rebuilt copy (key -1) frees only what its rebuild made, and nothing when it lives in
 * the caller's region. */
#define RVQB_SLOT_free_mcatrules 788
typedef void (*rvqb_fn_free_mcatrules)(struct mcatrules* r, int32_t owner);

/* Slot 802. Writes the set in the layout of the compatibility date, links and term matchers with
 * their engines. 1 when written; 0 when a present term matcher cannot be written in the matcher
 * layout of the date (the term matcher's report, nothing written) or a present link has no
 * tokenizer. */
#define RVQB_SLOT_write_mcatrules 802
typedef int32_t (*rvqb_fn_write_mcatrules)(FILE* stream, struct mcatrules* r);

/* Slot 777. A set read from the stream (count and owner 0); null (no message of its own) for
 * another type word, a layout outside 1-18, a count the stream cannot hold, a sub-object that
 * cannot be read or a body that does not hold together. */
#define RVQB_SLOT_read_mcatrules 777
typedef struct mcatrules* (*rvqb_fn_read_mcatrules)(FILE* stream);

/* Slot 758. The set of a rule-set file (two-word header, second word 987283743); null when it
 * cannot be opened or read, reported with the path ("%s: cannot open file", "%s: empty file" or
 * "%s: incorrect file type") when the reader did not. */
#define RVQB_SLOT_load_mcatrules 758
typedef struct mcatrules* (*rvqb_fn_load_mcatrules)(const char* path);

/* Slot 759. A new rule set (count 0; release it with free_mcatrules) of the rule configuration
 * file config, without any ruxo rule file or object, or null: after "Unable to open %s." /
 * "Unknown file type in %s." (code 0) for the tokenizer file, "%s: cannot open file" (code 0)
 * for the configuration, "%s: cannot open file for writing" (code 0) for a term file, a macro
 * cycle, or when check_only is set ("Rule Parsed.", code 4). Rules that fail are logged and
 * replaced by the placeholder, with the warning "%d rule(s) not parsed. please check %s file.". */
#define RVQB_SLOT_build_simple_from_config_mcatrules 759
typedef struct mcatrules* (*rvqb_fn_build_simple_from_config_mcatrules)(const char* config,
    const char* tokenizer_path, const char* cases_path, int32_t check_only, const char* group_names,
    const char* marker_tags, int32_t qualified_default, int32_t default_mode,
    const char* concepts_path, const char* unused_path, int32_t pattern_flag,
    struct concepts* concepts_object, const char* wildcard_marker, int32_t link_flag,
    struct d_strings* rule_names, struct clmatcher* replacement);

/* ---- categorization rules: start and end, context, input record, engine */

/* Slot 702. Starts the parse repository, the light XML layer and the path layer (each counted);
 * returns what the last start returns (1). Unlocked: call before threads. */
#define RVQB_SLOT_init_mcat 702
typedef uint32_t (*rvqb_fn_init_mcat)(void);

/* Slot 698. Ends the parse repository, the light XML layer and the path layer that init_mcat
 * started, in that order; the last call frees them. Returns 1. */
#define RVQB_SLOT_release_mcat 698
typedef uint32_t (*rvqb_fn_release_mcat)(void);

/* Slot 703. A new engine; before init_mcat reports (0, "Call init_mcat() before initializing
 * engine\n") and still returns it. Null only when no memory. */
#define RVQB_SLOT_new_mcat_engine 703
typedef struct mcat_engine* (*rvqb_fn_new_mcat_engine)(void);

/* Slot 751. Releases the engine: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_mcat_engine 751
typedef void (*rvqb_fn_free_mcat_engine)(struct mcat_engine* engine, uint32_t owner);

/* Slot 784. Both flags 0, then "txt"/"text" (text), "xml" (XML) or "html" (HTML), by the first
 * three or four characters, any case. */
#define RVQB_SLOT_set_format_mcat_input 784
typedef void (*rvqb_fn_set_format_mcat_input)(struct mcat_input* input, const char* name);

/* Slot 756. The format name for a file name or URL ("html", "xml", "txt", ...). */
#define RVQB_SLOT_guess_format_mcat_input 756
typedef const char* (*rvqb_fn_guess_format_mcat_input)(const char* path);

/* Slot 726. The flag; 0 for null. */
#define RVQB_SLOT_get_extra_positions_mcatrules_context 726
typedef uint32_t (*rvqb_fn_get_extra_positions_mcatrules_context)(
    struct mcatrules_context* context);

/* Slot 727. 1 when the name was entered, else 0. */
#define RVQB_SLOT_add_marker_tag_mcatrules_context 727
typedef int32_t (*rvqb_fn_add_marker_tag_mcatrules_context)(struct mcatrules_context* context,
    const char* name);

/* Slot 728. Takes only 0 and 1, and nothing for null. */
#define RVQB_SLOT_set_extra_positions_mcatrules_context 728
typedef void (*rvqb_fn_set_extra_positions_mcatrules_context)(struct mcatrules_context* context,
    uint32_t value);

/* Slot 729. Sets record positions and positions in rank order. */
#define RVQB_SLOT_set_use_marker_tags_mcatrules_context 729
typedef void (*rvqb_fn_set_use_marker_tags_mcatrules_context)(struct mcatrules_context* context,
    uint32_t value);

/* Slot 730. Non-zero: every match position is kept; and the terms matched are recorded. */
#define RVQB_SLOT_set_all_positions_mcatrules_context 730
typedef void (*rvqb_fn_set_all_positions_mcatrules_context)(struct mcatrules_context* context,
    uint32_t value);

/* Slot 731. Stores the record's fourth 32-bit word (the term option). */
#define RVQB_SLOT_set_term_option_mcatrules_context 731
typedef void (*rvqb_fn_set_term_option_mcatrules_context)(void* record, uint32_t value);

/* Slot 732. Non-zero: every match position is kept; and the terms matched are recorded. */
#define RVQB_SLOT_set_record_terms_mcatrules_context 732
typedef void (*rvqb_fn_set_record_terms_mcatrules_context)(struct mcatrules_context* context,
    uint32_t value);

/* Slot 823. Appends text lower-cased byte by byte (C runtime), then a NUL. Returns out's buffer. */
#define RVQB_SLOT_lower_append_d_string 823
typedef char* (*rvqb_fn_lower_append_d_string)(const char* text, struct d_string* out);

/* ---- categorization rules: match result */

/* Slot 704. A new empty result (count and owner 0, 3 parts); null when no memory. */
#define RVQB_SLOT_new_mcat_result 704
typedef struct mcat_result* (*rvqb_fn_new_mcat_result)(void);

/* Slot 821. Releases a rules match result: nothing for null or another owner key; at a count
 * less than 2 frees everything, else lowers the count. */
#define RVQB_SLOT_free_mcat_result 821
typedef void (*rvqb_fn_free_mcat_result)(struct mcat_result* result, uint32_t owner);

/* Slot 818. Position counts to 0; listed rules, spans and text buffer emptied. */
#define RVQB_SLOT_clear_mcat_result 818
typedef void (*rvqb_fn_clear_mcat_result)(struct mcat_result* result);

/* Slot 803. "MCAT RESULT: %d\n", then "%d\n" per listed rule. */
#define RVQB_SLOT_print_mcat_result 803
typedef void (*rvqb_fn_print_mcat_result)(FILE* stream, struct mcat_result* result);

/* Slot 819 (served by get_count_list). The third 32-bit word (shared body get_count_list serves
 * the entry slot). */
#define RVQB_SLOT_get_nb_rules_mcat_result 819
typedef uint32_t (*rvqb_fn_get_nb_rules_mcat_result)(struct mcat_result* result);

/* Slot 789. Rule number of listed rule i; 100000000 beyond the count. */
#define RVQB_SLOT_get_rule_mcat_result 789
typedef uint32_t (*rvqb_fn_get_rule_mcat_result)(struct mcat_result* result, uint32_t i);

/* Slot 820. Positions of listed rule j; 0 beyond. */
#define RVQB_SLOT_get_nb_positions_mcat_result 820
typedef uint32_t (*rvqb_fn_get_nb_positions_mcat_result)(struct mcat_result* result, uint32_t j);

/* Slot 806. Byte span of position k of listed rule j; 0 and 0 when absent. */
#define RVQB_SLOT_get_position_mcat_result 806
typedef void (*rvqb_fn_get_position_mcat_result)(uint32_t* first, uint32_t* last, uint32_t j,
    uint32_t k, struct mcat_result* result);

/* ---- categorization work objects: context, engine, input */

/* Slot 708. A new context with a new rules context, no requested names, cutoff flag and default
 * cutoff 0; null when no memory. */
#define RVQB_SLOT_new_mcatobj_context 708
typedef struct mcatobj_context* (*rvqb_fn_new_mcatobj_context)(void);

/* Slot 746. Nothing for another owner; lowers a count of 2 or more; else frees the rules
 * context, the requested names and the record. */
#define RVQB_SLOT_free_mcatobj_context 746
typedef void (*rvqb_fn_free_mcatobj_context)(struct mcatobj_context* context, uint32_t owner);

/* Slot 715 (served by get_buf_d_string). Returns the record's second pointer-sized member (a
 * d_string's buffer). */
#define RVQB_SLOT_get_rules_context_mcatobj_context 715
typedef void* (*rvqb_fn_get_rules_context_mcatobj_context)(void* record);

/* Slot 797 (served by get_len_d_string). Returns the record's third pointer-sized member as 64
 * bits (a d_string's length). */
#define RVQB_SLOT_get_requested_names_mcatobj_context 797
typedef uint64_t (*rvqb_fn_get_requested_names_mcatobj_context)(void* record);

/* Slot 717. The qualified-fields setting of the rules context. */
#define RVQB_SLOT_set_qualified_fields_mcatobj_context 717
typedef void (*rvqb_fn_set_qualified_fields_mcatobj_context)(struct mcatobj_context* context,
    uint32_t value);

/* Slot 718. The rules context's answer: 0 when the name cannot be entered. */
#define RVQB_SLOT_add_field_weight_mcatobj_context 718
typedef int32_t (*rvqb_fn_add_field_weight_mcatobj_context)(struct mcatobj_context* context,
    const char* name, float weight);

/* Slot 719. Lines "name:weight" from path; 1, or 0 for no path, a file that cannot be opened, a
 * line with an empty value or a rejected name (earlier weights stay). */
#define RVQB_SLOT_load_field_weights_mcatobj_context 719
typedef int32_t (*rvqb_fn_load_field_weights_mcatobj_context)(struct mcatobj_context* context,
    const char* path);

/* Slot 720. Stored, read by nothing. */
#define RVQB_SLOT_set_spare_setting_mcatobj_context 720
typedef void (*rvqb_fn_set_spare_setting_mcatobj_context)(struct mcatobj_context* context,
    uint32_t value);

/* Slot 721. Takes only 0 and 1. */
#define RVQB_SLOT_set_extra_positions_mcatobj_context 721
typedef void (*rvqb_fn_set_extra_positions_mcatobj_context)(struct mcatobj_context* context,
    uint32_t value);

/* Slot 722. The categorization mode: 0 a boolean list; 1, 2 and 4 scored; 3 relevancy. */
#define RVQB_SLOT_set_mode_mcatobj_context 722
typedef void (*rvqb_fn_set_mode_mcatobj_context)(struct mcatobj_context* context, uint32_t mode);

/* Slot 723. Non-zero: punctuation stays in the texts matched. */
#define RVQB_SLOT_set_keep_punctuation_mcatobj_context 723
typedef void (*rvqb_fn_set_keep_punctuation_mcatobj_context)(struct mcatobj_context* context,
    uint32_t value);

/* Slot 724. Non-zero: match positions are recorded, in rank order. */
#define RVQB_SLOT_set_position_flags_mcatobj_context 724
typedef void (*rvqb_fn_set_position_flags_mcatobj_context)(struct mcatobj_context* context,
    uint32_t value);

/* Slot 725. Stores the record's seventh 32-bit word (the use-cutoff flag). */
#define RVQB_SLOT_set_use_cutoff_mcatobj_context 725
typedef void (*rvqb_fn_set_use_cutoff_mcatobj_context)(void* record, uint32_t value);

/* Slot 709. A new engine with a new rules engine (needs init_mcat first), context and input;
 * null when no memory. */
#define RVQB_SLOT_new_mcatobj_engine 709
typedef struct mcatobj_engine* (*rvqb_fn_new_mcatobj_engine)(void);

/* Slot 750. Nothing for another owner; lowers a count of 2 or more; else frees its rules engine,
 * context, input and the record. */
#define RVQB_SLOT_free_mcatobj_engine 750
typedef void (*rvqb_fn_free_mcatobj_engine)(struct mcatobj_engine* engine, uint32_t owner);

/* Slot 749. The engine's XML parser (for parse_str_nxml_doc into the input's document). */
#define RVQB_SLOT_get_xml_parser_mcatobj_engine 749
typedef struct nxml_parser* (*rvqb_fn_get_xml_parser_mcatobj_engine)(struct mcatobj_engine* engine);

/* Slot 747 (served by get_fourth_ptr). Returns the record's fourth pointer-sized member. */
#define RVQB_SLOT_get_input_mcatobj_engine 747
typedef void* (*rvqb_fn_get_input_mcatobj_engine)(void* record);

/* Slot 710. A new, empty input; null when no memory. */
#define RVQB_SLOT_new_mcatobj_input 710
typedef struct mcatobj_input* (*rvqb_fn_new_mcatobj_input)(void);

/* Slot 783. The document's format by name: "txt"/"text", "xml" or "html", by its first
 * characters, any case. */
#define RVQB_SLOT_set_format_mcatobj_input 783
typedef void (*rvqb_fn_set_format_mcatobj_input)(struct mcatobj_input* input, const char* name);

/* Slot 781. Copies the text; 1, or 0 when no memory. */
#define RVQB_SLOT_set_text_mcatobj_input 781
typedef int32_t (*rvqb_fn_set_text_mcatobj_input)(struct mcatobj_input* input, const char* text);

/* Slot 780. Non-zero when the input is read as XML; its light XML document. */
#define RVQB_SLOT_get_xml_flag_mcatobj_input 780
typedef uint32_t (*rvqb_fn_get_xml_flag_mcatobj_input)(struct mcatobj_input* input);

/* Slots 748 and 778. Non-zero when the input is read as XML; its light XML document. */
#define RVQB_SLOT_get_xml_doc_mcatobj_input 748
#define RVQB_SLOT_get_xml_doc_mcatobj_input_2 778
typedef struct nxml_doc* (*rvqb_fn_get_xml_doc_mcatobj_input)(struct mcatobj_input* input);

/* Slot 779. The simple XML tree inside the input's record. */
#define RVQB_SLOT_get_xml_tree_mcatobj_input 779
typedef struct xml_tree* (*rvqb_fn_get_xml_tree_mcatobj_input)(void* record);

/* ---- categorizer: record, stored form, bundle */

/* Slot 707. An empty categorizer, every member zero or absent; null when no memory. */
#define RVQB_SLOT_new_mcatobj 707
typedef struct mcatobj* (*rvqb_fn_new_mcatobj)(void);

/* Slot 776. A categorizer read from the stream (count and owner 0); null, without a message of
 * its own, for another type word, a layout of 2 or more than 19, a count the stream cannot hold,
 * a table that indexes what does not exist or a sub-object that cannot be read. */
#define RVQB_SLOT_read_mcatobj 776
typedef struct mcatobj* (*rvqb_fn_read_mcatobj)(FILE* stream);

/* Slot 757. The categorizer of the file at path, written by save_mcatobj (a two-word header
 * whose second word is 34389, then the body); the caller releases it with free_mcatobj. Null
 * after a report (code 0) naming the path: "Unable to open %s." when the file cannot be opened
 * (or path is null), "Unknown file type in %s." for another header, "Damaged or truncated
 * categorizer in %s." when the body cannot be read. */
#define RVQB_SLOT_load_mcatobj 757
typedef struct mcatobj* (*rvqb_fn_load_mcatobj)(const char* path);

/* Slot 801. The body in the layout of the compatibility date, the rule set with its linked
 * objects. A base factor that is not whole is reported (code 1): only its whole part is stored. */
#define RVQB_SLOT_write_mcatobj 801
typedef void (*rvqb_fn_write_mcatobj)(FILE* stream, struct mcatobj* m);

/* Slot 800. The file header words 1 and 34389, then the body. */
#define RVQB_SLOT_save_mcatobj 800
typedef void (*rvqb_fn_save_mcatobj)(FILE* stream, struct mcatobj* m);

/* Slot 795. Releases a categorizer: nothing for null or another owner key; at a count less than
 * 2 releases the name index, rule set and thesaurus with owner, the rest with 0, and frees it;
 * else lowers the count. */
#define RVQB_SLOT_free_mcatobj 795
typedef void (*rvqb_fn_free_mcatobj)(struct mcatobj* m, int32_t owner);

/* Slot 787. Adds one to the object's first word (its reference count); nothing for null. */
#define RVQB_SLOT_add_ref_mcatobj 787
typedef void (*rvqb_fn_add_ref_mcatobj)(void* object);

/* Slot 794. Releases the previous table (owner 0) and stores t; no reference is taken: the
 * categorizer owns t from here on. */
#define RVQB_SLOT_set_term_weights_mcatobj 794
typedef void (*rvqb_fn_set_term_weights_mcatobj)(struct mcatobj* m, struct static_hash_string* t);

/* ---- categorizer: build from a rules file */

/* Slot 760. A new categorizer (count 0) or null: after "%s: cannot open file\n" (the rules file)
 * or "%s: cannot open file for writing\n" (code 0), or when the rule set does not compile (the
 * compiler reports). */
#define RVQB_SLOT_build_from_rules_mcatobj 760
typedef struct mcatobj* (*rvqb_fn_build_from_rules_mcatobj)(const char* rules_path,
    const char* tokenizer_path, const char* sentence_path, const char* cases_path,
    const char* concepts_path, const char* li_path, const char* paragraph_path,
    const char* paragraph_markers, const char* group_names, const char* marker_tags,
    int32_t qualified_default, int32_t default_mode, int32_t pattern_flag,
    const char* language_path, const char* language_context_path, const char* thesaurus_path,
    const char* query_path, int32_t keep_rule_texts, const char* case_mapping_path,
    struct mcat_name_list* names, struct concepts* concepts_object, struct li* li_object,
    const char* wildcard_marker, int32_t link_flag, const char* punctuation_path,
    struct d_strings* metadata_paths, struct d_strings* metadata_fields, int32_t metadata_count,
    const char* wcat_path, struct clmatcher* replacement, const char* macro_names_path);

/* Slot 761. A new categorizer (count 0) built from a rules file, with 29 arguments by position
 * (build-inputs.md lists them: rules file, tokenizer, ..., macro-name file); release it with
 * free_mcatobj. Null after "%s: cannot open file\n" (the rules file) or "%s: cannot open file
 * for writing\n" (code 0), or when the rule set does not compile (the compiler reports). */
#define RVQB_SLOT_build_simple_from_rules_mcatobj 761
typedef struct mcatobj* (*rvqb_fn_build_simple_from_rules_mcatobj)(const char* rules_path,
    const char* tokenizer_path, const char* sentence_path, const char* cases_path,
    const char* concepts_path, const char* paragraph_path, const char* paragraph_markers,
    const char* group_names, const char* marker_tags, int32_t qualified_default,
    int32_t default_mode, int32_t pattern_flag, const char* language_path,
    const char* language_context_path, const char* thesaurus_path, const char* query_path,
    int32_t keep_rule_texts, const char* case_mapping_path, struct mcat_name_list* names,
    struct concepts* concepts_object, const char* wildcard_marker, int32_t link_flag,
    const char* punctuation_path, struct d_strings* metadata_paths,
    struct d_strings* metadata_fields, int32_t metadata_count, const char* wcat_path,
    struct clmatcher* replacement, const char* macro_names_path);

/* Slot 792. Stores the encoding kind id of name (aliases accepted); returns the concept
 * extractor's answer when the rule set's concept link holds one with a context, else 0. */
#define RVQB_SLOT_set_encoding_mcatobj 792
typedef int32_t (*rvqb_fn_set_encoding_mcatobj)(struct mcatobj* m, const char* name);

/* Slot 791. The categorizer's encoding id. */
#define RVQB_SLOT_get_encoding_mcatobj 791
typedef uint32_t (*rvqb_fn_get_encoding_mcatobj)(struct mcatobj* m);

/* Slot 790. The rule set's qualified-fields default; 0 without a rule set. */
#define RVQB_SLOT_get_qualified_fields_mcatobj 790
typedef uint32_t (*rvqb_fn_get_qualified_fields_mcatobj)(struct mcatobj* m);

/* Slot 755. The bundle file at path; null after "Unable to open %s.", "Unknown file type in
 * %s.", "Incorrect file type" or "Unknown version" (code 0), or when a member cannot be read.
 * The stream is closed on every path. */
#define RVQB_SLOT_load_mcatobj_bundle 755
typedef struct mcatobj_bundle* (*rvqb_fn_load_mcatobj_bundle)(const char* path);

/* Slot 798. Releases the bundle: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_mcatobj_bundle 798
typedef void (*rvqb_fn_free_mcatobj_bundle)(struct mcatobj_bundle* b, int32_t owner);

/* ---- categorization and results */

/* Slot 716. Adds the named category to the context's requested rules: 1, or 0 (nothing added)
 * for an unknown name. Either way the requested names are rewritten from the requested-rule
 * list. */
#define RVQB_SLOT_request_category_mcatobj_context 716
typedef int32_t (*rvqb_fn_request_category_mcatobj_context)(struct mcatobj_context* context,
    const char* name, struct mcatobj* m, struct mcatobj_engine* engine);

/* Slot 816. Runs the categorizer's rules over text and fills result: one entry per matched rule
 * whose category is not hidden, scored from the weights, checked against the thresholds, ranked
 * by score when the categorizer has weights. Metadata is left out. Returns the number of entries
 * reported. */
#define RVQB_SLOT_categorize_mcatobj 816
typedef uint32_t (*rvqb_fn_categorize_mcatobj)(struct mcatobj_result* result, const char* text,
    struct mcatobj* m, struct mcatobj_context* context, struct mcatobj_engine* engine);

/* Slot 814. Categorizes a prepared input (its text and format set, with its metadata) with
 * categorizer m into result, using the caller's context and engine; the number of categories
 * found. */
#define RVQB_SLOT_categorize_document_mcatobj 814
typedef uint32_t (*rvqb_fn_categorize_document_mcatobj)(struct mcatobj_result* result,
    struct mcatobj_input* input, struct mcatobj* m, struct mcatobj_context* context,
    struct mcatobj_engine* engine);

/* Slot 711. An empty result with a new rules match result; null when no memory. */
#define RVQB_SLOT_new_mcatobj_result 711
typedef struct mcatobj_result* (*rvqb_fn_new_mcatobj_result)(void);

/* Slot 817. Releases a categorization result: nothing for null or another owner key; at a count
 * less than 2 frees every column and the rules match result (with owner), else the count drops. */
#define RVQB_SLOT_free_mcatobj_result 817
typedef void (*rvqb_fn_free_mcatobj_result)(struct mcatobj_result* result, uint32_t owner);

/* Slot 807. Clears the rules match result; the columns are rewritten by the next categorize. */
#define RVQB_SLOT_clear_mcatobj_result 807
typedef void (*rvqb_fn_clear_mcatobj_result)(struct mcatobj_result* result);

/* Slot 764. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_id_mcatobj_result 764
typedef int32_t (*rvqb_fn_get_id_mcatobj_result)(uint32_t rank, struct mcatobj_result* result);

/* Slot 772. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_name_mcatobj_result 772
typedef const char* (*rvqb_fn_get_name_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 767. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_description_mcatobj_result 767
typedef const char* (*rvqb_fn_get_description_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 773. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_unique_id_mcatobj_result 773
typedef const char* (*rvqb_fn_get_unique_id_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 765. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_comments_mcatobj_result 765
typedef const char* (*rvqb_fn_get_comments_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 769. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_related_links_mcatobj_result 769
typedef const char* (*rvqb_fn_get_related_links_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 763. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_author_mcatobj_result 763
typedef const char* (*rvqb_fn_get_author_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 766. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_creation_date_mcatobj_result 766
typedef const char* (*rvqb_fn_get_creation_date_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 768. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_modification_date_mcatobj_result 768
typedef const char* (*rvqb_fn_get_modification_date_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 771. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_rule_status_mcatobj_result 771
typedef const char* (*rvqb_fn_get_rule_status_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 770. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_score_mcatobj_result 770
typedef float (*rvqb_fn_get_score_mcatobj_result)(uint32_t rank, struct mcatobj_result* result);

/* Slot 774. The category at a rank: its id, name and metadata texts (description, unique id,
 * comments, related links, author, dates, rule status), its score and whether it was accepted
 * (its score reached the threshold). Beyond the count: id 100000000, null texts, score 0.0,
 * accepted 1. */
#define RVQB_SLOT_get_accepted_mcatobj_result 774
typedef int32_t (*rvqb_fn_get_accepted_mcatobj_result)(uint32_t rank,
    struct mcatobj_result* result);

/* Slot 815. Positions of the entry's listed rule; 0 beyond. */
#define RVQB_SLOT_get_nb_positions_mcatobj_result 815
typedef uint32_t (*rvqb_fn_get_nb_positions_mcatobj_result)(struct mcatobj_result* result,
    uint32_t rank);

/* Slot 805. First and last byte of position k (both 0 beyond). */
#define RVQB_SLOT_get_position_mcatobj_result 805
typedef void (*rvqb_fn_get_position_mcatobj_result)(uint32_t* start, uint32_t* end, uint32_t rank,
    uint32_t k, struct mcatobj_result* result);

/* Slot 811. Distinct in-rule term indexes; 0 beyond. */
#define RVQB_SLOT_get_nb_term_indexes_mcatobj_result 811
typedef uint32_t (*rvqb_fn_get_nb_term_indexes_mcatobj_result)(struct mcatobj_result* result,
    uint32_t rank);

/* Slot 812. Term index k; -1 beyond or when the rules match result has none. */
#define RVQB_SLOT_get_term_index_mcatobj_result 812
typedef int32_t (*rvqb_fn_get_term_index_mcatobj_result)(struct mcatobj_result* result,
    uint32_t rank, uint32_t k);

/* Slot 813. Replaced text of position k; null when none or beyond. */
#define RVQB_SLOT_get_replaced_text_mcatobj_result 813
typedef const char* (*rvqb_fn_get_replaced_text_mcatobj_result)(struct mcatobj_result* result,
    uint32_t rank, uint32_t k);

/* Slot 810. The rewritten document text; null when empty. */
#define RVQB_SLOT_get_rewritten_text_mcatobj_result 810
typedef const char* (*rvqb_fn_get_rewritten_text_mcatobj_result)(struct mcatobj_result* result);

/* Slot 809. The rewritten document text; null when empty. */
#define RVQB_SLOT_get_nb_listed_mcatobj_result 809
typedef uint32_t (*rvqb_fn_get_nb_listed_mcatobj_result)(struct mcatobj_result* result);

/* Slot 808. The rewritten document text; null when empty. */
#define RVQB_SLOT_get_mcat_result_mcatobj_result 808
typedef struct mcat_result* (*rvqb_fn_get_mcat_result_mcatobj_result)(
    struct mcatobj_result* result);

/* Slot 793. Rule number of listed rule j; 100000000 beyond. */
#define RVQB_SLOT_get_listed_rule_mcatobj_result 793
typedef uint32_t (*rvqb_fn_get_listed_rule_mcatobj_result)(struct mcatobj_result* result,
    uint32_t j);

/* Slot 796. Rule number of listed rule j; 100000000 beyond. */
#define RVQB_SLOT_get_listed_score_mcatobj_result 796
typedef float (*rvqb_fn_get_listed_score_mcatobj_result)(struct mcatobj_result* result, uint32_t j);

/* ---- morphology dictionaries: records, stored forms, lookups, scratch pool */

/* Slot 861. A new pool with empty members; null when no memory. */
#define RVQB_SLOT_new_mrph_scratch_pool 861
typedef struct mrph_scratch_pool* (*rvqb_fn_new_mrph_scratch_pool)(void);

/* Slot 867. For the query "word:tag": the forms whose tag is exactly tag, joined by the
 * separator; their number. */
#define RVQB_SLOT_lookup_tagged_forms_mdic 867
typedef uint32_t (*rvqb_fn_lookup_tagged_forms_mdic)(struct d_string* out, const char* query,
    struct mdic* d, struct mrph_scratch_pool* pool);

/* Slot 868. Typed analyzer or code table; number of analyses. */
#define RVQB_SLOT_lookup_mdic 868
typedef uint32_t (*rvqb_fn_lookup_mdic)(struct d_string* out, const char* word, struct mdic* d);

/* Slot 870. lookup_mdic; when nothing is found, the lookup of the word rewritten by the
 * normalizing transducer. */
#define RVQB_SLOT_lookup_rewrite_mdic 870
typedef uint32_t (*rvqb_fn_lookup_rewrite_mdic)(struct d_string* out, const char* word,
    struct mdic* d, struct mrph_scratch_pool* pool);

/* Slot 871. The distinct forms of word, each followed by separator; their number. */
#define RVQB_SLOT_lookup_forms_mdic 871
typedef uint32_t (*rvqb_fn_lookup_forms_mdic)(struct d_string* out, const char* word,
    struct mdic* d, char separator, struct d_string* scratch);

/* Slot 872. The distinct tags of word, each followed by separator; the number of analyses. */
#define RVQB_SLOT_lookup_tags_mdic 872
typedef uint32_t (*rvqb_fn_lookup_tags_mdic)(struct d_string* out, const char* word, struct mdic* d,
    char separator, struct d_string* scratch);

/* Slot 877. Nothing for another owner key; at the last reference frees every member and the
 * record; otherwise lowers the count. Nothing for null. */
#define RVQB_SLOT_free_mrph_scratch_pool 877
typedef void (*rvqb_fn_free_mrph_scratch_pool)(struct mrph_scratch_pool* pool, int32_t owner);

/* Slot 881. A dictionary file: an unchecked word, 90532, then the stored form. Null after "%s:
 * cannot open file\n" or "%s: incorrect file type (%u)\n". */
#define RVQB_SLOT_load_mdic 881
typedef struct mdic* (*rvqb_fn_load_mdic)(const char* path);

/* Slot 885. Replaces the normalizing transducer by the FSO file; 1, or 0 (nothing changed) when
 * nothing could be loaded. */
#define RVQB_SLOT_load_rewrite_fso_mdic 885
typedef uint32_t (*rvqb_fn_load_rewrite_fso_mdic)(struct mdic* d, const char* path);

/* Slot 886. Replaces the second expansion classifier by one built from the information file; 1. */
#define RVQB_SLOT_load_string_info_mdic 886
typedef uint32_t (*rvqb_fn_load_string_info_mdic)(struct mdic* d, const char* path);

/* Slot 887. Frees at the last reference (whatever the key); a count of 2 or more drops for the
 * dictionary's owner key 0. Nothing for null. */
#define RVQB_SLOT_free_mdic 887
typedef void (*rvqb_fn_free_mdic)(struct mdic* d, int32_t owner);

/* Slot 891. The analyses into buf (size bytes, NUL-terminated); 0 when not found or when they do
 * not fit. */
#define RVQB_SLOT_lookup_word_str_mdic 891
typedef uint32_t (*rvqb_fn_lookup_word_str_mdic)(char* buf, uint32_t size, const char* word,
    struct mdic* d);

/* Slot 894. 1 when the word automaton accepts word. */
#define RVQB_SLOT_isin_mdic 894
typedef uint32_t (*rvqb_fn_isin_mdic)(const char* word, struct mdic* d);

/* ---- categorization rules: validator and rule-line checker */

/* Slot 713. The full validator (all four checks on); null when no memory or when the lexer, the
 * grammar or the name pattern does not build. */
#define RVQB_SLOT_new_mcat_rule_validator 713
typedef struct mcat_rule_validator* (*rvqb_fn_new_mcat_rule_validator)(void);

/* Slot 705. The lenient validator: NOT placement and XML field names only. */
#define RVQB_SLOT_new_lenient_mcat_rule_validator 705
typedef struct mcat_rule_validator* (*rvqb_fn_new_lenient_mcat_rule_validator)(void);

/* Slot 825. Releases the parser, the XPath checker and the name automaton (owner 0), the match
 * list, the message and the record. Nothing for null. */
#define RVQB_SLOT_free_mcat_rule_validator 825
typedef void (*rvqb_fn_free_mcat_rule_validator)(struct mcat_rule_validator* v);

/* Slot 706. An empty work context; null when no memory. */
#define RVQB_SLOT_new_mcat_rule_validator_context 706
typedef struct mcat_rule_validator_context* (*rvqb_fn_new_mcat_rule_validator_context)(void);

/* Slot 752. Releases the field table, the text, the used list, every pooled node, the free list,
 * the run context and the record. Nothing for null. */
#define RVQB_SLOT_free_mcat_rule_validator_context 752
typedef void (*rvqb_fn_free_mcat_rule_validator_context)(struct mcat_rule_validator_context* c);

/* Slot 743. 1 when the NUL-terminated line is well formed, else 0 with the reason in message
 * (when given). 0 for a null line. */
#define RVQB_SLOT_check_rule_line_mcatobj 743
typedef uint32_t (*rvqb_fn_check_rule_line_mcatobj)(struct d_string* message, const char* line);

/* Slot 744. check_rule_line_mcatobj, then the text after the line's second colon through the
 * validator: 1 when both accept. On the validator's rejection the message becomes its message,
 * or "Syntax Error" when that is empty. */
#define RVQB_SLOT_check_rule_line_validated_mcatobj 744
typedef uint32_t (*rvqb_fn_check_rule_line_validated_mcatobj)(struct d_string* message,
    const char* line, struct mcat_rule_validator* validator,
    struct mcat_rule_validator_context* context);

/* ---- category files and rule text generators */

/* Slot 701. New record, all flags 0 and five empty strings; null when no memory. */
#define RVQB_SLOT_new_category_term_line 701
typedef struct category_term_line* (*rvqb_fn_new_category_term_line)(void);

/* Slot 785. Clears the twelve flags and empties head, last_word and term. */
#define RVQB_SLOT_reset_category_term_line 785
typedef void (*rvqb_fn_reset_category_term_line)(struct category_term_line* t);

/* Slot 786. Parses one term line into t; always 1. */
#define RVQB_SLOT_parse_category_term_line 786
typedef int32_t (*rvqb_fn_parse_category_term_line)(struct category_term_line* t, const char* text,
    int32_t default_stemming);

/* Slot 699. New empty block; null when no memory. */
#define RVQB_SLOT_new_category_block 699
typedef struct category_block* (*rvqb_fn_new_category_block)(void);

/* Slot 714. Reads the next block; 1 when it was complete, else 0. */
#define RVQB_SLOT_read_category_block 714
typedef int32_t (*rvqb_fn_read_category_block)(struct category_block* b, FILE* in,
    struct category_term_line* scratch);

/* Slot 733. Writes the block's rule into out; 1 when it has positive terms or is one rule line. */
#define RVQB_SLOT_make_rule_category_block 733
typedef int32_t (*rvqb_fn_make_rule_category_block)(struct d_string* out,
    const struct category_block* b);

/* Slot 739. Copies term index of the block's plain, "+", "-", "--", "*" or "**" terms into out;
 * 1, or 0 beyond them. */
#define RVQB_SLOT_get_plain_term_category_block 739
typedef int32_t (*rvqb_fn_get_plain_term_category_block)(struct d_string* out, uint32_t index,
    const struct category_block* b);

/* Slot 736. Copies term index of the block's plain, "+", "-", "--", "*" or "**" terms into out;
 * 1, or 0 beyond them. */
#define RVQB_SLOT_get_plus_term_category_block 736
typedef int32_t (*rvqb_fn_get_plus_term_category_block)(struct d_string* out, uint32_t index,
    const struct category_block* b);

/* Slot 734. Copies term index of the block's plain, "+", "-", "--", "*" or "**" terms into out;
 * 1, or 0 beyond them. */
#define RVQB_SLOT_get_minus_term_category_block 734
typedef int32_t (*rvqb_fn_get_minus_term_category_block)(struct d_string* out, uint32_t index,
    const struct category_block* b);

/* Slot 735. Copies term index of the block's plain, "+", "-", "--", "*" or "**" terms into out;
 * 1, or 0 beyond them. */
#define RVQB_SLOT_get_double_minus_term_category_block 735
typedef int32_t (*rvqb_fn_get_double_minus_term_category_block)(struct d_string* out,
    uint32_t index, const struct category_block* b);

/* Slot 737. Copies term index of the block's plain, "+", "-", "--", "*" or "**" terms into out;
 * 1, or 0 beyond them. */
#define RVQB_SLOT_get_star_term_category_block 737
typedef int32_t (*rvqb_fn_get_star_term_category_block)(struct d_string* out, uint32_t index,
    const struct category_block* b);

/* Slot 738. Copies term index of the block's plain, "+", "-", "--", "*" or "**" terms into out;
 * 1, or 0 beyond them. */
#define RVQB_SLOT_get_double_star_term_category_block 738
typedef int32_t (*rvqb_fn_get_double_star_term_category_block)(struct d_string* out, uint32_t index,
    const struct category_block* b);

/* Slot 740. Turns a list of term lines into a rule expression in out; always 1. Lines that ask
 * for expansion are written unexpanded when the package or the thesaurus is none. */
#define RVQB_SLOT_make_rule_term_list 740
typedef int32_t (*rvqb_fn_make_rule_term_list)(struct d_string* out, const char* text,
    struct language_pkg* package, struct language_pkg_workspace* workspace,
    struct language_pkg_context* context, struct thesaurus* thes, int32_t default_stemming,
    int32_t ratio);

/* Slot 741. Writes into out the term list of the rule text, expanded with the language package,
 * its context file and the thesaurus loaded from their paths (and released after); 1, or 0 when
 * a path is missing or a resource cannot be loaded. */
#define RVQB_SLOT_make_rule_term_list_from_files 741
typedef int32_t (*rvqb_fn_make_rule_term_list_from_files)(struct d_string* out, const char* text,
    const char* package_path, const char* context_path, const char* thesaurus_path,
    int32_t default_stemming, int32_t ratio);

/* Slot 742. Drops blanks outside quotes and empty quoted operands of a rule expression, or joins
 * the lines of a term list with single line feeds; 1 when out is not empty. */
#define RVQB_SLOT_normalize_rule_text 742
typedef int32_t (*rvqb_fn_normalize_rule_text)(struct d_string* out, const char* text);

/* Slot 762. Converts the category file at in_path into a rules file at out_path, one
 * "%d:%s:%s\n" line per complete block; problems are reported. */
#define RVQB_SLOT_build_rules_from_category_file 762
typedef void (*rvqb_fn_build_rules_from_category_file)(const char* out_path, const char* in_path,
    const char* package_path, const char* context_path, const char* thesaurus_path,
    int32_t default_stemming);

/* Slot 1514. Rewrites rule into out with each "@"-marked term (or, unless marked_only, each
 * term) replaced by an OR of its forms from the package of its language; always 1. */
#define RVQB_SLOT_expand_marked_terms_rule 1514
typedef int32_t (*rvqb_fn_expand_marked_terms_rule)(struct d_string* out, const char* rule,
    struct hash_string* codes, struct ptr_array* packages, struct ptr_array* contexts,
    struct ptr_array* workspaces, struct object_pool* pool, int32_t marked_only,
    int32_t nouns_by_default, struct language_pkg* default_package,
    struct language_pkg_context* default_context, struct language_pkg_workspace* default_workspace,
    const struct unicode_props* case_table);

/* Slot 824. Categorizes each "name*...:path*path..." line of the list file with the bundle (or
 * classifies the name's base with the bundle's class list) and stores, per line that gives
 * output, its name, count and '$'-ended keys, values and second values. The number of lines
 * stored; 0 after "Unable to open %s.\n". */
#define RVQB_SLOT_categorize_file_list_mcatobj 824
typedef uint32_t (*rvqb_fn_categorize_file_list_mcatobj)(const char* list_path,
    struct d_strings* line_names, struct int_array* counts, struct d_strings* keys,
    struct d_strings* values, struct d_strings* second_values, struct mcatobj_bundle* bundle);

/* ---- pattern dictionaries: release, stored form, inspection, matching, images */

/* Slot 475. A matching cursor; null when no memory. Its word flag is set by
 * set_word_match_cursor_fpat. */
#define RVQB_SLOT_new_match_cursor_fpat 475
typedef struct fpat_match_cursor* (*rvqb_fn_new_match_cursor_fpat)(void);

/* Slot 476. Work buffers of the token-level matchers, made once per thread; null when no memory. */
#define RVQB_SLOT_new_match_buffers_fpat 476
typedef struct fpat_match_buffers* (*rvqb_fn_new_match_buffers_fpat)(void);

/* Slot 479. Byte matching of a dictionary or container, from count 0. */
#define RVQB_SLOT_match_fpat 479
typedef uint32_t (*rvqb_fn_match_fpat)(struct int_array* positions, void* ignored,
    struct int_array* values, const char* text, struct fpat* d, uint32_t match_type);

/* Slot 480. match_fpat over a copy of text with A-Z lower-cased. */
#define RVQB_SLOT_match_lower_fpat 480
typedef uint32_t (*rvqb_fn_match_lower_fpat)(struct int_array* positions, void* ignored,
    struct int_array* values, const char* text, struct fpat* d, uint32_t match_type);

/* Slot 481. The cursor's word flag. */
#define RVQB_SLOT_set_word_match_cursor_fpat 481
typedef void (*rvqb_fn_set_word_match_cursor_fpat)(struct fpat_match_cursor* c, uint32_t value);

/* Slot 484. The same rule for information strings; 1 when a string was copied. */
#define RVQB_SLOT_get_info_fpat 484
typedef int32_t (*rvqb_fn_get_info_fpat)(struct d_string* out, uint32_t value, struct fpat* d);

/* Slot 485. Frees the buffers (owner key as for every shared record). */
#define RVQB_SLOT_free_match_buffers_fpat 485
typedef void (*rvqb_fn_free_match_buffers_fpat)(struct fpat_match_buffers* b, int32_t owner);

/* Slot 494. Creates path and writes the file; 1, or 0 when it cannot be created or closed. */
#define RVQB_SLOT_save_fpat 494
typedef int32_t (*rvqb_fn_save_fpat)(const char* path, struct fpat* d);

/* Slot 495. Maps path read-only and rebuilds the dictionary over it, checking every pointer
 * against the mapping; null after "%s: cannot open file\n", "mmap() load error\n" or "Incorrect
 * file type\n". */
#define RVQB_SLOT_get_mmap_fpat_with_plmr 495
typedef struct fpat* (*rvqb_fn_get_mmap_fpat_with_plmr)(const char* path);

/* Slot 496. Opens, checks the header's second word, reads the body; null after "Unable to open
 * %s.\n", "Incorrect file type in %s.\n" or read_fpat's report. */
#define RVQB_SLOT_load_fpat 496
typedef struct fpat* (*rvqb_fn_load_fpat)(const char* path);

/* Slot 510. Unmaps a dictionary from get_mmap_fpat_with_plmr and frees its region. */
#define RVQB_SLOT_free_mmap_fpat 510
typedef void (*rvqb_fn_free_mmap_fpat)(struct fpat* d);

/* Slot 511. The dictionary's tokenizer (or null) and whether it has one; its lower-case flag;
 * whether its values carry information strings and numbers. */
#define RVQB_SLOT_get_tokenizer_fpat 511
typedef struct tokenizer_o* (*rvqb_fn_get_tokenizer_fpat)(struct fpat* d);

/* Slot 512. Non-zero when the dictionary's values carry information strings, and numbers. */
#define RVQB_SLOT_has_numbers_fpat 512
typedef uint32_t (*rvqb_fn_has_numbers_fpat)(struct fpat* d);

/* Slot 513. Non-zero when the dictionary's values carry information strings, and numbers. */
#define RVQB_SLOT_has_infos_fpat 513
typedef uint32_t (*rvqb_fn_has_infos_fpat)(struct fpat* d);

/* Slot 514. The dictionary's tokenizer (or null) and whether it has one; its lower-case flag;
 * whether its values carry information strings and numbers. */
#define RVQB_SLOT_get_lowercase_fpat 514
typedef uint32_t (*rvqb_fn_get_lowercase_fpat)(struct fpat* d);

/* Slot 515. The dictionary's tokenizer (or null) and whether it has one; its lower-case flag;
 * whether its values carry information strings and numbers. */
#define RVQB_SLOT_has_tokenizer_fpat 515
typedef uint32_t (*rvqb_fn_has_tokenizer_fpat)(struct fpat* d);

/* Slot 516. Creates path and writes the image (size through the optional out); 0 on success. */
#define RVQB_SLOT_create_mmapfile_fpat 516
typedef int32_t (*rvqb_fn_create_mmapfile_fpat)(struct fpat* d, const char* path, uint64_t* size);

/* Slot 517. The image into a stream the caller opened; 0 on success. */
#define RVQB_SLOT_write_mmap_fpat 517
typedef int32_t (*rvqb_fn_write_mmap_fpat)(struct fpat* d, FILE* stream, uint64_t* size);

/* Slot 518. Release under owner (rule above); nothing for null. */
#define RVQB_SLOT_free_fpat 518
typedef void (*rvqb_fn_free_fpat)(struct fpat* d, int32_t owner);

/* Slot 520. Rebuilds over an image already in memory (moved by image - recorded base);
 * unchecked. */
#define RVQB_SLOT_rebuild_image_fpat_with_plmr 520
typedef struct fpat* (*rvqb_fn_rebuild_image_fpat_with_plmr)(void* image, struct plmr* region);

/* Slot 523. From the dictionary's own table when it has numbers, else from the first
 * sub-dictionary whose table has numbers; 100000000 otherwise. */
#define RVQB_SLOT_get_number_fpat 523
typedef uint32_t (*rvqb_fn_get_number_fpat)(uint32_t value, struct fpat* d);

/* Slot 525. The file header (1, 23984738), then the body. */
#define RVQB_SLOT_write_file_fpat 525
typedef void (*rvqb_fn_write_file_fpat)(FILE* stream, struct fpat* d);

/* Slot 526. Writes one body in the layout the compatibility date selects. */
#define RVQB_SLOT_write_fpat 526
typedef void (*rvqb_fn_write_fpat)(FILE* stream, struct fpat* d);

/* Slot 549. Single words of a transducer dictionary with a character-set tokenizer. */
#define RVQB_SLOT_match_words_fpat 549
typedef uint32_t (*rvqb_fn_match_words_fpat)(struct int_array* spans, struct int_array* offsets,
    void* ignored, struct int_array* values, const char* text, void* ignored2, struct fpat* d,
    void* ignored3);

/* Slot 550. Single words of a transducer dictionary with a character-set tokenizer. */
#define RVQB_SLOT_match_words_lower_fpat 550
typedef uint32_t (*rvqb_fn_match_words_lower_fpat)(struct int_array* spans,
    struct int_array* offsets, void* ignored, struct int_array* values, const char* text,
    void* ignored2, struct fpat* d, void* ignored3);

/* Slot 551. Token-level matching with the dictionary's tokenizer: token spans and byte offsets,
 * from count 0. */
#define RVQB_SLOT_match_tokens_fpat 551
typedef uint32_t (*rvqb_fn_match_tokens_fpat)(struct int_array* spans, struct int_array* offsets,
    void* ignored, struct int_array* values, const char* text, uint32_t match_type, struct fpat* d,
    struct fpat_match_buffers* buffers);

/* Slot 552. Token-level matching with the dictionary's tokenizer: token spans and byte offsets,
 * from count 0. */
#define RVQB_SLOT_match_tokens_lower_fpat 552
typedef uint32_t (*rvqb_fn_match_tokens_lower_fpat)(struct int_array* spans,
    struct int_array* offsets, void* ignored, struct int_array* values, const char* text,
    uint32_t match_type, struct fpat* d, struct fpat_match_buffers* buffers);

/* ---- pattern dictionary builds: strings, expressions, transducers, numbered entries, conversions */

/* Slot 505. build_wildcard_dicnum_fpat (path, a, 0) when b is 0 or a nonzero, else
 * build_dicnum_fpat (path, c, 0). */
#define RVQB_SLOT_build_dicnum_select_fpat 505
typedef struct fpat* (*rvqb_fn_build_dicnum_select_fpat)(const char* path, int32_t a, int32_t b,
    int32_t c);

/* Slot 506. The same with the lower flag 1. */
#define RVQB_SLOT_build_dicnum_select_last_fpat 506
typedef struct fpat* (*rvqb_fn_build_dicnum_select_last_fpat)(const char* path, int32_t a,
    int32_t b, int32_t c);

/* Slot 507. The entry file cut at line ends into pieces of about size / pieces bytes, each built
 * alone; a container of the pieces, null when none could be built or pieces is 0. */
#define RVQB_SLOT_build_split_fpat 507
typedef struct fpat* (*rvqb_fn_build_split_fpat)(const char* path, int32_t wildcard,
    int32_t numbered, int32_t option, uint32_t pieces, int32_t keep_case);

/* Slot 509. fso and rev_fso (at_l13 ones) into at_dir_13, the failure array renumbered. */
#define RVQB_SLOT_convert_fsos_fpat 509
typedef void (*rvqb_fn_convert_fsos_fpat)(struct fpat* d);

/* Slot 519. Releases the current tokenizer and case semantics (owner key 0) and stores the given
 * ones, taking no reference. */
#define RVQB_SLOT_set_tokenizer_fpat 519
typedef void (*rvqb_fn_set_tokenizer_fpat)(struct fpat* d, struct tokenizer_o* t,
    struct case_semantic* cs);

/* Slot 521. A transducer dictionary over t (tr_l143, at_l13 or tr_d143), values from the entry
 * file (texts Huffman-coded when coded is set); references taken on the tokenizer and the case
 * semantics. Null on failure. */
#define RVQB_SLOT_new_from_transducer_fpat 521
typedef struct fpat* (*rvqb_fn_new_from_transducer_fpat)(struct fsobject* t, const char* path,
    struct tokenizer_o* tokenizer, struct case_semantic* cs, int32_t coded);

/* Slot 522. The same over a lower-cased copy of t; releases t (owner key 0); lowercase set. */
#define RVQB_SLOT_new_from_transducer_lower_fpat 522
typedef struct fpat* (*rvqb_fn_new_from_transducer_lower_fpat)(struct fsobject* t, const char* path,
    struct tokenizer_o* tokenizer, struct case_semantic* cs, int32_t coded);

/* Slot 524. The first count strings of list as patterns (value 5 each); null on failure. */
#define RVQB_SLOT_build_from_strings_fpat 524
typedef struct fpat* (*rvqb_fn_build_from_strings_fpat)(uint32_t count, struct d_strings* list);

/* Slot 529. The language of a regular expression; null when it does not compile. */
#define RVQB_SLOT_build_from_regex_fpat 529
typedef struct fpat* (*rvqb_fn_build_from_regex_fpat)(const char* expression);

/* Slot 530. The same over the expression lower-cased in ASCII outside "(?$" ... ")"; lowercase
 * set. */
#define RVQB_SLOT_build_from_regex_lower_fpat 530
typedef struct fpat* (*rvqb_fn_build_from_regex_lower_fpat)(const char* expression);

/* ---- rule morphology, stop words, dictionary images */

/* Slot 860. Two empty buffers of capacity 100; null when no memory. */
#define RVQB_SLOT_new_mdic_alg_work 860
typedef struct mdic_alg_work* (*rvqb_fn_new_mdic_alg_work)(void);

/* Slot 873. Output receives the normalized word; 1 when a rule changed it, else 0. */
#define RVQB_SLOT_apply_mdic_alg 873
typedef uint32_t (*rvqb_fn_apply_mdic_alg)(struct d_string* out, const char* word,
    struct mdic_alg* a, struct mdic_alg_work* work);

/* Slot 876. Release rule above. */
#define RVQB_SLOT_free_mdic_alg_work 876
typedef void (*rvqb_fn_free_mdic_alg_work)(struct mdic_alg_work* w, int32_t owner);

/* Slot 879. The rules of a rule text file; null, without a message, when it cannot be opened. */
#define RVQB_SLOT_build_mdic_alg 879
typedef struct mdic_alg* (*rvqb_fn_build_mdic_alg)(const char* path);

/* Slot 882. The rules of a file; null after "%s: cannot open file\n", "%s: incorrect file type
 * (%u)\n" or read_mdic_alg's report; the file is closed. */
#define RVQB_SLOT_load_mdic_alg 882
typedef struct mdic_alg* (*rvqb_fn_load_mdic_alg)(const char* path);

/* Slot 884. 0, writing nothing, when path cannot be opened for writing; else the result of
 * closing the file (0 when all went well). */
#define RVQB_SLOT_save_mdic_alg 884
typedef int32_t (*rvqb_fn_save_mdic_alg)(const char* path, const struct mdic_alg* a);

/* Slot 888. Builds the two automata and sets compiled; returns 1 (0 only for null or no memory). */
#define RVQB_SLOT_compile_mdic_alg 888
typedef uint32_t (*rvqb_fn_compile_mdic_alg)(struct mdic_alg* a);

/* Slot 889. Release rule above. */
#define RVQB_SLOT_free_mdic_alg 889
typedef void (*rvqb_fn_free_mdic_alg)(struct mdic_alg* a, int32_t owner);

/* Slot 883. Reads a file; null after "%s: cannot open file\n", "%s: incorrect file type (%u)\n"
 * or read_stopwords's report; the file is closed. */
#define RVQB_SLOT_load_stopwords 883
typedef struct stopwords* (*rvqb_fn_load_stopwords)(const char* path);

/* Slot 890. Release rule above. */
#define RVQB_SLOT_free_stopwords 890
typedef void (*rvqb_fn_free_stopwords)(struct stopwords* s, int32_t owner);

/* Slot 895. 1 when word (rewritten by the normalizer when there is one and it accepts the word)
 * is listed or added; 0 otherwise, and always 0 when the automaton is not an at_dir_13. The pool
 * lends the two strings of the rewriting. */
#define RVQB_SLOT_is_stopword 895
typedef uint32_t (*rvqb_fn_is_stopword)(const char* word, struct stopwords* s,
    struct mrph_scratch_pool* pool);

/* Slot 878. Maps an image file read-only and rebuilds the dictionary in a new region, checking
 * every relocated pointer and part against the mapping; null after "%s: cannot open file\n",
 * "mmap() load error\n" or "Incorrect file type" (the region freed, nothing left mapped). */
#define RVQB_SLOT_get_mmap_mdic_with_plmr 878
typedef struct mdic* (*rvqb_fn_get_mmap_mdic_with_plmr)(const char* path);

/* Slot 892. Unmaps the block ("Not a valid mmap()'ed object\n" when that fails) and frees the
 * region, which holds every rebuilt record. */
#define RVQB_SLOT_free_mmap_mdic 892
typedef void (*rvqb_fn_free_mmap_mdic)(struct mdic* d);

/* Slot 893. Writes d's image file and its size into *size when given; 1, or 0 after "%s: cannot
 * open file for writing\n", "Cannot make an image of an analyzer dictionary.\n" or, when the
 * word automaton or the normalizing transducer is of an editable format (no image form), "Cannot
 * make an image of a dictionary whose automaton has no image form.\n" (nothing written), or when
 * no memory. */
#define RVQB_SLOT_create_mmapfile_mdic 893
typedef int32_t (*rvqb_fn_create_mmapfile_mdic)(struct mdic* d, const char* path, uint64_t* size);

/* Slot 865. Measures, rule by rule, how well the rules conflate the words of a corpus. The
 * configuration names the rule text ("MDIC_ALG:"), a morphology dictionary ("MDIC:"), a
 * tokenizer ("TKZO:") and a list of part-of-speech tags ("POS:"); the list file names the
 * documents, one per line. Writes the work files "<list>.tok", ".sorted", ".histo", ".tmp2",
 * ".tmp5" and ".tmp6" beside the list (they are the tool's outputs and stay) and prints per rule
 * "RESULTS FOR OPERATOR %d <%s>\n", "%d correct conflations\n" and "%d incorrect conflations\n"
 * to standard output. Returns 0, also after "%s: cannot open configuration file\n" or
 * "Incomplete configuration %s.\n" (nothing written then). */
#define RVQB_SLOT_compute_stats_conf_mdic_alg 865
typedef uint32_t (*rvqb_fn_compute_stats_conf_mdic_alg)(const char* config, const char* list);

/* Slot 862. Entry points: from arguments (with and without "minus") and from a configuration
 * file ("M_BINDATA:", "USER:", "TMPDIR:", "COMPRESS..."). */
#define RVQB_SLOT_create_simple_user_mdic 862
typedef struct mdic* (*rvqb_fn_create_simple_user_mdic)(const char* bindata, const char* user,
    const char* tmpdir, uint32_t compress);

/* Slot 863. Entry points: from arguments (with and without "minus") and from a configuration
 * file ("M_BINDATA:", "USER:", "TMPDIR:", "COMPRESS..."). */
#define RVQB_SLOT_create_user_mdic 863
typedef struct mdic* (*rvqb_fn_create_user_mdic)(const char* bindata, const char* user,
    const char* tmpdir, uint32_t compress, uint32_t minus);

/* Slot 864. The dictionary a configuration file describes; null after "Unable to open
 * configuration file %s." or the builds' reports. */
#define RVQB_SLOT_load_from_conf_mdic 864
typedef struct mdic* (*rvqb_fn_load_from_conf_mdic)(const char* path);

/* ---- pattern dictionaries from string sets; merging */

/* Slot 474. An empty set; null when no memory. */
#define RVQB_SLOT_new_fpat_strings 474
typedef struct fpat_strings* (*rvqb_fn_new_fpat_strings)(void);

/* Slot 486. The dictionary of the set; null when the set is empty or a step fails. */
#define RVQB_SLOT_build_fpat_strings 486
typedef struct fpat* (*rvqb_fn_build_fpat_strings)(struct fpat_strings* s);

/* Slot 487. Frees the set and all its members; nothing for null. */
#define RVQB_SLOT_free_fpat_strings 487
typedef void (*rvqb_fn_free_fpat_strings)(struct fpat_strings* s);

/* Slot 488. Options of the strings build: decode escapes, lower-case, compact forward; replace
 * byte from by to. */
#define RVQB_SLOT_set_lowercase_fpat_strings 488
typedef void (*rvqb_fn_set_lowercase_fpat_strings)(struct fpat_strings* s);

/* Slot 489. Options of the strings build: decode escapes, lower-case, compact forward; replace
 * byte from by to. */
#define RVQB_SLOT_set_compact_forward_fpat_strings 489
typedef void (*rvqb_fn_set_compact_forward_fpat_strings)(struct fpat_strings* s);

/* Slot 490. Options of the strings build: decode escapes, lower-case, compact forward; replace
 * byte from by to. */
#define RVQB_SLOT_set_decode_escapes_fpat_strings 490
typedef void (*rvqb_fn_set_decode_escapes_fpat_strings)(struct fpat_strings* s);

/* Slot 491. Options of the strings build: decode escapes, lower-case, compact forward; replace
 * byte from by to. */
#define RVQB_SLOT_set_replace_from_fpat_strings 491
typedef void (*rvqb_fn_set_replace_from_fpat_strings)(struct fpat_strings* s, uint8_t from);

/* Slot 492. Options of the strings build: decode escapes, lower-case, compact forward; replace
 * byte from by to. */
#define RVQB_SLOT_set_replace_to_fpat_strings 492
typedef void (*rvqb_fn_set_replace_to_fpat_strings)(struct fpat_strings* s, uint8_t to);

/* Slot 493. Transforms text (rules above) and appends it with value; nothing for a null text. */
#define RVQB_SLOT_add_fpat_strings 493
typedef void (*rvqb_fn_add_fpat_strings)(struct fpat_strings* s, const char* text, uint32_t value);

/* Slot 508. Two stored dictionaries united into one, or put side by side in a container when
 * container is set, when either is a container or has gram tables, or when their shapes differ.
 * Null when a file cannot be loaded. */
#define RVQB_SLOT_merge_fpat 508
typedef struct fpat* (*rvqb_fn_merge_fpat)(const char* first, const char* second,
    int32_t container);

/* ---- pattern dictionaries: incremental matching over a ring */

/* Slot 478. A new context: ring 1024, warn 1, the default callbacks; null when no memory. */
#define RVQB_SLOT_new_fpat_stream 478
typedef struct fpat_stream* (*rvqb_fn_new_fpat_stream)(void);

/* Slot 482. c continues from source's position with a tokenizer state and iterators of its own
 * and a copy of source's ring. */
#define RVQB_SLOT_copy_fpat_stream 482
typedef void (*rvqb_fn_copy_fpat_stream)(struct fpat_stream* c, struct fpat_stream* source);

/* Slot 527. Copies the current occurrence out; returns its start. */
#define RVQB_SLOT_get_match_fpat_stream 527
typedef uint32_t (*rvqb_fn_get_match_fpat_stream)(uint32_t* start, uint32_t* end, uint32_t* value,
    struct fpat_stream* c);

/* Slot 528. Copies the current value out; returns 1. */
#define RVQB_SLOT_get_value_fpat_stream 528
typedef int32_t (*rvqb_fn_get_value_fpat_stream)(uint32_t* value, struct fpat_stream* c);

/* Slot 541. Clears everything but the ring, warn and the callbacks. */
#define RVQB_SLOT_reset_fpat_stream 541
typedef void (*rvqb_fn_reset_fpat_stream)(struct fpat_stream* c);

/* Slot 542. Releases the iterators and the tokenizer state, frees the ring and the record. */
#define RVQB_SLOT_free_fpat_stream 542
typedef void (*rvqb_fn_free_fpat_stream)(struct fpat_stream* c);

/* Slot 543. 1 and the next occurrence, 0 at the end of the text. */
#define RVQB_SLOT_next_fpat_stream 543
typedef int32_t (*rvqb_fn_next_fpat_stream)(struct fpat_stream* c);

/* Slot 544. Resizes and clears the ring; returns 0. */
#define RVQB_SLOT_set_match_cb_fpat_stream 544
typedef void (*rvqb_fn_set_match_cb_fpat_stream)(struct fpat_stream* c,
    void (*cb)(uint32_t start, uint32_t end, void* data, void* extra), void* data);

/* Slot 545. Resizes and clears the ring; returns 0. */
#define RVQB_SLOT_set_token_cb_fpat_stream 545
typedef void (*rvqb_fn_set_token_cb_fpat_stream)(struct fpat_stream* c,
    void (*cb)(uint32_t start, uint32_t end, void* data, void* extra), void* data);

/* Slot 546. 1 and the first occurrence, 0 when none. A dictionary without fso, fail and rev_fso
 * (a transducer or a container) is refused with 0. */
#define RVQB_SLOT_start_fpat_stream 546
typedef int32_t (*rvqb_fn_start_fpat_stream)(struct fpat_stream* c, struct fpat* d,
    const char* text);

/* Slot 547. Resizes and clears the ring; returns 0. */
#define RVQB_SLOT_set_ring_size_fpat_stream 547
typedef int32_t (*rvqb_fn_set_ring_size_fpat_stream)(struct fpat_stream* c, uint64_t size);

/* Slot 548. Resizes and clears the ring; returns 0. */
#define RVQB_SLOT_set_warn_fpat_stream 548
typedef void (*rvqb_fn_set_warn_fpat_stream)(struct fpat_stream* c, uint32_t warn);

/* ---- pattern dictionaries: gram matching with sub-matches */

/* Slot 477. A new empty result; null when no memory. */
#define RVQB_SLOT_new_fgram_result 477
typedef struct fgram_result* (*rvqb_fn_new_fgram_result)(void);

/* Slot 483. The gram symbol's name without its last byte into out (rule in the source). */
#define RVQB_SLOT_get_symbol_name_fpat 483
typedef void (*rvqb_fn_get_symbol_name_fpat)(struct d_string* out, struct fpat* d, uint32_t symbol);

/* Slot 535. No occurrences, every sub-match count 0; memory kept. */
#define RVQB_SLOT_clear_fgram_result 535
typedef void (*rvqb_fn_clear_fgram_result)(struct fgram_result* r);

/* Slot 536. Appends a sub-match to occurrence index; 1. */
#define RVQB_SLOT_add_submatch_fgram_result 536
typedef int32_t (*rvqb_fn_add_submatch_fgram_result)(struct fgram_result* r, uint32_t index,
    uint32_t start, uint32_t end, uint32_t value);

/* Slot 537. The occurrence's start, end, value and sub-match count (each output may be null). */
#define RVQB_SLOT_get_match_fgram_result 537
typedef void (*rvqb_fn_get_match_fgram_result)(struct fgram_result* r, uint32_t index,
    uint32_t* start, uint32_t* end, uint32_t* value, uint32_t* count);

/* Slot 538. One sub-match (each output may be null); cells never set read 0. */
#define RVQB_SLOT_get_submatch_fgram_result 538
typedef void (*rvqb_fn_get_submatch_fgram_result)(struct fgram_result* r, uint32_t index,
    uint32_t sub, uint32_t* start, uint32_t* end, uint32_t* value);

/* Slot 539. Appends an occurrence; its index. */
#define RVQB_SLOT_add_match_fgram_result 539
typedef uint32_t (*rvqb_fn_add_match_fgram_result)(struct fgram_result* r, uint32_t start,
    uint32_t end, uint32_t value);

/* Slot 540. Occurrences and sub-matches of text into r (cleared first); their number. 0 after
 * "match_gram without submatching is not implemented; use match instead\n" (code 0) for a
 * dictionary without gram tables. */
#define RVQB_SLOT_match_gram_fpat 540
typedef uint32_t (*rvqb_fn_match_gram_fpat)(struct fgram_result* r, const char* text,
    struct fpat* d, void* unused1, void* unused2);

/* ---- pattern dictionaries from grammar files, token-path entry files and class strings */

/* Slot 503. The letters-off build, not available: null after "option use_letters=0 is not
 * implemented yet.\n" (or the reports of opening and parsing). */
#define RVQB_SLOT_build_from_grammar_no_letters_fpat 503
typedef struct fpat* (*rvqb_fn_build_from_grammar_no_letters_fpat)(const char* path, int32_t flag);

/* Slot 504. The dictionary of a grammar file; null after "Unable to open %s.\n" or a report of
 * the grammar steps. */
#define RVQB_SLOT_build_from_grammar_fpat 504
typedef struct fpat* (*rvqb_fn_build_from_grammar_fpat)(const char* path, int32_t use_letters);

/* Slot 499. The dictionary of the token paths of an entry file. wildcard: "?" matches a letter
 * of the wildcard class; numbered (without wildcard): values in the value table behind a
 * numbering rev_fso, else value + 1 as rev_fso state types; option: the list builders'
 * low-memory option; lower: keys lower-cased, lowercase set. Takes a reference on the tokenizer
 * (a count of 1 is raised to 2). Null, without a message, for a file or work file that cannot be
 * opened, a tokenizer without state, or an invalid escape in a key. */
#define RVQB_SLOT_build_fpat 499
typedef struct fpat* (*rvqb_fn_build_fpat)(const char* path, struct tokenizer_o* tokenizer,
    int32_t wildcard, int32_t numbered, int32_t option, int32_t lower);

/* Slot 497. build_sorted_class_fpat when sorting is set, else build_path_class_fpat; keys kept
 * in case. */
#define RVQB_SLOT_build_class_fpat 497
typedef struct fpat* (*rvqb_fn_build_class_fpat)(const char* path, struct tokenizer_o* tokenizer,
    struct case_semantic* cs, int32_t coded, int32_t sorting, int32_t option);

/* Slot 498. The same with lower-cased keys. */
#define RVQB_SLOT_build_lower_class_fpat 498
typedef struct fpat* (*rvqb_fn_build_lower_class_fpat)(const char* path,
    struct tokenizer_o* tokenizer, struct case_semantic* cs, int32_t coded, int32_t sorting,
    int32_t option);

/* Slot 500. Class strings of the keys found anywhere in a text; null after "Unable to open %s."
 * or "Incorrect transducer type after optimization" (code 0). */
#define RVQB_SLOT_build_cl_strings_fpat_actual 500
typedef struct fpat* (*rvqb_fn_build_cl_strings_fpat_actual)(const char* path, int32_t coded,
    int32_t option);

/* Slot 501. The same with lower-cased keys; lowercase set. */
#define RVQB_SLOT_build_lower_cl_strings_fpat 501
typedef struct fpat* (*rvqb_fn_build_lower_cl_strings_fpat)(const char* path, int32_t coded,
    int32_t option);

/* Slot 502. The entry file built in pieces (as build_split_fpat cuts it), each by
 * build_cl_strings_case_fpat, lower-cased unless keep_case; a container of the pieces, null when
 * none could be built. */
#define RVQB_SLOT_build_split_cl_strings_fpat 502
typedef struct fpat* (*rvqb_fn_build_split_cl_strings_fpat)(const char* path, int32_t coded,
    int32_t option, uint32_t pieces, int32_t keep_case);

/* ---- language and encoding identifier */

/* Slot 33. Builds the script class and Chinese variant tables when absent. */
#define RVQB_SLOT_init_tables_chlangid 33
typedef void (*rvqb_fn_init_tables_chlangid)(void);

/* Slot 34. New options: factor 1.0, no declared encoding, every language allowed, no second
 * language; null when no memory. */
#define RVQB_SLOT_new_chlangid_context 34
typedef struct chlangid_context* (*rvqb_fn_new_chlangid_context)(void);

/* Slot 35. A new, empty result; null when no memory. */
#define RVQB_SLOT_new_chlangid_result 35
typedef struct chlangid_result* (*rvqb_fn_new_chlangid_result)(void);

/* Slot 36. Candidate index's encoding and language names and its score; 1, or 0 when index is
 * not less than the candidate count. */
#define RVQB_SLOT_get_candidate_chlangid_result 36
typedef int32_t (*rvqb_fn_get_candidate_chlangid_result)(struct d_string* encoding,
    struct d_string* language, float* score, uint32_t index, struct chlangid_result* result);

/* Slot 37. Result index's encoding and language names; 1, or 0 when index is not less than the
 * result count. */
#define RVQB_SLOT_get_chlangid_result 37
typedef int32_t (*rvqb_fn_get_chlangid_result)(struct d_string* encoding, struct d_string* language,
    uint32_t index, struct chlangid_result* result);

/* Slot 38. One encoding and one language name for the first length bytes of text (100000000:
 * NUL-terminated); 1 when a language was named. */
#define RVQB_SLOT_identify_pair_n_chlangid 38
typedef int32_t (*rvqb_fn_identify_pair_n_chlangid)(struct d_string* encoding,
    struct d_string* language, const char* text, uint32_t length, struct chlangid* model,
    float factor);

/* Slot 39. One encoding and one language name; 1 when a language was named. */
#define RVQB_SLOT_identify_pair_chlangid 39
typedef int32_t (*rvqb_fn_identify_pair_chlangid)(struct d_string* encoding,
    struct d_string* language, const char* text, struct chlangid* model, float factor);

/* Slot 40. Full identification honouring first an encoding declared in quotes after charset= or
 * encoding=. */
#define RVQB_SLOT_identify_markup_chlangid 40
typedef uint32_t (*rvqb_fn_identify_markup_chlangid)(struct chlangid_result* result,
    const char* text, struct chlangid_context* options, struct chlangid* model);

/* Slot 41. Nothing for another owner or a mapped model; lowers a count of 2 or more; else frees
 * the tables and the parts and the record, and the process-wide tables when no other model is
 * live. */
#define RVQB_SLOT_free_chlangid 41
typedef void (*rvqb_fn_free_chlangid)(struct chlangid* model, int32_t owner);

/* Slot 42. Allows every language again: empties the allowed set, clears the restriction flag. */
#define RVQB_SLOT_clear_languages_chlangid_context 42
typedef void (*rvqb_fn_clear_languages_chlangid_context)(struct chlangid_context* options);

/* Slot 43. Sets the factor that scales the identification thresholds (1.0 by default). */
#define RVQB_SLOT_set_factor_chlangid_context 43
typedef void (*rvqb_fn_set_factor_chlangid_context)(struct chlangid_context* options, float factor);

/* Slot 44. Declares the text's encoding: the id lookup_kind_encoding gives name. */
#define RVQB_SLOT_set_encoding_chlangid_context 44
typedef void (*rvqb_fn_set_encoding_chlangid_context)(struct chlangid_context* options,
    const char* name);

/* Slot 45. Allows name's code and that of name + "-UTF8" (0 when unknown); "CHINESE" (any case)
 * also 293 and 294. Sets the restriction flag. */
#define RVQB_SLOT_add_language_chlangid_context 45
typedef void (*rvqb_fn_add_language_chlangid_context)(struct chlangid_context* options,
    const char* name);

/* Slot 46. Nothing for another owner; lowers a count of 2 or more; else frees the
 * allowed-language set and the record. */
#define RVQB_SLOT_free_chlangid_context 46
typedef void (*rvqb_fn_free_chlangid_context)(struct chlangid_context* options, int32_t owner);

/* Slot 47. Non-zero: identification also looks for a second language in the text. */
#define RVQB_SLOT_set_second_language_chlangid_context 47
typedef void (*rvqb_fn_set_second_language_chlangid_context)(struct chlangid_context* options,
    int32_t on);

/* Slot 48. Maps an image file read-only and rebuilds the model over it (owner -1, its records in
 * a region of its own). Null after "%s: cannot open file\n", "mmap() load error\n" or "Incorrect
 * file type\n" for a part outside the file. */
#define RVQB_SLOT_get_mmap_chlangid_with_plmr 48
typedef struct chlangid* (*rvqb_fn_get_mmap_chlangid_with_plmr)(const char* path);

/* Slot 49. Loads a model file; the model (count 0, owner 0), or null after "Corrupted file:
 * %s.\n", "Unable to open %s\n", "Incorrect file type in %s\n" or the report of the model reader
 * (an unknown version, a cut or corrupt body). */
#define RVQB_SLOT_load_chlangid 49
typedef struct chlangid* (*rvqb_fn_load_chlangid)(const char* path);

/* Slot 50. Writes the 58 supported-language lines; nothing for a null stream. */
#define RVQB_SLOT_print_languages_chlangid 50
typedef void (*rvqb_fn_print_languages_chlangid)(FILE* stream);

/* Slot 51. Candidates of the last identification that named no language (each with a score). */
#define RVQB_SLOT_get_candidate_count_chlangid_result 51
typedef uint32_t (*rvqb_fn_get_candidate_count_chlangid_result)(struct chlangid_result* result);

/* Slot 52. Results of the last identification: 0, 1, or 2 with a second language. */
#define RVQB_SLOT_get_count_chlangid_result 52
typedef uint32_t (*rvqb_fn_get_count_chlangid_result)(struct chlangid_result* result);

/* Slot 53. Stores the two texts as result 0; the count becomes 1. */
#define RVQB_SLOT_set_chlangid_result 53
typedef void (*rvqb_fn_set_chlangid_result)(struct chlangid_result* result, const char* encoding,
    const char* language);

/* Slot 54. Full identification of a NUL-terminated text; the result count. Texts that may be
 * UTF-16 must end with two NUL bytes. */
#define RVQB_SLOT_identify_chlangid 54
typedef uint32_t (*rvqb_fn_identify_chlangid)(struct chlangid_result* result, const char* text,
    struct chlangid_context* options, struct chlangid* model);

/* Slot 55. Full identification of the first length bytes of text (100000000: NUL-terminated)
 * into result; the result count. */
#define RVQB_SLOT_identify_n_chlangid 55
typedef uint32_t (*rvqb_fn_identify_n_chlangid)(struct chlangid_result* result, const char* text,
    uint32_t length, struct chlangid_context* options, struct chlangid* model);

/* Slot 56. Nothing for another owner; lowers a count of 2 or more; else frees the name lists,
 * the scores and the record. */
#define RVQB_SLOT_free_chlangid_result 56
typedef void (*rvqb_fn_free_chlangid_result)(struct chlangid_result* result, int32_t owner);

/* Slot 57. Unmaps a mapped model and frees its region; "Not a valid mmap()'ed object\n" for
 * anything else. */
#define RVQB_SLOT_free_mmap_chlangid 57
typedef void (*rvqb_fn_free_mmap_chlangid)(struct chlangid* model);

/* Slot 58. Writes model's image to path; the image's bytes in *size when given. 0, or the
 * reporter's value after "%s: cannot open file for writing\n" or "Not implemented\n" (a part
 * without an image form). */
#define RVQB_SLOT_create_mmapfile_chlangid 58
typedef int32_t (*rvqb_fn_create_mmapfile_chlangid)(struct chlangid* model, const char* path,
    uint64_t* size);

/* Slot 59. Writes model's image to an open stream; the image's bytes in *size when given. 0, or
 * 1 when the image cannot be made ("Not implemented\n" for a part without an image form) or is
 * not all written. */
#define RVQB_SLOT_write_mmap_chlangid 59
typedef int32_t (*rvqb_fn_write_mmap_chlangid)(struct chlangid* model, FILE* stream,
    uint64_t* size);

/* Slot 60. Sets text to the status text; returns the status (0 for an unknown one). */
#define RVQB_SLOT_get_status_text_chlangid_result 60
typedef uint32_t (*rvqb_fn_get_status_text_chlangid_result)(struct d_string* text,
    struct chlangid_result* result);

/* ---- HN tagger: tag vocabulary */

/* Slot 617. The tagger's tag set (tag name to number). */
#define RVQB_SLOT_get_tag_set_hntagger 617
typedef struct hash_string* (*rvqb_fn_get_tag_set_hntagger)(struct hntagger* h);

/* ---- tag map */

/* Slot 626. The map in path; null after "%s: cannot open file\n", "%s: incorrect file type
 * (%u)\n", "Unknown data type in read_tag_map", "Unknown version in read_tag_map" or the
 * automaton reader's report (code 0). The file is closed. */
#define RVQB_SLOT_load_tag_map 626
typedef struct tag_map* (*rvqb_fn_load_tag_map)(const char* path);

/* Slot 637. Looks up the leading characters of the tag or token name (null reads as "") in the
 * map m: the walk follows name's bytes from state 0 while transitions exist, and the last final
 * state met gives v (its stored value less 1; a v of 0 counts only on the state where the walk
 * stopped). When none was met, m is null or its automaton has no value table, *code is set to 16
 * and 2 returned; else *code = v and the result is v - 10000 when v exceeds 10000, else 2. code
 * must not be null. Reports nothing. */
#define RVQB_SLOT_find_tag_map 637
typedef uint32_t (*rvqb_fn_find_tag_map)(uint32_t* code, const char* name, struct tag_map* m);

/* Slot 648. Releases one hold on the tag map m under the owner key owner. Nothing happens for a
 * null m or a key that is not its owner; a count greater than 1 drops by one; otherwise the
 * automaton is released under that key and the record freed. */
#define RVQB_SLOT_free_tag_map 648
typedef void (*rvqb_fn_free_tag_map)(struct tag_map* m, int32_t owner);

/* ---- H tagger (slots 627 and 628 keep the placeholder) */

/* Slot 618. A zeroed 32-bit cell carrying a text's encoding id; null when no memory. */
#define RVQB_SLOT_new_encoding_cell 618
typedef uint32_t* (*rvqb_fn_new_encoding_cell)(void);

/* Slot 619. A new workspace for tagging with any model; null when no memory. */
#define RVQB_SLOT_new_htagger_workspace 619
typedef struct htagger_workspace* (*rvqb_fn_new_htagger_workspace)(void);

/* Slot 620. Frees an encoding cell made by new_encoding_cell; null is accepted and does nothing. */
#define RVQB_SLOT_free_encoding_cell 620
typedef void (*rvqb_fn_free_encoding_cell)(uint32_t* cell);

/* Slot 621. Returns the encoding id stored in the cell (0: none set), or 0 for a null cell. */
#define RVQB_SLOT_get_encoding_cell 621
typedef uint32_t (*rvqb_fn_get_encoding_cell)(const uint32_t* cell);

/* Slot 622. Stores the encoding id encoding (the id of the texts the caller will tag, such as 85
 * for UTF-8; 0 for none) in the cell; nothing for a null cell. */
#define RVQB_SLOT_set_encoding_cell 622
typedef void (*rvqb_fn_set_encoding_cell)(uint32_t* cell, uint32_t encoding);

/* Slot 623. out = word i's canonical form (HN) or its lemma up to the first ","; 1, or 0 with
 * out empty beyond the word count. */
#define RVQB_SLOT_get_canonical_htagger_results 623
typedef uint32_t (*rvqb_fn_get_canonical_htagger_results)(struct d_string* out,
    struct htagger_results* r, uint32_t i);

/* Slot 624. Sets the ignore-capitals flag of the workspace's HN lattice; 1, or 0 without one. */
#define RVQB_SLOT_set_ignore_capitals_htagger_workspace 624
typedef uint32_t (*rvqb_fn_set_ignore_capitals_htagger_workspace)(struct htagger_workspace* w,
    uint32_t value);

/* Slot 625. Releases the workspace: nothing for another owner; a count of 2 or more drops by
 * one; else it is freed. */
#define RVQB_SLOT_free_htagger_workspace 625
typedef void (*rvqb_fn_free_htagger_workspace)(struct htagger_workspace* w, int32_t owner);

/* Slot 629. Lowers the first 32-bit field of object by one when it is not 0; frees nothing. */
#define RVQB_SLOT_unhold_object 629
typedef void (*rvqb_fn_unhold_object)(void* object);

/* Slot 630. The character map of the embedded HN tagger's dictionary case semantics; null
 * otherwise. */
#define RVQB_SLOT_get_chmap_htagger 630
typedef struct chmap* (*rvqb_fn_get_chmap_htagger)(struct htagger* t);

/* Slot 631. Returns the encoding id of the texts the model t expects: its embedded HN tagger's
 * when it has one, else the model's own (3, Latin-1, for models read from versions 4-5, 0 when
 * unknown). 0 for a null t. */
#define RVQB_SLOT_get_encoding_htagger 631
typedef uint32_t (*rvqb_fn_get_encoding_htagger)(struct htagger* t);

/* Slot 632. Results for t's kind of model: HN results for an embedded HN tagger, else tokens and
 * an analysis table. Null when no memory. */
#define RVQB_SLOT_new_htagger_results 632
typedef struct htagger_results* (*rvqb_fn_new_htagger_results)(struct htagger* t);

/* Slot 633. The word list of a tokenizer of kind 23987483 (the HN tagger's for an embedded one)
 * set from text / loaded from path; 0 for another kind. */
#define RVQB_SLOT_set_words_htagger 633
typedef uint32_t (*rvqb_fn_set_words_htagger)(struct htagger* t, const char* text);

/* Slot 634. Adds the known words of the file at path, one "text[:type[:tag]]" a line (empty
 * lines skipped), to the word list of the model's tokenizer (the embedded HN tagger's for an HN
 * model); that tokenizer must be of the word-list kind 23987483. Returns 1 when read; 0, without
 * a report, for a null t or path, another kind of tokenizer, or a file that cannot be opened. */
#define RVQB_SLOT_load_words_htagger 634
typedef uint32_t (*rvqb_fn_load_words_htagger)(struct htagger* t, const char* path);

/* Slot 635. Replaces the tokenizer (the HN tagger's for an embedded one): the old one is
 * released with the model's owner key, the new one gains a reference when its owner key is the
 * model's. 1, or 0 (nothing changed) for a null tokenizer. */
#define RVQB_SLOT_set_tokenizer_htagger 635
typedef uint32_t (*rvqb_fn_set_tokenizer_htagger)(struct htagger* t, struct tokenizer_o* tokenizer);

/* Slot 636. Releases one hold on the tagger model t. With more than one reference the count
 * drops by one, but only when owner is t's own key (another key does nothing); at the last
 * reference t and every member it holds are freed, whatever key is passed. Nothing for null or
 * for a model rebuilt over a memory image (owner -1), which goes with its region. */
#define RVQB_SLOT_free_htagger 636
typedef void (*rvqb_fn_free_htagger)(struct htagger* t, int32_t owner);

/* Slot 638. Returns the number of words the last tagging stored in the results r (indexes 0 to
 * that count less one); 0 for null or empty results. */
#define RVQB_SLOT_get_count_htagger_results 638
typedef uint32_t (*rvqb_fn_get_count_htagger_results)(struct htagger_results* r);

/* Slot 639. Returns the number of the paragraph that holds word i (from 0) of results made with
 * an HN model; 0 for results of an older model, null results or an i at or past the word count. */
#define RVQB_SLOT_get_paragraph_htagger_results 639
typedef uint32_t (*rvqb_fn_get_paragraph_htagger_results)(struct htagger_results* r, uint32_t i);

/* Slot 640. Returns the number of the sentence that holds word i (from 0) of results made with
 * an HN model; 0 for results of an older model, null results or an i at or past the word count. */
#define RVQB_SLOT_get_sentence_htagger_results 640
typedef uint32_t (*rvqb_fn_get_sentence_htagger_results)(struct htagger_results* r, uint32_t i);

/* Slot 641. Tags the NUL-terminated text into the results r and returns the word count. When
 * cell (may be null) holds an encoding id that is set and differs from the model's
 * (get_encoding_htagger), text is first converted into the model's encoding and the words'
 * offsets and texts are mapped back to the caller's text; a conversion that fails tags text
 * unchanged. user_dic (may be null) is an older model's user dictionary; tokenizer null means
 * the model's own; sentences may be null. Returns 0 for a null r, text, t or w, or results made
 * for the other kind of model. */
#define RVQB_SLOT_tag_text_encoding_htagger 641
typedef uint32_t (*rvqb_fn_tag_text_encoding_htagger)(struct htagger_results* r, const char* text,
    struct hash_string* user_dic, struct htagger* t, uint32_t* cell, struct htagger_workspace* w,
    struct tokenizer_o* tokenizer, struct sentence_tkzo* sentences);

/* Slot 642. Tags text into r and answers the word count: an embedded HN tagger tags through its
 * pipeline with the workspace's lattice, the tokenizer and the sentence tokenizer; an older
 * model with its own algorithm (user dictionary optional; tokenizer null: the model's). */
#define RVQB_SLOT_tag_text_htagger 642
typedef uint32_t (*rvqb_fn_tag_text_htagger)(struct htagger_results* r, const char* text,
    struct hash_string* user_dic, struct htagger* t, struct htagger_workspace* w,
    struct tokenizer_o* tokenizer, struct sentence_tkzo* sentences);

/* Slot 643. Releases the results: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_htagger_results 643
typedef void (*rvqb_fn_free_htagger_results)(struct htagger_results* r, int32_t owner);

/* Slot 644. Returns the byte offset in the tagged text of the last byte of word i (from 0; the
 * end is inclusive); 0 for null results or an i at or past the word count. */
#define RVQB_SLOT_get_end_htagger_results 644
typedef uint32_t (*rvqb_fn_get_end_htagger_results)(struct htagger_results* r, uint32_t i);

/* Slot 645. Returns the byte offset in the tagged text at which word i (from 0) starts; 0 for
 * null results or an i at or past the word count. */
#define RVQB_SLOT_get_start_htagger_results 645
typedef uint32_t (*rvqb_fn_get_start_htagger_results)(struct htagger_results* r, uint32_t i);

/* Slot 646. Returns the part-of-speech tag chosen for word i (from 0), NUL-terminated and owned
 * by the results (valid until they are reset, tagged again or freed); null for null results or
 * an i at or past the word count. */
#define RVQB_SLOT_get_tag_htagger_results 646
typedef const char* (*rvqb_fn_get_tag_htagger_results)(struct htagger_results* r, uint32_t i);

/* Slot 647. Returns the text of word i (from 0) as it stands in the tagged text, NUL-terminated
 * and owned by the results (valid until they are reset, tagged again or freed); null for null
 * results or an i at or past the word count. */
#define RVQB_SLOT_get_word_htagger_results 647
typedef const char* (*rvqb_fn_get_word_htagger_results)(struct htagger_results* r, uint32_t i);

/* Slot 649. Loads the tagger model in the file at path (a two-word header whose second word is
 * 430240, then the model) with count 1 and owner 0; the caller frees it with free_htagger.
 * Returns null after reporting (code 0) "Unable to open %s.", "Unknown file type in %s.",
 * "Incorrect file type" (a cut or inconsistent body), "Unknown version", or the report of a
 * member that fails to read (dictionary, automaton, tokenizer, classifier, HN tagger). */
#define RVQB_SLOT_load_htagger 649
typedef struct htagger* (*rvqb_fn_load_htagger)(const char* path);

/* ---- compiled rule set */

/* Slot 2071. An empty rule set (default- and ignore-fields entries 100000000); null when no
 * memory. */
#define RVQB_SLOT_new_li 2071
typedef struct li* (*rvqb_fn_new_li)(void);

/* Slot 2192. Nothing for another owner; at a count of 2 or more lowers it; otherwise releases
 * every object the rule set holds, then the record. */
#define RVQB_SLOT_free_li 2192
typedef void (*rvqb_fn_free_li)(struct li* rules, uint32_t owner);

/* Slot 2184. A rule set from the stream (at its tag); null after "Incorrect file type" or
 * "Unknown version" (code 0), or a part's reader's report. A failed read keeps nothing. */
#define RVQB_SLOT_read_li 2184
typedef struct li* (*rvqb_fn_read_li)(FILE* stream);

/* Slot 2179. Reads the file header and, for type 2093840, the rule set; null when the file
 * cannot be opened or has another type, after the reader's report or "%s: cannot open file",
 * "%s: empty file" or "%s: incorrect file type" with the path. */
#define RVQB_SLOT_load_li 2179
typedef struct li* (*rvqb_fn_load_li)(const char* path);

/* Slot 2169. Writes the rule set rules to stream (switched to binary mode) as a whole rule-set
 * file that load_li reads: u32 1, u32 2093840, then the rule set in the layout of the process's
 * compatibility date. Layouts 3 to 11 need a main classifier or exactly one listed one:
 * otherwise nothing is written after "Unable to write rule set: layout %d needs one classifier"
 * (code 0). Nothing for a null stream or rules; a failed write is not reported here. */
#define RVQB_SLOT_write_file_li 2169
typedef void (*rvqb_fn_write_file_li)(FILE* stream, struct li* rules);

/* Slot 2176. Writes the file; 1 when written and closed, 0 otherwise (no file is created for a
 * rule set that the chosen layout cannot carry). */
#define RVQB_SLOT_save_li 2176
typedef int32_t (*rvqb_fn_save_li)(const char* path, struct li* rules);

/* Slot 2188. The second sentence tokenizer of the main classifier, else of the first listed one
 * that has one. */
#define RVQB_SLOT_find_second_sentence_tokenizer_li 2188
typedef struct sentence_tkzo* (*rvqb_fn_find_second_sentence_tokenizer_li)(struct li* rules);

/* Slot 2185. The htagger of the main classifier, else of the first listed classifier that has
 * one. */
#define RVQB_SLOT_find_htagger_li 2185
typedef struct htagger* (*rvqb_fn_find_htagger_li)(struct li* rules);

/* Slot 2186. Classifier concept count; 0 for no rule set. */
#define RVQB_SLOT_get_nb_classifier_concepts_li 2186
typedef uint32_t (*rvqb_fn_get_nb_classifier_concepts_li)(struct li* rules);

/* Slot 2140. Copies the alphabet name of classifier concept index into out and returns its text;
 * null for a missing argument or an index at or beyond the count. */
#define RVQB_SLOT_get_classifier_concept_name_li 2140
typedef const char* (*rvqb_fn_get_classifier_concept_name_li)(struct d_string* out, uint32_t index,
    struct li* rules);

/* Slot 2187. Predicate count; 0 for no rule set. */
#define RVQB_SLOT_get_nb_predicates_li 2187
typedef uint32_t (*rvqb_fn_get_nb_predicates_li)(struct li* rules);

/* Slot 2155. The signature text of predicate index (copied into out when given); null at or
 * beyond the count. */
#define RVQB_SLOT_get_predicate_signature_li 2155
typedef const char* (*rvqb_fn_get_predicate_signature_li)(struct d_string* out, uint32_t index,
    struct li* rules);

/* Slot 2147. The concept's full path, names joined by "/", into out (emptied; left empty when
 * the name, the full-path data or the entry is missing); returns out's text. */
#define RVQB_SLOT_get_fullpath_li 2147
typedef const char* (*rvqb_fn_get_fullpath_li)(struct d_string* out, const char* name,
    struct li* rules);

/* Slot 2189. Gives the class-list matcher the rule set's tokenizer (one more reference),
 * releasing the one it had; not while the rule set is matching. Returns 1. */
#define RVQB_SLOT_attach_tokenizer_clmatcher_li 2189
typedef int32_t (*rvqb_fn_attach_tokenizer_clmatcher_li)(struct li* rules);

/* ---- matching context */

/* Slot 2072. A new context: all zero, chunk size 8192; null when no memory. */
#define RVQB_SLOT_new_li_context 2072
typedef struct li_context* (*rvqb_fn_new_li_context)(void);

/* Slot 2194. Nothing for another owner; lowers a count of 2 or more; else frees the context with
 * its concepts context, activation sets and sentence tokenizers. */
#define RVQB_SLOT_free_li_context 2194
typedef void (*rvqb_fn_free_li_context)(struct li_context* context, uint32_t owner);

/* Slot 2193. Chunk size 32768, both activation sets emptied; 1. */
#define RVQB_SLOT_reset_li_context 2193
typedef int32_t (*rvqb_fn_reset_li_context)(struct li_context* context);

/* Slot 2127. Tokens of text kept around a fact (100000000: whole sentences). */
#define RVQB_SLOT_set_fact_context_tokens_li_context 2127
typedef void (*rvqb_fn_set_fact_context_tokens_li_context)(struct li_context* context,
    int32_t value);

/* Slot 2102. Bytes of text kept around a fact. */
#define RVQB_SLOT_set_fact_context_bytes_li_context 2102
typedef void (*rvqb_fn_set_fact_context_bytes_li_context)(struct li_context* context,
    int32_t value);

/* Slot 2116. Which of overlapping matches are kept (0 to 3). */
#define RVQB_SLOT_set_selection_mode_li_context 2116
typedef void (*rvqb_fn_set_selection_mode_li_context)(struct li_context* context, int32_t value);

/* Slot 2115. Turns the context's same-span rule on (value not 0) or off (0): when overlapping
 * matches are selected (selection modes 1 to 3), a match covering exactly the words of the match
 * kept just before it (with an equal priority, except in mode 1) is kept as well instead of
 * being dropped as an overlap. Nothing for a null context. */
#define RVQB_SLOT_set_same_span_li_context 2115
typedef void (*rvqb_fn_set_same_span_li_context)(struct li_context* context, int32_t value);

/* Slot 2121. Non-zero: results are sorted by position. */
#define RVQB_SLOT_set_sort_flag_li_context 2121
typedef void (*rvqb_fn_set_sort_flag_li_context)(struct li_context* context, int32_t value);

/* Slot 2104. Non-zero: equal facts are given once. */
#define RVQB_SLOT_set_fact_dedup_li_context 2104
typedef void (*rvqb_fn_set_fact_dedup_li_context)(struct li_context* context, int32_t value);

/* Slot 2120. Bytes of text matched at a time (0: the whole text at once). */
#define RVQB_SLOT_set_chunk_size_li_context 2120
typedef void (*rvqb_fn_set_chunk_size_li_context)(struct li_context* context, uint32_t value);

/* Slot 2093. The number of bytes of text the context has matched at a time (0: the whole text at
 * once); 8192 for a new context. 0 for a null context. */
#define RVQB_SLOT_get_chunk_size_li_context 2093
typedef uint32_t (*rvqb_fn_get_chunk_size_li_context)(struct li_context* context);

/* Slot 2114. The tag expansion switch. */
#define RVQB_SLOT_set_tag_expansion_li_context 2114
typedef void (*rvqb_fn_set_tag_expansion_li_context)(struct li_context* context, int32_t value);

/* Slot 2126. Stores 1 for any non-zero value. */
#define RVQB_SLOT_set_coref_switch_li_context 2126
typedef void (*rvqb_fn_set_coref_switch_li_context)(struct li_context* context, int32_t value);

/* Slot 2098. The context's coreference switch: 1 when concept results are linked to the
 * antecedent they refer to, else 0 (also for a null context). */
#define RVQB_SLOT_get_coref_switch_li_context 2098
typedef int32_t (*rvqb_fn_get_coref_switch_li_context)(struct li_context* context);

/* Slot 2106. How a text is read: 0 and 2 try XML first. */
#define RVQB_SLOT_set_document_type_li_context 2106
typedef void (*rvqb_fn_set_document_type_li_context)(struct li_context* context, int32_t value);

/* Slot 2095. The context's document type, which tells how a text is read (0 and 2 try XML
 * first); 0 for a new or null context. */
#define RVQB_SLOT_get_document_type_li_context 2095
typedef int32_t (*rvqb_fn_get_document_type_li_context)(struct li_context* context);

/* Slot 2110. Builds the ignored-field set once: the rule set's ignore-fields string cut at every
 * "," (empty pieces included), each piece with value 1. Nothing when the rule set has none or
 * the set exists. Returns 1. */
#define RVQB_SLOT_prepare_ignore_fields_li_context 2110
typedef int32_t (*rvqb_fn_prepare_ignore_fields_li_context)(struct li_context* context,
    struct li* rules, struct li_match_state* state);

/* Slot 2108. Activation sets (created with 11 buckets when missing). add: 1 when the name is
 * known and its id was added, else 0. add_list: every name of the list cut at the separator (a
 * whole string; "," when null or empty), unknown names ignored; returns 0. remove: 1. is_active:
 * 0 when the set exists and lacks the id, else 1. */
#define RVQB_SLOT_add_activation_li_context 2108
typedef int32_t (*rvqb_fn_add_activation_li_context)(struct li_context* context,
    struct alph_o* alphabet, const char* name);

/* Slot 2109. Adds every concept name of list, cut at separator (a whole string; "," when null or
 * empty) and looked up in alphabet, to the context's set of concepts allowed to give concept
 * results (created with 11 buckets when missing); unknown names are ignored. Returns 0 in every
 * case. */
#define RVQB_SLOT_add_activation_list_li_context 2109
typedef int32_t (*rvqb_fn_add_activation_list_li_context)(struct li_context* context,
    struct alph_o* alphabet, const char* list, const char* separator);

/* Slot 2091. Empties the set of concepts allowed to give concept results. */
#define RVQB_SLOT_clear_activation_li_context 2091
typedef void (*rvqb_fn_clear_activation_li_context)(struct li_context* context);

/* Slot 2107. Removes the named concept from the set; 1. */
#define RVQB_SLOT_remove_activation_li_context 2107
typedef int32_t (*rvqb_fn_remove_activation_li_context)(struct li_context* context,
    struct alph_o* alphabet, const char* name);

/* Slot 2103. 0 when the set exists and lacks the id, else 1. */
#define RVQB_SLOT_is_active_concept_li_context 2103
typedef int32_t (*rvqb_fn_is_active_concept_li_context)(struct li_context* context, uint32_t id);

/* Slot 2112. Adds the concept name (looked up in alphabet) to the set of concepts allowed to
 * give fact results (created with 11 buckets when missing); 1 when the name is known and its id
 * was added, else 0. */
#define RVQB_SLOT_add_second_activation_li_context 2112
typedef int32_t (*rvqb_fn_add_second_activation_li_context)(struct li_context* context,
    struct alph_o* alphabet, const char* name);

/* Slot 2113. Adds every concept name of list, cut at separator (a whole string; "," when null or
 * empty), to the set of concepts allowed to give fact results; unknown names ignored; returns 0. */
#define RVQB_SLOT_add_second_activation_list_li_context 2113
typedef int32_t (*rvqb_fn_add_second_activation_list_li_context)(struct li_context* context,
    struct alph_o* alphabet, const char* list, const char* separator);

/* Slot 2092. Empties the set of concepts allowed to give fact results. */
#define RVQB_SLOT_clear_second_activation_li_context 2092
typedef void (*rvqb_fn_clear_second_activation_li_context)(struct li_context* context);

/* Slot 2111. Removes the named concept from that set; 1. */
#define RVQB_SLOT_remove_second_activation_li_context 2111
typedef int32_t (*rvqb_fn_remove_second_activation_li_context)(struct li_context* context,
    struct alph_o* alphabet, const char* name);

/* Slot 2090. Empties both activation sets. */
#define RVQB_SLOT_clear_activations_li_context 2090
typedef void (*rvqb_fn_clear_activations_li_context)(struct li_context* context);

/* Slot 2119. Sentence tokenizers. set: when one is given, the previous one is released (owner 0)
 * and the new one kept with one more reference. */
#define RVQB_SLOT_set_sentence_tokenizer_li_context 2119
typedef void (*rvqb_fn_set_sentence_tokenizer_li_context)(struct li_context* context,
    struct sentence_tkzo* tokenizer);

/* Slot 2101. The context's sentence tokenizer, still owned by the context (no reference added);
 * null when none is set or the context is null. */
#define RVQB_SLOT_get_sentence_tokenizer_li_context 2101
typedef struct sentence_tkzo* (*rvqb_fn_get_sentence_tokenizer_li_context)(
    struct li_context* context);

/* Slot 2105. Loads the file as the second sentence tokenizer, replacing the previous one; an
 * unreadable file leaves none (the loader reports it). Nothing for a null path. */
#define RVQB_SLOT_load_second_sentence_tokenizer_li_context 2105
typedef void (*rvqb_fn_load_second_sentence_tokenizer_li_context)(struct li_context* context,
    const char* path);

/* Slot 2118. Replaces the second sentence tokenizer by one built from the configuration (items
 * cut at ","), kept with one more reference; returns it, null when the build fails. */
#define RVQB_SLOT_build_second_sentence_tokenizer_li_context 2118
typedef struct sentence_tkzo* (*rvqb_fn_build_second_sentence_tokenizer_li_context)(
    struct li_context* context, const char* configuration);

/* Slot 2117. Sets the context's paragraph splitter (second sentence tokenizer): the previous one
 * is released (owner 0) and tokenizer kept with one more reference, which the context releases
 * when freed. Nothing when context or tokenizer is null. */
#define RVQB_SLOT_set_second_sentence_tokenizer_li_context 2117
typedef void (*rvqb_fn_set_second_sentence_tokenizer_li_context)(struct li_context* context,
    struct sentence_tkzo* tokenizer);

/* Slot 2100. The paragraph splitter (second sentence tokenizer), or null. */
#define RVQB_SLOT_get_second_sentence_tokenizer_li_context 2100
typedef struct sentence_tkzo* (*rvqb_fn_get_second_sentence_tokenizer_li_context)(
    struct li_context* context);

/* Slot 2125. Sets the context's tagger-results switch to value when it is 0 or 1 (any other
 * value is ignored). */
#define RVQB_SLOT_set_tagger_results_li_context 2125
typedef void (*rvqb_fn_set_tagger_results_li_context)(struct li_context* context, int32_t value);

/* Slot 2099. The context's tagger-results switch, 0 or 1. */
#define RVQB_SLOT_get_tagger_results_li_context 2099
typedef int32_t (*rvqb_fn_get_tagger_results_li_context)(struct li_context* context);

/* Slot 2123. Sets the context's replaced-text switch to value when it is 0 or 1 (any other value
 * is ignored). */
#define RVQB_SLOT_set_replaced_text_li_context 2123
typedef void (*rvqb_fn_set_replaced_text_li_context)(struct li_context* context, int32_t value);

/* Slot 2094. The context's replaced-text switch, 0 or 1. */
#define RVQB_SLOT_get_replaced_text_li_context 2094
typedef int32_t (*rvqb_fn_get_replaced_text_li_context)(struct li_context* context);

/* Slot 2124. Sets the context's field switch to value when it is 0 or 1 (any other value is
 * ignored). */
#define RVQB_SLOT_set_field_switch_li_context 2124
typedef void (*rvqb_fn_set_field_switch_li_context)(struct li_context* context, int32_t value);

/* Slot 2097. The context's field switch, 0 or 1. */
#define RVQB_SLOT_get_field_switch_li_context 2097
typedef int32_t (*rvqb_fn_get_field_switch_li_context)(struct li_context* context);

/* Slot 2122. How a match adds to the result: 0 appends, 1 only new, 2 new and replaces. */
#define RVQB_SLOT_set_merge_mode_li_context 2122
typedef void (*rvqb_fn_set_merge_mode_li_context)(struct li_context* context, int32_t value);

/* Slot 2096. The context's merge mode, how a match adds to the result: 0 appends, 1 adds only
 * new results, 2 adds new ones and replaces existing ones; 0 for a new or null context. */
#define RVQB_SLOT_get_merge_mode_li_context 2096
typedef int32_t (*rvqb_fn_get_merge_mode_li_context)(struct li_context* context);

/* Slot 2190. Records the concept among those matched with canonical texts. 0 for a missing name,
 * a rule set without alphabet, or one with neither a tagger nor a universal tagger; else 1 (an
 * unknown name adds nothing). */
#define RVQB_SLOT_add_canonical_concept_li_context 2190
typedef int32_t (*rvqb_fn_add_canonical_concept_li_context)(struct li* rules,
    struct li_context* context, const char* name);

/* ---- match state */

/* Slot 2074. A new state with every member created (owner key 0, count 0); null when no memory. */
#define RVQB_SLOT_new_li_match_state 2074
typedef struct li_match_state* (*rvqb_fn_new_li_match_state)(void);

/* Slot 2164. Sets the owner key of the state and of its text items; 1. */
#define RVQB_SLOT_set_owner_li_match_state 2164
typedef int32_t (*rvqb_fn_set_owner_li_match_state)(struct li_match_state* state, uint32_t owner);

/* Slot 2162. Resets the text items, empties the coreference links and the memo, zeroes the item
 * total and the parameters flag, and replaces the pool set holder unless it is as a new one
 * would be (nothing taken, shared or keyed); 1. */
#define RVQB_SLOT_reset_li_match_state 2162
typedef int32_t (*rvqb_fn_reset_li_match_state)(struct li_match_state* state);

/* Slot 2163. Releases one reference to the match state held by owner: nothing when owner is not
 * the state's owner key (or state is null); at a count of 2 or more the count drops; else the
 * state is freed with all its work members. rules must be the rule set the state's text items
 * were last filled with (their release needs it). */
#define RVQB_SLOT_free_li_match_state 2163
typedef void (*rvqb_fn_free_li_match_state)(struct li_match_state* state, struct li* rules,
    uint32_t owner);

/* ---- match results and their rule trees */

/* Slot 2077. A new empty result (owner key and count 0) with the rule tree's root; null when no
 * memory. */
#define RVQB_SLOT_new_li_result 2077
typedef struct li_result* (*rvqb_fn_new_li_result)(void);

/* Slot 2198. Nothing for another owner; lowers a count of 2 or more; else frees every member and
 * the record. */
#define RVQB_SLOT_free_li_result 2198
typedef void (*rvqb_fn_free_li_result)(struct li_result* result, uint32_t owner);

/* Slot 2197. Counts and totals 0, the three lists and the rewritten text emptied, the node maps
 * cleared, a new rule tree with only its root; capacities kept. 1. */
#define RVQB_SLOT_reset_li_result 2197
typedef int32_t (*rvqb_fn_reset_li_result)(struct li_result* result);

/* Slot 2210. The tagger results, NULL when none or for a NULL result. */
#define RVQB_SLOT_get_tagger_results_li_result 2210
typedef struct htagger_results* (*rvqb_fn_get_tagger_results_li_result)(struct li_result* result);

/* Slot 2214. The rewritten text; NULL for a NULL result or an empty text. */
#define RVQB_SLOT_get_rewritten_text_li_result 2214
typedef const char* (*rvqb_fn_get_rewritten_text_li_result)(struct li_result* result);

/* Slot 2217. The replaced term text of concept position i ("" when none); NULL out of range. */
#define RVQB_SLOT_get_concept_replaced_li_result 2217
typedef const char* (*rvqb_fn_get_concept_replaced_li_result)(struct li_result* result, uint32_t i);

/* Slot 2212. The number of facts in the result (0 for a null result); facts are read by position
 * 0 to this count - 1, in the result's order. */
#define RVQB_SLOT_get_nb_facts_li_result 2212
typedef uint32_t (*rvqb_fn_get_nb_facts_li_result)(struct li_result* result);

/* Slot 2153. Copies into out (when not null) the name of fact position i of the result. Returns
 * 1, or 0 (out untouched) when i is out of range or result is null. */
#define RVQB_SLOT_get_fact_name_li_result 2153
typedef int32_t (*rvqb_fn_get_fact_name_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result);

/* Slot 2149. Copies into out (when not null) the matched text of fact position i of the result.
 * Returns 1, or 0 (out untouched) when i is out of range or result is null. */
#define RVQB_SLOT_get_fact_text_li_result 2149
typedef int32_t (*rvqb_fn_get_fact_text_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result);

/* Slot 2150. Copies into out (when not null) the context text kept around fact position i of the
 * result (whole sentences, words or bytes around it, as the rule context asked). Returns 1, or 0
 * (out untouched) when i is out of range or result is null. */
#define RVQB_SLOT_get_fact_context_li_result 2150
typedef int32_t (*rvqb_fn_get_fact_context_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result);

/* Slot 2208. Gives the span of fact position i of the result: its first byte, its last byte
 * (included), its first token and the token after its last, each stored where its pointer is not
 * null. Returns 1, or 0 (nothing stored) when i is out of range. */
#define RVQB_SLOT_get_fact_positions_li_result 2208
typedef int32_t (*rvqb_fn_get_fact_positions_li_result)(int32_t* start_byte, int32_t* end_byte,
    int32_t* start_token, int32_t* end_token, uint32_t i, struct li_result* result);

/* Slot 2172. The id of the rule that produced fact position i of the result; 0 when i is out of
 * range or result is null. */
#define RVQB_SLOT_get_fact_rule_id_li_result 2172
typedef int32_t (*rvqb_fn_get_fact_rule_id_li_result)(uint32_t i, struct li_result* result);

/* Slot 2158. The rule's name in the rule set's rule-name table, also copied into out when given;
 * NULL out of range, for a NULL rule set or a rule id beyond the table. */
#define RVQB_SLOT_get_fact_rule_name_li_result 2158
typedef const char* (*rvqb_fn_get_fact_rule_name_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result, struct li* rules);

/* Slot 2173. The number of the sentence in which fact position i of the result starts, as the
 * sentence tokenizer counted them; 0 when i is out of range or result is null. */
#define RVQB_SLOT_get_fact_sentence_li_result 2173
typedef int32_t (*rvqb_fn_get_fact_sentence_li_result)(uint32_t i, struct li_result* result);

/* Slot 2170. The number of the paragraph in which fact position i of the result starts, as the
 * paragraph splitter counted them; 0 when i is out of range or result is null. */
#define RVQB_SLOT_get_fact_paragraph_li_result 2170
typedef int32_t (*rvqb_fn_get_fact_paragraph_li_result)(uint32_t i, struct li_result* result);

/* Slot 2216. The index of the rule set that produced fact position i of the result (several rule
 * sets may fill one result); 0 when i is out of range or result is null. */
#define RVQB_SLOT_get_fact_rule_set_li_result 2216
typedef int32_t (*rvqb_fn_get_fact_rule_set_li_result)(struct li_result* result, uint32_t i);

/* Slot 2174. Argument count; 100000000 out of range. */
#define RVQB_SLOT_get_nb_fact_args_li_result 2174
typedef uint32_t (*rvqb_fn_get_nb_fact_args_li_result)(uint32_t i, struct li_result* result);

/* Slot 2138. 0 when i or j is out of range; else 1 with the name and text copied into those
 * given. */
#define RVQB_SLOT_get_fact_arg_li_result 2138
typedef int32_t (*rvqb_fn_get_fact_arg_li_result)(struct d_string* name, struct d_string* text,
    uint32_t i, uint32_t j, struct li_result* result);

/* Slot 2207. Gives the span of argument j of fact position i of the result: its first byte, its
 * last byte (included), its first token and the token after its last, each stored where its
 * pointer is not null. Returns 1, or 0 (nothing stored) when i or j is out of range. */
#define RVQB_SLOT_get_fact_arg_positions_li_result 2207
typedef int32_t (*rvqb_fn_get_fact_arg_positions_li_result)(int32_t* start_byte, int32_t* end_byte,
    int32_t* start_token, int32_t* end_token, uint32_t i, uint32_t j, struct li_result* result);

/* Slot 2211. The number of concept matches in the result (0 for a null result); matches are read
 * by position 0 to this count - 1, in the result's order. */
#define RVQB_SLOT_get_nb_concepts_li_result 2211
typedef uint32_t (*rvqb_fn_get_nb_concepts_li_result)(struct li_result* result);

/* Slot 2141. Copies into out (when not null) the name of the concept of match position i of the
 * result. Returns 1, or 0 (out untouched) when i is out of range or result is null. */
#define RVQB_SLOT_get_concept_name_li_result 2141
typedef int32_t (*rvqb_fn_get_concept_name_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result);

/* Slot 2151. Copies into out (when not null) the matched text of concept match position i of the
 * result. Returns 1, or 0 (out untouched) when i is out of range or result is null. */
#define RVQB_SLOT_get_concept_text_li_result 2151
typedef int32_t (*rvqb_fn_get_concept_text_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result);

/* Slot 2209. Gives the span of concept match position i of the result: its first byte, its last
 * byte (included), its first token and the token after its last, each stored where its pointer
 * is not null. Returns 1, or 0 (nothing stored) when i is out of range. */
#define RVQB_SLOT_get_concept_positions_li_result 2209
typedef int32_t (*rvqb_fn_get_concept_positions_li_result)(int32_t* start_byte, int32_t* end_byte,
    int32_t* start_token, int32_t* end_token, uint32_t i, struct li_result* result);

/* Slot 2148. 1 with the INFO text, possibly empty. */
#define RVQB_SLOT_get_concept_info_li_result 2148
typedef int32_t (*rvqb_fn_get_concept_info_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result);

/* Slot 2156. Empties out (when not null), then copies into it the canonical text of concept
 * match position i of the result. Returns 1, or 0 when i is out of range or the match has no
 * canonical text. */
#define RVQB_SLOT_get_concept_canonical_li_result 2156
typedef int32_t (*rvqb_fn_get_concept_canonical_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result);

/* Slot 2146. Empties out (when not null), then copies into it the text of the referent (the
 * earlier mention it refers to) of concept match position i of the result. Returns 1, or 0 when
 * i is out of range or the match has no referent. */
#define RVQB_SLOT_get_concept_coref_li_result 2146
typedef int32_t (*rvqb_fn_get_concept_coref_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result);

/* Slot 2182. The id of the rule that produced concept match position i of the result; 0 when i
 * is out of range or result is null. */
#define RVQB_SLOT_get_concept_rule_id_li_result 2182
typedef int32_t (*rvqb_fn_get_concept_rule_id_li_result)(uint32_t i, struct li_result* result);

/* Slot 2157. The name of the rule that produced concept match position i of the result, from the
 * rule-name table of rules (owned by rules), also copied into out when out is not null; null
 * when i is out of range, rules is null or has no name for that rule id. */
#define RVQB_SLOT_get_concept_rule_name_li_result 2157
typedef const char* (*rvqb_fn_get_concept_rule_name_li_result)(struct d_string* out, uint32_t i,
    struct li_result* result, struct li* rules);

/* Slot 2086. The number of the sentence in which concept match position i of the result starts,
 * as the sentence tokenizer counted them; 0 when i is out of range or result is null. */
#define RVQB_SLOT_get_concept_sentence_li_result 2086
typedef int32_t (*rvqb_fn_get_concept_sentence_li_result)(uint32_t i, struct li_result* result);

/* Slot 2084. The number of the paragraph in which concept match position i of the result starts,
 * as the paragraph splitter counted them; 0 when i is out of range or result is null. */
#define RVQB_SLOT_get_concept_paragraph_li_result 2084
typedef int32_t (*rvqb_fn_get_concept_paragraph_li_result)(uint32_t i, struct li_result* result);

/* Slot 2215. The index of the rule set that produced concept match position i of the result
 * (several rule sets may fill one result); 0 when i is out of range or result is null. */
#define RVQB_SLOT_get_concept_rule_set_li_result 2215
typedef int32_t (*rvqb_fn_get_concept_rule_set_li_result)(struct li_result* result, uint32_t i);

/* Slot 2205. Writes the result's listing to stream: each fact as "FACT i: [start token(start
 * byte)-end token(end byte)] /name/: text" with its arguments (and its context text when
 * context_flag is not 0), then "N concepts" and one "CONCEPT i: ..." line per concept match;
 * option "-lrt" gives instead short "label:name:text:start-end" concept lines. unused is
 * ignored. Nothing for a null stream or result, or without memory. */
#define RVQB_SLOT_print_li_result 2205
typedef void (*rvqb_fn_print_li_result)(FILE* stream, struct li_result* result, const char* label,
    const void* unused, const char* option, int32_t context_flag);

/* Slot 2206. Writes the result's listing to stream, each long concept line followed by
 * ":INFO:{text}" with the match's INFO text: the facts with their arguments (and contexts when
 * context_flag is not 0), then the concepts (short "label:name:text:start-end" lines for option
 * "-lrt"). unused is ignored. Nothing for a null stream or result, or without memory. */
#define RVQB_SLOT_print_info_li_result 2206
typedef void (*rvqb_fn_print_info_li_result)(FILE* stream, struct li_result* result,
    const char* label, const void* unused, const char* option, int32_t context_flag);

/* Slot 2218. Writes the result's listing to standard output: each fact with its span, name, text
 * and arguments (and its context text when context_flag is not 0), then the concept matches, one
 * line each (short "label:name:text:start-end" lines for option "-lrt"). unused is ignored.
 * Nothing for a null result or without memory. */
#define RVQB_SLOT_print_stdout_li_result 2218
typedef void (*rvqb_fn_print_stdout_li_result)(struct li_result* result, const char* label,
    const void* unused, const char* option, int32_t context_flag);

/* Slot 2219. Writes the result's listing to standard output with each long concept line followed
 * by ":INFO:{text}" (the match's INFO text): the facts with their spans, arguments (and contexts
 * when context_flag is not 0), then the concept matches (short "label:name:text:start-end" lines
 * for option "-lrt"). unused is ignored. Nothing for a null result or without memory. */
#define RVQB_SLOT_print_info_stdout_li_result 2219
typedef void (*rvqb_fn_print_info_stdout_li_result)(struct li_result* result, const char* label,
    const void* unused, const char* option, int32_t context_flag);

/* ---- matching entry */

/* Slot 2220. Matches one text into result (see li_match.h); returns 1. */
#define RVQB_SLOT_match_text_li 2220
typedef int32_t (*rvqb_fn_match_text_li)(struct li_result* result, const char* text,
    struct li* rules, struct li_context* context, struct li_match_state* state);

/* Slot 2221. Matches the text with each rule set of the list in turn and merges each one's
 * result into result under the context's merge mode; absent entries are skipped. The state's own
 * text items are kept aside meanwhile. 1. */
#define RVQB_SLOT_match_text_multi_li 2221
typedef int32_t (*rvqb_fn_match_text_multi_li)(struct li_result* result, const char* text,
    struct li** list, uint32_t count, struct li_context* context, struct li_match_state* state);

/* Slot 2152. out emptied, then the facts and the "label:name:text:start-end" concept lines. */
#define RVQB_SLOT_format_li_result 2152
typedef void (*rvqb_fn_format_li_result)(struct d_string* out, struct li_result* result,
    const char* label);

/* Slot 2204. Writes to stream the subtree of the rule tree that explains fact position i of the
 * result: each node with "RULE_TERM:<term>, RULE_ID:<id>". Nothing when stream or result is
 * null, i is out of range or the fact has no tree node. */
#define RVQB_SLOT_print_fact_tree_li_result 2204
typedef void (*rvqb_fn_print_fact_tree_li_result)(FILE* stream, uint32_t i,
    struct li_result* result);

/* Slot 2202. Writes to stream the subtree of the rule tree that explains concept match position
 * i of the result: each node with "RULE_TERM:<term>, RULE_ID:<id>". Nothing when stream or
 * result is null, i is out of range or the match has no tree node. */
#define RVQB_SLOT_print_concept_tree_li_result 2202
typedef void (*rvqb_fn_print_concept_tree_li_result)(FILE* stream, uint32_t i,
    struct li_result* result);

/* Slot 2171. The rule tree node (owned by the result) that explains fact position i of the
 * result; null when result is null, i is out of range or the fact has no node. */
#define RVQB_SLOT_get_fact_tree_node_li_result 2171
typedef struct dt_tree_node* (*rvqb_fn_get_fact_tree_node_li_result)(uint32_t i,
    struct li_result* result);

/* Slot 2085. The rule tree node (owned by the result) that explains concept match position i of
 * the result; null when result is null, i is out of range or the match has no node. */
#define RVQB_SLOT_get_concept_tree_node_li_result 2085
typedef struct dt_tree_node* (*rvqb_fn_get_concept_tree_node_li_result)(uint32_t i,
    struct li_result* result);

/* Slot 2213. The result's whole rule tree (owned by the result; its root stands for the text),
 * which records the rules and terms behind each fact and concept match; null for a null result. */
#define RVQB_SLOT_get_rule_tree_li_result 2213
typedef struct dt_tree* (*rvqb_fn_get_rule_tree_li_result)(struct li_result* result);

/* ---- stored rule collection */

/* Slot 2070. An empty collection (default- and ignore-fields entries 100000000); null when no
 * memory. */
#define RVQB_SLOT_new_eli 2070
typedef struct eli* (*rvqb_fn_new_eli)(void);

/* Slot 2161. Nothing for another owner; at a count of 2 or more lowers it; otherwise releases
 * every part, then the record. */
#define RVQB_SLOT_free_eli 2161
typedef void (*rvqb_fn_free_eli)(struct eli* collection, uint32_t owner);

/* Slot 2183. A collection from the stream (at its tag); null after "Incorrect file type" or
 * "Unknown version" (code 0) or a part's reader's report. Classifiers, the tokenizer,
 * extractors, field classifiers and programs read each take one more reference. A failed read
 * keeps nothing. */
#define RVQB_SLOT_read_eli 2183
typedef struct eli* (*rvqb_fn_read_eli)(FILE* stream);

/* Slot 2178. The file header, and for type 6965923 the collection; null otherwise, after the
 * reader's report or "%s: cannot open file", "%s: empty file" or "%s: incorrect file type" with
 * the path. */
#define RVQB_SLOT_load_eli 2178
typedef struct eli* (*rvqb_fn_load_eli)(const char* path);

/* Slot 2203. Writes version 2 (date 0 or from 20120327) or 1 (from 20120207); for an earlier
 * date writes nothing after "Unable to write eli: target date %u precedes the eli format".
 * Returns 1 when written. */
#define RVQB_SLOT_write_eli 2203
typedef int32_t (*rvqb_fn_write_eli)(FILE* stream, struct eli* collection);

/* Slot 2168. Binary mode, u32 1, u32 6965923, then the collection; nothing for an early date. */
#define RVQB_SLOT_write_file_eli 2168
typedef int32_t (*rvqb_fn_write_file_eli)(FILE* stream, struct eli* collection);

/* Slot 2175. 1 when written and closed; 0 otherwise (no file is created for an early date). */
#define RVQB_SLOT_save_eli 2175
typedef int32_t (*rvqb_fn_save_eli)(const char* path, struct eli* collection);

/* Slot 2159. The number of classifier concepts in the rule-set collection (indexes 0 to this
 * count - 1 of get_classifier_concept_name_eli); 0 for a null collection. */
#define RVQB_SLOT_get_nb_classifier_concepts_eli 2159
typedef uint32_t (*rvqb_fn_get_nb_classifier_concepts_eli)(struct eli* collection);

/* Slot 2160. The number of predicates in the rule-set collection (indexes 0 to this count - 1 of
 * get_predicate_signature_eli); 0 for a null collection. */
#define RVQB_SLOT_get_nb_predicates_eli 2160
typedef uint32_t (*rvqb_fn_get_nb_predicates_eli)(struct eli* collection);

/* Slot 2139. The alphabet name of classifier concept index into out; null for a missing argument
 * or an index at or beyond the count. */
#define RVQB_SLOT_get_classifier_concept_name_eli 2139
typedef const char* (*rvqb_fn_get_classifier_concept_name_eli)(struct d_string* out, uint32_t index,
    struct eli* collection);

/* Slot 2154. Signature index (copied into out when given); null at or beyond the count. */
#define RVQB_SLOT_get_predicate_signature_eli 2154
typedef const char* (*rvqb_fn_get_predicate_signature_eli)(struct d_string* out, uint32_t index,
    struct eli* collection);

/* ---- rule set builds */

/* Slot 2177. Builds a rule set from the rule-definition file at path, configured by the file's
 * own header, then its rules; build messages go to the error handler (code 0). The caller frees
 * the result with free_li. Null after "Unable to open %s" (code 0) for a file that does not
 * open, or when the assembly fails. */
#define RVQB_SLOT_build_simple_from_lirdl_li 2177
typedef struct li* (*rvqb_fn_build_simple_from_lirdl_li)(const char* path);

/* Slot 2181. Builds a rule set from the rule-definition file at path, configured by the file's
 * own header, then its rules; build messages go to callback when it is not null, else to the
 * error handler (code 0). The caller frees the result with free_li. Null after "Unable to open
 * %s" (code 0, always to the error handler) for a file that does not open, or when the assembly
 * fails. */
#define RVQB_SLOT_build_from_lirdl_li 2181
typedef struct li* (*rvqb_fn_build_from_lirdl_li)(const char* path,
    void (*callback)(const char* text));

/* Slot 2087. From the parameters and every line of the file as a rule line. Null after "Unable
 * to open file <path>" (at most 199 characters, to the callback or the handler), when a sentence
 * tokenizer or concepts file does not load, or when the assembly fails. */
#define RVQB_SLOT_build_from_config_li_params 2087
typedef struct li* (*rvqb_fn_build_from_config_li_params)(const char* path, const char* tokenizer,
    const char* sentence_tokenizer, const char* tagger, const char* uhtagger,
    const char* case_mapping, const char* concepts, const char* language_pkg,
    const char* language_context, const char* paragraph, const char* default_fields,
    const char* ignore_fields, const char* build_mode, void (*callback)(const char* text));

/* Slot 2088. The collections at paths[0..count) imported first (the first restored, the others
 * merged), then the parameters and the file's rules. Null after "Unable to open %s" for the rule
 * file, for a count without paths, or when a collection cannot be read. */
#define RVQB_SLOT_build_from_config_li_params_and_elis 2088
typedef struct li* (*rvqb_fn_build_from_config_li_params_and_elis)(const char* path,
    const char* tokenizer, const char* sentence_tokenizer, const char* tagger, const char* uhtagger,
    const char* case_mapping, const char* concepts, const char* language_pkg,
    const char* language_context, const char* paragraph, const char* default_fields,
    const char* ignore_fields, const char* build_mode, uint32_t count, const char* const* paths,
    void (*callback)(const char* text));

/* Slot 2200. The collections imported, then the header and rules of the rule file when a path is
 * given and the file opens (a file that does not open is skipped). With no collection and no
 * rule file: a rule set built from nothing. Null for a count without paths or a collection that
 * cannot be read. */
#define RVQB_SLOT_build_from_lirdl_li_and_elis 2200
typedef struct li* (*rvqb_fn_build_from_lirdl_li_and_elis)(uint32_t count, const char* const* paths,
    const char* path, void (*callback)(const char* text));

/* Slot 2199. A collection from the collections and the rule file (header and rules); null with
 * no collection and no rule file, after "Unable to open %s" for a rule file that does not open,
 * for a count without paths or a collection that cannot be read. */
#define RVQB_SLOT_build_from_lirdl_eli_and_elis 2199
typedef struct eli* (*rvqb_fn_build_from_lirdl_eli_and_elis)(uint32_t count,
    const char* const* paths, const char* path, void (*callback)(const char* text));

/* Slot 2201. Builds a stored rule collection: the collections at paths[0..count) imported first
 * (the first restored, the others merged), then, when path is given, the twelve parameters
 * (tokenizer to build_mode, each null when not given) and every line of the rule file at path
 * read as a rule line. Messages go to callback when it is not null, else to the error handler
 * (code 0). The caller frees the result with free_eli. Null with no collection and no rule file,
 * after "Unable to open %s" for a rule file that does not open, for a count without paths, or
 * when a collection cannot be read. */
#define RVQB_SLOT_build_from_config_eli_params_and_elis 2201
typedef struct eli* (*rvqb_fn_build_from_config_eli_params_and_elis)(uint32_t count,
    const char* const* paths, const char* path, const char* tokenizer,
    const char* sentence_tokenizer, const char* tagger, const char* uhtagger,
    const char* case_mapping, const char* concepts, const char* language_pkg,
    const char* language_context, const char* paragraph, const char* default_fields,
    const char* ignore_fields, const char* build_mode, void (*callback)(const char* text));

/* Slot 2191. Builds the CLASSIFIER:, REGEX: and CASE_INSENSITIVE_MATCH: lines of the file ('#'
 * lines skipped, other lines ignored) into the rule set's external classifier, replacing the one
 * it had; 1, or 0 after "Unable to open %s" (code 0) with the rule set unchanged. */
#define RVQB_SLOT_add_external_li_classifier_li 2191
typedef int32_t (*rvqb_fn_add_external_li_classifier_li)(struct li* rules, const char* path);

/* ---- rule grammar repository and rule checker */

/* Slot 2067. 1. Builds the repository when none exists (the parse repository must exist);
 * nothing when one does. */
#define RVQB_SLOT_init_li_repository 2067
typedef uint32_t (*rvqb_fn_init_li_repository)(void);

/* Slot 2068. 0 when there is none; else frees it (its own references only) and gives 1. */
#define RVQB_SLOT_release_li_repository 2068
typedef uint32_t (*rvqb_fn_release_li_repository)(void);

/* Slot 2069. The repository or null. */
#define RVQB_SLOT_get_li_repository 2069
typedef struct li_repository* (*rvqb_fn_get_li_repository)(void);

/* Slot 2167. The repository file at stream; "Non existant li repository" (code 0) and nothing
 * written when there is none. */
#define RVQB_SLOT_write_rep_qy_li_repository 2167
typedef void (*rvqb_fn_write_rep_qy_li_repository)(FILE* stream);

/* Slot 2180. Replaces the repository by the one stored at path (an existing one is released
 * first). 0 after a load; 1 when the file cannot be opened ("Unable to open %s.") or holds no
 * readable repository (the readers' reports), and then no repository is left. */
#define RVQB_SLOT_load_li_repository 2180
typedef int32_t (*rvqb_fn_load_li_repository)(const char* path);

/* Slot 2078. Host slots 2078-2082. A checker over the repository's rule-check parser at this
 * moment (none without a repository); null when no memory. */
#define RVQB_SLOT_new_li_rule_checker 2078
typedef struct li_rule_checker* (*rvqb_fn_new_li_rule_checker)(void);

/* Slot 2079. Every recorded code to 0 and the count to 0. */
#define RVQB_SLOT_clear_li_rule_checker 2079
typedef void (*rvqb_fn_clear_li_rule_checker)(struct li_rule_checker* checker);

/* Slot 2080. The number of errors recorded. */
#define RVQB_SLOT_get_nb_errors_li_rule_checker 2080
typedef uint32_t (*rvqb_fn_get_nb_errors_li_rule_checker)(struct li_rule_checker* checker);

/* Slot 2081. The code at position i, 0 beyond the list. */
#define RVQB_SLOT_get_error_li_rule_checker 2081
typedef int32_t (*rvqb_fn_get_error_li_rule_checker)(struct li_rule_checker* checker, uint32_t i);

/* Slot 2082. Releases the checker: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_li_rule_checker 2082
typedef void (*rvqb_fn_free_li_rule_checker)(struct li_rule_checker* checker, uint32_t owner);

/* ---- rule-line check */

/* Slot 2222. 1 when the line is well formed (an empty line included), else 0 with its codes
 * recorded in the checker (0 for a line that does not parse at all). */
#define RVQB_SLOT_check_line_li_rule_checker 2222
typedef int32_t (*rvqb_fn_check_line_li_rule_checker)(const char* text,
    struct li_rule_checker* checker);

/* Slot 2083. The message of a recorded code. */
#define RVQB_SLOT_get_error_message_li_rule_checker 2083
typedef const char* (*rvqb_fn_get_error_message_li_rule_checker)(int32_t code);

/* ---- rule project workspace: requests and replies share the accessor bodies */

/* Slot 2223. Releases project, corpus and workspace; nothing for null. */
#define RVQB_SLOT_free_li_workspace 2223
typedef void (*rvqb_fn_free_li_workspace)(struct li_workspace* w);

/* Slot 2224. A workspace with an empty project, an empty corpus and no callback; null when no
 * memory. */
#define RVQB_SLOT_new_li_workspace 2224
typedef struct li_workspace* (*rvqb_fn_new_li_workspace)(void);

/* Slot 2225. A new empty list of workspace error messages; the caller frees it with
 * free_li_workspace_errors. Null when no memory. */
#define RVQB_SLOT_new_li_workspace_errors 2225
typedef struct li_workspace_errors* (*rvqb_fn_new_li_workspace_errors)(void);

/* Slot 2226. Command 0, empty properties; null when no memory. */
#define RVQB_SLOT_new_li_workspace_request 2226
typedef struct li_workspace_request* (*rvqb_fn_new_li_workspace_request)(void);

/* Slot 2227. Command 0, empty properties, empty error list; null when no memory. */
#define RVQB_SLOT_new_li_workspace_reply 2227
typedef struct li_workspace_reply* (*rvqb_fn_new_li_workspace_reply)(void);

/* Slot 2228. Frees the workspace error list with its messages; nothing for null. */
#define RVQB_SLOT_free_li_workspace_errors 2228
typedef void (*rvqb_fn_free_li_workspace_errors)(struct li_workspace_errors* errors);

/* Slot 2229. The number of messages; 100000000 for null. */
#define RVQB_SLOT_count_li_workspace_errors 2229
typedef uint32_t (*rvqb_fn_count_li_workspace_errors)(struct li_workspace_errors* errors);

/* Slot 2230. Frees the workspace reply with its properties and its error list; nothing for null. */
#define RVQB_SLOT_free_li_workspace_reply 2230
typedef void (*rvqb_fn_free_li_workspace_reply)(struct li_workspace_reply* reply);

/* Slot 2231. Stores the reply callback (null: none). */
#define RVQB_SLOT_set_callback_li_workspace 2231
typedef void (*rvqb_fn_set_callback_li_workspace)(struct li_workspace* w,
    int32_t (*callback)(struct li_workspace_reply* reply));

/* Slot 2232. The callback's result for reply; 0 without callback. */
#define RVQB_SLOT_call_callback_li_workspace 2232
typedef int32_t (*rvqb_fn_call_callback_li_workspace)(struct li_workspace* w,
    struct li_workspace_reply* reply);

/* Slot 2233. Empties the error list. */
#define RVQB_SLOT_clear_li_workspace_errors 2233
typedef void (*rvqb_fn_clear_li_workspace_errors)(struct li_workspace_errors* errors);

/* Slot 2234. Appends one printf-style message; nothing for null. */
#define RVQB_SLOT_add_li_workspace_errors 2234
typedef void (*rvqb_fn_add_li_workspace_errors)(struct li_workspace_errors* errors,
    const char* format, ...);

/* Slot 2235. Message number index of the workspace error list (owned by the list); null for a
 * null list or an index at or past its count. */
#define RVQB_SLOT_get_li_workspace_errors 2235
typedef const char* (*rvqb_fn_get_li_workspace_errors)(struct li_workspace_errors* errors,
    uint32_t index);

/* Slots 2236 and 2238. The value of name, or null when it is not set. */
#define RVQB_SLOT_get_property_li_workspace_request 2236
#define RVQB_SLOT_get_property_li_workspace_request_2 2238
typedef const char* (*rvqb_fn_get_property_li_workspace_request)(
    struct li_workspace_request* request, const char* name);

/* Slot 2237. Empties the reply. */
#define RVQB_SLOT_clear_li_workspace_reply 2237
typedef void (*rvqb_fn_clear_li_workspace_reply)(struct li_workspace_reply* reply);

/* Slots 2239 and 2245. Adds or replaces name's value; 1. */
#define RVQB_SLOT_set_property_li_workspace_request 2239
#define RVQB_SLOT_set_property_li_workspace_request_2 2245
typedef int32_t (*rvqb_fn_set_property_li_workspace_request)(struct li_workspace_request* request,
    const char* name, const char* value);

/* Slot 2240. Empties reply, echoes request's command and properties into it, executes the
 * command, then passes the reply to the callback. The command's result (1 or 0). */
#define RVQB_SLOT_execute_li_workspace 2240
typedef int32_t (*rvqb_fn_execute_li_workspace)(struct li_workspace_reply* reply,
    struct li_workspace* w, struct li_workspace_request* request);

/* Slot 2241. 1 for "NODE", 2 for "CONCEPT", 3 for "PREDICATE", 0 for any other text. */
#define RVQB_SLOT_get_node_kind_li_workspace 2241
typedef int32_t (*rvqb_fn_get_node_kind_li_workspace)(const char* text);

/* Slot 2242. Command 0, no properties. */
#define RVQB_SLOT_clear_li_workspace_request 2242
typedef void (*rvqb_fn_clear_li_workspace_request)(struct li_workspace_request* request);

/* Slot 2243. Frees the workspace request with its properties; nothing for null. */
#define RVQB_SLOT_free_li_workspace_request 2243
typedef void (*rvqb_fn_free_li_workspace_request)(struct li_workspace_request* request);

/* Slots 2244 and 2248. The command number of a workspace request (a reply may be passed too: its
 * first member is its command as well); 0 for null. */
#define RVQB_SLOT_get_command_li_workspace_request 2244
#define RVQB_SLOT_get_command_li_workspace_request_2 2248
typedef uint32_t (*rvqb_fn_get_command_li_workspace_request)(struct li_workspace_request* request);

/* Slots 2246 and 2250. Sets the command number of a workspace request (or of a reply, whose
 * first member is its command as well) to command; nothing for null. */
#define RVQB_SLOT_set_command_li_workspace_request 2246
#define RVQB_SLOT_set_command_li_workspace_request_2 2250
typedef void (*rvqb_fn_set_command_li_workspace_request)(struct li_workspace_request* request,
    uint32_t command);

/* Slot 2247. The error list of a workspace reply, owned by the reply; null for null. */
#define RVQB_SLOT_get_errors_li_workspace_reply 2247
typedef struct li_workspace_errors* (*rvqb_fn_get_errors_li_workspace_reply)(
    struct li_workspace_reply* reply);

/* Slot 2249. target := source's command, properties and messages; nothing when either is null. */
#define RVQB_SLOT_copy_li_workspace_reply 2249
typedef void (*rvqb_fn_copy_li_workspace_reply)(struct li_workspace_reply* source,
    struct li_workspace_reply* target);

/* Slots 2251 and 2252. The name-to-value property map of a workspace request (or of a reply),
 * owned by it; null for null. */
#define RVQB_SLOT_get_properties_li_workspace_request 2251
#define RVQB_SLOT_get_properties_li_workspace_request_2 2252
typedef struct string_map* (*rvqb_fn_get_properties_li_workspace_request)(
    struct li_workspace_request* request);

/* Slot 2253. target := source's command and properties; target's messages are kept. */
#define RVQB_SLOT_copy_request_li_workspace_reply 2253
typedef void (*rvqb_fn_copy_request_li_workspace_reply)(struct li_workspace_reply* target,
    struct li_workspace_request* source);

/* ---- rule text validator */

/* Slot 2075. A validator over the repository's operator lexer (or a new one, stored in the
 * repository when one exists); null when no memory or when its grammar or field-name pattern
 * does not build. */
#define RVQB_SLOT_new_li_rule_validator 2075
typedef struct li_rule_validator* (*rvqb_fn_new_li_rule_validator)(void);

/* Slot 2135. Releases the validator: nothing for another owner; a count of 2 or more drops by
 * one; else it is freed. */
#define RVQB_SLOT_free_li_rule_validator 2135
typedef void (*rvqb_fn_free_li_rule_validator)(struct li_rule_validator* v, uint32_t owner);

/* Slot 2136. Stores t with a reference (a tokenizer stored before is released); 1. */
#define RVQB_SLOT_set_tokenizer_li_rule_validator 2136
typedef int32_t (*rvqb_fn_set_tokenizer_li_rule_validator)(struct li_rule_validator* v,
    struct tokenizer_o* t);

/* Slot 2137. Loads the tokenizer file at path and stores it with a reference; 1. A file that
 * does not load (its loader reports) leaves the tokenizer as it was. */
#define RVQB_SLOT_load_tokenizer_li_rule_validator 2137
typedef int32_t (*rvqb_fn_load_tokenizer_li_rule_validator)(struct li_rule_validator* v,
    const char* path);

/* Slot 2128. Empties the message text; error count 0. */
#define RVQB_SLOT_clear_messages_li_rule_validator 2128
typedef void (*rvqb_fn_clear_messages_li_rule_validator)(struct li_rule_validator* v);

/* Slot 2129. The number of errors found. */
#define RVQB_SLOT_get_nb_errors_li_rule_validator 2129
typedef uint32_t (*rvqb_fn_get_nb_errors_li_rule_validator)(struct li_rule_validator* v);

/* Slot 2130. The message text ("" for a null validator). */
#define RVQB_SLOT_get_messages_li_rule_validator 2130
typedef const char* (*rvqb_fn_get_messages_li_rule_validator)(struct li_rule_validator* v);

/* Slot 2076. A new validation context; null when no memory. */
#define RVQB_SLOT_new_li_validation_context 2076
typedef struct li_validation_context* (*rvqb_fn_new_li_validation_context)(void);

/* Slot 2166. Releases the context: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_li_validation_context 2166
typedef void (*rvqb_fn_free_li_validation_context)(struct li_validation_context* c, uint32_t owner);

/* Slot 2165. Empties the argument table and both strings; argument count 0. */
#define RVQB_SLOT_clear_li_validation_context 2165
typedef void (*rvqb_fn_clear_li_validation_context)(struct li_validation_context* c);

/* Slot 2131. Checks every line of the file at path, each of the form TYPE:body, with the
 * validator's tokenizer and the context c; the validator's error count and message text then
 * hold the outcome (an empty file has no lines). Returns 0. A file that cannot be read is
 * reported "Unable to open %s." (code 0) and leaves the messages as they were. */
#define RVQB_SLOT_validate_file_li_rule_validator 2131
typedef int32_t (*rvqb_fn_validate_file_li_rule_validator)(struct li_rule_validator* v,
    const char* path, struct li_validation_context* c);

/* Slot 2133. Lines of the form TYPE:body, as the line check reads them. */
#define RVQB_SLOT_validate_text_li_rule_validator 2133
typedef int32_t (*rvqb_fn_validate_text_li_rule_validator)(struct li_rule_validator* v,
    const char* text, struct li_validation_context* c);

/* Slot 2132. Checks every line of the file at path, each of the form TYPE:name:body or
 * TYPE:name(args):body as in a rule file, with the validator's tokenizer and the context c: the
 * concept name must be one token and is dropped before the body's check. The validator's error
 * count and message text then hold the outcome. Returns 0. A file that cannot be read is
 * reported "Unable to open %s." (code 0) and leaves the messages as they were. */
#define RVQB_SLOT_validate_named_file_li_rule_validator 2132
typedef int32_t (*rvqb_fn_validate_named_file_li_rule_validator)(struct li_rule_validator* v,
    const char* path, struct li_validation_context* c);

/* Slot 2134. Checks every line of text, each of the form TYPE:name:body or TYPE:name(args):body
 * as in a rule file, with the validator's tokenizer and the context c: the concept name must be
 * one token and is dropped before the body's check. The validator's error count and message text
 * then hold the outcome. Returns 0. */
#define RVQB_SLOT_validate_named_text_li_rule_validator 2134
typedef int32_t (*rvqb_fn_validate_named_text_li_rule_validator)(struct li_rule_validator* v,
    const char* text, struct li_validation_context* c);

/* ---- concept dependency table */

/* Slot 2073. An empty table (count 0, owner 0); null when no memory. */
#define RVQB_SLOT_new_li_dependencies 2073
typedef struct li_dependencies* (*rvqb_fn_new_li_dependencies)(void);

/* Slot 2089. Reads the rule-definition file at path (configuration header first, lines starting
 * with '#' skipped) without compiling it and returns the table of which concepts use which
 * others; the caller releases it with free_li_dependencies (owner 0). Null after "Unable to open
 * %s" (code 0) when the file cannot be opened, or when no memory. Without a tokenizer (no
 * "tokenizer:" header line, or a tokenizer file that does not load) "valid ruxo tokenizer is
 * needed to compute dependencies" goes to callback when it is not null, else to the error
 * handler (code 0), and the table holds every concept with no dependencies; the tokenizer's
 * self-test messages are passed on by that rule too. */
#define RVQB_SLOT_build_dependencies_from_config 2089
typedef struct li_dependencies* (*rvqb_fn_build_dependencies_from_config)(const char* path,
    void (*callback)(const char* text));

/* Slot 2142. Number of concepts the named one uses; out holds their names joined by ", ". 0 and
 * an empty out for an unknown name; 0 and out untouched without out. */
#define RVQB_SLOT_get_dependencies_li_dependencies 2142
typedef uint32_t (*rvqb_fn_get_dependencies_li_dependencies)(struct d_string* out, const char* name,
    struct li_dependencies* t);

/* Slot 2143. Number of concepts that use the named one; out holds their names joined by ", ". 0
 * and an empty out for an unknown name; 0 and out untouched without out. */
#define RVQB_SLOT_get_dependents_li_dependencies 2143
typedef uint32_t (*rvqb_fn_get_dependents_li_dependencies)(struct d_string* out, const char* name,
    struct li_dependencies* t);

/* Slot 2144. Number of concepts; out holds one line per concept in number order: the name, ": ",
 * its dependencies joined by ", ", '\n'. Out untouched without out. */
#define RVQB_SLOT_list_dependencies_li_dependencies 2144
typedef uint32_t (*rvqb_fn_list_dependencies_li_dependencies)(struct d_string* out,
    struct li_dependencies* t);

/* Slot 2145. Number of concepts; out holds one line per concept in number order: the name, ":",
 * the concepts that use it joined by ", ", '\n'. Out untouched without out. */
#define RVQB_SLOT_list_dependents_li_dependencies 2145
typedef uint32_t (*rvqb_fn_list_dependents_li_dependencies)(struct d_string* out,
    struct li_dependencies* t);

/* Slot 2195. Empties the table: no names, no concepts, every row length 0. Returns 0. */
#define RVQB_SLOT_clear_li_dependencies 2195
typedef int32_t (*rvqb_fn_clear_li_dependencies)(struct li_dependencies* t);

/* Slot 2196. Releases the dependency table: nothing for null or another owner key; at a count
 * less than 2 everything goes, otherwise the count drops. */
#define RVQB_SLOT_free_li_dependencies 2196
typedef void (*rvqb_fn_free_li_dependencies)(struct li_dependencies* t, uint32_t owner);

/* ---- language packages and their tables */

/* Slot 896. An empty table; null when no memory. */
#define RVQB_SLOT_new_language_pkg_table 896
typedef struct language_pkg_table* (*rvqb_fn_new_language_pkg_table)(void);

/* Slot 897. The forms of term written NUL-terminated from the start of out; their number. */
#define RVQB_SLOT_expand_term_language_pkg 897
typedef uint32_t (*rvqb_fn_expand_term_language_pkg)(struct d_string* out, const char* term,
    struct language_pkg_context* context, struct language_pkg* p, struct language_pkg_workspace* w);

/* Slot 898. A table from a configuration file ("name: package USER=list TAGS=N:V"); null after
 * "Unable to open %s." or at the first package or user list that does not load. */
#define RVQB_SLOT_load_config_language_pkg_table 898
typedef struct language_pkg_table* (*rvqb_fn_load_config_language_pkg_table)(const char* path);

/* Slot 899. A context from the text file at path; an empty one after "%s: cannot open file\n";
 * null only when no memory. */
#define RVQB_SLOT_load_txt_language_pkg_context 899
typedef struct language_pkg_context* (*rvqb_fn_load_txt_language_pkg_context)(const char* path);

/* Slot 900. A table from a list file ("LANGUAGE:package path" lines); null after "Unable to open
 * %s." or when any line failed (every line is tried first). */
#define RVQB_SLOT_load_language_pkg_table 900
typedef struct language_pkg_table* (*rvqb_fn_load_language_pkg_table)(const char* path);

/* Slot 901. The package of the first entry of that language that has one, or null. */
#define RVQB_SLOT_get_by_code_language_pkg_table 901
typedef struct language_pkg* (*rvqb_fn_get_by_code_language_pkg_table)(struct language_pkg_table* t,
    uint32_t code);

/* Slot 902. Releases one hold on the language package table t under the owner key owner. Nothing
 * happens for a null t or a key that is not its owner; with a count of 2 or more the count drops
 * by one; otherwise each package it holds is released under that key, and its code list, name
 * table and record are freed. */
#define RVQB_SLOT_free_language_pkg_table 902
typedef void (*rvqb_fn_free_language_pkg_table)(struct language_pkg_table* t, int32_t owner);

/* Slot 903. The package entered under name, or null (always null for a list-file table). */
#define RVQB_SLOT_get_by_name_language_pkg_table 903
typedef struct language_pkg* (*rvqb_fn_get_by_name_language_pkg_table)(struct language_pkg_table* t,
    const char* name);

/* Slot 904. A new workspace (count 0); the package is not used. Null when no memory. */
#define RVQB_SLOT_new_language_pkg_workspace 904
typedef struct language_pkg_workspace* (*rvqb_fn_new_language_pkg_workspace)(
    struct language_pkg* p);

/* Slot 905. At the last reference releases the members (the tokens through p's tagger tokenizer
 * when p has one) and the record; otherwise lowers the count. */
#define RVQB_SLOT_free_language_pkg_workspace 905
typedef void (*rvqb_fn_free_language_pkg_workspace)(struct language_pkg_workspace* w,
    struct language_pkg* p);

/* Slot 1513. Releases a language package context: nothing for null or another owner key; at the
 * last reference it is freed, else the count drops. */
#define RVQB_SLOT_free_language_pkg_context 1513
typedef void (*rvqb_fn_free_language_pkg_context)(struct language_pkg_context* c, int32_t owner);

/* Slot 1515. A package read from the file at path (reference count 0); null after "%s: cannot
 * open file\n", "Unknown file version (%u)\n" or a member reader's report, and null without a
 * message for a third word other than 123098. */
#define RVQB_SLOT_load_language_pkg 1515
typedef struct language_pkg* (*rvqb_fn_load_language_pkg)(const char* path);

/* Slot 1516. Releases a language package: nothing for null or another owner key; at the last
 * reference it is freed, else the count drops. */
#define RVQB_SLOT_free_language_pkg 1516
typedef void (*rvqb_fn_free_language_pkg)(struct language_pkg* p, int32_t owner);

/* ---- tagging search */

/* Slot 1478. Releases one hold on the results r under the owner key owner. Nothing happens for a
 * null r or a key that is not its owner; with a count of 2 or more the count drops by one;
 * otherwise every match text, span, parse tree and the extraction table are freed with the
 * record. */
#define RVQB_SLOT_free_qlgrep_results 1478
typedef void (*rvqb_fn_free_qlgrep_results)(struct qlgrep_results* r, uint32_t owner);

/* Slot 1480. A context with the defaults and its own extraction context; null when no memory. */
#define RVQB_SLOT_new_qlgrep_context 1480
typedef struct qlgrep_context* (*rvqb_fn_new_qlgrep_context)(void);

/* Slot 1481. Creates the workspace run_qlgrep needs (word-tagger scratch, class-list match
 * holder, extraction results and work; count 0, owner 0), made once and reused for every text by
 * one thread at a time. The caller frees it with free_qlgrep_workspace under key 0. Returns null
 * when memory runs out. */
#define RVQB_SLOT_new_qlgrep_workspace 1481
typedef struct qlgrep_workspace* (*rvqb_fn_new_qlgrep_workspace)(void);

/* Slot 1482. Creates empty search results (no match; count 0, owner 0) for run_qlgrep to fill,
 * reusable from text to text. The caller frees them with free_qlgrep_results under key 0.
 * Returns null when memory runs out. */
#define RVQB_SLOT_new_qlgrep_results 1482
typedef struct qlgrep_results* (*rvqb_fn_new_qlgrep_results)(void);

/* Slot 1483. Returns the value last stored with set_setting16_qlgrep_context (0 for a new
 * context); the search does not read it. 0 for a null c. */
#define RVQB_SLOT_get_setting16_qlgrep_context 1483
typedef uint32_t (*rvqb_fn_get_setting16_qlgrep_context)(struct qlgrep_context* c);

/* Slot 1484. Returns 1 once the extraction context of c was handed out by
 * get_qx_context_qlgrep_context, else 0 (also for a null c). */
#define RVQB_SLOT_get_qx_context_taken_qlgrep_context 1484
typedef uint32_t (*rvqb_fn_get_qx_context_taken_qlgrep_context)(struct qlgrep_context* c);

/* Slot 1485. Stores value as setting 6 of the search context c, kept for the caller and not read
 * by the search (0 in a new context). Nothing for a null c. */
#define RVQB_SLOT_set_setting6_qlgrep_context 1485
typedef void (*rvqb_fn_set_setting6_qlgrep_context)(struct qlgrep_context* c, uint32_t value);

/* Slot 1486. Stores value as setting 16 of the search context c, read back with
 * get_setting16_qlgrep_context and not used by the search. Nothing for a null c. */
#define RVQB_SLOT_set_setting16_qlgrep_context 1486
typedef void (*rvqb_fn_set_setting16_qlgrep_context)(struct qlgrep_context* c, uint32_t value);

/* Slot 1487. Returns the search context's own extraction context (still owned by c; do not free
 * it), through which runs over extraction data are tuned. Marks it taken and sets its option9 to
 * 1. Null for a null c or a context without one. */
#define RVQB_SLOT_get_qx_context_qlgrep_context 1487
typedef struct qx_context* (*rvqb_fn_get_qx_context_qlgrep_context)(struct qlgrep_context* c);

/* Slot 1488. Stores value as setting 8 of the search context c, kept for the caller and not read
 * by the search (0 in a new context). Nothing for a null c. */
#define RVQB_SLOT_set_setting8_qlgrep_context 1488
typedef void (*rvqb_fn_set_setting8_qlgrep_context)(struct qlgrep_context* c, uint32_t value);

/* Slot 1489. Turns the analysis of matches on (non-zero) or off (0): sets in one call whether
 * each match is parsed with the grammar, whether the numbered bracket form is also made, and
 * setting 10 (stored only), all to value. Both are on in a new context. Nothing for a null c. */
#define RVQB_SLOT_set_analysis_qlgrep_context 1489
typedef void (*rvqb_fn_set_analysis_qlgrep_context)(struct qlgrep_context* c, uint32_t value);

/* Slot 1490. Stores value as setting 9 of the search context c, kept for the caller and not read
 * by the search (0 in a new context). Nothing for a null c. */
#define RVQB_SLOT_set_setting9_qlgrep_context 1490
typedef void (*rvqb_fn_set_setting9_qlgrep_context)(struct qlgrep_context* c, uint32_t value);

/* Slot 1491. Stores value as setting 12 of the search context c, kept for the caller and not
 * read by the search (0 in a new context). Nothing for a null c. */
#define RVQB_SLOT_set_setting12_qlgrep_context 1491
typedef void (*rvqb_fn_set_setting12_qlgrep_context)(struct qlgrep_context* c, uint32_t value);

/* Slot 1492. Stores value as setting 11 of the search context c, kept for the caller and not
 * read by the search (0 in a new context). Nothing for a null c. */
#define RVQB_SLOT_set_setting11_qlgrep_context 1492
typedef void (*rvqb_fn_set_setting11_qlgrep_context)(struct qlgrep_context* c, uint32_t value);

/* Slot 1493. Releases one hold on the search context c under the owner key owner. Nothing
 * happens for a null c or a key that is not its owner; with a count of 2 or more the count drops
 * by one; otherwise its extraction context is released under that key and the record freed. */
#define RVQB_SLOT_free_qlgrep_context 1493
typedef void (*rvqb_fn_free_qlgrep_context)(struct qlgrep_context* c, uint32_t owner);

/* Slot 1494. Sets whether run_qlgrep parses each match with the data's grammar (non-zero, the
 * default) or only finds the matches (0). Nothing for a null c. */
#define RVQB_SLOT_set_parse_qlgrep_context 1494
typedef void (*rvqb_fn_set_parse_qlgrep_context)(struct qlgrep_context* c, uint32_t value);

/* Slot 1495. Sets whether run_qlgrep keeps only the longest of overlapping matches (non-zero,
 * the default) or every match the pattern finds (0). Nothing for a null c. */
#define RVQB_SLOT_set_longest_only_qlgrep_context 1495
typedef void (*rvqb_fn_set_longest_only_qlgrep_context)(struct qlgrep_context* c, uint32_t value);

/* Slot 1496. Copies into out the text of match i (from 0) of the last run, as it stands in the
 * searched text, and returns 1. Returns 0, out unchanged, for a null r or out, or an i at or
 * past the match count. */
#define RVQB_SLOT_get_text_qlgrep_results 1496
typedef uint32_t (*rvqb_fn_get_text_qlgrep_results)(struct d_string* out, uint32_t i,
    struct qlgrep_results* r);

/* Slot 1497. The automaton scratch pool of the workspace's word tagger workspace; null when
 * absent. */
#define RVQB_SLOT_get_fso_pool_qlgrep_workspace 1497
typedef struct fso_scratch_pool* (*rvqb_fn_get_fso_pool_qlgrep_workspace)(
    struct qlgrep_workspace* w);

/* Slot 1498. Releases one hold on the workspace w under the owner key owner. Nothing happens for
 * a null w or a key that is not its owner; with a count of 2 or more the count drops by one;
 * otherwise its four members are released under that key and the record freed. */
#define RVQB_SLOT_free_qlgrep_workspace 1498
typedef void (*rvqb_fn_free_qlgrep_workspace)(struct qlgrep_workspace* w, uint32_t owner);

/* Slot 1499. The data of the file at path (count 0, owner key 0). Null after "Unable to open
 * %s.", "Incorrect data type", "Unknown version", "Unknown file type in %s." or a member
 * reader's report (what was read is released). */
#define RVQB_SLOT_load_qlgrep_data 1499
typedef struct qlgrep_data* (*rvqb_fn_load_qlgrep_data)(const char* path);

/* Slot 1500. Returns the byte offset in the searched text of the last byte of match i (from 0;
 * the end is inclusive); 100000000 for a null r or an i at or past the match count. */
#define RVQB_SLOT_get_end_qlgrep_results 1500
typedef uint32_t (*rvqb_fn_get_end_qlgrep_results)(uint32_t i, struct qlgrep_results* r);

/* Slot 1501. Returns the byte offset in the searched text at which match i (from 0) of the last
 * run starts; 100000000 for a null r or an i at or past the match count. */
#define RVQB_SLOT_get_start_qlgrep_results 1501
typedef uint32_t (*rvqb_fn_get_start_qlgrep_results)(uint32_t i, struct qlgrep_results* r);

/* Slot 1502. Returns the index of the token after the last token of match i (from 0) of the last
 * run (an exclusive end); 100000000 for a null r or an i at or past the match count. */
#define RVQB_SLOT_get_end_word_qlgrep_results 1502
typedef uint32_t (*rvqb_fn_get_end_word_qlgrep_results)(uint32_t i, struct qlgrep_results* r);

/* Slot 1503. Returns the index (from 0) of the first token of match i (from 0) of the last run;
 * 100000000 for a null r or an i at or past the match count. */
#define RVQB_SLOT_get_start_word_qlgrep_results 1503
typedef uint32_t (*rvqb_fn_get_start_word_qlgrep_results)(uint32_t i, struct qlgrep_results* r);

/* Slot 1508. Finds the matches of the data's patterns in text; returns their number (0 for a
 * text without tokens or matches, or a missing argument). */
#define RVQB_SLOT_run_qlgrep 1508
typedef uint32_t (*rvqb_fn_run_qlgrep)(struct qlgrep_results* r, const char* text,
    struct qlgrep_data* data, struct qlgrep_context* c, struct qlgrep_workspace* w);

/* Slot 1509. The first byte of the leaf name of match i's first concept; 'X' for data without
 * extraction data or a match without concept; 100000000 out of range. */
#define RVQB_SLOT_get_concept_letter_qlgrep_results 1509
typedef uint32_t (*rvqb_fn_get_concept_letter_qlgrep_results)(struct qlgrep_results* r,
    struct qlgrep_data* data, uint32_t i);

/* Slot 1510. Creates a search context (count 0, owner 0) with the default settings (parse 1,
 * numbered brackets 1, longest only 1) whose own extraction context is built for data's wrapped
 * extraction data, relations off; for data without extraction data, or a null data, a context
 * made by new_qlgrep_context. The caller frees it with free_qlgrep_context under key 0. Null
 * when no memory. */
#define RVQB_SLOT_new_qlgrep_context_for_data 1510
typedef struct qlgrep_context* (*rvqb_fn_new_qlgrep_context_for_data)(struct qlgrep_data* data);

/* Slot 1511. Turns on dash gluing of the word dictionary's tokenizer; a tokenizer that is not a
 * gram tokenizer is reported and left unchanged. Changes a tokenizer the data may share: no run
 * may be going on. */
#define RVQB_SLOT_set_glue_dashes_qlgrep_data 1511
typedef void (*rvqb_fn_set_glue_dashes_qlgrep_data)(struct qlgrep_data* data);

/* Slot 1512. Releases one hold on the search data under the owner key owner. Nothing happens for
 * a null data or a key that is not its owner; with a count of 2 or more the count drops by one;
 * otherwise its word tagger, automata, grammar, class-list matcher and wrapped extraction data
 * are released under that key and the record freed. */
#define RVQB_SLOT_free_qlgrep_data 1512
typedef void (*rvqb_fn_free_qlgrep_data)(struct qlgrep_data* data, uint32_t owner);

/* ---- concept sets */

/* Slot 124. A private copy of the set's default context, or a new default context. */
#define RVQB_SLOT_get_default_context_concepts 124
typedef struct concepts_context* (*rvqb_fn_get_default_context_concepts)(struct concepts* set);

/* Slot 127. Makes the set's synonym matcher cut words with the tokenizer of the set's extraction
 * data (after that tokenizer was replaced), taking a reference on it and releasing the matcher's
 * former one. Nothing for a null set or a set without synonym matcher, extraction data or
 * tokenizer. */
#define RVQB_SLOT_sync_clmatcher_tokenizer_concepts 127
typedef void (*rvqb_fn_sync_clmatcher_tokenizer_concepts)(struct concepts* set);

/* Slot 128. Makes context the set's default: the previous one (owner key 0) loses a reference,
 * the new one gains one. */
#define RVQB_SLOT_set_default_context_concepts 128
typedef void (*rvqb_fn_set_default_context_concepts)(struct concepts* set,
    struct concepts_context* context);

/* Slot 131. Nothing for another owner. The references the relation categorizer's concept-term
 * links hold on the set itself do not keep it alive: when the count less those is under 2 the
 * members and the record are freed (a mapped set, owner -1, frees its region and unmaps its
 * file); else lowers the count. */
#define RVQB_SLOT_free_concepts 131
typedef void (*rvqb_fn_free_concepts)(struct concepts* set, uint32_t owner);

/* Slot 182. Header words 1 and the tag, then the set; 1 when the file closes cleanly, else 0. */
#define RVQB_SLOT_write_to_file_concepts 182
typedef int32_t (*rvqb_fn_write_to_file_concepts)(const char* path, struct concepts* set);

/* Slot 183. A set rebuilt over a mapped image file (owner -1); null after a reported error. */
#define RVQB_SLOT_get_mmap_concepts_with_plmr 183
typedef struct concepts* (*rvqb_fn_get_mmap_concepts_with_plmr)(const char* path);

/* Slot 185. Loads the concept set stored in the file at path (two header words, the second
 * 3254093, then the set) with count 1; the caller frees it with free_concepts under key 0.
 * Returns null after reporting (code 0) "%s: cannot open file\n", "%s: unknown file type
 * (%u)\n", or, for a damaged set, "Incorrect file type (%u)\n", "Unknown version (%u)\n",
 * "Incorrect file type" or a member reader's report. */
#define RVQB_SLOT_load_concepts 185
typedef struct concepts* (*rvqb_fn_load_concepts)(const char* path);

/* Slot 201. Writes the set in the layout of the compatibility date (versions 1-8). */
#define RVQB_SLOT_write_concepts 201
typedef void (*rvqb_fn_write_concepts)(FILE* stream, struct concepts* set);

/* ---- concept set build */

/* Slot 132. build_concepts with nothing but the configuration and the prefix. */
#define RVQB_SLOT_build_from_config_concepts 132
typedef struct concepts* (*rvqb_fn_build_from_config_concepts)(const char* config_path,
    const char* prefix);

/* Slot 133. A new set (count 1) or null: after the configuration's own messages, "Unable to open
 * temporary file %s.", "Unknown concept type.", a failed extraction-data build, or a stop by the
 * cancel flag. progress and cancel may be null. The five ready objects (each may be null) go
 * unchanged to the extraction-data build, which takes over the caller's reference of each one it
 * stores. With any of the two classifiers and two pattern dictionaries given, the
 * configuration's CLASSIFIER and ICLASSIFIER concepts are left out and the extra_count caller
 * concepts (name, pattern number before which it goes, kind: 6 case-insensitive, else plain)
 * take their places. attribute_files and attribute_names hold attribute_count entries each; a
 * file that cannot be opened is skipped. */
#define RVQB_SLOT_build_concepts 133
typedef struct concepts* (*rvqb_fn_build_concepts)(const char* config_path, const char* prefix,
    void (*progress)(const char* message), const int32_t* cancel,
    struct classifier* ready_classifier, struct classifier* ready_iclassifier,
    struct fpat* classifier_fpat, struct fpat* iclassifier_fpat, struct mcatobj* ready_categorizer,
    uint32_t extra_count, struct d_strings* extra_names, struct int_array* extra_positions,
    struct int_array* extra_kinds, struct d_strings* attribute_files,
    struct d_strings* attribute_names, uint32_t attribute_count);

/* Slot 134. Builds a concept set from the concepts configuration file at config_path, writing
 * the extraction-data configuration "<prefix>.config" (left on disk), and attaches attribute
 * tables: file j of attribute_files (attribute_count entries, like attribute_names) holds
 * "concept:value" lines and fills the table named by entry j of attribute_names, one of
 * "Description", "UniqueConceptID", "Comments", "RelatedLinks", "Author", "CreationDate",
 * "ModificationDate", "RuleStatus", "Query", "Thesaurus"; a file that cannot be opened or
 * another name is skipped silently. Returns the set (count 1; free it with free_concepts), or
 * null after the build's reported errors. */
#define RVQB_SLOT_build_with_attributes_concepts 134
typedef struct concepts* (*rvqb_fn_build_with_attributes_concepts)(const char* config_path,
    const char* prefix, struct d_strings* attribute_files, struct d_strings* attribute_names,
    uint32_t attribute_count);

/* ---- concept extraction run */

/* Slot 215. The number of results (for a tagger-based set, of noun phrases); 0 at once without a
 * set. */
#define RVQB_SLOT_extract_concepts 215
typedef uint32_t (*rvqb_fn_extract_concepts)(struct concepts_result* result, const char* text,
    struct concepts* set, struct concepts_context* context, struct concepts_workspace* workspace);

/* Slot 216. Extracts the concepts of text with set into result, using the caller's context and
 * workspace, then builds the result's word list (also without a set); the number of concepts
 * found. */
#define RVQB_SLOT_extract_concepts_with_sent_info 216
typedef uint32_t (*rvqb_fn_extract_concepts_with_sent_info)(struct concepts_result* result,
    const char* text, struct concepts* set, struct concepts_context* context,
    struct concepts_workspace* workspace);

/* Slot 213. Extracts from a file and writes its text with inline tags into out; 0 after "%s:
 * cannot open file\n"; without a set the result is emptied and 0 returned. */
#define RVQB_SLOT_extract_file_concepts 213
typedef uint32_t (*rvqb_fn_extract_file_concepts)(struct concepts_result* result,
    struct d_string* out, const char* path, struct concepts* set, struct concepts_context* context,
    struct concepts_workspace* workspace);

/* Slot 202. Writes "name:text,info" lines for what compared finds in text and reference does not
 * (each pair once, at its count-th occurrence); changes the context's priorities, format and
 * match type. numbers maps concept names (may be null). */
#define RVQB_SLOT_report_missing_concepts 202
typedef uint32_t (*rvqb_fn_report_missing_concepts)(FILE* out, const char* text,
    struct concepts* reference, struct concepts* compared, struct concepts_context* context,
    struct concepts_workspace* workspace, struct concepts_result* reference_result,
    struct concepts_result* compared_result, struct hash_string* numbers, int32_t count);

/* Slot 179. Writes text with the header block and tags into out; returns the number of distinct
 * header tags. The result must hold text's results in text order. */
#define RVQB_SLOT_text_process_concepts_result 179
typedef uint32_t (*rvqb_fn_text_process_concepts_result)(struct d_string* out, const char* text,
    struct concepts* set, struct concepts_context* context, struct concepts_workspace* workspace,
    struct concepts_result* result);

/* ---- concept names, hierarchy and extraction-data pieces */

/* Slot 172. 1 with the leaf name in out; 0 after "Concept ID is out of bounds\n", or without a
 * message for a concept that has no name; out unchanged on 0. */
#define RVQB_SLOT_get_str_concepts 172
typedef int32_t (*rvqb_fn_get_str_concepts)(struct d_string* out, uint32_t number,
    struct concepts* set);

/* Slot 171. 1 with the full name of concept number in out; 0 after "Concept ID is out of
 * bounds\n", or without a message for a concept without a full-name offset; out unchanged on 0. */
#define RVQB_SLOT_get_full_str_concepts 171
typedef int32_t (*rvqb_fn_get_full_str_concepts)(struct d_string* out, uint32_t number,
    struct concepts* set);

/* Slot 177. Empties out and writes in it the list of the set's concepts: "NB_CONCEPTS=%d\n",
 * then one "CONCEPT=%s:%d\n" line per concept in number order, giving its leaf name and 1 for a
 * relation concept, else 0. out stays empty for a null set. out and workspace (the caller's
 * concept workspace, used for scratch) must not be null. */
#define RVQB_SLOT_get_concept_list_concepts 177
typedef void (*rvqb_fn_get_concept_list_concepts)(struct d_string* out, struct concepts* set,
    struct concepts_workspace* workspace);

/* Slot 129. Makes the concept called name (a full name) and all its descendants in the set's
 * concept tree active (value non-zero) or inactive (0) in context, descendants first. An unknown
 * name changes nothing, silently; a set built before version 6 reports
 * "activate_subtree_concepts not supported for concepts binaries earlier than version 6." (code
 * 0). No argument may be null. */
#define RVQB_SLOT_activate_subtree_concepts 129
typedef void (*rvqb_fn_activate_subtree_concepts)(struct concepts* set,
    struct concepts_context* context, const char* name, int32_t value);

/* Slot 208. Words of the result's word list; reports when it was never built. */
#define RVQB_SLOT_get_nb_words_concepts_result 208
typedef uint32_t (*rvqb_fn_get_nb_words_concepts_result)(struct concepts_result* result);

/* Slot 125. The extraction data's tokenizer, else its HN tagger's; null for a tagger-based set. */
#define RVQB_SLOT_get_tokenizer_concepts 125
typedef struct tokenizer_o* (*rvqb_fn_get_tokenizer_concepts)(struct concepts* set);

/* Slot 122. Returns the compiled extraction data the concept set matches with, still owned by
 * set (take no reference, do not free it); null for a tagger-based set. set must not be null. */
#define RVQB_SLOT_get_qx_data_concepts 122
typedef struct qx_data* (*rvqb_fn_get_qx_data_concepts)(struct concepts* set);

/* Slot 118. Returns the classifier of the set's extraction data that finds its CLASSIFIER
 * patterns (word lists matched as written), still owned by the data; null when there is none or
 * no extraction data. set must not be null. */
#define RVQB_SLOT_get_qx_classifier_concepts 118
typedef struct classifier* (*rvqb_fn_get_qx_classifier_concepts)(struct concepts* set);

/* Slot 120. Returns the classifier of the set's extraction data that finds its ICLASSIFIER
 * patterns (word lists matched ignoring case), still owned by the data; null when there is none
 * or no extraction data. set must not be null. */
#define RVQB_SLOT_get_qx_iclassifier_concepts 120
typedef struct classifier* (*rvqb_fn_get_qx_iclassifier_concepts)(struct concepts* set);

/* Slot 119. Returns the pattern dictionary of the set's extraction data that serves its
 * CLASSIFIER patterns in place of a classifier, still owned by the data; null when there is none
 * or no extraction data. set must not be null. */
#define RVQB_SLOT_get_qx_classifier_fpat_concepts 119
typedef struct fpat* (*rvqb_fn_get_qx_classifier_fpat_concepts)(struct concepts* set);

/* Slot 121. Returns the pattern dictionary of the set's extraction data that serves its
 * ICLASSIFIER (case-ignoring) patterns, still owned by the data; null when there is none or no
 * extraction data. set must not be null. */
#define RVQB_SLOT_get_qx_iclassifier_fpat_concepts 121
typedef struct fpat* (*rvqb_fn_get_qx_iclassifier_fpat_concepts)(struct concepts* set);

/* Slot 117. Returns the categorizer of the set's extraction data (the one whose categories
 * become concepts), still owned by the data; null when there is none or no extraction data. set
 * must not be null. */
#define RVQB_SLOT_get_qx_categorizer_concepts 117
typedef struct mcatobj* (*rvqb_fn_get_qx_categorizer_concepts)(struct concepts* set);

/* Slot 130. Adds the file's entries to the tagger's automaton tokenizer; 0 for another
 * tokenizer. */
#define RVQB_SLOT_add_tokens_file_concepts 130
typedef int32_t (*rvqb_fn_add_tokens_file_concepts)(struct concepts* set, const char* path);

/* ---- keyword lists of classifier concepts */

/* Slot 184. 1 when the file opens and its first line begins with "__REGEX__"; 0 otherwise (an
 * empty or unopenable file too). Reports nothing. */
#define RVQB_SLOT_is_regex_file_concepts 184
typedef int32_t (*rvqb_fn_is_regex_file_concepts)(const char* path);

/* Slot 188. Writes one entry line per written variant of each input term (the term, its
 * lower-case form, accent-free forms, XML-escaped and numeric-reference forms, as the flags
 * ask), either "variant,info" or, with tokenize set, the variant's tokens joined by "/" then
 * ",info" (inside a token "," is written "\c" and "/" as " s"). The d_string arguments are the
 * caller's scratch strings; tokenizer, state, line and work must be given. Returns 1; 0 for a
 * regular-expression list (nothing written), an unopenable file or a missing argument. The
 * output is created even when the input then fails to open. */
#define RVQB_SLOT_expand_keyword_file_concepts 188
typedef int32_t (*rvqb_fn_expand_keyword_file_concepts)(const char* input_path,
    const char* output_path, struct tokenizer_o* tokenizer, struct tkzo_state* state,
    struct d_string* line, struct d_string* work, struct d_string* decimal_refs,
    struct d_string* lower_hex_refs, struct d_string* upper_hex_refs, struct d_string* format,
    uint32_t tokenize, uint32_t accent_free, uint32_t lower_case, uint32_t char_refs,
    struct case_semantic* cases, struct case_mapping* mapping);

/* ---- topic tree import and taxonomy exports */

/* Slot 804. Argument order as hosts call it: base directory first. */
#define RVQB_SLOT_parse_xml_for_subcats 804
typedef void (*rvqb_fn_parse_xml_for_subcats)(const char* base_dir, const char* rdf_path);

/* Slot 828. Argument order as hosts call it: base directory first. */
#define RVQB_SLOT_parse_xml_for_rules 828
typedef void (*rvqb_fn_parse_xml_for_rules)(const char* document_path, const char* output_dir);

/* Slot 829. Argument order as hosts call it: base directory first. */
#define RVQB_SLOT_parse_xml_for_testbench 829
typedef void (*rvqb_fn_parse_xml_for_testbench)(const char* document_path, const char* output_dir);

/* ---- extraction data and extraction context */

/* Slot 1538. A context with the default settings (count 0, owner 0); null when no memory. */
#define RVQB_SLOT_new_qx_context 1538
typedef struct qx_context* (*rvqb_fn_new_qx_context)(void);

/* Slot 1541. Sets encoding to the id the encoding-name lookup gives name (0 when unknown);
 * returns it. */
#define RVQB_SLOT_set_encoding_qx_context 1541
typedef uint32_t (*rvqb_fn_set_encoding_qx_context)(struct qx_context* context, const char* name);

/* Slot 1542. Releases an extraction context: nothing for null or another owner; at a count less
 * than 2 frees relations, active_patterns and the record; else the count drops. A copy rebuilt
 * over an image (owner -1) is never freed piece by piece. */
#define RVQB_SLOT_free_qx_context 1542
typedef void (*rvqb_fn_free_qx_context)(struct qx_context* context, uint32_t owner);

/* Slot 1543. Stores value as option 3 of the extraction context (1 by default); it is written
 * with the context and copied, but no run reads it. context must not be null. */
#define RVQB_SLOT_set_option3_qx_context 1543
typedef void (*rvqb_fn_set_option3_qx_context)(struct qx_context* context, uint32_t value);

/* Slot 1544. Sets how overlapping matches are resolved: non-zero (the default) keeps, of
 * overlapping matches, the one of highest weight, then most words; 0 keeps them all unless
 * shortest-match is on. The value is stored unchecked; context must not be null. */
#define RVQB_SLOT_set_option1_qx_context 1544
typedef void (*rvqb_fn_set_option1_qx_context)(struct qx_context* context, uint32_t value);

/* Slot 1545. Sets whether runs compute the analysis text of grammar and normalizer matches
 * (non-zero, the default) or skip it (0). The value is stored unchecked; context must not be
 * null. */
#define RVQB_SLOT_set_option11_qx_context 1545
typedef void (*rvqb_fn_set_option11_qx_context)(struct qx_context* context, uint32_t value);

/* Slot 1546. Sets whether the matching lattice carries the tagger's tags, so that patterns can
 * match tags (non-zero, the default), or the words alone (0). The value is stored unchecked;
 * context must not be null. */
#define RVQB_SLOT_set_option2_qx_context 1546
typedef void (*rvqb_fn_set_option2_qx_context)(struct qx_context* context, uint32_t value);

/* Slot 1550. Writes the file form at path; 1 when the file closes well, else 0 (0 without a
 * message when it cannot be opened). */
#define RVQB_SLOT_save_qx_data 1550
typedef uint32_t (*rvqb_fn_save_qx_data)(const char* path, struct qx_data* data);

/* Slot 1551. Loads the extraction data in the file at path (the words 1 and 39287383, then the
 * stream form, versions 1-14) with count 0, each member holding one reference; the caller
 * releases it with free_qx_data under key 0. Returns null after reporting (code 0) "%s: cannot
 * open file\n", "%s: unknown file type (%u)\n", "Incorrect file type (%u)\n", "Unknown version
 * (%u)\n", "utkzo file is not supported\n", or "Incorrect file type" for a file that ends early
 * or holds a member that cannot be read. The file is closed. */
#define RVQB_SLOT_load_qx_data 1551
typedef struct qx_data* (*rvqb_fn_load_qx_data)(const char* path);

/* Slot 1552. For every pattern of kind 3 or 6 in order, stores at positions 0, 1, ... its full
 * name (the leaf name without full names), number and kind (kinds may be null). Returns how
 * many; 0 without data, names or numbers. */
#define RVQB_SLOT_get_classifier_concepts_qx_data 1552
typedef uint32_t (*rvqb_fn_get_classifier_concepts_qx_data)(struct d_strings* names,
    struct int_array* numbers, struct int_array* kinds, struct qx_data* data);

/* Slot 1553. Fills names, numbers and kinds (kinds may be null) with each classifier concept's
 * leaf name, number and kind. Returns how many; 0 without data, names or numbers. */
#define RVQB_SLOT_get_classifier_concepts_leaf_qx_data 1553
typedef uint32_t (*rvqb_fn_get_classifier_concepts_leaf_qx_data)(struct d_strings* names,
    struct int_array* numbers, struct int_array* kinds, struct qx_data* data);

/* Slot 1556. Writes data's stream form (u32 39287383, the version, then the fields and member
 * objects of that version) to the open binary stream. The version follows the process-wide
 * compatibility date (set_compatibility_date): 14 for date 0 or from 20100421, down to 6 before
 * 20040308. data must not be null; the stream stays open and write failures are not reported. */
#define RVQB_SLOT_write_qx_data 1556
typedef void (*rvqb_fn_write_qx_data)(FILE* stream, struct qx_data* data);

/* Slot 1561. Releases extraction data: nothing for null or another owner; at a count less than 2
 * every member and array is released and the record freed; else the count drops. A copy rebuilt
 * over an image (owner -1) lives as long as its region. */
#define RVQB_SLOT_free_qx_data 1561
typedef void (*rvqb_fn_free_qx_data)(struct qx_data* data, uint32_t owner);

/* ---- extraction results table, work object and run */

/* Slot 1539. A work object with its members; null when no memory. */
#define RVQB_SLOT_new_qx_work 1539
typedef struct qx_work* (*rvqb_fn_new_qx_work)(void);

/* Slot 1540. Creates an empty extraction result table (no match; count 0, owner 0) for
 * extraction runs to fill, reusable from text to text. The caller frees it with free_qx_results
 * under key 0. Returns null when memory runs out. */
#define RVQB_SLOT_new_qx_results 1540
typedef struct qx_results* (*rvqb_fn_new_qx_results)(void);

/* Slot 1547. Copies match i's analysis / info string; 1, or 0 out of range. */
#define RVQB_SLOT_get_analysis_qx_results 1547
typedef uint32_t (*rvqb_fn_get_analysis_qx_results)(struct d_string* out, uint32_t i,
    struct qx_results* r);

/* Slot 1549. Releases the work object: nothing for another owner; a count of 2 or more drops by
 * one; else it is freed. */
#define RVQB_SLOT_free_qx_work 1549
typedef void (*rvqb_fn_free_qx_work)(struct qx_work* w, uint32_t owner);

/* Slots 1554 and 1555. Reads standard input line by line, runs extract_qx on each line and
 * writes the match dump to out after each. ignored is not used. Returns the lines read. */
#define RVQB_SLOT_extract_stdin_qx 1554
#define RVQB_SLOT_extract_stdin_qx_2 1555
typedef uint32_t (*rvqb_fn_extract_stdin_qx)(FILE* out, uint32_t ignored,
    struct qx_results* results, struct qx_data* data, struct qx_context* context,
    struct qx_work* work);

/* Slot 1557. Returns the number of matches the last extraction run stored in the table r (match
 * indexes run from 0 to that count less one); 0 for a null r. */
#define RVQB_SLOT_get_count_qx_results 1557
typedef uint32_t (*rvqb_fn_get_count_qx_results)(struct qx_results* r);

/* Slots 1558 and 1559. Runs the data over text into results; returns the number of matches (0
 * with the table cleared for a missing text, data without any tokenizer or a text of 100,000,000
 * bytes or more). */
#define RVQB_SLOT_extract_qx 1558
#define RVQB_SLOT_extract_qx_2 1559
typedef uint32_t (*rvqb_fn_extract_qx)(struct qx_results* results, const char* text,
    struct qx_data* data, struct qx_context* context, struct qx_work* work);

/* Slot 1560. Releases an extraction result table: nothing for null or another owner key; at a
 * count less than 2 every member and the record are freed (the token list through the table's
 * tokenizer); else the count drops. */
#define RVQB_SLOT_free_qx_results 1560
typedef void (*rvqb_fn_free_qx_results)(struct qx_results* r, uint32_t owner);

/* ---- concepts context and workspace */

/* Slot 113. A context with the defaults (count 1); null when no memory. */
#define RVQB_SLOT_new_concepts_context 113
typedef struct concepts_context* (*rvqb_fn_new_concepts_context)(void);

/* Slot 156. Releases one hold on the concept extraction context under the owner key owner.
 * Nothing happens for a null context or a key that is not its owner; with a count of 2 or more
 * the count drops by one; otherwise its tables, callbacks list, embedded extraction context and
 * the record are freed. */
#define RVQB_SLOT_free_concepts_context 156
typedef void (*rvqb_fn_free_concepts_context)(struct concepts_context* context, uint32_t owner);

/* Slot 139. Restores these settings of context to their defaults: every concept active and given
 * headers, priorities 0, every XML element searched, no element groups (tagging everywhere), no
 * kept overlaps, longest matches, tags not used in matching. Callbacks, format, relevancy and
 * thresholds stay. Returns context (null for null). */
#define RVQB_SLOT_reset_concepts_context 139
typedef struct concepts_context* (*rvqb_fn_reset_concepts_context)(
    struct concepts_context* context);

/* Slot 164. 0 and 2: that type, merge_mode 0; 1: type 1; 4: type 0, merge 1; 5: type 1, merge 2;
 * else "Improper match_type parameter (%u)\n" and nothing changes. */
#define RVQB_SLOT_set_match_type_concepts_context 164
typedef void (*rvqb_fn_set_match_type_concepts_context)(struct concepts_context* context,
    uint32_t match_type);

/* Slot 148. "text"/"txt" 0, "html" 1, "xml" 2 by prefix, any case; else "Illegal format
 * \"%s\"\n". */
#define RVQB_SLOT_set_format_concepts_context 148
typedef void (*rvqb_fn_set_format_concepts_context)(struct concepts_context* context,
    const char* name);

/* Slot 147. Replaces the context's concept hierarchy with the one in the file at path: each line
 * "NODE=name:child,child,..." gives a concept its children (a line without a colon a concept
 * without children); other lines are ignored. The hierarchy serves
 * set_active_subtree_concepts_context. A file that cannot be opened reports "%s: cannot open
 * file\n" (code 0) and leaves the hierarchy empty. context and path must not be null. */
#define RVQB_SLOT_set_hierarchy_concepts_context 147
typedef void (*rvqb_fn_set_hierarchy_concepts_context)(struct concepts_context* context,
    const char* path);

/* Slot 135. Makes every concept active again: forgets each concept's own activation and makes
 * active the default for all. context must not be null. */
#define RVQB_SLOT_activate_all_concepts_context 135
typedef void (*rvqb_fn_activate_all_concepts_context)(struct concepts_context* context);

/* Slot 160. Empties the active-concept table; concepts not in it are active when value is
 * non-zero. */
#define RVQB_SLOT_reset_active_concepts_context 160
typedef void (*rvqb_fn_reset_active_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slots 144 and 152. Marks the concept active (non-zero value) or not. */
#define RVQB_SLOT_set_active_concepts_context 144
#define RVQB_SLOT_set_active_concepts_context_2 152
typedef void (*rvqb_fn_set_active_concepts_context)(struct concepts_context* context,
    const char* name, int32_t value);

/* Slot 155. The name and its descendants in the hierarchy, depth first in file order. */
#define RVQB_SLOT_set_active_subtree_concepts_context 155
typedef void (*rvqb_fn_set_active_subtree_concepts_context)(struct concepts_context* context,
    const char* name, int32_t value);

/* Slot 153. Gives the concept a header value; concepts not in the table then get none. */
#define RVQB_SLOT_add_header_concept_concepts_context 153
typedef void (*rvqb_fn_add_header_concept_concepts_context)(struct concepts_context* context,
    const char* name, int32_t value);

/* Slot 166. Empties the header table; concepts not in it get value as their header value. */
#define RVQB_SLOT_reset_header_concepts_context 166
typedef void (*rvqb_fn_reset_header_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slot 154. Gives the concept called name the priority value: among overlapping matches a higher
 * priority wins before length decides. Concepts given none take the default priority. context
 * and name must not be null. */
#define RVQB_SLOT_set_priority_concepts_context 154
typedef void (*rvqb_fn_set_priority_concepts_context)(struct concepts_context* context,
    const char* name, int32_t value);

/* Slot 163. Sets the priority of every concept not given its own (0 in a new context); among
 * overlapping matches a higher priority wins. context must not be null. */
#define RVQB_SLOT_set_default_priority_concepts_context 163
typedef void (*rvqb_fn_set_default_priority_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slot 136. Forgets the XML elements added with add_element_concepts_context, so that an XML
 * input is searched in every element again. context must not be null. */
#define RVQB_SLOT_clear_elements_concepts_context 136
typedef void (*rvqb_fn_clear_elements_concepts_context)(struct concepts_context* context);

/* Slot 146. Adds an XML element to those matched; from then on only listed elements are. */
#define RVQB_SLOT_add_element_concepts_context 146
typedef void (*rvqb_fn_add_element_concepts_context)(struct concepts_context* context,
    const char* element);

/* Slot 151. Adds the element to the named group (a group made on its first element). */
#define RVQB_SLOT_add_element_group_concepts_context 151
typedef void (*rvqb_fn_add_element_group_concepts_context)(struct concepts_context* context,
    const char* name, const char* element);

/* Slot 165. Removes every element group; value sets whether inline tags are then written
 * everywhere in the text (non-zero) or nowhere outside groups (0). context must not be null. */
#define RVQB_SLOT_reset_element_groups_concepts_context 165
typedef void (*rvqb_fn_reset_element_groups_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slot 149. Sets the callback that writes the inline tag of each match of the concept called
 * name when a text is written with inline tags: it fills out with the replacement of the matched
 * span and returns non-zero. Concepts without their own take the default one
 * ("<name>span</name>"). context and name must not be null. */
#define RVQB_SLOT_set_tag_callback_concepts_context 149
typedef void (*rvqb_fn_set_tag_callback_concepts_context)(struct concepts_context* context,
    const char* name,
    int32_t (*callback)(struct d_string* out, const char* concept_name, const char* span_text,
    const char* info, int32_t score, uint32_t start, uint32_t end, int32_t is_relation,
    uint32_t nb_args, const char* arg_names, const char* arg_values, const char* input_text,
    void* user_data));

/* Slot 150. Sets the callback that writes the header entry of each match of the concept called
 * name when a text is written with inline tags: it fills out with the entry and returns
 * non-zero. Concepts without their own take the default one (the info, then "(arg=value ...)"
 * for a relation). context and name must not be null. */
#define RVQB_SLOT_set_header_callback_concepts_context 150
typedef void (*rvqb_fn_set_header_callback_concepts_context)(struct concepts_context* context,
    const char* name,
    int32_t (*callback)(struct d_string* out, const char* concept_name, const char* matched_text,
    const char* info, int32_t score, int32_t is_relation, uint32_t nb_args, const char* arg_names,
    const char* arg_values, const char* input_text, void* user_data));

/* Slot 141. Sets the inline-tagging callback used for concepts given none of their own; null
 * restores the built-in one, which writes "<name>span</name>". context must not be null. */
#define RVQB_SLOT_set_default_tag_callback_concepts_context 141
typedef void (*rvqb_fn_set_default_tag_callback_concepts_context)(struct concepts_context* context,
    int32_t (*callback)(struct d_string* out, const char* concept_name, const char* span_text,
    const char* info, int32_t score, uint32_t start, uint32_t end, int32_t is_relation,
    uint32_t nb_args, const char* arg_names, const char* arg_values, const char* input_text,
    void* user_data));

/* Slot 142. Sets the header callback used for concepts given none of their own; null restores
 * the built-in one, which writes the info followed by "(arg=value ...)" for a relation. context
 * must not be null. */
#define RVQB_SLOT_set_default_header_callback_concepts_context 142
typedef void (*rvqb_fn_set_default_header_callback_concepts_context)(
    struct concepts_context* context,
    int32_t (*callback)(struct d_string* out, const char* concept_name, const char* matched_text,
    const char* info, int32_t score, int32_t is_relation, uint32_t nb_args, const char* arg_names,
    const char* arg_values, const char* input_text, void* user_data));

/* Slot 140. Sets the callback asked about each match whose info begins with "__COND:": it
 * returns non-zero to keep the match, its out text then becoming the match's info, or 0 to drop
 * it. Null (the default) keeps such matches unasked. context must not be null. */
#define RVQB_SLOT_set_condition_callback_concepts_context 140
typedef void (*rvqb_fn_set_condition_callback_concepts_context)(struct concepts_context* context,
    int32_t (*callback)(struct d_string* out, const char* concept_name, const char* matched_text,
    const char* info, int32_t score, uint32_t start, uint32_t end, const char* input_text,
    void* user_data));

/* Slot 157. Stores user_data, handed unchanged as the last argument to every callback of the
 * context (tag, header, condition); never read or freed here. context must not be null. */
#define RVQB_SLOT_set_user_data_concepts_context 157
typedef void (*rvqb_fn_set_user_data_concepts_context)(struct concepts_context* context,
    void* user_data);

/* Slot 143. Keeps the matches of the concept called name (or of every concept, for "all") that
 * lose to an overlapping match, apart as overlapped matches rather than dropping them; one
 * concept at a time. context and name must not be null. */
#define RVQB_SLOT_set_keep_overlapped_concepts_context 143
typedef void (*rvqb_fn_set_keep_overlapped_concepts_context)(struct concepts_context* context,
    const char* name);

/* Slot 137. Stops keeping overlapped matches: matches that lose to an overlapping one are
 * dropped again. context must not be null. */
#define RVQB_SLOT_clear_keep_overlapped_concepts_context 137
typedef void (*rvqb_fn_clear_keep_overlapped_concepts_context)(struct concepts_context* context);

/* Slot 162. Turns the relevancy computation on (non-zero) or off (0, the default); the value 1
 * also selects the frequency method. Results then carry scores and frequencies. context must not
 * be null. */
#define RVQB_SLOT_set_relevancy_concepts_context 162
typedef void (*rvqb_fn_set_relevancy_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slot 168. Relevancy method: 0 none, 1 frequency, 2 position; computing is on for 1 only. */
#define RVQB_SLOT_set_relevancy_method_concepts_context 168
typedef void (*rvqb_fn_set_relevancy_method_concepts_context)(struct concepts_context* context,
    int32_t method);

/* Slot 169. Sets whether results are sorted by relevancy score (non-zero, the default) or left
 * in text order (0); takes effect when relevancies are computed. context must not be null. */
#define RVQB_SLOT_set_sort_by_relevancy_concepts_context 169
typedef void (*rvqb_fn_set_sort_by_relevancy_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slot 159. Sets whether only results that reach their concept's relevancy threshold are kept
 * (non-zero) or all results (0, the default); takes effect when relevancies are computed.
 * context must not be null. */
#define RVQB_SLOT_set_keep_relevant_concepts_context 159
typedef void (*rvqb_fn_set_keep_relevant_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slot 115. Sets the relevancy threshold of the concept called name; a threshold of 0 means the
 * default threshold. Setting any threshold turns threshold checks on. Nothing when memory runs
 * out. context and name must not be null. */
#define RVQB_SLOT_set_threshold_concepts_context 115
typedef void (*rvqb_fn_set_threshold_concepts_context)(struct concepts_context* context,
    const char* name, float threshold);

/* Slot 116. Sets the relevancy threshold of every concept given none of its own (or given 0) and
 * turns threshold checks on. Nothing when memory runs out. context must not be null. */
#define RVQB_SLOT_set_default_threshold_concepts_context 116
typedef void (*rvqb_fn_set_default_threshold_concepts_context)(struct concepts_context* context,
    float threshold);

/* Slot 158. Stores 0 or 1 for a present context; anything else is ignored. */
#define RVQB_SLOT_set_keep_replaced_texts_concepts_context 158
typedef void (*rvqb_fn_set_keep_replaced_texts_concepts_context)(struct concepts_context* context,
    uint32_t value);

/* Slot 138. Returns the keep-replaced-texts flag of context (0 or 1, as last set; 0 in a new
 * context), or 0 for a null context. */
#define RVQB_SLOT_get_keep_replaced_texts_concepts_context 138
typedef uint32_t (*rvqb_fn_get_keep_replaced_texts_concepts_context)(
    struct concepts_context* context);

/* Slot 145. Sets the encoding of the texts to extract from, by name compared ignoring case (such
 * as "utf-8" or "latin1"), in the embedded extraction context, and returns the encoding id
 * stored (85, 3, ...); an unknown or null name stores and returns 0. context must not be null. */
#define RVQB_SLOT_set_encoding_concepts_context 145
typedef uint32_t (*rvqb_fn_set_encoding_concepts_context)(struct concepts_context* context,
    const char* name);

/* Slot 161. Sets whether the working text is case-folded before matching (non-zero) or matched
 * as written (0), in the embedded extraction context. context must not be null. */
#define RVQB_SLOT_set_option18_concepts_context 161
typedef void (*rvqb_fn_set_option18_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slot 167. Sets whether each token's tag and canonical form are kept for
 * get_token_analysis_concepts_result (non-zero) or not (0), in the embedded extraction context.
 * context must not be null. */
#define RVQB_SLOT_set_option21_concepts_context 167
typedef void (*rvqb_fn_set_option21_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slot 170. Sets whether the matching lattice carries the tagger's tags, so that patterns can
 * match tags (non-zero, the default of a new context), or the words alone (0), in the embedded
 * extraction context. context must not be null. */
#define RVQB_SLOT_set_option2_concepts_context 170
typedef void (*rvqb_fn_set_option2_concepts_context)(struct concepts_context* context,
    int32_t value);

/* Slot 114. Creates the scratch space extract_concepts needs (tagging lattice, extraction work,
 * pools, XML tree; count 1, owner 0), made once and reused for every text by one thread at a
 * time. The caller frees it with free_concepts_workspace under key 0. Returns null when memory
 * runs out. */
#define RVQB_SLOT_new_concepts_workspace 114
typedef struct concepts_workspace* (*rvqb_fn_new_concepts_workspace)(void);

/* Slot 181. Releases one hold on the concept workspace under the owner key owner. Nothing
 * happens for a null workspace or a key that is not its owner; with a count of 2 or more the
 * count drops by one; otherwise every member and the record are freed. */
#define RVQB_SLOT_free_concepts_workspace 181
typedef void (*rvqb_fn_free_concepts_workspace)(struct concepts_workspace* workspace,
    uint32_t owner);

/* ---- concepts result */

/* Slot 126. An empty result, with tagger results when set has an HN tagger; null when no memory. */
#define RVQB_SLOT_new_concepts_result 126
typedef struct concepts_result* (*rvqb_fn_new_concepts_result)(struct concepts* set);

/* Slot 217. Releases the result: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_concepts_result 217
typedef void (*rvqb_fn_free_concepts_result)(struct concepts_result* result, uint32_t owner);

/* Slot 211. Returns the number of results the last extract_concepts kept in result (result
 * numbers run from 0 to that count less one); for a tagger-based concept set, the number of noun
 * phrases. 0 for a null result. */
#define RVQB_SLOT_get_nb_results_concepts_result 211
typedef uint32_t (*rvqb_fn_get_nb_results_concepts_result)(struct concepts_result* result);

/* Slot 173. Empties out and stores in it the leaf names of the concepts of result i (from 0) of
 * the concept set set, separated by NUL bytes (out's length leaves out the last NUL); returns
 * how many. A relation result gives its one name, a tagger-based set "NP". Returns 0 when no
 * name is known. result and out must not be null, and i must be less than the result count (not
 * checked). */
#define RVQB_SLOT_get_type_concepts_result 173
typedef uint32_t (*rvqb_fn_get_type_concepts_result)(struct d_string* out, uint32_t i,
    struct concepts* set, struct concepts_result* result);

/* Slot 174. The full names of result i's concepts, NUL-separated, into out (a relation without
 * full name gives its leaf name); their number. */
#define RVQB_SLOT_get_full_type_concepts_result 174
typedef uint32_t (*rvqb_fn_get_full_type_concepts_result)(struct d_string* out, uint32_t i,
    struct concepts* set, struct concepts_result* result);

/* Slot 176. The matched text; 0 (out empty) for a relation ending before its start, else 1. */
#define RVQB_SLOT_get_string_concepts_result 176
typedef int32_t (*rvqb_fn_get_string_concepts_result)(struct d_string* out, uint32_t i,
    struct concepts_result* result);

/* Slot 175. Empties out and stores in it the info text of result i (from 0): the one a rule set
 * for that match, else the info of the matched pattern; empty for a relation result or a
 * tagger-based set. Always returns 1. result and out must not be null, and i must be less than
 * the result count (not checked). */
#define RVQB_SLOT_get_info_concepts_result 175
typedef int32_t (*rvqb_fn_get_info_concepts_result)(struct d_string* out, uint32_t i,
    struct concepts_result* result);

/* Slot 205. Writes to *start and *end the byte offsets, in the text given to extract_concepts,
 * of the first and last byte (inclusive) of result i (from 0). Returns 1, or 0 when either end
 * is absent (written as 100000000). A tagger-based set's phrase without offsets gives 0 and 0
 * and returns 1. No argument may be null, and i must be less than the result count (not
 * checked). */
#define RVQB_SLOT_get_position_concepts_result 205
typedef int32_t (*rvqb_fn_get_position_concepts_result)(uint32_t* start, uint32_t* end, uint32_t i,
    struct concepts_result* result);

/* Slot 206. Writes to *first and *last the indexes of the first and last token (inclusive) of
 * result i (from 0). Returns 1, or 0 when either end is absent (written as 100000000); a
 * tagger-based set's phrase without a span gives 0 and 0 and returns 1. No argument may be null,
 * and i must be less than the result count (not checked). */
#define RVQB_SLOT_get_word_position_concepts_result 206
typedef int32_t (*rvqb_fn_get_word_position_concepts_result)(uint32_t* first, uint32_t* last,
    uint32_t i, struct concepts_result* result);

/* Slot 187. Returns the relevancy score of result i (from 0), computed when the context asked
 * for relevancies; 0 when none was computed or i is at or past the result count. result must not
 * be null. */
#define RVQB_SLOT_get_relevancy_concepts_result 187
typedef float (*rvqb_fn_get_relevancy_concepts_result)(uint32_t i, struct concepts_result* result);

/* Slot 186. Returns 1 when result i (from 0) reached its concept's relevancy threshold (or no
 * relevancy was computed), else 0; returns 1 for an i at or past the result count. result must
 * not be null. */
#define RVQB_SLOT_is_relevant_concepts_result 186
typedef int32_t (*rvqb_fn_is_relevant_concepts_result)(uint32_t i, struct concepts_result* result);

/* Slot 123. Returns non-zero when the results of the last extraction are sorted by relevancy
 * (the context asked for it), 0 when they are in text order. result must not be null. */
#define RVQB_SLOT_get_by_relevancy_concepts_result 123
typedef int32_t (*rvqb_fn_get_by_relevancy_concepts_result)(struct concepts_result* result);

/* Slot 189. Returns how many results of the last extraction share the frequency key key: a
 * result's info text (its matched text when the info is empty) followed by its leaf concept
 * name, or its matched text alone for a tagger-based set. Counted only when the context asked
 * for relevancies; 0 for an unknown key. Neither argument may be null. */
#define RVQB_SLOT_get_frequency_concepts_result 189
typedef uint32_t (*rvqb_fn_get_frequency_concepts_result)(const char* key,
    struct concepts_result* result);

/* Slot 190. Returns 1 when result i (from 0) is a match of one of set's relation concepts (its
 * arguments read with get_relation_args_concepts_result), else 0; 0 also for a null set or a
 * tagger-based set. workspace is not used. result must not be null, and i must be less than the
 * result count (not checked). */
#define RVQB_SLOT_is_relation_concepts_result 190
typedef int32_t (*rvqb_fn_is_relation_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_workspace* workspace, struct concepts_result* result);

/* Slot 203. For result i (from 0) that matches a relation concept of set: empties the three
 * strings, then stores the result's concept names in concept_names, and the name and value of
 * each argument found in the match in arg_names and arg_values, each entry ending with a NUL
 * byte, names and values paired. Returns the number of arguments; 0 (strings empty) for a result
 * that is not a relation, a null set or a tagger-based set. workspace is not used. No string may
 * be null, and i must be less than the result count (not checked). */
#define RVQB_SLOT_get_relation_args_concepts_result 203
typedef uint32_t (*rvqb_fn_get_relation_args_concepts_result)(struct d_string* concept_names,
    struct d_string* arg_names, struct d_string* arg_values, uint32_t i, struct concepts* set,
    struct concepts_workspace* workspace, struct concepts_result* result);

/* Slot 212. Returns the number of matches the last extraction kept apart as overlapped (for the
 * concepts whose overlapped matches the context keeps); their spans come from
 * get_overlapped_position_concepts_result. 0 for a tagger-based set. result must not be null. */
#define RVQB_SLOT_get_nb_overlapped_concepts_result 212
typedef uint32_t (*rvqb_fn_get_nb_overlapped_concepts_result)(struct concepts_result* result);

/* Slot 204. Writes to *start and *end the byte offsets of the first and last byte (inclusive) of
 * overlapped match k (from 0). Returns 1, or 0 when either end is absent (100000000) and for a
 * tagger-based set (0 and 0 written). No argument may be null, and k must be less than the
 * overlapped count (not checked). */
#define RVQB_SLOT_get_overlapped_position_concepts_result 204
typedef int32_t (*rvqb_fn_get_overlapped_position_concepts_result)(uint32_t* start, uint32_t* end,
    uint32_t k, struct concepts_result* result);

/* Slot 180. Token k's tag and canonical form; 0 when the table has no such token. */
#define RVQB_SLOT_get_token_analysis_concepts_result 180
typedef int32_t (*rvqb_fn_get_token_analysis_concepts_result)(struct d_string* tag,
    struct d_string* canonical, uint32_t k, struct concepts_result* result);

/* Slot 207 (served by get_len_d_string). Returns the tagger results held by result when the
 * concept set is tagger-based (words, tags and spans of the last text, read with the htagger
 * results operations), else null. They stay owned by result: do not free them. result must not
 * be null. */
#define RVQB_SLOT_get_tagger_results_concepts_result 207
typedef struct htagger_results* (*rvqb_fn_get_tagger_results_concepts_result)(
    struct concepts_result* result);

/* Slot 209. Returns the token list of the last extraction (the analysed text's tokens, with
 * their byte spans), still owned by result: do not free it. result must not be null. */
#define RVQB_SLOT_get_tokens_concepts_result 209
typedef struct token_list* (*rvqb_fn_get_tokens_concepts_result)(struct concepts_result* result);

/* Slot 210. Returns the text the last extraction analysed after the concept set's synonym
 * replacements, owned by result (valid until the next extraction); null when no replacement was
 * made, the set has no synonyms, or result is null. */
#define RVQB_SLOT_get_replaced_text_concepts_result 210
typedef const char* (*rvqb_fn_get_replaced_text_concepts_result)(struct concepts_result* result);

/* Slot 214. Returns the replacement text the synonym matcher put at the start of result i (from
 * 0), owned by result (valid until the next extraction); null when result i starts at no
 * replacement, or result is null. i must be less than the result count. */
#define RVQB_SLOT_get_replaced_text_of_concepts_result 214
typedef const char* (*rvqb_fn_get_replaced_text_of_concepts_result)(struct concepts_result* result,
    uint32_t i);

/* Slot 178. Empties out and writes in it the text form of every result: "NB_RESULT=%d", then per
 * result a line feed, "STRING=text^TYPE=names^INFO=info", "^START=%d^END=%d" and
 * "^IS_RELATION=%d" run together (INFO "NULL" when empty; line breaks and tabs in texts become
 * spaces), and for a relation "^NB_ARGS=%d" and "^name=value" per argument. workspace is not
 * used; set may be null (types then empty). out and result must not be null. */
#define RVQB_SLOT_get_text_concepts_result 178
typedef void (*rvqb_fn_get_text_concepts_result)(struct d_string* out, struct concepts* set,
    struct concepts_workspace* workspace, struct concepts_result* result);

/* Slot 195. Returns the description attribute of the concept of result i (from 0), as the
 * concept set's description table holds it (owned by set); null when set has no such table or
 * entry, for a tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_description_concepts_result 195
typedef const char* (*rvqb_fn_get_description_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_result* result);

/* Slot 200. Returns the unique-id attribute of the concept of result i (from 0), as the concept
 * set's unique-id table holds it (owned by set); null when set has no such table or entry, for a
 * tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_unique_id_concepts_result 200
typedef const char* (*rvqb_fn_get_unique_id_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_result* result);

/* Slot 192. Returns the comments attribute of the concept of result i (from 0), as the concept
 * set's comments table holds it (owned by set); null when set has no such table or entry, for a
 * tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_comments_concepts_result 192
typedef const char* (*rvqb_fn_get_comments_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_result* result);

/* Slot 198. Returns the related-links attribute of the concept of result i (from 0), as the
 * concept set's related-links table holds it (owned by set); null when set has no such table or
 * entry, for a tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_related_links_concepts_result 198
typedef const char* (*rvqb_fn_get_related_links_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_result* result);

/* Slot 191. Returns the author attribute of the concept of result i (from 0), as the concept
 * set's author table holds it (owned by set); null when set has no such table or entry, for a
 * tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_author_concepts_result 191
typedef const char* (*rvqb_fn_get_author_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_result* result);

/* Slot 194. Returns the creation-date attribute of the concept of result i (from 0), as the
 * concept set's creation-date table holds it (owned by set); null when set has no such table or
 * entry, for a tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_creation_date_concepts_result 194
typedef const char* (*rvqb_fn_get_creation_date_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_result* result);

/* Slot 196. Returns the modification-date attribute of the concept of result i (from 0), as the
 * concept set's modification-date table holds it (owned by set); null when set has no such table
 * or entry, for a tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_modification_date_concepts_result 196
typedef const char* (*rvqb_fn_get_modification_date_concepts_result)(uint32_t i,
    struct concepts* set, struct concepts_result* result);

/* Slot 193. Returns the rule-status attribute of the concept of result i (from 0), as the
 * concept set's rule-status table holds it (owned by set); null when set has no such table or
 * entry, for a tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_rule_status_concepts_result 193
typedef const char* (*rvqb_fn_get_rule_status_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_result* result);

/* Slot 197. Returns the query attribute of the concept of result i (from 0), as the concept
 * set's query table holds it (owned by set); null when set has no such table or entry, for a
 * tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_query_concepts_result 197
typedef const char* (*rvqb_fn_get_query_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_result* result);

/* Slot 199. Returns the thesaurus attribute of the concept of result i (from 0), as the concept
 * set's thesaurus table holds it (owned by set); null when set has no such table or entry, for a
 * tagger-based set, or a null set or result. */
#define RVQB_SLOT_get_thesaurus_concepts_result 199
typedef const char* (*rvqb_fn_get_thesaurus_concepts_result)(uint32_t i, struct concepts* set,
    struct concepts_result* result);

/* ---- HTML text options */

/* Slot 1479. The default table: every entry 0 but 160 (no-break space), which is 1. Null when no
 * memory. */
#define RVQB_SLOT_new_html_text_options 1479
typedef uint8_t* (*rvqb_fn_new_html_text_options)(void);

/* ---- fact engine: record, relation database, fact results */

/* Slot 671. Releases one reference to the fact extraction engine held by owner: nothing for null
 * or another owner key; with two or more references the count drops; otherwise every present
 * member (tokenizers, dictionary, tagger, rules, concept set, relation database, ...) is
 * released and the engine freed. */
#define RVQB_SLOT_free_lei_d 671
typedef void (*rvqb_fn_free_lei_d)(struct lei_d* engine, int32_t owner);

/* Slot 666. A text-form database from the text file at path (CONCEPT:, RELPRIORITY:, RELTYPE:
 * lines). Null after "Unable to open %s." or "Unexisting concept: %s." (code 0), or silently for
 * a RELTYPE line without a colon after its name. */
#define RVQB_SLOT_build_ssem_db 666
typedef struct ssem_db* (*rvqb_fn_build_ssem_db)(const char* path);

/* Slot 669. Writes the file header and the binary form; 1, or 0 when the file cannot be opened
 * or written. */
#define RVQB_SLOT_save_ssem_db 669
typedef int32_t (*rvqb_fn_save_ssem_db)(const char* path, struct ssem_db* db);

/* Slot 680. Releases one reference to the relation database held by owner: nothing for null or
 * another owner key; with two or more references the count drops; otherwise the database with
 * its concepts, predicates and tables is freed. */
#define RVQB_SLOT_free_ssem_db 680
typedef void (*rvqb_fn_free_ssem_db)(struct ssem_db* db, int32_t owner);

/* Slot 654. Creates an empty fact result (no fact; count 0, owner 0) for extract_lei to fill,
 * reusable from text to text. The caller frees it with free_lei_result under key 0. Returns null
 * when memory runs out. */
#define RVQB_SLOT_new_lei_result 654
typedef struct lei_result* (*rvqb_fn_new_lei_result)(void);

/* Slot 679. Releases one reference to the fact extraction result held by owner: nothing for null
 * or another owner key; with two or more references the count drops; otherwise the result with
 * its facts, arguments and texts is freed. */
#define RVQB_SLOT_free_lei_result 679
typedef void (*rvqb_fn_free_lei_result)(struct lei_result* result, int32_t owner);

/* Slot 677. Returns the number of facts the last extraction kept in result (fact indexes run
 * from 0 to that count less one); 0 for a null result. */
#define RVQB_SLOT_get_nb_facts_lei_result 677
typedef uint32_t (*rvqb_fn_get_nb_facts_lei_result)(struct lei_result* result);

/* Slot 662. 1 with the predicate's name in out; 0 when i or the predicate is out of range. */
#define RVQB_SLOT_get_predicate_lei_result 662
typedef int32_t (*rvqb_fn_get_predicate_lei_result)(struct d_string* out, uint32_t i,
    struct lei_result* result, struct lei_d* engine);

/* Slot 676. 1 with fact i's byte and token spans; 0 out of range. */
#define RVQB_SLOT_get_positions_lei_result 676
typedef int32_t (*rvqb_fn_get_positions_lei_result)(uint32_t* start_byte, uint32_t* end_byte,
    uint32_t* start_token, uint32_t* end_token, uint32_t i, struct lei_result* result);

/* Slot 661. Copies into out the text that fact i (from 0) spans in the extracted text and
 * returns 1; returns 0, out unchanged, for a null result or an i at or past the fact count. out
 * must not be null. */
#define RVQB_SLOT_get_text_lei_result 661
typedef int32_t (*rvqb_fn_get_text_lei_result)(struct d_string* out, uint32_t i,
    struct lei_result* result);

/* Slot 665. Returns the number of argument positions of fact i (from 0), its predicate's
 * argument count (filled or not); get_argument_lei_result takes j from 0 to that count less one.
 * Returns 100000000 for a null result or an i at or past the fact count. */
#define RVQB_SLOT_get_nb_arguments_lei_result 665
typedef uint32_t (*rvqb_fn_get_nb_arguments_lei_result)(uint32_t i, struct lei_result* result);

/* Slot 660. 0 when i or j is out of range. Else name gets position j's concept name; an unfilled
 * argument empties text and answers 0, a filled one copies its text (may be empty) and answers
 * 1. */
#define RVQB_SLOT_get_argument_lei_result 660
typedef int32_t (*rvqb_fn_get_argument_lei_result)(struct d_string* name, struct d_string* text,
    uint32_t i, uint32_t j, struct lei_result* result, struct lei_d* engine);

/* Slot 663. Fact i as a FACT element with one ARG element per position, names and texts escaped;
 * 0 out of range (out left empty), else 1. work is not used. */
#define RVQB_SLOT_get_xml_lei_result 663
typedef int32_t (*rvqb_fn_get_xml_lei_result)(struct d_string* out, uint32_t i,
    struct lei_result* result, struct lei_d* engine, struct lei_work* work);

/* ---- fact engine: files and fact rule automata */

/* Slot 667. Loads the fact extraction engine file at path (u32 1, u32 39832789, then the
 * engine); the caller releases it with free_lei_d (owner 0). Null, always with a report (code
 * 0): the reader's own ("Incorrect file type", "Unknown version", ...) for a damaged engine,
 * else "%s: cannot open file", "%s: empty file" or "%s: incorrect file type" with the path. */
#define RVQB_SLOT_load_lei_d 667
typedef struct lei_d* (*rvqb_fn_load_lei_d)(const char* path);

/* Slot 668. Writes the engine file to path ("wb"): 1 when it closes cleanly, 0 when it cannot be
 * opened or the close fails. */
#define RVQB_SLOT_save_lei_d 668
typedef uint32_t (*rvqb_fn_save_lei_d)(const char* path, struct lei_d* engine);

/* Slot 673. Writes the engine file form of engine to the open binary stream: u32 1, u32
 * 39832789, then the engine's stored form (version 2; a null engine writes only its header). The
 * stream stays open; write failures are not reported (check the stream). */
#define RVQB_SLOT_write_file_lei_d 673
typedef void (*rvqb_fn_write_file_lei_d)(FILE* stream, struct lei_d* engine);

/* Slot 670. The four-band form of a two-band fact rule automaton for the predicate's name, as a
 * new automaton; null when fso has fewer than two bands or no memory. */
#define RVQB_SLOT_convert_fact_rules_fso 670
typedef struct fsobject* (*rvqb_fn_convert_fact_rules_fso)(struct fsobject* fso,
    const char* predicate);

/* Slot 675. Loads the two-band fact rule automaton file input, converts it to the four-band form
 * for the predicate's name and writes that automaton to the FSO file output (created or
 * truncated). Nothing is written when an argument is null, the input cannot be loaded (its
 * loader reports), it has fewer than two bands, memory runs out or the output cannot be opened;
 * no result tells which. */
#define RVQB_SLOT_convert_file_fact_rules_fso 675
typedef void (*rvqb_fn_convert_file_fact_rules_fso)(const char* output, const char* input,
    const char* predicate);

/* ---- fact engine: configuration, build, context, work object, extraction */

/* Slot 652. An empty configuration; null when no memory. */
#define RVQB_SLOT_new_lei_config 652
typedef struct lei_config* (*rvqb_fn_new_lei_config)(void);

/* Slot 656. Stores a copy of value (a file path) under the component key key (such as TOKENIZER,
 * MDIC or CONCEPTS; any key is accepted, but only the known ones are built), replacing an
 * earlier value of that key. Nothing for a null config, key or value; nothing is opened or
 * checked here. */
#define RVQB_SLOT_set_value_lei_config 656
typedef void (*rvqb_fn_set_value_lei_config)(struct lei_config* config, const char* key,
    const char* value);

/* Slot 657. Releases one reference to the fact engine configuration (the component-key to path
 * map) held by owner: nothing for null or another owner key; with two or more references the
 * count drops; otherwise the map and the record are freed. */
#define RVQB_SLOT_free_lei_config 657
typedef void (*rvqb_fn_free_lei_config)(struct lei_config* config, int32_t owner);

/* Slot 655. An engine (count 0) built from the configuration's components in the order GRAM,
 * TOKENIZER, SENTENCE_TOKENIZER, MDIC, CONCEPTS, HNTAGGER, SSEMDB, FSRULES, DERIVED_FIRSTNAMES,
 * NH_HISTORY_RULES. A component that cannot be read is left absent and the build goes on; null
 * only when no memory. The fact rules and history rules are numbered in the engine's symbol
 * alphabet (the GRAM rules' one), so that graph labels and rule labels agree; without GRAM rules
 * the fact rules' own band-0 alphabet becomes it. */
#define RVQB_SLOT_build_lei_d 655
typedef struct lei_d* (*rvqb_fn_build_lei_d)(struct lei_config* config);

/* Slot 674. Reads the configuration file, builds the engine, writes the engine file to
 * output_path and frees the engine. "Unable to open %s.\n" on standard error when the output
 * cannot be opened (nothing written). */
#define RVQB_SLOT_build_file_lei_d 674
typedef void (*rvqb_fn_build_file_lei_d)(const char* output_path, const char* config_path);

/* Slot 672. A context with every flag 0 and its concepts context set up (default priority 10,
 * priority 0 for POSSIBLY_MISSING and NOUNPHRASE, no case folding, text input, match type 0);
 * nested 0 adds the history context and an empty default-value map. Null when no memory. */
#define RVQB_SLOT_new_lei_context 672
typedef struct lei_context* (*rvqb_fn_new_lei_context)(int32_t nested);

/* Slot 658. Releases one reference to the fact extraction context held by owner: nothing for
 * null or another owner key; with two or more references the count drops; otherwise the context
 * is freed with its concepts context, its history context and its default-value map. */
#define RVQB_SLOT_free_lei_context 658
typedef void (*rvqb_fn_free_lei_context)(struct lei_context* context, int32_t owner);

/* Slot 659. Sets how fact rules run over a text: flag 1 runs them over the whole text at once, 0
 * (the default) sentence by sentence, which needs a sentence tokenizer in the engine. Nothing
 * for a null context. */
#define RVQB_SLOT_set_whole_text_lei_context 659
typedef void (*rvqb_fn_set_whole_text_lei_context)(struct lei_context* context, int32_t flag);

/* Slot 653. Creates the work object extract_lei needs (text graphs, tagging lattice, concept
 * workspace and scratch state), made once and reused for every text by one thread at a time. The
 * caller frees it with free_lei_work under key 0. Returns null when memory runs out. */
#define RVQB_SLOT_new_lei_work 653
typedef struct lei_work* (*rvqb_fn_new_lei_work)(void);

/* Slot 664. Releases one reference to the fact extraction work object held by owner: nothing for
 * null or another owner key; with two or more references the count drops; otherwise all its
 * scratch state is freed. engine must be the engine whose sentence tokenizer made the work's
 * sentence state (its release needs that tokenizer). */
#define RVQB_SLOT_free_lei_work 664
typedef void (*rvqb_fn_free_lei_work)(struct lei_work* work, struct lei_d* engine, int32_t owner);

/* Slot 678. Extracts the facts of text into result (emptied first). A missing component is
 * reported (code 0) and leaves the result empty: a symbol alphabet and fact rules; a tagger, or
 * a tokenizer and a morphology dictionary; in sentence mode a sentence tokenizer; with mention
 * chains (sentence mode) name history rules. */
#define RVQB_SLOT_extract_lei 678
typedef void (*rvqb_fn_extract_lei)(struct lei_result* result, const char* text,
    struct lei_d* engine, struct lei_context* context, struct lei_work* work);

/* ---- HTTP client: URL object and request target */

/* Slot 2273. Empty texts, scheme 0, port 0, no parameters; null when no memory. */
#define RVQB_SLOT_new_url_http 2273
typedef struct url_http* (*rvqb_fn_new_url_http)(void);

/* Slot 2479. A new URL object with text parsed into it; null when no memory. */
#define RVQB_SLOT_new_url_from_text_http 2479
typedef struct url_http* (*rvqb_fn_new_url_from_text_http)(const char* text);

/* Slot 2446. Frees every component and the record; nothing for null. */
#define RVQB_SLOT_free_url_http 2446
typedef void (*rvqb_fn_free_url_http)(struct url_http* url);

/* Slot 2445. Empty texts, no parameters, not sorted, scheme http, port 80. */
#define RVQB_SLOT_clear_url_http 2445
typedef void (*rvqb_fn_clear_url_http)(struct url_http* url);

/* Slot 2444. Copies every component, the parameters, the count and the sorted flag into to. */
#define RVQB_SLOT_copy_url_http 2444
typedef void (*rvqb_fn_copy_url_http)(struct url_http* from, struct url_http* to);

/* Slot 2465. Splits text into the components and reprints; returns 1. A port that is not all
 * digits or does not fit 31 bits warns "fail to to parse url <text>" and leaves the path "/"
 * with no query or fragment. */
#define RVQB_SLOT_parse_url_http 2465
typedef int32_t (*rvqb_fn_parse_url_http)(struct url_http* url, const char* text);

/* Slot 2378. Without out: the stored full text. With out: prints the full text into out and
 * returns its buffer. */
#define RVQB_SLOT_get_text_url_http 2378
typedef const char* (*rvqb_fn_get_text_url_http)(struct d_string* out, struct url_http* url);

/* Slot 2379. The full text without "#" and the fragment, into out; returns its buffer. */
#define RVQB_SLOT_get_text_no_fragment_url_http 2379
typedef const char* (*rvqb_fn_get_text_no_fragment_url_http)(struct d_string* out,
    struct url_http* url);

/* Slot 2377. Scheme prefix, authority, non-default port and "/robots.txt" into out; its buffer. */
#define RVQB_SLOT_get_robots_url_http 2377
typedef const char* (*rvqb_fn_get_robots_url_http)(struct d_string* out, struct url_http* url);

/* Slot 2282. "user:password@host" (or the host) and ":port" when not the default, into out; its
 * buffer. */
#define RVQB_SLOT_write_authority_url_http 2282
typedef const char* (*rvqb_fn_write_authority_url_http)(struct d_string* out, struct url_http* url);

/* Slot 2376. The parameters as printed, joined by "&", no "?", into out; its buffer. */
#define RVQB_SLOT_write_query_url_http 2376
typedef const char* (*rvqb_fn_write_query_url_http)(struct d_string* out, struct url_http* url);

/* Slot 2449. The text url last parsed, unchanged ("" for a new object). The URL object owns the
 * text; it stays valid until url is parsed again or freed. */
#define RVQB_SLOT_get_raw_text_url_http 2449
typedef const char* (*rvqb_fn_get_raw_text_url_http)(struct url_http* url);

/* Slot 2453. The URL's scheme code: 0 none or unknown, 1 http, 2 https, 3 ftp, 4 ftps, 5 mailto,
 * 6 about. */
#define RVQB_SLOT_get_scheme_url_http 2453
typedef int32_t (*rvqb_fn_get_scheme_url_http)(struct url_http* url);

/* Slot 2448. The URL's host name, without user information or port ("" when none). The URL
 * object owns the text; it stays valid until url changes or is freed. */
#define RVQB_SLOT_get_host_url_http 2448
typedef const char* (*rvqb_fn_get_host_url_http)(struct url_http* url);

/* Slot 2452. The URL's port number: the one written in the text, else its scheme's default (80,
 * 443, 21, 990). A text without a known scheme, or a mailto or about text, leaves the number it
 * had before (0 for a new object). */
#define RVQB_SLOT_get_port_url_http 2452
typedef int32_t (*rvqb_fn_get_port_url_http)(struct url_http* url);

/* Slot 2454. The user name of the URL's "user:password@" part ("" when none). The URL object
 * owns the text; it stays valid until url changes or is freed. */
#define RVQB_SLOT_get_user_url_http 2454
typedef const char* (*rvqb_fn_get_user_url_http)(struct url_http* url);

/* Slot 2450. The password of the URL's "user:password@" part ("" when none). The URL object owns
 * the text; it stays valid until url changes or is freed. */
#define RVQB_SLOT_get_password_url_http 2450
typedef const char* (*rvqb_fn_get_password_url_http)(struct url_http* url);

/* Slot 2451. The URL's path, from the "/" after the host up to the query or fragment ("/" when
 * the text has none or no known scheme; for a mailto or about text everything after the scheme).
 * The URL object owns the text; it stays valid until url changes or is freed. */
#define RVQB_SLOT_get_path_url_http 2451
typedef const char* (*rvqb_fn_get_path_url_http)(struct url_http* url);

/* Slot 2447. The URL's fragment, without the "#" ("" when none). The URL object owns the text;
 * it stays valid until url changes or is freed. */
#define RVQB_SLOT_get_fragment_url_http 2447
typedef const char* (*rvqb_fn_get_fragment_url_http)(struct url_http* url);

/* Slot 2464. Sets the URL's scheme code (0 none, 1 http, 2 https, 3 ftp, 4 ftps, 5 mailto, 6
 * about) and reprints the full text; does nothing when code is already set. The port stays as it
 * was: set it with set_port_url_http when it must follow. */
#define RVQB_SLOT_set_scheme_url_http 2464
typedef void (*rvqb_fn_set_scheme_url_http)(struct url_http* url, int32_t code);

/* Slot 2457. Replaces the URL's host name with text (null empties it) and reprints the full
 * text. */
#define RVQB_SLOT_set_host_url_http 2457
typedef void (*rvqb_fn_set_host_url_http)(struct url_http* url, const char* text);

/* Slot 2462. Sets the URL's port number and reprints the full text, which shows the port only
 * when it is not the scheme's default. */
#define RVQB_SLOT_set_port_url_http 2462
typedef void (*rvqb_fn_set_port_url_http)(struct url_http* url, int32_t port);

/* Slot 2466. Replaces the user name of the URL's "user:password@" part with text (null empties
 * it, and an empty user name drops the whole part from the printed text) and reprints the full
 * text. */
#define RVQB_SLOT_set_user_url_http 2466
typedef void (*rvqb_fn_set_user_url_http)(struct url_http* url, const char* text);

/* Slot 2460. Replaces the password of the URL's "user:password@" part with text (null empties
 * it) and reprints the full text; it is printed only while the user name is not empty. */
#define RVQB_SLOT_set_password_url_http 2460
typedef void (*rvqb_fn_set_password_url_http)(struct url_http* url, const char* text);

/* Slot 2461. Replaces the URL's path with text (null empties it), kept as given (it should start
 * with "/"), and reprints the full text. */
#define RVQB_SLOT_set_path_url_http 2461
typedef void (*rvqb_fn_set_path_url_http)(struct url_http* url, const char* text);

/* Slot 2456. Replaces the URL's fragment with text, given without the "#" (null empties it), and
 * reprints the full text. */
#define RVQB_SLOT_set_fragment_url_http 2456
typedef void (*rvqb_fn_set_fragment_url_http)(struct url_http* url, const char* text);

/* Slot 2463. Replaces the parameters by those of text (a query without "?"); unsorted; reprints. */
#define RVQB_SLOT_set_query_url_http 2463
typedef void (*rvqb_fn_set_query_url_http)(struct url_http* url, const char* text);

/* Slot 2459. The stored value (with its "=") of the first parameter named exactly name, or null. */
#define RVQB_SLOT_find_param_url_http 2459
typedef const char* (*rvqb_fn_find_param_url_http)(struct url_http* url, const char* name);

/* Slot 2458. Stores "=value" under name: replaces an existing parameter, else appends, or
 * inserts in name order when the list is sorted. Reprints. */
#define RVQB_SLOT_set_param_url_http 2458
typedef void (*rvqb_fn_set_param_url_http)(struct url_http* url, const char* name,
    const char* value);

/* Slot 2455. Orders the parameters by name, ASCII case folded, keeping one per name with the
 * value of its last occurrence; marks the list sorted and reprints. */
#define RVQB_SLOT_sort_params_url_http 2455
typedef void (*rvqb_fn_sort_params_url_http)(struct url_http* url);

/* Slot 2380. Empties out and writes the absolute URL text of link read against base; its buffer. */
#define RVQB_SLOT_resolve_link_url_http 2380
typedef const char* (*rvqb_fn_resolve_link_url_http)(struct d_string* out, struct url_http* base,
    const char* link);

/* Slot 2274. Scheme 0, port 80, empty texts; null when no memory. */
#define RVQB_SLOT_new_target_http 2274
typedef struct target_http* (*rvqb_fn_new_target_http)(void);

/* Slot 2468. Frees the texts and the record; nothing for null. */
#define RVQB_SLOT_free_target_http 2468
typedef void (*rvqb_fn_free_target_http)(struct target_http* t);

/* Slot 2467. Scheme 0, port 80, empty texts. */
#define RVQB_SLOT_clear_target_http 2467
typedef void (*rvqb_fn_clear_target_http)(struct target_http* t);

/* Slot 2473. Copies scheme, port and the five texts. */
#define RVQB_SLOT_copy_target_http 2473
typedef void (*rvqb_fn_copy_target_http)(struct target_http* to, struct target_http* from);

/* Slot 2474. Sets scheme, host, port and path from a URL text: 1, or 0 when t is null or the
 * text names a scheme other than http, https and ftp. No scheme means http. The host ends at
 * "/", "?" or "#"; the path runs to the fragment, which is dropped ("http://h?q#f" gives host
 * "h" and path "/?q"). */
#define RVQB_SLOT_set_target_from_url_http 2474
typedef int32_t (*rvqb_fn_set_target_from_url_http)(struct target_http* t, const char* text);

/* Slot 2307. The URL text of t into out: 1, or 0 when t is null or its host or path is empty. */
#define RVQB_SLOT_write_url_target_http 2307
typedef int32_t (*rvqb_fn_write_url_target_http)(struct d_string* out, struct target_http* t);

/* Slot 2470. The request target's scheme code: 0 http, 1 https, 2 ftp, 3 ftps. */
#define RVQB_SLOT_get_scheme_target_http 2470
typedef int32_t (*rvqb_fn_get_scheme_target_http)(struct target_http* t);

/* Slot 2471. The request target's host name, without user information or port ("" when unset).
 * The target owns the text; it stays valid until t changes or is freed. */
#define RVQB_SLOT_get_host_target_http 2471
typedef const char* (*rvqb_fn_get_host_target_http)(struct target_http* t);

/* Slot 2469. The request target's port number (80 for a new or cleared target). */
#define RVQB_SLOT_get_port_target_http 2469
typedef int32_t (*rvqb_fn_get_port_target_http)(struct target_http* t);

/* Slot 2472. The request target's path with its query, starting with "/" once a URL was set (""
 * for a new target). The target owns the text; it stays valid until t changes or is freed. */
#define RVQB_SLOT_get_path_target_http 2472
typedef const char* (*rvqb_fn_get_path_target_http)(struct target_http* t);

/* Slot 2476. Replaces the request target's path with a copy of path, kept as given (null empties
 * it). Host, port and scheme stay. */
#define RVQB_SLOT_set_path_target_http 2476
typedef void (*rvqb_fn_set_path_target_http)(struct target_http* t, const char* path);

/* ---- HTTP client: header list */

/* Slot 2264. A new empty list of HTTP header fields, freed with free_header_http; null when no
 * memory. */
#define RVQB_SLOT_new_header_http 2264
typedef struct header_http* (*rvqb_fn_new_header_http)(void);

/* Slot 2311. Frees the list; nothing for null. */
#define RVQB_SLOT_free_header_http 2311
typedef void (*rvqb_fn_free_header_http)(struct header_http* h);

/* Slot 2310. Removes every field, zeroes the caches, empties the scratch string. */
#define RVQB_SLOT_clear_header_http 2310
typedef void (*rvqb_fn_clear_header_http)(struct header_http* h);

/* Slot 2328. Replaces the name and value of the first field named name, else appends the pair.
 * 1, or 0 when memory ran out (the list then unchanged). */
#define RVQB_SLOT_set_field_header_http 2328
typedef int32_t (*rvqb_fn_set_field_header_http)(struct header_http* h, const char* name,
    const char* value);

/* Slot 2329. Appends the pair without looking; 1, or 0 when memory ran out. */
#define RVQB_SLOT_add_field_header_http 2329
typedef int32_t (*rvqb_fn_add_field_header_http)(struct header_http* h, const char* name,
    const char* value);

/* Slot 2327. 1 with the value of the first field named name in out, or 0. */
#define RVQB_SLOT_get_field_header_http 2327
typedef int32_t (*rvqb_fn_get_field_header_http)(struct header_http* h, const char* name,
    struct d_string* out);

/* Slot 2330. The values of every field named name, in order, into out at 0 .. n - 1; n. */
#define RVQB_SLOT_get_all_fields_header_http 2330
typedef int32_t (*rvqb_fn_get_all_fields_header_http)(struct header_http* h, const char* name,
    struct d_strings* out);

/* Slot 2326. 1 when a field is named name, else 0. */
#define RVQB_SLOT_has_field_header_http 2326
typedef int32_t (*rvqb_fn_has_field_header_http)(struct header_http* h, const char* name);

/* Slot 2323. Appends "name: value\r\n" for every field, in order. */
#define RVQB_SLOT_write_header_http 2323
typedef void (*rvqb_fn_write_header_http)(struct header_http* h, struct d_string* out);

/* Slot 2313. The Date field of h as seconds since 1970-01-01 00:00 GMT: the value cached by an
 * earlier call or set_date_header_http, else the field read with "%a, %e %b %Y %T" and cached;
 * 4294967295 when it does not parse as far as its year; 0 (not cached) when h has no Date field. */
#define RVQB_SLOT_get_date_header_http 2313
typedef uint32_t (*rvqb_fn_get_date_header_http)(struct header_http* h);

/* Slot 2316. Caches t (seconds since 1970-01-01 00:00 GMT) as the Date of h and sets the Date
 * field to t written "%a, %d %b %Y %H:%M:%S GMT" in English, replacing the first such field or
 * appending one. */
#define RVQB_SLOT_set_date_header_http 2316
typedef void (*rvqb_fn_set_date_header_http)(struct header_http* h, int64_t t);

/* Slot 2314. The Last-Modified field of h as seconds since 1970-01-01 00:00 GMT: the value
 * cached by an earlier call or set_last_modified_header_http, else the field read with "%a, %e
 * %b %Y %T" and cached; 4294967295 when it does not parse as far as its year; 0 (not cached)
 * when h has no Last-Modified field. */
#define RVQB_SLOT_get_last_modified_header_http 2314
typedef uint32_t (*rvqb_fn_get_last_modified_header_http)(struct header_http* h);

/* Slot 2317. Caches t (seconds since 1970-01-01 00:00 GMT) as the Last-Modified date of h and
 * sets the Last-Modified field to t written "%a, %d %b %Y %H:%M:%S GMT" in English, replacing
 * the first such field or appending one. */
#define RVQB_SLOT_set_last_modified_header_http 2317
typedef void (*rvqb_fn_set_last_modified_header_http)(struct header_http* h, int64_t t);

/* Slot 2312. The cache when not 0, else the field's leading decimal value (0 when absent; a
 * value beyond 32 bits gives 4294967295, never its low bits). */
#define RVQB_SLOT_get_content_length_header_http 2312
typedef uint32_t (*rvqb_fn_get_content_length_header_http)(struct header_http* h);

/* Slot 2325. Sets the field to "%d" of n and caches n. */
#define RVQB_SLOT_set_content_length_header_http 2325
typedef void (*rvqb_fn_set_content_length_header_http)(struct header_http* h, int32_t n);

/* Slot 2318. Copies the value of the first Content-Type field of h (name compared ignoring case)
 * into out when out is not null and returns 1; 0 when h has none. */
#define RVQB_SLOT_get_content_type_header_http 2318
typedef int32_t (*rvqb_fn_get_content_type_header_http)(struct header_http* h,
    struct d_string* out);

/* Slot 2333. Sets the Content-Type field of h to a copy of text (null stores ""), replacing the
 * first such field or appending one. Returns 1, even when memory ran out and h was left
 * unchanged. */
#define RVQB_SLOT_set_content_type_header_http 2333
typedef int32_t (*rvqb_fn_set_content_type_header_http)(struct header_http* h, const char* text);

/* Slot 2319. Copies the value of the first Host field of h (name compared ignoring case) into
 * out when out is not null and returns 1; 0 when h has no such field. */
#define RVQB_SLOT_get_host_header_http 2319
typedef int32_t (*rvqb_fn_get_host_header_http)(struct header_http* h, struct d_string* out);

/* Slot 2324. Sets the Host field of h to a copy of text (null stores ""), replacing the first
 * such field or appending one. Returns 1, even when memory ran out and h was left unchanged. */
#define RVQB_SLOT_set_host_header_http 2324
typedef int32_t (*rvqb_fn_set_host_header_http)(struct header_http* h, const char* text);

/* Slot 2322. Copies the value of the first User-Agent field of h (name compared ignoring case)
 * into out when out is not null and returns 1; 0 when h has none. */
#define RVQB_SLOT_get_user_agent_header_http 2322
typedef int32_t (*rvqb_fn_get_user_agent_header_http)(struct header_http* h, struct d_string* out);

/* Slot 2315. Sets the User-Agent field of h to a copy of text (null stores ""), replacing the
 * first such field or appending one. Returns 1, even when memory ran out and h was left
 * unchanged. */
#define RVQB_SLOT_set_user_agent_header_http 2315
typedef int32_t (*rvqb_fn_set_user_agent_header_http)(struct header_http* h, const char* text);

/* Slot 2321. Copies the value of the first Server field of h (name compared ignoring case) into
 * out when out is not null and returns 1; 0 when h has no such field. */
#define RVQB_SLOT_get_server_header_http 2321
typedef int32_t (*rvqb_fn_get_server_header_http)(struct header_http* h, struct d_string* out);

/* Slot 2332. Sets the Server field of h to a copy of text (null stores ""), replacing the first
 * such field or appending one. Returns 1, even when memory ran out and h was left unchanged. */
#define RVQB_SLOT_set_server_header_http 2332
typedef int32_t (*rvqb_fn_set_server_header_http)(struct header_http* h, const char* text);

/* Slot 2320. Copies the value of the first Referer field of h (name compared ignoring case) into
 * out when out is not null and returns 1; 0 when h has none. */
#define RVQB_SLOT_get_referer_header_http 2320
typedef int32_t (*rvqb_fn_get_referer_header_http)(struct header_http* h, struct d_string* out);

/* Slot 2331. Sets the Referer field of h to a copy of text (null stores ""), replacing the first
 * such field or appending one. Returns 1, even when memory ran out and h was left unchanged. */
#define RVQB_SLOT_set_referer_header_http 2331
typedef int32_t (*rvqb_fn_set_referer_header_http)(struct header_http* h, const char* text);

/* ---- HTTP client: requests and responses */

/* Slot 2269. A cleared request; null when no memory. */
#define RVQB_SLOT_new_request_http 2269
typedef struct request_http* (*rvqb_fn_new_request_http)(void);

/* Slot 2388. Frees target, URL, header list, body, text and the record; nothing for null. */
#define RVQB_SLOT_free_request_http 2388
typedef void (*rvqb_fn_free_request_http)(struct request_http* req);

/* Slot 2387. Cleared target and URL, no fields, empty body and text, method GET, timeout 30,
 * transfer timeout 0, socket -1, absolute flag 0. */
#define RVQB_SLOT_clear_request_http 2387
typedef void (*rvqb_fn_clear_request_http)(struct request_http* req);

/* Slot 2410. Clears target and URL, parses text into both; set_target_from_url_http's result. */
#define RVQB_SLOT_set_url_request_http 2410
typedef int32_t (*rvqb_fn_set_url_request_http)(struct request_http* req, const char* text);

/* Slot 2395. For PUT and POST only: stores the bytes as the body. */
#define RVQB_SLOT_set_body_request_http 2395
typedef void (*rvqb_fn_set_body_request_http)(struct request_http* req, const void* bytes,
    uint32_t length);

/* Slot 2412. Adds key (and "=" value when given) CGI-escaped to the target path after "?" or
 * "&", and the unescaped pair to the URL object. Null request or key warns. */
#define RVQB_SLOT_add_cgi_param_request_http 2412
typedef void (*rvqb_fn_add_cgi_param_request_http)(struct request_http* request, const char* key,
    const char* value);

/* Slot 2386. Builds the HTTP/1.0 text of req into its own text buffer (read it with
 * get_text_request_http): the request line (the target's host and port for CONNECT, the whole
 * http or ftp URL when the request is marked absolute for a proxy, else the path), a Host field
 * set in the request's header, every header field, and for PUT and POST with a body its
 * Content-Length and the body. Path bytes from 0x00 to 0x20 and from 0x7F to 0xFF go out as
 * "%XX". The text stays empty for an unknown method, when memory runs out, and for a header name
 * or value holding CR or LF or a host holding CR, LF, a blank or "/": such a request cannot be
 * sent. */
#define RVQB_SLOT_build_text_request_http 2386
typedef void (*rvqb_fn_build_text_request_http)(struct request_http* req);

/* Slot 2391. The request text built, and its length. */
#define RVQB_SLOT_get_text_request_http 2391
typedef const char* (*rvqb_fn_get_text_request_http)(struct request_http* req);

/* Slot 2390. The length in bytes of the request text built. */
#define RVQB_SLOT_get_text_length_request_http 2390
typedef uint64_t (*rvqb_fn_get_text_length_request_http)(struct request_http* req);

/* Slot 2392. The timeout in seconds, 15 when it is 0. */
#define RVQB_SLOT_get_timeout_request_http 2392
typedef uint32_t (*rvqb_fn_get_timeout_request_http)(struct request_http* req);

/* Slot 2408. Sets the timeout in seconds of each wait (0: 15 s). */
#define RVQB_SLOT_set_timeout_request_http 2408
typedef void (*rvqb_fn_set_timeout_request_http)(struct request_http* req, uint32_t seconds);

/* Slot 2389. The request's method code (HTTP_GET, HTTP_HEAD, ...). */
#define RVQB_SLOT_get_method_request_http 2389
typedef int32_t (*rvqb_fn_get_method_request_http)(struct request_http* req);

/* Slot 2397. Sets the method code the request text is built with. */
#define RVQB_SLOT_set_method_request_http 2397
typedef void (*rvqb_fn_set_method_request_http)(struct request_http* req, int32_t method);

/* Slot 2393. The request's URL object, parsed from the URL text the request was given; owned by
 * the request. */
#define RVQB_SLOT_get_url_request_http 2393
typedef struct url_http* (*rvqb_fn_get_url_request_http)(struct request_http* req);

/* Slot 2394. The request's target: scheme, host, port and path the request goes to. */
#define RVQB_SLOT_get_target_request_http 2394
typedef struct target_http* (*rvqb_fn_get_target_request_http)(struct request_http* req);

/* Slot 2411 (served by get_fourth_ptr). Returns the record's fourth pointer-sized member. */
#define RVQB_SLOT_get_header_request_http 2411
typedef void* (*rvqb_fn_get_header_request_http)(void* record);

/* Slot 2398. Non-zero: the request line names the absolute URL (through a proxy). */
#define RVQB_SLOT_set_absolute_request_http 2398
typedef void (*rvqb_fn_set_absolute_request_http)(struct request_http* req, int32_t flag);

/* Slot 2409. Server side: clears req and reads a request head (and a body of Content-Length
 * bytes) from sock, all within the timeout req carried when called (30 s for a cleared request).
 * 1, or 0 with req cleared when the socket is not connected, the time runs out, the peer leaves
 * before the end, a line exceeds 64 KiB, more than 1,000 fields come, or Content-Length is not a
 * plain number, is given twice with two values, or exceeds 10,000,000. Field values lose the
 * blanks around them ("Host:h" and "Host: h" alike). */
#define RVQB_SLOT_read_request_http 2409
typedef int32_t (*rvqb_fn_read_request_http)(struct request_http* req, int32_t sock);

/* Slot 2270. Status 200, no fields, a body with room for 1000 bytes; null when no memory. */
#define RVQB_SLOT_new_response_http 2270
typedef struct response_http* (*rvqb_fn_new_response_http)(void);

/* Slot 2414. Frees the header list, body, line and record; nothing for null. */
#define RVQB_SLOT_free_response_http 2414
typedef void (*rvqb_fn_free_response_http)(struct response_http* resp);

/* Slot 2413. Status 200, no fields, empty line and body, length 0; a body buffer grown past
 * 1000001 bytes is replaced by one with room for 1000000. */
#define RVQB_SLOT_clear_response_http 2413
typedef void (*rvqb_fn_clear_response_http)(struct response_http* resp);

/* Slot 2421. The status code of the response (200 for a new or cleared one). */
#define RVQB_SLOT_get_status_response_http 2421
typedef int32_t (*rvqb_fn_get_status_response_http)(struct response_http* resp);

/* Slot 2425. Sets the status code of the response to status; no check of its range. */
#define RVQB_SLOT_set_status_response_http 2425
typedef void (*rvqb_fn_set_status_response_http)(struct response_http* resp, int32_t status);

/* Slot 2424. The list of header fields of the response. The response owns it: do not free it; it
 * stays valid until resp is freed. */
#define RVQB_SLOT_get_header_response_http 2424
typedef struct header_http* (*rvqb_fn_get_header_response_http)(struct response_http* resp);

/* Slot 2423. The buffer that holds the response's body bytes; the body's length is the one set
 * for the response, not the buffer's. The response owns it: do not free it; clear_response_http
 * frees a buffer grown past 1000001 bytes and puts a new one in its place. */
#define RVQB_SLOT_get_body_string_response_http 2423
typedef struct d_string* (*rvqb_fn_get_body_string_response_http)(struct response_http* resp);

/* Slot 2422 (served by get_fourth_ptr). Returns the record's fourth pointer-sized member. */
#define RVQB_SLOT_get_body_length_response_http 2422
typedef void* (*rvqb_fn_get_body_length_response_http)(void* record);

/* Slot 2426. Sets the body's length (the bytes must be there). */
#define RVQB_SLOT_set_body_length_response_http 2426
typedef void (*rvqb_fn_set_body_length_response_http)(struct response_http* resp, uint64_t length);

/* Slot 2417. The function called (with user) for each Set-Cookie field read. */
#define RVQB_SLOT_set_cookie_callback_response_http 2417
typedef void (*rvqb_fn_set_cookie_callback_response_http)(struct response_http* resp,
    int32_t (*fn)(struct target_http* target, const char* value, void* user), void* user);

/* Slot 2415. 1 when a callback is set, else 0. */
#define RVQB_SLOT_has_cookie_callback_response_http 2415
typedef int32_t (*rvqb_fn_has_cookie_callback_response_http)(struct response_http* resp);

/* Slot 2418. The callback's result for (target, value); 0 without a callback. */
#define RVQB_SLOT_call_cookie_callback_response_http 2418
typedef int32_t (*rvqb_fn_call_cookie_callback_response_http)(struct response_http* resp,
    struct target_http* target, const char* value);

/* ---- HTTP client: CGI parameters and status codes */

/* Slot 2308. Reads QUERY_STRING into dict (a hash_string with string values): the part after its
 * first "?", or the whole value when it has none. The number of pairs, 0 when the variable is
 * unset or empty. */
#define RVQB_SLOT_parse_query_string_cgi 2308
typedef int32_t (*rvqb_fn_parse_query_string_cgi)(struct hash_string* dict);

/* Slot 2338. Reads the query of a URL text (after its first "?") into map; the number of pairs,
 * duplicates included; 0 when the text has no "?". */
#define RVQB_SLOT_parse_query_text_cgi 2338
typedef int32_t (*rvqb_fn_parse_query_text_cgi)(const char* text, struct string_map* map);

/* Slot 2374. Empties out and writes every byte of cgi as "%XX" (upper-case hex); returns out's
 * buffer. A null text warns "Condition failed: cgi != NULL". */
#define RVQB_SLOT_cgi_escape_param 2374
typedef const char* (*rvqb_fn_cgi_escape_param)(struct d_string* out, const char* cgi);

/* Slot 2420. "404 Not Found" and the like; "Unknown Response Code" for any other code. */
#define RVQB_SLOT_get_status_text_http 2420
typedef const char* (*rvqb_fn_get_status_text_http)(int32_t code);

/* Slot 2419. The one-sentence explanation of code; "Unknown Response Code" for any other code. */
#define RVQB_SLOT_get_status_explanation_http 2419
typedef const char* (*rvqb_fn_get_status_explanation_http)(int32_t code);

/* Slot 2416. Writes the status line, the header fields (Content-Length set to the body length,
 * replacing an earlier one), the empty line and the body into out; returns the byte length of
 * all of it. */
#define RVQB_SLOT_write_status_line_http 2416
typedef int64_t (*rvqb_fn_write_status_line_http)(struct response_http* resp, struct d_string* out);

/* ---- text index: index record and the index mutex */

/* Slot 2992. A bundle of the index's alphabet, field names and tokenizer, each with one more
 * reference; null for a remote index, one lacking any of the three, or a set none of whose local
 * members has terms. The caller releases the bundle with free_qix_parts (owner 0), which drops
 * the three references and frees it. */
#define RVQB_SLOT_get_vocabulary_qix 2992
typedef struct qix_vocabulary* (*rvqb_fn_get_vocabulary_qix)(struct qix* index);

/* Slot 2993. Writes the stored form (kind word, body) of the tokenizer of index on stream, under
 * the index module's process-wide mutex; nothing when index or stream is null or the index has
 * no tokenizer. No result: a failed write is not told. */
#define RVQB_SLOT_write_index_tokenizer_locked_qix 2993
typedef void (*rvqb_fn_write_index_tokenizer_locked_qix)(struct qix* index, FILE* stream);

/* Slot 2994. Drops one holder; at the last one releases everything the record owns and frees it
 * (a region record's tables and itself stay with the region). */
#define RVQB_SLOT_rm_qix 2994
typedef void (*rvqb_fn_rm_qix)(struct qix* index, int32_t owner);

/* ---- index tool command line */

/* Slot 2642. 1 when the line passes the option scan and its run mode's rules, or when -h (or
 * --help) is among its options and the scan passed; otherwise reports the first fault's "Error:"
 * text with code 0 and returns 0 (also 0 when memory ran out). */
#define RVQB_SLOT_check_run_mode_qix 2642
typedef int32_t (*rvqb_fn_check_run_mode_qix)(int32_t argc, const char* const* argv);

/* Slot 2643. Adds the options of the index tool's command line argv[1] .. argv[argc - 1]
 * (argv[0] is the program's name) to options, from option name as typed (leading "-" included)
 * to value text, "-" for a flag (last occurrence wins; counted options go on counting across
 * calls), and may set the three process-wide settings (flat-site tags, boolean-term separator,
 * the question router's inexact flag). 1 when every argument was consumed (always for argc < 2);
 * 0 when an option lacks its arguments, a count after -multi_prefix or -vsvr is less than 1 or
 * names more arguments than remain, or memory ran out. What was stored before that stays. */
#define RVQB_SLOT_parse_options_qix 2643
typedef int32_t (*rvqb_fn_parse_options_qix)(struct string_map* options, int32_t argc,
    const char* const* argv);

/* ---- sentiment results, options, workspaces and result XML */

/* Slot 2482. Empty product filter (capacity 32), every number 0; null when no memory. */
#define RVQB_SLOT_new_sam_options 2482
typedef struct sam_options* (*rvqb_fn_new_sam_options)(void);

/* Slot 2485. Owner 0, count 0, a new holder on each side; null when no memory. */
#define RVQB_SLOT_new_sam_workspace 2485
typedef struct sam_workspace* (*rvqb_fn_new_sam_workspace)(void);

/* Slot 2524. Empties the filter and sets the rule contribution to 0; the other numbers stay. */
#define RVQB_SLOT_clear_sam_options 2524
typedef void (*rvqb_fn_clear_sam_options)(struct sam_options* options);

/* Slot 2525. Frees the filter and the record; nothing for null. */
#define RVQB_SLOT_free_sam_options 2525
typedef void (*rvqb_fn_free_sam_options)(struct sam_options* options);

/* Slot 2526. The factor that multiplies the ranks of positive rules (0 after creation, when
 * positive rules count for nothing); options not null. */
#define RVQB_SLOT_get_pos_to_neg_ratio_sam_options 2526
typedef float (*rvqb_fn_get_pos_to_neg_ratio_sam_options)(struct sam_options* options);

/* Slot 2527. The share the rule-based probability takes in a hybrid analysis's combined
 * probability (0 after creation or clear_sam_options); options not null. */
#define RVQB_SLOT_get_rule_contribution_sam_options 2527
typedef float (*rvqb_fn_get_rule_contribution_sam_options)(struct sam_options* options);

/* Slot 2528. The probability threshold separating positive (greater) from negative (lower)
 * results, a probability equal to it being neutral (0 after creation); options not null. */
#define RVQB_SLOT_get_probability_threshold_sam_options 2528
typedef float (*rvqb_fn_get_probability_threshold_sam_options)(struct sam_options* options);

/* Slot 2529. Sets the factor that multiplies the ranks of positive rules to value (0 makes
 * positive rules count for nothing); options not null. */
#define RVQB_SLOT_set_pos_to_neg_ratio_sam_options 2529
typedef void (*rvqb_fn_set_pos_to_neg_ratio_sam_options)(struct sam_options* options, float value);

/* Slot 2530. Sets the share (value) the rule-based probability takes in a hybrid analysis's
 * combined probability; options not null. */
#define RVQB_SLOT_set_rule_contribution_sam_options 2530
typedef void (*rvqb_fn_set_rule_contribution_sam_options)(struct sam_options* options, float value);

/* Slot 2531. Sets the probability threshold to value: a probability greater than it is positive,
 * a lower one negative, one equal to it neutral; options not null. */
#define RVQB_SLOT_set_probability_threshold_sam_options 2531
typedef void (*rvqb_fn_set_probability_threshold_sam_options)(struct sam_options* options,
    float value);

/* Slot 2540. At a reference count of 0 or 1, whatever owner, releases the workspace's rule-side
 * and statistical scratch holders with every temporary they hold and frees the record; at a
 * higher count lowers it by 1 when owner is the workspace's owner, else does nothing. Nothing
 * for null. */
#define RVQB_SLOT_free_sam_workspace 2540
typedef void (*rvqb_fn_free_sam_workspace)(struct sam_workspace* workspace, uint32_t owner);

/* Slot 2490. New empty document result (no highlights, products or texts, numbers 0) for an
 * analysis to fill; the caller frees it with free_sam_result. Null when no memory. */
#define RVQB_SLOT_new_sam_result 2490
typedef struct sam_result* (*rvqb_fn_new_sam_result)(void);

/* Slot 2491. New empty summary (no products, every document count 0) for analyses to add to; the
 * caller frees it with free_sam_summary. Null when no memory. */
#define RVQB_SLOT_new_sam_summary 2491
typedef struct sam_summary* (*rvqb_fn_new_sam_summary)(void);

/* Slot 2492. New empty list of per-file results (count 0) for a file-list analysis to fill; the
 * caller frees it, with the results it holds, with free_sam_result_list. Null when no memory. */
#define RVQB_SLOT_new_sam_result_list 2492
typedef struct sam_result_list* (*rvqb_fn_new_sam_result_list)(void);

/* Slot 2534. Frees every summary product, empties the list and the index; the product count and
 * the six document counts become 0. */
#define RVQB_SLOT_clear_sam_summary 2534
typedef void (*rvqb_fn_clear_sam_summary)(struct sam_summary* summary);

/* Slot 2535. Frees every summary product, the list, the index and the record. */
#define RVQB_SLOT_free_sam_summary 2535
typedef void (*rvqb_fn_free_sam_summary)(struct sam_summary* summary);

/* Slot 2536. How many documents the summary has counted, whatever their polarity; summary not
 * null. */
#define RVQB_SLOT_get_nb_docs_sam_summary 2536
typedef uint32_t (*rvqb_fn_get_nb_docs_sam_summary)(struct sam_summary* summary);

/* Slot 2537. How many of the summary's documents were found negative; summary not null. */
#define RVQB_SLOT_get_nb_neg_docs_sam_summary 2537
typedef uint32_t (*rvqb_fn_get_nb_neg_docs_sam_summary)(struct sam_summary* summary);

/* Slot 2538. How many of the summary's documents were found neutral; summary not null. */
#define RVQB_SLOT_get_nb_neu_docs_sam_summary 2538
typedef uint32_t (*rvqb_fn_get_nb_neu_docs_sam_summary)(struct sam_summary* summary);

/* Slot 2539. How many of the summary's documents were found positive; summary not null. */
#define RVQB_SLOT_get_nb_pos_docs_sam_summary 2539
typedef uint32_t (*rvqb_fn_get_nb_pos_docs_sam_summary)(struct sam_summary* summary);

/* Slot 2564. The confidence of the document's classification (0 in a new or cleared result);
 * result not null. */
#define RVQB_SLOT_get_confidence_sam_result 2564
typedef float (*rvqb_fn_get_confidence_sam_result)(struct sam_result* result);

/* Slot 2565. The text report's text. */
#define RVQB_SLOT_get_text_report_sam_result 2565
typedef const char* (*rvqb_fn_get_text_report_sam_result)(struct sam_result* result);

/* Slot 2566. How many highlighted matches the result holds (the bound for
 * get_highlight_sam_result's index); result not null. */
#define RVQB_SLOT_get_nb_highlights_sam_result 2566
typedef uint32_t (*rvqb_fn_get_nb_highlights_sam_result)(struct sam_result* result);

/* Slot 2567. The analysed document's probability of being positive (0 in a new or cleared
 * result); result not null. */
#define RVQB_SLOT_get_probability_sam_result 2567
typedef float (*rvqb_fn_get_probability_sam_result)(struct sam_result* result);

/* Slot 2568. How many product results the result holds (the bound for the product index of the
 * product and feature accessors); result not null. */
#define RVQB_SLOT_get_nb_products_sam_result 2568
typedef uint32_t (*rvqb_fn_get_nb_products_sam_result)(struct sam_result* result);

/* Slot 2569. The document's polarity: 1 positive, 2 negative, 3 neutral, 4 unclassified
 * (mentioned, no polar rule), 5 no polarity (nothing decided), 0 in a new or cleared result;
 * result not null. */
#define RVQB_SLOT_get_polarity_sam_result 2569
typedef uint32_t (*rvqb_fn_get_polarity_sam_result)(struct sam_result* result);

/* Slot 2570. Writes the rule kind and the subject text of match i through those given. */
#define RVQB_SLOT_get_match_subject_sam_result 2570
typedef void (*rvqb_fn_get_match_subject_sam_result)(struct sam_result* result, uint32_t i,
    uint32_t* rule_kind, const char** subject);

/* Slot 2571. Writes highlight i through each out-parameter given: bounds, weight, the two
 * probabilities, type and match text (a pointer into the result). Nothing for i at or beyond the
 * highlight count. */
#define RVQB_SLOT_get_highlight_sam_result 2571
typedef void (*rvqb_fn_get_highlight_sam_result)(struct sam_result* result, uint32_t i,
    uint32_t* start, uint32_t* end, float* weight, float* positive, float* negative, uint32_t* type,
    const char** text);

/* Slot 2572. The confidence of product i's classification; 0 when i is not less than the product
 * count. */
#define RVQB_SLOT_get_product_confidence_sam_result 2572
typedef float (*rvqb_fn_get_product_confidence_sam_result)(struct sam_result* result, uint32_t i);

/* Slot 2573. How many features product i has results for (the bound for the feature index j of
 * the feature accessors); 0 when i is not less than the product count. */
#define RVQB_SLOT_get_nb_features_sam_result 2573
typedef uint32_t (*rvqb_fn_get_nb_features_sam_result)(struct sam_result* result, uint32_t i);

/* Slot 2574. Product i's name; "" beyond the product count. */
#define RVQB_SLOT_get_product_name_sam_result 2574
typedef const char* (*rvqb_fn_get_product_name_sam_result)(struct sam_result* result, uint32_t i);

/* Slot 2575. The probability that the document speaks of product i positively; 0 when i is not
 * less than the product count. */
#define RVQB_SLOT_get_product_probability_sam_result 2575
typedef float (*rvqb_fn_get_product_probability_sam_result)(struct sam_result* result, uint32_t i);

/* Slot 2576. The polarity of product i of the result (1 positive, 2 negative, 3 neutral, 4
 * unclassified, 5 no polarity); 0 when i is not less than the product count. */
#define RVQB_SLOT_get_product_polarity_sam_result 2576
typedef uint32_t (*rvqb_fn_get_product_polarity_sam_result)(struct sam_result* result, uint32_t i);

/* Slot 2577. The confidence of the classification of feature j of product i; 0 beyond the
 * products or the product's features. */
#define RVQB_SLOT_get_feature_confidence_sam_result 2577
typedef float (*rvqb_fn_get_feature_confidence_sam_result)(struct sam_result* result, uint32_t i,
    uint32_t j);

/* Slot 2578. Feature j of product i: its path, "" beyond the feature paths. */
#define RVQB_SLOT_get_feature_path_sam_result 2578
typedef const char* (*rvqb_fn_get_feature_path_sam_result)(struct sam_result* result, uint32_t i,
    uint32_t j);

/* Slot 2579. The probability that the document speaks of feature j of product i positively; 0
 * beyond the products or the product's features. */
#define RVQB_SLOT_get_feature_probability_sam_result 2579
typedef float (*rvqb_fn_get_feature_probability_sam_result)(struct sam_result* result, uint32_t i,
    uint32_t j);

/* Slot 2580. The polarity of feature j of product i (1 positive, 2 negative, 3 neutral, 4
 * unclassified, 5 no polarity); 0 beyond the products or the product's features. */
#define RVQB_SLOT_get_feature_polarity_sam_result 2580
typedef uint32_t (*rvqb_fn_get_feature_polarity_sam_result)(struct sam_result* result, uint32_t i,
    uint32_t j);

/* Slot 2581. Frees every result the list holds and empties it (every entry none, count 0) so
 * that it can be filled again; list not null. */
#define RVQB_SLOT_clear_sam_result_list 2581
typedef void (*rvqb_fn_clear_sam_result_list)(struct sam_result_list* list);

/* Slot 2582. Frees every result the list holds (entries of files not read are null and skipped),
 * its pointer array and the record; nothing for null. */
#define RVQB_SLOT_free_sam_result_list 2582
typedef void (*rvqb_fn_free_sam_result_list)(struct sam_result_list* list);

/* Slot 2583. Zeroes the highlight arrays, empties the texts, match texts, kinds and subjects,
 * frees the product results and empties their list and index; the numbers become 0. */
#define RVQB_SLOT_clear_sam_result 2583
typedef void (*rvqb_fn_clear_sam_result)(struct sam_result* result);

/* Slot 2584. Frees every member, every product result and the record. */
#define RVQB_SLOT_free_sam_result 2584
typedef void (*rvqb_fn_free_sam_result)(struct sam_result* result);

/* Slot 2558. Appends the full form of one document's result to out: the document, product and
 * feature sentiment, the keywords (consecutive identical lines once), the match information.
 * file_name may be null; text is the analysed document (highlight offsets beyond it give an
 * empty keyword text). */
#define RVQB_SLOT_write_xml_sam_result 2558
typedef void (*rvqb_fn_write_xml_sam_result)(struct d_string* out, struct sam_result* result,
    const char* text, const char* file_name);

/* Slot 2560. Writes the summary form to file (built whole, then written); nothing when file is
 * null. */
#define RVQB_SLOT_print_xml_sam_summary 2560
typedef void (*rvqb_fn_print_xml_sam_summary)(FILE* file, struct sam_summary* summary);

/* Slot 2561. Writes the short form (sentiment word and every keyword) to file; nothing when file
 * is null. */
#define RVQB_SLOT_print_xml_sam_result 2561
typedef void (*rvqb_fn_print_xml_sam_result)(FILE* file, struct sam_result* result,
    const char* text, const char* file_name);

/* ---- host query trees: bsearch, picoquery and simple queries */

/* Slot 2593. The tree-building bsearch parser; null when it cannot be built. */
#define RVQB_SLOT_new_bsearch_parser 2593
typedef struct expr_parser* (*rvqb_fn_new_bsearch_parser)(void);

/* Slots 2594, 2596, 2614 and 2620. A handle with a new run context; null when no memory. */
#define RVQB_SLOT_new_expr_parse_context 2594
#define RVQB_SLOT_new_expr_parse_context_2 2596
#define RVQB_SLOT_new_expr_parse_context_3 2614
#define RVQB_SLOT_new_expr_parse_context_4 2620
typedef struct expr_parse_context* (*rvqb_fn_new_expr_parse_context)(void);

/* Slots 2650 and 2901. The root of the tree that text parses into, nodes from pool; null when
 * the text does not parse (every node taken for it back in the pool) or a node cannot be had. */
#define RVQB_SLOT_parse_tree_expr_parser 2650
#define RVQB_SLOT_parse_tree_expr_parser_2 2901
typedef void* (*rvqb_fn_parse_tree_expr_parser)(const char* text, struct node_pool* pool,
    struct expr_parser* parser, struct expr_parse_context* handle);

/* Slots 2651, 2902, 2985 and 3014. Releases the parser's tables and the record; nothing for
 * null. */
#define RVQB_SLOT_free_expr_parser 2651
#define RVQB_SLOT_free_expr_parser_2 2902
#define RVQB_SLOT_free_expr_parser_3 2985
#define RVQB_SLOT_free_expr_parser_4 3014
typedef void (*rvqb_fn_free_expr_parser)(struct expr_parser* parser);

/* Slots 2652, 2791, 2903 and 2986. Frees the handle and its run context; nothing for null. */
#define RVQB_SLOT_free_expr_parse_context 2652
#define RVQB_SLOT_free_expr_parse_context_2 2791
#define RVQB_SLOT_free_expr_parse_context_3 2903
#define RVQB_SLOT_free_expr_parse_context_4 2986
typedef void (*rvqb_fn_free_expr_parse_context)(struct expr_parse_context* handle);

/* Slots 2610 and 2611. An empty pool (free lists of 32); null when no memory. */
#define RVQB_SLOT_new_node_pool 2610
#define RVQB_SLOT_new_node_pool_2 2611
typedef struct node_pool* (*rvqb_fn_new_node_pool)(void);

/* Slot 2871. Frees every free node (children array, three strings, record), then the pool. */
#define RVQB_SLOT_free_bsearch_node_pool 2871
typedef void (*rvqb_fn_free_bsearch_node_pool)(struct node_pool* pool);

/* Slot 2872. The last free node, or a new one, in its reset state; null when no memory. */
#define RVQB_SLOT_take_bsearch_node 2872
typedef struct bsearch_node* (*rvqb_fn_take_bsearch_node)(struct node_pool* pool);

/* Slot 2873. Resets node alone and gives it back (freed when the free list cannot grow). */
#define RVQB_SLOT_release_bsearch_node 2873
typedef void (*rvqb_fn_release_bsearch_node)(struct node_pool* pool, struct bsearch_node* node);

/* Slot 2874. Gives back node and every node under its operator nodes (kinds 3 to 18). */
#define RVQB_SLOT_release_bsearch_tree 2874
typedef void (*rvqb_fn_release_bsearch_tree)(struct node_pool* pool, struct bsearch_node* node);

/* Slot 2850. Kind 0, empty texts and field, number 100000000, no children. */
#define RVQB_SLOT_reset_bsearch_node 2850
typedef void (*rvqb_fn_reset_bsearch_node)(struct bsearch_node* node);

/* Slot 2865. A copy of node taken from pool: kind, raw text (the plain text derived again from
 * it), field and number. With deep non-zero every node beneath is copied too; with deep 0 the
 * copy's children are node's own child nodes, shared and not copied (give the copy back with
 * release_bsearch_node, not release_bsearch_tree). Null for a null node or when no memory, with
 * nothing left taken. */
#define RVQB_SLOT_copy_bsearch_tree 2865
typedef struct bsearch_node* (*rvqb_fn_copy_bsearch_tree)(struct bsearch_node* node, int32_t deep,
    struct node_pool* pool);

/* Slot 2856. The bsearch node's kind: 0 list under construction, 1 term, 2 boolean term, 3 to 18
 * the operators AND .. NOTPAR (BSEARCH_*). */
#define RVQB_SLOT_get_kind_bsearch_node 2856
typedef int32_t (*rvqb_fn_get_kind_bsearch_node)(struct bsearch_node* node);

/* Slot 2870. Sets the bsearch node's kind (BSEARCH_*, 0 to 18) to kind, unchecked; its texts,
 * field, number and children stay. */
#define RVQB_SLOT_set_kind_bsearch_node 2870
typedef void (*rvqb_fn_set_kind_bsearch_node)(struct bsearch_node* node, int32_t kind);

/* Slot 2867. Sets the field name a bsearch term is restricted to, copying field (not null; ""
 * for none). Unchanged when memory runs out. */
#define RVQB_SLOT_set_field_bsearch_node 2867
typedef void (*rvqb_fn_set_field_bsearch_node)(struct bsearch_node* node, const char* field);

/* Slot 2853. The number a MIN, MINOC, DIST, NOTDIST, ORDDIST, START or END node carries;
 * 100000000 when it has none. */
#define RVQB_SLOT_get_number_bsearch_node 2853
typedef int32_t (*rvqb_fn_get_number_bsearch_node)(struct bsearch_node* node);

/* Slot 2868. Sets the number a bsearch operator node carries (its distance, count or position);
 * any kind takes it, only the kinds with a number write it. */
#define RVQB_SLOT_set_number_bsearch_node 2868
typedef void (*rvqb_fn_set_number_bsearch_node)(struct bsearch_node* node, int32_t number);

/* Slot 2855. The bsearch term's plain text: the raw text with every backslash dropped and the
 * byte after it taken literally. The node owns the text; it stays valid until the node changes
 * or goes back to its pool. */
#define RVQB_SLOT_get_text_bsearch_node 2855
typedef const char* (*rvqb_fn_get_text_bsearch_node)(struct bsearch_node* node);

/* Slot 2877 (served by get_second_nested_buf). The bsearch term's raw text, as written between
 * its delimiters with its backslash escapes. The node owns the text; it stays valid until the
 * node changes or goes back to its pool. */
#define RVQB_SLOT_get_raw_text_bsearch_node 2877
typedef const char* (*rvqb_fn_get_raw_text_bsearch_node)(struct bsearch_node* node);

/* Slot 2869. Sets the text; the raw text gets a backslash before every double quote, brace,
 * asterisk and caret (a backslash is kept as it is). */
#define RVQB_SLOT_set_text_bsearch_node 2869
typedef void (*rvqb_fn_set_text_bsearch_node)(struct bsearch_node* node, const char* text);

/* Slot 2852. The number of the node's children. */
#define RVQB_SLOT_get_child_count_bsearch_node 2852
typedef uint32_t (*rvqb_fn_get_child_count_bsearch_node)(struct bsearch_node* node);

/* Slot 2863. Appends child (nothing when the list cannot grow). */
#define RVQB_SLOT_add_child_bsearch_node 2863
typedef void (*rvqb_fn_add_child_bsearch_node)(struct bsearch_node* node,
    struct bsearch_node* child);

/* Slot 2864. Child index, null beyond the count. */
#define RVQB_SLOT_get_child_bsearch_node 2864
typedef struct bsearch_node* (*rvqb_fn_get_child_bsearch_node)(struct bsearch_node* node,
    uint32_t index);

/* Slot 2857. 1 for kinds 1 and 2. */
#define RVQB_SLOT_is_term_bsearch_node 2857
typedef int32_t (*rvqb_fn_is_term_bsearch_node)(struct bsearch_node* node);

/* Slot 2858. 1 for kinds 3 to 18; 0 for other kinds and for null. */
#define RVQB_SLOT_is_operator_bsearch_node 2858
typedef int32_t (*rvqb_fn_is_operator_bsearch_node)(struct bsearch_node* node);

/* Slot 2859. 1 for the kinds with a number. */
#define RVQB_SLOT_has_number_bsearch_node 2859
typedef int32_t (*rvqb_fn_has_number_bsearch_node)(struct bsearch_node* node);

/* Slot 2854. "AND" ... "NOTPAR" for kinds 3 to 18, null otherwise. */
#define RVQB_SLOT_get_operator_name_bsearch_node 2854
typedef const char* (*rvqb_fn_get_operator_name_bsearch_node)(struct bsearch_node* node);

/* Slot 2861. Empties out and writes node's canonical bsearch text; returns out's text. */
#define RVQB_SLOT_write_bsearch_tree 2861
typedef const char* (*rvqb_fn_write_bsearch_tree)(struct bsearch_node* node, struct d_string* out);

/* Slot 2860. Makes node an OR of its former self (a shallow copy) and further, node keeping its
 * identity; an OR only gains further. */
#define RVQB_SLOT_add_alternative_bsearch_node 2860
typedef void (*rvqb_fn_add_alternative_bsearch_node)(struct bsearch_node* node,
    struct bsearch_node* further, struct node_pool* pool);

/* Slot 2866. Sets the field of node when a term, else of every term (kind 1) beneath its
 * operators. */
#define RVQB_SLOT_set_field_bsearch_tree 2866
typedef void (*rvqb_fn_set_field_bsearch_tree)(struct bsearch_node* node, const char* field);

/* Slot 2862. Calls fn(term, arg) for node when a term (kind 1 or 2), else for every term beneath
 * its operator nodes, in text order. */
#define RVQB_SLOT_for_each_term_bsearch_tree 2862
typedef void (*rvqb_fn_for_each_term_bsearch_tree)(struct bsearch_node* node,
    void (*fn)(struct bsearch_node*, void*), void* arg);

/* Slot 2613. The picoquery parser; null when it cannot be built. */
#define RVQB_SLOT_new_picoquery_parser 2613
typedef struct expr_parser* (*rvqb_fn_new_picoquery_parser)(void);

/* Slot 2887. Frees every free node (children array, text, record), then the pool. */
#define RVQB_SLOT_free_picoquery_node_pool 2887
typedef void (*rvqb_fn_free_picoquery_node_pool)(struct node_pool* pool);

/* Slot 2888. The last free node, or a new one, reset; null when no memory. */
#define RVQB_SLOT_take_picoquery_node 2888
typedef struct picoquery_node* (*rvqb_fn_take_picoquery_node)(struct node_pool* pool);

/* Slot 2889. Resets the picoquery node alone (kind 0, empty text, children dropped but not
 * released) and gives it back to pool for reuse; freed at once when the pool's free list cannot
 * grow. Nothing for a null node. */
#define RVQB_SLOT_release_picoquery_node 2889
typedef void (*rvqb_fn_release_picoquery_node)(struct node_pool* pool, struct picoquery_node* node);

/* Slot 2890. Gives back node and every node beneath it, whatever the kinds. */
#define RVQB_SLOT_release_picoquery_tree 2890
typedef void (*rvqb_fn_release_picoquery_tree)(struct node_pool* pool, struct picoquery_node* node);

/* Slot 2875. Kind 0, empty text, no children. */
#define RVQB_SLOT_reset_picoquery_node 2875
typedef void (*rvqb_fn_reset_picoquery_node)(struct picoquery_node* node);

/* Slot 2881. A copy of the picoquery node taken from pool: kind and text. With deep non-zero
 * every node beneath is copied too; with deep 0 the copy's children are node's own child nodes,
 * shared and not copied (give the copy back with release_picoquery_node, not
 * release_picoquery_tree). Null for a null node or when no memory, with nothing left taken. */
#define RVQB_SLOT_copy_picoquery_tree 2881
typedef struct picoquery_node* (*rvqb_fn_copy_picoquery_tree)(struct picoquery_node* node,
    int32_t deep, struct node_pool* pool);

/* Slot 2878. The picoquery node's kind: 0 reset, 1 term, 2 list, 3 required, 4 excluded, 5 AND,
 * 6 OR (PICOQUERY_*). */
#define RVQB_SLOT_get_kind_picoquery_node 2878
typedef int32_t (*rvqb_fn_get_kind_picoquery_node)(struct picoquery_node* node);

/* Slot 2886. Sets the picoquery node's kind (PICOQUERY_*, 0 to 6) to kind, unchecked; its text
 * and children stay. */
#define RVQB_SLOT_set_kind_picoquery_node 2886
typedef void (*rvqb_fn_set_kind_picoquery_node)(struct picoquery_node* node, int32_t kind);

/* Slot 2885. Sets the picoquery term's text (a word, or a phrase without quotes) to a copy of
 * text, which must not be null. Unchanged when memory runs out. */
#define RVQB_SLOT_set_text_picoquery_node 2885
typedef void (*rvqb_fn_set_text_picoquery_node)(struct picoquery_node* node, const char* text);

/* Slot 2876. The number of child nodes of the picoquery node (0 for a term). */
#define RVQB_SLOT_get_child_count_picoquery_node 2876
typedef uint32_t (*rvqb_fn_get_child_count_picoquery_node)(struct picoquery_node* node);

/* Slot 2880. The picoquery node's child at index (from 0), still owned by the tree; null when
 * index is not less than the child count. */
#define RVQB_SLOT_get_child_picoquery_node 2880
typedef struct picoquery_node* (*rvqb_fn_get_child_picoquery_node)(struct picoquery_node* node,
    uint32_t index);

/* Slot 2884. Empties out and writes node as picoquery text, every word as a phrase; returns
 * out's text. */
#define RVQB_SLOT_write_picoquery_tree 2884
typedef const char* (*rvqb_fn_write_picoquery_tree)(struct picoquery_node* node,
    struct d_string* out);

/* Slot 2882. The bsearch tree of node, its nodes from pool: a required group stands for itself,
 * an excluded one is a NOT, a list with required or excluded members an OR over each other
 * member ANDed with them. A child that converts to nothing is left out of its parent. Null for a
 * node of another kind, a required node without child, or no memory. */
#define RVQB_SLOT_picoquery_to_bsearch_tree 2882
typedef struct bsearch_node* (*rvqb_fn_picoquery_to_bsearch_tree)(struct picoquery_node* node,
    struct node_pool* pool);

/* Slot 2619. The simple-query parser; null when it cannot be built. */
#define RVQB_SLOT_new_squery_parser 2619
typedef struct expr_parser* (*rvqb_fn_new_squery_parser)(void);

/* Slot 2984. Appends the terms of text to list (which is not emptied first); nonzero when the
 * whole text parses, else 0 with the terms read before the failing token kept. */
#define RVQB_SLOT_parse_squery 2984
typedef uint32_t (*rvqb_fn_parse_squery)(const char* text, struct squery_terms* list,
    struct expr_parser* parser, struct expr_parse_context* handle);

/* Slot 2612. A new empty list of simple-query terms, freed with free_squery_terms; null when no
 * memory. */
#define RVQB_SLOT_new_squery_terms 2612
typedef struct squery_terms* (*rvqb_fn_new_squery_terms)(void);

/* Slot 2891. Count 0, kinds zeroed (a list of more than 1,000,000 shrinks), texts emptied. */
#define RVQB_SLOT_clear_squery_terms 2891
typedef void (*rvqb_fn_clear_squery_terms)(struct squery_terms* list);

/* Slot 2892. Frees the list. */
#define RVQB_SLOT_free_squery_terms 2892
typedef void (*rvqb_fn_free_squery_terms)(struct squery_terms* list);

/* Slot 2893. The number of terms. */
#define RVQB_SLOT_get_count_squery_terms 2893
typedef uint32_t (*rvqb_fn_get_count_squery_terms)(struct squery_terms* list);

/* Slot 2897. Kind of term index, 0 beyond the stored kinds. */
#define RVQB_SLOT_get_kind_squery_terms 2897
typedef int32_t (*rvqb_fn_get_kind_squery_terms)(struct squery_terms* list, uint32_t index);

/* Slot 2899. Sets the kind of simple-query term index (1 plain, 2 required "+", 3 excluded "-";
 * unchecked). The term count stays: an index past it stores a kind no term has yet. Nothing is
 * stored when memory runs out. */
#define RVQB_SLOT_set_kind_squery_terms 2899
typedef void (*rvqb_fn_set_kind_squery_terms)(struct squery_terms* list, uint32_t index,
    int32_t kind);

/* Slot 2896. The escaped text of simple-query term index, with a backslash before every double
 * quote, "+", "-", "{", "}", "*" and "^" of its text; "" past the stored terms. The list owns
 * the text; it stays valid until the list changes. */
#define RVQB_SLOT_get_escaped_text_squery_terms 2896
typedef const char* (*rvqb_fn_get_escaped_text_squery_terms)(struct squery_terms* list,
    uint32_t index);

/* Slot 2898. Sets term index's escaped text; the text is derived. */
#define RVQB_SLOT_set_escaped_text_squery_terms 2898
typedef void (*rvqb_fn_set_escaped_text_squery_terms)(struct squery_terms* list, uint32_t index,
    const char* escaped);

/* Slot 2900. Appends a term by escaped text (the text derived) or by text (the escaped text
 * derived). */
#define RVQB_SLOT_add_escaped_squery_terms 2900
typedef void (*rvqb_fn_add_escaped_squery_terms)(struct squery_terms* list, int32_t kind,
    const char* escaped);

/* Slot 2895. Empties out and writes the list, each text in double quotes after its "+" or "-",
 * one blank between terms; returns out's text. */
#define RVQB_SLOT_write_squery_terms 2895
typedef const char* (*rvqb_fn_write_squery_terms)(struct squery_terms* list, struct d_string* out);

/* Slot 2894. The bsearch tree of the list, nodes from pool; null only when no memory. */
#define RVQB_SLOT_squery_to_bsearch_tree 2894
typedef struct bsearch_node* (*rvqb_fn_squery_to_bsearch_tree)(struct squery_terms* list,
    struct node_pool* pool);

/* Slot 2883. Fills the list (emptied first) from a picoquery tree of the flat form: a term, a
 * required or excluded term, or a list of those. 1 when converted; 0, the list empty, for any
 * other shape. */
#define RVQB_SLOT_picoquery_to_squery_terms 2883
typedef int32_t (*rvqb_fn_picoquery_to_squery_terms)(struct picoquery_node* root,
    struct squery_terms* list);

/* ---- configurable summarizer: profiles, special concepts, model, configuration, file */

/* Slot 1261. Text type, one section "Initial" with weights and mode 0, special type 1,
 * everything else 0 or empty; null when no memory. */
#define RVQB_SLOT_new_qb_summarizer_profile 1261
typedef struct qb_summarizer_profile* (*rvqb_fn_new_qb_summarizer_profile)(void);

/* Slot 1334. Drops one reference to the profile on behalf of owner: nothing for null or when
 * owner is not the profile's owner key; at a reference count greater than 1 lowers it by 1;
 * otherwise frees the heading automaton, the section lists, the special concepts and the record. */
#define RVQB_SLOT_free_qb_summarizer_profile 1334
typedef void (*rvqb_fn_free_qb_summarizer_profile)(struct qb_summarizer_profile* p, uint32_t owner);

/* Slot 1311. A profile with count 1; null after "Incorrect file type (%u)\n", "Unknown version
 * (%u)\n" (code 0), a form cut short or inconsistent ("Incorrect file type\n"), or a member
 * reader's report. Nothing read is kept on failure. */
#define RVQB_SLOT_read_qb_summarizer_profile 1311
typedef struct qb_summarizer_profile* (*rvqb_fn_read_qb_summarizer_profile)(FILE* stream);

/* Slot 1320. Writes the stored form in the layout the compatibility date selects. */
#define RVQB_SLOT_write_qb_summarizer_profile 1320
typedef void (*rvqb_fn_write_qb_summarizer_profile)(FILE* stream, struct qb_summarizer_profile* p);

/* Slot 1331. "TEXT" "text" "Text" "TXT" "txt" "Txt": text; "HTM..." or "htm...": HTML; "XML" or
 * "xml": XML; "SGM..." or "sgm...": SGML; any other word changes nothing. */
#define RVQB_SLOT_set_document_rank_qb_summarizer_profile 1331
typedef void (*rvqb_fn_set_document_rank_qb_summarizer_profile)(struct qb_summarizer_profile* p,
    float weight, float step, int32_t mode);

/* Slot 1333. Renames definition 0 when name is not empty; always sets its weights and mode. */
#define RVQB_SLOT_set_initial_section_qb_summarizer_profile 1333
typedef void (*rvqb_fn_set_initial_section_qb_summarizer_profile)(struct qb_summarizer_profile* p,
    const char* name, float weight, float rank_weight, float rank_step, int32_t rank_mode);

/* Slot 1332. Appends a section definition; 1, or 0 (nothing added) when an item of patterns is
 * not a well-formed regular expression or memory runs out. */
#define RVQB_SLOT_add_section_qb_summarizer_profile 1332
typedef int32_t (*rvqb_fn_add_section_qb_summarizer_profile)(struct qb_summarizer_profile* p,
    const char* name, const char* patterns, float weight, float rank_weight, float rank_step,
    int32_t rank_mode);

/* Slot 1319. The number of items of the pattern list that are not well-formed regular
 * expressions. */
#define RVQB_SLOT_count_bad_patterns_qb_summarizer_profile 1319
typedef uint32_t (*rvqb_fn_count_bad_patterns_qb_summarizer_profile)(const char* patterns);

/* Slot 1329. Releases the profile's matcher and conditions, stores type and rebuilds both with
 * build_special_concepts_qb_summarizer; its result. */
#define RVQB_SLOT_set_special_concepts_qb_summarizer_profile 1329
typedef int32_t (*rvqb_fn_set_special_concepts_qb_summarizer_profile)(
    struct qb_summarizer_profile* p, int32_t type, const char* special_path,
    const char* tokenizer_path);

/* Slot 1327. Compiles every heading expression (escapes \a \b \f \n \r \t translated) into one
 * minimized, pruned automaton whose final states carry the 1-based definition number, and makes
 * it heading_patterns (null when none compiles). An expression that does not compile is reported
 * ("Failed to parse regular expression \"%s\"\n") and skipped. */
#define RVQB_SLOT_build_fpat_section_qb_summarizer_profile 1327
typedef void (*rvqb_fn_build_fpat_section_qb_summarizer_profile)(struct qb_summarizer_profile* p);

/* Slot 1328. The profile's own special matcher, or null. */
#define RVQB_SLOT_get_special_matcher_qb_summarizer_profile 1328
typedef struct clmatcher* (*rvqb_fn_get_special_matcher_qb_summarizer_profile)(
    struct qb_summarizer_profile* p);

/* Slot 1330. Sets the least length in bytes a sentence needs to be chosen for a summary made
 * with this profile (shorter ones are left out when the sentence tokenizer cuts the sentences);
 * p not null. */
#define RVQB_SLOT_set_min_sentence_length_qb_summarizer_profile 1330
typedef void (*rvqb_fn_set_min_sentence_length_qb_summarizer_profile)(
    struct qb_summarizer_profile* p, uint32_t length);

/* Slot 1324. Sets the weight the important concepts found in a sentence add to its score (scaled
 * by how often each concept occurs), also the weight of the special concepts; p not null. */
#define RVQB_SLOT_set_important_concepts_weight_qb_summarizer_profile 1324
typedef void (*rvqb_fn_set_important_concepts_weight_qb_summarizer_profile)(
    struct qb_summarizer_profile* p, float weight);

/* Slot 1323. With value not 0, sentences inside quotation marks are left out of the summaries
 * made with this profile (when the sentence tokenizer cuts the sentences); 0 keeps them. p not
 * null. */
#define RVQB_SLOT_set_ignore_quote_sentences_qb_summarizer_profile 1323
typedef void (*rvqb_fn_set_ignore_quote_sentences_qb_summarizer_profile)(
    struct qb_summarizer_profile* p, int32_t value);

/* Slot 1293. -1 when the pattern file has no non-empty line, else the number of problems
 * ("Invalid line", "No code specified", "Invalid code"). -1 after "Couldn't open file %s\n" when
 * it cannot be read. */
#define RVQB_SLOT_check_syntax_tokenizer_qb_summarizer 1293
typedef int32_t (*rvqb_fn_check_syntax_tokenizer_qb_summarizer)(struct int_array* numbers,
    struct d_strings* lines, struct d_strings* messages, const char* path);

/* Slot 1294. -1 when the file has no non-empty line, else the number of problems ("Invalid
 * line", "No code specified", "No condition specified", "Invalid code", "No Important Concepts
 * found", "Opening bracket expected", "Closing bracket expected", "Invalid Important Concept
 * Name"). An important-concepts path that is not empty is loaded for the check; when it cannot
 * be, every concept line is "No Important Concepts found". -1 after "Couldn't open file %s for
 * reading\n" when the special-concepts file cannot be read. */
#define RVQB_SLOT_check_syntax_special_concepts_qb_summarizer 1294
typedef int32_t (*rvqb_fn_check_syntax_special_concepts_qb_summarizer)(struct int_array* numbers,
    struct d_strings* lines, struct d_strings* messages, const char* concepts_path,
    const char* special_path);

/* Slot 1269. Builds the matcher and the condition table (what the outputs held is not released);
 * 1 when either was built, else 0. 0 with both outputs untouched after "Couldn't open file %s
 * for reading.\n", "Couldn't open temporary file for writing.\n" or "Couldn't load tokenizer
 * file (%s).\n". */
#define RVQB_SLOT_build_special_concepts_qb_summarizer 1269
typedef int32_t (*rvqb_fn_build_special_concepts_qb_summarizer)(struct clmatcher** matcher,
    struct static_hash_string** conditions, const char* special_path, const char* tokenizer_path);

/* Slot 1258. No member, no profile (room for 10); null when no memory. */
#define RVQB_SLOT_new_qb_summarizer 1258
typedef struct qb_summarizer* (*rvqb_fn_new_qb_summarizer)(void);

/* Slot 1360. Drops one reference to the summarizer on behalf of owner: nothing for null or when
 * owner is not its owner key; at a count greater than 1 lowers it by 1; otherwise releases both
 * tokenizers, the important concepts, the special concepts and every profile (owner key 0) and
 * frees the record. */
#define RVQB_SLOT_free_qb_summarizer 1360
typedef void (*rvqb_fn_free_qb_summarizer)(struct qb_summarizer* s, uint32_t owner);

/* Slot 1276. A summarizer (count 0) built from the configuration file; null after "Couldn't open
 * configuration file (%s)\n". Problems on the way are reported (code 0) and the build goes on
 * when the handler returns. */
#define RVQB_SLOT_build_from_config_qb_summarizer 1276
typedef struct qb_summarizer* (*rvqb_fn_build_from_config_qb_summarizer)(const char* path);

/* Slot 1358. Take a reference on the new member, then drop the one held on the old. */
#define RVQB_SLOT_set_paragraph_tkzo_qb_summarizer 1358
typedef void (*rvqb_fn_set_paragraph_tkzo_qb_summarizer)(struct qb_summarizer* s,
    struct sentence_tkzo* t);

/* Slot 1359. Makes t (null allowed) the sentence tokenizer the summarizer cuts sentences with:
 * adds a reference to t, then releases the tokenizer it held before (owner key 0). The caller
 * keeps its own reference to t. s not null. */
#define RVQB_SLOT_set_sentence_tkzo_qb_summarizer 1359
typedef void (*rvqb_fn_set_sentence_tkzo_qb_summarizer)(struct qb_summarizer* s,
    struct sentence_tkzo* t);

/* Slot 1354. Makes c (null allowed, for none) the important concepts the summarizer weighs
 * sentences by: adds a reference to c, then releases the concepts it held before (owner key 0).
 * The caller keeps its own reference to c. s not null. */
#define RVQB_SLOT_set_important_concepts_qb_summarizer 1354
typedef void (*rvqb_fn_set_important_concepts_qb_summarizer)(struct qb_summarizer* s,
    struct concepts* c);

/* Slot 1349. The special matcher, or null. */
#define RVQB_SLOT_get_special_concepts_qb_summarizer 1349
typedef struct clmatcher* (*rvqb_fn_get_special_concepts_qb_summarizer)(struct qb_summarizer* s);

/* Slot 1357. Appends a new profile under a copy of name (nothing when memory runs out). */
#define RVQB_SLOT_add_profile_qb_summarizer 1357
typedef void (*rvqb_fn_add_profile_qb_summarizer)(struct qb_summarizer* s, const char* name);

/* Slot 1335. The first profile named exactly name, or null. */
#define RVQB_SLOT_find_profile_qb_summarizer 1335
typedef struct qb_summarizer_profile* (*rvqb_fn_find_profile_qb_summarizer)(const char* name,
    struct qb_summarizer* s);

/* Slot 1301. Name i at index i of out for every profile; the profile count (0: out untouched). */
#define RVQB_SLOT_get_profile_names_qb_summarizer 1301
typedef uint32_t (*rvqb_fn_get_profile_names_qb_summarizer)(struct d_strings* out,
    struct qb_summarizer* s);

/* Slot 1356. Builds a tokenizer from a pattern file and installs it as the paragraph tokenizer
 * (which 1) or the sentence tokenizer (other). 0 when the file's check finds problems; otherwise
 * 1, the tokenizer changed only when one was built. */
#define RVQB_SLOT_build_tokenizer_qb_summarizer 1356
typedef int32_t (*rvqb_fn_build_tokenizer_qb_summarizer)(struct qb_summarizer* s, const char* path,
    int32_t which);

/* Slot 1355. Drops the special matcher and conditions and rebuilds them; 1 when either was
 * built. */
#define RVQB_SLOT_set_special_concepts_qb_summarizer 1355
typedef int32_t (*rvqb_fn_set_special_concepts_qb_summarizer)(struct qb_summarizer* s,
    const char* special_path, const char* tokenizer_path);

/* Slot 1321. Writes the stored form of the summarizer to stream. */
#define RVQB_SLOT_write_qb_summarizer 1321
typedef void (*rvqb_fn_write_qb_summarizer)(FILE* stream, struct qb_summarizer* s);

/* Slot 1306. 1, or 0 when the file cannot be created or does not close cleanly (nothing
 * reported). */
#define RVQB_SLOT_save_qb_summarizer 1306
typedef int32_t (*rvqb_fn_save_qb_summarizer)(const char* path, struct qb_summarizer* s);

/* Slot 1310. A summarizer with count 1; null after "Incorrect file type (%u)\n", "Unknown
 * version (%u)\n", a form cut short ("Incorrect file type\n") or a member's reader's report,
 * with nothing read kept. */
#define RVQB_SLOT_read_qb_summarizer 1310
typedef struct qb_summarizer* (*rvqb_fn_read_qb_summarizer)(FILE* stream);

/* Slot 1308. Loads a summarizer from the file at path (a file header, then the form
 * save_qb_summarizer writes); the result has a count of 1 and is freed with free_qb_summarizer.
 * Null after "%s: cannot open file\n", after "%s: unknown file type (%u)\n" for a file of
 * another kind, and after the reports of read_qb_summarizer for a damaged or cut-short form
 * (nothing read is kept). */
#define RVQB_SLOT_load_qb_summarizer 1308
typedef struct qb_summarizer* (*rvqb_fn_load_qb_summarizer)(const char* path);

/* ---- Crawler: documents, links and filter rules */

/* Slot 3062. New empty document (encoding 3, type 0); null when memory is short. */
#define RVQB_SLOT_new_nvdoc 3062
typedef struct nvdoc* (*rvqb_fn_new_nvdoc)(void);

/* Slot 3174. Frees every field and link, empties the tables and arrays (keeping their storage),
 * resets the flags, charset, encoding 3 and type 0; keeps url and chmap. */
#define RVQB_SLOT_clear_nvdoc 3174
typedef void (*rvqb_fn_clear_nvdoc)(struct nvdoc* doc);

/* Slot 3175. New document equal to doc (fields byte for byte, links copied); null when memory is
 * short. */
#define RVQB_SLOT_copy_nvdoc 3175
typedef struct nvdoc* (*rvqb_fn_copy_nvdoc)(struct nvdoc* doc);

/* Slot 3176. Clears doc and frees everything it owns; nothing for null. */
#define RVQB_SLOT_free_nvdoc 3176
typedef void (*rvqb_fn_free_nvdoc)(struct nvdoc* doc);

/* Slot 3177. The charset, or null when it is empty. */
#define RVQB_SLOT_get_charset_nvdoc 3177
typedef const char* (*rvqb_fn_get_charset_nvdoc)(struct nvdoc* doc);

/* Slot 3178. The encoding id of the document's text fields (3 Latin-1 at creation, 85 UTF-8);
 * doc not null. */
#define RVQB_SLOT_get_encoding_nvdoc 3178
typedef uint32_t (*rvqb_fn_get_encoding_nvdoc)(struct nvdoc* doc);

/* Slot 3179. The name of the field the link extractors scan for links ("" when unset: nothing is
 * scanned); a text owned by the document. doc not null. */
#define RVQB_SLOT_get_link_source_field_nvdoc 3179
typedef const char* (*rvqb_fn_get_link_source_field_nvdoc)(struct nvdoc* doc);

/* Slot 3180. The document's type code, one of NVDOC_TYPE_* (0 none at creation); doc not null. */
#define RVQB_SLOT_get_type_nvdoc 3180
typedef uint32_t (*rvqb_fn_get_type_nvdoc)(struct nvdoc* doc);

/* Slot 3181. How many named fields the document holds (the bound for get_field_name_nvdoc's
 * index); doc not null. */
#define RVQB_SLOT_get_field_count_nvdoc 3181
typedef uint64_t (*rvqb_fn_get_field_count_nvdoc)(struct nvdoc* doc);

/* Slot 3182. How many links the document holds (the bound for get_link_nvdoc's index); doc not
 * null. */
#define RVQB_SLOT_get_link_count_nvdoc 3182
typedef uint64_t (*rvqb_fn_get_link_count_nvdoc)(struct nvdoc* doc);

/* Slot 3183. The URL object itself. */
#define RVQB_SLOT_get_url_object_nvdoc 3183
typedef struct url_http* (*rvqb_fn_get_url_object_nvdoc)(struct nvdoc* doc);

/* Slot 3184. The composed URL text. */
#define RVQB_SLOT_get_url_nvdoc 3184
typedef const char* (*rvqb_fn_get_url_nvdoc)(struct nvdoc* doc);

/* Slot 3185. The skip-link-extraction flag: not 0 when the link extractors leave this document
 * alone (0 at creation); doc not null. */
#define RVQB_SLOT_get_skip_link_extraction_nvdoc 3185
typedef uint32_t (*rvqb_fn_get_skip_link_extraction_nvdoc)(struct nvdoc* doc);

/* Slot 3192. Sets the document's charset name to a copy of text (null counts as "", which
 * get_charset_nvdoc answers as null); doc not null. */
#define RVQB_SLOT_set_charset_nvdoc 3192
typedef void (*rvqb_fn_set_charset_nvdoc)(struct nvdoc* doc, const char* text);

/* Slot 3193. Gives the document the character map that converts to UTF-8 the link texts added to
 * it and the body of its item form (null: no conversion); the map is borrowed, never freed, and
 * must outlive the document's use. doc not null. */
#define RVQB_SLOT_set_chmap_nvdoc 3193
typedef void (*rvqb_fn_set_chmap_nvdoc)(struct nvdoc* doc, const struct chmap* cm);

/* Slot 3194. Sets the skip-link-extraction flag: value not 0 makes the link extractors leave
 * this document alone, 0 lets them scan it; doc not null. */
#define RVQB_SLOT_set_skip_link_extraction_nvdoc 3194
typedef void (*rvqb_fn_set_skip_link_extraction_nvdoc)(struct nvdoc* doc, uint32_t value);

/* Slot 3195. Sets the encoding id of the document's text fields (3 Latin-1, 85 UTF-8), the one
 * its body is converted from when the item form is written; nothing is converted now. doc not
 * null. */
#define RVQB_SLOT_set_encoding_nvdoc 3195
typedef void (*rvqb_fn_set_encoding_nvdoc)(struct nvdoc* doc, uint32_t encoding);

/* Slot 3196. The field's byte length, 0 when absent. */
#define RVQB_SLOT_get_field_len_nvdoc 3196
typedef uint64_t (*rvqb_fn_get_field_len_nvdoc)(struct nvdoc* doc, const char* name);

/* Slot 3197. The field's bytes (NUL-terminated), null when absent. */
#define RVQB_SLOT_get_field_nvdoc 3197
typedef const char* (*rvqb_fn_get_field_nvdoc)(struct nvdoc* doc, const char* name);

/* Slot 3198. Sets the name of the field the link extractors scan for links to a copy of name
 * (null counts as "": nothing is scanned); doc not null. */
#define RVQB_SLOT_set_link_source_field_nvdoc 3198
typedef void (*rvqb_fn_set_link_source_field_nvdoc)(struct nvdoc* doc, const char* name);

/* Slot 3199. Creates or replaces the field: exactly length bytes (NUL bytes allowed) and a NUL.
 * A replaced field keeps its index. 1, or 0 for a null or empty name or when memory is short
 * (the document unchanged). */
#define RVQB_SLOT_set_field_nvdoc 3199
typedef int32_t (*rvqb_fn_set_field_nvdoc)(struct nvdoc* doc, const char* name, const void* bytes,
    uint64_t length);

/* Slot 3200. Takes link: converts its text to UTF-8 first when its encoding is not 85 and the
 * document has a chmap (kept as it was when that fails). 1 when taken (the document owns it
 * now); 0 when its URL was already there: the new text was merged into the existing link ("; "
 * and the text, unless it already occurs there) and the caller still owns link. */
#define RVQB_SLOT_add_link_nvdoc 3200
typedef int32_t (*rvqb_fn_add_link_nvdoc)(struct nvdoc* doc, struct nvlink* link);

/* Slot 3201. The link at index, null at or beyond the link count. */
#define RVQB_SLOT_get_link_nvdoc 3201
typedef struct nvlink* (*rvqb_fn_get_link_nvdoc)(struct nvdoc* doc, uint64_t index);

/* Slot 3202. Composed URL text of the link at index, null at or beyond the link count. */
#define RVQB_SLOT_get_link_url_nvdoc 3202
typedef const char* (*rvqb_fn_get_link_url_nvdoc)(struct nvdoc* doc, uint64_t index);

/* Slot 3203. Sets the document's type code, one of NVDOC_TYPE_*; doc not null. */
#define RVQB_SLOT_set_type_nvdoc 3203
typedef void (*rvqb_fn_set_type_nvdoc)(struct nvdoc* doc, uint32_t code);

/* Slot 3204. Empties the URL and parses text into it, keeping the text as given; returns 1. */
#define RVQB_SLOT_set_url_nvdoc 3204
typedef int32_t (*rvqb_fn_set_url_nvdoc)(struct nvdoc* doc, const char* text);

/* Slot 3206. Copies the name of field index into out and returns 1; 0 (out untouched) when index
 * is not less than the field count. Names come in index order. */
#define RVQB_SLOT_get_field_name_nvdoc 3206
typedef int32_t (*rvqb_fn_get_field_name_nvdoc)(struct d_string* out, struct nvdoc* doc,
    uint64_t index);

/* Slot 3225. Replaces out with the file record; returns its byte length. */
#define RVQB_SLOT_write_file_record_nvdoc 3225
typedef uint64_t (*rvqb_fn_write_file_record_nvdoc)(struct d_string* out, struct nvdoc* doc);

/* Slot 3226. Replaces out with the XML item form: raw 0 the body form, else the raw form; its
 * byte length. */
#define RVQB_SLOT_write_item_form_nvdoc 3226
typedef uint64_t (*rvqb_fn_write_item_form_nvdoc)(struct d_string* out, struct nvdoc* doc,
    uint32_t raw);

/* Slot 3228. New link (depth 1, ids -1, encoding 85) with parent_url borrowed; null when memory
 * is short. */
#define RVQB_SLOT_new_nvlink 3228
typedef struct nvlink* (*rvqb_fn_new_nvlink)(struct url_http* parent_url);

/* Slot 3208. Empties url and text; parent none, depth 1, ids -1, encoding 85; nothing for null. */
#define RVQB_SLOT_clear_nvlink 3208
typedef void (*rvqb_fn_clear_nvlink)(struct nvlink* link);

/* Slot 3209. New link copying link's URL, text, depth, seed, site and URL ids and encoding, and
 * borrowing its parent URL too; the caller frees it with free_nvlink. Null for a null link or
 * when memory is short. */
#define RVQB_SLOT_copy_nvlink 3209
typedef struct nvlink* (*rvqb_fn_copy_nvlink)(struct nvlink* link);

/* Slot 3210. Frees url, text and the record (never the parent); nothing for null. */
#define RVQB_SLOT_free_nvlink 3210
typedef void (*rvqb_fn_free_nvlink)(struct nvlink* link);

/* Slot 3211 (served by get_fourth_ptr). Returns the record's fourth pointer-sized member. */
#define RVQB_SLOT_get_depth_nvlink 3211
typedef void* (*rvqb_fn_get_depth_nvlink)(void* record);

/* Slot 3212. The encoding id of the link's text (85 UTF-8 at creation); link not null. */
#define RVQB_SLOT_get_encoding_nvlink 3212
typedef uint32_t (*rvqb_fn_get_encoding_nvlink)(struct nvlink* link);

/* Slot 3213. The URL of the page the link was found on, borrowed (never freed by the link), or
 * null; link not null. */
#define RVQB_SLOT_get_parent_url_nvlink 3213
typedef struct url_http* (*rvqb_fn_get_parent_url_nvlink)(struct nvlink* link);

/* Slot 3214. The link's anchor text, owned by the link ("" when none); link not null. */
#define RVQB_SLOT_get_text_nvlink 3214
typedef const char* (*rvqb_fn_get_text_nvlink)(struct nvlink* link);

/* Slot 3215. The link's composed URL text (its URL object's stored full text), owned by the
 * link; link not null. */
#define RVQB_SLOT_get_url_nvlink 3215
typedef const char* (*rvqb_fn_get_url_nvlink)(struct nvlink* link);

/* Slot 3216. Sorts the URL's query parameters by name (once per URL); returns 1. */
#define RVQB_SLOT_sort_query_nvlink 3216
typedef int32_t (*rvqb_fn_sort_query_nvlink)(struct nvlink* link);

/* Slot 3217. Sets the link's depth, the number of link steps from its seed (1 at creation); link
 * not null. */
#define RVQB_SLOT_set_depth_nvlink 3217
typedef void (*rvqb_fn_set_depth_nvlink)(struct nvlink* link, uint64_t depth);

/* Slot 3218 (served by set_int_member). Stores value into the record's fifteenth 32-bit member. */
#define RVQB_SLOT_set_encoding_nvlink 3218
typedef void (*rvqb_fn_set_encoding_nvlink)(void* record, int32_t value);

/* Slot 3219. Sets the URL of the page the link was found on (null allowed); the link borrows it,
 * so it must outlive the link's use. link not null. */
#define RVQB_SLOT_set_parent_url_nvlink 3219
typedef void (*rvqb_fn_set_parent_url_nvlink)(struct nvlink* link, struct url_http* parent);

/* Slot 3220. Sets the link's anchor text to a copy of text (null counts as ""); the encoding id
 * is left as it is. link not null. */
#define RVQB_SLOT_set_text_nvlink 3220
typedef void (*rvqb_fn_set_text_nvlink)(struct nvlink* link, const char* text);

/* Slot 3221. 0 when text equals the text url was parsed from (nothing changes); else empties
 * url, parses text into it and returns 1. */
#define RVQB_SLOT_set_url_nvlink 3221
typedef int32_t (*rvqb_fn_set_url_nvlink)(struct nvlink* link, const char* text);

/* Slot 3266. Replaces out with the XML link form (no line end after "</link>"); its byte length. */
#define RVQB_SLOT_write_link_form_nvlink 3266
typedef uint64_t (*rvqb_fn_write_link_form_nvlink)(struct d_string* out, struct nvlink* link);

/* Slot 3059. Empty rule (type 0, role 0, no attributes, ""); null when memory is short. */
#define RVQB_SLOT_new_nvcrawler_filter_rule 3059
typedef struct nvcrawler_filter_rule* (*rvqb_fn_new_nvcrawler_filter_rule)(void);

/* Slot 3239. Back to the empty state, storage kept. */
#define RVQB_SLOT_reset_nvcrawler_filter_rule 3239
typedef void (*rvqb_fn_reset_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule);

/* Slot 3240. New rule equal to rule (callback included); null when memory is short. */
#define RVQB_SLOT_clone_nvcrawler_filter_rule 3240
typedef struct nvcrawler_filter_rule* (*rvqb_fn_clone_nvcrawler_filter_rule)(
    struct nvcrawler_filter_rule* rule);

/* Slot 3264. Copies everything of from into to; 1, or 0 when memory is short (to then reset). */
#define RVQB_SLOT_copy_nvcrawler_filter_rule 3264
typedef int32_t (*rvqb_fn_copy_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* to,
    struct nvcrawler_filter_rule* from);

/* Slot 3241. Frees the rule's attribute lists, its rule string and the record (never the
 * callback's user data); nothing for null. */
#define RVQB_SLOT_free_nvcrawler_filter_rule 3241
typedef void (*rvqb_fn_free_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule);

/* Slot 3245. The rule's type, one of FILTER_RULE_* (how its string is read; 0 when new); rule
 * not null. */
#define RVQB_SLOT_get_type_nvcrawler_filter_rule 3245
typedef uint32_t (*rvqb_fn_get_type_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule);

/* Slot 3253. Sets the rule's type, one of FILTER_RULE_* (how its string is read: literal text,
 * regular expression, model names or host callback); rule not null. */
#define RVQB_SLOT_set_type_nvcrawler_filter_rule 3253
typedef void (*rvqb_fn_set_type_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule,
    uint32_t type);

/* Slot 3243. The rule's role, one of FILTER_ROLE_*: RESTRICTED lets matching texts through, any
 * other role rejects them (0 unset when new); rule not null. */
#define RVQB_SLOT_get_role_nvcrawler_filter_rule 3243
typedef uint32_t (*rvqb_fn_get_role_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule);

/* Slot 3251. Sets the rule's role, one of FILTER_ROLE_*: RESTRICTED lets matching texts through,
 * any other role rejects them; rule not null. */
#define RVQB_SLOT_set_role_nvcrawler_filter_rule 3251
typedef void (*rvqb_fn_set_role_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule,
    uint32_t role);

/* Slot 3244. The rule string (text, expression or names, as the type says), owned by the rule
 * ("" when new); rule not null. */
#define RVQB_SLOT_get_string_nvcrawler_filter_rule 3244
typedef const char* (*rvqb_fn_get_string_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule);

/* Slot 3252. Sets the rule string to a copy of text (null counts as ""); rule not null. */
#define RVQB_SLOT_set_string_nvcrawler_filter_rule 3252
typedef void (*rvqb_fn_set_string_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule,
    const char* text);

/* Slot 3242. How many attributes (name, value pairs) the rule holds, the bound for the attribute
 * accessors' index; rule not null. */
#define RVQB_SLOT_get_attribute_count_nvcrawler_filter_rule 3242
typedef uint64_t (*rvqb_fn_get_attribute_count_nvcrawler_filter_rule)(
    struct nvcrawler_filter_rule* rule);

/* Slot 3249. The name of attribute index, owned by the rule; "" when index is not less than the
 * attribute count. rule not null. */
#define RVQB_SLOT_get_attribute_name_nvcrawler_filter_rule 3249
typedef const char* (*rvqb_fn_get_attribute_name_nvcrawler_filter_rule)(
    struct nvcrawler_filter_rule* rule, uint64_t index);

/* Slot 3250. The value of attribute index, owned by the rule; "" when index is not less than the
 * attribute count. rule not null. */
#define RVQB_SLOT_get_attribute_value_nvcrawler_filter_rule 3250
typedef const char* (*rvqb_fn_get_attribute_value_nvcrawler_filter_rule)(
    struct nvcrawler_filter_rule* rule, uint64_t index);

/* Slot 3223. Copies name and value of attribute index into the two strings ("" beyond the list);
 * 1. */
#define RVQB_SLOT_get_attribute_nvcrawler_filter_rule 3223
typedef int32_t (*rvqb_fn_get_attribute_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule,
    uint64_t index, struct d_string* name, struct d_string* value);

/* Slot 3247. Appends (name, value); 1, or 0 when memory is short (the rule unchanged). */
#define RVQB_SLOT_add_attribute_nvcrawler_filter_rule 3247
typedef int32_t (*rvqb_fn_add_attribute_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule,
    const char* name, const char* value);

/* Slot 3246. Value of the first attribute whose name is byte-equal, or null. */
#define RVQB_SLOT_find_attribute_nvcrawler_filter_rule 3246
typedef const char* (*rvqb_fn_find_attribute_nvcrawler_filter_rule)(
    struct nvcrawler_filter_rule* rule, const char* name);

/* Slot 3248. The function a callback rule calls (with user) on each input. */
#define RVQB_SLOT_set_callback_nvcrawler_filter_rule 3248
typedef void (*rvqb_fn_set_callback_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule,
    int32_t (*callback)(const char* text, uint64_t length, int32_t kind, void* user), void* user);

/* Slot 3066. The callback; its user data through user when given. */
#define RVQB_SLOT_get_callback_nvcrawler_filter_rule 3066
typedef int32_t (*(*rvqb_fn_get_callback_nvcrawler_filter_rule)(struct nvcrawler_filter_rule* rule,
    void** user))(const char* text, uint64_t length, int32_t kind, void* user);

/* ---- HTML cleaner and character references */

/* Slot 1363. Decodes the HTML character reference at text (NUL-terminated, at an "&") in
 * single-byte mode: work := its replacement byte, *length := its span; 1. When no reference
 * starts there: work := text's first byte, *length := 1; 0. options (256 bytes, or null) turn a
 * decoded byte b with options[b] nonzero into a space. */
#define RVQB_SLOT_decode_html_entity 1363
typedef int32_t (*rvqb_fn_decode_html_entity)(struct d_string* work, const char* text,
    uint32_t* length, const uint8_t* options);

/* Slot 1505. output := the cleaned text of text (NUL-terminated). ignored is not read. options
 * (256 bytes, or null) turn decoded bytes into spaces; keep_meta nonzero keeps META keywords and
 * description values; pool (or null) lends the work string of the references; limit 0 means
 * none. */
#define RVQB_SLOT_clean_html_text 1505
typedef void (*rvqb_fn_clean_html_text)(struct d_string* output, const char* text, int32_t ignored,
    const uint8_t* options, int32_t keep_meta, struct fso_scratch_pool* pool, uint32_t limit);

/* Slot 1506. output := the plain text of the HTML text (NUL-terminated): markup, script and
 * style elements and comments dropped, block tags (and tags named after a listed prefix) a line
 * break, other tags a space, character references decoded. ignored is not read. options (256
 * bytes, or null) turn decoded bytes into spaces; keep_meta nonzero keeps META keywords and
 * description values as lines of their own; pool (or null) lends the work string of the
 * references; limit (0 means none) stops the scan once that many bytes are written.
 * dot_before_break nonzero puts a period before a block tag's line break, 0 gives the line break
 * alone. Character references: every HTML name and "&#ddd" / "&#xhhh" of any value, with or
 * without ";". With entity_utf8 nonzero each becomes its UTF-8 character ("&eacute;" the two
 * bytes C3 A9, "&#20013;" the Chinese character U+4E2D): the choice for a host whose text is
 * UTF-8. With entity_utf8 0 each becomes one byte, its ISO 8859-1 code, and a character past
 * U+00FF a space (clean_html_text always decodes this way). */
#define RVQB_SLOT_clean_html_text_with_flags 1506
typedef void (*rvqb_fn_clean_html_text_with_flags)(struct d_string* output, const char* text,
    int32_t ignored, const uint8_t* options, int32_t keep_meta, struct fso_scratch_pool* pool,
    uint32_t limit, int32_t entity_utf8, int32_t dot_before_break);

/* ---- text index: field terms, the loader description and the SKIP-marked token stream */

/* Slot 2781. out = "stbt-<name>-" and the value's bytes from its first to its last non-blank
 * byte (only blanks trimmed); 1 when a byte was written, else 0. */
#define RVQB_SLOT_encode_text_field_term 2781
typedef int32_t (*rvqb_fn_encode_text_field_term)(struct d_string* out, const char* name,
    const char* value, uint32_t length);

/* Slot 2783. The name and the value decoded from term, into two outputs (both emptied first); 1
 * for "xybt-", 2 for "stbt-", 0 for any other term. */
#define RVQB_SLOT_split_field_term 2783
typedef int32_t (*rvqb_fn_split_field_term)(struct d_string* name, struct d_string* value,
    const char* term);

/* Slot 2631. New description: kind 0, everything empty, the three load flags 1, mmap level 0;
 * null when no memory. */
#define RVQB_SLOT_new_loader_qix 2631
typedef struct loader_qix* (*rvqb_fn_new_loader_qix)(void);

/* Slot 2831. Frees the description, releasing its alphabet. Nothing for null. */
#define RVQB_SLOT_free_loader_qix 2831
typedef void (*rvqb_fn_free_loader_qix)(struct loader_qix* loader, int32_t owner);

/* Slot 2825. Back to the defaults of new_loader_qix; the alphabet released. */
#define RVQB_SLOT_clear_loader_qix 2825
typedef void (*rvqb_fn_clear_loader_qix)(struct loader_qix* loader);

/* Slot 2830. Kind 0 with prefix. */
#define RVQB_SLOT_set_prefix_loader_qix 2830
typedef void (*rvqb_fn_set_prefix_loader_qix)(struct loader_qix* loader, const char* prefix);

/* Slot 2827. The concordance flag. */
#define RVQB_SLOT_set_load_ccd_loader_qix 2827
typedef void (*rvqb_fn_set_load_ccd_loader_qix)(struct loader_qix* loader, uint32_t flag);

/* Slot 2844. Maps the alphabet image at path into region as the shared alphabet (the previous
 * one released); sets the mapped flag and path. The alphabet, or null. */
#define RVQB_SLOT_set_salph_loader_qix 2844
typedef struct qix_alph* (*rvqb_fn_set_salph_loader_qix)(struct loader_qix* loader,
    const char* path, struct plmr* region);

/* Slot 2829. Kind 3: main prefix = prefix, second prefix = prefix followed by ".aux". */
#define RVQB_SLOT_set_main_aux_prefix_loader_qix 2829
typedef void (*rvqb_fn_set_main_aux_prefix_loader_qix)(struct loader_qix* loader,
    const char* prefix);

/* Slot 2730. New description from the option map (the first argument is not used). Kind options,
 * the first present deciding: "-prefix", "-builder_prefix", "-main_aux_prefix",
 * "-main_builder_prefix", "-multi_prefix", "-dynamic_vsvr", "-vsvr"; then "-vsvr_conf", "-mmap",
 * "-speller_config", "-alph" or else "-salph", "-load_ccd". Null when no memory, or when a
 * "-vsvr" value is not a count of at least 1 followed by that many host and port (1-65535)
 * pairs. */
#define RVQB_SLOT_set_loader_options_qix 2730
typedef struct loader_qix* (*rvqb_fn_set_loader_options_qix)(void* ignored,
    struct string_map* options, struct plmr* region);

/* Slot 1548. out = the marked token stream of text (tokenized with the data's word tokenizer, or
 * its sentence tokenizer's) over the matches of results. The fourth argument is not used. out
 * stays empty without a tokenizer. */
#define RVQB_SLOT_write_skip_marked_tokens_qx 1548
typedef void (*rvqb_fn_write_skip_marked_tokens_qx)(struct d_string* out, const char* text,
    struct qx_results* results, void* ignored, struct qx_data* data);

/* ---- document filters: HTML to text, tag-stripping tokenizer, tagged documents */

/* Slot 1504. out := the plain text of the NUL-terminated HTML text. reserved is not read;
 * options (256 bytes) says which decoded references become spaces; meta nonzero keeps keyword
 * and description META content. Character references: only the ISO 8859-1 names ("&nbsp;" to
 * "&yuml;"), the four markup names and "&#ddd;" of three digits up to 255 are decoded, each to
 * ONE BYTE, its ISO 8859-1 code, whatever the text's encoding: in UTF-8 text "&eacute;" becomes
 * the lone byte 0xE9, which is not UTF-8. Other names ("&Omega;", "&euro;") and other numeric
 * forms ("&#20013;", "&#x27;") are left in the text as written. The rest of the text passes byte
 * for byte. For UTF-8 pages, use clean_html_text_with_flags (slot 1506) with entity_utf8
 * nonzero, which writes every reference as its UTF-8 character. */
#define RVQB_SLOT_convert_html_to_text 1504
typedef void (*rvqb_fn_convert_html_to_text)(struct d_string* out, const char* text,
    int32_t reserved, const uint8_t* options, int32_t meta);

/* Slot 651. A new kind record (count 0, owner key 0); null when no memory. */
#define RVQB_SLOT_new_tag_strip_kind 651
typedef struct tag_strip_kind* (*rvqb_fn_new_tag_strip_kind)(uint32_t keep_tags);

/* Slot 650. A tokenizer over k, taking a reference on k when its owner key is the tokenizer's
 * (0); null when k is null or no memory. */
#define RVQB_SLOT_wrap_tag_strip_tokenizer_o 650
typedef struct tokenizer_o* (*rvqb_fn_wrap_tag_strip_tokenizer_o)(struct tag_strip_kind* k);

/* Slot 1618. An empty document; null when no memory. */
#define RVQB_SLOT_new_tagged_document 1618
typedef struct tagged_document* (*rvqb_fn_new_tagged_document)(void);

/* Slot 1619. Appends a field with copies of name and text. */
#define RVQB_SLOT_add_field_tagged_document 1619
typedef void (*rvqb_fn_add_field_tagged_document)(struct tagged_document* d, const char* name,
    const char* text);

/* Slot 1620. The text of field i (from 0) of the tagged document; null for a null document or
 * when i is not less than the field count. The document owns the text; it stays valid until a
 * field is added or the document is freed. */
#define RVQB_SLOT_get_text_tagged_document 1620
typedef const char* (*rvqb_fn_get_text_tagged_document)(struct tagged_document* d, uint32_t i);

/* Slot 1621. A new document read from the binary form; null when the form is cut short, a count
 * exceeds what the stream holds, an offset lies outside its bytes, the names or texts do not end
 * in a NUL, or no memory. */
#define RVQB_SLOT_read_tagged_document 1621
typedef struct tagged_document* (*rvqb_fn_read_tagged_document)(FILE* f);

/* Slot 1622. Writes the binary form; returns the count of the last block written. */
#define RVQB_SLOT_write_tagged_document 1622
typedef uint64_t (*rvqb_fn_write_tagged_document)(FILE* f, struct tagged_document* d);

/* Slot 1623. Prints "QUESTION: %s\n", "ANSWER: %s\n", "TOPICS: %s\n" and "POPULARITY: %s\n" with
 * the texts of the first fields so named ("" when there is none). */
#define RVQB_SLOT_print_qa_tagged_document 1623
typedef void (*rvqb_fn_print_qa_tagged_document)(FILE* f, struct tagged_document* d);

/* Slots 1624 and 1625. Frees the document; nothing for null. */
#define RVQB_SLOT_free_tagged_document 1624
#define RVQB_SLOT_free_tagged_document_2 1625
typedef void (*rvqb_fn_free_tagged_document)(struct tagged_document* d);

/* Slot 1626. Reads the file at path (binary) into buffer (a temporary one when null) and parses
 * it; false when it cannot be opened or read. */
#define RVQB_SLOT_load_tagged_document 1626
typedef bool (*rvqb_fn_load_tagged_document)(struct tagged_document* d, const char* path,
    struct d_string* buffer);

/* Slot 1627. Reads fields from text, which must begin with "<xml>", "<?xml", "<sgml>",
 * "<document>" or "<qa>" (else false and no field). True when the closing root tag was reached. */
#define RVQB_SLOT_parse_tagged_document 1627
typedef bool (*rvqb_fn_parse_tagged_document)(struct tagged_document* d, const char* text);

/* Slot 1628. The index of the first field named exactly name, or 100000000. */
#define RVQB_SLOT_find_field_tagged_document 1628
typedef uint32_t (*rvqb_fn_find_field_tagged_document)(struct tagged_document* d, const char* name);

/* ---- HTTP client: settings, TLS, cookie jar, cookie table and page download */

/* Slot 2267. A new record of HTTP client settings: 0 retries, a 15-second timeout, no retry
 * delay, bodies of at most 10000000 bytes, redirects followed, an empty user agent, no transfer
 * timeout (four times the timeout). Freed with free_http_settings; null when no memory. */
#define RVQB_SLOT_new_http_settings 2267
typedef struct http_settings* (*rvqb_fn_new_http_settings)(void);

/* Slot 2430. Frees the user agent and the record; nothing for null. */
#define RVQB_SLOT_free_http_settings 2430
typedef void (*rvqb_fn_free_http_settings)(struct http_settings* s);

/* Slot 2432. Retries of a failed request (0 by default). */
#define RVQB_SLOT_get_retries_http_settings 2432
typedef uint64_t (*rvqb_fn_get_retries_http_settings)(struct http_settings* s);

/* Slot 2434. The timeout in seconds of each wait (15 by default). */
#define RVQB_SLOT_get_timeout_http_settings 2434
typedef uint64_t (*rvqb_fn_get_timeout_http_settings)(struct http_settings* s);

/* Slot 2433. The delay between retries in seconds (0 by default). */
#define RVQB_SLOT_get_retry_delay_http_settings 2433
typedef uint64_t (*rvqb_fn_get_retry_delay_http_settings)(struct http_settings* s);

/* Slot 2431 (served by get_fourth_ptr). The largest body taken, in bytes (10000000 by default;
 * 0: no limit). */
#define RVQB_SLOT_get_max_data_size_http_settings 2431
typedef uint64_t (*rvqb_fn_get_max_data_size_http_settings)(struct http_settings* s);

/* Slot 2435. The user agent, or null when it is empty. */
#define RVQB_SLOT_get_user_agent_http_settings 2435
typedef const char* (*rvqb_fn_get_user_agent_http_settings)(struct http_settings* s);

/* Slot 2436. 1 when the disallow-redirect flag is 0, else 0. */
#define RVQB_SLOT_is_redirect_allowed_http_settings 2436
typedef int32_t (*rvqb_fn_is_redirect_allowed_http_settings)(struct http_settings* s);

/* Slot 2439. Sets the retries of a failed request (a redirect is not one). */
#define RVQB_SLOT_set_retries_http_settings 2439
typedef void (*rvqb_fn_set_retries_http_settings)(struct http_settings* s, uint64_t n);

/* Slot 2442. Seconds per wait, at most 4294967295. */
#define RVQB_SLOT_set_timeout_http_settings 2442
typedef void (*rvqb_fn_set_timeout_http_settings)(struct http_settings* s, uint64_t seconds);

/* Slot 2441. Sets the seconds waited before each retry. */
#define RVQB_SLOT_set_retry_delay_http_settings 2441
typedef void (*rvqb_fn_set_retry_delay_http_settings)(struct http_settings* s, uint64_t seconds);

/* Slot 2438. Sets the largest body taken, in bytes (0: no limit). */
#define RVQB_SLOT_set_max_data_size_http_settings 2438
typedef void (*rvqb_fn_set_max_data_size_http_settings)(struct http_settings* s, uint64_t bytes);

/* Slot 2437. Sets whether redirects are refused: 1 refuses them, 0 follows them. */
#define RVQB_SLOT_set_disallow_redirect_http_settings 2437
typedef void (*rvqb_fn_set_disallow_redirect_http_settings)(struct http_settings* s, int32_t flag);

/* Slot 2443. Stores a copy of text (null empties it). */
#define RVQB_SLOT_set_user_agent_http_settings 2443
typedef void (*rvqb_fn_set_user_agent_http_settings)(struct http_settings* s, const char* text);

/* Slot 2440. Writes the settings s on stream f, little-endian: u64 retries, u64 timeout, u64
 * retry delay, u64 maximum body size, the user agent as a counted string (u32 capacity N, u32
 * length, then N bytes: the text and its NUL), u32 the redirect flag. A transfer timeout other
 * than 0 travels in the high 32 bits of the timeout word, so that a record without one writes
 * the bytes it always did and older forms read as having none. No result: a failed write is not
 * told. */
#define RVQB_SLOT_write_http_settings 2440
typedef void (*rvqb_fn_write_http_settings)(struct http_settings* s, FILE* f);

/* Slot 2336. A new record from that form; null when the stream is cut short, the user agent is
 * malformed, or no memory. */
#define RVQB_SLOT_read_http_settings 2336
typedef struct http_settings* (*rvqb_fn_read_http_settings)(FILE* f);

/* Slot 2477. URL texts: 1 "http://", 2 "https://", 3 "ftp://", 4 "ftps://", 5 "mailto:", 6
 * "about:" (case ignored), else 0. */
#define RVQB_SLOT_get_scheme_url_text_http 2477
typedef int32_t (*rvqb_fn_get_scheme_url_text_http)(const char* text);

/* Slot 2375. Writes the host of a URL text into out (empty for mailto:, about: and texts without
 * a known prefix), skipping "user:password@"; returns out's text. */
#define RVQB_SLOT_get_host_url_text_http 2375
typedef const char* (*rvqb_fn_get_host_url_text_http)(struct d_string* out, const char* text);

/* Slot 2339. Turns TLS on: both paths must name readable regular files (the host's configuration
 * of its TLS libraries); then the client context is made. 1, or 0 with "Fail to load Openssl
 * DLLs: %s, %s\n" on the trace stream and TLS off. */
#define RVQB_SLOT_load_openssl_dlls_http 2339
typedef int32_t (*rvqb_fn_load_openssl_dlls_http)(const char* first, const char* second);

/* Slot 2275. Frees the client context: TLS is off. Returns 0. */
#define RVQB_SLOT_unload_openssl_dlls_http 2275
typedef int32_t (*rvqb_fn_unload_openssl_dlls_http)(void);

/* Slot 2272. A new connection; null when TLS is off or no memory. */
#define RVQB_SLOT_new_tls_connection_http 2272
typedef struct tls_connection_http* (*rvqb_fn_new_tls_connection_http)(void);

/* Slot 2257. Frees the handle, the peer name and the record; nothing for null. */
#define RVQB_SLOT_free_tls_connection_http 2257
typedef void (*rvqb_fn_free_tls_connection_http)(struct tls_connection_http* conn);

/* Slot 2258. Runs the handshake over sock: 1 on success, 0 or less on failure (a failed
 * verification is a failed handshake). */
#define RVQB_SLOT_connect_tls_connection_http 2258
typedef int32_t (*rvqb_fn_connect_tls_connection_http)(struct tls_connection_http* conn,
    int32_t sock);

/* Slot 2256. Shuts the session down (bounded by the timeout) and makes the handle ready for
 * another handshake; nothing for null. The socket stays open. */
#define RVQB_SLOT_close_tls_connection_http 2256
typedef void (*rvqb_fn_close_tls_connection_http)(struct tls_connection_http* conn);

/* Slot 2260. Bytes written: length, or fewer when the peer failed or stalled. */
#define RVQB_SLOT_write_tls_http 2260
typedef int64_t (*rvqb_fn_write_tls_http)(struct tls_connection_http* conn, const void* bytes,
    int64_t length);

/* Slot 2255. Empties out and reads one line from the TLS connection into it, up to and including
 * its LF, NUL-terminated, with no bound on its length; returns the bytes read. The line ends
 * without LF when the peer closes, fails or stalls past the connection's deadline, or when
 * memory runs out; 0 when nothing came. */
#define RVQB_SLOT_read_line_tls_http 2255
typedef int64_t (*rvqb_fn_read_line_tls_http)(struct d_string* out,
    struct tls_connection_http* conn);

/* Slot 2261. Reads up to length bytes into buffer, stopping only at length, an error, the end of
 * the session or the timeout; the count. */
#define RVQB_SLOT_read_n_tls_http 2261
typedef int64_t (*rvqb_fn_read_n_tls_http)(void* buffer, int64_t length,
    struct tls_connection_http* conn);

/* Slot 2254. Reads until the peer closes, fails or stalls into out's buffer (grown as needed,
 * NUL after the bytes); the count. out's length is not set. */
#define RVQB_SLOT_read_all_tls_http 2254
typedef int64_t (*rvqb_fn_read_all_tls_http)(struct d_string* out,
    struct tls_connection_http* conn);

/* Slot 2259. The seconds every later step of conn may wait (0 means 15). */
#define RVQB_SLOT_set_timeout_tls_http 2259
typedef void (*rvqb_fn_set_timeout_tls_http)(struct tls_connection_http* conn, uint32_t seconds);

/* Slot 2268. Four empty texts, expiry 0, not secure; null when no memory. */
#define RVQB_SLOT_new_cookie_http 2268
typedef struct cookie_http* (*rvqb_fn_new_cookie_http)(void);

/* Slot 2359. Frees the cookie record and its four texts; nothing for null. Only for a cookie the
 * caller owns: a jar frees its own copies. */
#define RVQB_SLOT_free_cookie_http 2359
typedef void (*rvqb_fn_free_cookie_http)(struct cookie_http* c);

/* Slot 2360. The domain the cookie is sent to ("" when unset). The cookie owns the text; it
 * stays valid until the cookie changes or is freed. */
#define RVQB_SLOT_get_domain_cookie_http 2360
typedef const char* (*rvqb_fn_get_domain_cookie_http)(struct cookie_http* c);

/* Slot 2363. The path the cookie is sent under ("" when unset). The cookie owns the text; it
 * stays valid until the cookie changes or is freed. */
#define RVQB_SLOT_get_path_cookie_http 2363
typedef const char* (*rvqb_fn_get_path_cookie_http)(struct cookie_http* c);

/* Slot 2362. The cookie's name ("" when unset). The cookie owns the text; it stays valid until
 * the cookie changes or is freed. */
#define RVQB_SLOT_get_name_cookie_http 2362
typedef const char* (*rvqb_fn_get_name_cookie_http)(struct cookie_http* c);

/* Slot 2365. The cookie's value ("" when unset). The cookie owns the text; it stays valid until
 * the cookie changes or is freed. */
#define RVQB_SLOT_get_value_cookie_http 2365
typedef const char* (*rvqb_fn_get_value_cookie_http)(struct cookie_http* c);

/* Slot 2361. The cookie's expiry in seconds since 1970-01-01 00:00 GMT; 0 for a cookie without
 * one (kept for the session). */
#define RVQB_SLOT_get_expires_cookie_http 2361
typedef uint64_t (*rvqb_fn_get_expires_cookie_http)(struct cookie_http* c);

/* Slot 2364. The cookie's secure flag as set: nonzero when the cookie is sent over https only, 0
 * otherwise. */
#define RVQB_SLOT_get_secure_cookie_http 2364
typedef int32_t (*rvqb_fn_get_secure_cookie_http)(struct cookie_http* c);

/* Slot 2366. Sets the domain the cookie is sent to, to a copy of text (null stores "").
 * Unchanged when memory runs out. */
#define RVQB_SLOT_set_domain_cookie_http 2366
typedef void (*rvqb_fn_set_domain_cookie_http)(struct cookie_http* c, const char* text);

/* Slot 2369. Sets the path the cookie is sent under, to a copy of text (null stores "").
 * Unchanged when memory runs out. */
#define RVQB_SLOT_set_path_cookie_http 2369
typedef void (*rvqb_fn_set_path_cookie_http)(struct cookie_http* c, const char* text);

/* Slot 2367. Sets the cookie's name to a copy of text (null stores ""). Unchanged when memory
 * runs out. */
#define RVQB_SLOT_set_name_cookie_http 2367
typedef void (*rvqb_fn_set_name_cookie_http)(struct cookie_http* c, const char* text);

/* Slot 2371. Sets the cookie's value to a copy of text (null stores ""). Unchanged when memory
 * runs out. */
#define RVQB_SLOT_set_value_cookie_http 2371
typedef void (*rvqb_fn_set_value_cookie_http)(struct cookie_http* c, const char* text);

/* Slot 2284. Sets the cookie's expiry to t seconds since 1970-01-01 00:00 GMT (0: none, kept for
 * the session). */
#define RVQB_SLOT_set_expires_cookie_http 2284
typedef void (*rvqb_fn_set_expires_cookie_http)(struct cookie_http* c, uint64_t t);

/* Slot 2370. Sets whether the cookie is sent over https only: nonzero yes, 0 no (the value is
 * stored as given). */
#define RVQB_SLOT_set_secure_cookie_http 2370
typedef void (*rvqb_fn_set_secure_cookie_http)(struct cookie_http* c, int32_t flag);

/* Slot 2368. Writes the cookie c on stream f, little-endian: domain, path, name and value, each
 * as a counted string (u32 capacity N, u32 length, then N bytes: the text and its NUL), then u32
 * the secure flag and u64 the expiry. No result: a failed write is not told. */
#define RVQB_SLOT_write_cookie_http 2368
typedef void (*rvqb_fn_write_cookie_http)(struct cookie_http* c, FILE* f);

/* Slot 2337. A new cookie from that form; null when it is cut short or malformed. */
#define RVQB_SLOT_read_cookie_http 2337
typedef struct cookie_http* (*rvqb_fn_read_cookie_http)(FILE* f);

/* Slot 2480. A new cookie from a Set-Cookie value received for the URL text; null when no memory
 * or when the cookie is to be ignored: no name=value item, a Domain attribute that is a public
 * suffix or does not domain-match the URL's host, or a cookie no cookies-file line could hold
 * (an empty name, a blank or tab inside the domain, the name or the path). Every cookie it gives
 * is written to a cookies file as a line that reads back as itself. */
#define RVQB_SLOT_parse_set_cookie_http 2480
typedef struct cookie_http* (*rvqb_fn_parse_set_cookie_http)(const char* url_text,
    const char* value);

/* Slot 2372. Reads a cookies file (Netscape layout), storing new records at 0, 1, ... of out;
 * the caller owns them. The number stored; 0 when it cannot be read (the loader's error) or is
 * empty (the warning "Fail to read cookies file %s"); -1 when memory ran out (reported by the
 * memory layer; nothing is then stored). Comment lines, lines with fewer than seven fields,
 * lines holding a NUL and lines whose domain starts with "#" are dropped: every cookie read is
 * written back to a cookies file as a line that reads back as itself. Expiries are 64-bit
 * (negative ones sign-extended), so every cookies-file line the engine writes reads back. */
#define RVQB_SLOT_read_cookies_file_http 2372
typedef int32_t (*rvqb_fn_read_cookies_file_http)(struct ptr_array* out, const char* path);

/* Slot 2263. An empty jar; null when no memory. */
#define RVQB_SLOT_new_cookie_jar_http 2263
typedef struct cookie_jar_http* (*rvqb_fn_new_cookie_jar_http)(void);

/* Slot 2286. Frees every cookie, the array, the lock and the record; nothing for null. */
#define RVQB_SLOT_free_cookie_jar_http 2286
typedef void (*rvqb_fn_free_cookie_jar_http)(struct cookie_jar_http* jar);

/* Slot 2285. Frees every cookie; count 0. Nothing for null. */
#define RVQB_SLOT_clear_cookie_jar_http 2285
typedef void (*rvqb_fn_clear_cookie_jar_http)(struct cookie_jar_http* jar);

/* Slot 2289. The function called (with user) for each cookie that expires and is dropped. */
#define RVQB_SLOT_set_expiration_callback_cookie_jar_http 2289
typedef void (*rvqb_fn_set_expiration_callback_cookie_jar_http)(struct cookie_jar_http* jar,
    void (*fn)(const char* key, const char* empty, uint64_t expiry, const char* name,
    const char* value, void* user), void* user);

/* Slot 2288. Stores a copy of c in the jar (c stays the caller's), under the jar's lock. A
 * stored cookie whose domain (one leading "." dropped on either side), path and name equal c's
 * is freed and replaced in place; otherwise the copy is appended. 1, or 0 when no memory (jar
 * unchanged). */
#define RVQB_SLOT_add_cookie_jar_http 2288
typedef int32_t (*rvqb_fn_add_cookie_jar_http)(struct cookie_jar_http* jar, struct cookie_http* c);

/* Slot 2287. The number of cookies in the jar. */
#define RVQB_SLOT_get_count_cookie_jar_http 2287
typedef uint64_t (*rvqb_fn_get_count_cookie_jar_http)(struct cookie_jar_http* jar);

/* Slot 2283. Copies cookie index into out: 1, or 0 past the count. */
#define RVQB_SLOT_get_cookie_jar_http 2283
typedef int32_t (*rvqb_fn_get_cookie_jar_http)(struct cookie_http* out, struct cookie_jar_http* jar,
    uint64_t index);

/* Slot 2373. Empties out and writes the Cookie value for the URL text ("a=1; b=2"): 1 when it is
 * not empty, else 0. Expired cookies met are removed. */
#define RVQB_SLOT_make_cookie_header_http 2373
typedef int32_t (*rvqb_fn_make_cookie_header_http)(struct d_string* out,
    struct cookie_jar_http* jar, const char* url_text);

/* Slot 2290. u64 version 1, u64 count, the cookies. */
#define RVQB_SLOT_write_cookie_jar_http 2290
typedef void (*rvqb_fn_write_cookie_jar_http)(struct cookie_jar_http* jar, FILE* f);

/* Slot 2334. A new jar (no callback) from that form; null when it is cut short or malformed. */
#define RVQB_SLOT_read_cookie_jar_http 2334
typedef struct cookie_jar_http* (*rvqb_fn_read_cookie_jar_http)(FILE* f);

/* Slot 2265. A new empty cookie table with no callback, freed with free_cookie_table_http; null
 * when no memory. */
#define RVQB_SLOT_new_cookie_table_http 2265
typedef struct cookie_table_http* (*rvqb_fn_new_cookie_table_http)(void);

/* Slot 2292. Frees the lists and the record; nothing for null. */
#define RVQB_SLOT_free_cookie_table_http 2292
typedef void (*rvqb_fn_free_cookie_table_http)(struct cookie_table_http* t);

/* Slot 2291. Empties every list; the callback stays. */
#define RVQB_SLOT_clear_cookie_table_http 2291
typedef void (*rvqb_fn_clear_cookie_table_http)(struct cookie_table_http* t);

/* Slot 2295. Called (after removal) for each outdated cookie the header builder deletes. */
#define RVQB_SLOT_set_callback_cookie_table_http 2295
typedef void (*rvqb_fn_set_callback_cookie_table_http)(struct cookie_table_http* t,
    void (*fn)(const char* key, const char* empty, uint64_t expiry, const char* name,
    const char* value, void* user), void* user);

/* Slot 2293. The number of cookies in the table. */
#define RVQB_SLOT_get_count_cookie_table_http 2293
typedef uint32_t (*rvqb_fn_get_count_cookie_table_http)(struct cookie_table_http* t);

/* Slot 2298. The key of cookie index (from 0) of the table: its domain, followed by its path
 * unless that is "/"; null when index is not less than the count. The table owns the text; it
 * stays valid until the table changes. */
#define RVQB_SLOT_get_key_cookie_table_http 2298
typedef const char* (*rvqb_fn_get_key_cookie_table_http)(struct cookie_table_http* t,
    uint32_t index);

/* Slot 2297. The name of cookie index (from 0) of the table; null when index is not less than
 * the count. The table owns the text; it stays valid until the table changes. */
#define RVQB_SLOT_get_name_cookie_table_http 2297
typedef const char* (*rvqb_fn_get_name_cookie_table_http)(struct cookie_table_http* t,
    uint32_t index);

/* Slot 2299. The value of cookie index (from 0) of the table; null when index is not less than
 * the count. The table owns the text; it stays valid until the table changes. */
#define RVQB_SLOT_get_value_cookie_table_http 2299
typedef const char* (*rvqb_fn_get_value_cookie_table_http)(struct cookie_table_http* t,
    uint32_t index);

/* Slot 2296. Its expiry; 0 past the count. */
#define RVQB_SLOT_get_expires_cookie_table_http 2296
typedef uint32_t (*rvqb_fn_get_expires_cookie_table_http)(struct cookie_table_http* t,
    uint32_t index);

/* Slot 2302. Adds the cookie name=value for domain and path (null texts count as "") with expiry
 * (seconds since 1970; 0 none), not secure. A cookie of the table whose key (domain, then path
 * unless "/") and name equal these gets the new value and expiry instead. An expiry already past
 * refuses the cookie with "fail to add a cookie, it is already outdated: ..." on the trace
 * stream. Nothing is added when memory runs out. */
#define RVQB_SLOT_add_cookie_table_http 2302
typedef void (*rvqb_fn_add_cookie_table_http)(struct cookie_table_http* t, const char* domain,
    const char* path, uint32_t expiry, const char* name, const char* value);

/* Slot 2301. Parses one Set-Cookie value of length bytes (-1: up to its NUL) received from the
 * default domain and path: 1, or 0 when it holds no "=" or is ignored (a Domain the default
 * domain is not under, or a public suffix other than the default domain itself). The text is not
 * changed. */
#define RVQB_SLOT_add_set_cookie_cookie_table_http 2301
typedef int32_t (*rvqb_fn_add_set_cookie_cookie_table_http)(struct cookie_table_http* t,
    const char* domain, const char* path, const char* text, int64_t length);

/* Slot 2303. Parses cookies-file text of length bytes: the number of cookie lines taken (lines
 * with fewer than seven fields or an empty domain or name add nothing and are not counted). The
 * text is not changed. All or nothing: when memory runs out (reported by the memory layer) the
 * table stays as it was and the result is -1. */
#define RVQB_SLOT_add_cookies_text_cookie_table_http 2303
typedef int32_t (*rvqb_fn_add_cookies_text_cookie_table_http)(struct cookie_table_http* t,
    const char* text, int64_t length);

/* Slot 2294. Adds to the table the cookies of the cookies file (Netscape layout: domain, flag,
 * path, secure, expiry, name, value, one cookie a line) at path; returns the number of cookie
 * lines taken (lines with fewer than seven fields or an empty domain or name add nothing). 0
 * when the file cannot be loaded ("Unable to open %s.") or is empty; -1, the table as it was,
 * when memory ran out. */
#define RVQB_SLOT_load_cookies_file_cookie_table_http 2294
typedef int32_t (*rvqb_fn_load_cookies_file_cookie_table_http)(struct cookie_table_http* t,
    const char* path);

/* Slot 2304. Empties out and writes "name=value; " for each cookie sent to target (each followed
 * by "; "): 1 when out is not empty. Outdated ones are deleted. */
#define RVQB_SLOT_make_cookie_header_cookie_table_http 2304
typedef int32_t (*rvqb_fn_make_cookie_header_cookie_table_http)(struct cookie_table_http* t,
    const char* target, struct d_string* out);

/* Slot 2300. u32 version 1, u32 count, count u32 expiries, keys, names, values (d_strings
 * forms). */
#define RVQB_SLOT_write_cookie_table_http 2300
typedef void (*rvqb_fn_write_cookie_table_http)(struct cookie_table_http* t, FILE* f);

/* Slot 2305. Reads into t (or a new table when t is null): the table, or null with t unchanged
 * when the version is not 1 or the form is cut short or malformed. */
#define RVQB_SLOT_read_cookie_table_http 2305
typedef struct cookie_table_http* (*rvqb_fn_read_cookie_table_http)(struct cookie_table_http* t,
    FILE* f);

/* Slot 2400. Fetches the request's target into resp: the status code, or 0 when no complete
 * response was obtained. tls is needed for https and ftps; proxy is an http proxy URL text or
 * null. An ftp or ftps target without a proxy is refused as "Input URL is not http or https
 * protocol." (an http proxy fetches those; the client itself speaks no FTP). */
#define RVQB_SLOT_download_url_http 2400
typedef int32_t (*rvqb_fn_download_url_http)(struct request_http* req, struct response_http* resp,
    struct tls_connection_http* tls, const char* proxy);

/* Slot 2401. A channel over sock for the request's target (through a CONNECT tunnel when
 * through_proxy is set and the target is https or ftps); null on failure. */
#define RVQB_SLOT_open_channel_http 2401
typedef struct channel_http* (*rvqb_fn_open_channel_http)(struct request_http* req,
    struct response_http* resp, struct tls_connection_http* tls, int32_t through_proxy,
    int32_t sock);

/* Slot 2406. Builds and sends the request text: 1 when all of it went out, else 0. The
 * exchange's deadline starts here (and at open_channel_http, for the tunnel and the handshake). */
#define RVQB_SLOT_send_request_channel_http 2406
typedef int32_t (*rvqb_fn_send_request_channel_http)(struct request_http* req,
    struct response_http* resp, struct channel_http* ch);

/* Slot 2405. Reads status line and fields: 1 at the empty line, 0 when the channel failed first. */
#define RVQB_SLOT_read_header_channel_http 2405
typedef int32_t (*rvqb_fn_read_header_channel_http)(struct request_http* req,
    struct response_http* resp, struct channel_http* ch);

/* Slot 2404. Reads the body the head announces: the status, or 0 for a short body. */
#define RVQB_SLOT_read_body_channel_http 2404
typedef int32_t (*rvqb_fn_read_body_channel_http)(struct request_http* req,
    struct response_http* resp, struct channel_http* ch);

/* Slot 2403. Header, then body: the status, or 0 when either failed. */
#define RVQB_SLOT_read_response_channel_http 2403
typedef int32_t (*rvqb_fn_read_response_channel_http)(struct request_http* req,
    struct response_http* resp, struct channel_http* ch);

/* Slot 2402. Shuts TLS down (https, ftps) and frees the channel; the socket stays open. */
#define RVQB_SLOT_close_channel_http 2402
typedef void (*rvqb_fn_close_channel_http)(struct request_http* req, struct response_http* resp,
    struct channel_http* ch);

/* Slot 2407. Sends req to its http target over a new plain socket and reads the answer into resp
 * (cleared first), then closes the socket. Each wait is bounded by 15 seconds when quick is
 * nonzero, else by the request's timeout field as it stands. Returns the response's status; 400
 * when req is null, its target is not http, its text cannot be built, or the connection or the
 * send fails; 408 when the response's head stops short. */
#define RVQB_SLOT_send_read_request_http 2407
typedef int32_t (*rvqb_fn_send_read_request_http)(struct request_http* req,
    struct response_http* resp, int32_t quick);

/* Slot 2399. send_read_request_http with quick off. */
#define RVQB_SLOT_execute_request_http 2399
typedef int32_t (*rvqb_fn_execute_request_http)(struct request_http* req,
    struct response_http* resp);

/* ---- rule-based sentiment model builder */

/* Slot 2494. Converts a sentiment project's rule body into the rule language for a host:
 * "_def{name}" references become the concept name "SRTAOname" (the white space after "_def{"
 * dropped, the closing "}" replaced by a space unless the end, a double quote, a space or
 * another "}" follows); "DIST_" and "_c{" are copied; any other "_" word is copied, and a word
 * followed by "{" not seen before in this body is appended to arguments (comma-separated), the
 * names a predicate rule's head takes. converted is set to the result. Nothing for a null string
 * or body. */
#define RVQB_SLOT_rewrite_definition_body_sam 2494
typedef void (*rvqb_fn_rewrite_definition_body_sam)(struct d_string* arguments,
    struct d_string* converted, const char* body);

/* ---- thesaurus, multi-thesaurus, character variants and collation */

/* Slot 1411. The thesaurus at path merged with the user file (either may be null; with only a
 * user file, its entries alone), reference count 0. Null with neither, or after "Unable to open
 * %s." (the user file), "I can't open %s.", "Unknown file type.", "Unknown version." or a part's
 * report (code 0); null too when memory runs out while the user file is merged. */
#define RVQB_SLOT_load_thesaurus 1411
typedef struct thesaurus* (*rvqb_fn_load_thesaurus)(const char* path, const char* user_path);

/* Slot 1412. The word's list into out, comma-separated; the number of items (0 without an entry,
 * out then unchanged). */
#define RVQB_SLOT_lookup_word_thesaurus 1412
typedef uint32_t (*rvqb_fn_lookup_word_thesaurus)(struct d_string* out, const char* word,
    struct thesaurus* t);

/* Slot 1418. Drops one reference to the thesaurus (there is no owner check): at a reference
 * count greater than 1 lowers it by 1; otherwise frees its entries, user entries, word filters,
 * case normalisation and classifier with the record. A thesaurus rebuilt over a memory image
 * leaves the image alone, and one rebuilt into a region is left to that region. Nothing for
 * null. */
#define RVQB_SLOT_free_thesaurus 1418
typedef void (*rvqb_fn_free_thesaurus)(struct thesaurus* t);

/* Slot 1413. The thesauri of a configuration list; null after "Unable to open %s." or when one
 * cannot be loaded (those loaded before it are released). */
#define RVQB_SLOT_load_config_multi_thesaurus 1413
typedef struct multi_thesaurus* (*rvqb_fn_load_config_multi_thesaurus)(const char* path);

/* Slot 1414. The thesauri of a text list; null after "Unable to open %s." or when one cannot be
 * loaded (those loaded before it are released). */
#define RVQB_SLOT_load_txt_multi_thesaurus 1414
typedef struct multi_thesaurus* (*rvqb_fn_load_txt_multi_thesaurus)(const char* path);

/* Slot 1415. The first thesaurus listed for the language code, or null. */
#define RVQB_SLOT_lookup_language_multi_thesaurus 1415
typedef struct thesaurus* (*rvqb_fn_lookup_language_multi_thesaurus)(struct multi_thesaurus* m,
    int32_t code);

/* Slot 1416. Drops one reference to the thesaurus set on behalf of owner: nothing for null or
 * when owner is not the set's owner key; at a reference count greater than 1 lowers it by 1;
 * otherwise releases every thesaurus it lists (each with free_thesaurus), its language and name
 * tables, and the record. */
#define RVQB_SLOT_free_multi_thesaurus 1416
typedef void (*rvqb_fn_free_multi_thesaurus)(struct multi_thesaurus* m, uint32_t owner);

/* Slot 1417. The thesaurus stored under the name (the last one listed so), or null. */
#define RVQB_SLOT_lookup_name_multi_thesaurus 1417
typedef struct thesaurus* (*rvqb_fn_lookup_name_multi_thesaurus)(struct multi_thesaurus* m,
    const char* name);

/* Slot 3294. Frees the arrays, the table and the holder; nothing for null. */
#define RVQB_SLOT_free_collation_table 3294
typedef void (*rvqb_fn_free_collation_table)(struct collation_holder* holder);

/* Slot 3303. The weights of the text file at path; null after "Unable to open %s." (code 0) or
 * when no memory. */
#define RVQB_SLOT_build_collation_table 3303
typedef struct collation_holder* (*rvqb_fn_build_collation_table)(const char* path);

/* Slot 3305. The binary form at path; null when it cannot be opened, after "Incorrect file type"
 * (code 0) for a wrong header, fourth word or a cut body. */
#define RVQB_SLOT_load_collation_table 3305
typedef struct collation_holder* (*rvqb_fn_load_collation_table)(const char* path);

/* Slot 3314. -1 when p sorts before q, 1 after, 0 equal (NUL-terminated byte strings). */
#define RVQB_SLOT_compare_collation_table 3314
typedef int32_t (*rvqb_fn_compare_collation_table)(const char* p, const char* q,
    struct collation_holder* holder);

/* Slot 1837. A record with six absent members; null when no memory. */
#define RVQB_SLOT_new_c_variant_dic 1837
typedef struct c_variant_dic* (*rvqb_fn_new_c_variant_dic)(void);

/* Slot 1924. Releases each present member with the owner key and frees the record; nothing for
 * null. */
#define RVQB_SLOT_free_c_variant_dic 1924
typedef void (*rvqb_fn_free_c_variant_dic)(struct c_variant_dic* dic, int32_t owner);

/* Slot 1872. Writes the stored form of the dictionary to stream. */
#define RVQB_SLOT_write_c_variant_dic 1872
typedef void (*rvqb_fn_write_c_variant_dic)(FILE* stream, struct c_variant_dic* dic);

/* Slot 1880. -1 after "Unable to open %s." when the file cannot be created, else 0. */
#define RVQB_SLOT_save_c_variant_dic 1880
typedef int32_t (*rvqb_fn_save_c_variant_dic)(const char* path, struct c_variant_dic* dic);

/* Slot 1871. Null when the first word is not 1, or after "Incorrect file type" (code 0) or a
 * member's report for a cut or corrupt body. */
#define RVQB_SLOT_read_c_variant_dic 1871
typedef struct c_variant_dic* (*rvqb_fn_read_c_variant_dic)(FILE* stream);

/* Slot 1878. The variant dictionary of the file at path (free it with free_c_variant_dic); null
 * when the file cannot be opened, when its first word is not 1, or after "Incorrect file type"
 * (code 0) or a member's report. */
#define RVQB_SLOT_load_c_variant_dic 1878
typedef struct c_variant_dic* (*rvqb_fn_load_c_variant_dic)(const char* path);

/* Slot 1904. Builds the members from "term,info" files (over the base file's members when
 * base_path is given) and saves the record to out_path. A base that cannot be read is reported
 * ("Unable to open %s.") and nothing is written. */
#define RVQB_SLOT_build_c_variant_dic 1904
typedef void (*rvqb_fn_build_c_variant_dic)(const char* out_path, const char* base_path,
    const char* file1, const char* file2, const char* file3);

/* Slot 1910. Fills the result with the word's forms of the wanted variants; their number. */
#define RVQB_SLOT_lookup_c_variant_dic 1910
typedef uint32_t (*rvqb_fn_lookup_c_variant_dic)(struct c_variant_result* result, const char* word,
    struct c_variant_dic* dic, struct c_variant_options* options);

/* Slot 1838. New options (no code wanted); null when no memory. */
#define RVQB_SLOT_new_c_variant_options 1838
typedef struct c_variant_options* (*rvqb_fn_new_c_variant_options)(void);

/* Slot 1925. Frees the options, whatever the owner, with their pool (released for owner). */
#define RVQB_SLOT_free_c_variant_options 1925
typedef void (*rvqb_fn_free_c_variant_options)(struct c_variant_options* options, int32_t owner);

/* Slot 1845. Empties the codes wanted. */
#define RVQB_SLOT_clear_c_variant_options 1845
typedef void (*rvqb_fn_clear_c_variant_options)(struct c_variant_options* options);

/* Slot 1846. Adds a variant code wanted in the output. */
#define RVQB_SLOT_add_code_c_variant_options 1846
typedef void (*rvqb_fn_add_code_c_variant_options)(struct c_variant_options* options,
    uint32_t code);

/* Slot 1847. The variant code of the input. */
#define RVQB_SLOT_set_input_code_c_variant_options 1847
typedef void (*rvqb_fn_set_input_code_c_variant_options)(struct c_variant_options* options,
    uint32_t code);

/* Slot 1839. A new result; null when no memory. */
#define RVQB_SLOT_new_c_variant_result 1839
typedef struct c_variant_result* (*rvqb_fn_new_c_variant_result)(void);

/* Slot 1926. Releases the result (owner key). */
#define RVQB_SLOT_free_c_variant_result 1926
typedef void (*rvqb_fn_free_c_variant_result)(struct c_variant_result* result, int32_t owner);

/* Slot 1858. Form i into out; its variant number (0 past the forms, out then emptied). */
#define RVQB_SLOT_get_c_variant_result 1858
typedef uint32_t (*rvqb_fn_get_c_variant_result)(struct d_string* out,
    struct c_variant_result* result, uint32_t i);

/* Slot 1857. Form i into out; its variant code. */
#define RVQB_SLOT_get_code_c_variant_result 1857
typedef uint32_t (*rvqb_fn_get_code_c_variant_result)(struct d_string* out,
    struct c_variant_result* result, uint32_t i);

/* Slot 1859. The forms of the variant at indices 0, 1, ... of out; their number. */
#define RVQB_SLOT_get_forms_c_variant_result 1859
typedef uint32_t (*rvqb_fn_get_forms_c_variant_result)(struct d_strings* out,
    struct c_variant_result* result, uint32_t variant);

/* ---- crawler link rewrite rule lists */

/* Slot 3061. An empty list of rewrite rules; null when no memory. */
#define RVQB_SLOT_new_link_rewrite_rule_list 3061
typedef struct link_rewrite_rule_list* (*rvqb_fn_new_link_rewrite_rule_list)(void);

/* Slot 3254. Frees the rules; count 0. */
#define RVQB_SLOT_clear_link_rewrite_rule_list 3254
typedef void (*rvqb_fn_clear_link_rewrite_rule_list)(struct link_rewrite_rule_list* list);

/* Slot 3255. New list with copies of the rules; null when memory is short. */
#define RVQB_SLOT_clone_link_rewrite_rule_list 3255
typedef struct link_rewrite_rule_list* (*rvqb_fn_clone_link_rewrite_rule_list)(
    struct link_rewrite_rule_list* list);

/* Slot 3256. Frees the rules, the array and the record; nothing for null. */
#define RVQB_SLOT_free_link_rewrite_rule_list 3256
typedef void (*rvqb_fn_free_link_rewrite_rule_list)(struct link_rewrite_rule_list* list);

/* Slot 3257. The number of rules. */
#define RVQB_SLOT_get_count_link_rewrite_rule_list 3257
typedef uint64_t (*rvqb_fn_get_count_link_rewrite_rule_list)(struct link_rewrite_rule_list* list);

/* Slot 3258. The destination component (URL_COMPONENT_*: where rule index writes its tuple into
 * the new URL) of rule index of the list. index is not checked: it must be less than
 * get_count_link_rewrite_rule_list's answer. */
#define RVQB_SLOT_get_destination_component_link_rewrite_rule_list 3258
typedef uint32_t (*rvqb_fn_get_destination_component_link_rewrite_rule_list)(
    struct link_rewrite_rule_list* list, uint64_t index);

/* Slot 3259. The destination text (expression or template the tuple is written through) of rule
 * index of the list, owned by the list. index is not checked: it must be less than
 * get_count_link_rewrite_rule_list's answer. */
#define RVQB_SLOT_get_destination_text_link_rewrite_rule_list 3259
typedef const char* (*rvqb_fn_get_destination_text_link_rewrite_rule_list)(
    struct link_rewrite_rule_list* list, uint64_t index);

/* Slot 3260. The source component (URL_COMPONENT_*: what rule index takes its value tuples from)
 * of rule index of the list. index is not checked: it must be less than
 * get_count_link_rewrite_rule_list's answer. */
#define RVQB_SLOT_get_source_component_link_rewrite_rule_list 3260
typedef uint32_t (*rvqb_fn_get_source_component_link_rewrite_rule_list)(
    struct link_rewrite_rule_list* list, uint64_t index);

/* Slot 3261. The source text (parameter name, expression or literal the values come from) of
 * rule index of the list, owned by the list. index is not checked: it must be less than
 * get_count_link_rewrite_rule_list's answer. */
#define RVQB_SLOT_get_source_text_link_rewrite_rule_list 3261
typedef const char* (*rvqb_fn_get_source_text_link_rewrite_rule_list)(
    struct link_rewrite_rule_list* list, uint64_t index);

/* Slot 3262. Appends a rule with min_match 1 and max_match 0; 1, or 0 when memory is short. */
#define RVQB_SLOT_add_rule_link_rewrite_rule_list 3262
typedef int32_t (*rvqb_fn_add_rule_link_rewrite_rule_list)(struct link_rewrite_rule_list* list,
    uint32_t source_component, const char* source_text, uint32_t destination_component,
    const char* destination_text);

/* Slot 3265. to's rules are freed and replaced by copies of from's; 1, or 0 when memory is short
 * (to then holds the copies made so far). */
#define RVQB_SLOT_copy_link_rewrite_rule_list 3265
typedef int32_t (*rvqb_fn_copy_link_rewrite_rule_list)(struct link_rewrite_rule_list* from,
    struct link_rewrite_rule_list* to);

/* ---- text index: query execution context, protocol holder and string list holder */

/* Slot 2626. New context with every member that exists created in order, no current index, the
 * last two values 50 and 0; null (nothing kept) when no memory. */
#define RVQB_SLOT_new_query_context_qix 2626
typedef struct qix_query_context* (*rvqb_fn_new_query_context_qix)(void);

/* Slot 2997. Releases every present member with owner, both regions and the record; the current
 * index stays its holder's. Nothing for null. */
#define RVQB_SLOT_free_query_context_qix 2997
typedef void (*rvqb_fn_free_query_context_qix)(struct qix_query_context* c, int32_t owner);

/* Slot 2786. The string list holder. */
#define RVQB_SLOT_get_string_list_qix_query_context 2786
typedef struct string_list_holder* (*rvqb_fn_get_string_list_qix_query_context)(
    struct qix_query_context* c);

/* Slot 2787. The fact workspace of the query context's question-answering template workspace.
 * Always null in this engine: a query context reaches no template workspace. */
#define RVQB_SLOT_get_qa_fact_workspace_qix_query_context 2787
typedef void* (*rvqb_fn_get_qa_fact_workspace_qix_query_context)(struct qix_query_context* c);

/* Slot 2788. The fact list of the query context's question-answering template workspace. Always
 * null in this engine: a query context reaches no template workspace. */
#define RVQB_SLOT_get_qa_facts_qix_query_context 2788
typedef void* (*rvqb_fn_get_qa_facts_qix_query_context)(struct qix_query_context* c);

/* Slot 2789. The trace of the query context's question-answering template workspace. Always null
 * in this engine: a query context reaches no template workspace. */
#define RVQB_SLOT_get_qa_trace_qix_query_context 2789
typedef void* (*rvqb_fn_get_qa_trace_qix_query_context)(struct qix_query_context* c);

/* Slot 2790. Stores value as the context's trace flag (and the template workspace's); returns
 * the question-answering context, none while there is none. */
#define RVQB_SLOT_set_qa_trace_flag_qix_query_context 2790
typedef void* (*rvqb_fn_set_qa_trace_flag_qix_query_context)(struct qix_query_context* c,
    uint32_t value);

/* Slot 2635. New holder: every member none or 0 but the three values 1, 50, 0 and an empty
 * string; null when no memory. */
#define RVQB_SLOT_new_protocol_holder_qix 2635
typedef struct qix_protocol_holder* (*rvqb_fn_new_protocol_holder_qix)(void);

/* Slot 2966. Frees the holder's string and the holder; the rest is the host's. Nothing for null. */
#define RVQB_SLOT_free_protocol_holder_qix 2966
typedef void (*rvqb_fn_free_protocol_holder_qix)(struct qix_protocol_holder* h);

/* Slot 2991. Count 0 and the list emptied; returns the list. */
#define RVQB_SLOT_clear_string_list_holder 2991
typedef struct d_strings* (*rvqb_fn_clear_string_list_holder)(struct string_list_holder* h);

/* Slot 2968. String i of the list, or null beyond it. */
#define RVQB_SLOT_get_string_list_holder 2968
typedef const char* (*rvqb_fn_get_string_list_holder)(struct string_list_holder* h, uint32_t i);

/* Slot 3010. Stores the pointer value at byte 40 of record, its sixth pointer-sized member; on a
 * protocol holder, the host's mutex. Nothing is checked: record must be at least 48 bytes. */
#define RVQB_SLOT_set_sixth_member 3010
typedef void (*rvqb_fn_set_sixth_member)(void* record, void* value);

/* Slot 3011. Stores the 32-bit value at byte 56 of record, the start of its eighth pointer-sized
 * member; on a protocol holder, the first flag. Nothing is checked: record must be at least 60
 * bytes. */
#define RVQB_SLOT_set_eighth_member 3011
typedef void (*rvqb_fn_set_eighth_member)(void* record, uint32_t value);

/* Slot 3012. Stores the pointer value at byte 48 of record, its seventh pointer-sized member; on
 * a protocol holder, the host's read-write lock. Nothing is checked: record must be at least 56
 * bytes. */
#define RVQB_SLOT_set_seventh_member 3012
typedef void (*rvqb_fn_set_seventh_member)(void* record, void* value);

/* ---- HTTP client: authorization schemes and MD5, HTTP manager, robots rules */

/* Slot 2262. Empty texts, kind 0, state 0; null when no memory. */
#define RVQB_SLOT_new_auth_scheme_http 2262
typedef struct auth_scheme_http* (*rvqb_fn_new_auth_scheme_http)(void);

/* Slot 2276. Frees the authentication scheme record and its user, password and realm texts, the
 * password's bytes zeroed first; nothing for null. */
#define RVQB_SLOT_free_auth_scheme_http 2276
typedef void (*rvqb_fn_free_auth_scheme_http)(struct auth_scheme_http* scheme);

/* Slot 2281. Stores copies of user and password (null stores an empty text). */
#define RVQB_SLOT_set_credentials_auth_scheme_http 2281
typedef void (*rvqb_fn_set_credentials_auth_scheme_http)(struct auth_scheme_http* scheme,
    const char* user, const char* password);

/* Slot 2279. The user name the authentication scheme answers with, or null when it is empty. The
 * record owns the text; it stays valid until the record changes or is freed. */
#define RVQB_SLOT_get_user_auth_scheme_http 2279
typedef const char* (*rvqb_fn_get_user_auth_scheme_http)(struct auth_scheme_http* scheme);

/* Slot 2277. The password the authentication scheme answers with, or null when it is empty. The
 * record owns the text; it stays valid until the record changes or is freed. */
#define RVQB_SLOT_get_password_auth_scheme_http 2277
typedef const char* (*rvqb_fn_get_password_auth_scheme_http)(struct auth_scheme_http* scheme);

/* Slots 2278 and 2342. The realm of the authentication scheme (taken from a Basic challenge or
 * set), or null when it is empty. The record owns the text; it stays valid until the record
 * changes or is freed. */
#define RVQB_SLOT_get_realm_auth_scheme_http 2278
#define RVQB_SLOT_get_realm_auth_scheme_http_2 2342
typedef const char* (*rvqb_fn_get_realm_auth_scheme_http)(struct auth_scheme_http* scheme);

/* Slot 2280. Sets the realm of the authentication scheme to a copy of text (null stores "").
 * Unchanged when memory runs out. */
#define RVQB_SLOT_set_realm_auth_scheme_http 2280
typedef void (*rvqb_fn_set_realm_auth_scheme_http)(struct auth_scheme_http* scheme,
    const char* text);

/* Slot 2309. A new record classified from a WWW-Authenticate or Proxy-Authenticate value (case
 * ignored): "Basic" (kind 1, state 1, the realm of ' realm="..."' right after it), "Digest..."
 * (3, 0), exactly "NTLM" (2, 1), exactly "Negotiate" (4, 0), else (0, 0). Null when no memory. */
#define RVQB_SLOT_parse_challenge_http 2309
typedef struct auth_scheme_http* (*rvqb_fn_parse_challenge_http)(const char* challenge);

/* Slot 2306. The 16-byte MD5 digest of length bytes into out. */
#define RVQB_SLOT_md5_http 2306
typedef void (*rvqb_fn_md5_http)(uint8_t* out, const void* data, uint32_t length);

/* Slot 2266. Empty jars, no proxy, default settings, no logger or callbacks; null when no
 * memory. */
#define RVQB_SLOT_new_http_manager 2266
typedef struct http_manager* (*rvqb_fn_new_http_manager)(void);

/* Slot 2358. Frees the jars, proxy host, settings and record; nothing for null. */
#define RVQB_SLOT_free_http_manager 2358
typedef void (*rvqb_fn_free_http_manager)(struct http_manager* m);

/* Slot 2349. Frees the manager's present cookie jar and takes jar as its own (the manager frees
 * it from then on); nothing when jar is already the manager's. */
#define RVQB_SLOT_set_cookie_jar_http_manager 2349
typedef void (*rvqb_fn_set_cookie_jar_http_manager)(struct http_manager* m,
    struct cookie_jar_http* jar);

/* Slot 2357. Frees the manager's present HTTP settings and takes settings as its own (the
 * manager frees them from then on); nothing when settings are already the manager's. */
#define RVQB_SLOT_set_settings_http_manager 2357
typedef void (*rvqb_fn_set_settings_http_manager)(struct http_manager* m,
    struct http_settings* settings);

/* Slot 2348. Sends the manager's requests through the proxy at host and port (a copy of host is
 * kept); a null or empty host sends them directly. */
#define RVQB_SLOT_set_proxy_http_manager 2348
typedef void (*rvqb_fn_set_proxy_http_manager)(struct http_manager* m, const char* host,
    int32_t port);

/* Slot 2345. Sets the function called, with the request, the scheme parsed from a server's 401
 * challenge and user, to fill the scheme's credentials before the request is sent again. Null
 * removes it. */
#define RVQB_SLOT_set_auth_callback_http_manager 2345
typedef void (*rvqb_fn_set_auth_callback_http_manager)(struct http_manager* m,
    void (*fn)(struct request_http* req, struct auth_scheme_http* scheme, void* user), void* user);

/* Slot 2346. Sets the function called, with the request, the scheme parsed from a proxy's 407
 * challenge and user, to fill the scheme's credentials before the request is sent again. Null
 * removes it. */
#define RVQB_SLOT_set_proxy_auth_callback_http_manager 2346
typedef void (*rvqb_fn_set_proxy_auth_callback_http_manager)(struct http_manager* m,
    void (*fn)(struct request_http* req, struct auth_scheme_http* scheme, void* user), void* user);

/* Slot 2344. Sets the function called, with the request and user, before each send of the
 * manager's request loops; null removes it. */
#define RVQB_SLOT_set_start_callback_http_manager 2344
typedef void (*rvqb_fn_set_start_callback_http_manager)(struct http_manager* m,
    void (*fn)(struct request_http* req, void* user), void* user);

/* Slot 2347. Sets the function called, with the request, the response and user, after each
 * attempt of the manager's request loops that got as far as sending; null removes it. */
#define RVQB_SLOT_set_end_callback_http_manager 2347
typedef void (*rvqb_fn_set_end_callback_http_manager)(struct http_manager* m,
    void (*fn)(struct request_http* req, struct response_http* resp, void* user), void* user);

/* Slot 2340. The manager's cookie jar. The manager owns it: do not free it; it stays valid until
 * the manager takes another jar or is freed. */
#define RVQB_SLOT_get_cookie_jar_http_manager 2340
typedef struct cookie_jar_http* (*rvqb_fn_get_cookie_jar_http_manager)(struct http_manager* m);

/* Slot 2341. The manager's HTTP settings, which the caller may change in place before fetches
 * start. The manager owns them: do not free them; they stay valid until the manager takes other
 * settings or is freed. */
#define RVQB_SLOT_get_settings_http_manager 2341
typedef struct http_settings* (*rvqb_fn_get_settings_http_manager)(struct http_manager* m);

/* Slot 2343. The port of the manager's proxy (meaningful while a proxy host is set). */
#define RVQB_SLOT_get_proxy_port_http_manager 2343
typedef int32_t (*rvqb_fn_get_proxy_port_http_manager)(struct http_manager* m);

/* Slot 2396. Clears req, sets it to the URL text and the standard fields (Accept,
 * Proxy-Connection, Connection, User-Agent, Cookie, Authorization, Proxy-Authorization), the
 * absolute form with a proxy and the timeouts. 1. */
#define RVQB_SLOT_prepare_headers_http_manager 2396
typedef int32_t (*rvqb_fn_prepare_headers_http_manager)(struct request_http* req,
    struct http_manager* m, const char* url_text, struct scratch_pool* pool);

/* Slot 2354. The request loops: 1 when the final status is 2xx or 304, else 0; the response
 * keeps the last status, fields and body. */
#define RVQB_SLOT_delete_url_http_manager 2354
typedef int32_t (*rvqb_fn_delete_url_http_manager)(struct http_manager* m, struct request_http* req,
    struct response_http* resp, struct scratch_pool* pool);

/* Slot 2355. The request loop with GET. */
#define RVQB_SLOT_get_url_http_manager 2355
typedef int32_t (*rvqb_fn_get_url_http_manager)(struct http_manager* m, struct request_http* req,
    struct response_http* resp, struct scratch_pool* pool);

/* Slot 2356. The request loop with HEAD. */
#define RVQB_SLOT_head_url_http_manager 2356
typedef int32_t (*rvqb_fn_head_url_http_manager)(struct http_manager* m, struct request_http* req,
    struct response_http* resp, struct scratch_pool* pool);

/* Slot 2352. The request loop with POST and the length bytes of body. */
#define RVQB_SLOT_post_url_http_manager 2352
typedef int32_t (*rvqb_fn_post_url_http_manager)(struct http_manager* m, struct request_http* req,
    struct response_http* resp, const void* body, uint32_t length, struct scratch_pool* pool);

/* Slot 2353. The request loop with PUT and the length bytes of body. */
#define RVQB_SLOT_put_url_http_manager 2353
typedef int32_t (*rvqb_fn_put_url_http_manager)(struct http_manager* m, struct request_http* req,
    struct response_http* resp, const void* body, uint32_t length, struct scratch_pool* pool);

/* Slot 2351. The cookie jar, proxy host (write_d_string form), u32 proxy port, the settings and
 * the authorization jar, each in its own form. */
#define RVQB_SLOT_write_http_manager 2351
typedef void (*rvqb_fn_write_http_manager)(struct http_manager* m, FILE* f);

/* Slot 2335. A new manager from that form (no logger, no callbacks); null when any part is cut
 * short or malformed, or no memory. */
#define RVQB_SLOT_read_http_manager 2335
typedef struct http_manager* (*rvqb_fn_read_http_manager)(FILE* f);

/* Slot 2350. Banner, proxy, the jars' and settings' dumps, the callbacks' presence, banner. */
#define RVQB_SLOT_dump_http_manager 2350
typedef void (*rvqb_fn_dump_http_manager)(struct http_manager* m, FILE* f);

/* Slot 2271. An empty record; null when no memory. */
#define RVQB_SLOT_new_robots_http 2271
typedef struct robots_http* (*rvqb_fn_new_robots_http)(void);

/* Slot 2383. Frees the robots record, its prefixes and its agent name; nothing for null. */
#define RVQB_SLOT_free_robots_http 2383
typedef void (*rvqb_fn_free_robots_http)(struct robots_http* r);

/* Slot 2382. Empties the agent name and the prefixes; count 0. */
#define RVQB_SLOT_clear_robots_http 2382
typedef void (*rvqb_fn_clear_robots_http)(struct robots_http* r);

/* Slot 2429. Stores a copy of the name (null empties it). */
#define RVQB_SLOT_set_agent_robots_http 2429
typedef void (*rvqb_fn_set_agent_robots_http)(struct robots_http* r, const char* name);

/* Slot 2427. The agent name, or null when it is empty. */
#define RVQB_SLOT_get_agent_robots_http 2427
typedef const char* (*rvqb_fn_get_agent_robots_http)(struct robots_http* r);

/* Slot 2428. 0 when the URL text begins with a stored prefix (bytes, case kept), else 1. */
#define RVQB_SLOT_is_allowed_robots_http 2428
typedef int32_t (*rvqb_fn_is_allowed_robots_http)(struct robots_http* r, const char* url_text);

/* Slot 2384. Fetches "/robots.txt" of the target's site (following five redirects at most) and
 * adds its rules; a 3xx or 4xx answer adds nothing, and no answer or a 5xx adds "http://" host
 * "/", which refuses the whole site. */
#define RVQB_SLOT_load_robots_http 2384
typedef void (*rvqb_fn_load_robots_http)(struct robots_http* r, struct target_http* target);

/* Slot 2385. Fetches "/robots.txt" of the site of the URL text (following five redirects at
 * most) and adds to r the rules for r's agent name as "http://" host path prefixes; a 3xx or 4xx
 * answer adds nothing, and no answer or a 5xx adds "http://" host "/", which refuses the whole
 * site. Nothing for a null r or a URL text that names a scheme other than http, https and ftp. */
#define RVQB_SLOT_load_robots_from_url_http 2385
typedef void (*rvqb_fn_load_robots_from_url_http)(struct robots_http* r, const char* url_text);

/* Slot 2475. A new robots record for the agent name (null: none) holding the prefixes forbidden
 * by "/robots.txt" of the target's site, fetched as for load_robots_http; the whole site is
 * refused when the site gives no answer or a 5xx. Freed with free_robots_http. Null when no
 * prefix was collected (no rule for the agent, a 3xx or 4xx answer) or when no memory. */
#define RVQB_SLOT_new_robots_from_target_http 2475
typedef struct robots_http* (*rvqb_fn_new_robots_from_target_http)(struct target_http* target,
    const char* agent);

/* Slot 2478. A new robots record for the agent name (null: none) holding the prefixes forbidden
 * by "/robots.txt" of the site of the URL text, fetched as for load_robots_http; the whole site
 * is refused when the site gives no answer or a 5xx. Freed with free_robots_http. Null when no
 * prefix was collected (no rule for the agent, a 3xx or 4xx answer), when the URL text names a
 * scheme other than http, https and ftp, or when no memory. */
#define RVQB_SLOT_new_robots_from_url_http 2478
typedef struct robots_http* (*rvqb_fn_new_robots_from_url_http)(const char* url_text,
    const char* agent);

/* ---- question answering: router, templates, qqd */

/* Slot 985. The question fact engine of the router's qqd; null without one. */
#define RVQB_SLOT_get_engine_qis_router 985
typedef struct lei_d* (*rvqb_fn_get_engine_qis_router)(struct qis_router* r);

/* Slot 986. Loads the question decomposition file (qqd) at path into the router, releasing the
 * one held before, and returns it; the router owns it (do not free it). Null, the router
 * unchanged, for a null router or path, or after the loader's error report: "%s: cannot open
 * file\n", "%s: incorrect file type (%u)\n", "Unknown version (%u)\n" or a member's report. */
#define RVQB_SLOT_load_qqd_qis_router 986
typedef struct qqd* (*rvqb_fn_load_qqd_qis_router)(struct qis_router* r, const char* path);

/* Slot 987. Empties both trace texts. */
#define RVQB_SLOT_reset_template_trace 987
typedef void (*rvqb_fn_reset_template_trace)(struct template_workspace* w);

/* Slot 990. Releases the router: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_qis_router 990
typedef void (*rvqb_fn_free_qis_router)(struct qis_router* r, int32_t owner);

/* Slot 991. Builds the qqd of the configuration at config_path into output_path: 1 written; 0
 * when the configuration cannot be opened, lacks a required key, its fact engine cannot be
 * loaded, or the output cannot be opened. */
#define RVQB_SLOT_build_qqd 991
typedef int32_t (*rvqb_fn_build_qqd)(const char* output_path, const char* config_path);

/* ---- labelled document sets */

/* Slot 2483. Seven empty lists, counts and accuracies 0; null when no memory. */
#define RVQB_SLOT_new_sam_doc_set 2483
typedef struct sam_doc_set* (*rvqb_fn_new_sam_doc_set)(void);

/* Slot 2501. Frees the seven lists (owner 0) and the record; nothing for null. */
#define RVQB_SLOT_free_sam_doc_set 2501
typedef void (*rvqb_fn_free_sam_doc_set)(struct sam_doc_set* set);

/* Slot 2500. Empties the seven lists and sets their counts to 0. */
#define RVQB_SLOT_clear_sam_doc_set 2500
typedef void (*rvqb_fn_clear_sam_doc_set)(struct sam_doc_set* set);

/* Slot 2543. New set from the stored form (accuracies 0); null when a list is malformed or cut
 * off, or a count differs from its list's (nothing kept). */
#define RVQB_SLOT_read_sam_doc_set 2543
typedef struct sam_doc_set* (*rvqb_fn_read_sam_doc_set)(FILE* f);

/* Slot 2559. Writes the document set's seven name lists to f, each in the text-list file form
 * (that of write_d_strings) followed by its u32 count (no tag, no version, no accuracies), the
 * form read_sam_doc_set reads; write errors are not reported. */
#define RVQB_SLOT_write_sam_doc_set 2559
typedef void (*rvqb_fn_write_sam_doc_set)(FILE* f, const struct sam_doc_set* set);

/* Slot 2562. New document set from three list files of names, one name a line (empty lines and
 * lines starting with '#' or white space skipped; a null or unopenable path is skipped). Each
 * name goes to its class's training list when (rand() % 100) / 100 is less than share, else to
 * its test list; the positive file is read first, then the negative and the neutral one. Freed
 * with free_sam_doc_set; null when no memory. */
#define RVQB_SLOT_split_lists_sam_doc_set 2562
typedef struct sam_doc_set* (*rvqb_fn_split_lists_sam_doc_set)(const char* positive,
    const char* negative, const char* neutral, float share);

/* Slot 2563. New set from six list files, each name to the list of its file. */
#define RVQB_SLOT_build_from_lists_sam_doc_set 2563
typedef struct sam_doc_set* (*rvqb_fn_build_from_lists_sam_doc_set)(const char* pos_train,
    const char* neg_train, const char* neu_train, const char* pos_test, const char* neg_test,
    const char* neu_test);

/* Slot 2515. Appends a copy of the file name to the positive training list; its count grows by
 * one. Nothing for a null name or when no memory. set not null. */
#define RVQB_SLOT_add_pos_train_sam_doc_set 2515
typedef void (*rvqb_fn_add_pos_train_sam_doc_set)(struct sam_doc_set* set, const char* name);

/* Slot 2511. Appends a copy of the file name to the negative training list; its count grows by
 * one. Nothing for a null name or when no memory. set not null. */
#define RVQB_SLOT_add_neg_train_sam_doc_set 2511
typedef void (*rvqb_fn_add_neg_train_sam_doc_set)(struct sam_doc_set* set, const char* name);

/* Slot 2513. Appends a copy of the file name to the neutral training list; its count grows by
 * one. Nothing for a null name or when no memory. set not null. */
#define RVQB_SLOT_add_neu_train_sam_doc_set 2513
typedef void (*rvqb_fn_add_neu_train_sam_doc_set)(struct sam_doc_set* set, const char* name);

/* Slot 2516. Appends a copy of the file name to the positive test list; its count grows by one.
 * Nothing for a null name or when no memory. set not null. */
#define RVQB_SLOT_add_pos_test_sam_doc_set 2516
typedef void (*rvqb_fn_add_pos_test_sam_doc_set)(struct sam_doc_set* set, const char* name);

/* Slot 2512. Appends a copy of the file name to the negative test list; its count grows by one.
 * Nothing for a null name or when no memory. set not null. */
#define RVQB_SLOT_add_neg_test_sam_doc_set 2512
typedef void (*rvqb_fn_add_neg_test_sam_doc_set)(struct sam_doc_set* set, const char* name);

/* Slot 2514. Appends a copy of the file name to the neutral test list; its count grows by one.
 * Nothing for a null name or when no memory. set not null. */
#define RVQB_SLOT_add_neu_test_sam_doc_set 2514
typedef void (*rvqb_fn_add_neu_test_sam_doc_set)(struct sam_doc_set* set, const char* name);

/* Slot 2521. File name i of the positive training list of record (a sam_doc_set, or any record
 * holding a d_strings at offset 48), owned by the list; "" when i is past the list. */
#define RVQB_SLOT_get_pos_train_name_sam_doc_set 2521
typedef const char* (*rvqb_fn_get_pos_train_name_sam_doc_set)(const void* record, uint32_t i);

/* Slot 2522. File name i of the positive test list of record (a sam_doc_set, or any record
 * holding a d_strings at offset 64), owned by the list; "" when i is past the list. */
#define RVQB_SLOT_get_pos_test_name_sam_doc_set 2522
typedef const char* (*rvqb_fn_get_pos_test_name_sam_doc_set)(const void* record, uint32_t i);

/* Slot 2517. File name i of the negative training list of record (a sam_doc_set, or any record
 * holding a d_strings at offset 16), owned by the list; "" when i is past the list. */
#define RVQB_SLOT_get_neg_train_name_sam_doc_set 2517
typedef const char* (*rvqb_fn_get_neg_train_name_sam_doc_set)(const void* record, uint32_t i);

/* Slot 2519. File name i of the neutral training list of record (a sam_doc_set, or any record
 * holding a d_strings at offset 80), owned by the list; "" when i is past the list. */
#define RVQB_SLOT_get_neu_train_name_sam_doc_set 2519
typedef const char* (*rvqb_fn_get_neu_train_name_sam_doc_set)(const void* record, uint32_t i);

/* Slot 2520. File name i of the neutral test list of record (a sam_doc_set, or any record
 * holding a d_strings at offset 96), owned by the list; "" when i is past the list. */
#define RVQB_SLOT_get_neu_test_name_sam_doc_set 2520
typedef const char* (*rvqb_fn_get_neu_test_name_sam_doc_set)(const void* record, uint32_t i);

/* Slot 2506. How many file names the positive training list holds; set not null. */
#define RVQB_SLOT_get_pos_train_count_sam_doc_set 2506
typedef uint32_t (*rvqb_fn_get_pos_train_count_sam_doc_set)(const struct sam_doc_set* set);

/* Slot 2507. How many file names the positive test list holds; set not null. */
#define RVQB_SLOT_get_pos_test_count_sam_doc_set 2507
typedef uint32_t (*rvqb_fn_get_pos_test_count_sam_doc_set)(const struct sam_doc_set* set);

/* Slot 2502. How many file names the negative training list holds; set not null. */
#define RVQB_SLOT_get_neg_train_count_sam_doc_set 2502
typedef uint32_t (*rvqb_fn_get_neg_train_count_sam_doc_set)(const struct sam_doc_set* set);

/* Slot 2503. How many file names the negative test list holds; set not null. */
#define RVQB_SLOT_get_neg_test_count_sam_doc_set 2503
typedef uint32_t (*rvqb_fn_get_neg_test_count_sam_doc_set)(const struct sam_doc_set* set);

/* Slot 2504. How many file names the neutral training list holds; set not null. */
#define RVQB_SLOT_get_neu_train_count_sam_doc_set 2504
typedef uint32_t (*rvqb_fn_get_neu_train_count_sam_doc_set)(const struct sam_doc_set* set);

/* Slot 2505. How many file names the neutral test list holds; set not null. */
#define RVQB_SLOT_get_neu_test_count_sam_doc_set 2505
typedef uint32_t (*rvqb_fn_get_neu_test_count_sam_doc_set)(const struct sam_doc_set* set);

/* Slot 2510. The overall accuracy the last evaluation on the test lists stored: correct test
 * documents over all test documents (0 until one ran; never stored in the file form). set not
 * null. */
#define RVQB_SLOT_get_accuracy_sam_doc_set 2510
typedef float (*rvqb_fn_get_accuracy_sam_doc_set)(const struct sam_doc_set* set);

/* Slot 2509. The accuracy on the positive test documents the last evaluation stored (0 until one
 * ran); set not null. */
#define RVQB_SLOT_get_pos_accuracy_sam_doc_set 2509
typedef float (*rvqb_fn_get_pos_accuracy_sam_doc_set)(const struct sam_doc_set* set);

/* Slot 2508. The accuracy on the negative test documents the last evaluation stored (0 until one
 * ran); set not null. */
#define RVQB_SLOT_get_neg_accuracy_sam_doc_set 2508
typedef float (*rvqb_fn_get_neg_accuracy_sam_doc_set)(const struct sam_doc_set* set);

/* ---- configurable summarizer: document structure, scoring passes, selection and listings */

/* Slot 1259. An empty state; null when no memory. */
#define RVQB_SLOT_new_qb_summarizer_state 1259
typedef struct qb_summarizer_state* (*rvqb_fn_new_qb_summarizer_state)(void);

/* Slot 1275. Drops one reference to the document state on behalf of owner: nothing for null or
 * when owner is not its owner key; at a reference count greater than 1 lowers it by 1; otherwise
 * frees its text, its section, paragraph and sentence lists, scores and annotations, and the
 * record (never the summarizer or profile it points to). */
#define RVQB_SLOT_free_qb_summarizer_state 1275
typedef void (*rvqb_fn_free_qb_summarizer_state)(struct qb_summarizer_state* st, uint32_t owner);

/* Slot 1270. Empties the text, forgets the profile, sets every count to 0, clears the listing
 * flag and the annotations. */
#define RVQB_SLOT_reset_qb_summarizer_state 1270
typedef void (*rvqb_fn_reset_qb_summarizer_state)(struct qb_summarizer_state* st);

/* Slot 1271. Non-zero: the run prints its intermediate lists on standard output. */
#define RVQB_SLOT_set_listing_qb_summarizer_state 1271
typedef void (*rvqb_fn_set_listing_qb_summarizer_state)(struct qb_summarizer_state* st,
    int32_t listing);

/* Slot 1273. Selects the first profile named exactly name: 1, or 0 with the state unchanged. */
#define RVQB_SLOT_select_profile_qb_summarizer_state 1273
typedef int32_t (*rvqb_fn_select_profile_qb_summarizer_state)(struct qb_summarizer_state* st,
    const char* name, struct qb_summarizer* s);

/* Slot 1274. Cuts text (NUL-terminated) into sections, paragraphs and sentences under the
 * selected profile and gives every sentence its starting score. 0 for an HTML profile or without
 * a profile (nothing stored), else 1. */
#define RVQB_SLOT_split_document_qb_summarizer_state 1274
typedef int32_t (*rvqb_fn_split_document_qb_summarizer_state)(struct qb_summarizer_state* st,
    const char* text, struct qb_summarizer* s, struct qb_summarizer_options* o,
    struct qb_summarizer_workspace* w);

/* Slot 1260. Count 10, everything else 0; null when no memory. */
#define RVQB_SLOT_new_qb_summarizer_options 1260
typedef struct qb_summarizer_options* (*rvqb_fn_new_qb_summarizer_options)(void);

/* Slot 1288. Drops one reference to the options on behalf of owner: nothing for null or when
 * owner is not their owner key; at a reference count greater than 1 lowers it by 1; otherwise
 * frees the record. */
#define RVQB_SLOT_free_qb_summarizer_options 1288
typedef void (*rvqb_fn_free_qb_summarizer_options)(struct qb_summarizer_options* o, uint32_t owner);

/* Slot 1287. Sets the count and clears the ratio. */
#define RVQB_SLOT_set_sentence_count_qb_summarizer_options 1287
typedef void (*rvqb_fn_set_sentence_count_qb_summarizer_options)(struct qb_summarizer_options* o,
    uint32_t count);

/* Slot 1267. Sets the ratio and clears the count. */
#define RVQB_SLOT_set_ratio_qb_summarizer_options 1267
typedef void (*rvqb_fn_set_ratio_qb_summarizer_options)(struct qb_summarizer_options* o,
    float ratio);

/* Slot 1289. Sets the score threshold of a summary: a sentence must score at least the threshold
 * to be chosen, and a paragraph's best sentence is listed only when it scores more than the
 * threshold (0 when new). Nothing for null options. */
#define RVQB_SLOT_set_threshold_qb_summarizer_options 1289
typedef void (*rvqb_fn_set_threshold_qb_summarizer_options)(struct qb_summarizer_options* o,
    float threshold);

/* Slot 1290 (served by set_third_int_member). Stores value into the record's third 32-bit
 * member. */
#define RVQB_SLOT_set_listing_qb_summarizer_options 1290
typedef void (*rvqb_fn_set_listing_qb_summarizer_options)(void* record, int32_t value);

/* Slot 1268 (served by set_sixth_int_member). Stores value into the record's sixth 32-bit
 * member. */
#define RVQB_SLOT_set_best_per_paragraph_qb_summarizer_options 1268
typedef void (*rvqb_fn_set_best_per_paragraph_qb_summarizer_options)(void* record, int32_t value);

/* Slot 1292 (served by set_seventh_int_member). Stores value into the record's seventh 32-bit
 * member. */
#define RVQB_SLOT_set_splitting_qb_summarizer_options 1292
typedef void (*rvqb_fn_set_splitting_qb_summarizer_options)(void* record, int32_t value);

/* Slot 1353. Scratch for runs of s (concepts context, workspace and result for its important
 * concepts); null when no memory. */
#define RVQB_SLOT_new_qb_summarizer_workspace 1353
typedef struct qb_summarizer_workspace* (*rvqb_fn_new_qb_summarizer_workspace)(
    struct qb_summarizer* s);

/* Slot 1305. Drops one reference to the workspace on behalf of owner: nothing for null or when
 * owner is not its owner key; at a reference count greater than 1 lowers it by 1; otherwise
 * releases its heaps, scratch pools and important-concepts context, workspace and result, and
 * frees the record (never the summarizer it was built for). */
#define RVQB_SLOT_free_qb_summarizer_workspace 1305
typedef void (*rvqb_fn_free_qb_summarizer_workspace)(struct qb_summarizer_workspace* w,
    uint32_t owner);

/* Slot 1345. Summarizes text (NUL-terminated) with the profile named profile (null: the first)
 * into r: 1, or 0 when there is no such profile (r then only reset). */
#define RVQB_SLOT_summarize_qb_summarizer 1345
typedef int32_t (*rvqb_fn_summarize_qb_summarizer)(struct qb_summarizer_result* r, const char* text,
    const char* profile, struct qb_summarizer* s, struct qb_summarizer_options* o,
    struct qb_summarizer_workspace* w);

/* Slot 1272. Adds to the score of each sentence of the state the weight its section's definition
 * has in the state's profile, when that weight is greater than 0 (sentences forced in or
 * excluded keep their score; each addition is noted in the sentence's annotation). Nothing when
 * st or w is null or the state has no profile selected. */
#define RVQB_SLOT_weight_sections_qb_summarizer 1272
typedef void (*rvqb_fn_weight_sections_qb_summarizer)(struct qb_summarizer_state* st,
    struct qb_summarizer_workspace* w);

/* Slot 1264. Adds the position weight inside each run of sentences of one section, from the
 * run's start, centre or end as the section definition's mode says. */
#define RVQB_SLOT_weight_section_ranks_qb_summarizer 1264
typedef void (*rvqb_fn_weight_section_ranks_qb_summarizer)(struct qb_summarizer_state* st,
    struct qb_summarizer_workspace* w);

/* Slot 1263. Adds the position weight inside the document, from its start, centre or end. */
#define RVQB_SLOT_weight_document_rank_qb_summarizer 1263
typedef void (*rvqb_fn_weight_document_rank_qb_summarizer)(struct qb_summarizer_state* st,
    struct qb_summarizer_workspace* w);

/* Slot 1265. Adds the important concepts found in each sentence, weighted by how often their
 * text occurs against the most frequent one, and records the matches that special-concept
 * conditions name for the special-concepts pass (the recorded matches are dropped first). */
#define RVQB_SLOT_weight_important_concepts_qb_summarizer 1265
typedef void (*rvqb_fn_weight_important_concepts_qb_summarizer)(struct qb_summarizer_state* st,
    struct qb_summarizer* s, struct qb_summarizer_workspace* w);

/* Slot 1266. Applies the summarizer's special concepts (special type 1 only) and then the
 * profile's own, together with the recorded matches. */
#define RVQB_SLOT_weight_special_concepts_qb_summarizer 1266
typedef void (*rvqb_fn_weight_special_concepts_qb_summarizer)(struct qb_summarizer_state* st,
    struct qb_summarizer* s, struct qb_summarizer_workspace* w);

/* Slot 1262. A result with a new state; null when no memory. */
#define RVQB_SLOT_new_qb_summarizer_result 1262
typedef struct qb_summarizer_result* (*rvqb_fn_new_qb_summarizer_result)(void);

/* Slot 1346. Drops one reference to the result on behalf of owner: nothing for null or when
 * owner is not its owner key; at a reference count greater than 1 lowers it by 1; otherwise
 * frees the document state it owns, its summary and paragraph-best lists, and the record. */
#define RVQB_SLOT_free_qb_summarizer_result 1346
typedef void (*rvqb_fn_free_qb_summarizer_result)(struct qb_summarizer_result* r, uint32_t owner);

/* Slot 1341. Resets the state and sets both counts to 0. */
#define RVQB_SLOT_reset_qb_summarizer_result 1341
typedef void (*rvqb_fn_reset_qb_summarizer_result)(struct qb_summarizer_result* r);

/* Slot 1344. Chooses the summary from the scored sentences of r's state, replacing what r held:
 * the highest-scoring sentences whose score is at least the options' threshold, as many as the
 * options' sentence count (when 0, the ratio times the sentence count, rounded), listed in
 * document order. With the options' best-per-paragraph flag it also lists each paragraph's best
 * sentence when its score is greater than the threshold and not -1 (excluded). Nothing when r, o
 * or w is null. */
#define RVQB_SLOT_select_sentences_qb_summarizer_result 1344
typedef void (*rvqb_fn_select_sentences_qb_summarizer_result)(struct qb_summarizer_result* r,
    struct qb_summarizer_options* o, struct qb_summarizer_workspace* w);

/* Slot 1326. Summary entry position: 1, or 0 (outputs untouched) at or past the summary count.
 * Any output may be null. */
#define RVQB_SLOT_get_sentence_qb_summarizer_result 1326
typedef int32_t (*rvqb_fn_get_sentence_qb_summarizer_result)(uint32_t* sentence,
    struct d_string* text, float* score, uint32_t* start, uint32_t* end, uint32_t position,
    struct qb_summarizer_result* r);

/* Slot 1325. Paragraph-best entry position: 1, or 0 (outputs untouched) at or past that count.
 * Any output may be null. */
#define RVQB_SLOT_get_paragraph_best_qb_summarizer_result 1325
typedef int32_t (*rvqb_fn_get_paragraph_best_qb_summarizer_result)(uint32_t* paragraph,
    uint32_t* sentence, struct d_string* text, float* score, uint32_t* start, uint32_t* end,
    uint32_t position, struct qb_summarizer_result* r);

/* Slot 1342. How many paragraph-best sentences the last selection listed (the bound for
 * get_paragraph_best_qb_summarizer_result's position); 0 for null. */
#define RVQB_SLOT_get_paragraph_best_count_qb_summarizer_result 1342
typedef uint32_t (*rvqb_fn_get_paragraph_best_count_qb_summarizer_result)(
    struct qb_summarizer_result* r);

/* Slot 1343 (served by get_count_array). Returns the 32-bit member after the second
 * pointer-sized member (an array's count). */
#define RVQB_SLOT_get_summary_count_qb_summarizer_result 1343
typedef uint32_t (*rvqb_fn_get_summary_count_qb_summarizer_result)(void* record);

/* Slot 1298. out = the name of the section holding sentence's paragraph ("Initial", the heading,
 * or empty for markup documents and sentences past the count). */
#define RVQB_SLOT_get_section_name_qb_summarizer_result 1298
typedef void (*rvqb_fn_get_section_name_qb_summarizer_result)(struct d_string* out,
    struct qb_summarizer_result* r, uint32_t sentence);

/* Slot 1302. Section texts, with flag followed by " [SEC: <definition name>]". */
#define RVQB_SLOT_list_sections_qb_summarizer_state 1302
typedef uint32_t (*rvqb_fn_list_sections_qb_summarizer_state)(struct d_strings* out, int32_t flag,
    struct qb_summarizer_state* st, struct qb_summarizer_workspace* w);

/* Slot 1300. Paragraph texts, with flag followed by " [SEC: <name>]; [PAR: <number>]". */
#define RVQB_SLOT_list_paragraphs_qb_summarizer_state 1300
typedef uint32_t (*rvqb_fn_list_paragraphs_qb_summarizer_state)(struct d_strings* out, int32_t flag,
    struct qb_summarizer_state* st, struct qb_summarizer_workspace* w);

/* Slot 1303. Sentence texts in text order, or by decreasing score; with flag followed by the
 * sentence's annotation and " [REL: <score>]". */
#define RVQB_SLOT_list_sentences_qb_summarizer_state 1303
typedef uint32_t (*rvqb_fn_list_sentences_qb_summarizer_state)(struct d_strings* out, int32_t flag,
    int32_t by_score, struct qb_summarizer_state* st, struct qb_summarizer_workspace* w);

/* ---- sentiment rule generator */

/* Slot 2493. New generator with empty tables; null when no memory. */
#define RVQB_SLOT_new_sam_rule_generator 2493
typedef struct sam_rule_generator* (*rvqb_fn_new_sam_rule_generator)(void);

/* Slot 2541. Frees the tokenizers, taggers, compiled rules, concepts and tables, and ends the
 * parse repository when this generator started it; nothing for null. */
#define RVQB_SLOT_free_sam_rule_generator 2541
typedef void (*rvqb_fn_free_sam_rule_generator)(struct sam_rule_generator* g);

/* Slot 2542. Generates a sentiment rule project from config when its project type is exactly
 * "SAM": loads the tokenizers, taggers, rules and concepts config names, exports the corpus as
 * CRF training data, trains the CRF model at config's model path, reads it back, learns rules
 * from it and appends the project's SAM_RULE XML text to out (with no exported sentence or a
 * failed training, the text without learnt rules). The steps report their own failures. Nothing
 * for any other project type or a null argument. */
#define RVQB_SLOT_generate_project_sam_rule_generator 2542
typedef void (*rvqb_fn_generate_project_sam_rule_generator)(struct sam_rule_generator* g,
    const struct crf_config* config, struct d_string* out);

/* ---- document collections: field configuration, plugins and the document sender */

/* Slot 2598. New context with the defaults; null when no memory. */
#define RVQB_SLOT_new_coll_context 2598
typedef struct coll_context* (*rvqb_fn_new_coll_context)(void);

/* Slot 2802. The context of the configuration file at path; null ("Unable to open %s.", code 0)
 * when it does not open, null when no memory. */
#define RVQB_SLOT_load_config_coll_context 2802
typedef struct coll_context* (*rvqb_fn_load_config_coll_context)(const char* path);

/* Slot 2801. Releases one holder of the collection context: while additional holders remain,
 * their count drops by one; with none left, closes its preprocessor plugins and frees the
 * context and all it holds (owner is passed to its lists). Nothing for null. */
#define RVQB_SLOT_free_coll_context 2801
typedef void (*rvqb_fn_free_coll_context)(struct coll_context* c, int32_t owner);

/* Slot 2726. Empties the names, paths, markers, type table and name sets (see the .cpp); the std
 * and bol fields and the info and int counts stay. */
#define RVQB_SLOT_clear_coll_context 2726
typedef void (*rvqb_fn_clear_coll_context)(struct coll_context* c);

/* Slot 2680. The configuration text on standard output. */
#define RVQB_SLOT_print_config_coll_context 2680
typedef void (*rvqb_fn_print_config_coll_context)(struct coll_context* c);

/* Slot 2846. The configuration text: std fields (qqx ones as std), bol, info, url, authtype,
 * auth. Int fields, wildcard and qqx marks and dates are not written. */
#define RVQB_SLOT_write_config_coll_context 2846
typedef void (*rvqb_fn_write_config_coll_context)(FILE* f, struct coll_context* c);

/* Slot 2819. The binary form: a context with the defaults and only the std and int names; null
 * ("Incorrect file type") when the stream is cut short or malformed. */
#define RVQB_SLOT_read_coll_context 2819
typedef struct coll_context* (*rvqb_fn_read_coll_context)(FILE* f);

/* Slot 2847. Writes the binary form. */
#define RVQB_SLOT_write_coll_context 2847
typedef void (*rvqb_fn_write_coll_context)(FILE* f, struct coll_context* c);

/* Slot 2683. The number of text (std) fields of the collection context. */
#define RVQB_SLOT_get_nb_std_fields_coll_context 2683
typedef uint32_t (*rvqb_fn_get_nb_std_fields_coll_context)(struct coll_context* c);

/* Slot 2698. The name of text (std) field i (from 0) of the collection context; "" when i is
 * past the fields. The context owns the text; it stays valid until the context changes. */
#define RVQB_SLOT_get_std_field_name_coll_context 2698
typedef const char* (*rvqb_fn_get_std_field_name_coll_context)(struct coll_context* c, uint32_t i);

/* Slot 2706. The number of subfields (document elements feeding it) of text (std) field i of the
 * collection context; 0 when i is past the fields. */
#define RVQB_SLOT_get_nb_subfields_coll_context 2706
typedef uint32_t (*rvqb_fn_get_nb_subfields_coll_context)(struct coll_context* c, uint32_t i);

/* Slot 2770. Copies subfield j of std field i; 0 (out emptied) when j is not less than its
 * count. */
#define RVQB_SLOT_get_subfield_coll_context 2770
typedef int32_t (*rvqb_fn_get_subfield_coll_context)(struct d_string* out, struct coll_context* c,
    uint32_t i, uint32_t j);

/* Slot 2776. Copies the default of subfield j of field i; 1 when it is not empty. */
#define RVQB_SLOT_get_subfield_default_coll_context 2776
typedef int32_t (*rvqb_fn_get_subfield_default_coll_context)(struct d_string* out,
    struct coll_context* c, uint32_t i, uint32_t j);

/* Slot 2705. 1 when text field i also feeds the wildcard expander; 0 when it does not or when i
 * is not less than the text field count. */
#define RVQB_SLOT_is_wildcard_field_coll_context 2705
typedef int32_t (*rvqb_fn_is_wildcard_field_coll_context)(struct coll_context* c, uint32_t i);

/* Slots 2681 and 2682. The number of boolean (bol) fields of the collection context. */
#define RVQB_SLOT_get_nb_bool_fields_coll_context 2681
#define RVQB_SLOT_get_nb_bool_fields_coll_context_2 2682
typedef uint32_t (*rvqb_fn_get_nb_bool_fields_coll_context)(struct coll_context* c);

/* Slot 2697. The name of boolean (bol) field i (from 0) of the collection context; "" when i is
 * past the fields. The context owns the text; it stays valid until the context changes. */
#define RVQB_SLOT_get_bool_field_name_coll_context 2697
typedef const char* (*rvqb_fn_get_bool_field_name_coll_context)(struct coll_context* c, uint32_t i);

/* Slot 2780. Copies the name of boolean (bol) field i (from 0) of the collection context into
 * out; only out's first byte is set to 0 when i is past the fields. */
#define RVQB_SLOT_get_bool_field_coll_context 2780
typedef void (*rvqb_fn_get_bool_field_coll_context)(struct d_string* out, struct coll_context* c,
    uint32_t i);

/* Slot 2777. Copies the default of boolean (bol) field i into out and returns 1 when the field
 * has a default and it is not empty; else 0 with out emptied. */
#define RVQB_SLOT_get_bool_default_coll_context 2777
typedef int32_t (*rvqb_fn_get_bool_default_coll_context)(struct d_string* out,
    struct coll_context* c, uint32_t i);

/* Slot 2684. The number of info fields (values kept with each document) of the collection
 * context. */
#define RVQB_SLOT_get_nb_info_fields_coll_context 2684
typedef uint32_t (*rvqb_fn_get_nb_info_fields_coll_context)(struct coll_context* c);

/* Slot 2699. The name of info field i (from 0) of the collection context; "" when i is past the
 * fields. The context owns the text; it stays valid until the context changes. */
#define RVQB_SLOT_get_info_field_name_coll_context 2699
typedef const char* (*rvqb_fn_get_info_field_name_coll_context)(struct coll_context* c, uint32_t i);

/* Slot 2778. 1 when the copied default is not empty. */
#define RVQB_SLOT_get_info_default_coll_context 2778
typedef int32_t (*rvqb_fn_get_info_default_coll_context)(struct d_string* out,
    struct coll_context* c, uint32_t i);

/* Slot 2694. Appends name to the text (std) field names of the collection context unless it is
 * there already; the field so added has no subfields. Nothing when memory runs out. */
#define RVQB_SLOT_add_std_name_coll_context 2694
typedef void (*rvqb_fn_add_std_name_coll_context)(struct coll_context* c, const char* name);

/* Slot 2693. Appends name to the boolean (bol) field names of the collection context unless it
 * is there already. Nothing when memory runs out. */
#define RVQB_SLOT_add_bool_name_coll_context 2693
typedef void (*rvqb_fn_add_bool_name_coll_context)(struct coll_context* c, const char* name);

/* Slot 2695. Appends name to the info field names of the collection context unless it is there
 * already. Nothing when memory runs out. */
#define RVQB_SLOT_add_info_name_coll_context 2695
typedef void (*rvqb_fn_add_info_name_coll_context)(struct coll_context* c, const char* name);

/* Slot 2696. Appends name to the int field names of the collection context unless it is there
 * already. Nothing when memory runs out. */
#define RVQB_SLOT_add_int_name_coll_context 2696
typedef void (*rvqb_fn_add_int_name_coll_context)(struct coll_context* c, const char* name);

/* Slot 2689. Appends name to the extra names of the collection context (kept, never read by a
 * collection) unless it is there already. Nothing when memory runs out. */
#define RVQB_SLOT_add_extra_name_coll_context 2689
typedef void (*rvqb_fn_add_extra_name_coll_context)(struct coll_context* c, const char* name);

/* Slot 2704. Adds a text (std) field found in a document: nothing when a text field of that name
 * is known; else one more text field with one subfield of its own name and an empty default.
 * Stops short when memory runs out. */
#define RVQB_SLOT_add_std_field_coll_context 2704
typedef void (*rvqb_fn_add_std_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2701. Adds a boolean (bol) field found in a document: nothing when a boolean field of
 * that name is known; else one more boolean field without a default. Nothing when memory runs
 * out. */
#define RVQB_SLOT_add_bool_field_coll_context 2701
typedef void (*rvqb_fn_add_bool_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2702. Adds an info field found in a document: nothing when an info field of that name is
 * known; else one more info field without a default. Nothing when memory runs out. */
#define RVQB_SLOT_add_info_field_coll_context 2702
typedef void (*rvqb_fn_add_info_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2703. Appends the int field name without a check. */
#define RVQB_SLOT_add_int_field_coll_context 2703
typedef void (*rvqb_fn_add_int_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2700. Characters kept of an info value (0: all; 200 by default). */
#define RVQB_SLOT_set_max_info_coll_context 2700
typedef void (*rvqb_fn_set_max_info_coll_context)(struct coll_context* c, uint32_t n);

/* Slot 2707. Sets the name of the field that holds a document's URL to a copy of name (not null;
 * "" for none). */
#define RVQB_SLOT_set_url_field_coll_context 2707
typedef void (*rvqb_fn_set_url_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2687. Sets the name of the field that holds a document's authorization type to a copy of
 * name (not null; "" for none). */
#define RVQB_SLOT_set_authtype_field_coll_context 2687
typedef void (*rvqb_fn_set_authtype_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2686. Sets the name of the field that holds a document's authorization data to a copy of
 * name (not null; "" for none). */
#define RVQB_SLOT_set_auth_field_coll_context 2686
typedef void (*rvqb_fn_set_auth_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2685. 1 when both authorization names are set. */
#define RVQB_SLOT_has_auth_fields_coll_context 2685
typedef int32_t (*rvqb_fn_has_auth_fields_coll_context)(struct coll_context* c);

/* Slot 2708. Sets the name of the field that holds a document's x coordinate to a copy of name
 * (not null; "" for none). */
#define RVQB_SLOT_set_x_coord_field_coll_context 2708
typedef void (*rvqb_fn_set_x_coord_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2709. Sets the name of the field that holds a document's y coordinate to a copy of name
 * (not null; "" for none). */
#define RVQB_SLOT_set_y_coord_field_coll_context 2709
typedef void (*rvqb_fn_set_y_coord_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2710. Sets the name of the field that holds a document's z coordinate to a copy of name
 * (not null; "" for none). */
#define RVQB_SLOT_set_z_coord_field_coll_context 2710
typedef void (*rvqb_fn_set_z_coord_field_coll_context)(struct coll_context* c, const char* name);

/* Slot 2691. "all" makes (all, format) the only type; another key is appended unless present. */
#define RVQB_SLOT_add_doc_type_coll_context 2691
typedef void (*rvqb_fn_add_doc_type_coll_context)(struct coll_context* c, const char* key,
    const char* format);

/* Slot 2690. Binds the converter to every type of that key. */
#define RVQB_SLOT_set_converter_coll_context 2690
typedef void (*rvqb_fn_set_converter_coll_context)(struct coll_context* c, const char* key,
    int32_t (*converter)(struct d_string* out, const char* file_name, const char* text, void* data),
    void* data);

/* Slot 2692. Starts the plugin command and binds it to each key of keys (appending keys that are
 * not there). A plugin that cannot be started is fatal: reported with code 0 after "Cannot
 * launch document preprocessor plugin" on standard error. */
#define RVQB_SLOT_add_preprocessor_plugin_coll_context 2692
typedef void (*rvqb_fn_add_preprocessor_plugin_coll_context)(struct coll_context* c,
    struct d_strings* keys, const char* command);

/* Slot 3013. The type of a document name: with key 0 "all" index 0, else the key equal to the
 * text after the name's last '.' (the whole name without one). 1 with the index and (when format
 * is given) its format name copied; 0 when none matches. */
#define RVQB_SLOT_find_doc_type_coll_context 3013
typedef int32_t (*rvqb_fn_find_doc_type_coll_context)(uint32_t* index, struct d_string* format,
    const char* name, struct coll_context* c);

/* Slot 2609. New sender with no host; null when no memory. */
#define RVQB_SLOT_new_doc_sender_qix 2609
typedef struct doc_sender* (*rvqb_fn_new_doc_sender_qix)(void);

/* Slot 2810. Makes host (replacing the previous one) and port the server's address. */
#define RVQB_SLOT_set_host_doc_sender_qix 2810
typedef void (*rvqb_fn_set_host_doc_sender_qix)(struct doc_sender* s, const char* host,
    uint32_t port);

/* Slot 2809. 1 when the server accepted the document; 0 when it refused it, did not answer in
 * time or could not be reached. */
#define RVQB_SLOT_send_doc_doc_sender_qix 2809
typedef int32_t (*rvqb_fn_send_doc_doc_sender_qix)(struct doc_sender* s, const char* url,
    const char* text);

/* Slot 2808. Connects to the sender's document server and sends a command: the integers 1, 513
 * and argument (32-bit, network byte order), then reads the one-integer reply and closes the
 * connection. Every wait is bounded by the sender's time-out. 1 when the server accepted the
 * command (reply 0); 0 when it refused it (reply 1 and a message, which is read and dropped),
 * did not answer in time or could not be reached. */
#define RVQB_SLOT_send_command_doc_sender_qix 2808
typedef int32_t (*rvqb_fn_send_command_doc_sender_qix)(struct doc_sender* s, int32_t argument);

/* Slot 2716. The plugin side: answers convert requests on standard input and output with convert
 * (none: every result 0) until a stop request or the end of the input. Returns 0. */
#define RVQB_SLOT_run_preprocessor_plugin 2716
typedef int32_t (*rvqb_fn_run_preprocessor_plugin)(int32_t (*convert)(const char* key,
    const char* text, struct d_string* out, void* data), void* data);

/* ---- qbcjk: universal tokenizer loader, c_mdic kinds, 16-bit sentence reader */

/* Slot 1879. The tokenizer in the file at path. Null after "%s: cannot open file\n", "%s:
 * incorrect file type\n" (an unknown first word; a wrapped file whose checksum differs reports
 * "%s: corrupted file\n" first) or the kind's own report when its body cannot be read (the
 * object is released). */
#define RVQB_SLOT_load_u_tokenizer_o 1879
typedef struct u_tokenizer_o* (*rvqb_fn_load_u_tokenizer_o)(const char* path);

/* Slots 1854 and 1855. Copies the first sentence of text into out: units up to and including the
 * first of U+3002, U+FF0E, U+FE52, U+FF1F, U+FE56, U+FE57, U+FF01, or of ".", "?", "!" followed
 * by a space or the end; then a 0 unit. Returns the index behind the sentence (the whole length
 * without an end; 0 for an empty text). */
#define RVQB_SLOT_first_sentence_d_ustring 1854
#define RVQB_SLOT_first_sentence_d_ustring_2 1855
typedef uint32_t (*rvqb_fn_first_sentence_d_ustring)(struct d_ustring* out, const uint16_t* text);

/* Slot 1896. Converts length bytes of encoding through map to 16-bit text, takes the plain text
 * of that HTML and writes each token of tokenizer, then 0x000A, big-endian to file. */
#define RVQB_SLOT_write_tokens_html_u_tokenizer_o 1896
typedef void (*rvqb_fn_write_tokens_html_u_tokenizer_o)(FILE* file, const char* bytes,
    uint32_t length, uint32_t encoding, struct chmap* map, struct u_tokenizer_o* tokenizer);

/* Slot 1876 (served by load_tokenizer_o). The same operation under the name other modules use. */
#define RVQB_SLOT_load_from_file_tokenizer_o 1876
typedef struct tokenizer_o* (*rvqb_fn_load_from_file_tokenizer_o)(const char* path);

/* Slot 1887 (served by read_tokenizer_o). Reads the kind word and the kind's body. Null after
 * "Unknown tokenizer type." (prefixed with the reader's location) for a word no kind registers,
 * or when the kind's read slot attaches nothing (the object is released). */
#define RVQB_SLOT_read_cjk_tokenizer_o 1887
typedef struct tokenizer_o* (*rvqb_fn_read_cjk_tokenizer_o)(FILE* stream);

/* Slot 1955. A new state for t; null when no memory. Given a universal tokenizer
 * (u_tokenizer_o*, as load_u_tokenizer_o returns it, passed as t) it returns a u_tkzo_state*:
 * the way a host makes one. Release it with free_state_tokenizer_o. */
#define RVQB_SLOT_new_state_tokenizer_o 1955
typedef struct tkzo_state* (*rvqb_fn_new_state_tokenizer_o)(struct tokenizer_o* t);

/* Slot 1970. Returns the second pointer-sized member of the record held in the fifth one (the
 * token text of a tokenizing state, either kind). */
#define RVQB_SLOT_get_fifth_nested_buf 1970
typedef void* (*rvqb_fn_get_fifth_nested_buf)(void* record);

/* Slot 1944. A reader with a buffer of 1000 units; t is not read. Null when no memory. */
#define RVQB_SLOT_new_sentence_reader_uc_htagger 1944
typedef struct sentence_reader_utf16* (*rvqb_fn_new_sentence_reader_uc_htagger)(struct uhtagger* t);

/* Slot 1950. The first / next sentence of text without (or with) its terminator; r, or null when
 * none is left. ignored is not read. */
#define RVQB_SLOT_first_sentence_utf16 1950
typedef struct sentence_reader_utf16* (*rvqb_fn_first_sentence_utf16)(
    struct sentence_reader_utf16* r, const uint16_t* text, void* ignored);

/* Slot 1951. The first / next sentence of text without (or with) its terminator; r, or null when
 * none is left. ignored is not read. */
#define RVQB_SLOT_first_sentence_with_ends_utf16 1951
typedef struct sentence_reader_utf16* (*rvqb_fn_first_sentence_with_ends_utf16)(
    struct sentence_reader_utf16* r, const uint16_t* text);

/* Slot 1952. The first / next sentence of text without (or with) its terminator; r, or null when
 * none is left. ignored is not read. */
#define RVQB_SLOT_next_sentence_utf16 1952
typedef struct sentence_reader_utf16* (*rvqb_fn_next_sentence_utf16)(
    struct sentence_reader_utf16* r, const uint16_t* text, void* ignored);

/* Slot 1953. The first / next sentence of text without (or with) its terminator; r, or null when
 * none is left. ignored is not read. */
#define RVQB_SLOT_next_sentence_with_ends_utf16 1953
typedef struct sentence_reader_utf16* (*rvqb_fn_next_sentence_with_ends_utf16)(
    struct sentence_reader_utf16* r, const uint16_t* text);

/* Slot 1946. The buffer's units, the start and the end of the current sentence. */
#define RVQB_SLOT_get_text_sentence_reader 1946
typedef uint16_t* (*rvqb_fn_get_text_sentence_reader)(struct sentence_reader_utf16* r);

/* Slot 1947. The buffer's units, the start and the end of the current sentence. */
#define RVQB_SLOT_get_end_sentence_reader 1947
typedef uint32_t (*rvqb_fn_get_end_sentence_reader)(struct sentence_reader_utf16* r);

/* Slot 1948. The buffer's units, the start and the end of the current sentence. */
#define RVQB_SLOT_get_start_sentence_reader 1948
typedef uint32_t (*rvqb_fn_get_start_sentence_reader)(struct sentence_reader_utf16* r);

/* Slot 1949 (served by free_sentence_reader_with_owner_utf16). Releases r with owner 0. */
#define RVQB_SLOT_free_sentence_reader_utf16 1949
typedef void (*rvqb_fn_free_sentence_reader_utf16)(struct sentence_reader_utf16* r, void* ignored,
    uint32_t owner);

/* Slot 1959. Releases a UTF-16 sentence reader: nothing for another owner (or null); with more
 * than one reference a decrement; else frees its buffer and the reader. ignored is not read. */
#define RVQB_SLOT_release_sentence_reader_utf16 1959
typedef void (*rvqb_fn_release_sentence_reader_utf16)(void* ignored,
    struct sentence_reader_utf16* r, uint32_t owner);

/* Slot 1836. No automaton, room for 100 strings, count 0; null when no memory. */
#define RVQB_SLOT_new_c_mdic_predef 1836
typedef struct c_mdic_predef* (*rvqb_fn_new_c_mdic_predef)(void);

/* Slot 1844. The longest word at the start of text: its length in units, its number in number; 0
 * (number untouched) when none. */
#define RVQB_SLOT_longest_word_c_mdic 1844
typedef uint32_t (*rvqb_fn_longest_word_c_mdic)(const uint16_t* text, struct c_mdic* d,
    uint32_t* number);

/* Slot 1877. Null after "%s: cannot open file", "%s: empty file" or "%s: incorrect file type"
 * with the path when the file cannot be opened or its first word is not 1, or after "Incorrect
 * file type" (a body cut short) or a part's own report. */
#define RVQB_SLOT_load_c_mdic_predef 1877
typedef struct c_mdic_predef* (*rvqb_fn_load_c_mdic_predef)(const char* path);

/* Slot 1881. Writes the file; nothing when it cannot be opened. */
#define RVQB_SLOT_save_c_mdic_predef 1881
typedef void (*rvqb_fn_save_c_mdic_predef)(const char* path, struct c_mdic_predef* p);

/* Slot 1923. Frees the predefined words (their automaton released for owner) and the record;
 * nothing for null. */
#define RVQB_SLOT_free_c_mdic_predef 1923
typedef void (*rvqb_fn_free_c_mdic_predef)(struct c_mdic_predef* p, uint32_t owner);

/* Slot 1956. Loads the tokenizer file at path as the sub-tokenizer of a c_mdic kind; nothing for
 * another kind, a missing path or a file that does not load. */
#define RVQB_SLOT_load_tokenizer_c_mdic 1956
typedef void (*rvqb_fn_load_tokenizer_c_mdic)(struct u_tokenizer_o* t, const char* path);

/* Slot 1957. Loads the automaton file at path as the weight automaton of a c_mdic kind (the one
 * it replaces released); nothing for another kind or a missing path. */
#define RVQB_SLOT_load_weights_c_mdic 1957
typedef void (*rvqb_fn_load_weights_c_mdic)(struct u_tokenizer_o* t, const char* path);

/* Slot 1963. The lattice kind over NUL-terminated UTF-8: positions then report byte offsets.
 * Null for an object of another kind word than 32120324. */
#define RVQB_SLOT_first_token_utf8_c_mdic 1963
typedef struct u_tkzo_state* (*rvqb_fn_first_token_utf8_c_mdic)(struct u_tokenizer_o* t,
    struct u_tkzo_state* state, const char* text);

/* Slot 1964. The lattice kind over NUL-terminated UTF-8: positions then report byte offsets.
 * Null for an object of another kind word than 32120324. */
#define RVQB_SLOT_next_token_utf8_c_mdic 1964
typedef struct u_tkzo_state* (*rvqb_fn_next_token_utf8_c_mdic)(struct u_tokenizer_o* t,
    struct u_tkzo_state* state, const char* ignored);

/* ---- categorization server client */

/* Slot 2496. Appends one server; -1 (nothing changes) for no client, no host or a port of 0 or
 * less, else 0. */
#define RVQB_SLOT_add_server_vindal_client 2496
typedef int32_t (*rvqb_fn_add_server_vindal_client)(struct vindal_client* client, const char* host,
    int32_t port);

/* ---- qbcjk: Korean dictionary, its tokenizer kind and the tokenizer build */

/* Slot 1867. The analysis text of word into out: the stem, ':' and "VP" or "AD" with result 1
 * for an adjective or verb form whose stem rule applies; else every best analysis (morpheme ':'
 * tag '/' ... '|') and 0. Makes its own work. */
#define RVQB_SLOT_analyze_word_k_mdic 1867
typedef int32_t (*rvqb_fn_analyze_word_k_mdic)(struct d_ustring* out, const uint16_t* word,
    struct u_tokenizer_o* t);

/* Slot 1905. Builds the file at output. A tag name that is empty or holds '/', '\\', ".." or a
 * control character stops the build before any file is written ("Invalid tag name (%s)\n"); an
 * input or work file that cannot be opened stops it with "Unable to open %s." ("I can't open
 * pattern file.\n" for the pattern file), and no output file is made. A stem list without a
 * non-empty line leaves that pass's dictionary and stem rules out. */
#define RVQB_SLOT_build_korean_tokenizer 1905
typedef void (*rvqb_fn_build_korean_tokenizer)(const char* output, struct d_strings* list_paths,
    struct d_strings* tag_names, uint32_t n, const char* verb_stems, const char* verb_endings,
    const char* adjective_stems, const char* adjective_endings, const char* pattern,
    const char* scores, const char* sub_tokenizer, const char* work_dir);

/* Slot 1921. 0 when the state's current token came from the sub-tokenizer or an other-script
 * run; else the number of analyses of its text (no scoring), their positions and tag names in
 * the outputs, the tag ids in the state. */
#define RVQB_SLOT_analyze_token_k_mdic 1921
typedef uint32_t (*rvqb_fn_analyze_token_k_mdic)(struct int_array* positions,
    struct d_ustring* tag_names, struct u_tkzo_state* state, struct u_tokenizer_o* t);

/* Slot 1965. Span mode (0: whole Hangul runs). */
#define RVQB_SLOT_set_split_k_mdic 1965
typedef void (*rvqb_fn_set_split_k_mdic)(struct u_tokenizer_o* t, uint32_t value);

/* Slot 1966. The option word: stored and written, read by nothing. */
#define RVQB_SLOT_set_option_k_mdic 1966
typedef void (*rvqb_fn_set_option_k_mdic)(struct u_tokenizer_o* t, uint32_t value);

/* Slot 1969. How the state's current token was made (K_TOKEN_*), 0 before any. */
#define RVQB_SLOT_get_token_kind_k_mdic 1969
typedef uint32_t (*rvqb_fn_get_token_kind_k_mdic)(struct u_tkzo_state* state);

/* ---- Chinese segmentation dictionary, c_mdic compiler, new-word discovery */

/* Slot 1849. The dictionary of the kind-12354039 file at base with the sources added: its tags
 * keep their numbers and new tag texts are numbered after them. A null base builds from the
 * sources alone. Null after "can't open tmp.combined.txt", when the sub-tokenizer file does not
 * load, when no memory, and after "Incorrect file type in %s." when base does not load as that
 * kind. */
#define RVQB_SLOT_update_c_seg_dic 1849
typedef struct c_seg_dic* (*rvqb_fn_update_c_seg_dic)(const char* words, const char* templates,
    const char* regexes, const char* base, const char* tokenizer, const char* work_dir,
    const char* sorted_words);

/* Slot 1850. A new dictionary; null after "can't open tmp.combined.txt", when the sub-tokenizer
 * file does not load, or when no memory. */
#define RVQB_SLOT_build_c_seg_dic 1850
typedef struct c_seg_dic* (*rvqb_fn_build_c_seg_dic)(const char* words, const char* templates,
    const char* regexes, const char* tokenizer, const char* work_dir, const char* sorted_words);

/* Slot 1882. Writes u32 12354039 and the body to path: 0, or -1 after "Unable to open %s.". */
#define RVQB_SLOT_save_c_seg_dic 1882
typedef int32_t (*rvqb_fn_save_c_seg_dic)(const char* path, struct c_seg_dic* d);

/* Slot 1930. Releases the automaton and the tag list with owner, the sub-tokenizer through its
 * free slot with owner, and frees the record. Nothing for null. */
#define RVQB_SLOT_free_c_seg_dic 1930
typedef void (*rvqb_fn_free_c_seg_dic)(struct c_seg_dic* d, uint32_t owner);

/* Slot 1936. Sets the split flag of the dictionary of a kind-12354039 object. */
#define RVQB_SLOT_set_split_c_seg_dic 1936
typedef void (*rvqb_fn_set_split_c_seg_dic)(struct u_tokenizer_o* t, uint32_t value);

/* Slot 1888. The predefined dictionary of the word list, its numbers starting at the info count
 * of start (0 without start). Null after "can't open working directory" or when no memory. A
 * word list that cannot be read reports "there is an error in the dictionary" and counts as
 * empty. */
#define RVQB_SLOT_build_c_mdic_predef 1888
typedef struct c_mdic_predef* (*rvqb_fn_build_c_mdic_predef)(const char* words,
    const char* work_dir, struct c_mdic_predef* start, struct chmap* map);

/* Slot 1903. Writes a compiled dictionary file (u32 89134133, the lattice kind) from the
 * predefined dictionary file, the word list (or none) and the ASCII sub-tokenizer file. Writes
 * nothing after "can't build without predef dictionary\n" (no path, or a file that does not
 * load), "can't build without tokenizer file\n" (no path) or the tokenizer loader's report, all
 * given before the word list is compiled; nor after "predef dictionary info wrong\n", the word
 * list's reports that stop a build, or "Unable to open %s." for the output. */
#define RVQB_SLOT_build_c_mdic 1903
typedef void (*rvqb_fn_build_c_mdic)(const char* output, const char* predef, const char* words,
    const char* work_dir, const char* tokenizer, struct chmap* map);

/* Slot 1851. Clears starts and ends and appends the byte range [start, end) of each finding in
 * the length bytes of text (encoding 84: 16-bit units in memory order; else decoded through
 * map). Returns the number of findings; 0 as well for an encoding whose byte offsets cannot be
 * given (after the decoder's warning). */
#define RVQB_SLOT_find_new_words_u_tokenizer_o 1851
typedef uint32_t (*rvqb_fn_find_new_words_u_tokenizer_o)(struct int_array* starts,
    struct int_array* ends, const char* text, uint32_t length, uint32_t encoding, uint32_t m,
    struct u_tokenizer_o* tokenizer, struct chmap* map);

/* Slot 1897. Counts, over the documents named one per line by the list file, in how many
 * documents each finding occurs (the documents decoded through map and searched as UTF-8), and
 * writes each string found in at least threshold documents, one per line in order of first
 * appearance, to the output file. An unreadable document is empty; an unreadable list gives no
 * lines; an output that cannot be created writes nothing after "Unable to open %s.". */
#define RVQB_SLOT_count_new_words_files_u_tokenizer_o 1897
typedef void (*rvqb_fn_count_new_words_files_u_tokenizer_o)(const char* output, const char* list,
    uint32_t encoding, struct chmap* map, struct u_tokenizer_o* tokenizer, uint32_t m,
    uint32_t threshold);

/* Slot 1900. Writes "%s [%d-%d]\n" (the finding's bytes, its start and end) per finding of the
 * text file into the report file; a file that cannot be read is an empty text. Writes nothing
 * after "Unable to open %s." for the report. */
#define RVQB_SLOT_find_new_words_file_u_tokenizer_o 1900
typedef void (*rvqb_fn_find_new_words_file_u_tokenizer_o)(const char* report, const char* path,
    uint32_t encoding, struct chmap* map, struct u_tokenizer_o* tokenizer, uint32_t m);

/* ---- index builder, term chunks and virtual documents */

/* Slot 2644. Stores the host's document callback (host_document_callback) and its data as the
 * build's document source. */
#define RVQB_SLOT_attach_collection_qix_builder 2644
typedef void (*rvqb_fn_attach_collection_qix_builder)(struct qix_builder* b, void* callback,
    void* data);

/* Slot 2654. Ends the builder's reading run (closing P.ctx and P.expt and the log), writes its
 * last chunk and saves the alphabet to P.alph (P the builder's prefix), then makes the index
 * record of the builder's tables and chunks: P.toc is written (and P.expo when the configuration
 * has wildcard fields). Returns the index, or null when P.toc cannot be created ("can't open toc
 * file\n", code 0), a chunk cannot be read or memory runs out. The three last arguments are not
 * read; the builder stays the caller's. */
#define RVQB_SLOT_finish_build_qix_builder 2654
typedef struct qix* (*rvqb_fn_finish_build_qix_builder)(struct qix_builder* b, void*, void*, void*);

/* Slot 2655. The index builder's field configuration, or null when none is set. The builder owns
 * it: do not free it; it stays valid until the builder takes another configuration or is freed. */
#define RVQB_SLOT_get_fields_qix_builder 2655
typedef struct coll_context* (*rvqb_fn_get_fields_qix_builder)(struct qix_builder* b);

/* Slot 2656. The number of text fields of the index builder's field configuration; 0 when none
 * is set. */
#define RVQB_SLOT_count_fields_qix_builder 2656
typedef uint32_t (*rvqb_fn_count_fields_qix_builder)(struct qix_builder* b);

/* Slot 2658. The index builder's sentence tokenizer, or null when it has none. The builder holds
 * it: do not free it. */
#define RVQB_SLOT_get_sentence_tokenizer_qix_builder 2658
typedef struct sentence_tkzo* (*rvqb_fn_get_sentence_tokenizer_qix_builder)(struct qix_builder* b);

/* Slot 2659. The index builder's word tokenizer, or null when it has none. The builder holds it:
 * do not free it. */
#define RVQB_SLOT_get_tokenizer_qix_builder 2659
typedef struct tokenizer_o* (*rvqb_fn_get_tokenizer_qix_builder)(struct qix_builder* b);

/* Slot 2660. Starts a build run: its work objects, the context file (P.ctx) and the log. */
#define RVQB_SLOT_start_build_qix_builder 2660
typedef void (*rvqb_fn_start_build_qix_builder)(struct qix_builder* b);

/* Slot 2661. With flag not 0: writes the last chunk and the alphabet, then makes the index from
 * the builder; the index, or null. With flag 0 writes no chunk and gives null. */
#define RVQB_SLOT_end_build_qix_builder 2661
typedef struct qix* (*rvqb_fn_end_build_qix_builder)(struct qix_builder* b, uint32_t flag, void*,
    void*);

/* Slot 2662. Makes fields the index builder's field configuration, which the builder owns from
 * then on (it releases it); the configuration held before, when another, is released. The
 * builder's int-field count and authorization flag follow the new configuration. */
#define RVQB_SLOT_set_fields_qix_builder 2662
typedef void (*rvqb_fn_set_fields_qix_builder)(struct qix_builder* b, struct coll_context* fields);

/* Slot 2663. Stores the converter (a doc_type_converter) and its data under the key. */
#define RVQB_SLOT_set_converter_qix_builder 2663
typedef void (*rvqb_fn_set_converter_qix_builder)(struct qix_builder* b, const char* key,
    void* converter, void* data);

/* Slot 2664. The number (from 0) of the text field called name in the index builder's field
 * configuration; 100000000 when no configuration is set, name is null or no text field has that
 * name. */
#define RVQB_SLOT_find_field_qix_builder 2664
typedef uint32_t (*rvqb_fn_find_field_qix_builder)(struct qix_builder* b, const char* name);

/* Slot 2665. Sets whether the index builder keeps concordance data (the index tool's -ccd flag):
 * nonzero marks the built index as holding it, 0 does not. */
#define RVQB_SLOT_set_ccd_qix_builder 2665
typedef void (*rvqb_fn_set_ccd_qix_builder)(struct qix_builder* b, uint32_t flag);

/* Slot 2666. Sets the context level the index builder records with each word (the index tool's
 * -ctx value; 0 records none); the built index carries it. */
#define RVQB_SLOT_set_ctx_level_qix_builder 2666
typedef void (*rvqb_fn_set_ctx_level_qix_builder)(struct qix_builder* b, uint32_t level);

/* Slot 2667. Adds the documents of a virtual document set. */
#define RVQB_SLOT_add_vdoc_set_qix_builder 2667
typedef void (*rvqb_fn_add_vdoc_set_qix_builder)(struct qix_builder* b, struct qix_vdoc_set* set,
    struct query_context* q);

/* Slot 2669. The sentence tokenizer of the builder (held with one more reference); 1, or 0 when
 * there is nothing to set. */
#define RVQB_SLOT_set_sentence_tokenizer_qix_builder 2669
typedef int32_t (*rvqb_fn_set_sentence_tokenizer_qix_builder)(struct qix_builder* b,
    struct sentence_tkzo* tokenizer);

/* Slot 2670. The word tokenizer (held with one more reference); 1, or 0 when there is nothing to
 * set. */
#define RVQB_SLOT_set_tokenizer_qix_builder 2670
typedef int32_t (*rvqb_fn_set_tokenizer_qix_builder)(struct qix_builder* b,
    struct tokenizer_o* tokenizer);

/* Slot 2671. The sentence tokenizer of a sentence tokenizer file for the builder; 1, or 0 when
 * it does not load. */
#define RVQB_SLOT_load_sentence_tokenizer_qix_builder 2671
typedef int32_t (*rvqb_fn_load_sentence_tokenizer_qix_builder)(struct qix_builder* b,
    const char* path);

/* Slot 2672. The word tokenizer of a tokenizer file; 1, or 0 when it does not load. */
#define RVQB_SLOT_load_tokenizer_qix_builder 2672
typedef int32_t (*rvqb_fn_load_tokenizer_qix_builder)(struct qix_builder* b, const char* path);

/* Slot 2679. Frees the builder and all it holds; nothing for null. */
#define RVQB_SLOT_free_qix_builder 2679
typedef void (*rvqb_fn_free_qix_builder)(struct qix_builder* builder, int32_t owner);

/* Slot 2717. Empty builder with the chunk memory limit; null when no memory. */
#define RVQB_SLOT_new_plain_qix_builder 2717
typedef struct qix_builder* (*rvqb_fn_new_plain_qix_builder)(uint32_t chunk_limit);

/* Slot 2729. New builder from an option map; null when the map is null, or when a character
 * normalizer is asked for and cannot be loaded. */
#define RVQB_SLOT_new_qix_builder 2729
typedef struct qix_builder* (*rvqb_fn_new_qix_builder)(void* ignored, struct string_map* options);

/* Slot 2811. Frees the buffer; nothing for null. */
#define RVQB_SLOT_free_qix_chunk_buffer 2811
typedef void (*rvqb_fn_free_qix_chunk_buffer)(struct qix_chunk_buffer* b);

/* Slot 2605. A new virtual-document collection with no document set attached, released through
 * its release slot; null when no memory. */
#define RVQB_SLOT_new_qix_vdoc_collection 2605
typedef struct doc_collection* (*rvqb_fn_new_qix_vdoc_collection)(void);

/* Slot 2629. An empty token buffer; null when no memory. */
#define RVQB_SLOT_new_qix_vdoc_field 2629
typedef struct qix_vdoc_field* (*rvqb_fn_new_qix_vdoc_field)(void);

/* Slot 2731. A document set with one empty token buffer per field of the configuration; null
 * when no memory. */
#define RVQB_SLOT_new_qix_vdoc_set 2731
typedef struct qix_vdoc_set* (*rvqb_fn_new_qix_vdoc_set)(struct coll_context* fields);

/* Slot 2746. Empties every field, the URL and the info; date 0, to date 100000000. */
#define RVQB_SLOT_clear_qix_vdoc_set 2746
typedef void (*rvqb_fn_clear_qix_vdoc_set)(struct qix_vdoc_set* s);

/* Slot 2747. Empties the buffer. */
#define RVQB_SLOT_clear_qix_vdoc_field 2747
typedef void (*rvqb_fn_clear_qix_vdoc_field)(struct qix_vdoc_field* f);

/* Slot 2755. Field i becomes a copy of source; 1, or 0 for a field number out of range or no
 * memory. */
#define RVQB_SLOT_copy_field_qix_vdoc_set 2755
typedef int32_t (*rvqb_fn_copy_field_qix_vdoc_set)(struct qix_vdoc_set* s, uint32_t i,
    struct qix_vdoc_field* source);

/* Slot 2756. Appends the word text to the field named field of the document set at the position
 * and sentence of its last token (an alternative form of that word; position 0, sentence 0 for a
 * first token). 1 when added; 0 with "invalid field name\n" (code 0) for an unknown or null
 * field name, 0 for a null text or when no memory. */
#define RVQB_SLOT_add_token_same_qix_vdoc_set 2756
typedef int32_t (*rvqb_fn_add_token_same_qix_vdoc_set)(struct qix_vdoc_set* s, const char* field,
    const char* text);

/* Slot 2757. Records the boolean field term of the info line field=value among the set's boolean
 * terms and, when the document set has a field named field, appends the field term
 * "stbt-<field>-" and value trimmed of blanks to it (position, sentence and kind 0). 1 when the
 * term went into a field; 0 when no field has that name, field or value is null, or no memory. */
#define RVQB_SLOT_add_info_line_qix_vdoc_set 2757
typedef int32_t (*rvqb_fn_add_info_line_qix_vdoc_set)(struct qix_vdoc_set* s, const char* field,
    const char* value);

/* Slot 2758. Appends the word text to the field named field of the document set, at the position
 * after its last token, in its last token's sentence (position 0, sentence 0 for a first token).
 * 1 when added; 0 with "invalid field name\n" (code 0) for an unknown or null field name, 0 for
 * a null text or when no memory. */
#define RVQB_SLOT_add_token_next_qix_vdoc_set 2758
typedef int32_t (*rvqb_fn_add_token_next_qix_vdoc_set)(struct qix_vdoc_set* s, const char* field,
    const char* text);

/* Slot 2759. Appends the word text to the field named field of the document set as the start of
 * a new sentence: position 0, the sentence after its last token's (sentence 0 for a first
 * token). 1 when added; 0 with "invalid field name\n" (code 0) for an unknown or null field
 * name, 0 for a null text or when no memory. */
#define RVQB_SLOT_add_token_next_sentence_qix_vdoc_set 2759
typedef int32_t (*rvqb_fn_add_token_next_sentence_qix_vdoc_set)(struct qix_vdoc_set* s,
    const char* field, const char* text);

/* Slot 2760. Appends text to the field named field of the document set as a token with the given
 * position, sentence and kind (1 a word, 0 a field term). With whole nonzero the token is the
 * field term "stbt-<field>-" and text trimmed of blanks, and the value's boolean field term is
 * recorded among the set's boolean terms. 1 when added; 0 with "invalid field name\n" (code 0)
 * for an unknown or null field name, 0 for a null text or when no memory. */
#define RVQB_SLOT_add_field_text_qix_vdoc_set 2760
typedef int32_t (*rvqb_fn_add_field_text_qix_vdoc_set)(struct qix_vdoc_set* s, const char* field,
    const char* text, uint32_t position, uint32_t sentence, uint32_t kind, uint32_t whole);

/* Slot 2761. Sets the info text kept with the document set's document to a copy of info (null
 * stores ""). Unchanged when memory runs out. */
#define RVQB_SLOT_set_info_qix_vdoc_set 2761
typedef void (*rvqb_fn_set_info_qix_vdoc_set)(struct qix_vdoc_set* s, const char* info);

/* Slot 2762. Sets the value the index sorts the document set's document by (its int sorter
 * value). */
#define RVQB_SLOT_set_sort_qix_vdoc_set 2762
typedef void (*rvqb_fn_set_sort_qix_vdoc_set)(struct qix_vdoc_set* s, uint32_t value);

/* Slot 2763. Frees the set with its fields (an additional holder only drops its count). */
#define RVQB_SLOT_free_qix_vdoc_set 2763
typedef void (*rvqb_fn_free_qix_vdoc_set)(struct qix_vdoc_set* s, int32_t owner);

/* Slot 2764. Sets the end date of the document set's document (100000000: none). */
#define RVQB_SLOT_set_to_date_qix_vdoc_set 2764
typedef void (*rvqb_fn_set_to_date_qix_vdoc_set)(struct qix_vdoc_set* s, uint32_t date);

/* Slot 2765. Sets the URL of the document set's document to a copy of url (null stores "").
 * Unchanged when memory runs out. */
#define RVQB_SLOT_set_url_qix_vdoc_set 2765
typedef void (*rvqb_fn_set_url_qix_vdoc_set)(struct qix_vdoc_set* s, const char* url);

/* Slot 2766. Sets the x coordinate of the document set's document. */
#define RVQB_SLOT_set_x_qix_vdoc_set 2766
typedef void (*rvqb_fn_set_x_qix_vdoc_set)(struct qix_vdoc_set* s, float v);

/* Slot 2767. Sets the y coordinate of the document set's document. */
#define RVQB_SLOT_set_y_qix_vdoc_set 2767
typedef void (*rvqb_fn_set_y_qix_vdoc_set)(struct qix_vdoc_set* s, float v);

/* Slot 2768. Sets the z coordinate of the document set's document. */
#define RVQB_SLOT_set_z_qix_vdoc_set 2768
typedef void (*rvqb_fn_set_z_qix_vdoc_set)(struct qix_vdoc_set* s, float v);

/* Slot 2769. Frees the virtual-document token buffer with its token texts and records; nothing
 * for null. Only for a buffer the caller made: a document set frees its own field buffers. */
#define RVQB_SLOT_free_qix_vdoc_field 2769
typedef void (*rvqb_fn_free_qix_vdoc_field)(struct qix_vdoc_field* f);

/* Slot 2794. Appends a token; returns its stored text, null when no memory. */
#define RVQB_SLOT_add_text_qix_vdoc_field 2794
typedef const char* (*rvqb_fn_add_text_qix_vdoc_field)(struct qix_vdoc_field* f, uint32_t position,
    uint32_t kind, uint32_t sentence, const char* text);

/* Slot 2996. A new virtual-document collection that gives the builder the document of the set s,
 * holding one more reference to s (released with the collection); null when no memory. */
#define RVQB_SLOT_new_qix_vdoc_collection_with_data 2996
typedef struct doc_collection* (*rvqb_fn_new_qix_vdoc_collection_with_data)(struct qix_vdoc_set* s);

/* ---- sentiment model objects, hybrid models and their settings */

/* Slot 2486. Every field zero: no kind, no model, no operation. */
#define RVQB_SLOT_new_blank_sam_o 2486
typedef struct sam_o* (*rvqb_fn_new_blank_sam_o)(void);

/* Slot 2487. Hybrid kind, an empty hybrid (neither part). */
#define RVQB_SLOT_new_hybrid_sam_o 2487
typedef struct sam_o* (*rvqb_fn_new_hybrid_sam_o)(void);

/* Slot 2488. Rule-based kind, an empty rule-based model. */
#define RVQB_SLOT_new_rule_sam_o 2488
typedef struct sam_o* (*rvqb_fn_new_rule_sam_o)(void);

/* Slot 2489. Statistical kind, a zeroed statistical model. */
#define RVQB_SLOT_new_stat_sam_o 2489
typedef struct sam_o* (*rvqb_fn_new_stat_sam_o)(void);

/* Slot 2585. A linked hybrid of the models of a rule-based and a statistical object (which keep
 * them); null for any other pair. */
#define RVQB_SLOT_link_sam_o 2585
typedef struct sam_o* (*rvqb_fn_link_sam_o)(struct sam_o* rule_object, struct sam_o* stat_object);

/* Slot 2586. New sentiment object whose model is built from the arguments. Selector 0: a
 * rule-based model from the project, its rule file and resources (arguments 2 to 13,
 * project_path to ignore_fields). Selector 1: a statistical model trained from the three class
 * directories, report, log, data and stop-word paths (arguments 14 to 23), with the tokenizer,
 * sentence tokenizer, H tagger, universal tagger and concepts paths (arguments 4, 5, 6, 7 and 9)
 * as its resources, and mode, share and threshold (arguments 24 to 26). Any other selector: a
 * hybrid of both, built from all the arguments. The object has no model when the build failed
 * (has_model_sam_o tells). Null when no memory. */
#define RVQB_SLOT_new_built_sam_o 2586
typedef struct sam_o* (*rvqb_fn_new_built_sam_o)(int32_t selector, const char* project_path,
    const char* rule_file_path, const char* tokenizer_path, const char* sentence_tokenizer_path,
    const char* htagger_path, const char* uhtagger_path, const char* case_mapping_path,
    const char* concepts_path, const char* qlp_package_path, const char* qlp_context_path,
    const char* default_fields, const char* ignore_fields, const char* positive_dir,
    const char* negative_dir, const char* neutral_dir, const char* report_path,
    const char* log_path, const char* data1, const char* data2, const char* data3,
    const char* constant_stopwords, const char* runtime_stopwords, uint32_t mode, float share,
    float threshold);

/* Slot 2545. 1 when the kind is statistical or hybrid (a linked hybrid is not), else 0. */
#define RVQB_SLOT_is_statistical_sam_o 2545
typedef int32_t (*rvqb_fn_is_statistical_sam_o)(struct sam_o* object);

/* Slot 2546. 1 when the object holds a model, else 0. */
#define RVQB_SLOT_has_model_sam_o 2546
typedef int32_t (*rvqb_fn_has_model_sam_o)(struct sam_o* object);

/* Slot 2547. Adds a run-time stop word to the statistical model or statistical part through the
 * object's slot: 0 when added; 1 when the slot is empty, for another kind or no model. */
#define RVQB_SLOT_add_stop_word_sam_o 2547
typedef int32_t (*rvqb_fn_add_stop_word_sam_o)(struct sam_o* object, const char* word);

/* Slot 2548. Loads the sentiment model file at path into the object through its load slot: 0
 * when loaded (the old model then released); 1 when the slot is empty, for no path, a file that
 * does not open or carries another tag, a version other than 1 ("Unknown version of sam object",
 * code 0), an unknown kind or a model its reader refuses (the object then unchanged). */
#define RVQB_SLOT_load_sam_o 2548
typedef int32_t (*rvqb_fn_load_sam_o)(struct sam_o* object, const char* path);

/* Slot 2549. Saves the object's model as a sentiment model file at path through its save slot (a
 * temporary file renamed over path when complete): 0 when saved; 1, any existing file untouched,
 * when the slot is empty, for no path, a file that cannot be made, no model, or a model its
 * writer refuses. */
#define RVQB_SLOT_save_sam_o 2549
typedef int32_t (*rvqb_fn_save_sam_o)(struct sam_o* object, const char* path);

/* Slot 2550. Reads an embedded model (its kind word, then its form) from stream into the object
 * through its read slot: 0 when read (the old model then released); 1 when the slot is empty,
 * for an unknown kind or a model its reader refuses. */
#define RVQB_SLOT_read_sam_o 2550
typedef int32_t (*rvqb_fn_read_sam_o)(struct sam_o* object, FILE* stream);

/* Slot 2551. Writes the object's model in its embedded form (kind word, then the model's form)
 * on stream through its write slot: 0 when written; 1 when the slot is empty, for an unknown
 * kind or no model (nothing written) or when the model's writer refuses it. */
#define RVQB_SLOT_write_sam_o 2551
typedef int32_t (*rvqb_fn_write_sam_o)(struct sam_o* object, FILE* stream);

/* Slot 2552. Writes the rule precision report of a rule-based model over the positive and
 * negative document lists to output (standard output when null) through the object's slot: 0
 * when written; 1 when the slot is empty or for another kind. */
#define RVQB_SLOT_report_rule_precision_sam_o 2552
typedef int32_t (*rvqb_fn_report_rule_precision_sam_o)(struct sam_o* object, FILE* output,
    const char* positive_list, const char* negative_list);

/* Slot 2553. Releases the model and builds a new one through the object's build slot:
 * statistical from a configuration alone, rule-based from a project alone, hybrid from both. 0
 * when the model was made whole; 1 when the slot is empty or the builder failed (no model, or a
 * hybrid missing a part, which it keeps), the builders having reported why. */
#define RVQB_SLOT_build_sam_o 2553
typedef int32_t (*rvqb_fn_build_sam_o)(struct sam_o* object, const char* project_path,
    const char* config_path);

/* Slot 2554. Analyses text into result (and summary) through the object's analyze slot, with
 * settings and a workspace of the call's own; a threshold not strictly between 0 and 1 becomes
 * 0.5, in options too. 0 when the text was analyzed; 1 when the slot is empty or there is no
 * model. */
#define RVQB_SLOT_analyze_sam_o 2554
typedef int32_t (*rvqb_fn_analyze_sam_o)(struct sam_o* object, struct sam_result* result,
    struct sam_summary* summary, const char* text, struct sam_options* options);

/* Slot 2555. Analyses text into result (and summary) through the object's slot with the caller's
 * settings and workspace (null ones: the call's own), rule context and match state; only a
 * threshold under 0 or over 1 becomes 0.5. 0 when the text was analyzed; 1 when the slot is
 * empty or there is no model. */
#define RVQB_SLOT_analyze_with_work_sam_o 2555
typedef int32_t (*rvqb_fn_analyze_with_work_sam_o)(struct sam_o* object, struct sam_result* result,
    struct sam_summary* summary, const char* text, struct sam_options* options,
    struct sam_settings* settings, struct sam_workspace* workspace, struct li_context* context,
    struct li_match_state* state);

/* Slot 2556. Analyses each of the count files of names into a new result stored at its index in
 * results, through the object's slot; a file that cannot be opened (reported) or is empty leaves
 * its entry none. 1 when the slot is empty. */
#define RVQB_SLOT_analyze_files_sam_o 2556
typedef int32_t (*rvqb_fn_analyze_files_sam_o)(struct sam_o* object,
    struct sam_result_list* results, struct sam_summary* summary, const char* const* names,
    uint32_t count, struct sam_options* options);

/* Slot 2557. Releases the object through its release slot, or, without one: nothing for another
 * owner (or null); at a count less than 2 releases the model by kind (a linked hybrid only its
 * link record) and frees the object; else lowers the count. */
#define RVQB_SLOT_release_sam_o 2557
typedef void (*rvqb_fn_release_sam_o)(struct sam_o* object, uint32_t owner);

/* Slot 2544. Releases state against the compiled rules of a rule-based object or of a hybrid's
 * rule-based part (a hybrid without one: against no rules); nothing for a statistical object or
 * an object without a model. */
#define RVQB_SLOT_free_match_state_sam_o 2544
typedef void (*rvqb_fn_free_match_state_sam_o)(struct li_match_state* state, struct sam_o* object,
    uint32_t owner);

/* Slot 2523. Analyses every test document of set (rule contribution w, threshold 0.5) and stores
 * the overall, positive, negative and neutral accuracies there (each 0 when nothing of its kind
 * was right); returns the overall one. */
#define RVQB_SLOT_evaluate_sam_doc_set 2523
typedef float (*rvqb_fn_evaluate_sam_doc_set)(struct sam_doc_set* set, float rule_contribution,
    struct sam_o* object);

/* Slot 2484. Both option records zeroed; null when no memory. */
#define RVQB_SLOT_new_sam_settings 2484
typedef struct sam_settings* (*rvqb_fn_new_sam_settings)(void);

/* Slot 2532. Statistical options: threshold 0.5, ranking 0, cutoff 0; rule options: the reserved
 * word and the ratio 0 (the threshold stays). Nothing for null. */
#define RVQB_SLOT_clear_sam_settings 2532
typedef void (*rvqb_fn_clear_sam_settings)(struct sam_settings* settings);

/* Slot 2533. Frees both records and the settings; nothing for null. */
#define RVQB_SLOT_free_sam_settings 2533
typedef void (*rvqb_fn_free_sam_settings)(struct sam_settings* settings);

/* ---- crawler link extraction */

/* Slot 3186. http URLs inside the tags of a Flash movie (".swf", or a ".exe" projector); the
 * page's link count after; -1 for another URL extension; 0 when the bytes hold no movie. */
#define RVQB_SLOT_extract_swf_links 3186
typedef int32_t (*rvqb_fn_extract_swf_links)(struct nvdoc* page, void* unused);

/* Slot 3187. Adds the links of the page's link-source field to doc; with script_flag set also
 * runs the script scan. Returns 1 (also without a source field). */
#define RVQB_SLOT_extract_html_links 3187
typedef int32_t (*rvqb_fn_extract_html_links)(struct nvdoc* doc, int32_t script_flag);

/* Slot 3188. URLs of the six known schemes in plain text; the page's link count after. */
#define RVQB_SLOT_extract_text_links 3188
typedef int32_t (*rvqb_fn_extract_text_links)(struct nvdoc* page, void* unused);

/* Slot 3189. Links of RSS, Atom and other XML; 1, or 0 when the bytes do not parse or have no
 * root. */
#define RVQB_SLOT_extract_feed_links 3189
typedef int32_t (*rvqb_fn_extract_feed_links)(struct nvdoc* page, void* unused);

/* Slot 3191. By document type: text and octet-stream to the text extractor, the XML types to the
 * feed extractor, Flash to the movie extractor, anything else to the HTML extractor with the
 * crawler's script flag (0 without a crawler). */
#define RVQB_SLOT_extract_links_by_type 3191
typedef int32_t (*rvqb_fn_extract_links_by_type)(struct nvdoc* page, struct nvcrawler* crawler);

/* ---- memory-mapped index images */

/* Slot 2820. Writes the image of index at path and stores its length in *size when given; "%s:
 * cannot open file for writing\n" (code 0) and nothing written when the file cannot be created. */
#define RVQB_SLOT_create_mmapfile_qix 2820
typedef void (*rvqb_fn_create_mmapfile_qix)(struct qix* index, const char* path, uint64_t* size);

/* Slot 2944. Releases the alphabet, the field-name tables and the tokenizer of an index parts
 * holder (new_three_member_record), then the holder. Nothing for null. */
#define RVQB_SLOT_free_qix_parts 2944
typedef void (*rvqb_fn_free_qix_parts)(void* holder, int32_t owner);

/* ---- Japanese multi-dictionary */

/* Slots 1861 and 1862. The surface forms of base form word into out (comma-separated); their
 * count (commas + 1), or 0 for another kind, no normalization classifier or an unknown word. */
#define RVQB_SLOT_normalization_forms_j_mdic_u_tokenizer_o 1861
#define RVQB_SLOT_normalization_forms_j_mdic_u_tokenizer_o_2 1862
typedef uint32_t (*rvqb_fn_normalization_forms_j_mdic_u_tokenizer_o)(struct d_ustring* out,
    uint32_t ignored, const uint16_t* word, struct u_tokenizer_o* t);

/* Slots 1863 and 1864. The word's filter information into out: 2 when its sixth unit is "2",
 * else 1; 0 for another kind, no filter classifier or an unknown word. */
#define RVQB_SLOT_filter_word_j_mdic_u_tokenizer_o 1863
#define RVQB_SLOT_filter_word_j_mdic_u_tokenizer_o_2 1864
typedef uint32_t (*rvqb_fn_filter_word_j_mdic_u_tokenizer_o)(struct d_ustring* out,
    const uint16_t* word, struct u_tokenizer_o* t);

/* Slot 1866. Writes into out the analyses of word from the Japanese dictionary of tokenizer t
 * (kind word 252342356), joined by ","; their count, or 0 with out untouched when the word has
 * no entry or t is of another kind. The last argument is not read. */
#define RVQB_SLOT_expand_word_j_mdic_u_tokenizer_o 1866
typedef uint32_t (*rvqb_fn_expand_word_j_mdic_u_tokenizer_o)(struct d_ustring* out,
    const uint16_t* word, struct u_tokenizer_o* t, uint32_t ignored);

/* Slot 1868. The analyses of word by any kind: a Japanese tokenizer's expansion, a Korean
 * tokenizer's word analysis; for other kinds out is the word and 1. */
#define RVQB_SLOT_expand_word_u_tokenizer_o 1868
typedef uint32_t (*rvqb_fn_expand_word_u_tokenizer_o)(struct d_ustring* out, const uint16_t* word,
    struct u_tokenizer_o* t, uint32_t ignored);

/* ---- crawler writer specs, feed items and duplicate digests */

/* Slot 3058. Empty rule, deliver type 0, no callback; null when memory is short. */
#define RVQB_SLOT_new_writer_spec 3058
typedef struct writer_spec* (*rvqb_fn_new_writer_spec)(void);

/* Slot 3065. The function a callback writer hands each accepted document or link to (null when
 * none is set), storing its user data into *user when user is not null; spec not null. */
#define RVQB_SLOT_get_callback_writer_spec 3065
typedef int32_t (*(*rvqb_fn_get_callback_writer_spec)(struct writer_spec* spec,
    void** user))(void* item, void* user);

/* Slot 3233. Empties the rule and sets the deliver type to 0; the callback and its data stay. */
#define RVQB_SLOT_reset_writer_spec 3233
typedef void (*rvqb_fn_reset_writer_spec)(struct writer_spec* spec);

/* Slot 3234. Frees the rule and the record; nothing for null. */
#define RVQB_SLOT_free_writer_spec 3234
typedef void (*rvqb_fn_free_writer_spec)(struct writer_spec* spec);

/* Slot 3235. The rule itself (filled through the filter-rule operations). */
#define RVQB_SLOT_get_rule_writer_spec 3235
typedef struct nvcrawler_filter_rule* (*rvqb_fn_get_rule_writer_spec)(struct writer_spec* spec);

/* Slot 3236. The writer's deliver type, one of DELIVER_* (what its target is: none, no-op, file,
 * socket, this crawler, callback); 0 when new. spec not null. */
#define RVQB_SLOT_get_deliver_type_writer_spec 3236
typedef uint32_t (*rvqb_fn_get_deliver_type_writer_spec)(struct writer_spec* spec);

/* Slot 3237. Sets the function a callback writer (deliver type 5) hands each accepted document
 * or link to, with user as its user data (never freed by the writer); null callback for none.
 * spec not null. */
#define RVQB_SLOT_set_callback_writer_spec 3237
typedef void (*rvqb_fn_set_callback_writer_spec)(struct writer_spec* spec,
    int32_t (*callback)(void* item, void* user), void* user);

/* Slot 3238. Sets the writer's deliver type, one of DELIVER_* (what its target is: none, no-op,
 * file, socket, this crawler, callback); spec not null. */
#define RVQB_SLOT_set_deliver_type_writer_spec 3238
typedef void (*rvqb_fn_set_deliver_type_writer_spec)(struct writer_spec* spec, uint32_t type);

/* Slot 3190. The default detection function for the crawler's detector: 0 (new) with no crawler. */
#define RVQB_SLOT_body_digest_duplicate 3190
typedef int32_t (*rvqb_fn_body_digest_duplicate)(struct nvdoc* doc, struct nvcrawler* crawler);

/* Slot 3227. Puts the documents made from doc at out[0..n) and returns n: the item documents (0
 * for a feed without items) or one copy of doc. */
#define RVQB_SLOT_feed_items_processor 3227
typedef uint64_t (*rvqb_fn_feed_items_processor)(struct ptr_array* out, struct nvdoc* doc,
    void* user);

/* ---- index loading and index files */

/* Slot 2845. What the loader describes: one index, a builder index, or a set; null when it
 * cannot be loaded. region serves mmap level 2 records, alph_region the serialized alphabets
 * mapped on the way. */
#define RVQB_SLOT_load_from_loader_qix 2845
typedef struct qix* (*rvqb_fn_load_from_loader_qix)(struct loader_qix* loader, struct plmr* region,
    struct plmr* alph_region);

/* Slot 2904. The size of the serialized alphabet image made from <prefix>.alph and written to
 * <prefix>.salph; 0 when the alphabet cannot be read or the image not written. */
#define RVQB_SLOT_make_serialized_alph_qix 2904
typedef uint64_t (*rvqb_fn_make_serialized_alph_qix)(const char* prefix);

/* Slot 2905. Writes <prefix>.idx and, when the process has a byte table, <prefix>.cn (even when
 * the index file could not be created); 1 when the index file was written, else 0. */
#define RVQB_SLOT_write_index_file_qix 2905
typedef int32_t (*rvqb_fn_write_index_file_qix)(const char* prefix, struct qix* index);

/* ---- extractive summarizer */

/* Slot 1253. An empty summarizer (every member absent); null when no memory. */
#define RVQB_SLOT_new_summarizer 1253
typedef struct summarizer* (*rvqb_fn_new_summarizer)(void);

/* Slot 1362. A summarizer from resource files. Null when the tokenizer file does not load
 * (nothing else is opened then) or the concept matcher does not. A tagger file that cannot be
 * opened ("Can't open file %s for reading.\n") or is of another type ("Unknown file type in
 * %s.\n"), and any optional file that does not load, leave that member absent. The optional
 * paths may be null. */
#define RVQB_SLOT_assemble_summarizer 1362
typedef struct summarizer* (*rvqb_fn_assemble_summarizer)(const char* tokenizer_path,
    const char* matcher_path, const char* special_path, const char* tagger_path,
    const char* case_path, const char* u_tokenizer_path, const char* chmap_path,
    const char* expansion_path);

/* Slot 1361. A summarizer from resource files whose concept source is a concepts file
 * (concepts_path) rather than a class-list matcher. Null when the sentence tokenizer file or the
 * concepts file does not load (nothing else is opened then), or when no memory. The special-mark
 * matcher, tagger, case classifier, universal tokenizer, character maps and expansion classifier
 * paths are optional (null allowed); one that does not load leaves that member absent (a tagger
 * file that cannot be opened reports "Can't open file %s for reading.\n", one of another type
 * "Unknown file type in %s.\n"). Freed with free_summarizer. */
#define RVQB_SLOT_assemble_concepts_summarizer 1361
typedef struct summarizer* (*rvqb_fn_assemble_concepts_summarizer)(const char* tokenizer_path,
    const char* concepts_path, const char* special_path, const char* tagger_path,
    const char* case_path, const char* u_tokenizer_path, const char* chmap_path,
    const char* expansion_path);

/* Slot 1322. Writes a summarizer file: the result of closing it (0), or -1 after "Can't open
 * file %s for writing.\n" or for a summarizer without concept source ("Incorrect file type",
 * nothing written). */
#define RVQB_SLOT_save_summarizer 1322
typedef int32_t (*rvqb_fn_save_summarizer)(const char* path, struct summarizer* s);

/* Slot 1309. A summarizer (count 0) from a stream; null after "Incorrect file type" (a wrong tag
 * or a form cut short), "Unknown version", "utkzo file is not supported.\n" or a member reader's
 * report, with nothing read kept. */
#define RVQB_SLOT_read_summarizer 1309
typedef struct summarizer* (*rvqb_fn_read_summarizer)(FILE* stream);

/* Slot 1307. Loads a summarizer file (u32 1, u32 2348738, then the stored form) from path; the
 * result has a count of 0 and is freed with free_summarizer. Null after "Unable to open %s.\n"
 * (also for a null path), after "Incorrect file type in %s.\n" when the file does not start as a
 * summarizer file, and after the reports of read_summarizer for a damaged or cut-short form
 * (nothing read is kept). */
#define RVQB_SLOT_load_summarizer 1307
typedef struct summarizer* (*rvqb_fn_load_summarizer)(const char* path);

/* Slot 1351. Drops one reference to the summarizer on behalf of owner: nothing for null or when
 * owner is not its owner key; at a reference count of 2 or more lowers it by 1; otherwise
 * releases every member (tokenizers, concept source, matchers, taggers, classifiers, character
 * maps, extraction data) with that key and frees the record. */
#define RVQB_SLOT_free_summarizer 1351
typedef void (*rvqb_fn_free_summarizer)(struct summarizer* s, uint32_t owner);

/* Slots 1350 and 1254. A context with the defaults (no entries); null when no memory. */
#define RVQB_SLOT_new_summarizer_context 1350
#define RVQB_SLOT_new_summarizer_context_2 1254
typedef struct summarizer_context* (*rvqb_fn_new_summarizer_context)(void);

/* Slot 1283. Drops one reference to the summary context on behalf of owner: nothing for null or
 * another owner key; at a count of 2 or more lowers it by 1; otherwise frees its budget table
 * and heap, its summary entries and the record. */
#define RVQB_SLOT_free_summarizer_context 1283
typedef void (*rvqb_fn_free_summarizer_context)(struct summarizer_context* c, uint32_t owner);

/* Slot 1280. The entry of key gets the limit and case flag; a new key appends an entry with the
 * default sentence count. */
#define RVQB_SLOT_set_limits_summarizer_context 1280
typedef void (*rvqb_fn_set_limits_summarizer_context)(struct summarizer_context* c, uint32_t key,
    uint32_t limit, uint32_t case_flag);

/* Slot 1279. The entry of key gets the sentence count; a new key appends an entry with the
 * default limit and case flag. */
#define RVQB_SLOT_set_sentences_summarizer_context 1279
typedef void (*rvqb_fn_set_sentences_summarizer_context)(struct summarizer_context* c, uint32_t key,
    uint32_t count);

/* Slot 1278. key -> budget (a later call overwrites) and key pushed once more on the heap; each
 * computation takes the largest pending key. */
#define RVQB_SLOT_add_budget_summarizer_context 1278
typedef void (*rvqb_fn_add_budget_summarizer_context)(struct summarizer_context* c, uint32_t key,
    uint32_t budget);

/* Slot 1281. A nonzero count turns the listing on with that count; 0 turns it off. */
#define RVQB_SLOT_set_top_concepts_summarizer_context 1281
typedef void (*rvqb_fn_set_top_concepts_summarizer_context)(struct summarizer_context* c,
    uint32_t count);

/* Slot 1277. Sets the character limit a summary entry gets when set_sentences_summarizer_context
 * creates it (100000000, no limit, in a new context); entries already made keep theirs. Nothing
 * for a null context. */
#define RVQB_SLOT_set_default_char_limit_summarizer_context 1277
typedef void (*rvqb_fn_set_default_char_limit_summarizer_context)(struct summarizer_context* c,
    uint32_t value);

/* Slot 1284. Sets the case flag (which preferred-spelling normalization the entry's text gets) a
 * summary entry gets when set_sentences_summarizer_context creates it (0 in a new context);
 * entries already made keep theirs. Nothing for a null context. */
#define RVQB_SLOT_set_default_case_flag_summarizer_context 1284
typedef void (*rvqb_fn_set_default_case_flag_summarizer_context)(struct summarizer_context* c,
    uint32_t value);

/* Slot 1282. Sets the sentence count a summary entry gets when set_limits_summarizer_context
 * creates it (100000000 in a new context); entries already made keep theirs. Nothing for a null
 * context. */
#define RVQB_SLOT_set_default_sentences_summarizer_context 1282
typedef void (*rvqb_fn_set_default_sentences_summarizer_context)(struct summarizer_context* c,
    uint32_t value);

/* Slot 1286. With flag not 0, each sentence of a summary text read through the context is
 * preceded by "[start-end]:", its byte offsets in the document; 0 (the default) leaves them out.
 * Nothing for a null context. */
#define RVQB_SLOT_set_positions_summarizer_context 1286
typedef void (*rvqb_fn_set_positions_summarizer_context)(struct summarizer_context* c,
    uint32_t flag);

/* Slot 1285. With flag not 0, each computation that selects sentences also collects each
 * paragraph's lead, its highest-weighted sentence (normalized; skipped when 14 bytes or
 * shorter), into the result; 0 (the default) does not. Nothing for a null context. */
#define RVQB_SLOT_set_leads_summarizer_context 1285
typedef void (*rvqb_fn_set_leads_summarizer_context)(struct summarizer_context* c, uint32_t flag);

/* Slot 1255. An engine whose extraction context leaves tags and analyses off; null when no
 * memory. */
#define RVQB_SLOT_new_summarizer_engine 1255
typedef struct summarizer_engine* (*rvqb_fn_new_summarizer_engine)(void);

/* Slot 1304. Drops one reference to the summarizer engine on behalf of owner: nothing for null
 * or another owner key; at a count of 2 or more lowers it by 1; otherwise frees its scratch
 * pools, tagger and extraction workspaces, tables and heap and the record. */
#define RVQB_SLOT_free_summarizer_engine 1304
typedef void (*rvqb_fn_free_summarizer_engine)(struct summarizer_engine* e, uint32_t owner);

/* Slot 1257. A result with an empty sentence table; null when no memory. */
#define RVQB_SLOT_new_summarizer_result 1257
typedef struct summarizer_result* (*rvqb_fn_new_summarizer_result)(void);

/* Slot 1340. Drops one reference to the summary result on behalf of owner: nothing for null or
 * another owner key; at a count of 2 or more lowers it by 1; otherwise frees its summary
 * sentences, entries, top concepts, paragraph leads, its own sentence table and the record. */
#define RVQB_SLOT_free_summarizer_result 1340
typedef void (*rvqb_fn_free_summarizer_result)(struct summarizer_result* r, uint32_t owner);

/* Slot 1256. Text format, no title, no content tag, encoding id 3; null when no memory. */
#define RVQB_SLOT_new_summarizer_input 1256
typedef struct summarizer_input* (*rvqb_fn_new_summarizer_input)(void);

/* Slot 1317. Releases the input: nothing for another owner; a count of 2 or more drops by one;
 * else it is freed. */
#define RVQB_SLOT_free_summarizer_input 1317
typedef void (*rvqb_fn_free_summarizer_input)(struct summarizer_input* in, uint32_t owner);

/* Slot 1312. Empties the text and the title and clears the title flag. */
#define RVQB_SLOT_reset_summarizer_input 1312
typedef void (*rvqb_fn_reset_summarizer_input)(struct summarizer_input* in);

/* Slot 1315. The format of a name beginning (case aside) with "text" or "txt" (0), "html" (1) or
 * "xml" (2); any other name reports "Illegal format.\n" and leaves the format. */
#define RVQB_SLOT_set_format_summarizer_input 1315
typedef void (*rvqb_fn_set_format_summarizer_input)(struct summarizer_input* in, const char* name);

/* Slot 1318. Gives the document a title, a copy of title (null counts as ""): the concepts found
 * in a non-empty title raise the weight of the sentences that share them. reset_summarizer_input
 * removes it. Nothing for null input. */
#define RVQB_SLOT_set_title_summarizer_input 1318
typedef void (*rvqb_fn_set_title_summarizer_input)(struct summarizer_input* in, const char* title);

/* Slot 1313. The content tag becomes this one name, and the format the tagged one. */
#define RVQB_SLOT_set_content_tag_summarizer_input 1313
typedef void (*rvqb_fn_set_content_tag_summarizer_input)(struct summarizer_input* in,
    const char* name);

/* Slot 1316. Converts text by the format into the input's text; the engine lends scratch
 * strings. */
#define RVQB_SLOT_set_text_summarizer_input 1316
typedef void (*rvqb_fn_set_text_summarizer_input)(struct summarizer_input* in, const char* text,
    struct summarizer_engine* e);

/* Slot 1314. Reads the bytes of the file at path as they are (up to a first NUL byte they count
 * as the document) and converts them by the input's format into its text, replacing the text it
 * held; the engine lends scratch strings (null allowed). 1, or 0 with nothing reported and the
 * input unchanged for a null input or path, a file that cannot be opened, or no memory. */
#define RVQB_SLOT_load_text_summarizer_input 1314
typedef int32_t (*rvqb_fn_load_text_summarizer_input)(struct summarizer_input* in, const char* path,
    struct summarizer_engine* e);

/* Slot 1339. 1. multiplier scales the concept weights of sentences; unused is not read. */
#define RVQB_SLOT_compute_summarizer 1339
typedef int32_t (*rvqb_fn_compute_summarizer)(struct summarizer_result* r,
    struct summarizer_input* in, struct summarizer* s, struct summarizer_context* c,
    struct summarizer_engine* e, uint32_t multiplier, uint32_t unused);

/* Slot 1295. out := each sentence ("[start-end]:" first with the positions flag) and a line
 * feed. Returns the sentences. */
#define RVQB_SLOT_get_text_summarizer_result 1295
typedef uint32_t (*rvqb_fn_get_text_summarizer_result)(struct d_string* out, uint32_t key,
    struct summarizer* s, struct summarizer_context* c, struct summarizer_engine* e,
    struct summarizer_result* r);

/* Slot 1296. out := text with its bracketed parts ("[" or "(" up to the matching close, nesting
 * counted over both kinds) blanked, tokenized by the sentence tokenizer and joined by the
 * joining rule. A clear flag of 0 empties the table of expanded terms first. Returns 1. */
#define RVQB_SLOT_normalize_phrase_summarizer 1296
typedef int32_t (*rvqb_fn_normalize_phrase_summarizer)(struct d_string* out, const char* text,
    uint32_t clear, struct summarizer* s, struct summarizer_engine* e);

/* Slot 1297. out := text with each token replaced: type 1 by its preferred spelling from the
 * case classifier (an information string beginning with "0" drops the token; the token's case
 * carried over), type 2 by its expansion from the expansion classifier on its first occurrence
 * (the table of expanded terms is emptied for sentence 0); joined by the joining rule. 1, or 0
 * (text copied) for another type. */
#define RVQB_SLOT_normalize_terms_summarizer 1297
typedef int32_t (*rvqb_fn_normalize_terms_summarizer)(struct d_string* out, const char* text,
    uint32_t type, uint32_t sentence, struct summarizer* s, struct summarizer_engine* e);

/* Slot 1299. Sentence k at index k of out, its offsets at 2k, 2k + 1 of offsets and its weight
 * over the result's maximum weight at k of scores (0 while that maximum is 0); either array may
 * be null. Returns the sentences. */
#define RVQB_SLOT_get_sentences_summarizer_result 1299
typedef uint32_t (*rvqb_fn_get_sentences_summarizer_result)(struct d_strings* out, uint32_t key,
    struct int_array* offsets, struct float_array* scores, struct summarizer* s,
    struct summarizer_context* c, struct summarizer_engine* e, struct summarizer_result* r);

/* Slot 1336. How many output sentences (in document order) the last computation put into the
 * result; 0 for null. */
#define RVQB_SLOT_get_count_summarizer_result 1336
typedef uint32_t (*rvqb_fn_get_count_summarizer_result)(struct summarizer_result* r);

/* Slot 1337. How many paragraph leads the last computation collected (with leads turned on in
 * the context), the bound for get_lead_summarizer_result's index; 0 for null. */
#define RVQB_SLOT_get_lead_count_summarizer_result 1337
typedef uint32_t (*rvqb_fn_get_lead_count_summarizer_result)(struct summarizer_result* r);

/* Slot 1338. The relative weight of the entry's sentence k: 100000000 for a must-include
 * sentence, weight / (maximum + 1) otherwise; 0 for an unknown key or k. */
#define RVQB_SLOT_get_score_summarizer_result 1338
typedef float (*rvqb_fn_get_score_summarizer_result)(uint32_t key, uint32_t k,
    struct summarizer_context* c, struct summarizer_result* r);

/* Slot 1347. out := each sentence and a NUL, then one more NUL. Returns the sentences. */
#define RVQB_SLOT_get_packed_summarizer_result 1347
typedef uint32_t (*rvqb_fn_get_packed_summarizer_result)(struct d_string* out, uint32_t key,
    struct summarizer* s, struct summarizer_context* c, struct summarizer_engine* e,
    struct summarizer_result* r);

/* Slot 1348. Lead i's text with its offsets and weight; null and three zeros beyond the count. */
#define RVQB_SLOT_get_lead_summarizer_result 1348
typedef const char* (*rvqb_fn_get_lead_summarizer_result)(uint32_t* start, uint32_t* end,
    uint32_t* weight, uint32_t i, struct summarizer_result* r);

/* ---- sentiment server client (2496, add_server, is the categorization client's) */

/* Slot 2481. A client with no server; null when no memory. */
#define RVQB_SLOT_new_sam_client 2481
typedef struct sam_client* (*rvqb_fn_new_sam_client)(void);

/* Slot 2495. Closes an open connection and frees the client; -1 for null, else 0. */
#define RVQB_SLOT_free_sam_client 2495
typedef int32_t (*rvqb_fn_free_sam_client)(struct sam_client* client);

/* Slot 2497. 1 when the server has a project of exactly that name, 0 when not, -1 on failure. */
#define RVQB_SLOT_find_project_sam_client 2497
typedef int32_t (*rvqb_fn_find_project_sam_client)(struct sam_client* client, const char* project,
    struct d_string* message);

/* Slot 2498. Uploads the model file as a new project; 0, or -1 on failure. */
#define RVQB_SLOT_create_upload_project_sam_client 2498
typedef int32_t (*rvqb_fn_create_upload_project_sam_client)(struct sam_client* client,
    const char* user, const char* password, const char* project, const char* path,
    struct d_string* message);

/* Slot 2499. Uploads the model file as the new model of an existing project; 0, or -1. */
#define RVQB_SLOT_update_project_sam_client 2499
typedef int32_t (*rvqb_fn_update_project_sam_client)(struct sam_client* client, const char* user,
    const char* password, const char* project, const char* path, struct d_string* message);

/* ---- Japanese dictionary compile and user words */

/* Slot 1898. Compiles the tokenizer file at output (u32 28394847, then the lattice Japanese
 * tokenizer) from the word list, the cforms file, a character map file, the EUC mapping text,
 * four classifier sources (frequency, compound, filter, normalization: "term,information" lines)
 * and an ASCII tokenizer file, through the working files of work_dir. A failing step stops the
 * compile after its report and no output is written; so do "can't open file %s\n", "Unknwon file
 * type in dictionary", "Unable to open euc table file" and the reports of the loaders. */
#define RVQB_SLOT_build_j_mdic 1898
typedef void (*rvqb_fn_build_j_mdic)(const char* output, const char* words, const char* cforms,
    const char* chmap_path, const char* euc_text, const char* frequency, const char* compound,
    const char* filter, const char* normalization, const char* ascii_tokenizer,
    const char* work_dir, uint32_t flag);

/* Slot 1899. Rewrites the Japanese tokenizer file at tokenizer into output (u32 28394847, the
 * lattice kind) with every word of the EUC-JP list at words (one a line, empty lines skipped,
 * cut at CR or LF) added as a proper noun under the entry "0;NP|ROOT". Without words the
 * tokenizer is written unchanged. Writes nothing after "Incorrect file type in %s." (a file that
 * does not load as a Japanese tokenizer), the character map's report, "Unable to open %s.\n",
 * "Unable to create a temporary file in the current directory.\n", "Couldn't find the code
 * number.\n", "Unable to open temporary file %s.\n" or "Unable to open %s." for output. The word
 * list goes through "/adduser_tmp1.txt" in work_dir, which stays. */
#define RVQB_SLOT_add_user_words_j_mdic 1899
typedef void (*rvqb_fn_add_user_words_j_mdic)(const char* output, const char* words,
    const char* chmap_path, const char* tokenizer, const char* work_dir);

/* ---- CJK byte-text wrappers, Thai and mixed-script tokenizers, tokenizer map */

/* Slot 1841. A tokenizer of this kind without data; null when no memory. */
#define RVQB_SLOT_new_chinese_tkzo_tokenizer_o 1841
typedef struct tokenizer_o* (*rvqb_fn_new_chinese_tkzo_tokenizer_o)(void);

/* Slot 1927. Stores the map pointer in the record. */
#define RVQB_SLOT_set_chmap_chinese_tkzo 1927
typedef void (*rvqb_fn_set_chmap_chinese_tkzo)(struct chinese_tkzo* record, struct chmap* map);

/* Slot 1928. Releases a Chinese tokenizer record: nothing for null or another owner key; at a
 * count less than 2 frees it with what it holds, else lowers the count. */
#define RVQB_SLOT_free_chinese_tkzo 1928
typedef void (*rvqb_fn_free_chinese_tkzo)(struct chinese_tkzo* record, uint32_t owner);

/* Slot 1935. Writes u32 544590807, then the body of t's record. */
#define RVQB_SLOT_write_chinese_tkzo_tokenizer_o 1935
typedef void (*rvqb_fn_write_chinese_tkzo_tokenizer_o)(struct tokenizer_o* t, FILE* stream);

/* Slot 1875. The holder (counts 0) of the universal tokenizer in a u_htagger file; null after
 * "Unable to open %s.\n", "Incorrect file type in %s.\n", "Incorrect file type\n", "utkzo type
 * not supported.\n", "Unknown version\n" or the tokenizer's own report. */
#define RVQB_SLOT_load_u_htagger 1875
typedef struct unitok* (*rvqb_fn_load_u_htagger)(const char* path);

/* Slot 1895. Writes u32 3245044, u32 2, the inner universal tokenizer's kind word and its write
 * slot output. */
#define RVQB_SLOT_write_u_htagger 1895
typedef void (*rvqb_fn_write_u_htagger)(FILE* stream, struct unitok* h);

/* Slot 1945. Releases a tokenizer holder: nothing for null or another owner key; at a count less
 * than 2 drops its tokenizer reference and frees it, else lowers the count. */
#define RVQB_SLOT_free_unitok 1945
typedef void (*rvqb_fn_free_unitok)(struct unitok* h, uint32_t owner);

/* Slot 1954. A holder of tokenizer (one reference taken; null gives an empty holder), counts 0;
 * null when no memory. */
#define RVQB_SLOT_new_unitok 1954
typedef struct unitok* (*rvqb_fn_new_unitok)(void* tokenizer);

/* Slot 1901. Builds the Thai tokenizer file output from a dictionary list and a punctuation list
 * of 16-bit lines; every word of it is one whole token. 0 when the file was written, -1 after
 * "Can't open file: %s\n", "I can't open the file %s.\n", "No word to build the Thai tokenizer
 * from: %s holds none" or "punc and dictinoary are requiered to build thai dicitonary" (reported
 * before the output is created). */
#define RVQB_SLOT_build_thai_tokenizer_from_lists 1901
typedef int32_t (*rvqb_fn_build_thai_tokenizer_from_lists)(const char* output,
    const char* dictionary_list, const char* punctuation_list);

/* Slot 1902. Builds the Thai tokenizer file output from the plain word list (may be null), the
 * punctuation list, the segmented word list (sub-words separated by '/'; may be null) through
 * the working directory dir, converting UTF-8 to units with map. 0 when the file was written, -1
 * after a stop message (a list that cannot be opened is named; lists that hold no word stop the
 * build). */
#define RVQB_SLOT_build_thai_tokenizer 1902
typedef int32_t (*rvqb_fn_build_thai_tokenizer)(const char* output, const char* plain_list,
    const char* punctuation_list, const char* segmented_list, const char* dir,
    const struct chmap* map);

/* Slot 1937. Writes the CJK tokenizer file at output from the universal tokenizer file at
 * tokenizer_path and a loaded character map, which stays the caller's. 0 when written, -1
 * otherwise. */
#define RVQB_SLOT_write_cjk_tokenizer_file_chmap 1937
typedef int32_t (*rvqb_fn_write_cjk_tokenizer_file_chmap)(const char* output,
    const char* tokenizer_path, struct chmap* map);

/* Slot 1938. The file at output from the universal tokenizer file at tokenizer_path and the
 * character map file at map_path. 0 when written, -1 otherwise. */
#define RVQB_SLOT_write_cjk_tokenizer_file 1938
typedef int32_t (*rvqb_fn_write_cjk_tokenizer_file)(const char* output, const char* tokenizer_path,
    const char* map_path);

/* Slot 1869. The roots of the state's current token into out, NUL-terminated: for the Korean
 * dictionary kind, the root of each morpheme of its label ("root:tag" joined by '/', anything
 * after a '|' ignored) followed by '|', returning their count, or the token text and '|' with 0
 * when there is none; for the Japanese multi-dictionary kind, the label up to its first ';' and
 * '|', returning 1; any other kind leaves out untouched and returns 0. */
#define RVQB_SLOT_get_token_roots_u_tokenizer_o 1869
typedef uint32_t (*rvqb_fn_get_token_roots_u_tokenizer_o)(struct d_ustring* out,
    struct u_tkzo_state* state, struct u_tokenizer_o* t);

/* Slot 1873. The map of the configuration at path; null after "Unable to open %s.\n", a loader's
 * report (everything loaded so far released), or when no line loaded anything. A Korean
 * dictionary tokenizer named as KOREAN is put in span mode. */
#define RVQB_SLOT_load_tokenizer_map 1873
typedef struct tokenizer_map* (*rvqb_fn_load_tokenizer_map)(const char* path);

/* Slot 1890. The tokenizer of language (its configured name, else any name of the same language
 * code); null when none. The map keeps it. */
#define RVQB_SLOT_find_tokenizer_map 1890
typedef struct u_tokenizer_o* (*rvqb_fn_find_tokenizer_map)(struct tokenizer_map* m,
    const char* language);

/* Slot 1891. Releases a tokenizer map: nothing for null or another owner key; at a count less
 * than 2 frees it with the tokenizers it keeps, else lowers the count. */
#define RVQB_SLOT_release_tokenizer_map 1891
typedef void (*rvqb_fn_release_tokenizer_map)(struct tokenizer_map* m, uint32_t owner);

/* ---- crawler configuration */

/* Slot 3069. Frees everything; nothing for null. */
#define RVQB_SLOT_free_nvcrawler_config 3069
typedef void (*rvqb_fn_free_nvcrawler_config)(struct nvcrawler_config* c);

/* Slot 3070. The general size quota: how many megabytes the crawl fetches before it stops (0: no
 * limit), read under the configuration's lock; set together with the page quota by
 * set_quota_nvcrawler_config. c not null. */
#define RVQB_SLOT_get_max_mbytes_nvcrawler_config 3070
typedef uint64_t (*rvqb_fn_get_max_mbytes_nvcrawler_config)(struct nvcrawler_config* c);

/* Slot 3071. The general page quota: how many pages the crawl fetches before it stops (0: no
 * limit), read under the configuration's lock; set together with the megabyte quota by
 * set_quota_nvcrawler_config. c not null. */
#define RVQB_SLOT_get_max_pages_nvcrawler_config 3071
typedef uint64_t (*rvqb_fn_get_max_pages_nvcrawler_config)(struct nvcrawler_config* c);

/* Slot 3073. Sets both. */
#define RVQB_SLOT_set_quota_nvcrawler_config 3073
typedef void (*rvqb_fn_set_quota_nvcrawler_config)(struct nvcrawler_config* c, uint64_t pages,
    uint64_t mbytes);

/* Slot 3074. Reads the configurations of an XML file into list from index 0; their number. */
#define RVQB_SLOT_load_config_nvcrawler 3074
typedef uint64_t (*rvqb_fn_load_config_nvcrawler)(struct ptr_array* list, const char* path);

/* ---- universal tagger bundle, tagging and chunks */

/* Slot 1883. Plain field reads (null for no bundle). */
#define RVQB_SLOT_get_chmap_uhtagger 1883
typedef struct chmap* (*rvqb_fn_get_chmap_uhtagger)(struct uhtagger* t);

/* Slot 1884. Kinds 1 and 2: the CJK tagger's morphology dictionary (null for variant 7); else
 * null. */
#define RVQB_SLOT_get_mdic_uhtagger 1884
typedef struct mdic* (*rvqb_fn_get_mdic_uhtagger)(struct uhtagger* t);

/* Slot 1885. Plain field reads (null for no bundle). */
#define RVQB_SLOT_get_tokenizer_uhtagger 1885
typedef struct u_tokenizer_o* (*rvqb_fn_get_tokenizer_uhtagger)(struct uhtagger* t);

/* Slot 1933. The tagger of the file at path (release it with free_uhtagger); null after "Unable
 * to open %s.\n", "Unknown file type in %s.\n", "Incorrect file type", "Unknown version" or a
 * member reader's report. */
#define RVQB_SLOT_load_uhtagger 1933
typedef struct uhtagger* (*rvqb_fn_load_uhtagger)(const char* path);

/* Slot 1939. Stores value as the method word of a variant-4 CJK tagger; else nothing. */
#define RVQB_SLOT_set_method_uhtagger 1939
typedef void (*rvqb_fn_set_method_uhtagger)(struct uhtagger* t, uint32_t value);

/* Slot 1940. Releases a tagger: nothing for null; at a count of 0 or 1 it goes whatever the
 * owner key (one rebuilt over an image, owner -1, frees only its record); at a higher count, the
 * count drops for the tagger's owner only. */
#define RVQB_SLOT_free_uhtagger 1940
typedef void (*rvqb_fn_free_uhtagger)(struct uhtagger* t, uint32_t owner);

/* Slot 1842. A new tagging context; null when no memory. */
#define RVQB_SLOT_new_uhtagger_context 1842
typedef struct uhtagger_context* (*rvqb_fn_new_uhtagger_context)(void);

/* Slot 1852 (served by get_tag_list_char_uhtagger_result). 1 when item i carries alternative
 * tags; they go to out joined by separator's first character. */
#define RVQB_SLOT_get_tag_list_uhtagger_result 1852
typedef uint32_t (*rvqb_fn_get_tag_list_uhtagger_result)(struct d_string* out,
    struct uhtagger_result* r, uint32_t i, char separator);

/* Slot 1856 (served by get_root_into_uhtagger_result). Item i's tag and root (kept in the result
 * until its next call); null beyond the items. */
#define RVQB_SLOT_get_root_uhtagger_result 1856
typedef uint32_t (*rvqb_fn_get_root_uhtagger_result)(struct d_string* out,
    struct uhtagger_result* r, uint32_t i);

/* Slot 1870. Releases the context (owner key). */
#define RVQB_SLOT_free_uhtagger_context 1870
typedef void (*rvqb_fn_free_uhtagger_context)(struct uhtagger_context* c, uint32_t owner);

/* Slot 1909. 1 when item i carries alternative tags; they go to out joined by separator's first
 * character. */
#define RVQB_SLOT_has_tag_list_uhtagger_result 1909
typedef uint32_t (*rvqb_fn_has_tag_list_uhtagger_result)(struct uhtagger_result* r, uint32_t i);

/* Slot 1911. Item count. */
#define RVQB_SLOT_get_count_uhtagger_result 1911
typedef uint32_t (*rvqb_fn_get_count_uhtagger_result)(struct uhtagger_result* r);

/* Slot 1914. Tags text (encoding id: 75 EUC-JP, 85 UTF-8, ...) into r; the item count. An empty
 * text gives 0 and leaves the previous items readable. */
#define RVQB_SLOT_tag_text_uhtagger 1914
typedef uint32_t (*rvqb_fn_tag_text_uhtagger)(struct uhtagger_result* r, const char* text,
    uint32_t encoding, struct uhtagger* t, struct uhtagger_context* c);

/* Slot 1915. Releases a tagging result: nothing for another owner; with more than one reference
 * a decrement; else frees it. */
#define RVQB_SLOT_free_uhtagger_result 1915
typedef void (*rvqb_fn_free_uhtagger_result)(struct uhtagger_result* r, uint32_t owner);

/* Slot 1916. Item i's first and last byte in the tagged text; 0 beyond the items. */
#define RVQB_SLOT_get_end_uhtagger_result 1916
typedef uint32_t (*rvqb_fn_get_end_uhtagger_result)(struct uhtagger_result* r, uint32_t i);

/* Slot 1918. Item i's first and last byte in the tagged text; 0 beyond the items. */
#define RVQB_SLOT_get_start_uhtagger_result 1918
typedef uint32_t (*rvqb_fn_get_start_uhtagger_result)(struct uhtagger_result* r, uint32_t i);

/* Slot 1919. Item i's tag and root (kept in the result until its next call); null beyond the
 * items. */
#define RVQB_SLOT_get_tag_uhtagger_result 1919
typedef const char* (*rvqb_fn_get_tag_uhtagger_result)(struct uhtagger_result* r, uint32_t i);

/* Slot 1920. Item i's word; null beyond the items. */
#define RVQB_SLOT_get_word_uhtagger_result 1920
typedef const char* (*rvqb_fn_get_word_uhtagger_result)(struct uhtagger_result* r, uint32_t i);

/* Slot 1943. Null when no memory. */
#define RVQB_SLOT_new_uhtagger_result 1943
typedef struct uhtagger_result* (*rvqb_fn_new_uhtagger_result)(struct uhtagger* t);

/* Slot 1912. Chunk j's text / roots ("#"-joined); null beyond the chunks. */
#define RVQB_SLOT_get_chunk_uhtagger_result 1912
typedef const char* (*rvqb_fn_get_chunk_uhtagger_result)(struct uhtagger_result* r, uint32_t j);

/* Slot 1913. Tags text and finds its multi-word chunks into r; their number. */
#define RVQB_SLOT_extract_chunks_uhtagger 1913
typedef uint32_t (*rvqb_fn_extract_chunks_uhtagger)(struct uhtagger_result* r, const char* text,
    uint32_t encoding, struct uhtagger* t, struct uhtagger_context* c);

/* Slot 1917. Chunk j's text / roots ("#"-joined); null beyond the chunks. */
#define RVQB_SLOT_get_chunk_roots_uhtagger_result 1917
typedef const char* (*rvqb_fn_get_chunk_roots_uhtagger_result)(struct uhtagger_result* r,
    uint32_t j);

/* ---- query terms */

/* Slot 1672. An empty set (room for 100 vterms and 100 spares); null when no memory. */
#define RVQB_SLOT_new_vterm_set 1672
typedef struct vterm_set* (*rvqb_fn_new_vterm_set)(void);

/* ---- crawler object, installation and crawl run */

/* Slot 3060. A crawler with every part made and bound; nothing on disk, no thread. Null when
 * memory is short (what was made is freed). */
#define RVQB_SLOT_new_nvcrawler 3060
typedef struct nvcrawler* (*rvqb_fn_new_nvcrawler)(void);

/* Slot 3072. A new crawler whose configuration is a copy of config; null when memory is short. */
#define RVQB_SLOT_new_from_config_nvcrawler 3072
typedef struct nvcrawler* (*rvqb_fn_new_from_config_nvcrawler)(struct nvcrawler_config* config);

/* Slot 3082. Frees the crawler and every part. A started crawler is stopped first and its
 * supervisor joined, so no crawl thread is left. Nothing for null. */
#define RVQB_SLOT_free_nvcrawler 3082
typedef void (*rvqb_fn_free_nvcrawler)(struct nvcrawler* c);

/* Slot 3146. Installs the crawler for mode 0 (new), 1 (resume) or 2 (recrawl) and starts the
 * supervisor; 1 started, 0 not (a failed installation stops the crawler; a crawler already
 * started gives 0). */
#define RVQB_SLOT_start_nvcrawler 3146
typedef int32_t (*rvqb_fn_start_nvcrawler)(struct nvcrawler* c, int32_t mode);

/* Slot 3111. Logs "Crawler stopped manually" and sets the stop flag; does not wait. */
#define RVQB_SLOT_stop_nvcrawler 3111
typedef void (*rvqb_fn_stop_nvcrawler)(struct nvcrawler* c);

/* Slot 3109. Holds the crawl: no new fetch starts until resume_nvcrawler (a running fetch ends). */
#define RVQB_SLOT_pause_nvcrawler 3109
typedef void (*rvqb_fn_pause_nvcrawler)(struct nvcrawler* c);

/* Slot 3110. Lets a paused crawl fetch again. */
#define RVQB_SLOT_resume_nvcrawler 3110
typedef void (*rvqb_fn_resume_nvcrawler)(struct nvcrawler* c);

/* Slot 3107. 1 when paused and no fetch is under way. */
#define RVQB_SLOT_is_paused_nvcrawler 3107
typedef int32_t (*rvqb_fn_is_paused_nvcrawler)(struct nvcrawler* c);

/* Slot 3106. 1 when no fetch is under way and the URL queue is empty. */
#define RVQB_SLOT_is_idle_nvcrawler 3106
typedef int32_t (*rvqb_fn_is_idle_nvcrawler)(struct nvcrawler* c);

/* Slot 3108. 1 when not running. */
#define RVQB_SLOT_is_stopped_nvcrawler 3108
typedef int32_t (*rvqb_fn_is_stopped_nvcrawler)(struct nvcrawler* c);

/* Slot 3127. The two counters, then every part's dump. */
#define RVQB_SLOT_print_statistics_nvcrawler 3127
typedef void (*rvqb_fn_print_statistics_nvcrawler)(struct nvcrawler* c, FILE* out);

/* Slot 3064. Starts the socket layer and builds the HTML entity table once; 1. */
#define RVQB_SLOT_startup_nvcrawler 3064
typedef int32_t (*rvqb_fn_startup_nvcrawler)(void);

/* Slot 3063. Frees the entity table and unloads the TLS libraries. */
#define RVQB_SLOT_cleanup_nvcrawler 3063
typedef void (*rvqb_fn_cleanup_nvcrawler)(void);

/* Slot 3130. Installs the sink of one level 0-5; another level logs ERROR and changes nothing. */
#define RVQB_SLOT_set_logging_callback_nvcrawler 3130
typedef void (*rvqb_fn_set_logging_callback_nvcrawler)(struct nvcrawler* c, int32_t level,
    void (*sink)(int32_t level, const char* time_text, const char* module, const char* message,
    void* data), void* user);

/* Slot 3167. Called on the supervisor thread once the crawl has stopped. */
#define RVQB_SLOT_set_stop_callback_nvcrawler 3167
typedef void (*rvqb_fn_set_stop_callback_nvcrawler)(struct nvcrawler* c, void (*fn)(void));

/* Slot 3114. Called on the fetch thread before each request is sent, with user. */
#define RVQB_SLOT_set_http_start_callback_nvcrawler 3114
typedef void (*rvqb_fn_set_http_start_callback_nvcrawler)(struct nvcrawler* c,
    void (*fn)(struct request_http* req, void* user), void* user);

/* Slot 3113. Called on the fetch thread after each response, with user. */
#define RVQB_SLOT_set_http_end_callback_nvcrawler 3113
typedef void (*rvqb_fn_set_http_end_callback_nvcrawler)(struct nvcrawler* c,
    void (*fn)(struct request_http* req, struct response_http* resp, void* user), void* user);

/* Slot 3169. Adds url as a seed of depth 0; ERROR "Seed %s is already exist." when it is one
 * already. */
#define RVQB_SLOT_add_seed_url_nvcrawler 3169
typedef void (*rvqb_fn_add_seed_url_nvcrawler)(struct nvcrawler* c, const char* url);

/* Slot 3171. Adds or updates the seed; -1 when nothing changed and force is 0, else its index. */
#define RVQB_SLOT_add_seed_url_depth_nvcrawler 3171
typedef int64_t (*rvqb_fn_add_seed_url_depth_nvcrawler)(struct nvcrawler* c, const char* url,
    uint64_t depth, int32_t force);

/* Slot 3125. Reads the seeds (URLs with their depths) of the seed file at path and adds or
 * updates each (a seed already there with its depth counts only when force is set); the number
 * added or changed. */
#define RVQB_SLOT_add_seed_file_nvcrawler 3125
typedef uint64_t (*rvqb_fn_add_seed_file_nvcrawler)(struct nvcrawler* c, const char* path,
    int32_t force);

/* Slot 3161. 0 when url is not a seed, else its depth is set and 1. */
#define RVQB_SLOT_set_seed_depth_nvcrawler 3161
typedef int32_t (*rvqb_fn_set_seed_depth_nvcrawler)(struct nvcrawler* c, const char* url,
    uint64_t depth);

/* Slot 3160. The seed's depth, -1 when url is not a seed. */
#define RVQB_SLOT_get_seed_depth_nvcrawler 3160
typedef int64_t (*rvqb_fn_get_seed_depth_nvcrawler)(struct nvcrawler* c, const char* url);

/* Slot 3102. The number of seed URLs the crawler holds (the bound for get_seed_nvcrawler's
 * index); c not null. */
#define RVQB_SLOT_count_seeds_nvcrawler 3102
typedef uint64_t (*rvqb_fn_count_seeds_nvcrawler)(struct nvcrawler* c);

/* Slot 3268. Copies the URL of seed i into out (not null) and returns out's text, "" when i is
 * not less than the seed count; c not null. */
#define RVQB_SLOT_get_seed_nvcrawler 3268
typedef const char* (*rvqb_fn_get_seed_nvcrawler)(struct nvcrawler* c, uint64_t i,
    struct d_string* out);

/* Slot 3170. 0 when not running; else the admission's result for a new link of url (depth from
 * the map's "depth" when present). */
#define RVQB_SLOT_add_url_text_nvcrawler 3170
typedef int32_t (*rvqb_fn_add_url_text_nvcrawler)(struct nvcrawler* c, const char* url,
    struct hash_string* attributes, struct scratch_pool* sp);

/* Slot 3151. Records the rule of the link filter (which links are followed) and applies it to a
 * running crawl: the rule's type before a start, else the filter's answer (0 refused). */
#define RVQB_SLOT_add_link_filter_rule_nvcrawler 3151
typedef int32_t (*rvqb_fn_add_link_filter_rule_nvcrawler)(struct nvcrawler* c,
    struct nvcrawler_filter_rule* rule);

/* Slot 3150. Records the rule of the document filter (which pages are kept) and applies it to a
 * running crawl: the rule's type before a start, else the filter's answer (0 refused). */
#define RVQB_SLOT_add_document_filter_rule_nvcrawler 3150
typedef int32_t (*rvqb_fn_add_document_filter_rule_nvcrawler)(struct nvcrawler* c,
    struct nvcrawler_filter_rule* rule);

/* Slot 3077. Removes every document filter rule. */
#define RVQB_SLOT_clear_document_filter_rules_nvcrawler 3077
typedef void (*rvqb_fn_clear_document_filter_rules_nvcrawler)(struct nvcrawler* c);

/* Slot 3126. Records a link generator: links matching the rule are rewritten by the list; the
 * rule's type before a start, else the generator's answer (0 refused). */
#define RVQB_SLOT_add_link_generate_rule_nvcrawler 3126
typedef int32_t (*rvqb_fn_add_link_generate_rule_nvcrawler)(struct nvcrawler* c,
    struct nvcrawler_filter_rule* rule, struct link_rewrite_rule_list* list);

/* Slot 3080. Removes every link generator. */
#define RVQB_SLOT_clear_link_generate_rules_nvcrawler 3080
typedef void (*rvqb_fn_clear_link_generate_rules_nvcrawler)(struct nvcrawler* c);

/* Slot 3155. Records a revisit rule: pages it matches are fetched again every cycle seconds (at
 * least minimum); fixed keeps the cycle from adapting to changes. The rule's type before a
 * start, else the prioritizer's answer (0 refused). */
#define RVQB_SLOT_add_revisit_rule_nvcrawler 3155
typedef int32_t (*rvqb_fn_add_revisit_rule_nvcrawler)(struct nvcrawler* c,
    struct nvcrawler_filter_rule* rule, uint64_t cycle, uint64_t minimum, int32_t fixed);

/* Slot 3145. A revisit rule for the URLs the regular expression matches. */
#define RVQB_SLOT_add_restricted_revisit_regex_nvcrawler 3145
typedef void (*rvqb_fn_add_restricted_revisit_regex_nvcrawler)(struct nvcrawler* c,
    const char* regex, uint64_t cycle, uint64_t minimum, int32_t fixed);

/* Slot 3144. A revisit rule for the URLs the regular expression does not match. */
#define RVQB_SLOT_add_excluded_revisit_regex_nvcrawler 3144
typedef void (*rvqb_fn_add_excluded_revisit_regex_nvcrawler)(struct nvcrawler* c, const char* regex,
    uint64_t cycle, uint64_t minimum, int32_t fixed);

/* Slot 3098. The number of revisit rules. */
#define RVQB_SLOT_count_revisit_rules_nvcrawler 3098
typedef uint64_t (*rvqb_fn_count_revisit_rules_nvcrawler)(struct nvcrawler* c);

/* Slot 3099 (served by count_revisit_rules_nvcrawler). The number of revisit rules. */
#define RVQB_SLOT_count_revisit_rules_2_nvcrawler 3099
typedef uint64_t (*rvqb_fn_count_revisit_rules_2_nvcrawler)(struct nvcrawler* c);

/* Slot 3231. Rule i's string into out, its cycle and minimum; the result is its fixed flag. */
#define RVQB_SLOT_get_revisit_rule_nvcrawler 3231
typedef int32_t (*rvqb_fn_get_revisit_rule_nvcrawler)(struct nvcrawler* c, uint64_t i,
    struct d_string* out, uint64_t* cycle, uint64_t* minimum);

/* Slot 3232 (served by get_revisit_rule_nvcrawler). Rule i's string into out, its cycle and
 * minimum; the result is its fixed flag. */
#define RVQB_SLOT_get_revisit_rule_2_nvcrawler 3232
typedef int32_t (*rvqb_fn_get_revisit_rule_2_nvcrawler)(struct nvcrawler* c, uint64_t i,
    struct d_string* out, uint64_t* cycle, uint64_t* minimum);

/* Slot 3148. Adds a writer of kept pages as the writer_spec describes (a file, a socket, ...);
 * 1, or 0 when a running crawl refuses it. */
#define RVQB_SLOT_add_document_writer_nvcrawler 3148
typedef int32_t (*rvqb_fn_add_document_writer_nvcrawler)(struct nvcrawler* c,
    struct writer_spec* spec);

/* Slot 3141. Adds a writer that hands every kept page whose URL matches regex to fn (on a crawl
 * thread; it must not call back into the crawler); 1, or 0 when refused. */
#define RVQB_SLOT_add_document_writer_callback_nvcrawler 3141
typedef int32_t (*rvqb_fn_add_document_writer_callback_nvcrawler)(struct nvcrawler* c,
    const char* regex, int32_t (*fn)(void* item, void* user), void* user);

/* Slot 3076. Removes every document writer. */
#define RVQB_SLOT_clear_document_writers_nvcrawler 3076
typedef void (*rvqb_fn_clear_document_writers_nvcrawler)(struct nvcrawler* c);

/* Slot 3149. Adds a deliverer of the links found, as the writer_spec describes; 1, or 0 when
 * refused. */
#define RVQB_SLOT_add_link_deliver_nvcrawler 3149
typedef int32_t (*rvqb_fn_add_link_deliver_nvcrawler)(struct nvcrawler* c,
    struct writer_spec* spec);

/* Slot 3078. Removes every link deliverer. */
#define RVQB_SLOT_clear_link_delivers_nvcrawler 3078
typedef void (*rvqb_fn_clear_link_delivers_nvcrawler)(struct nvcrawler* c);

/* Slot 3143. Adds a link extractor for the pages whose URL matches regex; 1, or 0 when refused. */
#define RVQB_SLOT_add_link_extractor_nvcrawler 3143
typedef int32_t (*rvqb_fn_add_link_extractor_nvcrawler)(struct nvcrawler* c, const char* regex,
    int32_t (*fn)(struct nvdoc* page, void* user), void* user);

/* Slot 3154. Adds a link extractor fn (called with user) for the pages the rule matches; 1, or 0
 * when refused. */
#define RVQB_SLOT_add_link_extractor_rule_nvcrawler 3154
typedef int32_t (*rvqb_fn_add_link_extractor_rule_nvcrawler)(struct nvcrawler* c,
    struct nvcrawler_filter_rule* rule, int32_t (*fn)(struct nvdoc* page, void* user), void* user);

/* Slot 3079. Removes every host link extractor. */
#define RVQB_SLOT_clear_link_extractors_nvcrawler 3079
typedef void (*rvqb_fn_clear_link_extractors_nvcrawler)(struct nvcrawler* c);

/* Slot 3142. Adds a duplicate test for the pages whose URL matches regex; 1, or 0 when refused. */
#define RVQB_SLOT_add_dup_detection_nvcrawler 3142
typedef int32_t (*rvqb_fn_add_dup_detection_nvcrawler)(struct nvcrawler* c, const char* regex,
    int32_t (*fn)(struct nvdoc* doc, void* user), void* user);

/* Slot 3153. Adds a duplicate test fn (called with user) for the pages the rule matches; 1, or 0
 * when refused. */
#define RVQB_SLOT_add_dup_detection_rule_nvcrawler 3153
typedef int32_t (*rvqb_fn_add_dup_detection_rule_nvcrawler)(struct nvcrawler* c,
    struct nvcrawler_filter_rule* rule, int32_t (*fn)(struct nvdoc* doc, void* user), void* user);

/* Slot 3140. Adds a processor that turns the pages whose URL matches regex into items; 1, or 0
 * when refused. */
#define RVQB_SLOT_add_document_processor_nvcrawler 3140
typedef int32_t (*rvqb_fn_add_document_processor_nvcrawler)(struct nvcrawler* c, const char* regex,
    uint64_t (*fn)(struct ptr_array* out, struct nvdoc* doc, void* user), void* user);

/* Slot 3152. Adds a processor fn (called with user) that turns the pages the rule matches into
 * items; 1, or 0 when refused. */
#define RVQB_SLOT_add_document_processor_rule_nvcrawler 3152
typedef int32_t (*rvqb_fn_add_document_processor_rule_nvcrawler)(struct nvcrawler* c,
    struct nvcrawler_filter_rule* rule,
    uint64_t (*fn)(struct ptr_array* out, struct nvdoc* doc, void* user), void* user);

/* Slot 3075. Removes every document processor. */
#define RVQB_SLOT_clear_document_processors_nvcrawler 3075
typedef void (*rvqb_fn_clear_document_processors_nvcrawler)(struct nvcrawler* c);

/* Slot 3135. The crawler's name. */
#define RVQB_SLOT_set_name_nvcrawler 3135
typedef void (*rvqb_fn_set_name_nvcrawler)(struct nvcrawler* c, const char* name);

/* Slot 3222. Copies the crawler's name into out (not null) and returns out's text ("" when no
 * name is set); c not null. */
#define RVQB_SLOT_get_name_nvcrawler 3222
typedef const char* (*rvqb_fn_get_name_nvcrawler)(struct nvcrawler* c, struct d_string* out);

/* Slot 3136. The number of fetch threads (1 by default). */
#define RVQB_SLOT_set_threads_nvcrawler 3136
typedef void (*rvqb_fn_set_threads_nvcrawler)(struct nvcrawler* c, uint64_t n);

/* Slot 3103. The number of fetch threads the crawl runs (1 by default); c not null. */
#define RVQB_SLOT_get_threads_nvcrawler 3103
typedef uint64_t (*rvqb_fn_get_threads_nvcrawler)(struct nvcrawler* c);

/* Slot 3173. The directory of the crawler's stores, backups and log. */
#define RVQB_SLOT_set_work_dir_nvcrawler 3173
typedef void (*rvqb_fn_set_work_dir_nvcrawler)(struct nvcrawler* c, const char* dir);

/* Slot 3269. Copies the directory of the crawler's stores, backups and log into out (not null)
 * and returns out's text ("" when unset); c not null. */
#define RVQB_SLOT_get_work_dir_nvcrawler 3269
typedef const char* (*rvqb_fn_get_work_dir_nvcrawler)(struct nvcrawler* c, struct d_string* out);

/* Slot 3168. The User-Agent the crawler sends. */
#define RVQB_SLOT_set_user_agent_nvcrawler 3168
typedef void (*rvqb_fn_set_user_agent_nvcrawler)(struct nvcrawler* c, const char* agent);

/* Slot 3267. Copies the User-Agent text the crawler sends into out (not null) and returns out's
 * text ("" when unset); c not null. */
#define RVQB_SLOT_get_user_agent_nvcrawler 3267
typedef const char* (*rvqb_fn_get_user_agent_nvcrawler)(struct nvcrawler* c, struct d_string* out);

/* Slot 3128. The HTTP proxy URL ("" for none); 0 when a running crawler cannot reach it. */
#define RVQB_SLOT_set_http_proxy_nvcrawler 3128
typedef int32_t (*rvqb_fn_set_http_proxy_nvcrawler)(struct nvcrawler* c, const char* proxy);

/* Slot 3129. set_http_proxy_nvcrawler without its result. */
#define RVQB_SLOT_set_http_proxy_void_nvcrawler 3129
typedef void (*rvqb_fn_set_http_proxy_void_nvcrawler)(struct nvcrawler* c, const char* proxy);

/* Slot 3207. The HTTP proxy URL into out. */
#define RVQB_SLOT_get_http_proxy_nvcrawler 3207
typedef const char* (*rvqb_fn_get_http_proxy_nvcrawler)(struct nvcrawler* c, struct d_string* out);

/* Slot 3156. Seconds between backups of a running crawl (43200 by default). */
#define RVQB_SLOT_set_backup_cycle_nvcrawler 3156
typedef void (*rvqb_fn_set_backup_cycle_nvcrawler)(struct nvcrawler* c, uint64_t seconds);

/* Slot 3083. The seconds between two backups of a running crawl (43200 by default); c not null. */
#define RVQB_SLOT_get_backup_cycle_nvcrawler 3083
typedef uint64_t (*rvqb_fn_get_backup_cycle_nvcrawler)(struct nvcrawler* c);

/* Slot 3159. Seconds a connection or a read may wait (15 by default). */
#define RVQB_SLOT_set_net_timeout_nvcrawler 3159
typedef void (*rvqb_fn_set_net_timeout_nvcrawler)(struct nvcrawler* c, uint64_t seconds);

/* Slot 3104. The seconds a connection or a read may wait before it fails (15 by default); c not
 * null. */
#define RVQB_SLOT_get_net_timeout_nvcrawler 3104
typedef uint64_t (*rvqb_fn_get_net_timeout_nvcrawler)(struct nvcrawler* c);

/* Slot 3147. Seconds to wait before retrying a failed fetch, and how many retries (1 and 3 by
 * default). */
#define RVQB_SLOT_set_net_retry_nvcrawler 3147
typedef void (*rvqb_fn_set_net_retry_nvcrawler)(struct nvcrawler* c, uint64_t wait,
    uint64_t retries);

/* Slot 3158. Seconds between two connections to one site (1 by default). */
#define RVQB_SLOT_set_interval_nvcrawler 3158
typedef void (*rvqb_fn_set_interval_nvcrawler)(struct nvcrawler* c, uint64_t seconds);

/* Slot 3090. The least seconds between two connections to one site (1 by default); c not null. */
#define RVQB_SLOT_get_interval_nvcrawler 3090
typedef uint64_t (*rvqb_fn_get_interval_nvcrawler)(struct nvcrawler* c);

/* Slot 3157. Seconds before a page is fetched again; 0: pages are not revisited. */
#define RVQB_SLOT_set_revisit_cycle_nvcrawler 3157
typedef void (*rvqb_fn_set_revisit_cycle_nvcrawler)(struct nvcrawler* c, uint64_t seconds);

/* Slot 3084. The default seconds before a page is fetched again (0: pages are not revisited); c
 * not null. */
#define RVQB_SLOT_get_revisit_cycle_nvcrawler 3084
typedef uint64_t (*rvqb_fn_get_revisit_cycle_nvcrawler)(struct nvcrawler* c);

/* Slot 3112. Non-zero: redirects are followed by the HTTP client; 0: the crawl queues their
 * targets. */
#define RVQB_SLOT_set_auto_redirect_nvcrawler 3112
typedef void (*rvqb_fn_set_auto_redirect_nvcrawler)(struct nvcrawler* c, int32_t on);

/* Slot 3105. Not 0 when the HTTP client follows redirects itself; 0 when the crawl queues
 * redirect targets as links. c not null. */
#define RVQB_SLOT_get_auto_redirect_nvcrawler 3105
typedef int32_t (*rvqb_fn_get_auto_redirect_nvcrawler)(struct nvcrawler* c);

/* Slot 3118. Non-zero: robots rules are fetched and obeyed. */
#define RVQB_SLOT_set_comply_robots_nvcrawler 3118
typedef void (*rvqb_fn_set_comply_robots_nvcrawler)(struct nvcrawler* c, int32_t on);

/* Slot 3086. Not 0 when the crawl fetches and obeys each site's robots rules; c not null. */
#define RVQB_SLOT_get_comply_robots_nvcrawler 3086
typedef int32_t (*rvqb_fn_get_comply_robots_nvcrawler)(struct nvcrawler* c);

/* Slot 3120. Non-zero: links are also looked for in scripts. */
#define RVQB_SLOT_set_parse_javascript_nvcrawler 3120
typedef void (*rvqb_fn_set_parse_javascript_nvcrawler)(struct nvcrawler* c, int32_t on);

/* Slot 3088. Not 0 when links are also looked for in scripts; c not null. */
#define RVQB_SLOT_get_parse_javascript_nvcrawler 3088
typedef int32_t (*rvqb_fn_get_parse_javascript_nvcrawler)(struct nvcrawler* c);

/* Slot 3119. Non-zero: pages fetched again are checked for changes and revisited by their
 * cycles. */
#define RVQB_SLOT_set_incremental_nvcrawler 3119
typedef void (*rvqb_fn_set_incremental_nvcrawler)(struct nvcrawler* c, int32_t on);

/* Slot 3087. Not 0 when the crawl is incremental: pages fetched again are checked for changes
 * and revisited by their cycles; c not null. */
#define RVQB_SLOT_get_incremental_nvcrawler 3087
typedef int32_t (*rvqb_fn_get_incremental_nvcrawler)(struct nvcrawler* c);

/* Slot 3116. on non-zero: pages the duplicate test finds again are kept nonetheless. */
#define RVQB_SLOT_set_keep_duplicates_nvcrawler 3116
typedef void (*rvqb_fn_set_keep_duplicates_nvcrawler)(struct nvcrawler* c, int32_t on);

/* Slot 3085. Non-zero when pages the duplicate test finds again are kept nonetheless. */
#define RVQB_SLOT_get_keep_duplicates_nvcrawler 3085
typedef int32_t (*rvqb_fn_get_keep_duplicates_nvcrawler)(struct nvcrawler* c);

/* Slot 3115. The deepest link level followed from a seed. */
#define RVQB_SLOT_set_max_depth_nvcrawler 3115
typedef void (*rvqb_fn_set_max_depth_nvcrawler)(struct nvcrawler* c, uint64_t depth);

/* Slot 3091. The deepest link level the crawl follows from a seed; c not null. */
#define RVQB_SLOT_get_max_depth_nvcrawler 3091
typedef uint64_t (*rvqb_fn_get_max_depth_nvcrawler)(struct nvcrawler* c);

/* Slot 3121. Non-zero: the crawl does not stop when its queue is empty; it waits for revisits. */
#define RVQB_SLOT_set_forever_nvcrawler 3121
typedef void (*rvqb_fn_set_forever_nvcrawler)(struct nvcrawler* c, uint64_t on);

/* Slot 3089. Not 0 when the crawl does not stop once its queue is empty but waits for revisits;
 * c not null. */
#define RVQB_SLOT_get_forever_nvcrawler 3089
typedef uint64_t (*rvqb_fn_get_forever_nvcrawler)(struct nvcrawler* c);

/* Slot 3131. The largest body fetched, in bytes (10485760 by default). */
#define RVQB_SLOT_set_max_file_length_nvcrawler 3131
typedef void (*rvqb_fn_set_max_file_length_nvcrawler)(struct nvcrawler* c, uint64_t bytes);

/* Slot 3092. The largest body the crawl fetches, in bytes (10485760 by default); c not null. */
#define RVQB_SLOT_get_max_file_length_nvcrawler 3092
typedef uint64_t (*rvqb_fn_get_max_file_length_nvcrawler)(struct nvcrawler* c);

/* Slot 3137. Pages after which the crawl stops (0: no limit). */
#define RVQB_SLOT_set_quota_files_nvcrawler 3137
typedef void (*rvqb_fn_set_quota_files_nvcrawler)(struct nvcrawler* c, uint64_t files);

/* Slot 3094. The number of pages after which the crawl stops (0: no limit); c not null. */
#define RVQB_SLOT_get_quota_files_nvcrawler 3094
typedef uint64_t (*rvqb_fn_get_quota_files_nvcrawler)(struct nvcrawler* c);

/* Slot 3132. Megabytes after which the crawl stops (0: no limit). */
#define RVQB_SLOT_set_quota_mbytes_nvcrawler 3132
typedef void (*rvqb_fn_set_quota_mbytes_nvcrawler)(struct nvcrawler* c, uint64_t mbytes);

/* Slot 3093. The number of megabytes fetched after which the crawl stops (0: no limit); c not
 * null. */
#define RVQB_SLOT_get_quota_mbytes_nvcrawler 3093
typedef uint64_t (*rvqb_fn_get_quota_mbytes_nvcrawler)(struct nvcrawler* c);

/* Slot 3165. Pages fetched from one host at most (0: no limit). */
#define RVQB_SLOT_set_site_files_quota_nvcrawler 3165
typedef void (*rvqb_fn_set_site_files_quota_nvcrawler)(struct nvcrawler* c, const char* host,
    uint64_t files);

/* Slot 3163. The most pages the crawl fetches from host (matched without regard to case; null
 * counts as ""); 0 for no limit or a host without a quota. c not null. */
#define RVQB_SLOT_get_site_files_quota_nvcrawler 3163
typedef uint64_t (*rvqb_fn_get_site_files_quota_nvcrawler)(struct nvcrawler* c, const char* host);

/* Slot 3164. Megabytes fetched from one host at most (0: no limit). */
#define RVQB_SLOT_set_site_mbytes_quota_nvcrawler 3164
typedef void (*rvqb_fn_set_site_mbytes_quota_nvcrawler)(struct nvcrawler* c, const char* host,
    uint64_t mbytes);

/* Slot 3162. The most megabytes the crawl fetches from host (matched without regard to case;
 * null counts as ""); 0 for no limit or a host without a quota. c not null. */
#define RVQB_SLOT_get_site_mbytes_quota_nvcrawler 3162
typedef uint64_t (*rvqb_fn_get_site_mbytes_quota_nvcrawler)(struct nvcrawler* c, const char* host);

/* Slot 3166. A user and password for a site's authorization; 1, or 0 when memory is short. */
#define RVQB_SLOT_add_credential_nvcrawler 3166
typedef int32_t (*rvqb_fn_add_credential_nvcrawler)(struct nvcrawler* c, const char* site,
    const char* user, const char* password);

/* Slot 3095. The number of credentials. */
#define RVQB_SLOT_count_credentials_nvcrawler 3095
typedef uint64_t (*rvqb_fn_count_credentials_nvcrawler)(struct nvcrawler* c);

/* Slot 3263. Site, user and password of entry i into the three strings (each may be null); 1, 0
 * beyond the list. */
#define RVQB_SLOT_get_credential_nvcrawler 3263
typedef int32_t (*rvqb_fn_get_credential_nvcrawler)(struct nvcrawler* c, uint64_t i,
    struct d_string* site, struct d_string* user, struct d_string* password);

/* Slot 3117. A cookie sent to the domain and path until its expiration (seconds since 1970); 1,
 * or 0 when memory is short. */
#define RVQB_SLOT_add_cookie_nvcrawler 3117
typedef int32_t (*rvqb_fn_add_cookie_nvcrawler)(struct nvcrawler* c, const char* domain,
    const char* path, uint64_t expiration, const char* name, const char* value);

/* Slot 3124. The cookies file read at the start (and reloaded); while running, the number of
 * cookies read now. */
#define RVQB_SLOT_set_cookies_file_nvcrawler 3124
typedef uint64_t (*rvqb_fn_set_cookies_file_nvcrawler)(struct nvcrawler* c, const char* path);

/* Slot 3068. Seconds between reloads of the cookies file (0: never). */
#define RVQB_SLOT_set_cookies_reload_nvcrawler 3068
typedef void (*rvqb_fn_set_cookies_reload_nvcrawler)(struct nvcrawler* c, uint64_t seconds);

/* Slot 3067. The seconds between two reloads of the cookies file (0: never); c not null. */
#define RVQB_SLOT_get_cookies_reload_nvcrawler 3067
typedef uint64_t (*rvqb_fn_get_cookies_reload_nvcrawler)(struct nvcrawler* c);

/* Slot 3123. Adds ext to the URL extensions allowed (when any is given, only URLs with one of
 * them are followed), applied at once to a running crawl; c not null. */
#define RVQB_SLOT_add_restricted_extension_nvcrawler 3123
typedef void (*rvqb_fn_add_restricted_extension_nvcrawler)(struct nvcrawler* c, const char* ext);

/* Slot 3100. The number of URL extensions allowed (when any is given, only those are followed)
 * the crawler holds (the bound for get_restricted_extension_nvcrawler's index); c not null. */
#define RVQB_SLOT_count_restricted_extensions_nvcrawler 3100
typedef uint64_t (*rvqb_fn_count_restricted_extensions_nvcrawler)(struct nvcrawler* c);

/* Slot 3224. Copies entry i of the URL extensions allowed (when any is given, only those are
 * followed) into out (not null) and returns out's text, "" when i is not less than their count;
 * c not null. */
#define RVQB_SLOT_get_restricted_extension_nvcrawler 3224
typedef const char* (*rvqb_fn_get_restricted_extension_nvcrawler)(struct nvcrawler* c, uint64_t i,
    struct d_string* out);

/* Slot 3122. Adds ext to the URL extensions refused, applied at once to a running crawl; c not
 * null. */
#define RVQB_SLOT_add_excluded_extension_nvcrawler 3122
typedef void (*rvqb_fn_add_excluded_extension_nvcrawler)(struct nvcrawler* c, const char* ext);

/* Slot 3096. The number of URL extensions refused the crawler holds (the bound for
 * get_excluded_extension_nvcrawler's index); c not null. */
#define RVQB_SLOT_count_excluded_extensions_nvcrawler 3096
typedef uint64_t (*rvqb_fn_count_excluded_extensions_nvcrawler)(struct nvcrawler* c);

/* Slot 3205. Copies entry i of the URL extensions refused into out (not null) and returns out's
 * text, "" when i is not less than their count; c not null. */
#define RVQB_SLOT_get_excluded_extension_nvcrawler 3205
typedef const char* (*rvqb_fn_get_excluded_extension_nvcrawler)(struct nvcrawler* c, uint64_t i,
    struct d_string* out);

/* Slot 3139. Adds regex to the regular expressions a followed URL must match, applied at once to
 * a running crawl; c not null. */
#define RVQB_SLOT_add_restricted_regex_nvcrawler 3139
typedef void (*rvqb_fn_add_restricted_regex_nvcrawler)(struct nvcrawler* c, const char* regex);

/* Slot 3101. How many regular expressions a followed URL must match the crawler holds (the bound
 * for get_restricted_regex_nvcrawler's index); c not null. */
#define RVQB_SLOT_count_restricted_regexes_nvcrawler 3101
typedef uint64_t (*rvqb_fn_count_restricted_regexes_nvcrawler)(struct nvcrawler* c);

/* Slot 3230. Copies entry i of the regular expressions a followed URL must match into out (not
 * null) and returns out's text, "" when i is not less than their count; c not null. */
#define RVQB_SLOT_get_restricted_regex_nvcrawler 3230
typedef const char* (*rvqb_fn_get_restricted_regex_nvcrawler)(struct nvcrawler* c, uint64_t i,
    struct d_string* out);

/* Slot 3138. Adds regex to the regular expressions a followed URL must not match, applied at
 * once to a running crawl; c not null. */
#define RVQB_SLOT_add_excluded_regex_nvcrawler 3138
typedef void (*rvqb_fn_add_excluded_regex_nvcrawler)(struct nvcrawler* c, const char* regex);

/* Slot 3097. How many regular expressions a followed URL must not match the crawler holds (the
 * bound for get_excluded_regex_nvcrawler's index); c not null. */
#define RVQB_SLOT_count_excluded_regexes_nvcrawler 3097
typedef uint64_t (*rvqb_fn_count_excluded_regexes_nvcrawler)(struct nvcrawler* c);

/* Slot 3229. Copies entry i of the regular expressions a followed URL must not match into out
 * (not null) and returns out's text, "" when i is not less than their count; c not null. */
#define RVQB_SLOT_get_excluded_regex_nvcrawler 3229
typedef const char* (*rvqb_fn_get_excluded_regex_nvcrawler)(struct nvcrawler* c, uint64_t i,
    struct d_string* out);

/* Slot 3134. MIME types of the pages kept (when any is given, only those); 1, or 0 when refused. */
#define RVQB_SLOT_add_restricted_mimetype_nvcrawler 3134
typedef int32_t (*rvqb_fn_add_restricted_mimetype_nvcrawler)(struct nvcrawler* c, const char* type);

/* Slot 3133. MIME types of the pages not kept; 1, or 0 when refused. */
#define RVQB_SLOT_add_excluded_mimetype_nvcrawler 3133
typedef int32_t (*rvqb_fn_add_excluded_mimetype_nvcrawler)(struct nvcrawler* c, const char* type);

/* Slot 3081. Removes every restricted and excluded MIME type. */
#define RVQB_SLOT_clear_mimetypes_nvcrawler 3081
typedef void (*rvqb_fn_clear_mimetypes_nvcrawler)(struct nvcrawler* c);

/* ---- crawler backup and restore */

/* Slot 3172. Restores the crawler from dir's backup (dir made absolute against the current
 * directory), or from its configured work directory when dir is null. Every record is read into
 * new objects and the stores are copied back before anything is replaced: 1 when restored, 0
 * (crawler unchanged) when there is no backup, it is cut short or corrupt, or a store's copy
 * cannot be brought back whole, and 0 for a running (or paused) crawler. */
#define RVQB_SLOT_restore_nvcrawler 3172
typedef int32_t (*rvqb_fn_restore_nvcrawler)(struct nvcrawler* c, const char* dir);

/* ---- index build runs, document deletion and boolean-field updates */

/* Slot 2668. Runs the builder: creates the prefix's directories, reads its pending documents
 * (or, with no document source of any kind, takes chunk 0 as it stands), and unless the builder
 * only collects chunks builds the index. The index (date summary computed), or null: chunk-only,
 * or it could not be built. */
#define RVQB_SLOT_build_index_from_builder_qix 2668
typedef struct qix* (*rvqb_fn_build_index_from_builder_qix)(struct qix_builder* builder,
    void* server_state);

/* Slot 2748. Turns every readable document under input_dir (symlinked directories are not
 * entered) into "<output_dir>/<relative path>.xml" holding its concepts as phrases and its text
 * as body (both XML-escaped), lists them in list_path and builds the index at prefix from that
 * list. 1 when the index was written; 0 when the concepts file does not load (nothing written),
 * no document was written or the build failed. */
#define RVQB_SLOT_build_phrase_index_qix 2748
typedef int32_t (*rvqb_fn_build_phrase_index_qix)(const char* input_dir, const char* output_dir,
    const char* concepts_path, const char* list_path, const char* tokenizer_path,
    const char* sentence_tokenizer_path, const char* prefix);

/* Slot 2821. Builds the index at prefix from the XML documents the list file names (a text field
 * "body" and a boolean field "phrase"); tokenizer and sentence-tokenizer files when not null. 1
 * when the index was written, else 0. */
#define RVQB_SLOT_build_index_from_list_qix 2821
typedef int32_t (*rvqb_fn_build_index_from_list_qix)(const char* prefix, const char* list_path,
    const char* tokenizer_path, const char* sentence_tokenizer_path);

/* ---- request preparation: bsearch over the index */

/* Slot 2595. The syntax-check parser: no boolean term, no unescaped brace, no node built; null
 * when it cannot be built. Released with free_expr_parser. */
#define RVQB_SLOT_new_bsearch_syntax_parser 2595
typedef struct expr_parser* (*rvqb_fn_new_bsearch_syntax_parser)(void);

/* Slot 3015. 1 when text is a valid query for the syntax-check parser, else 0 (also for a
 * missing argument). */
#define RVQB_SLOT_check_syntax_bsearch_query 3015
typedef uint32_t (*rvqb_fn_check_syntax_bsearch_query)(struct expr_parser* parser,
    struct expr_parse_context* handle, const char* text);

/* ---- JSON search front end */

/* Slot 2599. New context, nothing loaded; null when no memory. */
#define RVQB_SLOT_new_json_search_context 2599
typedef struct json_search_context* (*rvqb_fn_new_json_search_context)(void);

/* Slot 2600. Empty id, relevance 0, no fields or highlights; null when no memory. */
#define RVQB_SLOT_new_json_hit 2600
typedef struct json_hit* (*rvqb_fn_new_json_hit)(void);

/* Slot 2601. Empty list; null when no memory. */
#define RVQB_SLOT_new_json_string_list 2601
typedef struct json_string_list* (*rvqb_fn_new_json_string_list)(void);

/* Slot 2602. No fields, tag "em"; null when no memory. */
#define RVQB_SLOT_new_json_highlight 2602
typedef struct json_highlight* (*rvqb_fn_new_json_highlight)(void);

/* Slot 2603. Both members present and empty; null when no memory. */
#define RVQB_SLOT_new_json_output 2603
typedef struct json_output* (*rvqb_fn_new_json_output)(void);

/* Slot 2604. Empty prefix, start 0, size 0, no query, no output; null when no memory. */
#define RVQB_SLOT_new_json_search_request 2604
typedef struct json_search_request* (*rvqb_fn_new_json_search_request)(void);

/* Slot 2987. The hit of a JSON object text; null when it does not parse to an object. */
#define RVQB_SLOT_read_json_hit 2987
typedef struct json_hit* (*rvqb_fn_read_json_hit)(const char* text, struct d_string* work);

/* Slot 2988. The request of a JSON object text; null when it does not parse to an object. */
#define RVQB_SLOT_read_json_search_request 2988
typedef struct json_search_request* (*rvqb_fn_read_json_search_request)(const char* text,
    struct d_string* work);

/* Slot 3018. Empty id, relevance 0, no fields or highlights. */
#define RVQB_SLOT_clear_json_hit 3018
typedef void (*rvqb_fn_clear_json_hit)(struct json_hit* h);

/* Slot 3019. Frees the hit; nothing for null. */
#define RVQB_SLOT_free_json_hit 3019
typedef void (*rvqb_fn_free_json_hit)(struct json_hit* h);

/* Slot 3020. The id of the JSON search hit ("" when unset). The hit owns the text; it stays
 * valid until the hit changes or is freed. */
#define RVQB_SLOT_get_id_json_hit 3020
typedef const char* (*rvqb_fn_get_id_json_hit)(struct json_hit* h);

/* Slot 3021. The number of fields (name and value pairs) of the JSON search hit. */
#define RVQB_SLOT_count_fields_json_hit 3021
typedef uint32_t (*rvqb_fn_count_fields_json_hit)(struct json_hit* h);

/* Slot 3022. The number of highlights (field name and highlighted value pairs) of the JSON
 * search hit. */
#define RVQB_SLOT_count_highlights_json_hit 3022
typedef uint32_t (*rvqb_fn_count_highlights_json_hit)(struct json_hit* h);

/* Slot 3023. The relevance of the JSON search hit (0 when unset). */
#define RVQB_SLOT_get_relevance_json_hit 3023
typedef double (*rvqb_fn_get_relevance_json_hit)(struct json_hit* h);

/* Slot 3024. {"id":...,"relevance":%f,"fields":{...},"highlight":{...}}. */
#define RVQB_SLOT_write_json_hit 3024
typedef char* (*rvqb_fn_write_json_hit)(struct json_hit* h, struct d_string* out);

/* Slot 3025. Sets the id of the JSON search hit to a copy of id (not null). Unchanged when
 * memory runs out. */
#define RVQB_SLOT_set_id_json_hit 3025
typedef void (*rvqb_fn_set_id_json_hit)(struct json_hit* h, const char* id);

/* Slot 3026. Copies the name and value of field index (from 0, in first-set order) of the JSON
 * search hit into name and value and returns 1; 0 when index is past the fields. */
#define RVQB_SLOT_get_field_json_hit 3026
typedef int32_t (*rvqb_fn_get_field_json_hit)(struct json_hit* h, struct d_string* name,
    struct d_string* value, uint32_t index);

/* Slot 3027. Copies the field name and highlighted value of highlight index (from 0, in
 * first-set order) of the JSON search hit into name and value and returns 1; 0 when index is
 * past the highlights. */
#define RVQB_SLOT_get_highlight_json_hit 3027
typedef int32_t (*rvqb_fn_get_highlight_json_hit)(struct json_hit* h, struct d_string* name,
    struct d_string* value, uint32_t index);

/* Slot 3028. Sets a field (a known name keeps its place); returns 1. */
#define RVQB_SLOT_set_field_json_hit 3028
typedef int32_t (*rvqb_fn_set_field_json_hit)(struct json_hit* h, const char* name,
    const char* value);

/* Slot 3029. Sets a highlight (a known name keeps its place); returns 1. */
#define RVQB_SLOT_set_highlight_json_hit 3029
typedef int32_t (*rvqb_fn_set_highlight_json_hit)(struct json_hit* h, const char* name,
    const char* value);

/* Slot 3030. Sets the relevance of the JSON search hit to relevance. */
#define RVQB_SLOT_set_relevance_json_hit 3030
typedef void (*rvqb_fn_set_relevance_json_hit)(struct json_hit* h, double relevance);

/* Slot 3031. Empties the list. */
#define RVQB_SLOT_clear_json_string_list 3031
typedef void (*rvqb_fn_clear_json_string_list)(struct json_string_list* l);

/* Slot 3032. Frees the JSON string list and its texts; nothing for null. Only for a list the
 * caller owns: an output block frees its own field list. */
#define RVQB_SLOT_free_json_string_list 3032
typedef void (*rvqb_fn_free_json_string_list)(struct json_string_list* l);

/* Slot 3033. The number of entries. */
#define RVQB_SLOT_count_json_string_list 3033
typedef uint32_t (*rvqb_fn_count_json_string_list)(struct json_string_list* l);

/* Slot 3034. The list as a JSON array of strings. */
#define RVQB_SLOT_write_json_string_list 3034
typedef char* (*rvqb_fn_write_json_string_list)(struct json_string_list* l, struct d_string* out);

/* Slot 3035. Index of the new entry (100000000 when it could not be stored). */
#define RVQB_SLOT_add_json_string_list 3035
typedef uint32_t (*rvqb_fn_add_json_string_list)(struct json_string_list* l, const char* text);

/* Slot 3036. Entry index, the empty text beyond the end. */
#define RVQB_SLOT_get_json_string_list 3036
typedef const char* (*rvqb_fn_get_json_string_list)(struct json_string_list* l, uint32_t index);

/* Slot 3037. No fields, tag "em" again. */
#define RVQB_SLOT_clear_json_highlight 3037
typedef void (*rvqb_fn_clear_json_highlight)(struct json_highlight* h);

/* Slot 3038. Frees the block and its field list; nothing for null. */
#define RVQB_SLOT_free_json_highlight 3038
typedef void (*rvqb_fn_free_json_highlight)(struct json_highlight* h);

/* Slot 3039 (served by count_json_string_list). The number of entries. */
#define RVQB_SLOT_count_fields_json_highlight 3039
typedef uint32_t (*rvqb_fn_count_fields_json_highlight)(struct json_string_list* l);

/* Slot 3040. {"fields":[...],"tag":"..."}; no "tag" when the tag is empty. */
#define RVQB_SLOT_write_json_highlight 3040
typedef char* (*rvqb_fn_write_json_highlight)(struct json_highlight* h, struct d_string* out);

/* Slot 3041 (served by add_json_string_list). Index of the new entry (100000000 when it could
 * not be stored). */
#define RVQB_SLOT_add_field_json_highlight 3041
typedef uint32_t (*rvqb_fn_add_field_json_highlight)(struct json_string_list* l, const char* text);

/* Slot 3042 (served by get_json_string_list). Entry index, the empty text beyond the end. */
#define RVQB_SLOT_get_field_json_highlight 3042
typedef const char* (*rvqb_fn_get_field_json_highlight)(struct json_string_list* l, uint32_t index);

/* Slot 3043. Empties the field list and the highlight block (absent ones are skipped). */
#define RVQB_SLOT_clear_json_output 3043
typedef void (*rvqb_fn_clear_json_output)(struct json_output* o);

/* Slot 3044. Frees the block with its field list and highlight block; nothing for null. */
#define RVQB_SLOT_free_json_output 3044
typedef void (*rvqb_fn_free_json_output)(struct json_output* o);

/* Slot 3045. The field list, null for no block or no list. */
#define RVQB_SLOT_get_fields_json_output 3045
typedef struct json_string_list* (*rvqb_fn_get_fields_json_output)(struct json_output* o);

/* Slot 3046. The highlight block, null for no block or no highlight block. */
#define RVQB_SLOT_get_highlight_json_output 3046
typedef struct json_highlight* (*rvqb_fn_get_highlight_json_output)(struct json_output* o);

/* Slot 3047. {"fields":[...],"highlight":{...}}; an absent list writes [] and an absent
 * highlight block {"fields":[]}. */
#define RVQB_SLOT_write_json_output 3047
typedef char* (*rvqb_fn_write_json_output)(struct json_output* o, struct d_string* out);

/* Slot 3048. Prefix empty, start 0, size 10, output cleared, query freed. */
#define RVQB_SLOT_clear_json_search_request 3048
typedef void (*rvqb_fn_clear_json_search_request)(struct json_search_request* r);

/* Slot 3049. Frees the request with its query and output. */
#define RVQB_SLOT_free_json_search_request 3049
typedef void (*rvqb_fn_free_json_search_request)(struct json_search_request* r);

/* Slot 3050. The prefix of the index the JSON search request names ("" when none). The request
 * owns the text; it stays valid until the request changes or is freed. */
#define RVQB_SLOT_get_index_json_search_request 3050
typedef const char* (*rvqb_fn_get_index_json_search_request)(struct json_search_request* r);

/* Slot 3051. The output block of the JSON search request (the fields and highlights to give with
 * each hit), or null when it has none. The request owns it: do not free it. */
#define RVQB_SLOT_get_output_json_search_request 3051
typedef struct json_output* (*rvqb_fn_get_output_json_search_request)(
    struct json_search_request* r);

/* Slot 3052. The number of hits the JSON search request asks for (0 for a new request, 10 after
 * clearing). */
#define RVQB_SLOT_get_size_json_search_request 3052
typedef int64_t (*rvqb_fn_get_size_json_search_request)(struct json_search_request* r);

/* Slot 3053. The rank of the first hit the JSON search request asks for, counted from 0. */
#define RVQB_SLOT_get_start_json_search_request 3053
typedef int64_t (*rvqb_fn_get_start_json_search_request)(struct json_search_request* r);

/* Slot 3054. The request as a JSON object. */
#define RVQB_SLOT_write_json_search_request 3054
typedef char* (*rvqb_fn_write_json_search_request)(struct json_search_request* r,
    struct d_string* out);

/* Slot 2733. The context's hit filled for document d; null for d = -1 or nothing loaded. */
#define RVQB_SLOT_get_hit_json_search 2733
typedef struct json_hit* (*rvqb_fn_get_hit_json_search)(struct json_search_context* c, int64_t d);

/* Slot 2734. The first matching document numbered n or higher (its relevance kept in the
 * context); -1 at the end, or with nothing loaded or ready. */
#define RVQB_SLOT_next_hit_json_search 2734
typedef int32_t (*rvqb_fn_next_hit_json_search)(struct json_search_context* c, int32_t n);

/* Slot 2907. Releases the loaded index, resets both regions and the loader; returns 0. */
#define RVQB_SLOT_close_index_json_search 2907
typedef int32_t (*rvqb_fn_close_index_json_search)(void* ignored, struct json_search_context* c);

/* Slot 2908. Loads the request's index (closing one the context still holds), applies the output
 * block and translates the query; 0, or -1 when the index cannot be loaded, the request has no
 * query or the query gives no term. */
#define RVQB_SLOT_run_json_search 2908
typedef int32_t (*rvqb_fn_run_json_search)(struct json_search_request* r,
    struct json_search_context* c);

/* Slot 3016. Forgets the loaded index (close it first), frees the query and the highlighters,
 * empties the field sets, the tag and the hit, relevance 0. */
#define RVQB_SLOT_clear_json_search_context 3016
typedef void (*rvqb_fn_clear_json_search_context)(struct json_search_context* c);

/* Slot 3017. Releases a still loaded index and frees everything. Nothing for null. */
#define RVQB_SLOT_free_json_search_context 3017
typedef void (*rvqb_fn_free_json_search_context)(struct json_search_context* c);

/* ---- result sets: creation, getters and text walks */

/* Slot 2634. A new empty result (ping_version -1, time_mode 2, everything else 0); null when no
 * memory. */
#define RVQB_SLOT_new_qix_search_result 2634
typedef struct qix_search_result* (*rvqb_fn_new_qix_search_result)(void);

/* Slot 2822. The text after "ccdline=" of each line that holds it: 1 with line set, 0 at the
 * end. */
#define RVQB_SLOT_next_concordance_line_qix 2822
typedef int32_t (*rvqb_fn_next_concordance_line_qix)(char** cursor, char** line);

/* Slot 2823. "field:value; " items: 1 with name and value set, 0 at the end. */
#define RVQB_SLOT_next_bool_item_qix 2823
typedef int32_t (*rvqb_fn_next_bool_item_qix)(char** cursor, char** name, char** value);

/* Slot 2824. In-place walks. Start with *cursor at the text and the output pointers null, call
 * until 0; each call ends the current piece with a NUL and puts the previous one back, so the
 * text is whole again once 0 is returned. "name=value" lines ended by newlines: 1 with name and
 * value set, 0 at the end. */
#define RVQB_SLOT_next_info_line_qix 2824
typedef int32_t (*rvqb_fn_next_info_line_qix)(char** cursor, char** name, char** value);

/* Slot 2998. How many query terms the search result r returns (their texts by
 * get_term_qix_result_set). */
#define RVQB_SLOT_get_term_count_qix_result_set 2998
typedef uint32_t (*rvqb_fn_get_term_count_qix_result_set)(const struct qix_search_result* r);

/* Slot 2999. How many hits (ranked entries) the search result r holds. */
#define RVQB_SLOT_get_count_qix_result_set 2999
typedef uint32_t (*rvqb_fn_get_count_qix_result_set)(const struct qix_search_result* r);

/* Slot 3000. The total number of hits of the request that filled the search result r. */
#define RVQB_SLOT_get_total_qix_result_set 3000
typedef uint32_t (*rvqb_fn_get_total_qix_result_set)(const struct qix_search_result* r);

/* Slot 3001. The boolean field values of the hit at rank in the search result r (held by r); ""
 * at or beyond its hit count. */
#define RVQB_SLOT_get_bool_text_qix_result_set 3001
typedef const char* (*rvqb_fn_get_bool_text_qix_result_set)(const struct qix_search_result* r,
    uint32_t rank);

/* Slot 3002. The count the request returned for query term number term of the search result r; 0
 * at or beyond its term count. */
#define RVQB_SLOT_get_term_frequency_qix_result_set 3002
typedef int32_t (*rvqb_fn_get_term_frequency_qix_result_set)(const struct qix_search_result* r,
    uint32_t term);

/* Slot 3003. The text of returned query term number term of the search result r (held by r); ""
 * at or beyond its term count. */
#define RVQB_SLOT_get_term_qix_result_set 3003
typedef const char* (*rvqb_fn_get_term_qix_result_set)(const struct qix_search_result* r,
    uint32_t term);

/* Slot 3004. The concordance lines of the hit at rank in the search result r (held by r); "" at
 * or beyond its hit count or when none were asked for. */
#define RVQB_SLOT_get_concordance_qix_result_set 3004
typedef const char* (*rvqb_fn_get_concordance_qix_result_set)(const struct qix_search_result* r,
    uint32_t rank);

/* Slot 3005. The date (YYYYMMDD) of the hit at rank in the search result r; 0 at or beyond its
 * hit count. */
#define RVQB_SLOT_get_date_qix_result_set 3005
typedef int32_t (*rvqb_fn_get_date_qix_result_set)(const struct qix_search_result* r,
    uint32_t rank);

/* Slot 3006. The info lines ("name=value") of the hit at rank in the search result r (held by
 * r); "" at or beyond its hit count. */
#define RVQB_SLOT_get_info_qix_result_set 3006
typedef const char* (*rvqb_fn_get_info_qix_result_set)(const struct qix_search_result* r,
    uint32_t rank);

/* Slot 3007. The URL of the hit at rank in the search result r (held by r); "" at or beyond its
 * hit count. */
#define RVQB_SLOT_get_url_qix_result_set 3007
typedef const char* (*rvqb_fn_get_url_qix_result_set)(const struct qix_search_result* r,
    uint32_t rank);

/* Slot 3008. The match count recorded for the hit at rank in the search result r; 0 at or beyond
 * its hit count. */
#define RVQB_SLOT_get_matched_count_qix_result_set 3008
typedef int32_t (*rvqb_fn_get_matched_count_qix_result_set)(const struct qix_search_result* r,
    uint32_t rank);

/* Slot 3009. The relevance score of the hit at rank in the search result r; 0 at or beyond its
 * hit count. */
#define RVQB_SLOT_get_score_qix_result_set 3009
typedef float (*rvqb_fn_get_score_qix_result_set)(const struct qix_search_result* r, uint32_t rank);

/* ---- request execution: requests, execute and gather, search result reset and release */

/* Slot 2633. Both queries made, mode 0, word pair (0, 0, 9); null (nothing kept) when no memory. */
#define RVQB_SLOT_new_qix_request 2633
typedef struct qix_request* (*rvqb_fn_new_qix_request)(void);

/* Slot 2929. Releases both queries with owner and the record. Nothing for null. */
#define RVQB_SLOT_free_qix_request 2929
typedef void (*rvqb_fn_free_qix_request)(struct qix_request* r, int32_t owner);

/* Slot 2937. Back to a fresh request before the next parse: both queries and the word pair
 * reset, mode 0 (a question request must not leave its mode behind), more flag 0. Returns 0. */
#define RVQB_SLOT_reset_qix_request 2937
typedef int32_t (*rvqb_fn_reset_qix_request)(struct qix_request* r);

/* Slot 2930. Releases r under owner. Nothing for null. */
#define RVQB_SLOT_free_qix_search_result 2930
typedef void (*rvqb_fn_free_qix_search_result)(struct qix_search_result* r, int32_t owner);

/* Slot 2943. Makes the result reusable: counters, state and error code 0, every list emptied
 * (capacity kept), ping version -1, time mode 2. A remote connection stays: only gathering
 * releases it. */
#define RVQB_SLOT_reset_qix_search_result 2943
typedef void (*rvqb_fn_reset_qix_search_result)(struct qix_search_result* result);

/* Slot 2963. Starts the request (result reset first). GETDOC and ISEARCH only fill their flag
 * and text (doc_requested and doc_path; reply_ready and reply_text, the terms the reply echoes).
 * No index at all: "No index for the request\n" (code 1), nothing run. A request read from a
 * socket (marked served) on an index whose documents this process holds runs through the
 * authorized run, which also gathers it: a search on an index with per-document access data sees
 * only what its user may see, nothing when it names no user. */
#define RVQB_SLOT_execute_request_qix 2963
typedef void (*rvqb_fn_execute_request_qix)(struct qix_search_result* result,
    struct qix_request* request, struct qix* index, void* question_options,
    struct qix_protocol_holder* holder, struct qix_query_context* context);

/* Slot 2964. Collects, merges and sorts what the members produced; nothing for GETDOC or a
 * single index, nor after the authorized run of a served request; releases a remote connection
 * taken by the execution. */
#define RVQB_SLOT_gather_results_qix 2964
typedef void (*rvqb_fn_gather_results_qix)(struct qix_search_result* result,
    struct qix_request* request, struct qix* index, struct qix_protocol_holder* holder,
    struct qix_query_context* context);

/* ---- live index: builder commands, settings file, command execution and lock directory */

/* Slot 2622. New empty command (type 0, count 0, empty strings and lists); null when no memory. */
#define RVQB_SLOT_new_builder_command_qix 2622
typedef struct builder_command_qix* (*rvqb_fn_new_builder_command_qix)(void);

/* Slot 2645. Writes the builder's settings on the open stream. */
#define RVQB_SLOT_write_builder_settings_qix 2645
typedef void (*rvqb_fn_write_builder_settings_qix)(struct qix_builder* builder, FILE* stream);

/* Slot 2646. Writes the settings file at path; nothing when it cannot be created. */
#define RVQB_SLOT_save_builder_settings_qix 2646
typedef void (*rvqb_fn_save_builder_settings_qix)(struct qix_builder* builder, const char* path);

/* Slot 2647. Writes "<prefix>.binconf"; the path is built in a scratch string of holder's string
 * pool (a record whose second pointer is that pool) when holder is given. */
#define RVQB_SLOT_save_builder_settings_for_prefix_qix 2647
typedef void (*rvqb_fn_save_builder_settings_for_prefix_qix)(struct qix_builder* builder,
    const char* prefix, void* holder);

/* Slot 2712. Back to type 0, count 0, every string and list emptied, for the next command. */
#define RVQB_SLOT_clear_builder_command_qix 2712
typedef void (*rvqb_fn_clear_builder_command_qix)(struct builder_command_qix* command);

/* Slot 2713. Frees the strings, the lists and the record; nothing for null. */
#define RVQB_SLOT_free_builder_command_qix 2713
typedef void (*rvqb_fn_free_builder_command_qix)(struct builder_command_qix* command);

/* Slot 2715. Copies text into the command's index prefix. */
#define RVQB_SLOT_set_prefix_builder_command_qix 2715
typedef void (*rvqb_fn_set_prefix_builder_command_qix)(struct builder_command_qix* command,
    const char* text);

/* Slot 2718. Finishes adding the command's documents to the index at the command's prefix from
 * work, the builder prepare_add_docs_builder_qix gave, which it releases in every case. Unless
 * the settings' size limits (index bytes, documents) are passed, builds the work index from it,
 * saves and publishes it, then merges it into the main index when the settings' document count
 * for a merge is reached or the prefix has no main index yet. 1 when done, 2 when a size limit
 * left the documents out, 0 on failure (also for a null command or work builder). */
#define RVQB_SLOT_finish_add_docs_builder_qix 2718
typedef int32_t (*rvqb_fn_finish_add_docs_builder_qix)(struct builder_command_qix* command,
    struct qix_builder* settings, struct qix_builder* work, struct qix_query_context* state);

/* Slot 2719. ADD_DOCS: 1, 2 when a size limit left the documents out, 0 on failure. */
#define RVQB_SLOT_add_docs_builder_qix 2719
typedef int32_t (*rvqb_fn_add_docs_builder_qix)(struct builder_command_qix* command,
    struct qix_builder* settings, struct qix_query_context* state);

/* Slot 2720. DEL_DOCS_BY_QUERY: the URLs of the query's hits become the command's list and are
 * deleted; 1, or 0 on failure. */
#define RVQB_SLOT_delete_docs_by_query_builder_qix 2720
typedef int32_t (*rvqb_fn_delete_docs_by_query_builder_qix)(struct builder_command_qix* command,
    struct qix_builder* settings, struct qix_query_context* state);

/* Slot 2721. DEL_DOCS: 1, or 0 on failure. */
#define RVQB_SLOT_delete_docs_builder_qix 2721
typedef int32_t (*rvqb_fn_delete_docs_builder_qix)(struct builder_command_qix* command,
    struct qix_builder* settings, struct qix_query_context* state);

/* Slot 2722. DEL_INDEX: every file of the index but its lock file; 1, or 0 when the write lock
 * cannot be had. */
#define RVQB_SLOT_delete_index_builder_qix 2722
typedef int32_t (*rvqb_fn_delete_index_builder_qix)(struct builder_command_qix* command,
    struct qix_builder* settings, struct qix_query_context* state);

/* Slot 2723. UNION: 1, or 0 on failure. */
#define RVQB_SLOT_union_builder_qix 2723
typedef int32_t (*rvqb_fn_union_builder_qix)(struct builder_command_qix* command,
    struct qix_builder* settings, struct qix_query_context* state);

/* Slot 2724. UPDATE_DOCS: DEL_DOCS then ADD_DOCS; 1, or 0 when the deletion failed. */
#define RVQB_SLOT_update_docs_builder_qix 2724
typedef int32_t (*rvqb_fn_update_docs_builder_qix)(struct builder_command_qix* command,
    struct qix_builder* settings, struct qix_query_context* state);

/* Slot 2725. The work builder loaded (or a new one) holding the command's documents, each at its
 * own position; the caller owns it. None on failure. */
#define RVQB_SLOT_prepare_add_docs_builder_qix 2725
typedef struct qix_builder* (*rvqb_fn_prepare_add_docs_builder_qix)(
    struct builder_command_qix* command, struct qix_builder* settings,
    struct qix_query_context* state);

/* Slot 2749. Creates the lock directory (mode 0700, parents not created), waiting while another
 * process holds it: sleeps from 100 microseconds, doubling up to 100 milliseconds, between
 * attempts. 0 once created; -1 at once when it cannot be created for any other reason (missing
 * parent, no permission). */
#define RVQB_SLOT_lock_index_dir_qix 2749
typedef int32_t (*rvqb_fn_lock_index_dir_qix)(const char* path);

/* Slot 2750. Removes the (empty) lock directory; 0, or -1. */
#define RVQB_SLOT_unlock_index_dir_qix 2750
typedef int32_t (*rvqb_fn_unlock_index_dir_qix)(const char* path);

/* Slot 2771. Replaces out's content by the command's text. Type 0, and a command with CR or LF
 * in a line field, leave out empty; an unknown type leaves out as it was. */
#define RVQB_SLOT_write_builder_command_qix 2771
typedef void (*rvqb_fn_write_builder_command_qix)(struct d_string* out,
    struct builder_command_qix* command, void* unused1, void* unused2);

/* ---- search scrapers and search question answering */

/* Slot 2591. A new news-feed scraper (kind 5): sends a query over HTTP/1.0 to the news search
 * service and reads its XML result feed, each item's "title-url" (under the article base) as
 * URL, "title" and "description"; the endpoint comes from QB_SEARCH_SCRAPER_ENDPOINT_5 and the
 * article base from QB_SEARCH_SCRAPER_ARTICLE_BASE (else the endpoint). Freed with
 * free_search_scraper; null when no memory. */
#define RVQB_SLOT_new_news_xml_search_scraper 2591
typedef struct search_scraper* (*rvqb_fn_new_news_xml_search_scraper)(void);

/* Slot 2592. A new web-feed scraper (kind 4): sends a query over HTTP/1.0 to the web search
 * service and reads its XML result feed, each item's "url", "title" and "description" as URL,
 * title and abstract; the endpoint comes from QB_SEARCH_SCRAPER_ENDPOINT_4. Freed with
 * free_search_scraper; null when no memory. */
#define RVQB_SLOT_new_web_xml_search_scraper 2592
typedef struct search_scraper* (*rvqb_fn_new_web_xml_search_scraper)(void);

/* Slot 2597. A new web-page scraper (kind 6): sends a query over HTTP/1.0 to the web search
 * service and reads the results from its HTML result page laid out in paragraphs; the endpoint
 * comes from QB_SEARCH_SCRAPER_ENDPOINT_6. Freed with free_search_scraper; null when no memory. */
#define RVQB_SLOT_new_web_p_search_scraper 2597
typedef struct search_scraper* (*rvqb_fn_new_web_p_search_scraper)(void);

/* Slot 2606. A new fake scraper (kind 1): each search ignores its query and reads canned results
 * from its results file, lines "URL=...", "TTL=..." and "ABS=..." (an ABS line ends a result).
 * No file is set at creation: a search then warns "%s: cannot open file\n" with an empty name
 * and gives -1. Freed with free_search_scraper; null when no memory. */
#define RVQB_SLOT_new_fake_search_scraper 2606
typedef struct search_scraper* (*rvqb_fn_new_fake_search_scraper)(void);

/* Slot 2607. A new news-table scraper (kind 3): sends a query over HTTP/1.0 to the news search
 * service and reads the results from its HTML result page laid out as a table; the endpoint
 * comes from QB_SEARCH_SCRAPER_ENDPOINT_3. Freed with free_search_scraper; null when no memory. */
#define RVQB_SLOT_new_news_table_search_scraper 2607
typedef struct search_scraper* (*rvqb_fn_new_news_table_search_scraper)(void);

/* Slot 2608. A new web-division scraper (kind 2): sends a query over HTTP/1.0 to the web search
 * service and reads the results from its HTML result page laid out in divisions; the endpoint
 * comes from QB_SEARCH_SCRAPER_ENDPOINT_2. Freed with free_search_scraper; null when no memory. */
#define RVQB_SLOT_new_web_div_search_scraper 2608
typedef struct search_scraper* (*rvqb_fn_new_web_div_search_scraper)(void);

/* Slot 2617. An empty list with room for 32 results; null when no memory. */
#define RVQB_SLOT_new_search_scraper_results 2617
typedef struct search_scraper_results* (*rvqb_fn_new_search_scraper_results)(void);

/* Slot 2951. Count 0, lists emptied, nothing pending: a pending search is dropped and its
 * request state (connection closed) goes back to its scraper. 0. */
#define RVQB_SLOT_clear_search_scraper_results 2951
typedef int32_t (*rvqb_fn_clear_search_scraper_results)(struct search_scraper_results* list);

/* Slot 2952. clear_search_scraper_results, then frees the list. 0. */
#define RVQB_SLOT_free_search_scraper_results 2952
typedef int32_t (*rvqb_fn_free_search_scraper_results)(struct search_scraper_results* list);

/* Slot 2953. The result count (a pending search is completed first). */
#define RVQB_SLOT_count_search_scraper_results 2953
typedef uint32_t (*rvqb_fn_count_search_scraper_results)(struct search_scraper_results* list);

/* Slot 2954. The abstract of result i (from 0) of the scraper's result list; "" past the results
 * or for a null list. A search still pending on the list is completed first. The list owns the
 * text; it stays valid until the list changes. */
#define RVQB_SLOT_get_abstract_search_scraper_results 2954
typedef const char* (*rvqb_fn_get_abstract_search_scraper_results)(
    struct search_scraper_results* list, uint32_t i);

/* Slot 2955. The title of result i (from 0) of the scraper's result list; "" past the results or
 * for a null list. A search still pending on the list is completed first. The list owns the
 * text; it stays valid until the list changes. */
#define RVQB_SLOT_get_title_search_scraper_results 2955
typedef const char* (*rvqb_fn_get_title_search_scraper_results)(struct search_scraper_results* list,
    uint32_t i);

/* Slot 2956. The URL of result i (from 0) of the scraper's result list; "" past the results or
 * for a null list. A search still pending on the list is completed first. The list owns the
 * text; it stays valid until the list changes. */
#define RVQB_SLOT_get_url_search_scraper_results 2956
typedef const char* (*rvqb_fn_get_url_search_scraper_results)(struct search_scraper_results* list,
    uint32_t i);

/* Slot 2971. The release operation's result (0 without one), then the record is freed. */
#define RVQB_SLOT_free_search_scraper 2971
typedef int32_t (*rvqb_fn_free_search_scraper)(struct search_scraper* scraper);

/* Slot 2972. Empties list, makes scraper's finish pending on it and runs the start: its result
 * (0 without one), -1 when it fails. */
#define RVQB_SLOT_start_search_search_scraper 2972
typedef int32_t (*rvqb_fn_start_search_search_scraper)(struct search_scraper* scraper,
    const char* query, struct search_scraper_results* list);

/* Slot 2615. New settings; null when no memory. */
#define RVQB_SLOT_new_search_qa_settings 2615
typedef struct search_qa_settings* (*rvqb_fn_new_search_qa_settings)(void);

/* Slot 2616. A new workspace; null when no memory. */
#define RVQB_SLOT_new_search_qa_workspace 2616
typedef struct search_qa_workspace* (*rvqb_fn_new_search_qa_workspace)(void);

/* Slot 2618. A new, empty answer list; null when no memory. */
#define RVQB_SLOT_new_search_qa_answers 2618
typedef struct search_qa_answers* (*rvqb_fn_new_search_qa_answers)(void);

/* Slot 2727. A new result over the concept set; null when no memory. */
#define RVQB_SLOT_new_search_qa_result 2727
typedef struct search_qa_result* (*rvqb_fn_new_search_qa_result)(struct concepts* set);

/* Slot 2732. Releases the settings and their concepts context: nothing for null or another
 * owner; at a count less than 2 they are freed, else the count drops. */
#define RVQB_SLOT_free_search_qa_settings 2732
typedef void (*rvqb_fn_free_search_qa_settings)(struct search_qa_settings* settings, int32_t owner);

/* Slot 2785. text = the answer set in the question-answer reply form. */
#define RVQB_SLOT_write_search_qa_result 2785
typedef void (*rvqb_fn_write_search_qa_result)(struct d_string* text,
    struct search_qa_result* result);

/* Slot 2793. The fact workspaces are released against the engines of qa they served. */
#define RVQB_SLOT_free_search_qa_workspace 2793
typedef void (*rvqb_fn_free_search_qa_workspace)(struct search_qa_workspace* workspace,
    struct search_qa* qa, int32_t owner);

/* Slot 2803. The object of the file; none after a report. */
#define RVQB_SLOT_load_search_qa 2803
typedef struct search_qa* (*rvqb_fn_load_search_qa)(const char* path);

/* Slot 2804. Reads the configuration at config_path, loads its parts and writes the object to
 * output_path: 1, or 0 when either file cannot be opened. */
#define RVQB_SLOT_build_search_qa 2804
typedef int32_t (*rvqb_fn_build_search_qa)(const char* output_path, const char* config_path);

/* Slot 2941. Frees without an owner check. */
#define RVQB_SLOT_free_search_qa_result 2941
typedef void (*rvqb_fn_free_search_qa_result)(struct search_qa_result* result);

/* Slot 2965. Releases the answer list: nothing for null or another owner; at a count less than 2
 * every answer and the list are freed, else the count drops. */
#define RVQB_SLOT_free_search_qa_answers 2965
typedef void (*rvqb_fn_free_search_qa_answers)(struct search_qa_answers* answers, int32_t owner);

/* Slot 2969. Stores the canned-results file read by kind 1. */
#define RVQB_SLOT_set_scraper_file_search_qa 2969
typedef void (*rvqb_fn_set_scraper_file_search_qa)(struct search_qa* qa, const char* name);

/* Slot 2970. Runs the answers' searches and ranks the candidates into result: 0 when the answer
 * list is empty or the scraper kind is not 1 to 6 (nothing is searched), else 1. */
#define RVQB_SLOT_search_answers_search_qa 2970
typedef int32_t (*rvqb_fn_search_answers_search_qa)(struct search_qa_result* result,
    struct search_qa_answers* answers, struct search_qa* qa, struct search_qa_settings* settings,
    struct search_qa_workspace* workspace);

/* Slot 2980. Fills answers with the queries of question: 1 when an answer is recognised (label
 * or template) or the "who " fallback applied, else 0. */
#define RVQB_SLOT_analyze_question_search_qa 2980
typedef int32_t (*rvqb_fn_analyze_question_search_qa)(struct search_qa_answers* answers,
    const char* question, struct search_qa* qa, struct search_qa_settings* settings,
    struct search_qa_workspace* workspace);

/* Slot 2982. Stores the scraper kind; a cached scraper of another kind is freed first. */
#define RVQB_SLOT_set_scraper_kind_search_qa 2982
typedef void (*rvqb_fn_set_scraper_kind_search_qa)(struct search_qa* qa, int32_t kind);

/* Slot 2983. Nothing for another owner; lowers a count of 2 or more; else frees the question
 * answerer. */
#define RVQB_SLOT_free_search_qa 2983
typedef void (*rvqb_fn_free_search_qa)(struct search_qa* qa, int32_t owner);

/* ---- request serving: protocol parser set and handler, run operations, replies */

/* Slot 2590. A handler holding a new parser set and the six operations; null when either cannot
 * be made. */
#define RVQB_SLOT_new_protocol_handler_qix 2590
typedef struct qix_protocol_handler* (*rvqb_fn_new_protocol_handler_qix)(void);

/* Slot 2632. Every parser built in member order; null (nothing kept) when one cannot be built. */
#define RVQB_SLOT_new_protocol_parser_qix 2632
typedef struct qix_protocol_parser* (*rvqb_fn_new_protocol_parser_qix)(void);

/* Slot 2775. Writes the reply of an executed request into out: the search forms for an index
 * search, the question-answering reply for a question search. 1 when a reply form was chosen
 * (also when the result's failure flag leaves it empty); 0 for any other mode. */
#define RVQB_SLOT_run_request_qix 2775
typedef uint32_t (*rvqb_fn_run_request_qix)(struct d_string* out, struct qix_search_result* result,
    struct qix* index, struct qix_request* request, struct qix_protocol_parser* set,
    struct qix_query_context* context);

/* Slot 2848. A handler around set (the handler then owns it); null when no memory. */
#define RVQB_SLOT_new_protocol_handler_from_parser_qix 2848
typedef struct qix_protocol_handler* (*rvqb_fn_new_protocol_handler_from_parser_qix)(
    struct qix_protocol_parser* set);

/* Slot 2849. Releases the parsers (the request parser with owner) and the record. Nothing for
 * null. */
#define RVQB_SLOT_free_protocol_parser_qix 2849
typedef void (*rvqb_fn_free_protocol_parser_qix)(struct qix_protocol_parser* set, int32_t owner);

/* Slot 2938. Reads lines of stream (CR and LF removed) until one parses and prepares; 1 then. A
 * failed preparation drops the context's current index and goes on. 0 at the end of the stream.
 * Lines that do not parse are skipped. */
#define RVQB_SLOT_run_requests_from_stream_qix 2938
typedef uint32_t (*rvqb_fn_run_requests_from_stream_qix)(struct qix_request* request,
    struct qix_protocol_parser* set, void* parts, struct qix_query_context* context, FILE* stream,
    struct qix* index);

/* Slot 2939. Empties request and the context's parsed request, parses text into it and prepares
 * request from it (parts: the index parts holder, or none); 1 when both succeed. */
#define RVQB_SLOT_run_request_text_qix 2939
typedef uint32_t (*rvqb_fn_run_request_text_qix)(struct qix_request* request,
    struct qix_protocol_parser* set, void* parts, struct qix_query_context* context,
    const char* text, struct qix* index);

/* ---- remote index client */

/* Slot 2623. A client without servers; none when no memory. */
#define RVQB_SLOT_new_qix_client 2623
typedef struct qix_client* (*rvqb_fn_new_qix_client)(void);

/* Slot 2728. A client naming the servers of a file of "host:port" lines; without servers when it
 * cannot be read. */
#define RVQB_SLOT_load_server_list_qix_client 2728
typedef struct qix_client* (*rvqb_fn_load_server_list_qix_client)(const char* path);

/* Slot 2751. Closes every open connection and frees the client. */
#define RVQB_SLOT_free_qix_client 2751
typedef void (*rvqb_fn_free_qix_client)(struct qix_client* client, int32_t owner);

/* Slot 2813. Appends a server (host name and port) to those the requests are sent to, in turn. */
#define RVQB_SLOT_add_server_qix_client 2813
typedef void (*rvqb_fn_add_server_qix_client)(struct qix_client* client, const char* host,
    int32_t port);

/* Slot 2815. The host name of the index client's first server; "" when it has none. The client
 * owns the text; it stays valid until its server list changes. */
#define RVQB_SLOT_get_first_host_qix_client 2815
typedef const char* (*rvqb_fn_get_first_host_qix_client)(struct qix_client* client);

/* Slot 2814. The port of the index client's first server; -1 when it has none. */
#define RVQB_SLOT_get_first_port_qix_client 2814
typedef int32_t (*rvqb_fn_get_first_port_qix_client)(struct qix_client* client);

/* Slot 2816. Removes server i (from 0) from the index client's servers, closing its connection;
 * the servers after it move up one place. Nothing when i is not less than the server count. */
#define RVQB_SLOT_remove_server_qix_client 2816
typedef void (*rvqb_fn_remove_server_qix_client)(struct qix_client* client, uint32_t i);

/* Slot 2817. Non-zero: connections stay open from one request to the next. */
#define RVQB_SLOT_set_keep_connections_qix_client 2817
typedef void (*rvqb_fn_set_keep_connections_qix_client)(struct qix_client* client, uint32_t keep);

/* Slot 2818. Microseconds allowed for connecting, for sending and for each read. */
#define RVQB_SLOT_set_timeout_qix_client 2818
typedef void (*rvqb_fn_set_timeout_qix_client)(struct qix_client* client, uint32_t timeout_us);

/* Slot 2949. Writes request as request text (an empty line for NULL) to the index client's
 * servers, tried in turn (or hands it to the client's local index), and reads the reply into
 * reply. Returns the number of documents read, or -1 "NO SERVER CONNECTION", -2 "SERVER
 * TIMEOUT", -3 "SOCKET ERROR", or -4 "INVALID REQUEST" when a value given to the request does
 * not fit its clause (nothing is then sent); the text is also the reply's error text. */
#define RVQB_SLOT_search_qix_client 2949
typedef int32_t (*rvqb_fn_search_qix_client)(struct qix_client_reply* reply,
    struct qix_client_request* request, struct qix_client* client);

/* Slot 2950. Sends text (no line end in it) and reads the reply. */
#define RVQB_SLOT_send_request_qix_client 2950
typedef int32_t (*rvqb_fn_send_request_qix_client)(struct qix_client_reply* reply, const char* text,
    struct qix_client* client);

/* Slot 2948. The server's "ping_version=", -1 when none came, or a failure code. */
#define RVQB_SLOT_ping_qix_client 2948
typedef int32_t (*rvqb_fn_ping_qix_client)(struct qix_client_reply* reply,
    struct qix_client* client);

/* Slot 2782. 1 with the document's lines in out, 0 on any failure. */
#define RVQB_SLOT_get_doc_qix_client 2782
typedef int32_t (*rvqb_fn_get_doc_qix_client)(struct d_string* out, const char* url,
    struct qix_client* client);

/* Slot 2832. Reads a reply from source; the document count, or -3 "SOCKET ERROR" when it ended
 * before "OK". */
#define RVQB_SLOT_read_reply_qix_client 2832
typedef int32_t (*rvqb_fn_read_reply_qix_client)(struct qix_line_source* source,
    struct qix_client_reply* reply);

/* Slot 2624. A request with every clause empty (to date 30000000); none when no memory. */
#define RVQB_SLOT_new_qix_client_request 2624
typedef struct qix_client_request* (*rvqb_fn_new_qix_client_request)(void);

/* Slot 2752. Frees the request whatever the owner; nothing for null. */
#define RVQB_SLOT_free_qix_client_request 2752
typedef void (*rvqb_fn_free_qix_client_request)(struct qix_client_request* request, int32_t owner);

/* Slot 2911. Empties every clause, as a new request. */
#define RVQB_SLOT_reset_qix_client_request 2911
typedef void (*rvqb_fn_reset_qix_client_request)(struct qix_client_request* request);

/* Slot 2772. out = the request text (no line end). */
#define RVQB_SLOT_write_request_qix_client 2772
typedef void (*rvqb_fn_write_request_qix_client)(struct d_string* out,
    const struct qix_client_request* request);

/* Slot 2625. An empty reply; none when no memory. */
#define RVQB_SLOT_new_qix_client_reply 2625
typedef struct qix_client_reply* (*rvqb_fn_new_qix_client_reply)(void);

/* Slot 2753. Frees the reply whatever the owner; nothing for null. */
#define RVQB_SLOT_free_qix_client_reply 2753
typedef void (*rvqb_fn_free_qix_client_reply)(struct qix_client_reply* reply, int32_t owner);

/* Slot 2942. Empties the documents, the error text, the alerts and the term information. */
#define RVQB_SLOT_reset_qix_client_reply 2942
typedef void (*rvqb_fn_reset_qix_client_reply)(struct qix_client_reply* reply);

/* Slot 2641. Appends an alert (its name and text). */
#define RVQB_SLOT_add_alert_qix_client_reply 2641
typedef void (*rvqb_fn_add_alert_qix_client_reply)(const char* name, const char* text,
    struct qix_client_reply* reply);

/* Slot 2784. out = document block i ("" beyond the count). */
#define RVQB_SLOT_get_doc_qix_client_reply 2784
typedef void (*rvqb_fn_get_doc_qix_client_reply)(struct d_string* out,
    struct qix_client_reply* reply, uint32_t i);

/* Slot 2995. 1 and the value of the first line of block i beginning with name and "=", else 0. */
#define RVQB_SLOT_get_doc_value_qix_client_reply 2995
typedef int32_t (*rvqb_fn_get_doc_value_qix_client_reply)(struct qix_client_reply* reply,
    uint32_t i, const char* name, struct d_string* out);

/* Slot 2774. Copies the error text of the index client's reply into out ("" when the request
 * succeeded; else "NO SERVER CONNECTION", "SERVER TIMEOUT", "SOCKET ERROR" or "INVALID
 * REQUEST"). */
#define RVQB_SLOT_get_error_qix_client_reply 2774
typedef void (*rvqb_fn_get_error_qix_client_reply)(struct d_string* out,
    struct qix_client_reply* reply);

/* Slot 2779. 1 and the text of the first alert named name, else 0. */
#define RVQB_SLOT_get_alert_qix_client_reply 2779
typedef int32_t (*rvqb_fn_get_alert_qix_client_reply)(struct d_string* out, const char* name,
    struct qix_client_reply* reply);

/* Slot 2653. Appends value and count of every "field:value count" line of the "BOOLEAN" alerts
 * whose field is field; the number appended. */
#define RVQB_SLOT_get_bool_alert_values_qix_client_reply 2653
typedef int32_t (*rvqb_fn_get_bool_alert_values_qix_client_reply)(struct d_strings* values,
    struct int_array* counts, const char* field, struct qix_client_reply* reply);

/* Slot 2773. Copies the term information of the index client's reply (the lines an ISEARCH
 * request's reply carries) into out; "" when it has none. */
#define RVQB_SLOT_get_term_info_qix_client_reply 2773
typedef void (*rvqb_fn_get_term_info_qix_client_reply)(struct d_string* out,
    struct qix_client_reply* reply);

/* Slot 2947. The reply value *v scaled: (*v - 1000) / 10 when *v is greater than 1000, else 0. v
 * must not be null. */
#define RVQB_SLOT_scaled_value_qix_client 2947
typedef int32_t (*rvqb_fn_scaled_value_qix_client)(const int32_t* v);

/* Slot 2906. The dialect every new or reset request takes: 1 braces, 0 the older quoted form. */
#define RVQB_SLOT_set_brace_dialect_qix_client 2906
typedef void (*rvqb_fn_set_brace_dialect_qix_client)(uint32_t value);

/* Slot 2921. Sets the ranks of the first and the last hit the index request asks for (FROM= and
 * TO=, counted from 0; 0 and 9 for a new request). */
#define RVQB_SLOT_set_range_qix_client_request 2921
typedef void (*rvqb_fn_set_range_qix_client_request)(struct qix_client_request* r, int32_t from,
    int32_t to);

/* Slot 2920. Sets the date range of the hits the index request asks for (FROMDATE= and TODATE=). */
#define RVQB_SLOT_set_dates_qix_client_request 2920
typedef void (*rvqb_fn_set_dates_qix_client_request)(struct qix_client_request* r,
    int32_t from_date, int32_t to_date);

/* Slot 2928. Sets the sort code of the index request (SORT=; 0 for a new request). */
#define RVQB_SLOT_set_sort_qix_client_request 2928
typedef void (*rvqb_fn_set_sort_qix_client_request)(struct qix_client_request* r, int32_t sort);

/* Slot 2919. Sets the STFD= clause of the index request to a copy of text, written as given (""
 * leaves the clause out); text holding CR or LF marks the request invalid (its search then gives
 * -4 "INVALID REQUEST"). */
#define RVQB_SLOT_set_stfd_qix_client_request 2919
typedef void (*rvqb_fn_set_stfd_qix_client_request)(struct qix_client_request* r, const char* text);

/* Slot 2913. Sets the boolean display value of the index request (BLNDISP=; 0 for a new
 * request). */
#define RVQB_SLOT_set_bln_disp_qix_client_request 2913
typedef void (*rvqb_fn_set_bln_disp_qix_client_request)(struct qix_client_request* r,
    int32_t value);

/* Slot 2924. Sets the dialect this index request's later clauses are written in: nonzero braces
 * ("QUERY={...}"), 0 the older quoted form. A new or reset request takes the process-wide
 * dialect. */
#define RVQB_SLOT_set_brace_dialect_qix_client_request 2924
typedef void (*rvqb_fn_set_brace_dialect_qix_client_request)(struct qix_client_request* r,
    uint32_t value);

/* Slot 2914. Sets the concordance clauses of the index request: CCD_DISP=, CCD_LINE_WIDTH=,
 * CCD_MAX_LINES= and CCD_MAX_LINES_PER_WORD=; a value of 100000000 leaves its clause out. */
#define RVQB_SLOT_set_concordance_qix_client_request 2914
typedef void (*rvqb_fn_set_concordance_qix_client_request)(struct qix_client_request* r,
    int32_t disp, int32_t line_width, int32_t max_lines, int32_t max_lines_per_word);

/* Slot 2912. Sets the relevance weights of the index request, written as
 * "REL=COSINE:c,PROXIMITY:p,POSITION:q,DENSITY:d,FRESHNESS:f" only when one of the last four is
 * not 0 (a new request has cosine 1 and the rest 0). */
#define RVQB_SLOT_set_relevance_qix_client_request 2912
typedef void (*rvqb_fn_set_relevance_qix_client_request)(struct qix_client_request* r,
    int32_t cosine, int32_t proximity, int32_t position, int32_t density, int32_t freshness);

/* Slot 2918. Adds a field weight clause (the field's weight in relevance). */
#define RVQB_SLOT_add_field_weight_qix_client_request 2918
typedef void (*rvqb_fn_add_field_weight_qix_client_request)(struct qix_client_request* r,
    const char* field, int32_t weight);

/* Slot 2915. The time sampling clause. */
#define RVQB_SLOT_set_time_sampling_qix_client_request 2915
typedef void (*rvqb_fn_set_time_sampling_qix_client_request)(struct qix_client_request* r,
    uint32_t sampling);

/* Slot 2925. The terms of an ISEARCH request. */
#define RVQB_SLOT_set_isearch_terms_qix_client_request 2925
typedef void (*rvqb_fn_set_isearch_terms_qix_client_request)(struct qix_client_request* r,
    const char* terms);

/* Slot 2936. The query of a BSEARCH request. */
#define RVQB_SLOT_set_bsearch_query_qix_client_request 2936
typedef void (*rvqb_fn_set_bsearch_query_qix_client_request)(struct qix_client_request* r,
    const char* query);

/* Slot 2926. Adds a typed query clause: the query over the types, with the boolean terms and a
 * weight. */
#define RVQB_SLOT_add_type_clause_qix_client_request 2926
typedef void (*rvqb_fn_add_type_clause_qix_client_request)(struct qix_client_request* r,
    const char* query, const char** types, uint32_t type_count, const char** bterms,
    uint32_t bterm_count, int32_t weight);

/* Slot 2927. Adds a typed query clause given as a simple query to the index request (making it
 * an FSEARCH): TYPE= the types in double quotes, SQUERY={squery}, the boolean terms as BTERM=
 * when any, then WEIGHT=weight and ENDTYPE. A type or term holding a double quote or a line end,
 * or a squery with a line end or unbalanced braces, marks the request invalid (its search then
 * gives -4 "INVALID REQUEST"). */
#define RVQB_SLOT_add_type_clause_squery_qix_client_request 2927
typedef void (*rvqb_fn_add_type_clause_squery_qix_client_request)(struct qix_client_request* r,
    const char* squery, const char** types, uint32_t type_count, const char** bterms,
    uint32_t bterm_count, int32_t weight);

/* Slot 2916. The required and the excluded boolean terms. */
#define RVQB_SLOT_set_bsearch_terms_qix_client_request 2916
typedef void (*rvqb_fn_set_bsearch_terms_qix_client_request)(struct qix_client_request* r,
    const char** bterms, uint32_t bterm_count, const char** nbterms, uint32_t nbterm_count);

/* Slot 2923. The boolean field values a hit must not have (count fields and values). */
#define RVQB_SLOT_set_nbterm_values_qix_client_request 2923
typedef void (*rvqb_fn_set_nbterm_values_qix_client_request)(struct qix_client_request* r,
    uint32_t count, const char** fields, const char** values);

/* Slot 2922. Adds a group of boolean field values of which a hit needs one. */
#define RVQB_SLOT_add_normbool_group_qix_client_request 2922
typedef void (*rvqb_fn_add_normbool_group_qix_client_request)(struct qix_client_request* r,
    uint32_t count, const char** fields, const char** values);

/* Slot 2935. The boolean fields whose value lists come with the hits, at most max_bln values
 * each. */
#define RVQB_SLOT_set_bln_lists_qix_client_request 2935
typedef void (*rvqb_fn_set_bln_lists_qix_client_request)(struct qix_client_request* r,
    const char** fields, uint32_t count, int32_t max_bln);

/* Slot 2934. Sets the boolean fields whose value lists come with the hits of the index request
 * (BLNRTN=), each with its sort code from sort_codes (BLNSORT=), at most max_bln values each
 * (MAXBLN=; 0 leaves the clauses out). A field holding a double quote or a line end marks the
 * request invalid (its search then gives -4 "INVALID REQUEST"). */
#define RVQB_SLOT_set_bln_lists_sorted_qix_client_request 2934
typedef void (*rvqb_fn_set_bln_lists_sorted_qix_client_request)(struct qix_client_request* r,
    const char** fields, uint32_t count, const uint32_t* sort_codes, int32_t max_bln);

/* Slot 2933. The concepts whose counts come with the hits, number of each. */
#define RVQB_SLOT_set_concept_return_qix_client_request 2933
typedef void (*rvqb_fn_set_concept_return_qix_client_request)(struct qix_client_request* r,
    const char** concepts, uint32_t count, int32_t number);

/* Slot 2917. The dump clause: its text, a second text and the file it goes to. */
#define RVQB_SLOT_set_dump_qix_client_request 2917
typedef void (*rvqb_fn_set_dump_qix_client_request)(struct qix_client_request* r, const char* text,
    const char* second, const char* file);

/* ---- index handle */

/* Slot 2621. Clears the accumulator limit, then makes the shared objects the first time it is
 * called in the process. 0; -1 (and "can't setup the file lock" on standard error) when the
 * one-time set-up cannot be started. */
#define RVQB_SLOT_init_qix_module 2621
typedef int32_t (*rvqb_fn_init_qix_module)(void);

/* Slot 2589. Frees the file lock manager, the simple-query parser, the request parser set and
 * the protocol holder. The set-up does not run again afterwards. */
#define RVQB_SLOT_release_qix_module 2589
typedef void (*rvqb_fn_release_qix_module)(void);

/* Slot 2630. A handle with no builder; none when no memory. */
#define RVQB_SLOT_new_qix_handle 2630
typedef struct qix_handle* (*rvqb_fn_new_qix_handle)(void);

/* Slot 2649. Frees the handle and all it holds; nothing for none. */
#define RVQB_SLOT_free_qix_handle 2649
typedef void (*rvqb_fn_free_qix_handle)(struct qix_handle* handle);

/* Slot 2648. Empties the command and the message; the message text (now ""). */
#define RVQB_SLOT_reset_qix_handle 2648
typedef const char* (*rvqb_fn_reset_qix_handle)(struct qix_handle* handle);

/* Slot 2851 (served by get_fourth_nested_buf). The message text. */
#define RVQB_SLOT_get_message_qix_handle 2851
typedef const char* (*rvqb_fn_get_message_qix_handle)(struct qix_handle* handle);
/* Slot 2851 is also get_field_bsearch_node. The field name a bsearch term is restricted to (""
 * when none). The node owns the text; it stays valid until the node changes or goes back to its
 * pool. */
#define RVQB_SLOT_get_field_bsearch_node 2851
typedef rvqb_fn_get_message_qix_handle rvqb_fn_get_field_bsearch_node;

/* Slot 2678. Writes "<prefix>.config" from config and the creation settings "<prefix>.sb",
 * making the prefix's directory (mode 0700) first. -1 when "<prefix>.tkzo" or "<prefix>.idx"
 * exists or the configuration file cannot be written. */
#define RVQB_SLOT_create_index_qix_handle 2678
typedef int32_t (*rvqb_fn_create_index_qix_handle)(struct qix_handle* handle, const char* prefix,
    struct qix_index_config* config);

/* Slot 2676. Adds every document of docs to the index at prefix in one update command, each
 * document's id as its URL: an indexed document with that URL is replaced. docs stays the
 * caller's. 0 on success; -1 on failure with the reason in the handle's message, or with
 * "update_docs_qix_handle: no handle given." or "... no document list given." (code 0) for a
 * null handle or list. */
#define RVQB_SLOT_update_docs_qix_handle 2676
typedef int32_t (*rvqb_fn_update_docs_qix_handle)(struct qix_handle* handle, const char* prefix,
    struct qix_doc_list* docs);

/* Slot 2675. Deletes the documents whose URLs are the first count entries of urls; 0 at once for
 * count 0. */
#define RVQB_SLOT_delete_docs_qix_handle 2675
typedef int32_t (*rvqb_fn_delete_docs_qix_handle)(struct qix_handle* handle, const char* prefix,
    struct d_strings* urls, uint32_t count);

/* Slot 2677. Deletes the documents the options' search returns. Options without a query string,
 * or whose request does not parse, are refused before the index is touched. */
#define RVQB_SLOT_delete_docs_by_query_qix_handle 2677
typedef int32_t (*rvqb_fn_delete_docs_by_query_qix_handle)(struct qix_handle* handle,
    const char* prefix, struct qix_search_options* options);

/* Slot 2674. Merges the work index into the main index. */
#define RVQB_SLOT_union_index_qix_handle 2674
typedef int32_t (*rvqb_fn_union_index_qix_handle)(struct qix_handle* handle, const char* prefix);

/* Slot 2673. Deletes every file of the index at prefix except "<prefix>.lock", the file other
 * processes lock the index through (it may still be held; remove it once no process uses the
 * prefix); 0 when there is no index at prefix, -1 with the reason in the handle's message. */
#define RVQB_SLOT_delete_index_qix_handle 2673
typedef int32_t (*rvqb_fn_delete_index_qix_handle)(struct qix_handle* handle, const char* prefix);

/* Slot 2962. Sets the options' "index.prefix" to prefix and runs the search into set (emptied
 * first; the hits are get_documents_qix_result_set's); 0 when the request ran. -1 when it was
 * refused, reported (code 0) with the cause, also kept as the options' message: "No index at
 * <prefix>: ..." (with the system's reason), "The index at <prefix> cannot be read: it is
 * damaged or incomplete.", "Invalid search request: ..." or the options' own refusal. unused is
 * not read. */
#define RVQB_SLOT_search_qix_handle 2962
typedef int32_t (*rvqb_fn_search_qix_handle)(struct qix_result_set* set, void* unused,
    const char* prefix, struct qix_search_options* options);

/* ---- index handle records */

/* Slot 2636. An empty configuration; none when no memory. */
#define RVQB_SLOT_new_qix_index_config 2636
typedef struct qix_index_config* (*rvqb_fn_new_qix_index_config)(void);

/* Slot 2973. Empties names, kinds, both paths and the options; count 0. */
#define RVQB_SLOT_clear_qix_index_config 2973
typedef void (*rvqb_fn_clear_qix_index_config)(struct qix_index_config* config);

/* Slot 2974. Frees everything it holds and the record; nothing for none. */
#define RVQB_SLOT_free_qix_index_config 2974
typedef void (*rvqb_fn_free_qix_index_config)(struct qix_index_config* config);

/* Slot 2975. Appends a field of the given kind. */
#define RVQB_SLOT_add_field_qix_index_config 2975
typedef void (*rvqb_fn_add_field_qix_index_config)(struct qix_index_config* config,
    const char* name, int32_t kind);

/* Slot 2976. The value stored under an option-map key such as "-ccd", or none. */
#define RVQB_SLOT_get_option_qix_index_config 2976
typedef const char* (*rvqb_fn_get_option_qix_index_config)(struct qix_index_config* config,
    const char* key);

/* Slot 2977. "ccd", "ctx"/"context-level" (stored "1" or "0") and "chunk-size" (at most
 * 99999999, stored as given); 0 when stored, -1 for any other key, a missing key or value, or a
 * chunk size too large. */
#define RVQB_SLOT_set_option_qix_index_config 2977
typedef int32_t (*rvqb_fn_set_option_qix_index_config)(struct qix_index_config* config,
    const char* key, const char* value);

/* Slot 2978. Stores path as the sentence tokenizer file of the index configuration and returns 0
 * when it names an existing regular file; else -1 with the path held before kept (also for a
 * null path, and for a null configuration after "set_sentence_tokenizer_qix_index_config: no
 * index configuration given.", code 0). */
#define RVQB_SLOT_set_sentence_tokenizer_qix_index_config 2978
typedef int32_t (*rvqb_fn_set_sentence_tokenizer_qix_index_config)(struct qix_index_config* config,
    const char* path);

/* Slot 2979. Stores path as the word tokenizer file of the index configuration and returns 0
 * when it names an existing regular file; else -1 with the path held before kept (also for a
 * null path, and for a null configuration after "set_tokenizer_qix_index_config: no index
 * configuration given.", code 0). */
#define RVQB_SLOT_set_tokenizer_qix_index_config 2979
typedef int32_t (*rvqb_fn_set_tokenizer_qix_index_config)(struct qix_index_config* config,
    const char* path);

/* Slot 2637. An empty document (free it with free_qix_doc, unless a list takes it); none when no
 * memory. */
#define RVQB_SLOT_new_qix_doc 2637
typedef struct qix_doc* (*rvqb_fn_new_qix_doc)(void);

/* Slot 2735. Empties the document's id, content, field names and values; field count 0. */
#define RVQB_SLOT_clear_qix_doc 2735
typedef void (*rvqb_fn_clear_qix_doc)(struct qix_doc* doc);

/* Slot 2736. A new document (the caller frees it) with doc's id and fields and an empty content;
 * none when no memory or for a null doc. */
#define RVQB_SLOT_copy_qix_doc 2736
typedef struct qix_doc* (*rvqb_fn_copy_qix_doc)(struct qix_doc* doc);

/* Slot 2737. Frees the document with its id, content and fields; nothing for none. */
#define RVQB_SLOT_free_qix_doc 2737
typedef void (*rvqb_fn_free_qix_doc)(struct qix_doc* doc);

/* Slot 2738. How many fields the document holds; 0 for a null document. */
#define RVQB_SLOT_get_field_count_qix_doc 2738
typedef uint32_t (*rvqb_fn_get_field_count_qix_doc)(struct qix_doc* doc);

/* Slot 2739. The document's id, its URL ("" until set; owned by the document); none for a null
 * document. */
#define RVQB_SLOT_get_id_qix_doc 2739
typedef const char* (*rvqb_fn_get_id_qix_doc)(struct qix_doc* doc);

/* Slot 2740. The first field named name (ignoring case) takes value, keeping its name; else the
 * pair is appended. Nothing for a null name or value. */
#define RVQB_SLOT_set_field_qix_doc 2740
typedef void (*rvqb_fn_set_field_qix_doc)(struct qix_doc* doc, const char* name, const char* value);

/* Slot 2741. Value of the first field named name (ignoring case; owned by the document); none
 * when absent. */
#define RVQB_SLOT_find_field_qix_doc 2741
typedef const char* (*rvqb_fn_find_field_qix_doc)(struct qix_doc* doc, const char* name);

/* Slot 2742. Value of field i of the document (owned by it); none when i is not less than the
 * field count. */
#define RVQB_SLOT_get_field_value_qix_doc 2742
typedef const char* (*rvqb_fn_get_field_value_qix_doc)(struct qix_doc* doc, uint32_t i);

/* Slot 2743. Name of field i of the document (owned by it); none when i is not less than the
 * field count. */
#define RVQB_SLOT_get_field_name_qix_doc 2743
typedef const char* (*rvqb_fn_get_field_name_qix_doc)(struct qix_doc* doc, uint32_t i);

/* Slot 2744. Sets the document's id, its URL (null gives ""); the fields are kept. */
#define RVQB_SLOT_set_id_qix_doc 2744
typedef void (*rvqb_fn_set_id_qix_doc)(struct qix_doc* doc, const char* id);

/* Slot 2745. Sets the document's id (its URL) and its raw content, which is indexed unchanged
 * instead of the fields when not empty; null gives "". */
#define RVQB_SLOT_set_content_qix_doc 2745
typedef void (*rvqb_fn_set_content_qix_doc)(struct qix_doc* doc, const char* id,
    const char* content);

/* Slot 2638. An empty document list (free it with free_qix_doc_list); none when no memory. */
#define RVQB_SLOT_new_qix_doc_list 2638
typedef struct qix_doc_list* (*rvqb_fn_new_qix_doc_list)(void);

/* Slot 2833. Frees every document and empties the id index; count 0. */
#define RVQB_SLOT_clear_qix_doc_list 2833
typedef void (*rvqb_fn_clear_qix_doc_list)(struct qix_doc_list* list);

/* Slot 2834. Frees every document, then the list; nothing for none. */
#define RVQB_SLOT_free_qix_doc_list 2834
typedef void (*rvqb_fn_free_qix_doc_list)(struct qix_doc_list* list);

/* Slot 2835. How many documents the list holds; 0 for a null list. */
#define RVQB_SLOT_get_count_qix_doc_list 2835
typedef uint64_t (*rvqb_fn_get_count_qix_doc_list)(struct qix_doc_list* list);

/* Slot 2836. The document list takes doc (the caller no longer frees it): a listed document
 * whose id equals doc's (not empty) is freed and doc takes its position; otherwise doc is
 * appended, and freed when the list cannot grow. A null list is reported ("add_qix_doc_list: no
 * document list given.", code 0) and doc is freed; a null doc does nothing. */
#define RVQB_SLOT_add_qix_doc_list 2836
typedef void (*rvqb_fn_add_qix_doc_list)(struct qix_doc_list* list, struct qix_doc* doc);

/* Slot 2837. Document i of the list (owned by the list); none when i is not less than the count. */
#define RVQB_SLOT_get_qix_doc_list 2837
typedef struct qix_doc* (*rvqb_fn_get_qix_doc_list)(struct qix_doc_list* list, uint64_t i);

/* Slot 2639. Options holding only "sortexpr" = "(cosine)"; none when no memory. */
#define RVQB_SLOT_new_qix_search_options 2639
typedef struct qix_search_options* (*rvqb_fn_new_qix_search_options)(void);

/* Slot 2909. Appends value to key's list (the key is appended when new); with no value only the
 * key is added. */
#define RVQB_SLOT_add_qix_search_options 2909
typedef void (*rvqb_fn_add_qix_search_options)(struct qix_search_options* options, const char* key,
    const char* value);

/* Slot 2910. key's value list becomes the one value (the key is appended when new). */
#define RVQB_SLOT_set_qix_search_options 2910
typedef void (*rvqb_fn_set_qix_search_options)(struct qix_search_options* options, const char* key,
    const char* value);

/* Slot 2931. Back to the state of a new record. */
#define RVQB_SLOT_reset_qix_search_options 2931
typedef void (*rvqb_fn_reset_qix_search_options)(struct qix_search_options* options);

/* Slot 2932. Frees the options with everything they hold; nothing for none. */
#define RVQB_SLOT_free_qix_search_options 2932
typedef void (*rvqb_fn_free_qix_search_options)(struct qix_search_options* options);

/* Slot 2640. An empty result set (hit count 0, no documents, no facets; free it with
 * free_qix_result_set); none when no memory. */
#define RVQB_SLOT_new_qix_result_set 2640
typedef struct qix_result_set* (*rvqb_fn_new_qix_result_set)(void);

/* Slot 2957. Empties the result set's documents and facets; hit count 0. */
#define RVQB_SLOT_clear_qix_result_set 2957
typedef void (*rvqb_fn_clear_qix_result_set)(struct qix_result_set* set);

/* Slot 2958. Frees the result set with its documents and facets; nothing for none. */
#define RVQB_SLOT_free_qix_result_set 2958
typedef void (*rvqb_fn_free_qix_result_set)(struct qix_result_set* set);

/* Slot 2959. The hits of the last search, as a document list owned by the set (never freed by
 * the caller): per hit its URL as id, then the fields "ccd", "date", "rel" and its info fields. */
#define RVQB_SLOT_get_documents_qix_result_set 2959
typedef struct qix_doc_list* (*rvqb_fn_get_documents_qix_result_set)(struct qix_result_set* set);

/* Slot 2960. The facets of the last search, owned by the set (never freed by the caller): per
 * "label" option, the hits counted per value of that boolean field. */
#define RVQB_SLOT_get_facets_qix_result_set 2960
typedef struct qix_facets* (*rvqb_fn_get_facets_qix_result_set)(struct qix_result_set* set);

/* Slot 2961 (served by get_first_int_member). The total number of hits of the last search (all
 * that matched, not only those returned as documents); 0 after new_qix_result_set or
 * clear_qix_result_set. */
#define RVQB_SLOT_get_hit_count_qix_result_set 2961
typedef int32_t (*rvqb_fn_get_hit_count_qix_result_set)(struct qix_result_set* set);

/* Slot 2628. An empty facet set (free it with free_qix_facets); none when no memory. */
#define RVQB_SLOT_new_qix_facets 2628
typedef struct qix_facets* (*rvqb_fn_new_qix_facets)(void);

/* Slot 2838. Empties the facet set and its tables. */
#define RVQB_SLOT_clear_qix_facets 2838
typedef void (*rvqb_fn_clear_qix_facets)(struct qix_facets* facets);

/* Slot 2839. Frees the facet set with its tables; nothing for none. */
#define RVQB_SLOT_free_qix_facets 2839
typedef void (*rvqb_fn_free_qix_facets)(struct qix_facets* facets);

/* Slot 2840. How many facets (counted boolean fields) the set holds. */
#define RVQB_SLOT_get_count_qix_facets 2840
typedef uint64_t (*rvqb_fn_get_count_qix_facets)(struct qix_facets* facets);

/* Slot 2841. Adds count to value under facet (a new table for a new facet name); nothing when
 * facet or value is none. 1, or 0 when nothing was added. */
#define RVQB_SLOT_add_qix_facets 2841
typedef int32_t (*rvqb_fn_add_qix_facets)(struct qix_facets* facets, const char* facet,
    const char* value, uint64_t count);

/* Slot 2842. Name of facet i (the boolean field counted; owned by the set); none when i is not
 * less than the facet count. */
#define RVQB_SLOT_get_name_qix_facets 2842
typedef const char* (*rvqb_fn_get_name_qix_facets)(struct qix_facets* facets, uint64_t i);

/* Slot 2843. The value table of facet i (owned by the set: never freed by the caller); none when
 * i is not less than the facet count. */
#define RVQB_SLOT_get_values_qix_facets 2843
typedef struct qix_facet_values* (*rvqb_fn_get_values_qix_facets)(struct qix_facets* facets,
    uint64_t i);

/* Slot 2627. An empty table of facet values (free it with free_qix_facet_values); none when no
 * memory. */
#define RVQB_SLOT_new_qix_facet_values 2627
typedef struct qix_facet_values* (*rvqb_fn_new_qix_facet_values)(void);

/* Slot 2795. Empties the table of facet values. */
#define RVQB_SLOT_clear_qix_facet_values 2795
typedef void (*rvqb_fn_clear_qix_facet_values)(struct qix_facet_values* table);

/* Slot 2796. Frees the table of facet values; nothing for none. */
#define RVQB_SLOT_free_qix_facet_values 2796
typedef void (*rvqb_fn_free_qix_facet_values)(struct qix_facet_values* table);

/* Slot 2797 (served by get_fourth_ptr). How many distinct values the table holds (0 for an empty
 * table). */
#define RVQB_SLOT_get_value_count_qix_facet_values 2797
typedef uint64_t (*rvqb_fn_get_value_count_qix_facet_values)(struct qix_facet_values* table);

/* Slot 2798. Adds count to value's total, appending the value when it is new; 1, or 0 (nothing
 * changed) for no value or no memory. */
#define RVQB_SLOT_add_qix_facet_values 2798
typedef int32_t (*rvqb_fn_add_qix_facet_values)(struct qix_facet_values* table, const char* value,
    uint64_t count);

/* Slot 2799. Text of value i of the table (owned by it); none when i is not less than the value
 * count. */
#define RVQB_SLOT_get_value_qix_facet_values 2799
typedef const char* (*rvqb_fn_get_value_qix_facet_values)(struct qix_facet_values* table,
    uint64_t i);

/* Slot 2800. How many hits have value i of the table; -1 when i is not less than the value
 * count. */
#define RVQB_SLOT_get_count_qix_facet_values 2800
typedef int64_t (*rvqb_fn_get_count_qix_facet_values)(struct qix_facet_values* table, uint64_t i);

RVQB_END_DECLS

#endif /* RVQB_RVQB_H */
