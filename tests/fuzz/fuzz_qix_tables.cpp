// Document-table streams and index patches read from streams, integer codes
// decoded through the bounded helpers, and field terms decoded: whatever reads
// back writes, reads and writes again to the same bytes, and every accessor
// stays inside what was read.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "search/index/core/field_terms.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_patch.h"
#include "harness.h"
#include "search/index/vbyte/vbyte.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// READERS is the count handed to fuzz::pick, so it must stay last. PATCH has no test of its own in
// the entry point: what is not CODES, FIELD_TERMS or DOCS is read as a patch, so a new reader
// needs its branch before that.
enum reader : uint32_t { DOCS, PATCH, CODES, FIELD_TERMS, READERS };

// Shared by document tables and patches through the function pointers. The caller keeps first and
// must free it; the copy read back is dropped here, after its second writing.
template <class T>
void same_again(T* first, T* (*read)(FILE*), void (*write)(const T*, FILE*), void (*drop)(T*)) {
  std::string once = fuzz::written([&](FILE* f) { write(first, f); });
  FILE* f = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  T* back = read(f);
  fuzz::close_bytes(f);
  if (!back) {
    fprintf(stderr, "fuzz: a written form does not read back\n");
    abort();
  }
  std::string twice = fuzz::written([&](FILE* f) { write(back, f); });
  drop(back);
  if (once != twice) {
    fprintf(stderr, "fuzz: a form read back writes differently\n");
    abort();
  }
}

// The free functions take a second argument, while same_again wants a drop with the object alone.
void drop_docs(qix_docs* d) { free_qix_docs(d, 0); }
void drop_patch(qix_patch* p) { free_qix_patch(p, 0); }

void use_docs(qix_docs* d) {
  same_again(d, read_qix_docs, write_qix_docs, drop_docs);
  d_string* out = new_d_string(16);
  // Asks for one document past the end where the table is small: a doc_count of 2 gives documents
  // 0, 1 and 2, and an empty table is asked for document 0. The accessors must cope with that
  // index. From 64 documents on, only 0 to 63 are visited, which bounds the time and keeps the
  // addition from overflowing.
  uint32_t n = d->doc_count < 64 ? d->doc_count + 1 : 64;
  for (uint32_t doc = 0; doc < n; doc++) {
    if (const char* u = get_doc_url_qix_docs(d, doc)) (void)strlen(u);
    get_doc_info_lines_qix_docs(out, d, doc);
    find_doc_info_value_qix_docs(out, d, doc, "lang");
    get_doc_info_field_qix_docs(out, d, doc, "lang");
    const uint32_t* ids = nullptr;
    uint32_t k = get_doc_bool_terms_qix_docs(&ids, d, doc);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < k; i++) sum += ids[i];
    (void)sum;
  }
  // A table merges with itself.
  if (qix_docs* m = merge_qix_docs(d, d)) free_qix_docs(m, 0);
  free_d_string(out);
}

void write_patch(const qix_patch* p, FILE* f) { write_qix_patch_stream(p, f); }

// The same bytes are decoded from the front and then from the back. Each helper is told how many
// bytes remain on its side, and a return of 0 ends the pass, so both loops always move or stop.
void use_codes(const uint8_t* data, size_t size) {
  uint32_t v;
  for (size_t pos = 0; pos < size;) {
    uint32_t n = decode_vbyte_uint_bounded(&v, data + pos, size - pos);
    if (!n) break;
    // Five bytes hold any 32-bit value at 7 bits a byte.
    uint8_t again[5];
    if (encode_vbyte_uint(again, v) != vbyte_length(v)) abort();
    pos += n;
  }
  for (size_t end = size; end > 0;) {
    // The pointer is one past the code's last byte, and end is also the number of bytes that may
    // be read before it.
    uint32_t n = decode_reverse_vbyte_uint_bounded(&v, data + end, end);
    if (!n) break;
    end -= n;
  }
}

