/*
 * Holds a fetched document as named binary fields and a list of links, and writes it out as a file
 * record or as XML. The field name table maps a name to an index, and that index leads to the
 * value and its length in two parallel arrays, so the three must grow in step. Links are found
 * again by URL text through an index into the link array; a second link to the same URL adds its
 * text to the first. The character map and encoding, set from outside, govern conversion to UTF-8,
 * so they have to be set before links are added or the item form is written.
 */
#include "crawler/document/nvdoc.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "encoding/chmap/chmap_convert.h"
#include "crawler/extract/charset.h"
#include "containers/hash/hash_string.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/runtime/text_helpers.h"

namespace {

// Stands for "not found" here and in find_hash_string's answers; real field indexes are kept below
// it.
constexpr uint32_t ABSENT = 100000000;

// Appends n bytes of text inside a CDATA section, every "]]>" split across two sections.
void append_cdata(d_string* out, const char* text, uint64_t n) {
  uint64_t from = 0;
  // Written as i + 2 < n because n - 2 would wrap around for texts shorter than two bytes.
  for (uint64_t i = 0; i + 2 < n; i++) {
    if (text[i] != ']' || text[i + 1] != ']' || text[i + 2] != '>') continue;
    // The cut falls between "]]" and ">": a]]>b is written as a]], then the closing and reopening
    // marks, then >b. A reader that joins the two sections gets the text back unchanged.
    append_bytes_d_string(out, text + from, i + 2 - from);
    append_bytes_d_string(out, "]]><![CDATA[", 12);
    from = i + 2;
    i += 1;
  }
  append_bytes_d_string(out, text + from, n - from);
}

// Appends "<open><![CDATA[" text "]]></close>\n".
void append_cdata_element(d_string* out, const char* element, const char* text, uint64_t n) {
  append_printf_d_string(out, "<%s><![CDATA[", element);
  append_cdata(out, text, n);
  append_printf_d_string(out, "]]></%s>\n", element);
}

// Appends text with &, < and > written as entities.
void append_escaped(d_string* out, const char* text) {
  for (const char* p = text; *p; p++) {
    if (*p == '&') append_bytes_d_string(out, "&amp;", 5);
    else if (*p == '<') append_bytes_d_string(out, "&lt;", 4);
    else if (*p == '>') append_bytes_d_string(out, "&gt;", 4);
    else append_char_d_string(out, *p);
  }
}

// Index of the field name, or ABSENT.
uint32_t field_index(nvdoc* doc, const char* name) {
  if (!name || !*name) return ABSENT;
  uint32_t i = find_hash_string(name, doc->field_names);
  // The bound also turns away the not-found answer, since set_field_nvdoc keeps field_count below
  // ABSENT.
  return i < doc->field_count ? i : ABSENT;
}

d_string* field_value(nvdoc* doc, uint32_t i) { return (d_string*)get_ptr_array(doc->field_values, i); }

// Places n bytes at pos of out, which keeps room for 32 bytes more; returns the new end.
uint64_t place(d_string* out, uint64_t pos, const void* bytes, uint64_t n) {
  if (!reserve_d_string(out, pos + n + 32)) return pos;
  write_at_d_string(out, pos, bytes, n);
  set_len_d_string(out, pos + n);
  out->buf[pos + n] = 0;
  return pos + n;
}

// Takes link at the end of the list, its URL text mapped to that position.
int32_t take_link(nvdoc* doc, nvlink* link, const char* url_text) {
  // The array slot is filled before the index, so the index never names a position that could not
  // be stored.
  if (!set_ptr_array(doc->links, (uint32_t)doc->link_count, link)) return 0;
  uint32_t before = doc->link_index->count;
  if (find_hash_string(url_text, doc->link_index) == ABSENT) {
    // An unchanged count means that the new entry did not go in, so the link is given back to the
    // caller. An empty URL text is let through without an entry.
    if (set_hash_string(doc->link_index, url_text, (uint32_t)doc->link_count) == before && *url_text) {
      set_ptr_array(doc->links, (uint32_t)doc->link_count, nullptr);
      return 0;
    }
  } else {
    // The text is indexed but its entry no longer leads to a link with that URL, so it is pointed
    // at the new one.
    update_hash_string(doc->link_index, url_text, (uint32_t)doc->link_count);
  }
  doc->link_count++;
  return 1;
}

// The adding rule without re-encoding: 1 taken, 0 merged into an existing link.
int32_t enter_link(nvdoc* doc, nvlink* link) {
  const char* url_text = get_text_url_http(nullptr, link->url);
  uint32_t at = find_hash_string(url_text, doc->link_index);
  if (at == ABSENT || at >= doc->link_count) return take_link(doc, link, url_text);
  nvlink* old = (nvlink*)get_ptr_array(doc->links, at);
  // A link's URL can be changed after it was entered, which the index does not notice. Comparing
  // the texts keeps a new link from being merged into one that now points elsewhere.
  if (!old || strcmp(get_text_url_http(nullptr, old->url), url_text) != 0) return take_link(doc, link, url_text);
  // Link text "Start" merged into "Home" gives "Home; Start". Text already contained in the old
  // one, empty text included, adds nothing.
  if (!strstr(old->text->buf, link->text->buf)) append_printf_d_string(old->text, "; %s", link->text->buf);
  return 0;
}

}  // namespace

