/* rvqb: the text-analytics engine as a host sees it.
 *
 * A host loads librvqb.so, hands it a service table (rvextver or rvextent),
 * calls rvqb for the entry table and reaches every operation through that
 * table: cast slot RVQB_SLOT_<op> to rvqb_fn_<op> and call it. Install a
 * report handler (RVQB_SLOT_set_error_handler) before anything else: the
 * default one ends the process on the first error, and a slot whose operation
 * is not built reports "operation not available" as an error.
 *
 * Usable from C99 and C++. Generated from the engine's slot list and
 * declarations: do not edit.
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

/* Report codes a handler receives. */
#define RVQB_REPORT_ERROR 0
#define RVQB_REPORT_WARNING 1
#define RVQB_REPORT_MEMORY_LIMIT 2
#define RVQB_REPORT_MESSAGE 4

/* The absent value, and the value that ends stored lists. */
#define RVQB_ABSENT 100000000
#define RVQB_LIST_END 100000001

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

/* ---- Slots rvqb fills itself. */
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

/* ---- Slot numbers. A name served by several slots gets a constant per slot. */
#define RVQB_SLOT_set_error_handler_mem 295
#define RVQB_SLOT_reset_hooks_mem 830
#define RVQB_SLOT_set_hooks_mem 831
#define RVQB_SLOT_realloc_mem 832
#define RVQB_SLOT_strdup_mem 833
#define RVQB_SLOT_free_mem 834
#define RVQB_SLOT_alloc_mem 835
#define RVQB_SLOT_alloc_zeroed_mem 836
#define RVQB_SLOT_get_buf_d_string 221
#define RVQB_SLOT_get_buf_d_string_2 278
#define RVQB_SLOT_get_buf_d_string_3 302
#define RVQB_SLOT_get_buf_d_string_4 325
#define RVQB_SLOT_get_buf_d_string_5 348
#define RVQB_SLOT_get_len_d_string 222
#define RVQB_SLOT_get_len_d_string_2 223
#define RVQB_SLOT_get_count_array 270
#define RVQB_SLOT_get_count_array_2 351
#define RVQB_SLOT_get_type_alph_o 12
#define RVQB_SLOT_get_marked_count_attr_tree 407
#define RVQB_SLOT_get_count_list 469
#define RVQB_SLOT_get_count_list_2 589
#define RVQB_SLOT_get_count_list_3 1123
#define RVQB_SLOT_reset_count_object 346
#define RVQB_SLOT_clear_name_tree 439
#define RVQB_SLOT_clear_stack 975
#define RVQB_SLOT_noop_d_string 224
#define RVQB_SLOT_do_nothing_callback 1370
#define RVQB_SLOT_get_first_int_member 468
#define RVQB_SLOT_get_years_qb_time_delta 1459
#define RVQB_SLOT_set_years_qb_time_delta 1467
#define RVQB_SLOT_get_second_int_member 467
#define RVQB_SLOT_get_months_qb_time_delta 1457
#define RVQB_SLOT_set_months_qb_time_delta 1464
#define RVQB_SLOT_set_boolean_json 2038
#define RVQB_SLOT_set_seconds_qb_time_delta 1466
#define RVQB_SLOT_get_julian_day_qb_time 1426
#define RVQB_SLOT_free_byte_item 1994
#define RVQB_SLOT_free_byte_item_2 2011
#define RVQB_SLOT_always_succeed 585
#define RVQB_SLOT_set_int_qlgrep_data 338
#define RVQB_SLOT_get_fourth_ptr 1352
#define RVQB_SLOT_get_fourth_ptr_2 1931
#define RVQB_SLOT_get_nested_buf 2989
#define RVQB_SLOT_set_silent_error_handler 291
#define RVQB_SLOT_restore_default_error_handler 293
#define RVQB_SLOT_set_error_handler 294
#define RVQB_SLOT_report_located_error 296
#define RVQB_SLOT_report_assert_failure 297
#define RVQB_SLOT_report_error_text 298
#define RVQB_SLOT_check_condition 1103
#define RVQB_SLOT_reset_d_string 219
#define RVQB_SLOT_free_d_string 220
#define RVQB_SLOT_trim_d_string 225
#define RVQB_SLOT_append_fast_d_string 226
#define RVQB_SLOT_append_d_string 227
#define RVQB_SLOT_set_d_string 228
#define RVQB_SLOT_append_bytes_d_string 229
#define RVQB_SLOT_append_n_padded_d_string 230
#define RVQB_SLOT_set_bytes_d_string 231
#define RVQB_SLOT_set_n_d_string 232
#define RVQB_SLOT_append_char_d_string 233
#define RVQB_SLOT_replace_char_d_string 234
#define RVQB_SLOT_append_printf_d_string 242
#define RVQB_SLOT_set_printf_d_string 243
#define RVQB_SLOT_append_vprintf_d_string 244
#define RVQB_SLOT_set_vprintf_d_string 245
#define RVQB_SLOT_append_int_d_string 246
#define RVQB_SLOT_append_int_d_string_2 248
#define RVQB_SLOT_append_uint_d_string 249
#define RVQB_SLOT_set_len_d_string 250
#define RVQB_SLOT_reserve_d_string 252
#define RVQB_SLOT_replace_all_d_string 253
#define RVQB_SLOT_get_char_d_string 254
#define RVQB_SLOT_set_char_d_string 255
#define RVQB_SLOT_reset_reserve_d_string 256
#define RVQB_SLOT_append_n_d_string 257
#define RVQB_SLOT_substring_d_string 258
#define RVQB_SLOT_new_printf_d_string 262
#define RVQB_SLOT_new_vprintf_d_string 263
#define RVQB_SLOT_new_d_string 265
#define RVQB_SLOT_new_plmr 1148
#define RVQB_SLOT_reset_plmr 1187
#define RVQB_SLOT_free_plmr 1188
#define RVQB_SLOT_plmr_alloc 1189
#define RVQB_SLOT_get_ptr_array 354
#define RVQB_SLOT_set_ptr_array 356
#define RVQB_SLOT_new_ptr_array 361
#define RVQB_SLOT_free_array 269
#define RVQB_SLOT_free_array_2 281
#define RVQB_SLOT_free_array_3 299
#define RVQB_SLOT_free_array_4 323
#define RVQB_SLOT_free_array_5 352
#define RVQB_SLOT_free_array_6 1771
#define RVQB_SLOT_free_array_7 2008
#define RVQB_SLOT_write_uint8_stream 1142
#define RVQB_SLOT_write_uint16_stream 1139
#define RVQB_SLOT_read_uint16_stream 1134
#define RVQB_SLOT_write_uint32_stream 1140
#define RVQB_SLOT_read_uint32_stream 1135
#define RVQB_SLOT_write_uint64_stream 1138
#define RVQB_SLOT_write_uint64_stream_2 1141
#define RVQB_SLOT_read_uint64_stream 1143
#define RVQB_SLOT_read_int64_stream 1137
#define RVQB_SLOT_write_header_stream 1179
#define RVQB_SLOT_write_uint32_cursor 1182
#define RVQB_SLOT_write_uint64_cursor 1181
#define RVQB_SLOT_write_uint64_cursor_2 1183
#define RVQB_SLOT_read_uint32_cursor 1184
#define RVQB_SLOT_read_uint64_cursor 1180
#define RVQB_SLOT_read_uint64_cursor_2 1185
#define RVQB_SLOT_close_file_cookies 1201
#define RVQB_SLOT_release_file_cookies 1133
#define RVQB_SLOT_set_compatibility_date 1192
#define RVQB_SLOT_read_d_string 264
#define RVQB_SLOT_write_text_d_string 266
#define RVQB_SLOT_write_d_string 267
#define RVQB_SLOT_write_compact_d_string 268
#define RVQB_SLOT_new_int_array 336
#define RVQB_SLOT_clone_int_array 322
#define RVQB_SLOT_get_int_array 328
#define RVQB_SLOT_set_int_array 329
#define RVQB_SLOT_reserve_int_array 327
#define RVQB_SLOT_set_range_int_array 330
#define RVQB_SLOT_set_list_int_array 331
#define RVQB_SLOT_copy_list_int_array 332
#define RVQB_SLOT_remove_int_array 334
#define RVQB_SLOT_shift_int_array 333
#define RVQB_SLOT_clear_int_array 321
#define RVQB_SLOT_freeze_int_array 282
#define RVQB_SLOT_freeze_int_array_2 324
#define RVQB_SLOT_unfreeze_int_array 283
#define RVQB_SLOT_unfreeze_int_array_2 326
#define RVQB_SLOT_write_int_array 337
#define RVQB_SLOT_read_int_array 335
#define RVQB_SLOT_reserve_ptr_array 349
#define RVQB_SLOT_clear_ptr_array 350
#define RVQB_SLOT_replace_ptr_array 353
#define RVQB_SLOT_remove_ptr_array 357
#define RVQB_SLOT_shift_ptr_array 355
#define RVQB_SLOT_new_float_array 307
#define RVQB_SLOT_clone_float_array 301
#define RVQB_SLOT_get_ptr_float_array 304
#define RVQB_SLOT_set_float_array 305
#define RVQB_SLOT_reserve_float_array 303
#define RVQB_SLOT_clear_float_array 300
#define RVQB_SLOT_shift_float_array 306
#define RVQB_SLOT_new_double_array 290
#define RVQB_SLOT_get_double_array 288
#define RVQB_SLOT_set_double_array 289
#define RVQB_SLOT_reserve_double_array 285
#define RVQB_SLOT_ensure_size_double_array 287
#define RVQB_SLOT_reserve_spare_double_array 286
#define RVQB_SLOT_grow_by_double_array 284
#define RVQB_SLOT_new_array_2d 320
#define RVQB_SLOT_get_int_array_2d 311
#define RVQB_SLOT_set_int_array_2d 312
#define RVQB_SLOT_get_row_items_int_array_2d 314
#define RVQB_SLOT_remove_row_int_array_2d 313
#define RVQB_SLOT_shift_row_int_array_2d 316
#define RVQB_SLOT_shift_rows_int_array_2d 315
#define RVQB_SLOT_clear_int_array_2d 309
#define RVQB_SLOT_free_int_array_2d 310
#define RVQB_SLOT_take_ptr_array_pool 358
#define RVQB_SLOT_take_int_array_2d_pool 317
#define RVQB_SLOT_free_int_array_pool 360
#define RVQB_SLOT_free_int_array_2d_pool 319
#define RVQB_SLOT_new_pool 218
#define RVQB_SLOT_new_pool_2 308
#define RVQB_SLOT_new_pool_3 347
#define RVQB_SLOT_new_pool_4 578
#define RVQB_SLOT_new_pool_5 1095
#define RVQB_SLOT_recycle_item_pool 318
#define RVQB_SLOT_recycle_item_pool_2 359
#define RVQB_SLOT_recycle_item_pool_3 581
#define RVQB_SLOT_recycle_item_pool_4 1131
#define RVQB_SLOT_take_d_string_pool 259
#define RVQB_SLOT_release_d_string_pool 260
#define RVQB_SLOT_free_d_string_pool 261
#define RVQB_SLOT_get_tmp_d_string 366
#define RVQB_SLOT_release_tmp_d_string 371
#define RVQB_SLOT_new_d_strings 1152
#define RVQB_SLOT_new_sized_d_strings 1151
#define RVQB_SLOT_free_d_strings 1116
#define RVQB_SLOT_clear_d_strings 1104
#define RVQB_SLOT_append_d_strings 1114
#define RVQB_SLOT_append_n_d_strings 1115
#define RVQB_SLOT_set_d_strings 1112
#define RVQB_SLOT_set_compact_d_strings 1111
#define RVQB_SLOT_get_d_strings 1121
#define RVQB_SLOT_swap_d_strings 1113
#define RVQB_SLOT_remove_d_strings 1110
#define RVQB_SLOT_remove_compact_d_strings 1109
#define RVQB_SLOT_concat_d_strings 1105
#define RVQB_SLOT_write_d_strings 1178
#define RVQB_SLOT_read_into_d_strings 1108
#define RVQB_SLOT_clone_d_strings 1129
#define RVQB_SLOT_join_d_strings 1106
#define RVQB_SLOT_take_d_strings_pool 1130
#define RVQB_SLOT_free_d_strings_pool 1132
#define RVQB_SLOT_new_d_ustring 280
#define RVQB_SLOT_reserve_d_ustring 274
#define RVQB_SLOT_clear_d_ustring 277
#define RVQB_SLOT_set_n_d_ustring 271
#define RVQB_SLOT_append_d_ustring 275
#define RVQB_SLOT_append_char_d_ustring 272
#define RVQB_SLOT_append_chars_d_ustring 276
#define RVQB_SLOT_write_d_ustring 279
#define RVQB_SLOT_read_line_d_ustring 273
#define RVQB_SLOT_test_control 292
#define RVQB_SLOT_get_lib_version 1094
#define RVQB_SLOT_pparg 1175
#define RVQB_SLOT_pparg_internal 1176
#define RVQB_SLOT_get_case_semantic_dided_info 681
#define RVQB_SLOT_get_language_dided_info 682
#define RVQB_SLOT_get_lex_syntax_dided_info 683
#define RVQB_SLOT_get_macro_dir_dided_info 684
#define RVQB_SLOT_get_mdic_dided_info 685
#define RVQB_SLOT_get_otagger_dided_info 686
#define RVQB_SLOT_get_stem_dided_info 687
#define RVQB_SLOT_get_tkize_type_dided_info 688
#define RVQB_SLOT_get_wdic_dided_info 689
#define RVQB_SLOT_get_wtagger_dided_info 690
#define RVQB_SLOT_free_dided_info 691
#define RVQB_SLOT_lingparg 692
#define RVQB_SLOT_print_dided_info 693
#define RVQB_SLOT_new_id_table 1149
#define RVQB_SLOT_put_id_table 1199
#define RVQB_SLOT_get_all_id_table 1107
#define RVQB_SLOT_free_id_table 1200
#define RVQB_SLOT_read_stream_d_string 235
#define RVQB_SLOT_read_stream_d_string_2 236
#define RVQB_SLOT_load_binary_file_d_string 237
#define RVQB_SLOT_load_utf8_path_d_string 238
#define RVQB_SLOT_internal_load_filename_d_string 239
#define RVQB_SLOT_load_file_d_string 240
#define RVQB_SLOT_load_file_allow_empty_d_string 241
#define RVQB_SLOT_read_line_d_string 247
#define RVQB_SLOT_read_n_d_string 251
#define RVQB_SLOT_split_keep_empty_d_strings 1125
#define RVQB_SLOT_split_d_strings 1126
#define RVQB_SLOT_split_escaped_d_strings 1127
#define RVQB_SLOT_new_file_info 446
#define RVQB_SLOT_is_directory 447
#define RVQB_SLOT_get_file_info_fd 448
#define RVQB_SLOT_qb_get_file_size_fd 449
#define RVQB_SLOT_get_file_info 450
#define RVQB_SLOT_get_file_info_utf8 451
#define RVQB_SLOT_is_regular_file 452
#define RVQB_SLOT_is_empty_file 453
#define RVQB_SLOT_get_file_info_stream 454
#define RVQB_SLOT_qb_get_file_size_fp 455
#define RVQB_SLOT_get_reserved_flag_file_info 456
#define RVQB_SLOT_qb_get_file_size 457
#define RVQB_SLOT_reset_file_info 458
#define RVQB_SLOT_free_file_info 459
#define RVQB_SLOT_get_access_time_file_info 460
#define RVQB_SLOT_get_creation_time_file_info 461
#define RVQB_SLOT_get_text2_file_info 462
#define RVQB_SLOT_get_modification_time_file_info 463
#define RVQB_SLOT_get_number2_file_info 464
#define RVQB_SLOT_get_size_file_info 465
#define RVQB_SLOT_get_text1_file_info 466
#define RVQB_SLOT_fill_file_info_fd 470
#define RVQB_SLOT_fill_file_info 471
#define RVQB_SLOT_fill_file_info_utf8 472
#define RVQB_SLOT_fill_file_info_stream 473
#define RVQB_SLOT_create_dirs_path 840
#define RVQB_SLOT_create_dirs_path_status 841
#define RVQB_SLOT_remove_dir_tree 842
#define RVQB_SLOT_create_dirs 1117
#define RVQB_SLOT_create_dirs_utf8 1118
#define RVQB_SLOT_list_dir 1119
#define RVQB_SLOT_list_dir_utf8 1120
#define RVQB_SLOT_create_parent_dirs 1144
#define RVQB_SLOT_create_parent_dirs_utf8 1145
#define RVQB_SLOT_create_temp_file 846
#define RVQB_SLOT_make_temp_name 1190
#define RVQB_SLOT_make_temp_dir 1202
#define RVQB_SLOT_get_time_seconds 837
#define RVQB_SLOT_sleep_microseconds 859
#define RVQB_SLOT_yield_processor 1096
#define RVQB_SLOT_copy_file_whole 845
#define RVQB_SLOT_fold_key_string 1101
#define RVQB_SLOT_fold_key_string_to 1102
#define RVQB_SLOT_digest_to_hex 1150
#define RVQB_SLOT_get_dirname_path 1128
#define RVQB_SLOT_prepend_dir_path 1124
#define RVQB_SLOT_join_path 1122
#define RVQB_SLOT_resolve_windows_path 844
#define RVQB_SLOT_is_absolute_windows_path 852
#define RVQB_SLOT_get_cwd_utf8 843
#define RVQB_SLOT_file_exists 1146
#define RVQB_SLOT_copy_file 857
#define RVQB_SLOT_copy_file_2 858
#define RVQB_SLOT_move_file_path 853
#define RVQB_SLOT_print_date_time 1177
#define RVQB_SLOT_cut_line_end 1100
#define RVQB_SLOT_open_stream 1217
#define RVQB_SLOT_open_stream_utf8 1218
#define RVQB_SLOT_flush_stream 1238
#define RVQB_SLOT_close_stream 1237
#define RVQB_SLOT_remove_file 1147
#define RVQB_SLOT_remove_file_2 1216
#define RVQB_SLOT_rename_file 1219
#define RVQB_SLOT_printf_stream 1242
#define RVQB_SLOT_getc_stream 1136
#define RVQB_SLOT_getc_stream_2 1239
#define RVQB_SLOT_gets_stream 1226
#define RVQB_SLOT_putc_stream 1203
#define RVQB_SLOT_puts_stream 1233
#define RVQB_SLOT_ungetc_stream 1204
#define RVQB_SLOT_read_stream 1221
#define RVQB_SLOT_write_stream 1220
#define RVQB_SLOT_seek_stream 1243
#define RVQB_SLOT_tell_stream 1240
#define RVQB_SLOT_rewind_stream 1241
#define RVQB_SLOT_copy_string 1223
#define RVQB_SLOT_copy_n_string 1225
#define RVQB_SLOT_append_string 1222
#define RVQB_SLOT_append_n_string 1224
#define RVQB_SLOT_compare_string 1208
#define RVQB_SLOT_compare_n_string 1213
#define RVQB_SLOT_find_char_string 1206
#define RVQB_SLOT_find_last_char_string 1207
#define RVQB_SLOT_span_string 1211
#define RVQB_SLOT_span_not_string 1209
#define RVQB_SLOT_find_any_string 1210
#define RVQB_SLOT_find_string 1212
#define RVQB_SLOT_length_string 1205
#define RVQB_SLOT_copy_bytes 1235
#define RVQB_SLOT_move_bytes 1236
#define RVQB_SLOT_compare_bytes 1215
#define RVQB_SLOT_find_byte 1214
#define RVQB_SLOT_set_bytes 1234
#define RVQB_SLOT_parse_double_string 1197
#define RVQB_SLOT_parse_double_string_2 1227
#define RVQB_SLOT_parse_int_string 1228
#define RVQB_SLOT_parse_int_string_2 1229
#define RVQB_SLOT_parse_double_end_string 1198
#define RVQB_SLOT_parse_double_end_string_2 1230
#define RVQB_SLOT_parse_long_string 1231
#define RVQB_SLOT_parse_ulong_string 1232
#define RVQB_SLOT_encode_base64_like 838
#define RVQB_SLOT_decode_base64 839
#define RVQB_SLOT_escape_string 855
#define RVQB_SLOT_unescape_string 854
#define RVQB_SLOT_append_printf_file 847
#define RVQB_SLOT_append_text_file 850
#define RVQB_SLOT_append_uint_file 849
#define RVQB_SLOT_append_double_file 848
#define RVQB_SLOT_append_bytes_file 851
#define RVQB_SLOT_compare_nocase_string 1097
#define RVQB_SLOT_compare_nocase_n_string 1098
#define RVQB_SLOT_next_token_string 1191
#define RVQB_SLOT_split_token_string 856
#define RVQB_SLOT_add_ref_alph_o 10
#define RVQB_SLOT_clear_alph_o 11
#define RVQB_SLOT_str_alph_o 13
#define RVQB_SLOT_add_alph_o 14
#define RVQB_SLOT_find_alph_o 15
#define RVQB_SLOT_release_alph_o 16
#define RVQB_SLOT_write_alph_o 17
#define RVQB_SLOT_get_keys_hash_long 579
#define RVQB_SLOT_take_hash_long_pool 580
#define RVQB_SLOT_free_hash_long_pool 582
#define RVQB_SLOT_get_size_hash_long 583
#define RVQB_SLOT_release_hash_long 584
#define RVQB_SLOT_clear_hash_long 586
#define RVQB_SLOT_dump_hash_long 587
#define RVQB_SLOT_free_hash_long 588
#define RVQB_SLOT_set_hash_long 590
#define RVQB_SLOT_update_hash_long 591
#define RVQB_SLOT_remove_hash_long 592
#define RVQB_SLOT_read_hash_long 593
#define RVQB_SLOT_new_hash_long 594
#define RVQB_SLOT_find_hash_long 595
#define RVQB_SLOT_print_hash_long 596
#define RVQB_SLOT_write_hash_long 597
#define RVQB_SLOT_get_svalue_hash_string 598
#define RVQB_SLOT_foreach_hash_string 599
#define RVQB_SLOT_clear_hash_string 600
#define RVQB_SLOT_free_hash_string 601
#define RVQB_SLOT_set_svalue_hash_string 602
#define RVQB_SLOT_set_hash_string 603
#define RVQB_SLOT_update_hash_string 604
#define RVQB_SLOT_remove_hash_string 605
#define RVQB_SLOT_remove_bytes_hash_string 606
#define RVQB_SLOT_set_bytes_hash_string 607
#define RVQB_SLOT_set_num_hash_string 608
#define RVQB_SLOT_release_hash_string 609
#define RVQB_SLOT_read_hash_string 610
#define RVQB_SLOT_new_hash_string 611
#define RVQB_SLOT_find_hash_string 612
#define RVQB_SLOT_find_or_add_hash_string 613
#define RVQB_SLOT_find_bytes_hash_string 614
#define RVQB_SLOT_write_hash_string 615
#define RVQB_SLOT_find_num_hash_string 616
#define RVQB_SLOT_new_string_map 18
#define RVQB_SLOT_clear_string_map 19
#define RVQB_SLOT_get_count_string_map 20
#define RVQB_SLOT_remove_string_map 21
#define RVQB_SLOT_set_value_string_map 22
#define RVQB_SLOT_get_key_string_map 23
#define RVQB_SLOT_release_string_map 24
#define RVQB_SLOT_find_value_string_map 25
#define RVQB_SLOT_get_value_string_map 26
#define RVQB_SLOT_get_pair_string_map 27
#define RVQB_SLOT_serialize_g_hash_long 553
#define RVQB_SLOT_size_serialized_g_hash_long 554
#define RVQB_SLOT_offset_pointers_g_hash_long 555
#define RVQB_SLOT_load_g_hash_long 556
#define RVQB_SLOT_get_size_g_hash_long 557
#define RVQB_SLOT_freeze_g_hash_long 558
#define RVQB_SLOT_set_g_hash_long 559
#define RVQB_SLOT_read_g_hash_long 560
#define RVQB_SLOT_new_g_hash_long 561
#define RVQB_SLOT_find_g_hash_long 562
#define RVQB_SLOT_write_g_hash_long 563
#define RVQB_SLOT_free_g_hash_long 564
#define RVQB_SLOT_release_g_hash_long 565
#define RVQB_SLOT_serialize_g_hash_string 566
#define RVQB_SLOT_size_serialized_g_hash_string 567
#define RVQB_SLOT_offset_pointers_g_hash_string 568
#define RVQB_SLOT_merge_g_hash_string 569
#define RVQB_SLOT_freeze_g_hash_string 570
#define RVQB_SLOT_set_g_hash_string 571
#define RVQB_SLOT_set_svalue_g_hash_string 572
#define RVQB_SLOT_release_g_hash_string 573
#define RVQB_SLOT_read_g_hash_string 574
#define RVQB_SLOT_new_g_hash_string 575
#define RVQB_SLOT_find_g_hash_string 576
#define RVQB_SLOT_write_g_hash_string 577
#define RVQB_SLOT_get_svalue_static_hash_string 1092
#define RVQB_SLOT_new_static_hash_string 1093
#define RVQB_SLOT_new_ml_hash_string 2023
#define RVQB_SLOT_read_ml_hash_string 2024
#define RVQB_SLOT_free_ml_hash_string 2058
#define RVQB_SLOT_write_ml_hash_string 2059
#define RVQB_SLOT_remove_ml_hash_string 2060
#define RVQB_SLOT_find_ml_hash_string 2061
#define RVQB_SLOT_add_ml_hash_string 2062
#define RVQB_SLOT_free_stack 694
#define RVQB_SLOT_pop_int_stack 695
#define RVQB_SLOT_push_int_stack 696
#define RVQB_SLOT_new_int_stack 697
#define RVQB_SLOT_new_ptr_stack 974
#define RVQB_SLOT_get_count_stack 976
#define RVQB_SLOT_is_empty_stack 977
#define RVQB_SLOT_free_stack_2 978
#define RVQB_SLOT_pop_ptr_stack 979
#define RVQB_SLOT_top_ptr_stack 980
#define RVQB_SLOT_peek_ptr_stack 981
#define RVQB_SLOT_push_ptr_stack 982
#define RVQB_SLOT_set_top_ptr_stack 983
#define RVQB_SLOT_is_empty_stack_2 2013
#define RVQB_SLOT_new_string_stack 1244
#define RVQB_SLOT_clear_string_stack 1245
#define RVQB_SLOT_get_count_string_stack 1246
#define RVQB_SLOT_free_string_stack 1247
#define RVQB_SLOT_pop_string_stack 1248
#define RVQB_SLOT_top_string_stack 1249
#define RVQB_SLOT_peek_string_stack 1250
#define RVQB_SLOT_push_string_stack 1251
#define RVQB_SLOT_is_empty_string_stack 1252
#define RVQB_SLOT_is_empty_double_heap 339
#define RVQB_SLOT_push_double_heap 340
#define RVQB_SLOT_pop_double_heap 341
#define RVQB_SLOT_top_double_heap 342
#define RVQB_SLOT_release_int_heap 343
#define RVQB_SLOT_new_max_double_heap 344
#define RVQB_SLOT_new_min_double_heap 345
#define RVQB_SLOT_set_capacity_pqueue 1026
#define RVQB_SLOT_remove_pqueue 1027
#define RVQB_SLOT_push_pqueue 1028
#define RVQB_SLOT_free_pqueue 1029
#define RVQB_SLOT_pop_pqueue 1030
#define RVQB_SLOT_new_pqueue 1031
#define RVQB_SLOT_clear_pqueue 1032
#define RVQB_SLOT_print_ptr_heap 1974
#define RVQB_SLOT_free_ptr_heap 1975
#define RVQB_SLOT_is_empty_ptr_heap 1976
#define RVQB_SLOT_pop_ptr_heap 1977
#define RVQB_SLOT_push_ptr_heap 1978
#define RVQB_SLOT_set_compare_ptr_heap 1979
#define RVQB_SLOT_drain_ptr_heap 1980
#define RVQB_SLOT_new_ptr_heap 1981
#define RVQB_SLOT_clear_elt_vector 1989
#define RVQB_SLOT_reserve_elt_vector 1990
#define RVQB_SLOT_new_elt_vector 2000
#define RVQB_SLOT_copy_elt_vector 2009
#define RVQB_SLOT_add_items_sorted_list 964
#define RVQB_SLOT_is_empty_sorted_list 965
#define RVQB_SLOT_pop_sorted_list 966
#define RVQB_SLOT_top_sorted_list 967
#define RVQB_SLOT_push_sorted_list 968
#define RVQB_SLOT_sift_down_sorted_list 969
#define RVQB_SLOT_sift_down_with_data_sorted_list 970
#define RVQB_SLOT_release_sorted_list 971
#define RVQB_SLOT_new_sorted_list 972
#define RVQB_SLOT_new_min_sorted_list 973
#define RVQB_SLOT_heap_sort_with_callbacks 2026
#define RVQB_SLOT_sort_with_callbacks 2027
#define RVQB_SLOT_sort_with_callbacks_2 2028
#define RVQB_SLOT_quick_sort_with_callbacks 2029
#define RVQB_SLOT_t_sort 2025
#define RVQB_SLOT_new_scratch_pool 362
#define RVQB_SLOT_take_string_table_scratch_pool 363
#define RVQB_SLOT_take_pointer_array_scratch_pool 364
#define RVQB_SLOT_take_int_array_scratch_pool 365
#define RVQB_SLOT_take_hash_string_scratch_pool 367
#define RVQB_SLOT_take_ustring_scratch_pool 368
#define RVQB_SLOT_recycle_pointer_array_scratch_pool 369
#define RVQB_SLOT_recycle_int_array_scratch_pool 370
#define RVQB_SLOT_recycle_string_table_scratch_pool 372
#define RVQB_SLOT_recycle_ustring_scratch_pool 373
#define RVQB_SLOT_recycle_hash_string_scratch_pool 374
#define RVQB_SLOT_release_scratch_pool 375
#define RVQB_SLOT_new_mutex 1366
#define RVQB_SLOT_free_mutex 1375
#define RVQB_SLOT_new_mutex_cond 1367
#define RVQB_SLOT_free_mutex_cond 1377
#define RVQB_SLOT_lock_mutex_cond 1374
#define RVQB_SLOT_lock_mutex_cond_2 1378
#define RVQB_SLOT_unlock_mutex_cond 1376
#define RVQB_SLOT_unlock_mutex_cond_2 1381
#define RVQB_SLOT_wait_mutex_cond 1382
#define RVQB_SLOT_timed_wait_mutex_cond 1383
#define RVQB_SLOT_signal_mutex_cond 1380
#define RVQB_SLOT_broadcast_mutex_cond 1379
#define RVQB_SLOT_new_rw_lock 1369
#define RVQB_SLOT_free_rw_lock 1398
#define RVQB_SLOT_read_lock_rw_lock 1399
#define RVQB_SLOT_read_unlock_rw_lock 1402
#define RVQB_SLOT_write_lock_rw_lock 1401
#define RVQB_SLOT_write_unlock_rw_lock 1403
#define RVQB_SLOT_timed_read_lock_rw_lock 1404
#define RVQB_SLOT_timed_write_lock_rw_lock 1406
#define RVQB_SLOT_try_write_lock_rw_lock 1400
#define RVQB_SLOT_timed_try_write_lock_rw_lock 1405
#define RVQB_SLOT_new_posix_rw_lock 1368
#define RVQB_SLOT_init_posix_rw_lock 1393
#define RVQB_SLOT_destroy_posix_rw_lock 1395
#define RVQB_SLOT_free_posix_rw_lock 1386
#define RVQB_SLOT_read_lock_posix_rw_lock 1394
#define RVQB_SLOT_write_lock_posix_rw_lock 1397
#define RVQB_SLOT_unlock_posix_rw_lock 1396
#define RVQB_SLOT_new_int_queue 1373
#define RVQB_SLOT_new_fixed_int_queue 1384
#define RVQB_SLOT_release_int_queue 1392
#define RVQB_SLOT_push_int_queue 1388
#define RVQB_SLOT_try_pop_int_queue 1389
#define RVQB_SLOT_pop_int_queue 1390
#define RVQB_SLOT_timed_pop_int_queue 1391
#define RVQB_SLOT_count_int_queue 1387
#define RVQB_SLOT_start_thread 1407
#define RVQB_SLOT_start_detached_thread 1408
#define RVQB_SLOT_join_thread 1409
#define RVQB_SLOT_cancel_thread 1410
#define RVQB_SLOT_set_cancel_state_thread 1372
#define RVQB_SLOT_init_file_rwlock_manager 1365
#define RVQB_SLOT_free_file_rwlock_manager 1364
#define RVQB_SLOT_sleep_milliseconds 1385
#define RVQB_SLOT_sleep_tenth_second 1371
#define RVQB_SLOT_new_qb_time 1477
#define RVQB_SLOT_new_now_qb_time 1476
#define RVQB_SLOT_new_from_seconds_qb_time 1422
#define RVQB_SLOT_new_from_text_qb_time 1421
#define RVQB_SLOT_free_time_record 1423
#define RVQB_SLOT_get_year_qb_time 1432
#define RVQB_SLOT_get_month_qb_time 1428
#define RVQB_SLOT_get_day_qb_time 1424
#define RVQB_SLOT_get_hour_qb_time 1425
#define RVQB_SLOT_get_minute_qb_time 1427
#define RVQB_SLOT_get_second_qb_time 1429
#define RVQB_SLOT_get_weekday_qb_time 1431
#define RVQB_SLOT_get_seconds_qb_time 1430
#define RVQB_SLOT_set_year_qb_time 1449
#define RVQB_SLOT_set_month_qb_time 1440
#define RVQB_SLOT_set_day_qb_time 1434
#define RVQB_SLOT_set_hour_qb_time 1437
#define RVQB_SLOT_set_minute_qb_time 1439
#define RVQB_SLOT_set_second_qb_time 1442
#define RVQB_SLOT_set_weekday_qb_time 1447
#define RVQB_SLOT_set_julian_day_qb_time 1438
#define RVQB_SLOT_set_all_qb_time 1448
#define RVQB_SLOT_set_now_qb_time 1433
#define RVQB_SLOT_set_seconds_qb_time 1443
#define RVQB_SLOT_set_zone_qb_time 1446
#define RVQB_SLOT_add_qb_time 1450
#define RVQB_SLOT_subtract_qb_time 1451
#define RVQB_SLOT_add_delta_qb_time 1444
#define RVQB_SLOT_subtract_delta_qb_time 1445
#define RVQB_SLOT_format_qb_time 1436
#define RVQB_SLOT_print_qb_time 1441
#define RVQB_SLOT_reserved_qb_time 1435
#define RVQB_SLOT_new_qb_time_delta 1419
#define RVQB_SLOT_clear_qb_time_delta 1452
#define RVQB_SLOT_free_qb_time_delta 1453
#define RVQB_SLOT_get_days_qb_time_delta 1454
#define RVQB_SLOT_get_hours_qb_time_delta 1455
#define RVQB_SLOT_get_minutes_qb_time_delta 1456
#define RVQB_SLOT_get_seconds_qb_time_delta 1458
#define RVQB_SLOT_set_days_qb_time_delta 1460
#define RVQB_SLOT_set_hours_qb_time_delta 1461
#define RVQB_SLOT_set_minutes_qb_time_delta 1463
#define RVQB_SLOT_set_difference_qb_time_delta 1462
#define RVQB_SLOT_print_qb_time_delta 1465
#define RVQB_SLOT_new_qb_time_pool 1420
#define RVQB_SLOT_free_qb_time_pool 1468
#define RVQB_SLOT_take_now_qb_time_pool 1474
#define RVQB_SLOT_take_seconds_qb_time_pool 1471
#define RVQB_SLOT_take_qb_time_pool 1475
#define RVQB_SLOT_take_parsed_qb_time_pool 1470
#define RVQB_SLOT_give_back_qb_time_pool 1472
#define RVQB_SLOT_take_delta_qb_time_pool 1469
#define RVQB_SLOT_give_back_delta_qb_time_pool 1473
#define RVQB_SLOT_give_back_delta_qb_time_pool_2 2879
#define RVQB_SLOT_new_input_source 1033
#define RVQB_SLOT_skt_startup 1034
#define RVQB_SLOT_skt_cleanup 1035
#define RVQB_SLOT_qb_inet_ntop 1036
#define RVQB_SLOT_skt_read_block_after_wait 1037
#define RVQB_SLOT_skt_read_bytes_with_timeout 1038
#define RVQB_SLOT_skt_read_line_or_file 1039
#define RVQB_SLOT_skt_read_line_echo 1040
#define RVQB_SLOT_skt_read_to_end 1041
#define RVQB_SLOT_skt_read_to_end_with_timeout 1042
#define RVQB_SLOT_skt_open 1043
#define RVQB_SLOT_skt_open_with_timeout 1044
#define RVQB_SLOT_clear_input_source 1045
#define RVQB_SLOT_free_input_source 1046
#define RVQB_SLOT_set_file_input_source 1047
#define RVQB_SLOT_next_line_input_source 1048
#define RVQB_SLOT_set_string_input_source 1049
#define RVQB_SLOT_skt_read_text_to_end 1050
#define RVQB_SLOT_skt_read_until_marker 1051
#define RVQB_SLOT_skt_read_line_with_timeout 1052
#define RVQB_SLOT_skt_read_lf_line 1053
#define RVQB_SLOT_skt_read_line 1054
#define RVQB_SLOT_skt_read_bytes_to_end 1055
#define RVQB_SLOT_skt_read_double 1056
#define RVQB_SLOT_skt_read_float 1057
#define RVQB_SLOT_skt_read_int 1058
#define RVQB_SLOT_skt_send_double 1059
#define RVQB_SLOT_skt_send_double_with_timeout 1060
#define RVQB_SLOT_skt_send_float 1061
#define RVQB_SLOT_skt_send_float_with_timeout 1062
#define RVQB_SLOT_skt_send_int 1063
#define RVQB_SLOT_skt_send_int_with_timeout 1064
#define RVQB_SLOT_skt_read_double_with_timeout 1065
#define RVQB_SLOT_skt_read_float_with_timeout 1066
#define RVQB_SLOT_skt_read_int_with_timeout 1067
#define RVQB_SLOT_skt_accept_plain 1068
#define RVQB_SLOT_skt_accept_pending 1069
#define RVQB_SLOT_skt_is_connected 1070
#define RVQB_SLOT_skt_accept 1071
#define RVQB_SLOT_skt_read_counted_block 1072
#define RVQB_SLOT_skt_read_counted_block_with_timeout 1073
#define RVQB_SLOT_skt_send_block_with_timeout 1074
#define RVQB_SLOT_skt_send_block 1075
#define RVQB_SLOT_skt_send_text 1076
#define RVQB_SLOT_skt_read_block 1077
#define RVQB_SLOT_skt_send_counted_block 1078
#define RVQB_SLOT_skt_send_counted_block_with_timeout 1079
#define RVQB_SLOT_skt_read_counted_string 1080
#define RVQB_SLOT_skt_read_counted_string_with_timeout 1081
#define RVQB_SLOT_skt_send_counted_string_with_timeout 1082
#define RVQB_SLOT_skt_send_counted_string 1083
#define RVQB_SLOT_skt_accept_with_timeout 1084
#define RVQB_SLOT_skt_wait_exception 1085
#define RVQB_SLOT_skt_wait_readable 1086
#define RVQB_SLOT_skt_wait_writable 1087
#define RVQB_SLOT_skt_close 1088
#define RVQB_SLOT_skt_send_line 1089
#define RVQB_SLOT_skt_send_string 1090
#define RVQB_SLOT_skt_send_string_with_timeout 1091
#define RVQB_SLOT_new_skt_request 1819
#define RVQB_SLOT_new_skt_request_2 1820
#define RVQB_SLOT_close_skt_request_client 1821
#define RVQB_SLOT_free_skt_request_client 1822
#define RVQB_SLOT_keep_open_skt_request_client 1823
#define RVQB_SLOT_send_skt_request_client 1824
#define RVQB_SLOT_new_skt_request_client 1825
#define RVQB_SLOT_reset_skt_request 1826
#define RVQB_SLOT_free_skt_request 1827
#define RVQB_SLOT_set_third_bytes_skt_request 1828
#define RVQB_SLOT_set_second_member_text 1829
#define RVQB_SLOT_set_first_string_member 1830
#define RVQB_SLOT_reset_skt_request_2 1831
#define RVQB_SLOT_free_skt_request_2 1832
#define RVQB_SLOT_get_second_string_member 1833
#define RVQB_SLOT_get_third_string_member 1834
#define RVQB_SLOT_get_first_string_member 1835
#define RVQB_SLOT_clear_match_regex 1153
#define RVQB_SLOT_free_regex 1154
#define RVQB_SLOT_get_error_regex 1155
#define RVQB_SLOT_get_match_count_regex 1156
#define RVQB_SLOT_get_count_list_regex 1157
#define RVQB_SLOT_has_error_regex 1158
#define RVQB_SLOT_next_match_regex 1159
#define RVQB_SLOT_next_overlapping_match_regex 1160
#define RVQB_SLOT_set_wildcard_regex 1161
#define RVQB_SLOT_get_group_number_regex 1162
#define RVQB_SLOT_get_group_end_regex 1163
#define RVQB_SLOT_get_group_start_regex 1164
#define RVQB_SLOT_get_group_text_regex 1165
#define RVQB_SLOT_get_list_regex 1166
#define RVQB_SLOT_reset_match_regex 1167
#define RVQB_SLOT_replace_callback_regex 1168
#define RVQB_SLOT_replace_callback_count_regex 1169
#define RVQB_SLOT_replace_regex 1170
#define RVQB_SLOT_replace_count_regex 1171
#define RVQB_SLOT_set_pattern_regex 1172
#define RVQB_SLOT_split_regex 1173
#define RVQB_SLOT_match_all_regex 1174
#define RVQB_SLOT_new_regex 1186
#define RVQB_SLOT_qbpopen_list 1193
#define RVQB_SLOT_qbpopen 1194
#define RVQB_SLOT_qbpopen_string 1195
#define RVQB_SLOT_qbpopen_d_strings 1196
#define RVQB_SLOT_parse_time_string 1099
#define RVQB_SLOT_new_array_json 2017
#define RVQB_SLOT_new_boolean_json 2018
#define RVQB_SLOT_new_null_json 2019
#define RVQB_SLOT_new_number_json 2020
#define RVQB_SLOT_new_object_json 2021
#define RVQB_SLOT_new_string_json 2022
#define RVQB_SLOT_write_json 2030
#define RVQB_SLOT_parse_json 2031
#define RVQB_SLOT_free_array_json 2032
#define RVQB_SLOT_count_array_json 2033
#define RVQB_SLOT_get_array_json 2034
#define RVQB_SLOT_append_array_json 2035
#define RVQB_SLOT_free_scalar_json 2036
#define RVQB_SLOT_get_boolean_json 2037
#define RVQB_SLOT_free_scalar_json_2 2039
#define RVQB_SLOT_free_scalar_json_3 2040
#define RVQB_SLOT_get_number_json 2041
#define RVQB_SLOT_get_int_json 2042
#define RVQB_SLOT_set_number_json 2043
#define RVQB_SLOT_free_json 2044
#define RVQB_SLOT_get_kind_json 2045
#define RVQB_SLOT_set_kind_json 2046
#define RVQB_SLOT_free_object_json 2047
#define RVQB_SLOT_count_members_json 2048
#define RVQB_SLOT_find_member_json 2049
#define RVQB_SLOT_add_member_json 2050
#define RVQB_SLOT_set_member_json 2051
#define RVQB_SLOT_get_member_json 2052
#define RVQB_SLOT_find_key_json 2053
#define RVQB_SLOT_set_key_json 2054
#define RVQB_SLOT_free_string_json 2055
#define RVQB_SLOT_get_text_json 2056
#define RVQB_SLOT_set_text_json 2057
#define RVQB_SLOT_get_kind_json_2 1613
#define RVQB_SLOT_print_kinds_encoding 1894
#define RVQB_SLOT_lookup_kind_encoding 1922
#define RVQB_SLOT_set_name_kind_encoding 2587
#define RVQB_SLOT_map_positions_utf8 2588
#define RVQB_SLOT_new_attr_tree 376
#define RVQB_SLOT_get_pair_attr_tree 377
#define RVQB_SLOT_copy_attributes_attr_tree 378
#define RVQB_SLOT_get_dense_index_attr_tree 379
#define RVQB_SLOT_get_marked_id_attr_tree 380
#define RVQB_SLOT_get_attribute_attr_tree 381
#define RVQB_SLOT_get_id_node_attr_tree 382
#define RVQB_SLOT_get_name_node_attr_tree 383
#define RVQB_SLOT_get_nb_attributes_node_attr_tree 384
#define RVQB_SLOT_get_nb_children_node_attr_tree 385
#define RVQB_SLOT_get_parent_id_node_attr_tree 386
#define RVQB_SLOT_get_path_node_attr_tree 387
#define RVQB_SLOT_get_parent_path_node_attr_tree 388
#define RVQB_SLOT_set_attribute_attr_tree 389
#define RVQB_SLOT_set_pair_attr_tree 390
#define RVQB_SLOT_find_child_attr_tree 391
#define RVQB_SLOT_get_child_id_attr_tree 392
#define RVQB_SLOT_rename_node_attr_tree 393
#define RVQB_SLOT_get_node_attr_tree 394
#define RVQB_SLOT_get_name_attr_tree 395
#define RVQB_SLOT_get_path_attr_tree 396
#define RVQB_SLOT_get_parent_id_attr_tree 397
#define RVQB_SLOT_get_nb_children_attr_tree 398
#define RVQB_SLOT_get_attribute_name_attr_tree 399
#define RVQB_SLOT_append_child_node_attr_tree 400
#define RVQB_SLOT_find_path_folded_attr_tree 401
#define RVQB_SLOT_find_path_node_attr_tree 402
#define RVQB_SLOT_find_path_id_attr_tree 403
#define RVQB_SLOT_reset_attr_tree 404
#define RVQB_SLOT_new_node_attr_tree 405
#define RVQB_SLOT_get_root_attr_tree 406
#define RVQB_SLOT_copy_subtree_attr_tree 408
#define RVQB_SLOT_copy_prefixed_attr_tree 409
#define RVQB_SLOT_copy_named_attr_tree 410
#define RVQB_SLOT_move_child_attr_tree 411
#define RVQB_SLOT_mark_subtree_attr_tree 412
#define RVQB_SLOT_unmark_node_attr_tree 413
#define RVQB_SLOT_get_parent_node_attr_tree 414
#define RVQB_SLOT_remove_child_attr_tree 415
#define RVQB_SLOT_add_child_folded_attr_tree 416
#define RVQB_SLOT_add_child_attr_tree 417
#define RVQB_SLOT_release_attr_tree 418
#define RVQB_SLOT_set_unique_paths_attr_tree 419
#define RVQB_SLOT_set_keep_paths_attr_tree 420
#define RVQB_SLOT_new_name_tree 421
#define RVQB_SLOT_new_node_name_tree 422
#define RVQB_SLOT_get_attribute_name_tree 423
#define RVQB_SLOT_remove_attribute_name_tree 424
#define RVQB_SLOT_set_attribute_name_tree 425
#define RVQB_SLOT_set_name_node_name_tree 426
#define RVQB_SLOT_release_node_name_tree 427
#define RVQB_SLOT_copy_attributes_name_tree 428
#define RVQB_SLOT_get_child_id_name_tree 429
#define RVQB_SLOT_get_node_name_tree 430
#define RVQB_SLOT_get_name_name_tree 431
#define RVQB_SLOT_get_path_name_tree 432
#define RVQB_SLOT_get_parent_id_name_tree 433
#define RVQB_SLOT_get_nb_children_name_tree 434
#define RVQB_SLOT_write_subtree_name_tree 435
#define RVQB_SLOT_write_name_tree 436
#define RVQB_SLOT_find_path_name_tree 437
#define RVQB_SLOT_make_root_name_tree 438
#define RVQB_SLOT_print_name_tree 440
#define RVQB_SLOT_move_child_name_tree 441
#define RVQB_SLOT_delete_child_name_tree 442
#define RVQB_SLOT_detach_child_name_tree 443
#define RVQB_SLOT_add_child_name_tree 444
#define RVQB_SLOT_release_name_tree 445
#define RVQB_SLOT_free_cache_entry 1982
#define RVQB_SLOT_free_memory_block 1983
#define RVQB_SLOT_free_byte_cache 1984
#define RVQB_SLOT_reset_policy_byte_cache 1985
#define RVQB_SLOT_put_byte_cache 1986
#define RVQB_SLOT_copy_policy_record 1987
#define RVQB_SLOT_new_priority_cell 1988
#define RVQB_SLOT_get_byte_cache 1991
#define RVQB_SLOT_new_byte_fifo_node 1992
#define RVQB_SLOT_new_byte_item 1993
#define RVQB_SLOT_free_byte_fifo 1995
#define RVQB_SLOT_is_empty_byte_fifo 1996
#define RVQB_SLOT_is_full_byte_fifo 1997
#define RVQB_SLOT_enqueue_byte_fifo 1998
#define RVQB_SLOT_dequeue_byte_fifo 1999
#define RVQB_SLOT_get_priority 2001
#define RVQB_SLOT_set_priority 2002
#define RVQB_SLOT_new_cache_entry 2003
#define RVQB_SLOT_new_byte_fifo 2004
#define RVQB_SLOT_new_byte_ring 2005
#define RVQB_SLOT_new_policy_record 2006
#define RVQB_SLOT_new_byte_cache 2007
#define RVQB_SLOT_ptr_heap 2010
#define RVQB_SLOT_free_byte_ring 2012
#define RVQB_SLOT_is_full_byte_ring 2014
#define RVQB_SLOT_push_byte_ring 2015
#define RVQB_SLOT_pop_byte_ring 2016
#define RVQB_SLOT_get_path_path_table 2518
#define RVQB_SLOT_strlen_utf16 3292
#define RVQB_SLOT_read_char_utf16 3302
#define RVQB_SLOT_strcat_utf16 3306
#define RVQB_SLOT_strcpy_utf16 3307
#define RVQB_SLOT_strncpy_utf16 3308
#define RVQB_SLOT_write_char_utf16 1941
#define RVQB_SLOT_write_str_utf16 1942
#define RVQB_SLOT_free_state_tokenizer_o 1532
#define RVQB_SLOT_free_state_tokenizer_o_2 1960
#define RVQB_SLOT_utf8_to_latin1_d_string_with_pos 3295
#define RVQB_SLOT_utf16_to_utf8_d_string 3296
#define RVQB_SLOT_latin1_to_utf8_d_string 3297
#define RVQB_SLOT_utf8_to_latin1_d_string 3298
#define RVQB_SLOT_utf8_to_d_ustring 3301
#define RVQB_SLOT_utf8_to_utf16_str 3309
#define RVQB_SLOT_utf8_to_latin1_str 3310
#define RVQB_SLOT_utf16_to_utf8_str 3311
#define RVQB_SLOT_latin1_to_utf8_str 3312
#define RVQB_SLOT_utf16_to_utf8_d_string_with_pos 3313
#define RVQB_SLOT_release_case_mapping 3293
#define RVQB_SLOT_tolower_utf8_case_mapping 3299
#define RVQB_SLOT_toupper_utf8_case_mapping 3300
#define RVQB_SLOT_load_case_mapping 3304
#define RVQB_SLOT_tokenize_to_arrays_u_tokenizer_o 1860
#define RVQB_SLOT_get_extra_text_u_tkzo_state 1865
#define RVQB_SLOT_end_u_tkzo_state 1967
#define RVQB_SLOT_get_utf8_token_u_tkzo_state 1971
#define RVQB_SLOT_start_u_tkzo_state 1973
#define RVQB_SLOT_cleanup_xml_library 1562
#define RVQB_SLOT_new_xml_attribute 1563
#define RVQB_SLOT_new_xml_tree 1564
#define RVQB_SLOT_new_xml_element 1565
#define RVQB_SLOT_new_xml_tag_filter 1566
#define RVQB_SLOT_new_xml_field_map 1567
#define RVQB_SLOT_new_xml_field_buffer 1568
#define RVQB_SLOT_init_xml_library 1569
#define RVQB_SLOT_get_text_xml_tree 1570
#define RVQB_SLOT_free_xml_field_buffer 1571
#define RVQB_SLOT_free_xml_field_map 1572
#define RVQB_SLOT_apply_xml_field_map 1573
#define RVQB_SLOT_add_source_xml_field_map 1574
#define RVQB_SLOT_set_default_xml_field_map 1575
#define RVQB_SLOT_escape_xml_no_apos_d_string 1576
#define RVQB_SLOT_unescape_xml_d_string 1577
#define RVQB_SLOT_append_escaped_xml_d_string 1578
#define RVQB_SLOT_free_xml_attribute 1579
#define RVQB_SLOT_get_name_xml_attribute 1580
#define RVQB_SLOT_get_value_xml_attribute 1581
#define RVQB_SLOT_set_name_xml_attribute 1582
#define RVQB_SLOT_set_value_xml_attribute 1583
#define RVQB_SLOT_clear_xml_tree 1584
#define RVQB_SLOT_free_xml_tree 1585
#define RVQB_SLOT_get_root_xml_tree 1586
#define RVQB_SLOT_get_declaration_count_xml_tree 1587
#define RVQB_SLOT_get_element_count_xml_tree 1588
#define RVQB_SLOT_print_xml_tree 1589
#define RVQB_SLOT_get_declaration_attribute_xml_tree 1590
#define RVQB_SLOT_get_element_xml_tree 1591
#define RVQB_SLOT_find_declaration_attribute_xml_tree 1592
#define RVQB_SLOT_add_declaration_attribute_xml_tree 1593
#define RVQB_SLOT_add_element_xml_tree 1594
#define RVQB_SLOT_set_root_xml_tree 1595
#define RVQB_SLOT_parse_str_xml_tree 1596
#define RVQB_SLOT_parse_str_filtered_xml_tree 1597
#define RVQB_SLOT_free_xml_element 1598
#define RVQB_SLOT_get_text_xml_element 1599
#define RVQB_SLOT_get_name_xml_element 1600
#define RVQB_SLOT_get_attribute_count_xml_element 1601
#define RVQB_SLOT_get_child_count_xml_element 1602
#define RVQB_SLOT_set_text_xml_element 1603
#define RVQB_SLOT_print_xml_element 1604
#define RVQB_SLOT_get_attribute_xml_element 1605
#define RVQB_SLOT_get_child_xml_element 1606
#define RVQB_SLOT_find_attribute_xml_element 1607
#define RVQB_SLOT_set_name_xml_element 1608
#define RVQB_SLOT_add_attribute_xml_element 1609
#define RVQB_SLOT_add_child_xml_element 1610
#define RVQB_SLOT_clear_xml_tag_filter 1611
#define RVQB_SLOT_free_xml_tag_filter 1612
#define RVQB_SLOT_set_header_required_xml_tag_filter 1614
#define RVQB_SLOT_add_inline_xml_tag_filter 1615
#define RVQB_SLOT_add_element_xml_tag_filter 1616
#define RVQB_SLOT_is_inline_xml_tag_filter 1617
#define RVQB_SLOT_strip_html_markup_d_ustring 1892
#define RVQB_SLOT_FSO_arrStateX 1524
#define RVQB_SLOT_write_fso 1639
#define RVQB_SLOT_load_fsobject 1640
#define RVQB_SLOT_save_fso 1641
#define RVQB_SLOT_read_internal_fsobject 1642
#define RVQB_SLOT_FSO_addState 1643
#define RVQB_SLOT_FSO_clear 1644
#define RVQB_SLOT_FSO_release 1647
#define RVQB_SLOT_FSO_getAlph 1649
#define RVQB_SLOT_FSO_labelsX 1650
#define RVQB_SLOT_FSO_addTrans 1652
#define RVQB_SLOT_FSO_write 1653
#define RVQB_SLOT_FSO_stateName 1654
#define RVQB_SLOT_FSO_stateType 1656
#define RVQB_SLOT_FSO_setStateType 1657
#define RVQB_SLOT_FSO_nextTransX 1658
#define RVQB_SLOT_FSO_arrStateX_2 1659
#define RVQB_SLOT_FSO_freeTransX 1660
#define RVQB_SLOT_FSO_firstTransX 1661
#define RVQB_SLOT_new_fso_from_alphs 1636
#define RVQB_SLOT_union_fso 1662
#define RVQB_SLOT_union_files_fso 1665
#define RVQB_SLOT_copy_fso_with_list 1666
#define RVQB_SLOT_new_crf_model 1677
#define RVQB_SLOT_new_crf_list 1678
#define RVQB_SLOT_free_crf_token_table_list 1710
#define RVQB_SLOT_get_count_crf_list 1711
#define RVQB_SLOT_get_item_crf_list 1712
#define RVQB_SLOT_push_crf_list 1713
#define RVQB_SLOT_get_attribute_text_crf_model 1714
#define RVQB_SLOT_free_crf_workspace 1715
#define RVQB_SLOT_free_crf_feature_extractor 1716
#define RVQB_SLOT_free_crf_token_table 1724
#define RVQB_SLOT_get_column_count_crf_token_table 1725
#define RVQB_SLOT_get_row_count_crf_token_table 1726
#define RVQB_SLOT_set_row_count_crf_token_table 1727
#define RVQB_SLOT_get_row_crf_token_table 1728
#define RVQB_SLOT_get_cell_crf_token_table 1729
#define RVQB_SLOT_set_cell_crf_token_table 1730
#define RVQB_SLOT_free_crf_template 1731
#define RVQB_SLOT_get_part_count_crf_template 1732
#define RVQB_SLOT_format_crf_template 1733
#define RVQB_SLOT_get_column_crf_template 1734
#define RVQB_SLOT_get_sign_crf_template 1735
#define RVQB_SLOT_get_magnitude_crf_template 1736
#define RVQB_SLOT_set_column_crf_template 1737
#define RVQB_SLOT_set_sign_crf_template 1738
#define RVQB_SLOT_set_magnitude_crf_template 1739
#define RVQB_SLOT_new_crf_feature_extractor 1740
#define RVQB_SLOT_new_crf_tag_result 1741
#define RVQB_SLOT_new_crf_token_table 1742
#define RVQB_SLOT_new_crf_template 1743
#define RVQB_SLOT_get_score_crf_tag_result 1772
#define RVQB_SLOT_get_count_crf_tag_result 1773
#define RVQB_SLOT_get_label_crf_tag_result 1774
#define RVQB_SLOT_free_crf_model 1775
#define RVQB_SLOT_alloc_transitions_crf_model 1776
#define RVQB_SLOT_new_crf_workspace 1777
#define RVQB_SLOT_get_attribute_count_crf_model 1778
#define RVQB_SLOT_get_feature_count_crf_model 1779
#define RVQB_SLOT_get_label_count_crf_model 1780
#define RVQB_SLOT_find_attribute_crf_model 1781
#define RVQB_SLOT_get_attribute_feature_count_crf_model 1782
#define RVQB_SLOT_set_attribute_features_crf_model 1783
#define RVQB_SLOT_get_attribute_feature_crf_model 1784
#define RVQB_SLOT_set_attributes_crf_model 1785
#define RVQB_SLOT_tag_crf 1786
#define RVQB_SLOT_set_templates_crf_model 1787
#define RVQB_SLOT_get_feature_destination_crf_model 1788
#define RVQB_SLOT_get_feature_frequency_crf_model 1789
#define RVQB_SLOT_get_feature_source_crf_model 1790
#define RVQB_SLOT_get_feature_kind_crf_model 1791
#define RVQB_SLOT_get_feature_weight_crf_model 1792
#define RVQB_SLOT_set_feature_crf_model 1793
#define RVQB_SLOT_save_crf_model 1794
#define RVQB_SLOT_get_label_crf_model 1795
#define RVQB_SLOT_set_labels_crf_model 1796
#define RVQB_SLOT_alloc_features_crf_model 1797
#define RVQB_SLOT_alloc_attribute_index_crf_model 1798
#define RVQB_SLOT_free_crf_template_list 1799
#define RVQB_SLOT_get_count_crf_list_2 1800
#define RVQB_SLOT_get_item_crf_list_2 1801
#define RVQB_SLOT_push_crf_list_2 1802
#define RVQB_SLOT_write_image_tokenizer_o 1517
#define RVQB_SLOT_tokenize_with_positions_tokenizer_o 1518
#define RVQB_SLOT_tokenize_joined_tokenizer_o 1519
#define RVQB_SLOT_save_tokenizer_o 1520
#define RVQB_SLOT_write_tokenizer_o 1521
#define RVQB_SLOT_add_ref_object 1522
#define RVQB_SLOT_copy_state_tokenizer_o 1525
#define RVQB_SLOT_read_tokenizer_o 1526
#define RVQB_SLOT_set_data_tokenizer_o 1527
#define RVQB_SLOT_write_body_tokenizer_o 1528
#define RVQB_SLOT_free_tokenizer_o 1529
#define RVQB_SLOT_first_token_tokenizer_o 1530
#define RVQB_SLOT_next_token_tokenizer_o 1531
#define RVQB_SLOT_load_tokenizer_o 1533
#define RVQB_SLOT_get_specified_tokenizer_o 1534
#define RVQB_SLOT_new_charset_from_str_tokenizer_o 1535
#define RVQB_SLOT_new_tkzo_state 3270
#define RVQB_SLOT_copy_tkzo_state 3271
#define RVQB_SLOT_get_text_tkzo_state 3272
#define RVQB_SLOT_get_end_tkzo_state 3273
#define RVQB_SLOT_add_ref_object_2 3274
#define RVQB_SLOT_get_ignored_tkzo_state 3275
#define RVQB_SLOT_get_extra_count_tkzo_state 3276
#define RVQB_SLOT_get_spare_tkzo_state 3277
#define RVQB_SLOT_get_start_tkzo_state 3278
#define RVQB_SLOT_get_type_tkzo_state 3279
#define RVQB_SLOT_get_text_buf_tkzo_state 3280
#define RVQB_SLOT_get_last_word_tkzo_state 3281
#define RVQB_SLOT_count_words_tkzo_state 3282
#define RVQB_SLOT_get_first_word_tkzo_state 3283
#define RVQB_SLOT_set_end_tkzo_state 3284
#define RVQB_SLOT_set_ignored_tkzo_state 3285
#define RVQB_SLOT_set_start_tkzo_state 3286
#define RVQB_SLOT_get_extra_tkzo_state 3287
#define RVQB_SLOT_free_tkzo_state 3288
#define RVQB_SLOT_set_last_word_tkzo_state 3289
#define RVQB_SLOT_set_first_word_tkzo_state 3290
#define RVQB_SLOT_name_of_token_type 3291
#define RVQB_SLOT_new_empty_charset_tkize 61
#define RVQB_SLOT_new_empty_charset_tokenizer_o 62
#define RVQB_SLOT_copy_image_charset_tkize 63
#define RVQB_SLOT_image_size_charset_tkize 64
#define RVQB_SLOT_relocate_charset_tkize 66
#define RVQB_SLOT_read_charset_tkize 67
#define RVQB_SLOT_write_charset_tkize 68
#define RVQB_SLOT_new_charset_from_str_charset_tkize 69
#define RVQB_SLOT_parse_charset_charset_tkize 70
#define RVQB_SLOT_new_charset_tkize_tokenizer_o 72
#define RVQB_SLOT_free_charset_tkize 73
#define RVQB_SLOT_rebuild_charset_tokenizer_o 74
#define RVQB_SLOT_token_at_charset_tkize 75
#define RVQB_SLOT_first_token_charset_tkize 76
#define RVQB_SLOT_next_token_charset_tkize 77
#define RVQB_SLOT_find_matches_fso 1634
#define RVQB_SLOT_find_matches_lower_fso 1635
#define RVQB_SLOT_isin_num_fso 1651
#define RVQB_SLOT_prune_fso 1655
#define RVQB_SLOT_gmnm_fso_buff 1663
#define RVQB_SLOT_set_quiet_builders 1670
#define RVQB_SLOT_set_verbose_mul_dir_4 1671
#define RVQB_SLOT_new_crf_lbfgs_settings 1673
#define RVQB_SLOT_new_crf_train_result 1674
#define RVQB_SLOT_new_crf_sgd_settings 1675
#define RVQB_SLOT_new_crf_train_result_2 1676
#define RVQB_SLOT_new_crf_trainer 1679
#define RVQB_SLOT_new_crf_config 1680
#define RVQB_SLOT_free_crf_config 1681
#define RVQB_SLOT_set_defaults_crf_config 1682
#define RVQB_SLOT_set_multi_word_weight_crf_config 1683
#define RVQB_SLOT_set_one_word_weight_crf_config 1684
#define RVQB_SLOT_set_corpus_crf_config 1685
#define RVQB_SLOT_set_excluded_feature_labels_crf_config 1686
#define RVQB_SLOT_set_feature_labels_crf_config 1687
#define RVQB_SLOT_set_feature_names_crf_config 1688
#define RVQB_SLOT_set_filter_crf_config 1689
#define RVQB_SLOT_set_letter_patterns_crf_config 1690
#define RVQB_SLOT_set_part_of_speech_crf_config 1691
#define RVQB_SLOT_set_feature_generation_crf_config 1692
#define RVQB_SLOT_set_iterations_crf_config 1693
#define RVQB_SLOT_set_degrees_crf_config 1694
#define RVQB_SLOT_set_language_crf_config 1695
#define RVQB_SLOT_set_negations_crf_config 1696
#define RVQB_SLOT_set_stop_words_crf_config 1697
#define RVQB_SLOT_set_model_crf_config 1698
#define RVQB_SLOT_set_product_names_crf_config 1699
#define RVQB_SLOT_set_product_labels_crf_config 1700
#define RVQB_SLOT_set_project_type_crf_config 1701
#define RVQB_SLOT_set_stkzo_crf_config 1702
#define RVQB_SLOT_set_concepts_crf_config 1703
#define RVQB_SLOT_set_rule_file_crf_config 1704
#define RVQB_SLOT_set_tagger_crf_config 1705
#define RVQB_SLOT_set_uhtagger_crf_config 1706
#define RVQB_SLOT_set_template_crf_config 1707
#define RVQB_SLOT_set_tokenizer_crf_config 1708
#define RVQB_SLOT_set_train_file_crf_config 1709
#define RVQB_SLOT_fill_crf_trainer 1717
#define RVQB_SLOT_free_crf_run 1718
#define RVQB_SLOT_get_kind_crf_run 1719
#define RVQB_SLOT_set_kind_crf_run 1720
#define RVQB_SLOT_run_lbfgs_crf 1721
#define RVQB_SLOT_run_sgd_crf 1722
#define RVQB_SLOT_evaluate_crf_trainer 1723
#define RVQB_SLOT_free_crf_lbfgs_settings 1744
#define RVQB_SLOT_get_epsilon_crf_lbfgs_settings 1745
#define RVQB_SLOT_get_line_search_crf_lbfgs_settings 1746
#define RVQB_SLOT_get_iterations_crf_lbfgs_settings 1747
#define RVQB_SLOT_get_min_frequency_crf_lbfgs_settings 1748
#define RVQB_SLOT_get_threads_crf_lbfgs_settings 1749
#define RVQB_SLOT_set_epsilon_crf_lbfgs_settings 1750
#define RVQB_SLOT_set_min_frequency_crf_lbfgs_settings 1751
#define RVQB_SLOT_set_line_search_crf_lbfgs_settings 1752
#define RVQB_SLOT_set_iterations_crf_lbfgs_settings 1753
#define RVQB_SLOT_set_threads_crf_lbfgs_settings 1754
#define RVQB_SLOT_free_crf_settings 1755
#define RVQB_SLOT_get_kind_crf_sgd_settings 1756
#define RVQB_SLOT_set_kind_crf_sgd_settings 1757
#define RVQB_SLOT_free_crf_sgd_settings 1758
#define RVQB_SLOT_get_epsilon_crf_sgd_settings 1759
#define RVQB_SLOT_get_epochs_crf_sgd_settings 1760
#define RVQB_SLOT_get_min_frequency_crf_sgd_settings 1761
#define RVQB_SLOT_set_epsilon_crf_sgd_settings 1762
#define RVQB_SLOT_set_min_frequency_crf_sgd_settings 1763
#define RVQB_SLOT_set_epochs_crf_sgd_settings 1764
#define RVQB_SLOT_get_model_crf_train_result 1765
#define RVQB_SLOT_get_message_crf_train_result 1766
#define RVQB_SLOT_get_failed_crf_train_result 1767
#define RVQB_SLOT_free_crf_train_result 1768
#define RVQB_SLOT_get_kind_crf_train_result 1769
#define RVQB_SLOT_set_kind_crf_train_result 1770
#define RVQB_SLOT_get_host_threads_crf_trainer 1803
#define RVQB_SLOT_new_crf_model_from_trainer 1804
#define RVQB_SLOT_free_crf_trainer 1805
#define RVQB_SLOT_compute_longest_crf_trainer 1806
#define RVQB_SLOT_alloc_objective_crf_trainer 1807
#define RVQB_SLOT_alloc_label_scratch_crf_trainer 1808
#define RVQB_SLOT_alloc_potentials_crf_trainer 1809
#define RVQB_SLOT_get_feature_count_crf_trainer 1810
#define RVQB_SLOT_index_crf_trainer 1811
#define RVQB_SLOT_alloc_lattice_crf_trainer 1812
#define RVQB_SLOT_set_callback_crf_trainer 1813
#define RVQB_SLOT_set_host_threads_crf_trainer 1814
#define RVQB_SLOT_call_callback_crf_trainer 1815
#define RVQB_SLOT_set_weights_crf_trainer 1816
#define RVQB_SLOT_prepare_sgd_crf 1817
#define RVQB_SLOT_prepare_lbfgs_crf 1818
#define RVQB_SLOT_get_lower_table_case 28
#define RVQB_SLOT_free_case_semantic 29
#define RVQB_SLOT_tolower_d_string_case 30
#define RVQB_SLOT_load_from_txt_stream_case_semantic 31
#define RVQB_SLOT_load_from_txt_file_case_semantic 32
#define RVQB_SLOT_release_chmap 78
#define RVQB_SLOT_map_map_chmap_with_len 79
#define RVQB_SLOT_map_map_chmap 80
#define RVQB_SLOT_map_map_chmap_with_len_pos 81
#define RVQB_SLOT_map_map_chmap_with_pos 82
#define RVQB_SLOT_fromuni16_with_pos_map_chmap 83
#define RVQB_SLOT_fromuni16_with_len_map_chmap 84
#define RVQB_SLOT_touni_map_chmap 85
#define RVQB_SLOT_load_chmap 86
#define RVQB_SLOT_map_fso_chmap 87
#define RVQB_SLOT_touni16_file_chmap 88
#define RVQB_SLOT_toutf8_file_chmap 89
#define RVQB_SLOT_fromuni16_file_chmap 90
#define RVQB_SLOT_fromutf8_file_chmap 91
#define RVQB_SLOT_map_map_file_chmap 92
#define RVQB_SLOT_touni16_map_chmap 93
#define RVQB_SLOT_fromuni16_map_chmap 1853
#define RVQB_SLOT_new_match_offsets_classifier 94
#define RVQB_SLOT_get_class_classifier 95
#define RVQB_SLOT_release_classifier 97
#define RVQB_SLOT_write_mmap_classifier 98
#define RVQB_SLOT_create_mmapfile_classifier 99
#define RVQB_SLOT_free_match_offsets_classifier 100
#define RVQB_SLOT_free_clmatcher 101
#define RVQB_SLOT_get_info_string_classifier 102
#define RVQB_SLOT_get_info_strings_clmatcher 103
#define RVQB_SLOT_get_mmap_classifier_with_plmr 104
#define RVQB_SLOT_load_classifier 105
#define RVQB_SLOT_load_clmatcher 106
#define RVQB_SLOT_scan_info_in_filename_for_string 107
#define RVQB_SLOT_save_classifier 108
#define RVQB_SLOT_match_path_prefix_classifier 109
#define RVQB_SLOT_get_percent_info_classifier 110
#define RVQB_SLOT_match_info_strings_classifier 111
#define RVQB_SLOT_match_clmatcher 112
#define RVQB_SLOT_load_gb_dict 1874
#define RVQB_SLOT_read_gb_dict 1886
#define RVQB_SLOT_convert_gb_dict 1893
#define RVQB_SLOT_free_gb_dict 1932
#define RVQB_SLOT_get_root_mdic 869
#define RVQB_SLOT_lookup_germanic_mdic 874
#define RVQB_SLOT_lookup_germanic_mdic_words_only 875
#define RVQB_SLOT_load_config_mdic_context 880
#define RVQB_SLOT_first_token_len_tokenizer_o 1536
#define RVQB_SLOT_next_token_len_tokenizer_o 1537
#define RVQB_SLOT_new_token_list 992
#define RVQB_SLOT_get_end_token_list 993
#define RVQB_SLOT_get_start_token_list 994
#define RVQB_SLOT_get_text_token_list 995
#define RVQB_SLOT_fill_token_list 996
#define RVQB_SLOT_free_token_list 997
#define RVQB_SLOT_new_light_scratch_pool 998
#define RVQB_SLOT_free_light_scratch_pool 1001
#define RVQB_SLOT_build_from_entries_sentence_tkzo 999
#define RVQB_SLOT_build_from_config_str_sentence_tkzo 1000
#define RVQB_SLOT_load_sentence_tkzo 1002
#define RVQB_SLOT_new_sentence_tkzo 1003
#define RVQB_SLOT_read_sentence_tkzo 1004
#define RVQB_SLOT_write_sentence_tkzo 1005
#define RVQB_SLOT_sentence_spans_sentence_tkzo 1006
#define RVQB_SLOT_sentence_texts_sentence_tkzo 1007
#define RVQB_SLOT_add_ref_object_3 1008
#define RVQB_SLOT_new_state_sentence_tkzo 1009
#define RVQB_SLOT_free_sentence_tkzo 1010
#define RVQB_SLOT_get_text_sentence_tkzo 1011
#define RVQB_SLOT_free_state_sentence_tkzo 1014
#define RVQB_SLOT_first_token_sentence_tkzo 1015
#define RVQB_SLOT_next_token_sentence_tkzo 1016
#define RVQB_SLOT_first_token_maxlen_length_sentence_tkzo 1017
#define RVQB_SLOT_next_token_maxlen_length_sentence_tkzo 1018
#define RVQB_SLOT_first_token_length_sentence_tkzo 1019
#define RVQB_SLOT_next_token_length_sentence_tkzo 1020
#define RVQB_SLOT_first_sentence_words_tkzo 1021
#define RVQB_SLOT_next_sentence_words_tkzo 1022
#define RVQB_SLOT_new_state_for_tokenizer_sentence_tkzo 1023
#define RVQB_SLOT_free_state_for_tokenizer_sentence_tkzo 1024
#define RVQB_SLOT_get_separator_sentence_tkzo 1968
#define RVQB_SLOT_get_separator_sentence_tkzo_2 2657
#define RVQB_SLOT_get_language_short_code_d_string 2063
#define RVQB_SLOT_get_language_name_from_code 2064
#define RVQB_SLOT_get_language_short_code 2065
#define RVQB_SLOT_get_language_code_from_name 2066
#define RVQB_SLOT_compile_str_to_stream_qreg 531
#define RVQB_SLOT_compile_str_nocase_to_stream_qreg 532
#define RVQB_SLOT_compile_str_to_file_qreg 533
#define RVQB_SLOT_compile_str_nocase_to_file_qreg 534
#define RVQB_SLOT_init_parse_repository 907
#define RVQB_SLOT_release_parse_repository 909
#define RVQB_SLOT_get_parse_repository 911
#define RVQB_SLOT_new_parse_repository 916
#define RVQB_SLOT_write_rep_qy_parse_repository 946
#define RVQB_SLOT_write_parse_repository 947
#define RVQB_SLOT_load_parse_repository 950
#define RVQB_SLOT_free_parse_repository 961
#define RVQB_SLOT_init_nxml 906
#define RVQB_SLOT_release_nxml 908
#define RVQB_SLOT_get_nxml_parsers 910
#define RVQB_SLOT_new_nxml_doc 912
#define RVQB_SLOT_new_nxml_parser 913
#define RVQB_SLOT_new_nxml_parsers 914
#define RVQB_SLOT_new_empty_nxml_handler 915
#define RVQB_SLOT_new_nxml_handler 917
#define RVQB_SLOT_reset_nxml_doc 918
#define RVQB_SLOT_get_top_element_nxml_doc 919
#define RVQB_SLOT_get_nb_text_children_nxml_doc 920
#define RVQB_SLOT_get_nb_children_nxml_doc 921
#define RVQB_SLOT_get_nb_element_children_nxml_doc 922
#define RVQB_SLOT_find_element_nxml_doc 923
#define RVQB_SLOT_parse_file_nxml_doc 924
#define RVQB_SLOT_get_child_element_nxml_doc 925
#define RVQB_SLOT_get_element_child_nxml_doc 926
#define RVQB_SLOT_get_child_kind_nxml_doc 927
#define RVQB_SLOT_find_child_nxml_doc 928
#define RVQB_SLOT_parse_str_nxml_doc 929
#define RVQB_SLOT_free_nxml_doc 930
#define RVQB_SLOT_get_encoding_nxml_doc 931
#define RVQB_SLOT_get_standalone_nxml_doc 932
#define RVQB_SLOT_get_version_nxml_doc 933
#define RVQB_SLOT_get_child_text_nxml_doc 934
#define RVQB_SLOT_get_text_child_nxml_doc 935
#define RVQB_SLOT_get_element_child_name_nxml_doc 936
#define RVQB_SLOT_get_name_nxml_node 937
#define RVQB_SLOT_get_attribute_nxml_node 938
#define RVQB_SLOT_get_attribute_name_nxml_node 939
#define RVQB_SLOT_get_attribute_value_nxml_node 940
#define RVQB_SLOT_get_parse_error_nxml_parser 941
#define RVQB_SLOT_get_kind_nxml_node 942
#define RVQB_SLOT_get_nb_attributes_nxml_node 943
#define RVQB_SLOT_reset_nxml_parser 944
#define RVQB_SLOT_free_nxml_parser 945
#define RVQB_SLOT_get_text_nxml_doc 948
#define RVQB_SLOT_parse_file_events_nxml 949
#define RVQB_SLOT_call_nxml_handler 951
#define RVQB_SLOT_set_cdata_nxml_handler 954
#define RVQB_SLOT_set_end_document_nxml_handler 957
#define RVQB_SLOT_free_nxml_handler 960
#define RVQB_SLOT_release_nxml_parsers 962
#define RVQB_SLOT_parse_str_events_nxml 963
#define RVQB_SLOT_new_mcat_fields 700
#define RVQB_SLOT_get_field_name_mcat_fields 753
#define RVQB_SLOT_add_name_mcat_fields 754
#define RVQB_SLOT_read_mcat_fields 775
#define RVQB_SLOT_write_mcat_fields 799
#define RVQB_SLOT_make_no_break_rules_mcatrules 745
#define RVQB_SLOT_convert_rule_to_ruxo_mcatrules 822
#define RVQB_SLOT_new_mcatrules 712
#define RVQB_SLOT_free_mcatrules 788
#define RVQB_SLOT_write_mcatrules 802
#define RVQB_SLOT_read_mcatrules 777
#define RVQB_SLOT_load_mcatrules 758
#define RVQB_SLOT_build_simple_from_config_mcatrules 759
#define RVQB_SLOT_init_mcat 702
#define RVQB_SLOT_release_mcat 698
#define RVQB_SLOT_new_mcat_engine 703
#define RVQB_SLOT_free_mcat_engine 751
#define RVQB_SLOT_set_format_mcat_input 784
#define RVQB_SLOT_guess_format_mcat_input 756
#define RVQB_SLOT_get_extra_positions_mcatrules_context 726
#define RVQB_SLOT_add_marker_tag_mcatrules_context 727
#define RVQB_SLOT_set_extra_positions_mcatrules_context 728
#define RVQB_SLOT_set_use_marker_tags_mcatrules_context 729
#define RVQB_SLOT_set_all_positions_mcatrules_context 730
#define RVQB_SLOT_set_term_option_mcatrules_context 731
#define RVQB_SLOT_set_record_terms_mcatrules_context 732
#define RVQB_SLOT_lower_append_d_string 823
#define RVQB_SLOT_new_mcat_result 704
#define RVQB_SLOT_free_mcat_result 821
#define RVQB_SLOT_clear_mcat_result 818
#define RVQB_SLOT_print_mcat_result 803
#define RVQB_SLOT_get_nb_rules_mcat_result 819
#define RVQB_SLOT_get_rule_mcat_result 789
#define RVQB_SLOT_get_nb_positions_mcat_result 820
#define RVQB_SLOT_get_position_mcat_result 806
#define RVQB_SLOT_new_mcatobj_context 708
#define RVQB_SLOT_free_mcatobj_context 746
#define RVQB_SLOT_get_rules_context_mcatobj_context 715
#define RVQB_SLOT_get_requested_names_mcatobj_context 797
#define RVQB_SLOT_set_qualified_fields_mcatobj_context 717
#define RVQB_SLOT_add_field_weight_mcatobj_context 718
#define RVQB_SLOT_load_field_weights_mcatobj_context 719
#define RVQB_SLOT_set_spare_setting_mcatobj_context 720
#define RVQB_SLOT_set_extra_positions_mcatobj_context 721
#define RVQB_SLOT_set_mode_mcatobj_context 722
#define RVQB_SLOT_set_keep_punctuation_mcatobj_context 723
#define RVQB_SLOT_set_position_flags_mcatobj_context 724
#define RVQB_SLOT_set_use_cutoff_mcatobj_context 725
#define RVQB_SLOT_new_mcatobj_engine 709
#define RVQB_SLOT_free_mcatobj_engine 750
#define RVQB_SLOT_get_xml_parser_mcatobj_engine 749
#define RVQB_SLOT_get_input_mcatobj_engine 747
#define RVQB_SLOT_new_mcatobj_input 710
#define RVQB_SLOT_set_format_mcatobj_input 783
#define RVQB_SLOT_set_text_mcatobj_input 781
#define RVQB_SLOT_get_xml_flag_mcatobj_input 780
#define RVQB_SLOT_get_xml_doc_mcatobj_input 748
#define RVQB_SLOT_get_xml_doc_mcatobj_input_2 778
#define RVQB_SLOT_get_xml_tree_mcatobj_input 779
#define RVQB_SLOT_new_mcatobj 707
#define RVQB_SLOT_read_mcatobj 776
#define RVQB_SLOT_load_mcatobj 757
#define RVQB_SLOT_write_mcatobj 801
#define RVQB_SLOT_save_mcatobj 800
#define RVQB_SLOT_free_mcatobj 795
#define RVQB_SLOT_add_ref_mcatobj 787
#define RVQB_SLOT_set_term_weights_mcatobj 794
#define RVQB_SLOT_build_from_rules_mcatobj 760
#define RVQB_SLOT_build_simple_from_rules_mcatobj 761
#define RVQB_SLOT_set_encoding_mcatobj 792
#define RVQB_SLOT_get_encoding_mcatobj 791
#define RVQB_SLOT_get_qualified_fields_mcatobj 790
#define RVQB_SLOT_load_mcatobj_bundle 755
#define RVQB_SLOT_free_mcatobj_bundle 798
#define RVQB_SLOT_request_category_mcatobj_context 716
#define RVQB_SLOT_categorize_mcatobj 816
#define RVQB_SLOT_categorize_document_mcatobj 814
#define RVQB_SLOT_new_mcatobj_result 711
#define RVQB_SLOT_free_mcatobj_result 817
#define RVQB_SLOT_clear_mcatobj_result 807
#define RVQB_SLOT_get_id_mcatobj_result 764
#define RVQB_SLOT_get_name_mcatobj_result 772
#define RVQB_SLOT_get_description_mcatobj_result 767
#define RVQB_SLOT_get_unique_id_mcatobj_result 773
#define RVQB_SLOT_get_comments_mcatobj_result 765
#define RVQB_SLOT_get_related_links_mcatobj_result 769
#define RVQB_SLOT_get_author_mcatobj_result 763
#define RVQB_SLOT_get_creation_date_mcatobj_result 766
#define RVQB_SLOT_get_modification_date_mcatobj_result 768
#define RVQB_SLOT_get_rule_status_mcatobj_result 771
#define RVQB_SLOT_get_score_mcatobj_result 770
#define RVQB_SLOT_get_accepted_mcatobj_result 774
#define RVQB_SLOT_get_nb_positions_mcatobj_result 815
#define RVQB_SLOT_get_position_mcatobj_result 805
#define RVQB_SLOT_get_nb_term_indexes_mcatobj_result 811
#define RVQB_SLOT_get_term_index_mcatobj_result 812
#define RVQB_SLOT_get_replaced_text_mcatobj_result 813
#define RVQB_SLOT_get_rewritten_text_mcatobj_result 810
#define RVQB_SLOT_get_nb_listed_mcatobj_result 809
#define RVQB_SLOT_get_mcat_result_mcatobj_result 808
#define RVQB_SLOT_get_listed_rule_mcatobj_result 793
#define RVQB_SLOT_get_listed_score_mcatobj_result 796
#define RVQB_SLOT_new_mrph_scratch_pool 861
#define RVQB_SLOT_lookup_tagged_forms_mdic 867
#define RVQB_SLOT_lookup_mdic 868
#define RVQB_SLOT_lookup_rewrite_mdic 870
#define RVQB_SLOT_lookup_forms_mdic 871
#define RVQB_SLOT_lookup_tags_mdic 872
#define RVQB_SLOT_free_mrph_scratch_pool 877
#define RVQB_SLOT_load_mdic 881
#define RVQB_SLOT_load_rewrite_fso_mdic 885
#define RVQB_SLOT_load_string_info_mdic 886
#define RVQB_SLOT_free_mdic 887
#define RVQB_SLOT_lookup_word_str_mdic 891
#define RVQB_SLOT_isin_mdic 894
#define RVQB_SLOT_new_mcat_rule_validator 713
#define RVQB_SLOT_new_lenient_mcat_rule_validator 705
#define RVQB_SLOT_free_mcat_rule_validator 825
#define RVQB_SLOT_new_mcat_rule_validator_context 706
#define RVQB_SLOT_free_mcat_rule_validator_context 752
#define RVQB_SLOT_check_rule_line_mcatobj 743
#define RVQB_SLOT_check_rule_line_validated_mcatobj 744
#define RVQB_SLOT_new_category_term_line 701
#define RVQB_SLOT_reset_category_term_line 785
#define RVQB_SLOT_parse_category_term_line 786
#define RVQB_SLOT_new_category_block 699
#define RVQB_SLOT_read_category_block 714
#define RVQB_SLOT_make_rule_category_block 733
#define RVQB_SLOT_get_plain_term_category_block 739
#define RVQB_SLOT_get_plus_term_category_block 736
#define RVQB_SLOT_get_minus_term_category_block 734
#define RVQB_SLOT_get_double_minus_term_category_block 735
#define RVQB_SLOT_get_star_term_category_block 737
#define RVQB_SLOT_get_double_star_term_category_block 738
#define RVQB_SLOT_make_rule_term_list 740
#define RVQB_SLOT_make_rule_term_list_from_files 741
#define RVQB_SLOT_normalize_rule_text 742
#define RVQB_SLOT_build_rules_from_category_file 762
#define RVQB_SLOT_expand_marked_terms_rule 1514
#define RVQB_SLOT_categorize_file_list_mcatobj 824
#define RVQB_SLOT_new_match_cursor_fpat 475
#define RVQB_SLOT_new_match_buffers_fpat 476
#define RVQB_SLOT_match_fpat 479
#define RVQB_SLOT_match_lower_fpat 480
#define RVQB_SLOT_set_word_match_cursor_fpat 481
#define RVQB_SLOT_get_info_fpat 484
#define RVQB_SLOT_free_match_buffers_fpat 485
#define RVQB_SLOT_save_fpat 494
#define RVQB_SLOT_get_mmap_fpat_with_plmr 495
#define RVQB_SLOT_load_fpat 496
#define RVQB_SLOT_free_mmap_fpat 510
#define RVQB_SLOT_get_tokenizer_fpat 511
#define RVQB_SLOT_has_numbers_fpat 512
#define RVQB_SLOT_has_infos_fpat 513
#define RVQB_SLOT_get_lowercase_fpat 514
#define RVQB_SLOT_has_tokenizer_fpat 515
#define RVQB_SLOT_create_mmapfile_fpat 516
#define RVQB_SLOT_write_mmap_fpat 517
#define RVQB_SLOT_free_fpat 518
#define RVQB_SLOT_rebuild_image_fpat_with_plmr 520
#define RVQB_SLOT_get_number_fpat 523
#define RVQB_SLOT_write_file_fpat 525
#define RVQB_SLOT_write_fpat 526
#define RVQB_SLOT_match_words_fpat 549
#define RVQB_SLOT_match_words_lower_fpat 550
#define RVQB_SLOT_match_tokens_fpat 551
#define RVQB_SLOT_match_tokens_lower_fpat 552
#define RVQB_SLOT_build_dicnum_select_fpat 505
#define RVQB_SLOT_build_dicnum_select_last_fpat 506
#define RVQB_SLOT_build_split_fpat 507
#define RVQB_SLOT_convert_fsos_fpat 509
#define RVQB_SLOT_set_tokenizer_fpat 519
#define RVQB_SLOT_new_from_transducer_fpat 521
#define RVQB_SLOT_new_from_transducer_lower_fpat 522
#define RVQB_SLOT_build_from_strings_fpat 524
#define RVQB_SLOT_build_from_regex_fpat 529
#define RVQB_SLOT_build_from_regex_lower_fpat 530
#define RVQB_SLOT_new_mdic_alg_work 860
#define RVQB_SLOT_apply_mdic_alg 873
#define RVQB_SLOT_free_mdic_alg_work 876
#define RVQB_SLOT_build_mdic_alg 879
#define RVQB_SLOT_load_mdic_alg 882
#define RVQB_SLOT_save_mdic_alg 884
#define RVQB_SLOT_compile_mdic_alg 888
#define RVQB_SLOT_free_mdic_alg 889
#define RVQB_SLOT_load_stopwords 883
#define RVQB_SLOT_free_stopwords 890
#define RVQB_SLOT_is_stopword 895
#define RVQB_SLOT_get_mmap_mdic_with_plmr 878
#define RVQB_SLOT_free_mmap_mdic 892
#define RVQB_SLOT_create_mmapfile_mdic 893
#define RVQB_SLOT_compute_stats_conf_mdic_alg 865
#define RVQB_SLOT_create_simple_user_mdic 862
#define RVQB_SLOT_create_user_mdic 863
#define RVQB_SLOT_load_from_conf_mdic 864
#define RVQB_SLOT_new_fpat_strings 474
#define RVQB_SLOT_build_fpat_strings 486
#define RVQB_SLOT_free_fpat_strings 487
#define RVQB_SLOT_set_lowercase_fpat_strings 488
#define RVQB_SLOT_set_compact_forward_fpat_strings 489
#define RVQB_SLOT_set_decode_escapes_fpat_strings 490
#define RVQB_SLOT_set_replace_from_fpat_strings 491
#define RVQB_SLOT_set_replace_to_fpat_strings 492
#define RVQB_SLOT_add_fpat_strings 493
#define RVQB_SLOT_merge_fpat 508
#define RVQB_SLOT_new_fpat_stream 478
#define RVQB_SLOT_copy_fpat_stream 482
#define RVQB_SLOT_get_match_fpat_stream 527
#define RVQB_SLOT_get_value_fpat_stream 528
#define RVQB_SLOT_reset_fpat_stream 541
#define RVQB_SLOT_free_fpat_stream 542
#define RVQB_SLOT_next_fpat_stream 543
#define RVQB_SLOT_set_match_cb_fpat_stream 544
#define RVQB_SLOT_set_token_cb_fpat_stream 545
#define RVQB_SLOT_start_fpat_stream 546
#define RVQB_SLOT_set_ring_size_fpat_stream 547
#define RVQB_SLOT_set_warn_fpat_stream 548
#define RVQB_SLOT_new_fgram_result 477
#define RVQB_SLOT_get_symbol_name_fpat 483
#define RVQB_SLOT_clear_fgram_result 535
#define RVQB_SLOT_add_submatch_fgram_result 536
#define RVQB_SLOT_get_match_fgram_result 537
#define RVQB_SLOT_get_submatch_fgram_result 538
#define RVQB_SLOT_add_match_fgram_result 539
#define RVQB_SLOT_match_gram_fpat 540
#define RVQB_SLOT_build_from_grammar_no_letters_fpat 503
#define RVQB_SLOT_build_from_grammar_fpat 504
#define RVQB_SLOT_build_fpat 499
#define RVQB_SLOT_build_class_fpat 497
#define RVQB_SLOT_build_lower_class_fpat 498
#define RVQB_SLOT_build_cl_strings_fpat_actual 500
#define RVQB_SLOT_build_lower_cl_strings_fpat 501
#define RVQB_SLOT_build_split_cl_strings_fpat 502
#define RVQB_SLOT_init_tables_chlangid 33
#define RVQB_SLOT_new_chlangid_context 34
#define RVQB_SLOT_new_chlangid_result 35
#define RVQB_SLOT_get_candidate_chlangid_result 36
#define RVQB_SLOT_get_chlangid_result 37
#define RVQB_SLOT_identify_pair_n_chlangid 38
#define RVQB_SLOT_identify_pair_chlangid 39
#define RVQB_SLOT_identify_markup_chlangid 40
#define RVQB_SLOT_free_chlangid 41
#define RVQB_SLOT_clear_languages_chlangid_context 42
#define RVQB_SLOT_set_factor_chlangid_context 43
#define RVQB_SLOT_set_encoding_chlangid_context 44
#define RVQB_SLOT_add_language_chlangid_context 45
#define RVQB_SLOT_free_chlangid_context 46
#define RVQB_SLOT_set_second_language_chlangid_context 47
#define RVQB_SLOT_get_mmap_chlangid_with_plmr 48
#define RVQB_SLOT_load_chlangid 49
#define RVQB_SLOT_print_languages_chlangid 50
#define RVQB_SLOT_get_candidate_count_chlangid_result 51
#define RVQB_SLOT_get_count_chlangid_result 52
#define RVQB_SLOT_set_chlangid_result 53
#define RVQB_SLOT_identify_chlangid 54
#define RVQB_SLOT_identify_n_chlangid 55
#define RVQB_SLOT_free_chlangid_result 56
#define RVQB_SLOT_free_mmap_chlangid 57
#define RVQB_SLOT_create_mmapfile_chlangid 58
#define RVQB_SLOT_write_mmap_chlangid 59
#define RVQB_SLOT_get_status_text_chlangid_result 60
#define RVQB_SLOT_get_tag_set_hntagger 617
#define RVQB_SLOT_load_tag_map 626
#define RVQB_SLOT_find_tag_map 637
#define RVQB_SLOT_free_tag_map 648
#define RVQB_SLOT_new_encoding_cell 618
#define RVQB_SLOT_new_htagger_workspace 619
#define RVQB_SLOT_free_encoding_cell 620
#define RVQB_SLOT_get_encoding_cell 621
#define RVQB_SLOT_set_encoding_cell 622
#define RVQB_SLOT_get_canonical_htagger_results 623
#define RVQB_SLOT_set_ignore_capitals_htagger_workspace 624
#define RVQB_SLOT_free_htagger_workspace 625
#define RVQB_SLOT_unhold_object 629
#define RVQB_SLOT_get_chmap_htagger 630
#define RVQB_SLOT_get_encoding_htagger 631
#define RVQB_SLOT_new_htagger_results 632
#define RVQB_SLOT_set_words_htagger 633
#define RVQB_SLOT_load_words_htagger 634
#define RVQB_SLOT_set_tokenizer_htagger 635
#define RVQB_SLOT_free_htagger 636
#define RVQB_SLOT_get_count_htagger_results 638
#define RVQB_SLOT_get_paragraph_htagger_results 639
#define RVQB_SLOT_get_sentence_htagger_results 640
#define RVQB_SLOT_tag_text_encoding_htagger 641
#define RVQB_SLOT_tag_text_htagger 642
#define RVQB_SLOT_free_htagger_results 643
#define RVQB_SLOT_get_end_htagger_results 644
#define RVQB_SLOT_get_start_htagger_results 645
#define RVQB_SLOT_get_tag_htagger_results 646
#define RVQB_SLOT_get_word_htagger_results 647
#define RVQB_SLOT_load_htagger 649
#define RVQB_SLOT_new_li 2071
#define RVQB_SLOT_free_li 2192
#define RVQB_SLOT_read_li 2184
#define RVQB_SLOT_load_li 2179
#define RVQB_SLOT_write_file_li 2169
#define RVQB_SLOT_save_li 2176
#define RVQB_SLOT_find_second_sentence_tokenizer_li 2188
#define RVQB_SLOT_find_htagger_li 2185
#define RVQB_SLOT_get_nb_classifier_concepts_li 2186
#define RVQB_SLOT_get_classifier_concept_name_li 2140
#define RVQB_SLOT_get_nb_predicates_li 2187
#define RVQB_SLOT_get_predicate_signature_li 2155
#define RVQB_SLOT_get_fullpath_li 2147
#define RVQB_SLOT_attach_tokenizer_clmatcher_li 2189
#define RVQB_SLOT_new_li_context 2072
#define RVQB_SLOT_free_li_context 2194
#define RVQB_SLOT_reset_li_context 2193
#define RVQB_SLOT_set_fact_context_tokens_li_context 2127
#define RVQB_SLOT_set_fact_context_bytes_li_context 2102
#define RVQB_SLOT_set_selection_mode_li_context 2116
#define RVQB_SLOT_set_same_span_li_context 2115
#define RVQB_SLOT_set_sort_flag_li_context 2121
#define RVQB_SLOT_set_fact_dedup_li_context 2104
#define RVQB_SLOT_set_chunk_size_li_context 2120
#define RVQB_SLOT_get_chunk_size_li_context 2093
#define RVQB_SLOT_set_tag_expansion_li_context 2114
#define RVQB_SLOT_set_coref_switch_li_context 2126
#define RVQB_SLOT_get_coref_switch_li_context 2098
#define RVQB_SLOT_set_document_type_li_context 2106
#define RVQB_SLOT_get_document_type_li_context 2095
#define RVQB_SLOT_prepare_ignore_fields_li_context 2110
#define RVQB_SLOT_add_activation_li_context 2108
#define RVQB_SLOT_add_activation_list_li_context 2109
#define RVQB_SLOT_clear_activation_li_context 2091
#define RVQB_SLOT_remove_activation_li_context 2107
#define RVQB_SLOT_is_active_concept_li_context 2103
#define RVQB_SLOT_add_second_activation_li_context 2112
#define RVQB_SLOT_add_second_activation_list_li_context 2113
#define RVQB_SLOT_clear_second_activation_li_context 2092
#define RVQB_SLOT_remove_second_activation_li_context 2111
#define RVQB_SLOT_clear_activations_li_context 2090
#define RVQB_SLOT_set_sentence_tokenizer_li_context 2119
#define RVQB_SLOT_get_sentence_tokenizer_li_context 2101
#define RVQB_SLOT_load_second_sentence_tokenizer_li_context 2105
#define RVQB_SLOT_build_second_sentence_tokenizer_li_context 2118
#define RVQB_SLOT_set_second_sentence_tokenizer_li_context 2117
#define RVQB_SLOT_get_second_sentence_tokenizer_li_context 2100
#define RVQB_SLOT_set_tagger_results_li_context 2125
#define RVQB_SLOT_get_tagger_results_li_context 2099
#define RVQB_SLOT_set_replaced_text_li_context 2123
#define RVQB_SLOT_get_replaced_text_li_context 2094
#define RVQB_SLOT_set_field_switch_li_context 2124
#define RVQB_SLOT_get_field_switch_li_context 2097
#define RVQB_SLOT_set_merge_mode_li_context 2122
#define RVQB_SLOT_get_merge_mode_li_context 2096
#define RVQB_SLOT_add_canonical_concept_li_context 2190
#define RVQB_SLOT_new_li_match_state 2074
#define RVQB_SLOT_set_owner_li_match_state 2164
#define RVQB_SLOT_reset_li_match_state 2162
#define RVQB_SLOT_free_li_match_state 2163
#define RVQB_SLOT_new_li_result 2077
#define RVQB_SLOT_free_li_result 2198
#define RVQB_SLOT_reset_li_result 2197
#define RVQB_SLOT_get_tagger_results_li_result 2210
#define RVQB_SLOT_get_rewritten_text_li_result 2214
#define RVQB_SLOT_get_concept_replaced_li_result 2217
#define RVQB_SLOT_get_nb_facts_li_result 2212
#define RVQB_SLOT_get_fact_name_li_result 2153
#define RVQB_SLOT_get_fact_text_li_result 2149
#define RVQB_SLOT_get_fact_context_li_result 2150
#define RVQB_SLOT_get_fact_positions_li_result 2208
#define RVQB_SLOT_get_fact_rule_id_li_result 2172
#define RVQB_SLOT_get_fact_rule_name_li_result 2158
#define RVQB_SLOT_get_fact_sentence_li_result 2173
#define RVQB_SLOT_get_fact_paragraph_li_result 2170
#define RVQB_SLOT_get_fact_rule_set_li_result 2216
#define RVQB_SLOT_get_nb_fact_args_li_result 2174
#define RVQB_SLOT_get_fact_arg_li_result 2138
#define RVQB_SLOT_get_fact_arg_positions_li_result 2207
#define RVQB_SLOT_get_nb_concepts_li_result 2211
#define RVQB_SLOT_get_concept_name_li_result 2141
#define RVQB_SLOT_get_concept_text_li_result 2151
#define RVQB_SLOT_get_concept_positions_li_result 2209
#define RVQB_SLOT_get_concept_info_li_result 2148
#define RVQB_SLOT_get_concept_canonical_li_result 2156
#define RVQB_SLOT_get_concept_coref_li_result 2146
#define RVQB_SLOT_get_concept_rule_id_li_result 2182
#define RVQB_SLOT_get_concept_rule_name_li_result 2157
#define RVQB_SLOT_get_concept_sentence_li_result 2086
#define RVQB_SLOT_get_concept_paragraph_li_result 2084
#define RVQB_SLOT_get_concept_rule_set_li_result 2215
#define RVQB_SLOT_print_li_result 2205
#define RVQB_SLOT_print_info_li_result 2206
#define RVQB_SLOT_print_stdout_li_result 2218
#define RVQB_SLOT_print_info_stdout_li_result 2219
#define RVQB_SLOT_match_text_li 2220
#define RVQB_SLOT_match_text_multi_li 2221
#define RVQB_SLOT_format_li_result 2152
#define RVQB_SLOT_print_fact_tree_li_result 2204
#define RVQB_SLOT_print_concept_tree_li_result 2202
#define RVQB_SLOT_get_fact_tree_node_li_result 2171
#define RVQB_SLOT_get_concept_tree_node_li_result 2085
#define RVQB_SLOT_get_rule_tree_li_result 2213
#define RVQB_SLOT_new_eli 2070
#define RVQB_SLOT_free_eli 2161
#define RVQB_SLOT_read_eli 2183
#define RVQB_SLOT_load_eli 2178
#define RVQB_SLOT_write_eli 2203
#define RVQB_SLOT_write_file_eli 2168
#define RVQB_SLOT_save_eli 2175
#define RVQB_SLOT_get_nb_classifier_concepts_eli 2159
#define RVQB_SLOT_get_nb_predicates_eli 2160
#define RVQB_SLOT_get_classifier_concept_name_eli 2139
#define RVQB_SLOT_get_predicate_signature_eli 2154
#define RVQB_SLOT_build_simple_from_lirdl_li 2177
#define RVQB_SLOT_build_from_lirdl_li 2181
#define RVQB_SLOT_build_from_config_li_params 2087
#define RVQB_SLOT_build_from_config_li_params_and_elis 2088
#define RVQB_SLOT_build_from_lirdl_li_and_elis 2200
#define RVQB_SLOT_build_from_lirdl_eli_and_elis 2199
#define RVQB_SLOT_build_from_config_eli_params_and_elis 2201
#define RVQB_SLOT_add_external_li_classifier_li 2191
#define RVQB_SLOT_init_li_repository 2067
#define RVQB_SLOT_release_li_repository 2068
#define RVQB_SLOT_get_li_repository 2069
#define RVQB_SLOT_write_rep_qy_li_repository 2167
#define RVQB_SLOT_load_li_repository 2180
#define RVQB_SLOT_new_li_rule_checker 2078
#define RVQB_SLOT_clear_li_rule_checker 2079
#define RVQB_SLOT_get_nb_errors_li_rule_checker 2080
#define RVQB_SLOT_get_error_li_rule_checker 2081
#define RVQB_SLOT_free_li_rule_checker 2082
#define RVQB_SLOT_check_line_li_rule_checker 2222
#define RVQB_SLOT_get_error_message_li_rule_checker 2083
#define RVQB_SLOT_free_li_workspace 2223
#define RVQB_SLOT_new_li_workspace 2224
#define RVQB_SLOT_new_li_workspace_errors 2225
#define RVQB_SLOT_new_li_workspace_request 2226
#define RVQB_SLOT_new_li_workspace_reply 2227
#define RVQB_SLOT_free_li_workspace_errors 2228
#define RVQB_SLOT_count_li_workspace_errors 2229
#define RVQB_SLOT_free_li_workspace_reply 2230
#define RVQB_SLOT_set_callback_li_workspace 2231
#define RVQB_SLOT_call_callback_li_workspace 2232
#define RVQB_SLOT_clear_li_workspace_errors 2233
#define RVQB_SLOT_add_li_workspace_errors 2234
#define RVQB_SLOT_get_li_workspace_errors 2235
#define RVQB_SLOT_get_property_li_workspace_request 2236
#define RVQB_SLOT_clear_li_workspace_reply 2237
#define RVQB_SLOT_get_property_li_workspace_request_2 2238
#define RVQB_SLOT_set_property_li_workspace_request 2239
#define RVQB_SLOT_execute_li_workspace 2240
#define RVQB_SLOT_get_node_kind_li_workspace 2241
#define RVQB_SLOT_clear_li_workspace_request 2242
#define RVQB_SLOT_free_li_workspace_request 2243
#define RVQB_SLOT_get_command_li_workspace_request 2244
#define RVQB_SLOT_set_property_li_workspace_request_2 2245
#define RVQB_SLOT_set_command_li_workspace_request 2246
#define RVQB_SLOT_get_errors_li_workspace_reply 2247
#define RVQB_SLOT_get_command_li_workspace_request_2 2248
#define RVQB_SLOT_copy_li_workspace_reply 2249
#define RVQB_SLOT_set_command_li_workspace_request_2 2250
#define RVQB_SLOT_get_properties_li_workspace_request 2251
#define RVQB_SLOT_get_properties_li_workspace_request_2 2252
#define RVQB_SLOT_copy_request_li_workspace_reply 2253
#define RVQB_SLOT_new_li_rule_validator 2075
#define RVQB_SLOT_free_li_rule_validator 2135
#define RVQB_SLOT_set_tokenizer_li_rule_validator 2136
#define RVQB_SLOT_load_tokenizer_li_rule_validator 2137
#define RVQB_SLOT_clear_messages_li_rule_validator 2128
#define RVQB_SLOT_get_nb_errors_li_rule_validator 2129
#define RVQB_SLOT_get_messages_li_rule_validator 2130
#define RVQB_SLOT_new_li_validation_context 2076
#define RVQB_SLOT_free_li_validation_context 2166
#define RVQB_SLOT_clear_li_validation_context 2165
#define RVQB_SLOT_validate_file_li_rule_validator 2131
#define RVQB_SLOT_validate_text_li_rule_validator 2133
#define RVQB_SLOT_validate_named_file_li_rule_validator 2132
#define RVQB_SLOT_validate_named_text_li_rule_validator 2134
#define RVQB_SLOT_new_li_dependencies 2073
#define RVQB_SLOT_build_dependencies_from_config 2089
#define RVQB_SLOT_get_dependencies_li_dependencies 2142
#define RVQB_SLOT_get_dependents_li_dependencies 2143
#define RVQB_SLOT_list_dependencies_li_dependencies 2144
#define RVQB_SLOT_list_dependents_li_dependencies 2145
#define RVQB_SLOT_clear_li_dependencies 2195
#define RVQB_SLOT_free_li_dependencies 2196
#define RVQB_SLOT_new_language_pkg_table 896
#define RVQB_SLOT_expand_term_language_pkg 897
#define RVQB_SLOT_load_config_language_pkg_table 898
#define RVQB_SLOT_load_txt_language_pkg_context 899
#define RVQB_SLOT_load_language_pkg_table 900
#define RVQB_SLOT_get_by_code_language_pkg_table 901
#define RVQB_SLOT_free_language_pkg_table 902
#define RVQB_SLOT_get_by_name_language_pkg_table 903
#define RVQB_SLOT_new_language_pkg_workspace 904
#define RVQB_SLOT_free_language_pkg_workspace 905
#define RVQB_SLOT_free_language_pkg_context 1513
#define RVQB_SLOT_load_language_pkg 1515
#define RVQB_SLOT_free_language_pkg 1516
#define RVQB_SLOT_free_qlgrep_results 1478
#define RVQB_SLOT_new_qlgrep_context 1480
#define RVQB_SLOT_new_qlgrep_workspace 1481
#define RVQB_SLOT_new_qlgrep_results 1482
#define RVQB_SLOT_get_setting16_qlgrep_context 1483
#define RVQB_SLOT_get_qx_context_taken_qlgrep_context 1484
#define RVQB_SLOT_set_setting6_qlgrep_context 1485
#define RVQB_SLOT_set_setting16_qlgrep_context 1486
#define RVQB_SLOT_get_qx_context_qlgrep_context 1487
#define RVQB_SLOT_set_setting8_qlgrep_context 1488
#define RVQB_SLOT_set_analysis_qlgrep_context 1489
#define RVQB_SLOT_set_setting9_qlgrep_context 1490
#define RVQB_SLOT_set_setting12_qlgrep_context 1491
#define RVQB_SLOT_set_setting11_qlgrep_context 1492
#define RVQB_SLOT_free_qlgrep_context 1493
#define RVQB_SLOT_set_parse_qlgrep_context 1494
#define RVQB_SLOT_set_longest_only_qlgrep_context 1495
#define RVQB_SLOT_get_text_qlgrep_results 1496
#define RVQB_SLOT_get_fso_pool_qlgrep_workspace 1497
#define RVQB_SLOT_free_qlgrep_workspace 1498
#define RVQB_SLOT_load_qlgrep_data 1499
#define RVQB_SLOT_get_end_qlgrep_results 1500
#define RVQB_SLOT_get_start_qlgrep_results 1501
#define RVQB_SLOT_get_end_word_qlgrep_results 1502
#define RVQB_SLOT_get_start_word_qlgrep_results 1503
#define RVQB_SLOT_run_qlgrep 1508
#define RVQB_SLOT_get_concept_letter_qlgrep_results 1509
#define RVQB_SLOT_new_qlgrep_context_for_data 1510
#define RVQB_SLOT_set_glue_dashes_qlgrep_data 1511
#define RVQB_SLOT_free_qlgrep_data 1512
#define RVQB_SLOT_get_default_context_concepts 124
#define RVQB_SLOT_sync_clmatcher_tokenizer_concepts 127
#define RVQB_SLOT_set_default_context_concepts 128
#define RVQB_SLOT_free_concepts 131
#define RVQB_SLOT_write_to_file_concepts 182
#define RVQB_SLOT_get_mmap_concepts_with_plmr 183
#define RVQB_SLOT_load_concepts 185
#define RVQB_SLOT_write_concepts 201
#define RVQB_SLOT_build_from_config_concepts 132
#define RVQB_SLOT_build_concepts 133
#define RVQB_SLOT_build_with_attributes_concepts 134
#define RVQB_SLOT_extract_concepts 215
#define RVQB_SLOT_extract_concepts_with_sent_info 216
#define RVQB_SLOT_extract_file_concepts 213
#define RVQB_SLOT_report_missing_concepts 202
#define RVQB_SLOT_text_process_concepts_result 179
#define RVQB_SLOT_get_str_concepts 172
#define RVQB_SLOT_get_full_str_concepts 171
#define RVQB_SLOT_get_concept_list_concepts 177
#define RVQB_SLOT_activate_subtree_concepts 129
#define RVQB_SLOT_get_nb_words_concepts_result 208
#define RVQB_SLOT_get_tokenizer_concepts 125
#define RVQB_SLOT_get_qx_data_concepts 122
#define RVQB_SLOT_get_qx_classifier_concepts 118
#define RVQB_SLOT_get_qx_iclassifier_concepts 120
#define RVQB_SLOT_get_qx_classifier_fpat_concepts 119
#define RVQB_SLOT_get_qx_iclassifier_fpat_concepts 121
#define RVQB_SLOT_get_qx_categorizer_concepts 117
#define RVQB_SLOT_add_tokens_file_concepts 130
#define RVQB_SLOT_is_regex_file_concepts 184
#define RVQB_SLOT_expand_keyword_file_concepts 188
#define RVQB_SLOT_parse_xml_for_subcats 804
#define RVQB_SLOT_parse_xml_for_rules 828
#define RVQB_SLOT_parse_xml_for_testbench 829
#define RVQB_SLOT_new_qx_context 1538
#define RVQB_SLOT_set_encoding_qx_context 1541
#define RVQB_SLOT_free_qx_context 1542
#define RVQB_SLOT_set_option3_qx_context 1543
#define RVQB_SLOT_set_option1_qx_context 1544
#define RVQB_SLOT_set_option11_qx_context 1545
#define RVQB_SLOT_set_option2_qx_context 1546
#define RVQB_SLOT_save_qx_data 1550
#define RVQB_SLOT_load_qx_data 1551
#define RVQB_SLOT_get_classifier_concepts_qx_data 1552
#define RVQB_SLOT_get_classifier_concepts_leaf_qx_data 1553
#define RVQB_SLOT_write_qx_data 1556
#define RVQB_SLOT_free_qx_data 1561
#define RVQB_SLOT_new_qx_work 1539
#define RVQB_SLOT_new_qx_results 1540
#define RVQB_SLOT_get_analysis_qx_results 1547
#define RVQB_SLOT_free_qx_work 1549
#define RVQB_SLOT_extract_stdin_qx 1554
#define RVQB_SLOT_extract_stdin_qx_2 1555
#define RVQB_SLOT_get_count_qx_results 1557
#define RVQB_SLOT_extract_qx 1558
#define RVQB_SLOT_extract_qx_2 1559
#define RVQB_SLOT_free_qx_results 1560
#define RVQB_SLOT_new_concepts_context 113
#define RVQB_SLOT_free_concepts_context 156
#define RVQB_SLOT_reset_concepts_context 139
#define RVQB_SLOT_set_match_type_concepts_context 164
#define RVQB_SLOT_set_format_concepts_context 148
#define RVQB_SLOT_set_hierarchy_concepts_context 147
#define RVQB_SLOT_activate_all_concepts_context 135
#define RVQB_SLOT_reset_active_concepts_context 160
#define RVQB_SLOT_set_active_concepts_context 144
#define RVQB_SLOT_set_active_concepts_context_2 152
#define RVQB_SLOT_set_active_subtree_concepts_context 155
#define RVQB_SLOT_add_header_concept_concepts_context 153
#define RVQB_SLOT_reset_header_concepts_context 166
#define RVQB_SLOT_set_priority_concepts_context 154
#define RVQB_SLOT_set_default_priority_concepts_context 163
#define RVQB_SLOT_clear_elements_concepts_context 136
#define RVQB_SLOT_add_element_concepts_context 146
#define RVQB_SLOT_add_element_group_concepts_context 151
#define RVQB_SLOT_reset_element_groups_concepts_context 165
#define RVQB_SLOT_set_tag_callback_concepts_context 149
#define RVQB_SLOT_set_header_callback_concepts_context 150
#define RVQB_SLOT_set_default_tag_callback_concepts_context 141
#define RVQB_SLOT_set_default_header_callback_concepts_context 142
#define RVQB_SLOT_set_condition_callback_concepts_context 140
#define RVQB_SLOT_set_user_data_concepts_context 157
#define RVQB_SLOT_set_keep_overlapped_concepts_context 143
#define RVQB_SLOT_clear_keep_overlapped_concepts_context 137
#define RVQB_SLOT_set_relevancy_concepts_context 162
#define RVQB_SLOT_set_relevancy_method_concepts_context 168
#define RVQB_SLOT_set_sort_by_relevancy_concepts_context 169
#define RVQB_SLOT_set_keep_relevant_concepts_context 159
#define RVQB_SLOT_set_threshold_concepts_context 115
#define RVQB_SLOT_set_default_threshold_concepts_context 116
#define RVQB_SLOT_set_keep_replaced_texts_concepts_context 158
#define RVQB_SLOT_get_keep_replaced_texts_concepts_context 138
#define RVQB_SLOT_set_encoding_concepts_context 145
#define RVQB_SLOT_set_option18_concepts_context 161
#define RVQB_SLOT_set_option21_concepts_context 167
#define RVQB_SLOT_set_option2_concepts_context 170
#define RVQB_SLOT_new_concepts_workspace 114
#define RVQB_SLOT_free_concepts_workspace 181
#define RVQB_SLOT_new_concepts_result 126
#define RVQB_SLOT_free_concepts_result 217
#define RVQB_SLOT_get_nb_results_concepts_result 211
#define RVQB_SLOT_get_type_concepts_result 173
#define RVQB_SLOT_get_full_type_concepts_result 174
#define RVQB_SLOT_get_string_concepts_result 176
#define RVQB_SLOT_get_info_concepts_result 175
#define RVQB_SLOT_get_position_concepts_result 205
#define RVQB_SLOT_get_word_position_concepts_result 206
#define RVQB_SLOT_get_relevancy_concepts_result 187
#define RVQB_SLOT_is_relevant_concepts_result 186
#define RVQB_SLOT_get_by_relevancy_concepts_result 123
#define RVQB_SLOT_get_frequency_concepts_result 189
#define RVQB_SLOT_is_relation_concepts_result 190
#define RVQB_SLOT_get_relation_args_concepts_result 203
#define RVQB_SLOT_get_nb_overlapped_concepts_result 212
#define RVQB_SLOT_get_overlapped_position_concepts_result 204
#define RVQB_SLOT_get_token_analysis_concepts_result 180
#define RVQB_SLOT_get_tagger_results_concepts_result 207
#define RVQB_SLOT_get_tokens_concepts_result 209
#define RVQB_SLOT_get_replaced_text_concepts_result 210
#define RVQB_SLOT_get_replaced_text_of_concepts_result 214
#define RVQB_SLOT_get_text_concepts_result 178
#define RVQB_SLOT_get_description_concepts_result 195
#define RVQB_SLOT_get_unique_id_concepts_result 200
#define RVQB_SLOT_get_comments_concepts_result 192
#define RVQB_SLOT_get_related_links_concepts_result 198
#define RVQB_SLOT_get_author_concepts_result 191
#define RVQB_SLOT_get_creation_date_concepts_result 194
#define RVQB_SLOT_get_modification_date_concepts_result 196
#define RVQB_SLOT_get_rule_status_concepts_result 193
#define RVQB_SLOT_get_query_concepts_result 197
#define RVQB_SLOT_get_thesaurus_concepts_result 199
#define RVQB_SLOT_new_html_text_options 1479
#define RVQB_SLOT_free_lei_d 671
#define RVQB_SLOT_build_ssem_db 666
#define RVQB_SLOT_save_ssem_db 669
#define RVQB_SLOT_free_ssem_db 680
#define RVQB_SLOT_new_lei_result 654
#define RVQB_SLOT_free_lei_result 679
#define RVQB_SLOT_get_nb_facts_lei_result 677
#define RVQB_SLOT_get_predicate_lei_result 662
#define RVQB_SLOT_get_positions_lei_result 676
#define RVQB_SLOT_get_text_lei_result 661
#define RVQB_SLOT_get_nb_arguments_lei_result 665
#define RVQB_SLOT_get_argument_lei_result 660
#define RVQB_SLOT_get_xml_lei_result 663
#define RVQB_SLOT_load_lei_d 667
#define RVQB_SLOT_save_lei_d 668
#define RVQB_SLOT_write_file_lei_d 673
#define RVQB_SLOT_convert_fact_rules_fso 670
#define RVQB_SLOT_convert_file_fact_rules_fso 675
#define RVQB_SLOT_new_lei_config 652
#define RVQB_SLOT_set_value_lei_config 656
#define RVQB_SLOT_free_lei_config 657
#define RVQB_SLOT_build_lei_d 655
#define RVQB_SLOT_build_file_lei_d 674
#define RVQB_SLOT_new_lei_context 672
#define RVQB_SLOT_free_lei_context 658
#define RVQB_SLOT_set_whole_text_lei_context 659
#define RVQB_SLOT_new_lei_work 653
#define RVQB_SLOT_free_lei_work 664
#define RVQB_SLOT_extract_lei 678
#define RVQB_SLOT_new_url_http 2273
#define RVQB_SLOT_new_url_from_text_http 2479
#define RVQB_SLOT_free_url_http 2446
#define RVQB_SLOT_clear_url_http 2445
#define RVQB_SLOT_copy_url_http 2444
#define RVQB_SLOT_parse_url_http 2465
#define RVQB_SLOT_get_text_url_http 2378
#define RVQB_SLOT_get_text_no_fragment_url_http 2379
#define RVQB_SLOT_get_robots_url_http 2377
#define RVQB_SLOT_write_authority_url_http 2282
#define RVQB_SLOT_write_query_url_http 2376
#define RVQB_SLOT_get_raw_text_url_http 2449
#define RVQB_SLOT_get_scheme_url_http 2453
#define RVQB_SLOT_get_host_url_http 2448
#define RVQB_SLOT_get_port_url_http 2452
#define RVQB_SLOT_get_user_url_http 2454
#define RVQB_SLOT_get_password_url_http 2450
#define RVQB_SLOT_get_path_url_http 2451
#define RVQB_SLOT_get_fragment_url_http 2447
#define RVQB_SLOT_set_scheme_url_http 2464
#define RVQB_SLOT_set_host_url_http 2457
#define RVQB_SLOT_set_port_url_http 2462
#define RVQB_SLOT_set_user_url_http 2466
#define RVQB_SLOT_set_password_url_http 2460
#define RVQB_SLOT_set_path_url_http 2461
#define RVQB_SLOT_set_fragment_url_http 2456
#define RVQB_SLOT_set_query_url_http 2463
#define RVQB_SLOT_find_param_url_http 2459
#define RVQB_SLOT_set_param_url_http 2458
#define RVQB_SLOT_sort_params_url_http 2455
#define RVQB_SLOT_resolve_link_url_http 2380
#define RVQB_SLOT_new_target_http 2274
#define RVQB_SLOT_free_target_http 2468
#define RVQB_SLOT_clear_target_http 2467
#define RVQB_SLOT_copy_target_http 2473
#define RVQB_SLOT_set_target_from_url_http 2474
#define RVQB_SLOT_write_url_target_http 2307
#define RVQB_SLOT_get_scheme_target_http 2470
#define RVQB_SLOT_get_host_target_http 2471
#define RVQB_SLOT_get_port_target_http 2469
#define RVQB_SLOT_get_path_target_http 2472
#define RVQB_SLOT_set_path_target_http 2476
#define RVQB_SLOT_new_header_http 2264
#define RVQB_SLOT_free_header_http 2311
#define RVQB_SLOT_clear_header_http 2310
#define RVQB_SLOT_set_field_header_http 2328
#define RVQB_SLOT_add_field_header_http 2329
#define RVQB_SLOT_get_field_header_http 2327
#define RVQB_SLOT_get_all_fields_header_http 2330
#define RVQB_SLOT_has_field_header_http 2326
#define RVQB_SLOT_write_header_http 2323
#define RVQB_SLOT_get_date_header_http 2313
#define RVQB_SLOT_set_date_header_http 2316
#define RVQB_SLOT_get_last_modified_header_http 2314
#define RVQB_SLOT_set_last_modified_header_http 2317
#define RVQB_SLOT_get_content_length_header_http 2312
#define RVQB_SLOT_set_content_length_header_http 2325
#define RVQB_SLOT_get_content_type_header_http 2318
#define RVQB_SLOT_set_content_type_header_http 2333
#define RVQB_SLOT_get_host_header_http 2319
#define RVQB_SLOT_set_host_header_http 2324
#define RVQB_SLOT_get_user_agent_header_http 2322
#define RVQB_SLOT_set_user_agent_header_http 2315
#define RVQB_SLOT_get_server_header_http 2321
#define RVQB_SLOT_set_server_header_http 2332
#define RVQB_SLOT_get_referer_header_http 2320
#define RVQB_SLOT_set_referer_header_http 2331
#define RVQB_SLOT_new_request_http 2269
#define RVQB_SLOT_free_request_http 2388
#define RVQB_SLOT_clear_request_http 2387
#define RVQB_SLOT_set_url_request_http 2410
#define RVQB_SLOT_set_body_request_http 2395
#define RVQB_SLOT_add_cgi_param_request_http 2412
#define RVQB_SLOT_build_text_request_http 2386
#define RVQB_SLOT_get_text_request_http 2391
#define RVQB_SLOT_get_text_length_request_http 2390
#define RVQB_SLOT_get_timeout_request_http 2392
#define RVQB_SLOT_set_timeout_request_http 2408
#define RVQB_SLOT_get_method_request_http 2389
#define RVQB_SLOT_set_method_request_http 2397
#define RVQB_SLOT_get_url_request_http 2393
#define RVQB_SLOT_get_target_request_http 2394
#define RVQB_SLOT_get_header_request_http 2411
#define RVQB_SLOT_set_absolute_request_http 2398
#define RVQB_SLOT_read_request_http 2409
#define RVQB_SLOT_new_response_http 2270
#define RVQB_SLOT_free_response_http 2414
#define RVQB_SLOT_clear_response_http 2413
#define RVQB_SLOT_get_status_response_http 2421
#define RVQB_SLOT_set_status_response_http 2425
#define RVQB_SLOT_get_header_response_http 2424
#define RVQB_SLOT_get_body_string_response_http 2423
#define RVQB_SLOT_get_body_length_response_http 2422
#define RVQB_SLOT_set_body_length_response_http 2426
#define RVQB_SLOT_set_cookie_callback_response_http 2417
#define RVQB_SLOT_has_cookie_callback_response_http 2415
#define RVQB_SLOT_call_cookie_callback_response_http 2418
#define RVQB_SLOT_parse_query_string_cgi 2308
#define RVQB_SLOT_parse_query_text_cgi 2338
#define RVQB_SLOT_cgi_escape_param 2374
#define RVQB_SLOT_get_status_text_http 2420
#define RVQB_SLOT_get_status_explanation_http 2419
#define RVQB_SLOT_write_status_line_http 2416
#define RVQB_SLOT_get_vocabulary_qix 2992
#define RVQB_SLOT_write_index_tokenizer_locked_qix 2993
#define RVQB_SLOT_rm_qix 2994
#define RVQB_SLOT_check_run_mode_qix 2642
#define RVQB_SLOT_parse_options_qix 2643
#define RVQB_SLOT_new_sam_options 2482
#define RVQB_SLOT_new_sam_workspace 2485
#define RVQB_SLOT_clear_sam_options 2524
#define RVQB_SLOT_free_sam_options 2525
#define RVQB_SLOT_get_pos_to_neg_ratio_sam_options 2526
#define RVQB_SLOT_get_rule_contribution_sam_options 2527
#define RVQB_SLOT_get_probability_threshold_sam_options 2528
#define RVQB_SLOT_set_pos_to_neg_ratio_sam_options 2529
#define RVQB_SLOT_set_rule_contribution_sam_options 2530
#define RVQB_SLOT_set_probability_threshold_sam_options 2531
#define RVQB_SLOT_free_sam_workspace 2540
#define RVQB_SLOT_new_sam_result 2490
#define RVQB_SLOT_new_sam_summary 2491
#define RVQB_SLOT_new_sam_result_list 2492
#define RVQB_SLOT_clear_sam_summary 2534
#define RVQB_SLOT_free_sam_summary 2535
#define RVQB_SLOT_get_nb_docs_sam_summary 2536
#define RVQB_SLOT_get_nb_neg_docs_sam_summary 2537
#define RVQB_SLOT_get_nb_neu_docs_sam_summary 2538
#define RVQB_SLOT_get_nb_pos_docs_sam_summary 2539
#define RVQB_SLOT_get_confidence_sam_result 2564
#define RVQB_SLOT_get_text_report_sam_result 2565
#define RVQB_SLOT_get_nb_highlights_sam_result 2566
#define RVQB_SLOT_get_probability_sam_result 2567
#define RVQB_SLOT_get_nb_products_sam_result 2568
#define RVQB_SLOT_get_polarity_sam_result 2569
#define RVQB_SLOT_get_match_subject_sam_result 2570
#define RVQB_SLOT_get_highlight_sam_result 2571
#define RVQB_SLOT_get_product_confidence_sam_result 2572
#define RVQB_SLOT_get_nb_features_sam_result 2573
#define RVQB_SLOT_get_product_name_sam_result 2574
#define RVQB_SLOT_get_product_probability_sam_result 2575
#define RVQB_SLOT_get_product_polarity_sam_result 2576
#define RVQB_SLOT_get_feature_confidence_sam_result 2577
#define RVQB_SLOT_get_feature_path_sam_result 2578
#define RVQB_SLOT_get_feature_probability_sam_result 2579
#define RVQB_SLOT_get_feature_polarity_sam_result 2580
#define RVQB_SLOT_clear_sam_result_list 2581
#define RVQB_SLOT_free_sam_result_list 2582
#define RVQB_SLOT_clear_sam_result 2583
#define RVQB_SLOT_free_sam_result 2584
#define RVQB_SLOT_write_xml_sam_result 2558
#define RVQB_SLOT_print_xml_sam_summary 2560
#define RVQB_SLOT_print_xml_sam_result 2561
#define RVQB_SLOT_new_bsearch_parser 2593
#define RVQB_SLOT_new_expr_parse_context 2594
#define RVQB_SLOT_new_expr_parse_context_2 2596
#define RVQB_SLOT_new_expr_parse_context_3 2614
#define RVQB_SLOT_new_expr_parse_context_4 2620
#define RVQB_SLOT_parse_tree_expr_parser 2650
#define RVQB_SLOT_parse_tree_expr_parser_2 2901
#define RVQB_SLOT_free_expr_parser 2651
#define RVQB_SLOT_free_expr_parser_2 2902
#define RVQB_SLOT_free_expr_parser_3 2985
#define RVQB_SLOT_free_expr_parser_4 3014
#define RVQB_SLOT_free_expr_parse_context 2652
#define RVQB_SLOT_free_expr_parse_context_2 2791
#define RVQB_SLOT_free_expr_parse_context_3 2903
#define RVQB_SLOT_free_expr_parse_context_4 2986
#define RVQB_SLOT_new_node_pool 2610
#define RVQB_SLOT_new_node_pool_2 2611
#define RVQB_SLOT_free_bsearch_node_pool 2871
#define RVQB_SLOT_take_bsearch_node 2872
#define RVQB_SLOT_release_bsearch_node 2873
#define RVQB_SLOT_release_bsearch_tree 2874
#define RVQB_SLOT_reset_bsearch_node 2850
#define RVQB_SLOT_copy_bsearch_tree 2865
#define RVQB_SLOT_get_kind_bsearch_node 2856
#define RVQB_SLOT_set_kind_bsearch_node 2870
#define RVQB_SLOT_get_field_bsearch_node 2851
#define RVQB_SLOT_set_field_bsearch_node 2867
#define RVQB_SLOT_get_number_bsearch_node 2853
#define RVQB_SLOT_set_number_bsearch_node 2868
#define RVQB_SLOT_get_text_bsearch_node 2855
#define RVQB_SLOT_get_raw_text_bsearch_node 2877
#define RVQB_SLOT_set_text_bsearch_node 2869
#define RVQB_SLOT_get_child_count_bsearch_node 2852
#define RVQB_SLOT_add_child_bsearch_node 2863
#define RVQB_SLOT_get_child_bsearch_node 2864
#define RVQB_SLOT_is_term_bsearch_node 2857
#define RVQB_SLOT_is_operator_bsearch_node 2858
#define RVQB_SLOT_has_number_bsearch_node 2859
#define RVQB_SLOT_get_operator_name_bsearch_node 2854
#define RVQB_SLOT_write_bsearch_tree 2861
#define RVQB_SLOT_add_alternative_bsearch_node 2860
#define RVQB_SLOT_set_field_bsearch_tree 2866
#define RVQB_SLOT_for_each_term_bsearch_tree 2862
#define RVQB_SLOT_new_picoquery_parser 2613
#define RVQB_SLOT_free_picoquery_node_pool 2887
#define RVQB_SLOT_take_picoquery_node 2888
#define RVQB_SLOT_release_picoquery_node 2889
#define RVQB_SLOT_release_picoquery_tree 2890
#define RVQB_SLOT_reset_picoquery_node 2875
#define RVQB_SLOT_copy_picoquery_tree 2881
#define RVQB_SLOT_get_kind_picoquery_node 2878
#define RVQB_SLOT_set_kind_picoquery_node 2886
#define RVQB_SLOT_set_text_picoquery_node 2885
#define RVQB_SLOT_get_child_count_picoquery_node 2876
#define RVQB_SLOT_get_child_picoquery_node 2880
#define RVQB_SLOT_write_picoquery_tree 2884
#define RVQB_SLOT_picoquery_to_bsearch_tree 2882
#define RVQB_SLOT_new_squery_parser 2619
#define RVQB_SLOT_parse_squery 2984
#define RVQB_SLOT_new_squery_terms 2612
#define RVQB_SLOT_clear_squery_terms 2891
#define RVQB_SLOT_free_squery_terms 2892
#define RVQB_SLOT_get_count_squery_terms 2893
#define RVQB_SLOT_get_kind_squery_terms 2897
#define RVQB_SLOT_set_kind_squery_terms 2899
#define RVQB_SLOT_get_escaped_text_squery_terms 2896
#define RVQB_SLOT_set_escaped_text_squery_terms 2898
#define RVQB_SLOT_add_escaped_squery_terms 2900
#define RVQB_SLOT_write_squery_terms 2895
#define RVQB_SLOT_squery_to_bsearch_tree 2894
#define RVQB_SLOT_picoquery_to_squery_terms 2883
#define RVQB_SLOT_new_qb_summarizer_profile 1261
#define RVQB_SLOT_free_qb_summarizer_profile 1334
#define RVQB_SLOT_read_qb_summarizer_profile 1311
#define RVQB_SLOT_write_qb_summarizer_profile 1320
#define RVQB_SLOT_set_document_rank_qb_summarizer_profile 1331
#define RVQB_SLOT_set_initial_section_qb_summarizer_profile 1333
#define RVQB_SLOT_add_section_qb_summarizer_profile 1332
#define RVQB_SLOT_count_bad_patterns_qb_summarizer_profile 1319
#define RVQB_SLOT_set_special_concepts_qb_summarizer_profile 1329
#define RVQB_SLOT_build_fpat_section_qb_summarizer_profile 1327
#define RVQB_SLOT_get_special_matcher_qb_summarizer_profile 1328
#define RVQB_SLOT_set_min_sentence_length_qb_summarizer_profile 1330
#define RVQB_SLOT_set_important_concepts_weight_qb_summarizer_profile 1324
#define RVQB_SLOT_set_ignore_quote_sentences_qb_summarizer_profile 1323
#define RVQB_SLOT_check_syntax_tokenizer_qb_summarizer 1293
#define RVQB_SLOT_check_syntax_special_concepts_qb_summarizer 1294
#define RVQB_SLOT_build_special_concepts_qb_summarizer 1269
#define RVQB_SLOT_new_qb_summarizer 1258
#define RVQB_SLOT_free_qb_summarizer 1360
#define RVQB_SLOT_build_from_config_qb_summarizer 1276
#define RVQB_SLOT_set_paragraph_tkzo_qb_summarizer 1358
#define RVQB_SLOT_set_sentence_tkzo_qb_summarizer 1359
#define RVQB_SLOT_set_important_concepts_qb_summarizer 1354
#define RVQB_SLOT_get_special_concepts_qb_summarizer 1349
#define RVQB_SLOT_add_profile_qb_summarizer 1357
#define RVQB_SLOT_find_profile_qb_summarizer 1335
#define RVQB_SLOT_get_profile_names_qb_summarizer 1301
#define RVQB_SLOT_build_tokenizer_qb_summarizer 1356
#define RVQB_SLOT_set_special_concepts_qb_summarizer 1355
#define RVQB_SLOT_write_qb_summarizer 1321
#define RVQB_SLOT_save_qb_summarizer 1306
#define RVQB_SLOT_read_qb_summarizer 1310
#define RVQB_SLOT_load_qb_summarizer 1308
#define RVQB_SLOT_new_nvdoc 3062
#define RVQB_SLOT_clear_nvdoc 3174
#define RVQB_SLOT_copy_nvdoc 3175
#define RVQB_SLOT_free_nvdoc 3176
#define RVQB_SLOT_get_charset_nvdoc 3177
#define RVQB_SLOT_get_encoding_nvdoc 3178
#define RVQB_SLOT_get_link_source_field_nvdoc 3179
#define RVQB_SLOT_get_type_nvdoc 3180
#define RVQB_SLOT_get_field_count_nvdoc 3181
#define RVQB_SLOT_get_link_count_nvdoc 3182
#define RVQB_SLOT_get_url_object_nvdoc 3183
#define RVQB_SLOT_get_url_nvdoc 3184
#define RVQB_SLOT_get_skip_link_extraction_nvdoc 3185
#define RVQB_SLOT_set_charset_nvdoc 3192
#define RVQB_SLOT_set_chmap_nvdoc 3193
#define RVQB_SLOT_set_skip_link_extraction_nvdoc 3194
#define RVQB_SLOT_set_encoding_nvdoc 3195
#define RVQB_SLOT_get_field_len_nvdoc 3196
#define RVQB_SLOT_get_field_nvdoc 3197
#define RVQB_SLOT_set_link_source_field_nvdoc 3198
#define RVQB_SLOT_set_field_nvdoc 3199
#define RVQB_SLOT_add_link_nvdoc 3200
#define RVQB_SLOT_get_link_nvdoc 3201
#define RVQB_SLOT_get_link_url_nvdoc 3202
#define RVQB_SLOT_set_type_nvdoc 3203
#define RVQB_SLOT_set_url_nvdoc 3204
#define RVQB_SLOT_get_field_name_nvdoc 3206
#define RVQB_SLOT_write_file_record_nvdoc 3225
#define RVQB_SLOT_write_item_form_nvdoc 3226
#define RVQB_SLOT_new_nvlink 3228
#define RVQB_SLOT_clear_nvlink 3208
#define RVQB_SLOT_copy_nvlink 3209
#define RVQB_SLOT_free_nvlink 3210
#define RVQB_SLOT_get_depth_nvlink 3211
#define RVQB_SLOT_get_encoding_nvlink 3212
#define RVQB_SLOT_get_parent_url_nvlink 3213
#define RVQB_SLOT_get_text_nvlink 3214
#define RVQB_SLOT_get_url_nvlink 3215
#define RVQB_SLOT_sort_query_nvlink 3216
#define RVQB_SLOT_set_depth_nvlink 3217
#define RVQB_SLOT_set_encoding_nvlink 3218
#define RVQB_SLOT_set_parent_url_nvlink 3219
#define RVQB_SLOT_set_text_nvlink 3220
#define RVQB_SLOT_set_url_nvlink 3221
#define RVQB_SLOT_write_link_form_nvlink 3266
#define RVQB_SLOT_new_nvcrawler_filter_rule 3059
#define RVQB_SLOT_reset_nvcrawler_filter_rule 3239
#define RVQB_SLOT_clone_nvcrawler_filter_rule 3240
#define RVQB_SLOT_copy_nvcrawler_filter_rule 3264
#define RVQB_SLOT_free_nvcrawler_filter_rule 3241
#define RVQB_SLOT_get_type_nvcrawler_filter_rule 3245
#define RVQB_SLOT_set_type_nvcrawler_filter_rule 3253
#define RVQB_SLOT_get_role_nvcrawler_filter_rule 3243
#define RVQB_SLOT_set_role_nvcrawler_filter_rule 3251
#define RVQB_SLOT_get_string_nvcrawler_filter_rule 3244
#define RVQB_SLOT_set_string_nvcrawler_filter_rule 3252
#define RVQB_SLOT_get_attribute_count_nvcrawler_filter_rule 3242
#define RVQB_SLOT_get_attribute_name_nvcrawler_filter_rule 3249
#define RVQB_SLOT_get_attribute_value_nvcrawler_filter_rule 3250
#define RVQB_SLOT_get_attribute_nvcrawler_filter_rule 3223
#define RVQB_SLOT_add_attribute_nvcrawler_filter_rule 3247
#define RVQB_SLOT_find_attribute_nvcrawler_filter_rule 3246
#define RVQB_SLOT_set_callback_nvcrawler_filter_rule 3248
#define RVQB_SLOT_get_callback_nvcrawler_filter_rule 3066
#define RVQB_SLOT_decode_html_entity 1363
#define RVQB_SLOT_clean_html_text 1505
#define RVQB_SLOT_clean_html_text_with_flags 1506
#define RVQB_SLOT_encode_text_field_term 2781
#define RVQB_SLOT_split_field_term 2783
#define RVQB_SLOT_new_loader_qix 2631
#define RVQB_SLOT_free_loader_qix 2831
#define RVQB_SLOT_clear_loader_qix 2825
#define RVQB_SLOT_set_prefix_loader_qix 2830
#define RVQB_SLOT_set_load_ccd_loader_qix 2827
#define RVQB_SLOT_set_salph_loader_qix 2844
#define RVQB_SLOT_set_main_aux_prefix_loader_qix 2829
#define RVQB_SLOT_set_loader_options_qix 2730
#define RVQB_SLOT_write_skip_marked_tokens_qx 1548
#define RVQB_SLOT_convert_html_to_text 1504
#define RVQB_SLOT_new_tag_strip_kind 651
#define RVQB_SLOT_wrap_tag_strip_tokenizer_o 650
#define RVQB_SLOT_new_tagged_document 1618
#define RVQB_SLOT_add_field_tagged_document 1619
#define RVQB_SLOT_get_text_tagged_document 1620
#define RVQB_SLOT_read_tagged_document 1621
#define RVQB_SLOT_write_tagged_document 1622
#define RVQB_SLOT_print_qa_tagged_document 1623
#define RVQB_SLOT_free_tagged_document 1624
#define RVQB_SLOT_free_tagged_document_2 1625
#define RVQB_SLOT_load_tagged_document 1626
#define RVQB_SLOT_parse_tagged_document 1627
#define RVQB_SLOT_find_field_tagged_document 1628
#define RVQB_SLOT_new_http_settings 2267
#define RVQB_SLOT_free_http_settings 2430
#define RVQB_SLOT_get_retries_http_settings 2432
#define RVQB_SLOT_get_timeout_http_settings 2434
#define RVQB_SLOT_get_retry_delay_http_settings 2433
#define RVQB_SLOT_get_max_data_size_http_settings 2431
#define RVQB_SLOT_get_user_agent_http_settings 2435
#define RVQB_SLOT_is_redirect_allowed_http_settings 2436
#define RVQB_SLOT_set_retries_http_settings 2439
#define RVQB_SLOT_set_timeout_http_settings 2442
#define RVQB_SLOT_set_retry_delay_http_settings 2441
#define RVQB_SLOT_set_max_data_size_http_settings 2438
#define RVQB_SLOT_set_disallow_redirect_http_settings 2437
#define RVQB_SLOT_set_user_agent_http_settings 2443
#define RVQB_SLOT_write_http_settings 2440
#define RVQB_SLOT_read_http_settings 2336
#define RVQB_SLOT_get_scheme_url_text_http 2477
#define RVQB_SLOT_get_host_url_text_http 2375
#define RVQB_SLOT_load_openssl_dlls_http 2339
#define RVQB_SLOT_unload_openssl_dlls_http 2275
#define RVQB_SLOT_new_tls_connection_http 2272
#define RVQB_SLOT_free_tls_connection_http 2257
#define RVQB_SLOT_connect_tls_connection_http 2258
#define RVQB_SLOT_close_tls_connection_http 2256
#define RVQB_SLOT_write_tls_http 2260
#define RVQB_SLOT_read_line_tls_http 2255
#define RVQB_SLOT_read_n_tls_http 2261
#define RVQB_SLOT_read_all_tls_http 2254
#define RVQB_SLOT_set_timeout_tls_http 2259
#define RVQB_SLOT_new_cookie_http 2268
#define RVQB_SLOT_free_cookie_http 2359
#define RVQB_SLOT_get_domain_cookie_http 2360
#define RVQB_SLOT_get_path_cookie_http 2363
#define RVQB_SLOT_get_name_cookie_http 2362
#define RVQB_SLOT_get_value_cookie_http 2365
#define RVQB_SLOT_get_expires_cookie_http 2361
#define RVQB_SLOT_get_secure_cookie_http 2364
#define RVQB_SLOT_set_domain_cookie_http 2366
#define RVQB_SLOT_set_path_cookie_http 2369
#define RVQB_SLOT_set_name_cookie_http 2367
#define RVQB_SLOT_set_value_cookie_http 2371
#define RVQB_SLOT_set_expires_cookie_http 2284
#define RVQB_SLOT_set_secure_cookie_http 2370
#define RVQB_SLOT_write_cookie_http 2368
#define RVQB_SLOT_read_cookie_http 2337
#define RVQB_SLOT_parse_set_cookie_http 2480
#define RVQB_SLOT_read_cookies_file_http 2372
#define RVQB_SLOT_new_cookie_jar_http 2263
#define RVQB_SLOT_free_cookie_jar_http 2286
#define RVQB_SLOT_clear_cookie_jar_http 2285
#define RVQB_SLOT_set_expiration_callback_cookie_jar_http 2289
#define RVQB_SLOT_add_cookie_jar_http 2288
#define RVQB_SLOT_get_count_cookie_jar_http 2287
#define RVQB_SLOT_get_cookie_jar_http 2283
#define RVQB_SLOT_make_cookie_header_http 2373
#define RVQB_SLOT_write_cookie_jar_http 2290
#define RVQB_SLOT_read_cookie_jar_http 2334
#define RVQB_SLOT_new_cookie_table_http 2265
#define RVQB_SLOT_free_cookie_table_http 2292
#define RVQB_SLOT_clear_cookie_table_http 2291
#define RVQB_SLOT_set_callback_cookie_table_http 2295
#define RVQB_SLOT_get_count_cookie_table_http 2293
#define RVQB_SLOT_get_key_cookie_table_http 2298
#define RVQB_SLOT_get_name_cookie_table_http 2297
#define RVQB_SLOT_get_value_cookie_table_http 2299
#define RVQB_SLOT_get_expires_cookie_table_http 2296
#define RVQB_SLOT_add_cookie_table_http 2302
#define RVQB_SLOT_add_set_cookie_cookie_table_http 2301
#define RVQB_SLOT_add_cookies_text_cookie_table_http 2303
#define RVQB_SLOT_load_cookies_file_cookie_table_http 2294
#define RVQB_SLOT_make_cookie_header_cookie_table_http 2304
#define RVQB_SLOT_write_cookie_table_http 2300
#define RVQB_SLOT_read_cookie_table_http 2305
#define RVQB_SLOT_download_url_http 2400
#define RVQB_SLOT_open_channel_http 2401
#define RVQB_SLOT_send_request_channel_http 2406
#define RVQB_SLOT_read_header_channel_http 2405
#define RVQB_SLOT_read_body_channel_http 2404
#define RVQB_SLOT_read_response_channel_http 2403
#define RVQB_SLOT_close_channel_http 2402
#define RVQB_SLOT_send_read_request_http 2407
#define RVQB_SLOT_execute_request_http 2399
#define RVQB_SLOT_rewrite_definition_body_sam 2494
#define RVQB_SLOT_load_thesaurus 1411
#define RVQB_SLOT_lookup_word_thesaurus 1412
#define RVQB_SLOT_free_thesaurus 1418
#define RVQB_SLOT_load_config_multi_thesaurus 1413
#define RVQB_SLOT_load_txt_multi_thesaurus 1414
#define RVQB_SLOT_lookup_language_multi_thesaurus 1415
#define RVQB_SLOT_free_multi_thesaurus 1416
#define RVQB_SLOT_lookup_name_multi_thesaurus 1417
#define RVQB_SLOT_free_collation_table 3294
#define RVQB_SLOT_build_collation_table 3303
#define RVQB_SLOT_load_collation_table 3305
#define RVQB_SLOT_compare_collation_table 3314
#define RVQB_SLOT_new_c_variant_dic 1837
#define RVQB_SLOT_free_c_variant_dic 1924
#define RVQB_SLOT_write_c_variant_dic 1872
#define RVQB_SLOT_save_c_variant_dic 1880
#define RVQB_SLOT_read_c_variant_dic 1871
#define RVQB_SLOT_load_c_variant_dic 1878
#define RVQB_SLOT_build_c_variant_dic 1904
#define RVQB_SLOT_lookup_c_variant_dic 1910
#define RVQB_SLOT_new_c_variant_options 1838
#define RVQB_SLOT_free_c_variant_options 1925
#define RVQB_SLOT_clear_c_variant_options 1845
#define RVQB_SLOT_add_code_c_variant_options 1846
#define RVQB_SLOT_set_input_code_c_variant_options 1847
#define RVQB_SLOT_new_c_variant_result 1839
#define RVQB_SLOT_free_c_variant_result 1926
#define RVQB_SLOT_get_c_variant_result 1858
#define RVQB_SLOT_get_code_c_variant_result 1857
#define RVQB_SLOT_get_forms_c_variant_result 1859
#define RVQB_SLOT_new_link_rewrite_rule_list 3061
#define RVQB_SLOT_clear_link_rewrite_rule_list 3254
#define RVQB_SLOT_clone_link_rewrite_rule_list 3255
#define RVQB_SLOT_free_link_rewrite_rule_list 3256
#define RVQB_SLOT_get_count_link_rewrite_rule_list 3257
#define RVQB_SLOT_get_destination_component_link_rewrite_rule_list 3258
#define RVQB_SLOT_get_destination_text_link_rewrite_rule_list 3259
#define RVQB_SLOT_get_source_component_link_rewrite_rule_list 3260
#define RVQB_SLOT_get_source_text_link_rewrite_rule_list 3261
#define RVQB_SLOT_add_rule_link_rewrite_rule_list 3262
#define RVQB_SLOT_copy_link_rewrite_rule_list 3265
#define RVQB_SLOT_new_query_context_qix 2626
#define RVQB_SLOT_free_query_context_qix 2997
#define RVQB_SLOT_get_string_list_qix_query_context 2786
#define RVQB_SLOT_get_qa_fact_workspace_qix_query_context 2787
#define RVQB_SLOT_get_qa_facts_qix_query_context 2788
#define RVQB_SLOT_get_qa_trace_qix_query_context 2789
#define RVQB_SLOT_set_qa_trace_flag_qix_query_context 2790
#define RVQB_SLOT_new_protocol_holder_qix 2635
#define RVQB_SLOT_free_protocol_holder_qix 2966
#define RVQB_SLOT_clear_string_list_holder 2991
#define RVQB_SLOT_get_string_list_holder 2968
#define RVQB_SLOT_set_sixth_member 3010
#define RVQB_SLOT_set_eighth_member 3011
#define RVQB_SLOT_set_seventh_member 3012
#define RVQB_SLOT_new_auth_scheme_http 2262
#define RVQB_SLOT_free_auth_scheme_http 2276
#define RVQB_SLOT_set_credentials_auth_scheme_http 2281
#define RVQB_SLOT_get_user_auth_scheme_http 2279
#define RVQB_SLOT_get_password_auth_scheme_http 2277
#define RVQB_SLOT_get_realm_auth_scheme_http 2278
#define RVQB_SLOT_get_realm_auth_scheme_http_2 2342
#define RVQB_SLOT_set_realm_auth_scheme_http 2280
#define RVQB_SLOT_parse_challenge_http 2309
#define RVQB_SLOT_md5_http 2306
#define RVQB_SLOT_new_http_manager 2266
#define RVQB_SLOT_free_http_manager 2358
#define RVQB_SLOT_set_cookie_jar_http_manager 2349
#define RVQB_SLOT_set_settings_http_manager 2357
#define RVQB_SLOT_set_proxy_http_manager 2348
#define RVQB_SLOT_set_auth_callback_http_manager 2345
#define RVQB_SLOT_set_proxy_auth_callback_http_manager 2346
#define RVQB_SLOT_set_start_callback_http_manager 2344
#define RVQB_SLOT_set_end_callback_http_manager 2347
#define RVQB_SLOT_get_cookie_jar_http_manager 2340
#define RVQB_SLOT_get_settings_http_manager 2341
#define RVQB_SLOT_get_proxy_port_http_manager 2343
#define RVQB_SLOT_prepare_headers_http_manager 2396
#define RVQB_SLOT_delete_url_http_manager 2354
#define RVQB_SLOT_get_url_http_manager 2355
#define RVQB_SLOT_head_url_http_manager 2356
#define RVQB_SLOT_post_url_http_manager 2352
#define RVQB_SLOT_put_url_http_manager 2353
#define RVQB_SLOT_write_http_manager 2351
#define RVQB_SLOT_read_http_manager 2335
#define RVQB_SLOT_dump_http_manager 2350
#define RVQB_SLOT_new_robots_http 2271
#define RVQB_SLOT_free_robots_http 2383
#define RVQB_SLOT_clear_robots_http 2382
#define RVQB_SLOT_set_agent_robots_http 2429
#define RVQB_SLOT_get_agent_robots_http 2427
#define RVQB_SLOT_is_allowed_robots_http 2428
#define RVQB_SLOT_load_robots_http 2384
#define RVQB_SLOT_load_robots_from_url_http 2385
#define RVQB_SLOT_new_robots_from_target_http 2475
#define RVQB_SLOT_new_robots_from_url_http 2478
#define RVQB_SLOT_get_engine_qis_router 985
#define RVQB_SLOT_load_qqd_qis_router 986
#define RVQB_SLOT_reset_template_trace 987
#define RVQB_SLOT_free_qis_router 990
#define RVQB_SLOT_build_qqd 991
#define RVQB_SLOT_new_sam_doc_set 2483
#define RVQB_SLOT_free_sam_doc_set 2501
#define RVQB_SLOT_clear_sam_doc_set 2500
#define RVQB_SLOT_read_sam_doc_set 2543
#define RVQB_SLOT_write_sam_doc_set 2559
#define RVQB_SLOT_split_lists_sam_doc_set 2562
#define RVQB_SLOT_build_from_lists_sam_doc_set 2563
#define RVQB_SLOT_add_pos_train_sam_doc_set 2515
#define RVQB_SLOT_add_neg_train_sam_doc_set 2511
#define RVQB_SLOT_add_neu_train_sam_doc_set 2513
#define RVQB_SLOT_add_pos_test_sam_doc_set 2516
#define RVQB_SLOT_add_neg_test_sam_doc_set 2512
#define RVQB_SLOT_add_neu_test_sam_doc_set 2514
#define RVQB_SLOT_get_pos_train_name_sam_doc_set 2521
#define RVQB_SLOT_get_pos_test_name_sam_doc_set 2522
#define RVQB_SLOT_get_neg_train_name_sam_doc_set 2517
#define RVQB_SLOT_get_neu_train_name_sam_doc_set 2519
#define RVQB_SLOT_get_neu_test_name_sam_doc_set 2520
#define RVQB_SLOT_get_pos_train_count_sam_doc_set 2506
#define RVQB_SLOT_get_pos_test_count_sam_doc_set 2507
#define RVQB_SLOT_get_neg_train_count_sam_doc_set 2502
#define RVQB_SLOT_get_neg_test_count_sam_doc_set 2503
#define RVQB_SLOT_get_neu_train_count_sam_doc_set 2504
#define RVQB_SLOT_get_neu_test_count_sam_doc_set 2505
#define RVQB_SLOT_get_accuracy_sam_doc_set 2510
#define RVQB_SLOT_get_pos_accuracy_sam_doc_set 2509
#define RVQB_SLOT_get_neg_accuracy_sam_doc_set 2508
#define RVQB_SLOT_new_qb_summarizer_state 1259
#define RVQB_SLOT_free_qb_summarizer_state 1275
#define RVQB_SLOT_reset_qb_summarizer_state 1270
#define RVQB_SLOT_set_listing_qb_summarizer_state 1271
#define RVQB_SLOT_select_profile_qb_summarizer_state 1273
#define RVQB_SLOT_split_document_qb_summarizer_state 1274
#define RVQB_SLOT_new_qb_summarizer_options 1260
#define RVQB_SLOT_free_qb_summarizer_options 1288
#define RVQB_SLOT_set_sentence_count_qb_summarizer_options 1287
#define RVQB_SLOT_set_ratio_qb_summarizer_options 1267
#define RVQB_SLOT_set_threshold_qb_summarizer_options 1289
#define RVQB_SLOT_set_listing_qb_summarizer_options 1290
#define RVQB_SLOT_set_best_per_paragraph_qb_summarizer_options 1268
#define RVQB_SLOT_set_splitting_qb_summarizer_options 1292
#define RVQB_SLOT_new_qb_summarizer_workspace 1353
#define RVQB_SLOT_free_qb_summarizer_workspace 1305
#define RVQB_SLOT_summarize_qb_summarizer 1345
#define RVQB_SLOT_weight_sections_qb_summarizer 1272
#define RVQB_SLOT_weight_section_ranks_qb_summarizer 1264
#define RVQB_SLOT_weight_document_rank_qb_summarizer 1263
#define RVQB_SLOT_weight_important_concepts_qb_summarizer 1265
#define RVQB_SLOT_weight_special_concepts_qb_summarizer 1266
#define RVQB_SLOT_new_qb_summarizer_result 1262
#define RVQB_SLOT_free_qb_summarizer_result 1346
#define RVQB_SLOT_reset_qb_summarizer_result 1341
#define RVQB_SLOT_select_sentences_qb_summarizer_result 1344
#define RVQB_SLOT_get_sentence_qb_summarizer_result 1326
#define RVQB_SLOT_get_paragraph_best_qb_summarizer_result 1325
#define RVQB_SLOT_get_paragraph_best_count_qb_summarizer_result 1342
#define RVQB_SLOT_get_summary_count_qb_summarizer_result 1343
#define RVQB_SLOT_get_section_name_qb_summarizer_result 1298
#define RVQB_SLOT_list_sections_qb_summarizer_state 1302
#define RVQB_SLOT_list_paragraphs_qb_summarizer_state 1300
#define RVQB_SLOT_list_sentences_qb_summarizer_state 1303
#define RVQB_SLOT_new_sam_rule_generator 2493
#define RVQB_SLOT_free_sam_rule_generator 2541
#define RVQB_SLOT_generate_project_sam_rule_generator 2542
#define RVQB_SLOT_new_coll_context 2598
#define RVQB_SLOT_load_config_coll_context 2802
#define RVQB_SLOT_free_coll_context 2801
#define RVQB_SLOT_clear_coll_context 2726
#define RVQB_SLOT_print_config_coll_context 2680
#define RVQB_SLOT_write_config_coll_context 2846
#define RVQB_SLOT_read_coll_context 2819
#define RVQB_SLOT_write_coll_context 2847
#define RVQB_SLOT_get_nb_std_fields_coll_context 2683
#define RVQB_SLOT_get_std_field_name_coll_context 2698
#define RVQB_SLOT_get_nb_subfields_coll_context 2706
#define RVQB_SLOT_get_subfield_coll_context 2770
#define RVQB_SLOT_get_subfield_default_coll_context 2776
#define RVQB_SLOT_is_wildcard_field_coll_context 2705
#define RVQB_SLOT_get_nb_bool_fields_coll_context 2681
#define RVQB_SLOT_get_nb_bool_fields_coll_context_2 2682
#define RVQB_SLOT_get_bool_field_name_coll_context 2697
#define RVQB_SLOT_get_bool_field_coll_context 2780
#define RVQB_SLOT_get_bool_default_coll_context 2777
#define RVQB_SLOT_get_nb_info_fields_coll_context 2684
#define RVQB_SLOT_get_info_field_name_coll_context 2699
#define RVQB_SLOT_get_info_default_coll_context 2778
#define RVQB_SLOT_add_std_name_coll_context 2694
#define RVQB_SLOT_add_bool_name_coll_context 2693
#define RVQB_SLOT_add_info_name_coll_context 2695
#define RVQB_SLOT_add_int_name_coll_context 2696
#define RVQB_SLOT_add_extra_name_coll_context 2689
#define RVQB_SLOT_add_std_field_coll_context 2704
#define RVQB_SLOT_add_bool_field_coll_context 2701
#define RVQB_SLOT_add_info_field_coll_context 2702
#define RVQB_SLOT_add_int_field_coll_context 2703
#define RVQB_SLOT_set_max_info_coll_context 2700
#define RVQB_SLOT_set_url_field_coll_context 2707
#define RVQB_SLOT_set_authtype_field_coll_context 2687
#define RVQB_SLOT_set_auth_field_coll_context 2686
#define RVQB_SLOT_has_auth_fields_coll_context 2685
#define RVQB_SLOT_set_x_coord_field_coll_context 2708
#define RVQB_SLOT_set_y_coord_field_coll_context 2709
#define RVQB_SLOT_set_z_coord_field_coll_context 2710
#define RVQB_SLOT_add_doc_type_coll_context 2691
#define RVQB_SLOT_set_converter_coll_context 2690
#define RVQB_SLOT_add_preprocessor_plugin_coll_context 2692
#define RVQB_SLOT_find_doc_type_coll_context 3013
#define RVQB_SLOT_new_doc_sender_qix 2609
#define RVQB_SLOT_set_host_doc_sender_qix 2810
#define RVQB_SLOT_send_doc_doc_sender_qix 2809
#define RVQB_SLOT_send_command_doc_sender_qix 2808
#define RVQB_SLOT_run_preprocessor_plugin 2716
#define RVQB_SLOT_load_u_tokenizer_o 1879
#define RVQB_SLOT_first_sentence_d_ustring 1854
#define RVQB_SLOT_first_sentence_d_ustring_2 1855
#define RVQB_SLOT_write_tokens_html_u_tokenizer_o 1896
#define RVQB_SLOT_load_from_file_tokenizer_o 1876
#define RVQB_SLOT_read_cjk_tokenizer_o 1887
#define RVQB_SLOT_new_state_tokenizer_o 1955
#define RVQB_SLOT_free_tokenizer_o_2 1958
#define RVQB_SLOT_first_token_tokenizer_o_2 1961
#define RVQB_SLOT_next_token_tokenizer_o_2 1962
#define RVQB_SLOT_get_fifth_nested_buf 1970
#define RVQB_SLOT_new_sentence_reader_uc_htagger 1944
#define RVQB_SLOT_first_sentence_utf16 1950
#define RVQB_SLOT_first_sentence_with_ends_utf16 1951
#define RVQB_SLOT_next_sentence_utf16 1952
#define RVQB_SLOT_next_sentence_with_ends_utf16 1953
#define RVQB_SLOT_get_text_sentence_reader 1946
#define RVQB_SLOT_get_end_sentence_reader 1947
#define RVQB_SLOT_get_start_sentence_reader 1948
#define RVQB_SLOT_free_sentence_reader_utf16 1949
#define RVQB_SLOT_release_sentence_reader_utf16 1959
#define RVQB_SLOT_new_c_mdic_predef 1836
#define RVQB_SLOT_longest_word_c_mdic 1844
#define RVQB_SLOT_load_c_mdic_predef 1877
#define RVQB_SLOT_save_c_mdic_predef 1881
#define RVQB_SLOT_free_c_mdic_predef 1923
#define RVQB_SLOT_load_tokenizer_c_mdic 1956
#define RVQB_SLOT_load_weights_c_mdic 1957
#define RVQB_SLOT_first_token_utf8_c_mdic 1963
#define RVQB_SLOT_next_token_utf8_c_mdic 1964
#define RVQB_SLOT_add_server_vindal_client 2496
#define RVQB_SLOT_analyze_word_k_mdic 1867
#define RVQB_SLOT_build_korean_tokenizer 1905
#define RVQB_SLOT_analyze_token_k_mdic 1921
#define RVQB_SLOT_set_split_k_mdic 1965
#define RVQB_SLOT_set_option_k_mdic 1966
#define RVQB_SLOT_get_token_kind_k_mdic 1969
#define RVQB_SLOT_update_c_seg_dic 1849
#define RVQB_SLOT_build_c_seg_dic 1850
#define RVQB_SLOT_save_c_seg_dic 1882
#define RVQB_SLOT_free_c_seg_dic 1930
#define RVQB_SLOT_set_split_c_seg_dic 1936
#define RVQB_SLOT_build_c_mdic_predef 1888
#define RVQB_SLOT_build_c_mdic 1903
#define RVQB_SLOT_find_new_words_u_tokenizer_o 1851
#define RVQB_SLOT_count_new_words_files_u_tokenizer_o 1897
#define RVQB_SLOT_find_new_words_file_u_tokenizer_o 1900
#define RVQB_SLOT_attach_collection_qix_builder 2644
#define RVQB_SLOT_finish_build_qix_builder 2654
#define RVQB_SLOT_get_fields_qix_builder 2655
#define RVQB_SLOT_count_fields_qix_builder 2656
#define RVQB_SLOT_get_sentence_tokenizer_qix_builder 2658
#define RVQB_SLOT_get_tokenizer_qix_builder 2659
#define RVQB_SLOT_start_build_qix_builder 2660
#define RVQB_SLOT_end_build_qix_builder 2661
#define RVQB_SLOT_set_fields_qix_builder 2662
#define RVQB_SLOT_set_converter_qix_builder 2663
#define RVQB_SLOT_find_field_qix_builder 2664
#define RVQB_SLOT_set_ccd_qix_builder 2665
#define RVQB_SLOT_set_ctx_level_qix_builder 2666
#define RVQB_SLOT_add_vdoc_set_qix_builder 2667
#define RVQB_SLOT_set_sentence_tokenizer_qix_builder 2669
#define RVQB_SLOT_set_tokenizer_qix_builder 2670
#define RVQB_SLOT_load_sentence_tokenizer_qix_builder 2671
#define RVQB_SLOT_load_tokenizer_qix_builder 2672
#define RVQB_SLOT_free_qix_builder 2679
#define RVQB_SLOT_new_plain_qix_builder 2717
#define RVQB_SLOT_new_qix_builder 2729
#define RVQB_SLOT_free_qix_chunk_buffer 2811
#define RVQB_SLOT_new_qix_vdoc_collection 2605
#define RVQB_SLOT_new_qix_vdoc_field 2629
#define RVQB_SLOT_new_qix_vdoc_set 2731
#define RVQB_SLOT_clear_qix_vdoc_set 2746
#define RVQB_SLOT_clear_qix_vdoc_field 2747
#define RVQB_SLOT_copy_field_qix_vdoc_set 2755
#define RVQB_SLOT_add_token_same_qix_vdoc_set 2756
#define RVQB_SLOT_add_info_line_qix_vdoc_set 2757
#define RVQB_SLOT_add_token_next_qix_vdoc_set 2758
#define RVQB_SLOT_add_token_next_sentence_qix_vdoc_set 2759
#define RVQB_SLOT_add_field_text_qix_vdoc_set 2760
#define RVQB_SLOT_set_info_qix_vdoc_set 2761
#define RVQB_SLOT_set_sort_qix_vdoc_set 2762
#define RVQB_SLOT_free_qix_vdoc_set 2763
#define RVQB_SLOT_set_to_date_qix_vdoc_set 2764
#define RVQB_SLOT_set_url_qix_vdoc_set 2765
#define RVQB_SLOT_set_x_qix_vdoc_set 2766
#define RVQB_SLOT_set_y_qix_vdoc_set 2767
#define RVQB_SLOT_set_z_qix_vdoc_set 2768
#define RVQB_SLOT_free_qix_vdoc_field 2769
#define RVQB_SLOT_add_text_qix_vdoc_field 2794
#define RVQB_SLOT_new_qix_vdoc_collection_with_data 2996
#define RVQB_SLOT_new_blank_sam_o 2486
#define RVQB_SLOT_new_hybrid_sam_o 2487
#define RVQB_SLOT_new_rule_sam_o 2488
#define RVQB_SLOT_new_stat_sam_o 2489
#define RVQB_SLOT_link_sam_o 2585
#define RVQB_SLOT_new_built_sam_o 2586
#define RVQB_SLOT_is_statistical_sam_o 2545
#define RVQB_SLOT_has_model_sam_o 2546
#define RVQB_SLOT_add_stop_word_sam_o 2547
#define RVQB_SLOT_load_sam_o 2548
#define RVQB_SLOT_save_sam_o 2549
#define RVQB_SLOT_read_sam_o 2550
#define RVQB_SLOT_write_sam_o 2551
#define RVQB_SLOT_report_rule_precision_sam_o 2552
#define RVQB_SLOT_build_sam_o 2553
#define RVQB_SLOT_analyze_sam_o 2554
#define RVQB_SLOT_analyze_with_work_sam_o 2555
#define RVQB_SLOT_analyze_files_sam_o 2556
#define RVQB_SLOT_release_sam_o 2557
#define RVQB_SLOT_free_match_state_sam_o 2544
#define RVQB_SLOT_evaluate_sam_doc_set 2523
#define RVQB_SLOT_new_sam_settings 2484
#define RVQB_SLOT_clear_sam_settings 2532
#define RVQB_SLOT_free_sam_settings 2533
#define RVQB_SLOT_extract_swf_links 3186
#define RVQB_SLOT_extract_html_links 3187
#define RVQB_SLOT_extract_text_links 3188
#define RVQB_SLOT_extract_feed_links 3189
#define RVQB_SLOT_extract_links_by_type 3191
#define RVQB_SLOT_create_mmapfile_qix 2820
#define RVQB_SLOT_free_qix_parts 2944
#define RVQB_SLOT_normalization_forms_j_mdic_u_tokenizer_o 1861
#define RVQB_SLOT_normalization_forms_j_mdic_u_tokenizer_o_2 1862
#define RVQB_SLOT_filter_word_j_mdic_u_tokenizer_o 1863
#define RVQB_SLOT_filter_word_j_mdic_u_tokenizer_o_2 1864
#define RVQB_SLOT_expand_word_j_mdic_u_tokenizer_o 1866
#define RVQB_SLOT_expand_word_u_tokenizer_o 1868
#define RVQB_SLOT_new_writer_spec 3058
#define RVQB_SLOT_get_callback_writer_spec 3065
#define RVQB_SLOT_reset_writer_spec 3233
#define RVQB_SLOT_free_writer_spec 3234
#define RVQB_SLOT_get_rule_writer_spec 3235
#define RVQB_SLOT_get_deliver_type_writer_spec 3236
#define RVQB_SLOT_set_callback_writer_spec 3237
#define RVQB_SLOT_set_deliver_type_writer_spec 3238
#define RVQB_SLOT_body_digest_duplicate 3190
#define RVQB_SLOT_feed_items_processor 3227
#define RVQB_SLOT_load_from_loader_qix 2845
#define RVQB_SLOT_make_serialized_alph_qix 2904
#define RVQB_SLOT_write_index_file_qix 2905
#define RVQB_SLOT_new_summarizer 1253
#define RVQB_SLOT_assemble_summarizer 1362
#define RVQB_SLOT_assemble_concepts_summarizer 1361
#define RVQB_SLOT_save_summarizer 1322
#define RVQB_SLOT_read_summarizer 1309
#define RVQB_SLOT_load_summarizer 1307
#define RVQB_SLOT_free_summarizer 1351
#define RVQB_SLOT_new_summarizer_context 1350
#define RVQB_SLOT_new_summarizer_context_2 1254
#define RVQB_SLOT_free_summarizer_context 1283
#define RVQB_SLOT_set_limits_summarizer_context 1280
#define RVQB_SLOT_set_sentences_summarizer_context 1279
#define RVQB_SLOT_add_budget_summarizer_context 1278
#define RVQB_SLOT_set_top_concepts_summarizer_context 1281
#define RVQB_SLOT_set_default_char_limit_summarizer_context 1277
#define RVQB_SLOT_set_default_case_flag_summarizer_context 1284
#define RVQB_SLOT_set_default_sentences_summarizer_context 1282
#define RVQB_SLOT_set_positions_summarizer_context 1286
#define RVQB_SLOT_set_leads_summarizer_context 1285
#define RVQB_SLOT_new_summarizer_engine 1255
#define RVQB_SLOT_free_summarizer_engine 1304
#define RVQB_SLOT_new_summarizer_result 1257
#define RVQB_SLOT_free_summarizer_result 1340
#define RVQB_SLOT_new_summarizer_input 1256
#define RVQB_SLOT_free_summarizer_input 1317
#define RVQB_SLOT_reset_summarizer_input 1312
#define RVQB_SLOT_set_format_summarizer_input 1315
#define RVQB_SLOT_set_title_summarizer_input 1318
#define RVQB_SLOT_set_content_tag_summarizer_input 1313
#define RVQB_SLOT_set_text_summarizer_input 1316
#define RVQB_SLOT_load_text_summarizer_input 1314
#define RVQB_SLOT_compute_summarizer 1339
#define RVQB_SLOT_get_text_summarizer_result 1295
#define RVQB_SLOT_normalize_phrase_summarizer 1296
#define RVQB_SLOT_normalize_terms_summarizer 1297
#define RVQB_SLOT_get_sentences_summarizer_result 1299
#define RVQB_SLOT_get_count_summarizer_result 1336
#define RVQB_SLOT_get_lead_count_summarizer_result 1337
#define RVQB_SLOT_get_score_summarizer_result 1338
#define RVQB_SLOT_get_packed_summarizer_result 1347
#define RVQB_SLOT_get_lead_summarizer_result 1348
#define RVQB_SLOT_new_sam_client 2481
#define RVQB_SLOT_free_sam_client 2495
#define RVQB_SLOT_find_project_sam_client 2497
#define RVQB_SLOT_create_upload_project_sam_client 2498
#define RVQB_SLOT_update_project_sam_client 2499
#define RVQB_SLOT_build_j_mdic 1898
#define RVQB_SLOT_add_user_words_j_mdic 1899
#define RVQB_SLOT_new_chinese_tkzo_tokenizer_o 1841
#define RVQB_SLOT_set_chmap_chinese_tkzo 1927
#define RVQB_SLOT_free_chinese_tkzo 1928
#define RVQB_SLOT_write_chinese_tkzo_tokenizer_o 1935
#define RVQB_SLOT_load_u_htagger 1875
#define RVQB_SLOT_write_u_htagger 1895
#define RVQB_SLOT_free_unitok 1945
#define RVQB_SLOT_new_unitok 1954
#define RVQB_SLOT_build_thai_tokenizer_from_lists 1901
#define RVQB_SLOT_build_thai_tokenizer 1902
#define RVQB_SLOT_write_cjk_tokenizer_file_chmap 1937
#define RVQB_SLOT_write_cjk_tokenizer_file 1938
#define RVQB_SLOT_get_token_roots_u_tokenizer_o 1869
#define RVQB_SLOT_load_tokenizer_map 1873
#define RVQB_SLOT_find_tokenizer_map 1890
#define RVQB_SLOT_release_tokenizer_map 1891
#define RVQB_SLOT_free_nvcrawler_config 3069
#define RVQB_SLOT_get_max_mbytes_nvcrawler_config 3070
#define RVQB_SLOT_get_max_pages_nvcrawler_config 3071
#define RVQB_SLOT_set_quota_nvcrawler_config 3073
#define RVQB_SLOT_load_config_nvcrawler 3074
#define RVQB_SLOT_get_chmap_uhtagger 1883
#define RVQB_SLOT_get_mdic_uhtagger 1884
#define RVQB_SLOT_get_tokenizer_uhtagger 1885
#define RVQB_SLOT_load_uhtagger 1933
#define RVQB_SLOT_set_method_uhtagger 1939
#define RVQB_SLOT_free_uhtagger 1940
#define RVQB_SLOT_new_uhtagger_context 1842
#define RVQB_SLOT_get_tag_list_uhtagger_result 1852
#define RVQB_SLOT_get_root_uhtagger_result 1856
#define RVQB_SLOT_free_uhtagger_context 1870
#define RVQB_SLOT_has_tag_list_uhtagger_result 1909
#define RVQB_SLOT_get_count_uhtagger_result 1911
#define RVQB_SLOT_tag_text_uhtagger 1914
#define RVQB_SLOT_free_uhtagger_result 1915
#define RVQB_SLOT_get_end_uhtagger_result 1916
#define RVQB_SLOT_get_start_uhtagger_result 1918
#define RVQB_SLOT_get_tag_uhtagger_result 1919
#define RVQB_SLOT_get_word_uhtagger_result 1920
#define RVQB_SLOT_new_uhtagger_result 1943
#define RVQB_SLOT_get_chunk_uhtagger_result 1912
#define RVQB_SLOT_extract_chunks_uhtagger 1913
#define RVQB_SLOT_get_chunk_roots_uhtagger_result 1917
#define RVQB_SLOT_new_vterm_set 1672
#define RVQB_SLOT_new_nvcrawler 3060
#define RVQB_SLOT_new_from_config_nvcrawler 3072
#define RVQB_SLOT_free_nvcrawler 3082
#define RVQB_SLOT_start_nvcrawler 3146
#define RVQB_SLOT_stop_nvcrawler 3111
#define RVQB_SLOT_pause_nvcrawler 3109
#define RVQB_SLOT_resume_nvcrawler 3110
#define RVQB_SLOT_is_paused_nvcrawler 3107
#define RVQB_SLOT_is_idle_nvcrawler 3106
#define RVQB_SLOT_is_stopped_nvcrawler 3108
#define RVQB_SLOT_print_statistics_nvcrawler 3127
#define RVQB_SLOT_startup_nvcrawler 3064
#define RVQB_SLOT_cleanup_nvcrawler 3063
#define RVQB_SLOT_set_logging_callback_nvcrawler 3130
#define RVQB_SLOT_set_stop_callback_nvcrawler 3167
#define RVQB_SLOT_set_http_start_callback_nvcrawler 3114
#define RVQB_SLOT_set_http_end_callback_nvcrawler 3113
#define RVQB_SLOT_add_seed_url_nvcrawler 3169
#define RVQB_SLOT_add_seed_url_depth_nvcrawler 3171
#define RVQB_SLOT_add_seed_file_nvcrawler 3125
#define RVQB_SLOT_set_seed_depth_nvcrawler 3161
#define RVQB_SLOT_get_seed_depth_nvcrawler 3160
#define RVQB_SLOT_count_seeds_nvcrawler 3102
#define RVQB_SLOT_get_seed_nvcrawler 3268
#define RVQB_SLOT_add_url_text_nvcrawler 3170
#define RVQB_SLOT_add_link_filter_rule_nvcrawler 3151
#define RVQB_SLOT_add_document_filter_rule_nvcrawler 3150
#define RVQB_SLOT_clear_document_filter_rules_nvcrawler 3077
#define RVQB_SLOT_add_link_generate_rule_nvcrawler 3126
#define RVQB_SLOT_clear_link_generate_rules_nvcrawler 3080
#define RVQB_SLOT_add_revisit_rule_nvcrawler 3155
#define RVQB_SLOT_add_restricted_revisit_regex_nvcrawler 3145
#define RVQB_SLOT_add_excluded_revisit_regex_nvcrawler 3144
#define RVQB_SLOT_count_revisit_rules_nvcrawler 3098
#define RVQB_SLOT_count_revisit_rules_2_nvcrawler 3099
#define RVQB_SLOT_get_revisit_rule_nvcrawler 3231
#define RVQB_SLOT_get_revisit_rule_2_nvcrawler 3232
#define RVQB_SLOT_add_document_writer_nvcrawler 3148
#define RVQB_SLOT_add_document_writer_callback_nvcrawler 3141
#define RVQB_SLOT_clear_document_writers_nvcrawler 3076
#define RVQB_SLOT_add_link_deliver_nvcrawler 3149
#define RVQB_SLOT_clear_link_delivers_nvcrawler 3078
#define RVQB_SLOT_add_link_extractor_nvcrawler 3143
#define RVQB_SLOT_add_link_extractor_rule_nvcrawler 3154
#define RVQB_SLOT_clear_link_extractors_nvcrawler 3079
#define RVQB_SLOT_add_dup_detection_nvcrawler 3142
#define RVQB_SLOT_add_dup_detection_rule_nvcrawler 3153
#define RVQB_SLOT_add_document_processor_nvcrawler 3140
#define RVQB_SLOT_add_document_processor_rule_nvcrawler 3152
#define RVQB_SLOT_clear_document_processors_nvcrawler 3075
#define RVQB_SLOT_set_name_nvcrawler 3135
#define RVQB_SLOT_get_name_nvcrawler 3222
#define RVQB_SLOT_set_threads_nvcrawler 3136
#define RVQB_SLOT_get_threads_nvcrawler 3103
#define RVQB_SLOT_set_work_dir_nvcrawler 3173
#define RVQB_SLOT_get_work_dir_nvcrawler 3269
#define RVQB_SLOT_set_user_agent_nvcrawler 3168
#define RVQB_SLOT_get_user_agent_nvcrawler 3267
#define RVQB_SLOT_set_http_proxy_nvcrawler 3128
#define RVQB_SLOT_set_http_proxy_void_nvcrawler 3129
#define RVQB_SLOT_get_http_proxy_nvcrawler 3207
#define RVQB_SLOT_set_backup_cycle_nvcrawler 3156
#define RVQB_SLOT_get_backup_cycle_nvcrawler 3083
#define RVQB_SLOT_set_net_timeout_nvcrawler 3159
#define RVQB_SLOT_get_net_timeout_nvcrawler 3104
#define RVQB_SLOT_set_net_retry_nvcrawler 3147
#define RVQB_SLOT_set_interval_nvcrawler 3158
#define RVQB_SLOT_get_interval_nvcrawler 3090
#define RVQB_SLOT_set_revisit_cycle_nvcrawler 3157
#define RVQB_SLOT_get_revisit_cycle_nvcrawler 3084
#define RVQB_SLOT_set_auto_redirect_nvcrawler 3112
#define RVQB_SLOT_get_auto_redirect_nvcrawler 3105
#define RVQB_SLOT_set_comply_robots_nvcrawler 3118
#define RVQB_SLOT_get_comply_robots_nvcrawler 3086
#define RVQB_SLOT_set_parse_javascript_nvcrawler 3120
#define RVQB_SLOT_get_parse_javascript_nvcrawler 3088
#define RVQB_SLOT_set_incremental_nvcrawler 3119
#define RVQB_SLOT_get_incremental_nvcrawler 3087
#define RVQB_SLOT_set_keep_duplicates_nvcrawler 3116
#define RVQB_SLOT_get_keep_duplicates_nvcrawler 3085
#define RVQB_SLOT_set_max_depth_nvcrawler 3115
#define RVQB_SLOT_get_max_depth_nvcrawler 3091
#define RVQB_SLOT_set_forever_nvcrawler 3121
#define RVQB_SLOT_get_forever_nvcrawler 3089
#define RVQB_SLOT_set_max_file_length_nvcrawler 3131
#define RVQB_SLOT_get_max_file_length_nvcrawler 3092
#define RVQB_SLOT_set_quota_files_nvcrawler 3137
#define RVQB_SLOT_get_quota_files_nvcrawler 3094
#define RVQB_SLOT_set_quota_mbytes_nvcrawler 3132
#define RVQB_SLOT_get_quota_mbytes_nvcrawler 3093
#define RVQB_SLOT_set_site_files_quota_nvcrawler 3165
#define RVQB_SLOT_get_site_files_quota_nvcrawler 3163
#define RVQB_SLOT_set_site_mbytes_quota_nvcrawler 3164
#define RVQB_SLOT_get_site_mbytes_quota_nvcrawler 3162
#define RVQB_SLOT_add_credential_nvcrawler 3166
#define RVQB_SLOT_count_credentials_nvcrawler 3095
#define RVQB_SLOT_get_credential_nvcrawler 3263
#define RVQB_SLOT_add_cookie_nvcrawler 3117
#define RVQB_SLOT_set_cookies_file_nvcrawler 3124
#define RVQB_SLOT_set_cookies_reload_nvcrawler 3068
#define RVQB_SLOT_get_cookies_reload_nvcrawler 3067
#define RVQB_SLOT_add_restricted_extension_nvcrawler 3123
#define RVQB_SLOT_count_restricted_extensions_nvcrawler 3100
#define RVQB_SLOT_get_restricted_extension_nvcrawler 3224
#define RVQB_SLOT_add_excluded_extension_nvcrawler 3122
#define RVQB_SLOT_count_excluded_extensions_nvcrawler 3096
#define RVQB_SLOT_get_excluded_extension_nvcrawler 3205
#define RVQB_SLOT_add_restricted_regex_nvcrawler 3139
#define RVQB_SLOT_count_restricted_regexes_nvcrawler 3101
#define RVQB_SLOT_get_restricted_regex_nvcrawler 3230
#define RVQB_SLOT_add_excluded_regex_nvcrawler 3138
#define RVQB_SLOT_count_excluded_regexes_nvcrawler 3097
#define RVQB_SLOT_get_excluded_regex_nvcrawler 3229
#define RVQB_SLOT_add_restricted_mimetype_nvcrawler 3134
#define RVQB_SLOT_add_excluded_mimetype_nvcrawler 3133
#define RVQB_SLOT_clear_mimetypes_nvcrawler 3081
#define RVQB_SLOT_restore_nvcrawler 3172
#define RVQB_SLOT_build_index_from_builder_qix 2668
#define RVQB_SLOT_build_phrase_index_qix 2748
#define RVQB_SLOT_build_index_from_list_qix 2821
#define RVQB_SLOT_new_bsearch_syntax_parser 2595
#define RVQB_SLOT_check_syntax_bsearch_query 3015
#define RVQB_SLOT_new_json_search_context 2599
#define RVQB_SLOT_new_json_hit 2600
#define RVQB_SLOT_new_json_string_list 2601
#define RVQB_SLOT_new_json_highlight 2602
#define RVQB_SLOT_new_json_output 2603
#define RVQB_SLOT_new_json_search_request 2604
#define RVQB_SLOT_read_json_hit 2987
#define RVQB_SLOT_read_json_search_request 2988
#define RVQB_SLOT_clear_json_hit 3018
#define RVQB_SLOT_free_json_hit 3019
#define RVQB_SLOT_get_id_json_hit 3020
#define RVQB_SLOT_count_fields_json_hit 3021
#define RVQB_SLOT_count_highlights_json_hit 3022
#define RVQB_SLOT_get_relevance_json_hit 3023
#define RVQB_SLOT_write_json_hit 3024
#define RVQB_SLOT_set_id_json_hit 3025
#define RVQB_SLOT_get_field_json_hit 3026
#define RVQB_SLOT_get_highlight_json_hit 3027
#define RVQB_SLOT_set_field_json_hit 3028
#define RVQB_SLOT_set_highlight_json_hit 3029
#define RVQB_SLOT_set_relevance_json_hit 3030
#define RVQB_SLOT_clear_json_string_list 3031
#define RVQB_SLOT_free_json_string_list 3032
#define RVQB_SLOT_count_json_string_list 3033
#define RVQB_SLOT_write_json_string_list 3034
#define RVQB_SLOT_add_json_string_list 3035
#define RVQB_SLOT_get_json_string_list 3036
#define RVQB_SLOT_clear_json_highlight 3037
#define RVQB_SLOT_free_json_highlight 3038
#define RVQB_SLOT_count_fields_json_highlight 3039
#define RVQB_SLOT_write_json_highlight 3040
#define RVQB_SLOT_add_field_json_highlight 3041
#define RVQB_SLOT_get_field_json_highlight 3042
#define RVQB_SLOT_clear_json_output 3043
#define RVQB_SLOT_free_json_output 3044
#define RVQB_SLOT_get_fields_json_output 3045
#define RVQB_SLOT_get_highlight_json_output 3046
#define RVQB_SLOT_write_json_output 3047
#define RVQB_SLOT_clear_json_search_request 3048
#define RVQB_SLOT_free_json_search_request 3049
#define RVQB_SLOT_get_index_json_search_request 3050
#define RVQB_SLOT_get_output_json_search_request 3051
#define RVQB_SLOT_get_size_json_search_request 3052
#define RVQB_SLOT_get_start_json_search_request 3053
#define RVQB_SLOT_write_json_search_request 3054
#define RVQB_SLOT_get_hit_json_search 2733
#define RVQB_SLOT_next_hit_json_search 2734
#define RVQB_SLOT_close_index_json_search 2907
#define RVQB_SLOT_run_json_search 2908
#define RVQB_SLOT_clear_json_search_context 3016
#define RVQB_SLOT_free_json_search_context 3017
#define RVQB_SLOT_new_qix_search_result 2634
#define RVQB_SLOT_next_concordance_line_qix 2822
#define RVQB_SLOT_next_bool_item_qix 2823
#define RVQB_SLOT_next_info_line_qix 2824
#define RVQB_SLOT_get_term_count_qix_result_set 2998
#define RVQB_SLOT_get_count_qix_result_set 2999
#define RVQB_SLOT_get_total_qix_result_set 3000
#define RVQB_SLOT_get_bool_text_qix_result_set 3001
#define RVQB_SLOT_get_term_frequency_qix_result_set 3002
#define RVQB_SLOT_get_term_qix_result_set 3003
#define RVQB_SLOT_get_concordance_qix_result_set 3004
#define RVQB_SLOT_get_date_qix_result_set 3005
#define RVQB_SLOT_get_info_qix_result_set 3006
#define RVQB_SLOT_get_url_qix_result_set 3007
#define RVQB_SLOT_get_matched_count_qix_result_set 3008
#define RVQB_SLOT_get_score_qix_result_set 3009
#define RVQB_SLOT_new_qix_request 2633
#define RVQB_SLOT_free_qix_request 2929
#define RVQB_SLOT_reset_qix_request 2937
#define RVQB_SLOT_free_qix_search_result 2930
#define RVQB_SLOT_reset_qix_search_result 2943
#define RVQB_SLOT_execute_request_qix 2963
#define RVQB_SLOT_gather_results_qix 2964
#define RVQB_SLOT_new_builder_command_qix 2622
#define RVQB_SLOT_write_builder_settings_qix 2645
#define RVQB_SLOT_save_builder_settings_qix 2646
#define RVQB_SLOT_save_builder_settings_for_prefix_qix 2647
#define RVQB_SLOT_clear_builder_command_qix 2712
#define RVQB_SLOT_free_builder_command_qix 2713
#define RVQB_SLOT_set_prefix_builder_command_qix 2715
#define RVQB_SLOT_finish_add_docs_builder_qix 2718
#define RVQB_SLOT_add_docs_builder_qix 2719
#define RVQB_SLOT_delete_docs_by_query_builder_qix 2720
#define RVQB_SLOT_delete_docs_builder_qix 2721
#define RVQB_SLOT_delete_index_builder_qix 2722
#define RVQB_SLOT_union_builder_qix 2723
#define RVQB_SLOT_update_docs_builder_qix 2724
#define RVQB_SLOT_prepare_add_docs_builder_qix 2725
#define RVQB_SLOT_lock_index_dir_qix 2749
#define RVQB_SLOT_unlock_index_dir_qix 2750
#define RVQB_SLOT_write_builder_command_qix 2771
#define RVQB_SLOT_new_news_xml_search_scraper 2591
#define RVQB_SLOT_new_web_xml_search_scraper 2592
#define RVQB_SLOT_new_web_p_search_scraper 2597
#define RVQB_SLOT_new_fake_search_scraper 2606
#define RVQB_SLOT_new_news_table_search_scraper 2607
#define RVQB_SLOT_new_web_div_search_scraper 2608
#define RVQB_SLOT_new_search_scraper_results 2617
#define RVQB_SLOT_clear_search_scraper_results 2951
#define RVQB_SLOT_free_search_scraper_results 2952
#define RVQB_SLOT_count_search_scraper_results 2953
#define RVQB_SLOT_get_abstract_search_scraper_results 2954
#define RVQB_SLOT_get_title_search_scraper_results 2955
#define RVQB_SLOT_get_url_search_scraper_results 2956
#define RVQB_SLOT_free_search_scraper 2971
#define RVQB_SLOT_start_search_search_scraper 2972
#define RVQB_SLOT_new_search_qa_settings 2615
#define RVQB_SLOT_new_search_qa_workspace 2616
#define RVQB_SLOT_new_search_qa_answers 2618
#define RVQB_SLOT_new_search_qa_result 2727
#define RVQB_SLOT_free_search_qa_settings 2732
#define RVQB_SLOT_write_search_qa_result 2785
#define RVQB_SLOT_free_search_qa_workspace 2793
#define RVQB_SLOT_load_search_qa 2803
#define RVQB_SLOT_build_search_qa 2804
#define RVQB_SLOT_free_search_qa_result 2941
#define RVQB_SLOT_free_search_qa_answers 2965
#define RVQB_SLOT_set_scraper_file_search_qa 2969
#define RVQB_SLOT_search_answers_search_qa 2970
#define RVQB_SLOT_analyze_question_search_qa 2980
#define RVQB_SLOT_set_scraper_kind_search_qa 2982
#define RVQB_SLOT_free_search_qa 2983
#define RVQB_SLOT_new_protocol_handler_qix 2590
#define RVQB_SLOT_new_protocol_parser_qix 2632
#define RVQB_SLOT_run_request_qix 2775
#define RVQB_SLOT_new_protocol_handler_from_parser_qix 2848
#define RVQB_SLOT_free_protocol_parser_qix 2849
#define RVQB_SLOT_run_requests_from_stream_qix 2938
#define RVQB_SLOT_run_request_text_qix 2939
#define RVQB_SLOT_new_qix_client 2623
#define RVQB_SLOT_load_server_list_qix_client 2728
#define RVQB_SLOT_free_qix_client 2751
#define RVQB_SLOT_add_server_qix_client 2813
#define RVQB_SLOT_get_first_host_qix_client 2815
#define RVQB_SLOT_get_first_port_qix_client 2814
#define RVQB_SLOT_remove_server_qix_client 2816
#define RVQB_SLOT_set_keep_connections_qix_client 2817
#define RVQB_SLOT_set_timeout_qix_client 2818
#define RVQB_SLOT_search_qix_client 2949
#define RVQB_SLOT_send_request_qix_client 2950
#define RVQB_SLOT_ping_qix_client 2948
#define RVQB_SLOT_get_doc_qix_client 2782
#define RVQB_SLOT_read_reply_qix_client 2832
#define RVQB_SLOT_new_qix_client_request 2624
#define RVQB_SLOT_free_qix_client_request 2752
#define RVQB_SLOT_reset_qix_client_request 2911
#define RVQB_SLOT_write_request_qix_client 2772
#define RVQB_SLOT_new_qix_client_reply 2625
#define RVQB_SLOT_free_qix_client_reply 2753
#define RVQB_SLOT_reset_qix_client_reply 2942
#define RVQB_SLOT_add_alert_qix_client_reply 2641
#define RVQB_SLOT_get_doc_qix_client_reply 2784
#define RVQB_SLOT_get_doc_value_qix_client_reply 2995
#define RVQB_SLOT_get_error_qix_client_reply 2774
#define RVQB_SLOT_get_alert_qix_client_reply 2779
#define RVQB_SLOT_get_bool_alert_values_qix_client_reply 2653
#define RVQB_SLOT_get_term_info_qix_client_reply 2773
#define RVQB_SLOT_scaled_value_qix_client 2947
#define RVQB_SLOT_set_brace_dialect_qix_client 2906
#define RVQB_SLOT_set_range_qix_client_request 2921
#define RVQB_SLOT_set_dates_qix_client_request 2920
#define RVQB_SLOT_set_sort_qix_client_request 2928
#define RVQB_SLOT_set_stfd_qix_client_request 2919
#define RVQB_SLOT_set_bln_disp_qix_client_request 2913
#define RVQB_SLOT_set_brace_dialect_qix_client_request 2924
#define RVQB_SLOT_set_concordance_qix_client_request 2914
#define RVQB_SLOT_set_relevance_qix_client_request 2912
#define RVQB_SLOT_add_field_weight_qix_client_request 2918
#define RVQB_SLOT_set_time_sampling_qix_client_request 2915
#define RVQB_SLOT_set_isearch_terms_qix_client_request 2925
#define RVQB_SLOT_set_bsearch_query_qix_client_request 2936
#define RVQB_SLOT_add_type_clause_qix_client_request 2926
#define RVQB_SLOT_add_type_clause_squery_qix_client_request 2927
#define RVQB_SLOT_set_bsearch_terms_qix_client_request 2916
#define RVQB_SLOT_set_nbterm_values_qix_client_request 2923
#define RVQB_SLOT_add_normbool_group_qix_client_request 2922
#define RVQB_SLOT_set_bln_lists_qix_client_request 2935
#define RVQB_SLOT_set_bln_lists_sorted_qix_client_request 2934
#define RVQB_SLOT_set_concept_return_qix_client_request 2933
#define RVQB_SLOT_set_dump_qix_client_request 2917
#define RVQB_SLOT_init_qix_module 2621
#define RVQB_SLOT_release_qix_module 2589
#define RVQB_SLOT_new_qix_handle 2630
#define RVQB_SLOT_free_qix_handle 2649
#define RVQB_SLOT_reset_qix_handle 2648
#define RVQB_SLOT_create_index_qix_handle 2678
#define RVQB_SLOT_update_docs_qix_handle 2676
#define RVQB_SLOT_delete_docs_qix_handle 2675
#define RVQB_SLOT_delete_docs_by_query_qix_handle 2677
#define RVQB_SLOT_union_index_qix_handle 2674
#define RVQB_SLOT_delete_index_qix_handle 2673
#define RVQB_SLOT_search_qix_handle 2962
#define RVQB_SLOT_new_qix_index_config 2636
#define RVQB_SLOT_clear_qix_index_config 2973
#define RVQB_SLOT_free_qix_index_config 2974
#define RVQB_SLOT_add_field_qix_index_config 2975
#define RVQB_SLOT_get_option_qix_index_config 2976
#define RVQB_SLOT_set_option_qix_index_config 2977
#define RVQB_SLOT_set_sentence_tokenizer_qix_index_config 2978
#define RVQB_SLOT_set_tokenizer_qix_index_config 2979
#define RVQB_SLOT_new_qix_doc 2637
#define RVQB_SLOT_clear_qix_doc 2735
#define RVQB_SLOT_copy_qix_doc 2736
#define RVQB_SLOT_free_qix_doc 2737
#define RVQB_SLOT_get_field_count_qix_doc 2738
#define RVQB_SLOT_get_id_qix_doc 2739
#define RVQB_SLOT_set_field_qix_doc 2740
#define RVQB_SLOT_find_field_qix_doc 2741
#define RVQB_SLOT_get_field_value_qix_doc 2742
#define RVQB_SLOT_get_field_name_qix_doc 2743
#define RVQB_SLOT_set_id_qix_doc 2744
#define RVQB_SLOT_set_content_qix_doc 2745
#define RVQB_SLOT_new_qix_doc_list 2638
#define RVQB_SLOT_clear_qix_doc_list 2833
#define RVQB_SLOT_free_qix_doc_list 2834
#define RVQB_SLOT_get_count_qix_doc_list 2835
#define RVQB_SLOT_add_qix_doc_list 2836
#define RVQB_SLOT_get_qix_doc_list 2837
#define RVQB_SLOT_new_qix_search_options 2639
#define RVQB_SLOT_add_qix_search_options 2909
#define RVQB_SLOT_set_qix_search_options 2910
#define RVQB_SLOT_reset_qix_search_options 2931
#define RVQB_SLOT_free_qix_search_options 2932
#define RVQB_SLOT_new_qix_result_set 2640
#define RVQB_SLOT_clear_qix_result_set 2957
#define RVQB_SLOT_free_qix_result_set 2958
#define RVQB_SLOT_get_documents_qix_result_set 2959
#define RVQB_SLOT_get_facets_qix_result_set 2960
#define RVQB_SLOT_get_hit_count_qix_result_set 2961
#define RVQB_SLOT_new_qix_facets 2628
#define RVQB_SLOT_clear_qix_facets 2838
#define RVQB_SLOT_free_qix_facets 2839
#define RVQB_SLOT_get_count_qix_facets 2840
#define RVQB_SLOT_add_qix_facets 2841
#define RVQB_SLOT_get_name_qix_facets 2842
#define RVQB_SLOT_get_values_qix_facets 2843
#define RVQB_SLOT_new_qix_facet_values 2627
#define RVQB_SLOT_clear_qix_facet_values 2795
#define RVQB_SLOT_free_qix_facet_values 2796
#define RVQB_SLOT_get_value_count_qix_facet_values 2797
#define RVQB_SLOT_add_qix_facet_values 2798
#define RVQB_SLOT_get_value_qix_facet_values 2799
#define RVQB_SLOT_get_count_qix_facet_values 2800

/* ---- The operation in each slot, as a pointer type to cast the slot to. */
typedef void (*rvqb_fn_set_error_handler_mem)(void (*)(uint32_t, const char *));
typedef int32_t (*rvqb_fn_reset_hooks_mem)(void);
typedef void (*rvqb_fn_set_hooks_mem)(void *(*)(uint64_t), void *(*)(void *, uint64_t), void (*)(void *));
typedef void *(*rvqb_fn_realloc_mem)(void *, uint64_t);
typedef char *(*rvqb_fn_strdup_mem)(const char *);
typedef void (*rvqb_fn_free_mem)(void *);
typedef void *(*rvqb_fn_alloc_mem)(uint64_t);
typedef void *(*rvqb_fn_alloc_zeroed_mem)(uint64_t);
typedef void *(*rvqb_fn_get_buf_d_string)(void *);
typedef uint64_t (*rvqb_fn_get_len_d_string)(void *);
typedef uint32_t (*rvqb_fn_get_count_array)(void *);
typedef uint32_t (*rvqb_fn_get_type_alph_o)(void *);
typedef uint32_t (*rvqb_fn_get_marked_count_attr_tree)(void *);
typedef uint32_t (*rvqb_fn_get_count_list)(void *);
typedef void (*rvqb_fn_reset_count_object)(void *);
typedef void (*rvqb_fn_clear_name_tree)(void *);
typedef void (*rvqb_fn_clear_stack)(void *);
typedef void (*rvqb_fn_noop_d_string)(void);
typedef void (*rvqb_fn_do_nothing_callback)(void);
typedef int32_t (*rvqb_fn_get_first_int_member)(void *);
typedef int32_t (*rvqb_fn_get_years_qb_time_delta)(void *);
typedef void (*rvqb_fn_set_years_qb_time_delta)(void *, int32_t);
typedef int32_t (*rvqb_fn_get_second_int_member)(void *);
typedef int32_t (*rvqb_fn_get_months_qb_time_delta)(void *);
typedef void (*rvqb_fn_set_months_qb_time_delta)(void *, int32_t);
typedef void (*rvqb_fn_set_boolean_json)(void *, int32_t);
typedef void (*rvqb_fn_set_seconds_qb_time_delta)(void *, int32_t);
typedef int32_t (*rvqb_fn_get_julian_day_qb_time)(void *);
typedef void (*rvqb_fn_free_byte_item)(void *);
typedef int32_t (*rvqb_fn_always_succeed)(void);
typedef void (*rvqb_fn_set_int_qlgrep_data)(void *, int32_t);
typedef void *(*rvqb_fn_get_fourth_ptr)(void *);
typedef void *(*rvqb_fn_get_nested_buf)(void *);
typedef void (*rvqb_fn_set_silent_error_handler)(void);
typedef void (*rvqb_fn_restore_default_error_handler)(void);
typedef void (*rvqb_fn_set_error_handler)(void (*)(uint32_t, const char *));
typedef int32_t (*rvqb_fn_report_located_error)(uint32_t, const char *, int32_t, const char *, struct d_string *);
typedef void (*rvqb_fn_report_assert_failure)(int32_t, const char *, const char *, const char *, int32_t, const char *);
typedef int32_t (*rvqb_fn_report_error_text)(uint32_t, const char *);
typedef int32_t (*rvqb_fn_check_condition)(int32_t, const char *, const char *, int32_t);
typedef char *(*rvqb_fn_reset_d_string)(struct d_string *);
typedef void (*rvqb_fn_free_d_string)(struct d_string *);
typedef void (*rvqb_fn_trim_d_string)(struct d_string *);
typedef char *(*rvqb_fn_append_fast_d_string)(struct d_string *, const char *);
typedef void (*rvqb_fn_append_d_string)(struct d_string *, const char *);
typedef void (*rvqb_fn_set_d_string)(struct d_string *, const char *);
typedef char *(*rvqb_fn_append_bytes_d_string)(struct d_string *, const void *, uint64_t);
typedef char *(*rvqb_fn_append_n_padded_d_string)(struct d_string *, const char *, uint64_t);
typedef char *(*rvqb_fn_set_bytes_d_string)(struct d_string *, const void *, uint64_t);
typedef char *(*rvqb_fn_set_n_d_string)(struct d_string *, const char *, uint64_t);
typedef uint64_t (*rvqb_fn_append_char_d_string)(struct d_string *, char);
typedef uint64_t (*rvqb_fn_replace_char_d_string)(struct d_string *, char, char);
typedef int32_t (*rvqb_fn_append_printf_d_string)(struct d_string *, const char *, ...);
typedef int32_t (*rvqb_fn_set_printf_d_string)(struct d_string *, const char *, ...);
typedef int32_t (*rvqb_fn_append_vprintf_d_string)(struct d_string *, const char *, va_list);
typedef int32_t (*rvqb_fn_set_vprintf_d_string)(struct d_string *, const char *, va_list);
typedef void (*rvqb_fn_append_int_d_string)(struct d_string *, int32_t);
typedef void (*rvqb_fn_append_uint_d_string)(struct d_string *, uint32_t);
typedef void (*rvqb_fn_set_len_d_string)(struct d_string *, uint64_t);
typedef int32_t (*rvqb_fn_reserve_d_string)(struct d_string *, uint64_t);
typedef int32_t (*rvqb_fn_replace_all_d_string)(struct d_string *, const char *, const char *);
typedef char (*rvqb_fn_get_char_d_string)(struct d_string *, uint64_t);
typedef char *(*rvqb_fn_set_char_d_string)(struct d_string *, uint64_t, char);
typedef int32_t (*rvqb_fn_reset_reserve_d_string)(struct d_string *, uint64_t);
typedef char *(*rvqb_fn_append_n_d_string)(struct d_string *, const char *, uint64_t);
typedef int32_t (*rvqb_fn_substring_d_string)(struct d_string *, const char *, uint64_t, uint64_t);
typedef struct d_string *(*rvqb_fn_new_printf_d_string)(const char *, ...);
typedef struct d_string *(*rvqb_fn_new_vprintf_d_string)(const char *, va_list);
typedef struct d_string *(*rvqb_fn_new_d_string)(uint64_t);
typedef struct plmr *(*rvqb_fn_new_plmr)(uint32_t);
typedef void (*rvqb_fn_reset_plmr)(struct plmr *);
typedef void (*rvqb_fn_free_plmr)(struct plmr *);
typedef void *(*rvqb_fn_plmr_alloc)(struct plmr *, uint32_t);
typedef void *(*rvqb_fn_get_ptr_array)(struct ptr_array *, uint32_t);
typedef void *(*rvqb_fn_set_ptr_array)(struct ptr_array *, uint32_t, void *);
typedef struct ptr_array *(*rvqb_fn_new_ptr_array)(uint32_t);
typedef void (*rvqb_fn_free_array)(void *);
typedef int32_t (*rvqb_fn_write_uint8_stream)(FILE *, uint32_t);
typedef int32_t (*rvqb_fn_write_uint16_stream)(FILE *, uint32_t);
typedef uint32_t (*rvqb_fn_read_uint16_stream)(FILE *);
typedef int32_t (*rvqb_fn_write_uint32_stream)(FILE *, uint32_t);
typedef uint32_t (*rvqb_fn_read_uint32_stream)(FILE *);
typedef int32_t (*rvqb_fn_write_uint64_stream)(FILE *, uint64_t);
typedef uint64_t (*rvqb_fn_read_uint64_stream)(FILE *);
typedef int64_t (*rvqb_fn_read_int64_stream)(FILE *);
typedef int32_t (*rvqb_fn_write_header_stream)(FILE *, uint32_t, uint32_t);
typedef void (*rvqb_fn_write_uint32_cursor)(uint8_t **, uint32_t);
typedef void (*rvqb_fn_write_uint64_cursor)(uint8_t **, uint64_t);
typedef uint32_t (*rvqb_fn_read_uint32_cursor)(uint8_t **);
typedef uint64_t (*rvqb_fn_read_uint64_cursor)(uint8_t **);
typedef int32_t (*rvqb_fn_close_file_cookies)(FILE *);
typedef void (*rvqb_fn_release_file_cookies)(FILE *);
typedef void (*rvqb_fn_set_compatibility_date)(int32_t);
typedef struct d_string *(*rvqb_fn_read_d_string)(FILE *);
typedef uint64_t (*rvqb_fn_write_text_d_string)(FILE *, const struct d_string *);
typedef uint64_t (*rvqb_fn_write_d_string)(FILE *, const struct d_string *);
typedef uint64_t (*rvqb_fn_write_compact_d_string)(FILE *, const struct d_string *, int32_t);
typedef struct int_array *(*rvqb_fn_new_int_array)(uint32_t);
typedef struct int_array *(*rvqb_fn_clone_int_array)(const struct int_array *);
typedef int32_t (*rvqb_fn_get_int_array)(const struct int_array *, uint32_t);
typedef int32_t *(*rvqb_fn_set_int_array)(struct int_array *, uint32_t, int32_t);
typedef int32_t (*rvqb_fn_reserve_int_array)(struct int_array *, uint32_t);
typedef int32_t (*rvqb_fn_set_range_int_array)(struct int_array *, uint32_t, uint32_t, const int32_t *);
typedef uint32_t (*rvqb_fn_set_list_int_array)(struct int_array *, uint32_t, const int32_t *);
typedef uint32_t (*rvqb_fn_copy_list_int_array)(struct int_array *, const int32_t *);
typedef uint32_t (*rvqb_fn_remove_int_array)(struct int_array *, int32_t, uint32_t);
typedef int32_t (*rvqb_fn_shift_int_array)(struct int_array *, uint32_t, int32_t);
typedef void (*rvqb_fn_clear_int_array)(struct int_array *);
typedef void *(*rvqb_fn_freeze_int_array)(void *);
typedef void (*rvqb_fn_unfreeze_int_array)(void *);
typedef uint32_t (*rvqb_fn_write_int_array)(FILE *, const struct int_array *);
typedef struct int_array *(*rvqb_fn_read_int_array)(FILE *);
typedef int32_t (*rvqb_fn_reserve_ptr_array)(struct ptr_array *, uint32_t);
typedef void (*rvqb_fn_clear_ptr_array)(struct ptr_array *);
typedef uint32_t (*rvqb_fn_replace_ptr_array)(struct ptr_array *, void *, void *, uint32_t);
typedef uint32_t (*rvqb_fn_remove_ptr_array)(struct ptr_array *, void *, uint32_t);
typedef int32_t (*rvqb_fn_shift_ptr_array)(struct ptr_array *, uint32_t, int32_t);
typedef struct float_array *(*rvqb_fn_new_float_array)(uint32_t);
typedef struct float_array *(*rvqb_fn_clone_float_array)(const struct float_array *);
typedef float *(*rvqb_fn_get_ptr_float_array)(struct float_array *, uint32_t);
typedef float *(*rvqb_fn_set_float_array)(struct float_array *, uint32_t, float);
typedef int32_t (*rvqb_fn_reserve_float_array)(struct float_array *, uint32_t);
typedef void (*rvqb_fn_clear_float_array)(struct float_array *);
typedef int32_t (*rvqb_fn_shift_float_array)(struct float_array *, uint32_t, int32_t);
typedef struct double_array *(*rvqb_fn_new_double_array)(uint32_t);
typedef double (*rvqb_fn_get_double_array)(const struct double_array *, uint32_t);
typedef double *(*rvqb_fn_set_double_array)(struct double_array *, uint32_t, double);
typedef int32_t (*rvqb_fn_reserve_double_array)(struct double_array *, uint32_t);
typedef int32_t (*rvqb_fn_ensure_size_double_array)(struct double_array *, uint32_t);
typedef int32_t (*rvqb_fn_reserve_spare_double_array)(struct double_array *, uint32_t);
typedef int32_t (*rvqb_fn_grow_by_double_array)(struct double_array *, uint32_t);
typedef struct array_2d *(*rvqb_fn_new_array_2d)(uint32_t);
typedef int32_t (*rvqb_fn_get_int_array_2d)(const struct array_2d *, uint32_t, uint32_t);
typedef int32_t *(*rvqb_fn_set_int_array_2d)(struct array_2d *, uint32_t, uint32_t, int32_t);
typedef int32_t *(*rvqb_fn_get_row_items_int_array_2d)(const struct array_2d *, uint32_t);
typedef void (*rvqb_fn_remove_row_int_array_2d)(struct array_2d *, uint32_t);
typedef void (*rvqb_fn_shift_row_int_array_2d)(struct array_2d *, uint32_t, uint32_t, int32_t);
typedef void (*rvqb_fn_shift_rows_int_array_2d)(struct array_2d *, uint32_t, int32_t);
typedef void (*rvqb_fn_clear_int_array_2d)(struct array_2d *);
typedef void (*rvqb_fn_free_int_array_2d)(struct array_2d *);
typedef struct ptr_array *(*rvqb_fn_take_ptr_array_pool)(struct object_pool *);
typedef struct array_2d *(*rvqb_fn_take_int_array_2d_pool)(struct object_pool *);
typedef void (*rvqb_fn_free_int_array_pool)(struct object_pool *, int32_t);
typedef void (*rvqb_fn_free_int_array_2d_pool)(struct object_pool *, int32_t);
typedef struct object_pool *(*rvqb_fn_new_pool)(void);
typedef uint32_t (*rvqb_fn_recycle_item_pool)(struct object_pool *, void *);
typedef struct d_string *(*rvqb_fn_take_d_string_pool)(struct object_pool *);
typedef uint32_t (*rvqb_fn_release_d_string_pool)(struct object_pool *, struct d_string *);
typedef void (*rvqb_fn_free_d_string_pool)(struct object_pool *, int32_t);
typedef struct d_string *(*rvqb_fn_get_tmp_d_string)(void *);
typedef uint32_t (*rvqb_fn_release_tmp_d_string)(void *, struct d_string *);
typedef struct d_strings *(*rvqb_fn_new_d_strings)(uint32_t);
typedef struct d_strings *(*rvqb_fn_new_sized_d_strings)(uint32_t, uint32_t);
typedef void (*rvqb_fn_free_d_strings)(struct d_strings *, int32_t);
typedef void (*rvqb_fn_clear_d_strings)(struct d_strings *);
typedef uint32_t (*rvqb_fn_append_d_strings)(struct d_strings *, const char *);
typedef uint32_t (*rvqb_fn_append_n_d_strings)(struct d_strings *, const char *, uint32_t);
typedef int32_t (*rvqb_fn_set_d_strings)(struct d_strings *, uint32_t, const char *);
typedef int32_t (*rvqb_fn_set_compact_d_strings)(struct d_strings *, uint32_t, const char *);
typedef const char *(*rvqb_fn_get_d_strings)(struct d_string *, const struct d_strings *, uint32_t);
typedef void (*rvqb_fn_swap_d_strings)(struct d_strings *, uint32_t, uint32_t);
typedef void (*rvqb_fn_remove_d_strings)(struct d_strings *, uint32_t);
typedef void (*rvqb_fn_remove_compact_d_strings)(struct d_strings *, uint32_t);
typedef int32_t (*rvqb_fn_concat_d_strings)(struct d_strings *, const struct d_strings *);
typedef void (*rvqb_fn_write_d_strings)(FILE *, const struct d_strings *);
typedef struct d_strings *(*rvqb_fn_read_into_d_strings)(struct d_strings *, FILE *);
typedef struct d_strings *(*rvqb_fn_clone_d_strings)(const struct d_strings *);
typedef void (*rvqb_fn_join_d_strings)(const struct d_strings *, struct d_string *, char, int32_t);
typedef struct d_strings *(*rvqb_fn_take_d_strings_pool)(struct object_pool *);
typedef void (*rvqb_fn_free_d_strings_pool)(struct object_pool *, int32_t);
typedef struct d_ustring *(*rvqb_fn_new_d_ustring)(uint32_t);
typedef int32_t (*rvqb_fn_reserve_d_ustring)(struct d_ustring *, uint32_t);
typedef void (*rvqb_fn_clear_d_ustring)(struct d_ustring *);
typedef int32_t (*rvqb_fn_set_n_d_ustring)(struct d_ustring *, const uint16_t *, uint32_t);
typedef uint16_t *(*rvqb_fn_append_d_ustring)(struct d_ustring *, const uint16_t *);
typedef uint32_t (*rvqb_fn_append_char_d_ustring)(struct d_ustring *, uint16_t);
typedef void (*rvqb_fn_append_chars_d_ustring)(struct d_ustring *, const char *);
typedef uint32_t (*rvqb_fn_write_d_ustring)(const struct d_ustring *, FILE *, int32_t);
typedef int32_t (*rvqb_fn_read_line_d_ustring)(struct d_ustring *, FILE *, int32_t *);
typedef int32_t (*rvqb_fn_test_control)(int64_t, int64_t, int64_t);
typedef const char *(*rvqb_fn_get_lib_version)(void);
typedef void (*rvqb_fn_pparg)(int32_t, char **);
typedef void (*rvqb_fn_pparg_internal)(int32_t *, char ***);
typedef char *(*rvqb_fn_get_case_semantic_dided_info)(const struct dided_info *);
typedef char *(*rvqb_fn_get_language_dided_info)(const struct dided_info *);
typedef char *(*rvqb_fn_get_lex_syntax_dided_info)(const struct dided_info *);
typedef char *(*rvqb_fn_get_macro_dir_dided_info)(const struct dided_info *);
typedef char *(*rvqb_fn_get_mdic_dided_info)(const struct dided_info *);
typedef char *(*rvqb_fn_get_otagger_dided_info)(const struct dided_info *);
typedef char *(*rvqb_fn_get_stem_dided_info)(const struct dided_info *);
typedef char *(*rvqb_fn_get_tkize_type_dided_info)(const struct dided_info *);
typedef char *(*rvqb_fn_get_wdic_dided_info)(const struct dided_info *);
typedef char *(*rvqb_fn_get_wtagger_dided_info)(const struct dided_info *);
typedef void (*rvqb_fn_free_dided_info)(struct dided_info *, int32_t);
typedef struct dided_info *(*rvqb_fn_lingparg)(int32_t, char **);
typedef void (*rvqb_fn_print_dided_info)(FILE *, const struct dided_info *);
typedef struct id_table *(*rvqb_fn_new_id_table)(int32_t);
typedef int32_t (*rvqb_fn_put_id_table)(struct id_table *, uint32_t, uint32_t, const void *);
typedef uint32_t (*rvqb_fn_get_all_id_table)(struct d_strings *, uint32_t, const struct id_table *, struct d_string *);
typedef void (*rvqb_fn_free_id_table)(struct id_table *);
typedef uint64_t (*rvqb_fn_read_stream_d_string)(struct d_string *, FILE *);
typedef int32_t (*rvqb_fn_load_binary_file_d_string)(struct d_string *, const char *);
typedef int32_t (*rvqb_fn_load_utf8_path_d_string)(struct d_string *, const char *);
typedef int32_t (*rvqb_fn_internal_load_filename_d_string)(struct d_string *, const char *);
typedef int32_t (*rvqb_fn_load_file_d_string)(struct d_string *, const char *);
typedef int32_t (*rvqb_fn_load_file_allow_empty_d_string)(struct d_string *, const char *);
typedef int32_t (*rvqb_fn_read_line_d_string)(struct d_string *, FILE *);
typedef uint64_t (*rvqb_fn_read_n_d_string)(struct d_string *, uint64_t, FILE *);
typedef uint32_t (*rvqb_fn_split_keep_empty_d_strings)(struct d_strings *, const char *, char);
typedef uint32_t (*rvqb_fn_split_d_strings)(struct d_strings *, const char *, char);
typedef uint32_t (*rvqb_fn_split_escaped_d_strings)(struct d_strings *, const char *, char, char);
typedef struct file_info *(*rvqb_fn_new_file_info)(void);
typedef int32_t (*rvqb_fn_is_directory)(const char *);
typedef struct file_info *(*rvqb_fn_get_file_info_fd)(int32_t);
typedef uint64_t (*rvqb_fn_qb_get_file_size_fd)(int32_t);
typedef struct file_info *(*rvqb_fn_get_file_info)(const char *);
typedef struct file_info *(*rvqb_fn_get_file_info_utf8)(const char *);
typedef int32_t (*rvqb_fn_is_regular_file)(const char *);
typedef int32_t (*rvqb_fn_is_empty_file)(const char *);
typedef struct file_info *(*rvqb_fn_get_file_info_stream)(FILE *);
typedef uint64_t (*rvqb_fn_qb_get_file_size_fp)(FILE *);
typedef uint32_t (*rvqb_fn_get_reserved_flag_file_info)(struct file_info *);
typedef uint64_t (*rvqb_fn_qb_get_file_size)(const char *);
typedef int32_t (*rvqb_fn_reset_file_info)(struct file_info *);
typedef void (*rvqb_fn_free_file_info)(struct file_info *);
typedef int64_t (*rvqb_fn_get_access_time_file_info)(struct file_info *);
typedef int64_t (*rvqb_fn_get_creation_time_file_info)(struct file_info *);
typedef const char *(*rvqb_fn_get_text2_file_info)(struct file_info *);
typedef int64_t (*rvqb_fn_get_modification_time_file_info)(struct file_info *);
typedef uint32_t (*rvqb_fn_get_number2_file_info)(struct file_info *);
typedef uint64_t (*rvqb_fn_get_size_file_info)(struct file_info *);
typedef const char *(*rvqb_fn_get_text1_file_info)(struct file_info *);
typedef int32_t (*rvqb_fn_fill_file_info_fd)(struct file_info *, int32_t);
typedef int32_t (*rvqb_fn_fill_file_info)(struct file_info *, const char *);
typedef int32_t (*rvqb_fn_fill_file_info_utf8)(struct file_info *, const char *);
typedef int32_t (*rvqb_fn_fill_file_info_stream)(struct file_info *, FILE *);
typedef int32_t (*rvqb_fn_create_dirs_path)(const char *, uint32_t, int32_t);
typedef int32_t (*rvqb_fn_create_dirs_path_status)(const char *, uint32_t, int32_t);
typedef int32_t (*rvqb_fn_remove_dir_tree)(const char *, int32_t);
typedef int32_t (*rvqb_fn_create_dirs)(const char *, int32_t);
typedef int32_t (*rvqb_fn_create_dirs_utf8)(const char *, int32_t);
typedef int32_t (*rvqb_fn_list_dir)(const char *, struct d_strings *, struct d_strings *);
typedef int32_t (*rvqb_fn_list_dir_utf8)(const char *, struct d_strings *, struct d_strings *);
typedef void (*rvqb_fn_create_parent_dirs)(const char *);
typedef void (*rvqb_fn_create_parent_dirs_utf8)(const char *);
typedef int32_t (*rvqb_fn_create_temp_file)(struct d_string *, FILE **, int32_t *);
typedef const char *(*rvqb_fn_make_temp_name)(const char *, struct d_string *);
typedef const char *(*rvqb_fn_make_temp_dir)(struct d_string *);
typedef double (*rvqb_fn_get_time_seconds)(void);
typedef void (*rvqb_fn_sleep_microseconds)(uint32_t);
typedef void (*rvqb_fn_yield_processor)(void);
typedef int32_t (*rvqb_fn_copy_file_whole)(const char *, const char *);
typedef void (*rvqb_fn_fold_key_string)(const char *, uint32_t, uint8_t *);
typedef void (*rvqb_fn_fold_key_string_to)(const char *, void *, uint8_t *, uint32_t);
typedef char *(*rvqb_fn_digest_to_hex)(const uint8_t *);
typedef const char *(*rvqb_fn_get_dirname_path)(struct d_string *, const char *);
typedef const char *(*rvqb_fn_prepend_dir_path)(struct d_string *, const char *);
typedef const char *(*rvqb_fn_join_path)(struct d_string *, const char *, const char *);
typedef const char *(*rvqb_fn_resolve_windows_path)(struct d_string *, const char *, const char *);
typedef int32_t (*rvqb_fn_is_absolute_windows_path)(const char *);
typedef const char *(*rvqb_fn_get_cwd_utf8)(struct d_string *);
typedef int32_t (*rvqb_fn_file_exists)(const char *);
typedef int32_t (*rvqb_fn_copy_file)(const char *, const char *);
typedef int32_t (*rvqb_fn_move_file_path)(const char *, const char *);
typedef void (*rvqb_fn_print_date_time)(FILE *);
typedef char *(*rvqb_fn_cut_line_end)(char *);
typedef FILE *(*rvqb_fn_open_stream)(const char *, const char *);
typedef FILE *(*rvqb_fn_open_stream_utf8)(const char *, const char *);
typedef int32_t (*rvqb_fn_flush_stream)(FILE *);
typedef int32_t (*rvqb_fn_close_stream)(FILE *);
typedef int32_t (*rvqb_fn_remove_file)(const char *);
typedef int32_t (*rvqb_fn_rename_file)(const char *, const char *);
typedef int32_t (*rvqb_fn_printf_stream)(FILE *, const char *, ...);
typedef int32_t (*rvqb_fn_getc_stream)(FILE *);
typedef char *(*rvqb_fn_gets_stream)(char *, int32_t, FILE *);
typedef int32_t (*rvqb_fn_putc_stream)(int32_t, FILE *);
typedef int32_t (*rvqb_fn_puts_stream)(const char *, FILE *);
typedef int32_t (*rvqb_fn_ungetc_stream)(int32_t, FILE *);
typedef uint64_t (*rvqb_fn_read_stream)(void *, uint64_t, uint64_t, FILE *);
typedef uint64_t (*rvqb_fn_write_stream)(const void *, uint64_t, uint64_t, FILE *);
typedef int32_t (*rvqb_fn_seek_stream)(FILE *, int32_t, int32_t);
typedef int32_t (*rvqb_fn_tell_stream)(FILE *);
typedef void (*rvqb_fn_rewind_stream)(FILE *);
typedef char *(*rvqb_fn_copy_string)(char *, const char *);
typedef char *(*rvqb_fn_copy_n_string)(char *, const char *, uint64_t);
typedef char *(*rvqb_fn_append_string)(char *, const char *);
typedef char *(*rvqb_fn_append_n_string)(char *, const char *, uint64_t);
typedef int32_t (*rvqb_fn_compare_string)(const char *, const char *);
typedef int32_t (*rvqb_fn_compare_n_string)(const char *, const char *, uint64_t);
typedef char *(*rvqb_fn_find_char_string)(const char *, int32_t);
typedef char *(*rvqb_fn_find_last_char_string)(const char *, int32_t);
typedef uint64_t (*rvqb_fn_span_string)(const char *, const char *);
typedef uint64_t (*rvqb_fn_span_not_string)(const char *, const char *);
typedef char *(*rvqb_fn_find_any_string)(const char *, const char *);
typedef char *(*rvqb_fn_find_string)(const char *, const char *);
typedef uint64_t (*rvqb_fn_length_string)(const char *);
typedef void *(*rvqb_fn_copy_bytes)(void *, const void *, uint64_t);
typedef void *(*rvqb_fn_move_bytes)(void *, const void *, uint64_t);
typedef int32_t (*rvqb_fn_compare_bytes)(const void *, const void *, uint64_t);
typedef void *(*rvqb_fn_find_byte)(const void *, int32_t, uint64_t);
typedef void *(*rvqb_fn_set_bytes)(void *, int32_t, uint64_t);
typedef double (*rvqb_fn_parse_double_string)(const char *);
typedef int32_t (*rvqb_fn_parse_int_string)(const char *);
typedef double (*rvqb_fn_parse_double_end_string)(const char *, char **);
typedef int32_t (*rvqb_fn_parse_long_string)(const char *, char **, int32_t);
typedef uint32_t (*rvqb_fn_parse_ulong_string)(const char *, char **, int32_t);
typedef const char *(*rvqb_fn_encode_base64_like)(const void *, uint64_t, struct d_string *);
typedef void (*rvqb_fn_decode_base64)(const char *, int32_t, struct d_string *);
typedef const char *(*rvqb_fn_escape_string)(const char *, struct d_string *);
typedef const char *(*rvqb_fn_unescape_string)(const char *, struct d_string *);
typedef int32_t (*rvqb_fn_append_printf_file)(const char *, const char *, ...);
typedef int32_t (*rvqb_fn_append_text_file)(const char *, const char *);
typedef int32_t (*rvqb_fn_append_uint_file)(const char *, uint32_t);
typedef int32_t (*rvqb_fn_append_double_file)(const char *, double);
typedef int32_t (*rvqb_fn_append_bytes_file)(const char *, const void *, uint64_t, int32_t);
typedef int32_t (*rvqb_fn_compare_nocase_string)(const char *, const char *);
typedef int32_t (*rvqb_fn_compare_nocase_n_string)(const char *, const char *, uint64_t);
typedef char *(*rvqb_fn_next_token_string)(char *, const char *, char **);
typedef char *(*rvqb_fn_split_token_string)(char **, const char *);
typedef void (*rvqb_fn_add_ref_alph_o)(struct alph_o *);
typedef void (*rvqb_fn_clear_alph_o)(struct alph_o *);
typedef uint32_t (*rvqb_fn_str_alph_o)(struct alph_o *, struct d_string *, uint32_t);
typedef uint32_t (*rvqb_fn_add_alph_o)(struct alph_o *, const char *);
typedef uint32_t (*rvqb_fn_find_alph_o)(struct alph_o *, const char *);
typedef void (*rvqb_fn_release_alph_o)(struct alph_o *, int32_t);
typedef void (*rvqb_fn_write_alph_o)(FILE *, struct alph_o *);
typedef uint32_t (*rvqb_fn_get_keys_hash_long)(struct int_array *, struct hash_long *);
typedef struct hash_long *(*rvqb_fn_take_hash_long_pool)(struct object_pool *);
typedef void (*rvqb_fn_free_hash_long_pool)(struct object_pool *, int32_t);
typedef uint32_t (*rvqb_fn_get_size_hash_long)(struct hash_long *);
typedef void (*rvqb_fn_release_hash_long)(struct hash_long *, int32_t);
typedef void (*rvqb_fn_clear_hash_long)(struct hash_long *);
typedef void (*rvqb_fn_dump_hash_long)(struct hash_long *);
typedef void (*rvqb_fn_free_hash_long)(struct hash_long *);
typedef uint32_t (*rvqb_fn_set_hash_long)(struct hash_long *, uint32_t, uint32_t);
typedef int32_t (*rvqb_fn_update_hash_long)(struct hash_long *, uint32_t, uint32_t);
typedef uint32_t (*rvqb_fn_remove_hash_long)(struct hash_long *, uint32_t);
typedef struct hash_long *(*rvqb_fn_read_hash_long)(FILE *);
typedef struct hash_long *(*rvqb_fn_new_hash_long)(uint32_t);
typedef uint32_t (*rvqb_fn_find_hash_long)(uint32_t, struct hash_long *);
typedef void (*rvqb_fn_print_hash_long)(FILE *, struct hash_long *);
typedef void (*rvqb_fn_write_hash_long)(FILE *, struct hash_long *);
typedef uint32_t (*rvqb_fn_get_svalue_hash_string)(struct d_string *, const char *, struct hash_string *);
typedef uint32_t (*rvqb_fn_foreach_hash_string)(struct hash_string *, int32_t (*)(const uint8_t *, uint32_t, uint32_t, void *), void *);
typedef void (*rvqb_fn_clear_hash_string)(struct hash_string *);
typedef void (*rvqb_fn_free_hash_string)(struct hash_string *);
typedef uint32_t (*rvqb_fn_set_svalue_hash_string)(struct hash_string *, const char *, const char *);
typedef uint32_t (*rvqb_fn_set_hash_string)(struct hash_string *, const char *, uint32_t);
typedef int32_t (*rvqb_fn_update_hash_string)(struct hash_string *, const char *, uint32_t);
typedef uint32_t (*rvqb_fn_remove_hash_string)(struct hash_string *, const char *);
typedef uint32_t (*rvqb_fn_remove_bytes_hash_string)(struct hash_string *, const void *, uint32_t);
typedef uint32_t (*rvqb_fn_set_bytes_hash_string)(struct hash_string *, const void *, uint32_t, uint32_t);
typedef uint32_t (*rvqb_fn_set_num_hash_string)(struct hash_string *, uint32_t, const char *, uint32_t);
typedef void (*rvqb_fn_release_hash_string)(struct hash_string *, int32_t);
typedef struct hash_string *(*rvqb_fn_read_hash_string)(FILE *);
typedef struct hash_string *(*rvqb_fn_new_hash_string)(uint32_t, int32_t);
typedef uint32_t (*rvqb_fn_find_hash_string)(const char *, struct hash_string *);
typedef uint32_t (*rvqb_fn_find_or_add_hash_string)(const char *, struct hash_string *);
typedef uint32_t (*rvqb_fn_find_bytes_hash_string)(const void *, uint32_t, struct hash_string *);
typedef void (*rvqb_fn_write_hash_string)(FILE *, struct hash_string *);
typedef uint32_t (*rvqb_fn_find_num_hash_string)(uint32_t, const char *, struct hash_string *);
typedef struct string_map *(*rvqb_fn_new_string_map)(void);
typedef void (*rvqb_fn_clear_string_map)(struct string_map *);
typedef uint32_t (*rvqb_fn_get_count_string_map)(void *);
typedef int32_t (*rvqb_fn_remove_string_map)(struct string_map *, const char *);
typedef int32_t (*rvqb_fn_set_value_string_map)(struct string_map *, const char *, const char *);
typedef const char *(*rvqb_fn_get_key_string_map)(struct string_map *, uint32_t);
typedef void (*rvqb_fn_release_string_map)(struct string_map *, int32_t);
typedef const char *(*rvqb_fn_find_value_string_map)(const char *, struct string_map *);
typedef int32_t (*rvqb_fn_get_value_string_map)(struct d_string *, const char *, struct string_map *);
typedef int32_t (*rvqb_fn_get_pair_string_map)(struct d_string *, struct d_string *, struct string_map *, uint32_t);
typedef uint64_t (*rvqb_fn_serialize_g_hash_long)(void *, struct g_hash_long *);
typedef uint64_t (*rvqb_fn_size_serialized_g_hash_long)(struct g_hash_long *);
typedef struct g_hash_long *(*rvqb_fn_offset_pointers_g_hash_long)(struct g_hash_long *, uint64_t, int32_t);
typedef struct g_hash_long *(*rvqb_fn_load_g_hash_long)(const char *);
typedef uint32_t (*rvqb_fn_get_size_g_hash_long)(struct g_hash_long *);
typedef void (*rvqb_fn_freeze_g_hash_long)(struct g_hash_long *);
typedef uint32_t (*rvqb_fn_set_g_hash_long)(struct g_hash_long *, uint32_t, uint32_t);
typedef struct g_hash_long *(*rvqb_fn_read_g_hash_long)(FILE *);
typedef struct g_hash_long *(*rvqb_fn_new_g_hash_long)(uint32_t);
typedef uint32_t (*rvqb_fn_find_g_hash_long)(uint32_t, struct g_hash_long *);
typedef void (*rvqb_fn_write_g_hash_long)(FILE *, struct g_hash_long *);
typedef void (*rvqb_fn_free_g_hash_long)(struct g_hash_long *);
typedef void (*rvqb_fn_release_g_hash_long)(struct g_hash_long *, int32_t);
typedef uint64_t (*rvqb_fn_serialize_g_hash_string)(void *, struct g_hash_string *);
typedef uint64_t (*rvqb_fn_size_serialized_g_hash_string)(struct g_hash_string *);
typedef struct g_hash_string *(*rvqb_fn_offset_pointers_g_hash_string)(struct g_hash_string *, uint64_t, int32_t);
typedef struct g_hash_string *(*rvqb_fn_merge_g_hash_string)(struct g_hash_string *, struct g_hash_string *);
typedef void (*rvqb_fn_freeze_g_hash_string)(struct g_hash_string *);
typedef uint32_t (*rvqb_fn_set_g_hash_string)(struct g_hash_string *, const char *, uint32_t);
typedef uint32_t (*rvqb_fn_set_svalue_g_hash_string)(struct g_hash_string *, const char *, const char *);
typedef void (*rvqb_fn_release_g_hash_string)(struct g_hash_string *, int32_t);
typedef struct g_hash_string *(*rvqb_fn_read_g_hash_string)(FILE *);
typedef struct g_hash_string *(*rvqb_fn_new_g_hash_string)(uint32_t, int32_t);
typedef uint32_t (*rvqb_fn_find_g_hash_string)(const char *, struct g_hash_string *);
typedef void (*rvqb_fn_write_g_hash_string)(FILE *, struct g_hash_string *);
typedef uint32_t (*rvqb_fn_get_svalue_static_hash_string)(struct d_string *, const char *, struct static_hash_string *);
typedef struct static_hash_string *(*rvqb_fn_new_static_hash_string)(struct hash_string *);
typedef struct ml_hash_string *(*rvqb_fn_new_ml_hash_string)(void);
typedef struct ml_hash_string *(*rvqb_fn_read_ml_hash_string)(FILE *);
typedef void (*rvqb_fn_free_ml_hash_string)(struct ml_hash_string *);
typedef void (*rvqb_fn_write_ml_hash_string)(struct ml_hash_string *, FILE *);
typedef uint64_t (*rvqb_fn_remove_ml_hash_string)(struct ml_hash_string *, const char *);
typedef uint64_t (*rvqb_fn_find_ml_hash_string)(struct ml_hash_string *, const char *);
typedef uint64_t (*rvqb_fn_add_ml_hash_string)(struct ml_hash_string *, const char *, uint64_t, int32_t);
typedef void (*rvqb_fn_free_stack)(void *);
typedef int32_t (*rvqb_fn_pop_int_stack)(struct int_stack *);
typedef void (*rvqb_fn_push_int_stack)(struct int_stack *, int32_t);
typedef struct int_stack *(*rvqb_fn_new_int_stack)(uint32_t);
typedef struct ptr_stack *(*rvqb_fn_new_ptr_stack)(uint32_t);
typedef uint32_t (*rvqb_fn_get_count_stack)(const void *);
typedef int32_t (*rvqb_fn_is_empty_stack)(const void *);
typedef void *(*rvqb_fn_pop_ptr_stack)(struct ptr_stack *);
typedef void *(*rvqb_fn_top_ptr_stack)(const struct ptr_stack *);
typedef void *(*rvqb_fn_peek_ptr_stack)(const struct ptr_stack *, uint32_t);
typedef void (*rvqb_fn_push_ptr_stack)(struct ptr_stack *, void *);
typedef uint32_t (*rvqb_fn_set_top_ptr_stack)(struct ptr_stack *, void *);
typedef struct string_stack *(*rvqb_fn_new_string_stack)(uint32_t);
typedef void (*rvqb_fn_clear_string_stack)(struct string_stack *);
typedef uint32_t (*rvqb_fn_get_count_string_stack)(const struct string_stack *);
typedef void (*rvqb_fn_free_string_stack)(struct string_stack *);
typedef const char *(*rvqb_fn_pop_string_stack)(struct string_stack *);
typedef const char *(*rvqb_fn_top_string_stack)(const struct string_stack *);
typedef const char *(*rvqb_fn_peek_string_stack)(const struct string_stack *, uint32_t);
typedef void (*rvqb_fn_push_string_stack)(struct string_stack *, const char *);
typedef int32_t (*rvqb_fn_is_empty_string_stack)(const struct string_stack *);
typedef int32_t (*rvqb_fn_is_empty_double_heap)(const struct double_heap *);
typedef uint32_t (*rvqb_fn_push_double_heap)(struct double_heap *, double, uint32_t);
typedef double (*rvqb_fn_pop_double_heap)(struct double_heap *, uint32_t *);
typedef double (*rvqb_fn_top_double_heap)(const struct double_heap *, uint32_t *);
typedef void (*rvqb_fn_release_int_heap)(void *, int32_t);
typedef struct double_heap *(*rvqb_fn_new_max_double_heap)(uint32_t);
typedef struct double_heap *(*rvqb_fn_new_min_double_heap)(uint32_t);
typedef void (*rvqb_fn_set_capacity_pqueue)(struct pqueue *, uint32_t);
typedef int32_t (*rvqb_fn_remove_pqueue)(struct pqueue *, uint32_t, void *);
typedef int32_t (*rvqb_fn_push_pqueue)(struct pqueue *, uint32_t, void *);
typedef void (*rvqb_fn_free_pqueue)(struct pqueue *);
typedef int32_t (*rvqb_fn_pop_pqueue)(uint32_t *, void **, struct pqueue *);
typedef struct pqueue *(*rvqb_fn_new_pqueue)(uint32_t, int32_t (*)(const void *, const void *));
typedef void (*rvqb_fn_clear_pqueue)(struct pqueue *);
typedef void (*rvqb_fn_print_ptr_heap)(const struct ptr_heap *);
typedef void (*rvqb_fn_free_ptr_heap)(struct ptr_heap *);
typedef int32_t (*rvqb_fn_is_empty_ptr_heap)(const struct ptr_heap *);
typedef void *(*rvqb_fn_pop_ptr_heap)(struct ptr_heap *);
typedef int32_t (*rvqb_fn_push_ptr_heap)(struct ptr_heap *, void *, uint64_t);
typedef void (*rvqb_fn_set_compare_ptr_heap)(struct ptr_heap *, int32_t (*)(const void *, const void *));
typedef int32_t (*rvqb_fn_drain_ptr_heap)(struct ptr_heap *, void (*)(void *));
typedef struct ptr_heap *(*rvqb_fn_new_ptr_heap)(int32_t (*)(const void *, const void *));
typedef void (*rvqb_fn_clear_elt_vector)(struct elt_vector *);
typedef int32_t (*rvqb_fn_reserve_elt_vector)(struct elt_vector *, uint64_t);
typedef struct elt_vector *(*rvqb_fn_new_elt_vector)(uint64_t);
typedef struct elt_vector *(*rvqb_fn_copy_elt_vector)(const struct elt_vector *);
typedef void (*rvqb_fn_add_items_sorted_list)(void *, uint32_t, uint32_t, int32_t (*)(const void *, const void *), struct sorted_list *);
typedef int32_t (*rvqb_fn_is_empty_sorted_list)(const struct sorted_list *);
typedef void *(*rvqb_fn_pop_sorted_list)(struct sorted_list *);
typedef void *(*rvqb_fn_top_sorted_list)(const struct sorted_list *);
typedef uint32_t (*rvqb_fn_push_sorted_list)(struct sorted_list *, void *);
typedef void (*rvqb_fn_sift_down_sorted_list)(struct sorted_list *, uint32_t);
typedef void (*rvqb_fn_sift_down_with_data_sorted_list)(struct sorted_list *, uint32_t);
typedef void (*rvqb_fn_release_sorted_list)(struct sorted_list *, int32_t);
typedef struct sorted_list *(*rvqb_fn_new_sorted_list)(uint32_t, int32_t (*)(const void *, const void *));
typedef struct sorted_list *(*rvqb_fn_new_min_sorted_list)(uint32_t, int32_t (*)(const void *, const void *));
typedef void (*rvqb_fn_heap_sort_with_callbacks)(uint32_t, int32_t (*)(uint32_t, uint32_t, void *), void (*)(uint32_t, uint32_t, void *), void *);
typedef void (*rvqb_fn_sort_with_callbacks)(uint32_t, int32_t (*)(uint32_t, uint32_t, void *), void (*)(uint32_t, uint32_t, void *), void *);
typedef void (*rvqb_fn_quick_sort_with_callbacks)(uint32_t, int32_t (*)(uint32_t, uint32_t, void *), void (*)(uint32_t, uint32_t, void *), void *);
typedef int32_t (*rvqb_fn_t_sort)(const char *, const char *, int32_t, int32_t, int32_t, uint32_t);
typedef struct scratch_pool *(*rvqb_fn_new_scratch_pool)(void);
typedef struct d_strings *(*rvqb_fn_take_string_table_scratch_pool)(struct scratch_pool *);
typedef struct array_2d *(*rvqb_fn_take_pointer_array_scratch_pool)(struct scratch_pool *);
typedef struct int_array *(*rvqb_fn_take_int_array_scratch_pool)(struct scratch_pool *);
typedef struct hash_string *(*rvqb_fn_take_hash_string_scratch_pool)(struct scratch_pool *);
typedef struct d_ustring *(*rvqb_fn_take_ustring_scratch_pool)(struct scratch_pool *);
typedef uint32_t (*rvqb_fn_recycle_pointer_array_scratch_pool)(void *, struct array_2d *);
typedef uint32_t (*rvqb_fn_recycle_int_array_scratch_pool)(struct scratch_pool *, struct int_array *);
typedef uint32_t (*rvqb_fn_recycle_string_table_scratch_pool)(void *, struct d_strings *);
typedef uint32_t (*rvqb_fn_recycle_ustring_scratch_pool)(void *, struct d_ustring *);
typedef uint32_t (*rvqb_fn_recycle_hash_string_scratch_pool)(struct scratch_pool *, struct hash_string *);
typedef void (*rvqb_fn_release_scratch_pool)(struct scratch_pool *, int32_t);
typedef pthread_mutex_t *(*rvqb_fn_new_mutex)(void);
typedef void (*rvqb_fn_free_mutex)(pthread_mutex_t *);
typedef struct mutex_cond *(*rvqb_fn_new_mutex_cond)(void);
typedef void (*rvqb_fn_free_mutex_cond)(struct mutex_cond *);
typedef int32_t (*rvqb_fn_lock_mutex_cond)(void *);
typedef int32_t (*rvqb_fn_unlock_mutex_cond)(void *);
typedef int32_t (*rvqb_fn_wait_mutex_cond)(struct mutex_cond *);
typedef int32_t (*rvqb_fn_timed_wait_mutex_cond)(struct mutex_cond *, uint32_t);
typedef int32_t (*rvqb_fn_signal_mutex_cond)(struct mutex_cond *);
typedef int32_t (*rvqb_fn_broadcast_mutex_cond)(struct mutex_cond *);
typedef struct rw_lock *(*rvqb_fn_new_rw_lock)(void);
typedef void (*rvqb_fn_free_rw_lock)(struct rw_lock *);
typedef void (*rvqb_fn_read_lock_rw_lock)(struct rw_lock *);
typedef void (*rvqb_fn_read_unlock_rw_lock)(struct rw_lock *);
typedef void (*rvqb_fn_write_lock_rw_lock)(struct rw_lock *);
typedef void (*rvqb_fn_write_unlock_rw_lock)(struct rw_lock *);
typedef int32_t (*rvqb_fn_timed_read_lock_rw_lock)(struct rw_lock *, uint32_t);
typedef int32_t (*rvqb_fn_timed_write_lock_rw_lock)(struct rw_lock *, uint32_t);
typedef int32_t (*rvqb_fn_try_write_lock_rw_lock)(struct rw_lock *);
typedef int32_t (*rvqb_fn_timed_try_write_lock_rw_lock)(struct rw_lock *, uint32_t);
typedef struct posix_rw_lock *(*rvqb_fn_new_posix_rw_lock)(void);
typedef int32_t (*rvqb_fn_init_posix_rw_lock)(struct posix_rw_lock *);
typedef int32_t (*rvqb_fn_destroy_posix_rw_lock)(struct posix_rw_lock *);
typedef int32_t (*rvqb_fn_free_posix_rw_lock)(struct posix_rw_lock *);
typedef int32_t (*rvqb_fn_read_lock_posix_rw_lock)(struct posix_rw_lock *);
typedef int32_t (*rvqb_fn_write_lock_posix_rw_lock)(struct posix_rw_lock *);
typedef int32_t (*rvqb_fn_unlock_posix_rw_lock)(struct posix_rw_lock *);
typedef struct int_queue *(*rvqb_fn_new_int_queue)(uint32_t, int32_t, int32_t);
typedef struct int_queue *(*rvqb_fn_new_fixed_int_queue)(uint32_t);
typedef void (*rvqb_fn_release_int_queue)(struct int_queue *, int32_t);
typedef int32_t (*rvqb_fn_push_int_queue)(struct int_queue *, int32_t);
typedef int32_t (*rvqb_fn_try_pop_int_queue)(struct int_queue *, int32_t *);
typedef int32_t (*rvqb_fn_pop_int_queue)(struct int_queue *, int32_t *);
typedef int32_t (*rvqb_fn_timed_pop_int_queue)(struct int_queue *, int32_t *, int32_t);
typedef uint32_t (*rvqb_fn_count_int_queue)(struct int_queue *);
typedef uint64_t *(*rvqb_fn_start_thread)(void *(*)(void *), void *);
typedef uint64_t *(*rvqb_fn_start_detached_thread)(void *(*)(void *), void *);
typedef int32_t (*rvqb_fn_join_thread)(uint64_t *);
typedef int32_t (*rvqb_fn_cancel_thread)(uint64_t *);
typedef void (*rvqb_fn_set_cancel_state_thread)(int32_t);
typedef void (*rvqb_fn_init_file_rwlock_manager)(void);
typedef void (*rvqb_fn_free_file_rwlock_manager)(void);
typedef void (*rvqb_fn_sleep_milliseconds)(int32_t);
typedef void (*rvqb_fn_sleep_tenth_second)(void);
typedef struct QB_TIME *(*rvqb_fn_new_qb_time)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const char *);
typedef struct QB_TIME *(*rvqb_fn_new_now_qb_time)(const char *);
typedef struct QB_TIME *(*rvqb_fn_new_from_seconds_qb_time)(int64_t, const char *);
typedef struct QB_TIME *(*rvqb_fn_new_from_text_qb_time)(const char *, const char *, const char *);
typedef void (*rvqb_fn_free_time_record)(struct QB_TIME *);
typedef int32_t (*rvqb_fn_get_year_qb_time)(struct QB_TIME *);
typedef int32_t (*rvqb_fn_get_month_qb_time)(struct QB_TIME *);
typedef int32_t (*rvqb_fn_get_day_qb_time)(struct QB_TIME *);
typedef int32_t (*rvqb_fn_get_hour_qb_time)(struct QB_TIME *);
typedef int32_t (*rvqb_fn_get_minute_qb_time)(struct QB_TIME *);
typedef int32_t (*rvqb_fn_get_second_qb_time)(struct QB_TIME *);
typedef int32_t (*rvqb_fn_get_weekday_qb_time)(struct QB_TIME *);
typedef int64_t (*rvqb_fn_get_seconds_qb_time)(struct QB_TIME *);
typedef void (*rvqb_fn_set_year_qb_time)(struct QB_TIME *, int32_t);
typedef void (*rvqb_fn_set_month_qb_time)(struct QB_TIME *, int32_t);
typedef void (*rvqb_fn_set_day_qb_time)(struct QB_TIME *, int32_t);
typedef void (*rvqb_fn_set_hour_qb_time)(struct QB_TIME *, int32_t);
typedef void (*rvqb_fn_set_minute_qb_time)(struct QB_TIME *, int32_t);
typedef void (*rvqb_fn_set_second_qb_time)(struct QB_TIME *, int32_t);
typedef void (*rvqb_fn_set_weekday_qb_time)(struct QB_TIME *, int32_t);
typedef void (*rvqb_fn_set_julian_day_qb_time)(struct QB_TIME *, int32_t);
typedef void (*rvqb_fn_set_all_qb_time)(struct QB_TIME *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef void (*rvqb_fn_set_now_qb_time)(struct QB_TIME *);
typedef void (*rvqb_fn_set_seconds_qb_time)(struct QB_TIME *, int64_t);
typedef void (*rvqb_fn_set_zone_qb_time)(struct QB_TIME *, const char *);
typedef void (*rvqb_fn_add_qb_time)(struct QB_TIME *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef void (*rvqb_fn_subtract_qb_time)(struct QB_TIME *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef void (*rvqb_fn_add_delta_qb_time)(struct QB_TIME *, struct QB_TIME_DELTA *);
typedef void (*rvqb_fn_subtract_delta_qb_time)(struct QB_TIME *, struct QB_TIME_DELTA *);
typedef char *(*rvqb_fn_format_qb_time)(struct QB_TIME *, const char *, struct d_string *);
typedef char *(*rvqb_fn_print_qb_time)(struct QB_TIME *, struct d_string *);
typedef int32_t (*rvqb_fn_reserved_qb_time)(void);
typedef struct QB_TIME_DELTA *(*rvqb_fn_new_qb_time_delta)(void);
typedef int32_t (*rvqb_fn_clear_qb_time_delta)(struct QB_TIME_DELTA *);
typedef void (*rvqb_fn_free_qb_time_delta)(struct QB_TIME_DELTA *);
typedef int32_t (*rvqb_fn_get_days_qb_time_delta)(struct QB_TIME_DELTA *);
typedef int32_t (*rvqb_fn_get_hours_qb_time_delta)(struct QB_TIME_DELTA *);
typedef int32_t (*rvqb_fn_get_minutes_qb_time_delta)(struct QB_TIME_DELTA *);
typedef int32_t (*rvqb_fn_get_seconds_qb_time_delta)(struct QB_TIME_DELTA *);
typedef void (*rvqb_fn_set_days_qb_time_delta)(struct QB_TIME_DELTA *, int32_t);
typedef void (*rvqb_fn_set_hours_qb_time_delta)(struct QB_TIME_DELTA *, int32_t);
typedef void (*rvqb_fn_set_minutes_qb_time_delta)(struct QB_TIME_DELTA *, int32_t);
typedef void (*rvqb_fn_set_difference_qb_time_delta)(struct QB_TIME_DELTA *, struct QB_TIME *, struct QB_TIME *);
typedef char *(*rvqb_fn_print_qb_time_delta)(struct QB_TIME_DELTA *, struct d_string *);
typedef struct qb_time_pool *(*rvqb_fn_new_qb_time_pool)(void);
typedef void (*rvqb_fn_free_qb_time_pool)(struct qb_time_pool *);
typedef struct QB_TIME *(*rvqb_fn_take_now_qb_time_pool)(struct qb_time_pool *, const char *);
typedef struct QB_TIME *(*rvqb_fn_take_seconds_qb_time_pool)(struct qb_time_pool *, int64_t, const char *);
typedef struct QB_TIME *(*rvqb_fn_take_qb_time_pool)(struct qb_time_pool *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const char *);
typedef struct QB_TIME *(*rvqb_fn_take_parsed_qb_time_pool)(struct qb_time_pool *, const char *, const char *, const char *);
typedef void (*rvqb_fn_give_back_qb_time_pool)(struct qb_time_pool *, struct QB_TIME *);
typedef struct QB_TIME_DELTA *(*rvqb_fn_take_delta_qb_time_pool)(struct qb_time_pool *);
typedef void (*rvqb_fn_give_back_delta_qb_time_pool)(struct qb_time_pool *, struct QB_TIME_DELTA *);
typedef struct input_source *(*rvqb_fn_new_input_source)(void);
typedef int32_t (*rvqb_fn_skt_startup)(void);
typedef int32_t (*rvqb_fn_skt_cleanup)(void);
typedef int32_t (*rvqb_fn_qb_inet_ntop)(int32_t, const uint8_t *, struct d_string *);
typedef int32_t (*rvqb_fn_skt_read_block_after_wait)(void *, int32_t, int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_read_bytes_with_timeout)(void *, int32_t, int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_read_line_or_file)(struct d_string *, FILE *, int32_t);
typedef int32_t (*rvqb_fn_skt_read_line_echo)(struct d_string *, int32_t, FILE *);
typedef int64_t (*rvqb_fn_skt_read_to_end)(struct d_string *, int32_t, uint32_t);
typedef int64_t (*rvqb_fn_skt_read_to_end_with_timeout)(struct d_string *, int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_open)(const char *, int32_t);
typedef int32_t (*rvqb_fn_skt_open_with_timeout)(const char *, int32_t, uint32_t);
typedef void (*rvqb_fn_clear_input_source)(struct input_source *);
typedef void (*rvqb_fn_free_input_source)(struct input_source *);
typedef void (*rvqb_fn_set_file_input_source)(struct input_source *, FILE *);
typedef char *(*rvqb_fn_next_line_input_source)(struct input_source *, struct d_string *);
typedef void (*rvqb_fn_set_string_input_source)(struct input_source *, const char *);
typedef int32_t (*rvqb_fn_skt_read_text_to_end)(struct d_string *, int32_t, int32_t);
typedef int32_t (*rvqb_fn_skt_read_until_marker)(struct d_string *, const char *, int32_t);
typedef int32_t (*rvqb_fn_skt_read_line_with_timeout)(struct d_string *, int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_read_lf_line)(struct d_string *, int32_t);
typedef int32_t (*rvqb_fn_skt_read_line)(struct d_string *, int32_t);
typedef int32_t (*rvqb_fn_skt_read_bytes_to_end)(struct d_string *, int32_t);
typedef double (*rvqb_fn_skt_read_double)(int32_t);
typedef float (*rvqb_fn_skt_read_float)(int32_t);
typedef int32_t (*rvqb_fn_skt_read_int)(int32_t);
typedef int32_t (*rvqb_fn_skt_send_double)(int32_t, double);
typedef int32_t (*rvqb_fn_skt_send_double_with_timeout)(int32_t, double, uint32_t);
typedef int32_t (*rvqb_fn_skt_send_float)(int32_t, float);
typedef int32_t (*rvqb_fn_skt_send_float_with_timeout)(int32_t, float, uint32_t);
typedef int32_t (*rvqb_fn_skt_send_int)(int32_t, int32_t);
typedef int32_t (*rvqb_fn_skt_send_int_with_timeout)(int32_t, int32_t, uint32_t);
typedef double (*rvqb_fn_skt_read_double_with_timeout)(int32_t, uint32_t);
typedef float (*rvqb_fn_skt_read_float_with_timeout)(int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_read_int_with_timeout)(int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_accept_plain)(int32_t);
typedef int32_t (*rvqb_fn_skt_accept_pending)(int32_t);
typedef int32_t (*rvqb_fn_skt_is_connected)(int32_t);
typedef int32_t (*rvqb_fn_skt_accept)(int32_t, int32_t *, uint8_t *, struct d_string *);
typedef int32_t (*rvqb_fn_skt_read_counted_block)(int32_t, struct d_string *);
typedef int32_t (*rvqb_fn_skt_read_counted_block_with_timeout)(int32_t, struct d_string *, uint32_t);
typedef int32_t (*rvqb_fn_skt_send_block_with_timeout)(int32_t, const void *, int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_send_block)(int32_t, const void *, int32_t);
typedef int32_t (*rvqb_fn_skt_send_text)(int32_t, const char *);
typedef int32_t (*rvqb_fn_skt_read_block)(int32_t, void *, int32_t);
typedef int32_t (*rvqb_fn_skt_send_counted_block)(int32_t, int32_t, const void *);
typedef int32_t (*rvqb_fn_skt_send_counted_block_with_timeout)(int32_t, int32_t, const void *, uint32_t);
typedef char *(*rvqb_fn_skt_read_counted_string)(int32_t, struct d_string *);
typedef char *(*rvqb_fn_skt_read_counted_string_with_timeout)(int32_t, struct d_string *, uint32_t);
typedef int32_t (*rvqb_fn_skt_send_counted_string_with_timeout)(int32_t, const char *, uint32_t);
typedef int32_t (*rvqb_fn_skt_send_counted_string)(int32_t, const char *);
typedef int32_t (*rvqb_fn_skt_accept_with_timeout)(int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_wait_exception)(int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_wait_readable)(int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_wait_writable)(int32_t, uint32_t);
typedef int32_t (*rvqb_fn_skt_close)(int32_t);
typedef int32_t (*rvqb_fn_skt_send_line)(int32_t, const char *);
typedef int32_t (*rvqb_fn_skt_send_string)(int32_t, const char *);
typedef int32_t (*rvqb_fn_skt_send_string_with_timeout)(int32_t, const char *, uint32_t);
typedef struct skt_request *(*rvqb_fn_new_skt_request)(void);
typedef void (*rvqb_fn_close_skt_request_client)(struct skt_request_client *);
typedef void (*rvqb_fn_free_skt_request_client)(struct skt_request_client *);
typedef void (*rvqb_fn_keep_open_skt_request_client)(struct skt_request_client *);
typedef int32_t (*rvqb_fn_send_skt_request_client)(struct skt_request_client *, struct skt_request *, struct skt_request *);
typedef struct skt_request_client *(*rvqb_fn_new_skt_request_client)(const char *, int32_t);
typedef void (*rvqb_fn_reset_skt_request)(struct skt_request *);
typedef void (*rvqb_fn_free_skt_request)(struct skt_request *);
typedef void (*rvqb_fn_set_third_bytes_skt_request)(struct skt_request *, const void *, uint32_t);
typedef void (*rvqb_fn_set_second_member_text)(struct skt_request *, const char *);
typedef void (*rvqb_fn_set_first_string_member)(struct skt_request *, const char *);
typedef char *(*rvqb_fn_get_second_string_member)(struct skt_request *);
typedef char *(*rvqb_fn_get_third_string_member)(struct skt_request *);
typedef char *(*rvqb_fn_get_first_string_member)(struct skt_request *);
typedef void (*rvqb_fn_clear_match_regex)(struct regex *);
typedef void (*rvqb_fn_free_regex)(struct regex *);
typedef char *(*rvqb_fn_get_error_regex)(struct regex *);
typedef uint32_t (*rvqb_fn_get_match_count_regex)(struct regex *);
typedef uint32_t (*rvqb_fn_get_count_list_regex)(struct regex *);
typedef int32_t (*rvqb_fn_has_error_regex)(struct regex *);
typedef uint32_t (*rvqb_fn_next_match_regex)(struct regex *);
typedef uint32_t (*rvqb_fn_next_overlapping_match_regex)(struct regex *);
typedef void (*rvqb_fn_set_wildcard_regex)(struct regex *, const char *, int32_t);
typedef int32_t (*rvqb_fn_get_group_number_regex)(struct regex *, const char *);
typedef int32_t (*rvqb_fn_get_group_end_regex)(struct regex *, int32_t);
typedef int32_t (*rvqb_fn_get_group_start_regex)(struct regex *, int32_t);
typedef char *(*rvqb_fn_get_group_text_regex)(struct regex *, int32_t, struct d_string *);
typedef char *(*rvqb_fn_get_list_regex)(struct regex *, uint32_t, struct d_string *);
typedef void (*rvqb_fn_reset_match_regex)(struct regex *, const char *);
typedef char *(*rvqb_fn_replace_callback_regex)(struct regex *, const char *, void (*)(struct regex *, struct d_string *, void *), void *, const char *, int32_t, uint32_t, struct d_string *);
typedef uint32_t (*rvqb_fn_replace_callback_count_regex)(struct regex *, const char *, void (*)(struct regex *, struct d_string *, void *), void *, const char *, int32_t, uint32_t, struct d_string *);
typedef char *(*rvqb_fn_replace_regex)(struct regex *, const char *, const char *, const char *, int32_t, uint32_t, struct d_string *);
typedef uint32_t (*rvqb_fn_replace_count_regex)(struct regex *, const char *, const char *, const char *, int32_t, uint32_t, struct d_string *);
typedef uint32_t (*rvqb_fn_set_pattern_regex)(struct regex *, const char *, const char *, int32_t);
typedef uint32_t (*rvqb_fn_split_regex)(struct regex *, const char *, const char *, int32_t, uint32_t, struct d_strings *);
typedef uint32_t (*rvqb_fn_match_all_regex)(struct regex *, const char *, const char *, int32_t, struct d_strings *);
typedef struct regex *(*rvqb_fn_new_regex)(const char *);
typedef int32_t (*rvqb_fn_qbpopen_list)(FILE **, FILE **, FILE **, ...);
typedef int32_t (*rvqb_fn_qbpopen)(FILE **, FILE **, FILE **, char **);
typedef int32_t (*rvqb_fn_qbpopen_string)(FILE **, FILE **, FILE **, const char *);
typedef int32_t (*rvqb_fn_qbpopen_d_strings)(FILE **, FILE **, FILE **, struct d_strings *);
typedef char *(*rvqb_fn_parse_time_string)(const char *, const char *, struct tm_win *);
typedef struct json_value *(*rvqb_fn_new_array_json)(void);
typedef struct json_value *(*rvqb_fn_new_boolean_json)(void);
typedef struct json_value *(*rvqb_fn_new_null_json)(void);
typedef struct json_value *(*rvqb_fn_new_number_json)(void);
typedef struct json_value *(*rvqb_fn_new_object_json)(void);
typedef struct json_value *(*rvqb_fn_new_string_json)(void);
typedef char *(*rvqb_fn_write_json)(struct json_value *, struct d_string *);
typedef struct json_value *(*rvqb_fn_parse_json)(const char *, struct d_string *);
typedef void (*rvqb_fn_free_array_json)(struct json_value *);
typedef uint64_t (*rvqb_fn_count_array_json)(struct json_value *);
typedef struct json_value *(*rvqb_fn_get_array_json)(struct json_value *, uint64_t);
typedef void (*rvqb_fn_append_array_json)(struct json_value *, struct json_value *);
typedef void (*rvqb_fn_free_scalar_json)(struct json_value *);
typedef int32_t (*rvqb_fn_get_boolean_json)(struct json_value *);
typedef double (*rvqb_fn_get_number_json)(struct json_value *);
typedef int64_t (*rvqb_fn_get_int_json)(struct json_value *);
typedef void (*rvqb_fn_set_number_json)(struct json_value *, double);
typedef void (*rvqb_fn_free_json)(struct json_value *);
typedef int32_t (*rvqb_fn_get_kind_json)(struct json_value *);
typedef void (*rvqb_fn_set_kind_json)(struct json_value *, int32_t);
typedef void (*rvqb_fn_free_object_json)(struct json_value *);
typedef uint64_t (*rvqb_fn_count_members_json)(struct json_value *);
typedef struct json_value *(*rvqb_fn_find_member_json)(struct json_value *, struct json_value *);
typedef void (*rvqb_fn_add_member_json)(struct json_value *, struct json_value *, struct json_value *);
typedef void (*rvqb_fn_set_member_json)(struct json_value *, struct json_value *, struct json_value *);
typedef int32_t (*rvqb_fn_get_member_json)(struct json_value *, struct json_value **, struct json_value **, uint64_t);
typedef struct json_value *(*rvqb_fn_find_key_json)(struct json_value *, const char *);
typedef void (*rvqb_fn_set_key_json)(struct json_value *, const char *, struct json_value *);
typedef void (*rvqb_fn_free_string_json)(struct json_value *);
typedef char *(*rvqb_fn_get_text_json)(struct json_value *);
typedef void (*rvqb_fn_set_text_json)(struct json_value *, const char *);
typedef int32_t (*rvqb_fn_print_kinds_encoding)(FILE *);
typedef uint32_t (*rvqb_fn_lookup_kind_encoding)(const char *);
typedef void (*rvqb_fn_set_name_kind_encoding)(struct d_string *, uint32_t);
typedef void (*rvqb_fn_map_positions_utf8)(const char *, struct int_array *);
typedef struct attr_tree *(*rvqb_fn_new_attr_tree)(void);
typedef uint32_t (*rvqb_fn_get_pair_attr_tree)(uint32_t, struct attr_node *);
typedef int32_t (*rvqb_fn_copy_attributes_attr_tree)(struct attr_node *, struct attr_node *);
typedef uint32_t (*rvqb_fn_get_dense_index_attr_tree)(uint32_t, struct attr_tree *);
typedef uint32_t (*rvqb_fn_get_marked_id_attr_tree)(uint32_t, struct attr_tree *);
typedef int32_t (*rvqb_fn_get_attribute_attr_tree)(struct d_string *, const char *, struct attr_node *);
typedef uint32_t (*rvqb_fn_get_id_node_attr_tree)(struct attr_node *);
typedef const char *(*rvqb_fn_get_name_node_attr_tree)(struct attr_node *);
typedef uint32_t (*rvqb_fn_get_nb_attributes_node_attr_tree)(struct attr_node *);
typedef uint32_t (*rvqb_fn_get_nb_children_node_attr_tree)(struct attr_node *);
typedef uint32_t (*rvqb_fn_get_parent_id_node_attr_tree)(void *);
typedef const char *(*rvqb_fn_get_path_node_attr_tree)(struct attr_node *);
typedef const char *(*rvqb_fn_get_parent_path_node_attr_tree)(struct attr_node *);
typedef int32_t (*rvqb_fn_set_attribute_attr_tree)(struct attr_node *, const char *, const char *);
typedef int32_t (*rvqb_fn_set_pair_attr_tree)(struct attr_node *, uint32_t, uint32_t);
typedef struct attr_node *(*rvqb_fn_find_child_attr_tree)(uint32_t, const char *, struct attr_tree *);
typedef uint32_t (*rvqb_fn_get_child_id_attr_tree)(uint32_t, uint32_t, struct attr_tree *);
typedef int32_t (*rvqb_fn_rename_node_attr_tree)(uint32_t, const char *, struct attr_tree *);
typedef struct attr_node *(*rvqb_fn_get_node_attr_tree)(uint32_t, struct attr_tree *);
typedef const char *(*rvqb_fn_get_name_attr_tree)(uint32_t, struct attr_tree *);
typedef const char *(*rvqb_fn_get_path_attr_tree)(uint32_t, struct attr_tree *);
typedef uint32_t (*rvqb_fn_get_parent_id_attr_tree)(uint32_t, struct attr_tree *);
typedef uint32_t (*rvqb_fn_get_nb_children_attr_tree)(uint32_t, struct attr_tree *);
typedef int32_t (*rvqb_fn_get_attribute_name_attr_tree)(struct d_string *, struct attr_node *, uint32_t);
typedef void (*rvqb_fn_append_child_node_attr_tree)(struct attr_node *, struct attr_node *);
typedef struct attr_node *(*rvqb_fn_find_path_folded_attr_tree)(const char *, struct attr_tree *);
typedef struct attr_node *(*rvqb_fn_find_path_node_attr_tree)(const char *, struct attr_tree *);
typedef uint32_t (*rvqb_fn_find_path_id_attr_tree)(const char *, struct attr_tree *);
typedef void (*rvqb_fn_reset_attr_tree)(struct attr_tree *);
typedef struct attr_node *(*rvqb_fn_new_node_attr_tree)(struct attr_tree *);
typedef struct attr_node *(*rvqb_fn_get_root_attr_tree)(struct attr_tree *);
typedef uint32_t (*rvqb_fn_copy_subtree_attr_tree)(struct attr_tree *, uint32_t, uint32_t);
typedef uint32_t (*rvqb_fn_copy_prefixed_attr_tree)(struct attr_tree *, uint32_t, uint32_t, struct hash_string *, int32_t);
typedef uint32_t (*rvqb_fn_copy_named_attr_tree)(struct attr_tree *, uint32_t, uint32_t, struct hash_string *, int32_t, const char *);
typedef void (*rvqb_fn_move_child_attr_tree)(struct attr_tree *, uint32_t, uint32_t, uint32_t);
typedef void (*rvqb_fn_mark_subtree_attr_tree)(struct attr_tree *, struct attr_node *);
typedef void (*rvqb_fn_unmark_node_attr_tree)(struct attr_tree *, struct attr_node *);
typedef struct attr_node *(*rvqb_fn_get_parent_node_attr_tree)(struct attr_tree *, struct attr_node *);
typedef int32_t (*rvqb_fn_remove_child_attr_tree)(struct attr_tree *, uint32_t, uint32_t);
typedef uint32_t (*rvqb_fn_add_child_folded_attr_tree)(struct attr_tree *, uint32_t, const char *, struct attr_node *);
typedef uint32_t (*rvqb_fn_add_child_attr_tree)(struct attr_tree *, uint32_t, const char *, struct attr_node *);
typedef void (*rvqb_fn_release_attr_tree)(struct attr_tree *, int32_t);
typedef void (*rvqb_fn_set_unique_paths_attr_tree)(struct attr_tree *, uint32_t);
typedef void (*rvqb_fn_set_keep_paths_attr_tree)(struct attr_tree *, uint32_t);
typedef struct name_tree *(*rvqb_fn_new_name_tree)(void);
typedef struct name_tree_node *(*rvqb_fn_new_node_name_tree)(void);
typedef int32_t (*rvqb_fn_get_attribute_name_tree)(struct d_string *, const char *, struct name_tree_node *);
typedef int32_t (*rvqb_fn_remove_attribute_name_tree)(struct name_tree_node *, const char *);
typedef int32_t (*rvqb_fn_set_attribute_name_tree)(struct name_tree_node *, const char *, const char *);
typedef void (*rvqb_fn_set_name_node_name_tree)(struct name_tree_node *, const char *);
typedef void (*rvqb_fn_release_node_name_tree)(struct name_tree_node *, int32_t);
typedef void (*rvqb_fn_copy_attributes_name_tree)(struct name_tree_node *, struct name_tree_node *);
typedef uint32_t (*rvqb_fn_get_child_id_name_tree)(uint32_t, uint32_t, struct name_tree *);
typedef struct name_tree_node *(*rvqb_fn_get_node_name_tree)(uint32_t, struct name_tree *);
typedef const char *(*rvqb_fn_get_name_name_tree)(uint32_t, struct name_tree *);
typedef const char *(*rvqb_fn_get_path_name_tree)(uint32_t, struct name_tree *);
typedef uint32_t (*rvqb_fn_get_parent_id_name_tree)(uint32_t, struct name_tree *);
typedef uint32_t (*rvqb_fn_get_nb_children_name_tree)(uint32_t, struct name_tree *);
typedef void (*rvqb_fn_write_subtree_name_tree)(FILE *, uint32_t, struct name_tree *, void (*)(FILE *, struct name_tree_node *));
typedef void (*rvqb_fn_write_name_tree)(FILE *, struct name_tree *, void (*)(FILE *, struct name_tree_node *));
typedef uint32_t (*rvqb_fn_find_path_name_tree)(const char *, struct name_tree *);
typedef uint32_t (*rvqb_fn_make_root_name_tree)(struct name_tree *);
typedef void (*rvqb_fn_print_name_tree)(struct name_tree *, void (*)(FILE *, struct name_tree_node *));
typedef void (*rvqb_fn_move_child_name_tree)(struct name_tree *, uint32_t, uint32_t, uint32_t);
typedef int32_t (*rvqb_fn_delete_child_name_tree)(struct name_tree *, uint32_t, uint32_t);
typedef int32_t (*rvqb_fn_detach_child_name_tree)(struct name_tree *, uint32_t, uint32_t);
typedef uint32_t (*rvqb_fn_add_child_name_tree)(struct name_tree *, uint32_t, const char *, struct name_tree_node *);
typedef void (*rvqb_fn_release_name_tree)(struct name_tree *, int32_t);
typedef void (*rvqb_fn_free_cache_entry)(struct cache_entry *);
typedef void (*rvqb_fn_free_memory_block)(void *);
typedef void (*rvqb_fn_free_byte_cache)(struct byte_cache *);
typedef int32_t (*rvqb_fn_reset_policy_byte_cache)(struct byte_cache *);
typedef int32_t (*rvqb_fn_put_byte_cache)(struct byte_cache *, const void *, uint32_t, const void *, uint32_t);
typedef struct policy_record *(*rvqb_fn_copy_policy_record)(const struct policy_record *);
typedef uint32_t *(*rvqb_fn_new_priority_cell)(uint32_t, uint32_t);
typedef uint32_t (*rvqb_fn_get_byte_cache)(struct d_string *, const void *, uint32_t, struct byte_cache *);
typedef struct byte_fifo_node *(*rvqb_fn_new_byte_fifo_node)(const void *, uint32_t);
typedef struct byte_item *(*rvqb_fn_new_byte_item)(const void *, uint32_t);
typedef void (*rvqb_fn_free_byte_fifo)(struct byte_fifo *);
typedef int32_t (*rvqb_fn_is_empty_byte_fifo)(const struct byte_fifo *);
typedef int32_t (*rvqb_fn_is_full_byte_fifo)(const struct byte_fifo *);
typedef int32_t (*rvqb_fn_enqueue_byte_fifo)(struct byte_fifo *, const void *, uint32_t);
typedef int32_t (*rvqb_fn_dequeue_byte_fifo)(struct byte_fifo *, void *, uint32_t *);
typedef int32_t (*rvqb_fn_get_priority)(const uint32_t *, uint32_t);
typedef int32_t (*rvqb_fn_set_priority)(uint32_t *, uint32_t, uint32_t);
typedef struct cache_entry *(*rvqb_fn_new_cache_entry)(const void *, uint32_t, const void *, uint32_t);
typedef struct byte_fifo *(*rvqb_fn_new_byte_fifo)(uint32_t);
typedef struct byte_ring *(*rvqb_fn_new_byte_ring)(uint32_t);
typedef struct policy_record *(*rvqb_fn_new_policy_record)(uint32_t, uint32_t);
typedef struct byte_cache *(*rvqb_fn_new_byte_cache)(uint32_t, uint32_t, uint32_t);
typedef int32_t (*rvqb_fn_ptr_heap)(const void *, const void *);
typedef void (*rvqb_fn_free_byte_ring)(struct byte_ring *);
typedef int32_t (*rvqb_fn_is_full_byte_ring)(const struct byte_ring *);
typedef int32_t (*rvqb_fn_push_byte_ring)(struct byte_ring *, const void *, uint32_t);
typedef int32_t (*rvqb_fn_pop_byte_ring)(struct byte_ring *, void *, uint32_t *);
typedef const char *(*rvqb_fn_get_path_path_table)(const struct path_table *, uint32_t);
typedef uint32_t (*rvqb_fn_strlen_utf16)(const uint16_t *);
typedef uint32_t (*rvqb_fn_read_char_utf16)(FILE *, int32_t *);
typedef uint16_t *(*rvqb_fn_strcat_utf16)(uint16_t *, const uint16_t *);
typedef int32_t (*rvqb_fn_strcpy_utf16)(uint16_t *, const uint16_t *);
typedef int32_t (*rvqb_fn_strncpy_utf16)(uint16_t *, const uint16_t *, uint32_t);
typedef uint32_t (*rvqb_fn_write_char_utf16)(uint32_t, FILE *, int32_t);
typedef int32_t (*rvqb_fn_write_str_utf16)(const uint16_t *, FILE *, int32_t);
typedef void (*rvqb_fn_free_state_tokenizer_o)(void *, void *, uint32_t);
typedef char *(*rvqb_fn_utf8_to_latin1_d_string_with_pos)(struct d_string *, struct int_array *, const char *);
typedef char *(*rvqb_fn_utf16_to_utf8_d_string)(struct d_string *, const uint16_t *);
typedef char *(*rvqb_fn_latin1_to_utf8_d_string)(struct d_string *, const char *);
typedef char *(*rvqb_fn_utf8_to_latin1_d_string)(struct d_string *, const char *);
typedef uint16_t *(*rvqb_fn_utf8_to_d_ustring)(struct d_ustring *, const char *);
typedef int32_t (*rvqb_fn_utf8_to_utf16_str)(uint16_t *, const char *);
typedef void (*rvqb_fn_utf8_to_latin1_str)(char *, const char *);
typedef void (*rvqb_fn_utf16_to_utf8_str)(char *, const uint16_t *);
typedef void (*rvqb_fn_latin1_to_utf8_str)(char *, const char *);
typedef char *(*rvqb_fn_utf16_to_utf8_d_string_with_pos)(struct int_array *, struct d_string *, const uint16_t *);
typedef void (*rvqb_fn_release_case_mapping)(struct case_mapping *, uint32_t);
typedef int32_t (*rvqb_fn_tolower_utf8_case_mapping)(struct d_string *, const char *, struct case_mapping *);
typedef int32_t (*rvqb_fn_toupper_utf8_case_mapping)(struct d_string *, const char *, struct case_mapping *);
typedef struct case_mapping *(*rvqb_fn_load_case_mapping)(const char *);
typedef uint32_t (*rvqb_fn_tokenize_to_arrays_u_tokenizer_o)(struct d_ustring *, struct int_array *, const uint16_t *, struct u_tokenizer_o *, struct u_tkzo_state *);
typedef int32_t (*rvqb_fn_get_extra_text_u_tkzo_state)(struct d_ustring *, struct u_tkzo_state *);
typedef uint32_t (*rvqb_fn_end_u_tkzo_state)(struct u_tkzo_state *);
typedef char *(*rvqb_fn_get_utf8_token_u_tkzo_state)(struct u_tkzo_state *);
typedef uint32_t (*rvqb_fn_start_u_tkzo_state)(struct u_tkzo_state *);
typedef void (*rvqb_fn_cleanup_xml_library)(void);
typedef struct xml_attribute *(*rvqb_fn_new_xml_attribute)(void);
typedef struct xml_tree *(*rvqb_fn_new_xml_tree)(void);
typedef struct xml_element *(*rvqb_fn_new_xml_element)(void);
typedef struct xml_tag_filter *(*rvqb_fn_new_xml_tag_filter)(void);
typedef struct xml_field_map *(*rvqb_fn_new_xml_field_map)(void);
typedef struct xml_field_buffer *(*rvqb_fn_new_xml_field_buffer)(void);
typedef void (*rvqb_fn_init_xml_library)(void);
typedef void (*rvqb_fn_get_text_xml_tree)(struct d_string *, struct xml_tree *, const char *);
typedef void (*rvqb_fn_free_xml_field_buffer)(struct xml_field_buffer *);
typedef void (*rvqb_fn_free_xml_field_map)(struct xml_field_map *);
typedef void (*rvqb_fn_apply_xml_field_map)(struct xml_field_map *, struct xml_tree *, struct xml_tree *, struct xml_field_buffer *);
typedef void (*rvqb_fn_add_source_xml_field_map)(struct xml_field_map *, const char *, const char *);
typedef void (*rvqb_fn_set_default_xml_field_map)(struct xml_field_map *, const char *, const char *);
typedef const char *(*rvqb_fn_escape_xml_no_apos_d_string)(const char *, struct d_string *);
typedef const char *(*rvqb_fn_unescape_xml_d_string)(const char *, struct d_string *);
typedef void (*rvqb_fn_append_escaped_xml_d_string)(const char *, int32_t, int32_t, struct d_string *);
typedef void (*rvqb_fn_free_xml_attribute)(struct xml_attribute *);
typedef const char *(*rvqb_fn_get_name_xml_attribute)(struct xml_attribute *);
typedef const char *(*rvqb_fn_get_value_xml_attribute)(struct xml_attribute *);
typedef void (*rvqb_fn_set_name_xml_attribute)(struct xml_attribute *, const char *);
typedef void (*rvqb_fn_set_value_xml_attribute)(struct xml_attribute *, const char *);
typedef void (*rvqb_fn_clear_xml_tree)(struct xml_tree *);
typedef void (*rvqb_fn_free_xml_tree)(struct xml_tree *);
typedef struct xml_element *(*rvqb_fn_get_root_xml_tree)(struct xml_tree *);
typedef uint32_t (*rvqb_fn_get_declaration_count_xml_tree)(struct xml_tree *);
typedef uint32_t (*rvqb_fn_get_element_count_xml_tree)(struct xml_tree *);
typedef void (*rvqb_fn_print_xml_tree)(struct xml_tree *);
typedef struct xml_attribute *(*rvqb_fn_get_declaration_attribute_xml_tree)(struct xml_tree *, int32_t);
typedef struct xml_element *(*rvqb_fn_get_element_xml_tree)(struct xml_tree *, int32_t);
typedef struct xml_attribute *(*rvqb_fn_find_declaration_attribute_xml_tree)(struct xml_tree *, const char *);
typedef int32_t (*rvqb_fn_add_declaration_attribute_xml_tree)(struct xml_tree *, struct xml_attribute *);
typedef int32_t (*rvqb_fn_add_element_xml_tree)(struct xml_tree *, struct xml_element *);
typedef void (*rvqb_fn_set_root_xml_tree)(struct xml_tree *, struct xml_element *);
typedef int32_t (*rvqb_fn_parse_str_xml_tree)(struct xml_tree *, const char *);
typedef int32_t (*rvqb_fn_parse_str_filtered_xml_tree)(struct xml_tree *, const char *, struct xml_tag_filter *);
typedef void (*rvqb_fn_free_xml_element)(struct xml_element *);
typedef const char *(*rvqb_fn_get_text_xml_element)(struct xml_element *);
typedef const char *(*rvqb_fn_get_name_xml_element)(struct xml_element *);
typedef uint32_t (*rvqb_fn_get_attribute_count_xml_element)(struct xml_element *);
typedef uint32_t (*rvqb_fn_get_child_count_xml_element)(struct xml_element *);
typedef void (*rvqb_fn_set_text_xml_element)(struct xml_element *, const char *);
typedef void (*rvqb_fn_print_xml_element)(struct xml_element *, uint32_t);
typedef struct xml_attribute *(*rvqb_fn_get_attribute_xml_element)(struct xml_element *, int32_t);
typedef struct xml_element *(*rvqb_fn_get_child_xml_element)(struct xml_element *, int32_t);
typedef struct xml_attribute *(*rvqb_fn_find_attribute_xml_element)(struct xml_element *, const char *);
typedef void (*rvqb_fn_set_name_xml_element)(struct xml_element *, const char *);
typedef int32_t (*rvqb_fn_add_attribute_xml_element)(struct xml_element *, struct xml_attribute *);
typedef int32_t (*rvqb_fn_add_child_xml_element)(struct xml_element *, struct xml_element *);
typedef void (*rvqb_fn_clear_xml_tag_filter)(struct xml_tag_filter *);
typedef void (*rvqb_fn_free_xml_tag_filter)(struct xml_tag_filter *);
typedef void (*rvqb_fn_set_header_required_xml_tag_filter)(struct xml_tag_filter *, uint32_t);
typedef void (*rvqb_fn_add_inline_xml_tag_filter)(struct xml_tag_filter *, const char *);
typedef void (*rvqb_fn_add_element_xml_tag_filter)(struct xml_tag_filter *, const char *);
typedef int32_t (*rvqb_fn_is_inline_xml_tag_filter)(struct xml_tag_filter *, const char *);
typedef void (*rvqb_fn_strip_html_markup_d_ustring)(struct d_ustring *, const uint16_t *);
typedef uint32_t (*rvqb_fn_FSO_arrStateX)(struct fsobject *, struct fso_iter *);
typedef int32_t (*rvqb_fn_write_fso)(FILE *, struct fsobject *);
typedef struct fsobject *(*rvqb_fn_load_fsobject)(const char *);
typedef void (*rvqb_fn_save_fso)(const char *, struct fsobject *);
typedef struct fsobject *(*rvqb_fn_read_internal_fsobject)(FILE *);
typedef uint32_t (*rvqb_fn_FSO_addState)(struct fsobject *);
typedef void (*rvqb_fn_FSO_clear)(struct fsobject *);
typedef void (*rvqb_fn_FSO_release)(struct fsobject *);
typedef struct alph_o *(*rvqb_fn_FSO_getAlph)(struct fsobject *, uint32_t);
typedef uint32_t (*rvqb_fn_FSO_labelsX)(struct fsobject *, uint32_t *, struct fso_iter *);
typedef uint32_t (*rvqb_fn_FSO_addTrans)(struct fsobject *, uint32_t, const uint32_t *, uint32_t);
typedef int32_t (*rvqb_fn_FSO_write)(struct fsobject *, FILE *);
typedef uint32_t (*rvqb_fn_FSO_stateName)(struct fsobject *, struct d_string *, uint32_t);
typedef uint32_t (*rvqb_fn_FSO_stateType)(struct fsobject *, uint32_t);
typedef uint32_t (*rvqb_fn_FSO_setStateType)(struct fsobject *, uint32_t, uint32_t);
typedef struct fso_iter *(*rvqb_fn_FSO_nextTransX)(struct fsobject *, struct fso_iter *);
typedef void (*rvqb_fn_FSO_freeTransX)(struct fsobject *, struct fso_iter *);
typedef struct fso_iter *(*rvqb_fn_FSO_firstTransX)(struct fsobject *, struct fso_iter *, uint32_t);
typedef struct fsobject *(*rvqb_fn_new_fso_from_alphs)(uint32_t, struct alph_o **, int32_t);
typedef struct fsobject *(*rvqb_fn_union_fso)(struct fsobject *, struct fsobject *);
typedef void (*rvqb_fn_union_files_fso)(const char *, const char *, const char *);
typedef void (*rvqb_fn_copy_fso_with_list)(struct fsobject *, struct fsobject *, void *, struct d_strings *, uint32_t);
typedef struct crf_model *(*rvqb_fn_new_crf_model)(void);
typedef struct crf_list *(*rvqb_fn_new_crf_list)(void);
typedef void (*rvqb_fn_free_crf_token_table_list)(struct crf_list *);
typedef uint32_t (*rvqb_fn_get_count_crf_list)(const struct crf_list *);
typedef void *(*rvqb_fn_get_item_crf_list)(const struct crf_list *, uint32_t);
typedef uint32_t (*rvqb_fn_push_crf_list)(struct crf_list *, void *);
typedef uint32_t (*rvqb_fn_get_attribute_text_crf_model)(struct d_string *, const struct crf_model *, uint32_t);
typedef void (*rvqb_fn_free_crf_workspace)(struct crf_workspace *);
typedef void (*rvqb_fn_free_crf_feature_extractor)(struct crf_feature_extractor *);
typedef void (*rvqb_fn_free_crf_token_table)(struct crf_token_table *);
typedef uint32_t (*rvqb_fn_get_column_count_crf_token_table)(const struct crf_token_table *);
typedef uint32_t (*rvqb_fn_get_row_count_crf_token_table)(const struct crf_token_table *);
typedef void (*rvqb_fn_set_row_count_crf_token_table)(struct crf_token_table *, uint32_t);
typedef int32_t (*rvqb_fn_get_row_crf_token_table)(const struct crf_token_table *, uint32_t, struct d_strings *);
typedef const char *(*rvqb_fn_get_cell_crf_token_table)(const struct crf_token_table *, uint32_t, uint32_t);
typedef void (*rvqb_fn_set_cell_crf_token_table)(struct crf_token_table *, uint32_t, uint32_t, const char *);
typedef void (*rvqb_fn_free_crf_template)(struct crf_template *);
typedef uint32_t (*rvqb_fn_get_part_count_crf_template)(const struct crf_template *);
typedef char *(*rvqb_fn_format_crf_template)(const struct crf_template *, uint32_t, struct d_string *);
typedef uint32_t (*rvqb_fn_get_column_crf_template)(const struct crf_template *, uint32_t);
typedef uint32_t (*rvqb_fn_get_sign_crf_template)(const struct crf_template *, uint32_t);
typedef uint32_t (*rvqb_fn_get_magnitude_crf_template)(const struct crf_template *, uint32_t);
typedef void (*rvqb_fn_set_column_crf_template)(struct crf_template *, uint32_t, uint32_t);
typedef void (*rvqb_fn_set_sign_crf_template)(struct crf_template *, uint32_t, uint32_t);
typedef void (*rvqb_fn_set_magnitude_crf_template)(struct crf_template *, uint32_t, uint32_t);
typedef struct crf_feature_extractor *(*rvqb_fn_new_crf_feature_extractor)(uint32_t);
typedef struct crf_tag_result *(*rvqb_fn_new_crf_tag_result)(uint32_t);
typedef struct crf_token_table *(*rvqb_fn_new_crf_token_table)(uint32_t, uint32_t);
typedef struct crf_template *(*rvqb_fn_new_crf_template)(uint32_t);
typedef double (*rvqb_fn_get_score_crf_tag_result)(const struct crf_tag_result *);
typedef uint32_t (*rvqb_fn_get_count_crf_tag_result)(const struct crf_tag_result *);
typedef uint32_t (*rvqb_fn_get_label_crf_tag_result)(const struct crf_tag_result *, uint32_t);
typedef void (*rvqb_fn_free_crf_model)(struct crf_model *);
typedef void (*rvqb_fn_alloc_transitions_crf_model)(struct crf_model *);
typedef struct crf_workspace *(*rvqb_fn_new_crf_workspace)(const struct crf_model *);
typedef uint32_t (*rvqb_fn_get_attribute_count_crf_model)(const struct crf_model *);
typedef uint32_t (*rvqb_fn_get_feature_count_crf_model)(const struct crf_model *);
typedef uint32_t (*rvqb_fn_get_label_count_crf_model)(const struct crf_model *);
typedef uint32_t (*rvqb_fn_find_attribute_crf_model)(const struct crf_model *, const char *);
typedef uint32_t (*rvqb_fn_get_attribute_feature_count_crf_model)(const struct crf_model *, uint32_t);
typedef void (*rvqb_fn_set_attribute_features_crf_model)(struct crf_model *, uint32_t, const uint32_t *, uint32_t);
typedef uint32_t (*rvqb_fn_get_attribute_feature_crf_model)(const struct crf_model *, uint32_t, uint32_t);
typedef void (*rvqb_fn_set_attributes_crf_model)(struct crf_model *, struct hash_string *, uint32_t);
typedef int32_t (*rvqb_fn_tag_crf)(const struct crf_model *, struct crf_workspace *, const struct crf_token_table *, void *, struct crf_tag_result *);
typedef void (*rvqb_fn_set_templates_crf_model)(struct crf_model *, struct crf_workspace *, struct crf_list *);
typedef uint32_t (*rvqb_fn_get_feature_destination_crf_model)(const struct crf_model *, uint32_t);
typedef uint32_t (*rvqb_fn_get_feature_frequency_crf_model)(const struct crf_model *, uint32_t);
typedef uint32_t (*rvqb_fn_get_feature_source_crf_model)(const struct crf_model *, uint32_t);
typedef uint32_t (*rvqb_fn_get_feature_kind_crf_model)(const struct crf_model *, uint32_t);
typedef double (*rvqb_fn_get_feature_weight_crf_model)(const struct crf_model *, uint32_t);
typedef void (*rvqb_fn_set_feature_crf_model)(struct crf_model *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, double);
typedef int32_t (*rvqb_fn_save_crf_model)(struct crf_model *, const char *);
typedef const char *(*rvqb_fn_get_label_crf_model)(const struct crf_model *, uint32_t);
typedef void (*rvqb_fn_set_labels_crf_model)(struct crf_model *, struct d_strings *, uint32_t);
typedef void (*rvqb_fn_alloc_features_crf_model)(struct crf_model *, uint32_t);
typedef void (*rvqb_fn_alloc_attribute_index_crf_model)(struct crf_model *, uint32_t);
typedef void (*rvqb_fn_free_crf_template_list)(struct crf_list *);
typedef uint32_t (*rvqb_fn_write_image_tokenizer_o)(void *, struct tokenizer_o *);
typedef uint32_t (*rvqb_fn_tokenize_with_positions_tokenizer_o)(struct d_string *, struct int_array *, const char *, struct tokenizer_o *, struct tkzo_state *);
typedef uint32_t (*rvqb_fn_tokenize_joined_tokenizer_o)(struct d_string *, struct int_array *, struct int_array *, const char *, struct tokenizer_o *, struct tkzo_state *, char);
typedef int32_t (*rvqb_fn_save_tokenizer_o)(const char *, struct tokenizer_o *);
typedef void (*rvqb_fn_write_tokenizer_o)(FILE *, struct tokenizer_o *);
typedef void (*rvqb_fn_add_ref_object)(void *);
typedef void (*rvqb_fn_copy_state_tokenizer_o)(struct tokenizer_o *, struct tkzo_state *, struct tkzo_state *);
typedef struct tokenizer_o *(*rvqb_fn_read_tokenizer_o)(FILE *);
typedef void (*rvqb_fn_set_data_tokenizer_o)(struct tokenizer_o *, void *);
typedef void (*rvqb_fn_write_body_tokenizer_o)(struct tokenizer_o *, FILE *);
typedef void (*rvqb_fn_free_tokenizer_o)(struct tokenizer_o *, uint32_t);
typedef struct tkzo_state *(*rvqb_fn_first_token_tokenizer_o)(struct tokenizer_o *, struct tkzo_state *, const char *);
typedef struct tkzo_state *(*rvqb_fn_next_token_tokenizer_o)(struct tokenizer_o *, struct tkzo_state *, const char *);
typedef struct tokenizer_o *(*rvqb_fn_load_tokenizer_o)(const char *);
typedef struct tokenizer_o *(*rvqb_fn_get_specified_tokenizer_o)(struct dided_info *);
typedef struct tokenizer_o *(*rvqb_fn_new_charset_from_str_tokenizer_o)(const char *);
typedef struct tkzo_state *(*rvqb_fn_new_tkzo_state)(void);
typedef void (*rvqb_fn_copy_tkzo_state)(struct tkzo_state *, const struct tkzo_state *);
typedef struct d_string *(*rvqb_fn_get_text_tkzo_state)(const struct tkzo_state *);
typedef uint32_t (*rvqb_fn_get_end_tkzo_state)(const struct tkzo_state *);
typedef uint32_t (*rvqb_fn_get_ignored_tkzo_state)(const struct tkzo_state *);
typedef uint32_t (*rvqb_fn_get_extra_count_tkzo_state)(const struct tkzo_state *);
typedef uint32_t (*rvqb_fn_get_spare_tkzo_state)(const struct tkzo_state *);
typedef uint32_t (*rvqb_fn_get_start_tkzo_state)(const struct tkzo_state *);
typedef uint32_t (*rvqb_fn_get_type_tkzo_state)(const struct tkzo_state *);
typedef const char *(*rvqb_fn_get_text_buf_tkzo_state)(const struct tkzo_state *);
typedef uint32_t (*rvqb_fn_get_last_word_tkzo_state)(const struct tkzo_state *);
typedef uint32_t (*rvqb_fn_count_words_tkzo_state)(const struct tkzo_state *);
typedef uint32_t (*rvqb_fn_get_first_word_tkzo_state)(const struct tkzo_state *);
typedef void (*rvqb_fn_set_end_tkzo_state)(struct tkzo_state *, uint32_t);
typedef void (*rvqb_fn_set_ignored_tkzo_state)(struct tkzo_state *, uint32_t);
typedef void (*rvqb_fn_set_start_tkzo_state)(struct tkzo_state *, uint32_t);
typedef const char *(*rvqb_fn_get_extra_tkzo_state)(struct tkzo_state *, uint32_t);
typedef void (*rvqb_fn_free_tkzo_state)(struct tkzo_state *, uint32_t);
typedef void (*rvqb_fn_set_last_word_tkzo_state)(struct tkzo_state *, uint32_t);
typedef void (*rvqb_fn_set_first_word_tkzo_state)(struct tkzo_state *, uint32_t);
typedef const char *(*rvqb_fn_name_of_token_type)(uint32_t);
typedef struct charset_tkize *(*rvqb_fn_new_empty_charset_tkize)(void);
typedef struct tokenizer_o *(*rvqb_fn_new_empty_charset_tokenizer_o)(void);
typedef uint64_t (*rvqb_fn_copy_image_charset_tkize)(void *, struct charset_tkize *);
typedef uint64_t (*rvqb_fn_image_size_charset_tkize)(struct charset_tkize *);
typedef struct charset_tkize *(*rvqb_fn_relocate_charset_tkize)(struct charset_tkize *, uint64_t, int32_t, struct plmr *);
typedef struct charset_tkize *(*rvqb_fn_read_charset_tkize)(FILE *);
typedef void (*rvqb_fn_write_charset_tkize)(FILE *, struct charset_tkize *);
typedef struct charset_tkize *(*rvqb_fn_new_charset_from_str_charset_tkize)(const char *);
typedef uint32_t (*rvqb_fn_parse_charset_charset_tkize)(uint8_t *, const char *);
typedef struct tokenizer_o *(*rvqb_fn_new_charset_tkize_tokenizer_o)(struct charset_tkize *);
typedef void (*rvqb_fn_free_charset_tkize)(struct charset_tkize *, uint32_t);
typedef struct tokenizer_o *(*rvqb_fn_rebuild_charset_tokenizer_o)(struct tokenizer_o *, uint64_t, int32_t);
typedef struct tkzo_state *(*rvqb_fn_token_at_charset_tkize)(struct tkzo_state *, uint32_t, const char *, uint32_t, struct charset_tkize *);
typedef struct tkzo_state *(*rvqb_fn_first_token_charset_tkize)(struct tkzo_state *, struct charset_tkize *, const char *);
typedef struct tkzo_state *(*rvqb_fn_next_token_charset_tkize)(struct tkzo_state *, struct charset_tkize *, const char *);
typedef uint32_t (*rvqb_fn_find_matches_fso)(struct int_array *, const char *, struct fsobject *, uint32_t);
typedef uint32_t (*rvqb_fn_find_matches_lower_fso)(struct int_array *, const char *, struct fsobject *, uint32_t);
typedef uint32_t (*rvqb_fn_isin_num_fso)(struct fsobject *, const char *);
typedef struct fsobject *(*rvqb_fn_prune_fso)(struct fsobject *, uint32_t);
typedef void (*rvqb_fn_gmnm_fso_buff)(struct fsobject *, int32_t, struct plmr *, struct plmr *, struct hash_lset *);
typedef void (*rvqb_fn_set_quiet_builders)(int32_t);
typedef void (*rvqb_fn_set_verbose_mul_dir_4)(int32_t);
typedef struct crf_lbfgs_settings *(*rvqb_fn_new_crf_lbfgs_settings)(void);
typedef struct crf_train_result *(*rvqb_fn_new_crf_train_result)(void);
typedef struct crf_sgd_settings *(*rvqb_fn_new_crf_sgd_settings)(void);
typedef struct crf_trainer *(*rvqb_fn_new_crf_trainer)(void);
typedef struct crf_config *(*rvqb_fn_new_crf_config)(void);
typedef void (*rvqb_fn_free_crf_config)(struct crf_config *);
typedef void (*rvqb_fn_set_defaults_crf_config)(struct crf_config *);
typedef void (*rvqb_fn_set_multi_word_weight_crf_config)(struct crf_config *, double);
typedef void (*rvqb_fn_set_one_word_weight_crf_config)(struct crf_config *, double);
typedef void (*rvqb_fn_set_corpus_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_excluded_feature_labels_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_feature_labels_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_feature_names_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_filter_crf_config)(struct crf_config *, uint32_t);
typedef void (*rvqb_fn_set_letter_patterns_crf_config)(struct crf_config *, uint32_t);
typedef void (*rvqb_fn_set_part_of_speech_crf_config)(struct crf_config *, uint32_t);
typedef void (*rvqb_fn_set_feature_generation_crf_config)(struct crf_config *, uint32_t);
typedef void (*rvqb_fn_set_iterations_crf_config)(struct crf_config *, uint32_t);
typedef void (*rvqb_fn_set_degrees_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_language_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_negations_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_stop_words_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_model_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_product_names_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_product_labels_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_project_type_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_stkzo_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_concepts_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_rule_file_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_tagger_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_uhtagger_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_template_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_tokenizer_crf_config)(struct crf_config *, const char *);
typedef void (*rvqb_fn_set_train_file_crf_config)(struct crf_config *, const char *);
typedef int32_t (*rvqb_fn_fill_crf_trainer)(struct crf_feature_extractor *, struct crf_list *, struct crf_list *, struct crf_trainer *);
typedef void (*rvqb_fn_free_crf_run)(void *);
typedef uint32_t (*rvqb_fn_get_kind_crf_run)(const void *);
typedef void (*rvqb_fn_set_kind_crf_run)(void *, uint32_t);
typedef struct crf_model *(*rvqb_fn_run_lbfgs_crf)(struct crf_lbfgs_run *, struct crf_train_result *);
typedef struct crf_model *(*rvqb_fn_run_sgd_crf)(struct crf_sgd_run *, struct crf_train_result *);
typedef int32_t (*rvqb_fn_evaluate_crf_trainer)(struct crf_trainer *, const double *, double *, double *);
typedef void (*rvqb_fn_free_crf_lbfgs_settings)(struct crf_lbfgs_settings *);
typedef double (*rvqb_fn_get_epsilon_crf_lbfgs_settings)(const struct crf_lbfgs_settings *);
typedef uint32_t (*rvqb_fn_get_line_search_crf_lbfgs_settings)(const struct crf_lbfgs_settings *);
typedef uint32_t (*rvqb_fn_get_iterations_crf_lbfgs_settings)(const struct crf_lbfgs_settings *);
typedef uint32_t (*rvqb_fn_get_min_frequency_crf_lbfgs_settings)(const struct crf_lbfgs_settings *);
typedef uint32_t (*rvqb_fn_get_threads_crf_lbfgs_settings)(const struct crf_lbfgs_settings *);
typedef void (*rvqb_fn_set_epsilon_crf_lbfgs_settings)(struct crf_lbfgs_settings *, double);
typedef void (*rvqb_fn_set_min_frequency_crf_lbfgs_settings)(struct crf_lbfgs_settings *, uint32_t);
typedef void (*rvqb_fn_set_line_search_crf_lbfgs_settings)(struct crf_lbfgs_settings *, uint32_t);
typedef void (*rvqb_fn_set_iterations_crf_lbfgs_settings)(struct crf_lbfgs_settings *, uint32_t);
typedef void (*rvqb_fn_set_threads_crf_lbfgs_settings)(struct crf_lbfgs_settings *, uint32_t);
typedef void (*rvqb_fn_free_crf_settings)(void *);
typedef uint32_t (*rvqb_fn_get_kind_crf_sgd_settings)(const struct crf_sgd_settings *);
typedef void (*rvqb_fn_set_kind_crf_sgd_settings)(struct crf_sgd_settings *, uint32_t);
typedef void (*rvqb_fn_free_crf_sgd_settings)(struct crf_sgd_settings *);
typedef double (*rvqb_fn_get_epsilon_crf_sgd_settings)(const struct crf_sgd_settings *);
typedef uint32_t (*rvqb_fn_get_epochs_crf_sgd_settings)(const struct crf_sgd_settings *);
typedef uint32_t (*rvqb_fn_get_min_frequency_crf_sgd_settings)(const struct crf_sgd_settings *);
typedef void (*rvqb_fn_set_epsilon_crf_sgd_settings)(struct crf_sgd_settings *, double);
typedef void (*rvqb_fn_set_min_frequency_crf_sgd_settings)(struct crf_sgd_settings *, uint32_t);
typedef void (*rvqb_fn_set_epochs_crf_sgd_settings)(struct crf_sgd_settings *, uint32_t);
typedef struct crf_model *(*rvqb_fn_get_model_crf_train_result)(const struct crf_train_result *);
typedef const char *(*rvqb_fn_get_message_crf_train_result)(const struct crf_train_result *);
typedef uint32_t (*rvqb_fn_get_failed_crf_train_result)(const struct crf_train_result *);
typedef void (*rvqb_fn_free_crf_train_result)(struct crf_train_result *);
typedef uint32_t (*rvqb_fn_get_kind_crf_train_result)(const struct crf_train_result *);
typedef void (*rvqb_fn_set_kind_crf_train_result)(struct crf_train_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_host_threads_crf_trainer)(const struct crf_trainer *);
typedef struct crf_model *(*rvqb_fn_new_crf_model_from_trainer)(struct crf_trainer *);
typedef void (*rvqb_fn_free_crf_trainer)(struct crf_trainer *);
typedef uint32_t (*rvqb_fn_compute_longest_crf_trainer)(struct crf_trainer *);
typedef int32_t (*rvqb_fn_alloc_objective_crf_trainer)(struct crf_trainer *);
typedef int32_t (*rvqb_fn_alloc_label_scratch_crf_trainer)(struct crf_trainer *);
typedef int32_t (*rvqb_fn_alloc_potentials_crf_trainer)(struct crf_trainer *);
typedef uint32_t (*rvqb_fn_get_feature_count_crf_trainer)(const struct crf_trainer *);
typedef int32_t (*rvqb_fn_index_crf_trainer)(struct crf_trainer *);
typedef int32_t (*rvqb_fn_alloc_lattice_crf_trainer)(struct crf_trainer *, uint32_t);
typedef void (*rvqb_fn_set_callback_crf_trainer)(struct crf_trainer *, void (*)(void *, void *));
typedef void (*rvqb_fn_set_host_threads_crf_trainer)(struct crf_trainer *, uint32_t);
typedef void (*rvqb_fn_call_callback_crf_trainer)(struct crf_trainer *, void *, void *);
typedef void (*rvqb_fn_set_weights_crf_trainer)(struct crf_trainer *, const double *);
typedef struct crf_sgd_run *(*rvqb_fn_prepare_sgd_crf)(struct crf_list *, void *, struct crf_list *, const struct crf_sgd_settings *, struct crf_trainer *);
typedef struct crf_lbfgs_run *(*rvqb_fn_prepare_lbfgs_crf)(struct crf_list *, void *, struct crf_list *, const struct crf_lbfgs_settings *, struct crf_trainer *);
typedef const uint8_t *(*rvqb_fn_get_lower_table_case)(void);
typedef void (*rvqb_fn_free_case_semantic)(struct case_semantic *, uint32_t);
typedef void (*rvqb_fn_tolower_d_string_case)(struct d_string *, const char *);
typedef struct case_semantic *(*rvqb_fn_load_from_txt_stream_case_semantic)(FILE *);
typedef struct case_semantic *(*rvqb_fn_load_from_txt_file_case_semantic)(const char *);
typedef void (*rvqb_fn_release_chmap)(struct chmap *, uint32_t);
typedef int32_t (*rvqb_fn_map_map_chmap_with_len)(struct d_string *, const char *, uint32_t, uint32_t, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_map_map_chmap)(struct d_string *, const char *, uint32_t, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_map_map_chmap_with_len_pos)(struct d_string *, struct int_array *, struct int_array *, const char *, uint32_t, uint32_t, uint32_t, const struct chmap *, struct int_array *, struct int_array *);
typedef int32_t (*rvqb_fn_map_map_chmap_with_pos)(struct d_string *, struct int_array *, struct int_array *, const char *, uint32_t, uint32_t, const struct chmap *, struct int_array *, struct int_array *);
typedef int32_t (*rvqb_fn_fromuni16_with_pos_map_chmap)(struct d_string *, struct int_array *, const uint16_t *, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_fromuni16_with_len_map_chmap)(struct d_string *, struct int_array *, const uint16_t *, uint32_t, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_touni_map_chmap)(struct d_ustring *, struct int_array *, const char *, uint32_t, uint32_t, const struct chmap *);
typedef struct chmap *(*rvqb_fn_load_chmap)(const char *);
typedef struct fsobject *(*rvqb_fn_map_fso_chmap)(struct fsobject *, struct hash_string *, uint32_t, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_touni16_file_chmap)(FILE *, FILE *, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_toutf8_file_chmap)(FILE *, FILE *, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_fromuni16_file_chmap)(FILE *, FILE *, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_fromutf8_file_chmap)(FILE *, FILE *, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_map_map_file_chmap)(FILE *, FILE *, uint32_t, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_touni16_map_chmap)(struct d_ustring *, const char *, uint32_t, uint32_t, const struct chmap *);
typedef int32_t (*rvqb_fn_fromuni16_map_chmap)(struct d_string *, const uint16_t *, uint32_t, const struct chmap *);
typedef struct match_offsets *(*rvqb_fn_new_match_offsets_classifier)(void);
typedef uint32_t (*rvqb_fn_get_class_classifier)(const char *, char, struct classifier *);
typedef void (*rvqb_fn_release_classifier)(struct classifier *, int32_t);
typedef int32_t (*rvqb_fn_write_mmap_classifier)(struct classifier *, FILE *, uint64_t *);
typedef int32_t (*rvqb_fn_create_mmapfile_classifier)(struct classifier *, const char *, uint64_t *);
typedef void (*rvqb_fn_free_match_offsets_classifier)(struct match_offsets *, int32_t);
typedef void (*rvqb_fn_free_clmatcher)(struct clmatcher *, int32_t);
typedef uint32_t (*rvqb_fn_get_info_string_classifier)(struct d_string *, const char *, void *, struct classifier *);
typedef uint32_t (*rvqb_fn_get_info_strings_clmatcher)(struct d_string *, const char *, struct clmatcher *, char);
typedef struct classifier *(*rvqb_fn_get_mmap_classifier_with_plmr)(const char *);
typedef struct classifier *(*rvqb_fn_load_classifier)(const char *);
typedef struct clmatcher *(*rvqb_fn_load_clmatcher)(const char *);
typedef struct classifier *(*rvqb_fn_scan_info_in_filename_for_string)(const char *, char, char, uint32_t);
typedef int32_t (*rvqb_fn_save_classifier)(const char *, struct classifier *);
typedef uint32_t (*rvqb_fn_match_path_prefix_classifier)(struct d_string *, struct d_string *, const char *, struct classifier *, struct match_offsets *);
typedef uint32_t (*rvqb_fn_get_percent_info_classifier)(uint32_t *, void *, const char *, void *, struct classifier *, struct match_offsets *);
typedef uint32_t (*rvqb_fn_match_info_strings_classifier)(struct int_array *, struct int_array *, struct d_string *, const char *, char, struct classifier *, uint32_t, uint32_t, struct match_offsets *);
typedef uint32_t (*rvqb_fn_match_clmatcher)(struct int_array *, struct int_array *, struct d_string *, const char *, uint32_t, struct clmatcher *);
typedef struct gb_dict *(*rvqb_fn_load_gb_dict)(const char *);
typedef struct gb_dict *(*rvqb_fn_read_gb_dict)(FILE *);
typedef int32_t (*rvqb_fn_convert_gb_dict)(struct d_ustring *, const uint16_t *, struct gb_dict *, int32_t, int32_t);
typedef void (*rvqb_fn_free_gb_dict)(struct gb_dict *, int32_t);
typedef uint32_t (*rvqb_fn_get_root_mdic)(struct d_string *, const char *, struct mdic *, struct mdic_context *, struct mrph_scratch_pool *);
typedef uint32_t (*rvqb_fn_lookup_germanic_mdic)(struct d_string *, struct d_string *, const char *, struct mdic *, struct mrph_scratch_pool *, uint32_t);
typedef uint32_t (*rvqb_fn_lookup_germanic_mdic_words_only)(struct d_string *, struct d_string *, const char *, struct mdic *, struct mrph_scratch_pool *, uint32_t);
typedef struct mdic_context *(*rvqb_fn_load_config_mdic_context)(const char *);
typedef struct tkzo_state *(*rvqb_fn_first_token_len_tokenizer_o)(struct tokenizer_o *, struct tkzo_state *, const char *, uint32_t);
typedef struct tkzo_state *(*rvqb_fn_next_token_len_tokenizer_o)(struct tokenizer_o *, struct tkzo_state *, const char *, uint32_t);
typedef struct token_list *(*rvqb_fn_new_token_list)(void);
typedef uint32_t (*rvqb_fn_get_end_token_list)(struct token_list *, uint32_t);
typedef uint32_t (*rvqb_fn_get_start_token_list)(struct token_list *, uint32_t);
typedef const char *(*rvqb_fn_get_text_token_list)(struct token_list *, uint32_t);
typedef uint32_t (*rvqb_fn_fill_token_list)(struct token_list *, const char *, struct tokenizer_o *);
typedef void (*rvqb_fn_free_token_list)(struct token_list *, struct tokenizer_o *, uint32_t);
typedef struct light_scratch_pool *(*rvqb_fn_new_light_scratch_pool)(void);
typedef void (*rvqb_fn_free_light_scratch_pool)(struct light_scratch_pool *, uint32_t);
typedef struct sentence_tkzo *(*rvqb_fn_build_from_entries_sentence_tkzo)(const char *);
typedef struct sentence_tkzo *(*rvqb_fn_build_from_config_str_sentence_tkzo)(const char *, const char *);
typedef struct sentence_tkzo *(*rvqb_fn_load_sentence_tkzo)(const char *);
typedef struct sentence_tkzo *(*rvqb_fn_new_sentence_tkzo)(struct fpat *);
typedef struct sentence_tkzo *(*rvqb_fn_read_sentence_tkzo)(FILE *);
typedef void (*rvqb_fn_write_sentence_tkzo)(FILE *, struct sentence_tkzo *);
typedef uint32_t (*rvqb_fn_sentence_spans_sentence_tkzo)(struct int_array *, struct sentence_tkzo *, const char *);
typedef uint32_t (*rvqb_fn_sentence_texts_sentence_tkzo)(struct d_strings *, struct sentence_tkzo *, const char *);
typedef struct sentence_state *(*rvqb_fn_new_state_sentence_tkzo)(struct sentence_tkzo *);
typedef void (*rvqb_fn_free_sentence_tkzo)(struct sentence_tkzo *, uint32_t);
typedef void *(*rvqb_fn_get_text_sentence_tkzo)(void *);
typedef void (*rvqb_fn_free_state_sentence_tkzo)(struct sentence_state *, struct sentence_tkzo *, uint32_t);
typedef struct sentence_state *(*rvqb_fn_first_token_sentence_tkzo)(struct sentence_state *, const char *, struct sentence_tkzo *, void *);
typedef struct sentence_state *(*rvqb_fn_next_token_sentence_tkzo)(struct sentence_state *, const char *, struct sentence_tkzo *, void *);
typedef struct sentence_state *(*rvqb_fn_first_token_maxlen_length_sentence_tkzo)(struct sentence_state *, const char *, uint32_t, uint32_t, struct sentence_tkzo *);
typedef struct sentence_state *(*rvqb_fn_next_token_maxlen_length_sentence_tkzo)(struct sentence_state *, const char *, uint32_t, struct sentence_tkzo *);
typedef struct sentence_state *(*rvqb_fn_first_token_length_sentence_tkzo)(struct sentence_state *, const char *, uint32_t, struct sentence_tkzo *);
typedef struct sentence_state *(*rvqb_fn_next_token_length_sentence_tkzo)(struct sentence_state *, const char *, struct sentence_tkzo *);
typedef struct sentence_state *(*rvqb_fn_first_sentence_words_tkzo)(struct sentence_state *, const char *, struct tokenizer_o *, void *);
typedef struct sentence_state *(*rvqb_fn_next_sentence_words_tkzo)(struct sentence_state *, const char *, struct tokenizer_o *, void *);
typedef struct sentence_state *(*rvqb_fn_new_state_for_tokenizer_sentence_tkzo)(struct tokenizer_o *);
typedef void (*rvqb_fn_free_state_for_tokenizer_sentence_tkzo)(struct tokenizer_o *, struct sentence_state *, uint32_t);
typedef void *(*rvqb_fn_get_separator_sentence_tkzo)(void *);
typedef void (*rvqb_fn_get_language_short_code_d_string)(struct d_string *, int32_t);
typedef void (*rvqb_fn_get_language_name_from_code)(struct d_string *, int32_t);
typedef const char *(*rvqb_fn_get_language_short_code)(int32_t);
typedef int32_t (*rvqb_fn_get_language_code_from_name)(const char *);
typedef uint32_t (*rvqb_fn_compile_str_to_stream_qreg)(const char *, FILE *);
typedef uint32_t (*rvqb_fn_compile_str_nocase_to_stream_qreg)(const char *, FILE *);
typedef uint32_t (*rvqb_fn_compile_str_to_file_qreg)(const char *, const char *);
typedef uint32_t (*rvqb_fn_compile_str_nocase_to_file_qreg)(const char *, const char *);
typedef uint32_t (*rvqb_fn_init_parse_repository)(void);
typedef uint32_t (*rvqb_fn_release_parse_repository)(void);
typedef struct parse_repository *(*rvqb_fn_get_parse_repository)(void);
typedef struct parse_repository *(*rvqb_fn_new_parse_repository)(void);
typedef void (*rvqb_fn_write_rep_qy_parse_repository)(FILE *);
typedef void (*rvqb_fn_write_parse_repository)(FILE *, struct parse_repository *);
typedef int32_t (*rvqb_fn_load_parse_repository)(const char *);
typedef void (*rvqb_fn_free_parse_repository)(struct parse_repository *, int32_t);
typedef uint32_t (*rvqb_fn_init_nxml)(void);
typedef uint32_t (*rvqb_fn_release_nxml)(void);
typedef struct nxml_parsers *(*rvqb_fn_get_nxml_parsers)(void);
typedef struct nxml_doc *(*rvqb_fn_new_nxml_doc)(void);
typedef struct nxml_parser *(*rvqb_fn_new_nxml_parser)(void);
typedef struct nxml_parsers *(*rvqb_fn_new_nxml_parsers)(void);
typedef struct nxml_handler *(*rvqb_fn_new_empty_nxml_handler)(void);
typedef struct nxml_handler *(*rvqb_fn_new_nxml_handler)(void (*)(void *, void *, void *, void *), void (*)(struct nxml_handler *, void *), void (*)(double, int32_t, int32_t, void *), void (*)(void *), void (*)(const char *, struct d_strings *, uint32_t, void *), void (*)(const char *, void *), void (*)(const char *, uint32_t, void *), void (*)(const char *, uint32_t, void *));
typedef void (*rvqb_fn_reset_nxml_doc)(struct nxml_doc *);
typedef struct attr_node *(*rvqb_fn_get_top_element_nxml_doc)(struct nxml_doc *);
typedef uint32_t (*rvqb_fn_get_nb_text_children_nxml_doc)(struct nxml_doc *, struct attr_node *);
typedef uint32_t (*rvqb_fn_get_nb_children_nxml_doc)(struct nxml_doc *, struct attr_node *);
typedef uint32_t (*rvqb_fn_get_nb_element_children_nxml_doc)(struct nxml_doc *, struct attr_node *);
typedef uint32_t (*rvqb_fn_find_element_nxml_doc)(struct nxml_doc *, const char *, const char *, const char *);
typedef uint32_t (*rvqb_fn_parse_file_nxml_doc)(struct nxml_doc *, const char *, struct nxml_parser *);
typedef struct attr_node *(*rvqb_fn_get_child_element_nxml_doc)(struct nxml_doc *, struct attr_node *, uint32_t);
typedef struct attr_node *(*rvqb_fn_get_element_child_nxml_doc)(struct nxml_doc *, struct attr_node *, uint32_t);
typedef uint32_t (*rvqb_fn_get_child_kind_nxml_doc)(struct nxml_doc *, struct attr_node *, uint32_t);
typedef struct attr_node *(*rvqb_fn_find_child_nxml_doc)(struct nxml_doc *, struct attr_node *, const char *);
typedef uint32_t (*rvqb_fn_parse_str_nxml_doc)(struct nxml_doc *, const char *, struct nxml_parser *);
typedef void (*rvqb_fn_free_nxml_doc)(struct nxml_doc *, int32_t);
typedef uint32_t (*rvqb_fn_get_encoding_nxml_doc)(struct d_string *, struct nxml_doc *);
typedef uint32_t (*rvqb_fn_get_standalone_nxml_doc)(struct d_string *, struct nxml_doc *);
typedef uint32_t (*rvqb_fn_get_version_nxml_doc)(struct d_string *, struct nxml_doc *);
typedef uint32_t (*rvqb_fn_get_child_text_nxml_doc)(struct d_string *, struct nxml_doc *, struct attr_node *, uint32_t);
typedef uint32_t (*rvqb_fn_get_text_child_nxml_doc)(struct d_string *, struct nxml_doc *, struct attr_node *, uint32_t);
typedef uint32_t (*rvqb_fn_get_element_child_name_nxml_doc)(struct d_string *, struct nxml_doc *, struct attr_node *, uint32_t);
typedef uint32_t (*rvqb_fn_get_name_nxml_node)(struct d_string *, struct attr_node *);
typedef uint32_t (*rvqb_fn_get_attribute_nxml_node)(struct d_string *, struct attr_node *, const char *);
typedef uint32_t (*rvqb_fn_get_attribute_name_nxml_node)(struct d_string *, struct attr_node *, uint32_t);
typedef uint32_t (*rvqb_fn_get_attribute_value_nxml_node)(struct d_string *, struct attr_node *, uint32_t);
typedef uint32_t (*rvqb_fn_get_parse_error_nxml_parser)(struct d_string *, struct nxml_parser *);
typedef uint32_t (*rvqb_fn_get_kind_nxml_node)(struct attr_node *);
typedef uint32_t (*rvqb_fn_get_nb_attributes_nxml_node)(struct attr_node *);
typedef void (*rvqb_fn_reset_nxml_parser)(struct nxml_parser *);
typedef void (*rvqb_fn_free_nxml_parser)(struct nxml_parser *, int32_t);
typedef uint32_t (*rvqb_fn_get_text_nxml_doc)(struct d_string *, struct nxml_doc *, const char *, const char *, const char *, uint32_t *, struct int_array *, uint32_t *, struct int_array *, struct tokenizer_o *, struct hash_string *, uint32_t, const char *);
typedef uint32_t (*rvqb_fn_parse_file_events_nxml)(const char *, struct nxml_handler *, struct nxml_parser *, void *);
typedef void (*rvqb_fn_call_nxml_handler)(struct nxml_handler *, void *, void *, void *);
typedef void (*rvqb_fn_set_cdata_nxml_handler)(struct nxml_handler *, void (*)(const char *, uint32_t, void *));
typedef void (*rvqb_fn_set_end_document_nxml_handler)(struct nxml_handler *, void (*)(void *));
typedef void (*rvqb_fn_free_nxml_handler)(struct nxml_handler *, void *);
typedef void (*rvqb_fn_release_nxml_parsers)(struct nxml_parsers *, int32_t);
typedef uint32_t (*rvqb_fn_parse_str_events_nxml)(const char *, struct nxml_handler *, struct nxml_parser *, void *);
typedef struct mcat_fields *(*rvqb_fn_new_mcat_fields)(void);
typedef const char *(*rvqb_fn_get_field_name_mcat_fields)(uint32_t, const struct mcat_fields *);
typedef uint32_t (*rvqb_fn_add_name_mcat_fields)(struct mcat_fields *, const char *);
typedef struct mcat_fields *(*rvqb_fn_read_mcat_fields)(FILE *);
typedef void (*rvqb_fn_write_mcat_fields)(FILE *, struct mcat_fields *);
typedef char *(*rvqb_fn_make_no_break_rules_mcatrules)(struct d_strings *, struct d_string *);
typedef int32_t (*rvqb_fn_convert_rule_to_ruxo_mcatrules)(const char *, const char *, struct d_string *, struct d_string *, struct d_string *, struct d_strings *);
typedef struct mcatrules *(*rvqb_fn_new_mcatrules)(void);
typedef void (*rvqb_fn_free_mcatrules)(struct mcatrules *, int32_t);
typedef int32_t (*rvqb_fn_write_mcatrules)(FILE *, struct mcatrules *);
typedef struct mcatrules *(*rvqb_fn_read_mcatrules)(FILE *);
typedef struct mcatrules *(*rvqb_fn_load_mcatrules)(const char *);
typedef struct mcatrules *(*rvqb_fn_build_simple_from_config_mcatrules)(const char *, const char *, const char *, int32_t, const char *, const char *, int32_t, int32_t, const char *, const char *, int32_t, struct concepts *, const char *, int32_t, struct d_strings *, struct clmatcher *);
typedef uint32_t (*rvqb_fn_init_mcat)(void);
typedef uint32_t (*rvqb_fn_release_mcat)(void);
typedef struct mcat_engine *(*rvqb_fn_new_mcat_engine)(void);
typedef void (*rvqb_fn_free_mcat_engine)(struct mcat_engine *, uint32_t);
typedef void (*rvqb_fn_set_format_mcat_input)(struct mcat_input *, const char *);
typedef const char *(*rvqb_fn_guess_format_mcat_input)(const char *);
typedef uint32_t (*rvqb_fn_get_extra_positions_mcatrules_context)(struct mcatrules_context *);
typedef int32_t (*rvqb_fn_add_marker_tag_mcatrules_context)(struct mcatrules_context *, const char *);
typedef void (*rvqb_fn_set_extra_positions_mcatrules_context)(struct mcatrules_context *, uint32_t);
typedef void (*rvqb_fn_set_use_marker_tags_mcatrules_context)(struct mcatrules_context *, uint32_t);
typedef void (*rvqb_fn_set_all_positions_mcatrules_context)(struct mcatrules_context *, uint32_t);
typedef void (*rvqb_fn_set_term_option_mcatrules_context)(void *, uint32_t);
typedef void (*rvqb_fn_set_record_terms_mcatrules_context)(struct mcatrules_context *, uint32_t);
typedef char *(*rvqb_fn_lower_append_d_string)(const char *, struct d_string *);
typedef struct mcat_result *(*rvqb_fn_new_mcat_result)(void);
typedef void (*rvqb_fn_free_mcat_result)(struct mcat_result *, uint32_t);
typedef void (*rvqb_fn_clear_mcat_result)(struct mcat_result *);
typedef void (*rvqb_fn_print_mcat_result)(FILE *, struct mcat_result *);
typedef uint32_t (*rvqb_fn_get_nb_rules_mcat_result)(void *);
typedef uint32_t (*rvqb_fn_get_rule_mcat_result)(struct mcat_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_nb_positions_mcat_result)(struct mcat_result *, uint32_t);
typedef void (*rvqb_fn_get_position_mcat_result)(uint32_t *, uint32_t *, uint32_t, uint32_t, struct mcat_result *);
typedef struct mcatobj_context *(*rvqb_fn_new_mcatobj_context)(void);
typedef void (*rvqb_fn_free_mcatobj_context)(struct mcatobj_context *, uint32_t);
typedef void *(*rvqb_fn_get_rules_context_mcatobj_context)(void *);
typedef uint64_t (*rvqb_fn_get_requested_names_mcatobj_context)(void *);
typedef void (*rvqb_fn_set_qualified_fields_mcatobj_context)(struct mcatobj_context *, uint32_t);
typedef int32_t (*rvqb_fn_add_field_weight_mcatobj_context)(struct mcatobj_context *, const char *, float);
typedef int32_t (*rvqb_fn_load_field_weights_mcatobj_context)(struct mcatobj_context *, const char *);
typedef void (*rvqb_fn_set_spare_setting_mcatobj_context)(struct mcatobj_context *, uint32_t);
typedef void (*rvqb_fn_set_extra_positions_mcatobj_context)(struct mcatobj_context *, uint32_t);
typedef void (*rvqb_fn_set_mode_mcatobj_context)(struct mcatobj_context *, uint32_t);
typedef void (*rvqb_fn_set_keep_punctuation_mcatobj_context)(struct mcatobj_context *, uint32_t);
typedef void (*rvqb_fn_set_position_flags_mcatobj_context)(struct mcatobj_context *, uint32_t);
typedef void (*rvqb_fn_set_use_cutoff_mcatobj_context)(void *, uint32_t);
typedef struct mcatobj_engine *(*rvqb_fn_new_mcatobj_engine)(void);
typedef void (*rvqb_fn_free_mcatobj_engine)(struct mcatobj_engine *, uint32_t);
typedef struct nxml_parser *(*rvqb_fn_get_xml_parser_mcatobj_engine)(struct mcatobj_engine *);
typedef void *(*rvqb_fn_get_input_mcatobj_engine)(void *);
typedef struct mcatobj_input *(*rvqb_fn_new_mcatobj_input)(void);
typedef void (*rvqb_fn_set_format_mcatobj_input)(struct mcatobj_input *, const char *);
typedef int32_t (*rvqb_fn_set_text_mcatobj_input)(struct mcatobj_input *, const char *);
typedef uint32_t (*rvqb_fn_get_xml_flag_mcatobj_input)(struct mcatobj_input *);
typedef struct nxml_doc *(*rvqb_fn_get_xml_doc_mcatobj_input)(struct mcatobj_input *);
typedef struct xml_tree *(*rvqb_fn_get_xml_tree_mcatobj_input)(void *);
typedef struct mcatobj *(*rvqb_fn_new_mcatobj)(void);
typedef struct mcatobj *(*rvqb_fn_read_mcatobj)(FILE *);
typedef struct mcatobj *(*rvqb_fn_load_mcatobj)(const char *);
typedef void (*rvqb_fn_write_mcatobj)(FILE *, struct mcatobj *);
typedef void (*rvqb_fn_save_mcatobj)(FILE *, struct mcatobj *);
typedef void (*rvqb_fn_free_mcatobj)(struct mcatobj *, int32_t);
typedef void (*rvqb_fn_add_ref_mcatobj)(void *);
typedef void (*rvqb_fn_set_term_weights_mcatobj)(struct mcatobj *, struct static_hash_string *);
typedef struct mcatobj *(*rvqb_fn_build_from_rules_mcatobj)(const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, int32_t, int32_t, int32_t, const char *, const char *, const char *, const char *, int32_t, const char *, struct mcat_name_list *, struct concepts *, struct li *, const char *, int32_t, const char *, struct d_strings *, struct d_strings *, int32_t, const char *, struct clmatcher *, const char *);
typedef struct mcatobj *(*rvqb_fn_build_simple_from_rules_mcatobj)(const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, int32_t, int32_t, int32_t, const char *, const char *, const char *, const char *, int32_t, const char *, struct mcat_name_list *, struct concepts *, const char *, int32_t, const char *, struct d_strings *, struct d_strings *, int32_t, const char *, struct clmatcher *, const char *);
typedef int32_t (*rvqb_fn_set_encoding_mcatobj)(struct mcatobj *, const char *);
typedef uint32_t (*rvqb_fn_get_encoding_mcatobj)(struct mcatobj *);
typedef uint32_t (*rvqb_fn_get_qualified_fields_mcatobj)(struct mcatobj *);
typedef struct mcatobj_bundle *(*rvqb_fn_load_mcatobj_bundle)(const char *);
typedef void (*rvqb_fn_free_mcatobj_bundle)(struct mcatobj_bundle *, int32_t);
typedef int32_t (*rvqb_fn_request_category_mcatobj_context)(struct mcatobj_context *, const char *, struct mcatobj *, struct mcatobj_engine *);
typedef uint32_t (*rvqb_fn_categorize_mcatobj)(struct mcatobj_result *, const char *, struct mcatobj *, struct mcatobj_context *, struct mcatobj_engine *);
typedef uint32_t (*rvqb_fn_categorize_document_mcatobj)(struct mcatobj_result *, struct mcatobj_input *, struct mcatobj *, struct mcatobj_context *, struct mcatobj_engine *);
typedef struct mcatobj_result *(*rvqb_fn_new_mcatobj_result)(void);
typedef void (*rvqb_fn_free_mcatobj_result)(struct mcatobj_result *, uint32_t);
typedef void (*rvqb_fn_clear_mcatobj_result)(struct mcatobj_result *);
typedef int32_t (*rvqb_fn_get_id_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef const char *(*rvqb_fn_get_name_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef const char *(*rvqb_fn_get_description_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef const char *(*rvqb_fn_get_unique_id_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef const char *(*rvqb_fn_get_comments_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef const char *(*rvqb_fn_get_related_links_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef const char *(*rvqb_fn_get_author_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef const char *(*rvqb_fn_get_creation_date_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef const char *(*rvqb_fn_get_modification_date_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef const char *(*rvqb_fn_get_rule_status_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef float (*rvqb_fn_get_score_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef int32_t (*rvqb_fn_get_accepted_mcatobj_result)(uint32_t, struct mcatobj_result *);
typedef uint32_t (*rvqb_fn_get_nb_positions_mcatobj_result)(struct mcatobj_result *, uint32_t);
typedef void (*rvqb_fn_get_position_mcatobj_result)(uint32_t *, uint32_t *, uint32_t, uint32_t, struct mcatobj_result *);
typedef uint32_t (*rvqb_fn_get_nb_term_indexes_mcatobj_result)(struct mcatobj_result *, uint32_t);
typedef int32_t (*rvqb_fn_get_term_index_mcatobj_result)(struct mcatobj_result *, uint32_t, uint32_t);
typedef const char *(*rvqb_fn_get_replaced_text_mcatobj_result)(struct mcatobj_result *, uint32_t, uint32_t);
typedef const char *(*rvqb_fn_get_rewritten_text_mcatobj_result)(struct mcatobj_result *);
typedef uint32_t (*rvqb_fn_get_nb_listed_mcatobj_result)(struct mcatobj_result *);
typedef struct mcat_result *(*rvqb_fn_get_mcat_result_mcatobj_result)(struct mcatobj_result *);
typedef uint32_t (*rvqb_fn_get_listed_rule_mcatobj_result)(struct mcatobj_result *, uint32_t);
typedef float (*rvqb_fn_get_listed_score_mcatobj_result)(struct mcatobj_result *, uint32_t);
typedef struct mrph_scratch_pool *(*rvqb_fn_new_mrph_scratch_pool)(void);
typedef uint32_t (*rvqb_fn_lookup_tagged_forms_mdic)(struct d_string *, const char *, struct mdic *, struct mrph_scratch_pool *);
typedef uint32_t (*rvqb_fn_lookup_mdic)(struct d_string *, const char *, struct mdic *);
typedef uint32_t (*rvqb_fn_lookup_rewrite_mdic)(struct d_string *, const char *, struct mdic *, struct mrph_scratch_pool *);
typedef uint32_t (*rvqb_fn_lookup_forms_mdic)(struct d_string *, const char *, struct mdic *, char, struct d_string *);
typedef uint32_t (*rvqb_fn_lookup_tags_mdic)(struct d_string *, const char *, struct mdic *, char, struct d_string *);
typedef void (*rvqb_fn_free_mrph_scratch_pool)(struct mrph_scratch_pool *, int32_t);
typedef struct mdic *(*rvqb_fn_load_mdic)(const char *);
typedef uint32_t (*rvqb_fn_load_rewrite_fso_mdic)(struct mdic *, const char *);
typedef uint32_t (*rvqb_fn_load_string_info_mdic)(struct mdic *, const char *);
typedef void (*rvqb_fn_free_mdic)(struct mdic *, int32_t);
typedef uint32_t (*rvqb_fn_lookup_word_str_mdic)(char *, uint32_t, const char *, struct mdic *);
typedef uint32_t (*rvqb_fn_isin_mdic)(const char *, struct mdic *);
typedef struct mcat_rule_validator *(*rvqb_fn_new_mcat_rule_validator)(void);
typedef struct mcat_rule_validator *(*rvqb_fn_new_lenient_mcat_rule_validator)(void);
typedef void (*rvqb_fn_free_mcat_rule_validator)(struct mcat_rule_validator *);
typedef struct mcat_rule_validator_context *(*rvqb_fn_new_mcat_rule_validator_context)(void);
typedef void (*rvqb_fn_free_mcat_rule_validator_context)(struct mcat_rule_validator_context *);
typedef uint32_t (*rvqb_fn_check_rule_line_mcatobj)(struct d_string *, const char *);
typedef uint32_t (*rvqb_fn_check_rule_line_validated_mcatobj)(struct d_string *, const char *, struct mcat_rule_validator *, struct mcat_rule_validator_context *);
typedef struct category_term_line *(*rvqb_fn_new_category_term_line)(void);
typedef void (*rvqb_fn_reset_category_term_line)(struct category_term_line *);
typedef int32_t (*rvqb_fn_parse_category_term_line)(struct category_term_line *, const char *, int32_t);
typedef struct category_block *(*rvqb_fn_new_category_block)(void);
typedef int32_t (*rvqb_fn_read_category_block)(struct category_block *, FILE *, struct category_term_line *);
typedef int32_t (*rvqb_fn_make_rule_category_block)(struct d_string *, const struct category_block *);
typedef int32_t (*rvqb_fn_get_plain_term_category_block)(struct d_string *, uint32_t, const struct category_block *);
typedef int32_t (*rvqb_fn_get_plus_term_category_block)(struct d_string *, uint32_t, const struct category_block *);
typedef int32_t (*rvqb_fn_get_minus_term_category_block)(struct d_string *, uint32_t, const struct category_block *);
typedef int32_t (*rvqb_fn_get_double_minus_term_category_block)(struct d_string *, uint32_t, const struct category_block *);
typedef int32_t (*rvqb_fn_get_star_term_category_block)(struct d_string *, uint32_t, const struct category_block *);
typedef int32_t (*rvqb_fn_get_double_star_term_category_block)(struct d_string *, uint32_t, const struct category_block *);
typedef int32_t (*rvqb_fn_make_rule_term_list)(struct d_string *, const char *, struct language_pkg *, struct language_pkg_workspace *, struct language_pkg_context *, struct thesaurus *, int32_t, int32_t);
typedef int32_t (*rvqb_fn_make_rule_term_list_from_files)(struct d_string *, const char *, const char *, const char *, const char *, int32_t, int32_t);
typedef int32_t (*rvqb_fn_normalize_rule_text)(struct d_string *, const char *);
typedef void (*rvqb_fn_build_rules_from_category_file)(const char *, const char *, const char *, const char *, const char *, int32_t);
typedef int32_t (*rvqb_fn_expand_marked_terms_rule)(struct d_string *, const char *, struct hash_string *, struct ptr_array *, struct ptr_array *, struct ptr_array *, struct object_pool *, int32_t, int32_t, struct language_pkg *, struct language_pkg_context *, struct language_pkg_workspace *, const struct unicode_props *);
typedef uint32_t (*rvqb_fn_categorize_file_list_mcatobj)(const char *, struct d_strings *, struct int_array *, struct d_strings *, struct d_strings *, struct d_strings *, struct mcatobj_bundle *);
typedef struct fpat_match_cursor *(*rvqb_fn_new_match_cursor_fpat)(void);
typedef struct fpat_match_buffers *(*rvqb_fn_new_match_buffers_fpat)(void);
typedef uint32_t (*rvqb_fn_match_fpat)(struct int_array *, void *, struct int_array *, const char *, struct fpat *, uint32_t);
typedef uint32_t (*rvqb_fn_match_lower_fpat)(struct int_array *, void *, struct int_array *, const char *, struct fpat *, uint32_t);
typedef void (*rvqb_fn_set_word_match_cursor_fpat)(struct fpat_match_cursor *, uint32_t);
typedef int32_t (*rvqb_fn_get_info_fpat)(struct d_string *, uint32_t, struct fpat *);
typedef void (*rvqb_fn_free_match_buffers_fpat)(struct fpat_match_buffers *, int32_t);
typedef int32_t (*rvqb_fn_save_fpat)(const char *, struct fpat *);
typedef struct fpat *(*rvqb_fn_get_mmap_fpat_with_plmr)(const char *);
typedef struct fpat *(*rvqb_fn_load_fpat)(const char *);
typedef void (*rvqb_fn_free_mmap_fpat)(struct fpat *);
typedef struct tokenizer_o *(*rvqb_fn_get_tokenizer_fpat)(struct fpat *);
typedef uint32_t (*rvqb_fn_has_numbers_fpat)(struct fpat *);
typedef uint32_t (*rvqb_fn_has_infos_fpat)(struct fpat *);
typedef uint32_t (*rvqb_fn_get_lowercase_fpat)(struct fpat *);
typedef uint32_t (*rvqb_fn_has_tokenizer_fpat)(struct fpat *);
typedef int32_t (*rvqb_fn_create_mmapfile_fpat)(struct fpat *, const char *, uint64_t *);
typedef int32_t (*rvqb_fn_write_mmap_fpat)(struct fpat *, FILE *, uint64_t *);
typedef void (*rvqb_fn_free_fpat)(struct fpat *, int32_t);
typedef struct fpat *(*rvqb_fn_rebuild_image_fpat_with_plmr)(void *, struct plmr *);
typedef uint32_t (*rvqb_fn_get_number_fpat)(uint32_t, struct fpat *);
typedef void (*rvqb_fn_write_file_fpat)(FILE *, struct fpat *);
typedef void (*rvqb_fn_write_fpat)(FILE *, struct fpat *);
typedef uint32_t (*rvqb_fn_match_words_fpat)(struct int_array *, struct int_array *, void *, struct int_array *, const char *, void *, struct fpat *, void *);
typedef uint32_t (*rvqb_fn_match_words_lower_fpat)(struct int_array *, struct int_array *, void *, struct int_array *, const char *, void *, struct fpat *, void *);
typedef uint32_t (*rvqb_fn_match_tokens_fpat)(struct int_array *, struct int_array *, void *, struct int_array *, const char *, uint32_t, struct fpat *, struct fpat_match_buffers *);
typedef uint32_t (*rvqb_fn_match_tokens_lower_fpat)(struct int_array *, struct int_array *, void *, struct int_array *, const char *, uint32_t, struct fpat *, struct fpat_match_buffers *);
typedef struct fpat *(*rvqb_fn_build_dicnum_select_fpat)(const char *, int32_t, int32_t, int32_t);
typedef struct fpat *(*rvqb_fn_build_dicnum_select_last_fpat)(const char *, int32_t, int32_t, int32_t);
typedef struct fpat *(*rvqb_fn_build_split_fpat)(const char *, int32_t, int32_t, int32_t, uint32_t, int32_t);
typedef void (*rvqb_fn_convert_fsos_fpat)(struct fpat *);
typedef void (*rvqb_fn_set_tokenizer_fpat)(struct fpat *, struct tokenizer_o *, struct case_semantic *);
typedef struct fpat *(*rvqb_fn_new_from_transducer_fpat)(struct fsobject *, const char *, struct tokenizer_o *, struct case_semantic *, int32_t);
typedef struct fpat *(*rvqb_fn_new_from_transducer_lower_fpat)(struct fsobject *, const char *, struct tokenizer_o *, struct case_semantic *, int32_t);
typedef struct fpat *(*rvqb_fn_build_from_strings_fpat)(uint32_t, struct d_strings *);
typedef struct fpat *(*rvqb_fn_build_from_regex_fpat)(const char *);
typedef struct fpat *(*rvqb_fn_build_from_regex_lower_fpat)(const char *);
typedef struct mdic_alg_work *(*rvqb_fn_new_mdic_alg_work)(void);
typedef uint32_t (*rvqb_fn_apply_mdic_alg)(struct d_string *, const char *, struct mdic_alg *, struct mdic_alg_work *);
typedef void (*rvqb_fn_free_mdic_alg_work)(struct mdic_alg_work *, int32_t);
typedef struct mdic_alg *(*rvqb_fn_build_mdic_alg)(const char *);
typedef struct mdic_alg *(*rvqb_fn_load_mdic_alg)(const char *);
typedef int32_t (*rvqb_fn_save_mdic_alg)(const char *, const struct mdic_alg *);
typedef uint32_t (*rvqb_fn_compile_mdic_alg)(struct mdic_alg *);
typedef void (*rvqb_fn_free_mdic_alg)(struct mdic_alg *, int32_t);
typedef struct stopwords *(*rvqb_fn_load_stopwords)(const char *);
typedef void (*rvqb_fn_free_stopwords)(struct stopwords *, int32_t);
typedef uint32_t (*rvqb_fn_is_stopword)(const char *, struct stopwords *, struct mrph_scratch_pool *);
typedef struct mdic *(*rvqb_fn_get_mmap_mdic_with_plmr)(const char *);
typedef void (*rvqb_fn_free_mmap_mdic)(struct mdic *);
typedef int32_t (*rvqb_fn_create_mmapfile_mdic)(struct mdic *, const char *, uint64_t *);
typedef uint32_t (*rvqb_fn_compute_stats_conf_mdic_alg)(const char *, const char *);
typedef struct mdic *(*rvqb_fn_create_simple_user_mdic)(const char *, const char *, const char *, uint32_t);
typedef struct mdic *(*rvqb_fn_create_user_mdic)(const char *, const char *, const char *, uint32_t, uint32_t);
typedef struct mdic *(*rvqb_fn_load_from_conf_mdic)(const char *);
typedef struct fpat_strings *(*rvqb_fn_new_fpat_strings)(void);
typedef struct fpat *(*rvqb_fn_build_fpat_strings)(struct fpat_strings *);
typedef void (*rvqb_fn_free_fpat_strings)(struct fpat_strings *);
typedef void (*rvqb_fn_set_lowercase_fpat_strings)(struct fpat_strings *);
typedef void (*rvqb_fn_set_compact_forward_fpat_strings)(struct fpat_strings *);
typedef void (*rvqb_fn_set_decode_escapes_fpat_strings)(struct fpat_strings *);
typedef void (*rvqb_fn_set_replace_from_fpat_strings)(struct fpat_strings *, uint8_t);
typedef void (*rvqb_fn_set_replace_to_fpat_strings)(struct fpat_strings *, uint8_t);
typedef void (*rvqb_fn_add_fpat_strings)(struct fpat_strings *, const char *, uint32_t);
typedef struct fpat *(*rvqb_fn_merge_fpat)(const char *, const char *, int32_t);
typedef struct fpat_stream *(*rvqb_fn_new_fpat_stream)(void);
typedef void (*rvqb_fn_copy_fpat_stream)(struct fpat_stream *, struct fpat_stream *);
typedef uint32_t (*rvqb_fn_get_match_fpat_stream)(uint32_t *, uint32_t *, uint32_t *, struct fpat_stream *);
typedef int32_t (*rvqb_fn_get_value_fpat_stream)(uint32_t *, struct fpat_stream *);
typedef void (*rvqb_fn_reset_fpat_stream)(struct fpat_stream *);
typedef void (*rvqb_fn_free_fpat_stream)(struct fpat_stream *);
typedef int32_t (*rvqb_fn_next_fpat_stream)(struct fpat_stream *);
typedef void (*rvqb_fn_set_match_cb_fpat_stream)(struct fpat_stream *, void (*)(uint32_t, uint32_t, void *, void *), void *);
typedef void (*rvqb_fn_set_token_cb_fpat_stream)(struct fpat_stream *, void (*)(uint32_t, uint32_t, void *, void *), void *);
typedef int32_t (*rvqb_fn_start_fpat_stream)(struct fpat_stream *, struct fpat *, const char *);
typedef int32_t (*rvqb_fn_set_ring_size_fpat_stream)(struct fpat_stream *, uint64_t);
typedef void (*rvqb_fn_set_warn_fpat_stream)(struct fpat_stream *, uint32_t);
typedef struct fgram_result *(*rvqb_fn_new_fgram_result)(void);
typedef void (*rvqb_fn_get_symbol_name_fpat)(struct d_string *, struct fpat *, uint32_t);
typedef void (*rvqb_fn_clear_fgram_result)(struct fgram_result *);
typedef int32_t (*rvqb_fn_add_submatch_fgram_result)(struct fgram_result *, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*rvqb_fn_get_match_fgram_result)(struct fgram_result *, uint32_t, uint32_t *, uint32_t *, uint32_t *, uint32_t *);
typedef void (*rvqb_fn_get_submatch_fgram_result)(struct fgram_result *, uint32_t, uint32_t, uint32_t *, uint32_t *, uint32_t *);
typedef uint32_t (*rvqb_fn_add_match_fgram_result)(struct fgram_result *, uint32_t, uint32_t, uint32_t);
typedef uint32_t (*rvqb_fn_match_gram_fpat)(struct fgram_result *, const char *, struct fpat *, void *, void *);
typedef struct fpat *(*rvqb_fn_build_from_grammar_no_letters_fpat)(const char *, int32_t);
typedef struct fpat *(*rvqb_fn_build_from_grammar_fpat)(const char *, int32_t);
typedef struct fpat *(*rvqb_fn_build_fpat)(const char *, struct tokenizer_o *, int32_t, int32_t, int32_t, int32_t);
typedef struct fpat *(*rvqb_fn_build_class_fpat)(const char *, struct tokenizer_o *, struct case_semantic *, int32_t, int32_t, int32_t);
typedef struct fpat *(*rvqb_fn_build_lower_class_fpat)(const char *, struct tokenizer_o *, struct case_semantic *, int32_t, int32_t, int32_t);
typedef struct fpat *(*rvqb_fn_build_cl_strings_fpat_actual)(const char *, int32_t, int32_t);
typedef struct fpat *(*rvqb_fn_build_lower_cl_strings_fpat)(const char *, int32_t, int32_t);
typedef struct fpat *(*rvqb_fn_build_split_cl_strings_fpat)(const char *, int32_t, int32_t, uint32_t, int32_t);
typedef void (*rvqb_fn_init_tables_chlangid)(void);
typedef struct chlangid_context *(*rvqb_fn_new_chlangid_context)(void);
typedef struct chlangid_result *(*rvqb_fn_new_chlangid_result)(void);
typedef int32_t (*rvqb_fn_get_candidate_chlangid_result)(struct d_string *, struct d_string *, float *, uint32_t, struct chlangid_result *);
typedef int32_t (*rvqb_fn_get_chlangid_result)(struct d_string *, struct d_string *, uint32_t, struct chlangid_result *);
typedef int32_t (*rvqb_fn_identify_pair_n_chlangid)(struct d_string *, struct d_string *, const char *, uint32_t, struct chlangid *, float);
typedef int32_t (*rvqb_fn_identify_pair_chlangid)(struct d_string *, struct d_string *, const char *, struct chlangid *, float);
typedef uint32_t (*rvqb_fn_identify_markup_chlangid)(struct chlangid_result *, const char *, struct chlangid_context *, struct chlangid *);
typedef void (*rvqb_fn_free_chlangid)(struct chlangid *, int32_t);
typedef void (*rvqb_fn_clear_languages_chlangid_context)(struct chlangid_context *);
typedef void (*rvqb_fn_set_factor_chlangid_context)(struct chlangid_context *, float);
typedef void (*rvqb_fn_set_encoding_chlangid_context)(struct chlangid_context *, const char *);
typedef void (*rvqb_fn_add_language_chlangid_context)(struct chlangid_context *, const char *);
typedef void (*rvqb_fn_free_chlangid_context)(struct chlangid_context *, int32_t);
typedef void (*rvqb_fn_set_second_language_chlangid_context)(struct chlangid_context *, int32_t);
typedef struct chlangid *(*rvqb_fn_get_mmap_chlangid_with_plmr)(const char *);
typedef struct chlangid *(*rvqb_fn_load_chlangid)(const char *);
typedef void (*rvqb_fn_print_languages_chlangid)(FILE *);
typedef uint32_t (*rvqb_fn_get_candidate_count_chlangid_result)(struct chlangid_result *);
typedef uint32_t (*rvqb_fn_get_count_chlangid_result)(struct chlangid_result *);
typedef void (*rvqb_fn_set_chlangid_result)(struct chlangid_result *, const char *, const char *);
typedef uint32_t (*rvqb_fn_identify_chlangid)(struct chlangid_result *, const char *, struct chlangid_context *, struct chlangid *);
typedef uint32_t (*rvqb_fn_identify_n_chlangid)(struct chlangid_result *, const char *, uint32_t, struct chlangid_context *, struct chlangid *);
typedef void (*rvqb_fn_free_chlangid_result)(struct chlangid_result *, int32_t);
typedef void (*rvqb_fn_free_mmap_chlangid)(struct chlangid *);
typedef int32_t (*rvqb_fn_create_mmapfile_chlangid)(struct chlangid *, const char *, uint64_t *);
typedef int32_t (*rvqb_fn_write_mmap_chlangid)(struct chlangid *, FILE *, uint64_t *);
typedef uint32_t (*rvqb_fn_get_status_text_chlangid_result)(struct d_string *, struct chlangid_result *);
typedef struct hash_string *(*rvqb_fn_get_tag_set_hntagger)(struct hntagger *);
typedef struct tag_map *(*rvqb_fn_load_tag_map)(const char *);
typedef uint32_t (*rvqb_fn_find_tag_map)(uint32_t *, const char *, struct tag_map *);
typedef void (*rvqb_fn_free_tag_map)(struct tag_map *, int32_t);
typedef uint32_t *(*rvqb_fn_new_encoding_cell)(void);
typedef struct htagger_workspace *(*rvqb_fn_new_htagger_workspace)(void);
typedef void (*rvqb_fn_free_encoding_cell)(uint32_t *);
typedef uint32_t (*rvqb_fn_get_encoding_cell)(const uint32_t *);
typedef void (*rvqb_fn_set_encoding_cell)(uint32_t *, uint32_t);
typedef uint32_t (*rvqb_fn_get_canonical_htagger_results)(struct d_string *, struct htagger_results *, uint32_t);
typedef uint32_t (*rvqb_fn_set_ignore_capitals_htagger_workspace)(struct htagger_workspace *, uint32_t);
typedef void (*rvqb_fn_free_htagger_workspace)(struct htagger_workspace *, int32_t);
typedef void (*rvqb_fn_unhold_object)(void *);
typedef struct chmap *(*rvqb_fn_get_chmap_htagger)(struct htagger *);
typedef uint32_t (*rvqb_fn_get_encoding_htagger)(struct htagger *);
typedef struct htagger_results *(*rvqb_fn_new_htagger_results)(struct htagger *);
typedef uint32_t (*rvqb_fn_set_words_htagger)(struct htagger *, const char *);
typedef uint32_t (*rvqb_fn_load_words_htagger)(struct htagger *, const char *);
typedef uint32_t (*rvqb_fn_set_tokenizer_htagger)(struct htagger *, struct tokenizer_o *);
typedef void (*rvqb_fn_free_htagger)(struct htagger *, int32_t);
typedef uint32_t (*rvqb_fn_get_count_htagger_results)(struct htagger_results *);
typedef uint32_t (*rvqb_fn_get_paragraph_htagger_results)(struct htagger_results *, uint32_t);
typedef uint32_t (*rvqb_fn_get_sentence_htagger_results)(struct htagger_results *, uint32_t);
typedef uint32_t (*rvqb_fn_tag_text_encoding_htagger)(struct htagger_results *, const char *, struct hash_string *, struct htagger *, uint32_t *, struct htagger_workspace *, struct tokenizer_o *, struct sentence_tkzo *);
typedef uint32_t (*rvqb_fn_tag_text_htagger)(struct htagger_results *, const char *, struct hash_string *, struct htagger *, struct htagger_workspace *, struct tokenizer_o *, struct sentence_tkzo *);
typedef void (*rvqb_fn_free_htagger_results)(struct htagger_results *, int32_t);
typedef uint32_t (*rvqb_fn_get_end_htagger_results)(struct htagger_results *, uint32_t);
typedef uint32_t (*rvqb_fn_get_start_htagger_results)(struct htagger_results *, uint32_t);
typedef const char *(*rvqb_fn_get_tag_htagger_results)(struct htagger_results *, uint32_t);
typedef const char *(*rvqb_fn_get_word_htagger_results)(struct htagger_results *, uint32_t);
typedef struct htagger *(*rvqb_fn_load_htagger)(const char *);
typedef struct li *(*rvqb_fn_new_li)(void);
typedef void (*rvqb_fn_free_li)(struct li *, uint32_t);
typedef struct li *(*rvqb_fn_read_li)(FILE *);
typedef struct li *(*rvqb_fn_load_li)(const char *);
typedef void (*rvqb_fn_write_file_li)(FILE *, struct li *);
typedef int32_t (*rvqb_fn_save_li)(const char *, struct li *);
typedef struct sentence_tkzo *(*rvqb_fn_find_second_sentence_tokenizer_li)(struct li *);
typedef struct htagger *(*rvqb_fn_find_htagger_li)(struct li *);
typedef uint32_t (*rvqb_fn_get_nb_classifier_concepts_li)(struct li *);
typedef const char *(*rvqb_fn_get_classifier_concept_name_li)(struct d_string *, uint32_t, struct li *);
typedef uint32_t (*rvqb_fn_get_nb_predicates_li)(struct li *);
typedef const char *(*rvqb_fn_get_predicate_signature_li)(struct d_string *, uint32_t, struct li *);
typedef const char *(*rvqb_fn_get_fullpath_li)(struct d_string *, const char *, struct li *);
typedef int32_t (*rvqb_fn_attach_tokenizer_clmatcher_li)(struct li *);
typedef struct li_context *(*rvqb_fn_new_li_context)(void);
typedef void (*rvqb_fn_free_li_context)(struct li_context *, uint32_t);
typedef int32_t (*rvqb_fn_reset_li_context)(struct li_context *);
typedef void (*rvqb_fn_set_fact_context_tokens_li_context)(struct li_context *, int32_t);
typedef void (*rvqb_fn_set_fact_context_bytes_li_context)(struct li_context *, int32_t);
typedef void (*rvqb_fn_set_selection_mode_li_context)(struct li_context *, int32_t);
typedef void (*rvqb_fn_set_same_span_li_context)(struct li_context *, int32_t);
typedef void (*rvqb_fn_set_sort_flag_li_context)(struct li_context *, int32_t);
typedef void (*rvqb_fn_set_fact_dedup_li_context)(struct li_context *, int32_t);
typedef void (*rvqb_fn_set_chunk_size_li_context)(struct li_context *, uint32_t);
typedef uint32_t (*rvqb_fn_get_chunk_size_li_context)(struct li_context *);
typedef void (*rvqb_fn_set_tag_expansion_li_context)(struct li_context *, int32_t);
typedef void (*rvqb_fn_set_coref_switch_li_context)(struct li_context *, int32_t);
typedef int32_t (*rvqb_fn_get_coref_switch_li_context)(struct li_context *);
typedef void (*rvqb_fn_set_document_type_li_context)(struct li_context *, int32_t);
typedef int32_t (*rvqb_fn_get_document_type_li_context)(struct li_context *);
typedef int32_t (*rvqb_fn_prepare_ignore_fields_li_context)(struct li_context *, struct li *, struct li_match_state *);
typedef int32_t (*rvqb_fn_add_activation_li_context)(struct li_context *, struct alph_o *, const char *);
typedef int32_t (*rvqb_fn_add_activation_list_li_context)(struct li_context *, struct alph_o *, const char *, const char *);
typedef void (*rvqb_fn_clear_activation_li_context)(struct li_context *);
typedef int32_t (*rvqb_fn_remove_activation_li_context)(struct li_context *, struct alph_o *, const char *);
typedef int32_t (*rvqb_fn_is_active_concept_li_context)(struct li_context *, uint32_t);
typedef int32_t (*rvqb_fn_add_second_activation_li_context)(struct li_context *, struct alph_o *, const char *);
typedef int32_t (*rvqb_fn_add_second_activation_list_li_context)(struct li_context *, struct alph_o *, const char *, const char *);
typedef void (*rvqb_fn_clear_second_activation_li_context)(struct li_context *);
typedef int32_t (*rvqb_fn_remove_second_activation_li_context)(struct li_context *, struct alph_o *, const char *);
typedef void (*rvqb_fn_clear_activations_li_context)(struct li_context *);
typedef void (*rvqb_fn_set_sentence_tokenizer_li_context)(struct li_context *, struct sentence_tkzo *);
typedef struct sentence_tkzo *(*rvqb_fn_get_sentence_tokenizer_li_context)(struct li_context *);
typedef void (*rvqb_fn_load_second_sentence_tokenizer_li_context)(struct li_context *, const char *);
typedef struct sentence_tkzo *(*rvqb_fn_build_second_sentence_tokenizer_li_context)(struct li_context *, const char *);
typedef void (*rvqb_fn_set_second_sentence_tokenizer_li_context)(struct li_context *, struct sentence_tkzo *);
typedef struct sentence_tkzo *(*rvqb_fn_get_second_sentence_tokenizer_li_context)(struct li_context *);
typedef void (*rvqb_fn_set_tagger_results_li_context)(struct li_context *, int32_t);
typedef int32_t (*rvqb_fn_get_tagger_results_li_context)(struct li_context *);
typedef void (*rvqb_fn_set_replaced_text_li_context)(struct li_context *, int32_t);
typedef int32_t (*rvqb_fn_get_replaced_text_li_context)(struct li_context *);
typedef void (*rvqb_fn_set_field_switch_li_context)(struct li_context *, int32_t);
typedef int32_t (*rvqb_fn_get_field_switch_li_context)(struct li_context *);
typedef void (*rvqb_fn_set_merge_mode_li_context)(struct li_context *, int32_t);
typedef int32_t (*rvqb_fn_get_merge_mode_li_context)(struct li_context *);
typedef int32_t (*rvqb_fn_add_canonical_concept_li_context)(struct li *, struct li_context *, const char *);
typedef struct li_match_state *(*rvqb_fn_new_li_match_state)(void);
typedef int32_t (*rvqb_fn_set_owner_li_match_state)(struct li_match_state *, uint32_t);
typedef int32_t (*rvqb_fn_reset_li_match_state)(struct li_match_state *);
typedef void (*rvqb_fn_free_li_match_state)(struct li_match_state *, struct li *, uint32_t);
typedef struct li_result *(*rvqb_fn_new_li_result)(void);
typedef void (*rvqb_fn_free_li_result)(struct li_result *, uint32_t);
typedef int32_t (*rvqb_fn_reset_li_result)(struct li_result *);
typedef struct htagger_results *(*rvqb_fn_get_tagger_results_li_result)(struct li_result *);
typedef const char *(*rvqb_fn_get_rewritten_text_li_result)(struct li_result *);
typedef const char *(*rvqb_fn_get_concept_replaced_li_result)(struct li_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_nb_facts_li_result)(struct li_result *);
typedef int32_t (*rvqb_fn_get_fact_name_li_result)(struct d_string *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_fact_text_li_result)(struct d_string *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_fact_context_li_result)(struct d_string *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_fact_positions_li_result)(int32_t *, int32_t *, int32_t *, int32_t *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_fact_rule_id_li_result)(uint32_t, struct li_result *);
typedef const char *(*rvqb_fn_get_fact_rule_name_li_result)(struct d_string *, uint32_t, struct li_result *, struct li *);
typedef int32_t (*rvqb_fn_get_fact_sentence_li_result)(uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_fact_paragraph_li_result)(uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_fact_rule_set_li_result)(struct li_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_nb_fact_args_li_result)(uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_fact_arg_li_result)(struct d_string *, struct d_string *, uint32_t, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_fact_arg_positions_li_result)(int32_t *, int32_t *, int32_t *, int32_t *, uint32_t, uint32_t, struct li_result *);
typedef uint32_t (*rvqb_fn_get_nb_concepts_li_result)(struct li_result *);
typedef int32_t (*rvqb_fn_get_concept_name_li_result)(struct d_string *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_concept_text_li_result)(struct d_string *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_concept_positions_li_result)(int32_t *, int32_t *, int32_t *, int32_t *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_concept_info_li_result)(struct d_string *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_concept_canonical_li_result)(struct d_string *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_concept_coref_li_result)(struct d_string *, uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_concept_rule_id_li_result)(uint32_t, struct li_result *);
typedef const char *(*rvqb_fn_get_concept_rule_name_li_result)(struct d_string *, uint32_t, struct li_result *, struct li *);
typedef int32_t (*rvqb_fn_get_concept_sentence_li_result)(uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_concept_paragraph_li_result)(uint32_t, struct li_result *);
typedef int32_t (*rvqb_fn_get_concept_rule_set_li_result)(struct li_result *, uint32_t);
typedef void (*rvqb_fn_print_li_result)(FILE *, struct li_result *, const char *, const void *, const char *, int32_t);
typedef void (*rvqb_fn_print_info_li_result)(FILE *, struct li_result *, const char *, const void *, const char *, int32_t);
typedef void (*rvqb_fn_print_stdout_li_result)(struct li_result *, const char *, const void *, const char *, int32_t);
typedef void (*rvqb_fn_print_info_stdout_li_result)(struct li_result *, const char *, const void *, const char *, int32_t);
typedef int32_t (*rvqb_fn_match_text_li)(struct li_result *, const char *, struct li *, struct li_context *, struct li_match_state *);
typedef int32_t (*rvqb_fn_match_text_multi_li)(struct li_result *, const char *, struct li **, uint32_t, struct li_context *, struct li_match_state *);
typedef void (*rvqb_fn_format_li_result)(struct d_string *, struct li_result *, const char *);
typedef void (*rvqb_fn_print_fact_tree_li_result)(FILE *, uint32_t, struct li_result *);
typedef void (*rvqb_fn_print_concept_tree_li_result)(FILE *, uint32_t, struct li_result *);
typedef struct dt_tree_node *(*rvqb_fn_get_fact_tree_node_li_result)(uint32_t, struct li_result *);
typedef struct dt_tree_node *(*rvqb_fn_get_concept_tree_node_li_result)(uint32_t, struct li_result *);
typedef struct dt_tree *(*rvqb_fn_get_rule_tree_li_result)(struct li_result *);
typedef struct eli *(*rvqb_fn_new_eli)(void);
typedef void (*rvqb_fn_free_eli)(struct eli *, uint32_t);
typedef struct eli *(*rvqb_fn_read_eli)(FILE *);
typedef struct eli *(*rvqb_fn_load_eli)(const char *);
typedef int32_t (*rvqb_fn_write_eli)(FILE *, struct eli *);
typedef int32_t (*rvqb_fn_write_file_eli)(FILE *, struct eli *);
typedef int32_t (*rvqb_fn_save_eli)(const char *, struct eli *);
typedef uint32_t (*rvqb_fn_get_nb_classifier_concepts_eli)(struct eli *);
typedef uint32_t (*rvqb_fn_get_nb_predicates_eli)(struct eli *);
typedef const char *(*rvqb_fn_get_classifier_concept_name_eli)(struct d_string *, uint32_t, struct eli *);
typedef const char *(*rvqb_fn_get_predicate_signature_eli)(struct d_string *, uint32_t, struct eli *);
typedef struct li *(*rvqb_fn_build_simple_from_lirdl_li)(const char *);
typedef struct li *(*rvqb_fn_build_from_lirdl_li)(const char *, void (*)(const char *));
typedef struct li *(*rvqb_fn_build_from_config_li_params)(const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, void (*)(const char *));
typedef struct li *(*rvqb_fn_build_from_config_li_params_and_elis)(const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, uint32_t, const char *const *, void (*)(const char *));
typedef struct li *(*rvqb_fn_build_from_lirdl_li_and_elis)(uint32_t, const char *const *, const char *, void (*)(const char *));
typedef struct eli *(*rvqb_fn_build_from_lirdl_eli_and_elis)(uint32_t, const char *const *, const char *, void (*)(const char *));
typedef struct eli *(*rvqb_fn_build_from_config_eli_params_and_elis)(uint32_t, const char *const *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, void (*)(const char *));
typedef int32_t (*rvqb_fn_add_external_li_classifier_li)(struct li *, const char *);
typedef uint32_t (*rvqb_fn_init_li_repository)(void);
typedef uint32_t (*rvqb_fn_release_li_repository)(void);
typedef struct li_repository *(*rvqb_fn_get_li_repository)(void);
typedef void (*rvqb_fn_write_rep_qy_li_repository)(FILE *);
typedef int32_t (*rvqb_fn_load_li_repository)(const char *);
typedef struct li_rule_checker *(*rvqb_fn_new_li_rule_checker)(void);
typedef void (*rvqb_fn_clear_li_rule_checker)(struct li_rule_checker *);
typedef uint32_t (*rvqb_fn_get_nb_errors_li_rule_checker)(struct li_rule_checker *);
typedef int32_t (*rvqb_fn_get_error_li_rule_checker)(struct li_rule_checker *, uint32_t);
typedef void (*rvqb_fn_free_li_rule_checker)(struct li_rule_checker *, uint32_t);
typedef int32_t (*rvqb_fn_check_line_li_rule_checker)(const char *, struct li_rule_checker *);
typedef const char *(*rvqb_fn_get_error_message_li_rule_checker)(int32_t);
typedef void (*rvqb_fn_free_li_workspace)(struct li_workspace *);
typedef struct li_workspace *(*rvqb_fn_new_li_workspace)(void);
typedef struct li_workspace_errors *(*rvqb_fn_new_li_workspace_errors)(void);
typedef struct li_workspace_request *(*rvqb_fn_new_li_workspace_request)(void);
typedef struct li_workspace_reply *(*rvqb_fn_new_li_workspace_reply)(void);
typedef void (*rvqb_fn_free_li_workspace_errors)(struct li_workspace_errors *);
typedef uint32_t (*rvqb_fn_count_li_workspace_errors)(struct li_workspace_errors *);
typedef void (*rvqb_fn_free_li_workspace_reply)(struct li_workspace_reply *);
typedef void (*rvqb_fn_set_callback_li_workspace)(struct li_workspace *, int32_t (*)(struct li_workspace_reply *));
typedef int32_t (*rvqb_fn_call_callback_li_workspace)(struct li_workspace *, struct li_workspace_reply *);
typedef void (*rvqb_fn_clear_li_workspace_errors)(struct li_workspace_errors *);
typedef void (*rvqb_fn_add_li_workspace_errors)(struct li_workspace_errors *, const char *, ...);
typedef const char *(*rvqb_fn_get_li_workspace_errors)(struct li_workspace_errors *, uint32_t);
typedef const char *(*rvqb_fn_get_property_li_workspace_request)(struct li_workspace_request *, const char *);
typedef void (*rvqb_fn_clear_li_workspace_reply)(struct li_workspace_reply *);
typedef int32_t (*rvqb_fn_set_property_li_workspace_request)(struct li_workspace_request *, const char *, const char *);
typedef int32_t (*rvqb_fn_execute_li_workspace)(struct li_workspace_reply *, struct li_workspace *, struct li_workspace_request *);
typedef int32_t (*rvqb_fn_get_node_kind_li_workspace)(const char *);
typedef void (*rvqb_fn_clear_li_workspace_request)(struct li_workspace_request *);
typedef void (*rvqb_fn_free_li_workspace_request)(struct li_workspace_request *);
typedef uint32_t (*rvqb_fn_get_command_li_workspace_request)(struct li_workspace_request *);
typedef void (*rvqb_fn_set_command_li_workspace_request)(struct li_workspace_request *, uint32_t);
typedef struct li_workspace_errors *(*rvqb_fn_get_errors_li_workspace_reply)(struct li_workspace_reply *);
typedef void (*rvqb_fn_copy_li_workspace_reply)(struct li_workspace_reply *, struct li_workspace_reply *);
typedef struct string_map *(*rvqb_fn_get_properties_li_workspace_request)(struct li_workspace_request *);
typedef void (*rvqb_fn_copy_request_li_workspace_reply)(struct li_workspace_reply *, struct li_workspace_request *);
typedef struct li_rule_validator *(*rvqb_fn_new_li_rule_validator)(void);
typedef void (*rvqb_fn_free_li_rule_validator)(struct li_rule_validator *, uint32_t);
typedef int32_t (*rvqb_fn_set_tokenizer_li_rule_validator)(struct li_rule_validator *, struct tokenizer_o *);
typedef int32_t (*rvqb_fn_load_tokenizer_li_rule_validator)(struct li_rule_validator *, const char *);
typedef void (*rvqb_fn_clear_messages_li_rule_validator)(struct li_rule_validator *);
typedef uint32_t (*rvqb_fn_get_nb_errors_li_rule_validator)(struct li_rule_validator *);
typedef const char *(*rvqb_fn_get_messages_li_rule_validator)(struct li_rule_validator *);
typedef struct li_validation_context *(*rvqb_fn_new_li_validation_context)(void);
typedef void (*rvqb_fn_free_li_validation_context)(struct li_validation_context *, uint32_t);
typedef void (*rvqb_fn_clear_li_validation_context)(struct li_validation_context *);
typedef int32_t (*rvqb_fn_validate_file_li_rule_validator)(struct li_rule_validator *, const char *, struct li_validation_context *);
typedef int32_t (*rvqb_fn_validate_text_li_rule_validator)(struct li_rule_validator *, const char *, struct li_validation_context *);
typedef int32_t (*rvqb_fn_validate_named_file_li_rule_validator)(struct li_rule_validator *, const char *, struct li_validation_context *);
typedef int32_t (*rvqb_fn_validate_named_text_li_rule_validator)(struct li_rule_validator *, const char *, struct li_validation_context *);
typedef struct li_dependencies *(*rvqb_fn_new_li_dependencies)(void);
typedef struct li_dependencies *(*rvqb_fn_build_dependencies_from_config)(const char *, void (*)(const char *));
typedef uint32_t (*rvqb_fn_get_dependencies_li_dependencies)(struct d_string *, const char *, struct li_dependencies *);
typedef uint32_t (*rvqb_fn_get_dependents_li_dependencies)(struct d_string *, const char *, struct li_dependencies *);
typedef uint32_t (*rvqb_fn_list_dependencies_li_dependencies)(struct d_string *, struct li_dependencies *);
typedef uint32_t (*rvqb_fn_list_dependents_li_dependencies)(struct d_string *, struct li_dependencies *);
typedef int32_t (*rvqb_fn_clear_li_dependencies)(struct li_dependencies *);
typedef void (*rvqb_fn_free_li_dependencies)(struct li_dependencies *, uint32_t);
typedef struct language_pkg_table *(*rvqb_fn_new_language_pkg_table)(void);
typedef uint32_t (*rvqb_fn_expand_term_language_pkg)(struct d_string *, const char *, struct language_pkg_context *, struct language_pkg *, struct language_pkg_workspace *);
typedef struct language_pkg_table *(*rvqb_fn_load_config_language_pkg_table)(const char *);
typedef struct language_pkg_context *(*rvqb_fn_load_txt_language_pkg_context)(const char *);
typedef struct language_pkg_table *(*rvqb_fn_load_language_pkg_table)(const char *);
typedef struct language_pkg *(*rvqb_fn_get_by_code_language_pkg_table)(struct language_pkg_table *, uint32_t);
typedef void (*rvqb_fn_free_language_pkg_table)(struct language_pkg_table *, int32_t);
typedef struct language_pkg *(*rvqb_fn_get_by_name_language_pkg_table)(struct language_pkg_table *, const char *);
typedef struct language_pkg_workspace *(*rvqb_fn_new_language_pkg_workspace)(struct language_pkg *);
typedef void (*rvqb_fn_free_language_pkg_workspace)(struct language_pkg_workspace *, struct language_pkg *);
typedef void (*rvqb_fn_free_language_pkg_context)(struct language_pkg_context *, int32_t);
typedef struct language_pkg *(*rvqb_fn_load_language_pkg)(const char *);
typedef void (*rvqb_fn_free_language_pkg)(struct language_pkg *, int32_t);
typedef void (*rvqb_fn_free_qlgrep_results)(struct qlgrep_results *, uint32_t);
typedef struct qlgrep_context *(*rvqb_fn_new_qlgrep_context)(void);
typedef struct qlgrep_workspace *(*rvqb_fn_new_qlgrep_workspace)(void);
typedef struct qlgrep_results *(*rvqb_fn_new_qlgrep_results)(void);
typedef uint32_t (*rvqb_fn_get_setting16_qlgrep_context)(struct qlgrep_context *);
typedef uint32_t (*rvqb_fn_get_qx_context_taken_qlgrep_context)(struct qlgrep_context *);
typedef void (*rvqb_fn_set_setting6_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef void (*rvqb_fn_set_setting16_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef struct qx_context *(*rvqb_fn_get_qx_context_qlgrep_context)(struct qlgrep_context *);
typedef void (*rvqb_fn_set_setting8_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef void (*rvqb_fn_set_analysis_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef void (*rvqb_fn_set_setting9_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef void (*rvqb_fn_set_setting12_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef void (*rvqb_fn_set_setting11_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef void (*rvqb_fn_free_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef void (*rvqb_fn_set_parse_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef void (*rvqb_fn_set_longest_only_qlgrep_context)(struct qlgrep_context *, uint32_t);
typedef uint32_t (*rvqb_fn_get_text_qlgrep_results)(struct d_string *, uint32_t, struct qlgrep_results *);
typedef struct fso_scratch_pool *(*rvqb_fn_get_fso_pool_qlgrep_workspace)(struct qlgrep_workspace *);
typedef void (*rvqb_fn_free_qlgrep_workspace)(struct qlgrep_workspace *, uint32_t);
typedef struct qlgrep_data *(*rvqb_fn_load_qlgrep_data)(const char *);
typedef uint32_t (*rvqb_fn_get_end_qlgrep_results)(uint32_t, struct qlgrep_results *);
typedef uint32_t (*rvqb_fn_get_start_qlgrep_results)(uint32_t, struct qlgrep_results *);
typedef uint32_t (*rvqb_fn_get_end_word_qlgrep_results)(uint32_t, struct qlgrep_results *);
typedef uint32_t (*rvqb_fn_get_start_word_qlgrep_results)(uint32_t, struct qlgrep_results *);
typedef uint32_t (*rvqb_fn_run_qlgrep)(struct qlgrep_results *, const char *, struct qlgrep_data *, struct qlgrep_context *, struct qlgrep_workspace *);
typedef uint32_t (*rvqb_fn_get_concept_letter_qlgrep_results)(struct qlgrep_results *, struct qlgrep_data *, uint32_t);
typedef struct qlgrep_context *(*rvqb_fn_new_qlgrep_context_for_data)(struct qlgrep_data *);
typedef void (*rvqb_fn_set_glue_dashes_qlgrep_data)(struct qlgrep_data *);
typedef void (*rvqb_fn_free_qlgrep_data)(struct qlgrep_data *, uint32_t);
typedef struct concepts_context *(*rvqb_fn_get_default_context_concepts)(struct concepts *);
typedef void (*rvqb_fn_sync_clmatcher_tokenizer_concepts)(struct concepts *);
typedef void (*rvqb_fn_set_default_context_concepts)(struct concepts *, struct concepts_context *);
typedef void (*rvqb_fn_free_concepts)(struct concepts *, uint32_t);
typedef int32_t (*rvqb_fn_write_to_file_concepts)(const char *, struct concepts *);
typedef struct concepts *(*rvqb_fn_get_mmap_concepts_with_plmr)(const char *);
typedef struct concepts *(*rvqb_fn_load_concepts)(const char *);
typedef void (*rvqb_fn_write_concepts)(FILE *, struct concepts *);
typedef struct concepts *(*rvqb_fn_build_from_config_concepts)(const char *, const char *);
typedef struct concepts *(*rvqb_fn_build_concepts)(const char *, const char *, void (*)(const char *), const int32_t *, struct classifier *, struct classifier *, struct fpat *, struct fpat *, struct mcatobj *, uint32_t, struct d_strings *, struct int_array *, struct int_array *, struct d_strings *, struct d_strings *, uint32_t);
typedef struct concepts *(*rvqb_fn_build_with_attributes_concepts)(const char *, const char *, struct d_strings *, struct d_strings *, uint32_t);
typedef uint32_t (*rvqb_fn_extract_concepts)(struct concepts_result *, const char *, struct concepts *, struct concepts_context *, struct concepts_workspace *);
typedef uint32_t (*rvqb_fn_extract_concepts_with_sent_info)(struct concepts_result *, const char *, struct concepts *, struct concepts_context *, struct concepts_workspace *);
typedef uint32_t (*rvqb_fn_extract_file_concepts)(struct concepts_result *, struct d_string *, const char *, struct concepts *, struct concepts_context *, struct concepts_workspace *);
typedef uint32_t (*rvqb_fn_report_missing_concepts)(FILE *, const char *, struct concepts *, struct concepts *, struct concepts_context *, struct concepts_workspace *, struct concepts_result *, struct concepts_result *, struct hash_string *, int32_t);
typedef uint32_t (*rvqb_fn_text_process_concepts_result)(struct d_string *, const char *, struct concepts *, struct concepts_context *, struct concepts_workspace *, struct concepts_result *);
typedef int32_t (*rvqb_fn_get_str_concepts)(struct d_string *, uint32_t, struct concepts *);
typedef int32_t (*rvqb_fn_get_full_str_concepts)(struct d_string *, uint32_t, struct concepts *);
typedef void (*rvqb_fn_get_concept_list_concepts)(struct d_string *, struct concepts *, struct concepts_workspace *);
typedef void (*rvqb_fn_activate_subtree_concepts)(struct concepts *, struct concepts_context *, const char *, int32_t);
typedef uint32_t (*rvqb_fn_get_nb_words_concepts_result)(struct concepts_result *);
typedef struct tokenizer_o *(*rvqb_fn_get_tokenizer_concepts)(struct concepts *);
typedef struct qx_data *(*rvqb_fn_get_qx_data_concepts)(struct concepts *);
typedef struct classifier *(*rvqb_fn_get_qx_classifier_concepts)(struct concepts *);
typedef struct classifier *(*rvqb_fn_get_qx_iclassifier_concepts)(struct concepts *);
typedef struct fpat *(*rvqb_fn_get_qx_classifier_fpat_concepts)(struct concepts *);
typedef struct fpat *(*rvqb_fn_get_qx_iclassifier_fpat_concepts)(struct concepts *);
typedef struct mcatobj *(*rvqb_fn_get_qx_categorizer_concepts)(struct concepts *);
typedef int32_t (*rvqb_fn_add_tokens_file_concepts)(struct concepts *, const char *);
typedef int32_t (*rvqb_fn_is_regex_file_concepts)(const char *);
typedef int32_t (*rvqb_fn_expand_keyword_file_concepts)(const char *, const char *, struct tokenizer_o *, struct tkzo_state *, struct d_string *, struct d_string *, struct d_string *, struct d_string *, struct d_string *, struct d_string *, uint32_t, uint32_t, uint32_t, uint32_t, struct case_semantic *, struct case_mapping *);
typedef void (*rvqb_fn_parse_xml_for_subcats)(const char *, const char *);
typedef void (*rvqb_fn_parse_xml_for_rules)(const char *, const char *);
typedef void (*rvqb_fn_parse_xml_for_testbench)(const char *, const char *);
typedef struct qx_context *(*rvqb_fn_new_qx_context)(void);
typedef uint32_t (*rvqb_fn_set_encoding_qx_context)(struct qx_context *, const char *);
typedef void (*rvqb_fn_free_qx_context)(struct qx_context *, uint32_t);
typedef void (*rvqb_fn_set_option3_qx_context)(struct qx_context *, uint32_t);
typedef void (*rvqb_fn_set_option1_qx_context)(struct qx_context *, uint32_t);
typedef void (*rvqb_fn_set_option11_qx_context)(struct qx_context *, uint32_t);
typedef void (*rvqb_fn_set_option2_qx_context)(struct qx_context *, uint32_t);
typedef uint32_t (*rvqb_fn_save_qx_data)(const char *, struct qx_data *);
typedef struct qx_data *(*rvqb_fn_load_qx_data)(const char *);
typedef uint32_t (*rvqb_fn_get_classifier_concepts_qx_data)(struct d_strings *, struct int_array *, struct int_array *, struct qx_data *);
typedef uint32_t (*rvqb_fn_get_classifier_concepts_leaf_qx_data)(struct d_strings *, struct int_array *, struct int_array *, struct qx_data *);
typedef void (*rvqb_fn_write_qx_data)(FILE *, struct qx_data *);
typedef void (*rvqb_fn_free_qx_data)(struct qx_data *, uint32_t);
typedef struct qx_work *(*rvqb_fn_new_qx_work)(void);
typedef struct qx_results *(*rvqb_fn_new_qx_results)(void);
typedef uint32_t (*rvqb_fn_get_analysis_qx_results)(struct d_string *, uint32_t, struct qx_results *);
typedef void (*rvqb_fn_free_qx_work)(struct qx_work *, uint32_t);
typedef uint32_t (*rvqb_fn_extract_stdin_qx)(FILE *, uint32_t, struct qx_results *, struct qx_data *, struct qx_context *, struct qx_work *);
typedef uint32_t (*rvqb_fn_get_count_qx_results)(struct qx_results *);
typedef uint32_t (*rvqb_fn_extract_qx)(struct qx_results *, const char *, struct qx_data *, struct qx_context *, struct qx_work *);
typedef void (*rvqb_fn_free_qx_results)(struct qx_results *, uint32_t);
typedef struct concepts_context *(*rvqb_fn_new_concepts_context)(void);
typedef void (*rvqb_fn_free_concepts_context)(struct concepts_context *, uint32_t);
typedef struct concepts_context *(*rvqb_fn_reset_concepts_context)(struct concepts_context *);
typedef void (*rvqb_fn_set_match_type_concepts_context)(struct concepts_context *, uint32_t);
typedef void (*rvqb_fn_set_format_concepts_context)(struct concepts_context *, const char *);
typedef void (*rvqb_fn_set_hierarchy_concepts_context)(struct concepts_context *, const char *);
typedef void (*rvqb_fn_activate_all_concepts_context)(struct concepts_context *);
typedef void (*rvqb_fn_reset_active_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_set_active_concepts_context)(struct concepts_context *, const char *, int32_t);
typedef void (*rvqb_fn_set_active_subtree_concepts_context)(struct concepts_context *, const char *, int32_t);
typedef void (*rvqb_fn_add_header_concept_concepts_context)(struct concepts_context *, const char *, int32_t);
typedef void (*rvqb_fn_reset_header_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_set_priority_concepts_context)(struct concepts_context *, const char *, int32_t);
typedef void (*rvqb_fn_set_default_priority_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_clear_elements_concepts_context)(struct concepts_context *);
typedef void (*rvqb_fn_add_element_concepts_context)(struct concepts_context *, const char *);
typedef void (*rvqb_fn_add_element_group_concepts_context)(struct concepts_context *, const char *, const char *);
typedef void (*rvqb_fn_reset_element_groups_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_set_tag_callback_concepts_context)(struct concepts_context *, const char *, int32_t (*)(struct d_string *, const char *, const char *, const char *, int32_t, uint32_t, uint32_t, int32_t, uint32_t, const char *, const char *, const char *, void *));
typedef void (*rvqb_fn_set_header_callback_concepts_context)(struct concepts_context *, const char *, int32_t (*)(struct d_string *, const char *, const char *, const char *, int32_t, int32_t, uint32_t, const char *, const char *, const char *, void *));
typedef void (*rvqb_fn_set_default_tag_callback_concepts_context)(struct concepts_context *, int32_t (*)(struct d_string *, const char *, const char *, const char *, int32_t, uint32_t, uint32_t, int32_t, uint32_t, const char *, const char *, const char *, void *));
typedef void (*rvqb_fn_set_default_header_callback_concepts_context)(struct concepts_context *, int32_t (*)(struct d_string *, const char *, const char *, const char *, int32_t, int32_t, uint32_t, const char *, const char *, const char *, void *));
typedef void (*rvqb_fn_set_condition_callback_concepts_context)(struct concepts_context *, int32_t (*)(struct d_string *, const char *, const char *, const char *, int32_t, uint32_t, uint32_t, const char *, void *));
typedef void (*rvqb_fn_set_user_data_concepts_context)(struct concepts_context *, void *);
typedef void (*rvqb_fn_set_keep_overlapped_concepts_context)(struct concepts_context *, const char *);
typedef void (*rvqb_fn_clear_keep_overlapped_concepts_context)(struct concepts_context *);
typedef void (*rvqb_fn_set_relevancy_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_set_relevancy_method_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_set_sort_by_relevancy_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_set_keep_relevant_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_set_threshold_concepts_context)(struct concepts_context *, const char *, float);
typedef void (*rvqb_fn_set_default_threshold_concepts_context)(struct concepts_context *, float);
typedef void (*rvqb_fn_set_keep_replaced_texts_concepts_context)(struct concepts_context *, uint32_t);
typedef uint32_t (*rvqb_fn_get_keep_replaced_texts_concepts_context)(struct concepts_context *);
typedef uint32_t (*rvqb_fn_set_encoding_concepts_context)(struct concepts_context *, const char *);
typedef void (*rvqb_fn_set_option18_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_set_option21_concepts_context)(struct concepts_context *, int32_t);
typedef void (*rvqb_fn_set_option2_concepts_context)(struct concepts_context *, int32_t);
typedef struct concepts_workspace *(*rvqb_fn_new_concepts_workspace)(void);
typedef void (*rvqb_fn_free_concepts_workspace)(struct concepts_workspace *, uint32_t);
typedef struct concepts_result *(*rvqb_fn_new_concepts_result)(struct concepts *);
typedef void (*rvqb_fn_free_concepts_result)(struct concepts_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_nb_results_concepts_result)(struct concepts_result *);
typedef uint32_t (*rvqb_fn_get_type_concepts_result)(struct d_string *, uint32_t, struct concepts *, struct concepts_result *);
typedef uint32_t (*rvqb_fn_get_full_type_concepts_result)(struct d_string *, uint32_t, struct concepts *, struct concepts_result *);
typedef int32_t (*rvqb_fn_get_string_concepts_result)(struct d_string *, uint32_t, struct concepts_result *);
typedef int32_t (*rvqb_fn_get_info_concepts_result)(struct d_string *, uint32_t, struct concepts_result *);
typedef int32_t (*rvqb_fn_get_position_concepts_result)(uint32_t *, uint32_t *, uint32_t, struct concepts_result *);
typedef int32_t (*rvqb_fn_get_word_position_concepts_result)(uint32_t *, uint32_t *, uint32_t, struct concepts_result *);
typedef float (*rvqb_fn_get_relevancy_concepts_result)(uint32_t, struct concepts_result *);
typedef int32_t (*rvqb_fn_is_relevant_concepts_result)(uint32_t, struct concepts_result *);
typedef int32_t (*rvqb_fn_get_by_relevancy_concepts_result)(struct concepts_result *);
typedef uint32_t (*rvqb_fn_get_frequency_concepts_result)(const char *, struct concepts_result *);
typedef int32_t (*rvqb_fn_is_relation_concepts_result)(uint32_t, struct concepts *, struct concepts_workspace *, struct concepts_result *);
typedef uint32_t (*rvqb_fn_get_relation_args_concepts_result)(struct d_string *, struct d_string *, struct d_string *, uint32_t, struct concepts *, struct concepts_workspace *, struct concepts_result *);
typedef uint32_t (*rvqb_fn_get_nb_overlapped_concepts_result)(struct concepts_result *);
typedef int32_t (*rvqb_fn_get_overlapped_position_concepts_result)(uint32_t *, uint32_t *, uint32_t, struct concepts_result *);
typedef int32_t (*rvqb_fn_get_token_analysis_concepts_result)(struct d_string *, struct d_string *, uint32_t, struct concepts_result *);
typedef uint64_t (*rvqb_fn_get_tagger_results_concepts_result)(void *);
typedef struct token_list *(*rvqb_fn_get_tokens_concepts_result)(struct concepts_result *);
typedef const char *(*rvqb_fn_get_replaced_text_concepts_result)(struct concepts_result *);
typedef const char *(*rvqb_fn_get_replaced_text_of_concepts_result)(struct concepts_result *, uint32_t);
typedef void (*rvqb_fn_get_text_concepts_result)(struct d_string *, struct concepts *, struct concepts_workspace *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_description_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_unique_id_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_comments_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_related_links_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_author_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_creation_date_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_modification_date_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_rule_status_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_query_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef const char *(*rvqb_fn_get_thesaurus_concepts_result)(uint32_t, struct concepts *, struct concepts_result *);
typedef uint8_t *(*rvqb_fn_new_html_text_options)(void);
typedef void (*rvqb_fn_free_lei_d)(struct lei_d *, int32_t);
typedef struct ssem_db *(*rvqb_fn_build_ssem_db)(const char *);
typedef int32_t (*rvqb_fn_save_ssem_db)(const char *, struct ssem_db *);
typedef void (*rvqb_fn_free_ssem_db)(struct ssem_db *, int32_t);
typedef struct lei_result *(*rvqb_fn_new_lei_result)(void);
typedef void (*rvqb_fn_free_lei_result)(struct lei_result *, int32_t);
typedef uint32_t (*rvqb_fn_get_nb_facts_lei_result)(struct lei_result *);
typedef int32_t (*rvqb_fn_get_predicate_lei_result)(struct d_string *, uint32_t, struct lei_result *, struct lei_d *);
typedef int32_t (*rvqb_fn_get_positions_lei_result)(uint32_t *, uint32_t *, uint32_t *, uint32_t *, uint32_t, struct lei_result *);
typedef int32_t (*rvqb_fn_get_text_lei_result)(struct d_string *, uint32_t, struct lei_result *);
typedef uint32_t (*rvqb_fn_get_nb_arguments_lei_result)(uint32_t, struct lei_result *);
typedef int32_t (*rvqb_fn_get_argument_lei_result)(struct d_string *, struct d_string *, uint32_t, uint32_t, struct lei_result *, struct lei_d *);
typedef int32_t (*rvqb_fn_get_xml_lei_result)(struct d_string *, uint32_t, struct lei_result *, struct lei_d *, struct lei_work *);
typedef struct lei_d *(*rvqb_fn_load_lei_d)(const char *);
typedef uint32_t (*rvqb_fn_save_lei_d)(const char *, struct lei_d *);
typedef void (*rvqb_fn_write_file_lei_d)(FILE *, struct lei_d *);
typedef struct fsobject *(*rvqb_fn_convert_fact_rules_fso)(struct fsobject *, const char *);
typedef void (*rvqb_fn_convert_file_fact_rules_fso)(const char *, const char *, const char *);
typedef struct lei_config *(*rvqb_fn_new_lei_config)(void);
typedef void (*rvqb_fn_set_value_lei_config)(struct lei_config *, const char *, const char *);
typedef void (*rvqb_fn_free_lei_config)(struct lei_config *, int32_t);
typedef struct lei_d *(*rvqb_fn_build_lei_d)(struct lei_config *);
typedef void (*rvqb_fn_build_file_lei_d)(const char *, const char *);
typedef struct lei_context *(*rvqb_fn_new_lei_context)(int32_t);
typedef void (*rvqb_fn_free_lei_context)(struct lei_context *, int32_t);
typedef void (*rvqb_fn_set_whole_text_lei_context)(struct lei_context *, int32_t);
typedef struct lei_work *(*rvqb_fn_new_lei_work)(void);
typedef void (*rvqb_fn_free_lei_work)(struct lei_work *, struct lei_d *, int32_t);
typedef void (*rvqb_fn_extract_lei)(struct lei_result *, const char *, struct lei_d *, struct lei_context *, struct lei_work *);
typedef struct url_http *(*rvqb_fn_new_url_http)(void);
typedef struct url_http *(*rvqb_fn_new_url_from_text_http)(const char *);
typedef void (*rvqb_fn_free_url_http)(struct url_http *);
typedef void (*rvqb_fn_clear_url_http)(struct url_http *);
typedef void (*rvqb_fn_copy_url_http)(struct url_http *, struct url_http *);
typedef int32_t (*rvqb_fn_parse_url_http)(struct url_http *, const char *);
typedef const char *(*rvqb_fn_get_text_url_http)(struct d_string *, struct url_http *);
typedef const char *(*rvqb_fn_get_text_no_fragment_url_http)(struct d_string *, struct url_http *);
typedef const char *(*rvqb_fn_get_robots_url_http)(struct d_string *, struct url_http *);
typedef const char *(*rvqb_fn_write_authority_url_http)(struct d_string *, struct url_http *);
typedef const char *(*rvqb_fn_write_query_url_http)(struct d_string *, struct url_http *);
typedef const char *(*rvqb_fn_get_raw_text_url_http)(struct url_http *);
typedef int32_t (*rvqb_fn_get_scheme_url_http)(struct url_http *);
typedef const char *(*rvqb_fn_get_host_url_http)(struct url_http *);
typedef int32_t (*rvqb_fn_get_port_url_http)(struct url_http *);
typedef const char *(*rvqb_fn_get_user_url_http)(struct url_http *);
typedef const char *(*rvqb_fn_get_password_url_http)(struct url_http *);
typedef const char *(*rvqb_fn_get_path_url_http)(struct url_http *);
typedef const char *(*rvqb_fn_get_fragment_url_http)(struct url_http *);
typedef void (*rvqb_fn_set_scheme_url_http)(struct url_http *, int32_t);
typedef void (*rvqb_fn_set_host_url_http)(struct url_http *, const char *);
typedef void (*rvqb_fn_set_port_url_http)(struct url_http *, int32_t);
typedef void (*rvqb_fn_set_user_url_http)(struct url_http *, const char *);
typedef void (*rvqb_fn_set_password_url_http)(struct url_http *, const char *);
typedef void (*rvqb_fn_set_path_url_http)(struct url_http *, const char *);
typedef void (*rvqb_fn_set_fragment_url_http)(struct url_http *, const char *);
typedef void (*rvqb_fn_set_query_url_http)(struct url_http *, const char *);
typedef const char *(*rvqb_fn_find_param_url_http)(struct url_http *, const char *);
typedef void (*rvqb_fn_set_param_url_http)(struct url_http *, const char *, const char *);
typedef void (*rvqb_fn_sort_params_url_http)(struct url_http *);
typedef const char *(*rvqb_fn_resolve_link_url_http)(struct d_string *, struct url_http *, const char *);
typedef struct target_http *(*rvqb_fn_new_target_http)(void);
typedef void (*rvqb_fn_free_target_http)(struct target_http *);
typedef void (*rvqb_fn_clear_target_http)(struct target_http *);
typedef void (*rvqb_fn_copy_target_http)(struct target_http *, struct target_http *);
typedef int32_t (*rvqb_fn_set_target_from_url_http)(struct target_http *, const char *);
typedef int32_t (*rvqb_fn_write_url_target_http)(struct d_string *, struct target_http *);
typedef int32_t (*rvqb_fn_get_scheme_target_http)(struct target_http *);
typedef const char *(*rvqb_fn_get_host_target_http)(struct target_http *);
typedef int32_t (*rvqb_fn_get_port_target_http)(struct target_http *);
typedef const char *(*rvqb_fn_get_path_target_http)(struct target_http *);
typedef void (*rvqb_fn_set_path_target_http)(struct target_http *, const char *);
typedef struct header_http *(*rvqb_fn_new_header_http)(void);
typedef void (*rvqb_fn_free_header_http)(struct header_http *);
typedef void (*rvqb_fn_clear_header_http)(struct header_http *);
typedef int32_t (*rvqb_fn_set_field_header_http)(struct header_http *, const char *, const char *);
typedef int32_t (*rvqb_fn_add_field_header_http)(struct header_http *, const char *, const char *);
typedef int32_t (*rvqb_fn_get_field_header_http)(struct header_http *, const char *, struct d_string *);
typedef int32_t (*rvqb_fn_get_all_fields_header_http)(struct header_http *, const char *, struct d_strings *);
typedef int32_t (*rvqb_fn_has_field_header_http)(struct header_http *, const char *);
typedef void (*rvqb_fn_write_header_http)(struct header_http *, struct d_string *);
typedef uint32_t (*rvqb_fn_get_date_header_http)(struct header_http *);
typedef void (*rvqb_fn_set_date_header_http)(struct header_http *, int64_t);
typedef uint32_t (*rvqb_fn_get_last_modified_header_http)(struct header_http *);
typedef void (*rvqb_fn_set_last_modified_header_http)(struct header_http *, int64_t);
typedef uint32_t (*rvqb_fn_get_content_length_header_http)(struct header_http *);
typedef void (*rvqb_fn_set_content_length_header_http)(struct header_http *, int32_t);
typedef int32_t (*rvqb_fn_get_content_type_header_http)(struct header_http *, struct d_string *);
typedef int32_t (*rvqb_fn_set_content_type_header_http)(struct header_http *, const char *);
typedef int32_t (*rvqb_fn_get_host_header_http)(struct header_http *, struct d_string *);
typedef int32_t (*rvqb_fn_set_host_header_http)(struct header_http *, const char *);
typedef int32_t (*rvqb_fn_get_user_agent_header_http)(struct header_http *, struct d_string *);
typedef int32_t (*rvqb_fn_set_user_agent_header_http)(struct header_http *, const char *);
typedef int32_t (*rvqb_fn_get_server_header_http)(struct header_http *, struct d_string *);
typedef int32_t (*rvqb_fn_set_server_header_http)(struct header_http *, const char *);
typedef int32_t (*rvqb_fn_get_referer_header_http)(struct header_http *, struct d_string *);
typedef int32_t (*rvqb_fn_set_referer_header_http)(struct header_http *, const char *);
typedef struct request_http *(*rvqb_fn_new_request_http)(void);
typedef void (*rvqb_fn_free_request_http)(struct request_http *);
typedef void (*rvqb_fn_clear_request_http)(struct request_http *);
typedef int32_t (*rvqb_fn_set_url_request_http)(struct request_http *, const char *);
typedef void (*rvqb_fn_set_body_request_http)(struct request_http *, const void *, uint32_t);
typedef void (*rvqb_fn_add_cgi_param_request_http)(struct request_http *, const char *, const char *);
typedef void (*rvqb_fn_build_text_request_http)(struct request_http *);
typedef const char *(*rvqb_fn_get_text_request_http)(struct request_http *);
typedef uint64_t (*rvqb_fn_get_text_length_request_http)(struct request_http *);
typedef uint32_t (*rvqb_fn_get_timeout_request_http)(struct request_http *);
typedef void (*rvqb_fn_set_timeout_request_http)(struct request_http *, uint32_t);
typedef int32_t (*rvqb_fn_get_method_request_http)(struct request_http *);
typedef void (*rvqb_fn_set_method_request_http)(struct request_http *, int32_t);
typedef struct url_http *(*rvqb_fn_get_url_request_http)(struct request_http *);
typedef struct target_http *(*rvqb_fn_get_target_request_http)(struct request_http *);
typedef void *(*rvqb_fn_get_header_request_http)(void *);
typedef void (*rvqb_fn_set_absolute_request_http)(struct request_http *, int32_t);
typedef int32_t (*rvqb_fn_read_request_http)(struct request_http *, int32_t);
typedef struct response_http *(*rvqb_fn_new_response_http)(void);
typedef void (*rvqb_fn_free_response_http)(struct response_http *);
typedef void (*rvqb_fn_clear_response_http)(struct response_http *);
typedef int32_t (*rvqb_fn_get_status_response_http)(struct response_http *);
typedef void (*rvqb_fn_set_status_response_http)(struct response_http *, int32_t);
typedef struct header_http *(*rvqb_fn_get_header_response_http)(struct response_http *);
typedef struct d_string *(*rvqb_fn_get_body_string_response_http)(struct response_http *);
typedef void *(*rvqb_fn_get_body_length_response_http)(void *);
typedef void (*rvqb_fn_set_body_length_response_http)(struct response_http *, uint64_t);
typedef void (*rvqb_fn_set_cookie_callback_response_http)(struct response_http *, int32_t (*)(struct target_http *, const char *, void *), void *);
typedef int32_t (*rvqb_fn_has_cookie_callback_response_http)(struct response_http *);
typedef int32_t (*rvqb_fn_call_cookie_callback_response_http)(struct response_http *, struct target_http *, const char *);
typedef int32_t (*rvqb_fn_parse_query_string_cgi)(struct hash_string *);
typedef int32_t (*rvqb_fn_parse_query_text_cgi)(const char *, struct string_map *);
typedef const char *(*rvqb_fn_cgi_escape_param)(struct d_string *, const char *);
typedef const char *(*rvqb_fn_get_status_text_http)(int32_t);
typedef const char *(*rvqb_fn_get_status_explanation_http)(int32_t);
typedef int64_t (*rvqb_fn_write_status_line_http)(struct response_http *, struct d_string *);
typedef struct qix_vocabulary *(*rvqb_fn_get_vocabulary_qix)(struct qix *);
typedef void (*rvqb_fn_write_index_tokenizer_locked_qix)(struct qix *, FILE *);
typedef void (*rvqb_fn_rm_qix)(struct qix *, int32_t);
typedef int32_t (*rvqb_fn_check_run_mode_qix)(int32_t, const char *const *);
typedef int32_t (*rvqb_fn_parse_options_qix)(struct string_map *, int32_t, const char *const *);
typedef struct sam_options *(*rvqb_fn_new_sam_options)(void);
typedef struct sam_workspace *(*rvqb_fn_new_sam_workspace)(void);
typedef void (*rvqb_fn_clear_sam_options)(struct sam_options *);
typedef void (*rvqb_fn_free_sam_options)(struct sam_options *);
typedef float (*rvqb_fn_get_pos_to_neg_ratio_sam_options)(struct sam_options *);
typedef float (*rvqb_fn_get_rule_contribution_sam_options)(struct sam_options *);
typedef float (*rvqb_fn_get_probability_threshold_sam_options)(struct sam_options *);
typedef void (*rvqb_fn_set_pos_to_neg_ratio_sam_options)(struct sam_options *, float);
typedef void (*rvqb_fn_set_rule_contribution_sam_options)(struct sam_options *, float);
typedef void (*rvqb_fn_set_probability_threshold_sam_options)(struct sam_options *, float);
typedef void (*rvqb_fn_free_sam_workspace)(struct sam_workspace *, uint32_t);
typedef struct sam_result *(*rvqb_fn_new_sam_result)(void);
typedef struct sam_summary *(*rvqb_fn_new_sam_summary)(void);
typedef struct sam_result_list *(*rvqb_fn_new_sam_result_list)(void);
typedef void (*rvqb_fn_clear_sam_summary)(struct sam_summary *);
typedef void (*rvqb_fn_free_sam_summary)(struct sam_summary *);
typedef uint32_t (*rvqb_fn_get_nb_docs_sam_summary)(struct sam_summary *);
typedef uint32_t (*rvqb_fn_get_nb_neg_docs_sam_summary)(struct sam_summary *);
typedef uint32_t (*rvqb_fn_get_nb_neu_docs_sam_summary)(struct sam_summary *);
typedef uint32_t (*rvqb_fn_get_nb_pos_docs_sam_summary)(struct sam_summary *);
typedef float (*rvqb_fn_get_confidence_sam_result)(struct sam_result *);
typedef const char *(*rvqb_fn_get_text_report_sam_result)(struct sam_result *);
typedef uint32_t (*rvqb_fn_get_nb_highlights_sam_result)(struct sam_result *);
typedef float (*rvqb_fn_get_probability_sam_result)(struct sam_result *);
typedef uint32_t (*rvqb_fn_get_nb_products_sam_result)(struct sam_result *);
typedef uint32_t (*rvqb_fn_get_polarity_sam_result)(struct sam_result *);
typedef void (*rvqb_fn_get_match_subject_sam_result)(struct sam_result *, uint32_t, uint32_t *, const char **);
typedef void (*rvqb_fn_get_highlight_sam_result)(struct sam_result *, uint32_t, uint32_t *, uint32_t *, float *, float *, float *, uint32_t *, const char **);
typedef float (*rvqb_fn_get_product_confidence_sam_result)(struct sam_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_nb_features_sam_result)(struct sam_result *, uint32_t);
typedef const char *(*rvqb_fn_get_product_name_sam_result)(struct sam_result *, uint32_t);
typedef float (*rvqb_fn_get_product_probability_sam_result)(struct sam_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_product_polarity_sam_result)(struct sam_result *, uint32_t);
typedef float (*rvqb_fn_get_feature_confidence_sam_result)(struct sam_result *, uint32_t, uint32_t);
typedef const char *(*rvqb_fn_get_feature_path_sam_result)(struct sam_result *, uint32_t, uint32_t);
typedef float (*rvqb_fn_get_feature_probability_sam_result)(struct sam_result *, uint32_t, uint32_t);
typedef uint32_t (*rvqb_fn_get_feature_polarity_sam_result)(struct sam_result *, uint32_t, uint32_t);
typedef void (*rvqb_fn_clear_sam_result_list)(struct sam_result_list *);
typedef void (*rvqb_fn_free_sam_result_list)(struct sam_result_list *);
typedef void (*rvqb_fn_clear_sam_result)(struct sam_result *);
typedef void (*rvqb_fn_free_sam_result)(struct sam_result *);
typedef void (*rvqb_fn_write_xml_sam_result)(struct d_string *, struct sam_result *, const char *, const char *);
typedef void (*rvqb_fn_print_xml_sam_summary)(FILE *, struct sam_summary *);
typedef void (*rvqb_fn_print_xml_sam_result)(FILE *, struct sam_result *, const char *, const char *);
typedef struct expr_parser *(*rvqb_fn_new_bsearch_parser)(void);
typedef struct expr_parse_context *(*rvqb_fn_new_expr_parse_context)(void);
typedef void *(*rvqb_fn_parse_tree_expr_parser)(const char *, struct node_pool *, struct expr_parser *, struct expr_parse_context *);
typedef void (*rvqb_fn_free_expr_parser)(struct expr_parser *);
typedef void (*rvqb_fn_free_expr_parse_context)(struct expr_parse_context *);
typedef struct node_pool *(*rvqb_fn_new_node_pool)(void);
typedef void (*rvqb_fn_free_bsearch_node_pool)(struct node_pool *);
typedef struct bsearch_node *(*rvqb_fn_take_bsearch_node)(struct node_pool *);
typedef void (*rvqb_fn_release_bsearch_node)(struct node_pool *, struct bsearch_node *);
typedef void (*rvqb_fn_release_bsearch_tree)(struct node_pool *, struct bsearch_node *);
typedef void (*rvqb_fn_reset_bsearch_node)(struct bsearch_node *);
typedef struct bsearch_node *(*rvqb_fn_copy_bsearch_tree)(struct bsearch_node *, int32_t, struct node_pool *);
typedef int32_t (*rvqb_fn_get_kind_bsearch_node)(struct bsearch_node *);
typedef void (*rvqb_fn_set_kind_bsearch_node)(struct bsearch_node *, int32_t);
typedef void *(*rvqb_fn_get_field_bsearch_node)(void *);
typedef void (*rvqb_fn_set_field_bsearch_node)(struct bsearch_node *, const char *);
typedef int32_t (*rvqb_fn_get_number_bsearch_node)(struct bsearch_node *);
typedef void (*rvqb_fn_set_number_bsearch_node)(struct bsearch_node *, int32_t);
typedef const char *(*rvqb_fn_get_text_bsearch_node)(struct bsearch_node *);
typedef void *(*rvqb_fn_get_raw_text_bsearch_node)(void *);
typedef void (*rvqb_fn_set_text_bsearch_node)(struct bsearch_node *, const char *);
typedef uint32_t (*rvqb_fn_get_child_count_bsearch_node)(struct bsearch_node *);
typedef void (*rvqb_fn_add_child_bsearch_node)(struct bsearch_node *, struct bsearch_node *);
typedef struct bsearch_node *(*rvqb_fn_get_child_bsearch_node)(struct bsearch_node *, uint32_t);
typedef int32_t (*rvqb_fn_is_term_bsearch_node)(struct bsearch_node *);
typedef int32_t (*rvqb_fn_is_operator_bsearch_node)(struct bsearch_node *);
typedef int32_t (*rvqb_fn_has_number_bsearch_node)(struct bsearch_node *);
typedef const char *(*rvqb_fn_get_operator_name_bsearch_node)(struct bsearch_node *);
typedef const char *(*rvqb_fn_write_bsearch_tree)(struct bsearch_node *, struct d_string *);
typedef void (*rvqb_fn_add_alternative_bsearch_node)(struct bsearch_node *, struct bsearch_node *, struct node_pool *);
typedef void (*rvqb_fn_set_field_bsearch_tree)(struct bsearch_node *, const char *);
typedef void (*rvqb_fn_for_each_term_bsearch_tree)(struct bsearch_node *, void (*)(struct bsearch_node *, void *), void *);
typedef struct expr_parser *(*rvqb_fn_new_picoquery_parser)(void);
typedef void (*rvqb_fn_free_picoquery_node_pool)(struct node_pool *);
typedef struct picoquery_node *(*rvqb_fn_take_picoquery_node)(struct node_pool *);
typedef void (*rvqb_fn_release_picoquery_node)(struct node_pool *, struct picoquery_node *);
typedef void (*rvqb_fn_release_picoquery_tree)(struct node_pool *, struct picoquery_node *);
typedef void (*rvqb_fn_reset_picoquery_node)(struct picoquery_node *);
typedef struct picoquery_node *(*rvqb_fn_copy_picoquery_tree)(struct picoquery_node *, int32_t, struct node_pool *);
typedef int32_t (*rvqb_fn_get_kind_picoquery_node)(struct picoquery_node *);
typedef void (*rvqb_fn_set_kind_picoquery_node)(struct picoquery_node *, int32_t);
typedef void (*rvqb_fn_set_text_picoquery_node)(struct picoquery_node *, const char *);
typedef uint32_t (*rvqb_fn_get_child_count_picoquery_node)(struct picoquery_node *);
typedef struct picoquery_node *(*rvqb_fn_get_child_picoquery_node)(struct picoquery_node *, uint32_t);
typedef const char *(*rvqb_fn_write_picoquery_tree)(struct picoquery_node *, struct d_string *);
typedef struct bsearch_node *(*rvqb_fn_picoquery_to_bsearch_tree)(struct picoquery_node *, struct node_pool *);
typedef struct expr_parser *(*rvqb_fn_new_squery_parser)(void);
typedef uint32_t (*rvqb_fn_parse_squery)(const char *, struct squery_terms *, struct expr_parser *, struct expr_parse_context *);
typedef struct squery_terms *(*rvqb_fn_new_squery_terms)(void);
typedef void (*rvqb_fn_clear_squery_terms)(struct squery_terms *);
typedef void (*rvqb_fn_free_squery_terms)(struct squery_terms *);
typedef uint32_t (*rvqb_fn_get_count_squery_terms)(struct squery_terms *);
typedef int32_t (*rvqb_fn_get_kind_squery_terms)(struct squery_terms *, uint32_t);
typedef void (*rvqb_fn_set_kind_squery_terms)(struct squery_terms *, uint32_t, int32_t);
typedef const char *(*rvqb_fn_get_escaped_text_squery_terms)(struct squery_terms *, uint32_t);
typedef void (*rvqb_fn_set_escaped_text_squery_terms)(struct squery_terms *, uint32_t, const char *);
typedef void (*rvqb_fn_add_escaped_squery_terms)(struct squery_terms *, int32_t, const char *);
typedef const char *(*rvqb_fn_write_squery_terms)(struct squery_terms *, struct d_string *);
typedef struct bsearch_node *(*rvqb_fn_squery_to_bsearch_tree)(struct squery_terms *, struct node_pool *);
typedef int32_t (*rvqb_fn_picoquery_to_squery_terms)(struct picoquery_node *, struct squery_terms *);
typedef struct qb_summarizer_profile *(*rvqb_fn_new_qb_summarizer_profile)(void);
typedef void (*rvqb_fn_free_qb_summarizer_profile)(struct qb_summarizer_profile *, uint32_t);
typedef struct qb_summarizer_profile *(*rvqb_fn_read_qb_summarizer_profile)(FILE *);
typedef void (*rvqb_fn_write_qb_summarizer_profile)(FILE *, struct qb_summarizer_profile *);
typedef void (*rvqb_fn_set_document_rank_qb_summarizer_profile)(struct qb_summarizer_profile *, float, float, int32_t);
typedef void (*rvqb_fn_set_initial_section_qb_summarizer_profile)(struct qb_summarizer_profile *, const char *, float, float, float, int32_t);
typedef int32_t (*rvqb_fn_add_section_qb_summarizer_profile)(struct qb_summarizer_profile *, const char *, const char *, float, float, float, int32_t);
typedef uint32_t (*rvqb_fn_count_bad_patterns_qb_summarizer_profile)(const char *);
typedef int32_t (*rvqb_fn_set_special_concepts_qb_summarizer_profile)(struct qb_summarizer_profile *, int32_t, const char *, const char *);
typedef void (*rvqb_fn_build_fpat_section_qb_summarizer_profile)(struct qb_summarizer_profile *);
typedef struct clmatcher *(*rvqb_fn_get_special_matcher_qb_summarizer_profile)(struct qb_summarizer_profile *);
typedef void (*rvqb_fn_set_min_sentence_length_qb_summarizer_profile)(struct qb_summarizer_profile *, uint32_t);
typedef void (*rvqb_fn_set_important_concepts_weight_qb_summarizer_profile)(struct qb_summarizer_profile *, float);
typedef void (*rvqb_fn_set_ignore_quote_sentences_qb_summarizer_profile)(struct qb_summarizer_profile *, int32_t);
typedef int32_t (*rvqb_fn_check_syntax_tokenizer_qb_summarizer)(struct int_array *, struct d_strings *, struct d_strings *, const char *);
typedef int32_t (*rvqb_fn_check_syntax_special_concepts_qb_summarizer)(struct int_array *, struct d_strings *, struct d_strings *, const char *, const char *);
typedef int32_t (*rvqb_fn_build_special_concepts_qb_summarizer)(struct clmatcher **, struct static_hash_string **, const char *, const char *);
typedef struct qb_summarizer *(*rvqb_fn_new_qb_summarizer)(void);
typedef void (*rvqb_fn_free_qb_summarizer)(struct qb_summarizer *, uint32_t);
typedef struct qb_summarizer *(*rvqb_fn_build_from_config_qb_summarizer)(const char *);
typedef void (*rvqb_fn_set_paragraph_tkzo_qb_summarizer)(struct qb_summarizer *, struct sentence_tkzo *);
typedef void (*rvqb_fn_set_sentence_tkzo_qb_summarizer)(struct qb_summarizer *, struct sentence_tkzo *);
typedef void (*rvqb_fn_set_important_concepts_qb_summarizer)(struct qb_summarizer *, struct concepts *);
typedef struct clmatcher *(*rvqb_fn_get_special_concepts_qb_summarizer)(struct qb_summarizer *);
typedef void (*rvqb_fn_add_profile_qb_summarizer)(struct qb_summarizer *, const char *);
typedef struct qb_summarizer_profile *(*rvqb_fn_find_profile_qb_summarizer)(const char *, struct qb_summarizer *);
typedef uint32_t (*rvqb_fn_get_profile_names_qb_summarizer)(struct d_strings *, struct qb_summarizer *);
typedef int32_t (*rvqb_fn_build_tokenizer_qb_summarizer)(struct qb_summarizer *, const char *, int32_t);
typedef int32_t (*rvqb_fn_set_special_concepts_qb_summarizer)(struct qb_summarizer *, const char *, const char *);
typedef void (*rvqb_fn_write_qb_summarizer)(FILE *, struct qb_summarizer *);
typedef int32_t (*rvqb_fn_save_qb_summarizer)(const char *, struct qb_summarizer *);
typedef struct qb_summarizer *(*rvqb_fn_read_qb_summarizer)(FILE *);
typedef struct qb_summarizer *(*rvqb_fn_load_qb_summarizer)(const char *);
typedef struct nvdoc *(*rvqb_fn_new_nvdoc)(void);
typedef void (*rvqb_fn_clear_nvdoc)(struct nvdoc *);
typedef struct nvdoc *(*rvqb_fn_copy_nvdoc)(struct nvdoc *);
typedef void (*rvqb_fn_free_nvdoc)(struct nvdoc *);
typedef const char *(*rvqb_fn_get_charset_nvdoc)(struct nvdoc *);
typedef uint32_t (*rvqb_fn_get_encoding_nvdoc)(struct nvdoc *);
typedef const char *(*rvqb_fn_get_link_source_field_nvdoc)(struct nvdoc *);
typedef uint32_t (*rvqb_fn_get_type_nvdoc)(struct nvdoc *);
typedef uint64_t (*rvqb_fn_get_field_count_nvdoc)(struct nvdoc *);
typedef uint64_t (*rvqb_fn_get_link_count_nvdoc)(struct nvdoc *);
typedef struct url_http *(*rvqb_fn_get_url_object_nvdoc)(struct nvdoc *);
typedef const char *(*rvqb_fn_get_url_nvdoc)(struct nvdoc *);
typedef uint32_t (*rvqb_fn_get_skip_link_extraction_nvdoc)(struct nvdoc *);
typedef void (*rvqb_fn_set_charset_nvdoc)(struct nvdoc *, const char *);
typedef void (*rvqb_fn_set_chmap_nvdoc)(struct nvdoc *, const struct chmap *);
typedef void (*rvqb_fn_set_skip_link_extraction_nvdoc)(struct nvdoc *, uint32_t);
typedef void (*rvqb_fn_set_encoding_nvdoc)(struct nvdoc *, uint32_t);
typedef uint64_t (*rvqb_fn_get_field_len_nvdoc)(struct nvdoc *, const char *);
typedef const char *(*rvqb_fn_get_field_nvdoc)(struct nvdoc *, const char *);
typedef void (*rvqb_fn_set_link_source_field_nvdoc)(struct nvdoc *, const char *);
typedef int32_t (*rvqb_fn_set_field_nvdoc)(struct nvdoc *, const char *, const void *, uint64_t);
typedef int32_t (*rvqb_fn_add_link_nvdoc)(struct nvdoc *, struct nvlink *);
typedef struct nvlink *(*rvqb_fn_get_link_nvdoc)(struct nvdoc *, uint64_t);
typedef const char *(*rvqb_fn_get_link_url_nvdoc)(struct nvdoc *, uint64_t);
typedef void (*rvqb_fn_set_type_nvdoc)(struct nvdoc *, uint32_t);
typedef int32_t (*rvqb_fn_set_url_nvdoc)(struct nvdoc *, const char *);
typedef int32_t (*rvqb_fn_get_field_name_nvdoc)(struct d_string *, struct nvdoc *, uint64_t);
typedef uint64_t (*rvqb_fn_write_file_record_nvdoc)(struct d_string *, struct nvdoc *);
typedef uint64_t (*rvqb_fn_write_item_form_nvdoc)(struct d_string *, struct nvdoc *, uint32_t);
typedef struct nvlink *(*rvqb_fn_new_nvlink)(struct url_http *);
typedef void (*rvqb_fn_clear_nvlink)(struct nvlink *);
typedef struct nvlink *(*rvqb_fn_copy_nvlink)(struct nvlink *);
typedef void (*rvqb_fn_free_nvlink)(struct nvlink *);
typedef void *(*rvqb_fn_get_depth_nvlink)(void *);
typedef uint32_t (*rvqb_fn_get_encoding_nvlink)(struct nvlink *);
typedef struct url_http *(*rvqb_fn_get_parent_url_nvlink)(struct nvlink *);
typedef const char *(*rvqb_fn_get_text_nvlink)(struct nvlink *);
typedef const char *(*rvqb_fn_get_url_nvlink)(struct nvlink *);
typedef int32_t (*rvqb_fn_sort_query_nvlink)(struct nvlink *);
typedef void (*rvqb_fn_set_depth_nvlink)(struct nvlink *, uint64_t);
typedef void (*rvqb_fn_set_encoding_nvlink)(void *, int32_t);
typedef void (*rvqb_fn_set_parent_url_nvlink)(struct nvlink *, struct url_http *);
typedef void (*rvqb_fn_set_text_nvlink)(struct nvlink *, const char *);
typedef int32_t (*rvqb_fn_set_url_nvlink)(struct nvlink *, const char *);
typedef uint64_t (*rvqb_fn_write_link_form_nvlink)(struct d_string *, struct nvlink *);
typedef struct nvcrawler_filter_rule *(*rvqb_fn_new_nvcrawler_filter_rule)(void);
typedef void (*rvqb_fn_reset_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *);
typedef struct nvcrawler_filter_rule *(*rvqb_fn_clone_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *);
typedef int32_t (*rvqb_fn_copy_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, struct nvcrawler_filter_rule *);
typedef void (*rvqb_fn_free_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *);
typedef uint32_t (*rvqb_fn_get_type_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *);
typedef void (*rvqb_fn_set_type_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, uint32_t);
typedef uint32_t (*rvqb_fn_get_role_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *);
typedef void (*rvqb_fn_set_role_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, uint32_t);
typedef const char *(*rvqb_fn_get_string_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *);
typedef void (*rvqb_fn_set_string_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, const char *);
typedef uint64_t (*rvqb_fn_get_attribute_count_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *);
typedef const char *(*rvqb_fn_get_attribute_name_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, uint64_t);
typedef const char *(*rvqb_fn_get_attribute_value_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, uint64_t);
typedef int32_t (*rvqb_fn_get_attribute_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, uint64_t, struct d_string *, struct d_string *);
typedef int32_t (*rvqb_fn_add_attribute_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, const char *, const char *);
typedef const char *(*rvqb_fn_find_attribute_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, const char *);
typedef void (*rvqb_fn_set_callback_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, int32_t (*)(const char *, uint64_t, int32_t, void *), void *);
typedef int32_t (*(*rvqb_fn_get_callback_nvcrawler_filter_rule)(struct nvcrawler_filter_rule *, void **))(const char *, uint64_t, int32_t, void *);
typedef int32_t (*rvqb_fn_decode_html_entity)(struct d_string *, const char *, uint32_t *, const uint8_t *);
typedef void (*rvqb_fn_clean_html_text)(struct d_string *, const char *, int32_t, const uint8_t *, int32_t, struct fso_scratch_pool *, uint32_t);
typedef void (*rvqb_fn_clean_html_text_with_flags)(struct d_string *, const char *, int32_t, const uint8_t *, int32_t, struct fso_scratch_pool *, uint32_t, int32_t, int32_t);
typedef int32_t (*rvqb_fn_encode_text_field_term)(struct d_string *, const char *, const char *, uint32_t);
typedef int32_t (*rvqb_fn_split_field_term)(struct d_string *, struct d_string *, const char *);
typedef struct loader_qix *(*rvqb_fn_new_loader_qix)(void);
typedef void (*rvqb_fn_free_loader_qix)(struct loader_qix *, int32_t);
typedef void (*rvqb_fn_clear_loader_qix)(struct loader_qix *);
typedef void (*rvqb_fn_set_prefix_loader_qix)(struct loader_qix *, const char *);
typedef void (*rvqb_fn_set_load_ccd_loader_qix)(struct loader_qix *, uint32_t);
typedef struct qix_alph *(*rvqb_fn_set_salph_loader_qix)(struct loader_qix *, const char *, struct plmr *);
typedef void (*rvqb_fn_set_main_aux_prefix_loader_qix)(struct loader_qix *, const char *);
typedef struct loader_qix *(*rvqb_fn_set_loader_options_qix)(void *, struct string_map *, struct plmr *);
typedef void (*rvqb_fn_write_skip_marked_tokens_qx)(struct d_string *, const char *, struct qx_results *, void *, struct qx_data *);
typedef void (*rvqb_fn_convert_html_to_text)(struct d_string *, const char *, int32_t, const uint8_t *, int32_t);
typedef struct tag_strip_kind *(*rvqb_fn_new_tag_strip_kind)(uint32_t);
typedef struct tokenizer_o *(*rvqb_fn_wrap_tag_strip_tokenizer_o)(struct tag_strip_kind *);
typedef struct tagged_document *(*rvqb_fn_new_tagged_document)(void);
typedef void (*rvqb_fn_add_field_tagged_document)(struct tagged_document *, const char *, const char *);
typedef const char *(*rvqb_fn_get_text_tagged_document)(struct tagged_document *, uint32_t);
typedef struct tagged_document *(*rvqb_fn_read_tagged_document)(FILE *);
typedef uint64_t (*rvqb_fn_write_tagged_document)(FILE *, struct tagged_document *);
typedef void (*rvqb_fn_print_qa_tagged_document)(FILE *, struct tagged_document *);
typedef void (*rvqb_fn_free_tagged_document)(struct tagged_document *);
typedef bool (*rvqb_fn_load_tagged_document)(struct tagged_document *, const char *, struct d_string *);
typedef bool (*rvqb_fn_parse_tagged_document)(struct tagged_document *, const char *);
typedef uint32_t (*rvqb_fn_find_field_tagged_document)(struct tagged_document *, const char *);
typedef struct http_settings *(*rvqb_fn_new_http_settings)(void);
typedef void (*rvqb_fn_free_http_settings)(struct http_settings *);
typedef uint64_t (*rvqb_fn_get_retries_http_settings)(struct http_settings *);
typedef uint64_t (*rvqb_fn_get_timeout_http_settings)(struct http_settings *);
typedef uint64_t (*rvqb_fn_get_retry_delay_http_settings)(struct http_settings *);
typedef void *(*rvqb_fn_get_max_data_size_http_settings)(void *);
typedef const char *(*rvqb_fn_get_user_agent_http_settings)(struct http_settings *);
typedef int32_t (*rvqb_fn_is_redirect_allowed_http_settings)(struct http_settings *);
typedef void (*rvqb_fn_set_retries_http_settings)(struct http_settings *, uint64_t);
typedef void (*rvqb_fn_set_timeout_http_settings)(struct http_settings *, uint64_t);
typedef void (*rvqb_fn_set_retry_delay_http_settings)(struct http_settings *, uint64_t);
typedef void (*rvqb_fn_set_max_data_size_http_settings)(struct http_settings *, uint64_t);
typedef void (*rvqb_fn_set_disallow_redirect_http_settings)(struct http_settings *, int32_t);
typedef void (*rvqb_fn_set_user_agent_http_settings)(struct http_settings *, const char *);
typedef void (*rvqb_fn_write_http_settings)(struct http_settings *, FILE *);
typedef struct http_settings *(*rvqb_fn_read_http_settings)(FILE *);
typedef int32_t (*rvqb_fn_get_scheme_url_text_http)(const char *);
typedef const char *(*rvqb_fn_get_host_url_text_http)(struct d_string *, const char *);
typedef int32_t (*rvqb_fn_load_openssl_dlls_http)(const char *, const char *);
typedef int32_t (*rvqb_fn_unload_openssl_dlls_http)(void);
typedef struct tls_connection_http *(*rvqb_fn_new_tls_connection_http)(void);
typedef void (*rvqb_fn_free_tls_connection_http)(struct tls_connection_http *);
typedef int32_t (*rvqb_fn_connect_tls_connection_http)(struct tls_connection_http *, int32_t);
typedef void (*rvqb_fn_close_tls_connection_http)(struct tls_connection_http *);
typedef int64_t (*rvqb_fn_write_tls_http)(struct tls_connection_http *, const void *, int64_t);
typedef int64_t (*rvqb_fn_read_line_tls_http)(struct d_string *, struct tls_connection_http *);
typedef int64_t (*rvqb_fn_read_n_tls_http)(void *, int64_t, struct tls_connection_http *);
typedef int64_t (*rvqb_fn_read_all_tls_http)(struct d_string *, struct tls_connection_http *);
typedef void (*rvqb_fn_set_timeout_tls_http)(struct tls_connection_http *, uint32_t);
typedef struct cookie_http *(*rvqb_fn_new_cookie_http)(void);
typedef void (*rvqb_fn_free_cookie_http)(struct cookie_http *);
typedef const char *(*rvqb_fn_get_domain_cookie_http)(struct cookie_http *);
typedef const char *(*rvqb_fn_get_path_cookie_http)(struct cookie_http *);
typedef const char *(*rvqb_fn_get_name_cookie_http)(struct cookie_http *);
typedef const char *(*rvqb_fn_get_value_cookie_http)(struct cookie_http *);
typedef uint64_t (*rvqb_fn_get_expires_cookie_http)(struct cookie_http *);
typedef int32_t (*rvqb_fn_get_secure_cookie_http)(struct cookie_http *);
typedef void (*rvqb_fn_set_domain_cookie_http)(struct cookie_http *, const char *);
typedef void (*rvqb_fn_set_path_cookie_http)(struct cookie_http *, const char *);
typedef void (*rvqb_fn_set_name_cookie_http)(struct cookie_http *, const char *);
typedef void (*rvqb_fn_set_value_cookie_http)(struct cookie_http *, const char *);
typedef void (*rvqb_fn_set_expires_cookie_http)(struct cookie_http *, uint64_t);
typedef void (*rvqb_fn_set_secure_cookie_http)(struct cookie_http *, int32_t);
typedef void (*rvqb_fn_write_cookie_http)(struct cookie_http *, FILE *);
typedef struct cookie_http *(*rvqb_fn_read_cookie_http)(FILE *);
typedef struct cookie_http *(*rvqb_fn_parse_set_cookie_http)(const char *, const char *);
typedef int32_t (*rvqb_fn_read_cookies_file_http)(struct ptr_array *, const char *);
typedef struct cookie_jar_http *(*rvqb_fn_new_cookie_jar_http)(void);
typedef void (*rvqb_fn_free_cookie_jar_http)(struct cookie_jar_http *);
typedef void (*rvqb_fn_clear_cookie_jar_http)(struct cookie_jar_http *);
typedef void (*rvqb_fn_set_expiration_callback_cookie_jar_http)(struct cookie_jar_http *, void (*)(const char *, const char *, uint64_t, const char *, const char *, void *), void *);
typedef int32_t (*rvqb_fn_add_cookie_jar_http)(struct cookie_jar_http *, struct cookie_http *);
typedef uint64_t (*rvqb_fn_get_count_cookie_jar_http)(struct cookie_jar_http *);
typedef int32_t (*rvqb_fn_get_cookie_jar_http)(struct cookie_http *, struct cookie_jar_http *, uint64_t);
typedef int32_t (*rvqb_fn_make_cookie_header_http)(struct d_string *, struct cookie_jar_http *, const char *);
typedef void (*rvqb_fn_write_cookie_jar_http)(struct cookie_jar_http *, FILE *);
typedef struct cookie_jar_http *(*rvqb_fn_read_cookie_jar_http)(FILE *);
typedef struct cookie_table_http *(*rvqb_fn_new_cookie_table_http)(void);
typedef void (*rvqb_fn_free_cookie_table_http)(struct cookie_table_http *);
typedef void (*rvqb_fn_clear_cookie_table_http)(struct cookie_table_http *);
typedef void (*rvqb_fn_set_callback_cookie_table_http)(struct cookie_table_http *, void (*)(const char *, const char *, uint64_t, const char *, const char *, void *), void *);
typedef uint32_t (*rvqb_fn_get_count_cookie_table_http)(struct cookie_table_http *);
typedef const char *(*rvqb_fn_get_key_cookie_table_http)(struct cookie_table_http *, uint32_t);
typedef const char *(*rvqb_fn_get_name_cookie_table_http)(struct cookie_table_http *, uint32_t);
typedef const char *(*rvqb_fn_get_value_cookie_table_http)(struct cookie_table_http *, uint32_t);
typedef uint32_t (*rvqb_fn_get_expires_cookie_table_http)(struct cookie_table_http *, uint32_t);
typedef void (*rvqb_fn_add_cookie_table_http)(struct cookie_table_http *, const char *, const char *, uint32_t, const char *, const char *);
typedef int32_t (*rvqb_fn_add_set_cookie_cookie_table_http)(struct cookie_table_http *, const char *, const char *, const char *, int64_t);
typedef int32_t (*rvqb_fn_add_cookies_text_cookie_table_http)(struct cookie_table_http *, const char *, int64_t);
typedef int32_t (*rvqb_fn_load_cookies_file_cookie_table_http)(struct cookie_table_http *, const char *);
typedef int32_t (*rvqb_fn_make_cookie_header_cookie_table_http)(struct cookie_table_http *, const char *, struct d_string *);
typedef void (*rvqb_fn_write_cookie_table_http)(struct cookie_table_http *, FILE *);
typedef struct cookie_table_http *(*rvqb_fn_read_cookie_table_http)(struct cookie_table_http *, FILE *);
typedef int32_t (*rvqb_fn_download_url_http)(struct request_http *, struct response_http *, struct tls_connection_http *, const char *);
typedef struct channel_http *(*rvqb_fn_open_channel_http)(struct request_http *, struct response_http *, struct tls_connection_http *, int32_t, int32_t);
typedef int32_t (*rvqb_fn_send_request_channel_http)(struct request_http *, struct response_http *, struct channel_http *);
typedef int32_t (*rvqb_fn_read_header_channel_http)(struct request_http *, struct response_http *, struct channel_http *);
typedef int32_t (*rvqb_fn_read_body_channel_http)(struct request_http *, struct response_http *, struct channel_http *);
typedef int32_t (*rvqb_fn_read_response_channel_http)(struct request_http *, struct response_http *, struct channel_http *);
typedef void (*rvqb_fn_close_channel_http)(struct request_http *, struct response_http *, struct channel_http *);
typedef int32_t (*rvqb_fn_send_read_request_http)(struct request_http *, struct response_http *, int32_t);
typedef int32_t (*rvqb_fn_execute_request_http)(struct request_http *, struct response_http *);
typedef void (*rvqb_fn_rewrite_definition_body_sam)(struct d_string *, struct d_string *, const char *);
typedef struct thesaurus *(*rvqb_fn_load_thesaurus)(const char *, const char *);
typedef uint32_t (*rvqb_fn_lookup_word_thesaurus)(struct d_string *, const char *, struct thesaurus *);
typedef void (*rvqb_fn_free_thesaurus)(struct thesaurus *);
typedef struct multi_thesaurus *(*rvqb_fn_load_config_multi_thesaurus)(const char *);
typedef struct multi_thesaurus *(*rvqb_fn_load_txt_multi_thesaurus)(const char *);
typedef struct thesaurus *(*rvqb_fn_lookup_language_multi_thesaurus)(struct multi_thesaurus *, int32_t);
typedef void (*rvqb_fn_free_multi_thesaurus)(struct multi_thesaurus *, uint32_t);
typedef struct thesaurus *(*rvqb_fn_lookup_name_multi_thesaurus)(struct multi_thesaurus *, const char *);
typedef void (*rvqb_fn_free_collation_table)(struct collation_holder *);
typedef struct collation_holder *(*rvqb_fn_build_collation_table)(const char *);
typedef struct collation_holder *(*rvqb_fn_load_collation_table)(const char *);
typedef int32_t (*rvqb_fn_compare_collation_table)(const char *, const char *, struct collation_holder *);
typedef struct c_variant_dic *(*rvqb_fn_new_c_variant_dic)(void);
typedef void (*rvqb_fn_free_c_variant_dic)(struct c_variant_dic *, int32_t);
typedef void (*rvqb_fn_write_c_variant_dic)(FILE *, struct c_variant_dic *);
typedef int32_t (*rvqb_fn_save_c_variant_dic)(const char *, struct c_variant_dic *);
typedef struct c_variant_dic *(*rvqb_fn_read_c_variant_dic)(FILE *);
typedef struct c_variant_dic *(*rvqb_fn_load_c_variant_dic)(const char *);
typedef void (*rvqb_fn_build_c_variant_dic)(const char *, const char *, const char *, const char *, const char *);
typedef uint32_t (*rvqb_fn_lookup_c_variant_dic)(struct c_variant_result *, const char *, struct c_variant_dic *, struct c_variant_options *);
typedef struct c_variant_options *(*rvqb_fn_new_c_variant_options)(void);
typedef void (*rvqb_fn_free_c_variant_options)(struct c_variant_options *, int32_t);
typedef void (*rvqb_fn_clear_c_variant_options)(struct c_variant_options *);
typedef void (*rvqb_fn_add_code_c_variant_options)(struct c_variant_options *, uint32_t);
typedef void (*rvqb_fn_set_input_code_c_variant_options)(struct c_variant_options *, uint32_t);
typedef struct c_variant_result *(*rvqb_fn_new_c_variant_result)(void);
typedef void (*rvqb_fn_free_c_variant_result)(struct c_variant_result *, int32_t);
typedef uint32_t (*rvqb_fn_get_c_variant_result)(struct d_string *, struct c_variant_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_code_c_variant_result)(struct d_string *, struct c_variant_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_forms_c_variant_result)(struct d_strings *, struct c_variant_result *, uint32_t);
typedef struct link_rewrite_rule_list *(*rvqb_fn_new_link_rewrite_rule_list)(void);
typedef void (*rvqb_fn_clear_link_rewrite_rule_list)(struct link_rewrite_rule_list *);
typedef struct link_rewrite_rule_list *(*rvqb_fn_clone_link_rewrite_rule_list)(struct link_rewrite_rule_list *);
typedef void (*rvqb_fn_free_link_rewrite_rule_list)(struct link_rewrite_rule_list *);
typedef uint64_t (*rvqb_fn_get_count_link_rewrite_rule_list)(struct link_rewrite_rule_list *);
typedef uint32_t (*rvqb_fn_get_destination_component_link_rewrite_rule_list)(struct link_rewrite_rule_list *, uint64_t);
typedef const char *(*rvqb_fn_get_destination_text_link_rewrite_rule_list)(struct link_rewrite_rule_list *, uint64_t);
typedef uint32_t (*rvqb_fn_get_source_component_link_rewrite_rule_list)(struct link_rewrite_rule_list *, uint64_t);
typedef const char *(*rvqb_fn_get_source_text_link_rewrite_rule_list)(struct link_rewrite_rule_list *, uint64_t);
typedef int32_t (*rvqb_fn_add_rule_link_rewrite_rule_list)(struct link_rewrite_rule_list *, uint32_t, const char *, uint32_t, const char *);
typedef int32_t (*rvqb_fn_copy_link_rewrite_rule_list)(struct link_rewrite_rule_list *, struct link_rewrite_rule_list *);
typedef struct qix_query_context *(*rvqb_fn_new_query_context_qix)(void);
typedef void (*rvqb_fn_free_query_context_qix)(struct qix_query_context *, int32_t);
typedef struct string_list_holder *(*rvqb_fn_get_string_list_qix_query_context)(struct qix_query_context *);
typedef void *(*rvqb_fn_get_qa_fact_workspace_qix_query_context)(struct qix_query_context *);
typedef void *(*rvqb_fn_get_qa_facts_qix_query_context)(struct qix_query_context *);
typedef void *(*rvqb_fn_get_qa_trace_qix_query_context)(struct qix_query_context *);
typedef void *(*rvqb_fn_set_qa_trace_flag_qix_query_context)(struct qix_query_context *, uint32_t);
typedef struct qix_protocol_holder *(*rvqb_fn_new_protocol_holder_qix)(void);
typedef void (*rvqb_fn_free_protocol_holder_qix)(struct qix_protocol_holder *);
typedef struct d_strings *(*rvqb_fn_clear_string_list_holder)(struct string_list_holder *);
typedef const char *(*rvqb_fn_get_string_list_holder)(struct string_list_holder *, uint32_t);
typedef void (*rvqb_fn_set_sixth_member)(void *, void *);
typedef void (*rvqb_fn_set_eighth_member)(void *, uint32_t);
typedef void (*rvqb_fn_set_seventh_member)(void *, void *);
typedef struct auth_scheme_http *(*rvqb_fn_new_auth_scheme_http)(void);
typedef void (*rvqb_fn_free_auth_scheme_http)(struct auth_scheme_http *);
typedef void (*rvqb_fn_set_credentials_auth_scheme_http)(struct auth_scheme_http *, const char *, const char *);
typedef const char *(*rvqb_fn_get_user_auth_scheme_http)(struct auth_scheme_http *);
typedef const char *(*rvqb_fn_get_password_auth_scheme_http)(struct auth_scheme_http *);
typedef const char *(*rvqb_fn_get_realm_auth_scheme_http)(struct auth_scheme_http *);
typedef void (*rvqb_fn_set_realm_auth_scheme_http)(struct auth_scheme_http *, const char *);
typedef struct auth_scheme_http *(*rvqb_fn_parse_challenge_http)(const char *);
typedef void (*rvqb_fn_md5_http)(uint8_t *, const void *, uint32_t);
typedef struct http_manager *(*rvqb_fn_new_http_manager)(void);
typedef void (*rvqb_fn_free_http_manager)(struct http_manager *);
typedef void (*rvqb_fn_set_cookie_jar_http_manager)(struct http_manager *, struct cookie_jar_http *);
typedef void (*rvqb_fn_set_settings_http_manager)(struct http_manager *, struct http_settings *);
typedef void (*rvqb_fn_set_proxy_http_manager)(struct http_manager *, const char *, int32_t);
typedef void (*rvqb_fn_set_auth_callback_http_manager)(struct http_manager *, void (*)(struct request_http *, struct auth_scheme_http *, void *), void *);
typedef void (*rvqb_fn_set_proxy_auth_callback_http_manager)(struct http_manager *, void (*)(struct request_http *, struct auth_scheme_http *, void *), void *);
typedef void (*rvqb_fn_set_start_callback_http_manager)(struct http_manager *, void (*)(struct request_http *, void *), void *);
typedef void (*rvqb_fn_set_end_callback_http_manager)(struct http_manager *, void (*)(struct request_http *, struct response_http *, void *), void *);
typedef struct cookie_jar_http *(*rvqb_fn_get_cookie_jar_http_manager)(struct http_manager *);
typedef struct http_settings *(*rvqb_fn_get_settings_http_manager)(struct http_manager *);
typedef int32_t (*rvqb_fn_get_proxy_port_http_manager)(struct http_manager *);
typedef int32_t (*rvqb_fn_prepare_headers_http_manager)(struct request_http *, struct http_manager *, const char *, struct scratch_pool *);
typedef int32_t (*rvqb_fn_delete_url_http_manager)(struct http_manager *, struct request_http *, struct response_http *, struct scratch_pool *);
typedef int32_t (*rvqb_fn_get_url_http_manager)(struct http_manager *, struct request_http *, struct response_http *, struct scratch_pool *);
typedef int32_t (*rvqb_fn_head_url_http_manager)(struct http_manager *, struct request_http *, struct response_http *, struct scratch_pool *);
typedef int32_t (*rvqb_fn_post_url_http_manager)(struct http_manager *, struct request_http *, struct response_http *, const void *, uint32_t, struct scratch_pool *);
typedef int32_t (*rvqb_fn_put_url_http_manager)(struct http_manager *, struct request_http *, struct response_http *, const void *, uint32_t, struct scratch_pool *);
typedef void (*rvqb_fn_write_http_manager)(struct http_manager *, FILE *);
typedef struct http_manager *(*rvqb_fn_read_http_manager)(FILE *);
typedef void (*rvqb_fn_dump_http_manager)(struct http_manager *, FILE *);
typedef struct robots_http *(*rvqb_fn_new_robots_http)(void);
typedef void (*rvqb_fn_free_robots_http)(struct robots_http *);
typedef void (*rvqb_fn_clear_robots_http)(struct robots_http *);
typedef void (*rvqb_fn_set_agent_robots_http)(struct robots_http *, const char *);
typedef const char *(*rvqb_fn_get_agent_robots_http)(struct robots_http *);
typedef int32_t (*rvqb_fn_is_allowed_robots_http)(struct robots_http *, const char *);
typedef void (*rvqb_fn_load_robots_http)(struct robots_http *, struct target_http *);
typedef void (*rvqb_fn_load_robots_from_url_http)(struct robots_http *, const char *);
typedef struct robots_http *(*rvqb_fn_new_robots_from_target_http)(struct target_http *, const char *);
typedef struct robots_http *(*rvqb_fn_new_robots_from_url_http)(const char *, const char *);
typedef struct lei_d *(*rvqb_fn_get_engine_qis_router)(struct qis_router *);
typedef struct qqd *(*rvqb_fn_load_qqd_qis_router)(struct qis_router *, const char *);
typedef void (*rvqb_fn_reset_template_trace)(struct template_workspace *);
typedef void (*rvqb_fn_free_qis_router)(struct qis_router *, int32_t);
typedef int32_t (*rvqb_fn_build_qqd)(const char *, const char *);
typedef struct sam_doc_set *(*rvqb_fn_new_sam_doc_set)(void);
typedef void (*rvqb_fn_free_sam_doc_set)(struct sam_doc_set *);
typedef void (*rvqb_fn_clear_sam_doc_set)(struct sam_doc_set *);
typedef struct sam_doc_set *(*rvqb_fn_read_sam_doc_set)(FILE *);
typedef void (*rvqb_fn_write_sam_doc_set)(FILE *, const struct sam_doc_set *);
typedef struct sam_doc_set *(*rvqb_fn_split_lists_sam_doc_set)(const char *, const char *, const char *, float);
typedef struct sam_doc_set *(*rvqb_fn_build_from_lists_sam_doc_set)(const char *, const char *, const char *, const char *, const char *, const char *);
typedef void (*rvqb_fn_add_pos_train_sam_doc_set)(struct sam_doc_set *, const char *);
typedef void (*rvqb_fn_add_neg_train_sam_doc_set)(struct sam_doc_set *, const char *);
typedef void (*rvqb_fn_add_neu_train_sam_doc_set)(struct sam_doc_set *, const char *);
typedef void (*rvqb_fn_add_pos_test_sam_doc_set)(struct sam_doc_set *, const char *);
typedef void (*rvqb_fn_add_neg_test_sam_doc_set)(struct sam_doc_set *, const char *);
typedef void (*rvqb_fn_add_neu_test_sam_doc_set)(struct sam_doc_set *, const char *);
typedef const char *(*rvqb_fn_get_pos_train_name_sam_doc_set)(const void *, uint32_t);
typedef const char *(*rvqb_fn_get_pos_test_name_sam_doc_set)(const void *, uint32_t);
typedef const char *(*rvqb_fn_get_neg_train_name_sam_doc_set)(const void *, uint32_t);
typedef const char *(*rvqb_fn_get_neu_train_name_sam_doc_set)(const void *, uint32_t);
typedef const char *(*rvqb_fn_get_neu_test_name_sam_doc_set)(const void *, uint32_t);
typedef uint32_t (*rvqb_fn_get_pos_train_count_sam_doc_set)(const struct sam_doc_set *);
typedef uint32_t (*rvqb_fn_get_pos_test_count_sam_doc_set)(const struct sam_doc_set *);
typedef uint32_t (*rvqb_fn_get_neg_train_count_sam_doc_set)(const struct sam_doc_set *);
typedef uint32_t (*rvqb_fn_get_neg_test_count_sam_doc_set)(const struct sam_doc_set *);
typedef uint32_t (*rvqb_fn_get_neu_train_count_sam_doc_set)(const struct sam_doc_set *);
typedef uint32_t (*rvqb_fn_get_neu_test_count_sam_doc_set)(const struct sam_doc_set *);
typedef float (*rvqb_fn_get_accuracy_sam_doc_set)(const struct sam_doc_set *);
typedef float (*rvqb_fn_get_pos_accuracy_sam_doc_set)(const struct sam_doc_set *);
typedef float (*rvqb_fn_get_neg_accuracy_sam_doc_set)(const struct sam_doc_set *);
typedef struct qb_summarizer_state *(*rvqb_fn_new_qb_summarizer_state)(void);
typedef void (*rvqb_fn_free_qb_summarizer_state)(struct qb_summarizer_state *, uint32_t);
typedef void (*rvqb_fn_reset_qb_summarizer_state)(struct qb_summarizer_state *);
typedef void (*rvqb_fn_set_listing_qb_summarizer_state)(struct qb_summarizer_state *, int32_t);
typedef int32_t (*rvqb_fn_select_profile_qb_summarizer_state)(struct qb_summarizer_state *, const char *, struct qb_summarizer *);
typedef int32_t (*rvqb_fn_split_document_qb_summarizer_state)(struct qb_summarizer_state *, const char *, struct qb_summarizer *, struct qb_summarizer_options *, struct qb_summarizer_workspace *);
typedef struct qb_summarizer_options *(*rvqb_fn_new_qb_summarizer_options)(void);
typedef void (*rvqb_fn_free_qb_summarizer_options)(struct qb_summarizer_options *, uint32_t);
typedef void (*rvqb_fn_set_sentence_count_qb_summarizer_options)(struct qb_summarizer_options *, uint32_t);
typedef void (*rvqb_fn_set_ratio_qb_summarizer_options)(struct qb_summarizer_options *, float);
typedef void (*rvqb_fn_set_threshold_qb_summarizer_options)(struct qb_summarizer_options *, float);
typedef void (*rvqb_fn_set_listing_qb_summarizer_options)(void *, int32_t);
typedef void (*rvqb_fn_set_best_per_paragraph_qb_summarizer_options)(void *, int32_t);
typedef void (*rvqb_fn_set_splitting_qb_summarizer_options)(void *, int32_t);
typedef struct qb_summarizer_workspace *(*rvqb_fn_new_qb_summarizer_workspace)(struct qb_summarizer *);
typedef void (*rvqb_fn_free_qb_summarizer_workspace)(struct qb_summarizer_workspace *, uint32_t);
typedef int32_t (*rvqb_fn_summarize_qb_summarizer)(struct qb_summarizer_result *, const char *, const char *, struct qb_summarizer *, struct qb_summarizer_options *, struct qb_summarizer_workspace *);
typedef void (*rvqb_fn_weight_sections_qb_summarizer)(struct qb_summarizer_state *, struct qb_summarizer_workspace *);
typedef void (*rvqb_fn_weight_section_ranks_qb_summarizer)(struct qb_summarizer_state *, struct qb_summarizer_workspace *);
typedef void (*rvqb_fn_weight_document_rank_qb_summarizer)(struct qb_summarizer_state *, struct qb_summarizer_workspace *);
typedef void (*rvqb_fn_weight_important_concepts_qb_summarizer)(struct qb_summarizer_state *, struct qb_summarizer *, struct qb_summarizer_workspace *);
typedef void (*rvqb_fn_weight_special_concepts_qb_summarizer)(struct qb_summarizer_state *, struct qb_summarizer *, struct qb_summarizer_workspace *);
typedef struct qb_summarizer_result *(*rvqb_fn_new_qb_summarizer_result)(void);
typedef void (*rvqb_fn_free_qb_summarizer_result)(struct qb_summarizer_result *, uint32_t);
typedef void (*rvqb_fn_reset_qb_summarizer_result)(struct qb_summarizer_result *);
typedef void (*rvqb_fn_select_sentences_qb_summarizer_result)(struct qb_summarizer_result *, struct qb_summarizer_options *, struct qb_summarizer_workspace *);
typedef int32_t (*rvqb_fn_get_sentence_qb_summarizer_result)(uint32_t *, struct d_string *, float *, uint32_t *, uint32_t *, uint32_t, struct qb_summarizer_result *);
typedef int32_t (*rvqb_fn_get_paragraph_best_qb_summarizer_result)(uint32_t *, uint32_t *, struct d_string *, float *, uint32_t *, uint32_t *, uint32_t, struct qb_summarizer_result *);
typedef uint32_t (*rvqb_fn_get_paragraph_best_count_qb_summarizer_result)(struct qb_summarizer_result *);
typedef uint32_t (*rvqb_fn_get_summary_count_qb_summarizer_result)(void *);
typedef void (*rvqb_fn_get_section_name_qb_summarizer_result)(struct d_string *, struct qb_summarizer_result *, uint32_t);
typedef uint32_t (*rvqb_fn_list_sections_qb_summarizer_state)(struct d_strings *, int32_t, struct qb_summarizer_state *, struct qb_summarizer_workspace *);
typedef uint32_t (*rvqb_fn_list_paragraphs_qb_summarizer_state)(struct d_strings *, int32_t, struct qb_summarizer_state *, struct qb_summarizer_workspace *);
typedef uint32_t (*rvqb_fn_list_sentences_qb_summarizer_state)(struct d_strings *, int32_t, int32_t, struct qb_summarizer_state *, struct qb_summarizer_workspace *);
typedef struct sam_rule_generator *(*rvqb_fn_new_sam_rule_generator)(void);
typedef void (*rvqb_fn_free_sam_rule_generator)(struct sam_rule_generator *);
typedef void (*rvqb_fn_generate_project_sam_rule_generator)(struct sam_rule_generator *, const struct crf_config *, struct d_string *);
typedef struct coll_context *(*rvqb_fn_new_coll_context)(void);
typedef struct coll_context *(*rvqb_fn_load_config_coll_context)(const char *);
typedef void (*rvqb_fn_free_coll_context)(struct coll_context *, int32_t);
typedef void (*rvqb_fn_clear_coll_context)(struct coll_context *);
typedef void (*rvqb_fn_print_config_coll_context)(struct coll_context *);
typedef void (*rvqb_fn_write_config_coll_context)(FILE *, struct coll_context *);
typedef struct coll_context *(*rvqb_fn_read_coll_context)(FILE *);
typedef void (*rvqb_fn_write_coll_context)(FILE *, struct coll_context *);
typedef uint32_t (*rvqb_fn_get_nb_std_fields_coll_context)(struct coll_context *);
typedef const char *(*rvqb_fn_get_std_field_name_coll_context)(struct coll_context *, uint32_t);
typedef uint32_t (*rvqb_fn_get_nb_subfields_coll_context)(struct coll_context *, uint32_t);
typedef int32_t (*rvqb_fn_get_subfield_coll_context)(struct d_string *, struct coll_context *, uint32_t, uint32_t);
typedef int32_t (*rvqb_fn_get_subfield_default_coll_context)(struct d_string *, struct coll_context *, uint32_t, uint32_t);
typedef int32_t (*rvqb_fn_is_wildcard_field_coll_context)(struct coll_context *, uint32_t);
typedef uint32_t (*rvqb_fn_get_nb_bool_fields_coll_context)(struct coll_context *);
typedef const char *(*rvqb_fn_get_bool_field_name_coll_context)(struct coll_context *, uint32_t);
typedef void (*rvqb_fn_get_bool_field_coll_context)(struct d_string *, struct coll_context *, uint32_t);
typedef int32_t (*rvqb_fn_get_bool_default_coll_context)(struct d_string *, struct coll_context *, uint32_t);
typedef uint32_t (*rvqb_fn_get_nb_info_fields_coll_context)(struct coll_context *);
typedef const char *(*rvqb_fn_get_info_field_name_coll_context)(struct coll_context *, uint32_t);
typedef int32_t (*rvqb_fn_get_info_default_coll_context)(struct d_string *, struct coll_context *, uint32_t);
typedef void (*rvqb_fn_add_std_name_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_add_bool_name_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_add_info_name_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_add_int_name_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_add_extra_name_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_add_std_field_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_add_bool_field_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_add_info_field_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_add_int_field_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_set_max_info_coll_context)(struct coll_context *, uint32_t);
typedef void (*rvqb_fn_set_url_field_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_set_authtype_field_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_set_auth_field_coll_context)(struct coll_context *, const char *);
typedef int32_t (*rvqb_fn_has_auth_fields_coll_context)(struct coll_context *);
typedef void (*rvqb_fn_set_x_coord_field_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_set_y_coord_field_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_set_z_coord_field_coll_context)(struct coll_context *, const char *);
typedef void (*rvqb_fn_add_doc_type_coll_context)(struct coll_context *, const char *, const char *);
typedef void (*rvqb_fn_set_converter_coll_context)(struct coll_context *, const char *, int32_t (*)(struct d_string *, const char *, const char *, void *), void *);
typedef void (*rvqb_fn_add_preprocessor_plugin_coll_context)(struct coll_context *, struct d_strings *, const char *);
typedef int32_t (*rvqb_fn_find_doc_type_coll_context)(uint32_t *, struct d_string *, const char *, struct coll_context *);
typedef struct doc_sender *(*rvqb_fn_new_doc_sender_qix)(void);
typedef void (*rvqb_fn_set_host_doc_sender_qix)(struct doc_sender *, const char *, uint32_t);
typedef int32_t (*rvqb_fn_send_doc_doc_sender_qix)(struct doc_sender *, const char *, const char *);
typedef int32_t (*rvqb_fn_send_command_doc_sender_qix)(struct doc_sender *, int32_t);
typedef int32_t (*rvqb_fn_run_preprocessor_plugin)(int32_t (*)(const char *, const char *, struct d_string *, void *), void *);
typedef struct u_tokenizer_o *(*rvqb_fn_load_u_tokenizer_o)(const char *);
typedef uint32_t (*rvqb_fn_first_sentence_d_ustring)(struct d_ustring *, const uint16_t *);
typedef void (*rvqb_fn_write_tokens_html_u_tokenizer_o)(FILE *, const char *, uint32_t, uint32_t, struct chmap *, struct u_tokenizer_o *);
typedef struct tokenizer_o *(*rvqb_fn_load_from_file_tokenizer_o)(const char *);
typedef struct tokenizer_o *(*rvqb_fn_read_cjk_tokenizer_o)(FILE *);
typedef struct tkzo_state *(*rvqb_fn_new_state_tokenizer_o)(struct tokenizer_o *);
typedef void *(*rvqb_fn_get_fifth_nested_buf)(void *);
typedef struct sentence_reader_utf16 *(*rvqb_fn_new_sentence_reader_uc_htagger)(struct uhtagger *);
typedef struct sentence_reader_utf16 *(*rvqb_fn_first_sentence_utf16)(struct sentence_reader_utf16 *, const uint16_t *, void *);
typedef struct sentence_reader_utf16 *(*rvqb_fn_first_sentence_with_ends_utf16)(struct sentence_reader_utf16 *, const uint16_t *);
typedef struct sentence_reader_utf16 *(*rvqb_fn_next_sentence_utf16)(struct sentence_reader_utf16 *, const uint16_t *, void *);
typedef struct sentence_reader_utf16 *(*rvqb_fn_next_sentence_with_ends_utf16)(struct sentence_reader_utf16 *, const uint16_t *);
typedef uint16_t *(*rvqb_fn_get_text_sentence_reader)(struct sentence_reader_utf16 *);
typedef uint32_t (*rvqb_fn_get_end_sentence_reader)(struct sentence_reader_utf16 *);
typedef uint32_t (*rvqb_fn_get_start_sentence_reader)(struct sentence_reader_utf16 *);
typedef void (*rvqb_fn_free_sentence_reader_utf16)(struct sentence_reader_utf16 *, void *, uint32_t);
typedef void (*rvqb_fn_release_sentence_reader_utf16)(void *, struct sentence_reader_utf16 *, uint32_t);
typedef struct c_mdic_predef *(*rvqb_fn_new_c_mdic_predef)(void);
typedef uint32_t (*rvqb_fn_longest_word_c_mdic)(const uint16_t *, struct c_mdic *, uint32_t *);
typedef struct c_mdic_predef *(*rvqb_fn_load_c_mdic_predef)(const char *);
typedef void (*rvqb_fn_save_c_mdic_predef)(const char *, struct c_mdic_predef *);
typedef void (*rvqb_fn_free_c_mdic_predef)(struct c_mdic_predef *, uint32_t);
typedef void (*rvqb_fn_load_tokenizer_c_mdic)(struct u_tokenizer_o *, const char *);
typedef void (*rvqb_fn_load_weights_c_mdic)(struct u_tokenizer_o *, const char *);
typedef struct u_tkzo_state *(*rvqb_fn_first_token_utf8_c_mdic)(struct u_tokenizer_o *, struct u_tkzo_state *, const char *);
typedef struct u_tkzo_state *(*rvqb_fn_next_token_utf8_c_mdic)(struct u_tokenizer_o *, struct u_tkzo_state *, const char *);
typedef int32_t (*rvqb_fn_add_server_vindal_client)(struct vindal_client *, const char *, int32_t);
typedef int32_t (*rvqb_fn_analyze_word_k_mdic)(struct d_ustring *, const uint16_t *, struct u_tokenizer_o *);
typedef void (*rvqb_fn_build_korean_tokenizer)(const char *, struct d_strings *, struct d_strings *, uint32_t, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *);
typedef uint32_t (*rvqb_fn_analyze_token_k_mdic)(struct int_array *, struct d_ustring *, struct u_tkzo_state *, struct u_tokenizer_o *);
typedef void (*rvqb_fn_set_split_k_mdic)(struct u_tokenizer_o *, uint32_t);
typedef void (*rvqb_fn_set_option_k_mdic)(struct u_tokenizer_o *, uint32_t);
typedef uint32_t (*rvqb_fn_get_token_kind_k_mdic)(struct u_tkzo_state *);
typedef struct c_seg_dic *(*rvqb_fn_update_c_seg_dic)(const char *, const char *, const char *, const char *, const char *, const char *, const char *);
typedef struct c_seg_dic *(*rvqb_fn_build_c_seg_dic)(const char *, const char *, const char *, const char *, const char *, const char *);
typedef int32_t (*rvqb_fn_save_c_seg_dic)(const char *, struct c_seg_dic *);
typedef void (*rvqb_fn_free_c_seg_dic)(struct c_seg_dic *, uint32_t);
typedef void (*rvqb_fn_set_split_c_seg_dic)(struct u_tokenizer_o *, uint32_t);
typedef struct c_mdic_predef *(*rvqb_fn_build_c_mdic_predef)(const char *, const char *, struct c_mdic_predef *, struct chmap *);
typedef void (*rvqb_fn_build_c_mdic)(const char *, const char *, const char *, const char *, const char *, struct chmap *);
typedef uint32_t (*rvqb_fn_find_new_words_u_tokenizer_o)(struct int_array *, struct int_array *, const char *, uint32_t, uint32_t, uint32_t, struct u_tokenizer_o *, struct chmap *);
typedef void (*rvqb_fn_count_new_words_files_u_tokenizer_o)(const char *, const char *, uint32_t, struct chmap *, struct u_tokenizer_o *, uint32_t, uint32_t);
typedef void (*rvqb_fn_find_new_words_file_u_tokenizer_o)(const char *, const char *, uint32_t, struct chmap *, struct u_tokenizer_o *, uint32_t);
typedef void (*rvqb_fn_attach_collection_qix_builder)(struct qix_builder *, void *, void *);
typedef struct qix *(*rvqb_fn_finish_build_qix_builder)(struct qix_builder *, void *, void *, void *);
typedef struct coll_context *(*rvqb_fn_get_fields_qix_builder)(struct qix_builder *);
typedef uint32_t (*rvqb_fn_count_fields_qix_builder)(struct qix_builder *);
typedef struct sentence_tkzo *(*rvqb_fn_get_sentence_tokenizer_qix_builder)(struct qix_builder *);
typedef struct tokenizer_o *(*rvqb_fn_get_tokenizer_qix_builder)(struct qix_builder *);
typedef void (*rvqb_fn_start_build_qix_builder)(struct qix_builder *);
typedef struct qix *(*rvqb_fn_end_build_qix_builder)(struct qix_builder *, uint32_t, void *, void *);
typedef void (*rvqb_fn_set_fields_qix_builder)(struct qix_builder *, struct coll_context *);
typedef void (*rvqb_fn_set_converter_qix_builder)(struct qix_builder *, const char *, void *, void *);
typedef uint32_t (*rvqb_fn_find_field_qix_builder)(struct qix_builder *, const char *);
typedef void (*rvqb_fn_set_ccd_qix_builder)(struct qix_builder *, uint32_t);
typedef void (*rvqb_fn_set_ctx_level_qix_builder)(struct qix_builder *, uint32_t);
typedef void (*rvqb_fn_add_vdoc_set_qix_builder)(struct qix_builder *, struct qix_vdoc_set *, struct query_context *);
typedef int32_t (*rvqb_fn_set_sentence_tokenizer_qix_builder)(struct qix_builder *, struct sentence_tkzo *);
typedef int32_t (*rvqb_fn_set_tokenizer_qix_builder)(struct qix_builder *, struct tokenizer_o *);
typedef int32_t (*rvqb_fn_load_sentence_tokenizer_qix_builder)(struct qix_builder *, const char *);
typedef int32_t (*rvqb_fn_load_tokenizer_qix_builder)(struct qix_builder *, const char *);
typedef void (*rvqb_fn_free_qix_builder)(struct qix_builder *, int32_t);
typedef struct qix_builder *(*rvqb_fn_new_plain_qix_builder)(uint32_t);
typedef struct qix_builder *(*rvqb_fn_new_qix_builder)(void *, struct string_map *);
typedef void (*rvqb_fn_free_qix_chunk_buffer)(struct qix_chunk_buffer *);
typedef struct doc_collection *(*rvqb_fn_new_qix_vdoc_collection)(void);
typedef struct qix_vdoc_field *(*rvqb_fn_new_qix_vdoc_field)(void);
typedef struct qix_vdoc_set *(*rvqb_fn_new_qix_vdoc_set)(struct coll_context *);
typedef void (*rvqb_fn_clear_qix_vdoc_set)(struct qix_vdoc_set *);
typedef void (*rvqb_fn_clear_qix_vdoc_field)(struct qix_vdoc_field *);
typedef int32_t (*rvqb_fn_copy_field_qix_vdoc_set)(struct qix_vdoc_set *, uint32_t, struct qix_vdoc_field *);
typedef int32_t (*rvqb_fn_add_token_same_qix_vdoc_set)(struct qix_vdoc_set *, const char *, const char *);
typedef int32_t (*rvqb_fn_add_info_line_qix_vdoc_set)(struct qix_vdoc_set *, const char *, const char *);
typedef int32_t (*rvqb_fn_add_token_next_qix_vdoc_set)(struct qix_vdoc_set *, const char *, const char *);
typedef int32_t (*rvqb_fn_add_token_next_sentence_qix_vdoc_set)(struct qix_vdoc_set *, const char *, const char *);
typedef int32_t (*rvqb_fn_add_field_text_qix_vdoc_set)(struct qix_vdoc_set *, const char *, const char *, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*rvqb_fn_set_info_qix_vdoc_set)(struct qix_vdoc_set *, const char *);
typedef void (*rvqb_fn_set_sort_qix_vdoc_set)(struct qix_vdoc_set *, uint32_t);
typedef void (*rvqb_fn_free_qix_vdoc_set)(struct qix_vdoc_set *, int32_t);
typedef void (*rvqb_fn_set_to_date_qix_vdoc_set)(struct qix_vdoc_set *, uint32_t);
typedef void (*rvqb_fn_set_url_qix_vdoc_set)(struct qix_vdoc_set *, const char *);
typedef void (*rvqb_fn_set_x_qix_vdoc_set)(struct qix_vdoc_set *, float);
typedef void (*rvqb_fn_set_y_qix_vdoc_set)(struct qix_vdoc_set *, float);
typedef void (*rvqb_fn_set_z_qix_vdoc_set)(struct qix_vdoc_set *, float);
typedef void (*rvqb_fn_free_qix_vdoc_field)(struct qix_vdoc_field *);
typedef const char *(*rvqb_fn_add_text_qix_vdoc_field)(struct qix_vdoc_field *, uint32_t, uint32_t, uint32_t, const char *);
typedef struct doc_collection *(*rvqb_fn_new_qix_vdoc_collection_with_data)(struct qix_vdoc_set *);
typedef struct sam_o *(*rvqb_fn_new_blank_sam_o)(void);
typedef struct sam_o *(*rvqb_fn_new_hybrid_sam_o)(void);
typedef struct sam_o *(*rvqb_fn_new_rule_sam_o)(void);
typedef struct sam_o *(*rvqb_fn_new_stat_sam_o)(void);
typedef struct sam_o *(*rvqb_fn_link_sam_o)(struct sam_o *, struct sam_o *);
typedef struct sam_o *(*rvqb_fn_new_built_sam_o)(int32_t, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, uint32_t, float, float);
typedef int32_t (*rvqb_fn_is_statistical_sam_o)(struct sam_o *);
typedef int32_t (*rvqb_fn_has_model_sam_o)(struct sam_o *);
typedef int32_t (*rvqb_fn_add_stop_word_sam_o)(struct sam_o *, const char *);
typedef int32_t (*rvqb_fn_load_sam_o)(struct sam_o *, const char *);
typedef int32_t (*rvqb_fn_save_sam_o)(struct sam_o *, const char *);
typedef int32_t (*rvqb_fn_read_sam_o)(struct sam_o *, FILE *);
typedef int32_t (*rvqb_fn_write_sam_o)(struct sam_o *, FILE *);
typedef int32_t (*rvqb_fn_report_rule_precision_sam_o)(struct sam_o *, FILE *, const char *, const char *);
typedef int32_t (*rvqb_fn_build_sam_o)(struct sam_o *, const char *, const char *);
typedef int32_t (*rvqb_fn_analyze_sam_o)(struct sam_o *, struct sam_result *, struct sam_summary *, const char *, struct sam_options *);
typedef int32_t (*rvqb_fn_analyze_with_work_sam_o)(struct sam_o *, struct sam_result *, struct sam_summary *, const char *, struct sam_options *, struct sam_settings *, struct sam_workspace *, struct li_context *, struct li_match_state *);
typedef int32_t (*rvqb_fn_analyze_files_sam_o)(struct sam_o *, struct sam_result_list *, struct sam_summary *, const char *const *, uint32_t, struct sam_options *);
typedef void (*rvqb_fn_release_sam_o)(struct sam_o *, uint32_t);
typedef void (*rvqb_fn_free_match_state_sam_o)(struct li_match_state *, struct sam_o *, uint32_t);
typedef float (*rvqb_fn_evaluate_sam_doc_set)(struct sam_doc_set *, float, struct sam_o *);
typedef struct sam_settings *(*rvqb_fn_new_sam_settings)(void);
typedef void (*rvqb_fn_clear_sam_settings)(struct sam_settings *);
typedef void (*rvqb_fn_free_sam_settings)(struct sam_settings *);
typedef int32_t (*rvqb_fn_extract_swf_links)(struct nvdoc *, void *);
typedef int32_t (*rvqb_fn_extract_html_links)(struct nvdoc *, int32_t);
typedef int32_t (*rvqb_fn_extract_text_links)(struct nvdoc *, void *);
typedef int32_t (*rvqb_fn_extract_feed_links)(struct nvdoc *, void *);
typedef int32_t (*rvqb_fn_extract_links_by_type)(struct nvdoc *, struct nvcrawler *);
typedef void (*rvqb_fn_create_mmapfile_qix)(struct qix *, const char *, uint64_t *);
typedef void (*rvqb_fn_free_qix_parts)(void *, int32_t);
typedef uint32_t (*rvqb_fn_normalization_forms_j_mdic_u_tokenizer_o)(struct d_ustring *, uint32_t, const uint16_t *, struct u_tokenizer_o *);
typedef uint32_t (*rvqb_fn_filter_word_j_mdic_u_tokenizer_o)(struct d_ustring *, const uint16_t *, struct u_tokenizer_o *);
typedef uint32_t (*rvqb_fn_expand_word_j_mdic_u_tokenizer_o)(struct d_ustring *, const uint16_t *, struct u_tokenizer_o *, uint32_t);
typedef uint32_t (*rvqb_fn_expand_word_u_tokenizer_o)(struct d_ustring *, const uint16_t *, struct u_tokenizer_o *, uint32_t);
typedef struct writer_spec *(*rvqb_fn_new_writer_spec)(void);
typedef int32_t (*(*rvqb_fn_get_callback_writer_spec)(struct writer_spec *, void **))(void *, void *);
typedef void (*rvqb_fn_reset_writer_spec)(struct writer_spec *);
typedef void (*rvqb_fn_free_writer_spec)(struct writer_spec *);
typedef struct nvcrawler_filter_rule *(*rvqb_fn_get_rule_writer_spec)(struct writer_spec *);
typedef uint32_t (*rvqb_fn_get_deliver_type_writer_spec)(struct writer_spec *);
typedef void (*rvqb_fn_set_callback_writer_spec)(struct writer_spec *, int32_t (*)(void *, void *), void *);
typedef void (*rvqb_fn_set_deliver_type_writer_spec)(struct writer_spec *, uint32_t);
typedef int32_t (*rvqb_fn_body_digest_duplicate)(struct nvdoc *, struct nvcrawler *);
typedef uint64_t (*rvqb_fn_feed_items_processor)(struct ptr_array *, struct nvdoc *, void *);
typedef struct qix *(*rvqb_fn_load_from_loader_qix)(struct loader_qix *, struct plmr *, struct plmr *);
typedef uint64_t (*rvqb_fn_make_serialized_alph_qix)(const char *);
typedef int32_t (*rvqb_fn_write_index_file_qix)(const char *, struct qix *);
typedef struct summarizer *(*rvqb_fn_new_summarizer)(void);
typedef struct summarizer *(*rvqb_fn_assemble_summarizer)(const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *);
typedef struct summarizer *(*rvqb_fn_assemble_concepts_summarizer)(const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *);
typedef int32_t (*rvqb_fn_save_summarizer)(const char *, struct summarizer *);
typedef struct summarizer *(*rvqb_fn_read_summarizer)(FILE *);
typedef struct summarizer *(*rvqb_fn_load_summarizer)(const char *);
typedef void (*rvqb_fn_free_summarizer)(struct summarizer *, uint32_t);
typedef struct summarizer_context *(*rvqb_fn_new_summarizer_context)(void);
typedef void (*rvqb_fn_free_summarizer_context)(struct summarizer_context *, uint32_t);
typedef void (*rvqb_fn_set_limits_summarizer_context)(struct summarizer_context *, uint32_t, uint32_t, uint32_t);
typedef void (*rvqb_fn_set_sentences_summarizer_context)(struct summarizer_context *, uint32_t, uint32_t);
typedef void (*rvqb_fn_add_budget_summarizer_context)(struct summarizer_context *, uint32_t, uint32_t);
typedef void (*rvqb_fn_set_top_concepts_summarizer_context)(struct summarizer_context *, uint32_t);
typedef void (*rvqb_fn_set_default_char_limit_summarizer_context)(struct summarizer_context *, uint32_t);
typedef void (*rvqb_fn_set_default_case_flag_summarizer_context)(struct summarizer_context *, uint32_t);
typedef void (*rvqb_fn_set_default_sentences_summarizer_context)(struct summarizer_context *, uint32_t);
typedef void (*rvqb_fn_set_positions_summarizer_context)(struct summarizer_context *, uint32_t);
typedef void (*rvqb_fn_set_leads_summarizer_context)(struct summarizer_context *, uint32_t);
typedef struct summarizer_engine *(*rvqb_fn_new_summarizer_engine)(void);
typedef void (*rvqb_fn_free_summarizer_engine)(struct summarizer_engine *, uint32_t);
typedef struct summarizer_result *(*rvqb_fn_new_summarizer_result)(void);
typedef void (*rvqb_fn_free_summarizer_result)(struct summarizer_result *, uint32_t);
typedef struct summarizer_input *(*rvqb_fn_new_summarizer_input)(void);
typedef void (*rvqb_fn_free_summarizer_input)(struct summarizer_input *, uint32_t);
typedef void (*rvqb_fn_reset_summarizer_input)(struct summarizer_input *);
typedef void (*rvqb_fn_set_format_summarizer_input)(struct summarizer_input *, const char *);
typedef void (*rvqb_fn_set_title_summarizer_input)(struct summarizer_input *, const char *);
typedef void (*rvqb_fn_set_content_tag_summarizer_input)(struct summarizer_input *, const char *);
typedef void (*rvqb_fn_set_text_summarizer_input)(struct summarizer_input *, const char *, struct summarizer_engine *);
typedef int32_t (*rvqb_fn_load_text_summarizer_input)(struct summarizer_input *, const char *, struct summarizer_engine *);
typedef int32_t (*rvqb_fn_compute_summarizer)(struct summarizer_result *, struct summarizer_input *, struct summarizer *, struct summarizer_context *, struct summarizer_engine *, uint32_t, uint32_t);
typedef uint32_t (*rvqb_fn_get_text_summarizer_result)(struct d_string *, uint32_t, struct summarizer *, struct summarizer_context *, struct summarizer_engine *, struct summarizer_result *);
typedef int32_t (*rvqb_fn_normalize_phrase_summarizer)(struct d_string *, const char *, uint32_t, struct summarizer *, struct summarizer_engine *);
typedef int32_t (*rvqb_fn_normalize_terms_summarizer)(struct d_string *, const char *, uint32_t, uint32_t, struct summarizer *, struct summarizer_engine *);
typedef uint32_t (*rvqb_fn_get_sentences_summarizer_result)(struct d_strings *, uint32_t, struct int_array *, struct float_array *, struct summarizer *, struct summarizer_context *, struct summarizer_engine *, struct summarizer_result *);
typedef uint32_t (*rvqb_fn_get_count_summarizer_result)(struct summarizer_result *);
typedef uint32_t (*rvqb_fn_get_lead_count_summarizer_result)(struct summarizer_result *);
typedef float (*rvqb_fn_get_score_summarizer_result)(uint32_t, uint32_t, struct summarizer_context *, struct summarizer_result *);
typedef uint32_t (*rvqb_fn_get_packed_summarizer_result)(struct d_string *, uint32_t, struct summarizer *, struct summarizer_context *, struct summarizer_engine *, struct summarizer_result *);
typedef const char *(*rvqb_fn_get_lead_summarizer_result)(uint32_t *, uint32_t *, uint32_t *, uint32_t, struct summarizer_result *);
typedef struct sam_client *(*rvqb_fn_new_sam_client)(void);
typedef int32_t (*rvqb_fn_free_sam_client)(struct sam_client *);
typedef int32_t (*rvqb_fn_find_project_sam_client)(struct sam_client *, const char *, struct d_string *);
typedef int32_t (*rvqb_fn_create_upload_project_sam_client)(struct sam_client *, const char *, const char *, const char *, const char *, struct d_string *);
typedef int32_t (*rvqb_fn_update_project_sam_client)(struct sam_client *, const char *, const char *, const char *, const char *, struct d_string *);
typedef void (*rvqb_fn_build_j_mdic)(const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, const char *, uint32_t);
typedef void (*rvqb_fn_add_user_words_j_mdic)(const char *, const char *, const char *, const char *, const char *);
typedef struct tokenizer_o *(*rvqb_fn_new_chinese_tkzo_tokenizer_o)(void);
typedef void (*rvqb_fn_set_chmap_chinese_tkzo)(struct chinese_tkzo *, struct chmap *);
typedef void (*rvqb_fn_free_chinese_tkzo)(struct chinese_tkzo *, uint32_t);
typedef void (*rvqb_fn_write_chinese_tkzo_tokenizer_o)(struct tokenizer_o *, FILE *);
typedef struct unitok *(*rvqb_fn_load_u_htagger)(const char *);
typedef void (*rvqb_fn_write_u_htagger)(FILE *, struct unitok *);
typedef void (*rvqb_fn_free_unitok)(struct unitok *, uint32_t);
typedef struct unitok *(*rvqb_fn_new_unitok)(void *);
typedef int32_t (*rvqb_fn_build_thai_tokenizer_from_lists)(const char *, const char *, const char *);
typedef int32_t (*rvqb_fn_build_thai_tokenizer)(const char *, const char *, const char *, const char *, const char *, const struct chmap *);
typedef int32_t (*rvqb_fn_write_cjk_tokenizer_file_chmap)(const char *, const char *, struct chmap *);
typedef int32_t (*rvqb_fn_write_cjk_tokenizer_file)(const char *, const char *, const char *);
typedef uint32_t (*rvqb_fn_get_token_roots_u_tokenizer_o)(struct d_ustring *, struct u_tkzo_state *, struct u_tokenizer_o *);
typedef struct tokenizer_map *(*rvqb_fn_load_tokenizer_map)(const char *);
typedef struct u_tokenizer_o *(*rvqb_fn_find_tokenizer_map)(struct tokenizer_map *, const char *);
typedef void (*rvqb_fn_release_tokenizer_map)(struct tokenizer_map *, uint32_t);
typedef void (*rvqb_fn_free_nvcrawler_config)(struct nvcrawler_config *);
typedef uint64_t (*rvqb_fn_get_max_mbytes_nvcrawler_config)(struct nvcrawler_config *);
typedef uint64_t (*rvqb_fn_get_max_pages_nvcrawler_config)(struct nvcrawler_config *);
typedef void (*rvqb_fn_set_quota_nvcrawler_config)(struct nvcrawler_config *, uint64_t, uint64_t);
typedef uint64_t (*rvqb_fn_load_config_nvcrawler)(struct ptr_array *, const char *);
typedef struct chmap *(*rvqb_fn_get_chmap_uhtagger)(struct uhtagger *);
typedef struct mdic *(*rvqb_fn_get_mdic_uhtagger)(struct uhtagger *);
typedef struct u_tokenizer_o *(*rvqb_fn_get_tokenizer_uhtagger)(struct uhtagger *);
typedef struct uhtagger *(*rvqb_fn_load_uhtagger)(const char *);
typedef void (*rvqb_fn_set_method_uhtagger)(struct uhtagger *, uint32_t);
typedef void (*rvqb_fn_free_uhtagger)(struct uhtagger *, uint32_t);
typedef struct uhtagger_context *(*rvqb_fn_new_uhtagger_context)(void);
typedef uint32_t (*rvqb_fn_get_tag_list_uhtagger_result)(struct d_string *, struct uhtagger_result *, uint32_t, char);
typedef uint32_t (*rvqb_fn_get_root_uhtagger_result)(struct d_string *, struct uhtagger_result *, uint32_t);
typedef void (*rvqb_fn_free_uhtagger_context)(struct uhtagger_context *, uint32_t);
typedef uint32_t (*rvqb_fn_has_tag_list_uhtagger_result)(struct uhtagger_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_count_uhtagger_result)(struct uhtagger_result *);
typedef uint32_t (*rvqb_fn_tag_text_uhtagger)(struct uhtagger_result *, const char *, uint32_t, struct uhtagger *, struct uhtagger_context *);
typedef void (*rvqb_fn_free_uhtagger_result)(struct uhtagger_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_end_uhtagger_result)(struct uhtagger_result *, uint32_t);
typedef uint32_t (*rvqb_fn_get_start_uhtagger_result)(struct uhtagger_result *, uint32_t);
typedef const char *(*rvqb_fn_get_tag_uhtagger_result)(struct uhtagger_result *, uint32_t);
typedef const char *(*rvqb_fn_get_word_uhtagger_result)(struct uhtagger_result *, uint32_t);
typedef struct uhtagger_result *(*rvqb_fn_new_uhtagger_result)(struct uhtagger *);
typedef const char *(*rvqb_fn_get_chunk_uhtagger_result)(struct uhtagger_result *, uint32_t);
typedef uint32_t (*rvqb_fn_extract_chunks_uhtagger)(struct uhtagger_result *, const char *, uint32_t, struct uhtagger *, struct uhtagger_context *);
typedef const char *(*rvqb_fn_get_chunk_roots_uhtagger_result)(struct uhtagger_result *, uint32_t);
typedef struct vterm_set *(*rvqb_fn_new_vterm_set)(void);
typedef struct nvcrawler *(*rvqb_fn_new_nvcrawler)(void);
typedef struct nvcrawler *(*rvqb_fn_new_from_config_nvcrawler)(struct nvcrawler_config *);
typedef void (*rvqb_fn_free_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_start_nvcrawler)(struct nvcrawler *, int32_t);
typedef void (*rvqb_fn_stop_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_pause_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_resume_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_is_paused_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_is_idle_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_is_stopped_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_print_statistics_nvcrawler)(struct nvcrawler *, FILE *);
typedef int32_t (*rvqb_fn_startup_nvcrawler)(void);
typedef void (*rvqb_fn_cleanup_nvcrawler)(void);
typedef void (*rvqb_fn_set_logging_callback_nvcrawler)(struct nvcrawler *, int32_t, void (*)(int32_t, const char *, const char *, const char *, void *), void *);
typedef void (*rvqb_fn_set_stop_callback_nvcrawler)(struct nvcrawler *, void (*)(void));
typedef void (*rvqb_fn_set_http_start_callback_nvcrawler)(struct nvcrawler *, void (*)(struct request_http *, void *), void *);
typedef void (*rvqb_fn_set_http_end_callback_nvcrawler)(struct nvcrawler *, void (*)(struct request_http *, struct response_http *, void *), void *);
typedef void (*rvqb_fn_add_seed_url_nvcrawler)(struct nvcrawler *, const char *);
typedef int64_t (*rvqb_fn_add_seed_url_depth_nvcrawler)(struct nvcrawler *, const char *, uint64_t, int32_t);
typedef uint64_t (*rvqb_fn_add_seed_file_nvcrawler)(struct nvcrawler *, const char *, int32_t);
typedef int32_t (*rvqb_fn_set_seed_depth_nvcrawler)(struct nvcrawler *, const char *, uint64_t);
typedef int64_t (*rvqb_fn_get_seed_depth_nvcrawler)(struct nvcrawler *, const char *);
typedef uint64_t (*rvqb_fn_count_seeds_nvcrawler)(struct nvcrawler *);
typedef const char *(*rvqb_fn_get_seed_nvcrawler)(struct nvcrawler *, uint64_t, struct d_string *);
typedef int32_t (*rvqb_fn_add_url_text_nvcrawler)(struct nvcrawler *, const char *, struct hash_string *, struct scratch_pool *);
typedef int32_t (*rvqb_fn_add_link_filter_rule_nvcrawler)(struct nvcrawler *, struct nvcrawler_filter_rule *);
typedef int32_t (*rvqb_fn_add_document_filter_rule_nvcrawler)(struct nvcrawler *, struct nvcrawler_filter_rule *);
typedef void (*rvqb_fn_clear_document_filter_rules_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_add_link_generate_rule_nvcrawler)(struct nvcrawler *, struct nvcrawler_filter_rule *, struct link_rewrite_rule_list *);
typedef void (*rvqb_fn_clear_link_generate_rules_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_add_revisit_rule_nvcrawler)(struct nvcrawler *, struct nvcrawler_filter_rule *, uint64_t, uint64_t, int32_t);
typedef void (*rvqb_fn_add_restricted_revisit_regex_nvcrawler)(struct nvcrawler *, const char *, uint64_t, uint64_t, int32_t);
typedef void (*rvqb_fn_add_excluded_revisit_regex_nvcrawler)(struct nvcrawler *, const char *, uint64_t, uint64_t, int32_t);
typedef uint64_t (*rvqb_fn_count_revisit_rules_nvcrawler)(struct nvcrawler *);
typedef uint64_t (*rvqb_fn_count_revisit_rules_2_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_get_revisit_rule_nvcrawler)(struct nvcrawler *, uint64_t, struct d_string *, uint64_t *, uint64_t *);
typedef int32_t (*rvqb_fn_get_revisit_rule_2_nvcrawler)(struct nvcrawler *, uint64_t, struct d_string *, uint64_t *, uint64_t *);
typedef int32_t (*rvqb_fn_add_document_writer_nvcrawler)(struct nvcrawler *, struct writer_spec *);
typedef int32_t (*rvqb_fn_add_document_writer_callback_nvcrawler)(struct nvcrawler *, const char *, int32_t (*)(void *, void *), void *);
typedef void (*rvqb_fn_clear_document_writers_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_add_link_deliver_nvcrawler)(struct nvcrawler *, struct writer_spec *);
typedef void (*rvqb_fn_clear_link_delivers_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_add_link_extractor_nvcrawler)(struct nvcrawler *, const char *, int32_t (*)(struct nvdoc *, void *), void *);
typedef int32_t (*rvqb_fn_add_link_extractor_rule_nvcrawler)(struct nvcrawler *, struct nvcrawler_filter_rule *, int32_t (*)(struct nvdoc *, void *), void *);
typedef void (*rvqb_fn_clear_link_extractors_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_add_dup_detection_nvcrawler)(struct nvcrawler *, const char *, int32_t (*)(struct nvdoc *, void *), void *);
typedef int32_t (*rvqb_fn_add_dup_detection_rule_nvcrawler)(struct nvcrawler *, struct nvcrawler_filter_rule *, int32_t (*)(struct nvdoc *, void *), void *);
typedef int32_t (*rvqb_fn_add_document_processor_nvcrawler)(struct nvcrawler *, const char *, uint64_t (*)(struct ptr_array *, struct nvdoc *, void *), void *);
typedef int32_t (*rvqb_fn_add_document_processor_rule_nvcrawler)(struct nvcrawler *, struct nvcrawler_filter_rule *, uint64_t (*)(struct ptr_array *, struct nvdoc *, void *), void *);
typedef void (*rvqb_fn_clear_document_processors_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_name_nvcrawler)(struct nvcrawler *, const char *);
typedef const char *(*rvqb_fn_get_name_nvcrawler)(struct nvcrawler *, struct d_string *);
typedef void (*rvqb_fn_set_threads_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_threads_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_work_dir_nvcrawler)(struct nvcrawler *, const char *);
typedef const char *(*rvqb_fn_get_work_dir_nvcrawler)(struct nvcrawler *, struct d_string *);
typedef void (*rvqb_fn_set_user_agent_nvcrawler)(struct nvcrawler *, const char *);
typedef const char *(*rvqb_fn_get_user_agent_nvcrawler)(struct nvcrawler *, struct d_string *);
typedef int32_t (*rvqb_fn_set_http_proxy_nvcrawler)(struct nvcrawler *, const char *);
typedef void (*rvqb_fn_set_http_proxy_void_nvcrawler)(struct nvcrawler *, const char *);
typedef const char *(*rvqb_fn_get_http_proxy_nvcrawler)(struct nvcrawler *, struct d_string *);
typedef void (*rvqb_fn_set_backup_cycle_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_backup_cycle_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_net_timeout_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_net_timeout_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_net_retry_nvcrawler)(struct nvcrawler *, uint64_t, uint64_t);
typedef void (*rvqb_fn_set_interval_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_interval_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_revisit_cycle_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_revisit_cycle_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_auto_redirect_nvcrawler)(struct nvcrawler *, int32_t);
typedef int32_t (*rvqb_fn_get_auto_redirect_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_comply_robots_nvcrawler)(struct nvcrawler *, int32_t);
typedef int32_t (*rvqb_fn_get_comply_robots_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_parse_javascript_nvcrawler)(struct nvcrawler *, int32_t);
typedef int32_t (*rvqb_fn_get_parse_javascript_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_incremental_nvcrawler)(struct nvcrawler *, int32_t);
typedef int32_t (*rvqb_fn_get_incremental_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_keep_duplicates_nvcrawler)(struct nvcrawler *, int32_t);
typedef int32_t (*rvqb_fn_get_keep_duplicates_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_max_depth_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_max_depth_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_forever_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_forever_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_max_file_length_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_max_file_length_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_quota_files_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_quota_files_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_quota_mbytes_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_quota_mbytes_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_set_site_files_quota_nvcrawler)(struct nvcrawler *, const char *, uint64_t);
typedef uint64_t (*rvqb_fn_get_site_files_quota_nvcrawler)(struct nvcrawler *, const char *);
typedef void (*rvqb_fn_set_site_mbytes_quota_nvcrawler)(struct nvcrawler *, const char *, uint64_t);
typedef uint64_t (*rvqb_fn_get_site_mbytes_quota_nvcrawler)(struct nvcrawler *, const char *);
typedef int32_t (*rvqb_fn_add_credential_nvcrawler)(struct nvcrawler *, const char *, const char *, const char *);
typedef uint64_t (*rvqb_fn_count_credentials_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_get_credential_nvcrawler)(struct nvcrawler *, uint64_t, struct d_string *, struct d_string *, struct d_string *);
typedef int32_t (*rvqb_fn_add_cookie_nvcrawler)(struct nvcrawler *, const char *, const char *, uint64_t, const char *, const char *);
typedef uint64_t (*rvqb_fn_set_cookies_file_nvcrawler)(struct nvcrawler *, const char *);
typedef void (*rvqb_fn_set_cookies_reload_nvcrawler)(struct nvcrawler *, uint64_t);
typedef uint64_t (*rvqb_fn_get_cookies_reload_nvcrawler)(struct nvcrawler *);
typedef void (*rvqb_fn_add_restricted_extension_nvcrawler)(struct nvcrawler *, const char *);
typedef uint64_t (*rvqb_fn_count_restricted_extensions_nvcrawler)(struct nvcrawler *);
typedef const char *(*rvqb_fn_get_restricted_extension_nvcrawler)(struct nvcrawler *, uint64_t, struct d_string *);
typedef void (*rvqb_fn_add_excluded_extension_nvcrawler)(struct nvcrawler *, const char *);
typedef uint64_t (*rvqb_fn_count_excluded_extensions_nvcrawler)(struct nvcrawler *);
typedef const char *(*rvqb_fn_get_excluded_extension_nvcrawler)(struct nvcrawler *, uint64_t, struct d_string *);
typedef void (*rvqb_fn_add_restricted_regex_nvcrawler)(struct nvcrawler *, const char *);
typedef uint64_t (*rvqb_fn_count_restricted_regexes_nvcrawler)(struct nvcrawler *);
typedef const char *(*rvqb_fn_get_restricted_regex_nvcrawler)(struct nvcrawler *, uint64_t, struct d_string *);
typedef void (*rvqb_fn_add_excluded_regex_nvcrawler)(struct nvcrawler *, const char *);
typedef uint64_t (*rvqb_fn_count_excluded_regexes_nvcrawler)(struct nvcrawler *);
typedef const char *(*rvqb_fn_get_excluded_regex_nvcrawler)(struct nvcrawler *, uint64_t, struct d_string *);
typedef int32_t (*rvqb_fn_add_restricted_mimetype_nvcrawler)(struct nvcrawler *, const char *);
typedef int32_t (*rvqb_fn_add_excluded_mimetype_nvcrawler)(struct nvcrawler *, const char *);
typedef void (*rvqb_fn_clear_mimetypes_nvcrawler)(struct nvcrawler *);
typedef int32_t (*rvqb_fn_restore_nvcrawler)(struct nvcrawler *, const char *);
typedef struct qix *(*rvqb_fn_build_index_from_builder_qix)(struct qix_builder *, void *);
typedef int32_t (*rvqb_fn_build_phrase_index_qix)(const char *, const char *, const char *, const char *, const char *, const char *, const char *);
typedef int32_t (*rvqb_fn_build_index_from_list_qix)(const char *, const char *, const char *, const char *);
typedef struct expr_parser *(*rvqb_fn_new_bsearch_syntax_parser)(void);
typedef uint32_t (*rvqb_fn_check_syntax_bsearch_query)(struct expr_parser *, struct expr_parse_context *, const char *);
typedef struct json_search_context *(*rvqb_fn_new_json_search_context)(void);
typedef struct json_hit *(*rvqb_fn_new_json_hit)(void);
typedef struct json_string_list *(*rvqb_fn_new_json_string_list)(void);
typedef struct json_highlight *(*rvqb_fn_new_json_highlight)(void);
typedef struct json_output *(*rvqb_fn_new_json_output)(void);
typedef struct json_search_request *(*rvqb_fn_new_json_search_request)(void);
typedef struct json_hit *(*rvqb_fn_read_json_hit)(const char *, struct d_string *);
typedef struct json_search_request *(*rvqb_fn_read_json_search_request)(const char *, struct d_string *);
typedef void (*rvqb_fn_clear_json_hit)(struct json_hit *);
typedef void (*rvqb_fn_free_json_hit)(struct json_hit *);
typedef const char *(*rvqb_fn_get_id_json_hit)(struct json_hit *);
typedef uint32_t (*rvqb_fn_count_fields_json_hit)(struct json_hit *);
typedef uint32_t (*rvqb_fn_count_highlights_json_hit)(struct json_hit *);
typedef double (*rvqb_fn_get_relevance_json_hit)(struct json_hit *);
typedef char *(*rvqb_fn_write_json_hit)(struct json_hit *, struct d_string *);
typedef void (*rvqb_fn_set_id_json_hit)(struct json_hit *, const char *);
typedef int32_t (*rvqb_fn_get_field_json_hit)(struct json_hit *, struct d_string *, struct d_string *, uint32_t);
typedef int32_t (*rvqb_fn_get_highlight_json_hit)(struct json_hit *, struct d_string *, struct d_string *, uint32_t);
typedef int32_t (*rvqb_fn_set_field_json_hit)(struct json_hit *, const char *, const char *);
typedef int32_t (*rvqb_fn_set_highlight_json_hit)(struct json_hit *, const char *, const char *);
typedef void (*rvqb_fn_set_relevance_json_hit)(struct json_hit *, double);
typedef void (*rvqb_fn_clear_json_string_list)(struct json_string_list *);
typedef void (*rvqb_fn_free_json_string_list)(struct json_string_list *);
typedef uint32_t (*rvqb_fn_count_json_string_list)(struct json_string_list *);
typedef char *(*rvqb_fn_write_json_string_list)(struct json_string_list *, struct d_string *);
typedef uint32_t (*rvqb_fn_add_json_string_list)(struct json_string_list *, const char *);
typedef const char *(*rvqb_fn_get_json_string_list)(struct json_string_list *, uint32_t);
typedef void (*rvqb_fn_clear_json_highlight)(struct json_highlight *);
typedef void (*rvqb_fn_free_json_highlight)(struct json_highlight *);
typedef uint32_t (*rvqb_fn_count_fields_json_highlight)(struct json_string_list *);
typedef char *(*rvqb_fn_write_json_highlight)(struct json_highlight *, struct d_string *);
typedef uint32_t (*rvqb_fn_add_field_json_highlight)(struct json_string_list *, const char *);
typedef const char *(*rvqb_fn_get_field_json_highlight)(struct json_string_list *, uint32_t);
typedef void (*rvqb_fn_clear_json_output)(struct json_output *);
typedef void (*rvqb_fn_free_json_output)(struct json_output *);
typedef struct json_string_list *(*rvqb_fn_get_fields_json_output)(struct json_output *);
typedef struct json_highlight *(*rvqb_fn_get_highlight_json_output)(struct json_output *);
typedef char *(*rvqb_fn_write_json_output)(struct json_output *, struct d_string *);
typedef void (*rvqb_fn_clear_json_search_request)(struct json_search_request *);
typedef void (*rvqb_fn_free_json_search_request)(struct json_search_request *);
typedef const char *(*rvqb_fn_get_index_json_search_request)(struct json_search_request *);
typedef struct json_output *(*rvqb_fn_get_output_json_search_request)(struct json_search_request *);
typedef int64_t (*rvqb_fn_get_size_json_search_request)(struct json_search_request *);
typedef int64_t (*rvqb_fn_get_start_json_search_request)(struct json_search_request *);
typedef char *(*rvqb_fn_write_json_search_request)(struct json_search_request *, struct d_string *);
typedef struct json_hit *(*rvqb_fn_get_hit_json_search)(struct json_search_context *, int64_t);
typedef int32_t (*rvqb_fn_next_hit_json_search)(struct json_search_context *, int32_t);
typedef int32_t (*rvqb_fn_close_index_json_search)(void *, struct json_search_context *);
typedef int32_t (*rvqb_fn_run_json_search)(struct json_search_request *, struct json_search_context *);
typedef void (*rvqb_fn_clear_json_search_context)(struct json_search_context *);
typedef void (*rvqb_fn_free_json_search_context)(struct json_search_context *);
typedef struct qix_search_result *(*rvqb_fn_new_qix_search_result)(void);
typedef int32_t (*rvqb_fn_next_concordance_line_qix)(char **, char **);
typedef int32_t (*rvqb_fn_next_bool_item_qix)(char **, char **, char **);
typedef int32_t (*rvqb_fn_next_info_line_qix)(char **, char **, char **);
typedef uint32_t (*rvqb_fn_get_term_count_qix_result_set)(const struct qix_search_result *);
typedef uint32_t (*rvqb_fn_get_count_qix_result_set)(const struct qix_search_result *);
typedef uint32_t (*rvqb_fn_get_total_qix_result_set)(const struct qix_search_result *);
typedef const char *(*rvqb_fn_get_bool_text_qix_result_set)(const struct qix_search_result *, uint32_t);
typedef int32_t (*rvqb_fn_get_term_frequency_qix_result_set)(const struct qix_search_result *, uint32_t);
typedef const char *(*rvqb_fn_get_term_qix_result_set)(const struct qix_search_result *, uint32_t);
typedef const char *(*rvqb_fn_get_concordance_qix_result_set)(const struct qix_search_result *, uint32_t);
typedef int32_t (*rvqb_fn_get_date_qix_result_set)(const struct qix_search_result *, uint32_t);
typedef const char *(*rvqb_fn_get_info_qix_result_set)(const struct qix_search_result *, uint32_t);
typedef const char *(*rvqb_fn_get_url_qix_result_set)(const struct qix_search_result *, uint32_t);
typedef int32_t (*rvqb_fn_get_matched_count_qix_result_set)(const struct qix_search_result *, uint32_t);
typedef float (*rvqb_fn_get_score_qix_result_set)(const struct qix_search_result *, uint32_t);
typedef struct qix_request *(*rvqb_fn_new_qix_request)(void);
typedef void (*rvqb_fn_free_qix_request)(struct qix_request *, int32_t);
typedef int32_t (*rvqb_fn_reset_qix_request)(struct qix_request *);
typedef void (*rvqb_fn_free_qix_search_result)(struct qix_search_result *, int32_t);
typedef void (*rvqb_fn_reset_qix_search_result)(struct qix_search_result *);
typedef void (*rvqb_fn_execute_request_qix)(struct qix_search_result *, struct qix_request *, struct qix *, void *, struct qix_protocol_holder *, struct qix_query_context *);
typedef void (*rvqb_fn_gather_results_qix)(struct qix_search_result *, struct qix_request *, struct qix *, struct qix_protocol_holder *, struct qix_query_context *);
typedef struct builder_command_qix *(*rvqb_fn_new_builder_command_qix)(void);
typedef void (*rvqb_fn_write_builder_settings_qix)(struct qix_builder *, FILE *);
typedef void (*rvqb_fn_save_builder_settings_qix)(struct qix_builder *, const char *);
typedef void (*rvqb_fn_save_builder_settings_for_prefix_qix)(struct qix_builder *, const char *, void *);
typedef void (*rvqb_fn_clear_builder_command_qix)(struct builder_command_qix *);
typedef void (*rvqb_fn_free_builder_command_qix)(struct builder_command_qix *);
typedef void (*rvqb_fn_set_prefix_builder_command_qix)(struct builder_command_qix *, const char *);
typedef int32_t (*rvqb_fn_finish_add_docs_builder_qix)(struct builder_command_qix *, struct qix_builder *, struct qix_builder *, struct qix_query_context *);
typedef int32_t (*rvqb_fn_add_docs_builder_qix)(struct builder_command_qix *, struct qix_builder *, struct qix_query_context *);
typedef int32_t (*rvqb_fn_delete_docs_by_query_builder_qix)(struct builder_command_qix *, struct qix_builder *, struct qix_query_context *);
typedef int32_t (*rvqb_fn_delete_docs_builder_qix)(struct builder_command_qix *, struct qix_builder *, struct qix_query_context *);
typedef int32_t (*rvqb_fn_delete_index_builder_qix)(struct builder_command_qix *, struct qix_builder *, struct qix_query_context *);
typedef int32_t (*rvqb_fn_union_builder_qix)(struct builder_command_qix *, struct qix_builder *, struct qix_query_context *);
typedef int32_t (*rvqb_fn_update_docs_builder_qix)(struct builder_command_qix *, struct qix_builder *, struct qix_query_context *);
typedef struct qix_builder *(*rvqb_fn_prepare_add_docs_builder_qix)(struct builder_command_qix *, struct qix_builder *, struct qix_query_context *);
typedef int32_t (*rvqb_fn_lock_index_dir_qix)(const char *);
typedef int32_t (*rvqb_fn_unlock_index_dir_qix)(const char *);
typedef void (*rvqb_fn_write_builder_command_qix)(struct d_string *, struct builder_command_qix *, void *, void *);
typedef struct search_scraper *(*rvqb_fn_new_news_xml_search_scraper)(void);
typedef struct search_scraper *(*rvqb_fn_new_web_xml_search_scraper)(void);
typedef struct search_scraper *(*rvqb_fn_new_web_p_search_scraper)(void);
typedef struct search_scraper *(*rvqb_fn_new_fake_search_scraper)(void);
typedef struct search_scraper *(*rvqb_fn_new_news_table_search_scraper)(void);
typedef struct search_scraper *(*rvqb_fn_new_web_div_search_scraper)(void);
typedef struct search_scraper_results *(*rvqb_fn_new_search_scraper_results)(void);
typedef int32_t (*rvqb_fn_clear_search_scraper_results)(struct search_scraper_results *);
typedef int32_t (*rvqb_fn_free_search_scraper_results)(struct search_scraper_results *);
typedef uint32_t (*rvqb_fn_count_search_scraper_results)(struct search_scraper_results *);
typedef const char *(*rvqb_fn_get_abstract_search_scraper_results)(struct search_scraper_results *, uint32_t);
typedef const char *(*rvqb_fn_get_title_search_scraper_results)(struct search_scraper_results *, uint32_t);
typedef const char *(*rvqb_fn_get_url_search_scraper_results)(struct search_scraper_results *, uint32_t);
typedef int32_t (*rvqb_fn_free_search_scraper)(struct search_scraper *);
typedef int32_t (*rvqb_fn_start_search_search_scraper)(struct search_scraper *, const char *, struct search_scraper_results *);
typedef struct search_qa_settings *(*rvqb_fn_new_search_qa_settings)(void);
typedef struct search_qa_workspace *(*rvqb_fn_new_search_qa_workspace)(void);
typedef struct search_qa_answers *(*rvqb_fn_new_search_qa_answers)(void);
typedef struct search_qa_result *(*rvqb_fn_new_search_qa_result)(struct concepts *);
typedef void (*rvqb_fn_free_search_qa_settings)(struct search_qa_settings *, int32_t);
typedef void (*rvqb_fn_write_search_qa_result)(struct d_string *, struct search_qa_result *);
typedef void (*rvqb_fn_free_search_qa_workspace)(struct search_qa_workspace *, struct search_qa *, int32_t);
typedef struct search_qa *(*rvqb_fn_load_search_qa)(const char *);
typedef int32_t (*rvqb_fn_build_search_qa)(const char *, const char *);
typedef void (*rvqb_fn_free_search_qa_result)(struct search_qa_result *);
typedef void (*rvqb_fn_free_search_qa_answers)(struct search_qa_answers *, int32_t);
typedef void (*rvqb_fn_set_scraper_file_search_qa)(struct search_qa *, const char *);
typedef int32_t (*rvqb_fn_search_answers_search_qa)(struct search_qa_result *, struct search_qa_answers *, struct search_qa *, struct search_qa_settings *, struct search_qa_workspace *);
typedef int32_t (*rvqb_fn_analyze_question_search_qa)(struct search_qa_answers *, const char *, struct search_qa *, struct search_qa_settings *, struct search_qa_workspace *);
typedef void (*rvqb_fn_set_scraper_kind_search_qa)(struct search_qa *, int32_t);
typedef void (*rvqb_fn_free_search_qa)(struct search_qa *, int32_t);
typedef struct qix_protocol_handler *(*rvqb_fn_new_protocol_handler_qix)(void);
typedef struct qix_protocol_parser *(*rvqb_fn_new_protocol_parser_qix)(void);
typedef uint32_t (*rvqb_fn_run_request_qix)(struct d_string *, struct qix_search_result *, struct qix *, struct qix_request *, struct qix_protocol_parser *, struct qix_query_context *);
typedef struct qix_protocol_handler *(*rvqb_fn_new_protocol_handler_from_parser_qix)(struct qix_protocol_parser *);
typedef void (*rvqb_fn_free_protocol_parser_qix)(struct qix_protocol_parser *, int32_t);
typedef uint32_t (*rvqb_fn_run_requests_from_stream_qix)(struct qix_request *, struct qix_protocol_parser *, void *, struct qix_query_context *, FILE *, struct qix *);
typedef uint32_t (*rvqb_fn_run_request_text_qix)(struct qix_request *, struct qix_protocol_parser *, void *, struct qix_query_context *, const char *, struct qix *);
typedef struct qix_client *(*rvqb_fn_new_qix_client)(void);
typedef struct qix_client *(*rvqb_fn_load_server_list_qix_client)(const char *);
typedef void (*rvqb_fn_free_qix_client)(struct qix_client *, int32_t);
typedef void (*rvqb_fn_add_server_qix_client)(struct qix_client *, const char *, int32_t);
typedef const char *(*rvqb_fn_get_first_host_qix_client)(struct qix_client *);
typedef int32_t (*rvqb_fn_get_first_port_qix_client)(struct qix_client *);
typedef void (*rvqb_fn_remove_server_qix_client)(struct qix_client *, uint32_t);
typedef void (*rvqb_fn_set_keep_connections_qix_client)(struct qix_client *, uint32_t);
typedef void (*rvqb_fn_set_timeout_qix_client)(struct qix_client *, uint32_t);
typedef int32_t (*rvqb_fn_search_qix_client)(struct qix_client_reply *, struct qix_client_request *, struct qix_client *);
typedef int32_t (*rvqb_fn_send_request_qix_client)(struct qix_client_reply *, const char *, struct qix_client *);
typedef int32_t (*rvqb_fn_ping_qix_client)(struct qix_client_reply *, struct qix_client *);
typedef int32_t (*rvqb_fn_get_doc_qix_client)(struct d_string *, const char *, struct qix_client *);
typedef int32_t (*rvqb_fn_read_reply_qix_client)(struct qix_line_source *, struct qix_client_reply *);
typedef struct qix_client_request *(*rvqb_fn_new_qix_client_request)(void);
typedef void (*rvqb_fn_free_qix_client_request)(struct qix_client_request *, int32_t);
typedef void (*rvqb_fn_reset_qix_client_request)(struct qix_client_request *);
typedef void (*rvqb_fn_write_request_qix_client)(struct d_string *, const struct qix_client_request *);
typedef struct qix_client_reply *(*rvqb_fn_new_qix_client_reply)(void);
typedef void (*rvqb_fn_free_qix_client_reply)(struct qix_client_reply *, int32_t);
typedef void (*rvqb_fn_reset_qix_client_reply)(struct qix_client_reply *);
typedef void (*rvqb_fn_add_alert_qix_client_reply)(const char *, const char *, struct qix_client_reply *);
typedef void (*rvqb_fn_get_doc_qix_client_reply)(struct d_string *, struct qix_client_reply *, uint32_t);
typedef int32_t (*rvqb_fn_get_doc_value_qix_client_reply)(struct qix_client_reply *, uint32_t, const char *, struct d_string *);
typedef void (*rvqb_fn_get_error_qix_client_reply)(struct d_string *, struct qix_client_reply *);
typedef int32_t (*rvqb_fn_get_alert_qix_client_reply)(struct d_string *, const char *, struct qix_client_reply *);
typedef int32_t (*rvqb_fn_get_bool_alert_values_qix_client_reply)(struct d_strings *, struct int_array *, const char *, struct qix_client_reply *);
typedef void (*rvqb_fn_get_term_info_qix_client_reply)(struct d_string *, struct qix_client_reply *);
typedef int32_t (*rvqb_fn_scaled_value_qix_client)(const int32_t *);
typedef void (*rvqb_fn_set_brace_dialect_qix_client)(uint32_t);
typedef void (*rvqb_fn_set_range_qix_client_request)(struct qix_client_request *, int32_t, int32_t);
typedef void (*rvqb_fn_set_dates_qix_client_request)(struct qix_client_request *, int32_t, int32_t);
typedef void (*rvqb_fn_set_sort_qix_client_request)(struct qix_client_request *, int32_t);
typedef void (*rvqb_fn_set_stfd_qix_client_request)(struct qix_client_request *, const char *);
typedef void (*rvqb_fn_set_bln_disp_qix_client_request)(struct qix_client_request *, int32_t);
typedef void (*rvqb_fn_set_brace_dialect_qix_client_request)(struct qix_client_request *, uint32_t);
typedef void (*rvqb_fn_set_concordance_qix_client_request)(struct qix_client_request *, int32_t, int32_t, int32_t, int32_t);
typedef void (*rvqb_fn_set_relevance_qix_client_request)(struct qix_client_request *, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef void (*rvqb_fn_add_field_weight_qix_client_request)(struct qix_client_request *, const char *, int32_t);
typedef void (*rvqb_fn_set_time_sampling_qix_client_request)(struct qix_client_request *, uint32_t);
typedef void (*rvqb_fn_set_isearch_terms_qix_client_request)(struct qix_client_request *, const char *);
typedef void (*rvqb_fn_set_bsearch_query_qix_client_request)(struct qix_client_request *, const char *);
typedef void (*rvqb_fn_add_type_clause_qix_client_request)(struct qix_client_request *, const char *, const char **, uint32_t, const char **, uint32_t, int32_t);
typedef void (*rvqb_fn_add_type_clause_squery_qix_client_request)(struct qix_client_request *, const char *, const char **, uint32_t, const char **, uint32_t, int32_t);
typedef void (*rvqb_fn_set_bsearch_terms_qix_client_request)(struct qix_client_request *, const char **, uint32_t, const char **, uint32_t);
typedef void (*rvqb_fn_set_nbterm_values_qix_client_request)(struct qix_client_request *, uint32_t, const char **, const char **);
typedef void (*rvqb_fn_add_normbool_group_qix_client_request)(struct qix_client_request *, uint32_t, const char **, const char **);
typedef void (*rvqb_fn_set_bln_lists_qix_client_request)(struct qix_client_request *, const char **, uint32_t, int32_t);
typedef void (*rvqb_fn_set_bln_lists_sorted_qix_client_request)(struct qix_client_request *, const char **, uint32_t, const uint32_t *, int32_t);
typedef void (*rvqb_fn_set_concept_return_qix_client_request)(struct qix_client_request *, const char **, uint32_t, int32_t);
typedef void (*rvqb_fn_set_dump_qix_client_request)(struct qix_client_request *, const char *, const char *, const char *);
typedef int32_t (*rvqb_fn_init_qix_module)(void);
typedef void (*rvqb_fn_release_qix_module)(void);
typedef struct qix_handle *(*rvqb_fn_new_qix_handle)(void);
typedef void (*rvqb_fn_free_qix_handle)(struct qix_handle *);
typedef const char *(*rvqb_fn_reset_qix_handle)(struct qix_handle *);
typedef int32_t (*rvqb_fn_create_index_qix_handle)(struct qix_handle *, const char *, struct qix_index_config *);
typedef int32_t (*rvqb_fn_update_docs_qix_handle)(struct qix_handle *, const char *, struct qix_doc_list *);
typedef int32_t (*rvqb_fn_delete_docs_qix_handle)(struct qix_handle *, const char *, struct d_strings *, uint32_t);
typedef int32_t (*rvqb_fn_delete_docs_by_query_qix_handle)(struct qix_handle *, const char *, struct qix_search_options *);
typedef int32_t (*rvqb_fn_union_index_qix_handle)(struct qix_handle *, const char *);
typedef int32_t (*rvqb_fn_delete_index_qix_handle)(struct qix_handle *, const char *);
typedef int32_t (*rvqb_fn_search_qix_handle)(struct qix_result_set *, void *, const char *, struct qix_search_options *);
typedef struct qix_index_config *(*rvqb_fn_new_qix_index_config)(void);
typedef void (*rvqb_fn_clear_qix_index_config)(struct qix_index_config *);
typedef void (*rvqb_fn_free_qix_index_config)(struct qix_index_config *);
typedef void (*rvqb_fn_add_field_qix_index_config)(struct qix_index_config *, const char *, int32_t);
typedef const char *(*rvqb_fn_get_option_qix_index_config)(struct qix_index_config *, const char *);
typedef int32_t (*rvqb_fn_set_option_qix_index_config)(struct qix_index_config *, const char *, const char *);
typedef int32_t (*rvqb_fn_set_sentence_tokenizer_qix_index_config)(struct qix_index_config *, const char *);
typedef int32_t (*rvqb_fn_set_tokenizer_qix_index_config)(struct qix_index_config *, const char *);
typedef struct qix_doc *(*rvqb_fn_new_qix_doc)(void);
typedef void (*rvqb_fn_clear_qix_doc)(struct qix_doc *);
typedef struct qix_doc *(*rvqb_fn_copy_qix_doc)(struct qix_doc *);
typedef void (*rvqb_fn_free_qix_doc)(struct qix_doc *);
typedef uint32_t (*rvqb_fn_get_field_count_qix_doc)(struct qix_doc *);
typedef const char *(*rvqb_fn_get_id_qix_doc)(struct qix_doc *);
typedef void (*rvqb_fn_set_field_qix_doc)(struct qix_doc *, const char *, const char *);
typedef const char *(*rvqb_fn_find_field_qix_doc)(struct qix_doc *, const char *);
typedef const char *(*rvqb_fn_get_field_value_qix_doc)(struct qix_doc *, uint32_t);
typedef const char *(*rvqb_fn_get_field_name_qix_doc)(struct qix_doc *, uint32_t);
typedef void (*rvqb_fn_set_id_qix_doc)(struct qix_doc *, const char *);
typedef void (*rvqb_fn_set_content_qix_doc)(struct qix_doc *, const char *, const char *);
typedef struct qix_doc_list *(*rvqb_fn_new_qix_doc_list)(void);
typedef void (*rvqb_fn_clear_qix_doc_list)(struct qix_doc_list *);
typedef void (*rvqb_fn_free_qix_doc_list)(struct qix_doc_list *);
typedef uint64_t (*rvqb_fn_get_count_qix_doc_list)(struct qix_doc_list *);
typedef void (*rvqb_fn_add_qix_doc_list)(struct qix_doc_list *, struct qix_doc *);
typedef struct qix_doc *(*rvqb_fn_get_qix_doc_list)(struct qix_doc_list *, uint64_t);
typedef struct qix_search_options *(*rvqb_fn_new_qix_search_options)(void);
typedef void (*rvqb_fn_add_qix_search_options)(struct qix_search_options *, const char *, const char *);
typedef void (*rvqb_fn_set_qix_search_options)(struct qix_search_options *, const char *, const char *);
typedef void (*rvqb_fn_reset_qix_search_options)(struct qix_search_options *);
typedef void (*rvqb_fn_free_qix_search_options)(struct qix_search_options *);
typedef struct qix_result_set *(*rvqb_fn_new_qix_result_set)(void);
typedef void (*rvqb_fn_clear_qix_result_set)(struct qix_result_set *);
typedef void (*rvqb_fn_free_qix_result_set)(struct qix_result_set *);
typedef struct qix_doc_list *(*rvqb_fn_get_documents_qix_result_set)(struct qix_result_set *);
typedef struct qix_facets *(*rvqb_fn_get_facets_qix_result_set)(struct qix_result_set *);
typedef int32_t (*rvqb_fn_get_hit_count_qix_result_set)(void *);
typedef struct qix_facets *(*rvqb_fn_new_qix_facets)(void);
typedef void (*rvqb_fn_clear_qix_facets)(struct qix_facets *);
typedef void (*rvqb_fn_free_qix_facets)(struct qix_facets *);
typedef uint64_t (*rvqb_fn_get_count_qix_facets)(struct qix_facets *);
typedef int32_t (*rvqb_fn_add_qix_facets)(struct qix_facets *, const char *, const char *, uint64_t);
typedef const char *(*rvqb_fn_get_name_qix_facets)(struct qix_facets *, uint64_t);
typedef struct qix_facet_values *(*rvqb_fn_get_values_qix_facets)(struct qix_facets *, uint64_t);
typedef struct qix_facet_values *(*rvqb_fn_new_qix_facet_values)(void);
typedef void (*rvqb_fn_clear_qix_facet_values)(struct qix_facet_values *);
typedef void (*rvqb_fn_free_qix_facet_values)(struct qix_facet_values *);
typedef void *(*rvqb_fn_get_value_count_qix_facet_values)(void *);
typedef int32_t (*rvqb_fn_add_qix_facet_values)(struct qix_facet_values *, const char *, uint64_t);
typedef const char *(*rvqb_fn_get_value_qix_facet_values)(struct qix_facet_values *, uint64_t);
typedef int64_t (*rvqb_fn_get_count_qix_facet_values)(struct qix_facet_values *, uint64_t);

RVQB_END_DECLS

#endif /* RVQB_RVQB_H */
