// Test helper: a categorizer assembled the way a host without a rules-file
// build would, over a rule set compiled from a configuration through slot
// 759, with a context, an engine and a result made through their slots.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "qbdt/hash/hash_string.h"
#include "qbdt/static_hash/static_hash_string.h"
#include "qbmemd/mem/mem.h"
#include "qbstd/array/float_array.h"
#include "qbstd/dstrings/d_strings.h"
#include "qbstd/static_tables/static_d_strings.h"
#include "qbtcat/mcatobj/mcatobj.h"
#include "qbtcat/mcatobj/mcatobj_record.h"
#include "qbtcat/mcatobj/mcatobj_result.h"
#include "qbtcat/mcatrules/mcatrules.h"
#include "qbtkzo/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

struct concepts;
struct clmatcher;

namespace mcat_test {

using build_fn = mcatrules* (*)(const char*, const char*, const char*, int32_t, const char*, const char*, int32_t,
                                int32_t, const char*, const char*, int32_t, concepts*, const char*, int32_t,
                                d_strings*, clmatcher*);

// A rule set compiled from config; null (a test failure) when it does not compile.
inline mcatrules* compile(const scratch_dir& dir, const std::string& config) {
  std::string tok = dir.file("words.tok");
  tokenizer_o* t = slot_fn<tokenizer_o* (*)(const char*)>(1535)("[A-Za-z0-9]");
  // The rule build takes its tokenizer as a file path, so the tokenizer is saved to the scratch
  // directory first. The object in memory can then be released before the build starts.
  EXPECT_EQ(1, slot_fn<int32_t (*)(const char*, tokenizer_o*)>(1520)(tok.c_str(), t));
  free_tokenizer_o(t, 0);
  std::string path = dir.write("rules", config);
  // Standard error is captured around the build alone, so its messages end up in the failure text
  // below. Each capture must be ended by GetCapturedStderr before another one may start.
  testing::internal::CaptureStderr();
  mcatrules* r = slot_fn<build_fn>(759)(path.c_str(), tok.c_str(), nullptr, 0, nullptr, nullptr, 0, 2, nullptr,
                                        nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(nullptr, r) << err;
  return r;
}

// Makes an array with one entry per value, in the same order, so index i of the array belongs to
// category i when the setters below use it.
inline float_array* floats(const std::vector<float>& v) {
  float_array* a = new_float_array((uint32_t)v.size());
  for (uint32_t i = 0; i < v.size(); i++) set_float_array(a, i, v[i]);
  return a;
}

// Categories (id, name) over the rules of r, rule i to category i.
inline mcatobj* assemble(mcatrules* r, const std::vector<std::pair<int32_t, std::string>>& categories) {
  // Fills the record by hand in the order ids, names, name index, rule map. Everything is sized by
  // the number of categories, so r should hold a rule for each of them.
  mcatobj* m = slot_fn<mcatobj* (*)(void)>(707)();
  const uint32_t n = (uint32_t)categories.size();
  m->category_count = n;
  // The 4 spare bytes keep the request above zero when there are no categories; two categories ask
  // for 12 bytes.
  m->ids = (int32_t*)alloc_mem(n * 4 + 4);
  m->name_offsets = (uint32_t*)alloc_mem(n * 4 + 4);
  std::string block;
  hash_string* h = new_hash_string(16, 0);
  for (uint32_t i = 0; i < n; i++) {
    m->ids[i] = categories[i].first;
    // Taken before the name is appended, so it points at the name's first byte. Names ab and c get
    // offsets 0 and 3, and the block is 5 bytes long with its terminators.
    m->name_offsets[i] = (uint32_t)block.size();
    block += categories[i].second;
    block += '\0';
    // The index leads from a name to the category's position, not to its id.
    set_hash_string(h, categories[i].second.c_str(), i);
  }
  m->name_block_size = (uint32_t)block.size();
  m->names = (char*)alloc_mem(block.size() + 1);
  memcpy(m->names, block.data(), block.size());
  m->name_index = new_static_hash_string(h);
  free_hash_string(h);
  m->rule_count = n;
  m->rule_map = (uint32_t*)alloc_mem(n * 4 + 4);
  // An identity map: rule i decides category i, which is why the rule count equals the category
  // count.
  for (uint32_t i = 0; i < n; i++) m->rule_map[i] = i;
  m->rules = r;
  // The categorizer takes a reference of its own; the caller still holds the one it came with.
  if (r) r->refcount++;
  return m;
}

// Owns a categorizer and the objects needed to run it, from construction to destruction. If the
// rules do not compile, m stays null and the test has already been marked as failed, so tests
// should check m before using the setters, which dereference it.
struct rig {
  scratch_dir dir;
  mcatobj* m = nullptr;
  mcatobj_context* context = nullptr;
  mcatobj_engine* engine = nullptr;
  mcatobj_result* result = nullptr;

  rig(const std::string& config, const std::vector<std::pair<int32_t, std::string>>& categories) {
    // Slot 702 is called before anything is built, and slot 698 closes the destructor after
    // everything is released; keep the two outermost.
    slot_fn<uint32_t (*)(void)>(702)();
    mcatrules* r = compile(dir, config);
    if (r) {
      m = assemble(r, categories);
      // Drops the reference that came from compile now that assemble has added its own, leaving
      // the categorizer as the holder. The order matters: the count must not fall before the
      // categorizer has its share.
      r->refcount--;
    }
    context = slot_fn<mcatobj_context* (*)(void)>(708)();
    engine = slot_fn<mcatobj_engine* (*)(void)>(709)();
    result = slot_fn<mcatobj_result* (*)(void)>(711)();
  }
  ~rig() {
    slot_fn<void (*)(mcatobj_result*, uint32_t)>(817)(result, 0);
    slot_fn<void (*)(mcatobj_engine*, uint32_t)>(750)(engine, 0);
    slot_fn<void (*)(mcatobj_context*, uint32_t)>(746)(context, 0);
    // The owner key has to match the record: -1 for a categorizer rebuilt over an image, 0 for an
    // ordinary one. The null test comes first because m is null after a failed compile.
    free_mcatobj(m, m && m->owner == -1 ? -1 : 0);
    slot_fn<uint32_t (*)(void)>(698)();
  }
  // A copy would hold the same pointers and release them a second time.
  rig(const rig&) = delete;
  rig& operator=(const rig&) = delete;

  // Replaces the categorizer (the old one released).
  void swap_categorizer(mcatobj* other) {
    // The rig takes over other and releases it in its destructor, so the caller must not free it.
    free_mcatobj(m, 0);
    m = other;
  }
  void set_weights(float base, const std::vector<float>& prior, const std::vector<float>& multipliers) {
    // The flag is set together with the values it goes with; both lists hold one value per
    // category, in category order.
    m->weights_flag = 1;
    m->base_factor = base;
    m->prior_weights = floats(prior);
    m->score_multipliers = floats(multipliers);
  }
  void set_thresholds(float default_threshold, const std::vector<float>& per_category) {
    m->thresholds_flag = 1;
    m->default_threshold = default_threshold;
    m->category_thresholds = floats(per_category);
  }
  void set_hidden(const std::vector<uint32_t>& flags) {
    // As in assemble, the 4 extra bytes keep an empty list from asking for a block of size zero.
    m->hidden_flags = (uint32_t*)alloc_mem(flags.size() * 4 + 4);
    memcpy(m->hidden_flags, flags.data(), flags.size() * 4);
  }
  void set_category_flags(const std::vector<uint32_t>& flags) {
    m->category_flags = (uint32_t*)alloc_mem(flags.size() * 4 + 4);
    memcpy(m->category_flags, flags.data(), flags.size() * 4);
  }
  void set_markers(const char* opening, const char* closing) {
    m->opening = strdup_mem(opening);
    // Lengths leave out the terminating zero, so a marker of three characters is stored with
    // length 3.
    m->opening_length = (uint32_t)strlen(opening);
    m->closing = strdup_mem(closing);
    m->closing_length = (uint32_t)strlen(closing);
  }
  static static_d_strings* table(const std::vector<std::string>& texts) {
    // The growable list is only a source for the static table and is released once the table is
    // built; the caller owns the table returned.
    d_strings* l = new_d_strings(8);
    for (uint32_t i = 0; i < texts.size(); i++) set_d_strings(l, i, texts[i].c_str());
    static_d_strings* t = new_static_d_strings((uint32_t)texts.size(), l);
    free_d_strings(l, 0);
    return t;
  }
};

}  // namespace mcat_test
