// Pattern dictionaries: the stored body (read_fpat), the file (load_fpat), the
// value table (read_fpat_values) and the checked image rebuild
// (offset_pointers_in_range_fpat).
//
// Every dictionary read is matched over sample texts by bytes, tokens, single
// words and a small lattice (every position must lie inside its text), and a
// body read from a stream is written back, read again and written again: both
// forms must be equal.
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

using fuzz::check_record;
using fuzz::fault;
using fuzz::written_form;

// The values are the selectors that fuzz_seeds writes and the entry point picks. READERS must stay
// last, since it serves as their count.
enum reader : uint32_t { BODY, FILE_FORM, VALUES, IMAGE, READERS };

// "ushers" makes the USHERS patterns overlap: "she" at bytes 1 to 3, "he" at 2 to 3 and "hers" at
// 2 to 5.
const char* const TEXTS[] = {"ushers hers his she", "", "new york, a/b \xff\x02\x03", "abcabcab"};

// Match k takes entries 2k and 2k + 1 of pos. Both -1 and the length itself are accepted, so the
// empty text allows just -1 and 0.
void check_spans(int_array* pos, uint32_t n, int64_t length) {
  for (uint32_t k = 0; k < n; k++) {
    int64_t s = get_int_array(pos, 2 * k), e = get_int_array(pos, 2 * k + 1);
    if (s < -1 || s > length || e < -1 || e > length) fault("a match outside its text");
  }
}

// Borrows d and never frees it, because a dictionary read from a stream and one rebuilt in a
// region are released in different ways.
void use(fpat* d) {
  int_array* pos = new_int_array(8);
  int_array* val = new_int_array(8);
  int_array* off = new_int_array(8);
  fpat_match_buffers* b = new_match_buffers_fpat();
  d_string* s = new_d_string(16);
  for (const char* text : TEXTS) {
    int64_t length = (int64_t)strlen(text);
    // The match runs while the arguments are evaluated, so pos is filled before check_spans reads
    // it, and the returned count bounds the pairs read.
    for (uint32_t type : {0u, 1u, 3u}) check_spans(pos, match_fpat(pos, nullptr, val, text, d, type), length);
    match_tokens_fpat(pos, off, nullptr, val, text, 0, d, b);
    check_spans(off, match_words_fpat(pos, off, nullptr, val, text, nullptr, d, nullptr), length);
  }
  fsobject* lattice = fpat_test::trie({"ushers", "shis"}, {1, 1});
  uint32_t n = match_fso_fpat(pos, nullptr, lattice, d, nullptr);
  // Lattice positions are state numbers and must be below nb_states. The unsigned cast turns -1
  // into 4294967295, so here, unlike in check_spans, a negative position is a fault.
  for (uint32_t k = 0; k < 2 * n; k++)
    if ((uint32_t)get_int_array(pos, k) >= lattice->nb_states) fault("a lattice match outside its input");
  lattice->releaseFSO(lattice, 0);
  // The ids are fixed, whatever number of values d holds, so a small dictionary is also asked for
  // ids it lacks.
  for (uint32_t v = 0; v < 6; v++) {
    get_info_fpat(s, v, d);
    get_number_fpat(v, d);
  }
  has_tokenizer_fpat(d);
  get_lowercase_fpat(d);
  free_d_string(s);
  free_match_buffers_fpat(b, 0);
  free_array(pos);
  free_array(val);
  free_array(off);
}

// Takes ownership of d; null stands for a refused input. The round trip uses the body form even
// when d came from load_fpat.
void use_read(fpat* d) {
  if (!d) return;
  use(d);
  check_record(d, read_fpat, write_fpat, [](fpat* x) { free_fpat(x, 0); });
  free_fpat(d, 0);
}

void use_values(fpat_values* v) {
  if (!v) return;
  d_string* s = new_d_string(16);
  for (uint32_t k = 0; k < 8; k++) {
    get_info_fpat_values(s, k, v);
    get_number_fpat_values(k, v);
  }
  free_d_string(s);
  check_record(v, read_fpat_values, write_fpat_values, [](fpat_values* x) { free_fpat_values(x, 0); });
  free_fpat_values(v, 0);
}

std::string scratch_file(const char* name) { return std::string(fuzz::scratch_dir()) + "/" + name; }

const std::vector<std::string> USHERS = {"he", "she", "his", "hers"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  // An image is handled before any stream is opened, because its input also carries the address it
  // was written at.
  if (k == IMAGE) {
    fuzz::image_input in;
    if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
    plmr* region = new_plmr(4096);
    // The rebuilt dictionary is not passed to free_fpat; it goes with the region, so use must
    // finish before free_plmr.
    if (fpat* d = offset_pointers_in_range_fpat((const fpat*)in.base, in.move, region, in.range)) use(d);
    free_plmr(region);
    return 0;
  }
  if (k == FILE_FORM) {
    std::string path = scratch_file("patterns");
    // A failed write is a fault of the environment, not of the input, so it stops the run instead
    // of passing unnoticed.
    if (!fuzz::write_file(path, data + 1, size - 1)) abort();
    use_read(load_fpat(path.c_str()));
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == BODY) use_read(read_fpat(f));
  if (k == VALUES) use_values(read_fpat_values(f));
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  fpat* full = fpat_test::full_dictionary(USHERS);
  // One dictionary is written under each compatibility date, so the seeds cover the body forms the
  // writer can choose by date.
  for (int32_t date : {0, 20080101, 20050101, 20040101, 20030101, 20021120, 20021118, 20021113}) {
    set_compatibility_date(date);
    add_seed(out, BODY, written_form([&](FILE* f) { write_fpat(f, full); }));
  }
  set_compatibility_date(0);
  add_seed(out, FILE_FORM, written_form([&](FILE* f) { write_file_fpat(f, full); }));
  fpat* direct = fpat_test::full_dictionary({"ers", "us"});
  fpat_test::to_direct(direct, true);
  fpat* words = fpat_test::hand_built({"new", "york"});
  words->tokenizer = new_charset_from_str_tokenizer_o("[a-z/]");
  // The container mixes a direct dictionary, one with a tokenizer and an empty slot. It takes over
  // direct and words, so freeing c at the end is their only release.
  fpat* c = fpat_test::container_of({direct, words, nullptr});
  add_seed(out, BODY, written_form([&](FILE* f) { write_fpat(f, c); }));
  fuzz::add_image(out, IMAGE, [&] { return get_serialized_size_fpat(c); }, [&](void* d) { return serialize_fpat(d, c); });
  fpat_values* plain = fpat_test::sample_values(false);
  fpat_values* coded = fpat_test::sample_values(true);
  add_seed(out, VALUES, written_form([&](FILE* f) { write_fpat_values(f, plain); }));
  add_seed(out, VALUES, written_form([&](FILE* f) { write_fpat_values(f, coded); }));
  // The date affects the writer only, so plain can be written a second time unchanged. Resetting
  // it afterwards keeps this global from leaking into later writes.
  set_compatibility_date(20021113);
  add_seed(out, VALUES, written_form([&](FILE* f) { write_fpat_values(f, plain); }));
  set_compatibility_date(0);
  free_fpat_values(plain, 0);
  free_fpat_values(coded, 0);
  free_fpat(c, 0);
  free_fpat(full, 0);
}
