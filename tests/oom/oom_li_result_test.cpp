// The allocation-failure sweep (oom_sweep.h) over the match result and its
// rule tree: a result comes back whole (root in its tree) or leaves nothing
// allocated, and a reset that cannot make its new tree keeps the old one.
#include "oom_sweep.h"
#include "containers/path_tree/dt_tree.h"
#include "rules/rule_sets/li_result.h"

using namespace oom;

TEST(OomMatchResult, ResultAndTree) {
  sweep("result", {[]() -> void* { return new_li_result(); },
                   [](void* p) { return std::to_string(get_rule_tree_li_result((li_result*)p)->node_count); },
                   [](void* p) { free_li_result((li_result*)p, 0); }});
  sweep("reset result", {[]() -> void* {
                           li_result* r = new_li_result();
                           if (r) reset_li_result(r);
                           return r;
                         },
                         [](void* p) { return std::to_string(get_rule_tree_li_result((li_result*)p)->node_count); },
                         [](void* p) { free_li_result((li_result*)p, 0); }});
  sweep("tree", {[]() -> void* {
                   dt_tree* t = new_dt_tree();
                   if (t && add_root_dt_tree(t) != 0) {
                     free_dt_tree(t, 0);
                     return nullptr;
                   }
                   dt_tree_node* n = t ? new_node_dt_tree() : nullptr;
                   if (!n || add_child_dt_tree(t, 0, "child", n) == 100000000) {
                     free_node_dt_tree(n, 0);
                     free_dt_tree(t, 0);
                     return nullptr;
                   }
                   return t;
                 },
                 [](void* p) { return std::to_string(((dt_tree*)p)->node_count); },
                 [](void* p) { free_dt_tree((dt_tree*)p, 0); }});
}
