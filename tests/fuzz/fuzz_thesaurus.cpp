// Thesaurus stored forms (plain thesaurus objects, indexed texts, word indexes,
// text-index pairs), character-variant dictionaries and the collation table's
// binary form, read and used; what reads back is written, read and written
// again to the same bytes.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "harness.h"
#include "cjk/c_variant_dic/c_variant_dic.h"
#include "cjk/collation/collation_table.h"
#include "termlookup/classifier/classifier.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "thesaurus/index_pf/index_pf.h"
#include "thesaurus/itext_o/itext_o.h"
#include "thesaurus/t_i_combo/t_i_combo.h"
#include "thesaurus/thesaurus/thesaurus.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"

namespace {

// The selector byte, reduced below READERS, picks the case of read_one. Most cases read their
// object from the stream, look up WORDS or fixed texts in it, and then compare two writings of it;
// the collation case loads its table from a temporary file instead. The seeds take their selector
// from these values too, so a new reader goes before READERS and needs a case in read_one.
enum reader : uint32_t { THESAURUS, ITEXT, INDEX, COMBO, VARIANTS, COLLATION, READERS };

// Lookup words: some are in the seeds, "car" is a prefix of "cart", and the empty string and
// "zz:yy" are in no seed's word list.
const char* WORDS[] = {"car", "cart", "auto", "a", "", "zz:yy", "bus"};

void use_index(index_pf* x) {
  int_array* out = new_int_array(10);
  for (const char* w : WORDS) {
    (void)positions(out, w, x);
    (void)count_positions_index_pf(w, x);
    (void)exists_index_pf(w, x);
  }
  free_array(out);
}

// What x writes reads back, and writes again to the same bytes.
template <class T>
void round_trip(T* x, void (*write)(FILE*, T*), T* (*read)(FILE*), void (*release)(T*)) {
  // The first writing is the reference, not the input, so an input that reads but is not in the
  // form the writer gives is no failure. Only a writing that cannot be read, or that comes out
  // different the second time, aborts.
  std::string once = fuzz::written([&](FILE* s) { write(s, x); });
  FILE* f = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  T* again = read(f);
  fuzz::close_bytes(f);
  if (!again) abort();
  if (fuzz::written([&](FILE* s) { write(s, again); }) != once) abort();
  release(again);
}

// Gives free_c_variant_dic the one-argument shape that round_trip takes for its release.
void free_dic(c_variant_dic* d) { free_c_variant_dic(d, 0); }

// f and data cover the same bytes. The collation case uses data and leaves f alone; the others
// read f. The caller closes f, and out is freed at the end whichever case ran.
void read_one(uint32_t k, FILE* f, const uint8_t* data, size_t size) {
  d_string* out = new_d_string(16);
  switch (k) {
    case THESAURUS:
      if (thesaurus* t = read_thesaurus(f)) {
        for (const char* w : WORDS) (void)lookup_word_thesaurus(out, w, t);
        free_thesaurus(t);
      }
      break;
    case ITEXT:
      if (itext_o* t = read_internal_itext_o(f)) {
        int_array* at = new_int_array(10);
        for (const char* w : WORDS) {
          uint32_t n = t->positions(t, at, w);
          // The first position exists only when the word was found, so n is tested before element
          // 0 is read.
          if (n) (void)t->get_text(t, out, (uint32_t)get_int_array(at, 0), 64);
          (void)t->count_positions(t, w);
        }
        (void)t->get_text(t, out, 0, 1000);
        free_array(at);
        // An indexed text carries its own write and free, and write takes the object before the
        // stream, so the comparison is spelled out here instead of going through round_trip.
        std::string once = fuzz::written([&](FILE* s) { t->write(t, s); });
        FILE* g = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
        itext_o* again = read_internal_itext_o(g);
        fuzz::close_bytes(g);
        // The null test comes first, so a text that does not read back aborts before its write is
        // called.
        if (!again || fuzz::written([&](FILE* s) { again->write(again, s); }) != once) abort();
        again->free(again);
        t->free(t);
      }
      break;
    case INDEX:
      if (index_pf* x = read_index_pf(f)) {
        use_index(x);
        round_trip(x, write_index_pf, read_index_pf, free_index_pf);
        free_index_pf(x);
      }
      break;
    case COMBO:
      if (t_i_combo* p = read_t_i_combo(f)) free_t_i_combo(p);
      break;
    case VARIANTS:
      if (c_variant_dic* d = read_c_variant_dic(f)) {
        c_variant_options* o = new_c_variant_options();
        c_variant_result* r = new_c_variant_result();
        // Three codes are listed in the options, and the words are then looked up with two of them
        // in turn as the input code. Options and result are reused across all six lookups.
        for (uint32_t code : {223u, 196u, 201u}) add_code_c_variant_options(o, code);
        for (uint32_t input : {223u, 196u}) {
          set_input_code_c_variant_options(o, input);
          for (const char* w : {"bus", "\xE7\x94\xB5\xE8\x84\x91", "\xE8\xBB\x8A"})
            (void)lookup_c_variant_dic(r, w, d, o);
        }
        free_c_variant_options(o, 0);
        free_c_variant_result(r, 0);
        round_trip(d, write_c_variant_dic, read_c_variant_dic, free_dic);
        free_c_variant_dic(d, 0);
      }
      break;
    case COLLATION: {
      // The table is read from a path.
      char path[] = "/tmp/rvqb_fuzz_collation_XXXXXX";
      int fd = mkstemp(path);
      if (fd < 0) break;
      // A table cut off by a short write would not be the input under test, so it is not loaded;
      // the file is removed either way.
      bool whole = write(fd, data, size) == (ssize_t)size;
      close(fd);
      if (whole) {
        if (collation_holder* h = load_collation_table(path)) {
          const char* texts[] = {"", "ab", "abc", "Ab", "\xE4\xFF", "zz9"};
          // Compares all 36 ordered pairs, so each text also meets itself and each pair is taken
          // both ways round.
          for (const char* p : texts)
            for (const char* q : texts) (void)compare_collation_table(p, q, h);
          free_collation_table(h);
        }
      }
      unlink(path);
      break;
    }
  }
  free_d_string(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(fuzz::pick(data[0], READERS), f, data + 1, size - 1);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using namespace thesaurus_kit;
  using fuzz::add_seed;
  auto text = [](const bytes& b) { return std::string(b.begin(), b.end()); };
  plain_form plain;
  plain.entries = {{"car", "car|auto,van;"}, {"bus", "bus|coach;"}, {"a", "a|;"}};
  bytes object = plain.object();
  add_seed(out, THESAURUS, text(object));
  // The indexed text lies inside the thesaurus object, after its first 8 bytes and before its last
  // 20. In an object of 100 bytes it is bytes 8 to 79, and the pair in the next seed but one
  // starts 4 bytes later, at 12.
  bytes itext(object.begin() + 8, object.end() - 20);
  add_seed(out, ITEXT, text(itext));
  add_seed(out, COMBO, text(bytes(itext.begin() + 4, itext.end())));
  index_form x;
  x.words = {{"car", 0}, {"cart", 1}, {"auto", 2}};
  x.bases = {100, 200, 300};
  x.multi = {{"car", 0}, {"auto", 1}};
  x.starts = {1, 4};
  x.deltas = {0, 5, 3, 0, 2};
  bytes index = x.stream();
  // The index reader starts after the first 4 bytes of the kit's stream, so the seed leaves them
  // out.
  add_seed(out, INDEX, text(bytes(index.begin() + 4, index.end())));
  // A second index of kind 1, with words and bases but no multi, starts or deltas.
  index_form one;
  one.kind = 1;
  one.words = {{"a", 0}, {"bus", 1}};
  one.bases = {7, 9};
  bytes index1 = one.stream();
  add_seed(out, INDEX, text(bytes(index1.begin() + 4, index1.end())));

  // A variant dictionary of two members, written by the engine's writer.
  char list_path[] = "/tmp/rvqb_fuzz_seed_XXXXXX";
  int fd = mkstemp(list_path);
  if (fd >= 0) {
    const char lines[] = "bus,coach:1;omnibus:2\n\xE8\xBD\xA6,\xE8\xBB\x8A\n";
    // The terminating NUL of the array is not part of the list, hence the size less one. After a
    // short write no classifier is built and the seed is left out.
    bool whole = write(fd, lines, sizeof lines - 1) == (ssize_t)(sizeof lines - 1);
    close(fd);
    classifier* c = whole ? scan_info_in_filename_for_string(list_path, '/', ',', 1) : nullptr;
    unlink(list_path);
    if (c) {
      c_variant_dic* d = new_c_variant_dic();
      // One count for each of the two members of d that hold the same classifier, so that freeing
      // d can drop it twice.
      c->refcount += 2;
      d->members[C_VARIANT_BASE_LIST] = c;
      d->members[C_VARIANT_BASE_TO_23] = c;
      add_seed(out, VARIANTS, fuzz::written([&](FILE* s) { write_c_variant_dic(s, d); }));
      free_c_variant_dic(d, 0);
    }
  }
  // A collation table's binary form is over a megabyte of fixed arrays: too big
  // for a seed cut at every length. Its header alone goes in; the tests load
  // whole tables.
  add_seed(out, COLLATION, text(le_words({0, COLLATION_MARK, COLLATION_MARK, COLLATION_TABLE_WORD, 4, 3})));
}
