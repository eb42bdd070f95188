// Document deletion and boolean-field updates over a loaded index.
#include "search/index/rewrite/qix_rewrite.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/core/field_terms.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/hash/hash_string.h"
#include "search/index/vbyte/vbyte.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/temp_file.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// Stands for "none" throughout: the hash lookups and lookup_term_qix_alph results are compared
// with it, and new_vdoc holds it for units of deleted documents. Real document, unit and term
// numbers must therefore stay below it.
constexpr uint32_t ABSENT = 100000000;
// Starting capacity of the buffer in which copy_postings gathers one term's entries; append grows
// it when a term needs more.
constexpr uint64_t TERM_BUFFER_START = 100000;

// ---- output files: written beside their destinations, moved in together

enum : uint32_t { OUT_CTX = 0, OUT_ALPH = 1, OUT_TOC = 2, OUT_COUNT = 3 };
constexpr const char* OUT_SUFFIX[OUT_COUNT] = {".ctx", ".alph", ".toc"};
constexpr const char* OUT_FAILURE[OUT_COUNT] = {"can't open context file", "can't write alph file\n",
                                                "can't open toc file\n"};

// Must start zeroed. A null file means the output was not opened, and an empty temp string means
// there is no temporary file to move or remove; close_outputs relies on both, so an operation may
// open just some of the outputs.
struct outputs {
  FILE* file[OUT_COUNT];
  d_string* temp[OUT_COUNT];
  d_string* destination[OUT_COUNT];
};

void report_fatal(const char* text) { fatal_error_qix("%s", text); }

// Opens the temporary file of output k; false after its message.
bool open_output(outputs* o, uint32_t k, const char* prefix) {
  o->destination[k] = new_printf_d_string("%s%s", prefix, OUT_SUFFIX[k]);
  o->temp[k] = new_d_string(64);
  // If either string could not be allocated, file[k] keeps its initial null, so the one test below
  // covers lack of memory as well as a file that can't be created.
  if (o->destination[k] && o->temp[k]) o->file[k] = create_temp_file_beside(o->destination[k]->buf, o->temp[k]);
  if (!o->file[k]) {
    report_fatal(OUT_FAILURE[k]);
    return false;
  }
  // Readers of the index may run as other users.
  fchmod(fileno(o->file[k]), 0644);
  return true;
}

// Closes every output; with ok, and when each was written whole, moves them
// into place. False (after the failing file's message) when anything failed:
// then no destination has changed.
bool close_outputs(outputs* o, bool ok) {
  // Starts from the caller's verdict, so after an earlier failure this function still closes the
  // files, but nothing is renamed and the temporary files are removed.
  bool written = ok;
  for (uint32_t k = 0; k < OUT_COUNT; k++) {
    if (!o->file[k]) continue;
    // The error flag has to be read before the close, which ends the stream. The result of the
    // close matters too, since buffered bytes may reach the disk only then.
    bool whole = !ferror(o->file[k]);
    if (close_file_locked_qix(o->file[k]) != 0) whole = false;
    o->file[k] = nullptr;
    // Reports the first bad file only, and none when the caller had already failed.
    if (ok && !whole && written) report_fatal(OUT_FAILURE[k]);
    if (!whole) written = false;
  }
  // A destination that is there and is not a plain file would refuse the
  // rename: found before anything moves.
  for (uint32_t k = 0; written && k < OUT_COUNT; k++) {
    struct stat st;
    // A destination that does not exist yet passes, as stat fails for it; so does an existing
    // plain file, which the rename replaces.
    if (!o->temp[k] || !o->temp[k]->len || stat(o->destination[k]->buf, &st) != 0 || S_ISREG(st.st_mode)) continue;
    report_fatal(OUT_FAILURE[k]);
    written = false;
  }
  for (uint32_t k = 0; k < OUT_COUNT; k++) {
    if (!o->temp[k] || !o->temp[k]->len) continue;
    if (written && rename_file(o->temp[k]->buf, o->destination[k]->buf) != 0) {
      report_fatal(OUT_FAILURE[k]);
      written = false;
    }
    // Reached for outputs that were never meant to move as well as for one whose rename failed, so
    // no temporary file is left beside the index.
    if (!written) remove_file(o->temp[k]->buf);
  }
  for (uint32_t k = 0; k < OUT_COUNT; k++) {
    free_d_string(o->temp[k]);
    free_d_string(o->destination[k]);
    o->temp[k] = o->destination[k] = nullptr;
  }
  return written;
}

// Writing zero bytes succeeds without touching the stream, so callers may pass a null pointer with
// n = 0, as for an empty context record.
bool write_bytes(FILE* f, const void* bytes, uint64_t n) { return !n || write_block_stream(bytes, 1, n, f) == n; }

// Reads the next line into s without its CR and LF bytes; 1, 0 at the end,
// -1 when no memory (a line cut short must not be taken for a shorter URL).
int32_t read_line(d_string* s, FILE* f) {
  reset_d_string(s);
  // The first byte is read apart from the loop to tell the end of the file (0) from an empty line
  // (1 with len 0). A last line without a newline still counts as a line.
  int c = getc(f);
  if (c == EOF) return 0;
  for (; c != EOF && c != '\n'; c = getc(f)) {
    // Room for this byte and the closing zero; doubling the need keeps the number of reallocations
    // small on long lines.
    if (s->len + 2 > s->capacity && !reserve_d_string(s, (s->len + 2) * 2)) return -1;
    s->buf[s->len++] = (char)c;
  }
  while (s->len && s->buf[s->len - 1] == '\r') s->len--;
  s->buf[s->len] = 0;
  return 1;
}

// Sets key to value; false when a new key found no memory.
bool put(hash_string* h, const char* key, uint32_t value) {
  // A known key merely has its value replaced, so that counts as success. For a new key success
  // shows in set_hash_string returning something other than the count from before the call.
  uint32_t before = h->count;
  bool known = find_hash_string(key, h) != ABSENT;
  return set_hash_string(h, key, value) != before || known;
}

// ---- checks shared by the operations

