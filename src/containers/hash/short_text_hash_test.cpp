#include "containers/hash/short_text_hash.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// The hash one byte at a time, as files and frozen forms rely on it.
uint32_t reference_hash(const std::string& s, uint32_t b) {
  uint32_t h = 0;
  for (unsigned char c : s) h = (uint32_t)(h * 128u + c) % b;
  return h;
}

// Two pages, the second unreadable: a text placed to end at the first page's
// last byte is followed by nothing a read may touch.
struct guarded_page {
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  char* base = nullptr;
  guarded_page() {
    void* p = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base = (char*)p;
    mprotect(base + page, page, PROT_NONE);
  }
  ~guarded_page() {
    if (base) munmap(base, 2 * page);
  }
  // The text copied so that its NUL is the page's last byte.
  const char* at_end(const std::string& text) { return at(page - text.size() - 1, text); }
  // The text copied to start at offset in the page.
  const char* at(size_t offset, const std::string& text) {
    memcpy(base + offset, text.c_str(), text.size() + 1);
    return base + offset;
  }
};

std::string random_text(std::mt19937& rng, size_t n) {
  std::string s(n, 'x');
  for (auto& c : s) c = (char)(1 + rng() % 255);
  return s;
}

// Keys that tell the short path's bounds apart: empty, every length around the
// 32-byte read, keys that differ only in their last byte, keys that are
// prefixes of others, and bytes with the top bit set.
std::vector<std::string> edge_keys() {
  std::vector<std::string> keys = {"", "a", "b", "ab", "abc", "\xff", "\xff\xff\x80", "\x80\x7f"};
  for (size_t n = 1; n <= 40; n++) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += (char)('a' + (i * 7 + n) % 26);
    keys.push_back(s);
    s.back() = s.back() == 'z' ? 'y' : (char)(s.back() + 1);
    keys.push_back(s);
    keys.push_back(std::string(n, '\xff'));
  }
  return keys;
}

TEST(ShortTextHash, EveryTablePrimeGivesTheBytewiseHashAtEveryPlacement) {
  guarded_page g;
  ASSERT_NE(g.base, nullptr);
  std::mt19937 rng(7);
  std::vector<std::string> texts = edge_keys();
  for (int i = 0; i < 60; i++) texts.push_back(random_text(rng, rng() % 40));
  for (uint32_t b : short_text_detail::PRIMES) {
    ASSERT_NE(short_text_prime_of(b), nullptr) << b;
    for (const std::string& s : texts) {
      uint32_t want = reference_hash(s, b);
      // Heap copies of exact size (the read runs past them), texts ending at the
      // page's end, and texts starting at each offset where the read reaches it or not.
      // (Each copy is hashed before the next one overwrites it.)
      std::unique_ptr<char[]> exact(new char[s.size() + 1]);
      memcpy(exact.get(), s.c_str(), s.size() + 1);
      for (int place = -1; place < 14; place++) {
        const char* p = place < 0 ? exact.get() : g.at(g.page - s.size() - 1 - 3 * place, s);
        uint32_t length = 0;
        ASSERT_EQ(hash_text_any(p, b, &length), want) << b << " " << s.size() << " at " << (uintptr_t)p % 4096;
        ASSERT_EQ(length, s.size() + 1);
      }
    }
  }
  // Bucket counts without stored constants keep the general path.
  for (uint32_t b : {0u, 1u, 2u, 12u, 33554431u, 49978001u, 76916461u}) EXPECT_EQ(short_text_prime_of(b), nullptr) << b;
}

