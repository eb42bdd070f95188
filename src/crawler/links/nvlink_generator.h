// nvlink_generator: makes new links from a processed page. Each entry is a
// page filter (rule set over the page's item form) and a list of rewrite
// rules. For every entry whose filter the page passes, a working set starts
// with a copy of the page URL; each rule collects its source tuples (n of
// them): fewer than min_match, or more than a non-zero max_match, empty the
// set and end the entry; n = 0 leaves the set as it is; otherwise every URL of
// the set is copied once per tuple that has a value and the tuple written
// into the copy (copies the destination does not apply to are dropped). The
// entry's final set goes to the output last URL first; entries run in the
// order they were added.
//
// Page text and expressions can multiply the working set without end, so an
// entry's working set and a page's output hold at most
// NVLINK_GENERATOR_MAX_URLS URLs, and a rule keeps at most
// LINK_REWRITE_MAX_TUPLES tuples (link_rewrite_rule.h); URLs beyond the caps
// are dropped.
//
// Generating takes the read lock, so fetch threads generate at once; adding
// and clearing entries take the write lock. Expressions are compiled per call
// into regex objects of the generator's pool, one thread per object.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "crawler/links/link_rewrite_rule.h"
#include "crawler/rules/filter_rule.h"

struct model_registry;
struct nvcrawler;
struct nvdoc;
struct ptr_array;
struct mutex_cond;
struct regex_pool;
struct rw_lock;

struct nvlink_generator {
  nvcrawler* crawler;    // borrowed
  uint64_t count;        // entries
  ptr_array* rule_sets;  // filter_rule_set per entry, owned
  ptr_array* rule_lists; // link_rewrite_rule_list per entry, owned
  rw_lock* lock;
  model_registry* models;  // borrowed: the crawler's registry
  regex_pool* regexes;     // work objects; taken and given back under regex_guard
  mutex_cond* regex_guard;
};

constexpr uint64_t NVLINK_GENERATOR_MAX_URLS = 10000;

// New generator without entries; null when memory is short.
nvlink_generator* new_nvlink_generator(nvcrawler* crawler, model_registry* models);
// Frees the entries, arrays, lock and record; nothing for null.
void free_nvlink_generator(nvlink_generator* gen);
// Frees every entry; count 0.
void clear_nvlink_generator(nvlink_generator* gen);
// Adds an entry: the document-form adaptation of rule as its page filter and a
// copy of list. 1 when added; 0 when the rule cannot be compiled or memory is short.
int32_t add_rule_nvlink_generator(nvlink_generator* gen, nvcrawler_filter_rule* rule, link_rewrite_rule_list* list);
// Places the generated links (new nvlink records whose parent is the page's
// URL object; the caller frees them) in out from index 0; returns their number.
uint64_t generate_links_nvlink_generator(ptr_array* out, nvlink_generator* gen, nvdoc* page);
// Prints the banner twice.
void dump_nvlink_generator(nvlink_generator* gen, FILE* out);
