// The allocation-failure sweep (oom_sweep.h) over the constructors of the
// matching work objects: the match state (with its text items and pool set
// holder) and the context either come back whole or leave nothing allocated.
#include "oom_sweep.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/text_items/ti.h"
#include "containers/pool_set_holder/pool_set_holder.h"

using namespace oom;

TEST(OomMatchState, Constructors) {
  sweep("match state", {[]() -> void* { return new_li_match_state(); }, [](void*) { return std::string(); },
                        [](void* p) { free_li_match_state((li_match_state*)p, nullptr, 0); }});
  sweep("text items", {[]() -> void* { return new_ti(); }, [](void*) { return std::string(); },
                       [](void* p) { free_ti((ti*)p, nullptr, 0); }});
  sweep("context", {[]() -> void* { return new_li_context(); }, [](void*) { return std::string(); },
                    [](void* p) { free_li_context((li_context*)p, 0); }});
  sweep("pool set holder", {[]() -> void* { return new_pool_set_holder(); }, [](void*) { return std::string(); },
                            [](void* p) { free_pool_set_holder((pool_set_holder*)p, 0); }});
}
