/*
 * Turns the body of a search answer into results on a list, either by scanning an HTML page for
 * fixed markers or by running an XML feed through event callbacks. A work record is made for one
 * kind and can serve many parses; its strings are scratch space, and the target list is attached
 * only while a parse runs. For a page, a block finder marks ranges inside the body, which are then
 * cleaned and stored. For a feed, the start callback opens a result or picks a field, the text
 * callback collects, and the end callback cleans and stores. The setters write to the last result,
 * so a result has to be added before its texts.
 */
#include "search/qa/scraper/search_scraper_parse.h"

#include <string.h>

#include "search/qa/scraper/search_scraper.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_events.h"
#include "parsekit/repository/parse_repository.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "unicode/xml/xml_writer.h"

namespace {

// FIELD_NONE is 0, so a zeroed work record starts with no field chosen.
enum : int32_t { FIELD_NONE = 0, FIELD_URL = 1, FIELD_TITLE = 2, FIELD_ABSTRACT = 3 };

inline bool is_feed(int32_t kind) { return kind == SCRAPER_WEB_XML || kind == SCRAPER_NEWS_XML; }

// The -1 for a non-digit is what lets percent decoding leave a malformed escape as it stands.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Bytes that stop a plain run in markup stripping: '<', '>', '&', tab, line
// feed, carriage return.
constexpr struct strip_table {
  bool v[256];
  constexpr strip_table() : v() {
    v[(unsigned char)'<'] = v[(unsigned char)'>'] = v[(unsigned char)'&'] = true;
    v[(unsigned char)'\t'] = v[(unsigned char)'\n'] = v[(unsigned char)'\r'] = true;
  }
  // The index is an unsigned char, so a byte above 127 stays within the 256 entries instead of
  // becoming a negative index.
  constexpr bool operator[](unsigned char c) const { return v[c]; }
} strip_special;

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// First occurrence of needle in [from, end), or null.
const char* find(const char* from, const char* end, const char* needle) {
  if (!from || from >= end) return nullptr;
  // The search is bounded by length and not by a zero byte, so a page body needs no terminator.
  return (const char*)memmem(from, (size_t)(end - from), needle, strlen(needle));
}

const char* find_char(const char* from, const char* end, char c) {
  if (!from || from >= end) return nullptr;
  return (const char*)memchr(from, c, (size_t)(end - from));
}

// ---- feed callbacks

int32_t field_of(int32_t kind, const char* name) {
  // The news feed's link comes from "title-url"; a plain "url" field there maps to FIELD_NONE and
  // is dropped, and the reverse holds for the web feed.
  if (kind == SCRAPER_NEWS_XML ? strcmp(name, "title-url") == 0 : strcmp(name, "url") == 0) return FIELD_URL;
  if (strcmp(name, "title") == 0) return FIELD_TITLE;
  if (strcmp(name, "description") == 0) return FIELD_ABSTRACT;
  return FIELD_NONE;
}

// Attributes arrive as a flat list of pairs: entry 2 * i is a name and entry 2 * i + 1 its value.
// A "result" element opens a new result; an "f" element chooses the field that on_end will store.
void on_start(const char* name, d_strings* attributes, uint32_t count, void* user) {
  scraper_parse_work* w = (scraper_parse_work*)user;
  if (strcmp(name, "result") == 0) {
    add_search_scraper_results(w->list);
  } else if (name[0] == 'f' && name[1] == 0) {
    // The first "n" names the field; its value is read in place.
    for (uint32_t i = 0; i < count; i++) {
      const char* n = get_d_strings(nullptr, attributes, 2 * i);
      if (!n || n[0] != 'n' || n[1] != 0) continue;
      const char* value = get_d_strings(nullptr, attributes, 2 * i + 1);
      w->field = field_of(w->kind, value ? value : "");
      // Drops whatever was collected before this element, such as line breaks between tags.
      reset_d_string(w->text);
      break;
    }
  }
}

void on_text(const char* text, uint32_t length, void* user) {
  scraper_parse_work* w = (scraper_parse_work*)user;
  // Appends instead of setting, so a value delivered in several pieces is joined.
  append_bytes_d_string(w->text, text, length);
}

void on_end(const char* name, void* user) {
  scraper_parse_work* w = (scraper_parse_work*)user;
  if (strcmp(name, "f") == 0 && w->field != FIELD_NONE) {
    // Entities first, then markup: an escaped tag in a feed field is markup
    // of the service's own and must not reach the caller.
    unescape_xml_d_string(w->text->buf, w->a);
    if (w->field == FIELD_URL) {
      // The decoded link goes to b, which leaves a free to be rebuilt below as base, slash and
      // link: base "B" and link "x%2Fy" give "B/x/y".
      percent_decode_search_scraper(w->b, w->a->buf);
      if (w->kind == SCRAPER_NEWS_XML) {
        set_d_string(w->a, w->base ? w->base : "");
        append_char_d_string(w->a, '/');
        append_d_string(w->a, w->b->buf);
        set_url_search_scraper_results(w->list, w->a->buf);
      } else {
        set_url_search_scraper_results(w->list, w->b->buf);
      }
    } else {
      strip_markup_search_scraper(w->b, w->a->buf, w->a->len);
      if (w->field == FIELD_TITLE)
        set_title_search_scraper_results(w->list, w->b->buf);
      else
        set_abstract_search_scraper_results(w->list, w->b->buf);
    }
    // Without this, a later "f" element that has no "n" attribute would be stored under the
    // previous field.
    w->field = FIELD_NONE;
  }
  reset_d_string(w->text);
}

// ---- pages

struct page_block {
  // Half-open ranges pointing into the page body. They own nothing, and are complete only when the
  // block finder returned true.
  const char *url, *url_end, *title, *title_end, *abstract, *abstract_end;
};

// The URL after the next "href=" from p: blanks and one '"' skipped, up to
// the last non-blank byte before the next '>', a final '"' left out. *last is
// the URL's last scanned byte (the quote when there is one).
bool link_url(const char* p, const char* end, page_block* b, const char** last) {
  const char* h = find(p, end, "href=");
  if (!h) return false;
  const char* s = h + 5;
  while (s < end && is_blank(*s)) s++;
  if (s < end && *s == '"') s++;
  const char* gt = find_char(s, end, '>');
  if (!gt) return false;
  // For a link written as "u" with its quotes and a blank before the '>', e steps back over the
  // blank, *last is the closing quote, and the URL is u.
  const char* e = gt;  // one past the last non-blank byte
  while (e > s && is_blank(e[-1])) e--;
  // An empty link is refused here, which also guarantees that e[-1] below is inside the scanned
  // range.
  if (e == s) return false;
  *last = e - 1;
  if (e[-1] == '"') e--;
  b->url = s, b->url_end = e;
  return true;
}

bool p_block(const char* p, const char* end, page_block* b) {
  const char* last;
  if (!link_url(p, end, b, &last)) return false;
  // The title range still begins with the link tag's own '>'; strip_markup_search_scraper drops a
  // lone '>', so it needs no skipping here.
  b->title = last + 1;
  const char* a = find(b->title, end, "</a>");
  if (!a) return false;
  b->title_end = a;
  // The search starts at the title's own closing tag, so that tag counts as the match when " ]"
  // follows it directly.
  const char* s = find(a, end, "</a> ]");
  if (!s) return false;
  b->abstract = s + 6;
  b->abstract_end = find(b->abstract, end, "<font color=#008000>");
  return b->abstract_end != nullptr;
}

bool div_block(const char* p, const char* end, page_block* b) {
  const char* last;
  if (!link_url(p, end, b, &last)) return false;
  // Starts from the URL's last byte to reach the '>' that closes the link tag; the title begins
  // just after it.
  const char* gt = find_char(last, end, '>');
  if (!gt) return false;
  b->title = gt + 1;
  const char* a = find(b->title, end, "</a>");
  if (!a) return false;
  b->title_end = a;
  b->abstract = a + 4;
  b->abstract_end = find(b->abstract, end, "<br>");
  return b->abstract_end != nullptr;
}

// Unlike link_url, this needs a quoted link and ends it at the closing quote, so other attributes
// may follow. The line after the title is skipped: title T, then S, then A, each ended by a line
// break tag, gives title T and abstract A.
bool news_block(const char* p, const char* end, page_block* b) {
  const char* h = find(p, end, "href=\"");
  if (!h) return false;
  b->url = h + 6;
  b->url_end = find_char(b->url, end, '"');
  if (!b->url_end) return false;
  const char* gt = find_char(b->url_end, end, '>');
  if (!gt) return false;
  b->title = gt + 1;
  b->title_end = find(b->title, end, "</a><br>");
  if (!b->title_end) return false;
  const char* br = find(b->title_end + 8, end, "<br>");
  if (!br) return false;
  b->abstract = br + 4;
  b->abstract_end = find(b->abstract, end, "<br>");
  return b->abstract_end != nullptr;
}

// Markers are matched byte for byte, attributes and spacing included. Null for a kind without a
// page layout makes parse_page_search_scraper return 0.
const char* marker_of(int32_t kind) {
  switch (kind) {
    case SCRAPER_WEB_P: return "<p class=g>";
    case SCRAPER_WEB_DIV: return "<div class=g>";
    case SCRAPER_NEWS_TABLE: return "<table border=0 width=75% valign=top cellpadding=2 cellspacing=7>";
    default: return nullptr;
  }
}

// Sets the last result's title or abstract from raw page text: markup
// stripped, then basic entities decoded.
void page_text(scraper_parse_work* w, const char* from, const char* to, bool title) {
  // The reverse of the feed order: page text has real tags, so those go first, and an escaped '<'
  // decoded afterwards stays as a visible character.
  strip_markup_search_scraper(w->a, from, (uint64_t)(to - from));
  unescape_xml_d_string(w->a->buf, w->b);
  if (title)
    set_title_search_scraper_results(w->list, w->b->buf);
  else
    set_abstract_search_scraper_results(w->list, w->b->buf);
}

}  // namespace