bool refused(qix* x) {
  // Run first by both operations. On true a message has been given and the caller returns 0 with
  // the index untouched; on false docs and alph are known to be non-null.
  if (!x || x->kind != QIX_LOCAL) {
    report_fatal("can't delete documents on this index type\n");
    return true;
  }
  if (x->mmap_level != 0) {
    report_error_text(ERR_ERROR, "can't do this operation with mmaped index");
    return true;
  }
  if (!x->docs || !x->alph) {
    report_fatal("corrupted data\n");
    return true;
  }
  return false;
}

// The units of doc: [*first, *end); false when the table is inconsistent.
bool doc_units(const qix_docs* d, uint32_t doc, uint32_t* first, uint32_t* end) {
  *first = d->doc_first_unit[doc];
  *end = doc + 1 < d->doc_count ? d->doc_first_unit[doc + 1] : d->unit_count;
  // A document ends where the next one starts, so once this holds for each document the starts
  // never decrease. docs_consistent establishes that, which is why later callers ignore the
  // result.
  return *first <= *end && *end <= d->unit_count;
}

// The boolean run of doc: [*first, *end) in the id list.
bool doc_bools(const qix_docs* d, uint32_t doc, uint32_t* first, uint32_t* end) {
  *first = d->doc_first_bool[doc];
  *end = doc + 1 < d->doc_count ? d->doc_first_bool[doc + 1] : d->bool_count;
  return *first <= *end && *end <= d->bool_count;
}

// Run before any work starts. Afterwards the code indexes the unit and boolean tables by document,
// and the deleted flags by unit_doc, without checking again.
bool docs_consistent(const qix_docs* d) {
  if (d->doc_count && (!d->doc_first_unit || !d->doc_first_bool)) return false;
  if (d->unit_count && (!d->unit_doc || !d->unit_field)) return false;
  for (uint32_t doc = 0; doc < d->doc_count; doc++) {
    uint32_t a, b;
    if (!doc_units(d, doc, &a, &b) || !doc_bools(d, doc, &a, &b)) return false;
  }
  // unit_doc is used directly as an index into the per-document deleted flags, so a number past
  // the table would read outside them.
  for (uint32_t u = 0; u < d->unit_count; u++)
    if (d->unit_doc[u] >= d->doc_count) return false;
  return true;
}

// One old posting entry: where it is and its parts.
struct entry {
  uint32_t delta;
  const uint8_t* data;
  uint32_t data_size;
  uint64_t size;  // the whole entry
};

// Reads the entry at offset of the postings; false when it runs past them.
bool read_entry(const qix* x, uint64_t offset, entry* e) {
  const uint8_t* toc = (const uint8_t*)x->toc_map;
  if (!toc || offset >= x->toc_size) return false;
  uint64_t left = x->toc_size - offset;
  const uint8_t* p = toc + offset;
  uint32_t length = 0;
  // Each decode returns the bytes it used, with 0 meaning failure; b stays 0 when the first one
  // failed, so a single test covers both. The sum is taken in 64 bits so that a huge length can't
  // wrap past the check.
  uint32_t a = decode_vbyte_uint_bounded(&e->delta, p, left);
  uint32_t b = a ? decode_vbyte_uint_bounded(&length, p + a, left - a) : 0;
  if (!b || (uint64_t)a + b + length > left) return false;
  uint32_t marker = 0;
  // The marker is decoded from the entry's end towards its start. Only its width r is used, to
  // find where the data stops; its value is not compared with anything.
  uint32_t r = decode_reverse_vbyte_uint_bounded(&marker, p + a + b + length, length);
  if (!r) return false;
  e->data = p + a + b;
  e->data_size = length - r;
  e->size = (uint64_t)a + b + length;
  return true;
}

// Appends n bytes to buffer, growing it to twice the need; false when no memory.
bool append(d_string* buffer, const void* bytes, uint64_t n) {
  // The extra byte is for the closing zero, which is kept after the data but not counted in len.
  // Binary data may hold zeros itself, so readers of the buffer must go by len.
  uint64_t need = buffer->len + n + 1;
  if (need > buffer->capacity && !reserve_d_string(buffer, need * 2)) return false;
  memcpy(buffer->buf + buffer->len, bytes, n);
  buffer->len += n;
  buffer->buf[buffer->len] = 0;
  return true;
}

// Codes an entry of D data bytes under delta into buffer: delta, L, the data
// and the end marker; false after "wrong estimate\n" or when no memory.
bool code_entry(d_string* buffer, uint32_t delta, const uint8_t* data, uint32_t D) {
  uint8_t head[10], tail[5];
  uint32_t a = encode_vbyte_uint(head, delta);
  // The marker holds the number of bytes before it, while the length field holds D plus the
  // marker's own width, so each depends on the other. The first guess takes the smallest head, one
  // byte each for delta and length; the second try allows one byte more.
  uint32_t r = vbyte_length(D + 2);
  for (uint32_t attempt = 0; attempt < 2; attempt++, r++) {
    // With D = 125 and a two-byte delta the guess is r = 1, but the marker's value is 2 + 1 + 125
    // = 128, which needs two bytes. The second round codes the length as 127 and the marker in two
    // bytes, and that fits.
    uint32_t b = encode_vbyte_uint(head + a, D + r);
    if (encode_reverse_vbyte_uint(tail, a + b + D) != r) continue;
    return append(buffer, head, a + b) && append(buffer, data, D) && append(buffer, tail, r);
  }
  report_fatal("wrong estimate\n");
  return false;
}

// The alphabet into its output; false when it could not be written.
bool write_alph(outputs* o, qix* x) {
  write_qix_alph_stream(x->alph, o->file[OUT_ALPH]);
  return !ferror(o->file[OUT_ALPH]);
}

template <typename T>
T* table(uint64_t n) {
  // Allocates at least one element, so that an empty table still gives a non-null pointer and null
  // can be read as lack of memory. Callers also count on the zeroes, for string ends and for terms
  // without postings.
  return (T*)alloc_zeroed_mem((n ? n : 1) * sizeof(T));
}

// The new per-term tables a rewrite fills.
struct term_tables {
  uint32_t count;
  uint32_t* last;
  uint32_t* freq;
  uint64_t* start;
  uint32_t* skip_start;
  d_string* skips;  // u64 words
};

// On failure some tables may already be allocated; they stay in t for the owner's cleanup to
// release.
bool make_term_tables(term_tables* t, uint32_t count) {
  t->count = count;
  t->last = table<uint32_t>(count);
  t->freq = table<uint32_t>(count);
  t->start = table<uint64_t>(count);
  t->skip_start = table<uint32_t>(count);
  t->skips = new_d_string(1024);
  return t->last && t->freq && t->start && t->skip_start && t->skips;
}

