/*
 * Turns a document's field text into index records, one per line, by wrapping a plain document
 * reader. The operation record starts as a copy of the plain reader's, with its kind, release and
 * token entries replaced, so callers arrive here through first_tokens and next_tokens. In the
 * qqx-line mode these cut the line at the reader's offset, parse it into word, tag and skip lists,
 * and fill the caller's context from them; otherwise they pass the call on. Offset and lists live
 * in the reader and are overwritten line by line, so a text must be walked from its first unit
 * onwards.
 */
#include "search/index/tagged_reader/qqx_reader.h"

#include <string.h>

#include "search/index/collections/doc_reader.h"
#include "search/index/records/qix_context.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/file/file_info.h"

namespace {

// Stands for "no id": used when the state has no alphabet, and compared with what the lookup
// returns.
constexpr uint32_t ABSENT = 100000000;
// Upper limit of a skip length; it fits the int32_t cells the lengths are stored in.
constexpr uint32_t MAX_SKIP_LENGTH = 100000000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }

// A tag: only A-Z and "_", the last one "_".
bool is_tag(const char* t, size_t n) {
  // The ending is tested first, so "A_B" fails at once, while a lone "_" passes as a tag.
  if (n == 0 || t[n - 1] != '_') return false;
  for (size_t i = 0; i < n; i++)
    if (!is_upper(t[i]) && t[i] != '_') return false;
  return true;
}

// "SKIP" then one or more digits only; *length their value (saturated).
bool is_skip_marker(const char* t, size_t n, uint32_t* length) {
  // The shortest marker is "SKIP" and one digit, five bytes; testing the length first also keeps
  // memcmp inside the token.
  if (n < 5 || memcmp(t, "SKIP", 4) != 0) return false;
  uint64_t v = 0;
  for (size_t i = 4; i < n; i++) {
    if (!is_digit(t[i])) return false;
    // Once v reaches the limit no more digits are added, so it stays below 1000000000 and cannot
    // overflow, but the loop goes on checking that the rest are digits. For "SKIP99999999999999",
    // v stops at 999999999 and the length becomes 100000000.
    if (v < MAX_SKIP_LENGTH) v = v * 10 + (uint64_t)(t[i] - '0');
  }
  *length = v > MAX_SKIP_LENGTH ? MAX_SKIP_LENGTH : (uint32_t)v;
  return true;
}

// The token after position p of the line (separators "/" skipped); false at the end.
bool next_token(const char* line, size_t len, size_t* p, const char** start, size_t* n) {
  while (*p < len && line[*p] == '/') (*p)++;
  if (*p >= len) return false;
  // Here p is on a byte other than "/", so a token has at least one byte: "//a///b//" gives "a",
  // then "b", then false.
  size_t b = *p;
  while (*p < len && line[*p] != '/') (*p)++;
  *start = line + b;
  *n = *p - b;
  return true;
}

// Copies the token through work to get a terminated string, as t points into the line. The length
// is measured again with strlen, so a NUL inside the token cuts the stored text there.
void append_token(d_strings* list, d_string* work, const char* t, size_t n) {
  set_n_d_string(work, t, n);
  append_n_d_strings(list, work->buf, (uint32_t)strlen(work->buf));
}

qqx_doc_reader* reader_of(doc_object* ops) { return ((qqx_doc_reader_ops*)ops)->reader; }

// The case kind of a word as written against its normalised form.
uint32_t case_kind(const char* written, const char* normalised) {
  // Kind 0 is unchanged, 1 differs only in a capital first letter, 2 is any other difference.
  // Against "mcdonald", "McDonald" matches at the first letter but not at the "D", so it gives 2.
  if (strcmp(written, normalised) == 0) return 0;
  if (is_upper(written[0]) && written[0] - 'A' + 'a' == normalised[0] && strcmp(written + 1, normalised + 1) == 0)
    return 1;
  return 2;
}

