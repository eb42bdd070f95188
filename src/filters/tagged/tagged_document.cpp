#include "filters/tagged/tagged_document.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
// Bytes read at a time from a stream that may not hold what it claims.
constexpr uint64_t READ_PIECE = 1u << 16;

const char* const ROOT_OPENERS[] = {"<xml>", "<?xml", "<sgml>", "<document>", "<qa>"};
const char* const ROOT_CLOSERS[] = {"</xml>", "</sgml>", "</document>", "</qa>"};

bool begins(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Writes byte at position pos of s (growing it), with a NUL after it.
bool put_byte(d_string* s, uint32_t pos, char byte) {
  if (!reserve_factor_d_string(s, (uint64_t)pos + 2, 2.0f)) return false;
  s->buf[pos] = byte;
  s->buf[pos + 1] = 0;
  if (s->len < (uint64_t)pos + 1) set_len_d_string(s, (uint64_t)pos + 1);
  return true;
}

// Reads n bytes into s (its length becomes n), in pieces unless the stream holds them.
bool read_bytes(FILE* f, d_string* s, uint32_t n) {
  if (!stream_may_hold(f, n)) return false;
  reset_d_string(s);
  uint64_t done = 0;
  while (done < n) {
    uint64_t piece = n - done < READ_PIECE ? n - done : READ_PIECE;
    if (!reserve_factor_d_string(s, done + piece + 1, 2.0f)) return false;
    if (read_block_stream(s->buf + done, 1, piece, f) != piece) return false;
    done += piece;
  }
  s->buf[n] = 0;
  set_len_d_string(s, n);
  return true;
}

// Reads count offsets, each below used (checked once used is known).
bool read_offsets(FILE* f, int_array* a, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    uint32_t v;
    if (!read_uint32_checked_stream(f, &v) || v >= 0x80000000u) return false;
    if (!set_int_array(a, i, (int32_t)v)) return false;
  }
  return true;
}

// Each offset below used, or at used when at_end is set (an empty text just
// past the stored bytes, as a field left open at the end of its tagged text
// was written before such fields were closed).
bool offsets_inside(const int_array* a, uint32_t count, uint32_t used, bool at_end = false) {
  for (uint32_t i = 0; i < count; i++)
    if ((uint32_t)a->items[i] > used || ((uint32_t)a->items[i] == used && !at_end)) return false;
  return true;
}

bool ends_in_nul(const d_string* s, uint32_t used) { return used == 0 || s->buf[used - 1] == 0; }

}  // namespace

tagged_document* new_tagged_document(void) {
  tagged_document* d = (tagged_document*)alloc_zeroed_mem(sizeof(tagged_document));
  if (!d) return nullptr;
  d->name_offsets = new_int_array(100);
  d->names = new_d_string(1000);
  d->text_offsets = new_int_array(100);
  d->texts = new_d_string(10000);
  if (!d->name_offsets || !d->names || !d->text_offsets || !d->texts) {
    free_tagged_document(d);
    return nullptr;
  }
  return d;
}

void free_tagged_document(tagged_document* d) {
  if (!d) return;
  free_array(d->name_offsets);
  free_array(d->text_offsets);
  free_d_string(d->names);
  free_d_string(d->texts);
  free_mem(d);
}

uint32_t add_field_tagged_document(tagged_document* d, const char* name, const char* text) {
  if (!d || !name || !text) {
    REPORT_ERROR(ERR_ERROR, "add_field_tagged_document: no %s given.",
                 !d ? "tagged document" : !name ? "field name" : "field text");
    return 0;
  }
  uint64_t name_bytes = strlen(name) + 1;
  uint64_t text_bytes = strlen(text) + 1;
  uint64_t names_end = d->names_used + name_bytes;
  uint64_t texts_end = d->texts_used + text_bytes;
  // Offsets are stored as signed 32-bit values.
  if (names_end > 0x7FFFFFFF || texts_end > 0x7FFFFFFF) {
    REPORT_ERROR(ERR_ERROR, "add_field_tagged_document: the field would take the document past 2 GiB.");
    return 0;
  }
  // A failed growth was reported by the memory layer; the document keeps the
  // fields it had (the count moves only once everything is in place).
  if (!reserve_factor_d_string(d->names, names_end + 1, 2.0f) ||
      !reserve_factor_d_string(d->texts, texts_end + 1, 2.0f) ||
      !set_int_array(d->name_offsets, d->field_count, (int32_t)d->names_used) ||
      !set_int_array(d->text_offsets, d->field_count, (int32_t)d->texts_used))
    return 0;
  write_at_d_string(d->names, d->names_used, name, name_bytes);
  write_at_d_string(d->texts, d->texts_used, text, text_bytes);
  d->names_used = (uint32_t)names_end;
  d->texts_used = (uint32_t)texts_end;
  set_len_d_string(d->names, names_end);
  set_len_d_string(d->texts, texts_end);
  d->field_count++;
  return 1;
}

const char* get_text_tagged_document(tagged_document* d, uint32_t i) {
  if (!d || i >= d->field_count) return nullptr;
  return d->texts->buf + get_int_array(d->text_offsets, i);
}

uint32_t find_field_tagged_document(tagged_document* d, const char* name) {
  if (!d || !name) return ABSENT;
  for (uint32_t i = 0; i < d->field_count; i++)
    if (strcmp(d->names->buf + get_int_array(d->name_offsets, i), name) == 0) return i;
  return ABSENT;
}

