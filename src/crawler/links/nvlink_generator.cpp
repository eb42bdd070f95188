/*
 * Turns a processed page into new links by running the page URL through lists of rewrite rules,
 * one list per page filter. An entry sits at the same index of two parallel arrays, and its filter
 * decides whether its list runs. A rule that yields tuples reads one flat URL list and writes
 * rewritten copies to another, after which the two are swapped. Composed texts are gathered under
 * the read lock and become link records after its release. Regex objects come from a pool with its
 * own mutex, which is not held together with the entry lock.
 */
#include "crawler/links/nvlink_generator.h"

#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule_set.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/regex/regex.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"

namespace {

const char BANNER[] = "************ NVLINK GENERATOR ************\n";

// URL objects kept flat, since a URL object is large and a working set may
// hold thousands: per URL its seven texts (given, composed, host, user name,
// password, path, fragment), then name and stored value of each parameter,
// and five numbers (first text, parameter count, scheme, port, sorted flag).
struct url_list {
  d_strings* texts;
  int_array* meta;
  uint64_t n;
};

constexpr uint32_t META = 5, TEXTS = 7;

bool new_list(url_list& l) {
  l.n = 0;
  l.texts = new_d_strings(64);
  l.meta = l.texts ? new_int_array(64) : nullptr;
  return l.meta != nullptr;
}

void free_list(url_list& l) {
  if (l.texts) free_d_strings(l.texts, 0);
  free_array(l.meta);
}

// meta keeps its old numbers: n = 0 puts them out of reach, and save overwrites them from index 0.
void clear_list(url_list& l) {
  clear_d_strings(l.texts);
  l.n = 0;
}

// Number k of URL i sits at 5 * i + k: the port (k = 3) of URL 2 is element 13.
uint32_t meta(const url_list& l, uint64_t i, uint32_t k) { return (uint32_t)get_int_array(l.meta, (uint32_t)(META * i + k)); }

// Appends a copy of u; false when memory is short (the list then unchanged).
bool save(url_list& l, url_http* u) {
  uint32_t first = l.texts->count;
  d_string* parts[TEXTS] = {u->raw, u->full, u->host, u->user, u->password, u->path, u->fragment};
  for (d_string* p : parts)
    if (append_d_strings(l.texts, p->buf) == 100000000) return false;
  // u->params holds names and values alternately, hence two texts per parameter; a URL with 2
  // parameters takes 7 + 4 = 11 texts.
  for (uint64_t k = 0; k < 2 * u->param_count; k++)
    if (append_d_strings(l.texts, get_d_strings(nullptr, u->params, (uint32_t)k)) == 100000000) return false;
  int32_t values[META] = {(int32_t)first, (int32_t)u->param_count, u->scheme, u->port, u->sorted};
  if (!set_range_int_array(l.meta, (uint32_t)(META * l.n), META, values)) return false;
  l.n++;
  return true;
}

// Makes u a copy of URL i of the list.
void load(const url_list& l, uint64_t i, url_http* u) {
  uint32_t first = meta(l, i, 0);
  d_string* parts[TEXTS] = {u->raw, u->full, u->host, u->user, u->password, u->path, u->fragment};
  for (uint32_t k = 0; k < TEXTS; k++) set_d_string(parts[k], get_d_strings(nullptr, l.texts, first + k));
  clear_d_strings(u->params);
  uint64_t params = meta(l, i, 1), kept = 0;
  // Parameter k has its name at first + 7 + 2k and its value one further: for k = 1 these are
  // first + 9 and first + 10. Only complete pairs are counted, so a pair cut short by lack of
  // memory does not enter param_count.
  for (uint64_t k = 0; k < params; k++) {
    if (append_d_strings(u->params, get_d_strings(nullptr, l.texts, first + TEXTS + 2 * (uint32_t)k)) == 100000000 ||
        append_d_strings(u->params, get_d_strings(nullptr, l.texts, first + TEXTS + 2 * (uint32_t)k + 1)) ==
            100000000)
      break;
    kept++;
  }
  u->param_count = kept;
  u->scheme = (int32_t)meta(l, i, 2);
  u->port = (int32_t)meta(l, i, 3);
  u->sorted = (int32_t)meta(l, i, 4);
  if (kept < params) reprint_url_http(u);
}

// The composed text of URL i.
const char* composed(const url_list& l, uint64_t i) { return get_d_strings(nullptr, l.texts, meta(l, i, 0) + 1); }

// Runs one entry's rules over the page; the final working set is left in work.
void run_entry(url_list& work, url_list& next, link_rewrite_rule_list* list, nvdoc* page, url_http* cur, regex* re,
               match_tuples* tuples, d_string* scratch) {
  clear_list(work);
  if (!save(work, get_url_object_nvdoc(page))) return;
  for (uint64_t r = 0; r < list->count && work.n; r++) {
    link_rewrite_rule* rule = (link_rewrite_rule*)get_ptr_array(list->rules, (uint32_t)r);
    // Source values come from the page and its own URL, not from the URLs rewritten so far, so one
    // collection serves the whole working set.
    uint64_t n = source_values_link_rewrite_rule(tuples, rule, get_url_object_nvdoc(page), page, re);
    // With min_match 1 and max_match 3, n = 0 and n = 4 both end the entry without links. An n of
    // 0 gets past this test only when min_match is 0.
    if (n < rule->min_match || (rule->max_match && n > rule->max_match)) {
      clear_list(work);
      break;
    }
    if (n == 0) continue;
    // re is lent to source_values_link_rewrite_rule first, so the destination expression goes in
    // only now, once for all copies.
    if (rule->destination_component == URL_COMPONENT_URL_REGEX) reset_match_regex(re, rule->destination_text->buf);
    clear_list(next);
    for (uint64_t i = 0; i < work.n && next.n < NVLINK_GENERATOR_MAX_URLS; i++) {
      for (uint64_t t = 0; t < tuples->stored && next.n < NVLINK_GENERATOR_MAX_URLS; t++) {
        if (get_int_array(tuples->size, (uint32_t)t) == 0) continue;
        // cur is loaded afresh for each tuple because applying a rule changes it.
        load(work, i, cur);
        if (apply_values_link_rewrite_rule(cur, rule, tuples, t, re, scratch)) save(next, cur);
      }
    }
    clear_match_regex(re);
    // Only the struct contents change places, so both lists stay allocated and the caller still
    // frees each once. If no copy was kept, work.n is now 0 and the rule loop ends.
    url_list held = work;
    work = next;
    next = held;
  }
}

}  // namespace