// ---- documents

nvdoc* new_nvdoc(void) {
  nvdoc* doc = (nvdoc*)alloc_zeroed_mem(sizeof(nvdoc));
  if (!doc) return nullptr;
  doc->url = new_url_http();
  doc->field_names = new_hash_string(6, 0);
  // Ids let a name be fetched by its index, which copying and get_field_name_nvdoc depend on; the
  // check of id_offsets below confirms they were set up.
  if (doc->field_names) enable_ids_hash_string(doc->field_names);
  doc->field_values = new_ptr_array(6);
  doc->field_lengths = new_u64_array(6);
  doc->link_source_field = new_d_string(32);
  doc->link_index = new_hash_string(64, 0);
  doc->links = new_ptr_array(64);
  doc->charset = new_d_string(32);
  doc->encoding = NVDOC_LATIN1;
  if (!doc->url || !doc->field_names || !doc->field_names->id_offsets || !doc->field_values || !doc->field_lengths ||
      !doc->link_source_field || !doc->link_index || !doc->links || !doc->charset) {
    free_nvdoc(doc);
    return nullptr;
  }
  return doc;
}

// Empties fields and links for reuse but leaves the URL and the character map as they are. The
// null checks are needed because new_nvdoc may pass a half-built document through free_nvdoc.
void clear_nvdoc(nvdoc* doc) {
  if (!doc) return;
  for (uint64_t i = 0; i < doc->field_count; i++) {
    free_d_string(field_value(doc, (uint32_t)i));
    set_ptr_array(doc->field_values, (uint32_t)i, nullptr);
  }
  for (uint64_t i = 0; i < doc->link_count; i++) {
    free_nvlink((nvlink*)get_ptr_array(doc->links, (uint32_t)i));
    set_ptr_array(doc->links, (uint32_t)i, nullptr);
  }
  if (doc->field_names) clear_hash_string(doc->field_names);
  if (doc->link_index) clear_hash_string(doc->link_index);
  if (doc->field_lengths) clear_u64_array(doc->field_lengths);
  doc->field_count = 0;
  doc->link_count = 0;
  doc->skip_link_extraction = 0;
  if (doc->link_source_field) reset_d_string(doc->link_source_field);
  if (doc->charset) reset_d_string(doc->charset);
  doc->encoding = NVDOC_LATIN1;
  doc->doc_type = NVDOC_TYPE_NONE;
}

