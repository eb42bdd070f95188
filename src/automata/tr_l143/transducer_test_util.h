// Helpers of the transducer and dictionary tests: numbering transducers built
// from word lists, and the reading of every cut-short copy of a stored form.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/automata_test_util.h"
#include "automata/tr_l143/tr_l143.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace transducer_test {

// The numbering transducer of the words (each with value 1), from an at_l13 trie.
inline tr_l143* numbering(const std::vector<std::string>& words) {
  std::vector<std::pair<std::string, uint32_t>> valued;
  for (const std::string& w : words) valued.push_back({w, 1});
  at_l13* a = qbfs_test::build_words(valued);
  a->props->acyclic = FSO_YES;
  tr_l143* t = init_tr_l143(16);
  EXPECT_EQ(at_l13_to_tr_l143(t, a), 1u);
  release_at_l13(a, 0);
  return t;
}

// A copy of bytes with the little-endian word at byte offset at replaced by value.
inline std::vector<uint8_t> patched_word(const std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  std::vector<uint8_t> b = bytes;
  for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(value >> (8 * k));
  return b;
}

// Reads every strict prefix of bytes (cut at each 4-byte word, and inside the last
// one) with read, which must give null after exactly one report of message; returns
// the number of cuts tried. free_result releases what a read wrongly returned.
template <typename Result>
size_t expect_every_cut_refused(const std::vector<uint8_t>& bytes, std::function<Result*(FILE*)> read,
                                std::function<void(Result*)> free_result, const std::string& message) {
  size_t tried = 0;
  for (size_t cut = 0; cut < bytes.size(); cut += (cut + 4 < bytes.size() ? 4 : 1)) {
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + (long)cut);
    capture_errors errors;
    Result* r = read_from_bytes(prefix, read);
    EXPECT_EQ(r, nullptr) << "cut at " << cut;
    if (r) free_result(r);
    if (!message.empty()) {
      bool found = false;
      for (size_t i = 0; i < errors.size(); i++) found = found || errors[i].second == message;
      EXPECT_TRUE(found) << "cut at " << cut << ": " << (errors.empty() ? "no report" : errors[0].second);
    }
    tried++;
  }
  return tried;
}

}  // namespace transducer_test