// Fills the term record from the parsed line.
void fill_record(qqx_doc_reader* r, qix_context* c) {
  doc_state* s = r->plain->state;
  qix_alph* alph = (qix_alph*)s->alphabet;
  d_string* work = new_d_string(64);
  if (!work) return;
  bool cases = c->level >= 4;
  for (uint32_t j = 0; j < r->word_count; j++) {
    const char* word = get_d_strings(nullptr, r->words, j);
    set_d_string(work, word);
    // The lookup works on the copy in work, and case_kind then compares that buffer with the word
    // as written; looking up the list's own string would lose the written form.
    uint32_t id = alph ? lookup_term_qix_alph(alph, work->buf, 1, 1, 1, nullptr) : ABSENT;
    if (id == ABSENT) continue;
    uint32_t kind = cases ? case_kind(word, work->buf) : 0;
    uint32_t k = c->term_count;
    if (!add_term_qix_context(c, id, kind, word)) break;
    // The term slot k and the word number j part ways once a word without an id is passed over, so
    // the position keeps the word's place in the line and not its place among the stored terms.
    set_int_array(c->positions, k, (int32_t)j);
  }
  for (uint32_t i = 0; i < r->skip_count; i++) {
    set_d_string(work, get_d_strings(nullptr, r->tags, i));
    // The fourth argument is 0 here and 1 for words: a tag such as "PERSON_" keeps its capitals in
    // the alphabet, where words are found in normalised form.
    uint32_t id = alph ? lookup_term_qix_alph(alph, work->buf, 1, 0, 1, nullptr) : ABSENT;
    add_annotation_qix_context(c, (uint32_t)get_int_array(r->words_before_skip, i),
                               (uint32_t)get_int_array(r->skip_lengths, i), id);
  }
  free_d_string(work);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool only_blanks(const char* p, uint64_t n) {
  for (uint64_t i = 0; i < n; i++)
    if (!is_blank(p[i]) && p[i] != '\n') return false;
  return true;
}

// Takes the line at the read offset of the field text (its trailing blanks
// dropped), parses it and fills the record; null when no more than blanks
// are left there.
void* unit_at_offset(doc_object* ops, qix_context* c, bool first) {
  qqx_doc_reader* r = reader_of(ops);
  d_string* text = r->plain->state->field_text;
  // The rewind comes before the null check, so a first call without a context still restarts the
  // text.
  if (first) r->offset = 0;
  if (!c) return nullptr;
  clear_qix_context(c);
  uint64_t len = text ? text->len : 0;
  // The offset may come from an earlier, longer text; without the clamp, the unsigned len -
  // r->offset below would wrap.
  if (r->offset > len) r->offset = len;
  const char* at = text ? text->buf + r->offset : "";
  // The field builder ends texts with a blank: only blanks left is the end.
  if (!first && only_blanks(at, len - r->offset)) return nullptr;
  const char* nl = (const char*)memchr(at, '\n', len - r->offset);
  uint64_t n = nl ? (uint64_t)(nl - at) : len - r->offset;
  // The offset moves by the untrimmed length plus the newline, so it must be advanced before n
  // shrinks. For "a/b \nc", n is 4 and the offset becomes 5, then the line is trimmed to "a/b".
  r->offset += n + (nl ? 1 : 0);
  while (n && is_blank(at[n - 1])) n--;
  set_bytes_d_string(r->line, at, n);
  parse_qqx_line_qix(r);
  fill_record(r, c);
  return c;
}

bool path_ok(const char* path) { return path && *path; }

}  // namespace

// Makes one pass over the line with pending as its only state between tokens. A marker is accepted
// only after looking ahead at a valid tag, so each skip gets exactly one tag and tag_count ends
// equal to skip_count. When the work buffer cannot be made, the lists are left empty and the
// result is still 1.
uint32_t parse_qqx_line_qix(qqx_doc_reader* r) {
  clear_d_strings(r->words);
  clear_d_strings(r->tags);
  r->word_count = r->skip_count = r->tag_count = 0;
  d_string* work = new_d_string(64);
  if (!work) return 1;
  const char* line = r->line->buf;
  size_t len = r->line->len;
  size_t p = 0;
  const char* t;
  size_t n;
  uint32_t words_since_skip = 0;
  bool pending = false;
  while (next_token(line, len, &p, &t, &n)) {
    uint32_t length = 0;
    if (pending) {
      // The token after a skip marker is its tag.
      append_token(r->tags, work, t, n);
      r->tag_count++;
      pending = false;
      continue;
    }
    if (is_skip_marker(t, n, &length)) {
      // Looks ahead through a copy of the position, so a marker without a tag stays a plain word
      // and the token after it is read again in the normal way.
      size_t q = p;
      const char* next;
      size_t m;
      if (next_token(line, len, &q, &next, &m) && is_tag(next, m)) {
        set_int_array(r->words_before_skip, r->skip_count, (int32_t)words_since_skip);
        set_int_array(r->skip_lengths, r->skip_count, (int32_t)length);
        r->skip_count++;
        // Counts are relative to the previous skip: "a/SKIP1/A_/SKIP3/B_" records 1 word before
        // the first skip and 0 before the second.
        words_since_skip = 0;
        pending = true;
        continue;
      }
    }
    append_token(r->words, work, t, n);
    r->word_count++;
    words_since_skip++;
  }
  free_d_string(work);
  return 1;
}

qqx_doc_reader* new_qqx_doc_reader(doc_state* state) {
  qqx_doc_reader* r = (qqx_doc_reader*)alloc_zeroed_mem(sizeof(qqx_doc_reader));
  doc_object* plain = r && state ? new_doc_object(state) : nullptr;
  if (!plain) {
    free_mem(r);
    if (state) free_doc_state(state);
    return nullptr;
  }
  r->plain = plain;
  r->line = new_d_string(256);
  r->words = new_d_strings(100);
  r->tags = new_d_strings(10);
  r->words_before_skip = new_int_array(10);
  r->skip_lengths = new_int_array(10);
  if (!r->line || !r->words || !r->tags || !r->words_before_skip || !r->skip_lengths) {
    // The release function expects an operation record, so one on the stack carries the reader.
    // Its kind stays 0, which keeps release_qqx_doc_reader from freeing stack memory.
    qqx_doc_reader_ops holder{};
    holder.reader = r;
    // Frees what was made, the plain reader with its state included.
    release_qqx_doc_reader(&holder.ops);
    return nullptr;
  }
  return r;
}

