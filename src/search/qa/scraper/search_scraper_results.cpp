// Result lists: three string lists read by index, and the pending half of a
// search that the first read completes.
#include "search/qa/scraper/search_scraper.h"
#include "search/qa/scraper/search_scraper_state.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"

// Keeps search results as three string lists that share one index, together with the finish
// function and request state that a started search leaves pending. Reading the count or an item
// runs that finish first, so the work of an unread search is done at its first read. A writer
// appends an empty row with add_search_scraper_results and then fills that last row through the
// setters. Clearing or freeing a list drops an unread search instead of completing it.
search_scraper_results* new_search_scraper_results(void) {
  search_scraper_results* l = (search_scraper_results*)alloc_zeroed_mem(sizeof(search_scraper_results));
  if (!l) return nullptr;
  // A half-built list can go to the free function, because clearing tests each list pointer for
  // null.
  if (!(l->urls = new_d_strings(32)) || !(l->titles = new_d_strings(32)) || !(l->abstracts = new_d_strings(32))) {
    free_search_scraper_results(l);
    return nullptr;
  }
  return l;
}

int32_t clear_search_scraper_results(search_scraper_results* l) {
  if (!l) return 0;
  // A search nobody will finish still holds a connection and a request state:
  // close the one and give the other back, or both leak with every clear.
  if (l->pending_state) drop_request_state_search_scraper(l->pending_state);
  l->pending_state = nullptr;
  l->pending_finish = nullptr;
  l->count = 0;
  if (l->urls) clear_d_strings(l->urls);
  if (l->titles) clear_d_strings(l->titles);
  if (l->abstracts) clear_d_strings(l->abstracts);
  return 0;
}

int32_t free_search_scraper_results(search_scraper_results* l) {
  if (!l) return 0;
  clear_search_scraper_results(l);
  free_d_strings(l->urls, 0);
  free_d_strings(l->titles, 0);
  free_d_strings(l->abstracts, 0);
  free_mem(l);
  return 0;
}

namespace {
void complete(search_scraper_results* l) {
  search_scraper_finish_fn finish = l->pending_finish;
  if (!finish) return;
  // Taken off the list before the call, so a finish that itself reads the count or an item does
  // not start itself again.
  l->pending_finish = nullptr;
  finish(l);
}

const char* item(search_scraper_results* l, d_strings* texts, uint32_t i) {
  if (!l) return "";
  complete(l);
  return get_d_strings(nullptr, texts, i);
}
}  // namespace

uint32_t count_search_scraper_results(search_scraper_results* l) {
  if (!l) return 0;
  complete(l);
  return l->count;
}

const char* get_abstract_search_scraper_results(search_scraper_results* l, uint32_t i) {
  return item(l, l ? l->abstracts : nullptr, i);
}
const char* get_title_search_scraper_results(search_scraper_results* l, uint32_t i) {
  return item(l, l ? l->titles : nullptr, i);
}
const char* get_url_search_scraper_results(search_scraper_results* l, uint32_t i) {
  return item(l, l ? l->urls : nullptr, i);
}

int32_t add_search_scraper_results(search_scraper_results* l) {
  if (!l) return 0;
  uint32_t n = l->count;
  // Each new row starts as three empty strings, so a field that is never set reads as empty and
  // not as text from an earlier search. The count moves only when all three lists took the row.
  if (!set_d_strings(l->urls, n, "") || !set_d_strings(l->titles, n, "") || !set_d_strings(l->abstracts, n, ""))
    return 0;
  l->count = n + 1;
  return 1;
}

namespace {
int32_t set_last(search_scraper_results* l, d_strings* texts, const char* text) {
  // The setters write row count - 1 and refuse when no row was added. They use the count field
  // directly, so they never trigger a pending finish.
  if (!l || l->count == 0 || !text) return 0;
  return set_d_strings(texts, l->count - 1, text);
}
}  // namespace

int32_t set_url_search_scraper_results(search_scraper_results* l, const char* text) {
  return set_last(l, l ? l->urls : nullptr, text);
}
int32_t set_title_search_scraper_results(search_scraper_results* l, const char* text) {
  return set_last(l, l ? l->titles : nullptr, text);
}
int32_t set_abstract_search_scraper_results(search_scraper_results* l, const char* text) {
  return set_last(l, l ? l->abstracts : nullptr, text);
}
