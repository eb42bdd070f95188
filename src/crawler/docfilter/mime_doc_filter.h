// mime_doc_filter: keeps or drops fetched documents by their MIME type. The
// restricted types (when there are any, only they pass) and the excluded
// types (never pass) are compiled as REGEX rules into one rule set. A type
// turns into a pattern with every regular-expression metacharacter escaped,
// except that "*" stands for any text (".*" is taken as it is), so
// application/rss+xml matches itself only and text/* every text type.
//
// Own rw lock: adding and clearing write; checking, listing and dumping read.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct filter_rule_set;
struct hash_string;
struct model_registry;
struct nvcrawler;
struct rw_lock;

struct mime_doc_filter {
  nvcrawler* crawler;          // borrowed
  d_strings* restricted_list;  // restricted types in the order added
  hash_string* restricted;     // set (value 1)
  hash_string* excluded;       // set (value 1)
  filter_rule_set* rule_set;   // owned
  rw_lock* lock;
};

// Empty filter; null when memory is short.
mime_doc_filter* new_mime_doc_filter(nvcrawler* crawler, model_registry* models);
void free_mime_doc_filter(mime_doc_filter* filter);
// 1 when added; 0 when the type is already there or its pattern is refused.
int32_t add_restricted_mime_doc_filter(mime_doc_filter* filter, const char* type);
int32_t add_excluded_mime_doc_filter(mime_doc_filter* filter, const char* type);
// Empties both sets, the list and the rule set.
void clear_mime_doc_filter(mime_doc_filter* filter);
// Copies the restricted types, in the order added, into out (emptied first); their number.
uint64_t list_restricted_mime_doc_filter(d_strings* out, mime_doc_filter* filter);
// Non-zero when the type passes.
int32_t check_mime_doc_filter(mime_doc_filter* filter, const char* type);
// The restricted and excluded types under their headings, between two banners.
void dump_mime_doc_filter(mime_doc_filter* filter, FILE* out);
// foreach_hash_string visitor: appends the key (length bytes) to the d_strings in user; 1.
int32_t collect_key_d_strings(const uint8_t* key, uint32_t length, uint32_t value, void* user);
// The pattern of a MIME type into out; its buffer.
const char* pattern_mime_doc_filter(struct d_string* out, const char* type);
