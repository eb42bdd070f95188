// Term classifiers: the stored forms of the string hash, match hash,
// compound hash, classifier, class-list matcher and Chinese conversion
// dictionary, and the flat images of the classifier and the matcher. What reads
// is looked up, then (all but the conversion dictionary, which has no writer)
// written, read back and written again to the same bytes.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "encoding/chinese_encoding/gb_dict.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/hash_compounds/hash_compounds.h"
#include "termlookup/hash_match/hash_match.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// Terms for the lookup calls, joined with the same '/' separator the calls pass: single words, two
// and three part terms, and the empty string. The selector byte of an input picks the stored form
// to read. The object read from it is looked up with these terms first and then handed to
// check_record for the write and reread. Kinds 6 and 7 rebuild a classifier or a matcher over a
// memory image instead and only use it.
const char* const TERMS[] = {"a", "a/b", "abcdefgh", "", "x/y/z", "big/apple"};

// Runs each lookup path of c over TERMS, for classifiers read from a stream and for those rebuilt
// from an image. The output objects are made once and reused for every term; if one cannot be
// made, the lookups are skipped.
void exercise(classifier* c) {
  d_string* out = new_d_string(16);
  int_array* pairs = new_int_array(8);
  int_array* offsets = new_int_array(8);
  if (out && pairs && offsets)
    for (const char* t : TERMS) {
      (void)get_info_string_classifier(out, t, nullptr, c);
      (void)get_class_classifier(t, '/', c);
      // The info lookup above may have left text in out, so it is emptied before the match
      // collects its own strings there.
      clear_d_string(out);
      // A classifier can come without a match hash, so the match runs only when there is one.
      if (c->match) (void)match_info_strings_classifier(pairs, offsets, out, t, '/', c, 1, 1, nullptr);
    }
  free_d_string(out);
  if (pairs) free_array(pairs);
  if (offsets) free_array(offsets);
}

