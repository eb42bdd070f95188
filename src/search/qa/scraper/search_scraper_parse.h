// The scrapers' text side, apart from the network: query encoding, markup
// stripping, percent-decoding, and the parsers that turn a result page or a
// result feed held in memory into results. The finish steps of the network
// scrapers call these on the bodies they read; tests, the fuzz target and the
// benchmark call them directly.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct nxml_handler;
struct nxml_parser;
struct search_scraper_results;

// Work state of one parse: temporaries, and for the feeds the event handler,
// the parser context, the text gathered and the current field kind
// (0 none, 1 URL, 2 title, 3 abstract).
struct scraper_parse_work {
  int32_t kind;                   // scraper kind number
  int32_t field;
  d_string* text;
  d_string* a;
  d_string* b;
  nxml_handler* handler;          // feeds only
  nxml_parser* parser;            // feeds only
  search_scraper_results* list;   // of the parse in progress
  const char* base;               // news feed article base, during a parse
};
static_assert(sizeof(scraper_parse_work) == 64);
static_assert(offsetof(scraper_parse_work, text) == 8);
static_assert(offsetof(scraper_parse_work, handler) == 32);
static_assert(offsetof(scraper_parse_work, list) == 48);

// Work state for kind 2 to 6 (the feeds' also takes a use of the XML layer
// and of the parse repository); null for another kind or when no memory.
scraper_parse_work* new_parse_work_search_scraper(int32_t kind);
// Frees it (and gives the feeds' uses back); nothing for null.
void free_parse_work_search_scraper(scraper_parse_work* work);

// Appends query encoded for a URL: blank "+", ASCII letters and digits as
// they are, every other byte "%XX" (upper-case hex).
void append_encoded_query_search_scraper(d_string* out, const char* query);
// out = the n bytes of text without markup: '<' to '>' dropped, tab, line
// feed, carriage return and blank as one blank each, "&#39;" as "'".
void strip_markup_search_scraper(d_string* out, const char* text, uint64_t n);
// out = text with '+' as a blank and "%XX" (two hex digits) as that byte; a
// '%' not followed by two hex digits stays.
void percent_decode_search_scraper(d_string* out, const char* text);

// Adds the results of a page of work's kind (2, 3 or 6) held in the length
// bytes at body; the number added.
uint32_t parse_page_search_scraper(scraper_parse_work* work, const char* body, uint64_t length,
                                   search_scraper_results* list);
// Adds the results of a feed of work's kind (4 or 5), body NUL-terminated;
// base is the news feed's article base. 1 when the feed parsed, else 0 (the
// results seen before the fault stay).
int32_t parse_feed_search_scraper(scraper_parse_work* work, const char* body, const char* base,
                                  search_scraper_results* list);