nvlink_generator* new_nvlink_generator(nvcrawler* crawler, model_registry* models) {
  nvlink_generator* g = (nvlink_generator*)alloc_zeroed_mem(sizeof(nvlink_generator));
  if (!g) return nullptr;
  g->crawler = crawler;
  g->models = models;
  g->rule_sets = new_ptr_array(4);
  g->rule_lists = g->rule_sets ? new_ptr_array(4) : nullptr;
  g->lock = g->rule_lists ? new_rw_lock() : nullptr;
  g->regexes = g->lock ? new_regex_pool() : nullptr;
  g->regex_guard = g->regexes ? new_mutex_cond() : nullptr;
  // Each member is made only if the one before it was, so a missing regex_guard stands for any
  // failure above.
  if (!g->regex_guard) {
    free_nvlink_generator(g);
    return nullptr;
  }
  return g;
}

void clear_nvlink_generator(nvlink_generator* gen) {
  write_lock_rw_lock(gen->lock);
  for (uint64_t i = 0; i < gen->count; i++) {
    free_filter_rule_set((filter_rule_set*)get_ptr_array(gen->rule_sets, (uint32_t)i));
    free_link_rewrite_rule_list((link_rewrite_rule_list*)get_ptr_array(gen->rule_lists, (uint32_t)i));
    set_ptr_array(gen->rule_sets, (uint32_t)i, nullptr);
    set_ptr_array(gen->rule_lists, (uint32_t)i, nullptr);
  }
  gen->count = 0;
  write_unlock_rw_lock(gen->lock);
}

void free_nvlink_generator(nvlink_generator* gen) {
  if (!gen) return;
  // Without a lock the generator was only partly built and has no entries yet.
  if (gen->lock) clear_nvlink_generator(gen);
  free_array(gen->rule_sets);
  free_array(gen->rule_lists);
  if (gen->lock) free_rw_lock(gen->lock);
  if (gen->regexes) free_regex_pool(gen->regexes);
  if (gen->regex_guard) free_mutex_cond(gen->regex_guard);
  free_mem(gen);
}

