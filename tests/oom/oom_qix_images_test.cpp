// Allocation failures while mapping index and alphabet images.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/index/core/qix_mmap.h"
#include "search/index/core/qix_mmap_fixture.h"
#include "oom_sweep.h"
#include "scratch_dir.h"

namespace {

// The layout bytes with every pointer into the layout replaced by its offset,
// so that layouts at different addresses compare equal.
std::string normalized(uint64_t n, uint64_t (*lay_out)(void*, const void*), const void* object) {
  // Words rather than bytes give the buffer 8-byte alignment. n / 8 + 1 always covers n bytes: n =
  // 20 gives 3 words, or 24 bytes, and n = 0 still gives one word to point at.
  std::vector<uint64_t> words(n / 8 + 1, 0);
  char* at = (char*)words.data();
  lay_out(at, object);
  uintptr_t base = (uintptr_t)at;
  // A word counts as a pointer when its value falls inside this buffer. With base 0x1000 and n =
  // 64, the word 0x1010 becomes 0x10, while a word holding 7 stays as it is. Only whole words at
  // multiples of 8 are looked at.
  for (uint64_t i = 0; i < n / 8; i++)
    if (words[i] >= base && words[i] < base + n) words[i] -= base;
  return std::string(at, n);
}

uint64_t lay_out_index(void* dest, const void* x) { return serialize_mmap_qix(dest, (const qix*)x); }
uint64_t lay_out_alph(void* dest, const void* a) { return serialize_qix_alph(dest, (const qix_alph*)a); }

// Unlike normalized, this leaves addresses as they were laid out, relative to a buffer that is
// gone on return, so a reader of the file cannot use them unadjusted.
std::string file_of(uint64_t n, uint64_t (*lay_out)(void*, const void*), const void* object) {
  std::vector<uint64_t> words(n / 8 + 1, 0);
  lay_out(words.data(), object);
  return std::string((const char*)words.data(), n);
}

TEST(OomQixImages, MappedIndexAndAlphabet) {
  using namespace qix_mmap_fixture;
  scratch_dir dir;
  qix* x = index_with(true);
  // The index must be laid out before rm_qix; from then on the runs need only the path.
  std::string index_path = dir.write("i.sidx", file_of(get_serialized_size_mmap_qix(x), lay_out_index, x));
  rm_qix(x, 0);
  qix_alph* a = static_alph({"alpha", "beta", "NOTE_"});
  std::string alph_path = dir.write("a.salph", file_of(get_serialized_size_qix_alph(a), lay_out_alph, a));
  release_qix_alph(a, 0);

  oom::sweep("mapped index",
             {[&]() -> void* { return get_mmap_qix_with_plmr(index_path.c_str(), nullptr); },
              [](void* p) {
                return normalized(get_serialized_size_mmap_qix((qix*)p), lay_out_index, p);
              },
              [](void* p) { rm_qix((qix*)p, 0); }});
  oom::sweep("mapped alphabet",
             {[&]() -> void* { return get_mmap_qix_alph(alph_path.c_str()); },
              [](void* p) {
                return normalized(get_serialized_size_qix_alph((qix_alph*)p), lay_out_alph, p);
              },
              [](void* p) { release_qix_alph((qix_alph*)p, 0); }});
}

}  // namespace