void free_nvdoc(nvdoc* doc) {
  if (!doc) return;
  // Goes first because the strings and links are reached through the arrays freed below. The
  // character map is not freed, since the document only borrows it.
  clear_nvdoc(doc);
  free_url_http(doc->url);
  free_hash_string(doc->field_names);
  free_array(doc->field_values);
  free_u64_array(doc->field_lengths);
  free_d_string(doc->link_source_field);
  free_hash_string(doc->link_index);
  free_array(doc->links);
  free_d_string(doc->charset);
  free_mem(doc);
}

nvdoc* copy_nvdoc(nvdoc* doc) {
  if (!doc) return nullptr;
  nvdoc* c = new_nvdoc();
  if (!c) return nullptr;
  copy_url_http(doc->url, c->url);
  // Field i of the copy is field i of the source: names enter in index order.
  d_string* name = new_d_string(32);
  if (!name) {
    free_nvdoc(c);
    return nullptr;
  }
  for (uint64_t i = 0; i < doc->field_count; i++) {
    d_string* from = field_value(doc, (uint32_t)i);
    // The stored length is used rather than the string's end, so binary values are copied whole.
    uint64_t n = get_u64_array(doc->field_lengths, i);
    if (get_key_hash_string(name, (uint32_t)i, doc->field_names) != 1 || !from ||
        !set_field_nvdoc(c, name->buf, from->buf, n)) {
      free_d_string(name);
      free_nvdoc(c);
      return nullptr;
    }
  }
  free_d_string(name);
  c->skip_link_extraction = doc->skip_link_extraction;
  set_d_string(c->link_source_field, doc->link_source_field->buf);
  for (uint64_t i = 0; i < doc->link_count; i++) {
    nvlink* l = copy_nvlink((nvlink*)get_ptr_array(doc->links, (uint32_t)i));
    if (!l) {
      free_nvdoc(c);
      return nullptr;
    }
    // Links enter without conversion, as copy_nvlink keeps their text and encoding together.
    // Should two source links have come to share a URL, they are merged here and the copy has
    // fewer links.
    if (!enter_link(c, l)) free_nvlink(l);
  }
  set_d_string(c->charset, doc->charset->buf);
  c->encoding = doc->encoding;
  c->doc_type = doc->doc_type;
  c->cm = doc->cm;
  return c;
}

// Null stands for an unknown charset here, while find_charset_nvdoc returns an empty string in
// that case.
const char* get_charset_nvdoc(nvdoc* doc) { return doc->charset->len ? doc->charset->buf : nullptr; }
uint32_t get_encoding_nvdoc(nvdoc* doc) { return doc->encoding; }
const char* get_link_source_field_nvdoc(nvdoc* doc) { return doc->link_source_field->buf; }
uint32_t get_type_nvdoc(nvdoc* doc) { return doc->doc_type; }
uint64_t get_field_count_nvdoc(nvdoc* doc) { return doc->field_count; }
uint64_t get_link_count_nvdoc(nvdoc* doc) { return doc->link_count; }
url_http* get_url_object_nvdoc(nvdoc* doc) { return doc->url; }
const char* get_url_nvdoc(nvdoc* doc) { return get_text_url_http(nullptr, doc->url); }
uint32_t get_skip_link_extraction_nvdoc(nvdoc* doc) { return doc->skip_link_extraction; }

void set_charset_nvdoc(nvdoc* doc, const char* text) { set_d_string(doc->charset, text ? text : ""); }
// Only the pointer is kept, and copies of the document share it, so the map must outlive them all.
void set_chmap_nvdoc(nvdoc* doc, const chmap* cm) { doc->cm = cm; }
void set_skip_link_extraction_nvdoc(nvdoc* doc, uint32_t value) { doc->skip_link_extraction = value; }
void set_encoding_nvdoc(nvdoc* doc, uint32_t encoding) { doc->encoding = encoding; }
void set_type_nvdoc(nvdoc* doc, uint32_t code) { doc->doc_type = code; }
void set_link_source_field_nvdoc(nvdoc* doc, const char* name) { set_d_string(doc->link_source_field, name ? name : ""); }
int32_t set_url_nvdoc(nvdoc* doc, const char* text) { return reparse_url_http(doc->url, text ? text : ""); }

