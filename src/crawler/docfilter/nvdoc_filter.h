// nvdoc_filter: the crawler's rule-based document filter, and nvdoc_pipeline:
// the processors that turn one fetched document into zero or more documents.
// Rules are matched against the document's item form (body form, as XML).
//
// Each object has its own rw lock: adding and clearing take it for writing;
// matching, running and dumping for reading. Rule matching and processor
// calls run under the read lock, so a processor must not change its pipeline
// (that would wait for itself); several threads may run one pipeline at once.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "crawler/rules/filter_rule.h"

struct filter_rule_set;
struct model_registry;
struct nvcrawler;
struct nvdoc;
struct ptr_array;
struct rw_lock;

struct nvdoc_filter {
  nvcrawler* crawler;         // borrowed
  filter_rule_set* rule_set;  // owned, bound to the crawler's model registry
  rw_lock* lock;
};

// A processor puts the documents it makes from doc at the start of out and
// returns their number; they become the pipeline's. It neither keeps nor frees doc.
typedef uint64_t (*nvdoc_processor_fn)(ptr_array* out, nvdoc* doc, void* user);

struct nvdoc_pipeline {
  nvcrawler* crawler;       // borrowed
  model_registry* models;   // borrowed: the crawler's registry
  ptr_array* functions;     // nvdoc_processor_fn, null for a processor without one
  ptr_array* user_data;
  ptr_array* rule_sets;     // filter_rule_set, owned
  uint64_t count;
  rw_lock* lock;
};

// Empty filter of crawler, whose model rules go to models; null when memory is short.
nvdoc_filter* new_nvdoc_filter(nvcrawler* crawler, model_registry* models);
void free_nvdoc_filter(nvdoc_filter* filter);
// Compiles the item-form adaptation of rule (the caller keeps rule); 1, or 0 when refused.
int32_t add_rule_nvdoc_filter(nvdoc_filter* filter, nvcrawler_filter_rule* rule);
// Drops the compiled rules; a callback rule stays in force.
void clear_nvdoc_filter(nvdoc_filter* filter);
// 1 when the document passes (a filter without rules passes every document).
int32_t match_nvdoc_filter(nvdoc_filter* filter, nvdoc* doc);
void dump_nvdoc_filter(nvdoc_filter* filter, FILE* out);

nvdoc_pipeline* new_nvdoc_pipeline(nvcrawler* crawler, model_registry* models);
void free_nvdoc_pipeline(nvdoc_pipeline* pipeline);
// Appends a processor (function may be null: it changes nothing) whose rule
// selects the documents it gets; 1, or 0 when the rule is refused.
int32_t add_processor_nvdoc_pipeline(nvdoc_pipeline* pipeline, nvcrawler_filter_rule* rule, nvdoc_processor_fn function,
                                     void* user);
// Drops every processor.
void clear_nvdoc_pipeline(nvdoc_pipeline* pipeline);
// Runs a copy of doc through the processors in order: a document that a
// processor's rule does not select is dropped, one it selects is replaced by
// what the processor returns. out (emptied first) receives the resulting
// documents, which the caller frees; returns their number.
uint64_t run_nvdoc_pipeline(ptr_array* out, nvdoc_pipeline* pipeline, nvdoc* doc);
void dump_nvdoc_pipeline(nvdoc_pipeline* pipeline, FILE* out);
