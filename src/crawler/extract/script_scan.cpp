/*
 * Collects URLs from a page in two stages: the page is reduced to start tags and script elements,
 * then four scans run over that filtered markup in a fixed order and append to one list. The scans
 * share the script_scan record, whose page_url and markup must be filled first, while work and
 * current_url are overwritten for each candidate, so a text has to be appended before the next one
 * is built. Candidates are resolved against the page URL, except those of the absolute scan, which
 * go in as written. The list is finally turned into links at the end of the page's array.
 */
#include "crawler/extract/script_scan.h"

#include <string.h>

#include "crawler/extract/link_source.h"
#include "crawler/document/nvdoc.h"
#include "containers/hash/hash_string.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }
inline bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_space(char c) { return is_blank(c) || c == '\v' || c == '\f'; }

// Only the text is folded, so word must be given in lower case. A word longer than what is left
// fails before any byte is read, which keeps the reads inside [p, end).
bool starts_nocase(const char* p, const char* end, const char* word) {
  const uint64_t n = strlen(word);
  if ((uint64_t)(end - p) < n) return false;
  for (uint64_t i = 0; i < n; i++)
    if (lower(p[i]) != word[i]) return false;
  return true;
}

bool starts(const char* p, const char* end, const char* word) {
  const uint64_t n = strlen(word);
  return (uint64_t)(end - p) >= n && memcmp(p, word, n) == 0;
}

// Returns end instead of null when c is missing, so callers can subtract and compare without a
// null test.
const char* find_char(const char* p, const char* end, char c) {
  const void* at = p < end ? memchr(p, c, (size_t)(end - p)) : nullptr;
  return at ? (const char*)at : end;
}

// First occurrence of word in [p, end), or end.
const char* find_text(const char* p, const char* end, const char* word) {
  for (; p < end; p++)
    if (starts(p, end, word)) return p;
  return end;
}

// An unclosed comment swallows the rest of the text.
const char* after_comment(const char* p, const char* end) {
  const char* at = find_text(p, end, "-->");
  return at < end ? at + 3 : end;
}

const char* after_gt(const char* p, const char* end) {
  const char* gt = find_char(p, end, '>');
  return gt < end ? gt + 1 : end;
}

// Bytes that end a URL in markup or a movie, and that a URL literal may not hold.
inline bool is_url_stop(char c) {
  // The cast keeps bytes from 0x80 up out of the control range where char is signed, so UTF-8
  // bytes do not end a URL.
  const uint8_t b = (uint8_t)c;
  return b < 31 || b == 127 || c == '[' || c == ']' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
}

void append_url(url_text_list* list, const char* text) {
  // The value 100000000 marks a failed append; count then stays put and keeps matching the texts
  // that can be read back by index.
  if (append_d_strings(list->texts, text) != 100000000) list->count++;
}

// Resolves text against base and appends the result when it is not empty.
void append_resolved(url_text_list* list, script_scan* scan, url_http* base, const char* text) {
  resolve_link_url_http(scan->current_url, base, text);
  if (scan->current_url->len) append_url(list, scan->current_url->buf);
}

// The shape tests of a URL-like literal; the character test only when chars.
bool url_like(const char* s, uint64_t n, bool chars) {
  if (n == 0) return false;
  if (chars) {
    for (uint64_t i = 0; i < n; i++) {
      const char c = s[i];
      if (c == ' ' || c == '"' || c == '>' || c == '<' || is_url_stop(c)) return false;
    }
  }
  // A bare scheme prefix would otherwise pass both the trailing-slash test and the mark test
  // below.
  if ((n == 7 && memcmp(s, "http://", 7) == 0) || (n == 8 && memcmp(s, "https://", 8) == 0)) return false;
  // Refuses literals that begin with a slash, a dot, a question mark or the like: "a/b.htm" goes
  // on, "/a/b.htm" does not.
  if (!is_alnum(s[0])) return false;
  if (s[n - 1] == '/') return true;
  // A mark counts anywhere in the literal, not just at its end, so "view.aspx?id=3" passes through
  // ".asp". The comparison is case-sensitive.
  static const char* const MARKS[] = {".htm", "http://", "https://", ".cgi", ".asp", ".jsp", ".php", ".xhtml", ".pl"};
  for (const char* m : MARKS)
    if (find_text(s, s + n, m) < s + n) return true;
  return false;
}

