/*
 * Chooses the revisit values of a URL by trying rule groups in the order they were created and
 * taking those of the first that matches. Adding a rule extends an existing group or appends a new
 * one, and may move the group array. Lookups therefore copy the numbers out before they release
 * the read lock, and no group pointer leaves the file.
 */
#include "crawler/stores/url_prioritizer.h"

#include <string.h>

#include "crawler/rules/filter_rule.h"
#include "crawler/rules/filter_rule_set.h"
#include "memory/mem/mem.h"
#include "threads/sync/rw_lock.h"

namespace {

const char BANNER[] = "************ URL_PRIORITIZER ************\n";

// The first group passing the URL (lock held), or null.
url_prioritizer_rule* matching(url_prioritizer* p, const char* url) {
  const uint64_t n = strlen(url);
  // Order decides between overlapping groups: a URL passing both an older group with cycle 3600
  // and a newer one with 86400 gets 3600. The returned pointer is good only while the caller holds
  // the lock.
  for (uint64_t i = 0; i < p->count; i++)
    if (match_filter_rule_set(p->rules[i].set, url, n, FILTER_INPUT_TEXT)) return &p->rules[i];
  return nullptr;
}

}  // namespace

url_prioritizer* new_url_prioritizer(nvcrawler* crawler, model_registry* models) {
  // Zeroed memory gives the empty group array and the default minimum of 0; only the default cycle
  // needs setting.
  url_prioritizer* p = (url_prioritizer*)alloc_zeroed_mem(sizeof(url_prioritizer));
  if (!p) return nullptr;
  p->lock = new_rw_lock();
  if (!p->lock) {
    free_mem(p);
    return nullptr;
  }
  p->crawler = crawler;
  p->models = models;
  p->default_cycle = URL_PRIORITIZER_DEFAULT_CYCLE;
  return p;
}

void free_url_prioritizer(url_prioritizer* p) {
  if (!p) return;
  // Frees the sets but not the borrowed crawler and models. No lock is taken, so no other thread
  // may still be using p.
  for (uint64_t i = 0; i < p->count; i++) free_filter_rule_set(p->rules[i].set);
  free_mem(p->rules);
  free_rw_lock(p->lock);
  free_mem(p);
}

int32_t add_rule_url_prioritizer(url_prioritizer* p, nvcrawler_filter_rule* rule, uint64_t cycle, uint64_t minimum,
                                 int32_t fixed) {
  if (!p || !rule) return 0;
  write_lock_rw_lock(p->lock);
  int32_t ok = 0;
  uint64_t i = 0;
  while (i < p->count && !(p->rules[i].cycle == cycle && p->rules[i].fixed == fixed)) i++;
  // Joining a group ignores the minimum passed in: a rule with cycle 3600 and minimum 600 added to
  // a group (3600, minimum 60) gets 60.
  if (i < p->count) {
    ok = add_rule_filter_rule_set(p->rules[i].set, rule);
  } else {
    ok = 1;
    if (p->count == p->capacity) {
      const uint64_t want = p->capacity ? 2 * p->capacity : 4;
      // The result goes to a separate pointer so that the old array survives a failed growth.
      // Capacity runs 4, 8, 16.
      url_prioritizer_rule* grown = (url_prioritizer_rule*)realloc_mem(p->rules, want * sizeof(url_prioritizer_rule));
      ok = grown != nullptr;
      if (grown) {
        p->rules = grown;
        p->capacity = want;
      }
    }
    // The rule is compiled before count rises, so lookups never meet a group whose rule failed.
    filter_rule_set* set = ok ? new_filter_rule_set(p->models) : nullptr;
    ok = set && add_rule_filter_rule_set(set, rule);
    if (ok) {
      p->rules[p->count++] = {set, cycle, minimum, fixed};
    } else {
      free_filter_rule_set(set);
    }
  }
  write_unlock_rw_lock(p->lock);
  return ok;
}

int32_t rule_url_prioritizer(url_prioritizer* p, const char* url, uint64_t* cycle, uint64_t* minimum, int32_t* fixed) {
  // The outputs stay untouched here; cycle_url_prioritizer relies on that by presetting its
  // result.
  if (!p) return 1;
  read_lock_rw_lock(p->lock);
  const url_prioritizer_rule* r = url ? matching(p, url) : nullptr;
  if (cycle) *cycle = r ? r->cycle : p->default_cycle;
  if (minimum) *minimum = r ? r->minimum : p->default_minimum;
  if (fixed) *fixed = r ? r->fixed : 0;
  read_unlock_rw_lock(p->lock);
  return 1;
}

uint64_t cycle_url_prioritizer(url_prioritizer* p, const char* url) {
  uint64_t cycle = URL_PRIORITIZER_DEFAULT_CYCLE;
  rule_url_prioritizer(p, url, &cycle, nullptr, nullptr);
  return cycle;
}

void set_default_min_cycle_url_prioritizer(url_prioritizer* p, uint64_t seconds) {
  if (!p) return;
  write_lock_rw_lock(p->lock);
  // Reaches only URLs that no group matches, since groups carry their own minimum.
  p->default_minimum = seconds;
  write_unlock_rw_lock(p->lock);
}

void set_default_cycle_url_prioritizer(url_prioritizer* p, uint64_t seconds) {
  if (!p) return;
  write_lock_rw_lock(p->lock);
  p->default_cycle = seconds;
  write_unlock_rw_lock(p->lock);
}

void dump_url_prioritizer(url_prioritizer* p, FILE* out) {
  if (!p || !out) return;
  read_lock_rw_lock(p->lock);
  fputs(BANNER, out);
  fprintf(out, "default revisit cycle = %lu seconds\n", (unsigned long)p->default_cycle);
  fprintf(out, "default minimum revisit cycle = %lu seconds\n", (unsigned long)p->default_minimum);
  // Counts groups: three rules sharing cycle and flag print as 1.
  fprintf(out, "number of revisit rules = %lu\n", (unsigned long)p->count);
  fputs(BANNER, out);
  read_unlock_rw_lock(p->lock);
}
