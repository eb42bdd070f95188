/*
 * Turns the bytes of an HTML page into links on its document in one forward pass. The main loop
 * looks for each "<", has the name recognizer give a code for the tag, and by that code skips a
 * whole element, skips just the start tag, or reads one URL attribute. The element walks take a
 * position and an end and give back a later position, so that one walk can start where another
 * stopped. Link text comes from a look ahead over the element, which does not move the main loop.
 * The entity table is shared by the process and has to be built before values are decoded, or
 * named references are dropped from them.
 */
#include "crawler/extract/html_links.h"

#include <pthread.h>
#include <string.h>

#include "crawler/extract/link_source.h"
#include "crawler/extract/script_scan.h"
#include "crawler/document/nvdoc.h"
#include "containers/hash/hash_string.h"
#include "filters/html_clean/html_entity_names.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"

hash_string* html_entity_table = nullptr;

namespace {

// Guards building and freeing of the table. Lookups read the pointer without it, so the table has
// to stay in place while pages are being decoded.
pthread_mutex_t entity_lock = PTHREAD_MUTEX_INITIALIZER;

// Works on ASCII letters alone, so neither the locale nor the bytes of a multi-byte character
// affect name comparisons.
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(char c) { return is_letter(c) || is_digit(c); }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// n bytes at p equal word (lower case) in any letter case, inside [p, end).
bool starts_nocase(const char* p, const char* end, const char* word, uint64_t n) {
  // The length is tested first, so the loop below cannot read past end. It relies on p not being
  // beyond end, since a negative difference would become a huge unsigned number.
  if ((uint64_t)(end - p) < n) return false;
  for (uint64_t i = 0; i < n; i++)
    if (lower(p[i]) != word[i]) return false;
  return true;
}

// Gives end, not null, when c is not found, so callers can use the result as a position without a
// separate test.
const char* find_char(const char* p, const char* end, char c) {
  const void* at = p < end ? memchr(p, c, (size_t)(end - p)) : nullptr;
  return at ? (const char*)at : end;
}

// The position after the next "-->" from p, or end.
const char* after_comment(const char* p, const char* end) {
  for (; p + 3 <= end; p++)
    if (p[0] == '-' && p[1] == '-' && p[2] == '>') return p + 3;
  return end;
}

// Names by code (index code - 1). Names marked strict must be followed by a
// character that is not a letter or digit (loose: not a letter), because a
// longer known name begins with them; every other name is taken as a prefix.
enum : uint8_t { PREFIX = 0, STRICT = 1, LOOSE = 2 };
struct tag_name {
  const char* name;
  uint8_t len;
  uint8_t rule;
};
#define T(s) {s, sizeof(s) - 1, PREFIX}
#define S(s) {s, sizeof(s) - 1, STRICT}
#define L(s) {s, sizeof(s) - 1, LOOSE}
// A name's position decides its code, which the header's constants and the numbers in is_void
// repeat. Putting a name in the middle shifts all later codes, so those two places must change
// with it. "a" at index 2, for example, is HTML_TAG_A, 3.
constexpr tag_name TAG_NAMES[HTML_TAG_COUNT] = {
    T("!doctype"), T("!--"),      S("a"),        T("abbr"),    T("acronym"),  T("address"),  T("applet"),
    T("area"),     T("article"),  T("aside"),    T("audio"),   S("b"),        S("base"),     T("basefont"),
    T("bdo"),      T("big"),      T("blockquote"), T("body"),  S("br"),       T("button"),   T("canvas"),
    T("caption"),  T("center"),   T("cite"),     T("code"),    L("col"),      T("colgroup"), T("command"),
    T("datalist"), T("dd"),       T("del"),      T("details"), T("dfn"),      T("dir"),      T("div"),
    T("dl"),       T("dt"),       S("em"),       T("embed"),   T("fieldset"), T("figcaption"), T("figure"),
    T("font"),     T("footer"),   T("form"),     L("frame"),   T("frameset"), T("h"),        S("head"),
    T("header"),   T("hgroup"),   T("hr"),       T("html"),    S("i"),        T("iframe"),   T("img"),
    T("input"),    T("ins"),      T("isindex"),  T("keygen"),  T("kbd"),      T("label"),    T("legend"),
    S("li"),       T("link"),     T("map"),      T("mark"),    T("menu"),     T("meta"),     T("meter"),
    T("nav"),      T("noframes"), T("noscript"), T("object"),  T("ol"),       T("optgroup"), T("option"),
    T("output"),   S("p"),        T("param"),    T("pre"),     T("progress"), T("q"),        T("rp"),
    T("rt"),       T("ruby"),     S("s"),        T("samp"),    T("script"),   T("section"),  T("select"),
    T("small"),    T("source"),   T("span"),     T("strike"),  T("strong"),   T("style"),    T("sub"),
    T("summary"),  T("sup"),      T("table"),    T("tbody"),   T("td"),       T("textarea"), T("tfoot"),
    S("th"),       T("thead"),    T("time"),     T("title"),   T("tr"),       T("tt"),       S("u"),
    T("ul"),       T("var"),      T("video"),    T("wbr"),     T("xmp"),
};
#undef T
#undef S
#undef L

// Elements that end with their start tag: doctype, area, base, basefont, br, col, frame, hr, img,
// input, link, meta and param. The nested walk must not push them, as it would then wait for an
// end tag.
inline bool is_void(uint32_t code) {
  switch (code) {
    case 1: case 8: case 13: case 14: case 19: case 26: case 46: case 52: case 56: case 57: case 65: case 69:
    case 80:
      return true;
    default:
      return false;
  }
}

// Inside these a "<" does not open a tag, so only their own end tag may stop the walk.
inline bool is_raw_text(uint32_t code) { return code == HTML_TAG_SCRIPT || code == HTML_TAG_STYLE; }

// Length of the element name at p (its letters and digits).
uint64_t name_length(const char* p, const char* end) {
  const char* q = p;
  while (q < end && is_alnum(*q)) q++;
  return (uint64_t)(q - p);
}

// After "</" at p: true when the end tag names the element (len bytes at name),
// strict requiring no letter or digit after the name.
bool end_tag_matches(const char* p, const char* end, const char* name, uint64_t len, bool strict) {
  while (p < end && is_space(*p)) p++;
  // Too few bytes left for the name means no match, which also keeps the comparison inside the
  // page.
  if ((uint64_t)(end - p) < len) return false;
  for (uint64_t i = 0; i < len; i++)
    if (lower(p[i]) != lower(name[i])) return false;
  // Strict keeps "</body>" from closing an open "b". A name that runs up to the end of the bytes
  // counts as complete.
  return !strict || p + len >= end || !is_alnum(p[len]);
}

const char* after_end_tag(const char* p, const char* end) {
  const char* gt = find_char(p, end, '>');
  return gt < end ? gt + 1 : end;
}

// The raw-text walk, with or without text (raw text never gives link text).
const char* raw_text(const char* p, const char* end) {
  // The name is taken from the page itself, so one walk serves script and style alike.
  const uint64_t len = name_length(p, end);
  const char* name = p;
  p = skip_tag_html(nullptr, p + len, end);
  while (p < end) {
    p = find_char(p, end, '<');
    // A zero len has to be ruled out, because an empty name would match every "</".
    if (p + 1 < end && p[1] == '/' && len && end_tag_matches(p + 2, end, name, len, false))
      return after_end_tag(p + 2, end);
    // Steps over this "<", or the next search would find the same one again.
    if (p < end) p++;
  }
  return end;
}

// The nested walk. Open elements are kept on an explicit stack so that deep
// markup cannot exhaust the thread's stack; an end tag that does not name the
// innermost open element closes it and is tried against the next one.
const char* nested(d_string* out, const char* p, const char* end) {
  constexpr uint32_t SMALL = 64;
  const char* names[SMALL];
  // Offsets from start are stored because the array holds integers. The element at depth 64 goes
  // to index 0 here, the one at depth 65 to index 1.
  u64_array* more = nullptr;  // offsets of names beyond the first SMALL
  uint64_t depth = 0;
  const char* result = end;
  const char* start = p;
  auto name_at = [&](uint64_t i) -> const char* {
    return i < SMALL ? names[i] : start + get_u64_array(more, i - SMALL);
  };
  // False means that memory for a deeper level could not be had; depth is then unchanged.
  auto push = [&](const char* name) -> bool {
    if (depth < SMALL) {
      names[depth++] = name;
      return true;
    }
    if (!more && !(more = new_u64_array(64))) return false;
    if (!set_u64_array(more, depth - SMALL, (uint64_t)(name - start))) return false;
    depth++;
    return true;
  };
  int32_t empty = 0;
  p = skip_tag_html(&empty, p + name_length(p, end), end);
  // A start tag written as "<a ... />" has no content, so the element ends here and nothing is
  // added to out.
  if (empty) return p;
  // From here on depth is at least 1 at the top of the loop, which name_at(depth - 1) depends on.
  // This first push goes into the fixed array and cannot fail.
  push(start);
  while (p < end) {
    const char* lt = find_char(p, end, '<');
    if (out && lt > p) append_bytes_d_string(out, p, (uint64_t)(lt - p));
    p = lt;
    if (p >= end) break;
    if (p + 1 < end && p[1] == '/') {
      const char* name = name_at(depth - 1);
      if (end_tag_matches(p + 2, end, name, name_length(name, end), true)) {
        p = after_end_tag(p + 2, end);
        if (--depth == 0) {
          result = p;
          goto done;
        }
      } else if (--depth == 0) {
        // The outermost element was closed by somebody else's end tag. The result stays on that
        // "</", so the caller sees it: for "<a>x</td>" the text is "x" and the position is at
        // "</td>".
        result = p;
        goto done;
      }
      // After a mismatch p has not moved, so the same end tag is tried on the next open element.
      // In "<a><b>x</a>" the "</a>" first closes b and then matches a. Each turn takes one element
      // off the stack, so this comes to an end.
      continue;
    }
    uint32_t code;
    const char* after = recognize_tag_html(p, end, &code);
    (void)after;
    const char* name = p + 1;
    if (code == 0) {
      // An unknown name is not taken as a tag: "<" and the byte after it are dropped and reading
      // goes on as text. "a < b" thus gives "a b".
      p = p + 2 <= end ? p + 2 : end;
    } else if (is_void(code)) {
      p = skip_tag_html(nullptr, name, end);
    } else if (code == HTML_TAG_COMMENT) {
      // The search starts behind "!--", so the opening dashes cannot serve as part of the closing
      // "-->".
      p = after_comment(name + 3 <= end ? name + 3 : end, end);
    } else if (is_raw_text(code)) {
      p = raw_text(name, end);
    } else {
      // Skips the whole name as written on the page, not just the recognized part, because the end
      // tag is compared with the same full name.
      p = skip_tag_html(&empty, name + name_length(name, end), end);
      if (!empty && !push(name)) {
        // Without room for the new level the nesting can no longer be followed, so the walk gives
        // up and reports the end of the page.
        result = end;
        goto done;
      }
    }
  }
  // The bytes ran out with elements still open; the text gathered so far stays in out.
  result = end;
done:
  free_u64_array(more);
  return result;
}

// Writes code at the end of s: UTF-8 when utf8 and code >= 128 or whenever
// code >= 256, else one byte; nothing for 0 and codes past Unicode.
void put_code(d_string* s, uint32_t code, bool utf8) {
  char b[4];
  uint32_t n = 0;
  if (code == 0 || code > 0x10FFFF) return;
  // Codes 128 to 255 depend on the page's encoding: 233 becomes the single byte E9, or C3 A9 when
  // utf8 is set.
  if (code < 128 || (code < 256 && !utf8)) {
    b[n++] = (char)code;
  } else if (code < 0x800) {
    b[n++] = (char)(0xC0 | (code >> 6));
    b[n++] = (char)(0x80 | (code & 63));
  } else if (code < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits of the code: 8364 (hex 20AC) is written as E2 82 AC.
    b[n++] = (char)(0xE0 | (code >> 12));
    b[n++] = (char)(0x80 | ((code >> 6) & 63));
    b[n++] = (char)(0x80 | (code & 63));
  } else {
    b[n++] = (char)(0xF0 | (code >> 18));
    b[n++] = (char)(0x80 | ((code >> 12) & 63));
    b[n++] = (char)(0x80 | ((code >> 6) & 63));
    b[n++] = (char)(0x80 | (code & 63));
  }
  append_bytes_d_string(s, b, n);
}

bool is_href_role(uint32_t c) { return c == HTML_TAG_A || c == HTML_TAG_AREA || c == HTML_TAG_BASE || c == HTML_TAG_LINK; }
bool is_src_role(uint32_t c) {
  return c == HTML_TAG_AUDIO || c == HTML_TAG_EMBED || c == HTML_TAG_FRAME || c == HTML_TAG_IFRAME ||
         c == HTML_TAG_IMG || c == HTML_TAG_SCRIPT || c == HTML_TAG_SOURCE || c == HTML_TAG_VIDEO;
}

}  // namespace

