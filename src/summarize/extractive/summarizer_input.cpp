// summarizer_input: the document and its conversion.
#include "summarize/extractive/summarizer_input.h"

#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"
#include "summarize/extractive/summarizer_records.h"
#include "unicode/html/html_text_options.h"
#include "unicode/html/html_to_text.h"

namespace {

constexpr const char* kSourcePath = "qbtcat/summarizer/summarizer_input";

// Trailing sections cut from a tagged document, tried in this order.
constexpr const char* kHeadings[] = {
    "<BI>References", "<ST>References", "<BI>REFERENCES", "<ST>REFERENCES", "<BI>Bibliography",
    "<ST>Bibliography", "<BI>BIBLIOGRAPHY", "<ST>BIBLIOGRAPHY", "<BI>Selected Bibliography",
    "<ST>Selected Bibliography", "<BI>SELECTED BIBLIOGRAPHY", "<ST>SELECTED BIBLIOGRAPHY", "<BI>Further Reading",
    "<ST>Further Reading", "<BI>FURTHER READING", "<ST>FURTHER READING", "<BI>Note", "<ST>Note", "<BI>NOTE",
    "<ST>NOTE", "<BI>WANT TO KNOW MORE", "<ST>WANT TO KNOW MORE", "<BI>Recommended Reading",
    "<ST>Recommended Reading", "<BI>RECOMMENDED READING", "<ST>RECOMMENDED READING", "<BI>Acknowledgements",
    "<ST>Acknowledgements", "<BI>ACKNOWLEDGEMENTS", "<ST>ACKNOWLEDGEMENTS", "<BI>Works cited", "<ST>Works cited",
    "<BI>WORKS CITED", "<ST>WORKS CITED", "<BI>Contributors", "<ST>Contributors", "<BI>CONTRIBUTORS",
    "<ST>CONTRIBUTORS"};
// The count is fixed, so adding or removing a heading means changing it here too.
static_assert(sizeof(kHeadings) / sizeof(kHeadings[0]) == 38);

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Blanks the trailing section: from the first listed heading found up to the
// byte before the last tag, which stays with that tag. A heading whose "<"
// is the last one cuts nothing.
void cut_references(char* copy, uint64_t n) {
  const char* last = strrchr(copy, '<');
  if (!last) return;
  const uint64_t e = (uint64_t)(last - copy);
  // Table order decides, not position: a References heading late in the document wins over an
  // earlier Note. The comparison covers only the listed text, so "<BI>Note" also matches
  // "<BI>Notes".
  for (const char* heading : kHeadings) {
    const char* found = strstr(copy, heading);
    if (!found) continue;
    const uint64_t h = (uint64_t)(found - copy);
    // Blanking instead of deleting keeps all later offsets. With a heading at 10 and the last tag
    // at 50, bytes 10 to 48 become spaces. The last tag survives, so a final </body> can still
    // close its element.
    for (uint64_t i = h; i + 1 < e && i < n; i++) copy[i] = ' ';
    return;
  }
}

// Copies the content of every open ... close element of copy into text at
// its positions. entities: a semicolon right after an entity reference stays.
// period: a "." over the "<" of each closing tag. Returns the elements copied.
uint32_t keep_elements(char* text, const char* copy, uint64_t n, const char* open, const char* close, bool entities,
                       bool period) {
  const uint64_t open_len = strlen(open);
  uint64_t from = 0;
  uint32_t kept = 0;
  while (from < n) {
    const char* o = strstr(copy + from, open);
    const char* c = strstr(copy + from, close);
    // An element that is never closed copies nothing.
    if (!o || !c) break;
    const uint64_t start = (uint64_t)(o - copy) + open_len, end = (uint64_t)(c - copy);
    // A closing tag before its opening one pairs with nothing.
    if (end >= start) {
      for (uint64_t i = start; i < end; i++) {
        char b = copy[i];
        if (b == ';') {
          bool entity = false;
          if (entities) {
            // Walks back from the semicolon until an ampersand or a blank. In "&amp;" it meets the
            // ampersand and the semicolon stays; in "one; two" it finds none and a period ends the
            // sentence.
            for (uint64_t k = i; k > start; k--) {
              const char p = copy[k - 1];
              if (p == '&') entity = true;
              if (p == '&' || is_blank(p)) break;
            }
          }
          if (!entity) b = '.';
        }
        // Each byte keeps its index, so a position in the text is also the position in the
        // document.
        text[i] = b;
      }
      if (period) text[end] = '.';
      kept++;
    }
    // Resuming just past the closing tag's "<" guarantees progress. With a stray closing tag at 5,
    // an opening one at 20 and a closing one at 40, the first round copies nothing and the second
    // pairs 20 with 40.
    from = end + 1;
  }
  return kept;
}

// Puts a period at the first byte of each run of spaces and line feeds that
// covers two line feeds of the document, comes before an uppercase letter,
// starts more than 5 bytes in and follows no sentence end within four bytes.
// The last eight bytes are never looked at.
void mark_paragraph_breaks(char* text, const char* copy, uint64_t n) {
  uint64_t i = 0;
  while (i + 8 < n) {
    if (text[i] != ' ' && text[i] != '\n') {
      i++;
      continue;
    }
    uint64_t j = i;
    uint32_t feeds = 0;
    while (j < n && (text[j] == ' ' || text[j] == '\n')) {
      // The run is measured in text, but feeds are counted in copy, because feeds between elements
      // are already spaces in text.
      if (copy[j] == '\n') feeds++;
      j++;
    }
    if (feeds >= 2 && j < n && text[j] >= 'A' && text[j] <= 'Z' && i > 5) {
      bool ended = false;
      // i is above 5 here, so i - 4 cannot wrap. A period just placed over a closing tag is found
      // by this look back, which prevents a second one.
      for (uint64_t k = i - 4; k < i; k++)
        if (text[k] == '.' || text[k] == '?' || text[k] == '!') ended = true;
      if (!ended) text[i] = '.';
    }
    i = j;
  }
}

// Builds a text as long as the document, blank except for the kept elements. Room for two extra
// bytes is reserved for the terminators, and the length is set by hand because the buffer is
// written directly.
void convert_tagged(summarizer_input* in, const char* document, d_string* copy) {
  set_d_string(copy, document);
  const uint64_t n = copy->len;
  cut_references(copy->buf, n);
  d_string* text = in->text;
  if (!reserve_d_string(text, n + 2)) return;
  memset(text->buf, ' ', n);
  text->buf[n] = 0;
  text->buf[n + 1] = 0;
  set_len_d_string(text, n);
  // The two branches differ when nothing matches: a content tag leaves a text of blanks with the
  // document's length, while a missing body leaves an empty text.
  if (in->has_content_tag && in->content_tag_count) {
    d_string* open = new_printf_d_string("<%s>", get_d_strings(nullptr, in->content_tags, 0));
    d_string* close = new_printf_d_string("</%s>", get_d_strings(nullptr, in->content_tags, 0));
    if (open && close) {
      // BI elements get no period at their closing tag; a sentence end there comes only from the
      // paragraph breaks.
      const bool bi = strcmp(get_d_strings(nullptr, in->content_tags, 0), "BI") == 0;
      keep_elements(text->buf, copy->buf, n, open->buf, close->buf, true, !bi);
    }
    if (open) free_d_string(open);
    if (close) free_d_string(close);
  } else if (!keep_elements(text->buf, copy->buf, n, "<body>", "</body>", false, true)) {
    reset_d_string(text);
    return;
  }
  mark_paragraph_breaks(text->buf, copy->buf, n);
}

}  // namespace

