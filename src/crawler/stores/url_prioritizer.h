// url_prioritizer: the revisit cycle of a URL. Revisit rules are grouped by
// (cycle, fixed flag): a rule with the cycle and flag of an earlier group is
// compiled into that group's rule set, whose minimum cycle stays. A URL takes
// the values of the first group whose set passes its text, else the defaults
// (172800 seconds, minimum 0, not fixed).
//
// Own rw lock: adding and the setters write; lookups and the dump read.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct filter_rule_set;
struct model_registry;
struct nvcrawler;
struct nvcrawler_filter_rule;
struct rw_lock;

struct url_prioritizer_rule {
  filter_rule_set* set;  // owned
  uint64_t cycle;
  uint64_t minimum;
  int32_t fixed;
};

struct url_prioritizer {
  nvcrawler* crawler;       // borrowed
  model_registry* models;   // borrowed: what model rules ask
  uint64_t default_cycle;
  uint64_t default_minimum;
  uint64_t count;
  uint64_t capacity;
  url_prioritizer_rule* rules;
  rw_lock* lock;
};

constexpr uint64_t URL_PRIORITIZER_DEFAULT_CYCLE = 172800;

// No rules, the defaults; null when memory is short.
url_prioritizer* new_url_prioritizer(nvcrawler* crawler, model_registry* models);
// Nothing for null.
void free_url_prioritizer(url_prioritizer* p);
// Adds a revisit rule; 1, or 0 when it does not compile (nothing changes).
int32_t add_rule_url_prioritizer(url_prioritizer* p, nvcrawler_filter_rule* rule, uint64_t cycle, uint64_t minimum,
                                 int32_t fixed);
// The URL's revisit cycle.
uint64_t cycle_url_prioritizer(url_prioritizer* p, const char* url);
// The URL's cycle, minimum cycle and fixed flag into the outputs (each may be null); 1.
int32_t rule_url_prioritizer(url_prioritizer* p, const char* url, uint64_t* cycle, uint64_t* minimum, int32_t* fixed);
void set_default_min_cycle_url_prioritizer(url_prioritizer* p, uint64_t seconds);
void set_default_cycle_url_prioritizer(url_prioritizer* p, uint64_t seconds);
// The defaults and the number of rule groups between two banners.
void dump_url_prioritizer(url_prioritizer* p, FILE* out);