int32_t add_rule_nvlink_generator(nvlink_generator* gen, nvcrawler_filter_rule* rule, link_rewrite_rule_list* list) {
  nvcrawler_filter_rule* adapted = document_form_nvcrawler_filter_rule(rule);
  filter_rule_set* set = adapted ? new_filter_rule_set(gen->models) : nullptr;
  link_rewrite_rule_list* copy = nullptr;
  // Filter and copy are built before the lock is taken, so generating threads wait only while the
  // two slots are written.
  int32_t ok = set && add_rule_filter_rule_set(set, adapted) && (copy = clone_link_rewrite_rule_list(list)) != nullptr;
  free_nvcrawler_filter_rule(adapted);
  if (ok) {
    write_lock_rw_lock(gen->lock);
    uint32_t at = (uint32_t)gen->count;
    ok = set_ptr_array(gen->rule_sets, at, set) && set_ptr_array(gen->rule_lists, at, copy);
    if (ok) gen->count++;
    else set_ptr_array(gen->rule_sets, at, nullptr);
    write_unlock_rw_lock(gen->lock);
  }
  if (!ok) {
    free_filter_rule_set(set);
    free_link_rewrite_rule_list(copy);
  }
  return ok;
}

uint64_t generate_links_nvlink_generator(ptr_array* out, nvlink_generator* gen, nvdoc* page) {
  d_string* form = new_d_string(256);
  d_string* scratch = form ? new_d_string(256) : nullptr;
  match_tuples* tuples = scratch ? new_match_tuples() : nullptr;
  url_http* cur = tuples ? new_url_http() : nullptr;
  d_strings* texts = cur ? new_d_strings(16) : nullptr;
  url_list work{}, next{};
  bool ready = texts && new_list(work) && new_list(next);
  regex* re = nullptr;
  if (ready) {
    lock_mutex_cond(gen->regex_guard);
    re = take_regex_pool(gen->regexes);
    unlock_mutex_cond(gen->regex_guard);
  }
  uint64_t made = 0;
  if (re) {
    uint64_t n = write_item_form_nvdoc(form, page, 0);
    read_lock_rw_lock(gen->lock);
    // The cap is for the page, so texts fills up across entries; once it is full, the remaining
    // entries are not even filtered.
    for (uint64_t e = 0; e < gen->count && texts->count < NVLINK_GENERATOR_MAX_URLS; e++) {
      filter_rule_set* set = (filter_rule_set*)get_ptr_array(gen->rule_sets, (uint32_t)e);
      if (!match_filter_rule_set(set, form->buf, n, FILTER_INPUT_XML)) continue;
      run_entry(work, next, (link_rewrite_rule_list*)get_ptr_array(gen->rule_lists, (uint32_t)e), page, cur, re,
                tuples, scratch);
      // Last URL first; what does not fit under the page's cap is dropped.
      for (uint64_t i = work.n; i-- > 0 && texts->count < NVLINK_GENERATOR_MAX_URLS;)
        append_d_strings(texts, composed(work, i));
    }
    read_unlock_rw_lock(gen->lock);
    lock_mutex_cond(gen->regex_guard);
    // A count that stays the same means the pool did not take the regex back, so it is freed here.
    // Both counts are read under one hold of the guard, or another thread's take or give could
    // falsify the comparison.
    uint32_t held = gen->regexes->count;
    give_regex_pool(gen->regexes, re);
    if (gen->regexes->count == held) free_regex(re);
    unlock_mutex_cond(gen->regex_guard);
    for (uint32_t i = 0; i < texts->count; i++) {
      nvlink* link = new_nvlink(get_url_object_nvdoc(page));
      if (!link) continue;
      set_url_nvlink(link, get_d_strings(nullptr, texts, i));
      // made moves on only when a link is stored, so a failed link leaves no gap in out.
      if (set_ptr_array(out, (uint32_t)made, link)) made++;
      else free_nvlink(link);
    }
  }
  free_list(work);
  free_list(next);
  if (texts) free_d_strings(texts, 0);
  free_url_http(cur);
  free_match_tuples(tuples);
  free_d_string(scratch);
  free_d_string(form);
  return made;
}

void dump_nvlink_generator(nvlink_generator* gen, FILE* out) {
  read_lock_rw_lock(gen->lock);
  fputs(BANNER, out);
  fputs(BANNER, out);
  read_unlock_rw_lock(gen->lock);
}
