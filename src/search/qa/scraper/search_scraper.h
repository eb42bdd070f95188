// search_scraper: sends a query text to an outside search service and turns
// its answer into a result list (URL, title, abstract per result). Five kinds
// talk HTTP/1.0 (two XML result feeds, three HTML result pages); the fake
// kind reads a canned-results file. A network search runs in two halves: the
// start sends the request, and the first count or item call on the list reads
// and parses the answer, so several searches can be in flight at once.
//
// Endpoints: each network kind needs "http://host[:port]" from
// set_endpoint_search_scraper, or else from the environment variable
// QB_SEARCH_SCRAPER_ENDPOINT_<kind number> (kind numbers below); without one
// its start gives -1. The kind's fixed path and query keys follow it.
// The news feed's article links are "<article base>/<link>", the article base
// being set_article_base_search_scraper's text, else
// QB_SEARCH_SCRAPER_ARTICLE_BASE, else the news feed's endpoint.
//
// Feeds follow at most 5 redirects, only to http locations on their
// endpoint's host; anything else ends the search with -1. Pages follow none.
// A page or feed that does not parse leaves the list empty; nothing here reads
// past a body. Settings are process-wide and unlocked: set them before use.
//
// A scraper and its lists belong to one caller; nothing is locked. A list
// with a search pending gives its request state back to the scraper when it
// is cleared, restarted or freed: free such lists before their scraper.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_strings;
struct search_scraper;
struct search_scraper_results;

typedef int32_t (*search_scraper_release_fn)(search_scraper* scraper);
typedef int32_t (*search_scraper_start_fn)(search_scraper* scraper, const char* query, search_scraper_results* list);
typedef int32_t (*search_scraper_finish_fn)(search_scraper_results* list);

struct search_scraper {
  void* data;                       // the kind's private record
  search_scraper_release_fn release;
  search_scraper_start_fn start;
  search_scraper_finish_fn finish;  // null for the fake kind
};
static_assert(sizeof(search_scraper) == 32);
static_assert(offsetof(search_scraper, data) == 0);
static_assert(offsetof(search_scraper, release) == 8);
static_assert(offsetof(search_scraper, start) == 16);
static_assert(offsetof(search_scraper, finish) == 24);

struct search_scraper_results {
  search_scraper_finish_fn pending_finish;  // null when nothing is pending
  void* pending_state;                      // the network search in flight
  uint32_t count;
  d_strings* urls;
  d_strings* titles;
  d_strings* abstracts;
};
static_assert(sizeof(search_scraper_results) == 48);
static_assert(offsetof(search_scraper_results, pending_finish) == 0);
static_assert(offsetof(search_scraper_results, pending_state) == 8);
static_assert(offsetof(search_scraper_results, count) == 16);
static_assert(offsetof(search_scraper_results, urls) == 24);
static_assert(offsetof(search_scraper_results, titles) == 32);
static_assert(offsetof(search_scraper_results, abstracts) == 40);

// Kind numbers (also the endpoint variables' suffixes).
enum : int32_t {
  SCRAPER_FAKE = 1,
  SCRAPER_WEB_DIV = 2,
  SCRAPER_NEWS_TABLE = 3,
  SCRAPER_WEB_XML = 4,
  SCRAPER_NEWS_XML = 5,
  SCRAPER_WEB_P = 6,
};

// ---- constructors: null when no memory

