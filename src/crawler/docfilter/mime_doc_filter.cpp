/*
 * Decides by MIME type whether a document passes: each added type becomes a regular-expression
 * rule, and a checked type is matched against the one rule set that holds them. Both adding
 * functions run through a shared helper that picks the set for the role, builds the pattern and
 * enters everything under the write lock. The hash sets and the list take no part in matching;
 * they serve to refuse duplicates, to list and to dump. They must therefore change together with
 * the rule set, or a dump would show other types than those enforced.
 */
#include "crawler/docfilter/mime_doc_filter.h"

#include <string.h>

#include "crawler/rules/filter_rule.h"
#include "crawler/rules/filter_rule_set.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "threads/sync/rw_lock.h"

namespace {

// What find_hash_string answers for a key that is not in the set.
constexpr uint32_t ABSENT = 100000000;
const char BANNER[] = "************ NVDOC FILTER ************\n";

int32_t add_type(mime_doc_filter* filter, const char* type, uint32_t role) {
  if (!filter || !type) return 0;
  nvcrawler_filter_rule* rule = new_nvcrawler_filter_rule();
  if (!rule) return 0;
  rule->type = FILTER_RULE_REGEX;
  rule->role = role;
  // A character becomes two bytes at most, escaped or widened from a star, so twice the length
  // plus the spare bytes holds the longest pattern and its NUL.
  d_string* pattern = new_d_string(strlen(type) * 2 + 4);
  if (!pattern) {
    free_nvcrawler_filter_rule(rule);
    return 0;
  }
  set_string_nvcrawler_filter_rule(rule, pattern_mime_doc_filter(pattern, type));
  free_d_string(pattern);
  hash_string* set = role == FILTER_ROLE_RESTRICTED ? filter->restricted : filter->excluded;
  int32_t ok = 0;
  write_lock_rw_lock(filter->lock);
  // The lookup comes first so that a known type adds no second rule, and a refused rule leaves no
  // entry in the list or the set. Both happen under one write lock, so two threads adding the same
  // type cannot both find it absent.
  if (find_hash_string(type, set) == ABSENT && add_rule_filter_rule_set(filter->rule_set, rule)) {
    ok = 1;
    if (role == FILTER_ROLE_RESTRICTED) append_d_strings(filter->restricted_list, type);
    set_hash_string(set, type, 1);
  }
  write_unlock_rw_lock(filter->lock);
  free_nvcrawler_filter_rule(rule);
  return ok;
}

void dump_set(hash_string* set, d_strings* keys, FILE* out) {
  clear_d_strings(keys);
  foreach_hash_string(set, collect_key_d_strings, keys);
  for (uint32_t i = 0; i < keys->count; i++) fprintf(out, "----%s\n", get_d_strings(nullptr, keys, i));
}

}  // namespace

const char* pattern_mime_doc_filter(d_string* out, const char* type) {
  reset_d_string(out);
  set_len_d_string(out, 0);
  for (const char* p = type; *p; p++) {
    if (p[0] == '.' && p[1] == '*') {
      append_bytes_d_string(out, ".*", 2);
      // Skips the star of ".*", which the next round would otherwise widen again, giving ".*.*".
      p++;
    } else if (*p == '*') {
      append_bytes_d_string(out, ".*", 2);
    } else {
      if (strchr("$()+.?[]\\^|{}", *p)) append_char_d_string(out, '\\');
      append_char_d_string(out, *p);
    }
  }
  return out->buf;
}

mime_doc_filter* new_mime_doc_filter(nvcrawler* crawler, model_registry* models) {
  mime_doc_filter* f = (mime_doc_filter*)alloc_zeroed_mem(sizeof(mime_doc_filter));
  if (!f) return nullptr;
  f->crawler = crawler;
  f->restricted_list = new_d_strings(4);
  // Each part is made only if the one before it was, so a lock at the end proves that all parts
  // exist.
  f->restricted = f->restricted_list ? new_hash_string(3, 0) : nullptr;
  f->excluded = f->restricted ? new_hash_string(3, 0) : nullptr;
  f->rule_set = f->excluded ? new_filter_rule_set(models) : nullptr;
  f->lock = f->rule_set ? new_rw_lock() : nullptr;
  if (!f->lock) {
    free_mime_doc_filter(f);
    return nullptr;
  }
  return f;
}

void free_mime_doc_filter(mime_doc_filter* filter) {
  if (!filter) return;
  free_filter_rule_set(filter->rule_set);
  free_hash_string(filter->restricted);
  free_hash_string(filter->excluded);
  // The list is checked because its owner member is read here, and a half-built filter from
  // new_mime_doc_filter may lack it.
  if (filter->restricted_list) free_d_strings(filter->restricted_list, filter->restricted_list->owner);
  if (filter->lock) free_rw_lock(filter->lock);
  free_mem(filter);
}

int32_t add_restricted_mime_doc_filter(mime_doc_filter* filter, const char* type) {
  return add_type(filter, type, FILTER_ROLE_RESTRICTED);
}

int32_t add_excluded_mime_doc_filter(mime_doc_filter* filter, const char* type) {
  return add_type(filter, type, FILTER_ROLE_EXCLUDED);
}

void clear_mime_doc_filter(mime_doc_filter* filter) {
  // One write lock spans all four, so no check or dump sees emptied sets beside rules still in
  // force.
  write_lock_rw_lock(filter->lock);
  clear_hash_string(filter->restricted);
  clear_hash_string(filter->excluded);
  clear_d_strings(filter->restricted_list);
  clear_filter_rule_set(filter->rule_set);
  write_unlock_rw_lock(filter->lock);
}

uint64_t list_restricted_mime_doc_filter(d_strings* out, mime_doc_filter* filter) {
  clear_d_strings(out);
  read_lock_rw_lock(filter->lock);
  uint32_t n = filter->restricted_list->count;
  for (uint32_t i = 0; i < n; i++) set_d_strings(out, i, get_d_strings(nullptr, filter->restricted_list, i));
  read_unlock_rw_lock(filter->lock);
  return n;
}

int32_t check_mime_doc_filter(mime_doc_filter* filter, const char* type) {
  // A missing type is matched as empty text, so the rules decide on it too.
  if (!type) type = "";
  read_lock_rw_lock(filter->lock);
  int32_t ok = match_filter_rule_set(filter->rule_set, type, strlen(type), FILTER_INPUT_TEXT);
  read_unlock_rw_lock(filter->lock);
  return ok;
}

void dump_mime_doc_filter(mime_doc_filter* filter, FILE* out) {
  // Without this work list the dump still prints banners and headings, just no types.
  d_strings* keys = new_d_strings(4);
  read_lock_rw_lock(filter->lock);
  fputs(BANNER, out);
  fputs("restricted mimetypes: \n", out);
  if (keys) dump_set(filter->restricted, keys, out);
  fputs("excluded mimetypes: \n", out);
  if (keys) dump_set(filter->excluded, keys, out);
  fputs(BANNER, out);
  read_unlock_rw_lock(filter->lock);
  if (keys) free_d_strings(keys, keys->owner);
}

// A key stored as text/html with length 10 is appended as its 9 characters; the test of length
// keeps an empty key from being read before its start.
int32_t collect_key_d_strings(const uint8_t* key, uint32_t length, uint32_t, void* user) {
  d_strings* keys = (d_strings*)user;
  // A text key's length counts its NUL.
  uint32_t n = length && key[length - 1] == 0 ? length - 1 : length;
  append_n_d_strings(keys, (const char*)key, n);
  return 1;
}