// Makes the record for kinds 2 to 6, null for another kind or when a part cannot be made. The
// caller frees it with free_parse_work_search_scraper.
scraper_parse_work* new_parse_work_search_scraper(int32_t kind) {
  if (kind < SCRAPER_WEB_DIV || kind > SCRAPER_WEB_P) return nullptr;
  scraper_parse_work* w = (scraper_parse_work*)alloc_zeroed_mem(sizeof(scraper_parse_work));
  if (!w) return nullptr;
  w->kind = kind;
  bool ok = (w->text = new_d_string(256)) && (w->a = new_d_string(256)) && (w->b = new_d_string(256));
  if (ok && is_feed(kind)) {
    init_parse_repository();
    init_nxml();
    // on_text fills the last two slots, so what either of them delivers lands in the same buffer.
    w->handler = new_nxml_handler(nullptr, nullptr, nullptr, nullptr, on_start, on_end, on_text, on_text);
    w->parser = new_nxml_parser();
    ok = w->handler && w->parser;
  }
  if (!ok) {
    free_parse_work_search_scraper(w);
    return nullptr;
  }
  return w;
}

void free_parse_work_search_scraper(scraper_parse_work* w) {
  if (!w) return;
  if (is_feed(w->kind)) {
    if (w->handler) free_nxml_handler(w->handler, nullptr);
    if (w->parser) free_nxml_parser(w->parser, 0);
    // The libraries are released after the handler and parser are gone, in the reverse order of
    // their init calls.
    release_nxml();
    release_parse_repository();
  }
  free_d_string(w->text);
  free_d_string(w->a);
  free_d_string(w->b);
  free_mem(w);
}