// ---- entity table

int32_t build_html_entity_table(void) {
  pthread_mutex_lock(&entity_lock);
  if (!html_entity_table) {
    hash_string* t = new_hash_string(2 * HTML4_ENTITY_NAME_COUNT, 0);
    bool ok = t != nullptr;
    // For entry i only the result i + 1 counts as success; the first other result stops the loop
    // and the half-filled table is thrown away.
    for (uint32_t i = 0; ok && i < HTML4_ENTITY_NAME_COUNT; i++)
      ok = set_hash_string(t, HTML_ENTITY_NAMES[i].name, HTML_ENTITY_NAMES[i].code_point) == i + 1;
    if (ok) {
      // The pointer is set after the last name is in, so a lookup never finds a partly filled
      // table.
      html_entity_table = t;
    } else {
      free_hash_string(t);
    }
  }
  const int32_t built = html_entity_table != nullptr;
  pthread_mutex_unlock(&entity_lock);
  return built;
}

void free_html_entity_table(void) {
  pthread_mutex_lock(&entity_lock);
  free_hash_string(html_entity_table);
  // Back to null, so that a later build makes a new table instead of keeping a freed one.
  html_entity_table = nullptr;
  pthread_mutex_unlock(&entity_lock);
}

uint32_t lookup_html_entity(const char* name, uint64_t n) {
  char key[32];
  // Leaves room for the closing NUL, so names of up to 31 bytes are looked up and longer ones
  // count as unknown.
  if (!html_entity_table || n == 0 || n >= sizeof key) return 0;
  // The name is a slice of a longer value, while the hash wants a NUL-terminated key, hence the
  // copy.
  memcpy(key, name, n);
  key[n] = 0;
  const uint32_t code = find_hash_string(key, html_entity_table);
  // 100000000 is the hash's answer for a key it does not hold.
  return code == 100000000 ? 0 : code;
}

