// feed_items_processor: the document processor that turns an RSS or Atom
// feed into one document per item or entry.
//
// Each item document holds the item's child nodes under a new "item" root
// (serialized with its XML declaration) in "body", the whole feed in "raw",
// the feed's URL in "feed_url", the item's link as its URL and type 4. Links
// are extracted once, from the whole feed: the first item document's
// link-source field is "raw", every later one skips link extraction.
//
// A document without "raw", of a type other than 3, 4, 5 or 8, that does not
// parse, or that is no RSS or Atom 1.0 feed passes through as one copy.
// No state: any number of threads may run it at once.
#pragma once
#include <stdint.h>

struct nvdoc;
struct ptr_array;

// Puts the documents made from doc at out[0..n) and returns n: the item
// documents (0 for a feed without items) or one copy of doc.
uint64_t feed_items_processor(ptr_array* out, nvdoc* doc, void* user);