doc_object* new_qqx_doc_reader_ops(qqx_doc_reader* reader) {
  if (!reader) return nullptr;
  qqx_doc_reader_ops* o = (qqx_doc_reader_ops*)alloc_zeroed_mem(sizeof(qqx_doc_reader_ops));
  if (!o) {
    qqx_doc_reader_ops holder{};
    holder.reader = reader;
    release_qqx_doc_reader(&holder.ops);
    return nullptr;
  }
  doc_object* plain = reader->plain;
  // Every accessor is the plain reader's, over the same document state; the
  // builder calls the coordinate, sorter and value accessors unguarded.
  o->ops = *plain;
  // These entries must be set after the copy, which would otherwise overwrite them with the plain
  // reader's.
  o->ops.kind = QQX_DOC_READER_KIND;
  o->ops.release = release_qqx_doc_reader;
  o->ops.first_tokens = first_unit_qqx_doc_reader;
  o->ops.next_tokens = next_unit_qqx_doc_reader;
  o->reader = reader;
  return &o->ops;
}

void release_qqx_doc_reader(doc_object* ops) {
  if (!ops) return;
  qqx_doc_reader_ops* o = (qqx_doc_reader_ops*)ops;
  qqx_doc_reader* r = o->reader;
  // Only a record made by new_qqx_doc_reader_ops bears this kind and lies on the heap; the
  // temporary holders do not.
  bool record = ops->kind == QQX_DOC_READER_KIND;
  if (r) {
    if (r->plain) r->plain->release(r->plain);
    if (r->line) free_d_string(r->line);
    if (r->words) free_d_strings(r->words, 0);
    if (r->tags) free_d_strings(r->tags, 0);
    if (r->words_before_skip) free_array(r->words_before_skip);
    if (r->skip_lengths) free_array(r->skip_lengths);
    free_mem(r);
  }
  if (record) free_mem(o);
}

void* first_unit_qqx_doc_reader(doc_object* ops, void* terms, void* builder_context) {
  qqx_doc_reader* r = reader_of(ops);
  // The plain function is given this record and not r->plain; both point to the same document
  // state.
  if (!r->qqx_lines) return r->plain->first_tokens(ops, terms, builder_context);
  return unit_at_offset(ops, (qix_context*)terms, true);
}

void* next_unit_qqx_doc_reader(doc_object* ops, void* terms, void* builder_context) {
  qqx_doc_reader* r = reader_of(ops);
  if (!r->qqx_lines) return r->plain->next_tokens(ops, terms, builder_context);
  return unit_at_offset(ops, (qix_context*)terms, false);
}

uint32_t is_nonempty_file_qix(const char* path) {
  if (!path_ok(path)) return 0;
  file_status st{};
  if (stat_file_path(path, &st) != 0) return 0;
  return st.size != 0 ? 1 : 0;
}

// Tries each "-x" as the start of the digit groups. In "xybt-a-x-x1" the first one is followed by
// "-", so the scan goes on and the second, followed by "1", matches. The character check applies
// only up to the point of a match, and the groups check the rest themselves.
uint32_t is_coordinate_term_qix(const char* text) {
  if (!text || strncmp(text, "xybt-", 5) != 0) return 0;
  const char* name = text + 5;
  // The name may itself hold "-x": every "-x" after a non-empty name is tried.
  for (const char* p = name; *p; p++) {
    if (!is_letter(*p) && !is_digit(*p) && *p != '-') return 0;
    if (p == name || p[0] != '-' || p[1] != 'x') continue;
    const char* q = p + 2;
    bool ok = is_digit(*q);
    while (ok && *q) {
      while (is_digit(*q)) q++;
      if (!*q) break;
      // An "x" must be followed by a digit, so "-x12x" and "-x12xx3" are refused while "-x12x3"
      // reaches the end with ok still true.
      ok = *q == 'x' && is_digit(q[1]);
      q++;
    }
    if (ok) return 1;
  }
  return 0;
}

context_strings_qix* new_context_strings_qix(void) {
  context_strings_qix* s = (context_strings_qix*)alloc_zeroed_mem(sizeof(context_strings_qix));
  if (!s) return nullptr;
  s->map = new_string_map();
  s->first = new_d_strings(100);
  s->second = new_d_strings(100);
  s->cells = new_int_array(100);
  // The record is zeroed at allocation, so members that could not be made are null and the free
  // function passes over them.
  if (!s->map || !s->first || !s->second || !s->cells) {
    free_context_strings_qix(s, 0);
    return nullptr;
  }
  return s;
}

void free_context_strings_qix(context_strings_qix* s, int32_t owner) {
  if (!s) return;
  if (s->map) release_string_map(s->map, owner);
  if (s->first) free_d_strings(s->first, owner);
  if (s->second) free_d_strings(s->second, owner);
  if (s->cells) free_array(s->cells);
  free_mem(s);
}
