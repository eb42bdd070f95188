// nvdoc and nvlink: a crawled document and one of its links.
//
// A document carries named, binary-safe fields (each value is its bytes and one
// NUL after them; the stored length counts only the bytes), the links found in
// it without duplicate URLs, a charset, an encoding and a type code. It leaves
// the crawler in three text forms: the XML item form (body form for rule
// matching, raw form with Base64 content for document servers), the XML link
// form of each link and the file record.
//
// Every CDATA section of the forms escapes "]]>" as "]]]]><![CDATA[>" and the
// mime type and "delete" values have &, < and > escaped, so no field value can
// close an element early and forge another (a link text cannot plant a <url>
// that a rule for another site would then accept).
//
// Neither record has a lock: a document belongs to one thread at a time, a
// link to one thread or one document. The chmap is borrowed and only read.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct chmap;
struct d_string;
struct hash_string;
struct ptr_array;
struct u64_array;
struct url_http;

// Document type codes.
enum : uint32_t {
  NVDOC_TYPE_NONE = 0,
  NVDOC_TYPE_TEXT = 1,
  NVDOC_TYPE_HTML = 2,
  NVDOC_TYPE_TEXT_XML = 3,
  NVDOC_TYPE_XML = 4,
  NVDOC_TYPE_RSS = 5,
  NVDOC_TYPE_OCTET = 6,
  NVDOC_TYPE_FLASH = 7,
  NVDOC_TYPE_ATOM = 8,
};

// Encoding ids the records use.
constexpr uint32_t NVDOC_LATIN1 = 3;
constexpr uint32_t NVDOC_UTF8 = 85;

struct nvdoc {
  url_http* url;                 // owned
  hash_string* field_names;      // name -> field index (ids on: id i is the name of field i)
  ptr_array* field_values;       // d_string per field index
  u64_array* field_lengths;      // byte length per field index
  uint64_t field_count;
  uint32_t skip_link_extraction;
  d_string* link_source_field;   // name of the field the link extractors scan
  hash_string* link_index;       // composed URL text of each link -> its index
  ptr_array* links;              // nvlink, owned
  uint64_t link_count;
  d_string* charset;
  uint32_t encoding;             // of the text fields; 3 at creation
  uint32_t doc_type;
  const chmap* cm;               // borrowed; null: no conversion
};

// Pinned: two accessors are served by shared bodies reading fixed positions
// (depth is the fourth pointer-sized member, encoding the fifteenth 32-bit one).
struct nvlink {
  url_http* parent_url;  // borrowed, may be null
  url_http* url;         // owned
  d_string* text;        // owned
  uint64_t depth;        // 1 at creation
  int64_t seed_id;       // -1: none
  int64_t site_id;       // -1: none
  int64_t url_id;        // -1: none
  uint32_t encoding;     // of text; 85 at creation
};
static_assert(sizeof(nvlink) == 64);
static_assert(offsetof(nvlink, parent_url) == 0);
static_assert(offsetof(nvlink, url) == 8);
static_assert(offsetof(nvlink, text) == 16);
static_assert(offsetof(nvlink, depth) == 24);
static_assert(offsetof(nvlink, seed_id) == 32);
static_assert(offsetof(nvlink, site_id) == 40);
static_assert(offsetof(nvlink, url_id) == 48);
static_assert(offsetof(nvlink, encoding) == 56);

// ---- documents

// A new empty document: no field, no link, an empty URL, encoding 3 (Latin-1)
// and type 0; filled by the crawl or by the setters, freed with free_nvdoc.
// Null when memory is short.
nvdoc* new_nvdoc(void);
// Frees every field and link, empties the tables and arrays (keeping their
// storage), resets the flags, charset, encoding 3 and type 0; keeps url and chmap.
void clear_nvdoc(nvdoc* doc);
// A new document equal to doc: its URL, every field byte for byte and a copy
// of every link, charset, encoding and type; independent of doc and freed with
// free_nvdoc. Null for a null doc or when memory is short.
nvdoc* copy_nvdoc(nvdoc* doc);
// Frees document doc with everything it owns: its fields, its links, its URL
// object and its tables (the borrowed chmap is left alone). Texts and links
// taken from it become invalid. Nothing for null.
void free_nvdoc(nvdoc* doc);