// ---- fields

int32_t set_field_nvdoc(nvdoc* doc, const char* name, const void* bytes, uint64_t length) {
  if (!doc || !name || !*name || (!bytes && length)) return 0;
  if (!bytes) bytes = "";
  uint32_t i = field_index(doc, name);
  if (i != ABSENT) {
    d_string* v = field_value(doc, i);
    // Room is made first, so a shortage of memory returns before the old value or its length is
    // touched.
    if (!reserve_d_string(v, length + 1)) return 0;
    set_bytes_d_string(v, bytes, length);
    set_u64_array(doc->field_lengths, i, length);
    return 1;
  }
  // Keeps each index below ABSENT, so that the two cannot be confused.
  if (doc->field_count >= ABSENT - 1) return 0;
  d_string* v = new_d_string(length + 8);
  if (!v) return 0;
  set_bytes_d_string(v, bytes, length);
  uint32_t at = (uint32_t)doc->field_count;
  if (!set_ptr_array(doc->field_values, at, v) || !set_u64_array(doc->field_lengths, at, length)) {
    set_ptr_array(doc->field_values, at, nullptr);
    free_d_string(v);
    return 0;
  }
  // The name goes in last, when value and length are in place. The table must then hold exactly
  // one name more than before: the field at index 4 has to bring it to 5. Anything else is undone,
  // or names and indexes would drift apart.
  if (set_hash_string(doc->field_names, name, at) != at + 1) {
    set_ptr_array(doc->field_values, at, nullptr);
    free_d_string(v);
    return 0;
  }
  doc->field_count++;
  return 1;
}

// Null means no such field, while an empty field gives an empty string. The pointer leads into the
// document and should not be used after the field is set again; values with NULs inside need
// get_field_len_nvdoc as well.
const char* get_field_nvdoc(nvdoc* doc, const char* name) {
  uint32_t i = field_index(doc, name);
  return i == ABSENT ? nullptr : field_value(doc, i)->buf;
}

uint64_t get_field_len_nvdoc(nvdoc* doc, const char* name) {
  uint32_t i = field_index(doc, name);
  return i == ABSENT ? 0 : get_u64_array(doc->field_lengths, i);
}

int32_t get_field_name_nvdoc(d_string* out, nvdoc* doc, uint64_t index) {
  if (index >= doc->field_count) return 0;
  return get_key_hash_string(out, (uint32_t)index, doc->field_names) == 1;
}

// ---- links

int32_t add_link_nvdoc(nvdoc* doc, nvlink* link) {
  if (!doc || !link) return 0;
  if (link->encoding != NVDOC_UTF8 && doc->cm) {
    d_string* converted = new_d_string(link->text->len * 2 + 8);
    if (converted && map_map_chmap(converted, link->text->buf, NVDOC_UTF8, link->encoding, doc->cm)) {
      set_d_string(link->text, converted->buf);
      link->encoding = NVDOC_UTF8;
    }
    free_d_string(converted);
  }
  return enter_link(doc, link);
}

// Keeps the first keep links: with 12 links and keep 10, those at 10 and 11 are freed. The index
// is then rebuilt, because the freed positions will be given to later links.
void drop_links_nvdoc(nvdoc* doc, uint64_t keep) {
  if (!doc || keep >= doc->link_count) return;
  for (uint64_t i = keep; i < doc->link_count; i++) {
    free_nvlink((nvlink*)get_ptr_array(doc->links, (uint32_t)i));
    set_ptr_array(doc->links, (uint32_t)i, nullptr);
  }
  doc->link_count = keep;
  // The index names the kept links only.
  clear_hash_string(doc->link_index);
  for (uint64_t i = 0; i < keep; i++) {
    nvlink* l = (nvlink*)get_ptr_array(doc->links, (uint32_t)i);
    if (l) set_hash_string(doc->link_index, get_text_url_http(nullptr, l->url), (uint32_t)i);
  }
}