void free_term_tables(term_tables* t) {
  free_mem(t->last);
  free_mem(t->freq);
  free_mem(t->start);
  free_mem(t->skip_start);
  free_d_string(t->skips);
  // Clearing the struct makes a second call harmless. That happens on each success:
  // install_term_tables calls this, and free_deletion or free_update calls it again.
  memset(t, 0, sizeof *t);
}

// A skip names the unit before an entry and the byte offset where that entry starts. A reader that
// jumps there adds the entry's delta to vdoc, so both must be taken before the entry itself is
// coded.
bool add_skip(term_tables* t, uint64_t vdoc, uint64_t offset) {
  uint64_t pair[2] = {vdoc, offset};
  return append(t->skips, pair, sizeof pair);
}

// Moves the new term tables into the index, freeing the old ones.
bool install_term_tables(qix* x, term_tables* t) {
  uint64_t words = t->skips->len / 8;
  // The one step that can fail comes before anything is freed, so on false the index still has its
  // old tables and t still owns the new ones.
  uint64_t* skips = table<uint64_t>(words);
  if (!skips) return false;
  if (words) memcpy(skips, t->skips->buf, words * 8);
  free_mem(x->term_last_vdoc);
  free_mem(x->term_doc_freq);
  free_mem(x->term_postings);
  free_mem(x->term_skip_start);
  free_mem(x->skips);
  x->term_count = t->count;
  x->term_last_vdoc = t->last;
  x->term_doc_freq = t->freq;
  x->term_postings = t->start;
  x->term_skip_start = t->skip_start;
  x->skips = skips;
  x->skip_length = (uint32_t)words;
  // The index owns these arrays now; without the nulls free_term_tables would free them under it.
  t->last = t->freq = t->skip_start = nullptr;
  t->start = nullptr;
  free_term_tables(t);
  return true;
}

// Checks just where each term's postings start. Whether the entries stay inside the file is left
// to read_entry, as their sizes are known only by walking them.
bool term_tables_consistent(const qix* x) {
  if (x->term_count && (!x->term_last_vdoc || !x->term_doc_freq || !x->term_postings || !x->term_skip_start))
    return false;
  for (uint32_t t = 0; t < x->term_count; t++)
    if (x->term_doc_freq[t] && (!x->toc_map || x->term_postings[t] >= x->toc_size)) return false;
  return true;
}

// ---- deletion

struct deletion {
  qix* x;
  uint8_t* deleted;       // per document
  uint32_t* new_vdoc;     // per old unit: its new number, or ABSENT
  uint32_t kept_docs;
  uint32_t kept_units;
  qix_docs* docs;         // the new table
  uint64_t* vdoc_contexts;
  uint64_t* contexts;
  uint64_t context_count;
  term_tables terms;
  d_string* buffer;
  outputs out;
};

// Leaves out alone: its streams and strings are released by close_outputs, which has to run first
// once an output was opened.
void free_deletion(deletion* w) {
  free_mem(w->deleted);
  free_mem(w->new_vdoc);
  if (w->docs) free_qix_docs(w->docs, 0);
  free_mem(w->vdoc_contexts);
  free_mem(w->contexts);
  free_term_tables(&w->terms);
  free_d_string(w->buffer);
}

// Marks the listed documents; the number marked, or -1 when no memory.
int64_t mark(deletion* w, const char* list, bool counted) {
  const qix_docs* d = w->x->docs;
  hash_string* urls = new_hash_string(d->doc_count * 2 + 10, 0);
  d_string* line = new_d_string(256);
  // From here -1 means no memory. A list that is null or can't be opened is not an error: nothing
  // gets marked and the result is 0.
  int64_t marked = urls && line ? 0 : -1;
  FILE* f = list ? open_stream(list, "r") : nullptr;
  if (marked == 0 && f) {
    int32_t got;
    while ((got = read_line(line, f)) == 1) {
      uint32_t n = find_hash_string(line->buf, urls);
      // The value counts how often a URL is listed. A failed put leaves the loop with got still 1,
      // and a failed read_line leaves it with -1, so the test after the loop catches both.
      if (!put(urls, line->buf, n == ABSENT ? 1 : n + 1)) break;
    }
    if (got != 0) marked = -1;
  }
  if (f) close_file_locked_qix(f);
  for (uint32_t doc = 0; marked >= 0 && doc < d->doc_count; doc++) {
    const char* url = get_doc_url_qix_docs(d, doc);
    uint32_t n = find_hash_string(url ? url : "", urls);
    // In counted mode each listing pays for one document, lowest number first. With a URL listed
    // twice and held by three documents, the first two are marked and the third stays; without
    // counting all three are marked.
    if (n == ABSENT || (counted && n == 0)) continue;
    if (counted) set_hash_string(urls, url ? url : "", n - 1);
    w->deleted[doc] = 1;
    marked++;
  }
  free_hash_string(urls);
  free_d_string(line);
  return marked;
}

// New numbers of the kept documents' units, in their old order.
bool renumber(deletion* w) {
  const qix_docs* d = w->x->docs;
  // Must run before the copy steps, which all read new_vdoc, kept_docs or kept_units. With units
  // 0-1, 2 and 3-4 in three documents and the middle one deleted, the table becomes 0, 1, ABSENT,
  // 2, 3 and kept_units is 4.
  w->new_vdoc = table<uint32_t>(d->unit_count);
  if (!w->new_vdoc) return false;
  for (uint32_t doc = 0; doc < d->doc_count; doc++)
    if (!w->deleted[doc]) w->kept_docs++;
  for (uint32_t u = 0; u < d->unit_count; u++)
    w->new_vdoc[u] = w->deleted[d->unit_doc[u]] ? ABSENT : w->kept_units++;
  return true;
}