void decode_references_html(d_string* s, int32_t utf8) {
  if (!memchr(s->buf, '&', s->len)) return;
  d_string* out = new_d_string(s->len);
  // Without memory for the result s keeps its undecoded bytes.
  if (!out) return;
  const char* p = s->buf;
  const char* end = s->buf + s->len;
  while (p < end) {
    if (*p == '&') {
      const char* q = p + 1;
      uint32_t code = 0;
      bool numeric = q < end && *q == '#';
      if (numeric) {
        q++;
        const char* digits = q;
        while (q < end && is_digit(*q)) {
          // Once the code is past 1114111 (hex 10FFFF) it stops growing. The largest value ever
          // computed is therefore 11141119, so a long run of digits cannot wrap around to a valid
          // code.
          code = code > 0x10FFFF ? code : code * 10 + (uint32_t)(*q - '0');
          q++;
        }
        // At least one digit and the closing ";" are required; otherwise the "&" is copied as a
        // plain character.
        if (q > digits && q < end && *q == ';') {
          put_code(out, code, utf8);
          p = q + 1;
          continue;
        }
      } else {
        const char* name = q;
        while (q < end && is_alnum(*q)) q++;
        // The ";" tells a reference from a query separator: in "?a=1&b=2" the "b" is followed by
        // "=", so the text stays as it is. With the ";" an unknown name gives code 0, and the
        // whole reference disappears.
        if (q > name && q < end && *q == ';') {
          put_code(out, lookup_html_entity(name, (uint64_t)(q - name)), utf8);
          p = q + 1;
          continue;
        }
      }
    }
    // Moves on by one byte only, so the characters after a plain "&" are looked at in their own
    // right.
    append_bytes_d_string(out, p, 1);
    p++;
  }
  // Decoded output is not read again: "&amp;lt;" becomes "&lt;" and stays so.
  set_bytes_d_string(s, out->buf, out->len);
  free_d_string(out);
}

