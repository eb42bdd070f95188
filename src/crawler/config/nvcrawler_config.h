// nvcrawler_config: every setting of one crawler, a passive record behind one
// readers-writer lock. It validates nothing and applies nothing: its logic is
// bookkeeping of parallel lists, add-or-update of seeds and site quotas, and
// the reachability probe of an HTTP proxy.
//
// Every accessor locks for its whole call (readers to read, the writer to
// change) and calls no other lock meanwhile; item operations copy into
// caller-owned objects so no caller keeps a pointer into the configuration.
// Every list has a 64-bit count; entries at and beyond it are stale.
//
// Codes: extractor kinds 0 DEFAULT, 1 NOOP, 2 HTML, 3 RSS, 4 XML, 5 TXT;
// processor kinds 0 DEFAULT, 1 NOOP, 3 RSS, 4 XML; default actions 0 none,
// 1 KEEP, 2 DROP; log levels 0 TRACE to 5 FATAL; scales 0 SMALL, 1 MIDDLE, 2 LARGE.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct int_array;
struct u64_array;
struct ptr_array;
struct array_2d;
struct rw_lock;
struct url_http;
struct nvcrawler_filter_rule;
struct link_rewrite_rule_list;
struct writer_spec;
struct render_scope;

// A rule list kept flat: strings, per-rule integers and attribute tables.
struct nvcrawler_config {
  d_strings* seeds;
  u64_array* seed_depths;
  uint64_t seed_count;
  d_strings* restricted_extensions;
  uint64_t restricted_extension_count;
  d_strings* excluded_extensions;
  uint64_t excluded_extension_count;
  d_strings* restricted_mimetypes;
  uint64_t restricted_mimetype_count;
  d_strings* excluded_mimetypes;
  uint64_t excluded_mimetype_count;
  d_strings* excluded_regexes;
  uint64_t excluded_regex_count;
  d_strings* restricted_regexes;
  uint64_t restricted_regex_count;
  ptr_array* extractor_rules;  // owned nvcrawler_filter_rule
  int_array* extractor_kinds;
  uint64_t extractor_count;
  uint64_t link_filter_count;
  d_strings* link_filter_strings;
  int_array* link_filter_types;
  int_array* link_filter_roles;
  int_array* link_filter_attribute_counts;
  array_2d* link_filter_names;   // d_strings_2d
  array_2d* link_filter_values;  // d_strings_2d
  int32_t link_filter_default_action;
  uint64_t link_deliver_count;
  d_strings* link_deliver_strings;
  int_array* link_deliver_types;
  int_array* link_deliver_roles;
  int_array* link_deliver_deliver_types;
  int_array* link_deliver_attribute_counts;
  array_2d* link_deliver_names;
  array_2d* link_deliver_values;
  int32_t link_deliver_default_action;
  uint64_t doc_filter_count;
  d_strings* doc_filter_strings;
  int_array* doc_filter_types;
  int_array* doc_filter_roles;
  int_array* doc_filter_attribute_counts;
  array_2d* doc_filter_names;
  array_2d* doc_filter_values;
  int32_t doc_filter_default_action;
  uint64_t generator_count;
  ptr_array* generator_rewrites;  // owned link_rewrite_rule_list
  ptr_array* generator_rules;     // owned nvcrawler_filter_rule
  ptr_array* processor_rules;     // owned nvcrawler_filter_rule
  int_array* processor_kinds;
  uint64_t processor_count;
  int32_t keep_duplicates;
  d_strings* writer_strings;
  int_array* writer_types;
  int_array* writer_roles;
  int_array* writer_deliver_types;
  int_array* writer_attribute_counts;
  array_2d* writer_names;
  array_2d* writer_values;
  uint64_t writer_count;
  ptr_array* revisit_rules;  // owned nvcrawler_filter_rule
  u64_array* revisit_cycles;
  u64_array* revisit_min_cycles;
  int_array* revisit_fixed;
  uint64_t revisit_count;
  uint64_t backup_cycle;
  uint64_t net_timeout;
  uint64_t interval;
  uint64_t retry_wait;
  uint64_t retries;
  uint64_t default_revisit_cycle;
  int32_t auto_redirect;
  int32_t comply_robots;
  int32_t parse_javascript;
  int32_t incremental;
  d_strings* credential_sites;
  d_strings* credential_users;
  d_strings* credential_passwords;
  uint64_t credential_count;
  d_strings* cookie_domains;
  d_strings* cookie_paths;
  u64_array* cookie_expirations;
  d_strings* cookie_names;
  d_strings* cookie_values;
  uint64_t cookie_count;
  d_string* user_agent;
  url_http* proxy;
  uint64_t threads;
  d_string* work_dir;
  d_string* log_file;
  int32_t log_append;
  int32_t log_level;
  d_string* cookies_file;
  uint64_t cookies_reload;
  d_string* name;
  uint64_t max_pages;
  uint64_t max_mbytes;
  d_strings* quota_sites;
  u64_array* site_pages;
  u64_array* site_mbytes;
  uint64_t quota_count;
  int32_t admin_port;
  d_string* ssl_library;
  d_string* crypto_library;
  d_string* charset_map;
  int32_t scale;
  d_strings* substitution_sources;
  d_strings* substitution_destinations;
  uint64_t substitution_count;
  d_string* renderer_url;
  d_strings* scope_regexes;
  ptr_array* scopes;  // owned render_scope
  uint64_t scope_count;
  uint64_t max_depth;
  uint64_t forever;
  uint64_t max_file_length;
  rw_lock* lock;
  // The administration service's bind address ("" = loopback) and token
  // ("" = none): set from the file only, neither stored nor dumped.
  d_string* admin_address;
  d_string* admin_token;
  // Seconds one whole HTTP exchange may take; 0: four times net_timeout. It
  // travels in the high 32 bits of net_timeout's word in the stored form.
  uint64_t transfer_timeout;
};