// Copies the kept documents' rows into a new document table.
bool copy_docs(deletion* w) {
  const qix_docs* d = w->x->docs;
  uint32_t D = w->kept_docs, U = w->kept_units, F = d->int_field_count;
  // Works in two passes over the kept documents: the first adds up the text bytes and boolean ids,
  // the second fills tables of exactly that size. The rules for missing texts must agree in both,
  // or the second would write past the end.
  uint64_t url_bytes = 0, info_bytes = 0, auth_bytes = 0, bools = 0;
  for (uint32_t doc = 0; doc < d->doc_count; doc++) {
    if (w->deleted[doc]) continue;
    const char* url = get_doc_url_qix_docs(d, doc);
    const char* info = get_doc_info_text_qix_docs(d, doc);
    url_bytes += strlen(url ? url : "") + 1;
    info_bytes += strlen(info ? info : "") + 1;
    // An offset at or past the end of the text counts as an empty string, which still takes one
    // byte for its zero. strnlen keeps the scan inside the table when the last string has no zero.
    if (d->has_auth && d->auth_offsets[doc] < d->auth_bytes)
      auth_bytes += strnlen(d->auth_text + d->auth_offsets[doc], d->auth_bytes - d->auth_offsets[doc]) + 1;
    else if (d->has_auth)
      auth_bytes += 1;
    uint32_t a, b;
    doc_bools(d, doc, &a, &b);
    bools += b - a;
  }
  // URL offsets are 32-bit, so the kept URLs with their closing zeroes have to fit that range. The
  // info and auth offsets are 64-bit and need no such check.
  if (url_bytes > UINT32_MAX) return false;
  // Stored in w at once, so that any later failure leaves the half-built table to free_deletion.
  qix_docs* n = w->docs = new_qix_docs();
  if (!n) return false;
  n->unit_count = U;
  n->doc_count = D;
  n->reserved = d->reserved;
  n->unit_doc = table<uint32_t>(U);
  n->unit_field = table<uint32_t>(U);
  n->doc_first_unit = table<uint32_t>(D);
  n->url_offsets = table<uint32_t>(D);
  n->url_text = table<char>(url_bytes);
  n->info_offsets = table<uint64_t>(D);
  n->info_text = table<char>(info_bytes);
  n->dates = table<uint32_t>(D);
  n->doc_first_bool = table<uint32_t>(D);
  n->bool_ids = table<uint32_t>(bools);
  bool ok = n->unit_doc && n->unit_field && n->doc_first_unit && n->url_offsets && n->url_text && n->info_offsets &&
            n->info_text && n->dates && n->doc_first_bool && n->bool_ids;
  // After one failed allocation ok stays false and the remaining calls do nothing, so a single
  // check after them is enough.
  auto optional32 = [&](uint32_t has, uint32_t*& to, uint64_t width) {
    if (ok && has) ok = (to = table<uint32_t>((uint64_t)D * width)) != nullptr;
  };
  auto optional_float = [&](uint32_t has, float*& to) {
    if (ok && has) ok = (to = table<float>(D)) != nullptr;
  };
  optional32(d->has_to_dates, n->to_dates, 1);
  optional32(d->has_sort_values, n->sort_values, 1);
  optional32(d->has_doc_terms, n->doc_terms, 1);
  optional32(F > 0, n->int_values, F);
  optional_float(d->has_x, n->x);
  optional_float(d->has_y, n->y);
  optional_float(d->has_z, n->z);
  if (ok && d->has_auth) {
    n->auth_types = table<uint32_t>(D);
    n->auth_offsets = table<uint64_t>(D);
    n->auth_text = table<char>(auth_bytes);
    ok = n->auth_types && n->auth_offsets && n->auth_text;
  }
  if (!ok) return false;
  n->has_to_dates = d->has_to_dates;
  n->has_sort_values = d->has_sort_values;
  n->has_doc_terms = d->has_doc_terms;
  n->has_x = d->has_x;
  n->has_y = d->has_y;
  n->has_z = d->has_z;
  n->int_field_count = F;
  n->has_auth = d->has_auth;
  uint32_t k = 0;
  for (uint32_t doc = 0; doc < d->doc_count; doc++) {
    if (w->deleted[doc]) continue;
    uint32_t first, end;
    doc_units(d, doc, &first, &end);
    n->doc_first_unit[k] = first < d->unit_count ? w->new_vdoc[first] : U;
    const char* url = get_doc_url_qix_docs(d, doc);
    uint64_t len = strlen(url ? url : "");
    n->url_offsets[k] = n->url_bytes;
    memcpy(n->url_text + n->url_bytes, url ? url : "", len + 1);
    n->url_bytes += (uint32_t)len + 1;
    const char* info = get_doc_info_text_qix_docs(d, doc);
    len = strlen(info ? info : "");
    n->info_offsets[k] = n->info_bytes;
    memcpy(n->info_text + n->info_bytes, info ? info : "", len + 1);
    n->info_bytes += len + 1;
    n->dates[k] = d->dates ? d->dates[doc] : 0;
    if (n->to_dates) n->to_dates[k] = d->to_dates[doc];
    if (n->sort_values) n->sort_values[k] = d->sort_values[doc];
    if (n->doc_terms) n->doc_terms[k] = d->doc_terms[doc];
    if (n->x) n->x[k] = d->x[doc];
    if (n->y) n->y[k] = d->y[doc];
    if (n->z) n->z[k] = d->z[doc];
    // Integer values lie in rows of F per document: the row of document k starts at k * F.
    if (F) memcpy(n->int_values + (uint64_t)k * F, d->int_values + (uint64_t)doc * F, F * sizeof(uint32_t));
    if (n->has_auth) {
      n->auth_types[k] = d->auth_types[doc];
      n->auth_offsets[k] = n->auth_bytes;
      uint64_t at = d->auth_offsets[doc];
      len = at < d->auth_bytes ? strnlen(d->auth_text + at, d->auth_bytes - at) : 0;
      if (len) memcpy(n->auth_text + n->auth_bytes, d->auth_text + at, len);
      // Counts the closing zero without writing it, since the table was allocated zeroed.
      n->auth_bytes += len + 1;
    }
    uint32_t a, b;
    doc_bools(d, doc, &a, &b);
    // Boolean ids are term ids. A deletion keeps the term numbering, so the runs are copied as
    // they are and only their starts change.
    n->doc_first_bool[k] = n->bool_count;
    if (b > a) memcpy(n->bool_ids + n->bool_count, d->bool_ids + a, (b - a) * sizeof(uint32_t));
    n->bool_count += b - a;
    k++;
  }
  for (uint32_t u = 0; u < d->unit_count; u++) {
    uint32_t v = w->new_vdoc[u];
    if (v == ABSENT) continue;
    n->unit_field[v] = d->unit_field[u];
  }
  // Kept documents are renumbered in order: a unit's new document is the
  // number of kept documents before its own.
  uint32_t kept = 0;
  for (uint32_t doc = 0; doc < d->doc_count; doc++) {
    if (w->deleted[doc]) continue;
    uint32_t first, end;
    doc_units(d, doc, &first, &end);
    for (uint32_t u = first; u < end; u++)
      if (w->new_vdoc[u] != ABSENT) n->unit_doc[w->new_vdoc[u]] = kept;
    kept++;
  }
  return true;
}