// ---- the walk

const char* recognize_tag_html(const char* p, const char* end, uint32_t* code) {
  *code = 0;
  if (p < end && *p == '<') p++;
  if (p >= end) return p;
  // h1 to h6 share one code. They are settled before the table, whose bare "h" entry only holds
  // the code's place and is passed over below.
  if (lower(*p) == 'h' && p + 1 < end && p[1] >= '1' && p[1] <= '6' && (p + 2 >= end || !is_alnum(p[2]))) {
    *code = HTML_TAG_HEADING;
    return p + 2;
  }
  const char first = lower(*p);
  uint32_t best = 0;
  uint64_t best_len = 0;
  for (uint32_t i = 0; i < HTML_TAG_COUNT; i++) {
    const tag_name& t = TAG_NAMES[i];
    // Only a longer name can replace the best match, so the order of the table does not matter.
    // For "basefont" the strict rule rejects "b" and "base", and "basefont" itself wins; "divx"
    // still counts as "div".
    if (t.name[0] != first || i + 1 == HTML_TAG_HEADING || t.len <= best_len) continue;
    if (!starts_nocase(p, end, t.name, t.len)) continue;
    const char* after = p + t.len;
    if (t.rule == STRICT && after < end && is_alnum(*after)) continue;
    if (t.rule == LOOSE && after < end && is_letter(*after)) continue;
    best = i + 1;
    best_len = t.len;
  }
  *code = best;
  return p + best_len;
}