// ---- life cycle
// Defaults: backup cycle 43200, net timeout 15, interval 1, retry wait 1,
// 3 retries, 1 thread, link deliver default action 1, max file length 10485760.
// Null when memory is short.
nvcrawler_config* new_nvcrawler_config(void);
// Frees crawler configuration c with everything it holds: its setting texts,
// lists, rules, rewrite and scope entries, proxy URL and lock. Texts read from
// it become invalid; no other thread may use it meanwhile. Nothing for null.
void free_nvcrawler_config(nvcrawler_config* c);
// Sets every count of to to from's and copies the entries at the same
// indexes (rules, rewrite lists and scopes cloned); 1, or 0 when memory is short.
int32_t copy_nvcrawler_config(nvcrawler_config* to, nvcrawler_config* from);

// ---- seeds
uint64_t count_seed_urls_nvcrawler_config(nvcrawler_config* c);
const char* get_seed_url_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
uint64_t get_seed_depth_nvcrawler_config(nvcrawler_config* c, uint64_t i);
// Index of the seed equal to url without regard to case, or -1.
int64_t find_seed_url_nvcrawler_config(nvcrawler_config* c, const char* url);
// Add or update: -1 when the seed is there with this depth; else its index
// (new or updated); -2 when memory is short.
int64_t add_seed_url_nvcrawler_config(nvcrawler_config* c, const char* url, uint64_t depth);

// ---- plain string lists: count, item ("" beyond every entry), add (1 or 0 when memory is short)
#define NVCRAWLER_CONFIG_LIST(plural, singular)                                                      \
  uint64_t count_##plural##_nvcrawler_config(nvcrawler_config* c);                                   \
  const char* get_##singular##_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i); \
  int32_t add_##singular##_nvcrawler_config(nvcrawler_config* c, const char* text);
NVCRAWLER_CONFIG_LIST(restricted_extensions, restricted_extension)
NVCRAWLER_CONFIG_LIST(excluded_extensions, excluded_extension)
NVCRAWLER_CONFIG_LIST(restricted_mimetypes, restricted_mimetype)
NVCRAWLER_CONFIG_LIST(excluded_mimetypes, excluded_mimetype)
NVCRAWLER_CONFIG_LIST(excluded_regexes, excluded_regex)
NVCRAWLER_CONFIG_LIST(restricted_regexes, restricted_regex)
#undef NVCRAWLER_CONFIG_LIST
void clear_restricted_mimetypes_nvcrawler_config(nvcrawler_config* c);
void clear_excluded_mimetypes_nvcrawler_config(nvcrawler_config* c);