// The kept units' context records, in unit order, into the contexts file.
bool copy_contexts(deletion* w) {
  const qix* x = w->x;
  const qix_docs* d = x->docs;
  const uint8_t* text = (const uint8_t*)x->ctx_map;
  uint64_t total = 0;
  // Two levels of offsets: vdoc_contexts gives a unit's first record in contexts, and contexts
  // gives each record's first byte in the text. Either range ends where the next one starts, or at
  // the total for the last. This pass checks the deleted units' ranges too.
  for (uint32_t u = 0; u < d->unit_count; u++) {
    uint64_t a = x->vdoc_contexts[u], b = u + 1 < d->unit_count ? x->vdoc_contexts[u + 1] : x->context_length;
    if (a > b || b > x->context_length) return false;
    if (w->new_vdoc[u] != ABSENT) total += b - a;
  }
  w->vdoc_contexts = table<uint64_t>(w->kept_units);
  w->contexts = table<uint64_t>(total);
  if (!w->vdoc_contexts || !w->contexts) return false;
  uint64_t bytes = 0;
  FILE* f = w->out.file[OUT_CTX];
  for (uint32_t u = 0; u < d->unit_count; u++) {
    if (w->new_vdoc[u] == ABSENT) continue;
    uint64_t a = x->vdoc_contexts[u], b = u + 1 < d->unit_count ? x->vdoc_contexts[u + 1] : x->context_length;
    w->vdoc_contexts[w->new_vdoc[u]] = w->context_count;
    for (uint64_t c = a; c < b; c++) {
      uint64_t from = x->contexts[c], to = c + 1 < x->context_length ? x->contexts[c + 1] : x->ctx_size;
      if (from > to || to > x->ctx_size || (to > from && !text)) return false;
      // Records are packed without gaps, so the new offset is the number of bytes written so far.
      // For records starting at 0, 10 and 25 in a text of 40 bytes, dropping the middle one gives
      // offsets 0 and 10 and a file of 25 bytes.
      w->contexts[w->context_count++] = bytes;
      if (!write_bytes(f, text + from, to - from)) return false;
      bytes += to - from;
    }
  }
  return true;
}

// Every term's kept entries, renumbered, into the postings file.
bool copy_postings(deletion* w) {
  const qix* x = w->x;
  const qix_docs* d = x->docs;
  uint32_t interval = x->skip_interval ? x->skip_interval : 100;
  if (!make_term_tables(&w->terms, x->term_count)) return false;
  w->buffer = new_d_string(TERM_BUFFER_START);
  if (!w->buffer) return false;
  FILE* f = w->out.file[OUT_TOC];
  uint64_t offset = 0;
  for (uint32_t t = 0; t < x->term_count; t++) {
    // Each term keeps its id, even when none of its entries survive; it then has frequency 0 and
    // last unit 0. That keeps the alphabet and the boolean ids valid.
    w->terms.start[t] = offset;
    w->terms.skip_start[t] = (uint32_t)(w->terms.skips->len / 8);
    reset_d_string(w->buffer);
    uint64_t at = x->term_postings[t];
    // unit follows the old numbering and must add up the deltas of dropped entries too, while
    // previous follows the new one. Old units 2, 4, 7 have deltas 2, 2, 3; if only unit 4 is
    // deleted, the new units are 2 and 6 with deltas 2 and 4.
    uint32_t unit = 0, previous = 0, kept = 0;
    for (uint32_t i = 0; i < x->term_doc_freq[t]; i++) {
      entry e;
      // The 64-bit sum can't wrap, so a bad delta is caught before unit is used as an index into
      // new_vdoc.
      if (!read_entry(x, at, &e) || (uint64_t)unit + e.delta >= d->unit_count) {
        report_fatal("corrupted data\n");
        return false;
      }
      at += e.size;
      unit += e.delta;
      uint32_t v = w->new_vdoc[unit];
      if (v == ABSENT) continue;
      // Kept entries 0, interval, 2 * interval and so on get a skip. The term's bytes are still in
      // the buffer, so the entry's place in the file is offset plus what the buffer holds.
      if (kept % interval == 0 && !add_skip(&w->terms, previous, offset + w->buffer->len)) return false;
      if (!code_entry(w->buffer, v - previous, e.data, e.data_size)) return false;
      previous = v;
      kept++;
    }
    w->terms.freq[t] = kept;
    w->terms.last[t] = previous;
    if (!write_bytes(f, w->buffer->buf, w->buffer->len)) return false;
    offset += w->buffer->len;
  }
  return true;
}

// Allocates nothing and can't fail, so it comes after install_term_tables, the last step that can.
void install_deletion(deletion* w) {
  qix* x = w->x;
  free_qix_docs(x->docs, 0);
  x->docs = w->docs;
  w->docs = nullptr;
  // At lower levels no context tables were rebuilt, so the index keeps those it has.
  if (x->context_level > 1) {
    free_mem(x->vdoc_contexts);
    free_mem(x->contexts);
    x->vdoc_contexts = w->vdoc_contexts;
    x->contexts = w->contexts;
    x->context_length = w->context_count;
    w->vdoc_contexts = w->contexts = nullptr;
  }
}

