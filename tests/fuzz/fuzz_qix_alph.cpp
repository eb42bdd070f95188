// Index alphabets (.alph form) and index field names read from streams, then
// asked what the index asks of them; whatever reads back writes, reads and
// writes again to the same bytes.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "search/index/core/qix_field_names.h"
#include "search/index/alphabet/qix_alph.h"
#include "harness.h"
#include "containers/alphabet/alph_o.h"
#include "containers/frozen_hash/g_hash.h"
#include "containers/pool/scratch_pool.h"
#include "base/dstring/d_string.h"

namespace {

// Turns input bytes into one of two stored structures and exercises whatever could be read. The
// entry point takes the reader and the kind of file from the first byte and the content from the
// rest; an object that reads goes through same_again first and through lookups after it, while a
// refused input just ends the run. The use_ helpers borrow their object, and the entry point
// releases it. fuzz_seeds writes valid forms for the same two readers.
enum reader : uint32_t { ALPH, FIELD_NAMES, READERS };

const char* const TERMS[] = {"alpha", "Beta", "xybt-Q", "stbt-Q", "TITLE_", "", "gamma delta"};

// first stays with the caller; only the copy read back is dropped here. The two written forms are
// compared with each other, not with the input, so an input laid out differently from what write
// produces is still accepted.
template <class T>
void same_again(T* first, T* (*read)(FILE*), void (*write)(FILE*, T*), void (*drop)(T*)) {
  std::string once = fuzz::written([&](FILE* f) { write(f, first); });
  FILE* f = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  T* back = read(f);
  fuzz::close_bytes(f);
  if (!back) {
    fprintf(stderr, "fuzz: a written form does not read back\n");
    abort();
  }
  std::string twice = fuzz::written([&](FILE* f) { write(f, back); });
  drop(back);
  if (once != twice) {
    fprintf(stderr, "fuzz: a form read back writes differently\n");
    abort();
  }
}

void write_alph(FILE* f, qix_alph* a) { write_qix_alph_stream(a, f); }
void drop_alph(qix_alph* a) { release_qix_alph(a, 0); }
void drop_names(qix_field_names* n) { release_field_names_qix(n, 0); }

void use_alph(qix_alph* a) {
  same_again(a, read_qix_alph, write_alph, drop_alph);
  scratch_pool* pool = new_scratch_pool();
  for (const char* t : TERMS) {
    std::string buf = t;
    lookup_term_qix_alph(a, buf.data(), 0, 1, 0, pool);
    // The lookup takes a writable buffer, so the term is copied in afresh rather than reused as
    // the first call left it.
    buf = t;
    lookup_term_qix_alph(a, buf.data(), 0, 0, 0, pool);
  }
  // Asks for two ids past the last term as well: 10 terms give ids 0 to 11. Large alphabets are
  // cut to the first 4096 ids to bound the run.
  uint32_t n = a->term_count < 4096 ? a->term_count + 2 : 4096;
  for (uint32_t id = 0; id < n; id++) {
    if (const char* t = get_term_qix_alph(a, id)) {
      std::string buf = t;
      lookup_term_qix_alph(a, buf.data(), 0, 0, 0, pool);
    }
    get_twin_term_id_qix_alph(a, id, pool);
  }
  alph_o* w = wrap_qix_alph(a);
  d_string* out = new_d_string(8);
  for (uint32_t id = 0; id < 8; id++) w->str(w, out, id);
  free_d_string(out);
  // A read alphabet grows on.
  for (const char* t : TERMS) w->add(w, t);
  // The wrapper must go while leaving a alive, because the caller still releases a itself.
  w->release(w, 0);
  release_scratch_pool(pool, 0);
}

void use_names(qix_field_names* n) {
  same_again(n, read_field_names_qix, write_field_names_qix, drop_names);
  for (const char* t : TERMS) {
    find_text_field_qix(t, n);
    find_int_field_qix(t, n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  fuzz::set_refused_above(32u << 20);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  switch (fuzz::pick(data[0], READERS)) {
    case ALPH:
      if (qix_alph* a = read_qix_alph(f)) {
        use_alph(a);
        release_qix_alph(a, 0);
      }
      break;
    case FIELD_NAMES:
      if (qix_field_names* n = read_field_names_qix(f)) {
        use_names(n);
        release_field_names_qix(n, 0);
      }
      break;
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  qix_alph* a = new_qix_alph();
  for (const char* t : TERMS) {
    std::string buf = t;
    lookup_term_qix_alph(a, buf.data(), 1, 0, 1, nullptr);
  }
  fuzz::add_seed(out, ALPH, fuzz::written([&](FILE* f) { write_qix_alph_stream(a, f); }));
  qix_alph* empty = new_qix_alph();
  fuzz::add_seed(out, ALPH, fuzz::written([&](FILE* f) { write_qix_alph_stream(empty, f); }));
  release_qix_alph(empty, 0);
  release_qix_alph(a, 0);

  qix_field_names* n = new_field_names_qix();
  set_g_hash_string(n->text_fields, "title", 0);
  set_g_hash_string(n->text_fields, "body", 1);
  set_g_hash_string(n->int_fields, "year", 0);
  // The names went straight into the hash tables, so the counts are set by hand and must match:
  // ids 0 and 1 make two text fields, id 0 one int field.
  n->text_count = 2;
  n->int_count = 1;
  fuzz::add_seed(out, FIELD_NAMES, fuzz::written([&](FILE* f) { write_field_names_qix(f, n); }));
  release_field_names_qix(n, 0);
}