// Meta refresh targets of the filtered markup.
void scan_meta_refresh(url_text_list* list, script_scan* scan, url_http* base) {
  const char* p = scan->markup->buf;
  const char* end = p + scan->markup->len;
  for (; p < end; p++) {
    if (!starts_nocase(p, end, "<meta")) continue;
    const char* q = p + 5;
    while (q < end && is_space(*q)) q++;
    // Matches only when http-equiv is the first attribute and its value stands in double quotes.
    if (!starts_nocase(q, end, "http-equiv=\"refresh\"")) continue;
    const char* gt = find_char(q, end, '>');
    // 20 is the length of http-equiv="refresh". That text holds no '>', so the start cannot lie
    // beyond gt.
    for (q += 20; q < gt; q++) {
      if (!starts_nocase(q, gt, "url=")) continue;
      // Leaves q on the '=' so that the next loop skips it together with the blanks after it.
      q += 3;
      while (q < gt && (*q == '=' || *q == ' ')) q++;
      while (q < gt && is_blank(*q)) q++;
      const char* v = q;
      const char* w;
      if (q < gt && (*q == '"' || *q == '\'')) {
        v = q + 1;
        w = find_char(v, gt, *q);
      } else {
        w = q;
        while (w < gt && !is_blank(*w)) w++;
      }
      set_n_d_string(scan->work, v, (uint64_t)(w - v));
      trim_d_string(scan->work);
      if (scan->work->len) append_resolved(list, scan, base, scan->work->buf);
      // Only the first url= of a tag is used, even when its value turns out empty.
      break;
    }
    // The loop step then moves behind the tag; without a closing '>' it turns end - 1 into end and
    // the scan stops.
    p = gt < end ? gt : end - 1;
  }
}

// Absolute URLs anywhere in the filtered markup, unresolved.
void scan_absolute_urls(url_text_list* list, script_scan* scan) {
  const char* p = scan->markup->buf;
  const char* end = p + scan->markup->len;
  for (; p < end; p++) {
    if (lower(*p) != 'h' || !(starts_nocase(p, end, "http://") || starts_nocase(p, end, "https://"))) continue;
    const char* w = p;
    while (w < end) {
      const char c = *w;
      // A '#' ends the URL, so fragments are cut off: of "x.htm#top" only "x.htm" is kept.
      if (c == 0 || c == '>' || c == '"' || c == '\'' || c == '\\' || is_space(c) || c == '#' || c == '<' ||
          is_url_stop(c))
        break;
      w++;
    }
    set_n_d_string(scan->work, p, (uint64_t)(w - p));
    // The walk goes on one byte further, not behind this URL, so an absolute URL carried in the
    // query of another is appended as well.
    append_url(list, scan->work->buf);
  }
}

// URL literals in event handlers, read from a lower-cased copy of the markup.
void scan_event_handlers(url_text_list* list, script_scan* scan, url_http* base) {
  if (scan->markup->len <= 10) return;
  d_string* low = new_d_string(scan->markup->len);
  if (!low) return;
  set_bytes_d_string(low, scan->markup->buf, scan->markup->len);
  for (uint64_t i = 0; i < low->len; i++) low->buf[i] = lower(low->buf[i]);
  const char* p = low->buf;
  const char* end = p + low->len;
  while ((p = find_char(p, end, '<')) < end) {
    if (starts(p, end, "<!--")) {
      p = after_comment(p + 4, end);
      continue;
    }
    const char* gt = find_char(p + 1, end, '>');
    // Ends up at the last match in the tag: with onclick before onmouseover, only the value of the
    // latter is searched.
    const char* last = nullptr;
    for (const char* q = p; q < gt; q++) {
      if (starts(q, gt, "onclick") || starts(q, gt, "onmouse") ||
          (starts(q, gt, "href=") && q + 5 < gt && (q[5] == '"' || q[5] == '\'') && starts(q + 6, gt, "javascript:")))
        last = q;
    }
    if (last) {
      const char* eq = find_char(last, gt, '=');
      if (eq + 1 < gt) {
        // The byte right after '=' delimits the attribute value, and literals are looked for up to
        // its next occurrence. For onclick="go('a/b.htm')" the value is go('a/b.htm'), its literal
        // a/b.htm passes through ".htm", and the text is resolved against the page URL.
        const char delimiter = eq[1];
        const char* v = eq + 2;
        const char* w = find_char(v, gt, delimiter);
        while (v < w) {
          const char* open = v;
          while (open < w && *open != '"' && *open != '\'') open++;
          if (open >= w) break;
          const char* close = find_char(open + 1, w, *open);
          if (close >= w) break;
          const uint64_t n = (uint64_t)(close - open - 1);
          // The character test is left out here, so a literal holding a blank can still pass on
          // its shape.
          if (url_like(open + 1, n, false)) {
            set_n_d_string(scan->work, open + 1, n);
            append_resolved(list, scan, base, scan->work->buf);
          }
          v = close + 1;
        }
      }
    }
    p = gt < end ? gt + 1 : end;
  }
  free_d_string(low);
}

}  // namespace

