/*
 * Matches documents against rules by writing each one out as XML and handing that text to a rule
 * set. The filter does this once for a yes or no, while the pipeline does it before each processor
 * and passes on what the processors return. A pipeline keeps its processors in three parallel
 * arrays, where one index names the rule set, function and user pointer of the same processor, and
 * only indexes below count are in use. Rules are first adapted to the document form, and the
 * adapted copy is freed here while the caller's rule is left alone.
 */
#include "crawler/docfilter/nvdoc_filter.h"

#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule_set.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "threads/sync/rw_lock.h"

namespace {

const char FILTER_BANNER[] = "************ NVDOC FILTER ************\n";
const char PIPELINE_BANNER[] = "************ NVDOC PIPELINE ************\n";

// Whether doc's item form (body form) passes set; form is the caller's work string.
bool selects(filter_rule_set* set, nvdoc* doc, d_string* form) {
  uint64_t n = write_item_form_nvdoc(form, doc, 0);
  return match_filter_rule_set(set, form->buf, n, FILTER_INPUT_XML) != 0;
}

}  // namespace

// ---- document filter

nvdoc_filter* new_nvdoc_filter(nvcrawler* crawler, model_registry* models) {
  nvdoc_filter* f = (nvdoc_filter*)alloc_zeroed_mem(sizeof(nvdoc_filter));
  if (!f) return nullptr;
  f->crawler = crawler;
  f->rule_set = new_filter_rule_set(models);
  f->lock = f->rule_set ? new_rw_lock() : nullptr;
  if (!f->lock) {
    // Also frees a half-built filter: the memory was zeroed, so a missing lock is null and is
    // skipped.
    free_nvdoc_filter(f);
    return nullptr;
  }
  return f;
}

void free_nvdoc_filter(nvdoc_filter* filter) {
  if (!filter) return;
  free_filter_rule_set(filter->rule_set);
  if (filter->lock) free_rw_lock(filter->lock);
  free_mem(filter);
}

int32_t add_rule_nvdoc_filter(nvdoc_filter* filter, nvcrawler_filter_rule* rule) {
  // The adaptation is made before the lock is taken, so matching threads wait only while the rule
  // is entered.
  nvcrawler_filter_rule* adapted = document_form_nvcrawler_filter_rule(rule);
  if (!adapted) return 0;
  write_lock_rw_lock(filter->lock);
  int32_t ok = add_rule_filter_rule_set(filter->rule_set, adapted);
  write_unlock_rw_lock(filter->lock);
  free_nvcrawler_filter_rule(adapted);
  return ok;
}

void clear_nvdoc_filter(nvdoc_filter* filter) {
  write_lock_rw_lock(filter->lock);
  clear_filter_rule_set(filter->rule_set);
  write_unlock_rw_lock(filter->lock);
}

int32_t match_nvdoc_filter(nvdoc_filter* filter, nvdoc* doc) {
  // Each call has its own work string because several threads may match under the read lock
  // together. Without memory for it the document counts as not passing.
  d_string* form = new_d_string(256);
  if (!form) return 0;
  read_lock_rw_lock(filter->lock);
  int32_t ok = selects(filter->rule_set, doc, form);
  read_unlock_rw_lock(filter->lock);
  free_d_string(form);
  return ok;
}

void dump_nvdoc_filter(nvdoc_filter* filter, FILE* out) {
  read_lock_rw_lock(filter->lock);
  fputs(FILTER_BANNER, out);
  fputs(FILTER_BANNER, out);
  read_unlock_rw_lock(filter->lock);
}

// ---- document pipeline

nvdoc_pipeline* new_nvdoc_pipeline(nvcrawler* crawler, model_registry* models) {
  nvdoc_pipeline* p = (nvdoc_pipeline*)alloc_zeroed_mem(sizeof(nvdoc_pipeline));
  if (!p) return nullptr;
  p->crawler = crawler;
  p->models = models;
  p->functions = new_ptr_array(4);
  // The parts are made in a chain, so a lock at the end proves that the three arrays exist.
  p->user_data = p->functions ? new_ptr_array(4) : nullptr;
  p->rule_sets = p->user_data ? new_ptr_array(4) : nullptr;
  p->lock = p->rule_sets ? new_rw_lock() : nullptr;
  if (!p->lock) {
    free_nvdoc_pipeline(p);
    return nullptr;
  }
  return p;
}

// Frees the rule sets, which belong to the pipeline, but only forgets the user pointers, which
// stay the caller's to release.
void clear_nvdoc_pipeline(nvdoc_pipeline* pipeline) {
  write_lock_rw_lock(pipeline->lock);
  for (uint64_t i = 0; i < pipeline->count; i++) {
    free_filter_rule_set((filter_rule_set*)get_ptr_array(pipeline->rule_sets, (uint32_t)i));
    set_ptr_array(pipeline->rule_sets, (uint32_t)i, nullptr);
    set_ptr_array(pipeline->functions, (uint32_t)i, nullptr);
    set_ptr_array(pipeline->user_data, (uint32_t)i, nullptr);
  }
  pipeline->count = 0;
  write_unlock_rw_lock(pipeline->lock);
}

void free_nvdoc_pipeline(nvdoc_pipeline* pipeline) {
  if (!pipeline) return;
  // Clearing needs the lock and frees the rule sets while their array still exists. A pipeline
  // without a lock was never finished and has no processors to clear.
  if (pipeline->lock) clear_nvdoc_pipeline(pipeline);
  free_array(pipeline->functions);
  free_array(pipeline->user_data);
  free_array(pipeline->rule_sets);
  if (pipeline->lock) free_rw_lock(pipeline->lock);
  free_mem(pipeline);
}