// The link remains the document's. Changing its URL through this pointer does not update the link
// index.
nvlink* get_link_nvdoc(nvdoc* doc, uint64_t index) {
  return index < doc->link_count ? (nvlink*)get_ptr_array(doc->links, (uint32_t)index) : nullptr;
}

const char* get_link_url_nvdoc(nvdoc* doc, uint64_t index) {
  nvlink* l = get_link_nvdoc(doc, index);
  return l ? get_text_url_http(nullptr, l->url) : nullptr;
}

// ---- forms

uint64_t write_file_record_nvdoc(d_string* out, nvdoc* doc) {
  reset_d_string(out);
  set_len_d_string(out, 0);
  time_t now = time(nullptr);
  struct tm local;
  char when[64] = "";
  // The ctime text: English names whatever the host's locale, its own line end.
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (localtime_r(&now, &local))
    snprintf(when, sizeof when, "%s %s %2d %02d:%02d:%02d %d\n", days[local.tm_wday % 7], months[local.tm_mon % 12],
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
  append_printf_d_string(out, "QBVER: 1.0\nQBURL: %s\n", get_raw_text_url_http(doc->url));
  // The time text ends in a line feed of its own, so an empty line follows the date and closes the
  // header.
  append_printf_d_string(out, "QBDATE: %s\n", when);
  uint64_t at = out->len;
  uint32_t i = field_index(doc, "request");
  uint64_t n = i == ABSENT ? 0 : get_u64_array(doc->field_lengths, i);
  if (n) {
    at = place(out, at, field_value(doc, i)->buf, n);
  } else {
    const char* feed = get_field_nvdoc(doc, "feed_url");
    append_printf_d_string(out, "Content-Length: %lu\r\n", (unsigned long)get_field_len_nvdoc(doc, "body"));
    append_printf_d_string(out, "Referer: %s\r\n\r\n", feed && get_field_len_nvdoc(doc, "feed_url") ? feed : "");
    // The printf calls moved the end of out, so the position must be read again before the next
    // piece is placed.
    at = out->len;
  }
  i = field_index(doc, "response");
  n = i == ABSENT ? 0 : get_u64_array(doc->field_lengths, i);
  if (n) {
    at = place(out, at, field_value(doc, i)->buf, n);
  } else {
    i = field_index(doc, "body");
    n = i == ABSENT ? 0 : get_u64_array(doc->field_lengths, i);
    if (n) at = place(out, at, field_value(doc, i)->buf, n);
  }
  at = place(out, at, "\n\n", 2);
  return out->len;
}

// Takes the content from the body field, or from the raw field when body is missing or empty. With
// raw zero it is written as UTF-8 text up to its first NUL; otherwise all its bytes are encoded,
// so nothing is lost. The mimetype element follows the body but precedes the raw content.
uint64_t write_item_form_nvdoc(d_string* out, nvdoc* doc, uint32_t raw) {
  reset_d_string(out);
  set_len_d_string(out, 0);
  const char* content = nullptr;
  uint64_t length = 0;
  uint32_t i = field_index(doc, "body");
  if (i != ABSENT && get_u64_array(doc->field_lengths, i)) {
    content = field_value(doc, i)->buf;
    length = get_u64_array(doc->field_lengths, i);
  } else if ((i = field_index(doc, "raw")) != ABSENT) {
    content = field_value(doc, i)->buf;
    length = get_u64_array(doc->field_lengths, i);
  }
  const char* mime = get_field_nvdoc(doc, "contenttype");
  if (!mime) mime = "";
  const char* url = get_text_url_http(nullptr, doc->url);
  append_bytes_d_string(out, "<item>\n", 7);
  // Inside CDATA the ampersands of a query string need no escaping.
  append_cdata_element(out, "id", url, strlen(url));
  d_string* scratch = new_d_string(64);
  if (!raw) {
    const char* text = content ? content : "";
    // Text in another encoding is converted when a map is set. If that cannot be done, the
    // original bytes are written as they are.
    if (scratch && doc->encoding != NVDOC_UTF8 && doc->cm && *text &&
        map_map_chmap(scratch, text, NVDOC_UTF8, doc->encoding, doc->cm))
      text = scratch->buf;
    append_cdata_element(out, "body", text, strlen(text));
    append_bytes_d_string(out, "<mimetype>", 10);
    append_escaped(out, mime);
    append_bytes_d_string(out, "</mimetype>\n", 12);
  } else {
    append_bytes_d_string(out, "<mimetype>", 10);
    append_escaped(out, mime);
    append_bytes_d_string(out, "</mimetype>\n<raw>", 17);
    if (scratch && length) append_fast_d_string(out, encode_base64_like(content, length, scratch));
    append_bytes_d_string(out, "</raw>\n", 7);
  }
  // Not earlier, because text may point into scratch until the body has been written.
  free_d_string(scratch);
  const char* del = get_field_nvdoc(doc, "delete");
  if (del && *del) {
    append_bytes_d_string(out, "<delete>", 8);
    append_escaped(out, del);
    append_bytes_d_string(out, "</delete>\n", 10);
  }
  append_bytes_d_string(out, "</item>\n", 8);
  return out->len;
}

// The content type has the first word: "text/html; charset=utf-8; x=1" gives utf-8, taken as
// written up to the next semicolon. Only without "charset=" is the page itself searched, in the
// way its type calls for, so the raw field and the type must be set beforehand. The result is
// stored in the document and is empty when nothing was found; the encoding code is not changed.
const char* find_charset_nvdoc(nvdoc* doc, const char* content_type) {
  reset_d_string(doc->charset);
  set_len_d_string(doc->charset, 0);
  const char* at = content_type ? strstr(content_type, "charset=") : nullptr;
  if (at) {
    at += 8;
    const char* end = strchr(at, ';');
    set_bytes_d_string(doc->charset, at, end ? (uint64_t)(end - at) : strlen(at));
    return doc->charset->buf;
  }
  uint32_t i = field_index(doc, "raw");
  uint64_t n = i == ABSENT ? 0 : get_u64_array(doc->field_lengths, i);
  if (!n) return doc->charset->buf;
  const char* page = field_value(doc, i)->buf;
  switch (doc->doc_type) {
    case NVDOC_TYPE_HTML:
      find_meta_charset_html(doc->charset, page, n);
      break;
    case NVDOC_TYPE_TEXT_XML:
    case NVDOC_TYPE_XML:
    case NVDOC_TYPE_RSS:
    case NVDOC_TYPE_ATOM:
      find_xml_encoding(doc->charset, page, n);
      break;
    default:
      break;
  }
  return doc->charset->buf;
}

// ---- links on their own

nvlink* new_nvlink(url_http* parent_url) {
  nvlink* l = (nvlink*)alloc_zeroed_mem(sizeof(nvlink));
  if (!l) return nullptr;
  l->url = new_url_http();
  l->text = new_d_string(10);
  if (!l->url || !l->text) {
    free_nvlink(l);
    return nullptr;
  }
  // Borrowed: free_nvlink leaves the parent alone, so it must live as long as the link uses it.
  l->parent_url = parent_url;
  l->depth = 1;
  l->seed_id = l->site_id = l->url_id = -1;
  l->encoding = NVDOC_UTF8;
  return l;
}

// Returns the link to the state new_nvlink gives it, except that the parent is dropped and must be
// set again.
void clear_nvlink(nvlink* link) {
  if (!link) return;
  clear_url_http(link->url);
  reset_d_string(link->text);
  set_len_d_string(link->text, 0);
  link->parent_url = nullptr;
  link->depth = 1;
  link->seed_id = link->site_id = link->url_id = -1;
  link->encoding = NVDOC_UTF8;
}

nvlink* copy_nvlink(nvlink* link) {
  if (!link) return nullptr;
  // The copy points to the same parent object as the original, so that object must outlive both
  // links.
  nvlink* c = new_nvlink(link->parent_url);
  if (!c) return nullptr;
  copy_url_http(link->url, c->url);
  set_d_string(c->text, link->text->buf);
  c->depth = link->depth;
  c->seed_id = link->seed_id;
  c->site_id = link->site_id;
  c->url_id = link->url_id;
  c->encoding = link->encoding;
  return c;
}

void free_nvlink(nvlink* link) {
  if (!link) return;
  free_url_http(link->url);
  free_d_string(link->text);
  free_mem(link);
}

void set_depth_nvlink(nvlink* link, uint64_t depth) { link->depth = depth; }
uint64_t get_depth_nvlink(nvlink* link) { return link->depth; }
uint32_t get_encoding_nvlink(nvlink* link) { return link->encoding; }
url_http* get_parent_url_nvlink(nvlink* link) { return link->parent_url; }
void set_parent_url_nvlink(nvlink* link, url_http* parent) { link->parent_url = parent; }
const char* get_text_nvlink(nvlink* link) { return link->text->buf; }
void set_text_nvlink(nvlink* link, const char* text) { set_d_string(link->text, text ? text : ""); }
const char* get_url_nvlink(nvlink* link) { return get_text_url_http(nullptr, link->url); }

// The sorted flag saves sorting twice. Sorting can change the URL text, so it belongs before
// add_link_nvdoc, which indexes the link by that text.
int32_t sort_query_nvlink(nvlink* link) {
  if (!link->url->sorted) sort_params_url_http(link->url);
  return 1;
}

// The comparison uses the raw text, so setting the same URL again leaves the parsed and perhaps
// sorted form untouched and returns 0. A result of 1 says that the text differed, not that it
// parsed well.
int32_t set_url_nvlink(nvlink* link, const char* text) {
  if (!text) text = "";
  if (strcmp(get_raw_text_url_http(link->url), text) == 0) return 0;
  reparse_url_http(link->url, text);
  return 1;
}

// The parent element is left out for a link without a parent. No line feed follows the closing
// tag, unlike in the item form, so a caller joining several links has to add its own.
uint64_t write_link_form_nvlink(d_string* out, nvlink* link) {
  reset_d_string(out);
  set_len_d_string(out, 0);
  append_bytes_d_string(out, "<link>\n", 7);
  if (link->parent_url) {
    const char* parent = get_text_url_http(nullptr, link->parent_url);
    append_cdata_element(out, "parenturl", parent, strlen(parent));
  }
  const char* url = get_text_url_http(nullptr, link->url);
  append_cdata_element(out, "url", url, strlen(url));
  append_cdata_element(out, "text", link->text->buf, strlen(link->text->buf));
  append_bytes_d_string(out, "</link>", 7);
  return out->len;
}

int64_t get_seed_id_nvlink(nvlink* link) { return link->seed_id; }
void set_seed_id_nvlink(nvlink* link, int64_t id) { link->seed_id = id; }
int64_t get_site_id_nvlink(nvlink* link) { return link->site_id; }
void set_site_id_nvlink(nvlink* link, int64_t id) { link->site_id = id; }
int64_t get_url_id_nvlink(nvlink* link) { return link->url_id; }
void set_url_id_nvlink(nvlink* link, int64_t id) { link->url_id = id; }
