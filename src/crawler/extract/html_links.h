// Link extraction from HTML pages, and the crawler-wide table of HTML entity
// names that decodes named references in link values.
//
// The extractor walks the bytes of the page's link-source field once, with
// its stored length: every tag, quote, comment and element walk stops at the
// end of those bytes. Elements are told apart by a fixed name recognizer
// (codes below); anchors, areas, bases and links give their "href", media,
// frames, images and scripts their "src", commands their "icon". Values are
// trimmed, their character references decoded, and resolved against the page
// URL or the last base element seen; each link carries the element's text.
// A page whose meta element named "robots" says "nofollow" or "none" gives no
// links: its author asks robots not to follow them.
//
// Nothing is reported: unbalanced markup never stops the walk.
#pragma once
#include <stdint.h>

struct d_string;
struct hash_string;
struct nvdoc;

// Element-name codes of the recognizer (0: unknown).
enum : uint32_t {
  HTML_TAG_DOCTYPE = 1,
  HTML_TAG_COMMENT = 2,
  HTML_TAG_A = 3,
  HTML_TAG_AREA = 8,
  HTML_TAG_AUDIO = 11,
  HTML_TAG_BASE = 13,
  HTML_TAG_COMMAND = 28,
  HTML_TAG_EMBED = 39,
  HTML_TAG_FRAME = 46,
  HTML_TAG_HEADING = 48,
  HTML_TAG_IFRAME = 55,
  HTML_TAG_IMG = 56,
  HTML_TAG_LINK = 65,
  HTML_TAG_META = 69,
  HTML_TAG_SCRIPT = 89,
  HTML_TAG_SOURCE = 93,
  HTML_TAG_STYLE = 97,
  HTML_TAG_VIDEO = 115,
  HTML_TAG_COUNT = 117,
};

// ---- the entity name table

// The table of named references, built by build_html_entity_table; null before.
extern hash_string* html_entity_table;
// Builds the table from the engine's HTML 4.01 name list, once per process
// under a lock (a second call keeps it). 1 when the table exists afterwards.
int32_t build_html_entity_table(void);
// Frees the table; lookups then give 0 until it is built again.
void free_html_entity_table(void);
// The code point of the entity name (n bytes, case-sensitive); 0 for an
// unknown name or when the table does not exist.
uint32_t lookup_html_entity(const char* name, uint64_t n);

// ---- extraction

// Adds the links of the page's link-source field to doc; with script_flag set
// also runs the script scan. Returns 1 (also without a source field).
int32_t extract_html_links(nvdoc* doc, int32_t script_flag);

// ---- the walk, each bounded by end

// The position after the element name at p (a leading "<" skipped); *code is
// its code, 0 when unknown (the position is then p or p + 1).
const char* recognize_tag_html(const char* p, const char* end, uint32_t* code);
// The position after the start tag that p is inside; *empty (when given) is 1
// when it ended with "/>".
const char* skip_tag_html(int32_t* empty, const char* p, const char* end);
// The position after the element whose name starts at p.
const char* skip_element_html(const char* p, uint32_t code, const char* end);
const char* skip_nested_element_html(const char* p, const char* end);
const char* skip_raw_text_element_html(const char* p, const char* end);
// p at an opening quote: the position after the same quote closing it (or end).
const char* skip_quoted_html(const char* p, const char* end);
// Sets out to the bytes between the quote at p and its closing one; the position after it (or end).
const char* read_quoted_html(d_string* out, const char* p, const char* end);
// Append the text of the element whose name starts at p to out (bytes outside
// tags as they stand); the position after the element.
const char* element_text_html(d_string* out, const char* p, uint32_t code, const char* end);
const char* nested_element_text_html(d_string* out, const char* p, const char* end);

// Decodes "&#ddd;" and "&name;" references of s in place (see the source for
// how codes are written); utf8 when the page's encoding is UTF-8.
void decode_references_html(d_string* s, int32_t utf8);
