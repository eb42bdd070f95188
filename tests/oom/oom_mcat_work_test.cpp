// Allocation failures while the rule matching and categorization work objects
// are created: every constructor either gives the whole object or nothing,
// with nothing left allocated.
#include <gtest/gtest.h>

#include <string>

#include "oom_sweep.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_occurrences.h"
#include "categorize/rule_match/mcat_result.h"

namespace {

using oom::sweep;

// The work objects have no written form: a created object is whole when the
// constructor returned it, which the sweep's leak check completes.
template <class T>
oom::loader maker(T* (*make)(void), void (*drop)(T*, uint32_t)) {
  return {[make]() -> void* { return make(); }, [](void*) { return std::string("whole"); },
          [drop](void* p) { drop((T*)p, 0); }};
}

TEST(OutOfMemory, McatWorkObjects) {
  init_mcat();
  EXPECT_GT(sweep("new_mcatobj_engine", maker(new_mcatobj_engine, free_mcatobj_engine)), 0u);
  EXPECT_GT(sweep("new_mcatobj_context", maker(new_mcatobj_context, free_mcatobj_context)), 0u);
  EXPECT_GT(sweep("new_mcatobj_input", maker(new_mcatobj_input, free_mcatobj_input)), 0u);
  EXPECT_GT(sweep("new_mcat_result", maker(new_mcat_result, free_mcat_result)), 0u);
  EXPECT_GT(sweep("new_mcat_occurrences", maker(new_mcat_occurrences, free_mcat_occurrences)), 0u);
  EXPECT_GT(sweep("new_mcat_rule_hits", maker(new_mcat_rule_hits, free_mcat_rule_hits)), 0u);
  EXPECT_GT(sweep("new_mcat_node_pool + take",
                  {[]() -> void* {
                     mcat_node_pool* p = new_mcat_node_pool();
                     if (p && !take_mcat_node_pool(p)) {
                       free_mcat_node_pool(p, 0);
                       return nullptr;
                     }
                     return p;
                   },
                   [](void*) { return std::string("whole"); },
                   [](void* p) { free_mcat_node_pool((mcat_node_pool*)p, 0); }}),
            0u);
  release_mcat();
}

}  // namespace