const char* skip_quoted_html(const char* p, const char* end) {
  if (p >= end) return end;
  // Only the same kind of quote closes the value, so an apostrophe inside double quotes is part of
  // it.
  const char* close = find_char(p + 1, end, *p);
  return close < end ? close + 1 : end;
}

const char* read_quoted_html(d_string* out, const char* p, const char* end) {
  if (p >= end) {
    set_n_d_string(out, "", 0);
    return end;
  }
  const char* close = find_char(p + 1, end, *p);
  // With no closing quote the value is everything up to end.
  set_bytes_d_string(out, p + 1, (uint64_t)(close - p - 1));
  return close < end ? close + 1 : end;
}

const char* skip_tag_html(int32_t* empty, const char* p, const char* end) {
  if (empty) *empty = 0;
  while (p < end) {
    const char c = *p;
    // A quote counts only right after "=", so a stray apostrophe in a tag does not swallow the
    // page behind it. The ">" in title="a>b" is passed over as part of the value.
    if (c == '=' && p + 1 < end && (p[1] == '"' || p[1] == '\'')) {
      p = skip_quoted_html(p + 1, end);
    } else if (c == '/' && p + 1 < end && p[1] == '>') {
      if (empty) *empty = 1;
      return p + 2;
    } else if (c == '>') {
      return p + 1;
    } else {
      p++;
    }
  }
  return end;
}

const char* skip_raw_text_element_html(const char* p, const char* end) { return raw_text(p, end); }

const char* skip_nested_element_html(const char* p, const char* end) { return nested(nullptr, p, end); }