// The rule set is built and tested before the pipeline is locked, so a refused rule never touches
// the arrays.
int32_t add_processor_nvdoc_pipeline(nvdoc_pipeline* pipeline, nvcrawler_filter_rule* rule, nvdoc_processor_fn function,
                                     void* user) {
  nvcrawler_filter_rule* adapted = document_form_nvcrawler_filter_rule(rule);
  filter_rule_set* set = adapted ? new_filter_rule_set(pipeline->models) : nullptr;
  int32_t ok = set && add_rule_filter_rule_set(set, adapted);
  free_nvcrawler_filter_rule(adapted);
  if (!ok) {
    free_filter_rule_set(set);
    return 0;
  }
  write_lock_rw_lock(pipeline->lock);
  uint32_t at = (uint32_t)pipeline->count;
  // Stores the new processor at index count, which running threads do not reach yet. A null user
  // or function is stored as set for the moment, so that all three checked calls enter a non-null
  // pointer; the real values, null or not, follow once all three slots are there.
  ok = set_ptr_array(pipeline->rule_sets, at, set) && set_ptr_array(pipeline->user_data, at, user ? user : set) &&
       set_ptr_array(pipeline->functions, at, function ? (void*)function : set);
  if (ok) {
    set_ptr_array(pipeline->user_data, at, user);
    set_ptr_array(pipeline->functions, at, (void*)function);
    pipeline->count++;
  } else {
    // The set is about to be freed, so its slot must not keep the pointer. What the other two
    // slots hold lies beyond count, and the next add overwrites it.
    set_ptr_array(pipeline->rule_sets, at, nullptr);
  }
  write_unlock_rw_lock(pipeline->lock);
  if (!ok) free_filter_rule_set(set);
  return ok;
}

// Works in rounds, one for each processor: current holds the documents going in, next collects
// those coming out, and the two swap. If the first processor makes 3 documents, and the second
// selects 2 of them and returns one for each, the count goes 1, 3, 2. The caller's doc is only
// copied.
uint64_t run_nvdoc_pipeline(ptr_array* out, nvdoc_pipeline* pipeline, nvdoc* doc) {
  ptr_array* current = new_ptr_array(4);
  ptr_array* next = current ? new_ptr_array(4) : nullptr;
  ptr_array* work = next ? new_ptr_array(4) : nullptr;
  d_string* form = work ? new_d_string(256) : nullptr;
  // Each allocation hangs on the one before, so any failure leaves first null and count 0; the
  // loops then do nothing and the result is 0.
  nvdoc* first = form ? copy_nvdoc(doc) : nullptr;
  uint64_t count = 0;
  if (first && set_ptr_array(current, 0, first)) {
    count = 1;
  } else {
    free_nvdoc(first);
  }
  read_lock_rw_lock(pipeline->lock);
  for (uint64_t p = 0; p < pipeline->count && count; p++) {
    nvdoc_processor_fn fn = (nvdoc_processor_fn)get_ptr_array(pipeline->functions, (uint32_t)p);
    // A processor without a function is passed over before its rule is tried, so it drops no
    // documents.
    if (!fn) continue;
    filter_rule_set* set = (filter_rule_set*)get_ptr_array(pipeline->rule_sets, (uint32_t)p);
    void* user = get_ptr_array(pipeline->user_data, (uint32_t)p);
    uint64_t made = 0;
    for (uint64_t i = 0; i < count; i++) {
      nvdoc* x = (nvdoc*)get_ptr_array(current, (uint32_t)i);
      // A slot is emptied as its document is taken, so after the swap this array starts the next
      // round without old pointers.
      set_ptr_array(current, (uint32_t)i, nullptr);
      if (selects(set, x, form)) {
        uint64_t n = fn(work, x, user);
        for (uint64_t j = 0; j < n; j++) {
          nvdoc* d = (nvdoc*)get_ptr_array(work, (uint32_t)j);
          set_ptr_array(work, (uint32_t)j, nullptr);
          // Documents are packed from index 0 by made; a null one, or one that cannot be stored,
          // leaves no gap.
          if (d && set_ptr_array(next, (uint32_t)made, d)) made++;
          else free_nvdoc(d);
        }
      }
      // The input is freed whether it was selected or not, so a processor that wants to pass its
      // document on must return a copy, never the same pointer.
      free_nvdoc(x);
    }
    ptr_array* t = current;
    current = next;
    next = t;
    count = made;
  }
  read_unlock_rw_lock(pipeline->lock);
  uint64_t given = 0;
  for (uint64_t i = 0; i < count; i++) {
    nvdoc* d = (nvdoc*)get_ptr_array(current, (uint32_t)i);
    // Documents that out cannot take are freed here, so the returned number counts exactly those
    // the caller must free.
    if (set_ptr_array(out, (uint32_t)given, d)) given++;
    else free_nvdoc(d);
  }
  free_array(current);
  free_array(next);
  free_array(work);
  free_d_string(form);
  return given;
}

void dump_nvdoc_pipeline(nvdoc_pipeline* pipeline, FILE* out) {
  read_lock_rw_lock(pipeline->lock);
  fputs(PIPELINE_BANNER, out);
  // count is 64 bits wide, and the cast makes it match %lu on platforms where unsigned long is
  // not.
  fprintf(out, "number of document processors = %lu\n", (unsigned long)pipeline->count);
  fputs(PIPELINE_BANNER, out);
  read_unlock_rw_lock(pipeline->lock);
}
