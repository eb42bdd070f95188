#include "search/index/core/qix_mmap.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_ccd.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/frozen_hash/g_hash.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "bitcodes/code/hf_ascii.h"

namespace {

// First block of a region an image owns: the records rebuilt over an image
// take a few hundred bytes, and a small block comes from memory the heap
// already holds where a large one would grow it and page in new memory at
// every open.
constexpr uint32_t OWN_REGION_BLOCK = 4096;
// Block size of the region an alphabet image owns (its rebuilt record lives
// there until the alphabet is freed). The rebuilt records are five, about 300
// bytes whatever the alphabet's size: a block this small is served from the
// allocator's per-thread cache at every open and goes back there at release,
// where a 4 KiB one goes through its general free lists each time (and a
// 64 KiB one would be carved from the heap top).
constexpr uint32_t OWN_ALPH_REGION_BLOCK = 512;

// ---- writing

// Lays blocks out one after another, each rounded up to 8; measures only when
// dest is null. Pointers written into the image are addresses inside dest.
struct layout {
  char* dest;
  uint64_t pos;
};

// Reserves n bytes; returns their address in dest (null when measuring).
char* take(layout& l, uint64_t n) {
  char* at = l.dest ? l.dest + l.pos : nullptr;
  l.pos += align8_size(n);
  return at;
}

// Copies n bytes of src into the next block; null when src is null, n is 0 (a
// pointer to an empty array could be the block's end, outside the image) or measuring.
void* put(layout& l, const void* src, uint64_t n) {
  if (!src || n == 0) return nullptr;
  char* at = take(l, n);
  if (at && n) memcpy(at, src, n);
  return at;
}

// One document-table array: its offset in the record and its length in bytes.
struct docs_array {
  uint32_t offset;
  uint64_t bytes;
};

// The twenty arrays of a document table, in image order.
uint32_t docs_arrays(const qix_docs* d, docs_array out[20]) {
  uint64_t U = d->unit_count, D = d->doc_count;
  const docs_array arrays[20] = {
      {offsetof(qix_docs, unit_doc), U * 4},       {offsetof(qix_docs, unit_field), U * 4},
      {offsetof(qix_docs, doc_first_unit), D * 4}, {offsetof(qix_docs, url_offsets), D * 4},
      {offsetof(qix_docs, url_text), d->url_bytes}, {offsetof(qix_docs, info_offsets), D * 8},
      {offsetof(qix_docs, info_text), d->info_bytes}, {offsetof(qix_docs, dates), D * 4},
      {offsetof(qix_docs, to_dates), D * 4},       {offsetof(qix_docs, doc_first_bool), D * 4},
      {offsetof(qix_docs, bool_ids), (uint64_t)d->bool_count * 4},
      {offsetof(qix_docs, sort_values), D * 4},    {offsetof(qix_docs, doc_terms), D * 4},
      {offsetof(qix_docs, x), D * 4},              {offsetof(qix_docs, y), D * 4},
      {offsetof(qix_docs, z), D * 4},
      {offsetof(qix_docs, int_values), D * d->int_field_count * 4},
      {offsetof(qix_docs, auth_types), D * 4},     {offsetof(qix_docs, auth_offsets), D * 8},
      {offsetof(qix_docs, auth_text), d->auth_bytes},
  };
  memcpy(out, arrays, sizeof(arrays));
  return 20;
}

void*& member(void* record, uint32_t offset) { return *(void**)((char*)record + offset); }
void* member_of(const void* record, uint32_t offset) {
  void* p;
  memcpy(&p, (const char*)record + offset, sizeof(p));
  return p;
}

void put_docs(layout& l, const qix_docs* d, qix_docs** slot) {
  qix_docs* copy = (qix_docs*)put(l, d, sizeof(qix_docs));
  docs_array arrays[20];
  docs_arrays(d, arrays);
  for (const docs_array& a : arrays) {
    void* at = put(l, member_of(d, a.offset), a.bytes);
    if (copy) member(copy, a.offset) = at;
  }
  if (slot) *slot = copy;
}

// Image of one field-name table: the g_hash_string image. The table is
// frozen first (as writing its stream form does): only a frozen table has an
// image a reader can search in place.
g_hash_string* put_g_hash(layout& l, g_hash_string* h) {
  if (!h) return nullptr;
  if (!l.dest) freeze_g_hash_string(h);
  uint64_t n = size_serialized_g_hash_string(h);
  char* at = take(l, n);
  if (at) serialize_g_hash_string(at, h);
  return (g_hash_string*)at;
}

void put_field_names(layout& l, const qix_field_names* f, qix_field_names** slot) {
  char* at = take(l, sizeof(qix_field_names));
  qix_field_names head{};
  head.refcount = f->refcount;
  head.text_count = f->text_count;
  head.int_count = f->int_count;
  head.text_fields = put_g_hash(l, f->text_fields);
  head.int_fields = put_g_hash(l, f->int_fields);
  if (at) memcpy(at, &head, sizeof(head));
  if (slot) *slot = (qix_field_names*)at;
}

// The open file and the mapped text belong to the writing process: they are
// written as none and replaced when the index is opened.
void put_ccd(layout& l, const qix_ccd* c, qix_ccd** slot) {
  char* at = take(l, sizeof(qix_ccd));
  qix_ccd head{};
  head.unit_count = c->unit_count;
  head.text_size = c->text_size;
  head.unit_offsets = (uint64_t*)put(l, c->unit_offsets, (uint64_t)c->unit_count * 8);
  if (c->code) {
    uint64_t n = get_serialized_size_hf_ascii(c->code);
    char* code = take(l, n);
    if (code) serialize_hf_ascii(code, c->code);
    head.code = (hf_ascii*)code;
  }
  if (at) memcpy(at, &head, sizeof(head));
  if (slot) *slot = (qix_ccd*)at;
}

// The whole index image; only the header members a loaded index uses are
// kept, every other byte is zero.
uint64_t lay_out_index(char* dest, const qix* x) {
  layout l{dest, 0};
  qix* h = (qix*)take(l, sizeof(qix));
  qix head{};
  head.refcount = x->refcount;
  head.kind = x->kind;
  head.image_base = dest;
  head.context_level = x->context_level;
  head.mmap_level = x->mmap_level;
  head.term_count = x->term_count;
  head.skip_length = x->skip_length;
  head.skip_interval = x->skip_interval;
  head.context_length = x->context_length;
  head.index_flag = x->index_flag;
  uint64_t T = x->term_count;
  head.term_last_vdoc = (uint32_t*)put(l, x->term_last_vdoc, T * 4);
  head.term_doc_freq = (uint32_t*)put(l, x->term_doc_freq, T * 4);
  head.term_postings = (uint64_t*)put(l, x->term_postings, T * 8);
  head.term_skip_start = (uint32_t*)put(l, x->term_skip_start, T * 4);
  head.skips = (uint64_t*)put(l, x->skips, (uint64_t)x->skip_length * 8);
  // The per-unit offsets are counted by the document table.
  if (x->docs) head.vdoc_contexts = (uint64_t*)put(l, x->vdoc_contexts, (uint64_t)x->docs->unit_count * 8);
  head.contexts = (uint64_t*)put(l, x->contexts, x->context_length * 8);
  if (x->docs) put_docs(l, x->docs, &head.docs);
  if (x->field_names) put_field_names(l, x->field_names, &head.field_names);
  if (x->coded_store) put_ccd(l, x->coded_store, &head.coded_store);
  if (h) memcpy(h, &head, sizeof(head));
  return l.pos;
}

// ---- loading

// The small records of an image often lie together (a record and the end
// of the part before it): a window keeps the last bytes read from the file,
// so that reads falling inside them take no further system call.
struct read_window {
  uint64_t at;   // file offset of bytes[0]
  uint64_t len;  // bytes held
  char bytes[4096];
};

// While a mapped file is rebuilt, fd is its descriptor: the records are
// read from it rather than through the mapping, so that opening touches no
// page of the image (each first touch of a mapped page costs a fault and
// later a page-table flush) and only the arrays a request uses are paged
// in. fd is -1 for an image already in memory.
struct mover {
  image_move move;
  image_range range;
  plmr* region;
  int fd;
  read_window* window;  // none: every read goes to the file
};

// Copies the n bytes at p (checked to lie in m.range) to dest: read from the
// file at their offset in the mapping, else copied. False on a short read.
bool read_image(const mover& m, const void* p, uint64_t n, void* dest) {
  if (m.fd < 0) {
    memcpy(dest, p, n);
    return true;
  }
  uint64_t at = (uint64_t)((const char*)p - (const char*)m.range.begin);
  if (read_window* w = m.window; w && n <= sizeof(w->bytes)) {
    if (at < w->at || at - w->at > w->len || n > w->len - (at - w->at)) {
      // A window from at on, as far as the image goes; a short read keeps what came.
      uint64_t want = sizeof(w->bytes);
      uint64_t size = (uint64_t)((const char*)m.range.end - (const char*)m.range.begin);
      if (at < size && size - at < want) want = size - at;
      w->at = at;
      w->len = 0;
      for (uint64_t done = 0; done < want;) {
        ssize_t got = pread(m.fd, w->bytes + done, want - done, (off_t)(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += (uint64_t)got;
        w->len = done;
      }
      if (w->len < n) return false;
    }
    memcpy(dest, w->bytes + (at - w->at), n);
    return true;
  }
  for (uint64_t done = 0; done < n;) {
    ssize_t got = pread(m.fd, (char*)dest + done, n - done, (off_t)(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += (uint64_t)got;
  }
  return true;
}

// The stored pointer moved into the mapping, checked to hold count items of
// T; *out none for a stored 0. False when it does not fit.
template <typename T>
bool relocate(const mover& m, const void* stored, uint64_t count, T** out) {
  *out = nullptr;
  if (!stored) return true;
  T* p = (T*)offset_pointer(stored, m.move.magnitude, m.move.direction);
  if (!image_range_holds_items(m.range, p, count)) return false;
  *out = p;
  return true;
}

// A copy of the n-byte record the stored pointer names, taken from the region.
void* copy_record(const mover& m, const void* stored, uint64_t n, bool* ok) {
  *ok = false;
  const uint64_t* image;
  if (!relocate(m, stored, n / 8, &image) || !image) return nullptr;
  void* copy = plmr_alloc(m.region, (uint32_t)n);
  if (!copy || !read_image(m, image, n, copy)) return nullptr;
  *ok = true;
  return copy;
}

bool rebuild_docs(const mover& m, qix* x) {
  if (!x->docs) return true;
  bool ok;
  qix_docs* d = (qix_docs*)copy_record(m, x->docs, sizeof(qix_docs), &ok);
  x->docs = d;
  if (!ok) return false;
  docs_array arrays[20];
  docs_arrays(d, arrays);
  for (const docs_array& a : arrays) {
    const char* p;
    // Every array starts on a multiple of 8 in the image.
    if (!relocate(m, member_of(d, a.offset), a.bytes, &p) || (p && !image_aligned(p, 8))) return false;
    member(d, a.offset) = (void*)p;
  }
  return true;
}

bool rebuild_g_hash(const mover& m, g_hash_string** slot) {
  if (!*slot) return true;
  const g_hash_string* image;
  if (!relocate(m, *slot, 1, &image)) return false;
  *slot = offset_pointers_in_range_g_hash_string(image, m.move, m.region, m.range);
  return *slot != nullptr;
}

// Largest block read whole from the file at open.
constexpr uint64_t BLOCK_READ_MOST = 1u << 20;

// The block of a mapped file from where the stored pointer names to the
// first of upto and the end of the image, read whole into the region; m then
// moves stored pointers into that copy and checks them against it. False (m
// unchanged) when the block is not read so; *failed when reading it failed.
// The writer lays out the field names and the concordance code after the
// arrays, each a record and its tables one after another: reading them saves
// faulting in the image's last pages for a few hundred bytes.
bool copy_block(mover& m, const void* stored, const void* upto, uint64_t least, bool* failed) {
  *failed = false;
  const char* begin;
  if (m.fd < 0 || !relocate(m, stored, least, &begin) || !begin || !image_aligned(begin, 8)) return false;
  const char* end = (const char*)m.range.end;
  const char* next;
  if (relocate(m, upto, 1, &next) && next > begin && next < end) end = next;
  uint64_t n = (uint64_t)(end - begin);
  if (n < least || n > BLOCK_READ_MOST) return false;
  char* copy = (char*)plmr_alloc(m.region, (uint32_t)n);
  if (!copy || !read_image(m, begin, n, copy)) {
    *failed = true;
    return false;
  }
  m.move = image_move_between(stored, copy);
  m.range = image_range{copy, copy + n};
  m.fd = -1;
  return true;
}

bool rebuild_field_names(const mover& image, qix* x) {
  if (!x->field_names) return true;
  mover m = image;
  bool failed;
  if (!copy_block(m, x->field_names, x->coded_store, sizeof(qix_field_names), &failed) && failed) return false;
  bool ok;
  qix_field_names* f = (qix_field_names*)copy_record(m, x->field_names, sizeof(qix_field_names), &ok);
  x->field_names = f;
  if (!ok) return false;
  f->refcount = 0;
  return rebuild_g_hash(m, &f->text_fields) && rebuild_g_hash(m, &f->int_fields);
}

bool rebuild_ccd(const mover& m, qix* x) {
  if (!x->coded_store) return true;
  bool ok;
  qix_ccd* c = (qix_ccd*)copy_record(m, x->coded_store, sizeof(qix_ccd), &ok);
  x->coded_store = c;
  if (!ok) return false;
  c->text = nullptr;
  c->file = nullptr;
  if (!relocate(m, c->unit_offsets, c->unit_count, &c->unit_offsets)) return false;
  if (!c->code) return true;
  mover code = m;
  bool failed;
  if (!copy_block(code, c->code, nullptr, sizeof(hf_ascii), &failed) && failed) return false;
  const hf_ascii* image;
  if (!relocate(code, c->code, 1, &image)) return false;
  c->code = offset_pointers_in_range_hf_ascii(image, code.move, code.region, code.range);
  return c->code != nullptr;
}

// Rebuilds the records over the image at base (size bytes) into x, taken
// from m.region; false when anything does not fit.
bool rebuild_index(mover& m, qix* x, const void* base, uint64_t size) {
  if (size < sizeof(qix) || !image_aligned(base, 8)) return false;
  m.range = image_range{base, (const char*)base + size};
  if (!read_image(m, base, sizeof(qix), x)) return false;
  m.move = image_move_between(x->image_base, base);
  uint64_t T = x->term_count;
  // Members that only the writing process could use are none here.
  x->region = nullptr;
  x->members = nullptr;
  x->builder = nullptr;
  x->vsvr_numbers = nullptr;
  x->vsvr_texts = nullptr;
  x->vsvr_count = 0;
  x->host = nullptr;
  x->prefix = nullptr;
  x->image_region = nullptr;
  x->alph = nullptr;
  x->toc_map = x->ctx_map = nullptr;
  x->toc_size = x->ctx_size = 0;
  x->global_freq = nullptr;
  x->global_freq_length = 0;
  x->tokenizer = nullptr;
  x->speller = nullptr;
  x->query_mapping = x->engine_object = nullptr;
  x->patch = nullptr;
  x->expander = nullptr;
  x->matcher_count = 0;
  x->matcher_strings = nullptr;
  x->matchers = nullptr;
  x->read_lock = nullptr;
  // One holder, and the tables stay with the image whatever level wrote it.
  x->refcount = 0;
  x->mmap_level = 2;
  // Every index with terms has its four per-term tables: lookups index them
  // by term without asking.
  if (T > 0 && (!x->term_last_vdoc || !x->term_doc_freq || !x->term_postings || !x->term_skip_start)) return false;
  if (!relocate(m, x->term_last_vdoc, T, &x->term_last_vdoc) ||
      !relocate(m, x->term_doc_freq, T, &x->term_doc_freq) ||
      !relocate(m, x->term_postings, T, &x->term_postings) ||
      !relocate(m, x->term_skip_start, T, &x->term_skip_start) ||
      !relocate(m, x->skips, x->skip_length, &x->skips) ||
      !relocate(m, x->contexts, x->context_length, &x->contexts))
    return false;
  // The per-unit offsets need the document table's unit count.
  uint64_t* vdoc_contexts = x->vdoc_contexts;
  x->vdoc_contexts = nullptr;
  if (!rebuild_docs(m, x)) return false;
  if (vdoc_contexts && !x->docs) return false;
  if (!relocate(m, vdoc_contexts, x->docs ? x->docs->unit_count : 0, &x->vdoc_contexts)) return false;
  return rebuild_field_names(m, x) && rebuild_ccd(m, x);
}

// Maps the whole file read-only; null after the documented report. On
// success *fd is the file's descriptor, left open for the rebuild to read its
// records from; the caller closes it. (Only a descriptor is needed: no stream
// is set up for it.)
void* map_file(const char* path, uint64_t minimum, uint64_t* size, int* fd) {
  *fd = open_native(path, O_RDONLY);
  if (*fd < 0) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return nullptr;
  }
  file_status st;
  if (stat_file_fd(*fd, &st) != 0) {
    REPORT_ERROR(ERR_ERROR, "fstat error\n");
    st.size = 0;
  }
  *size = st.size;
  // A zero-length or short file has no header to relocate: refused before mapping.
  void* mapped = *size >= minimum ? mmap_mem(nullptr, *size, MEM_PROT_READ, 0, *fd, 0) : (void*)-1;
  if (mapped == (void*)-1 || !mapped) {
    close(*fd);
    *fd = -1;
    REPORT_ERROR(ERR_ERROR, "mmap() load error\n");
    return nullptr;
  }
  return mapped;
}

// ---- alphabet image

uint64_t lay_out_alph(char* dest, const qix_alph* a) {
  if (!a->serialized || !a->static_terms || !a->reverse || !a->texts || !a->markers) return 0;
  layout l{dest, 0};
  qix_alph* at = (qix_alph*)take(l, sizeof(qix_alph));
  qix_alph head{};
  head.refcount = 1;
  head.image_base = dest;
  head.term_count = a->term_count;
  head.reverse_length = a->reverse_length;
  head.text_used = a->text_used;
  head.serialized = 1;
  // The writer's regions mean nothing to a reader: written as none.
  char* p = take(l, get_serialized_size_int_array(a->reverse));
  if (p) {
    serialize_int_array(p, a->reverse);
    memset(p + offsetof(int_array, region), 0, sizeof(plmr*));
  }
  head.reverse = (int_array*)p;
  p = take(l, size_serialized_d_string(a->texts));
  if (p) {
    serialize_d_string(p, a->texts);
    memset(p + offsetof(d_string, region), 0, sizeof(plmr*));
  }
  head.texts = (d_string*)p;
  p = take(l, size_serialized_static_hash_string(a->static_terms));
  if (p) serialize_static_hash_string(p, a->static_terms);
  head.static_terms = (static_hash_string*)p;
  p = take(l, size_serialized_d_string(a->markers));
  if (p) {
    serialize_d_string(p, a->markers);
    memset(p + offsetof(d_string, region), 0, sizeof(plmr*));
  }
  head.markers = (d_string*)p;
  if (at) memcpy(at, &head, sizeof(head));
  return l.pos;
}

// The alphabet's parts are rebuilt from their records read from the file,
// with the checks the in-memory rebuilds make, so that opening pages in none
// of the image: a lookup then pages in only the table cells and texts it
// reads. Each failure a part's own rebuild reports is reported the same way.

decltype(nullptr) bad_part() {
  report_error_text(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// The record of T that the stored pointer names, read into *out (the place of
// the record in the mapping in *at); 0 when the pointer does not name a place
// in the mapping, -1 (reported) when the record does not fit or is not read.
template <typename T>
int32_t read_part(const mover& m, const void* stored, T* out, const char** at) {
  if (!relocate(m, stored, 1, at) || !*at) return 0;
  if (!image_range_holds(m.range, *at, sizeof(T)) || !read_image(m, *at, sizeof(T), out)) {
    bad_part();
    return -1;
  }
  return 1;
}

// True when the n texts bytes at p are empty or end in a NUL.
bool texts_end_at(const mover& m, const char* p, uint64_t n) {
  char last = 1;
  return n == 0 || (read_image(m, p + n - 1, 1, &last) && last == 0);
}

int_array* alph_int_array(const mover& m, const void* stored) {
  int_array head;
  const char* at;
  if (read_part(m, stored, &head, &at) <= 0) return nullptr;
  int32_t* items = head.items ? (int32_t*)offset_pointer(head.items, m.move.magnitude, m.move.direction) : nullptr;
  if (items ? !image_range_holds_items(m.range, items, head.size) : head.size != 0) return bad_part();
  int_array* a = (int_array*)plmr_alloc(m.region, sizeof(int_array));
  if (!a) return nullptr;
  a->may_grow = 0;  // the entries belong to the image: never regrown
  a->items = items;
  a->size = items ? head.size : 0;
  a->region = m.region;
  return a;
}

d_string* alph_d_string(const mover& m, const void* stored) {
  d_string head;
  const char* at;
  if (read_part(m, stored, &head, &at) <= 0) return nullptr;
  char* buf = head.buf ? (char*)offset_pointer(head.buf, m.move.magnitude, m.move.direction) : nullptr;
  if (buf ? head.len >= head.capacity || !image_range_holds(m.range, buf, head.capacity) : head.len != 0)
    return bad_part();
  d_string* d = (d_string*)plmr_alloc(m.region, sizeof(d_string));
  if (!d) return nullptr;
  d->may_grow = head.may_grow;
  d->buf = buf;
  d->len = head.len;
  d->capacity = buf ? head.capacity : 0;  // no buffer holds nothing, whatever the image says
  d->region = m.region;
  return d;
}

// True when n bytes at p (none when p is null) lie in the range, p aligned
// for 32-bit cells.
bool cells_in(const mover& m, const void* p, uint64_t n) {
  if (!p) return n == 0;
  return image_range_holds_items(m.range, (const uint32_t*)p, n / 4) && image_range_holds(m.range, p, n);
}

static_hash_string* alph_terms(const mover& m, const void* stored) {
  const char* at;
  if (!relocate(m, stored, 1, &at) || !at) return nullptr;
  static_hash_string t;
  if (!image_range_holds_items(m.range, (const static_hash_string*)at, 1) || !read_image(m, at, sizeof(t), &t))
    return bad_part();
  auto move = [&](auto* p) { return p ? (decltype(p))offset_pointer(p, m.move.magnitude, m.move.direction) : p; };
  t.starts = move(t.starts);
  t.words = move(t.words);
  t.keys = move(t.keys);
  t.svalues = move(t.svalues);
  t.ids = move(t.ids);
  if (!cells_in(m, t.starts, (uint64_t)t.bucket_count * 4) || !cells_in(m, t.words, (uint64_t)t.word_count * 4) ||
      !cells_in(m, t.keys, t.key_length) || (t.svalues && !cells_in(m, t.svalues, t.svalue_length)) ||
      (t.ids && !cells_in(m, t.ids, (uint64_t)t.count * 4)) || (t.keys && !texts_end_at(m, t.keys, t.key_length)) ||
      (t.svalues && !texts_end_at(m, t.svalues, t.svalue_length)))
    return bad_part();
  static_hash_string* r = (static_hash_string*)plmr_alloc(m.region, sizeof(static_hash_string));
  if (!r) return nullptr;
  memcpy(r, &t, sizeof(t));
  r->owner = -1;
  r->refcount = 0;  // counted by the rebuild's holder, not the writer
  return r;
}

// The alphabet over its mapped image; false when a part does not fit or the
// counts disagree with the parts (lookups read only inside them).
bool rebuild_alph(const mover& m, qix_alph* a) {
  a->reverse = alph_int_array(m, a->reverse);
  if (!a->reverse || a->reverse_length > a->reverse->size) return false;
  a->texts = alph_d_string(m, a->texts);
  if (!a->texts || a->text_used > a->texts->len || (a->text_used && !texts_end_at(m, a->texts->buf, a->text_used)))
    return false;
  a->static_terms = alph_terms(m, a->static_terms);
  if (!a->static_terms) return false;
  a->markers = alph_d_string(m, a->markers);
  return a->markers && a->term_count <= a->markers->len;
}

}  // namespace

uint64_t get_serialized_size_mmap_qix(const qix* x) { return x ? lay_out_index(nullptr, x) : 0; }

uint64_t serialize_mmap_qix(void* dest, const qix* x) { return x && dest ? lay_out_index((char*)dest, x) : 0; }

void create_mmapfile_qix(qix* x, const char* path, uint64_t* size) {
  FILE* f = open_stream(path, "wb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", path);
    return;
  }
  uint64_t n = get_serialized_size_mmap_qix(x);
  if (size) *size = n;
  auto fill = [](void* block, void* object) { serialize_mmap_qix(block, (qix*)object); };
  write_filled_block_stream(f, n, fill, x);
  close_file_cookies(f);
}

qix* rebuild_mmap_qix(const void* image, uint64_t size, plmr* region) {
  qix* x = region ? (qix*)plmr_alloc(region, sizeof(qix)) : nullptr;
  if (!x) return nullptr;
  mover m{{0, 1}, {nullptr, nullptr}, region, -1, nullptr};
  if (!rebuild_index(m, x, image, size)) {
    REPORT_ERROR(ERR_ERROR, "mmap() load error\n");
    return nullptr;
  }
  x->region = region;
  return x;
}

qix* get_mmap_qix_with_plmr(const char* path, plmr* region) {
  uint64_t size = 0;
  int fd;
  void* mapped = map_file(path, sizeof(qix), &size, &fd);
  if (!mapped) return nullptr;
  // Without a caller's region the parts go to one the index owns.
  plmr* parts = region ? region : new_plmr(OWN_REGION_BLOCK);
  // The rebuild copies the whole record from the image before anything reads it.
  qix* x = region ? (qix*)plmr_alloc(region, sizeof(qix)) : (qix*)alloc_mem(sizeof(qix));
  read_window window;  // its bytes are written before they are read
  window.at = window.len = 0;
  mover m{{0, 1}, {nullptr, nullptr}, parts, fd, &window};
  bool ok = parts && x && rebuild_index(m, x, mapped, size);
  close(fd);
  if (!ok) {
    if (parts && x) REPORT_ERROR(ERR_ERROR, "mmap() load error\n");
    munmap_mem(mapped, size);
    if (!region) {
      free_mem(x);
      if (parts) free_plmr(parts);
    }
    return nullptr;
  }
  x->region = region;
  x->image_region = region ? nullptr : parts;
  x->mapping = mapped;
  x->mapping_size = size;
  return x;
}

void free_mmap_qix(qix* x) {
  if (!x) return;
  if (!x->mapping || munmap_mem(x->mapping, x->mapping_size) != 0)
    REPORT_ERROR(ERR_ERROR, "Not a valid mmap()'ed object\n");
  x->mapping = nullptr;
  x->mapping_size = 0;
  // The parts rebuilt in the owned region go with it.
  if (x->image_region) {
    free_plmr(x->image_region);
    x->image_region = nullptr;
    x->docs = nullptr;
    x->field_names = nullptr;
    x->coded_store = nullptr;
  }
}

uint64_t get_serialized_size_qix_alph(const qix_alph* a) { return a ? lay_out_alph(nullptr, a) : 0; }

uint64_t serialize_qix_alph(void* dest, const qix_alph* a) { return a && dest ? lay_out_alph((char*)dest, a) : 0; }

qix_alph* get_mmap_qix_alph_with_plmr(const char* path, plmr* region) {
  uint64_t size = 0;
  int fd;
  void* mapped = map_file(path, sizeof(qix_alph), &size, &fd);
  if (!mapped) return nullptr;
  plmr* parts = region ? region : new_plmr(OWN_ALPH_REGION_BLOCK);
  qix_alph* a = parts ? (qix_alph*)plmr_alloc(parts, sizeof(qix_alph)) : nullptr;
  read_window window;  // its bytes are written before they are read
  window.at = window.len = 0;
  mover m{{0, 1}, {mapped, (const char*)mapped + size}, parts, fd, &window};
  bool ok = a && image_aligned(mapped, 8);
  if (ok) {
    ok = read_image(m, mapped, sizeof(qix_alph), a);
    if (ok) {
      m.move = image_move_between(a->image_base, mapped);
      a->refcount = 1;
      a->owner = -1;
      a->terms = nullptr;
      a->older = nullptr;
      a->serialized = 1;
      ok = rebuild_alph(m, a);
    }
    if (!ok) REPORT_ERROR(ERR_ERROR, "mmap() load error\n");
  }
  close(fd);
  if (!ok) {
    munmap_mem(mapped, size);
    if (!region && parts) free_plmr(parts);
    return nullptr;
  }
  a->mapping = mapped;
  a->mapping_size = size;
  a->region = region ? nullptr : parts;
  return a;
}

qix_alph* get_mmap_qix_alph(const char* path) { return get_mmap_qix_alph_with_plmr(path, nullptr); }

void free_mmap_qix_alph(qix_alph* a) {
  if (!a) return;
  plmr* region = a->region;
  if (!a->mapping || munmap_mem(a->mapping, a->mapping_size) != 0)
    REPORT_ERROR(ERR_ERROR, "Not a valid mmap()'ed object\n");
  a->mapping = nullptr;
  a->region = nullptr;
  // The record itself may live in this region: nothing of it is read after.
  if (region) free_plmr(region);
}

void free_qix_parts(void* holder, int32_t owner) {
  if (!holder) return;
  qix_vocabulary* v = (qix_vocabulary*)holder;
  release_qix_alph(v->alph, owner);
  release_field_names_qix(v->field_names, owner);
  if (v->tokenizer) free_tokenizer_o(v->tokenizer, (uint32_t)owner);
  free_mem(v);
}
