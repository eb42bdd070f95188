/*
 * Judges a link by writing it in link form to a temporary text and matching that text against a
 * compiled rule set. Rules enter the set only after adaptation to the same form, so both sides of
 * a match agree. One lock covers the rule set and the logger pointer, and a check holds it for
 * reading from start to end.
 */
#include "crawler/links/link_filter.h"

#include <string.h>

#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule_set.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/logger/logger.h"
#include "threads/sync/rw_lock.h"

namespace {
const char BANNER[] = "************ LINK FILTER ************\n";
}  // namespace

link_filter* new_link_filter(nvcrawler* crawler, model_registry* models) {
  link_filter* f = (link_filter*)alloc_zeroed_mem(sizeof(link_filter));
  if (!f) return nullptr;
  f->crawler = crawler;
  f->rule_set = new_filter_rule_set(models);
  f->lock = f->rule_set ? new_rw_lock() : nullptr;
  // One test covers both failures, because the lock is made only once the rule set exists.
  if (!f->lock) {
    free_link_filter(f);
    return nullptr;
  }
  return f;
}

void free_link_filter(link_filter* filter) {
  if (!filter) return;
  free_filter_rule_set(filter->rule_set);
  if (filter->lock) free_rw_lock(filter->lock);
  free_mem(filter);
}

void set_logger_link_filter(link_filter* filter, logger* log) {
  write_lock_rw_lock(filter->lock);
  filter->log = log;
  write_unlock_rw_lock(filter->lock);
}

int32_t add_rule_link_filter(link_filter* filter, nvcrawler_filter_rule* rule) {
  // The adapted rule is made and freed outside the lock, so checks wait only while the set itself
  // changes.
  nvcrawler_filter_rule* adapted = link_form_nvcrawler_filter_rule(rule);
  if (!adapted) return 0;
  write_lock_rw_lock(filter->lock);
  int32_t ok = add_rule_filter_rule_set(filter->rule_set, adapted);
  write_unlock_rw_lock(filter->lock);
  free_nvcrawler_filter_rule(adapted);
  return ok;
}

int32_t check_link_filter(link_filter* filter, nvlink* link) {
  read_lock_rw_lock(filter->lock);
  const char* url = get_url_nvlink(link);
  // Stays 0 when the text cannot be made, so a link is refused when memory is short.
  int32_t ok = 0;
  if (strlen(url) > LINK_FILTER_MAX_URL) {
    log_message_logger(filter->log, LOG_WARN, "LINK_FILTER", "URL is too long: %s", url);
  } else {
    d_string* form = new_d_string(256);
    if (form) {
      uint64_t n = write_link_form_nvlink(form, link);
      ok = match_filter_rule_set(filter->rule_set, form->buf, n, FILTER_INPUT_XML);
      free_d_string(form);
    }
  }
  read_unlock_rw_lock(filter->lock);
  return ok;
}

void dump_link_filter(link_filter* filter, FILE* out) {
  read_lock_rw_lock(filter->lock);
  fputs(BANNER, out);
  fputs(BANNER, out);
  read_unlock_rw_lock(filter->lock);
}