// Checks, marks, renumbers, writes the new files, and changes the loaded index only after those
// are in place. give_result lets a call that marked nothing stop early with 0, unless result came
// in non-zero; without it the files are written even when no document matched.
int32_t delete_docs(qix* x, const char* list, const char* prefix, bool counted, int32_t result, bool give_result) {
  if (refused(x)) return 0;
  if (!prefix || !docs_consistent(x->docs) || !term_tables_consistent(x) ||
      (x->context_level > 1 && x->docs->unit_count && !x->vdoc_contexts) ||
      (x->context_level > 1 && x->context_length && !x->contexts)) {
    report_fatal("corrupted data\n");
    return 0;
  }
  deletion w = {};
  w.x = x;
  w.deleted = table<uint8_t>(x->docs->doc_count);
  if (!w.deleted) return 0;
  int64_t marked = mark(&w, list, counted);
  if (marked < 0) {
    free_deletion(&w);
    return 0;
  }
  if (marked) result = 1;
  if (give_result && result == 0) {
    free_deletion(&w);
    return 0;
  }
  bool ok = renumber(&w);
  // Needs kept_docs, so it has to follow renumber. A patched index is accepted only when none of
  // its documents remain.
  if (ok && x->patch && w.kept_docs) {
    report_fatal("do not delete document from patched index, apply the patch first\n");
    ok = false;
  }
  if (ok && x->context_level > 1) ok = open_output(&w.out, OUT_CTX, prefix);
  if (ok) ok = open_output(&w.out, OUT_ALPH, prefix) && open_output(&w.out, OUT_TOC, prefix);
  if (ok && x->context_level > 1 && !copy_contexts(&w)) {
    if (!ferror(w.out.file[OUT_CTX])) report_fatal("corrupted data\n");
    ok = false;
  }
  if (ok) ok = copy_docs(&w);
  if (ok) ok = write_alph(&w.out, x);
  if (ok) ok = copy_postings(&w);
  // The call stands left of && so that it runs after a failure too; it is what closes the streams
  // and removes the temporary files.
  ok = close_outputs(&w.out, ok) && ok;
  if (ok) ok = install_term_tables(x, &w.terms);
  if (ok) {
    install_deletion(&w);
    update_date_summary_qix(x);
  }
  free_deletion(&w);
  return ok ? 1 : 0;
}

// ---- boolean updates

struct pair {
  uint32_t first;
  uint32_t second;
};

// Orders by first, then by second. It compares rather than subtracts, since an unsigned difference
// could turn into the wrong sign.
int compare_pairs(const void* a, const void* b) {
  const pair* p = (const pair*)a;
  const pair* q = (const pair*)b;
  if (p->first != q->first) return p->first < q->first ? -1 : 1;
  return p->second < q->second ? -1 : p->second > q->second;
}

// A growing list of pairs.
struct pairs {
  pair* items;
  uint64_t count;
  uint64_t capacity;
};

bool add_pair(pairs* p, uint32_t a, uint32_t b) {
  if (p->count == p->capacity) {
    uint64_t n = p->capacity ? p->capacity * 2 : 64;
    pair* grown = (pair*)realloc_mem(p->items, n * sizeof(pair));
    // On failure p->items still points to the old block, which stays owned by the list and is
    // freed with it.
    if (!grown) return false;
    p->items = grown;
    p->capacity = n;
  }
  p->items[p->count++] = {a, b};
  return true;
}

// Needs a sorted list, as it compares neighbours only. A hit means that two lines give one
// document the same value, or one unit the same term.
bool has_duplicates(const pairs* p) {
  for (uint64_t i = 1; i < p->count; i++)
    if (p->items[i].first == p->items[i - 1].first && p->items[i].second == p->items[i - 1].second) return true;
  return false;
}

// Working state of one boolean update. Both pair lists are filled in line order by read_updates
// and must be sorted before the merge and the postings pass, which walk them once from front to
// back.
struct update {
  qix* x;
  scratch_pool* holder;
  d_string* named;  // one byte per term id, 1 when a line names it
  uint32_t highest;
  pairs doc_bool;   // (document, boolean term)
  pairs term_vdoc;  // (fielded text term, unit)
  d_string* line;
  d_string* field;
  d_string* term;
  uint32_t* first_bool;
  uint32_t* bool_ids;
  uint32_t bool_count;
  term_tables terms;
  outputs out;
};

void free_update(update* w) {
  free_d_string(w->named);
  free_mem(w->doc_bool.items);
  free_mem(w->term_vdoc.items);
  free_d_string(w->line);
  free_d_string(w->field);
  free_d_string(w->term);
  free_mem(w->first_bool);
  free_mem(w->bool_ids);
  free_term_tables(&w->terms);
}

// The id of the term in w->term, added when missing; marks it named.
uint32_t name_term(update* w) {
  uint32_t id = lookup_term_qix_alph(w->x->alph, w->term->buf, 1, 1, 1, w->holder);
  if (id == ABSENT) return ABSENT;
  if (id >= w->named->len) {
    uint64_t need = (uint64_t)id + 1;
    if (!reserve_d_string(w->named, need * 2 + 1)) return ABSENT;
    // Ids can come in any order, so growing may jump over some. The gap is filled with zeroes, or
    // is_named would read leftover bytes as marks.
    memset(w->named->buf + w->named->len, 0, need - w->named->len);
    w->named->len = need;
    w->named->buf[need] = 0;
  }
  w->named->buf[id] = 1;
  // ABSENT as "nothing named yet" is a large number, so the first id would not pass the plain
  // comparison and needs the second test.
  if (id > w->highest || w->highest == ABSENT) w->highest = id;
  return id;
}

// The byte string reaches only as far as the highest named id; an id past its end was not named.
bool is_named(const update* w, uint32_t id) { return id < w->named->len && w->named->buf[id]; }

