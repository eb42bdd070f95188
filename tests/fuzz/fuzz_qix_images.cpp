// Index and alphabet images given as files: mapped, used through what the
// loader checked, written again and released.
//
// Every failure must be one of the loaders' reports. A loaded image is laid
// out again, rebuilt over that copy and laid out once more: the two layouts
// must agree word for word, pointers compared by their offset from the base.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/index/core/qix_mmap.h"
#include "search/index/core/qix_mmap_fixture.h"
#include "harness.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "record_check.h"

namespace {

using fuzz::fault;

// Loads index and alphabet images from a scratch file and treats any error report outside a short
// list as a failure. An image that loads is read through its arrays or terms, then laid out,
// loaded from that layout and laid out again for same_layout to compare. Index images are rebuilt
// in memory, while alphabet images go through a second file. The error handler has to be in place
// before the first load, because it separates a proper refusal from a fault.
enum reader : uint32_t { INDEX, ALPH, READERS };

// Accepts a report by its start, its whole text or its end, since two of the forms carry varying
// text. Anything else goes to fault with the report as its message.
void expected_reports_only(uint32_t, const char* text) {
  if (!text) fault("a report without text");
  if (strncmp(text, "Incorrect file type", 19) == 0 || strcmp(text, "mmap() load error") == 0) return;
  size_t n = strlen(text);
  const char open[] = ": cannot open file";
  // sizeof counts the terminating zero, hence the - 1. The length test must come first, or a short
  // text would make the pointer start before the string.
  if (n >= sizeof open - 1 && strcmp(text + n - (sizeof open - 1), open) == 0) return;
  fault(text);
}

// An 8-aligned heap buffer of n bytes, zeroed.
struct buffer {
  std::vector<uint64_t> words;
  // One word more than n / 8 covers a remainder and keeps the buffer non-empty for n = 0; n = 20
  // gives 24 bytes. The zero fill means that bytes the writer skips are equal in both buffers.
  explicit buffer(uint64_t n) : words(n / 8 + 1, 0) {}
  char* at() { return (char*)words.data(); }
};

// Equal layouts at two bases: each word equal, or both pointers at the same
// offset. The image's end counts as inside: an empty array that a table keeps
// (a string-value table without values) and that is laid out last points there.
void same_layout(const char* a, const char* b, uint64_t n) {
  // Only whole words are compared: with n = 20 the loop covers bytes 0 to 15.
  for (uint64_t i = 0; i + 8 <= n; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x == y) continue;
    uint64_t ba = (uintptr_t)a, bb = (uintptr_t)b;
    // With bases 0x1000 and 0x5000, the words 0x1040 and 0x5040 match, as both lie 0x40 into their
    // image. Words that differ in any other way are a fault.
    if (x >= ba && x <= ba + n && y >= bb && y <= bb + n && x - ba == y - bb) continue;
    fprintf(stderr, "word %llu of %llu: %llx %llx\n", (unsigned long long)i, (unsigned long long)n, (unsigned long long)x, (unsigned long long)y);
    fault("an image laid out again differs");
  }
}

// Writing the sums to a volatile keeps the compiler from dropping the reads that produced them.
volatile uint64_t sink;

// Reads the arrays up to the counts the image itself gives, so a count the loader let through
// wrongly leads to a read outside the mapping. The arrays are optional, which is why each is
// tested for null first.
void use(const qix* x) {
  uint64_t sum = 0;
  for (uint64_t t = 0; t < x->term_count; t++) {
    if (x->term_last_vdoc) sum += x->term_last_vdoc[t];
    if (x->term_doc_freq) sum += x->term_doc_freq[t];
    if (x->term_postings) sum += x->term_postings[t];
    if (x->term_skip_start) sum += x->term_skip_start[t];
  }
  for (uint64_t s = 0; x->skips && s < x->skip_length; s++) sum += x->skips[s];
  for (uint64_t k = 0; x->contexts && k < x->context_length; k++) sum += x->contexts[k];
  if (x->docs) {
    for (uint64_t u = 0; x->vdoc_contexts && u < x->docs->unit_count; u++) sum += x->vdoc_contexts[u];
    for (uint64_t u = 0; x->docs->unit_doc && u < x->docs->unit_count; u++) sum += x->docs->unit_doc[u];
    for (uint64_t d = 0; x->docs->dates && d < x->docs->doc_count; d++) sum += x->docs->dates[d];
    // Only the last byte is read, as it is the farthest one. The test for a non-zero size keeps
    // the index from wrapping below zero.
    if (x->docs->auth_text && x->docs->auth_bytes) sum += (uint8_t)x->docs->auth_text[x->docs->auth_bytes - 1];
  }
  if (x->field_names)
    for (const char* name : {"title", "body", "year"})
      sum += find_text_field_qix(name, x->field_names) + find_int_field_qix(name, x->field_names);
  if (x->coded_store)
    for (uint64_t u = 0; x->coded_store->unit_offsets && u < x->coded_store->unit_count; u++)
      sum += x->coded_store->unit_offsets[u];
  sink = sum;
}