summarizer_input* new_summarizer_input(void) {
  summarizer_input* in = (summarizer_input*)alloc_zeroed_mem(sizeof(summarizer_input));
  if (!in) return nullptr;
  in->text = new_d_string(1000);
  in->title = new_d_string(1000);
  in->content_tags = new_d_strings(10);
  in->html_options = new_html_text_options();
  in->encoding = 3;
  // The zeroed memory has owner 0 and no references, so the ordinary free function can release a
  // half-built input.
  if (!in->text || !in->title || !in->content_tags || !in->html_options) {
    free_summarizer_input(in, 0);
    return nullptr;
  }
  return in;
}

// Does nothing unless owner matches the stored one. With two or more references it only drops one;
// at 1 or 0 the input is released.
void free_summarizer_input(summarizer_input* in, uint32_t owner) {
  if (!in || in->owner != owner) return;
  if (in->ref_count >= 2) {
    in->ref_count--;
    return;
  }
  if (in->text) free_d_string(in->text);
  if (in->title) free_d_string(in->title);
  if (in->content_tags) free_d_strings(in->content_tags, 0);
  free_mem(in->html_options);
  free_mem(in);
}

// Clears the document and title but keeps format, content tag and encoding for the next document.
void reset_summarizer_input(summarizer_input* in) {
  if (!in) return;
  reset_d_string(in->text);
  reset_d_string(in->title);
  in->has_title = 0;
}