// Reads the update file into the two pair lists; false after its message.
bool read_updates(update* w, const char* path) {
  qix* x = w->x;
  const qix_docs* d = x->docs;
  hash_string* urls = new_hash_string(d->doc_count * 2 + 10, 0);
  if (!urls) return false;
  // Of several documents with one URL the last one takes the values.
  for (uint32_t doc = 0; doc < d->doc_count; doc++) {
    const char* url = get_doc_url_qix_docs(d, doc);
    if (!put(urls, url ? url : "", doc)) {
      free_hash_string(urls);
      return false;
    }
  }
  FILE* f = path ? open_stream(path, "r") : nullptr;
  if (!f) {
    free_hash_string(urls);
    report_fatal("can't open boolean update file\n");
    return false;
  }
  bool ok = true;
  uint32_t text_fields = x->field_names ? x->field_names->text_count : 0;
  int32_t got = 0;
  while (ok && (got = read_line(w->line, f)) == 1) {
    if (!w->line->len) continue;
    char* text = w->line->buf;
    // A line is "url <== field:value", or just "field:value" without a document. From "u1 <==
    // color:red" come the URL u1, the field color and the value red; the 5 added below is the
    // length of the arrow with its spaces.
    char* arrow = strstr(text, " <== ");
    const char* url = nullptr;
    if (arrow) {
      *arrow = 0;
      url = text;
      text = arrow + 5;
    }
    char* colon = strchr(text, ':');
    const char* value = colon ? colon + 1 : "";
    uint64_t name_length = colon ? (uint64_t)(colon - text) : strlen(text);
    set_n_d_string(w->field, text, name_length);
    uint32_t length = (uint32_t)strlen(value);
    // A term shorter than its "xybt-<name>-" head was cut short for want of memory.
    uint64_t head = 6 + name_length;
    encode_bool_field_term(w->term, w->field->buf, value, length);
    uint32_t b = w->field->len == name_length && w->term->len >= head ? name_term(w) : ABSENT;
    // Both terms are built in w->term, so the boolean one must have been looked up before this
    // call overwrites it.
    if (b != ABSENT) encode_text_field_term(w->term, w->field->buf, value, length);
    uint32_t t = b != ABSENT && w->term->len >= head ? name_term(w) : ABSENT;
    if (b == ABSENT || t == ABSENT) {
      ok = false;
      break;
    }
    uint32_t doc = url ? find_hash_string(url, urls) : ABSENT;
    // A line without a URL, or with one the index doesn't hold, has still named its value, so
    // merge_bools takes that value out of the documents' boolean lists.
    if (doc == ABSENT) continue;
    if (!add_pair(&w->doc_bool, doc, b)) {
      ok = false;
      break;
    }
    uint32_t number = x->field_names ? find_text_field_qix(w->field->buf, x->field_names) : ABSENT;
    uint32_t first, end;
    doc_units(d, doc, &first, &end);
    // Looks at no more of the document's units than there are text fields.
    if (end - first > text_fields) end = first + text_fields;
    uint32_t unit = ABSENT;
    for (uint32_t u = first; u < end && unit == ABSENT; u++)
      if (d->unit_field[u] == number) unit = u;
    // The text posting needs a unit to point at, and an update doesn't create units. A document
    // without this field therefore stops the whole update, before any output is opened.
    if (unit == ABSENT) {
      report_fatal("can't update boolean terms in the field which is not originally in the document\n");
      ok = false;
      break;
    }
    ok = add_pair(&w->term_vdoc, t, unit);
  }
  if (ok && got < 0) ok = false;
  close_file_locked_qix(f);
  free_hash_string(urls);
  return ok;
}

// The new boolean lists: named values leave every document, then go to the
// documents the lines give them.
bool merge_bools(update* w) {
  const qix_docs* d = w->x->docs;
  w->first_bool = table<uint32_t>(d->doc_count);
  // Upper bound: each old id and each added id is written at most once, and dropped ones leave the
  // tail unused.
  w->bool_ids = table<uint32_t>((uint64_t)d->bool_count + w->doc_bool.count);
  if (!w->first_bool || !w->bool_ids) return false;
  uint64_t p = 0;
  for (uint32_t doc = 0; doc < d->doc_count; doc++) {
    w->first_bool[doc] = w->bool_count;
    uint32_t a, b;
    doc_bools(d, doc, &a, &b);
    // The pairs are sorted by document, so those of doc are the run [p, q), and p stands at the
    // next document's pairs when the merge below ends.
    uint64_t q = p;
    while (q < w->doc_bool.count && w->doc_bool.items[q].first == doc) q++;
    // Both runs ascend: merge them, each id once.
    while (a < b || p < q) {
      // A run that has ended stands in as UINT32_MAX, so the other one wins the comparison until
      // it ends too.
      uint32_t current = a < b ? d->bool_ids[a] : UINT32_MAX;
      uint32_t added = p < q ? w->doc_bool.items[p].second : UINT32_MAX;
      if (added <= current) {
        w->bool_ids[w->bool_count++] = added;
        p++;
        if (added == current) a++;
      } else {
        // An old id that some line names survives only by being added again. With old ids 3, 5, 9,
        // the ids 5 and 7 named, and 7 given to this document, the result is 3, 7, 9.
        if (!is_named(w, current)) w->bool_ids[w->bool_count++] = current;
        a++;
      }
    }
  }
  return true;
}

// Writes term t's entries made from its (term, unit) pairs [*p, end).
bool write_pairs(update* w, uint32_t t, uint64_t* p, uint64_t* offset) {
  FILE* f = w->out.file[OUT_TOC];
  uint32_t level = w->x->context_level;
  uint32_t interval = w->x->skip_interval ? w->x->skip_interval : 100;
  // The entry carries 2, 4 or 5 data bytes depending on the context level, each of them 1.
  uint32_t D = 2 + (level >= 1 ? 2 : 0) + (level >= 2 ? 1 : 0);
  static const uint8_t ones[5] = {1, 1, 1, 1, 1};
  uint32_t previous = 0, count = 0;
  for (; *p < w->term_vdoc.count && w->term_vdoc.items[*p].first == t; (*p)++, count++) {
    uint32_t unit = w->term_vdoc.items[*p].second;
    if (count % interval == 0 && !add_skip(&w->terms, previous, *offset)) return false;
    uint8_t head[6], tail[5];
    uint32_t a = encode_vbyte_uint(head, unit - previous);
    // Counts on a one-byte marker: its value is at most 5 + 1 + 5 = 11, as the delta takes up to
    // five bytes and D is at most 5. At level 2 a delta of 3 gives length 6, marker value 7 and an
    // entry of 8 bytes.
    uint32_t L = D + 1;
    uint32_t b = encode_vbyte_uint(head + a, L);
    uint32_t r = encode_reverse_vbyte_uint(tail, a + b + D);
    if (b != 1 || r != 1) {
      report_fatal("corrupted data\n");
      return false;
    }
    if (!write_bytes(f, head, a + b) || !write_bytes(f, ones, D) || !write_bytes(f, tail, r)) return false;
    *offset += a + b + D + r;
    // The pairs are sorted and free of duplicates, so each later unit is larger than previous and
    // the delta can't go below zero.
    previous = unit;
  }
  w->terms.freq[t] = count;
  w->terms.last[t] = previous;
  return true;
}