// ---- rule lists (items need an index below the count)
uint64_t count_link_extractors_nvcrawler_config(nvcrawler_config* c);
// Copies the rule into rule and gives the kind; 1, or 0 when memory is short.
int32_t get_link_extractor_nvcrawler_config(nvcrawler_filter_rule* rule, int32_t* kind, nvcrawler_config* c,
                                            uint64_t i);
int32_t add_link_extractor_nvcrawler_config(nvcrawler_config* c, nvcrawler_filter_rule* rule, int32_t kind);
uint64_t count_content_processors_nvcrawler_config(nvcrawler_config* c);
int32_t get_content_processor_nvcrawler_config(nvcrawler_filter_rule* rule, int32_t* kind, nvcrawler_config* c,
                                               uint64_t i);
int32_t add_content_processor_nvcrawler_config(nvcrawler_config* c, nvcrawler_filter_rule* rule, int32_t kind);
void clear_content_processors_nvcrawler_config(nvcrawler_config* c);

uint64_t count_link_filter_rules_nvcrawler_config(nvcrawler_config* c);
// Empties rule, then rebuilds string, type, role and attributes; 1.
int32_t get_link_filter_rule_nvcrawler_config(nvcrawler_filter_rule* rule, nvcrawler_config* c, uint64_t i);
int32_t add_link_filter_rule_nvcrawler_config(nvcrawler_config* c, nvcrawler_filter_rule* rule);
int32_t get_link_filter_default_action_nvcrawler_config(nvcrawler_config* c);
void set_link_filter_default_action_nvcrawler_config(nvcrawler_config* c, int32_t action);
uint64_t count_document_filter_rules_nvcrawler_config(nvcrawler_config* c);
int32_t get_document_filter_rule_nvcrawler_config(nvcrawler_filter_rule* rule, nvcrawler_config* c, uint64_t i);
int32_t add_document_filter_rule_nvcrawler_config(nvcrawler_config* c, nvcrawler_filter_rule* rule);
void clear_document_filter_rules_nvcrawler_config(nvcrawler_config* c);
int32_t get_document_filter_default_action_nvcrawler_config(nvcrawler_config* c);
void set_document_filter_default_action_nvcrawler_config(nvcrawler_config* c, int32_t action);

uint64_t count_link_deliver_rules_nvcrawler_config(nvcrawler_config* c);
// Resets spec, then rule string, type, role, deliver type, attributes; 1.
int32_t get_link_deliver_rule_nvcrawler_config(writer_spec* spec, nvcrawler_config* c, uint64_t i);
int32_t add_link_deliver_rule_nvcrawler_config(nvcrawler_config* c, writer_spec* spec);
int32_t get_link_deliver_default_action_nvcrawler_config(nvcrawler_config* c);
void set_link_deliver_default_action_nvcrawler_config(nvcrawler_config* c, int32_t action);
uint64_t count_document_writers_nvcrawler_config(nvcrawler_config* c);
// Fills spec without emptying it first (attributes append): callers reset it.
int32_t get_document_writer_nvcrawler_config(writer_spec* spec, nvcrawler_config* c, uint64_t i);
int32_t add_document_writer_nvcrawler_config(nvcrawler_config* c, writer_spec* spec);

uint64_t count_link_generator_rules_nvcrawler_config(nvcrawler_config* c);
// Empties rule and list, then copies both; 1, or 0 when memory is short.
int32_t get_link_generator_rule_nvcrawler_config(nvcrawler_filter_rule* rule, link_rewrite_rule_list* list,
                                                 nvcrawler_config* c, uint64_t i);
int32_t add_link_generator_rule_nvcrawler_config(nvcrawler_config* c, nvcrawler_filter_rule* rule,
                                                 link_rewrite_rule_list* list);
void clear_link_generator_rules_nvcrawler_config(nvcrawler_config* c);

uint64_t count_revisit_rules_nvcrawler_config(nvcrawler_config* c);
int32_t get_revisit_rule_nvcrawler_config(nvcrawler_filter_rule* rule, uint64_t* cycle, uint64_t* min_cycle,
                                          int32_t* fixed, nvcrawler_config* c, uint64_t i);
int32_t add_revisit_rule_nvcrawler_config(nvcrawler_config* c, nvcrawler_filter_rule* rule, uint64_t cycle,
                                          uint64_t min_cycle, int32_t fixed);

