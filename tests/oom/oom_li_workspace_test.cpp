// Allocation failures while a rule project is opened from its folder: a failed
// open leaves nothing allocated and no taxonomy.
#include <gtest/gtest.h>

#include <string>

#include "oom_sweep.h"
#include "containers/tree/label_tree.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "rules/workspace/li_workspace.h"
#include "scratch_dir.h"

namespace {

using oom::sweep;

// Carries out one workspace command with its own request and reply, both freed on each path. If
// either cannot be allocated it returns 0, which callers treat as a failed command, since they
// accept only 1.
int32_t run(li_workspace* w, uint32_t command, std::initializer_list<std::pair<const char*, std::string>> props) {
  li_workspace_request* q = new_li_workspace_request();
  li_workspace_reply* r = new_li_workspace_reply();
  if (!q || !r) {
    free_li_workspace_request(q);
    free_li_workspace_reply(r);
    return 0;
  }
  set_command_li_workspace_request(q, command);
  // The value strings belong to props, which outlives the execute call below.
  for (auto& [k, v] : props) set_property_li_workspace_request(q, k, v.c_str());
  int32_t rc = execute_li_workspace(r, w, q);
  free_li_workspace_request(q);
  free_li_workspace_reply(r);
  return rc;
}

// Every term's name and definition, then the tree's paths.
std::string describe(li_workspace* w) {
  li_project* p = w->project;
  std::string out;
  for (uint32_t i = 0; i < p->nb_terms; i++) {
    li_project_term* t = (li_project_term*)get_ptr_array(p->terms, i);
    out += std::string(t->name->buf) + "=" + t->definition->buf + "\n";
  }
  d_string_holder paths(16);
  // Without a taxonomy the path list stays empty and only the terms are described.
  if (p->taxonomy) list_paths_label_tree(paths.s, p->taxonomy);
  return out + paths.text();
}

// The project is first made on disk by one workspace, which is freed; the sweep then opens that
// folder again with a fresh workspace for each load.
TEST(OutOfMemory, LiWorkspaceOpen) {
  scratch_dir dir;
  std::string parent = dir.path + "/";
  {
    // Lives only in this block, so errors are captured while the project is made but no longer by
    // this object during the sweep.
    capture_errors errors;
    li_workspace* w = new_li_workspace();
    ASSERT_EQ(run(w, 1, {{"PROJ_NAME", "Animals"}, {"PROJ_DIR", parent}, {"LANG", "en"}}), 1);
    ASSERT_EQ(run(w, 3, {{"TERM_NAME", "Dogs"}, {"TERM_TREE_PATH", "/Animals"}}), 1);
    ASSERT_EQ(run(w, 3, {{"TERM_NAME", "Cats"}, {"TERM_TREE_PATH", "/Animals"}}), 1);
    // Dogs is placed a second time, under Cats, so it has to follow the command that adds Cats.
    // The description then covers a name used at two places in the tree.
    ASSERT_EQ(run(w, 3, {{"TERM_NAME", "Dogs"}, {"TERM_TREE_PATH", "/Animals/Cats"}}), 1);
    ASSERT_EQ(run(w, 5, {{"TERM_NAME", "Dogs"}, {"TERM_DEF", "CONCEPT:Dogs:dog"}}), 1);
    ASSERT_EQ(run(w, 7, {}), 1);
    free_li_workspace(w);
  }
  sweep("open project", {[parent]() -> void* {
                           li_workspace* w = new_li_workspace();
                           if (!w) return nullptr;
                           // Anything but 1 counts as a failed load, including a request refused
                           // inside run. The workspace must be freed here, because the null return
                           // gives the sweep nothing to release.
                           if (run(w, 2, {{"PROJ_NAME", "Animals"}, {"PROJ_DIR", parent}, {"LANG", "en"}}) != 1) {
                             free_li_workspace(w);
                             return nullptr;
                           }
                           return w;
                         },
                         [](void* w) { return describe((li_workspace*)w); },
                         [](void* w) { free_li_workspace((li_workspace*)w); }});
}

}  // namespace