const char* nested_element_text_html(d_string* out, const char* p, const char* end) { return nested(out, p, end); }

// Expects p on the name, just after the "<". With a null out the same walk runs without collecting
// text, which is how skip_element_html uses it.
const char* element_text_html(d_string* out, const char* p, uint32_t code, const char* end) {
  if (is_void(code)) return skip_tag_html(nullptr, p, end);
  if (code == HTML_TAG_COMMENT) return after_comment(p + 3 <= end ? p + 3 : end, end);
  if (is_raw_text(code)) return raw_text(p, end);
  return nested(out, p, end);
}

const char* skip_element_html(const char* p, uint32_t code, const char* end) {
  return element_text_html(nullptr, p, code, end);
}

// ---- extraction

namespace {

// Within the start tag from q (after its name) up to its ">": the value of
// the attribute name (lower case) into out; false when it has none.
bool attribute_value(const char* q, const char* end, const char* name, d_string* out) {
  const uint64_t n = strlen(name);
  while (q < end && *q != '>') {
    if (is_space(*q)) {
      q++;
      continue;
    }
    const char* at = q;
    while (q < end && !is_space(*q) && *q != '=' && *q != '>') q++;
    // The whole name must match in length too, so "name" is not found in "names".
    const bool wanted = (uint64_t)(q - at) == n && starts_nocase(at, end, name, n);
    while (q < end && is_space(*q)) q++;
    if (q >= end || *q != '=') {
      if (wanted) {
        // An attribute without "=" is present with an empty value, which differs from false, the
        // answer for an absent one.
        set_n_d_string(out, "", 0);
        return true;
      }
      continue;
    }
    q++;
    while (q < end && is_space(*q)) q++;
    const char* v = q;
    const char* stop;
    if (q < end && (*q == '"' || *q == '\'')) {
      stop = find_char(q + 1, end, *q);
      v = q + 1;
      q = stop < end ? stop + 1 : end;
    } else {
      while (q < end && !is_space(*q) && *q != '>') q++;
      stop = q;
    }
    if (wanted) {
      set_bytes_d_string(out, v, (uint64_t)(stop - v));
      return true;
    }
  }
  return false;
}

// True when the words of a robots meta content (separated by commas and
// blanks, any case) hold "nofollow" or "none".
bool forbids_following(const d_string* content) {
  const char* p = content->buf;
  const char* end = p + content->len;
  while (p < end) {
    while (p < end && (*p == ',' || is_space(*p))) p++;
    const char* w = p;
    while (p < end && *p != ',' && !is_space(*p)) p++;
    const uint64_t n = (uint64_t)(p - w);
    // The length test makes these whole words: "index, NoFollow" matches, "nofollowing" does not.
    if ((n == 8 && starts_nocase(w, end, "nofollow", 8)) || (n == 4 && starts_nocase(w, end, "none", 4))) return true;
  }
  return false;
}

}  // namespace

