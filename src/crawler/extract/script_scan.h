// The script scan of an HTML page: URLs that the page does not carry in link
// attributes, namely meta refresh targets, absolute URLs anywhere in its
// tags and scripts, URL-like string literals in scripts and in event-handler
// attributes. The URLs found go straight to the end of the page's link list
// (not through its link index, so a URL also found in a link element stands
// twice). Every walk is bounded by the bytes it is given. Nothing is reported.
//
// No external script is ever fetched: the scan's inlining pass count is
// always 0.
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;
struct hash_string;
struct nvdoc;

// Work record of one scan.
struct script_scan {
  d_string* page_text;     // the page bytes scanned
  d_string* markup;        // the filtered markup
  d_string* work;          // temporary text of the literal and handler steps
  d_string* page_url;      // the page URL text
  d_string* current_url;   // the URL being built
  uint32_t inline_passes;  // always 0: no external script is inlined
};

// The URLs found, in the order found.
struct url_text_list {
  uint32_t count;
  d_strings* texts;
};

script_scan* new_script_scan(void);
void free_script_scan(script_scan* scan);
url_text_list* new_url_text_list(void);
// Frees the strings and the record; nothing for null.
void free_url_text_list(url_text_list* list);

// Appends the URLs that the scan finds in the page's link-source field to the
// page's link list, skipping those in added and entering each one added
// (without added every URL found is added). Returns 1.
int32_t extract_script_links(nvdoc* doc, hash_string* added);
// Scans n bytes of page read at page_url; non-zero when list holds any URL.
int32_t scan_script_links(const char* page_url, const char* page, uint64_t n, script_scan* scan,
                          url_text_list* list);
// Replaces out with the page's start tags and script elements (see the source).
void filter_markup_script(d_string* out, const char* page, uint64_t n);
// Appends the URL-like string literals of the scan's filtered markup.
void scan_script_literals(url_text_list* list, script_scan* scan);