script_scan* new_script_scan(void) {
  script_scan* s = (script_scan*)alloc_zeroed_mem(sizeof(script_scan));
  if (!s) return nullptr;
  s->page_text = new_d_string(10000);
  s->markup = new_d_string(10000);
  s->work = new_d_string(100);
  s->page_url = new_d_string(100);
  s->current_url = new_d_string(100);
  // A partly built record goes to the normal free function, which relies on the members not yet
  // made being null from the zeroed allocation.
  if (!s->page_text || !s->markup || !s->work || !s->page_url || !s->current_url) {
    free_script_scan(s);
    return nullptr;
  }
  return s;
}

void free_script_scan(script_scan* scan) {
  if (!scan) return;
  free_d_string(scan->page_text);
  free_d_string(scan->markup);
  free_d_string(scan->work);
  free_d_string(scan->page_url);
  free_d_string(scan->current_url);
  free_mem(scan);
}

url_text_list* new_url_text_list(void) {
  url_text_list* l = (url_text_list*)alloc_zeroed_mem(sizeof(url_text_list));
  if (!l) return nullptr;
  l->texts = new_d_strings(20);
  if (!l->texts) {
    free_mem(l);
    return nullptr;
  }
  return l;
}

void free_url_text_list(url_text_list* list) {
  if (!list) return;
  free_d_strings(list->texts, 0);
  free_mem(list);
}

// Copies tags and script bodies and drops the text between other tags as well as all end tags
// except the script ones. A paragraph with the text Hi followed by a script element comes out as
// the paragraph's start tag and the whole script element.
void filter_markup_script(d_string* out, const char* page, uint64_t n) {
  set_n_d_string(out, "", 0);
  const char* p = page;
  const char* end = page + n;
  // The trailing blank is part of each name and keeps longer names apart: "frame " does not match
  // a frameset tag.
  static const char* const DROPPED[] = {"link ", "base ", "frame ", "area ", "iframe ", "img "};
  while ((p = find_char(p, end, '<')) < end) {
    const char* q = p + 1;
    bool drop = false;
    for (const char* d : DROPPED) drop = drop || starts(q, end, d);
    if (drop || starts(q, end, "/")) {
      p = after_gt(q, end);
    } else if (starts(q, end, "!-- ")) {
      p = after_comment(q + 4, end);
    } else if (starts(q, end, "script")) {
      const char* tag_end = after_gt(q, end);
      append_bytes_d_string(out, p, (uint64_t)(tag_end - p));
      p = tag_end;
      // A self-closed script tag has no body; without this test everything up to the next script
      // end tag would be copied as its code.
      if (tag_end - q >= 2 && tag_end[-1] == '>' && tag_end[-2] == '/') continue;
      const char* close = p;
      while (close < end && !starts_nocase(close, end, "</script>")) close++;
      append_bytes_d_string(out, p, (uint64_t)(close - p));
      // Written also when the page spelled the end tag in other case or never closed the element.
      // The 9 added below is the length of this tag.
      append_d_string(out, "</script>");
      p = close < end ? close + 9 : end;
    } else {
      const char* tag_end = after_gt(q, end);
      append_bytes_d_string(out, p, (uint64_t)(tag_end - p));
      p = tag_end;
    }
  }
}

