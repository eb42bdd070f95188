// Allocation failures while a server state reads the segment file of a
// dynamic virtual-server set, and while it loads a main index with the
// auxiliary builder beside it: no set, nothing left allocated, or the whole
// set with every server and segment, every member and its field names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "search/serve/live/builder_exec.h"
#include "search/exec/index_set/index_set.h"
#include "search/serve/live/live_fixture.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_loader.h"
#include "search/index/context/query_context.h"
#include "oom_sweep.h"
#include "search/index/builder/qix_builder.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"

namespace {

TEST(OutOfMemory, SegmentFile) {
  scratch_dir dir;
  std::string prefix = dir.file("v");
  std::string text;
  // Twelve lines share five hosts and three numbers, so members repeat a host but no host and
  // number pair occurs twice. For i = 7 the line is "segment, host2, 7, 1001, /idx/7".
  for (int i = 0; i < 12; i++)
    text += "segment, host" + std::to_string(i % 5) + ", " + std::to_string(i) + ", " + std::to_string(1000 + i % 3) +
            ", /idx/" + std::to_string(i) + "\n";
  write_file_text(prefix + ".vid", text);
  qix_query_context* state = new_query_context_qix();
  ASSERT_NE(state, nullptr);
  // The switch takes no object, so it outlasts this test unless it is set back to 0 after the
  // sweep.
  set_dynamic_vsvr_qix(1);
  oom::sweep("prepare_index_set_qix segments",
             {[&]() -> void* {
                loader_qix* l = new_loader_qix();
                if (!l) return nullptr;
                l->kind = LOADER_VSVR;
                qix* set = load_vsvr_from_loader_qix(l, nullptr);
                // The loader is freed before the set is checked, so the failing and the successful
                // path both release it.
                free_loader_qix(l, 0);
                if (!set) return nullptr;
                // One state serves all runs of the sweep. Clearing this field before each call
                // keeps what an earlier run recorded in it from carrying over into the next one.
                state->vsvr_list_read = 0;
                // When preparation fails the set still belongs to this function, which has to
                // remove it, or its memory would count as left over.
                if (!prepare_index_set_qix(state, set, prefix.c_str())) {
                  rm_qix(set, 0);
                  return nullptr;
                }
                return set;
              },
              [](void* p) {
                qix* s = (qix*)p;
                // The text opens with both counts, so a set that lost a member or a server differs
                // at once. Then come host:port and prefix for each member, and number and text for
                // each server.
                std::string out = std::to_string(s->member_count) + " " + std::to_string(s->vsvr_count);
                for (uint32_t i = 0; i < s->member_count; i++)
                  out += " " + std::string(s->members[i]->host->buf) + ":" + std::to_string(s->members[i]->port) +
                         s->members[i]->prefix->buf;
                for (uint32_t i = 0; i < s->vsvr_count; i++)
                  out += " " + std::to_string(get_int_array(s->vsvr_numbers, i)) +
                         get_d_strings(nullptr, s->vsvr_texts, i);
                return out;
              },
              [](void* p) { rm_qix((qix*)p, 0); }});
  set_dynamic_vsvr_qix(0);
  free_query_context_qix(state, 0);
}

TEST(OutOfMemory, MainIndexWithItsAuxiliaryBuilder) {
  scratch_dir dir;
  std::string prefix = dir.file("ix/p");
  qix_builder* settings = live_fixture::settings(dir);
  ASSERT_NE(settings, nullptr);
  testing::internal::CaptureStdout();
  // Two commands go to the same prefix: the first adds A and B, the second adds C, which shares
  // the word "alpha" with A. Each has to return 1 before the sweep means anything.
  for (auto docs : {std::vector<std::pair<std::string, std::string>>{{"A", "alpha one"}, {"B", "beta"}},
                    std::vector<std::pair<std::string, std::string>>{{"C", "alpha gamma"}}}) {
    builder_command_qix* k = live_fixture::command(BUILDER_ADD_DOCS, prefix, docs);
    EXPECT_EQ(execute_builder_command_qix(k, settings, nullptr), 1);
    free_builder_command_qix(k);
  }
  testing::internal::GetCapturedStdout();
  // The builder settings can go before the sweep, because the runs load the index again through
  // its prefix alone.
  free_qix_builder(settings, 0);
  oom::sweep("main plus auxiliary builder",
             {[&]() -> void* {
                loader_qix* l = new_loader_qix();
                if (!l) return nullptr;
                set_main_aux_prefix_loader_qix(l, prefix.c_str());
                qix* set = load_from_loader_qix(l, nullptr, nullptr);
                free_loader_qix(l, 0);
                return set;
              },
              [](void* p) {
                qix* s = (qix*)p;
                std::string out = std::to_string(s->member_count);
                for (uint32_t i = 0; i < s->member_count; i++) {
                  qix* m = s->members[i];
                  qix_field_names* f = m->field_names;
                  // A member with a builder takes its document count from there, the others from
                  // their document table. The number 100000000 stands in for the field count when
                  // there are no field names, so a lost table does not look like an empty one.
                  out += " " + std::to_string(m->builder ? m->builder->document_count : m->docs->doc_count) + " " +
                         std::to_string(f ? f->text_count : 100000000) + " " +
                         std::to_string(find_text_field_qix("body", f));
                }
                return out;
              },
              [](void* p) { rm_qix((qix*)p, 0); }});
}

}  // namespace
