// Link extraction: the extractors of plain text, feeds and other XML, and
// Flash movies, the dispatch by document type, and the link extractor object
// that runs every extraction function whose rules a page passes.
//
// Every extractor reads the bytes of the page's link-source field with its
// stored length; without that field (or with an empty field name) it adds
// nothing and returns 1. Links get the page's URL object as their parent.
// Nothing is reported: unreadable feeds and data that is not a movie end the
// extraction quietly.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "crawler/rules/filter_rule.h"

struct model_registry;
struct nvcrawler;
struct nvdoc;
struct ptr_array;
struct rw_lock;
struct u64_array;

// An extraction function: page and the entry's user data; its result is ignored.
typedef int32_t (*link_extraction_fn)(nvdoc* page, void* user_data);

struct nvlink_extractor {
  nvcrawler* crawler;       // borrowed
  uint64_t count;           // entries
  ptr_array* rule_sets;     // filter_rule_set per entry, owned
  u64_array* functions;     // link_extraction_fn per entry (0: none)
  ptr_array* user_data;     // per entry, borrowed
  rw_lock* lock;
  model_registry* models;   // borrowed: the crawler's registry
};

// A compressed movie is inflated to at most its header's file length and never
// past this.
constexpr uint64_t SWF_INFLATE_LIMIT = 64ull << 20;

// New object without entries; null when memory is short.
nvlink_extractor* new_nvlink_extractor(nvcrawler* crawler, model_registry* models);
// Frees the entries, arrays, lock and record; nothing for null.
void free_nvlink_extractor(nvlink_extractor* ex);
// Removes every entry; count 0.
void clear_nvlink_extractor(nvlink_extractor* ex);
// Compiles the document form of rule into the entry of (function, user_data),
// which is made at the end when there is none. Non-zero when compiled in; 0
// (nothing changed) when the rule cannot be compiled or memory is short.
int32_t add_rule_nvlink_extractor(nvlink_extractor* ex, nvcrawler_filter_rule* rule, link_extraction_fn function,
                                  void* user_data);
// Runs, in order, the function of every entry whose rules the page's item form
// passes; nothing when the page's skip_link_extraction is set. Returns 1.
int32_t extract_links_nvlink_extractor(nvlink_extractor* ex, nvdoc* page);
// Prints the banner twice.
void dump_nvlink_extractor(nvlink_extractor* ex, FILE* out);

// By document type: text and octet-stream to the text extractor, the XML types
// to the feed extractor, Flash to the movie extractor, anything else to the
// HTML extractor with the crawler's script flag (0 without a crawler).
int32_t extract_links_by_type(nvdoc* page, nvcrawler* crawler);
// Finds the URLs written in the plain text of page's link-source field (named with
// set_link_source_field_nvdoc): each run that begins with "http://", "https://", "ftp://",
// "ftps://", "mailto:" or "about:" (case aside) and ends before a blank, a line break or a
// quote. Each distinct URL is added to page as a new link whose parent is page's URL. Returns
// the page's link count afterwards; 1 when page has no link-source field or that field is
// absent. unused is ignored and may be null. page must not be null.
int32_t extract_text_links(nvdoc* page, void* unused);
// Links of RSS, Atom and other XML; 1, or 0 when the bytes do not parse or have no root.
int32_t extract_feed_links(nvdoc* page, void* unused);
// http URLs inside the tags of a Flash movie (".swf", or a ".exe" projector);
// the page's link count after; -1 for another URL extension; 0 when the bytes
// hold no movie.
int32_t extract_swf_links(nvdoc* page, void* unused);