void scan_script_literals(url_text_list* list, script_scan* scan) {
  // The script text: the markup without comments and tags, then without
  // line and block comments.
  d_string* code = new_d_string(scan->markup->len);
  d_string* text = new_d_string(scan->markup->len);
  // Parsed here because the caller passes no base, so page_url and markup must both be set before
  // the call.
  url_http* base = new_url_from_text_http(scan->page_url->buf);
  // The inner block keeps its variables out of this scope; C++ does not let a goto jump over their
  // initialisation.
  if (!code || !text || !base) goto out;
  {
    const char* p = scan->markup->buf;
    const char* end = p + scan->markup->len;
    while (p < end) {
      // In filtered markup the text outside tags comes from script bodies, so what is gathered
      // here is script code.
      const char* lt = find_char(p, end, '<');
      append_bytes_d_string(text, p, (uint64_t)(lt - p));
      if (lt >= end) break;
      p = starts(lt, end, "<!--") ? after_comment(lt + 4, end) : after_gt(lt + 1, end);
    }
    p = text->buf;
    end = p + text->len;
    while (p < end) {
      if (starts(p, end, "//")) {
        // Stops on the line break, which is then copied, so code on neighbouring lines stays
        // apart.
        p = find_char(p + 2, end, '\n');
      } else if (starts(p, end, "/*")) {
        const char* close = find_text(p + 2, end, "*/");
        // A block comment that is never closed drops the rest of the code.
        p = close < end ? close + 2 : end;
      } else {
        append_bytes_d_string(code, p, 1);
        p++;
      }
    }
    p = code->buf;
    end = p + code->len;
    while (p < end) {
      while (p < end && *p != '"' && *p != '\'') p++;
      if (p >= end) break;
      // A literal ends at the next quote of its own kind, so the other kind may stand inside it. A
      // quote without a partner ends the scan.
      const char* close = find_char(p + 1, end, *p);
      if (close >= end) break;
      const uint64_t n = (uint64_t)(close - p - 1);
      if (url_like(p + 1, n, true)) {
        set_n_d_string(scan->work, p + 1, n);
        append_resolved(list, scan, base, scan->work->buf);
      }
      p = close + 1;
    }
  }
out:
  free_url_http(base);
  free_d_string(text);
  free_d_string(code);
}

int32_t scan_script_links(const char* page_url, const char* page, uint64_t n, script_scan* scan,
                          url_text_list* list) {
  set_d_string(scan->page_url, page_url ? page_url : "");
  set_bytes_d_string(scan->page_text, page, n);
  filter_markup_script(scan->markup, page, n);
  url_http* base = new_url_from_text_http(scan->page_url->buf);
  // Without a base nothing is scanned, not even for absolute URLs, and list stays as it was.
  if (base) {
    scan_meta_refresh(list, scan, base);
    scan_absolute_urls(list, scan);
    scan_script_literals(list, scan);
    scan_event_handlers(list, scan, base);
    free_url_http(base);
  }
  // Entries that list held before the call count too, so pass an empty list to learn about this
  // page alone.
  return list->count != 0;
}

int32_t extract_script_links(nvdoc* doc, hash_string* added) {
  const char* page;
  uint64_t n;
  if (!link_source_bytes(doc, &page, &n)) return 1;
  url_text_list* list = new_url_text_list();
  script_scan* scan = new_script_scan();
  if (list && scan) {
    scan_script_links(get_text_url_http(nullptr, doc->url), page, n, scan, list);
    for (uint32_t i = 0; i < list->count; i++) {
      const char* url = get_d_strings(nullptr, list->texts, i);
      if (!url || !*url) continue;
      if (added) {
        if (find_hash_string(url, added) != 100000000) continue;
        // Entering the URL at once also drops repeats within this list, not only URLs known before
        // the call.
        set_hash_string(added, url, 1);
      }
      nvlink* link = new_nvlink(doc->url);
      if (!link) break;
      set_url_nvlink(link, url);
      // link_count is the index of the next free slot and rises only after the store has
      // succeeded. Until then the link belongs to this function and has to be freed here.
      if (!set_ptr_array(doc->links, (uint32_t)doc->link_count, link)) {
        free_nvlink(link);
        break;
      }
      doc->link_count++;
    }
  }
  free_script_scan(scan);
  free_url_text_list(list);
  return 1;
}