// ---- scalars
#define NVCRAWLER_CONFIG_SCALAR(T, words)                   \
  T get_##words##_nvcrawler_config(nvcrawler_config* c); \
  void set_##words##_nvcrawler_config(nvcrawler_config* c, T value);
NVCRAWLER_CONFIG_SCALAR(int32_t, keep_duplicates)
NVCRAWLER_CONFIG_SCALAR(uint64_t, backup_cycle)
NVCRAWLER_CONFIG_SCALAR(uint64_t, net_timeout)
NVCRAWLER_CONFIG_SCALAR(uint64_t, transfer_timeout)
NVCRAWLER_CONFIG_SCALAR(uint64_t, interval_between_connections)
NVCRAWLER_CONFIG_SCALAR(uint64_t, net_retry_wait)
NVCRAWLER_CONFIG_SCALAR(uint64_t, net_retries)
NVCRAWLER_CONFIG_SCALAR(uint64_t, default_revisit_cycle)
NVCRAWLER_CONFIG_SCALAR(int32_t, auto_url_redirect)
NVCRAWLER_CONFIG_SCALAR(int32_t, comply_robots)
NVCRAWLER_CONFIG_SCALAR(int32_t, parse_javascript_flash)
NVCRAWLER_CONFIG_SCALAR(int32_t, incremental_crawl)
NVCRAWLER_CONFIG_SCALAR(uint64_t, threads)
NVCRAWLER_CONFIG_SCALAR(uint64_t, cookies_reload_interval)
NVCRAWLER_CONFIG_SCALAR(uint64_t, max_depth)
NVCRAWLER_CONFIG_SCALAR(uint64_t, forever_mode)
NVCRAWLER_CONFIG_SCALAR(uint64_t, max_file_length)
#undef NVCRAWLER_CONFIG_SCALAR
int32_t get_log_append_nvcrawler_config(nvcrawler_config* c);
int32_t get_log_level_nvcrawler_config(nvcrawler_config* c);
int32_t get_admin_port_nvcrawler_config(nvcrawler_config* c);
int32_t get_crawler_scale_nvcrawler_config(nvcrawler_config* c);

// ---- credentials and cookies
uint64_t count_credentials_nvcrawler_config(nvcrawler_config* c);
const char* get_credential_site_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
const char* get_credential_user_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
const char* get_credential_password_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
int32_t add_credential_nvcrawler_config(nvcrawler_config* c, const char* site, const char* user, const char* pass);
uint64_t count_cookies_nvcrawler_config(nvcrawler_config* c);
const char* get_cookie_domain_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
const char* get_cookie_path_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
const char* get_cookie_name_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
const char* get_cookie_value_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
int32_t add_cookie_nvcrawler_config(nvcrawler_config* c, const char* domain, const char* path, uint64_t expiration,
                                    const char* name, const char* value);

// ---- strings (text-or-none getters give null for an empty setting)
const char* get_user_agent_nvcrawler_config(d_string* out, nvcrawler_config* c);
void set_user_agent_nvcrawler_config(nvcrawler_config* c, const char* text);
const char* get_work_dir_nvcrawler_config(d_string* out, nvcrawler_config* c);
void set_work_dir_nvcrawler_config(nvcrawler_config* c, const char* text);
const char* get_cookies_file_nvcrawler_config(d_string* out, nvcrawler_config* c);
void set_cookies_file_nvcrawler_config(nvcrawler_config* c, const char* text);
const char* get_crawler_name_nvcrawler_config(d_string* out, nvcrawler_config* c);
void set_crawler_name_nvcrawler_config(nvcrawler_config* c, const char* text);
const char* get_log_file_nvcrawler_config(d_string* out, nvcrawler_config* c);
// File, then append flag, each under its own write lock.
void set_log_file_nvcrawler_config(nvcrawler_config* c, const char* file, int32_t append);
const char* get_charset_map_bin_nvcrawler_config(d_string* out, nvcrawler_config* c);
// Both library paths, each under its own read lock.
void get_openssl_dlls_nvcrawler_config(d_string* ssl, d_string* crypto, nvcrawler_config* c);
const char* get_admin_address_nvcrawler_config(d_string* out, nvcrawler_config* c);
const char* get_admin_token_nvcrawler_config(d_string* out, nvcrawler_config* c);
void set_admin_token_nvcrawler_config(nvcrawler_config* c, const char* text);
// The proxy's composed URL text ("" when none).
const char* get_http_proxy_nvcrawler_config(d_string* out, nvcrawler_config* c);
// "http://" put in front unless there; stored only when a connection to its
// host and port opens within three tries: 1, else 0 with the old proxy kept.
// The probe holds no lock.
int32_t set_http_proxy_nvcrawler_config(nvcrawler_config* c, const char* proxy);