// Loads a small term list from a temporary file, since the loader takes a path. Each line is a
// term, a comma and its info; "rep" comes twice with different infos, and "abcdefgh" and
// "abcdefXY" share their first six bytes. Returns null if the list cannot be written.
classifier* seed_classifier(uint32_t use_match) {
  char path[] = "/tmp/fuzz_terms_XXXXXX";
  int fd = mkstemp(path);
  const char* lines = "a,1\na/b,AB\nabcdefgh,x\nabcdefXY,y\nbig/apple,NYC\nrep,1\nrep,2\n";
  // A failed mkstemp also ends here, because write on descriptor -1 returns -1.
  if (write(fd, lines, strlen(lines)) < 0) return nullptr;
  close(fd);
  set_verbose_huf_hash_string(0);
  classifier* c = scan_info_in_filename_for_string(path, '/', ',', use_match);
  unlink(path);
  return c;
}

}  // namespace

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  classifier* plain = seed_classifier(0);
  classifier* match = seed_classifier(1);
  if (!plain || !match) return;
  fuzz::add_seed(out, 0, fuzz::written([&](FILE* f) { write_huf_hash_string(f, plain->strings); }));
  fuzz::add_seed(out, 1, fuzz::written([&](FILE* f) { write_hash_match(f, match->match); }));
  fuzz::add_seed(out, 3, fuzz::written([&](FILE* f) { write_classifier(f, plain); }));
  fuzz::add_seed(out, 3, fuzz::written([&](FILE* f) { write_classifier(f, match); }));
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  clmatcher* m = new_clmatcher(t, match, nullptr);
  fuzz::add_seed(out, 4, fuzz::written([&](FILE* f) { write_clmatcher(f, m); }));
  // A conversion dictionary's form is a tagged header of version 2 and two classifiers in a row;
  // the same one serves for both.
  fuzz::add_seed(out, 5, fuzz::written([&](FILE* f) {
    write_header_stream(f, GB_DICT_TAG, 2);
    write_classifier(f, plain);
    write_classifier(f, plain);
  }));
  uint64_t size = get_serialized_size_classifier(match);
  // The image goes into 64-bit words so that it starts 8-aligned. Dividing and adding one leaves
  // room for a size that is no multiple of 8: 20 bytes get 3 words, or 24 bytes.
  std::vector<uint64_t> image(size / 8 + 1);
  serialize_classifier(image.data(), match);
  // The seed is the address the image was written at, in the first 8 bytes, and then the image.
  // The rebuild needs that address to tell how far the stored pointers must move.
  std::string bytes(8, '\0');
  uint64_t base = (uint64_t)(uintptr_t)image.data();
  memcpy(&bytes[0], &base, 8);
  bytes.append((const char*)image.data(), size);
  fuzz::add_seed(out, 6, bytes);
  fuzz::add_image(out, 7, [&] { return get_serialized_size_clmatcher(m); },
                  [&](void* d) { return serialize_clmatcher(d, m); });
  // The tokenizer and match were handed to new_clmatcher, so only m and plain are released here,
  // after the last seed that reads them.
  free_clmatcher(m, 0);
  release_classifier(plain, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  set_verbose_huf_hash_string(0);
  // The same byte also decides, through regular_file, how the stream kinds open their input.
  uint32_t k = fuzz::pick(data[0], 8);
  if (k == 7) {
    fuzz::image_input in;
    if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
    if (clmatcher* m = offset_pointers_in_range_clmatcher((const clmatcher*)in.base, in.move, nullptr, in.range)) {
      d_string* out = new_d_string(16);
      int_array* a = new_int_array(4);
      int_array* b = new_int_array(4);
      // An image can rebuild without a tokenizer or terms, and the match needs both.
      if (m->tokenizer && m->terms) (void)match_clmatcher(a, b, out, "the big apple", 1, m);
      free_array(a);
      free_array(b);
      free_d_string(out);
      // Objects rebuilt over an image are released with -1, those read from a stream with 0. Keep
      // the two apart when adding a kind.
      free_clmatcher(m, -1);
    }
    return 0;
  }
  if (k == 6) {
    fuzz::image_input in;
    if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
    if (classifier* c = offset_pointers_in_range_classifier((const classifier*)in.base, in.move, nullptr, in.range)) {
      exercise(c);
      release_classifier(c, -1);
    }
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (!f) return 0;
  switch (k) {
    case 0:
      if (huf_hash_string* h = read_huf_hash_string(f)) {
        for (const char* t : TERMS) (void)lookup_value_huf_hash_string(t, (uint32_t)strlen(t), nullptr, h);
        // check_record calls its release with the object alone, so the lambda supplies the second
        // argument. It comes after the lookups, so the bytes compared are those of an object
        // already used.
        fuzz::check_record(h, read_huf_hash_string, write_huf_hash_string,
                           [](huf_hash_string* x) { release_huf_hash_string(x, 0); });
        release_huf_hash_string(h, 0);
      }
      break;
    case 1:
      if (hash_match* h = read_hash_match(f)) {
        int_array* a = new_int_array(4);
        int_array* b = new_int_array(4);
        int_array* c = new_int_array(4);
        for (const char* t : TERMS) (void)match_pattern_hash_match(a, b, c, t, (uint32_t)strlen(t), '/', h, 0, 1);
        free_array(a);
        free_array(b);
        free_array(c);
        fuzz::check_record(h, read_hash_match, write_hash_match, [](hash_match* x) { release_hash_match(x, 0); });
        release_hash_match(h, 0);
      }
      break;
    case 2:
      if (hash_compounds* h = read_hash_compounds(f)) {
        for (const char* t : TERMS) (void)lookup_hash_compounds(t, h, '/');
        fuzz::check_record(h, read_hash_compounds, write_hash_compounds,
                           [](hash_compounds* x) { release_hash_compounds(x, 0); });
        release_hash_compounds(h, 0);
      }
      break;
    case 3:
      if (classifier* c = read_classifier(f)) {
        exercise(c);
        fuzz::check_record(c, read_classifier, write_classifier, [](classifier* x) { release_classifier(x, 0); });
        release_classifier(c, 0);
      }
      break;
    case 4:
      if (clmatcher* m = read_clmatcher(f)) {
        d_string* out = new_d_string(16);
        int_array* a = new_int_array(4);
        int_array* b = new_int_array(4);
        if (m->tokenizer) (void)match_clmatcher(a, b, out, "the big apple", 1, m);
        free_d_string(out);
        free_array(a);
        free_array(b);
        fuzz::check_record(m, read_clmatcher, write_clmatcher, [](clmatcher* x) { free_clmatcher(x, 0); });
        free_clmatcher(m, 0);
      }
      break;
    case 5:
      if (gb_dict* d = read_gb_dict(f)) free_gb_dict(d, 0);
      break;
  }
  fuzz::close_bytes(f);
  return 0;
}
