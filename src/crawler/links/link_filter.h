// link_filter: decides which links the crawler follows. A URL longer than
// LINK_FILTER_MAX_URL bytes is refused before anything else (and logged at
// WARN under "LINK_FILTER"); any other link passes when its link form passes
// the filter's rule set. Rules are added in their link-form adaptation.
//
// Checking takes the read lock, so fetch threads check at once; adding rules
// and setting the logger take the write lock.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "crawler/rules/filter_rule.h"

struct filter_rule_set;
struct logger;
struct model_registry;
struct nvcrawler;
struct nvlink;
struct rw_lock;

struct link_filter {
  logger* log;                // borrowed; null until set
  nvcrawler* crawler;         // borrowed
  filter_rule_set* rule_set;  // owned, bound to the crawler's model registry
  rw_lock* lock;
};

constexpr uint64_t LINK_FILTER_MAX_URL = 2000;

// Empty filter of crawler whose model rules go to models; null when memory is short.
link_filter* new_link_filter(nvcrawler* crawler, model_registry* models);
// Nothing for null.
void free_link_filter(link_filter* filter);
void set_logger_link_filter(link_filter* filter, logger* log);
// Compiles the link-form adaptation of rule (the caller keeps rule); 1, or 0 when refused.
int32_t add_rule_link_filter(link_filter* filter, nvcrawler_filter_rule* rule);
// Non-zero when the link passes.
int32_t check_link_filter(link_filter* filter, nvlink* link);
// Prints the banner twice.
void dump_link_filter(link_filter* filter, FILE* out);
