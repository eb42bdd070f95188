// Allocation failures while the sentiment server builds its project set from
// descriptor files and a project list: every failure point either leaves a
// set without some project (the server is then freed, nothing left
// allocated) or gives the set a run without failure gives.
#include <gtest/gtest.h>

#include <string>

#include "oom_sweep.h"
#include "sentiment/sam_o/sam_o.h"
#include "sentiment/sam_o/sam_o_test_util.h"
#include "sentiment/server/sam_server.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

TEST(OomSamServer, ProjectSet) {
  scratch_dir dir;
  std::string model = file_text(sam_o_test::shared().rule_path);
  ASSERT_FALSE(model.empty());
  mkdir(dir.file("desc").c_str(), 0700);
  dir.write("m.sam", model);
  dir.write("desc/a.desc", "# first\npath=m.sam\nname=a\n");
  dir.write("desc/b.desc", "name=b\n");
  std::string desc = dir.file("desc"), base = dir.path;
  loader l{[&]() -> void* {
             sam_server* s = new_sam_server();
             if (!s) return nullptr;
             s->descriptor_dir = new_copy_d_string(desc.c_str());
             s->base_dir = new_copy_d_string(base.c_str());
             s->project_list = new_d_strings(2);
             if (!s->descriptor_dir || !s->base_dir || !s->project_list ||
                 append_d_strings(s->project_list, "c,m.sam;a,m.sam") == 100000000u) {
               free_sam_server(s);
               return nullptr;
             }
             reload_projects_sam_server(s, nullptr);
             if (s->project_count != 2) {
               free_sam_server(s);
               return nullptr;
             }
             return s;
           },
           [](void* p) {
             sam_server* s = (sam_server*)p;
             std::string out;
             for (uint32_t i = 0; i < s->project_count; i++) {
               sam_project* project = get_project_sam_server(s, i);
               out += std::string(project->name->buf) + "=" + project->path->buf +
                      (has_model_sam_o(project->model) ? " model\n" : " none\n");
             }
             return out;
           },
           [](void* p) { free_sam_server((sam_server*)p); }};
  testing::internal::CaptureStderr();
  EXPECT_GT(sweep("sam_server project set", l), 0u);
  testing::internal::GetCapturedStderr();
}

}  // namespace