// Adds to out without emptying it, so a request path can already be there. Only ASCII letters and
// digits pass unchanged; each byte of a multi-byte character is escaped on its own.
void append_encoded_query_search_scraper(d_string* out, const char* query) {
  static const char hex[] = "0123456789ABCDEF";
  for (const unsigned char* p = (const unsigned char*)query; *p; p++) {
    unsigned char c = *p;
    if (c == ' ') {
      append_char_d_string(out, '+');
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      append_char_d_string(out, (char)c);
    } else {
      // The high half comes first: '&' is 0x26, so it becomes "%26". c being unsigned keeps both
      // indexes within 0 to 15.
      char e[3] = {'%', hex[c >> 4], hex[c & 15]};
      append_bytes_d_string(out, e, 3);
    }
  }
}

// out must not hold text itself, since it is emptied first and its buffer may move. A tab or line
// break becomes one space and a lone '>' vanishes: "a>b", a line feed, then "it&#39;s" gives "ab
// it's". When no memory can be had, out stays empty.
void strip_markup_search_scraper(d_string* out, const char* text, uint64_t n) {
  reset_d_string(out);
  // The text never grows, so it is written straight into a buffer of n + 1.
  if (!reserve_d_string(out, n + 1)) return;
  char* o = out->buf;
  const unsigned char* p = (const unsigned char*)text;
  const unsigned char* end = p + n;
  while (p < end) {
    // Ordinary bytes in one tight run; the loop below sees only the six
    // bytes that mean something here.
    while (p < end && !strip_special[*p]) *o++ = (char)*p++;
    if (p == end) break;
    unsigned char c = *p++;
    if (c == '<') {
      // Inside markup up to the next '>'; with none, the rest is markup.
      const unsigned char* gt = (const unsigned char*)memchr(p, '>', (size_t)(end - p));
      if (!gt) break;
      p = gt + 1;
    } else if (c == '&') {
      // The length test comes first so that the comparison cannot read past the end of an
      // unterminated range.
      if (end - p >= 4 && memcmp(p, "#39;", 4) == 0) {
        *o++ = '\'';
        p += 4;
      } else {
        *o++ = '&';
      }
    } else if (c != '>') {
      *o++ = ' ';  // tab, line feed, carriage return
    }
  }
  *o = 0;
  out->len = (uint64_t)(o - out->buf);
}