int32_t extract_html_links(nvdoc* doc, int32_t script_flag) {
  const char* page;
  uint64_t n;
  if (!link_source_bytes(doc, &page, &n)) return 1;
  const char* end = page + n;
  hash_string* added = new_hash_string(10, 0);
  d_string* text = new_d_string(64);
  d_string* value = new_d_string(256);
  d_string* resolved = new_d_string(256);
  url_http* base = nullptr;
  const bool utf8 = doc->encoding == NVDOC_UTF8;
  // Remembers how many links the document already had, so that a later nofollow takes back just
  // those added by this call.
  const uint64_t links_before = get_link_count_nvdoc(doc);
  bool nofollow = false;
  if (!added || !text || !value || !resolved) goto out;
  for (const char* p = page; p < end;) {
    p = find_char(p, end, '<');
    if (p >= end) break;
    const char* name = p + 1;
    uint32_t code;
    const char* q = recognize_tag_html(p, end, &code);
    if (code == HTML_TAG_DOCTYPE || code == HTML_TAG_COMMENT || code == HTML_TAG_STYLE) {
      p = skip_element_html(name, code, end);
      continue;
    }
    if (code == HTML_TAG_META) {
      // value first receives the name and then the content. The order of the conditions matters,
      // since the second read overwrites the first.
      if (attribute_value(q, end, "name", value) && value->len == 6 &&
          starts_nocase(value->buf, value->buf + 6, "robots", 6) && attribute_value(q, end, "content", value) &&
          forbids_following(value))
        nofollow = true;
      p = skip_tag_html(nullptr, q, end);
      continue;
    }
    const char* attribute = is_href_role(code) ? "href" : is_src_role(code) ? "src" : code == HTML_TAG_COMMAND ? "icon" : nullptr;
    // Only the start tag is skipped, so links inside a div or a table are still found. End tags
    // come here too, as "/" begins no known name.
    if (!attribute) {
      p = skip_tag_html(nullptr, q, end);
      continue;
    }
    const uint64_t alen = strlen(attribute);
    while (q < end && is_space(*q)) q++;
    const char* eq = nullptr;
    while (q < end) {
      if (starts_nocase(q, end, attribute, alen) && q + alen < end && q[alen] == '=') {
        eq = q + alen;
        break;
      }
      // Quoted values of other attributes are jumped over whole, so an "href=" written inside one
      // is not taken for the attribute.
      if (*q == '=' && q + 1 < end && (q[1] == '"' || q[1] == '\'')) {
        q = skip_quoted_html(q + 1, end);
      } else if (*q == '>') {
        q++;
        break;
      } else {
        q++;
      }
    }
    if (eq) {
      const char* v = eq + 1;
      if (v < end && (*v == '"' || *v == '\'')) {
        read_quoted_html(value, v, end);
      } else {
        // A "/" ends an unquoted value only before ">", so href=a/b/> gives "a/b".
        const char* w = v;
        while (w < end && !is_space(*w) && *w != '>' && !(*w == '/' && w + 1 < end && w[1] == '>')) w++;
        set_bytes_d_string(value, v, (uint64_t)(w - v));
      }
      const bool dropped = value->len == 0 || starts_nocase(value->buf, value->buf + value->len, "javascript", 10);
      // A base element yields no link. As each link is resolved when it is met, a base affects
      // only those after it, and a later base replaces an earlier one.
      if (!dropped && code == HTML_TAG_BASE) {
        if (!base) {
          base = new_url_from_text_http(value->buf);
        } else {
          parse_url_http(base, value->buf);
        }
      } else if (!dropped) {
        trim_d_string(value);
        // Decoding has to come before resolving, or the "#" of "&#38;" would reach the URL code as
        // part of the address.
        decode_references_html(value, utf8);
        resolve_link_url_http(resolved, base ? base : doc->url, value->buf);
        if (resolved->len) {
          nvlink* link = new_nvlink(doc->url);
          if (link) {
            set_url_nvlink(link, resolved->buf);
            // The walk below appends, so the text of the previous link must be cleared first.
            set_n_d_string(text, "", 0);
            element_text_html(text, name, code, end);
            set_n_d_string(link->text, text->buf, text->len);
            link->encoding = doc->encoding;
            // An accepted link belongs to the document; a refused one is still ours to free.
            if (!add_link_nvdoc(doc, link)) free_nvlink(link);
          }
        }
      }
      // Goes on after the start tag, not after the element, so an image inside an anchor gets its
      // own link. Starting at the "=" lets the quoted value be skipped as a unit.
      q = skip_tag_html(nullptr, eq, end);
    }
    // A script's content is never searched for tags.
    p = code == HTML_TAG_SCRIPT ? skip_element_html(name, code, end) : q;
  }
  if (script_flag && !nofollow) extract_script_links(doc, added);
  if (nofollow) drop_links_nvdoc(doc, links_before);
// Failed allocations and finished walks both end here, and both give 1.
out:
  free_url_http(base);
  free_d_string(resolved);
  free_d_string(value);
  free_d_string(text);
  free_hash_string(added);
  return 1;
}
