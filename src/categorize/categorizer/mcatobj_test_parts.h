// Test helper: a rule set compiled from a configuration and a categorizer
// assembled around it, as a host without a rules-file build would make one.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/rule_match/mcatrules_build.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

namespace mcat_test {

// A rule set compiled from config, linked to the concept set when one is
// given; null (a test failure) when it does not compile.
inline mcatrules* compile(const scratch_dir& dir, const std::string& config, concepts* set = nullptr) {
  std::string tok = dir.file("words.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  EXPECT_EQ(1, save_tokenizer_o(tok.c_str(), t));
  free_tokenizer_o(t, 0);
  std::string path = dir.write("rules", config);
  testing::internal::CaptureStderr();
  mcatrules* r = build_simple_from_config_mcatrules(path.c_str(), tok.c_str(), nullptr, 0, nullptr, nullptr, 0, 2,
                                                    nullptr, nullptr, 0, set, nullptr, 1, nullptr, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(nullptr, r) << err;
  return r;
}

inline float_array* floats(const std::vector<float>& v) {
  float_array* a = new_float_array((uint32_t)v.size());
  for (uint32_t i = 0; i < v.size(); i++) set_float_array(a, i, v[i]);
  return a;
}

// Categories (id, name) over the rules of r, rule i to category i.
inline mcatobj* assemble(mcatrules* r, const std::vector<std::pair<int32_t, std::string>>& categories) {
  mcatobj* m = new_mcatobj();
  const uint32_t n = (uint32_t)categories.size();
  m->category_count = n;
  m->ids = (int32_t*)alloc_mem(n * 4 + 4);
  m->name_offsets = (uint32_t*)alloc_mem(n * 4 + 4);
  std::string block;
  hash_string* h = new_hash_string(16, 0);
  for (uint32_t i = 0; i < n; i++) {
    m->ids[i] = categories[i].first;
    m->name_offsets[i] = (uint32_t)block.size();
    block += categories[i].second;
    block += '\0';
    set_hash_string(h, categories[i].second.c_str(), i);
  }
  m->name_block_size = (uint32_t)block.size();
  m->names = (char*)alloc_mem(block.size() + 1);
  memcpy(m->names, block.data(), block.size());
  m->name_index = new_static_hash_string(h);
  free_hash_string(h);
  m->rule_count = n;
  m->rule_map = (uint32_t*)alloc_mem(n * 4 + 4);
  for (uint32_t i = 0; i < n; i++) m->rule_map[i] = i;
  m->rules = r;
  if (r) r->refcount++;
  return m;
}

inline static_d_strings* table(const std::vector<std::string>& texts) {
  d_strings* l = new_d_strings(8);
  for (uint32_t i = 0; i < texts.size(); i++) set_d_strings(l, i, texts[i].c_str());
  static_d_strings* t = new_static_d_strings((uint32_t)texts.size(), l);
  free_d_strings(l, 0);
  return t;
}

}  // namespace mcat_test