// ---- quotas
// The general page quota: how many pages the crawl fetches before it stops
// (0: no limit), read under the configuration's lock; set together with the
// megabyte quota by set_quota_nvcrawler_config. c not null.
uint64_t get_max_pages_nvcrawler_config(nvcrawler_config* c);
// The general size quota: how many megabytes the crawl fetches before it
// stops (0: no limit), read under the configuration's lock; set together with
// the page quota by set_quota_nvcrawler_config. c not null.
uint64_t get_max_mbytes_nvcrawler_config(nvcrawler_config* c);
// Sets the general quotas of configuration c under its write lock: pages, how
// many pages the crawl fetches before it stops, and mbytes, how many megabytes
// it fetches before it stops (0 in either: no limit). Per-site quotas are kept
// apart. c must not be null.
void set_quota_nvcrawler_config(nvcrawler_config* c, uint64_t pages, uint64_t mbytes);
uint64_t count_quota_sites_nvcrawler_config(nvcrawler_config* c);
const char* get_quota_site_nvcrawler_config(d_string* out, uint64_t* pages, uint64_t* mbytes, nvcrawler_config* c,
                                            uint64_t i);
// 0 for a site not in the list (sites compared without regard to case).
uint64_t get_site_files_quota_nvcrawler_config(nvcrawler_config* c, const char* site);
uint64_t get_site_mbytes_quota_nvcrawler_config(nvcrawler_config* c, const char* site);
// Overwrites that quota, or appends the site with 0 for the other; 1, or 0 when memory is short.
int32_t set_site_files_quota_nvcrawler_config(nvcrawler_config* c, const char* site, uint64_t pages);
int32_t set_site_mbytes_quota_nvcrawler_config(nvcrawler_config* c, const char* site, uint64_t mbytes);

// ---- URL substitutions and render scopes
uint64_t count_url_substitutions_nvcrawler_config(nvcrawler_config* c);
const char* get_url_substitution_source_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
const char* get_url_substitution_destination_nvcrawler_config(d_string* out, nvcrawler_config* c, uint64_t i);
uint64_t count_render_scopes_nvcrawler_config(nvcrawler_config* c);
// The URL expression of scope i into out, the scope into scope (its ignore
// flag unchanged); the text, or null when it is empty.
const char* get_render_scope_nvcrawler_config(d_string* out, render_scope* scope, nvcrawler_config* c, uint64_t i);

// ---- seed file, dump, stored form
// Reads "URL[\tdepth]" lines into urls and depths from index 0; the number read
// (0 when the file cannot be opened).
uint64_t read_seed_file(d_strings* urls, u64_array* depths, const char* path);
// The 48-line dump; passwords and cookie values print as "****", the proxy
// without user and password.
void dump_config_nvcrawler(nvcrawler_config* c, FILE* out);
// Writes the stored form under the read lock.
void write_nvcrawler_config(nvcrawler_config* c, FILE* f);
// New configuration from the stored form; null after "Incorrect file type"
// when a section is cut or counts more than the stream holds, null when memory is short.
nvcrawler_config* read_nvcrawler_config(FILE* f);
// Reads the crawler configurations of the XML file at path (a "crawler" root element, or a
// "crawlers" root holding "crawler" elements) into list at indexes 0, 1, ..., each a new
// configuration the caller frees with free_nvcrawler_config. A relative path is taken against
// the current directory. Returns the number stored; 0 when list or path is null, the file
// cannot be parsed ("Fail to parse configure file: <path>"), has no root ("Empty configure
// file: <path>"), or memory ran out during the load (what was stored is then freed and its
// entries set to null).
uint64_t load_config_nvcrawler(ptr_array* list, const char* path);