namespace {

// A field opened after the last closing tag has no NUL of its own inside the
// used texts: the writer would cut its text off and the reader would find the
// field's offset outside the texts. The walk's end closes it.
void close_open_field(tagged_document* d, uint32_t texts_end) {
  if (d->field_count == 0 || (uint32_t)get_int_array(d->text_offsets, d->field_count - 1) < d->texts_used) return;
  d->texts->buf[texts_end] = 0;
  d->texts_used = texts_end + 1;
  set_len_d_string(d->texts, d->texts_used);
}

}  // namespace

bool parse_tagged_document(tagged_document* d, const char* text) {
  if (!d || !text) return false;
  d->field_count = 0;
  bool rooted = false;
  for (const char* opener : ROOT_OPENERS) rooted = rooted || begins(text, opener);
  if (!rooted) return false;
  d->names_used = 0;
  d->texts_used = 0;
  reset_d_string(d->names);
  reset_d_string(d->texts);
  uint32_t names_end = 0, texts_end = 0;
  const char* p = strchr(text, '>');
  if (!p) return false;
  p++;
  while (*p) {
    if (*p != '<') {
      if (texts_end >= 0x7FFFFFFE || !put_byte(d->texts, texts_end, *p)) return false;
      texts_end++;
      p++;
      continue;
    }
    for (const char* closer : ROOT_CLOSERS)
      if (begins(p, closer)) {
        close_open_field(d, texts_end);
        return true;
      }
    const char* close = strchr(p, '>');
    if (!close) {
      close_open_field(d, texts_end);
      return false;
    }
    if (p[1] == '/') {
      if (texts_end >= 0x7FFFFFFE || !put_byte(d->texts, texts_end, 0)) return false;
      d->texts_used = ++texts_end;
    } else {
      uint64_t n = (uint64_t)(close - p) - 1;
      if (names_end + n + 1 >= 0x7FFFFFFE || !reserve_factor_d_string(d->names, names_end + n + 2, 2.0f) ||
          !set_int_array(d->text_offsets, d->field_count, (int32_t)texts_end) ||
          !set_int_array(d->name_offsets, d->field_count, (int32_t)names_end))
        return false;
      write_at_d_string(d->names, names_end, p + 1, n);
      d->names->buf[names_end + n] = 0;
      names_end += (uint32_t)n + 1;
      d->names->buf[names_end] = 0;
      set_len_d_string(d->names, names_end);
      d->names_used = names_end;
      // The field's text starts empty even when no byte follows.
      if (!put_byte(d->texts, texts_end, 0)) return false;
      set_len_d_string(d->texts, texts_end);
      d->field_count++;
    }
    p = close + 1;
  }
  close_open_field(d, texts_end);
  return false;
}

bool load_tagged_document(tagged_document* d, const char* path, d_string* buffer) {
  if (!d || !path) return false;
  FILE* f = fopen(path, "rbe");
  if (!f) return false;
  d_string* work = buffer ? buffer : new_d_string(1000);
  bool ok = false;
  if (work && fseeko(f, 0, SEEK_END) == 0) {
    off_t size = ftello(f);
    if (size >= 0 && size < 0x7FFFFFFF && fseeko(f, 0, SEEK_SET) == 0)
      ok = read_bytes(f, work, (uint32_t)size);
  }
  fclose(f);
  if (ok) ok = parse_tagged_document(d, work->buf);
  if (!buffer) free_d_string(work);
  return ok;
}

uint64_t write_tagged_document(FILE* f, tagged_document* d) {
  if (!f || !d) return 0;
  write_uint32_stream(f, d->field_count);
  for (uint32_t i = 0; i < d->field_count; i++) write_uint32_stream(f, (uint32_t)get_int_array(d->name_offsets, i));
  write_uint32_stream(f, d->names_used);
  write_block_stream(d->names->buf, 1, d->names_used, f);
  for (uint32_t i = 0; i < d->field_count; i++) write_uint32_stream(f, (uint32_t)get_int_array(d->text_offsets, i));
  write_uint32_stream(f, d->texts_used);
  return write_block_stream(d->texts->buf, 1, d->texts_used, f);
}

tagged_document* read_tagged_document(FILE* f) {
  if (!f) return nullptr;
  uint32_t count;
  // Each field needs two offsets of four bytes and its two used counts.
  if (!read_uint32_checked_stream(f, &count) || !stream_may_hold(f, (uint64_t)count * 8 + 8)) return nullptr;
  tagged_document* d = new_tagged_document();
  if (!d) return nullptr;
  bool ok = read_offsets(f, d->name_offsets, count) && read_uint32_checked_stream(f, &d->names_used) &&
            d->names_used < 0x7FFFFFFF && read_bytes(f, d->names, d->names_used) &&
            read_offsets(f, d->text_offsets, count) && read_uint32_checked_stream(f, &d->texts_used) &&
            d->texts_used < 0x7FFFFFFF && read_bytes(f, d->texts, d->texts_used) &&
            offsets_inside(d->name_offsets, count, d->names_used) &&
            offsets_inside(d->text_offsets, count, d->texts_used, true) && ends_in_nul(d->names, d->names_used) &&
            ends_in_nul(d->texts, d->texts_used);
  if (!ok) {
    free_tagged_document(d);
    return nullptr;
  }
  d->field_count = count;
  return d;
}

void print_qa_tagged_document(FILE* f, tagged_document* d) {
  if (!f || !d) return;
  const char* formats[] = {"QUESTION: %s\n", "ANSWER: %s\n", "TOPICS: %s\n", "POPULARITY: %s\n"};
  const char* names[] = {"question", "answer", "topics", "popularity"};
  for (int k = 0; k < 4; k++) {
    const char* text = get_text_tagged_document(d, find_field_tagged_document(d, names[k]));
    fprintf(f, formats[k], text ? text : "");
  }
}