// The in-place short path and the moved one (which the frozen table uses)
// against the general computation and the bytewise definition: random bytes
// of every length from 0 to 300 (the short path's bound, 31, and the read's
// second and third blocks inside), at all 16 offsets in a block.
TEST(ShortTextHash, ShortPathsGiveTheGeneralComputationsResult) {
  std::mt19937 rng(195);
  alignas(16) char buffer[16 + 301 + 48];
  for (uint32_t b : short_text_detail::PRIMES) {
    const short_text_prime* c = short_text_prime_of(b);
    ASSERT_NE(c, nullptr) << b;
    string_hasher general(b);
    for (size_t n = 0; n <= 300; n++) {
      std::string s = random_text(rng, n);
      uint32_t want = reference_hash(s, b);
      for (size_t off = 0; off < 16; off++) {
        // Bytes around the text that a masked-off read must not weigh.
        for (char& x : buffer) x = (char)(1 + rng() % 255);
        memcpy(buffer + off, s.c_str(), n + 1);
        const char* p = buffer + off;
        uint32_t length = 0;
        ASSERT_EQ(general.text(p, &length), want) << b << " " << n << " " << off;
        ASSERT_EQ(length, n + 1);
        length = 0;
        ASSERT_EQ(hash_text_any(p, b, &length), want) << b << " " << n << " " << off;
        ASSERT_EQ(length, n + 1);
        uint32_t in_place = 0;
        length = 0;
        ASSERT_EQ(short_text_hash_in_place(*c, p, &in_place, &length), n <= 31) << b << " " << n << " " << off;
        short_text moved;
        ASSERT_EQ(read_short_text(p, &moved), n <= 31) << b << " " << n << " " << off;
        if (n <= 31) {
          EXPECT_EQ(in_place, want) << b << " " << n << " " << off;
          EXPECT_EQ(length, n + 1);
          EXPECT_EQ(short_text_hash(*c, moved), want) << b << " " << n << " " << off;
        }
      }
    }
  }
}

// Lookups of every key from where the short path reads past the text: heap
// copies of exact size and copies ending at an unreadable page.
TEST(ShortTextHash, TablesFindKeysWhereverTheyLie) {
  guarded_page g;
  ASSERT_NE(g.base, nullptr);
  capture_errors errors;
  std::vector<std::string> keys = edge_keys();
  std::map<std::string, uint32_t> want;
  uint32_t empty_id = ABSENT;
  hash_string* h = new_hash_string(50, 0);  // few buckets: long chains of mixed lengths
  for (const std::string& k : keys) {
    uint32_t id = find_or_add_hash_string(k.c_str(), h);
    if (k.empty())
      empty_id = id;
    else
      want.emplace(k, id);
  }
  static_hash_string* s = new_static_hash_string(h);
  ASSERT_NE(s, nullptr);
  std::vector<std::string> probes = keys;
  for (const std::string& k : keys) {
    probes.push_back(k + "q");
    if (!k.empty()) probes.push_back(k.substr(0, k.size() - 1) + "\x01");
  }
  for (const std::string& p : probes) {
    auto it = want.find(p);
    uint32_t expected = it == want.end() ? ABSENT : it->second;
    // The frozen table finds the empty key, which the chained table never answers.
    uint32_t expected_frozen = p.empty() ? empty_id : expected;
    std::unique_ptr<char[]> exact(new char[p.size() + 1]);
    memcpy(exact.get(), p.c_str(), p.size() + 1);
    // At the page's end, and where the 32-byte read just fits before it.
    for (int place = 0; place < 3; place++) {
      const char* q = place == 0 ? exact.get() : place == 1 ? g.at_end(p) : g.at(g.page - 64, p);
      ASSERT_EQ(find_hash_string(q, h), expected) << p.size() << " " << place;
      ASSERT_EQ(find_static_hash_string(q, s), expected_frozen) << p.size() << " " << place;
    }
  }
  EXPECT_TRUE(errors.empty());
  release_static_hash_string(s, 0);
  free_hash_string(h);
}

}  // namespace

// What follows the text's NUL (further NULs, or none) never changes the short
// path's result nor whether it applies: the reads' choices of blocks come from
// the first NUL alone.
TEST(ShortTextHash, BytesAfterTheTextNeverDecide) {
  alignas(16) char buffer[16 + 40 + 48];
  const uint32_t b = 1237;
  const short_text_prime* c = short_text_prime_of(b);
  ASSERT_NE(c, nullptr);
  std::string text = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  for (size_t n = 0; n <= 40; n++) {
    std::string s = text.substr(0, n);
    uint32_t want = reference_hash(s, b);
    for (size_t off = 0; off < 16; off++) {
      for (int filler : {0x00, 0x01, 0xFF}) {
        memset(buffer, filler, sizeof buffer);
        memcpy(buffer + off, s.c_str(), n + 1);
        uint32_t hash = 0, length = 0;
        ASSERT_EQ(short_text_hash_in_place(*c, buffer + off, &hash, &length), n <= 31) << n << " " << off << " " << filler;
        if (n <= 31) {
          EXPECT_EQ(hash, want) << n << " " << off << " " << filler;
          EXPECT_EQ(length, n + 1);
        }
      }
    }
  }
}