// "%41+b" becomes "A b", while an incomplete or non-hex escape is copied as it is: "100%" and
// "%zz" stay unchanged. As in strip_markup_search_scraper, text must not lie in out.
void percent_decode_search_scraper(d_string* out, const char* text) {
  reset_d_string(out);
  uint64_t n = strlen(text);
  // Decoding only shortens the text: one buffer of n + 1 holds it.
  if (!reserve_d_string(out, n + 1)) return;
  char* o = out->buf;
  for (const char* p = text; *p; p++) {
    if (*p == '+') {
      *o++ = ' ';
    } else if (*p == '%' && p[1] && p[2] && hex_value(p[1]) >= 0 && hex_value(p[2]) >= 0) {
      *o++ = (char)(hex_value(p[1]) * 16 + hex_value(p[2]));
      p += 2;
    } else {
      *o++ = *p;
    }
  }
  *o = 0;
  out->len = (uint64_t)(o - out->buf);
}

// Returns how many results were added, 0 for a feed kind or a null argument. Results already on
// the list are kept.
uint32_t parse_page_search_scraper(scraper_parse_work* w, const char* body, uint64_t length,
                                   search_scraper_results* list) {
  const char* marker = w ? marker_of(w->kind) : nullptr;
  if (!marker || !body || !list) return 0;
  w->list = list;
  const uint64_t marker_length = strlen(marker);
  const char* end = body + length;
  uint32_t added = 0;
  // The scan resumes just after the marker, not after the block, so a block that could not be read
  // does not hide the next one.
  for (const char* m = find(body, end, marker); m; m = find(m + marker_length, end, marker)) {
    const char* p = m + marker_length;
    page_block b;
    bool found = w->kind == SCRAPER_WEB_P ? p_block(p, end, &b)
               : w->kind == SCRAPER_WEB_DIV ? div_block(p, end, &b)
                                            : news_block(p, end, &b);
    // The result is added only once all three ranges are known, so an incomplete block leaves no
    // empty entry behind.
    if (!found || !add_search_scraper_results(list)) continue;
    // Markup goes before decoding, so an encoded "%3C" in the address becomes a '<' that is kept
    // and not taken for a tag.
    strip_markup_search_scraper(w->a, b.url, (uint64_t)(b.url_end - b.url));
    percent_decode_search_scraper(w->b, w->a->buf);
    set_url_search_scraper_results(list, w->b->buf);
    page_text(w, b.title, b.title_end, true);
    page_text(w, b.abstract, b.abstract_end, false);
    added++;
  }
  w->list = nullptr;
  return added;
}

// Returns 1 when the parser accepted the body, else 0. body must end in a zero byte, as no length
// is passed, and base is borrowed for this call only. Results added before the parser gave up are
// not removed here.
int32_t parse_feed_search_scraper(scraper_parse_work* w, const char* body, const char* base,
                                  search_scraper_results* list) {
  if (!w || !is_feed(w->kind) || !body || !list) return 0;
  w->list = list;
  w->base = base;
  // An earlier parse may have stopped inside an element, so its field and collected text are
  // cleared before the callbacks run.
  w->field = FIELD_NONE;
  reset_d_string(w->text);
  int32_t ok = parse_str_events_nxml(body, w->handler, w->parser, w) ? 1 : 0;
  w->list = nullptr;
  w->base = nullptr;
  return ok;
}
