// Test helper: a categorizer assembled over a rule set compiled from a
// configuration, with a context, an engine and a result made through their
// entry slots.
#pragma once
#include "entry_fixture.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/categorizer/mcatobj_test_parts.h"

namespace mcat_test {

// Sets up and tears down a complete categorizer for a test. The constructor starts the parse
// layers, compiles the rules, assembles the categorizer and then makes the context, engine and
// result; the destructor releases them in the opposite order and stops the layers last. The
// setters write straight into the current categorizer, so they need one that compiled and must be
// called again after a swap.
struct rig {
  scratch_dir dir;
  mcatobj* m = nullptr;
  mcatobj_context* context = nullptr;
  mcatobj_engine* engine = nullptr;
  mcatobj_result* result = nullptr;

  rig(const std::string& config, const std::vector<std::pair<int32_t, std::string>>& categories) {
    slot_fn<uint32_t (*)(void)>(702)();
    mcatrules* r = compile(dir, config);
    if (r) {
      m = assemble(r, categories);
      // assemble counted a reference of its own. Taking one back leaves the count as the compile
      // set it, so the categorizer takes over the rule set instead of sharing it with the rig.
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
    // The key has to follow the owner, because a categorizer swapped in may carry -1; the first
    // test covers a null m.
    free_mcatobj(m, m && m->owner == -1 ? -1 : 0);
    slot_fn<uint32_t (*)(void)>(698)();
  }
  rig(const rig&) = delete;
  rig& operator=(const rig&) = delete;

  // Replaces the categorizer (the old one released).
  void swap_categorizer(mcatobj* other) {
    free_mcatobj(m, 0);
    // The rig owns other from here on and frees it in its destructor, so the caller must not.
    m = other;
  }
  void set_weights(float base, const std::vector<float>& prior, const std::vector<float>& multipliers) {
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
    m->hidden_flags = (uint32_t*)alloc_mem(flags.size() * 4 + 4);
    memcpy(m->hidden_flags, flags.data(), flags.size() * 4);
  }
  void set_category_flags(const std::vector<uint32_t>& flags) {
    m->category_flags = (uint32_t*)alloc_mem(flags.size() * 4 + 4);
    memcpy(m->category_flags, flags.data(), flags.size() * 4);
  }
  void set_markers(const char* opening, const char* closing) {
    m->opening = strdup_mem(opening);
    m->opening_length = (uint32_t)strlen(opening);
    m->closing = strdup_mem(closing);
    m->closing_length = (uint32_t)strlen(closing);
  }
  // The qualifier is needed: a bare table would find this member and call itself without end.
  static static_d_strings* table(const std::vector<std::string>& texts) { return mcat_test::table(texts); }
};

}  // namespace mcat_test