void use_field_term(const uint8_t* data, size_t size) {
  // The copy adds the terminating NUL that the c_str() calls need; the input has none. A NUL
  // inside the input ends the term early for those calls.
  std::string term((const char*)data, size);
  d_string* a = new_d_string(16);
  d_string* b = new_d_string(16);
  decode_field_term(a, term.c_str());
  int32_t kind = split_field_term(a, b, term.c_str());
  if (is_bool_field_term(term.c_str())) {
    // A well-formed boolean term decodes as one.
    if (kind != 1) abort();
  }
  // The value is taken from b as the split left it, whatever kind was returned; a now serves only
  // as output.
  encode_bool_field_term(a, "f", b->buf, (uint32_t)b->len);
  encode_text_field_term(a, "f", b->buf, (uint32_t)b->len);
  free_d_string(a);
  free_d_string(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  // A patch's URL table may declare a bucket array of up to 615 MB before any
  // entry: the format allows it, and the reader allocates it zeroed. Above 4 MB
  // the reader takes its no-memory path here: a 16 MB array cost 0.4 s a run
  // under the sanitizers, and on a loaded machine such runs passed the time-out.
  fuzz::set_refused_above(4u << 20);
  uint32_t which = fuzz::pick(data[0], READERS);
  // Codes and field terms work on the bytes directly, so these two return before a stream is
  // opened.
  if (which == CODES) {
    use_codes(data + 1, size - 1);
    return 0;
  }
  if (which == FIELD_TERMS) {
    use_field_term(data + 1, size - 1);
    return 0;
  }
  // The selector byte is used twice: for the reader and for the kind of stream.
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (which == DOCS) {
    if (qix_docs* d = read_qix_docs(f)) {
      use_docs(d);
      free_qix_docs(d, 0);
    }
  } else if (qix_patch* p = read_qix_patch_stream(f)) {
    same_again(p, read_qix_patch_stream, write_patch, drop_patch);
    free_qix_patch(p, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

namespace {

// Allocated with alloc_mem because the table takes the array over and free_qix_docs releases it.
// The bytes are copied with memcpy, so T must be a plain type.
template <class T>
T* owned(std::initializer_list<T> v) {
  T* p = (T*)alloc_mem(v.size() * sizeof(T));
  memcpy(p, v.begin(), v.size() * sizeof(T));
  return p;
}

// The length is passed in because the texts hold NULs that strlen would stop at; the zeroed extra
// byte ends the copy.
char* owned_text(const char* s, size_t n) {
  char* p = (char*)alloc_zeroed_mem(n + 1);
  memcpy(p, s, n);
  return p;
}

}  // namespace

void fuzz_seeds(std::vector<std::string>& out) {
  qix_docs* d = new_qix_docs();
  d->unit_count = 3;
  d->doc_count = 2;
  // Unit 0 belongs to document 0, units 1 and 2 to document 1; doc_first_unit below must agree,
  // hence 0 and 1.
  d->unit_doc = owned<uint32_t>({0, 1, 1});
  d->unit_field = owned<uint32_t>({0, 0, 1});
  d->doc_first_unit = owned<uint32_t>({0, 1});
  // "a" with its NUL takes bytes 0 and 1, so "bb" starts at 2 and url_bytes is 5.
  d->url_offsets = owned<uint32_t>({0, 2});
  d->url_text = owned_text("a\0bb\0", 5);
  d->url_bytes = 5;
  d->info_offsets = owned<uint64_t>({0, 12});
  d->info_text = owned_text("lang=fr\nx\n\0.t a\n\0", 17);
  d->info_bytes = 17;
  d->dates = owned<uint32_t>({1, 2});
  d->has_to_dates = 1;
  d->to_dates = owned<uint32_t>({3, 4});
  // Document 0 has the id at 0, document 1 the one from 1 up to bool_count.
  d->doc_first_bool = owned<uint32_t>({0, 1});
  d->bool_count = 2;
  d->bool_ids = owned<uint32_t>({5, 6});
  d->has_sort_values = 1;
  d->sort_values = owned<uint32_t>({8, 9});
  d->has_x = 1;
  d->x = owned<float>({1.0f, 2.0f});
  d->int_field_count = 2;
  // Two fields for two documents make four values.
  d->int_values = owned<uint32_t>({7, 8, 9, 10});
  d->has_auth = 1;
  d->auth_types = owned<uint32_t>({0, 1});
  d->auth_offsets = owned<uint64_t>({0, 0});
  d->auth_text = owned_text("z\0", 2);
  d->auth_bytes = 2;
  fuzz::add_seed(out, DOCS, fuzz::written([&](FILE* f) { write_qix_docs(d, f); }));
  free_qix_docs(d, 0);
  qix_docs* empty = new_qix_docs();
  fuzz::add_seed(out, DOCS, fuzz::written([&](FILE* f) { write_qix_docs(empty, f); }));
  free_qix_docs(empty, 0);

  d_strings* urls = new_d_strings(2);
  append_d_strings(urls, "http://a");
  append_d_strings(urls, "http://b");
  qix_patch* p = load_add_deleted_qix_patch(urls, 2, "/nonexistent/fuzz", nullptr);
  free_d_strings(urls, 0);
  fuzz::add_seed(out, PATCH, fuzz::written([&](FILE* f) { write_qix_patch_stream(p, f); }));
  // The same patch gives a second, fuller seed. Its counts are kept apart from the arrays, so each
  // is raised by hand to match: entry 1 is set, then the count becomes 2.
  set_bytes_d_string(p->status, "02", 2);
  p->status_length = 2;
  set_int_array(p->first_unit, 1, 0);
  p->first_unit_count = 2;
  set_int_array(p->units, 1, 100000000);
  p->unit_count = 2;
  fuzz::add_seed(out, PATCH, fuzz::written([&](FILE* f) { write_qix_patch_stream(p, f); }));
  free_qix_patch(p, 0);

  std::string codes;
  // Values around the length steps: 127 is the last to fit one byte, 128 needs two, 16384 (2^14)
  // three and 268435456 (2^28) five.
  for (uint32_t v : {0u, 127u, 128u, 16384u, 300000u, 268435456u, 4294967295u}) {
    uint8_t b[5];
    codes.append((const char*)b, encode_vbyte_uint(b, v));
  }
  fuzz::add_seed(out, CODES, codes);
  // The third term has an empty field name, and the last ends in an x without digits.
  for (const char* t : {"xybt-lang-x102x114", "stbt-title-x72", "xybt--x65", "xybt-f-x97x"})
    fuzz::add_seed(out, FIELD_TERMS, t);
}
