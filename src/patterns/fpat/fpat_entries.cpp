/*
 * Rewrites entry lines as token paths in two passes over each line. The first pass replaces every
 * unescaped "?" by a marker word made of letters, so that it can go through the tokenizer as text.
 * The second cuts the key into tokens and joins them with "/", and only there does the marker word
 * turn into its single-byte form. One set of buffers and one tokenizer state serve all lines.
 */
#include "patterns/fpat/fpat_entries.h"

#include <stdio.h>
#include <string.h>

#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr const char* NAME = "normalizes_entries_clmatcher_mcat_matcher";
constexpr const char* WILDCARD = "ZXWQMARKZQJ";
// Must stay equal to the length of WILDCARD, since the comparisons and the skip in append_token
// both use it.
constexpr size_t WILDCARD_LEN = 11;

void report_unable(const char* path) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, NAME, new_printf_d_string("Unable to open %s.", path));
}

// Appends a token's bytes to the path.
void append_token(d_string* path, const d_string* text) {
  for (uint64_t i = 0; i < text->len;) {
    // The length test comes first so that the comparison stays inside the token. A token
    // "teZXWQMARKZQJt" comes out as "te", the byte 0x1F and "t".
    if (text->len - i >= WILDCARD_LEN && memcmp(text->buf + i, WILDCARD, WILDCARD_LEN) == 0) {
      append_char_d_string(path, 0x1F);
      i += WILDCARD_LEN;
      continue;
    }
    char c = text->buf[i++];
    if (c == '/')
      append_d_string(path, " s");
    else if (c == ',')
      append_d_string(path, "\\c");
    else
      append_char_d_string(path, c);
  }
}

struct work {
  d_string* line;
  // The line without its opening marker and with "?" replaced; the value pointer refers into it.
  d_string* buffer;
  d_string* key;
  d_string* path;
};

// The token path of one line into w->path, its value in *value; false when nothing is to be written.
bool normalize_line(work* w, tokenizer_o* t, tkzo_state* s, const char* marker, size_t m, const char** value) {
  const char* line = w->line->buf;
  size_t n = w->line->len;
  // With an empty marker m is 0 and neither end can be open; otherwise an empty marker would match
  // every line.
  bool open_start = m && n >= m && memcmp(line, marker, m) == 0;
  size_t i = open_start ? m : 0;
  reset_d_string(w->buffer);
  while (i < n) {
    if (line[i] == '\\' && i + 1 < n && line[i + 1] == '?') {
      append_char_d_string(w->buffer, '?');
      i += 2;
    } else if (line[i] == '?') {
      append_d_string(w->buffer, WILDCARD);
      i++;
    } else {
      append_char_d_string(w->buffer, line[i++]);
    }
  }
  const char* b = w->buffer->buf;
  // The search runs on the rewritten text. Without a comma the key is empty, no token is found,
  // and the path shrinks to "/", which is refused at the end.
  const char* comma = (const char*)memrchr(b, ',', w->buffer->len);
  size_t key_len = comma ? (size_t)(comma - b) : 0;
  *value = comma ? comma + 1 : b + w->buffer->len;
  // The key must be longer than the marker. With "*" as marker, "new york*,5" gives "/new/york"
  // without a closing "/".
  bool open_end = m && key_len > m && memcmp(b + key_len - m, marker, m) == 0;
  if (open_end) key_len -= m;
  set_n_d_string(w->key, b, key_len);
  reset_d_string(w->path);
  uint32_t tokens = 0, last_end = 0;
  for (tkzo_state* r = t->first_token(t, s, w->key->buf); r; r = t->next_token(t, s, w->key->buf)) {
    // The end of a token is inclusive, so a start of at most last_end + 1 means nothing lies
    // between the two tokens.
    bool attached = s->text->len >= WILDCARD_LEN && memcmp(s->text->buf, WILDCARD, WILDCARD_LEN) == 0 &&
                    s->start <= last_end + 1;
    if (tokens == 0 && !open_start) append_char_d_string(w->path, '/');
    if (tokens > 0 && !attached) append_char_d_string(w->path, '/');
    append_token(w->path, s->text);
    last_end = s->end;
    tokens++;
  }
  if (!open_end) append_char_d_string(w->path, '/');
  return !(w->path->len == 1 && w->path->buf[0] == '/');
}

}  // namespace

int32_t normalize_entries_clmatcher_fpat(const char* output, const char* input, tokenizer_o* tokenizer,
                                         case_semantic*, const char* marker) {
  FILE* in = input ? open_stream(input, "r") : nullptr;
  if (!in) {
    report_unable(input ? input : "");
    return 0;
  }
  FILE* out = output ? open_stream(output, "w") : nullptr;
  if (!out) {
    report_unable(output ? output : "");
    fclose(in);
    return 0;
  }
  if (!marker) marker = "*";
  size_t m = strlen(marker);
  work w = {new_d_string(256), new_d_string(256), new_d_string(256), new_d_string(256)};
  tkzo_state* s = tokenizer && w.line && w.buffer && w.key && w.path ? tokenizer->new_state(tokenizer) : nullptr;
  while (s && read_line_d_string(w.line, in)) {
    if (w.line->len == 0) continue;
    // Points into w.buffer, so it is valid only until the next line is normalized.
    const char* value = nullptr;
    if (normalize_line(&w, tokenizer, s, marker, m, &value)) fprintf(out, "%s,%s\n", w.path->buf, value);
  }
  if (s) tokenizer->free_state(tokenizer, s, 0);
  free_d_string(w.line);
  free_d_string(w.buffer);
  free_d_string(w.key);
  free_d_string(w.path);
  fclose(in);
  fclose(out);
  return 1;
}