// A new news-feed scraper (kind 5): sends a query over HTTP/1.0 to the news
// search service and reads its XML result feed, each item's "title-url"
// (under the article base) as URL, "title" and "description"; the endpoint comes from
// QB_SEARCH_SCRAPER_ENDPOINT_5 and the article base from
// QB_SEARCH_SCRAPER_ARTICLE_BASE (else the endpoint). Freed with
// free_search_scraper; null when no memory.
search_scraper* new_news_xml_search_scraper(void);
// A new web-feed scraper (kind 4): sends a query over HTTP/1.0 to the web
// search service and reads its XML result feed, each item's "url", "title"
// and "description" as URL, title and abstract; the endpoint comes from QB_SEARCH_SCRAPER_ENDPOINT_4. Freed with
// free_search_scraper; null when no memory.
search_scraper* new_web_xml_search_scraper(void);
// A new web-page scraper (kind 6): sends a query over HTTP/1.0 to the web
// search service and reads the results from its HTML result page laid out in
// paragraphs; the endpoint comes from QB_SEARCH_SCRAPER_ENDPOINT_6. Freed with
// free_search_scraper; null when no memory.
search_scraper* new_web_p_search_scraper(void);
// A new fake scraper (kind 1): each search ignores its query and reads canned
// results from its results file, lines "URL=...", "TTL=..." and "ABS=..." (an
// ABS line ends a result). No file is set at creation: a search then warns
// "%s: cannot open file\n" with an empty name and gives -1. Freed with free_search_scraper; null
// when no memory.
search_scraper* new_fake_search_scraper(void);
// A new news-table scraper (kind 3): sends a query over HTTP/1.0 to the news
// search service and reads the results from its HTML result page laid out as
// a table; the endpoint comes from QB_SEARCH_SCRAPER_ENDPOINT_3. Freed with
// free_search_scraper; null when no memory.
search_scraper* new_news_table_search_scraper(void);
// A new web-division scraper (kind 2): sends a query over HTTP/1.0 to the web
// search service and reads the results from its HTML result page laid out in
// divisions; the endpoint comes from QB_SEARCH_SCRAPER_ENDPOINT_2. Freed with
// free_search_scraper; null when no memory.
search_scraper* new_web_div_search_scraper(void);
// The constructor of kind 1 to 6; null for another kind.
search_scraper* new_kind_search_scraper(int32_t kind);

// Frees the search scraper: runs its own release operation first (which frees its private
// data), then frees the record. Returns the release operation's result (0 when it has none
// or for a null scraper).
int32_t free_search_scraper(search_scraper* scraper);
// Empties list, makes scraper's finish pending on it and runs the start:
// its result (0 without one), -1 when it fails.
int32_t start_search_search_scraper(search_scraper* scraper, const char* query, search_scraper_results* list);
// Stores the canned-results file name of a fake scraper; a null name reports
// (code 0) and changes nothing.
void set_file_fake_search_scraper(search_scraper* scraper, const char* name);

// ---- settings

// Sets the endpoint of network kind 2 to 6 ("http://host[:port]"); null forgets it.
void set_endpoint_search_scraper(int32_t kind, const char* endpoint);
// Sets the news feed's article base address; null forgets it.
void set_article_base_search_scraper(const char* base);
// Sets the text sent as one page kind's User-Agent and as the web feed's
// invocationType; null restores "rvqb-search-scraper".
void set_agent_search_scraper(const char* agent);

// ---- result lists

// A new empty list of search scraper results (room for 32; each result a URL, a title and
// an abstract), for start_search_search_scraper to fill. Free it with
// free_search_scraper_results. Null when no memory.
search_scraper_results* new_search_scraper_results(void);
// Count 0, lists emptied, nothing pending: a pending search is dropped and
// its request state (connection closed) goes back to its scraper. 0.
int32_t clear_search_scraper_results(search_scraper_results* list);
// Frees the scraper result list with its URLs, titles and abstracts; a search still
// pending on it is dropped first and its request state (connection closed) goes back to
// its scraper. Returns 0, also for null.
int32_t free_search_scraper_results(search_scraper_results* list);
// The number of results (URL, title, abstract) the scraper result list holds; a network
// search still pending on it is completed first, which may wait on the network. 0 for a
// null list.
uint32_t count_search_scraper_results(search_scraper_results* list);
// The abstract of result i (from 0) of the scraper's result list; "" past the
// results or for a null list. A search still pending on the list is completed
// first. The list owns the text; it stays valid until the list changes.
const char* get_abstract_search_scraper_results(search_scraper_results* list, uint32_t i);
// The title of result i (from 0) of the scraper's result list; "" past the
// results or for a null list. A search still pending on the list is completed
// first. The list owns the text; it stays valid until the list changes.
const char* get_title_search_scraper_results(search_scraper_results* list, uint32_t i);
// The URL of result i (from 0) of the scraper's result list; "" past the
// results or for a null list. A search still pending on the list is completed
// first. The list owns the text; it stays valid until the list changes.
const char* get_url_search_scraper_results(search_scraper_results* list, uint32_t i);

// A new result at the end with empty texts: 1, or 0 when no memory.
int32_t add_search_scraper_results(search_scraper_results* list);
// Set a text of the last result: 1, or 0 without one or when no memory.
int32_t set_url_search_scraper_results(search_scraper_results* list, const char* text);
int32_t set_title_search_scraper_results(search_scraper_results* list, const char* text);
int32_t set_abstract_search_scraper_results(search_scraper_results* list, const char* text);

// Free request states held by a network scraper; 0 for the fake kind.
uint32_t count_free_states_search_scraper(search_scraper* scraper);
