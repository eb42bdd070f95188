// The wamerican word list through the whole chain: an at_l13 trie, its
// numbering transducer, both direct forms, and a dictionary alphabet over it.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "at_l13_words.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_apply_trans.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// The words of the list in byte order, or none when the list is not installed.
std::vector<std::string> wamerican() {
  std::ifstream in("/usr/share/dict/american-english");
  std::set<std::string> words;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) words.insert(line);
  return std::vector<std::string>(words.begin(), words.end());
}

TEST(TransducerWords, WamericanRanksValuesAndNames) {
  std::vector<std::string> words = wamerican();
  if (words.empty()) GTEST_SKIP() << "wamerican is not installed";
  // Each word's value: its position in the file order's reverse, so values differ from ranks.
  at_l13* trie = init_at_l13(1000);
  for (size_t i = 0; i < words.size(); i++) add_word_at_l13(trie, words[i], (uint32_t)(words.size() - i));
  trie->props->acyclic = FSO_YES;
  tr_l143* t = init_tr_l143(1000);
  ASSERT_EQ(at_l13_to_tr_l143(t, trie), 1u);
  fsobject* numbering = fso_from_tr_l143(t);
  tr_d143* converted = tr_l143_to_tr_d143(t, nullptr, 0);
  fsobject* trie_fso = fso_from_at_l13(trie);
  tr_d143* ordered = order_fso_tr_d143(trie_fso, nullptr, 0);
  ASSERT_NE(converted, nullptr);
  ASSERT_NE(ordered, nullptr);
  EXPECT_NE(converted->next_wide, nullptr);  // far more than 65535 cells

  d_string_holder name;
  for (size_t rank = 0; rank < words.size(); rank++) {
    const char* w = words[rank].c_str();
    uint32_t expected_value = (uint32_t)(words.size() - rank);
    for (const tr_d143* d : {converted, ordered}) {
      uint32_t value = 0;
      ASSERT_EQ(sum_string_tr_d143(&value, w, d), rank) << w;
      ASSERT_EQ(value, expected_value) << w;
    }
    ASSERT_STREQ(nb_to_dstring_fso(name.s, (uint32_t)rank, numbering, 1, 0), w);
  }
  // Texts that are no words store no value, whatever their sum.
  std::set<std::string> known(words.begin(), words.end());
  std::mt19937 rng(29);
  uint32_t tried = 0;
  while (tried < 100000) {
    std::string text;
    for (uint32_t n = 1 + rng() % 8; n; n--) text.push_back((char)('a' + rng() % 26));
    if (known.count(text)) continue;
    tried++;
    for (const tr_d143* d : {converted, ordered}) {
      uint32_t value = 77;
      sum_string_tr_d143(&value, text.c_str(), d);
      ASSERT_EQ(value, 77u) << text;
    }
  }

  // A dictionary over the direct transducer as its numbering automaton.
  fsobject* fixed = fso_from_tr_d143(converted);
  std::vector<uint8_t> stored = bytes_written([&](FILE* f) {
    write_header_stream(f, 106, 9977);
    write_uint32_stream(f, 1);
    write_definition_file_cookies(f, 1);
    uint32_t size = (uint32_t)words.size() + 1;
    for (uint32_t w : {0u, 0u, 48u, size, size, 24u, 543u}) write_uint32_stream(f, w);
    fixed->write(fixed, f);
    write_uint32_stream(f, 0);
    at_l13* empty = init_at_l13(4);
    add_state_atl13(empty);
    write_at_l13(f, empty);
    release_at_l13(empty, 0);
    for (uint32_t w : {10u, 10u, 100u}) write_uint32_stream(f, w);
    release_file_cookies(f);
  });
  alp_dic_d143* dic = read_from_bytes(stored, [](FILE* f) {
    alp_dic_d143* d = read_alp_dic_d143(f);
    release_file_cookies(f);
    return d;
  });
  ASSERT_NE(dic, nullptr);
  EXPECT_EQ(dic->fixed_fso->fso_type_code, FSO_TR_D143);
  for (size_t rank = 0; rank < words.size(); rank += 7) {
    const char* w = words[rank].c_str();
    ASSERT_EQ(find_alp_dic_d143(nullptr, w, dic, nullptr), rank + 1) << w;
    ASSERT_EQ(get_str_alp_dic_d143(name.s, nullptr, (uint32_t)rank + 1, dic), 0u);
    ASSERT_EQ(name.text(), words[rank]);
  }
  EXPECT_EQ(in_add_alp_dic_d143(nullptr, "zzzqx", dic), words.size() + 1);
  EXPECT_EQ(in_add_alp_dic_d143(nullptr, words[0].c_str(), dic), 1u);

  rm_alp_dic_d143(dic, 0);
  fixed->releaseFSO(fixed, 0);
  release_tr_d143(ordered, 0);
  trie_fso->releaseFSO(trie_fso, 0);
  numbering->releaseFSO(numbering, 0);
}

}  // namespace