// The document's charset name as last set (for example "utf-8"), owned by the
// document; null when no charset is set (empty). doc must not be null.
const char* get_charset_nvdoc(nvdoc* doc);
// The encoding id of the document's text fields (3 Latin-1 at creation, 85
// UTF-8); doc not null.
uint32_t get_encoding_nvdoc(nvdoc* doc);
// The name of the field the link extractors scan for links ("" when unset:
// nothing is scanned); a text owned by the document. doc not null.
const char* get_link_source_field_nvdoc(nvdoc* doc);
// Returns the type code of the fetched document doc, one of RVQB_NVDOC_TYPE_*: 0 none (at
// creation), 1 text, 2 HTML, 3 text XML, 4 XML, 5 RSS, 6 octet stream, 7 Flash, 8 Atom. doc
// must not be null.
uint32_t get_type_nvdoc(nvdoc* doc);
// How many named fields the document holds (the bound for
// get_field_name_nvdoc's index); doc not null.
uint64_t get_field_count_nvdoc(nvdoc* doc);
// How many links the document holds (the bound for get_link_nvdoc's index);
// doc not null.
uint64_t get_link_count_nvdoc(nvdoc* doc);
// The document's own URL object, owned by the document: read it, or change it
// in place, but never free it. doc must not be null.
url_http* get_url_object_nvdoc(nvdoc* doc);
// The document's URL as full text (scheme, host, port, path and query as its
// URL object composes them), owned by the URL object and valid until the URL
// changes. doc must not be null.
const char* get_url_nvdoc(nvdoc* doc);
// The skip-link-extraction flag: not 0 when the link extractors leave this
// document alone (0 at creation); doc not null.
uint32_t get_skip_link_extraction_nvdoc(nvdoc* doc);

// Sets the document's charset name to a copy of text (null counts as "", which
// get_charset_nvdoc answers as null); doc not null.
void set_charset_nvdoc(nvdoc* doc, const char* text);
// Gives the document the character map that converts to UTF-8 the link texts
// added to it and the body of its item form (null: no conversion); the map is
// borrowed, never freed, and must outlive the document's use. doc not null.
void set_chmap_nvdoc(nvdoc* doc, const chmap* cm);
// Sets the skip-link-extraction flag: value not 0 makes the link extractors
// leave this document alone, 0 lets them scan it; doc not null.
void set_skip_link_extraction_nvdoc(nvdoc* doc, uint32_t value);
// Sets the encoding id of the document's text fields (3 Latin-1, 85 UTF-8),
// the one its body is converted from when the item form is written; nothing
// is converted now. doc not null.
void set_encoding_nvdoc(nvdoc* doc, uint32_t encoding);
// Sets the document's type code, one of NVDOC_TYPE_* (0 none, 1 text, 2 HTML,
// 3 text XML, 4 XML, 5 RSS, 6 octet stream, 7 Flash, 8 Atom); any other value
// is stored as it is. doc must not be null.
void set_type_nvdoc(nvdoc* doc, uint32_t code);
// Sets the name of the field the link extractors scan for links to a copy of
// name (null counts as "": nothing is scanned); doc not null.
void set_link_source_field_nvdoc(nvdoc* doc, const char* name);
// Replaces the document's URL with the URL text (null counts as ""): the URL
// object is emptied and text parsed into it, its raw text kept as given.
// Returns 1. doc must not be null.
int32_t set_url_nvdoc(nvdoc* doc, const char* text);

// ---- fields

// Creates or replaces the field: exactly length bytes (NUL bytes allowed) and a
// NUL. A replaced field keeps its index. 1, or 0 for a null or empty name or
// when memory is short (the document unchanged).
int32_t set_field_nvdoc(nvdoc* doc, const char* name, const void* bytes, uint64_t length);
// The bytes of the document's field name followed by one NUL (the bytes may
// hold NULs themselves: get_field_len_nvdoc gives their length), owned by the
// document and valid until the field changes; null when the field is absent
// or name is null or empty. doc must not be null.
const char* get_field_nvdoc(nvdoc* doc, const char* name);
// The byte length of the document's field name, not counting the NUL after
// it; 0 when the field is absent, is empty, or name is null or empty. doc must
// not be null.
uint64_t get_field_len_nvdoc(nvdoc* doc, const char* name);
// Copies the name of field index into out and returns 1; 0 (out untouched)
// when index is not less than the field count. Names come in index order.
int32_t get_field_name_nvdoc(d_string* out, nvdoc* doc, uint64_t index);

// ---- links

// Takes link: converts its text to UTF-8 first when its encoding is not 85 and
// the document has a chmap (kept as it was when that fails). 1 when taken (the
// document owns it now); 0 when its URL was already there: the new text was
// merged into the existing link ("; " and the text, unless it already occurs
// there) and the caller still owns link.
int32_t add_link_nvdoc(nvdoc* doc, nvlink* link);
// Frees the links from index keep on (the link count becomes keep).
void drop_links_nvdoc(nvdoc* doc, uint64_t keep);
// The document's link number index (from 0, in the order found), still owned
// by the document; null when index is not less than the link count. doc must
// not be null.
nvlink* get_link_nvdoc(nvdoc* doc, uint64_t index);
// Returns the full URL text of link number index (from 0, in the order found) of document doc,
// as composed from the link's URL object; the text belongs to the link and stays valid until
// the link changes or doc is freed. Null when index is not less than the document's link count.
// doc must not be null.
const char* get_link_url_nvdoc(nvdoc* doc, uint64_t index);