void check_index(const qix* x) {
  uint64_t n = get_serialized_size_mmap_qix(x);
  // Declared before the rebuild because back is built over first; the buffer has to stay in place
  // until the second layout is written.
  buffer first(n), second(n);
  if (serialize_mmap_qix(first.at(), x) != n) fault("an index image of another size than measured");
  plmr* region = new_plmr(4096);
  if (!region) return;
  qix* back = rebuild_mmap_qix(first.at(), n, region);
  if (!back) fault("an index image laid out by the writer was refused");
  if (get_serialized_size_mmap_qix(back) != n || serialize_mmap_qix(second.at(), back) != n)
    fault("an index image rebuilt from the writer's has another size");
  same_layout(first.at(), second.at(), n);
  // back has no release of its own here: it was built with this region, and it is not used after
  // this point.
  free_plmr(region);
}

void check_alph(qix_alph* a) {
  for (uint32_t id = 0; id < a->term_count && id < 64; id++) {
    const char* t = get_term_qix_alph(a, id);
    if (!t) continue;
    std::string s(t);
    sink = lookup_term_qix_alph(a, s.data(), 0, 0, 0, nullptr);
  }
  uint64_t n = get_serialized_size_qix_alph(a);
  buffer first(n), second(n);
  if (serialize_qix_alph(first.at(), a) != n) fault("an alphabet image of another size than measured");
  // A separate name, because a is still in use and was loaded from in.salph; writing to that file
  // would change it underneath.
  std::string path = std::string(fuzz::scratch_dir()) + "/again.salph";
  if (!fuzz::write_file(path, (const uint8_t*)first.at(), n)) abort();
  qix_alph* back = get_mmap_qix_alph(path.c_str());
  if (!back) fault("an alphabet image laid out by the writer was refused");
  if (serialize_qix_alph(second.at(), back) != n) fault("an alphabet image read back has another size");
  same_layout(first.at(), second.at(), n);
  release_qix_alph(back, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  set_error_handler(expected_reports_only);
  uint32_t k = fuzz::pick(data[0], READERS);
  std::string path = std::string(fuzz::scratch_dir()) + (k == INDEX ? "/in.sidx" : "/in.salph");
  if (!fuzz::write_file(path, data + 1, size - 1)) abort();
  if (k == INDEX) {
    plmr* region = new_plmr(4096);
    if (qix* x = get_mmap_qix_with_plmr(path.c_str(), region)) {
      use(x);
      check_index(x);
      // The index goes before the region it was loaded with, which is freed just below.
      free_mmap_qix(x);
    }
    free_plmr(region);
    // Loads the same file again without a region, the other way of owning an index, where rm_qix
    // does the release.
    if (qix* x = get_mmap_qix_with_plmr(path.c_str(), nullptr)) rm_qix(x, 0);
  } else if (qix_alph* a = get_mmap_qix_alph(path.c_str())) {
    check_alph(a);
    release_qix_alph(a, 0);
  }
  fuzz::quiet_errors();
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using namespace qix_mmap_fixture;
  for (bool full : {true, false}) {
    qix* x = index_with(full);
    uint64_t n = get_serialized_size_mmap_qix(x);
    buffer b(n);
    serialize_mmap_qix(b.at(), x);
    // The explicit length is needed because an image contains zero bytes.
    fuzz::add_seed(out, INDEX, std::string(b.at(), n));
    rm_qix(x, 0);
  }
  qix_alph* a = static_alph({"alpha", "beta", "NOTE_", "xybt-Year 2001"});
  uint64_t n = get_serialized_size_qix_alph(a);
  buffer b(n);
  serialize_qix_alph(b.at(), a);
  fuzz::add_seed(out, ALPH, std::string(b.at(), n));
  release_qix_alph(a, 0);
}
