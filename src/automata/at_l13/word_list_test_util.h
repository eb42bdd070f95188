// Helpers of the dictionary tests: the wamerican word list and its minimal
// automaton (built once per test program), absent words, lists built from
// text, the reachable part of an at_l13, and what the walk slots of a
// read-only format must promise.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fsobject.h"
#include "counting_hooks.h"
#include "automata/automata_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "word_list.h"

namespace dict_test {

constexpr const char* WORD_LIST = WAMERICAN_WORD_LIST;

// The lines of the word list, empty ones left out.
inline const std::vector<std::string>& words() {
  static std::vector<std::string> w = read_word_list();
  return w;
}

// The words in mode 2 through build_from_list_file_at_l13 (chunks of 10000),
// built once and kept for the program.
inline at_l13* automaton() {
  static at_l13* a = [] {
    FILE* f = fopen(WORD_LIST, "rb");
    if (!f) return (at_l13*)nullptr;
    set_quiet_builders(1);
    at_l13* built = build_from_list_file_at_l13(f, ',', 10000, 2);
    set_quiet_builders(1);
    fclose(f);
    return built;
  }();
  return a;
}

// n distinct strings that are not words: random letters, fixed seed.
inline std::vector<std::string> non_words(size_t n) {
  std::set<std::string> known(words().begin(), words().end());
  std::mt19937 random(27);
  std::vector<std::string> out;
  while (out.size() < n) {
    std::string s;
    size_t length = 1 + random() % 12;
    for (size_t i = 0; i < length; i++) s += (char)('a' + random() % 26);
    if (!known.count(s)) out.push_back(s);
  }
  return out;
}

// The at_l13 that build_from_list_file_at_l13 makes of text.
inline at_l13* from_text(const std::string& text, int32_t mode, uint32_t chunk = 10000, uint8_t separator = ',') {
  FILE* f = stream_with_text(text);
  at_l13* a = build_from_list_file_at_l13(f, separator, chunk, mode);
  fclose(f);
  return a;
}

// States and transitions reachable from state 0.
inline std::pair<uint32_t, uint32_t> reachable(at_l13* a) {
  if (a->nb_states == 0) return {0, 0};
  std::vector<uint8_t> seen(a->nb_states);
  std::vector<uint32_t> queue{0};
  seen[0] = 1;
  uint32_t transitions = 0;
  for (size_t i = 0; i < queue.size(); i++) {
    for (at_l13_trans* t = a->states[queue[i]].first; t; t = t->next) {
      transitions++;
      uint32_t to = arr_state_of_trans_at_l13(t->word);
      if (!seen[to]) {
        seen[to] = 1;
        queue.push_back(to);
      }
    }
  }
  return {(uint32_t)queue.size(), transitions};
}

// The walk slots of fso over the states reachable from 0: a clean structure
// check, the counts, the words, saved positions that replay, label lookups,
// and iterators left zero when they find nothing. The caller holds a capture_errors.
inline void check_walks(fsobject* fso, const std::map<std::string, uint32_t>& words) {
  size_t reported = capture_errors::log().size();
  assert_fso_x(fso);
  EXPECT_EQ(capture_errors::log().size(), reported) << capture_errors::log().back().second;
  EXPECT_EQ(count_transitions_fso(fso), fso->nb_transitions);
  EXPECT_EQ(qbfs_test::words_of(fso), words);
  uint32_t size = fso->sizeTransX(fso);
  fso_iter* it = fso->getTransX(fso);
  fso_iter* saved = fso->getTransX(fso);
  std::vector<uint8_t> zero(size, 0);
  std::vector<uint32_t> queue{0};
  std::set<uint32_t> seen{0};
  for (size_t q = 0; q < queue.size(); q++) {
    uint32_t s = queue[q];
    SCOPED_TRACE(s);
    if (!fso->firstTransX(fso, it, s)) {
      EXPECT_EQ(memcmp(it, zero.data(), size), 0);
      continue;
    }
    memcpy(saved, it, size);
    std::vector<uint32_t> first, again;
    for (fso_iter* t = it; t; t = fso->nextTransX(fso, t)) {
      uint32_t to = fso->arrStateX(fso, t);
      first.push_back(fso->labelX(fso, t, 0) << 24 | (to & 0xFFFFFFu));
      if (seen.insert(to).second) queue.push_back(to);
    }
    EXPECT_EQ(memcmp(it, zero.data(), size), 0);
    for (fso_iter* t = saved; t; t = fso->nextTransX(fso, t))
      again.push_back(fso->labelX(fso, t, 0) << 24 | (fso->arrStateX(fso, t) & 0xFFFFFFu));
    EXPECT_EQ(first, again);
    if (!fso->firstTransLetX) continue;  // an optional slot
    for (uint32_t word : first) {
      ASSERT_NE(fso->firstTransLetX(fso, it, s, word >> 24, 0), nullptr);
      EXPECT_EQ(fso->labelX(fso, it, 0) << 24 | (fso->arrStateX(fso, it) & 0xFFFFFFu), word);
    }
    EXPECT_EQ(fso->firstTransLetX(fso, it, s, 1000, 0), nullptr);
    EXPECT_EQ(memcmp(it, zero.data(), size), 0);
  }
  fso->freeTransX(fso, it);
  fso->freeTransX(fso, saved);
}

// bytes with the little-endian word at offset replaced by value.
inline std::vector<uint8_t> with_word(std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[offset + i] = (uint8_t)(value >> (8 * i));
  return bytes;
}

// A stored form that its reader must refuse with one error report.
struct malformed {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string message;
};

// Reads each case through read (FILE* -> object): none, the one report, and no
// block sized by a count the bytes do not hold. The caller holds a capture_errors.
template <class Read>
void expect_refused(const std::vector<malformed>& cases, Read read) {
  for (const malformed& c : cases) {
    SCOPED_TRACE(c.name);
    capture_errors::log().clear();
    counting_hooks_scope hooks;
    EXPECT_EQ(read_from_bytes(c.bytes, read), nullptr);
    ASSERT_EQ(capture_errors::log().size(), 1u);
    EXPECT_EQ(capture_errors::log()[0], std::make_pair(0u, c.message));
    EXPECT_LT(counting_hooks::largest, 4096u);
  }
}

}  // namespace dict_test