// Copies term t's old postings and skip pairs, the pairs' offsets moved.
bool copy_term(update* w, uint32_t t, uint64_t* offset) {
  const qix* x = w->x;
  // The size of a term's postings is not stored, so the entries are walked to find their end. The
  // bytes can then be copied unchanged, because an update doesn't renumber units and the deltas
  // stay right.
  uint64_t at = x->term_postings[t];
  for (uint32_t i = 0; i < x->term_doc_freq[t]; i++) {
    entry e;
    if (!read_entry(x, at, &e)) {
      report_fatal("corrupted data\n");
      return false;
    }
    at += e.size;
  }
  uint64_t size = at - x->term_postings[t];
  if (size && !write_bytes(w->out.file[OUT_TOC], (const uint8_t*)x->toc_map + x->term_postings[t], size)) return false;
  uint32_t interval = x->skip_interval ? x->skip_interval : 100;
  // Rounds up, one skip for each started interval: 250 entries at interval 100 have 3. The old
  // skips must have been made with the same interval for this count to match them.
  uint64_t pairs = ((uint64_t)x->term_doc_freq[t] + interval - 1) / interval;
  uint64_t from = x->term_skip_start[t];
  if (from + pairs * 2 > x->skip_length) {
    report_fatal("corrupted data\n");
    return false;
  }
  for (uint64_t k = 0; k < pairs; k++) {
    // Moves the offset from the term's old start to its new one: 1250 in a term that started at
    // 1000 and now starts at 1400 becomes 1650. The unit number is kept.
    uint64_t moved = x->skips[from + 2 * k + 1] - x->term_postings[t] + *offset;
    if (!add_skip(&w->terms, x->skips[from + 2 * k], moved)) return false;
  }
  w->terms.freq[t] = x->term_doc_freq[t];
  w->terms.last[t] = x->term_last_vdoc[t];
  *offset += size;
  return true;
}

bool write_update_postings(update* w) {
  const qix* x = w->x;
  uint32_t count = x->term_count;
  // Looking up a term may have added it to the alphabet, so the tables grow to hold the highest
  // named id: with 500 terms and 502 as highest, count becomes 503. A new id without pairs keeps
  // its zeroed row, an empty posting list.
  if (w->highest != ABSENT && w->highest + 1 > count) count = w->highest + 1;
  if (!make_term_tables(&w->terms, count)) return false;
  uint64_t offset = 0, p = 0;
  for (uint32_t t = 0; t < count; t++) {
    w->terms.start[t] = offset;
    w->terms.skip_start[t] = (uint32_t)(w->terms.skips->len / 8);
    // Terms are visited in ascending id order and the pairs are sorted by term, so a single
    // position p is enough. A term with pairs is written anew from them alone; other old terms are
    // copied.
    if (p < w->term_vdoc.count && w->term_vdoc.items[p].first == t) {
      if (!write_pairs(w, t, &p, &offset)) return false;
    } else if (t < x->term_count) {
      if (!copy_term(w, t, &offset)) return false;
    }
  }
  return true;
}

}  // namespace

// Deletes each document whose URL is listed, however often it is listed, and writes the files even
// if none matched.
int32_t delete_docs_qix(qix* index, const char* url_list, const char* prefix) {
  return delete_docs(index, url_list, prefix, false, 0, false);
}

// With counted set, each listing of a URL removes one document. A non-zero initial forces the
// files to be written even when nothing matched; with 0 such a call returns 0 and writes nothing.
int32_t delete_docs_counted_qix(qix* index, const char* url_list, const char* prefix, int32_t counted,
                                int32_t initial) {
  return delete_docs(index, url_list, prefix, counted != 0, initial, true);
}

int32_t update_bool_terms_qix(qix* x, const char* update_file, const char* prefix, scratch_pool* holder) {
  if (refused(x)) return 0;
  if (!prefix || !docs_consistent(x->docs) || !term_tables_consistent(x)) {
    report_fatal("corrupted data\n");
    return 0;
  }
  update w = {};
  w.x = x;
  w.holder = holder;
  // Set by hand because 0, the value left by the zeroing, is a valid term id.
  w.highest = ABSENT;
  w.named = new_d_string(1024);
  w.line = new_d_string(256);
  w.field = new_d_string(64);
  w.term = new_d_string(256);
  bool ok = w.named && w.line && w.field && w.term;
  // Terms a stopped update added stay in the alphabet with no postings, as
  // any unused term; the index's tables are untouched.
  if (ok) ok = read_updates(&w, update_file);
  if (ok) {
    // Sorting comes before the duplicate check, which compares neighbours, and gives merge_bools
    // and write_update_postings the order they need.
    if (w.doc_bool.count) qsort(w.doc_bool.items, w.doc_bool.count, sizeof(pair), compare_pairs);
    if (w.term_vdoc.count) qsort(w.term_vdoc.items, w.term_vdoc.count, sizeof(pair), compare_pairs);
    if (has_duplicates(&w.doc_bool) || has_duplicates(&w.term_vdoc)) {
      report_fatal("update boolean contains duplicated entries\n");
      ok = false;
    }
  }
  if (ok && x->patch) {
    report_fatal("do not update boolean terms from patched index, apply the patch first\n");
    ok = false;
  }
  // Builds the new lists in w only; the document table keeps its old ones until the files are in
  // place and the term tables are installed.
  if (ok) ok = merge_bools(&w);
  if (ok) ok = open_output(&w.out, OUT_ALPH, prefix) && open_output(&w.out, OUT_TOC, prefix);
  if (ok) ok = write_alph(&w.out, x);
  if (ok) ok = write_update_postings(&w);
  ok = close_outputs(&w.out, ok) && ok;
  if (ok) ok = install_term_tables(x, &w.terms);
  if (ok) {
    qix_docs* d = x->docs;
    free_mem(d->doc_first_bool);
    free_mem(d->bool_ids);
    d->doc_first_bool = w.first_bool;
    d->bool_ids = w.bool_ids;
    d->bool_count = w.bool_count;
    // The document table owns both arrays now, so free_update must not see them.
    w.first_bool = w.bool_ids = nullptr;
    update_date_summary_qix(x);
  }
  free_update(&w);
  return ok ? 1 : 0;
}
