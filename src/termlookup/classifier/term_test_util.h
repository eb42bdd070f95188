// Helpers of the term hash, classifier and matcher tests: information files,
// classifiers built through the entry table, and streams round trips.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace term_test {

using scan_fn = classifier* (*)(const char*, char, char, uint32_t);
using info_fn = uint32_t (*)(d_string*, const char*, void*, classifier*);
using release_fn = void (*)(classifier*, int32_t);
using match_fn = uint32_t (*)(int_array*, int_array*, d_string*, const char*, char, classifier*, uint32_t, uint32_t,
                              match_offsets*);

// The builders' progress stays off standard error in tests.
inline void quiet() { set_verbose_huf_hash_string(0); }

inline std::string lines_of(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A classifier from the lines through slot 107 (null when the build fails).
inline classifier* build(const scratch_dir& dir, const std::vector<std::string>& lines, uint32_t use_match = 0) {
  quiet();
  std::string path = dir.write("terms.txt", lines_of(lines));
  return slot_fn<scan_fn>(107)(path.c_str(), '/', ',', use_match);
}

// The information of term through slot 102, or "<absent>".
inline std::string info(classifier* c, const std::string& term) {
  d_string_holder out;
  if (!slot_fn<info_fn>(102)(out.s, term.c_str(), nullptr, c)) return "<absent>";
  return out.text();
}

inline void release(classifier* c, int32_t owner = 0) { slot_fn<release_fn>(97)(c, owner); }

// One match of the phrase matching: token span, byte span and information.
struct phrase {
  int32_t first, last, start, end;
  std::string info;
  bool operator==(const phrase& o) const {
    return first == o.first && last == o.last && start == o.start && end == o.end && info == o.info;
  }
};
inline std::ostream& operator<<(std::ostream& out, const phrase& p) {
  return out << "[" << p.first << "-" << p.last << " @" << p.start << "-" << p.end << " " << p.info << "]";
}

// The matches a matching call left: token pairs, offsets and the information
// strings of out, each ended by byte 0.
inline std::vector<phrase> phrases_of(const int_array* pairs, const int_array* offsets, const d_string* out, uint32_t n) {
  std::vector<phrase> v;
  const char* info = out->buf;
  for (uint32_t k = 0; k < n; k++) {
    v.push_back({get_int_array(pairs, 2 * k), get_int_array(pairs, 2 * k + 1), get_int_array(offsets, 2 * k),
                 get_int_array(offsets, 2 * k + 1), info});
    info += strlen(info) + 1;
  }
  return v;
}

// The matches of text through slot 111.
inline std::vector<phrase> matches(classifier* c, const char* text, uint32_t mode, uint32_t single = 1) {
  int_array* pairs = new_int_array(16);
  int_array* offsets = new_int_array(16);
  d_string_holder out;
  uint32_t n = slot_fn<match_fn>(111)(pairs, offsets, out.s, text, '/', c, mode, single, nullptr);
  std::vector<phrase> v = phrases_of(pairs, offsets, out.s, n);
  free_array(pairs);
  free_array(offsets);
  return v;
}

inline void put_word(std::vector<uint8_t>& bytes, size_t offset, uint32_t w) {
  for (int k = 0; k < 4; k++) bytes[offset + k] = (uint8_t)(w >> (8 * k));
}

}  // namespace term_test