// ---- forms

// Replaces out with the document's file record: "QBVER: 1.0", "QBURL: " and
// the raw URL, "QBDATE: " and the local time, then the "request" field (or
// Content-Length and Referer header lines), the "response" field (or the
// "body" field) and two line feeds. Returns out's byte length. out and doc
// must not be null.
uint64_t write_file_record_nvdoc(d_string* out, nvdoc* doc);
// Replaces out with the XML item form: raw 0 the body form, else the raw form; its byte length.
uint64_t write_item_form_nvdoc(d_string* out, nvdoc* doc, uint32_t raw);
// Finds the charset from the Content-Type text (may be null) or, failing that,
// from the raw field by the document type; stores it and returns it (maybe "").
const char* find_charset_nvdoc(nvdoc* doc, const char* content_type);

// ---- links on their own

// A new link with an empty URL and text, depth 1, seed, site and URL ids -1 and
// encoding 85 (UTF-8); parent_url (may be null) is borrowed, not copied, and
// must outlive the link. Freed with free_nvlink. Null when memory is short.
nvlink* new_nvlink(url_http* parent_url);
// Returns link to the state of a new link: its URL object and text emptied (their memory kept),
// no parent URL (the old one is not freed: it was borrowed), depth 1, seed, site and URL ids -1
// and encoding 85 (UTF-8). Nothing for a null link. Returns nothing.
void clear_nvlink(nvlink* link);
// New link copying link's URL, text, depth, seed, site and URL ids and
// encoding, and borrowing its parent URL too; the caller frees it with
// free_nvlink. Null for a null link or when memory is short.
nvlink* copy_nvlink(nvlink* link);
// Frees link with its own URL object and text, then the record; the parent URL
// it borrows is left alone. Never free a link a document holds (the document
// frees its links). Nothing for null.
void free_nvlink(nvlink* link);
// Sets the link's depth, the number of link steps from its seed (1 at
// creation); link not null.
void set_depth_nvlink(nvlink* link, uint64_t depth);
// The link's depth: how many link steps separate it from its seed page (1 at
// creation, as last set by set_depth_nvlink). link must not be null.
uint64_t get_depth_nvlink(nvlink* link);
// The encoding id of the link's text (85 UTF-8 at creation); link not null.
uint32_t get_encoding_nvlink(nvlink* link);
// Sets the encoding id of the link's text to value (an RVQB_ENCODING_* id, 85 for
// UTF-8); the text itself is not converted. link must not be null.
void set_encoding_nvlink(nvlink* link, int32_t value);
// The URL of the page the link was found on, borrowed (never freed by the
// link), or null; link not null.
url_http* get_parent_url_nvlink(nvlink* link);
// Sets the URL of the page the link was found on (null allowed); the link
// borrows it, so it must outlive the link's use. link not null.
void set_parent_url_nvlink(nvlink* link, url_http* parent);
// The link's anchor text, owned by the link and valid until the text changes
// or the link is freed; "" when it has none. link must not be null.
const char* get_text_nvlink(nvlink* link);
// Sets the link's anchor text to a copy of text (null counts as ""); the
// encoding id is left as it is. link not null.
void set_text_nvlink(nvlink* link, const char* text);
// The link's composed URL text (its URL object's stored full text), owned by
// the link; link not null.
const char* get_url_nvlink(nvlink* link);
// Sorts the query parameters of link's URL by name, so that equal URLs with
// parameters in another order compare equal; a URL already sorted is left.
// Returns 1. link must not be null.
int32_t sort_query_nvlink(nvlink* link);
// 0 when text equals the text url was parsed from (nothing changes); else
// empties url, parses text into it and returns 1.
int32_t set_url_nvlink(nvlink* link, const char* text);
// Replaces out with link's XML link form: "<link>", the parent URL (when
// there is one), URL and text as CDATA elements, and "</link>" with no line end
// after it; returns out's byte length. out and link must not be null.
uint64_t write_link_form_nvlink(d_string* out, nvlink* link);
int64_t get_seed_id_nvlink(nvlink* link);
void set_seed_id_nvlink(nvlink* link, int64_t id);
int64_t get_site_id_nvlink(nvlink* link);
void set_site_id_nvlink(nvlink* link, int64_t id);
int64_t get_url_id_nvlink(nvlink* link);
void set_url_id_nvlink(nvlink* link, int64_t id);