// Compares only the keyword's length and ignores case, so "HTML5" selects html. An unknown name
// reports an error and leaves the format as it was. Text already set is not converted again.
void set_format_summarizer_input(summarizer_input* in, const char* name) {
  if (!in || !name) return;
  static const struct {
    const char* keyword;
    uint32_t format;
  } formats[] = {{"text", 0}, {"txt", 0}, {"html", 1}, {"xml", 2}};
  for (const auto& f : formats) {
    if (strncasecmp(name, f.keyword, strlen(f.keyword)) == 0) {
      in->format = f.format;
      return;
    }
  }
  report_located_error(ERR_ERROR, kSourcePath, __LINE__, "set_format_summarizer_input",
                       new_printf_d_string("Illegal format.\n"));
}

// A null title is stored as an empty one and still counts as present.
void set_title_summarizer_input(summarizer_input* in, const char* title) {
  if (!in) return;
  set_d_string(in->title, title ? title : "");
  in->has_title = 1;
}

// Replaces any earlier tag, since the conversion reads only the first, and switches the input to
// the tagged format.
void set_content_tag_summarizer_input(summarizer_input* in, const char* name) {
  if (!in || !name) return;
  clear_d_strings(in->content_tags);
  append_d_strings(in->content_tags, name);
  in->has_content_tag = 1;
  in->content_tag_count = 1;
  in->format = SUMMARIZER_TAGGED;
}

// Converts at once with the current settings, so format, tag and options must be set before. The
// old text is cleared first; a null text therefore leaves an empty document.
void set_text_summarizer_input(summarizer_input* in, const char* text, summarizer_engine* e) {
  if (!in) return;
  reset_d_string(in->text);
  if (!text) return;
  switch (in->format) {
    case SUMMARIZER_HTML:
      convert_html_to_text_with_len(in->text, text, HTML_TEXT_UNTIL_NUL, 1, in->html_options, 1);
      break;
    case SUMMARIZER_TAGGED: {
      d_string* copy = e ? get_tmp_d_string(e->scratch) : new_d_string(1000);
      if (!copy) return;
      convert_tagged(in, text, copy);
      if (e)
        release_tmp_d_string(e->scratch, copy);
      else
        free_d_string(copy);
      break;
    }
    default:
      set_d_string(in->text, text);
      break;
  }
}

int32_t load_text_summarizer_input(summarizer_input* in, const char* path, summarizer_engine* e) {
  if (!in || !path) return 0;
  FILE* f = open_stream(path, "rb");
  if (!f) return 0;
  struct stat st;
  // Only a hint for the first reservation; 0 stands for an unknown size.
  const uint64_t size = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
  d_string* bytes = e ? get_tmp_d_string(e->scratch) : new_d_string(1000);
  if (!bytes || !reserve_d_string(bytes, size + 100)) {
    if (bytes && !e) free_d_string(bytes);
    fclose(f);
    return 0;
  }
  // The bytes that arrive are the document (a stream that is no regular
  // file is read to its end).
  uint64_t n = 0;
  for (;;) {
    // Two bytes stay free for the terminators. At capacity 100 with 98 bytes read, no room is left
    // and a read of 0 bytes would look like the end, so the buffer grows to 200 first.
    if (n + 2 >= bytes->capacity && !reserve_d_string(bytes, bytes->capacity * 2)) break;
    const size_t got = fread(bytes->buf + n, 1, bytes->capacity - n - 2, f);
    if (got == 0) break;
    n += got;
  }
  fclose(f);
  bytes->buf[n] = 0;
  bytes->buf[n + 1] = 0;
  set_len_d_string(bytes, n);
  // In the tagged format this call takes a second scratch string while bytes is still held, so
  // bytes may be released only afterwards.
  set_text_summarizer_input(in, bytes->buf, e);
  if (e)
    release_tmp_d_string(e->scratch, bytes);
  else
    free_d_string(bytes);
  return 1;
}
